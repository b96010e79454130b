/*
 * Renders small scenes through the real OpenGL device and judges them by the pixels read back. The
 * fixture opens a window on the fixed-function pipeline, then makes a renderer, a scene and a
 * camera; tests add textures, turn the camera, draw, and read back single pixels or the whole
 * target. Opening and closing the device is kept apart from SetUp and TearDown, so a test can
 * reopen it at another size halfway through. Colours are 32-bit RGBA with red in the top byte;
 * drawn colours are compared with a tolerance, the black background exactly.
 */
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "platform/gl/GLEntryPoints.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/renderer/RendererBoxSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// The pixel positions in the tests follow from this 64 x 48 size and its 4:3 shape, so a change
// here means working them out again.
constexpr uint16_t kMapsGLWidth = 64;
constexpr uint16_t kMapsGLHeight = 48;
// A quarter turn in radians.
constexpr float kMapsGLHalfPi = 1.5707963f;

// Sky box face colours, one per face.
constexpr uint32_t kMapsGLNegativeZ = 0xC02010FFu;
// The six colours must stay distinct, because the sky box test counts how many different pixels
// its turns produce.
constexpr uint32_t kMapsGLPositiveX = 0x10C020FFu;
constexpr uint32_t kMapsGLPositiveZ = 0x2010C0FFu;
constexpr uint32_t kMapsGLNegativeX = 0xC0C010FFu;
constexpr uint32_t kMapsGLPositiveY = 0x10C0C0FFu;
constexpr uint32_t kMapsGLNegativeY = 0xC010C0FFu;

// Formats a colour for failure messages; "0x", eight digits and the terminator take 11 of the 16
// characters.
std::string MapsGLHex(uint32_t rgba)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", rgba);
    return text;
}

// The kernel's device on OpenGL (Mesa under the test's X server), on its
// fixed-function pipeline, with a renderer and a scene whose active camera
// sits at the origin looking down -Z.
class RendererMapsGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        Start(kMapsGLWidth, kMapsGLHeight);
    }
    void TearDown() override
    {
        Stop();
        KernelFixture::TearDown();
    }

    // Opens the device at the given size and builds the renderer, scene and camera on it. A test
    // that calls this again must call Stop first, since the members are simply overwritten.
    void Start(uint16_t width, uint16_t height)
    {
        ASSERT_TRUE(
            device->Init(0, 0, width, height, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        // Programs are switched off before the renderer is made, so everything it draws goes
        // through the fixed-function stages whose colour doubling the tests count on.
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("MapsGL")), nullptr);
        // Opaque black, the value expected wherever a test looks beside what was drawn.
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pCamera->SetVisible(true);
        pScene->SetActiveCamera(pCamera);
    }
    // Takes down what Start built, with the device last because the renderer, textures and scene
    // were made on it.
    void Stop()
    {
        pRenderer.reset();
        for (GFXTexture *t : aTextures)
            t->Release();
        // Emptying the list here and clearing pScene below lets Stop run twice in one test: the
        // second run releases just what the second Start and its test made.
        aTextures.clear();
        if (pScene != nullptr)
            pScene->Release();
        pScene = nullptr;
        device->Shutdown();
    }

    // The fixture keeps the reference and releases it in Stop, so callers must not release the
    // texture themselves.
    GFXTexture *Texture(uint32_t rgba)
    {
        aTextures.push_back(DeviceTest::PlainTexture(rgba));
        return aTextures.back();
    }
    // The textures belong to the current Start, so a test that reopens the device has to add the
    // sky box again.
    void AddSkyBox()
    {
        pScene->SetSkyBoxTextureNegativeZ(Texture(kMapsGLNegativeZ));
        pScene->SetSkyBoxTexturePositiveX(Texture(kMapsGLPositiveX));
        pScene->SetSkyBoxTexturePositiveZ(Texture(kMapsGLPositiveZ));
        pScene->SetSkyBoxTextureNegativeX(Texture(kMapsGLNegativeX));
        pScene->SetSkyBoxTexturePositiveY(Texture(kMapsGLPositiveY));
        pScene->SetSkyBoxTextureNegativeY(Texture(kMapsGLNegativeY));
        // The face colour shows as it is: the sky colour, doubled by the
        // texture stage, is about white.
        pScene->SetSkyBoxColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    }
    // Sets the rotation outright from angles in radians; turns do not add up from one call to the
    // next.
    void TurnCamera(float pitch, float yaw)
    {
        Quaternion q;
        q.SetAngles(pitch, yaw, 0.0f);
        pCamera->GetTransform().SetRotation(q, Transform::kSpaceParent);
        pCamera->GetTransform().Invalidate();
    }
    // The alpha byte is forced to 0xFF, so a result can be compared with an opaque colour whatever
    // alpha the window stores.
    uint32_t Pixel(uint16_t x, uint16_t y)
    {
        return DeviceTest::ReadTargetPixel(device->GetCurrentRenderTarget(), x, y) | 0xFFu;
    }
    // The whole target, RGBA, bottom row first.
    std::vector<uint32_t> ReadAll(uint16_t width, uint16_t height)
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        std::vector<unsigned char> bytes(size_t(width) * height * 4);
        gl.Finish();
        // Rows are stored without padding, which is what lets pixel i be found at byte 4 * i
        // below.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<uint32_t> pixels(size_t(width) * height);
        // Bytes C0, 20, 10 become 0xC02010FF: red goes to the top and alpha is replaced by 0xFF,
        // as in Pixel.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                        uint32_t(bytes[4 * i + 2]) << 8 | 0xFFu;
        return pixels;
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    std::vector<GFXTexture *> aTextures;
};

} // namespace

