#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Frustum.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Queue.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXMaterial;
class GFXMesh;
class GFXTexture;
class Object;
class Terrain;

// The terrain's level-of-detail and texture-streaming structure. The chunks
// are the leaves of one or more quadtrees whose inner nodes stand for square
// blocks of chunks. Each frame the tree picks the coarsest nodes that are
// small enough on every camera's screen (the active nodes), sorts them
// nearest visible first, builds their grid meshes on demand and streams
// their albedo, normal and light map textures one map at a time. A node
// still waiting for its textures borrows those of its nearest complete
// ancestor with a texture-coordinate offset and scale. Textures whose pack
// entries share a CRC-32 are loaded once; recently used meshes and textures
// stay in two first-in first-out caches.
class TerrainChunkTree
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kCacheSize = 92;

    // Node flags.
    static constexpr uint32_t kFlagMeshOutOfDate = 0x02;
    static constexpr uint32_t kFlagAlbedoUnavailable = 0x04;
    static constexpr uint32_t kFlagNormalUnavailable = 0x08;
    static constexpr uint32_t kFlagLightUnavailable = 0x10;
    static constexpr uint32_t kFlagAlbedoPreloading = 0x20;
    static constexpr uint32_t kFlagNormalPreloading = 0x40;
    static constexpr uint32_t kFlagLightPreloading = 0x80;
    static constexpr uint32_t kFlagsUnavailable = 0x1C;

    // The three maps of a node, in streaming order.
    enum Map : uint8_t
    {
        kMapAlbedo = 0,
        kMapNormal = 1,
        kMapLight = 2,
        kMapCount = 3
    };

    struct Node
    {
        uint32_t iParent = kNone;
        uint32_t aChildren[4] = {kNone, kNone, kNone, kNone};
        uint32_t iChunk = kNone;
        uint32_t iFlags = kFlagMeshOutOfDate;
        Box oBox;
        uint8_t iLevel = 0;
        Object *pObject = nullptr;
        String aMapNames[kMapCount];
        GFXTexture *aTextures[kMapCount] = {};
        uint32_t aCRCs[kMapCount] = {};

        bool IsLeaf() const { return aChildren[0] == kNone; }
        bool IsRoot() const { return iParent == kNone; }
    };

    struct ActiveNode
    {
        uint32_t iNode = kNone;
        float fDistance = 0.0f;
        uint8_t iVisible = 0;
        GFXTexture *aTextures[kMapCount] = {};
        Vector2 vUVOffset = Vector2(0.0f, 0.0f);
        Vector2 vUVScale = Vector2(1.0f, 1.0f);
    };

    struct TextureInfo
    {
        GFXTexture *pTexture = nullptr;
        uint32_t iCount = 0;
    };

    struct LRUMeshInfo
    {
        uint32_t iNode = kNone;
        GFXMesh *pMesh = nullptr;
    };

    TerrainChunkTree();
    ~TerrainChunkTree();
    TerrainChunkTree(TerrainChunkTree const &) = delete;
    TerrainChunkTree &operator=(TerrainChunkTree const &) = delete;

    void SetTerrain(Terrain *terrain) { pTerrain = terrain; }
    Terrain *GetTerrain() const { return pTerrain; }

    // Builds the quadtrees from the terrain's chunks; false, with nothing
    // built, for no terrain or a terrain without chunks. Build, Load and Copy
    // fill an empty tree.
    bool Build(Terrain *terrain);
    bool Load(File &file, uint8_t version, Terrain *terrain);
    bool Save(File &file);
    // Rebuilds this (empty) tree as a copy of another over this tree's
    // terrain: no mesh is built and no texture loaded.
    bool Copy(TerrainChunkTree const &other);
    // Frees every node, both caches and the texture table, and cancels a
    // preload in progress.
    void DestroyNodes();

    // The per-frame selection and streaming step; nothing without cameras.
    void Update(Array<Object *> const &cameras);
    void UpdateBoundingVolumes();
    // Applies the chunks' modification flags after editing.
    void UpdateModificationFlags();
    // Files each node's object under the best scene sector.
    void UpdateNodesSectors();
    void ClearCaches();
    void EditionNeedsChunkMeshToBeLoaded(uint32_t chunk, bool load);
    void SetNodeAlbedoMapNameAt(uint32_t node, String const &name)
    {
        SetNodeMapNameAt(node, kMapAlbedo, name);
    }
    void SetNodeNormalMapNameAt(uint32_t node, String const &name)
    {
        SetNodeMapNameAt(node, kMapNormal, name);
    }
    void SetNodeLightMapNameAt(uint32_t node, String const &name) { SetNodeMapNameAt(node, kMapLight, name); }

    // The surface under (x, z), which must lie inside the box: read from
    // the height field of the chunk whose grid cell holds the point,
    // bilinearly or at the grid element below the point.
    float GetVertexHeight(float x, float z, bool interpolate) const;
    Vector3 GetVertexNormal(float x, float z, bool interpolate) const;

    void SetBoundingBox(Box const &box) { oBox = box; }
    Box const &GetBoundingBox() const { return oBox; }
    void SetScreenSizeThreshold(float threshold) { fScreenSizeThreshold = threshold; }
    float GetScreenSizeThreshold() const { return fScreenSizeThreshold; }
    float GetLoadedRatio() const { return fLoadedRatio; }
    float GetChunkWorldSize() const { return fChunkWorldSize; }
    uint8_t GetDepth() const { return iDepth; }
    uint8_t GetTerrainQuality() const { return iTerrainQuality; }
    GFXMaterial *GetMaterial() const { return pMaterial; }

    // Active nodes, by position in the sorted active array.
    uint32_t GetActiveNodeCount() const { return aActiveNodes.GetCount(); }
    Box const &GetActiveNodeAABBoxAt(uint32_t i) const { return aNodes[aActiveNodes[i].iNode]->oBox; }
    Object *GetActiveNodeObjectAt(uint32_t i) const { return aNodes[aActiveNodes[i].iNode]->pObject; }
    uint32_t GetActiveNodeChunkAt(uint32_t i) const { return aNodes[aActiveNodes[i].iNode]->iChunk; }
    uint32_t GetActiveNodeAt(uint32_t i) const { return aActiveNodes[i].iNode; }
    GFXTexture *GetActiveNodeAlbedoMapAt(uint32_t i) const { return aActiveNodes[i].aTextures[kMapAlbedo]; }
    GFXTexture *GetActiveNodeNormalMapAt(uint32_t i) const { return aActiveNodes[i].aTextures[kMapNormal]; }
    GFXTexture *GetActiveNodeLightMapAt(uint32_t i) const { return aActiveNodes[i].aTextures[kMapLight]; }
    Vector2 const &GetActiveNodeUVOffsetAt(uint32_t i) const { return aActiveNodes[i].vUVOffset; }
    Vector2 const &GetActiveNodeUVScaleAt(uint32_t i) const { return aActiveNodes[i].vUVScale; }
    bool GetActiveNodeVisibleAt(uint32_t i) const { return aActiveNodes[i].iVisible != 0; }
    float GetActiveNodeDistanceAt(uint32_t i) const { return aActiveNodes[i].fDistance; }

    // Roots, by root position.
    uint32_t GetRootNodeCount() const { return aRoots.GetCount(); }
    uint32_t GetRootNodeAt(uint32_t r) const { return aRoots[r]; }
    GFXTexture *GetRootNodeAlbedoMapAt(uint32_t r) const { return aNodes[aRoots[r]]->aTextures[kMapAlbedo]; }
    GFXTexture *GetRootNodeNormalMapAt(uint32_t r) const { return aNodes[aRoots[r]]->aTextures[kMapNormal]; }
    GFXTexture *GetRootNodeLightMapAt(uint32_t r) const { return aNodes[aRoots[r]]->aTextures[kMapLight]; }

    // Nodes, by node index.
    uint32_t GetNodeCount() const { return aNodes.GetCount(); }
    uint32_t GetNodeParentAt(uint32_t n) const { return aNodes[n]->iParent; }
    uint32_t GetNodeChildAt(uint32_t n, uint32_t c) const { return aNodes[n]->aChildren[c & 3]; }
    uint32_t GetNodeChunkAt(uint32_t n) const { return aNodes[n]->iChunk; }
    uint8_t GetNodeLevelAt(uint32_t n) const { return aNodes[n]->iLevel; }
    Box const &GetNodeAABBoxAt(uint32_t n) const { return aNodes[n]->oBox; }
    uint32_t GetNodeFlagsAt(uint32_t n) const { return aNodes[n]->iFlags; }
    Object *GetNodeObjectAt(uint32_t n) const { return aNodes[n]->pObject; }
    String const &GetNodeAlbedoMapNameAt(uint32_t n) const { return aNodes[n]->aMapNames[kMapAlbedo]; }
    String const &GetNodeNormalMapNameAt(uint32_t n) const { return aNodes[n]->aMapNames[kMapNormal]; }
    String const &GetNodeLightMapNameAt(uint32_t n) const { return aNodes[n]->aMapNames[kMapLight]; }
    GFXTexture *GetNodeTextureAt(uint32_t n, Map map) const { return aNodes[n]->aTextures[map]; }
    uint32_t GetNodeCRCAt(uint32_t n, Map map) const { return aNodes[n]->aCRCs[map]; }

    // What the streaming holds, for the terrain's editors and tests.
    uint32_t GetTextureCacheCount() const { return oTextureCache.GetCount(); }
    uint32_t GetMeshCacheCount() const { return oMeshCache.GetCount(); }
    uint32_t GetSharedTextureCount() const { return oTextureTable.GetCount(); }
    String const &GetPreloadingMapName() const { return sPreloadingMapName; }
    String const &GetPendingDownloadName() const { return sPendingDownloadName; }

