/*
 * Checks the generation and bookkeeping of level-of-detail index buffers on mesh subsets, using
 * small shapes whose counts can be worked out by hand. Grid supplies a surface with an outline and
 * ClosedBox one without; EdgeUses and TriangleSet turn index lists into forms that can be
 * compared. PlainLOD repeats the edge collapse the slow way on the same vertices and corners, so
 * its triangles and its count of leftover edges can be held against GenerateLOD. Other tests cover
 * the stopping limits, ratio clamping, unindexed input and reference counts. The fixture searches
 * the captured log, which keeps earlier messages until it is cleared.
 */
#include "SubsetGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using MeshTest::MakeIB;
using SubsetGeometryTest::Corners;
using SubsetGeometryTest::MakeSubset;
using SubsetGeometryTest::SubsetPtr;
using SubsetGeometryTest::Vertex;

// An open grid of n x n cells in the XY plane facing +Z, indexed, its box
// computed.
SubsetPtr Grid(uint32_t n)
{
    // Vertices go in row by row, n + 1 to a row, so the vertex at (x, y) has number y * (n + 1) +
    // x. The tests find the outline by this arithmetic.
    std::vector<Vertex> vertices;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            vertices.push_back(Vertex{Vector3(float(x), float(y), 0.0f), Vector3(0, 0, 1)});
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // With n = 4, cell (1, 2) has a = 11 and gives the triangles 11, 12, 17 and 11, 17,
            // 16. Both run counter-clockwise seen from +Z, in line with the vertex normals, and
            // they share the diagonal 11 to 17.
            uint32_t const a = y * (n + 1) + x;
            for (uint32_t k : {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1})
                indices.push_back(k);
        }
    SubsetPtr s = MakeSubset(vertices, indices);
    s->ComputeBoundingBox();
    return s;
}

// The surface of a cube with n x n cells per face, vertices shared along
// the edges: closed, every edge in two triangles.
SubsetPtr ClosedBox(uint32_t n)
{
    std::vector<Vertex> vertices;
    std::map<std::tuple<int, int, int>, uint32_t> numbers;
    // Returns the number of the vertex at p, adding it on first sight. This is what joins the
    // faces: without it each face would keep an outline of its own and the box would not be
    // closed.
    auto vertex = [&](Vector3 const &p) {
        // A coordinate i / n - 0.5 times 2n is the whole number 2i - n; for n = 3 and i = 1, about
        // -0.1667 becomes -1. Rounding removes the small float differences between faces that
        // reach one point by different sums.
        auto key = std::make_tuple(int(std::lround(p.x * 2 * n)), int(std::lround(p.y * 2 * n)),
                                   int(std::lround(p.z * 2 * n)));
        auto found = numbers.find(key);
        if (found != numbers.end())
            return found->second;
        numbers[key] = uint32_t(vertices.size());
        // The normal depends on the position alone, so it does not matter which face creates a
        // shared vertex first.
        vertices.push_back(Vertex{p, p.Normalized()});
        return uint32_t(vertices.size() - 1);
    };
    std::vector<uint32_t> indices;
    Vector3 const axes[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                             Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    for (Vector3 const &normal : axes) {
        // u, v and normal form a right-handed set, so cells laid out along u and then v wind
        // counter-clockwise from outside on all six faces. The Y faces need another u because the
        // cross product of Y with itself is zero.
        Vector3 const u =
            Math::Abs(normal.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0).CrossProduct(normal);
        Vector3 const v = normal.CrossProduct(u);
        auto at = [&](uint32_t i, uint32_t j) {
            return vertex(normal * 0.5f + u * (float(i) / float(n) - 0.5f) +
                          v * (float(j) / float(n) - 0.5f));
        };
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t k :
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    indices.push_back(k);
    }
    SubsetPtr s = MakeSubset(vertices, indices);
    s->ComputeBoundingBox();
    return s;
}

// How many triangles use each undirected edge, the degenerate ones left
// out.
std::map<std::pair<uint32_t, uint32_t>, uint32_t> EdgeUses(std::vector<uint32_t> const &corners)
{
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> uses;
    for (uint32_t t = 0; t + 2 < corners.size(); t += 3)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const a = corners[t + k];
            uint32_t const b = corners[t + (k + 1) % 3];
            // The smaller index goes first, so the two triangles beside an edge, which run along
            // it in opposite directions, count under one key.
            if (a != b)
                ++uses[std::minmax(a, b)];
        }
    return uses;
}