TEST_F(RendererMapsGLFixture, TheBackgroundTextureCoversTheScreen)
{
    pScene->SetBackgroundTexture(Texture(0x3060A0FFu));
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    // Columns 1, 32 and 62 of the middle row: close to both edges and at the centre.
    for (uint16_t const x : {uint16_t(1), uint16_t(kMapsGLWidth / 2), uint16_t(kMapsGLWidth - 2)})
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(x, kMapsGLHeight / 2), 0x3060A0FFu)) << x;
}

TEST_F(RendererMapsGLFixture, TheSkyBoxShowsTheFaceTheCameraLooksAt)
{
    AddSkyBox();
    struct Turn
    {
        float fPitch, fYaw;
    };
    // Four yaws a quarter turn apart for the side faces, then up and down. The two pitches stop at
    // 99 percent of a quarter turn, about 89 degrees, just short of looking straight along the
    // vertical axis.
    Turn const turns[] = {
        {0.0f, 0.0f},           {0.0f, kMapsGLHalfPi},         {0.0f, 2.0f * kMapsGLHalfPi},
        {0.0f, -kMapsGLHalfPi}, {kMapsGLHalfPi * 0.99f, 0.0f}, {-kMapsGLHalfPi * 0.99f, 0.0f}};
    std::vector<uint32_t> seen;
    for (Turn const &t : turns) {
        SCOPED_TRACE(std::to_string(t.fPitch) + ", " + std::to_string(t.fYaw));
        TurnCamera(t.fPitch, t.fYaw);
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
        // The face along the camera's line of sight, as its view says.
        Vector3 const ahead =
            pCamera->GetCameraAttributes()->GetViewInvMatrix().TransformVector33(Vector3(0.0f, 0.0f, -1.0f));
        // Starts from a Z face and replaces it when X or Y dominates. The limit 0.7 lies just
        // under the cosine of 45 degrees, 0.707, and these turns put nearly the whole unit vector
        // on one axis; (0, 0, -1), for example, keeps the -Z colour.
        uint32_t expected = ahead.z < 0.0f ? kMapsGLNegativeZ : kMapsGLPositiveZ;
        if (std::abs(ahead.x) > 0.7f)
            expected = ahead.x < 0.0f ? kMapsGLNegativeX : kMapsGLPositiveX;
        else if (std::abs(ahead.y) > 0.7f)
            expected = ahead.y < 0.0f ? kMapsGLNegativeY : kMapsGLPositiveY;
        uint32_t const pixel = Pixel(kMapsGLWidth / 2, kMapsGLHeight / 2);
        EXPECT_TRUE(DeviceTest::ColorNear(pixel, expected, 4));
        seen.push_back(pixel);
    }
    // std::unique drops only neighbouring duplicates, hence the sort; six values must remain from
    // six turns.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 6) << "each turn shows another face";
}

