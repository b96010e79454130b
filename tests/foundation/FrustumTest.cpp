/*
 * Tests the classification of points, spheres, boxes, capsules and cylinders against the planes of
 * a frustum. The simple cases use either the default frustum, whose planes all keep y >= 0, or the
 * cube that an identity matrix gives, so that expected answers can be worked out by hand. The
 * random cases compare the planes with an independent test in clip space, where a point is inside
 * when x, y and z all lie between -w and w. Throughout, the fast test must agree with the full
 * one: it is false exactly when the full result is Outside.
 */
#include "foundation/Frustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Tovarin::EngineCore;

namespace {

// With an identity matrix w stays 1, so the clip-space limits -w and w become the faces of a cube.
Frustum MakeCube()
{
    Matrix44 identity;
    identity.SetIdentity();
    return Frustum(identity); // -1 <= x, y, z <= 1
}

// Planes are paired by index, so two frustums with the same planes in a different order do not
// match.
bool SamePlanes(Frustum const &a, Frustum const &b, float eps)
{
    for (uint8_t i = 0; i < Frustum::PlaneCount; ++i) {
        if (!a.GetPlane(i).GetNormal().IsEqualTo(b.GetPlane(i).GetNormal(), eps) ||
            !Math::IsEqualEps(a.GetPlane(i).GetDistToOrigin(), b.GetPlane(i).GetDistToOrigin(), eps)) {
            return false;
        }
    }
    return true;
}

TEST(Frustum, DefaultPlanesAllKeepTheUpperHalfSpace)
{
    Frustum f;
    EXPECT_TRUE(f.IsInside(Vector3(0.0f, 1.0f, 0.0f)));
    EXPECT_FALSE(f.IsInside(Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(f.IsInside(Vector3(0.0f, -1.0f, 0.0f), 1.0f)); // exactly on the inflated boundary
    // Touching is treated differently for volumes. The point above passes because -1 + 1 = 0 is on
    // the boundary, while a sphere or box that only reaches the plane from below counts as
    // outside.
    EXPECT_FALSE(f.IntersectFast(Sphere(Vector3(0.0f, -1.0f, 0.0f), 1.0f)));
    EXPECT_EQ(f.Intersect(Sphere(Vector3(0.0f, -1.0f, 0.0f), 1.0f)), Frustum::Outside);
    EXPECT_FALSE(f.IntersectFast(Box(Vector3(-1.0f, -2.0f, -1.0f), Vector3(1.0f, 0.0f, 1.0f))));
}

TEST(Frustum, IdentityMatrixGivesTheClipCube)
{
    Frustum cube = MakeCube();
    struct SphereCase
    {
        Vector3 center;
        float radius;
        uint8_t expected;
    };
    // A sphere is Inside only if its centre is farther than the radius from every face. At radius
    // 1 the distance equals the radius, so the result is already Intersecting.
    SphereCase const spheres[] = {
        {{0, 0, 0}, 0.5f, Frustum::Inside},
        {{0, 0, 0}, 1.5f, Frustum::Intersecting},
        {{3, 0, 0}, 1.0f, Frustum::Outside},
        {{2, 0, 0}, 1.0f, Frustum::Outside}, // touching from outside
        {{0, 0, 0}, 1.0f, Frustum::Intersecting},
    };
    for (SphereCase const &c : spheres) {
        Sphere s(c.center, c.radius);
        EXPECT_EQ(cube.Intersect(s), c.expected) << c.center.x << " r " << c.radius;
        EXPECT_EQ(cube.IntersectFast(s), c.expected != Frustum::Outside) << c.center.x << " r " << c.radius;
    }

    struct BoxCase
    {
        char const *name;
        Box box;
        uint8_t expected;
    };
    // Touching never counts in the box's favour: reaching x = 1 from within loses Inside, and
    // reaching it from beyond gives Outside. The enclosing box has no corner in the cube, yet it
    // is not wholly beyond any one face, so it intersects.
    BoxCase const boxes[] = {
        {"wholly inside", Box(Vector3(-0.5f), Vector3(0.5f)), Frustum::Inside},
        {"inside, touching from inside", Box(Vector3(0.0f), Vector3(1.0f, 0.5f, 0.5f)),
         Frustum::Intersecting},
        {"touching from outside", Box(Vector3(1.0f, -0.5f, -0.5f), Vector3(2.0f, 0.5f, 0.5f)),
         Frustum::Outside},
        {"straddling", Box(Vector3(0.5f), Vector3(2.0f)), Frustum::Intersecting},
        {"enclosing", Box(Vector3(-5.0f), Vector3(5.0f)), Frustum::Intersecting},
        {"beyond a corner", Box(Vector3(1.5f), Vector3(2.0f)), Frustum::Outside},
    };
    for (BoxCase const &c : boxes) {
        EXPECT_EQ(cube.Intersect(c.box), c.expected) << c.name;
        EXPECT_EQ(cube.IntersectFast(c.box), c.expected != Frustum::Outside) << c.name;
    }
}

TEST(Frustum, SetupOfTwoMatricesAppliesTheFirstOneFirst)
{
    Matrix44 a, b;
    a.CreateTransfo(Vector3(1.0f, 2.0f, -3.0f), Quaternion().SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.4f));
    b.CreatePersp(1.0f, 0.6f, 0.5f, 50.0f, false);
    Frustum pair(a, b);
    // Vectors stand to the right of the matrix, so in b * a it is a that acts first.
    EXPECT_TRUE(SamePlanes(pair, Frustum(b * a), 1e-6f));
    // The reversed product must differ even at a much looser tolerance. Without this check,
    // matrices that happen to commute would let a wrong order pass.
    EXPECT_FALSE(SamePlanes(pair, Frustum(a * b), 1e-3f));
    Frustum setup;
    setup.Setup(a, b);
    EXPECT_TRUE(SamePlanes(setup, pair, 1e-9f));
}

TEST(Frustum, TransformMovesEveryPlane)
{
    Matrix44 move;
    move.CreateTranslation(0.0f, 5.0f, 0.0f);
    Matrix44 inverse;
    inverse.CreateTranslation(0.0f, -5.0f, 0.0f);
    // The caller may hand in the inverse or pass null; both must move the plane to y = 5, which
    // keeps height 6 and rejects height 4.
    Matrix44 const *givenInverses[] = {nullptr, &inverse};
    for (Matrix44 const *given : givenInverses) {
        Frustum f;
        f.Transform(move, given);
        EXPECT_TRUE(f.IsInside(Vector3(0.0f, 6.0f, 0.0f)));
        EXPECT_FALSE(f.IsInside(Vector3(0.0f, 4.0f, 0.0f)));
    }

    // A rotated and moved cube classifies moved points as the cube did.
    Matrix44 m;
    m.CreateTransfo(Vector3(3.0f, -1.0f, 2.0f), Quaternion().SetAxisAngle(Vector3(1.0f, 1.0f, 0.0f), 0.9f));
    Frustum cube = MakeCube();
    Frustum moved = cube;
    moved.Transform(m, nullptr);
    std::mt19937 engine(4);
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    for (int n = 0; n < 200; ++n) {
        Vector3 p(d(engine), d(engine), d(engine));
        // Points within 0.001 of the cube's surface are left out, since rounding in the moved
        // planes could flip their answer. Of the rest, roughly 8 in 27 fall inside, so both
        // answers are exercised.
        if (std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) > 0.999f &&
            std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) < 1.001f) {
            continue;
        }
        EXPECT_EQ(moved.IsInside(m.TransformVector34(p)), cube.IsInside(p)) << n;
    }
}

