// The text form of a match: one line of space-separated fields in a fixed order, ending with a
// checksum of everything before it.
//
//   vkmatch/1 seats=4 phase=T cur=0 pen=0 fin=-1 prep=0 rounds=3 plays=120 top=b7 act=1111
//   scores=0,0,0,0 out=0 with=0 flags=000 pack=o1c3... pile=b7 h0=... h1=... h2=- h3=- sum=1a2b3c4d
//
// An open table (no seat is the human's) writes "open=1" after "prep"; any other match writes
// no such field, so its text is what it always was. After the hands, "by=N" names the seat that
// played the card on top (none for the card turned up at a round's start); a text without it
// reads as such a card. Then "first=N" names the seat every deal gives the first turn to, when it
// is not seat 0.
//
// Fields after the last one a reader knows, before the checksum, are skipped: a newer build adds
// what it must there, and an older build still reads the match (a change an older build must not
// overlook takes a new version instead).
//
// A card is two characters: the suit (b bastos, o oros, c copas, e espadas) and the rank (1 to 7,
// then a, b, c for 10, 11 and 12); an empty list is "-".

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "game/Match.h"

namespace {

constexpr std::string_view kMagic = "vkmatch/1";
constexpr std::string_view kPhases = "IDTNRMX";  // in the order of Match::Phase

char suitChar(Suit s) {
    switch (s) {
        case Suit::Bastos:
            return 'b';
        case Suit::Oros:
            return 'o';
        case Suit::Copas:
            return 'c';
        case Suit::Espadas:
            return 'e';
        case Suit::None:
            break;
    }
    return '?';
}

char rankChar(int r) {
    return r >= 1 && r <= 7 ? static_cast<char>('0' + r) : static_cast<char>('a' + (r - 10));
}

std::optional<Card> cardFrom(char s, char r) {
    Card c;
    switch (s) {
        case 'b':
            c.suit = Suit::Bastos;
            break;
        case 'o':
            c.suit = Suit::Oros;
            break;
        case 'c':
            c.suit = Suit::Copas;
            break;
        case 'e':
            c.suit = Suit::Espadas;
            break;
        default:
            return std::nullopt;
    }
    if (r >= '1' && r <= '7')
        c.rank = r - '0';
    else if (r >= 'a' && r <= 'c')
        c.rank = 10 + (r - 'a');
    else
        return std::nullopt;
    return c;
}

std::uint32_t fnv1a(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 16777619u;
    }
    return h;
}

void putCards(std::string& out, const CardList& cards) {
    if (cards.empty()) {
        out += '-';
        return;
    }
    for (Card c : cards) {
        out += suitChar(c.suit);
        out += rankChar(c.rank);
    }
}

// Reads "key=value" fields in order from a line.
class Fields {
  public:
    explicit Fields(std::string_view text) : rest_(text) {}

    // The value of the next field, which must be named `key`.
    std::optional<std::string_view> next(std::string_view key) {
        if (rest_.empty()) return std::nullopt;
        const auto space = rest_.find(' ');
        std::string_view field = rest_.substr(0, space);
        rest_ = space == std::string_view::npos ? std::string_view{} : rest_.substr(space + 1);
        if (field.size() <= key.size() || field.substr(0, key.size()) != key ||
            field[key.size()] != '=')
            return std::nullopt;
        return field.substr(key.size() + 1);
    }
    bool done() const { return rest_.empty(); }
    // Takes the next field if it has the shape of one ("name=value", the name in lower-case
    // letters and digits, starting with a letter); false, taking nothing, otherwise.
    bool skipField() {
        const std::string_view field = rest_.substr(0, rest_.find(' '));
        const auto eq = field.find('=');
        if (eq == std::string_view::npos || eq == 0 || field[0] < 'a' || field[0] > 'z')
            return false;
        for (char ch : field.substr(0, eq))
            if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
        // A field this reader knows, again, is damage.
        for (std::string_view known :
             {"seats", "phase", "cur", "pen",    "fin", "prep", "open",  "rounds",
              "plays", "top",   "act", "scores", "out", "with", "flags", "pack",
              "pile",  "h0",    "h1",  "h2",     "h3",  "by",   "first"})
            if (field.substr(0, eq) == known) return false;
        next(field.substr(0, eq));
        return true;
    }
    // Whether the next field is named `key`, without taking it.
    bool nextIs(std::string_view key) const {
        return rest_.size() > key.size() && rest_.substr(0, key.size()) == key &&
               rest_[key.size()] == '=';
    }

