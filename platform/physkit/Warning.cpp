#include "platform/physkit/Warning.h"

#include <cstdarg>
#include <cstdio>

namespace PK {

namespace {
WarningHook gWarningHook = nullptr;
} // namespace

void SetWarningHook(WarningHook hook) { gWarningHook = hook; }

void Warn(char const *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (gWarningHook != nullptr)
        gWarningHook(line);
    else
        fprintf(stderr, "%s\n", line);
}

} // namespace PK
