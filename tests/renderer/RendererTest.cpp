/*
 * Exercises the renderer mostly through its public results: the sort orders of draw entries, the
 * lists a frame fills, camera and fog set-up, light selection, and what is drawn around the camera
 * pass. The first and last tests need no device, as they call static orders and a static helper.
 * The scene tests place objects, run a frame with Draw and then read the renderer's lists, which
 * describe the latest pass, so settings have to be made before the frame they are meant to affect.
 * The light fixture builds on the scene fixture, while the frame fixture records 2D draws instead.
 * Both base fixtures install a back-end table whose end-of-scene entry succeeds and destroy the
 * renderer before their base is torn down.
 */
#include "renderer/Renderer.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "tests/graphics/device/Device2DTestSupport.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// Entries keyed only by what the orders read; objects are distinct
// addresses that are never followed.
struct OrderRow
{
    // Travels through the sort in pDrawable, so each sorted entry can be named in the result.
    char const *sTag;
    uint16_t iPriority;
    // Index into a 16-byte array whose element address stands in for the material pointer; it must
    // stay below 16.
    int iMaterial;
    float fDistance;
    // Index turned into an address in the same way. A larger index gives a higher address, so a
    // tie broken by object pointer puts index 2 before index 3.
    int iObject;
    uint32_t iSubset;
};

// Builds one RenderInfo per row, sorts them with the given order and returns the tags in sorted
// order. The orders are compared by tag because the pointers differ from run to run.
std::vector<std::string> SortedTags(std::vector<OrderRow> const &rows,
                                    bool (*order)(RenderInfo const &, RenderInfo const &))
{
    // Each pointer set comes from a single array, so its addresses ascend with the index and
    // comparing them gives a predictable result. Separate allocations would make the ties depend
    // on the allocator.
    static char objects[16];
    static char materials[16];
    std::vector<RenderInfo> infos;
    for (OrderRow const &r : rows) {
        RenderInfo info;
        info.iPriority = r.iPriority;
        info.pMaterial = reinterpret_cast<GFXMaterial *>(&materials[r.iMaterial]);
        info.fDistance = r.fDistance;
        info.pObject = reinterpret_cast<Object *>(&objects[r.iObject]);
        info.iSubset = r.iSubset;
        // The const is cast away only to fit pDrawable; the text is read back below as char const
        // * and is not written to.
        info.pDrawable = const_cast<char *>(r.sTag);
        infos.push_back(info);
    }
    // std::sort is not stable, so two rows that tie on all the keys of an order could come out
    // either way round. The rows below differ in at least one key of each order they are used
    // with.
    std::sort(infos.begin(), infos.end(), order);
    std::vector<std::string> tags;
    for (RenderInfo const &info : infos)
        tags.push_back(static_cast<char const *>(info.pDrawable));
    return tags;
}

} // namespace

TEST(RenderInfoOrders, EachListSortsByItsKeys)
{
    // Listed out of order on purpose; the expected order is each list's.
    std::vector<OrderRow> const shapes = {
        {"far", 0, 0, 30.0f, 0, 0},          {"near", 0, 1, 10.0f, 1, 0},
        {"high", 5, 1, 50.0f, 2, 0},         {"tie subset 1", 0, 0, 20.0f, 3, 1},
        {"tie subset 0", 0, 0, 20.0f, 3, 0}, {"tie object 2", 0, 0, 20.0f, 2, 0},
    };
    // Effects: one entry per object.
    std::vector<OrderRow> const effects = {
        {"far", 0, 0, 30.0f, 4, 0},          {"near", 0, 0, 10.0f, 1, 0},         {"high", 5, 0, 5.0f, 6, 0},
        {"tie object 3", 0, 0, 20.0f, 3, 0}, {"tie object 2", 0, 0, 20.0f, 2, 0},
    };
    struct Case
    {
        char const *sList;
        std::vector<OrderRow> const *pRows;
        // A plain function pointer, so the same rows can be run through several orders.
        bool (*pOrder)(RenderInfo const &, RenderInfo const &);
        std::vector<std::string> aExpected;
    };
    // The row "near" has material 1 and the smallest distance. By distance it follows "high"
    // directly, but by material it drops behind the four priority 0 rows of material 0 and comes
    // last. "high" is the farthest shape and yet leads each list, because priority 5 is compared
    // before anything else.
    Case const cases[] = {
        {"opaque: priority, then nearest first, then object and subset",
         &shapes,
         RenderInfoOrder::Opaque,
         {"high", "near", "tie object 2", "tie subset 0", "tie subset 1", "far"}},
        {"opaque by material: material before distance",
         &shapes,
         RenderInfoOrder::OpaqueByMaterial,
         {"high", "tie object 2", "tie subset 0", "tie subset 1", "far", "near"}},
        {"transparent: farthest first",
         &shapes,
         RenderInfoOrder::Transparent,
         {"high", "far", "tie object 2", "tie subset 0", "tie subset 1", "near"}},
        {"particles: farthest first, then object",
         &effects,
         RenderInfoOrder::Particles,
         {"high", "far", "tie object 2", "tie object 3", "near"}},
        {"trails: priority, then object; distance does not count",
         &effects,
         RenderInfoOrder::Trails,
         {"high", "near", "tie object 2", "tie object 3", "far"}},
    };
    for (Case const &c : cases) {
        // The cases share one assertion, so a failure needs the case's name to tell them apart.
        SCOPED_TRACE(c.sList);
        EXPECT_EQ(SortedTags(*c.pRows, c.pOrder), c.aExpected);
    }
}

