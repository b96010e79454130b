/*
 * Checks single components of a HUD tree through their setters and getters: the values they start
 * with, how rotations and slider values are brought into range, how fonts and textures are
 * counted, and which state the kinds share. The tests create components through the fixture's
 * `tree` and read the effect back at once, with no frame run in between. The tree owns the
 * components; fonts and textures start with a reference of the test's own, which the test releases
 * at the end.
 */
#include "HUDTestSupport.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"

#include <cmath>

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;

TEST_F(HUDTrees, EachKindStartsWithItsFlags)
{
    struct Case
    {
        uint8_t iType;
        uint32_t iFlags;
    };
    uint32_t const visible = HUDElement::kFlagVisible;
    uint32_t const active = HUDElement::kFlagActive;
    uint32_t const focusable = HUDElement::kFlagFocusable;
    // The flags are compared whole, so a stray bit fails as much as a missing one. A container is
    // active without being focusable. The bare numbers 9 and 13 still give a component, with the
    // visible bit alone.
    Case const cases[] = {
        {HUDElement::kTypeContainer, visible | active},
        {HUDElement::kTypeButton, visible | active | focusable},
        {HUDElement::kTypeList, visible | active | focusable},
        {HUDElement::kTypeLabel, visible},
        {HUDElement::kTypePicture, visible},
        {HUDElement::kTypeEdit, visible | active | focusable},
        {HUDElement::kTypeMovie, visible},
        {HUDElement::kTypeProgress, visible},
        {HUDElement::kTypeDVInput, visible},
        {HUDElement::kTypeSlider, visible | active | focusable},
        {HUDElement::kTypeRenderMap, visible},
        {HUDElement::kTypePixelMap, visible},
        {HUDElement::kTypeCheck, visible | active | focusable},
        {9, visible},
        {13, visible},
    };
    for (Case const &c : cases) {
        HUDElement *e = tree->CreateElement(c.iType);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetType(), c.iType);
        EXPECT_EQ(e->GetFlags(), c.iFlags) << int(c.iType);
    }
    HUDElement *e = tree->CreateElement(HUDElement::kTypeLabel);
    EXPECT_EQ(e->GetZOrder(), 127);
    EXPECT_EQ(e->GetOpacity(), 255);
    EXPECT_EQ(e->GetBackgroundColor().GetR8G8B8A8(), 0x444444CCu);
    EXPECT_EQ(e->GetForegroundColor().GetR8G8B8A8(), 0xFFFFFFFFu);
    EXPECT_EQ(e->GetBorderColor().GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(e->SliderGetRangeMax(), 255);
    EXPECT_FLOAT_EQ(e->GetTextHeight(), 0.5f);
    EXPECT_FLOAT_EQ(e->GetShapeEllipsoidMaxAngle(), 6.2831855f);
    EXPECT_EQ(e->GetBackgroundImageFilter(), HUDElement::kFilteringModeBilinearNoMipmaps);
    EXPECT_EQ(e->GetBackgroundImageWrapU(), HUDElement::kAddressingModeClamp);
}

TEST_F(HUDTrees, RotationsStayWithinOneTurnKeepingTheirSign)
{
    struct Case
    {
        float fIn, fOut;
    };
    // Whole turns of 2 pi are taken off towards zero, so the sign survives: 7 - 6.2831853 =
    // 0.7168147, and -6.2 is not turned into a positive angle. Exactly one turn gives 0, and 20
    // loses three: 20 - 18.849556 = 1.150444.
    Case const cases[] = {
        {7.0f, 0.7168147f}, {-7.0f, -0.7168147f}, {6.0f, 6.0f},
        {-6.2f, -6.2f},     {6.2831855f, 0.0f},   {20.0f, 1.150444f},
    };
    HUDElement *e = tree->CreateElement(HUDElement::kTypePicture);
    for (Case const &c : cases) {
        e->SetRotation(c.fIn);
        EXPECT_NEAR(e->GetRotation(), c.fOut, 1e-5f) << c.fIn;
    }
}

