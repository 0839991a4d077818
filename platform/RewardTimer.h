#pragma once
// The reward timer: clears AdsManager::TIME_REWARDED_ADS once the reward time has run out. It
// runs on the engine's keyed timer, so only foreground time counts.

#include "engine/core/ProcessWide.h"

// Process-wide through ProcessObjects (getInstance() is the one it made).
class RewardTimer : public engine::ProcessWide<RewardTimer> {
  public:
    static constexpr const char* kScheduleKey = "GlobalConfigSchedule";

    void schedule();
    void update(float dt);
    void unschedule();
    bool isScheduled() const;
};
