#pragma once

// The kit's vector and rotation types, in single precision. A rotation is
// three rows: the body's X, Y and Z axes in world space. A body-space
// direction d is R^T d in world space; a world direction w is R w in body
// space.

#include <cmath>

namespace PK {

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(float s, Vector3 a) { return a * s; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vector3 a) { return std::sqrt(Dot(a, a)); }

struct Matrix3
{
    Vector3 x{1.0f, 0.0f, 0.0f};
    Vector3 y{0.0f, 1.0f, 0.0f};
    Vector3 z{0.0f, 0.0f, 1.0f};
};

// R^T d: a body-space direction in world space.
inline Vector3 ToWorld(Matrix3 const &r, Vector3 d) { return r.x * d.x + r.y * d.y + r.z * d.z; }
// R w: a world direction in body space.
inline Vector3 ToBody(Matrix3 const &r, Vector3 w) { return {Dot(r.x, w), Dot(r.y, w), Dot(r.z, w)}; }
// Rows composed as row vectors: the result applies a first, then b.
inline Matrix3 operator*(Matrix3 const &a, Matrix3 const &b)
{
    return {ToWorld(b, a.x), ToWorld(b, a.y), ToWorld(b, a.z)};
}

} // namespace PK
