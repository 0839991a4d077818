/*
 * Turns printf-style calls into single lines for a replaceable sink or standard error. The
 * variadic functions all end in emit, which tests the threshold, formats into a fixed buffer and
 * then takes the sink's lock to write. The threshold is atomic, so emit drops a line without
 * formatting or locking. logOncePer puts a process-wide set of conditions already named in front
 * of the same path.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace engine {
namespace {
// Built at first use, like the sink and the threshold below, so logging works during static
// initialisation too.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sinkRef() {
    static LogSink sink;
    return sink;
}
std::atomic<int>& threshold() {
    static std::atomic<int> level{static_cast<int>(LogLevel::Warning)};
    return level;
}

void emit(LogLevel level, const char* format, va_list args) {
    if (!logEnabled(level)) return;
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    // The lock is held while the sink runs, so a sink must not log a line that passes the
    // threshold or call setLogSink: the mutex is not recursive. Lines over 2047 bytes arrive cut.
    std::lock_guard lock(sinkMutex());
    if (sinkRef()) {
        sinkRef()(buffer);
    } else {
        std::fprintf(stderr, "%s\n", buffer);
    }
}
}  // namespace

// A macro because va_start has to run in the variadic function itself; it expects the last named
// parameter to be called format.
#define VK_LOG_FORWARD(level)    \
    va_list args;                \
    va_start(args, format);      \
    emit((level), format, args); \
    va_end(args)

void logAt(LogLevel level, const char* format, ...) {
    VK_LOG_FORWARD(level);
}
void logError(const char* format, ...) {
    VK_LOG_FORWARD(LogLevel::Error);
}
void logWarning(const char* format, ...) {
    VK_LOG_FORWARD(LogLevel::Warning);
}
void logInfo(const char* format, ...) {
    VK_LOG_FORWARD(LogLevel::Info);
}
void logDebug(const char* format, ...) {
    VK_LOG_FORWARD(LogLevel::Debug);
}
void log(const char* format, ...) {
    VK_LOG_FORWARD(LogLevel::Warning);
}

#undef VK_LOG_FORWARD

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(sinkRef(), std::move(sink));
}

LogLevel setLogLevel(LogLevel level) {
    return static_cast<LogLevel>(threshold().exchange(static_cast<int>(level)));
}

LogLevel logLevel() {
    return static_cast<LogLevel>(threshold().load());
}

bool logEnabled(LogLevel level) {
    // With the threshold at Warning (1), Error (0) passes and Info (2) does not.
    return static_cast<int>(level) <= threshold().load(std::memory_order_relaxed);
}

std::optional<LogLevel> parseLogLevel(const char* text) {
    if (!text) return std::nullopt;
    std::string lower;
    // The cast matters: tolower is undefined for negative char values.
    for (const char* c = text; *c; ++c)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
        {"error", LogLevel::Error},
        {"warning", LogLevel::Warning},
        {"info", LogLevel::Info},
        {"debug", LogLevel::Debug},
    };
    for (const auto& [name, level] : kNames)
        if (lower == name) return level;
    return std::nullopt;
}

}  // namespace engine

namespace engine {

bool logOncePer(const std::string& condition, const char* format, ...) {
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        // Testing and recording are one step under the lock, so of two threads naming a condition
        // at once one goes on. The lock is released before emit takes the sink's.
        std::lock_guard lock(mutex);
        if (!said.insert(condition).second) return false;
    }
    va_list args;
    va_start(args, format);
    emit(LogLevel::Warning, format, args);
    va_end(args);
    return true;
}

std::string writeFailureCondition(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "disk full";
        case EROFS:
        case EACCES:
        case EPERM:
            return "read-only";
        default:
            return std::strerror(error);
    }
}

}  // namespace engine
