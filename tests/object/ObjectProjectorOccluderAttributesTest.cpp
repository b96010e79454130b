/*
 * Checks how projector and occluder attributes compute their bounds, clamp or count what they
 * hold, and survive being stored. Each test makes an object of one kind, works on the attributes
 * that object owns, and reads world bounds back through the object after its transform and
 * bounding volumes are updated. Records pass through a scratch file, either as bytes just saved or
 * as sections built by hand. The version is handed to Load beside the bytes, since the hand-built
 * sections hold none. Loading an occluder appends to its triangles and refreshes its local box, so
 * the order of adding and loading matters.
 */
#include "ObjectAttributesTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectOccluderAttributes.h"
#include "object/attributes/ObjectProjectorAttributes.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

// Ties one object's reference to a scope, so a failed ASSERT that leaves the test early still
// releases it. References to its attributes must not be used after that scope ends.
struct KindObject
{
    KindObject(Object::Type kind, uint32_t id) : object(ObjectFactory::CreateObjectInCurrentFactory(kind, id))
    {
    }
    ~KindObject() { object->Release(); }
    Object *object;
};

TEST(ObjectProjectorAttributes, OrthographicRectangleAndBox)
{
    // Declared before the attributes reference taken from it, which relies on this object staying
    // alive.
    KindObject o(Object::kTypeProjector, 1);
    o.object->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    // Brings the transform up to date with the new translation before the world box is computed
    // from it.
    o.object->GetTransform().Update();
    ObjectProjectorAttributes &projector = *o.object->GetProjectorAttributes();
    projector.SetOrthographic(true);
    projector.SetAspect(2.0f);
    projector.SetClipMin(1.0f);
    projector.SetClipMax(9.0f);
    // The size is the full height: 4 gives y from -2 to 2, and the aspect of 2 widens that to 8,
    // so x runs from -4 to 4.
    projector.SetOrthoSize(4.0f);

    // The rectangle (-4, -2) .. (4, 2) fills clip space exactly.
    Matrix44 const &proj = projector.GetProjMatrix();
    // Points ahead have negative z. The projection is orthographic, so x is divided by 4 at depth
    // 1 and at depth 9 alike, with no narrowing by distance.
    EXPECT_NEAR(proj.TransformVector44(Vector3(4.0f, 2.0f, -1.0f)).x, 1.0f, 1e-5f);
    EXPECT_NEAR(proj.TransformVector44(Vector3(4.0f, 2.0f, -1.0f)).y, 1.0f, 1e-5f);
    EXPECT_NEAR(proj.TransformVector44(Vector3(-4.0f, -2.0f, -9.0f)).x, -1.0f, 1e-5f);

    // The box: the rectangle swept from depth 1 to 9 ahead of the owner.
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    Box const box = o.object->GetBoundingBox();
    // The owner stands at x = 10, so the half width of 4 gives 10 - 4 = 6 and 10 + 4 = 14.
    EXPECT_NEAR(box.GetMin().x, 6.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().x, 14.0f, 1e-4f);
    EXPECT_NEAR(box.GetMin().y, -2.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().y, 2.0f, 1e-4f);
    EXPECT_NEAR(box.GetMin().z, -9.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().z, -1.0f, 1e-4f);

    // Out-of-range values are clamped, not refused: the field of view stays between 0.001 and a
    // full turn in radians, and the near distance is raised to at least 0.001.
    projector.SetPerspFov(0.0f);
    EXPECT_FLOAT_EQ(projector.GetPerspFov(), 0.001f);
    projector.SetPerspFov(10.0f);
    EXPECT_FLOAT_EQ(projector.GetPerspFov(), 6.2831855f);
    projector.SetClipMin(0.0005f);
    EXPECT_FLOAT_EQ(projector.GetClipMin(), 0.001f);
}

