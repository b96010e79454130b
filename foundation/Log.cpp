#include "foundation/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace Tovarin::EngineCore {

namespace {

enum Level { kLevelMessage, kLevelWarning, kLevelError, kLevelCount };

// The enable flag and the silencing counters are read by any thread that
// logs; the counters are 8-bit and wrap as pushes and pops are paired.
std::atomic<bool> bEnabled{true};
std::atomic<uint8_t> aDisableCounters[kLevelCount]{};
std::atomic<FILE *> pOutputFile{nullptr};
std::atomic<Log::Callback> aCallbacks[kLevelCount]{};

char aCategoryNames[Log::kCategoryCount][Log::kCategoryNameSize];

char const *const kLineFormats[kLevelCount] = {
    "[%02d/%02d %02d:%02d:%02d] ... %s\n",
    "[%02d/%02d %02d:%02d:%02d] !!! %s\n",
    "[%02d/%02d %02d:%02d:%02d] XXX %s\n",
};

bool IsLevelSilent(Level level)
{
    return !bEnabled.load(std::memory_order_relaxed) ||
           aDisableCounters[level].load(std::memory_order_relaxed) != 0;
}

bool IsValidCategory(int index) { return index >= 0 && index < Log::kCategoryCount; }

void Write(Level level, int category, char const *text)
{
    if (IsLevelSilent(level) || text == nullptr || text[0] == '\0')
        return;

    if (Log::Callback callback = aCallbacks[level].load())
        callback(category, text);

    FILE *file = pOutputFile.load();
    if (file == nullptr)
        return;

    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // One formatted write per line, then a flush, so lines from two threads
    // never interleave inside a line and a crash loses nothing written.
    fprintf(file, kLineFormats[level], local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec, text);
    fflush(file);
}

// Each thread formats in its own area, so two threads logging at once never
// overwrite each other's text; a longer text is cut at the area's size.
void WriteFormatted(Level level, int category, char const *format, va_list args)
{
    if (IsLevelSilent(level) || format == nullptr || format[0] == '\0')
        return;
    thread_local char area[Log::kFormatAreaSize];
    vsnprintf(area, sizeof(area), format, args);
    Write(level, category, area);
}

} // namespace

void Log::Init()
{
    memset(aCategoryNames, 0, sizeof(aCategoryNames));
    RegisterCategory(0, "None");
}

void Log::Shutdown() { memset(aCategoryNames, 0, sizeof(aCategoryNames)); }

void Log::Message(int category, char const *text) { Write(kLevelMessage, category, text); }
void Log::Warning(int category, char const *text) { Write(kLevelWarning, category, text); }
void Log::Error(int category, char const *text) { Write(kLevelError, category, text); }

void Log::MessageF(int category, char const *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted(kLevelMessage, category, format, args);
    va_end(args);
}

void Log::WarningF(int category, char const *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted(kLevelWarning, category, format, args);
    va_end(args);
}

void Log::ErrorF(int category, char const *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted(kLevelError, category, format, args);
    va_end(args);
}

void Log::PrintInt(int category, int value) { MessageF(category, "%d\n", value); }
void Log::PrintFloat(int category, float value) { MessageF(category, "%f\n", static_cast<double>(value)); }

void Log::Enable(bool enable) { bEnabled = enable; }
bool Log::IsEnabled() { return bEnabled; }

void Log::PushDisableMessages() { ++aDisableCounters[kLevelMessage]; }
void Log::PushDisableWarnings() { ++aDisableCounters[kLevelWarning]; }
void Log::PushDisableErrors() { ++aDisableCounters[kLevelError]; }
void Log::PopDisableMessages() { --aDisableCounters[kLevelMessage]; }
void Log::PopDisableWarnings() { --aDisableCounters[kLevelWarning]; }
void Log::PopDisableErrors() { --aDisableCounters[kLevelError]; }

void Log::SetOutputFile(FILE *file) { pOutputFile = file; }
void Log::SetMessageCallback(Callback callback) { aCallbacks[kLevelMessage] = callback; }
void Log::SetWarningCallback(Callback callback) { aCallbacks[kLevelWarning] = callback; }
void Log::SetErrorCallback(Callback callback) { aCallbacks[kLevelError] = callback; }

// Out-of-range category numbers are refused rather than indexing outside the
// table; the first name registered for a number wins.
void Log::RegisterCategory(int index, char const *name)
{
    if (!IsValidCategory(index) || name == nullptr || IsCategoryRegistered(index))
        return;
    memset(aCategoryNames[index], 0, kCategoryNameSize);
    strncpy(aCategoryNames[index], name, kCategoryNameSize - 1);
}

void Log::UnregisterCategory(int index)
{
    if (IsCategoryRegistered(index))
        memset(aCategoryNames[index], 0, kCategoryNameSize);
}

bool Log::IsCategoryRegistered(int index) { return IsValidCategory(index) && aCategoryNames[index][0] != '\0'; }

char const *Log::GetCategoryName(int index) { return IsValidCategory(index) ? aCategoryNames[index] : ""; }

void Log::Clear() {}

} // namespace Tovarin::EngineCore
