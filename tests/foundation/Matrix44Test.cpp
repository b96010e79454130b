/*
 * Checks a 4x4 float matrix: storage order, products, vector transforms, inverses, determinants,
 * builders, in-place modifiers and batch calls. Expected values are small numbers worked by hand,
 * or come from a second route through the same class, such as comparing a modifier with the
 * product it stands for. Random inputs use fixed seeds. The global switch Math::bSupportSSE
 * chooses between the packed and the scalar path; tests that set it save the old value first and
 * put it back, because it outlives the test.
 */
#include "foundation/Matrix44.h"
#include "FoundationTestSupport.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

static_assert(sizeof(Matrix44) == 64);

// Elements 0, 5, 10 and 15 of the flat array form the diagonal, in row order as well as in column
// order.
void ExpectIdentity(Matrix44 const &m, float eps)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.m[i], i % 5 == 0 ? 1.0f : 0.0f, eps) << "element " << i;
    }
}

// Compares bytes, not values: +0 and -0 differ, while two NaNs with the same bits are equal. Use
// it where a result must be exact.
bool SameBits(Matrix44 const &a, Matrix44 const &b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

// Distance in units in the last place between two finite floats.
int64_t UlpDistance(float a, float b)
{
    // Maps the bits to integers that rise with the float's value. -0.0 has the bits of INT32_MIN
    // and maps to 0, like +0.0; the next float below it maps to -1, so distances run through zero
    // without a jump.
    auto ordered = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof(i));
        return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
    };
    // Needs 64 bits: two large floats of opposite sign lie further apart than an int32_t can hold.
    int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Four independent normal draws scaled to unit length spread evenly over the rotations; uniform
// draws would favour the corners of their cube.
Quaternion RandomRotation(std::mt19937 &engine)
{
    std::normal_distribution<float> normal;
    Quaternion q(normal(engine), normal(engine), normal(engine), normal(engine));
    return q.Normalize();
}

Vector3 RandomVector(std::mt19937 &engine, float lo, float hi)
{
    std::uniform_real_distribution<float> u(lo, hi);
    return Vector3(u(engine), u(engine), u(engine));
}

Matrix44 RandomMatrix(std::mt19937 &engine)
{
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    Matrix44 m;
    for (float &e : m.m) {
        e = u(engine);
    }
    return m;
}

// Runs a test body once with the packed path and once with the scalar path.
class Matrix44Paths : public ::testing::TestWithParam<bool>
{
protected:
    // The switch is saved before it is changed, so TearDown can restore it even when an assertion
    // ends the test body early.
    void SetUp() override
    {
        saved = Math::bSupportSSE;
        Math::bSupportSSE = GetParam();
    }
    void TearDown() override { Math::bSupportSSE = saved; }
    bool saved = false;
};

TEST(Matrix44, StorageIsColumnMajor)
{
    Matrix44 t;
    // The x offset belongs to row 0, column 3, which is element 3 * 4 + 0 = 12 in column-major
    // storage.
    t.CreateTranslation(1, 2, 3);
    EXPECT_EQ(t.GetAt(0, 3), 1.0f);
    EXPECT_EQ(t.m[12], 1.0f);
    Matrix44 m;
    // Set takes its values row by row although storage runs by columns: the second argument, 1, is
    // row 0, column 1 and lands in m[4].
    m.Set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(m.m[4], 1.0f);
    EXPECT_EQ(m.m[1], 4.0f);
    EXPECT_EQ(m.GetAt(2, 1), 9.0f);
    m.SetAt(3, 0, 42.0f);
    EXPECT_EQ(m.m[3], 42.0f);
    m.ElementAt(1, 2) = 7.5f;
    EXPECT_EQ(m.m[9], 7.5f);
    // The conversion to a float pointer gives the matrix's own storage, not a copy.
    float const *p = m;
    EXPECT_EQ(p, m.m);

    Matrix44 axes;
    // The four vectors become columns and the bottom row is filled with 0, 0, 0, 1. Row 1 of
    // column 2 is therefore the y of the third vector, 8.
    axes.Set(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(10, 11, 12));
    EXPECT_EQ(axes.m[3], 0.0f);
    EXPECT_EQ(axes.m[15], 1.0f);
    EXPECT_EQ(axes.GetAt(1, 2), 8.0f);
    Vector3 X, Y, Z, T;
    axes.Get(X, Y, Z, T);
    EXPECT_EQ(Y, Vector3(4, 5, 6));
    EXPECT_EQ(T, Vector3(10, 11, 12));
}