TEST(ObjectProjectorAttributes, MapsAndRecords)
{
    TestSupport::AttributeRecordFile scratch;
    KindObject source(Object::kTypeProjector, 1);
    ObjectProjectorAttributes &projector = *source.object->GetProjectorAttributes();
    GFXTexture *texture = nullptr;
    GFXRenderMap *renderMap = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&texture));
    ASSERT_TRUE(GFXRenderMap::Create(&renderMap));
    projector.SetMapAsTexture(texture);
    // One reference is the test's own from Create, the other the projector's. Setting another map
    // must give the projector's back, which brings the count to 1 again.
    EXPECT_EQ(texture->GetRefCount(), 2u);
    projector.SetMapAsRenderMap(renderMap);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(projector.GetMapType(), ObjectProjectorAttributes::kMapRenderMap);
    // Called without a map, this clears the slot and drops the projector's reference to the render
    // map.
    projector.SetMapAsUnknown();
    EXPECT_EQ(renderMap->GetRefCount(), 1u);
    EXPECT_EQ(projector.GetMapType(), ObjectProjectorAttributes::kMapNone);
    // Gives back the references that came from Create; the projector holds neither map by now.
    texture->Release();
    renderMap->Release();

    // Settings are moved off their defaults so that a field lost in the round trip would show up
    // as differing bytes.
    projector.AffectGroupOnly();
    projector.AffectTerrain(false);
    projector.SetBlendMode(3);
    projector.SetColor(GFXColor().SetR8G8B8A8(0x10203040u));
    projector.GetClipMask().SetBits(0x0006);
    projector.SetPerspFov(0.8f);
    std::string const bytes = scratch.Save(projector);
    {
        KindObject loaded(Object::kTypeProjector, 2);
        // The loaded owner has id 2 and the source id 1, yet the bytes must match: the record
        // describes the attributes, not their owner.
        ASSERT_TRUE(scratch.Load(*loaded.object->GetProjectorAttributes(), bytes, 52));
        EXPECT_EQ(scratch.Save(*loaded.object->GetProjectorAttributes()), bytes);
    }

    // Old records: none before 38, no clip mask before 47.
    struct Case
    {
        unsigned char version;
        bool clipMask;
        uint16_t expectedMask;
        uint32_t expectedFlags;
    } const cases[] = {{37, false, 0x0001, 0x00}, {40, false, 0x0001, 0x14}, {47, true, 0x0008, 0x14}};
    for (Case const &c : cases) {
        TestSupport::RecordBytes r;
        // For version 37 the record stays empty, without even a section length, and Load must
        // still succeed and leave the defaults.
        if (c.version >= 38) {
            r.Begin()
                .U32(0x14)
                .F32(0.5f)
                .F32(40.0f)
                .F32(1.5f)
                .F32(0.7f)
                .F32(3.0f)
                .U32(0x01020304u)
                .U8(2)
                .U8(1);
            r.Str("missing_texture_for_projector");
            // The mask is the last field of the section. Version 40 ends before it, so the default
            // 0x0001 must remain.
            if (c.clipMask)
                r.U16(0x0008);
            r.End();
        }
        // A fresh object per case, so that values from the previous record can't pass for
        // defaults.
        KindObject loaded(Object::kTypeProjector, 3);
        ObjectProjectorAttributes &l = *loaded.object->GetProjectorAttributes();
        // The cast makes a failure print the version as a number; an unsigned char would be
        // printed as a character.
        ASSERT_TRUE(scratch.Load(l, r.String(), c.version)) << int(c.version);
        EXPECT_EQ(l.GetClipMask().GetBits(), c.expectedMask) << int(c.version);
        EXPECT_EQ(l.GetFlags(), c.expectedFlags) << int(c.version);
        // A texture missing from disk still comes back, empty, under its
        // name, so the map stays a texture.
        if (c.version >= 38) {
            EXPECT_EQ(l.GetMapType(), ObjectProjectorAttributes::kMapTexture) << int(c.version);
            EXPECT_NE(l.GetMapAsUnknown(), nullptr) << int(c.version);
        } else {
            EXPECT_EQ(l.GetMapType(), ObjectProjectorAttributes::kMapNone) << int(c.version);
        }
        // 40 is the second float of the hand-built record; 50 is the default left when nothing is
        // read.
        EXPECT_FLOAT_EQ(l.GetClipMax(), c.version >= 38 ? 40.0f : 50.0f);
    }
}

