/*
 * Arranges the chunks of a terrain in quadtrees, whose leaves stand for one chunk each and whose
 * inner nodes stand for blocks of chunks, and picks each frame the nodes that represent the
 * ground. Nodes live in one array and refer to each other by index, so the same numbers serve in
 * memory, in files and in copies. Build or Load fills the array; Update then walks down from the
 * roots by screen size, sorts the chosen nodes and loads their meshes and textures bit by bit.
 * Edits reach the tree through the chunks' modification flags, and the surface queries go straight
 * to the chunks' height fields.
 */
#include "scene/terrain/TerrainChunkTree.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

TerrainChunkTree::TerrainChunkTree()
{
    oTextureCache.Create(kCacheSize);
    oMeshCache.Create(kCacheSize);
    // One temporary material shared by every node mesh; without a kernel
    // (tools building trees offline) the meshes go without one.
    if (Kernel *kernel = Kernel::GetInstance(); kernel != nullptr && kernel->IsInitialized()) {
        pMaterial = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        if (pMaterial != nullptr) {
            pMaterial->SetDynLightingShadowCaster(true);
            pMaterial->SetDynLightingShadowReceiver(true);
            pMaterial->SetPreLightingReceiver(true);
            pMaterial->SetPreLightingType(2);
        }
    }
}

TerrainChunkTree::~TerrainChunkTree()
{
    // Comes before the caches are destroyed, because DestroyNodes still clears them.
    DestroyNodes();
    if (pMaterial != nullptr)
        pMaterial->Release();
    oTextureCache.Destroy();
    oMeshCache.Destroy();
}

void TerrainChunkTree::TakeTerrainGrid()
{
    oBox = pTerrain->GetBoundingBox();
    iChunkCountInX = pTerrain->GetChunkCountInX();
    iChunkCountInZ = pTerrain->GetChunkCountInZ();
    // A box 400 wide over 4 chunks gives 100. Only X is measured, and Locate uses the result along
    // Z as well, so chunks are taken to be square.
    fChunkWorldSize =
        iChunkCountInX > 0 ? Math::Abs(oBox.GetMax().x - oBox.GetMin().x) / float(iChunkCountInX) : 0.0f;
    fScreenSizeThreshold = pTerrain->GetNodeScreenSizeThreshold();
}

// Returns the index of a new node, or kNone when it cannot be allocated or stored. The array holds
// pointers, so a reference to a node stays good while more nodes are added; DestroyNodes frees
// them.
uint32_t TerrainChunkTree::InitNode()
{
    Node *node = nullptr;
    if (Memory::New(node) == nullptr)
        return kNone;
    if (aNodes.Add(node) == Array<Node *>::kInvalidIndex) {
        Memory::Delete(node);
        return kNone;
    }
    return aNodes.GetCount() - 1;
}

// A leaf takes its chunk's object (one reference), box and map names.
void TerrainChunkTree::TakeChunk(Node &node)
{
    if (pTerrain == nullptr || node.iChunk >= pTerrain->GetChunkCount())
        return;
    node.pObject = pTerrain->GetChunkObjectAt(node.iChunk);
    // This reference is the one DestroyNodes releases. Inner nodes own the object they create, so
    // both kinds are released alike.
    if (node.pObject != nullptr)
        node.pObject->AddRef();
    node.oBox = pTerrain->GetChunkBoundingBoxAt(node.iChunk);
    node.aMapNames[kMapAlbedo] = pTerrain->GetChunkAlbedoMapNameAt(node.iChunk);
    node.aMapNames[kMapNormal] = pTerrain->GetChunkNormalMapNameAt(node.iChunk);
    node.aMapNames[kMapLight] = pTerrain->GetChunkLightMapNameAt(node.iChunk);
}

// An inner node's shape object, placed at the centre of its box in X and Z.
Object *TerrainChunkTree::CreateNodeObject(Box const &box) const
{
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
    if (object == nullptr)
        return nullptr;
    Vector3 const centre((box.GetMin().x + box.GetMax().x) * 0.5f, 0.0f,
                         (box.GetMin().z + box.GetMax().z) * 0.5f);
    object->GetTransform().SetTranslation(centre, Transform::kSpaceGlobal);
    object->Update(true);
    return object;
}

