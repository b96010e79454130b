/*
 * Holds a terrain as a flat array of chunks, laid out row by row, and keeps the data derived from
 * them in step. ComputeBoundingBox finds the box and the grid's column and row counts, on which
 * the point queries and neighbour rules rest. The chunk tree names chunks by index and answers
 * height and normal queries, so changes to the chunks call for RebuildChunkTree. Edits mark chunks
 * as modified and pass that on to the tree. The rest averages shared borders, copies a whole
 * terrain and collects the resources and models it refers to.
 */
#include "scene/terrain/Terrain.h"

#include "files/FileManager.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include <cfloat>

namespace Tovarin::EngineCore {

namespace {

// Neighbouring chunks may overlap by rounding; a chunk must reach this far
// beyond the terrain's box to count as a new column or row.
constexpr float kTerrainGridTolerance = 0.5f;
// A new chunk's box is a cube of 32 units around zero until SetChunkBoundingBoxAt or a geometry
// update replaces it.
constexpr float kTerrainNewChunkHalfSize = 16.0f;

// Makes the file manager forget what it preloaded under this name. An empty name, meaning no map,
// does nothing.
void TerrainDropPreloadedFile(String const &name)
{
    if (name.IsEmpty())
        return;
    if (FileManager *files = Kernel::GetInstance()->GetFileManager())
        files->RemovePreloadedFile(name);
}

// Appends the resource's reference once when its type is looked at and,
// for onlyModified, when it has been modified.
bool TerrainAddResource(Resource const *resource, Resource::Type own, Resource::Type type,
                        ResourceRefList &out, bool onlyModified)
{
    if (resource == nullptr || (type != own && type != Resource::kTypeAny))
        return false;
    if (onlyModified && !resource->HasBeenModified())
        return false;
    return out.AddIfNotPresent(ResourceRef(uint8_t(own), resource->GetName()));
}

// The same for something known only by name. With no resource at hand there is no modified state
// to test, so callers leave this out when only modified resources are wanted.
bool TerrainAddName(String const &name, Resource::Type own, Resource::Type type, ResourceRefList &out)
{
    if (name.IsEmpty() || (type != own && type != Resource::kTypeAny))
        return false;
    return out.AddIfNotPresent(ResourceRef(uint8_t(own), name));
}

} // namespace

// Colours are packed with red in the top byte and alpha in the lowest: 0x404040FF is an opaque
// grey of 64. The defaults are black emissive and specular, with a diffuse twice as bright as the
// ambient.
Terrain::Terrain()
{
    oMaterialEmissive.SetR8G8B8A8(0x000000FF);
    oMaterialAmbient.SetR8G8B8A8(0x404040FF);
    oMaterialDiffuse.SetR8G8B8A8(0x808080FF);
    oMaterialSpecular.SetR8G8B8A8(0x000000FF);
    oChunkTree.SetTerrain(this);
}

Terrain::~Terrain()
{
    // The link to the scene is cut before anything is removed, so the removals below start with no
    // scene.
    pScene = nullptr;
    RemoveAllChunks();
    RemoveAllMaterialLayers();
    RemoveAllVegetationLayers();
    RemoveAllGeometryModifiers();
    RemoveAllRoadLayers();
    aSortedChunks.RemoveAll(true, true);
}

// The box comes first because computing it also refreshes the column and row counts of the terrain
// that Build is given.
bool Terrain::RebuildChunkTree()
{
    ComputeBoundingBox();
    // Build fills an empty tree: a rebuild starts from none.
    oChunkTree.DestroyNodes();
    return oChunkTree.Build(this);
}

// The value is held here and in the tree, so it must be set through this method for both to agree.
void Terrain::SetNodeScreenSizeThreshold(float threshold)
{
    fNodeScreenSizeThreshold = threshold;
    oChunkTree.SetScreenSizeThreshold(threshold);
}

void Terrain::SetDatasURL(String const &url)
{
    sDatasURL = url;
    // Keeps the URL ready for a file name to be appended: "data" becomes "data/", while an empty
    // one stays empty and does not turn into the root.
    if (!sDatasURL.IsEmpty() && sDatasURL.GetBuffer()[sDatasURL.GetLength() - 1] != '/')
        sDatasURL += "/";
}

// ---------------------------------------------------------------------------
// Chunks

bool Terrain::AddChunk(uint32_t &index)
{
    uint32_t const i = aChunks.AddEmpty(1, true);
    if (i == Array<TerrainChunk>::kInvalidIndex)
        return false;
    TerrainChunk &chunk = aChunks[i];
    chunk.oBoundingBox.Set(Vector3(-kTerrainNewChunkHalfSize), Vector3(kTerrainNewChunkHalfSize));
    chunk.pObject =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
    if (chunk.pObject == nullptr) {
        // Takes the new entry back, so a failed call leaves the chunk count as it was.
        aChunks.RemoveLast();
        return false;
    }
    index = i;
    return true;
}

// Leaves the tree, the terrain's box and the grid counts as they are; RebuildChunkTree brings them
// up to date. An index out of range is ignored.
void Terrain::RemoveChunkAt(uint32_t chunk)
{
    if (chunk < aChunks.GetCount())
        aChunks.RemoveAt(chunk, 1);
}

void Terrain::RemoveAllChunks()
{
    // The tree's leaves name chunks by index: it goes with them.
    oChunkTree.DestroyNodes();
    while (!aChunks.IsEmpty())
        aChunks.RemoveLast();
}

void Terrain::SetChunkPositionAt(uint32_t chunk, Vector3 const &position)
{
    if (chunk < aChunks.GetCount() && aChunks[chunk].pObject != nullptr)
        aChunks[chunk].pObject->GetTransform().SetTranslation(position, Transform::kSpaceGlobal);
}

// Unlike the setters, this does not check the index, which must be below the chunk count. A chunk
// without an object reports the zero position.
Vector3 Terrain::GetChunkPositionAt(uint32_t chunk) const
{
    Object const *object = aChunks[chunk].pObject;
    return object != nullptr ? object->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                             : Vector3(0.0f, 0.0f, 0.0f);
}

void Terrain::SetChunkBoundingBoxAt(uint32_t chunk, Box const &box)
{
    if (chunk < aChunks.GetCount())
        aChunks[chunk].oBoundingBox = box;
}

void Terrain::SetChunkMeshAt(uint32_t chunk, GFXMesh *mesh)
{
    if (chunk < aChunks.GetCount())
        aChunks[chunk].SetMesh(mesh);
}

// The index must be valid. Each link from object to mesh may be absent, and the first missing one
// gives null.
GFXMesh *Terrain::GetChunkMeshAt(uint32_t chunk) const
{
    Object const *object = aChunks[chunk].pObject;
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    GFXMeshInstance const *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

// The pointer to member picks which of the three map names is set, so albedo, normal and light
// maps share one rule.
void Terrain::SetChunkMapName(uint32_t chunk, String TerrainChunk::*name, String const &value)
{
    if (chunk >= aChunks.GetCount())
        return;
    // Done before the assignment, because the preloaded file is found by the old name.
    TerrainDropPreloadedFile(aChunks[chunk].*name);
    aChunks[chunk].*name = value;
}

void Terrain::SetChunkAlbedoMapNameAt(uint32_t chunk, String const &name)
{
    SetChunkMapName(chunk, &TerrainChunk::sAlbedoMapName, name);
}

void Terrain::SetChunkNormalMapNameAt(uint32_t chunk, String const &name)
{
    SetChunkMapName(chunk, &TerrainChunk::sNormalMapName, name);
}

void Terrain::SetChunkLightMapNameAt(uint32_t chunk, String const &name)
{
    SetChunkMapName(chunk, &TerrainChunk::sLightMapName, name);
}

void Terrain::SetChunkGeometryModifiedFlagAt(uint32_t chunk, bool on)
{
    if (chunk >= aChunks.GetCount())
        return;
    aChunks[chunk].SetGeometryModified(on);
    // Only turning the flag on is passed to the tree from here; clearing it changes just the
    // chunk.
    if (on)
        oChunkTree.UpdateModificationFlags();
}

// Shared by the three map flags. The preloaded file goes whether the flag is set or cleared, but
// the tree is told only when it is set.
void Terrain::SetChunkMapModifiedFlag(uint32_t chunk, uint32_t flag, String TerrainChunk::*name, bool on)
{
    if (chunk >= aChunks.GetCount())
        return;
    aChunks[chunk].SetFlag(flag, on);
    TerrainDropPreloadedFile(aChunks[chunk].*name);
    if (on)
        oChunkTree.UpdateModificationFlags();
}

void Terrain::SetChunkAlbedoMapModifiedFlagAt(uint32_t chunk, bool on)
{
    SetChunkMapModifiedFlag(chunk, TerrainChunk::kFlagAlbedoMapModified, &TerrainChunk::sAlbedoMapName, on);
}

void Terrain::SetChunkNormalMapModifiedFlagAt(uint32_t chunk, bool on)
{
    SetChunkMapModifiedFlag(chunk, TerrainChunk::kFlagNormalMapModified, &TerrainChunk::sNormalMapName, on);
}

void Terrain::SetChunkLightMapModifiedFlagAt(uint32_t chunk, bool on)
{
    SetChunkMapModifiedFlag(chunk, TerrainChunk::kFlagLightMapModified, &TerrainChunk::sLightMapName, on);
}

// ---------------------------------------------------------------------------
// Grid and queries

void Terrain::ComputeBoundingBox()
{
    if (aChunks.IsEmpty()) {
        oBoundingBox.Reset();
        iChunkCountInX = 0;
        iChunkCountInZ = 0;
        return;
    }
    Vector3 lo = aChunks[0].oBoundingBox.GetMin();
    Vector3 hi = aChunks[0].oBoundingBox.GetMax();
    // The first chunk is already one column and one row, so the loop starts at the second.
    iChunkCountInX = 1;
    iChunkCountInZ = 1;
    for (uint32_t i = 1; i < aChunks.GetCount(); ++i) {
        Vector3 const &cmin = aChunks[i].oBoundingBox.GetMin();
        Vector3 const &cmax = aChunks[i].oBoundingBox.GetMax();
        if (cmax.x > hi.x + kTerrainGridTolerance) {
            ++iChunkCountInX;
            hi.x = cmax.x;
        }
        if (cmin.x < lo.x - kTerrainGridTolerance) {
            ++iChunkCountInX;
            lo.x = cmin.x;
        }
        // Height has no columns to count, so it is merged exactly. UpdateChunkBoundingBoxAt relies
        // on that when it compares heights for equality.
        hi.y = Math::Max(hi.y, cmax.y);
        lo.y = Math::Min(lo.y, cmin.y);
        if (cmax.z > hi.z + kTerrainGridTolerance) {
            ++iChunkCountInZ;
            hi.z = cmax.z;
        }
        if (cmin.z < lo.z - kTerrainGridTolerance) {
            ++iChunkCountInZ;
            lo.z = cmin.z;
        }
    }
    oBoundingBox.Set(lo, hi);
}

// Both edges count as inside and height plays no part. The box is the one from the last
// ComputeBoundingBox, so it must be current.
bool Terrain::IsInsideHorizontally(float x, float z) const
{
    Vector3 const &lo = oBoundingBox.GetMin();
    Vector3 const &hi = oBoundingBox.GetMax();
    return !aChunks.IsEmpty() && lo.x <= x && x <= hi.x && lo.z <= z && z <= hi.z;
}

// Outside the terrain it returns false and leaves the output alone, as do GetNormal and
// GetHeightAndNormal.
bool Terrain::GetHeight(float x, float z, float &height) const
{
    if (!IsInsideHorizontally(x, z))
        return false;
    height = oChunkTree.GetVertexHeight(x, z, true);
    return true;
}

bool Terrain::GetNormal(float x, float z, Vector3 &normal) const
{
    if (!IsInsideHorizontally(x, z))
        return false;
    normal = oChunkTree.GetVertexNormal(x, z, true);
    return true;
}

bool Terrain::GetHeightAndNormal(float x, float z, float &height, Vector3 &normal) const
{
    if (!IsInsideHorizontally(x, z))
        return false;
    height = oChunkTree.GetVertexHeight(x, z, true);
    normal = oChunkTree.GetVertexNormal(x, z, true);
    return true;
}

// Computes the chunk from the point's share of the terrain's box, then checks the result against
// that chunk's own box. This needs chunks of equal size stored row by row, with x running fastest.
bool Terrain::GetContainingChunk(uint32_t &index, Vector3 const &point, bool ignoreHeight) const
{
    Vector3 p = point;
    Vector3 const &lo = oBoundingBox.GetMin();
    Vector3 const &hi = oBoundingBox.GetMax();
    if (ignoreHeight)
        p.y = (lo.y + hi.y) * 0.5f;
    if (!oBoundingBox.IsInside(p))
        return false;
    // For a box of 0..64 both ways with 2 rows and 2 columns, the point x = 40, z = 10 gives row
    // 0, column 1 and index 1.
    uint32_t const row = uint32_t(((p.z - lo.z) * Math::InvIfNotNull(hi.z - lo.z)) * float(iChunkCountInZ));
    uint32_t const column =
        uint32_t(((p.x - lo.x) * Math::InvIfNotNull(hi.x - lo.x)) * float(iChunkCountInX));
    uint16_t const i = uint16_t(row * iChunkCountInX + column);
    // A point on the far edge lands one row or column past the grid.
    if (i >= aChunks.GetCount())
        return false;
    Box const &box = aChunks[i].oBoundingBox;
    if (ignoreHeight)
        p.y = (box.GetMin().y + box.GetMax().y) * 0.5f;
    // Also catches a point on the far x edge: x = 64, z = 10 gives column 2 and index 2, which is
    // the first chunk of the next row and does not hold the point.
    if (!box.IsInside(p))
        return false;
    index = i;
    return true;
}

// Measures to the chunk objects' positions, not to their boxes, and height counts. On a tie the
// lower index wins. It fails only when there are no chunks.
bool Terrain::GetNearestChunk(uint32_t &index, Vector3 const &point) const
{
    if (aChunks.IsEmpty())
        return false;
    float best = FLT_MAX;
    uint32_t found = 0;
    for (uint32_t i = 0; i < aChunks.GetCount(); ++i) {
        float const d = point.SqrDistTo(GetChunkPositionAt(i));
        if (d < best) {
            best = d;
            found = i;
        }
    }
    index = found;
    return true;
}

namespace {

// The neighbour rules of the grid: W chunks per row, N chunks in all.
bool TerrainNeighbour(bool condition, uint32_t candidate, uint32_t &neighbour)
{
    if (!condition)
        return false;
    neighbour = candidate;
    return true;
}

} // namespace

// North is the next index in the same row. With 3 chunks per row, chunk 1 has 2 to the north and
// chunk 2 has none, as (2 + 1) % 3 is 0. Testing w first, here and in the other seven, avoids a
// remainder by 0 before the grid has been counted.
bool Terrain::GetChunkNAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX, n = aChunks.GetCount();
    return w != 0 && TerrainNeighbour(i + 1 < n && (i + 1) % w != 0, i + 1, neighbour);
}

bool Terrain::GetChunkSAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX;
    return w != 0 && TerrainNeighbour(i != 0 && i % w != 0, i - 1, neighbour);
}

