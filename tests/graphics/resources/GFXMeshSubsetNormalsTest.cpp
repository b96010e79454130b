/*
 * Checks the operations that fill in vertex normals, texture coordinates, tangents and bounds on
 * mesh subsets, and the mesh calls that run them over several subsets. Each test builds a small
 * shape, runs an operation and reads the vertex buffer back to compare it with values derived by
 * hand or from face normals. Many also try input an operation must refuse, such as strips, line
 * lists or vertices without normals. An empty vertex buffer is accepted by some operations and
 * refused by others, and the tests fix which.
 */
#include "SubsetGeometryTestSupport.h"
#include "graphics/resources/GFXMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using SubsetGeometryTest::Corners;
using SubsetGeometryTest::FaceNormal;
using SubsetGeometryTest::MakeSubset;
using SubsetGeometryTest::ReadVertices;
using SubsetGeometryTest::SubsetPtr;
using SubsetGeometryTest::Vertex;

// The outward directions of the cube's faces, used both to build them and to tell which face a
// triangle lies on.
Vector3 const kAxes[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                          Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};

// A unit cube centred on the origin with four vertices per face (each face
// with its own texture coordinates), counter-clockwise from outside, and
// normals left zero.
void MakeCube(std::vector<Vertex> &vertices, std::vector<uint32_t> &indices)
{
    for (Vector3 const &n : kAxes) {
        // For the +X face, u is -Z and v is +Y. As u cross v gives n on each face, corners taken
        // in the order of signs run counter-clockwise from outside.
        Vector3 const u = Math::Abs(n.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0).CrossProduct(n);
        Vector3 const v = n.CrossProduct(u);
        uint32_t const first = uint32_t(vertices.size());
        // A sign of -1 becomes texture coordinate 0 and +1 becomes 1. On the +X face the first
        // corner is (0.5, -0.5, 0.5) with coordinates (0, 0).
        float const signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto const &s : signs)
            vertices.push_back(Vertex{n * 0.5f + u * (0.5f * s[0]) + v * (0.5f * s[1]), Vector3(0.0f),
                                      0.5f + s[0] / 2, 0.5f + s[1] / 2});
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(first + k);
    }
}

class SubsetNormalsTest : public MeshTest::ResourceFixture
{
};

TEST_F(SubsetNormalsTest, FlatNormalsGiveEachCubeFaceItsOwnOutwardNormalAndKeepTheWeld)
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    MakeCube(vertices, indices);
    SubsetPtr s = MakeSubset(vertices, indices);
    ASSERT_TRUE(s->ComputeNormals());
    ASSERT_NE(s->GetIB(), nullptr);
    EXPECT_EQ(s->GetIB()->GetIndexCount(), 36u);
    std::vector<Vertex> const out = ReadVertices(s->GetVB());
    // Both triangles of a face get the same normal, so they still share its four vertices, while
    // neighbouring faces differ: 6 * 4 = 24.
    ASSERT_EQ(out.size(), 24u);
    std::vector<uint32_t> const corners = Corners(*s);
    for (uint32_t t = 0; t < corners.size(); t += 3) {
        // The centre lies 0.5 out along its own face's axis and only 1/6 from zero along the other
        // two, so the limit of 0.4 picks a single axis.
        Vector3 const centre = (out[corners[t]].p + out[corners[t + 1]].p + out[corners[t + 2]].p) / 3.0f;
        Vector3 expected(0.0f);
        for (Vector3 const &axis : kAxes)
            if (centre.DotProduct(axis) > 0.4f)
                expected = axis;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_VEC_NEAR(out[corners[t + k]].n, expected, 1e-6f);
    }
}

