// The loading half of the terrain chunk tree: node grid meshes, texture
// streaming from the packs or a download location, texture sharing by pack
// CRC-32 and the two first-in first-out caches.
#include "scene/terrain/TerrainChunkTree.h"

#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/URLEncoding.h"
#include "graphics/resources/GFXBufferStorage.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Both tables are indexed by Map value, so their entries have to follow the order of the maps in a
// node's arrays. A swapped entry would mark the wrong map as loading or missing.
constexpr uint32_t kTerrainTreePreloadingFlags[TerrainChunkTree::kMapCount] = {
    TerrainChunkTree::kFlagAlbedoPreloading, TerrainChunkTree::kFlagNormalPreloading,
    TerrainChunkTree::kFlagLightPreloading};
constexpr uint32_t kTerrainTreeUnavailableFlags[TerrainChunkTree::kMapCount] = {
    TerrainChunkTree::kFlagAlbedoUnavailable, TerrainChunkTree::kFlagNormalUnavailable,
    TerrainChunkTree::kFlagLightUnavailable};

} // namespace

// ---- Which textures a node draws with ---------------------------------------

bool TerrainChunkTree::NodeTexturesCanBeIgnored(uint32_t n) const
{
    Node const *node = GetNodeFromID(n);
    if (node == nullptr)
        return true;
    // One unavailable map is enough to drop the whole node: its other maps are not wanted either,
    // and ChooseBestTexturesAndUVsForActiveNode passes over it as well.
    if (node->iFlags & kFlagsUnavailable)
        return true;
    uint32_t const q = iTerrainQuality;
    // Below quality 4, nodes between the root and the leaves keep textures only on levels
    // divisible by 5 - q: quality 3 keeps levels 2, 4 and 6, quality 0 keeps 5 and 10. The q < 4
    // test comes first and holds the divisor at 2 or more.
    return q < 4 && !node->IsRoot() && !node->IsLeaf() && node->iLevel % (5 - q) != 0;
}

// Walks from the parent towards the root until it meets a usable ancestor whose named maps are all
// loaded, and gives the entry that ancestor's textures. The result is the last usable but
// incomplete ancestor passed on the way, so textures can be refined from coarse to fine. At
// quality 4, with levels 4 and 3 incomplete and level 2 complete, it is the level 3 node. kNone
// means that the node is a root, that no incomplete ancestor was passed, or that none was usable.
uint32_t TerrainChunkTree::ChooseBestTexturesAndUVsForActiveNode(uint32_t activeIndex)
{
    ActiveNode &entry = aActiveNodes[activeIndex];
    Node const &node = *aNodes[entry.iNode];
    if (node.IsRoot())
        return kNone;
    uint32_t const q = iTerrainQuality;
    uint32_t candidate = kNone;
    for (uint32_t a = node.iParent; a != kNone;) {
        Node const *ancestor = GetNodeFromID(a);
        if (ancestor == nullptr)
            break;
        // This is the test of NodeTexturesCanBeIgnored turned round. The two have to change
        // together, or this walk would name nodes whose textures a quality change unloads.
        bool const usable =
            (q >= 4 || ancestor->IsRoot() || ancestor->IsLeaf() || ancestor->iLevel % (5 - q) == 0) &&
            (ancestor->iFlags & kFlagsUnavailable) == 0;
        if (usable) {
            bool complete = true;
            // A map without a name counts as loaded; otherwise an ancestor that has no light map,
            // say, could not become complete.
            for (uint32_t m = 0; m < kMapCount; ++m)
                complete =
                    complete && (ancestor->aMapNames[m].IsEmpty() || ancestor->aTextures[m] != nullptr);
            if (complete) {
                for (uint32_t m = 0; m < kMapCount; ++m)
                    entry.aTextures[m] = ancestor->aTextures[m];
                Box const &nb = node.oBox;
                Box const &ab = ancestor->oBox;
                float const adx = Math::Abs(ab.GetMax().x - ab.GetMin().x);
                float const adz = Math::Abs(ab.GetMax().z - ab.GetMin().z);
                float const ndx = Math::Abs(nb.GetMax().x - nb.GetMin().x);
                float const ndz = Math::Abs(nb.GetMax().z - nb.GetMin().z);
                // U runs along Z and V along X, as in the vertices of BuildNodeMesh. For an
                // ancestor from 0 to 64 on both axes and a 16 wide node starting at x = 32, z =
                // 16, the offset is (0.25, 0.5) and the scale (0.25, 0.25). An ancestor of no
                // width leaves the entry's values as they were.
                if (adx > 0.0f && adz > 0.0f) {
                    entry.vUVOffset =
                        Vector2((nb.GetMin().z - ab.GetMin().z) / adz, (nb.GetMin().x - ab.GetMin().x) / adx);
                    entry.vUVScale = Vector2(ndz / adz, ndx / adx);
                }
                return candidate;
            }
            candidate = a;
        }
        a = ancestor->iParent;
    }
    return candidate;
}

