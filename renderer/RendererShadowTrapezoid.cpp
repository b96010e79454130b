#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "renderer/RendererShadowManager.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Light camera of a point-light face: a quarter turn each way from the
// light, out to the light's range.
constexpr float kShadowTrapezoidFaceAngle = 0.7853982f;
constexpr float kShadowTrapezoidFaceNear = 0.01f;
// Light camera of a directional light with one map, in bounding radii of
// the casters: it stands 32 radii behind them and sees a little more than
// their sphere.
constexpr float kShadowTrapezoidEyeDistance = 32.0f;
constexpr float kShadowTrapezoidSideRoom = 1.1f;
constexpr float kShadowTrapezoidNearRoom = 3.0f;
constexpr float kShadowTrapezoidFarRoom = 1.25f;
constexpr float kShadowTrapezoidFarFactor = 3.0f;
// Half-widths of the trapezoid, from its centre line.
constexpr float kShadowTrapezoidMinTop = 0.075f;
constexpr float kShadowTrapezoidMaxTop = 0.3f;
constexpr float kShadowTrapezoidBaseOverTop = 0.01f;
constexpr float kShadowTrapezoidMaxBase = 0.51f;
constexpr float kShadowTrapezoidVerticalSlope = 1e10f;

// A 3 x 3 matrix on (x, y, w) column vectors.
struct ShadowTrapezoidMatrix
{
    float r[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    static ShadowTrapezoidMatrix Rows(float a, float b, float c, float d, float e, float f, float g, float h,
                                      float i)
    {
        ShadowTrapezoidMatrix m;
        float const v[9] = {a, b, c, d, e, f, g, h, i};
        for (int k = 0; k < 9; ++k)
            m.r[k / 3][k % 3] = v[k];
        return m;
    }
    static ShadowTrapezoidMatrix Translation(float x, float y) { return Rows(1, 0, x, 0, 1, y, 0, 0, 1); }
    static ShadowTrapezoidMatrix Scaling(float x, float y) { return Rows(x, 0, 0, 0, y, 0, 0, 0, 1); }

    // This matrix applied after b.
    ShadowTrapezoidMatrix operator*(ShadowTrapezoidMatrix const &b) const
    {
        ShadowTrapezoidMatrix m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.r[i][j] = r[i][0] * b.r[0][j] + r[i][1] * b.r[1][j] + r[i][2] * b.r[2][j];
        return m;
    }
    // The point (x, y, 1) transformed: x, y and w.
    Vector3 Apply(Vector3 const &p) const
    {
        return Vector3(r[0][0] * p.x + r[0][1] * p.y + r[0][2], r[1][0] * p.x + r[1][1] * p.y + r[1][2],
                       r[2][0] * p.x + r[2][1] * p.y + r[2][2]);
    }
};

// The slope of the line through a and b, and its intercept.
void ShadowTrapezoidLine(Vector3 const &a, Vector3 const &b, float &slope, float &intercept)
{
    float const dx = b.x - a.x;
    slope = dx == 0.0f ? kShadowTrapezoidVerticalSlope : (b.y - a.y) / dx;
    intercept = a.y - slope * a.x;
}

} // namespace

// ---------------------------------------------------------------------------
// Single-map light cameras

bool RendererShadowManager::TSM_ComputeLightMatrices(uint32_t s)
{
    ShadowSource &source = aSources[s];
    if (source.iMethod != kMethodSingleMap && source.iMethod != kMethodCascaded)
        return false;
    Vector3 eye = source.vPosition;
    float angle = kShadowTrapezoidFaceAngle;
    float nearest = kShadowTrapezoidFaceNear;
    float farthest = source.fRange;
    if (source.iMethod == kMethodCascaded) {
        float const radius = oCastersBox.GetDiagonalLength() * 0.5f;
        float const distance = kShadowTrapezoidEyeDistance * radius;
        eye = oCastersBox.GetCenter() - source.vDirection * distance;
        angle = std::atan(kShadowTrapezoidSideRoom * radius / distance);
        nearest = distance - kShadowTrapezoidNearRoom * radius;
        farthest = kShadowTrapezoidFarFactor * (distance + kShadowTrapezoidFarRoom * radius);
    }
    SetupLightCamera(source, 0, eye, 0.0f);
    source.aLightProjectionMatrices[0].CreatePersp(angle, angle, nearest, farthest, false);
    FinishLightCamera(source, 0);
    return true;
}