TEST(Frustum, CapsuleFailsOnlyWhenWhollyBeyondOnePlane)
{
    Frustum f; // y >= 0
    struct Case
    {
        char const *name;
        Capsule capsule;
        bool expected;
    };
    // The end nearer the kept side decides. With ends at y = -5 and -3, radius 1 reaches only -2
    // and fails, while radius 4 reaches 1 and passes. A long capsule whose ends are both far from
    // the plane still passes, because one end is on the kept side.
    Case const cases[] = {
        {"crossing, ends far away", Capsule(Vector3(0, -1000, 0), Vector3(0, 1000, 0), 0.1f), true},
        {"below, out of reach", Capsule(Vector3(0, -5, 0), Vector3(1, -3, 0), 1.0f), false},
        {"below, nearer end within reach", Capsule(Vector3(0, -5, 0), Vector3(1, -3, 0), 4.0f), true},
        {"above", Capsule(Vector3(0, 2, 0), Vector3(5, 3, 0), 0.5f), true},
        {"ends near the plane", Capsule(Vector3(0, -0.5f, 0), Vector3(0, -3, 0), 1.0f), true},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(f.IntersectFast(c.capsule), c.expected) << c.name;
    }
}

TEST(Frustum, CylinderIsOutsideOrIntersecting)
{
    Frustum f; // y >= 0
    struct Case
    {
        char const *name;
        Cylinder cylinder;
        uint8_t expected;
    };
    // A cylinder has flat ends, so its radius reaches only sideways from the axis. Lying at y =
    // -0.5, radius 0.4 stops at -0.1 and 0.6 gets to 0.1; standing with its top at -1, even radius
    // 5 adds no height. The one wholly above is still reported as Intersecting, so callers cannot
    // rely on Inside for cylinders.
    Case const cases[] = {
        {"lying below, out of reach", Cylinder(Vector3(-1, -0.5f, 0), Vector3(1, -0.5f, 0), 0.4f),
         Frustum::Outside},
        {"lying below, radius reaching up", Cylinder(Vector3(-1, -0.5f, 0), Vector3(1, -0.5f, 0), 0.6f),
         Frustum::Intersecting},
        {"standing below", Cylinder(Vector3(0, -3, 0), Vector3(0, -1, 0), 5.0f), Frustum::Outside},
        {"standing across", Cylinder(Vector3(0, -3, 0), Vector3(0, 1, 0), 0.1f), Frustum::Intersecting},
        {"wholly above", Cylinder(Vector3(0, 3, 0), Vector3(1, 4, 0), 0.1f), Frustum::Intersecting},
        // Axis at 45 degrees, centre at y = -1: reach 0.5 * 0.707 + 0.5 * 0.707.
        {"tilted, short of the plane", Cylinder(Vector3(-0.25f, -1.25f, 0), Vector3(0.25f, -0.75f, 0), 0.5f),
         Frustum::Outside},
        {"tilted, reaching across", Cylinder(Vector3(-1, -2, 0), Vector3(1, 0.2f, 0), 0.5f),
         Frustum::Intersecting},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(f.Intersect(c.cylinder), c.expected) << c.name;
        EXPECT_EQ(f.IntersectFast(c.cylinder), c.expected != Frustum::Outside) << c.name;
    }
}

