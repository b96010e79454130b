// The hud package's callbacks for action commands, actions and timers, the
// user's HUD queries, sliders and progress bars, HUD sounds, the cursor and
// movies, called by the test plug-in on a real HUD tree.

#include "NativeHUDFixture.h"

#include "devices/ChannelRecordingBackend.h"
#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/OggTheoraTestWriter.h"
#include "devices/RecordedTextures.h"
#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "files/ResourceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace AINativeAPI_HUDMediaTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeHUDFixtureSupport;
using ResourceTestSupport::FactoryAccess;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes operator+(Bytes a, Bytes const &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes StreamOf(HUDAction const *action)
{
    return Bytes(action->GetData(), action->GetData() + action->GetSize());
}

// The address as the stream holds it: pointer-sized, low byte first.
Bytes AddressBytes(void const *object)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(object);
    Bytes bytes;
    for (size_t i = 0; i < sizeof(value); ++i, value >>= 8)
        bytes.push_back(uint8_t(value & 0xFF));
    return bytes;
}

class NativeHUDMediaTest : public NativeHUDFixture
{
protected:
    // A label the hit test finds: active, visible, 0.2 wide and tall,
    // centred on the point (HUD units, -1 to 1).
    HUDElement *Label(char const *tag, Vector2 const &centre)
    {
        HUDElement *label = Component(HUDElement::kTypeLabel, tag);
        label->SetPosition(centre);
        label->SetSize(Vector2(0.2f, 0.2f));
        label->SetActive(true);
        label->SetVisible(true);
        return label;
    }

    // An action that sleeps a second, so that it runs after a call.
    HUDAction *SleepingAction(char const *tag)
    {
        HUDAction *action = pTree->CreateAction(tag);
        action->BeginCommand(HUDAction::kCommandTypeSleep);
        action->PushCommandArgument(HUDAction::kArgumentTypeNumber, 0x3F800000u);
        action->EndCommand();
        return action;
    }

    // The component a handle result names.
    void *Target(int i)
    {
        Handle const *handle = pStack->GetTemporaryHandle(HandleOf(aResults[i]));
        return handle != nullptr ? handle->GetObject() : nullptr;
    }

    Record Remote()
    {
        GamePlayer *remote = pGame->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        remote->SetLocal(false);
        return H(remote, AIStack::eHandleUser);
    }
};

} // namespace

// Action commands -------------------------------------------------------------------

// The plug-in's command has the layout the Lua face writes: code byte, each
// argument's tag and payload (the object as its full address), the end
// mark; the HUD runs it once the action is called.
TEST_F(NativeHUDMediaTest, HUDMediaCommandFromThePlugInHasTheStreamLayoutAndRuns)
{
    HUDElement *label = Label("Title", Vector2(0.0f, 0.0f));
    HUDAction *action = pTree->CreateAction("Hide");
    Record const a = A(action);
    EXPECT_EQ(Call(HUDId::beginActionCommand, {a, NumberRecord(4)}), 0);
    EXPECT_EQ(Call(HUDId::pushActionCommandArgument, {a, C(label)}), 0);
    EXPECT_EQ(Call(HUDId::pushActionCommandArgument, {a, BooleanRecord(false)}), 0);
    EXPECT_EQ(Call(HUDId::endActionCommand, {a}), 0);
    EXPECT_EQ(StreamOf(action), (Bytes{4, 10} + AddressBytes(label) + Bytes{1, 0, 255}));
    EXPECT_FALSE(action->IsCommandOpen());

    ASSERT_EQ(Call(HUDId::callAction, {User(), TextRecord("Hide")}), 1);
    EXPECT_TRUE(Flag(0));
    EXPECT_TRUE(label->IsVisible());
    ASSERT_TRUE(pTree->RunOneFrame(0.1f));
    EXPECT_FALSE(label->IsVisible());
    EXPECT_FALSE(action->IsRunning());
}

// What each kind of record appends inside an open command: a handle goes
// in as its object only when it names an object a command may name.
TEST_F(NativeHUDMediaTest, HUDMediaEachRecordAppendsItsTagAndPayload)
{
    HUDAction *action = pTree->CreateAction("A");
    HUDElement *label = Label("L", Vector2(0.0f, 0.0f));
    static int scratch = 0;
    Bytes const none(sizeof(void *), 0);
    Record nullText;
    nullText.SetStringValue(nullptr);
    struct Case
    {
        char const *pName;
        Record oValue;
        Bytes oBytes;
    };
    Case const cases[] = {
        {"0.5", NumberRecord(0.5f), {8, 0x00, 0x00, 0x00, 0x3F}},
        {"-2", NumberRecord(-2.0f), {8, 0x00, 0x00, 0x00, 0xC0}},
        {"'12'", TextRecord("12"), {9, 3, 0, 0, 0, '1', '2', 0}},
        {"''", TextRecord(""), {9, 1, 0, 0, 0, 0}},
        {"null text", nullText, {9, 1, 0, 0, 0, 0}},
        {"true", BooleanRecord(true), {1, 1}},
        {"false", BooleanRecord(false), {1, 0}},
        {"nil", NilRecord(), Bytes{10} + none},
        {"stale", Stale(), Bytes{10} + none},
        {"table", H(&scratch, AIStack::eHandleTable), Bytes{10} + none},
        {"label", C(label), Bytes{10} + AddressBytes(label)},
        {"user", User(), Bytes{10} + AddressBytes(pUser)},
        {"action", A(action), Bytes{10} + AddressBytes(action)},
    };
    Record const a = A(action);
    for (Case const &c : cases) {
        Call(HUDId::beginActionCommand, {a, NumberRecord(13)});
        Bytes const before = StreamOf(action);
        Call(HUDId::pushActionCommandArgument, {a, c.oValue});
        Bytes const after = StreamOf(action);
        ASSERT_GE(after.size(), before.size()) << c.pName;
        EXPECT_EQ(Bytes(after.begin() + long(before.size()), after.end()), c.oBytes) << c.pName;
        Call(HUDId::endActionCommand, {a});
    }
    // A missing second record is no object too.
    Call(HUDId::beginActionCommand, {a, NumberRecord(13)});
    size_t const size = action->GetSize();
    CallWithCount(HUDId::pushActionCommandArgument, 1, {a, TextRecord("ignored")});
    Bytes const stream = StreamOf(action);
    EXPECT_EQ(Bytes(stream.begin() + long(size), stream.end()), Bytes{10} + none);
}