// The edge collapse as plainly described, every list scanned in full at
// each step: the reference the generator must agree with.
struct PlainEdge
{
    // The vertex that vanishes in a collapse. Once the list is prepared it is never a boundary
    // vertex, and every rewrite below keeps it so.
    uint32_t a;
    // The vertex that takes its place; it may lie on the boundary.
    uint32_t b;
};

// A collapse only renames one index to another in work, so no vertex is moved or added. The list
// is taken by value and the caller's corners stay as they were. edgesLeft receives the number of
// edges that could still collapse.
std::vector<uint32_t> PlainLOD(std::vector<Vertex> const &v, std::vector<uint32_t> work, float diagonal,
                               float keep, uint32_t &edgesLeft)
{
    std::vector<PlainEdge> edges;
    std::vector<uint32_t> boundary;
    auto isBoundary = [&](uint32_t x) {
        return std::find(boundary.begin(), boundary.end(), x) != boundary.end();
    };
    uint32_t const triangles = uint32_t(work.size() / 3);
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const h = work[3 * t + k];
            uint32_t const tail = work[3 * t + (k + 1) % 3];
            // An edge is shared when another triangle holds both of its ends, in whatever order.
            // Otherwise it lies on the outline, and both ends join boundary, which fixes them in
            // place.
            bool shared = false;
            for (uint32_t o = 0; o < triangles && !shared; ++o) {
                auto has = [&](uint32_t x) {
                    return work[3 * o] == x || work[3 * o + 1] == x || work[3 * o + 2] == x;
                };
                shared = o != t && has(h) && has(tail);
            }
            if (shared)
                edges.push_back({h, tail});
            else
                for (uint32_t x : {h, tail})
                    if (!isBoundary(x))
                        boundary.push_back(x);
        }
    // A shared edge was recorded from each of its triangles; the first entry stays, as list order
    // later settles equal scores. Running j downwards means an erase shifts only entries already
    // compared.
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = edges.size(); j-- > i + 1;)
            if ((edges[j].a == edges[i].a && edges[j].b == edges[i].b) ||
                (edges[j].a == edges[i].b && edges[j].b == edges[i].a))
                edges.erase(edges.begin() + long(j));
    // An edge with both ends on the boundary can never collapse and is dropped. With one end
    // there, the edge is turned so that the free end is the one to vanish.
    for (size_t i = edges.size(); i-- > 0;)
        if (isBoundary(edges[i].a)) {
            if (isBoundary(edges[i].b))
                edges.erase(edges.begin() + long(i));
            else
                std::swap(edges[i].a, edges[i].b);
        }
    // Triangles to remove, rounded down: 98 triangles with a keep ratio of 0.9 give 9.8, so 9. A
    // ratio of 1 gives 0, yet the loop below still runs once because it tests the target at its
    // end.
    uint64_t const target = uint64_t((1.0 - double(keep)) * double(work.size()) / 3.0);
    uint64_t removed = 0;
    do {
        float best = -999999.0f;
        size_t chosen = edges.size();
        for (size_t i = 0; i < edges.size(); ++i) {
            Vertex const &a = v[edges[i].a];
            Vertex const &b = v[edges[i].b];
            // Short edges between similar normals score highest. On the flat 16 x 16 grid the
            // diagonal is about 22.63, so a cell side scores 1 - 0.044 + 2 = 2.956 and a cell
            // diagonal 2.9375: sides go first.
            float const score = (1.0f - a.p.DistTo(b.p) / diagonal) + 2.0f * a.n.DotProduct(b.n);
            // Strictly greater, so the earliest of several equal scores wins. Flat grids produce
            // many ties, and another rule here would pick other edges.
            if (score > best) {
                best = score;
                chosen = i;
            }
        }
        // Reached when the list is empty from the start, as for a quad whose vertices all lie on
        // the outline.
        if (chosen == edges.size())
            break;
        uint32_t const c = edges[chosen].a;
        uint32_t const b = edges[chosen].b;
        for (uint32_t &x : work)
            if (x == c)
                x = b;
        for (size_t i = 0; i < edges.size();) {
            PlainEdge &e = edges[i];
            if (e.b == c)
                e.b = b;
            if (e.a == c) {
                // A boundary vertex may not become the vanishing end. If b is one, the edge is
                // turned round so that its other end vanishes, or dropped when that end is fixed
                // too.
                if (!isBoundary(b))
                    e.a = b;
                else if (isBoundary(e.b)) {
                    edges.erase(edges.begin() + long(i));
                    // The next entry has moved into slot i, so i must not advance.
                    continue;
                } else {
                    e.a = e.b;
                    e.b = b;
                }
            }
            ++i;
        }
        // With b off the boundary, the chosen edge itself has become b to b and goes here.
        std::erase_if(edges, [&](PlainEdge const &e) { return e.a == b && e.b == b; });
        std::vector<size_t> gone;
        // A triangle with two corners at b has been flattened. Its edges from c and from b to the
        // remaining corner are now the same edge, and all entries for that edge leave the list.
        for (size_t t = 0; t < work.size(); t += 3) {
            uint32_t remaining;
            if (work[t] == b && work[t + 1] == b)
                remaining = work[t + 2];
            else if (work[t] == b && work[t + 2] == b)
                remaining = work[t + 1];
            else if (work[t + 1] == b && work[t + 2] == b)
                remaining = work[t];
            else
                continue;
            gone.push_back(t);
            std::erase_if(edges, [&](PlainEdge const &e) {
                return (e.a == b && e.b == remaining) || (e.a == remaining && e.b == b);
            });
        }
        // Removed from the back, so the offsets still to be used stay valid.
        for (size_t i = gone.size(); i-- > 0;)
            work.erase(work.begin() + long(gone[i]), work.begin() + long(gone[i]) + 3);
        removed += gone.size();
        // A collapse that flattens no triangle also ends the run, even short of the target.
        if (edges.empty() || gone.empty())
            break;
    } while (removed < target);
    edgesLeft = uint32_t(edges.size());
    return work;
}

