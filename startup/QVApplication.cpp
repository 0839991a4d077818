/*
 * Sets up the picture scale, search paths, screen metrics, sound and ads through process-wide
 * singletons, runs the wait scene, and later stops or restarts the frame loop. launch() reads the
 * Director's frame size, so that must be set first, and it leaves its results in the QVShared
 * instance. The folder stored there is used again for the search paths, so the bucket is chosen
 * before them.
 */
#include "startup/QVApplication.h"

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "game/QVShared.h"
#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"
#include "platform/GameOptions.h"
#include "platform/QVJNIHelper.h"
#include "startup/QVWaitScene.h"
#include "startup/StartupMetrics.h"
#include "table/KorvelScene.h"

using namespace engine;

std::vector<std::string> QVApplication::searchPathsFor(const std::string& writable,
                                                       const std::string& bucket) {
    // The common folder comes before the bucket's own, and `writable` must end with a slash
    // because none is added.
    return {writable + "Resources", writable + "Resources/" + bucket};
}

bool QVApplication::launch() {
    auto* d = Director::getInstance();
    // The computer names come from the remote configuration, through the ads manager.
    if (!QVShared::cpuNamesSource)
        QVShared::cpuNamesSource = [] { return AdmobHelper::getPlayersNames(); };
    auto* s = QVShared::getInstance();

    d->setDisplayStats(false);
    d->setAnimationInterval(1.0 / 60);
    // Fixes the height at 320 points and lets the width follow the frame's shape; the visible size
    // read below depends on it.
    d->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FIXED_HEIGHT);

    const ResolutionBucket& bucket = resolutionBucketForHeight(d->getFrameSize().height);
    s->resolutionFolder = bucket.folder;
    // For a frame 1080 pixels high the bucket is res2048 and the scale min(2048/480, 1536/320),
    // about 4.27.
    d->setContentScaleFactor(contentScaleFor(bucket));

    auto* files = FileUtils::getInstance();
    files->setSearchPaths(searchPathsFor(files->getWritablePath(), s->resolutionFolder));

    const Size visible = d->getVisibleSize();
    s->visibleWidth = visible.width;
    s->visibleHeight = visible.height;
    // A 1920x1080 frame is about 569 points wide, which puts the centre near (284, 160).
    s->centerX = s->visibleWidth * 0.5f;
    s->centerY = s->visibleHeight * 0.5f;
    s->soundExt = "mp3";
    platform::applyAudioOptions(platform::GameOptions::load(d->getStore()), d->getAudio());

    AdmobHelper::SHOW_REWARDED_ADS = QVJNIHelper::isRewardEnabled();
    engine::logInfo(" QUORIV: rewarded ads %s", AdmobHelper::SHOW_REWARDED_ADS ? "on" : "off");

    // A watched rewarded ad opens the table over whatever is shown; the players were stored by
    // the watch-ad dialog.
    QVJNIHelper::setOpenTableHandler(
        [] { Director::getInstance()->pushSceneWithFade(KorvelScene::createScene(), 0.3f); });

    if (QVJNIHelper::isGooglePlayServicesAvailable()) {
        FirebaseHelper::getInstance()->QVFBInitialize();
        FirebaseHelper::getInstance()->QVFBInitRemoteConfig();
    }
    const std::string network = FirebaseHelper::getInstance()->getAdsNetwork();
    // With either of these two networks none of the four calls below runs.
    if (network != "huawei" && network != "yodo1") {
        AdmobHelper::setTestDeviceIds(s->testDeviceIds);
        AdmobHelper::initAdmob();
        AdmobHelper::initInterstitial();
        AdmobHelper::initInterstitialReward();
    }

    // Comes last, so the scene is created with the metrics, search paths and ad switch already in
    // place.
    d->runWithScene(QVWaitScene::createScene());
    return true;
}

void QVApplication::enterBackground() {
    Director::getInstance()->stopAnimation();
}

void QVApplication::enterForeground() {
    Director::getInstance()->startAnimation();
    engine::logDebug(" QUORIV: back in the foreground");
    engine::logDebug(" QUORIV: frame loop restarted");
}
