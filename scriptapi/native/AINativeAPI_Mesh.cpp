// The native mesh package: each callback reads its records and calls the
// MeshOps operation the Lua face calls too. Counts, subsets, levels,
// vertices and indices are unsigned integers; a missing mesh, subset,
// level or buffer, an unlocked buffer and a vertex or index outside the
// lock do nothing and give the failure values (0, false; nil for an index
// value).

#include "scriptapi/native/AINativeAPI.h"

#include "graphics/resources/GFXMesh.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/MeshOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The parameters at which createSubsetIndexBuffer's optional index size
// and level threshold start to be read.
constexpr int kNativeMeshWideIndicesArgumentCount = 5;
// These are record counts, not positions: a count of 5 means that record 4 exists, and a count of
// 6 that record 5 does. A threshold can thus be given only together with the index size flag
// before it.
constexpr int kNativeMeshThresholdArgumentCount = 6;

// The static_cast is right only because the handle is asked for as eHandleMesh; the tag and the
// pointer type must change together. The result can be null. The index is a parameter because the
// morph callbacks take three meshes.
GFXMesh *NativeMeshAt(int count, Record const *arguments, int index)
{
    return static_cast<GFXMesh *>(Args::HandleTarget(count, arguments, index, AIStack::eHandleMesh));
}

uint32_t NativeMeshUnsigned(int count, Record const *arguments, int index)
{
    return Args::Unsigned(count, arguments, index);
}

// The lock mode as plug-ins pass it, stored unchecked.
uint8_t NativeMeshLockMode(int count, Record const *arguments, int index)
{
    // Only the low 8 bits survive the cast, so 257 arrives as 1.
    return uint8_t(NativeMeshUnsigned(count, arguments, index));
}

// Counts leave as floats, which are exact for whole numbers up to 16777216.
int NativeMeshCount(Record *results, uint32_t value)
{
    Results::Number(results[0], float(value));
    return 1;
}

int NativeMeshBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// The values read, or zeros where nothing could be read.
int NativeMeshFloats(Record *results, bool read, float const *values, int count)
{
    // The values are touched only when the read succeeded, so callers need not clear them. The
    // number of results is the same either way, and scripts can unpack them without checking for
    // failure first.
    for (int i = 0; i < count; ++i)
        Results::Number(results[i], read ? values[i] : 0.0f);
    return count;
}

int NativeMeshVector(Record *results, bool read, Vector3 const &v)
{
    // Copied to an array so that vectors share the zero-on-failure rule with the texture
    // coordinates.
    float const xyz[3] = {v.x, v.y, v.z};
    return NativeMeshFloats(results, read, xyz, 3);
}

// Shared body of the four morph callbacks. The records come as three pairs of mesh and subset, the
// mesh to change at 0 and 1, the base at 2 and 3, the target at 4 and 5, with the factor at 6.
int NativeMeshMorph(int count, Record const *arguments, MeshOps::MorphKind kind)
{
    GFXMesh *mesh = NativeMeshAt(count, arguments, 0);
    GFXMesh *base = NativeMeshAt(count, arguments, 2);
    GFXMesh *target = NativeMeshAt(count, arguments, 4);
    // All three meshes must resolve before anything is changed. The subset numbers are not checked
    // here but passed on to MeshOps.
    if (mesh == nullptr || base == nullptr || target == nullptr)
        return 0;
    MeshOps::Morph(kind, mesh, NativeMeshUnsigned(count, arguments, 1), base,
                   NativeMeshUnsigned(count, arguments, 3), target, NativeMeshUnsigned(count, arguments, 5),
                   Args::Number(count, arguments, 6));
    return 0;
}

} // namespace

// Opens the definition of one mesh callback. NATIVE_MESH_SUBSET and the bodies depend on the
// parameter names given here, so they cannot be renamed alone.
#define NATIVE_MESH_CALLBACK(function)                                                                       \
    int AINativeAPI::mesh_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

