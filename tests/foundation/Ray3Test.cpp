/*
 * Tests Ray3 against triangles, planes, spheres, boxes, cylinders and other rays, first with
 * hand-made cases and then against brute-force sampling. Most shapes are tested along the segment
 * from origin to end point, but cylinders along the whole line in both directions. Distances come
 * back squared through an out parameter, and what a miss leaves there differs between shapes. The
 * Ray3Reference fixture draws random segments, samples them against distance functions written
 * here, and skips cases too close to a surface to settle.
 */
#include "foundation/Ray3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

using namespace Tovarin::EngineCore;

namespace {

// The corners run counter-clockwise seen from +Z: (1, 0, 0) x (-1, 1, 0) = (0, 0, 1).
Vector3 const kP0(0.0f, 0.0f, 0.0f);
Vector3 const kP1(1.0f, 0.0f, 0.0f);
Vector3 const kP2(0.0f, 1.0f, 0.0f); // the triangle's normal is +Z

// The third argument multiplies the direction as given, without normalizing it: 1 + 2 * 3 = 7.
// SetLength, in contrast, sets the true length and keeps the direction.
TEST(Ray3, LengthDirectionAndInverse)
{
    Ray3 ray(Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 2.0f), 3.0f);
    EXPECT_EQ(ray.GetEndPoint(), Vector3(1.0f, 1.0f, 7.0f));
    EXPECT_FLOAT_EQ(ray.GetLength(), 6.0f);
    EXPECT_FLOAT_EQ(ray.GetSqrLength(), 36.0f);
    EXPECT_EQ(ray.GetDirection(), Vector3(0.0f, 0.0f, 1.0f));
    ray.SetLength(3.0f);
    EXPECT_EQ(ray.GetEndPoint(), Vector3(1.0f, 1.0f, 4.0f));

    Ray3 inverse = ray.GetInverse();
    EXPECT_EQ(inverse.GetOrigin(), ray.GetEndPoint());
    EXPECT_EQ(inverse.GetEndPoint(), ray.GetOrigin());

    // A ray of zero length has no direction to stretch along, so SetLength leaves its end at the
    // origin.
    Ray3 empty;
    empty.SetLength(5.0f);
    EXPECT_EQ(empty.GetEndPoint(), Vector3(0.0f, 0.0f, 0.0f));
}

