/*
 * Checks how a Plane is built, moved, flipped and intersected, and which values a Cylinder derives
 * from its two bounds and radius. A plane holds a unit normal n and an offset d, and the signed
 * distance of a point p is n·p + d, positive on the side the normal points to. The side tests
 * build on that distance with a small thickness around zero. The tests use small numbers that can
 * be worked out by hand.
 */
#include "foundation/Plane.h"
#include "FoundationTestSupport.h"
#include "foundation/Cylinder.h"

#include <gtest/gtest.h>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

TEST(Plane, DefaultIsTheGroundPlaneFacingUp)
{
    Plane p;
    EXPECT_EQ(p.GetNormal(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(p.GetDistToOrigin(), 0.0f);
}

TEST(Plane, SetWithDistanceNormalisesNormalAndScalesDistance)
{
    struct Case
    {
        Vector3 normal;
        float d;
        Vector3 expectedNormal;
        float expectedD;
    };
    // Normal and distance are divided by the same length, so the plane stays where it was: {3, 0,
    // 4} has length 5, which turns 10 into 2. A zero normal has no direction and gives zero for
    // both instead of a division by zero.
    Case const cases[] = {
        {{0, 2, 0}, 4, {0, 1, 0}, 2},
        {{0, 0, 0}, 4, {0, 0, 0}, 0},
        {{3, 0, 4}, 10, {0.6f, 0, 0.8f}, 2},
        // Within the tolerance of unit length: stored as given.
        {{0, 1.0000001f, 0}, 7, {0, 1.0000001f, 0}, 7},
    };
    for (Case const &c : cases) {
        Plane p(c.normal, c.d);
        ExpectNear(p.GetNormal(), c.expectedNormal, 1e-7f);
        EXPECT_NEAR(p.GetDistToOrigin(), c.expectedD, 1e-6f);
    }
}

TEST(Plane, SetThroughPointContainsThePoint)
{
    Vector3 point(1.0f, 2.0f, 3.0f);
    Plane p(Vector3(0.0f, 0.0f, 5.0f), point);
    ExpectNear(p.GetNormal(), Vector3(0.0f, 0.0f, 1.0f));
    // The offset is minus the dot product of unit normal and point: -(1 * 3) = -3. A point at z =
    // 5 then lies 5 - 3 = 2 in front.
    EXPECT_FLOAT_EQ(p.GetDistToOrigin(), -3.0f);
    EXPECT_NEAR(p.ComputePointDistance(point), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.ComputePointDistance(Vector3(9.0f, 9.0f, 5.0f)), 2.0f);
}

TEST(Plane, PointSideUsesTheToleranceAsThickness)
{
    Plane p(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    // The four heights place the tolerance between 5e-7 and 2e-6, equally on both sides.
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, 5e-7f, 0.0f)), Plane::OnPlane);
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, -5e-7f, 0.0f)), Plane::OnPlane);
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, 2e-6f, 0.0f)), Plane::InFront);
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, -2e-6f, 0.0f)), Plane::Behind);
}

TEST(Plane, TranslateAndInvertKeepTheMeaningOfTheSides)
{
    Plane p(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    p.TranslateAlongNormal(1.0f);
    EXPECT_NEAR(p.ComputePointDistance(Vector3(4.0f, 1.0f, -2.0f)), 0.0f, 1e-6f);
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, 0.5f, 0.0f)), Plane::Behind);
    // Flipping must negate the offset along with the normal. With the normal alone, the point at y
    // = 1 would get -1 - 1 = -2 instead of 0.
    p.InvertNormal();
    EXPECT_EQ(p.GetNormal(), Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(p.ComputePointDistance(Vector3(4.0f, 1.0f, -2.0f)), 0.0f, 1e-6f);
    EXPECT_EQ(p.ComputePointSide(Vector3(0.0f, 0.5f, 0.0f)), Plane::InFront);
}

TEST(Plane, ThreePlanesMeetInTheirCommonPoint)
{
    // All three planes are built through this point, so it is the expected answer whatever their
    // normals, as long as these are linearly independent.
    Vector3 corner(1.5f, -2.0f, 4.0f);
    Plane a(Vector3(1.0f, 0.2f, 0.0f), corner);
    Plane b(Vector3(0.0f, 1.0f, -0.3f), corner);
    Plane c(Vector3(0.4f, 0.1f, 1.0f), corner);
    Vector3 out(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(a.ComputeIntersectionPoint(b, c, out));
    ExpectNear(out, corner, 1e-5f);
}

TEST(Plane, ParallelPlanesHaveNoCommonPointAndLeaveOutUntouched)
{
    Plane a(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    Plane b(Vector3(0.0f, 1.0f, 0.0f), -3.0f);
    Plane c(Vector3(1.0f, 0.0f, 0.0f), 0.0f);
    // Recognisable values, so that any write to out on the failing path shows up.
    Vector3 out(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(a.ComputeIntersectionPoint(b, c, out));
    EXPECT_EQ(out, Vector3(7.0f, 8.0f, 9.0f));
}

TEST(Cylinder, DerivedQuantitiesFollowTheBounds)
{
    Cylinder c(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 4.0f), 2.0f);
    EXPECT_EQ(c.GetAxis(), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(c.GetLength(), 4.0f);
    EXPECT_FLOAT_EQ(c.GetSqrLength(), 16.0f);
    EXPECT_FLOAT_EQ(c.GetSqrRadius(), 4.0f);
    EXPECT_EQ(c.GetCenter(), Vector3(1.0f, 0.0f, 2.0f));
    c.Reset();
    EXPECT_EQ(c.GetBound1(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.GetBound2(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.GetRadius(), 0.0f);
    // With both bounds equal there is no direction to normalise; the axis must be zero, not NaN.
    EXPECT_EQ(c.GetAxis(), Vector3(0.0f, 0.0f, 0.0f));
}

} // namespace
