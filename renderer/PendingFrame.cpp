// Temporary: the passes of the frame that are built later. Each definition
// here is replaced by the real one.
#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
void RendererHUDManager::EmptyQueries() {}
// Temporary: replaced by the real definition.
bool RendererHUDManager::DrawOffscreenOutputs() { return true; }
// Temporary: replaced by the real definition.
bool RendererHUDManager::IsEntireScreenCovered() { return false; }

} // namespace Tovarin::EngineCore
