#include "scene/terrain/TerrainChunkTree.h"
#include "TempFolder.h"
#include "client/ClientFileCache.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/FileTestSupport.h"
#include "files/PakFile.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Frustum.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/resources/TextureTestSupport.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {

// Reaches the tree's streaming operations, which the terrain calls from
// inside its update only.
class TerrainChunkTreeTestAccess
{
public:
    explicit TerrainChunkTreeTestAccess(TerrainChunkTree &tree) : oTree(tree) {}
    bool CanBeIgnored(uint32_t n) const { return oTree.NodeTexturesCanBeIgnored(n); }
    void SetQuality(uint8_t q) { oTree.iTerrainQuality = q; }
    uint32_t Choose(uint32_t active) { return oTree.ChooseBestTexturesAndUVsForActiveNode(active); }
    void SetTexture(uint32_t n, TerrainChunkTree::Map map, GFXTexture *t, uint32_t crc = 0)
    {
        t->AddRef();
        oTree.aNodes[n]->aTextures[map] = t;
        oTree.aNodes[n]->aCRCs[map] = crc;
        oTree.RememberTextureWithCrc32(crc, t);
    }
    void Unload(uint32_t n, TerrainChunkTree::Map map) { oTree.UnloadNodeTexture(n, map); }
    void Cache(GFXTexture *t) { oTree.AddTextureToLRUCache(t); }
    GFXTexture *Shared(uint32_t crc) const { return oTree.SearchForTextureWithSameCrc32(crc); }
    void ActivateOnly(uint32_t n)
    {
        oTree.aActiveNodes.RemoveAll(false);
        TerrainChunkTree::ActiveNode entry;
        entry.iNode = n;
        oTree.aActiveNodes.Add(entry);
    }
    void SetFlags(uint32_t n, uint32_t flags) { oTree.aNodes[n]->iFlags = flags; }
    bool BuildMesh(uint32_t n) { return oTree.BuildNodeMesh(n); }
    void DestroyMesh(uint32_t n) { oTree.DestroyNodeMesh(n); }
    GFXMesh *MeshFromCache(uint32_t n) { return oTree.GetMeshFromLRUCache(n); }
    // How many node maps use the texture recorded under the CRC-32.
    uint32_t SharedCount(uint32_t crc) const
    {
        TerrainChunkTree::TextureInfo const *info = oTree.oTextureTable.Get(crc);
        return info != nullptr ? info->iCount : 0;
    }
    bool LoadTextures(uint32_t n) { return oTree.LoadNodeTextures(n); }

private:
    TerrainChunkTree &oTree;
};

namespace {

using TerrainTest::BuildGrid;

float TerrainTreeFlat(float, float) { return 0.0f; }

// Saves the tree record to the path and returns the bytes written.
std::string SaveTreeRecord(TerrainChunkTree &tree, std::string const &path)
{
    File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
    EXPECT_TRUE(tree.Save(file));
    EXPECT_TRUE(file.Close());
    return FileTestSupport::ReadAll(path);
}

class TerrainChunkTreeTest : public KernelTest::KernelFixture
{
protected:
    void TearDown() override
    {
        for (Object *camera : aCameras)
            camera->Release();
        KernelFixture::TearDown();
    }
    Object *NewCamera(Vector3 const &at)
    {
        Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
        EXPECT_NE(camera, nullptr);
        camera->GetCameraAttributes()->SetFrustum(TerrainTest::BoxFrustum(
            Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
        camera->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        aCameras.push_back(camera);
        return camera;
    }
    static Array<Object *> List(std::vector<Object *> const &cameras)
    {
        Array<Object *> list;
        for (Object *camera : cameras)
            list.Add(camera);
        return list;
    }
    GFXTexture *NewTexture()
    {
        auto *t = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture));
        EXPECT_NE(t, nullptr);
        return t;
    }

