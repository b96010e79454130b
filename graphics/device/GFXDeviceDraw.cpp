#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

bool GFXDevice::Draw(bool, bool, bool, float, float, float) { return true; }

bool GFXDevice::AddLight(GFXLight *) { return true; }

bool GFXDevice::AddProjector(Box const &, Matrix44 const *, Matrix44 const *, float, float,
                             GFXMaterial::TextureMapType, Resource *, GFXColor, uint8_t)
{
    return true;
}

bool GFXDevice::RemoveAllLights() { return true; }

bool GFXDevice::RemoveAllProjectors() { return true; }

bool GFXDevice::Draw_Lights(GFXDeviceContext *, float, uint32_t, bool) { return true; }

bool GFXDevice::Draw_Projectors(GFXDeviceContext *, float) { return true; }

void GFXDevice::PostDrawCleanup() {}

void GFXDevice::GetBoxScreenRect(Matrix44 const &, Vector3 const &, Vector3 const &, float &minX, float &minY,
                                 float &maxX, float &maxY)
{
    minX = minY = -1.0f;
    maxX = maxY = 1.0f;
}

void GFXDevice::SetMaxVertexLightPerPass(uint8_t count) { aLightLimits[kLightLimitAllVertex] = count; }

void GFXDevice::SetMaxPixelLightPerPass(uint8_t count) { aLightLimits[kLightLimitAllPixel] = count; }

uint32_t GFXDevice::GetLightLimit(uint32_t, bool) const { return 0; }

GFXTexture *GFXDevice::GetMaterialOverriddenMapTexture(uint32_t) const { return nullptr; }

bool GFXDevice::IsPassLitPerPixel() const { return false; }

} // namespace Tovarin::EngineCore
