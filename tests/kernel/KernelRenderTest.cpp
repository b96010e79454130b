/*
 * Renders kernel frames without a real driver and checks what they hand to the graphics device,
 * whom they draw and what they leave behind. Back-end functions append "clear", "flush" and "end"
 * to one shared list, while the game fixture records script events as steps. A test drains
 * whichever record it needs, renders one frame, directly or with the game made current, and drains
 * it again to judge that frame alone. Other tests read the outcome from the scene, camera,
 * renderer, render target or log.
 */
#include "GameTestSupport.h"

#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/RecordingHardwareBackEnd.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using Calls = std::vector<std::string>;

// The back-end functions are plain function pointers with no owner argument, so they reach the
// list through this function. The list lives as long as the process and so outlasts each test;
// SetUp empties it.
Calls &RecordedCalls()
{
    static Calls calls;
    return calls;
}

// A context back end for the null driver that records clears (the start of
// a drawn frame), flushes (a swap ends in one) and scene ends.
void RenderTestFlush(GFXDeviceContext &) { RecordedCalls().push_back("flush"); }
// The colour and flags are ignored: the tests only count clears and look at their place among the
// other calls.
bool RenderTestClear(GFXDeviceContext &, bool, bool, bool, GFXColor, bool, bool, bool, bool)
{
    RecordedCalls().push_back("clear");
    return true;
}
bool RenderTestEndScene(GFXDeviceContext &)
{
    RecordedCalls().push_back("end");
    return true;
}

// The kernel's device on the null back end with its window target as the
// main render target, a game with its default user, and the calls the
// device hands its context recorded.
class KernelRender : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, true, nullptr, false, false, false, true));
        // The programs can be turned off after a failed frame only if there is a fixed function
        // path to fall back on. ProgramsStayOnWithoutAFixedFunctionPath sets this one back to 0.
        device->GetCaps().fixedFunction = 1;
        device->GetCaps().vertexPrograms = 1;
        device->GetCaps().fragmentPrograms = 1;
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        // Contexts that enter scenes, as OpenGL ones do.
        DeviceTest::RecordingHardware::Install(GFXDevice::kDriverOpenGL);
        // The device context is given the table's address, so the table is static to outlive this
        // method. It stays registered until TearDown passes null.
        static GFXDeviceContext::BackEnd const table = {
            nullptr, RenderTestFlush, RenderTestClear, RenderTestEndScene,
            nullptr, nullptr,         nullptr,         nullptr};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        // Drops what device start-up and earlier tests left in the list.
        RecordedCalls().clear();
        game->Run();
        // With option 25 at 0 the game's frame is presented but not drawn, so the tests start with
        // it at 1.
        game->SetOption(25, 1, true);
    }

    // Undoes SetUp from the outside in: the callback and the back ends go first, then the scenes,
    // and the base fixture last because the kernel is still used here.
    void TearDown() override
    {
        kernel->SetDisplayBindCallback(nullptr, nullptr);
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        DeviceTest::RecordingHardware::Uninstall(GFXDevice::kDriverOpenGL);
        for (Scene *scene : aScenes)
            scene->Release();
        GameFixture::TearDown();
    }

    // Renders with the game current, as the kernel's frame step does.
    void RenderGame(bool swapFirst)
    {
        // The game is current only during the call. A test that calls kernel->Render directly
        // therefore gets the path without a game, which draws the kernel's own scene to render.
        kernel->SetCurrentGame(game);
        kernel->Render(swapFirst);
        kernel->SetCurrentGame(nullptr);
    }

    // The scene belongs to the fixture, which releases it in TearDown, so a test must not release
    // it. The check is an EXPECT because a fatal ASSERT can't be used in a function that returns a
    // value.
    Scene *NewSceneWithCamera(Object *&camera)
    {
        Scene *scene = nullptr;
        EXPECT_NE(Memory::New(scene, String("Track")), nullptr);
        aScenes.push_back(scene);
        camera = scene->CreateObject(Object::kTypeCamera);
        return scene;
    }

    // Swapping with an empty list returns the calls since the last take and leaves the record
    // empty. Tests also call it just to discard earlier calls.
    static Calls TakeCalls()
    {
        Calls calls;
        calls.swap(RecordedCalls());
        return calls;
    }

    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "event render begin" is kept and "send onUserEnterScene to 0 1" is not.
    static Calls RenderEvents(std::vector<std::string> const &steps)
    {
        Calls events;
        for (std::string const &step : steps)
            if (step.rfind("event render", 0) == 0)
                events.push_back(step);
        return events;
    }

    GFXDevice *device = nullptr;
    // Holds one reference to each scene made by NewSceneWithCamera.
    std::vector<Scene *> aScenes;
};

} // namespace