// East is the same column one row on. Testing against the chunk count rather than the row count
// also covers a last row that is not full.
bool Terrain::GetChunkEAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX, n = aChunks.GetCount();
    return w != 0 && TerrainNeighbour(i + w < n, i + w, neighbour);
}

bool Terrain::GetChunkWAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX;
    return w != 0 && TerrainNeighbour(i >= w, i - w, neighbour);
}

// With 3 per row and 9 chunks, chunk 0 has 4 to the north-east, while chunk 2 ends its row and has
// none.
bool Terrain::GetChunkNEAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX, n = aChunks.GetCount();
    return w != 0 && TerrainNeighbour(i + w + 1 < n && (i + 1) % w != 0, i + w + 1, neighbour);
}

bool Terrain::GetChunkSEAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX, n = aChunks.GetCount();
    // The candidate is i + w - 1, so i + w may equal the count: with 3 per row and 8 chunks, chunk
    // 5 gives 8 <= 8 and its neighbour is 7, the last one.
    return w != 0 && TerrainNeighbour(i + w <= n && i % w != 0, i + w - 1, neighbour);
}

bool Terrain::GetChunkNWAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX;
    return w != 0 && TerrainNeighbour((i + 1) % w != 0 && i >= w, i - w + 1, neighbour);
}