// The end point does not limit the distance but the origin does: for (-2, 1, 0) the nearest point
// is the origin itself, and 4 + 1 = 5.
TEST(Ray3, SqrDistToMeasuresToTheHalfLine)
{
    Ray3 ray(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(ray.SqrDistTo(Vector3(5.0f, 1.0f, 0.0f)), 1.0f);  // beyond the end point
    EXPECT_FLOAT_EQ(ray.SqrDistTo(Vector3(-2.0f, 1.0f, 0.0f)), 5.0f); // behind the origin
    EXPECT_FLOAT_EQ(ray.DistTo(Vector3(0.5f, 0.0f, 3.0f)), 3.0f);
}

// Edges and corners belong to the triangle, and a segment lying in its plane does not hit it.
// Culling rejects segments that run along the normal.
TEST(Ray3, TriangleHitsRespectCullingEdgesAndSegmentEnd)
{
    struct Case
    {
        char const *name;
        Vector3 origin, end;
        bool cull;
        bool expected;
    };
    Case const cases[] = {
        {"against the normal", {0.2f, 0.2f, 1.0f}, {0.2f, 0.2f, -1.0f}, true, true},
        {"with the normal, culled", {0.2f, 0.2f, -1.0f}, {0.2f, 0.2f, 1.0f}, true, false},
        {"with the normal, not culled", {0.2f, 0.2f, -1.0f}, {0.2f, 0.2f, 1.0f}, false, true},
        {"edge-on, in the triangle's plane", {-1.0f, 0.2f, 0.0f}, {2.0f, 0.2f, 0.0f}, false, false},
        {"exactly on an edge", {0.5f, 0.0f, 1.0f}, {0.5f, 0.0f, -1.0f}, false, true},
        {"exactly on a corner", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, false, true},
        {"beside the triangle", {0.6f, 0.6f, 1.0f}, {0.6f, 0.6f, -1.0f}, false, false},
        {"ends 0.1 short", {0.2f, 0.2f, 1.0f}, {0.2f, 0.2f, 0.1f}, false, false},
        {"starts past the triangle", {0.2f, 0.2f, -0.1f}, {0.2f, 0.2f, -1.0f}, false, false},
    };
    for (Case const &c : cases) {
        Ray3 ray(c.origin, c.end);
        EXPECT_EQ(ray.Intersect(kP0, kP1, kP2, c.cull), c.expected) << c.name;
        // The overload that takes a ready normal must agree with the one that works from the
        // corners alone.
        EXPECT_EQ(ray.Intersect(kP0, kP1, kP2, Vector3(0.0f, 0.0f, 1.0f), c.cull), c.expected) << c.name;
    }
}

TEST(Ray3, TriangleReportsSquaredDistanceEvenWhenShort)
{
    float d2 = -1.0f;
    EXPECT_TRUE(
        Ray3(Vector3(0.2f, 0.2f, 3.0f), Vector3(0.2f, 0.2f, -1.0f)).Intersect(kP0, kP1, kP2, d2, true));
    EXPECT_NEAR(d2, 9.0f, 1e-5f);
    // A sloping triangle (z = y) whose plane the segment would cross at
    // z = 0.2, 0.1 past its end: no hit, but the distance is written.
    Vector3 const top(0.0f, 1.0f, 1.0f);
    // The segment runs down from z = 1 and meets the plane after 0.8, but is only 0.7 long. The
    // distance written is 0.8² = 0.64, so callers must look at the return value before using it.
    // At length 0.9 the same ray hits.
    Ray3 shortRay(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.2f, 0.2f, 0.3f));
    d2 = -1.0f;
    EXPECT_FALSE(shortRay.Intersect(kP0, kP1, top, d2, true));
    EXPECT_NEAR(d2, 0.64f, 1e-5f);
    shortRay.SetLength(0.9f);
    EXPECT_TRUE(shortRay.Intersect(kP0, kP1, top, d2, true));
}

// Culling is off, so the direction of the ray cannot be the cause of the miss. The normal passed
// in has to match the winding of the corners, or points inside the triangle are taken for outside.
TEST(Ray3, TriangleWithNormalAgainstWindingIsNeverHit)
{
    Ray3 ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.2f, 0.2f, -1.0f));
    EXPECT_FALSE(ray.Intersect(kP0, kP1, kP2, Vector3(0.0f, 0.0f, -1.0f), false));
}

// The last argument culls rays that approach from behind the plane. A ray parallel to the plane or
// pointing away from it misses even without culling. One that ends 0.1 short also misses, but
// still writes the distance to the plane, 1 here.
TEST(Ray3, PlaneHitAheadWithinTheSegment)
{
    Plane ground(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    float d2 = -1.0f;
    EXPECT_TRUE(Ray3(Vector3(0.0f, 2.0f, 0.0f), Vector3(0.0f, -2.0f, 0.0f)).Intersect(ground, d2, true));
    EXPECT_FLOAT_EQ(d2, 4.0f);
    EXPECT_FALSE(Ray3(Vector3(0.0f, -2.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f)).Intersect(ground, d2, true));
    EXPECT_TRUE(Ray3(Vector3(0.0f, -2.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f)).Intersect(ground, d2, false));
    EXPECT_FALSE(Ray3(Vector3(0.0f, 2.0f, 0.0f), Vector3(5.0f, 2.0f, 0.0f)).Intersect(ground, d2, false));
    d2 = -1.0f;
    EXPECT_FALSE(Ray3(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.1f, 0.0f)).Intersect(ground, d2, false));
    EXPECT_NEAR(d2, 1.0f, 1e-6f);
    EXPECT_FALSE(Ray3(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f)).Intersect(ground, d2, false));
}