// ---- Texture streaming ---------------------------------------------------------

bool TerrainChunkTree::LoadNodeTextures(uint32_t n)
{
    // A node below the root gets at most one texture per call, because the loop returns at the
    // first map obtained; this spreads the loading over many calls. False covers several cases:
    // still waiting, failed, or nothing left to load.
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return false;
    bool const root = node->IsRoot();
    // Roots stay out of the download path even when the terrain has a data URL; their maps come
    // through LoadRootMap.
    bool const downloads = !root && pTerrain != nullptr && !pTerrain->GetDatasURL().IsEmpty();
    bool obtained = false;
    for (uint32_t m = 0; m < kMapCount; ++m) {
        Map const map = Map(m);
        if (node->aTextures[m] != nullptr || node->aMapNames[m].IsEmpty() ||
            (node->iFlags & kTerrainTreeUnavailableFlags[m]) != 0)
            continue;
        // Map names come from the scene file and become disk paths and
        // download names: one that leaves the texture folder is never tried.
        if (!ResourceFactory::IsSafeResourceName(node->aMapNames[m]) || node->aMapNames[m].Contains(':')) {
            Log::WarningF(LogCategory::kLoadSave,
                          "Refused terrain map name '%s' : it leaves the texture folder",
                          node->aMapNames[m].GetBuffer());
            // The flag makes later calls skip this map at the test above, so the warning is not
            // logged again on each pass.
            node->iFlags |= kTerrainTreeUnavailableFlags[m];
            continue;
        }
        // LoadRootMap stands on the left of the || so that it still runs for the second and third
        // map once one has been obtained.
        if (root) {
            // Roots fetch every missing map in one call.
            obtained = LoadRootMap(*node, map) || obtained;
            continue;
        }
        if (downloads) {
            if (LoadDownloadedMap(*node, map))
                return true;
            continue;
        }
        // One pack file is preloaded at a time. While a name is held here, only a map of that name
        // goes on to LoadPackMap; the others wait until the slot is emptied.
        if (!sPreloadingMapName.IsEmpty() && sPreloadingMapName != node->aMapNames[m])
            continue;
        if (LoadPackMap(*node, map))
            return true;
    }
    return obtained;
}

// Gets the map from the resource factory directly, without the preloading steps of LoadPackMap. No
// CRC is recorded, so SearchForTextureWithSameCrc32 does not offer a root's texture to other
// nodes.
bool TerrainChunkTree::LoadRootMap(Node &node, Map map)
{
    Kernel *kernel = Kernel::GetInstance();
    String name = kernel->GetPackName();
    name += node.aMapNames[map];
    auto *texture = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypeTexture, name, String(), false));
    if (texture == nullptr) {
        node.iFlags |= kTerrainTreeUnavailableFlags[map];
        return false;
    }
    // The node keeps the reference that came with GetResource, and UnloadNodeTexture releases it.
    // The cache adds one of its own.
    node.aTextures[map] = texture;
    AddTextureToLRUCache(texture);
    return true;
}

