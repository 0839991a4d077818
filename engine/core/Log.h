#pragma once
// Formatted lines through the engine's log, each with a level. Lines below the threshold are
// dropped before formatting; the threshold starts at Warning, so a normal run is quiet and only
// problems reach the terminal. The sink defaults to standard error; tests and the desktop front
// end may redirect it.

#include <functional>
#include <optional>
#include <string>

namespace engine {

// From the most to the least important; a threshold keeps its own level and those above it.
enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

using LogSink = std::function<void(const std::string& line)>;

void logAt(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line about something that went wrong: the same as logWarning.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For a failure that repeats on every write while its cause lasts (a full disk, a read-only
// file): the warning is logged the first time `condition` is named in this process and dropped
// after that, whoever names it. True when this call logged it.
bool logOncePer(const std::string& condition, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The condition a failed system call's errno stands for: "disk full" (no space, or over the
// quota), "read-only" (a read-only file system, or no permission), else the error's own text.
std::string writeFailureCondition(int error);

// Installs a sink and returns the previous one; an empty sink restores standard error.
LogSink setLogSink(LogSink sink);

// Sets the threshold and returns the previous one.
LogLevel setLogLevel(LogLevel level);
LogLevel logLevel();
bool logEnabled(LogLevel level);

// "error", "warning", "info" or "debug" (any case); none for anything else.
std::optional<LogLevel> parseLogLevel(const char* text);

// Raises or lowers the threshold for one scope (a test that looks at debug lines).
class ScopedLogLevel {
  public:
    explicit ScopedLogLevel(LogLevel level) : previous_(setLogLevel(level)) {}
    ~ScopedLogLevel() { setLogLevel(previous_); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

  private:
    LogLevel previous_;
};

}  // namespace engine