namespace {

// Reports success for the end-of-scene slot in the tables of both fixtures below.
bool RendererTestEndScene(GFXDeviceContext &) { return true; }

// A scene on the kernel's null device (64 x 64) with a camera at the origin
// looking down -Z, and box-shaped shape objects made from one mesh.
class RendererScene : public MeshTest::ResourceFixture
{
protected:
    void SetUp() override
    {
        // Runs first, because the inherited device is needed for the renderer created further
        // down.
        ResourceFixture::SetUp();
        // Scenes end, so that every frame of a test can begin one.
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, nullptr, RendererTestEndScene,
                                                        nullptr, nullptr, nullptr, nullptr};
        // Only the table's address is passed, which is why the table is static and outlives this
        // call. TearDown takes it out again.
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        pRenderer = std::make_unique<Renderer>(device);
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs, so
        // it has to cope with a scene that is still null.
        ASSERT_NE(Memory::New(pScene, String("Frame")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
        pMesh = Make<GFXMesh>(Resource::kTypeMesh);
        GFXMeshSubset *subset = pMesh->CreateSubset();
        GFXVertexBuffer *vb =
            MeshTest::MakeVB({Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
                              Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1)});
        subset->SetVB(vb);
        // Gives up the reference held here; from now on the buffer is reached through the subset.
        vb->Release();
        // The same extents as the eight corners above, set before the mesh computes its own
        // bounding volumes. The cube reaches 1 to each side of its centre, a figure the frustum
        // and light tests rely on.
        subset->SetBoundingBox(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
        pMesh->ComputeBoundingVolumes();
    }

    // Takes things down in reverse. The renderer goes first, as its lists hold pointers to the
    // scene's objects, and the back end is removed only when nothing here can draw any more.
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        ResourceFixture::TearDown();
    }

    // Adds a visible instance of the shared mesh to the scene and moves it to the given place. An
    // opacity below 1 sends it to the transparent list, and without a material its entry carries
    // the renderer's default one. The scene creates the object; callers use the pointer only to
    // recognise it in the lists.
    Object *AddBox(Vector3 const &at, float opacity = 1.0f, GFXMaterial *material = nullptr)
    {
        Object *object = pScene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(pMesh));
        GFXMeshInstance *instance = object->GetShapeAttributes()->GetMeshInstance();
        instance->SetOpacity(opacity);
        if (material != nullptr)
            instance->SetMaterial(0, material);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        // The volumes are refreshed after the move, so that the next frame culls and measures the
        // box at its new place and not at the origin.
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    // Reduces a draw list to its objects in list order, so that a test can compare membership and
    // order in one step.
    std::vector<Object *> Objects(Array<RenderInfo> const &list) const
    {
        std::vector<Object *> out;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list[i].pObject);
        return out;
    }

    // Held by pointer so that TearDown can destroy it before the scene and the device.
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    // One mesh shared by the boxes of a test, which therefore differ only in transform, opacity,
    // material and options.
    GFXMesh *pMesh = nullptr;
};

} // namespace

TEST_F(RendererScene, OpaqueShapesFrontToBackAndTransparentBackToFront)
{
    // The boxes are added in an order that matches neither expected list, so the creation order
    // cannot pass for a sorted one.
    Object *near = AddBox(Vector3(0, 0, -5));
    Object *far = AddBox(Vector3(0, 0, -40));
    Object *middle = AddBox(Vector3(0, 0, -15));
    // At (2, 0, -8) the squared distance is 4 + 64 = 68; the other glass box gives 4 + 900 = 904
    // and therefore has to be drawn first.
    Object *glassNear = AddBox(Vector3(2, 0, -8), 0.5f);
    Object *glassFar = AddBox(Vector3(-2, 0, -30), 0.5f);
    AddBox(Vector3(0, 0, 20));  // behind the camera
    AddBox(Vector3(90, 0, -5)); // far to the side
    ASSERT_TRUE(pRenderer->Draw(pScene, true));

    // ASSERT, because the checks below index the first entry, which must exist.
    ASSERT_EQ(Objects(pRenderer->GetOpaqueShapes()), (std::vector<Object *>{near, middle, far}));
    EXPECT_EQ(Objects(pRenderer->GetTransparentShapes()), (std::vector<Object *>{glassFar, glassNear}));
    // Three opaque and two transparent shapes. The box behind the camera and the one far to the
    // side are culled before any list is filled.
    EXPECT_EQ(pRenderer->GetVisibleShapeObjects().GetCount(), 5u);
    // Distances are squared, from the camera to the bounding-sphere centre.
    EXPECT_NEAR(pRenderer->GetOpaqueShapes()[0].fDistance, 25.0f, 1e-3f);
    EXPECT_NEAR(pRenderer->GetOpaqueShapes()[0].fClipFactor, 1.0f, 1e-6f);
    // Eight vertices of format 1, no clipping: every entry may join a batch.
    EXPECT_TRUE(pRenderer->GetOpaqueShapes()[0].IsBatchable());
    EXPECT_EQ(pRenderer->GetOpaqueShapes()[0].iVertexFormat, 1);
}

