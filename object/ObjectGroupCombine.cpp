/*
 * Merges the shape sub-objects of a group into one new mesh on a target object.
 * Object::CombineObjectsGroup first checks the sub-objects and refuses the group before it makes a
 * resource or changes the target. It then describes each mesh subset by a GroupCombineSource and
 * appends it to a merged subset of the same format, primitive type, material and use of indices
 * and colours, or to a new one. Vertices are moved from part space to group space, so the target
 * takes over the group's transform at the end. Buffers stay dynamic until the parts are in.
 */
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Matrix44.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// One tolerance serves the override factors, the UV offsets and scales, and the distance of a
// determinant from 1.
constexpr float kGroupCombineEpsilon = 1e-6f;
// A merged subset stays below this many vertices, so that 16-bit indices
// always reach every vertex.
constexpr uint32_t kGroupCombineMaxVertices = 0xFFFF;
// The type is a set of bits, so a shape can be something else as well; these kinds rule it out
// even then. Collider and sensor are left out of the mask because the merge carries both over to
// the target.
constexpr uint32_t kGroupCombineRefusedKinds = Object::kTypeCamera | Object::kTypeGroup | Object::kTypeLight |
                                               Object::kTypeSfx | Object::kTypeReflector |
                                               Object::kTypeProjector;

// A colour overrides its material's while its alpha is not zero.
bool GroupCombineColourOverridden(GFXColor const &c) { return (c.GetR8G8B8A8() & 0xFF) != 0; }

// Whether subset i of the instance changes the look of its material in a
// way one shared material cannot carry.
bool GroupCombineHasBlockingOverride(GFXMeshInstance const *instance, uint32_t i)
{
    // A colour or map counts as soon as it is set, a factor only above the tolerance, so a factor
    // of 0 means no override. The UV offset and scale are not tested, since GroupCombineBakeUV can
    // write them into the vertices.
    return GroupCombineColourOverridden(instance->GetOverriddenEmissive(i)) ||
           GroupCombineColourOverridden(instance->GetOverriddenAmbient(i)) ||
           GroupCombineColourOverridden(instance->GetOverriddenDiffuse(i)) ||
           GroupCombineColourOverridden(instance->GetOverriddenSpecular(i)) ||
           instance->GetOverriddenBaseMap(i) != nullptr || instance->GetOverriddenEffectMap(i) != nullptr ||
           instance->GetOverriddenNormalMap(i) != nullptr ||
           instance->GetOverriddenSpecularMap(i) != nullptr ||
           instance->GetOverriddenOpacityFactor(i) > kGroupCombineEpsilon ||
           instance->GetOverriddenEffectIntensityFactor(i) > kGroupCombineEpsilon ||
           instance->GetOverriddenNormalMapIntensityFactor(i) > kGroupCombineEpsilon ||
           instance->GetOverriddenAlphaRefFactor(i) > kGroupCombineEpsilon ||
           instance->GetOverriddenShininessFactor(i) > kGroupCombineEpsilon;
}

// Null when the sub-object can be merged, else why not.
char const *GroupCombineRefusal(Object const *sub)
{
    if (sub == nullptr)
        return "an empty sub-object slot";
    // This test has to come before the shape attributes are read: they are used below without a
    // null check, which relies on only shapes getting that far.
    if (!sub->IsKindOf(Object::kTypeShape) || (sub->GetType() & kGroupCombineRefusedKinds) != 0)
        return "a sub-object that is not a plain shape";
    if (sub->HasAIController() || sub->HasAnimController() || sub->HasNAVController() ||
        sub->HasDYNController() || sub->HasSoundController())
        return "a sub-object with a controller";
    ObjectShapeAttributes const *shape = sub->GetShapeAttributes();
    if (shape->HasCurves())
        return "a shape with curves";
    GFXMeshInstance const *instance = shape->GetMeshInstance();
    // A shape without a mesh instance is accepted. It adds no geometry, but its sensors still
    // reach the target.
    if (instance == nullptr)
        return nullptr;
    GFXMesh const *mesh = instance->GetMesh();
    // The merge places a whole part with one fixed matrix, which cannot stand for vertices that
    // follow bones.
    if (mesh != nullptr && mesh->HasSkeleton())
        return "a skinned mesh";
    if ((instance->GetFlags() & GFXMeshInstance::kFlagLightMapTexture) != 0 &&
        instance->GetLightMapTexture() != nullptr)
        return "a lightmapped mesh";
    // Overrides are kept per subset, so a single blocking subset is enough to refuse the mesh, and
    // with it the group.
    if (instance->HasOverriddenMaterialParameters() && mesh != nullptr)
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i)
            if (GroupCombineHasBlockingOverride(instance, i))
                return "a mesh with overridden material parameters";
    return nullptr;
}

