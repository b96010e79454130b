#include "graphics/resources/GFXMeshSubset.h"
#include "MeshTestSupport.h"
#include "renderer/GFXCullingTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXMeshSubsetTests {
namespace {

using MeshTest::MakeIB;
using MeshTest::MakeVB;
using MeshTest::ReadIndices;
using MeshTest::ReadPositions;

struct SubsetDeleter
{
    void operator()(GFXMeshSubset *s) const { GFXMeshSubset::Delete(s); }
};
using SubsetPtr = std::unique_ptr<GFXMeshSubset, SubsetDeleter>;

// A subset holding the vertices and, when given, the indices.
SubsetPtr MakeSubset(std::vector<Vector3> const &positions, std::vector<uint32_t> const &indices = {},
                     GFXVertexBuffer::VertexFormat format = GFXVertexBuffer::kFormatPNT)
{
    SubsetPtr s(GFXMeshSubset::New());
    GFXVertexBuffer *vb = MakeVB(positions, format);
    s->SetVB(vb);
    vb->Release();
    if (!indices.empty()) {
        GFXIndexBuffer *ib = MakeIB(indices);
        s->SetIB(ib);
        ib->Release();
    }
    return s;
}

// A square of four vertices drawn as two triangles.
std::vector<Vector3> const kSquare = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
std::vector<uint32_t> const kSquareIndices = {0, 1, 2, 0, 2, 3};

class SubsetTest : public BufferTest::BufferFixture
{
protected:
    // Saves the subset into a file and reads it into a new subset with the
    // given version, the box first set to `before`.
    SubsetPtr RoundTrip(GFXMeshSubset &subset, uint32_t &savedFlags)
    {
        std::string const path = Save("subset.bin", [&](File &f) { EXPECT_TRUE(subset.Save(f)); });
        SubsetPtr loaded(GFXMeshSubset::New());
        Load(path, [&](File &f) {
            f.Goto(0);
            f >> savedFlags;
            f.Goto(0);
            EXPECT_TRUE(loaded->Load(f, 10));
            EXPECT_EQ(f.GetOffset(), f.GetLength());
            return 0;
        });
        return loaded;
    }
};

TEST_F(SubsetTest, SavedRecordsCarryOnlyWhatTheSubsetHas)
{
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    s->ComputeBoundingBox();
    ASSERT_TRUE(s->BuildCullingTree(16));
    ASSERT_TRUE(s->BuildRuntimeUnindexedData());
    // Empty lists whatever the bits said.
    s->AddInfluencingJoint(42);
    s->AddInfluencingJoint(43);
    uint32_t flags = 0;
    SubsetPtr loaded = RoundTrip(*s, flags);
    EXPECT_EQ(flags, GFXMeshSubset::kFlagIndexBuffer | GFXMeshSubset::kFlagInfluencingJoints |
                         GFXMeshSubset::kFlagNoNullAreaPolygons);
    EXPECT_EQ(loaded->GetFlags(), flags);
    EXPECT_EQ(ReadIndices(loaded->GetIB()), kSquareIndices);
    ASSERT_EQ(loaded->GetInfluencingJointsCount(), 2);
    EXPECT_EQ(loaded->GetInfluencingJointAt(1), 43u);
    EXPECT_EQ(loaded->GetInfluencingJointIndexAt(1), 255);
    EXPECT_EQ(loaded->GetBoundingBox().GetMax(), Vector3(1, 1, 0));

    // A degenerate triangle clears the null-area bit in that very save; no
    // joints and no levels leave their bits and blocks out.
    SubsetPtr flat = MakeSubset({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)});
    loaded = RoundTrip(*flat, flags);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(loaded->HasNullAreaPolygons());
}

