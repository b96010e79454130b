#include "kernel/KernelTestSupport.h"

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scene/Scene.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest::SceneTagGrowthTests {

namespace {

class SceneTagGrowth : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Tags")), nullptr);
    }

    void TearDown() override
    {
        if (pScene != nullptr)
            pScene->Release();
        KernelFixture::TearDown();
    }

    // Tags of one length, so that their order is the order of their numbers.
    static std::string Tag(uint32_t i)
    {
        char text[16];
        std::snprintf(text, sizeof text, "car%06u", i);
        return text;
    }

    // Runtime objects 1 to count, each tagged with its number, made in tag
    // order; the scene and the tag hold them.
    std::vector<Object *> MakeTagged(uint32_t count)
    {
        std::vector<Object *> objects;
        for (uint32_t i = 0; i < count; ++i) {
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
            EXPECT_NE(object, nullptr);
            object->SetID(Object::kRuntimeIDFlag | (i + 1));
            EXPECT_TRUE(pScene->AddObject(object));
            object->Release();
            EXPECT_TRUE(pScene->AddObjectTag(String(Tag(i).c_str()), object->GetID()));
            objects.push_back(object);
        }
        return objects;
    }

    Scene *pScene = nullptr;
};

// Runtime objects destroyed in tag order leave the object table, the tag
// table and the object-to-tag table from the front. Where each removal moved
// every later entry, n of them moved n(n-1)/2 entries per table: 499,500 at
// 1,000 and 7,998,000 at 4,000. Left as holes, they are moved only when the
// holes outnumber the entries, each entry left then once: at 1,000 objects
// removed from the front, 499 (501 holes), then 249, 124, 61, 30, 14, 6 and
// 2: 985 per table; at 4,000, 1,999 + 999 + 499 + 249 + 124 + 61 + 30 + 14 +
// 6 + 2 = 3,983. The object-to-tag table is in address order, which removals
// in tag order need not follow: it moves fewer entries than there are. So
// the work is at most 2 x 985 + 1,000 and 2 x 3,983 + 4,000.
// Halfway, the tables still give what they gave: the tag order, each tag's
// object and each object's tag.
TEST_F(SceneTagGrowth, RuntimeObjectsDestroyedInTagOrderMoveEachEntryAFewTimes)
{
    struct Case
    {
        uint32_t count;
        uint64_t most;
    };
    for (Case const &c : {Case{1000, 2 * 985 + 1000}, Case{4000, 2 * 3983 + 4000}}) {
        SCOPED_TRACE(c.count);
        std::vector<Object *> const objects = MakeTagged(c.count);
        uint32_t const half = c.count / 2;
        uint64_t before = ArrayWork::Get();
        for (uint32_t i = 0; i < c.count; ++i) {
            if (i == half) {
                uint64_t const paused = ArrayWork::Get();
                EXPECT_EQ(pScene->GetTaggedObjectCount(), c.count - half);
                EXPECT_EQ(pScene->GetObjectCount(), c.count - half);
                EXPECT_STREQ(pScene->GetObjectTagAt(0).GetBuffer(), Tag(half).c_str());
                EXPECT_EQ(pScene->GetTaggedObjectAt(0), objects[half]);
                EXPECT_EQ(pScene->GetTaggedObjectAt(c.count - half - 1), objects[c.count - 1]);
                EXPECT_EQ(pScene->GetObjectAt(1), objects[half + 1]);
                EXPECT_EQ(pScene->GetTaggedObject(String(Tag(c.count - 2).c_str())), objects[c.count - 2]);
                EXPECT_EQ(pScene->GetTaggedObject(String(Tag(half - 1).c_str())), nullptr);
                ASSERT_NE(pScene->GetObjectTag(objects[half + 3]), nullptr);
                EXPECT_STREQ(pScene->GetObjectTag(objects[half + 3])->GetBuffer(), Tag(half + 3).c_str());
                EXPECT_EQ(pScene->GetObjectWithID(Object::kRuntimeIDFlag | half), nullptr);
                EXPECT_EQ(pScene->GetObjectWithID(Object::kRuntimeIDFlag | (half + 1)), objects[half]);
                // The reads above are not counted.
                before += ArrayWork::Get() - paused;
            }
            ASSERT_TRUE(pScene->RemoveObject(objects[i], true));
        }
        EXPECT_LE(ArrayWork::Get() - before, c.most);
        EXPECT_EQ(pScene->GetTaggedObjectCount(), 0u);
        EXPECT_EQ(pScene->GetObjectCount(), 0u);
    }
}

// Tags given, moved to another object's old tag and taken back in an order
// unlike the objects' own: every lookup answers as the tag table before it.
TEST_F(SceneTagGrowth, TagsRetakenInAnyOrderAnswerEveryLookup)
{
    constexpr uint32_t kCount = 300;
    std::vector<Object *> const objects = MakeTagged(kCount);
    // Every third object drops its tag; every fifth is retagged under a new
    // name; removed tags are reused by the object after.
    for (uint32_t i = 0; i < kCount; i += 3)
        EXPECT_TRUE(pScene->RemoveObjectTag(String(Tag(i).c_str())));
    for (uint32_t i = 1; i < kCount; i += 5)
        EXPECT_TRUE(pScene->AddObjectTag(String(("x" + Tag(i)).c_str()), objects[i]->GetID()));
    for (uint32_t i = 0; i + 1 < kCount; i += 3) {
        if ((i + 1) % 5 != 1) {
            EXPECT_TRUE(pScene->AddObjectTag(String(Tag(i).c_str()), objects[i + 1]->GetID()));
        }
    }

    std::map<std::string, Object *> expected;
    for (uint32_t i = 0; i < kCount; ++i) {
        if (i % 5 == 1)
            expected["x" + Tag(i)] = objects[i];
        else if (i % 3 == 1)
            expected[Tag(i - 1)] = objects[i];
        else if (i % 3 == 2)
            expected[Tag(i)] = objects[i];
    }
    ASSERT_EQ(pScene->GetTaggedObjectCount(), expected.size());
    // Tags of one length come in byte order; the longer "x" tags after.
    uint32_t index = 0;
    for (bool longer : {false, true}) {
        for (auto const &[tag, object] : expected) {
            if ((tag[0] == 'x') != longer)
                continue;
            EXPECT_STREQ(pScene->GetObjectTagAt(index).GetBuffer(), tag.c_str());
            EXPECT_EQ(pScene->GetTaggedObjectAt(index), object);
            EXPECT_EQ(pScene->GetTaggedObject(String(tag.c_str())), object);
            ASSERT_NE(pScene->GetObjectTag(object), nullptr);
            EXPECT_STREQ(pScene->GetObjectTag(object)->GetBuffer(), tag.c_str());
            ++index;
        }
    }
    for (uint32_t i = 0; i < kCount; i += 3) {
        if (i % 5 != 1) {
            EXPECT_EQ(pScene->GetObjectTag(objects[i]), nullptr);
        }
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest::SceneTagGrowthTests
