#pragma once

// How the plug-in's script callbacks read their arguments and check their
// preconditions. An argument past the count reads as nil.

#include "plugin/core/Log.h"
#include "script/plugin/KVRX.h"

namespace CallbackArguments {

inline KVRX::AIVariable At(int count, KVRX::AIVariable const *arguments, int index)
{
    return index >= 0 && index < count ? arguments[index] : KVRX::AIVariable();
}
// A number: a number's value, a text's parsed value, 0 from anything else.
inline float ReadNumber(int count, KVRX::AIVariable const *arguments, int index)
{
    return At(count, arguments, index).GetNumberValue();
}
// An index or count: the number truncated toward zero.
inline int ReadInt(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<int>(At(count, arguments, index));
}
// A boolean: a boolean's value; nil is false and any other value true.
inline bool ReadBoolean(int count, KVRX::AIVariable const *arguments, int index)
{
    return At(count, arguments, index).GetBooleanValue();
}
// A text: a text ("" for a null one), a number's "%g" text, null from
// anything else.
inline char const *ReadString(int count, KVRX::AIVariable const *arguments, int index)
{
    if (index < 0 || index >= count)
        return nullptr;
    return arguments[index].GetStringValue();
}

} // namespace CallbackArguments

// A failed precondition: logged with the check's text, the callback's name
// and the check's line number; the callback returns without results.
#define KESSUM_API_CHECK(condition, text, callback, line)                                                    \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            LogError("API check failed: %s (%s:%d)", text, callback, line);                                  \
            return 0;                                                                                        \
        }                                                                                                    \
    } while (false)