// Appends to the node and root arrays, so a tree that already has nodes must go through
// DestroyNodes first, as Load does before rebuilding.
bool TerrainChunkTree::Build(Terrain *terrain)
{
    pTerrain = terrain;
    if (pTerrain == nullptr || pTerrain->GetChunkCount() == 0)
        return false;
    TakeTerrainGrid();
    // Square blocks of the smaller side; a larger side that is not a
    // multiple of it ends with one narrower root over the rows or columns
    // left, so that every chunk lies under a root.
    uint32_t const m = std::min(iChunkCountInX, iChunkCountInZ);
    uint32_t const larger = std::max(iChunkCountInX, iChunkCountInZ);
    // A grid of 4 by 10 chunks gives m = 4 and the blocks 0 to 4, 4 to 8 and 8 to 10, thus three
    // roots, the last only two chunks wide along the longer side.
    for (uint32_t start = 0; m > 0 && start < larger; start += m) {
        uint32_t const end = std::min(start + m, larger);
        uint32_t const root = InitNode();
        if (root == kNone)
            break;
        aRoots.Add(root);
        // Rows run along Z and columns along X, so the blocks follow each other in rows when Z is
        // the longer side and in columns otherwise.
        if (iChunkCountInX < iChunkCountInZ)
            BuildRecursive(root, start, end, 0, m);
        else
            BuildRecursive(root, 0, m, start, end);
    }
    UpdateLevels();
    Log::MessageF(LogCategory::kLoadSave, "Terrain quadtree built : %d nodes (total depth : %d)",
                  int(aNodes.GetCount()), int(iDepth));
    return true;
}

// Fills node n for the rows r0 to r1 and columns c0 to c1, the ends excluded. The way down divides
// the block; the way back up joins the children's boxes, which is why an inner node gets its box
// and position last.
void TerrainChunkTree::BuildRecursive(uint32_t n, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1)
{
    if (r0 + 1 >= r1 && c0 + 1 >= c1) {
        Node &leaf = *aNodes[n];
        // Chunks are numbered row by row: row 2, column 3 of a grid 4 chunks wide is chunk 11.
        leaf.iChunk = c0 + r0 * iChunkCountInX;
        TakeChunk(leaf);
        return;
    }
    // The four quarters of the block; a side that is not a power of two
    // halves into an empty range once it is one chunk wide. Only quarters
    // holding chunks become children, in quarter order from the first
    // slot, so that no node stands for nothing.
    uint32_t const r = r0 + (r1 - r0) / 2;
    uint32_t const c = c0 + (c1 - c0) / 2;
    uint32_t const quarters[4][4] = {{r0, r, c0, c}, {r, r1, c0, c}, {r0, r, c, c1}, {r, r1, c, c1}};
    aNodes[n]->pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
    uint32_t children[4] = {kNone, kNone, kNone, kNone};
    uint32_t const *ranges[4] = {};
    uint32_t count = 0;
    for (auto const &q : quarters) {
        if (q[0] >= q[1] || q[2] >= q[3])
            continue;
        // All children are created before any of them is divided, so siblings sit side by side: a
        // 2 by 2 root at index 0 has children 1 to 4. Each child also comes after its parent, as
        // IsStructureValid demands of a loaded tree.
        uint32_t const child = InitNode();
        if (child == kNone)
            break;
        aNodes[child]->iParent = n;
        aNodes[n]->aChildren[count] = child;
        children[count] = child;
        ranges[count++] = q;
    }
    for (uint32_t i = 0; i < count; ++i)
        BuildRecursive(children[i], ranges[i][0], ranges[i][1], ranges[i][2], ranges[i][3]);
    // Reached when no child could be created; there is then no box to derive.
    if (count == 0)
        return;
    Node &node = *aNodes[n];
    node.oBox = aNodes[children[0]]->oBox;
    for (uint32_t i = 1; i < count; ++i)
        node.oBox.Extend(aNodes[children[i]]->oBox);
    if (node.pObject != nullptr) {
        Vector3 const centre((node.oBox.GetMin().x + node.oBox.GetMax().x) * 0.5f, 0.0f,
                             (node.oBox.GetMin().z + node.oBox.GetMax().z) * 0.5f);
        node.pObject->GetTransform().SetTranslation(centre, Transform::kSpaceGlobal);
    }
}

void TerrainChunkTree::UpdateLevels()
{
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        UpdateNodeLevelRecursive(aRoots[r]);
    // Node 0 is the first root, which Build makes from a full square block, so no later root is
    // deeper. A block of 8 by 8 chunks has its root at level 3 and a depth of 4.
    iDepth = aRoots.IsEmpty() || aNodes.IsEmpty() ? 0 : uint8_t(aNodes[0]->iLevel + 1);
}

