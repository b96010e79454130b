/*
 * Runs the mesh generator on fresh subsets and meshes, then reads the resulting vertex and index
 * buffers back to check counts, directions, positions and normals. Formula shapes go through one
 * table of cases, while fixed models and height maps are compared with known numbers. The
 * generator is a single shared object, so its progress values and callback outlive a test and have
 * to be reset or cleared by the test that uses them. Later tests cover refused parameters, which
 * must leave their target untouched, and a subset that is filled a second time.
 */
#include "graphics/resources/GFXMeshGenerator.h"
#include "SubsetGeometryTestSupport.h"
#include "graphics/resources/GFXMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using SubsetGeometryTest::Corners;
using SubsetGeometryTest::FaceNormal;
using SubsetGeometryTest::ReadVertices;
using SubsetGeometryTest::SubsetPtr;
using SubsetGeometryTest::Vertex;

// Returns the one shared instance by reference, so an address taken from the result stays valid
// beyond the calling test, and so does any state set through it.
GFXMeshGenerator &Generator() { return *GFXMeshGenerator::GetInstance(); }

// What a finished shape must satisfy, checked on its triangles.
enum Facing
{
    kOutwardFromCentre, // face normals point away from the shape's centre
    kAlongZ,            // every normal is +Z
    kNoCheck
};

// The check walks triangles through the index list, since welding leaves several corners sharing
// one vertex. It uses the winding order, through the face normal, and the stored normals
// separately, because either can be wrong while the other is right.
class MeshGeneratorTest : public MeshTest::ResourceFixture
{
protected:
    // Each triangle's face normal and its corners' stored normals point the
    // way the shape's faces should.
    static void CheckFacing(GFXMeshSubset const &s, Facing facing, Vector3 const &centre, char const *name)
    {
        std::vector<Vertex> const v = ReadVertices(s.GetVB());
        std::vector<uint32_t> const corners = Corners(s);
        for (uint32_t t = 0; t < corners.size(); t += 3) {
            Vertex const &a = v[corners[t]];
            Vertex const &b = v[corners[t + 1]];
            Vertex const &c = v[corners[t + 2]];
            Vector3 const face = FaceNormal(a.p, b.p, c.p);
            // A triangle with two equal corners has no area and so a null face normal. Its dot
            // product would be 0 and fail the strict comparison below, although nothing of it is
            // drawn.
            if (face.IsNull())
                continue; // a pole's degenerate triangle
            // For closed shapes the reference direction runs from the given centre to the
            // triangle's centroid. It is not normalised, because only the sign of the dot products
            // matters. The centre must lie on the inner side of each face, which is why the cases
            // pass their own.
            Vector3 const outward = facing == kAlongZ ? Vector3(0, 0, 1) : (a.p + b.p + c.p) / 3.0f - centre;
            EXPECT_GT(face.DotProduct(outward), 0.0f) << name << " triangle " << t / 3;
            // Stored normals may be averaged over neighbouring faces, so they need only lie on the
            // same side as the face's direction, not match it.
            for (Vertex const *x : {&a, &b, &c})
                EXPECT_GT(x->n.DotProduct(outward), 0.0f) << name << " triangle " << t / 3;
        }
    }
};

