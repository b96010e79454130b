// Temporary: device operations another part of the engine provides.
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXDevice::PrepareStencilForStereoRendering(bool) { return true; }

} // namespace Tovarin::EngineCore
