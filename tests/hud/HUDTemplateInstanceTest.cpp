// Template instances in a tree: tags under the instance prefix, the
// components' properties and handlers, command texts translated into action
// streams, and destroying an instance by its prefix.
#include "HUDTemplateTestSupport.h"

#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDCommandText.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace HUDTemplateInstanceTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::HUDTemplateTest;
using ElementDesc = HUDTemplate::ElementDesc;

namespace {

// The stream as a string of its full size: streams hold zero bytes, at which a plain C string
// would end.
std::string Bytes(HUDAction const &action)
{
    return std::string(reinterpret_cast<char const *>(action.GetData()), action.GetSize());
}

// The bytes of an address as they lie in memory, which is how a stream holds one. Expected streams
// are put together with it because addresses are known only at run time. A null pointer gives
// sizeof(p) zero bytes.
std::string Pointer(void const *p)
{
    std::string bytes(sizeof(p), '\0');
    std::memcpy(bytes.data(), &p, sizeof(p));
    return bytes;
}

} // namespace

// A tree and an empty template for each test. The tests fill `tmpl` with descriptors, instantiate
// it into `tree` and look the results up by tag, which is the instance name, a dot and the
// descriptor's name.
class HUDTemplateInstances : public TemplateFiles
{
protected:
    void SetUp() override
    {
        TemplateFiles::SetUp();
        ASSERT_NE(Memory::New(tree), nullptr);
        tmpl = static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
        ASSERT_NE(tmpl, nullptr);
    }
    void TearDown() override
    {
        tree->Release();
        tmpl->Release();
        TemplateFiles::TearDown();
    }
    // A panel holding a title, an action that fades the title and a timer
    // that runs it.
    void MakeMenu()
    {
        // Descriptors refer to each other by bare names. The instance prefix is added at
        // instantiation, also to the names in sParentName, in the command text and in
        // sOnTickAction, which lets one template serve several instances.
        ElementDesc *panel = tmpl->CreateElement("Panel", HUDElement::kTypeContainer);
        panel->SetVisible(true);
        ElementDesc *title = tmpl->CreateElement("Title", HUDElement::kTypeLabel);
        title->SetVisible(true);
        title->sParentName = "Panel";
        title->oLabelText.sText = "Hello";
        HUDTemplate::ActionDesc *fade = tmpl->CreateAction("Fade");
        // Command code 9, then two arguments, each given as <type,length> and that many
        // characters: type 4 names a component, here in 5 characters, and type 1 is a number, here
        // the single character 5.
        fade->aCommands.Add(String("<9><4,5>Title<1,1>5"));
        HUDTemplate::TimerDesc *tick = tmpl->CreateTimer("Tick");
        tick->iPeriod = 250;
        tick->sOnTickAction = "Fade";
    }

    HUDTree *tree = nullptr;
    HUDTemplate *tmpl = nullptr;
};

TEST_F(HUDTemplateInstances, ObjectsAreTaggedUnderTheInstanceNameAndDestroyedByIt)
{
    MakeMenu();
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "menu"));
    HUDElement *panel = tree->GetElementFromTag("menu.Panel");
    HUDElement *title = tree->GetElementFromTag("menu.Title");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetParent(), panel);
    EXPECT_EQ(tree->GetTopLevelElementCount(), 1u);
    EXPECT_STREQ(title->GetText().GetBuffer(), "Hello");
    HUDAction *fade = tree->GetActionFromTag("menu.Fade");
    HUDTimer *tick = tree->GetTimerFromTag("menu.Tick");
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->GetOnTickAction(), fade);
    // Instantiation starts neither of them: a timer waits for Start, and this template names no
    // initial action.
    EXPECT_FALSE(tick->IsRunning());
    EXPECT_FALSE(tree->IsActionRunning(fade));
    // A period of 250 ms ticks after a quarter of a second once started.
    EXPECT_FLOAT_EQ(tick->GetTickTime(), 0.25f);
    tick->Start();
    // The frame times add up: 0.125 falls short of 0.25, and the second frame reaches it exactly,
    // which already counts as a tick. Both numbers are exact in binary, so no rounding blurs the
    // edge.
    EXPECT_FALSE(tick->RunOneFrame(0.125f));
    EXPECT_TRUE(tick->RunOneFrame(0.125f));

    // Instances "a" and "ab": destroying "a" leaves "ab." alone.
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "a"));
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "ab"));
    // The match has to include the dot: "ab.Panel" begins with "a" but not with "a.".
    tree->DestroyTemplateInstance("a");
    EXPECT_EQ(tree->GetElementFromTag("a.Panel"), nullptr);
    EXPECT_EQ(tree->GetActionFromTag("a.Fade"), nullptr);
    EXPECT_EQ(tree->GetTimerFromTag("a.Tick"), nullptr);
    EXPECT_NE(tree->GetElementFromTag("ab.Panel"), nullptr);
    EXPECT_NE(tree->GetElementFromTag("ab.Title"), nullptr);
    EXPECT_NE(tree->GetActionFromTag("ab.Fade"), nullptr);
    EXPECT_NE(tree->GetTimerFromTag("ab.Tick"), nullptr);

    tree->DestroyTemplateInstance("menu");
    tree->DestroyTemplateInstance("ab");
    EXPECT_EQ(tree->GetElementCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    EXPECT_TRUE(tree->CheckValidity());
}

