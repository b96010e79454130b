/*
 * Checks how Object::CombineObjectsGroup merges the shapes under a group into one mesh shown by a
 * target object. The fixture makes the group, the target and two materials; a test fills the group
 * through AddShape, runs Combine, and reads the outcome through Merged and MergedInstance.
 * Expected values are in the group's own space, since the group's placement goes to the target's
 * transform and not into the vertices. Tests that combine several times share one group and one
 * target, so they clear what the previous round left before building the next.
 */
#include "LogLineRecorder.h"
#include "files/ResourceFactory.h"
#include "foundation/Quaternion.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// A group object at (100, 0, 0), runtime targets, and meshes of one subset
// made from positions (normals +Z, first texture coordinates (1, 1)).
class GroupCombineTest : public MeshTest::ResourceFixture
{
protected:
    // The base fixture comes first because the objects and materials made here depend on what it
    // sets up.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        pGroup = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 1);
        // Keeps group space and global space apart: a vertex merged in global space would show the
        // 100 in its x.
        pGroup->GetTransform().SetTranslation(Vector3(100, 0, 0), Transform::kSpaceParent);
        // The runtime flag matters because Combine asks for a temporary mesh by default, and a
        // target with a saved object's ID is refused one, as the last refusal case shows.
        pTarget = ObjectFactory::CreateObjectInCurrentFactory(0, Object::kRuntimeIDFlag | 1);
        pPaint = Make<GFXMaterial>(Resource::kTypeMaterial);
        pStone = Make<GFXMaterial>(Resource::kTypeMaterial);
    }
    // Undoes SetUp in reverse, so both objects are gone before the base fixture is taken down.
    void TearDown() override
    {
        pTarget->Release();
        pGroup->Release();
        ResourceFixture::TearDown();
    }

    // Builds a mesh with a single subset. An empty index list means no index buffer at all, which
    // makes the subset unindexed and not merely empty. Indices are stored as given, without a
    // check against the positions, and the test with bad indices relies on that.
    GFXMesh *MakeMesh(std::vector<Vector3> const &positions, std::vector<uint32_t> const &indices)
    {
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        GFXVertexBuffer *vb = MeshTest::MakeVB(positions);
        // All vertices get the same normal and texture coordinates, so a test can predict the
        // merged values without looking at which vertex it reads.
        if (vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < vb->GetVertexCount(); ++i) {
                vb->SetNormal(i, 0, 0, 1);
                vb->SetTexCoord(i, 0, 1, 1);
            }
            vb->Unlock();
        }
        GFXMeshSubset *subset = mesh->CreateSubset();
        subset->SetVB(vb);
        // The subset holds the buffer from here on, so the local reference is dropped; the index
        // buffer below is handled the same way.
        vb->Release();
        if (!indices.empty()) {
            GFXIndexBuffer *ib = MeshTest::MakeIB(indices);
            subset->SetIB(ib);
            ib->Release();
        }
        return mesh;
    }
    // A triangle in the XY plane, counter-clockwise seen from +Z.
    GFXMesh *Triangle(bool indexed)
    {
        return MakeMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)},
                        indexed ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{});
    }

    // A shape sub-object of the group showing the mesh with the material,
    // placed at `at` in the group.
    Object *AddShape(GFXMesh *mesh, GFXMaterial *material, Vector3 const &at, uint32_t extraKinds = 0)
    {
        // The extra kinds are added to the shape bit, so a caller can make a child that is also a
        // collider, a sensor or a light.
        Object *shape = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | extraKinds, 0);
        EXPECT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(mesh));
        shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        shape->GetTransform().SetTranslation(at, Transform::kSpaceParent);
        EXPECT_TRUE(pGroup->GetGroupAttributes()->AddSubObject(shape, false));
        // The group's reference keeps the shape alive after this. The returned pointer is borrowed
        // and must not be used once the group's sub-objects have been removed.
        shape->Release();
        return shape;
    }

    // Runs the merge from the fixture's group into its target. The defaults ask for an unnamed
    // temporary mesh; a persistent one needs both a name and false for the second argument.
    bool Combine(String const &name = String(), bool temporary = true)
    {
        return Object::CombineObjectsGroup(pGroup, pTarget, name, temporary);
    }
    // Gives null as long as the target has no shape attributes, so a test can tell a missing
    // result from an empty mesh. The pointer is borrowed from the target.
    GFXMesh *Merged() const
    {
        ObjectShapeAttributes *shape = pTarget->GetShapeAttributes();
        return shape != nullptr ? shape->GetMesh() : nullptr;
    }
    // Has no null check, unlike Merged: call it only after a successful Combine.
    GFXMeshInstance *MergedInstance() const { return pTarget->GetShapeAttributes()->GetMeshInstance(); }

    Object *pGroup = nullptr;
    Object *pTarget = nullptr;
    GFXMaterial *pPaint = nullptr;
    GFXMaterial *pStone = nullptr;
};

