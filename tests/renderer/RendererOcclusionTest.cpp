#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DrawTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/renderer/RendererBoxSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using DeviceTest::RecordingHardware;

// A scene of box-shaped shape objects, each its own unit box mesh scaled by
// its transform; the camera sits at the origin looking down -Z.
struct OcclusionSceneSupport
{
    void Open()
    {
        ASSERT_NE(Memory::New(pScene, String("Occlusion")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
    }
    void Close()
    {
        if (pScene != nullptr)
            pScene->Release();
        pScene = nullptr;
        oBoxes.Release();
    }
    Object *AddBox(Vector3 const &at, Vector3 const &size) { return oBoxes.Add(pScene, at, size); }
    ObjectCameraAttributes *Camera() const { return pCamera->GetCameraAttributes(); }

    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    RendererTest::SceneBoxes oBoxes;
};

// The occlusion manager of a renderer on the recording device: every query
// the manager makes gets a handle, and the test says what each check of a
// handle answers.
class OcclusionScript : public DrawTest::DrawFixture, protected OcclusionSceneSupport
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        device->GetCaps().occlusionQueries = 1;
        device->GetCaps().shuffleOcclusionQueries = 0;
        pRenderer = std::make_unique<Renderer>(device);
        pManager = pRenderer->GetOcclusionManager();
        ASSERT_NE(pManager, nullptr);
        ASSERT_NE(pManager->GetBoxMesh(), nullptr);
        ASSERT_NE(pManager->GetBoxMaterial(), nullptr);
        Open();
    }
    void TearDown() override
    {
        pRenderer.reset();
        Close();
        DrawFixture::TearDown();
    }

    // One frame of the camera: the earlier results are read, then the
    // candidates are listed and submitted, with an occluder drawn or not.
    void Frame(std::vector<Object *> const &candidates, bool occluder = true)
    {
        FrameOf(Camera(), candidates, occluder);
    }
    void FrameOf(ObjectCameraAttributes *camera, std::vector<Object *> const &candidates,
                 bool occluder = true)
    {
        pManager->CollectResults(camera);
        if (occluder)
            pManager->AddOccluder(camera, nullptr);
        for (Object *object : candidates)
            pManager->AddQuery(camera, object);
        pManager->SubmitQueries(camera);
    }
    // What the check of the object's submitted query will answer: a pixel
    // count, or -1 for not ready.
    void Answer(Object *object, int64_t pixels)
    {
        uintptr_t const *query = Camera()->GetOcclusionData().hSubmittedQueries.Get(object->GetSerial());
        ASSERT_NE(query, nullptr) << "the object was not submitted";
        RecordingHardware::aQueryResults[*query] = pixels;
    }
    bool Hidden(Object *object) const { return pManager->IsOccluded(Camera(), object); }
    size_t Calls(std::string const &name) const
    {
        return size_t(std::count(RecordingHardware::aCalls.begin(), RecordingHardware::aCalls.end(), name));
    }

    std::unique_ptr<Renderer> pRenderer;
    RendererOcclusionManager *pManager = nullptr;
};

} // namespace

TEST_F(OcclusionScript, HiddenAfterTwoInvisibleResultsAndShownAtOnceAfterAVisibleOne)
{
    Object *box = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    struct Step
    {
        int64_t iPixels;
        bool bHiddenAfter;
    };
    // Invisible in one result is not yet hidden (1 is not above 1).
    Step const steps[] = {{0, false}, {0, true}, {0, true}, {12, false}, {0, false}, {0, true}};
    Frame({box});
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("result " + std::to_string(i));
        Answer(box, steps[i].iPixels);
        Frame({box});
        EXPECT_EQ(Hidden(box), steps[i].bHiddenAfter);
    }
}

TEST_F(OcclusionScript, AFrameWithoutAnOccluderShowsEverything)
{
    Object *box = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    Frame({box});
    for (int i = 0; i < 2; ++i) {
        Answer(box, 0);
        Frame({box});
    }
    ASSERT_TRUE(Hidden(box));
    uint32_t const passes = uint32_t(aPasses.size());
    Frame({box}, false);
    EXPECT_FALSE(Hidden(box));
    EXPECT_EQ(aPasses.size(), passes) << "nothing is submitted without an occluder";
    EXPECT_EQ(Camera()->GetOcclusionData().hOccludedCounters.GetCount(), 0u);
}

