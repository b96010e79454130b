#pragma once

#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// Capped cylinder: the axis runs from bound 1 to bound 2 and the caps are
// the planes through the bounds perpendicular to it.
class Cylinder
{
public:
    Cylinder() : vBound1(0.0f, 0.0f, 0.0f), vBound2(0.0f, 0.0f, 0.0f), fRadius(0.0f) {}
    Cylinder(Vector3 const &bound1, Vector3 const &bound2, float radius)
        : vBound1(bound1), vBound2(bound2), fRadius(radius)
    {
    }

    void Reset()
    {
        vBound1.SetNull();
        vBound2.SetNull();
        fRadius = 0.0f;
    }

    Vector3 const &GetBound1() const { return vBound1; }
    Vector3 const &GetBound2() const { return vBound2; }
    void SetBound1(Vector3 const &bound) { vBound1 = bound; }
    void SetBound2(Vector3 const &bound) { vBound2 = bound; }
    float GetRadius() const { return fRadius; }
    void SetRadius(float radius) { fRadius = radius; }
    float GetSqrRadius() const { return fRadius * fRadius; }

    Vector3 GetAxis() const { return (vBound2 - vBound1).Normalized(); }
    float GetLength() const { return (vBound2 - vBound1).Length(); }
    float GetSqrLength() const { return (vBound2 - vBound1).SqrLength(); }
    Vector3 GetCenter() const { return (vBound1 + vBound2) * 0.5f; }

private:
    Vector3 vBound1;
    Vector3 vBound2;
    float fRadius;
};

} // namespace Tovarin::EngineCore
