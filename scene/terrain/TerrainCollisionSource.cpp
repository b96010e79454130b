/*
 * Answers the static collision's questions about each chunk by reading the terrain at the time of
 * the call, with no copy of its own. Chunk indices are checked against the current chunk count,
 * and one out of range yields false, zero or a zero vector. The referenced terrain has to outlive
 * this object.
 */
#include "scene/terrain/TerrainCollisionSource.h"

#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

bool TerrainCollisionSource::IsCollider() { return rTerrain.IsCollider(); }

uint32_t TerrainCollisionSource::GetChunkCount() { return rTerrain.GetChunkCount(); }

bool TerrainCollisionSource::HasHeightData(uint32_t chunk)
{
    return chunk < rTerrain.GetChunkCount() && !rTerrain.GetChunkGeometryMapAt(chunk)->IsEmpty();
}

uint32_t TerrainCollisionSource::GetResolution(uint32_t chunk)
{
    return chunk < rTerrain.GetChunkCount() ? rTerrain.GetChunkGeometryMapAt(chunk)->GetSize() : 0;
}

float TerrainCollisionSource::GetHeight(uint32_t chunk, uint32_t sample)
{
    if (chunk >= rTerrain.GetChunkCount())
        return 0.0f;
    TerrainGeometryMap const &map = *rTerrain.GetChunkGeometryMapAt(chunk);
    // The sample has its own check, because a chunk without height data can still have a valid
    // index.
    return sample < map.GetElementCount() ? map.GetElementAt(sample).fHeight : 0.0f;
}

float TerrainCollisionSource::GetExtentX(uint32_t chunk)
{
    if (chunk >= rTerrain.GetChunkCount())
        return 0.0f;
    Box const &box = rTerrain.GetChunkBoundingBoxAt(chunk);
    return box.GetMax().x - box.GetMin().x;
}

Vector3 TerrainCollisionSource::GetNodeTranslation(uint32_t chunk)
{
    return chunk < rTerrain.GetChunkCount() ? rTerrain.GetChunkPositionAt(chunk) : Vector3(0.0f, 0.0f, 0.0f);
}

} // namespace Tovarin::EngineCore
