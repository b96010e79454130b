/*
 * Combines, inverts and applies column-major 4x4 transforms, and builds them from scales, shears,
 * rotations and translations. The Create functions overwrite the matrix, while Translate, Rotate,
 * Scale and Shear post-multiply rows 0-2 of what is there, so calls must follow the order of the
 * factors. The inverse builders chain both kinds and add the translation last, because it has to
 * pass through the finished 3x3 part. The matrix product and some of the vector transforms choose
 * between packed and scalar code at run time from the flag held in Math.
 */
#include "foundation/Matrix44.h"

#include "foundation/Log.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
// Where this is not defined, #if reads it as 0 and the scalar code alone is compiled. Where it is,
// Math::SupportSSE() still decides on each call, and that flag starts out false.
#define VANTILE_MATRIX_SSE 1
#endif

namespace Tovarin::EngineCore {

namespace {

// Column c of a column-major matrix, component r.
inline float At(float const *m, int r, int c) { return m[4 * c + r]; }

// Takes the nine entries row by row and expands along the first row.
float Det3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The stride counts bytes, not elements, so vectors can be stepped through inside larger records.
template <typename T> T const *Advance(T const *p, uint32_t stride)
{
    return reinterpret_cast<T const *>(reinterpret_cast<unsigned char const *>(p) + stride);
}

template <typename T> T *Advance(T *p, uint32_t stride)
{
    return reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(p) + stride);
}

#if VANTILE_MATRIX_SSE
// The packed paths build each result column as a sum of the matrix columns
// scaled by one scalar each, in the same order of additions as the scalar
// dot products, so both paths give the same values. Loads are unaligned:
// matrices live inside other objects and arrays at any float alignment.
inline __m128 Combine3(float const *m, float x, float y, float z)
{
    // Each load takes a whole column, so the fourth lane carries the bottom-row sum; callers that
    // want three components drop it in ToVector3.
    __m128 r = _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(x));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(y)));
    return _mm_add_ps(r, _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(z)));
}

// The w term is added last to match the left-to-right sum of the scalar code; another order could
// round differently.
inline __m128 Combine4(float const *m, float x, float y, float z, float w)
{
    return _mm_add_ps(Combine3(m, x, y, z), _mm_mul_ps(_mm_loadu_ps(m + 12), _mm_set1_ps(w)));
}

// Stores through a four-float buffer because the packed store writes four lanes and a Vector3
// takes three.
inline Vector3 ToVector3(__m128 v)
{
    float out[4];
    _mm_storeu_ps(out, v);
    return Vector3(out[0], out[1], out[2]);
}
#endif

} // namespace

Matrix44 &Matrix44::Set(float r0c0, float r0c1, float r0c2, float r0c3, float r1c0, float r1c1, float r1c2,
                        float r1c3, float r2c0, float r2c1, float r2c2, float r2c3, float r3c0, float r3c1,
                        float r3c2, float r3c3)
{
    float const rows[16] = {r0c0, r0c1, r0c2, r0c3, r1c0, r1c1, r1c2, r1c3,
                            r2c0, r2c1, r2c2, r2c3, r3c0, r3c1, r3c2, r3c3};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Turns reading order into column order: r0c3 arrives as rows[3] and lands in m[12],
            // the x translation.
            m[4 * c + r] = rows[4 * r + c];
        }
    }
    return *this;
}

Matrix44 &Matrix44::Set(Vector3 const &X, Vector3 const &Y, Vector3 const &Z, Vector3 const &T)
{
    Vector3 const *columns[4] = {&X, &Y, &Z, &T};
    for (int c = 0; c < 4; ++c) {
        m[4 * c + 0] = columns[c]->x;
        m[4 * c + 1] = columns[c]->y;
        m[4 * c + 2] = columns[c]->z;
        m[4 * c + 3] = 0.0f;
    }
    // The loop has just put 0 in the bottom of the fourth column, so this must come after it.
    m[15] = 1.0f;
    return *this;
}

// Copies the columns as they are; unlike GetTranslation, it does not divide the translation by
// m[15].
void Matrix44::Get(Vector3 &X, Vector3 &Y, Vector3 &Z, Vector3 &T) const
{
    X.Set(m[0], m[1], m[2]);
    Y.Set(m[4], m[5], m[6]);
    Z.Set(m[8], m[9], m[10]);
    T.Set(m[12], m[13], m[14]);
}

