#pragma once

#include "foundation/Math.h"
#include "foundation/Plane.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Axis-aligned bounding box, a min and a max corner. A valid box has
// min <= max on every axis; nothing enforces it. The all-zero box stands for
// a box not yet set: code that grows a box from points starts it at the
// first point instead of growing the zero box.
class Box
{
public:
    Box() : vMin(0.0f, 0.0f, 0.0f), vMax(0.0f, 0.0f, 0.0f) {}
    Box(Vector3 const &min, Vector3 const &max) : vMin(min), vMax(max) {}

    Vector3 const &GetMin() const { return vMin; }
    Vector3 const &GetMax() const { return vMax; }
    void SetMin(Vector3 const &min) { vMin = min; }
    void SetMax(Vector3 const &max) { vMax = max; }
    void Set(Vector3 const &min, Vector3 const &max)
    {
        vMin = min;
        vMax = max;
    }
    void Reset()
    {
        vMin.SetNull();
        vMax.SetNull();
    }

    Vector3 GetCenter() const { return (vMin + vMax) * 0.5f; }
    Vector3 GetSize() const
    {
        return Vector3(Math::Abs(vMax.x - vMin.x), Math::Abs(vMax.y - vMin.y), Math::Abs(vMax.z - vMin.z));
    }
    float GetDiagonalLength() const { return (vMax - vMin).Length(); }
    bool IsZero() const { return vMin.IsNull() && vMax.IsNull(); }

    // Bounds included.
    bool IsInside(Vector3 const &p) const
    {
        return vMin.x <= p.x && p.x <= vMax.x && vMin.y <= p.y && p.y <= vMax.y && vMin.z <= p.z &&
               p.z <= vMax.z;
    }
    // Boxes that only touch intersect.
    bool Intersect(Box const &o) const
    {
        return vMax.x >= o.vMin.x && vMin.x <= o.vMax.x && vMax.y >= o.vMin.y && vMin.y <= o.vMax.y &&
               vMax.z >= o.vMin.z && vMin.z <= o.vMax.z;
    }
    // A positive margin loosens the test, a negative one tightens it.
    bool Contains(Box const &o, float margin) const
    {
        return vMin.x <= o.vMin.x + margin && vMin.y <= o.vMin.y + margin && vMin.z <= o.vMin.z + margin &&
               vMax.x >= o.vMax.x - margin && vMax.y >= o.vMax.y - margin && vMax.z >= o.vMax.z - margin;
    }

    void AddPoint(Vector3 const &p)
    {
        vMin.Set(Math::Min(vMin.x, p.x), Math::Min(vMin.y, p.y), Math::Min(vMin.z, p.z));
        vMax.Set(Math::Max(vMax.x, p.x), Math::Max(vMax.y, p.y), Math::Max(vMax.z, p.z));
    }
    void Extend(Box const &o)
    {
        vMin.Set(Math::Min(vMin.x, o.vMin.x), Math::Min(vMin.y, o.vMin.y), Math::Min(vMin.z, o.vMin.z));
        vMax.Set(Math::Max(vMax.x, o.vMax.x), Math::Max(vMax.y, o.vMax.y), Math::Max(vMax.z, o.vMax.z));
    }

    // Faces 0-2 are the max x, y, z faces, 3-5 the min ones; each normal
    // points into the box. Any other index gives the default plane.
    void GetPlane(uint8_t index, Plane &out) const
    {
        switch (index) {
        case 0:
            out.Set(Vector3(-1.0f, 0.0f, 0.0f), vMax.x);
            break;
        case 1:
            out.Set(Vector3(0.0f, -1.0f, 0.0f), vMax.y);
            break;
        case 2:
            out.Set(Vector3(0.0f, 0.0f, -1.0f), vMax.z);
            break;
        case 3:
            out.Set(Vector3(1.0f, 0.0f, 0.0f), -vMin.x);
            break;
        case 4:
            out.Set(Vector3(0.0f, 1.0f, 0.0f), -vMin.y);
            break;
        case 5:
            out.Set(Vector3(0.0f, 0.0f, 1.0f), -vMin.z);
            break;
        default:
            out = Plane();
            break;
        }
    }

    // Corner i takes max on the x axis when bit 0 of i is set, on y with
    // bit 1 and on z with bit 2.
    Vector3 GetCorner(uint8_t i) const
    {
        return Vector3((i & 1) ? vMax.x : vMin.x, (i & 2) ? vMax.y : vMin.y, (i & 4) ? vMax.z : vMin.z);
    }

private:
    Vector3 vMin;
    Vector3 vMax;
};

// The squared distance from the centre to the box (0 inside) against the
// squared radius.
inline bool Sphere::IntersectBox(Sphere const &s, Box const &b)
{
    Vector3 const &c = s.GetCenter();
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float v = c[axis];
        if (v < b.GetMin()[axis]) {
            d2 += Math::Sqr(b.GetMin()[axis] - v);
        } else if (v > b.GetMax()[axis]) {
            d2 += Math::Sqr(v - b.GetMax()[axis]);
        }
    }
    return d2 <= s.GetRadius() * s.GetRadius();
}

} // namespace Tovarin::EngineCore