TEST_F(RendererMapsGLFixture, ACurveIsALineStripOnScreen)
{
    GFXCurve curve;
    // Through the middle of pixel row 24 of 48.
    float const y = (24.5f / float(kMapsGLHeight)) * 2.0f - 1.0f;
    curve.AddPoint(Vector3(-0.8f, y, 0.0f));
    curve.AddPoint(Vector3(0.8f, y, 0.0f));
    curve.SetStartColor(GFXColor().SetR8G8B8A8(0x20E040FFu));
    curve.SetEndColor(GFXColor().SetR8G8B8A8(0x20E040FFu));
    // With all three matrices set to identity, the curve's points are already in the -1 to 1 range
    // of the screen.
    Matrix44 identity;
    identity.SetIdentity();
    device->SetClearColor(GFXColor().SetR8G8B8A8(0x000000FFu));
    ASSERT_TRUE(device->BeginScene(true, true, false));
    device->SetProjMatrix(identity);
    device->SetViewMatrix(identity, nullptr);
    device->SetModelMatrix(identity, nullptr);
    ASSERT_TRUE(device->DrawCurveBegin());
    EXPECT_TRUE(device->DrawCurve(curve, 8, 1.0f));
    device->DrawCurveEnd();
    device->EndScene();
    std::vector<uint32_t> const pixels = ReadAll(kMapsGLWidth, kMapsGLHeight);
    // x = -0.8 and 0.8 fall at columns 6.4 and 57.6 of 64, so the samples at 10, 19, 28, 37 and 46
    // are well inside the line, while column 2, checked last, lies before its start.
    for (uint16_t x = 10; x < kMapsGLWidth - 10; x += 9)
        EXPECT_TRUE(DeviceTest::ColorNear(pixels[size_t(24) * kMapsGLWidth + x], 0x20E040FFu)) << x;
    EXPECT_EQ(pixels[size_t(30) * kMapsGLWidth + kMapsGLWidth / 2], 0x000000FFu) << "off the line";
    EXPECT_EQ(pixels[size_t(24) * kMapsGLWidth + 2], 0x000000FFu) << "beyond its end";
}

TEST_F(RendererMapsGLFixture, AnOverlayTextureIsCentredAtItsAspectOnBlack)
{
    GFXTexture *frame = Texture(0x40C080FFu);
    // A viewport on the right half is set beforehand to show that the overlay ignores it while
    // drawing and puts it back afterwards.
    device->GetCurrentRenderTarget()->SetViewport(GFXViewport{0.5f, 0.0f, 0.5f, 1.0f});
    ASSERT_TRUE(pRenderer->DrawOverlayMovieTexture(frame));
    // A square picture on a 4:3 screen: the middle three quarters across.
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(kMapsGLWidth / 2, kMapsGLHeight / 2), 0x40C080FFu));
    // A square 48 pixels high is 48 wide and leaves (64 - 48) / 2 = 8 columns of black on either
    // side: column 10 is in the picture, columns 4 and 60 are not.
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(10, kMapsGLHeight / 2), 0x40C080FFu));
    EXPECT_EQ(Pixel(4, kMapsGLHeight / 2), 0x000000FFu);
    EXPECT_EQ(Pixel(kMapsGLWidth - 4, kMapsGLHeight / 2), 0x000000FFu);
    GFXViewport const after = device->GetCurrentRenderTarget()->GetViewport();
    EXPECT_EQ(after.fX, 0.5f);
    EXPECT_EQ(after.fWidth, 0.5f);
}