// Expands to two arguments, the mesh of record 0 and the subset number of record 1, so a MeshOps
// call takes one argument more than it appears to. It works only where count and arguments are in
// scope, and is undefined at the end of the file.
#define NATIVE_MESH_SUBSET NativeMeshAt(count, arguments, 0), NativeMeshUnsigned(count, arguments, 1)

NATIVE_MESH_CALLBACK(getSubsetCount)
{
    // Concerns the whole mesh, so only record 0 is read and the subset macro is not used.
    return NativeMeshCount(results, MeshOps::GetSubsetCount(NativeMeshAt(count, arguments, 0)));
}

NATIVE_MESH_CALLBACK(getSubsetVertexCount)
{
    return NativeMeshCount(results, MeshOps::GetSubsetVertexCount(NATIVE_MESH_SUBSET));
}

NATIVE_MESH_CALLBACK(getSubsetIndexCount)
{
    // Index data exists per level, so the level follows as record 2. The vertex callbacks have no
    // level, and their own parameters start at record 2 instead.
    return NativeMeshCount(
        results, MeshOps::GetSubsetIndexCount(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2)));
}

NATIVE_MESH_CALLBACK(getSubsetLODCount)
{
    return NativeMeshCount(results, MeshOps::GetSubsetLODCount(NATIVE_MESH_SUBSET));
}

NATIVE_MESH_CALLBACK(addSubset)
{
    return NativeMeshBoolean(results, MeshOps::AddSubset(NativeMeshAt(count, arguments, 0)));
}

NATIVE_MESH_CALLBACK(removeSubset)
{
    (void)results;
    MeshOps::RemoveSubset(NATIVE_MESH_SUBSET);
    return 0;
}

NATIVE_MESH_CALLBACK(createSubsetVertexBuffer)
{
    // Record 2 is the size asked for, and the boolean result tells the script whether the buffer
    // was created.
    return NativeMeshBoolean(results, MeshOps::CreateSubsetVertexBuffer(
                                          NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2)));
}

NATIVE_MESH_CALLBACK(destroySubsetVertexBuffer)
{
    (void)results;
    MeshOps::DestroySubsetVertexBuffer(NATIVE_MESH_SUBSET);
    return 0;
}

NATIVE_MESH_CALLBACK(createSubsetIndexBuffer)
{
    // Kept in a variable because it also sets the default threshold: levels 0, 1 and 3 get 1, 0.5
    // and 0.25. The sum is done in double, so even level 4294967295 does not wrap to 0 and become
    // a division by zero.
    uint32_t const level = NativeMeshUnsigned(count, arguments, 2);
    // Bytes per index: 4 when the flag is given and true, otherwise 2. Two bytes can number
    // vertices only up to 65535, so larger subsets need the flag. The count is tested first, so an
    // absent record is not read.
    uint8_t const indexSize =
        count >= kNativeMeshWideIndicesArgumentCount && Args::Boolean(count, arguments, 4) ? 4 : 2;
    // Without a threshold, level k gets 1 / (k + 1).
    float const threshold = count >= kNativeMeshThresholdArgumentCount ? Args::Number(count, arguments, 5)
                                                                       : float(1.0 / (1.0 + double(level)));
    return NativeMeshBoolean(results, MeshOps::CreateSubsetIndexBuffer(
                                          NATIVE_MESH_SUBSET, level, NativeMeshUnsigned(count, arguments, 3),
                                          indexSize, threshold));
}

NATIVE_MESH_CALLBACK(destroySubsetIndexBuffer)
{
    (void)results;
    MeshOps::DestroySubsetIndexBuffer(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2));
    return 0;
}

NATIVE_MESH_CALLBACK(lockSubsetVertexBuffer)
{
    // Lock before reading or writing vertices, and unlock afterwards: the vertex accessors fail on
    // a buffer that is not locked. The result should be checked, since a failed lock shows up
    // later only as zeros or ignored writes.
    return NativeMeshBoolean(results, MeshOps::LockSubsetVertexBuffer(
                                          NATIVE_MESH_SUBSET, NativeMeshLockMode(count, arguments, 2)));
}

