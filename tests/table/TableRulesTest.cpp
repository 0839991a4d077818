#include <algorithm>

#include "TableFixture.h"
#include "game/CardShorthand.h"
#include "support/TestServices.h"
#include "ui/LanguageManager.h"

using namespace engine;
using tabledriver::Board;

namespace {

using namespace cards;

Node* spriteOf(TableCard* c) {
    return c->getShownSprite().get();
}

TEST_F(TableTest, HandPositionsFollowTheLayout) {
    openTable(2);
    // 480 wide, cards 51 wide: five cards at 189 .. 291, four close up to 201.75 .. 278.25.
    arrange({{O(1), O(3), O(4), O(5), O(6)}, {E(3)}}, {C(1), C(3)}, {O(12)});
    auto* me = seat(0);
    me->setOnTurn(true);
    F()->reorderCards(me);
    run(0.5);
    const float five[] = {189, 214.5, 240, 265.5, 291};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(me->getCards()[i]->getHomeX(), five[i]);
        EXPECT_FLOAT_EQ(spriteOf(me->getCards()[i])->getPositionX(), five[i]);
    }
    TableCard* played = me->getCards()[0];
    F()->onAnimatePlayedCard(played, me);
    run(0.2);  // halfway through the 0.4 s close-up the cards are still on their way
    EXPECT_GT(std::abs(spriteOf(me->getCards()[0])->getPositionX() - 201.75f), 0.5f);
    run(0.25);
    const float four[] = {201.75, 227.25, 252.75, 278.25};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(spriteOf(me->getCards()[i])->getPositionX(), four[i]);
    EXPECT_EQ(S()->tablePile.back(), played);
    EXPECT_EQ(spriteOf(played)->getPosition(), Vec2(M()->centerX, M()->centerY));
}

TEST_F(TableTest, SideSeatCardLandsUprightAndBannerMovesTheTopHand) {
    openTable(4);
    arrange({{C(3)}, {E(4)}, {E(5)}, {O(11), E(6)}}, {C(1), C(4), C(5), C(6)}, {O(5)});
    TableSeat* left = seat(3);
    ASSERT_TRUE(F()->setTurnForTest(3));
    TableCard* card = left->getCards()[0];
    F()->onAnimatePlayedCard(card, left);
    run(0.21);
    EXPECT_NEAR(spriteOf(card)->getRotation(), 0.f, 0.01f);
    EXPECT_FLOAT_EQ(spriteOf(card)->getScale(), 1.f);

    M()->bannerStepBack = true;
    F()->reorderCards(seat(2));
    EXPECT_FLOAT_EQ(seat(2)->getCards()[0]->getHomeX(), 2 * M()->cardWidth);
    M()->bannerStepBack = false;
    F()->reorderCards(seat(1));  // a hand of one lies at the middle of its edge
    EXPECT_FLOAT_EQ(seat(1)->getCards()[0]->getHomeY(), M()->visibleHeight * 0.5f);
}

TEST_F(TableTest, RefusedCardStaysUnderTheFingerAndSlidesHome) {
    openTable(2);
    arrange({{C(5), O(3)}, {E(4)}}, {C(1), C(3)}, {B(7)}, O(7), 0);  // oros named on a 7
    TableCard* five = find(Suit::Copas, 5);
    Node* sprite = spriteOf(five);
    const Vec2 home{five->getHomeX(), five->getHomeY()};
    tabledriver::drag(sprite, {M()->centerX, M()->centerY}, 4, false);
    EXPECT_EQ(sprite->getPosition(), Vec2(M()->centerX, M()->centerY));
    EXPECT_EQ(seat(0)->getCards().size(), 2u);  // not played although over the table
    // While the card is held the pack refuses a tap.
    Director::getInstance()->getEventDispatcher()->dispatchTouchBegan(
        2, tabledriver::worldCenter(F()->packSprite()));
    Director::getInstance()->getEventDispatcher()->dispatchTouchEnded(
        2, tabledriver::worldCenter(F()->packSprite()));
    EXPECT_EQ(seat(0)->getCards().size(), 2u);
    EXPECT_EQ(S()->pack.size(), 2u);
    Director::getInstance()->getEventDispatcher()->dispatchTouchEnded(1,
                                                                      {M()->centerX, M()->centerY});
    run(0.1);
    EXPECT_NE(sprite->getPosition(), home);
    run(0.15);
    EXPECT_EQ(sprite->getPosition(), home);
    EXPECT_FALSE(S()->cardTouched);
    // A legal card dragged the same way is played at once, before the finger is lifted.
    tabledriver::drag(spriteOf(find(Suit::Oros, 3)), {M()->centerX, M()->centerY}, 4, false);
    EXPECT_EQ(S()->tablePile.back(), find(Suit::Oros, 3));
    EXPECT_FALSE(seat(0)->isOnTurn());  // no second card while this one flies
}

