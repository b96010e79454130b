/*
 * Exercises INPDevice's joypad side with SDL virtual joysticks instead of hardware. A test
 * attaches devices through VirtualDevices, turns handling on, sets raw axis, button or hat values
 * through SDL, calls Update, and compares what the device's readers answer. Raw values show in the
 * readers after an Update, and a joystick plugged in later also needs ScanDevices before it. The
 * ExternalSet calls take a second path, where the host gives the values and no joystick is
 * involved. The fixture owns the virtual joysticks and records the log, so a test can also check
 * what a scan wrote.
 */
#include "devices/INPDevice.h"

#include "InputTestWindow.h"
#include "LogLineRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

using Tovarin::EngineCore::INPDevice;
using Tovarin::EngineCore::Vector2;
using Tovarin::EngineCore::Vector3;

namespace {

// SDL virtual joysticks, detached when the test ends.
class VirtualDevices
{
public:
    // Devices a test has already detached are skipped, because Detach leaves their joystick
    // pointer null.
    ~VirtualDevices()
    {
        for (Device &device : aDevices)
            Detach(device);
    }

    // A null pJoystick marks a device that is detached. The instance ID stays the same for as long
    // as the device is attached, while SDL's device index shifts when others come and go.
    struct Device
    {
        SDL_JoystickID iID = -1;
        SDL_Joystick *pJoystick = nullptr;
    };

    // A plain joystick (no controller layout).
    Device &Stick(char const *name, int axes, int buttons, int hats, bool rumble = false)
    {
        SDL_VirtualJoystickDesc desc;
        // Clears the callbacks and fields that are not set below, which would otherwise hold
        // whatever was on the stack.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.name = name;
        // SDL hands this pointer back to OnRumble, so the object must keep its address while its
        // devices are attached. The fixture holds it on the heap for that.
        desc.userdata = this;
        // Without the callback SDL reports no rumble for the joystick, and the device logs "Force
        // feedback not supported" for it, as the first test expects.
        if (rumble)
            desc.Rumble = &VirtualDevices::OnRumble;
        return Attach(desc);
    }

    // A pad with the controller layout (SDL's layout of its virtual pads:
    // a b x y back guide start, thumbs, shoulders, then up down left right).
    Device &Pad(char const *name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // This type makes SDL supply a controller mapping for the virtual device, so it opens as a
        // game controller and not as a plain joystick.
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        // Buttons 0 to 14, the last being right on the directional pad.
        desc.nbuttons = 15;
        desc.name = name;
        return Attach(desc);
    }

    // Closes the handle, then unplugs the device. A second call for the same device does nothing,
    // so a test may detach early and leave the rest to the destructor.
    void Detach(Device &device)
    {
        if (device.pJoystick == nullptr)
            return;
        SDL_JoystickClose(device.pJoystick);
        device.pJoystick = nullptr;
        // SDL detaches by device index, which may have changed since the attach, so the current
        // index is looked up by instance ID.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == device.iID)
                SDL_JoystickDetachVirtual(i);
        }
    }

    // One (low, high) motor pair for each call SDL makes to OnRumble, in order. The devices of
    // this object share the list.
    std::vector<std::pair<Uint16, Uint16>> aRumbles;

private:
    // Plugs the described device in, opens it and keeps it. The open handle is what the tests pass
    // to the SDL_JoystickSetVirtual functions.
    Device &Attach(SDL_VirtualJoystickDesc const &desc)
    {
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        // An ASSERT would return without a value, which a function returning a reference cannot
        // do, so a failed attach is reported with EXPECT.
        EXPECT_GE(index, 0) << SDL_GetError();
        Device device;
        device.pJoystick = SDL_JoystickOpen(index);
        device.iID = SDL_JoystickInstanceID(device.pJoystick);
        aDevices.push_back(device);
        return aDevices.back();
    }

    // Static with SDL's calling convention, since SDL calls it as a plain C function. The zero
    // result tells SDL that the rumble succeeded.
    static int SDLCALL OnRumble(void *user, Uint16 low, Uint16 high)
    {
        static_cast<VirtualDevices *>(user)->aRumbles.emplace_back(low, high);
        return 0;
    }

