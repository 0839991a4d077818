#include "app/android/LogcatSink.h"

#include <android/log.h>

namespace android_app {

static_assert(ANDROID_LOG_DEBUG == 3, "the default priority of logcatSink is debug");

engine::LogSink logcatSink(int priority) {
    return [priority](const std::string& line) {
        // The line is text, never a format: a '%' in it is printed as it is.
        __android_log_print(priority, kLogTag, "%s", line.c_str());
    };
}

}  // namespace android_app
