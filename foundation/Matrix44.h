#pragma once

#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Plane;

// 4x4 single-precision transform. Element (row r, column c) is m[4c + r];
// points are column vectors multiplied on the right, so the translation is
// (m[12], m[13], m[14]) and A * B applies B first. Builders overwrite all
// sixteen elements; modifiers post-multiply, acting in the local frame.
class Matrix44
{
public:
    float m[16];

    Matrix44() = default; // elements left uninitialised
    explicit Matrix44(float const *p) { Set(p); }

    Matrix44 &Set(float const *p)
    {
        for (int i = 0; i < 16; ++i) {
            m[i] = p[i];
        }
        return *this;
    }
    // The arguments in reading order, row by row.
    Matrix44 &Set(float r0c0, float r0c1, float r0c2, float r0c3, float r1c0, float r1c1, float r1c2,
                  float r1c3, float r2c0, float r2c1, float r2c2, float r2c3, float r3c0, float r3c1,
                  float r3c2, float r3c3);
    // Columns 0-3 from the axes and the translation; bottom row (0, 0, 0, 1).
    Matrix44 &Set(Vector3 const &X, Vector3 const &Y, Vector3 const &Z, Vector3 const &T);
    void Get(Vector3 &X, Vector3 &Y, Vector3 &Z, Vector3 &T) const;

    float GetAt(uint8_t row, uint8_t column) const { return m[4 * column + row]; }
    Matrix44 &SetAt(uint8_t row, uint8_t column, float value)
    {
        m[4 * column + row] = value;
        return *this;
    }
    float &ElementAt(uint8_t row, uint8_t column) { return m[4 * column + row]; }
    Matrix44 &SetIdentity();

    operator float *() { return m; }
    operator float const *() const { return m; }
    Matrix44 operator+() const { return *this; }

    Vector3 GetTranslation() const
    {
        float k = Math::InvIfNotNull(m[15]);
        return Vector3(m[12] * k, m[13] * k, m[14] * k);
    }
    Matrix44 &SetTranslation(float x, float y, float z)
    {
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return *this;
    }
    Matrix44 &SetTranslation(Vector3 const &t) { return SetTranslation(t.x, t.y, t.z); }
    Matrix44 &ResetTranslation() { return SetTranslation(0.0f, 0.0f, 0.0f); }

    // this * b; the result may alias either operand.
    Matrix44 operator*(Matrix44 const &b) const;
    Matrix44 &operator*=(Matrix44 const &b) { return *this = *this * b; }
    Matrix44 &SetProduct(Matrix44 const &a, Matrix44 const &b) { return *this = a * b; }
    Matrix44 operator+(Matrix44 const &b) const;
    Matrix44 operator-(Matrix44 const &b) const;
    Matrix44 &operator+=(Matrix44 const &b) { return *this = *this + b; }
    Matrix44 &operator-=(Matrix44 const &b) { return *this = *this - b; }
    Matrix44 operator-() const { return *this * -1.0f; }
    Matrix44 operator*(float s) const;
    Matrix44 &operator*=(float s) { return *this = *this * s; }
    Matrix44 operator/(float s) const;
    Matrix44 &operator/=(float s) { return *this = *this / s; }

    Matrix44 &Transpose();
    Matrix44 &Transpose33();
    Matrix44 &SetTransposed(Matrix44 const &source) { return (*this = source).Transpose(); }
    float Determinant33() const;
    float Determinant44() const;
    bool IsIdentity33() const;
    bool IsIdentity44() const;
    // Gauss-Jordan elimination with partial pivoting. Only an exactly zero
    // pivot fails: then the result is false and the matrix is unchanged.
    bool Invert();
    bool SetInverse(Matrix44 const &source) { return (*this = source).Invert(); }
    void DebugPrint() const;

