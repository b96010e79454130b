// HUD templates: the descriptor tables, the file in every version (written
// by the template and by hand), damaged files and the referenced-resource
// search.
#include "HUDTemplateTestSupport.h"

#include "files/ResourceRef.h"
#include "foundation/Memory.h"
#include "foundation/SparseOrderedTable.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"

#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::HUDTemplateTest;
using ElementDesc = HUDTemplate::ElementDesc;

namespace {

// Resources of every slot type, found by the factory under their names.
struct Resources
{
    // Fill picks from these by fixed index: texture 0 is the background of every kind, the list
    // slots start at texture 1, the slider thumb is 11 and the check icons are 12 and 13. Each
    // kind that shows text has its own font, from 0 for the button to 4 for the check. A new slot
    // needs a new entry here, or two slots share a resource and a mix-up between them goes unseen.
    std::vector<Resource *> textures, fonts;
    Resource *movie = nullptr, *renderMap = nullptr, *pixelMap = nullptr;

    // Gives back the one reference per resource that came with its creation. The pointers are not
    // cleared, so a second call would release the same resources again.
    void ReleaseAll()
    {
        for (Resource *r : textures)
            r->Release();
        for (Resource *r : fonts)
            r->Release();
        // These three stay null in a test that never calls MakeResources, while the two vectors
        // are then simply empty.
        for (Resource *r : {movie, renderMap, pixelMap})
            if (r != nullptr)
                r->Release();
    }
};

// The seed goes into the text and the three sizes, so that two components or two text blocks do
// not compare equal by accident. With seed 2 the text is "text 2", the height 2.25, the letter
// spacing 0.25 and the line spacing 2.5.
void FillText(HUDTemplate::TextBlock &t, int seed)
{
    t.sText = String(("text " + std::to_string(seed)).c_str());
    t.fHeight = 0.25f + seed;
    t.fLetterSpacing = 0.125f * seed;
    t.fLineSpacing = 0.5f + seed;
    t.iCase = 1;
    t.iEncoding = 1;
    t.iDirection = 1;
    t.iHAlignment = 2;
    t.iVAlignment = 4;
}

// Every field that a component of its kind stores, each set away from its
// zero and default.
void Fill(ElementDesc &e, int seed, Resources const &r)
{
    // The sum of the seven flags that have setters: 0x01, 0x02, 0x08, 0x10, 0x20 and 0x40 make
    // 0x7B, and the expanded flag is the top bit. With the top bit set, a reader that narrows the
    // value or drops high bits is noticed.
    e.iFlags = 0x8000007Bu;
    e.iOrigin = 7;
    e.vPosition = Vector2(0.5f * seed, -0.25f);
    e.vSize = Vector2(0.75f, 1.5f + seed);
    e.fRotation = 0.125f;
    // The seed is the kind number, 15 at most, so this ends at 215 and the z-order below at 25:
    // both stay within their byte.
    e.iOpacity = uint8_t(200 + seed);
    e.iFillMode = 2;
    e.iBlendMode = 1;
    e.iShapeType = 1;
    e.iZOrder = uint8_t(10 + seed);
    e.fShapeRoundRectangleCornerRadius = 0.2f;
    e.oBackgroundColor.SetR8G8B8A8(0x11223344u);
    e.oForegroundColor.SetR8G8B8A8(0x55667788u);
    // Adding the seed changes the low byte alone (0xCC + 15 is 0xDB, without a carry), which is
    // enough to tell the border colours of two kinds apart.
    e.oBorderColor.SetR8G8B8A8(0x99AABBCCu + uint32_t(seed));
    e.SetBackgroundImage(r.textures[0]);
    e.vBackgroundImageUVOffset = Vector2(0.5f, 0.25f);
    e.vBackgroundImageUVScale = Vector2(2.0f, 3.0f);
    // Both differ from 1, the value that a file without these fields gives, and from each other,
    // so swapped U and V show up as well.
    e.iBackgroundImageAddressingU = 0;
    e.iBackgroundImageAddressingV = 2;
    e.sOnGainFocusAction = "Gain";
    e.sOnLoseFocusAction = "Lose";
    e.sOnMouseEnterAction = "Enter";
    e.sOnMouseLeaveAction = "Leave";
    // Only the fields of the component's own kind are set from here on. The round-trip test
    // compares whole descriptors, so a value put in a field that the file does not store for this
    // kind would be lost on saving and fail the comparison.
    switch (e.iType) {
    case HUDElement::kTypeButton:
        FillText(e.oButtonText, seed);
        e.SetButtonFont(r.fonts[0]);
        e.sButtonOnClickAction = "Click";
        e.sButtonOnClickedAction = "Clicked";
        break;
    case HUDElement::kTypeList:
        // 0x2B is 0x01 + 0x02 + 0x08 + 0x20: single selection, smooth scrolling, mouse wheel and
        // finger scrolling are on, while the bits 0x04 and 0x10 stay off, so the field is neither
        // all set nor all clear.
        e.iListFlags = 0x2B;
        e.fListTextHeight = 0.3f;
        e.fListTextLetterSpacing = 0.01f;
        e.fListTextLineSpacing = 0.02f;
        e.iListTextCase = 1;
        e.iListTextEncoding = 1;
        e.iListTextDirection = 1;
        e.fListTextLeftMargin = 0.03f;
        e.fListTextRightMargin = 0.04f;
        e.SetListFont(r.fonts[1]);
        e.sListOnSelectionChangedAction = "Selected";
        e.fListItemsHeight = 0.1f;
        // Each colour is a different multiple, from 0x01020304 up to 0x070E151C for the seventh,
        // with no carry from byte to byte. Two colours stored in the wrong order, or the bytes of
        // one reversed, therefore come back unequal.
        for (uint32_t i = 0; i < HUDTemplate::kListColorCount; ++i)
            e.aListColors[i].SetR8G8B8A8(0x01020304u * (i + 1));
        // Every image slot of the list gets a texture of its own, so a slot written or read in
        // another's place is noticed. The + 1 skips texture 0, which is already the background
        // image. The loop relies on the list's slots being consecutive in the enum.
        for (uint32_t s = HUDTemplate::kSlotListItemsBackgroundImage;
             s <= HUDTemplate::kSlotListScrollBarForegroundTopImage; ++s)
            e.SetResource(HUDTemplate::ResourceSlot(s),
                          r.textures[s - HUDTemplate::kSlotListItemsBackgroundImage + 1]);
        e.fListScrollBarWidth = 0.07f;
        e.fListScrollBarArrowsHeight = 0.08f;
        break;
    case HUDElement::kTypeLabel:
        FillText(e.oLabelText, seed);
        e.SetLabelFont(r.fonts[2]);
        break;
    case HUDElement::kTypeEdit:
        e.iEditFlags = 1;
        FillText(e.oEditText, seed);
        e.SetEditFont(r.fonts[3]);
        e.sEditOnChangedAction = "Changed";
        break;
    case HUDElement::kTypeMovie:
        e.SetMovieClip(r.movie);
        break;
    case HUDElement::kTypeProgress:
        e.iProgressValue = 99;
        e.iProgressType = 3;
        break;
    case HUDElement::kTypeSlider:
        e.iSliderType = 2;
        // Negative numbers and a range beyond eight bits: reading these fields as unsigned or as
        // single bytes would change them.
        e.iSliderRangeMin = -300;
        e.iSliderRangeMax = 300;
        e.iSliderValue = -7;
        e.sSliderOnChangedAction = "Slid";
        e.SetSliderThumbImage(r.textures[11]);
        break;
    case HUDElement::kTypeRenderMap:
        e.SetRenderMap(r.renderMap);
        break;
    case HUDElement::kTypePixelMap:
        e.SetPixelMap(r.pixelMap);
        break;
    case HUDElement::kTypeCheck:
        e.iCheckFlags = 0xA5;
        FillText(e.oCheckText, seed);
        e.SetCheckFont(r.fonts[4]);
        e.sCheckOnCheckedAction = "Checked";
        e.sCheckOnUncheckedAction = "Unchecked";
        e.SetCheckCheckedIcon(r.textures[12]);
        e.SetCheckUncheckedIcon(r.textures[13]);
        break;
    default:
        // Kinds without a case have nothing beyond the common fields set above.
        break;
    }
}

// The kind numbers that are tried; 9 and 13 are not among them. A new kind has to be added here,
// and to the switch in Fill if it stores fields of its own, before the round trip covers it.
uint8_t const kEveryKind[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15};

} // namespace

