#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Gradient noise in one, two and three dimensions, and its octave sum.
// The tables come from a private generator with a fixed seed, so the noise
// is the same on every run and no other user's random sequence moves. The
// noise repeats every 256 units along each axis and is 0 at lattice points.
// Coordinates must not be below -4096. Never instantiated.
class Perlin
{
public:
    static constexpr int32_t kTableSize = 4096;
    static constexpr int32_t kTableEntries = 2 * kTableSize + 2;

    Perlin() = delete;

    // Builds the tables; must run before any noise is asked for.
    static bool Init();

    static float Noise(float x);
    static float Noise(float x, float y);
    static float Noise(float x, float y, float z);
    // Noise(p * f) / f summed while f, halved after each octave, stays at
    // least 1; f must be positive.
    static float Turbulence(float x, float f);
    static float Turbulence(float x, float y, float f);
    static float Turbulence(float x, float y, float z, float f);

    // The permutation table, for checks of its content.
    static int32_t GetPermutationAt(int32_t i) { return aPermutation[i]; }

private:
    static int32_t aPermutation[kTableEntries];
    static float aGradients1D[kTableEntries];
    static float aGradients2D[kTableEntries][2];
    static Vector3 aGradients3D[kTableEntries];
};

} // namespace Tovarin::EngineCore