TEST_F(RendererScene, PriorityAndOccludersComeFirst)
{
    // Each key is set against distance here: the occluder is the farthest box at 50, the box with
    // the important material is at 30 and the plain one is the nearest at 5. Sorting by distance
    // alone would reverse the expected order.
    GFXMaterial *important = Make<GFXMaterial>(Resource::kTypeMaterial);
    // Above the default material's 127, which shapes without one get.
    important->SetPriority(200);
    Object *near = AddBox(Vector3(0, 0, -5));
    Object *prior = AddBox(Vector3(0, 0, -30), 1.0f, important);
    Object *occluder = AddBox(Vector3(0, 0, -50));
    occluder->GetShapeAttributes()->GetMeshInstance()->SetRenderOption(
        GFXMeshInstance::kRenderOptionDynamicOccluder, true);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(Objects(pRenderer->GetOpaqueShapes()), (std::vector<Object *>{occluder, prior, near}));
    // The occluder option adds 256 to the material's priority: 256 + 127 = 383, which beats the
    // 200 of the next entry.
    EXPECT_EQ(pRenderer->GetOpaqueShapes()[0].iPriority, 256 + 127);
    EXPECT_EQ(pRenderer->GetOpaqueShapes()[1].iPriority, 200);
    EXPECT_EQ(pRenderer->GetOpaqueShapes()[2].iPriority, 127);
    EXPECT_EQ(pRenderer->GetOpaqueShapes()[2].pMaterial, pRenderer->GetDefaultMaterial());
}

TEST_F(RendererScene, HiddenAndTransparentShapes)
{
    Object *hidden = AddBox(Vector3(0, 0, -5));
    // The box stands in plain view at z = -5, so only the visibility flag keeps it out of both
    // lists.
    hidden->SetVisible(false);
    Object *clear = AddBox(Vector3(0, 0, -6), 0.0f);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_TRUE(Objects(pRenderer->GetOpaqueShapes()).empty());
    // Opacity 0 is still drawn, through the transparent list.
    EXPECT_EQ(Objects(pRenderer->GetTransparentShapes()), std::vector<Object *>{clear});
}

TEST_F(RendererScene, SubsetFrustumTest)
{
    // Sets the frustum that IsInFrustum tests against. No frame is drawn in this test, so without
    // this call the frustum would not be this camera's.
    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
    GFXMeshSubset const *subset = pMesh->GetSubsetAt(0);
    struct Case
    {
        char const *sName;
        // Centre of a box that reaches 1 to each side. At z = 0.5 it spans -0.5 to 1.5 and still
        // straddles the camera, while at z = 5 it spans 4 to 6 and lies wholly behind.
        Vector3 vAt;
        bool bIn;
    };
    // The camera's horizontal half angle is well under 60 degrees: at 10
    // units away the frustum reaches less than 18 units to the side.
    Case const cases[] = {
        {"centre inside", Vector3(0, 0, -10), true},
        {"centre outside, a corner inside", Vector3(0, 0, 0.5f), true},
        {"all outside, behind", Vector3(0, 0, 5), false},
        {"all outside, to the side", Vector3(40, 0, -10), false},
    };
    Object *object = AddBox(Vector3(0, 0, 0));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Moving the transform is enough here. IsInFrustum gets the subset and the transform as
        // arguments, so the object's bounding volumes need no refresh.
        object->GetTransform().SetTranslation(c.vAt, Transform::kSpaceGlobal);
        EXPECT_EQ(pRenderer->IsInFrustum(subset, object->GetTransform()), c.bIn);
    }
}

TEST_F(RendererScene, CameraRefusals)
{
    // A valid object of another kind, to separate the refusal of a non-camera from that of a null
    // pointer.
    Object *dummy = pScene->CreateObject(Object::kTypeDummy);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    struct Case
    {
        char const *sName;
        // In the table below, plain pCamera still names the fixture's camera; this field is
        // reached only through the case.
        Object *pCamera;
        // Fractions of the target in the order x, y, width, height; the default covers the whole
        // target. A width of 0.0009 on 64 pixels is about 0.06 of a pixel, so it is refused
        // although it is not zero.
        GFXViewport oViewport;
        bool bAccepted;
    };
    Case const cases[] = {
        {"no camera", nullptr, {}, false},
        {"not a camera", dummy, {}, false},
        {"zero-height viewport", pCamera, {0.0f, 0.0f, 1.0f, 0.0f}, false},
        {"thin viewport", pCamera, {0.0f, 0.0f, 0.0009f, 1.0f}, false},
        {"whole target", pCamera, {}, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Set before both calls, because whether the camera is accepted depends on the target's
        // current viewport.
        target->SetViewport(c.oViewport);
        EXPECT_EQ(pRenderer->SetupCamera(c.pCamera, nullptr, nullptr), c.bAccepted);
        // A refused camera draws no pass.
        EXPECT_EQ(pRenderer->Draw(c.pCamera, nullptr, nullptr), c.bAccepted);
    }
    // The viewport belongs to the device's target and not to the camera, so the default is put
    // back after the cases.
    target->SetViewport(GFXViewport());
}

TEST_F(RendererScene, CameraMatricesFollowTheViewport)
{
    // Away from the origin, so that a view matrix lacking the camera's translation would fail the
    // check on the eye position.
    pCamera->GetTransform().SetTranslation(Vector3(1, 2, 10), Transform::kSpaceGlobal);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    struct Case
    {
        GFXViewport oViewport;
        float fXOverY; // projection x scale over y scale: height / width of the viewport in pixels
    };
    // The target is 64 x 64 pixels.
    Case const cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f},
        {{0.0f, 0.0f, 0.5f, 1.0f}, 2.0f},
        {{0.25f, 0.5f, 1.0f, 0.25f}, 0.25f},
    };
    for (Case const &c : cases) {
        target->SetViewport(c.oViewport);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        Matrix44 projection, view;
        device->GetProjMatrix(projection);
        device->GetViewMatrix(view);
        // Dividing the two scales cancels the field of view and leaves only the aspect. Half the
        // width gives 32 x 64 pixels and 64 / 32 = 2. The last viewport gives 64 x 16 and 16 / 64
        // = 0.25; its full width counts although it starts at 0.25.
        EXPECT_NEAR(projection.m[0] / projection.m[5], c.fXOverY, 1e-5f);
        // The camera's own position is the view's origin.
        Vector3 const eye = view.TransformVector34(Vector3(1, 2, 10));
        EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
        EXPECT_NEAR(eye.y, 0.0f, 1e-5f);
        EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
    }
    target->SetViewport(GFXViewport());
}

