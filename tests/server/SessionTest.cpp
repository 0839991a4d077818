// The game's online session against real servers and a real redis-server: what the screens rely
// on (a quick match played to the end against a bot client, the seat kept through a server's
// death and through a restart of the game, friends and invitations, leaving, quick chat).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "engine/core/KeyValueStore.h"
#include "engine/core/TaskQueue.h"
#include "game/Rules.h"
#include "net/Bots.h"
#include "net/ClientSession.h"
#include "net/Connection.h"
#include "server/OnlineFixture.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;
using Stage = net::ClientSession::Stage;

// Fast tables for the sessions: as the server tests' own, with a longer quick-match wait.
const std::vector<std::string> kFastSessions = {
    "--computer-delay-ms", "5",    "--round-pause-ms",      "5",   "--quick-wait-ms", "600",
    "--turn-ms",           "8000", "--messages-per-second", "500", "--lease-ms",      "900"};

// Sessions as the game runs them: call-backs through one main-thread queue, time through tick().
struct Game {
    engine::TaskQueue queue;
    std::vector<net::ClientSession*> sessions;
    // Whoever is on turn plays by the classic rule, as a player who always plays when it can.
    bool autoplay = true;
    // Every seat's view, checked at every state: a hand is only ever one's own.
    int hiddenSeen = 0;

    std::unique_ptr<net::ClientSession> session(std::vector<std::string> servers,
                                                net::Identity id) {
        auto t = std::make_unique<net::BeastTransport>(
            std::move(servers), [this](std::function<void()> f) { queue.post(std::move(f)); }, 50);
        auto s = std::make_unique<net::ClientSession>(std::move(t), std::move(id));
        net::ClientSession* raw = s.get();
        s->changed = [this, raw](net::ClientSession::Change c) {
            if (c != net::ClientSession::Change::State) return;
            const auto& v = *raw->view();
            if (static_cast<int>(v.hand.size()) != v.counts[static_cast<std::size_t>(v.seat)])
                ++hiddenSeen;
            for (const auto& e : raw->lastEvents())
                if ((e["k"] == "dealt" || e["k"] == "drawn") && e.value("s", -1) != v.seat &&
                    e.contains("c"))
                    ++hiddenSeen;
        };
        sessions.push_back(raw);
        s->start();
        return s;
    }
    void forget(net::ClientSession* s) { std::erase(sessions, s); }

    void step() {
        queue.drain();
        for (auto* s : sessions) {
            s->tick(0.005f);
            if (autoplay && s->myTurn()) {
                const auto& v = *s->view();
                if (v.phase == Match::Phase::NamingSuit) {
                    const Suit suit = cpuNamedSuit(v.hand);
                    s->nameSuit(suit == Suit::None ? Suit::Oros : suit);
                } else {
                    const int i = cpuChoice(v.hand, net::cardToMatch(v), v.penalty);
                    if (i < 0)
                        s->draw();
                    else
                        s->play(v.hand[static_cast<std::size_t>(i)]);
                }
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    bool until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) step();
        return done();
    }
};

net::Identity fresh(const std::string& name) {
    const auto id = Identity::fresh(name);
    return {id.player, id.token, id.name};
}

class SessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        redis_ = new RedisServer;
        ASSERT_TRUE(redis_->start());
        server_ = new GameServer;
        ASSERT_TRUE(server_->start(redis_->url(), "solo", kFastSessions));
    }
    static void TearDownTestSuite() {
        delete server_;
        delete redis_;
    }
    static RedisServer* redis_;
    static GameServer* server_;
};
RedisServer* SessionTest::redis_ = nullptr;
GameServer* SessionTest::server_ = nullptr;