// Each component goes into the container its descriptor names, whether its
// neighbours name the same one, another, none, or one that is not there. A
// component the tree already holds under an instance tag is not made again:
// it is the one put in the container.
TEST_F(HUDTemplateInstances, ComponentsGoIntoTheContainersTheyName)
{
    // Upper case sorts first: the first descriptors read name containers.
    tmpl->CreateElement("x", HUDElement::kTypeContainer);
    tmpl->CreateElement("y", HUDElement::kTypeContainer);
    struct Case
    {
        char const *name;
        char const *parent;
    };
    // C1 and C2 share a container, C3 changes it, C4 has none, C6 and C7 name one that does not
    // exist, and C8 returns to the first. A container looked up for one descriptor and wrongly
    // kept for the next would show at one of these steps.
    Case const cases[] = {{"C1", "x"}, {"C2", "x"},    {"C3", "y"},    {"C4", ""},
                          {"C5", "y"}, {"C6", "Gone"}, {"C7", "Gone"}, {"C8", "x"}};
    for (Case const &c : cases)
        tmpl->CreateElement(c.name, HUDElement::kTypeLabel)->sParentName = c.parent;
    HUDElement *held = tree->CreateElement(HUDElement::kTypeLabel, "w.C2");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "w"));
    EXPECT_EQ(tree->GetElementCount(), 10u);
    HUDElement *x = tree->GetElementFromTag("w.x");
    HUDElement *y = tree->GetElementFromTag("w.y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(tree->GetElementFromTag("w.C2"), held);
    for (Case const &c : cases) {
        std::string const tag = std::string("w.") + c.name;
        HUDElement *element = tree->GetElementFromTag(tag.c_str());
        ASSERT_NE(element, nullptr) << c.name;
        // An empty name and the unknown "Gone" both leave the component without a parent; neither
        // makes the instantiation fail.
        HUDElement *expected = std::strcmp(c.parent, "x") == 0   ? x
                               : std::strcmp(c.parent, "y") == 0 ? y
                                                                 : nullptr;
        EXPECT_EQ(element->GetParent(), expected) << c.name;
    }
    // C1, C2 and C8 are in x, C3 and C5 in y. That leaves x, y, C4, C6 and C7 at the top, five in
    // all.
    EXPECT_EQ(x->ContainerGetChildCount(), 3u);
    EXPECT_EQ(y->ContainerGetChildCount(), 2u);
    // The containers and the components without one stay at the top.
    EXPECT_EQ(tree->GetTopLevelElementCount(), 5u);
}

TEST_F(HUDTemplateInstances, ANullTemplateOrNameChangesNothing)
{
    MakeMenu();
    EXPECT_FALSE(tree->InstanciateTemplate(nullptr, "menu"));
    EXPECT_FALSE(tree->InstanciateTemplate(tmpl, nullptr));
    tree->DestroyTemplateInstance(nullptr);
    EXPECT_EQ(tree->GetElementCount() + tree->GetActionCount() + tree->GetTimerCount(), 0u);
}