// The sphere's near point and the box's near face both lie at z = 4, so one table serves both:
// entering from the origin gives 4² = 16. A start inside the shape gives 0.
TEST(Ray3, SphereAndBoxHitsReportSquaredEntryDistance)
{
    Sphere sphere(Vector3(0.0f, 0.0f, 5.0f), 1.0f);
    Box box(Vector3(-1.0f, -1.0f, 4.0f), Vector3(1.0f, 1.0f, 6.0f));
    struct Case
    {
        char const *name;
        Vector3 origin, end;
        bool expected;
        float expectedD2;
    };
    Case const cases[] = {
        {"reaches into it", {0, 0, 0}, {0, 0, 4.1f}, true, 16.0f},
        {"ends 0.1 short", {0, 0, 0}, {0, 0, 3.9f}, false, 0.0f},
        {"starts inside", {0.1f, 0.1f, 5.0f}, {0.1f, 0.1f, 9.0f}, true, 0.0f},
        {"points away", {0, 0, 0}, {0, 0, -9.0f}, false, 0.0f},
        {"passes beside", {3, 0, 0}, {3, 0, 9.0f}, false, 0.0f},
    };
    for (Case const &c : cases) {
        Ray3 ray(c.origin, c.end);
        float d2 = -1.0f;
        EXPECT_EQ(ray.Intersect(sphere, d2), c.expected) << c.name;
        EXPECT_EQ(ray.Intersect(sphere), c.expected) << c.name;
        // The distance is compared only for hits, as a miss does not report an entry point.
        if (c.expected) {
            EXPECT_NEAR(d2, c.expectedD2, 1e-4f) << c.name;
        }
        d2 = -1.0f;
        EXPECT_EQ(ray.Intersect(box, d2), c.expected) << c.name;
        if (c.expected) {
            EXPECT_NEAR(d2, c.expectedD2, 1e-4f) << c.name;
        }
    }
}

// A miss overwrites d2 with the largest float, so a value the caller kept there from an earlier
// test is lost.
TEST(Ray3, SphereMissReportsMaximalDistance)
{
    float d2 = 0.0f;
    EXPECT_FALSE(Ray3(Vector3(0, 0, 0), Vector3(0, 0, -9)).Intersect(Sphere(Vector3(0, 0, 5), 1), d2));
    EXPECT_EQ(d2, FLT_MAX);
}

// A box without thickness in Y still has to be hit, here at distance 1 from the origin.
TEST(Ray3, FlatBoxIsStillHit)
{
    Box flat(Vector3(-1.0f, 0.0f, -1.0f), Vector3(1.0f, 0.0f, 1.0f));
    float d2 = -1.0f;
    EXPECT_TRUE(Ray3(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f)).Intersect(flat, d2));
    EXPECT_NEAR(d2, 1.0f, 1e-5f);
    // A segment of zero length never crosses a slab, even inside the box.
    Box solid(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(Ray3(Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 0.5f)).Intersect(solid, d2));
}

// Neither the end point nor the direction limits the test, so a cylinder behind the origin is hit
// too. The caps do limit it: a line at x = 2 passes the cylinder that ends at x = 1.
TEST(Ray3, CylinderTestsTheWholeLine)
{
    Cylinder across(Vector3(-1.0f, 0.0f, 5.0f), Vector3(1.0f, 0.0f, 5.0f), 0.5f);
    Cylinder along(Vector3(0.0f, 0.0f, 4.0f), Vector3(0.0f, 0.0f, 6.0f), 0.5f);
    struct Case
    {
        char const *name;
        // A reference, so the two cylinders above have to outlive the table.
        Cylinder const &cylinder;
        Vector3 origin, end;
        bool expected;
    };
    Case const cases[] = {
        {"perpendicular, ends short", across, {0, 0, 0}, {0, 0, 3.9f}, true},
        {"perpendicular, beyond a cap", across, {2, 0, 0}, {2, 0, 3.9f}, false},
        {"parallel, inside the radius", along, {0.2f, 0, 0}, {0.2f, 0, 1}, true},
        {"parallel, outside the radius", along, {0.7f, 0, 0}, {0.7f, 0, 1}, false},
        {"oblique through both caps", along, {-0.2f, 0, 0}, {0.2f, 0, 10}, true},
        {"oblique through the side", along, {-5, 0, 0}, {5, 0, 10}, true},
        {"oblique past it", along, {-5, 3, 0}, {5, 3, 10}, false},
        {"behind the origin", across, {0, 0, 10}, {0, 0, 20}, true},
    };
    for (Case const &c : cases) {
        Ray3 ray(c.origin, c.end);
        EXPECT_EQ(ray.Intersect(c.cylinder), c.expected) << c.name;
        float d2 = -1.0f;
        EXPECT_EQ(ray.Intersect(c.cylinder, d2), c.expected) << c.name;
        if (c.expected) {
            // The distance runs to the cylinder's centre, not to the point of entry: 25 for the
            // first case, where the centre is at z = 5.
            EXPECT_FLOAT_EQ(d2, c.origin.SqrDistTo(c.cylinder.GetCenter())) << c.name;
        }
    }
}

