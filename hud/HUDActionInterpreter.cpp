#include "hud/HUDAction.h"

namespace Tovarin::EngineCore {

bool HUDAction::RunOneFrame(float seconds, bool &finished)
{
    if (IsEmpty()) {
        finished = true;
        return true;
    }
    if (bPaused) {
        finished = false;
        return true;
    }
    while (GetReadableSize() > 0) {
        finished = false;
        uint8_t const code = PeekByte(0);
        IncReadCursorPosition(1);
        if (code < kCommandTypeCallAction || code > kCommandTypeFinishAction)
            continue;
        if (code == kCommandTypeSleep) {
            uint32_t const start = GetReadCursorPosition() - 1;
            float const duration = CommandRead_Number() * 0.001f;
            CommandRead_EndMark();
            if (fElapsedTime + 0.000001f < duration) {
                fElapsedTime = fElapsedTime + seconds < duration ? fElapsedTime + seconds : duration;
                DecReadCursorPosition(GetReadCursorPosition() - start);
                return true;
            }
            fElapsedTime = 0.0f;
            continue;
        }
        CommandRead_EndMark();
    }
    finished = true;
    DecReadCursorPosition(GetReadCursorPosition());
    fElapsedTime = 0.0f;
    return true;
}

float HUDAction::ComputeDeltaFactor(unsigned, float, float, float) { return 0.0f; }

} // namespace Tovarin::EngineCore
