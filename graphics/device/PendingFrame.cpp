// Temporary: replaced by the real definition when the device's frame
// effects are built.
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXRenderTarget::PerformDepthBasedFSFX() { return true; }

// Temporary: replaced by the real definition.
bool GFXRenderTarget::PerformColorBasedFSFX() { return true; }

} // namespace Tovarin::EngineCore
