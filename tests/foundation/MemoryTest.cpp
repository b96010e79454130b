/*
 * Checks how an allocator counts its blocks and bytes, how it behaves when an allocation fails,
 * and how reference-counted objects give their memory back. The counters are shared by the whole
 * process, so tests take a snapshot first and compare against it instead of expecting absolute
 * values. Blocks must be released before a test ends its comparison, since the totals have to
 * return to the snapshot. Injected failures are consumed by the allocations that follow them,
 * which makes the order of calls matter.
 */
#include "foundation/Memory.h"
#include "FoundationTestSupport.h"
#include "foundation/MemoryPeak.h"
#include "foundation/RefCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::MemoryPeak;
using Tovarin::EngineCore::RefCounter;

using namespace FoundationTest;

namespace {

// A known size of 24 bytes lets the tests predict the counters to the byte.
struct Record24
{
    uint64_t a, b, c;
};
static_assert(sizeof(Record24) == 24);

struct alignas(16) Wide
{
    float v[4];
};

TEST(Memory, CountedArrayAddsAndSubtractsExactlyItsBlock)
{
    MemoryCounters before;
    Record24 *items = nullptr;
    ASSERT_TRUE(Memory::AllocArray(5u, items));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(Memory::GetAllocCount(), before.count + 1);
    // 5 * 24 = 120 bytes of elements plus the 16-byte header, 136 in total; the header counts
    // towards the size but not as a block of its own.
    EXPECT_EQ(Memory::GetAllocSize(), before.size + 5 * 24 + Memory::kArrayHeaderSize);
    EXPECT_EQ(Memory::GetArrayCount(items), 5u);

    // FreeArray takes the pointer by reference and sets it to null after giving the block back.
    EXPECT_TRUE(Memory::FreeArray(items));
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(Memory, ArrayHeaderKeepsElementsAlignedForAnyType)
{
    EXPECT_EQ(Memory::kArrayHeaderSize, 16u);
    Wide *items = nullptr;
    ASSERT_TRUE(Memory::AllocArray(3u, items));
    // The elements start right after the header, so a header of 8 bytes would break the 16-byte
    // alignment that Wide asks for.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items) % alignof(std::max_align_t), 0u);
    items[2].v[3] = 1.0f;
    Memory::FreeArray(items);
}

TEST(Memory, ZeroElementArrayIsNullAndCountsNothing)
{
    MemoryCounters before;
    // Starts from a non-null value, so the null seen afterwards must have been written by
    // AllocArray. An empty array is a success, yet there is nothing to free and FreeArray returns
    // false.
    int *items = reinterpret_cast<int *>(&before);
    EXPECT_TRUE(Memory::AllocArray(0u, items));
    EXPECT_EQ(items, nullptr);
    EXPECT_FALSE(Memory::FreeArray(items));
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(Memory, FailedAllocationLeavesNullAndCountersUnchanged)
{
    MemoryCounters before;
    int *items = nullptr;
    Memory::FailAllocations(1);
    EXPECT_FALSE(Memory::AllocArray(8u, items));
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);

    // The injected failure is used up: the next allocation succeeds.
    EXPECT_TRUE(Memory::AllocArray(8u, items));
    Memory::FreeArray(items);

    // Failures can be delayed by a number of successful allocations.
    Memory::FailAllocations(1, 1);
    void *first = Memory::OptimizedMalloc(4, 0, __FILE__, __LINE__);
    void *second = Memory::OptimizedMalloc(4, 0, __FILE__, __LINE__);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    Memory::OptimizedFree(first, 4);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(Memory, HeapMaximaFollowThePeak)
{
    MemoryCounters before;
    void *block = Memory::OptimizedMalloc(1000, 0, nullptr, 0);
    ASSERT_NE(block, nullptr);
    // Earlier tests may have pushed the maxima higher, so these are lower bounds; the exact check
    // comes after the free, which must not lower the peak.
    EXPECT_GE(Memory::GetMaxAllocSize(), before.size + 1000);
    EXPECT_GE(Memory::GetMaxAllocCount(), before.count + 1);
    uint32_t peak = Memory::GetMaxAllocSize();
    Memory::OptimizedFree(block, 1000);
    EXPECT_EQ(Memory::GetMaxAllocSize(), peak);
}

// A restarted peak forgets what was held before and follows growth by
// allocation and by resizing; freeing leaves it.
TEST(Memory, ThePeakSinceARestartStartsFromWhatIsHeld)
{
    // Raises the lifetime maximum by a block that is already gone, which the restarted peak must
    // not include.
    void *earlier = Memory::OptimizedMalloc(5000, 0, nullptr, 0);
    ASSERT_NE(earlier, nullptr);
    Memory::OptimizedFree(earlier, 5000);
    uint32_t const held = Memory::GetAllocSize();
    MemoryPeak::Restart();
    EXPECT_EQ(MemoryPeak::GetSize(), held);

    void *block = Memory::OptimizedMalloc(1000, 0, nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryPeak::GetSize(), held + 1000);
    // Resizing counts as growth from 1000 to 3000, not as two blocks held together, which would
    // give held + 4000.
    block = Memory::OptimizedRealloc(block, 1000, 3000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryPeak::GetSize(), held + 3000);
    block = Memory::OptimizedRealloc(block, 3000, 2000);
    ASSERT_NE(block, nullptr);
    // Frees with the size after the last resize, 2000, so that the total returns to what was held.
    Memory::OptimizedFree(block, 2000);
    EXPECT_EQ(MemoryPeak::GetSize(), held + 3000);
    EXPECT_EQ(Memory::GetAllocSize(), held);
    MemoryPeak::Restart();
    EXPECT_EQ(MemoryPeak::GetSize(), held);
}

TEST(Memory, DeviceCountersKeepTheirMaxima)
{
    uint32_t size = Memory::GetDeviceAllocSize();
    uint32_t count = Memory::GetDeviceAllocCount();
    Memory::AddDeviceAlloc(25, 1000);
    Memory::AddDeviceAlloc(25, 1000);
    Memory::RemoveDeviceAlloc(25, 1000);
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size + 1000);
    EXPECT_EQ(Memory::GetDeviceAllocCount(), count + 1);
    // Exact only while nothing earlier in the process has pushed the device totals higher.
    EXPECT_EQ(Memory::GetMaxDeviceAllocSize(), size + 2000);
    EXPECT_EQ(Memory::GetMaxDeviceAllocCount(), count + 2);
    // Removes under 21 what was added under 25, and the overall size still returns to its start:
    // the totals do not depend on the first argument.
    Memory::RemoveDeviceAlloc(21, 1000);
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size);
    EXPECT_EQ(Memory::GetMaxDeviceAllocSize(), size + 2000);
}

// Count and size are kept together; each still wraps as a 32-bit counter
// on its own when a size passes 4 GiB, and comes back exactly. Run in a
// child process, so that the raised maxima stay out of the other tests.
bool DeviceCountersSurviveAWrappingSize()
{
    uint32_t const size = Memory::GetDeviceAllocSize();
    uint32_t const count = Memory::GetDeviceAllocCount();
    // This is 2^32 - 256, so adding it twice wraps the size to 512 below its start. A carry into
    // the count would make it one too high.
    uint32_t const huge = 0xFFFFFF00u;
    Memory::AddDeviceAlloc(25, huge);
    Memory::AddDeviceAlloc(25, huge);
    bool ok = Memory::GetDeviceAllocCount() == count + 2 &&
              Memory::GetDeviceAllocSize() == uint32_t(size + huge + huge);
    Memory::RemoveDeviceAlloc(25, huge);
    ok = ok && Memory::GetDeviceAllocCount() == count + 1 &&
         Memory::GetDeviceAllocSize() == uint32_t(size + huge);
    Memory::RemoveDeviceAlloc(25, huge);
    return ok && Memory::GetDeviceAllocCount() == count && Memory::GetDeviceAllocSize() == size;
}

TEST(MemoryDeathTest, SizeThatWrapsLeavesTheCountExact)
{
    EXPECT_EXIT(exit(DeviceCountersSurviveAWrappingSize() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Memory, CategoryQueriesAreEmpty)
{
    Memory::RegisterCategory(11, "Scripts");
    Memory::AddStaticAlloc(11, 100);
    EXPECT_EQ(Memory::GetCategoryCount(), 0u);
    EXPECT_EQ(Memory::GetCategoryAllocSize(11), 0u);
    EXPECT_EQ(Memory::GetCategoryName(11), nullptr);
}

TEST(Memory, CountersStayExactUnderConcurrentAllocation)
{
    MemoryCounters before;
    auto churn = [] {
        // Sizes run from 1 to 7 doubles, so the threads add and subtract different amounts, 24 to
        // 72 bytes with the header; a lost update would leave a remainder.
        for (int i = 0; i < 2000; ++i) {
            double *items = nullptr;
            if (Memory::AllocArray(uint32_t(i % 7 + 1), items))
                Memory::FreeArray(items);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(churn);
    // The totals may be read only after the threads have finished, or blocks still in use would be
    // counted.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

// A shared object that records its destruction.
class Shared : public RefCounter
{
public:
    explicit Shared(int *destroyed) : pDestroyed(destroyed) {}
    // Passes this as a Shared pointer, so the release works with the full type and not just its
    // base.
    void Release() override { ReleaseObject(this); }

protected:
    // Protected, so outside code cannot delete the object and has to go through Release. The
    // counted int must outlive the object.
    ~Shared() override { ++*pDestroyed; }

private:
    int *pDestroyed;
    // Makes Shared clearly larger than its base, so uncounting the wrong size would show in the
    // totals.
    char aPayload[40] = {};
};

TEST(RefCounter, LastReleaseDestroysAndUncounts)
{
    MemoryCounters before;
    int destroyed = 0;
    Shared *object = nullptr;
    ASSERT_NE(Memory::New(object, &destroyed), nullptr);
    // A single object has no header, unlike an array: exactly sizeof(Shared) is added.
    EXPECT_EQ(Memory::GetAllocSize(), before.size + sizeof(Shared));
    EXPECT_EQ(object->GetRefCount(), 1u);

    object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 2u);
    object->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Memory::GetAllocCount(), before.count);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
}

TEST(RefCounter, CopyKeepsTheSourceCount)
{
    int destroyed = 0;
    Shared *object = nullptr;
    ASSERT_NE(Memory::New(object, &destroyed), nullptr);
    object->AddRef();
    Shared *copy = nullptr;
    ASSERT_NE(Memory::New(copy, *object), nullptr);
    // The copy takes over the count of 2 along with the other members, so it needs two releases of
    // its own. Both objects share the same destroyed counter, which ends at 2.
    EXPECT_EQ(copy->GetRefCount(), 2u);
    copy->Release();
    copy->Release();
    object->Release();
    object->Release();
    EXPECT_EQ(destroyed, 2);
}

TEST(Memory, NewGivesNullOnFailureAndDeleteNullsThePointer)
{
    MemoryCounters before;
    // Begins non-null, so the check proves that a failed New clears the pointer.
    Record24 *record = reinterpret_cast<Record24 *>(&before);
    Memory::FailAllocations(1);
    EXPECT_EQ(Memory::New(record), nullptr);
    EXPECT_EQ(record, nullptr);

    ASSERT_NE(Memory::New(record, Record24{1, 2, 3}), nullptr);
    EXPECT_EQ(record->c, 3u);
    EXPECT_EQ(Memory::GetAllocSize(), before.size + 24);
    Memory::Delete(record);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Memory::GetAllocSize(), before.size);
    // The pointer is already null here; a second Delete must be harmless.
    Memory::Delete(record);
}

} // namespace