// Each instance's commands point at its own components.
TEST_F(HUDTemplateInstances, CommandsResolveNamesWithinTheirOwnInstance)
{
    MakeMenu();
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "one"));
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "two"));
    for (char const *instance : {"one", "two"}) {
        SCOPED_TRACE(instance);
        std::string const prefix = std::string(instance) + ".";
        HUDAction *fade = tree->GetActionFromTag((prefix + "Fade").c_str());
        HUDElement *title = tree->GetElementFromTag((prefix + "Title").c_str());
        ASSERT_NE(fade, nullptr);
        // Code 9, tag 0x0A with the address of this instance's own title, tag 0x08 with 5.0f as 00
        // 00 A0 40, lowest byte first, then 255. The length 6 is passed because the literal holds
        // zero bytes and would otherwise be cut at the first.
        EXPECT_EQ(Bytes(*fade), "\x09\x0A" + Pointer(title) + std::string("\x08\x00\x00\xA0\x40\xFF", 6));
    }
}

// Command texts against the stream bytes worked out by hand: code, then
// tag and payload per argument, then 255.
TEST_F(HUDTemplateInstances, CommandTextsTranslateToTheExactStreamBytes)
{
    HUDElement *logo = tree->CreateElement(HUDElement::kTypePicture, "t.Logo");
    HUDTimer *timer = tree->CreateTimer("t.Tick");
    HUDAction *show = tree->CreateAction("t.Show");
    std::string const end = "\xFF";
    struct Case
    {
        char const *text;
        std::optional<std::string> bytes; // none: dropped whole
    };
    // Types 1 and 7 give tag 08 and a four-byte float; 2 gives tag 09, a length counting the
    // closing zero, and the characters, so "Hello" has length 6 and an empty string 1. Type 3
    // gives tag 01 and one byte, types 4, 5 and 6 tag 0A and the address of a component, timer or
    // action. Type 8 gives tag 0B and the low eight bits: 270 - 256 = 14, 0x0E. An unknown name
    // becomes a null address and the command stays.
    Case const cases[] = {
        {"<9><4,4>Logo<1,3>128", "\x09\x0A" + Pointer(logo) + std::string("\x08\x00\x00\x00\x43", 5) + end},
        {"<13><1,4>1500", std::string("\x0D\x08\x00\x80\xBB\x44", 6) + end},
        {"<29><4,4>Logo<2,5>Hello",
         "\x1D\x0A" + Pointer(logo) + std::string("\x09\x06\x00\x00\x00Hello\x00", 11) + end},
        {"<29><2,0>", std::string("\x1D\x09\x01\x00\x00\x00\x00", 7) + end},
        {"<4><4,7>Missing<3,1>0", "\x04\x0A" + Pointer(nullptr) + std::string("\x01\x00", 2) + end},
        {"<39><4,4>Logo<3,2>10", "\x27\x0A" + Pointer(logo) + "\x01\x01" + end},
        {"<15><5,4>Tick", "\x0F\x0A" + Pointer(timer) + end},
        {"<2><6,4>Show<8,2>13", "\x02\x0A" + Pointer(show) + "\x0B\x0D" + end},
        {"<2><8,3>270", "\x02\x0B\x0E" + end},
        {"<7><4,4>Logo<7,4>-2.5<1,4>2e-1",
         "\x07\x0A" + Pointer(logo) + std::string("\x08\x00\x00\x20\xC0\x08\xCD\xCC\x4C\x3E", 10) + end},
        {"<7><1,4>12-3<1,1>5", std::string("\x07\x08\x00\x00\xA0\x40", 6) + end},
        {"<9><99,3>abc", "\x09" + end},
        {"<1>", "\x01" + end},
        {"<9><1,40>12", std::nullopt},
        {"<9><1,3>12", std::nullopt},
        {"<9><1 3>128", std::nullopt},
        {"<9><1,3128", std::nullopt},
        {"<9><,3>128", std::nullopt},
        {"9><1,3>128", std::nullopt},
        {"<9><1,3>128junk", std::nullopt},
        {"<9>x", std::nullopt},
        {"<9", std::nullopt},
        {"<>", std::nullopt},
        {"<256>", std::nullopt},
        {"<9><1,99999999999999999999>1", std::nullopt},
        {"", std::nullopt},
    };
    // An argument that cannot be used, such as 12-3 as a number or the unknown type 99, is left
    // out and reading goes on after its payload. Broken structure drops the whole command:
    // <1,40>12 promises more characters than there are, <256> does not fit the one byte of a code,
    // and 128junk leaves text where a bracket is due.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        HUDAction *action = tree->CreateAction();
        EXPECT_EQ(HUDCommandText::Translate(*action, String(c.text), *tree, String("t.")),
                  c.bytes.has_value());
        // A refused text must leave the stream empty, even when the fault comes after a valid code
        // such as <9>, and no command may stay open.
        EXPECT_EQ(Bytes(*action), c.bytes.value_or(""));
        EXPECT_FALSE(action->IsCommandOpen());
        tree->DestroyAction(action);
    }
}

