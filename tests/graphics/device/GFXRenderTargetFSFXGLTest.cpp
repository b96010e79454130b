#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using T = GFXRenderTarget;

constexpr uint16_t kFSFXGLSide = 64;

// The kernel's device on Mesa with full-screen effects and fragment
// programs on. The frame is drawn with scissored clears: a background and
// a square in the middle.
class RenderTargetFSFXGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(
            device->Init(0, 0, iWidth, iHeight, false, false, 0, true, nullptr, false, false, false, false));
        device->EnableVertexPrograms(true);
        device->EnableFragmentPrograms(true);
        target = device->GetDefaultRenderTarget();
        ASSERT_NE(target, nullptr);
    }

    void EnableOnly(std::vector<T::FSFXType> const &types)
    {
        for (uint32_t type = 0; type < T::kFSFXTypeCount; ++type)
            target->EnableFSFX(T::FSFXType(type), false);
        for (T::FSFXType type : types)
            ASSERT_TRUE(target->EnableFSFX(type, true)) << type;
    }

    // Ambient occlusion alone, with eight samples over a scene 0.1 to 100
    // units deep.
    void EnableOcclusionOnly()
    {
        target->SetFSFXParameter(T::kFSFXParameterSSAOMaster, 1.0f);
        target->SetFSFXParameter(T::kFSFXParameterSSAODistance, 0.75f);
        target->SetFSFXParameter(T::kFSFXParameterSSAOSamples, 8.0f);
        target->SetFSFXParameter(T::kFSFXParameterSSAOClipMin, 0.1f);
        target->SetFSFXParameter(T::kFSFXParameterSSAOClipMax, 100.0f);
        target->SetFSFXParameter(T::kFSFXParameterSSAOFadeDistance, 90.0f);
        target->SetFSFXParameter(T::kFSFXParameterSSAOClipDistance, 100.0f);
        EnableOnly({T::kFSFXTypeSSAO});
    }

    // Whether a full-screen pass can begin on the device.
    bool PassesDraw()
    {
        if (!device->DrawSfxBegin())
            return false;
        device->DrawSfxEnd();
        return true;
    }

    static void Fill(uint32_t rgba, int x, int y, int side)
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(x, y, side, side);
        gl.ClearColor(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
                      float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
    }
    // A background with a square of 16 pixels in the middle.
    static void DrawPattern(uint32_t background, uint32_t square)
    {
        Fill(background, 0, 0, kFSFXGLSide);
        Fill(square, 24, 24, 16);
    }

    // The colour at x, y (from the bottom row) of what is bound, as RGBA.
    static uint32_t ReadPixel(int x, int y)
    {
        uint8_t p[4] = {};
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    static std::vector<uint32_t> ReadSamples()
    {
        std::vector<uint32_t> out;
        for (int y = 4; y < kFSFXGLSide; y += 8)
            for (int x = 4; x < kFSFXGLSide; x += 8)
                out.push_back(ReadPixel(x, y));
        return out;
    }
    static int Red(uint32_t rgba) { return int(rgba >> 24); }
    static int Blue(uint32_t rgba) { return int((rgba >> 8) & 0xFF); }

    GFXDevice *device = nullptr;
    GFXRenderTarget *target = nullptr;
    uint16_t iWidth = kFSFXGLSide, iHeight = kFSFXGLSide;
};

// The same on a window whose sides are not powers of two, so that the
// effect textures are rectangles, which every OpenGL program reads.
class RenderTargetFSFXGLRectangles : public RenderTargetFSFXGL
{
protected:
    RenderTargetFSFXGLRectangles()
    {
        iWidth = 80;
        iHeight = 48;
    }
};

bool FSFXGLSameMatrix(Matrix44 const &a, Matrix44 const &b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

} // namespace