TEST_F(KernelRender, TheFrameIsPresentedBeforeOrAfterDrawingAsAsked)
{
    struct Case
    {
        char const *sName;
        bool bGame;
        bool bSwapFirst;
    };
    Case const cases[] = {
        {"scene to render, swap after", false, false},
        {"scene to render, swap first", false, true},
        {"game, swap after", true, false},
        {"game, swap first", true, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        TakeCalls();
        if (c.bGame)
            RenderGame(c.bSwapFirst);
        else
            kernel->Render(c.bSwapFirst);
        Calls const calls = TakeCalls();
        // Both searches find the first match. With the swap after drawing the order is clear, end,
        // flush; with the swap first a flush precedes the clear.
        auto const clear = std::find(calls.begin(), calls.end(), "clear");
        auto const end = std::find(calls.begin(), calls.end(), "end");
        ASSERT_NE(clear, calls.end());
        ASSERT_NE(end, calls.end());
        // A search that stops at the first clear returns that clear when no flush came before it,
        // so "not equal" means that a flush was found.
        if (c.bSwapFirst) {
            // The swap's flush comes before the frame begins; the frame's
            // end is the last thing handed over.
            EXPECT_NE(std::find(calls.begin(), clear, "flush"), clear);
            EXPECT_EQ(calls.back(), "end");
        } else {
            EXPECT_EQ(std::find(calls.begin(), clear, "flush"), clear);
            EXPECT_EQ(calls.back(), "flush");
        }
    }
}

TEST_F(KernelRender, WithoutAGameTheSceneToRenderIsDrawn)
{
    Object *camera = nullptr;
    Scene *scene = NewSceneWithCamera(camera);
    // An unusual colour shows that the clear used this scene's background and not the renderer's
    // default.
    scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x10203040u));
    kernel->SetSceneToRenderOnMainRenderTarget(scene);
    kernel->Render(false);
    GFXColor clear;
    device->GetClearColor(clear);
    EXPECT_EQ(clear.GetR8G8B8A8(), 0x10203040u);
    EXPECT_EQ(kernel->GetMainRenderer()->GetCurrentScene(), scene);

    // Taking the scene away must also reset the clear colour and the renderer's current scene, or
    // the next frame would still show traces of it.
    kernel->SetSceneToRenderOnMainRenderTarget(nullptr);
    kernel->Render(false);
    device->GetClearColor(clear);
    EXPECT_EQ(clear.GetR8G8B8A8(), kernel->GetMainRenderer()->GetDefaultClearColor().GetR8G8B8A8());
    EXPECT_EQ(kernel->GetMainRenderer()->GetCurrentScene(), nullptr);
}

TEST_F(KernelRender, MissingTargetOrRendererWarnsAndDrawsNothing)
{
    kernel->SetMainRenderTarget(nullptr);
    TakeCalls();
    kernel->Render(false);
    // The second call shows that the warning is given for each failed frame, not just once.
    kernel->Render(false);
    EXPECT_EQ(
        CountLines('W', LogCategory::kRendering, "Kernel::Render ( ) failed : main render target not set"),
        2);
    // Not even a flush is recorded, so without a target the frame isn't presented either. A
    // missing target also doesn't count as a rendering error, unlike an exception.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(kernel->GetLastRenderingError());
}

// A device shut down on its own (its options restart it) takes the kernel's
// renderer along while the renderer's buffers can still be destroyed; the
// next renderer is made on the device's new session.
TEST_F(KernelRender, ADeviceShutDownOnItsOwnTakesTheRendererAlong)
{
    ASSERT_NE(kernel->GetMainRenderer(), nullptr);
    ASSERT_TRUE(device->Shutdown());
    EXPECT_EQ(kernel->GetMainRenderer(), nullptr);
    // No kernel call stands between this and the next check, so the new renderer has to come from
    // the device's start or from asking for it.
    ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, true, nullptr, false, false, false, true));
    EXPECT_NE(kernel->GetMainRenderer(), nullptr);
}

