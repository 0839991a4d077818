// The server as players meet it: real redis-server and `vorna-korvel serve` processes on
// loopback, clients speaking the protocol.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "engine/core/TaskQueue.h"
#include "game/Rules.h"
#include "net/Connection.h"
#include "net/Protocol.h"
#include "net/View.h"
#include "server/OnlineFixture.h"

namespace {

using namespace online_test;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Fast tables for tests: computers and round ends without pauses, a short quick-match wait.
const std::vector<std::string> kFast = {"--computer-delay-ms",   "5",   "--round-pause-ms", "5",
                                        "--quick-wait-ms",       "400", "--turn-ms",        "8000",
                                        "--messages-per-second", "500", "--lease-ms",       "900"};

struct Player {
    Identity id;
    Client client;
    std::string room;
    int seat = -1;
    json state;
    std::int64_t seq = 0;

    json welcome;

    explicit Player(const std::string& name) : id(Identity::fresh(name)) {}
    Player(const Player& as, int) : id(as.id) {}  // the same identity, a new connection
    bool join(const std::string& url) {
        if (!client.connect(url)) return false;
        client.send(id.hello());
        const auto w = client.waitFor("welcome");
        if (w) welcome = *w;
        return w.has_value();
    }
    // Reads the next state, checking that it names no card of another seat.
    bool nextState() {
        auto s = client.waitFor("state", 10s);
        if (!s) return false;
        state = *s;
        for (const auto& e : state["events"]) {
            const std::string k = e["k"];
            if ((k == "dealt" || k == "drawn") && e.value("s", -1) != seat) {
                EXPECT_FALSE(e.contains("c")) << "seat " << seat << " saw " << e.dump();
            }
        }
        EXPECT_EQ(state["hand"].size(),
                  state["counts"][static_cast<std::size_t>(seat)].get<std::size_t>());
        return true;
    }
    json moveFor(const net::SeatView& v) {
        Move m;
        if (v.phase == Match::Phase::NamingSuit) {
            const Suit s = cpuNamedSuit(v.hand);
            m = Move::nameSuit(s == Suit::None ? Suit::Oros : s);
        } else {
            const int i = cpuChoice(v.hand, net::cardToMatch(v), v.penalty);
            m = i < 0 ? Move::draw() : Move::play(v.hand[static_cast<std::size_t>(i)]);
        }
        net::ClientMessage cm;
        cm.kind = net::ClientKind::Move;
        cm.seq = ++seq;
        cm.move = m;
        return json::parse(net::writeClientMessage(cm));
    }
};

// Seats everyone of `players` from their "room" messages.
void seatAll(std::vector<Player*> players) {
    for (Player* p : players) {
        const auto room = p->client.waitFor("room", 10s);
        ASSERT_TRUE(room);
        p->room = (*room)["room"];
        p->seat = (*room)["seat"];
    }
}

// Plays to the end: whoever is on turn moves by the classic rule, and every player reads one
// state per move. Answers the "over" messages. `each` runs after every move.
std::vector<json> playToTheEnd(std::vector<Player*> players,
                               const std::function<void(int move)>& each = {}) {
    std::vector<json> overs;
    for (Player* p : players)
        if (p->state.is_null() && !p->nextState()) ADD_FAILURE() << "no first state";
    for (int move = 0; move < 5000; ++move) {
        const auto v = net::readSeatView(players[0]->state);
        if (!v) {
            ADD_FAILURE() << "unreadable state";
            return overs;
        }
        if (v->phase == Match::Phase::MatchOver || v->phase == Match::Phase::NoCards) break;
        Player* mover = nullptr;
        for (Player* p : players)
            if (p->seat == v->turn) mover = p;
        std::int64_t sent = -1;
        if (mover) {
            const auto mine = net::readSeatView(mover->state);
            const json m = mover->moveFor(*mine);
            sent = m["seq"];
            mover->client.send(m);
        }
        for (Player* p : players) {
            if (!p->nextState()) {
                ADD_FAILURE() << "no state after move " << move;
                return overs;
            }
        }
        if (mover) {
            EXPECT_EQ(mover->state["seq"], sent);
        }
        if (each) each(move);
    }
    for (Player* p : players) {
        auto o = p->client.waitFor("over", 10s);
        EXPECT_TRUE(o);
        if (o) overs.push_back(*o);
    }
    return overs;
}

// What players meet is the same on one Redis and on a Redis Cluster of three masters: these
// tests run on both (one server each, made at the suite's first test).
struct Store {
    std::unique_ptr<RedisServer> one;
    std::unique_ptr<RedisCluster> cluster;
    bool start(bool onCluster) {
        if (!onCluster) {
            one = std::make_unique<RedisServer>();
            return one->start();
        }
        cluster = std::make_unique<RedisCluster>();
        return cluster->start();
    }
    std::string url() const { return one ? one->url() : cluster->url(); }
    std::string cli(const std::string& args) const {
        return one ? one->cli(args) : cluster->cli(args);
    }
    // A room's record (on a cluster its keys carry the id's first two letters as hash tag).
    std::string roomKey(const std::string& id) const {
        return one ? "vk:room:" + id : "vk:{" + id.substr(0, 2) + "}:room:" + id;
    }
};

class OnlineTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!redis_) {
            redis_ = new Store;
            ASSERT_TRUE(redis_->start(GetParam()));
            server_ = new GameServer;
            ASSERT_TRUE(server_->start(redis_->url(), "one", kFast));
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        delete redis_;
        server_ = nullptr;
        redis_ = nullptr;
    }
    static Store* redis_;
    static GameServer* server_;
};
Store* OnlineTest::redis_ = nullptr;
GameServer* OnlineTest::server_ = nullptr;
INSTANTIATE_TEST_SUITE_P(Redis, OnlineTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Cluster" : "OneInstance";
                         });

