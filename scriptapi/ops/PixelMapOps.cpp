#include "scriptapi/ops/PixelMapOps.h"

#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/resources/GFXPixelMap.h"
#include "kernel/Kernel.h"

#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr double kPixelMapOpsCoordinateRange = 65536.0;
constexpr double kPixelMapOpsByteRange = 256.0;

// The truncated value's low bits as a remainder of `range`, made positive;
// NaN and infinities give 0.
uint32_t PixelMapOpsLowBits(float value, double range)
{
    double const truncated = std::trunc(double(value));
    if (!std::isfinite(truncated))
        return 0;
    double rest = std::fmod(truncated, range);
    if (rest < 0.0)
        rest += range;
    return uint32_t(rest);
}

} // namespace

uint16_t PixelMapOps::ToCoordinate(float value)
{
    return value > 0.0f ? uint16_t(PixelMapOpsLowBits(value, kPixelMapOpsCoordinateRange)) : 0;
}

uint8_t PixelMapOps::ToColorByte(float value)
{
    return uint8_t(PixelMapOpsLowBits(value, kPixelMapOpsByteRange));
}

GFXColor PixelMapOps::ToColor(float r, float g, float b, float a)
{
    return GFXColor().SetR8G8B8A8(uint32_t(ToColorByte(r)) << 24 | uint32_t(ToColorByte(g)) << 16 |
                                  uint32_t(ToColorByte(b)) << 8 | ToColorByte(a));
}

bool PixelMapOps::GetPixel(GFXPixelMap const *map, uint16_t x, uint16_t y, uint8_t rgba[4])
{
    if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight())
        return false;
    uint32_t const colour = map->GetPixel(x, y).GetR8G8B8A8();
    rgba[0] = uint8_t(colour >> 24);
    rgba[1] = uint8_t(colour >> 16);
    rgba[2] = uint8_t(colour >> 8);
    rgba[3] = uint8_t(colour);
    return true;
}

bool PixelMapOps::SaveToTexture(GFXPixelMap *map, char const *name)
{
    if (map == nullptr || name == nullptr || name[0] == '\0')
        return false;
    // Cache files of textures lie in one folder: a name never picks another.
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strcmp(name, "..") == 0) {
        Log::WarningF(LogCategory::kScripting, "Refused texture name '%s' : it names a folder", name);
        return false;
    }
    return map->SaveToTexture(String(name), 0, 0);
}

bool PixelMapOps::CreateBrushFromTexture(GFXPixelMap *map, char const *brush, char const *texture)
{
    if (map == nullptr || texture == nullptr || texture[0] == '\0')
        return false;
    return map->CreateBrushFromTexture(String(brush != nullptr ? brush : ""), String(texture));
}

GFXPixelMap *PixelMapOps::FindLoaded(char const *name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return nullptr;
    String const key(name != nullptr ? name : "");
    if (!factory->IsResourceLoaded(Resource::kTypePixelMap, key, kernel->GetDataProfileName()))
        return nullptr;
    Resource *found = factory->GetResource(Resource::kTypePixelMap, key, String(), false);
    if (found == nullptr)
        return nullptr;
    // The factory's search also matches temporary resources of other types
    // by name: only a pixel map is one. The type is read while the lookup's
    // reference still holds the resource.
    GFXPixelMap *map =
        found->GetType() == Resource::kTypePixelMap ? static_cast<GFXPixelMap *>(found) : nullptr;
    // The handle holds no reference: the map lives as long as its owners
    // keep it, and the handle names nothing once it is destroyed.
    found->Release();
    return map;
}

} // namespace Tovarin::EngineCore