// Mesa can do every effect; effects with history forget it each frame
// they are off and take it up after their first frame on.
TEST_F(RenderTargetFSFXGL, SupportAndHistory)
{
    for (uint32_t type = 0; type < T::kFSFXTypeCount; ++type)
        EXPECT_TRUE(target->IsFSFXSupported(type)) << type;
    struct Case
    {
        T::FSFXType eType;
        uint32_t iFlag;
    };
    Case const cases[] = {{T::kFSFXTypeMotionBlur, T::kFSFXFlagMotionBlurHistoryInvalid},
                          {T::kFSFXTypeBloom, T::kFSFXFlagBloomHistoryInvalid},
                          {T::kFSFXTypeVelocityBlur, T::kFSFXFlagVelocityBlurHistoryInvalid}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.eType);
        EnableOnly({});
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_NE(target->GetFSFXFlags() & c.iFlag, 0u);
        EnableOnly({c.eType});
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_EQ(target->GetFSFXFlags() & c.iFlag, 0u);
        EXPECT_EQ(target->GetFSFXFlags() & (T::kFSFXFlagColorCopyValid | T::kFSFXFlagDepthCopyValid), 0u);
    }
}

// The first velocity-blur frame has no previous matrix: it draws nothing
// and only keeps the current one, which the next frame reads.
TEST_F(RenderTargetFSFXGL, VelocityBlurFirstFrameKeepsTheMatrix)
{
    Matrix44 first;
    first.SetIdentity();
    first.m[12] = 0.5f;
    Matrix44 second = first;
    second.m[13] = 0.25f;
    target->SetFSFXParameter(T::kFSFXParameterVelocityBlurAmount, 1.0f);
    EnableOnly({T::kFSFXTypeVelocityBlur});

    DrawPattern(0x202020FFu, 0xFF0000FFu);
    std::vector<uint32_t> const before = ReadSamples();
    target->SetFSFXViewProjMatrix(first);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    EXPECT_EQ(ReadSamples(), before);
    EXPECT_TRUE(FSFXGLSameMatrix(target->GetFSFXPreviousViewProjMatrix(), first));
    EXPECT_EQ(target->GetFSFXFlags() & T::kFSFXFlagVelocityBlurHistoryInvalid, 0u);

    target->SetFSFXViewProjMatrix(second);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    EXPECT_TRUE(FSFXGLSameMatrix(target->GetFSFXPreviousViewProjMatrix(), second));
}

// The first motion-blur frame blends the (still empty) history with
// factor 0, leaving the frame as drawn; the next one mixes the two frames.
TEST_F(RenderTargetFSFXGL, MotionBlurFirstFrameUsesFactorZero)
{
    target->SetFSFXParameter(T::kFSFXParameterMotionBlurAmount, 0.5f);
    EnableOnly({T::kFSFXTypeMotionBlur});
    Fill(0xFF0000FFu, 0, 0, kFSFXGLSide);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    EXPECT_EQ(ReadPixel(32, 32), 0xFF0000FFu);
    ASSERT_TRUE(PassesDraw());

    Fill(0x0000FFFFu, 0, 0, kFSFXGLSide);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    uint32_t const mixed = ReadPixel(32, 32);
    EXPECT_NEAR(Red(mixed), 128, 3);
    EXPECT_NEAR(Blue(mixed), 128, 3);
}

// An amount of 1 or more keeps 0.99 of the history: red under blue gives
// 0.99 x 255 = 252 red and 0.01 x 255 = 3 blue, not the old frame alone.
TEST_F(RenderTargetFSFXGL, MotionBlurAmountIsCappedBelowOne)
{
    target->SetFSFXParameter(T::kFSFXParameterMotionBlurAmount, 2.0f);
    EnableOnly({T::kFSFXTypeMotionBlur});
    Fill(0xFF0000FFu, 0, 0, kFSFXGLSide);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    Fill(0x0000FFFFu, 0, 0, kFSFXGLSide);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    uint32_t const mixed = ReadPixel(32, 32);
    EXPECT_NEAR(Red(mixed), 252, 1);
    EXPECT_NEAR(Blue(mixed), 3, 1);
}

