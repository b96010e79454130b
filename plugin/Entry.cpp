// The library's one exported symbol: the engine takes the plug-in object
// through it.

#include "plugin/Kessum.h"

extern "C" __attribute__((visibility("default"))) KVRX::Plugin *GetPlugin() { return &Kessum::GetInstance(); }

namespace {

// The instance is built when the library loads, not at the first call.
[[maybe_unused]] Kessum &gLoadedInstance = Kessum::GetInstance();

} // namespace
