#include <algorithm>
#include <chrono>

#include "TableFixture.h"
#include "game/CardShorthand.h"
#include "platform/Speech.h"
#include "platform/StatsStore.h"
#include "ui/PlayerSettings.h"

using namespace engine;
using tabledriver::Board;

namespace {

using namespace cards;

void key(KeyCode k) {
    auto* d = Director::getInstance()->getEventDispatcher();
    d->dispatchKey(k, true);
    d->dispatchKey(k, false);
}

// A press and release without moving, on the strip of the card that shows.
void tapCard(TableCard* c) {
    Node* sp = c->getShownSprite().get();
    const Size size = sp->getContentSize();
    const Vec2 at = sp->convertToWorldSpace({size.width * 0.2f, size.height * 0.5f});
    tabledriver::dragFrom(at, at, 0, true);
}

std::vector<Card> modelHand(int seat) {
    return tabledriver::table()->match().hand(seat).vector();
}

TEST_F(TableTest, ATapPlaysALegalCardAndShakesAnIllegalOne) {
    openTable(2);
    arrange({{C(3), O(4)}, {E(3), E(6)}}, {B(1), B(3), B(4)}, {C(5)});
    TableCard* illegal = find(Suit::Oros, 4);
    const Vec2 home{illegal->getHomeX(), illegal->getHomeY()};
    tapCard(illegal);
    frame();
    frame();
    // Shaking: away from its place for a moment, never played, then home.
    EXPECT_NE(illegal->getShownSprite()->getPosition(), home);
    run(0.5);
    EXPECT_EQ(illegal->getShownSprite()->getPosition(), home);
    EXPECT_EQ(modelHand(0), (std::vector<Card>{C(3), O(4)}));
    EXPECT_EQ(seat(0)->getCards().size(), 2u);

    tapCard(find(Suit::Copas, 3));
    EXPECT_EQ(modelHand(0), std::vector<Card>{O(4)});
    run(0.3);
    EXPECT_EQ(S()->tablePile.back(), find(Suit::Copas, 3));
}

TEST_F(TableTest, TheKeyboardMovesTheFocusPlaysDrawsAndNamesTheSuit) {
    openTable(2);
    arrange({{C(7), O(4), B(1)}, {E(3), E(5), E(6)}}, {B(3), B(4), B(5), B(6), O(1)}, {C(5)});
    key(KeyCode::KEY_RIGHT_ARROW);  // the first Right takes the first card
    EXPECT_EQ(F()->focusedCard(), find(Suit::Copas, 7));
    ASSERT_TRUE(F()->focusRing());
    EXPECT_EQ(F()->focusRing()->getParent(), find(Suit::Copas, 7)->getShownSprite().get());
    key(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(F()->focusedCard(), find(Suit::Oros, 4));
    key(KeyCode::KEY_RETURN);  // the 4 of oros may not go on the 5 of copas
    run(0.5);
    EXPECT_EQ(modelHand(0).size(), 3u);
    key(KeyCode::KEY_LEFT_ARROW);
    key(KeyCode::KEY_SPACE);
    run(0.3);
    ASSERT_EQ(tabledriver::board(), Board::SuitChoice);
    key(KeyCode::KEY_3);  // bastos, copas, oros, espadas: the third is oros
    EXPECT_EQ(F()->match().top(), (Card{Suit::Oros, 7}));
    EXPECT_NE(tabledriver::board(), Board::SuitChoice);
    // The computer draws (it holds no oros and no 7); then D draws for the human.
    run(2.0);
    ASSERT_EQ(F()->match().current(), 0);
    ASSERT_TRUE(tabledriver::humanToAct());
    key(KeyCode::KEY_D);
    EXPECT_EQ(modelHand(0).size(), 3u);
    EXPECT_EQ(F()->match().current(), 1);
}

// Counting presses lands on the card counted: on a fresh table the first Left takes the last card,
// and two Rights the second.
TEST_F(TableTest, TheFirstArrowOnAFreshTableMovesTheFocusToo) {
    for (bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "left" : "right");
        openTable(2);
        arrange({{C(7), O(4), B(1)}, {E(3), E(5)}}, {B(3), B(4)}, {C(5)});
        if (leftFirst) {
            key(KeyCode::KEY_LEFT_ARROW);
            EXPECT_EQ(F()->focusedCard(), find(Suit::Bastos, 1));
        } else {
            key(KeyCode::KEY_RIGHT_ARROW);
            key(KeyCode::KEY_RIGHT_ARROW);
            EXPECT_EQ(F()->focusedCard(), find(Suit::Oros, 4));
        }
    }
}

TEST_F(TableTest, TheLogTellsTheMovesAndThePileShowsThePenaltyAndWhoPlayed) {
    store()->setBoolForKey("movelog", false);
    openTable(2);
    arrange({{B(5), O(4)}, {C(2), E(6)}}, {B(3), B(4), B(6), O(1)}, {C(5)});
    const std::string reda = seat(1)->getName();
    key(KeyCode::KEY_D);  // the human draws; the computer answers with its 2 a second later
    run(2.0);
    ASSERT_GE(F()->moveLog().size(), 2u);
    const auto& log = F()->moveLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "You draw the 3 of clubs"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), reda + " plays the 2 of cups: you must draw 2"),
              log.end());
    EXPECT_EQ(log.back(), "Your turn");
    EXPECT_EQ(F()->penaltyMark()->getString(), "+2");
    EXPECT_EQ(F()->topMark()->getString(), "played by " + reda);

    // L and the button show and hide the panel; the choice is kept.
    EXPECT_FALSE(F()->moveLogShown());
    key(KeyCode::KEY_L);
    EXPECT_TRUE(F()->moveLogShown());
    EXPECT_TRUE(playersettings::moveLogShown());
    tabledriver::tap(F()->logButton());
    EXPECT_FALSE(F()->moveLogShown());
    EXPECT_FALSE(store()->getBoolForKey("movelog", true));
}

