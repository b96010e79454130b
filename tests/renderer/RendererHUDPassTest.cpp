#include "foundation/Memory.h"
#include "foundation/String.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "renderer/Renderer.h"
#include "tests/LogLineRecorder.h"
#include "tests/SmallStack.h"
#include "tests/graphics/device/Device2DTestSupport.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Device2DSupport::Draw2DRecord;

// A drawn shape's extent on the screen, in HUD units.
struct Extent
{
    float l, b, r, t;
};

// The renderer's HUD pass on the recording device (a 64 x 64 window, so
// one HUD unit is 32 pixels on both axes), drawing one tree.
class RendererHUDPass : public Device2DSupport::Device2DFixture
{
protected:
    void SetUp() override
    {
        Device2DFixture::SetUp();
        renderer = std::make_unique<Renderer>(device);
        hud = renderer->GetHUDManager();
        ASSERT_NE(Memory::New(tree), nullptr);
    }
    void TearDown() override
    {
        renderer.reset();
        tree->Release();
        Device2DFixture::TearDown();
    }

    // A component with an opaque background of that colour and no border.
    HUDElement *Add(uint8_t type, Vector2 const &position, Vector2 const &size, uint32_t background,
                    HUDElement *container = nullptr)
    {
        HUDElement *e = tree->CreateElement(type);
        e->SetPosition(position);
        e->SetSize(size);
        e->SetBackgroundColor(GFXColor().SetR8G8B8A8(background));
        e->SetBorderColor(GFXColor());
        if (container != nullptr)
            container->ContainerAddChild(e);
        return e;
    }

    // The pass after the frame's scene has set the viewport up, as the
    // renderer runs it.
    void DrawFrame()
    {
        Draws().clear();
        hud->DrawTree(tree);
        device->SetupViewport(1.0f, nullptr);
        ASSERT_TRUE(hud->Draw(true));
    }

    static Extent ExtentOf(Draw2DRecord const &d)
    {
        Extent e{1e9f, 1e9f, -1e9f, -1e9f};
        for (Vector3 const &p : d.aPositions) {
            Vector3 const q = Apply(d.oModel, p.x, p.y);
            e.l = std::min(e.l, q.x);
            e.r = std::max(e.r, q.x);
            e.b = std::min(e.b, q.y);
            e.t = std::max(e.t, q.y);
        }
        return e;
    }

    // The extents of the draws made in that colour, in drawing order.
    static std::vector<Extent> DrawnIn(uint32_t rgba)
    {
        std::vector<Extent> found;
        for (Draw2DRecord const &d : Draws())
            if (d.iStageColor == rgba)
                found.push_back(ExtentOf(d));
        return found;
    }

    static void ExpectExtent(Extent const &got, Extent const &want, std::string const &what)
    {
        EXPECT_NEAR(got.l, want.l, 1e-5f) << what << " left";
        EXPECT_NEAR(got.b, want.b, 1e-5f) << what << " bottom";
        EXPECT_NEAR(got.r, want.r, 1e-5f) << what << " right";
        EXPECT_NEAR(got.t, want.t, 1e-5f) << what << " top";
    }

    std::unique_ptr<Renderer> renderer;
    RendererHUDManager *hud = nullptr;
    HUDTree *tree = nullptr;
};

constexpr uint32_t kInside = 0xFF0000FFu;
constexpr uint32_t kHalfOut = 0x00FF00FFu;
constexpr uint32_t kOutside = 0x0000FFFFu;

} // namespace

// The container spans -0.5 to 0.5; its children's unit is its half size,
// 0.5. The inside child spans -0.25 to 0.25; the one at (0, 1) spans 0.25
// to 0.75 in y, half above the container, so its top half is cut; the one
// at (2, 0) spans 0.75 to 1.25 in x, wholly right of it.
TEST_F(RendererHUDPass, AClippingContainerCutsItsChildrenToItsBox)
{
    HUDElement *container = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0);
    container->ContainerSetClipChildren(true);
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), kInside, container);
    Add(HUDElement::kTypePicture, Vector2(0, 1), Vector2(1, 1), kHalfOut, container);
    Add(HUDElement::kTypePicture, Vector2(2, 0), Vector2(1, 1), kOutside, container);
    DrawFrame();
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    ExpectExtent(DrawnIn(kInside)[0], {-0.25f, -0.25f, 0.25f, 0.25f}, "inside");
    ASSERT_EQ(DrawnIn(kHalfOut).size(), 1u);
    ExpectExtent(DrawnIn(kHalfOut)[0], {-0.25f, 0.25f, 0.25f, 0.5f}, "half out");
    EXPECT_TRUE(DrawnIn(kOutside).empty());

    // Without clipping the children are drawn whole.
    container->ContainerSetClipChildren(false);
    DrawFrame();
    ASSERT_EQ(DrawnIn(kHalfOut).size(), 1u);
    ExpectExtent(DrawnIn(kHalfOut)[0], {-0.25f, 0.25f, 0.25f, 0.75f}, "unclipped");
    ASSERT_EQ(DrawnIn(kOutside).size(), 1u);
    ExpectExtent(DrawnIn(kOutside)[0], {0.75f, -0.25f, 1.25f, 0.25f}, "unclipped outside");
}

// A clipping container that is itself cut passes its cuts on: each inner
// container sticks out of the outer one by half its width or height, and
// its child, which fills it, is cut on the same side.
TEST_F(RendererHUDPass, NestedClippingContainersPassTheirCutsOn)
{
    struct Case
    {
        char const *side;
        Vector2 inner;
        Extent shown;
    };
    Case const cases[] = {{"top", {0, 1}, {-0.25f, 0.25f, 0.25f, 0.5f}},
                          {"bottom", {0, -1}, {-0.25f, -0.5f, 0.25f, -0.25f}},
                          {"left", {-1, 0}, {-0.5f, -0.25f, -0.25f, 0.25f}},
                          {"right", {1, 0}, {0.25f, -0.25f, 0.5f, 0.25f}}};
    for (Case const &c : cases) {
        tree->Reset();
        HUDElement *outer = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0);
        outer->ContainerSetClipChildren(true);
        HUDElement *inner = Add(HUDElement::kTypeContainer, c.inner, Vector2(1, 1), 0, outer);
        inner->ContainerSetClipChildren(true);
        Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kInside, inner);
        DrawFrame();
        ASSERT_EQ(DrawnIn(kInside).size(), 1u) << c.side;
        ExpectExtent(DrawnIn(kInside)[0], c.shown, c.side);
    }
}

// A progress bar of value 51 (a fifth) keeps the fifth of its background
// on the side it grows from.
TEST_F(RendererHUDPass, AProgressBarShowsItsValuesShareOfItsBackground)
{
    struct Case
    {
        uint8_t type;
        Extent shown;
    };
    Case const cases[] = {{HUDElement::kProgressTypeLeftToRight, {-0.5f, -0.5f, -0.3f, 0.5f}},
                          {HUDElement::kProgressTypeRightToLeft, {0.3f, -0.5f, 0.5f, 0.5f}},
                          {HUDElement::kProgressTypeBottomToTop, {-0.5f, -0.5f, 0.5f, -0.3f}},
                          {HUDElement::kProgressTypeTopToBottom, {-0.5f, 0.3f, 0.5f, 0.5f}},
                          // A type past the four hides none of it.
                          {4, {-0.5f, -0.5f, 0.5f, 0.5f}}};
    HUDElement *bar = Add(HUDElement::kTypeProgress, Vector2(0, 0), Vector2(1, 1), kInside);
    bar->ProgressSetValue(51);
    for (Case const &c : cases) {
        bar->ProgressSetType(c.type);
        DrawFrame();
        ASSERT_EQ(DrawnIn(kInside).size(), 1u) << int(c.type);
        ExpectExtent(DrawnIn(kInside)[0], c.shown, "type " + std::to_string(c.type));
    }
    bar->ProgressSetType(HUDElement::kProgressTypeLeftToRight);
    bar->ProgressSetValue(0);
    DrawFrame();
    EXPECT_TRUE(DrawnIn(kInside).empty()) << "an empty bar draws no background";
}