void TerrainChunkTree::UpdateNodeLevelRecursive(uint32_t n)
{
    // Unused child slots are passed in as well, and the null test ends the recursion for them.
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return;
    if (node->IsLeaf()) {
        node->iLevel = 0;
        return;
    }
    // One above the highest child: the children of a square block of a
    // power-of-two side are all alike, those of other blocks can differ.
    uint8_t highest = 0;
    for (uint32_t child : node->aChildren) {
        UpdateNodeLevelRecursive(child);
        if (Node const *c = GetNodeFromID(child))
            highest = std::max(highest, c->iLevel);
    }
    node->iLevel = uint8_t(highest + 1);
}

void TerrainChunkTree::UpdateBoundingVolumes()
{
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        UpdateBoundingVolumesRecursive(aRoots[r]);
}

// Children are finished before their parent, so a changed leaf box reaches the root in one pass.
// Leaf boxes themselves are taken as they are, not read again from the chunks.
void TerrainChunkTree::UpdateBoundingVolumesRecursive(uint32_t n)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr || node->IsLeaf())
        return;
    for (uint32_t child : node->aChildren)
        UpdateBoundingVolumesRecursive(child);
    bool first = true;
    for (uint32_t child : node->aChildren)
        if (Node const *c = GetNodeFromID(child)) {
            // The first child replaces the old box instead of extending it; otherwise a box could
            // grow but not shrink.
            if (first)
                node->oBox = c->oBox;
            else
                node->oBox.Extend(c->oBox);
            first = false;
        }
}

// ---- Persistence -----------------------------------------------------------

bool TerrainChunkTree::Save(File &file)
{
    // The boxes of inner nodes are written below, so they must match the leaves first.
    UpdateBoundingVolumes();
    // Counts and root indices take 16 bits, which limits a stored tree to 65535 nodes. The order
    // of the fields here has to stay in step with Load.
    file << uint16_t(aRoots.GetCount());
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        file << uint16_t(aRoots[r]);
    file << uint16_t(aNodes.GetCount());
    for (uint32_t n = 0; n < aNodes.GetCount(); ++n) {
        Node const &node = *aNodes[n];
        file << int32_t(node.iParent) << int32_t(node.iChunk) << node.iFlags;
        // A leaf's record ends here: its box, map names and object come back from the chunk
        // through TakeChunk.
        if (node.iChunk != kNone)
            continue;
        file << node.oBox.GetMin() << node.oBox.GetMax();
        file << node.aMapNames[kMapAlbedo] << node.aMapNames[kMapNormal] << node.aMapNames[kMapLight];
        for (uint32_t child : node.aChildren)
            file << int32_t(child);
    }
    return true;
}

// The terrain's chunks must be in place before this call, because leaves take their data from them
// while the record is read. Error checks in the loops stop a broken file from being read to its
// claimed count.
bool TerrainChunkTree::Load(File &file, uint8_t version, Terrain *terrain)
{
    pTerrain = terrain;
    if (pTerrain != nullptr)
        TakeTerrainGrid();
    uint16_t rootCount = 0;
    file >> rootCount;
    for (uint16_t r = 0; r < rootCount && !file.HasError(); ++r) {
        uint16_t root = 0;
        file >> root;
        aRoots.Add(root);
    }
    uint16_t nodeCount = 0;
    file >> nodeCount;
    // Nodes read from here on are the ones to validate.
    uint32_t const first = aNodes.GetCount();
    for (uint16_t i = 0; i < nodeCount && !file.HasError(); ++i) {
        uint32_t const n = InitNode();
        if (n == kNone)
            break;
        Node &node = *aNodes[n];
        int32_t parent = -1, chunk = -1;
        file >> parent >> chunk >> node.iFlags;
        node.iParent = uint32_t(parent);
        node.iChunk = uint32_t(chunk);
        // Meshes are not stored, so each node starts with its mesh due for building. Maps marked
        // unavailable when the tree was saved get another try.
        node.iFlags = (node.iFlags | kFlagMeshOutOfDate) & ~kFlagsUnavailable;
        if (node.iChunk != kNone) {
            TakeChunk(node);
            continue;
        }
        Vector3 lo, hi;
        file >> lo >> hi;
        node.oBox = Box(lo, hi);
        file >> node.aMapNames[kMapAlbedo] >> node.aMapNames[kMapNormal];
        // Older records have no light map name; reading one would shift every field after it.
        if (version >= 18)
            file >> node.aMapNames[kMapLight];
        for (uint32_t &child : node.aChildren) {
            int32_t c = -1;
            file >> c;
            child = uint32_t(c);
        }
        node.pObject = CreateNodeObject(node.oBox);
    }
    // A damaged record (indices outside the arrays, children that do not
    // come after their parent, which could make a cycle) is not walked: the
    // tree is rebuilt from the chunks instead.
    if (file.HasError() || !IsStructureValid(first)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Terrain quadtree record of '%s' is damaged: rebuilt from the chunks",
                      file.GetFilePath().GetBuffer());
        // The partly read nodes and roots must go before Build, which only appends. Without a
        // terrain the tree stays empty.
        DestroyNodes();
        if (pTerrain != nullptr)
            Build(pTerrain);
        return true;
    }
    UpdateLevels();
    // Only the roots are prepared here. Update builds the meshes of other nodes once they become
    // active.
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r) {
        BuildNodeMesh(aRoots[r]);
        LoadNodeTextures(aRoots[r]);
    }
    return true;
}

