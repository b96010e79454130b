/*
 * Keeps a mesh resource whole through its life: it makes and deletes subsets, derives the bounds,
 * binds a skeleton, and reads and writes the mesh as a versioned file. The mesh deletes its
 * subsets itself, while the skeleton is shared and held by a counted reference. Geometry
 * operations are handed to the subsets in list order. Loading reads the subsets before it binds
 * the skeleton, because binding works out their joint indices. Saving writes the fields in the
 * order in which loading reads them, so the two must change together.
 */
#include "graphics/resources/GFXMesh.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

// The smallest subset record: flags, primitive type and a vertex record
// header.
constexpr uint32_t kMeshMinSubsetRecordBytes = 12;

// Runs a subset operation on every subset; false when any of them said so.
template <class... Args>
bool MeshOnEverySubset(Array<GFXMeshSubset *> const &subsets, bool (GFXMeshSubset::*operation)(Args...),
                       Args... args)
{
    // The call stands left of the && so that a subset which fails doesn't keep the later ones from
    // being processed. A mesh without subsets gives true.
    bool result = true;
    for (uint32_t i = 0; i < subsets.GetCount(); ++i)
        result = (subsets[i]->*operation)(args...) && result;
    return result;
}

} // namespace

GFXMesh::~GFXMesh()
{
    DestroyAllSubsets();
    SetSkeleton(nullptr);
}

bool GFXMesh::Create(GFXMesh **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate mesh.");
        return false;
    }
    return true;
}

GFXMeshSubset *GFXMesh::CreateSubset()
{
    GFXMeshSubset *subset = GFXMeshSubset::New();
    if (subset == nullptr)
        return nullptr;
    aSubsets.Add(subset);
    return subset;
}

void GFXMesh::DestroySubsetAt(uint32_t i)
{
    if (i >= aSubsets.GetCount())
        return;
    // Deleted while the slot still holds the pointer; removing the slot first would lose the
    // subset.
    GFXMeshSubset::Delete(aSubsets[i]);
    aSubsets.RemoveAt(i, 1);
}

void GFXMesh::DestroyAllSubsets()
{
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i)
        GFXMeshSubset::Delete(aSubsets[i]);
    aSubsets.RemoveAll();
}

void GFXMesh::ComputeBoundingVolumes()
{
    if (aSubsets.IsEmpty()) {
        oBoundingBox.Reset();
        oBoundingSphere.Reset();
    }
    // Minimum and maximum start the wrong way round, so that the first box merged in sets both
    // corners.
    oBoundingBox.Set(Vector3(9999999.0f), Vector3(-9999999.0f));
    oBoundingSphere.Reset();
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i)
        if (aSubsets[i]->ComputeBoundingBox())
            oBoundingBox.Extend(aSubsets[i]->GetBoundingBox());
    // Starts tiny at the mesh origin and grows vertex by vertex, which needs each buffer locked
    // for reading. A subset with no buffer, no vertices or a refused lock adds nothing to the
    // sphere.
    oBoundingSphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), 0.01f);
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i) {
        GFXVertexBuffer *vb = aSubsets[i]->GetVB();
        if (vb == nullptr || vb->GetVertexCount() == 0 ||
            !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
            continue;
        for (uint32_t v = 0; v < vb->GetVertexCount(); ++v)
            oBoundingSphere.Extend(vb->GetPosition(v));
        vb->Unlock();
    }
}

void GFXMesh::UpdateBoundingVolumes()
{
    if (aSubsets.IsEmpty()) {
        oBoundingBox.Reset();
        oBoundingSphere.Reset();
    }
    oBoundingBox.Set(Vector3(9999999.0f), Vector3(-9999999.0f));
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i)
        oBoundingBox.Extend(aSubsets[i]->GetBoundingBox());
    // Built from the box alone, without locking a vertex buffer: a box of 2 x 2 x 1 has a diagonal
    // of 3 and gives a radius of 1.5.
    oBoundingSphere = Sphere(oBoundingBox.GetCenter(), oBoundingBox.GetDiagonalLength() * 0.5f);
}