// Codes and runtime values keep the low 8 bits of the truncated number;
// arguments outside a command are refused with a message.
TEST_F(NativeHUDMediaTest, HUDMediaCodesRuntimeValuesAndTheLockedAction)
{
    HUDAction *action = pTree->CreateAction("A");
    Record const a = A(action);
    char const *locked = "HUD : Trying to push an argument into a locked action...";
    Call(HUDId::pushActionCommandArgument, {a, NumberRecord(1)});
    Call(HUDId::pushActionCommandRuntimeArgument, {a, NumberRecord(3)});
    EXPECT_EQ(action->GetSize(), 0u);
    EXPECT_EQ(CountLines('M', locked), 2);

    Call(HUDId::beginActionCommand, {a, NumberRecord(2.9f)});
    Call(HUDId::pushActionCommandRuntimeArgument, {a, NumberRecord(9)});
    Call(HUDId::pushActionCommandRuntimeArgument, {a, NumberRecord(265.5f)});
    Call(HUDId::endActionCommand, {a});
    Call(HUDId::beginActionCommand, {a, NumberRecord(300)});
    Call(HUDId::endActionCommand, {a});
    Call(HUDId::beginActionCommand, {a, NumberRecord(-1)});
    Call(HUDId::endActionCommand, {a});
    Call(HUDId::pushActionCommandArgument, {a, BooleanRecord(true)});
    EXPECT_EQ(StreamOf(action), (Bytes{2, 11, 9, 11, 9, 255, 44, 255, 255, 255}));
    EXPECT_EQ(CountLines('M', locked), 3);

    // A destroyed action's handle does nothing.
    pTree->DestroyAction(action);
    for (unsigned int id : {HUDId::beginActionCommand, HUDId::pushActionCommandArgument,
                            HUDId::pushActionCommandRuntimeArgument, HUDId::endActionCommand})
        EXPECT_EQ(Call(id, {a, NumberRecord(4)}), 0);
}

// Actions by tag ----------------------------------------------------------------------

// Call arguments fill the action's four slots in order; records of no
// call-argument kind are left out with a warning and take no slot.
TEST_F(NativeHUDMediaTest, HUDMediaCallArgumentsFillTheSlots)
{
    HUDAction *action = SleepingAction("Show");
    ASSERT_EQ(Call(HUDId::callAction, {User(), TextRecord("Show"), NumberRecord(1), NilRecord(),
                                       TextRecord("two"), H(action, AIStack::eHandleHUDAction)}),
              1);
    EXPECT_TRUE(Flag(0));
    ASSERT_EQ(action->GetCallArgumentCount(), 2u);
    EXPECT_EQ(action->CallArgumentGet_Number(0), 1.0f);
    EXPECT_STREQ(action->CallArgumentGet_String(1), "two");
    EXPECT_EQ(CountLines('W', "Unsupported argument type"), 2);

    // Called again while it runs: refused, the arguments stay.
    Call(HUDId::callAction, {User(), TextRecord("Show"), NumberRecord(9)});
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'Show' already running"), 1);
    EXPECT_EQ(action->CallArgumentGet_Number(0), 1.0f);

    // Six call arguments: the action keeps four.
    Call(HUDId::stopAction, {User(), TextRecord("Show")});
    EXPECT_FALSE(action->IsRunning());
    Call(HUDId::callAction, {Stale(), TextRecord("Show"), NumberRecord(5), BooleanRecord(false),
                             TextRecord("7"), NumberRecord(8), NumberRecord(9), NumberRecord(10)});
    EXPECT_TRUE(Flag(0));
    ASSERT_EQ(action->GetCallArgumentCount(), 4u);
    EXPECT_EQ(action->CallArgumentGet_Type(1), HUDAction::kArgumentTypeBoolean);
    EXPECT_FALSE(action->CallArgumentGet_Boolean(1));
    EXPECT_STREQ(action->CallArgumentGet_String(2), "7");
    EXPECT_EQ(action->CallArgumentGet_Number(3), 8.0f);

    // Without commands, for no such action or a remote user: false.
    pTree->CreateAction("Empty");
    struct Case
    {
        Record oUser;
        char const *pTag;
    };
    for (Case const &c : {Case{User(), "Empty"}, Case{User(), "Nope"}, Case{Remote(), "Show"}}) {
        ASSERT_EQ(Call(HUDId::callAction, {c.oUser, TextRecord(c.pTag)}), 1);
        EXPECT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeBoolean);
        EXPECT_FALSE(Flag(0)) << c.pTag;
    }
    EXPECT_EQ(CountLines('W', "hud.callAction : action 'Nope' not found"), 1);
}