TEST_F(RendererScene, ClipPlanesReplaceTheNearAndFarPlanes)
{
    pCamera->GetTransform().SetTranslation(Vector3(0, 5, 0), Transform::kSpaceGlobal);
    // The horizontal plane through y = 0 with its normal pointing down, so what lies below it is
    // kept. The camera was placed 5 above it.
    Plane const water(Vector3(0, -1, 0), 0.0f);
    Plane const second(Vector3(0, -1, 0), 3.0f);
    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, &water, &second));
    // A reference to the renderer's own frustum, so the checks that read it have to come before
    // the next SetupCamera call.
    Frustum const &frustum = pRenderer->GetFrustum();
    EXPECT_EQ(frustum.GetPlane(Frustum::Near).GetNormal().y, -1.0f);
    EXPECT_EQ(frustum.GetPlane(Frustum::Near).GetDistToOrigin(), 0.0f);
    EXPECT_EQ(frustum.GetPlane(Frustum::Far).GetNormal().y, -1.0f);
    EXPECT_EQ(frustum.GetPlane(Frustum::Far).GetDistToOrigin(), 3.0f);
    // The camera looks from above at what lies below the plane (its normal
    // points to the side kept, as a mirrored camera's does). Points on the
    // plane in front of the camera land on the near plane of the projection
    // handed to the device; below it they are kept, above it clipped.
    Matrix44 projection0, view0;
    // Both matrices are read back from the device, so the test covers what drawing would really
    // use and not just the renderer's frustum.
    device->GetProjMatrix(projection0);
    device->GetViewMatrix(view0);
    struct Point
    {
        Vector3 vAt;
        int iSide; // 0 on the near plane, 1 inside, -1 clipped
    };
    Point const points[] = {
        {Vector3(0, 0, -10), 0}, {Vector3(3, 0, -20), 0}, {Vector3(0, -1, -10), 1}, {Vector3(0, 1, -10), -1}};
    for (Point const &p : points) {
        Vector4 const clip =
            (projection0 * view0).TransformVector44(Vector4(p.vAt.x, p.vAt.y, p.vAt.z, 1.0f));
        // The points lie 10 or 20 ahead of the camera, so w is positive and the division keeps the
        // sign. In OpenGL's normalised coordinates the near plane is z = -1.
        float const z = clip.z / clip.w;
        // The three ranges share the margin of 1e-4 around -1 and do not overlap, so a point
        // cannot pass for a side it is not on.
        if (p.iSide == 0)
            EXPECT_NEAR(z, -1.0f, 1e-4f) << p.vAt.y << " " << p.vAt.z;
        else if (p.iSide > 0)
            EXPECT_GT(z, -1.0f + 1e-4f);
        else
            EXPECT_LT(z, -1.0f - 1e-4f);
    }
    // The other planes are the camera's.
    Frustum const &own = pCamera->GetCameraAttributes()->GetFrustum();
    // Indices 0 to 3 are the side planes, which clip planes must leave alone. The index is printed
    // as an int because a uint8_t would come out as a character.
    for (uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(frustum.GetPlane(i).GetDistToOrigin(), own.GetPlane(i).GetDistToOrigin()) << int(i);

    // Without planes the projection is the camera's own.
    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
    Matrix44 projection;
    device->GetProjMatrix(projection);
    Matrix44 const &own2 = pCamera->GetCameraAttributes()->GetProjMatrix();
    // Compared exactly and not within a tolerance: without clip planes the camera's matrix has to
    // reach the device unchanged.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(projection.m[k], own2.m[k]) << k;
}

