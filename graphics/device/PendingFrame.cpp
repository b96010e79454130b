// Temporary: replaced by the real definition when the device's frame
// effects are built.
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXDevice::BlendColor(GFXColor, float) { return true; }

} // namespace Tovarin::EngineCore