// Triangles as sorted triples of corners (each kept in its own order), so
// that lists reordered by whole triangles compare equal.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> TriangleSet(std::vector<uint32_t> const &corners)
{
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
    // Corners are not rotated within a triangle, so the lists compared must agree on winding and
    // on the first corner as well.
    for (size_t t = 0; t + 2 < corners.size(); t += 3)
        out.emplace_back(corners[t], corners[t + 1], corners[t + 2]);
    std::sort(out.begin(), out.end());
    return out;
}

class SubsetLODTest : public BufferTest::BufferFixture
{
protected:
    // The numbers of the last "faces removed" message, which must read
    // exactly as written with its spaces.
    bool RemovedMessage(int &removed, int &left)
    {
        // Newest first, since messages from earlier generations in the same test are still in the
        // log.
        for (auto it = Lines().rbegin(); it != Lines().rend(); ++it)
            if (it->level == 'M' && it->category == 0 &&
                std::sscanf(it->text.c_str(), "%d faces removed ( %d%% left )", &removed, &left) == 2) {
                // A space in a sscanf pattern matches any run of whitespace, even none, and text
                // after the last number does not change the result of 2. Printing the numbers back
                // and comparing catches differences in both.
                char exact[64];
                std::snprintf(exact, sizeof(exact), "%d faces removed ( %d%% left )", removed, left);
                EXPECT_EQ(it->text, exact);
                return true;
            }
        return false;
    }
};

