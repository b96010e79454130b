/*
 * Checks where HUD elements land on a 1920 x 1080 target and when the cached vertices of their
 * text are thrown away. The fixture brings up the device and a tree, and the placement tests set a
 * viewport and then map points from an element's local space to HUD space and compare them with
 * figures worked out by hand. Three tests share a nest of containers, which they must build
 * themselves before using it. The last two tests skip the viewport and read a vertex buffer's
 * usable count, refilled before each step, to tell whether that step emptied it.
 */
#include "HUDTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"

#include <functional>
#include <string>

using namespace Tovarin::EngineCore;

namespace {

// The sides differ, so a swapped width and height shows up in every ratio. The hand-worked numbers
// in the tests depend on 16:9 and must be redone if these change.
constexpr uint16_t kTargetWidth = 1920;
constexpr uint16_t kTargetHeight = 1080;

// A tree over a 1920 x 1080 render target of the null device.
class HUDPlacement : public KernelTest::KernelFixture
{
protected:
    // The base fixture goes first because the device is taken from its kernel.
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kTargetWidth, kTargetHeight, false, false, 0, false, nullptr, false,
                                 false, false, true));
        ASSERT_NE(Memory::New(tree), nullptr);
    }

    // The tree is released while the kernel and device are still up. The rotation goes back to 0
    // because one test turns the view.
    void TearDown() override
    {
        tree->Release();
        device->SetViewportRotation(0);
        KernelFixture::TearDown();
    }

    // Three nested containers; the inner two keep their proportions on
    // screen.
    void BuildNest()
    {
        outer = tree->CreateElement(HUDElement::kTypeContainer);
        middle = tree->CreateElement(HUDElement::kTypeContainer);
        inner = tree->CreateElement(HUDElement::kTypeContainer);
        // With its default origin the outer container is centred on its position, so it spans -0.4
        // to 0.8 across and -0.9 to 0.7 up in HUD space.
        outer->SetPosition(Vector2(0.2f, -0.1f));
        outer->SetSize(Vector2(1.2f, 1.6f));
        middle->SetAspectInvariant(true);
        middle->SetOrigin(HUDElement::kOriginTopLeft);
        middle->SetPosition(Vector2(-0.5f, 0.5f));
        middle->SetSize(Vector2(0.5f, 0.8f));
        inner->SetAspectInvariant(true);
        inner->SetOrigin(HUDElement::kOriginBottomRight);
        inner->SetPosition(Vector2(0.25f, -0.25f));
        inner->SetSize(Vector2(1.0f, 0.5f));
        // The outer container gets no parent, so a point of the inner one passes through three
        // levels before it is in HUD space.
        outer->ContainerAddChild(middle);
        middle->ContainerAddChild(inner);
    }

    // Width over height in pixels of a component as it is laid on the
    // screen, the target's sides taken in the view's orientation.
    float PixelAspect(HUDElement const *e, float widthPixels, float heightPixels) const
    {
        Vector2 const low = e->LocalToGlobal(Vector2(-1.0f, -1.0f));
        Vector2 const high = e->LocalToGlobal(Vector2(1.0f, 1.0f));
        // HUD space runs from -1 to 1, so half a difference is a share of the screen side. The
        // outer container gives 0.6 x 1920 = 1152 over 0.8 x 1080 = 864, or 4/3.
        return ((high.x - low.x) * 0.5f * widthPixels) / ((high.y - low.y) * 0.5f * heightPixels);
    }

    void ExpectRoundTrips(HUDElement const *e) const
    {
        // The last point lies well outside the rectangle: the mapping must extend past the edges
        // without clamping.
        Vector2 const points[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, 0.5f}, {0.3f, -0.7f}, {2.5f, -3.0f}};
        for (Vector2 const &p : points) {
            Vector2 const back = e->GlobalToLocal(e->LocalToGlobal(p));
            EXPECT_NEAR(back.x, p.x, 1e-4f) << p.x << ", " << p.y;
            EXPECT_NEAR(back.y, p.y, 1e-4f) << p.x << ", " << p.y;
        }
    }

    // The device belongs to the kernel and is not released here. The three containers come from
    // the tree and stay null until BuildNest runs.
    GFXDevice *device = nullptr;
    HUDTree *tree = nullptr;
    HUDElement *outer = nullptr;
    HUDElement *middle = nullptr;
    HUDElement *inner = nullptr;
};

} // namespace