TEST_P(Matrix44Paths, ProductAppliesTheRightOperandFirst)
{
    Vector3 const t(1, 2, 3), s(2, 3, 4), p(5, -1, 0.5f);
    Matrix44 T, S;
    T.CreateTranslation(t);
    S.CreateScale(s);
    // T * S scales, then moves: (10, -3, 2) + (1, 2, 3) = (11, -1, 5). S * T moves first: (6, 1,
    // 3.5) * (2, 3, 4) = (12, 3, 14).
    ExpectNear((T * S).TransformVector34(p), s * p + t);
    ExpectNear((S * T).TransformVector34(p), s * (p + t));
    Matrix44 both;
    ExpectNear(both.SetProduct(S, T).TransformVector34(p), s * (p + t));
    // The product may be stored into one of its operands.
    Matrix44 a = T;
    a *= S;
    EXPECT_TRUE(SameBits(a, T * S));
    a = S;
    // Both operands and the target are the same matrix here, so writing the result before all the
    // inputs are read would spoil it. The scale factors come out squared: 4, 9, 16.
    a = a * a;
    ExpectNear(a.TransformVector33(Vector3(1, 1, 1)), Vector3(4, 9, 16));
}

TEST_P(Matrix44Paths, TransformsOfPointsAndDirections)
{
    Matrix44 m;
    m.CreateTransfo(Vector3(10, 0, 0), Quaternion().SetAxisAngle(Vector3(0, 0, 1), Math::kHalfPi), 2.0f);
    // The matrix of a quaternion turns the other way from TransformVector:
    // +X goes to -Y.
    ExpectNear(m.TransformVector33(Vector3(1, 0, 0)), Vector3(0, -2, 0));
    ExpectNear(m.TransformVector34(Vector3(1, 0, 0)), Vector3(10, -2, 0));
    // With w = 2 the translation counts twice: x = 2 * 10 = 20, while y keeps the rotated and
    // scaled -2 and w passes through.
    Vector4 h = m.TransformVector44(Vector4(1, 0, 0, 2));
    EXPECT_NEAR(h.x, 20.0f, 1e-5f);
    EXPECT_NEAR(h.y, -2.0f, 1e-5f);
    EXPECT_EQ(h.w, 2.0f);

    Matrix44 projective;
    projective.SetIdentity();
    projective.m[3] = 1.0f; // w' = x + 1
    // Here w' = 1 + 1 = 2, and the Vector3 overload divides by it: (1, 4, 6) / 2.
    ExpectNear(projective.TransformVector44(Vector3(1, 4, 6)), Vector3(0.5f, 2, 3));
    // w' = 0: returned undivided.
    ExpectNear(projective.TransformVector44(Vector3(-1, 4, 6)), Vector3(-1, 4, 6));
}

INSTANTIATE_TEST_SUITE_P(PackedAndScalar, Matrix44Paths, ::testing::Values(true, false));