// The mark of who played the card on top tells of the card on top: not of one still flying there,
// and not from under a board.
TEST_F(TableTest, ThePlayedByMarkWaitsForTheCardAndGivesWayToTheBoards) {
    openTable(2);
    arrange({{B(5), O(4)}, {C(2), E(6)}}, {B(3), B(4), B(6), O(1)}, {B(1)});
    EXPECT_EQ(F()->topMark()->getString(), "");
    ASSERT_TRUE(tabledriver::playHumanByRule());  // the 5 of clubs
    run(0.05);
    EXPECT_EQ(F()->topMark()->getString(), "") << "named while the card still flies";
    run(0.6);
    EXPECT_EQ(F()->topMark()->getString(), "played by you");
    EXPECT_TRUE(F()->topMark()->isVisible());
    F()->openLeaveDialog();
    EXPECT_FALSE(F()->topMark()->isVisible()) << "showing under the leave dialog";
    F()->dismissLeaveDialog();
    EXPECT_TRUE(F()->topMark()->isVisible());
    F()->nextRoundDialog();
    EXPECT_FALSE(F()->topMark()->isVisible()) << "showing under the next-round board";
}

// Space, or a tap on the table, hurries the card in flight: it lands at the next frame (and what
// follows goes on as it would).
TEST_F(TableTest, SpaceOrATapHurriesTheCardInFlight) {
    for (bool byTap : {false, true}) {
        SCOPED_TRACE(byTap ? "tap" : "space");
        openTable(2);
        arrange({{B(5), O(4)}, {C(2), E(6)}}, {B(3), B(4), B(6), O(1)}, {B(1)});
        ASSERT_TRUE(tabledriver::playHumanByRule());
        run(0.02);
        ASSERT_EQ(F()->topMark()->getString(), "") << "the card is still flying";
        if (byTap)
            tabledriver::dragFrom({3, 3}, {3, 3}, 0, true);
        else
            key(KeyCode::KEY_SPACE);
        frame();  // the landing's frame
        EXPECT_EQ(F()->topMark()->getString(), "played by you");
        EXPECT_EQ(S()->tablePile.back(), find(Suit::Bastos, 5));
        EXPECT_EQ(modelHand(0), std::vector<Card>{O(4)});
    }
}