// The thumb is as wide as the slider is high on the screen (a square of 8
// pixels on a slider of 32 x 8), flush with the end of its value; a
// vertical slider's thumb likewise. An empty range keeps it at the minimum
// end.
TEST_F(RendererHUDPass, ASlidersThumbSitsAtTheEndOfItsValue)
{
    constexpr uint32_t kThumb = 0xFFFF00FFu;
    struct Case
    {
        uint8_t type;
        Vector2 size;
        int16_t minimum, maximum, value;
        Extent thumb;
    };
    Case const cases[] = {
        {HUDElement::kProgressTypeLeftToRight, {1, 0.25f}, -10, 30, -10, {-0.5f, -0.125f, -0.25f, 0.125f}},
        {HUDElement::kProgressTypeLeftToRight, {1, 0.25f}, -10, 30, 30, {0.25f, -0.125f, 0.5f, 0.125f}},
        {HUDElement::kProgressTypeLeftToRight, {1, 0.25f}, -10, 30, 10, {-0.125f, -0.125f, 0.125f, 0.125f}},
        {HUDElement::kProgressTypeRightToLeft, {1, 0.25f}, -10, 30, -10, {0.25f, -0.125f, 0.5f, 0.125f}},
        {HUDElement::kProgressTypeBottomToTop, {0.25f, 1}, 0, 100, 0, {-0.125f, -0.5f, 0.125f, -0.25f}},
        {HUDElement::kProgressTypeBottomToTop, {0.25f, 1}, 0, 100, 100, {-0.125f, 0.25f, 0.125f, 0.5f}},
        {HUDElement::kProgressTypeTopToBottom, {0.25f, 1}, 0, 100, 0, {-0.125f, 0.25f, 0.125f, 0.5f}},
        // A quarter of the way: the thumb (a quarter of the length) centred
        // a quarter along the remaining three quarters.
        {HUDElement::kProgressTypeTopToBottom, {0.25f, 1}, 0, 100, 25, {-0.125f, 0.0625f, 0.125f, 0.3125f}},
        {HUDElement::kProgressTypeBottomToTop, {0.25f, 1}, 0, 100, 25, {-0.125f, -0.3125f, 0.125f, -0.0625f}},
        {HUDElement::kProgressTypeRightToLeft, {1, 0.25f}, -10, 30, 0, {0.0625f, -0.125f, 0.3125f, 0.125f}},
        {HUDElement::kProgressTypeLeftToRight, {1, 0.25f}, 5, 5, 5, {-0.5f, -0.125f, -0.25f, 0.125f}},
    };
    HUDElement *slider = Add(HUDElement::kTypeSlider, Vector2(0, 0), Vector2(1, 1), 0);
    slider->SetForegroundColor(GFXColor().SetR8G8B8A8(kThumb));
    for (Case const &c : cases) {
        slider->SetSize(c.size);
        slider->SliderSetType(c.type);
        slider->SliderSetRange(c.minimum, c.maximum);
        slider->SliderSetValue(c.value);
        DrawFrame();
        std::string const what = "type " + std::to_string(c.type) + " value " + std::to_string(c.value);
        ASSERT_EQ(DrawnIn(kThumb).size(), 1u) << what;
        ExpectExtent(DrawnIn(kThumb)[0], c.thumb, what);
    }
}

// A slider draws its border before its thumb; other kinds draw it last.
TEST_F(RendererHUDPass, OnlyASliderDrawsItsBorderBeforeItsOwnParts)
{
    constexpr uint32_t kBorder = 0x112233FFu;
    constexpr uint32_t kFront = 0x445566FFu;
    for (uint8_t type : {HUDElement::kTypeSlider, HUDElement::kTypeMovie}) {
        tree->Reset();
        HUDElement *e = Add(type, Vector2(0, 0), Vector2(1, 0.25f), 0);
        e->SetBorderColor(GFXColor().SetR8G8B8A8(kBorder));
        e->SetForegroundColor(GFXColor().SetR8G8B8A8(kFront));
        DrawFrame();
        ASSERT_EQ(Draws().size(), 2u) << int(type);
        bool const borderFirst = type == HUDElement::kTypeSlider;
        EXPECT_EQ(Draws()[borderFirst ? 0 : 1].iStageColor, kBorder) << int(type);
        EXPECT_EQ(Draws()[borderFirst ? 1 : 0].iStageColor, kFront) << int(type);
    }
}

// Colour alphas are squared and multiplied by the opacity down the tree;
// an opacity wave at or below 0 hides a component and its children, and
// one above 1 counts as full opacity.
TEST_F(RendererHUDPass, OpacitySquaresAlphasAndWavesHideOrSaturate)
{
    HUDElement *container = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0xFFFFFF80u);
    HUDElement *child = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), 0x000000FFu, container);
    DrawFrame();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].iStageColor, 0xFFFFFF40u) << "alpha 128 drawn as 128 x 128 / 255";
    EXPECT_EQ(Draws()[1].iStageColor, 0x000000FFu);

    container->SetOpacity(128);
    DrawFrame();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].iStageColor & 0xFFu, 32u) << "0.25 x 128 / 255";
    EXPECT_EQ(Draws()[1].iStageColor & 0xFFu, 128u) << "the child at its parent's opacity";

    container->SetOpacity(255);
    container->SetOpacityWaveMod(Wave::kShapeTypeConstant, 0.0f, 0.0f, 0.0f, 0.0f);
    DrawFrame();
    EXPECT_TRUE(Draws().empty()) << "a wave of 0 hides the children too";
    container->SetOpacityWaveMod(Wave::kShapeTypeConstant, 3.0f, 0.0f, 0.0f, 0.0f);
    child->SetOpacity(128);
    DrawFrame();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[1].iStageColor & 0xFFu, 128u) << "a wave above 1 is full opacity";
}

// A background or border is drawn only when its alpha times the opacity is
// above 0.000001: an alpha of 1 / 255 in a child of opacity 1 inside a
// container of opacity 1 (1 / 255 x (1 / 255)^2) is not; at the child's
// full opacity (1 / 255 x 1 / 255) it is.
TEST_F(RendererHUDPass, ANearlyTransparentBackgroundIsNotDrawn)
{
    HUDElement *container = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0);
    container->SetOpacity(1);
    HUDElement *child = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), 0, container);
    for (bool border : {false, true}) {
        GFXColor const faint = GFXColor().SetR8G8B8A8(0x20408001u);
        child->SetBackgroundColor(border ? GFXColor() : faint);
        child->SetBorderColor(border ? faint : GFXColor());
        for (auto [opacity, draws] : {std::pair{1, 0u}, std::pair{255, 1u}}) {
            child->SetOpacity(uint8_t(opacity));
            DrawFrame();
            EXPECT_EQ(Draws().size(), draws)
                << (border ? "border" : "background") << ", child opacity " << opacity;
        }
    }
}

// Origins move the box so that the position is on the named edge or
// corner; an aspect-invariant component keeps its proportions on the
// screen (the window is square, so a 0.5 x 0.5 one stays square).
TEST_F(RendererHUDPass, OriginsPlaceTheBoxAroundThePosition)
{
    struct Case
    {
        uint8_t origin;
        Extent box;
    };
    Case const cases[] = {{HUDElement::kOriginCenter, {-0.25f, -0.125f, 0.25f, 0.125f}},
                          {HUDElement::kOriginLeft, {0.0f, -0.125f, 0.5f, 0.125f}},
                          {HUDElement::kOriginRight, {-0.5f, -0.125f, 0.0f, 0.125f}},
                          {HUDElement::kOriginTop, {-0.25f, -0.25f, 0.25f, 0.0f}},
                          {HUDElement::kOriginBottom, {-0.25f, 0.0f, 0.25f, 0.25f}},
                          {HUDElement::kOriginTopLeft, {0.0f, -0.25f, 0.5f, 0.0f}},
                          {HUDElement::kOriginTopRight, {-0.5f, -0.25f, 0.0f, 0.0f}},
                          {HUDElement::kOriginBottomLeft, {0.0f, 0.0f, 0.5f, 0.25f}},
                          {HUDElement::kOriginBottomRight, {-0.5f, 0.0f, 0.0f, 0.25f}}};
    HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(0.5f, 0.25f), kInside);
    for (Case const &c : cases) {
        e->SetOrigin(c.origin);
        DrawFrame();
        ASSERT_EQ(DrawnIn(kInside).size(), 1u);
        ExpectExtent(DrawnIn(kInside)[0], c.box, "origin " + std::to_string(c.origin));
    }
    // Wholly off the screen: not drawn.
    e->SetOrigin(HUDElement::kOriginCenter);
    e->SetPosition(Vector2(1.3f, 0.0f));
    DrawFrame();
    EXPECT_TRUE(Draws().empty());
}