// Adds typed resources and a save path to the template file fixture. A test that calls
// MakeResources leaves their release to TearDown; resources that a test creates itself, and every
// template, it must release itself.
class HUDTemplates : public TemplateFiles
{
protected:
    // The counts follow the highest indices that Fill uses, texture 13 and font 4. Fill indexes
    // the vectors without a check, so this has to run before it.
    void MakeResources()
    {
        for (int i = 0; i < 14; ++i)
            oResources.textures.push_back(Temporary(Resource::kTypeTexture));
        for (int i = 0; i < 5; ++i)
            oResources.fonts.push_back(Temporary(Resource::kTypeFont));
        oResources.movie = Temporary(Resource::kTypeMovie);
        oResources.renderMap = Temporary(Resource::kTypeRenderMap);
        oResources.pixelMap = Temporary(Resource::kTypePixelMap);
    }
    void TearDown() override
    {
        // The resources go first, before the base fixture takes down its own state.
        oResources.ReleaseAll();
        TemplateFiles::TearDown();
    }
    // The name comes without folder or extension, in the form in which Load takes it afterwards:
    // what is saved to SavePath("Menu") is read back with Load("Menu").
    std::string SavePath(char const *name)
    {
        return oFolder.Put(std::string("Resources/HUD/") + name + ".hud");
    }

    // Empty unless the test calls MakeResources, in which case releasing it in TearDown does
    // nothing for the vectors and skips the null pointers.
    Resources oResources;
};

// Saves one component of every kind with all its fields set, loads the file into a second template
// and compares the two entry by entry. Both tables sort by name, so equal indices mean equal
// components and no lookup is needed.
TEST_F(HUDTemplates, EveryKindSavesAndLoadsBackEqualWithItsResourcesByName)
{
    MakeResources();
    HUDTemplate *saved =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ASSERT_NE(saved, nullptr);
    for (uint8_t kind : kEveryKind) {
        String name;
        name.Format("Kind%u", kind);
        ElementDesc *element = saved->CreateElement(name, kind);
        ASSERT_NE(element, nullptr);
        // The kind doubles as the seed, which makes the position, size, opacity and z-order differ
        // from one component to the next.
        Fill(*element, kind, oResources);
        // Kind1 is the container, so the others name a parent that exists. That matters because
        // saving blanks the name of a parent the template does not hold, and the comparison below
        // would then fail.
        if (kind != HUDElement::kTypeContainer)
            element->sParentName = "Kind1";
    }
    HUDTemplate::ActionDesc *show = saved->CreateAction("Show");
    // The template has to hand back the command texts unchanged, brackets, commas and digits
    // included; the checks below compare them as plain strings.
    show->aCommands.Add(String("<9><4,4>Logo<1,3>128"));
    show->aCommands.Add(String("<13><1,4>1500"));
    show->sComment = "fade in";
    // An action without commands or comment covers the zero count in the middle of the actions
    // section.
    saved->CreateAction("Hide");
    HUDTemplate::TimerDesc *tick = saved->CreateTimer("Tick");
    tick->iPeriod = 250;
    tick->sOnTickAction = "Show";
    saved->SetInitialAction("Show");
    ASSERT_TRUE(saved->Save(String(SavePath("Menu").c_str())));

    HUDTemplate *loaded = Load("Menu");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetElementCount(), saved->GetElementCount());
    for (uint32_t i = 0; i < saved->GetElementCount(); ++i) {
        // Names the component in the failure message, since the loop index alone does not tell its
        // kind.
        SCOPED_TRACE(saved->GetElementTagAt(i).GetBuffer());
        EXPECT_EQ(loaded->GetElementTagAt(i), saved->GetElementTagAt(i));
        EXPECT_TRUE(*loaded->GetElementAt(i) == *saved->GetElementAt(i));
    }
    ASSERT_EQ(loaded->GetActionCount(), 2u);
    HUDTemplate::ActionDesc const *readShow = loaded->GetAction("Show");
    ASSERT_NE(readShow, nullptr);
    ASSERT_EQ(readShow->aCommands.GetCount(), 2u);
    EXPECT_STREQ(readShow->aCommands[0].GetBuffer(), "<9><4,4>Logo<1,3>128");
    EXPECT_STREQ(readShow->aCommands[1].GetBuffer(), "<13><1,4>1500");
    EXPECT_STREQ(readShow->sComment.GetBuffer(), "fade in");
    EXPECT_EQ(loaded->GetAction("Hide")->aCommands.GetCount(), 0u);
    ASSERT_NE(loaded->GetTimer("Tick"), nullptr);
    EXPECT_EQ(loaded->GetTimer("Tick")->iPeriod, 250u);
    EXPECT_STREQ(loaded->GetTimer("Tick")->sOnTickAction.GetBuffer(), "Show");
    EXPECT_STREQ(loaded->GetInitialAction().GetBuffer(), "Show");
    // Each resource slot holds the very resource the factory knows by the
    // saved name, with a reference of its own.
    EXPECT_EQ(loaded->GetElement("Kind3")->GetResource(HUDTemplate::kSlotListScrollBarArrowTopImage),
              oResources.textures[4]);
    // One reference from the fixture, one from the saved template and one from the loaded one.
    // Releasing both templates has to bring it back to the fixture's own.
    EXPECT_EQ(oResources.movie->GetRefCount(), 3u);
    loaded->Release();
    saved->Release();
    EXPECT_EQ(oResources.movie->GetRefCount(), 1u);
}

