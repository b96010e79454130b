#include "graphics/device/GFXRenderTarget.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
GFXTexture *GFXRenderTarget::GetFSFXColorCopyTexture(bool) { return nullptr; }

} // namespace Tovarin::EngineCore