    std::vector<Object *> aCameras;
};

// Chunk and child arrangement over square, wide, tall and single-chunk
// grids: the roots, the levels, the depth and the leaves' chunks.
TEST_F(TerrainChunkTreeTest, BuildsQuadtreesOverTheChunkGrid)
{
    struct Case
    {
        uint32_t columns, rows, roots, nodes, depth;
        std::vector<std::vector<uint32_t>> rootChunks; // chunks under each root
    } const cases[] = {
        {4, 4, 1, 21, 3, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
        {4, 2, 2, 10, 2, {{0, 1, 4, 5}, {2, 3, 6, 7}}}, // roots side by side along X
        {2, 4, 2, 10, 2, {{0, 1, 2, 3}, {4, 5, 6, 7}}}, // roots stacked along Z
        {1, 1, 1, 1, 1, {{0}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Terrain terrain;
        BuildGrid(terrain, c.columns, c.rows, 8.0f, 3, TerrainTreeFlat);
        TerrainChunkTree const &tree = terrain.GetChunkTree();
        ASSERT_EQ(tree.GetRootNodeCount(), c.roots);
        EXPECT_EQ(tree.GetNodeCount(), c.nodes);
        EXPECT_EQ(tree.GetDepth(), c.depth);
        for (uint32_t r = 0; r < c.roots; ++r) {
            std::set<uint32_t> chunks;
            std::vector<uint32_t> stack = {tree.GetRootNodeAt(r)};
            while (!stack.empty()) {
                uint32_t const n = stack.back();
                stack.pop_back();
                if (tree.GetNodeChunkAt(n) != TerrainChunkTree::kNone) {
                    EXPECT_EQ(tree.GetNodeLevelAt(n), 0);
                    EXPECT_TRUE(chunks.insert(tree.GetNodeChunkAt(n)).second);
                    EXPECT_EQ(tree.GetNodeObjectAt(n), terrain.GetChunkObjectAt(tree.GetNodeChunkAt(n)));
                    continue;
                }
                // Four consecutive children, each one level below; the box
                // is their union.
                uint32_t const first = tree.GetNodeChildAt(n, 0);
                Box box = tree.GetNodeAABBoxAt(first);
                for (uint32_t k = 0; k < 4; ++k) {
                    uint32_t const child = tree.GetNodeChildAt(n, k);
                    EXPECT_EQ(child, first + k);
                    EXPECT_EQ(tree.GetNodeParentAt(child), n);
                    EXPECT_EQ(tree.GetNodeLevelAt(child) + 1, tree.GetNodeLevelAt(n));
                    box.Extend(tree.GetNodeAABBoxAt(child));
                    stack.push_back(child);
                }
                EXPECT_EQ(tree.GetNodeAABBoxAt(n).GetMin(), box.GetMin());
                EXPECT_EQ(tree.GetNodeAABBoxAt(n).GetMax(), box.GetMax());
                Vector3 const at =
                    tree.GetNodeObjectAt(n)->GetTransform().GetTranslation(Transform::kSpaceGlobal);
                EXPECT_FLOAT_EQ(at.x, (box.GetMin().x + box.GetMax().x) * 0.5f);
                EXPECT_FLOAT_EQ(at.z, (box.GetMin().z + box.GetMax().z) * 0.5f);
            }
            EXPECT_EQ(std::vector<uint32_t>(chunks.begin(), chunks.end()), c.rootChunks[r]);
        }
    }
}

// The active nodes equal the recursive definition for one and two cameras,
// cover each root's area exactly once, and are sorted visible first, nearest
// first.
TEST_F(TerrainChunkTreeTest, SelectsTheCoarsestNodesSmallEnoughForEveryCamera)
{
    Terrain terrain;
    BuildGrid(terrain, 8, 4, 8.0f, 3, TerrainTreeFlat);
    terrain.GetChunkTree().SetScreenSizeThreshold(0.5f);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    auto large = [&](uint32_t n, std::vector<Object *> const &cameras) {
        for (Object *camera : cameras)
            if (camera->GetCameraAttributes()->ComputeScreenSize(tree.GetNodeAABBoxAt(n)) >= 0.5f)
                return true;
        return false;
    };
    // The definition: a node is active when it is large and none of its
    // children is, or when it is not large and its parent is large with at
    // least one large child; a root that is not large is active.
    std::function<void(uint32_t, std::vector<Object *> const &, std::set<uint32_t> &)> expect =
        [&](uint32_t n, std::vector<Object *> const &cameras, std::set<uint32_t> &out) {
            bool anyChild = false;
            if (tree.GetNodeChunkAt(n) == TerrainChunkTree::kNone)
                for (uint32_t k = 0; k < 4; ++k)
                    anyChild = anyChild || large(tree.GetNodeChildAt(n, k), cameras);
            if (!anyChild) {
                out.insert(n);
                return;
            }
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t const child = tree.GetNodeChildAt(n, k);
                if (large(child, cameras))
                    expect(child, cameras, out);
                else
                    out.insert(child);
            }
        };
    Object *near = NewCamera(Vector3(4.0f, 6.0f, 4.0f));
    Object *other = NewCamera(Vector3(60.0f, 3.0f, 28.0f));
    Object *far = NewCamera(Vector3(2000.0f, 500.0f, 2000.0f));
    for (std::vector<Object *> const &cameras :
         {std::vector<Object *>{near}, std::vector<Object *>{near, other}, std::vector<Object *>{far}}) {
        terrain.Update(List(cameras));
        std::set<uint32_t> expected;
        for (uint32_t r = 0; r < tree.GetRootNodeCount(); ++r)
            if (large(tree.GetRootNodeAt(r), cameras))
                expect(tree.GetRootNodeAt(r), cameras, expected);
            else
                expected.insert(tree.GetRootNodeAt(r));
        std::set<uint32_t> got;
        for (uint32_t i = 0; i < tree.GetActiveNodeCount(); ++i)
            got.insert(tree.GetActiveNodeAt(i));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.size(), tree.GetActiveNodeCount());
        // Each chunk lies under exactly one active node.
        for (uint32_t chunk = 0; chunk < terrain.GetChunkCount(); ++chunk) {
            uint32_t leaf = 0;
            while (tree.GetNodeChunkAt(leaf) != chunk)
                ++leaf;
            uint32_t covering = 0;
            for (uint32_t n = leaf; n != TerrainChunkTree::kNone; n = tree.GetNodeParentAt(n))
                covering += got.count(n);
            EXPECT_EQ(covering, 1u) << "chunk " << chunk;
        }
        for (uint32_t i = 1; i < tree.GetActiveNodeCount(); ++i) {
            bool const a = tree.GetActiveNodeVisibleAt(i - 1), b = tree.GetActiveNodeVisibleAt(i);
            EXPECT_TRUE(a > b ||
                        (a == b && tree.GetActiveNodeDistanceAt(i - 1) <= tree.GetActiveNodeDistanceAt(i)));
        }
    }
    // Far away every root is small: the active nodes are the roots.
    EXPECT_EQ(tree.GetActiveNodeCount(), tree.GetRootNodeCount());
    // An empty camera list leaves the last selection alone.
    terrain.Update(Array<Object *>());
    EXPECT_EQ(tree.GetActiveNodeCount(), tree.GetRootNodeCount());
}

// Node meshes: a leaf's grid and an inner node's grid with skirts, heights
// from the terrain below each vertex.
TEST_F(TerrainChunkTreeTest, NodeMeshesHaveTheirGridAndSkirts)
{
    Terrain terrain;
    terrain.SetChunkSize(16);
    BuildGrid(terrain, 2, 2, 32.0f, 17, [](float x, float z) { return 0.25f * x + 0.5f * z; });
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    uint32_t const root = tree.GetRootNodeAt(0);
    uint32_t const leaf = tree.GetNodeChildAt(root, 3);
    struct Case
    {
        uint32_t node, vertices, indices;
    } const cases[] = {{leaf, 289, 1536}, {root, 357, 1920}};
    for (Case const &c : cases) {
        access.SetFlags(c.node, TerrainChunkTree::kFlagMeshOutOfDate);
        ASSERT_TRUE(access.BuildMesh(c.node));
        EXPECT_EQ(tree.GetNodeFlagsAt(c.node) & TerrainChunkTree::kFlagMeshOutOfDate, 0u);
        GFXMeshInstance *instance = tree.GetNodeObjectAt(c.node)->GetShapeAttributes()->GetMeshInstance();
        ASSERT_NE(instance, nullptr);
        GFXMeshSubset *subset = instance->GetMesh()->GetSubsetAt(0);
        EXPECT_EQ(subset->GetVB()->GetVertexCount(), c.vertices);
        EXPECT_EQ(subset->GetIB()->GetIndexCount(), c.indices);
        EXPECT_EQ(instance->GetMaterial(0), tree.GetMaterial());
    }
    EXPECT_EQ(tree.GetMeshCacheCount(), 2u);
}

// A node mesh spans its node's box whatever the chunk's width: a width
// that is no multiple of the chunk size, or below it, spaces the grid by
// the width over the 16 steps, centred on the node.
TEST_F(TerrainChunkTreeTest, NodeMeshesSpanTheirNodeWhateverTheChunkWidth)
{
    for (float width : {32.0f, 20.0f, 8.0f}) {
        SCOPED_TRACE(width);
        Terrain terrain;
        terrain.SetChunkSize(16);
        BuildGrid(terrain, 1, 1, width, 17, TerrainTreeFlat);
        TerrainChunkTree &tree = terrain.GetChunkTree();
        TerrainChunkTreeTestAccess access(tree);
        uint32_t const node = tree.GetRootNodeAt(0);
        access.SetFlags(node, TerrainChunkTree::kFlagMeshOutOfDate);
        ASSERT_TRUE(access.BuildMesh(node));
        GFXVertexBuffer *vb = tree.GetNodeObjectAt(node)
                                  ->GetShapeAttributes()
                                  ->GetMeshInstance()
                                  ->GetMesh()
                                  ->GetSubsetAt(0)
                                  ->GetVB();
        ASSERT_TRUE(vb->Lock(GFXBufferStorage::kLockRead, 0, 0, GFXBufferStorage::kLockOptionNone));
        float const half = width / 2.0f, step = width / 16.0f;
        struct Corner
        {
            uint32_t vertex;
            float x, z;
        } const corners[] = {
            {0, -half, -half},         // i = 0, j = 0
            {1, -half, -half + step},  // i = 0, j = 1
            {17, -half + step, -half}, // i = 1, j = 0
            {17 * 17 - 1, half, half}, // i = 16, j = 16
        };
        for (Corner const &c : corners) {
            Vector3 const p = vb->GetPosition(c.vertex);
            EXPECT_FLOAT_EQ(p.x, c.x) << c.vertex;
            EXPECT_FLOAT_EQ(p.z, c.z) << c.vertex;
        }
        vb->Unlock();
    }
}

// The vertices and indices of the meshes above, worked by hand. Chunks are
// 32 units wide with 16 quads a side and heights 0.25x + 0.5z. The leaf is the
// chunk whose centre is (48, 48): spacing 2, first vertex 16 units off the
// centre, heights 24 + i/2 + j for the X step i and the Z step j. The root
// covers all four chunks around (32, 32): spacing 4, heights i + 2j, and its
// skirts hang 10 below the edge but never under the lowest height, 0.
TEST_F(TerrainChunkTreeTest, NodeMeshVerticesSkirtsAndIndicesFollowTheGrid)
{
    Terrain terrain;
    terrain.SetChunkSize(16);
    BuildGrid(terrain, 2, 2, 32.0f, 17, [](float x, float z) { return 0.25f * x + 0.5f * z; });
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    uint32_t const root = tree.GetRootNodeAt(0);
    uint32_t const leaf = tree.GetNodeChildAt(root, 3);
    struct VertexCase
    {
        char const *sName;
        uint32_t node, vertex;
        Vector3 position;
        Vector2 uv;
    } const vertices[] = {
        {"leaf first vertex", leaf, 0, Vector3(-16.0f, 24.0f, -16.0f), Vector2(0.0f, 0.0f)},
        {"leaf one Z step", leaf, 1, Vector3(-16.0f, 25.0f, -14.0f), Vector2(1.0f / 16.0f, 0.0f)},
        {"leaf one X step", leaf, 17, Vector3(-14.0f, 24.5f, -16.0f), Vector2(0.0f, 1.0f / 16.0f)},
        {"leaf X step 3, Z step 5", leaf, 56, Vector3(-10.0f, 30.5f, -6.0f),
         Vector2(5.0f / 16.0f, 3.0f / 16.0f)},
        {"leaf last vertex", leaf, 288, Vector3(16.0f, 48.0f, 16.0f), Vector2(1.0f, 1.0f)},
        {"root X step 2, Z step 7", root, 41, Vector3(-24.0f, 16.0f, -4.0f),
         Vector2(7.0f / 16.0f, 2.0f / 16.0f)},
        {"skirt A under X step 12", root, 289 + 12, Vector3(16.0f, 2.0f, -32.0f),
         Vector2(0.0f, 12.0f / 16.0f)},
        {"skirt B under X step 3", root, 289 + 17 + 3, Vector3(-20.0f, 25.0f, 32.0f),
         Vector2(1.0f, 3.0f / 16.0f)},
        {"skirt C under Z step 3, clamped", root, 289 + 34 + 3, Vector3(-32.0f, 0.0f, -20.0f),
         Vector2(3.0f / 16.0f, 0.0f)},
        {"skirt D under Z step 2", root, 289 + 51 + 2, Vector3(32.0f, 10.0f, -24.0f),
         Vector2(2.0f / 16.0f, 1.0f)},
    };
    struct IndexCase
    {
        char const *sName;
        uint32_t node, first;
        uint32_t indices[6];
    } const triangles[] = {
        {"first grid quad", leaf, 0, {0, 1, 18, 18, 17, 0}},
        {"second quad steps along X", leaf, 6, {17, 18, 35, 35, 34, 17}},
        {"first quad of the second Z step", leaf, 96, {1, 2, 19, 19, 18, 1}},
        {"skirt A at k = 0", root, 1536, {0, 290, 289, 290, 0, 17}},
        {"skirt B at k = 0", root, 1542, {16, 306, 307, 307, 33, 16}},
        {"skirt C at k = 0", root, 1548, {0, 323, 324, 324, 1, 0}},
        {"skirt D at k = 0", root, 1554, {272, 341, 340, 273, 341, 272}},
        {"skirt A at k = 1", root, 1560, {17, 291, 290, 291, 17, 34}},
        {"skirt B at k = 1", root, 1566, {33, 307, 308, 308, 50, 33}},
        {"skirt C at k = 1", root, 1572, {1, 324, 325, 325, 2, 1}},
        {"skirt D at k = 1", root, 1578, {273, 342, 341, 274, 342, 273}},
    };
    for (uint32_t node : {leaf, root}) {
        access.SetFlags(node, TerrainChunkTree::kFlagMeshOutOfDate);
        ASSERT_TRUE(access.BuildMesh(node));
        GFXMeshSubset *subset =
            tree.GetNodeObjectAt(node)->GetShapeAttributes()->GetMeshInstance()->GetMesh()->GetSubsetAt(0);
        GFXVertexBuffer *vb = subset->GetVB();
        GFXIndexBuffer *ib = subset->GetIB();
        ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
        ASSERT_TRUE(ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone));
        for (VertexCase const &c : vertices) {
            if (c.node != node)
                continue;
            SCOPED_TRACE(c.sName);
            Vector3 const p = vb->GetPosition(c.vertex);
            EXPECT_NEAR(p.x, c.position.x, 1e-4f);
            EXPECT_NEAR(p.y, c.position.y, 1e-4f);
            EXPECT_NEAR(p.z, c.position.z, 1e-4f);
            Vector2 const uv = vb->GetTexCoord(c.vertex, 0);
            EXPECT_NEAR(uv.x, c.uv.x, 1e-6f);
            EXPECT_NEAR(uv.y, c.uv.y, 1e-6f);
            Vector3 const normal = vb->GetNormal(c.vertex);
            EXPECT_NEAR(normal.y, 1.0f, 1e-4f) << "the chunks' normals point up";
        }
        for (IndexCase const &c : triangles) {
            if (c.node != node)
                continue;
            SCOPED_TRACE(c.sName);
            for (uint32_t k = 0; k < 6; ++k)
                EXPECT_EQ(ib->GetIndex(c.first + k), c.indices[k]) << k;
        }
        vb->Unlock();
        ib->Unlock();
    }
}

// Texture borrowing from the nearest complete ancestor, and the quality
// rule for which levels stream their own maps.
TEST_F(TerrainChunkTreeTest, NodesBorrowAncestorTexturesWithOffsetAndScale)
{
    Terrain terrain;
    BuildGrid(terrain, 4, 4, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    uint32_t const root = tree.GetRootNodeAt(0);
    GFXTexture *texture = NewTexture();
    tree.SetNodeAlbedoMapNameAt(root, String("RootAlbedo"));
    access.SetTexture(root, TerrainChunkTree::kMapAlbedo, texture);
    struct Case
    {
        uint32_t child;
        Vector2 offset, scale;
    } const cases[] = {
        {0, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f)}, // low Z, low X quarter
        {1, Vector2(0.5f, 0.0f), Vector2(0.5f, 0.5f)},
        {2, Vector2(0.0f, 0.5f), Vector2(0.5f, 0.5f)},
        {3, Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f)}, // high Z, high X quarter
    };
    access.SetQuality(4);
    for (Case const &c : cases) {
        uint32_t const node = tree.GetNodeChildAt(root, c.child);
        tree.SetNodeAlbedoMapNameAt(node, String("Own"));
        access.ActivateOnly(node);
        EXPECT_EQ(access.Choose(0), TerrainChunkTree::kNone);
        EXPECT_EQ(tree.GetActiveNodeAlbedoMapAt(0), texture);
        EXPECT_EQ(tree.GetActiveNodeUVOffsetAt(0), c.offset) << c.child;
        EXPECT_EQ(tree.GetActiveNodeUVScaleAt(0), c.scale) << c.child;
    }
    // A grandchild under a parent still without textures: the parent is the
    // candidate to fetch next, the root's textures are drawn meanwhile.
    uint32_t const parent = tree.GetNodeChildAt(root, 3);
    uint32_t const grandchild = tree.GetNodeChildAt(parent, 0);
    access.ActivateOnly(grandchild);
    EXPECT_EQ(access.Choose(0), parent);
    EXPECT_EQ(tree.GetActiveNodeUVScaleAt(0), Vector2(0.25f, 0.25f));
    EXPECT_EQ(tree.GetActiveNodeUVOffsetAt(0), Vector2(0.5f, 0.5f));

