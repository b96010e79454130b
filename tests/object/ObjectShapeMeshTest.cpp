/*
 * Tests how a shape object holds an instance of a skinned mesh. The fixture saves a skeleton, a
 * material and a mesh, looks them up again by name, and gives each test a fresh shape object. The
 * tests create the instance through the shape attributes, then check the resources it refers to,
 * its saved record, its bounds, its return to the bind pose and the binding of child objects to
 * joints. The saving order matters, because the mesh needs the skeleton to be found by name before
 * it is saved itself.
 */
#include "ObjectAttributesTestSupport.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// A skinned mesh "crate" filling the cube from -1 to 1, on the skeleton
// "rig", and a material "paint".
class ShapeMeshTest : public MeshTest::ResourceFixture
{
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        GFXSkeleton *rig = Make<GFXSkeleton>(Resource::kTypeSkeleton);
        // This is the skeleton's only joint, so the tests reach it as index 0 or by the checksum
        // of "spine".
        rig->AddEmptyJoint(String("spine"));
        ASSERT_TRUE(rig->Save(String(Path("Skeletons/", "rig.ske").c_str())));
        GFXMaterial *paint = Make<GFXMaterial>(Resource::kTypeMaterial);
        ASSERT_TRUE(paint->Save(String(Path("Materials/", "paint.mat").c_str())));
        GFXMesh *crate = Make<GFXMesh>(Resource::kTypeMesh);
        // The first two vertices are opposite corners of the cube, so one triangle is enough to
        // give a box from -1 to 1 on each axis.
        GFXVertexBuffer *vb = MeshTest::MakeVB({Vector3(-1, -1, -1), Vector3(1, 1, 1), Vector3(1, -1, 1)});
        crate->CreateSubset()->SetVB(vb);
        // Gives up the local reference. The subset still needs the buffer when the mesh is saved
        // below.
        vb->Release();
        // The lookup uses the file name without its extension, so "rig.ske" must have been saved
        // by now. Without a skeleton on the mesh, the instances would have no skinning data to
        // test.
        crate->SetSkeleton(Get<GFXSkeleton>(Resource::kTypeSkeleton, "rig"));
        ASSERT_TRUE(crate->Save(String(Path("Meshes/", "crate.msh").c_str())));
        pMesh = Get<GFXMesh>(Resource::kTypeMesh, "crate");
        pPaint = Get<GFXMaterial>(Resource::kTypeMaterial, "paint");
        ASSERT_NE(pMesh, nullptr);
        ASSERT_NE(pPaint, nullptr);
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 1);
    }
    void TearDown() override
    {
        // The object goes first, while the mesh and material its instance uses are still held by
        // the base fixture.
        pObject->Release();
        ResourceFixture::TearDown();
    }
    // Valid only for an object created with the shape kind, since the attributes pointer is
    // dereferenced unchecked.
    ObjectShapeAttributes &Shape() { return *pObject->GetShapeAttributes(); }

    GFXMesh *pMesh = nullptr;
    GFXMaterial *pPaint = nullptr;
    Object *pObject = nullptr;
};