TEST_F(RendererScene, FogComesFromTheSceneUnlessAnOffscreenPassSetIt)
{
    struct Case
    {
        bool bDistance, bHeight, bModulated;
    };
    // Each flag is switched on alone once, so that two flags mixed up on the way from scene to
    // renderer would show; the last row sets all three.
    Case const cases[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (Case const &c : cases) {
        // The scene is changed before each Draw, because the frame is what copies its fog settings
        // into the renderer.
        pScene->SetUseDistanceFog(c.bDistance);
        pScene->SetUseHeightFog(c.bHeight);
        pScene->SetUseModulatedDistanceAndHeightFog(c.bModulated);
        pScene->SetHeightFogLevel(3.0f);
        pScene->SetHeightFogDensityFactor(0.5f);
        pScene->SetDistanceFogStart(12.0f);
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
        EXPECT_EQ(pRenderer->UseDistanceFog(), c.bDistance);
        EXPECT_EQ(pRenderer->UseHeightFog(), c.bHeight);
        EXPECT_EQ(pRenderer->UseModulatedFog(), c.bModulated);
        EXPECT_EQ(pRenderer->GetHeightFogLevel(), 3.0f);
        EXPECT_EQ(pRenderer->GetHeightFogDensityFactor(), 0.5f);
        EXPECT_EQ(pRenderer->GetDistanceFogStart(), 12.0f);
    }
    // An offscreen pass keeps what was prepared for it.
    pRenderer->SetPassFog(false, true, false, -1.0f, 2.0f, 4.0f);
    // With this flag set, SetupFog leaves the values of SetPassFog in place. The scene still holds
    // the last case (all flags on, level 3, start 12), so each value checked below differs from
    // what the scene would give.
    pRenderer->SetOffscreenPass(true);
    // Called directly instead of through a frame, since a new frame would clear the offscreen flag
    // first.
    ASSERT_TRUE(pRenderer->SetupFog(pCamera));
    EXPECT_FALSE(pRenderer->UseDistanceFog());
    EXPECT_TRUE(pRenderer->UseHeightFog());
    EXPECT_EQ(pRenderer->GetHeightFogLevel(), -1.0f);
    EXPECT_EQ(pRenderer->GetDistanceFogStart(), 4.0f);
    // A new frame forgets the pass flags.
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_FALSE(pRenderer->IsOffscreenPass());
    EXPECT_TRUE(pRenderer->UseDistanceFog());
}

namespace {

// The renderer's frame on the recording 2D device: what reaches the screen
// around the camera pass.
class RendererFrame : public Device2DSupport::Device2DFixture
{
protected:
    void SetUp() override
    {
        Device2DFixture::SetUp();
        // Here the last slot is filled with the recorder, whose entries the tests read back
        // through Draws().
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, nullptr, RendererTestEndScene,
                                                        nullptr, nullptr, nullptr, Record};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        pRenderer = std::make_unique<Renderer>(device);
    }
    void TearDown() override
    {
        // The renderer was built on the base fixture's device, so it goes before that fixture is
        // taken down.
        pRenderer.reset();
        Device2DFixture::TearDown();
    }
    std::unique_ptr<Renderer> pRenderer;
};

} // namespace