// Tags may be numbers; the controls act on running actions only; the
// queries answer nothing for a remote user.
TEST_F(NativeHUDMediaTest, HUDMediaControlsAndQueriesByTag)
{
    HUDAction *twelve = SleepingAction("12");
    HUDAction *other = SleepingAction("Other");
    Call(HUDId::callAction, {NilRecord(), NumberRecord(12)});
    ASSERT_TRUE(Flag(0));
    ASSERT_TRUE(twelve->IsRunning());

    auto query = [&](unsigned int id, Record user, char const *tag) {
        return Call(id, {user, TextRecord(tag)}) == 0 ? std::string("none") : Flag(0) ? "true" : "false";
    };
    EXPECT_EQ(query(HUDId::isActionRunning, User(), "12"), "true");
    EXPECT_EQ(query(HUDId::isActionRunning, NilRecord(), "12"), "true");
    EXPECT_EQ(query(HUDId::isActionPaused, Stale(), "12"), "false");
    Call(HUDId::pauseAction, {NilRecord(), TextRecord("12")});
    EXPECT_EQ(query(HUDId::isActionPaused, User(), "12"), "true");
    Call(HUDId::resumeAction, {User(), TextRecord("12")});
    EXPECT_EQ(query(HUDId::isActionPaused, User(), "12"), "false");
    // Pausing an action that is not running leaves it alone.
    Call(HUDId::pauseAction, {User(), TextRecord("Other")});
    EXPECT_EQ(query(HUDId::isActionPaused, User(), "Other"), "false");
    EXPECT_FALSE(other->IsPaused());

    EXPECT_EQ(query(HUDId::isActionRunning, Remote(), "12"), "none");
    EXPECT_EQ(query(HUDId::isActionPaused, Remote(), "12"), "none");
    EXPECT_EQ(query(HUDId::isActionRunning, User(), "Nope"), "false");
    EXPECT_EQ(CountLines('W', "hud.isActionRunning : action 'Nope' not found"), 1);
    Call(HUDId::stopAction, {User(), TextRecord("Nope")});
    EXPECT_EQ(CountLines('W', "hud.stopAction : action 'Nope' not found"), 1);

    // Finishing runs the rest of the action at once.
    Call(HUDId::finishAction, {User(), TextRecord("12")});
    EXPECT_FALSE(twelve->IsRunning());

    // The all-actions controls take no fallback user.
    Call(HUDId::callAction, {User(), TextRecord("Other")});
    Call(HUDId::stopAllActions, {Stale()});
    EXPECT_TRUE(other->IsRunning());
    Call(HUDId::pauseAllActions, {User()});
    EXPECT_TRUE(other->IsPaused());
    Call(HUDId::resumeAllActions, {User()});
    EXPECT_FALSE(other->IsPaused());
    Call(HUDId::finishAllActions, {User()});
    EXPECT_FALSE(other->IsRunning());
    Call(HUDId::callAction, {User(), TextRecord("Other")});
    Call(HUDId::stopAllActions, {User()});
    EXPECT_FALSE(other->IsRunning());
}

// Timers: a paused timer resumes where it was, a stopped one starts from
// 0; an action handle that names nothing keeps the timer's action.
TEST_F(NativeHUDMediaTest, HUDMediaTimers)
{
    HUDTimer *timer = pTree->CreateTimer("T");
    HUDAction *tick = SleepingAction("Tick");
    Record const t = T(timer);
    EXPECT_EQ(Call(HUDId::setTimerOnTickAction, {t, A(tick)}), 0);
    EXPECT_EQ(Call(HUDId::setTimerOnTickAction, {t, Stale()}), 0);
    EXPECT_EQ(timer->GetOnTickAction(), tick);
    EXPECT_EQ(Call(HUDId::setTimerTickTime, {t, NumberRecord(-1)}), 0);
    EXPECT_EQ(timer->GetTickTime(), -1.0f);
    Call(HUDId::setTimerTickTime, {t, NumberRecord(10)});

    EXPECT_EQ(Call(HUDId::startTimer, {t}), 0);
    EXPECT_TRUE(timer->IsRunning());
    ASSERT_TRUE(pTree->RunOneFrame(0.25f));
    EXPECT_EQ(timer->GetElapsed(), 0.25f);
    timer->Pause();
    Call(HUDId::startTimer, {t});
    EXPECT_EQ(timer->GetElapsed(), 0.25f);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_FALSE(timer->IsPaused());
    EXPECT_EQ(Call(HUDId::stopTimer, {t}), 0);
    EXPECT_FALSE(timer->IsRunning());
    Call(HUDId::startTimer, {t});
    EXPECT_EQ(timer->GetElapsed(), 0.0f);
}

// The user's HUD ------------------------------------------------------------------------

