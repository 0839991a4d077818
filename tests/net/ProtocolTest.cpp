/*
 * Drives the protocol's text forms from both ends: client frames are written, read back, mutated
 * and refused, and the state sent to a seat is compared with the match behind it. validFrames
 * supplies the good input that the round trip and the mutations start from. Tests that play whole
 * matches install a seeded random source before the first deal, then check the messages made from
 * one call's events before the next move, so that events and match state belong together. Round
 * trips compare written text, so a field lost in reading shows up as a difference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "game/Random.h"
#include "net/Protocol.h"
#include "net/View.h"

namespace {

using net::ClientKind;
using net::ClientMessage;

// Both are 32 lowercase hex digits, the form the reader takes; the refusal table shows 32 capital
// letters failing. They differ from each other so that a reader mixing up player and token would
// write back another frame.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kToken = "fedcba9876543210fedcba9876543210";

// One valid frame of every type, as a client writes them.
std::vector<std::string> validFrames() {
    std::vector<ClientMessage> ms;
    // Starts from a default message, so fill sets only the fields its kind carries.
    auto add = [&](ClientKind k, auto&& fill) {
        ClientMessage m;
        m.kind = k;
        fill(m);
        ms.push_back(m);
    };
    add(ClientKind::Hello, [](ClientMessage& m) {
        m.version = 1;
        m.player = kId;
        m.token = kToken;
        m.name = "Nour-9";
    });
    add(ClientKind::Name, [](ClientMessage& m) { m.name = "a.b_c d"; });
    add(ClientKind::Quick, [](ClientMessage& m) { m.seats = 4; });
    add(ClientKind::Table, [](ClientMessage& m) { m.seats = 2; });
    add(ClientKind::Join, [](ClientMessage& m) { m.code = "ABCD2345"; });
    // A friend code has ten characters where a table code has eight.
    add(ClientKind::AddFriend, [](ClientMessage& m) { m.code = "ZZZZ234567"; });
    add(ClientKind::Invite, [](ClientMessage& m) { m.player = kId; });
    add(ClientKind::Answer, [](ClientMessage& m) {
        m.player = kId;
        m.accept = true;
    });
    add(ClientKind::Resume, [](ClientMessage& m) { m.room = kId; });
    // Move is listed three times because its fields depend on the move: a play carries a card, a
    // named suit carries a suit and a draw carries neither.
    add(ClientKind::Move, [](ClientMessage& m) {
        m.seq = 7;
        m.move = Move::play({Suit::Copas, 12});
    });
    add(ClientKind::Move, [](ClientMessage& m) {
        m.seq = 8;
        m.move = Move::draw();
    });
    add(ClientKind::Move, [](ClientMessage& m) {
        m.seq = 9;
        m.move = Move::nameSuit(Suit::Espadas);
    });
    add(ClientKind::View, [](ClientMessage& m) { m.seat = 2; });
    // The highest index the range check lets through.
    add(ClientKind::Chat, [](ClientMessage& m) { m.emoji = net::kEmojiCount - 1; });
    add(ClientKind::Ping, [](ClientMessage& m) { m.seq = 3; });
    for (ClientKind k :
         {ClientKind::Cancel, ClientKind::Start, ClientKind::FriendCode, ClientKind::Friends,
          ClientKind::Invites, ClientKind::Leave, ClientKind::Board})
        add(k, [](ClientMessage&) {});
    std::vector<std::string> frames;
    for (const auto& m : ms) frames.push_back(net::writeClientMessage(m));
    return frames;
}

TEST(ProtocolReader, ReadsBackEveryTypeAClientWrites) {
    for (const std::string& frame : validFrames()) {
        const auto r = net::readClientMessage(frame);
        ASSERT_TRUE(r.message) << frame << ": " << r.error;
        // Comparing text instead of messages covers whatever the writer puts out: a value the
        // reader dropped or altered would change the second text.
        EXPECT_EQ(net::writeClientMessage(*r.message), frame);
    }
}

TEST(ProtocolReader, RefusesWhatIsNotExactlyAMessage) {
    // Long enough to break the name limit while the frame stays within the byte limit, so the
    // error has to name the field.
    const std::string longName(200, 'a');
    // The expected piece of the error ties a refusal to its rule. For seats, 4.0 is not an integer
    // although its value is whole, while 18446744073709551615, the largest unsigned 64-bit number,
    // is an integer and must be reported as out of range. The spaces in the ping row are legal
    // JSON, so that frame is refused for its length alone.
    const struct {
        std::string text;
        std::string why;  // a piece of the error
    } cases[] = {
        {"", "JSON"},
        {"garbage\x01\xff", "JSON"},
        {"[1,2,3]", "JSON object"},
        {"{\"t\":1}", "t:"},
        {"{\"seats\":4}", "t:"},
        {"{\"t\":\"shutdown\"}", "type"},
        {"{\"t\":\"quick\",\"seats\":4,\"admin\":true}", "unknown field"},
        {"{\"t\":\"quick\"}", "seats: missing"},
        {"{\"t\":\"quick\",\"seats\":\"4\"}", "seats: not an integer"},
        {"{\"t\":\"quick\",\"seats\":4.0}", "seats: not an integer"},
        {"{\"t\":\"quick\",\"seats\":5}", "seats: out of range"},
        {"{\"t\":\"quick\",\"seats\":1}", "seats: out of range"},
        {"{\"t\":\"quick\",\"seats\":18446744073709551615}", "seats: out of range"},
        {"{\"t\":\"chat\",\"emoji\":18}", "emoji: out of range"},
        {"{\"t\":\"chat\",\"emoji\":-1}", "emoji: out of range"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"play\",\"card\":\"b8\"}", "card: not a card"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"play\",\"card\":\"b07\"}", "card: not a card"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"play\"}", "card: missing"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"draw\",\"card\":\"b1\"}", "takes no card"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"suit\",\"suit\":\"x\"}", "suit: not a suit"},
        {"{\"t\":\"move\",\"seq\":-1,\"kind\":\"draw\"}", "seq: out of range"},
        {"{\"t\":\"move\",\"seq\":1,\"kind\":\"pass\"}", "kind"},
        {"{\"t\":\"view\",\"seat\":4}", "seat: out of range"},
        {"{\"t\":\"hello\",\"v\":1,\"player\":\"" + kId + "\",\"token\":\"xyz\"}", "token"},
        {"{\"t\":\"hello\",\"v\":1,\"player\":\"" + kId + "\",\"token\":\"" + std::string(32, 'A') +
             "\"}",
         "token"},
        {"{\"t\":\"hello\",\"player\":\"" + kId + "\",\"token\":\"" + kToken + "\"}", "v: missing"},
        {"{\"t\":\"name\",\"name\":\"Karim\"}", "name"},
        {"{\"t\":\"name\",\"name\":\"ZARKUN\"}", "name"},
        {"{\"t\":\"name\",\"name\":\" lead\"}", "name"},
        {"{\"t\":\"name\",\"name\":\"a\\nb\"}", "name"},
        {"{\"t\":\"name\",\"name\":\"\"}", "name"},
        {"{\"t\":\"name\",\"name\":\"" + longName + "\"}", "name: too long"},
        {"{\"t\":\"join\",\"code\":\"ABCD1234\"}", "code"},  // 1 is not in the alphabet
        {"{\"t\":\"join\",\"code\":\"ABCD234\"}", "code"},
        {"{\"t\":\"answer\",\"from\":\"" + kId + "\",\"accept\":1}", "accept: not a boolean"},
        {"{\"t\":\"ping\"," + std::string(1100, ' ') + "\"seq\":1}", "too long"},
    };
    for (const auto& c : cases) {
        const auto r = net::readClientMessage(c.text);
        EXPECT_FALSE(r.message) << c.text;
        // A frame refused for some other reason fails here too.
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.text << " -> " << r.error;
    }
}

TEST(ProtocolReader, DeeplyNestedInputIsRefusedWithoutHarm) {
    // The two halves together never exceed the byte limit, so the text is balanced JSON whose only
    // oddity is its depth.
    std::string deep(net::kMaxClientMessageBytes / 2, '[');
    deep += std::string(net::kMaxClientMessageBytes / 2, ']');
    EXPECT_FALSE(net::readClientMessage(deep).message);
    std::string obj = "{\"t\":\"ping\",\"x\":";
    while (obj.size() + 2 < net::kMaxClientMessageBytes) obj += "{\"a\":";
    EXPECT_FALSE(net::readClientMessage(obj).message);
}

// Seeded random mutations of valid frames: the reader never throws or crashes, and whatever it
// accepts is a message that writes back to a frame it reads the same way.
TEST(ProtocolReader, SurvivesRandomMutationsOfValidFrames) {
    const auto frames = validFrames();
    // The standard fixes the sequence of mt19937 for a given seed, so a failing mutation comes
    // back on the next run.
    std::mt19937 gen(20261225);
    const std::string interesting = "{}[]\":,0123456789-.eE\\ntfa\x00\xff";
    int accepted = 0;
    for (int i = 0; i < 60000; ++i) {
        std::string s = frames[gen() % frames.size()];
        const int edits = 1 + static_cast<int>(gen() % 4);
        // An erase may leave the string empty, and the modulo by its size below would then divide
        // by zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = gen() % s.size();
            // Cases 1 and 3 draw from JSON punctuation, digits and a few letters, which leaves
            // more frames close to readable than the arbitrary byte of case 0.
            switch (gen() % 5) {
                case 0:
                    s[at] = static_cast<char>(gen());
                    break;
                case 1:
                    s[at] = interesting[gen() % interesting.size()];
                    break;
                case 2:
                    // Removes one to three characters; near the end of the string erase stops at
                    // the last one.
                    s.erase(at, 1 + gen() % 3);
                    break;
                case 3:
                    s.insert(at, 1, interesting[gen() % interesting.size()]);
                    break;
                case 4:
                    // Repeats up to eleven characters in place: with one character copied at the 4
                    // of "seats":4, the value becomes 44.
                    s.insert(at, s.substr(at, gen() % 12));
                    break;
            }
        }
        net::ReadResult r;
        ASSERT_NO_THROW(r = net::readClientMessage(s)) << s;
        // Exactly one of the two is set: a message comes with an empty error, and a refusal has to
        // give its reason.
        EXPECT_EQ(r.message.has_value(), r.error.empty());
        if (r.message) {
            ++accepted;
            const std::string again = net::writeClientMessage(*r.message);
            const auto back = net::readClientMessage(again);
            ASSERT_TRUE(back.message) << s << " -> " << again << ": " << back.error;
            // The comparison starts from the rewritten frame, not from s, because accepted input
            // may hold spaces that the writer does not put out.
            EXPECT_EQ(net::writeClientMessage(*back.message), again);
        }
    }
    // The mutations reach the accepting paths too, not only the first refusal.
    EXPECT_GT(accepted, 100);
}

TEST(ProtocolCards, TextFormRoundTripsAndRefusesTheRest) {
    for (Suit s : kSuits)
        for (int r : kRanks) {
            const Card c{s, r};
            EXPECT_EQ(net::cardFromText(net::cardText(c)), c);
        }
    // A card is a lowercase suit letter and a rank without sign, leading zero or trailing space.
    // Ranks 8 and 9 lie between valid ones, yet no card has them.
    for (const char* bad : {"", "b", "b0", "b8", "b9", "b13", "x1", "B1", "b1 ", "b-1", "b010"})
        EXPECT_FALSE(net::cardFromText(bad)) << bad;
}

// Plays whole seeded matches and checks, at every move and for every seat, that the state a
// seat is sent names no card it may not see: only its own hand and the cards face up.
TEST(SeatViewTest, NoSeatEverSeesAHiddenCard) {
    for (int seats = 2; seats <= 4; ++seats) {
        SeededRandom rnd(static_cast<std::uint32_t>(40 + seats));
        // Must be in place before the deal, so that the shuffle draws from the seeded source and a
        // failure can be repeated.
        ScopedRandomSource scope(rnd);
        Match m(seats);
        m.setOpenTable(true);
        Events ev = m.startAndDeal();
        // The step limit only keeps a match that never ends from hanging the test; the check after
        // the loop fails if the limit was what stopped it.
        for (int step = 0; step < 3000 && !m.matchOver() && m.phase() != Match::Phase::NoCards;
             ++step) {
            for (int seat = 0; seat < seats; ++seat) {
                const auto msg = net::readServerMessage(net::stateMessage("r", m, seat, ev, -1, 0));
                ASSERT_TRUE(msg);
                std::set<std::string> visible;
                for (Card c : m.hand(seat)) visible.insert(net::cardText(c));
                for (Card c : m.pile()) visible.insert(net::cardText(c));
                // Visits the whole document instead of known fields, so a card leaking through a
                // newly added field is caught as well. It is a std::function because the lambda
                // has to call itself.
                std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
                    if (j.is_string()) {
                        const auto& s = j.get_ref<const std::string&>();
                        if (net::cardFromText(s)) {
                            EXPECT_TRUE(visible.count(s)) << "seat " << seat << " sees " << s;
                        }
                    }
                    // Structured means object or array; iterating over an object gives its values,
                    // so keys are not examined.
                    if (j.is_structured())
                        for (const auto& x : j) walk(x);
                };
                walk(*msg);
                const auto view = net::readSeatView(*msg);
                ASSERT_TRUE(view);
                EXPECT_EQ(*view, net::seatView(m, seat));
                // The events read back write the same list again: every field the seat is sent
                // is read, and nothing more.
                const auto read = net::readEvents((*msg)["events"], seats);
                ASSERT_TRUE(read);
                // Another seat's draw stays in the list without its card, so the count is the same
                // for every seat.
                ASSERT_EQ(read->size(), ev.size());
                EXPECT_EQ(net::eventsJson(*read, seat), (*msg)["events"]);
            }
            ev = m.apply(classicMove(m));
        }
        EXPECT_TRUE(m.matchOver() || m.phase() == Match::Phase::NoCards);
    }
}

// The state messages written together for all seats are, byte for byte, the document the
// protocol's JSON form gives (view fields, the seat's events, room, seq, turn time), at every
// move of seeded matches: dealt and drawn cards, named suits, penalties, round ends, match end.
TEST(SeatViewTest, StateFramesWriteTheSameTextAsTheDocument) {
    // Builds the expected text the slow way. The json object sorts its keys, so the order of these
    // assignments does not matter, but the directly written frames must put their fields in that
    // sorted order to match.
    auto document = [](const std::string& room, const Match& m, int seat, const Events& ev,
                       std::int64_t seq, std::int64_t turnMs) {
        nlohmann::json j = net::viewJson(net::seatView(m, seat));
        j["t"] = "state";
        j["room"] = room;
        j["events"] = net::eventsJson(ev, seat);
        j["seq"] = seq;
        j["turn_ms"] = turnMs;
        return j.dump();
    };
    // A room name that needs escapes, besides the server's plain ones.
    const std::string rooms[] = {"4fedf48c", std::string("q\"\\/\n\t\x01\x1f\xc3\xa9", 10)};
    std::set<MatchEvent::Kind> seen;
    for (int seats = 2; seats <= 4; ++seats) {
        SeededRandom rnd(static_cast<std::uint32_t>(70 + seats));
        ScopedRandomSource scope(rnd);
        Match m(seats);
        Events ev = m.startAndDeal();
        std::int64_t seq = -1;
        for (int step = 0; step < 4000 && !m.matchOver() && m.phase() != Match::Phase::NoCards;
             ++step) {
            for (const MatchEvent& e : ev) seen.insert(e.kind);
            const std::string& room = rooms[step % 2];
            // Mixes no turn time with values of changing digits: step 3 gives 0, step 4 gives
            // 29996. At the last step allowed it is still positive.
            const std::int64_t turnMs = step % 3 == 0 ? 0 : 30000 - step;
            // Built once per move and then asked for each seat, so nothing written for one seat
            // may show up in the text of another.
            const net::StateFrames frames(room, m, ev, turnMs);
            for (int seat = 0; seat < seats; ++seat)
                ASSERT_EQ(frames.forSeat(seat, seq), document(room, m, seat, ev, seq, turnMs))
                    << "seats " << seats << " step " << step << " seat " << seat;
            // Sets the number for the next step: step 5 gives -1, step 39 gives 2 to the power 39.
            // The 64-bit one is needed because shifting a plain int that far is undefined.
            seq = step % 5 == 0 ? -1 : std::int64_t{1} << (step % 40);
            ev = m.apply(classicMove(m));
        }
        // The loop ends before it can record the events of the last move, which are the ones that
        // end the match.
        for (const MatchEvent& e : ev) seen.insert(e.kind);
        // The message written for a single seat must agree with the same document, here on the
        // finished match.
        for (int seat = 0; seat < seats; ++seat)
            EXPECT_EQ(net::stateMessage("x", m, seat, ev, 7, 1), document("x", m, seat, ev, 7, 1));
    }
    // The matches went through every kind of event a state carries.
    for (auto k :
         {MatchEvent::Kind::CardDealt, MatchEvent::Kind::CardDrawn, MatchEvent::Kind::CardPlayed,
          MatchEvent::Kind::SuitNamed, MatchEvent::Kind::PenaltyGrew, MatchEvent::Kind::RoundEnded})
        EXPECT_TRUE(seen.count(k)) << static_cast<int>(k);
    // A match may finish either way, so one of the two kinds is enough.
    EXPECT_TRUE(seen.count(MatchEvent::Kind::MatchEnded) || seen.count(MatchEvent::Kind::NoCards));
}

TEST(SeatViewTest, EventsOutOfRangeOrOfAnUnknownKindAreRefused) {
    const char* bad[] = {
        R"({"k":"played","s":0,"c":"b7"})",  // not a list
        R"([{"k":"flown","s":0}])",
        R"([{"s":0}])",
        R"([{"k":"played","s":2,"c":"b7"}])",  // a seat beyond a table of two
        R"([{"k":"played","s":-1,"c":"b7"}])",
        R"([{"k":"played","s":0,"c":"b8"}])",
        R"([{"k":"played","s":0,"c":7}])",
        R"([{"k":"named","s":0,"suit":"x"}])",
        R"([{"k":"penalty","s":0,"n":99}])",
        R"([{"k":"scored","scores":[0,0,0],"out":0}])",
        R"([{"k":"scored","scores":[0,0,0,0],"out":4}])",
        R"([{"k":"scored","scores":[0,"a",0,0],"out":0}])",
        R"([7])",
    };
    // parse throws on malformed JSON, so these texts are well formed and the refusal has to come
    // from readEvents. The 2 is the number of seats, which makes seat 2 the first one out of
    // range.
    for (const char* text : bad)
        EXPECT_FALSE(net::readEvents(nlohmann::json::parse(text), 2)) << text;
    const auto good =
        net::readEvents(nlohmann::json::parse(R"([{"k":"drawn","s":1},{"k":"drewall","s":1,"n":1},)"
                                              R"({"k":"turn","s":0}])"),
                        2);
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 3u);
    // A draw without a card is valid: it is what the other seats are sent, and it reads as the
    // empty card.
    EXPECT_EQ((*good)[0].card, Card{});
    EXPECT_EQ((*good)[1].count, 1);
    EXPECT_EQ((*good)[2].kind, MatchEvent::Kind::TurnGiven);
    // More events than one move makes is not a move.
    nlohmann::json many = nlohmann::json::array();
    // Counting up to and including kCapacity makes one event more than Events can hold.
    for (std::size_t i = 0; i <= Events::kCapacity; ++i) many.push_back({{"k", "turn"}, {"s", 0}});
    EXPECT_FALSE(net::readEvents(many, 2));
}

TEST(SeatViewTest, SuitToPlayAfterASevenIsNotTheCardOnTop) {
    Match m(2);
    // Hands, pack and pile, in that order. Seat 0 keeps a second card so that playing the seven
    // does not empty its hand.
    m.startScripted({{{Suit::Oros, 7}, {Suit::Oros, 1}}, {{Suit::Copas, 3}}}, {{Suit::Bastos, 4}},
                    {{Suit::Oros, 5}});
    m.play({Suit::Oros, 7});
    m.nameSuit(Suit::Copas);
    const auto v = net::seatView(m, 1);
    EXPECT_EQ(v.top, (Card{Suit::Oros, 7}));
    EXPECT_EQ(v.suit, Suit::Copas);
    // The 3 of Copas shares neither suit nor rank with the 7 of Oros on top, so it is legal only
    // if cardToMatch takes the named suit from the view.
    EXPECT_TRUE(isLegal({Suit::Copas, 3}, net::cardToMatch(v), v.penalty));
}

}  // namespace