bool RendererShadowManager::TSM_Prepare(uint32_t s)
{
    return BuildShadowCasterList(s) && ComputeShadowCastersBoundingBox(s) && TSM_ComputeLightMatrices(s);
}

bool RendererShadowManager::TSM_Draw(uint32_t s) { return DrawShadowCasters(s, 0); }

// ---------------------------------------------------------------------------
// Trapezoid fit

void RendererShadowManager::TSM_ComputeViewFrustumPoints(uint32_t s)
{
    Plane &farPlane = oCameraFrustum.GetPlane(Frustum::Far);
    float smallest = farPlane.ComputePointDistance(oCastersBox.GetCorner(0));
    for (uint8_t k = 1; k < 8; ++k)
        smallest = std::min(smallest, farPlane.ComputePointDistance(oCastersBox.GetCorner(k)));
    // The far plane goes through the casters' corner farthest along the
    // view, nearer or farther than it was.
    farPlane = Plane(farPlane.GetNormal(), farPlane.GetDistToOrigin() - smallest);
    ComputeFrustumCorners(oCameraFrustum, aSources[s].aViewFrustumCorners);
}

void RendererShadowManager::TSM_ComputeLightPostPerspectiveTrapezoidal(uint32_t s, Object *, Vector3 &t0,
                                                                       Vector3 &t1, Vector3 &t2, Vector3 &t3)
{
    ShadowSource const &source = aSources[s];
    Matrix44 const toLight = source.aLightProjectionMatrices[0] * source.aLightViewMatrices[0];
    Vector3 c[8];
    Vector3 box[8];
    for (uint8_t k = 0; k < 8; ++k) {
        c[k] = toLight.TransformVector44(source.aViewFrustumCorners[k]);
        c[k].z = 0.0f;
        box[k] = toLight.TransformVector44(oCastersBox.GetCorner(k));
        box[k].z = 0.0f;
    }

    // The centre line, from the near centre to the far one.
    Vector3 const nearCentre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    Vector3 const farCentre = (c[4] + c[5] + c[6] + c[7]) * 0.25f;
    Vector3 const d = (farCentre - nearCentre).Normalized();
    Vector3 const e(-d.y, d.x, 0.0f);

    // The top line moves up to the casters when they all lie beyond it.
    bool behind = false;
    float nearestCaster = 0.0f;
    for (uint8_t k = 0; k < 8; ++k) {
        float const position = d.DotProduct(box[k] - nearCentre);
        behind = behind || position < 0.0f;
        nearestCaster = k == 0 ? position : std::min(nearestCaster, position);
    }
    Vector3 const top = nearCentre + d * (behind ? 0.0f : nearestCaster);

    float reach = 0.0f;
    for (uint8_t k = 4; k < 8; ++k)
        reach = std::max(reach, std::fabs(d.DotProduct(c[k] - farCentre)));
    Vector3 const base = farCentre + d * reach;

    // Far corners onto the base line along the side edges, then near corners
    // onto the top line along the same edges.
    static constexpr uint8_t kPairs[4][2] = {{6, 3}, {7, 2}, {5, 0}, {4, 1}};
    for (auto const &pair : kPairs)
        TSM_IntersectLinesBySlope(c[pair[0]], c[pair[1]], base, base + e, c[pair[0]]);
    for (auto const &pair : kPairs)
        TSM_IntersectLinesBySlope(c[pair[1]], c[pair[0]], top, top + e, c[pair[1]]);

    float topWidth = 0.0f;
    float baseWidth = 0.0f;
    for (auto const &pair : kPairs) {
        topWidth = std::max(topWidth, c[pair[1]].DistToLine(top, base));
        baseWidth = std::max(baseWidth, c[pair[0]].DistToLine(top, base));
    }
    float const topFloor = std::max(topWidth, kShadowTrapezoidMinTop);
    float const b =
        std::min(std::max(baseWidth, topFloor + kShadowTrapezoidBaseOverTop), kShadowTrapezoidMaxBase);
    float const h = std::min(topFloor, kShadowTrapezoidMaxTop);

    t0 = base + e * b;
    t1 = base - e * b;
    t2 = top - e * h;
    t3 = top + e * h;
}

