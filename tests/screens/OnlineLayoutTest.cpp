// The online screens and the menu's online row, built in every window shape the game must fit,
// with the real fonts and in each language, filled with what a server would send (a long name,
// friends, invitations, a full leaderboard): nothing a player must see or reach overlaps another
// piece or leaves the window. Also the on-screen keys: what they type and what they refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "net/Identity.h"
#include "net/OnlinePlay.h"
#include "screens/MenuScene.h"
#include "screens/OnlineScene.h"
#include "screens/ScreenFixture.h"
#include "support/LayoutCheck.h"
#include "support/ScreenShape.h"
#include "support/TestServices.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;
using Page = OnlineScene::Page;

namespace {

// A transport that keeps what the session sends; the test plays the server with onFrame.
class QuietTransport : public net::Transport {
  public:
    explicit QuietTransport(std::vector<std::string>* sent) : sent_(sent) {}
    void start(Callbacks callbacks) override {
        if (callbacks.opened) callbacks.opened();
    }
    void send(std::string frame) override { sent_->push_back(std::move(frame)); }
    void connectTo(const std::string&) override {}

  private:
    std::vector<std::string>* sent_;
};

// A transport that never reaches a server: the test says how each try fails.
class UnreachedTransport : public net::Transport {
  public:
    explicit UnreachedTransport(Callbacks* keep) : keep_(keep) {}
    void start(Callbacks callbacks) override { *keep_ = std::move(callbacks); }
    void send(std::string) override {}
    void connectTo(const std::string&) override {}

  private:
    Callbacks* keep_;
};

void useLanguage(int l) {
    auto* strings = LanguageManager::getInstance();
    if (l == 1)
        strings->fillFRValues();
    else if (l == 2)
        strings->fillARValues();
    else
        strings->fillENValues();
}

class OnlineLayoutTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        root_ = (std::filesystem::temp_directory_path() /
                 ("vk-online-layout-" + std::to_string(::getpid())))
                    .string();
    }
    void TearDown() override {
        net::OnlinePlay::configure({}, {});
        MenuScene::setOnlineEntry({});
        useLanguage(0);
        ScreenTest::TearDown();
        Director::getInstance()->setFontMetrics(std::make_unique<EstimatedFontMetrics>());
    }
    // A session welcomed as a player with the longest name there may be.
    net::ClientSession& welcomed() {
        sent_.clear();
        net::OnlinePlay::configure([this] { return std::make_unique<QuietTransport>(&sent_); },
                                   {"ws://127.0.0.1:1"});
        net::Identity id = net::Identity::loadOrCreate(*store());
        id.rename(*store(), "Abcdefghijklmnop");
        auto& s = net::OnlinePlay::session();
        s.onFrame(R"({"t":"welcome","v":1,"name":"Abcdefghijklmnop","rating":1500})");
        return s;
    }
    void feed(const std::string& frame) { net::OnlinePlay::session().onFrame(frame); }

    template <class Check>
    void everywhere(Check check) {
        for (const WindowShape& shape : windowShapes()) {
            for (int l = 0; l < 3; ++l) {
                SCOPED_TRACE(shapeName(shape) + " language " + std::to_string(l));
                net::OnlinePlay::configure({}, {});
                Director::getInstance()->reset();
                useLanguage(l);
                ASSERT_TRUE(useWindow(shape, root_)) << "the game's fonts are not installed";
                check(Director::getInstance()->getVisibleSize());
                if (HasFatalFailure()) return;
            }
        }
    }
    OnlineScene* open(Page page) {
        auto* d = Director::getInstance();
        d->runWithScene(OnlineScene::createScene(testServices(), page));
        d->mainLoop(0);
        return runningLayer<OnlineScene>();
    }
    std::string root_;
    std::vector<std::string> sent_;
};