    // Adding at the end of a deque moves no element. A vector could move them when it grows, and
    // the first test still uses its first stick after attaching another.
    std::deque<Device> aDevices; // handed-out references stay valid
};

// Adds virtual joysticks and log recording to the shared input fixture, which brings pDevice and
// oWindow.
class INPDeviceJoypads : public InputTest::InputDeviceTest
{
protected:
    void SetUp() override
    {
        InputDeviceTest::SetUp();
        TestSupport::LogLineRecorder::Start();
    }

    void TearDown() override
    {
        TestSupport::LogLineRecorder::Stop();
        InputDeviceTest::TearDown();
        // Unplugs the joysticks here, after the base fixture's teardown, and not later in the
        // fixture's destructor.
        oDevices.reset();
    }

    // Looks for one line that matches in level, category and whole text. Where it stands in the
    // log and how often it occurs do not matter.
    static bool HasLine(char level, int category, std::string const &text)
    {
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines()) {
            if (line.level == level && line.category == category && line.text == text)
                return true;
        }
        return false;
    }

    // The category 0 messages in the order they were logged. Comparing the whole list also shows
    // that nothing was added since an earlier comparison.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines()) {
            if (line.level == 'M' && line.category == 0)
                texts.push_back(line.text);
        }
        return texts;
    }

    // Asks for each button of the slot, so comparing the set checks the buttons that must be up as
    // well as those that must be down.
    std::set<uint32_t> ButtonsDown(uint32_t slot) const
    {
        std::set<uint32_t> down;
        for (uint32_t button = 0; button < INPDevice::kJoypadButtonCount; ++button) {
            if (pDevice->IsJoypadButtonDown(slot, button))
                down.insert(button);
        }
        return down;
    }

    std::unique_ptr<VirtualDevices> oDevices = std::make_unique<VirtualDevices>();
};

TEST_F(INPDeviceJoypads, PlainJoysticksTakeTheFirstSlotsAndControllersFollow)
{
    VirtualDevices::Device &first = oDevices->Stick("first stick", 2, 4, 0);
    VirtualDevices::Device &pad = oDevices->Pad("pad");
    // Turning handling on runs a scan by itself: the messages below are there before any Update.
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    std::string const rule = "--------------------------------------------";
    // The doubled rule in the middle is the end of the heading followed by the start of the first
    // joystick's block. The pad adds no lines, and the two axes are those the stick was created
    // with.
    std::vector<std::string> const scan = {
        rule,
        "Scanning for game controllers:",
        rule,
        rule,
        "Joypad device 0 detected : first stick",
        "Scanning axis configuration :",
        "    - found axis : X Axis (0x0xa36d02e0)",
        "    - found axis : Y Axis (0x0xa36d02e1)",
        "Force feedback not supported",
        rule,
    };
    EXPECT_EQ(Messages(), scan);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(pDevice->GetJoypadType(1), INPDevice::kJoypadTypeXbox360);
    EXPECT_EQ(pDevice->GetJoypadType(2), INPDevice::kJoypadTypeNone);
    // A connected pad reads as fully charged, an empty slot as 0.
    EXPECT_EQ(pDevice->GetJoypadBatteryLevel(1), 1.0f);
    EXPECT_EQ(pDevice->GetJoypadBatteryLevel(2), 0.0f);

    // Without a change the rescan leaves the slots as they are, a host's
    // among them.
    pDevice->ExternalSetJoypadType(5, INPDevice::kJoypadTypePS3);
    pDevice->ScanDevices();
    EXPECT_EQ(pDevice->GetJoypadType(5), INPDevice::kJoypadTypePS3);
    // The list is unchanged, so a rescan that finds nothing new logs nothing.
    EXPECT_EQ(Messages(), scan);

    // A joystick plugged in later waits for a rescan, which moves the
    // controller behind it.
    VirtualDevices::Device &second = oDevices->Stick("second stick", 2, 4, 0);
    // Update alone does not give the new joystick a slot: the pad is still in slot 1.
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(1), INPDevice::kJoypadTypeXbox360);
    pDevice->ScanDevices();
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(pDevice->GetJoypadType(1), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(pDevice->GetJoypadType(2), INPDevice::kJoypadTypeXbox360);

    // Unplugged, a slot is emptied and reads at rest.
    SDL_JoystickSetVirtualAxis(first.pJoystick, 0, 32767);
    SDL_JoystickSetVirtualButton(first.pJoystick, 1, 1);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).x, 1.0f);
    EXPECT_TRUE(pDevice->IsJoypadButtonDown(0, 1));
    oDevices->Detach(first);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeNone);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).x, 0.0f);
    EXPECT_TRUE(ButtonsDown(0).empty());
    // Unplugging leaves a gap and moves nobody: the second stick stays in slot 1 until the next
    // rescan.
    EXPECT_EQ(pDevice->GetJoypadType(1), INPDevice::kJoypadTypeStandard);
    oDevices->Detach(pad);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(2), INPDevice::kJoypadTypeNone);

    // A rescan packs the slots again: the second joystick alone, in slot 0.
    pDevice->ScanDevices();
    SDL_JoystickSetVirtualButton(second.pJoystick, 2, 1);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(ButtonsDown(0), (std::set<uint32_t>{2}));
    EXPECT_EQ(pDevice->GetJoypadType(1), INPDevice::kJoypadTypeNone);
    EXPECT_TRUE(ButtonsDown(1).empty());
}

