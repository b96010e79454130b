#include "renderer/Renderer.h"

#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "tests/graphics/resources/MeshTestSupport.h"
#include "tests/graphics/resources/SkinningTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Ctx = GFXDeviceContext;

// What the device held when one pass reached the back end.
struct ShapePass
{
    bool bIdentityModel;
    bool bFog;
    uint32_t iColorMask;
    uint32_t iDepthWrite;
    GFXVertexBuffer *pSource;
};

// A scene on the kernel's null device whose draws are submitted as the
// OpenGL back end submits them and recorded pass by pass; a camera at the
// origin looks down -z at shapes made from small meshes.
class RendererShapes : public MeshTest::ResourceFixture
{
protected:
    static std::vector<ShapePass> &Passes()
    {
        static std::vector<ShapePass> passes;
        return passes;
    }
    static GFXDevice *&RecordedDevice()
    {
        static GFXDevice *recorded = nullptr;
        return recorded;
    }
    static void Record(Ctx &context)
    {
        GFXDevice *d = RecordedDevice();
        ShapePass p{};
        Matrix44 model;
        d->GetModelMatrix(model);
        p.bIdentityModel = model.IsIdentity44();
        p.bFog = d->IsFogEnabled();
        p.iColorMask = context.GetAppliedState(Ctx::kStateColorWriteMask);
        p.iDepthWrite = context.GetAppliedState(Ctx::kStateDepthWrite);
        d->GetVertexSource(p.pSource);
        Passes().push_back(p);
    }
    static void RecordArrays(Ctx &context, uint32_t, uint32_t, uint32_t) { Record(context); }
    static void RecordIndexed(Ctx &context, uint32_t, uint32_t, uint32_t, uint8_t, GFXHandle, uint32_t,
                              uint32_t)
    {
        Record(context);
    }
    static bool EndScene(Ctx &) { return true; }

    void SetUp() override
    {
        ResourceFixture::SetUp();
        static Ctx::BackEnd const table = {nullptr, nullptr,       nullptr, EndScene,
                                           nullptr, RecordIndexed, nullptr, RecordArrays};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        device->GetCaps().fixedFunction = 1;
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        RecordedDevice() = device;
        Passes().clear();
        pRenderer = std::make_unique<Renderer>(device);
        NewScene();
        pMaterial = Make<GFXMaterial>(Resource::kTypeMaterial);
        pBox = Mesh(8, GFXVertexBuffer::kFormatPNT);
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        RecordedDevice() = nullptr;
        ResourceFixture::TearDown();
    }

    // An empty scene (the last one released) with its camera.
    void NewScene()
    {
        if (pScene != nullptr)
            pScene->Release();
        pScene = nullptr;
        ASSERT_NE(Memory::New(pScene, String("Shapes")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        pScene->SetActiveCamera(pCamera);
    }

    // A mesh of one subset: `count` vertices around the origin, within
    // the unit box, drawn as a list without indices.
    GFXMesh *Mesh(uint32_t count, GFXVertexBuffer::VertexFormat format)
    {
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        std::vector<Vector3> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(
                Vector3(i % 2 ? 1.0f : -1.0f, i % 4 < 2 ? 1.0f : -1.0f, i % 8 < 4 ? 1.0f : -1.0f));
        GFXVertexBuffer *vb = MeshTest::MakeVB(positions, format);
        GFXMeshSubset *subset = mesh->CreateSubset();
        subset->SetVB(vb);
        vb->Release();
        subset->SetBoundingBox(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
        mesh->ComputeBoundingVolumes();
        return mesh;
    }

    Object *AddShape(GFXMesh *mesh, Vector3 const &at, float opacity = 1.0f, GFXMaterial *material = nullptr)
    {
        Object *object = pScene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        GFXMeshInstance *instance = object->GetShapeAttributes()->GetMeshInstance();
        instance->SetOpacity(opacity);
        instance->SetMaterial(0, material != nullptr ? material : pMaterial);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    std::vector<ShapePass> DrawFrame()
    {
        Passes().clear();
        EXPECT_TRUE(pRenderer->Draw(pScene, true));
        return Passes();
    }

    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    GFXMaterial *pMaterial = nullptr;
    GFXMesh *pBox = nullptr;
};

} // namespace

// Which entries share a draw: consecutive batchable entries of one
// material, vertex format and opacity; a batch is drawn with an identity
// model matrix from the batch buffers.
TEST_F(RendererShapes, EntriesJoinABatchOnlyWhenTheyMatch)
{
    struct Case
    {
        char const *sName;
        bool bBatching;
        float aOpacity[3];
        bool bSecondOtherFormat;
        bool bSecondOtherMaterial;
        size_t iPasses;
        size_t iBatchPasses;
    };
    Case const cases[] = {
        {"three alike: one batch", true, {1, 1, 1}, false, false, 1, 1},
        {"batching off: each alone", false, {1, 1, 1}, false, false, 3, 0},
        {"the middle one of another format", true, {1, 1, 1}, true, false, 3, 0},
        {"the middle one of another material", true, {1, 1, 1}, false, true, 3, 0},
        {"transparent, one opacity", true, {0.5f, 0.5f, 0.5f}, false, false, 1, 1},
        {"transparent, 0.5 then 0.6", true, {0.5f, 0.6f, 0.6f}, false, false, 2, 1},
    };
    GFXMesh *other = Mesh(8, GFXVertexBuffer::kFormatPNCT);
    GFXMaterial *otherMaterial = Make<GFXMaterial>(Resource::kTypeMaterial);
    // Transparent entries: no depth-only pre-pass for these.
    pMaterial->SetUseZShellForTransparency(false);
    otherMaterial->SetUseZShellForTransparency(false);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        NewScene();
        // Nearest first for opaque entries, farthest first for transparent
        // ones: either way the middle one is drawn second.
        for (int k = 0; k < 3; ++k)
            AddShape(k == 1 && c.bSecondOtherFormat ? other : pBox, Vector3(0, 0, -5.0f - 5.0f * float(k)),
                     c.aOpacity[k], k == 1 && c.bSecondOtherMaterial ? otherMaterial : nullptr);
        pRenderer->SetUseBatching(c.bBatching);
        std::vector<ShapePass> const passes = DrawFrame();
        EXPECT_EQ(passes.size(), c.iPasses);
        size_t batches = 0;
        for (ShapePass const &p : passes)
            if (p.bIdentityModel) {
                ++batches;
                EXPECT_EQ(p.pSource, pRenderer->GetBatchVertexBuffer(GFXVertexBuffer::kFormatPNT));
            }
        EXPECT_EQ(batches, c.iBatchPasses);
        EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), nullptr);
    }
}