// Every formula shape: vertices written (the index count after welding,
// since welding keeps one index per written vertex), vertices after
// welding, and how its faces point.
TEST_F(MeshGeneratorTest, ShapesWriteTheirVerticesWeldAndFaceOutwards)
{
    Vector3 const o(0, 0, 0);
    Vector3 const y(0, 1, 0);
    Vector3 const c(1, 2, 3);
    struct Case
    {
        char const *name;
        // The lambdas capture the generator and the vectors above by reference, so the table must
        // not outlive this test body.
        std::function<bool(GFXMeshSubset *)> make;
        uint32_t written;
        // Zero means that the welded count is not checked for this case, as for the cones.
        uint32_t welded;
        Facing facing;
        // A point inside the shape. The cylinders stand on the origin and rise along Y, so the one
        // of height 2 has its centre at y = 1 and the one of height 3 at y = 1.5.
        Vector3 centre;
    };
    auto &g = Generator();
    // Written counts follow from the triangles. The box has 6 faces of 2 triangles, 6 * 2 * 3 =
    // 36. The capped cylinder has 4 * 2 side triangles and 4 for each cap, 16 * 3 = 48. The cone
    // of 3 stacks has, per segment, one triangle at the tip and two quads below, 3 + 12. The half
    // sphere of 5 segments has 3 rings of 5 quads, so an odd count is rounded up when halved.
    std::vector<Case> const cases = {
        {"box", [&](GFXMeshSubset *s) { return g.GenerateBox(s, Vector3(1, 2, 3), c); }, 36, 24,
         kOutwardFromCentre, c},
        {"cylinder with caps",
         [&](GFXMeshSubset *s) { return g.GenerateCylinder(s, 1.0f, 2.0f, y, o, 4, 1, true, true); }, 48, 26,
         kOutwardFromCentre, Vector3(0, 1, 0)},
        {"cylinder of 3 stacks without caps",
         [&](GFXMeshSubset *s) { return g.GenerateCylinder(s, 1.0f, 3.0f, y, o, 6, 3, false, false); }, 108,
         48, kOutwardFromCentre, Vector3(0, 1.5f, 0)},
        {"cone of one stack",
         [&](GFXMeshSubset *s) { return g.GenerateCone(s, 1.0f, 2.0f, y, o, 8, 1, true); }, 48, 0,
         kOutwardFromCentre, Vector3(0, 0.5f, 0)},
        {"cone of 3 stacks",
         [&](GFXMeshSubset *s) { return g.GenerateCone(s, 1.0f, 3.0f, y, o, 8, 3, false); }, 8 * (3 + 12), 0,
         kOutwardFromCentre, Vector3(0, 1.0f, 0)},
        {"sphere", [&](GFXMeshSubset *s) { return g.GenerateSphere(s, c, 2.0f, 4); }, 96, 25,
         kOutwardFromCentre, c},
        {"half sphere", [&](GFXMeshSubset *s) { return g.GenerateDemiSphere(s, o, 1.0f, 4); }, 48, 15,
         kOutwardFromCentre, o},
        {"half sphere of odd segments", [&](GFXMeshSubset *s) { return g.GenerateDemiSphere(s, o, 1.0f, 5); },
         6 * 5 * 3, 0, kOutwardFromCentre, o},
        {"torus", [&](GFXMeshSubset *s) { return g.GenerateTorus(s, o, 3.0f, 1.0f, 4, 4); }, 96, 25, kNoCheck,
         o},
        {"disk", [&](GFXMeshSubset *s) { return g.GenerateDisk(s, 2.0f); }, 96, 33, kAlongZ, o},
        {"plane",
         [&](GFXMeshSubset *s) { return g.GeneratePlane(s, o, Vector3(2, 0, 0), y, 2.5f, 1.0f, 1.0f); }, 36,
         15, kAlongZ, o},
        {"plane with a cell wider than it",
         [&](GFXMeshSubset *s) { return g.GeneratePlane(s, o, Vector3(1, 0, 0), y, 2.0f, 3.0f, 5.0f); },
         12 * 2, 10, kAlongZ, o},
    };
    for (Case const &k : cases) {
        // A new subset for each case keeps the buffers of one shape from being mistaken for those
        // of the next.
        SubsetPtr s(GFXMeshSubset::New());
        ASSERT_TRUE(k.make(s.get())) << k.name;
        EXPECT_EQ(s->GetPrimitiveType(), GFXMeshSubset::kPrimitiveTriangleList) << k.name;
        EXPECT_EQ(s->GetVB()->GetVertexFormat(), GFXVertexBuffer::kFormatPNT) << k.name;
        // Stops the test here on failure, since the next line dereferences the index buffer.
        ASSERT_NE(s->GetIB(), nullptr) << k.name;
        EXPECT_EQ(s->GetIB()->GetIndexCount(), k.written) << k.name;
        if (k.welded != 0) {
            EXPECT_EQ(s->GetVB()->GetVertexCount(), k.welded) << k.name;
        }
        // The torus is left out because its centre lies in the hole: faces on the inner half of
        // the tube rightly point towards that centre and would fail the outward test.
        if (k.facing != kNoCheck)
            CheckFacing(*s, k.facing, k.centre, k.name);
        // Unit length is required even where the input is not normalised, as in the plane case
        // that passes an axis of length 2.
        for (Vertex const &v : ReadVertices(s->GetVB()))
            EXPECT_NEAR(v.n.Length(), 1.0f, 1e-5f) << k.name;
    }
}

