/*
 * Brings the game from a prepared view to its first scene, then pauses and resumes the frame loop.
 * launch() works through the shared ViewState: the frame height picks the picture bucket, whose
 * folder feeds both the search paths and the extractor, and the visible size stored there is what
 * WaitScene lays itself out and measures the table with. The order matters, because creating that
 * scene already triggers the extraction.
 */
#include "startup/Application.h"

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/GameOptions.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"
#include "resources/ResourceExtractor.h"
#include "startup/ProcessObjects.h"
#include "startup/StartupMetrics.h"
#include "startup/WaitScene.h"
#include "table/TableScene.h"

using namespace engine;

std::vector<std::string> Application::searchPathsFor(const std::string& writable,
                                                     const std::string& bucket) {
    // No separator is added, so "/data/" with "res1024" gives "/data/Resources" and
    // "/data/Resources/res1024".
    return {writable + "Resources", writable + "Resources/" + bucket};
}

bool Application::launch() {
    auto* d = &objects_.director();
    // The computer names come from the remote configuration, through the ads manager.
    if (!ViewState::cpuNamesSource)
        ViewState::cpuNamesSource = [] { return AdsManager::getPlayersNames(); };
    auto* s = &objects_.view();

    d->setDisplayStats(false);
    d->setAnimationInterval(1.0 / 60);
    d->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FIXED_HEIGHT);

    // A frame 720 pixels high is above 320 but not above 768, so it gets res1024 and the scale
    // min(1024/480, 768/320), about 2.13.
    const ResolutionBucket& bucket = resolutionBucketForHeight(d->getFrameSize().height);
    s->resolutionFolder = bucket.folder;
    d->setContentScaleFactor(contentScaleFor(bucket));

    auto* files = &objects_.files();
    files->setSearchPaths(searchPathsFor(files->getWritablePath(), s->resolutionFolder));
    // Extraction (in the wait scene) and the repair of a damaged file write through the host.
    ResourceExtractor::configure(
        {s->resolutionFolder,
         [](const std::string& path) { HostBridge::removeDirectory(path, false); },
         &HostBridge::saveToFileBsq});

    // Read only after the design resolution is set, since it is in design points: a 1280x720 frame
    // gives 320 high and about 569 wide.
    const Size visible = d->getVisibleSize();
    s->visibleWidth = visible.width;
    s->visibleHeight = visible.height;
    s->centerX = s->visibleWidth * 0.5f;
    s->centerY = s->visibleHeight * 0.5f;
    s->soundExt = "mp3";
    platform::applyAudioOptions(platform::GameOptions::load(d->getStore()), d->getAudio());

    AdsManager::SHOW_REWARDED_ADS = HostBridge::isRewardEnabled();
    engine::logInfo(" QUORIV: rewarded ads %s", AdsManager::SHOW_REWARDED_ADS ? "on" : "off");

    // A watched rewarded ad opens the table over whatever is shown, with the seat count the
    // watch-ad dialog told the bridge before the host showed the ad.
    HostBridge::setOpenTableHandler([d, &objects = objects_](int players) {
        // The options are loaded when the handler fires, so the table gets those stored by then.
        // The captured objects must outlive the handler; the ProcessObjects destructor clears it.
        d->pushSceneWithFade(
            TableScene::createScene(
                objects, {players, platform::GameOptions::load(d->getStore()), std::nullopt}),
            0.3f);
    });

    RemoteSettings& remote = objects_.remote();
    // Without Google Play services neither start call runs, yet the network name is still asked
    // for below.
    if (HostBridge::isGooglePlayServicesAvailable()) {
        remote.startApp();
        remote.startRemoteConfig();
    }
    const std::string network = remote.getAdsNetwork();
    // Any other name, an empty one included, starts the ads.
    if (network != "huawei" && network != "yodo1") {
        AdsManager::setTestDeviceIds(s->testDeviceIds);
        AdsManager::initAds();
        AdsManager::initInterstitial();
        AdsManager::initInterstitialReward();
    }

    d->runWithScene(WaitScene::createScene(objects_));
    return true;
}

void Application::enterBackground() {
    objects_.director().stopAnimation();
}

void Application::enterForeground() {
    objects_.director().startAnimation();
    engine::logDebug(" QUORIV: back in the foreground");
    engine::logDebug(" QUORIV: frame loop restarted");
}