private:
    friend class TerrainChunkTreeTestAccess;

    void TakeTerrainGrid();
    // Whether the nodes from `first` on form trees: indices inside the
    // arrays, distinct children after their parent filling the first slots,
    // and every chunk of the terrain under exactly one leaf.
    bool IsStructureValid(uint32_t first) const;
    Node *GetNodeFromID(uint32_t n) const { return n < aNodes.GetCount() ? aNodes[n] : nullptr; }
    uint32_t InitNode();
    void BuildRecursive(uint32_t n, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);
    void TakeChunk(Node &node);
    Object *CreateNodeObject(Box const &box) const;
    void UpdateLevels();
    void UpdateNodeLevelRecursive(uint32_t n);
    void UpdateBoundingVolumesRecursive(uint32_t n);
    void UpdateModificationFlagsRecursive(uint32_t n);
    bool UpdateRecursive(uint32_t n, Array<Object *> const &cameras);
    void AddActiveNode(uint32_t n, bool exactFirstCamera);
    static int NodeSortFunc(ActiveNode const &a, ActiveNode const &b);
    void SetNodeMapNameAt(uint32_t n, Map map, String const &name);
    // The chunk holding (x, z) and the point's place (u along Z, v along
    // X) in [0, 1] across it; false when no chunk holds that grid cell.
    bool Locate(float x, float z, uint32_t &chunk, float &u, float &v) const;

    // Streaming of node meshes and textures.
    bool NodeTexturesCanBeIgnored(uint32_t n) const;
    uint32_t ChooseBestTexturesAndUVsForActiveNode(uint32_t activeIndex);
    bool LoadNodeTextures(uint32_t n);
    bool LoadRootMap(Node &node, Map map);
    bool LoadDownloadedMap(Node &node, Map map);
    bool LoadPackMap(Node &node, Map map);
    GFXTexture *SearchForTextureWithSameCrc32(uint32_t crc) const;
    void RememberTextureWithCrc32(uint32_t crc, GFXTexture *texture);
    void ForgetTextureWithCrc32(uint32_t crc);
    void AddTextureToLRUCache(GFXTexture *texture);
    void RemoveTextureFromLRUCache(GFXTexture *) { ClearCaches(); }
    void AddMeshToLRUCache(uint32_t n, GFXMesh *mesh);
    void RemoveMeshFromLRUCache(uint32_t) { ClearCaches(); }
    GFXMesh *GetMeshFromLRUCache(uint32_t n) const;
    void UnloadNodeTexture(uint32_t n, Map map);
    void UnloadNodeAlbedoTexture(uint32_t n) { UnloadNodeTexture(n, kMapAlbedo); }
    void UnloadNodeNormalTexture(uint32_t n) { UnloadNodeTexture(n, kMapNormal); }
    void UnloadNodeLightTexture(uint32_t n) { UnloadNodeTexture(n, kMapLight); }
    void UnloadResourcesRecursive(uint32_t n);
    void HandleVisualQualityChange();
    bool BuildNodeMesh(uint32_t n);
    void DestroyNodeMesh(uint32_t n);
    void CancelPreload();

    Terrain *pTerrain = nullptr;
    Box oBox;
    uint32_t iChunkCountInX = 0;
    uint32_t iChunkCountInZ = 0;
    // Kept as a float: chunk widths that are not whole units still map
    // points to the right place.
    float fChunkWorldSize = 0.0f;
    Array<uint32_t> aRoots;
    Array<Node *> aNodes;
    Array<ActiveNode> aActiveNodes;
    IntegerHashTable<TextureInfo> oTextureTable;
    Queue<GFXTexture *> oTextureCache;
    Queue<LRUMeshInfo> oMeshCache;
    uint32_t iTextureLoadInterval = 1;
    uint32_t iUpdatesSinceLastTextureLoad = 0;
    Array<Vector3> aCameraPositions;
    Array<Frustum> aCameraFrustums;
    float fLoadedRatio = 1.0f;
    float fScreenSizeThreshold = 0.5f;
    String sPendingDownloadName;
    String sPreloadingMapName;
    String sPreloadingFilePath;
    GFXMaterial *pMaterial = nullptr;
    uint8_t iTerrainQuality = 0;
    uint8_t iDepth = 0;
    String sPackName;
    String sDataProfileName;
    String sTextureExtension = String(".dds");
};

} // namespace Tovarin::EngineCore