    // Quality rule on a 4x4 tree (levels 2, 1, 0): inner non-root nodes of
    // level 1 are skipped at quality 3 (1 mod 2 = 1) and streamed at 4.
    for (uint8_t q : {uint8_t(3), uint8_t(4)}) {
        access.SetQuality(q);
        EXPECT_EQ(access.CanBeIgnored(parent), q == 3) << int(q);
        EXPECT_FALSE(access.CanBeIgnored(root));
        EXPECT_FALSE(access.CanBeIgnored(grandchild));
    }
    access.SetFlags(grandchild, TerrainChunkTree::kFlagNormalUnavailable);
    EXPECT_TRUE(access.CanBeIgnored(grandchild));

    // Names that would leave the texture folder are never tried: the map is
    // marked unavailable at once and nothing is preloaded.
    for (char const *name : {"../../secret", "/etc/passwd", "a\\b", "http://host/x"}) {
        access.SetFlags(parent, 0);
        tree.SetNodeAlbedoMapNameAt(parent, String(name));
        EXPECT_FALSE(access.LoadTextures(parent)) << name;
        EXPECT_EQ(tree.GetNodeFlagsAt(parent), TerrainChunkTree::kFlagAlbedoUnavailable) << name;
        EXPECT_TRUE(tree.GetPreloadingMapName().IsEmpty());
    }
    texture->Release();
}

