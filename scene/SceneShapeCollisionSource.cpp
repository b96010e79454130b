/*
 * Turns an object into mesh data for static collision by walking from the object to its shape
 * attributes, mesh instance, mesh and subset; a null on the way ends the walk. GetSubset fills the
 * caller's description and may lock a vertex and an index buffer, which ReleaseSubset unlocks. The
 * locked pair lives in two members, so one subset is open at a time and ReleaseSubset must come
 * before the next GetSubset. Surface IDs come from the mesh instance's materials, not from the
 * mesh.
 */
#include "scene/SceneShapeCollisionSource.h"

#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"

namespace Tovarin::EngineCore {

namespace {

GFXMeshInstance *SceneShapeCollisionInstance(Object const *object)
{
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

} // namespace

GFXMesh *SceneShapeCollisionSource::Mesh(Object const *object)
{
    GFXMeshInstance const *instance = SceneShapeCollisionInstance(object);
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

GFXMeshSubset *SceneShapeCollisionSource::Subset(Object const *object, uint32_t index)
{
    GFXMesh const *mesh = Mesh(object);
    return mesh != nullptr && index < mesh->GetSubsetCount() ? mesh->GetSubsetAt(index) : nullptr;
}

bool SceneShapeCollisionSource::HasMesh(Object const *object) { return Mesh(object) != nullptr; }

char const *SceneShapeCollisionSource::GetMeshName(Object const *object)
{
    GFXMesh const *mesh = Mesh(object);
    return mesh != nullptr ? mesh->GetName().GetBuffer() : nullptr;
}

uint32_t SceneShapeCollisionSource::GetSubsetCount(Object const *object)
{
    GFXMesh const *mesh = Mesh(object);
    return mesh != nullptr ? mesh->GetSubsetCount() : 0;
}

// True says just that the subset exists. Another primitive type, a missing vertex buffer or a
// failed lock still gives true, and the caller must look at the fields filled so far.
bool SceneShapeCollisionSource::GetSubset(Object const *object, uint32_t index, SceneCollisionMeshSubset &out)
{
    GFXMeshSubset const *subset = Subset(object, index);
    if (subset == nullptr)
        return false;
    out = SceneCollisionMeshSubset();
    out.bTriangleList = subset->GetPrimitiveType() == GFXMeshSubset::kPrimitiveTriangleList;
    out.bNullAreaChecked = !subset->HasNullAreaPolygons();
    GFXVertexBuffer *vb = subset->GetVB();
    out.bHasVertexBuffer = vb != nullptr;
    if (!out.bTriangleList || vb == nullptr)
        return true;
    // An empty buffer is left unlocked: the caller reports it.
    out.iVertexCount = vb->GetVertexCount();
    // A negative position offset must stop here, since the cast to uint32_t below would turn -1
    // into 4294967295.
    if (out.iVertexCount == 0 || vb->GetPositionOffset() < 0)
        return true;
    if (!vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return true;
    // Recorded after the lock has succeeded, so ReleaseSubset does not unlock a buffer that was
    // not locked here.
    pLockedVB = vb;
    out.pVertices = vb->GetLockedData(0);
    out.iVertexStride = vb->GetVertexSize();
    out.iPositionOffset = uint32_t(vb->GetPositionOffset());
    GFXIndexBuffer *ib = subset->GetIB(0);
    // An index buffer that is missing, empty or cannot be locked leaves the index fields at their
    // reset values; the vertices stay filled in.
    if (ib != nullptr && ib->GetIndexCount() > 0 &&
        ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        pLockedIB = ib;
        out.pIndices = ib->GetLockedData(0);
        out.iIndexCount = ib->GetIndexCount();
        out.iIndexSize = ib->GetIndexSize();
    }
    return true;
}

void SceneShapeCollisionSource::ReleaseSubset(Object const *, uint32_t)
{
    // Either pointer may be null, for instance when just the vertex buffer was locked. Both are
    // cleared afterwards, so a second call unlocks nothing.
    if (pLockedIB != nullptr)
        pLockedIB->Unlock();
    if (pLockedVB != nullptr)
        pLockedVB->Unlock();
    pLockedIB = nullptr;
    pLockedVB = nullptr;
}

bool SceneShapeCollisionSource::GetSubsetSurfaceID(Object const *object, uint32_t index,
                                                   unsigned char &surfaceID)
{
    GFXMeshInstance const *instance = SceneShapeCollisionInstance(object);
    GFXMaterial const *material = instance != nullptr ? instance->GetMaterial(index) : nullptr;
    if (material == nullptr)
        return false;
    surfaceID = material->GetSurfaceID();
    return true;
}

} // namespace Tovarin::EngineCore
