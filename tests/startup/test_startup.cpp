// Start-up: the bucket chosen from the screen height, the launch's metrics, search paths and ads
// decisions, the wait scene's card measures and hand anchors, and the frame loop in the
// background.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/FileUtils.h"
#include "engine/core/TextureCache.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"
#include "resources/ResourceExtractor.h"
#include "screens/MenuScene.h"
#include "screens/ScreenFixture.h"
#include "startup/Application.h"
#include "startup/StartupMetrics.h"
#include "startup/WaitScene.h"
#include "support/TestServices.h"
#include "table/TableController.h"
#include "table/TableScene.h"

using namespace engine;

namespace {

// The limits belong to the smaller bucket: 320 still gives res480 and 321 the next one, 768 still
// gives res1024 and 769 the largest. The scale is the bucket's number over 480, so 1024 / 480 =
// 2.13333 and 2048 / 480 = 4.26667.
TEST(ResolutionBucket, FollowsTheFrameHeightAtItsThresholds) {
    const struct {
        float height;
        const char* folder;
        float scale;
    } cases[] = {
        {1, "res480", 1.f},          {320, "res480", 1.f},        {321, "res1024", 2.13333f},
        {720, "res1024", 2.13333f},  {768, "res1024", 2.13333f},  {769, "res2048", 4.26667f},
        {1080, "res2048", 4.26667f}, {2160, "res2048", 4.26667f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const ResolutionBucket& b = resolutionBucketForHeight(c.height);
        EXPECT_STREQ(b.folder, c.folder);
        EXPECT_NEAR(contentScaleFor(b), c.scale, 1e-4);
    }
}

// The sheet is five cards wide and two high: 255 / 5 = 51 and 162 / 2 = 81. The left hand stands
// at 81 * 0.35 + 3 = 31.35 and the right one mirrors it at 480 - 31.35 = 448.65. The bottom hand
// is half a card up, 40.5, and the top one as far down, 320 - 40.5 = 279.5.
TEST(HandLayout, Res480SheetGivesTheWorkedValues) {
    const HandLayout l = computeHandLayout(255, 162, 480, 320, false);
    EXPECT_FLOAT_EQ(l.cardWidth, 51);
    EXPECT_FLOAT_EQ(l.cardHeight, 81);
    EXPECT_FLOAT_EQ(l.handGapX, 25.5f);
    EXPECT_FLOAT_EQ(l.handGapY, 25.5f);
    EXPECT_FLOAT_EQ(l.bottomHandX, 183.9f);
    EXPECT_FLOAT_EQ(l.bottomHandY, 40.5f);
    EXPECT_FLOAT_EQ(l.topHandX, 183.9f);
    EXPECT_FLOAT_EQ(l.topHandY, 279.5f);
    EXPECT_FLOAT_EQ(l.leftHandX, 31.35f);
    EXPECT_FLOAT_EQ(l.leftHandY, 103.9f);
    EXPECT_FLOAT_EQ(l.rightHandX, 448.65f);
    EXPECT_FLOAT_EQ(l.rightHandY, 103.9f);
}

// With a banner the top hand starts two card widths from the left, 2 * 51 = 102, whatever the
// width of the screen. Left and right anchors add up to the width, bottom and top ones to the
// height of 320.
TEST(HandLayout, BannerStepBackMovesOnlyTheTopHandAndMirrorsHold) {
    for (float width : {480.f, 569.f, 1000.f}) {
        SCOPED_TRACE(width);
        const HandLayout plain = computeHandLayout(255, 162, width, 320, false);
        const HandLayout banner = computeHandLayout(255, 162, width, 320, true);
        EXPECT_FLOAT_EQ(banner.topHandX, 2 * banner.cardWidth);
        EXPECT_FLOAT_EQ(banner.bottomHandX, plain.bottomHandX);
        EXPECT_FLOAT_EQ(banner.topHandY, plain.topHandY);
        EXPECT_FLOAT_EQ(plain.leftHandX + plain.rightHandX, width);
        EXPECT_FLOAT_EQ(plain.leftHandY, plain.rightHandY);
        EXPECT_FLOAT_EQ(plain.bottomHandY + plain.topHandY, 320);
    }
}

// The answers are plain fields, so a test can change them between two launches without installing
// another host.
class BannerHost : public RecordingHost {
  public:
    bool banner = false;
    bool rewarded = false;
    bool playServices = false;
    bool stepBackForBannerAd() override { return banner; }
    bool isRewardEnabled() override { return rewarded; }
    bool isGooglePlayServicesAvailable() override { return playServices; }
};

// A remote configuration whose ad-network key holds a given word.
class NetworkConfig : public platform::RemoteConfig {
  public:
    explicit NetworkConfig(std::string network) : network_(std::move(network)) {}
    void createApp() override {}
    void setDefaults(const std::vector<std::pair<std::string, platform::RemoteValue>>&) override {}
    // Any other key gives an empty string. The word is there from the start, so it doesn't depend
    // on fetch, which does nothing.
    std::string getString(const std::string& key) override {
        return key == "g_ads_network" ? network_ : std::string();
    }
    std::int64_t getLong(const std::string&) override { return 0; }
    void fetch(std::uint64_t) override {}

  private:
    std::string network_;
};

class StartupTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // HostBridge takes ownership below, so the raw pointers are taken before the move. They
        // are good only as long as this host stays installed.
        auto banner = std::make_unique<BannerHost>();
        bannerHost = banner.get();
        host = banner.get();
        HostBridge::setHost(std::move(banner));
        // Ends in a slash because the paths below are made by plain joining.
        writable = pictures + "/writable/";
        FileUtils::getInstance()->setWritablePath(writable);
        // The launch replaces the search paths; the catalogue stays reachable as packaged assets.
        previousRoot_ = FileUtils::getInstance()->getDefaultResourceRootPath();
        FileUtils::getInstance()->setDefaultResourceRootPath(pictures);
        previousPaths_ = FileUtils::getInstance()->getSearchPaths();
        // The textures are shared by the whole process; one cached by an earlier test would hide
        // which file this launch finds.
        TextureCache::getInstance()->removeAllTextures();
    }
    // Undoes what the launch changed in objects that outlive the test: search paths, scale, frame
    // size, textures and the remote backend. The base class comes last, as it came first in SetUp.
    void TearDown() override {
        FileUtils::getInstance()->setDefaultResourceRootPath(previousRoot_);
        FileUtils::getInstance()->setSearchPaths(previousPaths_);
        Director::getInstance()->setContentScaleFactor(1);
        Director::getInstance()->setFrameSize(480, 320);
        TextureCache::getInstance()->removeAllTextures();
        RemoteSettings::setBackend(nullptr);
        ScreenTest::TearDown();
    }
    // Marks the resources of a bucket as extracted, so that the launch writes nothing.
    void markExtracted(const std::string& bucket) {
        // The stored version is only half of the mark; the bucket's directory with a file in it is
        // the other half.
        store()->setIntegerForKey("resver", ResourceExtractor::kResourceVersion);
        std::filesystem::create_directories(writable + "Resources/" + bucket);
        // The stream is a temporary, so the file is written and closed by the end of this line.
        std::ofstream(writable + "Resources/" + bucket + "/dot.png") << "x";
    }
    // The frame size must be set before the launch, which picks the bucket from its height. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void launch(float w, float h, const std::string& bucket) {
        markExtracted(bucket);
        Director::getInstance()->setFrameSize(w, h);
        ASSERT_TRUE(app.launch());
    }

    Application app{testProcessObjects()};
    BannerHost* bannerHost = nullptr;
    std::string writable;

  private:
    std::string previousRoot_;
    std::vector<std::string> previousPaths_;
};