bool Terrain::GetChunkSWAdjacentChunk(uint32_t i, uint32_t &neighbour) const
{
    uint32_t const w = iChunkCountInX;
    // A chunk past the first row and not at the start of its own has an index of at least w + 1,
    // so the subtraction cannot go below 0.
    return w != 0 && TerrainNeighbour(i >= w && i % w != 0, i - w - 1, neighbour);
}

// ---------------------------------------------------------------------------
// Geometry upkeep

void Terrain::UpdateChunkBoundingBoxAt(uint32_t chunk)
{
    if (chunk >= aChunks.GetCount())
        return;
    TerrainChunk &c = aChunks[chunk];
    float const oldMin = c.oBoundingBox.GetMin().y;
    float const oldMax = c.oBoundingBox.GetMax().y;
    float const newMin = c.oGeometryMap.ComputeMinHeight();
    float const newMax = c.oGeometryMap.ComputeMaxHeight();
    Vector3 lo = c.oBoundingBox.GetMin();
    Vector3 hi = c.oBoundingBox.GetMax();
    lo.y = newMin;
    hi.y = newMax;
    c.oBoundingBox.Set(lo, hi);
    float const terrainMin = oBoundingBox.GetMin().y;
    float const terrainMax = oBoundingBox.GetMax().y;
    // True when the chunk now sticks out, or when it held the limit and has drawn back. With a
    // terrain top of 100, a chunk falling from 100 to 80 needs the rebuild, since another may now
    // be highest; one rising from 60 to 80 does not.
    bool const recompute = newMin < terrainMin || (terrainMin == oldMin && terrainMin < newMin) ||
                           newMax > terrainMax || (terrainMax == oldMax && terrainMax > newMax);
    if (recompute) {
        ComputeBoundingBox();
        // The tree keeps its own box, which has to follow the terrain's.
        oChunkTree.SetBoundingBox(oBoundingBox);
    }
}

