#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXDevice::SetupVPU_SkinningVP() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupVPU_SkinningC() { return true; }

} // namespace Tovarin::EngineCore
