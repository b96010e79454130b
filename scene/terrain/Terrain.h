/*
 * Holds a scene's ground in memory and gives one access point to its chunks, layers and height
 * edits. The chunk index ties the parts together: layers and modifiers list the chunks they touch
 * and key their masks by chunk, while a chunk holds its own vegetation entries. Most accessors
 * here read or write one field of one array element, without a range check. Each frame Update
 * refills the sorted chunk list and the layers' visible anchors, which are then read through the
 * getters, so their contents are those of the last Update.
 */
#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Buffer.h"
#include "foundation/GFXColor.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXEntityAnchor.h"
#include "graphics/resources/GFXVertexV1N1T2.h"
#include "scene/terrain/TerrainChunk.h"
#include "scene/terrain/TerrainChunkTree.h"
#include "scene/terrain/TerrainCollisionSource.h"
#include "scene/terrain/TerrainGeometryMap.h"
#include "scene/terrain/TerrainMaskMap.h"
#include "scene/terrain/TerrainMaterialLayer.h"
#include "scene/terrain/TerrainRoadLayer.h"
#include "scene/terrain/TerrainVegetationLayer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Curve3;
class File;
class Frustum;
class GFXMesh;
class GFXTexture;
class Object;
class ObjectModel;
class ObjectModelList;
class Scene;
namespace ObjectRecord {
class ReadSection;
}

// The ground of a scene: a regular grid of square chunks on the XZ plane
// (Y up), stored row by row from low X to high X, with the terrain-wide
// settings, four ordered layer lists (material, vegetation, road and
// geometry modifiers) and the chunk tree. Chunk i lies in column
// i mod (count in X) and row i div (count in X). Neighbour names: north is
// the next column (+X), south the previous one, east the next row (+Z),
// west the previous one. Failures are reported by results; nothing logs.
class Terrain
{
public:
    // With a fixed underlying type, an enum without enumerators can hold any value from 0 to 255.
    // That makes the cast in GetMaterialLayerOperatorAt well defined for whatever byte a layer
    // stores.
    enum Operator : uint8_t
    {
    };

    // Each flag is a single bit, so several can be set in iFlags at once: a static lighting
    // receiver that is also a collider has 0x002 | 0x020 = 0x022. A new flag needs a bit that is
    // still free.
    static constexpr uint32_t kFlagStaticLightingReceiver = 0x002;
    static constexpr uint32_t kFlagDynamicShadowReceiver = 0x004;
    static constexpr uint32_t kFlagDynamicShadowCaster = 0x008;
    static constexpr uint32_t kFlagDynamicLightingReceiver = 0x010;
    static constexpr uint32_t kFlagCollider = 0x020;
    static constexpr uint32_t kFlagComputeNormalsAtLoadingTime = 0x040;
    static constexpr uint32_t kFlagExcludeTexturesFromPack = 0x080;
    static constexpr uint32_t kFlagPerPixelDynamicLighting = 0x100;
    // An index no full grid can reach: with two 16-bit counts there are at most 65535 * 65535 =
    // 4294836225 chunks, which is below 4294967295.
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // A parametric edit of the heights over a set of chunks.
    struct GeometryModifier
    {
        // The bit means disabled, so the starting value 0 of iFlags gives an enabled modifier.
        static constexpr uint8_t kFlagDisabled = 0x02;
        static constexpr uint8_t kParameterCount = 8;
        static constexpr uint8_t kResourceCount = 2;

        uint8_t iFlags = 0;
        uint8_t iType = 0;
        uint8_t iOperatorType = 0;
        float fAmount = 1.0f;
        float fSoftness = 0.5f;
        // The smallest positive normal float, so negative heights lie outside
        // a new modifier's range.
        float fHeightMin = 1.1754944e-38f;
        // The largest finite float, so no finite height lies above a new modifier's range.
        float fHeightMax = 3.4028235e38f;
        // The same small positive start as fHeightMin, so 0 and negative values lie below it. Set
        // the minimum explicitly when those values have to count.
        float fDotMin = 1.1754944e-38f;
        float fDotMax = 3.4028235e38f;
        // SetGeometryModifierParameterAt indexes this array without a check, so a parameter number
        // must be 0 to 7.
        float aParameters[kParameterCount] = {};
        // One reference each, taken as terrain height maps.
        Resource *aResources[kResourceCount] = {nullptr, nullptr};
        // Chunk indices, which must name the same chunks as the keys of hMaskMaps. The count and
        // index getters read this list, while IsChunkAffectedByGeometryModifier asks the table, so
        // a chunk present in just one of the two would give contradictory answers.
        Array<uint32_t> aAffectedChunks;
        // Keyed by chunk index, not by position in aAffectedChunks.
        IntegerHashTable<TerrainMaskMap> hMaskMaps;
    };

    // A chunk kept by Update: its squared distance from the camera, flag
    // 2 when its box lies wholly inside the view frustum, and its index.
    struct SortedChunk
    {
        static constexpr uint32_t kFlagWhollyInside = 2;
        // Squared distances sort in the same order as real ones and need no square root: chunks 3
        // and 4 units away have 9 and 16. Take the root before comparing with a plain distance.
        float fDistance = 0.0f;
        uint32_t iFlags = 0;
        // An index into aChunks rather than a pointer, so it is meaningful only while the chunks
        // keep the numbering they had when Update ran.
        uint32_t iChunk = 0;
    };

    Terrain();
    ~Terrain();
    // Chunks and layers hold counted references: terrains are copied with
    // Copy.
    Terrain(Terrain const &) = delete;
    // Deleting the copy operations also leaves the class without implicit moves, so a Terrain
    // stays at one address for life. oCollisionSource depends on that, since it is constructed
    // from *this.
    Terrain &operator=(Terrain const &) = delete;

    // ---- Life and settings -------------------------------------------------
    void SetScene(Scene *scene) { pScene = scene; }
    // SetScene only stores the pointer and takes no reference, so the scene must outlive its use
    // here. Null until a scene is set.
    Scene *GetScene() const { return pScene; }
    TerrainChunkTree &GetChunkTree() { return oChunkTree; }
    TerrainChunkTree const &GetChunkTree() const { return oChunkTree; }
    // What the scene's static collision reads of the chunks.
    TerrainCollisionSource &GetCollisionSource() { return oCollisionSource; }
    bool RebuildChunkTree();