TEST_F(SubsetTest, OldAndDamagedRecords)
{
    // A version-8 record reads no box; a tangent record of the wrong length
    // is read and dropped; stored culling-tree and runtime bits are ignored.
    std::string const path = Save("v8.bin", [&](File &f) {
        f << uint32_t(GFXMeshSubset::kFlagTangentSpace | GFXMeshSubset::kFlagCullingTree |
                      GFXMeshSubset::kFlagRuntimeUnindexedData)
          << uint32_t(0);
        GFXVertexBuffer *vb = MakeVB(kSquare);
        vb->Save(f);
        vb->Release();
        GFXVertexBuffer *tangents = nullptr;
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatTangent, GFXVertexBuffer::kUsageStatic, 0, 3,
                                &tangents);
        tangents->Save(f);
        tangents->Release();
        f << uint32_t(0xABCD); // what follows the record
    });
    SubsetPtr s(GFXMeshSubset::New());
    s->SetBoundingBox(Box(Vector3(-3, -3, -3), Vector3(3, 3, 3)));
    Load(path, [&](File &f) {
        EXPECT_TRUE(s->Load(f, 8));
        uint32_t next = 0;
        f >> next;
        EXPECT_EQ(next, 0xABCDu);
        return 0;
    });
    EXPECT_EQ(s->GetFlags(), 0u);
    EXPECT_EQ(s->GetTangentSpaceVB(), nullptr);
    EXPECT_EQ(s->GetCullingTree(), nullptr);
    EXPECT_EQ(s->GetBoundingBox().GetMax(), Vector3(3, 3, 3));
}

// Indices are measured against the vertices they are drawn with once those
// may no longer fit them: from the load on, and from the moment another
// vertex buffer comes, on every level; the engine's own renumbering keeps
// the measure true.
TEST_F(SubsetTest, IndicesAreMeasuredOnceTheVerticesMayNoLongerFitThem)
{
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    GFXIndexBuffer *lod = MakeIB({0, 1, 2});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    EXPECT_FALSE(s->NamesVertexBeyond());

    struct Case
    {
        size_t iVertices;
        bool bBase, bLevel;
    } const cases[] = {{3, true, false}, {2, true, true}, {0, true, true}, {4, false, false}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iVertices);
        GFXVertexBuffer *vb = MakeVB(std::vector<Vector3>(kSquare.begin(), kSquare.begin() + c.iVertices));
        s->SetVB(vb);
        vb->Release();
        uint32_t const count = uint32_t(c.iVertices);
        EXPECT_EQ(s->GetIB(0)->NamesVertexBeyond(count), c.bBase);
        EXPECT_EQ(s->GetIB(1)->NamesVertexBeyond(count), c.bLevel);
        EXPECT_EQ(s->NamesVertexBeyond(), c.bBase || c.bLevel);
    }

    // Loaded, a vertex buffer cut short in place is noticed.
    uint32_t flags = 0;
    SubsetPtr loaded = RoundTrip(*s, flags);
    EXPECT_FALSE(loaded->NamesVertexBeyond());
    ASSERT_TRUE(loaded->GetVB()->Resize(3));
    EXPECT_TRUE(loaded->NamesVertexBeyond());

    // A weld of the last vertex into the first leaves three vertices, and
    // indices below 3 measured as such.
    SubsetPtr welded = MakeSubset(kSquare, {0, 1, 2, 3, 1, 2});
    GFXVertexBuffer *vb = MakeVB({kSquare[0], kSquare[1], kSquare[2], kSquare[0]});
    welded->SetVB(vb);
    vb->Release();
    ASSERT_TRUE(welded->OptimizeIB());
    ASSERT_EQ(welded->GetVB()->GetVertexCount(), 3u);
    EXPECT_FALSE(welded->NamesVertexBeyond());
}

// A level alone reaching past the vertices is enough; without vertices even
// index 0 names one too many.
TEST_F(SubsetTest, ALevelOrAMissingVertexBufferAloneNamesVerticesBeyond)
{
    SubsetPtr s = MakeSubset(kSquare, {0, 0, 0});
    GFXIndexBuffer *lod = MakeIB({0, 1, 4});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    GFXVertexBuffer *vb = MakeVB(kSquare);
    s->SetVB(vb);
    vb->Release();
    EXPECT_FALSE(s->GetIB(0)->NamesVertexBeyond(4));
    EXPECT_TRUE(s->NamesVertexBeyond());

    SubsetPtr bare = MakeSubset(kSquare, {0, 0, 0});
    bare->SetVB(nullptr);
    EXPECT_TRUE(bare->NamesVertexBeyond());
}

