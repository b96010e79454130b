/*
 * Turns mesh, subset and level numbers from scripts into work on subsets and their buffers. Calls
 * that take a subset number look it up afresh through GetSubset, GetVertexBuffer or
 * GetIndexBuffer, so no buffer is held between calls and a failed lookup ends the work early.
 * Single vertices and indices are reached only while their buffer is locked, and index buffers
 * that are new or locked for writing are marked so that their indices are checked against the
 * vertices. Changes to bounding volumes are passed on to the shapes showing the mesh.
 */
#include "scriptapi/ops/MeshOps.h"

#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/SceneObjectIterator.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The largest buffers a script may ask for: the devices the player drives
// draw vertex indices up to 2^24 - 1 and 2^24 triangles a call, so a
// buffer beyond these could never be drawn whole (and would take up to
// 4 GiB at once).
constexpr uint32_t kMaxScriptVertexCount = 1u << 24;
// Three indices for each of the 2^24 triangles, 50331648 in all.
constexpr uint32_t kMaxScriptIndexCount = 3u << 24;

// Callers ask this before they create a buffer, so a refused count allocates nothing. The limit
// itself is allowed: 16777216 vertices pass and 16777217 are refused with a warning.
bool MeshCountAllowed(uint32_t count, uint32_t most, char const *what)
{
    if (count <= most)
        return true;
    Log::WarningF(LogCategory::kScripting, "Refused a buffer of %u %s : at most %u", count, what, most);
    return false;
}

// The number of levels a subset has: its level-of-detail entries, and the
// base buffer when there is one.
uint32_t MeshLevelCount(GFXMeshSubset const *subset)
{
    // With a base buffer and two entries this gives 3: levels 0 to 2 are in use and 3 is the next
    // one to add.
    return subset->GetLODCount() + (subset->HasIB() ? 1u : 0u);
}

// Used for index buffers as well as vertex buffers, so a change here reaches both.
GFXVertexBuffer::Usage MeshUsage(bool dynamic)
{
    return dynamic ? GFXVertexBuffer::kUsageDynamic : GFXVertexBuffer::kUsageStatic;
}

// Only reports. It is called at the two moments when indices and vertices can stop matching: after
// a vertex buffer is replaced and after an index buffer is unlocked.
void MeshWarnIndicesBeyond(uint32_t subset, uint32_t vertices)
{
    Log::WarningF(
        LogCategory::kScripting,
        "Mesh subset %u names a vertex beyond its %u vertices: it is not drawn until its indices fit", subset,
        vertices);
}

unsigned char *MeshLockedIndex(GFXIndexBuffer const *buffer, uint32_t index)
{
    // The index must lie inside the buffer and also inside the locked range. Null tells the
    // callers that it cannot be read or written now.
    if (buffer == nullptr || index >= buffer->GetIndexCount() || index >= buffer->GetLockedIndexCount())
        return nullptr;
    return buffer->GetLockedData(index);
}

} // namespace

GFXMeshSubset *MeshOps::GetSubset(GFXMesh const *mesh, uint32_t subset)
{
    // The range of the subset number is left to GetSubsetAt; the other operations rely on getting
    // null here for a number that names no subset.
    return mesh != nullptr ? mesh->GetSubsetAt(subset) : nullptr;
}

GFXVertexBuffer *MeshOps::GetVertexBuffer(GFXMesh const *mesh, uint32_t subset)
{
    GFXMeshSubset const *s = GetSubset(mesh, subset);
    return s != nullptr ? s->GetVB() : nullptr;
}

GFXIndexBuffer *MeshOps::GetIndexBuffer(GFXMesh const *mesh, uint32_t subset, uint32_t level)
{
    GFXMeshSubset const *s = GetSubset(mesh, subset);
    // Level 0 passes this test for every subset, and two entries allow levels 0 to 2. A level that
    // passes may still have been emptied, so callers test the result for null too.
    if (s == nullptr || level > s->GetLODCount())
        return nullptr;
    return s->GetIB(level);
}