TEST_F(MeshGeneratorTest, RoundShapesKeepTheirRadius)
{
    auto &g = Generator();
    Vector3 const c(1, 2, 3);
    SubsetPtr sphere(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateSphere(sphere.get(), c, 2.0f, 6));
    for (Vertex const &v : ReadVertices(sphere->GetVB())) {
        // Measured from the centre passed in, not from the origin, so a sphere that ignored its
        // position would fail.
        EXPECT_NEAR(v.p.DistTo(c), 2.0f, 1e-5f);
        // Averaged normals are close to the radius direction.
        EXPECT_GT(v.n.DotProduct((v.p - c) / 2.0f), 0.95f);
    }

    SubsetPtr half(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateDemiSphere(half.get(), Vector3(0, 0, 0), 1.0f, 6));
    for (Vertex const &v : ReadVertices(half->GetVB())) {
        EXPECT_NEAR(v.p.Length(), 1.0f, 1e-5f);
        // The dome rises towards +Z. The small negative margin lets vertices on the rim, at z = 0,
        // carry a rounding error.
        EXPECT_GE(v.p.z, -1e-6f);
    }

    // The tube stays at the minor radius from the ring in the XY plane.
    SubsetPtr torus(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateTorus(torus.get(), Vector3(0, 0, 0), 3.0f, 1.0f, 8, 6));
    for (Vertex const &v : ReadVertices(torus->GetVB())) {
        // Distance from the Z axis. With ring radius 3 and tube radius 1, the outermost point (4,
        // 0, 0) gives hypot(4 - 3, 0) = 1 and the top point (3, 0, 1) gives hypot(0, 1) = 1.
        float const ring = std::sqrt(v.p.x * v.p.x + v.p.y * v.p.y);
        EXPECT_NEAR(std::hypot(ring - 3.0f, v.p.z), 1.0f, 1e-5f);
        // The nearest point on the ring: drop z and scale to length 3. The tube never comes closer
        // than 2 to the Z axis, so the vector being normalised is not null. The offset from here
        // to the vertex has length 1, so the dot product below is a cosine.
        Vector3 const centre = Vector3(v.p.x, v.p.y, 0.0f).Normalized() * 3.0f;
        EXPECT_GT(v.n.DotProduct(v.p - centre), 0.9f);
    }

    // An axis off X, Y and Z narrows the cylinder's ring.
    struct Case
    {
        // Has to be of unit length, because the checks below project onto it without dividing. The
        // slanted one is: 0.36 + 0.64 = 1.
        Vector3 axis;
        float ring;
    };
    for (Case const k :
         {Case{Vector3(0, 1, 0), 1.0f}, Case{Vector3(0, 0.6f, 0.8f), 0.6f}, Case{Vector3(1, 0, 0), 1.0f}}) {
        SubsetPtr s(GFXMeshSubset::New());
        ASSERT_TRUE(g.GenerateCylinder(s.get(), 1.0f, 2.0f, k.axis, Vector3(0, 0, 0), 8, 2, false, false));
        for (Vertex const &v : ReadVertices(s->GetVB())) {
            float const along = v.p.DotProduct(k.axis);
            // Removing the part along the axis leaves the distance from it. Radius 1 is passed in
            // each case, yet the axis (0, 0.6, 0.8) is expected to give 0.6, so this records the
            // generator's actual behaviour and not a true cylinder.
            EXPECT_NEAR((v.p - k.axis * along).Length(), k.ring, 1e-5f);
            // The cylinder starts at the given position and extends by its height of 2 along the
            // axis; it is not centred on that position.
            EXPECT_GE(along, -1e-5f);
            EXPECT_LE(along, 2.0f + 1e-5f);
        }
    }
    // With the Y axis the first side vertex is at angle 0: (-1, 0, 0).
    SubsetPtr first(GFXMeshSubset::New());
    ASSERT_TRUE(
        g.GenerateCylinder(first.get(), 1.0f, 2.0f, Vector3(0, 1, 0), Vector3(0, 0, 0), 4, 1, true, true));
    bool found = false;
    // Searches the whole buffer so that the test does not depend on the vertex order left by
    // welding. The position has a tolerance, while the texture coordinates must match exactly.
    for (Vertex const &v : ReadVertices(first->GetVB()))
        found = found || (v.p.IsEqualTo(Vector3(-1, 0, 0), 1e-6f) && v.u == 0.0f && v.v == 1.0f);
    EXPECT_TRUE(found);

    // The disk and the circle keep 32 segments whatever the radius.
    SubsetPtr circle(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateCircle(circle.get(), 5.0f));
    GFXVertexBuffer *vb = circle->GetVB();
    EXPECT_EQ(vb->GetVertexFormat(), GFXVertexBuffer::kFormatPC);
    EXPECT_EQ(circle->GetPrimitiveType(), GFXMeshSubset::kPrimitiveLineStrip);
    EXPECT_EQ(circle->GetIB(), nullptr);
    // 32 segments need 33 points, as a line strip closes only when its first point is repeated at
    // the end. The loop below reads that many, hence the assertion.
    ASSERT_EQ(vb->GetVertexCount(), 33u);
    // Positions and colours are read directly here, so the buffer must stay locked until the last
    // of these reads.
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 33; ++i) {
        EXPECT_NEAR(vb->GetPosition(i).Length(), 5.0f, 1e-5f);
        // The low byte is alpha, so this is opaque black.
        EXPECT_EQ(vb->GetColorRGBA(i).GetR8G8B8A8(), 0x000000FFu);
    }
    EXPECT_TRUE(vb->GetPosition(32).IsEqualTo(vb->GetPosition(0), 1e-6f));
    vb->Unlock();
}

