#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/OggTheoraTestWriter.h"
#include "devices/VIDDevice.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "hud/HUDOutput.h"
#include "kernel/Kernel.h"
#include "platform/capture/CaptureKit.h"
#include "platform/capture/SyntheticCaptureDevice.h"
#include "tests/TempFolder.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/resources/FontTestSupport.h"
#include "tests/renderer/HUDGLTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using HUDGLTest::Hex;

class RendererHUDPassGL : public HUDGLTest::HUDGLFixture<128, 96>
{
protected:
    // A component without background or border.
    HUDElement *Add(uint8_t type, Vector2 const &position, Vector2 const &size,
                    HUDElement *container = nullptr)
    {
        HUDElement *e = tree->CreateElement(type);
        e->SetPosition(position);
        e->SetSize(size);
        e->SetBackgroundColor(GFXColor());
        e->SetBorderColor(GFXColor());
        if (container != nullptr)
            container->ContainerAddChild(e);
        return e;
    }

    // Pixels in the window's unit-space rectangle that are not black.
    int LitIn(float u0, float v0, float u1, float v1) const
    {
        return HUDGLTest::LitPixelsIn(pixels, kGLWidth, kGLHeight, u0, v0, u1, v1);
    }

    // The colour at every point of a 12 x 12 grid across the window, up to a
    // little short of its top and right edges (where a picture's last texels
    // blend with their neighbours).
    void ExpectColourAcrossTheWindow(uint32_t colour) const
    {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                float const u = 0.02f + x * 0.08f, v = 0.02f + y * 0.08f;
                EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(u, v), colour, 8))
                    << u << " " << v << " " << At(u, v);
            }
    }
};

} // namespace

// 2D drawing modulates twice: a shape's colour times its texture times 2,
// so that the icons' mid grey (0x80) shows a texture as it is. An untextured
// shape samples the device's white dummy texture, so a flat colour comes
// out doubled (each channel at most 255). With alpha 128 the background is
// drawn at alpha 128 x 128 / 255 = 64, so over black: red min(255, 510) x
// 64 / 255 = 64, green min(255, 192) x 64 / 255 = 48.2, blue 0.
TEST_F(RendererHUDPassGL, AHalfAlphaRectangleBlendsOverBlack)
{
    HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2));
    e->SetBackgroundColor(GFXColor().SetR8G8B8A8(0xFF600080u));
    DrawFrame();
    for (float u : {0.1f, 0.5f, 0.9f})
        EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(u, 0.5f), 0x403000FFu, 1));

    // Mid grey shows a texture's own colours.
    GFXTexture *texture = DeviceTest::PlainTexture(0x336699FFu);
    e->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    e->SetBackgroundImage(texture);
    DrawFrame();
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(0.5f, 0.5f), 0x336699FFu, 2));
    tree->Reset();
    texture->Release();
}

// A border is the outline of the component's shape: with no background the
// box (u and v 0.25 to 0.75) shows lit pixels along its edges and none
// inside, for each shape type (u and v 0.35 to 0.65 lie within even the
// ellipse: 0.6 of its radii along each axis, 0.85 of them from its centre).
TEST_F(RendererHUDPassGL, ABorderOutlinesTheShapeOnly)
{
    HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1));
    e->SetBorderColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    for (uint8_t shape : {HUDElement::kShapeTypeRectangle, HUDElement::kShapeTypeRoundRectangle,
                          HUDElement::kShapeTypeEllipsoid}) {
        e->SetShapeType(shape);
        DrawFrame();
        EXPECT_GT(LitIn(0.2f, 0.2f, 0.8f, 0.8f), 100) << int(shape);
        EXPECT_EQ(LitIn(0.35f, 0.35f, 0.65f, 0.65f), 0) << int(shape) << " inside";
        EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 0.2f) + LitIn(0.0f, 0.8f, 1.0f, 1.0f), 0) << int(shape);
    }
    tree->Reset();
}

// A pixel-map component without its map draws its box untextured in its
// foreground colour, doubled like any flat colour: 0x402010 shows 0x804020.
TEST_F(RendererHUDPassGL, APixelMapComponentWithoutItsMapShowsItsForeground)
{
    HUDElement *e = Add(HUDElement::kTypePixelMap, Vector2(0, 0), Vector2(1, 1));
    e->SetForegroundColor(GFXColor().SetR8G8B8A8(0x402010FFu));
    DrawFrame();
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(0.5f, 0.5f), 0x804020FFu, 2)) << At(0.5f, 0.5f);
    EXPECT_EQ(At(0.1f, 0.1f), Hex(0x000000FFu));
    tree->Reset();
}

