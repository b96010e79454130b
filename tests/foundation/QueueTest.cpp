/*
 * Checks Queue as a ring of fixed capacity: Create sets the number of slots, PushBack refuses once
 * they are taken, and PopFirst frees the oldest slot for reuse. Element addresses are compared to
 * see where the ring wraps, and the Memory counters to see what storage costs.
 */
#include "foundation/Queue.h"

#include <gtest/gtest.h>

using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Queue;

namespace {

TEST(Queue, WrapsAroundTheBlockAndRefusesWhenFull)
{
    Queue<char> queue;
    ASSERT_TRUE(queue.Create(3));
    EXPECT_TRUE(queue.PushBack('a'));
    EXPECT_TRUE(queue.PushBack('b'));
    EXPECT_TRUE(queue.PushBack('c'));
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.PushBack('d'));

    queue.PopFirst();
    EXPECT_TRUE(queue.PushBack('d'));
    ASSERT_NE(queue.GetAt(2), nullptr);
    EXPECT_EQ(*queue.GetAt(0), 'b');
    EXPECT_EQ(*queue.GetAt(1), 'c');
    EXPECT_EQ(*queue.GetAt(2), 'd');
    EXPECT_EQ(queue.GetAt(3), nullptr);
    EXPECT_EQ(*queue.GetFirst(), 'b');
    // d went into the first slot of the block, behind c.
    EXPECT_EQ(queue.GetAt(2), queue.GetAt(1) - 2);

    // Contains sees the wrapped part and forgets what was popped.
    EXPECT_TRUE(queue.Contains('d'));
    EXPECT_TRUE(queue.Contains('b'));
    EXPECT_FALSE(queue.Contains('a'));
}

TEST(Queue, PopsInArrivalOrderAcrossManyWraps)
{
    Queue<int> queue;
    ASSERT_TRUE(queue.Create(4));
    int next = 0, expected = 0;
    for (int round = 0; round < 10; ++round) {
        // The first round pushes four and pops three. Later rounds find one element left and add
        // three, so the head moves round the block and one element remains at the end.
        while (queue.PushBack(next))
            ++next;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(*queue.GetFirst(), expected++);
            queue.PopFirst();
        }
    }
    EXPECT_EQ(queue.GetCount(), 1u);
}

TEST(Queue, EmptyKeepsTheStorageAndResetsTheHead)
{
    Queue<int> queue;
    ASSERT_TRUE(queue.Create(2));
    queue.PushBack(1);
    queue.PushBack(2);
    queue.PopFirst();
    queue.PushBack(3);
    // The head is at the second slot, so index 1 is the wrapped element in the first slot. After
    // Empty the next push must land there.
    int *slot0 = queue.GetAt(1);
    queue.Empty();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetFirst(), nullptr);
    EXPECT_EQ(queue.GetSize(), 2u);
    EXPECT_TRUE(queue.PushBack(4));
    EXPECT_EQ(queue.GetFirst(), slot0);
    queue.PopFirst();
    // Popping an empty queue does nothing.
    queue.PopFirst();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(Queue, ZeroSlotsRefuseEveryPush)
{
    Queue<int> queue;
    EXPECT_TRUE(queue.Create(0));
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.PushBack(1));
    queue.PopFirst();
    EXPECT_EQ(queue.GetFirst(), nullptr);
}

TEST(Queue, StorageIsOneCountedBlock)
{
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    Queue<double> queue;
    // Makes the next allocation fail. The queue then keeps size 0 and can be created again.
    Memory::FailAllocations(1);
    EXPECT_FALSE(queue.Create(5));
    EXPECT_EQ(queue.GetSize(), 0u);
    EXPECT_FALSE(queue.PushBack(1.0));

    ASSERT_TRUE(queue.Create(5));
    EXPECT_EQ(Memory::GetAllocCount(), count + 1);
    EXPECT_EQ(Memory::GetAllocSize(), size + 5 * sizeof(double) + Memory::kArrayHeaderSize);
    queue.Destroy();
    EXPECT_EQ(queue.GetSize(), 0u);
    EXPECT_EQ(Memory::GetAllocSize(), size);
    EXPECT_TRUE(queue.Create(1));
}

} // namespace
