/*
 * Reads a level from an open file in one forward pass, chunk by chunk, stopping at the first thing
 * that does not fit. Counts are checked against what the file holds before memory is sized from
 * them. The octree, checkpoints and collision mesh stay in the object, whereas visual geometry
 * goes straight to the engine during the pass. Each chunk reader must consume its chunk exactly,
 * since the next header is expected right after it.
 */
#include "plugin/carkit/LevelFile.h"

#include "platform/physkit/Limits.h"
#include "plugin/carkit/VornakFile.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"

namespace {

constexpr float kCheckpointDegreesPerRadian = 180.0f / 3.14159f;
constexpr uint32_t kCheckpointRecordSize = 28;
constexpr uint32_t kVertexHasColour = 4; // a u32 follows the position
constexpr uint32_t kVertexHasNormal = 2; // 12 bytes follow
constexpr uint32_t kMaxPolygonSides = 31;
constexpr uint32_t kMinPolygonRecord = 5; // side count and attributes

using LevelApi = KVRX::AIEngineAPI;
using LevelVar = KVRX::AIVariable;

bool VisualIndexesFit(std::vector<uint16_t> const &indexes, uint32_t vertexCount)
{
    // Valid indexes run from 0 to vertexCount - 1, so with no vertices even index 0 fails.
    for (uint16_t index : indexes)
        if (index >= vertexCount) {
            LogError("Vornak: vertex index %u out of range (%u vertices)", index, vertexCount);
            return false;
        }
    return true;
}

} // namespace

LevelFile::Result LevelFile::Read(FILE *file, KVRX::AIVariable const &visualObject)
{
    VornakFile reader(file);
    // Results of an earlier Read are dropped before anything can fail, so an old level never
    // passes for the new one.
    m_octree.Clear();
    m_checkpoints.clear();
    m_collision.reset();
    if (!reader.ReadHeader(m_version))
        return Result::kCorrupt;
    if (m_version != kVersion)
        return Result::kWrongVersion;
    // The && chain fixes the chunk order and stops at the first failure.
    bool const ok = reader.ReadChunkHeader("SKY ") && reader.SkipCountedString() &&
                    reader.ReadChunkHeader("ROCT") && m_octree.Read(reader) &&
                    reader.ReadChunkHeader("CHCK") && ReadCheckpoints(reader) &&
                    reader.ReadChunkHeader("VIS ") && ReadVisual(reader, visualObject) &&
                    reader.ReadChunkHeader("COL ") && ReadCollision(reader);
    // Only the collision mesh is withdrawn. The octree, the checkpoints and a visual mesh already
    // filled may remain, so callers must go by the result.
    if (!ok) {
        m_collision.reset();
        return Result::kCorrupt;
    }
    return Result::kOk;
}

