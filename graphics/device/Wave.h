#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

// A periodic modifier: a shape evaluated over time, scaled by the amplitude
// and moved by the base. Materials and HUD components keep them in their
// files as this 20-byte record.
class Wave
{
public:
    enum ShapeType : uint8_t
    {
        kShapeTypeConstant = 0,
        kShapeTypeSinus = 1,
        kShapeTypeTriangle = 2,
        kShapeTypeSquare = 3,
        kShapeTypeSawtooth = 4,
        kShapeTypeSawtoothInv = 5,
        kShapeTypeSinusNoise = 6
    };

    Wave() = default;

    // A constant modifier: the value, whatever the time.
    static Wave Constant(float value)
    {
        Wave wave;
        wave.fBase = value;
        return wave;
    }
    float GetBase() const { return fBase; }
    void SetBase(float base) { fBase = base; }
    ShapeType GetShapeType() const { return eShapeType; }
    void SetShapeType(ShapeType shape) { eShapeType = shape; }
    float GetPhase() const { return fPhase; }
    float GetFrequency() const { return fFrequency; }

    float GetAmplitude() const { return fAmplitude; }
    void SetAmplitude(float amplitude) { fAmplitude = amplitude; }
    void SetPhase(float phase) { fPhase = phase; }
    void SetFrequency(float frequency) { fFrequency = frequency; }

    // The value at time t: amplitude x the shape at the phase reached, plus
    // the base. Shapes outside the known ones give the base.
    float Evaluate(float t) const;

private:
    // File reads and writes the record field by field.
    friend class File;

    ShapeType eShapeType = kShapeTypeConstant;
    uint8_t aSpare[3] = {};
    float fBase = 0.0f;
    float fAmplitude = 0.0f;
    float fPhase = 0.0f;
    float fFrequency = 0.0f;
};

static_assert(sizeof(Wave) == 20, "a wave is a 20-byte record");

} // namespace Tovarin::EngineCore