// A height of 1080 is above 768 and gives the largest bucket. The design area is 320 high, and
// 1920 * 320 / 1080 = 568.9 becomes 569 wide, with its centre at 284.5.
TEST_F(StartupTest, FullHdScreenGetsTheLargeBucketAndAWideDesignArea) {
    launch(1920, 1080, "res2048");
    auto* s = ViewState::getInstance();
    auto* d = Director::getInstance();
    EXPECT_EQ(s->resolutionFolder, "res2048");
    EXPECT_NEAR(d->getContentScaleFactor(), 4.26667f, 1e-4);
    EXPECT_FLOAT_EQ(s->visibleWidth, 569);
    EXPECT_FLOAT_EQ(s->visibleHeight, 320);
    EXPECT_FLOAT_EQ(s->centerX, 284.5f);
    EXPECT_FLOAT_EQ(s->centerY, 160);
    EXPECT_EQ(s->soundExt, "mp3");
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    // Exactly these two in this order: the shared resources first, then the chosen bucket.
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{writable + "Resources/", writable + "Resources/res2048/"}));
}

TEST_F(StartupTest, WaitSceneComesFirstThenTheMenuWithTheRes480Measures) {
    for (bool banner : {false, true}) {
        SCOPED_TRACE(banner);
        // The fixture is set up once for both rounds, so the scenes of the first launch have to be
        // cleared by hand.
        Director::getInstance()->reset();
        bannerHost->banner = banner;
        launch(480, 320, "res480");
        auto* d = Director::getInstance();
        ASSERT_NE(runningLayer<WaitScene>(), nullptr);
        EXPECT_TRUE(ResourceExtractor::dataSynched);
        d->mainLoop(1.f / 60);  // the wait scene measures and asks for the menu
        d->mainLoop(1.f / 60);  // the menu is in place
        EXPECT_NE(runningLayer<MenuScene>(), nullptr);

        auto* s = ViewState::getInstance();
        EXPECT_EQ(s->bannerStepBack, banner);
        EXPECT_FLOAT_EQ(s->cardWidth, 51);
        EXPECT_FLOAT_EQ(s->cardHeight, 81);
        EXPECT_FLOAT_EQ(s->handGapX, 25.5f);
        EXPECT_FLOAT_EQ(s->bottomHandX, 183.9f);
        EXPECT_FLOAT_EQ(s->bottomHandY, 40.5f);
        // The one measure that the banner changes: 2 * 51 = 102.
        EXPECT_FLOAT_EQ(s->topHandX, banner ? 102.f : 183.9f);
        EXPECT_FLOAT_EQ(s->topHandY, 279.5f);
        EXPECT_FLOAT_EQ(s->leftHandX, 31.35f);
        EXPECT_FLOAT_EQ(s->leftHandY, 103.9f);
        EXPECT_FLOAT_EQ(s->rightHandX, 448.65f);
        EXPECT_FLOAT_EQ(s->rightHandY, 103.9f);
    }
}