TEST_F(HUDTrees, SliderValuesStayInTheRangeAndTheThumbFollowsThem)
{
    HUDElement *slider = tree->CreateElement(HUDElement::kTypeSlider);
    // No range has been set yet, so the default 0 to 255 does the clamping.
    slider->SliderSetValue(300);
    EXPECT_EQ(slider->SliderGetValue(), 255);
    slider->SliderSetValue(-5);
    EXPECT_EQ(slider->SliderGetValue(), 0);

    // Range 0 to 100, value 25; a thumb a quarter wide (k = 0.25).
    slider->SliderSetRange(0, 100);
    slider->SliderSetValue(25);
    struct Case
    {
        uint8_t iType;
        float fMinX, fMinY, fMaxX, fMaxY;
    };
    // With t the value's place in the range, the thumb's centre is k / 2 + t x (1 - k) and its
    // edges lie k / 2 to either side: 0.3125 -/+ 0.125 in the first case. Right to left and top to
    // bottom use 1 - t. The vertical types take the inverse of 0.25 as their k, hence edges
    // outside 0 to 1. Type 7 is none of the four directions and gives the whole slider.
    Case const cases[] = {
        // centre x = 0.125 + 0.25 x 0.75
        {HUDElement::kProgressTypeLeftToRight, 0.1875f, 0.0f, 0.4375f, 1.0f},
        // t = 0.75: centre x = 0.125 + 0.75 x 0.75
        {HUDElement::kProgressTypeRightToLeft, 0.5625f, 0.0f, 0.8125f, 1.0f},
        // k' = 4, the thumb taller than the slider: centre y = 2 + 0.25 x -3
        {HUDElement::kProgressTypeBottomToTop, 0.0f, -0.75f, 1.0f, 3.25f},
        {HUDElement::kProgressTypeTopToBottom, 0.0f, -2.25f, 1.0f, 1.75f},
        {7, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (Case const &c : cases) {
        slider->SliderSetType(c.iType);
        Vector2 const low = slider->SliderGetThumbMin(0.25f);
        Vector2 const high = slider->SliderGetThumbMax(0.25f);
        EXPECT_FLOAT_EQ(low.x, c.fMinX) << int(c.iType);
        EXPECT_FLOAT_EQ(low.y, c.fMinY) << int(c.iType);
        EXPECT_FLOAT_EQ(high.x, c.fMaxX) << int(c.iType);
        EXPECT_FLOAT_EQ(high.y, c.fMaxY) << int(c.iType);
    }

    // An empty range puts the thumb at the start instead of dividing by 0.
    slider->SliderSetRange(40, 40);
    slider->SliderSetValue(90);
    EXPECT_EQ(slider->SliderGetValue(), 40);
    // The loop above left the type at 7, for which the thumb fills the slider whatever the value,
    // so a direction is set again.
    slider->SliderSetType(HUDElement::kProgressTypeLeftToRight);
    EXPECT_FLOAT_EQ(slider->SliderGetThumbMin(0.25f).x, 0.0f);
    EXPECT_FLOAT_EQ(slider->SliderGetThumbMax(0.25f).x, 0.25f);
    // A range given backwards is kept as given.
    slider->SliderSetRange(10, -10);
    EXPECT_EQ(slider->SliderGetRangeMin(), 10);
    // 0 is below the minimum of 10 and above the maximum of -10; the minimum wins.
    slider->SliderSetValue(0);
    EXPECT_EQ(slider->SliderGetValue(), 10);
}

TEST_F(HUDTrees, ResourcesAreHeldWithAReferenceAndReleasedWithTheComponent)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &font));
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    label->LabelSetFont(font);
    label->LabelSetFont(font);
    edit->EditSetFont(font);
    tree->SetDefaultFont(font);
    tree->SetDefaultFont(font);
    // One reference from Create, one each for the label, the edit and the tree's default font.
    // Setting the same font a second time must not count it again.
    EXPECT_EQ(font->GetRefCount(), 4u);
    label->SetFont(nullptr);
    EXPECT_EQ(font->GetRefCount(), 3u);
    tree->DestroyElement(edit);
    EXPECT_EQ(font->GetRefCount(), 2u);
    // Reset gives up the default font and destroys the label, which no longer holds the font.
    // `label` must not be used from here on.
    tree->Reset();
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    EXPECT_EQ(font->GetRefCount(), 1u);
    font->Release();

    // A component's image and background image, each held once, go with it.
    GFXTexture *texture = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&texture));
    HUDElement *picture = tree->CreateElement(HUDElement::kTypeLabel);
    picture->SetImage(texture);
    picture->SetBackgroundImage(texture);
    EXPECT_EQ(texture->GetRefCount(), 3u);
    tree->DestroyElement(picture);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->Release();
}

