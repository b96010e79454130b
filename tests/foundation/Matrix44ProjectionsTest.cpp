/*
 * Checks the matrices that Matrix44 builds for projections, viewing frames and billboards, and the
 * way ExtractTransfo takes a transform apart again. Builder tests usually start from a matrix full
 * of NaN, call one Create method, and then send known points through the result or read its axes.
 * The points lie in a view space that looks along -Z, so the near plane is at z = -near.
 * Extraction tests go the other way: they build a matrix from known parts, extract them, and allow
 * for the freedom that remains in the signs of the quaternion and the scales.
 */
#include "FoundationTestSupport.h"
#include "foundation/Matrix44.h"
#include "foundation/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

// A matrix full of NaN, so that an element a builder forgets shows.
Matrix44 Garbage()
{
    Matrix44 m;
    for (float &e : m.m) {
        e = std::numeric_limits<float>::quiet_NaN();
    }
    return m;
}

// Counterpart of Garbage: an element that is still NaN was either never assigned or computed from
// one that was not.
void ExpectAllWritten(Matrix44 const &m)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(std::isnan(m.m[i])) << "element " << i;
    }
}

// Clip depth of a view-space point after division by w.
float ClipDepth(Matrix44 const &m, Vector3 const &p)
{
    // The Vector4 form returns w undivided, so the division is done here. It needs a nonzero w,
    // which points in front of the eye have.
    Vector4 c = m.TransformVector44(Vector4(p.x, p.y, p.z, 1.0f));
    return c.z / c.w;
}

TEST(Matrix44Projections, FrustumFormMapsNearAndFarToMinusOneAndOne)
{
    Matrix44 m = Garbage();
    m.CreatePersp(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f);
    ExpectAllWritten(m);
    // These two elements make w equal to -z, so that dividing by w shrinks things with distance.
    EXPECT_FLOAT_EQ(m.m[11], -1.0f);
    EXPECT_FLOAT_EQ(m.m[15], 0.0f);
    // With near 1 and far 3, clip z is -2z - 3 and w is -z. At z = -1 that gives -1 / 1 = -1, and
    // at z = -3 it gives 3 / 3 = 1.
    EXPECT_FLOAT_EQ(ClipDepth(m, Vector3(0.0f, 0.0f, -1.0f)), -1.0f);
    EXPECT_FLOAT_EQ(ClipDepth(m, Vector3(0.0f, 0.0f, -3.0f)), 1.0f);
    // The window's corners at the near plane reach the clip square's.
    Vector3 corner = m.TransformVector44(Vector3(1.0f, -1.0f, -1.0f));
    ExpectNear(corner, Vector3(1.0f, -1.0f, -1.0f));
}

TEST(Matrix44Projections, SymmetricFormHonoursTheDepthRange)
{
    struct Case
    {
        float a, angle, near, far;
    };
    Case const cases[] = {{0.5f, 0.6f, 1.0f, 100.0f}, {0.3f, 0.4f, 0.1f, 10.0f}, {1.2f, 0.9f, 2.0f, 3.0f}};
    for (Case const &c : cases) {
        for (bool depth01 : {false, true}) {
            Matrix44 m = Garbage();
            m.CreatePersp(c.a, c.angle, c.near, c.far, depth01);
            ExpectAllWritten(m);
            EXPECT_NEAR(ClipDepth(m, Vector3(0.0f, 0.0f, -c.near)), depth01 ? 0.0f : -1.0f, 1e-5f);
            EXPECT_NEAR(ClipDepth(m, Vector3(0.0f, 0.0f, -c.far)), 1.0f, 1e-5f);
            // The top edge of the window at the near plane maps to y = 1,
            // the right edge (width-to-height ratio angle / a) to x = 1.
            float top = c.near * std::tan(c.angle);
            Vector3 edge = m.TransformVector44(Vector3(top * c.angle / c.a, top, -c.near));
            EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
            EXPECT_NEAR(edge.y, 1.0f, 1e-5f);
        }
    }
}