  private:
    std::string_view rest_;
};

template <class T>
bool readInt(std::optional<std::string_view> v, T lo, T hi, T& out) {
    if (!v || v->empty()) return false;
    long long x = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), x);
    if (ec != std::errc() || p != v->data() + v->size() || x < lo || x > hi) return false;
    out = static_cast<T>(x);
    return true;
}

bool readCards(std::optional<std::string_view> v, CardList& out) {
    if (!v) return false;
    out.clear();
    if (*v == "-") return true;
    if (v->empty() || v->size() % 2 != 0 || v->size() > 2 * kPackSize) return false;
    for (std::size_t i = 0; i < v->size(); i += 2) {
        auto c = cardFrom((*v)[i], (*v)[i + 1]);
        if (!c) return false;
        out.push_back(*c);
    }
    return true;
}

bool readBits(std::optional<std::string_view> v, std::size_t n, std::string_view& out) {
    if (!v || v->size() != n) return false;
    for (char ch : *v)
        if (ch != '0' && ch != '1') return false;
    out = *v;
    return true;
}

}  // namespace

// Reaches the private fields for the reader.
struct MatchText {
    static std::optional<Match> read(std::string_view text, std::string& error);
};

std::string Match::serialize() const {
    std::string out(kMagic);
    char buf[96];
    std::snprintf(buf, sizeof buf, " seats=%d phase=%c cur=%d pen=%d fin=%d prep=%d rounds=%d",
                  seats_, kPhases[static_cast<std::size_t>(phase_)], current_, penalty_, finisher_,
                  prepared_ ? 1 : 0, rounds_);
    if (openTable_) {
        // Inserted before " rounds=", after "prep=N".
        const std::string text(buf);
        const auto at = text.find(" rounds=");
        out += text.substr(0, at) + " open=1" + text.substr(at);
    } else {
        out += buf;
    }
    out += " plays=" + std::to_string(plays_);
    out += " top=";
    if (top_.rank == 0) {
        out += '-';
    } else {
        out += suitChar(top_.suit);
        out += rankChar(top_.rank);
    }
    out += " act=";
    for (int i = 0; i < seats_; ++i) out += active_[static_cast<std::size_t>(i)] ? '1' : '0';
    out += " scores=";
    for (int i = 0; i < seats_; ++i) {
        if (i) out += ',';
        out += std::to_string(last_.scores[static_cast<std::size_t>(i)]);
    }
    std::snprintf(buf, sizeof buf, " out=%d with=%d flags=%d%d%d", last_.losers,
                  last_.seatsWithCards, last_.roundOver ? 1 : 0, last_.humanLost ? 1 : 0,
                  last_.matchOver ? 1 : 0);
    out += buf;
    out += " pack=";
    putCards(out, pack_);
    out += " pile=";
    putCards(out, pile_);
    for (int i = 0; i < seats_; ++i) {
        out += " h" + std::to_string(i) + "=";
        putCards(out, hands_[static_cast<std::size_t>(i)]);
    }
    if (playedBy_ >= 0) out += " by=" + std::to_string(playedBy_);
    if (firstSeat_ > 0) out += " first=" + std::to_string(firstSeat_);
    std::snprintf(buf, sizeof buf, " sum=%08x", fnv1a(out));
    out += buf;
    return out;
}

std::optional<Match> Match::deserialize(std::string_view text, std::string* error) {
    std::string why;
    auto m = MatchText::read(text, why);
    if (!m && error) *error = why;
    return m;
}

