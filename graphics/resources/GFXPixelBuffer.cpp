/*
 * Allocates a block of pixels and lends out pointers into it through a lock that checks the range
 * and records its state. Create derives the bytes per pixel from the format, and the offsets and
 * sizes used later rest on that value. Lock sets the pointer that GetLockedData reads, so a
 * successful Lock has to come first, and Unlock clears the pointer again.
 */
#include "graphics/resources/GFXPixelBuffer.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

namespace Tovarin::EngineCore {

GFXPixelBuffer::~GFXPixelBuffer()
{
    if (pData != nullptr)
        Memory::OptimizedFree(pData, size_t(iPixelCount) * iPixelSize);
}

bool GFXPixelBuffer::Create(uint32_t pixelCount, PixelFormat format, GFXPixelBuffer **out)
{
    GFXPixelBuffer *buffer = nullptr;
    *out = nullptr;
    if (Memory::New(buffer) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate pixel buffer");
        return false;
    }
    *out = buffer;
    buffer->iPixelCount = pixelCount;
    buffer->ePixelFormat = format;
    if (format == kPixelFormatRGB || format == kPixelFormatBGR)
        buffer->iPixelSize = 3;
    else if (format == kPixelFormatRGBA || format == kPixelFormatBGRA)
        buffer->iPixelSize = 4;
    else
        Log::Error(LogCategory::kNone, "Unknown pixel buffer pixel format");
    // The product is formed in 64 bits so that a large count cannot wrap: 1500000000 pixels of 4
    // bytes make 6000000000, which is over UINT32_MAX and is refused below.
    uint64_t const size = uint64_t(pixelCount) * buffer->iPixelSize;
    if (size == 0)
        return true;
    if (size > UINT32_MAX || (buffer->pData = static_cast<unsigned char *>(
                                  Memory::OptimizedMalloc(size_t(size), 0, __FILE__, __LINE__))) == nullptr) {
        // The count follows the data, so the buffer describes no pixels.
        buffer->iPixelCount = 0;
        Log::Error(LogCategory::kNone, "Not enough memory to allocate pixel buffer data");
        return false;
    }
    return true;
}

bool GFXPixelBuffer::Lock(LockMode mode, uint32_t first, uint32_t count)
{
    if (iPixelCount == 0)
        Log::Warning(LogCategory::kDebug, "Locking an empty pixel buffer");
    // A count of 0 reaches to the end of the buffer from the first pixel.
    if (count == 0 && first < iPixelCount)
        count = iPixelCount - first;
    uint64_t const bytes = uint64_t(count) * iPixelSize;
    // The end is summed in 64 bits as well. In a buffer of 100 pixels, first 90 with count 20 ends
    // at 110 and is refused.
    if (bytes == 0 || pData == nullptr || uint64_t(first) + count > iPixelCount) {
        pLockedData = nullptr;
        return false;
    }
    pLockedData = pData + size_t(first) * iPixelSize;
    eLockMode = mode;
    return pLockedData != nullptr;
}

void GFXPixelBuffer::Unlock()
{
    eLockMode = kLockNone;
    pLockedData = nullptr;
}

} // namespace Tovarin::EngineCore