// Gives two vertices at the same place one height and one normal, so that no crack or lighting
// seam shows between chunks. The own map must not be empty, as its size is a divisor;
// UnifyChunkBorders makes sure of that.
void Terrain::UnifyVertexPair(TerrainGeometryMap &own, uint32_t ownIndex, TerrainGeometryMap &other,
                              uint32_t otherIndex)
{
    uint8_t const s = own.GetSize();
    // Splits the flat index a + s * b: index 7 in a map of size 5 is a = 2, b = 1.
    uint8_t const a = uint8_t(ownIndex % s), b = uint8_t(ownIndex / s);
    float otherHeight = 0.0f;
    Vector3 otherNormal(0.0f, 0.0f, 0.0f);
    bool const otherHasVertex = !other.IsEmpty();
    uint8_t const oa = otherHasVertex ? uint8_t(otherIndex % other.GetSize()) : 0;
    uint8_t const ob = otherHasVertex ? uint8_t(otherIndex / other.GetSize()) : 0;
    if (otherHasVertex) {
        otherHeight = other.GetHeight(oa, ob);
        otherNormal = other.GetNormal(oa, ob);
    }
    // The sum of the two normals is normalized, which gives the mean direction without halving
    // first.
    Vector3 const normal = (own.GetNormal(a, b) + otherNormal).Normalize();
    float const height = (own.GetHeight(a, b) + otherHeight) * 0.5f;
    own.SetNormal(a, b, normal);
    own.SetHeight(a, b, height);
    if (otherHasVertex) {
        other.SetNormal(oa, ob, normal);
        other.SetHeight(oa, ob, height);
    }
}