// A name joined to the prefix beyond the longest tag resolves to nothing,
// even when a component has that tag.
TEST_F(HUDTemplateInstances, ANameBeyondTheLongestTagResolvesToNull)
{
    // "t." and 1021 characters make the longest tag; one more is refused.
    std::string const longest(HUDCommandText::kLongestTag - 2, 'x');
    std::string const longer = longest + "x";
    HUDElement *fits = tree->CreateElement(HUDElement::kTypePicture, ("t." + longest).c_str());
    // The tree itself accepts the longer tag, so the null expected below comes from the limit in
    // the translation and not from a missing component.
    HUDElement *beyond = tree->CreateElement(HUDElement::kTypePicture, ("t." + longer).c_str());
    ASSERT_NE(fits, nullptr);
    ASSERT_NE(beyond, nullptr);
    auto text = [](std::string const &payload) {
        return "<4><4," + std::to_string(payload.size()) + ">" + payload;
    };
    HUDAction *action = tree->CreateAction();
    ASSERT_TRUE(HUDCommandText::Translate(*action, String(text(longest).c_str()), *tree, String("t.")));
    EXPECT_EQ(Bytes(*action), "\x04\x0A" + Pointer(fits) + "\xFF");
    HUDAction *refused = tree->CreateAction();
    // Translation succeeds here too: a name that is too long is treated like an unknown one, with
    // a null address in the stream, and does not drop the command.
    ASSERT_TRUE(HUDCommandText::Translate(*refused, String(text(longer).c_str()), *tree, String("t.")));
    EXPECT_EQ(Bytes(*refused), "\x04\x0A" + Pointer(nullptr) + "\xFF");
}

TEST_F(HUDTemplateInstances, NumberTextsReadAsTheRulesSay)
{
    struct Case
    {
        char const *text;
        std::optional<float> value; // none: no argument
    };
    // A minus is taken while the number read so far is 0, hence --2 and 0-4 give -2 and -4,
    // whereas 12-3 and 1.5- give no argument. After an e it belongs to the exponent: 2e-1 is 0.2.
    // Blanks are skipped at the start only. An x, a second point or a second e ends the number and
    // keeps what was read; with no digits read the result is 0.
    Case const cases[] = {
        {"-2.5", -2.5f},
        {"2e-1", 0.2f},
        {"12-3", std::nullopt},
        {"1.5-", std::nullopt},
        {"128", 128.0f},
        {"  \t\n7", 7.0f},
        {"\r\v5", 5.0f},
        {"   ", 0.0f},
        {"", 0.0f},
        {"+3", 3.0f},
        {"--2", -2.0f},
        {"0-4", -4.0f},
        {"1.5e2", 150.0f},
        {"2E3", 2000.0f},
        {"1e+2", 100.0f},
        {"0.25x9", 0.25f},
        {"3.5.5", 3.5f},
        {"e5", 0.0f},
        {"1e5e2", 100000.0f},
        {" 7 8", 7.0f},
        // Only the first 16 characters are read.
        {"12345678901234567890", 1234567890123456.0f},
        {"0.000000000000001e20", 0.0f},
        {"1e99999999", INFINITY},
    };
    // In 0.000000000000001e20 the 1 lies beyond the sixteenth character, so only zeros are read
    // and the exponent is never reached.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        // -1 is none of the expected values, so a parse that reports success without writing its
        // result is caught.
        float value = -1.0f;
        bool const written = HUDCommandText::ParseNumber(c.text, uint32_t(std::strlen(c.text)), value);
        EXPECT_EQ(written, c.value.has_value());
        if (c.value.has_value()) {
            // Compared exactly: 2e-1 has to come out as the very float 0.2f, and infinity equals
            // itself here where a comparison by distance would fail.
            EXPECT_EQ(value, *c.value);
        }
    }
}

