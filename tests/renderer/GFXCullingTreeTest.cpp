#include "renderer/GFXCullingTree.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using MeshTest::BoxFrustum;
using MeshTest::MakeIB;
using MeshTest::MakeVB;
using MeshTest::ReadIndices;

// Triangles laid out in cells of a grid along X and Y: cell (cx, cy) holds
// `perCell` small triangles inside [cx * 10, cx * 10 + 1] x [cy * 10,
// cy * 10 + 1], at z between 0 and 1.
struct CellMesh
{
    std::vector<Vector3> aPositions;
    std::vector<uint32_t> aIndices;
    std::vector<uint32_t> aCellOfTriangle;

    CellMesh(uint32_t cellsX, uint32_t cellsY, uint32_t perCell)
    {
        for (uint32_t cy = 0; cy < cellsY; ++cy)
            for (uint32_t cx = 0; cx < cellsX; ++cx)
                for (uint32_t t = 0; t < perCell; ++t) {
                    float const x = float(cx) * 10.0f + float(t % 10) * 0.09f;
                    float const y = float(cy) * 10.0f + float(t / 10 % 10) * 0.09f;
                    float const z = float(t % 7) * 0.1f;
                    uint32_t const base = uint32_t(aPositions.size());
                    aPositions.insert(aPositions.end(), {Vector3(x, y, z), Vector3(x + 0.05f, y, z),
                                                         Vector3(x, y + 0.05f, z + 0.1f)});
                    aIndices.insert(aIndices.end(), {base, base + 1, base + 2});
                    aCellOfTriangle.push_back(cy * cellsX + cx);
                }
    }
};

class CullingTreeTest : public BufferTest::BufferFixture
{
protected:
    void TearDown() override
    {
        for (GFXVertexBuffer *vb : aVBs)
            vb->Release();
        for (GFXIndexBuffer *ib : aIBs)
            ib->Release();
        BufferFixture::TearDown();
    }
    bool Build(CellMesh const &mesh, unsigned int depth)
    {
        aVBs.push_back(MakeVB(mesh.aPositions));
        aIBs.push_back(MakeIB(mesh.aIndices));
        return oTree.Build(aVBs.back(), aIBs.back(), depth);
    }
    // The triangles (as first vertex / 3) that an update puts in a target
    // of `capacity` indices.
    std::multiset<uint32_t> Visible(Frustum const &frustum, uint32_t capacity)
    {
        GFXIndexBuffer *target = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, capacity, &target));
        EXPECT_TRUE(oTree.UpdateIB(target, frustum, false, nullptr, nullptr));
        std::vector<uint32_t> const indices = ReadIndices(target, target->GetUsableIndexCount());
        target->Release();
        std::multiset<uint32_t> triangles;
        for (size_t i = 0; i < indices.size(); i += 3)
            triangles.insert(indices[i] / 3);
        return triangles;
    }

    GFXCullingTree oTree;
    std::vector<GFXVertexBuffer *> aVBs;
    std::vector<GFXIndexBuffer *> aIBs;
};

TEST_F(CullingTreeTest, AFrustumOverSomeCellsGetsTheirTrianglesAndTheNodesTheyShare)
{
    CellMesh const mesh(4, 4, 100); // 1600 triangles in 16 cells
    ASSERT_TRUE(Build(mesh, 16));
    EXPECT_GT(oTree.GetDepth(), 1u);
    EXPECT_EQ(oTree.GetIndexCount(), mesh.aIndices.size());
    for (uint32_t n = 0; n < oTree.GetNodeCount(); ++n) {
        GFXCullingTree::Node const &node = oTree.GetNodeAt(n);
        if (node.iFirstChild < 0 && node.iSecondChild < 0) {
            EXPECT_LE(node.iIndexCount, GFXCullingTree::kMaxLeafIndices);
        }
    }

    // Worked by hand: each split takes the vertex coordinate nearest the
    // mean, which is the far edge of a cell (x.86), so every cell lands
    // whole in a leaf, but the leaves' boxes reach from that edge to the next
    // one. Cell 0's leaf is [0, 0.86] on both axes; its neighbours' leaves
    // start at 0.86 and reach 10.86, so a frustum over [-1, 2] touches cells
    // 0, 1, 4 and 5; one over x in [19, 32] touches cells 2, 3 (row 0) and 6,
    // 7 (row 1, y from 0.86); one over y in [29, 32] near x = 0 touches cells
    // 12 and 13 only.
    struct Case
    {
        Vector3 lo, hi;
        std::set<uint32_t> cells;
    };
    for (Case const &c : {Case{Vector3(-1, -1, -1), Vector3(2, 2, 2), {0, 1, 4, 5}},
                          Case{Vector3(19, -1, -1), Vector3(32, 2, 2), {2, 3, 6, 7}},
                          Case{Vector3(-1, 29, -1), Vector3(2, 32, 2), {12, 13}},
                          Case{Vector3(-1, -1, -1),
                               Vector3(40, 40, 2),
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}}) {
        std::multiset<uint32_t> const visible =
            Visible(BoxFrustum(c.lo, c.hi), uint32_t(mesh.aIndices.size()));
        // Every triangle of those cells comes once, and nothing else.
        std::set<uint32_t> const unique(visible.begin(), visible.end());
        EXPECT_EQ(unique.size(), visible.size());
        for (uint32_t t = 0; t < mesh.aCellOfTriangle.size(); ++t)
            if (c.cells.count(mesh.aCellOfTriangle[t]) != 0) {
                EXPECT_EQ(unique.count(t), 1u) << "triangle " << t;
            }
        EXPECT_EQ(visible.size(), c.cells.size() * 100);
    }
    EXPECT_TRUE(Visible(BoxFrustum(Vector3(100, 100, 100), Vector3(110, 110, 110)), 4800).empty());
}

