/*
 * Checks which full-screen effects Renderer::PrepareFSFX switches on in a render target, and which
 * parameters, textures, mesh and matrices it hands over. The fixture draws a new scene once so
 * that it becomes the renderer's current one; a test then changes settings on that scene or its
 * camera, calls PrepareFSFX with the camera and reads the results back from the target. One test
 * runs a table of cases, each on a new scene, and repeats the call with no current scene. The
 * other calls PrepareFSFX several times on one scene, to see what remains after an effect goes off
 * and what equal clip planes give.
 */
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using T = GFXRenderTarget;
using DeviceTest::RecordingHardware;

// A renderer on the kernel's null device whose render target supports
// every effect, and a scene with its camera made fresh for each case.
class RendererFSFX : public BufferTest::BufferFixture
{
protected:
    // The order matters: the base fixture provides the device, the capabilities are filled in
    // before effect support is requested, and the renderer must exist before NewScene, which draws
    // with it.
    void SetUp() override
    {
        BufferFixture::SetUp();
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &RecordingHardware::TableWithRenderTargets());
        GFXDeviceCaps &caps = device->GetCaps();
        caps.multitexture = caps.npotTextures = caps.framebufferObjects = 1;
        caps.depthTextures = caps.depthEffects = caps.drawBuffers = caps.fragmentPrograms = 1;
        caps.colorFormat32 = GFXTexture::kFormatRGBA8;
        target = device->GetDefaultRenderTarget();
        ASSERT_TRUE(target->EnableFSFXSupport(true));
        pRenderer = std::make_unique<Renderer>(device);
        NewScene();
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so the steps must cope with a
    // renderer or scene that was not made. With the renderer gone first, DropScene skips its draw
    // and just releases the scene. The held resources go after the scene that may have been given
    // them, and the target is used before the base class tears down.
    void TearDown() override
    {
        pRenderer.reset();
        DropScene();
        for (Resource *resource : aHeld)
            resource->Release();
        target->EnableFSFXSupport(false);
        BufferFixture::TearDown();
    }