TEST_F(RendererFrame, DefaultsAndSettings)
{
    // These are the values right after construction, before any frame has run.
    EXPECT_EQ(pRenderer->GetMaxLightsPerMaterial(), 128u);
    EXPECT_TRUE(pRenderer->GetUseBatching());
    EXPECT_FALSE(pRenderer->GetUseSoftParticles());
    // Red is in the highest byte and alpha in the lowest, so this is opaque black.
    EXPECT_EQ(pRenderer->GetDefaultClearColor().GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(pRenderer->GetDisplayMode(), 0u);
    EXPECT_EQ(pRenderer->GetEffectManager()->GetFadeFactor(), 0.0f);
    ASSERT_NE(pRenderer->GetShadowManager(), nullptr);
    ASSERT_NE(pRenderer->GetHUDManager(), nullptr);
    ASSERT_NE(pRenderer->GetOcclusionManager(), nullptr);
    ASSERT_NE(pRenderer->GetReflectionManager(), nullptr);
    // Batching starts switched on, so it is turned off first; setting true alone would prove
    // nothing.
    pRenderer->SetUseBatching(false);
    EXPECT_FALSE(pRenderer->GetUseBatching());
    pRenderer->SetUseBatching(true);
    EXPECT_TRUE(pRenderer->GetUseBatching());
}

TEST_F(RendererFrame, MasksDrawTwoBlackBands)
{
    struct Band
    {
        // Corners in clip space, where the screen runs from -1 to 1. A band 0.2 wide therefore
        // covers a tenth of the screen.
        Vector2 vMin, vMax;
    };
    struct Case
    {
        RendererEffectManager::MaskMode eMode;
        std::vector<Band> aBands;
    };
    Case const cases[] = {
        {RendererEffectManager::kMaskModeNone, {}},
        {RendererEffectManager::kMaskModeHorizontalBands,
         {{Vector2(-1.0f, 0.8f), Vector2(1.0f, 1.0f)}, {Vector2(-1.0f, -1.0f), Vector2(1.0f, -0.8f)}}},
        {RendererEffectManager::kMaskModeVerticalBands,
         {{Vector2(-1.0f, -1.0f), Vector2(-0.8f, 1.0f)}, {Vector2(0.8f, -1.0f), Vector2(1.0f, 1.0f)}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.eMode));
        // The records pile up from frame to frame, so they are cleared before each case to make
        // the count that of one frame.
        Draws().clear();
        pRenderer->GetEffectManager()->SetMaskMode(c.eMode);
        // No scene is given, so the mask bands are the only draws the recorder should see, and
        // none at all in the first case.
        ASSERT_TRUE(pRenderer->Draw(nullptr, true));
        // ASSERT, because the loop below indexes the records by band.
        ASSERT_EQ(Draws().size(), c.aBands.size());
        for (size_t i = 0; i < c.aBands.size(); ++i) {
            // The model matrix stretches a unit square over the band, so mapping (0, 0) and (1, 1)
            // yields its two corners. For the left band these are (-1, -1) and (-0.8, 1).
            Vector3 const low = Apply(Draws()[i].oModel, 0.0f, 0.0f),
                          high = Apply(Draws()[i].oModel, 1.0f, 1.0f);
            EXPECT_NEAR(low.x, c.aBands[i].vMin.x, 1e-6f);
            EXPECT_NEAR(low.y, c.aBands[i].vMin.y, 1e-6f);
            EXPECT_NEAR(high.x, c.aBands[i].vMax.x, 1e-6f);
            EXPECT_NEAR(high.y, c.aBands[i].vMax.y, 1e-6f);
            EXPECT_EQ(Draws()[i].iVertexColor, 0x000000FFu);
        }
    }
}

TEST_F(RendererFrame, ClearColourAndFadeModes)
{
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Clear")), nullptr);
    scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x11223344u));
    // Differs from the scene's background in each byte, so the clear colour read back shows which
    // of the two was used.
    pRenderer->SetDefaultClearColor(GFXColor().SetR8G8B8A8(0x55667788u));
    GFXColor clear;

    ASSERT_TRUE(pRenderer->Draw(scene, true));
    device->GetClearColor(clear);
    EXPECT_EQ(clear.GetR8G8B8A8(), 0x11223344u);
    ASSERT_TRUE(pRenderer->Draw(nullptr, true));
    device->GetClearColor(clear);
    EXPECT_EQ(clear.GetR8G8B8A8(), 0x55667788u);

    // A fade mode other than 0 and 1 draws nothing at all, not even the mask.
    pRenderer->GetEffectManager()->SetMaskMode(RendererEffectManager::kMaskModeHorizontalBands);
    // The cast builds a mode outside the two that draw, to reach the branch that skips the frame's
    // content.
    pRenderer->GetEffectManager()->SetFadeMode(RendererEffectManager::FadeMode(2));
    Draws().clear();
    ASSERT_TRUE(pRenderer->Draw(scene, true));
    EXPECT_TRUE(Draws().empty());
    device->GetClearColor(clear);
    // Still the default colour of the previous frame. Had this frame been set up, the scene's
    // 0x11223344 would be here.
    EXPECT_EQ(clear.GetR8G8B8A8(), 0x55667788u);
    // The scene is taken over even so, and Draw has returned true: the frame counts as done
    // although nothing was drawn.
    EXPECT_EQ(pRenderer->GetCurrentScene(), scene);

    // Fade mode 1 draws the frame and its mask.
    pRenderer->GetEffectManager()->SetFadeMode(RendererEffectManager::kFadeModeColor);
    ASSERT_TRUE(pRenderer->Draw(scene, true));
    // One draw for each of the two horizontal bands, as the mask mode is still set from above.
    EXPECT_EQ(Draws().size(), 2u);
    scene->Release();
}

TEST_F(RendererFrame, AStoppingKernelSkipsTheFrame)
{
    // With a mask set, a normal frame would record two draws, so the empty list below proves that
    // the frame was skipped.
    pRenderer->GetEffectManager()->SetMaskMode(RendererEffectManager::kMaskModeHorizontalBands);
    kernel->SetWillShutdown();
    EXPECT_FALSE(pRenderer->Draw(nullptr, true));
    EXPECT_TRUE(Draws().empty());
}

} // namespace Tovarin::EngineCore