TEST_F(SubsetLODTest, HalvingAnOpenGridKeepsItsOutlineAndRemovesHalfTheTriangles)
{
    SubsetPtr s = Grid(16);
    uint32_t const left = s->GenerateLOD(0.25f, 0.5f);
    EXPECT_GT(left, 0u);
    ASSERT_EQ(s->GetLODCount(), 1u);
    EXPECT_TRUE((s->GetFlags() & GFXMeshSubset::kFlagLOD) != 0);
    EXPECT_EQ(s->GetLODScreenSize(0), 0.25f);
    // GetIB numbers the levels from 1, while GetLODScreenSize and SetLOD number them from 0.
    GFXIndexBuffer *level = s->GetIB(1);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(s->GetVB()->GetVertexCount(), 17u * 17u);

    // Each collapse of an interior edge removes two triangles: 256 to go,
    // 256 or 257 gone.
    std::vector<uint32_t> const corners = Corners(*s, level);
    uint32_t const triangles = uint32_t(corners.size() / 3);
    EXPECT_GE(triangles, 255u);
    EXPECT_LE(triangles, 256u);
    int removed = 0;
    int percent = 0;
    ASSERT_TRUE(RemovedMessage(removed, percent));
    EXPECT_EQ(uint32_t(removed), 512u - triangles);
    // The grid has 512 * 3 = 1536 indices, and the percentage is cut, not rounded: 256 triangles
    // read as 50, 255 as 49.
    EXPECT_EQ(percent, int(triangles * 3 * 100 / 1536));

    // Every vertex of the outline is still drawn, and the outline's edges
    // still belong to one triangle each.
    std::set<uint32_t> const used(corners.begin(), corners.end());
    auto const uses = EdgeUses(corners);
    for (uint32_t i = 0; i < 16; ++i) {
        // Bottom row, top row, left column and right column, at 17 vertices to a row. For i = 15
        // the last pair is 271 and 288.
        uint32_t const outline[4][2] = {{i, i + 1},
                                        {16 * 17 + i, 16 * 17 + i + 1},
                                        {i * 17, (i + 1) * 17},
                                        {i * 17 + 16, (i + 1) * 17 + 16}};
        for (auto const &edge : outline) {
            EXPECT_TRUE(used.count(edge[0]) == 1) << edge[0];
            auto found = uses.find(std::minmax(edge[0], edge[1]));
            ASSERT_NE(found, uses.end()) << edge[0] << "-" << edge[1];
            EXPECT_EQ(found->second, 1u);
        }
    }
    // The level draws only the grid's own vertices, all in its plane.
    for (uint32_t index : corners)
        EXPECT_LT(index, 17u * 17u);
    // Small screen sizes draw the level.
    EXPECT_EQ(s->ChooseIB(0.1f), level);
    // 0.5 is above the level's screen size of 0.25, so the full index buffer is drawn.
    EXPECT_EQ(s->ChooseIB(0.5f), s->GetIB());
}

TEST_F(SubsetLODTest, AClosedSurfaceStaysClosed)
{
    SubsetPtr s = ClosedBox(4);
    uint32_t const before = s->GetIB()->GetIndexCount() / 3;
    // In a closed surface each edge serves two triangles: 192 triangles have 576 sides and so 288
    // edges.
    EXPECT_EQ(EdgeUses(Corners(*s)).size() * 2, size_t(before) * 3);
    s->GenerateLOD(0.5f, 0.5f);
    ASSERT_EQ(s->GetLODCount(), 1u);
    std::vector<uint32_t> const corners = Corners(*s, s->GetIB(1));
    EXPECT_LE(corners.size() / 3, before / 2 + 1);
    for (auto const &[edge, count] : EdgeUses(corners))
        EXPECT_EQ(count, 2u) << edge.first << "-" << edge.second;
}