// Levels scales each channel by 1 - master + master x level; saturation
// adds master x level to each. Worked on a grey of 200 with master 0.5:
// red level 1.5 gives 1.25 x 200 = 250, green 1 keeps 200, blue 0.5 gives
// 0.75 x 200 = 150; then saturation 0.5 x (0.1, 0.2, 0.3) adds 13, 26, 38.
TEST_F(RenderTargetFSFXGL, LevelsAndSaturationWorkPerChannel)
{
    target->SetFSFXParameter(T::kFSFXParameterLevelsMaster, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsRed, 1.5f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsGreen, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsBlue, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterSaturationMaster, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterSaturationRed, 0.1f);
    target->SetFSFXParameter(T::kFSFXParameterSaturationGreen, 0.2f);
    target->SetFSFXParameter(T::kFSFXParameterSaturationBlue, 0.3f);
    struct Case
    {
        char const *sName;
        std::vector<T::FSFXType> aEnabled;
        int aExpected[3];
    } const cases[] = {
        {"levels", {T::kFSFXTypeLevels}, {250, 200, 150}},
        {"saturation", {T::kFSFXTypeSaturation}, {213, 226, 238}},
        {"levels, then saturation", {T::kFSFXTypeLevels, T::kFSFXTypeSaturation}, {263, 226, 188}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        EnableOnly(c.aEnabled);
        ASSERT_TRUE(target->PrepareFSFX());
        Fill(0xC8C8C8FFu, 0, 0, kFSFXGLSide);
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        uint32_t const pixel = ReadPixel(32, 32);
        EXPECT_NEAR(Red(pixel), std::min(c.aExpected[0], 255), 2);
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), c.aExpected[1], 2);
        EXPECT_NEAR(Blue(pixel), c.aExpected[2], 2);
    }
}

// Bloom's blur passes are a truncated count: 2.9 blurs as 2 does, and 3
// spreads the light further than 2.
TEST_F(RenderTargetFSFXGL, BloomBlurPassesAreTruncated)
{
    ASSERT_TRUE(PassesDraw());
    target->SetFSFXParameter(T::kFSFXParameterBloomExposure, 2.0f);
    target->SetFSFXParameter(T::kFSFXParameterBloomThreshold, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterBloomColoring, 0.5f);
    EnableOnly({T::kFSFXTypeBloom});
    auto bloomWith = [&](float passes) {
        target->SetFSFXParameter(T::kFSFXParameterBloomBlurPasses, passes);
        DrawPattern(0x000000FFu, 0xFFFFFFFFu);
        EXPECT_TRUE(target->PerformColorBasedFSFX());
        return ReadSamples();
    };
    std::vector<uint32_t> const two = bloomWith(2.0f);
    EXPECT_EQ(bloomWith(2.9f), two);
    EXPECT_NE(bloomWith(3.0f), two);
    EXPECT_NE(bloomWith(0.0f), two);
}

// Bloom spreads a bright square's light onto the dark pixels beside it.
TEST_F(RenderTargetFSFXGL, BloomBrightensBesideABrightSquare)
{
    ASSERT_TRUE(PassesDraw());
    target->SetFSFXParameter(T::kFSFXParameterBloomExposure, 2.0f);
    target->SetFSFXParameter(T::kFSFXParameterBloomThreshold, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterBloomBlurPasses, 2.0f);
    target->SetFSFXParameter(T::kFSFXParameterBloomColoring, 0.5f);
    EnableOnly({T::kFSFXTypeBloom});
    for (bool highQuality : {true, false}) {
        SCOPED_TRACE(highQuality ? "high-quality downsampling" : "plain downsampling");
        target->SetFSFXBloomUseHighQualityDownsampling(highQuality);
        DrawPattern(0x000000FFu, 0xFFFFFFFFu);
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_GT(Red(ReadPixel(43, 32)), 0);
        EXPECT_GT(Red(ReadPixel(32, 20)), 0);
        EXPECT_EQ(ReadPixel(32, 32), 0xFFFFFFFFu);
        // The sixteenth-size blur reaches the far corner of so small a
        // frame, with less light than beside the square.
        EXPECT_LT(Red(ReadPixel(2, 2)), Red(ReadPixel(43, 32)) / 2);
        EXPECT_EQ(Blue(ReadPixel(2, 2)), Red(ReadPixel(2, 2)));
    }
}

// A frame drawn offscreen and blitted shows the same pixels as the frame
// drawn straight into the window.
TEST_F(RenderTargetFSFXGL, OffscreenWithBlitMatchesDirect)
{
    ASSERT_TRUE(PassesDraw());
    target->SetFSFXParameter(T::kFSFXParameterLevelsMaster, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsRed, 1.5f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsGreen, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsBlue, 0.5f);
    EnableOnly({T::kFSFXTypeLevels});

    ASSERT_TRUE(target->PrepareFSFX());
    DrawPattern(0x406080FFu, 0xC0A020FFu);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    std::vector<uint32_t> const direct = ReadSamples();

    Fill(0x00FF00FFu, 0, 0, kFSFXGLSide);
    target->SetOffscreenRenderingBlitToScreen(true);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    ASSERT_TRUE(target->PrepareFSFX());
    DrawPattern(0x406080FFu, 0xC0A020FFu);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    EXPECT_EQ(ReadSamples(), direct);
    target->EnableOffscreenRendering(false);
}

