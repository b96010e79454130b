#pragma once

#include "graphics/device/GFXDeviceContext.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The system copy, lock and device object that vertex and index buffers
// share: a zero-filled block of count x element size bytes from the counted
// allocator, one locked range at a time, and the hardware buffer that
// mirrors the block where the back end in force makes one. Writing locks
// upload their range when they end.
struct GFXBufferStorage
{
    enum Kind : uint8_t
    {
        kKindVertices = 0,
        kKindIndices = 1
    };
    // Usages, lock modes and lock options, as both buffer kinds number them.
    enum Usage : uint8_t
    {
        kUsageStatic = 0,
        kUsageDynamic = 1,
        kUsageSystemMemory = 2
    };
    enum LockMode : uint8_t
    {
        kLockNone = 0,
        kLockRead = 1,
        kLockWrite = 2,
        kLockReadWrite = 3
    };
    // Discard asks the device to drop the old contents on upload.
    enum LockOption : uint8_t
    {
        kLockOptionNone = 0,
        kLockOptionDiscard = 1
    };

    explicit GFXBufferStorage(Kind kind) : eKind(kind) {}

    // Allocates the block for iCount elements, then the device object; a
    // size of 0 leaves no block and succeeds.
    bool AllocData();
    void FreeData();
    bool AllocDevice(bool upload);
    void FreeDevice();
    bool UpdateDevice();
    // A count of 0 covers every element; a range past the block fails.
    // Lock and Unlock are defined here: queries lock for each value they
    // read.
    bool Lock(uint8_t mode, uint32_t first, uint32_t count, uint8_t option)
    {
        if (iCount == 0)
            WarnEmptyLock();
        if (count == 0)
            count = iCount;
        uint64_t const offset = uint64_t(first) * iElementSize;
        uint64_t const size = uint64_t(count) * iElementSize;
        // A range past the block is refused rather than handed out.
        if (size == 0 || pData == nullptr || offset + size > uint64_t(iCount) * iElementSize) {
            pLocked = nullptr;
            iLockedOffset = 0;
            iLockedSize = 0;
            return false;
        }
        iLockedOffset = uint32_t(offset);
        iLockedSize = uint32_t(size);
        pLocked = pData + offset;
        iLockMode = mode;
        iLockOption = option;
        return true;
    }
    // Uploads a written range and clears the lock; true when it was written.
    bool Unlock()
    {
        bool const written = pLocked != nullptr && iLockMode != kLockRead;
        if (written)
            UpdateDevice();
        iLockMode = kLockNone;
        iLockOption = 0;
        pLocked = nullptr;
        iLockedOffset = 0;
        iLockedSize = 0;
        return written;
    }
    // Keeps the first elements over a change of count (0 drops everything).
    // False only when the old elements could not be held meanwhile.
    bool Resize(uint32_t count);
    // Moves to a new block of `count` elements of `elementSize` bytes, zero
    // filled, its first bytes copied from `data` (at most `dataSize`), and
    // makes the device object again from it. The old block is freed only
    // once the new one is had: false, with everything kept, when it cannot.
    bool Rehome(uint32_t count, uint8_t elementSize, void const *data, uint32_t dataSize);

    uint32_t GetByteSize() const { return iCount * iElementSize; }
    unsigned char *GetLocked(uint32_t i) const { return pLocked + size_t(i) * iElementSize; }
    // The number of elements the current lock covers; 0 when unlocked.
    uint32_t GetLockedCount() const
    {
        return pLocked != nullptr && iElementSize != 0 ? iLockedSize / iElementSize : 0;
    }
    bool IsLockedForReading() const { return iLockMode == kLockRead || iLockMode == kLockReadWrite; }
    bool IsLockedForWriting() const { return iLockMode == kLockWrite || iLockMode == kLockReadWrite; }

    void WarnEmptyLock() const;

    Kind eKind;
    uint32_t iCount = 0;
    uint8_t iElementSize = 0;
    uint8_t iUsage = 0;
    uint8_t iLockMode = kLockNone;
    uint8_t iLockOption = 0;
    // Handed to the device with the vertex format (vertex buffers only).
    uint8_t iVertexFormat = 0;
    uint32_t iCreationValue = 0;
    unsigned char *pData = nullptr;
    unsigned char *pLocked = nullptr;
    uint32_t iLockedOffset = 0;
    uint32_t iLockedSize = 0;
    GFXHandle hDeviceObject = 0;
    // The bytes the device object holds, as counted when it was made.
    uint32_t iDeviceSize = 0;
};

} // namespace Tovarin::EngineCore