TEST(Matrix44, PackedAndScalarPathsAgreeOnUnalignedData)
{
    bool saved = Math::bSupportSSE;
    std::mt19937 engine(99);
    // Storage one float past a 16-byte boundary: no operand is aligned.
    alignas(16) float storage[3 * 16 + 1];
    // The second matrix starts 16 floats after the first, so both sit 4 bytes past a 16-byte
    // boundary.
    Matrix44 *a = new (storage + 1) Matrix44;
    Matrix44 *b = new (storage + 17) Matrix44;
    // The largest distance over the 1000 rounds is kept and judged once at the end, which also
    // lets the switch be restored before the assertion.
    int64_t worst = 0;
    for (int i = 0; i < 1000; ++i) {
        *a = RandomMatrix(engine);
        *b = RandomMatrix(engine);
        Vector3 v = RandomVector(engine, -50.0f, 50.0f);
        Vector4 v4(v.x, v.y, v.z, 0.75f);

        // Both paths must work on the same operands, so the switch is flipped within a round and
        // the results are stored before they are compared.
        Math::bSupportSSE = true;
        Matrix44 packed = *a * *b;
        Vector3 packed33 = a->TransformVector33(v), packed34 = a->TransformVector34(v);
        Vector4 packed44 = a->TransformVector44(v4);
        Math::bSupportSSE = false;
        Matrix44 scalar = *a * *b;
        Vector3 scalar33 = a->TransformVector33(v), scalar34 = a->TransformVector34(v);
        Vector4 scalar44 = a->TransformVector44(v4);

        for (int k = 0; k < 16; ++k) {
            worst = std::max(worst, UlpDistance(packed.m[k], scalar.m[k]));
        }
        for (int k = 0; k < 3; ++k) {
            worst = std::max(worst, UlpDistance(packed33[k], scalar33[k]));
            worst = std::max(worst, UlpDistance(packed34[k], scalar34[k]));
        }
        for (int k = 0; k < 4; ++k) {
            worst = std::max(worst, UlpDistance(packed44[k], scalar44[k]));
        }
    }
    Math::bSupportSSE = saved;
    // Products of entries up to 100 can nearly cancel, and then a different grouping of the
    // additions shifts the sum by many units. A limit of 2 therefore ties both paths to closely
    // matching arithmetic.
    EXPECT_LE(worst, 2);
}

TEST(Matrix44, InverseOfWellConditionedMatricesGivesIdentity)
{
    std::mt19937 engine(5);
    for (int i = 0; i < 1000; ++i) {
        Matrix44 m;
        // Rotations, moderate scales and translations, some with a
        // projective bottom row: condition numbers stay near 10.
        m.CreateTransfo(RandomVector(engine, -2.0f, 2.0f), RandomRotation(engine),
                        RandomVector(engine, 0.5f, 2.0f));
        // Cycles the first entry of the bottom row through 0, 0.05 and 0.1, so two matrices in
        // three are not affine.
        m.m[3] = 0.05f * (i % 3);
        Matrix44 inverse = m;
        ASSERT_TRUE(inverse.Invert());
        // The inverse is tried on both sides, since rounding can leave one product close to the
        // identity and the other further off.
        ExpectIdentity(inverse * m, 1e-5f);
        ExpectIdentity(m * inverse, 1e-5f);
    }
    // General matrices with a dominant diagonal.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        Matrix44 m;
        for (int k = 0; k < 16; ++k) {
            // Diagonal entries lie between 3 and 5, while the other three of a row add up to at
            // most 3 in magnitude, which keeps the matrix away from singular.
            m.m[k] = u(engine) + (k % 5 == 0 ? 4.0f : 0.0f);
        }
        Matrix44 inverse;
        ASSERT_TRUE(inverse.SetInverse(m));
        ExpectIdentity(inverse * m, 1e-5f);
    }
}

TEST(Matrix44, SingularMatricesFailAndStayUnchanged)
{
    Matrix44 zeroColumn;
    zeroColumn.Set(1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 0, 0, 0, 1);
    Matrix44 dependentRows;
    // Row 1 is twice row 0. Doubling is exact in binary floating point, so the dependence carries
    // no rounding error.
    dependentRows.Set(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 0, 0, 1, 1);
    Matrix44 zero;
    zero.Set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (Matrix44 const &singular : {zeroColumn, dependentRows, zero}) {
        Matrix44 m = singular;
        EXPECT_FALSE(m.Invert());
        EXPECT_TRUE(SameBits(m, singular));
        Matrix44 other;
        other.SetIdentity();
        // On failure SetInverse leaves a copy of its source in the target, so the identity set
        // above is lost.
        EXPECT_FALSE(other.SetInverse(singular));
        EXPECT_TRUE(SameBits(other, singular));
    }
}

TEST(Matrix44, InversePivotsAndHasNoTolerance)
{
    Matrix44 tiny;
    // The determinant, about 1e-120, is zero as a float, yet each inverse entry, 1e30, still fits.
    // An inverse that tested or divided by a float determinant would fail here.
    tiny.CreateScale(1e-30f, 1e-30f, 1e-30f).m[15] = 1e-30f;
    ASSERT_TRUE(tiny.Invert());
    EXPECT_FLOAT_EQ(tiny.m[0], 1e30f);
    EXPECT_FLOAT_EQ(tiny.m[15], 1e30f);

    Matrix44 swapped;
    // Exchanges axes 0 and 3, so it is its own inverse. The first diagonal entry is 0, and
    // elimination without row exchanges would divide by it.
    swapped.Set(0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0);
    Matrix44 inverse;
    ASSERT_TRUE(inverse.SetInverse(swapped));
    EXPECT_TRUE(SameBits(inverse, swapped));
}