// Colour grading crossfades between the target's two tables: a table that
// turns every colour red and one that turns it blue, mixed half and half,
// give half red and half blue, both offscreen and straight into the window.
TEST_F(RenderTargetFSFXGL, ColourGradingCrossfadesItsTwoTables)
{
    ASSERT_TRUE(PassesDraw());
    auto const table = [](uint8_t r, uint8_t g, uint8_t b) {
        constexpr uint16_t n = 4;
        std::vector<unsigned char> bytes;
        for (uint32_t i = 0; i < uint32_t(n) * n * n; ++i)
            bytes.insert(bytes.end(), {r, g, b});
        GFXTexture *t = nullptr;
        EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
        EXPECT_TRUE(
            t->CreateFromMemory(GFXTexture::kFormatRGB8, GFXTexture::kUsageStatic, 0, n, n, n, bytes.data(), 1, 0));
        return t;
    };
    GFXTexture *red = table(255, 0, 0);
    GFXTexture *blue = table(0, 0, 255);
    target->SetFSFXColorGradingLookUpTexture0(red);
    target->SetFSFXColorGradingLookUpTexture1(blue);
    target->SetFSFXParameter(T::kFSFXParameterColorGradingMaster, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterColorGradingCrossfade, 0.5f);
    target->SetFSFXParameter(T::kFSFXParameterColorGradingLUTFilteringMode, 1.0f);
    EnableOnly({T::kFSFXTypeColorGrading});
    target->SetOffscreenRenderingBlitToScreen(true);
    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "in the window");
        target->EnableOffscreenRendering(offscreen);
        ASSERT_EQ(target->IsOffscreenRenderingEnabled(), offscreen);
        ASSERT_TRUE(target->PrepareFSFX());
        DrawPattern(0x406080FFu, 0xC0A020FFu);
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        for (uint32_t pixel : {ReadPixel(32, 32), ReadPixel(4, 4)}) {
            EXPECT_NEAR(Red(pixel), 128, 3) << std::hex << pixel;
            EXPECT_NEAR(int((pixel >> 16) & 0xFF), 0, 3) << std::hex << pixel;
            EXPECT_NEAR(Blue(pixel), 128, 3) << std::hex << pixel;
        }
    }
    target->EnableOffscreenRendering(false);
    target->SetFSFXColorGradingLookUpTexture0(nullptr);
    target->SetFSFXColorGradingLookUpTexture1(nullptr);
    red->Release();
    blue->Release();
}

// Ambient occlusion alone renders the scene offscreen, with its normals,
// and shows the result although the client asked for no blitting. The
// frame's sides are powers of two, so its textures are not rectangles and
// OpenGL has no occlusion program for them: the frame must be shown as
// drawn, not multiplied by an occlusion image that was never drawn.
TEST_F(RenderTargetFSFXGL, AmbientOcclusionForcesOffscreenRendering)
{
    EnableOcclusionOnly();
    Fill(0x00FF00FFu, 0, 0, kFSFXGLSide);
    ASSERT_TRUE(target->PrepareFSFX());
    EXPECT_TRUE(target->IsOffscreenRenderingInEffect());
    EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
    EXPECT_TRUE(target->IsOffscreenRenderingBlitThisFrame());
    EXPECT_TRUE(target->IsFSFXSSAOReady());
    // The scene goes into the offscreen buffer, not the window.
    DrawPattern(0x000000FFu, 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(32, 32), 0xFF0000FFu);
    ASSERT_TRUE(target->PerformDepthBasedFSFX());
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    // Shown in the window: the square, darkened at most by the occlusion,
    // and no trace of the window's green.
    uint32_t const square = ReadPixel(32, 32);
    EXPECT_GT(Red(square), 0);
    EXPECT_EQ((square >> 16) & 0xFF, 0u);
    EXPECT_EQ((ReadPixel(2, 2) >> 16) & 0xFF, 0u);
}