// The cursor's component and list row, the focus, modal mode and hit
// tests in percent of the viewport; none of them falls back to the
// current user.
TEST_F(NativeHUDMediaTest, HUDMediaCursorFocusModalAndPoints)
{
    HUDElement *list = Component(HUDElement::kTypeList, "List");
    HUDElement *centre = Label("Centre", Vector2(0.0f, 0.0f));
    Label("Low", Vector2(-0.9f, -0.9f));
    struct Under
    {
        HUDElement *pElement;
        int32_t iSubElement, iParam;
        float fRow; // -1: nil
    };
    Under const unders[] = {
        {list, HUDTree::kSubElementListItemArea, 0, 0},
        {list, HUDTree::kSubElementListItemArea, 2, 2},
        {list, HUDTree::kSubElementListItemArea, -1, -1},
        {list, HUDTree::kSubElementListScrollBarThumb, 2, -1},
        {centre, HUDTree::kSubElementListItemArea, 2, -1},
    };
    for (Under const &u : unders) {
        pTree->SetUnderCursorElement(u.pElement, u.iSubElement, u.iParam);
        ASSERT_EQ(Call(HUDId::getUnderCursorComponent, {User()}), 1);
        EXPECT_EQ(Target(0), u.pElement);
        ASSERT_EQ(Call(HUDId::getUnderCursorListItem, {User()}), 1);
        if (u.fRow < 0) {
            EXPECT_TRUE(IsNil(0)) << u.iSubElement << " " << u.iParam;
        } else {
            EXPECT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeNumber) << u.iParam;
            EXPECT_EQ(N(0), u.fRow);
        }
    }
    Call(HUDId::getUnderCursorComponent, {Stale()});
    EXPECT_TRUE(IsNil(0));

    centre->SetFocusable(true);
    ASSERT_TRUE(pTree->SetFocusedElement(centre));
    Call(HUDId::getFocusedComponent, {User()});
    EXPECT_EQ(Target(0), centre);
    Call(HUDId::getFocusedComponent, {NilRecord()});
    EXPECT_TRUE(IsNil(0));

    struct Point
    {
        float fX, fY;
        char const *pTag;
    };
    for (Point const &p : {Point{50, 50, "Centre"}, Point{5, 5, "Low"}, Point{95, 5, nullptr}}) {
        ASSERT_EQ(Call(HUDId::getComponentAtPoint, {User(), NumberRecord(p.fX), NumberRecord(p.fY)}), 1);
        HUDElement *found = static_cast<HUDElement *>(Target(0));
        EXPECT_EQ(found, p.pTag != nullptr ? pTree->GetElementFromTag(p.pTag) : nullptr)
            << p.fX << "," << p.fY;
    }
    Call(HUDId::getComponentAtPoint, {Stale(), NumberRecord(50), NumberRecord(50)});
    EXPECT_TRUE(IsNil(0));

    for (bool expected : {true, false}) {
        ASSERT_EQ(Call(HUDId::enterModalMode, {C(list)}), 1);
        EXPECT_EQ(Flag(0), expected);
    }
    Call(HUDId::enterModalMode, {Stale()});
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(pTree->GetModalElementCount(), 1u);
    Call(HUDId::leaveModalMode, {C(list)});
    Call(HUDId::leaveModalMode, {C(list)});
    EXPECT_EQ(pTree->GetModalElementCount(), 0u);
}

// Sliders and progress bars ------------------------------------------------------------------