Matrix44 &Matrix44::SetIdentity() { return CreateScale(1.0f, 1.0f, 1.0f); }

Matrix44 Matrix44::operator*(Matrix44 const &b) const
{
    Matrix44 result;
#if VANTILE_MATRIX_SSE
    if (Math::SupportSSE()) {
        for (int c = 0; c < 4; ++c) {
            // Column c of the product is this matrix applied to column c of b. Writing to a local
            // result keeps both operands intact, which lets SetProduct and operator*= alias them.
            float const *col = b.m + 4 * c;
            _mm_storeu_ps(result.m + 4 * c, Combine4(m, col[0], col[1], col[2], col[3]));
        }
        return result;
    }
#endif
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            result.m[4 * c + r] = At(m, r, 0) * At(b.m, 0, c) + At(m, r, 1) * At(b.m, 1, c) +
                                  At(m, r, 2) * At(b.m, 2, c) + At(m, r, 3) * At(b.m, 3, c);
        }
    }
    return result;
}

Matrix44 Matrix44::operator+(Matrix44 const &b) const
{
    Matrix44 result;
    for (int i = 0; i < 16; ++i) {
        result.m[i] = m[i] + b.m[i];
    }
    return result;
}

Matrix44 Matrix44::operator-(Matrix44 const &b) const
{
    Matrix44 result;
    for (int i = 0; i < 16; ++i) {
        result.m[i] = m[i] - b.m[i];
    }
    return result;
}

Matrix44 Matrix44::operator*(float s) const
{
    Matrix44 result;
    for (int i = 0; i < 16; ++i) {
        result.m[i] = m[i] * s;
    }
    return result;
}

Matrix44 Matrix44::operator/(float s) const
{
    Matrix44 result;
    for (int i = 0; i < 16; ++i) {
        // Divides each element, m[15] included, rather than multiplying by a reciprocal, which
        // would round twice.
        result.m[i] = m[i] / s;
    }
    return result;
}

Matrix44 &Matrix44::Transpose()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[3], m[12]);
    std::swap(m[6], m[9]);
    std::swap(m[7], m[13]);
    std::swap(m[11], m[14]);
    return *this;
}

// Leaves the translation column and the bottom row where they are, unlike Transpose.
Matrix44 &Matrix44::Transpose33()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
    return *this;
}

float Matrix44::Determinant33() const { return Det3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]); }

float Matrix44::Determinant44() const
{
    // Minor of row r, column 0: the rows other than r of columns 1-3.
    auto minor = [this](int skip) {
        // Filled row by row, in the order Det3 expects; skip = 1 collects rows 0, 2 and 3.
        float e[9];
        int n = 0;
        for (int r = 0; r < 4; ++r) {
            if (r == skip) {
                continue;
            }
            for (int c = 1; c < 4; ++c) {
                e[n++] = At(m, r, c);
            }
        }
        return Det3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    };
    // Expands down column 0, which is m[0] to m[3], with alternating signs. For a scale of (2, 3,
    // 4), minor(0) is 3 * 4 * 1 = 12 and the determinant is 2 * 12 = 24.
    return m[0] * minor(0) - m[1] * minor(1) + m[2] * minor(2) - m[3] * minor(3);
}

// Compares exactly, without a tolerance, so a matrix that is off by rounding is not an identity.
bool Matrix44::IsIdentity33() const
{
    return m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f && m[6] == 0.0f &&
           m[8] == 0.0f && m[9] == 0.0f && m[10] == 1.0f;
}

bool Matrix44::IsIdentity44() const
{
    return IsIdentity33() && m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[12] == 0.0f &&
           m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f;
}

namespace {

using AugmentedRow = float[8];

// Brings the largest entry of column `col` among rows col..3 up to row col,
// comparing neighbours from the bottom up.
void PivotRows(AugmentedRow *rows[4], int col)
{
    // A single bubble pass: magnitudes 1, 2, 3, 4 become 4, 1, 2, 3, so the rows passed over keep
    // their relative order. The strict comparison leaves equal entries in place.
    for (int r = 3; r > col; --r) {
        if (Math::Abs((*rows[r])[col]) > Math::Abs((*rows[r - 1])[col])) {
            // Swaps the row pointers, not the eight floats behind them.
            std::swap(rows[r], rows[r - 1]);
        }
    }
}

// Subtracts multiples of the pivot row from the rows below it.
void EliminateBelow(AugmentedRow *rows[4], int col)
{
    AugmentedRow &pivot = *rows[col];
    for (int r = col + 1; r < 4; ++r) {
        AugmentedRow &row = *rows[r];
        float factor = row[col] / pivot[col];
        // Starts after the pivot column. The entry below the pivot is not set to 0 and keeps a
        // stale value, which later steps never read.
        for (int c = col + 1; c < 4; ++c) {
            row[c] -= factor * pivot[c];
        }
        for (int c = 4; c < 8; ++c) {
            // The right half starts as an identity, so many of its entries are still 0 and have
            // nothing to subtract.
            if (pivot[c] != 0.0f) {
                row[c] -= factor * pivot[c];
            }
        }
    }
}

} // namespace

