#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The ocean's own random draws, 0 to 32767 as the classic C library gives
// them (seed x 214013 + 2531011, bits 16 to 30), so that wave spectra do not
// depend on the platform's rand and no one else's sequence moves. Window
// thread only.
class SceneOceanRandom
{
public:
    static constexpr int32_t kMax = 32767;

    static void SetSeed(uint32_t seed) { iState = seed; }
    static int32_t Draw()
    {
        iState = iState * 214013u + 2531011u;
        return static_cast<int32_t>((iState >> 16) & 0x7FFFu);
    }

private:
    static inline uint32_t iState = 1;
};

} // namespace Tovarin::EngineCore