// One subset of a sub-object's mesh, as drawn by its instance.
struct GroupCombineSource
{
    // These pointers are borrowed from the source mesh and instance for the length of one append;
    // nothing here adds or drops a reference.
    GFXMeshSubset const *pSubset = nullptr;
    GFXVertexBuffer *pVB = nullptr;
    // Null for a subset drawn without indices, which then merges only with others of that sort.
    GFXIndexBuffer *pIB = nullptr;
    // Null when the instance has no vertex colours for this subset. They live in a buffer of the
    // instance, apart from the mesh's own vertices.
    GFXVertexBuffer *pColorVB = nullptr;
    GFXMaterial *pMaterial = nullptr;
};

// The first subset of the new mesh that can take the source, or a new
// empty one; null when none can be made.
uint32_t GroupCombinePickSubset(GFXMesh *mesh, GFXMeshInstance *instance, GroupCombineSource const &src)
{
    uint32_t const count = src.pVB->GetVertexCount();
    for (uint32_t j = 0; j < mesh->GetSubsetCount(); ++j) {
        GFXMeshSubset const *subset = mesh->GetSubsetAt(j);
        GFXVertexBuffer const *vb = subset->GetVB();
        // Whatever a subset has only one of must match, and the sum of vertices must stay below
        // the limit: a subset of 60000 takes 5534 more (65534) but not 5535 (65535). A subset left
        // without a vertex buffer by a failed append is passed over.
        if (vb == nullptr || vb->GetVertexFormat() != src.pVB->GetVertexFormat() ||
            subset->GetPrimitiveType() != src.pSubset->GetPrimitiveType() ||
            subset->HasIB() != (src.pIB != nullptr) || instance->GetMaterial(j) != src.pMaterial ||
            (instance->GetColorVB(j) != nullptr) != (src.pColorVB != nullptr) ||
            vb->GetVertexCount() + count >= kGroupCombineMaxVertices)
            continue;
        return j;
    }
    GFXMeshSubset *created = mesh->CreateSubset();
    // GroupCombineAppend hands this value to GetSubsetAt and gives up when that yields null.
    if (created == nullptr)
        return ~0u;
    created->SetPrimitiveType(src.pSubset->GetPrimitiveType());
    return mesh->GetSubsetCount() - 1;
}

// Grows the vertex buffer by `count`, or makes a dynamic one of the format;
// writes the vertex count it had. Null when memory runs out.
GFXVertexBuffer *GroupCombineGrowVB(GFXVertexBuffer *vb, GFXVertexBuffer::VertexFormat format, uint32_t count,
                                    uint32_t &first, bool &created)
{
    // Tells the caller who holds the buffer: a new one must be attached and then released by the
    // caller, while a grown one already belongs to its subset or instance.
    created = vb == nullptr;
    if (vb == nullptr) {
        first = 0;
        GFXVertexBuffer *fresh = nullptr;
        return GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageDynamic, 0, count, &fresh) ? fresh
                                                                                                 : nullptr;
    }
    // The old count is where the new vertices start: adding 24 to a buffer of 100 gives first =
    // 100 and a size of 124. The same number later shifts the indices.
    first = vb->GetVertexCount();
    return vb->Resize(first + count) ? vb : nullptr;
}

