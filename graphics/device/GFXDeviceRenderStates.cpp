/*
 * Runs seven setup steps in a fixed order, from matrices to lights. Each step here leaves all
 * state untouched and reports success, and SetupRS ignores those results and returns true itself.
 */
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

bool GFXDevice::SetupRS()
{
    SetupRS_Matrices();
    SetupRS_FillMode();
    SetupRS_CullMode();
    SetupRS_AlphaBlending();
    SetupRS_Fog();
    SetupRS_Material();
    SetupRS_Lights();
    return true;
}

bool GFXDevice::SetupRS_Matrices() { return true; }

bool GFXDevice::SetupRS_FillMode() { return true; }

bool GFXDevice::SetupRS_CullMode() { return true; }

bool GFXDevice::SetupRS_AlphaBlending() { return true; }

bool GFXDevice::SetupRS_Fog() { return true; }

bool GFXDevice::SetupRS_Material() { return true; }

bool GFXDevice::SetupRS_Lights() { return true; }

} // namespace Tovarin::EngineCore