// One download at a time: a map starts it, and the map whose name begins the
// pending name takes the texture once the cache holds the file.
bool TerrainChunkTree::LoadDownloadedMap(Node &node, Map map)
{
    Kernel *kernel = Kernel::GetInstance();
    String const &name = node.aMapNames[map];
    // The pending name is emptied before the result is looked at, so a failed load frees the
    // download slot just as a good one does.
    auto fetch = [&]() {
        auto *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->GetResource(Resource::kTypeTexture, name, String(), false));
        sPendingDownloadName.Empty();
        if (texture == nullptr) {
            node.iFlags |= kTerrainTreeUnavailableFlags[map];
            return false;
        }
        node.aTextures[map] = texture;
        AddTextureToLRUCache(texture);
        return true;
    };
    if (sPendingDownloadName.IsEmpty()) {
        sPendingDownloadName = name;
        sPendingDownloadName += sTextureExtension;
        // As read here, a negative status means the cache has no such file yet, below 1 that it is
        // still arriving, and 1 or more that it is complete. At 0.4 the name stays pending and a
        // later call asks again.
        float const status = kernel->GetCacheFileStatus(sPendingDownloadName);
        if (status < 0.0f) {
            // The name is made safe for the address; a local file address
            // is opened by the cache as the path it spells.
            String url = pTerrain->GetDatasURL();
            url += "Resources/Textures/";
            url += url.BeginsBy("file://") ? sPendingDownloadName : URLEncodePath(sPendingDownloadName);
            kernel->AddCacheFile(sPendingDownloadName, url, String(), false);
            return false;
        }
        if (status < 1.0f)
            return false;
        return fetch();
    }
    // A map other than the pending one leaves the slot alone and tries again on a later call. The
    // length test comes first so that Left is not asked for more characters than there are.
    if (sPendingDownloadName.GetLength() < name.GetLength() ||
        sPendingDownloadName.Left(name.GetLength()) != name)
        return false;
    float const status = kernel->GetCacheFileStatus(sPendingDownloadName);
    // The download has already been asked for at this point, so a negative status now counts as a
    // failure: the slot is freed for the next map and this one is given up.
    if (status < 0.0f) {
        sPendingDownloadName.Empty();
        node.iFlags |= kTerrainTreeUnavailableFlags[map];
        return false;
    }
    return status >= 1.0f && fetch();
}

// Moves one map a step further on each call. In order, it shares a loaded texture with the same
// CRC, takes one the factory already holds, gives up on a rejected file, waits for a running
// preload, turns a finished preload into a texture, or starts a new preload. True is returned only
// when the node has received its texture in this call.
bool TerrainChunkTree::LoadPackMap(Node &node, Map map)
{
    Kernel *kernel = Kernel::GetInstance();
    FileManager *files = kernel->GetFileManager();
    ResourceFactory *factory = kernel->GetResourceFactory();
    String const &name = node.aMapNames[map];
    uint32_t const unavailable = kTerrainTreeUnavailableFlags[map];
    uint32_t const preloading = kTerrainTreePreloadingFlags[map];
    // Frees the preload slot by forgetting the names, without touching the file manager;
    // CancelPreload is the one that also withdraws the file.
    auto stopPreloading = [&]() {
        sPreloadingMapName.Empty();
        sPreloadingFilePath.Empty();
    };
    // Takes over a reference the caller already holds. That is why the shared texture gets an
    // AddRef first, while one fresh from GetResource does not.
    auto take = [&](GFXTexture *texture, uint32_t crc) {
        node.aTextures[map] = texture;
        node.aCRCs[map] = crc;
        RememberTextureWithCrc32(crc, texture);
    };

    // The pushed pack name feeds the GetPackName calls below. Every branch runs on to the
    // PopPackName at the end; an early return in between would leave the wrong pack on top of the
    // stack.
    kernel->PushPackName(sPackName);
    String path = kernel->GetWorkPath();
    path += kernel->GetPackName();
    path += factory->GetRootDirectory();
    path += factory->GetDirectory(Resource::kTypeTexture);
    path += name;
    // With a profile the file name gains a suffix before the extension: name "hill" and profile
    // "low" give "hill@low" plus the extension. The resource name built below has no suffix, since
    // the profile is passed to the factory separately.
    if (!sDataProfileName.IsEmpty()) {
        path += "@";
        path += sDataProfileName;
    }
    path += sTextureExtension;
    String fullName = kernel->GetPackName();
    fullName += name;

    bool obtained = false;
    // Without a file manager the CRC is 0, which the three sharing methods treat as no CRC, so
    // nothing is shared.
    uint32_t const crc = files != nullptr ? files->GetCRCInPackFile(path) : 0;
    if (GFXTexture *shared = SearchForTextureWithSameCrc32(crc)) {
        shared->AddRef();
        take(shared, crc);
        stopPreloading();
        obtained = true;
    } else if (factory->IsResourceLoaded(Resource::kTypeTexture, fullName, sDataProfileName)) {
        auto *texture = static_cast<GFXTexture *>(
            factory->GetResource(Resource::kTypeTexture, fullName, sDataProfileName, false));
        if (texture != nullptr) {
            take(texture, crc);
            AddTextureToLRUCache(texture);
            obtained = true;
        }
        stopPreloading();
    } else if (files == nullptr || files->IsFileRejected(path)) {
        node.iFlags = (node.iFlags | unavailable) & ~preloading;
        stopPreloading();
    } else if (files->IsFilePreloading(path)) {
        // Wait for the file manager.
    } else if (files->IsFilePreloaded(path)) {
        // Flag and slot are cleared before the texture is created, so that the next map can start
        // preloading whether or not this one succeeds.
        node.iFlags &= ~preloading;
        stopPreloading();
        auto *texture = static_cast<GFXTexture *>(
            factory->GetResource(Resource::kTypeTexture, fullName, String(), false));
        if (texture != nullptr) {
            take(texture, crc);
            AddTextureToLRUCache(texture);
            obtained = true;
        } else
            node.iFlags |= unavailable;
    } else if (files->PreloadFile(path)) {
        // The slot is claimed only after the file manager has accepted the file. From then on
        // LoadNodeTextures holds back pack maps with other names.
        sPreloadingMapName = name;
        sPreloadingFilePath = path;
        node.iFlags |= preloading;
    } else {
        node.iFlags = (node.iFlags | unavailable) & ~preloading;
        stopPreloading();
    }
    kernel->PopPackName();
    return obtained;
}