TEST_F(INPDeviceJoypads, AControllerBeyondTheEighthSlotIsNotRead)
{
    // Seven sticks fill slots 0 to 6, which leaves slot 7, the last one, for the pad.
    for (int i = 0; i < 7; ++i)
        oDevices->Stick("stick", 2, 4, 0);
    VirtualDevices::Device &pad = oDevices->Pad("pad");
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadType(7), INPDevice::kJoypadTypeXbox360);

    // With eight joysticks the controller would take a ninth slot.
    oDevices->Stick("eighth stick", 2, 4, 0);
    pDevice->ScanDevices();
    // Pressed while the pad has no slot. The checks below make sure the press shows neither in
    // slot 7 nor as a keyboard key.
    SDL_JoystickSetVirtualButton(pad.pJoystick, 0, 1);
    pDevice->Update();
    for (uint32_t slot = 0; slot < INPDevice::kJoypadCount; ++slot)
        EXPECT_EQ(pDevice->GetJoypadType(slot), INPDevice::kJoypadTypeStandard) << slot;
    EXPECT_TRUE(ButtonsDown(7).empty());
    for (uint32_t key = 0; key < 256; ++key)
        EXPECT_FALSE(pDevice->IsKeyDown(INPDevice::Key(key))) << key;
}

TEST_F(INPDeviceJoypads, JoystickAxesScaleToOneAndTheirYGrowsUpwards)
{
    // Five axes: X, Y, Z, X rotation and Y rotation give two sticks and
    // the Z axis.
    VirtualDevices::Device &five = oDevices->Stick("five axes", 5, 32, 0);
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    SDL_Joystick *joystick = five.pJoystick;
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 1, 32767);  // down
    SDL_JoystickSetVirtualAxis(joystick, 2, -16384); // -16384 / 32767 of 1024 rounds to -512
    SDL_JoystickSetVirtualAxis(joystick, 3, -32768);
    SDL_JoystickSetVirtualAxis(joystick, 4, 16384);
    SDL_JoystickSetVirtualButton(joystick, 0, 1);
    SDL_JoystickSetVirtualButton(joystick, 27, 1);
    // Buttons from 28 on belong to the hat.
    SDL_JoystickSetVirtualButton(joystick, 29, 1);
    pDevice->Update();
    // Plain joystick axes are kept in steps of 1/1024, so exact comparison works: 32767 gives 1024
    // and reads 1, -32768 rounds to -1024 and reads -1, and 16384 rounds to 512 and reads 0.5, or
    // -0.5 on a y axis.
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).x, 1.0f);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).y, -1.0f);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 1).x, -1.0f);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 1).y, -0.5f);
    // The Z axis is read as the x of a third stick.
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 2).x, -0.5f);
    // Button 29 is held but missing here, since this stick has no hat to press it. Button 27 is
    // the last one taken from the joystick's own buttons.
    EXPECT_EQ(ButtonsDown(0), (std::set<uint32_t>{0, 27}));
    EXPECT_EQ(pDevice->GetJoypadButtonPressure(0, 27), 1.0f);
    // One past the stick's last button, 31.
    EXPECT_EQ(pDevice->GetJoypadButtonPressure(0, 32), 0.0f);
}