// Compares each component within 1e-4, as transformed positions carry rounding errors. The text
// names the checked value in a failure message.
void ExpectNear(Vector3 const &a, Vector3 const &b, char const *what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(GroupCombineTest, SubsetsFollowMaterialAndLayoutAndPositionsLandInTheGroupSpace)
{
    GFXMesh *indexed = Triangle(true);
    // All four children are colliders because a group in which only some are is refused. The first
    // two share material and layout and become one subset; the stone one and the unindexed one
    // each get their own, which makes three.
    AddShape(indexed, pPaint, Vector3(10, 0, 0), Object::kTypeCollider);
    AddShape(indexed, pPaint, Vector3(0, 5, 0), Object::kTypeCollider);
    AddShape(indexed, pStone, Vector3(0, 0, 7), Object::kTypeCollider);
    Object *sensing =
        AddShape(Triangle(false), pPaint, Vector3(2, 0, 0), Object::kTypeCollider | Object::kTypeSensor);
    uint32_t sensor = 0;
    ASSERT_TRUE(sensing->GetSensorAttributes()->CreateSensor(sensor));
    // The sphere is local to its shape. With the shape at (2, 0, 0), the centre (0, 1, 0) has to
    // arrive on the target as (2, 1, 0).
    sensing->GetSensorAttributes()->SetSensorLocalSphereAt(sensor, Sphere(Vector3(0, 1, 0), 0.5f));
    Quaternion turn;
    // Turning and scaling the group must not alter the merged positions: the first paint vertex
    // stays at (10, 0, 0) and is not doubled to 20. The scale is looked for on the target's
    // transform instead.
    pGroup->GetTransform().SetRotation(turn.SetAxisAngle(Vector3(0, 0, 1), 0.5f), Transform::kSpaceParent);
    pGroup->GetTransform().SetScale(Vector3(2, 2, 2));
    // Counted after the source meshes are made, so the merge may add exactly one.
    uint32_t const temporaryMeshes =
        kernel->GetResourceFactory()->GetLoadedTemporaryResourceCount(Resource::kTypeMesh);

    ASSERT_TRUE(Combine());

    GFXMesh *mesh = Merged();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(kernel->GetResourceFactory()->GetLoadedTemporaryResourceCount(Resource::kTypeMesh),
              temporaryMeshes + 1);
    EXPECT_EQ(mesh->GetRefCount(), 1u) << "only the target's instance holds the mesh";
    // Paint indexed, stone indexed, paint unindexed.
    ASSERT_EQ(mesh->GetSubsetCount(), 3u);
    GFXMeshInstance *instance = MergedInstance();
    EXPECT_EQ(instance->GetMaterial(0), pPaint);
    EXPECT_EQ(instance->GetMaterial(1), pStone);
    EXPECT_EQ(instance->GetMaterial(2), pPaint);
    EXPECT_TRUE(mesh->GetSubsetAt(0)->HasIB());
    EXPECT_FALSE(mesh->GetSubsetAt(2)->HasIB());

    std::vector<Vector3> const paint = MeshTest::ReadPositions(mesh->GetSubsetAt(0)->GetVB());
    std::vector<Vector3> const expected = {Vector3(10, 0, 0), Vector3(11, 0, 0), Vector3(10, 1, 0),
                                           Vector3(0, 5, 0),  Vector3(1, 5, 0),  Vector3(0, 6, 0)};
    ASSERT_EQ(paint.size(), expected.size());
    for (size_t i = 0; i < paint.size(); ++i)
        ExpectNear(paint[i], expected[i], "paint subset position");
    // The second triangle's indices 0, 1, 2 are moved past the three vertices before it and become
    // 3, 4, 5.
    EXPECT_EQ(MeshTest::ReadIndices(mesh->GetSubsetAt(0)->GetIB()),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    ExpectNear(MeshTest::ReadPositions(mesh->GetSubsetAt(1)->GetVB())[0], Vector3(0, 0, 7), "stone subset");
    ExpectNear(MeshTest::ReadPositions(mesh->GetSubsetAt(2)->GetVB())[0], Vector3(2, 0, 0),
               "unindexed subset");
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(mesh->GetSubsetAt(j)->GetVB()->GetUsage(), GFXVertexBuffer::kUsageStatic) << j;
        if (GFXIndexBuffer *ib = mesh->GetSubsetAt(j)->GetIB()) {
            EXPECT_EQ(ib->GetUsage(), GFXIndexBuffer::kUsageStatic) << j;
            // Every vertex is used once, so the highest index is one below the index count: 5 for
            // the paint subset with its six indices.
            EXPECT_EQ(ib->GetIndexMax(), ib->GetIndexCount() - 1) << "the index range is recomputed";
        }
    }
    // Each axis of the maximum comes from a different child: x 11 from the first triangle, y 6
    // from the second, z 7 from the stone one. A box covering only some of the subsets would fail.
    ExpectNear(mesh->GetBoundingBox().GetMin(), Vector3(0, 0, 0), "mesh box min");
    ExpectNear(mesh->GetBoundingBox().GetMax(), Vector3(11, 6, 7), "mesh box max");

    // The target stands where the group stands, with its sensors and a
    // collider, as every sub-object had one.
    ExpectNear(pTarget->GetTransform().GetTranslation(Transform::kSpaceGlobal), Vector3(100, 0, 0), "target");
    ExpectNear(pTarget->GetTransform().GetScale(), Vector3(2, 2, 2), "target scale");
    EXPECT_TRUE(pTarget->IsKindOf(Object::kTypeCollider));
    ObjectSensorAttributes *sensors = pTarget->GetSensorAttributes();
    ASSERT_NE(sensors, nullptr);
    ASSERT_EQ(sensors->GetSensorCount(), 1u);
    ExpectNear(sensors->GetSensorLocalSphereAt(0).GetCenter(), Vector3(2, 1, 0), "sensor centre");
    EXPECT_EQ(pGroup->GetGroupAttributes()->GetSubObjectCount(), 4u) << "the sub-objects stay";
}

// Sub-objects with colour buffers merge only with each other; their colours
// are copied unchanged in the order of the vertices.
TEST_F(GroupCombineTest, ColourBuffersMergeWithTheirOwnKind)
{
    GFXMesh *indexed = Triangle(true);
    // Gives a shape its own colour buffer, one colour per vertex. The buffer is set on the mesh
    // instance and not on the mesh, so the coloured shapes and the plain one can share a mesh.
    auto addColoured = [&](Vector3 const &at, std::vector<uint32_t> const &rgba) {
        Object *shape = AddShape(indexed, pPaint, at);
        GFXVertexBuffer *colours = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatC, GFXVertexBuffer::kUsageStatic, 0,
                                            uint32_t(rgba.size()), &colours));
        EXPECT_TRUE(colours->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
        for (uint32_t i = 0; i < rgba.size(); ++i)
            colours->SetColorRGBA(i, GFXColor().SetR8G8B8A8(rgba[i]));
        colours->Unlock();
        shape->GetShapeAttributes()->GetMeshInstance()->SetColorVB(0, colours);
        colours->Release();
    };
    // The plain shape is added between the coloured ones, so merging only neighbours is not
    // enough. The first subset has to collect children one and three, and the second holds the
    // middle one.
    addColoured(Vector3(10, 0, 0), {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu});
    AddShape(indexed, pPaint, Vector3(0, 5, 0));
    addColoured(Vector3(0, 0, 7), {0xFFFFFFFFu, 0x000000FFu, 0x808080FFu});

    ASSERT_TRUE(Combine());
    GFXMesh *mesh = Merged();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    GFXMeshInstance *instance = MergedInstance();
    GFXVertexBuffer *colours = instance->GetColorVB(0);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(instance->GetColorVB(1), nullptr);
    EXPECT_EQ(mesh->GetSubsetAt(0)->GetVB()->GetVertexCount(), 6u);
    EXPECT_EQ(mesh->GetSubsetAt(1)->GetVB()->GetVertexCount(), 3u);
    // Vertex 3 is the first one of the third child, so it must lie at that child's place, (0, 0,
    // 7).
    ExpectNear(MeshTest::ReadPositions(mesh->GetSubsetAt(0)->GetVB())[3], Vector3(0, 0, 7),
               "second coloured");
    EXPECT_EQ(colours->GetUsage(), GFXVertexBuffer::kUsageStatic);
    ASSERT_EQ(colours->GetVertexCount(), 6u);
    ASSERT_TRUE(colours->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    // Both lists in the order the children were added. A colour out of step with the positions
    // would paint the wrong vertex.
    uint32_t const expected[] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu,
                                 0xFFFFFFFFu, 0x000000FFu, 0x808080FFu};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(colours->GetColorRGBA(i).GetR8G8B8A8(), expected[i]) << i;
    colours->Unlock();
}