NATIVE_MESH_CALLBACK(unlockSubsetVertexBuffer)
{
    (void)results;
    MeshOps::UnlockSubsetVertexBuffer(NATIVE_MESH_SUBSET);
    return 0;
}

NATIVE_MESH_CALLBACK(lockSubsetIndexBuffer)
{
    // The level takes record 2, which moves the lock mode to record 3, one further than for the
    // vertex buffer.
    return NativeMeshBoolean(
        results, MeshOps::LockSubsetIndexBuffer(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                                                NativeMeshLockMode(count, arguments, 3)));
}

NATIVE_MESH_CALLBACK(unlockSubsetIndexBuffer)
{
    (void)results;
    MeshOps::UnlockSubsetIndexBuffer(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2));
    return 0;
}

NATIVE_MESH_CALLBACK(setSubsetVertexPosition)
{
    (void)results;
    // The vertex number is record 2 and the position fills records 3 to 5. No result reports
    // whether the write took place.
    MeshOps::SetVertexPosition(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                               Args::Vector(count, arguments, 3));
    return 0;
}

NATIVE_MESH_CALLBACK(getSubsetVertexPosition)
{
    Vector3 p;
    bool const read =
        MeshOps::GetVertexPosition(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2), p);
    // A failed read gives three zeros, the same as a vertex at the origin.
    return NativeMeshVector(results, read, p);
}

NATIVE_MESH_CALLBACK(setSubsetVertexNormal)
{
    (void)results;
    MeshOps::SetVertexNormal(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                             Args::Vector(count, arguments, 3));
    return 0;
}

NATIVE_MESH_CALLBACK(getSubsetVertexNormal)
{
    Vector3 n;
    bool const read =
        MeshOps::GetVertexNormal(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2), n);
    return NativeMeshVector(results, read, n);
}

NATIVE_MESH_CALLBACK(setSubsetVertexTexCoord)
{
    (void)results;
    // Record 3 is read as a byte and picks the coordinate set; the pair itself is in records 4 and
    // 5.
    MeshOps::SetVertexTexCoord(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                               Args::Byte(count, arguments, 3), Args::Number(count, arguments, 4),
                               Args::Number(count, arguments, 5));
    return 0;
}

NATIVE_MESH_CALLBACK(getSubsetVertexTexCoord)
{
    float uv[2] = {0.0f, 0.0f};
    // The two array elements are passed as the separate outputs for u and v, then returned
    // together as two results.
    bool const read = MeshOps::GetVertexTexCoord(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                                                 Args::Byte(count, arguments, 3), uv[0], uv[1]);
    return NativeMeshFloats(results, read, uv, 2);
}

NATIVE_MESH_CALLBACK(setSubsetIndexValue)
{
    (void)results;
    // Record 2 is the level, 3 the position within the index buffer and 4 the vertex number to
    // store there.
    MeshOps::SetIndexValue(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                           NativeMeshUnsigned(count, arguments, 3), NativeMeshUnsigned(count, arguments, 4));
    return 0;
}

// Fails with nil, not 0.
NATIVE_MESH_CALLBACK(getSubsetIndexValue)
{
    uint32_t value = 0;
    // Nil is needed because 0 is a valid index value, so a zero could not signal failure as it
    // does for the counts.
    if (MeshOps::GetIndexValue(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                               NativeMeshUnsigned(count, arguments, 3), value))
        Results::Number(results[0], float(value));
    else
        Results::Nil(results[0]);
    return 1;
}

// The name is not qualified with the calling model's path, and nothing is
// loaded.
NATIVE_MESH_CALLBACK(getResourceHandle)
{
    // The temporary String lives until the whole call has ended, so it outlasts the search. The
    // handle is tagged eHandleMesh, the tag that NativeMeshAt asks for when the script passes it
    // back.
    Results::Handle(results[0], AIStack::eHandleMesh,
                    MeshOps::FindLoadedMesh(String(Args::String(count, arguments, 0))));
    return 1;
}