// Offscreen, a distortion grid as the last effect draws the frame through
// its grid into the window; a grid mirroring u shows a square on the left
// on the right, and nothing of what the window held before.
TEST_F(RenderTargetFSFXGL, OffscreenFinalDistortionGridWritesTheWindow)
{
    GFXVertexBuffer *grid = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPT, GFXVertexBuffer::kUsageStatic, 0, 6, &grid));
    ASSERT_TRUE(grid->Lock(GFXVertexBuffer::kLockWrite, 0, 6, GFXVertexBuffer::kLockOptionNone));
    float const corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < 6; ++i) {
        grid->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
        grid->SetTexCoord(i, 0, 1.0f - corners[i][0], corners[i][1]);
    }
    grid->Unlock();
    target->SetFSFXDistortionGridVB(grid);
    grid->Release();
    EnableOnly({T::kFSFXTypeDistortionGrid});

    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "in the window");
        Fill(0x00FF00FFu, 0, 0, kFSFXGLSide);
        target->SetOffscreenRenderingBlitToScreen(true);
        ASSERT_EQ(target->EnableOffscreenRendering(offscreen), offscreen);
        ASSERT_TRUE(target->PrepareFSFX());
        Fill(0x0000FFFFu, 0, 0, kFSFXGLSide);
        Fill(0xFF0000FFu, 8, 24, 16);
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_EQ(ReadPixel(kFSFXGLSide - 1 - 16, 32), 0xFF0000FFu);
        EXPECT_EQ(ReadPixel(16, 32), 0x0000FFFFu);
        EXPECT_EQ(ReadPixel(2, 60), 0x0000FFFFu);
    }
    target->EnableOffscreenRendering(false);
}

// The frame's copies: copy 0 of the window, taken again only when asked
// or no longer valid; offscreen, a copy of the current buffer in the other
// buffer's texture.
TEST_F(RenderTargetFSFXGL, CopiesOfTheFrame)
{
    struct Case
    {
        char const *sName;
        bool bDepth;
        uint32_t iFlag;
    };
    Case const cases[] = {{"colour", false, T::kFSFXFlagColorCopyValid},
                          {"depth", true, T::kFSFXFlagDepthCopyValid}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        auto get = [&](bool refresh) {
            return c.bDepth ? target->GetFSFXDepthCopyTexture(refresh)
                            : target->GetFSFXColorCopyTexture(refresh);
        };
        GFXTexture *copy = get(false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetWidth(), kFSFXGLSide);
        EXPECT_NE(target->GetFSFXFlags() & c.iFlag, 0u);
        EXPECT_EQ(get(false), copy);
        EXPECT_EQ(get(true), copy);
        target->InvalidateFSFXColorCopyTexture();
        target->InvalidateFSFXDepthCopyTexture();
        EXPECT_EQ(target->GetFSFXFlags() & c.iFlag, 0u);
    }
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    ASSERT_TRUE(target->PrepareFSFX());
    EXPECT_EQ(target->GetFSFXColorCopyTexture(false), target->GetFSFXColorCopyTextureAt(1));
    EXPECT_EQ(target->GetFSFXDepthCopyTexture(false), target->GetFSFXDepthCopyTextureAt(1));
    target->EnableOffscreenRendering(false);
}

// Where the occlusion program can read the frame's textures, the frame
// shown is the frame times its occlusion: the square comes out darkened
// but still red, and the scene goes on in buffer 0.
TEST_F(RenderTargetFSFXGLRectangles, AmbientOcclusionDarkensTheFrameShown)
{
    EnableOcclusionOnly();
    Fill(0x00FF00FFu, 0, 0, iWidth);
    ASSERT_TRUE(target->PrepareFSFX());
    ASSERT_TRUE(target->IsFSFXSSAOReady());
    DrawPattern(0x000000FFu, 0xFF0000FFu);
    ASSERT_TRUE(target->PerformDepthBasedFSFX());
    EXPECT_EQ(target->GetOffscreenRenderingBufferIndex(), 0);
    ASSERT_TRUE(target->PerformColorBasedFSFX());
    uint32_t const square = ReadPixel(32, 32);
    EXPECT_GT(Red(square), 0);
    EXPECT_LT(Red(square), 0xFF);
    EXPECT_EQ((square >> 16) & 0xFF, 0u);
    EXPECT_EQ((ReadPixel(60, 4) >> 16) & 0xFF, 0u);
}