bool LevelFile::ReadCheckpoints(VornakFile &file)
{
    m_checkpoints.clear();
    // The default entry stands at height 4 and shifts the file's checkpoints by one: the first in
    // the file is at index 1.
    m_checkpoints.push_back({0, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    uint32_t count;
    if (!file.ReadU32(count))
        return false;
    // Checked before the loop so that a bad count cannot grow the list; a record is one id and six
    // floats, 28 bytes.
    if (!file.Holds(count, kCheckpointRecordSize)) {
        LogError("Vornak: more checkpoints than the file holds: %u", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Checkpoint c;
        float a, b, d;
        // The file stores the angles before the position, the reverse of the struct's order.
        if (!file.ReadI32(c.id) || !file.ReadF32(a) || !file.ReadF32(b) || !file.ReadF32(d) ||
            !file.ReadF32(c.x) || !file.ReadF32(c.y) || !file.ReadF32(c.z))
            return false;
        c.rx = a * kCheckpointDegreesPerRadian;
        // Y is the one angle whose sign flips: 1.5708 radians becomes about -90 degrees, where X
        // and Z would give 90.
        c.ry = b * -kCheckpointDegreesPerRadian;
        c.rz = d * kCheckpointDegreesPerRadian;
        m_checkpoints.push_back(c);
    }
    return true;
}

bool LevelFile::ReadVisual(VornakFile &file, KVRX::AIVariable const &visualObject)
{
    uint32_t flags, strings, vertexCount, bufferCount;
    if (!file.ReadU32(flags) || !file.ReadU32(strings))
        return false;
    for (uint32_t i = 0; i < strings; ++i)
        if (!file.SkipCountedString())
            return false;
    if (!file.ReadU32(vertexCount) || !file.ReadU32(bufferCount))
        return false;
    // Must come before the counts are read, because they go into a fixed array of kMaxIndexBuffers
    // entries.
    if (bufferCount > kMaxIndexBuffers) {
        VornakAssert("VornakImpl", __LINE__, "numIndexBuffers <= 16");
        return false;
    }
    uint32_t counts[kMaxIndexBuffers] = {};
    for (uint32_t i = 0; i < bufferCount; ++i)
        if (!file.ReadU32(counts[i]))
            return false;
    // At most 4 + 12 = 16 bytes, exactly the size of the dropped buffer. A vertex with both extras
    // takes 20 + 16 = 36 bytes in the file.
    uint32_t const extra = ((flags & kVertexHasColour) ? 4u : 0u) + ((flags & kVertexHasNormal) ? 12u : 0u);
    if (!file.Holds(vertexCount, 20u + extra)) {
        LogError("Vornak: more visual vertices than the file holds: %u", vertexCount);
        return false;
    }
    std::vector<VisualVertex> vertices(vertexCount);
    uint8_t dropped[16];
    // The optional bytes lie between position and texture coordinates, so they are read and
    // discarded to reach u and v.
    for (VisualVertex &v : vertices)
        if (!file.ReadF32(v.x) || !file.ReadF32(v.y) || !file.ReadF32(v.z) ||
            !file.ReadBytes(dropped, extra) || !file.ReadF32(v.u) || !file.ReadF32(v.v))
            return false;
    std::vector<uint16_t> first;
    // Every buffer is read and checked to keep the file position right, but only the first is kept
    // for the runtime mesh.
    for (uint32_t b = 0; b < bufferCount; ++b) {
        if (!file.Holds(counts[b], 2)) {
            LogError("Vornak: more visual indexes than the file holds: %u", counts[b]);
            return false;
        }
        std::vector<uint16_t> indexes(counts[b]);
        for (uint16_t &index : indexes)
            if (!file.ReadU16(index))
                return false;
        if (!VisualIndexesFit(indexes, vertexCount))
            return false;
        if (b == 0)
            first = std::move(indexes);
    }
    // The engine is touched only once the whole chunk has been read and its indexes checked.
    if (!visualObject.IsNil())
        FillRuntimeMesh(visualObject, vertices, first);
    return true;
}

// The engine calls depend on their order: the mesh and its subset must exist before the buffers
// are sized, and values are written only between lock and unlock.
void LevelFile::FillRuntimeMesh(KVRX::AIVariable const &h, std::vector<VisualVertex> const &vertices,
                                std::vector<uint16_t> const &indexes)
{
    LevelVar const zero(0), write(2); // mesh.kLockModeWrite
    CallEngine(&LevelApi::shape_createRuntimeMesh, {h, LevelVar(false)});
    LevelVar const mesh = CallEngine(&LevelApi::shape_getMesh, {h});
    CallEngine(&LevelApi::mesh_addSubset, {mesh});
    CallEngine(&LevelApi::mesh_createSubsetVertexBuffer, {mesh, zero, LevelVar(uint32_t(vertices.size()))});
    CallEngine(&LevelApi::mesh_createSubsetIndexBuffer,
               {mesh, zero, zero, LevelVar(uint32_t(indexes.size()))});
    CallEngine(&LevelApi::mesh_lockSubsetVertexBuffer, {mesh, zero, write});
    CallEngine(&LevelApi::mesh_lockSubsetIndexBuffer, {mesh, zero, zero, write});
    for (size_t i = 0; i < vertices.size(); ++i) {
        VisualVertex const &v = vertices[i];
        LevelVar const index{uint32_t(i)};
        CallEngine(&LevelApi::mesh_setSubsetVertexPosition,
                   {mesh, zero, index, LevelVar(v.x), LevelVar(v.y), LevelVar(v.z)});
        CallEngine(&LevelApi::mesh_setSubsetVertexTexCoord,
                   {mesh, zero, index, zero, LevelVar(v.u), LevelVar(v.v)});
    }
    for (size_t j = 0; j < indexes.size(); ++j)
        CallEngine(&LevelApi::mesh_setSubsetIndexValue,
                   {mesh, zero, zero, LevelVar(uint32_t(j)), LevelVar(uint32_t(indexes[j]))});
    CallEngine(&LevelApi::mesh_unlockSubsetVertexBuffer, {mesh, zero});
    CallEngine(&LevelApi::mesh_unlockSubsetIndexBuffer, {mesh, zero, zero});
    // ReadVisual drops any normals in the file, so they are computed here, after the positions and
    // indexes are in place.
    CallEngine(&LevelApi::mesh_computeSubsetVertexNormals, {mesh, zero, zero});
    CallEngine(&LevelApi::mesh_updateBoundingVolumes, {mesh});
}

bool LevelFile::ReadCollision(VornakFile &file)
{
    uint32_t vertexCount, polygonCount, sideCount;
    if (!file.ReadU32(vertexCount) || !file.ReadU32(polygonCount) || !file.ReadU32(sideCount))
        return false;
    // Reserve allocates from these counts, so they are first held against the file: 12 bytes per
    // vertex, at least 5 per polygon and 2 per side index.
    if (!file.Holds(vertexCount, 12) || !file.Holds(polygonCount, kMinPolygonRecord) ||
        !file.Holds(sideCount, 2)) {
        LogError("Vornak: collision counts larger than the file: %u %u %u", vertexCount, polygonCount,
                 sideCount);
        return false;
    }
    // Built in a local pointer, so an early return frees the partial mesh and m_collision stays
    // empty.
    auto mesh = std::make_unique<PK::CollisionObjectAABBMesh>();
    mesh->Reserve(vertexCount, polygonCount, sideCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        PK::Vector3 v;
        if (!file.ReadF32(v.x) || !file.ReadF32(v.y) || !file.ReadF32(v.z))
            return false;
        if (!PK::InRange(v)) {
            LogError("Vornak: collision vertex %u (%g, %g, %g) is not finite or beyond %g", i, v.x, v.y, v.z,
                     PK::kMaxCoordinate);
            return false;
        }
        mesh->AddVertex(v);
    }
    for (uint32_t p = 0; p < polygonCount; ++p) {
        uint8_t sides;
        uint32_t attributes;
        if (!file.ReadU8(sides) || !file.ReadU32(attributes))
            return false;
        // Guards the fixed index array below.
        if (sides > kMaxPolygonSides) {
            VornakAssert("VornakImpl", __LINE__, "nNumSides < 32");
            return false;
        }
        uint16_t indexes[kMaxPolygonSides];
        for (uint32_t i = 0; i < sides; ++i)
            if (!file.ReadU16(indexes[i]))
                return false;
        // Tested only after the indexes are read, because a skipped polygon still occupies its
        // bytes in the file. Fewer than three sides enclose no area.
        if ((attributes & kSkipPolygon) != 0 || sides < 3)
            continue;
        if (!mesh->AddPolygon(indexes, sides, attributes)) {
            LogError("Vornak: collision polygon %u has a vertex index out of range", p);
            return false;
        }
    }
    m_collision = std::move(mesh);
    return true;
}
