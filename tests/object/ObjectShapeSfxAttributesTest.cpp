#include "ObjectAttributesTestSupport.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

struct ShapeObject
{
    explicit ShapeObject(uint32_t id)
        : object(ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, id))
    {
    }
    ~ShapeObject() { object->Release(); }
    ObjectShapeAttributes &Shape() { return *object->GetShapeAttributes(); }
    Object *object;
};

TestSupport::RecordBytes ShapeTestInstance(TestSupport::RecordBytes r)
{
    return r.U32(7).Str("Meshes/crate").F32(0.5f);
}

TEST(ObjectShapeAttributes, RecordsKeepTheMeshInstanceData)
{
    TestSupport::AttributeRecordFile scratch;
    std::string const withInstance =
        ShapeTestInstance(TestSupport::RecordBytes().Begin().U8(0x02)).End().String();
    std::string const withoutInstance = TestSupport::RecordBytes().Begin().U8(0x00).End().String();
    struct Case
    {
        char const *name;
        unsigned char version;
        std::string record;
        unsigned char flags;
        std::string saved;
    } const cases[] = {
        {"current, with instance", 52, withInstance, 0x02, withInstance},
        {"before the flags byte", 20, ShapeTestInstance(TestSupport::RecordBytes().Begin()).End().String(),
         0x02, withInstance},
        {"curves only: none are stored", 52, TestSupport::RecordBytes().Begin().U8(0x04).End().String(), 0x04,
         withoutInstance},
    };
    for (Case const &c : cases) {
        ShapeObject o(1);
        ASSERT_TRUE(scratch.Load(o.Shape(), c.record, c.version)) << c.name;
        EXPECT_EQ(o.Shape().GetFlags(), c.flags) << c.name;
        EXPECT_EQ(scratch.Save(o.Shape()), c.saved) << c.name;
    }

    ShapeObject o(2);
    ASSERT_TRUE(scratch.Load(o.Shape(), withInstance, 52));
    // An empty section changes nothing.
    ASSERT_TRUE(scratch.Load(o.Shape(), TestSupport::RecordBytes().EmptySection().String(), 52));
    EXPECT_TRUE(o.Shape().HasMeshInstance());
    ShapeObject copy(3);
    ASSERT_TRUE(copy.Shape().Copy(o.object));
    EXPECT_EQ(scratch.Save(copy.Shape()), withInstance);
    // A destroyed instance is not written.
    o.Shape().DestroyMeshInstance();
    EXPECT_EQ(scratch.Save(o.Shape()), withoutInstance);

    // A shape without a mesh or curves gives no box: the unit cube stands in.
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    EXPECT_NEAR(o.object->GetBoundingBox().GetMax().x - o.object->GetBoundingBox().GetMin().x, 1.0f, 1e-5f);
}

} // namespace
} // namespace Tovarin::EngineCore