// Textures shared by CRC stay until their last node lets them go; the
// texture cache drops its oldest entry at the 93rd.
TEST_F(TerrainChunkTreeTest, SharedTexturesAndTheTextureCache)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    GFXTexture *shared = NewTexture();
    uint32_t const base = shared->GetRefCount();
    uint32_t const a = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 0);
    uint32_t const b = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 1);
    tree.SetNodeAlbedoMapNameAt(a, String("Same"));
    tree.SetNodeAlbedoMapNameAt(b, String("Same"));
    access.SetTexture(a, TerrainChunkTree::kMapAlbedo, shared, 0xABCD);
    access.SetTexture(b, TerrainChunkTree::kMapAlbedo, shared, 0xABCD);
    EXPECT_EQ(access.Shared(0xABCD), shared);
    EXPECT_EQ(access.Shared(0), nullptr);
    access.Unload(a, TerrainChunkTree::kMapAlbedo);
    EXPECT_EQ(access.Shared(0xABCD), shared);
    EXPECT_EQ(tree.GetNodeTextureAt(b, TerrainChunkTree::kMapAlbedo), shared);
    access.Unload(b, TerrainChunkTree::kMapAlbedo);
    EXPECT_EQ(access.Shared(0xABCD), nullptr);
    EXPECT_EQ(shared->GetRefCount(), base);

    std::vector<GFXTexture *> textures;
    for (int i = 0; i < 93; ++i)
        textures.push_back(NewTexture());
    for (int i = 0; i < 92; ++i)
        access.Cache(textures[i]);
    access.Cache(textures[0]); // already cached: nothing
    EXPECT_EQ(tree.GetTextureCacheCount(), 92u);
    uint32_t const held = textures[0]->GetRefCount();
    access.Cache(textures[92]);
    EXPECT_EQ(tree.GetTextureCacheCount(), 92u);
    EXPECT_EQ(textures[0]->GetRefCount(), held - 1);
    tree.ClearCaches();
    EXPECT_EQ(tree.GetTextureCacheCount(), 0u);
    for (GFXTexture *t : textures)
        t->Release();
    shared->Release();
}

// The tree record: what a load reads back saves to the same bytes; loading
// clears the unavailable bits and marks meshes out of date; light map names
// are read only from version 18.
TEST_F(TerrainChunkTreeTest, TheTreeRecordRoundTrips)
{
    TestSupport::TempFolder folder;
    Terrain source;
    BuildGrid(source, 4, 4, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = source.GetChunkTree();
    uint32_t const inner = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 2);
    tree.SetNodeAlbedoMapNameAt(inner, String("A"));
    tree.SetNodeNormalMapNameAt(inner, String("N"));
    tree.SetNodeLightMapNameAt(inner, String("L"));
    TerrainChunkTreeTestAccess(tree).SetFlags(inner, TerrainChunkTree::kFlagAlbedoUnavailable);
    auto save = [&](TerrainChunkTree &t, std::string const &name) {
        return SaveTreeRecord(t, folder / name);
    };
    auto load = [&](Terrain &target, std::string const &name, uint8_t version) {
        BuildGrid(target, 4, 4, 8.0f, 3, TerrainTreeFlat);
        target.GetChunkTree().DestroyNodes();
        File file;
        EXPECT_TRUE(file.OpenForLoad((folder / name).c_str(), true));
        EXPECT_TRUE(target.GetChunkTree().Load(file, version, &target));
    };
    save(tree, "first.bin");
    Terrain once, twice;
    load(once, "first.bin", 18);
    TerrainChunkTree &loaded = once.GetChunkTree();
    ASSERT_EQ(loaded.GetNodeCount(), tree.GetNodeCount());
    EXPECT_EQ(loaded.GetDepth(), tree.GetDepth());
    EXPECT_EQ(loaded.GetNodeFlagsAt(inner), TerrainChunkTree::kFlagMeshOutOfDate);
    EXPECT_EQ(std::string(loaded.GetNodeLightMapNameAt(inner).GetBuffer()), "L");
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
        EXPECT_EQ(loaded.GetNodeAABBoxAt(n).GetMin(), tree.GetNodeAABBoxAt(n).GetMin());
        EXPECT_EQ(loaded.GetNodeAABBoxAt(n).GetMax(), tree.GetNodeAABBoxAt(n).GetMax());
    }
    std::string const second = save(loaded, "second.bin");
    load(twice, "second.bin", 18);
    EXPECT_EQ(save(twice.GetChunkTree(), "third.bin"), second);

    // Version 17 has no light map names: a record written without them
    // reads whole and leaves them empty.
    {
        File file;
        ASSERT_TRUE(file.OpenForSave((folder / "old.bin").c_str(), true));
        file << uint16_t(tree.GetRootNodeCount());
        for (uint32_t r = 0; r < tree.GetRootNodeCount(); ++r)
            file << uint16_t(tree.GetRootNodeAt(r));
        file << uint16_t(tree.GetNodeCount());
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            file << int32_t(tree.GetNodeParentAt(n)) << int32_t(tree.GetNodeChunkAt(n)) << uint32_t(0);
            if (tree.GetNodeChunkAt(n) != TerrainChunkTree::kNone)
                continue;
            file << tree.GetNodeAABBoxAt(n).GetMin() << tree.GetNodeAABBoxAt(n).GetMax();
            file << tree.GetNodeAlbedoMapNameAt(n) << tree.GetNodeNormalMapNameAt(n);
            for (uint32_t k = 0; k < 4; ++k)
                file << int32_t(tree.GetNodeChildAt(n, k));
        }
        ASSERT_TRUE(file.Close());
    }
    Terrain old;
    load(old, "old.bin", 17);
    ASSERT_EQ(old.GetChunkTree().GetNodeCount(), tree.GetNodeCount());
    EXPECT_TRUE(old.GetChunkTree().GetNodeLightMapNameAt(inner).IsEmpty());
    EXPECT_EQ(std::string(old.GetChunkTree().GetNodeNormalMapNameAt(inner).GetBuffer()), "N");
    EXPECT_EQ(old.GetChunkTree().GetNodeChildAt(inner, 3), tree.GetNodeChildAt(inner, 3));
}

// A record whose indices would leave the arrays or make a cycle is not
// walked: the tree is rebuilt from the chunks.
TEST_F(TerrainChunkTreeTest, DamagedRecordsAreRebuiltFromTheChunks)
{
    TestSupport::TempFolder folder;
    // A 2x2 grid: root 0 with leaves 1..4 on chunks 0..3.
    struct Case
    {
        char const *what;
        uint16_t root;
        int32_t leafChunk;
        int32_t children[4];
    } const cases[] = {
        {"root past the nodes", 9, 0, {1, 2, 3, 4}},   {"child naming its parent", 0, 0, {1, 2, 3, 0}},
        {"same child twice", 0, 0, {1, 2, 2, 4}},      {"chunk past the chunks", 0, 7, {1, 2, 3, 4}},
        {"child past the nodes", 0, 0, {1, 2, 3, 40}}, {"a chunk under two leaves", 0, 0, {1, 2, 3, 4}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = folder / "damaged.bin";
        {
            File file;
            ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
            file << uint16_t(1) << c.root << uint16_t(5);
            file << int32_t(-1) << int32_t(-1) << uint32_t(0) << Vector3(0.0f, 0.0f, 0.0f)
                 << Vector3(16.0f, 0.0f, 16.0f) << String() << String() << String();
            for (int32_t child : c.children)
                file << child;
            for (int32_t leaf = 0; leaf < 4; ++leaf)
                file << int32_t(0) << (leaf == 3 ? c.leafChunk : leaf) << uint32_t(0);
            ASSERT_TRUE(file.Close());
        }
        Terrain terrain;
        BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
        TerrainChunkTree &tree = terrain.GetChunkTree();
        tree.DestroyNodes();
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_TRUE(tree.Load(file, 39, &terrain));
        ASSERT_EQ(tree.GetNodeCount(), 5u);
        ASSERT_EQ(tree.GetRootNodeCount(), 1u);
        EXPECT_EQ(tree.GetDepth(), 2);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(tree.GetNodeChunkAt(tree.GetNodeChildAt(0, k)), k == 1 ? 2u : k == 2 ? 1u : k);
    }
}

// The terrain lists the roots' loaded textures and the other nodes' map
// names, the names only when textures go into the pack.
TEST_F(TerrainChunkTreeTest, TerrainReferencesTheTreeTextures)
{
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    uint32_t const root = tree.GetRootNodeAt(0);
    tree.SetNodeAlbedoMapNameAt(root, String("RootName"));
    tree.SetNodeNormalMapNameAt(tree.GetNodeChildAt(root, 1), String("Leaf1"));
    GFXTexture *texture = NewTexture();
    TerrainChunkTreeTestAccess(tree).SetTexture(root, TerrainChunkTree::kMapLight, texture);
    auto names = [&](bool onlyModified) {
        ResourceRefList found;
        terrain.SearchReferencedResources(Resource::kTypeTexture, found, onlyModified, false);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < found.GetCount(); ++i)
            out.push_back(found[i].GetName().GetBuffer());
        return out;
    };
    std::string const rootTexture = texture->GetName().GetBuffer();
    EXPECT_EQ(names(false), (std::vector<std::string>{rootTexture, "Leaf1"}));
    terrain.SetExcludeTexturesFromPack(true);
    EXPECT_EQ(names(false), (std::vector<std::string>{rootTexture}));
    EXPECT_EQ(names(true), std::vector<std::string>{});
    texture->Release();
}