// Display mode 1 draws no shapes; every pass leaves no buffer, texture or
// material with the device.
TEST_F(RendererShapes, DisplayModesAndTheClearedDevice)
{
    AddShape(pBox, Vector3(0, 0, -5));
    AddShape(pBox, Vector3(0, 0, -9), 0.5f);
    for (Renderer::DisplayMode mode : {0u, 1u, 5u}) {
        SCOPED_TRACE(mode);
        pRenderer->SetDisplayMode(mode);
        EXPECT_EQ(DrawFrame().empty(), mode == 1);
        GFXVertexBuffer *vb = nullptr;
        GFXIndexBuffer *ib = nullptr;
        device->GetVertexSource(vb);
        device->GetIndexSource(ib);
        EXPECT_EQ(vb, nullptr);
        EXPECT_EQ(ib, nullptr);
        EXPECT_EQ(device->GetMaterial(), nullptr);
        EXPECT_EQ(device->GetSkinMatrixCount(), 0u);
    }
}

// The fog switches of a subset: a fogged material takes the pass's fog;
// height fog alone covers a subset only when its level is above the
// subset's lowest point.
TEST_F(RendererShapes, FogFollowsThePassAndTheSubsetBox)
{
    struct Case
    {
        char const *sName;
        bool bMaterialFog, bHeight, bDistance;
        float fLevel;
        bool bFog;
    };
    // The box's lowest point is y = -1 in its own space.
    Case const cases[] = {
        {"height fog above the lowest point", true, true, false, -0.5f, true},
        {"height fog exactly at the lowest point", true, true, false, -1.0f, false},
        {"height fog below", true, true, false, -3.0f, false},
        {"distance fog", true, false, true, -3.0f, true},
        {"height and distance fog", true, true, true, -3.0f, true},
        {"a material without fog", false, true, true, 5.0f, false},
        {"no fog in the pass", true, false, false, 5.0f, false},
    };
    AddShape(pBox, Vector3(0, 0, -5));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pMaterial->SetUseFog(c.bMaterialFog);
        pScene->SetUseHeightFog(c.bHeight);
        pScene->SetUseDistanceFog(c.bDistance);
        pScene->SetHeightFogLevel(c.fLevel);
        std::vector<ShapePass> const passes = DrawFrame();
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].bFog, c.bFog);
    }
}

