#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using DeviceTest::RecordingHardware;
using T = GFXRenderTarget;

// The kernel's null device (64 x 64) with recorded hardware objects,
// render-target objects included, standing in for the OpenGL back end.
class RenderTargetFSFX : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &RecordingHardware::TableWithRenderTargets());
        target = device->GetDefaultRenderTarget();
        ASSERT_NE(target, nullptr);
        GiveEffectCaps(device->GetCaps());
    }
    void TearDown() override
    {
        target->EnableOffscreenRendering(false);
        target->EnableFSFXSupport(false);
        BufferFixture::TearDown();
    }

    // What every effect needs.
    static void GiveEffectCaps(GFXDeviceCaps &caps)
    {
        caps.multitexture = 1;
        caps.npotTextures = 1;
        caps.rectangleTextures = 0;
        caps.framebufferObjects = 1;
        caps.depthTextures = 1;
        caps.depthEffects = 1;
        caps.drawBuffers = 1;
        caps.fragmentPrograms = 1;
        caps.colorFormat16 = GFXTexture::kFormatR5G6B5;
        caps.colorFormat32 = GFXTexture::kFormatRGBA8;
    }

    std::vector<T::FSFXType> Supported() const
    {
        std::vector<T::FSFXType> out;
        for (uint32_t type = 0; type < T::kFSFXTypeCount; ++type)
            if (target->IsFSFXSupported(type))
                out.push_back(T::FSFXType(type));
        return out;
    }

    void EnableOnly(std::vector<T::FSFXType> const &types)
    {
        for (uint32_t type = 0; type < T::kFSFXTypeCount; ++type)
            target->EnableFSFX(T::FSFXType(type), false);
        for (T::FSFXType type : types)
            ASSERT_TRUE(target->EnableFSFX(type, true)) << type;
    }

    // The handles of the framebuffer objects made since the calls were
    // last cleared, in order.
    static std::vector<GFXHandle> MadeFramebuffers()
    {
        std::vector<GFXHandle> out;
        for (std::string const &call : RecordingHardware::aCalls)
            if (call.rfind("CreateFBO ", 0) == 0 && call != "CreateFBO failed")
                out.push_back(std::stoul(call.substr(10)));
        return out;
    }

    // The framebuffer-object calls recorded since the last Reset.
    static std::vector<std::string> FramebufferCalls()
    {
        std::vector<std::string> out;
        for (std::string const &call : RecordingHardware::aCalls)
            if (call.find("FBO") != std::string::npos)
                out.push_back(call);
        return out;
    }

    GFXRenderTarget *target = nullptr;
};

std::vector<T::FSFXType> const kAllEffects = {
    T::kFSFXTypeBloom,          T::kFSFXTypeLevels,         T::kFSFXTypeSaturation,
    T::kFSFXTypeMotionBlur,     T::kFSFXTypeMonochrome,     T::kFSFXTypeDepthBlur,
    T::kFSFXTypeSSAO,           T::kFSFXTypeDistortion,     T::kFSFXTypeDepthOutline,
    T::kFSFXTypeContrast,       T::kFSFXTypeVelocityBlur,   T::kFSFXTypeDistortionMap,
    T::kFSFXTypeDistortionGrid, T::kFSFXTypeDistortionMesh, T::kFSFXTypeGamma,
    T::kFSFXTypeColorGrading,   T::kFSFXTypeHMDWarp};

} // namespace

