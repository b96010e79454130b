/*
 * Stores the vegetation anchors of terrain chunks and, on each update, gathers the visible ones
 * into draw records per layer. Anchors are kept compactly: positions relative to the chunk, axes
 * as signed bytes, and the scale in the alpha of the colour. Update empties the layers' visible
 * lists, CollectVisibleChunks sorts the chunks the first camera may see into aSortedChunks, and
 * CollectChunkAnchors turns their anchors into world transforms with a distance fade. The order
 * matters, since each step builds on the shared arrays the one before has prepared.
 */
#include "foundation/Frustum.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

#include <cstdlib>

namespace Tovarin::EngineCore {

namespace {

constexpr float kTerrainVegetationBasisScale = 127.0f;
constexpr float kTerrainVegetationBasisUnscale = 1.0f / 127.0f;
constexpr float kTerrainVegetationAlphaUnscale = 1.0f / 255.0f;
constexpr float kTerrainVegetationFadeEpsilon = 1e-6f;

int8_t TerrainVegetationPack(float c)
{
    // The clamp must come before the cast, because a float outside the range of int8_t has no
    // defined conversion. The cast drops the fraction: 0.5 gives 63.5, is stored as 63 and unpacks
    // to about 0.496.
    float const v = Math::Clamp(c * kTerrainVegetationBasisScale, -kTerrainVegetationBasisScale,
                                kTerrainVegetationBasisScale);
    return static_cast<int8_t>(v);
}

Vector3 TerrainVegetationUnpack(int8_t const (&bytes)[3])
{
    return Vector3(float(bytes[0]), float(bytes[1]), float(bytes[2])) * kTerrainVegetationBasisUnscale;
}

// The radius the anchors of a layer are culled with, before doubling; false
// for a mesh layer that has nothing to draw.
bool TerrainVegetationCullingRadius(TerrainVegetationLayer const &layer, float &radius)
{
    // The grass radius is the diagonal of the quad's size: 3 by 4 gives 5, which the caller
    // doubles to 10.
    if (layer.iType == TerrainVegetationLayer::kTypeGrass) {
        radius =
            Math::Sqrt(layer.vGrassSize.x * layer.vGrassSize.x + layer.vGrassSize.y * layer.vGrassSize.y);
        return true;
    }
    // Any link from the model to its mesh may be null; a gap ends in a null mesh and the layer is
    // skipped.
    Object const *object = layer.pMeshModel != nullptr ? layer.pMeshModel->GetDefaultObject() : nullptr;
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    GFXMeshInstance const *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXMesh const *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    radius = mesh->GetBoundingSphere().GetRadius();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Influences and anchors

uint32_t Terrain::GetChunkVegetationLayerInfluenceCount(uint32_t chunk) const
{
    return aChunks[chunk].hVegetationInfos.GetCount();
}

uint32_t Terrain::GetChunkVegetationLayerInfluenceAt(uint32_t chunk, uint32_t i) const
{
    // i is a position in the chunk's table and must be below the influence count; the key found
    // there is the layer number.
    return *aChunks[chunk].hVegetationInfos.GetKeyAt(i);
}

uint32_t Terrain::GetChunkMaterialLayerInfluenceCount(uint32_t chunk) const
{
    return aChunks[chunk].hMaterialInfos.GetCount();
}

uint32_t Terrain::GetChunkMaterialLayerInfluenceAt(uint32_t chunk, uint32_t i) const
{
    return *aChunks[chunk].hMaterialInfos.GetKeyAt(i);
}

TerrainChunk::VegetationInfos const *Terrain::FindVegetationInfos(uint32_t chunk, uint32_t l) const
{
    // A chunk out of range and a layer that does not influence the chunk both give null. Apart
    // from the count, the anchor getters below use the result directly, so callers must already
    // know that the anchor exists.
    return chunk < aChunks.GetCount() ? aChunks[chunk].hVegetationInfos.Get(l) : nullptr;
}

uint32_t Terrain::GetChunkVegetationAnchorCount(uint32_t chunk, uint32_t l) const
{
    TerrainChunk::VegetationInfos const *infos = FindVegetationInfos(chunk, l);
    return infos != nullptr ? infos->aAnchors.GetCount() : 0;
}

Vector3 const &Terrain::GetChunkVegetationAnchorPosition(uint32_t chunk, uint32_t l, uint32_t a) const
{
    return FindVegetationInfos(chunk, l)->aAnchors[a].vPosition;
}

Vector3 Terrain::GetChunkVegetationAnchorBasisRight(uint32_t chunk, uint32_t l, uint32_t a) const
{
    return TerrainVegetationUnpack(FindVegetationInfos(chunk, l)->aAnchors[a].aRight);
}

Vector3 Terrain::GetChunkVegetationAnchorBasisUp(uint32_t chunk, uint32_t l, uint32_t a) const
{
    return TerrainVegetationUnpack(FindVegetationInfos(chunk, l)->aAnchors[a].aUp);
}

Vector3 Terrain::GetChunkVegetationAnchorBasisFront(uint32_t chunk, uint32_t l, uint32_t a) const
{
    return TerrainVegetationUnpack(FindVegetationInfos(chunk, l)->aAnchors[a].aFront);
}

float Terrain::GetChunkVegetationAnchorScale(uint32_t chunk, uint32_t l, uint32_t a) const
{
    return FindVegetationInfos(chunk, l)->aAnchors[a].oColor.GetAF();
}

GFXColor Terrain::GetChunkVegetationAnchorColor(uint32_t chunk, uint32_t l, uint32_t a) const
{
    // The alpha of this colour is the anchor's scale, not the alpha passed to
    // AddChunkVegetationAnchor.
    return FindVegetationInfos(chunk, l)->aAnchors[a].oColor;
}

void Terrain::ClearChunkVegetationAnchorList(uint32_t chunk, uint32_t l)
{
    if (chunk >= aChunks.GetCount())
        return;
    // Empties the anchors but keeps the layer's entry in the chunk, so AddChunkVegetationAnchor
    // still accepts the layer.
    if (TerrainChunk::VegetationInfos *infos = aChunks[chunk].hVegetationInfos.Get(l))
        infos->aAnchors.RemoveAll(false, true);
}

bool Terrain::AddChunkVegetationAnchor(uint32_t chunk, uint32_t l, Vector3 const &position,
                                       Vector3 const &right, Vector3 const &up, Vector3 const &front,
                                       float scale, GFXColor color)
{
    if (chunk >= aChunks.GetCount())
        return false;
    TerrainChunk::VegetationInfos *infos = aChunks[chunk].hVegetationInfos.Get(l);
    if (infos == nullptr)
        return false;
    TerrainChunk::EntityAnchor anchor;
    anchor.vPosition = position;
    for (int k = 0; k < 3; ++k) {
        anchor.aRight[k] = TerrainVegetationPack(right[k]);
        anchor.aUp[k] = TerrainVegetationPack(up[k]);
        anchor.aFront[k] = TerrainVegetationPack(front[k]);
    }
    anchor.oColor = color;
    // Replaces the alpha that came with the colour. A scale above 1 is stored as 1, so 1.5 draws
    // at the same size as 1.
    anchor.oColor.SetAF(Math::Min(scale, 1.0f));
    return infos->aAnchors.Add(anchor) != Array<TerrainChunk::EntityAnchor>::kInvalidIndex;
}

// ---------------------------------------------------------------------------
// Per-frame update

int Terrain::ChunkSortFunc(void const *a, void const *b)
{
    float const da = static_cast<SortedChunk const *>(a)->fDistance;
    float const db = static_cast<SortedChunk const *>(b)->fDistance;
    // Farthest chunks come first; squared distances sort in the same order as real ones.
    return da > db ? -1 : da < db ? 1 : 0;
}

bool Terrain::CollectVisibleChunks(Object const *camera, Vector3 const &eye)
{
    ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
    // Update relies on this: after a true result it uses the camera attributes without testing
    // them again.
    if (attributes == nullptr)
        return false;
    Frustum const &frustum = attributes->GetFrustum();
    SceneSectorManager const *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    uint32_t const sectorCount = sectors != nullptr ? sectors->GetSectorCount() : 0;
    uint32_t cameraSector = SceneSectorManager::kNoSector;
    if (sectorCount > 0 && sectors->GetSectorAt(0).oBox.IsInside(eye))
        cameraSector = sectors->RecursivelyFindSector(0, eye);
    aSortedChunks.RemoveAll(false, true);
    for (uint32_t j = 0; j < aChunks.GetCount(); ++j) {
        Object const *object = aChunks[j].pObject;
        uint32_t const sector = object != nullptr ? object->GetSector() : Object::kNoSector;
        // Sector visibility can rule a chunk out only when both sectors are known and the chunk's
        // sector has a visibility set. The range tests come first, so GetSectorAt is not reached
        // with a bad index or a null sector manager, whose count is taken as 0.
        bool const mayBeVisible = sector >= sectorCount || cameraSector >= sectorCount ||
                                  sectors->GetSectorAt(sector).oPVS.IsEmpty() ||
                                  sectors->GetSectorAt(sector).oPVS.IsSectorVisible(cameraSector);
        if (!mayBeVisible)
            continue;
        uint8_t const side = frustum.Intersect(aChunks[j].oBoundingBox);
        if (side == Frustum::Outside)
            continue;
        SortedChunk sorted;
        sorted.fDistance = eye.SqrDistTo(GetChunkPositionAt(j));
        // The anchors of a chunk wholly inside the frustum need no frustum test of their own; a
        // chunk crossing the border gets 0 and has each anchor in range tested.
        sorted.iFlags = side == Frustum::Inside ? SortedChunk::kFlagWhollyInside : 0;
        sorted.iChunk = j;
        aSortedChunks.Add(sorted);
    }
    if (aSortedChunks.GetCount() > 1)
        std::qsort(aSortedChunks.GetData(), aSortedChunks.GetCount(), sizeof(SortedChunk), ChunkSortFunc);
    return true;
}

void Terrain::CollectChunkAnchors(SortedChunk const &sorted, Vector3 const &eye, Frustum const &frustum)
{
    TerrainChunk &chunk = aChunks[sorted.iChunk];
    Vector3 const t = GetChunkPositionAt(sorted.iChunk);
    float const d = eye.DistTo(t);
    // Distance to the chunk position less half the box diagonal, never below 0. With d = 100 and a
    // diagonal of 60 the gap is 70, so a layer seen up to 50 is skipped whole.
    float const gap =
        Math::Max(d - 0.5f * (chunk.oBoundingBox.GetMin() - chunk.oBoundingBox.GetMax()).Length(), 0.0f);
    for (uint32_t k = 0; k < chunk.hVegetationInfos.GetCount(); ++k) {
        uint32_t const l = *chunk.hVegetationInfos.GetKeyAt(k);
        if (l >= aVegetationLayers.GetCount())
            continue;
        TerrainVegetationLayer &layer = aVegetationLayers[l];
        float const v = layer.fViewDistance;
        float const v2 = v * v;
        float const half = v2 * 0.5f;
        float const inverseHalf = Math::Abs(half) < kTerrainVegetationFadeEpsilon ? 0.0f : 1.0f / half;
        float radius = 0.0f;
        if (!TerrainVegetationCullingRadius(layer, radius) || v < gap)
            continue;
        radius *= 2.0f;
        // Takes the table position k, not the layer number l. It runs before the anchor list is
        // fetched, so the loop works on the list as this call leaves it.
        chunk.UpdateVegetationLayer(eye, k);
        Array<TerrainChunk::EntityAnchor> const &anchors = chunk.hVegetationInfos.GetAt(k)->aAnchors;
        for (uint32_t a = 0; a < anchors.GetCount(); ++a) {
            TerrainChunk::EntityAnchor const &anchor = anchors[a];
            Vector3 const w = t + anchor.vPosition;
            float const d2 = eye.SqrDistTo(w);
            if (d2 > v2)
                continue;
            if (sorted.iFlags == 0 && !frustum.IsInside(w, radius))
                continue;
            // Folds the scale and the byte unscaling into one factor, so the raw axis bytes can be
            // used below: byte 127 with scale 1 and width 2 gives an axis of length 2.
            float const s = anchor.oColor.GetAF() * kTerrainVegetationBasisUnscale;
            float const r = layer.vGrassSize.x * s;
            float const h = layer.vGrassSize.y * s;
            GFXEntityAnchor out;
            // Axes and place as columns: the transform takes a point of the
            // plant's own space (x right, y up, z front) to the world.
            out.mTransform.Set(Vector3(anchor.aRight[0], anchor.aRight[1], anchor.aRight[2]) * r,
                               Vector3(anchor.aUp[0], anchor.aUp[1], anchor.aUp[2]) * h,
                               Vector3(anchor.aFront[0], anchor.aFront[1], anchor.aFront[2]) * r, w);
            // Full up to half the squared view distance, then falling linearly in squared distance
            // to 0 at the limit. For a view distance of 100, half is 5000; d2 = 7500 gives a fade
            // of 0.5 and an alpha of 127.
            float const fade = d2 <= half ? 1.0f : 1.0f - (d2 - half) * inverseHalf;
            float const alpha = Math::Clamp(fade * 255.0f, 0.0f, 255.0f);
            out.oColor = anchor.oColor;
            // The stored alpha was the scale, already used in the transform, so the draw record
            // can carry the fade there.
            out.oColor.SetA8(static_cast<uint8_t>(alpha));
            layer.aVisibleAnchors.Add(out);
        }
    }
}

void Terrain::Update(Array<Object *> const &cameras)
{
    if (cameras.IsEmpty())
        return;
    oChunkTree.Update(cameras);
    if (aVegetationLayers.IsEmpty())
        return;
    for (uint32_t l = 0; l < aVegetationLayers.GetCount(); ++l)
        aVegetationLayers[l].aVisibleAnchors.RemoveAll(false, true);
    // The visible lists are already empty here, so a null camera leaves nothing from the last
    // update in them. Further cameras count for the chunk tree but not for the anchors.
    Object const *camera = cameras[0];
    if (camera == nullptr)
        return;
    Vector3 const eye = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    if (!CollectVisibleChunks(camera, eye))
        return;
    Frustum const &frustum = camera->GetCameraAttributes()->GetFrustum();
    for (uint32_t i = 0; i < aSortedChunks.GetCount(); ++i)
        CollectChunkAnchors(aSortedChunks[i], eye, frustum);
}

} // namespace Tovarin::EngineCore
