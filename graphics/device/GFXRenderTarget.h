#pragma once

#include "foundation/RefCounter.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A surface the renderer draws into; shared by counted references.
class GFXRenderTarget : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }

    // Moves and resizes the target on its window (pixels).
    bool Reposition(uint16_t x, uint16_t y)
    {
        iX = x;
        iY = y;
        return true;
    }
    bool Resize(uint16_t width, uint16_t height)
    {
        iWidth = width;
        iHeight = height;
        return true;
    }
    uint16_t GetX() const { return iX; }
    uint16_t GetY() const { return iY; }
    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }

private:
    uint16_t iX = 0;
    uint16_t iY = 0;
    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
};

} // namespace Tovarin::EngineCore
