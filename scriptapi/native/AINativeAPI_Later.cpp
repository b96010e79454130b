// Native callbacks that only plug-ins have, because they pass raw memory:
// bulk writers of mesh vertices from a plug-in's block, copying a file into
// a plug-in's block or making a cache file from one, and object references
// a plug-in keeps beyond the script call. Raw addresses travel in
// handle-typed records whose value is the address itself; no handle entry
// is made or read for them.

#include "scriptapi/native/AINativeAPI.h"

#include "files/File.h"
#include "foundation/Buffer.h"
#include "graphics/resources/GFXMesh.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/CacheOps.h"
#include "scriptapi/ops/MeshOps.h"
#include "scriptapi/ops/ObjectReferenceOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The raw address a handle-typed record carries; null for any other type.
void *LaterAddress(int count, Record const *arguments, int index)
{
    return Args::At(count, arguments, index).GetHandleValue();
}

// Writes `floats` floats per vertex from a plug-in's block into an
// attribute of the subset's vertex buffer. The block holds the vertices'
// values `stride` bytes apart. Each vertex goes through the same checked
// write as a single vertex: the subset must exist and its buffer be locked
// over the vertex, so a range past the lock stops the copy there.
template <class Write>
void LaterWriteVertices(GFXMesh *mesh, uint32_t subset, int32_t start, int32_t vertices, int32_t stride,
                        void const *block, uint32_t floats, Write write)
{
    if (mesh == nullptr || block == nullptr || start < 0 || vertices <= 0 || stride < 0)
        return;
    // Whole floats apart, as the block holds floats.
    size_t const step = size_t(stride / 4) * sizeof(float);
    auto const *bytes = static_cast<unsigned char const *>(block);
    for (int32_t i = 0; i < vertices; ++i) {
        float values[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(values, bytes + size_t(i) * step, floats * sizeof(float));
        if (!write(mesh, subset, uint32_t(start) + uint32_t(i), values))
            return;
    }
}

GFXMesh *LaterMesh(int count, Record const *arguments)
{
    return static_cast<GFXMesh *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleMesh));
}

int LaterWriteVectors(int count, Record const *arguments, bool (*write)(GFXMesh *, uint32_t, uint32_t, Vector3 const &))
{
    LaterWriteVertices(LaterMesh(count, arguments), Args::Unsigned(count, arguments, 1),
                       Args::Integer(count, arguments, 2), Args::Integer(count, arguments, 3),
                       Args::Integer(count, arguments, 4), LaterAddress(count, arguments, 5), 3,
                       [write](GFXMesh *mesh, uint32_t subset, uint32_t vertex, float const *v) {
                           return write(mesh, subset, vertex, Vector3(v[0], v[1], v[2]));
                       });
    return 0;
}

int LaterBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Mesh vertices from a plug-in's block

int AINativeAPI::mesh_setSubsetVertexPositions(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return LaterWriteVectors(count, arguments, MeshOps::SetVertexPosition);
}

int AINativeAPI::mesh_setSubsetVertexNormals(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return LaterWriteVectors(count, arguments, MeshOps::SetVertexNormal);
}

int AINativeAPI::mesh_setSubsetVertexTexCoords(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    uint32_t const set = Args::Unsigned(count, arguments, 2);
    LaterWriteVertices(LaterMesh(count, arguments), Args::Unsigned(count, arguments, 1),
                       Args::Integer(count, arguments, 3), Args::Integer(count, arguments, 4),
                       Args::Integer(count, arguments, 5), LaterAddress(count, arguments, 6), 2,
                       [set](GFXMesh *mesh, uint32_t subset, uint32_t vertex, float const *uv) {
                           return MeshOps::SetVertexTexCoord(mesh, subset, vertex, set, uv[0], uv[1]);
                       });
    return 0;
}

// ---------------------------------------------------------------------------
// Files into and out of a plug-in's block

int AINativeAPI::cache_copyFileContent(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The name must be a text (a number is refused, unlike elsewhere) and
    // the block an address.
    Record const &name = Args::At(count, arguments, 0);
    void *block = LaterAddress(count, arguments, 1);
    if (!name.IsString() || name.GetStringValue() == nullptr || block == nullptr)
        return LaterBoolean(results, false);
    File file;
    if (!file.OpenForLoad(name.GetStringValue(), true, " ", true))
        return LaterBoolean(results, false);
    uint32_t const length = file.GetLength();
    // A caller that gives its block's size in bytes (a third argument) is
    // never written past it: a larger file is refused.
    Record const &size = Args::At(count, arguments, 2);
    bool const fits = !size.IsNumber() || float(length) <= size.GetNumberValue();
    bool const copied = length != 0 && fits;
    if (copied)
        std::memcpy(block, file.GetData(), length);
    file.Close();
    return LaterBoolean(results, copied);
}

int AINativeAPI::cache_createFile(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    Record const &name = Args::At(count, arguments, 0);
    Record const &size = Args::At(count, arguments, 2);
    void const *data = LaterAddress(count, arguments, 1);
    if (!name.IsString() || !Args::At(count, arguments, 1).IsHandle() || !size.IsNumber())
        return LaterBoolean(results, false);
    int32_t const bytes = Args::Integer(count, arguments, 2);
    Kernel *kernel = Kernel::GetInstance();
    String const file(name.GetStringValue() != nullptr ? name.GetStringValue() : "");
    // The name becomes a file of the cache folder: a path is refused.
    if (bytes <= 0 || data == nullptr || kernel == nullptr || !CacheOps::IsFileName(file))
        return LaterBoolean(results, false);
    Buffer content;
    content.AddData(uint32_t(bytes), static_cast<unsigned char const *>(data));
    return LaterBoolean(results, kernel->CreateCacheFile(file, content) && kernel->GetCacheFileStatus(file) > 0.0f);
}

// ---------------------------------------------------------------------------
// Object references kept beyond the script call

int AINativeAPI::object_getStaticHandle(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    Object *object = Args::ToObject(count, arguments, 0);
    if (object == nullptr)
        return 0;
    results[0].SetHandleValue(ObjectReferenceOps::Keep(object));
    return 1;
}

int AINativeAPI::object_fromStaticHandle(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Only an address with a kept reference names its object.
    Results::HandleOnAnyTarget(results[0], AIStack::eHandleObject,
                               ObjectReferenceOps::Find(LaterAddress(count, arguments, 0)));
    return 1;
}

int AINativeAPI::object_releaseStaticHandle(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    ObjectReferenceOps::Release(LaterAddress(count, arguments, 0));
    return 0;
}

} // namespace Tovarin::EngineCore
