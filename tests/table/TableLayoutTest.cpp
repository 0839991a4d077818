// The table as it is laid out in a real window of each shape the game must fit, with the real
// fonts: hands, pack, pile, suit box, name plates, every board and the suit panel stay inside the
// window and clear of one another, with two, three and four seats, and again after the window
// changes shape in the middle of a match.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "game/Random.h"
#include "game/SavedMatch.h"
#include "game/ViewState.h"
#include "support/LayoutCheck.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenShape.h"
#include "support/TestServices.h"
#include "table/TableController.h"
#include "table/TableDriver.h"
#include "table/TableScene.h"
#include "ui/CardSprite.h"
#include "ui/LanguageManager.h"

#ifdef VK_TEST_ONLINE_TABLE
#include "net/Identity.h"
#include "net/OnlinePlay.h"
#include "net/View.h"
#include "table/OnlineTableScene.h"
#endif

using namespace engine;
using tabledriver::Board;

namespace {

TableController* F() {
    return tabledriver::table();
}
// What the running table shows of its own, and the screen metrics every screen shares.
TablePieces* S() {
    return &F()->pieces();
}
ViewState* M() {
    return ViewState::getInstance();
}

#ifdef VK_TEST_ONLINE_TABLE
// The online session's way to the server: opens at once and keeps its call-backs, so the test
// can drop the connection.
class KeptTransport : public net::Transport {
  public:
    explicit KeptTransport(Callbacks* keep) : keep_(keep) {}
    void start(Callbacks callbacks) override {
        *keep_ = std::move(callbacks);
        if (keep_->opened) keep_->opened();
    }
    void send(std::string) override {}
    void connectTo(const std::string&) override {}

  private:
    Callbacks* keep_;
};
#endif

class TableLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = testsupport::processTempDir("vk-table-layout-"); }
    void TearDown() override {
#ifdef VK_TEST_ONLINE_TABLE
        net::OnlinePlay::configure({}, {});
#endif
        if (F()) F()->onCheckpoint = nullptr;
        Director::getInstance()->reset();
        Director::getInstance()->setFontMetrics(std::make_unique<EstimatedFontMetrics>());
        scope_.reset();
    }

    void openTable(WindowShape shape, int players, bool tutorial = false,
                   std::optional<SavedMatch> saved = std::nullopt) {
        tabledriver::installHeadless(testServices(), root_ + "/placeholders");
        ASSERT_TRUE(useWindow(shape, root_)) << "the game's fonts are not installed";
        Director::getInstance()->getStore()->setIntegerForKey("smartwizard", tutorial ? 1 : 0);
        Director::getInstance()->getStore()->setIntegerForKey("nbusers", players);
        scope_.reset();
        random_ = std::make_unique<SeededRandom>(11);
        scope_ = std::make_unique<ScopedRandomSource>(*random_);
        auto* d = Director::getInstance();
        d->runWithScene(Scene::create());
        d->pushScene(TableScene::createScene(
            testServices(),
            {players, platform::GameOptions::load(Director::getInstance()->getStore()),
             std::move(saved)}));
        d->mainLoop(0);
        run(2.0);  // the deal has landed
    }
    void run(double seconds) {
        Director::getInstance()->runFor(seconds, 1.f / 60.f);
    }

#ifdef VK_TEST_ONLINE_TABLE
    // The online table of a match the server has just dealt, seen from seat 0, the others'
    // names as long as names may be. Returns its overlay (turn line, leave, chat).
    OnlineTableScene* openOnline(WindowShape shape, int seats) {
        tabledriver::installHeadless(testServices(), root_ + "/placeholders");
        if (!useWindow(shape, root_)) return nullptr;
        auto* store = Director::getInstance()->getStore();
        net::OnlinePlay::configure([this] { return std::make_unique<KeptTransport>(&transport_); },
                                   {"ws://127.0.0.1:1"});
        net::Identity id = net::Identity::loadOrCreate(*store);
        id.rename(*store, "Abcdefghijklmnop");
        auto& session = net::OnlinePlay::session();
        session.onFrame(R"({"t":"welcome","v":1,"name":"Abcdefghijklmnop","rating":1500})");
        std::string names = R"("Abcdefghijklmnop")", kinds = R"("person")";
        for (int i = 1; i < seats; ++i) {
            names += R"(,"Wwwwwwwwwwwwww)" + std::to_string(i) + "\"";
            kinds += R"(,"person")";
        }
        session.onFrame(R"({"t":"room","room":"r1","seat":0,"seats":)" + std::to_string(seats) +
                        R"(,"started":true,"names":[)" + names + R"(],"kinds":[)" + kinds + "]}");
        Match m(seats);
        m.setOpenTable(true);
        Events dealt;
        {
            SeededRandom rnd(5);
            ScopedRandomSource scope(rnd);
            dealt = m.startAndDeal();
        }
        dealtState_ = net::stateMessage("r1", m, 0, dealt, 1, 30000);
        session.onFrame(dealtState_);
        auto* d = Director::getInstance();
        d->runWithScene(Scene::create());
        d->pushScene(OnlineTableScene::createScene(testServices()));
        d->mainLoop(0);
        run(2.5);  // the deal has landed
        Scene* scene = d->getRunningScene();
        return scene ? dynamic_cast<OnlineTableScene*>(
                           scene->getChildByTag(OnlineTableScene::kOverlayTag))
                     : nullptr;
    }
    net::Transport::Callbacks transport_;
    std::string dealtState_;
