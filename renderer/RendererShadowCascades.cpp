/*
 * Fits one light camera and orthographic projection to each depth slice of the view for cascaded
 * shadow maps. CSM_Prepare collects the casters, finds the depth range to cover, splits it and
 * computes the matrices slice by slice; CSM_Draw then draws the casters once per finished slice.
 * The results live in aSources[s], where each step reads what the one before it wrote, so the
 * order is fixed. The perspective map calls at the end hand over to the TSM ones.
 */
#include "foundation/Math.h"
#include "foundation/Vector2.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/RendererShadowManager.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Weighted far ends of the cascades, as parts of the receivers' depth range,
// by cascade count; each split is the mean of this and a uniform split.
constexpr float kShadowCascadeWeights[RendererShadowManager::kMaxMapCount]
                                     [RendererShadowManager::kMaxMapCount] = {{1.0f, 0.0f, 0.0f, 0.0f},
                                                                              {0.25f, 1.0f, 0.0f, 0.0f},
                                                                              {0.1f, 0.45f, 1.0f, 0.0f},
                                                                              {0.05f, 0.25f, 0.55f, 1.0f}};
// The light camera stands this many bounding radii behind a cascade.
constexpr float kShadowCascadeEyeDistance = 32.0f;
// Room left in front of and behind the fitted depth range.
constexpr float kShadowCascadeDepthMargin = 0.1f;
// Starting extent of an inside-out box, so that the first point added sets both ends. Coordinates
// must stay below this size for that to hold.
constexpr float kShadowCascadeEmptyBox = 999999.0f;

// The three planes whose meeting point is each corner of a cut frustum:
// near corners first, then the far ones, each set sharing its side planes.
constexpr uint8_t kShadowCascadeCornerPlanes[8][3] = {
    {Frustum::Near, Frustum::Bottom, Frustum::Left}, {Frustum::Near, Frustum::Bottom, Frustum::Right},
    {Frustum::Near, Frustum::Top, Frustum::Right},   {Frustum::Near, Frustum::Top, Frustum::Left},
    {Frustum::Far, Frustum::Bottom, Frustum::Left},  {Frustum::Far, Frustum::Bottom, Frustum::Right},
    {Frustum::Far, Frustum::Top, Frustum::Right},    {Frustum::Far, Frustum::Top, Frustum::Left}};

// The value rounded to the nearest multiple of the step (halves go down).
float ShadowCascadeSnap(float value, float step)
{
    // With a step of 0.5, 1.3 is 2.6 units and becomes 1.5, while 1.25 is 2.5 units and becomes 1.
    // The step must not be zero; SetupLightCamera calls this for positive steps only.
    float const units = value / step;
    float const whole = std::floor(units);
    return (units - whole > 0.5f ? whole + 1.0f : whole) * step;
}

} // namespace

void RendererShadowManager::CutFrustum(Frustum &out, float start, float end) const
{
    Vector3 const direction = vCameraDirection.Normalized();
    out = oCameraFrustum;
    // Both distances count from the camera position, not from its near plane. The near plane faces
    // forward and the far one back, so both point into the slice, and the side planes remain the
    // camera's.
    out.SetPlane(Frustum::Near, Plane(direction, vCameraPosition + direction * start));
    out.SetPlane(Frustum::Far, Plane(-direction, vCameraPosition + direction * end));
}

void RendererShadowManager::ComputeFrustumCorners(Frustum const &frustum, Vector3 *corners)
{
    for (uint32_t k = 0; k < 8; ++k) {
        uint8_t const *planes = kShadowCascadeCornerPlanes[k];
        // Writes eight corners, of which 0 is near bottom left and 6 far top right.
        // CSM_ComputeLightMatrices relies on this order when it measures diagonals.
        frustum.GetPlane(planes[0]).ComputeIntersectionPoint(frustum.GetPlane(planes[1]),
                                                             frustum.GetPlane(planes[2]), corners[k]);
    }
}