// Slider values are 16-bit and clamped into the range, whose bounds are
// kept as given; progress values are bytes; setters act on their own kind.
TEST_F(NativeHUDMediaTest, HUDMediaSliderClampsAndProgressBytes)
{
    HUDElement *slider = Component(HUDElement::kTypeSlider, "S");
    Record const s = C(slider);
    struct Case
    {
        float fMin, fMax, fValue;
        int iStored;
    };
    Case const cases[] = {
        {0, 50, 100, 50},      {0, 50, -20, 0},    {0, 50, 25.9f, 25},     {10, 0, 5, 10},
        {-100, 100, -50, -50}, {0, 50, 70000, 50}, {0, 5000, 70000, 4464}, {0, 100, 65535, 0},
    };
    for (Case const &c : cases) {
        Call(HUDId::setSliderRange, {s, NumberRecord(c.fMin), NumberRecord(c.fMax)});
        Call(HUDId::setSliderValue, {s, NumberRecord(c.fValue)});
        ASSERT_EQ(Call(HUDId::getSliderValue, {s}), 1);
        EXPECT_EQ(N(0), float(c.iStored)) << c.fMin << ".." << c.fMax << " " << c.fValue;
        ASSERT_EQ(Call(HUDId::getSliderRange, {s}), 2);
        EXPECT_EQ(N(0), c.fMin);
        EXPECT_EQ(N(1), c.fMax);
    }
    // The range is not applied to the value again.
    Call(HUDId::setSliderRange, {s, NumberRecord(0), NumberRecord(5)});
    Call(HUDId::getSliderValue, {s});
    EXPECT_EQ(N(0), 0.0f);
    Call(HUDId::setSliderRange, {s, NumberRecord(0), NumberRecord(65536 + 300)});
    Call(HUDId::getSliderRange, {s});
    EXPECT_EQ(N(1), 300.0f);

    Call(HUDId::setSliderType, {s, NumberRecord(259)});
    Call(HUDId::getSliderType, {s});
    EXPECT_EQ(N(0), 3.0f);

    HUDElement *label = Component(HUDElement::kTypeLabel, "L");
    ASSERT_EQ(Call(HUDId::getSliderRange, {C(label)}), 2);
    EXPECT_TRUE(IsNil(0));
    EXPECT_TRUE(IsNil(1));
    Call(HUDId::setSliderValue, {C(label), NumberRecord(3)});
    Call(HUDId::getSliderValue, {C(label)});
    EXPECT_EQ(N(0), 0.0f);

    HUDElement *progress = Component(HUDElement::kTypeProgress, "P");
    Call(HUDId::setProgressValue, {C(progress), NumberRecord(300)});
    Call(HUDId::getProgressValue, {C(progress)});
    EXPECT_EQ(N(0), 44.0f);
    Call(HUDId::setProgressType, {C(progress), NumberRecord(2)});
    Call(HUDId::getProgressType, {C(progress)});
    EXPECT_EQ(N(0), 2.0f);
    // A slider shares the type byte and is not a progress bar.
    Call(HUDId::setProgressValue, {s, NumberRecord(7)});
    Call(HUDId::getProgressValue, {s});
    EXPECT_EQ(N(0), float(slider->ProgressGetValue()));
    EXPECT_NE(slider->ProgressGetValue(), 7u);
    Call(HUDId::getProgressType, {s});
    EXPECT_EQ(N(0), 3.0f);

    // The on-changed action is any component's second action slot.
    HUDAction *changed = pTree->CreateAction("Changed");
    Call(HUDId::setSliderOnChangedAction, {C(label), A(changed)});
    EXPECT_EQ(label->GetActionSlotB(), changed);
    Call(HUDId::setSliderOnChangedAction, {C(label), Stale()});
    EXPECT_EQ(label->GetActionSlotB(), nullptr);

    GFXTexture *thumb =
        static_cast<GFXTexture *>(FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Thumb"));
    ASSERT_NE(thumb, nullptr);
    struct Image
    {
        Record oComponent;
        char const *pName;
        bool bResult, bHasThumb;
    };
    for (Image const &i : {Image{s, "Thumb", true, true}, Image{s, "../Outside", false, true},
                           Image{C(label), "Thumb", false, true}, Image{s, "", true, false}}) {
        ASSERT_EQ(Call(HUDId::setSliderThumbImage, {i.oComponent, TextRecord(i.pName)}), 1);
        EXPECT_EQ(Flag(0), i.bResult) << i.pName;
        EXPECT_EQ(slider->GetImage() != nullptr, i.bHasThumb) << i.pName;
    }
    thumb->Release();
}

// Render and pixel maps by name: set without a result, an unknown name
// keeps the map, an empty one clears it; the pixel map also as a handle.
TEST_F(NativeHUDMediaTest, HUDMediaRenderAndPixelMaps)
{
    Resource *render = FactoryAccess::CreatePersistant(Resource::kTypeRenderMap, "View");
    Resource *pixels = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Paint");
    ASSERT_NE(render, nullptr);
    ASSERT_NE(pixels, nullptr);
    HUDElement *label = Component(HUDElement::kTypeLabel, "L");
    Record const l = C(label);
    struct Case
    {
        unsigned int iSet, iGet;
        char const *pName, *pRead;
    };
    Case const cases[] = {
        {HUDId::setRenderMap, HUDId::getRenderMapName, "View", "View"},
        {HUDId::setRenderMap, HUDId::getRenderMapName, "../Outside", "View"},
        {HUDId::setPixelMap, HUDId::getPixelMapName, "Paint", "Paint"},
        {HUDId::setPixelMap, HUDId::getPixelMapName, "../Outside", "Paint"},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Call(c.iSet, {l, TextRecord(c.pName)}), 0) << c.pName;
        ASSERT_EQ(Call(c.iGet, {l}), 1);
        EXPECT_EQ(Text(0), c.pRead) << c.pName;
    }
    ASSERT_EQ(Call(HUDId::getPixelMap, {l}), 1);
    ASSERT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeHandle);
    Handle const *handle = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetKind(), uint32_t(AIStack::eHandlePixelMap));
    EXPECT_EQ(handle->GetObject(), static_cast<void *>(pixels));

    for (unsigned int id : {HUDId::setRenderMap, HUDId::setPixelMap})
        Call(id, {l, TextRecord("")});
    EXPECT_EQ(label->RenderMapGetRenderMap(), nullptr);
    EXPECT_EQ(label->PixelMapGetPixelMap(), nullptr);
    Call(HUDId::getPixelMap, {l});
    EXPECT_TRUE(IsNil(0));
    for (unsigned int id : {HUDId::getRenderMapName, HUDId::getPixelMapName}) {
        ASSERT_EQ(Call(id, {Stale()}), 1);
        EXPECT_EQ(aResults[0].GetType(), KVRX::AIVariable::eTypeString);
        EXPECT_EQ(Text(0), "");
    }
    render->Release();
    pixels->Release();
}

// Pixel map handles hold no reference: once the component lets its map go
// and nothing else holds it, the handles on it name nothing (under the
// address checker, reading the destroyed map through them fails the test).
TEST_F(NativeHUDMediaTest, HUDMediaHandlesOnADestroyedPixelMapNameNothing)
{
    constexpr unsigned int pixelMapGetResourceHandle = 0xD27289FBu;
    constexpr unsigned int pixelMapGetWidth = 0x16E7B355u;
    constexpr unsigned int pixelMapLock = 0x5527937Eu;
    Resource *pixels = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Gone");
    ASSERT_NE(pixels, nullptr);
    HUDElement *label = Component(HUDElement::kTypeLabel, "L");
    Record const l = C(label);
    Call(HUDId::setPixelMap, {l, TextRecord("Gone")});
    // The component holds the only reference from here.
    pixels->Release();
    ASSERT_EQ(Call(HUDId::getPixelMap, {l}), 1);
    Record const shown = aResults[0];
    ASSERT_EQ(Call(pixelMapGetResourceHandle, {TextRecord("Gone")}), 1);
    Record const named = aResults[0];
    for (Record const &live : {shown, named}) {
        ASSERT_EQ(live.GetType(), KVRX::AIVariable::eTypeHandle);
        EXPECT_EQ(pStack->GetTemporaryHandle(HandleOf(live))->GetObject(), static_cast<void *>(pixels));
    }
    Call(HUDId::setPixelMap, {l, TextRecord("")});
    for (Record const &stale : {shown, named}) {
        ASSERT_EQ(Call(pixelMapGetWidth, {stale}), 1);
        EXPECT_EQ(N(0), 0.0f);
        ASSERT_EQ(Call(pixelMapLock, {stale}), 1);
        EXPECT_FALSE(Flag(0));
        EXPECT_EQ(pStack->GetTemporaryHandle(HandleOf(stale))->GetObject(), nullptr);
    }
    ASSERT_EQ(Call(pixelMapGetResourceHandle, {TextRecord("Gone")}), 1);
    EXPECT_TRUE(IsNil(0));
}

