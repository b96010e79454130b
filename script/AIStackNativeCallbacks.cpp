#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPI.h"

namespace Tovarin::EngineCore {

// Fills an engine API object (the engine's own or a plug-in's) with the
// engine's numbered callbacks.
bool AIStack::RegisterNativeAPICallbacks(KVRX::AIEngineAPI *api)
{
    return api != nullptr && AINativeAPI::RegisterEngineCallbacks(api);
}

} // namespace Tovarin::EngineCore
