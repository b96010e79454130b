#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool GFXDevice::SetupVPUConfig() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupVPU() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupVPU_FFP() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupFPUConfig() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupFPU() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupFPU_PFP() { return true; }

// Temporary: replaced by the real definition.
bool GFXDevice::SetupFPU_FFP() { return true; }

} // namespace Tovarin::EngineCore