// Joins the four edges of one chunk to its direct neighbours. In a map the second coordinate grows
// to the north and the first to the east, so the last line of one map meets the first line of the
// next.
void Terrain::UnifyChunkBorders(uint32_t chunk)
{
    if (chunk >= aChunks.GetCount())
        return;
    TerrainGeometryMap &own = aChunks[chunk].oGeometryMap;
    uint32_t const s = own.GetSize();
    if (s == 0)
        return;
    // The zeros matter: the lambda below reads aChunks[n] before it looks at has, and chunk 0
    // exists whenever this point is reached.
    uint32_t north = 0, south = 0, east = 0, west = 0;
    bool const hasNorth = GetChunkNAdjacentChunk(chunk, north);
    bool const hasSouth = GetChunkSAdjacentChunk(chunk, south);
    bool const hasEast = GetChunkEAdjacentChunk(chunk, east);
    bool const hasWest = GetChunkWAdjacentChunk(chunk, west);
    // Maps of another (non-zero) size share no border vertices.
    auto const usable = [&](bool has, uint32_t n) {
        uint32_t const size = aChunks[n].oGeometryMap.GetSize();
        return has && (size == 0 || size == s);
    };
    auto const at = [s](uint32_t a, uint32_t b) { return a + s * b; };
    // Every vertex meets its pairs in the order north, south, east, west,
    // so a corner is averaged first with its north or south neighbour.
    for (uint32_t k = 0; k < s && usable(hasNorth, north); ++k)
        UnifyVertexPair(own, at(k, s - 1), aChunks[north].oGeometryMap, at(k, 0));
    for (uint32_t k = 0; k < s && usable(hasSouth, south); ++k)
        UnifyVertexPair(own, at(k, 0), aChunks[south].oGeometryMap, at(k, s - 1));
    for (uint32_t k = 0; k < s && usable(hasEast, east); ++k)
        UnifyVertexPair(own, at(s - 1, k), aChunks[east].oGeometryMap, at(0, k));
    for (uint32_t k = 0; k < s && usable(hasWest, west); ++k)
        UnifyVertexPair(own, at(0, k), aChunks[west].oGeometryMap, at(s - 1, k));
}