TEST_F(ShapeMeshTest, AnInstanceNamesItsMeshSkeletonAndMaterials)
{
    ASSERT_TRUE(Shape().CreateMeshInstance(pMesh));
    EXPECT_EQ(Shape().GetMesh(), pMesh);
    ASSERT_NE(Shape().GetMeshInstance()->GetSkinningData(), nullptr);
    // Slot 0 belongs to the one subset of "crate". Until this call nothing ties "paint" to the
    // shape.
    Shape().GetMeshInstance()->SetMaterial(0, pPaint);

    struct Case
    {
        Resource::Type filter;
        std::vector<std::string> names;
    };
    for (Case const &c : {Case{Resource::kTypeAny, {"crate", "paint", "rig"}},
                          Case{Resource::kTypeMaterial, {"paint"}}, Case{Resource::kTypeSkeleton, {"rig"}}}) {
        ResourceRefList refs;
        EXPECT_TRUE(Shape().SearchReferencedResources(c.filter, refs, false, false));
        // The return value tells whether the list grew. The same search with the same list finds
        // each resource already there, so it reports false and adds no duplicates.
        EXPECT_FALSE(Shape().SearchReferencedResources(c.filter, refs, false, false)) << "nothing new";
        std::vector<std::string> names;
        for (uint32_t i = 0; i < refs.GetCount(); ++i)
            names.push_back(refs[i].GetName().GetBuffer());
        // The order of the search results is not part of the contract, so they are sorted to match
        // the alphabetical lists in the cases.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ShapeMeshTest, RecordsGoThroughTheInstanceAndSaveTheSameBytes)
{
    ASSERT_TRUE(Shape().CreateMeshInstance(pMesh));
    Shape().GetMeshInstance()->SetMaterial(0, pPaint);
    Shape().GetMeshInstance()->SetOpacity(0.5f);
    TestSupport::AttributeRecordFile scratch;
    std::string const saved = scratch.Save(Shape());
    Object *other = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 2);
    ObjectShapeAttributes &copy = *other->GetShapeAttributes();
    ASSERT_TRUE(scratch.Load(copy, saved, Object::kRecordVersion));
    // Comparing pointers shows that loading resolves the stored name to the mesh already in memory
    // instead of making a second one.
    EXPECT_EQ(copy.GetMesh(), pMesh);
    EXPECT_EQ(copy.GetMeshInstance()->GetMaterial(0), pPaint);
    // Saving the loaded copy must give identical bytes, so a value rounded on its way into the
    // record, such as the opacity, must not drift on a second pass.
    EXPECT_EQ(scratch.Save(copy), saved);

    // A damaged instance record leaves the shape without an instance.
    std::string broken = saved;
    broken.resize(saved.size() - 6);
    // The record starts with a four-byte length that does not count itself. A 100-byte record cut
    // to 94 bytes gets the length 90, so the outer section stays consistent and the damage lies in
    // the instance data inside it.
    uint32_t const size = uint32_t(broken.size() - 4);
    broken.replace(0, 4, std::string(reinterpret_cast<char const *>(&size), 4));
    EXPECT_FALSE(scratch.Load(copy, broken, Object::kRecordVersion));
    // The copy held a good instance from the first load, so a failed load must also drop what was
    // there before.
    EXPECT_FALSE(copy.HasMeshInstance());
    EXPECT_TRUE(Logged('W', "Could not load mesh instance data"));
    other->Release();
}

TEST_F(ShapeMeshTest, TheBoxFollowsTheOwnerAndBillboardsGetACube)
{
    ASSERT_TRUE(Shape().CreateMeshInstance(pMesh));
    // The cube reaches 1 to each side of its centre, so moving the owner to x = 10 gives a box
    // from 9 to 11 on x. The transform is updated before the volumes are invalidated and computed
    // again.
    pObject->GetTransform().SetTranslation(Vector3(10, 0, 0), Transform::kSpaceGlobal);
    pObject->GetTransform().Update();
    pObject->InvalidateBoundingVolumes(false);
    pObject->UpdateBoundingVolumes();
    EXPECT_EQ(Shape().GetBoundingBox().GetMin(), Vector3(9, -1, -1));
    EXPECT_EQ(Shape().GetBoundingBox().GetMax(), Vector3(11, 1, 1));
    // The sphere reaches the cube's corners: sqrt(1 + 1 + 1), about 1.732.
    EXPECT_NEAR(Shape().GetBoundingSphere().GetRadius(), std::sqrt(3.0f), 1e-5f);

    Shape().GetMeshInstance()->SetRenderOption(GFXMeshInstance::kRenderOptionYAxisBillboard, true);
    pObject->InvalidateBoundingVolumes(false);
    pObject->UpdateBoundingVolumes();
    // A billboard turns towards the viewer, so its box must hold for any facing. It becomes a cube
    // around the sphere, reaching 1.732 in y and down to 10 - 1.732 = 8.268 in x.
    float const half = std::sqrt(3.0f);
    EXPECT_NEAR(Shape().GetBoundingBox().GetMax().y, half, 1e-5f);
    EXPECT_NEAR(Shape().GetBoundingBox().GetMin().x, 10.0f - half, 1e-5f);
}

TEST_F(ShapeMeshTest, ReinitPutsTheJointsBackToTheBindPose)
{
    ASSERT_TRUE(Shape().CreateMeshInstance(pMesh));
    GFXSkinningData *skinning = Shape().GetMeshInstance()->GetSkinningData();
    ASSERT_NE(skinning, nullptr);
    // Moves the joint away from its bind pose, which for this empty joint is the origin, so that a
    // Reinit without effect would show.
    skinning->SetJointRelativeTranslationAt(0, Vector3(4, 4, 4));
    pObject->Reinit();
    EXPECT_EQ(skinning->GetJointRelativeTranslationAt(0), Vector3(0, 0, 0));

    Shape().DestroyMeshInstance();
    EXPECT_EQ(Shape().GetMesh(), nullptr);
    // Reinit must also cope with a shape whose instance, and with it the skinning data, is gone.
    pObject->Reinit();
}

TEST_F(ShapeMeshTest, ChildrenBindToTheJointsOfASkinnedParent)
{
    Object *parent = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeGroup, 5);
    Object *child = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 6);
    ASSERT_TRUE(parent->GetShapeAttributes()->CreateMeshInstance(pMesh));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(child, false));
    GFXSkinningData *skinning = parent->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    ASSERT_NE(skinning, nullptr);
    // Joints are looked up by the CRC-32 of their name with a start value of 0, so the key must be
    // computed the same way here.
    uint32_t const spine = Crc32::Compute("spine", 0);

    struct Step
    {
        // The key is given to the child. The two flags are the expected results: whether joint 0
        // is marked as having bound transforms, and whether the child still reports a link.
        uint32_t key;
        bool bound;
        bool linked;
    };
    // A key the skeleton does not know binds nothing but is kept; the
    // unlink key clears both.
    for (Step const &step : {Step{spine, true, true}, Step{Crc32::Compute("tail", 0), false, true},
                             Step{spine, true, true}, Step{0xFFFFFFFFu, false, false}}) {
        // The steps run on the same child, so each starts from the state the last one left. "tail"
        // must therefore also clear the mark that "spine" set on joint 0, and the second "spine"
        // shows that binding works again afterwards.
        child->SetTransformLinkedToParentSkeletonJoint(step.key);
        EXPECT_EQ(child->IsTransformLinkedToParentSkeletonJoint(), step.linked) << step.key;
        EXPECT_EQ((skinning->GetJointFlagsAt(0) & GFXSkinningData::kJointFlagHasBoundTransforms) != 0,
                  step.bound)
            << step.key;
    }
    // Leaving the parent unbinds.
    child->SetTransformLinkedToParentSkeletonJoint(spine);
    parent->GetGroupAttributes()->RemoveSubObject(child, false);
    EXPECT_EQ(skinning->GetJointFlagsAt(0) & GFXSkinningData::kJointFlagHasBoundTransforms, 0u);
    // Removal from the group does not use up the references obtained from the factory, so both
    // objects are still released here.
    child->Release();
    parent->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