// The writer against a record laid out by hand in the latest version.
TEST_F(HUDTemplates, ASavedLabelIsTheVersion12LayoutByteForByte)
{
    // The record below contains the names of these two, so they are asked for their names there
    // instead of having them spelled out.
    Resource *image = Temporary(Resource::kTypeTexture);
    Resource *font = Temporary(Resource::kTypeFont);
    HUDTemplate *tmpl =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ElementDesc *label = tmpl->CreateElement("Title", HUDElement::kTypeLabel);
    // These two setters give the flags word of the record: 0x01 for visible plus 0x20 for ignored
    // by the mouse is 0x21. The equality also shows that a new component starts with no other flag
    // set.
    label->SetVisible(true);
    label->SetIgnoredByMouse(true);
    label->iOrigin = 5;
    label->vPosition = Vector2(0.5f, -0.5f);
    label->vSize = Vector2(1.0f, 0.25f);
    label->fRotation = 1.5f;
    label->iOpacity = 128;
    label->iFillMode = 1;
    label->iBlendMode = 2;
    label->iShapeType = 2;
    label->iZOrder = 9;
    label->fShapeRoundRectangleCornerRadius = 0.125f;
    label->oBackgroundColor.SetR8G8B8A8(0xFF000080u);
    label->oForegroundColor.SetR8G8B8A8(0x00FF00FFu);
    label->oBorderColor.SetR8G8B8A8(0x0000FF01u);
    label->SetBackgroundImage(image);
    label->vBackgroundImageUVOffset = Vector2(0.25f, 0.75f);
    label->vBackgroundImageUVScale = Vector2(2.0f, 4.0f);
    label->iBackgroundImageAddressingU = 0;
    label->iBackgroundImageAddressingV = 1;
    // Only one of the four focus and mouse actions is set. In the record it comes third, between
    // empty strings, which fixes the order gain, lose, enter, leave.
    label->sOnMouseEnterAction = "Glow";
    label->oLabelText.sText = "Hi";
    label->oLabelText.fHeight = 0.5f;
    label->oLabelText.fLetterSpacing = 0.25f;
    label->oLabelText.fLineSpacing = 0.125f;
    label->oLabelText.iCase = 1;
    label->oLabelText.iEncoding = 1;
    label->oLabelText.iDirection = 1;
    label->oLabelText.iHAlignment = 2;
    label->oLabelText.iVAlignment = 4;
    label->SetLabelFont(font);
    HUDTemplate::ActionDesc *glow = tmpl->CreateAction("Glow");
    glow->aCommands.Add(String("<1>"));
    glow->sComment = "c";
    HUDTemplate::TimerDesc *timer = tmpl->CreateTimer("T");
    timer->iPeriod = 1000;
    timer->sOnTickAction = "Glow";
    tmpl->SetInitialAction("Glow");
    std::string const path = SavePath("Title");
    ASSERT_TRUE(tmpl->Save(String(path.c_str())));

    // The record in file order: name, kind, parent name, flags, origin, position, size, rotation
    // and so on. The 0.0f after the rotation of 1.5f belongs to none of the fields set above; the
    // writer still puts it there, and leaving it out would shift everything after it.
    std::string const record = Str("Title") + U8(4) + Str("") + U32(0x21) + U8(5) + F32(0.5f) + F32(-0.5f) +
                               F32(1.0f) + F32(0.25f) + F32(1.5f) + F32(0.0f) + U8(128) + U8(1) + U8(2) +
                               U8(2) + U8(9) + F32(0.125f) + U32(0xFF000080u) + U32(0x00FF00FFu) +
                               U32(0x0000FF01u) + Str(image->GetName().GetBuffer()) + F32(0.25f) +
                               F32(0.75f) + F32(2.0f) + F32(4.0f) + U8(0) + U8(1) + Str("") + Str("") +
                               Str("Glow") + Str("") + Str("Hi") + F32(0.5f) + F32(0.25f) + F32(0.125f) +
                               U8(1) + U8(1) + U8(1) + U8(2) + U8(4) + Str(font->GetName().GetBuffer());
    // The header is followed by four sections in fixed order: initial action, components, actions,
    // timers. The component count takes 32 bits, the action, command and timer counts 16.
    std::string const expected = Header(12) + Section(Str("Glow")) + Section(U32(1) + record) +
                                 Section(U16(1) + Str("Glow") + U16(1) + Str("<1>") + Str("c")) +
                                 Section(U16(1) + Str("T") + U32(1000) + Str("Glow"));
    EXPECT_EQ(ReadFile(path), expected);
    tmpl->Release();
    image->Release();
    font->Release();
}