// A transparent subset that writes depth is first drawn into the depth
// buffer alone when it has more than seven vertices; its colour pass then
// leaves depth alone.
TEST_F(RendererShapes, TransparentSubsetsGetADepthOnlyPrePass)
{
    struct Case
    {
        char const *sName;
        uint32_t iVertices;
        uint32_t iShapes;
        bool bBatching;
        bool bZShell;
        std::vector<uint32_t> aColorMasks;
        std::vector<uint32_t> aDepthWrites;
    };
    // A batch counts the vertices it holds, not the room of its buffer.
    Case const cases[] = {
        {"eight vertices", 8, 1, false, true, {0, 15}, {1, 0}},
        {"seven vertices", 7, 1, false, true, {15}, {1}},
        {"the material asks for none", 8, 1, false, false, {15}, {1}},
        {"a batch of two three-vertex subsets", 3, 2, true, true, {15}, {1}},
        {"a batch of three three-vertex subsets", 3, 3, true, true, {0, 15}, {1, 0}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        NewScene();
        pMaterial->SetUseZShellForTransparency(c.bZShell);
        GFXMesh *mesh = Mesh(c.iVertices, GFXVertexBuffer::kFormatPNT);
        for (uint32_t k = 0; k < c.iShapes; ++k)
            AddShape(mesh, Vector3(0, 0, -5.0f - float(k)), 0.5f);
        pRenderer->SetUseBatching(c.bBatching);
        std::vector<ShapePass> const passes = DrawFrame();
        std::vector<uint32_t> masks, depthWrites;
        for (ShapePass const &p : passes) {
            masks.push_back(p.iColorMask);
            depthWrites.push_back(p.iDepthWrite);
        }
        EXPECT_EQ(masks, c.aColorMasks);
        EXPECT_EQ(depthWrites, c.aDepthWrites);
    }
}

// An outlined material draws the entry, then its outline; an instance
// overridden to opacity 0 hides both, the outline keeping the override.
TEST_F(RendererShapes, OutlinesFollowTheInstanceOpacity)
{
    struct Case
    {
        char const *sName;
        bool bOverride;
        size_t iPasses;
    } const cases[] = {{"no override: the entry and its outline", false, 2},
                       {"opacity overridden to 0: neither", true, 0}};
    pMaterial->SetUseOutline(true);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        NewScene();
        Object *object = AddShape(pBox, Vector3(0, 0, -5));
        if (c.bOverride)
            object->GetShapeAttributes()->GetMeshInstance()->SetOverriddenOpacity(0, 0.0f, 1.0f);
        EXPECT_EQ(DrawFrame().size(), c.iPasses);
    }
    pMaterial->SetUseOutline(false);
}

// The device gets one skinning matrix per joint slot of the subset that
// names a joint of the instance's pose: slots the skeleton does not have,
// and slots past a pose made for a smaller skeleton, give none.
TEST_F(RendererShapes, SkinningMatricesFollowTheSubsetsJointSlots)
{
    GFXSkeleton *skeleton = SkinningTest::MakeChain({"root", "arm", "hand"},
                                                    {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0)});
    GFXMesh *mesh = Mesh(8, GFXVertexBuffer::kFormatPNTWI);
    mesh->SetSkeleton(skeleton);
    GFXMeshSubset *subset = mesh->GetSubsetAt(0);
    for (char const *joint : {"hand", "tail", "root", "arm"})
        ASSERT_TRUE(subset->AddInfluencingJoint(String(joint)));
    subset->ComputeInfluencingJointsIndices(skeleton);
    Object *object = AddShape(mesh, Vector3(0, 0, -5));
    GFXMeshInstance *instance = object->GetShapeAttributes()->GetMeshInstance();
    ASSERT_NE(instance->GetSkinningData(), nullptr);

    pRenderer->SetupSkinning(mesh, instance, subset);
    ASSERT_EQ(device->GetSkinMatrixCount(), 3u);
    EXPECT_EQ(instance->GetSkinningData()->GetLockMode(), GFXSkinningData::kLockModeNone);
    // In the subset's slot order, the unknown "tail" left out.
    GFXSkinningData const *pose = instance->GetSkinningData();
    char const *const order[] = {"hand", "root", "arm"};
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(device->GetSkinMatrixAt(k),
                  &pose->GetJointBlendingMatrixAt(SkinningTest::JointIndex(skeleton, order[k])))
            << order[k];

    // A pose of a two-joint skeleton: the hand's slot (index 2) is past it.
    GFXSkeleton *shorter = SkinningTest::MakeChain({"root", "arm"}, {Vector3(0, 0, 0), Vector3(1, 0, 0)});
    instance->GetSkinningData()->SetSkeleton(shorter);
    pRenderer->SetupSkinning(mesh, instance, subset);
    EXPECT_EQ(device->GetSkinMatrixCount(), 2u);

    // Without a skeleton on the mesh, nothing.
    pRenderer->SetupSkinning(pBox, instance, subset);
    EXPECT_EQ(device->GetSkinMatrixCount(), 0u);
    shorter->Release();
    skeleton->Release();
}

} // namespace Tovarin::EngineCore