// A part whose indices name vertices it does not have is left out, with a
// warning naming it: moved past the vertices merged before it, index 5 of
// a triangle would name the next part's last vertex, or one the merged
// buffer lacks. The honest parts around it merge as if it were not there.
TEST_F(GroupCombineTest, APartWhoseIndicesNameMissingVerticesIsLeftOut)
{
    // The lying part has three vertices, so index 3 is the smallest wrong one. Moved past the
    // three vertices before it, it would become 6, the first vertex of the part after it, and
    // nothing would look out of range. The last two fields are the expected result; the index list
    // is not read when no subset is expected.
    struct Case
    {
        char const *sName;
        bool bHonestAround;
        std::vector<uint32_t> aLying;
        uint32_t iSubsets;
        std::vector<uint32_t> aIndices;
    } const cases[] = {
        {"between two honest parts", true, {0, 1, 5}, 1, {0, 1, 2, 3, 4, 5}},
        {"between two honest parts, its last index one too many", true, {0, 1, 3}, 1, {0, 1, 2, 3, 4, 5}},
        {"alone", false, {2, 1, 7}, 0, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Group and target serve all cases, so the former children and the former merged mesh are
        // removed before the next round.
        pGroup->GetGroupAttributes()->RemoveAllSubObjects(false);
        pTarget->DestroyShapeAttributes();
        GFXMesh *honest = Triangle(true);
        if (c.bHonestAround)
            AddShape(honest, pPaint, Vector3(10, 0, 0));
        Object *liar = AddShape(MakeMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, c.aLying),
                                pPaint, Vector3(0, 5, 0));
        if (c.bHonestAround)
            AddShape(honest, pPaint, Vector3(0, 0, 7));

        // Only the merge itself is recorded, so lines logged while building the meshes cannot be
        // counted as warnings.
        TestSupport::LogLineRecorder::Start();
        // Leaving a part out is not a refusal: the merge still succeeds, even when the lying part
        // is alone and the resulting mesh has no subsets.
        ASSERT_TRUE(Combine());
        TestSupport::LogLineRecorder::Stop();
        int warnings = 0;
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == 'W' &&
                line.text.find("subset 0 of object " + std::to_string(liar->GetID())) != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1);
        GFXIndexBuffer *lying = liar->GetShapeAttributes()->GetMesh()->GetSubsetAt(0)->GetIB();
        EXPECT_FALSE(lying->IsLockedForReading()) << "the measure leaves the part's indices unlocked";
        EXPECT_FALSE(honest->GetSubsetAt(0)->GetIB()->IsLockedForReading());

        GFXMesh *mesh = Merged();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetSubsetCount(), c.iSubsets);
        // Without a subset there are no buffers to read below.
        if (c.iSubsets == 0)
            continue;
        GFXMeshSubset *subset = mesh->GetSubsetAt(0);
        EXPECT_EQ(MeshTest::ReadIndices(subset->GetIB()), c.aIndices);
        std::vector<Vector3> const p = MeshTest::ReadPositions(subset->GetVB());
        // Three vertices from each honest part. The lying part's vertices must be gone as well as
        // its indices, so vertex 3 belongs to the second honest part.
        ASSERT_EQ(p.size(), 6u);
        ExpectNear(p[0], Vector3(10, 0, 0), "first honest part");
        ExpectNear(p[3], Vector3(0, 0, 7), "second honest part");
    }
}