// Swaps the first and third element of every triangle of the range.
template <class Buffer> void GroupCombineFlipTriangles(Buffer *buffer, uint32_t first, uint32_t count)
{
    // A null buffer is allowed because the caller passes the colour buffer whether or not there is
    // one.
    if (buffer == nullptr || count < 3 ||
        !buffer->Lock(Buffer::kLockReadWrite, first, count, Buffer::kLockOptionNone))
        return;
    // Positions count from the start of the locked range. Elements 0 1 2 become 2 1 0, which
    // reverses the winding; a remainder of one or two stays as it is, so with a count of 7 the
    // loop handles 0 to 5 and leaves 6.
    for (uint32_t t = 0; t + 2 < count; t += 3)
        buffer->Swap(t, t + 2);
    buffer->Unlock();
}

// Brings the normals of the range back to length 1 after a placement that may have stretched them.
// Formats without normals are left alone, and so is the range when the lock fails.
void GroupCombineRenormalize(GFXVertexBuffer *vb, uint32_t first, uint32_t count)
{
    if (!vb->HasNormalInfos() ||
        !vb->Lock(GFXVertexBuffer::kLockReadWrite, first, count, GFXVertexBuffer::kLockOptionNone))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        Vector3 const n = vb->GetNormal(i);
        float const sq = n.x * n.x + n.y * n.y + n.z * n.z;
        // The bound is on the squared length, so a normal shorter than 0.00001 becomes zero
        // instead of being divided by almost nothing. Otherwise (0, 0, 2) has sq = 4 and k = 0.5
        // and ends as (0, 0, 1).
        if (sq <= 1e-10f)
            vb->SetNormal(i, 0.0f, 0.0f, 0.0f);
        else {
            float const k = 1.0f / std::sqrt(sq);
            vb->SetNormal(i, n.x * k, n.y * k, n.z * k);
        }
    }
    vb->Unlock();
}

// Bakes the instance's extra base-map offset and scale into the first
// texture coordinates of the range (the rotation is not applied).
void GroupCombineBakeUV(GFXVertexBuffer *vb, uint32_t first, uint32_t count, GFXMeshInstance const *instance,
                        uint32_t k)
{
    // Several parts can share one merged subset, so an offset or scale that belongs to one part
    // has to move into that part's vertices.
    if (!instance->HasOverriddenMaterialParameters() || !vb->HasTexCoordInfos(0))
        return;
    Vector2 const offset = instance->GetAdditionalBaseMapUVOffset(k);
    Vector2 const scale = instance->GetAdditionalBaseMapUVScale(k);
    Vector3 const rotation = instance->GetAdditionalBaseMapUVRotation(k);
    bool const moved =
        std::fabs(offset.x) > kGroupCombineEpsilon || std::fabs(offset.y) > kGroupCombineEpsilon;
    // The neutral scale is 1, where the neutral offset is 0, hence the subtraction here and not
    // above.
    bool const scaled =
        std::fabs(scale.x - 1.0f) > kGroupCombineEpsilon || std::fabs(scale.y - 1.0f) > kGroupCombineEpsilon;
    bool const turned = rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f;
    if ((!moved && !scaled && !turned) ||
        !vb->Lock(GFXVertexBuffer::kLockReadWrite, first, count, GFXVertexBuffer::kLockOptionNone))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        Vector2 const uv = vb->GetTexCoord(i, 0);
        // The scale goes first, then the offset: u = 0.5 with scale 2 and offset 0.25 gives 1.25,
        // where the other order would give 1.5.
        vb->SetTexCoord(i, 0, uv.x * scale.x + offset.x, uv.y * scale.y + offset.y);
    }
    vb->Unlock();
}

