#pragma once

#include "foundation/GFXColor.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXPixelMap;

// The operations of the script pixel map package, shared by its faces: how
// script numbers become coordinates and colour bytes, pixels read with a
// range check, the names of saved textures, and pixel maps found by name.
// Pens, fills, brushes and drawing go straight to the map.
class PixelMapOps
{
public:
    // A coordinate: a value not above 0 (NaN included) is 0; a positive one
    // is truncated and keeps its low 16 bits (65537 is 1).
    static uint16_t ToCoordinate(float value);
    // A colour component: truncated and its low 8 bits kept, without
    // clamping (256 is 0, -1 is 255, 12.9 is 12); NaN and infinities are 0.
    static uint8_t ToColorByte(float value);
    // Four components as a colour 0xRRGGBBAA.
    static GFXColor ToColor(float r, float g, float b, float a);

    // The pixel's bytes red, green, blue, alpha; false, and nothing read,
    // for no map or a pixel outside it.
    static bool GetPixel(GFXPixelMap const *map, uint16_t x, uint16_t y, uint8_t rgba[4]);

    // Writes the map as a texture file of the cache and reloads a loaded
    // texture of that name. Refused (false, with a warning) for no name, an
    // empty one, and one that names a folder: with "/" or "\", or "..".
    static bool SaveToTexture(GFXPixelMap *map, char const *name);
    // Makes a brush from a texture file; false for no texture name.
    static bool CreateBrushFromTexture(GFXPixelMap *map, char const *brush, char const *texture);

    // The loaded pixel map of that name under the kernel's data profile,
    // without loading anything; null when none is loaded. No reference is
    // kept for the caller: the map lives while others hold it.
    static GFXPixelMap *FindLoaded(char const *name);
};

} // namespace Tovarin::EngineCore