std::optional<Match> MatchText::read(std::string_view text, std::string& error) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.substr(0, 8) != kMagic.substr(0, 8)) {
        error = "not a saved match";
        return std::nullopt;
    }
    if (text.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ") {
        error = "a saved match of another version";
        return std::nullopt;
    }
    const auto sumAt = text.rfind(" sum=");
    if (sumAt == std::string_view::npos) {
        error = "truncated: no checksum";
        return std::nullopt;
    }
    std::uint32_t sum = 0;
    const std::string_view hex = text.substr(sumAt + 5);
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), sum, 16);
    if (hex.size() != 8 || ec != std::errc() || p != hex.data() + hex.size()) {
        error = "damaged checksum";
        return std::nullopt;
    }
    if (fnv1a(text.substr(0, sumAt)) != sum) {
        error = "checksum mismatch: the text was damaged";
        return std::nullopt;
    }

    Fields f(text.substr(kMagic.size() + 1, sumAt - kMagic.size() - 1));
    Match m;
    int seats = 0;
    if (!readInt(f.next("seats"), 2, kMaxSeats, seats)) {
        error = "bad seat count";
        return std::nullopt;
    }
    m.seats_ = static_cast<std::int8_t>(seats);
    auto phase = f.next("phase");
    const auto phaseAt = phase && phase->size() == 1 ? kPhases.find((*phase)[0]) : kPhases.npos;
    int prep = 0;
    std::string_view act, flags;
    bool ok = phaseAt != kPhases.npos;
    if (ok) m.phase_ = static_cast<Match::Phase>(phaseAt);
    ok = ok &&
         readInt(f.next("cur"), std::int8_t{0}, static_cast<std::int8_t>(seats - 1), m.current_);
    ok = ok && readInt(f.next("pen"), std::int8_t{0}, std::int8_t{kMaxPenalty}, m.penalty_);
    ok = ok &&
         readInt(f.next("fin"), std::int8_t{-1}, static_cast<std::int8_t>(seats - 1), m.finisher_);
    ok = ok && readInt(f.next("prep"), 0, 1, prep);
    int open = 0;
    if (ok && f.nextIs("open")) ok = readInt(f.next("open"), 1, 1, open);
    m.openTable_ = open != 0;
    ok = ok && readInt(f.next("rounds"), 0, Match::kMaxRounds, m.rounds_);
    ok = ok && readInt(f.next("plays"), std::int64_t{0}, Match::kMaxPlays, m.plays_);
    if (ok) {
        auto top = f.next("top");
        if (!top) {
            ok = false;
        } else if (*top == "-") {
            m.top_ = {};
        } else if (top->size() == 2) {
            auto c = cardFrom((*top)[0], (*top)[1]);
            ok = c.has_value();
            if (c) m.top_ = *c;
        } else {
            ok = false;
        }
    }
    ok = ok && readBits(f.next("act"), static_cast<std::size_t>(seats), act);
    if (ok) {
        auto scores = f.next("scores");
        ok = scores.has_value();
        std::string_view rest = scores ? *scores : std::string_view{};
        for (int i = 0; ok && i < seats; ++i) {
            const auto comma = rest.find(',');
            const bool last = i == seats - 1;
            if (last == (comma != std::string_view::npos)) {
                ok = false;
                break;
            }
            std::int16_t v = 0;
            ok = readInt(std::optional(rest.substr(0, comma)), std::int16_t{0},
                         std::int16_t{kPackSize * 20}, v);
            m.last_.scores[static_cast<std::size_t>(i)] = v;
            if (!last) rest = rest.substr(comma + 1);
        }
    }
    ok = ok && readInt(f.next("out"), std::uint8_t{0}, static_cast<std::uint8_t>((1u << seats) - 1),
                       m.last_.losers);
    ok = ok && readInt(f.next("with"), std::uint8_t{0}, static_cast<std::uint8_t>(seats),
                       m.last_.seatsWithCards);
    ok = ok && readBits(f.next("flags"), 3, flags);
    ok = ok && readCards(f.next("pack"), m.pack_);
    ok = ok && readCards(f.next("pile"), m.pile_);
    for (int i = 0; ok && i < seats; ++i)
        ok = readCards(f.next("h" + std::to_string(i)), m.hands_[static_cast<std::size_t>(i)]);
    if (ok && f.nextIs("by"))
        ok =
            readInt(f.next("by"), std::int8_t{0}, static_cast<std::int8_t>(seats - 1), m.playedBy_);
    if (ok && f.nextIs("first"))
        ok = readInt(f.next("first"), std::int8_t{0}, static_cast<std::int8_t>(seats - 1),
                     m.firstSeat_);
    // A newer build's fields.
    while (ok && f.skipField()) {
    }
    if (!ok || !f.done()) {
        error = "a field is missing, out of range or out of order";
        return std::nullopt;
    }
    m.prepared_ = prep != 0;
    for (int i = 0; i < kMaxSeats; ++i)
        m.active_[static_cast<std::size_t>(i)] =
            i < seats && act[static_cast<std::size_t>(i)] == '1';
    m.last_.roundOver = flags[0] == '1';
    m.last_.humanLost = flags[1] == '1';
    m.last_.matchOver = flags[2] == '1';
    error = m.inconsistency();
    if (!error.empty()) return std::nullopt;
    return m;
}