// Whether every index of the source names one of its own vertices: moved
// past the vertices already merged, an index that does not would name a
// vertex of another part or one the merged buffer lacks.
bool GroupCombineIndicesFit(GroupCombineSource const &src)
{
    // Without indices the vertices are drawn in their own order, so there is nothing that could
    // point outside.
    if (src.pIB == nullptr || src.pIB->GetIndexCount() == 0)
        return true;
    // A buffer that cannot be read counts as unfit: its subset is skipped rather than merged
    // unchecked.
    if (!src.pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    uint32_t const vertexCount = src.pVB->GetVertexCount();
    bool fit = true;
    // With 4 vertices the highest valid index is 3. An index of 4 merged at vertex 100 would
    // become 104, which belongs to the next part. The loop stops at the first misfit and still
    // reaches the unlock.
    for (uint32_t i = 0; fit && i < src.pIB->GetIndexCount(); ++i)
        fit = src.pIB->GetIndex(i) < vertexCount;
    src.pIB->Unlock();
    return fit;
}

// Appends one source subset to the new mesh, placed by `m`. False when a
// buffer cannot be made or grown.
bool GroupCombineAppend(GFXMesh *mesh, GFXMeshInstance *target, GroupCombineSource const &src,
                        GFXMeshInstance const *instance, uint32_t k, Matrix44 const &m, float det)
{
    // The buffers are made or grown first and filled afterwards, so a return for lack of memory
    // comes before the copying starts.
    uint32_t const j = GroupCombinePickSubset(mesh, target, src);
    GFXMeshSubset *subset = mesh->GetSubsetAt(j);
    if (subset == nullptr)
        return false;
    // Set at once, because GroupCombinePickSubset compares later sources with the material of the
    // instance. For a subset picked by a match this writes the material it already has.
    target->SetMaterial(j, src.pMaterial);

    uint32_t const count = src.pVB->GetVertexCount();
    uint32_t first = 0;
    bool created = false;
    GFXVertexBuffer *vb =
        GroupCombineGrowVB(subset->GetVB(), src.pVB->GetVertexFormat(), count, first, created);
    if (vb == nullptr)
        return false;
    // The release gives up the reference that came with creation and relies on the subset holding
    // its own from SetVB on. The colour and index buffers below follow the same pattern.
    if (created) {
        subset->SetVB(vb);
        vb->Release();
    }
    GFXVertexBuffer *colours = nullptr;
    // The colours grow by the vertex count of the mesh, not by their own count, so that colour i
    // keeps belonging to vertex i.
    if (src.pColorVB != nullptr) {
        uint32_t colourFirst = 0;
        colours =
            GroupCombineGrowVB(target->GetColorVB(j), GFXVertexBuffer::kFormatC, count, colourFirst, created);
        if (colours == nullptr)
            return false;
        if (created) {
            target->SetColorVB(j, colours);
            colours->Release();
        }
    }
    GFXIndexBuffer *ib = nullptr;
    uint32_t indexFirst = 0;
    uint32_t const indexCount = src.pIB != nullptr ? src.pIB->GetIndexCount() : 0;
    if (src.pIB != nullptr) {
        ib = subset->GetIB();
        if (ib == nullptr) {
            if (!GFXIndexBuffer::Create(src.pIB->GetIndexSize(), GFXIndexBuffer::kUsageDynamic, 0, indexCount,
                                        &ib))
                return false;
            subset->SetIB(ib);
            ib->Release();
        } else {
            indexFirst = ib->GetIndexCount();
            if (!ib->Resize(indexFirst + indexCount))
                return false;
        }
    }

    vb->CopyRange(src.pVB, 0, first, count, &m);
    GroupCombineBakeUV(vb, first, count, instance, k);
    if (colours != nullptr) {
        // The copy stays within both buffers: the source may hold fewer colours than the mesh has
        // vertices, or more. The colours go in at `first`, beside their vertices.
        uint32_t const n = src.pColorVB->GetVertexCount() < count ? src.pColorVB->GetVertexCount() : count;
        if (n > 0)
            colours->CopyRange(src.pColorVB, 0, first, n, nullptr);
    }
    // The indices are shifted by `first` on the way: index 2 of a part placed at vertex 100
    // becomes 102.
    if (ib != nullptr && indexCount > 0)
        ib->CopyRange(src.pIB, 0, indexFirst, indexCount, &first);

    // A negative determinant means the matrix mirrors the part, as a scale of (-1, 1, 1) with
    // determinant -1 does. Mirroring turns the winding of the triangles round, and the swap turns
    // it back.
    if (det < 0.0f) {
        if (ib != nullptr)
            GroupCombineFlipTriangles(ib, indexFirst, indexCount);
        else {
            // Without indices the winding lies in the order of the vertices themselves, so the
            // colours must be swapped in the same way to stay with them.
            GroupCombineFlipTriangles(vb, first, count);
            GroupCombineFlipTriangles(colours, first, count);
        }
    }
    // A mere move or rotation has determinant 1 and keeps the length of normals, so it skips this
    // pass. A uniform scale of 2 gives 8 and needs it; a plain mirror goes through it as well.
    if (std::fabs(det - 1.0f) >= kGroupCombineEpsilon)
        GroupCombineRenormalize(vb, first, count);
    return true;
}

// Buffers were dynamic while they grew; the merged mesh is drawn as it is.
void GroupCombineFinish(GFXMesh *mesh, GFXMeshInstance *target)
{
    for (uint32_t j = 0; j < mesh->GetSubsetCount(); ++j) {
        GFXMeshSubset *subset = mesh->GetSubsetAt(j);
        // A failed append is only logged, so a subset can arrive here without a vertex buffer.
        if (subset->GetVB() != nullptr)
            subset->GetVB()->ChangeUsage(GFXVertexBuffer::kUsageStatic);
        if (GFXVertexBuffer *colours = target->GetColorVB(j))
            colours->ChangeUsage(GFXVertexBuffer::kUsageStatic);
        if (GFXIndexBuffer *ib = subset->GetIB();
            ib != nullptr && ib->GetUsage() == GFXIndexBuffer::kUsageDynamic)
            ib->ChangeUsage(GFXIndexBuffer::kUsageStatic);
    }
}

} // namespace

