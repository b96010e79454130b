/*
 * Builds simple solids and flat shapes as triangle lists, and a circle as a line strip, into a
 * mesh subset. The generators that take sizes first refuse unusable ones, then work out the vertex
 * count and hand it to MeshGen::Fill with a format, the passes and a lambda that emits the
 * vertices. The round shapes share one segment walker and most use one quad helper, which fixes
 * the winding. Count and emitting loops are written separately, so they must be changed together.
 * The lambdas capture locals by reference and are good only during the Fill call.
 */
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshGeneratorBuild.h"

#include <cmath>
#include <cstdint>

namespace Tovarin::EngineCore {

namespace {

constexpr float kMeshShapesTwoPi = 6.2831855f;
constexpr float kMeshShapesDegToRad = 0.017453292f;
// Disks and circles have this many segments whatever their radius.
constexpr uint32_t kMeshShapesRoundSegments = 32;

// Calls `segment(phi, phi1)` for `count` steps of `step` round a circle,
// each angle the sum of the steps before it in single precision.
template <class Segment> void MeshShapesForEachSegment(uint32_t count, float step, Segment const &segment)
{
    // Neighbouring segments get the same float for their shared edge, since phi1 is handed on as
    // the next phi; computing i * step twice in different ways could split the edge. The last phi1
    // is a rounded sum, near the full turn but not necessarily equal to it. A count of 0 calls
    // nothing, so the infinite step that callers get from zero segments is not used.
    float phi = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float const phi1 = phi + step;
        segment(phi, phi1);
        phi = phi1;
    }
}

// Two triangles over the quad between parameters (s0, t0) and (s1, t1):
// (s0, t0), (s1, t0), (s1, t1), then (s1, t1), (s0, t1), (s0, t0). `add`
// writes the corner of two parameters.
template <class Add> void MeshShapesQuad(Add const &add, float s0, float t0, float s1, float t1)
{
    // Both triangles run the same way round and share the diagonal from (s0, t0) to (s1, t1).
    // Swapping both pairs of arguments, as the torus does, gives the same two triangles in the
    // other order; swapping just one pair would turn the faces round.
    add(s0, t0);
    add(s1, t0);
    add(s1, t1);
    add(s1, t1);
    add(s0, t1);
    add(s0, t0);
}

// A ring round an axis: the axis normalised and two directions across it.
// The directions are not normalised: an axis off X, Y and Z narrows the
// ring by |axis x reference|.
struct MeshShapesBasis
{
    Vector3 oAxis;
    Vector3 oU;
    Vector3 oV;