std::string friendsFrame() {
    std::string list;
    for (int i = 0; i < 6; ++i)
        list += std::string(i ? "," : "") + R"({"player":")" + std::string(31, 'a') +
                std::to_string(i) + R"(","name":"Mmmmmmmmmmmmmmm)" + std::to_string(i % 10) +
                R"(","online":)" + (i % 2 ? "true" : "false") + "}";
    return R"({"t":"friends","friends":[)" + list + "]}";
}

TEST_F(OnlineLayoutTest, EveryPageFitsEveryShapeInEveryLanguage) {
    everywhere([&](Size v) {
        welcomed();
        feed(R"({"t":"friendcode","code":"WWWWWWWWWW","expires_s":86400})");
        feed(friendsFrame());
        std::string invites, board;
        for (int i = 0; i < 5; ++i)
            invites += std::string(i ? "," : "") + R"({"from":")" + std::string(31, 'b') +
                       std::to_string(i) + R"(","name":"Wwwwwwwwwwwwwwww","code":"WWWWWWWW"})";
        feed(R"({"t":"invites","invites":[)" + invites + "]}");
        for (int i = 0; i < 10; ++i)
            board += std::string(i ? "," : "") + R"({"name":"Wwwwwwwwwwwwwwww","rating":2999})";
        feed(R"({"t":"board","top":[)" + board +
             R"(],"rank":123456,"rating":2999,"played":99999,"won":99999})");
        for (Page page : {Page::Name, Page::Quick, Page::Friends, Page::Invitations, Page::Board,
                          Page::AddFriend, Page::JoinCode}) {
            SCOPED_TRACE(static_cast<int>(page));
            OnlineScene* scene = open(page);
            ASSERT_NE(scene, nullptr);
            scene->show(page);
            LayoutCheck check(v);
            check.collect(scene);
            EXPECT_EQ(check.report(), "");
        }
        // Waiting for a quick match, and at a friend's table of four as its host.
        OnlineScene* scene = open(Page::Quick);
        feed(R"({"t":"queued","seats":4,"wait_ms":30000})");
        EXPECT_EQ(scene->page(), Page::Waiting);
        EXPECT_EQ(LayoutCheck(v).collect(scene).report(), "");
        feed(R"({"t":"cancelled"})");
        sent_.clear();
        feed(R"({"t":"room","room":"r1","seat":0,"seats":4,"started":false,"code":"WWWWWWWW",)"
             R"("names":["Abcdefghijklmnop","Wwwwwwwwwwwwwwww","",""],)"
             R"("kinds":["person","person","empty","computer"]})");
        EXPECT_EQ(scene->page(), Page::Table);
        // Seated, the host asks for its friends as they are now, to invite them.
        EXPECT_NE(std::find_if(sent_.begin(), sent_.end(),
                               [](const std::string& f) {
                                   return f.find(R"("t":"friends")") != std::string::npos;
                               }),
                  sent_.end());
        EXPECT_EQ(LayoutCheck(v).collect(scene).report(), "");
    });
}

TEST_F(OnlineLayoutTest, TheMenusOnlineRowFitsBetweenTheCardFansAndTheLinks) {
    everywhere([&](Size v) {
        MenuScene::setOnlineEntry([](int) {});
        auto* d = Director::getInstance();
        d->runWithScene(MenuScene::createScene(testServices()));
        d->mainLoop(0);
        MenuScene* menu = runningLayer<MenuScene>();
        ASSERT_NE(menu, nullptr);
        LayoutCheck check(v);
        check.collect(menu);
        for (SlidingButton* b : menu->onlineButtons) {
            ASSERT_NE(b, nullptr);
            for (const Rect& fan : MenuScene::cardFanAreas(v.width, v.height))
                EXPECT_FALSE(b->getWorldBoundingBox().intersectsRect(fan));
        }
        EXPECT_EQ(check.report(), "");
    });
}