TEST_F(TableTest, TouchesDuringTheComputersTurnDoNothing) {
    openTable(2);
    arrange({{C(5), C(6)}, {E(4), E(6)}}, {C(1), C(3), C(4)}, {O(5)});
    tabledriver::tap(F()->packSprite());  // the human draws; the computer is on turn
    run(0.3);
    ASSERT_EQ(F()->match().current(), 1);
    TableCard* held = seat(0)->getCards()[0];
    const Vec2 before = spriteOf(held)->getPosition();
    const auto packBefore = S()->pack.size();
    tabledriver::drag(spriteOf(held), {M()->centerX, M()->centerY}, 3, true);
    tabledriver::tap(F()->packSprite());
    EXPECT_EQ(spriteOf(held)->getPosition(), before);
    EXPECT_EQ(S()->pack.size(), packBefore);
    EXPECT_EQ(seat(0)->getCards().size(), 3u);
}

TEST_F(TableTest, FourTwosThenTheHumanDrawsEightAndRefillsFromTheTable) {
    openTable(4);
    // Three cards in the pack and six on the table (the 2 of espadas among them at the end).
    arrange({{O(2), C(3), C(4)}, {B(2), E(5)}, {C(2), E(6)}, {E(2), B(5)}}, {C(5), C(6), C(7)},
            {B(1), B(3), B(4), B(6), O(5)});
    std::vector<std::string> zilk;
    tabledriver::playHumanByRule();  // the 2 of oros
    run(5.0);                        // three computers answer with their 2s
    ASSERT_EQ(F()->match().penalty(), 8);
    ASSERT_EQ(F()->match().current(), 0);
    for (const auto& f : audio().played)
        if (f.find("zilk_") != std::string::npos) zilk.push_back(f);
    EXPECT_EQ(zilk, (std::vector<std::string>{"snds/mp3/zilk_2.mp3", "snds/mp3/zilk_4.mp3",
                                              "snds/mp3/zilk_6.mp3", "snds/mp3/zilk_8.mp3"}));
    tabledriver::tap(F()->packSprite());
    run(0.2 * 8 + 0.1);
    EXPECT_EQ(seat(0)->getCards().size(), 10u);
    EXPECT_EQ(F()->match().penalty(), 0);
    EXPECT_EQ(S()->tablePile.size(), 1u);  // only the top card stayed
    EXPECT_EQ(F()->match().current(), 1);
}

TEST_F(TableTest, NothingLeftToDrawOpensTheNoCardsBoard) {
    openTable(2);
    arrange({{C(3)}, {E(4)}}, {}, {O(5)});
    tabledriver::tap(F()->packSprite());
    run(0.9);
    EXPECT_EQ(tabledriver::board(), Board::None);
    run(0.5);
    ASSERT_EQ(tabledriver::board(), Board::NoCards);
    EXPECT_FALSE(seat(1)->isOnTurn());
    tabledriver::pressBack();  // ignored while a board shows
    EXPECT_EQ(tabledriver::board(), Board::NoCards);
    tabledriver::tap(tabledriver::boardButton(505));
    run(0.7);
    EXPECT_EQ(tabledriver::board(), Board::None);
    EXPECT_EQ(seat(0)->getCards().size(), 5u);
    EXPECT_EQ(S()->pack.size(), 29u);
}

