// Temporary: the shadow manager's caster, receiver and soft-shadow passes,
// built elsewhere. Each definition here is replaced by the real one.
#include "renderer/RendererShadowManager.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool RendererShadowManager::DrawShadowCasters(uint32_t, uint8_t) { return true; }
// Temporary: replaced by the real definition.
bool RendererShadowManager::DrawShadowReceivers(uint32_t) { return true; }
// Temporary: replaced by the real definition.
bool RendererShadowManager::PrepareSoftShadows() { return true; }
// Temporary: replaced by the real definition.
bool RendererShadowManager::ApplySoftShadows(float, float) { return true; }

} // namespace Tovarin::EngineCore