TEST_F(GroupCombineTest, MirroredChildKeepsItsFacesOutwardAndScaledNormalsStayUnit)
{
    struct Case
    {
        char const *name;
        bool indexed;
        Vector3 scale;
        bool flipped;
    };
    // A scale mirrors when an odd number of its axes are negative, as in the first two cases, and
    // mirroring reverses the winding of a triangle. The third case keeps the winding but would
    // change the length of the normals.
    for (Case const &c : {Case{"indexed mirror", true, Vector3(-1, 1, 1), true},
                          Case{"unindexed mirror", false, Vector3(1, -2, 1), true},
                          Case{"scaled", true, Vector3(2, 2, 2), false}}) {
        SCOPED_TRACE(c.name);
        pGroup->GetGroupAttributes()->RemoveAllSubObjects(false);
        Object *child = AddShape(Triangle(c.indexed), pPaint, Vector3(0, 0, 0));
        child->GetTransform().SetScale(c.scale);
        pTarget->DestroyShapeAttributes();
        ASSERT_TRUE(Combine());

        GFXMeshSubset *subset = Merged()->GetSubsetAt(0);
        std::vector<Vector3> const p = MeshTest::ReadPositions(subset->GetVB());
        std::vector<uint32_t> order = {0, 1, 2};
        if (c.indexed)
            order = MeshTest::ReadIndices(subset->GetIB());
        // An indexed mirror is corrected in the index buffer, from 0, 1, 2 to 2, 1, 0. An
        // unindexed one has no indices to change, so the order here stays 0, 1, 2 and the position
        // check below has to prove the correction.
        EXPECT_EQ(order, c.flipped && c.indexed ? (std::vector<uint32_t>{2, 1, 0})
                                                : (std::vector<uint32_t>{0, 1, 2}));
        ASSERT_EQ(order.size(), 3u);
        ASSERT_EQ(p.size(), 3u);
        Vector3 const a = p[order[0]], b = p[order[1]], d = p[order[2]];
        Vector3 const e1 = b - a, e2 = d - a;
        // The z part of the cross product of two edges, positive when the triangle runs
        // counter-clockwise seen from +Z. For the indexed mirror the corners in index order are
        // (0, 1), (-1, 0), (0, 0), so the edges are (-1, -1) and (0, -1) and the result is 1. With
        // the old winding it would be -1, against a normal still on +Z.
        float const faceZ = e1.x * e2.y - e1.y * e2.x;
        ASSERT_TRUE(
            subset->GetVB()->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
        Vector3 const normal = subset->GetVB()->GetNormal(0);
        subset->GetVB()->Unlock();
        EXPECT_GT(faceZ * normal.z, 0.0f) << "the face points the way of its normal";
        // A squared length of 1 shows that the normal was made unit length again after the scale
        // of 2.
        EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5f);
    }
}