TEST_F(KernelRender, AThrowingFrameIsCaughtLoggedAndMadeSafer)
{
    Renderer *renderer = kernel->GetMainRenderer();
    ASSERT_NE(renderer, nullptr);
    // Shadows and programs are turned on first so that the failed frame has something to turn off.
    renderer->GetShadowManager()->Enable(true);
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    GFXRenderTarget *before = device->GetCurrentRenderTarget();
    // The kernel calls this while drawing a player, so the exception starts in the middle of a
    // frame. The return type is spelled out because a body that only throws would otherwise be
    // deduced as void.
    kernel->SetDisplayBindCallback([](unsigned char, void *) -> bool { throw std::runtime_error("driver"); },
                                   nullptr);
    RenderGame(false);

    EXPECT_EQ(CountLines('W', LogCategory::kDebug,
                         "Unhandled exception during render... please update your drivers."),
              1);
    EXPECT_TRUE(kernel->GetLastRenderingError());
    EXPECT_FALSE(device->UseVertexPrograms());
    EXPECT_FALSE(device->UseFragmentPrograms());
    EXPECT_FALSE(renderer->GetShadowManager()->IsEnabled());
    // The exception must not leave the device on a target that was bound halfway through the
    // frame.
    EXPECT_EQ(device->GetCurrentRenderTarget(), before);

    // The next good frame clears the flag; programs stay off.
    kernel->SetDisplayBindCallback(nullptr, nullptr);
    RenderGame(false);
    EXPECT_FALSE(kernel->GetLastRenderingError());
    EXPECT_FALSE(device->UseVertexPrograms());
}

TEST_F(KernelRender, ProgramsStayOnWithoutAFixedFunctionPath)
{
    // With no fixed function path, turning programs off would leave nothing to draw with, so the
    // failure is flagged but they stay on.
    device->GetCaps().fixedFunction = 0;
    kernel->SetDisplayBindCallback([](unsigned char, void *) -> bool { throw std::runtime_error("driver"); },
                                   nullptr);
    RenderGame(false);
    EXPECT_TRUE(kernel->GetLastRenderingError());
    EXPECT_TRUE(device->UseVertexPrograms());
    EXPECT_TRUE(device->UseFragmentPrograms());
}

TEST_F(KernelRender, RenderEventsSurroundOnlyEnabledFrames)
{
    TakeSteps();
    RenderGame(false);
    EXPECT_EQ(RenderEvents(TakeSteps()), (Calls{"event render begin", "event render end"}));

    game->SetOption(25, 0, true);
    // Discards the first frame's calls, since the comparison below is with the whole list.
    TakeCalls();
    RenderGame(false);
    EXPECT_TRUE(RenderEvents(TakeSteps()).empty());
    // Nothing was drawn, and still the frame was presented.
    Calls const calls = TakeCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "clear"), calls.end());
    EXPECT_EQ(calls, Calls{"flush"});
}

// A stereo mode draws the frame once per eye: twice the scene ends and,
// side by side, twice the clears of the same frame drawn plainly.
TEST_F(KernelRender, AStereoModeDrawsEachEye)
{
    auto count = [](Calls const &calls, char const *what) {
        return std::count(calls.begin(), calls.end(), std::string(what));
    };
    TakeCalls();
    RenderGame(false);
    Calls const plain = TakeCalls();
    // Without this a plain frame with no scene ends would let the doubled count pass as 0 == 2 *
    // 0.
    ASSERT_GT(count(plain, "end"), 0);
    game->SetOption(30, 1, true);
    RenderGame(false);
    Calls const stereo = TakeCalls();
    EXPECT_EQ(count(stereo, "end"), 2 * count(plain, "end"));
    EXPECT_EQ(count(stereo, "clear"), 2 * count(plain, "clear"));
    EXPECT_EQ(kernel->GetMainRenderer()->GetStereoMode(), 0u) << "the renderer is back to one eye";
    game->SetOption(30, 0, true);
}