json quick(int seats) {
    return {{"t", "quick"}, {"seats", seats}};
}

TEST_P(OnlineTest, FourClientsPlayAWholeMatchThatRedisHoldsAfterEveryMove) {
    Player a("Nour"), b("Sami"), c("Lina"), d("Yara");
    std::vector<Player*> all{&a, &b, &c, &d};
    for (Player* p : all) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(4));
    }
    seatAll(all);
    std::set<int> seats;
    for (Player* p : all) {
        EXPECT_EQ(p->room, a.room);
        seats.insert(p->seat);
    }
    EXPECT_EQ(seats.size(), 4u);
    long lastRev = 0;
    const auto overs = playToTheEnd(all, [&](int move) {
        // Between rounds the server deals the next one by itself: compare while a seat is on turn.
        if (move % 7 != 0 || a.state["turn"] == -1) return;
        // The stored match is the one the clients see, move for move.
        const std::string text = redis_->cli("HGET " + redis_->roomKey(a.room) + " match");
        const auto stored = Match::deserialize(text.substr(0, text.find('\n')));
        if (!stored) return;  // the match just ended and its record is gone
        for (Player* p : all) {
            const auto v = net::readSeatView(p->state);
            EXPECT_EQ(stored->hand(p->seat).vector(), v->hand);
        }
        const long rev = std::atol(redis_->cli("HGET " + redis_->roomKey(a.room) + " rev").c_str());
        EXPECT_GT(rev, lastRev);
        lastRev = rev;
    });
    ASSERT_EQ(overs.size(), 4u);
    EXPECT_EQ(overs[0]["places"], overs[1]["places"]);
    // The record is gone, and the leaderboard has all four with ratings that moved.
    EXPECT_EQ(redis_->cli("EXISTS " + redis_->roomKey(a.room)), "0\n");
    a.client.send({{"t", "board"}});
    const auto board = a.client.waitFor("board");
    ASSERT_TRUE(board);
    EXPECT_GE((*board)["rank"].get<int>(), 1);
    EXPECT_EQ((*board)["played"], 1);
    double sum = 0;
    for (const auto& r : overs[0]["ratings"]) sum += r.get<double>();
    EXPECT_NEAR(sum, 4 * 1500, 4);  // Elo among equals moves points, it makes none
}

TEST_P(OnlineTest, ReconnectPutsThePlayerBackInTheirSeat) {
    Player a("Adam"), b("Badr");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState() && b.nextState());
    const json before = a.state["hand"];
    // The connection drops without a goodbye; a new one with the same identity comes back.
    a.client.drop();
    Player back(a, 0);
    ASSERT_TRUE(back.join(server_->url()));
    EXPECT_EQ(back.welcome["room"], a.room);
    back.client.send({{"t", "resume"}, {"room", a.room}});
    seatAll({&back});
    EXPECT_EQ(back.seat, a.seat);
    ASSERT_TRUE(back.nextState());
    EXPECT_EQ(back.state["hand"], before);
    // Play on to the end on the new connection.
    EXPECT_EQ(playToTheEnd({&back, &b}).size(), 2u);
}