// Checks the nodes from `first` on in two passes: the links between nodes, then the cover of the
// chunks. The second pass indexes by chunk number and relies on the first having checked its
// range.
bool TerrainChunkTree::IsStructureValid(uint32_t first) const
{
    uint32_t const count = aNodes.GetCount();
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        if (aRoots[r] < first || aRoots[r] >= count || aNodes[aRoots[r]]->iParent != kNone)
            return false;
    for (uint32_t n = first; n < count; ++n) {
        Node const &node = *aNodes[n];
        // A parent must have a smaller index than its child. Indices then rise on every step down,
        // so a walk cannot come back to a node.
        if (node.iParent != kNone && (node.iParent < first || node.iParent >= n))
            return false;
        if (node.iChunk != kNone) {
            if (pTerrain != nullptr && node.iChunk >= pTerrain->GetChunkCount())
                return false;
            continue;
        }
        // The first slot is always used; blocks with a side of one chunk
        // leave the last slots empty.
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t const child = node.aChildren[k];
            if (child == kNone) {
                if (k == 0)
                    return false;
                continue;
            }
            // Used slots come first without gaps, the way BuildRecursive fills them.
            if (k > 0 && node.aChildren[k - 1] == kNone)
                return false;
            // The link must hold from both ends: the child has to name this node as its parent, so
            // two nodes cannot share a child.
            if (child <= n || child >= count || aNodes[child]->iParent != n)
                return false;
            for (uint32_t j = 0; j < k; ++j)
                if (node.aChildren[j] == child)
                    return false;
        }
    }
    // Every chunk lies under exactly one leaf: a record that leaves chunks
    // out (as trees built over grids whose longer side is not a multiple of
    // the shorter did) or names one twice would not draw the ground whole.
    if (pTerrain == nullptr)
        return true;
    Array<uint8_t> covered;
    if (covered.AddEmpty(pTerrain->GetChunkCount(), true) == Array<uint8_t>::kInvalidIndex)
        return false;
    uint32_t leaves = 0;
    for (uint32_t n = first; n < count; ++n) {
        uint32_t const chunk = aNodes[n]->iChunk;
        if (chunk == kNone)
            continue;
        // A second leaf on the same chunk would draw that ground twice.
        if (covered[chunk] != 0)
            return false;
        covered[chunk] = 1;
        ++leaves;
    }
    // With doubles ruled out and indices in range, equal counts mean full cover: five leaves over
    // six chunks fail here.
    return leaves == pTerrain->GetChunkCount();
}

// Copies the structure only; meshes and textures are left to be made anew. Indices are taken over
// unchanged, so this tree has to be empty at the start. The terrain pointer is not copied: it must
// already name this tree's own terrain, or TakeChunk leaves the leaves without object, box and
// names.
bool TerrainChunkTree::Copy(TerrainChunkTree const &other)
{
    oBox = other.oBox;
    iChunkCountInX = other.iChunkCountInX;
    iChunkCountInZ = other.iChunkCountInZ;
    fChunkWorldSize = other.fChunkWorldSize;
    fScreenSizeThreshold = other.fScreenSizeThreshold;
    for (uint32_t r = 0; r < other.aRoots.GetCount(); ++r)
        aRoots.Add(other.aRoots[r]);
    for (uint32_t n = 0; n < other.aNodes.GetCount(); ++n) {
        uint32_t const copy = InitNode();
        if (copy == kNone)
            break;
        Node const &source = *other.aNodes[n];
        Node &node = *aNodes[copy];
        node.iParent = source.iParent;
        node.iChunk = source.iChunk;
        // The copied node has no mesh yet, whatever the state of the source.
        node.iFlags = source.iFlags | kFlagMeshOutOfDate;
        if (source.iChunk != kNone) {
            TakeChunk(node);
            continue;
        }
        node.oBox = source.oBox;
        for (uint32_t m = 0; m < kMapCount; ++m)
            node.aMapNames[m] = source.aMapNames[m];
        for (uint32_t c = 0; c < 4; ++c)
            node.aChildren[c] = source.aChildren[c];
        node.pObject = CreateNodeObject(node.oBox);
    }
    UpdateLevels();
    return true;
}