// A label without a font of its own draws its text with the tree's default
// font, inside its box; without any font it draws nothing.
TEST_F(RendererHUDPassGL, ALabelDrawsItsTextWithTheDefaultFont)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));
    tree->SetDefaultFont(font);
    // The box spans u 0.25 to 0.75 and v 0.25 to 0.75.
    HUDElement *label = Add(HUDElement::kTypeLabel, Vector2(0, 0), Vector2(1, 1));
    label->SetForegroundColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    label->LabelSetText(String("HUD 42"));
    DrawFrame();
    EXPECT_GT(LitIn(0.25f, 0.25f, 0.75f, 0.75f), 100);
    EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 0.24f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.76f, 1.0f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.0f, 0.24f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.76f, 0.0f, 1.0f, 1.0f), 0);

    tree->SetDefaultFont(nullptr);
    DrawFrame();
    EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 1.0f), 0);
    tree->Reset();
    font->Release();
}

// A list of 25 rows inside a clipping container that fills the window: 8
// rows show at a time (0.125 of the height each). Scrolled to its end it
// shows rows 17 to 24, row 20 selected and a component in row 22's cell.
TEST_F(RendererHUDPassGL, AListOf25RowsDrawsAndScrolls)
{
    constexpr uint32_t kEven = 0x00FF00FFu, kOdd = 0xFF0000FFu, kSelected = 0xFFFFFFFFu, kChild = 0x0000FFFFu;
    HUDElement *container = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(2, 2));
    container->ContainerSetClipChildren(true);
    HUDElement *list = Add(HUDElement::kTypeList, Vector2(0, 0), Vector2(2, 2), container);
    list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(kEven));
    list->ListSetColor(HUDElement::kListColorOdd, GFXColor().SetR8G8B8A8(kOdd));
    list->ListSetColor(HUDElement::kListColorSelectedBackground, GFXColor().SetR8G8B8A8(kSelected));
    for (int i = 0; i < 25; ++i)
        list->ListAddItem(String(), nullptr);
    list->ListSelectItemAt(20, true);
    HUDElement *child = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), list);
    child->SetBackgroundColor(GFXColor().SetR8G8B8A8(kChild));
    list->ListSetItemChildAt(22, 0, child);

    DrawFrame();
    EXPECT_EQ(At(0.5f, 0.94f), Hex(kEven)) << "row 0 at the top";
    EXPECT_EQ(At(0.5f, 0.81f), Hex(kOdd)) << "row 1";
    EXPECT_EQ(At(0.5f, 0.06f), Hex(kOdd)) << "row 7 at the bottom";

    list->ListSetVScrollPos(1.0f);
    DrawFrame();
    EXPECT_EQ(At(0.5f, 0.94f), Hex(kOdd)) << "row 17 at the top";
    EXPECT_EQ(At(0.5f, 0.56f), Hex(kSelected)) << "row 20";
    // The cell's component fills the middle half of the cell.
    EXPECT_EQ(At(0.475f, 0.31f), Hex(kChild)) << "row 22's component";
    EXPECT_EQ(At(0.1f, 0.31f), Hex(kEven)) << "row 22 beside it";
    EXPECT_EQ(At(0.5f, 0.06f), Hex(kEven)) << "row 24 at the bottom";
}

// A component routed to an offscreen output is drawn into the output's
// render map before the frame, not on the screen; a render-map component
// then shows the map (in mid grey, which shows a texture as it is): the
// routed picture covers the map's upper half, so the screen's upper half
// is red and its lower half, cleared to transparent black, stays black.
TEST_F(RendererHUDPassGL, AnOffscreenOutputIsDrawnIntoItsRenderMap)
{
    TestSupport::TempFolder folder;
    std::filesystem::create_directories(folder.GetPath() / "Resources" / "RenderMaps");
    Resource *made = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeRenderMap);
    ASSERT_NE(made, nullptr);
    auto *written = static_cast<GFXRenderMap *>(made);
    written->SetDesiredWidth(64);
    written->SetDesiredHeight(64);
    ASSERT_TRUE(written->Save(String((folder / "Resources/RenderMaps/HUDMap.rmp").c_str())));
    written->Release();
    kernel->SetWorkPath(String((folder.Path() + "/").c_str()));

    HUDElement *routed = Add(HUDElement::kTypePicture, Vector2(0, 0.5f), Vector2(2, 1));
    routed->SetBackgroundColor(GFXColor().SetR8G8B8A8(0xFF0000FFu));
    ASSERT_TRUE(tree->SetElementOffscreenOutput(routed, String("HUDMap")));
    HUDOutput *output = tree->GetOffscreenOutput(String("HUDMap"));
    ASSERT_NE(output, nullptr);
    HUDElement *shown = Add(HUDElement::kTypeRenderMap, Vector2(0, 0), Vector2(2, 2));
    shown->SetForegroundColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    shown->RenderMapSetRenderMap(output->pRenderMap);

    DrawFrame();
    EXPECT_EQ(output->pRenderMap->GetColorTexture()->GetWidth(), 64);
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(0.5f, 0.75f), 0xFF0000FFu, 2));
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(0.1f, 0.95f), 0xFF0000FFu, 2));
    EXPECT_EQ(At(0.5f, 0.25f), Hex(0x000000FFu));
    EXPECT_EQ(At(0.9f, 0.05f), Hex(0x000000FFu));

    // A disabled output is not drawn: its map keeps the last picture, and
    // the routed component never reaches the screen.
    ASSERT_TRUE(tree->EnableOffscreenOutput(String("HUDMap"), false));
    shown->SetVisible(false);
    DrawFrame();
    EXPECT_EQ(At(0.5f, 0.75f), Hex(0x000000FFu));
    tree->Reset();
}