// The descriptors' values reach the components through their setters, and
// handler names resolve to the instance's actions.
TEST_F(HUDTemplateInstances, ComponentsTakeTheirDescriptorsValuesAndHandlers)
{
    for (char const *action : {"Go", "Enter", "Changed", "Checked"})
        tmpl->CreateAction(action)->aCommands.Add(String("<13><1,4>1000"));
    ElementDesc *button = tmpl->CreateElement("Ok", HUDElement::kTypeButton);
    button->SetVisible(true);
    button->SetActive(true);
    button->SetIgnoredByMouse(true);
    button->iOrigin = HUDElement::kOriginTopLeft;
    button->vPosition = Vector2(0.25f, -0.5f);
    button->vSize = Vector2(0.5f, 0.125f);
    button->fRotation = 0.5f;
    button->iOpacity = 77;
    button->iZOrder = 3;
    button->oBackgroundColor.SetR8G8B8A8(0x10203040u);
    button->vBackgroundImageUVScale = Vector2(2.0f, 0.5f);
    button->iBackgroundImageAddressingU = HUDElement::kAddressingModeRepeat;
    button->oButtonText.sText = "OK";
    button->oButtonText.fHeight = 0.75f;
    button->oButtonText.iHAlignment = HUDElement::kAlignmentRight;
    button->sButtonOnClickAction = "Go";
    // No action has this name. The handler ends up null and the instance is made all the same.
    button->sButtonOnClickedAction = "Missing";
    button->sOnMouseEnterAction = "Enter";
    ElementDesc *edit = tmpl->CreateElement("Name", HUDElement::kTypeEdit);
    edit->SetEditIsSecure(true);
    edit->oEditText.sText = "secret";
    edit->sEditOnChangedAction = "Changed";
    ElementDesc *list = tmpl->CreateElement("Rows", HUDElement::kTypeList);
    list->SetListUseSmoothScrolling(true);
    list->SetListDisableSelection(true);
    list->fListItemsHeight = 0.2f;
    // The template and the component index their colours with enumerations of their own; the same
    // name has to reach the same colour on both sides.
    list->aListColors[HUDTemplate::kListColorScrollBarArrow].SetR8G8B8A8(0xABCDEF01u);
    ElementDesc *slider = tmpl->CreateElement("Volume", HUDElement::kTypeSlider);
    slider->iSliderRangeMin = -10;
    slider->iSliderRangeMax = 10;
    // Outside the range of -10 to 10 on purpose: it comes out as 10. The negative minimum shows
    // that the range is carried over as signed.
    slider->iSliderValue = 50;
    ElementDesc *check = tmpl->CreateElement("Sound", HUDElement::kTypeCheck);
    check->sCheckOnCheckedAction = "Checked";
    ElementDesc *progress = tmpl->CreateElement("Load", HUDElement::kTypeProgress);
    progress->iProgressValue = 40;
    progress->iProgressType = HUDElement::kProgressTypeTopToBottom;
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "ui"));

    HUDElement *ok = tree->GetElementFromTag("ui.Ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->IsVisible() && ok->IsActive() && ok->IsIgnoredByMouse());
    EXPECT_FALSE(ok->IsAspectInvariant());
    EXPECT_EQ(ok->GetOrigin(), HUDElement::kOriginTopLeft);
    EXPECT_EQ(ok->GetPosition(), Vector2(0.25f, -0.5f));
    EXPECT_EQ(ok->GetSize(), Vector2(0.5f, 0.125f));
    EXPECT_FLOAT_EQ(ok->GetRotation(), 0.5f);
    EXPECT_EQ(ok->GetOpacity(), 77);
    EXPECT_EQ(ok->GetZOrder(), 3);
    EXPECT_EQ(ok->GetBackgroundColor().GetR8G8B8A8(), 0x10203040u);
    EXPECT_EQ(ok->GetBackgroundImageScale(), Vector2(2.0f, 0.5f));
    EXPECT_EQ(ok->GetBackgroundImageWrapU(), HUDElement::kAddressingModeRepeat);
    EXPECT_STREQ(ok->GetText().GetBuffer(), "OK");
    EXPECT_FLOAT_EQ(ok->GetTextHeight(), 0.75f);
    EXPECT_EQ(ok->GetTextHorizontalAlignment(), HUDElement::kAlignmentRight);
    EXPECT_EQ(ok->ButtonGetOnClickAction(), tree->GetActionFromTag("ui.Go"));
    EXPECT_EQ(ok->ButtonGetOnClickedAction(), nullptr);
    EXPECT_EQ(ok->GetEventHandler(HUDElement::kEventHandlerOnMouseEnter), tree->GetActionFromTag("ui.Enter"));
    EXPECT_EQ(ok->GetEventHandler(HUDElement::kEventHandlerOnGainFocus), nullptr);

    HUDElement *name = tree->GetElementFromTag("ui.Name");
    EXPECT_TRUE(name->EditIsSecure());
    EXPECT_STREQ(name->GetEditText().GetBuffer(), "secret");
    // The edit keeps its changed handler in the general slot B, while the check further down keeps
    // its checked handler in slot A.
    EXPECT_EQ(name->GetActionSlotB(), tree->GetActionFromTag("ui.Changed"));
    HUDElement *rows = tree->GetElementFromTag("ui.Rows");
    EXPECT_TRUE(rows->ListIsSmoothScrollingEnabled());
    EXPECT_TRUE(rows->ListIsSelectionDisabled());
    // The descriptor set neither this nor the next one: single selection comes out off, toggling
    // on.
    EXPECT_FALSE(rows->ListIsSingleSelectionEnabled());
    EXPECT_TRUE(rows->ListIsSingleSelectionTogglingEnabled());
    EXPECT_FLOAT_EQ(rows->ListGetItemsHeight(), 0.2f);
    EXPECT_EQ(rows->ListGetColor(HUDElement::kListColorScrollBarArrow).GetR8G8B8A8(), 0xABCDEF01u);
    HUDElement *volume = tree->GetElementFromTag("ui.Volume");
    EXPECT_EQ(volume->SliderGetRangeMin(), -10);
    EXPECT_EQ(volume->SliderGetValue(), 10);
    EXPECT_EQ(tree->GetElementFromTag("ui.Sound")->GetActionSlotA(), tree->GetActionFromTag("ui.Checked"));
    HUDElement *load = tree->GetElementFromTag("ui.Load");
    EXPECT_EQ(load->ProgressGetValue(), 40);
    EXPECT_EQ(load->ProgressGetType(), HUDElement::kProgressTypeTopToBottom);
}