// The value is (origin a - origin b) · (direction a x direction b). Swapping the rays flips both
// factors, so the sign stays. For these perpendicular unit directions its size is the gap between
// the lines, 2.
TEST(Ray3, RayAgainstRayGivesSignedTripleProduct)
{
    Ray3 a(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    Ray3 b(Vector3(0.0f, 0.0f, 2.0f), Vector3(0.0f, 1.0f, 2.0f));
    float v = 0.0f;
    ASSERT_TRUE(a.Intersect(b, v));
    EXPECT_FLOAT_EQ(v, -2.0f);
    ASSERT_TRUE(b.Intersect(a, v));
    EXPECT_FLOAT_EQ(v, -2.0f);
    // Parallel directions have a null cross product, so the value is 0 although the lines are 3
    // apart. Zero does not prove that they meet.
    Ray3 parallel(Vector3(0.0f, 3.0f, 0.0f), Vector3(4.0f, 3.0f, 0.0f));
    ASSERT_TRUE(a.Intersect(parallel, v));
    EXPECT_FLOAT_EQ(v, 0.0f);
    // A ray of zero length has no direction, and the call fails.
    EXPECT_FALSE(Ray3().Intersect(a, v));
}

// Brute-force references: the segment (or, for cylinders, its whole line)
// is sampled densely and each sample is tested against the shape's signed
// distance. Cases whose closest approach lies within a margin of the
// surface are skipped, since sampling cannot settle them.
class Ray3Reference : public ::testing::Test
{
protected:
    static constexpr int kCases = 400;
    // Over the longest range, 60 units for cylinders, the samples lie 0.005 apart. This spacing
    // has to stay below kMargin, or a line could clip a shape between two samples without being
    // flagged as ambiguous.
    static constexpr int kSamples = 12000;
    static constexpr float kMargin = 0.01f;

    struct Outcome
    {
        bool hit;
        // Set only for a miss that came closer than kMargin to the surface. A sample found inside
        // settles a hit.
        bool ambiguous;
        float firstHit; // distance from the origin to the first sample inside
    };

    // Samples origin + dir * s for s in [s0, s1].
    static Outcome Sample(Vector3 const &origin, Vector3 const &dir, float s0, float s1,
                          std::function<float(Vector3 const &)> const &sdf)
    {
        Outcome out{false, false, 0.0f};
        float closest = FLT_MAX;
        for (int i = 0; i <= kSamples; ++i) {
            // dir must have unit length, so that s is a distance along the line and can be
            // compared with the square root of d2.
            float s = s0 + (s1 - s0) * static_cast<float>(i) / kSamples;
            float d = sdf(origin + dir * s);
            closest = std::min(closest, std::fabs(d));
            // s rises from s0, so the first sample inside is the entry, at most one step late.
            // Later samples must not overwrite it.
            if (d <= 0.0f && !out.hit) {
                out.hit = true;
                out.firstHit = s;
            }
        }
        out.ambiguous = !out.hit && closest < kMargin;
        return out;
    }

    Vector3 RandomVector(float lo, float hi)
    {
        std::uniform_real_distribution<float> d(lo, hi);
        return Vector3(d(engine), d(engine), d(engine));
    }
    float RandomFloat(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }

    Ray3 RandomSegment()
    {
        Vector3 origin = RandomVector(-5.0f, 5.0f);
        // Aim near the middle so that about half the cases hit.
        Vector3 dir = (RandomVector(-2.0f, 2.0f) - origin).Normalized();
        // The length is drawn without regard to the target, so some segments stop before a shape
        // that their line would reach.
        return Ray3(origin, origin + dir * RandomFloat(0.5f, 10.0f));
    }

    // Guards the random tests against passing on one-sided cases: at the end, each kind has to
    // have occurred often enough.
    struct Tally
    {
        int hits = 0;
        int misses = 0;
        // Cases where the line hits the shape but the segment alone does not. They tell a segment
        // test from a line test.
        int shortOfTarget = 0;
    };

    // GoogleTest builds a new fixture for each test, so every test starts from this seed whatever
    // ran before it.
    std::mt19937 engine{20261213};
};

// Negative inside the sphere, as Sample expects of a distance function.
float SphereDistance(Sphere const &s, Vector3 const &p) { return p.DistTo(s.GetCenter()) - s.GetRadius(); }

// q is how far the point lies beyond the half size on each axis. Outside, its positive parts form
// the distance: with half size 1, an offset of (4, 5, 0) gives (3, 4, -1) and so 5. Inside, the
// largest of the three negative values is the distance to the nearest face.
float BoxDistance(Box const &b, Vector3 const &p)
{
    Vector3 c = b.GetCenter();
    Vector3 h = b.GetSize() * 0.5f;
    Vector3 q(std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y, std::fabs(p.z - c.z) - h.z);
    Vector3 outside(std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f));
    return outside.Length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}