void RendererShadowManager::SetupLightCamera(ShadowSource &source, uint32_t map, Vector3 const &eye,
                                             float texel) const
{
    Quaternion const &q = source.qRotation;
    // Negating w alone gives the conjugate with every sign turned, which is the same rotation, so
    // for a unit quaternion this is the inverse.
    Quaternion const inverse(q.x, q.y, q.z, -q.w);
    // The eye in the light's axes, negated, so that the view matrix brings the eye to the origin.
    Vector3 t = -q.TransformVector(eye);
    // Snapping happens in the light's axes, where a step is one texel of the map. A texel of 0
    // switches it off.
    if (texel > 0.0f)
        t = Vector3(ShadowCascadeSnap(t.x, texel), ShadowCascadeSnap(t.y, texel),
                    ShadowCascadeSnap(t.z, texel));
    source.aLightViewMatrices[map].CreateTransfo(t, inverse).Scale(Vector3(1.0f, 1.0f, 1.0f));
}

void RendererShadowManager::FinishLightCamera(ShadowSource &source, uint32_t map) const
{
    // Runs last for a map, because the texture matrix and the frustum are built from the final
    // view and projection matrices.
    Matrix44 const viewProjection = source.aLightProjectionMatrices[map] * source.aLightViewMatrices[map];
    source.aTextureMatrices[map] =
        oTextureBias * source.aLightProjectionMatrices[map] * source.aLightViewMatrices[map];
    source.aLightFrustums[map].Setup(viewProjection);
}

// ---------------------------------------------------------------------------
// Cascaded maps

bool RendererShadowManager::CSM_Prepare(uint32_t s)
{
    if (!BuildShadowCasterList(s) || !ComputeShadowCastersBoundingBox(s))
        return false;
    CSM_ComputeViewFrustumNearFar(s);
    CSM_ComputeSplitDistances(s);
    ShadowSource &source = aSources[s];
    // Counts finished cascades only. The first failure ends the loop, so the usable ones always
    // run from 0 without a gap, which CSM_Draw depends on.
    source.iMapCount = 0;
    for (uint8_t c = 0; c < iCascadeCount && c < kMaxMapCount; ++c) {
        if (!CSM_ComputeLightMatrices(s, c))
            break;
        ++source.iMapCount;
    }
    return true;
}

bool RendererShadowManager::CSM_Draw(uint32_t s)
{
    for (uint8_t c = 0; c < aSources[s].iMapCount; ++c)
        DrawShadowCasters(s, c);
    return true;
}

void RendererShadowManager::CSM_ComputeViewFrustumNearFar(uint32_t s)
{
    ShadowSource &source = aSources[s];
    ObjectCameraAttributes const *camera = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    float const clipMin = camera != nullptr ? camera->GetClipMin() : 0.0f;
    float const clipMax = camera != nullptr ? camera->GetClipMax() : 0.0f;
    // A fixed resolution ignores the receivers, so the slices keep their depth when objects move.
    if (bFixedResolution) {
        source.fNear = clipMin;
        source.fFar = clipMin + fClipDistance;
    } else {
        Plane const &nearPlane = oCameraFrustum.GetPlane(Frustum::Near);
        float smallest = 0.0f;
        float largest = 0.0f;
        for (uint8_t k = 0; k < 8; ++k) {
            float const d = nearPlane.ComputePointDistance(oReceiversBox.GetCorner(k));
            smallest = k == 0 ? d : std::min(smallest, d);
            largest = k == 0 ? d : std::max(largest, d);
        }
        // Receivers behind the near plane count as distance 0 and do not pull the range behind the
        // camera.
        float const nearest = std::max(0.0f, smallest);
        float const farthest = std::min(std::min(std::max(0.0f, largest), fClipDistance), clipMax);
        // The distances were measured from the near plane while CutFrustum counts from the camera,
        // hence the added clip min. With clip min 1, receivers from -5 to 80 and a clip distance
        // of 50, the range is 1 to 51, given a clip max of at least 50.
        source.fNear = clipMin + nearest;
        source.fFar = clipMin + farthest;
    }
    CutFrustum(source.oCascadesFrustum, source.fNear, source.fFar);
}