TEST_F(SubsetLODTest, LevelsAgreeWithThePlainCollapse)
{
    // A bumpy grid whose normals lean differently at every vertex, and a
    // closed box, at several ratios.
    std::vector<Vertex> bumps;
    std::vector<uint32_t> bumpIndices;
    uint32_t const n = 7;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x) {
            // The heights take the values 0 to 0.4 in steps of 0.1. At (1, 0), 7 % 5 gives 0.2 and
            // a normal along (0.2, 0.1, 1), so both distances and normals vary the scores.
            float const h = float((x * 7 + y * 13) % 5) * 0.1f;
            bumps.push_back(Vertex{Vector3(float(x), float(y), h), Vector3(h, 0.3f - h, 1.0f).Normalized()});
        }
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            uint32_t const a = y * (n + 1) + x;
            // The cell diagonal alternates: cell 0 is cut from 0 to 9, the next from 2 to 9.
            // Vertices therefore differ in how many triangles meet at them.
            bool const flip = (x + y) % 2 == 0;
            for (uint32_t k : flip ? std::vector<uint32_t>{a, a + 1, a + n + 2, a, a + n + 2, a + n + 1}
                                   : std::vector<uint32_t>{a, a + 1, a + n + 1, a + 1, a + n + 2, a + n + 1})
                bumpIndices.push_back(k);
        }
    for (float keep : {0.9f, 0.5f, 0.1f}) {
        for (uint32_t shape = 0; shape < 2; ++shape) {
            SubsetPtr s = shape == 0 ? MakeSubset(bumps, bumpIndices) : ClosedBox(3);
            s->ComputeBoundingBox();
            // Vertices and corners are read from the subset before GenerateLOD runs, so both
            // collapses start from the same stored values and numbering.
            std::vector<Vertex> const v = SubsetGeometryTest::ReadVertices(s->GetVB());
            std::vector<uint32_t> const main = Corners(*s);
            uint32_t plainLeft = 0;
            std::vector<uint32_t> const plain =
                PlainLOD(v, main, s->GetBoundingBox().GetDiagonalLength(), keep, plainLeft);
            uint32_t const left = s->GenerateLOD(0.5f, keep);
            EXPECT_EQ(left, plainLeft) << "shape " << shape << " keep " << keep;
            ASSERT_EQ(s->GetLODCount(), 1u);
            EXPECT_EQ(TriangleSet(Corners(*s, s->GetIB(1))), TriangleSet(plain))
                << "shape " << shape << " keep " << keep;
        }
    }
}

TEST_F(SubsetLODTest, GenerationStopsAtItsLimits)
{
    int removed = 0;
    int percent = 0;
    // A quad: every vertex on the outline, nothing to collapse.
    SubsetPtr quad = MakeSubset({{Vector3(0, 0, 0), Vector3(0, 0, 1)},
                                 {Vector3(1, 0, 0), Vector3(0, 0, 1)},
                                 {Vector3(1, 1, 0), Vector3(0, 0, 1)},
                                 {Vector3(0, 1, 0), Vector3(0, 0, 1)}},
                                {0, 1, 2, 0, 2, 3});
    // The only shared edge is the diagonal 0 to 2, and both its ends are on the outline. Nothing
    // collapses, so no level, flag or message appears.
    EXPECT_EQ(quad->GenerateLOD(0.5f, 0.5f), 0u);
    EXPECT_EQ(quad->GetLODCount(), 0u);
    EXPECT_EQ(quad->GetFlags() & GFXMeshSubset::kFlagLOD, 0u);
    EXPECT_FALSE(RemovedMessage(removed, percent));

    // Keeping everything still collapses one edge.
    SubsetPtr keep = Grid(4);
    // The target is 0 triangles, but one collapse comes before the check: 32 triangles become 30,
    // and 90 * 100 / 96 = 93.75 is reported as 93.
    EXPECT_GT(keep->GenerateLOD(0.5f, 1.0f), 0u);
    ASSERT_EQ(keep->GetLODCount(), 1u);
    EXPECT_EQ(keep->GetIB(1)->GetIndexCount(), 32u * 3 - 6);
    ASSERT_TRUE(RemovedMessage(removed, percent));
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(percent, 93);

    // Keeping nothing collapses until no edge is left: a grid keeps only
    // its outline, two triangles per side at least.
    SubsetPtr all = Grid(4);
    // Zero here means that no edge is left, while the quad returned zero without making a level.
    // Only the level count tells the two apart.
    EXPECT_EQ(all->GenerateLOD(0.5f, 0.0f), 0u);
    ASSERT_EQ(all->GetLODCount(), 1u);
    std::vector<uint32_t> const corners = Corners(*all, all->GetIB(1));
    std::set<uint32_t> const used(corners.begin(), corners.end());
    // 25 vertices less the 9 interior ones.
    EXPECT_EQ(used.size(), 16u);
    for (uint32_t index : used) {
        uint32_t const x = index % 5;
        uint32_t const y = index / 5;
        EXPECT_TRUE(x == 0 || x == 4 || y == 0 || y == 4) << index;
    }

    // No vertex buffer: nothing.
    SubsetPtr none(GFXMeshSubset::New());
    EXPECT_EQ(none->GenerateLOD(0.5f, 0.5f), 0u);
}