TEST(Matrix44Projections, TileAndStereoReduceToTheSymmetricForm)
{
    Matrix44 symmetric;
    symmetric.CreatePersp(0.5f, 0.6f, 1.0f, 100.0f, false);
    Matrix44 tile = Garbage();
    // The last four arguments are the tile's lower left and upper right corners as fractions of
    // the window, so 0, 0, 1, 1 selects all of it.
    tile.CreatePerspTile(0.5f, 0.6f, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    ExpectNear(tile, symmetric, 1e-5f);
    Matrix44 stereo = Garbage();
    // With no separation the window is not shifted, whatever the focal distance.
    stereo.CreatePerspStereo(0.5f, 0.6f, 1.0f, 100.0f, 0.0f, 10.0f);
    ExpectNear(stereo, symmetric, 1e-5f);

    // The upper-right quarter tile shows the upper-right quarter window.
    Matrix44 quarter;
    quarter.CreatePerspTile(0.5f, 0.6f, 1.0f, 100.0f, 0.5f, 0.5f, 1.0f, 1.0f);
    float top = std::tan(0.6f);
    float right = top * 0.6f / 0.5f;
    // The centre of the whole window is the lower left corner of this tile.
    ExpectNear(quarter.TransformVector44(Vector3(0.0f, 0.0f, -1.0f)), Vector3(-1.0f, -1.0f, -1.0f));
    ExpectNear(quarter.TransformVector44(Vector3(right, top, -1.0f)), Vector3(1.0f, 1.0f, -1.0f));

    // A separation shifts the window by itself beyond the focal distance,
    // and by separation * near / focal within it.
    Matrix44 farFocal, nearFocal;
    farFocal.CreatePerspStereo(0.5f, 0.6f, 1.0f, 100.0f, 0.2f, 0.5f);
    nearFocal.CreatePerspStereo(0.5f, 0.6f, 1.0f, 100.0f, 0.2f, 4.0f);
    // The zero of clip x shows where the window's centre went. With focal distance 0.5 the near
    // plane at 1 lies beyond it and the full 0.2 applies; with 4 the shift is 0.2 * 1 / 4 = 0.05.
    EXPECT_NEAR(farFocal.TransformVector44(Vector3(-0.2f, 0.0f, -1.0f)).x, 0.0f, 1e-6f);
    EXPECT_NEAR(nearFocal.TransformVector44(Vector3(-0.05f, 0.0f, -1.0f)).x, 0.0f, 1e-6f);
}

TEST(Matrix44Projections, OrthographicMapsTheBoxToTheClipCube)
{
    for (bool depth01 : {false, true}) {
        Matrix44 m = Garbage();
        m.CreateOrtho(Vector2(-2.0f, 1.0f), Vector2(6.0f, 3.0f), 1.0f, 11.0f, depth01);
        ExpectAllWritten(m);
        // w stays 1 for every point, so depth does not change size.
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
        ExpectNear(m.TransformVector44(Vector3(-2.0f, 1.0f, -1.0f)),
                   Vector3(-1.0f, -1.0f, depth01 ? 0.0f : -1.0f));
        ExpectNear(m.TransformVector44(Vector3(6.0f, 3.0f, -11.0f)), Vector3(1.0f, 1.0f, 1.0f));
    }
    Matrix44 flat = Garbage();
    // Both the width and the depth of this box are zero. The scale and offset of those axes must
    // come out as 0, where a plain division would give infinity or NaN.
    flat.CreateOrtho(Vector2(2.0f, 0.0f), Vector2(2.0f, 1.0f), 1.0f, 1.0f, false);
    ExpectAllWritten(flat);
    EXPECT_EQ(flat.m[0], 0.0f);
    EXPECT_EQ(flat.m[12], 0.0f);
    EXPECT_EQ(flat.m[10], 0.0f);
    EXPECT_EQ(flat.m[14], 0.0f);
}

TEST(Matrix44Projections, ObliqueReplacesRowTwoByThePlane)
{
    Matrix44 identity;
    identity.SetIdentity();
    Plane plane(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    struct Case
    {
        bool depth01;
        float w;
    };
    // Elements 2, 6, 10 and 14 form row 2, as the matrix is stored by columns. For a depth range
    // of -1 to 1 the plane's last component is lowered by 1, so 0.5 becomes -0.5; for 0 to 1 it is
    // taken as it is.
    for (Case const &c : {Case{false, -0.5f}, Case{true, 0.5f}}) {
        Matrix44 m = Garbage();
        m.CreateOblique(identity, plane, c.depth01);
        ExpectAllWritten(m);
        EXPECT_EQ(m.m[2], 0.0f);
        EXPECT_EQ(m.m[6], 0.0f);
        EXPECT_EQ(m.m[10], 1.0f);
        EXPECT_FLOAT_EQ(m.m[14], c.w);
        // The other rows are taken over from the projection passed in.
        EXPECT_EQ(m.m[0], 1.0f);
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_EQ(m.m[12], 0.0f);
    }
    // A plane facing down is turned so that row 2 has a positive z.
    Matrix44 m;
    // The normal has length 2, which is divided out of all four plane components: (0, 0, -2, 1)
    // becomes (0, 0, -1, 0.5).
    m.CreateOblique(identity, Plane(Vector3(0.0f, 0.0f, -2.0f), 1.0f), false);
    EXPECT_FLOAT_EQ(m.m[10], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], 0.5f); // (0, 0, -1, 0.5) less 1 in w, then negated
}

TEST(Matrix44Projections, LookAtPutsPlusZTowardsTheTarget)
{
    Matrix44 m = Garbage();
    m.CreateLookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(m.IsIdentity44());

    // Here up is parallel to the line of sight and their cross product vanishes. X and Y come out
    // null and only Z is usable, so a caller has to choose another up vector in that case.
    m.CreateLookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 1.0f));
    Vector3 X, Y, Z, T;
    m.Get(X, Y, Z, T);
    EXPECT_TRUE(X.IsNull());
    EXPECT_TRUE(Y.IsNull());
    EXPECT_EQ(Z, Vector3(0.0f, 0.0f, 1.0f));

    Vector3 eye(1.0f, 2.0f, 3.0f), target(-4.0f, 0.0f, 7.0f);
    m.CreateLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
    m.Get(X, Y, Z, T);
    // The translation is the eye itself, so the matrix places a viewer in the world. It is not the
    // inverse that takes world points into view space.
    EXPECT_EQ(T, eye);
    ExpectNear(Z, (target - eye).Normalized());
    // Together with the determinant of 1 below, this shows a right-handed frame without scale or
    // reflection.
    ExpectNear(X.CrossProduct(Y), Z);
    EXPECT_NEAR(X.y, 0.0f, 1e-6f); // X stays horizontal
    EXPECT_GT(Y.y, 0.0f);
    EXPECT_NEAR(m.Determinant33(), 1.0f, 1e-5f);
}