    Matrix44 &CreateTranslation(float x, float y, float z) { return SetIdentity().SetTranslation(x, y, z); }
    Matrix44 &CreateTranslation(Vector3 const &t) { return CreateTranslation(t.x, t.y, t.z); }
    Matrix44 &CreateScale(float x, float y, float z);
    Matrix44 &CreateScale(Vector3 const &s) { return CreateScale(s.x, s.y, s.z); }
    // Inverse scales; a scale below the tolerance gives 0.
    Matrix44 &CreateScaleInv(float x, float y, float z)
    {
        return CreateScale(Math::InvIfNotNull(x), Math::InvIfNotNull(y), Math::InvIfNotNull(z));
    }
    Matrix44 &CreateScaleInv(Vector3 const &s) { return CreateScaleInv(s.x, s.y, s.z); }
    Matrix44 &CreateScaleInv(float s) { return CreateScaleInv(s, s, s); }
    // Identity with m[4] = a, m[8] = b, m[9] = c.
    Matrix44 &CreateShear(float a, float b, float c);
    Matrix44 &CreateShear(Vector3 const &shear) { return CreateShear(shear.x, shear.y, shear.z); }
    Matrix44 &CreateTranslationScale(Vector3 const &t, Vector3 const &s)
    {
        return CreateScale(s).SetTranslation(t);
    }
    Matrix44 &CreateRotation(Quaternion const &q) { return CreateTransfo(Vector3(0.0f, 0.0f, 0.0f), q); }
    Matrix44 &CreateTransfo(Vector3 const &t, Quaternion const &q);
    Matrix44 &CreateTransfo(Vector3 const &t, Quaternion const &q, Vector3 const &s)
    {
        return CreateTransfo(t, q).Scale(s);
    }
    Matrix44 &CreateTransfo(Vector3 const &t, Quaternion const &q, float s)
    {
        return CreateTransfo(t, q).Scale(Vector3(s, s, s));
    }
    Matrix44 &CreateTransfo(Vector3 const &t, Quaternion const &q, Vector3 const &s, Vector3 const &shear)
    {
        CreateTransfo(t, q);
        // A null shear and a scale of exactly 1 leave every entry as it is.
        if (shear.x != 0.0f || shear.y != 0.0f || shear.z != 0.0f)
            Shear(shear);
        if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f)
            Scale(s);
        return *this;
    }
    // The inverses of the CreateTransfo forms (for non-zero scales).
    Matrix44 &CreateTransfoInv(Vector3 const &t, Quaternion const &q, Vector3 const &s);
    Matrix44 &CreateTransfoInv(Vector3 const &t, Quaternion const &q, float s);
    Matrix44 &CreateTransfoInv(Vector3 const &t, Quaternion const &q, Vector3 const &s, Vector3 const &shear);

    Matrix44 &Translate(Vector3 const &v);
    Matrix44 &Translate(float x, float y, float z) { return Translate(Vector3(x, y, z)); }
    Matrix44 &Scale(float x, float y, float z);
    Matrix44 &Scale(Vector3 const &s) { return Scale(s.x, s.y, s.z); }
    // Uniform; a factor within the tolerance of 1 changes nothing.
    Matrix44 &Scale(float s);
    Matrix44 &ScaleInv(Vector3 const &s)
    {
        return Scale(Math::InvIfNotNull(s.x), Math::InvIfNotNull(s.y), Math::InvIfNotNull(s.z));
    }
    Matrix44 &Shear(float a, float b, float c);
    Matrix44 &Shear(Vector3 const &shear) { return Shear(shear.x, shear.y, shear.z); }
    Matrix44 &Rotate(Quaternion const &q);

    // Projections of a right-handed view space looking down -Z. Clip depth
    // runs from -1 at the near plane to +1 at the far plane unless depth01
    // selects 0 to 1.
    Matrix44 &CreatePersp(float left, float right, float bottom, float top, float near, float far);
    // Symmetric form: angle is the half vertical angle and angle / a the
    // window's width-to-height ratio.
    Matrix44 &CreatePersp(float a, float angle, float near, float far, bool depth01);
    // The tile (x0, y0)-(x1, y1) of the symmetric window, in fractions 0-1
    // of its width and height from the lower-left corner.
    Matrix44 &CreatePerspTile(float a, float angle, float near, float far, float x0, float y0, float x1,
                              float y1);
    // The symmetric window shifted sideways for one eye.
    Matrix44 &CreatePerspStereo(float a, float angle, float near, float far, float separation, float focal);
    // A degenerate extent gives a zero row instead of infinities.
    Matrix44 &CreateOrtho(Vector2 const &min, Vector2 const &max, float near, float far, bool depth01);
    // The matrix that, multiplied on the left of a projection, makes the
    // plane (carried into view space by view) its near clipping plane.
    Matrix44 &CreateOblique(Matrix44 const &view, Plane const &plane, bool depth01);
    // Object-to-world transform at the eye with +Z towards the target (not
    // a view matrix). When up is parallel to the line of sight the X and Y
    // axes come out zero.
    Matrix44 &CreateLookAt(Vector3 const &eye, Vector3 const &target, Vector3 const &up);
    // Sprite facing the eye; X and Y are of unit length only when up is a
    // unit vector perpendicular to the line of sight.
    Matrix44 &CreatePointBillboardTransfo(Vector3 const &position, Vector3 const &eye, Vector3 const &up,
                                          Vector3 const &scale);
    Matrix44 &CreatePointBillboardTransfo(Vector3 const &position, Vector3 const &eye, Vector3 const &up,
                                          float const &scale)
    {
        return CreatePointBillboardTransfo(position, eye, up, Vector3(scale, scale, scale));
    }
    // Sprite that turns about the axis only.
    Matrix44 &CreateAxisBillboardTransfo(Vector3 const &position, Vector3 const &eye, Vector3 const &axis,
                                         Vector3 const &scale);
    Matrix44 &CreateAxisBillboardTransfo(Vector3 const &position, Vector3 const &eye, Vector3 const &axis,
                                         float const &scale)
    {
        return CreateAxisBillboardTransfo(position, eye, axis, Vector3(scale, scale, scale));
    }
    // Splits an affine transform built as translation * rotation * shear *
    // scale. A reflection comes out as negative scales. The shear is that
    // of Gram-Schmidt on the columns: for CreateTransfo (t, q, s, (a, b, c))
    // it is (a, b + a * c, c). A zero column gives scale 0, shears 0 and
    // an axis completed from the others. False (outputs untouched) when
    // m[15] is 0.
    bool ExtractTransfo(Vector3 &translation, Quaternion &rotation, Vector3 &scale, Vector3 &shear) const;

    // A direction: the 3x3 part times v.
    Vector3 TransformVector33(Vector3 const &v) const;
    // An affine point: 3x3 part times v plus the translation, no division.
    Vector3 TransformVector34(Vector3 const &v) const;
    // A projected point: divided by w' unless w' is 0.
    Vector3 TransformVector44(Vector3 const &v) const;
    Vector4 TransformVector44(Vector4 const &v) const;
    // Strided arrays (strides in bytes); source and destination must not
    // overlap unless they are the same array with the same stride.
    void BatchTransformVector33(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                uint32_t dstStride) const;
    void BatchTransformVector34(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                uint32_t dstStride) const;
    void BatchTransformVector44(uint32_t count, Vector3 const *src, uint32_t srcStride, Vector3 *dst,
                                uint32_t dstStride) const;

private:
    // The 3x3 part becomes the rotation matrix of q (identity when q is
    // exactly neutral); h = 2 / |q|^2 makes a non-unit q act as a unit one.
    void SetRotation33(Quaternion const &q);
    Matrix44 &FinishInverseTranslation(Vector3 const &t);
};

} // namespace Tovarin::EngineCore