TEST_F(TableTest, HumansSevenOpensTheSuitPanel) {
    openTable(2);
    arrange({{O(7), C(3)}, {E(4), C(12)}}, {B(1), B(3)}, {O(5)});
    tabledriver::playHumanByRule();
    run(0.3);
    ASSERT_EQ(tabledriver::board(), Board::SuitChoice);
    tabledriver::tap(F()->packSprite());  // nothing while the panel waits
    EXPECT_EQ(S()->pack.size(), 2u);
    run(0.5);
    tabledriver::tap(S()->suitButtonCopas.get());
    EXPECT_EQ(S()->topCard->getSuitKey(), "copas1");
    EXPECT_EQ(S()->topCard->getRank(), 7);
    EXPECT_EQ(tabledriver::board(), Board::None);
    run(1.5);
    EXPECT_EQ(S()->tablePile.back(), find(Suit::Copas, 12));
}

TEST_F(TableTest, BackKeyWithEachBoard) {
    openTable(3);
    S()->tutorialDeal = 1;
    arrange({{O(3), C(3)}, {E(4), C(12)}, {E(5)}}, {B(1), B(3)}, {O(5)});
    ASSERT_EQ(tabledriver::board(), Board::Hint);
    tabledriver::pressBack();  // the bubble gives way to the leave dialog
    run(0.3);
    ASSERT_EQ(tabledriver::board(), Board::Leave);
    tabledriver::pressBack();  // answers the dialog as its "no" does
    EXPECT_EQ(tabledriver::board(), Board::None);
    tabledriver::pressBack();
    run(0.3);
    ASSERT_EQ(tabledriver::board(), Board::Leave);
    tabledriver::tap(tabledriver::boardButton(5014));  // no: play goes on
    EXPECT_EQ(tabledriver::board(), Board::None);
    S()->tutorialDeal = 0;
    EXPECT_TRUE(tabledriver::humanToAct());

    // The human goes out with the 3: the next-round board.
    tabledriver::playHumanByRule();
    run(0.45);  // the card has landed and the hand has closed up
    ASSERT_TRUE(F()->setTurnForTest(0));
    tabledriver::playHumanByRule();
    run(1.5);
    ASSERT_EQ(tabledriver::board(), Board::NextRound);
    tabledriver::pressBack();
    run(0.3);
    EXPECT_EQ(tabledriver::board(), Board::NextRound);

    // The game-over board ignores the key too; its back button leaves without an interstitial.
    F()->winningDialog();
    run(0.5);
    ASSERT_EQ(tabledriver::board(), Board::GameOver);
    tabledriver::pressBack();
    EXPECT_EQ(tabledriver::board(), Board::GameOver);
    const int ads = TableController::interstitialsShown;
    tabledriver::tap(tabledriver::boardButton(303));
    frame();
    EXPECT_EQ(TableController::interstitialsShown, ads);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);
}

TEST_F(TableTest, LeavingMidRoundShowsAnInterstitialAndStopsEverything) {
    openTable(4);
    tabledriver::playHumanByRule();
    run(0.5);
    tabledriver::pressBack();
    run(0.3);
    const int ads = TableController::interstitialsShown;
    tabledriver::tap(tabledriver::boardButton(5015));
    frame();
    EXPECT_EQ(TableController::interstitialsShown, ads + 1);
    EXPECT_EQ(Director::getInstance()->getActionManager()->getNumberOfRunningActions(), 0u);
    const auto sounds = audio().total;
    run(5);
    EXPECT_EQ(audio().total, sounds);
}

