/*
 * Ends the reward period with a timer on the Director's scheduler, whose length in seconds comes
 * from FirebaseHelper. When it fires, update() clears the rewarded-ads flag and removes the timer,
 * so one schedule() leads to one expiry. schedule() does not raise the flag itself.
 */
#include "platform/GlobalConfig.h"

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"

GlobalConfig* GlobalConfig::getInstance() {
    static GlobalConfig* instance = new GlobalConfig();  // lives until the process ends
    return instance;
}

void GlobalConfig::schedule() {
    const float seconds = static_cast<float>(FirebaseHelper::getInstance()->getRewardTime());
    // Scheduling the key again while it runs keeps the elapsed time: the period is not extended.
    engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { update(dt); },
                                                              this, seconds, false, kScheduleKey);
    engine::logDebug(" QUORIV: reward timer scheduled for %.0f s", seconds);
}

void GlobalConfig::update(float /*dt*/) {
    engine::logDebug(" QUORIV: reward time is over");
    AdmobHelper::TIME_REWARDED_ADS = false;
    unschedule();
}

void GlobalConfig::unschedule() {
    // The key and target must be the pair that schedule() registered, as the scheduler finds the
    // timer by both.
    engine::Director::getInstance()->getScheduler()->unschedule(kScheduleKey, this);
    engine::logDebug(" QUORIV: reward timer stopped");
}

bool GlobalConfig::isScheduled() const {
    return engine::Director::getInstance()->getScheduler()->isScheduled(kScheduleKey, this);
}
