/*
 * Tests the shape and effects attributes of objects without any mesh resource. Shape records are
 * built byte by byte, loaded into a fresh object at a given version and saved again, so that the
 * stored layout and the upgrade of old records are both pinned down. The effects test changes
 * particle fields through their setters, then runs one frame and compares their world-space values
 * with the owner's transform.
 */
#include "ObjectAttributesTestSupport.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include "foundation/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tovarin::EngineCore {
namespace {

// Owns one reference to a shape object and releases it at the end of the scope, so a failed ASSERT
// that leaves the test early still frees it.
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

// A mesh instance record of the current version without a mesh: render
// options, opacity, light and projector masks, then the mesh, material,
// colour and lightmap sections.
TestSupport::RecordBytes ShapeTestInstance(TestSupport::RecordBytes r, uint16_t lightMask = 3,
                                           uint16_t projectorMask = 5)
{
    // The builder is taken by value and returned, so the caller can go on chaining, for example
    // with the End that closes the outer section. The default masks 3 and 5 differ from each other
    // and from the value 1 given to old records, so swapped or lost masks would show.
    return r.U32(0x12)
        .U8(128)
        .U16(lightMask)
        .U16(projectorMask)
        .Begin()
        .Str("")
        .End()
        .Begin()
        .U32(0)
        .End()
        .Begin()
        .U32(0)
        .End()
        .Begin()
        .U32(0)
        .End();
}

// The same as a version-20 record stores it: no masks, no lightmaps.
TestSupport::RecordBytes ShapeTestOldInstance(TestSupport::RecordBytes r)
{
    return r.U32(0x12).U8(128).Begin().Str("").End().Begin().U32(0).End().Begin().U32(0).End();
}

TEST(ObjectShapeAttributes, RecordsKeepTheMeshInstanceData)
{
    TestSupport::AttributeRecordFile scratch;
    // The outer section holds a flags byte and then the data it announces. Here 0x02 says that a
    // mesh instance follows.
    std::string const withInstance =
        ShapeTestInstance(TestSupport::RecordBytes().Begin().U8(0x02)).End().String();
    std::string const withoutInstance = TestSupport::RecordBytes().Begin().U8(0x00).End().String();
    // Each row gives a record and its version, the flags expected after loading, and the bytes
    // expected on saving, which are in the current layout whatever the input version. The
    // version-20 row has no flags byte, yet must load as 0x02 and gets 1 for both masks. In the
    // last row 0x04 survives loading, but is saved as 0x00 because the shape has no curves to
    // write.
    struct Case
    {
        char const *name;
        unsigned char version;
        std::string record;
        unsigned char flags;
        std::string saved;
    } const cases[] = {
        {"current, with instance", 52, withInstance, 0x02, withInstance},
        {"before the flags byte", 20, ShapeTestOldInstance(TestSupport::RecordBytes().Begin()).End().String(),
         0x02, ShapeTestInstance(TestSupport::RecordBytes().Begin().U8(0x02), 1, 1).End().String()},
        {"curves only: none are stored", 52, TestSupport::RecordBytes().Begin().U8(0x04).End().String(), 0x04,
         withoutInstance},
    };
    for (Case const &c : cases) {
        // A new object for each row keeps the instance loaded by one case from hiding a failure in
        // the next.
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
    // Copy carries over the whole instance state, so the copy saves exactly the bytes the source
    // was loaded from.
    EXPECT_EQ(scratch.Save(copy.Shape()), withInstance);
    // A destroyed instance is not written.
    o.Shape().DestroyMeshInstance();
    EXPECT_EQ(scratch.Save(o.Shape()), withoutInstance);

    // A shape without a mesh or curves gives no box: the unit cube stands in.
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    // The width is maximum minus minimum, so the check does not depend on where the cube is
    // centred.
    EXPECT_NEAR(o.object->GetBoundingBox().GetMax().x - o.object->GetBoundingBox().GetMin().x, 1.0f, 1e-5f);
}

TEST(ObjectSfxAttributes, FieldsClampAndFollowTheOwner)
{
    Object *o = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSfx, 1);
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    // Adding a field returns its index, and each kind counts for itself: the first of each kind
    // gets 0, the second turbulence field gets 1.
    EXPECT_EQ(sfx.AddParticleAttractorField(0), 0u);
    EXPECT_EQ(sfx.AddParticleVortexField(), 0u);
    EXPECT_EQ(sfx.AddParticleTurbulenceField(), 0u);
    EXPECT_EQ(sfx.AddParticleTurbulenceField(), 1u);
    // The setters limit their input instead of refusing it: a frequency of 0 becomes 1e-6, a
    // damping of 2 becomes 1. NaN compares false with everything, so it needs care in a clamp and
    // must end up as 0.
    sfx.SetParticleTurbulenceFieldFrequency(0, 0.0f);
    sfx.SetParticleVortexFieldAxialDropDamping(0, 2.0f);
    sfx.SetParticleVortexFieldRadialPullDamping(0, std::nanf(""));
    sfx.SetParticleTurbulenceFieldStrength(5, 3.0f); // out of range: ignored
    EXPECT_FLOAT_EQ(sfx.GetParticleTurbulenceFieldFrequency(0), 1e-6f);
    EXPECT_EQ(sfx.GetParticleVortexFieldAxialDropDamping(0), 1.0f);
    EXPECT_EQ(sfx.GetParticleVortexFieldRadialPullDamping(0), 0.0f);
    // Not set above, so this is the default, untouched by the changes to the other dampings.
    EXPECT_EQ(sfx.GetParticleVortexFieldOrbitalSpeedDamping(0), 0.05f);
    sfx.RemoveParticleTurbulenceField(7);
    // Index 7 does not exist and is ignored. Removing index 0 moves the second field down into its
    // place, which shows in the frequency: the default 1.0 instead of the clamped 1e-6.
    sfx.RemoveParticleTurbulenceField(0);
    EXPECT_EQ(sfx.GetParticleTurbulenceFieldCount(), 1u);
    EXPECT_EQ(sfx.GetParticleTurbulenceFieldFrequency(0), 1.0f);

    // A frame moves the fields to world space: points with the position,
    // directions without it.
    sfx.SetParticleAttractorFieldLocalPointPosition(0, Vector3(1.0f, 0.0f, 0.0f));
    sfx.SetParticleVortexFieldLocalDirection(0, Vector3(1.0f, 0.0f, 0.0f));
    o->GetTransform().SetTranslation(Vector3(0.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
    o->GetTransform().SetRotation(Quaternion().SetAngles(0.0f, 0.0f, Math::kPi / 2.0f),
                                  Transform::kSpaceGlobal);
    // The transform must be up to date before the frame, which reads it to place the fields.
    o->GetTransform().Update();
    o->RunOneFrame(0.02f, nullptr);
    Vector3 expectedPoint(1.0f, 0.0f, 0.0f);
    // Converts the point in place with the same transform, so the expected value does not rely on
    // the sense of the rotation.
    o->GetTransform().LocalToGlobal(expectedPoint, true, true, true, true);
    EXPECT_NEAR((sfx.GetParticleAttractorField(0).aWorld[0] - expectedPoint).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(sfx.GetParticleVortexField(0).vWorldDirection.Length(), 1.0f, 1e-5f);
    // Taking the owner's translation (0, 5, 0) off the expected point leaves the rotated direction
    // alone, which is what the vortex must hold.
    EXPECT_NEAR((sfx.GetParticleVortexField(0).vWorldDirection - (expectedPoint - Vector3(0.0f, 5.0f, 0.0f)))
                    .Length(),
                0.0f, 1e-5f);
    // No local position was set for this field, so it sits at the owner's height of 5.
    EXPECT_NEAR(sfx.GetParticleTurbulenceField(0).vWorldPosition.y, 5.0f, 1e-5f);
    EXPECT_FALSE(sfx.SomethingToActuallyDraw());
    o->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
