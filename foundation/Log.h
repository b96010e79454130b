/*
 * Passes diagnostic text to a callback and then, as a time-stamped line, to an output file. The
 * formatting calls build their text in a per-thread area and then join the plain calls on one
 * path, where a silenced level or an empty text ends the work. All state is process-wide, and Init
 * clears the category names, so categories are registered after it.
 */
#pragma once

#include <cstdio>

namespace Tovarin::EngineCore {

// The engine's diagnostic channel: three levels (message, warning, error),
// 256 numbered categories, an optional output file and one callback per
// level. Every call is static; the log works before Init.
class Log
{
public:
    using Callback = void (*)(int category, char const *text);

    static constexpr int kCategoryCount = 256;
    // Holds 63 characters and the terminating zero; longer names are cut.
    static constexpr int kCategoryNameSize = 64;
    static constexpr int kFormatAreaSize = 8192;

    static void Init();
    static void Shutdown();

    static void Message(int category, char const *text);
    static void Warning(int category, char const *text);
    static void Error(int category, char const *text);

    static void MessageF(int category, char const *format, ...) __attribute__((format(printf, 2, 3)));
    static void WarningF(int category, char const *format, ...) __attribute__((format(printf, 2, 3)));
    static void ErrorF(int category, char const *format, ...) __attribute__((format(printf, 2, 3)));

    static void PrintInt(int category, int value);
    static void PrintFloat(int category, float value);

    static void Enable(bool enable);
    static bool IsEnabled();

    // Pushes nest, and each needs its own pop: the level speaks again only when its counter is
    // back at zero.
    static void PushDisableMessages();
    static void PushDisableWarnings();
    static void PushDisableErrors();
    static void PopDisableMessages();
    static void PopDisableWarnings();
    static void PopDisableErrors();

    // The log never closes the file; set null before closing it elsewhere.
    static void SetOutputFile(FILE *file);
    static void SetMessageCallback(Callback callback);
    static void SetWarningCallback(Callback callback);
    static void SetErrorCallback(Callback callback);

    static void RegisterCategory(int index, char const *name);
    static void UnregisterCategory(int index);
    static bool IsCategoryRegistered(int index);
    static char const *GetCategoryName(int index);

    static void Clear();
};

} // namespace Tovarin::EngineCore