// Splits the offset into a part along the axis and a part across it, which turns the cylinder into
// a flat rectangle. With half length 2 and radius 1, a point 5 along and 5 out lies 3 and 4
// beyond, so 5 away. The axis must be a unit vector for this split to hold.
float CylinderDistance(Cylinder const &c, Vector3 const &p)
{
    Vector3 w = c.GetAxis();
    Vector3 q = p - c.GetCenter();
    float along = q.DotProduct(w);
    float axial = std::fabs(along) - c.GetLength() * 0.5f;
    float radial = (q - w * along).Length() - c.GetRadius();
    float outside = std::hypot(std::max(axial, 0.0f), std::max(radial, 0.0f));
    return outside + std::min(std::max(axial, radial), 0.0f);
}

TEST_F(Ray3Reference, SphereAgreesWithSampling)
{
    Tally tally;
    for (int n = 0; n < kCases; ++n) {
        Sphere sphere(RandomVector(-2.0f, 2.0f), RandomFloat(0.3f, 2.0f));
        Ray3 ray = RandomSegment();
        auto sdf = [&sphere](Vector3 const &p) { return SphereDistance(sphere, p); };
        Outcome ref = Sample(ray.GetOrigin(), ray.GetDirection(), 0.0f, ray.GetLength(), sdf);
        // 30 units reach past any shape these tests can draw, so a hit here with none on the
        // segment means the segment stopped short.
        Outcome line = Sample(ray.GetOrigin(), ray.GetDirection(), 0.0f, 30.0f, sdf);
        // A segment that ends within the margin of the entry point is skipped as well, since
        // rounding could settle it either way.
        if (ref.ambiguous || line.ambiguous ||
            (ref.hit && std::fabs(ray.GetLength() - ref.firstHit) < kMargin)) {
            continue;
        }
        float d2 = -1.0f;
        ASSERT_EQ(ray.Intersect(sphere, d2), ref.hit) << "case " << n;
        if (ref.hit) {
            ++tally.hits;
            // Segments are at most about 10 long, so a step is under 0.001 and the sampled entry
            // lags the true one by less than this tolerance.
            EXPECT_NEAR(std::sqrt(d2), ref.firstHit, 2e-3f) << "case " << n;
        } else {
            ++tally.misses;
            tally.shortOfTarget += line.hit ? 1 : 0;
        }
    }
    EXPECT_GT(tally.hits, kCases / 10);
    EXPECT_GT(tally.misses, kCases / 10);
    EXPECT_GT(tally.shortOfTarget, 5);
}

