#pragma once
// One copy of the game per data directory. Two copies on one settings file would each save their
// own match over the other's after every move and count the statistics of neither as the player
// saw them; the second copy is refused at start instead, before it has read or written anything.

#include <string>

namespace desktop {

class InstanceLock {
  public:
    // Takes the lock file `directory`/instance.lock (an advisory lock of the system, let go when
    // the process ends in whatever way, so a killed copy never leaves a stale lock). On failure
    // `held()` is false and `why()` says in one line what stands in the way.
    explicit InstanceLock(const std::string& directory);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return held_; }
    const std::string& why() const { return why_; }

  private:
    int fd_ = -1;
    bool held_ = false;
    std::string why_;
};

}  // namespace desktop