// Later fields take their defaults in a version 1 file; a version 10 list
// reads its images, colours and scroll-bar sizes.
TEST_F(HUDTemplates, OlderFilesGiveLaterFieldsTheirDefaults)
{
    // The version 1 form of the common fields has no origin after the flags, no blend mode, no
    // corner radius and nothing between the background image and the kind's own fields. The bytes
    // 255, 0, 1, 127 are therefore opacity, fill mode, shape type and z-order; a reader that
    // expects a blend mode here would take the 1 for it.
    std::string const common = Str("") + U32(3) + F32(0.5f) + F32(0.25f) + F32(1.0f) + F32(1.0f) + F32(0.0f) +
                               F32(7.0f) + U8(255) + U8(0) + U8(1) + U8(127) + U32(0x10203040u) +
                               U32(0x50607080u) + U32(0x90A0B0C0u) + Str("");
    // Text, height and letter spacing, then case, horizontal and vertical alignment. Line spacing,
    // encoding and direction are not in the record, so the 2 and the 4 have to end up in the
    // alignments and not in the fields that later versions put before them.
    std::string const textV1 = Str("OK") + F32(0.5f) + F32(0.1f) + U8(1) + U8(2) + U8(4);
    // The button has a single action string here, and it belongs to the clicked action; the click
    // action must stay empty.
    std::string const button = Str("Ok") + U8(2) + common + textV1 + Str("") + Str("Clicked");
    // The list ends with the height of its items. It has no line spacing, images, colours or
    // scroll-bar sizes, and the four records follow each other without a gap, so reading one field
    // too many here would also spoil the label after it.
    std::string const list = Str("Rows") + U8(3) + common + U8(0x05) + F32(0.3f) + F32(0.01f) + U8(0) +
                             F32(0.02f) + F32(0.03f) + Str("") + Str("Picked") + F32(0.125f);
    std::string const labelV1 = Str("Lbl") + U8(4) + common + textV1 + Str("");
    std::string const editV1 = Str("Ed") + U8(6) + common + textV1 + Str("") + Str("Typed");
    // The action claims two commands, the second being an empty string, and the timer section
    // follows directly.
    PutTemplate("Old", Header(1) + Section(Str("")) + Section(U32(4) + button + list + labelV1 + editV1) +
                           Section(U16(1) + Str("Go") + U16(2) + Str("<1>") + Str("")) +
                           Section(U16(1) + Str("T") + U32(40) + Str("Go")));
    HUDTemplate *old = Load("Old");
    ASSERT_NE(old, nullptr);
    ElementDesc const *ok = old->GetElement("Ok");
    ASSERT_NE(ok, nullptr);
    // The origin is not in the file and takes 0, although the field next to it, the flags, is 3.
    EXPECT_EQ(ok->iOrigin, 0);
    EXPECT_EQ(ok->iBlendMode, 0);
    EXPECT_EQ(ok->iShapeType, 1);
    // The 127 from the file has to arrive in the z-order, which shows that the reader skipped the
    // absent blend mode and kept its place.
    EXPECT_EQ(ok->iZOrder, 127);
    EXPECT_FLOAT_EQ(ok->fShapeRoundRectangleCornerRadius, 0.05f);
    EXPECT_EQ(ok->oBorderColor.GetR8G8B8A8(), 0x90A0B0C0u);
    EXPECT_EQ(ok->vBackgroundImageUVOffset, Vector2(0.0f, 0.0f));
    EXPECT_EQ(ok->vBackgroundImageUVScale, Vector2(1.0f, 1.0f));
    EXPECT_EQ(ok->iBackgroundImageAddressingU, 1);
    EXPECT_EQ(ok->iBackgroundImageAddressingV, 1);
    EXPECT_TRUE(ok->sOnGainFocusAction.IsEmpty() && ok->sOnMouseLeaveAction.IsEmpty());
    EXPECT_STREQ(ok->oButtonText.sText.GetBuffer(), "OK");
    EXPECT_FLOAT_EQ(ok->oButtonText.fLineSpacing, 0.05f);
    EXPECT_EQ(ok->oButtonText.iEncoding, 0);
    EXPECT_EQ(ok->oButtonText.iHAlignment, 2);
    EXPECT_EQ(ok->oButtonText.iVAlignment, 4);
    EXPECT_TRUE(ok->sButtonOnClickAction.IsEmpty());
    EXPECT_STREQ(ok->sButtonOnClickedAction.GetBuffer(), "Clicked");
    ElementDesc const *rows = old->GetElement("Rows");
    ASSERT_NE(rows, nullptr);
    // The seven list colours in enum order, as a list gets them from a file that stores none.
    uint32_t const defaults[] = {0x444444CCu, 0x444444CCu, 0x444444FFu, 0xFFFF00FFu,
                                 0x000000FFu, 0x666666FFu, 0x555555FFu};
    for (uint32_t i = 0; i < HUDTemplate::kListColorCount; ++i)
        EXPECT_EQ(rows->aListColors[i].GetR8G8B8A8(), defaults[i]) << i;
    EXPECT_FLOAT_EQ(rows->fListTextLineSpacing, 0.05f);
    EXPECT_FLOAT_EQ(rows->fListTextLeftMargin, 0.02f);
    EXPECT_STREQ(rows->sListOnSelectionChangedAction.GetBuffer(), "Picked");
    EXPECT_FLOAT_EQ(rows->fListItemsHeight, 0.125f);
    EXPECT_FLOAT_EQ(rows->fListScrollBarWidth, 0.05f);
    EXPECT_FLOAT_EQ(rows->fListScrollBarArrowsHeight, 0.05f);
    ASSERT_NE(old->GetElement("Lbl"), nullptr);
    EXPECT_STREQ(old->GetElement("Lbl")->oLabelText.sText.GetBuffer(), "OK");
    ElementDesc const *ed = old->GetElement("Ed");
    ASSERT_NE(ed, nullptr);
    // The edit flags are absent in version 1, and the text that follows in the record must still
    // start at the right byte.
    EXPECT_EQ(ed->iEditFlags, 0);
    EXPECT_STREQ(ed->oEditText.sText.GetBuffer(), "OK");
    EXPECT_STREQ(ed->sEditOnChangedAction.GetBuffer(), "Typed");
    // The empty command text is dropped; there is no comment to read.
    ASSERT_NE(old->GetAction("Go"), nullptr);
    EXPECT_EQ(old->GetAction("Go")->aCommands.GetCount(), 1u);
    EXPECT_EQ(old->GetTimer("T")->iPeriod, 40u);
    old->Release();

    Resource *image = Temporary(Resource::kTypeTexture);
    std::string const imageName = Str(image->GetName().GetBuffer());
    // Compared with version 1 there are now an origin after the flags, a blend mode before the
    // shape type, a corner radius before the colours and four action strings. The UV offset, scale
    // and addressing bytes that version 12 has between the image name and those strings are not
    // there yet.
    std::string const commonV10 = Str("") + U32(3) + U8(2) + F32(0.5f) + F32(0.25f) + F32(1.0f) + F32(1.0f) +
                                  F32(0.0f) + F32(0.0f) + U8(255) + U8(0) + U8(1) + U8(1) + U8(127) +
                                  F32(0.3f) + U32(1) + U32(2) + U32(3) + Str("") + Str("a") + Str("b") +
                                  Str("c") + Str("d");
    // The line spacing of 0.2f now stands after the letter spacing. After the height of the items
    // come two image names, then the seven colours, then eight more image names and the two
    // scroll-bar sizes.
    std::string listV10 = Str("Rows") + U8(3) + commonV10 + U8(0x05) + F32(0.3f) + F32(0.01f) + F32(0.2f) +
                          U8(0) + F32(0.02f) + F32(0.03f) + Str("") + Str("Picked") + F32(0.125f) +
                          imageName + Str("");
    // The values count up from 0x100, so the last one, 0x106, shows whether the reader took
    // exactly seven colours in order.
    for (uint32_t i = 0; i < 7; ++i)
        listV10 += U32(0x100 + i);
    // Only the second of the eight names is filled. It has to land in the bottom arrow slot while
    // the top arrow slot stays empty; a reader off by one name would fill a neighbour instead.
    listV10 += Str("") + imageName + Str("") + Str("") + Str("") + Str("") + Str("") + Str("") + F32(0.125f) +
               F32(0.25f);
    // The action has no commands, and its comment is read in this version. The timer section holds
    // a count of zero.
    PutTemplate("Ten", Header(10) + Section(Str("")) + Section(U32(1) + listV10) +
                           Section(U16(1) + Str("Go") + U16(0) + Str("note")) + Section(U16(0)));
    HUDTemplate *ten = Load("Ten");
    ASSERT_NE(ten, nullptr);
    ElementDesc const *tenRows = ten->GetElement("Rows");
    ASSERT_NE(tenRows, nullptr);
    EXPECT_EQ(tenRows->iOrigin, 2);
    EXPECT_EQ(tenRows->iBlendMode, 1);
    EXPECT_FLOAT_EQ(tenRows->fShapeRoundRectangleCornerRadius, 0.3f);
    EXPECT_STREQ(tenRows->sOnMouseLeaveAction.GetBuffer(), "d");
    EXPECT_FLOAT_EQ(tenRows->fListTextLineSpacing, 0.2f);
    EXPECT_EQ(tenRows->GetResource(HUDTemplate::kSlotListItemsBackgroundImage), image);
    EXPECT_EQ(tenRows->GetResource(HUDTemplate::kSlotListScrollBarArrowBottomImage), image);
    EXPECT_EQ(tenRows->GetResource(HUDTemplate::kSlotListScrollBarArrowTopImage), nullptr);
    EXPECT_EQ(tenRows->aListColors[HUDTemplate::kListColorScrollBarArrow].GetR8G8B8A8(), 0x106u);
    EXPECT_FLOAT_EQ(tenRows->fListScrollBarWidth, 0.125f);
    EXPECT_FLOAT_EQ(tenRows->fListScrollBarArrowsHeight, 0.25f);
    EXPECT_STREQ(ten->GetAction("Go")->sComment.GetBuffer(), "note");
    ten->Release();
    image->Release();
}

// Components get "0" appended until their name is free; actions and timers
// whose name is taken or empty are read and dropped, and what follows them
// still reads right.
TEST_F(HUDTemplates, DuplicateAndEmptyNamesAreRenamedOrDropped)
{
    // A complete version 12 container record for the given name. A container stores nothing after
    // the four action strings, so records can be joined directly.
    auto container = [](std::string const &name) {
        return Str(name) + U8(1) + Str("") + U32(1) + U8(0) + F32(0.0f) + F32(0.0f) + F32(1.0f) + F32(1.0f) +
               F32(0.0f) + F32(0.0f) + U8(255) + U8(0) + U8(0) + U8(0) + U8(0) + F32(0.05f) + U32(0) +
               U32(0) + U32(0) + Str("") + F32(0.0f) + F32(0.0f) + F32(1.0f) + F32(1.0f) + U8(1) + U8(1) +
               Str("") + Str("") + Str("") + Str("");
    };
    // Of the actions, the second "Go" and the one with the empty name must go, but their commands
    // and comments still have to be read for "Stop" to be found after them. The timers do the same
    // with the second "T" before "U".
    PutTemplate("Twice", Header(12) + Section(Str("")) +
                             Section(U32(5) + container("Panel") + container("Panel") + container("Panel") +
                                     container("") + container("")) +
                             Section(U16(4) + Str("Go") + U16(1) + Str("<1>") + Str("first") + Str("Go") +
                                     U16(1) + Str("<2>") + Str("second") + Str("") + U16(0) + Str("") +
                                     Str("Stop") + U16(0) + Str("last")) +
                             Section(U16(3) + Str("T") + U32(1) + Str("") + Str("T") + U32(2) + Str("") +
                                     Str("U") + U32(3) + Str("Go")));
    HUDTemplate *tmpl = Load("Twice");
    ASSERT_NE(tmpl, nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < tmpl->GetElementCount(); ++i)
        names.push_back(tmpl->GetElementTagAt(i).GetBuffer());
    // The three panels become Panel, Panel0 and Panel00, because the third finds both earlier
    // names taken. The empty names become 0 and then 00. The table puts shorter names first and
    // orders equal lengths by their characters.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "00", "Panel", "Panel0", "Panel00"}));
    ASSERT_EQ(tmpl->GetActionCount(), 2u);
    // The first "Go" keeps its command and comment; the later one neither replaces nor extends it.
    EXPECT_STREQ(tmpl->GetAction("Go")->aCommands[0].GetBuffer(), "<1>");
    EXPECT_STREQ(tmpl->GetAction("Go")->sComment.GetBuffer(), "first");
    EXPECT_STREQ(tmpl->GetAction("Stop")->sComment.GetBuffer(), "last");
    ASSERT_EQ(tmpl->GetTimerCount(), 2u);
    EXPECT_EQ(tmpl->GetTimer("T")->iPeriod, 1u);
    EXPECT_EQ(tmpl->GetTimer("U")->iPeriod, 3u);
    tmpl->Release();
}

