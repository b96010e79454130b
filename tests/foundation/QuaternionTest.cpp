/*
 * Pins down the conventions and edge behaviour of Quaternion: which operand of a product acts
 * first, how rotation matrices relate to TransformVector, and what degenerate input gives back.
 * The convention tests check identities over a fixed-seed set of unit quaternions; the others
 * mostly compare against values worked out by hand. Results that may come back with either sign go
 * through SameRotation, and the rest through direct comparison, so choosing between the two is
 * part of what a test asserts.
 */
#include "foundation/Quaternion.h"
#include "FoundationTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Matrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

// q and -q describe one rotation, so either sign is accepted. Where the sign itself is under test,
// use IsEqualTo directly. eps must be above zero, since IsEqualTo with a zero tolerance rejects
// even identical values.
bool SameRotation(Quaternion const &a, Quaternion const &b, float eps)
{
    return a.IsEqualTo(b, eps) || a.IsEqualTo(Quaternion(-b.x, -b.y, -b.z, -b.w), eps);
}

// A thousand unit quaternions spread over the sphere, the same every run.
std::vector<Quaternion> RandomUnitQuaternions(int count = 1000)
{
    std::mt19937 engine(20260101);
    std::normal_distribution<float> normal;
    std::vector<Quaternion> result;
    for (int i = 0; i < count; ++i) {
        // Four independent normal draws have no preferred direction, so normalizing them spreads
        // the results evenly over the sphere. Uniform draws would crowd towards the corners of the
        // cube.
        Quaternion q(normal(engine), normal(engine), normal(engine), normal(engine));
        result.push_back(q.Normalize());
    }
    return result;
}

Vector3 RandomVector(std::mt19937 &engine)
{
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    return Vector3(u(engine), u(engine), u(engine));
}

// The axis needs no unit length: the AxisAngle test checks that (0, 0, 2) gives the same
// quaternion as (0, 0, 1).
Quaternion AboutAxis(float ax, float ay, float az, float angle)
{
    return Quaternion().SetAxisAngle(Vector3(ax, ay, az), angle);
}

// A matrix made from q turns a vector the opposite way from q.TransformVector, so code that mixes
// the two forms has to conjugate one of them. The tolerance is 1e-4 because the vector components
// reach 10 and the rounding error grows with them.
TEST(QuaternionConventions, MatrixAppliesTheConjugateOfTransformVector)
{
    std::mt19937 engine(7);
    for (Quaternion const &q : RandomUnitQuaternions()) {
        Vector3 v = RandomVector(engine);
        Matrix44 m;
        m.CreateRotation(q);
        ExpectNear(m.TransformVector33(v), q.GetConjugate().TransformVector(v), 1e-4f);
        // Its columns are the axis getters.
        Vector3 X, Y, Z, T;
        m.Get(X, Y, Z, T);
        ExpectNear(X, q.GetXAxis());
        ExpectNear(Y, q.GetYAxis());
        ExpectNear(Z, q.GetZAxis());
    }
}

// a * b turns by a and then by b. Matrices built from the quaternions multiply in the same order,
// so a product can be carried over to matrices without swapping its operands.
TEST(QuaternionConventions, ProductRotatesByTheLeftOperandFirst)
{
    std::mt19937 engine(11);
    std::vector<Quaternion> qs = RandomUnitQuaternions();
    for (size_t i = 0; i + 1 < qs.size(); ++i) {
        Quaternion const &a = qs[i];
        Quaternion const &b = qs[i + 1];
        Vector3 v = RandomVector(engine);
        ExpectNear((a * b).TransformVector(v), b.TransformVector(a.TransformVector(v)), 1e-4f);

        Matrix44 ma, mb, mab;
        ma.CreateRotation(a);
        mb.CreateRotation(b);
        mab.CreateRotation(a * b);
        Matrix44 product = ma * mb;
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(mab.m[k], product.m[k], 1e-5f) << k;
        }
    }
}