// A whole match from the keyboard alone: the human's moves are the classic rule's, made with the
// arrows, Enter, D and the digits; the boards are answered with Enter.
TEST_F(TableTest, AWholeMatchIsPlayedFromTheKeyboardAlone) {
    openTable(3, 21);
    int keysPressed = 0;
    auto press = [&](KeyCode k) {
        key(k);
        ++keysPressed;
    };
    bool over = false;
    for (int step = 0; step < 4000 && !over; ++step) {
        run(0.25);
        const Board b = tabledriver::board();
        if (b == Board::GameOver || b == Board::NoCards) {
            over = true;
        } else if (b == Board::NextRound) {
            press(KeyCode::KEY_RETURN);
        } else if (b == Board::SuitChoice) {
            const Move m = F()->moveBy(CpuStyle::Classic);
            static constexpr std::array<Suit, 4> kOrder{Suit::Bastos, Suit::Copas, Suit::Oros,
                                                        Suit::Espadas};
            const auto at = std::find(kOrder.begin(), kOrder.end(), m.suit) - kOrder.begin();
            press(static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_1) + at));
        } else if (tabledriver::humanToAct()) {
            const Move m = F()->moveBy(CpuStyle::Classic);
            if (m.kind == Move::Kind::Draw) {
                press(KeyCode::KEY_D);
                continue;
            }
            auto& hand = seat(0)->getCards();
            const auto target =
                std::find(hand.begin(), hand.end(), F()->tableCard(m.card)) - hand.begin();
            for (std::size_t i = 0; i <= hand.size(); ++i) press(KeyCode::KEY_LEFT_ARROW);
            for (long i = 0; i < target; ++i) press(KeyCode::KEY_RIGHT_ARROW);
            ASSERT_EQ(F()->focusedCard(), F()->tableCard(m.card));
            press(KeyCode::KEY_RETURN);
        }
    }
    ASSERT_TRUE(over);
    EXPECT_TRUE(F()->match().matchOver() || F()->match().phase() == Match::Phase::NoCards);
    EXPECT_GT(keysPressed, 20);
    // Enter on the game-over board starts the next match.
    if (tabledriver::board() == Board::GameOver) {
        press(KeyCode::KEY_RETURN);
        run(1.0);
        EXPECT_FALSE(F()->match().matchOver());
    }
}

// Each table size takes its own level; the names of the computer seats carry it.
TEST_F(TableTest, EachTableTakesItsOwnLevelAndShowsItBesideTheNames) {
    store()->setStringForKey("cpustyle", "expert");
    store()->setStringForKey("cpustyle3", "easy");
    openTable(3);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Easy);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(seat(i)->getNameLabel()->getString(), seat(i)->getName() + " (Easy)");
    // The memory reads the easy computers as open seats, not by the classic rule.
    EXPECT_EQ(F()->memory().rule(1), SeatRule::Open);
    Director::getInstance()->reset();
    openTable(2);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Expert);
    EXPECT_EQ(seat(1)->getNameLabel()->getString(), seat(1)->getName() + " (Expert)");
}

// The expert's advice: only while the human is to move; it names the expert's move and gives
// every legal move a chance; it is spoken, counted once per request, and gone after the move.
TEST_F(TableTest, TheHintSaysWhatTheExpertWouldPlayAndIsCounted) {
    platform::StatsStore::setInstance(std::make_unique<platform::StatsStore>(":memory:"));
    openTable(2);
    arrange({{C(3), C(12), O(4)}, {E(3), E(6)}}, {B(1), B(3), B(4)}, {C(5)});
    ASSERT_TRUE(F()->adviceAvailable());
    key(KeyCode::KEY_H);
    const std::string advice = F()->advice();
    EXPECT_EQ(advice.rfind("The expert would ", 0), 0u) << advice;
    for (const char* item : {"3 of cups ", "12 of cups ", "draw "})
        EXPECT_NE(advice.find(item), std::string::npos) << item << " in " << advice;
    EXPECT_EQ(advice.find("4 of coins"), std::string::npos) << "not a legal move: " << advice;
    EXPECT_TRUE(F()->advicePanel()->isVisible());
    EXPECT_EQ(F()->adviceText()->getString(), advice);
    EXPECT_EQ(platform::StatsStore::getInstance()->read().forSize(2).hints, 1);
    // The move clears it; during the computer's turn there is none to give.
    tabledriver::tap(F()->packSprite());
    frame();
    EXPECT_FALSE(F()->advicePanel()->isVisible());
    EXPECT_FALSE(F()->adviceAvailable());
    key(KeyCode::KEY_H);
    EXPECT_TRUE(F()->advice().empty());
    EXPECT_EQ(platform::StatsStore::getInstance()->read().forSize(2).hints, 1);
    platform::StatsStore::setInstance(nullptr);
}