TEST_F(StartupTest, CardsAreMeasuredInPointsOnTheLargerBuckets) {
    // The res1024 sheet is 500 x 318 pixels: 234.4 x 149.1 points at 2.1333 pixels per point.
    const std::string bucketDir = writable + "Resources/res1024/";
    // Opening a file for writing doesn't create its directory, so this has to come first.
    std::filesystem::create_directories(bucketDir + "baraja");
    {
        unsigned char png[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0,    13, 'I',
                                 'H',  'D', 'R', 0,   0,    1,    0xF4, 0,    0, 1, 0x3E, 8,  6};
        // Binary mode keeps the bytes from being altered as line ends on platforms that do so.
        std::ofstream(bucketDir + "baraja/bastos1.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png), sizeof png);
    }
    launch(1024, 768, "res1024");
    // One step is enough, since the wait scene measures the cards in its first frame.
    Director::getInstance()->mainLoop(1.f / 60);
    auto* s = ViewState::getInstance();
    const float scale = 1024.f / 480.f;
    // The sheet is turned into points first and then divided into cards: 500 / 2.1333 / 5 = 46.875
    // wide and 318 / 2.1333 / 2 = 74.53 high.
    EXPECT_FLOAT_EQ(s->cardWidth, 500 / scale / 5);
    EXPECT_FLOAT_EQ(s->cardHeight, 318 / scale / 2);
    EXPECT_FLOAT_EQ(s->leftHandX, s->cardHeight * 0.35f + 3);
    EXPECT_FLOAT_EQ(s->leftHandX + s->rightHandX, s->visibleWidth);
}

TEST_F(StartupTest, MissingCardSheetKeepsTheDefaultCardSize) {
    // Takes away the root that SetUp had set, so the card sheet can't be found among the packaged
    // pictures; markExtracted puts only dot.png into the bucket.
    FileUtils::getInstance()->setDefaultResourceRootPath("");
    auto* s = ViewState::getInstance();
    // The view state is shared by the process and may still hold the sizes of an earlier test, so
    // the expected ones are put in place first.
    s->cardWidth = 51;
    s->cardHeight = 81;
    launch(480, 320, "res480");
    Director::getInstance()->mainLoop(1.f / 60);
    EXPECT_FLOAT_EQ(s->cardWidth, 51);
    EXPECT_FLOAT_EQ(s->cardHeight, 81);
    // The anchors are still worked out, from the size that was kept.
    EXPECT_FLOAT_EQ(s->bottomHandX, 183.9f);
}

TEST_F(StartupTest, AdsStartUnlessTheNetworkIsTheHostsOwn) {
    // Ads are held back by the host's own key, or by certain words from the remote configuration.
    // A word that is not known there, as in the last row, lets them start.
    const struct {
        const char* hostKey;
        const char* remoteNetwork;  // null: no Google Play services, remote config not started
        bool adsStarted;
    } cases[] = {
        {"", nullptr, true},
        {"h_ads_network", nullptr, false},
        {"g_ads_network", "admob", true},
        {"g_ads_network", "yodo1", false},
        {"g_ads_network", "huawei", false},
        {"g_ads_network", "something-else", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hostKey) + "/" + (c.remoteNetwork ? c.remoteNetwork : "-"));
        // Ads and remote settings last longer than one launch; without these resets a row would
        // see what the row before it had started.
        Director::getInstance()->reset();
        AdsManager::reset();
        RemoteSettings::getInstance()->reset();
        bannerHost->adsNetworkKey = c.hostKey;
        bannerHost->playServices = c.remoteNetwork != nullptr;
        // The rows without a word come first, so no backend from another row is in place when they
        // run.
        if (c.remoteNetwork)
            RemoteSettings::setBackend(std::make_unique<NetworkConfig>(c.remoteNetwork));
        launch(480, 320, "res480");
        EXPECT_EQ(RemoteSettings::getInstance()->isStarted(), c.remoteNetwork != nullptr);
        EXPECT_EQ(AdsManager::interstitialAd != nullptr, c.adsStarted);
        EXPECT_EQ(AdsManager::interstitialRewardAd != nullptr, c.adsStarted);
    }
}