#endif

    // The table's pieces: every label and button, the hands, the pile, the pack and the suit box.
    static LayoutCheck tableCheck() {
        LayoutCheck check(Director::getInstance()->getVisibleSize());
        check.collect(TableScene::running(*engine::Director::getInstance()));
        for (TableSeat* p : S()->players)
            for (TableCard* c : p->getCards())
                if (auto& sp = c->getShownSprite())
                    check.add(sp.get(), LayoutCheck::Kind::Hand,
                              std::string("hand of ") + p->getPlace());
        // The cards of one hand overlap by design.
        for (TableSeat* p : S()->players)
            for (TableCard* a : p->getCards())
                for (TableCard* b : p->getCards())
                    if (a != b) check.allow(a->getShownSprite().get(), b->getShownSprite().get());
        // In a window too narrow for the middle row a side seat's plate lies along its own hand
        // of card backs, on a plate of its own.
        if (M()->visibleWidth < 8 * M()->cardWidth)
            for (TableSeat* p : S()->players)
                if (p->isVertical())
                    for (TableCard* c : p->getCards())
                        check.allow(p->getNameLabel().get(), c->getShownSprite().get());
        if (!S()->tablePile.empty())
            if (auto& top = S()->tablePile.back()->getShownSprite())
                check.add(top.get(), LayoutCheck::Kind::Hand, "card on the table");
        check.add(F()->packSprite(), LayoutCheck::Kind::Hand, "pack");
        check.add(F()->suitBox(), LayoutCheck::Kind::Box, "suit box");
        return check;
    }

    // A board on screen: it, its buttons and its texts (its headline above it included) stay in
    // the window and off the human's hand, and with `topShown` off the top seat's hand shown face
    // up at the round's end.
    void expectBoardFits(Node* board, const char* what, bool topShown = false) {
        SCOPED_TRACE(what);
        ASSERT_NE(board, nullptr);
        LayoutCheck check(Director::getInstance()->getVisibleSize());
        check.collect(board).add(board, LayoutCheck::Kind::Box, what);
        for (const auto& c : board->getChildren())
            if (c->getTag() > 0 && dynamic_cast<Label*>(c.get()) == nullptr)
                check.add(c.get(), LayoutCheck::Kind::Button, "");
        for (TableCard* c : S()->players[0]->getCards())
            check.add(c->getShownSprite().get(), LayoutCheck::Kind::Hand, "human's hand");
        check.add(F()->logPanel(), LayoutCheck::Kind::Box, "move log");
        for (TableCard* a : S()->players[0]->getCards())
            for (TableCard* b : S()->players[0]->getCards())
                if (a != b) check.allow(a->getShownSprite().get(), b->getShownSprite().get());
        for (TableSeat* p : S()->players) {
            if (!topShown || p->getPlace() != 't') continue;
            for (TableCard* c : p->getCards())
                check.add(c->getShownSprite().get(), LayoutCheck::Kind::Hand, "top hand shown");
            for (TableCard* a : p->getCards())
                for (TableCard* b : p->getCards())
                    if (a != b) check.allow(a->getShownSprite().get(), b->getShownSprite().get());
        }
        EXPECT_EQ(check.report(), "");
    }

    std::string root_;
    std::unique_ptr<SeededRandom> random_;
    std::unique_ptr<ScopedRandomSource> scope_;
};