// Which effects a render target supports follows from the device's
// capabilities, the window and the surface size; enabling an effect the
// device cannot do leaves it off.
TEST_F(RenderTargetFSFX, SupportPerCapabilitySet)
{
    std::vector<T::FSFXType> const allButDepth = {
        T::kFSFXTypeBloom,          T::kFSFXTypeLevels,         T::kFSFXTypeSaturation,
        T::kFSFXTypeMotionBlur,     T::kFSFXTypeMonochrome,     T::kFSFXTypeDistortion,
        T::kFSFXTypeContrast,       T::kFSFXTypeVelocityBlur,   T::kFSFXTypeDistortionMap,
        T::kFSFXTypeDistortionGrid, T::kFSFXTypeDistortionMesh, T::kFSFXTypeGamma,
        T::kFSFXTypeColorGrading,   T::kFSFXTypeHMDWarp};
    std::vector<T::FSFXType> allButSSAO = kAllEffects;
    allButSSAO.erase(allButSSAO.begin() + T::kFSFXTypeSSAO);
    std::vector<T::FSFXType> const tintsOnly = {T::kFSFXTypeLevels, T::kFSFXTypeSaturation};
    struct Case
    {
        char const *sName;
        std::function<void(GFXDeviceCaps &)> fCaps;
        bool bMultisampled;
        uint16_t iWidth;
        uint16_t iHeight;
        bool bEnable;
        bool bResult;
        std::vector<T::FSFXType> aSupported;
    };
    Case const cases[] = {
        {"every capability", [](GFXDeviceCaps &) {}, false, 64, 64, true, true, kAllEffects},
        {"rectangle textures in place of any size",
         [](GFXDeviceCaps &c) { c.npotTextures = 0, c.rectangleTextures = 1; }, false, 64, 64, true, true,
         kAllEffects},
        {"multisampled window", [](GFXDeviceCaps &) {}, true, 64, 64, true, true, allButDepth},
        {"no depth textures", [](GFXDeviceCaps &c) { c.depthTextures = 0; }, false, 64, 64, true, true,
         allButDepth},
        {"no depth sampling", [](GFXDeviceCaps &c) { c.depthEffects = 0; }, false, 64, 64, true, true,
         allButDepth},
        {"one draw buffer", [](GFXDeviceCaps &c) { c.drawBuffers = 0; }, false, 64, 64, true, true,
         allButSSAO},
        {"no framebuffer objects", [](GFXDeviceCaps &c) { c.framebufferObjects = 0; }, false, 64, 64, true,
         false, tintsOnly},
        {"power-of-two textures only", [](GFXDeviceCaps &c) { c.npotTextures = 0, c.rectangleTextures = 0; },
         false, 64, 64, true, false, tintsOnly},
        {"no multitexturing", [](GFXDeviceCaps &c) { c.multitexture = 0; }, false, 64, 64, true, false,
         tintsOnly},
        {"15 pixels wide", [](GFXDeviceCaps &) {}, false, 15, 64, true, false, tintsOnly},
        {"15 pixels high", [](GFXDeviceCaps &) {}, false, 64, 15, true, false, tintsOnly},
        {"16 pixels square", [](GFXDeviceCaps &) {}, false, 16, 16, true, true, kAllEffects},
        {"support switched off", [](GFXDeviceCaps &) {}, false, 64, 64, false, true, tintsOnly},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        GiveEffectCaps(device->GetCaps());
        c.fCaps(device->GetCaps());
        device->SetUseMultiSampling(c.bMultisampled);
        target->GetCurrentContext()->SetSurfaceSize(c.iWidth, c.iHeight);
        EXPECT_EQ(target->EnableFSFXSupport(c.bEnable), c.bResult);
        EXPECT_EQ(Supported(), c.aSupported);
        for (T::FSFXType type : kAllEffects) {
            bool const supported = target->IsFSFXSupported(type);
            EXPECT_EQ(target->EnableFSFX(type, true), supported) << type;
            EXPECT_EQ(target->IsFSFXEnabled(type), supported) << type;
        }
    }
    device->SetUseMultiSampling(false);
    target->GetCurrentContext()->SetSurfaceSize(64, 64);
}

// A target starts with its history marked invalid, identity matrices and
// only the tints supported; switching support off again drops the
// history and every effect texture.
TEST_F(RenderTargetFSFX, InitialStateAndRelease)
{
    uint32_t const history = T::kFSFXFlagMotionBlurHistoryInvalid | T::kFSFXFlagBloomHistoryInvalid;
    EXPECT_EQ(target->GetFSFXFlags() & history, history);
    EXPECT_TRUE(target->GetFSFXViewProjMatrix().IsIdentity44());
    EXPECT_TRUE(target->GetFSFXPreviousViewProjMatrix().IsIdentity44());
    EXPECT_TRUE(target->GetFSFXBloomUseHighQualityDownsampling());
    EXPECT_FALSE(target->SetFSFXParameter(T::kFSFXParameterCount, 1.0f));
    EXPECT_TRUE(target->SetFSFXParameter(T::kFSFXParameterGammaMaster, 2.5f));
    EXPECT_EQ(target->GetFSFXParameter(T::kFSFXParameterGammaMaster), 2.5f);

    ASSERT_TRUE(target->EnableFSFXSupport(true));
    ASSERT_TRUE(target->CheckFSFXBlurTextures());
    EXPECT_TRUE(Logged('M', "Created blur textures : 32x32, 16x16, 4x4"));
    ASSERT_TRUE(target->CheckFSFXDrawToCopyTexture(0));
    EXPECT_EQ(target->GetFSFXColorCopyTextureAt(0)->GetWidth(), 64);
    ASSERT_TRUE(target->CheckFSFXDrawToBloomTexture());
    EXPECT_EQ(target->GetFSFXBloomColorTexture()->GetWidth(), 16);

    RecordingHardware::aCalls.clear();
    ASSERT_TRUE(target->EnableFSFXSupport(false));
    EXPECT_EQ(target->GetFSFXColorCopyTextureAt(0), nullptr);
    EXPECT_EQ(target->GetFSFXBlurColorTexture(T::kFSFXBlurHalfA), nullptr);
    EXPECT_EQ(target->GetFSFXBloomColorTexture(), nullptr);
    uint32_t const all = history | T::kFSFXFlagVelocityBlurHistoryInvalid;
    EXPECT_EQ(target->GetFSFXFlags() & all, all);
    // Six blur objects, the bloom object and one framebuffer object go.
    int destroyed = 0;
    for (std::string const &call : RecordingHardware::aCalls)
        destroyed += call.rfind("DestroyRTT", 0) == 0 || call.rfind("DestroyFBO", 0) == 0;
    EXPECT_EQ(destroyed, 8);
}