std::string Match::inconsistency() const {
    if (activeSeats() == 0) return "no seat is in the match";
    // Every card exactly once, or (before any round) none at all.
    std::array<int, 5 * 13> seen{};
    std::size_t total = pack_.size() + pile_.size();
    auto mark = [&](const CardList& l) {
        for (Card c : l) ++seen[static_cast<std::size_t>(static_cast<int>(c.suit) * 13 + c.rank)];
    };
    mark(pack_);
    mark(pile_);
    for (int i = 0; i < seats_; ++i) {
        mark(hands_[static_cast<std::size_t>(i)]);
        total += hands_[static_cast<std::size_t>(i)].size();
    }
    if (phase_ == Phase::Idle) return total == 0 ? "" : "cards on a table with no round";
    if (total != kPackSize) return "cards missing or extra: " + std::to_string(total) + " of 40";
    for (int n : seen)
        if (n > 1) return "a card is there twice";
    if (pile_.empty()) return "nothing on the table";
    const Card last = pile_.back();
    if (top_.rank != last.rank || (top_.suit != last.suit && last.rank != 7) ||
        top_.suit == Suit::None)
        return "the card to match is not the card on top";
    if (penalty_ % 2 != 0 || (penalty_ > 0 && last.rank != 2))
        return "a penalty without a 2 on top";
    const bool inPlay =
        phase_ == Phase::Dealing || phase_ == Phase::Turn || phase_ == Phase::NamingSuit;
    // Until the match is over it goes on with the human (on a table that has one) and at least one
    // other seat: a round's end that put the human out, or left one seat alone, ends the match
    // instead.
    const bool goesOn = inPlay || phase_ == Phase::RoundOver || phase_ == Phase::NoCards;
    if (goesOn && !openTable_ && !active_[0]) return "the human is out but the match goes on";
    if (goesOn && activeSeats() < 2) return "a single seat left but the match goes on";
    if ((phase_ == Phase::Turn || phase_ == Phase::NamingSuit) && !isActive(current_))
        return "the turn is on a seat out of the match";
    if (phase_ == Phase::NamingSuit && last.rank != 7) return "a suit to name without a 7";
    if (phase_ == Phase::Dealing)
        for (int i = 0; i < seats_; ++i)
            if (!hands_[static_cast<std::size_t>(i)].empty())
                return "cards in hand before the deal";
    if (inPlay)
        for (int i = 0; i < seats_; ++i)
            if (!active_[static_cast<std::size_t>(i)] &&
                !hands_[static_cast<std::size_t>(i)].empty())
                return "cards in the hand of a seat out of the match";
    if (prepared_ && phase_ != Phase::Dealing) return "a prepared deal after the deal";
    return "";
}