// The tutorial's bubble says only what is true at this table (a 12 skips nobody at two seats),
// and each of its texts once in the match.
TEST_F(TableTest, TheTutorialsBubbleSaysOnlyWhatIsTrueAndEachTextOnce) {
    auto bubbleText = [] {
        for (const auto& c : S()->woodPanel->getChildren())
            if (auto* l = dynamic_cast<Label*>(c.get())) return l->getString();
        return std::string();
    };
    struct Case {
        int seats;
        const char* key;
    };
    for (const Case& c : {Case{2, "wizard8"}, Case{3, "wizard5"}}) {
        SCOPED_TRACE(c.seats);
        openTable(c.seats);
        S()->tutorialDeal = 1;
        std::vector<std::vector<Card>> hands{{E(12), C(3)}, {B(4), C(6)}};
        if (c.seats == 3) hands.push_back({O(6)});
        arrange(hands, {B(1), B(3)}, {E(5)});
        ASSERT_EQ(tabledriver::board(), Board::Hint);
        EXPECT_EQ(bubbleText(), LanguageManager::getInstance()->getStringForKey(c.key));
        // The same position again: the bubble has said it already.
        arrange(hands, {B(1), B(3)}, {E(5)});
        EXPECT_EQ(tabledriver::board(), Board::None);
        // Another one is still said: nothing to play, the pack.
        hands[0] = {C(3)};
        arrange(hands, {B(1), B(3)}, {E(5)});
        EXPECT_EQ(tabledriver::board(), Board::Hint);
        S()->tutorialDeal = 0;
    }
}

// A computer seat left with its last card: one log line (spoken with the others) and a mark by
// its name while it holds that card.
TEST_F(TableTest, AnOpponentsLastCardIsMarkedAndLogged) {
    openTable(2);
    arrange({{B(5), O(1)}, {B(4), C(6)}}, {O(2), O(3), O(4), O(5)}, {B(3)});
    const std::string name = seat(1)->getName();
    auto warnings = [&] {
        const auto& log = F()->moveLog();
        return std::count(log.begin(), log.end(), name + " has one card left");
    };
    ASSERT_NE(F()->lastCardMark(1), nullptr);
    EXPECT_FALSE(F()->lastCardMark(1)->isVisible());
    tabledriver::playHumanByRule();  // the 5 of clubs; the computer answers with its 4
    run(3.0);
    ASSERT_EQ(seat(1)->getCards().size(), 1u);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(F()->lastCardMark(1)->isVisible());
    // Said after the play and before whose turn it is.
    const auto& log = F()->moveLog();
    const auto at = std::find(log.begin(), log.end(), name + " has one card left");
    ASSERT_NE(at, log.begin());
    EXPECT_NE((at - 1)->find(name + " plays the 4 of clubs"), std::string::npos) << *(at - 1);
    // The human draws; the computer cannot answer the 4 either and draws: two cards, no mark.
    tabledriver::playHumanByRule();
    run(4.0);
    EXPECT_GE(seat(1)->getCards().size(), 2u);
    EXPECT_FALSE(F()->lastCardMark(1)->isVisible());
    EXPECT_EQ(warnings(), 1);
}

class PreparedDeal : public TableTest, public ::testing::WithParamInterface<int> {};

TEST_P(PreparedDeal, DealsThePreparedHandsAndPutsTheFoursFirst) {
    store()->setIntegerForKey("smartwizard", 1);
    openTable(GetParam(), 77);
    EXPECT_EQ(store()->getIntegerForKey("smartwizard", 1), 0);
    EXPECT_EQ(S()->tablePile.front()->card(), kPreparedTableCard);
    for (TableSeat* p : S()->players) {
        auto got = p->hand();
        auto want = preparedHand(p->getPlace());
        ASSERT_EQ(got.size(), 5u);
        EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), want.begin()));
    }
    ASSERT_GE(S()->pack.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(S()->pack[i]->card(), kPreparedPackFront[i]);
    EXPECT_EQ(S()->pack.size(), 40u - 1 - 5 * static_cast<std::size_t>(GetParam()));
    EXPECT_EQ(tabledriver::board(), Board::Hint);
    // The next round of the same table deals normally.
    F()->setTurnGiven(false);
    TableScene::running(*engine::Director::getInstance())->newGame(true);
    EXPECT_EQ(S()->tutorialDeal, 0);
}

