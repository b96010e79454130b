#pragma once

#include "foundation/BitSet.h"
#include "foundation/Queue.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The engine's one input device: keyboard (key states and a queue of typed
// keys with their characters), mouse (position in viewport units, buttons,
// wheel), a mouse that scripts drive, touch points and joypads. The kernel
// updates it once per frame before the games run; everything that reads
// input during the frame reads what that update left. Window thread only.
class INPDevice
{
public:
    // Key codes: letters 0 to 25, then the named keys; 255 is a character
    // without a code of its own.
    enum Key : uint8_t
    {
        kKeyA = 0,
        kKeyZ = 25,
        kKeyLControl = 26,
        kKeyRControl = 27,
        kKeyLShift = 28,
        kKeyRShift = 29,
        kKeyUp = 30,
        kKeyDown = 31,
        kKeyRight = 32,
        kKeyLeft = 33,
        kKeyEscape = 34,
        kKeyReturn = 35,
        kKeySpace = 36,
        kKeyPageUp = 37,
        kKeyPageDown = 38,
        kKeyHome = 39,
        kKeyEnd = 40,
        kKeyInsert = 41,
        kKeyDelete = 42,
        kKeyTab = 43,
        kKeyF1 = 44,
        kKeyF12 = 55,
        kKey0 = 56,
        kKey9 = 65,
        kKeyNumPad0 = 66,
        kKeyNumPad9 = 75,
        kKeyBackspace = 76,
        // One code per character from 77 to 111, in the order of
        // kCharacterKeys.
        kKeyFirstCharacter = 77,
        kKeyLastCharacter = 111,
        kKeyLAlt = 112,
        kKeyRAlt = 113,
        kKeyPercent = 114,
        kKeyMenu = 115,
        kKeyNumPadMultiply = 130,
        kKeyNumPadAdd = 131,
        kKeyNumPadSubtract = 132,
        kKeyNumPadDivide = 133,
        kKeyNumPadDecimal = 134,
        kKeyNone = 255,
    };

    enum JoypadType : uint8_t
    {
        kJoypadTypeNone = 0,
        kJoypadTypeStandard = 1,
        kJoypadTypeWiimote = 2,
        kJoypadTypePhone = 3,
        kJoypadTypePSP = 4,
        kJoypadTypePS3 = 5,
        kJoypadTypeXbox360 = 6,
    };

    struct Caps
    {
    };

    struct KeyboardEvent
    {
        // A UTF-16 code unit, 0 when the key typed nothing.
        uint16_t iCharacter = 0;
        uint8_t iKey = kKeyNone;
        // kPressed when the key went down, 0 when it went up.
        uint8_t iPressed = 0;
        static constexpr uint8_t kPressed = 0x80;
    };

    struct MouseEvent
    {
        enum Type : uint8_t
        {
            kMove = 0,
            kButtonDown = 1,
            kButtonUp = 2,
            kWheel = 3,
        };
        uint8_t iType = kMove;
        uint8_t iButton = 0;
        // The position of a move, the horizontal and vertical deltas of a
        // wheel event.
        float fX = 0.0f;
        float fY = 0.0f;
    };

    struct Touch
    {
        uint8_t iFirst = 0; // non-zero while the touch is active
        uint8_t iSecond = 0;
        Vector2 vPosition = Vector2(0.0f, 0.0f);
    };

    static constexpr uint32_t kJoypadCount = 8;
    static constexpr uint32_t kJoypadButtonCount = 32;
    static constexpr uint32_t kJoypadStickCount = 4;
    static constexpr uint32_t kJoypadAxisCount = 4;
    static constexpr uint32_t kJoypadIRPointCount = 4;
    static constexpr uint32_t kTouchCount = 16;
    static constexpr uint32_t kEventQueueSize = 64;

    struct Joypad
    {
        JoypadType eType = kJoypadTypeNone;
        uint8_t iBatteryLevel = 255;
        bool bExtensionAttached = false;
        Vector2 aSticks[kJoypadStickCount];
        Vector3 aAxes[kJoypadAxisCount];
        float aButtonPressures[kJoypadButtonCount];
        // (x, y, size) of each infrared point.
        Vector3 aIRPoints[kJoypadIRPointCount];
        Vector2 vIRPointerPos = Vector2(0.0f, 0.0f);
        bool bMotionAxesAvailable = false;
        bool bForceFeedbackAvailable = false;
        bool bForceFeedbackMagnitudeChanged = false;
        float fForceFeedbackMagnitude = 0.0f;
    };

    using HomeButtonCallback = void (*)(void *data);

    INPDevice();
    ~INPDevice();
    INPDevice(INPDevice const &) = delete;
    INPDevice &operator=(INPDevice const &) = delete;