TEST_F(OcclusionScript, ObjectsLargerThanTheOccludeeMaximumAreNeverQueried)
{
    // Radius of the bounding sphere: half the box's diagonal.
    Object *small = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    Object *large = AddBox(Vector3(3, 0, -20), Vector3(8, 8, 8));
    pManager->SetOccludeeMaxSize(10.0f);
    ASSERT_LT(small->GetBoundingSphere().GetRadius(), 5.0f);
    ASSERT_GT(large->GetBoundingSphere().GetRadius(), 5.0f);
    Frame({small, large});
    EXPECT_NE(Camera()->GetOcclusionData().hSubmittedQueries.Get(small->GetSerial()), nullptr);
    EXPECT_EQ(Camera()->GetOcclusionData().hSubmittedQueries.Get(large->GetSerial()), nullptr);
    for (int i = 0; i < 3; ++i) {
        Answer(small, 0);
        Frame({small, large});
    }
    EXPECT_TRUE(Hidden(small));
    EXPECT_FALSE(Hidden(large));
    EXPECT_EQ(Calls("CreateQuery"), 1u) << "one query, reused every frame";
}

TEST_F(OcclusionScript, PendingResultsStopSubmissionAndKeepTheCounters)
{
    Object *a = AddBox(Vector3(-2, 0, -20), Vector3(1, 1, 1));
    Object *b = AddBox(Vector3(2, 0, -20), Vector3(1, 1, 1));
    Frame({a, b});
    for (int i = 0; i < 2; ++i) {
        Answer(a, 0);
        Answer(b, 0);
        Frame({a, b});
    }
    ASSERT_TRUE(Hidden(a));
    ASSERT_TRUE(Hidden(b));

    // a's result is read, b's is not ready: reading stops at b.
    Answer(a, 5);
    Answer(b, -1);
    uint32_t const passes = uint32_t(aPasses.size());
    Frame({a, b});
    ObjectCameraAttributes::OcclusionData const &data = Camera()->GetOcclusionData();
    EXPECT_TRUE(data.bResultsPending);
    EXPECT_EQ(data.iResumeIndex, 1u);
    EXPECT_FALSE(Hidden(a)) << "a visible result shows the object at once";
    EXPECT_TRUE(Hidden(b)) << "earlier counters stay in force";
    EXPECT_EQ(aPasses.size(), passes) << "no query while results are pending";
    EXPECT_TRUE(data.aCandidates.IsEmpty());

    // b's result comes: only b is checked again, then submission resumes.
    Answer(b, 9);
    size_t const checks = Calls("CheckQuery");
    Frame({a, b});
    EXPECT_EQ(Calls("CheckQuery") - checks, 1u);
    EXPECT_FALSE(data.bResultsPending);
    EXPECT_FALSE(Hidden(b));
    ASSERT_EQ(aPasses.size(), passes + 1);
    EXPECT_EQ(aPasses.back().iInstances, 2u);
}

