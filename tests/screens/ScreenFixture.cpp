/*
 * Builds the headless screen that each screen test runs on and takes it down again. SetUp fills a
 * picture directory with bare PNG headers, installs the headless engine on it, then puts fresh
 * process-wide services in place: host, statistics, saved match, ads and settings. TearDown resets
 * or clears them, as they outlive a single test. The tap and key helpers feed events straight into
 * the Director's dispatcher, so they need a scene already running to have an effect.
 */
#include "screens/ScreenFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/TextureCache.h"
#include "game/SavedMatch.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/MatchSaveStore.h"
#include "platform/RemoteSettings.h"
#include "platform/RewardTimer.h"
#include "platform/StatsStore.h"
#include "support/ProcessTempDir.h"
#include "support/TestServices.h"
#include "table/TableDriver.h"

void RecordingHost::showHRewardedVideo() {
    ++rewardedVideoCalls;
    // -1 stands for a key not stored yet, which is also the field's value before any call; the
    // counter tells the two apart.
    playersAtRewardedVideo =
        engine::Director::getInstance()->getStore()->getIntegerForKey("nbusers", -1);
    rewardedSeatsAtRewardedVideo = HostBridge::rewardedSeats();
}

void writeCataloguePictures(const std::string& dir) {
    std::ifstream catalogue(VK_PICTURE_CATALOGUE);
    ASSERT_TRUE(catalogue) << VK_PICTURE_CATALOGUE;
    std::string line;
    while (std::getline(catalogue, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name, res480;
        in >> name >> res480;
        unsigned w = 0, h = 0;
        // An entry such as 64x32 gives w = 64 and h = 32; a line whose second word is missing or
        // has another form is skipped.
        if (std::sscanf(res480.c_str(), "%ux%u", &w, &h) != 2) continue;
        auto path = std::filesystem::path(dir) / name;
        // Tests in one process share the directory, so later SetUps find the headers there and
        // write nothing.
        if (!std::filesystem::exists(path)) tabledriver::writePngHeader(path.string(), w, h);
    }
}

void ScreenTest::SetUp() {
    // One directory per process: tests run in parallel processes.
    pictures = testsupport::processTempDir("vk-screens-tests-");
    writeCataloguePictures(pictures);
    // The table's own placeholders exist already under these names; the catalogue wins because it
    // was written first.
    tabledriver::installHeadless(testServices(), pictures);
    previousSink_ = engine::setLogSink([](const std::string&) {});
    auto* s = ViewState::getInstance();
    s->visibleWidth = 480;
    s->visibleHeight = 320;
    s->centerX = 240;
    s->centerY = 160;
    s->handGapX = 0;
    auto recording = std::make_unique<RecordingHost>();
    // The raw pointer is taken before the move hands the object over; tests may use it until
    // TearDown clears the host.
    host = recording.get();
    HostBridge::setHost(std::move(recording));
    AdsManager::reset();
    RemoteSettings::getInstance()->reset();
    RewardTimer::getInstance()->unschedule();
    // No statistics and no saved match from an earlier test.
    platform::StatsStore::setInstance(std::make_unique<platform::StatsStore>(":memory:"));
    platform::MatchSaveStore::setInstance(std::make_unique<platform::MatchSaveStore>(":memory:"));
}

void ScreenTest::TearDown() {
    // The Director is reset while the host and the stores still exist, so whatever its scenes do
    // on the way out still finds them.
    engine::Director::getInstance()->reset();
    AdsManager::reset();
    RemoteSettings::getInstance()->reset();
    HostBridge::setHost(nullptr);
    HostBridge::setOpenTableHandler(nullptr);
    HostBridge::setRewardedSeats(4);
    platform::StatsStore::setInstance(nullptr);
    platform::MatchSaveStore::setInstance(nullptr);
    engine::setLogSink(previousSink_);
}

void ScreenTest::tapAt(engine::Vec2 at) {
    auto* e = engine::Director::getInstance()->getEventDispatcher();
    e->dispatchTouchBegan(7, at);
    e->dispatchTouchEnded(7, at);
}

void ScreenTest::tapNode(const engine::Node* node) {
    ASSERT_NE(node, nullptr);
    tapAt(tabledriver::worldCenter(node));
}

void ScreenTest::releaseBack() {
    auto* e = engine::Director::getInstance()->getEventDispatcher();
    e->dispatchKey(engine::KeyCode::KEY_BACK, true);
    e->dispatchKey(engine::KeyCode::KEY_BACK, false);
}
