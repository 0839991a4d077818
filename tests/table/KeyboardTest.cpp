#include <algorithm>
#include <chrono>

#include "TableFixture.h"
#include "game/CardShorthand.h"
#include "platform/Speech.h"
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
    key(KeyCode::KEY_RIGHT_ARROW);  // the first key only shows the focus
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
    EXPECT_EQ(F()->topMark()->getString(), reda);

    // L and the button show and hide the panel; the choice is kept.
    EXPECT_FALSE(F()->moveLogShown());
    key(KeyCode::KEY_L);
    EXPECT_TRUE(F()->moveLogShown());
    EXPECT_TRUE(playersettings::moveLogShown());
    tabledriver::tap(F()->logButton());
    EXPECT_FALSE(F()->moveLogShown());
    EXPECT_FALSE(store()->getBoolForKey("movelog", true));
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
                                              "Your turn"}));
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
