#include "graphics/device/Wave.h"

#include "foundation/Math.h"

#include <cmath>

namespace Tovarin::EngineCore {

float Wave::Evaluate(float t) const
{
    // fmod keeps the sign of its first operand, so a negative phase gives a
    // negative position in the period, as the shapes below expect.
    float const p = std::fmod(fFrequency * t + fPhase, 1.0f);
    float const a = Math::kTwoPi * p;
    float value = 0.0f;
    switch (eShapeType) {
    case kShapeTypeConstant:
        value = 1.0f;
        break;
    case kShapeTypeSinus:
        value = std::sin(a);
        break;
    case kShapeTypeTriangle:
        value = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        break;
    case kShapeTypeSquare:
        value = p < 0.5f ? 1.0f : -1.0f;
        break;
    case kShapeTypeSawtooth:
        value = p;
        break;
    case kShapeTypeSawtoothInv:
        value = 1.0f - p;
        break;
    case kShapeTypeSinusNoise:
        value = std::sin(10.0f * a) * std::sin(a) * std::sin(2.0f * a);
        break;
    default:
        break;
    }
    return fAmplitude * value + fBase;
}

} // namespace Tovarin::EngineCore
