#pragma once

// The kit's warnings: one line each, naming the object and the problem. The
// plug-in sends them to its log; without a hook they go to the standard
// error stream. Window thread only, as the rest of the kit.

namespace PK {

using WarningHook = void (*)(char const *line);

// Null restores the standard error stream.
void SetWarningHook(WarningHook hook);
void Warn(char const *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace PK