// HUD sounds and the cursor ---------------------------------------------------------------------

// A bank "Bank" holding an unnamed sound under 0 and "Beep" under 1.
class NativeHUDSoundTest : public NativeHUDMediaTest
{
protected:
    void SetUp() override
    {
        NativeHUDMediaTest::SetUp();
        if (HasFatalFailure())
            return;
        pDevice = pKernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(pDevice->Init());
        pBank = static_cast<SoundBank *>(FactoryAccess::CreatePersistant(Resource::kTypeSoundBank, "Bank"));
        ASSERT_NE(pBank, nullptr);
        ASSERT_TRUE(SNDSound::Create(&pFirst));
        pBeep = static_cast<SNDSound *>(FactoryAccess::CreatePersistant(Resource::kTypeSound, "Beep"));
        ASSERT_NE(pBeep, nullptr);
        pBank->SetSound(0, pFirst);
        pBank->SetSound(1, pBeep);
    }
    void TearDown() override
    {
        if (pTree != nullptr)
            pTree->SetSoundBank(nullptr);
        for (Resource *r : {static_cast<Resource *>(pBank), static_cast<Resource *>(pFirst),
                            static_cast<Resource *>(pBeep)})
            if (r != nullptr)
                r->Release();
        if (pDevice != nullptr) {
            pDevice->Shutdown();
            pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        }
        NativeHUDMediaTest::TearDown();
    }
    DevicesTest::ChannelRecordingBackend::Channel &Channel(int slot) { return oBackend.aChannels[slot]; }
    float Volume(int slot) { return Channel(slot).volumes.back(); }

    DevicesTest::ChannelRecordingBackend oBackend;
    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    SNDSound *pFirst = nullptr;
    SNDSound *pBeep = nullptr;
};

// The bank by name (falling back to the current user), sounds by number,
// and their state as the back end reports it.
TEST_F(NativeHUDSoundTest, HUDMediaSoundBankAndQueries)
{
    ASSERT_EQ(Call(HUDId::setSoundBank, {NilRecord(), TextRecord("Bank")}), 1);
    EXPECT_TRUE(Flag(0));
    for (Record const &user : {User(), NilRecord()}) {
        ASSERT_EQ(Call(HUDId::getSoundBankName, {user}), 1);
        EXPECT_EQ(Text(0), "Bank");
    }
    Call(HUDId::setSoundBank, {User(), TextRecord("../Outside")});
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(static_cast<Resource *>(pTree->GetSoundBank()), static_cast<Resource *>(pBank));
    Call(HUDId::getSoundName, {User(), NumberRecord(1.7f)});
    EXPECT_EQ(Text(0), "Beep");
    Call(HUDId::getSoundName, {User(), NumberRecord(2)});
    EXPECT_EQ(Text(0), "");

    // The other sound functions take no fallback user.
    Call(HUDId::playSound, {NilRecord(), NumberRecord(0), NumberRecord(255), BooleanRecord(false)});
    EXPECT_FALSE(Channel(0).playing);
    Call(HUDId::playSound, {User(), NumberRecord(0), NumberRecord(255), BooleanRecord(false)});
    EXPECT_TRUE(Channel(0).playing);
    Call(HUDId::isSoundPlaying, {User(), NumberRecord(0)});
    EXPECT_TRUE(Flag(0));
    Call(HUDId::getSoundPlaybackProgress, {User(), NumberRecord(0)});
    EXPECT_FLOAT_EQ(N(0), 127.5f);
    Call(HUDId::getSoundPlaybackProgress, {User(), NumberRecord(1)});
    EXPECT_EQ(N(0), 0.0f);

    // A remote user's calls do nothing and answer their failure values.
    Record const remote = Remote();
    Call(HUDId::setSoundBank, {remote, TextRecord("Bank")});
    EXPECT_FALSE(Flag(0));
    Call(HUDId::isSoundPlaying, {remote, NumberRecord(0)});
    EXPECT_FALSE(Flag(0));
    Call(HUDId::stopAllSounds, {remote});
    EXPECT_TRUE(Channel(0).playing);

    // An empty name stops every sound and leaves no bank.
    Call(HUDId::setSoundBank, {User(), TextRecord("")});
    EXPECT_TRUE(Flag(0));
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_EQ(pTree->GetSoundBank(), nullptr);
    Call(HUDId::getSoundBankName, {User()});
    EXPECT_EQ(Text(0), "");
}