void GFXMesh::SetSkeleton(GFXSkeleton *skeleton)
{
    // Binding the same skeleton again does nothing, so it doesn't work out joint indices for
    // subsets added since.
    if (skeleton == pSkeleton)
        return;
    ReplaceCountedReference(pSkeleton, skeleton);
    if (skeleton == nullptr) {
        iFlags &= ~kFlagHasSkeleton;
        return;
    }
    iFlags |= kFlagHasSkeleton;
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i) {
        GFXMeshSubset *subset = aSubsets[i];
        subset->ComputeInfluencingJointsIndices(skeleton);
        // The limit itself is still allowed: 64 joints pass quietly, 65 log the warning. Nothing
        // is switched over here.
        uint32_t const joints = subset->GetInfluencingJointsCount();
        if (subset->HasInfluencingJoints() && joints > kMaxHardwareSkinningJoints)
            Log::WarningF(LogCategory::kRendering,
                          "Detected %u skeleton joints for subset %u of mesh '%s', skinning will be "
                          "performed on the CPU",
                          joints, i, GetName().GetBuffer());
    }
}

bool GFXMesh::ComputeNormals() { return MeshOnEverySubset(aSubsets, &GFXMeshSubset::ComputeNormals); }

bool GFXMesh::AverageNormals() { return MeshOnEverySubset(aSubsets, &GFXMeshSubset::AverageNormals); }

bool GFXMesh::ComputeAverageNormals()
{
    // The cast picks the overload that takes no arguments.
    return MeshOnEverySubset(aSubsets,
                             static_cast<bool (GFXMeshSubset::*)()>(&GFXMeshSubset::ComputeAverageNormals));
}

bool GFXMesh::ComputeTexCoordsCubic(float scale)
{
    return MeshOnEverySubset(aSubsets, &GFXMeshSubset::ComputeTexCoordsCubic, scale);
}

bool GFXMesh::Optimize()
{
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i) {
        GFXMeshSubset *subset = aSubsets[i];
        if (subset->GetVB() == nullptr)
            continue;
        // An index buffer must exist before OptimizeIB can work on it, so one is built where it is
        // missing. The results of these steps are not looked at, and the method returns true in
        // every case.
        subset->GetVB()->OptimizeSkinningData(4);
        if (subset->GetIB() == nullptr)
            subset->BuildIB();
        subset->OptimizeIB();
        subset->RemoveUnusedInfluencingJoints();
    }
    return true;
}

bool GFXMesh::Copy(GFXMesh const *source)
{
    if (source == nullptr)
        return false;
    // CreateSubset appends, so the old subsets have to go first for the copies to start at index
    // 0.
    DestroyAllSubsets();
    iFlags = source->iFlags;
    oBoundingSphere = source->oBoundingSphere;
    oBoundingBox = source->oBoundingBox;
    for (uint32_t i = 0; i < source->aSubsets.GetCount(); ++i) {
        GFXMeshSubset *subset = CreateSubset();
        if (subset != nullptr)
            subset->Copy(source->aSubsets[i]);
    }
    // The flag follows the skeleton actually bound.
    GFXSkeleton *const skeleton = source->pSkeleton;
    if (skeleton != pSkeleton)
        SetSkeleton(skeleton);
    return true;
}

uint32_t GFXMesh::ComputeDeviceMemoryUsed() const
{
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < aSubsets.GetCount(); ++i)
        bytes += aSubsets[i]->ComputeDeviceMemoryUsed();
    return bytes;
}