// Reduces the matrix beside an identity to triangular form, then solves upwards, leaving the
// inverse in the right half. The work is done on a copy, so an early return leaves m as it was.
bool Matrix44::Invert()
{
    AugmentedRow work[4];
    AugmentedRow *rows[4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            work[r][c] = At(m, r, c);
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
        rows[r] = &work[r];
    }
    for (int col = 0; col < 3; ++col) {
        PivotRows(rows, col);
        // After pivoting, a 0 here means that the rest of the column is 0 too, so the matrix is
        // singular. A NaN is not equal to 0 and carries on into the result.
        if ((*rows[col])[col] == 0.0f) {
            return false;
        }
        EliminateBelow(rows, col);
    }
    // The last column has one candidate row left, so it needs the test but no pivoting or
    // elimination.
    if ((*rows[3])[3] == 0.0f) {
        return false;
    }
    // Back substitution, last row first, each row scaled by its pivot.
    for (int r = 3; r >= 0; --r) {
        AugmentedRow &row = *rows[r];
        float scale = 1.0f / row[r];
        for (int c = 4; c < 8; ++c) {
            float value = row[c];
            // Rows below r already hold final inverse values because r counts down; their share is
            // removed before scaling by the pivot.
            for (int k = r + 1; k < 4; ++k) {
                value -= row[k] * (*rows[k])[c];
            }
            row[c] = value * scale;
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Reading through the row pointers gives the rows in pivoted order. Row r then holds
            // the solution for unknown r, so no swap has to be undone.
            m[4 * c + r] = (*rows[r])[4 + c];
        }
    }
    return true;
}

void Matrix44::DebugPrint() const
{
    for (int r = 0; r < 4; ++r) {
        // Prints one matrix row per line, hence the step of 4 between elements.
        Log::MessageF(1, "%.2f %.2f %.2f %.2f", m[r], m[r + 4], m[r + 8], m[r + 12]);
    }
}

Matrix44 &Matrix44::CreateScale(float x, float y, float z)
{
    std::memset(m, 0, sizeof(m));
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
    return *this;
}

// Gives x' = x + a * y + b * z and y' = y + c * z. This is not the matrix that Shear applies when
// a and c are both non-zero: there m[8] would be b + a * c.
Matrix44 &Matrix44::CreateShear(float a, float b, float c)
{
    SetIdentity();
    m[4] = a;
    m[8] = b;
    m[9] = c;
    return *this;
}

void Matrix44::SetRotation33(Quaternion const &q)
{
    if (q.IsNeutral()) {
        m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
        m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
        m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f;
        return;
    }
    // Dividing by the squared length cancels the scale of q, so doubling all four components gives
    // the same matrix. The length must not be zero.
    float h = 2.0f / q.SqrMagnitude();
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // Fixes the sense of rotation: z = w = 0.7071 gives h * z * w = 1, so m[1] = -1 and m[4] = 1,
    // carrying +X to -Y and +Y to +X. Code that converts to or from quaternions has to keep these
    // signs.
    m[0] = 1.0f - h * (y * y + z * z), m[1] = h * (x * y - z * w), m[2] = h * (x * z + y * w);
    m[4] = h * (x * y + z * w), m[5] = 1.0f - h * (x * x + z * z), m[6] = h * (y * z - x * w);
    m[8] = h * (x * z - y * w), m[9] = h * (y * z + x * w), m[10] = 1.0f - h * (x * x + y * y);
}

Matrix44 &Matrix44::CreateTransfo(Vector3 const &t, Quaternion const &q)
{
    // Needed first because the next two calls write just the 3x3 part and the translation; the
    // bottom row comes from here.
    SetIdentity();
    SetRotation33(q);
    return SetTranslation(t);
}