TEST_F(MeshGeneratorTest, FixedLayouts)
{
    auto &g = Generator();
    // Box corners: 24 segments, each a quarter of the size inwards.
    SubsetPtr corners(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateBoxCorners(corners.get(), Vector3(4, 4, 4), Vector3(0, 0, 0)));
    EXPECT_EQ(corners->GetPrimitiveType(), GFXMeshSubset::kPrimitiveLineList);
    EXPECT_EQ(corners->GetIB(), nullptr);
    std::vector<Vertex> const lines = ReadVertices(corners->GetVB());
    // 8 corners with 3 segments each, and 2 vertices per segment: 8 * 3 * 2 = 48.
    ASSERT_EQ(lines.size(), 48u);
    // A box of size 4 around the origin has its corners at +-2. The first segment runs inwards
    // along X from 2 to 1, a quarter of 4. The last vertex ends the Z segment of the opposite
    // corner, from -2 to -1.
    EXPECT_EQ(lines[0].p, Vector3(2, 2, 2));
    EXPECT_EQ(lines[1].p, Vector3(1, 2, 2));
    EXPECT_EQ(lines[47].p, Vector3(-2, -2, -1));
    for (uint32_t i = 0; i < 48; i += 2) {
        EXPECT_EQ(lines[i].n, Vector3(0, 1, 0));
        EXPECT_FLOAT_EQ(lines[i].p.DistTo(lines[i + 1].p), 1.0f);
    }

    // Lines and crosses whatever their argument.
    for (float argument : {0.0f, 7.0f}) {
        SubsetPtr line(GFXMeshSubset::New());
        ASSERT_TRUE(g.GenerateLine(line.get(), argument));
        EXPECT_EQ(line->GetVB()->GetVertexFormat(), GFXVertexBuffer::kFormatPT);
        EXPECT_EQ(MeshTest::ReadPositions(line->GetVB()),
                  (std::vector<Vector3>{Vector3(0, 0, 0), Vector3(1, 1, 1)}));
        SubsetPtr cross(GFXMeshSubset::New());
        ASSERT_TRUE(g.GenerateCross(cross.get(), argument));
        EXPECT_EQ(cross->GetPrimitiveType(), GFXMeshSubset::kPrimitiveLineList);
        EXPECT_EQ(MeshTest::ReadPositions(cross->GetVB()),
                  (std::vector<Vector3>{Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0),
                                        Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 1)}));
    }

    // The surroundings cube: six faces of four vertices, facing inwards,
    // the first being -Z.
    GFXMesh *cube = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(g.GenerateVRCube(cube, Vector3(2, 2, 2)));
    ASSERT_EQ(cube->GetSubsetCount(), 6u);
    for (uint32_t f = 0; f < 6; ++f) {
        GFXMeshSubset const &face = *cube->GetSubsetAt(f);
        EXPECT_EQ(face.GetVB()->GetVertexCount(), 4u);
        EXPECT_EQ(face.GetIB()->GetIndexCount(), 6u);
        std::vector<Vertex> const v = ReadVertices(face.GetVB());
        // The cube surrounds the origin, so a normal that points inwards runs against its vertex's
        // position. On the -Z face the normal is +Z while z is negative, which makes the product
        // negative.
        for (Vertex const &x : v)
            EXPECT_LT(x.n.DotProduct(x.p), 0.0f) << f;
    }
    EXPECT_VEC_NEAR(ReadVertices(cube->GetSubsetAt(0)->GetVB())[0].n, Vector3(0, 0, 1), 1e-6f);

    // The quad: one cell of four triangles, five vertices.
    GFXMesh *quad = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(g.GenerateQuad(quad));
    // The second call adds another subset to the mesh and does not replace the first, so the
    // checks below look at index 1.
    ASSERT_TRUE(g.GenerateQuad(quad));
    ASSERT_EQ(quad->GetSubsetCount(), 2u);
    EXPECT_EQ(quad->GetSubsetAt(1)->GetVB()->GetVertexCount(), 5u);
    EXPECT_EQ(quad->GetSubsetAt(1)->GetIB()->GetIndexCount(), 12u);

    // The sine-warped grid: its outer lines at +-8, cells widest in the
    // middle, shared grid points welded.
    GFXMesh *warped = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(g.GeneratePerspectiveCorrectionPlane(warped));
    GFXMeshSubset const &plane = *warped->GetSubsetAt(0);
    // 16 * 16 cells of 6 indices are 1536. Sharing the grid points between cells leaves 17 * 17 =
    // 289 vertices.
    EXPECT_EQ(plane.GetIB()->GetIndexCount(), 1536u);
    EXPECT_EQ(plane.GetVB()->GetVertexCount(), 17u * 17u);
    std::vector<float> xs;
    for (Vertex const &v : ReadVertices(plane.GetVB())) {
        EXPECT_VEC_NEAR(v.n, Vector3(0, 0, 1), 1e-6f);
        // Picks the outermost row only. The narrowest cell is about 0.617 wide, so the
        // neighbouring row is well clear of the threshold.
        if (v.p.y < -7.99f)
            xs.push_back(v.p.x);
    }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 17u);
    EXPECT_NEAR(xs.front(), -8.0f, 1e-5f);
    EXPECT_NEAR(xs.back(), 8.0f, 1e-5f);
    // The numbers fit x = i + sin(i * pi / 8) for i from -8 to 8. From i = 0 to 1 the step is 1 +
    // sin(22.5 degrees) = 1.3826834, and from -8 to -7 it is 1 - 0.3826834 = 0.6173166.
    EXPECT_NEAR(xs[9] - xs[8], 1.3826834f, 1e-5f);
    EXPECT_NEAR(xs[1] - xs[0], 0.6173166f, 1e-5f);

    // The camera model: 370 triangles spanning its stated box.
    GFXMesh *camera = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(g.GenerateCameraGizmo(camera));
    GFXMeshSubset *model = camera->GetSubsetAt(0);
    EXPECT_EQ(model->GetIB()->GetIndexCount(), 1110u);
    model->ComputeBoundingBox();
    Box const box = model->GetBoundingBox();
    // In X and Y the model only has to stay within the limits, while in Z it has to reach both
    // ends.
    EXPECT_GE(box.GetMin().x, -0.26f - 1e-5f);
    EXPECT_LE(box.GetMax().x, 0.26f + 1e-5f);
    EXPECT_GE(box.GetMin().y, -0.29f - 1e-5f);
    EXPECT_LE(box.GetMax().y, 0.89f + 1e-5f);
    EXPECT_NEAR(box.GetMin().z, -1.0f, 1e-5f);
    EXPECT_NEAR(box.GetMax().z, 1.0f, 1e-5f);
    std::vector<Vertex> const v = ReadVertices(model->GetVB());
    std::vector<uint32_t> const triangles = Corners(*model);
    // Looked up through the index list, as vertex numbers are not those of the source table after
    // welding. The source point is doubled and then raised by 0.3: y becomes -0.27797 * 2 + 0.3 =
    // -0.25594.
    EXPECT_TRUE(v[triangles[2]].p.IsEqualTo(
        Vector3(0.0865213f, -0.27797f, -0.0872869f) * 2.0f + Vector3(0, 0.3f, 0), 1e-6f));
    EXPECT_VEC_NEAR(v[triangles[0]].n, Vector3(1, 0, 0), 1e-6f);
    for (Vertex const &x : v) {
        EXPECT_NEAR(x.n.Length(), 1.0f, 1e-5f);
        EXPECT_EQ(x.u, 0.0f);
        EXPECT_EQ(x.v, 0.0f);
    }
}

