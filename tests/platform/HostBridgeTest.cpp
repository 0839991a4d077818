/*
 * Checks the static bridge between the game and its host: with the desktop host, with a recording
 * host that lists its calls, and with worker threads calling the entries a host reports through.
 * Outgoing calls go to the host installed last, and a null host leads to the desktop defaults.
 * Incoming reports either set a flag at once or queue a task that waits for the director's main
 * loop. Host, handler, log sink and flag belong to the whole process, so the fixture clears them
 * after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "RecordingHost.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "platform/AdsManager.h"
#include "platform/DesktopHost.h"
#include "platform/HostBridge.h"

namespace {

namespace fs = std::filesystem;

class HostBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        HostBridge::setHost(nullptr);
        AdsManager::rewardedVideoAdReady = false;
    }
    void TearDown() override {
        // The host, the handler and the log sink may point at locals of the test body, which are
        // gone by now, so all three are dropped before the director is reset.
        HostBridge::setHost(nullptr);
        HostBridge::setOpenTableHandler({});
        engine::setLogSink({});
        engine::Director::getInstance()->reset();
        AdsManager::rewardedVideoAdReady = false;
    }
};

TEST_F(HostBridgeTest, DesktopHostAnswersTheDefaults) {
    EXPECT_FALSE(HostBridge::isRewardEnabled());
    EXPECT_FALSE(HostBridge::isGooglePlayServicesAvailable());
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), "g_ads_network");
    EXPECT_FALSE(HostBridge::isDebugMode());
    EXPECT_EQ(HostBridge::getRewardTime(), 0);
    EXPECT_FALSE(HostBridge::isConnected());
    EXPECT_FALSE(HostBridge::isRewardVideoLoaded());
    EXPECT_FALSE(HostBridge::stepBackForBannerAd());
    EXPECT_EQ(HostBridge::getActivity(), nullptr);
    HostBridge::showHInterstitial();
    HostBridge::showHRewardedVideo();
    HostBridge::rewardAdIsNotShowing();
    HostBridge::rateGame();
    HostBridge::consent();
}

TEST_F(HostBridgeTest, AnEmptyAdsNetworkKeyBecomesTheGoogleKey) {
    for (const auto& [answer, key] :
         {std::pair{"", "g_ads_network"}, std::pair{"h_ads_network", "h_ads_network"}}) {
        HostBridge::setHost(std::make_unique<RecordingHost>(HostAnswers{answer}));
        EXPECT_EQ(HostBridge::getAdsNetworkKey(), key);
    }
}

TEST_F(HostBridgeTest, SaveToFileLogsAroundTheCallAndSaveToFileBsqDoesNot) {
    std::vector<std::string> calls, lines;
    HostBridge::setHost(std::make_unique<RecordingHost>(HostAnswers{}, &calls));
    engine::ScopedLogLevel debug(engine::LogLevel::Debug);
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    HostBridge::saveToFile("baraja/oros1.png", "AAAA", "res480", "resolution");
    EXPECT_EQ(lines.size(), 2u);
    // The count stays at 2, so this variant added no line, yet the list below shows that the host
    // received the same saveToFile call from both.
    HostBridge::saveToFileBsq("dot.png", "AAAA", "res480", "resolution");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"saveToFile baraja/oros1.png res480 resolution",
                                               "saveToFile dot.png res480 resolution"}));
    // rfind with position 0 can match at the start of the line alone, which makes this a prefix
    // test.
    for (const auto& l : lines) EXPECT_EQ(l.rfind(" QUORIV: ", 0), 0u) << l;
}

TEST_F(HostBridgeTest, DesktopHostWritesAndRemovesResourceFiles) {
    const fs::path root =
        fs::temp_directory_path() /
        ("vk-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The name can be the same from one run to the next, so a folder left by an interrupted run is
    // deleted before use.
    fs::remove_all(root);
    engine::FileUtils::getInstance()->setWritablePath(root.string());
    const std::string w = engine::FileUtils::getInstance()->getWritablePath();

    // The payloads are Base64 for "hello" and "world". The "resolution" kind stores the file below
    // its bucket, res480, while "font" leaves the bucket out and lands in Resources/fonts.
    HostBridge::saveToFileBsq("baraja/oros1.png", "aGVsbG8=", "res480", "resolution");
    HostBridge::saveToFileBsq("fonts/a.ttf", "d29ybGQ=", "res480", "font");
    HostBridge::saveToFileBsq("../escape.png", "aGVsbG8=", "res480", "resolution");
    std::stringstream picture, font;
    picture << std::ifstream(w + "Resources/res480/baraja/oros1.png").rdbuf();
    font << std::ifstream(w + "Resources/fonts/a.ttf").rdbuf();
    EXPECT_EQ(picture.str(), "hello");
    EXPECT_EQ(font.str(), "world");
    // One step up from Resources/res480 would be Resources/escape.png; the second check looks
    // beside the writable root.
    EXPECT_FALSE(fs::exists(w + "Resources/escape.png"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.png"));

    HostBridge::removeDirectory(w + "Resources", false);
    EXPECT_FALSE(fs::exists(w + "Resources"));
    EXPECT_TRUE(fs::exists(root));
    fs::remove_all(root);
}

TEST_F(HostBridgeTest, NativeEntriesFromOtherThreadsOnlyQueueOrSetTheFlag) {
    int opened = 0;
    const auto mainThread = std::this_thread::get_id();
    HostBridge::setOpenTableHandler([&](int) {
        // Checked inside the handler, so a report that opened the table straight from its worker
        // thread would fail here.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ++opened;
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            HostBridge::onHRewarded();
            HostBridge::onHRewardedLoaded();
        });
    }
    // With all threads joined the counts are final: four tasks from onHRewarded and none from
    // onHRewardedLoaded, which sets the flag instead.
    for (auto& t : threads) t.join();
    EXPECT_TRUE(AdsManager::rewardedVideoAdReady);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(engine::Director::getInstance()->getTaskQueue().pending(), 4u);
    engine::Director::getInstance()->mainLoop(0);
    EXPECT_EQ(opened, 4) << "each report opens the table, one over the other";
}

}  // namespace