// The file's action, timer and command counts are 16-bit: a template that
// holds more is refused before its file is touched.
TEST_F(HUDTemplates, MoreThanA16BitCountOfActionsTimersOrCommandsRefusesToSave)
{
    // Each case overfills one of the three counts and leaves the others small, so every limit is
    // shown to be checked by itself.
    struct Case
    {
        char const *what;
        void (*fill)(HUDTemplate &);
    };
    Case const cases[] = {
        {"actions",
         [](HUDTemplate &t) {
             // 65536 is one more than a 16-bit count can hold and would be written as 0. Five
             // digits are enough to keep every name distinct, since a repeated name would be
             // refused and the count would fall short.
             for (uint32_t i = 0; i < 65536; ++i)
                 t.CreateAction(String().Format("A%05u", i));
         }},
        {"timers",
         [](HUDTemplate &t) {
             for (uint32_t i = 0; i < 65536; ++i)
                 t.CreateTimer(String().Format("T%05u", i));
         }},
        {"commands",
         [](HUDTemplate &t) {
             // All the commands go into one action: their count is stored per action, so the limit
             // applies to each action's list and not to the total.
             HUDTemplate::ActionDesc *action = t.CreateAction("Long");
             for (uint32_t i = 0; i < 65536; ++i)
                 action->aCommands.Add(String("<1>"));
         }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        HUDTemplate *tmpl =
            static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
        c.fill(*tmpl);
        // The path is only composed and nothing is put there, because the test then checks that no
        // file exists at it.
        std::string const path = oFolder / "Resources/HUD/Big.hud";
        // Forgets what was logged before, so that exactly one warning is counted for this case.
        Lines().clear();
        EXPECT_FALSE(tmpl->Save(String(path.c_str())));
        EXPECT_FALSE(std::filesystem::exists(path));
        std::string const warning = std::string("Could not save hud template '") +
                                    tmpl->GetName().GetBuffer() +
                                    "' : more than 65535 actions, timers or commands";
        EXPECT_EQ(Warnings(warning), 1);
        tmpl->Release();
    }
    // 65535 of each still fit.
    HUDTemplate *full =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    // 65535 is the largest value of the count, so every timer has to be written and read back; a
    // limit set one too low would refuse this save.
    for (uint32_t i = 0; i < 65535; ++i)
        full->CreateTimer(String().Format("T%05u", i));
    EXPECT_TRUE(full->Save(String(SavePath("Full").c_str())));
    full->Release();
    HUDTemplate *read = Load("Full");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTimerCount(), 65535u);
    read->Release();
}

// Damage is found at the section it lies in: a count or a string the
// section cannot hold fails the load, with no allocation of the claimed
// size, even when the file's later bytes would cover it.
TEST_F(HUDTemplates, CountsAndStringsBeyondTheirSectionFailTheLoadCleanly)
{
    // Two empty sections and 64 zero bytes to put behind a damaged section. They give the file
    // enough bytes to satisfy a false count or length, so a reader that checks only against the
    // end of the file would carry on into them.
    std::string const tail = Section(U16(0)) + Section(U16(0)) + std::string(64, '\0');
    struct Case
    {
        char const *name;
        std::string bytes;
        bool loads;
    };
    // "InitialPastSection" claims a string of 40 bytes in a section that holds nothing but that
    // length, though the tail has more than 40. "ElementNamePastSection" claims 100 with 60
    // present. "SectionPastFile" has a section length of 1000 with only a short string after it.
    // "Fine" shows that the same layout loads when the counts are true.
    Case const cases[] = {
        {"Fine", Header(12) + Section(Str("Go")) + Section(U32(0)) + Section(U16(0)) + Section(U16(0)), true},
        {"InitialPastSection", Header(12) + Section(U32(40)) + Section(U32(0)) + tail, false},
        {"HugeInitial", Header(12) + Section(U32(0xFFFFFFF0u)) + Section(U32(0)) + tail, false},
        {"ElementCount2G", Header(12) + Section(Str("")) + Section(U32(0x7FFFFFFF)) + tail, false},
        {"ElementNamePastSection",
         Header(12) + Section(Str("")) + Section(U32(1) + U32(100) + std::string(60, 'a')) + tail, false},
        {"ActionCountPastSection", Header(12) + Section(Str("")) + Section(U32(0)) + Section(U16(900)) + tail,
         false},
        {"CommandCountPastSection",
         Header(12) + Section(Str("")) + Section(U32(0)) + Section(U16(1) + Str("A") + U16(60000)) + tail,
         false},
        {"TimerCountPastSection",
         Header(12) + Section(Str("")) + Section(U32(0)) + Section(U16(0)) + Section(U16(2)) + tail, false},
        {"SectionPastFile", Header(12) + U32(1000) + Str("Go"), false},
        {"EndsAfterHeader", Header(12), false},
        {"NewerVersion", Header(13) + Section(Str("")) + Section(U32(0)) + Section(U16(0)) + Section(U16(0)),
         false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        PutTemplate(c.name, c.bytes);
        uint32_t const before = Memory::GetAllocSize();
        HUDTemplate *tmpl = Load(c.name);
        // The allowance is 1 MiB, far less than the 0x7FFFFFFF components or the nearly 4 GiB
        // string that two of the cases claim.
        EXPECT_LT(Memory::GetAllocSize(), before + (1u << 20));
        EXPECT_EQ(tmpl != nullptr, c.loads);
        // A load that succeeds hands a reference to the caller; one that fails returns null and
        // leaves nothing to release.
        if (tmpl != nullptr)
            tmpl->Release();
    }
}

// A resource name is looked up under the template's own pack; one that
// cannot be had is warned about under the name as read and left empty.
TEST_F(HUDTemplates, ResourcesResolveUnderThePackAndAMissingOneIsWarnedAbout)
{
    // The common fields up to the border colour. The name of the background image is left out, so
    // that each component can put its own between this and the UV part.
    std::string const common = Str("") + U32(1) + U8(0) + F32(0.0f) + F32(0.0f) + F32(1.0f) + F32(1.0f) +
                               F32(0.0f) + F32(0.0f) + U8(255) + U8(0) + U8(0) + U8(0) + U8(0) + F32(0.05f) +
                               U32(0) + U32(0) + U32(0);
    // Despite its name this also carries the four empty action strings, so it ends the common part
    // of the record.
    std::string const uv =
        F32(0.0f) + F32(0.0f) + F32(1.0f) + F32(1.0f) + U8(1) + U8(1) + Str("") + Str("") + Str("") + Str("");
    std::string const bytes = Header(12) + Section(Str("")) +
                              Section(U32(2) + Str("Pic") + U8(5) + common + Str("Missing") + uv +
                                      Str("Map") + U8(12) + common + Str("") + uv + Str("Gone")) +
                              Section(U16(0)) + Section(U16(0));
    // The template lies in a pack folder and is loaded as "Pack/Menu"; that prefix is what its
    // resource names are then looked up under.
    oFolder.Put("Pack/Resources/HUD/Menu.hud", bytes);
    HUDTemplate *tmpl = Load("Pack/Menu");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->GetElementCount(), 2u);
    // A texture that has no file is still made (it warns itself).
    Resource const *image = tmpl->GetElement("Pic")->GetResource(HUDTemplate::kSlotBackgroundImage);
    // A texture and a render map behave differently here: the texture slot holds a resource with
    // the pack's prefix in its name, while the render map slot stays null.
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->GetName().GetBuffer(), "Pack/Missing");
    EXPECT_EQ(tmpl->GetElement("Map")->GetResource(HUDTemplate::kSlotRenderMap), nullptr);
    // Two warnings for one name: this one has the full name with the pack, the next one the short
    // name as it stands in the file.
    EXPECT_EQ(Warnings("Could not load resource 'Pack/Gone'"), 1);
    EXPECT_EQ(Warnings("Could not load rendermap : 'Gone'"), 1);
    tmpl->Release();
}

