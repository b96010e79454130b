#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/GFXColor.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The resource kind of pixel maps, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the pixel maps subsystem.
//
// A pixel map holds 4 bytes per pixel (red, green, blue, alpha) in rows from
// the top, the area changed since the last upload, and the device texture
// the pixels are uploaded to.
class GFXPixelMap : public ResourceKind<GFXPixelMap, Resource::kTypePixelMap>
{
public:
    static constexpr char const *kClassName = "GFXPixelMap";
    static constexpr uint32_t kBytesPerPixel = 4;
    // Set while a host writes the pixels directly.
    static constexpr uint8_t kFlagLocked = 4;

    struct Area
    {
        uint16_t iX = 0;
        uint16_t iY = 0;
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
    };

    // The copy of the pixels the device draws from.
    struct DeviceTexture
    {
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
        Array<uint8_t> aPixels;
    };

    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }
    // Clears every pixel to 0 and gives the device texture the same size;
    // false when memory runs out (the map is then empty).
    bool SetSize(uint16_t width, uint16_t height);
    // Drops the device texture (its size becomes 0 x 0).
    void DestroyDeviceTexture();

    uint8_t *GetPixels() { return aPixels.GetCount() != 0 ? &aPixels[0] : nullptr; }
    uint8_t const *GetPixels() const { return aPixels.GetCount() != 0 ? &aPixels[0] : nullptr; }

    uint8_t GetFlags() const { return iFlags; }
    void SetFlags(uint8_t flags) { iFlags = flags; }
    bool IsLocked() const { return (iFlags & kFlagLocked) != 0; }

    Area const &GetChangedArea() const { return oChangedArea; }
    // Grows the changed area to cover the rectangle.
    void AddChangedArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    void MarkAllChanged() { AddChangedArea(0, 0, iWidth, iHeight); }

    DeviceTexture const &GetDeviceTexture() const { return oDeviceTexture; }

    // The colour's first component (its top byte) goes first in the pixel.
    // Pixels outside the map are ignored.
    void SetPixel(uint16_t x, uint16_t y, GFXColor colour);
    // The pixel as 0xRRGGBBAA; 0 outside the map.
    GFXColor GetPixel(uint16_t x, uint16_t y) const;
    // Copies the pixels into the device texture and empties the changed
    // area; false when the texture does not have the map's size.
    bool UploadDeviceData();

private:
    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
    uint8_t iFlags = 0;
    Array<uint8_t> aPixels;
    Area oChangedArea;
    DeviceTexture oDeviceTexture;
};

} // namespace Tovarin::EngineCore
