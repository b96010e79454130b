/*
 * Holds the shape of an object: one optional mesh instance and a list of curves, both owned here.
 * The create, add and remove methods keep the bits of iFlags in step with what is present, and the
 * stored flags byte tells Load whether mesh instance data follows. Curves are duplicated by Copy
 * but left out of the record. ComputeBoundingBox merges the mesh, the skinning joints and the
 * curves in local space, then converts the result and keeps it as the object's box and sphere.
 */
#include "object/attributes/ObjectShapeAttributes.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

// Older records have no flags byte; Load assumes they hold a mesh instance.
constexpr unsigned char kShapeAttributesFirstFlagsVersion = 29;
// About the largest finite float, used to start from an inverted box with its minimum above its
// maximum.
constexpr float kShapeAttributesHuge = 3.4028235e38f;

// Appends (type, name) when the filter and the modified rule take it and
// the list does not hold it yet.
bool ShapeAttributesAddRef(Resource const *resource, Resource::Type type, Resource::Type filter,
                           ResourceRefList &refs, bool onlyModified)
{
    // The resource must not be null, since its name is read. The modified state matters only when
    // onlyModified is set.
    if ((filter != type && filter != Resource::kTypeAny) || (onlyModified && !resource->HasBeenModified()))
        return false;
    return refs.AddIfNotPresent(ResourceRef((unsigned char)type, resource->GetName()));
}

} // namespace

ObjectShapeAttributes::~ObjectShapeAttributes()
{
    DestroyMeshInstance();
    RemoveAllCurves();
    aCurves.RemoveAll(true);
}

// Returns the index of the new, empty curve, or 0xFFFFFFFF when it can't be created or stored.
uint32_t ObjectShapeAttributes::AddCurve()
{
    GFXCurve *curve = nullptr;
    if (Memory::New(curve) == nullptr)
        return 0xFFFFFFFFu;
    if (aCurves.Add(curve) == 0xFFFFFFFFu) {
        Memory::Delete(curve);
        return 0xFFFFFFFFu;
    }
    // Set only once the list holds the curve, so a failed add leaves the flag as it was.
    iFlags |= kFlagHasCurves;
    return aCurves.GetCount() - 1;
}

void ObjectShapeAttributes::RemoveCurveAt(uint32_t i)
{
    if (i >= aCurves.GetCount())
        return;
    // The pointer is saved first because RemoveAt takes away the slot that holds it.
    GFXCurve *curve = aCurves[i];
    aCurves.RemoveAt(i, 1);
    Memory::Delete(curve);
    if (aCurves.IsEmpty())
        iFlags &= ~kFlagHasCurves;
}

void ObjectShapeAttributes::RemoveAllCurves()
{
    // Removing from the end moves no other entry, and going through RemoveCurveAt clears the
    // curves flag with the last one.
    while (!aCurves.IsEmpty())
        RemoveCurveAt(aCurves.GetCount() - 1);
}

// Replaces an existing instance. The old one is gone before the allocation, so a failure leaves
// the object with none. A null mesh is allowed: Load and CopyMeshInstance create an empty instance
// and fill it afterwards.
bool ObjectShapeAttributes::CreateMeshInstance(GFXMesh *mesh)
{
    DestroyMeshInstance();
    if (Memory::New(pMeshInstance) == nullptr)
        return false;
    if (mesh != nullptr)
        pMeshInstance->SetMesh(mesh);
    iFlags |= kFlagHasMeshInstance;
    return true;
}

// Also called when there is no instance, and other methods test pMeshInstance against null, so
// Memory::Delete has to accept null and clear the pointer.
void ObjectShapeAttributes::DestroyMeshInstance()
{
    Memory::Delete(pMeshInstance);
    iFlags &= ~kFlagHasMeshInstance;
}

GFXMesh *ObjectShapeAttributes::GetMesh() const
{
    return pMeshInstance != nullptr ? pMeshInstance->GetMesh() : nullptr;
}

// Empties the instance but keeps it and its flag, so a new mesh can be set without creating it
// again.
void ObjectShapeAttributes::ResetMeshInstance()
{
    if (pMeshInstance == nullptr)
        return;
    pMeshInstance->ClearColorVBs();
    pMeshInstance->ClearMaterials();
    // Releasing the mesh also drops the skinning data made for it.
    pMeshInstance->SetMesh(nullptr);
}

bool ObjectShapeAttributes::CopyMeshInstance(GFXMeshInstance const *source)
{
    // Nothing to copy counts as success and leaves the present instance untouched.
    if (source == nullptr)
        return true;
    if (pMeshInstance == nullptr && !CreateMeshInstance(nullptr))
        return false;
    return pMeshInstance->Copy(source);
}

bool ObjectShapeAttributes::Load(File &file, unsigned char version)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    if (section.GetSize() == 0)
        return section.Close();
    // This default stands for records written before the flags byte existed.
    unsigned char flags = kFlagHasMeshInstance;
    if (version >= kShapeAttributesFirstFlagsVersion)
        file >> flags;
    bool ok = true;
    DestroyMeshInstance();
    iFlags = flags;
    if ((iFlags & kFlagHasMeshInstance) != 0) {
        // The bit is cleared until an instance really exists; CreateMeshInstance sets it again on
        // success.
        iFlags &= ~kFlagHasMeshInstance;
        if (CreateMeshInstance(nullptr) && !pMeshInstance->Load(file, version)) {
            // A partly loaded instance is dropped together with its flag, and the section is still
            // closed below.
            DestroyMeshInstance();
            Log::Warning(LogCategory::kLoadSave, "Could not load mesh instance data");
            ok = false;
        }
    }
    return section.Close() && ok;
}

