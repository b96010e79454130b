#include "graphics/resources/GFXPixelMap.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

bool ResizeZeroed(Array<uint8_t> &bytes, uint32_t count)
{
    bytes.RemoveAll();
    if (count == 0)
        return true;
    if (!bytes.Reserve(count) || bytes.AddEmpty(count, false) == Array<uint8_t>::kInvalidIndex) {
        bytes.RemoveAll();
        return false;
    }
    memset(&bytes[0], 0, count);
    return true;
}

} // namespace

bool GFXPixelMap::SetSize(uint16_t width, uint16_t height)
{
    uint32_t count = uint32_t(width) * height * kBytesPerPixel;
    oChangedArea = Area();
    if (!ResizeZeroed(aPixels, count) || !ResizeZeroed(oDeviceTexture.aPixels, count)) {
        Log::ErrorF(0, "Not enough memory to allocate %s", kClassName);
        aPixels.RemoveAll();
        DestroyDeviceTexture();
        iWidth = iHeight = 0;
        return false;
    }
    iWidth = width;
    iHeight = height;
    oDeviceTexture.iWidth = width;
    oDeviceTexture.iHeight = height;
    return true;
}

void GFXPixelMap::DestroyDeviceTexture()
{
    oDeviceTexture.aPixels.RemoveAll();
    oDeviceTexture.iWidth = 0;
    oDeviceTexture.iHeight = 0;
}

void GFXPixelMap::AddChangedArea(uint16_t x, uint16_t y, uint16_t width, uint16_t height)
{
    if (width == 0 || height == 0)
        return;
    if (oChangedArea.iWidth == 0 || oChangedArea.iHeight == 0) {
        oChangedArea = {x, y, width, height};
        return;
    }
    uint32_t left = std::min<uint32_t>(oChangedArea.iX, x);
    uint32_t top = std::min<uint32_t>(oChangedArea.iY, y);
    uint32_t right = std::max<uint32_t>(oChangedArea.iX + oChangedArea.iWidth, uint32_t(x) + width);
    uint32_t bottom = std::max<uint32_t>(oChangedArea.iY + oChangedArea.iHeight, uint32_t(y) + height);
    oChangedArea = {uint16_t(left), uint16_t(top), uint16_t(right - left), uint16_t(bottom - top)};
}

void GFXPixelMap::SetPixel(uint16_t x, uint16_t y, GFXColor colour)
{
    if (x >= iWidth || y >= iHeight)
        return;
    uint32_t rgba = colour.GetR8G8B8A8();
    uint8_t *pixel = &aPixels[(uint32_t(y) * iWidth + x) * kBytesPerPixel];
    pixel[0] = uint8_t(rgba >> 24);
    pixel[1] = uint8_t(rgba >> 16);
    pixel[2] = uint8_t(rgba >> 8);
    pixel[3] = uint8_t(rgba);
    AddChangedArea(x, y, 1, 1);
}

GFXColor GFXPixelMap::GetPixel(uint16_t x, uint16_t y) const
{
    GFXColor colour;
    if (x >= iWidth || y >= iHeight)
        return colour;
    uint8_t const *pixel = &aPixels[(uint32_t(y) * iWidth + x) * kBytesPerPixel];
    colour.SetR8G8B8A8(uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 |
                       pixel[3]);
    return colour;
}

bool GFXPixelMap::UploadDeviceData()
{
    if (oDeviceTexture.iWidth != iWidth || oDeviceTexture.iHeight != iHeight)
        return false;
    if (aPixels.GetCount() != 0)
        memcpy(&oDeviceTexture.aPixels[0], &aPixels[0], aPixels.GetCount());
    oChangedArea = Area();
    return true;
}

} // namespace Tovarin::EngineCore
