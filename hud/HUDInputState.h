#pragma once

#include "devices/INPDevice.h"
#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/Ray3.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDAction;

// What a HUD tree keeps of the input device between two frames: this
// frame's and the previous frame's keys, buttons, joypads and touches, the
// changes between them, the rays through the cursor, and the state of the
// press of the main button. Input routing (HUDTreeInput.cpp) fills it and
// the AI input messages (HUDTreeInputMessages.cpp) read it.
struct HUDInputState
{
    static constexpr uint32_t kButtonCount = 8;
    static constexpr uint32_t kJoypadCount = 8;
    static constexpr uint32_t kStickCount = 3;
    static constexpr uint32_t kMotionAxisCount = 2;
    static constexpr uint32_t kIRPointCount = 4;
    static constexpr uint32_t kJoypadButtonCount = 32;
    static constexpr uint32_t kTouchCount = 8;

    struct Joypad
    {
        Vector2 aSticks[kStickCount] = {};
        Vector2 aPreviousSticks[kStickCount] = {};
        // What the device reports for a joypad without motion axes and for
        // an infrared point it does not see, so that the first frame finds
        // no change where there is none.
        Vector3 aAxes[kMotionAxisCount] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Vector3 aPreviousAxes[kMotionAxisCount] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Vector3 aIRPoints[kIRPointCount] = {Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, -1.0f),
                                            Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, -1.0f)};
        Vector3 aPreviousIRPoints[kIRPointCount] = {Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, -1.0f),
                                                    Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, -1.0f)};
        Vector2 vIRPointer{0.0f, 0.0f};
        Vector2 vPreviousIRPointer{0.0f, 0.0f};
        Ray3 oIRRay;
        uint32_t iButtons = 0;
        uint32_t iPreviousButtons = 0;
        float aPressures[kJoypadButtonCount] = {};
        float aPreviousPressures[kJoypadButtonCount] = {};
        bool aStickMoved[kStickCount] = {};
        bool aAxisMoved[kMotionAxisCount] = {};
        bool bIRPointsChanged = false;
        bool bIRPointerMoved = false;

        bool WentDown(uint32_t button) const
        {
            return (iButtons >> button & 1) != 0 && (iPreviousButtons >> button & 1) == 0;
        }
        bool WentUp(uint32_t button) const
        {
            return (iButtons >> button & 1) == 0 && (iPreviousButtons >> button & 1) != 0;
        }
    };

    bool IsButtonDown(uint32_t button) const { return (iButtonsDown >> button & 1) != 0; }
    bool WasButtonPressed(uint32_t button) const { return (iButtonsPressed >> button & 1) != 0; }
    bool WasButtonReleased(uint32_t button) const { return (iButtonsReleased >> button & 1) != 0; }

    bool bKeyboardHandled = false;
    bool bMouseHandled = false;
    bool bJoypadHandled = false;

    BitField256 oKeysDown;
    BitField256 oKeysPressed;
    BitField256 oKeysReleased;
    Array<INPDevice::KeyboardEvent> aKeyboardEvents;

    bool bCursorMoved = false;
    // 1 up, -1 down, 0 none.
    int8_t iWheel = 0;
    uint8_t iButtonsDown = 0;
    uint8_t iButtonsPressed = 0;
    uint8_t iButtonsReleased = 0;
    Vector2 aPressPositions[kButtonCount] = {};
    // From the near plane through the cursor, 100 units long.
    Ray3 oMouseRay;

    int32_t iPressedSubElement = 0;
    int32_t iPressedRow = -1;
    // Stops at 255, which also marks a press that stopped a coasting list.
    uint8_t iFramesSincePress = 0;
    float fDragAnchor = 0.0f;
    float fFingerVelocity = 0.0f;
    bool bTapArmed = false;

    // Collected during one routing pass and started at its end.
    Array<HUDAction *> aActions;

    Joypad aJoypads[kJoypadCount];

    INPDevice::Touch aTouches[kTouchCount];
    INPDevice::Touch aPreviousTouches[kTouchCount];
    bool bTouchSequenceBegins = false;
    bool bTouchSequenceChanged = false;
    bool bTouchSequenceEnds = false;
};

} // namespace Tovarin::EngineCore