    // Life cycle and set-up.
    bool Init();
    bool Shutdown();
    bool Reset();
    static void SetWindow(void *window);
    static void *GetWindow();
    bool EnableKeyboardHandling();
    void DisableKeyboardHandling();
    bool EnableMouseHandling();
    void DisableMouseHandling();
    bool EnableJoypadHandling();
    void DisableJoypadHandling();
    void ScanDevices();
    // The frame's input: wheel, joypads, cursor and buttons, keys, then the
    // host's mouse events.
    void Update();

    Caps const &GetCaps() const { return oCaps; }
    bool IsInitialized() const { return bInitialized; }
    bool IsMouseHandled() const { return bMouseHandled; }
    bool IsKeyboardHandled() const { return bKeyboardHandled; }
    bool IsKeyboardEventQueueHandled() const { return bKeyboardEventQueueHandled; }
    bool IsJoypadHandled() const { return bJoypadHandled; }
    bool IsVirtualMouseHandled() const { return bVirtualMouseHandled; }
    bool IsMultiTouchHandled() const { return bMultiTouchHandled; }
    bool HasFocus() const { return bHasFocus; }
    bool DidReceiveQuitEvent() const { return bQuitEventReceived; }
    bool DidReceiveDrawEvent() const { return bDrawEventReceived; }
    bool DidReceiveMovieStopEvent() const { return bMovieStopEventReceived; }
    bool DidReceiveMoviePlayEvent() const { return bMoviePlayEventReceived; }

    // Keyboard.
    bool IsKeyDown(Key key) const;
    // The states IsKeyDown gives, 32 keys a word: key k is bit k % 32 of
    // word k / 32 (index 0 to 7); all clear while the keyboard is not
    // handled.
    uint32_t GetKeyStateWord(unsigned int index) const
    {
        return bKeyboardHandled ? oKeyStates.GetWord(index) : 0u;
    }
    void EnableKeyboardEventQueueHandling() { bKeyboardEventQueueHandled = true; }
    void DisableKeyboardEventQueueHandling() { bKeyboardEventQueueHandled = false; }
    bool PushKeyboardEvent(KeyboardEvent const *event);
    // The oldest queued event, unless its key already changed this frame;
    // taking it sets the key's state.
    KeyboardEvent const *PeekNextKeyboardEvent();
    void ClearKeyboardEventQueue() { oKeyboardEvents.Empty(); }
    void __SetKeyState(Key key, bool down) { oKeyStates.Set(key, down); }

    // Mouse.
    bool IsMousePosInsideWindow() const { return bVirtualMouseHandled || bMouseInsideWindow; }
    Vector2 GetMousePos() const { return bVirtualMouseHandled ? vVirtualMousePos : vMousePos; }
    bool IsMouseButtonDown(uint8_t button) const;
    bool IsMouseWheelUp() const { return bMouseWheelAvailable && bWheelUp; }
    bool IsMouseWheelDown() const { return bMouseWheelAvailable && bWheelDown; }
    void SetMousePos(Vector2 const &position);
    bool EnableVirtualMouseHandling()
    {
        bVirtualMouseHandled = true;
        return true;
    }
    void DisableVirtualMouseHandling() { bVirtualMouseHandled = false; }
    void SetVirtualMousePos(Vector2 const &position) { vVirtualMousePos = position; }
    void SetVirtualMouseButtonState(uint8_t button, bool down);

    // Touches.
    Touch const *GetTouchAt(uint8_t index) const { return index < kTouchCount ? &aTouches[index] : nullptr; }
    bool EnableMultiTouchHandling() { return false; }
    void DisableMultiTouchHandling() {}
    void Update_SortTouches() {}

    // Host input, for programs that embed the engine.
    void ExternalSetMousePos(Vector2 const &position);
    void ExternalSetMouseButtonState(uint8_t button, bool down);
    void ExternalSetMouseWheelDelta(float dx, float dy);
    void ExternalSetMouseInsideWindow(bool inside) { bMouseInsideWindow = inside; }
    void ExternalSetTouchState(uint8_t index, uint8_t second, uint8_t first, Vector2 const &position);
    void ExternalSetKeyState(uint16_t, char const *, bool) {}

    // Display and options.
    void SetViewportRotation(int16_t degrees) { iViewportRotation = degrees; }
    int16_t GetViewportRotation() const { return iViewportRotation; }
    void SetWindowRect(uint16_t, uint16_t, uint16_t, uint16_t) {}
    void SetMaxAllowedJoypads(unsigned int count) { iMaxAllowedJoypads = uint8_t(count < 8 ? count : 8); }
    unsigned int GetMaxAllowedJoypads() const { return iMaxAllowedJoypads; }
    void SetHomeButtonCallback(HomeButtonCallback callback, void *data)
    {
        pHomeButtonCallback = callback;
        pHomeButtonCallbackData = data;
    }
    void EnableHomeButtonCallback(bool enable) { bHomeButtonCallbackEnabled = enable; }
    // The game option that allows the home-button menu switches the callback.
    void SetHomeButtonMenuAllowed(bool allowed) { EnableHomeButtonCallback(allowed); }
    bool IsHomeButtonMenuAllowed() const { return bHomeButtonCallbackEnabled; }
    // Raised when the player's window takes the input focus; it does not
    // change how input is read.
    void SetFocus(bool focus) { bFocusFlag = focus; }
    bool GetFocusFlag() const { return bFocusFlag; }