// The translation of an inverse: the 3x3 part already built times -t.
Matrix44 &Matrix44::FinishInverseTranslation(Vector3 const &t)
{
    // Relies on m[12] to m[14] still being 0 from CreateScaleInv, and on the 3x3 part being
    // complete, so this step must come last.
    Vector3 offset = TransformVector33(-t);
    m[12] += offset.x;
    m[13] += offset.y;
    m[14] += offset.z;
    return *this;
}

// Inverts T * R * S as S^-1 * R^-1 * T^-1. With t = (10, 0, 0), a neutral q and s = 2, the
// diagonal is 0.5 and m[12] is -5, so x = 12 goes back to 1, which the forward transform sends to
// 2 + 10 = 12.
Matrix44 &Matrix44::CreateTransfoInv(Vector3 const &t, Quaternion const &q, Vector3 const &s)
{
    CreateScaleInv(s).Rotate(q.GetInverse());
    return FinishInverseTranslation(t);
}

Matrix44 &Matrix44::CreateTransfoInv(Vector3 const &t, Quaternion const &q, float s)
{
    CreateScaleInv(s).Rotate(q.GetInverse());
    return FinishInverseTranslation(t);
}

// CreateTransfo (t, q, s, shear) is T * R * Shear * S, so its inverse is
// S^-1 * Shear^-1 * R^-1 * T^-1; CreateShear of the negated factors is
// exactly the inverse of Shear.
Matrix44 &Matrix44::CreateTransfoInv(Vector3 const &t, Quaternion const &q, Vector3 const &s,
                                     Vector3 const &shear)
{
    // Without shear the product below gives back the scale matrix as it was
    // (every sum holds an exact +0 beside the diagonal value), so it is left
    // out. A scale that is not finite keeps the product, whose NaNs and
    // signed zeros it would change.
    constexpr float kLargest = std::numeric_limits<float>::max();
    // The <= tests are false for NaN as well as for infinity, so both take the full product below.
    if (shear.x == 0.0f && shear.y == 0.0f && shear.z == 0.0f && std::fabs(s.x) <= kLargest &&
        std::fabs(s.y) <= kLargest && std::fabs(s.z) <= kLargest)
        return CreateTransfoInv(t, q, s);
    // For shear (2, 3, 4), Shear on an identity gives m[8] = 3 + 2 * 4 = 11. Multiplying by
    // CreateShear(-2, -3, -4) leaves -3 + 2 * -4 + 11 = 0 there, which is why negating the factors
    // is enough.
    Matrix44 unshear;
    unshear.CreateShear(-shear);
    CreateScaleInv(s);
    *this = *this * unshear;
    Rotate(q.GetInverse());
    return FinishInverseTranslation(t);
}

// The offset is in the local frame: after a scale of 2, Translate(1, 0, 0) adds 2 to m[12]. The
// bottom row is not updated, so it is assumed to be (0, 0, 0, 1).
Matrix44 &Matrix44::Translate(Vector3 const &v)
{
    Vector3 offset = TransformVector33(v);
    m[12] += offset.x;
    m[13] += offset.y;
    m[14] += offset.z;
    return *this;
}

// Scales the three axis columns and leaves the translation alone, so the object grows about its
// own origin.
Matrix44 &Matrix44::Scale(float x, float y, float z)
{
    float const factors[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            m[4 * c + r] *= factors[c];
        }
    }
    return *this;
}

Matrix44 &Matrix44::Scale(float s)
{
    // Skips factors such as 1.0000005. The uniform CreateTransfo passes a Vector3 instead and so
    // does not go through this test.
    if (Math::IsEqualEps(s, 1.0f, Math::kEpsilon)) {
        return *this;
    }
    return Scale(s, s, s);
}

Matrix44 &Matrix44::Shear(float a, float b, float c)
{
    // Column operations on rows 0-2: 1 += a*0, 2 += b*0, then 2 += c*1 (the
    // updated column 1).
    auto addColumn = [this](int target, int source, float factor) {
        // Each factor is tested by itself, so one below the tolerance is dropped while the others
        // still apply.
        if (Math::IsNullEps(factor, Math::kEpsilon)) {
            return;
        }
        for (int r = 0; r < 3; ++r) {
            m[4 * target + r] += factor * m[4 * source + r];
        }
    };
    // The order matters: the last step reads column 1 after a has been added to it, which puts the
    // extra a * c into column 2. CreateTransfoInv depends on that term.
    addColumn(1, 0, a);
    addColumn(2, 0, b);
    addColumn(2, 1, c);
    return *this;
}

