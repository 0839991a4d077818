#include "app/android/LogcatSink.h"

#include <android/log.h>

namespace android_app {

engine::LogSink logcatSink() {
    return [](const std::string& line) {
        // The line is text, never a format: a '%' in it is printed as it is.
        __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "%s", line.c_str());
    };
}

}  // namespace android_app