    // The terrain's data in the scene file's terrain section, under its own
    // version byte. Load reads the chunks, the material colours, the
    // vegetation layers, the chunk tree and the flags; the geometry
    // modifiers, the material layers and the road layers of a file in the
    // current layout are kept as stored and written back by Save while the
    // terrain has none of its own.
    static constexpr uint8_t kFileVersion = 39;
    bool Save(File &file);
    bool Load(File &file);
    // This is the chunk tree's ratio alone; layer textures and vegetation models add nothing to
    // it.
    float GetLoadingProgress() const { return oChunkTree.GetLoadedRatio(); }
    void SetNodeScreenSizeThreshold(float threshold);
    float GetNodeScreenSizeThreshold() const { return fNodeScreenSizeThreshold; }
    // A URL that does not end with a slash gets one.
    void SetDatasURL(String const &url);
    // Refers to the terrain's own string, so a later SetDatasURL changes what the caller sees.
    // Copy it to keep the old value.
    String const &GetDatasURL() const { return sDatasURL; }

    // Only the number is stored; chunks that already exist are not resized, so choose the size
    // before filling them. The parameter is a byte: 255 is the largest value, and 256 would wrap
    // to 0.
    void SetChunkSize(uint8_t size) { iChunkSize = size; }
    uint8_t GetChunkSize() const { return iChunkSize; }
    // As with the chunk size, this and the next two map size setters store a number and leave
    // existing maps alone. The sizes are 16-bit, so 65536 would wrap to 0.
    void SetChunkAlbedoMapSize(uint16_t size) { iChunkAlbedoMapSize = size; }
    uint16_t GetChunkAlbedoMapSize() const { return iChunkAlbedoMapSize; }
    void SetChunkNormalMapSize(uint16_t size) { iChunkNormalMapSize = size; }
    uint16_t GetChunkNormalMapSize() const { return iChunkNormalMapSize; }
    void SetChunkLightMapSize(uint16_t size) { iChunkLightMapSize = size; }
    uint16_t GetChunkLightMapSize() const { return iChunkLightMapSize; }
    void SetTextureFilteringMode(uint8_t mode) { iTextureFilteringMode = mode; }
    uint8_t GetTextureFilteringMode() const { return iTextureFilteringMode; }
    void SetMaterialEmissive(GFXColor const &c) { oMaterialEmissive = c; }
    GFXColor const &GetMaterialEmissive() const { return oMaterialEmissive; }
    void SetMaterialAmbient(GFXColor const &c) { oMaterialAmbient = c; }
    GFXColor const &GetMaterialAmbient() const { return oMaterialAmbient; }
    void SetMaterialDiffuse(GFXColor const &c) { oMaterialDiffuse = c; }
    GFXColor const &GetMaterialDiffuse() const { return oMaterialDiffuse; }
    void SetMaterialSpecular(GFXColor const &c) { oMaterialSpecular = c; }
    GFXColor const &GetMaterialSpecular() const { return oMaterialSpecular; }

    uint32_t GetFlags() const { return iFlags; }
    bool IsStaticLightingReceiver() const { return HasFlag(kFlagStaticLightingReceiver); }
    void SetStaticLightingReceiver(bool on) { SetFlag(kFlagStaticLightingReceiver, on); }
    bool IsDynamicShadowReceiver() const { return HasFlag(kFlagDynamicShadowReceiver); }
    void SetDynamicShadowReceiver(bool on) { SetFlag(kFlagDynamicShadowReceiver, on); }
    bool IsDynamicShadowCaster() const { return HasFlag(kFlagDynamicShadowCaster); }
    void SetDynamicShadowCaster(bool on) { SetFlag(kFlagDynamicShadowCaster, on); }
    bool IsDynamicLightingReceiver() const { return HasFlag(kFlagDynamicLightingReceiver); }
    void SetDynamicLightingReceiver(bool on) { SetFlag(kFlagDynamicLightingReceiver, on); }
    bool IsCollider() const { return HasFlag(kFlagCollider); }
    void SetCollider(bool on) { SetFlag(kFlagCollider, on); }
    // Despite its verb this is a query: it reads the flag and computes no normals.
    // ExcludeTexturesFromPack and UsePerPixelDynamicLighting below are flag queries in the same
    // way.
    bool ComputeNormalsAtLoadingTime() const { return HasFlag(kFlagComputeNormalsAtLoadingTime); }
    void SetComputeNormalsAtLoadingTime(bool on) { SetFlag(kFlagComputeNormalsAtLoadingTime, on); }
    bool ExcludeTexturesFromPack() const { return HasFlag(kFlagExcludeTexturesFromPack); }
    void SetExcludeTexturesFromPack(bool on) { SetFlag(kFlagExcludeTexturesFromPack, on); }
    bool UsePerPixelDynamicLighting() const { return HasFlag(kFlagPerPixelDynamicLighting); }
    void SetUsePerPixelDynamicLighting(bool on) { SetFlag(kFlagPerPixelDynamicLighting, on); }

    // Taken from the chunk array, not from the product of the two grid counts, so it is the right
    // bound for a chunk index.
    uint32_t GetChunkCount() const { return aChunks.GetCount(); }
    // This is the row length, and turning an index into a grid place depends on it. With 4 chunks
    // in X, chunk 7 lies in column 7 mod 4 = 3 and row 7 div 4 = 1; changing this count alone
    // would move nearly every chunk to another place.
    uint16_t GetChunkCountInX() const { return iChunkCountInX; }
    uint16_t GetChunkCountInZ() const { return iChunkCountInZ; }
    Box const &GetBoundingBox() const { return oBoundingBox; }