TEST_F(HUDPlacement, PointsGoToHUDSpaceAndBackThroughThreeNestedContainers)
{
    tree->SetViewport(GFXViewport());
    EXPECT_NEAR(tree->GetViewportAspectRatio(), 16.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(tree->GetViewportAspectRatioInv(), 9.0f / 16.0f, 1e-6f);
    BuildNest();

    // Worked by hand: the middle's level factor is 1.6 / 1.2, its width on
    // screen 0.5 x 9/16 x 4/3 = 0.375, its centre (-0.3125, 0.1); the
    // inner's level factor 4/3 x 0.8 / 0.375, its width 1.6, centre
    // (-0.55, 0). Its top-right corner: (0.25, 0.25) in the middle's space,
    // (-0.265625, 0.2) in the outer's, (0.040625, 0.06) in HUD space.
    Vector2 const corner = inner->LocalToGlobal(Vector2(1.0f, 1.0f));
    EXPECT_NEAR(corner.x, 0.040625f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.06f, 1e-5f);
    // The outer container's half sizes, 0.6 and 0.8, scale the middle's centre before its position
    // is added, which gives (0.0125, -0.02).
    Vector2 const centre = middle->LocalToGlobal(Vector2(0.0f, 0.0f));
    EXPECT_NEAR(centre.x, 0.2f - 0.3125f * 0.6f, 1e-5f);
    EXPECT_NEAR(centre.y, -0.1f + 0.1f * 0.8f, 1e-5f);

    for (HUDElement const *e : {outer, middle, inner})
        ExpectRoundTrips(e);
    // Aspect-invariant widths are in units of the height on screen.
    EXPECT_NEAR(PixelAspect(middle, kTargetWidth, kTargetHeight), 0.5f / 0.8f, 1e-4f);
    EXPECT_NEAR(PixelAspect(inner, kTargetWidth, kTargetHeight), 1.0f / 0.5f, 1e-4f);
    // The outer container is not aspect-invariant, so its width and height are shares of their own
    // screen sides and its pixel ratio follows the target.
    EXPECT_NEAR(PixelAspect(outer, kTargetWidth, kTargetHeight), (1.2f * 1920.0f) / (1.6f * 1080.0f), 1e-4f);
}

TEST_F(HUDPlacement, AQuarterTurnSwapsTheSidesOfTheAspectRatio)
{
    // The view is turned before SetViewport, and each later turn is likewise followed by a new
    // SetViewport before the ratio is read.
    device->SetViewportRotation(90);
    tree->SetViewport(GFXViewport());
    EXPECT_NEAR(tree->GetViewportAspectRatio(), 9.0f / 16.0f, 1e-6f);
    BuildNest();
    for (HUDElement const *e : {outer, middle, inner})
        ExpectRoundTrips(e);
    // On the turned screen 1080 is the width and 1920 the height, so the sides are passed the
    // other way round. The expected ratios stay those of the unturned view.
    EXPECT_NEAR(PixelAspect(middle, kTargetHeight, kTargetWidth), 0.5f / 0.8f, 1e-4f);
    EXPECT_NEAR(PixelAspect(inner, kTargetHeight, kTargetWidth), 1.0f / 0.5f, 1e-4f);

    // Half the target's width, rotated: 1080 x 960 on screen.
    tree->SetViewport(GFXViewport{0.0f, 0.0f, 0.5f, 1.0f});
    EXPECT_NEAR(tree->GetViewportAspectRatio(), 1080.0f / 960.0f, 1e-5f);
    device->SetViewportRotation(-90);
    // A quarter of the height is 270, and the quarter turn makes it the width: 270 over 1920.
    tree->SetViewport(GFXViewport{0.0f, 0.0f, 1.0f, 0.25f});
    EXPECT_NEAR(tree->GetViewportAspectRatio(), 270.0f / 1920.0f, 1e-6f);
    device->SetViewportRotation(180);
    // A half turn leaves the sides in place, so the same viewport now gives 1920 over 270.
    tree->SetViewport(GFXViewport{0.0f, 0.0f, 1.0f, 0.25f});
    EXPECT_NEAR(tree->GetViewportAspectRatio(), 1920.0f / 270.0f, 1e-4f);
}

TEST_F(HUDPlacement, OriginsPlaceTheNamedPointOfTheRectangle)
{
    tree->SetViewport(GFXViewport());
    HUDElement *e = tree->CreateElement(HUDElement::kTypeLabel);
    e->SetPosition(Vector2(0.1f, 0.2f));
    e->SetSize(Vector2(0.4f, 0.6f));
    struct Case
    {
        uint8_t iOrigin;
        float fCentreX, fCentreY;
    };
    // Half the size is (0.2, 0.3). A left origin puts the centre at 0.1 + 0.2 = 0.3, a top origin
    // at 0.2 - 0.3 = -0.1. The bare value 9 must place the element as the centre origin does.
    Case const cases[] = {
        {HUDElement::kOriginCenter, 0.1f, 0.2f},       {HUDElement::kOriginLeft, 0.3f, 0.2f},
        {HUDElement::kOriginRight, -0.1f, 0.2f},       {HUDElement::kOriginTop, 0.1f, -0.1f},
        {HUDElement::kOriginBottom, 0.1f, 0.5f},       {HUDElement::kOriginTopLeft, 0.3f, -0.1f},
        {HUDElement::kOriginTopRight, -0.1f, -0.1f},   {HUDElement::kOriginBottomLeft, 0.3f, 0.5f},
        {HUDElement::kOriginBottomRight, -0.1f, 0.5f}, {9, 0.1f, 0.2f},
    };
    for (Case const &c : cases) {
        e->SetOrigin(c.iOrigin);
        Vector2 const centre = e->LocalToGlobal(Vector2(0.0f, 0.0f));
        // The cast makes a failure print the origin as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_NEAR(centre.x, c.fCentreX, 1e-6f) << int(c.iOrigin);
        EXPECT_NEAR(centre.y, c.fCentreY, 1e-6f) << int(c.iOrigin);
    }
}

TEST_F(HUDPlacement, MatchingTakesAnotherComponentsPointsIntoTheParentsSpace)
{
    tree->SetViewport(GFXViewport());
    BuildNest();
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer);
    box->SetPosition(Vector2(0.5f, 0.5f));
    box->SetSize(Vector2(1.0f, 1.0f));
    box->ContainerAddChild(label);
    label->SetSize(Vector2(0.3f, 0.3f));

    // The inner container spans (-0.139375, -0.1) to (0.040625, 0.06) in
    // HUD space; the box's child space doubles and shifts by (0.5, 0.5).
    label->MatchElementScreenSpaceTopRightCorner(inner);
    // The corner becomes the label's position as it is, in the box's space: (-0.91875, -0.88). The
    // label's own size plays no part.
    EXPECT_NEAR(label->GetPosition().x, (0.040625f - 0.5f) * 2.0f, 1e-4f);
    EXPECT_NEAR(label->GetPosition().y, (0.06f - 0.5f) * 2.0f, 1e-4f);
    label->MatchElementScreenSpaceBottomLeftCorner(inner);
    EXPECT_NEAR(label->GetPosition().x, (-0.139375f - 0.5f) * 2.0f, 1e-4f);
    EXPECT_NEAR(label->GetPosition().y, (-0.1f - 0.5f) * 2.0f, 1e-4f);
    label->MatchElementScreenSpaceWidth(inner);
    // The inner container is 0.18 wide in HUD space, and the box is half as large as that space,
    // so the label needs 0.36. Its height must stay as it was.
    EXPECT_NEAR(label->GetSize().x, 0.18f * 2.0f, 1e-4f);
    EXPECT_NEAR(label->GetSize().y, 0.3f, 1e-6f);
    label->MatchElementScreenSpaceHeight(inner);
    EXPECT_NEAR(label->GetSize().y, 0.16f * 2.0f, 1e-4f);
}