uint32_t MeshOps::GetSubsetCount(GFXMesh const *mesh) { return mesh != nullptr ? mesh->GetSubsetCount() : 0; }

uint32_t MeshOps::GetSubsetVertexCount(GFXMesh const *mesh, uint32_t subset)
{
    GFXVertexBuffer const *vb = GetVertexBuffer(mesh, subset);
    return vb != nullptr ? vb->GetVertexCount() : 0;
}

uint32_t MeshOps::GetSubsetIndexCount(GFXMesh const *mesh, uint32_t subset, uint32_t level)
{
    GFXIndexBuffer const *ib = GetIndexBuffer(mesh, subset, level);
    return ib != nullptr ? ib->GetIndexCount() : 0;
}

uint32_t MeshOps::GetSubsetLODCount(GFXMesh const *mesh, uint32_t subset)
{
    GFXMeshSubset const *s = GetSubset(mesh, subset);
    // Without a base buffer the answer is 0 even if entries remain, whereas MeshLevelCount still
    // counts those entries.
    return s != nullptr && s->HasIB() ? 1 + s->GetLODCount() : 0;
}

bool MeshOps::AddSubset(GFXMesh *mesh) { return mesh != nullptr && mesh->CreateSubset() != nullptr; }

void MeshOps::RemoveSubset(GFXMesh *mesh, uint32_t subset)
{
    // The lookup serves as the range check, so DestroySubsetAt is reached only with a number that
    // names a subset.
    if (GetSubset(mesh, subset) != nullptr)
        mesh->DestroySubsetAt(subset);
}

bool MeshOps::CreateSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t count)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr || !MeshCountAllowed(count, kMaxScriptVertexCount, "vertices"))
        return false;
    GFXVertexBuffer *vb = nullptr;
    bool const made =
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, count, &vb);
    if (made) {
        s->SetVB(vb);
        // The subset's indices survive the change of vertex buffer and may now point too far:
        // going from 100 vertices to 50 leaves an index of 80 without a vertex. The new buffer
        // stays in place and the call still succeeds; the script is only warned.
        if (s->NamesVertexBeyond())
            MeshWarnIndicesBeyond(subset, count);
    }
    // Drops the reference that came from Create. This must follow SetVB, or the buffer could be
    // destroyed before the subset has taken hold of it.
    if (vb != nullptr)
        vb->Release();
    return made;
}

void MeshOps::DestroySubsetVertexBuffer(GFXMesh *mesh, uint32_t subset)
{
    if (GFXMeshSubset *s = GetSubset(mesh, subset))
        s->SetVB(nullptr);
}

bool MeshOps::CreateSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level, uint32_t count,
                                      uint8_t indexSize, float threshold)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr)
        return false;
    uint32_t const levels = MeshLevelCount(s);
    // Levels are added without gaps. A subset with no index buffers has 0 levels, so level 1 is
    // refused until level 0 has been created.
    if (level > levels || !MeshCountAllowed(count, kMaxScriptIndexCount, "indices"))
        return false;
    GFXIndexBuffer *ib = nullptr;
    bool const made = GFXIndexBuffer::Create(indexSize, GFXIndexBuffer::kUsageStatic, 0, count, &ib);
    if (made) {
        // Marked before the subset receives it, so the new indices are due for a check from the
        // start.
        ib->MarkIndicesForCheck();
        // With a base buffer and two entries, levels is 3: level 3 appends an entry, while level 1
        // replaces entry 0 and level 2 replaces entry 1. The threshold plays no part for the base
        // buffer.
        if (level == 0)
            s->SetIB(ib);
        else if (level == levels)
            s->AddLOD(ib, threshold);
        else
            s->SetLOD(level - 1, ib, threshold);
    }
    // As with vertex buffers, the reference from Create is given up only after the subset has been
    // handed the buffer.
    if (ib != nullptr)
        ib->Release();
    return made;
}