TEST_F(TableLayoutTest, EverySeatCountFitsEveryShape) {
    for (const WindowShape& shape : windowShapes()) {
        for (int players : {2, 3, 4}) {
            SCOPED_TRACE(shapeName(shape) + " with " + std::to_string(players));
            openTable(shape, players);
            if (HasFatalFailure()) return;
            EXPECT_EQ(tableCheck().report(), "");
            // Once a card has been played, the mark of who played it keeps off the name plates
            // (the human's shows on its turn).
            for (int i = 0;
                 i < 400 && (F()->topMark()->getString().empty() || !tabledriver::humanToAct());
                 ++i) {
                tabledriver::playHumanByRule();
                run(0.1);
            }
            ASSERT_TRUE(tabledriver::humanToAct());
            ASSERT_FALSE(F()->topMark()->getString().empty());
            EXPECT_EQ(tableCheck().report(), "") << F()->topMark()->getString();
            // The longest name of the list on every computer seat still fits.
            std::string longest;
            for (const std::string& n : M()->cpuNames)
                if (n.size() > longest.size()) longest = n;
            for (TableSeat* p : S()->players) {
                if (p->getKind() == 'y') continue;
                p->setName(longest);
                p->getNameLabel()->setString(longest);
            }
            F()->showSeatOnTurn();
            F()->relayoutTable();
            EXPECT_EQ(tableCheck().report(), "") << "with " << longest;
            // A long hand still fits: every seat holds a dozen cards.
            for (TableSeat* p : S()->players) {
                std::vector<TableCard*> many = p->getCards();
                for (TableCard* c : S()->allCards)
                    if (many.size() < 12 && c->getShownSprite() == nullptr) many.push_back(c);
                if (many.size() < 12) continue;
                for (TableCard* c : many)
                    if (!c->getShownSprite())
                        c->setShownSprite(p->getKind() == 'y' ? c->getFaceSprite()
                                                              : c->getBackSprite());
                p->setCards(many);
                F()->reorderCards(p, false);
                const Size v = Director::getInstance()->getVisibleSize();
                for (TableCard* c : many) {
                    const Vec2 at{c->getHomeX(), c->getHomeY()};
                    EXPECT_TRUE(at.x > 0 && at.x < v.width && at.y > 0 && at.y < v.height)
                        << p->getPlace() << " home " << at.x << "," << at.y;
                }
            }
            // The move log's panel, shown, keeps off the long hands and its text stays in it.
            F()->showMoveLog(true);
            LayoutCheck check = tableCheck();
            check.add(F()->logPanel(), LayoutCheck::Kind::Box, "move log");
            for (const std::string& problem : check.problems())
                EXPECT_EQ(problem.find("move log"), std::string::npos) << problem;
            F()->showMoveLog(false);
            Director::getInstance()->reset();
        }
    }
}

TEST_F(TableLayoutTest, EveryBoardAndTheSuitPanelFitEveryShapeInEveryLanguage) {
    auto* strings = LanguageManager::getInstance();
    for (const WindowShape& shape : windowShapes()) {
        for (auto fill : {&LanguageManager::fillENValues, &LanguageManager::fillFRValues,
                          &LanguageManager::fillARValues}) {
            (strings->*fill)();
            SCOPED_TRACE(shapeName(shape) + " " + strings->getStringForKey("you"));
            openTable(shape, 4);
            if (HasFatalFailure()) return;
            F()->openSuitChoice();
            run(0.5);
            expectBoardFits(S()->suitChoicePanel.get(), "suit panel");
            F()->closeSuitChoice();

            F()->openLeaveDialog();
            run(0.5);
            ASSERT_EQ(tabledriver::board(), Board::Leave);
            expectBoardFits(S()->woodPanel.get(), "leave dialog");
            F()->dismissLeaveDialog();

            // Two seats out at once: the board's line names both.
            S()->players[1]->setInMatch(false);
            S()->players[1]->setScore(41);
            S()->players[3]->setInMatch(false);
            S()->players[3]->setScore(41);
            F()->nextRoundDialog();
            run(0.5);
            expectBoardFits(S()->nextRoundPanel.get(), "next-round board", true);
            // With the move log shown too.
            F()->showMoveLog(true);
            expectBoardFits(S()->nextRoundPanel.get(), "next-round board beside the log", true);
            F()->showMoveLog(false);
            // The computers' hands are shown face up where they lay, still inside the window.
            const Size v = Director::getInstance()->getVisibleSize();
            for (TableSeat* p : S()->players)
                for (TableCard* c : p->getCards()) {
                    const Rect r = c->getShownSprite()->getWorldBoundingBox();
                    EXPECT_TRUE(r.getMinX() >= -0.5f && r.getMinY() >= -0.5f &&
                                r.getMaxX() <= v.width + 0.5f && r.getMaxY() <= v.height + 0.5f)
                        << "a card of " << p->getPlace() << " shown face up leaves the window";
                }
            for (const auto& bar : {S()->players[0]->getTurnBar(), S()->players[2]->getTurnBar()})
                EXPECT_FALSE(bar->isVisible()) << "a turn bar is lit under the board";

            S()->players[0]->setInMatch(false);
            S()->players[0]->setScore(12);
            F()->winningDialog();
            run(0.5);
            expectBoardFits(S()->woodPanel.get(), "game-over board", true);

            F()->noCardsDialog();
            run(0.5);
            expectBoardFits(S()->woodPanel.get(), "no-cards board");
            Director::getInstance()->reset();
        }
    }
    strings->fillENValues();
}