TEST_F(Ray3Reference, BoxAgreesWithSampling)
{
    Tally tally;
    for (int n = 0; n < kCases; ++n) {
        Vector3 min = RandomVector(-3.0f, 1.0f);
        // Adding positive extents to the lower corner keeps the corners in order and each side at
        // least 0.1 long.
        Box box(min, min + RandomVector(0.1f, 3.0f));
        Ray3 ray = RandomSegment();
        auto sdf = [&box](Vector3 const &p) { return BoxDistance(box, p); };
        Outcome ref = Sample(ray.GetOrigin(), ray.GetDirection(), 0.0f, ray.GetLength(), sdf);
        Outcome line = Sample(ray.GetOrigin(), ray.GetDirection(), 0.0f, 30.0f, sdf);
        if (ref.ambiguous || line.ambiguous ||
            (ref.hit && std::fabs(ray.GetLength() - ref.firstHit) < kMargin)) {
            continue;
        }
        float d2 = -1.0f;
        ASSERT_EQ(ray.Intersect(box, d2), ref.hit) << "case " << n;
        if (ref.hit) {
            ++tally.hits;
            EXPECT_NEAR(std::sqrt(d2), ref.firstHit, 2e-3f) << "case " << n;
        } else {
            ++tally.misses;
            tally.shortOfTarget += line.hit ? 1 : 0;
        }
    }
    EXPECT_GT(tally.hits, kCases / 10);
    EXPECT_GT(tally.misses, kCases / 10);
    EXPECT_GT(tally.shortOfTarget, 5);
}

