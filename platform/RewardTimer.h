#pragma once
// The reward timer: clears AdsManager::TIME_REWARDED_ADS once the reward time has run out. It
// runs on the engine's keyed timer, so only foreground time counts.

class RewardTimer {
  public:
    static RewardTimer* getInstance();
    static constexpr const char* kScheduleKey = "GlobalConfigSchedule";

    void schedule();
    void update(float dt);
    void unschedule();
    bool isScheduled() const;

  private:
    RewardTimer() = default;
};