// Each shared edge is met twice, once from either side. The second time its inner vertices are
// already equal and keep their height; corners, shared by more chunks, may still move.
void Terrain::UnifyChunksBorders()
{
    for (uint32_t i = 0; i < aChunks.GetCount(); ++i)
        UnifyChunkBorders(i);
}

// Builds a flat quad around the centre, replacing what the array held. The axes are crossed: the
// first component of centre and size runs along z, the second along x.
bool Terrain::ComputeSplatVertices(Vector2 const &centre, Vector2 const &size, float,
                                   Array<GFXVertexV1N1T2> &vertices) const
{
    vertices.RemoveAll(false, true);
    // A centre of (10, 20) with size (4, 6) spans x 17..23 and z 8..12.
    float const cx = centre.y, cz = centre.x;
    float const hx = size.y * 0.5f, hz = size.x * 0.5f;
    struct Corner
    {
        // Texture coordinates run from -1 to 1 with 0 at the centre; u follows z and v follows x.
        // The corners go round the quad in order.
        float x, z, u, v;
    } const corners[4] = {
        {cx - hx, cz - hz, -1.0f, -1.0f},
        {cx + hx, cz - hz, -1.0f, 1.0f},
        {cx + hx, cz + hz, 1.0f, 1.0f},
        {cx - hx, cz + hz, 1.0f, -1.0f},
    };
    for (Corner const &c : corners) {
        uint32_t const i = vertices.AddEmpty(1, true);
        if (i == Array<GFXVertexV1N1T2>::kInvalidIndex)
            break;
        vertices[i].vPosition.Set(c.x, 0.0f, c.z);
        vertices[i].aTexCoords[0].Set(c.u, c.v);
    }
    return !vertices.IsEmpty();
}

// ---------------------------------------------------------------------------
// Copy and searches