// An aspect-invariant component keeps its proportions on the screen: in a
// viewport half as wide as high a 0.5 x 0.5 one is 1.0 wide in HUD units;
// turned by a quarter, the viewport is twice as wide as high and the
// component 0.25 wide.
TEST_F(RendererHUDPass, AspectInvariantComponentsFollowTheViewportsShape)
{
    HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(0.5f, 0.5f), kInside);
    e->SetAspectInvariant(true);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    GFXViewport const saved = target->GetViewport();
    GFXViewport half = saved;
    half.fWidth = 0.5f;
    target->SetViewport(half);
    DrawFrame();
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    ExpectExtent(DrawnIn(kInside)[0], {-0.5f, -0.25f, 0.5f, 0.25f}, "narrow viewport");
    device->SetViewportRotation(90);
    DrawFrame();
    device->SetViewportRotation(0);
    target->SetViewport(saved);
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    ExpectExtent(DrawnIn(kInside)[0], {-0.125f, -0.25f, 0.125f, 0.25f}, "turned viewport");

    // Twice as wide as high (0.5 x 0.25): 0.25 x 2 x 2 = 1.0 wide in the
    // narrow viewport, 0.25 x 2 x 0.5 = 0.25 in the turned one.
    e->SetSize(Vector2(0.5f, 0.25f));
    target->SetViewport(half);
    DrawFrame();
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    ExpectExtent(DrawnIn(kInside)[0], {-0.5f, -0.125f, 0.5f, 0.125f}, "wide, narrow viewport");
    device->SetViewportRotation(90);
    DrawFrame();
    device->SetViewportRotation(0);
    target->SetViewport(saved);
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    ExpectExtent(DrawnIn(kInside)[0], {-0.125f, -0.125f, 0.125f, 0.125f}, "wide, turned viewport");
}

// The shapes' own settings reach the device: an ellipse's arc runs from
// its minimum angle to its maximum one (the fan's centre, then 33 points),
// and a round rectangle's corners have its radius (the fan's centre, then
// nine points a corner from the top-right one's angle 0). The box spans
// -0.5 to 0.5; points are worked from the circle's own geometry.
TEST_F(RendererHUDPass, EllipseAnglesAndRoundRectangleCornersReachTheDevice)
{
    float const pi = 3.14159265f;
    HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), kInside);
    auto pointsOf = [](Draw2DRecord const &d) {
        std::vector<Vector2> points;
        for (Vector3 const &p : d.aPositions) {
            Vector3 const q = Apply(d.oModel, p.x, p.y);
            points.emplace_back(q.x, q.y);
        }
        return points;
    };
    auto expectPoint = [](Vector2 const &got, float x, float y, std::string const &what) {
        EXPECT_NEAR(got.x, x, 3e-3f) << what;
        EXPECT_NEAR(got.y, y, 3e-3f) << what;
    };

    struct Arc
    {
        float fMin, fMax;
    } const arcs[] = {{pi / 2, pi}, {-pi / 4, pi / 4}, {pi, pi / 2}};
    e->SetShapeType(HUDElement::kShapeTypeEllipsoid);
    for (Arc const &a : arcs) {
        e->SetShapeEllipsoidAngles(a.fMin, a.fMax);
        DrawFrame();
        ASSERT_EQ(Draws().size(), 1u);
        std::vector<Vector2> const points = pointsOf(Draws()[0]);
        ASSERT_EQ(points.size(), 34u);
        std::string const arc = std::to_string(a.fMin) + " to " + std::to_string(a.fMax);
        expectPoint(points[0], 0.0f, 0.0f, arc + " centre");
        float const middle = (a.fMin + a.fMax) / 2;
        expectPoint(points[1], 0.5f * std::cos(a.fMin), 0.5f * std::sin(a.fMin), arc + " first");
        expectPoint(points[17], 0.5f * std::cos(middle), 0.5f * std::sin(middle), arc + " middle");
        expectPoint(points[33], 0.5f * std::cos(a.fMax), 0.5f * std::sin(a.fMax), arc + " last");
    }

    e->SetShapeType(HUDElement::kShapeTypeRoundRectangle);
    for (float r : {0.1f, 0.25f}) {
        e->SetShapeRoundRectangleCornerRadius(r);
        DrawFrame();
        ASSERT_FLOAT_EQ(device->Get2DAspect(), 1.0f);
        ASSERT_EQ(Draws().size(), 1u);
        std::vector<Vector2> const points = pointsOf(Draws()[0]);
        ASSERT_EQ(points.size(), 38u);
        std::string const radius = "radius " + std::to_string(r);
        float const c = 0.5f - r, k = r * std::sqrt(0.5f);
        expectPoint(points[1], 0.5f, c, radius + " top-right at 0");
        expectPoint(points[5], c + k, c + k, radius + " top-right at 45 degrees");
        expectPoint(points[9], c, 0.5f, radius + " top-right at 90");
        expectPoint(points[10], -c, 0.5f, radius + " top-left at 90");
        expectPoint(points[28], 0.5f - r, -0.5f, radius + " bottom-right at 270");
        expectPoint(points[37], 0.5f, c, radius + " back to the first");
    }
}

// A component adjusted to the nearest pixels has each edge e moved to
// (round(e x P / 2) + 0.5) x 2 / P, P the viewport's pixels on that axis:
// 64 x 64, then 32 x 64. Its children are placed in the moved box.
TEST_F(RendererHUDPass, PixelSnappingMovesEdgesOntoTheGrid)
{
    // The box spans -0.15 to 0.35 across and -0.08 to 0.22 up.
    HUDElement *container = Add(HUDElement::kTypeContainer, Vector2(0.1f, 0.07f), Vector2(0.5f, 0.3f), 0);
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kInside, container);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    GFXViewport const saved = target->GetViewport();
    struct Case
    {
        bool bAdjusted;
        float fViewportWidth;
        Extent box;
    } const cases[] = {
        {false, 1.0f, {-0.15f, -0.08f, 0.35f, 0.22f}},
        // x 32 pixels a unit: -4.8 -> -5, 11.2 -> 11; y the same: -2.56 -> -3, 7.04 -> 7.
        {true, 1.0f, {-4.5f / 32, -2.5f / 32, 11.5f / 32, 7.5f / 32}},
        // x 16 pixels a unit: -2.4 -> -2, 5.6 -> 6.
        {true, 0.5f, {-1.5f / 16, -2.5f / 32, 6.5f / 16, 7.5f / 32}},
    };
    for (Case const &c : cases) {
        container->SetAdjustedToNearestPixels(c.bAdjusted);
        GFXViewport viewport = saved;
        viewport.fWidth = c.fViewportWidth;
        target->SetViewport(viewport);
        DrawFrame();
        target->SetViewport(saved);
        ASSERT_EQ(DrawnIn(kInside).size(), 1u);
        ExpectExtent(DrawnIn(kInside)[0], c.box,
                     std::string(c.bAdjusted ? "adjusted" : "as placed") + " in " +
                         std::to_string(c.fViewportWidth));
    }
}

// The pass draws in its own 2D frame and gives the camera's view, inverse
// view and projection back.
TEST_F(RendererHUDPass, TheCamerasMatricesComeBackAfterThePass)
{
    Matrix44 view, inverse, projection;
    view.CreateTranslation(Vector3(1.0f, 2.0f, 3.0f));
    inverse.CreateTranslation(Vector3(-1.0f, -2.0f, -3.0f));
    projection.CreateOrtho(Vector2(-2.0f, -3.0f), Vector2(2.0f, 3.0f), 0.5f, 9.0f, false);
    device->SetViewMatrix(view, &inverse);
    device->SetProjMatrix(projection);
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), kInside);
    DrawFrame();
    ASSERT_FALSE(Draws().empty());
    Matrix44 gotView, gotInverse, gotProjection;
    device->GetViewMatrix(gotView);
    device->GetViewMatrixInv(gotInverse);
    device->GetProjMatrix(gotProjection);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(gotView.m[i], view.m[i]) << i;
        EXPECT_EQ(gotInverse.m[i], inverse.m[i]) << i;
        EXPECT_EQ(gotProjection.m[i], projection.m[i]) << i;
    }
}