TEST_F(HUDPlacement, TheTextCacheEmptiesOnlyWhenTheTextOrItsLookChanges)
{
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    GFXVertexBuffer *cache = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4, &cache));
    label->SetTextVBCache(cache);
    label->SetText(String("same"));
    label->SetSize(Vector2(1.0f, 1.0f));
    struct Case
    {
        char const *sName;
        std::function<void()> change;
        bool bEmpties;
    };
    // The cases run in order on one label. The first four repeat values already in force, two of
    // them set above and two the label's defaults, so they must come before the cases that change
    // those values. A move keeps the cache because the text looks the same.
    Case const cases[] = {
        {"same text", [&] { label->SetText(String("same")); }, false},
        {"same size", [&] { label->SetSize(Vector2(1.0f, 1.0f)); }, false},
        {"same height", [&] { label->SetTextHeight(0.5f); }, false},
        {"same invariance", [&] { label->SetAspectInvariant(false); }, false},
        {"position", [&] { label->SetPosition(Vector2(0.5f, 0.5f)); }, false},
        {"text", [&] { label->SetText(String("other")); }, true},
        {"size", [&] { label->SetSize(Vector2(2.0f, 1.0f)); }, true},
        {"height", [&] { label->SetTextHeight(0.25f); }, true},
        {"letter spacing", [&] { label->SetTextLetterSpacing(0.1f); }, true},
        {"line spacing", [&] { label->SetTextLineSpacing(0.1f); }, true},
        {"alignment", [&] { label->SetTextVerticalAlignment(HUDElement::kAlignmentTop); }, true},
        {"case", [&] { label->SetTextCase(HUDElement::kCaseFixed); }, true},
        {"encoding", [&] { label->SetTextEncoding(HUDElement::kEncodingUTF8); }, true},
        {"display range", [&] { label->SetTextDisplayRangeMax(3); }, true},
        {"secure", [&] { label->EditSetSecure(true); }, true},
        {"invariance", [&] { label->SetAspectInvariant(true); }, true},
    };
    for (Case const &c : cases) {
        // Refilling before each case ties the count to that case alone; otherwise a 0 left by an
        // earlier one would carry over.
        cache->SetUsableVertexCount(4);
        c.change();
        EXPECT_EQ(cache->GetUsableVertexCount(), c.bEmpties ? 0u : 4u) << c.sName;
    }
    cache->Release();
}