// SetAxis undoes the three axis getters up to sign: the axes of q and -q are identical, so the
// sign of q cannot be recovered from them.
TEST(QuaternionConventions, AxesRebuildTheSameRotation)
{
    for (Quaternion const &q : RandomUnitQuaternions()) {
        Quaternion back;
        back.SetAxis(q.GetXAxis(), q.GetYAxis(), q.GetZAxis());
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
}

// A half turn has w = 0 and its matrix has trace -1, so 4w² = 1 + trace gives nothing to divide
// by, and the vector part must come from the largest diagonal element. About X the diagonal is (1,
// -1, -1) and the result is (1, 0, 0, 0). The comparison is sign-strict: the component on the axis
// has to come out positive.
TEST(Quaternion, HalfTurnsTakeTheDiagonalBranch)
{
    struct Case
    {
        Vector3 axis;
        Quaternion expected;
    };
    Case const cases[] = {{{1, 0, 0}, {1, 0, 0, 0}}, {{0, 1, 0}, {0, 1, 0, 0}}, {{0, 0, 1}, {0, 0, 1, 0}}};
    for (Case const &c : cases) {
        Quaternion half(c.axis.x, c.axis.y, c.axis.z, 0.0f);
        Quaternion q;
        q.SetAxis(half.GetXAxis(), half.GetYAxis(), half.GetZAxis());
        EXPECT_TRUE(q.IsEqualTo(c.expected, 1e-6f)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
}

// TransformVector takes X to +Y here, while GetXAxis gives (0, -1, 0). The axis getters follow the
// matrix and so show the opposite turn.
TEST(Quaternion, QuarterTurnAboutZ)
{
    Quaternion q = AboutAxis(0, 0, 1, Math::kHalfPi);
    ExpectNear(q.TransformVector(Vector3(1, 0, 0)), Vector3(0, 1, 0));
    ExpectNear(q.GetXAxis(), Vector3(0, -1, 0));
    // X first, then Y: (0, 1, 0) -> X quarter turn -> (0, 0, 1) -> Y quarter turn -> (1, 0, 0).
    Quaternion xThenY =
        Quaternion().SetAngles(Math::kHalfPi, 0, 0) * Quaternion().SetAngles(0, Math::kHalfPi, 0);
    ExpectNear(xThenY.TransformVector(Vector3(0, 1, 0)), Vector3(1, 0, 0));
    // A non-unit quaternion also scales by its squared magnitude.
    ExpectNear((q * 2.0f).TransformVector(Vector3(1, 0, 0)), Vector3(0, 4, 0));
}

TEST(Quaternion, ArithmeticAndTests)
{
    Quaternion a(1, 2, 3, 4), b(5, 7, 9, 11);
    EXPECT_TRUE((a - b).IsEqualTo(Quaternion(4, 5, 6, 7), 1e-6f)); // b - a
    EXPECT_TRUE((a + b).IsEqualTo(Quaternion(6, 9, 12, 15), 1e-6f));
    // A divisor of zero, or one as small as the 1e-7 below, leaves the components as they were
    // instead of blowing them up.
    EXPECT_TRUE((a / 0.0f).IsEqualTo(a, 0.5f));
    EXPECT_TRUE((a / 2.0f).IsEqualTo(Quaternion(0.5f, 1, 1.5f, 2), 1e-6f));
    Quaternion c = a;
    c /= 1e-7f;
    EXPECT_TRUE(c.IsEqualTo(a, 1e-6f));
    EXPECT_TRUE(a.GetConjugate().IsEqualTo(Quaternion(-1, -2, -3, 4), 1e-6f));
    // The inverse is the conjugate with its sign flipped, which is the same rotation. It is not
    // divided by the squared magnitude, 30 here.
    EXPECT_TRUE(a.GetInverse().IsEqualTo(Quaternion(1, 2, 3, -4), 1e-6f));
    EXPECT_TRUE(Quaternion(a).Invert().IsEqualTo(a.GetInverse(), 1e-6f));
    EXPECT_TRUE(Quaternion(a).Neg().IsEqualTo(Quaternion(-1, -2, -3, -4), 1e-6f));
    EXPECT_FLOAT_EQ(a.SqrMagnitude(), 30.0f);
    // The comparison is strict: a difference of 0 is not below a tolerance of 0.
    EXPECT_FALSE(a.IsEqualTo(a, 0.0f));

    // Below some small length Normalize leaves the quaternion untouched, so its result is not
    // guaranteed to be of unit length.
    Quaternion small(0, 0, 0, 0.0005f);
    EXPECT_EQ(small.Normalize().w, 0.0005f);
    // Both signs of w count as neutral, but the test is exact: an x of 1e-7 already fails it, and
    // only IsNeutralEps forgives such rounding.
    EXPECT_TRUE(Quaternion(0, 0, 0, -1).IsNeutral());
    EXPECT_TRUE(Quaternion(0, 0, 0, 1).IsNeutral());
    EXPECT_FALSE(Quaternion(1e-7f, 0, 0, 1).IsNeutral());
    EXPECT_TRUE(Quaternion(1e-7f, 0, 0, -1.0000005f).IsNeutralEps());
    EXPECT_TRUE(Quaternion(0, 0.6f, 0, 0.8f).IsNormalizedEps());
    Quaternion rounded(0.123456f, -0.98765f, 0.5f, 0.25f);
    EXPECT_TRUE(rounded.Round(2).IsEqualTo(Quaternion(0.12f, -0.99f, 0.5f, 0.25f), 1e-6f));
}

TEST(Quaternion, AxisAngle)
{
    // A null axis gives the neutral rotation whatever the angle.
    EXPECT_TRUE(Quaternion().SetAxisAngle(Vector3(0, 0, 0), 1.0f).IsNeutral());
    ExpectNear(Quaternion().SetAxisAngle(Vector3(0, 0, 2), Math::kHalfPi), AboutAxis(0, 0, 1, Math::kHalfPi));

    // The neutral rotation has no axis. The call returns false with angle 0 and keeps the caller's
    // axis, unless that axis is null, in which case it becomes Y.
    Vector3 axis(3, 4, 5);
    float angle = 9.0f;
    EXPECT_FALSE(Quaternion(0, 0, 0, 1).GetAxisAngle(axis, angle));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(3, 4, 5));
    axis.SetNull();
    EXPECT_FALSE(Quaternion(0, 0, 0, 1).GetAxisAngle(axis, angle));
    EXPECT_EQ(axis, Vector3(0, 1, 0));

    // w = -1 counts as a full turn, 2 * acos(-1) = 2π, and not as neutral, so the call succeeds
    // here.
    EXPECT_TRUE(Quaternion(0, 0, 0, -1).GetAxisAngle(axis, angle));
    EXPECT_FLOAT_EQ(angle, Math::kTwoPi);
    EXPECT_TRUE(AboutAxis(1, 1, 0, 1.2f).GetAxisAngle(axis, angle));
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    ExpectNear(axis, Vector3(1, 1, 0).Normalized());
}

TEST(Quaternion, AnglesRoundTripAndPoles)
{
    Vector3 out;
    EXPECT_TRUE(Quaternion().SetAngles(0.3f, 0.5f, 0.7f).GetAngles(out));
    ExpectNear(out, Vector3(0.3f, 0.5f, 0.7f));
    Quaternion().SetAngles(0.3f, 0, Math::kHalfPi).GetAngles(out);
    ExpectNear(out, Vector3(0, 0.3f, Math::kHalfPi));
    Quaternion().SetAngles(-0.3f, 0, -Math::kHalfPi).GetAngles(out);
    ExpectNear(out, Vector3(0, 0.3f, -Math::kHalfPi));
    // X acts first, then Z, then Y.
    Quaternion composed = Quaternion().SetAngles(0.4f, 0, 0) * Quaternion().SetAngles(0, 0, 0.6f) *
                          Quaternion().SetAngles(0, 0.2f, 0);
    ExpectNear(Quaternion().SetAngles(0.4f, 0.2f, 0.6f), composed);
    ExpectNear(Quaternion().SetAngles(Vector3(0.4f, 0.2f, 0.6f)), composed);
    // A non-unit quaternion gives the same angles.
    (Quaternion().SetAngles(0.3f, 0.5f, 0.7f) * 3.0f).GetAngles(out);
    ExpectNear(out, Vector3(0.3f, 0.5f, 0.7f));
}

// Yaw turns about Y first, then pitch about X, then roll about Z. The extracted angles are judged
// by the rotation they rebuild, because different triples can describe the same one.
TEST(Quaternion, YawPitchRoll)
{
    float yaw, pitch, roll;
    Quaternion q;
    q.SetYawPitchRoll(0.5f, 0.3f, 0.2f);
    Quaternion composed = Quaternion().SetAngles(0, 0.5f, 0) * Quaternion().SetAngles(0.3f, 0, 0) *
                          Quaternion().SetAngles(0, 0, 0.2f);
    ExpectNear(q, composed);
    EXPECT_TRUE(q.GetYawPitchRoll(yaw, pitch, roll));
    Quaternion rebuilt;
    rebuilt.SetYawPitchRoll(yaw, pitch, roll);
    EXPECT_TRUE(SameRotation(rebuilt, q, 1e-4f)) << yaw << " " << pitch << " " << roll;

    EXPECT_TRUE(AboutAxis(1, 0, 0, Math::kPi).GetYawPitchRoll(yaw, pitch, roll));
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f);
}

// Slerp takes the shorter way, so between a and -a it stays at a. It does not clamp t: from 0.4 to
// 1.0 radians, t = 2 gives 0.4 + 2 * 0.6 = 1.6.
TEST(Quaternion, BlendsAndScale)
{
    Quaternion a = AboutAxis(0, 0, 1, 0.4f);
    Quaternion minusA = Quaternion(a).Neg();
    for (float t : {0.0f, 0.3f, 1.0f}) {
        ExpectNear(Quaternion().Slerp(a, minusA, t), a);
    }
    Quaternion b = AboutAxis(0, 0, 1, 1.0f);
    ExpectNear(Quaternion().Slerp(a, b, 0.5f), AboutAxis(0, 0, 1, 0.7f));
    ExpectNear(Quaternion().Slerp(a, b, 2.0f), AboutAxis(0, 0, 1, 1.6f));
    ExpectNear(Quaternion().Slerp(Quaternion(0, 0, 0, 1), AboutAxis(0, 1, 0, 2.0f), 0.25f),
               AboutAxis(0, 1, 0, 0.5f));

    // Unlike Slerp, Lerp does not flip an operand to the near side: halfway between a and -a the
    // sum cancels and stays zero. Away from that case the result is normalized.
    Quaternion zero = Quaternion().Lerp(a, minusA, 0.5f);
    EXPECT_TRUE(zero.IsEqualTo(Quaternion(0, 0, 0, 0), 1e-7f));
    ExpectNear(Quaternion().Lerp(a, b, 0.5f), AboutAxis(0, 0, 1, 0.7f), 1e-3f);
    EXPECT_TRUE(Quaternion().Lerp(a, b, 0.3f).IsNormalizedEps());

    // Scale multiplies the angle, not the components. A quaternion with negative w is scaled along
    // its short way, so the negated turn of 1.0 still gives 0.25.
    ExpectNear(AboutAxis(0, 0, 1, 1.0f).Scale(0.5f), AboutAxis(0, 0, 1, 0.5f));
    ExpectNear(Quaternion(AboutAxis(1, 0, 0, 1.0f)).Neg().Scale(0.25f), AboutAxis(1, 0, 0, 0.25f));
    ExpectNear(Quaternion(0, 0, 0, 1).Scale(0.7f), Quaternion(0, 0, 0, 1));
}

// Precise mode stores three components and the index of the largest, which is rebuilt from unit
// length. On a tie the lower index wins: four equal components give 0, and z against w gives 2.
TEST(Quaternion, PreciseCompressionKeepsTheLargestComponentImplicit)
{
    struct Case
    {
        Quaternion q;
        int index; // 3 = w, 2 = z, 1 = y, 0 = x
    };
    float const c = std::sqrt(0.5f);
    Case const cases[] = {{{0, 0, 0, 1}, 3},
                          {{0, 0, 1, 0}, 2},
                          {{0, -1, 0, 0}, 1},
                          {{1, 0, 0, 0}, 0},
                          {{0.5f, 0.5f, 0.5f, 0.5f}, 0},
                          {{0, 0, c, -c}, 2},
                          {{0.1f, -0.9f, 0.2f, 0.3f}, 1}};
    for (Case const &k : cases) {
        Quaternion q = Quaternion(k.q).Normalize();
        short s1, s2, s3;
        q.Compress(s1, s2, s3, true);
        // The index travels in the lowest bits of s2 (worth 2) and s3 (worth 1), so those two
        // values lose one bit of precision while s1 keeps its full range.
        EXPECT_EQ(2 * (s2 & 1) + (s3 & 1), k.index);
        Quaternion back;
        back.Uncompress(s1, s2, s3, true);
        EXPECT_TRUE(SameRotation(back, q, 1e-4f))
            << back.x << " " << back.y << " " << back.z << " " << back.w;
    }
    short s1, s2, s3;
    Quaternion(0, 0, 0, 1).Compress(s1, s2, s3, true);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 1);
    EXPECT_EQ(s3, 1);
    // w is dropped and negative, so the signs flip and x is stored as -0.6. No stored component
    // can exceed √½ in size, as the dropped one is at least as large, so scaling by √2 uses the
    // whole range of a short.
    Quaternion(0.6f, 0, 0, -0.8f).Compress(s1, s2, s3, true);
    EXPECT_EQ(s1, static_cast<short>(static_cast<int>(-0.6f * 1.41421f * 32767.0f)));
}

