/*
 * Formats log lines and decides where each goes. WriteLog puts the prefix and text in one buffer,
 * then either queues the line when the caller is off the window thread or asks the innermost
 * LogCounter and passes it to WriteEngineLog. Queued lines come back to WriteEngineLog when the
 * event queue is drained, without passing a counter. With the visual log on, WriteEngineLog also
 * queues a shortened copy for the label.
 */
#include "plugin/core/Log.h"

#include "plugin/core/EngineCalls.h"
#include "plugin/core/Events.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kLogLineSize = 1024;
constexpr char kLogPrefix[] = "KM: ";
// The array's size includes the terminator, so 5 - 1 = 4 characters.
constexpr size_t kLogPrefixLength = sizeof(kLogPrefix) - 1;
// Visual log lines keep at most this many characters.
constexpr size_t kVisualLogLength = 99;

std::atomic<bool> gVisualLog{false};
// The innermost live counter; touched on the window thread only.
LogCounter *gLogCounter = nullptr;

// The first call records its own thread as the window thread, which holds until SetWindowThread
// replaces it.
std::thread::id &WindowThread()
{
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Formats the line behind the prefix (cut to the buffer) and hands it on.
void WriteLog(bool warning, char const *format, va_list arguments)
{
    char line[kLogLineSize];
    memcpy(line, kLogPrefix, kLogPrefixLength);
    // The prefix leaves 1024 - 4 = 1020 bytes, so up to 1019 characters and the terminator fit and
    // the rest is cut. A negative result is a formatting error, and the line is dropped.
    if (vsnprintf(line + kLogPrefixLength, sizeof(line) - kLogPrefixLength, format, arguments) < 0)
        return;
    // This test comes before the counter is looked at, because gLogCounter is a plain pointer with
    // no lock and belongs to the window thread.
    if (!IsWindowThread()) {
        Events::PushDeferredLogLine(warning, line);
        return;
    }
    if (warning && gLogCounter != nullptr && !gLogCounter->Count())
        return;
    WriteEngineLog(warning, line);
}

} // namespace

void WriteEngineLog(bool warning, char const *line)
{
    CallEngine(warning ? &KVRX::AIEngineAPI::log_warning : &KVRX::AIEngineAPI::log_message,
               {KVRX::AIVariable(line)});
    if (!gVisualLog.load())
        return;
    char text[kVisualLogLength + 1];
    // The prefix is taken off before measuring, so the 99 characters are all message text.
    char const *body = strncmp(line, kLogPrefix, kLogPrefixLength) == 0 ? line + kLogPrefixLength : line;
    size_t const length = strnlen(body, kVisualLogLength);
    memcpy(text, body, length);
    text[length] = '\0';
    // At most 99 + 1 = 100 bytes, exactly what an event record accepts; raising kVisualLogLength
    // alone would make the queue refuse long lines.
    Events::PushLogLine(text, static_cast<int>(length + 1));
}

void LogMessage(char const *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLog(false, format, arguments);
    va_end(arguments);
}

void LogWarning(char const *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLog(true, format, arguments);
    va_end(arguments);
}

void LogError(char const *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLog(true, format, arguments);
    va_end(arguments);
}

// Live counters form a chain through pOuter, with the newest in front. They must be destroyed in
// reverse order of creation, as local variables are, since the destructor puts the saved outer one
// back.
LogCounter::LogCounter(bool holdBack) : pOuter(gLogCounter), bHoldBack(holdBack) { gLogCounter = this; }

LogCounter::~LogCounter() { gLogCounter = pOuter; }

bool LogCounter::Count()
{
    // Adds to one of the two totals, depending on the mode. An outer counter is not told, so it
    // misses the warnings logged while an inner one is alive.
    ++(bHoldBack ? iHeldBack : iWritten);
    return !bHoldBack;
}

void EnableVisualLog(bool enable) { gVisualLog.store(enable); }

bool IsVisualLogEnabled() { return gVisualLog.load(); }

void SetWindowThread() { WindowThread() = std::this_thread::get_id(); }

bool IsWindowThread() { return WindowThread() == std::this_thread::get_id(); }