// The crossing of the triangle's plane is found between two samples whose
// plane distances differ in sign; the crossing point is then tested against
// the three edges, with the margin as the edges' width.
TEST_F(Ray3Reference, TriangleAgreesWithSampling)
{
    Tally tally;
    for (int n = 0; n < kCases; ++n) {
        Vector3 p0 = RandomVector(-3.0f, 3.0f), p1 = RandomVector(-3.0f, 3.0f),
                p2 = RandomVector(-3.0f, 3.0f);
        Vector3 normal = (p1 - p0).CrossProduct(p2 - p1);
        // The length of the cross product is twice the area, so triangles smaller than 0.25 are
        // left out.
        if (normal.Length() < 0.5f) {
            continue; // a sliver
        }
        // With a unit normal, the plane and edge values below are true distances and can be
        // compared with kMargin.
        normal.Normalize();
        Ray3 ray = RandomSegment();
        Vector3 dir = ray.GetDirection();
        // At a shallow angle, a small error in the plane distance would shift the crossing point
        // far along the ray.
        if (std::fabs(normal.DotProduct(dir)) < 0.05f) {
            continue; // nearly edge-on
        }
        auto planeDistance = [&](Vector3 const &p) { return normal.DotProduct(p - p0); };
        // Distance from the crossing point to the nearest edge, negative
        // outside the triangle.
        auto edgeDistance = [&](Vector3 const &x) {
            Vector3 const corners[3] = {p0, p1, p2};
            float smallest = FLT_MAX;
            for (int e = 0; e < 3; ++e) {
                Vector3 a = corners[e], b = corners[(e + 1) % 3];
                // The normal follows the winding p0, p1, p2, so its cross product with an edge
                // points into the triangle. With the opposite normal every sign would flip.
                Vector3 inward = normal.CrossProduct(b - a).Normalized();
                smallest = std::min(smallest, inward.DotProduct(x - a));
            }
            return smallest;
        };
        auto crossing = [&](float length, Outcome &out, float &edge) {
            out = Outcome{false, false, 0.0f};
            // Without a crossing the edge distance stays at its maximum, so the case counts as a
            // clear miss and is not skipped as too close to an edge.
            edge = FLT_MAX;
            float prevS = 0.0f;
            float prevD = planeDistance(ray.GetOrigin());
            for (int i = 1; i <= kSamples; ++i) {
                float s = length * static_cast<float>(i) / kSamples;
                float d = planeDistance(ray.GetOrigin() + dir * s);
                if ((prevD > 0.0f) != (d > 0.0f)) {
                    // The plane distance changes linearly along the ray, so interpolation finds
                    // the crossing: from 0.002 to -0.001 it lies two thirds of the way through the
                    // step. The signs differ, so the divisor cannot be zero.
                    float at = prevS + (s - prevS) * prevD / (prevD - d);
                    edge = edgeDistance(ray.GetOrigin() + dir * at);
                    out.hit = edge >= 0.0f;
                    out.firstHit = at;
                    return;
                }
                prevS = s;
                prevD = d;
            }
        };
        Outcome ref, line;
        float edge, lineEdge;
        crossing(ray.GetLength(), ref, edge);
        crossing(30.0f, line, lineEdge);
        // A segment that starts or ends almost on the plane could be judged either way, so it is
        // skipped too.
        float startOrEnd =
            std::min(std::fabs(planeDistance(ray.GetOrigin())), std::fabs(planeDistance(ray.GetEndPoint())));
        if (std::fabs(edge) < kMargin || std::fabs(lineEdge) < kMargin || startOrEnd < kMargin) {
            continue;
        }
        float d2 = -1.0f;
        ASSERT_EQ(ray.Intersect(p0, p1, p2, d2, false), ref.hit) << "case " << n;
        ASSERT_EQ(ray.Intersect(p0, p1, p2, normal, false), ref.hit) << "case " << n;
        // Culling keeps only the segments that run against the normal.
        ASSERT_EQ(ray.Intersect(p0, p1, p2, true), ref.hit && normal.DotProduct(dir) < 0.0f) << "case " << n;
        if (ref.hit) {
            ++tally.hits;
            EXPECT_NEAR(std::sqrt(d2), ref.firstHit, 2e-3f) << "case " << n;
        } else {
            ++tally.misses;
            tally.shortOfTarget += line.hit ? 1 : 0;
        }
    }
    // Fewer hits are asked for than with the solid shapes, as a flat triangle is harder to strike.
    EXPECT_GT(tally.hits, kCases / 20);
    EXPECT_GT(tally.misses, kCases / 10);
    EXPECT_GT(tally.shortOfTarget, 2);
}

// Capped cylinders are tested along the whole line, so the reference samples
// the line well before the origin and well past the end point.
TEST_F(Ray3Reference, CylinderAgreesWithSamplingOfTheLine)
{
    Tally tally;
    for (int n = 0; n < kCases; ++n) {
        Cylinder cylinder(RandomVector(-3.0f, 3.0f), RandomVector(-3.0f, 3.0f), RandomFloat(0.2f, 2.0f));
        // When the two end points nearly coincide, the direction of the axis is poorly determined.
        if (cylinder.GetLength() < 0.2f) {
            continue;
        }
        Ray3 ray = RandomSegment();
        auto sdf = [&cylinder](Vector3 const &p) { return CylinderDistance(cylinder, p); };
        Outcome segment = Sample(ray.GetOrigin(), ray.GetDirection(), 0.0f, ray.GetLength(), sdf);
        Outcome line = Sample(ray.GetOrigin(), ray.GetDirection(), -30.0f, 30.0f, sdf);
        if (line.ambiguous || segment.ambiguous) {
            continue;
        }
        ASSERT_EQ(ray.Intersect(cylinder), line.hit) << "case " << n;
        if (line.hit) {
            ++tally.hits;
            // Counts the opposite of the other tests: hits that the segment itself does not make.
            // They show that Intersect follows the whole line here.
            tally.shortOfTarget += segment.hit ? 0 : 1;
        } else {
            ++tally.misses;
        }
    }
    EXPECT_GT(tally.hits, kCases / 10);
    EXPECT_GT(tally.misses, kCases / 10);
    EXPECT_GT(tally.shortOfTarget, 5);
}

} // namespace