TEST_F(RendererMapsGLFixture, ARenderMapCameraFillsItsTextureBeforeTheFrame)
{
    AddSkyBox();
    // The only camera draws into its map; the frame itself has no camera.
    pScene->SetActiveCamera(nullptr);
    GFXRenderMap *map = nullptr;
    ASSERT_TRUE(GFXRenderMap::Create(&map));
    map->SetDesiredWidth(32);
    map->SetDesiredHeight(32);
    ASSERT_TRUE(map->AdjustSizeToDesiredSize());
    pCamera->GetCameraAttributes()->SetRenderMap(map);
    pCamera->GetCameraAttributes()->SetAspect(1.0f);
    // A quarter turn of yaw points the camera along the X axis, so one of the two X faces should
    // end up in the map.
    TurnCamera(0.0f, kMapsGLHalfPi);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    // The aspect set above must still be there after the map has been drawn.
    EXPECT_EQ(pCamera->GetCameraAttributes()->GetAspect(), 1.0f);

    // The map's texture, shown whole, holds what the camera saw.
    ASSERT_NE(map->GetColorTexture(), nullptr);
    // The overlay puts the texture into the window, where Pixel can read it.
    ASSERT_TRUE(pRenderer->DrawOverlayMovieTexture(map->GetColorTexture()));
    uint32_t const seen = Pixel(kMapsGLWidth / 2, kMapsGLHeight / 2);
    EXPECT_TRUE(DeviceTest::ColorNear(seen, kMapsGLNegativeX, 6) ||
                DeviceTest::ColorNear(seen, kMapsGLPositiveX, 6))
        << MapsGLHex(seen) << ": a side face";
    // The camera lets go of the map before the test gives up its own reference.
    pCamera->GetCameraAttributes()->SetRenderMap(nullptr);
    map->Release();
}

// Draws a 128 x 48 picture twice, once from a 64-wide window, which takes two tiles, and once from
// a window of the full width, then compares the two pixel by pixel.
TEST_F(RendererMapsGLFixture, TwoTilesOfADoubleWidthPictureEqualADirectRender)
{
    uint16_t const width = 2 * kMapsGLWidth;
    // Sets up sky, camera and aspect from scratch on each call, because the scene of the first
    // picture is gone by the time of the second.
    auto render = [&](GFXPixelBuffer *buffer) {
        AddSkyBox();
        // Looking at a corner, so that several faces meet across the tiles.
        TurnCamera(0.35f, 0.6f);
        pCamera->GetCameraAttributes()->SetAspect(1.0f);
        return pRenderer->DrawToPixelBuffer(pScene, width, kMapsGLHeight, buffer);
    };
    GFXPixelBuffer *tiled = nullptr;
    GFXPixelBuffer *direct = nullptr;
    ASSERT_TRUE(
        GFXPixelBuffer::Create(uint32_t(width) * kMapsGLHeight, GFXPixelBuffer::kPixelFormatRGBA, &tiled));
    ASSERT_TRUE(
        GFXPixelBuffer::Create(uint32_t(width) * kMapsGLHeight, GFXPixelBuffer::kPixelFormatRGBA, &direct));
    EXPECT_TRUE(render(tiled));
    // Reopens the window at the picture's own width. The two pixel buffers are held by the test,
    // not the fixture, so Stop does not release the finished first picture.
    Stop();
    Start(width, kMapsGLHeight);
    EXPECT_TRUE(render(direct));

    ASSERT_TRUE(tiled->Lock(GFXPixelBuffer::kLockRead, 0, tiled->GetPixelCount()));
    ASSERT_TRUE(direct->Lock(GFXPixelBuffer::kLockRead, 0, direct->GetPixelCount()));
    // Counts pixels, not channels. The limit checked below is a fiftieth of 128 * 48 = 6144
    // pixels, which is 122.
    uint32_t differing = 0;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < tiled->GetPixelCount(); ++i) {
        unsigned char const *a = tiled->GetLockedData(i);
        unsigned char const *b = direct->GetLockedData(i);
        // Compares red, green and blue with a tolerance of 8 and leaves alpha out; the break keeps
        // a pixel from being counted more than once.
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(a[k]) - int(b[k])) > 8) {
                ++differing;
                break;
            }
        // Gathers different colours of the direct picture, up to eight, so that two equally blank
        // pictures cannot pass as a match.
        uint32_t const rgb = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
        if (std::find(colours.begin(), colours.end(), rgb) == colours.end() && colours.size() < 8)
            colours.push_back(rgb);
    }
    tiled->Unlock();
    direct->Unlock();
    EXPECT_GE(colours.size(), 2u) << "the picture shows more than one face";
    // Pixels on the faces' edges may fall either way.
    EXPECT_LE(differing, tiled->GetPixelCount() / 50) << differing << " pixels differ";
    tiled->Release();
    direct->Release();
}