    // Joypads.
    void ResetJoypad(uint32_t slot, bool clearType, bool clearValues);
    void ResetJoypads(bool clearType, bool clearValues);
    JoypadType GetJoypadType(uint32_t slot) const;
    bool IsJoypadExtensionAttached(uint32_t slot) const;
    float GetJoypadBatteryLevel(uint32_t slot) const;
    bool IsJoypadButtonDown(uint32_t slot, uint32_t button) const;
    float GetJoypadButtonPressure(uint32_t slot, uint32_t button) const;
    Vector2 GetJoypadStickAxis(uint32_t slot, uint32_t stick) const;
    Vector3 GetJoypadAxis(uint32_t slot, uint32_t axis) const;
    Vector3 GetJoypadIRPoint(uint32_t slot, uint32_t source, uint32_t point) const;
    Vector2 GetJoypadIRPointerPos(uint32_t slot, uint32_t source) const;
    bool SetForceFeedbackMagnitude(uint32_t slot, float magnitude);
    void EnableJoypadMotionSensors(uint8_t, bool) {}
    void EnableJoypadIRMotionSensors(uint8_t, bool) {}
    void ExternalSetJoypadType(uint32_t slot, JoypadType type);
    void ExternalSetJoypadButtonPressure(uint32_t slot, uint32_t button, float pressure);
    void ExternalSetJoypadStickAxis(uint32_t slot, uint32_t stick, Vector2 const &value);
    void ExternalSetJoypadAxis(uint32_t slot, uint32_t axis, Vector3 const &value);

    static void ReleaseJoypadDevice(uint32_t slot);
    static void ReleaseJoypadDevices();
    bool HaveJoypadDevicesChanged() const;

    // The key code and character of one key record of the window; false
    // when the record gives neither (it is then dropped).
    static bool TranslateKeyboardEvents(uint8_t scanCode, char letter, uint16_t typed, uint8_t &key,
                                        uint16_t &character);
    // The key code of a character of the 8-bit code page; kKeyNone for a
    // character without one.
    static uint8_t GetCharacterKey(uint8_t character);
    // The 8-bit code-page byte of a UTF-16 code unit; false when the code
    // page has no such character.
    static bool GetCodePageByte(uint16_t character, uint8_t &byte);
    // Rotation of the polled cursor (only -90, 90 and 180 turn it) and of
    // the host's positions.
    static Vector2 RotateCursor(Vector2 const &point, int16_t degrees);
    static Vector2 RotateHostPoint(Vector2 const &point, int16_t degrees);

private:
    void UpdateWheel();
    void UpdateCursor();
    void UpdateKeyboard();
    void ReadKeyRecords();
    void PollKeys();
    void DrainMouseEvents();
    bool WindowHasFocus() const;
    void UpdateJoypads();
    void PollStandardJoypads();
    void PollControllerJoypads();
    bool EnumerateJoypads();
    void EnumJoypadDeviceCallback(int32_t device);
    void EnumJoypadAxes(uint32_t slot);
    void EnumJoypadEffects(uint32_t slot);
    void UpdateRumbleEffect(uint32_t slot);

    Caps oCaps;
    bool bInitialized = false;
    bool bQuitEventReceived = false;
    bool bDrawEventReceived = false;
    bool bMovieStopEventReceived = false;
    bool bMoviePlayEventReceived = false;
    bool bMouseHandled = false;
    bool bKeyboardHandled = false;
    bool bKeyboardEventQueueHandled = false;
    bool bJoypadHandled = false;
    bool bMultiTouchHandled = false;
    bool bVirtualMouseHandled = false;
    bool bMouseInsideWindow = false;
    bool bHasFocus = true;
    bool bMouseWheelAvailable = false;
    bool bWheelUp = false;
    bool bWheelDown = false;
    uint8_t iMaxAllowedJoypads = 8;
    Touch aTouches[kTouchCount];
    Joypad aJoypads[kJoypadCount];
    BitField256 oKeyStates;
    BitField256 oFrameEvents;
    KeyboardEvent oCurrentKeyboardEvent;
    int16_t iViewportRotation = 0;
    Vector2 vMousePos = Vector2(0.0f, 0.0f);
    Vector2 vVirtualMousePos = Vector2(0.0f, 0.0f);
    BitField8 oMouseButtons;
    BitField8 oVirtualMouseButtons;
    Queue<MouseEvent> oMouseEvents;
    Queue<KeyboardEvent> oKeyboardEvents;
    HomeButtonCallback pHomeButtonCallback = nullptr;
    void *pHomeButtonCallbackData = nullptr;
    bool bHomeButtonCallbackEnabled = true;
    bool bFocusFlag = false;
};

} // namespace Tovarin::EngineCore
