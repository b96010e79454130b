#pragma once

#include "DeviceTestSupport.h"
#include "graphics/device/GFXDevice.h"

#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

// A small deterministic generator, so a failing identifier is the same on
// every run.
class ProgramIdSampler
{
public:
    explicit ProgramIdSampler(uint64_t seed) : iState(seed) {}

    uint32_t Below(uint32_t n)
    {
        iState = iState * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(iState >> 33) % n;
    }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

    // A vertex configuration the device core can ask for: at most 4 skin
    // weights, at most 8 lights (the fixed-function light state the text
    // reads), attenuation form counts within their groups.
    GFXVPUConfig Vertex()
    {
        GFXVPUConfig c;
        c[0] = uint8_t(Chance(30) ? 1 + Below(4) : 0);
        c[1] = uint8_t(Below(4));
        c[2] = uint8_t(Below(4));
        c[3] = uint8_t(Below(4));
        while (c[1] + c[2] + c[3] > 8)
            c[3] = uint8_t(c[3] - 1);
        c[4] = uint8_t(Below(c[2] + 1u));
        c[5] = uint8_t(Below(c[3] + 1u));
        for (uint32_t byte = 6; byte <= 18; ++byte)
            c[byte] = Chance(35) ? 1 : 0;
        for (uint32_t u = 0; u < 4; ++u) {
            c[20 + u] = uint8_t(Chance(40) ? Below(4) : 0);
            c[28 + u] = Chance(25) ? 1 : 0;
        }
        return c;
    }

    GFXFPUConfig Fragment()
    {
        GFXFPUConfig c;
        c[0] = uint8_t(Chance(50) ? Below(4) : 0);
        c[1] = uint8_t(Chance(50) ? Below(5) : 0);
        c[2] = uint8_t(Chance(50) ? Below(5) : 0);
        c[3] = uint8_t(Below(c[1] + 1u));
        c[4] = uint8_t(Below(c[2] + 1u));
        c[5] = uint8_t(Below(12));
        c[6] = 1;
        for (uint32_t byte = 7; byte <= 31; ++byte)
            c[byte] = Chance(25) ? 1 : 0;
        c[40] = Chance(15) ? 1 : 0;
        return c;
    }

private:
    uint64_t iState;
};

} // namespace Tovarin::EngineCore::DeviceTest
