/*
 * Checks a pool that hands out payloads from one block of fixed capacity. Create allocates the
 * block and constructs every payload; New then takes a node from the free list and puts it at the
 * head of the used list, and Delete moves it back. Both lists work last in, first out, which is
 * why the tests can predict exact addresses and order. Delete reports a refused pointer by
 * returning false, and New reports a full pool by returning null.
 */
#include "foundation/Pool.h"

#include <gtest/gtest.h>

#include <vector>

using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Pool;

namespace {

struct Block16
{
    char a[16];
};

// Collects the used payloads by following the pool's own links from the head, so tests can compare
// contents and order at once.
template <class T> std::vector<T *> UsedList(Pool<T> const &pool)
{
    std::vector<T *> used;
    for (T *p = pool.GetFirst(); p != nullptr; p = pool.GetNext(p))
        used.push_back(p);
    return used;
}

TEST(Pool, HandsOutUntilFullThenReusesTheReturnedPayload)
{
    Pool<int> pool;
    ASSERT_TRUE(pool.Create(2));
    int *a = pool.New();
    int *b = pool.New();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The pool does not grow: a third request from a capacity of two gives null.
    EXPECT_EQ(pool.New(), nullptr);
    EXPECT_TRUE(pool.IsFull());
    EXPECT_EQ(pool.GetCount(), 2u);

    EXPECT_TRUE(pool.Delete(a));
    EXPECT_FALSE(pool.IsFull());
    EXPECT_EQ(pool.New(), a);
}

TEST(Pool, UsedListRunsFromNewestToOldest)
{
    Pool<int> pool;
    ASSERT_TRUE(pool.Create(4));
    int *a = pool.New();
    int *b = pool.New();
    int *c = pool.New();
    EXPECT_EQ(UsedList(pool), (std::vector<int *>{c, b, a}));

    // Deleting the head makes the next one the head.
    EXPECT_TRUE(pool.Delete(c));
    EXPECT_EQ(UsedList(pool), (std::vector<int *>{b, a}));
    // Deleting from the middle and the tail keeps the rest linked.
    int *d = pool.New();
    EXPECT_EQ(d, c);
    // The list is d, b, a at this point, so b is the middle node and a, removed next, is the tail.
    EXPECT_TRUE(pool.Delete(b));
    EXPECT_EQ(UsedList(pool), (std::vector<int *>{d, a}));
    EXPECT_TRUE(pool.Delete(a));
    EXPECT_EQ(UsedList(pool), (std::vector<int *>{d}));
}

TEST(Pool, FreeListGivesBlockOrderFirstThenMostRecentlyReturned)
{
    Pool<int> pool;
    ASSERT_TRUE(pool.Create(4));
    int *first = pool.New();
    int *second = pool.New();
    EXPECT_GT(second, first);
    pool.Delete(first);
    pool.Delete(second);
    // After the two returns the free list reads second, first, then the two nodes not yet used,
    // which follow in block order.
    EXPECT_EQ(pool.New(), second);
    EXPECT_EQ(pool.New(), first);
    int *third = pool.New();
    int *fourth = pool.New();
    EXPECT_GT(third, second);
    EXPECT_GT(fourth, third);
    EXPECT_EQ(pool.New(), nullptr);
}

TEST(Pool, RefusesForeignPointers)
{
    Pool<int> pool, other;
    ASSERT_TRUE(pool.Create(2));
    ASSERT_TRUE(other.Create(2));
    int *mine = pool.New();
    int *foreign = other.New();
    int local = 0;

    EXPECT_FALSE(pool.Delete(foreign));
    EXPECT_FALSE(pool.Delete(&local));
    EXPECT_FALSE(pool.Delete(nullptr));
    // Inside the block but not at a payload: refused too.
    EXPECT_FALSE(pool.Delete(reinterpret_cast<int *>(reinterpret_cast<char *>(mine) - 8)));
    EXPECT_FALSE(pool.Contains(foreign));
    EXPECT_TRUE(pool.Contains(mine));
    // The refused calls must leave the used list as it was.
    EXPECT_EQ(UsedList(pool), (std::vector<int *>{mine}));

    EXPECT_TRUE(pool.Delete(mine));
    // Nothing in use: every pointer is refused, even one of this pool.
    EXPECT_FALSE(pool.Delete(mine));
    EXPECT_FALSE(pool.Contains(mine));
    EXPECT_EQ(pool.GetCount(), 0u);
}

TEST(Pool, NodeIsTwoLinksAndThePayload)
{
    // Taken as a baseline, because the counters cover the whole process and not just this pool.
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    {
        Pool<Block16, 23> pool;
        ASSERT_TRUE(pool.Create(8192));
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);
        // With 8-byte pointers a node is 8 + 8 + 16 = 32 bytes, so 8192 nodes take 262144 bytes
        // plus one array header, in a single allocation.
        EXPECT_EQ(Memory::GetAllocSize(), size + 8192 * 32 + Memory::kArrayHeaderSize);
    }
    EXPECT_EQ(Memory::GetAllocSize(), size);

    Pool<Block16, 23> pool;
    Memory::FailAllocations(1);
    EXPECT_FALSE(pool.Create(4));
    // A pool whose Create failed has no nodes and must answer null.
    EXPECT_EQ(pool.New(), nullptr);
    EXPECT_FALSE(pool.Create(0));
}

// Counts live payloads: every node's payload exists for the life of the
// block, and a returned one is made afresh.
struct Counted
{
    static inline int iLive = 0;
    // Only ever rises, so it reveals a payload that was destroyed and made again, which leaves
    // iLive unchanged.
    static inline int iMade = 0;
    int iValue = 7;
    Counted()
    {
        ++iLive;
        ++iMade;
    }
    ~Counted() { --iLive; }
};

TEST(Pool, PayloadsLiveAsLongAsTheBlock)
{
    {
        Pool<Counted> pool;
        ASSERT_TRUE(pool.Create(3));
        EXPECT_EQ(Counted::iLive, 3);
        Counted *p = pool.New();
        p->iValue = 42;
        int made = Counted::iMade;
        pool.Delete(p);
        EXPECT_EQ(Counted::iMade, made + 1);
        // Reading p after Delete is valid here because a new payload was constructed at the same
        // address; 42 has gone back to the default 7.
        EXPECT_EQ(p->iValue, 7);
        EXPECT_EQ(Counted::iLive, 3);
    }
    // Ending the pool destroys all three payloads, including the two never handed out.
    EXPECT_EQ(Counted::iLive, 0);
}

} // namespace