// Grids whose sides are not powers of two (or whose longer side is not a
// multiple of the shorter) halve into ranges without chunks: no node
// stands for such a range, every chunk lies under exactly one root, each
// node's box is the union of its chunks' boxes, node meshes span their own
// box on both axes, and the saved record loads as it was, not rebuilt.
TEST_F(TerrainChunkTreeTest, GridsWhoseSidesAreNotPowersOfTwoHaveNoEmptyNodes)
{
    TestSupport::TempFolder folder;
    struct Case
    {
        uint32_t columns, rows, roots, depth;
    } const cases[] = {{3, 5, 2, 3}, {6, 2, 3, 2}, {3, 3, 1, 3}, {5, 2, 3, 2}, {6, 4, 2, 3}, {2, 3, 2, 2}};
    // Raised ground: a box reaching down to the origin shows at once.
    auto ground = [](float x, float z) { return 20.0f + 0.25f * x + 0.5f * z; };
    auto save = [&](TerrainChunkTree &tree, std::string const &name) {
        return SaveTreeRecord(tree, folder / name);
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Terrain terrain;
        terrain.SetChunkSize(4);
        BuildGrid(terrain, c.columns, c.rows, 8.0f, 5, ground);
        TerrainChunkTree &tree = terrain.GetChunkTree();
        ASSERT_EQ(tree.GetRootNodeCount(), c.roots);
        EXPECT_EQ(tree.GetDepth(), c.depth);
        std::multiset<uint32_t> covered;
        // The chunks under a node, each checked on the way down.
        std::function<std::set<uint32_t>(uint32_t)> walk = [&](uint32_t n) {
            std::set<uint32_t> chunks;
            if (tree.GetNodeChunkAt(n) != TerrainChunkTree::kNone) {
                EXPECT_EQ(tree.GetNodeChildAt(n, 0), TerrainChunkTree::kNone);
                chunks.insert(tree.GetNodeChunkAt(n));
                covered.insert(tree.GetNodeChunkAt(n));
                return chunks;
            }
            uint32_t const first = tree.GetNodeChildAt(n, 0);
            EXPECT_NE(first, TerrainChunkTree::kNone) << "node " << n << " has neither chunk nor child";
            if (first == TerrainChunkTree::kNone)
                return chunks;
            bool ended = false;
            uint32_t used = 0, highest = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t const child = tree.GetNodeChildAt(n, k);
                if (child == TerrainChunkTree::kNone) {
                    ended = true;
                    continue;
                }
                EXPECT_FALSE(ended) << "gap among the children of node " << n;
                EXPECT_EQ(child, first + k);
                EXPECT_EQ(tree.GetNodeParentAt(child), n);
                std::set<uint32_t> const below = walk(child);
                chunks.insert(below.begin(), below.end());
                highest = std::max<uint32_t>(highest, tree.GetNodeLevelAt(child));
                ++used;
            }
            EXPECT_GE(used, 2u);
            EXPECT_EQ(tree.GetNodeLevelAt(n), highest + 1) << "node " << n;
            Box box = terrain.GetChunkBoundingBoxAt(*chunks.begin());
            for (uint32_t chunk : chunks)
                box.Extend(terrain.GetChunkBoundingBoxAt(chunk));
            EXPECT_EQ(tree.GetNodeAABBoxAt(n).GetMin(), box.GetMin()) << "node " << n;
            EXPECT_EQ(tree.GetNodeAABBoxAt(n).GetMax(), box.GetMax()) << "node " << n;
            return chunks;
        };
        for (uint32_t r = 0; r < tree.GetRootNodeCount(); ++r)
            walk(tree.GetRootNodeAt(r));
        std::multiset<uint32_t> all;
        for (uint32_t chunk = 0; chunk < terrain.GetChunkCount(); ++chunk)
            all.insert(chunk);
        EXPECT_EQ(covered, all);

        // The record loads as saved, not rebuilt; loading marks meshes out
        // of date, so the loaded tree's own record is read back the same.
        auto load = [&](Terrain &target, std::string const &name) {
            target.SetChunkSize(4);
            BuildGrid(target, c.columns, c.rows, 8.0f, 5, ground);
            target.GetChunkTree().DestroyNodes();
            File file;
            ASSERT_TRUE(file.OpenForLoad((folder / name).c_str(), true));
            EXPECT_TRUE(target.GetChunkTree().Load(file, 18, &target));
        };
        save(tree, "tree.bin");
        Terrain loaded, reloaded;
        Lines().clear();
        load(loaded, "tree.bin");
        for (TestSupport::LogLine const &line : Lines())
            EXPECT_NE(line.level, 'W') << line.text;
        TerrainChunkTree &again = loaded.GetChunkTree();
        ASSERT_EQ(again.GetNodeCount(), tree.GetNodeCount());
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            EXPECT_EQ(again.GetNodeChunkAt(n), tree.GetNodeChunkAt(n));
            EXPECT_EQ(again.GetNodeLevelAt(n), tree.GetNodeLevelAt(n));
            EXPECT_EQ(again.GetNodeAABBoxAt(n).GetMin(), tree.GetNodeAABBoxAt(n).GetMin());
            EXPECT_EQ(again.GetNodeAABBoxAt(n).GetMax(), tree.GetNodeAABBoxAt(n).GetMax());
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(again.GetNodeChildAt(n, k), tree.GetNodeChildAt(n, k));
        }
        EXPECT_EQ(again.GetDepth(), tree.GetDepth());
        std::string const second = save(again, "again.bin");
        load(reloaded, "again.bin");
        EXPECT_EQ(save(reloaded.GetChunkTree(), "third.bin"), second);

        // Each node mesh spans its node's box on X and on Z.
        TerrainChunkTreeTestAccess access(tree);
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            ASSERT_TRUE(access.BuildMesh(n));
            GFXMeshInstance *instance = tree.GetNodeObjectAt(n)->GetShapeAttributes()->GetMeshInstance();
            ASSERT_NE(instance, nullptr);
            GFXVertexBuffer *vb = instance->GetMesh()->GetSubsetAt(0)->GetVB();
            ASSERT_TRUE(vb->Lock(GFXBufferStorage::kLockRead, 0, 0, GFXBufferStorage::kLockOptionNone));
            Box span;
            for (uint32_t v = 0; v < vb->GetVertexCount(); ++v) {
                Vector3 const p = vb->GetPosition(v);
                if (v == 0)
                    span = Box(p, p);
                else
                    span.AddPoint(p);
            }
            vb->Unlock();
            Box const &box = tree.GetNodeAABBoxAt(n);
            EXPECT_FLOAT_EQ(span.GetMax().x - span.GetMin().x, box.GetMax().x - box.GetMin().x)
                << "node " << n;
            EXPECT_FLOAT_EQ(span.GetMax().z - span.GetMin().z, box.GetMax().z - box.GetMin().z)
                << "node " << n;
        }
    }
}