TEST_F(INPDeviceJoypads, OtherAxisSetsTakeTheSecondStickFromZRotationAndSlider)
{
    VirtualDevices::Device &seven = oDevices->Stick("seven axes", 7, 4, 0);
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    SDL_JoystickSetVirtualAxis(seven.pJoystick, 3, 32767); // X rotation: not read
    // Axes 5 and 6 are the Z rotation and the slider. The slider serves as the stick's y and is
    // turned over, so -32768 reads as 1.
    SDL_JoystickSetVirtualAxis(seven.pJoystick, 5, 32767);
    SDL_JoystickSetVirtualAxis(seven.pJoystick, 6, -32768);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 1).x, 1.0f);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 1).y, 1.0f);
    // Axis 2 was never moved, and the X rotation at full deflection must not turn up here either.
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 2).x, 0.0f);
}

TEST_F(INPDeviceJoypads, HatDirectionsPressTheirButtonsAndDiagonalsTwo)
{
    VirtualDevices::Device &stick = oDevices->Stick("hat", 2, 4, 1);
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    struct Case
    {
        Uint8 iHat;
        std::set<uint32_t> oDown;
    };
    // Up, down, left and right are buttons 28, 29, 30 and 31. A diagonal is two directions at
    // once, so right and up give 28 and 31.
    Case const cases[] = {
        {SDL_HAT_CENTERED, {}},        {SDL_HAT_UP, {28}},
        {SDL_HAT_RIGHTUP, {28, 31}},   {SDL_HAT_RIGHT, {31}},
        {SDL_HAT_RIGHTDOWN, {29, 31}}, {SDL_HAT_DOWN, {29}},
        {SDL_HAT_LEFTDOWN, {29, 30}},  {SDL_HAT_LEFT, {30}},
        {SDL_HAT_LEFTUP, {28, 30}},
    };
    // The hat is not centred between cases, so each step also checks that the previous direction's
    // buttons are let go.
    for (Case const &c : cases) {
        SDL_JoystickSetVirtualHat(stick.pJoystick, 0, c.iHat);
        pDevice->Update();
        EXPECT_EQ(ButtonsDown(0), c.oDown) << int(c.iHat);
    }
}