void MeshOps::DestroySubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr || level >= MeshLevelCount(s))
        return;
    // An entry is emptied rather than removed, so the levels after it keep their numbers: clearing
    // level 1 leaves level 2 where it was.
    if (level == 0)
        s->SetIB(nullptr);
    else
        s->SetLOD(level - 1, nullptr, 0.0f);
}

void MeshOps::DestroySubsetIndexBuffers(GFXMesh *mesh, uint32_t subset, bool unindex)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr)
        return;
    // RemoveIB needs the indices to spread the vertices out, so it has to run while they are still
    // there, not after the plain clearing below.
    if (unindex) {
        s->RemoveIB();
        return;
    }
    s->SetIB(nullptr);
    s->RemoveAllLOD();
}

bool MeshOps::LockSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset, uint8_t mode)
{
    GFXVertexBuffer *vb = GetVertexBuffer(mesh, subset);
    // An absent buffer answers false without a lock being tried. A script should go on to single
    // vertices only after true, since they are reached through the locked range.
    return vb != nullptr && vb->Lock(GFXVertexBuffer::LockMode(mode), 0, 0, GFXVertexBuffer::kLockOptionNone);
}

void MeshOps::UnlockSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset)
{
    if (GFXVertexBuffer *vb = GetVertexBuffer(mesh, subset))
        vb->Unlock();
}

