#pragma once

#include "foundation/RefCounter.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A force field acting on particles: an attractor, a vortex or turbulence.
// Fields are shared: the effects of an object hold one reference and every
// emitter of the object holds one. Positions and directions exist in the
// object's space and, refreshed by the owner each frame, in world space.
class GFXParticleField : public RefCounter
{
public:
    enum Kind : uint8_t
    {
        kKindAttractor = 0,
        kKindVortex = 1,
        kKindTurbulence = 2
    };

    uint8_t GetKind() const { return iKind; }
    bool IsEnabled() const { return (iEnabled & 1) != 0; }
    void SetEnabled(bool on) { iEnabled = on ? 1 : 0; }

    float fStrength = 1.0f;

protected:
    explicit GFXParticleField(uint8_t kind) : iKind(kind) {}

private:
    uint8_t iKind;
    uint8_t iEnabled = 1;
};

class GFXParticleAttractorField : public GFXParticleField
{
public:
    static constexpr uint8_t kShapePoint = 0;

    GFXParticleAttractorField() : GFXParticleField(kKindAttractor) {}
    void Release() override { ReleaseObject(this); }

    uint8_t iShapeType = kShapePoint;
    uint32_t iConvertedVectorCount = 1;
    Vector3 aLocal[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
    Vector3 aWorld[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
};

class GFXParticleVortexField : public GFXParticleField
{
public:
    GFXParticleVortexField() : GFXParticleField(kKindVortex) {}
    void Release() override { ReleaseObject(this); }

    float fRadialPull = 1.0f;
    float fRadialPullDamping = 0.05f;
    float fAxialDrop = 1.0f;
    float fAxialDropDamping = 0.05f;
    float fOrbitalSpeed = 1.0f;
    float fOrbitalSpeedDamping = 0.05f;
    Vector3 vLocalPosition{0.0f, 0.0f, 0.0f};
    Vector3 vLocalDirection{0.0f, 1.0f, 0.0f};
    Vector3 vWorldPosition{0.0f, 0.0f, 0.0f};
    Vector3 vWorldDirection{0.0f, 1.0f, 0.0f};
};

class GFXParticleTurbulenceField : public GFXParticleField
{
public:
    GFXParticleTurbulenceField() : GFXParticleField(kKindTurbulence) {}
    void Release() override { ReleaseObject(this); }

    float fFrequency = 1.0f;
    Vector3 vLocalPosition{0.0f, 0.0f, 0.0f};
    Vector3 vWorldPosition{0.0f, 0.0f, 0.0f};
};

} // namespace Tovarin::EngineCore