TEST_P(OnlineTest, MalformedInputClosesThatConnectionOnly) {
    Player a("Ilham"), b("Jad");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState() && b.nextState());
    b.client.sendText("{\"t\":\"move\",\"seq\":1,\"kind\":\"play\",\"card\":\"zz\"}garbage");
    const auto err = b.client.waitFor("error");
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)["code"], "bad-message");
    EXPECT_FALSE(b.client.receive(3s));
    EXPECT_TRUE(b.client.closedByServer());
    // The room is untouched: the other seat still sees it, and the closed one comes back.
    a.client.send({{"t", "view"}});
    ASSERT_TRUE(a.nextState());
    Player b2(b, 0);
    ASSERT_TRUE(b2.join(server_->url()));
    b2.client.send({{"t", "resume"}, {"room", b.room}});
    seatAll({&b2});
    EXPECT_EQ(b2.seat, b.seat);
    ASSERT_TRUE(b2.nextState());
    EXPECT_EQ(playToTheEnd({&a, &b2}).size(), 2u);
}

TEST_P(OnlineTest, EveryKindOfBadFirstContactIsRefused) {
    Identity known = Identity::fresh("Kenzi");
    {
        Client c;
        ASSERT_TRUE(c.connect(server_->url()));
        c.send(known.hello());
        ASSERT_TRUE(c.waitFor("welcome"));
    }
    Identity wrong = known;
    wrong.token = Identity::fresh("x").token;
    json oldVersion = known.hello();
    oldVersion["v"] = 0;
    json computerName = Identity::fresh("x").hello();
    computerName["name"] = "Zarkun";
    const struct {
        std::string name;
        std::function<void(Client&)> send;
        std::string code;
    } cases[] = {
        {"not JSON", [](Client& c) { c.sendText("\x01\x02 hello?"); }, "bad-message"},
        {"binary frame", [](Client& c) { c.sendBinary("{\"t\":\"ping\"}"); }, "bad-message"},
        {"first message not a hello",
         [](Client& c) {
             c.send({{"t", "board"}});
         },
         "hello-first"},
        {"another version", [&](Client& c) { c.send(oldVersion); }, "version"},
        {"wrong token", [&](Client& c) { c.send(wrong.hello()); }, "auth"},
        {"a computer's name", [&](Client& c) { c.send(computerName); }, "bad-message"},
        {"a flood",
         [&](Client& c) {
             c.send(Identity::fresh("Flo").hello());
             for (int i = 0; i < 3000; ++i) c.send({{"t", "ping"}});
         },
         "rate"},
    };
    for (const auto& k : cases) {
        Client c;
        ASSERT_TRUE(c.connect(server_->url()));
        k.send(c);
        const auto err = c.waitFor("error");
        ASSERT_TRUE(err) << k.name;
        EXPECT_EQ((*err)["code"], k.code) << k.name;
        // Nothing but the close follows.
        while (auto m = c.receive(3s)) {
            EXPECT_NE((*m)["t"], "welcome") << k.name;
        }
        EXPECT_TRUE(c.closedByServer()) << k.name;
    }
    // A frame over the size cap is cut by the WebSocket layer itself.
    Client big;
    ASSERT_TRUE(big.connect(server_->url()));
    big.sendText(std::string(net::kMaxClientMessageBytes + 10, ' '));
    EXPECT_FALSE(big.receive(3s));
    EXPECT_TRUE(big.closedByServer());
}

// A connection's read buffer starts small and grows with a longer message: messages of every
// length up to the cap, around the first read's size too, are read whole.
TEST_P(OnlineTest, MessagesOfEveryLengthUpToTheCapAreReadWhole) {
    auto padded = [](const json& m, std::size_t length) {
        std::string text = m.dump();
        EXPECT_LE(text.size(), length);
        text.insert(text.size() - 1, length - std::min(length, text.size()), ' ');
        return text;
    };
    for (const std::size_t length : {127, 128, 129, 300, 1024}) {
        Client c;
        ASSERT_TRUE(c.connect(server_->url()));
        c.sendText(padded(Identity::fresh("Len").hello(), length));
        ASSERT_TRUE(c.waitFor("welcome")) << length;
        // Short and long ones in turn on the same connection.
        for (const std::size_t next : {std::size_t{20}, length, std::size_t{40}, length - 1}) {
            c.sendText(padded({{"t", "ping"}}, next));
            ASSERT_TRUE(c.waitFor("pong")) << length << " then " << next;
        }
    }
}