INSTANTIATE_TEST_SUITE_P(Seats, PreparedDeal, ::testing::Values(2, 4));

TEST_F(TableTest, SeatsAndNamesBySeatCount) {
    ViewState::cpuNamesSource = [] { return std::string("Ali,Omar"); };
    for (int n : {2, 3, 4}) {
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        openTable(n);
        ASSERT_EQ(S()->players.size(), static_cast<std::size_t>(n));
        std::string order;
        for (TableSeat* p : S()->players) order += p->getPlace();
        EXPECT_EQ(order, n == 2 ? "bt" : n == 3 ? "brt" : "brtl");
        for (TableSeat* p : S()->players) {
            if (p->getKind() == 'o') {
                EXPECT_TRUE(p->getName() == "Ali" || p->getName() == "Omar");
            }
        }
        EXPECT_EQ(S()->pack.size(), 40u - 1 - 5 * static_cast<std::size_t>(n));
    }
    ViewState::cpuNamesSource = [] { return std::string(); };
}

// Each table keeps the seats and cards it draws: a table opened over another (a reward's table
// opens over whatever is shown) deals from cards of its own, and the one below keeps its seats and
// hands whole and still shows its own match when it is on top again.
TEST_F(TableTest, ATableOverAnotherDealsFromCardsOfItsOwn) {
    openTable(2);
    TablePieces* below = S();
    const std::vector<TableCard*> belowCards = below->allCards;
    const std::vector<TableCard*> belowHand = seat(0)->getCards();
    auto* d = engine::Director::getInstance();
    d->pushScene(TableScene::createScene(
        testServices(), {3, platform::GameOptions::load(store()), std::nullopt}));
    d->mainLoop(0);
    run(0.6);
    TablePieces* above = S();
    ASSERT_NE(above, below);
    EXPECT_EQ(above->players.size(), 3u);
    EXPECT_EQ(below->players.size(), 2u);
    EXPECT_EQ(below->allCards, belowCards);
    EXPECT_EQ(below->players[0]->getCards(), belowHand);
    for (TableCard* c : above->allCards)
        EXPECT_EQ(std::count(belowCards.begin(), belowCards.end(), c), 0);
    d->popScene();
    d->mainLoop(0);
    ASSERT_EQ(S(), below);
    EXPECT_EQ(viewDiffersFromModel("draw"), "");
}

}  // namespace

namespace {

// The plate behind a seat's name, and whether the name is drawn pulsing.
const Sprite* plateOf(TableSeat* p) {
    for (const auto& c : p->getNameLabel()->getChildren())
        if (auto* s = dynamic_cast<const Sprite*>(c.get())) return s;
    return nullptr;
}

int brightness(Color4B c) {
    return c.r + c.g + c.b;
}
int brightness(Color3B c) {
    return c.r + c.g + c.b;
}

}  // namespace