// The computer player comes from the settings at the start of every match, replays included.
TEST_F(TableTest, EveryMatchTakesTheComputerPlayerFromTheSettings) {
    store()->setStringForKey("cpustyle", "expert");
    openTable(2);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Expert);
    store()->setStringForKey("cpustyle", "classic");
    F()->replay();
    run(1.0);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Classic);
    store()->setStringForKey("cpustyle", "expert");
    F()->replay();
    run(1.0);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Expert);
    store()->setStringForKey("cpustyle", "cunning");
    F()->replay();
    run(1.0);
    EXPECT_EQ(F()->cpuStyle(), CpuStyle::Classic);
}

}  // namespace

namespace {

// Writes down what the table asks the speech service to say; "!" marks a focus name.
struct RecordingSpeech : platform::Speech {
    std::vector<std::string>* said;
    void say(const std::string& text, bool interrupt) override {
        said->push_back((interrupt ? "!" : "") + text);
    }
    void setLanguage(const std::string&) override {}
};

TEST_F(TableTest, WithSpeechOnTheSentencesAndTheFocusAreSpokenInOrder) {
    std::vector<std::string> said;
    platform::setSpeechConnector([&](std::string*) {
        auto s = std::make_unique<RecordingSpeech>();
        s->said = &said;
        return std::unique_ptr<platform::Speech>(std::move(s));
    });
    store()->setBoolForKey("speech", true);
    openTable(2);
    arrange({{B(5), C(4)}, {C(2), E(6)}}, {B(3), B(4), B(6), O(1)}, {C(5)});
    ASSERT_TRUE(platform::announcer().settle(std::chrono::seconds(2)));
    said.clear();
    // Each key's words are handed to the service before the next key: a focus name still waiting
    // when the focus moves again is replaced by the new one.
    auto keySaid = [&](KeyCode k) {
        key(k);
        ASSERT_TRUE(platform::announcer().settle(std::chrono::seconds(2)));
    };
    keySaid(KeyCode::KEY_RIGHT_ARROW);
    keySaid(KeyCode::KEY_RIGHT_ARROW);
    keySaid(KeyCode::KEY_RETURN);
    run(2.0);
    ASSERT_TRUE(platform::announcer().settle(std::chrono::seconds(2)));
    const std::string reda = seat(1)->getName();
    EXPECT_EQ(said, (std::vector<std::string>{"!5 of clubs", "!4 of cups", "You play the 4 of cups",
                                              reda + " plays the 2 of cups: you must draw 2",
                                              reda + " has one card left", "Your turn"}));
    store()->setBoolForKey("speech", false);
    platform::setSpeechConnector(nullptr);
}

// Only the seat on turn shows its bar: the blinking bar of the seat before is put away when the
// turn moves on (a stopped blink puts back the visibility it started from).
TEST_F(TableTest, OnlyTheSeatOnTurnShowsItsBar) {
    openTable(3);
    arrange({{B(5), O(4)}, {E(3), E(6)}, {C(3), C(6)}}, {B(3), B(4), B(6), O(1)}, {C(5)});
    run(0.5);
    auto bar = [&](int i) { return seat(i)->getTurnBar().get(); };
    ASSERT_TRUE(bar(0)->getNumberOfRunningActions() > 0);
    key(KeyCode::KEY_D);
    for (int f = 0; f < 40; ++f) {
        frame();
        const int on = F()->turnShown();
        for (int i = 0; i < 3; ++i) {
            if (i == on) continue;
            ASSERT_FALSE(bar(i)->isVisible()) << "seat " << i << " frame " << f;
        }
    }
}

}  // namespace
