#pragma once
// The engine's log on Android: every line goes to logcat under the tag "VornaKorvel", at debug
// priority.

#include "engine/core/Log.h"

namespace android_app {

inline constexpr const char* kLogTag = "VornaKorvel";

engine::LogSink logcatSink();

}  // namespace android_app