TEST_F(TableLayoutTest, AResizeInTheMiddleOfAMatchKeepsItAndLaysTheTableOutAgain) {
    const std::vector<std::pair<WindowShape, WindowShape>> changes{{{1280, 720}, {1900, 600}},
                                                                   {{1280, 720}, {480, 320}},
                                                                   {{1280, 720}, {600, 700}},
                                                                   {{480, 320}, {2560, 1080}}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(shapeName(from) + " to " + shapeName(to));
        openTable(from, 4);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(tabledriver::playHumanByRule());
        run(0.1);  // a card in flight, the hand closing up
        const std::string before = F()->match().serialize();
        useWindow(to, root_);
        TableScene::running(*engine::Director::getInstance())->followResize();
        EXPECT_EQ(F()->match().serialize(), before);
        run(1.5);
        EXPECT_EQ(tableCheck().report(), "");
        // The table still plays: the pack answers a tap where it now is.
        const Size v = Director::getInstance()->getVisibleSize();
        const Rect pack = F()->packSprite()->getWorldBoundingBox();
        EXPECT_LE(pack.getMaxX(), v.width);
        Director::getInstance()->reset();
    }
}

// The suit box is as big at a window size as a fresh start there makes it, whatever sizes the
// window went through before, and no bigger than the card on the table beside it.
TEST_F(TableLayoutTest, TheSuitBoxAfterARoundTripOfResizesIsTheSizeOfAFreshStart) {
    const std::vector<WindowShape> shapes{{1280, 720}, {480, 320}, {2560, 1080}, {600, 700}};
    auto boxSize = [] { return F()->suitBox()->getWorldBoundingBox().size; };
    std::vector<Size> fresh;
    for (const WindowShape& shape : shapes) {
        SCOPED_TRACE("fresh at " + shapeName(shape));
        openTable(shape, 2);
        if (HasFatalFailure()) return;
        fresh.push_back(boxSize());
        const Rect top = S()->tablePile.back()->getShownSprite()->getWorldBoundingBox();
        EXPECT_LE(fresh.back().height, top.size.height) << "taller than a card";
        EXPECT_LE(fresh.back().width, 1.6f * top.size.width) << "wider than a card and a half";
        Director::getInstance()->reset();
    }
    openTable(shapes[0], 2);
    if (HasFatalFailure()) return;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const std::size_t at = (i + 1) % shapes.size();
            SCOPED_TRACE("resized to " + shapeName(shapes[at]));
            useWindow(shapes[at], root_);
            TableScene::running(*engine::Director::getInstance())->followResize();
            run(0.2);
            EXPECT_NEAR(boxSize().width, fresh[at].width, 0.5f);
            EXPECT_NEAR(boxSize().height, fresh[at].height, 0.5f);
        }
}