// Drawing a copy back needs its program: on a back end that has none the
// copy is not drawn and the restore says so.
TEST_F(RenderTargetFSFX, RestoringWithoutAProgramFails)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    ASSERT_TRUE(target->CheckFSFXDrawToCopyTexture(0));
    ASSERT_NE(target->GetFSFXColorCopyTextureAt(0), nullptr);
    // Programs in use, but the back end compiles none.
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    EXPECT_FALSE(target->RestoreFramebufferColorFromCopyTexture());
    EXPECT_FALSE(target->RestoreFramebufferFromCopyTextures());
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    EXPECT_FALSE(target->RestoreFramebufferColorFromCopyTexture());
}

// The offscreen size is the desired one capped at the largest texture, or
// the window's, turned with a screen shown sideways.
TEST_F(RenderTargetFSFX, OffscreenRenderingSizes)
{
    struct Case
    {
        char const *sName;
        uint16_t iDesiredWidth;
        uint16_t iDesiredHeight;
        uint32_t iMaxTexture;
        int16_t iRotation;
        uint16_t iWidth;
        uint16_t iHeight;
    };
    Case const cases[] = {
        {"window size", 0, 0, 4096, 0, 64, 64},
        {"desired size", 100, 40, 4096, 0, 100, 40},
        {"capped at the largest texture", 100, 40, 80, 0, 80, 40},
        {"one side desired", 0, 40, 4096, 0, 64, 40},
        {"turned by 90 degrees", 100, 40, 4096, 90, 40, 100},
        {"turned by -90 degrees", 100, 40, 4096, -90, 40, 100},
        {"turned by 270 degrees", 100, 40, 4096, 270, 40, 100},
        {"upside down", 100, 40, 4096, 180, 100, 40},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->GetCaps().maxTextureSize = c.iMaxTexture;
        device->SetViewportRotation(c.iRotation);
        target->SetOffscreenRenderingDesiredWidth(c.iDesiredWidth);
        target->SetOffscreenRenderingDesiredHeight(c.iDesiredHeight);
        Lines().clear();
        EXPECT_TRUE(target->EnableOffscreenRendering(true));
        EXPECT_TRUE(target->IsOffscreenRenderingInEffect());
        EXPECT_EQ(target->GetOffscreenRenderingActualWidth(), c.iWidth);
        EXPECT_EQ(target->GetOffscreenRenderingActualHeight(), c.iHeight);
        EXPECT_TRUE(Logged('M', "Enabled offscreen rendering : " + std::to_string(c.iWidth) + "x" +
                                    std::to_string(c.iHeight)));
        // Both buffers are made at that size.
        EXPECT_EQ(target->GetFSFXColorCopyTextureAt(1)->GetWidth(), c.iWidth);
        EXPECT_EQ(target->GetFSFXColorCopyTextureAt(1)->GetHeight(), c.iHeight);
        EXPECT_FALSE(target->EnableOffscreenRendering(false));
        EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
    }
    device->SetViewportRotation(0);

    // Without framebuffer objects it is never requested nor in effect; when
    // its buffers cannot be made it does not take effect.
    device->GetCaps().framebufferObjects = 0;
    EXPECT_FALSE(target->SupportOffscreenRendering());
    EXPECT_FALSE(target->EnableOffscreenRendering(true));
    EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
    GiveEffectCaps(device->GetCaps());
    target->EnableFSFXSupport(true);
    RecordingHardware::bResult = false;
    EXPECT_FALSE(target->EnableOffscreenRendering(true));
    EXPECT_FALSE(target->IsOffscreenRenderingInEffect());
    RecordingHardware::bResult = true;
}