TEST_P(OnlineTest, NoSeatCanSeeOrMoveForAnother) {
    Player a("Omar2"), b("Rim");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState() && b.nextState());
    Player& onTurn = a.state["turn"] == a.seat ? a : b;
    Player& waiting = &onTurn == &a ? b : a;
    // Asking for the other seat's view.
    waiting.client.send({{"t", "view"}, {"seat", onTurn.seat}});
    const auto err = waiting.client.waitFor("error");
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)["code"], "not-your-seat");
    EXPECT_FALSE(err->contains("hand"));
    // Moving out of turn, and a card the seat does not hold.
    waiting.client.send({{"t", "move"}, {"seq", 1}, {"kind", "draw"}});
    const auto notYours = waiting.client.waitFor("error");
    ASSERT_TRUE(notYours);
    EXPECT_EQ((*notYours)["code"], "not-your-turn");
    std::set<std::string> own;
    for (const auto& c : onTurn.state["hand"]) own.insert(c.get<std::string>());
    std::string foreign;
    for (Suit s : kSuits)
        for (int r : kRanks)
            if (foreign.empty() && !own.count(net::cardText({s, r})) &&
                net::cardText({s, r}) != onTurn.state["top"])
                foreign = net::cardText({s, r});
    onTurn.client.send({{"t", "move"}, {"seq", 2}, {"kind", "play"}, {"card", foreign}});
    const auto illegal = onTurn.client.waitFor("error");
    ASSERT_TRUE(illegal);
    EXPECT_EQ((*illegal)["code"], "illegal");
    EXPECT_EQ((*illegal)["seq"], 2);
    // Nothing changed.
    onTurn.client.send({{"t", "view"}});
    const auto after = onTurn.client.waitFor("state");
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["hand"], onTurn.state["hand"]);
    EXPECT_EQ((*after)["turn"], onTurn.seat);
}

TEST_P(OnlineTest, AnInvitationAcceptedAndOneRefused) {
    Player host("Hind"), friendly("Fadi"), shy("Sara"), stranger("Tom");
    for (Player* p : {&host, &friendly, &shy, &stranger}) ASSERT_TRUE(p->join(server_->url()));
    host.client.send({{"t", "friendcode"}});
    const auto code = host.client.waitFor("friendcode");
    ASSERT_TRUE(code);
    EXPECT_TRUE(net::isCodeText((*code)["code"].get<std::string>(), net::kFriendCodeLength));
    for (Player* p : {&friendly, &shy}) {
        p->client.send({{"t", "addfriend"}, {"code", (*code)["code"]}});
        const auto list = p->client.waitFor("friends");
        ASSERT_TRUE(list);
        ASSERT_EQ((*list)["friends"].size(), 1u);
        EXPECT_EQ((*list)["friends"][0]["player"], host.id.player);
        EXPECT_EQ((*list)["friends"][0]["online"], true);
    }
    host.client.send({{"t", "table"}, {"seats", 3}});
    const auto table = host.client.waitFor("room");
    ASSERT_TRUE(table);
    const std::string tableCode = (*table)["code"];
    EXPECT_TRUE(net::isCodeText(tableCode, net::kTableCodeLength));
    // Friends only.
    host.client.send({{"t", "invite"}, {"player", stranger.id.player}});
    const auto notFriend = host.client.waitFor("error");
    ASSERT_TRUE(notFriend);
    EXPECT_EQ((*notFriend)["code"], "not-friend");

    host.client.send({{"t", "invite"}, {"player", friendly.id.player}});
    const auto invited = friendly.client.waitFor("invited");
    ASSERT_TRUE(invited);
    EXPECT_EQ((*invited)["from"], host.id.player);
    EXPECT_EQ((*invited)["code"], tableCode);
    friendly.client.send({{"t", "invites"}});
    const auto list = friendly.client.waitFor("invites");
    ASSERT_TRUE(list);
    ASSERT_EQ((*list)["invites"].size(), 1u);
    EXPECT_EQ((*list)["invites"][0]["name"], "Hind");
    friendly.client.send({{"t", "answer"}, {"from", host.id.player}, {"accept", true}});
    const auto seated = friendly.client.waitFor("room");
    ASSERT_TRUE(seated);
    EXPECT_EQ((*seated)["room"], (*table)["room"]);
    EXPECT_EQ((*seated)["seat"], 1);
    const auto yes = host.client.waitFor("answered");
    ASSERT_TRUE(yes);
    EXPECT_EQ((*yes)["accept"], true);

    host.client.send({{"t", "invite"}, {"player", shy.id.player}});
    ASSERT_TRUE(shy.client.waitFor("invited"));
    shy.client.send({{"t", "answer"}, {"from", host.id.player}, {"accept", false}});
    const auto no = host.client.waitFor("answered");
    ASSERT_TRUE(no);
    EXPECT_EQ((*no)["accept"], false);
    EXPECT_EQ((*no)["player"], shy.id.player);
    shy.client.send({{"t", "invites"}});
    const auto none = shy.client.waitFor("invites");
    ASSERT_TRUE(none);
    EXPECT_TRUE((*none)["invites"].empty());
    // The host starts: the empty seat goes to the computer.
    host.client.send({{"t", "start"}});
    const auto started = host.client.waitFor("room");
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["started"], true);
    EXPECT_EQ((*started)["kinds"], (json{"person", "person", "computer"}));
}