bool RendererShadowManager::TSM_ComputeLightTrapezoidalMatrix(uint32_t s, Object *light)
{
    Vector3 t0;
    Vector3 t1;
    Vector3 t2;
    Vector3 t3;
    TSM_ComputeLightPostPerspectiveTrapezoidal(s, light, t0, t1, t2, t3);

    using M = ShadowTrapezoidMatrix;
    Vector3 const topCentre = (t2 + t3) * 0.5f;
    M const t1Step = M::Translation(-topCentre.x, -topCentre.y);
    Vector3 const u = (t2 - t3).Normalized();
    M const rotation = M::Rows(u.x, u.y, 0, u.y, -u.x, 0, 0, 0, 1);
    M n = rotation * t1Step;
    Vector3 const legs = n.Apply(TSM_IntersectLines(t1, t2, t0, t3));
    n = M::Translation(-legs.x, -legs.y) * n;
    Vector3 const centre = n.Apply(topCentre);
    n = M::Rows(1, -centre.x / centre.y, 0, 0, 1, 0, 0, 0, 1) * n;
    Vector3 const corner = n.Apply(t2);
    n = M::Scaling(1.0f / corner.x, 1.0f / corner.y) * n;
    n = M::Rows(1, 0, 0, 0, 1, 1, 0, 1, 0) * n;
    Vector3 const a = n.Apply(t0);
    Vector3 const cTop = n.Apply(t2);
    n = M::Translation(0.0f, -(a.y / a.z + cTop.y / cTop.z) * 0.5f) * n;
    Vector3 const a2 = n.Apply(t0);
    n = M::Scaling(1.0f, -a2.z / a2.y) * n;

    // Spread over x, y and w; z passes through and is divided by w too.
    Matrix44 &out = aSources[s].aTrapezoidMatrices[0];
    static constexpr int kRows[3] = {0, 1, 3};
    for (float &value : out.m)
        value = 0.0f;
    out.m[2 * 4 + 2] = 1.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[kRows[j] * 4 + kRows[i]] = n.r[i][j];
    return true;
}

Vector3 RendererShadowManager::TSM_IntersectLines(Vector3 const &p1, Vector3 const &p2, Vector3 const &p3,
                                                  Vector3 const &p4)
{
    float const f = Math::InvIfNotNull((p1.y - p2.y) * (p3.x - p4.x) - (p3.y - p4.y) * (p1.x - p2.x));
    if (f == 0.0f) {
        Log::Warning(LogCategory::kDebug, "prout");
        return Vector3(0.0f, 0.0f, 0.0f);
    }
    float const u = p4.y * p3.x - p3.y * p4.x;
    float const v = p1.x * p2.y - p2.x * p1.y;
    return Vector3((u * (p1.x - p2.x) - v * (p3.x - p4.x)) * f, ((p1.y - p2.y) * u - (p3.y - p4.y) * v) * f,
                   0.0f);
}

void RendererShadowManager::TSM_IntersectLinesBySlope(Vector3 const &a, Vector3 const &b, Vector3 const &p,
                                                      Vector3 const &q, Vector3 &moved)
{
    float s1 = 0.0f;
    float k1 = 0.0f;
    float s2 = 0.0f;
    float k2 = 0.0f;
    ShadowTrapezoidLine(a, b, s1, k1);
    ShadowTrapezoidLine(p, q, s2, k2);
    // Parallel lines do not meet: the corner stays where it is.
    if (s2 == s1)
        return;
    moved.x = (k1 - k2) / (s2 - s1);
    moved.y = (s2 * k1 - s1 * k2) / (s2 - s1);
}

} // namespace Tovarin::EngineCore