bool Terrain::Copy(Terrain const *other)
{
    if (other == nullptr || other == this)
        return false;
    RemoveAllChunks();
    oBoundingBox = other->oBoundingBox;
    iChunkCountInX = other->iChunkCountInX;
    iChunkCountInZ = other->iChunkCountInZ;
    iChunkSize = other->iChunkSize;
    iChunkAlbedoMapSize = other->iChunkAlbedoMapSize;
    iChunkNormalMapSize = other->iChunkNormalMapSize;
    iChunkLightMapSize = other->iChunkLightMapSize;
    iFlags = other->iFlags;

    RemoveAllGeometryModifiers();
    for (uint32_t m = 0; m < other->aGeometryModifiers.GetCount(); ++m) {
        uint32_t index = 0;
        if (!AddGeometryModifier(index))
            break;
        GeometryModifier const &from = other->aGeometryModifiers[m];
        GeometryModifier &to = aGeometryModifiers[index];
        to.iFlags = from.iFlags;
        to.iType = from.iType;
        to.iOperatorType = from.iOperatorType;
        to.fAmount = from.fAmount;
        to.fSoftness = from.fSoftness;
        to.fHeightMin = from.fHeightMin;
        to.fHeightMax = from.fHeightMax;
        to.fDotMin = from.fDotMin;
        to.fDotMax = from.fDotMax;
        for (uint8_t i = 0; i < GeometryModifier::kParameterCount; ++i)
            to.aParameters[i] = from.aParameters[i];
        // Resources go through the terrain's setter rather than being assigned like the plain
        // parameters above.
        for (uint8_t slot = 0; slot < GeometryModifier::kResourceCount; ++slot)
            SetGeometryModifierResourceAt(index, slot, from.aResources[slot]);
        TerrainCopyAffectedChunks(to.aAffectedChunks, to.hMaskMaps, from.aAffectedChunks, from.hMaskMaps);
    }

    RemoveAllMaterialLayers();
    oMaterialEmissive = other->oMaterialEmissive;
    oMaterialAmbient = other->oMaterialAmbient;
    oMaterialDiffuse = other->oMaterialDiffuse;
    oMaterialSpecular = other->oMaterialSpecular;
    for (uint32_t l = 0; l < other->aMaterialLayers.GetCount(); ++l) {
        uint32_t index = 0;
        if (AddMaterialLayer(index))
            aMaterialLayers[index].Copy(other->aMaterialLayers[l]);
    }
    RemoveAllVegetationLayers();
    for (uint32_t l = 0; l < other->aVegetationLayers.GetCount(); ++l) {
        uint32_t index = 0;
        if (AddVegetationLayer(index))
            aVegetationLayers[index].Copy(other->aVegetationLayers[l]);
    }
    RemoveAllRoadLayers();
    for (uint32_t l = 0; l < other->aRoadLayers.GetCount(); ++l) {
        uint32_t index = 0;
        if (AddRoadLayer(index))
            aRoadLayers[index].Copy(other->aRoadLayers[l]);
    }

    // Chunks are appended to an emptied array in the source's order, so that indices agree with
    // those in the tree copied below.
    for (uint32_t c = 0; c < other->aChunks.GetCount(); ++c) {
        uint32_t index = 0;
        if (AddChunk(index))
            aChunks[index].Copy(other->aChunks[c]);
    }
    // The tree is tied to this terrain and emptied before it takes over the other's nodes, whose
    // leaves refer to the chunks just added.
    oChunkTree.SetTerrain(this);
    oChunkTree.DestroyNodes();
    oChunkTree.Copy(other->oChunkTree);
    for (uint32_t c = 0; c < aChunks.GetCount(); ++c) {
        // Boxes are taken from the copied height data. Marking everything as modified also drops
        // files preloaded under the copied map names.
        UpdateChunkBoundingBoxAt(c);
        SetChunkGeometryModifiedFlagAt(c, true);
        SetChunkAlbedoMapModifiedFlagAt(c, true);
        SetChunkNormalMapModifiedFlagAt(c, true);
        SetChunkLightMapModifiedFlagAt(c, true);
    }
    oChunkTree.UpdateModificationFlags();
    return true;
}