TEST(Matrix44Projections, BillboardsFaceTheEye)
{
    // Both points are at height 1, so the line of sight is horizontal and the Y axis expected
    // below is straight up.
    Vector3 position(3.0f, 1.0f, -2.0f), eye(0.0f, 1.0f, 2.0f);
    Vector3 X, Y, Z, T;

    Matrix44 point = Garbage();
    point.CreatePointBillboardTransfo(position, eye, Vector3(0.0f, 1.0f, 0.0f), Vector3(2.0f, 3.0f, 4.0f));
    ExpectAllWritten(point);
    point.Get(X, Y, Z, T);
    EXPECT_EQ(T, position);
    Vector3 away = (position - eye).Normalized();
    // Z points from the eye to the billboard, not back towards the eye.
    ExpectNear(Z, away * 4.0f);
    ExpectNear(X, Vector3(0.0f, 1.0f, 0.0f).CrossProduct(away) * 2.0f);
    ExpectNear(Y, Vector3(0.0f, 3.0f, 0.0f));

    Matrix44 uniform;
    float scale = 2.5f;
    uniform.CreatePointBillboardTransfo(position, eye, Vector3(0.0f, 1.0f, 0.0f), scale);
    Matrix44 same;
    same.CreatePointBillboardTransfo(position, eye, Vector3(0.0f, 1.0f, 0.0f), Vector3(2.5f, 2.5f, 2.5f));
    // A tolerance of 0 demands that the single scale gives the very same elements as three equal
    // ones.
    ExpectNear(uniform, same, 0.0f);

    // About a tilted axis: Y is the axis, X is perpendicular to the axis
    // and the line of sight, Z completes the frame.
    Vector3 axis = Vector3(0.2f, 1.0f, 0.0f).Normalized();
    Matrix44 turning = Garbage();
    turning.CreateAxisBillboardTransfo(position, eye, axis, 1.0f);
    ExpectAllWritten(turning);
    turning.Get(X, Y, Z, T);
    ExpectNear(Y, axis);
    EXPECT_NEAR(X.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(X.DotProduct(axis), 0.0f, 1e-6f);
    EXPECT_NEAR(X.DotProduct(position - eye), 0.0f, 1e-5f);
    ExpectNear(Z, X.CrossProduct(axis));
    EXPECT_EQ(T, position);
}

class ExtractTransfo : public ::testing::Test
{
protected:
    Quaternion RandomRotation()
    {
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        Quaternion q(d(engine), d(engine), d(engine), d(engine));
        return q.Normalize();
    }
    Vector3 RandomVector(float lo, float hi)
    {
        std::uniform_real_distribution<float> d(lo, hi);
        return Vector3(d(engine), d(engine), d(engine));
    }
    static void ExpectSameRotation(Quaternion const &a, Quaternion const &b)
    {
        // q and -q describe the same rotation. A negative dot product means the two came out with
        // opposite signs, so b is flipped before comparing components.
        float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_TRUE(a.IsEqualTo(b * sign, 1e-4f)) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs "
                                                  << b.x << " " << b.y << " " << b.z << " " << b.w;
    }

    // A fixed seed, restarted for each test because each gets a new fixture object, makes a
    // failing case repeatable.
    std::mt19937 engine{119};
};

TEST_F(ExtractTransfo, GivesBackPositiveScaleRotationAndTranslation)
{
    for (int n = 0; n < 200; ++n) {
        Vector3 t = RandomVector(-10.0f, 10.0f);
        Quaternion q = RandomRotation();
        // The scales stay clear of 0, because an axis of no length has lost its direction.
        Vector3 s = RandomVector(0.2f, 5.0f);
        Matrix44 m;
        m.CreateTransfo(t, q, s);
        Vector3 t2, s2, shear;
        Quaternion q2;
        ASSERT_TRUE(m.ExtractTransfo(t2, q2, s2, shear));
        ExpectNear(t2, t, 1e-5f);
        ExpectNear(s2, s, 1e-4f);
        ExpectNear(shear, Vector3(0.0f, 0.0f, 0.0f), 1e-4f);
        ExpectSameRotation(q2, q);
    }
}

TEST_F(ExtractTransfo, GivesBackShearInGramSchmidtForm)
{
    for (int n = 0; n < 200; ++n) {
        Vector3 t = RandomVector(-10.0f, 10.0f);
        Quaternion q = RandomRotation();
        Vector3 s = RandomVector(0.5f, 3.0f);
        Vector3 sh = RandomVector(-1.0f, 1.0f);
        Matrix44 m;
        m.CreateTransfo(t, q, s, sh);
        Vector3 t2, s2, shear;
        Quaternion q2;
        ASSERT_TRUE(m.ExtractTransfo(t2, q2, s2, shear));
        ExpectNear(t2, t, 1e-5f);
        ExpectNear(s2, s, 1e-4f);
        // The shear does not come back as given: y has x * z added to it. For example (0.5, 0.2,
        // 0.4) returns as (0.5, 0.4, 0.4), since 0.2 + 0.5 * 0.4 = 0.4.
        ExpectNear(shear, Vector3(sh.x, sh.y + sh.x * sh.z, sh.z), 1e-4f);
        ExpectSameRotation(q2, q);
    }
}

TEST_F(ExtractTransfo, ReflectionComesOutAsNegativeScales)
{
    Quaternion q = Quaternion().SetAxisAngle(Vector3(1.0f, 2.0f, -1.0f), 0.8f);
    Matrix44 m;
    m.CreateTransfo(Vector3(1.0f, 2.0f, 3.0f), q, Vector3(-1.0f, 2.0f, 3.0f));
    Vector3 t, s, shear;
    Quaternion r;
    ASSERT_TRUE(m.ExtractTransfo(t, r, s, shear));
    // The matrix does not tell which axis was mirrored, so a reflection is reported as three
    // negative scales with a proper rotation. The product per axis is unchanged: -2 times the
    // negated Y axis is again 2 times Y.
    ExpectNear(s, Vector3(-1.0f, -2.0f, -3.0f));
    // The X axis is q's, Y and Z are q's negated.
    Matrix44 qm, rm;
    qm.CreateRotation(q);
    rm.CreateRotation(r);
    Vector3 qx, qy, qz, rx, ry, rz, unused;
    qm.Get(qx, qy, qz, unused);
    rm.Get(rx, ry, rz, unused);
    ExpectNear(rx, qx);
    ExpectNear(ry, -qy);
    ExpectNear(rz, -qz);

    // Random transforms with negative scales rebuild the same matrix.
    for (int n = 0; n < 200; ++n) {
        Vector3 scale = RandomVector(0.3f, 3.0f);
        // The low three bits of n run through all eight sign combinations and the fourth switches
        // the shear on, so every 16 rounds cover each case.
        scale.x *= (n & 1) ? -1.0f : 1.0f;
        scale.y *= (n & 2) ? -1.0f : 1.0f;
        scale.z *= (n & 4) ? -1.0f : 1.0f;
        Vector3 sh = (n & 8) ? RandomVector(-1.0f, 1.0f) : Vector3(0.0f, 0.0f, 0.0f);
        m.CreateTransfo(RandomVector(-5.0f, 5.0f), RandomRotation(), scale, sh);
        ASSERT_TRUE(m.ExtractTransfo(t, r, s, shear));
        // Signs may be shared out differently from the input, so only the magnitudes can be
        // compared. The rebuilt matrix below is what shows that signs, rotation and shear fit
        // together.
        ExpectNear(Vector3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)),
                   Vector3(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)), 1e-4f);
        EXPECT_NEAR(r.SqrMagnitude(), 1.0f, 1e-4f);
        Matrix44 rebuilt;
        // CreateTransfo expects the shear without the x * z that extraction adds to y, so it is
        // subtracted: 0.4 - 0.5 * 0.4 = 0.2.
        rebuilt.CreateTransfo(t, r, s, Vector3(shear.x, shear.y - shear.x * shear.z, shear.z));
        ExpectNear(rebuilt, m, 1e-4f);
    }
}