Matrix44 &Matrix44::Rotate(Quaternion const &q)
{
    if (q.IsNeutral()) {
        return *this;
    }
    // Only the 3x3 part of this matrix gets filled and the rest stays uninitialised, so the
    // product is written out below instead of using operator*, which reads all sixteen elements.
    Matrix44 rotation;
    rotation.SetRotation33(q);
    // Each new column needs all three old ones, so the results wait here until the last has been
    // computed.
    float product[9];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            product[3 * c + r] = At(m, r, 0) * At(rotation.m, 0, c) + At(m, r, 1) * At(rotation.m, 1, c) +
                                 At(m, r, 2) * At(rotation.m, 2, c);
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            m[4 * c + r] = product[3 * c + r];
        }
    }
    return *this;
}

Vector3 Matrix44::TransformVector33(Vector3 const &v) const
{
#if VANTILE_MATRIX_SSE
    if (Math::SupportSSE()) {
        return ToVector3(Combine3(m, v.x, v.y, v.z));
    }
#endif
    return Vector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

Vector3 Matrix44::TransformVector34(Vector3 const &v) const
{
#if VANTILE_MATRIX_SSE
    if (Math::SupportSSE()) {
        // The translation is added last, as in the scalar sum, without multiplying by 1; the lane
        // that picks up m[15] is dropped.
        return ToVector3(_mm_add_ps(Combine3(m, v.x, v.y, v.z), _mm_loadu_ps(m + 12)));
    }
#endif
    return Vector3(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
}

Vector3 Matrix44::TransformVector44(Vector3 const &v) const
{
    float x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
    float y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
    float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
    float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    // With w = 2, (4, 6, 8) becomes (2, 3, 4). At exactly 0 there is nothing to divide by, and the
    // undivided x, y, z are returned.
    if (w != 0.0f) {
        float k = 1.0f / w;
        return Vector3(x * k, y * k, z * k);
    }
    return Vector3(x, y, z);
}

// Returns w as computed, leaving any division to the caller.
Vector4 Matrix44::TransformVector44(Vector4 const &v) const
{
#if VANTILE_MATRIX_SSE
    if (Math::SupportSSE()) {
        Vector4 result;
        _mm_storeu_ps(&result.x, Combine4(m, v.x, v.y, v.z, v.w));
        return result;
    }
#endif
    return Vector4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                   m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                   m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

// The batch forms take the scalar path on purpose: one source vector at a
// time, read whole before its result is written.
void Matrix44::BatchTransformVector33(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                      uint32_t dstStride) const
{
    for (uint32_t i = 0; i < count; ++i) {
        // The copies allow src and dst to be the same array: writing dst->x would otherwise change
        // the x that the next two lines need.
        float x = src->x, y = src->y, z = src->z;
        dst->x = m[0] * x + m[4] * y + m[8] * z;
        dst->y = m[1] * x + m[5] * y + m[9] * z;
        dst->z = m[2] * x + m[6] * y + m[10] * z;
        src = Advance(src, srcStride);
        dst = Advance(dst, dstStride);
    }
}

// Treats the sources as points, adding the translation, and ignores the bottom row.
void Matrix44::BatchTransformVector34(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                      uint32_t dstStride) const
{
    for (uint32_t i = 0; i < count; ++i) {
        float x = src->x, y = src->y, z = src->z;
        dst->x = m[0] * x + m[4] * y + m[8] * z + m[12];
        dst->y = m[1] * x + m[5] * y + m[9] * z + m[13];
        dst->z = m[2] * x + m[6] * y + m[10] * z + m[14];
        src = Advance(src, srcStride);
        dst = Advance(dst, dstStride);
    }
}

void Matrix44::BatchTransformVector44(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                      uint32_t dstStride) const
{
    for (uint32_t i = 0; i < count; ++i) {
        // Goes through the Vector3 overload, so each vector gets its own division by w. That
        // overload has no packed branch; adding one would move this loop off the scalar path too.
        Vector3 v = *src;
        *dst = TransformVector44(v);
        src = Advance(src, srcStride);
        dst = Advance(dst, dstStride);
    }
}

} // namespace Tovarin::EngineCore
