/*
 * Builds vertex data for shapes with fixed layouts and for height maps. Boxes and the cube come
 * from tables of signs that are turned into points from a size and a centre. Each shape hands
 * MeshGen::Fill an exact vertex count and a function that writes the vertices; Fill makes the
 * buffer, attaches it to the subset and runs the chosen passes. The cube and the height map pass
 * no passes to Fill and run that work themselves once all their subsets are filled. The height map
 * also drives the progress state of the single instance.
 */
#include "graphics/resources/GFXMeshGenerator.h"

#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGeneratorBuild.h"

#include <cstdint>

namespace Tovarin::EngineCore {

namespace {

// A box corner: a sign per axis, +2/-2 marking a quarter of the size (with
// that sign) in place of the half; and its texture coordinates.
struct MeshGeneratorCorner
{
    int8_t x, y, z;
    float u, v;
};

// 6 faces x 2 triangles x 3 corners. With fewer rows than this the rest would be filled with
// zeros, and a sign of 0 is not the centre but the point at minus a quarter.
constexpr uint32_t kMeshGeneratorBoxVertices = 36;

// Six faces of two triangles, each wound to face outwards.
constexpr MeshGeneratorCorner kMeshGeneratorBox[kMeshGeneratorBoxVertices] = {
    // +Y
    {1, 1, 1, 1, 0},
    {1, 1, -1, 1, 1},
    {-1, 1, -1, 0, 1},
    {-1, 1, -1, 0, 1},
    {-1, 1, 1, 0, 0},
    {1, 1, 1, 1, 0},
    // -Y
    {1, -1, 1, 1, 1},
    {-1, -1, -1, 0, 0},
    {1, -1, -1, 1, 0},
    {-1, -1, -1, 0, 0},
    {1, -1, 1, 1, 1},
    {-1, -1, 1, 0, 1},
    // -X
    {-1, 1, 1, 1, 1},
    {-1, 1, -1, 0, 1},
    {-1, -1, -1, 0, 0},
    {-1, -1, -1, 0, 0},
    {-1, -1, 1, 1, 0},
    {-1, 1, 1, 1, 1},
    // +X
    {1, 1, 1, 0, 1},
    {1, -1, -1, 1, 0},
    {1, 1, -1, 1, 1},
    {1, -1, -1, 1, 0},
    {1, 1, 1, 0, 1},
    {1, -1, 1, 0, 0},
    // +Z
    {1, 1, 1, 1, 1},
    {-1, -1, 1, 0, 0},
    {1, -1, 1, 1, 0},
    {-1, -1, 1, 0, 0},
    {1, 1, 1, 1, 1},
    {-1, 1, 1, 0, 1},
    // -Z
    {1, 1, -1, 0, 1},
    {1, -1, -1, 0, 0},
    {-1, -1, -1, 1, 0},
    {-1, -1, -1, 1, 0},
    {-1, 1, -1, 1, 1},
    {1, 1, -1, 0, 1},
};

// One face per subset, each wound to face into the cube.
constexpr MeshGeneratorCorner kMeshGeneratorVRCube[6][6] = {
    // -Z
    {{1, 1, -1, 1, 1},
     {-1, 1, -1, 0, 1},
     {-1, -1, -1, 0, 0},
     {-1, -1, -1, 0, 0},
     {1, -1, -1, 1, 0},
     {1, 1, -1, 1, 1}},
    // +X
    {{1, 1, 1, 1, 1},
     {1, 1, -1, 0, 1},
     {1, -1, -1, 0, 0},
     {1, -1, -1, 0, 0},
     {1, -1, 1, 1, 0},
     {1, 1, 1, 1, 1}},
    // +Z
    {{1, 1, 1, 0, 1},
     {1, -1, 1, 0, 0},
     {-1, -1, 1, 1, 0},
     {-1, -1, 1, 1, 0},
     {-1, 1, 1, 1, 1},
     {1, 1, 1, 0, 1}},
    // -X
    {{-1, 1, 1, 0, 1},
     {-1, -1, 1, 0, 0},
     {-1, -1, -1, 1, 0},
     {-1, -1, -1, 1, 0},
     {-1, 1, -1, 1, 1},
     {-1, 1, 1, 0, 1}},
    // +Y
    {{1, 1, 1, 1, 1},
     {-1, 1, 1, 0, 1},
     {-1, 1, -1, 0, 0},
     {-1, 1, -1, 0, 0},
     {1, 1, -1, 1, 0},
     {1, 1, 1, 1, 1}},
    // -Y
    {{1, -1, 1, 1, 0},
     {1, -1, -1, 1, 1},
     {-1, -1, -1, 0, 1},
     {-1, -1, -1, 0, 1},
     {-1, -1, 1, 0, 0},
     {1, -1, 1, 1, 0}},
};

// The corners whose brackets the box corners draw, in drawing order.
constexpr int8_t kMeshGeneratorBracketCorners[8][3] = {{1, 1, 1},   {-1, 1, 1},  {1, -1, 1},  {1, 1, -1},
                                                       {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};

// Turns a sign into a coordinate along one axis. With centre 10 and size 8, 1 gives 14, -1 gives
// 6, 2 gives 12 and -2 gives 8. The default branch serves -2, and any other value ends there as
// well.
float MeshGeneratorCoordinate(float center, float size, int8_t sign)
{
    switch (sign) {
    case 1:
        return center + size / 2.0f;
    case -1:
        return center - size / 2.0f;
    case 2:
        return center + size / 4.0f;
    default:
        return center - size / 4.0f;
    }
}

Vector3 MeshGeneratorCornerPoint(Vector3 const &center, Vector3 const &size, int8_t x, int8_t y, int8_t z)
{
    return Vector3(MeshGeneratorCoordinate(center.x, size.x, x), MeshGeneratorCoordinate(center.y, size.y, y),
                   MeshGeneratorCoordinate(center.z, size.z, z));
}

// Writes positions and texture coordinates only; the callers get their normals from the flat
// normals pass.
void MeshGeneratorWriteCorners(MeshGen::Writer &out, MeshGeneratorCorner const *corners, uint32_t count,
                               Vector3 const &size, Vector3 const &center)
{
    for (uint32_t i = 0; i < count; ++i)
        out.Add(MeshGeneratorCornerPoint(center, size, corners[i].x, corners[i].y, corners[i].z),
                corners[i].u, corners[i].v);
}

} // namespace

GFXMeshGenerator *GFXMeshGenerator::GetInstance()
{
    // Constructed on the first call and then shared, so progress values are shared by all callers
    // too.
    static GFXMeshGenerator oTheMeshGenerator;
    return &oTheMeshGenerator;
}

bool GFXMeshGenerator::GenerateBox(GFXMeshSubset *subset, Vector3 const &size, Vector3 const &center)
{
    // Each face lists two of its four corners twice, so 36 vertices hold 24 distinct ones for the
    // weld to keep. The normals are computed before the weld, while every triangle still has its
    // own vertices.
    return MeshGen::Fill("box", subset, GFXVertexBuffer::kFormatPNT, kMeshGeneratorBoxVertices,
                         GFXMeshSubset::kPrimitiveTriangleList,
                         MeshGen::kPassFlatNormals | MeshGen::kPassWeld, [&](MeshGen::Writer &out) {
                             MeshGeneratorWriteCorners(out, kMeshGeneratorBox, kMeshGeneratorBoxVertices,
                                                       size, center);
                         });
}

bool GFXMeshGenerator::GenerateBoxCorners(GFXMeshSubset *subset, Vector3 const &size, Vector3 const &center)
{
    // 8 corners x 3 axes x 2 line ends make 48 vertices. Lines have no face to take a normal from,
    // so a fixed upward one fills the format's normal.
    return MeshGen::Fill(
        "box corners", subset, GFXVertexBuffer::kFormatPNT, 48, GFXMeshSubset::kPrimitiveLineList,
        MeshGen::kPassNone, [&](MeshGen::Writer &out) {
            Vector3 const up(0.0f, 1.0f, 0.0f);
            for (int8_t const *c : kMeshGeneratorBracketCorners) {
                Vector3 const corner = MeshGeneratorCornerPoint(center, size, c[0], c[1], c[2]);
                for (uint32_t axis = 0; axis < 3; ++axis) {
                    int8_t inward[3] = {c[0], c[1], c[2]};
                    // Doubling the sign moves this axis from the half to the quarter and leaves
                    // the other two alone. For a size of 4 around the origin, corner (2, 2, 2)
                    // gets a line to (1, 2, 2) on the first axis, a quarter of the size long.
                    inward[axis] = int8_t(2 * inward[axis]);
                    out.Add(corner, up, 0.0f, 0.0f);
                    out.Add(MeshGeneratorCornerPoint(center, size, inward[0], inward[1], inward[2]), up, 0.0f,
                            0.0f);
                }
            }
        });
}

bool GFXMeshGenerator::GenerateVRCube(GFXMesh *mesh, Vector3 const &size)
{
    if (mesh == nullptr)
        return MeshGen::Refuse("cube", "no mesh given");
    GFXMeshSubset *faces[6] = {};
    // All six subsets are made before the first is filled, so face f of the table goes to the f-th
    // subset appended here. Subsets the mesh already had keep their places before them.
    for (GFXMeshSubset *&face : faces)
        if ((face = mesh->CreateSubset()) == nullptr)
            return false;
    Vector3 const origin(0.0f, 0.0f, 0.0f);
    for (uint32_t f = 0; f < 6; ++f)
        if (!MeshGen::Fill("cube", faces[f], GFXVertexBuffer::kFormatPNT, 6,
                           GFXMeshSubset::kPrimitiveTriangleList, MeshGen::kPassNone,
                           [&](MeshGen::Writer &out) {
                               MeshGeneratorWriteCorners(out, kMeshGeneratorVRCube[f], 6, size, origin);
                           }))
            return false;
    // RunPasses tests single bits, so each round runs one pass on all six faces: normals first,
    // then the weld.
    for (uint32_t pass : {uint32_t(MeshGen::kPassFlatNormals), uint32_t(MeshGen::kPassWeld)})
        for (GFXMeshSubset *face : faces)
            MeshGen::RunPasses(face, pass);
    return true;
}

// The line runs from the origin to (1, 1, 1) whatever float is passed. The format has no normals,
// so none are written.
bool GFXMeshGenerator::GenerateLine(GFXMeshSubset *subset, float)
{
    return MeshGen::Fill("line", subset, GFXVertexBuffer::kFormatPT, 2, GFXMeshSubset::kPrimitiveLineList,
                         MeshGen::kPassNone, [](MeshGen::Writer &out) {
                             out.Add(Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
                             out.Add(Vector3(1.0f, 1.0f, 1.0f), 0.0f, 0.0f);
                         });
}

bool GFXMeshGenerator::GenerateCross(GFXMeshSubset *subset, float)
{
    return MeshGen::Fill("cross", subset, GFXVertexBuffer::kFormatPT, 6, GFXMeshSubset::kPrimitiveLineList,
                         MeshGen::kPassNone, [](MeshGen::Writer &out) {
                             for (uint32_t axis = 0; axis < 3; ++axis) {
                                 // Started afresh for each axis, so the other two coordinates are
                                 // 0: the second axis gives (0, -1, 0) to (0, 1, 0).
                                 Vector3 p(0.0f, 0.0f, 0.0f);
                                 p[axis] = -1.0f;
                                 out.Add(p, 0.0f, 0.0f);
                                 p[axis] = 1.0f;
                                 out.Add(p, 0.0f, 0.0f);
                             }
                         });
}

bool GFXMeshGenerator::GenerateCameraGizmo(GFXMesh *mesh)
{
    GFXMeshSubset *subset = MeshGen::NewSubset("camera model", mesh);
    if (subset == nullptr)
        return false;
    MeshGen::CameraModel const &model = MeshGen::GetCameraModel();
    // The tables bring their own normals, so only the weld runs; a normal pass would overwrite
    // them.
    return MeshGen::Fill("camera model", subset, GFXVertexBuffer::kFormatPNT, model.iTriangleCount * 3,
                         GFXMeshSubset::kPrimitiveTriangleList, MeshGen::kPassWeld,
                         [&](MeshGen::Writer &out) {
                             Vector3 const lift(0.0f, 0.3f, 0.0f);
                             for (uint32_t t = 0; t < model.iTriangleCount; ++t)
                                 for (uint32_t n = 0; n < 3; ++n) {
                                     // An entry holds nine indices: 0 to 2 name the positions of
                                     // the three corners, 3 to 5 their normals and 6 to 8 their
                                     // texture coordinates. Corner n therefore reads entry[n],
                                     // entry[3 + n] and entry[6 + n].
                                     uint8_t const *entry = model.pTriangles[t];
                                     float const *uv = model.pTexCoords[entry[6 + n]];
                                     // The lift is added after the doubling, so it isn't scaled: a
                                     // height of 0.5 in the table becomes 1.3.
                                     out.Add(Vector3(model.pPositions[entry[n]]) * 2.0f + lift,
                                             Vector3(model.pNormals[entry[3 + n]]), uv[0], uv[1]);
                                 }
                         });
}

bool GFXMeshGenerator::GenerateHeightMap(GFXMesh *mesh, Vector3 const &scale, unsigned width, unsigned height,
                                         unsigned char const *heights, unsigned chunkSize)
{
    // A chunk size of 0 has to be refused because the chunk loops below would never advance and
    // the texture step would divide by it.
    if (mesh == nullptr || heights == nullptr || width == 0 || height == 0 || chunkSize == 0)
        return MeshGen::Refuse("height map", "no mesh, no heights or a size of 0");
    // Every chunk's vertex count (6 per cell) must fit a vertex buffer.
    if (uint64_t(width) * height > UINT32_MAX / 6)
        return MeshGen::Refuse("height map", "too many cells");
    // Held to the map's size, so that a huge chunk size can't make the loop counters wrap around.
    unsigned const cw = chunkSize < width ? chunkSize : width;
    unsigned const ch = chunkSize < height ? chunkSize : height;
    SetProgressStep(0);
    SetProgressMaxPosition(width * height);
    SetProgressPosition(0);

    // Reads the height of one cell, with coordinates outside the map pulled back to the nearest
    // edge cell. Signed parameters are needed because the callers ask for -1.
    auto sample = [&](int x, int z) {
        x = x < 0 ? 0 : (x >= int(width) ? int(width) - 1 : x);
        z = z < 0 ? 0 : (z >= int(height) ? int(height) - 1 : z);
        return float(heights[size_t(z) * width + size_t(x)]) * scale.y;
    };
    // Centres the map on the origin: 4 cells of width 2 run from -4 to 4.
    float const x0 = -float(width) / 2.0f * scale.x;
    float const z0 = -float(height) / 2.0f * scale.z;
    // Gives the grid point (i, j), where four cells meet, the average of their heights: 10, 20, 30
    // and 40 give 25 times scale.y. There is one more point than cells each way, and sample covers
    // the border. Points depend on map coordinates only, so neighbouring chunks get the same
    // positions along their common edge.
    auto grid = [&](unsigned i, unsigned j) {
        int const x = int(i);
        int const z = int(j);
        float const h = (sample(x - 1, z - 1) + sample(x, z - 1) + sample(x - 1, z) + sample(x, z)) / 4.0f;
        return Vector3(x0 + float(i) * scale.x, h, z0 + float(j) * scale.z);
    };
    // Uses the chunk size as given, not the limited one. A full chunk spans 0 to 1, while a chunk
    // of 4 cells with a chunk size of 16 ends at 0.25.
    float const d = 1.0f / float(chunkSize);
    uint32_t position = 0;
    for (unsigned cx = 0; cx < width; cx += cw)
        for (unsigned cz = 0; cz < height; cz += ch) {
            GFXMeshSubset *subset = mesh->CreateSubset();
            if (subset == nullptr)
                return false;
            // The last chunk in a direction takes what is left: a width of 10 in chunks of 4 gives
            // 4, 4 and 2.
            unsigned const fw = cw < width - cx ? cw : width - cx;
            unsigned const fh = ch < height - cz ? ch : height - cz;
            if (!MeshGen::Fill("height map", subset, GFXVertexBuffer::kFormatPNT, 6 * fw * fh,
                               GFXMeshSubset::kPrimitiveTriangleList, MeshGen::kPassNone,
                               [&](MeshGen::Writer &out) {
                                   for (unsigned x = cx; x < cx + fw; ++x)
                                       for (unsigned z = cz; z < cz + fh; ++z) {
                                           // Counts cells across all chunks, so it ends at the
                                           // maximum of width x height set above.
                                           SetProgressPosition(++position);
                                           float const a = float(z - cz) * d;
                                           float const b = float(x - cx) * d;
                                           // Two triangles share the diagonal from (x, z) to (x +
                                           // 1, z + 1), both wound like the +Y face of the box.
                                           // The first texture coordinate follows z and the second
                                           // follows x.
                                           out.Add(grid(x, z), a, b);
                                           out.Add(grid(x + 1, z + 1), a + d, b + d);
                                           out.Add(grid(x + 1, z), a, b + d);
                                           out.Add(grid(x, z + 1), a + d, b);
                                           out.Add(grid(x + 1, z + 1), a + d, b + d);
                                           out.Add(grid(x, z), a, b);
                                       }
                               }))
                return false;
        }

    SetProgressStep(1);
    SetProgressMaxPosition(4);
    SetProgressPosition(0);
    // The order matters: normals are computed and averaged before the index buffer is built, and
    // it must exist before it is optimized.
    bool (GFXMeshSubset::*const steps[4])() = {&GFXMeshSubset::ComputeNormals, &GFXMeshSubset::AverageNormals,
                                               &GFXMeshSubset::BuildIB, &GFXMeshSubset::OptimizeIB};
    for (uint32_t step = 0; step < 4; ++step) {
        // Runs over the whole mesh, so subsets it held before this call are processed as well.
        // Each step finishes on all of them before the next begins and counts as one unit of
        // progress.
        for (uint32_t s = 0; s < mesh->GetSubsetCount(); ++s)
            (mesh->GetSubsetAt(s)->*steps[step])();
        SetProgressPosition(step + 1);
    }
    mesh->ComputeBoundingVolumes();
    return true;
}

} // namespace Tovarin::EngineCore