// Leaves the terrain pointer and grid measures alone, so that Load can call Build right
// afterwards.
void TerrainChunkTree::DestroyNodes()
{
    ClearCaches();
    CancelPreload();
    for (uint32_t n = 0; n < aNodes.GetCount(); ++n) {
        // Textures are unloaded by node index, so the array must keep its entries until the loop
        // is done.
        for (uint32_t m = 0; m < kMapCount; ++m)
            UnloadNodeTexture(n, Map(m));
        Node *node = aNodes[n];
        if (node->pObject != nullptr)
            node->pObject->Release();
        Memory::Delete(node);
    }
    aNodes.RemoveAll();
    aRoots.RemoveAll();
    aActiveNodes.RemoveAll();
    oTextureTable.RemoveAll();
}

// ---- Per-frame selection ----------------------------------------------------

void TerrainChunkTree::Update(Array<Object *> const &cameras)
{
    if (pTerrain == nullptr || cameras.IsEmpty())
        return;
    // Positions and frustums are filled side by side, one of each per camera, because
    // AddActiveNode reads both with the same index.
    aCameraPositions.RemoveAll(false);
    aCameraFrustums.RemoveAll(false);
    for (uint32_t i = 0; i < cameras.GetCount(); ++i) {
        Object *camera = cameras[i];
        aCameraPositions.Add(camera->GetTransform().GetTranslation(Transform::kSpaceGlobal));
        ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
        aCameraFrustums.Add(attributes != nullptr ? attributes->GetFrustum() : Frustum());
    }
    oBox = pTerrain->GetBoundingBox();
    if (Scene const *scene = pTerrain->GetScene()) {
        // The pack name is looked up until one is found and then kept, while the profile name is
        // read again on each update.
        if (sPackName.IsEmpty())
            sPackName = scene->ExtractPackName(false);
        sDataProfileName = scene->GetDataProfileName();
    }
    Kernel *kernel = Kernel::GetInstance();
    GameFactory const *games = kernel != nullptr ? kernel->GetGameFactory() : nullptr;
    if (games != nullptr && games->GetGameCount() > 0) {
        // Qualities above 4 read as 4: every level then has its own textures.
        uint8_t const quality =
            uint8_t(std::min<uint32_t>(games->GetGameAt(0)->GetOption(Game::kOptionTerrainsQuality), 4));
        bool const changed = quality != iTerrainQuality;
        iTerrainQuality = quality;
        if (changed)
            HandleVisualQualityChange();
    }

    // Active nodes do not overlap and each covers at least one chunk, so the chunk count is room
    // enough.
    aActiveNodes.RemoveAll(false);
    aActiveNodes.Reserve(pTerrain->GetChunkCount());
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        if (!UpdateRecursive(aRoots[r], cameras))
            AddActiveNode(aRoots[r], false);
    // Taking the address of the first element needs a list that is not empty.
    if (!aActiveNodes.IsEmpty())
        std::sort(&aActiveNodes[0], &aActiveNodes[0] + aActiveNodes.GetCount(),
                  [](ActiveNode const &a, ActiveNode const &b) { return NodeSortFunc(a, b) < 0; });

    if (!sPendingDownloadName.IsEmpty() && kernel != nullptr &&
        kernel->GetCacheFileStatus(sPendingDownloadName) >= 1.0f)
        sPendingDownloadName.Empty();

    ++iUpdatesSinceLastTextureLoad;
    uint32_t pending = 0;
    // Thanks to the sort, visible and near nodes get the first chance at the texture load.
    for (uint32_t i = 0; i < aActiveNodes.GetCount(); ++i) {
        uint32_t const n = aActiveNodes[i].iNode;
        Node &node = *aNodes[n];
        if (node.iFlags & kFlagMeshOutOfDate)
            BuildNodeMesh(n);
        bool complete = true;
        for (uint32_t m = 0; m < kMapCount; ++m)
            complete = complete && (node.aMapNames[m].IsEmpty() || node.aTextures[m] != nullptr);
        if (complete)
            continue;
        uint32_t t = ChooseBestTexturesAndUVsForActiveNode(i);
        if (t == kNone) {
            if (NodeTexturesCanBeIgnored(n))
                continue;
            t = n;
        }
        // The interval is tested first, so no load is tried before it has passed. A successful
        // load resets the counter, which spreads loads over several updates; a node that has to
        // wait counts as pending.
        if (iUpdatesSinceLastTextureLoad >= iTextureLoadInterval && LoadNodeTextures(t))
            iUpdatesSinceLastTextureLoad = 0;
        else
            ++pending;
    }
    // With 8 active nodes and 2 pending the ratio is 0.75; with no active nodes everything counts
    // as loaded.
    fLoadedRatio = aActiveNodes.IsEmpty() ? 1.0f : 1.0f - float(pending) / float(aActiveNodes.GetCount());
}