// Records written for grids whose sides are not powers of two by builds
// that made nodes over no chunk, or left the rows past the last square block
// out, are rebuilt from the chunks, which then lie under the tree whole.
TEST_F(TerrainChunkTreeTest, EarlierRecordsOfOtherGridsAreRebuilt)
{
    TestSupport::TempFolder folder;
    struct RecordNode
    {
        int32_t parent, chunk; // an inner node when chunk is -1
        int32_t children[4];
    };
    struct Case
    {
        char const *what;
        uint32_t columns, rows;
        std::vector<RecordNode> nodes; // node 0 is the one root
    } const cases[] = {
        // Empty ranges made nodes with neither chunk nor children.
        {"3x3 with empty nodes",
         3,
         3,
         {{-1, -1, {1, 2, 3, 4}},
          {0, 0, {}},
          {0, -1, {5, 6, 7, 8}},
          {0, -1, {9, 10, 11, 12}},
          {0, -1, {13, 14, 15, 16}},
          {2, -1, {-1, -1, -1, -1}},
          {2, -1, {-1, -1, -1, -1}},
          {2, 3, {}},
          {2, 6, {}},
          {3, -1, {-1, -1, -1, -1}},
          {3, 1, {}},
          {3, -1, {-1, -1, -1, -1}},
          {3, 2, {}},
          {4, 4, {}},
          {4, 7, {}},
          {4, 5, {}},
          {4, 8, {}}}},
        // One root over the first two rows; the third row is in no node.
        {"2x3 leaving a row out",
         2,
         3,
         {{-1, -1, {1, 2, 3, 4}}, {0, 0, {}}, {0, 2, {}}, {0, 1, {}}, {0, 3, {}}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = folder / "earlier.bin";
        {
            File file;
            ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
            file << uint16_t(1) << uint16_t(0) << uint16_t(c.nodes.size());
            for (RecordNode const &node : c.nodes) {
                file << node.parent << node.chunk << uint32_t(0);
                if (node.chunk >= 0)
                    continue;
                file << Vector3(0.0f, 0.0f, 0.0f) << Vector3(24.0f, 0.0f, 24.0f) << String() << String()
                     << String();
                for (int32_t child : node.children)
                    file << child;
            }
            ASSERT_TRUE(file.Close());
        }
        Terrain built, terrain;
        BuildGrid(built, c.columns, c.rows, 8.0f, 3, TerrainTreeFlat);
        BuildGrid(terrain, c.columns, c.rows, 8.0f, 3, TerrainTreeFlat);
        TerrainChunkTree &tree = terrain.GetChunkTree();
        tree.DestroyNodes();
        Lines().clear();
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_TRUE(tree.Load(file, 39, &terrain));
        EXPECT_TRUE(TestSupport::HasWarningContaining(Lines(), "damaged: rebuilt from the chunks"));
        TerrainChunkTree const &fresh = built.GetChunkTree();
        ASSERT_EQ(tree.GetNodeCount(), fresh.GetNodeCount());
        EXPECT_EQ(tree.GetRootNodeCount(), fresh.GetRootNodeCount());
        std::multiset<uint32_t> chunks;
        for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
            EXPECT_EQ(tree.GetNodeChunkAt(n), fresh.GetNodeChunkAt(n));
            if (tree.GetNodeChunkAt(n) != TerrainChunkTree::kNone)
                chunks.insert(tree.GetNodeChunkAt(n));
        }
        EXPECT_EQ(chunks.size(), c.columns * c.rows);
        EXPECT_EQ(std::set<uint32_t>(chunks.begin(), chunks.end()).size(), c.columns * c.rows);
    }
}

// Copying keeps the structure, levels and depth, and builds nothing.
TEST_F(TerrainChunkTreeTest, CopyKeepsTheStructure)
{
    Terrain source;
    BuildGrid(source, 4, 4, 8.0f, 3, TerrainTreeFlat);
    Terrain target;
    BuildGrid(target, 4, 4, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &copy = target.GetChunkTree();
    copy.DestroyNodes();
    ASSERT_TRUE(copy.Copy(source.GetChunkTree()));
    TerrainChunkTree const &tree = source.GetChunkTree();
    ASSERT_EQ(copy.GetNodeCount(), tree.GetNodeCount());
    EXPECT_EQ(copy.GetDepth(), tree.GetDepth());
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
        EXPECT_EQ(copy.GetNodeLevelAt(n), tree.GetNodeLevelAt(n));
        EXPECT_EQ(copy.GetNodeChunkAt(n), tree.GetNodeChunkAt(n));
        EXPECT_NE(copy.GetNodeFlagsAt(n) & TerrainChunkTree::kFlagMeshOutOfDate, 0u);
        if (copy.GetNodeChunkAt(n) != TerrainChunkTree::kNone) {
            EXPECT_EQ(copy.GetNodeObjectAt(n), target.GetChunkObjectAt(copy.GetNodeChunkAt(n)));
        }
    }
}

// Streaming against the kernel's own file manager, resource factory and
// download cache: texture files on disk, in a mounted pack, and behind a
// file address the cache copies from.
class TerrainStreamingTest : public TextureTestSupport::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        sWork = oFolder / "work/";
        kernel->SetWorkPath(String(sWork.c_str()));
        ResourceFactory const *factory = kernel->GetResourceFactory();
        sTextures = std::string(factory->GetRootDirectory().GetBuffer()) +
                    factory->GetDirectory(Resource::kTypeTexture).GetBuffer();
    }
    void TearDown() override
    {
        pCache.reset();
        TextureTest::TearDown();
    }

    static std::string Text(TextureTestSupport::Bytes const &bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }
    // Where the tree looks for a map of the work path's own data.
    std::string MapPath(std::string const &name) const { return sWork + sTextures + name + ".dds"; }
    void PutMap(std::string const &folder, std::string const &name, uint32_t side)
    {
        oFolder.Put("work/" + folder + sTextures + name + ".dds", Text(TextureTestSupport::DDSFile(side)));
    }
    // A pack holding the maps, handed to the file manager, which owns it.
    void MountPack(std::vector<std::pair<std::string, uint32_t>> const &maps)
    {
        Kpx::PakWriter writer;
        for (auto const &[name, side] : maps)
            writer.AddEntry(sTextures + name + ".dds", TextureTestSupport::DDSFile(side));
        std::string const path = oFolder / "maps.kpx";
        std::string error;
        ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
        auto *pack = new PakFile;
        ASSERT_TRUE(pack->LoadPakFile(path.c_str(), false, nullptr, "", 0, nullptr, false));
        pack->SetUsePakSystem(true);
        kernel->GetFileManager()->AddPakFile(pack);
    }
    // Runs frames of the file manager until `done` holds.
    bool RunFramesUntil(std::function<bool()> const &done)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            kernel->GetFileManager()->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    TestSupport::TempFolder oFolder;
    std::string sWork;
    std::string sTextures;
    std::unique_ptr<ClientCore::ClientFileCache> pCache;
};

