#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// What the input devices of the process share: the input window, the
// platform devices opened for it, and the joypad slots' device records.
// Only the input device's sources include this.
struct INPBackend
{
    static constexpr uint32_t kSlotCount = 8;
    static constexpr uint32_t kMaxEffectKinds = 32;

    // One slot's plain joystick: which axes it has, the force-feedback
    // effect kinds it offers, and whether its rumble effect exists.
    struct JoypadDevice
    {
        uint32_t iAxisMask = 0;
        uint8_t aEffectKinds[kMaxEffectKinds] = {};
        uint32_t iEffectCount = 0;
        bool bRumbleEffect = false;
    };

    static INPBackend &Get();

    void *pWindow = nullptr;
    void *pKeyboardWindow = nullptr;
    void *pMouseWindow = nullptr;
    // The platform's events run (taken by the first Init, given back by
    // Shutdown).
    bool bEventsStarted = false;
    // Drops the next keyboard batch: keys typed while the window had no
    // focus.
    bool bDropNextBatch = false;
    // Controllers (pads with a known layout) were asked for once.
    bool bControllersTried = false;
    JoypadDevice aJoypadDevices[kSlotCount];
    // Plain joysticks found by the last scan, and the slot counter of a
    // running scan.
    uint32_t iStandardPadCount = 0;
    uint32_t iSlotCounter = 0;
};

} // namespace Tovarin::EngineCore