// A second instance under a name in use makes nothing new: the first
// instance's actions keep their commands and its initial action is called
// again, which a running action refuses.
TEST_F(HUDTemplateInstances, ASecondInstanceUnderTheSameNameMakesNothingNew)
{
    MakeMenu();
    tmpl->SetInitialAction("Fade");
    tmpl->GetAction("Fade")->aCommands.Add(String("<13><1,4>1000"));
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "menu"));
    HUDAction *fade = tree->GetActionFromTag("menu.Fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(tree->IsActionRunning(fade));
    // Taken before the second call: had that one translated the commands into the same action
    // again, the stream would have grown.
    std::string const stream = Bytes(*fade);
    Lines().clear();
    ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "menu"));
    EXPECT_EQ(tree->GetElementCount(), 2u);
    EXPECT_EQ(tree->GetActionCount(), 1u);
    EXPECT_EQ(tree->GetTimerCount(), 1u);
    EXPECT_EQ(Bytes(*fade), stream);
    int inUse = 0;
    for (TestSupport::LogLine const &line : Lines())
        inUse += line.text.find("already in use") != std::string::npos ? 1 : 0;
    // One line for each object of the template: two components, one action and one timer. The
    // second call still returned true, so a name in use is reported in the log and not as a
    // failure.
    EXPECT_EQ(inUse, 4);
    EXPECT_EQ(tree->GetTimerFromTag("menu.Tick")->GetOnTickAction(), fade);
}

} // namespace HUDTemplateInstanceTests
