#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class Terrain;

// The terrain's level-of-detail structure. This holds what the terrain's
// own queries need: a copy of the terrain's box and grid, and the surface
// height and normal under a point read from the chunk height fields. The
// node quadtree, its per-frame selection and its streaming come on top.
class TerrainChunkTree
{
public:
    TerrainChunkTree() = default;
    TerrainChunkTree(TerrainChunkTree const &) = delete;
    TerrainChunkTree &operator=(TerrainChunkTree const &) = delete;

    void SetTerrain(Terrain *terrain) { pTerrain = terrain; }
    Terrain *GetTerrain() const { return pTerrain; }
    // Takes the terrain's box, grid and screen size threshold; false, with
    // nothing built, for no terrain or a terrain without chunks.
    bool Build(Terrain *terrain);
    // Takes the other tree's box, grid and threshold; true.
    bool Copy(TerrainChunkTree const &other);
    // Refreshes the box from the terrain; nothing without cameras.
    void Update(Array<Object *> const &cameras);
    void UpdateModificationFlags() {}
    // Files each chunk's object under the scene sector that best holds the
    // chunk's box (none when the box leaves the root sector).
    void UpdateNodesSectors();

    void SetBoundingBox(Box const &box) { oBox = box; }
    Box const &GetBoundingBox() const { return oBox; }
    void SetScreenSizeThreshold(float threshold) { fScreenSizeThreshold = threshold; }
    float GetScreenSizeThreshold() const { return fScreenSizeThreshold; }
    float GetLoadedRatio() const { return fLoadedRatio; }
    float GetChunkWorldSize() const { return fChunkWorldSize; }

    // The surface under (x, z), which must lie inside the box: read from
    // the height field of the chunk whose grid cell holds the point,
    // bilinearly or at the grid element below the point.
    float GetVertexHeight(float x, float z, bool interpolate) const;
    Vector3 GetVertexNormal(float x, float z, bool interpolate) const;

private:
    void TakeTerrainGrid();
    // The chunk holding (x, z) and the point's place (u along Z, v along
    // X) in [0, 1] across it; false when no chunk holds that grid cell.
    bool Locate(float x, float z, uint32_t &chunk, float &u, float &v) const;

    Terrain *pTerrain = nullptr;
    Box oBox;
    uint32_t iChunkCountInX = 0;
    uint32_t iChunkCountInZ = 0;
    // Kept as a float: chunk widths that are not whole units still map
    // points to the right place.
    float fChunkWorldSize = 0.0f;
    float fScreenSizeThreshold = 0.5f;
    float fLoadedRatio = 1.0f;
};

} // namespace Tovarin::EngineCore