TEST_F(SessionTest, QuickMatchAgainstABotClientPlaysToTheEndAndRanksThePlayer) {
    Game game;
    auto me = game.session({server_->url()}, fresh("Nisrine"));
    ASSERT_TRUE(game.until([&] { return me->stage() == Stage::Lobby; }));
    EXPECT_EQ(me->identity().name, "Nisrine");
    // Two bots ask for two-seat tables too: one of them sits with the person.
    net::BotsOptions bo;
    bo.servers = {server_->url()};
    bo.players = 2;
    bo.matches = 1;
    bo.timeoutSeconds = 60;
    std::thread bots([&] { net::runBots(bo); });
    me->quickMatch(2);
    ASSERT_TRUE(game.until([&] { return me->stage() == Stage::Playing; }));
    ASSERT_EQ(me->seatInfo().size(), 2u);
    EXPECT_EQ(me->seatInfo()[static_cast<std::size_t>(me->seat())].name, "Nisrine");
    ASSERT_TRUE(game.until([&] { return me->view().has_value(); }));
    EXPECT_EQ(me->view()->seats, 2);
    ASSERT_TRUE(game.until([&] { return me->stage() == Stage::Over; }, 60s));
    bots.join();
    EXPECT_EQ(game.hiddenSeen, 0);
    ASSERT_EQ(me->result().places.size(), 2u);
    // Back in the lobby, the leaderboard has the player with one match played.
    me->dismissResult();
    EXPECT_EQ(me->stage(), Stage::Lobby);
    me->askBoard();
    ASSERT_TRUE(game.until([&] { return me->board().played == 1; }));
    EXPECT_GE(me->board().rank, 1);
    EXPECT_FALSE(me->board().top.empty());
}

TEST_F(SessionTest, MovesOutOfTurnOrIllegalAreRefusedBeforeTheyAreSent) {
    Game game;
    game.autoplay = false;
    auto a = game.session({server_->url()}, fresh("Rania"));
    auto b = game.session({server_->url()}, fresh("Taha"));
    ASSERT_TRUE(
        game.until([&] { return a->stage() == Stage::Lobby && b->stage() == Stage::Lobby; }));
    a->quickMatch(2);
    b->quickMatch(2);
    // Both views first: one seat's state may come before the other's.
    ASSERT_TRUE(game.until([&] { return a->view() && b->view() && (a->myTurn() || b->myTurn()); }));
    net::ClientSession* on = a->myTurn() ? a.get() : b.get();
    net::ClientSession* off = on == a.get() ? b.get() : a.get();
    // Copies: the session's view is replaced in place by every state.
    const net::SeatView v = *off->view();
    EXPECT_FALSE(off->draw());
    EXPECT_FALSE(off->play(v.hand.front()));
    // A card not in the hand, and one that does not match, are refused on turn too.
    const net::SeatView w = *on->view();
    bool refusedOne = false;
    for (Card c : w.hand)
        if (!isLegal(c, net::cardToMatch(w), w.penalty)) {
            EXPECT_FALSE(on->play(c));
            refusedOne = true;
            break;
        }
    EXPECT_TRUE(refusedOne || !w.hand.empty());
    EXPECT_FALSE(on->nameSuit(Suit::Copas));  // not naming a suit now
    // One move goes; a second before the answer does not.
    EXPECT_TRUE(on->draw());
    EXPECT_FALSE(on->draw());
    ASSERT_TRUE(game.until([&] { return on->view()->counts != w.counts || on->myTurn(); }));
    a->leave();
    b->leave();
    game.until([&] { return a->stage() == Stage::Lobby && b->stage() == Stage::Lobby; });
}

