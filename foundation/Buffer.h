#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

// The engine's growable byte array: file contents, pack entries, network
// payloads, message streams. Storage is one counted array block of exactly
// the capacity. Reserve, loads and copies size it exactly; appends and
// inserts that outgrow a capacity of 64 bytes or more at least double it, so
// a stream of small appends costs amortised constant time per byte. Bytes between the
// size and the capacity are undefined. Growing operations that fail log a warning, return false and
// leave the contents as they were.
class Buffer
{
public:
    // Largest piece read from a file at once.
    static constexpr uint32_t kLoadChunkSize = 524288;

    Buffer() = default;
    Buffer(Buffer const &) = delete;
    virtual ~Buffer();

    Buffer &operator=(Buffer const &other);

    void Empty(bool freeMemory);

    // Address of byte `offset`, or of byte 0 when offset is at or past the
    // size (null when there is no storage).
    unsigned char *GetData(uint32_t offset = 0) { return offset < iSize ? pData + offset : pData; }
    unsigned char const *GetData(uint32_t offset = 0) const
    {
        return offset < iSize ? pData + offset : pData;
    }
    uint32_t GetDataSize() const { return iSize; }
    uint32_t GetCapacity() const { return iCapacity; }
    bool IsEmpty() const { return iSize == 0; }

    // Sets the size without any check: the caller reserved the capacity.
    bool SetDataSize(uint32_t n)
    {
        iSize = n;
        return true;
    }

    bool Reserve(uint32_t n);
    void FreeExtra();

    // A null src only makes room: the new bytes are undefined. Appends that
    // fit the capacity are copied here; the rest (growth, no bytes, no
    // source) goes through AddDataGrowing.
    bool AddData(uint32_t n, void const *src)
    {
        // One comparison in 64 bits also covers a size set past the capacity.
        uint32_t const size = iSize;
        if (src == nullptr || uint64_t(size) + n > iCapacity)
            return AddDataGrowing(n, src);
        if (n != 0)
            memcpy(pData + size, src, n);
        iSize = size + n;
        return true;
    }
    // No capacity check: the caller reserved the room.
    void AddDataFast(uint32_t n, void const *src);
    bool InsertDataAt(uint32_t n, void const *src, uint32_t pos);
    bool InsertHoleAt(uint32_t n, uint32_t pos);
    bool WriteDataAt(uint32_t n, void const *src, uint32_t pos);
    int FindData(uint32_t n, unsigned char const *pattern, uint32_t start) const;
    bool Mid(uint32_t begin, uint32_t end, Buffer *out) const;
    void RemoveLeft(uint32_t n);
    void RemoveMid(uint32_t begin, uint32_t end);

    bool DumpToFile(char const *path) const;
    bool AppendToFile(char const *path) const;
    // count 0 loads from offset to the end of the file.
    bool LoadFromFile(char const *path, uint32_t offset, uint32_t count);
    bool LoadFromFile(FILE *file, uint32_t offset, uint32_t count);

    // Repeating-key XOR of a byte range, its own inverse. `phase` continues
    // the key where an earlier range stopped.
    void ApplyKey(uint32_t keyLength, void const *key, uint32_t start, uint32_t count, uint32_t phase);

protected:
    // Small buffers grow exactly; from kExactGrowthLimit bytes on, a buffer
    // that grows at least doubles.
    static constexpr uint32_t kExactGrowthLimit = 64;

    // Capacity for at least n bytes, growing geometrically, as appends do.
    bool GrowForAppend(uint32_t n) { return n <= iCapacity || Reallocate(GrownCapacity(n)); }

    // The one allocation routine of every buffer kind: a counted block of n
    // bytes, or null for n = 0.
    virtual bool AllocArray(unsigned char **pointer, uint32_t n);

private:
    bool AddDataGrowing(uint32_t n, void const *src);
    bool Reallocate(uint32_t n);
    bool GrowTo(uint32_t n) { return n <= iCapacity || Reallocate(n); }
    uint32_t GrownCapacity(uint32_t n) const;
    void FreeStorage();
    bool WriteToFile(char const *path, char const *mode) const;

    uint32_t iCapacity = 0;
    uint32_t iSize = 0;
    unsigned char *pData = nullptr;
};

} // namespace Tovarin::EngineCore
