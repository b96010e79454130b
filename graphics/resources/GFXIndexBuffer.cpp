#include "graphics/resources/GFXIndexBuffer.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

GFXDevice *GetIndexBufferDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

uint32_t ReadIndexBufferValue(unsigned char const *p, uint8_t size)
{
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (size == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return 0xFFFFFFFFu;
}

void WriteIndexBufferValue(unsigned char *p, uint8_t size, uint32_t value)
{
    if (size == 2) {
        uint16_t const v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else if (size == 4)
        std::memcpy(p, &value, 4);
}

} // namespace

GFXIndexBuffer::GFXIndexBuffer() { Kernel::GetInstance()->RegisterAsSensibleToGraphicContextLoss(this); }

GFXIndexBuffer::~GFXIndexBuffer()
{
    FreeIndexData();
    Kernel::GetInstance()->UnregisterAsSensibleToGraphicContextLoss(this);
}

bool GFXIndexBuffer::CreateEmpty(GFXIndexBuffer **out)
{
    GFXIndexBuffer *buffer = nullptr;
    if (Memory::New(buffer) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate index buffer");
        if (out != nullptr)
            *out = nullptr;
        return false;
    }
    *out = buffer;
    return true;
}

bool GFXIndexBuffer::Create(uint8_t indexSize, Usage usage, uint32_t creationValue, uint32_t indexCount,
                            GFXIndexBuffer **out)
{
    if (!CreateEmpty(out))
        return false;
    GFXIndexBuffer *buffer = *out;
    buffer->iIndexSize = indexSize;
    buffer->eUsage = usage;
    buffer->iCreationValue = creationValue;
    buffer->iIndexCount = indexCount;
    buffer->iUsableIndexCount = indexCount;
    buffer->iShadowUsableIndexCount = indexCount;
    return buffer->AllocIndexData();
}

// ---------------------------------------------------------------------------
// Memory and device object

bool GFXIndexBuffer::AllocIndexData()
{
    FreeIndexData();
    uint64_t const size = uint64_t(iIndexCount) * iIndexSize;
    if (size == 0)
        return true;
    if (size > UINT32_MAX || (pData = static_cast<unsigned char *>(
                                  Memory::OptimizedMalloc(size_t(size), 0, __FILE__, __LINE__))) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate Index buffer data");
        return false;
    }
    std::memset(pData, 0, size_t(size));
    AllocDeviceData(false);
    return true;
}

void GFXIndexBuffer::FreeIndexData()
{
    FreeDeviceData();
    if (pData != nullptr)
        Memory::OptimizedFree(pData, size_t(iIndexCount) * iIndexSize);
    pData = nullptr;
    pLockedData = nullptr;
    iLockedOffset = 0;
    iLockedSize = 0;
    eLockMode = kLockNone;
}

bool GFXIndexBuffer::AllocDeviceData(bool upload)
{
    if (eUsage == kUsageSystemMemory || pData == nullptr || hDeviceObject != 0)
        return false;
    GFXDevice *device = GetIndexBufferDevice();
    uint32_t const size = GetBufferSize();
    if (device == nullptr ||
        !device->CreateHardwareIndexBuffer(hDeviceObject, iIndexSize, size, eUsage, iCreationValue)) {
        hDeviceObject = 0;
        return false;
    }
    iDeviceSize = size;
    Memory::AddDeviceAlloc(0, size);
    if (upload && Lock(kLockWrite, 0, 0, kLockOptionNone))
        Unlock();
    return true;
}

void GFXIndexBuffer::FreeDeviceData()
{
    if (hDeviceObject == 0)
        return;
    if (GFXDevice *device = GetIndexBufferDevice())
        device->DestroyHardwareIndexBuffer(hDeviceObject);
    hDeviceObject = 0;
    Memory::RemoveDeviceAlloc(0, iDeviceSize);
    iDeviceSize = 0;
}

bool GFXIndexBuffer::UpdateDeviceData()
{
    if (hDeviceObject == 0)
        return false;
    GFXDevice *device = GetIndexBufferDevice();
    return device != nullptr && device->UpdateHardwareIndexBuffer(hDeviceObject, iLockedOffset, iLockedSize,
                                                                  pLockedData, eLockOption);
}

void GFXIndexBuffer::UpdateMinMax()
{
    if (pData == nullptr)
        return;
    iIndexMin = 0;
    iIndexMax = 0xFFFFFFFFu;
    if (iIndexSize != 2 && iIndexSize != 4)
        return;
    iIndexMin = 0xFFFFFFFFu;
    iIndexMax = 0;
    for (uint32_t i = 0; i < iIndexCount; ++i) {
        uint32_t const v = ReadIndexBufferValue(pData + size_t(i) * iIndexSize, iIndexSize);
        if (v < iIndexMin)
            iIndexMin = v;
        if (v > iIndexMax)
            iIndexMax = v;
    }
}

// ---------------------------------------------------------------------------
// Locking and access

bool GFXIndexBuffer::Lock(LockMode mode, uint32_t first, uint32_t count, LockOption option)
{
    if (iIndexCount == 0)
        Log::Warning(LogCategory::kDebug, "Locking an empty index buffer");
    if (count == 0)
        count = iIndexCount;
    uint64_t const offset = uint64_t(first) * iIndexSize;
    uint64_t const size = uint64_t(count) * iIndexSize;
    // A range past the data is refused rather than handed out.
    if (size == 0 || pData == nullptr || offset + size > uint64_t(iIndexCount) * iIndexSize) {
        pLockedData = nullptr;
        iLockedOffset = 0;
        iLockedSize = 0;
        return false;
    }
    iLockedOffset = uint32_t(offset);
    iLockedSize = uint32_t(size);
    pLockedData = pData + offset;
    eLockMode = mode;
    eLockOption = option;
    return pLockedData != nullptr;
}

void GFXIndexBuffer::Unlock(bool updateMinMax)
{
    if (pLockedData != nullptr && eLockMode != kLockRead) {
        UpdateDeviceData();
        if (updateMinMax)
            UpdateMinMax();
    }
    eLockMode = kLockNone;
    eLockOption = kLockOptionNone;
    pLockedData = nullptr;
    iLockedOffset = 0;
    iLockedSize = 0;
}

uint32_t GFXIndexBuffer::GetIndex(uint32_t i) const
{
    return ReadIndexBufferValue(GetLockedData(i), iIndexSize);
}

void GFXIndexBuffer::SetIndex(uint32_t i, uint32_t value)
{
    WriteIndexBufferValue(GetLockedData(i), iIndexSize, value);
}

void GFXIndexBuffer::Swap(uint32_t a, uint32_t b)
{
    uint32_t const held = GetIndex(a);
    SetIndex(a, GetIndex(b));
    SetIndex(b, held);
}

// ---------------------------------------------------------------------------
// Whole-buffer operations

bool GFXIndexBuffer::Resize(uint32_t count)
{
    if (count == iIndexCount)
        return true;
    if (count == 0) {
        // The counts follow the data, so no lock reaches memory that is gone.
        FreeIndexData();
        iIndexCount = 0;
        iUsableIndexCount = 0;
        iShadowUsableIndexCount = 0;
        return true;
    }
    uint32_t const oldSize = GetBufferSize();
    unsigned char *saved = nullptr;
    if (oldSize != 0) {
        saved = static_cast<unsigned char *>(Memory::OptimizedMalloc(oldSize, 0, __FILE__, __LINE__));
        if (saved == nullptr)
            return false;
        std::memcpy(saved, pData, oldSize);
    }
    FreeIndexData();
    iIndexCount = count;
    iUsableIndexCount = count;
    iShadowUsableIndexCount = count;
    if (AllocIndexData() && pData != nullptr && saved != nullptr) {
        uint32_t const newSize = GetBufferSize();
        uint32_t const keep = oldSize < newSize ? oldSize : newSize;
        if (keep != 0 && Lock(kLockWrite, 0, keep / iIndexSize, kLockOptionNone)) {
            std::memcpy(pLockedData, saved, keep);
            Unlock();
        }
    }
    if (saved != nullptr)
        Memory::OptimizedFree(saved, oldSize);
    return true;
}

bool GFXIndexBuffer::ChangeUsage(Usage usage)
{
    if (usage == eUsage)
        return true;
    if (usage == kUsageDynamic) {
        // Dynamic buffers report the whole vertex range.
        iIndexMin = 0;
        iIndexMax = 0xFFFFFFFFu;
    } else
        UpdateMinMax();
    FreeDeviceData();
    eUsage = usage;
    AllocDeviceData(true);
    return true;
}

bool GFXIndexBuffer::CopyRange(GFXIndexBuffer *src, uint32_t srcFirst, uint32_t dstFirst, uint32_t count,
                               uint32_t const *offset)
{
    if (src == nullptr || src == this || !src->Lock(kLockRead, srcFirst, count, kLockOptionNone))
        return false;
    if (!Lock(kLockWrite, dstFirst, count, kLockOptionNone)) {
        src->Unlock();
        return false;
    }
    uint32_t const n = src->iLockedSize / src->iIndexSize;
    if (offset == nullptr && src->iIndexSize == iIndexSize)
        std::memcpy(pLockedData, src->pLockedData, iLockedSize);
    else {
        uint32_t const add = offset != nullptr ? *offset : 0;
        for (uint32_t i = 0; i < n; ++i)
            SetIndex(i, src->GetIndex(i) + add);
    }
    src->Unlock();
    Unlock();
    return true;
}

bool GFXIndexBuffer::Optimize(bool reorder)
{
    if (iIndexCount == 0)
        return false;
    bool changed = false;
    if (iIndexSize > 2 && Lock(kLockRead, 0, 0, kLockOptionNone)) {
        bool fits = true;
        for (uint32_t i = 0; i < iIndexCount && fits; ++i)
            fits = GetIndex(i) <= 0xFFFFu;
        uint16_t *narrow = nullptr;
        if (fits && Memory::AllocArray(iIndexCount, narrow)) {
            for (uint32_t i = 0; i < iIndexCount; ++i)
                narrow[i] = uint16_t(GetIndex(i));
            Unlock();
            uint32_t const count = iIndexCount;
            FreeIndexData();
            iIndexSize = 2;
            iIndexCount = count;
            if (AllocIndexData() && Lock(kLockWrite, 0, 0, kLockOptionNone)) {
                std::memcpy(pLockedData, narrow, size_t(count) * 2);
                Unlock();
                changed = true;
            }
            Memory::FreeArray(narrow);
        } else
            Unlock();
    }
    if (reorder && Lock(kLockReadWrite, 0, 0, kLockOptionNone)) {
        // Greedy: after each triangle, bring up the later triangle sharing
        // the most indices with it (the first one on a tie).
        uint32_t const triangles = iIndexCount / 3;
        for (uint32_t t = 0; t + 1 < triangles; ++t) {
            uint32_t const a[3] = {GetIndex(3 * t), GetIndex(3 * t + 1), GetIndex(3 * t + 2)};
            uint32_t best = 0;
            uint32_t bestScore = 0;
            for (uint32_t u = t + 1; u < triangles; ++u) {
                uint32_t score = 0;
                for (uint32_t k = 0; k < 3; ++k) {
                    uint32_t const b = GetIndex(3 * u + k);
                    score += uint32_t(a[0] == b) + uint32_t(a[1] == b) + uint32_t(a[2] == b);
                }
                if (score > bestScore) {
                    bestScore = score;
                    best = u;
                }
            }
            if (bestScore > 0 && best != t + 1) {
                for (uint32_t k = 0; k < 3; ++k)
                    Swap(3 * best + k, 3 * (t + 1) + k);
                changed = true;
            }
        }
        Unlock();
    }
    return changed;
}

// ---------------------------------------------------------------------------
// The index record

bool GFXIndexBuffer::Save(File &file)
{
    if (!Lock(kLockRead, 0, 0, kLockOptionNone)) {
        Log::Warning(LogCategory::kLoadSave, "Could not lock index buffer data while attempting to save it");
        return false;
    }
    file << int(-1) << kSaveDataVersion << iIndexCount << iIndexSize;
    file.WriteBuffer(pLockedData, 1, iLockedSize);
    Unlock();
    return true;
}

bool GFXIndexBuffer::Load(File &file)
{
    FreeIndexData();
    int marker = 0;
    uint32_t count = 0;
    uint8_t size = 0;
    file >> marker;
    if (marker == -1) {
        uint8_t version = 0;
        file >> version >> count;
    } else
        count = uint32_t(marker);
    file >> size;
    // Only 16- and 32-bit indices exist, and all of them must be in the file.
    bool const valid = !file.HasError() && (count == 0 || size == 2 || size == 4) &&
                       uint64_t(count) * size <= uint64_t(file.GetLength() - file.GetOffset());
    if (!valid) {
        file.MarkReadError(size != 2 && size != 4 ? "index record with a wrong index size"
                                                  : "index record longer than the file");
        iIndexCount = 0;
        iUsableIndexCount = 0;
        iShadowUsableIndexCount = 0;
        return false;
    }
    iIndexCount = count;
    iIndexSize = size;
    iUsableIndexCount = count;
    iShadowUsableIndexCount = count;
    if (count == 0)
        return true;
    if (!AllocIndexData())
        return false;
    if (!Lock(kLockWrite, 0, 0, kLockOptionNone)) {
        Log::Warning(LogCategory::kLoadSave, "Could not lock index buffer data while attempting to load it");
        return false;
    }
    file.ReadBuffer(pLockedData, 1, iLockedSize);
    Unlock();
    return true;
}

} // namespace Tovarin::EngineCore