void RendererShadowManager::CSM_ComputeSplitDistances(uint32_t s)
{
    ShadowSource &source = aSources[s];
    uint32_t const n = std::min<uint32_t>(iCascadeCount, kMaxMapCount);
    float const range = source.fFar - source.fNear;
    for (uint32_t i = 0; i < n; ++i) {
        // Each split is half uniform, half weighted. Four cascades over a range of 100 from near 1
        // end at 16, 38.5, 66 and 101.
        float const uniform = 0.5f * float(i + 1) * range / float(n);
        float const weighted = 0.5f * kShadowCascadeWeights[n - 1][i] * range;
        // The minimum of i + 1 keeps the splits increasing when the range is tiny: a range of 0
        // from near 1 gives 2, 3, 4 and 5, beyond the far end.
        source.aSplitDistances[i] = source.fNear + std::max(uniform + weighted, float(i + 1));
    }
}

void RendererShadowManager::CSM_ComputeViewFrustum(uint32_t s, uint8_t c)
{
    ShadowSource &source = aSources[s];
    // Each slice begins where the previous one ends, so the split before it must already be
    // computed.
    float const start = c == 0 ? source.fNear : source.aSplitDistances[c - 1];
    CutFrustum(source.aCascadeViewFrustums[c], start, source.aSplitDistances[c]);
}

void RendererShadowManager::CSM_ComputeViewFrustumPoints(uint32_t s, uint8_t c)
{
    ShadowSource &source = aSources[s];
    // Eight corners per cascade share one array, so cascade 2 starts at entry 16.
    ComputeFrustumCorners(source.aCascadeViewFrustums[c], &source.aViewFrustumCorners[c * 8u]);
}

void RendererShadowManager::ComputeViewFrustumBoundingBox(uint32_t s, uint8_t c)
{
    ShadowSource &source = aSources[s];
    Box &box = source.aCascadeBoxes[c];
    box.Set(Vector3(kShadowCascadeEmptyBox, kShadowCascadeEmptyBox, kShadowCascadeEmptyBox),
            Vector3(-kShadowCascadeEmptyBox, -kShadowCascadeEmptyBox, -kShadowCascadeEmptyBox));
    for (uint32_t k = 0; k < 8; ++k)
        box.AddPoint(source.aViewFrustumCorners[c * 8u + k]);
}