TEST_F(HUDTrees, WaveModifiersAreMadeOnFirstUseAndOverwritten)
{
    HUDElement *e = tree->CreateElement(HUDElement::kTypeLabel);
    EXPECT_EQ(e->GetWaveModifier(HUDElement::kWaveModifierSize), nullptr);
    // After the shape come base, amplitude, phase and frequency. The second call changes all five
    // values, so one left over from the first would show below.
    e->SetSizeWaveMod(Wave::kShapeTypeSinus, 1.0f, 2.0f, 3.0f, 4.0f);
    e->SetSizeWaveMod(Wave::kShapeTypeTriangle, 5.0f, 6.0f, 7.0f, 8.0f);
    e->SetOpacityWaveMod(Wave::kShapeTypeSquare, 0.5f, 0.25f, 0.0f, 1.0f);
    Wave const *size = e->GetWaveModifier(HUDElement::kWaveModifierSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetShapeType(), Wave::kShapeTypeTriangle);
    EXPECT_FLOAT_EQ(size->GetBase(), 5.0f);
    EXPECT_FLOAT_EQ(size->GetAmplitude(), 6.0f);
    EXPECT_FLOAT_EQ(size->GetPhase(), 7.0f);
    EXPECT_FLOAT_EQ(size->GetFrequency(), 8.0f);
    EXPECT_EQ(e->GetWaveModifier(HUDElement::kWaveModifierOpacity)->GetShapeType(), Wave::kShapeTypeSquare);
    EXPECT_EQ(e->GetWaveModifier(HUDElement::kWaveModifierBorderLuminance), nullptr);
    EXPECT_EQ(e->GetWaveModifier(HUDElement::kWaveModifierCount), nullptr);
}

TEST_F(HUDTrees, BackgroundOffsetsAddOrReplace)
{
    HUDElement *e = tree->CreateElement(HUDElement::kTypePicture);
    e->SetBackgroundImageOffset(Vector2(0.25f, 0.5f), false);
    // Passing true adds: 0.25 + 0.25 = 0.5 and 0.5 - 1 = -0.5. The sum is not wrapped into 0 to 1.
    e->SetBackgroundImageOffset(Vector2(0.25f, -1.0f), true);
    EXPECT_EQ(e->GetBackgroundImageOffset(), Vector2(0.5f, -0.5f));
    e->SetBackgroundImageOffset(Vector2(2.0f, 3.0f), false);
    EXPECT_EQ(e->GetBackgroundImageOffset(), Vector2(2.0f, 3.0f));
}

TEST_F(HUDTrees, TheCheckedBitIsOneBitSharedByTheKinds)
{
    HUDElement *check = tree->CreateElement(HUDElement::kTypeCheck);
    check->CheckSetChecked(true);
    EXPECT_TRUE(check->CheckIsChecked());
    // The edit's and the container's accessors read this bit without checking the kind, so they
    // answer for a check component too, and calling another kind's setter changes its checked
    // state.
    EXPECT_TRUE(check->EditIsSecure());
    EXPECT_TRUE(check->ContainerGetClipChildren());
    EXPECT_EQ(check->GetKindFlags(), 0x02);
    check->ContainerSetClipChildren(false);
    EXPECT_FALSE(check->CheckIsChecked());
}

TEST_F(HUDTrees, ACursorPositionIsKeptAndNegativeSizesAreSeen)
{
    tree->SetCursorPosition(Vector2(0.25f, -0.5f));
    EXPECT_EQ(tree->GetCursorPosition(), Vector2(0.25f, -0.5f));
    EXPECT_EQ(tree->GetForcedCursorShape(), HUDTree::kCursorShapeNone);
    EXPECT_TRUE(tree->HasCursorPositionBeenChangedByScript());
    HUDElement *e = tree->CreateElement(HUDElement::kTypeLabel);
    // Sizes a hair below zero do not count as negative: the tolerance lies between 0.000001 and
    // 0.00001.
    e->SetSize(Vector2(-0.000001f, -0.00001f));
    EXPECT_FALSE(e->HasNegativeWidth());
    EXPECT_TRUE(e->HasNegativeHeight());
}