// A removal by name that cannot get memory removes nothing, whichever of
// its allocations fails, so no component is left naming a removed parent;
// once memory is back the same call removes the whole subtree.
TEST_F(HUDTemplates, RemovingByNameWithoutMemoryRemovesTheWholeSubtreeOrNothing)
{
    // Each round builds a new template and lets a later allocation of the removal fail. In rounds
    // where the removal needs fewer allocations than that, it simply succeeds, which the check
    // below also accepts.
    for (uint32_t after = 0; after < 8; ++after) {
        SCOPED_TRACE(after);
        HUDTemplate *tmpl =
            static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
        auto make = [&](char const *name, char const *parent) {
            tmpl->CreateElement(name, HUDElement::kTypeContainer)->sParentName = parent;
        };
        make("Root", "");
        make("Child", "Root");
        make("Grandchild", "Child");
        make("Other", "");
        // The failure is set up after the components are made and cleared right after the call, so
        // it hits only the removal; the lambda above uses the result of CreateElement without a
        // null check.
        Memory::FailAllocations(1, after);
        tmpl->RemoveElement("Root");
        Memory::FailAllocations(0);
        uint32_t const left = tmpl->GetElementCount();
        // Four left means nothing was removed, one means that Root, Child and Grandchild all went
        // and Other stayed. Two or three would be a torn subtree.
        EXPECT_TRUE(left == 4u || left == 1u) << left;
        // The first two allocations are the call's own lists.
        if (after < 2) {
            EXPECT_EQ(left, 4u);
        }
        // Finishes the job if the first call removed nothing, and does nothing if Root is already
        // gone, so both outcomes end in the same state.
        tmpl->RemoveElement("Root");
        EXPECT_EQ(tmpl->GetElementCount(), 1u);
        EXPECT_NE(tmpl->GetElement("Other"), nullptr);
        tmpl->Release();
    }
}

// Removal by name and by index differ on purpose of this test: the name takes the whole subtree,
// while the index takes one entry and leaves its children with a parent name that no longer
// resolves.
TEST_F(HUDTemplates, RemovingByNameTakesTheDescendantsAlongButRemovingByIndexDoesNot)
{
    HUDTemplate *tmpl =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    auto make = [&](char const *name, char const *parent) {
        tmpl->CreateElement(name, HUDElement::kTypeContainer)->sParentName = parent;
    };
    make("Root", "");
    make("Child", "Root");
    make("Grandchild", "Child");
    make("Other", "");
    // Parent names that form a loop.
    make("LoopA", "LoopB");
    // Each of the two is the other's parent. Removing LoopA takes LoopB as its child and then
    // meets LoopA again, so the walk has to recognise what it has already taken in order to end.
    make("LoopB", "LoopA");
    tmpl->RemoveElement("Root");
    // Of six components the three of the Root subtree are gone; Other and the two loop members
    // remain.
    EXPECT_EQ(tmpl->GetElementCount(), 3u);
    EXPECT_NE(tmpl->GetElement("Other"), nullptr);
    tmpl->RemoveElement("LoopA");
    EXPECT_EQ(tmpl->GetElementCount(), 1u);
    tmpl->RemoveElement("Unknown");
    EXPECT_EQ(tmpl->GetElementCount(), 1u);

    make("Root", "");
    make("Child", "Root");
    make("Grandchild", "Child");
    uint32_t index = 0;
    // The index has to be searched for, since the table is in name order and not in order of
    // creation. The loop counts on Root being present: past the end the tag is empty, so it would
    // not stop by itself.
    while (tmpl->GetElementTagAt(index) != String("Root"))
        ++index;
    tmpl->RemoveElementAt(index);
    // Root alone went; Child, Grandchild and Other remain.
    EXPECT_EQ(tmpl->GetElementCount(), 3u);
    EXPECT_EQ(tmpl->GetElement("Root"), nullptr);
    ASSERT_NE(tmpl->GetElement("Child"), nullptr);

    // Saving writes (and keeps) an empty parent name for a parent that is
    // gone.
    ASSERT_TRUE(tmpl->Save(String(SavePath("Orphans").c_str())));
    // Saving changed the template in memory too: Child lost the name of the removed Root.
    // Grandchild keeps its parent name because Child still exists.
    EXPECT_TRUE(tmpl->GetElement("Child")->sParentName.IsEmpty());
    EXPECT_STREQ(tmpl->GetElement("Grandchild")->sParentName.GetBuffer(), "Child");
    tmpl->Release();
    HUDTemplate *read = Load("Orphans");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetElement("Child")->sParentName.IsEmpty());
    EXPECT_STREQ(read->GetElement("Grandchild")->sParentName.GetBuffer(), "Child");
    read->Release();
}

