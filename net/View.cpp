/*
 * Turns a match and its events into the JSON that one seat may see, and reads such JSON back on
 * the receiving side. Writing goes two ways: viewJson and eventsJson build documents, while
 * StateFrames appends text straight into strings, so that what all seats share is written once and
 * forSeat adds the rest. Both ways must give the same keys and values, so a change to one belongs
 * in the other. Reading starts with readServerMessage, which checks only the outer shape;
 * readSeatView and readEvents then take the parsed parts and return nothing at all when a field
 * they check is wrong.
 */
#include "net/View.h"

#include <algorithm>
#include <charconv>

#include "net/Protocol.h"

namespace net {

namespace {

using nlohmann::json;

// Indexed by the numeric value of Match::Phase, so the order must follow that enum. phaseText and
// phaseFromText both rely on it; a name out of place would send one phase as another.
constexpr std::array<std::string_view, 7> kPhaseNames = {"idle",      "dealing",   "turn",   "suit",
                                                         "roundover", "matchover", "nocards"};

// The wire name of an event kind. readEvents finds a kind by comparing these names, so each must
// be unique, and renaming one changes the protocol for both ends.
std::string_view eventName(MatchEvent::Kind kind) {
    switch (kind) {
        case MatchEvent::Kind::CardTurnedUp:
            return "turnedup";
        case MatchEvent::Kind::CardDealt:
            return "dealt";
        case MatchEvent::Kind::CardPlayed:
            return "played";
        case MatchEvent::Kind::PenaltyGrew:
            return "penalty";
        case MatchEvent::Kind::AnotherTurn:
            return "again";
        case MatchEvent::Kind::TurnSkipped:
            return "skipped";
        case MatchEvent::Kind::SuitToName:
            return "toname";
        case MatchEvent::Kind::SuitNamed:
            return "named";
        case MatchEvent::Kind::PileReturned:
            return "returned";
        case MatchEvent::Kind::CardDrawn:
            return "drawn";
        case MatchEvent::Kind::CardsDrawn:
            return "drewall";
        case MatchEvent::Kind::RoundScored:
            return "scored";
        case MatchEvent::Kind::RoundEnded:
            return "roundover";
        case MatchEvent::Kind::MatchEnded:
            return "matchover";
        case MatchEvent::Kind::NoCards:
            return "nocards";
        case MatchEvent::Kind::TurnGiven:
            return "turn";
    }
    // Reached only by a value that is none of the enumerators; readEvents finds no kind for an
    // event written with this empty name.
    return "";
}

// The kinds readEvents can recognise. A kind that eventName can write but that is absent here
// makes readEvents refuse the whole list, so a new kind goes in both places.
constexpr MatchEvent::Kind kEventKinds[] = {
    MatchEvent::Kind::CardTurnedUp, MatchEvent::Kind::CardDealt,   MatchEvent::Kind::CardPlayed,
    MatchEvent::Kind::PenaltyGrew,  MatchEvent::Kind::AnotherTurn, MatchEvent::Kind::TurnSkipped,
    MatchEvent::Kind::SuitToName,   MatchEvent::Kind::SuitNamed,   MatchEvent::Kind::PileReturned,
    MatchEvent::Kind::CardDrawn,    MatchEvent::Kind::CardsDrawn,  MatchEvent::Kind::RoundScored,
    MatchEvent::Kind::RoundEnded,   MatchEvent::Kind::MatchEnded,  MatchEvent::Kind::NoCards,
    MatchEvent::Kind::TurnGiven,
};

}  // namespace

// Reads an event list for a table of `seats`. One bad event refuses the entire list. Optional keys
// are accepted whatever the kind, and may be absent: a card dealt to another seat rightly comes
// without its "c". The size test comes first, so that add below is never asked for more than
// Events::kCapacity.
std::optional<Events> readEvents(const json& list, int seats) {
    if (!list.is_array() || list.size() > Events::kCapacity || seats < 2 || seats > kMaxSeats)
        return std::nullopt;
    Events out;
    for (const json& j : list) {
        if (!j.is_object()) return std::nullopt;
        const auto k = j.find("k");
        if (k == j.end() || !k->is_string()) return std::nullopt;
        const std::string& name = k->get_ref<const std::string&>();
        const auto* kind = std::find_if(std::begin(kEventKinds), std::end(kEventKinds),
                                        [&](MatchEvent::Kind x) { return eventName(x) == name; });
        if (kind == std::end(kEventKinds)) return std::nullopt;
        // The event is added first and filled in place; on a later failure the partly filled list
        // is simply dropped with `out`.
        MatchEvent& e = out.add(*kind);
        // Reads an optional integer: an absent key is a success that leaves `v` as it was, so the
        // caller's starting value is the default. The value is compared as 64 bits before
        // narrowing; 4294967297 would otherwise be cut to 1 and pass.
        auto integer = [&](const char* key, int lo, int hi, int& v) {
            const auto it = j.find(key);
            if (it == j.end()) return true;
            if (!it->is_number_integer()) return false;
            const auto x = it->get<std::int64_t>();
            if (x < lo || x > hi) return false;
            v = static_cast<int>(x);
            return true;
        };
        // Defaults for absent keys. Seat -1 means the event concerns no seat, matching the
        // writers, which leave "s" out for a negative seat.
        int seat = -1, count = 0;
        if (!integer("s", 0, seats - 1, seat) || !integer("n", 0, kPackSize, count))
            return std::nullopt;
        e.seat = static_cast<std::int8_t>(seat);
        e.count = static_cast<std::int8_t>(count);
        if (const auto c = j.find("c"); c != j.end()) {
            if (!c->is_string()) return std::nullopt;
            const auto card = cardFromText(c->get_ref<const std::string&>());
            if (!card) return std::nullopt;
            e.card = *card;
        }
        if (const auto su = j.find("suit"); su != j.end()) {
            if (!su->is_string()) return std::nullopt;
            const auto suit = suitFromText(su->get_ref<const std::string&>());
            if (!suit) return std::nullopt;
            e.suit = *suit;
        }
        // Here the array has kMaxSeats entries even at a smaller table, because the writers send
        // the event's whole score array. The "scores" of a seat view differ: they have one entry
        // per seat in play.
        if (const auto sc = j.find("scores"); sc != j.end()) {
            if (!sc->is_array() || sc->size() != static_cast<std::size_t>(kMaxSeats))
                return std::nullopt;
            for (std::size_t i = 0; i < sc->size(); ++i) {
                const json& x = (*sc)[i];
                if (!x.is_number_integer() || x.get<std::int64_t>() < -1 ||
                    x.get<std::int64_t>() > kPackSize * 20)
                    return std::nullopt;
                e.score.scores[i] = static_cast<std::int16_t>(x.get<int>());
            }
            // One bit per seat, looked at only when "scores" is present. With 3 seats the highest
            // mask is (1 << 3) - 1 = 7, so 8, a fourth seat's bit, is refused.
            int outMask = 0;
            if (!integer("out", 0, (1 << seats) - 1, outMask)) return std::nullopt;
            e.score.losers = static_cast<std::uint8_t>(outMask);
        }
    }
    return out;
}

// Indexes the table without a range check: `phase` must be one of its seven values.
std::string_view phaseText(Match::Phase phase) {
    return kPhaseNames[static_cast<std::size_t>(phase)];
}

// The inverse of phaseText: the position of an exact, case-sensitive match is the phase's numeric
// value.
std::optional<Match::Phase> phaseFromText(std::string_view text) {
    for (std::size_t i = 0; i < kPhaseNames.size(); ++i)
        if (kPhaseNames[i] == text) return static_cast<Match::Phase>(i);
    return std::nullopt;
}

json viewJson(const SeatView& v) {
    json j;
    j["seat"] = v.seat;
    j["seats"] = v.seats;
    j["phase"] = std::string(phaseText(v.phase));
    json hand = json::array();
    for (Card c : v.hand) hand.push_back(cardText(c));
    j["hand"] = std::move(hand);
    json counts = json::array(), active = json::array(), scores = json::array();
    for (int i = 0; i < v.seats; ++i) {
        const auto u = static_cast<std::size_t>(i);
        counts.push_back(v.counts[u]);
        active.push_back(v.active[u]);
        scores.push_back(v.scores[u]);
    }
    j["counts"] = std::move(counts);
    j["active"] = std::move(active);
    j["scores"] = std::move(scores);
    j["pack"] = v.pack;
    j["top"] = cardText(v.top);
    j["suit"] = std::string(suitText(v.suit));
    j["pen"] = v.penalty;
    j["turn"] = v.turn;
    return j;
}

// The events as `seat` may see them, in their order. Which keys an event carries depends on its
// kind, and putEvents repeats the same choices as text, so the two must be changed together.
json eventsJson(const Events& events, int seat) {
    json list = json::array();
    for (const MatchEvent& e : events) {
        json j;
        j["k"] = std::string(eventName(e.kind));
        // A negative seat means no seat; leaving the key out lets readEvents fall back to -1.
        if (e.seat >= 0) j["s"] = e.seat;
        switch (e.kind) {
            case MatchEvent::Kind::CardDealt:
            case MatchEvent::Kind::CardDrawn:
                // Only the seat that receives a card learns which one.
                if (e.seat == seat) j["c"] = cardText(e.card);
                break;
            case MatchEvent::Kind::CardTurnedUp:
            case MatchEvent::Kind::CardPlayed:
                j["c"] = cardText(e.card);
                break;
            case MatchEvent::Kind::SuitNamed:
                j["suit"] = std::string(suitText(e.suit));
                break;
            case MatchEvent::Kind::PenaltyGrew:
            case MatchEvent::Kind::PileReturned:
            case MatchEvent::Kind::CardsDrawn:
                j["n"] = e.count;
                break;
            case MatchEvent::Kind::RoundScored:
            case MatchEvent::Kind::RoundEnded:
            case MatchEvent::Kind::MatchEnded: {
                json scores = json::array();
                for (auto s : e.score.scores) scores.push_back(s);
                j["scores"] = std::move(scores);
                j["out"] = e.score.losers;
                break;
            }
            // The remaining kinds say all they have to with "k" and, where there is one, "s".
            default:
                break;
        }
        list.push_back(std::move(j));
    }
    return list;
}

namespace {

// Text exactly as nlohmann::json::dump() writes it (keys in order, no spaces), without building
// the document: one state message per seat per move is the server's commonest frame.
void putInt(std::string& out, std::int64_t v) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room. It writes no terminating zero, hence the append by range.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, r.ptr);
}