// ---- Sharing by CRC-32 ------------------------------------------------------------

GFXTexture *TerrainChunkTree::SearchForTextureWithSameCrc32(uint32_t crc) const
{
    if (crc == 0)
        return nullptr;
    TextureInfo const *info = oTextureTable.Get(crc);
    return info != nullptr ? info->pTexture : nullptr;
}

// The count is the number of node maps using the texture; the table itself takes no reference. Its
// pointer stays valid because each counted map holds a reference until ForgetTextureWithCrc32 has
// run. Two nodes with the same CRC bring the count to 2, and the entry goes when both have
// unloaded.
void TerrainChunkTree::RememberTextureWithCrc32(uint32_t crc, GFXTexture *texture)
{
    if (crc == 0)
        return;
    if (TextureInfo *info = oTextureTable.Get(crc)) {
        ++info->iCount;
        return;
    }
    oTextureTable.Add(crc, TextureInfo{texture, 1});
}

void TerrainChunkTree::ForgetTextureWithCrc32(uint32_t crc)
{
    if (crc == 0)
        return;
    TextureInfo *info = oTextureTable.Get(crc);
    if (info == nullptr)
        return;
    if (--info->iCount == 0)
        oTextureTable.Remove(crc);
}

// ---- Caches ------------------------------------------------------------------------

void TerrainChunkTree::AddTextureToLRUCache(GFXTexture *texture)
{
    // A texture already in the cache keeps its place, so eviction follows the first entry and not
    // the last use. A cache of size 0 is left alone, as it would have no first element to evict.
    if (texture == nullptr || oTextureCache.Contains(texture) || oTextureCache.GetSize() == 0)
        return;
    // Only the cache's own reference is dropped; a texture that a node still holds lives on.
    if (oTextureCache.IsFull()) {
        (*oTextureCache.GetFirst())->Release();
        oTextureCache.PopFirst();
    }
    texture->AddRef();
    oTextureCache.PushBack(texture);
}