// While an overlay movie plays the game's frame is not drawn: no scene, no
// render events; the frame is still presented.
TEST_F(KernelRender, AnOverlayMovieTakesThePlaceOfTheFrame)
{
    // The callback plays nothing; its true answer is enough for the game to report that an overlay
    // movie is playing.
    game->SetPlayOverlayExternalMovieCallback([](Game *, String const &, void *) { return true; }, nullptr);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("Intro.ogv")));
    ASSERT_TRUE(game->IsOverlayMoviePlaying());
    TakeSteps();
    TakeCalls();
    RenderGame(false);
    EXPECT_TRUE(RenderEvents(TakeSteps()).empty());
    EXPECT_EQ(TakeCalls(), Calls{"flush"});

    game->StopOverlayMovie();
    game->SetPlayOverlayExternalMovieCallback(nullptr, nullptr);
    RenderGame(false);
    EXPECT_EQ(RenderEvents(TakeSteps()), (Calls{"event render begin", "event render end"}));
}

TEST_F(KernelRender, ViewportsTurnWithTheRotationOption)
{
    struct Case
    {
        uint32_t iRotation;
        GFXViewport oIn;
        bool bTurned;
        GFXViewport oOut;
    };
    // For x, y, width w and height h, a quarter turn swaps w and h. Rotation 1 gives x = 1 - y - h
    // and y = the old x: 0.1, 0.2, 0.3, 0.4 becomes 0.4, 0.1, 0.4, 0.3. Rotation 3 gives x = the
    // old y and y = 1 - x - w = 0.6. Rotation 2 keeps the size and mirrors both positions.
    // Rotation 4 is refused.
    Case const cases[] = {
        {0, {0.0f, 0.0f, 0.5f, 1.0f}, true, {0.0f, 0.0f, 0.5f, 1.0f}},
        {1, {0.0f, 0.0f, 0.5f, 1.0f}, true, {0.0f, 0.0f, 1.0f, 0.5f}},
        {2, {0.0f, 0.0f, 0.5f, 1.0f}, true, {0.5f, 0.0f, 0.5f, 1.0f}},
        {3, {0.1f, 0.2f, 0.3f, 0.4f}, true, {0.2f, 0.6f, 0.4f, 0.3f}},
        {1, {0.1f, 0.2f, 0.3f, 0.4f}, true, {0.4f, 0.1f, 0.4f, 0.3f}},
        {4, {0.1f, 0.2f, 0.3f, 0.4f}, false, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iRotation);
        GFXViewport out;
        ASSERT_EQ(Kernel::RotateViewport(c.oIn, c.iRotation, out), c.bTurned);
        if (!c.bTurned)
            continue;
        EXPECT_NEAR(out.fX, c.oOut.fX, 1e-6f);
        EXPECT_NEAR(out.fY, c.oOut.fY, 1e-6f);
        EXPECT_NEAR(out.fWidth, c.oOut.fWidth, 1e-6f);
        EXPECT_NEAR(out.fHeight, c.oOut.fHeight, 1e-6f);
    }
}

TEST_F(KernelRender, ThePlayersTurnedViewportShapesTheCameraAndTheTargetIsRestored)
{
    Object *camera = nullptr;
    Scene *scene = NewSceneWithCamera(camera);
    // This camera is never drawn with. Its matrices are computed from the expected ratio and
    // angle, so the test compares projections without repeating their formula.
    Object *reference = scene->CreateObject(Object::kTypeCamera);
    GamePlayer *player = game->GetCurrentPlayer();
    player->SetScene(scene);
    player->SetMainCamera(camera);
    GFXViewport const half{0.0f, 0.0f, 0.5f, 1.0f};
    player->SetViewport(&half);
    GFXRenderTarget *target = kernel->GetMainRenderTarget();
    // A copy, because drawing changes the target's viewport and the original size is needed for
    // comparison after each frame.
    GFXViewport const whole = target->GetViewport();
    struct Case
    {
        uint32_t iOption;
        float fRatio; // height / width of the turned viewport on the 64 x 48 target
        int16_t iDegrees;
    };
    // The left half of 64 x 48 is 32 x 48, a ratio of 1.5. Turned by option 1 it becomes the full
    // width and half the height, 64 x 24, a ratio of 0.375. Option 2 moves it to the right half,
    // with the size unchanged.
    Case const cases[] = {{0, 48.0f / 32.0f, 0}, {1, 24.0f / 64.0f, -90}, {2, 48.0f / 32.0f, 180}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iOption);
        game->SetOption(12, c.iOption, true);
        RenderGame(false);
        reference->GetCameraAttributes()->ComputeMatrices(c.fRatio, c.iDegrees);
        Matrix44 const &got = camera->GetCameraAttributes()->GetProjMatrix();
        Matrix44 const &want = reference->GetCameraAttributes()->GetProjMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], want.m[k], 1e-5f) << k;
        EXPECT_EQ(target->GetViewport().fWidth, whole.fWidth);
        EXPECT_EQ(target->GetViewport().fHeight, whole.fHeight);
    }
    game->SetOption(12, 0, true);
    // The player leaves before TearDown releases the scene.
    player->SetScene(nullptr);
}