TEST(Matrix44, DeterminantsAndTransposes)
{
    Matrix44 m;
    // Upper triangular, so the determinant is the product of the diagonal, 2 * 3 * 4 * 1 = 24; the
    // last column does not enter into it.
    m.Set(2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 4, 7, 0, 0, 0, 1);
    EXPECT_EQ(m.Determinant33(), 24.0f);
    EXPECT_EQ(m.Determinant44(), 24.0f);
    Matrix44 swapped;
    swapped.Set(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(swapped.Determinant44(), -1.0f);
    std::mt19937 engine(3);
    // Scaling by 0.01 brings the entries within -1 to 1, which keeps the determinants small enough
    // for an absolute tolerance.
    Matrix44 a = RandomMatrix(engine) * 0.01f, b = RandomMatrix(engine) * 0.01f;
    EXPECT_NEAR((a * b).Determinant44(), a.Determinant44() * b.Determinant44(), 1e-3f);

    Matrix44 n;
    n.Set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Matrix44 t;
    t.SetTransposed(n);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.GetAt(r, c), n.GetAt(c, r));
        }
    }
    Matrix44 t33 = n;
    // Swaps entries within the upper 3x3 block; the last column and the bottom row keep their
    // places.
    t33.Transpose33();
    EXPECT_EQ(t33.GetAt(0, 1), n.GetAt(1, 0));
    EXPECT_EQ(t33.GetAt(0, 3), n.GetAt(0, 3));
    EXPECT_EQ(t33.GetAt(3, 0), n.GetAt(3, 0));
}

TEST(Matrix44, IdentityTestsAreExact)
{
    Matrix44 m;
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity44());
    // Element 7 is row 3, column 1, outside the 3x3 block, so the two tests give different
    // answers.
    m.m[7] = 1e-7f;
    EXPECT_FALSE(m.IsIdentity44());
    EXPECT_TRUE(m.IsIdentity33());
    // This literal rounds to the next float above 1, the smallest upward step that can be told
    // apart.
    m.m[5] = 1.0000001f;
    EXPECT_FALSE(m.IsIdentity33());
}

TEST(Matrix44, ElementWiseArithmetic)
{
    Matrix44 a, b;
    a.Set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    b.SetIdentity();
    Matrix44 sum = a + b;
    EXPECT_EQ(sum.m[0], 1.0f);
    EXPECT_EQ(sum.m[1], 4.0f);
    // Small integers add and subtract without rounding, so the original bits return.
    sum -= b;
    EXPECT_TRUE(SameBits(sum, a));
    EXPECT_EQ((-a).m[4], -1.0f);
    EXPECT_EQ((a * 2.0f).m[4], 2.0f);
    EXPECT_EQ((a / 4.0f).m[1], 1.0f);
    // Division by zero is not caught. Element 1 holds 4 and gives infinity; element 0 holds 0 and
    // would give NaN.
    EXPECT_TRUE(std::isinf((a / 0.0f).m[1]));
    EXPECT_TRUE(SameBits(+a, a));
}

TEST(Matrix44, TranslationAccess)
{
    Matrix44 m;
    m.CreateTranslation(2, 4, 6);
    // GetTranslation divides by m[15]: (2, 4, 6) / 2 = (1, 2, 3). With m[15] = 0 it returns the
    // zero vector instead of infinities.
    m.m[15] = 2.0f;
    EXPECT_EQ(m.GetTranslation(), Vector3(1, 2, 3));
    m.m[15] = 0.0f;
    EXPECT_EQ(m.GetTranslation(), Vector3(0, 0, 0));
    m.SetTranslation(Vector3(7, 8, 9));
    EXPECT_EQ(m.m[14], 9.0f);
    m.ResetTranslation();
    EXPECT_EQ(m.m[12], 0.0f);
}