// The coverage rule's cases: one opaque full-screen rectangle hides the
// scene; anything that lets it show through does not.
TEST_F(RendererHUDPass, EntireScreenCoverage)
{
    GFXTexture *opaque = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&opaque));
    unsigned char const rgb[3] = {1, 2, 3};
    ASSERT_TRUE(
        opaque->CreateFromMemory(GFXTexture::kFormatRGB8, GFXTexture::kUsageStatic, 0, 1, 1, 1, rgb, 1, 0));
    GFXTexture *withAlpha = DeviceTest::PlainTexture(0x10203040u);
    ASSERT_FALSE(opaque->HasAlphaChannel());
    ASSERT_TRUE(withAlpha->HasAlphaChannel());

    struct Case
    {
        char const *name;
        void (*change)(HUDElement *, GFXTexture *, GFXTexture *);
        bool covered;
    };
    Case const cases[] = {
        {"full screen", [](HUDElement *, GFXTexture *, GFXTexture *) {}, true},
        {"opacity 254", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetOpacity(254); }, false},
        {"ellipse", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetShapeType(2); }, false},
        {"round rectangle", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetShapeType(1); }, false},
        {"opacity wave",
         [](HUDElement *e, GFXTexture *, GFXTexture *) {
             e->SetOpacityWaveMod(Wave::kShapeTypeConstant, 1, 0, 0, 0);
         },
         false},
        {"aspect invariant", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetAspectInvariant(true); },
         false},
        {"image with alpha", [](HUDElement *e, GFXTexture *, GFXTexture *a) { e->SetBackgroundImage(a); },
         false},
        {"image without alpha", [](HUDElement *e, GFXTexture *o, GFXTexture *) { e->SetBackgroundImage(o); },
         true},
        {"background alpha 254",
         [](HUDElement *e, GFXTexture *, GFXTexture *) {
             e->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x102030FEu));
         },
         false},
        {"invisible", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetVisible(false); }, false},
        {"1.998 wide", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetSize(Vector2(1.998f, 2)); },
         false},
        {"moved right", [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetPosition(Vector2(0.002f, 0)); },
         false},
        // An edge at 0.999 exactly still covers (-0.001 + 1 rounds to 0.999f).
        {"right edge at 0.999",
         [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetPosition(Vector2(-0.001f, 0)); }, true},
        {"top edge at 0.999",
         [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetPosition(Vector2(0, -0.001f)); }, true},
        {"larger and moved",
         [](HUDElement *e, GFXTexture *, GFXTexture *) {
             e->SetSize(Vector2(3, 2));
             e->SetPosition(Vector2(0.4f, 0));
         },
         true},
        // The origin setting is not applied by the rule.
        {"origin left",
         [](HUDElement *e, GFXTexture *, GFXTexture *) { e->SetOrigin(HUDElement::kOriginLeft); }, true},
    };
    EXPECT_FALSE(hud->IsEntireScreenCovered()) << "no tree queued";
    for (Case const &c : cases) {
        tree->Reset();
        // A small component beside it changes nothing.
        Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(0.5f, 0.5f), 0x000000FFu);
        HUDElement *e = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), 0x102030FFu);
        c.change(e, opaque, withAlpha);
        hud->DrawTree(tree);
        EXPECT_EQ(hud->IsEntireScreenCovered(), c.covered) << c.name;
        hud->EmptyQueries();
    }
    tree->Reset();
    opaque->Release();
    withAlpha->Release();
}

// Queued trees and fonts hold one reference each while queued: drawing
// twice without releasing, then emptying the queues, gives every reference
// back; a tree queued twice in a frame is drawn once.
TEST_F(RendererHUDPass, QueuesHoldOneReferenceUntilEmptied)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &font));
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), kInside);
    uint32_t const treeCount = tree->GetRefCount();
    uint32_t const fontCount = font->GetRefCount();

    hud->DrawTree(tree);
    hud->DrawTree(tree);
    hud->DrawTree(nullptr);
    hud->DrawText(Vector2(-1, -1), Vector2(1, 1), "text", font, 0);
    EXPECT_EQ(tree->GetRefCount(), treeCount + 1);
    EXPECT_EQ(font->GetRefCount(), fontCount + 1);
    EXPECT_EQ(hud->GetQueuedTreeCount(), 1u);

    Draws().clear();
    ASSERT_TRUE(hud->Draw(false));
    EXPECT_EQ(DrawnIn(kInside).size(), 1u) << "queued twice, drawn once";
    ASSERT_TRUE(hud->Draw(false));
    EXPECT_EQ(DrawnIn(kInside).size(), 2u) << "the queues stay for a second draw";
    EXPECT_EQ(tree->GetRefCount(), treeCount + 1);
    hud->EmptyQueries();
    EXPECT_EQ(tree->GetRefCount(), treeCount);
    EXPECT_EQ(font->GetRefCount(), fontCount);
    EXPECT_EQ(hud->GetQueuedTextCount(), 0u);

    hud->DrawTree(tree);
    hud->DrawText(Vector2(-1, -1), Vector2(1, 1), "", font, 0);
    ASSERT_TRUE(hud->Draw(true));
    EXPECT_EQ(tree->GetRefCount(), treeCount);
    EXPECT_EQ(font->GetRefCount(), fontCount);
    EXPECT_EQ(hud->GetQueuedTreeCount(), 0u);
    font->Release();
}

// Each component is drawn before what it holds: a list's background, its
// scroll bar, then row by row the row's background and the component in
// its cell, and the list's border once its rows are done; a container's
// border, then its children in their order, each with everything inside it.
TEST_F(RendererHUDPass, ComponentsAreDrawnBeforeWhatTheyHoldAndAListsBorderAfterItsRows)
{
    struct Marked
    {
        char cLetter;
        uint32_t iColour;
    };
    Marked const marks[] = {{'L', 0x101010FFu}, {'e', 0x202020FFu}, {'c', 0x303030FFu},
                            {'o', 0x404040FFu}, {'B', 0x505050FFu}, {'X', 0x606060FFu},
                            {'f', 0x707070FFu}, {'i', 0x808080FFu}, {'s', 0x909090FFu}};
    auto colour = [&marks](char letter) {
        for (Marked const &m : marks)
            if (m.cLetter == letter)
                return GFXColor().SetR8G8B8A8(m.iColour);
        return GFXColor();
    };
    HUDElement *list = Add(HUDElement::kTypeList, Vector2(-0.5f, 0), Vector2(0.8f, 0.8f), 0);
    list->SetBackgroundColor(colour('L'));
    list->SetBorderColor(colour('B'));
    list->ListSetColor(HUDElement::kListColorEven, colour('e'));
    list->ListSetColor(HUDElement::kListColorOdd, colour('o'));
    list->ListAddItem(String(), nullptr);
    list->ListAddItem(String(), nullptr);
    HUDElement *cell = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), 0);
    cell->SetBackgroundColor(colour('c'));
    list->ListSetItemChildAt(0, 0, cell);
    HUDElement *box = Add(HUDElement::kTypeContainer, Vector2(0.5f, 0), Vector2(0.8f, 0.8f), 0);
    box->SetBorderColor(colour('X'));
    HUDElement *first = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0, box);
    first->SetBackgroundColor(colour('f'));
    HUDElement *inner = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), 0, first);
    inner->SetBackgroundColor(colour('i'));
    HUDElement *second = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), 0, box);
    second->SetBackgroundColor(colour('s'));

    DrawFrame();
    std::string order;
    for (Draw2DRecord const &d : Draws())
        for (Marked const &m : marks)
            if (d.iStageColor == m.iColour)
                order += m.cLetter;
    EXPECT_EQ(order, "LecoBXfis");
}