    // ---- Chunks --------------------------------------------------------------
    // Setters ignore an index out of range; getters expect a valid one.
    bool AddChunk(uint32_t &index);
    // Material layers, vegetation layers, geometry modifiers and the sorted list all hold chunk
    // indices. Any change in chunk numbering therefore concerns them too, or their entries would
    // point at other chunks.
    void RemoveChunkAt(uint32_t chunk);
    void RemoveAllChunks();
    void SetChunkPositionAt(uint32_t chunk, Vector3 const &position);
    Vector3 GetChunkPositionAt(uint32_t chunk) const;
    void SetChunkBoundingBoxAt(uint32_t chunk, Box const &box);
    // Refers into aChunks, so don't keep the reference across calls that add or remove chunks. The
    // same goes for the map names returned by reference below.
    Box const &GetChunkBoundingBoxAt(uint32_t chunk) const { return aChunks[chunk].oBoundingBox; }
    void SetChunkMeshAt(uint32_t chunk, GFXMesh *mesh);
    GFXMesh *GetChunkMeshAt(uint32_t chunk) const;
    // Returns the chunk's pointer without adding a reference for the caller. Code that keeps the
    // object longer than the chunk does must take its own.
    Object *GetChunkObjectAt(uint32_t chunk) const { return aChunks[chunk].pObject; }
    // The chunks the last Update kept for the cameras, nearest first.
    Array<SortedChunk> const &GetSortedChunks() const { return aSortedChunks; }
    // Never null, because it is the address of a member, but an invalid index is not caught. The
    // call itself does no bookkeeping: after editing heights through the pointer, use
    // UpdateChunkBoundingBoxAt and SetChunkGeometryModifiedFlagAt, and UnifyChunkBorders if border
    // vertices moved.
    TerrainGeometryMap *GetChunkGeometryMapAt(uint32_t chunk) { return &aChunks[chunk].oGeometryMap; }
    TerrainGeometryMap const *GetChunkGeometryMapAt(uint32_t chunk) const
    {
        return &aChunks[chunk].oGeometryMap;
    }
    void SetChunkAlbedoMapNameAt(uint32_t chunk, String const &name);
    void SetChunkNormalMapNameAt(uint32_t chunk, String const &name);
    void SetChunkLightMapNameAt(uint32_t chunk, String const &name);
    String const &GetChunkAlbedoMapNameAt(uint32_t chunk) const { return aChunks[chunk].sAlbedoMapName; }
    String const &GetChunkNormalMapNameAt(uint32_t chunk) const { return aChunks[chunk].sNormalMapName; }
    String const &GetChunkLightMapNameAt(uint32_t chunk) const { return aChunks[chunk].sLightMapName; }
    // The modified state is kept separately for geometry, albedo, normal and light map, so marking
    // one leaves the other three to be marked by their own setters.
    void SetChunkGeometryModifiedFlagAt(uint32_t chunk, bool on);
    void SetChunkAlbedoMapModifiedFlagAt(uint32_t chunk, bool on);
    void SetChunkNormalMapModifiedFlagAt(uint32_t chunk, bool on);
    void SetChunkLightMapModifiedFlagAt(uint32_t chunk, bool on);
    bool GetChunkGeometryModifiedFlagAt(uint32_t chunk) const
    {
        return aChunks[chunk].HasGeometryBeenModified();
    }
    bool GetChunkAlbedoMapModifiedFlagAt(uint32_t chunk) const
    {
        return aChunks[chunk].HasAlbedoMapBeenModified();
    }
    bool GetChunkNormalMapModifiedFlagAt(uint32_t chunk) const
    {
        return aChunks[chunk].HasNormalMapBeenModified();
    }
    bool GetChunkLightMapModifiedFlagAt(uint32_t chunk) const
    {
        return aChunks[chunk].HasLightMapBeenModified();
    }

    // ---- Queries ---------------------------------------------------------------
    // False, outputs unchanged, for a point outside the terrain's box in X
    // or Z (bounds included) and for a terrain without chunks.
    bool GetHeight(float x, float z, float &height) const;
    bool GetNormal(float x, float z, Vector3 &normal) const;
    bool GetHeightAndNormal(float x, float z, float &height, Vector3 &normal) const;
    bool GetContainingChunk(uint32_t &index, Vector3 const &point, bool ignoreHeight) const;
    bool GetNearestChunk(uint32_t &index, Vector3 const &point) const;
    // In a grid 4 wide and 3 deep, chunk 5 has 6 to the north, 4 to the south, 9 to the east and 1
    // to the west; its north-east neighbour is 10 and its south-west one 0. Chunk 7 is in the last
    // column and has no north neighbour: index 8 exists but starts the next row. This is why the
    // column has to be checked before adding or subtracting 1.
    bool GetChunkNAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkSAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkEAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkWAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkNEAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkSEAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkNWAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;
    bool GetChunkSWAdjacentChunk(uint32_t chunk, uint32_t &neighbour) const;