// Tangents are read beside the vertices, one per vertex: a tangent buffer
// shorter than the vertex buffer is refused, and a longer vertex buffer
// coming later takes the tangents away (the renderer builds them again
// when a material asks for them). As many or more are kept.
TEST_F(SubsetTest, TangentsShorterThanTheVerticesAreNotKept)
{
    auto tangents = [](uint32_t count) {
        GFXVertexBuffer *vb = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatTangent, GFXVertexBuffer::kUsageStatic, 0,
                                            count, &vb));
        return vb;
    };
    struct Case
    {
        uint32_t iTangents;
        bool bKept;
    } const setCases[] = {{4, true}, {3, false}, {0, false}, {5, true}};
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    for (Case const &c : setCases) {
        SCOPED_TRACE(c.iTangents);
        GFXVertexBuffer *t = tangents(c.iTangents);
        s->SetTangentSpaceVB(t);
        EXPECT_EQ(s->HasTangentSpace(), c.bKept);
        EXPECT_EQ(s->GetTangentSpaceVB(), c.bKept ? t : nullptr);
        t->Release();
    }

    struct VerticesCase
    {
        size_t iVertices;
        bool bKept;
    } const vertexCases[] = {{4, true}, {3, true}, {5, false}};
    for (VerticesCase const &c : vertexCases) {
        SCOPED_TRACE(c.iVertices);
        GFXVertexBuffer *t = tangents(4);
        s->SetTangentSpaceVB(t);
        t->Release();
        ASSERT_TRUE(s->HasTangentSpace());
        GFXVertexBuffer *vb = MakeVB(std::vector<Vector3>(c.iVertices, Vector3(0, 0, 0)));
        s->SetVB(vb);
        vb->Release();
        EXPECT_EQ(s->HasTangentSpace(), c.bKept);
        EXPECT_EQ(s->GetTangentSpaceVB() != nullptr, c.bKept);
    }
}

TEST_F(SubsetTest, DeviceMemoryAndIndexSizes)
{
    std::vector<Vector3> hundred(100, Vector3(0, 0, 0));
    SubsetPtr s = MakeSubset(hundred, std::vector<uint32_t>(300, 0));
    EXPECT_EQ(s->ComputeDeviceMemoryUsed(), 3800u);

    for (uint32_t count : {65535u, 65536u}) {
        SubsetPtr big = MakeSubset(std::vector<Vector3>(count, Vector3(0, 0, 0)));
        ASSERT_TRUE(big->BuildIB());
        EXPECT_EQ(big->GetIB()->GetIndexSize(), count < 65536 ? 2 : 4);
        EXPECT_EQ(ReadIndices(big->GetIB(), 3), (std::vector<uint32_t>{0, 1, 2}));
    }
    SubsetPtr empty = MakeSubset({});
    EXPECT_FALSE(empty->BuildIB());
}