// Appends `text` quoted and escaped. Bytes from 0x20 up are copied unchecked, where dump() throws
// on malformed UTF-8, so the caller must pass valid UTF-8.
void putString(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative and be taken
        // for a control character below.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Must give the same text as cardText in quotes: "b7", or "" when either the rank or the suit is
// missing. Suit letters and digits need no escaping.
void putCard(std::string& out, Card c) {
    out += '"';
    if (c.rank != 0 && c.suit != Suit::None) {
        out += suitText(c.suit);
        putInt(out, c.rank);
    }
    out += '"';
}

// Writes a JSON list of n elements. `each(i)` must append element i to the same string itself;
// this function adds only the brackets and commas, so n = 0 gives [].
template <class Each>
void putList(std::string& out, int n, Each each) {
    out += '[';
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        each(i);
    }
    out += ']';
}

// The events list as eventsJson(events, seat) dumps it.
void putEvents(std::string& out, const Events& events, int seat) {
    out += '[';
    bool first = true;
    for (const MatchEvent& e : events) {
        if (!first) out += ',';
        first = false;
        // Keys in nlohmann's order: c, k, n, out, s, scores, suit.
        out += '{';
        // Decided before anything is written, because "c" sorts ahead of "k" and so opens the
        // object.
        bool card = false;
        switch (e.kind) {
            case MatchEvent::Kind::CardDealt:
            case MatchEvent::Kind::CardDrawn:
                card = e.seat == seat;
                break;
            case MatchEvent::Kind::CardTurnedUp:
            case MatchEvent::Kind::CardPlayed:
                card = true;
                break;
            default:
                break;
        }
        // The only key with its comma behind it: "k" always follows, and the later optional keys
        // each bring their own comma in front.
        if (card) {
            out += "\"c\":";
            putCard(out, e.card);
            out += ',';
        }
        out += "\"k\":\"";
        out += eventName(e.kind);
        out += '"';
        const bool count = e.kind == MatchEvent::Kind::PenaltyGrew ||
                           e.kind == MatchEvent::Kind::PileReturned ||
                           e.kind == MatchEvent::Kind::CardsDrawn;
        const bool scored = e.kind == MatchEvent::Kind::RoundScored ||
                            e.kind == MatchEvent::Kind::RoundEnded ||
                            e.kind == MatchEvent::Kind::MatchEnded;
        if (count) {
            out += ",\"n\":";
            putInt(out, e.count);
        }
        if (scored) {
            out += ",\"out\":";
            putInt(out, e.score.losers);
        }
        if (e.seat >= 0) {
            out += ",\"s\":";
            putInt(out, e.seat);
        }
        // Apart from "out", though under the same condition, because "s" sorts between the two.
        if (scored) {
            out += ",\"scores\":";
            putList(out, static_cast<int>(e.score.scores.size()),
                    [&](int i) { putInt(out, e.score.scores[static_cast<std::size_t>(i)]); });
        }
        if (e.kind == MatchEvent::Kind::SuitNamed) {
            out += ",\"suit\":";
            putString(out, suitText(e.suit));
        }
        out += '}';
    }
    out += ']';
}