// Pack maps: one preload for the whole tree at a time, files with equal
// bytes loaded once and shared with a count, a cancelled preload, and a
// file nothing holds marked unavailable for good.
TEST_F(TerrainStreamingTest, PackMapsPreloadOneAtATimeAndShareEqualFiles)
{
    MountPack({{"A0", 8}, {"A1", 8}, {"A2", 16}}); // A3 nowhere
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    FileManager &files = *kernel->GetFileManager();
    uint32_t leaf[4];
    for (uint32_t k = 0; k < 4; ++k) {
        leaf[k] = tree.GetNodeChildAt(tree.GetRootNodeAt(0), k);
        tree.SetNodeAlbedoMapNameAt(leaf[k], String(("A" + std::to_string(k)).c_str()));
    }
    auto flags = [&](uint32_t n) {
        return tree.GetNodeFlagsAt(n) &
               (TerrainChunkTree::kFlagAlbedoPreloading | TerrainChunkTree::kFlagAlbedoUnavailable);
    };
    auto touched = [&](std::string const &name) {
        return files.IsFilePreloading(MapPath(name).c_str()) || files.IsFilePreloaded(MapPath(name).c_str());
    };

    // The first map starts the one preload; another node's map waits.
    EXPECT_FALSE(access.LoadTextures(leaf[0]));
    EXPECT_EQ(std::string(tree.GetPreloadingMapName().GetBuffer()), "A0");
    EXPECT_EQ(flags(leaf[0]), TerrainChunkTree::kFlagAlbedoPreloading);
    EXPECT_FALSE(access.LoadTextures(leaf[2]));
    EXPECT_EQ(flags(leaf[2]), 0u);
    EXPECT_FALSE(touched("A2"));
    ASSERT_TRUE(RunFramesUntil([&] { return !files.IsFilePreloading(MapPath("A0").c_str()); }));
    ASSERT_TRUE(access.LoadTextures(leaf[0]));
    GFXTexture *shared = tree.GetNodeTextureAt(leaf[0], TerrainChunkTree::kMapAlbedo);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(flags(leaf[0]), 0u);
    EXPECT_TRUE(tree.GetPreloadingMapName().IsEmpty());
    uint32_t const crc = tree.GetNodeCRCAt(leaf[0], TerrainChunkTree::kMapAlbedo);
    EXPECT_NE(crc, 0u);
    EXPECT_EQ(crc, files.GetCRCInPackFile(MapPath("A0").c_str()));
    EXPECT_EQ(tree.GetTextureCacheCount(), 1u);

    // Equal bytes under another name: the texture is taken at once, with
    // no file read.
    ASSERT_TRUE(access.LoadTextures(leaf[1]));
    EXPECT_EQ(tree.GetNodeTextureAt(leaf[1], TerrainChunkTree::kMapAlbedo), shared);
    EXPECT_FALSE(touched("A1"));
    EXPECT_EQ(access.SharedCount(crc), 2u);
    // Each user lets go on its own; the entry goes with the last one.
    access.Unload(leaf[0], TerrainChunkTree::kMapAlbedo);
    EXPECT_EQ(access.Shared(crc), shared);
    EXPECT_EQ(access.SharedCount(crc), 1u);
    EXPECT_EQ(tree.GetNodeTextureAt(leaf[1], TerrainChunkTree::kMapAlbedo), shared);
    access.Unload(leaf[1], TerrainChunkTree::kMapAlbedo);
    EXPECT_EQ(access.Shared(crc), nullptr);
    EXPECT_EQ(tree.GetSharedTextureCount(), 0u);

    // Letting go of a map being preloaded cancels its preload.
    EXPECT_FALSE(access.LoadTextures(leaf[2]));
    EXPECT_EQ(std::string(tree.GetPreloadingMapName().GetBuffer()), "A2");
    access.Unload(leaf[2], TerrainChunkTree::kMapAlbedo);
    EXPECT_TRUE(tree.GetPreloadingMapName().IsEmpty());
    EXPECT_FALSE(files.IsFilePreloaded(MapPath("A2").c_str()));

    // A file no pack or folder holds is rejected: the map is unavailable
    // and not tried again.
    EXPECT_FALSE(access.LoadTextures(leaf[3]));
    ASSERT_TRUE(RunFramesUntil([&] { return !files.IsFilePreloading(MapPath("A3").c_str()); }));
    EXPECT_TRUE(files.IsFileRejected(MapPath("A3").c_str()));
    EXPECT_FALSE(access.LoadTextures(leaf[3]));
    EXPECT_EQ(flags(leaf[3]), TerrainChunkTree::kFlagAlbedoUnavailable);
    EXPECT_TRUE(tree.GetPreloadingMapName().IsEmpty());
    EXPECT_FALSE(access.LoadTextures(leaf[3]));
    EXPECT_TRUE(tree.GetPreloadingMapName().IsEmpty());
    EXPECT_EQ(tree.GetNodeTextureAt(leaf[3], TerrainChunkTree::kMapAlbedo), nullptr);
}

// Roots fetch their maps from the factory at once; textures and meshes stay
// in their caches first in, first out, 92 of each.
TEST_F(TerrainStreamingTest, RootMapsAndMeshesStayInTheirCaches)
{
    Terrain terrain;
    terrain.SetChunkSize(2);
    // One root per chunk.
    uint32_t const count = TerrainChunkTree::kCacheSize + 1;
    BuildGrid(terrain, count, 1, 4.0f, 3, TerrainTreeFlat);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    ASSERT_EQ(tree.GetRootNodeCount(), count);
    std::vector<uint32_t> roots;
    for (uint32_t r = 0; r < count; ++r) {
        roots.push_back(tree.GetRootNodeAt(r));
        std::string const name = "R" + std::to_string(r);
        PutMap("", name, 4);
        tree.SetNodeAlbedoMapNameAt(roots[r], String(name.c_str()));
    }
    for (uint32_t r = 0; r + 1 < count; ++r)
        ASSERT_TRUE(access.LoadTextures(roots[r])) << r;
    EXPECT_EQ(tree.GetTextureCacheCount(), TerrainChunkTree::kCacheSize);
    GFXTexture *first = tree.GetRootNodeAlbedoMapAt(0);
    GFXTexture *second = tree.GetRootNodeAlbedoMapAt(1);
    ASSERT_NE(first, nullptr);
    uint32_t const firstRefs = first->GetRefCount();
    uint32_t const secondRefs = second->GetRefCount();
    ASSERT_TRUE(access.LoadTextures(roots[count - 1]));
    EXPECT_EQ(tree.GetTextureCacheCount(), TerrainChunkTree::kCacheSize);
    EXPECT_EQ(first->GetRefCount(), firstRefs - 1) << "the oldest entry is let go";
    EXPECT_EQ(second->GetRefCount(), secondRefs);
    // A map name leaving the texture folder is never asked for: the map is
    // unavailable.
    tree.SetNodeAlbedoMapNameAt(roots[1], String("../R2"));
    EXPECT_FALSE(access.LoadTextures(roots[1]));
    EXPECT_NE(tree.GetNodeFlagsAt(roots[1]) & TerrainChunkTree::kFlagAlbedoUnavailable, 0u);
    EXPECT_EQ(tree.GetRootNodeAlbedoMapAt(1), nullptr);

    for (uint32_t r = 0; r < count; ++r)
        ASSERT_TRUE(access.BuildMesh(roots[r]));
    EXPECT_EQ(tree.GetMeshCacheCount(), TerrainChunkTree::kCacheSize);
    EXPECT_EQ(access.MeshFromCache(roots[0]), nullptr);
    auto meshOf = [&](uint32_t n) {
        return tree.GetNodeObjectAt(n)->GetShapeAttributes()->GetMeshInstance()->GetMesh();
    };
    // A mesh still cached comes back without being built again.
    GFXMesh *kept = meshOf(roots[count - 1]);
    EXPECT_EQ(access.MeshFromCache(roots[count - 1]), kept);
    access.DestroyMesh(roots[count - 1]);
    EXPECT_EQ(meshOf(roots[count - 1]), nullptr);
    ASSERT_TRUE(access.BuildMesh(roots[count - 1]));
    EXPECT_EQ(meshOf(roots[count - 1]), kept);
    EXPECT_EQ(tree.GetMeshCacheCount(), TerrainChunkTree::kCacheSize);
    EXPECT_NE(access.MeshFromCache(roots[1]), nullptr);
    // An evicted one is built anew, and pushes out the oldest.
    access.DestroyMesh(roots[0]);
    ASSERT_TRUE(access.BuildMesh(roots[0]));
    EXPECT_NE(meshOf(roots[0]), nullptr);
    EXPECT_EQ(access.MeshFromCache(roots[0]), meshOf(roots[0]));
    EXPECT_EQ(access.MeshFromCache(roots[1]), nullptr);
    EXPECT_EQ(tree.GetMeshCacheCount(), TerrainChunkTree::kCacheSize);
}

