#include "foundation/Curve3.h"

namespace Tovarin::EngineCore {

namespace {

Vector3 EvaluateBSpline(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &p3, float f)
{
    return Vector3(Math::EvaluateBSpline(p0.x, p1.x, p2.x, p3.x, f),
                   Math::EvaluateBSpline(p0.y, p1.y, p2.y, p3.y, f),
                   Math::EvaluateBSpline(p0.z, p1.z, p2.z, p3.z, f));
}

Vector3 EvaluateBezier(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &p3, float f)
{
    return Vector3(Math::EvaluateBezier(p0.x, p1.x, p2.x, p3.x, f),
                   Math::EvaluateBezier(p0.y, p1.y, p2.y, p3.y, f),
                   Math::EvaluateBezier(p0.z, p1.z, p2.z, p3.z, f));
}

Vector3 EvaluateCatmullRom(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, Vector3 const &p3,
                           float f)
{
    return Vector3(Math::EvaluateCatmullRom(p0.x, p1.x, p2.x, p3.x, f),
                   Math::EvaluateCatmullRom(p0.y, p1.y, p2.y, p3.y, f),
                   Math::EvaluateCatmullRom(p0.z, p1.z, p2.z, p3.z, f));
}

} // namespace

bool Curve3::AddPoint(Vector3 const &p)
{
    uint32_t index = aPoints.AddEmpty(1, true);
    if (index == Array<Point>::kInvalidIndex) {
        return false;
    }
    aPoints[index].vPosition = p;
    if (index == 0) {
        oBoundingBox.Set(p, p);
    } else {
        oBoundingBox.AddPoint(p);
    }
    InvalidateArcLength();
    return true;
}

void Curve3::SetPointAt(uint32_t i, Vector3 const &p)
{
    aPoints[i].vPosition = p;
    RecomputeBoundingBox();
    InvalidateArcLength();
}

void Curve3::RemovePointAt(uint32_t i)
{
    aPoints.RemoveAt(i, 1);
    RecomputeBoundingBox();
    InvalidateArcLength();
}

void Curve3::RemoveAllPoints()
{
    aPoints.RemoveAll(false, true);
    oBoundingBox.Reset();
    InvalidateArcLength();
}

void Curve3::RecomputeBoundingBox()
{
    if (aPoints.IsEmpty()) {
        oBoundingBox.Reset();
        return;
    }
    oBoundingBox.Set(aPoints[0].vPosition, aPoints[0].vPosition);
    for (uint32_t i = 1; i < aPoints.GetCount(); ++i) {
        oBoundingBox.AddPoint(aPoints[i].vPosition);
    }
}

void Curve3::RecomputeArcLength()
{
    InvalidateArcLength();
    uint32_t n = aPoints.GetCount();
    if (n < 2) {
        iFlags |= kFlagArcLengthValid;
        return;
    }
    aPoints[0].fArcLength = 0.0f;
    aPoints[0].aSamples.RemoveAll(false, true);
    float pieceCount = static_cast<float>(n - 1);
    for (uint32_t k = 0; k + 1 < n; ++k) {
        Point &start = aPoints[k];
        Point &end = aPoints[k + 1];
        end.aSamples.RemoveAll(false, true);
        float pieceLength = 0.0f;
        if (iType == Polyline) {
            pieceLength = start.vPosition.DistTo(end.vPosition);
        } else {
            // Point k's table was emptied as the end of the previous piece
            // (or above, for the first point).
            start.aSamples.Reserve(kSampleSteps);
            Vector3 prev = Evaluate(static_cast<float>(k) / pieceCount, false);
            for (uint32_t j = 1; j <= kSampleSteps; ++j) {
                float s = (static_cast<float>(k) + static_cast<float>(j) / kSampleSteps) / pieceCount;
                Vector3 cur = Evaluate(s, false);
                pieceLength += prev.DistTo(cur);
                start.aSamples.Add(start.fArcLength + pieceLength);
                prev = cur;
            }
        }
        end.fArcLength = start.fArcLength + pieceLength;
    }
    iFlags |= kFlagArcLengthValid;
}

float Curve3::GetLength()
{
    if (aPoints.GetCount() < 2) {
        return 0.0f;
    }
    if (!IsArcLengthValid()) {
        RecomputeArcLength();
    }
    return aPoints.GetLast().fArcLength;
}

float Curve3::FindPieceParameter(float L) const
{
    uint32_t n = aPoints.GetCount();
    // The last point whose arc length is at most L (point 0 has 0).
    uint32_t lo = 0, hi = n - 1;
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if (aPoints[mid].fArcLength <= L) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    uint32_t k = lo;
    if (k == n - 1) {
        return static_cast<float>(n - 1);
    }
    Point const &start = aPoints[k];
    Array<float> const &samples = start.aSamples;
    if (samples.GetCount() >= 3) {
        // Values V(0) = arc(k), V(j) = samples[j - 1] for j = 1 to 31.
        uint32_t count = samples.GetCount() + 1;
        auto V = [&start, &samples](uint32_t j) { return j == 0 ? start.fArcLength : samples[j - 1]; };
        uint32_t a = 0, b = count - 1;
        while (a < b) {
            uint32_t mid = (a + b + 1) / 2;
            if (V(mid) <= L) {
                a = mid;
            } else {
                b = mid - 1;
            }
        }
        if (a == count - 1) {
            return static_cast<float>(k + 1);
        }
        float fraction = (L - V(a)) * Math::InvIfNotNull(V(a + 1) - V(a));
        return static_cast<float>(k) + (static_cast<float>(a) + fraction) / kSampleSteps;
    }
    float next = aPoints[k + 1].fArcLength;
    return static_cast<float>(k) + (L - start.fArcLength) * Math::InvIfNotNull(next - start.fArcLength);
}

Vector3 Curve3::Evaluate(float t, bool byArcLength)
{
    uint32_t n = aPoints.GetCount();
    if (n == 0) {
        return Vector3(0.0f, 0.0f, 0.0f);
    }
    if (n == 1) {
        return aPoints[0].vPosition;
    }
    t = Math::Clamp(t, 0.0f, 1.0f);
    if (n == 2) {
        Vector3 const &p0 = aPoints[0].vPosition;
        return p0 + (aPoints[1].vPosition - p0) * t;
    }
    float u;
    if (byArcLength) {
        if (!IsArcLengthValid()) {
            RecomputeArcLength();
        }
        u = FindPieceParameter(t * aPoints.GetLast().fArcLength);
    } else {
        u = t * static_cast<float>(n - 1);
    }
    return EvaluatePiece(u);
}

Vector3 Curve3::EvaluatePiece(float u) const
{
    uint32_t n = aPoints.GetCount();
    uint32_t i = static_cast<uint32_t>(u);
    if (i > n - 1) {
        i = n - 1;
    }
    float f = u - static_cast<float>(i);
    uint32_t j = i + 1 < n - 1 ? i + 1 : n - 1;
    auto P = [this](uint32_t index) -> Vector3 const & { return aPoints[index].vPosition; };

    switch (iType) {
    case BSpline: {
        if (i == j) {
            return P(i);
        }
        Vector3 const &p1 = P(i);
        Vector3 const &p2 = P(j);
        Vector3 p0 = i > 0 ? P(i - 1) : p1 * 2.0f - p2;
        Vector3 p3 = j + 1 < n ? P(j + 1) : p2 * 2.0f - p1;
        return EvaluateBSpline(p0, p1, p2, p3, f);
    }
    case Bezier: {
        uint32_t first = (i / 3) * 3;
        uint32_t m = n - 1 - first < 3 ? n - 1 - first : 3;
        Vector3 const &p0 = P(first);
        if (m == 0) {
            return p0;
        }
        Vector3 const &p1 = first + 1 < n ? P(first + 1) : p0;
        Vector3 const &p2 = first + 2 < n ? P(first + 2) : p1;
        Vector3 const &p3 = first + 3 < n ? P(first + 3) : p2;
        return EvaluateBezier(p0, p1, p2, p3, (u - static_cast<float>(first)) / static_cast<float>(m));
    }
    case CatmullRom: {
        if (i == j) {
            return P(i);
        }
        Vector3 const &p1 = P(i);
        Vector3 const &p2 = P(j);
        Vector3 const &p0 = i > 0 ? P(i - 1) : p1;
        Vector3 const &p3 = j + 1 < n ? P(j + 1) : p2;
        return EvaluateCatmullRom(p0, p1, p2, p3, f);
    }
    default:
        if (i == j) {
            return P(i);
        }
        return P(i) + (P(j) - P(i)) * f;
    }
}

} // namespace Tovarin::EngineCore