// The move log's text stays in its panel however long its lines (a continued match brings back
// long ones: a hand of a dozen cards, a penalty and who must answer it), the newest line shown.
TEST_F(TableLayoutTest, TheMoveLogsLongLinesStayInItsPanel) {
    const std::vector<std::string> lines = {
        "Your hand: 3 of coins, 6 of swords, 11 of coins, 5 of clubs, 2 of cups, 4 of swords, 7 "
        "of clubs, 12 of cups, 10 of swords, 1 of coins, 2 of clubs, 6 of cups",
        "Zarkun plays the 2 of cups: Naima must draw 8 unless she answers with a 2",
        "Naima draws 8 cards",
        "Reda plays the 12 of cups: Zarkun is skipped",
        "The match goes on: the 12 of cups to match",
        "Your hand: 3 of coins, 6 of swords, 11 of coins, 5 of clubs, 2 of cups, 4 of swords, 7 "
        "of clubs, 12 of cups, 10 of swords, 1 of coins, 2 of clubs, 6 of cups",
        "Your turn"};
    for (const WindowShape& shape : windowShapes()) {
        SCOPED_TRACE(shapeName(shape));
        Match m(4);
        {
            SeededRandom rnd(3);
            ScopedRandomSource scope(rnd);
            m.startAndDeal();
        }
        openTable(shape, 4, false, SavedMatch{m, {"You", "Naima", "Reda", "Zarkun"}, lines});
        if (HasFatalFailure()) return;
        F()->showMoveLog(true);
        ASSERT_NE(F()->logPanel(), nullptr);
        ASSERT_FALSE(F()->logPanel()->getChildren().empty());
        const Rect panel = F()->logPanel()->getWorldBoundingBox();
        auto* text = dynamic_cast<Label*>(F()->logPanel()->getChildren().front().get());
        ASSERT_NE(text, nullptr);
        const Rect box = text->getWorldBoundingBox();
        EXPECT_GE(box.getMinY(), panel.getMinY() - 0.5f) << text->getString();
        EXPECT_LE(box.getMaxY(), panel.getMaxY() + 0.5f);
        EXPECT_LE(box.getMaxX(), panel.getMaxX() + 0.5f);
        const std::string& shown = text->getString();
        EXPECT_EQ(shown.substr(shown.rfind('\n') + 1), F()->moveLog().back());
        Director::getInstance()->reset();
    }
}

// The tutorial's bubble covers nothing it may talk about (the hands, the name plates, the pile,
// the pack, the suit box, the move log, the marks by the pile), and its text stays inside its
// frame, in every shape and language, on the human's first turns.
TEST_F(TableLayoutTest, TheTutorialsBubbleCoversNothingOfTheTable) {
    auto* strings = LanguageManager::getInstance();
    for (const WindowShape& shape : windowShapes()) {
        for (auto fill : {&LanguageManager::fillENValues, &LanguageManager::fillFRValues,
                          &LanguageManager::fillARValues}) {
            for (int players : {2, 4}) {
                (strings->*fill)();
                SCOPED_TRACE(shapeName(shape) + " " + strings->getStringForKey("you") + " " +
                             std::to_string(players));
                openTable(shape, players, true);
                if (HasFatalFailure()) return;
                int bubbles = 0;
                for (int guard = 0; bubbles < 2 && guard < 400; ++guard) {
                    if (tabledriver::board() == Board::Hint) {
                        ++bubbles;
                        LayoutCheck check = tableCheck();
                        check.add(S()->woodPanel.get(), LayoutCheck::Kind::Box, "hint bubble");
                        EXPECT_EQ(check.report(), "") << "bubble " << bubbles;
                        // The arrow points at a card of the hand from below the pile: it never
                        // crosses the pile or the pack, and its tip is at a card's top edge.
                        if (S()->wizardArrow && S()->wizardArrow->isVisible()) {
                            const Rect arrow = S()->wizardArrow->getWorldBoundingBox();
                            const Rect pile =
                                S()->tablePile.back()->getShownSprite()->getWorldBoundingBox();
                            EXPECT_FALSE(arrow.intersectsRect(pile))
                                << "the arrow crosses the pile";
                            EXPECT_FALSE(
                                arrow.intersectsRect(F()->packSprite()->getWorldBoundingBox()));
                            float handTop = 0;
                            for (TableCard* c : S()->players[0]->getCards())
                                handTop = std::max(
                                    handTop, c->getShownSprite()->getWorldBoundingBox().getMaxY());
                            EXPECT_NEAR(arrow.getMinY(), handTop, 4) << "the tip is off the hand";
                        }
                        tabledriver::playHumanByRule();
                    }
                    run(0.1);
                }
                EXPECT_GE(bubbles, 1) << "no bubble on the first turns";
                Director::getInstance()->reset();
            }
        }
    }
    strings->fillENValues();
}