// Volumes 0 to 255, clamped; fade times in milliseconds, read only when
// the call counts them.
TEST_F(NativeHUDSoundTest, HUDMediaSoundVolumesAndFades)
{
    pTree->SetSoundBank(pBank);
    Record const me = User();
    Call(HUDId::playSound, {me, NumberRecord(0), NumberRecord(300), NumberRecord(0)});
    Call(HUDId::playSound, {me, NumberRecord(1), NumberRecord(-5), NilRecord()});
    EXPECT_FLOAT_EQ(Volume(0), 1.0f);
    EXPECT_TRUE(Channel(0).loop);
    EXPECT_FLOAT_EQ(Volume(1), 0.0f);
    EXPECT_FALSE(Channel(1).loop);
    Call(HUDId::setSoundVolume, {me, NumberRecord(0), NumberRecord(128)});
    EXPECT_NEAR(Volume(0), 128.0f / 255.0f, 1e-6f);

    // A fade-out of 500 ms from 128/255: half way after a quarter second.
    Call(HUDId::pauseSound, {me, NumberRecord(0), NumberRecord(500)});
    pTree->RunOneFrame(0.25f);
    EXPECT_NEAR(Volume(0), 64.0f / 255.0f, 1e-5f);
    EXPECT_FALSE(Channel(0).paused);
    pTree->RunOneFrame(0.25f);
    EXPECT_TRUE(Channel(0).paused);
    Call(HUDId::isSoundPaused, {me, NumberRecord(0)});
    EXPECT_TRUE(Flag(0));
    // Two records: no fade, whatever the array holds after them.
    CallWithCount(HUDId::resumeSound, 2, {me, NumberRecord(0), NumberRecord(1000)});
    EXPECT_FALSE(Channel(0).paused);
    EXPECT_NEAR(Volume(0), 128.0f / 255.0f, 1e-6f);

    Call(HUDId::setSoundVolume, {me, NumberRecord(1), NumberRecord(255)});
    Call(HUDId::setSoundVolume, {me, NumberRecord(1), NumberRecord(51), NumberRecord(1000)});
    EXPECT_FLOAT_EQ(Volume(1), 1.0f);
    pTree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(1), 0.6f, 1e-5f);
    Call(HUDId::stopSound, {me, NumberRecord(1), NumberRecord(100)});
    pTree->RunOneFrame(0.25f);
    EXPECT_FALSE(Channel(1).playing);
    Call(HUDId::stopAllSounds, {me});
    EXPECT_FALSE(Channel(0).playing);

    // Four records start at once even when the array holds a fifth; a
    // fifth of 500 fades in over half a second.
    CallWithCount(HUDId::playSound, 4,
                  {me, NumberRecord(0), NumberRecord(255), BooleanRecord(false), NumberRecord(500)});
    EXPECT_FLOAT_EQ(Channel(0).volumes.front(), 1.0f);
    Call(HUDId::stopAllSounds, {me});
    Call(HUDId::playSound, {me, NumberRecord(0), NumberRecord(255), BooleanRecord(false), NumberRecord(500)});
    EXPECT_FLOAT_EQ(Channel(0).volumes.front(), 0.0f);
    pTree->RunOneFrame(0.25f);
    EXPECT_NEAR(Volume(0), 0.5f, 1e-5f);
}

// The cursor in percent from the HUD's bottom-left corner; 50, 50 without
// a local user.
TEST_F(NativeHUDMediaTest, HUDMediaCursor)
{
    Record const me = User();
    struct Case
    {
        float fX, fY;
    };
    for (Case const &c : {Case{0, 100}, Case{25, 75}, Case{50, 50}}) {
        Call(HUDId::setCursorPosition, {me, NumberRecord(c.fX), NumberRecord(c.fY)});
        ASSERT_EQ(Call(HUDId::getCursorPosition, {me}), 2);
        EXPECT_NEAR(N(0), c.fX, 1e-4f);
        EXPECT_NEAR(N(1), c.fY, 1e-4f);
    }
    Call(HUDId::setCursorPosition, {me, NumberRecord(0), NumberRecord(100)});
    EXPECT_NEAR(pTree->GetCursorPosition().x, -1.0f, 1e-6f);
    EXPECT_NEAR(pTree->GetCursorPosition().y, 1.0f, 1e-6f);
    for (Record const &user : {Remote(), Stale()}) {
        ASSERT_EQ(Call(HUDId::getCursorPosition, {user}), 2);
        EXPECT_EQ(N(0), 50.0f);
        EXPECT_EQ(N(1), 50.0f);
    }
    Call(HUDId::forceCursorShape, {me, NumberRecord(258)});
    EXPECT_EQ(pTree->GetForcedCursorShape(), 2u);
    Call(HUDId::setCursorVisible, {me, BooleanRecord(false)});
    EXPECT_FALSE(pTree->IsCursorVisible());
    Call(HUDId::setCursorVisible, {me, NumberRecord(0)});
    EXPECT_TRUE(pTree->IsCursorVisible());
}

// Movies ----------------------------------------------------------------------------------------

// A two-second clip of 16 by 16 pictures in the work path, as "clip.ogg".
class NativeHUDMovieTest : public NativeHUDMediaTest
{
protected:
    void SetUp() override
    {
        NativeHUDMediaTest::SetUp();
        if (HasFatalFailure())
            return;
        vantile::test::TheoraMovieSpec pictures;
        pictures.width = 16;
        pictures.height = 16;
        std::vector<uint8_t> const clip = vantile::test::EncodeMovie(pictures);
        std::ofstream(sWorkPath + "clip.ogg", std::ios::binary)
            .write(reinterpret_cast<char const *>(clip.data()), std::streamsize(clip.size()));
        GFXDevice *device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        DevicesTest::StartRecordingTextures(*device);
        bRecording = true;
    }

    void TearDown() override
    {
        pKernel->GetMoviePlayer()->GetPlayerThread().Resume();
        NativeHUDMediaTest::TearDown();
        if (bRecording)
            DevicesTest::StopRecordingTextures();
    }