bool MeshOps::LockSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level, uint8_t mode)
{
    GFXIndexBuffer *ib = GetIndexBuffer(mesh, subset, level);
    // A failed lock returns before the marking below, so it leaves the state of the indices alone.
    if (ib == nullptr || !ib->Lock(GFXIndexBuffer::LockMode(mode), 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    // Whatever the script writes is checked against the vertices before it
    // is drawn.
    if (GFXIndexBuffer::LockMode(mode) != GFXIndexBuffer::kLockRead)
        ib->MarkIndicesForCheck();
    return true;
}

void MeshOps::UnlockSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level)
{
    GFXIndexBuffer *ib = GetIndexBuffer(mesh, subset, level);
    if (ib == nullptr)
        return;
    // The check comes after the unlock, when the script has finished writing. With 4 vertices the
    // valid indices are 0 to 3, so a 4 brings the warning; the buffer is unlocked either way.
    ib->Unlock();
    uint32_t const vertices = GetSubsetVertexCount(mesh, subset);
    if (ib->NamesVertexBeyond(vertices))
        MeshWarnIndicesBeyond(subset, vertices);
}

void MeshOps::SetBufferDynamic(GFXVertexBuffer *buffer, bool dynamic)
{
    if (buffer != nullptr)
        buffer->ChangeUsage(MeshUsage(dynamic));
}

bool MeshOps::IsBufferDynamic(GFXVertexBuffer const *buffer)
{
    // A missing buffer answers false, the same as a static one.
    return buffer != nullptr && buffer->GetUsage() == GFXVertexBuffer::kUsageDynamic;
}

void MeshOps::SetSubsetVertexBufferDynamic(GFXMesh *mesh, uint32_t subset, bool dynamic)
{
    SetBufferDynamic(GetVertexBuffer(mesh, subset), dynamic);
}

bool MeshOps::IsSubsetVertexBufferDynamic(GFXMesh const *mesh, uint32_t subset)
{
    return IsBufferDynamic(GetVertexBuffer(mesh, subset));
}

void MeshOps::SetSubsetIndexBufferDynamic(GFXMesh *mesh, uint32_t subset, uint32_t level, bool dynamic)
{
    if (GFXIndexBuffer *ib = GetIndexBuffer(mesh, subset, level))
        ib->ChangeUsage(MeshUsage(dynamic));
}

bool MeshOps::IsSubsetIndexBufferDynamic(GFXMesh const *mesh, uint32_t subset, uint32_t level)
{
    GFXIndexBuffer const *ib = GetIndexBuffer(mesh, subset, level);
    return ib != nullptr && ib->GetUsage() == GFXIndexBuffer::kUsageDynamic;
}

unsigned char *MeshOps::GetLockedVertexBytes(GFXVertexBuffer const *buffer, uint32_t vertex, int offset,
                                             uint32_t bytes)
{
    // The negative test must come before the cast: -1 would become 4294967295, and adding 12 bytes
    // would wrap to 11 and pass the size test. The last test keeps an access inside its own
    // vertex: in a 32-byte vertex, 8 bytes fit at offset 24 but not at 28.
    if (buffer == nullptr || offset < 0 || vertex >= buffer->GetLockedVertexCount() ||
        uint32_t(offset) + bytes > buffer->GetVertexSize())
        return nullptr;
    return buffer->GetLockedData(vertex) + offset;
}

namespace {

// Copies three or two floats to or from an attribute of a locked vertex.
bool MeshWriteFloats(GFXVertexBuffer const *vb, uint32_t vertex, int offset, float const *values, uint32_t n)
{
    unsigned char *at = MeshOps::GetLockedVertexBytes(vb, vertex, offset, n * sizeof(float));
    // Copied as bytes, so the attribute's place in the vertex need not be aligned for a float. A
    // position or normal takes 12 bytes and a texture coordinate pair 8.
    if (at != nullptr)
        std::memcpy(at, values, n * sizeof(float));
    return at != nullptr;
}

bool MeshReadFloats(GFXVertexBuffer const *vb, uint32_t vertex, int offset, float *values, uint32_t n)
{
    unsigned char const *at = MeshOps::GetLockedVertexBytes(vb, vertex, offset, n * sizeof(float));
    // On failure the values stay as the caller set them; the callers below start them at zero for
    // this reason.
    if (at != nullptr)
        std::memcpy(values, at, n * sizeof(float));
    return at != nullptr;
}

// These give -1 for a missing buffer, which GetLockedVertexBytes turns down, so the callers need
// no null test of their own.
int MeshPositionOffset(GFXVertexBuffer const *vb) { return vb != nullptr ? vb->GetPositionOffset() : -1; }
int MeshNormalOffset(GFXVertexBuffer const *vb) { return vb != nullptr ? vb->GetNormalOffset() : -1; }
int MeshTexCoordOffset(GFXVertexBuffer const *vb, uint32_t set)
{
    // Only the low 8 bits count: set 256 is read as 0 and 257 as 1.
    return vb != nullptr ? vb->GetTexCoordOffset(set & 0xFFu) : -1;
}

// A three-float attribute (position or normal) of a vertex of the subset's
// locked vertex buffer.
bool MeshWriteVector(GFXMesh const *mesh, uint32_t subset, uint32_t vertex,
                     int (*offset)(GFXVertexBuffer const *), Vector3 const &v)
{
    GFXVertexBuffer const *vb = MeshOps::GetVertexBuffer(mesh, subset);
    float const xyz[3] = {v.x, v.y, v.z};
    // The offset function picks the attribute, so positions and normals share this one path. It is
    // called even when the buffer is null and must accept that.
    return MeshWriteFloats(vb, vertex, offset(vb), xyz, 3);
}

bool MeshReadVector(GFXMesh const *mesh, uint32_t subset, uint32_t vertex,
                    int (*offset)(GFXVertexBuffer const *), Vector3 &v)
{
    GFXVertexBuffer const *vb = MeshOps::GetVertexBuffer(mesh, subset);
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    bool const read = MeshReadFloats(vb, vertex, offset(vb), xyz, 3);
    // Assigned whether or not the read worked: after a failure the caller holds (0, 0, 0) along
    // with false.
    v = Vector3(xyz[0], xyz[1], xyz[2]);
    return read;
}

} // namespace

bool MeshOps::SetVertexPosition(GFXMesh *mesh, uint32_t subset, uint32_t vertex, Vector3 const &p)
{
    return MeshWriteVector(mesh, subset, vertex, MeshPositionOffset, p);
}

bool MeshOps::GetVertexPosition(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, Vector3 &p)
{
    return MeshReadVector(mesh, subset, vertex, MeshPositionOffset, p);
}

bool MeshOps::SetVertexNormal(GFXMesh *mesh, uint32_t subset, uint32_t vertex, Vector3 const &n)
{
    return MeshWriteVector(mesh, subset, vertex, MeshNormalOffset, n);
}

bool MeshOps::GetVertexNormal(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, Vector3 &n)
{
    return MeshReadVector(mesh, subset, vertex, MeshNormalOffset, n);
}

bool MeshOps::SetVertexTexCoord(GFXMesh *mesh, uint32_t subset, uint32_t vertex, uint32_t set, float u,
                                float v)
{
    GFXVertexBuffer const *vb = GetVertexBuffer(mesh, subset);
    float const uv[2] = {u, v};
    return MeshWriteFloats(vb, vertex, MeshTexCoordOffset(vb, set), uv, 2);
}

bool MeshOps::GetVertexTexCoord(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, uint32_t set, float &u,
                                float &v)
{
    GFXVertexBuffer const *vb = GetVertexBuffer(mesh, subset);
    float uv[2] = {0.0f, 0.0f};
    bool const read = MeshReadFloats(vb, vertex, MeshTexCoordOffset(vb, set), uv, 2);
    // Both outputs are written even on failure, and are then 0.
    u = uv[0];
    v = uv[1];
    return read;
}

bool MeshOps::SetIndexValue(GFXMesh *mesh, uint32_t subset, uint32_t level, uint32_t index, uint32_t value)
{
    GFXIndexBuffer *ib = GetIndexBuffer(mesh, subset, level);
    // The pointer only shows that the index is within the lock. The write goes through SetIndex,
    // so this code need not know how many bytes an index has.
    if (MeshLockedIndex(ib, index) == nullptr)
        return false;
    ib->SetIndex(index, value);
    return true;
}

bool MeshOps::GetIndexValue(GFXMesh const *mesh, uint32_t subset, uint32_t level, uint32_t index,
                            uint32_t &value)
{
    GFXIndexBuffer const *ib = GetIndexBuffer(mesh, subset, level);
    if (MeshLockedIndex(ib, index) == nullptr)
        return false;
    // Reached only on success: unlike the vertex reads, a failure leaves the caller's value
    // untouched.
    value = ib->GetIndex(index);
    return true;
}

void MeshOps::SetSubsetBoundingBox(GFXMesh *mesh, uint32_t subset, Box const &box)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr)
        return;
    s->SetBoundingBox(box);
    // Works from the stored subset boxes. ComputeBoundingVolumes would go back to the vertices and
    // replace the box just given.
    mesh->UpdateBoundingVolumes();
    InvalidateShowingObjects(mesh);
}