// Containers and lists nested far deeper than a call per level fits in a
// 256 KiB stack. Every level fills its parent: the clipping top container
// spans -0.5 to 0.5, each container or list inside it is 2 x 2 in units of
// that half size (a list with one row as high as itself and no scroll bar,
// its component in that row's cell), so every level spans the same box.
// The deepest picture, at (0, 1) and as large, spans 0 to 1 in y: the
// clip cuts its top half.
TEST_F(RendererHUDPass, DeeplyNestedContainersAndListsDrawOnASmallStack)
{
    struct Case
    {
        char const *sWhat;
        uint32_t iLevels;
        std::function<uint8_t(uint32_t)> type;
    };
    Case const cases[] = {
        {"containers", 20000, [](uint32_t) { return uint8_t(HUDElement::kTypeContainer); }},
        {"lists in cells", 4000, [](uint32_t) { return uint8_t(HUDElement::kTypeList); }},
        {"containers and lists by turns", 8000,
         [](uint32_t i) { return uint8_t(i % 2 == 0 ? HUDElement::kTypeList : HUDElement::kTypeContainer); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        tree->Reset();
        HUDElement *parent = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(1, 1), 0);
        parent->ContainerSetClipChildren(true);
        auto attach = [&parent](HUDElement *e) {
            if (parent->GetType() == HUDElement::kTypeList)
                parent->ListSetItemChildAt(0, 0, e);
            else
                parent->ContainerAddChild(e);
        };
        for (uint32_t i = 0; i < c.iLevels; ++i) {
            HUDElement *e = Add(c.type(i), Vector2(0, 0), Vector2(2, 2), 0);
            e->SetBackgroundColor(GFXColor());
            if (e->GetType() == HUDElement::kTypeList) {
                e->ListSetVScrollBarWidth(0.0f);
                e->ListSetItemsHeight(1.0f);
                e->ListAddItem(String(), nullptr);
            } else {
                e->ContainerSetClipChildren(true);
            }
            attach(e);
            parent = e;
        }
        attach(Add(HUDElement::kTypePicture, Vector2(0, 1), Vector2(2, 2), kInside));
        TestSupport::RunOnSmallStack([&] { DrawFrame(); });
        ASSERT_EQ(DrawnIn(kInside).size(), 1u);
        ExpectExtent(DrawnIn(kInside)[0], {-0.5f, 0.0f, 0.5f, 0.5f}, c.sWhat);
        TestSupport::RunOnSmallStack([&] { tree->Reset(); });
        EXPECT_EQ(tree->GetElementCount(), 0u);
    }
}

// A box that only touches the screen's edge from outside is not wholly
// outside it: such a container (0.5 x 0.5, its edge on the screen's) is
// placed and its unclipped child, 0.25 x 0.25 at the screen's centre, is
// drawn; moved a quarter further out, the container is skipped with what
// it holds.
TEST_F(RendererHUDPass, AContainerTouchingTheScreenFromOutsideStillDrawsItsChildren)
{
    struct Case
    {
        char const *sEdge;
        Vector2 vOutward;
    } const cases[] = {{"right", {1, 0}}, {"left", {-1, 0}}, {"top", {0, 1}}, {"bottom", {0, -1}}};
    for (Case const &c : cases) {
        for (float distance : {1.25f, 1.5f}) {
            tree->Reset();
            HUDElement *container =
                Add(HUDElement::kTypeContainer, c.vOutward * distance, Vector2(0.5f, 0.5f), 0);
            // The container's unit is 0.25: the child sits at its centre's
            // distance back towards the screen's centre.
            Add(HUDElement::kTypePicture, c.vOutward * (-distance / 0.25f), Vector2(1, 1), kInside,
                container);
            DrawFrame();
            std::string const what = std::string(c.sEdge) + " at " + std::to_string(distance);
            if (distance > 1.25f) {
                EXPECT_TRUE(DrawnIn(kInside).empty()) << what;
                continue;
            }
            ASSERT_EQ(DrawnIn(kInside).size(), 1u) << what;
            ExpectExtent(DrawnIn(kInside)[0], {-0.125f, -0.125f, 0.125f, 0.125f}, what);
        }
    }
}

// A list (1 x 1, no scroll bar) of four rows half its height each shows
// two at a time; each 0.125 of scroll moves them up by a quarter of the
// list's height. The first row is cut at the top by what has scrolled
// past, the last at the bottom; a row that starts exactly at the list's
// bottom edge is not drawn at all. The even rows hold each a picture
// filling its cell: it shows exactly what its row shows.
TEST_F(RendererHUDPass, AListDrawsTheRowsItShowsCutWhereTheyLeaveIt)
{
    constexpr uint32_t kEven = 0x123456FFu, kOdd = 0x654321FFu, kCell = 0x2468ACFFu;
    HUDElement *list = Add(HUDElement::kTypeList, Vector2(0, 0), Vector2(1, 1), 0);
    list->ListSetVScrollBarWidth(0.0f);
    list->ListSetItemsHeight(0.5f);
    list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(kEven));
    list->ListSetColor(HUDElement::kListColorOdd, GFXColor().SetR8G8B8A8(kOdd));
    for (int i = 0; i < 4; ++i)
        list->ListAddItem(String(), nullptr);
    for (uint32_t row : {0u, 2u})
        list->ListSetItemChildAt(row, 0, Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kCell));
    struct Case
    {
        float fScroll;
        std::vector<Extent> even, odd;
    };
    Case const cases[] = {
        // Rows 0 and 1; row 2 starts at the bottom edge.
        {0.0f, {{-0.5f, 0.0f, 0.5f, 0.5f}}, {{-0.5f, -0.5f, 0.5f, 0.0f}}},
        // A quarter down: half of row 0, row 1, the upper half of row 2.
        {0.125f, {{-0.5f, 0.25f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f, -0.25f}}, {{-0.5f, -0.25f, 0.5f, 0.25f}}},
        // Rows 1 and 2; row 3 starts at the bottom edge.
        {0.25f, {{-0.5f, -0.5f, 0.5f, 0.0f}}, {{-0.5f, 0.0f, 0.5f, 0.5f}}},
        // At the end of the range: rows 2 and 3.
        {0.5f, {{-0.5f, 0.0f, 0.5f, 0.5f}}, {{-0.5f, -0.5f, 0.5f, 0.0f}}},
    };
    for (Case const &c : cases) {
        list->ListSetVScrollPos(c.fScroll);
        ASSERT_EQ(list->ListGetVScrollPos(), c.fScroll);
        DrawFrame();
        for (auto [rows, colour] :
             {std::pair{&c.even, kEven}, std::pair{&c.odd, kOdd}, std::pair{&c.even, kCell}}) {
            std::string const what = std::string(colour == kEven  ? "even"
                                                 : colour == kOdd ? "odd"
                                                                  : "cell") +
                                     " rows at " + std::to_string(c.fScroll);
            std::vector<Extent> const drawn = DrawnIn(colour);
            ASSERT_EQ(drawn.size(), rows->size()) << what;
            for (size_t i = 0; i < drawn.size(); ++i)
                ExpectExtent(drawn[i], (*rows)[i], what);
        }
    }
}

// Each cell's component is clipped by its own cell and nothing else: the
// clipping container in row 0's cell sticks out of it on one side by half
// its width, so its picture is cut there; the picture filling row 1's
// cell is drawn whole. The list (1 x 1, no scroll bar) has two rows half
// its height: row 0 spans 0 to 0.5 in y, row 1 -0.5 to 0; the cells'
// unit is (0.5, 0.25).
TEST_F(RendererHUDPass, EachCellsComponentIsCutByItsOwnCellOnly)
{
    struct Case
    {
        char const *sSide;
        float fAcross;
        Extent cut;
    } const cases[] = {{"right", 1.0f, {0.0f, 0.0f, 0.5f, 0.5f}}, {"left", -1.0f, {-0.5f, 0.0f, 0.0f, 0.5f}}};
    for (Case const &c : cases) {
        tree->Reset();
        HUDElement *list = Add(HUDElement::kTypeList, Vector2(0, 0), Vector2(1, 1), 0);
        list->ListSetVScrollBarWidth(0.0f);
        list->ListSetItemsHeight(0.5f);
        list->ListAddItem(String(), nullptr);
        list->ListAddItem(String(), nullptr);
        // 1 wide from 0 to 1 (or -1 to 0), half of it outside the cell.
        HUDElement *box = Add(HUDElement::kTypeContainer, Vector2(c.fAcross, 0), Vector2(2, 2), 0);
        box->ContainerSetClipChildren(true);
        Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kHalfOut, box);
        list->ListSetItemChildAt(0, 0, box);
        list->ListSetItemChildAt(1, 0, Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kInside));
        DrawFrame();
        ASSERT_EQ(DrawnIn(kHalfOut).size(), 1u) << c.sSide;
        ExpectExtent(DrawnIn(kHalfOut)[0], c.cut, c.sSide);
        ASSERT_EQ(DrawnIn(kInside).size(), 1u) << c.sSide;
        ExpectExtent(DrawnIn(kInside)[0], {-0.5f, -0.5f, 0.5f, 0.0f}, std::string(c.sSide) + " row 1");
    }
}