TEST_F(MeshGeneratorTest, HeightMapIsCutIntoChunksAndReportsItsProgress)
{
    // Each change of the generator's progress, as (step, position, maximum).
    static std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    seen.clear();
    auto &g = Generator();
    // Clears progress left by earlier use of the shared generator. Done before the callback is
    // set, so that the reset itself is not recorded.
    g.ResetProgress();
    g.SetProgressDataChangedCallBack(
        [](void *user) {
            auto *generator = static_cast<GFXMeshGenerator *>(user);
            seen.emplace_back(generator->GetProgressStep(), generator->GetProgressPosition(),
                              generator->GetProgressMaxPosition());
        },
        &g);
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    unsigned char const heights[6] = {10, 10, 10, 10, 10, 10};
    bool const made = g.GenerateHeightMap(mesh, Vector3(1.0f, 0.5f, 2.0f), 3, 2, heights, 2);
    // Removed before the first assertion: a failing ASSERT returns at once and would leave the
    // callback on the shared generator for the tests that follow.
    g.SetProgressDataChangedCallBack(nullptr, nullptr);
    ASSERT_TRUE(made);

    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    // The map has 3 by 2 cells and chunks are at most 2 cells wide. The first chunk holds 2 * 2
    // cells of 6 indices, 24, and the second the remaining column of 2 cells, 12.
    uint32_t const written[2] = {24, 12};
    for (uint32_t s = 0; s < 2; ++s) {
        GFXMeshSubset const &chunk = *mesh->GetSubsetAt(s);
        EXPECT_EQ(chunk.GetIB()->GetIndexCount(), written[s]);
        for (Vertex const &v : ReadVertices(chunk.GetVB())) {
            // Height 10 times the vertical scale 0.5.
            EXPECT_EQ(v.p.y, 5.0f);
            EXPECT_VEC_NEAR(v.n, Vector3(0, 1, 0), 1e-6f);
        }
    }
    // Centred on the origin in X and Z.
    EXPECT_EQ(mesh->GetBoundingBox().GetMin(), Vector3(-1.5f, 5.0f, -2.0f));
    EXPECT_EQ(mesh->GetBoundingBox().GetMax(), Vector3(1.5f, 5.0f, 2.0f));

    // Each setting is reported even when it changes nothing, hence the repeated entry. Step 0
    // counts the 6 heights. Step 1 is announced while the old position and maximum still stand,
    // then the maximum becomes 4, and only then does the position return to 0.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {{0, 0, 0}, {0, 0, 6}, {0, 0, 6}};
    for (uint32_t p = 1; p <= 6; ++p)
        expected.emplace_back(0, p, 6);
    expected.emplace_back(1, 6, 6);
    expected.emplace_back(1, 6, 4);
    for (uint32_t p = 0; p <= 4; ++p)
        expected.emplace_back(1, p, 4);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(g.GetProgressStep(), 1u);
    EXPECT_EQ(g.GetProgressPosition(), 4u);
    EXPECT_EQ(g.GetProgressMaxPosition(), 4u);
}