TEST_F(SubsetTest, OptimizeWeldsEqualVerticesAndDropsWhatFollowedTheOldNumbering)
{
    // Ten vertices, 2, 5 and 9 equal; identity indices.
    std::vector<Vector3> positions;
    for (int i = 0; i < 10; ++i)
        positions.push_back(Vector3(float(i), float(i * i), 0));
    positions[5] = positions[2];
    positions[9] = positions[2];
    SubsetPtr s = MakeSubset(positions);
    ASSERT_TRUE(s->BuildIB());
    GFXIndexBuffer *lod = MakeIB({0, 1, 9});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    ASSERT_TRUE(s->BuildCullingTree(16));
    ASSERT_NE(s->GetCullingTree(), nullptr);
    ASSERT_TRUE(s->OptimizeIB());
    ASSERT_EQ(s->GetVB()->GetVertexCount(), 8u);
    std::vector<uint32_t> indices = ReadIndices(s->GetIB());
    ASSERT_EQ(indices.size(), 10u);
    std::vector<Vector3> const after = ReadPositions(s->GetVB());
    // Every index still shows the position it showed before.
    std::vector<Vector3> seen;
    for (uint32_t index : indices) {
        ASSERT_LT(index, 8u);
        seen.push_back(after[index]);
    }
    std::sort(seen.begin(), seen.end(),
              [](Vector3 const &a, Vector3 const &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vector3> expected = positions;
    std::sort(expected.begin(), expected.end(),
              [](Vector3 const &a, Vector3 const &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(s->GetLODCount(), 0u);
    EXPECT_EQ(s->GetCullingTree(), nullptr);

    SubsetPtr tiny = MakeSubset(kSquare, {0, 1});
    EXPECT_TRUE(tiny->OptimizeIB());
    EXPECT_EQ(tiny->GetVB()->GetVertexCount(), 4u);
    // One triangle is enough to drop the vertex it leaves out: 0, 2, 3 of
    // the square become 0, 1, 2.
    SubsetPtr one = MakeSubset(kSquare, {0, 2, 3});
    EXPECT_TRUE(one->OptimizeIB());
    EXPECT_EQ(one->GetVB()->GetVertexCount(), 3u);
    EXPECT_EQ(ReadIndices(one->GetIB()), (std::vector<uint32_t>{0, 1, 2}));
    SubsetPtr unindexed = MakeSubset(kSquare);
    EXPECT_FALSE(unindexed->OptimizeIB());
}

// An index buffer as long as the vertex buffer but not in vertex order
// keeps its triangles: (C, B, A) and (D, C, A) over six vertices where A and
// C come twice.
TEST_F(SubsetTest, OptimizeKeepsThePermutedTrianglesOfABufferAsLongAsTheVertices)
{
    Vector3 const a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    SubsetPtr s = MakeSubset({a, b, c, a, c, d}, {2, 1, 0, 5, 4, 3});
    ASSERT_TRUE(s->OptimizeIB());
    ASSERT_EQ(s->GetVB()->GetVertexCount(), 4u);
    std::vector<uint32_t> const indices = ReadIndices(s->GetIB());
    std::vector<Vector3> const after = ReadPositions(s->GetVB());
    ASSERT_EQ(indices.size(), 6u);
    // Each triangle as its corners, turned to start at its smallest corner
    // so that the winding is kept; the triangles in any order.
    auto less = [](Vector3 const &p, Vector3 const &q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    std::vector<std::vector<Vector3>> triangles;
    for (uint32_t t = 0; t < 2; ++t) {
        std::vector<Vector3> corners;
        for (uint32_t k = 0; k < 3; ++k) {
            ASSERT_LT(indices[t * 3 + k], 4u);
            corners.push_back(after[indices[t * 3 + k]]);
        }
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end(), less), corners.end());
        triangles.push_back(corners);
    }
    std::sort(triangles.begin(), triangles.end(), [&](auto const &p, auto const &q) {
        return std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end(), less);
    });
    std::vector<std::vector<Vector3>> const expected = {{a, d, c}, {a, c, b}};
    EXPECT_EQ(triangles, expected);
}

TEST_F(SubsetTest, RemoveIBExpandsWholeVerticesOfAnyFormat)
{
    // Format 5 (position and colour) is copied whole too.
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices, GFXVertexBuffer::kFormatPC);
    GFXVertexBuffer *vb = s->GetVB();
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < 4; ++i) {
        GFXColor colour;
        colour.SetR8G8B8A8(0x10203000u | i);
        vb->SetColorRGBA(i, colour);
    }
    vb->Unlock();
    GFXIndexBuffer *lod = MakeIB({0, 1, 2});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    s->RemoveIB();
    EXPECT_EQ(s->GetIB(), nullptr);
    EXPECT_EQ(s->GetLODCount(), 0u);
    vb = s->GetVB();
    ASSERT_EQ(vb->GetVertexCount(), 6u);
    vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(vb->GetPosition(i), kSquare[kSquareIndices[i]]);
        EXPECT_EQ(vb->GetColorRGBA(i).GetR8G8B8A8(), 0x10203000u | kSquareIndices[i]);
    }
    vb->Unlock();

    SubsetPtr lines = MakeSubset(kSquare, kSquareIndices);
    lines->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    lines->RemoveIB();
    EXPECT_NE(lines->GetIB(), nullptr);
}

TEST_F(SubsetTest, SortOrdersTrianglesAlongTheAxis)
{
    // Three triangles at x = 5, 1 and 3.
    std::vector<Vector3> positions;
    for (float x : {5.0f, 1.0f, 3.0f})
        for (float y : {0.0f, 1.0f, 2.0f})
            positions.push_back(Vector3(x, y, 0));
    SubsetPtr s = MakeSubset(positions, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    s->ComputeBoundingBox();
    ASSERT_TRUE(s->SortIB(Vector3(1, 0, 0)));
    EXPECT_EQ(ReadIndices(s->GetIB()), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 0, 1, 2}));
    SubsetPtr unindexed = MakeSubset(positions);
    EXPECT_FALSE(unindexed->SortIB(Vector3(1, 0, 0)));
}

