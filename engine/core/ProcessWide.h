#pragma once
// The one instance of a class the whole process shares, made and destroyed by its owner (the
// engine's objects by EngineObjects, the game's by the application's ProcessObjects) and never
// on first use. getInstance() outside that lifetime is a programming error: it says which object
// was asked for and ends the process, where a pointer kept past the end would read freed memory.

#include <typeinfo>

namespace engine {

[[noreturn]] void missingProcessObject(const char* typeName);

template <class T>
class ProcessWide {
  public:
    // The installed instance; ends the process when there is none.
    static T* getInstance() {
        if (!slot_) missingProcessObject(typeid(T).name());
        return slot_;
    }
    // The installed instance or null (for code that runs while its owner is being destroyed).
    static T* installed() { return slot_; }
    // For the owner only: installs `instance` (null uninstalls).
    static void install(T* instance) { slot_ = instance; }

  private:
    static inline T* slot_ = nullptr;
};

}  // namespace engine