// Ambient occlusion draws the scene offscreen with its normals even when
// the client did not ask, and that image is shown; when it goes off, so
// does the offscreen rendering it forced.
TEST_F(RenderTargetFSFX, AmbientOcclusionForcesOffscreenRendering)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    EnableOnly({T::kFSFXTypeSSAO});
    RecordingHardware::aCalls.clear();
    ASSERT_TRUE(target->PrepareFSFX());
    EXPECT_TRUE(target->IsOffscreenRenderingInEffect());
    EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
    EXPECT_TRUE(target->IsOffscreenRenderingBlitThisFrame());
    EXPECT_TRUE(target->IsFSFXSSAOReady());
    EXPECT_NE(target->GetFSFXFlags() & T::kFSFXFlagDrawnIntoEffectTexture, 0u);
    EXPECT_EQ(target->GetOffscreenRenderingBufferIndex(), 0);
    // Two copy buffers, then the one writing normals too, which is bound.
    std::vector<GFXHandle> const made = MadeFramebuffers();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(FramebufferCalls().back(), "EnableFBO " + std::to_string(made[2]));

    EnableOnly({T::kFSFXTypeLevels});
    ASSERT_TRUE(target->PrepareFSFX());
    EXPECT_FALSE(target->IsOffscreenRenderingInEffect());
    EXPECT_FALSE(target->IsFSFXSSAOReady());
    EXPECT_EQ(target->GetFSFXFlags() & T::kFSFXFlagDrawnIntoEffectTexture, 0u);

    // A client's own offscreen rendering shows only when it asks to blit.
    for (bool blit : {false, true}) {
        target->SetOffscreenRenderingBlitToScreen(blit);
        ASSERT_TRUE(target->EnableOffscreenRendering(true));
        ASSERT_TRUE(target->PrepareFSFX());
        EXPECT_EQ(target->IsOffscreenRenderingBlitThisFrame(), blit);
        EXPECT_TRUE(target->IsOffscreenRenderingInEffect());
    }
}

// The effect that brings the image to the window is the first enabled one
// of a fixed order; the tints and the depth blurs never are, and nothing
// is when an offscreen image is not blitted.
TEST_F(RenderTargetFSFX, FinalEffect)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    struct Case
    {
        char const *sName;
        std::vector<T::FSFXType> aEnabled;
        bool bOffscreen;
        bool bBlit;
        T::FSFXType eFinal;
    };
    Case const cases[] = {
        {"none", {}, false, false, T::kFSFXTypeCount},
        {"never final",
         {T::kFSFXTypeLevels, T::kFSFXTypeSaturation, T::kFSFXTypeDepthBlur, T::kFSFXTypeVelocityBlur,
          T::kFSFXTypeSSAO, T::kFSFXTypeDepthOutline},
         false,
         false,
         T::kFSFXTypeCount},
        {"every effect", kAllEffects, false, false, T::kFSFXTypeHMDWarp},
        {"distortion before bloom",
         {T::kFSFXTypeDistortion, T::kFSFXTypeBloom},
         false,
         false,
         T::kFSFXTypeBloom},
        {"distortion map over distortion",
         {T::kFSFXTypeDistortion, T::kFSFXTypeDistortionMap},
         false,
         false,
         T::kFSFXTypeDistortionMap},
        {"motion blur over gamma",
         {T::kFSFXTypeGamma, T::kFSFXTypeMotionBlur},
         false,
         false,
         T::kFSFXTypeMotionBlur},
        {"colour grading over monochrome",
         {T::kFSFXTypeMonochrome, T::kFSFXTypeColorGrading},
         false,
         false,
         T::kFSFXTypeColorGrading},
        {"monochrome over contrast",
         {T::kFSFXTypeContrast, T::kFSFXTypeMonochrome},
         false,
         false,
         T::kFSFXTypeMonochrome},
        {"mesh over grid",
         {T::kFSFXTypeDistortionGrid, T::kFSFXTypeDistortionMesh},
         false,
         false,
         T::kFSFXTypeDistortionMesh},
        {"offscreen, blitted", {T::kFSFXTypeGamma}, true, true, T::kFSFXTypeGamma},
        {"offscreen, not blitted", {T::kFSFXTypeGamma}, true, false, T::kFSFXTypeCount},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        target->SetOffscreenRenderingBlitToScreen(c.bBlit);
        target->EnableOffscreenRendering(c.bOffscreen);
        EnableOnly(c.aEnabled);
        target->PrepareFSFX();
        EXPECT_EQ(target->FindFinalColorBasedFSFX(), c.eFinal);
    }
}

