/*
 * Pins down the numeric behaviour of the vector types and the sphere with small worked cases,
 * above all at the edges: zero lengths, zero divisors, exact tolerances, boundaries and ties. The
 * types deliberately disagree in places, so a rule proved for one must not be carried over to
 * another. The tests keep their values in locals and share no state, so they can run in any order.
 * Results that pass through roots or trigonometry are mostly compared with a tolerance, simple
 * arithmetic directly.
 */
#include "FoundationTestSupport.h"
#include "foundation/Sphere.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

// The views tested below need tightly packed floats: two, three and four of them, and a sphere of
// a centre plus a radius. Padding or a virtual table would break these sizes.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Sphere) == 16);
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<Sphere>);

TEST(Vector, InPlaceViewsShareStorage)
{
    Vector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    // Both references alias v, so the writes of 9 to z and 7 to x must turn (1, 2, 3, 4) into (7,
    // 2, 9, 4).
    Vector3 &xyz = v;
    Vector2 &xy = v;
    xyz.z = 9.0f;
    xy.x = 7.0f;
    EXPECT_EQ(v, Vector4(7.0f, 2.0f, 9.0f, 4.0f));
    float *p = v;
    EXPECT_EQ(p, &v.x);
    EXPECT_EQ(p[3], 4.0f);

    Vector3 u(5.0f, 6.0f, 7.0f);
    Vector2 const &uv = u;
    EXPECT_EQ(uv, Vector2(5.0f, 6.0f));
    float const data[] = {1, 2, 3, 4};
    EXPECT_EQ(Vector3(data), Vector3(1, 2, 3));
    EXPECT_EQ(Vector4().Set(data), Vector4(1, 2, 3, 4));
}