TEST_F(INPDeviceJoypads, ControllersMapTheirButtonsSticksAndTriggers)
{
    VirtualDevices::Device &pad = oDevices->Pad("pad");
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    pDevice->Update();
    ASSERT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeXbox360);
    // Button 5 is none of the pad's: it keeps what it was given.
    pDevice->ExternalSetJoypadButtonPressure(0, 5, 0.5f);

    struct Case
    {
        int iVirtual; // SDL's button of its virtual pad
        uint32_t iButton;
    };
    // SDL's buttons 2 and 3 (x and y) change places. Device buttons 13 and 14 are absent because
    // they are the triggers, tested further down.
    Case const cases[] = {
        {0, 0},  {1, 1},  {3, 2},   {2, 3},  {9, 4},  {10, 6}, {11, 7},
        {12, 8}, {13, 9}, {14, 10}, {4, 11}, {6, 12}, {7, 15}, {8, 16},
    };
    for (Case const &c : cases) {
        SDL_JoystickSetVirtualButton(pad.pJoystick, c.iVirtual, 1);
        pDevice->Update();
        // Button 5 is in each expected set because its pressure of 0.5 counts as down and the
        // updates leave it alone.
        EXPECT_EQ(ButtonsDown(0), (std::set<uint32_t>{5, c.iButton})) << c.iVirtual;
        // No Update follows here: the next round's Update sees this release together with the next
        // press.
        SDL_JoystickSetVirtualButton(pad.pJoystick, c.iVirtual, 0);
    }
    // The guide button is not read.
    SDL_JoystickSetVirtualButton(pad.pJoystick, 5, 1);
    pDevice->Update();
    EXPECT_EQ(ButtonsDown(0), (std::set<uint32_t>{5}));

    // Sticks: y grows upwards and -32768 clamps to -1.
    SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_RIGHTX, 16384);
    SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_RIGHTY, 16384);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).x, -1.0f);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 0).y, 1.0f);
    // About 0.500015. The tolerance is tight enough to tell it from the 0.5 that a plain joystick
    // gives for the same raw value.
    EXPECT_NEAR(pDevice->GetJoypadStickAxis(0, 1).x, 16384.0f / 32767.0f, 1e-6f);
    EXPECT_NEAR(pDevice->GetJoypadStickAxis(0, 1).y, -16384.0f / 32767.0f, 1e-6f);

    // Triggers: SDL spreads its virtual axis -32768..32767 over 0..32767,
    // which reads as 0..255. -25057 gives 7711 * 32767 / 65535 = 3855,
    // that is 3855 * 255 / 32767 = 30: not pressed. -24799 gives 3984,
    // that is 31.
    struct Trigger
    {
        Sint16 iAxis;
        float fPressure;
    };
    Trigger const triggers[] = {
        {-32768, 0.0f},
        {-25057, 0.0f},
        {-24799, 31.0f / 255.0f},
        {32767, 1.0f},
    };
    for (Trigger const &t : triggers) {
        SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.iAxis);
        SDL_JoystickSetVirtualAxis(pad.pJoystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, t.iAxis);
        pDevice->Update();
        // Buttons 13 and 14 are the left and right trigger. A value of 30 reads as no pressure at
        // all and not as 30/255, while 31 reads as 31/255.
        EXPECT_EQ(pDevice->GetJoypadButtonPressure(0, 13), t.fPressure) << t.iAxis;
        EXPECT_EQ(pDevice->GetJoypadButtonPressure(0, 14), t.fPressure) << t.iAxis;
    }

    // What a desktop pad does not have reads at rest.
    EXPECT_FALSE(pDevice->SetForceFeedbackMagnitude(0, 0.5f));
    Vector3 const axis = pDevice->GetJoypadAxis(0, 0);
    EXPECT_EQ(axis.z, 1.0f);
    // An infrared point at rest has z -1, unlike a motion axis, whose z rests at 1.
    EXPECT_EQ(pDevice->GetJoypadIRPoint(0, 0, 0).z, -1.0f);
    EXPECT_FALSE(pDevice->IsJoypadExtensionAttached(0));
}