TEST_F(ExtractTransfo, RefusesZeroWeightAndSurvivesZeroColumns)
{
    Matrix44 m;
    m.CreateTranslation(1.0f, 2.0f, 3.0f);
    m.m[15] = 0.0f;
    // The value 9 marks outputs that were not touched: on failure the caller's translation and
    // scale keep what they held.
    Vector3 t(9.0f, 9.0f, 9.0f), s(9.0f, 9.0f, 9.0f), shear(9.0f, 9.0f, 9.0f);
    Quaternion r(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(m.ExtractTransfo(t, r, s, shear));
    EXPECT_EQ(t, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(s, Vector3(9.0f, 9.0f, 9.0f));

    // A weight other than 1 divides everything.
    m.CreateTransfo(Vector3(2.0f, 4.0f, 6.0f), Quaternion().SetNeutral(), Vector3(2.0f, 2.0f, 2.0f));
    // Doubling all 16 elements makes the weight 2 and leaves the transform the same once it is
    // divided out.
    m *= 2.0f;
    ASSERT_TRUE(m.ExtractTransfo(t, r, s, shear));
    ExpectNear(t, Vector3(2.0f, 4.0f, 6.0f));
    ExpectNear(s, Vector3(2.0f, 2.0f, 2.0f));

    // A flattened axis gives scale 0 and finite shears.
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 flat(1.0f, 2.0f, 3.0f);
        flat[axis] = 0.0f;
        Quaternion q = RandomRotation();
        m.CreateTransfo(Vector3(1.0f, 1.0f, 1.0f), q, flat);
        // The column of a flattened axis is zero, and dividing by its length would spread NaN into
        // the shears. The rotation can still be recovered, because two axes of a right-handed
        // frame determine the third.
        ASSERT_TRUE(m.ExtractTransfo(t, r, s, shear));
        ExpectNear(s, flat, 1e-4f);
        EXPECT_TRUE(std::isfinite(shear.x) && std::isfinite(shear.y) && std::isfinite(shear.z)) << axis;
        EXPECT_NEAR(r.SqrMagnitude(), 1.0f, 1e-4f) << axis;
        ExpectSameRotation(r, q);
    }
}

} // namespace