// Whether the events text differs between seats. It must name the same kinds that putEvents shows
// to the receiving seat alone; if one were missed, the shared text would be used and the receiver
// would not learn the card.
bool givesACard(const Events& events) {
    return std::any_of(events.begin(), events.end(), [](const MatchEvent& e) {
        return e.kind == MatchEvent::Kind::CardDealt || e.kind == MatchEvent::Kind::CardDrawn;
    });
}

}  // namespace

// Writes once what is equal for all seats, cut into pieces where a seat's own values go. forSeat
// joins them as head, events, hand, middle, seat number, seats, seq, tail. The cuts follow the
// sorted key order, so a new key must go into the piece where it sorts.
StateFrames::StateFrames(std::string_view room, const Match& match, const Events& events,
                         std::int64_t turnMs)
    : match_(match), events_(events) {
    // Seat -1 asks for nobody's view: only the fields common to the table are used from it, and
    // forSeat takes each hand from the match.
    const SeatView v = seatView(match, -1);
    // Keys in nlohmann's order: active, counts, events, hand, pack, pen, phase, room, scores,
    // seat, seats, seq, suit, t, top, turn, turn_ms.
    head_ = "{\"active\":";
    putList(head_, v.seats,
            [&](int i) { head_ += v.active[static_cast<std::size_t>(i)] ? "true" : "false"; });
    head_ += ",\"counts\":";
    putList(head_, v.seats, [&](int i) { putInt(head_, v.counts[static_cast<std::size_t>(i)]); });
    head_ += ",\"events\":";
    // Left empty when some event gives a card, which tells forSeat to write the events for each
    // seat. Even a list without events is written as [], so empty text cannot be mistaken for a
    // shared one.
    if (!givesACard(events)) putEvents(sharedEvents_, events, -1);
    middle_ = ",\"pack\":";
    putInt(middle_, v.pack);
    middle_ += ",\"pen\":";
    putInt(middle_, v.penalty);
    middle_ += ",\"phase\":";
    putString(middle_, phaseText(v.phase));
    middle_ += ",\"room\":";
    putString(middle_, room);
    middle_ += ",\"scores\":";
    putList(middle_, v.seats,
            [&](int i) { putInt(middle_, v.scores[static_cast<std::size_t>(i)]); });
    // Ends on an open key whose value forSeat supplies; seats_ below ends the same way, on "seq".
    middle_ += ",\"seat\":";
    seats_ = ",\"seats\":";
    putInt(seats_, v.seats);
    seats_ += ",\"seq\":";
    tail_ = ",\"suit\":";
    putString(tail_, suitText(v.suit));
    tail_ += ",\"t\":\"state\",\"top\":";
    putCard(tail_, v.top);
    tail_ += ",\"turn\":";
    putInt(tail_, v.turn);
    tail_ += ",\"turn_ms\":";
    putInt(tail_, turnMs);
    tail_ += '}';
}