TEST_P(OnlineTest, LeavingGivesTheSeatToTheComputer) {
    Player a("Zoe"), b("Ymane");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState());
    b.client.send({{"t", "leave"}});
    ASSERT_TRUE(b.client.waitFor("left"));
    const auto room = a.client.waitFor("room");
    ASSERT_TRUE(room);
    EXPECT_EQ((*room)["kinds"][static_cast<std::size_t>(b.seat)], "computer");
    a.state = json();
    a.client.send({{"t", "view"}});
    const auto overs = playToTheEnd({&a});
    ASSERT_EQ(overs.size(), 1u);
    // The one who left comes last.
    EXPECT_EQ(overs[0]["places"][static_cast<std::size_t>(b.seat)], 2);
}

TEST_P(OnlineTest, QuickChatCarriesOnlyTheShippedFaces) {
    Player a("Chadi"), b("Dounia");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(server_->url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    a.client.send({{"t", "chat"}, {"emoji", 3}});
    const auto chat = b.client.waitFor("chat");
    ASSERT_TRUE(chat);
    EXPECT_EQ((*chat)["emoji"], 3);
    EXPECT_EQ((*chat)["seat"], a.seat);
    a.client.send({{"t", "chat"}, {"emoji", net::kEmojiCount}});
    const auto err = a.client.waitFor("error");
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)["code"], "bad-message");
}

// Servers of their own: a short turn timer; two servers; a killed one.
class OnlineServersTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(redis_.start()); }
    RedisServer redis_;
};

TEST_F(OnlineServersTest, TheComputerPlaysASilentSeatsTurnAndTheSeatComesBack) {
    GameServer s;
    auto options = kFast;
    options.insert(options.end(), {"--turn-ms", "1500"});
    ASSERT_TRUE(s.start(redis_.url(), "timer", options));
    Player a("Ali2"), b("Bea");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(s.url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState() && b.nextState());
    const int silent = a.state["turn"];
    // Nobody moves: the timer plays for the seat on turn, which stays a person's.
    ASSERT_TRUE(a.nextState());
    bool movedForSilent = false;
    for (const auto& e : a.state["events"])
        movedForSilent = movedForSilent || ((e["k"] == "played" || e["k"] == "drewall") &&
                                            e.value("s", -1) == silent);
    EXPECT_TRUE(movedForSilent) << a.state.dump();
    ASSERT_TRUE(b.nextState());
    // The seat is still its player's: moving at once, each seat plays until the silent one is on
    // turn again and moves itself.
    for (int move = 0; move < 200; ++move) {
        const int turn = a.state["turn"];
        if (turn < 0) break;
        Player& mover = turn == a.seat ? a : b;
        mover.client.send(mover.moveFor(*net::readSeatView(mover.state)));
        ASSERT_TRUE(a.nextState() && b.nextState());
        if (turn == silent) {
            EXPECT_EQ(mover.state["seq"], mover.seq);
            break;
        }
    }
}

TEST_F(OnlineServersTest, AQuickMatchJoinsPlayersOfTwoServers) {
    GameServer one, two;
    ASSERT_TRUE(one.start(redis_.url(), "east", kFast));
    ASSERT_TRUE(two.start(redis_.url(), "west", kFast));
    Player a("Amal"), b("Bilel");
    ASSERT_TRUE(a.join(one.url()));
    ASSERT_TRUE(b.join(two.url()));
    a.client.send(quick(2));
    ASSERT_TRUE(a.client.waitFor("queued"));
    b.client.send(quick(2));
    // Whichever server's queue forming runs first forms the table (the second player's server
    // when it is told at once, the first's when its periodic forming comes sooner): that
    // server's player is seated there, the other is told where the table is and goes there.
    const auto fromA = a.client.waitForOneOf({"room", "matched"}, 10s);
    const auto fromB = b.client.waitForOneOf({"room", "matched"}, 10s);
    ASSERT_TRUE(fromA && fromB);
    ASSERT_NE((*fromA)["t"], (*fromB)["t"]);
    const bool aSeated = (*fromA)["t"] == "room";
    Player& seated = aSeated ? a : b;
    Player& told = aSeated ? b : a;
    const json& room = aSeated ? *fromA : *fromB;
    const json& matched = aSeated ? *fromB : *fromA;
    seated.room = room["room"];
    seated.seat = room["seat"];
    EXPECT_EQ(matched["room"], seated.room);
    EXPECT_EQ(matched["server"], aSeated ? one.url() : two.url());
    Player moved(told, 0);
    ASSERT_TRUE(moved.join(matched["server"].get<std::string>()));
    moved.client.send({{"t", "resume"}, {"room", seated.room}});
    seatAll({&moved});
    EXPECT_EQ(playToTheEnd({&moved, &seated}).size(), 2u);
}