NATIVE_MESH_CALLBACK(setSubsetVertexBufferDynamic)
{
    (void)results;
    MeshOps::SetSubsetVertexBufferDynamic(NATIVE_MESH_SUBSET, Args::Boolean(count, arguments, 2));
    return 0;
}

NATIVE_MESH_CALLBACK(isSubsetVertexBufferDynamic)
{
    return NativeMeshBoolean(results, MeshOps::IsSubsetVertexBufferDynamic(NATIVE_MESH_SUBSET));
}

NATIVE_MESH_CALLBACK(setSubsetIndexBufferDynamic)
{
    (void)results;
    // The flag is record 3 here and record 2 in the vertex version, because the level comes in
    // between.
    MeshOps::SetSubsetIndexBufferDynamic(NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2),
                                         Args::Boolean(count, arguments, 3));
    return 0;
}

NATIVE_MESH_CALLBACK(isSubsetIndexBufferDynamic)
{
    return NativeMeshBoolean(results, MeshOps::IsSubsetIndexBufferDynamic(
                                          NATIVE_MESH_SUBSET, NativeMeshUnsigned(count, arguments, 2)));
}

NATIVE_MESH_CALLBACK(computeSubsetVertexNormals)
{
    (void)results;
    MeshOps::ComputeSubsetVertexNormals(NATIVE_MESH_SUBSET, Args::Number(count, arguments, 2));
    return 0;
}

NATIVE_MESH_CALLBACK(computeSubsetVertexTangents)
{
    (void)results;
    MeshOps::ComputeSubsetVertexTangents(NATIVE_MESH_SUBSET);
    return 0;
}

NATIVE_MESH_CALLBACK(updateBoundingVolumes)
{
    (void)results;
    MeshOps::UpdateBoundingVolumes(NativeMeshAt(count, arguments, 0));
    return 0;
}

NATIVE_MESH_CALLBACK(destroySubsetIndexBuffers)
{
    (void)results;
    // Record 2 is a flag here, not a level as in destroySubsetIndexBuffer; the two calls differ by
    // one letter in name but not in record count.
    MeshOps::DestroySubsetIndexBuffers(NATIVE_MESH_SUBSET, Args::Boolean(count, arguments, 2));
    return 0;
}

NATIVE_MESH_CALLBACK(morphSubsetVertexPositions)
{
    (void)results;
    // The helper returns 0 whether or not the morph took place, so scripts get no result from any
    // of the four callbacks.
    return NativeMeshMorph(count, arguments, MeshOps::eMorphPositions);
}

NATIVE_MESH_CALLBACK(morphSubsetVertexNormals)
{
    (void)results;
    return NativeMeshMorph(count, arguments, MeshOps::eMorphNormals);
}

NATIVE_MESH_CALLBACK(morphSubsetVertexTangents)
{
    (void)results;
    return NativeMeshMorph(count, arguments, MeshOps::eMorphTangents);
}

NATIVE_MESH_CALLBACK(morphSubsetVertexPositionsAbsolute)
{
    (void)results;
    return NativeMeshMorph(count, arguments, MeshOps::eMorphPositionsAbsolute);
}

NATIVE_MESH_CALLBACK(setSubsetBoundingBox)
{
    (void)results;
    // The two vectors occupy records 2 to 4 and 5 to 7, directly after the subset. They reach the
    // Box constructor in that order and are not compared here.
    MeshOps::SetSubsetBoundingBox(NATIVE_MESH_SUBSET,
                                  Box(Args::Vector(count, arguments, 2), Args::Vector(count, arguments, 5)));
    return 0;
}

NATIVE_MESH_CALLBACK(sortSubsetIndexBuffersFromAxis)
{
    (void)results;
    // The axis fills records 2 to 4 and is passed on as given, without being normalised here.
    // There is no level record, so a script cannot name a single level to sort.
    MeshOps::SortSubsetIndexBuffers(NATIVE_MESH_SUBSET, Args::Vector(count, arguments, 2));
    return 0;
}

#undef NATIVE_MESH_SUBSET

} // namespace Tovarin::EngineCore
