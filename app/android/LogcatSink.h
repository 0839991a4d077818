#pragma once
// The engine's log on Android: every line goes to logcat under the tag "VornaKorvel", at debug
// priority unless told otherwise (an android_LogPriority value).

#include "engine/core/Log.h"

namespace android_app {

inline constexpr const char* kLogTag = "VornaKorvel";

engine::LogSink logcatSink(int priority = 3 /* ANDROID_LOG_DEBUG */);

}  // namespace android_app
