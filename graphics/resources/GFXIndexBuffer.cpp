/*
 * Fills, reads, measures, reorders and stores triangle indices whose memory, lock and device copy
 * all live in `oStorage`. Indices are reached through a lock: Lock opens a range, GetIndex and
 * SetIndex work inside it, and Unlock closes it and refreshes the figures derived from the
 * contents. Those figures are the smallest and largest index of static buffers and, for marked
 * buffers, the largest index that NamesVertexBeyond compares with a vertex count. Copying,
 * optimizing, saving and loading go through the same lock and must release it on each way out.
 */
#include "graphics/resources/GFXIndexBuffer.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// memcpy keeps the read valid at any alignment. The 0xFFFFFFFF for an unknown size also makes
// NamesVertexBeyond answer true for a marked buffer with such data, as it is at or beyond every
// possible vertex count.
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

// Registration lasts exactly as long as the object: the destructor takes the buffer off the
// kernel's list, which would otherwise keep a pointer to freed memory.
GFXIndexBuffer::GFXIndexBuffer() { Kernel::GetInstance()->RegisterAsSensibleToGraphicContextLoss(this); }

GFXIndexBuffer::~GFXIndexBuffer()
{
    oStorage.FreeData();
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

// AllocData takes no arguments, so size, usage and count have to be in the storage before it runs.
// When it fails the result is false, but `*out` still points to the new buffer, which remains to
// be released.
bool GFXIndexBuffer::Create(uint8_t indexSize, Usage usage, uint32_t creationValue, uint32_t indexCount,
                            GFXIndexBuffer **out)
{
    if (!CreateEmpty(out))
        return false;
    GFXIndexBuffer *buffer = *out;
    buffer->oStorage.iElementSize = indexSize;
    buffer->oStorage.iUsage = usage;
    buffer->oStorage.iCreationValue = creationValue;
    buffer->oStorage.iCount = indexCount;
    buffer->iUsableIndexCount = indexCount;
    buffer->iShadowUsableIndexCount = indexCount;
    return buffer->oStorage.AllocData();
}

// Scans the system copy directly, so no lock is needed. Indices 4, 9, 2 give 2 and 9. Without data
// the old range stays, and for a size other than 2 or 4 the range is left fully open.
void GFXIndexBuffer::UpdateMinMax()
{
    if (oStorage.pData == nullptr)
        return;
    iIndexMin = 0;
    iIndexMax = 0xFFFFFFFFu;
    if (oStorage.iElementSize != 2 && oStorage.iElementSize != 4)
        return;
    iIndexMin = 0xFFFFFFFFu;
    iIndexMax = 0;
    for (uint32_t i = 0; i < oStorage.iCount; ++i) {
        uint32_t const v =
            ReadIndexBufferValue(oStorage.pData + size_t(i) * oStorage.iElementSize, oStorage.iElementSize);
        if (v < iIndexMin)
            iIndexMin = v;
        if (v > iIndexMax)
            iIndexMax = v;
    }
}

// ---------------------------------------------------------------------------
// Locking and access

void GFXIndexBuffer::Unlock(bool updateMinMax)
{
    // The storage has to be unlocked first, since its result tells whether anything was written
    // and so whether the figures are out of date.
    bool const written = oStorage.Unlock();
    if (written && updateMinMax)
        UpdateMinMax();
    // The engine's own writes into a marked buffer (sorting, renumbering
    // after a weld) are measured as a script's are.
    if (bIndexCheckPending || (written && bIndicesChecked))
        iLargestIndex = MeasureLargestIndex();
    bIndexCheckPending = false;
}

// A buffer already marked, with a lock open, keeps its earlier measurement: that one describes the
// device copy, while the system copy may have changed since. The pending flag then makes Unlock
// measure again, even if it reports no write.
void GFXIndexBuffer::MarkIndicesForCheck()
{
    // What the buffer holds now is what its device copy holds: measured
    // once, and again whenever a lock ends.
    if (!bIndicesChecked || oStorage.pLocked == nullptr)
        iLargestIndex = MeasureLargestIndex();
    bIndicesChecked = true;
    bIndexCheckPending = oStorage.pLocked != nullptr;
}

bool GFXIndexBuffer::NamesVertexBeyond(uint32_t vertexCount)
{
    if (!bIndicesChecked)
        return false;
    // While a lock is open the system copy may already differ from the
    // device copy measured last: both must fit.
    uint32_t largest = iLargestIndex;
    if (bIndexCheckPending)
        largest = std::max(largest, MeasureLargestIndex());
    // Indices start at 0, so a largest index of 7 fits 8 vertices but not 7. An empty buffer
    // measures 0 and so reports true only for a vertex count of 0.
    return largest >= vertexCount;
}

uint32_t GFXIndexBuffer::MeasureLargestIndex() const
{
    uint32_t largest = 0;
    for (uint32_t i = 0; oStorage.pData != nullptr && i < oStorage.iCount; ++i)
        largest = std::max(largest, ReadIndexBufferValue(oStorage.pData + size_t(i) * oStorage.iElementSize,
                                                         oStorage.iElementSize));
    return largest;
}

// `i` counts from the start of the locked range, not of the buffer, and a lock must be open.
// CopyRange relies on this when it runs from 0 at any destination offset.
uint32_t GFXIndexBuffer::GetIndex(uint32_t i) const
{
    return ReadIndexBufferValue(GetLockedData(i), oStorage.iElementSize);
}

void GFXIndexBuffer::SetIndex(uint32_t i, uint32_t value)
{
    WriteIndexBufferValue(GetLockedData(i), oStorage.iElementSize, value);
}

// Needs a lock for both reading and writing that covers both positions.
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
    if (count == oStorage.iCount)
        return true;
    if (!oStorage.Resize(count))
        return false;
    // Both usable counts return to the full count, so a smaller limit set earlier has to be set
    // again after a resize.
    iUsableIndexCount = count;
    iShadowUsableIndexCount = count;
    if (oStorage.iUsage == kUsageStatic)
        UpdateMinMax();
    if (bIndicesChecked)
        iLargestIndex = MeasureLargestIndex();
    return true;
}

