#include "scene/terrain/TerrainChunkTree.h"

#include "foundation/Math.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>

namespace Tovarin::EngineCore {

void TerrainChunkTree::TakeTerrainGrid()
{
    oBox = pTerrain->GetBoundingBox();
    iChunkCountInX = pTerrain->GetChunkCountInX();
    iChunkCountInZ = pTerrain->GetChunkCountInZ();
    fChunkWorldSize =
        iChunkCountInX > 0 ? Math::Abs(oBox.GetMax().x - oBox.GetMin().x) / float(iChunkCountInX) : 0.0f;
    fScreenSizeThreshold = pTerrain->GetNodeScreenSizeThreshold();
}

bool TerrainChunkTree::Build(Terrain *terrain)
{
    pTerrain = terrain;
    if (pTerrain == nullptr || pTerrain->GetChunkCount() == 0)
        return false;
    TakeTerrainGrid();
    return true;
}

bool TerrainChunkTree::Copy(TerrainChunkTree const &other)
{
    oBox = other.oBox;
    iChunkCountInX = other.iChunkCountInX;
    iChunkCountInZ = other.iChunkCountInZ;
    fChunkWorldSize = other.fChunkWorldSize;
    fScreenSizeThreshold = other.fScreenSizeThreshold;
    return true;
}

void TerrainChunkTree::Update(Array<Object *> const &cameras)
{
    if (pTerrain == nullptr || cameras.IsEmpty())
        return;
    oBox = pTerrain->GetBoundingBox();
}

void TerrainChunkTree::UpdateNodesSectors()
{
    Scene *scene = pTerrain != nullptr ? pTerrain->GetScene() : nullptr;
    SceneSectorManager const *sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    if (sectors == nullptr || sectors->GetSectorCount() == 0)
        return;
    for (uint32_t c = 0; c < pTerrain->GetChunkCount(); ++c) {
        Box const box = pTerrain->GetChunkBoundingBoxAt(c);
        sectors->UpdateObject(pTerrain->GetChunkObjectAt(c), &box);
    }
}

bool TerrainChunkTree::Locate(float x, float z, uint32_t &chunk, float &u, float &v) const
{
    if (pTerrain == nullptr || iChunkCountInX == 0 || iChunkCountInZ == 0 || fChunkWorldSize <= 0.0f)
        return false;
    Vector3 const &lo = oBox.GetMin();
    Vector3 const &hi = oBox.GetMax();
    float const width = Math::Abs(hi.x - lo.x);
    float const depth = Math::Abs(hi.z - lo.z);
    // Points on or beyond the far edges belong to the last column or row.
    auto const cell = [](float offset, float extent, uint32_t count) {
        float const t = extent > 0.0f ? float(count) * offset / extent : 0.0f;
        return t > 0.0f ? std::min(count - 1, uint32_t(t)) : 0u;
    };
    uint32_t const cx = cell(x - lo.x, width, iChunkCountInX);
    uint32_t const cz = cell(z - lo.z, depth, iChunkCountInZ);
    chunk = cx + iChunkCountInX * cz;
    if (chunk >= pTerrain->GetChunkCount())
        return false;
    u = (z - lo.z - fChunkWorldSize * float(cz)) / fChunkWorldSize;
    v = (x - lo.x - fChunkWorldSize * float(cx)) / fChunkWorldSize;
    return true;
}

float TerrainChunkTree::GetVertexHeight(float x, float z, bool interpolate) const
{
    uint32_t chunk = 0;
    float u = 0.0f, v = 0.0f;
    if (!Locate(x, z, chunk, u, v))
        return 0.0f;
    TerrainGeometryMap const &map = *pTerrain->GetChunkGeometryMapAt(chunk);
    if (interpolate)
        return map.GetInterpolatedHeight(u, v);
    uint32_t const last = map.GetSize() > 0 ? map.GetSize() - 1u : 0u;
    return map.GetSize() == 0 ? 0.0f
                              : map.GetHeight(uint8_t(uint32_t(float(last) * std::max(u, 0.0f)) % 256),
                                              uint8_t(uint32_t(float(last) * std::max(v, 0.0f)) % 256));
}

Vector3 TerrainChunkTree::GetVertexNormal(float x, float z, bool interpolate) const
{
    uint32_t chunk = 0;
    float u = 0.0f, v = 0.0f;
    if (!Locate(x, z, chunk, u, v))
        return Vector3(0.0f, 1.0f, 0.0f);
    TerrainGeometryMap const &map = *pTerrain->GetChunkGeometryMapAt(chunk);
    if (interpolate)
        return map.GetInterpolatedNormal(u, v);
    uint32_t const last = map.GetSize() > 0 ? map.GetSize() - 1u : 0u;
    return map.GetNormal(uint8_t(uint32_t(float(last) * std::max(u, 0.0f))),
                         uint8_t(uint32_t(float(last) * std::max(v, 0.0f))));
}

} // namespace Tovarin::EngineCore