// The whole frame for one seat. A seat outside the table gets an empty hand, but its number is
// still written as given, and readSeatView refuses such a view.
std::string StateFrames::forSeat(int seat, std::int64_t seq) const {
    const bool seated = seat >= 0 && seat < match_.seats();
    std::string out;
    // The 160 spare bytes are for the hand, the numbers and any events written per seat; a card
    // takes at most six, as in "c12" with quotes and comma. Longer text merely makes the string
    // grow.
    out.reserve(head_.size() + middle_.size() + seats_.size() + tail_.size() +
                sharedEvents_.size() + 160);
    out += head_;
    if (!sharedEvents_.empty())
        out += sharedEvents_;
    else
        putEvents(out, events_, seat);
    out += ",\"hand\":[";
    if (seated) {
        bool first = true;
        for (Card c : match_.hand(seat)) {
            if (!first) out += ',';
            first = false;
            putCard(out, c);
        }
    }
    out += ']';
    out += middle_;
    putInt(out, seat);
    out += seats_;
    putInt(out, seq);
    out += tail_;
    return out;
}

// For a single seat. To send one state to several seats, build one StateFrames and call forSeat
// for each, or the shared pieces are written anew every time.
std::string stateMessage(const std::string& room, const Match& match, int seat,
                         const Events& events, std::int64_t seq, std::int64_t turnMs) {
    return StateFrames(room, match, events, turnMs).forSeat(seat, seq);
}