#ifdef VK_TEST_ONLINE_TABLE
// The online table's own pieces (the turn line, leave and the chat button in the bottom corners,
// the faces to send, the lines said while the server is out of reach) keep off the table's, and
// the faces lie over the table's middle like its boards: never over the player's hand, short or
// long, nor over a name plate or another hand.
TEST_F(TableLayoutTest, TheOnlineTablesLinesButtonsAndFacesKeepOffTheTable) {
    for (const WindowShape& shape : windowShapes()) {
        for (int seats : {2, 3, 4}) {
            SCOPED_TRACE(shapeName(shape) + " with " + std::to_string(seats));
            OnlineTableScene* overlay = openOnline(shape, seats);
            ASSERT_NE(overlay, nullptr) << "the game's fonts are not installed";
            ASSERT_NE(F(), nullptr);
            auto online = [&] {
                LayoutCheck check = tableCheck();
                check.collect(overlay);
                for (const auto& [tag, what] :
                     {std::pair{OnlineTableScene::kFacesTag, "faces"},
                      std::pair{OnlineTableScene::kConnectingTag, "out of reach"}}) {
                    Node* board = overlay->getChildByTag(tag);
                    if (!board) continue;
                    check.add(board, LayoutCheck::Kind::Box, what);
                    for (const Node* middle :
                         {static_cast<const Node*>(F()->packSprite()),
                          static_cast<const Node*>(F()->suitBox()),
                          static_cast<const Node*>(
                              S()->tablePile.back()->getShownSprite().get())}) {
                        check.allow(board, middle);
                        for (const auto& text : board->getChildren())
                            check.allow(text.get(), middle);
                    }
                }
                return check.report();
            };
            EXPECT_EQ(online(), "");
            overlay->toggleFaces();
            ASSERT_NE(overlay->getChildByTag(OnlineTableScene::kFacesTag), nullptr);
            EXPECT_EQ(online(), "") << "with the faces open";
            overlay->toggleFaces();
            EXPECT_EQ(overlay->getChildByTag(OnlineTableScene::kFacesTag), nullptr);

            // The connection drops with a reason: both lines show, clear of everything.
            transport_.failed(net::ConnectProblem::NotTrusted);
            transport_.closed();
            run(0.1);
            Node* down = overlay->getChildByTag(OnlineTableScene::kConnectingTag);
            ASSERT_NE(down, nullptr);
            auto* problem =
                dynamic_cast<Label*>(down->getChildByTag(OnlineTableScene::kProblemTag));
            ASSERT_NE(problem, nullptr);
            EXPECT_TRUE(LayoutCheck::isShown(problem));
            EXPECT_EQ(problem->getString(),
                      LanguageManager::getInstance()->getStringForKey("on_untrusted"));
            EXPECT_EQ(online(), "") << "while the server is out of reach";
            transport_.opened();
            net::OnlinePlay::session().onFrame(
                R"({"t":"welcome","v":1,"name":"Abcdefghijklmnop","rating":1500,"room":"r1"})");
            net::OnlinePlay::session().onFrame(dealtState_);
            run(0.1);
            EXPECT_EQ(overlay->getChildByTag(OnlineTableScene::kConnectingTag), nullptr);
            // A long hand: the faces open above it.
            TableSeat* me = S()->players[0];
            std::vector<TableCard*> many = me->getCards();
            for (TableCard* c : S()->allCards)
                if (many.size() < 12 && c->getShownSprite() == nullptr) many.push_back(c);
            for (TableCard* c : many)
                if (!c->getShownSprite()) c->setShownSprite(c->getFaceSprite());
            me->setCards(many);
            F()->reorderCards(me, false);
            run(1.0);
            overlay->toggleFaces();
            {
                // What the overlay brings: the hand, its plate, the turn line, the buttons and
                // the faces (a long name plate beside a long hand is the table's own matter).
                LayoutCheck check(Director::getInstance()->getVisibleSize());
                check.collect(overlay);
                check.add(overlay->getChildByTag(OnlineTableScene::kFacesTag),
                          LayoutCheck::Kind::Box, "faces");
                check.add(me->getNameLabel().get(), LayoutCheck::Kind::Label, "own plate");
                for (TableCard* a : many) {
                    check.add(a->getShownSprite().get(), LayoutCheck::Kind::Hand, "own hand");
                    for (TableCard* b : many)
                        if (a != b)
                            check.allow(a->getShownSprite().get(), b->getShownSprite().get());
                }
                EXPECT_EQ(check.report(), "")
                    << "with the faces open over a hand of " << many.size();
            }
            overlay->toggleFaces();

            net::OnlinePlay::configure({}, {});
            Director::getInstance()->reset();
        }
    }
}

#endif

}  // namespace
