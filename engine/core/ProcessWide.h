#pragma once
// The one instance of a class the whole process shares, made and destroyed by its owner (the
// engine's objects by EngineObjects, the game's by the application's ProcessObjects) and never
// on first use. getInstance() outside that lifetime is a programming error: it says which object
// was asked for and ends the process, where a pointer kept past the end would read freed memory.

#include <atomic>
#include <typeinfo>

namespace engine {

[[noreturn]] void missingProcessObject(const char* typeName);

template <class T>
class ProcessWide {
  public:
    // The installed instance; ends the process when there is none.
    static T* getInstance() {
        T* instance = slot_.load(std::memory_order_acquire);
        if (!instance) missingProcessObject(typeid(T).name());
        return instance;
    }
    // The installed instance or null: for code that may run outside the owner's lifetime (a
    // node released after it, a call-back of the host's thread).
    static T* installed() { return slot_.load(std::memory_order_acquire); }
    // For the owner only: installs `instance` (null uninstalls).
    static void install(T* instance) { slot_.store(instance, std::memory_order_release); }

  private:
    static inline std::atomic<T*> slot_{nullptr};
};

}  // namespace engine