// Static buffers need their range computed here because none was kept while they were dynamic. The
// device object is dropped under the old usage and made again under the new one, filled from the
// system copy.
bool GFXIndexBuffer::ChangeUsage(Usage usage)
{
    if (usage == oStorage.iUsage)
        return true;
    if (usage == kUsageDynamic) {
        // Dynamic buffers report the whole vertex range.
        iIndexMin = 0;
        iIndexMax = 0xFFFFFFFFu;
    } else
        UpdateMinMax();
    oStorage.FreeDevice();
    oStorage.iUsage = usage;
    oStorage.AllocDevice(true);
    return true;
}

// Source and destination must differ, as a buffer holds only one lock at a time. If the
// destination cannot be locked, the source is released before returning.
bool GFXIndexBuffer::CopyRange(GFXIndexBuffer *src, uint32_t srcFirst, uint32_t dstFirst, uint32_t count,
                               uint32_t const *offset)
{
    if (src == nullptr || src == this || !src->Lock(kLockRead, srcFirst, count, kLockOptionNone))
        return false;
    if (!Lock(kLockWrite, dstFirst, count, kLockOptionNone)) {
        src->Unlock();
        return false;
    }
    // A count of 0 locks each buffer whole: only the indices both hold are
    // copied.
    uint32_t const n = std::min(src->oStorage.iLockedSize / src->oStorage.iElementSize,
                                oStorage.iLockedSize / oStorage.iElementSize);
    if (offset == nullptr && src->oStorage.iElementSize == oStorage.iElementSize)
        std::memcpy(oStorage.pLocked, src->oStorage.pLocked, size_t(n) * oStorage.iElementSize);
    else {
        // Going index by index converts between sizes and applies the offset: 0, 1, 2 with offset
        // 100 become 100, 101, 102. A 16-bit destination keeps the low half of each sum, so 65530
        // + 10 is stored as 4.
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
    if (oStorage.iCount == 0)
        return false;
    bool changed = false;
    if (oStorage.iElementSize > 2 && Lock(kLockRead, 0, 0, kLockOptionNone)) {
        bool fits = true;
        // One index above 0xFFFF is enough to keep the whole buffer at 32 bits, so the scan stops
        // there.
        for (uint32_t i = 0; i < oStorage.iCount && fits; ++i)
            fits = GetIndex(i) <= 0xFFFFu;
        uint16_t *narrow = nullptr;
        if (fits && Memory::AllocArray(oStorage.iCount, narrow)) {
            for (uint32_t i = 0; i < oStorage.iCount; ++i)
                narrow[i] = uint16_t(GetIndex(i));
            Unlock();
            // The wide indices stay until their narrow home is had.
            uint32_t const count = oStorage.iCount;
            // The lock is closed before the storage changes its memory. The index values stay the
            // same, so the range and largest index remain valid without a new scan.
            changed = oStorage.Rehome(count, 2, narrow, count * 2);
            Memory::FreeArray(narrow);
        } else
            Unlock();
    }
    if (reorder && Lock(kLockReadWrite, 0, 0, kLockOptionNone)) {
        // Greedy: after each triangle, bring up the later triangle sharing
        // the most indices with it (the first one on a tie).
        uint32_t const triangles = oStorage.iCount / 3;
        // Each step compares with all later triangles, so the time grows with the square of their
        // number. One or two indices left over after the last whole triangle stay where they are.
        for (uint32_t t = 0; t + 1 < triangles; ++t) {
            uint32_t const a[3] = {GetIndex(3 * t), GetIndex(3 * t + 1), GetIndex(3 * t + 2)};
            uint32_t best = 0;
            uint32_t bestScore = 0;
            for (uint32_t u = t + 1; u < triangles; ++u) {
                uint32_t score = 0;
                for (uint32_t k = 0; k < 3; ++k) {
                    uint32_t const b = GetIndex(3 * u + k);
                    // Counts equal pairs: (0, 1, 2) against (2, 1, 3) scores 2.
                    score += uint32_t(a[0] == b) + uint32_t(a[1] == b) + uint32_t(a[2] == b);
                }
                if (score > bestScore) {
                    bestScore = score;
                    best = u;
                }
            }
            if (bestScore > 0 && best != t + 1) {
                // The triangle displaced from t + 1 takes the place of the one brought up, so none
                // is lost. Corners are swapped in order, which keeps each triangle's winding.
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
    // Load reads the fields back in this same order, and the -1 tells it that a version comes
    // before the count.
    file << int(-1) << kSaveDataVersion << oStorage.iCount << oStorage.iElementSize;
    file.WriteBuffer(oStorage.pLocked, 1, oStorage.iLockedSize);
    Unlock();
    return true;
}

bool GFXIndexBuffer::Load(File &file)
{
    // The old data goes first, so a load that fails leaves no indices from before.
    oStorage.FreeData();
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
    // The size test multiplies in 64 bits: 0x80000001 indices of 4 bytes would wrap to 4 in 32
    // bits and pass. An empty record is accepted with any index size.
    if (!valid) {
        file.MarkReadError(size != 2 && size != 4 ? "index record with a wrong index size"
                                                  : "index record longer than the file");
        oStorage.iCount = 0;
        iUsableIndexCount = 0;
        iShadowUsableIndexCount = 0;
        return false;
    }
    oStorage.iCount = count;
    oStorage.iElementSize = size;
    iUsableIndexCount = count;
    iShadowUsableIndexCount = count;
    if (count == 0)
        return true;
    if (!oStorage.AllocData())
        return false;
    if (!Lock(kLockWrite, 0, 0, kLockOptionNone)) {
        Log::Warning(LogCategory::kLoadSave, "Could not lock index buffer data while attempting to load it");
        return false;
    }
    file.ReadBuffer(oStorage.pLocked, 1, oStorage.iLockedSize);
    // Closing the write lock uploads the indices and, for a static buffer, computes their range,
    // so loading needs no further step.
    Unlock();
    return true;
}

} // namespace Tovarin::EngineCore