TEST_F(SubsetNormalsTest, FlatNormalsOnAnUnindexedTriangleWriteNormalsOnly)
{
    SubsetPtr s = MakeSubset({{Vector3(0, 0, 0), Vector3(0.0f)},
                              {Vector3(1, 0, 0), Vector3(0.0f)},
                              {Vector3(0, 1, 0), Vector3(0.0f)}});
    ASSERT_TRUE(s->ComputeNormals());
    // Flat normals need no shared vertices here, so no index buffer is made.
    EXPECT_EQ(s->GetIB(), nullptr);
    for (Vertex const &v : ReadVertices(s->GetVB()))
        EXPECT_VEC_NEAR(v.n, Vector3(0, 0, 1), 1e-6f);

    // Only triangle lists are accepted; the same vertices as a strip are refused.
    s->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleStrip);
    EXPECT_FALSE(s->ComputeNormals());
    SubsetPtr noNormals(GFXMeshSubset::New());
    // This vertex format carries positions and texture coordinates but no normals, so each
    // operation that reads or writes normals must refuse it.
    GFXVertexBuffer *vb =
        MeshTest::MakeVB({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, GFXVertexBuffer::kFormatPT);
    noNormals->SetVB(vb);
    // Gives up the test's own reference; the subset goes on using the buffer.
    vb->Release();
    for (bool result :
         {noNormals->ComputeNormals(), noNormals->AverageNormals(), noNormals->SmoothNormals(1.0f),
          noNormals->ComputeAverageNormals(), noNormals->ComputeTexCoordsCubic(1.0f)})
        EXPECT_FALSE(result);
}

// Two triangles meeting at 90 degrees along the edge from (0, 0, 0) to
// (1, 0, 0): one in the XY plane (normal +Z), one in the XZ plane (normal
// -Y), unindexed, so each end of the edge holds one vertex of each.
std::vector<Vertex> Hinge()
{
    Vector3 const z(0, 0, 1);
    Vector3 const y(0, -1, 0);
    return {{Vector3(0, 0, 0), z}, {Vector3(1, 0, 0), z}, {Vector3(0, 1, 0), z},
            {Vector3(1, 0, 0), y}, {Vector3(0, 0, 0), y}, {Vector3(0, 0, 1), y}};
}

TEST_F(SubsetNormalsTest, SmoothingJoinsOnlyNormalsWithinTheAngle)
{
    // The two face normals are 90 degrees apart; their normalised sum is about (0, -0.707, 0.707).
    Vector3 const blended = (Vector3(0, 0, 1) + Vector3(0, -1, 0)).Normalized();
    struct Case
    {
        float angle;
        bool joined;
    };
    // Zero and negative angles succeed but join nothing, as does 45 degrees. The extra 0.01 keeps
    // the joining case clear of rounding at exactly 90 degrees.
    for (Case const c : {Case{0.0f, false}, Case{-1.0f, false}, Case{Math::kPi / 4.0f, false},
                         Case{Math::kPi / 2.0f + 0.01f, true}, Case{Math::kPi, true}}) {
        std::vector<Vertex> const before = Hinge();
        SubsetPtr s = MakeSubset(before);
        ASSERT_TRUE(s->SmoothNormals(c.angle));
        std::vector<Vertex> const after = ReadVertices(s->GetVB());
        for (uint32_t i = 0; i < after.size(); ++i) {
            // True for vertices 0, 1, 3 and 4. The other two share their position with no other
            // vertex, so they keep their normals at any angle.
            bool const onEdge = before[i].p.y == 0.0f && before[i].p.z == 0.0f;
            EXPECT_VEC_NEAR(after[i].n, onEdge && c.joined ? blended : before[i].n, 1e-6f)
                << "angle " << c.angle << " vertex " << i;
        }
    }
}

TEST_F(SubsetNormalsTest, AveragingGivesCoincidentSeamVerticesOneNormal)
{
    // Seam vertices: one position, two texture coordinates, two normals;
    // and a vertex alone whose normal is only normalised.
    SubsetPtr s = MakeSubset({{Vector3(1, 0, 0), Vector3(2, 0, 0), 0.0f, 0.5f},
                              {Vector3(1, 0, 0.00005f), Vector3(0, 2, 0), 1.0f, 0.5f},
                              {Vector3(0, 1, 0), Vector3(0, 3, 4), 0.5f, 0.5f}});
    // The first two positions differ by 0.00005 and must still count as one. Their normals add up
    // to (2, 2, 0), which is normalised; the third, (0, 3, 4) of length 5, becomes (0, 0.6, 0.8).
    ASSERT_TRUE(s->AverageNormals());
    std::vector<Vertex> const out = ReadVertices(s->GetVB());
    Vector3 const seam = Vector3(1, 1, 0).Normalized();
    EXPECT_VEC_NEAR(out[0].n, seam, 1e-6f);
    EXPECT_VEC_NEAR(out[1].n, seam, 1e-6f);
    EXPECT_VEC_NEAR(out[2].n, Vector3(0, 0.6f, 0.8f), 1e-6f);
    // The seam vertices get one normal but are not merged: each keeps its own texture coordinate.
    EXPECT_EQ(out[0].u, 0.0f);
    EXPECT_EQ(out[1].u, 1.0f);
}

