/*
 * Runs single frames of a scene and checks which objects wake, sleep and run, and in what order.
 * The fixture hooks a callback into Object that turns each reported step into text such as
 * "1:activate", so a test can compare a whole frame with an expected list. Tests fill the scene
 * through Add, which leaves the scene as the owner, choose a camera where one matters, put objects
 * into a known active state and then call RunOneFrame. The later tests cover pausing, camera
 * changes, reinitialization and shutdown, and read the music volume to see whether the sound
 * manager ran.
 */
#include "kernel/KernelTestSupport.h"

#include "foundation/Frustum.h"
#include "foundation/LogCategory.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// Marks an ID as a runtime one. Describe strips the bit again, so an object added as kRuntime | 3
// still shows up as "3:" in a trace.
constexpr uint32_t kRuntime = Object::kRuntimeIDFlag;

// A scene whose objects' frame steps are traced, with a camera at the
// origin whose frustum is the cube from -1 to 1.
class SceneFrame : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Yard")), nullptr);
        // The callback is shared by all objects, not set per scene. The lambda captures nothing
        // and gets the fixture back through the owner pointer.
        Object::SetFrameTraceCallback(
            [](Object const *object, char const *step, void *owner) {
                static_cast<SceneFrame *>(owner)->aTrace.push_back(Describe(object) + step);
            },
            this);
    }

    void TearDown() override
    {
        // Goes first because the callback holds a pointer to this fixture, or to a local of the
        // test body, and neither may be reached by a step reported later.
        Object::SetFrameTraceCallback(nullptr, nullptr);
        pScene->Release();
        KernelFixture::TearDown();
    }

    static std::string Describe(Object const *object)
    {
        return std::to_string(object->GetID() & ~kRuntime) + ":";
    }

    // An object of the kinds at x on the X axis, in the scene with that ID,
    // the scene holding the only reference.
    Object *Add(uint32_t kinds, uint32_t id, float x)
    {
        // Creation hands this function a reference of its own. It is given up below once the scene
        // has taken the object, so the returned pointer is borrowed and good only while the object
        // stays in the scene.
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(Vector3(x, 0.0f, 0.0f), Transform::kSpaceGlobal);
        // The ID has to be set before RestoreObject, since the object enters the scene under the
        // ID it carries.
        object->SetID(id);
        EXPECT_TRUE(pScene->RestoreObject(object));
        object->Release();
        return object;
    }

    // The camera takes ID 100, clear of the small IDs the tests use. No expected trace has an
    // entry for 100, so the camera must not take a traced step during a frame.
    Object *AddCamera()
    {
        Object *camera = Add(Object::kTypeCamera, 100, 0.0f);
        camera->GetCameraAttributes()->SetFrustum(Frustum(Matrix44().SetIdentity()));
        pScene->SetActiveCamera(camera);
        return camera;
    }

    Scene *pScene = nullptr;
    // Steps in the order they were reported, as ID, colon and step name. It keeps growing over
    // several frames until a test clears it.
    std::vector<std::string> aTrace;
};