TEST(Matrix44, ModifiersActInTheLocalFrame)
{
    Matrix44 m;
    // Translate acts like a product on the right, so the existing scale stretches the step to (2,
    // 3, 4); in the outer frame it would stay (1, 1, 1).
    m.CreateScale(2, 3, 4).Translate(1, 1, 1);
    EXPECT_EQ(m.GetTranslation(), Vector3(2, 3, 4));

    Matrix44 base;
    base.CreateTransfo(Vector3(1, 2, 3), Quaternion().SetAxisAngle(Vector3(1, 2, 3), 0.7f));
    Quaternion q = Quaternion().SetAxisAngle(Vector3(0, 1, 0), 0.3f);
    Matrix44 rotated = base, rotation;
    rotated.Rotate(q);
    rotation.CreateRotation(q);
    // The full product is the reference for the modifier; the order base * rotation is what makes
    // it local.
    Matrix44 expected = base * rotation;
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(rotated.m[k], expected.m[k], 1e-6f);
    }

    Matrix44 scaled = base, scale;
    scaled.Scale(Vector3(2, 3, 4));
    scale.CreateScale(2, 3, 4);
    expected = base * scale;
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(scaled.m[k], expected.m[k], 1e-6f);
    }

    Matrix44 sheared;
    sheared.SetIdentity().Shear(0.5f, 0.25f, 2.0f);
    EXPECT_EQ(sheared.m[4], 0.5f);
    // The sum is 1.25; reading column 1 before its own update would give 0.25.
    EXPECT_EQ(sheared.m[8], 0.25f + 2.0f * 0.5f); // column 2 also takes c times the updated column 1
    EXPECT_EQ(sheared.m[9], 2.0f);
}

TEST(Matrix44, ModifiersIgnoreNeutralArguments)
{
    Matrix44 base;
    base.CreateTransfo(Vector3(1, 2, 3), Quaternion().SetAxisAngle(Vector3(1, 0, 0), 0.5f));
    struct Case
    {
        char const *name;
        void (*apply)(Matrix44 &);
        bool changes;
    };
    // The pairs bracket the cut-offs: a scale 5e-7 away from 1 is dropped and one 1e-5 away is
    // applied; a shear of 5e-7 is dropped and one of 2e-6 is applied. The quaternion (0, 0, 0, -1)
    // is the same rotation as the identity.
    Case const cases[] = {
        {"scale 1.0000005", [](Matrix44 &m) { m.Scale(1.0000005f); }, false},
        {"scale 1.00001", [](Matrix44 &m) { m.Scale(1.00001f); }, true},
        {"shear 0.5e-6", [](Matrix44 &m) { m.Shear(0.5e-6f, 0, 0); }, false},
        {"shear 2e-6", [](Matrix44 &m) { m.Shear(0, 0, 2e-6f); }, true},
        {"rotate (0, 0, 0, -1)", [](Matrix44 &m) { m.Rotate(Quaternion(0, 0, 0, -1)); }, false},
        {"scale-inv zero", [](Matrix44 &m) { m.ScaleInv(Vector3(1, 1, 1)); }, false},
    };
    for (Case const &c : cases) {
        Matrix44 m = base;
        c.apply(m);
        EXPECT_EQ(!SameBits(m, base), c.changes) << c.name;
    }
    Matrix44 zeroed = base;
    // A divisor this close to zero clears its column instead of multiplying it by 1e7.
    zeroed.ScaleInv(Vector3(1e-7f, 1, 1));
    EXPECT_EQ(zeroed.m[0], 0.0f);
    EXPECT_EQ(zeroed.m[2], 0.0f);
}

TEST(Matrix44, RotationBuilderNormalisesTheQuaternion)
{
    Matrix44 m;
    m.CreateRotation(Quaternion(0, 0, 0, 2));
    EXPECT_TRUE(m.IsIdentity44());
    Quaternion q = Quaternion().SetAxisAngle(Vector3(1, 1, 0), 1.1f);
    Matrix44 unit, scaled;
    unit.CreateRotation(q);
    // Matrix entries are quadratic in the quaternion, so without normalising, a factor of 3 would
    // show up as 9.
    scaled.CreateRotation(q * 3.0f);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(unit.m[k], scaled.m[k], 1e-6f);
    }
}