TEST(Vector, NormalizeRulesDifferByType)
{
    struct Case3
    {
        Vector3 in;
        Vector3 out;
    };
    // A length of 1e-6 is already treated as zero and gives the null vector, while (0, 3, 4) is
    // divided by 5. The in-place and the copying form must agree on every row.
    Case3 const cases[] = {{{1e-6f, 0, 0}, {0, 0, 0}},
                           {{1, 0, 0}, {1, 0, 0}},
                           {{0, 3, 4}, {0, 0.6f, 0.8f}},
                           {{0, 0, 0}, {0, 0, 0}}};
    for (Case3 const &c : cases) {
        Vector3 v = c.in;
        ExpectNear(v.Normalize(), c.out);
        ExpectNear(c.in.Normalized(), c.out);
    }
    ExpectNear(Vector3(0, 3, 4).SetLength(10.0f), Vector3(0, 6, 8));

    Vector2 zero(0, 0);
    EXPECT_TRUE(zero.Normalize().IsNull());
    // Vector2 has no cut-off here: 0.7071 is 1e-5 / sqrt(1e-10 + 1e-10), as if 1e-10 were added to
    // the squared length. For (3, 4) such a term vanishes beside 25.
    Vector2 tiny(1e-5f, 0);
    EXPECT_NEAR(tiny.Normalize().x, 0.70710677f, 1e-4f);
    Vector2 unit(3, 4);
    EXPECT_NEAR(unit.Normalize().Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(Vector2(3, 4).SetLength(10.0f).y, 8.0f, 1e-5f);
}

TEST(Vector, DivisionGuardsOnlyForVector4)
{
    Vector4 a = Vector4(1, 2, 3, 4) / 0.0f;
    EXPECT_TRUE(a.IsNull());
    // The guard works per component and also catches tiny divisors: 4 / 0 and 8 / 1e-7 both become
    // 0, while 2 / 2 and 6 / 3 divide normally.
    EXPECT_EQ(Vector4(2, 4, 6, 8) / Vector4(2, 0, 3, 1e-7f), Vector4(1, 0, 2, 0));
    Vector3 b = Vector3(1, 2, 3) / 0.0f;
    EXPECT_TRUE(std::isinf(b.x) && std::isinf(b.y) && std::isinf(b.z));
    Vector2 c = Vector2(1, 2) / Vector2(0, 1);
    EXPECT_TRUE(std::isinf(c.x));
    Vector4 d(1, 2, 3, 4);
    d /= 0.0f; // the compound form is not guarded
    EXPECT_TRUE(std::isinf(d.w));
    // Division by a float multiplies by its single-precision reciprocal.
    EXPECT_EQ((Vector3(1, 1, 1) / 3.0f).x, 1.0f * (1.0f / 3.0f));
}

TEST(Vector, ComponentArithmetic)
{
    // Runs one value through the compound operators: adding 1 gives (2, 3, 4), subtracting ones
    // gives (1, 2, 3), and the product is (2, 6, 12).
    Vector3 v(1, 2, 3);
    v += 1.0f;
    EXPECT_EQ(v, Vector3(2, 3, 4));
    v -= Vector3(1, 1, 1);
    v *= Vector3(2, 3, 4);
    EXPECT_EQ(v, Vector3(2, 6, 12));
    v /= Vector3(2, 3, 4);
    EXPECT_EQ(-v, Vector3(-1, -2, -3));
    EXPECT_EQ(Vector2(1, 2) * 3.0f + Vector2(1, 1), Vector2(4, 7));
    EXPECT_EQ(Vector4(1, 2, 3, 4) * Vector4(2, 2, 2, 2) - Vector4(1, 1, 1, 1), Vector4(1, 3, 5, 7));
    EXPECT_EQ(Vector4(1, 2, 3, 4).DotProduct(Vector4(1, 1, 1, 1)), 10.0f);
    EXPECT_EQ(Vector3(1, 0, 0).CrossProduct(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    // Mirrors about the plane with normal n as v - 2(v.n)n: the dot product is -1, so 2 is added
    // to y.
    EXPECT_EQ(Vector3(1, -1, 0).Reflect(Vector3(0, 1, 0)), Vector3(1, 1, 0));
    // The factor is not clamped to 1, so 1.5 goes past the target.
    EXPECT_EQ(Vector3(0, 0, 0).Lerp(Vector3(2, 4, 6), 1.5f), Vector3(3, 6, 9));
}

TEST(Vector, ComparisonsAreStrict)
{
    // Even identical vectors fail at tolerance 0, because the difference must be less than the
    // tolerance, not equal to it.
    EXPECT_FALSE(Vector3(1, 2, 3).IsEqualTo(Vector3(1, 2, 3), 0.0f));
    EXPECT_TRUE(Vector3(1, 2, 3).IsEqualTo(Vector3(1, 2, 3.05f), 0.1f));
    EXPECT_FALSE(Vector2(1e-6f, 0).IsNullEps());
    EXPECT_TRUE(Vector2(0.9e-6f, 0).IsNullEps());
    EXPECT_TRUE(Vector3(2, 2, 2).IsUniform());
    // Floats near 2 lie about 2.4e-7 apart, so this z is two steps above 2 and the next line's
    // only one.
    EXPECT_FALSE(Vector3(2, 2, 2.0000005f).IsUniform());
    EXPECT_TRUE(Vector3(2, 2, 2.0000002f).IsUniformEps());
    EXPECT_TRUE(Vector3(0.99f, 0.01f, 0).IsEqualToXAxis(0.02f));
    EXPECT_FALSE(Vector3(0.99f, 0.01f, 0).IsEqualToYAxis(0.02f));
    EXPECT_TRUE(Vector3(0, 0, 1).IsEqualToZAxis(1e-6f));
    EXPECT_NE(Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 0));
    EXPECT_TRUE(Vector4(0, 0, 0, 0).IsNull());
}

TEST(Vector, InsideEllipseIncludesBoundary)
{
    // The second argument holds radii: (2 / 2)^2 + 0 is exactly 1 and counts as inside. A zero
    // radius gives false, and (2, 0.5) sums to 1.25.
    EXPECT_TRUE(Vector2(2, 0).InInsideEllipse(Vector2(0, 0), Vector2(2, 1)));
    EXPECT_FALSE(Vector2(2, 0).InInsideEllipse(Vector2(0, 0), Vector2(0, 1)));
    EXPECT_FALSE(Vector2(2, 0.5f).InInsideEllipse(Vector2(0, 0), Vector2(2, 1)));
    EXPECT_TRUE(Vector2(11, 5.5f).InInsideEllipse(Vector2(10, 5), Vector2(2, 1)));
}

TEST(Vector, DistancesToLines)
{
    EXPECT_FLOAT_EQ(Vector3(1, 3, 0).DistToLine(Vector3(0, 0, 0), Vector3(5, 0, 0)), 3.0f);
    // The point lies beyond both given points, yet the distance is 2: the line is endless, not a
    // segment.
    EXPECT_FLOAT_EQ(Vector2(7, 2).DistToLine(Vector2(0, 0), Vector2(1, 0)), 2.0f);
    // Two equal points give no direction, and the result is NaN rather than a distance to the
    // point.
    EXPECT_TRUE(std::isnan(Vector3(1, 3, 0).DistToLine(Vector3(1, 1, 1), Vector3(1, 1, 1))));
    EXPECT_FLOAT_EQ(Vector3(1, 2, 2).DistTo(Vector3(0, 0, 0)), 3.0f);
    EXPECT_FLOAT_EQ(Vector2(3, 4).SqrDistTo(Vector2(0, 0)), 25.0f);
}

TEST(Vector, ClosestPointsOnSegmentAndTriangleEdges)
{
    Vector3 const a(0, 0, 0), b(2, 0, 0);
    struct Case
    {
        Vector3 query;
        Vector3 expected;
    };
    Case const cases[] = {{{5, 1, 0}, b}, {{-1, 1, 0}, a}, {{1, 1, 0}, {1, 0, 0}}};
    for (Case const &c : cases) {
        EXPECT_EQ(c.query.ClosestPointOnSegment(a, b), c.expected);
    }
    // Unlike DistToLine, a segment of zero length gives its end point and no NaN.
    EXPECT_EQ(Vector3(4, 4, 4).ClosestPointOnSegment(a, a), a);

    Vector3 const c(0, 3, 0);
    Vector3 centroid = (a + b + c) / 3.0f;
    // Only the edges count, so a point inside is moved too. The centroid (2/3, 1) has 3x + 2y = 4,
    // which is 2 short of 6, so it moves by 2/13 of (3, 2).
    Vector3 onEdge = centroid.ClosestPointOnTriangle(a, b, c);
    EXPECT_NE(onEdge, centroid);
    // The nearest edge of this right triangle to its centroid is the
    // hypotenuse (b, c), on the line 3x + 2y = 6.
    ExpectNear(onEdge, Vector3(2.0f / 3.0f + 6.0f / 13.0f, 1.0f + 4.0f / 13.0f, 0));
    ExpectNear(Vector3(3, 3, 0).ClosestPointOnTriangle(a, b, c),
               Vector3(3.0f - 27.0f / 13.0f, 3.0f - 18.0f / 13.0f, 0));
    // Ties keep the earlier edge: (1, 1) is as near to (a, b) as to (c, a)
    // of the square corner triangle.
    ExpectNear(Vector3(1, 1, 0).ClosestPointOnTriangle(a, Vector3(4, 0, 0), Vector3(0, 4, 0)),
               Vector3(1, 0, 0));
}

TEST(Vector, RotateAroundVectorIsRightHanded)
{
    ExpectNear(Vector3(1, 0, 0).RotateAroundVector(Vector3(0, 0, 1), Math::kHalfPi), Vector3(0, 1, 0));
    ExpectNear(Vector3(0, 1, 0).RotateAroundVector(Vector3(1, 0, 0), Math::kHalfPi), Vector3(0, 0, 1));
    // A third of a turn about the diagonal cycles the axes, x to y to z, which shows a wrong sign
    // at once.
    Vector3 axis = Vector3(1, 1, 1).Normalized();
    ExpectNear(Vector3(1, 0, 0).RotateAroundVector(axis, 2.0f * Math::kPi / 3.0f), Vector3(0, 1, 0));
    // A point on the axis stays put.
    ExpectNear(Vector3(2, 2, 2).RotateAroundVector(axis, 1.0f), Vector3(2, 2, 2));
}

TEST(Sphere, ExtendAndIntersect)
{
    Sphere s;
    EXPECT_EQ(s.GetCenter(), Vector3(0, 0, 0));
    EXPECT_EQ(s.GetRadius(), 0.0f);
    s.Extend(Vector3(3, 4, 0));
    EXPECT_EQ(s.GetRadius(), 5.0f);
    EXPECT_EQ(s.GetCenter(), Vector3(0, 0, 0));
    // A point already inside must not shrink the sphere.
    s.Extend(Vector3(1, 0, 0));
    EXPECT_EQ(s.GetRadius(), 5.0f);

    // Together the spheres span -6 to 6 on x and on y. The expected radius is half that span along
    // an axis, not a length measured along the diagonal.
    Sphere a(Vector3(-5, -5, 0), 1.0f);
    a.Extend(Sphere(Vector3(5, 5, 0), 1.0f));
    EXPECT_EQ(a.GetCenter(), Vector3(0, 0, 0));
    EXPECT_EQ(a.GetRadius(), 6.0f);

    // An empty sphere counts as the point at the origin.
    Sphere empty;
    // The origin and the span 3 to 5 on x join into 0 to 5, hence centre 2.5 and radius 2.5.
    empty.Extend(Sphere(Vector3(4, 0, 0), 1.0f));
    EXPECT_EQ(empty.GetCenter(), Vector3(2.5f, 0, 0));
    EXPECT_EQ(empty.GetRadius(), 2.5f);

    Sphere unit(Vector3(0, 0, 0), 1.0f);
    // Spheres that merely touch, with distance 2 equal to 1 + 1, do not intersect.
    EXPECT_FALSE(unit.Intersect(Sphere(Vector3(2, 0, 0), 1.0f)));
    EXPECT_TRUE(unit.Intersect(Sphere(Vector3(1.99f, 0, 0), 1.0f)));
    unit.GetCenter().x = 10.0f;
    EXPECT_EQ(unit.GetCenter().x, 10.0f);
    unit.Reset();
    EXPECT_EQ(unit.GetRadius(), 0.0f);
}

} // namespace