// Collects resource references of one type, or of each type with kTypeAny. The result says whether
// something was added by this call.
bool Terrain::SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                        bool skipLayerSources) const
{
    // In the updates below the call stands before "|| added". The other way round, a first success
    // would stop the later calls from being made.
    bool added = false;
    // The roots' loaded textures, then the other nodes' map names (unless the
    // textures are kept out of the pack).
    for (uint32_t r = 0; r < oChunkTree.GetRootNodeCount(); ++r)
        for (GFXTexture const *texture :
             {oChunkTree.GetRootNodeAlbedoMapAt(r), oChunkTree.GetRootNodeNormalMapAt(r),
              oChunkTree.GetRootNodeLightMapAt(r)})
            added = TerrainAddResource(texture, Resource::kTypeTexture, type, out, onlyModified) || added;
    // These nodes are searched by name alone, so they cannot tell whether a map was modified and
    // are left out of such a search.
    if (!HasFlag(kFlagExcludeTexturesFromPack) && !onlyModified)
        for (uint32_t n = 0; n < oChunkTree.GetNodeCount(); ++n) {
            // A node without a parent is a root, whose textures were handled above.
            if (oChunkTree.GetNodeParentAt(n) == TerrainChunkTree::kNone)
                continue;
            for (String const *name :
                 {&oChunkTree.GetNodeAlbedoMapNameAt(n), &oChunkTree.GetNodeNormalMapNameAt(n),
                  &oChunkTree.GetNodeLightMapNameAt(n)})
                added = TerrainAddName(*name, Resource::kTypeTexture, type, out) || added;
        }
    // Covers the height maps of the modifiers and the map names of the material layers. Vegetation
    // is searched regardless of this switch.
    if (!skipLayerSources) {
        for (uint32_t m = 0; m < aGeometryModifiers.GetCount(); ++m)
            for (Resource const *resource : aGeometryModifiers[m].aResources)
                added =
                    TerrainAddResource(resource, Resource::kTypeTerrainHeightMap, type, out, onlyModified) ||
                    added;
        if (!onlyModified) {
            for (uint32_t l = 0; l < aMaterialLayers.GetCount(); ++l) {
                TerrainMaterialLayer const &layer = aMaterialLayers[l];
                added = TerrainAddName(layer.sAlbedoMapName, Resource::kTypeTexture, type, out) || added;
                added = TerrainAddName(layer.sNormalMapName, Resource::kTypeTexture, type, out) || added;
            }
        }
    }
    for (uint32_t l = 0; l < aVegetationLayers.GetCount(); ++l) {
        TerrainVegetationLayer const &layer = aVegetationLayers[l];
        // A mesh layer refers to resources through its model's default object, which searches
        // itself; a grass layer has just one texture.
        if (layer.iType == TerrainVegetationLayer::kTypeMesh) {
            Object const *object =
                layer.pMeshModel != nullptr ? layer.pMeshModel->GetDefaultObject() : nullptr;
            if (object != nullptr)
                added = object->SearchReferencedResources(type, out, onlyModified, false) || added;
        } else if (layer.iType == TerrainVegetationLayer::kTypeGrass) {
            added =
                TerrainAddResource(layer.pGrassTexture, Resource::kTypeTexture, type, out, onlyModified) ||
                added;
        }
    }
    return added;
}

// Only vegetation layers of the mesh type refer to models. Each model is added together with those
// its default object refers to in turn; kinds is merely handed on to that object.
bool Terrain::SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const
{
    bool added = false;
    for (uint32_t l = 0; l < aVegetationLayers.GetCount(); ++l) {
        TerrainVegetationLayer const &layer = aVegetationLayers[l];
        if (layer.iType != TerrainVegetationLayer::kTypeMesh || layer.pMeshModel == nullptr)
            continue;
        added = out.AddIfNotPresent(layer.pMeshModel) || added;
        if (Object const *object = layer.pMeshModel->GetDefaultObject())
            added = object->SearchReferencedObjectModels(kinds, out) || added;
    }
    return added;
}

} // namespace Tovarin::EngineCore