TEST_F(GroupCombineTest, ASubsetStaysBelow65535Vertices)
{
    struct Case
    {
        uint32_t verticesPerChild;
        uint32_t subsets;
    };
    // Two children of 32767 vertices make 65534, which still fits below 65535. Two of 32768 make
    // 65536, so the second child has to open a new subset with the same material.
    for (Case const &c : {Case{32767, 1}, Case{32768, 2}}) {
        SCOPED_TRACE(c.verticesPerChild);
        pGroup->GetGroupAttributes()->RemoveAllSubObjects(false);
        // Every vertex lies at one point, as only their number matters here.
        GFXMesh *big = MakeMesh(std::vector<Vector3>(c.verticesPerChild, Vector3(1, 2, 3)), {});
        AddShape(big, pPaint, Vector3(0, 0, 0));
        AddShape(big, pPaint, Vector3(0, 0, 0));
        pTarget->DestroyShapeAttributes();
        ASSERT_TRUE(Combine());
        ASSERT_EQ(Merged()->GetSubsetCount(), c.subsets);
        uint32_t total = 0;
        for (uint32_t j = 0; j < c.subsets; ++j) {
            EXPECT_EQ(MergedInstance()->GetMaterial(j), pPaint);
            EXPECT_LT(Merged()->GetSubsetAt(j)->GetVB()->GetVertexCount(), 0xFFFFu);
            total += Merged()->GetSubsetAt(j)->GetVB()->GetVertexCount();
        }
        // Splitting must neither drop vertices nor store them twice.
        EXPECT_EQ(total, 2 * c.verticesPerChild);
    }
}