// A negative seq means the error answers no numbered message, and the key is left out. Both texts
// must be valid UTF-8, as dump() throws otherwise.
std::string errorMessage(std::string_view code, std::string_view why, std::int64_t seq) {
    json j;
    j["t"] = "error";
    j["code"] = std::string(code);
    j["why"] = std::string(why);
    if (seq >= 0) j["seq"] = seq;
    return j.dump();
}

// Checks the size before parsing, to bound the work, then only that the text is an object with a
// string "t". The type may be unknown and other fields wrong, so callers must check what they use.
std::optional<json> readServerMessage(std::string_view text) {
    if (text.size() > kMaxServerMessageBytes) return std::nullopt;
    // No parser call-back and no exceptions: malformed text comes back as a discarded value,
    // tested next.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto t = doc.find("t");
    if (t == doc.end() || !t->is_string()) return std::nullopt;
    return doc;
}

// Reads the keys written by viewJson, which a state frame holds too; other keys are ignored.
// Nothing is optional here: a missing key refuses the view.
std::optional<SeatView> readSeatView(const json& j) {
    SeatView v;
    // Unlike its namesake in readEvents, this one fails on an absent key.
    auto integer = [&](const char* key, int lo, int hi, int& out) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        const auto x = it->get<std::int64_t>();
        if (x < lo || x > hi) return false;
        out = static_cast<int>(x);
        return true;
    };
    // "seats" must be read first: its value bounds "seat" and "turn" here and sets the array
    // lengths below. At a table of 2, turn may be -1, 0 or 1.
    if (!integer("seats", 2, kMaxSeats, v.seats) || !integer("seat", 0, v.seats - 1, v.seat) ||
        !integer("pack", 0, kPackSize, v.pack) || !integer("pen", 0, kMaxPenalty, v.penalty) ||
        !integer("turn", -1, v.seats - 1, v.turn))
        return std::nullopt;
    const auto phase = j.find("phase");
    if (phase == j.end() || !phase->is_string()) return std::nullopt;
    const auto p = phaseFromText(phase->get_ref<const std::string&>());
    if (!p) return std::nullopt;
    v.phase = *p;
    const auto hand = j.find("hand");
    if (hand == j.end() || !hand->is_array() || hand->size() > kPackSize) return std::nullopt;
    for (const auto& c : *hand) {
        if (!c.is_string()) return std::nullopt;
        const auto card = cardFromText(c.get_ref<const std::string&>());
        if (!card) return std::nullopt;
        v.hand.push_back(*card);
    }
    // Requires exactly one entry per seat, so `read` gets indices from 0 to v.seats - 1 only;
    // entries for seats not in play keep their defaults.
    auto seatArray = [&](const char* key, auto read) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_array() || static_cast<int>(it->size()) != v.seats)
            return false;
        for (int i = 0; i < v.seats; ++i)
            if (!read(i, (*it)[static_cast<std::size_t>(i)])) return false;
        return true;
    };
    const bool arraysOk = seatArray("counts",
                                    [&](int i, const json& x) {
                                        if (!x.is_number_integer()) return false;
                                        v.counts[static_cast<std::size_t>(i)] = x.get<int>();
                                        return true;
                                    }) &&
                          seatArray("active",
                                    [&](int i, const json& x) {
                                        if (!x.is_boolean()) return false;
                                        v.active[static_cast<std::size_t>(i)] = x.get<bool>();
                                        return true;
                                    }) &&
                          seatArray("scores", [&](int i, const json& x) {
                              if (!x.is_number_integer()) return false;
                              v.scores[static_cast<std::size_t>(i)] = x.get<int>();
                              return true;
                          });
    if (!arraysOk) return std::nullopt;
    // Both keys must be there, but "" is a valid value meaning no card or no suit. It is caught
    // before cardFromText and suitFromText, and the field keeps its default.
    const auto top = j.find("top");
    const auto suit = j.find("suit");
    if (top == j.end() || !top->is_string() || suit == j.end() || !suit->is_string())
        return std::nullopt;
    const auto& topText = top->get_ref<const std::string&>();
    if (!topText.empty()) {
        const auto card = cardFromText(topText);
        if (!card) return std::nullopt;
        v.top = *card;
    }
    const auto& suitString = suit->get_ref<const std::string&>();
    if (!suitString.empty()) {
        const auto s = suitFromText(suitString);
        if (!s) return std::nullopt;
        v.suit = *s;
    }
    return v;
}

}  // namespace net