bool ObjectShapeAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    // The bit decides whether instance data follows in the record and whether the pointer is used
    // below, so it must not be set without an instance.
    if (pMeshInstance == nullptr)
        iFlags &= ~kFlagHasMeshInstance;
    // Curves are not stored: the record says there are none.
    file << static_cast<unsigned char>(iFlags & ~kFlagHasCurves);
    bool ok = true;
    if ((iFlags & kFlagHasMeshInstance) != 0 && !pMeshInstance->Save(file)) {
        Log::Warning(LogCategory::kLoadSave, "Could not save mesh instance data");
        ok = false;
    }
    // The section is ended before ok is tested, so it is closed even when the mesh instance failed
    // to save.
    return file.EndWriteSection() && ok;
}

bool ObjectShapeAttributes::Copy(Object const *source)
{
    ObjectShapeAttributes const *other = source != nullptr ? source->GetShapeAttributes() : nullptr;
    // Without a source nothing is changed. Copying from itself must stop here, because
    // RemoveAllCurves would empty the list about to be read.
    if (other == nullptr || other == this)
        return true;
    bool ok = true;
    RemoveAllCurves();
    // Stops at the first curve that can't be added; the curves copied so far stay.
    for (uint32_t i = 0; i < other->aCurves.GetCount() && ok; ++i) {
        uint32_t const index = AddCurve();
        ok = index != 0xFFFFFFFFu;
        if (ok)
            *aCurves[index] = *other->aCurves[i];
    }
    // A source without a mesh instance leaves this object's own instance in place.
    if (other->pMeshInstance == nullptr)
        return ok;
    return CopyMeshInstance(other->pMeshInstance) && ok;
}

bool ObjectShapeAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &refs,
                                                      bool onlyModified, bool) const
{
    GFXMesh const *mesh = GetMesh();
    if (mesh == nullptr)
        return false;
    bool added = ShapeAttributesAddRef(mesh, Resource::kTypeMesh, type, refs, onlyModified);
    if (mesh->HasSkeleton() && mesh->GetSkeleton() != nullptr)
        added =
            ShapeAttributesAddRef(mesh->GetSkeleton(), Resource::kTypeSkeleton, type, refs, onlyModified) ||
            added;
    uint32_t const count = mesh->GetSubsetCount();
    // Bounded by both counts: with 4 subsets and 2 materials only slots 0 and 1 are visited.
    for (uint32_t i = 0; i < count && i < pMeshInstance->GetMaterialCount(); ++i) {
        GFXMaterial const *material = pMeshInstance->GetMaterial(i);
        if (material == nullptr)
            continue;
        added = ShapeAttributesAddRef(material, Resource::kTypeMaterial, type, refs, onlyModified) || added;
        // The material's own references are searched even when the filter rejects the material
        // itself, so a search for another type still reaches them.
        added = material->SearchReferencedResources(type, refs, onlyModified, false) || added;
    }
    return added;
}

// Puts a skinned mesh back in its initial pose; an object without skinning data is left alone.
void ObjectShapeAttributes::OnObjectReinit()
{
    if (pMeshInstance != nullptr && pMeshInstance->GetSkinningData() != nullptr)
        pMeshInstance->GetSkinningData()->SetInitialPose();
}

bool ObjectShapeAttributes::ComputeBoundingBox(Box &box)
{
    Box local(Vector3(kShapeAttributesHuge), Vector3(-kShapeAttributesHuge));
    bool found = false;
    GFXMesh const *mesh = GetMesh();
    if (mesh != nullptr) {
        local = mesh->GetBoundingBox();
        GFXSkinningData const *skinning = pMeshInstance->GetSkinningData();
        // A zero joints box is treated as absent; extending by it would pull the local origin into
        // the bounds.
        if (skinning != nullptr && !skinning->GetJointsBoundingBox().IsZero())
            local.Extend(skinning->GetJointsBoundingBox());
        found = true;
    }
    for (uint32_t i = 0; i < aCurves.GetCount(); ++i) {
        // A curve without points has no extent, so its box must not take part.
        if (aCurves[i]->GetPointCount() == 0)
            continue;
        // The first box found replaces the inverted start value; later ones extend it.
        if (found)
            local.Extend(aCurves[i]->GetBoundingBox());
        else
            local = aCurves[i]->GetBoundingBox();
        found = true;
    }
    Object const *owner = GetObjectA();
    if (!found || owner == nullptr) {
        box.Reset();
    } else {
        LocalBoxToGlobal(*owner, local, box);
        if (pMeshInstance != nullptr &&
            (pMeshInstance->IsPointBillboard() || pMeshInstance->IsYAxisBillboard())) {
            // A box that any turn of the billboard stays inside.
            Vector3 const centre = box.GetCenter();
            // Half the diagonal reaches every corner from the centre. A box of 2 by 3 by 6 has a
            // diagonal of 7, so it becomes a cube reaching 3.5 each way.
            float const half = box.GetDiagonalLength() * 0.5f;
            box.Set(centre - Vector3(half), centre + Vector3(half));
        }
    }
    // Stored on every call, also after a reset. The sphere encloses the final box, so for the
    // billboard cube of side 7 its radius is about 6.06.
    oBoundingBox = box;
    oBoundingSphere = Sphere(box.GetCenter(), box.GetDiagonalLength() * 0.5f);
    return found;
}

} // namespace Tovarin::EngineCore
