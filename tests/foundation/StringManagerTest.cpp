#include "foundation/StringManager.h"
#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Pool;
using Tovarin::EngineCore::StringManager;

using namespace FoundationTest;

namespace {

using Pool16 = Pool<StringManager::MemoryBlock16, 23>;

// Room for four pools in a class's array, the first time it grows.
constexpr size_t kPoolArrayBlock = 4 * sizeof(Pool16) + Memory::kArrayHeaderSize;
constexpr size_t kNodeLinks = 2 * sizeof(void *);

size_t PoolBlockSize(uint32_t blocks, uint32_t blockSize)
{
    return blocks * (kNodeLinks + blockSize) + Memory::kArrayHeaderSize;
}

// Runs `work` on a thread that does not own the manager.
template <class F> void OnWorker(F work)
{
    std::thread worker(work);
    worker.join();
}

TEST(StringManager, FirstRequestOfAClassCreatesItsFirstPool)
{
    struct Case
    {
        uint32_t request;
        uint32_t smallestOfClass;
        uint32_t blockSize;
        uint32_t blocksPerPool;
    };
    Case const cases[] = {
        {1, 1, 16, 8192},      {16, 1, 16, 8192},     {17, 17, 32, 8192},  {32, 20, 32, 8192},
        {33, 33, 64, 4096},    {64, 40, 64, 4096},    {65, 65, 128, 2048}, {128, 100, 128, 2048},
        {129, 129, 256, 1024}, {256, 200, 256, 1024},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.request);
        MemoryCounters before;
        {
            StringManager manager;
            char *block = manager.GetBuffer(c.request);
            ASSERT_NE(block, nullptr);
            memset(block, 'x', c.request);
            EXPECT_EQ(before.CountAdded(), 2u);
            EXPECT_EQ(before.SizeAdded(), kPoolArrayBlock + PoolBlockSize(c.blocksPerPool, c.blockSize));

            // Another request of the same class takes the freed block from
            // the same pool and allocates nothing.
            char *released = block;
            manager.ReleaseBuffer(c.request, block);
            EXPECT_EQ(block, nullptr);
            char *again = manager.GetBuffer(c.smallestOfClass);
            EXPECT_EQ(again, released);
            EXPECT_EQ(before.CountAdded(), 2u);
            manager.ReleaseBuffer(c.smallestOfClass, again);
        }
        // Destroying the manager frees every pool.
        EXPECT_EQ(Memory::GetAllocCount(), before.count);
        EXPECT_EQ(Memory::GetAllocSize(), before.size);
    }
}

TEST(StringManager, FullPoolIsFollowedByASecondAndFreedBlocksAreReused)
{
    StringManager manager;
    std::vector<char *> blocks;
    for (int i = 0; i < 8192; ++i)
        blocks.push_back(manager.GetBuffer(16));
    MemoryCounters full;
    char *next = manager.GetBuffer(10);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(full.CountAdded(), 1u);
    EXPECT_EQ(full.SizeAdded(), PoolBlockSize(8192, 16));

    // A block given back to the first pool serves the next request.
    char *fromFirst = blocks[100];
    manager.ReleaseBuffer(16, blocks[100]);
    EXPECT_EQ(manager.GetBuffer(5), fromFirst);
    blocks[100] = fromFirst;
    EXPECT_EQ(full.CountAdded(), 1u);

    blocks.push_back(next);
    for (char *&block : blocks)
        manager.ReleaseBuffer(16, block);
}

TEST(StringManager, OtherThreadsGetCountedHeapStorageWithItsLengthWord)
{
    StringManager manager;
    MemoryCounters before;
    char *storage = nullptr;
    OnWorker([&] {
        storage = manager.GetBuffer(10);
        ASSERT_NE(storage, nullptr);
        uint32_t word;
        memcpy(&word, storage - StringManager::kHeapLengthWordSize, sizeof(word));
        EXPECT_EQ(word, 10u);
        EXPECT_EQ(before.SizeAdded(), 10 + StringManager::kHeapLengthWordSize);
        EXPECT_EQ(before.CountAdded(), 1u);
        EXPECT_EQ(manager.GetBuffer(0), nullptr);
    });
    // Released on the owning thread: it is not in any pool, so it is heap.
    manager.ReleaseBuffer(10, storage);
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);

    OnWorker([&] {
        char *own = manager.GetBuffer(40);
        manager.ReleaseBuffer(40, own);
        EXPECT_EQ(own, nullptr);
    });
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(StringManager, LargeRequestsUseTheHeapOnTheOwningThread)
{
    StringManager manager;
    MemoryCounters before;
    char *storage = manager.GetBuffer(300);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(before.SizeAdded(), 300 + StringManager::kHeapLengthWordSize);
    EXPECT_EQ(before.CountAdded(), 1u);
    manager.ReleaseBuffer(300, storage);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(StringManager, CapacityIsTheBlockSizeForPooledStorageAndTheRequestForHeapStorage)
{
    StringManager manager;
    struct Case
    {
        uint32_t request;
        uint32_t capacity;
    };
    Case const cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 128}, {256, 256}, {300, 300}, {5000, 5000}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.request);
        char *storage = manager.GetBuffer(c.request);
        EXPECT_EQ(manager.GetBufferCapacity(c.request, storage), c.capacity);
        manager.ReleaseBuffer(c.request, storage);
    }
    EXPECT_EQ(manager.GetBufferCapacity(0, nullptr), 0u);

    // Heap storage of a pooled size, made on another thread, holds only
    // what was asked, on either thread.
    char *fromWorker = nullptr;
    OnWorker([&] {
        fromWorker = manager.GetBuffer(10);
        EXPECT_EQ(manager.GetBufferCapacity(10, fromWorker), 10u);
    });
    EXPECT_EQ(manager.GetBufferCapacity(10, fromWorker), 10u);
    manager.ReleaseBuffer(10, fromWorker);
}