TEST_F(SubsetNormalsTest, SmoothNormalsFromFacesCountEachTriangleOnceAtTheCubeCorners)
{
    // Eight shared corners: each corner's normal sums the face normals of
    // the triangles touching it, once each.
    std::vector<Vertex> faceted;
    std::vector<uint32_t> facetedIndices;
    MakeCube(faceted, facetedIndices);
    std::vector<Vertex> corners;
    std::vector<uint32_t> indices;
    for (uint32_t i : facetedIndices) {
        uint32_t found = 0;
        // Comparing positions exactly works because each coordinate is exactly 0.5 or -0.5.
        while (found < corners.size() && !(corners[found].p == faceted[i].p))
            ++found;
        if (found == corners.size())
            corners.push_back(Vertex{faceted[i].p, Vector3(0.0f)});
        indices.push_back(found);
    }
    ASSERT_EQ(corners.size(), 8u);
    SubsetPtr s = MakeSubset(corners, indices);
    Array<Vector3> normals;
    // A marker already in the array shows that results are appended: it stays at index 0, and the
    // normal of vertex v follows at 1 + v.
    normals.Add(Vector3(9.0f));
    ASSERT_TRUE(s->ComputeAverageNormals(normals));
    ASSERT_EQ(normals.GetCount(), 9u);
    EXPECT_EQ(normals[0], Vector3(9.0f));
    for (uint32_t v = 0; v < 8; ++v) {
        Vector3 sum(0.0f);
        // A corner on a face's diagonal touches two triangles of that face, any other corner one.
        // The three faces may therefore weigh differently, and the sum need not point along the
        // cube's diagonal.
        for (uint32_t t = 0; t < indices.size(); t += 3)
            if (indices[t] == v || indices[t + 1] == v || indices[t + 2] == v)
                sum +=
                    FaceNormal(corners[indices[t]].p, corners[indices[t + 1]].p, corners[indices[t + 2]].p);
        EXPECT_VEC_NEAR(normals[1 + v], sum.Normalized(), 1e-6f) << v;
        // Outward: every component has the sign of the corner's.
        Vector3 const p = corners[v].p;
        EXPECT_GT(normals[1 + v].x * p.x, 0.0f);
        EXPECT_GT(normals[1 + v].y * p.y, 0.0f);
        EXPECT_GT(normals[1 + v].z * p.z, 0.0f);
    }

    // This overload writes the same normals into the vertex buffer instead of an array.
    ASSERT_TRUE(s->ComputeAverageNormals());
    std::vector<Vertex> const out = ReadVertices(s->GetVB());
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_VEC_NEAR(out[v].n, normals[1 + v], 1e-6f);

    SubsetPtr empty = MakeSubset({});
    Array<Vector3> untouched;
    // No vertices is not an error: the call succeeds and adds nothing.
    EXPECT_TRUE(empty->ComputeAverageNormals(untouched));
    EXPECT_TRUE(untouched.IsEmpty());
    s->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    EXPECT_FALSE(s->ComputeAverageNormals(untouched));
}

// A square in the XY plane facing +Z; `mirror` runs U against X.
SubsetPtr UVQuad(bool mirror, bool flatUV)
{
    // With flatUV all four corners have equal texture coordinates, so there is no direction in
    // which U grows.
    auto vertex = [&](float x, float y) {
        float const u = flatUV ? 0.25f : (mirror ? 1.0f - x : x);
        float const v = flatUV ? 0.25f : y;
        return Vertex{Vector3(x, y, 0), Vector3(0, 0, 1), u, v};
    };
    return MakeSubset({vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)}, {0, 1, 2, 0, 2, 3});
}