TEST_F(KernelRender, PlayersAreDrawnByDisplayAndViewport)
{
    Object *camera = nullptr;
    Scene *scene = NewSceneWithCamera(camera);
    GamePlayer *player = game->GetCurrentPlayer();
    player->SetScene(scene);
    player->SetMainCamera(camera);
    GFXViewport const nothing{0.0f, 0.0f, 0.0f, 1.0f};
    struct Case
    {
        char const *sName;
        unsigned char iDisplay;
        int iBind; // -1: no callback, else its answer
        bool bNullViewport;
        bool bDrawn;
    };
    // Display 0 needs no callback, but one that is set can still refuse it. Another display is
    // drawn only if a callback accepts it. A viewport of zero width is skipped whatever the
    // display.
    Case const cases[] = {
        {"display 0", 0, -1, false, true},
        {"display 1 without a callback", 1, -1, false, false},
        {"display 1 the callback accepts", 1, 1, false, true},
        {"display 0 the callback refuses", 0, 0, false, false},
        {"empty viewport", 0, -1, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The scene's list of active cameras serves as the sign that the player was drawn, so the
        // previous case's entry has to go first.
        scene->ClearLocalPlayersActiveCameras();
        player->SetDisplay(c.iDisplay);
        player->SetViewport(c.bNullViewport ? &nothing : nullptr);
        if (c.iBind < 0)
            kernel->SetDisplayBindCallback(nullptr, nullptr);
        else if (c.iBind == 0)
            kernel->SetDisplayBindCallback([](unsigned char, void *) { return false; }, nullptr);
        else
            kernel->SetDisplayBindCallback([](unsigned char, void *) { return true; }, nullptr);
        RenderGame(false);
        EXPECT_EQ(scene->GetLocalPlayersActiveCameras().GetCount(), c.bDrawn ? 1u : 0u);
        if (c.bDrawn) {
            EXPECT_EQ(scene->GetActiveCamera(), camera);
            EXPECT_EQ(kernel->GetMainRenderer()->GetCurrentScene(), scene);
        }
    }
    player->SetScene(nullptr);
}

TEST_F(KernelRender, LocalPlayersInOneSceneShareTheirCamerasOwnFirst)
{
    Object *first = nullptr;
    Scene *scene = NewSceneWithCamera(first);
    Object *second = scene->CreateObject(Object::kTypeCamera);
    GamePlayer *a = game->GetCurrentPlayer();
    GamePlayer *b = game->CreatePlayer(1, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(b, nullptr);
    a->SetScene(scene);
    a->SetMainCamera(first);
    b->SetScene(scene);
    b->SetMainCamera(second);
    // a draws first; the list is left as b, drawn last, made it.
    a->SetRenderPriority(200);
    RenderGame(false);
    Array<Object *> const &cameras = scene->GetLocalPlayersActiveCameras();
    ASSERT_EQ(cameras.GetCount(), 2u);
    EXPECT_EQ(cameras[0], second);
    EXPECT_EQ(cameras[1], first);
    EXPECT_EQ(scene->GetActiveCamera(), second);
    a->SetScene(nullptr);
    b->SetScene(nullptr);
}

} // namespace Tovarin::EngineCore::KernelTest