// A movie's 62 x 46 picture fills the lower-left part of its 64 x 64
// texture: the component shows the picture only, scaled by (62 / 64,
// 46 / 64), so its top and right edges show the picture's colour, never
// the texture's cleared rest.
TEST_F(RendererHUDPassGL, AMovieShowsOnlyThePictureOfItsTexture)
{
    TestSupport::TempFolder folder;
    vantile::test::TheoraMovieSpec spec;
    spec.colour = [](int) { return vantile::test::Rgb{200, 60, 40}; };
    std::vector<uint8_t> const bytes = vantile::test::EncodeMovie(spec);
    std::filesystem::create_directories(folder.GetPath() / "Resources" / "Movies");
    std::ofstream((folder.GetPath() / "Resources/Movies/Clip.ogg").string(), std::ios::binary)
        .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    kernel->SetWorkPath(String((folder.Path() + "/").c_str()));
    auto *movie = static_cast<MOVMovie *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypeMovie, String("Clip")));
    ASSERT_NE(movie, nullptr);
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    thread.SetWantPause();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    HUDElement *shown = Add(HUDElement::kTypeMovie, Vector2(0, 0), Vector2(2, 2));
    // Mid grey shows a texture as it is.
    shown->SetForegroundColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    shown->MovieSetClip(movie);
    // The first draw starts the movie; its picture comes with a later one.
    for (int i = 0; i < 10; ++i) {
        thread.RunOneFrame(0.02f);
        DrawFrame();
    }
    ASSERT_EQ(movie->GetWidth(), 62u);
    ASSERT_EQ(movie->GetTextureWidth(), 64u);
    ASSERT_EQ(movie->GetTextureHeight(), 64u);
    // Every texel of the picture holds its colour, across the whole
    // component.
    ExpectColourAcrossTheWindow(0xC83C28FFu);
    tree->Reset();
    movie->Release();
    thread.Resume();
}

// A camera view shows the captured picture only: a 640 x 480 frame fills
// the lower-left part of its 1024 x 512 texture, so the view scales it by
// (640 / 1024, 480 / 512) and the picture's colour covers the whole window,
// never the texture's black rest. Before the first frame nothing shows.
TEST_F(RendererHUDPassGL, ACameraViewShowsOnlyTheCapturedPicture)
{
    auto camera = std::make_shared<Platform::SyntheticCaptureDevice>("View camera", 640, 480,
                                                                     Platform::CaptureFormat::kRGB24);
    Platform::CaptureKit::RegisterDevice(camera);
    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    VIDDevice *video = kernel->GetVideoDevice();
    ASSERT_NE(video, nullptr);
    video->UpdateCaps();

    HUDElement *view = Add(HUDElement::kTypeDVInput, Vector2(0, 0), Vector2(2, 2));
    // Mid grey shows a texture as it is.
    view->SetForegroundColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    EXPECT_TRUE(video->IsCapturing());
    DrawFrame();
    EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 1.0f), 0) << "no frame yet";

    // RGB24, blue first: red 200, green 60, blue 40 everywhere.
    std::vector<uint8_t> frame;
    for (int i = 0; i < 640 * 480; ++i)
        frame.insert(frame.end(), {40, 60, 200});
    ASSERT_TRUE(camera->DeliverFrame(frame.data(), frame.size()));
    DrawFrame();
    ASSERT_NE(video->CaptureGetTexture(), nullptr);
    ASSERT_EQ(video->CaptureGetTexture()->GetWidth(), 1024);
    ASSERT_EQ(video->CaptureGetTexture()->GetHeight(), 512);
    ExpectColourAcrossTheWindow(0xC83C28FFu);
    tree->Reset();
    video->CaptureStop();
    kernel->SetMainRenderTarget(nullptr);
    Platform::CaptureKit::UnregisterDevice(camera.get());
}

} // namespace Tovarin::EngineCore