TEST_F(SubsetNormalsTest, TangentsFollowUAndTheirHandednessTheMirroring)
{
    struct Case
    {
        char const *name;
        bool mirror;
        bool flatUV;
        Vector4 expected;
    };
    // The sign in w tells whether normal cross tangent runs along growing V. For the plain square,
    // +Z cross +X is +Y, the way V grows, so w is 1; mirrored, +Z cross -X is -Y, so w is -1. With
    // no U direction the tangent is zero and w stays 1.
    for (Case const &c : {Case{"mapped", false, false, Vector4(1, 0, 0, 1)},
                          Case{"mirrored U", true, false, Vector4(-1, 0, 0, -1)},
                          Case{"equal texture coordinates", false, true, Vector4(0, 0, 0, 1)}}) {
        SubsetPtr s = UVQuad(c.mirror, c.flatUV);
        ASSERT_TRUE(s->BuildTangentSpace()) << c.name;
        EXPECT_TRUE(s->HasTangentSpace());
        GFXVertexBuffer *tangents = s->GetTangentSpaceVB();
        ASSERT_NE(tangents, nullptr);
        EXPECT_EQ(tangents->GetVertexFormat(), GFXVertexBuffer::kFormatTangent);
        ASSERT_EQ(tangents->GetVertexCount(), 4u);
        // The tangents are read between Lock and Unlock, as buffer contents are only reached
        // through a lock.
        ASSERT_TRUE(tangents->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
        for (uint32_t v = 0; v < 4; ++v) {
            Vector4 const t = tangents->GetTangent(v);
            EXPECT_NEAR(t.x, c.expected.x, 1e-6f) << c.name;
            EXPECT_NEAR(t.y, c.expected.y, 1e-6f) << c.name;
            EXPECT_NEAR(t.z, c.expected.z, 1e-6f) << c.name;
            EXPECT_EQ(t.w, c.expected.w) << c.name;
        }
        tangents->Unlock();
    }
}

TEST_F(SubsetNormalsTest, TangentsReachTheRuntimeCopyAndAFailedBuildLeavesNone)
{
    SubsetPtr s = UVQuad(false, false);
    // The runtime copy is built before any tangents exist, so its tangent buffer is null at first.
    // BuildTangentSpace then has to fill the existing copy too.
    ASSERT_TRUE(s->BuildRuntimeUnindexedData());
    EXPECT_EQ(s->GetRuntimeUnindexedTangentSpaceVB(), nullptr);
    ASSERT_TRUE(s->BuildTangentSpace());
    GFXVertexBuffer *runtime = s->GetRuntimeUnindexedTangentSpaceVB();
    ASSERT_NE(runtime, nullptr);
    // One tangent for each corner of the two triangles, not for each of the four shared vertices.
    EXPECT_EQ(runtime->GetVertexCount(), 6u);

    s->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleStrip);
    EXPECT_FALSE(s->BuildTangentSpace());
    s->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
    // Takes away the buffer as well as the state reported by HasTangentSpace.
    s->RemoveTangentSpace();
    EXPECT_FALSE(s->HasTangentSpace());
    EXPECT_EQ(s->GetTangentSpaceVB(), nullptr);
}

TEST_F(SubsetNormalsTest, CubicMappingProjectsAlongTheLargestSummedNormal)
{
    struct Case
    {
        Vector3 normal;
        // The position axes expected for U and V, as two letters and a terminator.
        char axes[3];
    };
    // Ties go to Y over X and to Z over both.
    for (Case const &c :
         {Case{Vector3(1, 0, 0), "yz"}, Case{Vector3(0, -1, 0), "xz"}, Case{Vector3(0, 0, 1), "xy"},
          Case{Vector3(1, 1, 0), "xz"}, Case{Vector3(1, 1, 1), "xy"}, Case{Vector3(1, 0, 1), "xy"}}) {
        // Three vertices with a third of the normal each sum to the normal in the table. Equal
        // components stay equal in the sum, so the tie cases are true ties.
        Vector3 const n = c.normal / 3.0f;
        SubsetPtr s = MakeSubset({{Vector3(1, 2, 3), n}, {Vector3(4, 5, 6), n}, {Vector3(7, 8, 9), n}});
        ASSERT_TRUE(s->ComputeTexCoordsCubic(0.5f));
        for (Vertex const &v : ReadVertices(s->GetVB())) {
            // Reads the position as an array, so 'x', 'y' and 'z' become 0, 1 and 2. For normal
            // (1, 0, 0) the vertex (1, 2, 3) must get U = 1 and V = 1.5. All nine coordinates
            // differ, so a wrong axis shows.
            float const *p = &v.p.x;
            EXPECT_EQ(v.u, p[c.axes[0] - 'x'] * 0.5f) << c.axes;
            EXPECT_EQ(v.v, p[c.axes[1] - 'x'] * 0.5f) << c.axes;
        }
    }
}