// Returns true when the node or nodes below it have been added to the active list, and false when
// it is too small on screen for every camera. On false nothing has been added, and the caller must
// have the area covered by another node.
bool TerrainChunkTree::UpdateRecursive(uint32_t n, Array<Object *> const &cameras)
{
    Node const *node = GetNodeFromID(n);
    if (node == nullptr)
        return false;
    bool large = false;
    // One camera that sees the node large enough is sufficient, so the loop stops there.
    for (uint32_t i = 0; i < cameras.GetCount() && !large; ++i)
        if (ObjectCameraAttributes const *camera = cameras[i]->GetCameraAttributes())
            large = camera->ComputeScreenSize(node->oBox) >= fScreenSizeThreshold;
    if (!large)
        return false;
    bool results[4] = {};
    bool any = false;
    for (uint32_t c = 0; c < 4; ++c)
        if (node->aChildren[c] != kNone) {
            results[c] = UpdateRecursive(node->aChildren[c], cameras);
            any = any || results[c];
        }
    if (any) {
        // Once one child is active the parent cannot be drawn over it, so the remaining children
        // stand in for their own areas. If one of four children is divided further, the other
        // three are added whole.
        for (uint32_t c = 0; c < 4; ++c)
            if (!results[c] && node->aChildren[c] != kNone)
                AddActiveNode(node->aChildren[c], false);
        return true;
    }
    // No child is large enough, or there is none, so this node represents the whole block and the
    // resources below it can go.
    AddActiveNode(n, true);
    if (!node->IsLeaf())
        for (uint32_t child : node->aChildren)
            UnloadResourcesRecursive(child);
    return true;
}

// Records the squared distance to the nearest camera and whether at least one camera sees the box.
// The distance is measured to the node's object, or to the origin when there is none.
void TerrainChunkTree::AddActiveNode(uint32_t n, bool exactFirstCamera)
{
    Node const &node = *aNodes[n];
    ActiveNode entry;
    entry.iNode = n;
    Vector3 const position = node.pObject != nullptr
                                 ? node.pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                 : Vector3(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < aCameraPositions.GetCount(); ++i) {
        float const d = aCameraPositions[i].SqrDistTo(position);
        entry.fDistance = i == 0 ? d : std::min(entry.fDistance, d);
        // The exact frustum test is kept for the first camera and for callers that ask for it; the
        // other cases use IntersectFast.
        bool const seen = i == 0 && exactFirstCamera ? aCameraFrustums[i].Intersect(node.oBox) != 0
                                                     : aCameraFrustums[i].IntersectFast(node.oBox);
        entry.iVisible = uint8_t(entry.iVisible | (seen ? 1 : 0));
    }
    for (uint32_t m = 0; m < kMapCount; ++m)
        entry.aTextures[m] = node.aTextures[m];
    aActiveNodes.Add(entry);
}

// Visible nodes come before hidden ones, whatever the distance, and nearer before farther within
// each group: a visible node at 400 precedes a hidden one at 25.
int TerrainChunkTree::NodeSortFunc(ActiveNode const &a, ActiveNode const &b)
{
    if ((a.iVisible != 0) != (b.iVisible != 0))
        return a.iVisible != 0 ? -1 : 1;
    if (a.fDistance < b.fDistance)
        return -1;
    return a.fDistance > b.fDistance ? 1 : 0;
}

// ---- Editing ----------------------------------------------------------------

void TerrainChunkTree::UpdateModificationFlags()
{
    for (uint32_t r = 0; r < aRoots.GetCount(); ++r)
        UpdateModificationFlagsRecursive(aRoots[r]);
}