TEST_F(MeshGeneratorTest, HeightMapChunksKeepTheirOwnNormalsAlongASeam)
{
    // A ridge along x = 2, the seam between a 2-cell chunk and the next.
    unsigned char const heights[4 * 2] = {0, 0, 200, 0, 0, 0, 200, 0};
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    ASSERT_TRUE(Generator().GenerateHeightMap(mesh, Vector3(1, 0.01f, 1), 4, 2, heights, 2));
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    std::vector<Vertex> const left = ReadVertices(mesh->GetSubsetAt(0)->GetVB());
    std::vector<Vertex> const right = ReadVertices(mesh->GetSubsetAt(1)->GetVB());
    uint32_t seams = 0;
    for (Vertex const &a : left)
        for (Vertex const &b : right)
            if (a.p.IsEqualTo(b.p, 1e-6f)) {
                ++seams;
                EXPECT_FALSE(a.n.IsEqualTo(b.n, 1e-3f));
            }
    // The seam is 2 cells long and so has 3 grid points. Exactly 3 matches also show that each
    // chunk holds a single vertex per seam point.
    EXPECT_EQ(seams, 3u);
}

TEST_F(MeshGeneratorTest, BadParametersAreRefusedWithAWarning)
{
    auto &g = Generator();
    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    unsigned char const heights[4] = {};
    SubsetPtr s(GFXMeshSubset::New());
    Vector3 const o(0, 0, 0);
    Vector3 const y(0, 1, 0);
    // Used as a radius because comparisons with it are false, so a plain "less than or equal to
    // zero" test would let it through.
    float const nan = std::nanf("");
    struct Case
    {
        char const *name;
        std::function<bool()> make;
    };
    std::vector<Case> const cases = {
        {"box without subset", [&] { return g.GenerateBox(nullptr, Vector3(1.0f), o); }},
        {"cube without mesh", [&] { return g.GenerateVRCube(nullptr, Vector3(1.0f)); }},
        {"camera without mesh", [&] { return g.GenerateCameraGizmo(nullptr); }},
        {"quad without mesh", [&] { return g.GenerateQuad(nullptr); }},
        {"cone of no stack", [&] { return g.GenerateCone(s.get(), 1.0f, 1.0f, y, o, 8, 0, true); }},
        {"cone of no height", [&] { return g.GenerateCone(s.get(), 1.0f, 0.0f, y, o, 8, 2, true); }},
        {"cylinder on a zero axis",
         [&] { return g.GenerateCylinder(s.get(), 1.0f, 1.0f, o, o, 8, 1, true, true); }},
        {"sphere of no radius", [&] { return g.GenerateSphere(s.get(), o, nan, 8); }},
        {"plane of no width",
         [&] { return g.GeneratePlane(s.get(), o, y, Vector3(1, 0, 0), 0.0f, 1.0f, 1.0f); }},
        {"plane of negative cells",
         [&] { return g.GeneratePlane(s.get(), o, y, Vector3(1, 0, 0), 1.0f, 1.0f, -1.0f); }},
        {"height map without heights",
         [&] { return g.GenerateHeightMap(mesh, Vector3(1.0f), 2, 2, nullptr, 2); }},
        {"height map of no chunk",
         [&] { return g.GenerateHeightMap(mesh, Vector3(1.0f), 2, 2, heights, 0); }},
        {"height map of no width",
         [&] { return g.GenerateHeightMap(mesh, Vector3(1.0f), 0, 2, heights, 2); }},
    };
    for (Case const &c : cases) {
        // Without this, the warning of an earlier case would satisfy the check for this one.
        Lines().clear();
        EXPECT_FALSE(c.make()) << c.name;
        EXPECT_TRUE(Logged('W', "Mesh generator")) << c.name;
    }
    // Checked after all the refusals, which share these two targets: none of them may have created
    // a buffer or added a subset.
    EXPECT_EQ(s->GetVB(), nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);

    // No segments: an empty shape, as asked.
    ASSERT_TRUE(g.GenerateSphere(s.get(), o, 1.0f, 0));
    ASSERT_NE(s->GetVB(), nullptr);
    EXPECT_EQ(s->GetVB()->GetVertexCount(), 0u);
}

TEST_F(MeshGeneratorTest, AShapeReplacesWhatTheSubsetHeld)
{
    auto &g = Generator();
    SubsetPtr s(GFXMeshSubset::New());
    ASSERT_TRUE(g.GenerateSphere(s.get(), Vector3(0.0f), 1.0f, 8));
    // Gives the sphere detail levels and tangents, which describe its own vertices and would be
    // meaningless for the box generated into the same subset next.
    s->GenerateLOD(0.5f, 0.5f);
    ASSERT_TRUE(s->BuildTangentSpace());
    ASSERT_TRUE(g.GenerateBox(s.get(), Vector3(1.0f), Vector3(0.0f)));
    EXPECT_EQ(s->GetVB()->GetVertexCount(), 24u);
    EXPECT_EQ(s->GetIB()->GetIndexCount(), 36u);
    EXPECT_EQ(s->GetLODCount(), 0u);
    EXPECT_FALSE(s->HasTangentSpace());
}

} // namespace
} // namespace Tovarin::EngineCore