// Goes over the sub-objects twice: the first pass only checks, the second merges. Once merging has
// begun, a subset that cannot be taken is logged and left out, and the result is still true.
bool Object::CombineObjectsGroup(Object *group, Object *target, String const &meshName, bool temporary)
{
    if (group == nullptr || target == nullptr || group == target)
        return false;
    // What is required depends on the mode: a temporary mesh ignores meshName but needs a runtime
    // target, a persistent one needs the name.
    if (temporary ? !target->IsRuntime() : meshName.IsEmpty()) {
        Log::WarningF(LogCategory::kNone, "Cannot combine group %u: %s", group->GetID(),
                      temporary ? "a temporary mesh needs a runtime target" : "the mesh has no name");
        return false;
    }
    ObjectGroupAttributes *groupAttributes = group->GetGroupAttributes();
    // The type is compared as a whole, so a group that is of another kind as well is refused.
    if (group->GetType() != kTypeGroup || groupAttributes == nullptr ||
        groupAttributes->GetSubObjectCount() == 0) {
        Log::WarningF(LogCategory::kNone, "Cannot combine group %u: it is not a group with sub-objects",
                      group->GetID());
        return false;
    }
    uint32_t const subCount = groupAttributes->GetSubObjectCount();
    uint32_t colliders = 0;
    bool anySensors = false;
    for (uint32_t i = 0; i < subCount; ++i) {
        Object const *sub = groupAttributes->GetSubObjectAt(i);
        // An empty slot is refused here too, which is why `sub` can be used without a null check
        // from this point on.
        if (char const *why = GroupCombineRefusal(sub)) {
            Log::WarningF(LogCategory::kNone, "Cannot combine group %u: it holds %s", group->GetID(), why);
            return false;
        }
        colliders += sub->IsKindOf(kTypeCollider) ? 1 : 0;
        ObjectSensorAttributes const *sensors = sub->GetSensorAttributes();
        anySensors = anySensors || (sensors != nullptr && sensors->GetSensorCount() > 0);
    }
    // Being a collider is a matter of the whole target, so it must be all or none: 0 or 5 out of 5
    // pass, 3 out of 5 do not.
    if (colliders != 0 && colliders != subCount) {
        Log::WarningF(LogCategory::kNone,
                      "Cannot combine group %u: only some of its sub-objects are colliders", group->GetID());
        return false;
    }

    // Must come before the loop below, which reads the global matrices of the group and its
    // sub-objects.
    group->Update(true);

    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *resource = nullptr;
    if (temporary)
        resource = factory->CreateTemporaryResource(Resource::kTypeMesh);
    else {
        Scene const *scene = target->GetScene();
        resource = factory->CreatePersistantResource(
            Resource::kTypeMesh, meshName, scene != nullptr ? scene->GetLoadedDataProfileName() : String());
    }
    if (resource == nullptr)
        return false;
    GFXMesh *mesh = static_cast<GFXMesh *>(resource);

    target->CreateAttributes(kTypeShape, true);
    ObjectShapeAttributes *shape = target->GetShapeAttributes();
    // The instance is bound to the mesh while the mesh is still empty. The appends then fill both
    // side by side: vertices and indices in the mesh, materials and colours in the instance.
    bool made = shape != nullptr && shape->CreateMeshInstance(mesh);
    if (made && anySensors) {
        target->CreateAttributes(kTypeSensor, true);
        made = target->GetSensorAttributes() != nullptr;
    }
    if (!made) {
        Log::WarningF(LogCategory::kNone, "Cannot combine group %u: the target's attributes cannot be made",
                      group->GetID());
        mesh->Release();
        return false;
    }
    GFXMeshInstance *instance = shape->GetMeshInstance();
    ObjectSensorAttributes *targetSensors = target->GetSensorAttributes();

    Matrix44 const &groupInverse = group->GetTransform().GetGlobalMatrixInv();
    for (uint32_t i = 0; i < subCount; ++i) {
        Object *sub = groupAttributes->GetSubObjectAt(i);
        // Takes part space to world space and then to group space. With an unturned, unscaled
        // group at x = 10 and a part at world x = 13, the part's origin lands at x = 3.
        Matrix44 const m = groupInverse * sub->GetTransform().GetGlobalMatrix();

        // Sensors come before the mesh test, so a part without a mesh still passes its sensors on,
        // placed by the same matrix.
        if (ObjectSensorAttributes const *sensors = sub->GetSensorAttributes();
            sensors != nullptr && anySensors)
            for (uint32_t s = 0; s < sensors->GetSensorCount(); ++s) {
                uint32_t index = 0;
                targetSensors->CreateSensor(index, sub, s, &m);
            }

        GFXMeshInstance const *source = sub->GetShapeAttributes()->GetMeshInstance();
        GFXMesh const *sourceMesh = source != nullptr ? source->GetMesh() : nullptr;
        if (sourceMesh == nullptr)
            continue;
        float const det = m.Determinant33();
        for (uint32_t k = 0; k < sourceMesh->GetSubsetCount(); ++k) {
            GroupCombineSource src;
            src.pSubset = sourceMesh->GetSubsetAt(k);
            src.pVB = src.pSubset->GetVB();
            // An empty source would otherwise open a merged subset with nothing in it.
            if (src.pVB == nullptr || src.pVB->GetVertexCount() == 0)
                continue;
            src.pIB = src.pSubset->HasIB() ? src.pSubset->GetIB() : nullptr;
            src.pColorVB = source->GetColorVB(k);
            src.pMaterial = source->GetMaterial(k);
            // Checked before a buffer grows, so a rejected subset leaves no trace in the merged
            // mesh.
            if (!GroupCombineIndicesFit(src)) {
                Log::WarningF(LogCategory::kNone,
                              "Combining group %u: subset %u of object %u names vertices it does not have: "
                              "skipped",
                              group->GetID(), k, sub->GetID());
                continue;
            }
            if (!GroupCombineAppend(mesh, instance, src, source, k, m, det))
                Log::WarningF(LogCategory::kNone,
                              "Combining group %u: out of memory for subset %u of object %u", group->GetID(),
                              k, sub->GetID());
        }
    }

    GroupCombineFinish(mesh, instance);
    // The count is either 0 or the number of sub-objects here, since mixed groups were refused
    // above.
    if (colliders != 0)
        target->CreateAttributes(kTypeCollider, true);
    // Has to wait until the last part is in, as the volumes depend on the merged vertices.
    mesh->ComputeBoundingVolumes();

    // The vertices are now relative to the group, so the target must stand where the group stands:
    // the part at x = 3 is back at 13 once the target is at 10. The values are relative to the
    // parent, so this holds when both objects have the same parent space.
    Transform const &from = group->GetTransform();
    Transform &to = target->GetTransform();
    to.SetTranslation(from.GetTranslation(Transform::kSpaceParent), Transform::kSpaceParent);
    to.SetRotation(from.GetRotation(Transform::kSpaceParent), Transform::kSpaceParent);
    to.SetScale(from.GetScale());
    target->Update(true);

    // Drops the reference from creation; from here the mesh lives through the target's mesh
    // instance.
    mesh->Release();
    return true;
}

} // namespace Tovarin::EngineCore