// A branched tree under two clipping containers, drawn in one pass. R
// (-0.5 to 0.5) clips C, which sticks out of it by a quarter at the top:
// C spans y -0.25 to 0.75 with a top cut of 0.25, so what C clips shows
// from -0.5 to 0.5 across and -0.25 to 0.5 up. A and B inside C do not
// clip: their children are cut by C's box less C's own cut, and placed in
// A's or B's box. B has opacity 128, so everything in it is drawn at
// alpha 128. The list L in B has four rows a quarter high, scrolled by
// half a row: rows 0 to 2 show, the first and last cut by half; the
// component in a cell is cut by its cell with the row's cuts, through the
// container N that does not clip either. Each component's box, in HUD
// units (left, bottom, right, top), worked from its parent's:
//   C  centre (0, 0.25), half (0.5, 0.5); box y -0.25 to 0.75
//   A  (-0.5, 0) x (1, 2) in C: x -0.5 to 0, y -0.25 to 0.75; half (0.25, 0.5)
//   p  (0, 0.5) x (1, 1) in A: x -0.375 to -0.125, y 0.25 to 0.75
//   q  (-1, -0.5) x (1, 1) in A: x -0.625 to -0.375, y -0.25 to 0.25
//   r  (0, -1) x (2, 1) in q: x -0.625 to -0.375, y -0.375 to -0.125
//   s  (0.5, -0.5) x (1, 1) in A: x -0.25 to 0, y -0.25 to 0.25
//   B  (0.5, -0.5) x (1, 1) in C: x 0 to 0.5, y -0.25 to 0.25
//   L  (1, 0) x (2, 2) in B: x 0.25 to 0.75, y -0.25 to 0.25; rows from
//      0.375 - 0.25 k down, the cells as wide as the list
//   c  fills row 0's cell, y 0.125 to 0.375, cut at the top by half
//   n  (0, 0) x (2, 4) in N, which fills row 2's cell (y -0.375 to
//      -0.125, cut at the bottom by half): y -0.5 to 0
//   b  (-0.5, 0.5) x (1, 1) in B: x 0 to 0.25, y 0 to 0.25
//   D  (0, -1) x (2, 0.5) in C: x -0.5 to 0.5, y -0.375 to -0.125
TEST_F(RendererHUDPass, ContainersThatDoNotClipPassOnWhatClipsThem)
{
    struct Shown
    {
        char cLetter;
        uint32_t iRGB;
        uint32_t iAlpha;
        std::vector<Extent> extents;
    };
    std::vector<Shown> const shown = {
        {'C', 0x113355u, 0xFF, {{-0.5f, -0.25f, 0.5f, 0.5f}}},
        {'A', 0x224466u, 0xFF, {{-0.5f, -0.25f, 0.0f, 0.5f}}},
        {'p', 0x335577u, 0xFF, {{-0.375f, 0.25f, -0.125f, 0.5f}}},
        {'q', 0x446688u, 0xFF, {{-0.5f, -0.25f, -0.375f, 0.25f}}},
        {'r', 0x557799u, 0xFF, {{-0.5f, -0.25f, -0.375f, -0.125f}}},
        {'s', 0x6688AAu, 0xFF, {{-0.25f, -0.25f, 0.0f, 0.25f}}},
        {'B', 0x7799BBu, 0x80, {{0.0f, -0.25f, 0.5f, 0.25f}}},
        {'L', 0x88AACCu, 0x80, {{0.25f, -0.25f, 0.5f, 0.25f}}},
        // The rows and their cells are cut by the rows' cuts only.
        {'e', 0x99BBDDu, 0x80, {{0.25f, 0.125f, 0.75f, 0.25f}, {0.25f, -0.25f, 0.75f, -0.125f}}},
        {'o', 0xAACCEEu, 0x80, {{0.25f, -0.125f, 0.75f, 0.125f}}},
        {'c', 0xBBDDFFu, 0x80, {{0.25f, 0.125f, 0.75f, 0.25f}}},
        {'n', 0xCCEE11u, 0x80, {{0.25f, -0.25f, 0.75f, -0.125f}}},
        {'M', 0xDDFF22u, 0x80, {{0.25f, -0.25f, 0.5f, 0.25f}}},
        {'b', 0xEE1133u, 0x80, {{0.0f, 0.0f, 0.25f, 0.25f}}},
        {'D', 0xFF2244u, 0xFF, {{-0.5f, -0.25f, 0.5f, -0.125f}}},
    };
    auto opaque = [&shown](char letter) {
        for (Shown const &s : shown)
            if (s.cLetter == letter)
                return (s.iRGB << 8) | 0xFFu;
        return 0u;
    };
    auto clipping = [this](Vector2 const &position, Vector2 const &size, HUDElement *parent) {
        HUDElement *e = Add(HUDElement::kTypeContainer, position, size, 0, parent);
        e->ContainerSetClipChildren(true);
        return e;
    };
    HUDElement *r = clipping(Vector2(0, 0), Vector2(1, 1), nullptr);
    HUDElement *c = clipping(Vector2(0, 0.5f), Vector2(2, 2), r);
    c->SetBackgroundColor(GFXColor().SetR8G8B8A8(opaque('C')));
    HUDElement *a = Add(HUDElement::kTypeContainer, Vector2(-0.5f, 0), Vector2(1, 2), opaque('A'), c);
    Add(HUDElement::kTypePicture, Vector2(0, 0.5f), Vector2(1, 1), opaque('p'), a);
    HUDElement *q = Add(HUDElement::kTypeContainer, Vector2(-1, -0.5f), Vector2(1, 1), opaque('q'), a);
    Add(HUDElement::kTypeLabel, Vector2(0, -1), Vector2(2, 1), opaque('r'), q);
    Add(HUDElement::kTypePicture, Vector2(0.5f, -0.5f), Vector2(1, 1), opaque('s'), a);
    HUDElement *b = Add(HUDElement::kTypeContainer, Vector2(0.5f, -0.5f), Vector2(1, 1), 0, c);
    b->SetOpacity(128);
    b->SetBorderColor(GFXColor().SetR8G8B8A8(opaque('B')));
    HUDElement *list = Add(HUDElement::kTypeList, Vector2(1, 0), Vector2(2, 2), opaque('L'), b);
    list->SetBorderColor(GFXColor().SetR8G8B8A8(opaque('M')));
    list->ListSetVScrollBarWidth(0.0f);
    list->ListSetItemsHeight(0.5f);
    list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(opaque('e')));
    list->ListSetColor(HUDElement::kListColorOdd, GFXColor().SetR8G8B8A8(opaque('o')));
    for (int i = 0; i < 4; ++i)
        list->ListAddItem(String(), nullptr);
    list->ListSetItemChildAt(0, 0, Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), opaque('c')));
    HUDElement *n = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(2, 2), 0);
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 4), opaque('n'), n);
    list->ListSetItemChildAt(2, 0, n);
    list->ListSetVScrollPos(0.125f);
    ASSERT_EQ(list->ListGetVScrollPos(), 0.125f);
    Add(HUDElement::kTypePicture, Vector2(-0.5f, 0.5f), Vector2(1, 1), opaque('b'), b);
    Add(HUDElement::kTypePicture, Vector2(0, -1), Vector2(2, 0.5f), opaque('D'), c);

    DrawFrame();
    std::string order;
    for (Draw2DRecord const &d : Draws())
        for (Shown const &s : shown)
            if (d.iStageColor >> 8 == s.iRGB)
                order += s.cLetter;
    EXPECT_EQ(order, "CApqrsBLecoenMbD");
    for (Shown const &s : shown) {
        std::vector<Extent> const drawn = DrawnIn((s.iRGB << 8) | s.iAlpha);
        ASSERT_EQ(drawn.size(), s.extents.size()) << s.cLetter << " at alpha " << s.iAlpha;
        for (size_t i = 0; i < drawn.size(); ++i)
            ExpectExtent(drawn[i], s.extents[i], std::string(1, s.cLetter));
    }
}