TEST(Matrix44, TransfoInverseBuildersUndoTheTransfo)
{
    std::mt19937 engine(17);
    for (int i = 0; i < 200; ++i) {
        Vector3 t = RandomVector(engine, -10.0f, 10.0f);
        Quaternion q = RandomRotation(engine);
        // Factors from 0.5 to 2 stay clear of zero, where the inverse has no exact counterpart,
        // and keep rounding within 1e-5.
        Vector3 s = RandomVector(engine, 0.5f, 2.0f);
        Vector3 shear = RandomVector(engine, -0.5f, 0.5f);
        float u = s.x;
        Matrix44 forward, inverse;
        forward.CreateTransfo(t, q, s);
        ExpectIdentity(inverse.CreateTransfoInv(t, q, s) * forward, 1e-5f);
        forward.CreateTransfo(t, q, u);
        ExpectIdentity(inverse.CreateTransfoInv(t, q, u) * forward, 1e-5f);
        forward.CreateTransfo(t, q, s, shear);
        ExpectIdentity(inverse.CreateTransfoInv(t, q, s, shear) * forward, 1e-5f);
    }
    Matrix44 inverse;
    // A zero scale on x cannot be undone; row 0 of the inverse becomes zero, its translation entry
    // included.
    inverse.CreateTransfoInv(Vector3(1, 2, 3), Quaternion().SetAxisAngle(Vector3(0, 0, 1), 0.4f),
                             Vector3(0, 2, 2));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(inverse.GetAt(0, c), 0.0f) << c;
    }
}

// Shear along one pair of axes at a time and scale along one axis: each
// factor reaches its own entry (worked by hand from the identity), and a
// unit scale or null shear leaves the rest exactly as it was.
TEST(Matrix44, TransfoBuildersApplyEachShearAndScaleFactorAlone)
{
    struct Case
    {
        Vector3 scale, shear;
        int entry;
        float forward, inverse;
    };
    // Scales and shears are sums of a few powers of two, so the expected values are exact and can
    // be compared without a tolerance.
    Case const cases[] = {
        {Vector3(1, 1, 1), Vector3(0.5f, 0, 0), 4, 0.5f, -0.5f},
        {Vector3(1, 1, 1), Vector3(0, 0.25f, 0), 8, 0.25f, -0.25f},
        {Vector3(1, 1, 1), Vector3(0, 0, 0.75f), 9, 0.75f, -0.75f},
        {Vector3(2, 1, 1), Vector3(0, 0, 0), 0, 2.0f, 0.5f},
        {Vector3(1, 4, 1), Vector3(0, 0, 0), 5, 4.0f, 0.25f},
        {Vector3(1, 1, 8), Vector3(0, 0, 0), 10, 8.0f, 0.125f},
    };
    Quaternion const none(0.0f, 0.0f, 0.0f, 1.0f);
    for (Case const &c : cases) {
        Matrix44 forward, inverse, identity;
        forward.CreateTransfo(Vector3(0, 0, 0), none, c.scale, c.shear);
        inverse.CreateTransfoInv(Vector3(0, 0, 0), none, c.scale, c.shear);
        identity.SetIdentity();
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(forward.m[k], k == c.entry ? c.forward : identity.m[k]) << c.entry << " at " << k;
            EXPECT_EQ(inverse.m[k], k == c.entry ? c.inverse : identity.m[k]) << c.entry << " at " << k;
        }
    }
    // Scaled and moved, no shear: the inverse scales back and moves by the
    // scaled-back opposite, exactly.
    Matrix44 inverse;
    inverse.CreateTransfoInv(Vector3(1, 2, 3), none, Vector3(2, 4, 1), Vector3(0, 0, 0));
    // Listed by columns. The last four are the translation, each offset negated and divided by its
    // scale: -1/2, -2/4, -3/1, then 1.
    float const expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, -0.5f, -0.5f, -3, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(inverse.m[k], expected[k]) << k;
}

