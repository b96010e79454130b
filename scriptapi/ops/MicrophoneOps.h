#pragma once

#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GamePlayer;
class SNDDevice;

// The operations of the script microphone package, shared by its faces:
// the kernel's sound device for capture, spectrum and recordings, and the
// diffusion list of the current game's current user.
class MicrophoneOps
{
public:
    static constexpr uint32_t kMaxSpectrumWidth = 256;

    // The kernel's sound device, or null.
    static SNDDevice *GetDevice();
    // The current game's current user (not the running instance's), or
    // null.
    static GamePlayer *GetCurrentUser();

    // The spectrum level count for a requested width: the width itself when
    // it is 1 or a power of two, otherwise the nearer of the powers of two
    // around it (from 2 up; a tie takes the lower), at most 256.
    static uint32_t GetSpectrumWidthFor(uint32_t width);

    // Appends the device's current spectrum levels to a script table; false
    // without an analyser or a table.
    static bool AppendSpectrumLevels(AIVariable::Table *table);
};

} // namespace Tovarin::EngineCore