TEST_F(StartupTest, RewardedAdsFollowTheHost) {
    for (bool rewarded : {true, false}) {
        Director::getInstance()->reset();
        bannerHost->rewarded = rewarded;
        // Set to the opposite beforehand, so the check can pass only if the launch itself writes
        // the value.
        AdsManager::SHOW_REWARDED_ADS = !rewarded;
        launch(480, 320, "res480");
        EXPECT_EQ(AdsManager::SHOW_REWARDED_ADS.load(), rewarded);
    }
}

TEST_F(StartupTest, ARewardOpensATableOfTheSeatsToldNotOfTheStoredSize) {
    launch(480, 320, "res480");
    run(5);  // the wait scene gives way to the menu
    ASSERT_NE(runningLayer<MenuScene>(), nullptr);
    for (int seats : {3, 2}) {
        SCOPED_TRACE(seats);
        // The stored size is 4 and the seats told are 3, then 2, so a table opened from the stored
        // size would be noticed in both rounds.
        store()->setIntegerForKey("nbusers", 4);
        // The number has to be told before the reward is reported, as the report takes no
        // argument. The table itself appears only while run() steps the frames.
        HostBridge::setRewardedSeats(seats);
        HostBridge::onHRewarded();
        run(0.5);  // the queued opening and the fade
        TableScene* table = TableScene::running(*Director::getInstance());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->controller()->match().seats(), seats);
        EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 4) << "the opener writes no size";
    }
}

TEST_F(StartupTest, BackgroundStopsTheFrameLoopAndForegroundResumesWhereItWas) {
    launch(480, 320, "res480");
    auto* d = Director::getInstance();
    // Gives the loop some frames and time of its own, so that there is something to compare with
    // later.
    d->runFor(0.5);
    Scene* scene = d->getRunningScene();
    const auto frames = d->getFrameCount();
    const double time = d->getTotalTime();

    app.enterBackground();
    // Asking for frames while in the background must change neither the frame count nor the time.
    d->runFor(600);  // ten minutes away
    EXPECT_EQ(d->getFrameCount(), frames);
    EXPECT_DOUBLE_EQ(d->getTotalTime(), time);

    app.enterForeground();
    d->mainLoop(5.0f);  // the first frame back does not count the time away
    EXPECT_DOUBLE_EQ(d->getTotalTime(), time);
    // The scene is only compared by address: the same one is still shown, not a new one built on
    // the return.
    EXPECT_EQ(d->getRunningScene(), scene);
    // The frame after that counts in full again, so just the one step following the return is left
    // out.
    d->mainLoop(0.25f);
    EXPECT_DOUBLE_EQ(d->getTotalTime(), time + 0.25);
}

}  // namespace
