#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool Renderer::SetupSkinning(GFXMesh const *, GFXMeshInstance const *, GFXMeshSubset const *) { return true; }

} // namespace Tovarin::EngineCore