// Interleaved stereo: the first eye, moved left, sees only a red wall and
// the second, moved right, only a green one; in the frame they alternate
// row by row (mode 3) or column by column (mode 4), the second eye on the
// rows or columns the stencil pattern marked, counted from the lower left.
TEST_F(RendererMapsGLFixture, InterleavedStereoEyesAlternateByRowOrColumn)
{
    // The eyes are separated by a stencil pattern, so without stencil bits there is nothing to
    // test.
    if (device->GetCaps().surfaceBits[5] == 0)
        GTEST_SKIP() << "the window has no stencil buffer";
    // What each eye shows: its wall's colour, doubled by the fixed-function
    // texture stage as every material colour is.
    constexpr uint32_t kFirstEye = 0xC02010FFu;
    // Twice the wall colour given below: 0x086010 becomes 0x10C020, just as 0x601008 becomes
    // 0xC02010 for the first eye.
    constexpr uint32_t kSecondEye = 0x10C020FFu;
    RendererTest::SceneBoxes boxes;
    boxes.AddColored(pScene, Vector3(-20, 0, -10), Vector3(40, 40, 1), 0x601008FFu);
    boxes.AddColored(pScene, Vector3(20, 0, -10), Vector3(40, 40, 1), 0x086010FFu);
    // The eyes 20 apart, each seeing only its own wall; a far focal plane
    // keeps their views apart.
    constexpr float kSeparation = 20.0f;
    constexpr float kFocalDistance = 1000.0f;
    struct Case
    {
        unsigned char iKind;
        bool bRows;
    };
    for (Case const &c : {Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE(int(c.iKind));
        ASSERT_TRUE(pRenderer->DrawStereo(pScene, kSeparation, kFocalDistance, Vector2(0, 0),
                                          Vector4(0, 0, 0, 0), Vector2(1, 1), c.iKind, true));
        std::vector<uint32_t> const pixels = ReadAll(kMapsGLWidth, kMapsGLHeight);
        uint32_t wrong = 0;
        std::string first;
        for (int y = 0; y < kMapsGLHeight; ++y)
            for (int x = 0; x < kMapsGLWidth; ++x) {
                // Row 0 is the bottom one, as ReadAll returns it. Even rows, or even columns in
                // mode 4, belong to the second eye.
                uint32_t const expected = (c.bRows ? y : x) % 2 == 0 ? kSecondEye : kFirstEye;
                uint32_t const actual = pixels[size_t(y) * kMapsGLWidth + size_t(x)];
                // The count goes up only on a mismatch, and the text is written only while the
                // count was still zero, so the message names the first wrong pixel.
                if (!DeviceTest::ColorNear(actual, expected, 8) && wrong++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y) + ": " + MapsGLHex(actual) +
                            " instead of " + MapsGLHex(expected);
            }
        EXPECT_EQ(wrong, 0u) << "first wrong pixel " << first;
    }
}

} // namespace Tovarin::EngineCore