// A terrain with a data address downloads its maps through the cache, one
// at a time; a download that fails marks its map unavailable.
TEST_F(TerrainStreamingTest, DownloadedMapsComeThroughTheCacheOneAtATime)
{
    pCache = std::make_unique<ClientCore::ClientFileCache>();
    pCache->InstallCallbacks(kernel, nullptr);
    pCache->SetCacheDirectory(String((sWork + "Cache").c_str()));
    pCache->SetCacheName(String());
    PutMap("Remote/", "D0", 8); // D1 nowhere
    Terrain terrain;
    BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
    terrain.SetDatasURL(String(("file://" + sWork + "Remote/").c_str()));
    TerrainChunkTree &tree = terrain.GetChunkTree();
    TerrainChunkTreeTestAccess access(tree);
    uint32_t const first = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 0);
    uint32_t const second = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 1);
    tree.SetNodeAlbedoMapNameAt(first, String("D0"));
    tree.SetNodeAlbedoMapNameAt(second, String("D1"));
    auto status = [&](char const *name) { return kernel->GetCacheFileStatus(String(name)); };
    auto pending = [&] { return std::string(tree.GetPendingDownloadName().GetBuffer()); };

    EXPECT_FALSE(access.LoadTextures(first));
    EXPECT_EQ(pending(), "D0.dds");
    // The other map waits for the pending download.
    EXPECT_FALSE(access.LoadTextures(second));
    EXPECT_EQ(pending(), "D0.dds");
    EXPECT_LT(status("D1.dds"), 0.0f);
    ASSERT_TRUE(RunFramesUntil([&] { return status("D0.dds") >= 1.0f || status("D0.dds") < 0.0f; }));
    ASSERT_EQ(status("D0.dds"), 1.0f);
    ASSERT_TRUE(access.LoadTextures(first));
    EXPECT_NE(tree.GetNodeTextureAt(first, TerrainChunkTree::kMapAlbedo), nullptr);
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(tree.GetTextureCacheCount(), 1u);

    EXPECT_FALSE(access.LoadTextures(second));
    EXPECT_EQ(pending(), "D1.dds");
    ASSERT_TRUE(RunFramesUntil([&] { return status("D1.dds") < 0.0f || status("D1.dds") >= 1.0f; }));
    EXPECT_FALSE(access.LoadTextures(second));
    EXPECT_EQ(pending(), "");
    EXPECT_NE(tree.GetNodeFlagsAt(second) & TerrainChunkTree::kFlagAlbedoUnavailable, 0u);
    EXPECT_EQ(tree.GetNodeTextureAt(second, TerrainChunkTree::kMapAlbedo), nullptr);
    // Not asked again.
    EXPECT_FALSE(access.LoadTextures(second));
    EXPECT_EQ(pending(), "");
}

// The map name goes into a download address percent-encoded (the path's
// separators kept), while the cache knows the file by the name as it is. A
// local file address is a path for the cache and takes the name unchanged.
TEST_F(TerrainStreamingTest, DownloadAddressesCarryTheMapNameEncoded)
{
    static std::vector<std::pair<std::string, std::string>> added;
    added.clear();
    kernel->SetCacheAddFileCallback([](String const &name, String const &url, String const &, bool,
                                       void *) { added.emplace_back(name.GetBuffer(), url.GetBuffer()); },
                                    nullptr);
    kernel->SetCacheGetFileStatusCallback([](String const &, void *) { return -1.0f; }, nullptr);
    struct
    {
        char const *sBase, *sName, *sURL;
    } const cases[] = {
        {"http://maps.example/t/", "Hills/North side #2",
         "http://maps.example/t/Resources/Textures/Hills/North%20side%20%232.dds"},
        {"https://maps.example/t", "Plain_01-b.v~2",
         "https://maps.example/t/Resources/Textures/Plain_01-b.v~2.dds"},
        {"http://h/", "a%20b?c&d+e", "http://h/Resources/Textures/a%2520b%3Fc%26d%2Be.dds"},
        {"http://h/", "caf\xC3\xA9", "http://h/Resources/Textures/caf%C3%A9.dds"},
        {"file:///data/maps/", "North side", "file:///data/maps/Resources/Textures/North side.dds"},
    };
    for (auto const &c : cases) {
        added.clear();
        Terrain terrain;
        BuildGrid(terrain, 2, 2, 8.0f, 3, TerrainTreeFlat);
        terrain.SetDatasURL(String(c.sBase));
        TerrainChunkTree &tree = terrain.GetChunkTree();
        TerrainChunkTreeTestAccess access(tree);
        uint32_t const node = tree.GetNodeChildAt(tree.GetRootNodeAt(0), 0);
        tree.SetNodeAlbedoMapNameAt(node, String(c.sName));
        EXPECT_FALSE(access.LoadTextures(node));
        ASSERT_EQ(added.size(), 1u) << c.sName;
        EXPECT_EQ(added[0].second, c.sURL);
        EXPECT_EQ(std::string(tree.GetPendingDownloadName().GetBuffer()), std::string(c.sName) + ".dds");
    }
    kernel->SetCacheAddFileCallback(nullptr, nullptr);
    kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
}

// Through the per-frame update, with the terrain quality the game holds: at
// 3 the level-1 nodes are passed over, so the leaves draw with the root's
// maps and fetch their own next; at 4 the level-1 nodes are fetched first
// and lend their maps to the leaves below them.
TEST_F(TerrainStreamingTest, TheGameQualityDecidesWhichLevelsStreamTheirMaps)
{
    struct Case
    {
        uint32_t quality;
        char const *fetchedFirst; // the map name the first preload is for
        float lentScale;          // scale of the maps a fetched node lends
        uint32_t lentCount;       // leaves drawing with them
    } const cases[] = {{3, "Leaf", 1.0f, 1}, {4, "Mid", 0.5f, 4}};
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    camera->GetCameraAttributes()->SetFrustum(TerrainTest::BoxFrustum(Vector3(-1000.0f), Vector3(1000.0f)));
    camera->GetTransform().SetTranslation(Vector3(2.0f, 20.0f, 2.0f), Transform::kSpaceGlobal);
    Array<Object *> cameras;
    cameras.Add(camera);
    FileManager &files = *kernel->GetFileManager();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.quality);
        game->SetOption(Game::kOptionTerrainsQuality, c.quality, false);
        Terrain terrain;
        BuildGrid(terrain, 4, 4, 8.0f, 3, TerrainTreeFlat);
        TerrainChunkTree &tree = terrain.GetChunkTree();
        uint32_t const root = tree.GetRootNodeAt(0);
        PutMap("", "Root", 8);
        tree.SetNodeAlbedoMapNameAt(root, String("Root"));
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t const mid = tree.GetNodeChildAt(root, k);
            std::string const name = "Mid" + std::to_string(k);
            PutMap("", name, 8);
            tree.SetNodeAlbedoMapNameAt(mid, String(name.c_str()));
            for (uint32_t j = 0; j < 4; ++j) {
                std::string const leaf = "Leaf" + std::to_string(k) + std::to_string(j);
                PutMap("", leaf, 8);
                tree.SetNodeAlbedoMapNameAt(tree.GetNodeChildAt(mid, j), String(leaf.c_str()));
            }
        }
        // Every node is large enough: the sixteen leaves are active.
        tree.SetScreenSizeThreshold(0.0f);
        tree.Update(cameras);
        EXPECT_EQ(tree.GetTerrainQuality(), c.quality);
        ASSERT_EQ(tree.GetActiveNodeCount(), 16u);
        ASSERT_NE(tree.GetRootNodeAlbedoMapAt(0), nullptr) << "roots come first, at once";
        tree.Update(cameras);
        std::string const preloading = tree.GetPreloadingMapName().GetBuffer();
        EXPECT_EQ(preloading.rfind(c.fetchedFirst, 0), 0u) << preloading;
        for (uint32_t i = 0; i < tree.GetActiveNodeCount(); ++i) {
            EXPECT_EQ(tree.GetActiveNodeAlbedoMapAt(i), tree.GetRootNodeAlbedoMapAt(0));
            EXPECT_EQ(tree.GetActiveNodeUVScaleAt(i), Vector2(0.25f, 0.25f));
        }
        EXPECT_LT(tree.GetLoadedRatio(), 1.0f);
        String const path((sWork + sTextures + preloading + ".dds").c_str());
        ASSERT_TRUE(RunFramesUntil([&] { return !files.IsFilePreloading(path); }));
        tree.Update(cameras);
        tree.Update(cameras);
        uint32_t lent = 0;
        for (uint32_t i = 0; i < tree.GetActiveNodeCount(); ++i)
            if (tree.GetActiveNodeAlbedoMapAt(i) != tree.GetRootNodeAlbedoMapAt(0)) {
                EXPECT_EQ(tree.GetActiveNodeUVScaleAt(i), Vector2(c.lentScale, c.lentScale));
                ++lent;
            }
        EXPECT_EQ(lent, c.lentCount);
        tree.DestroyNodes();
    }
    camera->Release();
    game->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