bool RendererShadowManager::CSM_ComputeLightMatrices(uint32_t s, uint8_t c)
{
    ShadowSource &source = aSources[s];
    // A false return here also stops the loop in CSM_Prepare.
    if (source.iMethod != kMethodCascaded || c >= kMaxMapCount)
        return false;
    // The three calls build on each other: the cut frustum gives the corners and the corners give
    // the box.
    CSM_ComputeViewFrustum(s, c);
    CSM_ComputeViewFrustumPoints(s, c);
    ComputeViewFrustumBoundingBox(s, c);

    Box const &cascadeBox = source.aCascadeBoxes[c];
    Vector3 const *corners = &source.aViewFrustumCorners[c * 8u];
    float const radius = cascadeBox.GetDiagonalLength() * 0.5f;
    // Stands back against the light direction: a box with a diagonal of 20 has radius 10 and puts
    // the eye 320 units behind its centre.
    Vector3 const eye = cascadeBox.GetCenter() - source.vDirection * (kShadowCascadeEyeDistance * radius);

    // The longer of the slice's space diagonal and its far face diagonal. It depends on the
    // slice's shape alone, so turning the camera does not change the map's extent.
    float const size = std::max((corners[0] - corners[6]).Length(), (corners[4] - corners[6]).Length());
    // With a fixed resolution the light camera moves in whole texels only,
    // so that the map does not shimmer as the camera moves.
    float const texel = bFixedResolution && iMapSize > 0 ? size / float(iMapSize) : 0.0f;
    SetupLightCamera(source, c, eye, texel);
    // A reference, so the shift further down changes the stored view matrix.
    Matrix44 &view = source.aLightViewMatrices[c];

    Vector3 casters[8];
    Vector3 slice[8];
    for (uint8_t k = 0; k < 8; ++k) {
        casters[k] = view.TransformVector34(oCastersBox.GetCorner(k));
        slice[k] = view.TransformVector34(corners[k]);
    }

    Vector2 min;
    Vector2 max;
    if (bFixedResolution) {
        min = Vector2(-size * 0.5f, -size * 0.5f);
        max = Vector2(size * 0.5f, size * 0.5f);
    } else {
        Vector2 castersMin(casters[0].x, casters[0].y);
        Vector2 castersMax = castersMin;
        Vector2 sliceMin(slice[0].x, slice[0].y);
        Vector2 sliceMax = sliceMin;
        for (uint8_t k = 1; k < 8; ++k) {
            castersMin = Vector2(std::min(castersMin.x, casters[k].x), std::min(castersMin.y, casters[k].y));
            castersMax = Vector2(std::max(castersMax.x, casters[k].x), std::max(castersMax.y, casters[k].y));
            sliceMin = Vector2(std::min(sliceMin.x, slice[k].x), std::min(sliceMin.y, slice[k].y));
            sliceMax = Vector2(std::max(sliceMax.x, slice[k].x), std::max(sliceMax.y, slice[k].y));
        }
        // Only the overlap of casters and slice needs map space: casters from -10 to 4 and a slice
        // from -6 to 20 leave -6 to 4.
        min = Vector2(std::max(castersMin.x, sliceMin.x), std::max(castersMin.y, sliceMin.y));
        max = Vector2(std::min(castersMax.x, sliceMax.x), std::min(castersMax.y, sliceMax.y));
        if (bZeroToOneDepth) {
            Vector2 const centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
            // Moves the middle of the overlap onto the light's axis and the bounds with it, so the
            // same area is covered: -6 to 4 has its centre at -1 and becomes -5 to 5. The corners
            // transformed earlier are not shifted, but only their z is used from here on.
            view.m[12] -= centre.x;
            view.m[13] -= centre.y;
            min = Vector2(min.x - centre.x, min.y - centre.y);
            max = Vector2(max.x - centre.x, max.y - centre.y);
        }
    }

    float nearest = -casters[0].z;
    float farthest = -slice[0].z;
    for (uint8_t k = 0; k < 8; ++k) {
        // The view looks down -Z, so depth is -z. Casters extend the near end, because one between
        // the light and the slice still throws a shadow into it; the far end comes from the slice
        // alone, as nothing beyond it can shade it.
        nearest = std::min(nearest, std::min(-casters[k].z, -slice[k].z));
        farthest = std::max(farthest, -slice[k].z);
    }
    // At least 1, so that a flat slice still gets a usable depth range. Depths from 300 to 340
    // give 40, and the margins widen the projection to 296 to 344.
    float const range = std::max(farthest - nearest, 1.0f);
    source.aLightProjectionMatrices[c].CreateOrtho(min, max, nearest - kShadowCascadeDepthMargin * range,
                                                   farthest + kShadowCascadeDepthMargin * range,
                                                   bZeroToOneDepth);
    // Must come after the recentring and the projection, since it multiplies both matrices.
    FinishLightCamera(source, c);
    return true;
}

// ---------------------------------------------------------------------------
// A single perspective map

bool RendererShadowManager::PSM_Prepare(uint32_t s) { return TSM_Prepare(s); }

// Drawing goes the same way as PSM_Prepare, so a source is prepared and drawn by one matching
// pair; redirect both together.
bool RendererShadowManager::PSM_Draw(uint32_t s) { return TSM_Draw(s); }

} // namespace Tovarin::EngineCore