TEST_F(CullingTreeTest, SmallOrStraddlingMeshesStayInTheRoot)
{
    CellMesh const small(1, 1, 128);
    ASSERT_TRUE(Build(small, 16));
    EXPECT_EQ(oTree.GetNodeCount(), 1u);
    EXPECT_EQ(oTree.GetDepth(), 1u);

    // 200 long triangles all crossing y = 1, the split of their longest
    // axis.
    CellMesh straddling(1, 1, 0);
    for (uint32_t t = 0; t < 200; ++t) {
        float const x = float(t) * 0.001f;
        uint32_t const base = uint32_t(straddling.aPositions.size());
        straddling.aPositions.insert(straddling.aPositions.end(),
                                     {Vector3(x, 0, 0), Vector3(x, 2, 0), Vector3(x + 0.0005f, 1, 0.1f)});
        straddling.aIndices.insert(straddling.aIndices.end(), {base, base + 1, base + 2});
    }
    ASSERT_TRUE(Build(straddling, 16));
    EXPECT_EQ(oTree.GetNodeCount(), 1u);
    EXPECT_EQ(oTree.GetNodeAt(0).iIndexCount, 600u);
}

TEST_F(CullingTreeTest, SplitAxisAndBudget)
{
    // As wide in X as in Y: Y is split.
    CellMesh const square(2, 2, 100);
    ASSERT_TRUE(Build(square, 1));
    EXPECT_EQ(oTree.GetNodeAt(0).eSplitAxis, GFXCullingTree::kSplitAxisY);
    // With a budget of 1 only the root is split: its children are leaves.
    ASSERT_EQ(oTree.GetNodeCount(), 3u);
    EXPECT_EQ(oTree.GetDepth(), 1u);
    for (uint32_t n = 1; n < 3; ++n) {
        EXPECT_EQ(oTree.GetNodeAt(n).iFirstChild, -1);
        EXPECT_EQ(oTree.GetNodeAt(n).iParent, 0);
        EXPECT_EQ(oTree.GetNodeAt(n).iIndexCount, 600u);
    }
}

TEST_F(CullingTreeTest, RefusedInputsLeaveItEmpty)
{
    GFXVertexBuffer *many = MakeVB(std::vector<Vector3>(65536, Vector3(1, 1, 1)));
    GFXVertexBuffer *zero = MakeVB(std::vector<Vector3>(3, Vector3(0, 0, 0)));
    GFXVertexBuffer *three = MakeVB({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)});
    GFXIndexBuffer *past = MakeIB({0, 1, 5});
    EXPECT_FALSE(oTree.Build(many, nullptr, 16));
    EXPECT_FALSE(oTree.Build(zero, nullptr, 16));
    EXPECT_FALSE(oTree.Build(three, past, 16));
    EXPECT_FALSE(oTree.Build(nullptr, nullptr, 16));
    EXPECT_EQ(oTree.GetNodeCount(), 0u);
    EXPECT_EQ(oTree.GetDepth(), 0u);
    for (GFXVertexBuffer *vb : {many, zero, three})
        vb->Release();
    past->Release();
}

TEST_F(CullingTreeTest, ASmallTargetIsNeverOverrun)
{
    CellMesh const mesh(4, 1, 100);
    ASSERT_TRUE(Build(mesh, 16));
    GFXIndexBuffer *target = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, 30, &target));
    ASSERT_TRUE(
        oTree.UpdateIB(target, BoxFrustum(Vector3(-1, -1, -1), Vector3(40, 40, 2)), true, nullptr, nullptr));
    EXPECT_EQ(target->GetUsableIndexCount(), 30u);
    std::vector<uint32_t> positions = ReadIndices(target);
    EXPECT_EQ(positions[29], 29u);
    target->Release();
    EXPECT_FALSE(oTree.UpdateIB(nullptr, Frustum(), false, nullptr, nullptr));
}

} // namespace
} // namespace Tovarin::EngineCore