// The activation rules of one frame for one object with an animation
// controller (so that a run shows as "animation"); thresholds In 10, Out 20.
TEST_F(SceneFrame, ObjectsAreActivatedAsTheirSettingsAndTheCameraSay)
{
    // The two first real zones share one box from 4 to 6 on X, around an object at 5; the disabled
    // one is then switched off. The touching zone ends at 4.5, so a test of the object's centre at
    // 5 would miss it and the object's extent has to count.
    enum Zone
    {
        kNoZone,
        kZoneAround,
        kZoneDisabled,
        kZoneTouching
    };
    uint32_t const never = Object::kConfigNeverActive;
    uint32_t const distance = Object::kConfigDistanceAutoActivation;
    uint32_t const frustum = Object::kConfigFrustumAutoActivation;
    uint32_t const zone = Object::kConfigZoneAutoActivation;
    uint32_t const clipping = Object::kConfigUseDistanceClipping;
    using Trace = std::vector<std::string>;
    // The first fields describe the state before the frame, and active and trace what must hold
    // after it. An empty trace means the object took no step at all.
    struct Case
    {
        char const *what;
        bool camera;
        uint32_t config;
        bool wasActive;
        float x;
        Zone zone;
        bool active;
        Trace trace;
    };
    // With the camera at the origin, x is also the distance. At 15, between the thresholds, an
    // object keeps the state it had, which is why that distance appears once asleep and once
    // awake. Out itself counts as outside: 19.9 stays awake and 20.0 goes to sleep.
    Case const cases[] = {
        {"a plain object wakes up and runs",
         true,
         0,
         false,
         50.0f,
         kNoZone,
         true,
         {"1:activate", "1:animation"}},
        {"a never-active object goes to sleep", true, never, true, 0.0f, kNoZone, false, {"1:deactivate"}},
        {"never active still clips",
         true,
         never | clipping,
         true,
         0.0f,
         kNoZone,
         false,
         {"1:clipping", "1:deactivate"}},
        {"closer than In wakes", true, distance, false, 5.0f, kNoZone, true, {"1:activate", "1:animation"}},
        {"between In and Out stays asleep", true, distance, false, 15.0f, kNoZone, false, {}},
        {"between In and Out stays awake", true, distance, true, 15.0f, kNoZone, true, {"1:animation"}},
        {"just under Out stays awake", true, distance, true, 19.9f, kNoZone, true, {"1:animation"}},
        {"at Out goes to sleep", true, distance, true, 20.0f, kNoZone, false, {"1:deactivate"}},
        {"beyond Out stays asleep", true, distance, false, 25.0f, kNoZone, false, {}},
        {"in the frustum", true, frustum, false, 0.5f, kNoZone, true, {"1:activate", "1:animation"}},
        {"out of the frustum", true, frustum, true, 5.0f, kNoZone, false, {"1:deactivate"}},
        {"inside an enabled zone", true, zone, false, 5.0f, kZoneAround, true, {"1:activate", "1:animation"}},
        {"touching a zone's face",
         true,
         zone,
         false,
         5.0f,
         kZoneTouching,
         true,
         {"1:activate", "1:animation"}},
        {"inside a disabled zone", true, zone, true, 5.0f, kZoneDisabled, false, {"1:deactivate"}},
        {"no zone at all", true, zone, true, 5.0f, kNoZone, false, {"1:deactivate"}},
        {"a frustum and a zone must both agree",
         true,
         frustum | zone,
         true,
         5.0f,
         kZoneAround,
         false,
         {"1:deactivate"}},
        {"clipping alone keeps an object awake",
         true,
         clipping,
         false,
         5.0f,
         kNoZone,
         true,
         {"1:clipping", "1:activate", "1:animation"}},
        {"without a camera a plain object wakes",
         false,
         0,
         false,
         50.0f,
         kNoZone,
         true,
         {"1:activate", "1:animation"}},
        {"without a camera distances do not count",
         false,
         distance,
         false,
         25.0f,
         kNoZone,
         true,
         {"1:activate", "1:animation"}},
        {"without a camera never active still sleeps",
         false,
         never,
         true,
         0.0f,
         kNoZone,
         false,
         {"1:deactivate"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses ID 1 and the zone name "z", and the cases without a camera come after
        // ones that chose one, so each has to start from an empty scene.
        pScene->Clear();
        if (c.camera)
            AddCamera();
        Object *object = Add(Object::kTypeDummy, 1, c.x);
        ASSERT_TRUE(object->CreateAnimController());
        // Every setting is written in both directions from the config bits, so a case does not
        // depend on what a new object starts with.
        object->SetNeverActive((c.config & never) != 0, false);
        object->SetDistanceAutoActivation((c.config & distance) != 0);
        object->SetFrustumAutoActivation((c.config & frustum) != 0);
        object->SetZoneAutoActivation((c.config & zone) != 0);
        object->SetUseDistanceClipping((c.config & clipping) != 0);
        // Set for all cases, though they should matter only to those with the distance flag; the
        // plain object at 50 wakes in spite of them.
        object->SetDistanceAutoActivationThresholdIn(10.0f);
        object->SetDistanceAutoActivationThresholdOut(20.0f);
        object->SetActive(c.wasActive);
        Vector3 const low(-1.0f, -1.0f, -1.0f);
        if (c.zone == kZoneAround || c.zone == kZoneDisabled)
            pScene->CreateActivationZone("z", Vector3(4.0f, -1.0f, -1.0f), Vector3(6.0f, 1.0f, 1.0f));
        if (c.zone == kZoneDisabled)
            pScene->SetActivationZoneEnabled("z", false);
        if (c.zone == kZoneTouching)
            pScene->CreateActivationZone("z", low, Vector3(4.5f, 1.0f, 1.0f));
        // Drops the entries of the previous case and anything the setup above reported, leaving
        // just the steps of the frame under test.
        aTrace.clear();
        // The any-frame number keeps the frame from being skipped as a repeat of the previous
        // case's.
        pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
        EXPECT_EQ(object->IsActive(), c.active);
        EXPECT_EQ(aTrace, c.trace);
    }
}

// A plain object wakes in any frame that runs, so putting it to sleep first and reading IsActive
// afterwards tells whether the frame ran.
TEST_F(SceneFrame, AFrameNumberRunsOnceAndTheAnyFrameNumberEveryTime)
{
    Object *object = Add(Object::kTypeDummy, 1, 0.0f);
    struct Case
    {
        uint32_t frame;
        bool runs;
    };
    // The any-frame number is not remembered as the last frame.
    Case const cases[] = {
        {7, true},  {7, false}, {8, true}, {Scene::kAnyFrame, true}, {Scene::kAnyFrame, true},
        {8, false}, {9, true}};
    // Frame 7 runs, its repeat does not, and 8 runs. After two any-frame runs 8 is still refused,
    // because it is still the last number remembered; 9 is new and runs.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.frame);
        object->SetActive(false);
        pScene->RunOneFrame(0.1f, c.frame);
        EXPECT_EQ(object->IsActive(), c.runs);
    }
}

// Objects are handled in ascending ID order, each one's clipping, then its
// activation, then its controllers and effects; an object marked for
// deletion is passed over entirely.
TEST_F(SceneFrame, EachObjectIsClippedActivatedThenRunInIDOrderUnlessMarkedForDeletion)
{
    AddCamera();
    // Added with the highest ID first, so that a pass in order of insertion would give a different
    // trace.
    Object *third = Add(Object::kTypeSfx, kRuntime | 3, 0.0f);
    Object *first = Add(Object::kTypeSfx, kRuntime | 1, 0.0f);
    Object *second = Add(Object::kTypeSfx, kRuntime | 2, 0.0f);
    for (Object *object : {first, second, third}) {
        ASSERT_TRUE(object->CreateNAVController());
        ASSERT_TRUE(object->CreateSoundController());
        ASSERT_TRUE(object->CreateAnimController());
        ASSERT_TRUE(object->CreateAIController());
        // Without this setting the "clipping" step would not show. The "sfx" step needs no
        // controller here; it comes with the object's kind.
        object->SetUseDistanceClipping(true);
        object->SetActive(false);
    }
    // The second object has the same controllers and settings as the others, so its absence from
    // the trace can only come from this mark.
    second->SetToBeDeleted(true);
    pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
    std::vector<std::string> const expected = {
        "1:clipping", "1:activate", "1:navigation", "1:sound", "1:animation", "1:ai", "1:sfx",
        "3:clipping", "3:activate", "3:navigation", "3:sound", "3:animation", "3:ai", "3:sfx"};
    EXPECT_EQ(aTrace, expected);
    EXPECT_FALSE(second->IsActive());
}

// An object that removes another during the pass: the pass goes on with
// the next ID, and the removed object is not run.
TEST_F(SceneFrame, ThePassCarriesOnWhenObjectsLeaveDuringIt)
{
    Object *first = Add(Object::kTypeDummy, 1, 0.0f);
    Object *second = Add(Object::kTypeDummy, 2, 0.0f);
    Object *third = Add(Object::kTypeDummy, 3, 0.0f);
    for (Object *object : {first, second, third}) {
        ASSERT_TRUE(object->CreateAnimController());
        object->SetActive(false);
    }
    // Carries what the replacement callback needs, since that callback takes the place of the
    // fixture's and must record the trace itself.
    struct Remover
    {
        Scene *scene;
        Object *victim;
        std::vector<std::string> *trace;
    } remover{pScene, second, &aTrace};
    // The owner is now a local of this test, so no frame may run between the end of the body and
    // TearDown, which clears the callback.
    Object::SetFrameTraceCallback(
        [](Object const *object, char const *step, void *owner) {
            Remover *r = static_cast<Remover *>(owner);
            r->trace->push_back(std::to_string(object->GetID()) + ":" + step);
            // Fires in the middle of the pass, when object 1 has been activated and is running its
            // controller and object 2 is still to come.
            if (object->GetID() == 1 && std::string(step) == "animation")
                r->scene->RemoveObject(r->victim, false);
        },
        &remover);
    pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
    std::vector<std::string> const expected = {"1:activate", "1:animation", "3:activate", "3:animation"};
    EXPECT_EQ(aTrace, expected);
    // Three were added and one was removed. The pointer to the second object is not used after the
    // frame, as the scene held its reference.
    EXPECT_EQ(pScene->GetObjectCount(), 2u);
}

// While paused only the sound manager runs; the object messages are held
// back once and put back on resume.
TEST_F(SceneFrame, PauseHoldsObjectMessagesAndOnlySoundRuns)
{
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    // The scene's pause handling works on the messages of the current game, so the game has to be
    // set before anything is sent.
    kernel->SetCurrentGame(game);
    MessageManager *messages = game->GetMessageManager();
    ASSERT_NE(messages, nullptr);
    Object *object = Add(Object::kTypeDummy, 1, 0.0f);
    ASSERT_TRUE(object->CreateAnimController());
    object->SetActive(false);
    // One second is longer than the frames below, so the cursor shows exactly how much time has
    // been counted.
    pScene->SetColorGradingLUTCrossfadeTime(1.0f);
    // The argument is pushed before the send that uses it. ASSERT_TRUE needs a function returning
    // void, and on failure it leaves only this lambda, not the test.
    auto send = [&] {
        messages->PushMessageArgument("onHit");
        ASSERT_TRUE(messages->SendAIMessage(object, "Robot", MessageManager::eAIMessageTypeObjectHandler));
    };
    send();
    // Measured rather than written as a constant, so the later checks do not depend on how much
    // room a message takes in the queue.
    uint32_t const oneMessage = messages->GetQueue().GetSize();
    ASSERT_GT(oneMessage, 0u);

    pScene->SetPaused(true);
    // The queue moves into the backup, while the object stays asleep and the crossfade stands
    // still. The music volume still rises, which shows that the sound manager got its time.
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    EXPECT_EQ(messages->GetQueue().GetSize(), 0u);
    uint32_t const backup = pScene->GetObjectMessageBackup().GetSize();
    EXPECT_GT(backup, 0u);
    EXPECT_TRUE(aTrace.empty());
    EXPECT_FALSE(object->IsActive());
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    EXPECT_GT(pScene->GetSoundManager()->GetMusicVolume(), 0.0f);

    // The backup is taken once: a message sent during the pause waits in
    // the queue.
    send();
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    EXPECT_EQ(messages->GetQueue().GetSize(), oneMessage);
    EXPECT_EQ(pScene->GetObjectMessageBackup().GetSize(), backup);
    // Pausing again while already paused must not start a second backup, or this frame would empty
    // the queue.
    pScene->SetPaused(true);
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    EXPECT_EQ(messages->GetQueue().GetSize(), oneMessage);

    // Resuming hands the held messages back to the manager's delayed list.
    EXPECT_TRUE(messages->GetDelayedList().GetSize() == 0);
    // The hand-back happens inside this call, before another frame runs.
    pScene->SetPaused(false);
    EXPECT_EQ(pScene->GetObjectMessageBackup().GetSize(), 0u);
    EXPECT_GT(messages->GetDelayedList().GetSize(), 0u);
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    EXPECT_TRUE(object->IsActive());
    // Three paused frames and one running frame of 0.25 have passed. Counting the paused ones
    // would give 1.0, so 0.25 shows that only the last one advanced the fade.
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.25f);

    // The kernel lets go of the game before the test gives up its reference, so it is not left
    // with a stale current game.
    kernel->SetCurrentGame(nullptr);
    game->Release();
}