    // ---- Geometry upkeep and the rest --------------------------------------------
    void UpdateChunkBoundingBoxAt(uint32_t chunk);
    // Every chunk has its own geometry map, so vertices on a shared edge are stored once per
    // chunk. If the copies differ, the surface shows a crack or a lighting seam along the edge.
    // Use this after editing one chunk, and UnifyChunksBorders for the whole grid.
    void UnifyChunkBorders(uint32_t chunk);
    void UnifyChunksBorders();
    bool ComputeSplatVertices(Vector2 const &centre, Vector2 const &size, float unused,
                              Array<GFXVertexV1N1T2> &vertices) const;
    bool Copy(Terrain const *other);
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                   bool skipLayerSources) const;
    bool SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const;

    // ---- Material layers -----------------------------------------------------
    bool AddMaterialLayer(uint32_t &index);
    void RemoveMaterialLayerAt(uint32_t layer);
    void RemoveAllMaterialLayers();
    // A layer is known to callers only by its index, so after a swap any index they hold for l1 or
    // l2 means the other layer.
    void SwapMaterialLayers(uint32_t l1, uint32_t l2);
    void SetMaterialLayerNameAt(uint32_t l, String const &name);
    void SetMaterialLayerOperatorAt(uint32_t l, Operator op);
    void SetMaterialLayerColorAt(uint32_t l, GFXColor color);
    void SetMaterialLayerAlbedoMapNameAt(uint32_t l, String const &name);
    void SetMaterialLayerNormalMapNameAt(uint32_t l, String const &name);
    void SetMaterialLayerUVScaleAt(uint32_t l, Vector2 const &scale);
    void SetMaterialLayerUVOffsetAt(uint32_t l, Vector2 const &offset);
    void SetMaterialLayerRelaxingIterationsAt(uint32_t l, uint16_t iterations);
    void SetMaterialLayerUseTerrainUVSpaceAt(uint32_t l, bool on);
    void SetMaterialLayerDisappearUnderRoadsAt(uint32_t l, bool on);
    // The order is both limits first, then both softness values. All four are floats, so a wrong
    // order compiles without complaint; the height range below and the grass ranges use the same
    // order.
    void SetMaterialLayerSlopeRangeAt(uint32_t l, float min, float max, float minSoftness, float maxSoftness);
    void SetMaterialLayerHeightRangeAt(uint32_t l, float min, float max, float minSoftness,
                                       float maxSoftness);
    void SetMaterialLayerSoftnessAt(uint32_t l, float softness);
    void SetMaterialLayerEnabledAt(uint32_t l, bool on);
    uint32_t GetMaterialLayerCount() const { return aMaterialLayers.GetCount(); }
    // The stored bit means disabled, so the layer counts as enabled when the bit is clear.
    bool IsMaterialLayerEnabledAt(uint32_t l) const
    {
        return (aMaterialLayers[l].iFlags & TerrainMaterialLayer::kFlagDisabled) == 0;
    }
    String const &GetMaterialLayerNameAt(uint32_t l) const { return aMaterialLayers[l].sName; }
    // The layer stores the operator as a plain integer, and the cast gives it back its type
    // without checking the value.
    Operator GetMaterialLayerOperatorAt(uint32_t l) const { return Operator(aMaterialLayers[l].iOperator); }
    GFXColor GetMaterialLayerColorAt(uint32_t l) const { return aMaterialLayers[l].oColor; }
    String const &GetMaterialLayerAlbedoMapNameAt(uint32_t l) const
    {
        return aMaterialLayers[l].sAlbedoMapName;
    }
    String const &GetMaterialLayerNormalMapNameAt(uint32_t l) const
    {
        return aMaterialLayers[l].sNormalMapName;
    }
    Vector2 const &GetMaterialLayerUVScaleAt(uint32_t l) const { return aMaterialLayers[l].vUVScale; }
    Vector2 const &GetMaterialLayerUVOffsetAt(uint32_t l) const { return aMaterialLayers[l].vUVOffset; }
    float GetMaterialLayerSoftnessAt(uint32_t l) const { return aMaterialLayers[l].fSoftness; }
    float GetMaterialLayerHeightMinAt(uint32_t l) const { return aMaterialLayers[l].fHeightMin; }
    float GetMaterialLayerHeightMaxAt(uint32_t l) const { return aMaterialLayers[l].fHeightMax; }
    float GetMaterialLayerHeightMinSoftnessAt(uint32_t l) const
    {
        return aMaterialLayers[l].fHeightMinSoftness;
    }
    float GetMaterialLayerHeightMaxSoftnessAt(uint32_t l) const
    {
        return aMaterialLayers[l].fHeightMaxSoftness;
    }
    float GetMaterialLayerSlopeMinAt(uint32_t l) const { return aMaterialLayers[l].fSlopeMin; }
    float GetMaterialLayerSlopeMaxAt(uint32_t l) const { return aMaterialLayers[l].fSlopeMax; }
    float GetMaterialLayerSlopeMinSoftnessAt(uint32_t l) const
    {
        return aMaterialLayers[l].fSlopeMinSoftness;
    }
    float GetMaterialLayerSlopeMaxSoftnessAt(uint32_t l) const
    {
        return aMaterialLayers[l].fSlopeMaxSoftness;
    }
    uint16_t GetMaterialLayerRelaxingIterationsAt(uint32_t l) const
    {
        return aMaterialLayers[l].iRelaxingIterations;
    }
    bool GetMaterialLayerUseTerrainUVSpaceAt(uint32_t l) const
    {
        return (aMaterialLayers[l].iFlags & TerrainMaterialLayer::kFlagUseTerrainUVSpace) != 0;
    }
    bool GetMaterialLayerDisappearUnderRoadsAt(uint32_t l) const
    {
        return (aMaterialLayers[l].iFlags & TerrainMaterialLayer::kFlagDisappearUnderRoads) != 0;
    }
    // The bound for i in GetMaterialLayerAffectedChunkAt. It counts the chunks the layer touches,
    // not those of the terrain.
    uint32_t GetMaterialLayerAffectedChunkCountAt(uint32_t l) const
    {
        return aMaterialLayers[l].aAffectedChunks.GetCount();
    }
    // Here i is a position in the layer's list and the result is a chunk index. For a layer
    // touching chunks 4, 9 and 12, the count is 3 and position 1 gives 9.
    uint32_t GetMaterialLayerAffectedChunkAt(uint32_t l, uint32_t i) const
    {
        return aMaterialLayers[l].aAffectedChunks[i];
    }
    // Takes a chunk index, as returned by GetMaterialLayerAffectedChunkAt. In the example with
    // chunks 4, 9 and 12, the second mask is asked for with 9, not with 1.
    TerrainMaskMap *GetMaterialLayerAffectedChunkMaskMap(uint32_t l, uint32_t chunk)
    {
        return aMaterialLayers[l].hMaskMaps.Get(chunk);
    }
    // Here i is a position in the mask table, not a chunk index. Don't assume that it matches the
    // position in aAffectedChunks; to pair a mask with its chunk, use the lookup by chunk index
    // above.
    TerrainMaskMap *GetMaterialLayerAffectedChunkMaskMapAt(uint32_t l, uint32_t i)
    {
        return aMaterialLayers[l].hMaskMaps.GetAt(i);
    }
    // The chunk comes first here and the layer second, while the getters above take the layer
    // first. Both are uint32_t, so swapped arguments compile and address the wrong pair.
    bool AddChunkMaterialLayerInfluence(uint32_t chunk, uint32_t l);
    void RemoveChunkMaterialLayerInfluence(uint32_t chunk, uint32_t l);
    // Asks the layer's chunk list, whereas the geometry modifier counterpart asks the mask table.
    // List and table must therefore name the same chunks here too.
    bool IsChunkAffectedByMaterialLayer(uint32_t chunk, uint32_t l) const
    {
        return aMaterialLayers[l].aAffectedChunks.Contains(chunk);
    }

    // ---- Vegetation layers -----------------------------------------------------
    bool AddVegetationLayer(uint32_t &index);
    void RemoveVegetationLayerAt(uint32_t layer);
    void RemoveAllVegetationLayers();
    // Chunks keep vegetation entries that are looked up by layer index. Swapping or removing
    // layers thus concerns the chunks as well: an entry left with its old number would lend its
    // anchors to another layer.
    void SwapVegetationLayers(uint32_t l1, uint32_t l2);
    void SetVegetationLayerTypeAt(uint32_t l, uint8_t type);
    void SetVegetationLayerMeshModelAt(uint32_t l, ObjectModel *model);
    void SetVegetationLayerGrassTextureAt(uint32_t l, GFXTexture *texture);
    void SetVegetationLayerGrassAlphaRefAt(uint32_t l, float v);
    void SetVegetationLayerGrassSlopeInfluenceAt(uint32_t l, float v);
    void SetVegetationLayerGrassWindAmplitudeAt(uint32_t l, float v);
    void SetVegetationLayerGrassWindSpeedAt(uint32_t l, float v);
    void SetVegetationLayerGrassAlbedoMapMixAt(uint32_t l, float v);
    void SetVegetationLayerGrassLightMapMixAt(uint32_t l, float v);
    void SetVegetationLayerScaleRandomFactorAt(uint32_t l, float v);
    void SetVegetationLayerGrassViewDistanceAt(uint32_t l, float v);
    void SetVegetationLayerGrassDensityAt(uint32_t l, float v);
    void SetVegetationLayerGrassSlopeRangeAt(uint32_t l, float min, float max, float minSoftness,
                                             float maxSoftness);
    void SetVegetationLayerGrassHeightRangeAt(uint32_t l, float min, float max, float minSoftness,
                                              float maxSoftness);
    void SetVegetationLayerGrassTextureFilteringModeAt(uint32_t l, uint8_t mode);
    void SetVegetationLayerGrassColorAt(uint32_t l, GFXColor color);
    void SetVegetationLayerGrassSizeAt(uint32_t l, Vector2 const &size);
    // The value is negated because the stored bit means disabled: passing true clears the bit. The
    // reflectable, refractable and grow-on-roads setters below pass theirs unchanged.
    void SetVegetationLayerEnabledAt(uint32_t l, bool on)
    {
        SetVegetationFlag(l, TerrainVegetationLayer::kFlagDisabled, !on);
    }
    bool IsVegetationLayerEnabledAt(uint32_t l) const
    {
        return !HasVegetationFlag(l, TerrainVegetationLayer::kFlagDisabled);
    }
    void SetVegetationLayerReflectableAt(uint32_t l, bool on)
    {
        SetVegetationFlag(l, TerrainVegetationLayer::kFlagReflectable, on);
    }
    bool IsVegetationLayerReflectableAt(uint32_t l) const
    {
        return HasVegetationFlag(l, TerrainVegetationLayer::kFlagReflectable);
    }
    void SetVegetationLayerRefractableAt(uint32_t l, bool on)
    {
        SetVegetationFlag(l, TerrainVegetationLayer::kFlagRefractable, on);
    }
    bool IsVegetationLayerRefractableAt(uint32_t l) const
    {
        return HasVegetationFlag(l, TerrainVegetationLayer::kFlagRefractable);
    }
    void SetVegetationLayerGrowOnRoadsAt(uint32_t l, bool on)
    {
        SetVegetationFlag(l, TerrainVegetationLayer::kFlagGrowOnRoads, on);
    }
    bool GetVegetationLayerGrowOnRoadsAt(uint32_t l) const
    {
        return HasVegetationFlag(l, TerrainVegetationLayer::kFlagGrowOnRoads);
    }
    // Goes through the layer's own setter rather than its field, and indexes directly, so l must
    // be below GetVegetationLayerCount().
    void SetVegetationLayerMaxVisibleAnchors(uint32_t l, uint32_t n)
    {
        aVegetationLayers[l].SetMaxVisibleAnchors(n);
    }
    uint32_t GetVegetationLayerMaxVisibleAnchors(uint32_t l) const
    {
        return aVegetationLayers[l].GetMaxVisibleAnchors();
    }
    uint32_t GetVegetationLayerCount() const { return aVegetationLayers.GetCount(); }
    uint8_t GetVegetationLayerTypeAt(uint32_t l) const { return aVegetationLayers[l].iType; }
    // The layer keeps its reference and none is added for the caller, who must take one to hold
    // the model beyond the layer's use of it. The grass texture getter below works the same way.
    ObjectModel *GetVegetationLayerMeshModelAt(uint32_t l) const { return aVegetationLayers[l].pMeshModel; }
    GFXTexture *GetVegetationLayerGrassTextureAt(uint32_t l) const
    {
        return aVegetationLayers[l].pGrassTexture;
    }
    uint8_t GetVegetationLayerGrassTextureFilteringModeAt(uint32_t l) const
    {
        return aVegetationLayers[l].iGrassTextureFilteringMode;
    }
    float GetVegetationLayerGrassDensityAt(uint32_t l) const { return aVegetationLayers[l].fDensity; }
    GFXColor GetVegetationLayerGrassColorAt(uint32_t l) const { return aVegetationLayers[l].oGrassColor; }
    Vector2 const &GetVegetationLayerGrassSizeAt(uint32_t l) const { return aVegetationLayers[l].vGrassSize; }
    float GetVegetationLayerGrassViewDistanceAt(uint32_t l) const
    {
        return aVegetationLayers[l].fViewDistance;
    }
    float GetVegetationLayerGrassAlphaRefAt(uint32_t l) const { return aVegetationLayers[l].fAlphaRef; }
    float GetVegetationLayerGrassSlopeMinAt(uint32_t l) const { return aVegetationLayers[l].fSlopeMin; }
    float GetVegetationLayerGrassSlopeMaxAt(uint32_t l) const { return aVegetationLayers[l].fSlopeMax; }
    float GetVegetationLayerGrassSlopeMinSoftnessAt(uint32_t l) const
    {
        return aVegetationLayers[l].fSlopeMinSoftness;
    }
    float GetVegetationLayerGrassSlopeMaxSoftnessAt(uint32_t l) const
    {
        return aVegetationLayers[l].fSlopeMaxSoftness;
    }
    float GetVegetationLayerGrassSlopeInfluenceAt(uint32_t l) const
    {
        return aVegetationLayers[l].fSlopeInfluence;
    }
    float GetVegetationLayerGrassHeightMinAt(uint32_t l) const { return aVegetationLayers[l].fHeightMin; }
    float GetVegetationLayerGrassHeightMaxAt(uint32_t l) const { return aVegetationLayers[l].fHeightMax; }
    float GetVegetationLayerGrassHeightMinSoftnessAt(uint32_t l) const
    {
        return aVegetationLayers[l].fHeightMinSoftness;
    }
    float GetVegetationLayerGrassHeightMaxSoftnessAt(uint32_t l) const
    {
        return aVegetationLayers[l].fHeightMaxSoftness;
    }
    float GetVegetationLayerGrassWindAmplitudeAt(uint32_t l) const
    {
        return aVegetationLayers[l].fWindAmplitude;
    }
    float GetVegetationLayerGrassWindSpeedAt(uint32_t l) const { return aVegetationLayers[l].fWindSpeed; }
    float GetVegetationLayerGrassAlbedoMapMixAt(uint32_t l) const
    {
        return aVegetationLayers[l].fAlbedoMapMix;
    }
    float GetVegetationLayerGrassLightMapMixAt(uint32_t l) const { return aVegetationLayers[l].fLightMapMix; }
    float GetVegetationLayerScaleRandomFactorAt(uint32_t l) const
    {
        return aVegetationLayers[l].fScaleRandomFactor;
    }
    uint32_t GetVegetationLayerAffectedChunkCountAt(uint32_t l) const
    {
        return aVegetationLayers[l].aAffectedChunks.GetCount();
    }
    uint32_t GetVegetationLayerAffectedChunkAt(uint32_t l, uint32_t i) const
    {
        return aVegetationLayers[l].aAffectedChunks[i];
    }
    TerrainMaskMap *GetVegetationLayerAffectedChunkMaskMap(uint32_t l, uint32_t chunk)
    {
        return aVegetationLayers[l].hMaskMaps.Get(chunk);
    }
    TerrainMaskMap *GetVegetationLayerAffectedChunkMaskMapAt(uint32_t l, uint32_t i)
    {
        return aVegetationLayers[l].hMaskMaps.GetAt(i);
    }
    // Update refills this list, so read it after Update in the same frame, and copy whatever must
    // survive the next one.
    Array<GFXEntityAnchor> const &GetVegetationLayerVisibleAnchors(uint32_t l) const
    {
        return aVegetationLayers[l].aVisibleAnchors;
    }
    // The chunk comes first, as in the material version. An influence has two sides, the layer's
    // chunk list and the chunk's entry for the layer, and both must change together: the getters
    // by layer read the first, the anchor methods the second.
    bool AddChunkVegetationLayerInfluence(uint32_t chunk, uint32_t l);
    void RemoveChunkVegetationLayerInfluence(uint32_t chunk, uint32_t l);

    // ---- Vegetation anchors and the per-frame update ---------------------------
    uint32_t GetChunkVegetationLayerInfluenceCount(uint32_t chunk) const;
    // The reverse view of GetVegetationLayerAffectedChunkAt: i is a position among the chunk's
    // entries and the result is a layer index. Pass that result, not i, as l to the anchor methods
    // below.
    uint32_t GetChunkVegetationLayerInfluenceAt(uint32_t chunk, uint32_t i) const;
    uint32_t GetChunkMaterialLayerInfluenceCount(uint32_t chunk) const;
    uint32_t GetChunkMaterialLayerInfluenceAt(uint32_t chunk, uint32_t i) const;
    // Gives the bound for the anchor index in the getters below; get it first, since they do not
    // check.
    uint32_t GetChunkVegetationAnchorCount(uint32_t chunk, uint32_t l) const;
    // These expect that the chunk has an entry for the layer and that the
    // anchor index is below its count.
    Vector3 const &GetChunkVegetationAnchorPosition(uint32_t chunk, uint32_t l, uint32_t a) const;
    // The basis vectors, scale and colour come back by value and stay usable after the anchor list
    // changes. The position above is a reference into the list and does not.
    Vector3 GetChunkVegetationAnchorBasisRight(uint32_t chunk, uint32_t l, uint32_t a) const;
    Vector3 GetChunkVegetationAnchorBasisUp(uint32_t chunk, uint32_t l, uint32_t a) const;
    Vector3 GetChunkVegetationAnchorBasisFront(uint32_t chunk, uint32_t l, uint32_t a) const;
    float GetChunkVegetationAnchorScale(uint32_t chunk, uint32_t l, uint32_t a) const;
    GFXColor GetChunkVegetationAnchorColor(uint32_t chunk, uint32_t l, uint32_t a) const;
    // Anchors are edited by clearing and adding; these have no effect.
    void SetChunkVegetationAnchorPosition(uint32_t, uint32_t, uint32_t, Vector3 const &) {}
    void SetChunkVegetationAnchorBasis(uint32_t, uint32_t, uint32_t, Vector3 const &, Vector3 const &,
                                       Vector3 const &)
    {
    }
    void SetChunkVegetationAnchorScale(uint32_t, uint32_t, uint32_t, float) {}
    void SetChunkVegetationAnchorColor(uint32_t, uint32_t, uint32_t, GFXColor) {}
    // To move one of three anchors, read all three, clear the list and add three again. Copy the
    // positions before clearing, because they are returned by reference into the list being
    // emptied.
    void ClearChunkVegetationAnchorList(uint32_t chunk, uint32_t l);
    bool AddChunkVegetationAnchor(uint32_t chunk, uint32_t l, Vector3 const &position, Vector3 const &right,
                                  Vector3 const &up, Vector3 const &front, float scale, GFXColor color);
    // Picks the chunk tree's detail, then collects the anchors the first
    // camera sees into each vegetation layer's visible anchors: far chunks
    // first, within a chunk in anchor order. Nothing at all without camera.
    void Update(Array<Object *> const &cameras);
    // Static with the signature of a C library comparator, so it can be passed as a plain function
    // pointer; both arguments point at SortedChunk entries. For nearest first, 9 against 16 must
    // give a negative result. The distances are floats, so returning their difference cast to int
    // would make 0.25 and 0.75 look equal.
    static int ChunkSortFunc(void const *a, void const *b);

    // ---- Road layers -------------------------------------------------------------
    bool AddRoadLayer(uint32_t &index);
    void RemoveRoadLayerAt(uint32_t l);
    void RemoveAllRoadLayers();
    void SwapRoadLayers(uint32_t l1, uint32_t l2);
    void SetRoadLayerEnabledAt(uint32_t l, bool on);
    bool IsRoadLayerEnabledAt(uint32_t l) const
    {
        return (aRoadLayers[l].iFlags & TerrainRoadLayer::kFlagDisabled) == 0;
    }
    void SetRoadLayerNameAt(uint32_t l, String const &name);
    void SetRoadLayerInnerWidthAt(uint32_t l, float width);
    void SetRoadLayerOuterWidthAt(uint32_t l, float width);
    uint32_t GetRoadLayerCount() const { return aRoadLayers.GetCount(); }
    String const &GetRoadLayerNameAt(uint32_t l) const { return aRoadLayers[l].sName; }
    float GetRoadLayerInnerWidthAt(uint32_t l) const { return aRoadLayers[l].fInnerWidth; }
    float GetRoadLayerOuterWidthAt(uint32_t l) const { return aRoadLayers[l].fOuterWidth; }
    uint32_t GetRoadLayerCurveCountAt(uint32_t l) const { return aRoadLayers[l].aCurves.GetCount(); }
    // Points at the curve inside the layer's array, so don't keep it across calls that add or
    // remove curves or road layers. Both indices must be valid.
    Curve3 *GetRoadLayerPositionCurveAt(uint32_t l, uint32_t c) { return &aRoadLayers[l].aCurves[c]; }
    bool AddRoadLayerCurveAt(uint32_t l, uint32_t &index);
    void RemoveRoadLayerCurveAt(uint32_t l, uint32_t c);
    bool AddRoadLayerCurvePointAt(uint32_t l, uint32_t c, Vector3 const &point);
    bool SetRoadLayerCurvePointAt(uint32_t l, uint32_t c, uint32_t p, Vector3 const &point);
    void RemoveRoadLayerCurvePointAt(uint32_t l, uint32_t c, uint32_t p);
    // The point of any enabled road nearest to `point`, refined until the
    // parameter step drops below half the precision (a precision of 0 or
    // below is refused).
    bool FindClosestRoad(Vector3 const &point, uint32_t &layer, uint32_t &curve, Vector3 &closest,
                         float precision, bool ignoreHeight);

    // ---- Geometry modifiers --------------------------------------------------------
    bool AddGeometryModifier(uint32_t &index);
    void RemoveGeometryModifierAt(uint32_t m);
    void RemoveAllGeometryModifiers();
    uint32_t GetGeometryModifierCount() const { return aGeometryModifiers.GetCount(); }
    void SetGeometryModifierEnabledAt(uint32_t m, bool on);
    bool IsGeometryModifierEnabledAt(uint32_t m) const
    {
        return (aGeometryModifiers[m].iFlags & GeometryModifier::kFlagDisabled) == 0;
    }
    // This and the other one-line modifier setters only store a value: they leave the heights
    // untouched and do not check m, which must be below GetGeometryModifierCount().
    void SetGeometryModifierTypeAt(uint32_t m, uint8_t type) { aGeometryModifiers[m].iType = type; }
    uint8_t GetGeometryModifierTypeAt(uint32_t m) const { return aGeometryModifiers[m].iType; }
    void SetGeometryModifierOperatorTypeAt(uint32_t m, uint8_t type)
    {
        aGeometryModifiers[m].iOperatorType = type;
    }
    uint8_t GetGeometryModifierOperatorTypeAt(uint32_t m) const
    {
        return aGeometryModifiers[m].iOperatorType;
    }
    void SetGeometryModifierAmountAt(uint32_t m, float v) { aGeometryModifiers[m].fAmount = v; }
    float GetGeometryModifierAmountAt(uint32_t m) const { return aGeometryModifiers[m].fAmount; }
    void SetGeometryModifierSoftnessAt(uint32_t m, float v) { aGeometryModifiers[m].fSoftness = v; }
    float GetGeometryModifierSoftnessAt(uint32_t m) const { return aGeometryModifiers[m].fSoftness; }
    // The minimum and maximum are stored independently and never compared here, so the caller has
    // to keep the minimum at or below the maximum. The same holds for the dot range.
    void SetGeometryModifierHeightMinAt(uint32_t m, float v) { aGeometryModifiers[m].fHeightMin = v; }
    float GetGeometryModifierHeightMinAt(uint32_t m) const { return aGeometryModifiers[m].fHeightMin; }
    void SetGeometryModifierHeightMaxAt(uint32_t m, float v) { aGeometryModifiers[m].fHeightMax = v; }
    float GetGeometryModifierHeightMaxAt(uint32_t m) const { return aGeometryModifiers[m].fHeightMax; }
    void SetGeometryModifierDotMinAt(uint32_t m, float v) { aGeometryModifiers[m].fDotMin = v; }
    float GetGeometryModifierDotMinAt(uint32_t m) const { return aGeometryModifiers[m].fDotMin; }
    void SetGeometryModifierDotMaxAt(uint32_t m, float v) { aGeometryModifiers[m].fDotMax = v; }
    float GetGeometryModifierDotMaxAt(uint32_t m) const { return aGeometryModifiers[m].fDotMax; }
    // The index type allows values up to 255 but the array has 8 elements; keeping i below
    // kParameterCount is up to the caller.
    void SetGeometryModifierParameterAt(uint32_t m, uint8_t i, float v)
    {
        aGeometryModifiers[m].aParameters[i] = v;
    }
    float GetGeometryModifierParameterAt(uint32_t m, uint8_t i) const
    {
        return aGeometryModifiers[m].aParameters[i];
    }
    // A slot owns one reference to its resource. Replacing the content therefore involves two
    // counts, and the new reference should be taken before the old one is released, since both may
    // be the same resource.
    void SetGeometryModifierResourceAt(uint32_t m, uint8_t slot, Resource *resource);
    // Returns null for an empty slot and adds no reference for the caller. The slot must be 0 or
    // 1.
    Resource *GetGeometryModifierResourceAt(uint32_t m, uint8_t slot) const
    {
        return aGeometryModifiers[m].aResources[slot];
    }
    void AddGeometryModifierAffectedChunkAt(uint32_t m, uint32_t chunk);
    void RemoveGeometryModifierAffectedChunkAt(uint32_t m, uint32_t chunk);
    void RemoveGeometryModifierAllAffectedChunksAt(uint32_t m);
    uint32_t GetGeometryModifierAffectedChunkCountAt(uint32_t m) const
    {
        return aGeometryModifiers[m].aAffectedChunks.GetCount();
    }
    uint32_t GetGeometryModifierAffectedChunkAt(uint32_t m, uint32_t i) const
    {
        return aGeometryModifiers[m].aAffectedChunks[i];
    }
    TerrainMaskMap *GetGeometryModifierAffectedChunkMaskMap(uint32_t m, uint32_t chunk)
    {
        return aGeometryModifiers[m].hMaskMaps.Get(chunk);
    }
    // Tests for a mask entry keyed by the chunk, so a chunk listed in aAffectedChunks without a
    // mask would count as unaffected.
    bool IsChunkAffectedByGeometryModifier(uint32_t chunk, uint32_t m) const
    {
        return aGeometryModifiers[m].hMaskMaps.Contains(chunk);
    }