TEST_F(SessionTest, FriendsInviteRefuseAcceptLeaveAndChat) {
    Game game;
    game.autoplay = false;
    auto host = game.session({server_->url()}, fresh("Sabrine"));
    auto guest = game.session({server_->url()}, fresh("Ouiam"));
    ASSERT_TRUE(game.until(
        [&] { return host->stage() == Stage::Lobby && guest->stage() == Stage::Lobby; }));
    host->askFriendCode();
    ASSERT_TRUE(game.until([&] { return !host->friendCode().empty(); }));
    EXPECT_TRUE(net::isCodeText(host->friendCode(), net::kFriendCodeLength));
    guest->addFriend("ZZZZZZZZZZ");
    ASSERT_TRUE(game.until([&] { return guest->lastError() == "not-found"; }));
    guest->addFriend(host->friendCode());
    ASSERT_TRUE(game.until([&] { return guest->friends().size() == 1; }));
    EXPECT_EQ(guest->friends()[0].name, "Sabrine");
    EXPECT_TRUE(guest->friends()[0].online);
    host->askFriends();
    ASSERT_TRUE(game.until([&] { return host->friends().size() == 1; }));
    const std::string guestId = host->friends()[0].player;

    host->openTable(3);
    ASSERT_TRUE(game.until([&] { return host->stage() == Stage::AtTable; }));
    EXPECT_TRUE(net::isCodeText(host->tableCode(), net::kTableCodeLength));
    // Refused: the invitation goes, the guest stays in the lobby.
    host->invite(guestId);
    ASSERT_TRUE(game.until([&] { return guest->invitations().size() == 1; }));
    EXPECT_EQ(guest->invitations()[0].name, "Sabrine");
    EXPECT_EQ(guest->invitations()[0].code, host->tableCode());
    guest->answer(guest->invitations()[0].from, false);
    ASSERT_TRUE(game.until([&] { return guest->invitations().empty(); }));
    EXPECT_EQ(guest->stage(), Stage::Lobby);
    // Invited again, and looked up as after a restart: accepted, the guest sits down.
    host->invite(guestId);
    ASSERT_TRUE(game.until([&] { return guest->invitations().size() == 1; }));
    guest->askInvitations();
    ASSERT_TRUE(game.until([&] { return guest->invitations().size() == 1; }));
    guest->answer(guest->invitations()[0].from, true);
    ASSERT_TRUE(game.until([&] {
        return guest->stage() == Stage::AtTable && host->seatInfo().size() == 3 &&
               host->seatInfo()[1].name == "Ouiam";
    }));
    // The host starts; the empty seat gets a computer.
    host->startTable();
    ASSERT_TRUE(game.until([&] {
        return host->view().has_value() && guest->view().has_value() &&
               guest->seatInfo()[2].kind == "computer";
    }));
    // Quick chat: one of the shipped faces, seen by the other seat with who sent it.
    host->chat(5);
    ASSERT_TRUE(game.until([&] { return !guest->chats().empty(); }));
    EXPECT_EQ(guest->chats()[0].seat, host->seat());
    EXPECT_EQ(guest->chats()[0].emoji, 5);
    // Leaving: the host is back in the lobby; the guest sees a computer in the host's seat and
    // plays on to the end.
    host->leave();
    ASSERT_TRUE(game.until([&] { return host->stage() == Stage::Lobby; }));
    ASSERT_TRUE(game.until(
        [&] { return guest->seatInfo()[static_cast<std::size_t>(0)].kind == "computer"; }));
    game.autoplay = true;
    ASSERT_TRUE(game.until([&] { return guest->stage() == Stage::Over; }, 60s));
    EXPECT_EQ(game.hiddenSeen, 0);
}

// A server dies under a match and the game is closed and opened again: each time the player is
// back in the same seat with the same hand and plays on.
TEST(SessionServersTest, ReconnectAfterAServerDiesAndAfterARestartKeepsTheSeat) {
    RedisServer redis;
    ASSERT_TRUE(redis.start());
    GameServer first, second;
    ASSERT_TRUE(first.start(redis.url(), "first", kFastSessions));
    ASSERT_TRUE(second.start(redis.url(), "second", kFastSessions));
    Game game;
    game.autoplay = false;
    const auto idA = fresh("Kamal"), idB = fresh("Leila");
    auto a = game.session({first.url(), second.url()}, idA);
    auto b = game.session({first.url(), second.url()}, idB);
    ASSERT_TRUE(
        game.until([&] { return a->stage() == Stage::Lobby && b->stage() == Stage::Lobby; }));
    a->quickMatch(2);
    b->quickMatch(2);
    ASSERT_TRUE(game.until([&] { return a->view() && b->view(); }));
    const std::string room = a->room();
    const int seatA = a->seat();
    const auto handA = a->view()->hand;
    // The server holding the room dies: both sessions come back to it on the other server.
    first.kill9();
    ASSERT_TRUE(game.until([&] { return a->stage() == Stage::Connecting; }));
    ASSERT_TRUE(game.until([&] {
        return a->stage() == Stage::Playing && b->stage() == Stage::Playing && a->view() &&
               a->room() == room;
    }));
    EXPECT_EQ(a->seat(), seatA);
    EXPECT_EQ(a->view()->hand, handA);
    // The game is closed and started again with the same identity from its settings.
    const int seatB = b->seat();
    const auto handB = b->view()->hand;
    game.forget(b.get());
    b.reset();
    b = game.session({first.url(), second.url()}, idB);
    ASSERT_TRUE(game.until([&] { return b->stage() == Stage::Playing && b->view(); }));
    EXPECT_EQ(b->room(), room);
    EXPECT_EQ(b->seat(), seatB);
    EXPECT_EQ(b->view()->hand, handB);
    game.autoplay = true;
    ASSERT_TRUE(
        game.until([&] { return a->stage() == Stage::Over && b->stage() == Stage::Over; }, 60s));
    EXPECT_EQ(a->result().places, b->result().places);
    EXPECT_EQ(game.hiddenSeen, 0);
}

}  // namespace
