#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// 3D curve through an ordered list of control points, evaluated as a
// polyline or a cubic spline. Evaluate runs evenly along the curve: the arc
// lengths and their per-piece tables are rebuilt lazily after the points
// change, and evaluation itself allocates nothing.
class Curve3
{
public:
    enum Type : uint8_t
    {
        Polyline = 0,
        BSpline = 1,
        // Points 0-3, 3-6, 6-9, ... control successive pieces.
        Bezier = 2,
        CatmullRom = 3
    };

    class Point
    {
    public:
        Point() : vPosition(0.0f, 0.0f, 0.0f), fArcLength(0.0f) {}

        Vector3 vPosition;
        // Length of the curve from the first point to this one.
        float fArcLength;
        // Spline types only: entry i is the arc length from the start of the
        // curve to step (i + 1) / 31 of the piece that starts here.
        Array<float> aSamples;
    };

    Curve3() : iType(Polyline), iFlags(0) {}
    Curve3(Curve3 const &other) = default;
    Curve3 &operator=(Curve3 const &other) = default;

    Type GetType() const { return iType; }
    void SetType(Type type) { iType = type; }
    uint32_t GetPointCount() const { return aPoints.GetCount(); }
    Vector3 const &GetPointAt(uint32_t i) const { return aPoints[i].vPosition; }
    Box const &GetBoundingBox() const { return oBoundingBox; }

    // False, with nothing changed, when the point array cannot grow.
    bool AddPoint(Vector3 const &p);
    void SetPointAt(uint32_t i, Vector3 const &p);
    // An index out of range removes nothing.
    void RemovePointAt(uint32_t i);
    // Keeps the point array's storage.
    void RemoveAllPoints();
    void RecomputeBoundingBox();
    void InvalidateArcLength() { iFlags &= static_cast<uint8_t>(~kFlagArcLengthValid); }
    void RecomputeArcLength();
    float GetLength();

    // The point at t in [0, 1] (clamped), placed by arc length.
    Vector3 Evaluate(float t) { return Evaluate(t, true); }

private:
    static constexpr uint8_t kFlagArcLengthValid = 1;
    static constexpr uint32_t kSampleSteps = 31;

    bool IsArcLengthValid() const { return (iFlags & kFlagArcLengthValid) != 0; }
    Vector3 Evaluate(float t, bool byArcLength);
    // The piece parameter u in [0, n - 1] of the arc length L.
    float FindPieceParameter(float L) const;
    Vector3 EvaluatePiece(float u) const;

    Type iType;
    uint8_t iFlags;
    Box oBoundingBox;
    Array<Point> aPoints;
};

} // namespace Tovarin::EngineCore
