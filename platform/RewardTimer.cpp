/*
 * Ends the rewarded period: schedule() starts a keyed engine timer with the length RemoteSettings
 * gives, and update() clears the flag when it fires. Setting the flag is left to the caller.
 */
#include "platform/RewardTimer.h"

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "platform/AdsManager.h"
#include "platform/RemoteSettings.h"

void RewardTimer::schedule() {
    const float seconds = static_cast<float>(RemoteSettings::getInstance()->getRewardTime());
    // Scheduling the key again while it runs keeps the elapsed time: the period is not extended.
    engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { update(dt); },
                                                              this, seconds, false, kScheduleKey);
    engine::logDebug(" QUORIV: reward timer scheduled for %.0f s", seconds);
}

void RewardTimer::update(float /*dt*/) {
    engine::logDebug(" QUORIV: reward time is over");
    AdsManager::TIME_REWARDED_ADS = false;
    // Stops the timer at its first firing, so one schedule() gives one period.
    unschedule();
}

void RewardTimer::unschedule() {
    // The key and this object together name the timer, so both must match those given in
    // schedule().
    engine::Director::getInstance()->getScheduler()->unschedule(kScheduleKey, this);
    engine::logDebug(" QUORIV: reward timer stopped");
}

bool RewardTimer::isScheduled() const {
    return engine::Director::getInstance()->getScheduler()->isScheduled(kScheduleKey, this);
}