    explicit MeshShapesBasis(Vector3 const &axis) : oAxis(axis.Normalized())
    {
        // The reference must not be parallel to the axis, or the cross product would vanish. With
        // |axis.y| at most 0.5, Y leaves oU at least 0.866 long; otherwise Z leaves it longer than
        // 0.5.
        Vector3 const reference =
            Math::Abs(oAxis.y) <= 0.5f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
        // oU is the part of the reference that lies across the axis; oV is at right angles to both
        // and as long as oU, so the ring stays a circle. For the axis (0, 1, 0), oU is (0, 0, 1)
        // and oV is (-1, 0, 0).
        oU = oAxis.CrossProduct(reference).CrossProduct(oAxis);
        oV = oU.CrossProduct(oAxis);
    }
    // The point at angle phi on the ring of radius r, `along` up the axis.
    Vector3 Point(Vector3 const &base, float r, float phi, float along) const
    {
        // Phi 0 lies on oV and a quarter turn on oU, counterclockwise about the axis by the
        // right-hand rule. The corner order in the cylinder and the cone depends on this.
        return base + oV * (r * Math::Cos(phi)) + oU * (r * Math::Sin(phi)) + oAxis * along;
    }
};

bool MeshShapesFinite(float value) { return std::isfinite(value); }

bool MeshShapesFinite(Vector3 const &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A point on the sphere from its longitude and latitude in degrees.
Vector3 MeshShapesSpherePoint(Vector3 const &center, float radius, float longitude, float latitude,
                              bool clamp)
{
    // Used for the half sphere, whose last column can reach past 180 degrees: with 5 segments the
    // third one runs from 144 to 216 and is cut at 180. The full sphere needs longitudes up to 360
    // and must not clamp.
    if (clamp) {
        longitude = Math::Clamp(longitude, 0.0f, 180.0f);
        latitude = Math::Clamp(latitude, 0.0f, 180.0f);
    }
    float const lambda = longitude * kMeshShapesDegToRad;
    float const theta = latitude * kMeshShapesDegToRad;
    // Latitude is measured down from the +Y pole: 0 gives the top, 90 the equator, 180 the bottom.
    // Longitude turns from +X towards +Z, so 0 to 180 covers the half on the +Z side.
    return center + Vector3(radius * Math::Sin(theta) * Math::Cos(lambda), radius * Math::Cos(theta),
                            radius * Math::Sin(theta) * Math::Sin(lambda));
}

// The columns of a sphere, `columns` of them, each of N bands.
void MeshShapesWriteSphere(MeshGen::Writer &out, Vector3 const &center, float radius, uint32_t n,
                           uint32_t columns, bool clamp)
{
    float const longitudeStep = 360.0f / float(n);
    float const latitudeStep = 180.0f / float(n);
    // Texture coordinates come from the angles before clamping. A half sphere with an even n
    // therefore uses about the u range from 0 to 0.5.
    auto add = [&](float longitude, float latitude) {
        out.Add(MeshShapesSpherePoint(center, radius, longitude, latitude, clamp), longitude / 360.0f,
                latitude / 180.0f);
    };
    MeshShapesForEachSegment(columns, longitudeStep, [&](float lambda, float lambda1) {
        MeshShapesForEachSegment(n, latitudeStep, [&](float theta, float theta1) {
            // At the top pole the two corners with theta 0 coincide, so one triangle of that band
            // has no area. It is emitted all the same, which keeps each band at six vertices, as
            // the callers' counts expect.
            MeshShapesQuad(add, lambda, theta, lambda1, theta1);
        });
    });
}

} // namespace

bool GFXMeshGenerator::GenerateCylinder(GFXMeshSubset *subset, float radius, float height,
                                        Vector3 const &axis, Vector3 const &base, unsigned char segments,
                                        unsigned char stacks, bool bottomCap, bool topCap)
{
    // A zero height passes here, unlike in the cone, because nothing divides by it. The axis needs
    // a direction, since the basis is built from its normalised form.
    if (!MeshShapesFinite(radius) || !MeshShapesFinite(height) || !MeshShapesFinite(base) ||
        !MeshShapesFinite(axis) || axis.Normalized().IsNull())
        return MeshGen::Refuse("cylinder", "the axis is zero or a size is not a number");
    uint32_t const s = segments;
    uint32_t const k = stacks;
    // Each segment gives 6 vertices per stack and 3 per cap: 8 segments, 2 stacks and both caps
    // make 96 + 24 + 24 = 144. Zero stacks leave only the caps.
    uint32_t const count = 6 * s * k + (bottomCap ? 3 * s : 0) + (topCap ? 3 * s : 0);
    MeshShapesBasis const basis(axis);
    return MeshGen::Fill(
        "cylinder", subset, GFXVertexBuffer::kFormatPNT, count, GFXMeshSubset::kPrimitiveTriangleList,
        MeshGen::kPassFlatNormals | MeshGen::kPassWeld, [&](MeshGen::Writer &out) {
            auto point = [&](float phi, float f) { return basis.Point(base, radius, phi, f * height); };
            auto side = [&](float phi, float f) { out.Add(point(phi, f), phi / kMeshShapesTwoPi, 1.0f - f); };
            auto rim = [&](float phi, float f) {
                out.Add(point(phi, f), 0.5f + 0.5f * Math::Cos(phi), 0.5f - 0.5f * Math::Sin(phi));
            };
            MeshShapesForEachSegment(s, kMeshShapesTwoPi / float(s), [&](float phi, float phi1) {
                for (uint32_t stack = 0; stack < k; ++stack)
                    MeshShapesQuad(side, phi, float(stack) / float(k), phi1, float(stack + 1) / float(k));
                if (bottomCap) {
                    // The bottom cap takes the rim backwards, phi1 before phi, and the top cap
                    // forwards. With positive sizes the first then faces down the axis and the
                    // second up it.
                    rim(phi1, 0.0f);
                    rim(phi, 0.0f);
                    out.Add(base, 0.5f, 0.5f);
                }
                if (topCap) {
                    rim(phi, 1.0f);
                    rim(phi1, 1.0f);
                    out.Add(base + basis.oAxis * height, 0.5f, 0.5f);
                }
            });
        });
}

bool GFXMeshGenerator::GenerateCone(GFXMeshSubset *subset, float radius, float height, Vector3 const &axis,
                                    Vector3 const &base, unsigned char segments, unsigned char stacks,
                                    bool baseCap)
{
    // Must come before the count, where k - 1 is unsigned and would wrap for 0 stacks.
    if (stacks == 0)
        return MeshGen::Refuse("cone", "it needs at least one stack");
    if (!MeshShapesFinite(radius) || !MeshShapesFinite(height) || height == 0.0f || !MeshShapesFinite(base) ||
        !MeshShapesFinite(axis) || axis.Normalized().IsNull())
        return MeshGen::Refuse("cone", "the axis or the height is zero or a size is not a number");
    uint32_t const s = segments;
    uint32_t const k = stacks;
    // Each segment has one tip triangle, k - 1 quads below it and perhaps one base triangle. With
    // 8 segments, 3 stacks and the base cap that is 8 * (3 + 12 + 3) = 144.
    uint32_t const count = s * (3 + 6 * (k - 1) + (baseCap ? 3 : 0));
    MeshShapesBasis const basis(axis);
    float const dh = height / float(k);
    // The height where the tip triangles start. Height 6 with 3 stacks gives dh 2 and yTop 4; with
    // a single stack it is 0 and the tip triangles reach the base.
    float const yTop = float(k - 1) * dh;
    auto v = [&](float y) { return (height - y) / height; };
    // The ring narrows linearly from the full radius at y 0 to nothing at the tip: radius 3 and
    // height 6 give a radius of 1 at y 4.
    auto point = [&](float phi, float y) {
        return basis.Point(base, radius * (height - y) / height, phi, y);
    };
    return MeshGen::Fill(
        "cone", subset, GFXVertexBuffer::kFormatPNT, count, GFXMeshSubset::kPrimitiveTriangleList,
        MeshGen::kPassFlatNormals | MeshGen::kPassSmoothNormals | MeshGen::kPassWeld,
        [&](MeshGen::Writer &out) {
            auto side = [&](float phi, float y) { out.Add(point(phi, y), phi / kMeshShapesTwoPi, v(y)); };
            auto rim = [&](float phi) {
                out.Add(point(phi, 0.0f), 0.5f + 0.5f * Math::Cos(phi), 0.5f + 0.5f * Math::Sin(phi));
            };
            MeshShapesForEachSegment(s, kMeshShapesTwoPi / float(s), [&](float phi, float phi1) {
                side(phi, yTop);
                side(phi1, yTop);
                out.Add(base + basis.oAxis * height, 1.0f, 1.0f);
                // The quads go down from the tip. The first one ends at float(k - 1) * dh, the
                // same expression as yTop, so its upper edge meets the tip triangles exactly; the
                // last one starts at height 0.
                for (uint32_t j = 1; j < k; ++j)
                    MeshShapesQuad(side, phi, float(k - j - 1) * dh, phi1, float(k - j) * dh);
                if (baseCap) {
                    rim(phi1);
                    rim(phi);
                    out.Add(base, 0.5f, 0.5f);
                }
            });
        });
}

bool GFXMeshGenerator::GenerateSphere(GFXMeshSubset *subset, Vector3 const &center, float radius,
                                      unsigned char segments)
{
    if (!MeshShapesFinite(radius) || !MeshShapesFinite(center))
        return MeshGen::Refuse("sphere", "a size is not a number");
    uint32_t const n = segments;
    return MeshGen::Fill(
        "sphere", subset, GFXVertexBuffer::kFormatPNT, 6 * n * n, GFXMeshSubset::kPrimitiveTriangleList,
        MeshGen::kPassFlatNormals | MeshGen::kPassAverageNormals | MeshGen::kPassWeld,
        [&](MeshGen::Writer &out) { MeshShapesWriteSphere(out, center, radius, n, n, false); });
}

bool GFXMeshGenerator::GenerateDemiSphere(GFXMeshSubset *subset, Vector3 const &center, float radius,
                                          unsigned char segments)
{
    if (!MeshShapesFinite(radius) || !MeshShapesFinite(center))
        return MeshGen::Refuse("half sphere", "a size is not a number");
    uint32_t const n = segments;
    // Longitudes run below 180 degrees: N / 2 columns for an even N, one
    // more (ending at 180 degrees) for an odd one; the buffer holds the
    // columns made.
    uint32_t columns = 0;
    // Adds up the longitude as MeshShapesForEachSegment does. The limit lies a little under 180 so
    // that a sum rounded just short of it does not count as another column. 4 segments step by 90
    // and give 2 columns; 5 step by 72 and give 3.
    if (n != 0)
        for (float lambda = 0.0f; lambda < 179.99f; lambda += 360.0f / float(n))
            ++columns;
    return MeshGen::Fill(
        "half sphere", subset, GFXVertexBuffer::kFormatPNT, 6 * n * columns,
        GFXMeshSubset::kPrimitiveTriangleList,
        MeshGen::kPassFlatNormals | MeshGen::kPassAverageNormals | MeshGen::kPassWeld,
        [&](MeshGen::Writer &out) { MeshShapesWriteSphere(out, center, radius, n, columns, true); });
}

bool GFXMeshGenerator::GenerateTorus(GFXMeshSubset *subset, Vector3 const &center, float majorRadius,
                                     float minorRadius, unsigned char segments, unsigned char rings)
{
    if (!MeshShapesFinite(majorRadius) || !MeshShapesFinite(minorRadius) || !MeshShapesFinite(center))
        return MeshGen::Refuse("torus", "a size is not a number");
    uint32_t const s = segments;
    uint32_t const rn = rings;
    return MeshGen::Fill(
        "torus", subset, GFXVertexBuffer::kFormatPNT, 6 * s * rn, GFXMeshSubset::kPrimitiveTriangleList,
        MeshGen::kPassFlatNormals | MeshGen::kPassAverageNormals | MeshGen::kPassWeld,
        [&](MeshGen::Writer &out) {
            // phi goes round the Z axis and psi round the tube; ring is the distance from the Z
            // axis. Radii 3 and 1 give 4 on the outside, at psi 0, and 2 on the inside, half a
            // turn on.
            auto add = [&](float phi, float psi) {
                float const ring = majorRadius + minorRadius * Math::Cos(psi);
                out.Add(center + Vector3(ring * Math::Cos(phi), ring * Math::Sin(phi),
                                         minorRadius * Math::Sin(psi)),
                        phi / kMeshShapesTwoPi, 1.0f - psi / kMeshShapesTwoPi);
            };
            MeshShapesForEachSegment(s, kMeshShapesTwoPi / float(s), [&](float phi, float phi1) {
                MeshShapesForEachSegment(rn, kMeshShapesTwoPi / float(rn), [&](float psi, float psi1) {
                    MeshShapesQuad(add, phi1, psi1, phi, psi);
                });
            });
        });
}

bool GFXMeshGenerator::GenerateDisk(GFXMeshSubset *subset, float radius)
{
    if (!MeshShapesFinite(radius))
        return MeshGen::Refuse("disk", "the radius is not a number");
    return MeshGen::Fill(
        "disk", subset, GFXVertexBuffer::kFormatPNT, 3 * kMeshShapesRoundSegments,
        GFXMeshSubset::kPrimitiveTriangleList, MeshGen::kPassFlatNormals | MeshGen::kPassWeld,
        [&](MeshGen::Writer &out) {
            auto rim = [&](float phi) {
                out.Add(Vector3(radius * Math::Cos(phi), radius * Math::Sin(phi), 0.0f), 0.0f, 0.0f);
            };
            // The step is a full turn divided by 32, written out, so it must change together with
            // kMeshShapesRoundSegments. Centre, phi, phi1 makes the disk face +Z.
            MeshShapesForEachSegment(kMeshShapesRoundSegments, 0.19634955f, [&](float phi, float phi1) {
                out.Add(Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
                rim(phi);
                rim(phi1);
            });
        });
}

bool GFXMeshGenerator::GenerateCircle(GFXMeshSubset *subset, float radius)
{
    if (!MeshShapesFinite(radius))
        return MeshGen::Refuse("circle", "the radius is not a number");
    return MeshGen::Fill("circle", subset, GFXVertexBuffer::kFormatPC, kMeshShapesRoundSegments + 1,
                         GFXMeshSubset::kPrimitiveLineStrip, MeshGen::kPassNone, [&](MeshGen::Writer &out) {
                             GFXColor const black(0.0f, 0.0f, 0.0f, 1.0f);
                             for (uint32_t k = 0; k < kMeshShapesRoundSegments; ++k) {
                                 float const a =
                                     float(k) * kMeshShapesTwoPi / float(kMeshShapesRoundSegments);
                                 out.Add(Vector3(radius * Math::Cos(a), radius * Math::Sin(a), 0.0f), black);
                             }
                             // The 33rd point, the + 1 in the count, repeats the first exactly, as
                             // cos 0 is 1 and sin 0 is 0. This closes the strip without relying on
                             // a rounded full turn.
                             out.Add(Vector3(radius, 0.0f, 0.0f), black);
                         });
}

bool GFXMeshGenerator::GeneratePlane(GFXMeshSubset *subset, Vector3 const &center, Vector3 const &axisU,
                                     Vector3 const &axisV, float width, float height, float cellSize)
{
    // Written as !(x > 0) so that not a number is refused along with zero and negative values. An
    // infinite cell size passes, and the minimum below cuts it to the shorter side.
    if (!(width > 0.0f) || !(height > 0.0f) || !(cellSize > 0.0f) || !MeshShapesFinite(width) ||
        !MeshShapesFinite(height) || !MeshShapesFinite(center))
        return MeshGen::Refuse("plane", "its width, height and cell size must be positive numbers");
    Vector3 const u = axisU.Normalized();
    Vector3 const v = axisV.Normalized();
    float const c = Math::Min(cellSize, Math::Min(width, height));
    // Full cells, then a narrower last one for a remainder.
    auto split = [c](float length, uint64_t &full, float &rest) {
        // A length of 2.5 with cells of 1 gives full 2, rest 0.5 and returns 3. A remainder that
        // is as good as zero is dropped rather than made into a sliver.
        full = uint64_t(std::floor(length / c));
        rest = length - float(full) * c;
        return full + (Math::IsNullEps(rest, 1e-6f) ? 0 : 1);
    };
    uint64_t fullColumns = 0;
    uint64_t fullRows = 0;
    float restU = 0.0f;
    float restV = 0.0f;
    uint64_t const columns = split(width, fullColumns, restU);
    uint64_t const rows = split(height, fullRows, restV);
    // A cell takes 12 vertices and the count is passed on as 32 bits, so at most 357913941 cells
    // are allowed. The test is made in 64 bits, before the narrowing.
    if (columns * rows > UINT32_MAX / 12)
        return MeshGen::Refuse("plane", "too many cells");
    Vector3 const origin = center - u * (width / 2.0f) - v * (height / 2.0f);
    return MeshGen::Fill("plane", subset, GFXVertexBuffer::kFormatPNT, uint32_t(12 * columns * rows),
                         GFXMeshSubset::kPrimitiveTriangleList,
                         MeshGen::kPassFlatNormals | MeshGen::kPassWeld, [&](MeshGen::Writer &out) {
                             for (uint64_t j = 0; j < rows; ++j)
                                 for (uint64_t i = 0; i < columns; ++i) {
                                     float const x = float(i) * c;
                                     float const y = float(j) * c;
                                     // The index after the full cells is the remainder cell. Its
                                     // texture coordinates still run from 0 to 1, so the picture
                                     // is squeezed there, not cut off.
                                     float const cw = i < fullColumns ? c : restU;
                                     float const ch = j < fullRows ? c : restV;
                                     // The corners LB, RB, RT, LT round the cell with
                                     // their texture coordinates; four triangles, each
                                     // from a corner through the centre to the one
                                     // before it.
                                     Vector3 const corner[4] = {
                                         origin + u * x + v * y, origin + u * (x + cw) + v * y,
                                         origin + u * (x + cw) + v * (y + ch), origin + u * x + v * (y + ch)};
                                     float const uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                                     Vector3 const m = origin + u * (x + cw / 2.0f) + v * (y + ch / 2.0f);
                                     // k % 4 wraps the fourth triangle back to corner 0. The first
                                     // is RB, centre, LB, and going round in this sense makes the
                                     // plane face axisU x axisV.
                                     for (uint32_t k = 1; k <= 4; ++k) {
                                         out.Add(corner[k % 4], uv[k % 4][0], uv[k % 4][1]);
                                         out.Add(m, 0.5f, 0.5f);
                                         out.Add(corner[k - 1], uv[k - 1][0], uv[k - 1][1]);
                                     }
                                 }
                         });
}

bool GFXMeshGenerator::GenerateQuad(GFXMesh *mesh)
{
    GFXMeshSubset *subset = MeshGen::NewSubset("quad", mesh);
    if (subset == nullptr)
        return false;
    // A single cell from -0.5 to 0.5 in X and Y, facing +Z. GeneratePlane splits it about its
    // centre, so it has 12 vertices, not 6.
    return GeneratePlane(subset, Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                         Vector3(0.0f, 1.0f, 0.0f), 1.0f, 1.0f, 1.0f);
}

bool GFXMeshGenerator::GeneratePerspectiveCorrectionPlane(GFXMesh *mesh)
{
    GFXMeshSubset *subset = MeshGen::NewSubset("perspective correction plane", mesh);
    if (subset == nullptr)
        return false;
    constexpr uint32_t kCells = 16;
    // The sine pushes the grid lines outward from the middle: g(0) is 0, g(1) about 1.383, g(7)
    // about 7.383 and g(8) about 8. Cells are thus 1.383 wide in the middle and 0.617 at the edge.
    // The sine changes by less than 0.4 per step, so the lines stay in order.
    auto g = [](int k) { return float(k) + Math::Sin(kMeshShapesTwoPi * float(k) / float(kCells)); };
    return MeshGen::Fill("perspective correction plane", subset, GFXVertexBuffer::kFormatPNT,
                         6 * kCells * kCells, GFXMeshSubset::kPrimitiveTriangleList,
                         MeshGen::kPassFlatNormals | MeshGen::kPassWeld, [&](MeshGen::Writer &out) {
                             for (uint32_t r = 0; r < kCells; ++r)
                                 for (uint32_t i = 0; i < kCells; ++i) {
                                     float const x0 = g(int(i) - 8);
                                     float const x1 = g(int(i) - 7);
                                     float const y0 = g(int(r) - 8);
                                     float const y1 = g(int(r) - 7);
                                     // Texture coordinates are evenly spaced although the
                                     // positions are not, which stretches the picture in the
                                     // middle. v falls from 1 in the lowest row to 0 at the top,
                                     // the other way round from GeneratePlane.
                                     float const u0 = float(i) / float(kCells);
                                     float const u1 = float(i + 1) / float(kCells);
                                     float const vb = 1.0f - float(r) / float(kCells);
                                     float const vt = 1.0f - float(r + 1) / float(kCells);
                                     out.Add(Vector3(x1, y1, 0.0f), u1, vt);
                                     out.Add(Vector3(x0, y1, 0.0f), u0, vt);
                                     out.Add(Vector3(x0, y0, 0.0f), u0, vb);
                                     out.Add(Vector3(x1, y0, 0.0f), u1, vb);
                                     out.Add(Vector3(x1, y1, 0.0f), u1, vt);
                                     out.Add(Vector3(x0, y0, 0.0f), u0, vb);
                                 }
                         });
}

} // namespace Tovarin::EngineCore