TEST_F(OcclusionScript, WithoutQueriesNothingIsEverHidden)
{
    struct Case
    {
        char const *sName;
        void (*pSetUp)(GFXDevice &device, RendererOcclusionManager &manager);
    };
    Case const cases[] = {
        {"no query support",
         [](GFXDevice &d, RendererOcclusionManager &) { d.GetCaps().occlusionQueries = 0; }},
        {"Direct3D 11 device",
         [](GFXDevice &, RendererOcclusionManager &) {
             RecordingHardware::Install(GFXDevice::kDriverDirect3D11);
         }},
        {"manager disabled", [](GFXDevice &, RendererOcclusionManager &m) { m.Enable(false); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Object *box = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
        c.pSetUp(*device, *pManager);
        RecordingHardware::iQueryResult = 0;
        for (int i = 0; i < 4; ++i)
            Frame({box});
        EXPECT_FALSE(Hidden(box));
        Camera()->ClearOcclusionData();
        device->GetCaps().occlusionQueries = 1;
        RecordingHardware::Uninstall(GFXDevice::kDriverDirect3D11);
        RecordingHardware::Install(GFXDevice::kDriverOpenGL);
        pManager->Enable(true);
    }
}

TEST_F(OcclusionScript, OneInstancedDrawOfTheQueryBoxes)
{
    Object *a = AddBox(Vector3(-2, 0, -20), Vector3(1, 2, 3));
    Object *b = AddBox(Vector3(2, 0, -20), Vector3(1, 1, 1));
    device->SetUseVertexPrograms(true);
    Frame({a, b, a});
    ASSERT_EQ(aPasses.size(), 1u);
    EXPECT_EQ(aPasses[0].iInstances, 2u) << "an object is queried once a frame";
    EXPECT_EQ(aPasses[0].pMaterial, pManager->GetBoxMaterial());
    EXPECT_EQ(aPasses[0].pMaterial->GetEmissive().GetR8G8B8A8(), 0x203040FFu);
    EXPECT_TRUE(aPasses[0].pMaterial->IsDoubleSided());
    EXPECT_TRUE(aPasses[0].pMaterial->UseDepthTest());
    EXPECT_FALSE(aPasses[0].pMaterial->UseDepthWrite());
    EXPECT_TRUE(device->UseVertexPrograms()) << "the program switches are restored";
    EXPECT_EQ(Calls("CreateQuery"), 2u);
    EXPECT_TRUE(Camera()->GetOcclusionData().aCandidates.IsEmpty());

    // The box of one object, placed over its world bounding box.
    aPasses.clear();
    device->SetUseVertexPrograms(false);
    pManager->DrawObjectAABox(a);
    ASSERT_FALSE(aPasses.empty());
    Box const &box = a->GetBoundingBox();
    Vector3 const corner = aPasses[0].oModel.TransformVector34(Vector3(0.5f, 0.5f, 0.5f));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(corner[k], box.GetMax()[k], 1e-4f) << "axis " << k;

    // Debug drawing writes the boxes' depth; switching it twice is one change.
    pManager->EnableDebugDraw(true);
    pManager->EnableDebugDraw(true);
    EXPECT_TRUE(pManager->GetBoxMaterial()->UseDepthWrite());
    pManager->EnableDebugDraw(false);
    EXPECT_FALSE(pManager->GetBoxMaterial()->UseDepthWrite());
}

TEST_F(OcclusionScript, AnObjectMadeWhereAHiddenOneWasIsNotHidden)
{
    Object *gone = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    Frame({gone});
    for (int i = 0; i < 2; ++i) {
        Answer(gone, 0);
        Frame({gone});
    }
    ASSERT_TRUE(Hidden(gone));
    uint64_t const serial = gone->GetSerial();
    pScene->RemoveObject(gone, true);
    Object *fresh = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    EXPECT_NE(fresh->GetSerial(), serial);
    EXPECT_FALSE(Hidden(fresh));
}

// Every query is destroyed once: with the camera state that keeps it, with
// the manager that made it, or at device shutdown. A camera that outlives
// its manager never has a destroyed query read or submitted again.
TEST_F(OcclusionScript, EveryQueryIsDestroyedOnceWithItsCameraItsManagerOrTheDevice)
{
    Object *a = AddBox(Vector3(-2, 0, -20), Vector3(1, 1, 1));
    Object *b = AddBox(Vector3(2, 0, -20), Vector3(1, 1, 1));
    Object *other = pScene->CreateObject(Object::kTypeCamera);
    ASSERT_NE(other, nullptr);
    ObjectCameraAttributes *second = other->GetCameraAttributes();
    auto pool = [](ObjectCameraAttributes *camera) {
        Array<uintptr_t> const &ids = camera->GetOcclusionData().aQueryPool;
        std::vector<GFXHandle> sorted(ids.GetData(), ids.GetData() + ids.GetCount());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    auto destroyed = [] {
        std::vector<GFXHandle> sorted = RecordingHardware::aDestroyedQueries;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };

    FrameOf(Camera(), {a, b});
    FrameOf(second, {a});
    std::vector<GFXHandle> const first = pool(Camera()), its = pool(second);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(its.size(), 1u);
    EXPECT_EQ(device->GetOcclusionQueryCount(), 3u);

    // A camera's state cleared (it left its scene, or went): its own
    // queries only, once.
    Camera()->ClearOcclusionData();
    EXPECT_EQ(destroyed(), first);
    Camera()->ClearOcclusionData();
    EXPECT_EQ(destroyed(), first) << "a query is destroyed once";
    pScene->RemoveObject(other, true);
    std::vector<GFXHandle> both = first;
    both.insert(both.end(), its.begin(), its.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(destroyed(), both);
    EXPECT_EQ(device->GetOcclusionQueryCount(), 0u);

    // The manager goes while the camera still waits for its results.
    RecordingHardware::aDestroyedQueries.clear();
    FrameOf(Camera(), {a, b});
    std::vector<GFXHandle> const made = pool(Camera());
    ASSERT_EQ(made.size(), 2u);
    pRenderer = std::make_unique<Renderer>(device);
    pManager = pRenderer->GetOcclusionManager();
    EXPECT_EQ(destroyed(), made);
    size_t const checks = Calls("CheckQuery"), creates = Calls("CreateQuery");
    FrameOf(Camera(), {a, b});
    EXPECT_EQ(Calls("CheckQuery"), checks) << "no result is read from a destroyed query";
    EXPECT_EQ(Calls("CreateQuery") - creates, 2u) << "new queries replace the destroyed ones";
    std::vector<GFXHandle> const fresh = pool(Camera());
    for (GFXHandle id : fresh)
        EXPECT_EQ(std::count(made.begin(), made.end(), id), 0) << id;

    // Shutting the device down destroys what the cameras still keep.
    RecordingHardware::aDestroyedQueries.clear();
    ASSERT_TRUE(device->Shutdown());
    EXPECT_EQ(destroyed(), fresh);
    EXPECT_EQ(device->GetOcclusionQueryCount(), 0u);
}

// A camera state copied from another camera holds that camera's queries:
// the copy never reads, submits or destroys them, but makes its own, and
// the first camera keeps using its queries.
TEST_F(OcclusionScript, ACopiedCameraStateLeavesTheOtherCamerasQueriesAlone)
{
    Object *a = AddBox(Vector3(-2, 0, -20), Vector3(1, 1, 1));
    Object *b = AddBox(Vector3(2, 0, -20), Vector3(1, 1, 1));
    Object *other = pScene->CreateObject(Object::kTypeCamera);
    ASSERT_NE(other, nullptr);
    ObjectCameraAttributes *second = other->GetCameraAttributes();
    auto handles = [](Array<uintptr_t> const &ids) {
        std::vector<GFXHandle> sorted(ids.GetData(), ids.GetData() + ids.GetCount());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    auto submitted = [](ObjectCameraAttributes *camera) {
        IntegerHashTable64<uintptr_t> const &queries = camera->GetOcclusionData().hSubmittedQueries;
        std::vector<GFXHandle> sorted;
        for (uint32_t i = 0; i < queries.GetCount(); ++i)
            sorted.push_back(*queries.GetAt(i));
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };

    FrameOf(Camera(), {a, b});
    std::vector<GFXHandle> const its = handles(Camera()->GetOcclusionData().aQueryPool);
    ASSERT_EQ(its.size(), 2u);
    second->GetOcclusionData() = Camera()->GetOcclusionData();

    size_t const checks = Calls("CheckQuery"), creates = Calls("CreateQuery");
    FrameOf(second, {a, b});
    EXPECT_EQ(Calls("CheckQuery"), checks) << "the copy read the other camera's results";
    EXPECT_EQ(Calls("CreateQuery") - creates, 2u);
    std::vector<GFXHandle> const own = handles(second->GetOcclusionData().aQueryPool);
    ASSERT_EQ(own.size(), 2u);
    for (GFXHandle id : own)
        EXPECT_EQ(std::count(its.begin(), its.end(), id), 0) << id;
    EXPECT_EQ(submitted(second), own);
    EXPECT_EQ(device->GetOcclusionQueryCount(), 4u);

    // The first camera reads its results and reuses its own queries.
    FrameOf(Camera(), {a, b});
    EXPECT_EQ(Calls("CheckQuery") - checks, 2u);
    EXPECT_EQ(Calls("CreateQuery") - creates, 2u);
    EXPECT_EQ(handles(Camera()->GetOcclusionData().aQueryPool), its);
    EXPECT_EQ(submitted(Camera()), its);

    // Clearing the copy destroys its own queries only.
    RecordingHardware::aDestroyedQueries.clear();
    second->ClearOcclusionData();
    std::vector<GFXHandle> gone = RecordingHardware::aDestroyedQueries;
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, own);
    for (GFXHandle id : its)
        EXPECT_TRUE(device->HasOcclusionQuery(id, &Camera()->GetOcclusionData())) << id;
}

} // namespace Tovarin::EngineCore

namespace Tovarin::EngineCore {

namespace {

// The kernel's device on OpenGL (Mesa under the test's X server), with the
// occlusion queries the driver offers switched on, and a renderer on it.
class OcclusionGL : public KernelTest::KernelFixture, protected OcclusionSceneSupport
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        // The device keeps queries for the drivers it knows; Mesa has them.
        GFXHandle probe = 0;
        device->GetCaps().occlusionQueries = 1;
        device->GetCaps().shuffleOcclusionQueries = 0;
        if (!device->CreateOcclusionQuery(probe))
            GTEST_SKIP() << "the OpenGL driver has no occlusion queries";
        device->DestroyOcclusionQuery(probe);
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        pRenderer = std::make_unique<Renderer>(device);
        Open();
        ASSERT_TRUE(GFXMaterial::Create(&pWallMaterial));
        pWallMaterial->SetEmissive(GFXColor().SetR8G8B8A8(0x808080FFu));
        pWallMaterial->SetUseDepthTest(true);
        pWallMaterial->SetUseDepthWrite(true);
        // The first frame makes the scene the renderer's.
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
    }
    void TearDown() override
    {
        if (pWallMaterial != nullptr)
            pWallMaterial->Release();
        pRenderer.reset();
        Close();
        KernelFixture::TearDown();
    }

    // One main-view frame as the opaque pass runs it: lists, the wall drawn
    // into the depth buffer, then the queries with colour and depth writes
    // off. True when the object is listed as visible.
    bool FrameShows(Object *wall, Object *object)
    {
        // A frame's time, for the driver to answer the queries without
        // being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(device->BeginScene(true, true, true));
        EXPECT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->SetupDisplayLists(pCamera, true);
        GFXMeshSubset *subset = wall->GetShapeAttributes()->GetMeshInstance()->GetMesh()->GetSubsetAt(0);
        device->SetColorBufferAcces(true);
        device->SetDepthBufferAcces(true, true);
        device->SetMaterial(pWallMaterial);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
        device->SetVertexSource(subset->GetVB());
        device->SetIndexSource(subset->GetIB());
        // The wall is a box: its world bounding box is its shape.
        Box const &box = wall->GetBoundingBox();
        Matrix44 model;
        model.CreateTranslationScale(box.GetCenter(), box.GetSize());
        device->SetModelMatrix(model, nullptr);
        device->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
        device->SetColorBufferAcces(false);
        device->SetDepthBufferAcces(true, false);
        pRenderer->GetOcclusionManager()->SubmitQueries(Camera());
        device->SetColorBufferAcces(true);
        device->SetDepthBufferAcces(true, true);
        device->EndScene();
        Array<Object *> const &shown = pRenderer->GetVisibleShapeObjects();
        return shown.Contains(object);
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    GFXMaterial *pWallMaterial = nullptr;
};

} // namespace

// A small box straight behind a wall is hidden after the two invisible
// results the threshold asks for (more frames only while results are not
// ready), and shows again once the wall moves aside.
TEST_F(OcclusionGL, ABoxBehindAWallIsHiddenAndComesBackWhenTheWallMoves)
{
    Object *box = AddBox(Vector3(0, 0, -20), Vector3(1, 1, 1));
    Object *wall = AddBox(Vector3(0, 0, -10), Vector3(4, 4, 0.5f));
    wall->GetShapeAttributes()->GetMeshInstance()->SetRenderOption(
        GFXMeshInstance::kRenderOptionDynamicOccluder, true);
    constexpr int kFrames = 12;
    int hiddenAt = -1;
    for (int frame = 0; frame < kFrames && hiddenAt < 0; ++frame)
        if (!FrameShows(wall, box))
            hiddenAt = frame;
    ASSERT_GE(hiddenAt, 2) << "hidden only after two invisible results";

    // Aside, the wall still occludes (it stays in view), but not the box.
    wall->GetTransform().SetTranslation(Vector3(2.5f, 0, -10), Transform::kSpaceGlobal);
    wall->InvalidateBoundingVolumes(true);
    wall->UpdateBoundingVolumes();
    int shownAt = -1;
    for (int frame = 0; frame < kFrames && shownAt < 0; ++frame)
        if (FrameShows(wall, box))
            shownAt = frame;
    EXPECT_GE(shownAt, 0) << "the box never came back";
}

} // namespace Tovarin::EngineCore