TEST(Quaternion, CompressionRoundTripsOverRandomRotations)
{
    for (Quaternion const &q : RandomUnitQuaternions()) {
        short s1, s2, s3;
        Quaternion back;
        q.Compress(s1, s2, s3, true);
        back.Uncompress(s1, s2, s3, true);
        EXPECT_TRUE(SameRotation(back, q, 1e-4f));
        float largest = Math::Max(Math::Abs(back.x), Math::Abs(back.y), Math::Abs(back.z), Math::Abs(back.w));
        float dropped = largest == Math::Abs(back.w)   ? back.w
                        : largest == Math::Abs(back.z) ? back.z
                        : largest == Math::Abs(back.y) ? back.y
                                                       : back.x;
        // Packing flips the sign where needed so that the implicit component can be rebuilt as the
        // positive root.
        EXPECT_GE(dropped, 0.0f);

        // Without precise mode w is the component left out. It comes back non-negative, so a q
        // with negative w returns as -q.
        q.Compress(s1, s2, s3, false);
        back.Uncompress(s1, s2, s3, false);
        Quaternion expected = q.w >= 0.0f ? q : Quaternion(q).Neg();
        if (std::fabs(q.w) > 0.05f) { // near w = 0 the square root amplifies truncation
            EXPECT_TRUE(back.IsEqualTo(expected, 1e-3f))
                << q.x << " " << q.y << " " << q.z << " " << q.w << " -> " << back.w;
        }
    }
}

TEST(Quaternion, DebugPrintWritesComponentsInCategoryZero)
{
    MessageCapture capture;
    std::vector<std::string> const &lines = MessageCapture::Lines();
    Quaternion(1, 2, 3, 4).DebugPrint();
    // ASSERT stops the test here, since lines[0] would read past the end of an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "0:1.000000 2.000000 3.000000 4.000000");
}

} // namespace