TEST_F(OnlineServersTest, AKilledServersRoomMovesToAnotherAndPlaysOn) {
    GameServer one, two;
    ASSERT_TRUE(one.start(redis_.url(), "doomed", kFast));
    ASSERT_TRUE(two.start(redis_.url(), "spare", kFast));
    Player a("Nadir"), b("Maya");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->join(one.url()));
        p->client.send(quick(2));
    }
    seatAll({&a, &b});
    ASSERT_TRUE(a.nextState() && b.nextState());
    const json handBefore = a.state["hand"];
    one.kill9();
    std::vector<std::unique_ptr<Player>> back;
    for (Player* p : {&a, &b}) {
        auto q = std::make_unique<Player>(*p, 0);
        ASSERT_TRUE(q->join(two.url()));
        // Until the lease runs out the spare server asks to retry, or sends the client to the
        // dead owner (which refuses it: the client comes back here).
        for (int attempt = 0; attempt < 100; ++attempt) {
            q->client.send({{"t", "resume"}, {"room", p->room}});
            auto m = q->client.receive(5s);
            ASSERT_TRUE(m);
            if ((*m)["t"] == "room") {
                q->room = (*m)["room"];
                q->seat = (*m)["seat"];
                break;
            }
            ASSERT_TRUE((*m)["t"] == "redirect" || (*m)["code"] == "retry") << m->dump();
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(q->seat, p->seat);
        back.push_back(std::move(q));
    }
    ASSERT_TRUE(back[0]->nextState() && back[1]->nextState());
    Player& a2 = back[0]->seat == a.seat ? *back[0] : *back[1];
    EXPECT_EQ(a2.state["hand"], handBefore);
    EXPECT_EQ(playToTheEnd({back[0].get(), back[1].get()}).size(), 2u);
}

// A seat that names a table nobody holds (its server died while it formed the table) sends its
// player back to the queue, whether the player is still waiting or comes back later.
TEST_F(OnlineServersTest, ASeatOfATableNobodyHoldsSendsItsPlayerBackToTheQueue) {
    GameServer s;
    auto options = kFast;
    options.insert(options.end(), {"--quick-wait-ms", "60000"});
    ASSERT_TRUE(s.start(redis_.url(), "patient", options));
    const auto eventually = [&](const std::string& command, const std::string& answer) {
        for (int i = 0; i < 100 && redis_.cli(command) != answer; ++i)
            std::this_thread::sleep_for(20ms);
        return redis_.cli(command);
    };
    // Waiting: a server takes the player's entry off the queue, writes its seat and dies.
    Player a("Rim");
    ASSERT_TRUE(a.join(s.url()));
    a.client.send(quick(3));
    ASSERT_TRUE(a.client.waitFor("queued"));
    redis_.cli("LPOP vk:queue:3");
    redis_.cli("SET vk:seat:" + a.id.player + " 0123lost EX 600");
    const auto next = a.client.waitForOneOf({"queued", "matched", "room"}, 10s);
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["t"], "queued") << next->dump();
    EXPECT_EQ(eventually("LLEN vk:queue:3", "1\n"), "1\n");
    EXPECT_EQ(eventually("EXISTS vk:seat:" + a.id.player, "0\n"), "0\n");
    // Coming back: the welcome names no table, and the stale seat is gone.
    Player b("Tarek");
    redis_.cli("SET vk:seat:" + b.id.player + " 4567lost EX 600");
    ASSERT_TRUE(b.join(s.url()));
    EXPECT_FALSE(b.welcome.contains("room")) << b.welcome.dump();
    EXPECT_EQ(eventually("EXISTS vk:seat:" + b.id.player, "0\n"), "0\n");
}

