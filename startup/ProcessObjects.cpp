#include "startup/ProcessObjects.h"

#include "engine/core/Director.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/MatchSaveStore.h"
#include "platform/PlayerRecords.h"
#include "platform/RemoteSettings.h"
#include "platform/RewardTimer.h"
#include "platform/StatsStore.h"
#include "ui/LanguageManager.h"
#include "ui/PlayerSettings.h"

ProcessObjects::ProcessObjects()
    : strings_(
          std::make_unique<LanguageManager>(engine_.director().getDevice()->getCurrentLanguage())),
      view_(std::make_unique<ViewState>()),
      remote_(std::make_unique<RemoteSettings>()),
      rewardTimer_(std::make_unique<RewardTimer>()) {
    LanguageManager::install(strings_.get());
    ViewState::install(view_.get());
    RemoteSettings::install(remote_.get());
    RewardTimer::install(rewardTimer_.get());
}

ProcessObjects::~ProcessObjects() {
    // Scenes end first, while everything they may use on their way out is still there.
    engine_.director().reset();
    // The host's bridge and the ads SDK go back to the desktop stand-ins: an installed host (the
    // Java side's) is released while the engine is still there.
    HostBridge::setOpenTableHandler(nullptr);
    HostBridge::setRewardedSeats(4);
    HostBridge::setHost(nullptr);
    AdsManager::setSdk(nullptr);
    platform::MatchSaveStore::setInstance(nullptr);
    platform::StatsStore::setInstance(nullptr);
    // The Director's reset above stopped its timer.
    RewardTimer::install(nullptr);
    rewardTimer_.reset();
    RemoteSettings::install(nullptr);
    remote_.reset();
    // The screen metrics (no nodes: each table's own pieces went with its scene).
    ViewState::install(nullptr);
    view_.reset();
    LanguageManager::install(nullptr);
    strings_.reset();
    // engine_ goes last (its own order: the picture sizes, the Director, file access).
}

void ProcessObjects::setDevice(std::unique_ptr<engine::Device> device) {
    engine_.director().setDevice(std::move(device));
    // The language chosen on the options screen (in the settings store), else the device's.
    auto strings = std::make_unique<LanguageManager>(playersettings::language());
    LanguageManager::install(strings.get());
    strings_ = std::move(strings);
}

void ProcessObjects::openPlayerRecords(const std::string& path) {
    platform::installPlayerRecords(path);
}

platform::StatsStore* ProcessObjects::stats() {
    return platform::StatsStore::installed();
}

platform::MatchSaveStore* ProcessObjects::saves() {
    return platform::MatchSaveStore::installed();
}
