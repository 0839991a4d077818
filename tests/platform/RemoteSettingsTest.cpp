/*
 * Checks where a remote setting comes from: a settings file, a default, an answer of the host or a
 * built-in value. The tests share the one RemoteSettings instance, so the fixture resets it around
 * each test, and loops reset it where a kept value would spoil the next case. A test installs a
 * host, may start the configuration over a temporary file, then checks getters and fields, because
 * some getters also store what they find.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RecordingHost.h"
#include "engine/core/Director.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"

namespace {

namespace fs = std::filesystem;

class RemoteSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fb()->reset();
        RemoteSettings::setBackend(nullptr);
    }
    void TearDown() override {
        // The host points to hostCalls, a member of this fixture, so it is replaced before the
        // fixture is destroyed.
        HostBridge::setHost(nullptr);
        RemoteSettings::setBackend(nullptr);
        fb()->reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    static RemoteSettings* fb() { return RemoteSettings::getInstance(); }
    void useHost(HostAnswers answers) {
        HostBridge::setHost(std::make_unique<RecordingHost>(std::move(answers), &hostCalls));
    }
    // Starts remote configuration over a settings file with these lines.
    void startWithFile(const std::string& content) {
        dir_ = fs::temp_directory_path() /
               ("vk-remote-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        const auto path = dir_ / "remote-config.ini";
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the backend gets the path. Opening it also empties an older file: a test that
        // calls this in a loop reuses one folder, and each pass must see its own line alone.
        std::ofstream(path) << content;
        RemoteSettings::setBackend(platform::createDesktopRemoteConfig(path.string()));
        fb()->startApp();
        fb()->startRemoteConfig();
    }

    std::vector<std::string> hostCalls;
    fs::path dir_;
};

TEST_F(RemoteSettingsTest, AdsNetworkFallsBackToTheHostKeyWhenNotStarted) {
    // The match is exact and case-sensitive: an empty, upper-case or unknown key gives admob. Even
    // yodo1, which a settings file may name as a network, is no host key.
    const std::pair<const char*, const char*> cases[] = {
        {"h_ads_network", "huawei"}, {"g_ads_network", "admob"}, {"", "admob"},
        {"H_ADS_NETWORK", "admob"},  {"yodo1", "admob"},
    };
    for (const auto& [key, network] : cases) {
        fb()->reset();
        useHost({key});
        EXPECT_EQ(fb()->getAdsNetwork(), network) << "host key '" << key << "'";
    }
}

TEST_F(RemoteSettingsTest, StartedRemoteConfigReadsTheDefaultsAtOnce) {
    useHost({"g_ads_network"});
    fb()->startApp();
    fb()->startRemoteConfig();
    EXPECT_TRUE(fb()->isStarted());
    EXPECT_EQ(fb()->adsNetwork, "admob");
    EXPECT_EQ(fb()->rewardTime, 300);
    EXPECT_EQ(fb()->privacyLink, RemoteSettings::builtInPrivacyLink());
    EXPECT_EQ(fb()->cpuNamesText, "");
    // Starting up may have asked the host, so the list is emptied to hold only what
    // getRewardTime() does.
    hostCalls.clear();
    EXPECT_EQ(fb()->getRewardTime(), 300);
    EXPECT_TRUE(hostCalls.empty()) << "the default answers without asking the host";

    fb()->reset();
    useHost({"h_ads_network"});
    fb()->startRemoteConfig();
    EXPECT_EQ(fb()->adsNetwork, "huawei");
}

TEST_F(RemoteSettingsTest, RewardTimeFallsBackToTheHostThenTo300) {
    // Only a positive answer counts, so 0 and -5 both give 300 while 1 is taken as it is.
    const std::pair<int, int> cases[] = {{0, 300}, {600, 600}, {-5, 300}, {1, 1}};
    for (const auto& [fromHost, expected] : cases) {
        fb()->reset();
        useHost({"", false, fromHost});
        EXPECT_EQ(fb()->getRewardTime(), expected) << "host " << fromHost;
        // A new host without a reset: the value already obtained must win, so 600 stays 600 and
        // doesn't become 42.
        useHost({"", false, 42});
        EXPECT_EQ(fb()->getRewardTime(), expected) << "kept once obtained";
    }
}

TEST_F(RemoteSettingsTest, DebugModeGivesTheTestUnitsAndLeavesTheFieldsAlone) {
    useHost({"", true});
    fb()->interstitialAdUnit = "ca-app-pub-1111111111111111/2222222222";
    EXPECT_EQ(fb()->getInterstitialAdUnit(), RemoteSettings::debugInterstitialAdUnit());
    // The reward unit's field is still empty here, and debug mode answers without filling it.
    EXPECT_EQ(fb()->getInterstitialRewardAdUnit(), RemoteSettings::debugInterstitialAdUnit());
    EXPECT_EQ(fb()->interstitialAdUnit, "ca-app-pub-1111111111111111/2222222222");
    EXPECT_EQ(fb()->interstitialRewardAdUnit, "");

    // Only the host changes, so the fields carry over. Outside debug mode a filled field is
    // returned as it is, while an empty one is set to the built-in unit, as the last check shows.
    useHost({"", false});
    EXPECT_EQ(fb()->getInterstitialAdUnit(), "ca-app-pub-1111111111111111/2222222222");
    EXPECT_EQ(fb()->getInterstitialRewardAdUnit(),
              RemoteSettings::builtInInterstitialRewardAdUnit());
    EXPECT_EQ(fb()->interstitialRewardAdUnit, RemoteSettings::builtInInterstitialRewardAdUnit());
}

TEST_F(RemoteSettingsTest, BuiltInUnitsHaveGooglesForm) {
    for (const char* unit : {RemoteSettings::builtInInterstitialAdUnit(),
                             RemoteSettings::builtInInterstitialRewardAdUnit(),
                             RemoteSettings::debugInterstitialAdUnit()}) {
        const std::string u = unit;
        // 11 characters of prefix, 16 of account, a slash at index 27 and 10 more make 38. A wrong
        // length ends the test here, before u[27] is read.
        ASSERT_EQ(u.size(), 38u) << u;
        EXPECT_EQ(u.substr(0, 11), "ca-app-pub-");
        EXPECT_EQ(u[27], '/');
    }
    EXPECT_EQ(std::string(RemoteSettings::builtInPrivacyLink()).rfind("https://", 0), 0u);
}

TEST_F(RemoteSettingsTest, SettingsFileValuesAreTheActiveValues) {
    useHost({"g_ads_network"});
    // Spaces around a key or value are trimmed, but those inside a value stay. A # makes a comment
    // at the start of a line, yet is part of the value in the link. The host key alone would give
    // admob, so yodo1 shows that the file wins.
    startWithFile(
        "# delivered earlier\n"
        "  g_ads_network = yodo1  \n"
        "rewardTime=120\n"
        "AD_ID_INTERSTITIAL = ca-app-pub-1234567890123456/1234567890\n"
        "INTERSTITIAL_REWARD_ID = ca-app-pub-1234567890123456/0987654321\n"
        "CPU_NAMES = Ana, Bel,Chams\n"
        "privacy_link = https://example.org/p#top\n"
        "this line has no equals sign\n");
    EXPECT_EQ(fb()->getAdsNetwork(), "yodo1");
    EXPECT_EQ(fb()->getRewardTime(), 120);
    EXPECT_EQ(fb()->getInterstitialAdUnit(), "ca-app-pub-1234567890123456/1234567890");
    EXPECT_EQ(fb()->getInterstitialRewardAdUnit(), "ca-app-pub-1234567890123456/0987654321");
    EXPECT_EQ(fb()->cpuNamesText, "Ana, Bel,Chams");
    EXPECT_EQ(HostBridge::getPrivacyUrl(), "https://example.org/p#top");
}

TEST_F(RemoteSettingsTest, BadRewardTimesAreTreatedAsNotGiven) {
    // A bad value must never leave free play on for the rest of the process.
    const std::pair<const char*, int> cases[] = {
        {"rewardTime = ten", 300}, {"rewardTime = -30", 300}, {"rewardTime = 12.5", 300},
        {"rewardTime = ", 300},    {"rewardTime = 0", 600},   {"rewardTime = +45", 45},
    };
    for (const auto& [line, expected] : cases) {
        fb()->reset();
        // The host offers 600 to tell two outcomes apart: text, a fraction, a negative number or
        // nothing leaves the default of 300 in force, while 0 is accepted as a value and passes
        // the choice on to the host.
        useHost({"", false, 600});
        startWithFile(std::string(line) + "\n");
        EXPECT_EQ(fb()->getRewardTime(), expected) << line;
    }
}

TEST_F(RemoteSettingsTest, AMissingFileMeansNothingWasDelivered) {
    RemoteSettings::setBackend(platform::createDesktopRemoteConfig("/nonexistent/vk/remote.ini"));
    fb()->startRemoteConfig();
    EXPECT_EQ(fb()->adsNetwork, "admob");
    EXPECT_EQ(fb()->getRewardTime(), 300);
    EXPECT_EQ(fb()->cpuNamesText, "");
    EXPECT_EQ(fb()->getInterstitialAdUnit(), RemoteSettings::builtInInterstitialAdUnit());
}

TEST_F(RemoteSettingsTest, OnlyAPlainHttpsPrivacyLinkIsOpened) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/privacy", "https://example.org/privacy"},
        {"http://example.org/privacy", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://example.org/a b", nullptr},
        {"https://", nullptr},
        {"", nullptr},
    };
    for (const auto& [link, opened] : cases) {
        // The field is set directly, without a backend, so the link has to be checked when it is
        // asked for and not just when a file is read.
        fb()->privacyLink = link;
        EXPECT_EQ(HostBridge::getPrivacyUrl(),
                  opened ? opened : RemoteSettings::builtInPrivacyLink())
            << link;
    }
}

}  // namespace