// A cell shows its component while the component can be seen, however
// faintly (at opacity 1 too); one hidden or of opacity 0 leaves the cell
// to its icon. A list with no items draws no rows, only its scroll bar.
TEST_F(RendererHUDPass, ACellShowsItsComponentWhileItCanBeSeenElseItsIcon)
{
    constexpr uint32_t kEven = 0x123456FFu, kCell = 0x2468ACFFu;
    GFXTexture *icon = DeviceTest::PlainTexture(0xFFFFFFFFu);
    HUDElement *list = Add(HUDElement::kTypeList, Vector2(0, 0), Vector2(1, 1), 0);
    list->ListSetVScrollBarWidth(0.0f);
    list->ListSetItemsHeight(0.5f);
    list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(kEven));
    list->ListAddItem(String(), icon);
    HUDElement *cell = Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(2, 2), kCell);
    list->ListSetItemChildAt(0, 0, cell);
    auto count = [](std::function<bool(Draw2DRecord const &)> const &which) {
        return std::count_if(Draws().begin(), Draws().end(), which);
    };
    auto isIcon = [icon](Draw2DRecord const &d) { return d.pTexture0 == icon->GetDeviceHandleArray(); };
    auto isCell = [](Draw2DRecord const &d) { return d.iStageColor >> 8 == kCell >> 8; };
    struct Case
    {
        char const *sWhat;
        bool bVisible;
        uint8_t iOpacity;
        bool bCellShown;
    } const cases[] = {{"opaque", true, 255, true},
                       {"opacity 1", true, 1, true},
                       {"opacity 0", true, 0, false},
                       {"hidden", false, 255, false}};
    for (Case const &c : cases) {
        cell->SetVisible(c.bVisible);
        cell->SetOpacity(c.iOpacity);
        DrawFrame();
        EXPECT_EQ(DrawnIn(kEven).size(), 1u) << c.sWhat;
        EXPECT_EQ(count(isCell), c.bCellShown ? 1 : 0) << c.sWhat;
        EXPECT_EQ(count(isIcon), c.bCellShown ? 0 : 1) << c.sWhat;
    }
    list->ListRemoveAllItems();
    DrawFrame();
    EXPECT_TRUE(DrawnIn(kEven).empty());
    EXPECT_EQ(count(isIcon), 0);
    tree->Reset();
    icon->Release();
}

// Without memory for the walk's levels (a new pass has no room for them
// yet), a list still draws its rows, without the component in its cell,
// and its border after them, and a container draws itself without its
// children: each says so once. A list or container with no children needs
// no level and says nothing. With memory back all is drawn.
TEST_F(RendererHUDPass, WithoutMemoryForItsLevelsAComponentIsDrawnWithoutWhatItHolds)
{
    struct Marked
    {
        char cLetter;
        uint32_t iColour;
    };
    Marked const marks[] = {{'e', 0x202020FFu}, {'c', 0x303030FFu}, {'o', 0x404040FFu}, {'B', 0x505050FFu},
                            {'X', 0x606060FFu}, {'k', 0x707070FFu}, {'E', 0x808080FFu}, {'Y', 0x909090FFu}};
    auto colour = [&marks](char letter) {
        for (Marked const &m : marks)
            if (m.cLetter == letter)
                return m.iColour;
        return 0u;
    };
    // The device makes its own room for drawing in a first frame of one
    // picture, which needs no level.
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), kInside);
    DrawFrame();
    ASSERT_EQ(DrawnIn(kInside).size(), 1u);
    tree->Reset();

    HUDElement *list = Add(HUDElement::kTypeList, Vector2(-0.5f, 0.5f), Vector2(0.8f, 0.8f), 0);
    list->SetBorderColor(GFXColor().SetR8G8B8A8(colour('B')));
    list->ListSetColor(HUDElement::kListColorEven, GFXColor().SetR8G8B8A8(colour('e')));
    list->ListSetColor(HUDElement::kListColorOdd, GFXColor().SetR8G8B8A8(colour('o')));
    list->ListAddItem(String(), nullptr);
    list->ListAddItem(String(), nullptr);
    list->ListSetItemChildAt(0, 0, Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), colour('c')));
    HUDElement *box = Add(HUDElement::kTypeContainer, Vector2(0.5f, 0.5f), Vector2(0.8f, 0.8f), colour('X'));
    Add(HUDElement::kTypePicture, Vector2(0, 0), Vector2(1, 1), colour('k'), box);
    HUDElement *emptyList =
        Add(HUDElement::kTypeList, Vector2(-0.5f, -0.5f), Vector2(0.8f, 0.8f), colour('E'));
    emptyList->ListAddItem(String(), nullptr);
    Add(HUDElement::kTypeContainer, Vector2(0.5f, -0.5f), Vector2(0.8f, 0.8f), colour('Y'));

    auto order = [&marks] {
        std::string drawn;
        for (Draw2DRecord const &d : Draws())
            for (Marked const &m : marks)
                if (d.iStageColor == m.iColour)
                    drawn += m.cLetter;
        return drawn;
    };
    std::string const warning = "HUD : Could not draw the components inside a component : no memory left";
    auto warnings = [&warning] {
        return std::count_if(TestSupport::LogLineRecorder::Lines().begin(),
                             TestSupport::LogLineRecorder::Lines().end(),
                             [&warning](TestSupport::LogLine const &l) { return l.text == warning; });
    };

    Draws().clear();
    hud->DrawTree(tree);
    device->SetupViewport(1.0f, nullptr);
    TestSupport::LogLineRecorder::Start();
    Memory::FailAllocations(0xFFFFFFFFu);
    bool const drawn = hud->Draw(true);
    Memory::FailAllocations(0);
    TestSupport::LogLineRecorder::Stop();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(order(), "eoBXEY");
    EXPECT_EQ(warnings(), 2);

    TestSupport::LogLineRecorder::Start();
    DrawFrame();
    TestSupport::LogLineRecorder::Stop();
    EXPECT_EQ(order(), "ecoBXkEY");
    EXPECT_EQ(warnings(), 0);
}

// ---------------------------------------------------------------------------
// Texts, with a font of one 16 x 16 grid of glyphs in one texture.

namespace {

class RendererHUDText : public RendererHUDPass
{
protected:
    void SetUp() override
    {
        RendererHUDPass::SetUp();
        glyphs = Device2DSupport::GlyphGridTexture();
        ASSERT_NE(glyphs, nullptr);
        ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &font));
        font->StaticFontSetTexture(glyphs);
        tree->SetDefaultFont(font);
    }
    void TearDown() override
    {
        tree->Reset();
        tree->SetDefaultFont(nullptr);
        font->Release();
        glyphs->Release();
        RendererHUDPass::TearDown();
    }

    // The characters a text draw shows, read from its glyphs' places in
    // the grid (column = code % 16, row = code / 16 from the top).
    static std::string Glyphs(Draw2DRecord const &d)
    {
        std::string text;
        for (size_t i = 0; i + 3 < d.aTexCoords.size(); i += 4) {
            int const column = int(d.aTexCoords[i].x * 16.0f + 0.5f);
            int const row = 15 - int(d.aTexCoords[i].y * 16.0f + 0.5f);
            text += char(row * 16 + column);
        }
        return text;
    }
    // The text draws, in order, by their texture.
    std::vector<Draw2DRecord const *> TextDraws() const
    {
        std::vector<Draw2DRecord const *> found;
        for (Draw2DRecord const &d : Draws())
            if (d.pTexture0 == glyphs->GetDeviceHandleArray())
                found.push_back(&d);
        return found;
    }

    GFXTexture *glyphs = nullptr;
    GFXFont *font = nullptr;
};

} // namespace

// A secure edit shows one '*' per byte of its text; a plain one its text.
TEST_F(RendererHUDText, ASecureEditDrawsItsMaskCharacters)
{
    HUDElement *edit = Add(HUDElement::kTypeEdit, Vector2(0, 0), Vector2(2, 0.5f), 0);
    edit->EditSetText(String("abcde"));
    edit->EditSetSecure(true);
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 1u) << "no shadow: the tree's shadow colour is transparent";
    EXPECT_EQ(Glyphs(*TextDraws()[0]), "*****");
    edit->EditSetSecure(false);
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 1u);
    EXPECT_EQ(Glyphs(*TextDraws()[0]), "abcde");
}

// With an opaque shadow colour a text is drawn twice, its shadow first,
// moved by 3 / 64 right and down, in the shadow colour at the text's
// alpha; a label with no text draws nothing.
TEST_F(RendererHUDText, TextsCastTheTreesShadow)
{
    tree->SetDefaultTextShadowColor(GFXColor().SetR8G8B8A8(0x10203080u));
    HUDElement *label = Add(HUDElement::kTypeLabel, Vector2(0, 0), Vector2(2, 0.5f), 0);
    label->SetForegroundColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    label->LabelSetText(String("ab"));
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 2u);
    Draw2DRecord const &shadow = *TextDraws()[0];
    Draw2DRecord const &text = *TextDraws()[1];
    // Shadow alpha: 1 x (128 / 255)^2 = 0.252, byte 64.
    EXPECT_EQ(shadow.iStageColor, 0x10203040u);
    EXPECT_EQ(text.iStageColor, 0xFFFFFFFFu);
    EXPECT_EQ(Glyphs(text), "ab");
    Extent const s = ExtentOf(shadow), t = ExtentOf(text);
    EXPECT_NEAR(s.l - t.l, 3.0f / 64.0f, 1e-5f);
    EXPECT_NEAR(s.t - t.t, -3.0f / 64.0f, 1e-5f);

    label->LabelSetText(String(""));
    DrawFrame();
    EXPECT_TRUE(TextDraws().empty());

    // In a container of opacity 128, with a foreground of alpha 128: with
    // a = 128 / 255 for each, the text's alpha is a^2 x a = 0.1265 (byte
    // 32), the shadow's a x a x a^2 = 0.0635 (byte 16).
    HUDElement *box = Add(HUDElement::kTypeContainer, Vector2(0, 0), Vector2(2, 2), 0);
    box->SetOpacity(128);
    box->ContainerAddChild(label);
    label->SetForegroundColor(GFXColor().SetR8G8B8A8(0xFFFFFF80u));
    label->LabelSetText(String("ab"));
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 2u);
    EXPECT_EQ(TextDraws()[0]->iStageColor, 0x10203010u);
    EXPECT_EQ(TextDraws()[1]->iStageColor, 0xFFFFFF20u);
}