void TerrainChunkTree::AddMeshToLRUCache(uint32_t n, GFXMesh *mesh)
{
    // There is no test for a node already present, unlike for textures: BuildNodeMesh looks the
    // node up first and adds a mesh only on a miss.
    if (mesh == nullptr || oMeshCache.GetSize() == 0)
        return;
    if (oMeshCache.IsFull()) {
        oMeshCache.GetFirst()->pMesh->Release();
        oMeshCache.PopFirst();
    }
    mesh->AddRef();
    oMeshCache.PushBack(LRUMeshInfo{n, mesh});
}

// The pointer is lent without a reference. A caller that keeps it has to call AddRef before a
// later insertion can evict the mesh.
GFXMesh *TerrainChunkTree::GetMeshFromLRUCache(uint32_t n) const
{
    for (uint32_t i = 0; i < oMeshCache.GetCount(); ++i)
        if (oMeshCache.GetAt(i)->iNode == n)
            return oMeshCache.GetAt(i)->pMesh;
    return nullptr;
}

// Nodes keep their textures, since they hold references of their own. Once the mesh cache is
// empty, BuildNodeMesh samples the terrain heights again instead of reusing earlier vertices.
void TerrainChunkTree::ClearCaches()
{
    while (!oTextureCache.IsEmpty()) {
        (*oTextureCache.GetFirst())->Release();
        oTextureCache.PopFirst();
    }
    while (!oMeshCache.IsEmpty()) {
        oMeshCache.GetFirst()->pMesh->Release();
        oMeshCache.PopFirst();
    }
}

// ---- Unloading ----------------------------------------------------------------------

void TerrainChunkTree::CancelPreload()
{
    if (sPreloadingFilePath.IsEmpty() && sPreloadingMapName.IsEmpty())
        return;
    if (FileManager *files = Kernel::GetInstance()->GetFileManager()) {
        // The file may still be on its way or already be waiting to be used, so it is withdrawn
        // from both states.
        files->RemovePreloadingFile(sPreloadingFilePath);
        files->RemovePreloadedFile(sPreloadingFilePath);
    }
    sPreloadingFilePath.Empty();
    sPreloadingMapName.Empty();
}

void TerrainChunkTree::UnloadNodeTexture(uint32_t n, Map map)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return;
    // This comes before the texture test because a map that is still preloading has no texture yet
    // and would otherwise return with its preload running.
    if (!node->aMapNames[map].IsEmpty() && node->aMapNames[map] == sPreloadingMapName) {
        CancelPreload();
        node->iFlags &= ~kTerrainTreePreloadingFlags[map];
    }
    if (node->aTextures[map] == nullptr)
        return;
    // The table entry is counted down before the reference is released, so the table does not name
    // a texture that may just have been freed. Zeroing the CRC keeps a second unload from counting
    // down twice.
    ForgetTextureWithCrc32(node->aCRCs[map]);
    node->aCRCs[map] = 0;
    node->aTextures[map]->Release();
    node->aTextures[map] = nullptr;
}

// Detaches the mesh and marks the node for BuildNodeMesh. A copy in the mesh cache stays, so the
// next build may attach the same vertices; after a height change ClearCaches is needed too.
void TerrainChunkTree::DestroyNodeMesh(uint32_t n)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return;
    if (node->pObject != nullptr)
        if (ObjectShapeAttributes *shape = node->pObject->GetShapeAttributes())
            if (GFXMeshInstance *instance = shape->GetMeshInstance())
                instance->SetMesh(nullptr);
    node->iFlags |= kFlagMeshOutOfDate;
}

void TerrainChunkTree::UnloadResourcesRecursive(uint32_t n)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return;
    DestroyNodeMesh(n);
    for (uint32_t m = 0; m < kMapCount; ++m)
        UnloadNodeTexture(n, Map(m));
    if (!node->IsLeaf())
        for (uint32_t child : node->aChildren)
            UnloadResourcesRecursive(child);
}

// This only unloads; textures that a higher quality adds are left to later LoadNodeTextures calls.
// Nodes with an unavailable map lose their remaining maps here at any quality.
void TerrainChunkTree::HandleVisualQualityChange()
{
    for (uint32_t n = 0; n < aNodes.GetCount(); ++n)
        if (NodeTexturesCanBeIgnored(n))
            for (uint32_t m = 0; m < kMapCount; ++m)
                UnloadNodeTexture(n, Map(m));
}

// ---- Node meshes ---------------------------------------------------------------------

