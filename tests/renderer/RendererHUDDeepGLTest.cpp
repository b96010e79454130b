// Containers nested as deep as a script builds them, one call at a time,
// drawn by the next frame on the OpenGL device.
#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXFont.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "tests/graphics/resources/FontTestSupport.h"
#include "tests/renderer/HUDGLTestSupport.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {

namespace {

using HUDGLTest::Hex;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlack = 0x000000FFu;

class RendererHUDDeepGL : public HUDGLTest::HUDGLFixture<128, 96>
{
protected:
    // A clipping container without background or border, 2 x 2 (filling its
    // parent) unless given.
    HUDElement *Container(HUDElement *parent, Vector2 const &size = Vector2(2, 2))
    {
        HUDElement *e = tree->CreateElement(HUDElement::kTypeContainer);
        e->SetSize(size);
        e->SetBackgroundColor(GFXColor());
        e->SetBorderColor(GFXColor());
        e->ContainerSetClipChildren(true);
        if (parent != nullptr)
            parent->ContainerAddChild(e);
        return e;
    }
};

} // namespace

// 20,000 containers each inside the last, every one filling its parent,
// the deepest 1 x 1 (spanning -0.5 to 0.5, u and v 0.25 to 0.75); in it a
// red label at (1, 1), 1 x 1 in its units: HUD 0.25 to 0.75 on both axes,
// of which the container shows 0.25 to 0.5 (u and v 0.625 to 0.75). Its
// text is red too, so the glyphs cannot change the colours read back.
// The device's context belongs to the main thread, so the frames are drawn
// there: a draw recursing once per level takes about a kilobyte of stack a
// level in the sanitised build, and 20,000 levels of it would need more than
// twice the main thread's 8 MiB.
TEST_F(RendererHUDDeepGL, ALabelInsideTwentyThousandContainersIsDrawnAndClipped)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));
    tree->SetDefaultFont(font);

    constexpr uint32_t kLevels = 20000;
    HUDElement *parent = nullptr;
    for (uint32_t i = 0; i + 1 < kLevels; ++i)
        parent = Container(parent);
    HUDElement *deepest = Container(parent, Vector2(1, 1));
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    label->SetPosition(Vector2(1, 1));
    label->SetSize(Vector2(1, 1));
    label->SetBackgroundColor(GFXColor().SetR8G8B8A8(kRed));
    label->SetBorderColor(GFXColor());
    label->SetForegroundColor(GFXColor().SetR8G8B8A8(kRed));
    label->LabelSetText(String("Deep"));
    deepest->ContainerAddChild(label);

    // Red with the text's antialiased edges (red over red, at most a little
    // darker), nothing else.
    auto red = [this](float u, float v) {
        uint32_t const pixel = PixelAt(u, v);
        return (pixel & 0x00FFFF00u) == 0 && (pixel >> 24) >= 0xC0u;
    };
    DrawFrame();
    for (float u : {0.635f, 0.69f, 0.74f})
        for (float v : {0.635f, 0.69f, 0.74f})
            EXPECT_TRUE(red(u, v)) << u << " " << v << ": " << At(u, v);
    EXPECT_EQ(At(0.82f, 0.69f), Hex(kBlack)) << "right of the container: clipped";
    EXPECT_EQ(At(0.69f, 0.82f), Hex(kBlack)) << "above the container: clipped";
    EXPECT_EQ(At(0.55f, 0.55f), Hex(kBlack)) << "beside the label";
    EXPECT_EQ(At(0.3f, 0.3f), Hex(kBlack));

    // Without its text the label is its red box.
    label->LabelSetText(String());
    DrawFrame();
    for (float u : {0.635f, 0.69f, 0.74f})
        for (float v : {0.635f, 0.69f, 0.74f})
            EXPECT_EQ(At(u, v), Hex(kRed)) << u << " " << v;
    EXPECT_EQ(At(0.82f, 0.82f), Hex(kBlack));

    tree->Reset();
    EXPECT_EQ(tree->GetElementCount(), 0u);
    tree->SetDefaultFont(nullptr);
    font->Release();
}

} // namespace Tovarin::EngineCore
