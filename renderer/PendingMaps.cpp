// Temporary: definitions another part of the renderer provides.
#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool Renderer::CreateBatchingBuffers() { return true; }
// Temporary: replaced by the real definition.
void Renderer::DestroyBatchingBuffers() {}

} // namespace Tovarin::EngineCore