TEST_F(SubsetLODTest, KeepRatiosOutsideZeroToOneAreClampedWithAWarning)
{
    struct Case
    {
        float ratio;
        uint32_t triangles; // in the level, on a 4 x 4 grid
    };
    // 1.5 acts as 1 and costs one collapse, leaving 30 of 32 triangles. -2 acts as 0; the 0 given
    // as its triangle count only skips the comparison.
    for (Case const c : {Case{1.5f, 30}, Case{-2.0f, 0}}) {
        // Otherwise the warning from the first case would satisfy the check in the second.
        Lines().clear();
        SubsetPtr s = Grid(4);
        s->GenerateLOD(0.5f, c.ratio);
        ASSERT_EQ(s->GetLODCount(), 1u) << c.ratio;
        EXPECT_TRUE(Logged('W', "keep ratio")) << c.ratio;
        if (c.triangles != 0) {
            EXPECT_EQ(s->GetIB(1)->GetIndexCount(), c.triangles * 3) << c.ratio;
        }
    }
}

TEST_F(SubsetLODTest, AnUnindexedSubsetIsIndexedFirst)
{
    SubsetPtr grid = Grid(4);
    std::vector<uint32_t> const corners = Corners(*grid);
    std::vector<Vertex> expanded;
    // One vertex for each corner, 96 in all, so no two triangles share an index. Until equal
    // vertices are joined, every edge counts as outline and nothing can collapse.
    for (uint32_t index : corners)
        expanded.push_back(Vertex{Vector3(float(index % 5), float(index / 5), 0.0f), Vector3(0, 0, 1)});
    SubsetPtr s = MakeSubset(expanded);
    EXPECT_GT(s->GenerateLOD(0.5f, 0.5f), 0u);
    ASSERT_NE(s->GetIB(), nullptr);
    EXPECT_EQ(s->GetVB()->GetVertexCount(), 25u);
    EXPECT_EQ(s->GetLODCount(), 1u);
}

TEST_F(SubsetLODTest, LevelsAreReplacedAndRemovedWithTheirReferences)
{
    SubsetPtr s = Grid(1);
    // MakeIB leaves one reference with the test, and each level holding a buffer adds one more.
    GFXIndexBuffer *a = MakeIB({0, 1, 2});
    GFXIndexBuffer *b = MakeIB({0, 2, 3});
    s->AddLOD(a, 0.5f);
    s->AddLOD(b, 0.2f);
    EXPECT_EQ(a->GetRefCount(), 2u);

    // The same buffer: only the screen size changes.
    s->SetLOD(0, a, 0.4f);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(s->GetLODScreenSize(0), 0.4f);
    // Past the end: nothing.
    s->SetLOD(2, a, 0.1f);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(s->GetLODCount(), 2u);
    // Another buffer: the old one's reference goes.
    s->SetLOD(0, b, 0.45f);
    EXPECT_EQ(a->GetRefCount(), 1u);
    // b now serves both levels: two references there and one in the test.
    EXPECT_EQ(b->GetRefCount(), 3u);
    EXPECT_EQ(s->GetIB(1), b);

    // Later levels move down a place, so the screen size 0.2 is now found at index 0.
    s->RemoveLOD(0);
    EXPECT_EQ(s->GetLODCount(), 1u);
    EXPECT_EQ(s->GetLODScreenSize(0), 0.2f);
    EXPECT_EQ(b->GetRefCount(), 2u);
    s->RemoveLOD(5);
    EXPECT_EQ(s->GetLODCount(), 1u);
    // Removing the last level also clears the flag.
    s->RemoveLOD(0);
    EXPECT_EQ(s->GetLODCount(), 0u);
    EXPECT_EQ(s->GetFlags() & GFXMeshSubset::kFlagLOD, 0u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
