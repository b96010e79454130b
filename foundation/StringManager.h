#pragma once

#include "foundation/Array.h"
#include "foundation/Pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace Tovarin::EngineCore {

// Hands out and takes back the character storage of strings. On the thread
// that made the manager (the main thread, which owns all engine state) small
// storage comes from per-size pools of fixed blocks; any other thread, and
// any request above 256 bytes, gets counted heap storage preceded by its
// length word.
//
// Pooled storage given back on another thread is not freed there: it is
// queued, and the owning thread puts it back in its pool the next time it
// asks for or gives back storage.
class StringManager
{
public:
    struct MemoryBlock16
    {
        char a[16];
    };
    struct MemoryBlock32
    {
        char a[32];
    };
    struct MemoryBlock64
    {
        char a[64];
    };
    struct MemoryBlock128
    {
        char a[128];
    };
    struct MemoryBlock256
    {
        char a[256];
    };

    static constexpr unsigned char kMemoryCategory = 23;
    static constexpr uint32_t kMaxPooledSize = 256;
    // Heap storage carries the requested size in a word in front of it.
    static constexpr size_t kHeapLengthWordSize = sizeof(uint32_t);

    // The engine's one manager; made on first use (the program's static
    // initialisation, on the main thread) and destroyed at exit.
    static StringManager *GetInstance()
    {
        static StringManager oTheStringManager;
        return &oTheStringManager;
    }

    // A manager owned by the calling thread. The engine uses GetInstance; a
    // separate manager serves tests that need fresh pools.
    StringManager();
    ~StringManager();
    StringManager(StringManager const &) = delete;
    StringManager &operator=(StringManager const &) = delete;

    // Storage for n bytes; null when n is 0 or the heap is exhausted.
    char *GetBuffer(uint32_t n);
    // Gives back storage obtained with a size of the same class as n, and
    // sets the pointer to null. Nothing happens for n = 0 or a null pointer.
    void ReleaseBuffer(uint32_t n, char *&pointer);
    // Bytes usable at storage obtained with a size of the same class as n:
    // the class's block size for a pooled block, the size requested for heap
    // storage. Off the owning thread, storage of a pooled class gives n.
    // Storage from the pool that served the class last (the storage of text
    // being appended to, most often) is recognised here at once.
    uint32_t GetBufferCapacity(uint32_t n, char const *pointer)
    {
        if (n == 0 || pointer == nullptr)
            return 0;
        if (n > kMaxPooledSize) {
            uint32_t requested;
            memcpy(&requested, pointer - kHeapLengthWordSize, sizeof(requested));
            return requested;
        }
        uint8_t const sizeClass = GetSizeClass(n);
        auto const address = reinterpret_cast<uintptr_t>(pointer);
        if (IsOwningThread() && address >= aServingPoolBegin[sizeClass] &&
            address < aServingPoolEnd[sizeClass])
            return kClassBlockSize[sizeClass];
        return FindBufferCapacity(n, pointer);
    }
    void DumpStatistics();

private:
    static constexpr uint32_t kClassBlockSize[] = {16, 32, 64, 128, 256};

    static uint8_t GetSizeClass(uint32_t n)
    {
        return n <= 16 ? 0 : n <= 32 ? 1 : n <= 64 ? 2 : n <= 128 ? 3 : 4;
    }
    uint32_t FindBufferCapacity(uint32_t n, char const *pointer);

    template <class Block> using BlockPools = Array<Pool<Block, kMemoryCategory>, kMemoryCategory>;

    // The calling thread's system identifier, looked up once per thread.
    static uint32_t GetCallingThreadId()
    {
        if (iCallingThreadId == 0)
            iCallingThreadId = LookUpCallingThreadId();
        return iCallingThreadId;
    }
    static uint32_t LookUpCallingThreadId();
    bool IsOwningThread() const { return GetCallingThreadId() == iOwningThread; }
    static inline thread_local uint32_t iCallingThreadId = 0;
    char *TakePooledBlock(uint32_t n);
    bool GiveBackPooledBlock(uint8_t sizeClass, char *block);
    template <class Block>
    char *TakeBlock(BlockPools<Block> &pools, uint8_t sizeClass, uint32_t blocksPerPool);
    template <class Block> bool GiveBackBlock(BlockPools<Block> &pools, uint8_t sizeClass, char *block);
    template <class Block>
    static int32_t FindPoolIndex(BlockPools<Block> const &pools, uint32_t hint, uint32_t firstFree,
                                 char const *block);
    bool IsPooledBlock(uint8_t sizeClass, char const *block);
    template <class Block> void NoteServingPool(uint8_t sizeClass, Pool<Block, kMemoryCategory> const &pool);
    template <class Block> static bool IsInPools(BlockPools<Block> const &pools, char const *block);
    bool FindPool(char const *block, uint8_t &sizeClass);
    void QueueForOwner(char *block, uint8_t sizeClass);
    void TakeBackQueuedBlocks();
    static char *GetHeapBuffer(uint32_t n);
    static void ReleaseHeapBuffer(char *pointer);

    uint32_t iOwningThread;
    BlockPools<MemoryBlock16> aPools16;
    BlockPools<MemoryBlock32> aPools32;
    BlockPools<MemoryBlock64> aPools64;
    BlockPools<MemoryBlock128> aPools128;
    BlockPools<MemoryBlock256> aPools256;
    // Per size class: every pool before aFirstFreePool is full, and the pool
    // that last took a block back, where the next one is looked for first.
    // They only shorten the walks over the pools, never change which pool
    // serves.
    uint32_t aFirstFreePool[5] = {};
    uint32_t aLastReleasePool[5] = {};
    // Per size class, the node block of the pool that served last; written
    // and read on the owning thread only.
    uintptr_t aServingPoolBegin[5] = {};
    uintptr_t aServingPoolEnd[5] = {};

    // Held by the owning thread while it adds a pool, and by other threads
    // while they look for the pool of a block they give back.
    std::mutex oPoolsMutex;
    // Pooled blocks given back off the owning thread, chained through their
    // first bytes.
    std::atomic<char *> pQueuedBlocks{nullptr};
};

} // namespace Tovarin::EngineCore
