/*
 * Checks an axis-aligned box: its measures, containment and overlap, growth by points and boxes,
 * its six face planes and a sphere's reach to it. The expected numbers are worked out by hand from
 * two given corners. kUnit is the one shared object, and it is const, so the tests do not depend
 * on their order. Many inputs lie on a bound or just beside it, so a change between an inclusive
 * and a strict comparison shows up.
 */
#include "foundation/Box.h"

#include <gtest/gtest.h>

using namespace Tovarin::EngineCore;

namespace {

Box const kUnit(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));

TEST(Box, MeasuresFollowTheCorners)
{
    Box b(Vector3(-1.0f, 0.0f, 2.0f), Vector3(1.0f, 4.0f, 6.0f));
    EXPECT_EQ(b.GetCenter(), Vector3(0.0f, 2.0f, 4.0f));
    EXPECT_EQ(b.GetSize(), Vector3(2.0f, 4.0f, 4.0f));
    // The size (2, 4, 4) gives sqrt(4 + 16 + 16) = 6.
    EXPECT_FLOAT_EQ(b.GetDiagonalLength(), 6.0f);
    // An inverted box still has a positive size.
    EXPECT_EQ(Box(b.GetMax(), b.GetMin()).GetSize(), Vector3(2.0f, 4.0f, 4.0f));
    EXPECT_FALSE(b.IsZero());
    EXPECT_TRUE(Box().IsZero());
    // The square of 1e-30 underflows to 0 in a float, so a zero check made through the squared
    // length would fail here.
    EXPECT_FALSE(Box(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1e-30f)).IsZero());
}

TEST(Box, ContainmentTestsIncludeTheirBounds)
{
    EXPECT_TRUE(kUnit.IsInside(Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(kUnit.IsInside(Vector3(0.0f, 0.5f, 0.0f)));
    EXPECT_FALSE(kUnit.IsInside(Vector3(1.0001f, 0.5f, 0.5f)));

    // The boxes share only the face x = 1, and touching counts as overlap.
    EXPECT_TRUE(kUnit.Intersect(Box(Vector3(1.0f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 1.0f))));
    EXPECT_FALSE(kUnit.Intersect(Box(Vector3(1.001f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 1.0f))));
    EXPECT_FALSE(kUnit.Intersect(Box(Vector3(0.0f, 0.0f, -2.0f), Vector3(1.0f, 1.0f, -0.5f))));

    Box big(Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 10.0f, 10.0f));
    Box poking(Vector3(-0.5f, 1.0f, 1.0f), Vector3(5.0f, 5.0f, 5.0f));
    // poking leaves big by 0.5 at x = -0.5, which a tolerance of 1 allows and 0 does not. A
    // negative tolerance shrinks big, so it no longer contains itself.
    EXPECT_TRUE(big.Contains(poking, 1.0f));
    EXPECT_FALSE(big.Contains(poking, 0.0f));
    EXPECT_TRUE(big.Contains(big, 0.0f));
    EXPECT_FALSE(big.Contains(big, -0.1f));
}

TEST(Box, GrowsByPointsAndBoxes)
{
    Box b(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 1.0f, 1.0f));
    b.AddPoint(Vector3(-1.0f, 3.0f, 1.0f));
    EXPECT_EQ(b.GetMin(), Vector3(-1.0f, 1.0f, 1.0f));
    EXPECT_EQ(b.GetMax(), Vector3(1.0f, 3.0f, 1.0f));
    b.Extend(Box(Vector3(0.0f, -2.0f, 0.0f), Vector3(5.0f, 0.0f, 0.5f)));
    EXPECT_EQ(b.GetMin(), Vector3(-1.0f, -2.0f, 0.0f));
    EXPECT_EQ(b.GetMax(), Vector3(5.0f, 3.0f, 1.0f));
}

TEST(Box, FacePlanesPointInside)
{
    Box b(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    struct Case
    {
        // Faces 0 to 2 lie at the maximum corner and 3 to 5 at the minimum. With the normal
        // pointing inwards, d makes normal * point + d zero on the face: for face 1, -2 + 2 = 0.
        uint8_t index;
        Vector3 normal;
        float d;
    };
    Case const cases[] = {
        {0, {-1, 0, 0}, 1}, {1, {0, -1, 0}, 2}, {2, {0, 0, -1}, 3},
        {3, {1, 0, 0}, 0},  {4, {0, 1, 0}, 0},  {5, {0, 0, 1}, 0},
    };
    for (Case const &c : cases) {
        Plane p;
        b.GetPlane(c.index, p);
        EXPECT_EQ(p.GetNormal(), c.normal) << int(c.index);
        EXPECT_EQ(p.GetDistToOrigin(), c.d) << int(c.index);
        EXPECT_GT(p.ComputePointDistance(b.GetCenter()), 0.0f) << int(c.index);
    }
    Plane face2, face5, other(Vector3(1.0f, 0.0f, 0.0f), 7.0f);
    b.GetPlane(2, face2);
    b.GetPlane(5, face5);
    EXPECT_EQ(face2.ComputePointSide(Vector3(0.5f, 1.0f, 3.0f)), Plane::OnPlane);
    EXPECT_EQ(face2.ComputePointSide(Vector3(0.5f, 1.0f, 3.5f)), Plane::Behind);
    EXPECT_EQ(face5.ComputePointSide(Vector3(0.5f, 1.0f, -0.5f)), Plane::Behind);
    // An index past 5 still overwrites the plane: the result is y = 0 with an upward normal, not
    // the old contents.
    b.GetPlane(6, other);
    EXPECT_EQ(other.GetNormal(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(other.GetDistToOrigin(), 0.0f);
}

TEST(Box, SphereReachesBoxWithinItsRadius)
{
    Box b(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    struct Case
    {
        Vector3 center;
        float radius;
        bool expected;
    };
    Case const cases[] = {
        {{2.0f, 0.0f, 0.0f}, 1.0f, true}, // exactly touching
        {{2.01f, 0.0f, 0.0f}, 1.0f, false}, {{0.0f, 0.0f, 0.0f}, 0.0f, true},
        {{2.0f, 2.0f, 0.0f}, 1.4f, false}, // beside the edge: corner distance is sqrt(2)
        {{2.0f, 2.0f, 0.0f}, 1.42f, true},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Sphere::IntersectBox(Sphere(c.center, c.radius), b), c.expected)
            << c.center.x << "," << c.center.y << " r " << c.radius;
    }
}

} // namespace