TEST_F(SubsetNormalsTest, CubicMappingOfAnIndexedCubeWeldsAgainAndRefusesWhatItCannotMap)
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    MakeCube(vertices, indices);
    for (Vertex &v : vertices)
        v.n = v.p * 2.0f;
    SubsetPtr s = MakeSubset(vertices, indices);
    ASSERT_TRUE(s->ComputeNormals());
    ASSERT_TRUE(s->ComputeTexCoordsCubic(1.0f));
    // The triangles of a face are projected along the same axis, so their common corners get equal
    // coordinates and can share vertices again.
    EXPECT_EQ(s->GetVB()->GetVertexCount(), 24u);
    EXPECT_EQ(s->GetIB()->GetIndexCount(), 36u);

    SubsetPtr none(GFXMeshSubset::New());
    EXPECT_FALSE(none->ComputeTexCoordsCubic(1.0f));
    SubsetPtr empty = MakeSubset({});
    // Unlike averaging normals or computing bounds, mapping reports an empty vertex buffer as a
    // failure.
    EXPECT_FALSE(empty->ComputeTexCoordsCubic(1.0f));
    s->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    EXPECT_FALSE(s->ComputeTexCoordsCubic(1.0f));
}

TEST_F(SubsetNormalsTest, BoundsOfOneVertexAreThatVertexAndAnEmptyBufferKeepsTheBox)
{
    SubsetPtr s = MakeSubset({{Vector3(1, 2, 3), Vector3(0.0f)}});
    ASSERT_TRUE(s->ComputeBoundingBox());
    // A box grown from the origin would have its minimum at zero; here both ends must be the
    // vertex itself.
    EXPECT_EQ(s->GetBoundingBox().GetMin(), Vector3(1, 2, 3));
    EXPECT_EQ(s->GetBoundingBox().GetMax(), Vector3(1, 2, 3));

    SubsetPtr empty = MakeSubset({});
    Box const set(Vector3(-1.0f), Vector3(5.0f));
    empty->SetBoundingBox(set);
    // An empty buffer counts as success, but the box set beforehand stays.
    EXPECT_TRUE(empty->ComputeBoundingBox());
    EXPECT_EQ(empty->GetBoundingBox().GetMax(), Vector3(5.0f));
}

TEST_F(SubsetNormalsTest, MeshOperationsRunOnEverySubsetAndReportAnyRefusal)
{
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_NE(mesh, nullptr);
    std::vector<Vertex> const triangle = {{Vector3(0, 0, 0), Vector3(0, 0, 5)},
                                          {Vector3(1, 0, 0), Vector3(0, 0, 5)},
                                          {Vector3(0, 1, 0), Vector3(0, 0, 5)}};
    for (uint32_t i = 0; i < 2; ++i) {
        SubsetPtr made = MakeSubset(triangle);
        GFXMeshSubset *subset = mesh->CreateSubset();
        // The buffer now belongs to the mesh's subset too and outlives made, which goes at the end
        // of this pass.
        subset->SetVB(made->GetVB());
    }
    // The normals start with length 5, so the unit length checked below comes from these calls.
    EXPECT_TRUE(mesh->AverageNormals());
    EXPECT_TRUE(mesh->ComputeAverageNormals());
    EXPECT_TRUE(mesh->ComputeTexCoordsCubic(2.0f));
    EXPECT_TRUE(mesh->ComputeNormals());
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<Vertex> const out = ReadVertices(mesh->GetSubsetAt(i)->GetVB());
        EXPECT_VEC_NEAR(out[1].n, Vector3(0, 0, 1), 1e-6f);
        // The normal is +Z, so U comes from X: 1 * 2.0 = 2.
        EXPECT_EQ(out[1].u, 2.0f);
    }
    // One subset that refuses makes the whole call report false, although the other is still a
    // triangle list.
    mesh->GetSubsetAt(0)->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    EXPECT_FALSE(mesh->ComputeTexCoordsCubic(1.0f));
    EXPECT_FALSE(mesh->ComputeAverageNormals());
    EXPECT_FALSE(mesh->ComputeNormals());
    // Averaging works on vertices alone and does not look at triangles, so a line list is no
    // obstacle.
    EXPECT_TRUE(mesh->AverageNormals());
}

} // namespace
} // namespace Tovarin::EngineCore
