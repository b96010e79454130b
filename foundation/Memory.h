#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace Tovarin::EngineCore {

// Counted allocation entry points. Every engine allocation goes through
// them, so the number of live blocks and the bytes they hold can be shown to
// the user and to scripts. Memory of the graphics device is counted apart.
// The counters are statistics only: nothing takes a decision on them.
//
// A counted array block holds its element count in a header in front of the
// elements. The header is as large as the strictest fundamental alignment
// (16 bytes on x86-64) so that the elements that follow it stay aligned for
// any type; the owner keeps a pointer to the first element.
class Memory
{
public:
    static constexpr size_t kArrayHeaderSize = alignof(std::max_align_t);

    static void *OptimizedMalloc(size_t size, uint8_t category, char const *file, uint32_t line);
    static void OptimizedFree(void *block, size_t size);
    // Resizes a block of oldSize bytes made by OptimizedMalloc, in place when
    // the C heap can; null on failure, the block then left as it was.
    static void *OptimizedRealloc(void *block, size_t oldSize, size_t size);

    // Allocates and constructs one object; the pointer is null on failure.
    template <class T, class... Args> static T *New(T *&pointer, Args &&...args)
    {
        void *block = OptimizedMalloc(sizeof(T), 0, nullptr, 0);
        pointer = block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
        return pointer;
    }

    // Destroys and frees an object made by New. T must be the object's own
    // (most derived) type, since its size is what New counted.
    template <class T> static void Delete(T *&pointer)
    {
        if (pointer == nullptr)
            return;
        pointer->~T();
        OptimizedFree(const_cast<void *>(static_cast<void const *>(pointer)), sizeof(T));
        pointer = nullptr;
    }

    // A block of n elements, not constructed. n = 0 gives a null pointer and
    // succeeds; a failed allocation gives null and changes no counter.
    template <class T> static bool AllocArray(uint32_t n, T *&pointer)
    {
        static_assert(alignof(T) <= kArrayHeaderSize, "element type needs a wider array header");
        pointer = nullptr;
        if (n == 0)
            return true;
        auto *block = static_cast<unsigned char *>(OptimizedMalloc(GetArrayBlockSize<T>(n), 0, nullptr, 0));
        if (block == nullptr)
            return false;
        memcpy(block, &n, sizeof(n));
        pointer = reinterpret_cast<T *>(block + kArrayHeaderSize);
        return true;
    }

    // Resizes a block made by AllocArray to n elements (n > 0), keeping the
    // first elements; the elements move as bytes. On failure the block and
    // the counters are left as they were.
    template <class T> static bool ReallocArray(uint32_t n, T *&pointer)
    {
        if (pointer == nullptr || n == 0)
            return false;
        auto *block = static_cast<unsigned char *>(OptimizedRealloc(
            GetArrayBlock(pointer), GetArrayBlockSize<T>(GetArrayCount(pointer)), GetArrayBlockSize<T>(n)));
        if (block == nullptr)
            return false;
        memcpy(block, &n, sizeof(n));
        pointer = reinterpret_cast<T *>(block + kArrayHeaderSize);
        return true;
    }

    // Frees a block made by AllocArray, knowing only its element type; the
    // elements are not destroyed. A null pointer fails.
    template <class T> static bool FreeArray(T *&pointer)
    {
        if (pointer == nullptr)
            return false;
        uint32_t n = GetArrayCount(pointer);
        OptimizedFree(GetArrayBlock(pointer), GetArrayBlockSize<T>(n));
        pointer = nullptr;
        return true;
    }

    // The count word of a counted array block (0 for a null pointer).
    template <class T> static uint32_t GetArrayCount(T const *pointer)
    {
        if (pointer == nullptr)
            return 0;
        uint32_t n;
        memcpy(&n, GetArrayBlock(pointer), sizeof(n));
        return n;
    }

    template <class T> static size_t GetArrayBlockSize(uint32_t n)
    {
        return size_t(n) * sizeof(T) + kArrayHeaderSize;
    }

    static uint32_t GetAllocCount();
    static uint32_t GetAllocSize(bool unused = false);
    static uint32_t GetMaxAllocCount();
    static uint32_t GetMaxAllocSize();

    static uint32_t GetDeviceAllocCount();
    static uint32_t GetDeviceAllocSize();
    static uint32_t GetMaxDeviceAllocCount();
    static uint32_t GetMaxDeviceAllocSize();
    static void AddDeviceAlloc(uint8_t kind, uint32_t size);
    static void RemoveDeviceAlloc(uint8_t kind, uint32_t size);

    // Per-category accounting is not kept: these belong to the interface and
    // do nothing, and the queries give 0 (or null for the name).
    static void RegisterCategory(uint8_t category, char const *name);
    static void AddStaticAlloc(uint8_t category, uint32_t size);
    static void RemoveStaticAlloc(uint8_t category, uint32_t size);
    static void DumpAllocsToFileStart(char const *path);
    static void DumpAllocsToFileStop();
    static void DumpMemoryLeaks();
    static void SynchronizeDataCache();
    static void SynchronizeDataCacheRange(void const *pointer, uint32_t size);
    static uint32_t GetCategoryCount();
    static uint32_t GetCategoryAllocCount(uint8_t category);
    static uint32_t GetCategoryAllocSize(uint8_t category);
    static uint32_t GetCategoryMaxAllocCount(uint8_t category);
    static uint32_t GetCategoryMaxAllocSize(uint8_t category);
    static char const *GetCategoryName(uint8_t category);

    // Test hook: on the calling thread, after `after` more successful
    // allocations, the next `count` allocations fail as if the heap were
    // exhausted. FailAllocations(0) turns it off.
    static void FailAllocations(uint32_t count, uint32_t after = 0);

private:
    template <class T> static void *GetArrayBlock(T const *pointer)
    {
        return const_cast<unsigned char *>(reinterpret_cast<unsigned char const *>(pointer) -
                                           kArrayHeaderSize);
    }

    // Allocations happen on worker threads too, so the counters are atomic.
    // The live count (high half) and size (low half) share one word, so an
    // allocation or a release updates both in a single atomic operation.
    static std::atomic<uint64_t> iAllocCountAndSize;
    static std::atomic<uint32_t> iMaxAllocCount;
    static std::atomic<uint32_t> iMaxAllocSize;
    static std::atomic<uint64_t> iDeviceAllocCountAndSize;
    static std::atomic<uint32_t> iMaxDeviceAllocCount;
    static std::atomic<uint32_t> iMaxDeviceAllocSize;
};

} // namespace Tovarin::EngineCore