TEST_F(HUDPlacement, TypingEmptiesTheTextCacheAndABrokenCharacterIsRefused)
{
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    GFXVertexBuffer *cache = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4, &cache));
    edit->SetTextVBCache(cache);
    edit->SetTextEncoding(HUDElement::kEncodingUTF8);
    // The cursor ends up behind the text, which is why the first typed byte gives "abc".
    edit->EditSetText(String("ab"));
    struct Case
    {
        char const *sName;
        std::function<bool()> edit;
        bool bAccepted;
        char const *sText;
    };
    // Each case starts from the text the one before it left. The two bytes C3 A9 form one UTF-8
    // character, and the removal takes both away at once. Refused input must leave the text and
    // the cache alone.
    Case const cases[] = {
        {"one byte", [&] { return edit->EditAddCharAfterCursor('c'); }, true, "abc"},
        {"a character", [&] { return edit->EditAddCharAfterCursor("\xC3\xA9", 2); }, true, "abc\xC3\xA9"},
        {"a zero byte", [&] { return edit->EditAddCharAfterCursor('\0'); }, false, "abc\xC3\xA9"},
        {"bytes with a zero", [&] { return edit->EditAddCharAfterCursor("\0x", 2); }, false, "abc\xC3\xA9"},
        {"no bytes", [&] { return edit->EditAddCharAfterCursor("x", 0); }, false, "abc\xC3\xA9"},
        {"remove before",
         [&] {
             // The lambda returns true itself so that the removal fits the table; its real checks
             // are the text and the emptied cache.
             edit->EditRemoveCharBeforeCursor();
             return true;
         },
         true, "abc"},
    };
    for (Case const &c : cases) {
        cache->SetUsableVertexCount(4);
        // The edit happens inside this check, so it has to stand before the two that look at its
        // effects.
        EXPECT_EQ(c.edit(), c.bAccepted) << c.sName;
        EXPECT_EQ(std::string(edit->GetText().GetBuffer()), std::string(c.sText)) << c.sName;
        EXPECT_EQ(cache->GetUsableVertexCount(), c.bAccepted ? 0u : 4u) << c.sName;
    }
    cache->Release();
}