TEST_F(SubsetTest, NullAreaCheck)
{
    SubsetPtr good = MakeSubset(kSquare, kSquareIndices);
    EXPECT_FALSE(good->CheckNullAreaPolygons());
    EXPECT_FALSE(good->HasNullAreaPolygons());
    SubsetPtr bad = MakeSubset(kSquare, {0, 1, 2, 0, 0, 3});
    EXPECT_TRUE(bad->CheckNullAreaPolygons());
    SubsetPtr none(GFXMeshSubset::New());
    EXPECT_FALSE(none->CheckNullAreaPolygons());
    EXPECT_FALSE(none->HasNullAreaPolygons());
}

TEST_F(SubsetTest, RuntimeUnindexedDataIsSharedOrAFreshCopy)
{
    SubsetPtr plain = MakeSubset(kSquare);
    uint32_t const refs = plain->GetVB()->GetRefCount();
    ASSERT_TRUE(plain->BuildRuntimeUnindexedData());
    EXPECT_EQ(plain->GetRuntimeUnindexedVB(), plain->GetVB());
    EXPECT_EQ(plain->GetVB()->GetRefCount(), refs + 1);

    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    ASSERT_TRUE(s->BuildRuntimeUnindexedData());
    GFXVertexBuffer *copy = s->GetRuntimeUnindexedVB();
    ASSERT_NE(copy, s->GetVB());
    std::vector<Vector3> expected;
    for (uint32_t index : kSquareIndices)
        expected.push_back(kSquare[index]);
    EXPECT_EQ(ReadPositions(copy), expected);

    // A rebuild after the vertices moved shows the new vertices.
    GFXVertexBuffer *vb = s->GetVB();
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    vb->SetPosition(2, 7, 7, 7);
    vb->Unlock();
    s->InvalidateRuntimeUnindexedData();
    EXPECT_EQ(ReadPositions(s->GetRuntimeUnindexedVB())[2], Vector3(7, 7, 7));

    // Sharing, then indexing, never fills the shared vertices in place.
    ASSERT_TRUE(plain->BuildIB());
    GFXIndexBuffer *reversed = MakeIB({3, 2, 1, 0});
    plain->SetIB(reversed);
    reversed->Release();
    plain->InvalidateRuntimeUnindexedData();
    EXPECT_EQ(ReadPositions(plain->GetVB()), kSquare);
    EXPECT_EQ(ReadPositions(plain->GetRuntimeUnindexedVB()),
              (std::vector<Vector3>{kSquare[3], kSquare[2], kSquare[1], kSquare[0]}));
}

TEST_F(SubsetTest, CopyIsDeepWithoutLevelsOrTree)
{
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    s->ComputeBoundingBox();
    GFXIndexBuffer *lod = MakeIB({0, 1, 2});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    s->AddInfluencingJoint(7);
    ASSERT_TRUE(s->BuildCullingTree(16));
    SubsetPtr copy(GFXMeshSubset::New());
    ASSERT_TRUE(copy->Copy(s.get()));
    EXPECT_FALSE(copy->Copy(nullptr));
    EXPECT_EQ(copy->GetFlags() & (GFXMeshSubset::kFlagLOD | GFXMeshSubset::kFlagCullingTree), 0u);
    EXPECT_NE(copy->GetVB(), s->GetVB());
    EXPECT_NE(copy->GetIB(), s->GetIB());
    EXPECT_EQ(ReadIndices(copy->GetIB()), kSquareIndices);
    EXPECT_EQ(ReadPositions(copy->GetVB()), kSquare);
    EXPECT_EQ(copy->GetInfluencingJointAt(0), 7u);
    EXPECT_EQ(copy->GetBoundingBox().GetMax(), Vector3(1, 1, 0));
}

TEST_F(SubsetTest, LevelChoiceFollowsScreenSize)
{
    SubsetPtr s = MakeSubset(kSquare, kSquareIndices);
    GFXIndexBuffer *half = MakeIB({0, 1, 2});
    GFXIndexBuffer *fifth = MakeIB({0, 2, 3});
    s->AddLOD(half, 0.5f);
    s->AddLOD(fifth, 0.2f);
    struct Case
    {
        float size;
        GFXIndexBuffer *expected;
    };
    for (Case const &c : {Case{0.6f, s->GetIB()}, Case{0.3f, half}, Case{0.1f, fifth}})
        EXPECT_EQ(s->ChooseIB(c.size), c.expected) << c.size;
    half->Release();
    fifth->Release();
}

} // namespace
} // namespace Tovarin::EngineCore::GFXMeshSubsetTests