    // Parks the player thread, so that the test's passes are the only ones.
    void ParkPlayer()
    {
        auto &thread = pKernel->GetMoviePlayer()->GetPlayerThread();
        thread.SetWantPause();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (thread.IsRunning() && !thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    bool bRecording = false;
};

// The plug-in plays the clip: buffering reaches full, the cursor advances
// in milliseconds, pausing holds it, stopping asks the player to stop.
TEST_F(NativeHUDMovieTest, HUDMediaMoviePlaysAnOggTheoraClip)
{
    HUDElement *movie = Component(HUDElement::kTypeMovie, "M");
    Record const m = C(movie);
    ASSERT_EQ(Call(HUDId::setMovieExternalClip, {m, TextRecord("clip.ogg")}), 1);
    ASSERT_TRUE(Flag(0));
    MOVMovie *clip = movie->MovieGetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsPaused());
    ParkPlayer();
    auto &thread = pKernel->GetMoviePlayer()->GetPlayerThread();

    EXPECT_EQ(Call(HUDId::playMovie, {m}), 0);
    EXPECT_FALSE(clip->IsPaused());
    Call(HUDId::getMoviePlaybackCursor, {m});
    EXPECT_EQ(N(0), 0.0f);
    float buffered = 0.0f;
    for (int i = 0; i < 10; ++i) {
        thread.RunOneFrame(0.05f);
        clip->GetTexture();
    }
    for (int i = 0; i < 200 && buffered < 255.0f; ++i) {
        Call(HUDId::getMovieBufferingProgress, {m});
        buffered = N(0);
        if (buffered < 255.0f)
            thread.RunOneFrame(0.0f);
    }
    EXPECT_EQ(buffered, 255.0f);
    Call(HUDId::getMoviePlaybackCursor, {m});
    float const cursor = N(0);
    // Half a second played; the decoder runs a frame or two ahead.
    EXPECT_GE(cursor, 500.0f);
    EXPECT_LT(cursor, 1000.0f);
    Call(HUDId::getMoviePlaybackProgress, {m});
    EXPECT_GT(N(0), 0.0f);
    EXPECT_LE(N(0), 255.0f);

    Call(HUDId::pauseMovie, {m});
    EXPECT_TRUE(clip->IsPaused());
    thread.RunOneFrame(0.5f);
    clip->GetTexture();
    Call(HUDId::getMoviePlaybackCursor, {m});
    EXPECT_EQ(N(0), cursor);
    Call(HUDId::stopMovie, {m});
    EXPECT_NE(clip->GetFlags() & MOVMovie::kFlagStopRequested, 0u);

    // A label's clip is not driven; a name that does not open removes the
    // clip; an empty name gives true.
    HUDElement *label = Component(HUDElement::kTypeLabel, "L");
    Call(HUDId::getMoviePlaybackProgress, {C(label)});
    EXPECT_EQ(N(0), 0.0f);
    Call(HUDId::setMovieClip, {m, TextRecord("../Nope")});
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(movie->MovieGetClip(), nullptr);
    Call(HUDId::setMovieClip, {m, TextRecord("")});
    EXPECT_TRUE(Flag(0));
    Call(HUDId::getMovieBufferingProgress, {m});
    EXPECT_EQ(N(0), 0.0f);
}

// The colour key: green with tolerance 16 on, -1 off, 70000 on with the
// tolerance byte 112; toggled while the player thread decodes.
TEST_F(NativeHUDMovieTest, HUDMediaMovieColourKeyTogglesWhileDecoding)
{
    HUDElement *movie = Component(HUDElement::kTypeMovie, "M");
    Record const m = C(movie);
    Call(HUDId::setMovieExternalClip, {m, TextRecord("clip.ogg")});
    MOVMovie *clip = movie->MovieGetClip();
    ASSERT_NE(clip, nullptr);
    Call(HUDId::playMovie, {m});
    pKernel->GetMoviePlayer()->GetPlayerThread().Resume();

    struct Case
    {
        float fTolerance;
        bool bOn;
        uint32_t iKey;
    };
    Case const cases[] = {{16, true, 0x00FF0010u}, {-1, false, 0}, {70000, true, 0x00FF0070u}};
    for (int round = 0; round < 50; ++round)
        for (Case const &c : cases) {
            EXPECT_EQ(Call(HUDId::setMovieTransparentColor, {m, NumberRecord(0), NumberRecord(255),
                                                             NumberRecord(256), NumberRecord(c.fTolerance)}),
                      0);
            EXPECT_EQ((clip->GetFlags() & MOVMovie::kFlagColorKey) != 0, c.bOn) << c.fTolerance;
            if (c.bOn) {
                EXPECT_EQ(clip->GetTransparentColorKey(), c.iKey) << c.fTolerance;
            }
            clip->GetTexture();
        }

    // A label's clip keeps no key.
    HUDElement *label = Component(HUDElement::kTypeLabel, "L");
    Call(HUDId::setMovieExternalClip, {C(label), TextRecord("clip.ogg")});
    ASSERT_NE(label->MovieGetClip(), nullptr);
    Call(HUDId::setMovieTransparentColor,
         {C(label), NumberRecord(1), NumberRecord(2), NumberRecord(3), NumberRecord(4)});
    EXPECT_EQ(label->MovieGetClip()->GetFlags() & MOVMovie::kFlagColorKey, 0u);
}

} // namespace AINativeAPI_HUDMediaTests