bool TerrainChunkTree::BuildNodeMesh(uint32_t n)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr || (node->iFlags & kFlagMeshOutOfDate) == 0)
        return true;
    // A cached mesh gets an extra reference to match the one a new mesh starts with, so the single
    // Release near the end suits both paths.
    GFXMesh *mesh = GetMeshFromLRUCache(n);
    if (mesh != nullptr)
        mesh->AddRef();
    else {
        mesh = static_cast<GFXMesh *>(
            Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        if (mesh == nullptr || pTerrain == nullptr) {
            if (mesh != nullptr)
                mesh->Release();
            // The flag is cleared although nothing was built, which stops the attempt from being
            // repeated until DestroyNodeMesh sets it again.
            node->iFlags &= ~kFlagMeshOutOfDate;
            return true;
        }
        AddMeshToLRUCache(n, mesh);
        GFXMeshSubset *subset = mesh->CreateSubset();
        // At least one cell, because N is a divisor for the spacing and the texture coordinates.
        uint32_t const N = std::max<uint32_t>(pTerrain->GetChunkSize(), 1u);
        uint32_t const V = N + 1;
        bool const inner = !node->IsLeaf();
        // Nodes over blocks whose sides differ (grids whose sides are not
        // powers of two) space their grid apart along each axis. The grid
        // spans the node's box exactly, centred on its object, whatever the
        // box's width.
        float const s = Math::Abs(node->oBox.GetMax().x - node->oBox.GetMin().x) / float(N);
        float const sz = Math::Abs(node->oBox.GetMax().z - node->oBox.GetMin().z) / float(N);
        // A box 64 wide with N = 32 gives s = 2 and o = -32, so the vertices run from -32 to 32
        // around the object.
        float const o = -0.5f * float(N) * s;
        float const oz = -0.5f * float(N) * sz;
        Vector3 const centre = node->pObject != nullptr
                                   ? node->pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                   : Vector3(0.0f, 0.0f, 0.0f);
        // With N = 32 there are 33 * 33 = 1089 grid vertices plus 132 for the skirts, and 6144 +
        // 768 = 6912 indices. Above 65535 vertices the indices take 4 bytes: N = 254 gives 65025
        // vertices for a leaf but 66045 with skirts.
        uint32_t const vertexCount = V * V + (inner ? 4 * V : 0);
        uint32_t const indexCount = 6 * N * N + (inner ? 24 * N : 0);
        GFXVertexBuffer *vb = nullptr;
        GFXIndexBuffer *ib = nullptr;
        if (subset != nullptr &&
            GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXBufferStorage::kUsageStatic, 0,
                                    vertexCount, &vb) &&
            GFXIndexBuffer::Create(vertexCount > 0xFFFF ? 4 : 2, GFXBufferStorage::kUsageStatic, 0,
                                   indexCount, &ib) &&
            vb->Lock(GFXBufferStorage::kLockWrite, 0, 0, GFXBufferStorage::kLockOptionNone)) {
            float const floorY = oBox.GetMin().y;
            // Heights and normals are sampled at world positions, while the vertices store x and z
            // relative to the object.
            auto gridPoint = [&](uint32_t i, uint32_t j, float &h, Vector3 &normal) {
                float const wx = centre.x + o + s * float(i);
                float const wz = centre.z + oz + sz * float(j);
                h = GetVertexHeight(wx, wz, false);
                normal = GetVertexNormal(wx, wz, false);
            };
            for (uint32_t i = 0; i <= N; ++i)
                for (uint32_t j = 0; j <= N; ++j) {
                    float h = 0.0f;
                    Vector3 normal;
                    gridPoint(i, j, h, normal);
                    uint32_t const v = j + i * V;
                    vb->SetPosition(v, o + s * float(i), h, oz + sz * float(j));
                    vb->SetNormal(v, normal.x, normal.y, normal.z);
                    vb->SetTexCoord(v, 0, float(j) / float(N), float(i) / float(N));
                }
            if (inner)
                // Skirts A (j = 0), B (j = N), C (i = 0), D (i = N), 10 units
                // deep, never below the terrain's lowest point.
                for (uint32_t skirt = 0; skirt < 4; ++skirt)
                    for (uint32_t k = 0; k <= N; ++k) {
                        uint32_t const i = skirt < 2 ? k : (skirt == 2 ? 0 : N);
                        uint32_t const j = skirt < 2 ? (skirt == 0 ? 0 : N) : k;
                        float h = 0.0f;
                        Vector3 normal;
                        gridPoint(i, j, h, normal);
                        float const t = float(k) / float(N);
                        // Each skirt vertex repeats the texture coordinates of the grid edge above
                        // it, so the edge colour runs straight down.
                        float const uv[4][2] = {{0.0f, t}, {1.0f, t}, {t, 0.0f}, {t, 1.0f}};
                        // The skirts follow the grid in blocks of V vertices. With N = 32, skirt 2
                        // and k = 5 give i = 0, j = 5 and v = 1089 + 66 + 5 = 1160.
                        uint32_t const v = V * V + skirt * V + k;
                        vb->SetPosition(v, o + s * float(i), std::max(h - 10.0f, floorY), oz + sz * float(j));
                        vb->SetNormal(v, normal.x, normal.y, normal.z);
                        vb->SetTexCoord(v, 0, uv[skirt][0], uv[skirt][1]);
                    }
            vb->Unlock();
            if (ib->Lock(GFXBufferStorage::kLockWrite, 0, 0, GFXBufferStorage::kLockOptionNone)) {
                uint32_t next = 0;
                auto put = [&](uint32_t a, uint32_t b, uint32_t c) {
                    ib->SetIndex(next++, a);
                    ib->SetIndex(next++, b);
                    ib->SetIndex(next++, c);
                };
                // Takes j before i, the reverse of gridPoint; the numbering has to match v = j + i
                // * V above.
                auto g = [V](uint32_t j, uint32_t i) { return j + i * V; };
                for (uint32_t j = 0; j < N; ++j)
                    for (uint32_t i = 0; i < N; ++i) {
                        put(g(j, i), g(j + 1, i), g(j + 1, i + 1));
                        put(g(j + 1, i + 1), g(j, i + 1), g(j, i));
                    }
                if (inner) {
                    uint32_t const A = V * V, B = A + V, C = B + V, D = C + V;
                    // Two triangles on each of the four sides make the 24 indices per step counted
                    // above. Opposite sides list their corners in opposite order, so that each
                    // skirt faces outwards with the same winding as the upward facing grid.
                    for (uint32_t k = 0; k < N; ++k) {
                        put(g(0, k), A + k + 1, A + k);
                        put(A + k + 1, g(0, k), g(0, k + 1));
                        put(g(N, k), B + k, B + k + 1);
                        put(B + k + 1, g(N, k + 1), g(N, k));
                        put(g(k, 0), C + k, C + k + 1);
                        put(C + k + 1, g(k + 1, 0), g(k, 0));
                        put(g(k, N), D + k + 1, D + k);
                        put(g(k + 1, N), D + k + 1, g(k, N));
                    }
                }
                ib->Unlock();
            }
            subset->SetVB(vb);
            subset->SetIB(ib);
            subset->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
            mesh->ComputeBoundingVolumes();
        }
        // Drops the references obtained from Create. This also covers the case where the first
        // buffer was made and a later step failed.
        if (vb != nullptr)
            vb->Release();
        if (ib != nullptr)
            ib->Release();
    }
    if (node->pObject != nullptr)
        if (ObjectShapeAttributes *shape = node->pObject->GetShapeAttributes()) {
            GFXMeshInstance *instance = shape->GetMeshInstance();
            if (instance != nullptr)
                instance->SetMesh(mesh);
            else if (shape->CreateMeshInstance(mesh))
                instance = shape->GetMeshInstance();
            if (instance != nullptr) {
                instance->SetMaterial(0, pMaterial);
                instance->SetRenderOption(GFXMeshInstance::kRenderOptionDynamicOccluder, true);
            }
            node->pObject->Update(true);
        }
    // Gives up this method's own reference; from here on the mesh depends on those held by its
    // users and the cache.
    mesh->Release();
    node->iFlags &= ~kFlagMeshOutOfDate;
    return true;
}

} // namespace Tovarin::EngineCore