// Offscreen, each swapping effect draws into the other buffer, the last
// one into the window; with no such effect the driver swaps and the frame
// stays in the buffer it was drawn into. Depth and velocity blur do not
// run offscreen.
TEST_F(RenderTargetFSFX, OffscreenChainsSwapBuffers)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    device->SetUseFragmentPrograms(true);
    target->SetOffscreenRenderingBlitToScreen(true);
    RecordingHardware::aCalls.clear();
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    std::vector<GFXHandle> const buffers = MadeFramebuffers();
    ASSERT_EQ(buffers.size(), 2u);
    auto const bind = [&](int index) { return "EnableFBO " + std::to_string(buffers[index]); };
    struct Case
    {
        char const *sName;
        std::vector<T::FSFXType> aEnabled;
        std::vector<std::string> aCalls;
        uint8_t iIndex;
    };
    Case const cases[] = {
        {"levels only: the driver swaps", {T::kFSFXTypeLevels}, {"DisableFBO"}, 1},
        {"two single-pass effects",
         {T::kFSFXTypeMonochrome, T::kFSFXTypeGamma},
         {"DisableFBO", bind(1), "DisableFBO"},
         0},
        {"distortion then contrast then gamma",
         {T::kFSFXTypeDistortion, T::kFSFXTypeContrast, T::kFSFXTypeGamma},
         {"DisableFBO", bind(1), "DisableFBO", bind(0), "DisableFBO"},
         1},
        {"a final distortion grid reads one buffer and writes the window",
         {T::kFSFXTypeDistortionGrid},
         {"DisableFBO"},
         1},
        {"a distortion grid before the lens warp writes the other buffer",
         {T::kFSFXTypeDistortionGrid, T::kFSFXTypeHMDWarp},
         {"DisableFBO", bind(1), "DisableFBO"},
         0},
        {"depth and velocity blur stay out",
         {T::kFSFXTypeDepthBlur, T::kFSFXTypeVelocityBlur},
         {"DisableFBO"},
         1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        EnableOnly(c.aEnabled);
        RecordingHardware::aCalls.clear();
        ASSERT_TRUE(target->PrepareFSFX());
        // Buffer 0 is bound for the scene.
        EXPECT_EQ(FramebufferCalls(), std::vector<std::string>{bind(0)});
        RecordingHardware::aCalls.clear();
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_EQ(FramebufferCalls(), c.aCalls);
        EXPECT_EQ(target->GetOffscreenRenderingBufferIndex(), c.iIndex);
    }
    EXPECT_FALSE(target->PerformFSFX_VelocityBlur(false));
    EXPECT_FALSE(target->PerformFSFX_DepthBlur(false));
    device->SetUseFragmentPrograms(false);
}

// The single-pass effects are fragment programs: without them each one
// refuses at once, copying nothing and binding no framebuffer.
TEST_F(RenderTargetFSFX, SinglePassEffectsNeedFragmentPrograms)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    device->SetUseFragmentPrograms(false);
    T *t = target;
    std::function<bool()> const passes[] = {
        [t] { return t->PerformFSFX_Monochrome(false); }, [t] { return t->PerformFSFX_Gamma(false); },
        [t] { return t->PerformFSFX_Contrast(false); },   [t] { return t->PerformFSFX_Distortion(false); },
        [t] { return t->PerformFSFX_DistortionMap(false); }, [t] { return t->PerformFSFX_ColorGrading(false); },
        [t] { return t->PerformFSFX_HMDWarp(false); }};
    for (size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(i);
        RecordingHardware::aCalls.clear();
        EXPECT_FALSE(passes[i]());
        EXPECT_TRUE(RecordingHardware::aCalls.empty());
    }
}

// Effects with history forget it each frame they are off.
TEST_F(RenderTargetFSFX, HistoryIsForgottenWhileOff)
{
    ASSERT_TRUE(target->EnableFSFXSupport(true));
    uint32_t const history = T::kFSFXFlagMotionBlurHistoryInvalid | T::kFSFXFlagBloomHistoryInvalid |
                             T::kFSFXFlagVelocityBlurHistoryInvalid;
    EnableOnly({T::kFSFXTypeLevels});
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    EXPECT_EQ(target->GetFSFXFlags() & history, history);
    EXPECT_EQ(target->GetFSFXFlags() & (T::kFSFXFlagColorCopyValid | T::kFSFXFlagDepthCopyValid), 0u);
}