// A try that fails says why on every page, in one line inside the window and clear of the page,
// until a server answers; a failure with no reason says nothing more than that it is reaching.
TEST_F(OnlineLayoutTest, WhyNoServerAnswersIsSaidOnEveryPageUntilOneDoes) {
    const std::pair<net::ConnectProblem, const char*> problems[] = {
        {net::ConnectProblem::NotTrusted, "on_untrusted"},
        {net::ConnectProblem::WrongHost, "on_wronghost"},
        {net::ConnectProblem::Secure, "on_notsecure"},
        {net::ConnectProblem::Unreachable, "on_noanswer"},
    };
    net::Transport::Callbacks transport;
    everywhere([&](Size v) {
        net::Identity id = net::Identity::loadOrCreate(*store());
        id.rename(*store(), "Abcdefghijklmnop");
        net::OnlinePlay::configure(
            [&transport] { return std::make_unique<UnreachedTransport>(&transport); },
            {"wss://127.0.0.1:1"});
        OnlineScene* scene = open(Page::Quick);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(transport.failed);
        auto shownProblem = [&]() -> std::string {
            auto* l = dynamic_cast<Label*>(scene->getChildByTag(OnlineScene::kContentTag)
                                               ->getChildByTag(OnlineScene::kProblemTag));
            return l && LayoutCheck::isShown(l) ? l->getString() : std::string();
        };
        EXPECT_EQ(shownProblem(), "");
        for (Page page : {Page::Name, Page::Quick, Page::Friends, Page::Invitations, Page::Board,
                          Page::AddFriend, Page::JoinCode}) {
            SCOPED_TRACE(static_cast<int>(page));
            scene->show(page);
            for (const auto& [problem, key] : problems) {
                transport.failed(problem);
                transport.closed();
                EXPECT_EQ(net::OnlinePlay::session().connectProblem(), problem);
                EXPECT_EQ(shownProblem(), LanguageManager::getInstance()->getStringForKey(key));
                EXPECT_EQ(LayoutCheck(v).collect(scene).report(), "");
            }
        }
        // A server answers: the reason goes.
        transport.opened();
        EXPECT_EQ(net::OnlinePlay::session().connectProblem(), net::ConnectProblem::None);
        EXPECT_EQ(shownProblem(), "");
    });
}

// What the keys type: capitals at a word's start, the length cap, the computer's names refused,
// and a name kept only once it is one a person may take.
TEST_F(OnlineLayoutTest, TheNameKeysTypeCheckAndKeepTheName) {
    welcomed();
    store()->setStringForKey(net::kIdentityNameKey, "");
    net::OnlinePlay::configure([this] { return std::make_unique<QuietTransport>(&sent_); }, {});
    OnlineScene* scene = open(Page::Quick);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->page(), Page::Name);  // first use asks the name first
    auto type = [&](const std::string& keys) {
        for (char c : keys) scene->typeKey(OnlineScene::kKeyTag + c);
    };
    type("ZOE JAN");
    EXPECT_EQ(scene->entry(), "Zoe Jan");
    scene->typeKey(OnlineScene::kKeyShiftTag);
    type("X");
    EXPECT_EQ(scene->entry(), "Zoe JanX");
    type("AAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(scene->entry().size(), static_cast<std::size_t>(net::kMaxNameLength));
    for (int i = 0; i < 20; ++i) scene->typeKey(OnlineScene::kKeyDeleteTag);
    EXPECT_EQ(scene->entry(), "");
    // A computer player's name is refused and not kept.
    type("KARIM");
    scene->typeKey(OnlineScene::kKeyOkTag);
    EXPECT_EQ(scene->page(), Page::Name);
    EXPECT_EQ(store()->getStringForKey(net::kIdentityNameKey, ""), "");
    for (int i = 0; i < 5; ++i) scene->typeKey(OnlineScene::kKeyDeleteTag);
    type("ZOE");
    scene->typeKey(OnlineScene::kKeyOkTag);
    EXPECT_EQ(scene->page(), Page::Quick);
    EXPECT_EQ(store()->getStringForKey(net::kIdentityNameKey, ""), "Zoe");
    ASSERT_FALSE(sent_.empty());
    EXPECT_EQ(sent_.back(), R"({"name":"Zoe","t":"name"})");
}

}  // namespace