// A check's icon is square on the screen at the left end of its box and
// its text starts beside it; without the icon of its state the text starts
// at the box's left edge.
TEST_F(RendererHUDText, ACheckShowsTheIconOfItsStateBesideItsText)
{
    GFXTexture *checkedIcon = DeviceTest::PlainTexture(0xFFFFFFFFu);
    HUDElement *check = Add(HUDElement::kTypeCheck, Vector2(0, 0), Vector2(2, 0.5f), 0);
    check->CheckSetText(String("x"));
    check->SetTextHorizontalAlignment(HUDElement::kAlignmentLeft);
    check->CheckSetCheckedIcon(checkedIcon);
    check->CheckSetChecked(true);
    DrawFrame();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].iStageColor, 0x808080FFu);
    ExpectExtent(ExtentOf(Draws()[0]), {-1.0f, -0.25f, -0.5f, 0.25f}, "icon");
    ASSERT_EQ(TextDraws().size(), 1u);
    EXPECT_NEAR(ExtentOf(*TextDraws()[0]).l, -0.5f, 1e-5f);

    check->CheckSetChecked(false);
    DrawFrame();
    ASSERT_EQ(Draws().size(), 1u) << "no unchecked icon";
    EXPECT_NEAR(ExtentOf(*TextDraws()[0]).l, -1.0f, 1e-5f);
    tree->Reset();
    checkedIcon->Release();
}

// The edit's cursor shows on the focused edit only, at its cursor, in
// the foreground colour whose alpha follows sin(2 pi t) x a (clamped to 0
// to 1), t the seconds since the pass was made and a the drawn foreground
// alpha, (204 / 255)^2 here: visible during the first half of each second.
TEST_F(RendererHUDText, TheEditCursorBlinksInTheFirstHalfOfEachSecond)
{
    HUDElement *edit = Add(HUDElement::kTypeEdit, Vector2(0, 0), Vector2(2, 0.5f), 0);
    edit->EditSetText(String("abc"));
    edit->SetTextHorizontalAlignment(HUDElement::kAlignmentLeft);
    edit->SetForegroundColor(GFXColor().SetR8G8B8A8(0x20A0E0CCu));
    float const a = (204.0f / 255.0f) * (204.0f / 255.0f);
    auto cursors = [this] {
        std::vector<Draw2DRecord const *> found;
        for (Draw2DRecord const &d : Draws())
            if (d.pTexture0 != glyphs->GetDeviceHandleArray())
                found.push_back(&d);
        return found;
    };
    DrawFrame();
    EXPECT_TRUE(cursors().empty()) << "not focused";

    ASSERT_TRUE(tree->SetFocusedElement(edit));
    using Clock = std::chrono::steady_clock;
    Clock::time_point const before = Clock::now();
    renderer = std::make_unique<Renderer>(device);
    hud = renderer->GetHUDManager();
    Clock::time_point const after = Clock::now();
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    for (double phase : {0.125, 0.375, 0.625, 1.1}) {
        std::this_thread::sleep_until(
            before + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(phase)));
        edit->EditSetCursorPos(phase < 0.5 ? 0 : 3, false);
        Clock::time_point const drawn = Clock::now();
        DrawFrame();
        Clock::time_point const done = Clock::now();
        auto const found = cursors();
        ASSERT_EQ(found.size(), 1u) << phase;
        Draw2DRecord const &cursor = *found[0];
        EXPECT_EQ(cursor.iStageColor & 0xFFFFFF00u, 0x20A0E000u) << phase;
        // The alpha within what the timer can have read, to the byte.
        double lowest = 255.0, highest = 0.0;
        for (double t = seconds(drawn - after); t <= seconds(done - before); t += 0.0005) {
            double const alpha = 255.0 * std::clamp(std::sin(2.0 * 3.14159265358979 * t) * a, 0.0, 1.0);
            lowest = std::min(lowest, alpha);
            highest = std::max(highest, alpha);
        }
        double const got = double(cursor.iStageColor & 0xFFu);
        EXPECT_GE(got, lowest - 1.0) << phase;
        EXPECT_LE(got, highest + 1.0) << phase;
        // At the start of the text, then after its three glyphs.
        ASSERT_EQ(TextDraws().size(), 1u);
        Extent const text = ExtentOf(*TextDraws()[0]);
        Extent const at = ExtentOf(cursor);
        if (phase < 0.5)
            EXPECT_NEAR(at.l, text.l, 1e-4f) << phase;
        else
            EXPECT_GE(at.l, text.r - 1e-4f) << phase;
    }
}

// The cursor position is counted in bytes: in "\xC3\xA9\xC3\xA9a" (two
// e-acute and an a, in UTF-8) byte 4 is after the second glyph.
TEST_F(RendererHUDText, TheEditCursorStandsAtItsByte)
{
    HUDElement *edit = Add(HUDElement::kTypeEdit, Vector2(0, 0), Vector2(2, 0.5f), 0);
    edit->SetTextEncoding(HUDElement::kEncodingUTF8);
    edit->EditSetText(String("\xC3\xA9\xC3\xA9"
                             "a"));
    edit->SetTextHorizontalAlignment(HUDElement::kAlignmentLeft);
    edit->SetForegroundColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    ASSERT_TRUE(tree->SetFocusedElement(edit));
    edit->EditSetCursorPos(4, false);
    ASSERT_EQ(edit->EditGetCursorPos(true), 2u);
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 1u);
    Draw2DRecord const &text = *TextDraws()[0];
    ASSERT_EQ(Glyphs(text), "\xE9\xE9"
                            "a");
    std::vector<Draw2DRecord const *> cursors;
    for (Draw2DRecord const &d : Draws())
        if (d.pTexture0 != glyphs->GetDeviceHandleArray())
            cursors.push_back(&d);
    ASSERT_EQ(cursors.size(), 1u);
    // The second glyph's quad: its right edge.
    float secondRight = -1e9f;
    for (size_t i = 4; i < 8; ++i)
        secondRight = std::max(secondRight, Apply(text.oModel, text.aPositions[i].x, text.aPositions[i].y).x);
    EXPECT_GE(ExtentOf(*cursors[0]).l, secondRight - 1e-4f);
    EXPECT_LT(ExtentOf(*cursors[0]).l, ExtentOf(text).r - 1e-4f) << "before the a";
}

// A free text is drawn twice in the font given, one line of the box's
// height: its black shadow (alpha 192) moved by 3 / 64 right and down,
// then the text in white.
TEST_F(RendererHUDText, FreeTextsAreDrawnWhiteOverTheirShadow)
{
    hud->DrawText(Vector2(-1, -1), Vector2(1, -0.75f), "ab", font, HUDElement::kAlignmentLeft);
    DrawFrame();
    ASSERT_EQ(TextDraws().size(), 2u);
    EXPECT_EQ(TextDraws()[0]->iStageColor, 0x000000C0u);
    EXPECT_EQ(TextDraws()[1]->iStageColor, 0xFFFFFFFFu);
    EXPECT_EQ(Glyphs(*TextDraws()[0]), "ab");
    EXPECT_EQ(Glyphs(*TextDraws()[1]), "ab");
    Extent const s = ExtentOf(*TextDraws()[0]), t = ExtentOf(*TextDraws()[1]);
    EXPECT_NEAR(t.l, -1.0f, 1e-5f) << "left aligned";
    EXPECT_NEAR(s.l - t.l, 3.0f / 64.0f, 1e-5f);
    EXPECT_NEAR(s.t - t.t, -3.0f / 64.0f, 1e-5f);
}

} // namespace Tovarin::EngineCore