// Carries the changes of a chunk to its leaf and on to every ancestor, whose mesh and textures
// cover the same ground. The chunk's flags are cleared on the way, so each change is handled once.
void TerrainChunkTree::UpdateModificationFlagsRecursive(uint32_t n)
{
    Node *node = GetNodeFromID(n);
    if (node == nullptr)
        return;
    if (!node->IsLeaf()) {
        for (uint32_t child : node->aChildren)
            UpdateModificationFlagsRecursive(child);
        return;
    }
    if (pTerrain == nullptr || node->iChunk >= pTerrain->GetChunkCount())
        return;
    uint32_t const chunk = node->iChunk;
    // Flags are read into locals first, since the chunk's own are cleared before the work below is
    // done.
    bool const geometry = pTerrain->GetChunkGeometryModifiedFlagAt(chunk);
    bool const maps[kMapCount] = {pTerrain->GetChunkAlbedoMapModifiedFlagAt(chunk),
                                  pTerrain->GetChunkNormalMapModifiedFlagAt(chunk),
                                  pTerrain->GetChunkLightMapModifiedFlagAt(chunk)};
    if (!geometry && !maps[0] && !maps[1] && !maps[2])
        return;
    String const names[kMapCount] = {pTerrain->GetChunkAlbedoMapNameAt(chunk),
                                     pTerrain->GetChunkNormalMapNameAt(chunk),
                                     pTerrain->GetChunkLightMapNameAt(chunk)};
    static constexpr uint32_t kUnavailable[kMapCount] = {kFlagAlbedoUnavailable, kFlagNormalUnavailable,
                                                         kFlagLightUnavailable};
    // Clearing a chunk's bit drops the map's preloaded file (setting false
    // does not call back into this tree).
    if (geometry)
        pTerrain->SetChunkGeometryModifiedFlagAt(chunk, false);
    if (maps[kMapAlbedo])
        pTerrain->SetChunkAlbedoMapModifiedFlagAt(chunk, false);
    if (maps[kMapNormal])
        pTerrain->SetChunkNormalMapModifiedFlagAt(chunk, false);
    if (maps[kMapLight])
        pTerrain->SetChunkLightMapModifiedFlagAt(chunk, false);
    if (geometry) {
        ClearCaches();
        // Only marked here; Update rebuilds the mesh when the node is active.
        node->iFlags |= kFlagMeshOutOfDate;
    }
    for (uint32_t m = 0; m < kMapCount; ++m)
        if (maps[m]) {
            UnloadNodeTexture(n, Map(m));
            ClearCaches();
            node->aMapNames[m] = names[m];
            // A new map may exist where the old one did not, so loading is allowed again.
            node->iFlags &= ~kUnavailable[m];
        }
    for (uint32_t a = node->iParent; a != kNone;) {
        Node *ancestor = GetNodeFromID(a);
        if (ancestor == nullptr)
            break;
        if (geometry)
            ancestor->iFlags |= kFlagMeshOutOfDate;
        for (uint32_t m = 0; m < kMapCount; ++m)
            if (maps[m]) {
                ancestor->iFlags &= ~kUnavailable[m];
                // The ancestor keeps its map name but drops the texture, which no longer matches
                // the edited chunk.
                UnloadNodeTexture(a, Map(m));
            }
        a = ancestor->iParent;
    }
}

void TerrainChunkTree::UpdateNodesSectors()
{
    Scene *scene = pTerrain != nullptr ? pTerrain->GetScene() : nullptr;
    SceneSectorManager const *sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    if (sectors == nullptr || sectors->GetSectorCount() == 0)
        return;
    for (uint32_t n = 0; n < aNodes.GetCount(); ++n)
        sectors->UpdateObject(aNodes[n]->pObject, &aNodes[n]->oBox);
}

void TerrainChunkTree::EditionNeedsChunkMeshToBeLoaded(uint32_t chunk, bool load)
{
    for (uint32_t n = 0; n < aNodes.GetCount(); ++n)
        if (aNodes[n]->iChunk == chunk) {
            if (load)
                BuildNodeMesh(n);
            else
                DestroyNodeMesh(n);
            // A chunk lies under exactly one leaf, so the search can end at the first match.
            return;
        }
}

void TerrainChunkTree::SetNodeMapNameAt(uint32_t n, Map map, String const &name)
{
    Node *node = GetNodeFromID(n);
    // Setting the same name again keeps the loaded texture.
    if (node == nullptr || node->aMapNames[map] == name)
        return;
    if (node->aTextures[map] != nullptr)
        ClearCaches();
    UnloadNodeTexture(n, map);
    node->aMapNames[map] = name;
    // The shift works only while the unavailable flags are neighbouring bits in the order of Map,
    // starting with albedo.
    node->iFlags &= ~(kFlagAlbedoUnavailable << map);
}