// A player whose entry a server has taken off the queue to form a table, and who asks for a quick
// match again from a new connection (its first one dropped) before that table is kept, waits
// for that table: it is not queued a second time (and seated at two tables, one of which would
// wait out its turns for ever), and it is sent to the table once it is kept.
TEST_F(OnlineServersTest, AQuickMatchAskedAgainWhileItsTableIsFormedWaitsForThatTable) {
    GameServer s;
    auto options = kFast;
    options.insert(options.end(), {"--quick-wait-ms", "60000"});
    ASSERT_TRUE(s.start(redis_.url(), "former", options));
    Player first("Ines");
    ASSERT_TRUE(first.join(s.url()));
    first.client.send(quick(3));
    ASSERT_TRUE(first.client.waitFor("queued"));
    // A forming server takes the entry (the player's queue key stays until its table is kept).
    ASSERT_EQ(redis_.cli("LPOP vk:queue:3").empty(), false);
    first.client.drop();
    Player again(first, 0);
    ASSERT_TRUE(again.join(s.url()));
    again.client.send(quick(3));
    ASSERT_TRUE(again.client.waitFor("queued"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(redis_.cli("LLEN vk:queue:3"), "0\n");
    // The table is kept: its record, then the player's seat.
    redis_.cli("HSET vk:room:89abkept state play");
    redis_.cli("SET vk:seat:" + again.id.player + " 89abkept EX 600");
    const auto told = again.client.waitForOneOf({"matched", "queued", "room"}, 10s);
    ASSERT_TRUE(told);
    EXPECT_EQ((*told)["t"], "matched") << told->dump();
    EXPECT_EQ(told->value("room", ""), "89abkept");
    EXPECT_EQ(redis_.cli("LLEN vk:queue:3"), "0\n");
}

// Leases are renewed, and orphans found, a slice of the rooms at a time: with more rooms than
// a slice, every room keeps its owner's lease, and once the owner is killed the other server's
// scan finds every one of them without any client asking. (Of these two names the killed one is
// the one that scans the directory: the other takes the scan over once it is gone.)
TEST_F(OnlineServersTest, EveryLeaseLastsAndEveryOrphanIsTakenOverSliceBySlice) {
    GameServer one, two;
    ASSERT_TRUE(one.start(redis_.url(), "keeper", kFast));
    ASSERT_TRUE(two.start(redis_.url(), "heir", kFast));
    constexpr int kRooms = 33;
    std::vector<std::unique_ptr<Player>> hosts;
    for (int i = 0; i < kRooms; ++i) {
        hosts.push_back(std::make_unique<Player>("Host" + std::to_string(i)));
        ASSERT_TRUE(hosts.back()->join(one.url()));
        hosts.back()->client.send({{"t", "table"}, {"seats", 2}});
    }
    for (auto& h : hosts) ASSERT_TRUE(h->client.waitFor("room"));
    const auto held = [&](const std::string& server) {
        const std::string script =
            "\"local n = 0 for _, id in ipairs(redis.call('SMEMBERS', 'vk:rooms')) do if "
            "redis.call('GET', 'vk:lease:' .. id) == ARGV[1] then n = n + 1 end end return n\"";
        return std::atoi(redis_.cli("EVAL " + script + " 0 " + server).c_str());
    };
    // Three lease times (900 ms): a lease left out of the renewal would have run out.
    std::this_thread::sleep_for(2700ms);
    EXPECT_EQ(held("keeper"), kRooms);
    EXPECT_EQ(held("heir"), 0);
    one.kill9();
    int taken = 0;
    for (int i = 0; i < 100 && (taken = held("heir")) < kRooms; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(taken, kRooms);
}

// The orphan scan is shared: of three live servers on one Redis one scans the directory. Every
// server's slice renews its heartbeat (a ZADD in a script) and, on the scanner only, goes on
// with a page of the directory (an SSCAN); Redis counts both.
TEST_F(OnlineServersTest, OneOfTheLiveServersScansTheDirectory) {
    GameServer east, west, north;
    ASSERT_TRUE(east.start(redis_.url(), "east", kFast));
    ASSERT_TRUE(west.start(redis_.url(), "west", kFast));
    ASSERT_TRUE(north.start(redis_.url(), "north", kFast));
    // Every one has seen the others in its heartbeat's answer.
    std::this_thread::sleep_for(500ms);
    redis_.cli("CONFIG RESETSTAT");
    std::this_thread::sleep_for(1000ms);
    const std::string stats = redis_.cli("INFO commandstats");
    const auto calls = [&](const std::string& command) {
        const auto at = stats.find("cmdstat_" + command + ":calls=");
        return at == std::string::npos ? 0 : std::atol(stats.c_str() + stats.find('=', at) + 1);
    };
    const long heartbeats = calls("zadd"), pages = calls("sscan");
    EXPECT_GT(pages, 0) << stats;
    // One scanner of three: a third as many pages as heartbeats (all three: as many).
    EXPECT_LT(pages * 2, heartbeats) << stats;
}

TEST_F(OnlineServersTest, WithACertificateClientsSpeakTls) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vk-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    GameServer s;
    auto options = kFast;
    options.insert(options.end(), {"--cert", cert, "--key", key});
    ASSERT_TRUE(s.start(redis_.url(), "tls", options));

    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.load_verify_file(cert);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io, ctx);
    beast::get_lowest_layer(ws).connect(asio::ip::tcp::endpoint(
        asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(s.port())));
    ws.next_layer().set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    ws.next_layer().handshake(asio::ssl::stream_base::client);
    ws.handshake("127.0.0.1", "/");
    ws.text(true);
    ws.write(asio::buffer(Identity::fresh("Tala").hello().dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);
    const auto welcome = json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(welcome["t"], "welcome");
    // Plain WebSocket is not spoken on that port.
    Client plain;
    EXPECT_FALSE(plain.connect(s.url()));
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

using namespace online_test;
using namespace std::chrono_literals;

// The game's connection: call-backs only through the owner's queue, reconnection down the list.
TEST(OnlineConnection, DeliversOnTheOwnersQueueAndMovesOnWhenAServerDies) {
    RedisServer redis;
    ASSERT_TRUE(redis.start());
    GameServer first, second;
    ASSERT_TRUE(first.start(redis.url(), "first", kFast));
    ASSERT_TRUE(second.start(redis.url(), "second", kFast));
    engine::TaskQueue queue;
    int opened = 0, closed = 0;
    std::vector<std::string> frames;
    const std::thread::id mine = std::this_thread::get_id();
    bool onMyThread = true;
    auto note = [&] { onMyThread = onMyThread && std::this_thread::get_id() == mine; };
    net::Connection::Callbacks cb;
    cb.opened = [&] {
        note();
        ++opened;
    };
    cb.received = [&](const std::string& f) {
        note();
        frames.push_back(f);
    };
    cb.closed = [&] {
        note();
        ++closed;
    };
    // The first address answers nothing: the connection goes on to the next.
    const std::string nobody = "ws://127.0.0.1:" + std::to_string(freeLoopbackPort());
    auto c = std::make_unique<net::Connection>(
        std::vector<std::string>{nobody, first.url(), second.url()}, cb,
        [&](std::function<void()> f) { queue.post(std::move(f)); }, 50);
    c->start();
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            queue.drain();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return opened == 1; }));
    const auto id = Identity::fresh("Wafa");
    c->send(id.hello().dump());
    ASSERT_TRUE(until([&] { return !frames.empty(); }));
    EXPECT_EQ(json::parse(frames.back())["t"], "welcome");
    EXPECT_EQ(json::parse(frames.back())["server"], "first");
    // The server dies: the connection reports it and opens on the next one.
    first.kill9();
    ASSERT_TRUE(until([&] { return opened == 2; }));
    EXPECT_GE(closed, 1);
    c->send(id.hello().dump());
    ASSERT_TRUE(until([&] { return frames.size() == 2; }));
    EXPECT_EQ(json::parse(frames.back())["server"], "second");
    EXPECT_TRUE(onMyThread);
    // Gone with call-backs still queued: none of them runs.
    c->send("{\"t\":\"ping\"}");
    std::this_thread::sleep_for(200ms);
    const std::size_t before = frames.size();
    c.reset();
    queue.drain();
    EXPECT_EQ(frames.size(), before);
}

// A server started by a test ends with the test however the test ends: left behind, it would hold
// the test's output open and ctest would wait for it until its timeout.
TEST(ProcessTest, AChildEndsWithTheTestThatStartedIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // The test, ending at once as a crash would: no destructor kills the child.
        auto* child = new Process({"/bin/sleep", "60"});
        const pid_t pid = child->pid();
        if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    pid_t child = -1;
    ASSERT_EQ(read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(fds[0]);
    waitpid(tester, nullptr, 0);
    ASSERT_GT(child, 0);
    // Gone, or a zombie waiting for whoever took it over to reap it.
    const auto ended = [child] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    const bool gone = ended();
    if (!gone) ::kill(child, SIGKILL);
    EXPECT_TRUE(gone);
}

}  // namespace
