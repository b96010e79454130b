// Temporary: effect buffers of the render target that the particle queues
// read, built with the full-screen effects. Each definition here is
// replaced by the real one.
#include "graphics/device/GFXRenderTarget.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
GFXTexture *GFXRenderTarget::GetFSFXDepthCopyTexture(bool) { return nullptr; }
// Temporary: replaced by the real definition.
bool GFXRenderTarget::CheckFSFXBlurTextures() { return false; }
// Temporary: replaced by the real definition.
GFXHandle GFXRenderTarget::GetFSFXDownsampledRenderToTextureObject() { return 0; }
// Temporary: replaced by the real definition.
GFXTexture *GFXRenderTarget::GetFSFXDownsampledColorTexture() { return nullptr; }

} // namespace Tovarin::EngineCore