TEST_F(INPDeviceJoypads, RumbleReachesTheJoystickOncePerChange)
{
    oDevices->Stick("rumbling", 2, 4, 0, true);
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    EXPECT_TRUE(HasLine('M', 0, "Scanning force feedback effets :"));
    EXPECT_TRUE(HasLine('M', 0, "    - 00. ConstantForce"));
    // A reference to the live list, so the sizes checked below include calls that arrive later.
    std::vector<std::pair<Uint16, Uint16>> &rumbles = oDevices->aRumbles;

    // 0.5 is 5000 of 10000 units: 5000 * 65535 / 10000 = 32767.
    EXPECT_TRUE(pDevice->SetForceFeedbackMagnitude(0, 0.5f));
    pDevice->Update();
    // An ASSERT, because the next line reads the element.
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_EQ(rumbles[0], std::make_pair(Uint16(32767), Uint16(32767)));

    // The same value again changes nothing; the force's sign is its
    // direction, so -1 runs the motors at full strength.
    EXPECT_TRUE(pDevice->SetForceFeedbackMagnitude(0, 0.5f));
    pDevice->Update();
    EXPECT_EQ(rumbles.size(), 1u);
    EXPECT_TRUE(pDevice->SetForceFeedbackMagnitude(0, -1.0f));
    pDevice->Update();
    ASSERT_EQ(rumbles.size(), 2u);
    EXPECT_EQ(rumbles[1], std::make_pair(Uint16(65535), Uint16(65535)));

    // Not a number always counts as a change, and stops the motors.
    EXPECT_TRUE(pDevice->SetForceFeedbackMagnitude(0, NAN));
    pDevice->Update();
    ASSERT_EQ(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[2], std::make_pair(Uint16(0), Uint16(0)));
    // NaN is not equal even to itself, so the same value given twice is still taken as a change.
    EXPECT_TRUE(pDevice->SetForceFeedbackMagnitude(0, NAN));
    // Slot 1 has no joystick, and slot 8 is past the last slot, 7.
    EXPECT_FALSE(pDevice->SetForceFeedbackMagnitude(1, 0.5f));
    EXPECT_FALSE(pDevice->SetForceFeedbackMagnitude(8, 0.5f));
}