void MeshOps::UpdateBoundingVolumes(GFXMesh *mesh)
{
    if (mesh == nullptr)
        return;
    mesh->ComputeBoundingVolumes();
    // Told last, once the mesh has its new volumes, so that objects do not refresh themselves from
    // the old ones.
    InvalidateShowingObjects(mesh);
}

void MeshOps::InvalidateShowingObjects(GFXMesh const *mesh)
{
    Game const *game = Kernel::GetInstance()->GetCurrentGame();
    if (game == nullptr || mesh == nullptr)
        return;
    // Players without a scene are skipped. Two players in the same scene cause it to be walked
    // twice, which only marks the same shapes again.
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        GamePlayer const *player = game->GetLocalPlayerAt(i);
        Scene const *scene = player != nullptr ? player->GetScene() : nullptr;
        if (scene == nullptr)
            continue;
        SceneObjectIterator objects(scene);
        for (Object *o = objects.GetFirstObject(Object::kTypeShape); o != nullptr;
             o = objects.GetNextObject()) {
            ObjectShapeAttributes const *shape = o->GetShapeAttributes();
            GFXMeshInstance const *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
            // Compares the mesh itself, not its name, so shapes showing another mesh keep their
            // volumes.
            if (instance != nullptr && instance->GetMesh() == mesh)
                o->InvalidateBoundingVolumes(false);
        }
    }
}