// ---- Surface queries ---------------------------------------------------------

namespace {

// The grid index at the fraction t (kept to 0..1, not a number giving 0)
// of a map whose last index is `last`.
uint8_t TerrainChunkTreeGridIndex(uint32_t last, float t)
{
    // The negated test also catches values that are not numbers, for which every comparison is
    // false.
    float const f = !(t > 0.0f) ? 0.0f : t < 1.0f ? t : 1.0f;
    // Rounds down: with a last index of 16, a fraction of 0.5 gives 8 and 0.99 gives 15; only 1
    // reaches 16.
    return uint8_t(float(last) * f);
}

} // namespace

// Finds the chunk under a point and the position inside it, with u along Z and v along X. For a 4
// chunk wide grid starting at 0 with chunks of 100, x = 250 and z = 130 give column 2, row 1,
// chunk 6, u = 0.3 and v = 0.5.
bool TerrainChunkTree::Locate(float x, float z, uint32_t &chunk, float &u, float &v) const
{
    // A point that is not a number, or infinitely far, lies on no chunk.
    if (pTerrain == nullptr || iChunkCountInX == 0 || iChunkCountInZ == 0 || !(fChunkWorldSize > 0.0f) ||
        !std::isfinite(x) || !std::isfinite(z))
        return false;
    Vector3 const &lo = oBox.GetMin();
    Vector3 const &hi = oBox.GetMax();
    float const width = Math::Abs(hi.x - lo.x);
    float const depth = Math::Abs(hi.z - lo.z);
    // Points on or beyond the far edges belong to the last column or row.
    auto const cell = [](float offset, float extent, uint32_t count) {
        float const t = extent > 0.0f ? float(count) * offset / extent : 0.0f;
        // Compared as floats first: t may be far beyond any integer.
        return t > 0.0f ? (t < float(count - 1) ? uint32_t(t) : count - 1) : 0u;
    };
    uint32_t const cx = cell(x - lo.x, width, iChunkCountInX);
    uint32_t const cz = cell(z - lo.z, depth, iChunkCountInZ);
    chunk = cx + iChunkCountInX * cz;
    if (chunk >= pTerrain->GetChunkCount())
        return false;
    // Points outside the terrain are assigned to an edge chunk, but u and v are not limited: in
    // that grid x = 450 falls in column 3 with v = 1.5.
    u = (z - lo.z - fChunkWorldSize * float(cz)) / fChunkWorldSize;
    v = (x - lo.x - fChunkWorldSize * float(cx)) / fChunkWorldSize;
    return true;
}

// Gives 0 when no chunk is found or, without interpolation, when the height field is empty.
float TerrainChunkTree::GetVertexHeight(float x, float z, bool interpolate) const
{
    uint32_t chunk = 0;
    float u = 0.0f, v = 0.0f;
    if (!Locate(x, z, chunk, u, v))
        return 0.0f;
    TerrainGeometryMap const &map = *pTerrain->GetChunkGeometryMapAt(chunk);
    if (interpolate)
        return map.GetInterpolatedHeight(u, v);
    // The size is tested before subtracting, because 0 - 1 would wrap to a huge unsigned index.
    uint32_t const last = map.GetSize() > 0 ? map.GetSize() - 1u : 0u;
    return map.GetSize() == 0 ? 0.0f
                              : map.GetHeight(TerrainChunkTreeGridIndex(last, u), TerrainChunkTreeGridIndex(last, v));
}

Vector3 TerrainChunkTree::GetVertexNormal(float x, float z, bool interpolate) const
{
    uint32_t chunk = 0;
    float u = 0.0f, v = 0.0f;
    // Off the terrain the normal points straight up, so callers still receive a unit vector.
    if (!Locate(x, z, chunk, u, v))
        return Vector3(0.0f, 1.0f, 0.0f);
    TerrainGeometryMap const &map = *pTerrain->GetChunkGeometryMapAt(chunk);
    if (interpolate)
        return map.GetInterpolatedNormal(u, v);
    uint32_t const last = map.GetSize() > 0 ? map.GetSize() - 1u : 0u;
    return map.GetNormal(TerrainChunkTreeGridIndex(last, u), TerrainChunkTreeGridIndex(last, v));
}

} // namespace Tovarin::EngineCore