bool GFXMesh::LoadFromFile(File &file)
{
    unsigned char version = 0;
    if (!CheckHeader(file, version, kVersion))
        return false;
    uint32_t count = 0;
    file >> iFlags;
    // Older files hold fewer fields: the sphere is there from version 3 on, the box from version 9
    // on. Reading a field the file lacks would shift everything after it.
    if (version > 2) {
        Vector3 centre;
        float radius = 0.0f;
        file >> centre >> radius;
        oBoundingSphere = Sphere(centre, radius);
    }
    if (version > 8) {
        Vector3 min, max;
        file >> min >> max;
        oBoundingBox.Set(min, max);
    }
    file >> count;
    // Checked against the bytes left before a subset is made: 100 bytes hold at most 8 records of
    // 12, so a count of 9 is refused. A damaged count therefore can't set off a long run of
    // allocations.
    if (file.HasError() || count > (file.GetLength() - file.GetOffset()) / kMeshMinSubsetRecordBytes) {
        Log::WarningF(LogCategory::kLoadSave, "Mesh '%s' is damaged: %u subsets", GetName().GetBuffer(),
                      count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        GFXMeshSubset *subset = CreateSubset();
        if (subset == nullptr || !subset->Load(file, version)) {
            Log::WarningF(LogCategory::kLoadSave, "Mesh '%s': subset %u could not be read",
                          GetName().GetBuffer(), i);
            DestroyAllSubsets();
            return false;
        }
    }
    if ((iFlags & kFlagHasSkeleton) != 0) {
        String name;
        file >> name;
        Kernel *kernel = Kernel::GetInstance();
        GFXSkeleton *skeleton = nullptr;
        if (!name.IsEmpty() && !file.HasError()) {
            String fullName = kernel->GetPackName();
            fullName += name;
            skeleton = static_cast<GFXSkeleton *>(
                kernel->GetResourceFactory()->GetResource(Resource::kTypeSkeleton, fullName));
        }
        if (skeleton != nullptr) {
            // SetSkeleton takes a reference of its own, so the one obtained here is given back.
            SetSkeleton(skeleton);
            skeleton->Release();
        } else {
            // A missing skeleton doesn't fail the load; the mesh goes on without one and
            // HasSkeleton must say so.
            iFlags &= ~kFlagHasSkeleton;
            Log::Warning(LogCategory::kLoadSave, "Could not load skeleton");
        }
    }
    if (file.HasError()) {
        DestroyAllSubsets();
        SetSkeleton(nullptr);
        return false;
    }
    // Files before version 9 carry no box, so both volumes are worked out from the vertices,
    // replacing any sphere that was read.
    if (version < 9)
        ComputeBoundingVolumes();
    if (aSubsets.IsEmpty()) {
        Log::WarningF(LogCategory::kLoadSave, "Mesh '%s' has no subsets", GetName().GetBuffer());
        oBoundingBox.Reset();
        oBoundingSphere.Reset();
    }
    return true;
}

bool GFXMesh::Load()
{
    File file;
    if (!OpenForLoad(file, true, nullptr, false))
        return false;
    bool const ok = LoadFromFile(file);
    file.Close();
    return ok;
}

bool GFXMesh::Reload()
{
    DestroyAllSubsets();
    // The skeleton must be dropped too: if the load found the same one still bound, SetSkeleton
    // would return early and the new subsets would miss their joint indices.
    SetSkeleton(nullptr);
    return Load();
}

bool GFXMesh::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        FinishSave(false, false);
        return false;
    }
    file << iFlags;
    // Brought up to date just before writing, since files of the current version are loaded
    // without computing the bounds again.
    ComputeBoundingVolumes();
    file << oBoundingSphere.GetCenter() << oBoundingSphere.GetRadius() << oBoundingBox.GetMin()
         << oBoundingBox.GetMax() << aSubsets.GetCount();
    bool ok = true;
    for (uint32_t i = 0; i < aSubsets.GetCount() && ok; ++i)
        ok = aSubsets[i]->Save(file);
    // The loader reads a name whenever the flag is set, so an empty one is written if no skeleton
    // is bound.
    if (ok && (iFlags & kFlagHasSkeleton) != 0)
        file << (pSkeleton != nullptr ? pSkeleton->GetNameForSaveIn(*this) : String());
    bool const closed = file.Close();
    // FinishSave comes first in the chain so that it also runs, and is told, when a write or the
    // close failed.
    return FinishSave(ok && closed, false) && ok && closed;
}

} // namespace Tovarin::EngineCore
