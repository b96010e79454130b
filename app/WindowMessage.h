#pragma once

#include <cstdint>

namespace Tovarin::ClientCore {

// One message of the player window, as the window procedure sees it. The
// window layer translates its events into these.
struct WindowMessage
{
    enum Kind : uint8_t
    {
        kNone,
        kEraseBackground,
        // iParameter 0: the window loses the focus; anything else: it gains it.
        kActivate,
        kSize,
        // A key pressed or released while Alt is held; iParameter is the key.
        kSystemKey,
        kClose,
        kOther
    };

    // Keys a system-key message can carry that go on to the default
    // processing.
    enum Key : int32_t
    {
        kKeyOther = 0,
        kKeyF4 = 1,
        kKeyLeftWindows = 2,
        kKeyRightWindows = 3
    };

    Kind eKind = kNone;
    int32_t iParameter = 0;
};

} // namespace Tovarin::ClientCore
