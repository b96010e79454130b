#pragma once

#include "foundation/RefCounter.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXBufferStorage.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

// The triangle indices of one piece of geometry, 16 or 32 bits each: a
// system-memory copy and, where the back end in force has them, a hardware
// buffer mirroring it. Locking works as for vertex buffers. Static buffers
// track the smallest and largest index they hold, which draws pass on as
// the vertex range. Shared by counted references; window thread only.
class GFXIndexBuffer : public RefCounter
{
public:
    using Usage = GFXBufferStorage::Usage;
    using LockMode = GFXBufferStorage::LockMode;
    using LockOption = GFXBufferStorage::LockOption;
    using enum GFXBufferStorage::Usage;
    using enum GFXBufferStorage::LockMode;
    using enum GFXBufferStorage::LockOption;

    static constexpr uint8_t kSaveDataVersion = 1;

    void Release() override { ReleaseObject(this); }

    static bool Create(uint8_t indexSize, Usage usage, uint32_t creationValue, uint32_t indexCount,
                       GFXIndexBuffer **out);
    static bool CreateEmpty(GFXIndexBuffer **out);

    bool Lock(LockMode mode, uint32_t first, uint32_t count, LockOption option)
    {
        return oStorage.Lock(mode, first, count, option);
    }
    // Uploads a range locked for writing; static buffers recompute their
    // index range.
    void Unlock() { Unlock(oStorage.iUsage == kUsageStatic); }
    bool IsLockedForReading() const { return oStorage.IsLockedForReading(); }
    bool IsLockedForWriting() const { return oStorage.IsLockedForWriting(); }
    unsigned char *GetLockedData(uint32_t i) const { return oStorage.GetLocked(i); }
    // The indices the current lock covers; 0 when unlocked.
    uint32_t GetLockedIndexCount() const { return oStorage.GetLockedCount(); }

    // Indices that may not fit the vertices they are drawn with (a script
    // writing through a lock, a subset whose vertex buffer was replaced, a
    // file) are checked before they reach a draw: once marked, the buffer
    // measures its largest index again whenever a lock that may have
    // written ends, and while a lock is still open it also measures at
    // each question.
    void MarkIndicesForCheck();
    // Whether a marked buffer names a vertex at or beyond `vertexCount`, in
    // its device copy or in a system copy still locked; false for a buffer
    // never marked.
    bool NamesVertexBeyond(uint32_t vertexCount);

    // 0xFFFFFFFF for an index size other than 2 or 4.
    uint32_t GetIndex(uint32_t i) const;
    // 16-bit buffers keep the low half.
    void SetIndex(uint32_t i, uint32_t value);
    void Swap(uint32_t a, uint32_t b);

    void SetUsableIndexCount(uint32_t n) { iUsableIndexCount = n < oStorage.iCount ? n : oStorage.iCount; }
    void SetShadowUsableIndexCount(uint32_t n)
    {
        iShadowUsableIndexCount = n < oStorage.iCount ? n : oStorage.iCount;
    }
    uint32_t GetUsableIndexCount() const { return iUsableIndexCount; }
    uint32_t GetShadowUsableIndexCount() const { return iShadowUsableIndexCount; }
    uint32_t GetIndexCount() const { return oStorage.iCount; }
    uint8_t GetIndexSize() const { return oStorage.iElementSize; }
    uint32_t GetBufferSize() const { return oStorage.GetByteSize(); }
    Usage GetUsage() const { return Usage(oStorage.iUsage); }
    uint32_t GetIndexMin() const { return iIndexMin; }
    uint32_t GetIndexMax() const { return iIndexMax; }
    GFXHandle GetDeviceObject() const { return oStorage.hDeviceObject; }
    // Makes the device object again from the system copy (uploading it when
    // asked), or drops it, as a lost graphics context requires.
    bool AllocDeviceData(bool upload) { return oStorage.AllocDevice(upload); }
    void FreeDeviceData() { oStorage.FreeDevice(); }
    bool IsSoftware() const { return oStorage.hDeviceObject != 0; }

    // A new count keeps the first indices; 0 drops the data and the device
    // object and leaves an empty buffer.
    bool Resize(uint32_t count);
    bool ChangeUsage(Usage usage);
    // Narrows 32-bit indices to 16 bits when they all fit, and with
    // `reorder` places triangles that share vertices next to each other.
    // True when the buffer changed.
    bool Optimize(bool reorder);
    // Copies `count` indices of `src` from `srcFirst` to `dstFirst`, adding
    // `*offset` to each when given.
    bool CopyRange(GFXIndexBuffer *src, uint32_t srcFirst, uint32_t dstFirst, uint32_t count,
                   uint32_t const *offset);

    bool Load(File &file);
    bool Save(File &file);

private:
    friend class Memory;

    GFXIndexBuffer();
    ~GFXIndexBuffer() override;

    void Unlock(bool updateMinMax);
    void UpdateMinMax();
    uint32_t MeasureLargestIndex() const;

    // Index count, index size, usage, creation value, the system copy, the
    // lock and the device object.
    GFXBufferStorage oStorage{GFXBufferStorage::kKindIndices};
    uint32_t iUsableIndexCount = 0;
    uint32_t iShadowUsableIndexCount = 0;
    uint32_t iIndexMin = 0;
    uint32_t iIndexMax = 0xFFFFFFFFu;
    uint32_t iLargestIndex = 0;
    bool bIndicesChecked = false;
    bool bIndexCheckPending = false;
    // Where the kernel lists this buffer among those rebuilt after a lost
    // graphics context.
    friend struct ContextLossSlot;
    uint32_t iContextLossSlot = 0;
};

} // namespace Tovarin::EngineCore