// Ten thousand random points around a camera: the frustum of projection
// times view classifies each as the clip-space test does. Points within a
// hair of a boundary, where rounding may differ, are skipped and counted.
TEST(Frustum, PerspectiveFrustumAgreesWithClipSpaceTest)
{
    Matrix44 camera;
    camera.CreateTransfo(Vector3(2.0f, 1.0f, -4.0f),
                         Quaternion().SetAxisAngle(Vector3(0.3f, 1.0f, 0.1f), 2.2f));
    // The view matrix is the inverse of the camera's placement. The test stops here if inversion
    // fails, as every later comparison depends on it.
    Matrix44 view = camera;
    ASSERT_TRUE(view.Invert());
    Matrix44 projection;
    projection.CreatePersp(0.7f / 1.5f, 0.7f, 0.5f, 30.0f, false);
    Matrix44 viewProjection = projection * view;
    Frustum frustum(viewProjection);

    std::mt19937 engine(10000);
    std::uniform_real_distribution<float> d(-40.0f, 40.0f);
    int inside = 0, outside = 0, skipped = 0;
    for (int n = 0; n < 10000; ++n) {
        // Half the points are placed in front of the camera so that both
        // answers are common.
        Vector3 p(d(engine), d(engine), d(engine));
        if (n % 2 == 0) {
            // The camera looks along its negative z axis. The point is built in camera space, up
            // to 12 sideways, 8 up or down and 32 ahead, then carried into the world.
            p = camera.TransformVector34(Vector3(p.x * 0.3f, p.y * 0.2f, -std::fabs(p.z) * 0.8f));
        }
        Vector4 c = viewProjection.TransformVector44(Vector4(p.x, p.y, p.z, 1.0f));
        // One margin for each of the six limits; a point is inside when none is negative.
        float margins[6] = {c.w - c.x, c.w + c.x, c.w + c.y, c.w - c.y, c.w - c.z, c.w + c.z};
        // Rounding error grows with the size of the coordinates, so the tolerance does too: at a
        // scale of 100, margins under 0.001 are skipped.
        float scale = std::fabs(c.w) + std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z);
        bool clipInside = true, nearBoundary = false;
        for (float m : margins) {
            clipInside = clipInside && m >= 0.0f;
            nearBoundary = nearBoundary || std::fabs(m) < 1e-5f * scale;
        }
        if (nearBoundary) {
            ++skipped;
            continue;
        }
        ASSERT_EQ(frustum.IsInside(p), clipInside) << "point " << n;
        // A sphere of radius 0 behaves as a point except exactly on a plane, where touching counts
        // as outside. Those points were skipped above.
        ASSERT_EQ(frustum.IntersectFast(Sphere(p, 0.0f)), clipInside) << "point " << n;
        (clipInside ? inside : outside)++;
    }
    // Guards against an empty success: agreement means little if nearly all points fall on one
    // side or are skipped.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
    EXPECT_LT(skipped, 100);
}

