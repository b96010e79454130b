/*
 * Edits the road layers and geometry modifiers of a terrain and finds the road nearest to a point.
 * A road layer holds curves, which are added empty and then filled point by point; the search
 * passes over disabled layers and curves without usable length. Geometry modifiers hold counted
 * resources and a list of affected chunks with a mask for each, and the methods here keep counts,
 * list and masks in step. Several methods use their indices directly, so callers must pass valid
 * ones.
 */
#include "files/Resource.h"
#include "foundation/Curve3.h"
#include "scene/terrain/Terrain.h"

#include <cfloat>

namespace Tovarin::EngineCore {

namespace {

// Curves whose control points all but coincide have no length to search.
constexpr float kTerrainRoadMinLength = 1e-6f;

// Sums the straight distances between neighbouring control points: (0,0,0), (3,0,4) and (3,0,10)
// give 5 + 6 = 11. This is the length of the control polygon, not of the curve itself.
float TerrainRoadControlLength(Curve3 const &curve)
{
    float length = 0.0f;
    for (uint32_t p = 1; p < curve.GetPointCount(); ++p)
        length += curve.GetPointAt(p - 1).DistTo(curve.GetPointAt(p));
    return length;
}

} // namespace

// ---------------------------------------------------------------------------
// Road layers

bool Terrain::AddRoadLayer(uint32_t &index)
{
    uint32_t const i = aRoadLayers.AddEmpty(1, true);
    if (i == Array<TerrainRoadLayer>::kInvalidIndex)
        return false;
    index = i;
    return true;
}

void Terrain::RemoveRoadLayerAt(uint32_t l)
{
    if (l < aRoadLayers.GetCount())
        aRoadLayers.RemoveAt(l, 1);
}

void Terrain::RemoveAllRoadLayers()
{
    // Each layer's destructor releases the map references it holds.
    while (!aRoadLayers.IsEmpty())
        aRoadLayers.RemoveLast();
}

void Terrain::SwapRoadLayers(uint32_t l1, uint32_t l2)
{
    if (l1 != l2 && l1 < aRoadLayers.GetCount() && l2 < aRoadLayers.GetCount())
        aRoadLayers.Swap(l1, l2);
}

void Terrain::SetRoadLayerEnabledAt(uint32_t l, bool on)
{
    uint8_t &flags = aRoadLayers[l].iFlags;
    flags = on ? uint8_t(flags & ~TerrainRoadLayer::kFlagDisabled)
               : uint8_t(flags | TerrainRoadLayer::kFlagDisabled);
}

void Terrain::SetRoadLayerNameAt(uint32_t l, String const &name)
{
    if (l < aRoadLayers.GetCount())
        aRoadLayers[l].sName = name;
}

void Terrain::SetRoadLayerInnerWidthAt(uint32_t l, float width)
{
    if (l < aRoadLayers.GetCount())
        aRoadLayers[l].fInnerWidth = width;
}

void Terrain::SetRoadLayerOuterWidthAt(uint32_t l, float width)
{
    if (l < aRoadLayers.GetCount())
        aRoadLayers[l].fOuterWidth = width;
}

// The new curve has no points yet, so FindClosestRoad skips it until it has at least two that lie
// apart. `index` is written only on success, and `l` must be valid.
bool Terrain::AddRoadLayerCurveAt(uint32_t l, uint32_t &index)
{
    uint32_t const c = aRoadLayers[l].aCurves.AddEmpty(1, true);
    if (c == Array<Curve3>::kInvalidIndex)
        return false;
    aRoadLayers[l].aCurves[c].SetType(Curve3::CatmullRom);
    index = c;
    return true;
}

void Terrain::RemoveRoadLayerCurveAt(uint32_t l, uint32_t c) { aRoadLayers[l].aCurves.RemoveAt(c, 1); }

bool Terrain::AddRoadLayerCurvePointAt(uint32_t l, uint32_t c, Vector3 const &point)
{
    aRoadLayers[l].aCurves[c].AddPoint(point);
    return true;
}

bool Terrain::SetRoadLayerCurvePointAt(uint32_t l, uint32_t c, uint32_t p, Vector3 const &point)
{
    aRoadLayers[l].aCurves[c].SetPointAt(p, point);
    return true;
}

void Terrain::RemoveRoadLayerCurvePointAt(uint32_t l, uint32_t c, uint32_t p)
{
    aRoadLayers[l].aCurves[c].RemovePointAt(p);
}

// Samples each enabled curve coarsely, then again at half the step around the best sample. Returns
// false, with both indices kNone and `closest` at FLT_MAX, when no curve could be sampled. With
// ignoreHeight the distance is horizontal only, but `closest` still carries the road's own height.
bool Terrain::FindClosestRoad(Vector3 const &point, uint32_t &layer, uint32_t &curve, Vector3 &closest,
                              float precision, bool ignoreHeight)
{
    layer = kNone;
    curve = kNone;
    closest.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    // The search halves its step until it drops below half the precision:
    // without a positive precision it would never end.
    if (aRoadLayers.IsEmpty() || !(precision > 0.0f))
        return false;
    // Holds a squared distance, which orders samples as the distance does without a square root.
    // It is shared by all curves, so a later one replaces the result only by being strictly
    // nearer.
    float best = FLT_MAX;
    for (uint32_t j = 0; j < aRoadLayers.GetCount(); ++j) {
        if ((aRoadLayers[j].iFlags & TerrainRoadLayer::kFlagDisabled) != 0)
            continue;
        Array<Curve3> &curves = aRoadLayers[j].aCurves;
        for (uint32_t k = 0; k < curves.GetCount(); ++k) {
            Curve3 &road = curves[k];
            uint32_t const points = road.GetPointCount();
            float const length = points >= 2 ? TerrainRoadControlLength(road) : 0.0f;
            if (length < kTerrainRoadMinLength)
                continue;
            // With 3 points and precision 0.1 the step starts at 0.5 and the passes use 0.5, 0.25,
            // 0.125 and 0.0625; 0.03125 is below 0.05 and ends the loop. A precision above the
            // first value replaces it, which leaves a single pass.
            float step = Math::Max(1.0f / float(points - 1), precision);
            float t0 = 0.0f, t1 = length, tBest = 0.0f;
            while (step > precision * 0.5f) {
                // Samples are counted so that a step too small to move a large
                // t still ends the pass.
                for (uint32_t n = 0;; ++n) {
                    float const t = t0 + float(n) * step;
                    // Written as a negated comparison so that a NaN also ends the pass.
                    if (!(t <= t1))
                        break;
                    // t runs from 0 to the control length, while Evaluate is given the fraction
                    // from 0 to 1.
                    Vector3 const p = road.Evaluate(t / length);
                    float const dy = ignoreHeight ? 0.0f : p.y - point.y;
                    float const d =
                        (p.x - point.x) * (p.x - point.x) + dy * dy + (p.z - point.z) * (p.z - point.z);
                    if (d < best) {
                        best = d;
                        layer = j;
                        curve = k;
                        closest = p;
                        tBest = t;
                    }
                }
                // The next pass covers one step to either side of tBest, cut off at the ends of
                // the curve: with tBest = 4 and step 0.5 it runs from 3.5 to 4.5 in steps of 0.25.
                t1 = tBest + step < length ? tBest + step : length;
                t0 = tBest - step > 0.0f ? tBest - step : 0.0f;
                step *= 0.5f;
            }
        }
    }
    return layer != kNone;
}

// ---------------------------------------------------------------------------
// Geometry modifiers

bool Terrain::AddGeometryModifier(uint32_t &index)
{
    uint32_t const i = aGeometryModifiers.AddEmpty(1, true);
    if (i == Array<GeometryModifier>::kInvalidIndex)
        return false;
    index = i;
    return true;
}

void Terrain::RemoveGeometryModifierAt(uint32_t m)
{
    if (m >= aGeometryModifiers.GetCount())
        return;
    // The modifier's references are given up here, before its element leaves the array and the
    // pointers with it.
    for (Resource *&resource : aGeometryModifiers[m].aResources) {
        if (resource != nullptr)
            resource->Release();
        resource = nullptr;
    }
    aGeometryModifiers.RemoveAt(m, 1);
}

// Goes through RemoveGeometryModifierAt so that the resources of each modifier are released.
void Terrain::RemoveAllGeometryModifiers()
{
    while (!aGeometryModifiers.IsEmpty())
        RemoveGeometryModifierAt(aGeometryModifiers.GetCount() - 1);
}

void Terrain::SetGeometryModifierEnabledAt(uint32_t m, bool on)
{
    // The stored bit means disabled, so enabling clears it.
    uint8_t &flags = aGeometryModifiers[m].iFlags;
    flags = on ? uint8_t(flags & ~GeometryModifier::kFlagDisabled)
               : uint8_t(flags | GeometryModifier::kFlagDisabled);
}

void Terrain::SetGeometryModifierResourceAt(uint32_t m, uint8_t slot, Resource *resource)
{
    if (slot >= GeometryModifier::kResourceCount)
        return;
    Resource *&held = aGeometryModifiers[m].aResources[slot];
    // Setting the same resource again must not reach the release, which could destroy it before
    // AddRef. A null resource empties the slot.
    if (held == resource)
        return;
    if (held != nullptr)
        held->Release();
    held = resource;
    if (held != nullptr)
        held->AddRef();
}

void Terrain::AddGeometryModifierAffectedChunkAt(uint32_t m, uint32_t chunk)
{
    GeometryModifier &modifier = aGeometryModifiers[m];
    // A chunk already listed keeps its mask and whatever is painted on it.
    if (modifier.aAffectedChunks.AddIfNotPresent(chunk))
        modifier.hMaskMaps.AddEmpty(chunk);
}

void Terrain::RemoveGeometryModifierAffectedChunkAt(uint32_t m, uint32_t chunk)
{
    GeometryModifier &modifier = aGeometryModifiers[m];
    modifier.aAffectedChunks.Remove(chunk);
    modifier.hMaskMaps.Remove(chunk);
}

// List and masks are emptied together, so no mask is left for a chunk that is no longer affected.
// The modifier and its resources remain.
void Terrain::RemoveGeometryModifierAllAffectedChunksAt(uint32_t m)
{
    GeometryModifier &modifier = aGeometryModifiers[m];
    modifier.aAffectedChunks.RemoveAll(false, true);
    modifier.hMaskMaps.RemoveAll(true);
}

} // namespace Tovarin::EngineCore
