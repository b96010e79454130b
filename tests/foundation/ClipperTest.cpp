/*
 * Checks how a polygon is cut by a plane, a box and a frustum, keeping the part on the side the
 * plane's normal points to. Simple cuts are compared corner by corner, which fixes the order of
 * the output. Box and frustum cuts are compared by area, which does not depend on the starting
 * corner or on repeated corners. The output array is reused from call to call, so each clip must
 * replace what the last one left.
 */
#include "foundation/Clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

Array<Vector3> MakePolygon(std::vector<Vector3> const &corners)
{
    Array<Vector3> polygon;
    for (Vector3 const &c : corners) {
        polygon.Add(c);
    }
    return polygon;
}

void ExpectCorners(Array<Vector3> const &actual, std::vector<Vector3> const &expected)
{
    // The ASSERT leaves only this helper, which keeps the loop from reading past the expected
    // corners; the calling test goes on.
    ASSERT_EQ(actual.GetCount(), expected.size());
    for (uint32_t i = 0; i < actual.GetCount(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6f) << "corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6f) << "corner " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-6f) << "corner " << i;
    }
}

// Area of a planar polygon (Newell's normal), in double precision.
double PolygonArea(Array<Vector3> const &polygon)
{
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (uint32_t i = 0; i < polygon.GetCount(); ++i) {
        Vector3 const &a = polygon[i];
        // The modulo joins the last corner to the first. Two equal corners in a row add nothing,
        // because their differences are zero, so duplicates made by the clipper do not change the
        // area.
        Vector3 const &b = polygon[(i + 1) % polygon.GetCount()];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    // The summed vector is twice the area long.
    return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

// The plane x = 0, keeping x > 0.
Plane const kXPositive(Vector3(1.0f, 0.0f, 0.0f), 0.0f);

TEST(Clipper, SquareByPlaneKeepsTheInnerHalfInOrder)
{
    Clipper clipper;
    Array<Vector3> out;
    Array<Vector3> square = MakePolygon({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}});
    ASSERT_TRUE(clipper.ClipPolygon(kXPositive, square, out));
    // The first input corner is outside, so the output begins with the crossing on the first edge,
    // then the two inner corners, then the crossing on the third edge.
    ExpectCorners(out, {{0, 0, -1}, {1, 0, -1}, {1, 0, 1}, {0, 0, 1}});
}

TEST(Clipper, WhollyOutsideOrInsideOrEmpty)
{
    Clipper clipper;
    // A leftover corner shows that a clip which keeps nothing also empties the output.
    Array<Vector3> out = MakePolygon({{9, 9, 9}});
    Array<Vector3> outside = MakePolygon({{-3, 0, 0}, {-1, 0, 0}, {-2, 1, 0}});
    EXPECT_FALSE(clipper.ClipPolygon(kXPositive, outside, out));
    EXPECT_TRUE(out.IsEmpty());

    Array<Vector3> inside = MakePolygon({{3, 0, 0}, {1, 0, 0}, {2, 1, 0}});
    EXPECT_TRUE(clipper.ClipPolygon(kXPositive, inside, out));
    ExpectCorners(out, {{3, 0, 0}, {1, 0, 0}, {2, 1, 0}});

    Array<Vector3> empty;
    EXPECT_FALSE(clipper.ClipPolygon(kXPositive, empty, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(Clipper, CornerOnThePlaneCountsAsOutsideButIsEmittedAsCrossing)
{
    Clipper clipper;
    Array<Vector3> out;
    // The corner at the origin lies on the plane and the others are outside, so nothing is kept,
    // not even that single point.
    Array<Vector3> othersOutside = MakePolygon({{0, 0, 0}, {-1, 0, 0}, {-1, 1, 0}});
    EXPECT_FALSE(clipper.ClipPolygon(kXPositive, othersOutside, out));
    EXPECT_TRUE(out.IsEmpty());

    // The edge arriving at the corner and the edge leaving it both cross
    // there, so the corner appears twice in a row.
    Array<Vector3> othersInside = MakePolygon({{1, 0, 0}, {0, 0, 0}, {1, 1, 0}});
    ASSERT_TRUE(clipper.ClipPolygon(kXPositive, othersInside, out));
    ExpectCorners(out, {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}});
}

TEST(Clipper, BoxKeepsExactlyThePartInside)
{
    Box box(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    Clipper clipper;
    Array<Vector3> out;
    // A rectangle in the plane z = 1.5 sticking out on the x and y sides.
    Array<Vector3> rectangle =
        MakePolygon({{-1, -1, 1.5f}, {0.5f, -1, 1.5f}, {0.5f, 1, 1.5f}, {-1, 1, 1.5f}});
    // The x range -1 to 0.5 is cut to 0 to 0.5, and the y range -1 to 1 to 0 to 1, which leaves
    // 0.5 * 1 = 0.5.
    ASSERT_TRUE(clipper.ClipPolygon(box, rectangle, out));
    EXPECT_NEAR(PolygonArea(out), 0.5, 1e-6);
    for (uint32_t i = 0; i < out.GetCount(); ++i) {
        EXPECT_TRUE(box.IsInside(out[i])) << i;
    }
    // Beyond the box's top face z = 3.
    Array<Vector3> above = MakePolygon({{0, 0, 3.5f}, {1, 0, 3.5f}, {1, 1, 3.5f}});
    EXPECT_FALSE(clipper.ClipPolygon(box, above, out));
}

// Axis-aligned rectangles in random planes z = c and diamonds centred on
// the box clipped by it: the area left must be the analytic overlap.
TEST(Clipper, BoxClippingGivesTheAnalyticOverlapArea)
{
    // The fixed seed makes the same 500 cases on each run, so a reported case number can be found
    // again.
    std::mt19937 engine(77);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    Box box(Vector3(-1.0f, -1.5f, -2.0f), Vector3(2.0f, 1.0f, 2.0f));
    Clipper clipper;
    Array<Vector3> out;
    auto overlap = [](double a0, double a1, double b0, double b1) {
        // The length shared by two intervals, or 0 when they lie apart. Both intervals must be in
        // ascending order.
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    int partial = 0;
    for (int n = 0; n < 500; ++n) {
        float x0 = coordinate(engine), x1 = coordinate(engine);
        float y0 = coordinate(engine), y1 = coordinate(engine);
        float z = coordinate(engine);
        // Ordering the coordinates gives overlap() the ascending intervals it needs.
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        Array<Vector3> rectangle = MakePolygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
        // The z comparisons are strict because a corner on a plane counts as outside, so a
        // rectangle lying in a z face has nothing to keep.
        double expected = z > box.GetMin().z && z < box.GetMax().z
                              ? overlap(x0, x1, box.GetMin().x, box.GetMax().x) *
                                    overlap(y0, y1, box.GetMin().y, box.GetMax().y)
                              : 0.0;
        bool kept = clipper.ClipPolygon(box, rectangle, out);
        // Overlaps above 0 but no larger than 1e-4 are not judged, as rounding could tip them
        // either way. Where the overlap is exactly 0, a kept polygon is accepted if it has
        // practically no area.
        if (expected > 1e-4) {
            ASSERT_TRUE(kept) << "case " << n;
            EXPECT_NEAR(PolygonArea(out), expected, 1e-4) << "case " << n;
            // Counts the rectangles that really lost some area.
            partial += expected < (double(x1) - x0) * (double(y1) - y0) - 1e-4 ? 1 : 0;
        } else if (expected == 0.0 && kept) {
            EXPECT_NEAR(PolygonArea(out), 0.0, 1e-4) << "case " << n;
        }
    }
    // Guards the test itself: if nearly all rectangles were wholly inside or outside, the cutting
    // would hardly be exercised.
    EXPECT_GT(partial, 50);

    // The diamond |x| + |z| <= r in the plane y = 0 against the square
    // |x|, |z| <= 1 of a box: the square less four corner triangles.
    Box cube(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    for (float r : {1.2f, 1.5f, 1.9f}) {
        Array<Vector3> diamond = MakePolygon({{r, 0, 0}, {0, 0, r}, {-r, 0, 0}, {0, 0, -r}});
        ASSERT_TRUE(clipper.ClipPolygon(cube, diamond, out));
        // The diamond's side x + z = r cuts a triangle with legs 2 - r off the square's corner (1,
        // 1). Four of them take 2 * (2 - r)^2 away: for r = 1.5 the area is 4 - 0.5 = 3.5. This
        // holds for r from 1 to 2.
        double cut = 2.0 - r;
        EXPECT_NEAR(PolygonArea(out), 4.0 - 2.0 * cut * cut, 1e-5) << r;
    }
}

TEST(Clipper, FrustumKeepsWhatLiesInside)
{
    Matrix44 identity;
    identity.SetIdentity();
    Frustum cube(identity); // -1 <= x, y, z <= 1
    Clipper clipper;
    Array<Vector3> out;
    Array<Vector3> big = MakePolygon({{-4, -4, 0.5f}, {4, -4, 0.5f}, {4, 4, 0.5f}, {-4, 4, 0.5f}});
    ASSERT_TRUE(clipper.ClipPolygon(cube, big, out));
    // The 8 by 8 square is cut down to 2 by 2.
    EXPECT_NEAR(PolygonArea(out), 4.0, 1e-5);
    Array<Vector3> far = MakePolygon({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}});
    EXPECT_FALSE(clipper.ClipPolygon(cube, far, out));
    // The clipper's work polygon is reused: the same input gives the same
    // output again.
    ASSERT_TRUE(clipper.ClipPolygon(cube, big, out));
    EXPECT_NEAR(PolygonArea(out), 4.0, 1e-5);
}

} // namespace