// Random boxes against the perspective frustum: a box reported outside has
// no sampled point inside by the clip-space test, and a box reported wholly
// inside has all its corners inside.
TEST(Frustum, BoxClassificationIsConservative)
{
    Matrix44 projection;
    projection.CreatePersp(0.5f, 0.6f, 1.0f, 20.0f, false);
    Frustum frustum(projection);
    auto clipInside = [&projection](Vector3 const &p) {
        Vector4 c = projection.TransformVector44(Vector4(p.x, p.y, p.z, 1.0f));
        return c.x <= c.w && c.x >= -c.w && c.y <= c.w && c.y >= -c.w && c.z <= c.w && c.z >= -c.w;
    };
    std::mt19937 engine(31);
    std::uniform_real_distribution<float> d(-12.0f, 12.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    // Indexed by the classification itself, so the three results must stay within 0 to 2.
    int counts[3] = {0, 0, 0};
    for (int n = 0; n < 2000; ++n) {
        // Shifting z by -10 puts most boxes ahead of the viewpoint, which sits at the origin
        // because no view matrix is used.
        Vector3 min(d(engine), d(engine), d(engine) - 10.0f);
        Box box(min, min + Vector3(size(engine), size(engine), size(engine)));
        uint8_t result = frustum.Intersect(box);
        ASSERT_EQ(frustum.IntersectFast(box), result != Frustum::Outside);
        ++counts[result];
        // The 7 * 7 * 7 grid runs from 0 to 1 on each axis and so includes faces and corners.
        // Finding no sample inside proves nothing for an Intersecting result, which is why that
        // case is not checked: a box near a frustum edge may be reported so without touching it.
        bool anyInside = false, allCorners = true;
        for (int i = 0; i <= 6; ++i) {
            for (int j = 0; j <= 6; ++j) {
                for (int k = 0; k <= 6; ++k) {
                    Vector3 f(i / 6.0f, j / 6.0f, k / 6.0f);
                    anyInside = anyInside || clipInside(min + box.GetSize() * f);
                }
            }
        }
        // Corners are enough here: the frustum is convex, so a box with all eight inside lies
        // inside entirely.
        for (uint8_t c = 0; c < 8; ++c) {
            allCorners = allCorners && clipInside(box.GetCorner(c));
        }
        if (result == Frustum::Outside) {
            ASSERT_FALSE(anyInside) << "box " << n;
        }
        if (result == Frustum::Inside) {
            ASSERT_TRUE(allCorners) << "box " << n;
        }
    }
    EXPECT_GT(counts[Frustum::Outside], 100);
    EXPECT_GT(counts[Frustum::Intersecting], 100);
    EXPECT_GT(counts[Frustum::Inside], 20);
}

} // namespace