TEST_F(GroupCombineTest, BaseMapOffsetAndScaleAreBakedIntoTextureCoordinates)
{
    Object *child = AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
    GFXMeshInstance *instance = child->GetShapeAttributes()->GetMeshInstance();
    instance->SetAdditionalBaseMapUVOffset(0, Vector2(0.5f, 0.25f));
    instance->SetAdditionalBaseMapUVScale(0, Vector2(2.0f, 3.0f));
    ASSERT_TRUE(Combine());
    GFXVertexBuffer *vb = Merged()->GetSubsetAt(0)->GetVB();
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    Vector2 const uv = vb->GetTexCoord(0, 0);
    vb->Unlock();
    // The scale is applied before the offset: 1 * 2 + 0.5 = 2.5 and 1 * 3 + 0.25 = 3.25. The other
    // order would give 3 and 3.75.
    EXPECT_FLOAT_EQ(uv.x, 2.5f);
    EXPECT_FLOAT_EQ(uv.y, 3.25f);
}

TEST_F(GroupCombineTest, ANamedMeshIsPersistent)
{
    AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
    // Gives the target a plain ID in place of the runtime one. A persistent mesh is allowed for
    // such a target, while a temporary one is not.
    pTarget->SetID(5);
    ASSERT_TRUE(Combine(String("Merged/wall"), false));
    ASSERT_NE(Merged(), nullptr);
    EXPECT_TRUE(Merged()->IsPersistant());
    EXPECT_STREQ(Merged()->GetName().GetBuffer(), "Merged/wall");
}