TEST_F(HUDTemplates, TablesRefuseEmptyAndUsedNamesAndKeepNameOrder)
{
    HUDTemplate *tmpl =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    EXPECT_EQ(tmpl->CreateElement("", 1), nullptr);
    EXPECT_EQ(tmpl->CreateAction(""), nullptr);
    EXPECT_EQ(tmpl->CreateTimer(""), nullptr);
    ElementDesc *made = tmpl->CreateElement("bb", 11);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->iType, 11);
    // A component made by the table equals a bare descriptor of the same kind, so CreateElement
    // sets no defaults of its own beyond those of the constructor.
    EXPECT_TRUE(*made == ElementDesc(11));
    EXPECT_EQ(tmpl->CreateElement("bb", 2), nullptr);
    tmpl->CreateElement("c", 1);
    tmpl->CreateElement("aaa", 1);
    // Plain alphabetical order would give aaa, bb, c. The table compares lengths first, so the
    // shortest name leads; any code that searches or merges by name has to use the same order.
    EXPECT_STREQ(tmpl->GetElementTagAt(0).GetBuffer(), "c");
    EXPECT_STREQ(tmpl->GetElementTagAt(1).GetBuffer(), "bb");
    EXPECT_STREQ(tmpl->GetElementTagAt(2).GetBuffer(), "aaa");
    // One past the end gives a null pointer and an empty name instead of an error.
    EXPECT_EQ(tmpl->GetElementAt(3), nullptr);
    EXPECT_TRUE(tmpl->GetElementTagAt(3).IsEmpty());
    ASSERT_NE(tmpl->CreateAction("Go"), nullptr);
    EXPECT_EQ(tmpl->CreateAction("Go"), nullptr);
    HUDTemplate::TimerDesc *timer = tmpl->CreateTimer("T");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->iPeriod, 0u);
    EXPECT_TRUE(timer->sOnTickAction.IsEmpty());
    tmpl->RemoveAction("Go");
    tmpl->RemoveTimerAt(0);
    EXPECT_EQ(tmpl->GetActionCount() + tmpl->GetTimerCount(), 0u);
    tmpl->Release();
}

// Flag accessors work on their own bits; resource setters keep one
// reference each, refuse a resource of another type, and copies take their
// own references.
TEST_F(HUDTemplates, DescriptorFlagsAndResourcesKeepTheirOwnBitsAndReferences)
{
    // The expected values in the table below count on a new descriptor having all three flag
    // fields at zero.
    ElementDesc element(HUDElement::kTypeList);
    // Gives the complete expected value of all three flag fields after one setter, so a setter
    // that also touches another field fails even if its own bit is right.
    struct FlagCase
    {
        void (ElementDesc::*set)(bool);
        uint32_t flags;
        uint8_t list;
        uint8_t edit;
    };
    FlagCase const flags[] = {
        {&ElementDesc::SetVisible, 0x01, 0, 0},
        {&ElementDesc::SetActive, 0x02, 0, 0},
        {&ElementDesc::SetAspectInvariant, 0x08, 0, 0},
        {&ElementDesc::SetTextAntialiased, 0x10, 0, 0},
        {&ElementDesc::SetIgnoredByMouse, 0x20, 0, 0},
        {&ElementDesc::SetAdjustedToNearestPixels, 0x40, 0, 0},
        {&ElementDesc::SetExpanded, 0x80000000u, 0, 0},
        {&ElementDesc::SetListUseSingleSelection, 0, 0x01, 0},
        {&ElementDesc::SetListUseSmoothScrolling, 0, 0x02, 0},
        {&ElementDesc::SetListDisableSelection, 0, 0x04, 0},
        {&ElementDesc::SetListUseMouseScrollWheel, 0, 0x08, 0},
        {&ElementDesc::SetListDisableSingleSelectionToggling, 0, 0x10, 0},
        {&ElementDesc::SetListUseFingerScrolling, 0, 0x20, 0},
        {&ElementDesc::SetEditIsSecure, 0, 0, 0x01},
    };
    // The setters are called through member pointers on the same descriptor. Switching the flag
    // off again at the end of each round returns all fields to zero, which the next round needs.
    // The edit flag is tried on a list too: these accessors do not depend on the kind.
    for (FlagCase const &c : flags) {
        (element.*c.set)(true);
        EXPECT_EQ(element.iFlags, c.flags);
        EXPECT_EQ(element.iListFlags, c.list);
        EXPECT_EQ(element.iEditFlags, c.edit);
        (element.*c.set)(false);
        EXPECT_EQ(element.iFlags | element.iListFlags | element.iEditFlags, 0u);
    }

    Resource *texture = Temporary(Resource::kTypeTexture);
    Resource *font = Temporary(Resource::kTypeFont);
    element.SetBackgroundImage(texture);
    // Setting the same resource twice leaves two references, the test's and the descriptor's. A
    // setter that added one without giving up the old one would leave three.
    element.SetBackgroundImage(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    // A font offered to a texture slot is ignored, and the slot keeps the texture it had.
    element.SetBackgroundImage(font);
    EXPECT_EQ(element.GetResource(HUDTemplate::kSlotBackgroundImage), texture);
    element.SetListFont(font);
    {
        // The copy adds a third reference to the texture. For the font, the test, the original,
        // the copy and the assigned descriptor make four; both extra ones end with this block.
        ElementDesc copy(element);
        EXPECT_TRUE(copy == element);
        EXPECT_EQ(texture->GetRefCount(), 3u);
        ElementDesc assigned;
        assigned = element;
        EXPECT_EQ(font->GetRefCount(), 4u);
    }
    EXPECT_EQ(texture->GetRefCount(), 2u);
    // Setting null empties the slot and gives its reference back.
    element.SetBackgroundImage(nullptr);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    // Drops the list font that the descriptor still holds, which leaves the test's own reference.
    element.ReleaseResources();
    EXPECT_EQ(font->GetRefCount(), 1u);
    texture->Release();
    font->Release();
}

// Fonts are listed once however many components use them, and bring their
// glyph texture along when every type is asked for.
TEST_F(HUDTemplates, SearchReferencedResourcesListsEachResourceOnceInSlotOrder)
{
    Resource *glyphs = Temporary(Resource::kTypeTexture);
    Resource *font = Temporary(Resource::kTypeFont);
    static_cast<GFXFont *>(font)->StaticFontSetTexture(static_cast<GFXTexture *>(glyphs));
    Resource *background = Temporary(Resource::kTypeTexture);
    Resource *thumb = Temporary(Resource::kTypeTexture);
    Resource *movie = Temporary(Resource::kTypeMovie);
    HUDTemplate *tmpl =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ElementDesc *a = tmpl->CreateElement("a", HUDElement::kTypeLabel);
    a->SetLabelFont(font);
    a->SetBackgroundImage(background);
    ElementDesc *b = tmpl->CreateElement("b", HUDElement::kTypeSlider);
    // A slider with a button font and a movie: the search below goes through the slots that are
    // filled, whatever the kind of the component. The font is the one that the label already uses,
    // so it must not be listed a second time.
    b->SetButtonFont(font);
    b->SetSliderThumbImage(thumb);
    b->SetMovieClip(movie);

    // Turns each reference into "type:name", so that the comparison also notices a right name
    // listed under a wrong type.
    auto names = [](ResourceRefList const &refs) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < refs.GetCount(); ++i)
            out.push_back(std::to_string(refs[i].GetType()) + ":" + refs[i].GetName().GetBuffer());
        return out;
    };
    auto ref = [](Resource *r) { return std::to_string(r->GetType()) + ":" + r->GetName().GetBuffer(); };
    ResourceRefList fonts;
    EXPECT_TRUE(tmpl->SearchReferencedResources(Resource::kTypeFont, fonts, false, true));
    // With fonts alone asked for, the glyph texture does not come along.
    EXPECT_EQ(names(fonts), (std::vector<std::string>{ref(font)}));
    ResourceRefList all;
    EXPECT_TRUE(tmpl->SearchReferencedResources(Resource::kTypeAny, all, false, true));
    // Component a gives background and font, and the glyph texture follows its font directly.
    // Component b adds the movie and then the thumb, although the thumb was set first: the order
    // comes from the slots, not from the order of the calls.
    EXPECT_EQ(names(all),
              (std::vector<std::string>{ref(background), ref(font), ref(glyphs), ref(movie), ref(thumb)}));
    ResourceRefList modified;
    // With the third argument set, none of these resources qualifies, so the list stays empty and
    // the result is false.
    EXPECT_FALSE(tmpl->SearchReferencedResources(Resource::kTypeAny, modified, true, true));
    EXPECT_EQ(modified.GetCount(), 0u);
    // The list already holds every resource from the search before. The result tells whether
    // something was added, so the second search returns false.
    EXPECT_FALSE(tmpl->SearchReferencedResources(Resource::kTypeAny, all, false, true));
    tmpl->Release();
    for (Resource *r : {glyphs, font, background, thumb, movie})
        r->Release();
}

