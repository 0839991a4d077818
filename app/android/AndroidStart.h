#pragma once
// What the Android front end takes from the host before the launch: the folder the game may write
// and the device's language. Kept apart from the JNI and SDL calls so that it can be tested.

#include <string>

#include "engine/core/Device.h"

namespace android_app {

struct StartSettings {
    // The writable folder, ending with '/'; empty when the host gave no absolute path.
    std::string writablePath;
    engine::LanguageType language = engine::LanguageType::ENGLISH;
};

// From the host's answers: its writable folder (used as given, with a '/' added when missing;
// a relative or empty answer is refused) and its locale name ("fr-FR", "ar"; empty means English).
StartSettings startSettings(const std::string& hostWritablePath, const std::string& hostLanguage);

}  // namespace android_app
