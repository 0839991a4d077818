// The logcat sink against Debian's build of the Android log library, which writes what logcat
// would show to standard error, from the info priority up (so the lines here are sent as info).

#include <android/log.h>
#include <gtest/gtest.h>

#include <string>

#include "app/android/LogcatSink.h"

namespace {

TEST(LogcatSink, EachLineGoesOutAsItIsUnderTheGameTag) {
    const engine::LogSink sink = android_app::logcatSink(ANDROID_LOG_INFO);
    const std::string lines[] = {" QUORIV: isRewardEnabled 1", "100% done, %s %n stay as they are",
                                 " QUORIV FB: key \"g_ads_network\" = admob"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        testing::internal::CaptureStderr();
        sink(line);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.rfind(std::string(android_app::kLogTag) + " I ", 0), 0u) << out;
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
    }
}

}  // namespace