// Whose turn it is shows in more than the bar's green: the seat on turn has a light plate with
// dark text and a dark rule under the name (a mark that stays still and reads without colour),
// every other seat a dark plate with light text and no rule; every name is opaque.
TEST_F(TableTest, TheSeatOnTurnShowsByPlateTextAndMovement) {
    openTable(4);
    for (int turn : {1, 2, 3, 0}) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(F()->setTurnForTest(turn));
        F()->showSeatOnTurn();
        run(0.3);
        for (int i = 0; i < 4; ++i) {
            TableSeat* p = seat(i);
            const auto& label = p->getNameLabel();
            const Sprite* plate = plateOf(p);
            ASSERT_NE(plate, nullptr);
            const bool on = i == turn;
            EXPECT_EQ(label->getTextColor().a, 255);
            EXPECT_GE(plate->getOpacity(), 200);
            // Light on dark or dark on light: a wide gap in brightness either way.
            const int text = brightness(label->getTextColor()),
                      back = brightness(plate->getColor());
            EXPECT_GT(std::abs(text - back), 300);
            EXPECT_EQ(back > text, on);
            // The rule, in the name's own frame (the side seats' names are turned): shown, as
            // wide as most of the name, inside the plate, below the text.
            bool ruled = false;
            const Vec2 at = plate->getPosition();
            const Size name = label->getContentSize(), plateSize = plate->getContentSize();
            for (const auto& rule : plate->getChildren()) {
                if (!rule->isVisible()) continue;
                const Rect r = rule->getBoundingBox();
                const float left = at.x + r.getMinX(), bottom = at.y + r.getMinY();
                ruled = r.size.height > 0 && r.size.width >= 0.8f * name.width && left >= at.x &&
                        left + r.size.width <= at.x + plateSize.width && bottom >= at.y &&
                        bottom + r.size.height <= 0.5f;
            }
            EXPECT_EQ(ruled, on) << "the seat on turn has a rule under its name";
            EXPECT_FLOAT_EQ(label->getScale(), 1.f) << "nothing pulses";
            // The human's plate is the sign of the human's turn.
            if (i == 0) {
                EXPECT_EQ(label->isVisible(), on);
            }
        }
    }
}

// The end boards' line in each language: the winner of the match, or who is out with how many
// points, the human spoken to directly.
TEST_F(TableTest, EndBoardsSayWhoWonOrWhoIsOut) {
    openTable(4);
    auto* strings = LanguageManager::getInstance();
    struct Case {
        const char* what;
        std::vector<int> outNow;  // seats leaving at this round end, all with 41 points
        bool matchOver;
        const char* en;
        const char* fr;
        const char* ar;
    };
    const std::vector<Case> cases{
        {"one computer out",
         {2},
         false,
         "Reda is out with 41 points",
         "Reda est \xC3\xA9limin\xC3\xA9 avec 41 points",
         "Reda khrej b 41 no9ta"},
        {"two computers out together",
         {1, 3},
         false,
         "Lina & Omar are out with 41 points",
         "Lina & Omar sont \xC3\xA9limin\xC3\xA9s avec 41 points",
         "Lina & Omar khorjo b 41 no9ta"},
        {"the human out, one left",
         {0, 1, 3},
         true,
         "Reda wins the match",
         "Reda gagne la partie",
         "Reda rbe7 lmatch"},
        {"the human out, two left",
         {0, 3},
         true,
         "You are out with 41 points",
         "Tu es \xC3\xA9limin\xC3\xA9 avec 41 points",
         "Nta khrejti b 41 no9ta"},
        {"the human wins",
         {1, 2, 3},
         true,
         "You win the match",
         "Tu gagnes la partie",
         "Rbe7ti lmatch"},
        {"nobody out", {}, false, "", "", ""},
    };
    const char* names[] = {"", "Lina", "Reda", "Omar"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) {
            F()->arrangeMatch().setActive(i, true);
            seat(i)->setInMatch(true);
            seat(i)->setDone(false);
            if (i > 0) seat(i)->setName(names[i]);
        }
        for (int i : c.outNow) {
            F()->arrangeMatch().setActive(i, false);
            seat(i)->setInMatch(false);
            seat(i)->setScore(41);
        }
        strings->fillENValues();
        EXPECT_EQ(F()->outcomeLine(c.matchOver), c.en);
        strings->fillFRValues();
        EXPECT_EQ(F()->outcomeLine(c.matchOver), c.fr);
        strings->fillARValues();
        EXPECT_EQ(F()->outcomeLine(c.matchOver), c.ar);
    }
    strings->fillENValues();
    // A seat struck through on an earlier board is not named again.
    F()->arrangeMatch().setActive(1, false);
    seat(1)->setInMatch(false);
    seat(1)->setDone(true);
    F()->arrangeMatch().setActive(2, false);
    seat(2)->setInMatch(false);
    seat(2)->setScore(33);
    EXPECT_EQ(F()->outcomeLine(false), "Reda is out with 33 points");
}
