/*
 * Builds perspective, orthographic, oblique, look-at and billboard matrices, and splits a matrix
 * back into translation, rotation, scale and shear. Elements lie by column, with the translation
 * in m[12] to m[14]. The tile and stereo variants start from the symmetric near-plane window, cut
 * or shift it, and hand it to the off-centre CreatePersp. The makers write into this matrix and
 * return it, so calls can be chained.
 */
#include "foundation/Matrix44.h"
#include "foundation/Plane.h"

namespace Tovarin::EngineCore {

namespace {

// The full window of the symmetric perspective at the near plane.
struct Window
{
    float left, right, bottom, top;
};

Window ComputeSymmetricWindow(float a, float angle, float near)
{
    float top = near * Math::Tan(angle);
    float right = top * (angle / a);
    return Window{-right, right, -top, top};
}

void SetZero(float *m)
{
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0f;
    }
}

// A unit vector perpendicular to the unit vector v.
Vector3 ComputePerpendicular(Vector3 const &v)
{
    // The helper axis must not be nearly parallel to v, or the cross product would shrink towards
    // zero. With |v.x| below 0.9 it is still at least 0.43 long.
    Vector3 other = Math::Abs(v.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    return other.CrossProduct(v).Normalized();
}

// Replaces the axes that a zero or dependent column left at zero, so that
// the three form a right-handed orthonormal basis again.
void CompleteBasis(Vector3 &A, Vector3 &B, Vector3 &C)
{
    // The order matters: A falls back on whichever axis is left, or on the x axis when all three
    // are null. B can then rely on A, and C needs no fallback because A and B are perpendicular
    // unit vectors by then.
    if (A.IsNull()) {
        A = B.CrossProduct(C).Normalized();
        if (A.IsNull()) {
            A = !B.IsNull() ? ComputePerpendicular(B)
                            : (!C.IsNull() ? ComputePerpendicular(C) : Vector3(1.0f, 0.0f, 0.0f));
        }
    }
    if (B.IsNull()) {
        B = C.CrossProduct(A).Normalized();
        if (B.IsNull()) {
            B = ComputePerpendicular(A);
        }
    }
    if (C.IsNull()) {
        C = A.CrossProduct(B).Normalized();
    }
}

} // namespace

Matrix44 &Matrix44::CreatePersp(float left, float right, float bottom, float top, float near, float far)
{
    SetZero(m);
    m[0] = 2.0f * near / (right - left);
    m[8] = (right + left) / (right - left);
    m[5] = 2.0f * near / (top - bottom);
    m[9] = (top + bottom) / (top - bottom);
    // Since m[11] makes w equal to -z, near 1 and far 3 give -2 and -3 here: z = -1 maps to -1 / 1
    // = -1 and z = -3 to 3 / 3 = 1.
    m[10] = -(far + near) / (far - near);
    m[14] = -2.0f * far * near / (far - near);
    m[11] = -1.0f;
    return *this;
}

Matrix44 &Matrix44::CreatePersp(float a, float angle, float near, float far, bool depth01)
{
    Window w = ComputeSymmetricWindow(a, angle, near);
    SetZero(m);
    m[0] = 2.0f * near / (w.right - w.left);
    m[5] = 2.0f * near / (w.top - w.bottom);
    // With near 1 and far 3 both terms are -1.5, so z = -1 maps to 0 and z = -3 to 3 / 3 = 1.
    if (depth01) {
        m[10] = -far / (far - near);
        m[14] = -far * near / (far - near);
    } else {
        m[10] = -(far + near) / (far - near);
        m[14] = -2.0f * far * near / (far - near);
    }
    m[11] = -1.0f;
    return *this;
}

Matrix44 &Matrix44::CreatePerspTile(float a, float angle, float near, float far, float x0, float y0, float x1,
                                    float y1)
{
    Window w = ComputeSymmetricWindow(a, angle, near);
    // The tile's corners are fractions of the window counted from its left and bottom: x0 = 0.5
    // and x1 = 1 select the right half. Equal fractions would divide by zero in CreatePersp.
    float width = w.right - w.left;
    float height = w.top - w.bottom;
    return CreatePersp(w.left + width * x0, w.left + width * x1, w.bottom + height * y0,
                       w.bottom + height * y1, near, far);
}

Matrix44 &Matrix44::CreatePerspStereo(float a, float angle, float near, float far, float separation,
                                      float focal)
{
    Window w = ComputeSymmetricWindow(a, angle, near);
    // Similar triangles bring the separation from the focal distance to the near plane: 0.5 at
    // focal 10 and near 1 shifts by 0.05. Beyond the focal distance the shift is held at the
    // separation itself.
    float shift = near > focal ? separation : separation * near / focal;
    return CreatePersp(w.left - shift, w.right - shift, w.bottom, w.top, near, far);
}

Matrix44 &Matrix44::CreateOrtho(Vector2 const &min, Vector2 const &max, float near, float far, bool depth01)
{
    float sx = Math::InvIfNotNull(max.x - min.x);
    float sy = Math::InvIfNotNull(max.y - min.y);
    float sz = Math::InvIfNotNull(far - near);
    SetZero(m);
    m[0] = 2.0f * sx;
    m[12] = -sx * (min.x + max.x);
    m[5] = 2.0f * sy;
    m[13] = -sy * (min.y + max.y);
    if (depth01) {
        m[10] = -sz;
        m[14] = -sz * near;
    } else {
        m[10] = -2.0f * sz;
        m[14] = -sz * (near + far);
    }
    m[15] = 1.0f;
    return *this;
}

Matrix44 &Matrix44::CreateOblique(Matrix44 const &view, Plane const &plane, bool depth01)
{
    // Planes transform by the inverse transpose, so view must be invertible. The copy is taken
    // before SetIdentity, which lets view be this very matrix.
    Matrix44 planeMatrix = view;
    planeMatrix.Invert();
    planeMatrix.Transpose();
    SetIdentity();

    Vector3 const &n = plane.GetNormal();
    Vector4 v = planeMatrix.TransformVector44(Vector4(n.x, n.y, n.z, plane.GetDistToOrigin()));
    if (Math::Abs(v.z) > Math::kEpsilon) {
        v *= 1.0f / Math::Abs(v.z);
    }
    v.w -= 1.0f;
    if (v.z < 0.0f) {
        v = -v;
    }
    if (depth01 && v.w < 0.0f) {
        v.w += 1.0f;
    }
    m[2] = v.x;
    m[6] = v.y;
    m[10] = v.z;
    m[14] = v.w;
    return *this;
}

Matrix44 &Matrix44::CreateLookAt(Vector3 const &eye, Vector3 const &target, Vector3 const &up)
{
    Vector3 f = (target - eye).Normalized();
    Vector3 s = up.CrossProduct(f);
    Vector3 u = f.CrossProduct(s);
    // Both cross products have the length of up times the sine of its angle to f, hence the
    // normalization; up must not be parallel to f.
    s.Normalize();
    u.Normalize();
    return Set(s, u, f, eye);
}

Matrix44 &Matrix44::CreatePointBillboardTransfo(Vector3 const &position, Vector3 const &eye,
                                                Vector3 const &up, Vector3 const &scale)
{
    Vector3 z = (position - eye).Normalized();
    Vector3 x = up.CrossProduct(z);
    Vector3 y = z.CrossProduct(x);
    return Set(x, y, z, position).Scale(scale);
}

Matrix44 &Matrix44::CreateAxisBillboardTransfo(Vector3 const &position, Vector3 const &eye,
                                               Vector3 const &axis, Vector3 const &scale)
{
    Vector3 d = position - eye;
    Vector3 x = axis.CrossProduct(d).Normalized();
    // The axis stays exact and z only turns towards the view direction as far as the axis allows,
    // so the axis must not point along d.
    Vector3 z = x.CrossProduct(axis);
    return Set(x, axis, z, position).Scale(scale);
}

bool Matrix44::ExtractTransfo(Vector3 &translation, Quaternion &rotation, Vector3 &scale,
                              Vector3 &shear) const
{
    if (Math::Abs(m[15]) < Math::kEpsilon) {
        return false;
    }
    float k = 1.0f / m[15];
    translation.Set(m[12] * k, m[13] * k, m[14] * k);
    Vector3 A(m[0] * k, m[1] * k, m[2] * k);
    Vector3 B(m[4] * k, m[5] * k, m[6] * k);
    Vector3 C(m[8] * k, m[9] * k, m[10] * k);

    // Gram-Schmidt on the columns; the shears are what each column keeps of
    // the ones before it, relative to its own length. A zero column gives a
    // zero scale and zero shears instead of dividing by zero.
    scale.x = A.Length();
    A.Normalize();

    // The projection is removed before B is measured. With A = (1, 0, 0) and B = (1, 2, 0), B
    // becomes (0, 2, 0), scale.y is 2 and shear.x ends as 1 / 2 = 0.5.
    shear.x = A.DotProduct(B);
    B -= A * shear.x;
    scale.y = B.Length();
    B.Normalize();
    shear.x *= Math::InvIfNotNull(scale.y);

    shear.y = A.DotProduct(C);
    C -= A * shear.y;
    shear.z = B.DotProduct(C);
    C -= B * shear.z;
    scale.z = C.Length();
    C.Normalize();
    shear.y *= Math::InvIfNotNull(scale.z);
    shear.z *= Math::InvIfNotNull(scale.z);
    CompleteBasis(A, B, C);

    // A mirrored basis is no rotation. Negating the scale and all three axes together leaves their
    // products, and so the shears, unchanged: a mirror in x gives scale (-1, -1, -1) and a half
    // turn about x.
    if (A.DotProduct(B.CrossProduct(C)) < 0.0f) {
        scale = -scale;
        A = -A;
        B = -B;
        C = -C;
    }
    rotation.SetAxis(A, B, C);
    return true;
}

} // namespace Tovarin::EngineCore