TEST(StringManager, BlocksAreGivenBackToTheirOwnPoolWhicheverPoolServedLast)
{
    // Two full pools and a third in use: blocks of every pool go back to
    // their own pool, in any order, and the next request is served by the
    // first pool with a free block.
    StringManager manager;
    std::vector<char *> blocks;
    for (int i = 0; i < 2 * 8192 + 10; ++i)
        blocks.push_back(manager.GetBuffer(16));
    MemoryCounters held;
    char *first = blocks[3];
    char *second = blocks[8192 + 3];
    char *third = blocks[2 * 8192 + 3];
    manager.ReleaseBuffer(16, blocks[2 * 8192 + 3]);
    manager.ReleaseBuffer(16, blocks[8192 + 3]);
    manager.ReleaseBuffer(16, blocks[3]);
    EXPECT_EQ(manager.GetBuffer(16), first);
    EXPECT_EQ(manager.GetBuffer(16), second);
    EXPECT_EQ(manager.GetBuffer(16), third);
    blocks[3] = first;
    blocks[8192 + 3] = second;
    blocks[2 * 8192 + 3] = third;
    EXPECT_EQ(held.CountAdded(), 0u);
    for (char *&block : blocks)
        manager.ReleaseBuffer(16, block);
}

TEST(StringManager, ZeroSizeAndNullReleasesDoNothing)
{
    StringManager manager;
    EXPECT_EQ(manager.GetBuffer(0), nullptr);
    char *storage = manager.GetBuffer(8);
    MemoryCounters before;
    manager.ReleaseBuffer(0, storage);
    EXPECT_NE(storage, nullptr);
    char *none = nullptr;
    manager.ReleaseBuffer(8, none);
    EXPECT_EQ(before.CountAdded(), 0u);
    manager.ReleaseBuffer(8, storage);
}

TEST(StringManager, PooledStorageReleasedOffTheOwningThreadReturnsToItsPool)
{
    StringManager manager;
    char *pooled = manager.GetBuffer(20);
    char *kept = pooled;
    MemoryCounters before;
    OnWorker([&] {
        manager.ReleaseBuffer(20, pooled);
        EXPECT_EQ(pooled, nullptr);
    });
    // Nothing was freed as heap memory...
    EXPECT_EQ(before.CountAdded(), 0u);
    EXPECT_EQ(before.SizeAdded(), 0u);
    // ...and the owning thread's next request of the class reuses the block.
    char *again = manager.GetBuffer(30);
    EXPECT_EQ(again, kept);
    manager.ReleaseBuffer(30, again);
}

TEST(StringManager, PoolThatCannotBeMadeFallsBackToTheHeap)
{
    struct Case
    {
        uint32_t succeedFirst; // allocations that succeed before the failure
        uint32_t failures;
        bool gotStorage;
    };
    // The pool array, then the pool's nodes, then the heap fall-back.
    for (Case c : {Case{0, 1, true}, Case{1, 1, true}, Case{0, 3, false}}) {
        StringManager manager;
        MemoryCounters before;
        Memory::FailAllocations(c.failures, c.succeedFirst);
        char *storage = manager.GetBuffer(12);
        Memory::FailAllocations(0);
        EXPECT_EQ(storage != nullptr, c.gotStorage);
        if (storage != nullptr) {
            uint32_t word;
            memcpy(&word, storage - StringManager::kHeapLengthWordSize, sizeof(word));
            EXPECT_EQ(word, 12u);
            manager.ReleaseBuffer(12, storage);
        }
        // A later request builds the pool.
        char *pooled = manager.GetBuffer(12);
        EXPECT_EQ(Memory::GetAllocCount(), before.count + 2);
        manager.ReleaseBuffer(12, pooled);
    }
}

TEST(StringManager, SingletonBelongsToTheMainThread)
{
    StringManager *manager = StringManager::GetInstance();
    EXPECT_EQ(manager, StringManager::GetInstance());
    // The tests run on the main thread: small storage comes from a pool, so
    // taking it allocates nothing once the class's pool exists.
    char *warm = manager->GetBuffer(16);
    manager->ReleaseBuffer(16, warm);
    MemoryCounters before;
    char *storage = manager->GetBuffer(16);
    EXPECT_EQ(before.CountAdded(), 0u);
    manager->ReleaseBuffer(16, storage);
}

} // namespace