// The timer exists only in memory and not in the file, so it shows whether the old content was
// cleared. The action count alone would not: a second "Go" would be dropped as a duplicate and the
// count would be 1 either way.
TEST_F(HUDTemplates, ReloadEmptiesTheTablesBeforeReadingAgain)
{
    PutTemplate("Again", Header(12) + Section(Str("")) + Section(U32(0)) +
                             Section(U16(1) + Str("Go") + U16(0) + Str("")) + Section(U16(0)));
    HUDTemplate *tmpl = Load("Again");
    ASSERT_NE(tmpl, nullptr);
    tmpl->CreateTimer("Extra");
    EXPECT_TRUE(tmpl->Reload());
    EXPECT_EQ(tmpl->GetTimerCount(), 0u);
    EXPECT_EQ(tmpl->GetActionCount(), 1u);
    tmpl->Release();
}

// A load that finds damage leaves nothing of what it read before it.
TEST_F(HUDTemplates, ALoadThatFindsDamageLeavesTheTemplateEmpty)
{
    HUDTemplate *tmpl =
        static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    // The file is stored under the temporary template's own name, so that Load on that object
    // finds it. The damage comes last, a timer section that claims nine timers and holds none,
    // which means that the initial action and one action have been read by the time it is found.
    PutTemplate(tmpl->GetName().GetBuffer(), Header(12) + Section(Str("Go")) + Section(U32(0)) +
                                                 Section(U16(1) + Str("Go") + U16(0) + Str("")) +
                                                 Section(U16(9)));
    EXPECT_FALSE(tmpl->Load());
    EXPECT_EQ(tmpl->GetActionCount(), 0u);
    EXPECT_TRUE(tmpl->GetInitialAction().IsEmpty());
    tmpl->Release();
}

// Components named so that each new one lands between the others, as a
// template file listing its components in another order than the table's
// gives them: n names low and n high in order, then n between, each after
// the one before, n / 2 names from the nearer end. One sorted array of
// names and one of components moved n / 2 each per name (n^2 / 2 in all at
// the least: 500,000 at n = 1,000). In blocks of 64 a name moves at most
// the 63 others of its block and 32 where a full block splits, once in 32
// names or more; found by index after it is added, it costs a step per
// block to count the blocks again after a split (fewer than 3 n / 32 + 1
// blocks) and 13 steps or fewer through them: within 130 a name at n =
// 1,000 and 4,000.
using HUDTemplateGrowth = HUDTemplates;
TEST_F(HUDTemplateGrowth, ComponentsNamedBetweenTheOthersMoveOneBlockEach)
{
    // Two sizes show that the work per name stays the same. Work that grew with the square would
    // be sixteen times as much at 4,000 as at 1,000, where the limit only grows fourfold.
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        auto *tmpl =
            static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
        ASSERT_NE(tmpl, nullptr);
        // Seven digits with leading zeros give all names one length, so the order of the table is
        // the order of the numbers.
        auto name = [](uint32_t i) {
            String text;
            text.Format("C%07u", i);
            return text;
        };
        for (uint32_t i = 0; i < n; ++i) {
            // The low names take the numbers 0 to n - 1 and the high ones 3 n to 4 n - 1, which
            // leaves the numbers from n on free for those added between them.
            ASSERT_NE(tmpl->CreateElement(name(i), HUDElement::kTypeLabel), nullptr);
            ASSERT_NE(tmpl->CreateElement(name(3 * n + i), HUDElement::kTypeLabel), nullptr);
        }
        // Read after the setup, so that only the names added in between are measured: array moves
        // and lookup steps together.
        uint64_t const before = ArrayWork::Get() + LiveSlotRanks::GetLookupSteps();
        for (uint32_t i = 0; i < n; ++i) {
            ElementDesc *made = tmpl->CreateElement(name(n + i), HUDElement::kTypeContainer);
            ASSERT_NE(made, nullptr);
            ASSERT_EQ(tmpl->GetElement(name(n + i)), made);
            // Before this one stand n low names and the i names added earlier, so its index is n +
            // i, and the next entry must be the first high name. The lookups by index are counted
            // in the limit as well.
            ASSERT_EQ(tmpl->GetElementAt(n + i), made);
            ASSERT_TRUE(tmpl->GetElementTagAt(n + i + 1) == name(3 * n));
        }
        EXPECT_LE(ArrayWork::Get() + LiveSlotRanks::GetLookupSteps() - before, 130u * n);
        ASSERT_EQ(tmpl->GetElementCount(), 3 * n);
        tmpl->Release();
    }
}

// Removing a component by name takes its descendants along: here n / 2 of
// them. Each one gathered looked for among those gathered before walks
// (n / 2)(n / 2 - 1) / 2 entries, 124,750 at n = 1,000 (besides a walk of
// all n components for each one). Sorting the components by parent name
// once compares at most 2 n log2 n pairs (20,000 and 96,000 at n = 1,000
// and 4,000), finding each taken one's children by halving log2 n + 1 more
// (11 and 13 each), and removing each moves at most the 63 others of its
// block of 64: within 70 a component.
TEST_F(HUDTemplateGrowth, RemovingASubtreeWalksTheComponentsOnce)
{
    // The two sizes again separate steady work from quadratic work. At n = 4,000 the pairwise
    // search alone would walk 1,999,000 entries, against a limit of 280,000.
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        auto *tmpl =
            static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
        ASSERT_NE(tmpl, nullptr);
        auto name = [](char const *prefix, uint32_t i) {
            String text;
            text.Format("%s%07u", prefix, i);
            return text;
        };
        // A binary tree of n / 2 under T0000000, and n / 2 others: every
        // second one is a root, the rest name the one before as parent.
        for (uint32_t i = 0; i < n / 2; ++i) {
            ASSERT_NE(tmpl->CreateElement(name("T", i), HUDElement::kTypeContainer), nullptr);
            // Node i hangs under node (i - 1) / 2: 1 and 2 under 0, 3 and 4 under 1. Node 0 keeps
            // an empty parent name and is the root that is removed below.
            if (i > 0)
                tmpl->GetElement(name("T", i))->sParentName = name("T", (i - 1) / 2);
            ASSERT_NE(tmpl->CreateElement(name("U", i), HUDElement::kTypeContainer), nullptr);
            // U0000001 names U0000000, U0000003 names U0000002 and so on. These pairs have parents
            // too, but none leads to the removed tree, so they have to survive.
            if (i % 2 == 1)
                tmpl->GetElement(name("U", i))->sParentName = name("U", i - 1);
        }
        uint64_t const before = ArrayWork::Get() + LiveSlotRanks::GetLookupSteps();
        tmpl->RemoveElement(name("T", 0));
        EXPECT_LE(ArrayWork::Get() + LiveSlotRanks::GetLookupSteps() - before, 70u * n);
        ASSERT_EQ(tmpl->GetElementCount(), n / 2);
        // The count alone could be right with the wrong half removed, so each remaining name is
        // looked up.
        for (uint32_t i = 0; i < n / 2; ++i)
            ASSERT_NE(tmpl->GetElement(name("U", i)), nullptr) << i;
        tmpl->Release();
    }
}