// A host's motion axes read back, x and y turned by the viewport rotation
// ((-y, x) at 90, (-x, -y) at 180, (y, -x) at 270 and -90) and z as given;
// a pad reset or a desktop pad reads (0, 0, 1).
TEST_F(INPDeviceJoypads, HostMotionAxesReadBackTurnedByTheViewport)
{
    // No joystick is attached in this test: a host's values are taken for an empty slot too.
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    struct Case
    {
        int16_t iDegrees;
        float fX, fY;
    };
    // 450 degrees is a full turn plus 90 and gives the same as 90: (0.25, 0.5) becomes (-0.5,
    // 0.25). An angle that is no quarter turn, such as 45, leaves x and y as they were.
    Case const cases[] = {
        {0, 0.25f, 0.5f},    {90, -0.5f, 0.25f},  {450, -0.5f, 0.25f}, {180, -0.25f, -0.5f},
        {270, 0.5f, -0.25f}, {-90, 0.5f, -0.25f}, {45, 0.25f, 0.5f},
    };
    for (Case const &c : cases) {
        pDevice->SetViewportRotation(c.iDegrees);
        pDevice->ExternalSetJoypadAxis(2, 1, Vector3(0.25f, 0.5f, 0.75f));
        Vector3 const axis = pDevice->GetJoypadAxis(2, 1);
        EXPECT_EQ(axis.x, c.fX) << c.iDegrees;
        EXPECT_EQ(axis.y, c.fY) << c.iDegrees;
        EXPECT_EQ(axis.z, 0.75f) << c.iDegrees;
    }
    pDevice->SetViewportRotation(0);
    // The other axes of that pad read their rest value; other pads stay at
    // rest, and axes beyond 3 or pads beyond 7 are not taken.
    EXPECT_EQ(pDevice->GetJoypadAxis(2, 0).z, 1.0f);
    EXPECT_EQ(pDevice->GetJoypadAxis(1, 1).z, 1.0f);
    pDevice->ExternalSetJoypadAxis(1, 4, Vector3(0.25f, 0.5f, 0.75f));
    pDevice->ExternalSetJoypadAxis(8, 0, Vector3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(pDevice->GetJoypadAxis(1, 0).z, 1.0f);
    EXPECT_EQ(pDevice->GetJoypadAxis(8, 0).z, 1.0f);

    // The second argument clears the pad's type and the third its values, as the resets of slot 3
    // in the last test show. Here the values go.
    pDevice->ResetJoypad(2, false, true);
    EXPECT_EQ(pDevice->GetJoypadAxis(2, 1).z, 1.0f);
    pDevice->ExternalSetJoypadAxis(2, 3, Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(pDevice->GetJoypadAxis(2, 3).z, -1.0f);
    pDevice->DisableJoypadHandling();
    // The -1 given above no longer shows: with handling off the reader answers the rest value.
    EXPECT_EQ(pDevice->GetJoypadAxis(2, 3).z, 1.0f);
}

TEST_F(INPDeviceJoypads, WithoutHandlingReadersAnswerTheirDefaults)
{
    VirtualDevices::Device &stick = oDevices->Stick("stick", 2, 4, 0);
    SDL_JoystickSetVirtualButton(stick.pJoystick, 0, 1);
    // The window is set on the class and not on pDevice. It is put back below, since handling
    // cannot be turned on without one.
    INPDevice::SetWindow(nullptr);
    EXPECT_FALSE(pDevice->EnableJoypadHandling());
    EXPECT_TRUE(HasLine('W', 1, "Unable to handle Joypad : window must be attached first"));
    INPDevice::SetWindow(oWindow.pWindow);
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    // Turning handling on a second time also reports success.
    EXPECT_TRUE(pDevice->EnableJoypadHandling());
    pDevice->Update();
    // The button was pressed before handling began. Its state is still found by the first Update.
    EXPECT_TRUE(pDevice->IsJoypadButtonDown(0, 0));
    EXPECT_FALSE(pDevice->IsJoypadButtonDown(8, 0));
    EXPECT_EQ(pDevice->GetJoypadType(8), INPDevice::kJoypadTypeNone);

    pDevice->DisableJoypadHandling();
    EXPECT_FALSE(pDevice->IsJoypadHandled());
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeNone);
    EXPECT_FALSE(pDevice->IsJoypadButtonDown(0, 0));
    // With handling off, the readers answer their defaults even right after a host has set a
    // value.
    pDevice->ExternalSetJoypadType(0, INPDevice::kJoypadTypePS3);
    pDevice->ExternalSetJoypadStickAxis(0, 3, Vector2(0.25f, 0.5f));
    EXPECT_EQ(pDevice->GetJoypadType(0), INPDevice::kJoypadTypeNone);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(0, 3).x, 0.0f);
    EXPECT_EQ(pDevice->GetJoypadBatteryLevel(0), 0.0f);

    // Host values show once joypads are handled; the scan leaves a host's
    // slot alone.
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    // Slot 3 is free, as the one stick attached takes slot 0.
    pDevice->ExternalSetJoypadType(3, INPDevice::kJoypadTypePS3);
    pDevice->ExternalSetJoypadStickAxis(3, 3, Vector2(0.25f, 0.5f));
    pDevice->ExternalSetJoypadButtonPressure(3, 31, 0.75f);
    pDevice->ExternalSetJoypadType(9, INPDevice::kJoypadTypePS3);
    EXPECT_EQ(pDevice->GetJoypadType(3), INPDevice::kJoypadTypePS3);
    EXPECT_EQ(pDevice->GetJoypadStickAxis(3, 3).y, 0.5f);
    EXPECT_EQ(pDevice->GetJoypadButtonPressure(3, 31), 0.75f);
    // Sticks are numbered 0 to 3, so stick 4 reads at rest.
    EXPECT_EQ(pDevice->GetJoypadStickAxis(3, 4).y, 0.0f);
    pDevice->ResetJoypad(3, false, true);
    // Clearing the values alone keeps the host's type. The next reset clears the type.
    EXPECT_EQ(pDevice->GetJoypadType(3), INPDevice::kJoypadTypePS3);
    EXPECT_EQ(pDevice->GetJoypadButtonPressure(3, 31), 0.0f);
    pDevice->ResetJoypad(3, true, false);
    EXPECT_EQ(pDevice->GetJoypadType(3), INPDevice::kJoypadTypeNone);

    // Limited to the number of slots: 200 becomes 8, while 2 is kept as given.
    pDevice->SetMaxAllowedJoypads(200);
    EXPECT_EQ(pDevice->GetMaxAllowedJoypads(), 8u);
    pDevice->SetMaxAllowedJoypads(2);
    EXPECT_EQ(pDevice->GetMaxAllowedJoypads(), 2u);
}

} // namespace
