/*
 * Holds a growable run of bytes and edits, searches, loads, saves and XORs it in place. The state
 * is pData, the used length iSize and the allocated length iCapacity; used bytes stay at the front
 * of the storage. Appends, inserts and overwrites first check that the new length fits 32 bits,
 * then ask GrowForAppend for room, and change iSize only once that succeeds. Shortening edits move
 * bytes down and keep the storage for later use.
 */
#include "foundation/Buffer.h"

#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <cstring>

namespace Tovarin::EngineCore {

Buffer::~Buffer()
{
    FreeStorage();
    iSize = 0;
}

bool Buffer::AllocArray(unsigned char **pointer, uint32_t n) { return Memory::AllocArray(n, *pointer); }

// Leaves iSize as it is, so a caller that drops live bytes must zero it as well.
void Buffer::FreeStorage()
{
    if (pData != nullptr)
        Memory::FreeArray(pData);
    pData = nullptr;
    iCapacity = 0;
}

// At least twice the capacity.
uint32_t Buffer::GrownCapacity(uint32_t n) const
{
    // Below the limit the result is exactly n. It is also n when doubling would wrap: a capacity
    // of 2147483648 times two is 0 in 32 bits.
    if (iCapacity < kExactGrowthLimit || iCapacity > UINT32_MAX / 2)
        return n;
    return n > iCapacity * 2 ? n : iCapacity * 2;
}

// Reallocates to exactly n bytes, keeping the first min(size, n) bytes.
bool Buffer::Reallocate(uint32_t n)
{
    if (n == iCapacity)
        return true;
    if (n == 0) {
        FreeStorage();
        return true;
    }
    // Storage that holds bytes is resized by the C heap, in place when it
    // can: a buffer that grows by appends then mostly extends its own block.
    if (pData != nullptr && iSize > 0) {
        if (!Memory::ReallocArray(n, pData)) {
            Log::WarningF(0, "Not enough memory to allocate buffer (%d bytes requested)", int(n));
            return false;
        }
        iCapacity = n;
        iSize = iSize < n ? iSize : n;
        return true;
    }
    // No bytes need keeping here, so the new storage is obtained before the old is freed; a
    // failure leaves the buffer unchanged.
    unsigned char *storage = nullptr;
    if (!AllocArray(&storage, n) || storage == nullptr) {
        Log::WarningF(0, "Not enough memory to allocate buffer (%d bytes requested)", int(n));
        return false;
    }
    FreeStorage();
    pData = storage;
    iCapacity = n;
    return true;
}

Buffer &Buffer::operator=(Buffer const &other)
{
    if (&other == this)
        return *this;
    if (other.iSize == 0) {
        Empty(true);
        return *this;
    }
    // Equal sizes reuse the present storage. Otherwise the old bytes go first, so a failed
    // allocation leaves this buffer empty.
    if (other.iSize != iSize) {
        FreeStorage();
        iSize = 0;
        if (!Reallocate(other.iSize))
            return *this;
    }
    memcpy(pData, other.pData, other.iSize);
    iSize = other.iSize;
    return *this;
}

void Buffer::Empty(bool freeMemory)
{
    iSize = 0;
    if (freeMemory)
        FreeStorage();
}

bool Buffer::Reserve(uint32_t n)
{
    if (n == 0 || iCapacity >= n)
        return true;
    return Reallocate(n);
}

void Buffer::FreeExtra()
{
    // With iSize at 0 this releases the storage altogether.
    if (pData != nullptr)
        Reallocate(iSize);
}

// A null src still lengthens the buffer by n bytes, whose contents are left for the caller to
// fill.
bool Buffer::AddDataGrowing(uint32_t n, void const *src)
{
    if (n == 0)
        return true;
    if (n > UINT32_MAX - iSize || !GrowForAppend(iSize + n))
        return false;
    if (src != nullptr)
        memcpy(pData + iSize, src, n);
    iSize += n;
    return true;
}

// Makes no capacity check: the caller must already have room for iSize + n bytes.
void Buffer::AddDataFast(uint32_t n, void const *src)
{
    if (n == 0)
        return;
    memcpy(pData + iSize, src, n);
    iSize += n;
}

bool Buffer::InsertDataAt(uint32_t n, void const *src, uint32_t pos)
{
    if (src == nullptr)
        return n == 0;
    if (pos == iSize)
        return AddData(n, src);
    // A position past the end has no bytes to move up: refused.
    if (pos > iSize || !InsertHoleAt(n, pos))
        return false;
    memcpy(pData + pos, src, n);
    return true;
}

bool Buffer::InsertHoleAt(uint32_t n, uint32_t pos)
{
    if (n == 0)
        return true;
    if (pos > iSize || n > UINT32_MAX - iSize || !GrowForAppend(iSize + n))
        return false;
    // The ranges may overlap, hence memmove. With 10 bytes, pos 4 and n 3, the six bytes from 4
    // move to 7; the hole keeps its old contents until written.
    memmove(pData + pos + n, pData + pos, iSize - pos);
    iSize += n;
    return true;
}

bool Buffer::WriteDataAt(uint32_t n, void const *src, uint32_t pos)
{
    if (src == nullptr)
        return n == 0;
    if (pos == iSize)
        return AddData(n, src);
    if (n == 0)
        return true;
    if (n > UINT32_MAX - pos || !GrowForAppend(pos + n))
        return false;
    memcpy(pData + pos, src, n);
    // Overwriting inside the data keeps the size: with 10 bytes and pos 6, n 2 leaves 10, while n
    // 8 gives 14.
    if (pos + n > iSize)
        iSize = pos + n;
    return true;
}

int Buffer::FindData(uint32_t n, unsigned char const *pattern, uint32_t start) const
{
    // iSize < n is tested before iSize - n, which would wrap. For 10 bytes and a 3-byte pattern
    // the last start tried is 7.
    if (start >= iSize || iSize < n || pattern == nullptr || iSize - n < start)
        return -1;
    for (uint32_t i = start; i <= iSize - n; ++i) {
        if (memcmp(pData + i, pattern, n) == 0)
            return int(i);
    }
    return -1;
}

bool Buffer::Mid(uint32_t begin, uint32_t end, Buffer *out) const
{
    if (out == nullptr || out == this || begin > end || end > iSize)
        return false;
    uint32_t n = end - begin;
    // Storage of out that is already large enough is reused, not shrunk.
    if (n > out->iCapacity && !out->Reallocate(n))
        return false;
    if (n > 0)
        memcpy(out->pData, pData + begin, n);
    out->iSize = n;
    return true;
}

void Buffer::RemoveLeft(uint32_t n)
{
    if (n >= iSize) {
        iSize = 0;
        return;
    }
    memmove(pData, pData + n, iSize - n);
    iSize -= n;
}

void Buffer::RemoveMid(uint32_t begin, uint32_t end)
{
    end = end < iSize ? end : iSize;
    if (begin >= end)
        return;
    // With 10 bytes, removing 2 to 5 moves the five bytes from 5 down to 2 and leaves 7.
    memmove(pData + begin, pData + end, iSize - end);
    iSize -= end - begin;
}

bool Buffer::WriteToFile(char const *path, char const *mode) const
{
    if (path == nullptr)
        return false;
    FILE *file = fopen(path, mode);
    if (file == nullptr)
        return false;
    // The result is stored rather than returned at once, so that the file is closed after a short
    // write too.
    bool written = iSize == 0 || fwrite(pData, 1, iSize, file) == iSize;
    // Buffered bytes reach the disk at fclose: a failure there is a failed write.
    bool closed = fclose(file) == 0;
    return written && closed;
}

bool Buffer::DumpToFile(char const *path) const { return WriteToFile(path, "wb"); }

bool Buffer::AppendToFile(char const *path) const { return WriteToFile(path, "ab"); }

bool Buffer::LoadFromFile(char const *path, uint32_t offset, uint32_t count)
{
    if (path == nullptr)
        return false;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool loaded = LoadFromFile(file, offset, count);
    fclose(file);
    return loaded;
}

// A count of 0 means everything from offset to the end of the file. The earlier contents are
// dropped even when the load fails, and the caller keeps ownership of the file.
bool Buffer::LoadFromFile(FILE *file, uint32_t offset, uint32_t count)
{
    if (file == nullptr)
        return false;
    iSize = 0;
    bool wholeFile = count == 0;
    if (wholeFile) {
        uint32_t fileSize = _FSIZE(file);
        if (offset >= fileSize)
            return false;
        count = fileSize - offset;
    }
    if (!GrowTo(count))
        return false;
    iSize = count;

    uint32_t read = 0;
    while (read < count) {
        uint32_t piece = count - read < kLoadChunkSize ? count - read : kLoadChunkSize;
        uint32_t got = _FREAD(pData + read, 1, piece, file, offset + read);
        // A read may return less than asked; the next one resumes after the bytes received, and
        // only a read of nothing ends the loop early.
        read += got;
        if (got == 0)
            break;
    }
    if (read == count)
        return true;
    if (wholeFile || read == 0) {
        // Nothing usable: an explicit count that read nothing is a failure too.
        FreeStorage();
        iSize = 0;
        return false;
    }
    // A short read of an explicit count succeeds: asking for 100 bytes and getting 60 gives true
    // with iSize 60, so callers must check the size.
    iSize = read;
    return true;
}

// XORs the range with the repeating key, so a second call with the same arguments restores it. The
// phase lets data be handled in pieces: with a 4-byte key and phase 6, the first byte uses key
// byte 2.
void Buffer::ApplyKey(uint32_t keyLength, void const *key, uint32_t start, uint32_t count, uint32_t phase)
{
    if (keyLength == 0 || key == nullptr || start >= iSize)
        return;
    if (count > iSize - start)
        count = iSize - start;
    auto const *keyBytes = static_cast<unsigned char const *>(key);
    // The sum is taken in 64 bits because a 32-bit wrap would jump to the wrong key byte for
    // lengths that are not powers of two.
    for (uint32_t i = 0; i < count; ++i)
        pData[start + i] ^= keyBytes[(uint64_t(phase) + i) % keyLength];
}

} // namespace Tovarin::EngineCore