// Depth outline, in the window and offscreen (where it reads a copy of the
// scene's depth rather than the depth texture being drawn into): a square
// nearer than the background gets the outline's colour on its border, and
// neither its inside nor the background changes.
TEST_F(RenderTargetFSFXGLRectangles, DepthOutlineDrawsTheSquaresBorder)
{
    auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineMaster, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineThreshold, 0.3f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineThickness, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineFadeDistance, 1000.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineClipDistance, 2000.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineRed, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineGreen, 0.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineBlue, 0.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineClipMin, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineClipMax, 101.0f);
    EnableOnly({T::kFSFXTypeDepthOutline});
    target->SetOffscreenRenderingBlitToScreen(true);
    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "in the window");
        ASSERT_EQ(target->EnableOffscreenRendering(offscreen), offscreen);
        ASSERT_TRUE(target->PrepareFSFX());
        gl.DepthMask(GL_TRUE);
        Fill(0x404040FFu, 0, 0, iWidth);
        gl.ClearDepth(0.5);
        Fill(0x404040FFu, 24, 16, 16);
        gl.ClearDepth(1.0);
        ASSERT_TRUE(target->PerformDepthBasedFSFX());
        ASSERT_TRUE(target->PerformColorBasedFSFX());
        EXPECT_EQ(ReadPixel(24, 24), 0xFF0000FFu);
        EXPECT_EQ(ReadPixel(39, 24), 0xFF0000FFu);
        EXPECT_EQ(ReadPixel(32, 24), 0x404040FFu);
        EXPECT_EQ(ReadPixel(22, 24), 0x404040FFu);
        EXPECT_EQ(ReadPixel(60, 40), 0x404040FFu);
    }
    target->EnableOffscreenRendering(false);

    // A master above 0.999 reaches the pass as 0.999.
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineMaster, 5.0f);
    ASSERT_TRUE(target->PrepareFSFX());
    ASSERT_TRUE(target->PerformDepthBasedFSFX());
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetFragmentProgramConstant(1).aValues[3], 0.999f);
}

// On a frame with power-of-two sides the effect textures are not
// rectangles, and OpenGL has no lens warp, velocity blur, depth outline or
// FXAA program for them. An effect that cannot draw must leave the frame
// shown as drawn, in the window and offscreen alike, also when it is the
// effect that would have brought the offscreen image to the window.
TEST_F(RenderTargetFSFXGL, EffectsWithoutAProgramShowTheFrameAsDrawn)
{
    struct Case
    {
        char const *sName;
        T::FSFXType eType;
        bool bAntialiasing;
    };
    Case const cases[] = {
        {"lens warp", T::kFSFXTypeHMDWarp, false},
        {"velocity blur", T::kFSFXTypeVelocityBlur, false},
        {"depth outline", T::kFSFXTypeDepthOutline, false},
        {"FXAA after levels", T::kFSFXTypeLevels, true},
    };
    target->SetFSFXParameter(T::kFSFXParameterVelocityBlurAmount, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineMaster, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineClipMin, 1.0f);
    target->SetFSFXParameter(T::kFSFXParameterDepthOutlineClipMax, 101.0f);
    target->SetFSFXParameter(T::kFSFXParameterLevelsMaster, 0.0f);
    target->SetOffscreenRenderingBlitToScreen(true);
    for (Case const &c : cases) {
        EnableOnly({c.eType});
        for (bool offscreen : {false, true}) {
            SCOPED_TRACE(std::string(c.sName) + (offscreen ? ", offscreen" : ", in the window"));
            ASSERT_EQ(target->EnableOffscreenRendering(offscreen), offscreen);
            // Two frames: velocity blur draws from its second frame on.
            for (int frame = 0; frame < 2; ++frame) {
                Fill(0x00FF00FFu, 0, 0, kFSFXGLSide);
                ASSERT_TRUE(target->PrepareFSFX());
                DrawPattern(0x406080FFu, 0xC0A020FFu);
                ASSERT_TRUE(target->PerformDepthBasedFSFX());
                ASSERT_TRUE(target->PerformColorBasedFSFX());
                if (c.bAntialiasing)
                    target->PerformFSAA();
            }
            EXPECT_EQ(ReadPixel(4, 4), 0x406080FFu);
            EXPECT_EQ(ReadPixel(32, 32), 0xC0A020FFu);
            EXPECT_EQ(ReadPixel(60, 60), 0x406080FFu);
        }
    }
    target->EnableOffscreenRendering(false);
}