private:
    // True as soon as one of the given bits is set. Asked with the two-bit mask 0x006, it would
    // also say yes for 0x002 alone, so pass single flags.
    bool HasFlag(uint32_t flag) const { return (iFlags & flag) != 0; }
    // Touches only the given bits. With iFlags at 0x022, switching 0x020 off leaves 0x022 & ~0x020
    // = 0x002, and switching it on again gives 0x022.
    void SetFlag(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }
    // The flag is a byte, separate from the terrain's 32-bit flags; the two sets of constants must
    // not be mixed, though the compiler would accept small values of either.
    bool HasVegetationFlag(uint32_t l, uint8_t flag) const
    {
        return (aVegetationLayers[l].iFlags & flag) != 0;
    }
    void SetVegetationFlag(uint32_t l, uint8_t flag, bool on);
    // The point queries refuse anything outside oBoundingBox in X or Z. The box must therefore
    // follow each change to the chunks or their boxes, or heights could not be found over ground
    // that exists.
    void ComputeBoundingBox();
    // The bounds count as inside, which matters on the high edges: with two columns 32 wide
    // starting at 0, x = 64 is accepted although 64 / 32 = 2 is no column. Such a point belongs to
    // the last column, 1.
    bool IsInsideHorizontally(float x, float z) const;
    // The member pointer selects which of the chunk's strings is written, for example
    // &TerrainChunk::sAlbedoMapName, so a single body can serve the albedo, normal and light map
    // names.
    void SetChunkMapName(uint32_t chunk, String TerrainChunk::*name, String const &value);
    // The flag and the member pointer must describe the same map; a light map flag with the albedo
    // name would still compile.
    void SetChunkMapModifiedFlag(uint32_t chunk, uint32_t flag, String TerrainChunk::*name, bool on);
    // The two indices belong to different maps: ownIndex counts in `own`, otherIndex in `other`.
    // Both must denote the same ground point, seen from either side of the border.
    void UnifyVertexPair(TerrainGeometryMap &own, uint32_t ownIndex, TerrainGeometryMap &other,
                         uint32_t otherIndex);
    // Points into the chunk's own data, so use the result before the chunk's vegetation entries
    // change.
    TerrainChunk::VegetationInfos const *FindVegetationInfos(uint32_t chunk, uint32_t l) const;
    bool CollectVisibleChunks(Object const *camera, Vector3 const &eye);
    // aSortedChunks runs from near to far while the visible anchors are wanted far chunks first.
    // The order of these calls sets the order of the anchors, so the list has to be taken from its
    // end.
    void CollectChunkAnchors(SortedChunk const &sorted, Vector3 const &eye, Frustum const &frustum);
    bool SearchLayerResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                              bool skipLayerSources) const;
    void SaveGeometryModifiers(File &file);
    // The bytes are kept without being interpreted, which works only for the current layout. Save
    // writes the terrain under one version byte, so a section kept from an older layout would
    // later be read with the wrong rules.
    void KeepSection(File &file, uint8_t v, ObjectRecord::ReadSection const &section, Buffer &kept);
    void LoadChunks(File &file, uint8_t v, ObjectRecord::ReadSection const &section);
    void LoadVegetationLayers(File &file, uint8_t v, ObjectRecord::ReadSection const &section);

    // The position in this array is the chunk's index and also fixes its grid column and row, so
    // the order of the elements carries meaning.
    Array<TerrainChunk> aChunks;
    Array<GeometryModifier> aGeometryModifiers;
    Array<TerrainVegetationLayer> aVegetationLayers;
    Array<TerrainRoadLayer> aRoadLayers;
    Array<TerrainMaterialLayer> aMaterialLayers;
    GFXColor oMaterialEmissive;
    GFXColor oMaterialAmbient;
    GFXColor oMaterialDiffuse;
    GFXColor oMaterialSpecular;
    // The terrain-wide box, stored so that queries need not visit the chunks. ComputeBoundingBox
    // brings it up to date.
    Box oBoundingBox;
    // Both counts start at 0. Finding a column or row divides by iChunkCountInX, so code must
    // first make sure that the terrain has chunks.
    uint16_t iChunkCountInX = 0;
    uint16_t iChunkCountInZ = 0;
    uint8_t iChunkSize = 32;
    uint8_t iTextureFilteringMode = 1;
    uint16_t iChunkAlbedoMapSize = 1024;
    uint16_t iChunkNormalMapSize = 1024;
    uint16_t iChunkLightMapSize = 1024;
    // Starts with no bit set: until a setter or Load changes it, the terrain neither receives nor
    // casts shadows and is no collider.
    uint32_t iFlags = 0;
    float fNodeScreenSizeThreshold = 0.5f;
    Scene *pScene = nullptr;
    TerrainChunkTree oChunkTree;
    // Belongs to the last Update and is not adjusted by the accessors here, so after chunks are
    // removed its indices should not be used until Update has run again.
    Array<SortedChunk> aSortedChunks;
    String sDatasURL;
    // One buffer per section, because each is decided separately: a terrain that gains road layers
    // of its own can still have its stored geometry modifiers written back unchanged.
    Buffer oKeptGeometryModifiers;
    Buffer oKeptMaterialLayers;
    Buffer oKeptRoadLayers;
    // Declared last on purpose of order: members are constructed in declaration order and
    // destroyed in reverse, so the other members exist before this one receives *this and are
    // still there when it is destroyed. Keep it at the end when adding members.
    TerrainCollisionSource oCollisionSource{*this};
};

} // namespace Tovarin::EngineCore