namespace Tovarin::EngineCore {

namespace {

// Lights around a box at (0, 0, -10), in front of the camera.
class RendererLights : public RendererScene
{
protected:
    // Adds a dynamic, active light to the scene. The colour is given as 0xRRGGBBAA, and the clip
    // mask decides for which masks CollectLights may choose the light. The bounding volumes are
    // refreshed last, once range and position are both set.
    Object *AddLight(Vector3 const &at, uint32_t rgba, float range, bool directional = false,
                     uint16_t clipMask = 0xFFFF)
    {
        Object *object = pScene->CreateObject(Object::kTypeLight);
        object->SetVisible(true);
        ObjectLightAttributes *light = object->GetLightAttributes();
        light->SetType(directional ? ObjectLightAttributes::kLightTypeDirectional
                                   : ObjectLightAttributes::kLightTypePoint);
        light->SetDynamic(true);
        light->SetActive(true);
        light->SetColor(GFXColor().SetR8G8B8A8(rgba));
        light->SetBaseRange(range);
        light->GetClipMask().SetBits(clipMask);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    // CollectLights writes indices into the renderer's list of visible lights, and these are
    // turned back into objects here. The list is that of the latest frame, so Draw must have run
    // after the last change to lights or limits.
    std::vector<Object *> Collected(Object *object, unsigned short mask)
    {
        Array<uint32_t> chosen;
        pRenderer->CollectLights(object, pMesh->GetSubsetAt(0), mask, chosen);
        std::vector<Object *> out;
        for (uint32_t i = 0; i < chosen.GetCount(); ++i)
            out.push_back(pRenderer->GetVisibleLightObjects()[chosen[i]]);
        return out;
    }
};

} // namespace

TEST_F(RendererLights, WhichLightsReachASubset)
{
    Object *box = AddBox(Vector3(0, 0, -10));
    // Directional, so neither its distance of 500 nor its range of 0 keeps it from reaching the
    // box.
    Object *sun = AddLight(Vector3(0, 500, 0), 0xFFFFFFFFu, 0.0f, true);
    Object *near = AddLight(Vector3(0, 0, -8), 0xFFFFFFFFu, 5.0f);
    AddLight(Vector3(0, 0, -8.5f), 0x000000FFu, 5.0f); // black: never used
    // White with alpha 0, as the counterpart of the black light with full alpha: colour decides
    // whether a light is used, and alpha does not.
    Object *clear = AddLight(Vector3(1, 0, -10), 0xFFFFFF00u, 3.0f);
    // Both reach the box's bounding sphere; the first lies 2.5 beyond the
    // +X face with a range of 2.2, the second 1.9 beyond it.
    AddLight(Vector3(3.5f, 0, -10), 0xFFFFFFFFu, 2.2f);
    // The only light with a restricted mask. It shares no bit with 0x0001, so the second case
    // below has to leave it out.
    Object *face = AddLight(Vector3(2.9f, 0, -10), 0xFFFFFFFFu, 2.2f, false, 0x0002);
    AddLight(Vector3(0, 0, -30), 0xFFFFFFFFu, 5.0f); // too far
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    // All seven lights get a record, including the black one and those out of reach; they are
    // sorted out per subset in CollectLights.
    ASSERT_EQ(pRenderer->GetLightRecords().GetCount(), 7u);

    struct Case
    {
        char const *sName;
        // Serves both as the limit per subset and as the threshold for sorting. With 7 visible
        // lights, 128 leaves them in scene order, while 3 and 2 cause a sort before the nearest
        // are taken.
        uint32_t iMax;
        unsigned short iMask;
        std::vector<Object *> aExpected;
    };
    std::vector<Case> const cases = {
        {"every mask", 128, 0xFFFF, {sun, near, clear, face}},
        {"a mask the face light lacks", 128, 0x0001, {sun, near, clear}},
        // Sorted nearest first (the sun first); the black light skipped
        // does not count.
        {"three at most", 3, 0xFFFF, {sun, near, clear}},
        {"two at most", 2, 0xFFFF, {sun, near}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Set before the frame, since Draw is what sorts the visible lights against this limit.
        pRenderer->SetMaxLightsPerMaterial(c.iMax);
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
        std::vector<Object *> got = Collected(box, c.iMask);
        std::vector<Object *> want = c.aExpected;
        // The scene has seven lights, so from this limit on the renderer does not sort them.
        if (c.iMax >= 7) {
            // Unsorted: the scene's order; compare as sets.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(RendererLights, MoreLightsThanTheMaximumAreSortedNearestFirst)
{
    AddBox(Vector3(0, 0, -10));
    // Nearness is measured from the camera at the origin: 6, 12 and 20. Measured from the box at z
    // = -10, the middle light would come first instead.
    Object *far = AddLight(Vector3(0, 0, -20), 0xFFFFFFFFu, 5.0f);
    Object *middle = AddLight(Vector3(0, 0, -12), 0xFFFFFFFFu, 5.0f);
    Object *near = AddLight(Vector3(0, 0, -6), 0xFFFFFFFFu, 5.0f);
    // Within the maximum the lights keep the scene's order.
    pRenderer->SetMaxLightsPerMaterial(3);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    // A reference to the renderer's list, so after the second Draw below it shows the new order
    // without being fetched again.
    Array<Object *> const &lights = pRenderer->GetVisibleLightObjects();
    ASSERT_EQ(lights.GetCount(), 3u);
    EXPECT_EQ((std::vector<Object *>{lights[0], lights[1], lights[2]}),
              (std::vector<Object *>{far, middle, near}));
    // Three lights against a limit of two trigger the sort, but the list is not cut: all three
    // remain and only their order changes.
    pRenderer->SetMaxLightsPerMaterial(2);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ((std::vector<Object *>{lights[0], lights[1], lights[2]}),
              (std::vector<Object *>{near, middle, far}));
    // Each record moved with its object.
    EXPECT_NEAR(pRenderer->GetLightRecords()[0].vPosition.z, -6.0f, 1e-5f);
    EXPECT_NEAR(pRenderer->GetLightRecords()[2].vPosition.z, -20.0f, 1e-5f);
    // The far light has a range of 5, and 1 / 5 = 0.2. It also shows that the range was moved
    // along with the position.
    EXPECT_NEAR(pRenderer->GetLightRecords()[2].fInverseRange, 0.2f, 1e-5f);
}

// An object of several kinds is listed by each: a shape that is also a
// light lights other shapes and is drawn itself; without a scene the next
// camera pass lists nothing of the last one.
TEST_F(RendererLights, ObjectsOfSeveralKindsReachEveryListAndNoSceneEmptiesThem)
{
    Object *lamp = AddBox(Vector3(0, 0, -10));
    // Adds the light part to an object created as a shape, so a single object carries both kinds.
    ASSERT_TRUE(lamp->CreateLightAttributes());
    ObjectLightAttributes *light = lamp->GetLightAttributes();
    light->SetType(ObjectLightAttributes::kLightTypePoint);
    light->SetDynamic(true);
    light->SetActive(true);
    light->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    light->SetBaseRange(5.0f);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ(Objects(pRenderer->GetOpaqueShapes()), std::vector<Object *>{lamp});
    ASSERT_EQ(pRenderer->GetVisibleLightObjects().GetCount(), 1u);
    EXPECT_EQ(pRenderer->GetVisibleLightObjects()[0], lamp);

    ASSERT_TRUE(pRenderer->Draw(nullptr, true));
    // The pass is run directly with the fixture's camera, as a frame without a scene has none to
    // draw from. Its result is not checked, because only the emptied lists matter.
    pRenderer->Draw(pCamera, nullptr, nullptr);
    EXPECT_TRUE(Objects(pRenderer->GetOpaqueShapes()).empty());
    EXPECT_EQ(pRenderer->GetVisibleLightObjects().GetCount(), 0u);
}

// Emitters with live particles become particle entries with their system's
// priority; emitters with nothing alive are only marked as seen.
TEST_F(RendererLights, EmittersWithLiveParticlesAreListed)
{
    GFXParticleSystem *system = Make<GFXParticleSystem>(Resource::kTypeParticleSystem);
    system->SetSystemUseSynchronousUpdate(true);
    system->SetSystemUseAutoIdle(false);
    // Together with the zero initial delay below, this lets the first particle appear just by
    // stepping the object; no call here starts the emitter.
    system->SetSystemUseAutoStart(true);
    system->SetParticleMaxCount(16);
    system->SetParticleGenerationInitialDelay(0.0f);
    system->SetPriority(9);
    Object *smoke = pScene->CreateObject(Object::kTypeSfx);
    smoke->SetVisible(true);
    smoke->GetTransform().SetTranslation(Vector3(0, 0, -10), Transform::kSpaceGlobal);
    GFXParticleSystemInstance *emitter = smoke->GetSfxAttributes()->CreateParticleEmitter(system);
    ASSERT_NE(emitter, nullptr);
    Object *idle = pScene->CreateObject(Object::kTypeSfx);
    idle->SetVisible(true);
    idle->GetTransform().SetTranslation(Vector3(1, 0, -10), Transform::kSpaceGlobal);
    // An emitter without a system has nothing to emit, so it stays at zero live particles.
    ASSERT_NE(idle->GetSfxAttributes()->CreateParticleEmitter(nullptr), nullptr);
    // Steps 0.1 at a time until a particle is alive, for 20 steps at most, so that a broken
    // emitter fails the check below instead of looping forever. The bounds are refreshed after
    // each step to take in the new particles.
    for (int frame = 0; frame < 20 && emitter->GetParticleAliveCount() == 0; ++frame) {
        smoke->RunOneFrame(0.1f, nullptr);
        smoke->InvalidateBoundingVolumes(true);
        smoke->UpdateBoundingVolumes();
    }
    ASSERT_GT(emitter->GetParticleAliveCount(), 0);
    idle->InvalidateBoundingVolumes(true);
    idle->UpdateBoundingVolumes();
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    // Only the smoke is listed; the idle emitter is in view as well but appears in neither list.
    ASSERT_EQ(pRenderer->GetParticlesAfterOcean().GetCount(), 1u);
    EXPECT_EQ(pRenderer->GetParticlesAfterOcean()[0].pObject, smoke);
    EXPECT_EQ(pRenderer->GetParticlesAfterOcean()[0].iPriority, 9);
    EXPECT_EQ(pRenderer->GetParticlesBeforeOcean().GetCount(), 0u);
}

// A scene with a terrain and no local players' cameras updates the terrain
// for its active camera, which joins the list.
TEST_F(RendererLights, ATerrainSceneListsItsActiveCameraForTheTerrain)
{
    ASSERT_TRUE(pScene->CreateTerrain());
    // Confirms that the list starts out empty, so the one camera found after the frame must have
    // been added by Draw.
    ASSERT_TRUE(pScene->GetLocalPlayersActiveCameras().IsEmpty());
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(pScene->GetLocalPlayersActiveCameras().GetCount(), 1u);
    EXPECT_EQ(pScene->GetLocalPlayersActiveCameras()[0], pCamera);
    // The camera added by the frame stays in the scene's list afterwards, so it is removed before
    // the scene is torn down.
    pScene->ClearLocalPlayersActiveCameras();
}

TEST(RendererProjectors, TerrainAlphaIsTruncated)
{
    struct Case
    {
        float fOpacity;
        // Placed in the lowest byte of the colour below, so it must not exceed 255.
        uint32_t iAlpha;
        uint8_t iExpected;
    };
    // The first row separates truncation from rounding: 0.5 * 255 = 127.5 has to give 127 and not
    // 128. The third is exact, 0.25 * 200 = 50, and the last two show that a zero on either side
    // gives zero.
    Case const cases[] = {{0.5f, 255, 127}, {1.0f, 255, 255}, {0.25f, 200, 50}, {0.0f, 255, 0}, {1.0f, 0, 0}};
    for (Case const &c : cases)
        EXPECT_EQ(Renderer::ProjectorTerrainAlpha(c.fOpacity, GFXColor().SetR8G8B8A8(0xFFFFFF00u | c.iAlpha)),
                  c.iExpected)
            << c.fOpacity << " " << c.iAlpha;
}

} // namespace Tovarin::EngineCore
