#include "script/AIStack.h"

namespace Tovarin::EngineCore {

// Fills a plug-in's engine API object with the engine's numbered callbacks.
// The native engine API table is not part of the engine yet: there is nothing
// to hand over, which is not a failure.
bool AIStack::RegisterNativeAPICallbacks(KVRX::AIEngineAPI *api) { return api != nullptr; }

} // namespace Tovarin::EngineCore
