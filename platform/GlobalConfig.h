#pragma once
// The reward timer: clears AdmobHelper::TIME_REWARDED_ADS once the reward time has run out. It
// runs on the engine's keyed timer, so only foreground time counts.

class GlobalConfig {
  public:
    static GlobalConfig* getInstance();
    static constexpr const char* kScheduleKey = "GlobalConfigSchedule";

    void schedule();
    void update(float dt);
    void unschedule();
    bool isScheduled() const;

  private:
    GlobalConfig() = default;
};