TEST_F(GroupCombineTest, RefusalsChangeNothing)
{
    // The reason is a piece of the warning expected from the merge, and setUp builds the one
    // condition that triggers it. The last two fields default to an unnamed temporary mesh, so
    // only the case of the persistent mesh without a name sets them.
    struct Case
    {
        char const *name;
        char const *reason;
        std::function<void()> setUp;
        bool temporary = true;
        char const *meshName = "";
    };
    // A group that would merge without complaint. Cases built on it are refused only for what they
    // add or for the arguments they pass.
    auto plain = [this] { AddShape(Triangle(true), pPaint, Vector3(0, 0, 0)); };
    Case const cases[] = {
        {"a camera", "not a plain shape",
         [this] {
             Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
             pGroup->GetGroupAttributes()->AddSubObject(camera, false);
             camera->Release();
         }},
        {"a light beside a shape", "not a plain shape",
         [this] { AddShape(Triangle(true), pPaint, Vector3(0, 0, 0), Object::kTypeLight); }},
        {"an AI controller", "a controller",
         [this] { ASSERT_TRUE(AddShape(Triangle(true), pPaint, Vector3(0, 0, 0))->CreateAIController()); }},
        {"some colliders", "only some",
         [this] {
             // One child with a collider and one without. The first test shows that the same kind
             // of group merges when every child has one.
             AddShape(Triangle(true), pPaint, Vector3(0, 0, 0), Object::kTypeCollider);
             AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
         }},
        {"a skinned mesh", "skinned",
         [this] {
             GFXMesh *mesh = Triangle(true);
             // Set before the shape is made, so the mesh already has its skeleton when the
             // instance is created from it.
             mesh->SetSkeleton(Make<GFXSkeleton>(Resource::kTypeSkeleton));
             AddShape(mesh, pPaint, Vector3(0, 0, 0));
         }},
        {"a lightmap", "lightmapped",
         [this] {
             Object *shape = AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
             shape->GetShapeAttributes()->GetMeshInstance()->SetLightMapTexture(
                 Make<GFXTexture>(Resource::kTypeTexture));
         }},
        {"an overridden diffuse", "overridden material",
         [this] {
             Object *shape = AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
             shape->GetShapeAttributes()->GetMeshInstance()->SetOverriddenDiffuse(0, GFXColor(1, 0, 0, 1));
         }},
        {"an overridden opacity factor", "overridden material",
         [this] {
             Object *shape = AddShape(Triangle(true), pPaint, Vector3(0, 0, 0));
             shape->GetShapeAttributes()->GetMeshInstance()->SetOverriddenOpacity(0, 0.5f, 0.5f);
         }},
        {"an empty group", "not a group with sub-objects", [] {}},
        {"a group that is also a shape", "not a group with sub-objects",
         [this, plain] {
             plain();
             // The group already has a sub-object at this point, so its own shape attributes are
             // the only thing left to refuse.
             pGroup->CreateShapeAttributes();
         }},
        {"a persistent mesh without a name", "has no name", plain, false, ""},
        {"a temporary mesh for a saved object", "runtime target",
         [this, plain] {
             plain();
             pTarget->SetID(7);
         }},
    };
    ResourceFactory *factory = kernel->GetResourceFactory();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // These three steps undo what earlier cases may have left: their children, the group's
        // shape attributes and the target's plain ID. The empty group case does nothing of its own
        // and depends on them.
        pGroup->GetGroupAttributes()->RemoveAllSubObjects(false);
        pGroup->DestroyShapeAttributes();
        pTarget->SetID(Object::kRuntimeIDFlag | 1);
        c.setUp();
        // Cleared after the set-up, so a matching warning can only come from the merge below.
        Lines().clear();
        // Taken after the set-up, which makes meshes of its own. Temporary and persistent meshes
        // are added together, so a mesh left behind in either form shows up.
        uint32_t const meshes = factory->GetLoadedTemporaryResourceCount(Resource::kTypeMesh) +
                                factory->GetLoadedPersistantResourceCount(Resource::kTypeMesh);
        EXPECT_FALSE(Combine(String(c.meshName), c.temporary));
        // A type that is still the plain dummy shows that no shape, collider or sensor part was
        // added before the refusal.
        EXPECT_EQ(pTarget->GetType(), uint32_t(Object::kTypeDummy));
        EXPECT_EQ(factory->GetLoadedTemporaryResourceCount(Resource::kTypeMesh) +
                      factory->GetLoadedPersistantResourceCount(Resource::kTypeMesh),
                  meshes);
        EXPECT_TRUE(Logged('W', c.reason));
    }
}

} // namespace
} // namespace Tovarin::EngineCore
