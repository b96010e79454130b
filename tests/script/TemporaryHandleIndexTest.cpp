#include "script/TemporaryHandleIndex.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TemporaryHandleIndexTests {

using namespace Tovarin::EngineCore;

namespace {

// The handle numbers recorded on (kind, object), as Take gives them.
std::vector<uint32_t> Take(TemporaryHandleIndex &index, uint32_t kind, void const *object)
{
    std::vector<uint32_t> taken;
    index.Take(kind, object, [&](uint32_t handle) { taken.push_back(handle); });
    return taken;
}

// Handles on many objects and kinds, some taken and recorded again on the
// same object while the table grows past its first room several times:
// each key gives back exactly its own handles, newest first, once.
TEST(TemporaryHandleIndex, EachKeyGivesItsOwnHandlesNewestFirstOnce)
{
    TemporaryHandleIndex index;
    static int objects[3000];
    uint32_t handle = 0;
    // Two handles of kind 8 on each object, one of kind 13 on every third.
    for (int &object : objects)
        ASSERT_TRUE(index.Add(handle++, 8, &object));
    for (int i = 0; i < 3000; i += 3)
        ASSERT_TRUE(index.Add(handle++, 13, &objects[i]));
    for (int &object : objects)
        ASSERT_TRUE(index.Add(handle++, 8, &object));
    // Null objects are not recorded; a skipped handle number is fine.
    ASSERT_TRUE(index.Add(handle++, 8, nullptr));
    EXPECT_EQ(Take(index, 8, nullptr), std::vector<uint32_t>{});
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Take(index, 8, &objects[i]), (std::vector<uint32_t>{uint32_t(4000 + i), uint32_t(i)}));
        // Taken once: nothing the second time.
        ASSERT_EQ(Take(index, 8, &objects[i]), std::vector<uint32_t>{});
        if (i % 3 == 0)
            ASSERT_EQ(Take(index, 13, &objects[i]), std::vector<uint32_t>{uint32_t(3000 + i / 3)});
        else
            ASSERT_EQ(Take(index, 13, &objects[i]), std::vector<uint32_t>{});
    }
    // Keys taken are recorded again on the same objects: the table reuses
    // them, and rebuilds itself without the dead ones as it fills.
    for (int round = 0; round < 4; ++round) {
        for (int &object : objects)
            ASSERT_TRUE(index.Add(handle++, 2, &object));
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(Take(index, 2, &objects[i]), std::vector<uint32_t>{handle - 3000 + i});
    }
    std::string kinds;
    index.ForEachKind([&](uint32_t kind) { kinds += std::to_string(kind) + " "; });
    EXPECT_EQ(kinds, "2 8 13 ");

    // Cleared, it knows no key and no kind, and records anew from handle 0.
    index.Clear();
    kinds.clear();
    index.ForEachKind([&](uint32_t kind) { kinds += std::to_string(kind) + " "; });
    EXPECT_EQ(kinds, "");
    EXPECT_EQ(Take(index, 8, &objects[0]), std::vector<uint32_t>{});
    ASSERT_TRUE(index.Add(0, 255, &objects[0]));
    ASSERT_TRUE(index.Add(1, 64, &objects[0]));
    EXPECT_EQ(Take(index, 255, &objects[0]), std::vector<uint32_t>{0});
    EXPECT_EQ(Take(index, 64, &objects[0]), std::vector<uint32_t>{1});
    index.ForEachKind([&](uint32_t kind) { kinds += std::to_string(kind) + " "; });
    EXPECT_EQ(kinds, "64 255 ");
}

// Without memory for its room the index records nothing and says so; the
// keys it had stay whole.
TEST(TemporaryHandleIndex, WithoutMemoryNothingIsRecorded)
{
    TemporaryHandleIndex index;
    static int objects[64];
    uint32_t handle = 0;
    bool refused = false;
    for (int &object : objects) {
        Memory::FailAllocations(1);
        bool const added = index.Add(handle, 8, &object);
        Memory::FailAllocations(0);
        if (!added) {
            refused = true;
            ASSERT_EQ(Take(index, 8, &object), std::vector<uint32_t>{});
            ASSERT_TRUE(index.Add(handle, 8, &object));
        }
        ++handle;
    }
    EXPECT_TRUE(refused);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(Take(index, 8, &objects[i]), std::vector<uint32_t>{i});
}

} // namespace

} // namespace TemporaryHandleIndexTests
