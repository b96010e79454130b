// Temporary: definitions built elsewhere, each replaced by the real one.
#include "graphics/device/GFXRenderTarget.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
GFXTexture *GFXRenderTarget::GetFSFXColorCopyTexture(bool) { return nullptr; }
// Temporary: replaced by the real definition.
bool GFXRenderTarget::RestoreFramebufferColorFromCopyTexture() { return false; }

} // namespace Tovarin::EngineCore
