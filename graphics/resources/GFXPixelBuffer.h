#pragma once

#include "foundation/RefCounter.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A plain block of pixels in system memory into which the device copies
// rendered pixels (render target copies, screenshots). No device object.
class GFXPixelBuffer : public RefCounter
{
public:
    // Its own numbering, in the byte order of a pixel.
    enum PixelFormat : uint32_t
    {
        kPixelFormatNone = 0,
        kPixelFormatRGB = 1,
        kPixelFormatRGBA = 2,
        kPixelFormatBGR = 3,
        kPixelFormatBGRA = 4
    };
    enum LockMode : uint32_t
    {
        kLockNone = 0,
        kLockRead = 1,
        kLockWrite = 2,
        kLockReadWrite = 3
    };

    void Release() override { ReleaseObject(this); }

    // A copy would share the pixel block and free it twice.
    GFXPixelBuffer(GFXPixelBuffer const &) = delete;
    GFXPixelBuffer &operator=(GFXPixelBuffer const &) = delete;

    // False when the object or its data cannot be allocated; in the second
    // case the object is still handed out and the caller releases it.
    static bool Create(uint32_t pixelCount, PixelFormat format, GFXPixelBuffer **out);

    // A count of 0 covers the pixels from `first` to the end; a range that
    // leaves the buffer is refused.
    bool Lock(LockMode mode, uint32_t first, uint32_t count);
    void Unlock();
    unsigned char *GetLockedData(uint32_t i) { return pLockedData + size_t(i) * iPixelSize; }
    unsigned char const *GetLockedData(uint32_t i) const { return pLockedData + size_t(i) * iPixelSize; }

    uint8_t GetPixelSize() const { return uint8_t(iPixelSize); }
    uint32_t GetBufferSize() const { return iPixelCount * iPixelSize; }
    uint32_t GetPixelCount() const { return iPixelCount; }
    PixelFormat GetPixelFormat() const { return ePixelFormat; }
    LockMode GetLockMode() const { return eLockMode; }

private:
    friend class Memory;

    GFXPixelBuffer() = default;
    ~GFXPixelBuffer() override;

    uint32_t iPixelCount = 0;
    uint32_t iPixelSize = 0;
    PixelFormat ePixelFormat = kPixelFormatNone;
    LockMode eLockMode = kLockNone;
    unsigned char *pData = nullptr;
    unsigned char *pLockedData = nullptr;
};

} // namespace Tovarin::EngineCore