TEST(Matrix44, BuildersFillEveryElement)
{
    Matrix44 m;
    std::memset(m.m, 0xFF, sizeof(m.m)); // NaN everywhere
    m.CreateShear(Vector3(1, 2, 3));
    EXPECT_EQ(m.m[4], 1.0f);
    EXPECT_EQ(m.m[8], 2.0f);
    EXPECT_EQ(m.m[9], 3.0f);
    EXPECT_EQ(m.Determinant44(), 1.0f);
    std::memset(m.m, 0xFF, sizeof(m.m));
    m.CreateTranslationScale(Vector3(1, 2, 3), Vector3(4, 5, 6));
    ExpectNear(m.TransformVector34(Vector3(1, 1, 1)), Vector3(5, 7, 9));
    // One leftover NaN in the bottom row would make the whole sum NaN and fail the comparison.
    EXPECT_EQ(m.m[3] + m.m[7] + m.m[11], 0.0f);
    std::memset(m.m, 0xFF, sizeof(m.m));
    m.CreateScaleInv(4.0f);
    EXPECT_EQ(m.m[0], 0.25f);
    m.CreateScaleInv(Vector3(2, 0, 1));
    EXPECT_EQ(m.m[5], 0.0f);
    EXPECT_EQ(m.m[0], 0.5f);
}

struct Vertex
{
    Vector3 position;
    float uv[2];
};

TEST(Matrix44, BatchTransformsFollowTheStrides)
{
    std::mt19937 engine(23);
    Matrix44 m;
    m.CreateTransfo(Vector3(1, -2, 3), RandomRotation(engine), Vector3(2, 1, 0.5f));
    // Makes w' = 0.125 * y + 1, between 0.375 and 1.625 for these positions, so the 44 variants
    // have a real divide to do and never meet zero.
    m.m[7] = 0.125f;
    std::vector<Vertex> src(100);
    for (Vertex &v : src) {
        v.position = RandomVector(engine, -5.0f, 5.0f);
        v.uv[0] = v.uv[1] = 42.0f;
    }
    // Strides are in bytes. Results go to the even elements, and the odd ones keep the -1 marker
    // that reveals a write into the gap.
    uint32_t const dstStride = 2 * sizeof(Vector3);
    std::vector<Vector3> dst(2 * src.size(), Vector3(-1.0f));

    using Batch = void (Matrix44::*)(uint32_t, Vector3 const *, uint32_t, Vector3 *, uint32_t) const;
    using Single = Vector3 (Matrix44::*)(Vector3 const &) const;
    struct Case
    {
        Batch batch;
        Single single;
    };
    Case const cases[] = {{&Matrix44::BatchTransformVector33, &Matrix44::TransformVector33},
                          {&Matrix44::BatchTransformVector34, &Matrix44::TransformVector34},
                          {&Matrix44::BatchTransformVector44, &Matrix44::TransformVector44}};
    bool saved = Math::bSupportSSE;
    // Batch and single calls run under the same setting, so their results can be compared exactly.
    // The closing call in the loop passes a count of 0 with null pointers, which must not be
    // followed.
    Math::bSupportSSE = false;
    for (Case const &c : cases) {
        (m.*c.batch)(uint32_t(src.size()), &src[0].position, sizeof(Vertex), dst.data(), dstStride);
        for (size_t i = 0; i < src.size(); ++i) {
            EXPECT_EQ(dst[2 * i], (m.*c.single)(src[i].position)) << i;
            EXPECT_EQ(dst[2 * i + 1], Vector3(-1.0f)) << "gap written at " << i;
        }
        (m.*c.batch)(0, nullptr, 0, nullptr, 0);
    }
    Math::bSupportSSE = saved;
    EXPECT_EQ(src[5].uv[1], 42.0f);
}

TEST(Matrix44, DebugPrintWritesOneLinePerRow)
{
    MessageCapture capture;
    // A reference, taken before printing, so the lines captured later are visible through it.
    std::vector<std::string> const &lines = MessageCapture::Lines();
    Matrix44 m;
    m.CreateTranslation(1, 2, 3.456f).DebugPrint();
    ASSERT_EQ(lines.size(), 4u);
    // Rows are printed, not stored columns, so the x offset ends the first line. Values are
    // rounded to two decimals: 3.456 becomes 3.46.
    EXPECT_EQ(lines[0], "1:1.00 0.00 0.00 1.00");
    EXPECT_EQ(lines[2], "1:0.00 0.00 1.00 3.46");
    EXPECT_EQ(lines[3], "1:0.00 0.00 0.00 1.00");
}

} // namespace