    // Replaces the current scene and camera, so pointers taken from the old ones must be fetched
    // again afterwards. It needs pRenderer, and a test's settings come after its draw, to be
    // picked up by the next PrepareFSFX.
    void NewScene()
    {
        DropScene();
        ASSERT_NE(Memory::New(pScene, String("Effects")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
        // The frame makes the scene current and computes the camera.
        pRenderer->Draw(pScene, true);
    }
    // Drawing a null scene first makes the renderer leave the current scene before its reference
    // is released. Both null checks are needed: SetUp arrives here without a scene, TearDown
    // without a renderer.
    void DropScene()
    {
        if (pRenderer != nullptr)
            pRenderer->Draw(static_cast<Scene *>(nullptr), true);
        if (pScene != nullptr)
            pScene->Release();
        // Cleared so that the next call, from NewScene or TearDown, does not release the same
        // scene twice.
        pScene = nullptr;
    }

    // The cast is unchecked, so R must be the class that belongs to the given type. The reference
    // stays with aHeld until TearDown; a test must not release the result itself.
    template <class R> R *Make(Resource::Type type)
    {
        auto *resource = static_cast<R *>(kernel->GetResourceFactory()->CreateTemporaryResource(type));
        aHeld.push_back(resource);
        return resource;
    }

    // Lists the effects in ascending order of their type. Comparing the whole list also catches an
    // effect that came on without being asked for.
    std::vector<T::FSFXType> Enabled() const
    {
        std::vector<T::FSFXType> out;
        for (uint32_t type = 0; type < T::kFSFXTypeCount; ++type)
            if (target->IsFSFXEnabled(type))
                out.push_back(T::FSFXType(type));
        return out;
    }

    // Borrowed from the device, so the fixture does not release it.
    T *target = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    // Created by pScene and replaced with it; the fixture holds no separate reference to release.
    Object *pCamera = nullptr;
    std::vector<Resource *> aHeld;
};

// Compares bit patterns, without tolerance, because the target should hold a plain copy of the
// camera's matrix. Unlike a float comparison, it tells 0.0 from -0.0.
bool RendererFSFXSameMatrix(Matrix44 const &a, Matrix44 const &b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

} // namespace

// Each effect is switched on by its own condition on the scene and the
// camera, and only then are its parameters taken; with no scene nothing is.
TEST_F(RendererFSFX, EnableConditionsAndParameters)
{
    using Params = std::vector<std::pair<T::FSFXParameter, float>>;
    GFXTexture *map = Make<GFXTexture>(Resource::kTypeTexture);
    GFXTexture *lut = Make<GFXTexture>(Resource::kTypeTexture);
    lut->SetDepth(4);
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    // Focus between the default clip planes 0.1 and 1000.
    float const focusMin = (10.0f - 0.1f) / (1000.0f - 0.1f);
    // A distance d becomes (d - near) / (far - near): 10 gives 9.9 / 999.9, about 0.0099, and 500
    // gives 499.9 / 999.9, about 0.49995.
    float const focusMax = (500.0f - 0.1f) / (1000.0f - 0.1f);
    struct Case
    {
        char const *sName;
        // Runs on a new scene and camera, so whatever it leaves alone still has its starting
        // value.
        std::function<void(Scene &, ObjectCameraAttributes &)> fSet;
        // The complete list of effects expected on, not a selection.
        std::vector<T::FSFXType> aEnabled;
        // The parameters worth comparing, not necessarily all of the effect's. Some were not set
        // by the case and so pin down a starting value.
        Params aParams;
    };
    // Many effects have a second case that misses one condition, such as a missing texture or a
    // value at its limit, and expects nothing to be on.
    Case const cases[] = {
        {"nothing set", [](Scene &, ObjectCameraAttributes &) {}, {}, {}},
        {"levels",
         [](Scene &s, ObjectCameraAttributes &) {
             // Green is left alone, so the 1.0 expected for it is the scene's starting value.
             s.SetLevelsMaster(0.5f), s.SetLevelsRed(2.0f), s.SetLevelsBlue(0.5f);
         },
         {T::kFSFXTypeLevels},
         {{T::kFSFXParameterLevelsMaster, 0.5f},
          {T::kFSFXParameterLevelsRed, 2.0f},
          {T::kFSFXParameterLevelsGreen, 1.0f},
          {T::kFSFXParameterLevelsBlue, 0.5f}}},
        {"levels at the threshold",
         [](Scene &s, ObjectCameraAttributes &) { s.SetLevelsMaster(0.001f); },
         {},
         {}},
        {"saturation",
         [](Scene &s, ObjectCameraAttributes &) { s.SetSaturationMaster(0.5f), s.SetSaturationGreen(0.25f); },
         {T::kFSFXTypeSaturation},
         {{T::kFSFXParameterSaturationMaster, 0.5f}, {T::kFSFXParameterSaturationGreen, 0.25f}}},
        {"depth blur focused between the planes",
         [](Scene &, ObjectCameraAttributes &c) {
             c.SetDepthBlurAmount(0.5f), c.SetDepthBlurFocusMin(10.0f), c.SetDepthBlurFocusMax(500.0f);
         },
         {T::kFSFXTypeDepthBlur},
         {{T::kFSFXParameterDepthBlurAmount, 0.5f},
          {T::kFSFXParameterDepthBlurFocusMin, focusMin},
          {T::kFSFXParameterDepthBlurFocusMax, focusMax},
          {T::kFSFXParameterDepthBlurClipMin, 0.1f},
          {T::kFSFXParameterDepthBlurClipMax, 1000.0f}}},
        {"depth blur focused on the whole range",
         [](Scene &, ObjectCameraAttributes &c) {
             // The focus range 0 to 2000 contains both clip planes, so nothing visible would be
             // blurred and the effect stays off despite its amount of 0.5.
             c.SetDepthBlurAmount(0.5f), c.SetDepthBlurFocusMin(0.0f), c.SetDepthBlurFocusMax(2000.0f);
         },
         {},
         {}},
        {"distortion",
         [](Scene &, ObjectCameraAttributes &c) {
             c.SetDistortionAmount(0.5f), c.SetDistortionAmplitude(0.5f), c.SetDistortionFrequency(3.0f);
             c.SetDistortionTiling(2.0f);
         },
         {T::kFSFXTypeDistortion},
         {{T::kFSFXParameterDistortionAmount, 0.5f},
          {T::kFSFXParameterDistortionAmplitude, 0.5f},
          {T::kFSFXParameterDistortionFrequency, 3.0f},
          {T::kFSFXParameterDistortionTiling, 2.0f}}},
        {"distortion too weak",
         [](Scene &, ObjectCameraAttributes &c) {
             // A full amount is not enough: the tiny amplitude alone keeps the effect off.
             c.SetDistortionAmount(1.0f), c.SetDistortionAmplitude(0.001f);
         },
         {},
         {}},
        {"distortion map",
         [map](Scene &, ObjectCameraAttributes &c) {
             c.SetDistortionMapAmount(1.0f), c.SetDistortionMapAmplitude(0.5f),
                 c.SetDistortionMapTexture(map);
             // The wrap mode is set as an integer and arrives as the float 2.0, like the other
             // parameters.
             c.SetDistortionMapWrapU(2), c.SetDistortionMapScaleY(3.0f);
         },
         {T::kFSFXTypeDistortionMap},
         {{T::kFSFXParameterDistortionMapAmplitude, 0.5f},
          {T::kFSFXParameterDistortionMapWrapU, 2.0f},
          {T::kFSFXParameterDistortionMapScaleY, 3.0f}}},
        {"distortion map without a map",
         [](Scene &, ObjectCameraAttributes &c) {
             c.SetDistortionMapAmount(1.0f), c.SetDistortionMapAmplitude(0.5f);
         },
         {},
         {}},
        {"distortion mesh",
         [mesh](Scene &, ObjectCameraAttributes &c) {
             c.SetDistortionMesh(mesh), c.SetDistortionMeshEnabled(true),
                 c.SetDistortionMeshClearBefore(true);
             // The colour byte is scaled by 1 / 255, so 51 arrives as 0.2; red was not set and
             // arrives as 0.
             c.SetDistortionMeshClearBlue(51);
         },
         {T::kFSFXTypeDistortionMesh},
         {{T::kFSFXParameterDistortionMeshClearBefore, 1.0f},
          {T::kFSFXParameterDistortionMeshClearRed, 0.0f},
          {T::kFSFXParameterDistortionMeshClearBlue, 51 * 0.003921569f}}},
        {"distortion mesh switched off",
         [mesh](Scene &, ObjectCameraAttributes &c) {
             // The mesh is still attached here, so the flag alone must keep the effect off and the
             // target's mesh null.
             c.SetDistortionMesh(mesh), c.SetDistortionMeshEnabled(false);
         },
         {},
         {}},
        {"velocity blur",
         [](Scene &, ObjectCameraAttributes &c) { c.SetVelocityBlurAmount(0.5f); },
         {T::kFSFXTypeVelocityBlur},
         {{T::kFSFXParameterVelocityBlurAmount, 0.5f}}},
        {"motion blur",
         [](Scene &, ObjectCameraAttributes &c) { c.SetMotionBlurAmount(0.75f); },
         {T::kFSFXTypeMotionBlur},
         {{T::kFSFXParameterMotionBlurAmount, 0.75f}}},
        {"bloom",
         [](Scene &s, ObjectCameraAttributes &) {
             // Coloring and motion blur are not set; the 0.5 and 0.25 expected for them are
             // starting values.
             s.SetBloomExposure(1.5f), s.SetBloomThreshold(0.5f), s.SetBloomBlurPasses(2.0f);
         },
         {T::kFSFXTypeBloom},
         {{T::kFSFXParameterBloomExposure, 1.5f},
          {T::kFSFXParameterBloomThreshold, 0.5f},
          {T::kFSFXParameterBloomBlurPasses, 2.0f},
          {T::kFSFXParameterBloomColoring, 0.5f},
          {T::kFSFXParameterBloomMotionBlur, 0.25f}}},
        {"bloom with nothing bright enough",
         [](Scene &s, ObjectCameraAttributes &) { s.SetBloomExposure(1.5f), s.SetBloomThreshold(1.0f); },
         {},
         {}},
        {"monochrome",
         [](Scene &s, ObjectCameraAttributes &) { s.SetMonochromeMaster(0.5f), s.SetMonochromeRed(0.3f); },
         {T::kFSFXTypeMonochrome},
         {{T::kFSFXParameterMonochromeMaster, 0.5f}, {T::kFSFXParameterMonochromeRed, 0.3f}}},
        {"negative contrast",
         [](Scene &s, ObjectCameraAttributes &) { s.SetContrastMaster(-0.5f); },
         {T::kFSFXTypeContrast},
         {{T::kFSFXParameterContrastMaster, -0.5f}}},
        {"gamma 2",
         [](Scene &s, ObjectCameraAttributes &) { s.SetGammaMaster(2.0f); },
         {T::kFSFXTypeGamma},
         {{T::kFSFXParameterGammaMaster, 2.0f}}},
        {"gamma 0", [](Scene &s, ObjectCameraAttributes &) { s.SetGammaMaster(0.0f); }, {}, {}},
        {"colour grading",
         [lut](Scene &s, ObjectCameraAttributes &) {
             s.SetColorGradingMaster(0.5f), s.SetColorGradingLUT(lut),
                 s.SetColorGradingLUTCrossfadeTime(2.0f);
             // The crossfade parameter is the cursor divided by the time: 1.0 / 2.0 = 0.5.
             s.SetColorGradingLUTCrossfadeCursor(1.0f);
         },
         {T::kFSFXTypeColorGrading},
         {{T::kFSFXParameterColorGradingMaster, 0.5f},
          {T::kFSFXParameterColorGradingCrossfade, 0.5f},
          {T::kFSFXParameterColorGradingLUTFilteringMode, 1.0f}}},
        {"colour grading without a table",
         [](Scene &s, ObjectCameraAttributes &) { s.SetColorGradingMaster(0.5f); },
         {},
         {}},
        {"ambient occlusion",
         [](Scene &s, ObjectCameraAttributes &) { s.SetSSAOMaster(2.0f), s.SetSSAOSamples(24.0f); },
         {T::kFSFXTypeSSAO},
         {{T::kFSFXParameterSSAOMaster, 2.0f},
          {T::kFSFXParameterSSAODistance, 0.75f},
          {T::kFSFXParameterSSAOSamples, 24.0f},
          {T::kFSFXParameterSSAOClipMin, 0.1f},
          {T::kFSFXParameterSSAOClipMax, 1000.0f}}},
        {"depth outline",
         [](Scene &s, ObjectCameraAttributes &) {
             s.SetDepthOutlineMaster(0.5f), s.SetDepthOutlineGreen(1.0f);
         },
         {T::kFSFXTypeDepthOutline},
         {{T::kFSFXParameterDepthOutlineMaster, 0.5f},
          {T::kFSFXParameterDepthOutlineThickness, 1.0f},
          {T::kFSFXParameterDepthOutlineGreen, 1.0f},
          {T::kFSFXParameterDepthOutlineClipMax, 1000.0f}}},
        {"depth outline without thickness",
         [](Scene &s, ObjectCameraAttributes &) {
             // Thickness starts at 1.0, as the case before shows, so it has to be set to 0 to
             // switch the outline off.
             s.SetDepthOutlineMaster(0.5f), s.SetDepthOutlineThickness(0.0f);
         },
         {},
         {}},
        {"head-mounted display warp",
         [](Scene &, ObjectCameraAttributes &c) {
             // No amount or flag is set in this case: the warp's own values are enough to switch
             // it on.
             c.SetHMDWarpDistortionParams(Vector4(1.0f, 0.2f, 0.0f, 0.0f));
             c.SetHMDWarpLensCenter(Vector2(0.25f, 0.5f)), c.SetHMDWarpScaleOut(Vector2(2.0f, 3.0f));
         },
         {T::kFSFXTypeHMDWarp},
         {{T::kFSFXParameterHMDWarpDistortionParamsX, 1.0f},
          {T::kFSFXParameterHMDWarpDistortionParamsY, 0.2f},
          {T::kFSFXParameterHMDWarpLensCenterX, 0.25f},
          {T::kFSFXParameterHMDWarpLensCenterY, 0.5f},
          {T::kFSFXParameterHMDWarpScaleOutY, 3.0f}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        NewScene();
        // Fetched after NewScene, which has just replaced the camera.
        ObjectCameraAttributes *camera = pCamera->GetCameraAttributes();
        c.fSet(*pScene, *camera);
        // Takes only the camera; the scene is the one made current by the draw in NewScene.
        ASSERT_TRUE(pRenderer->PrepareFSFX(pCamera));
        EXPECT_EQ(Enabled(), c.aEnabled);
        for (auto const &[parameter, value] : c.aParams)
            EXPECT_FLOAT_EQ(target->GetFSFXParameter(parameter), value) << parameter;
        bool const hasMap = target->IsFSFXEnabled(T::kFSFXTypeDistortionMap);
        // Unlike the float parameters, the map and the mesh are expected to be null whenever their
        // effect is off.
        EXPECT_EQ(target->GetFSFXDistortionMapTexture(), hasMap ? map : nullptr);
        bool const hasMesh = target->IsFSFXEnabled(T::kFSFXTypeDistortionMesh);
        EXPECT_EQ(target->GetFSFXDistortionMesh(), hasMesh ? mesh : nullptr);
        if (target->IsFSFXEnabled(T::kFSFXTypeColorGrading)) {
            EXPECT_EQ(target->GetFSFXColorGradingLookUpTexture(0), lut);
        }
        if (target->IsFSFXEnabled(T::kFSFXTypeVelocityBlur)) {
            // The camera computed this matrix during NewScene's draw, and no case with velocity
            // blur changes the camera's view afterwards.
            EXPECT_TRUE(RendererFSFXSameMatrix(target->GetFSFXViewProjMatrix(), camera->GetViewProjMatrix()));
        }
        if (target->IsFSFXEnabled(T::kFSFXTypeSSAO)) {
            EXPECT_TRUE(RendererFSFXSameMatrix(target->GetFSFXProjMatrix(), camera->GetProjMatrix()));
        }

        // Without a scene every effect is off.
        pRenderer->Draw(static_cast<Scene *>(nullptr), true);
        // pScene still keeps the camera alive with the case's settings, so only the missing
        // current scene can turn the effects off. The call itself must still succeed.
        ASSERT_TRUE(pRenderer->PrepareFSFX(pCamera));
        EXPECT_EQ(Enabled(), std::vector<T::FSFXType>{});
        EXPECT_EQ(target->GetFSFXDistortionMapTexture(), nullptr);
    }
}

// An effect switched off keeps its last parameters; coinciding clip
// planes give focus values of 0 rather than a division by zero.
TEST_F(RendererFSFX, ParametersOutliveTheirEffect)
{
    pScene->SetLevelsMaster(0.5f);
    ASSERT_TRUE(pRenderer->PrepareFSFX(pCamera));
    pScene->SetLevelsMaster(0.0f);
    ASSERT_TRUE(pRenderer->PrepareFSFX(pCamera));
    EXPECT_FALSE(target->IsFSFXEnabled(T::kFSFXTypeLevels));
    // Exact equality holds because 0.5 has an exact float representation and is passed on
    // unscaled.
    EXPECT_EQ(target->GetFSFXParameter(T::kFSFXParameterLevelsMaster), 0.5f);

    ObjectCameraAttributes *camera = pCamera->GetCameraAttributes();
    camera->SetClipMin(5.0f);
    // The range is now 5 - 5 = 0, so a focus of 10 would otherwise be (10 - 5) / 0.
    camera->SetClipMax(5.0f);
    camera->SetDepthBlurAmount(0.5f);
    camera->SetDepthBlurFocusMin(10.0f);
    ASSERT_TRUE(pRenderer->PrepareFSFX(pCamera));
    // Equal planes do not disable the blur, so its focus parameters are really taken and the zeros
    // below are not left over from an effect that stayed off.
    EXPECT_TRUE(target->IsFSFXEnabled(T::kFSFXTypeDepthBlur));
    EXPECT_EQ(target->GetFSFXParameter(T::kFSFXParameterDepthBlurFocusMin), 0.0f);
    EXPECT_EQ(target->GetFSFXParameter(T::kFSFXParameterDepthBlurFocusMax), 0.0f);
}

} // namespace Tovarin::EngineCore