// Choosing a camera, and adding an object while one is chosen, completes
// the distance-clipping fades of the kinds that are drawn.
TEST_F(SceneFrame, ACameraSettlesTheFadesOfDrawnObjectsAtOnce)
{
    Object *near = Add(Object::kTypeShape, 1, 5.0f);
    Object *far = Add(Object::kTypeLight, 2, 500.0f);
    Object *plain = Add(Object::kTypeDummy, 3, 5.0f);
    for (Object *object : {near, far, plain})
        object->SetUseDistanceClipping(true);
    // Starts the light partway through a fade, so that reaching the very end of it, minus the fade
    // time, is a visible jump made without running a frame.
    far->SetDistanceClippingFadeCursor(0.2f);
    AddCamera();
    EXPECT_EQ(near->GetDistanceClippingFadeOpacity(), 1.0f);
    EXPECT_EQ(far->GetDistanceClippingFadeOpacity(), 0.0f);
    EXPECT_EQ(far->GetDistanceClippingFadeCursor(), -far->GetDistanceClippingFadeTime());
    EXPECT_EQ(plain->GetDistanceClippingFadeCursor(), 0.0f);
    // Built by hand because Add would put the object into the scene before clipping could be
    // turned on. The test keeps its own reference until the last check.
    Object *late = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
    late->SetUseDistanceClipping(true);
    late->SetID(4);
    ASSERT_TRUE(pScene->RestoreObject(late));
    EXPECT_EQ(late->GetDistanceClippingFadeOpacity(), 1.0f);
    late->Release();
}

TEST_F(SceneFrame, ReinitRestartsTheMusicAndSaysSo)
{
    // Raises the volume above zero first; otherwise the zero after Reinit would prove nothing.
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    EXPECT_GT(pScene->GetSoundManager()->GetMusicVolume(), 0.0f);
    pScene->Reinit();
    EXPECT_EQ(pScene->GetSoundManager()->GetMusicVolume(), 0.0f);
    EXPECT_EQ(CountLines('M', LogCategory::kNone, "Scene 'Yard' reinitialized"), 1);
}

// Unlike a pause, a shutdown stops the sound manager as well, so the music volume stays at zero.
TEST_F(SceneFrame, NothingRunsWhileTheKernelShutsDown)
{
    Object *object = Add(Object::kTypeDummy, 1, 0.0f);
    object->SetActive(false);
    kernel->SetShuttingDown(true);
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    // Reset before the fixture is torn down, so that teardown does not run with the flag still
    // set.
    kernel->SetShuttingDown(false);
    EXPECT_FALSE(object->IsActive());
    EXPECT_EQ(pScene->GetSoundManager()->GetMusicVolume(), 0.0f);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
