// Temporary: definitions that shape drawing calls before their own code
// arrives. Each is replaced by the real definition.
#include "renderer/RendererOcclusionManager.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
void RendererOcclusionManager::SubmitQueries(ObjectCameraAttributes *) {}
// Temporary: replaced by the real definition.
bool RendererOcclusionManager::IsDebugDrawEnabled() const { return false; }
// Temporary: replaced by the real definition.
void RendererOcclusionManager::SetOccludeeMaxSize(float) {}

} // namespace Tovarin::EngineCore
