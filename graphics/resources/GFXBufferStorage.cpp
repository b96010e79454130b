/*
 * Manages a block of element data in system memory together with an optional hardware buffer that
 * mirrors it. Allocation and resizing prepare the block first and then try to make the device
 * object; uploads go from the locked range to the device when a writing lock ends. The block stays
 * usable when no device object can be made. Freeing relies on the stored count and element size,
 * so these must keep describing the current block until it is released.
 */
#include "graphics/resources/GFXBufferStorage.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

GFXDevice *GetBufferStorageDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

void LogBufferStorageOutOfMemory(GFXBufferStorage::Kind kind)
{
    if (kind == GFXBufferStorage::kKindVertices)
        Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer data");
    else
        Log::Error(LogCategory::kNone, "Not enough memory to allocate Index buffer data");
}

} // namespace

bool GFXBufferStorage::AllocData()
{
    FreeData();
    // Multiplied in 64 bits so that a large request cannot wrap: 536870912 elements of 8 bytes
    // give 4294967296, which would be 0 in 32 bits.
    uint64_t const size = uint64_t(iCount) * iElementSize;
    if (size == 0)
        return true;
    if (size <= UINT32_MAX)
        pData = static_cast<unsigned char *>(Memory::OptimizedMalloc(size_t(size), 0, __FILE__, __LINE__));
    // Also reached when the size is over the 32-bit limit, since FreeData has left pData null.
    if (pData == nullptr) {
        LogBufferStorageOutOfMemory(eKind);
        return false;
    }
    std::memset(pData, 0, size_t(size));
    // The result is ignored because the system copy works alone. The zeros are not uploaded; the
    // device receives data when a writing lock ends.
    AllocDevice(false);
    return true;
}

void GFXBufferStorage::FreeData()
{
    FreeDevice();
    // The size is recomputed from iCount and iElementSize, so neither may change between
    // allocation and this call. Both keep their values afterwards.
    if (pData != nullptr)
        Memory::OptimizedFree(pData, size_t(iCount) * iElementSize);
    pData = nullptr;
    pLocked = nullptr;
    iLockedOffset = 0;
    iLockedSize = 0;
    iLockMode = kLockNone;
}

// Returns false without touching anything for system memory usage, for a missing block, or when a
// device object already exists.
bool GFXBufferStorage::AllocDevice(bool upload)
{
    if (iUsage == kUsageSystemMemory || pData == nullptr || hDeviceObject != 0)
        return false;
    GFXDevice *device = GetBufferStorageDevice();
    uint32_t const size = GetByteSize();
    bool const made =
        device != nullptr &&
        (eKind == kKindVertices
             ? device->CreateHardwareVertexBuffer(hDeviceObject, iElementSize, size, iUsage, iCreationValue,
                                                  iVertexFormat)
             : device->CreateHardwareIndexBuffer(hDeviceObject, iElementSize, size, iUsage, iCreationValue));
    if (!made) {
        hDeviceObject = 0;
        return false;
    }
    iDeviceSize = size;
    Memory::AddDeviceAlloc(0, size);
    // A write lock over the whole block followed by Unlock sends everything through UpdateDevice.
    // This replaces any lock already held.
    if (upload && Lock(kLockWrite, 0, 0, 0))
        Unlock();
    return true;
}

void GFXBufferStorage::FreeDevice()
{
    if (hDeviceObject == 0)
        return;
    if (GFXDevice *device = GetBufferStorageDevice()) {
        if (eKind == kKindVertices)
            device->DestroyHardwareVertexBuffer(hDeviceObject);
        else
            device->DestroyHardwareIndexBuffer(hDeviceObject);
    }
    // The handle and the byte count are cleared even when no device is left to destroy the object.
    hDeviceObject = 0;
    // Uses the size recorded at creation, so the accounting balances whatever iCount holds now.
    Memory::RemoveDeviceAlloc(0, iDeviceSize);
    iDeviceSize = 0;
}

// Reads the range from the lock fields, so Unlock has to call it before clearing them.
bool GFXBufferStorage::UpdateDevice()
{
    if (hDeviceObject == 0)
        return false;
    GFXDevice *device = GetBufferStorageDevice();
    if (device == nullptr)
        return false;
    if (eKind == kKindVertices)
        return device->UpdateHardwareVertexBuffer(hDeviceObject, iLockedOffset, iLockedSize, pLocked,
                                                  iLockOption);
    return device->UpdateHardwareIndexBuffer(hDeviceObject, iLockedOffset, iLockedSize, pLocked, iLockOption);
}

void GFXBufferStorage::WarnEmptyLock() const
{
    Log::Warning(LogCategory::kDebug,
                 eKind == kKindVertices ? "Locking an empty vertex buffer" : "Locking an empty index buffer");
}

bool GFXBufferStorage::Resize(uint32_t count)
{
    if (count == 0) {
        // The count follows the block, so no lock reaches memory that is gone.
        FreeData();
        iCount = 0;
        return true;
    }
    // Passes the current block as the source, which Rehome copies before freeing it.
    return Rehome(count, iElementSize, pData, GetByteSize());
}

bool GFXBufferStorage::Rehome(uint32_t count, uint8_t elementSize, void const *data, uint32_t dataSize)
{
    uint64_t const size = uint64_t(count) * elementSize;
    unsigned char *block = nullptr;
    if (size != 0 && size <= UINT32_MAX)
        block = static_cast<unsigned char *>(Memory::OptimizedMalloc(size_t(size), 0, __FILE__, __LINE__));
    // A size of 0 also ends here as a failure, which is why Resize handles a count of 0 itself.
    if (block == nullptr) {
        LogBufferStorageOutOfMemory(eKind);
        return false;
    }
    // Going from 10 to 4 elements of 12 bytes keeps min(120, 48) = 48 bytes; going from 4 to 10
    // keeps 48 and zeroes the other 72. Bytes are copied as they lie, with no conversion to a new
    // element size.
    size_t const kept = data != nullptr ? size_t(dataSize < size ? dataSize : size) : 0;
    if (kept != 0)
        std::memcpy(block, data, kept);
    std::memset(block + kept, 0, size_t(size) - kept);
    // Must follow the copy, as data may point into the old block, and precede the new count and
    // element size, as the old ones give the size to free. It also ends any lock.
    FreeData();
    pData = block;
    iCount = count;
    iElementSize = elementSize;
    AllocDevice(true);
    return true;
}

} // namespace Tovarin::EngineCore