TEST(ObjectOccluderAttributes, TrianglesBoxAndRecords)
{
    TestSupport::AttributeRecordFile scratch;
    KindObject o(Object::kTypeOccluder, 1);
    ObjectOccluderAttributes &occluder = *o.object->GetOccluderAttributes();
    Box box;

    // A degenerate triangle at the origin gives no box.
    occluder.AddTriangle(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0));
    std::string const degenerate = scratch.Save(occluder);
    // Loading a record of no triangles keeps the one already added, so the count is 1 + 0, and
    // makes the box be computed from it.
    ASSERT_TRUE(scratch.Load(occluder, TestSupport::RecordBytes().Begin().U32(0).End().String(), 52));
    EXPECT_EQ(occluder.GetTriangleCount(), 1u);
    EXPECT_TRUE(occluder.GetLocalBoundingBox().IsZero());

    // Triangles appended after a load wait for the next load to count.
    occluder.AddTriangle(Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3));
    EXPECT_TRUE(occluder.GetLocalBoundingBox().IsZero());
    ASSERT_TRUE(scratch.Load(
        occluder,
        TestSupport::RecordBytes().Begin().U32(1).Vec3(-1, 0, 0).Vec3(0, 0, 0).Vec3(0, 0, 0).End().String(),
        52));
    // One degenerate triangle, one added since and one just loaded. The box now covers them
    // together: its minimum x of -1 comes from the record, its maximum z of 3 from the added
    // triangle.
    EXPECT_EQ(occluder.GetTriangleCount(), 3u);
    EXPECT_EQ(occluder.GetLocalBoundingBox().GetMin().x, -1.0f);
    EXPECT_EQ(occluder.GetLocalBoundingBox().GetMax().z, 3.0f);

    // The world box follows the owner's turn and position.
    o.object->GetTransform().SetTranslation(Vector3(5, 0, 0), Transform::kSpaceGlobal);
    o.object->GetTransform().SetRotation(Quaternion().SetAngles(0.0f, 0.0f, Math::kPi / 2.0f),
                                         Transform::kSpaceGlobal);
    o.object->GetTransform().Update();
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    box = o.object->GetBoundingBox();
    // The local box runs from (-1, 0, 0) to (1, 2, 3). A quarter turn about Z swaps the x and y
    // extents, which are both 2, and leaves the height at 3.
    EXPECT_NEAR(box.GetMax().x - box.GetMin().x, 2.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().y - box.GetMin().y, 2.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().z - box.GetMin().z, 3.0f, 1e-4f);

    std::string const bytes = scratch.Save(occluder);
    KindObject copy(Object::kTypeOccluder, 2);
    // Copy takes the source's owner, not its attributes. Equal saved bytes show that the triangles
    // arrived in the same order.
    ASSERT_TRUE(copy.object->GetOccluderAttributes()->Copy(o.object));
    EXPECT_EQ(scratch.Save(*copy.object->GetOccluderAttributes()), bytes);

    // A lying count reads nothing and the record still ends cleanly.
    KindObject lying(Object::kTypeOccluder, 3);
    TestSupport::LogLineRecorder::Start();
    // The count claims a million triangles of 36 bytes, but 12 bytes follow it. Nothing may be
    // added, and the log must say something.
    scratch.Load(*lying.object->GetOccluderAttributes(),
                 TestSupport::RecordBytes().Begin().U32(1000000).Vec3(1, 1, 1).End().String(), 52);
    TestSupport::LogLineRecorder::Stop();
    EXPECT_EQ(lying.object->GetOccluderAttributes()->GetTriangleCount(), 0u);
    EXPECT_FALSE(TestSupport::LogLineRecorder::Lines().empty());
}

// A record's triangles are read into a list made for their count, which the
// record's bytes bound: one block, rather than one more per 1,024 triangles.
TEST(ObjectOccluderAttributes, ALongRecordIsReadIntoOneBlock)
{
    // At 1,024 triangles a block this many would take 20 blocks, so growth in steps would be plain
    // to see.
    constexpr uint32_t kTriangles = 20000;
    TestSupport::AttributeRecordFile scratch;
    KindObject o(Object::kTypeOccluder, 1);
    ObjectOccluderAttributes &occluder = *o.object->GetOccluderAttributes();
    TestSupport::RecordBytes record;
    record.Begin().U32(kTriangles);
    for (uint32_t i = 0; i < kTriangles; ++i)
        record.Vec3(float(i), 0, 0).Vec3(0, 1, 0).Vec3(0, 0, 1);
    // End writes the section length, 4 + 20,000 * 36 = 720,004 bytes, which is what bounds the
    // count.
    ASSERT_TRUE(scratch.Load(occluder, record.End().String(), 52));
    ASSERT_EQ(occluder.GetTriangleCount(), kTriangles);
    // Triangle i starts at x = i, so the last one must read 19,999; floats hold such whole numbers
    // exactly.
    EXPECT_EQ(occluder.GetTrianglePoint0(kTriangles - 1).x, float(kTriangles - 1));
    // The first triangle's first point lies at the start of the list's memory block, so its
    // address can be used to ask how many elements the block was made for.
    EXPECT_EQ(Memory::GetArrayCount(&occluder.GetTrianglePoint0(0)), kTriangles);
}

} // namespace
} // namespace Tovarin::EngineCore