void MeshOps::ComputeSubsetVertexNormals(GFXMesh *mesh, uint32_t subset, float degrees)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    if (s == nullptr)
        return;
    // Rounding comes before the choice: 178.6 becomes 179 and takes the averaging path, while 0.4
    // becomes 0 and leaves the normals flat.
    float const angle = Math::GetNearestInteger(degrees);
    if (angle >= kAverageNormalsAngle) {
        s->ComputeAverageNormals();
        return;
    }
    // Face normals on the subset written out one vertex per index, which
    // it stays.
    s->RemoveIB();
    // Flat normals need vertices that no two faces share, so the indices are removed first;
    // smoothing then starts from these normals.
    s->ComputeNormals();
    // A NaN angle smooths nothing, as an angle not above 0 does.
    if (angle > 0.0f)
        s->SmoothNormals(angle * kDegreesToRadians);
}

void MeshOps::ComputeSubsetVertexTangents(GFXMesh *mesh, uint32_t subset)
{
    if (GFXMeshSubset *s = GetSubset(mesh, subset))
        s->BuildTangentSpace();
}

void MeshOps::Morph(MorphKind kind, GFXMesh *mesh, uint32_t subset, GFXMesh *base, uint32_t baseSubset,
                    GFXMesh *target, uint32_t targetSubset, float value)
{
    GFXMeshSubset *s = GetSubset(mesh, subset);
    GFXMeshSubset *from = GetSubset(base, baseSubset);
    GFXMeshSubset *to = GetSubset(target, targetSubset);
    // All three subsets must exist, otherwise the destination is left as it was.
    if (s == nullptr || from == nullptr || to == nullptr)
        return;
    bool const absolute = kind == eMorphPositionsAbsolute;
    // The value goes into one of two places, with 0 in the other. For 0.3, eMorphPositions passes
    // 0.3 as the third argument and 0 as the last; eMorphPositionsAbsolute passes 0 and then 0.3.
    // Both move positions, and the other two kinds each set only their own flag.
    s->Morph(from, to, absolute ? 0.0f : value, kind == eMorphPositions || absolute, kind == eMorphNormals,
             kind == eMorphTangents, absolute ? value : 0.0f);
}

void MeshOps::SortSubsetIndexBuffers(GFXMesh *mesh, uint32_t subset, Vector3 const &axis)
{
    if (GFXMeshSubset *s = GetSubset(mesh, subset))
        s->SortIB(axis);
}

GFXMesh *MeshOps::FindLoadedMesh(String const &name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // Asked first, so that a name that is not loaded ends here and never reaches GetResource.
    if (factory == nullptr ||
        !factory->IsResourceLoaded(Resource::kTypeMesh, name, kernel->GetDataProfileName()))
        return nullptr;
    Resource *resource = factory->GetResource(Resource::kTypeMesh, name, String(), false);
    if (resource == nullptr)
        return nullptr;
    // The factory's search also matches temporary resources of other types
    // by name: only a mesh is one.
    GFXMesh *mesh = resource->GetType() == Resource::kTypeMesh ? static_cast<GFXMesh *>(resource) : nullptr;
    // The handle holds no reference: the mesh lives as long as its owners
    // keep it, and the handle names nothing once it is destroyed.
    resource->Release();
    // A resource of another type has also been released by now, and the caller gets null for it.
    return mesh;
}

} // namespace Tovarin::EngineCore
