/*
 * Reaches an object's mesh, skeleton and per-vertex colours through its shape attributes and the
 * mesh instance they hold. Lookups go object, attributes, instance, mesh, and a missing link gives
 * a neutral result such as null, 0 or an empty string; just the two calls that install a mesh
 * create missing attributes or a missing instance. Colour buffers belong to the instance, one for
 * each subset, beside the mesh's own vertex buffers. To read or write colours, create the buffer,
 * lock it, access vertices and then unlock it. Nothing is cached here, so each call walks the
 * chain again.
 */
#include "scriptapi/ops/ShapeOps.h"

#include "files/ResourceFactory.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneLightmapManager.h"
#include "scriptapi/ops/MeshOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The object's shape attributes, made when it has none; null when they
// cannot be had.
ObjectShapeAttributes *ShapeAttributesMade(Object *object)
{
    if (object->GetShapeAttributes() == nullptr)
        object->CreateShapeAttributes();
    // Read again rather than assumed, because the creation above may leave the object without
    // attributes.
    return object->GetShapeAttributes();
}

// Skinning data hangs on the instance while the skeleton below comes from the mesh, so an object
// can have a skeleton name and still report 0 joints.
GFXSkinningData *ShapeSkinning(Object const *object)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    return instance != nullptr ? instance->GetSkinningData() : nullptr;
}

GFXSkeleton *ShapeSkeleton(Object const *object)
{
    GFXMesh const *mesh = ShapeOps::GetMesh(object);
    return mesh != nullptr ? mesh->GetSkeleton() : nullptr;
}

// The bytes of a vertex's colour in the locked colour buffer, or null.
unsigned char *ShapeColorBytes(Object const *object, uint32_t subset, uint32_t vertex)
{
    // The offset is where the colour lies within one vertex, and 4 is the number of bytes the
    // caller will touch from there.
    GFXVertexBuffer const *vb = ShapeOps::GetColorBuffer(object, subset);
    return vb != nullptr ? MeshOps::GetLockedVertexBytes(vb, vertex, vb->GetColorOffset(), 4) : nullptr;
}

} // namespace

GFXMeshInstance *ShapeOps::GetMeshInstance(Object const *object)
{
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

GFXMesh *ShapeOps::GetMesh(Object const *object)
{
    GFXMeshInstance const *instance = GetMeshInstance(object);
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

void ShapeOps::SetMeshOpacity(Object const *object, float opacity)
{
    if (GFXMeshInstance *instance = GetMeshInstance(object))
        instance->SetOpacity(opacity);
}

// Without an instance this reads 0, the same as a fully transparent mesh, so callers that must
// tell them apart have to check for the instance.
float ShapeOps::GetMeshOpacity(Object const *object)
{
    GFXMeshInstance const *instance = GetMeshInstance(object);
    return instance != nullptr ? instance->GetOpacity() : 0.0f;
}

String ShapeOps::GetMeshName(Object const *object)
{
    GFXMesh const *mesh = GetMesh(object);
    return mesh != nullptr ? mesh->GetName() : String();
}

uint32_t ShapeOps::GetMeshTriangleCount(Object const *object)
{
    GFXMesh const *mesh = GetMesh(object);
    uint32_t count = 0;
    for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset const *subset = mesh->GetSubsetAt(i);
        GFXIndexBuffer const *ib = subset->GetIB(0);
        GFXVertexBuffer const *vb = subset->GetVB();
        // Corners come from index buffer 0 when there is one, otherwise the vertices are taken as
        // an unindexed triangle list.
        uint32_t const corners = ib != nullptr   ? ib->GetIndexCount()
                                 : vb != nullptr ? vb->GetVertexCount()
                                                 : 0;
        // Divided per subset, so leftover corners are dropped and never join those of the next
        // subset: 36 indices in one and 8 bare vertices in another give 12 + 2 = 14.
        count += corners / 3;
    }
    return count;
}

uint32_t ShapeOps::GetMeshVertexCount(Object const *object)
{
    GFXMesh const *mesh = GetMesh(object);
    uint32_t count = 0;
    for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i)
        count += MeshOps::GetSubsetVertexCount(mesh, i);
    return count;
}

String ShapeOps::GetSkeletonName(Object const *object)
{
    GFXSkeleton const *skeleton = ShapeSkeleton(object);
    return skeleton != nullptr ? skeleton->GetName() : String();
}

uint32_t ShapeOps::GetSkeletonJointCount(Object const *object)
{
    GFXSkinningData const *skinning = ShapeSkinning(object);
    return skinning != nullptr ? skinning->GetJointsCount() : 0;
}

String ShapeOps::GetSkeletonJointNameAt(Object const *object, uint32_t joint)
{
    GFXSkinningData const *skinning = ShapeSkinning(object);
    GFXSkeleton const *skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    // Joint numbers are eight bits wide here, so just the low byte counts: 258 asks for joint 2.
    // The range check below tests the narrowed index.
    uint8_t const index = uint8_t(joint);
    if (skeleton == nullptr || index >= skeleton->GetJointsCount())
        return String();
    return skeleton->GetJointNameAt(index);
}

// The returned mesh is borrowed: the instance keeps it alive, and the caller must not release it.
// Cloning applies just when an instance with a mesh already exists; otherwise the new mesh is
// installed as it was created.
GFXMesh *ShapeOps::CreateRuntimeMesh(Object *object, bool cloneExisting)
{
    if (object == nullptr)
        return nullptr;
    ObjectShapeAttributes *shape = ShapeAttributesMade(object);
    if (shape == nullptr)
        return nullptr;
    auto *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
    if (mesh == nullptr)
        return nullptr;
    bool shown = true;
    if (GFXMeshInstance *instance = shape->GetMeshInstance()) {
        // The copy must come before SetMesh, which replaces the mesh that is being copied from.
        if (cloneExisting && instance->GetMesh() != nullptr)
            mesh->Copy(instance->GetMesh());
        instance->SetMesh(mesh);
    } else
        shown = shape->CreateMeshInstance(mesh);
    // The instance now holds the only reference; a mesh no instance took
    // goes here.
    mesh->Release();
    return shown ? mesh : nullptr;
}

// Unlike CreateRuntimeMesh, no reference is released here, so whatever reference the caller holds
// stays its own to release.
bool ShapeOps::SetMesh(Object *object, GFXMesh *mesh)
{
    if (object == nullptr || mesh == nullptr)
        return false;
    ObjectShapeAttributes *shape = ShapeAttributesMade(object);
    if (shape == nullptr)
        return false;
    if (GFXMeshInstance *instance = shape->GetMeshInstance()) {
        instance->SetMesh(mesh);
        return true;
    }
    return shape->CreateMeshInstance(mesh);
}

GFXVertexBuffer *ShapeOps::GetColorBuffer(Object const *object, uint32_t subset)
{
    GFXMeshInstance const *instance = GetMeshInstance(object);
    return instance != nullptr ? instance->GetColorVB(subset) : nullptr;
}

uint32_t ShapeOps::GetColorCount(Object const *object, uint32_t subset)
{
    GFXVertexBuffer const *vb = GetColorBuffer(object, subset);
    return vb != nullptr ? vb->GetVertexCount() : 0;
}

bool ShapeOps::CreateColorBuffer(Object const *object, uint32_t subset)
{
    GFXMeshInstance *instance = GetMeshInstance(object);
    // A vertex buffer found here comes from the instance's own mesh, so passing the check below
    // also means that the instance is not null.
    GFXVertexBuffer const *vertices = MeshOps::GetVertexBuffer(GetMesh(object), subset);
    if (vertices == nullptr)
        return false;
    GFXVertexBuffer *colours = nullptr;
    bool const made = GFXVertexBuffer::Create(GFXVertexBuffer::kFormatC, GFXVertexBuffer::kUsageStatic, 0,
                                              vertices->GetVertexCount(), &colours);
    if (made)
        instance->SetColorVB(subset, colours);
    // The instance may refuse the subset index, and reading the buffer back is how that shows.
    // Compare before the release below, which would destroy a refused buffer.
    bool const installed = made && instance->GetColorVB(subset) == colours;
    if (colours != nullptr)
        colours->Release();
    return installed;
}

void ShapeOps::DestroyColorBuffer(Object const *object, uint32_t subset)
{
    // A subset can be found just through an instance's mesh, which is why the instance is used
    // below without its own null check.
    if (MeshOps::GetSubset(GetMesh(object), subset) != nullptr)
        GetMeshInstance(object)->SetColorVB(subset, nullptr);
}

// Must succeed before SetColor, GetColor or SetColors, which work on the locked bytes. The mode
// number is cast as it is, with no range check.
bool ShapeOps::LockColorBuffer(Object const *object, uint32_t subset, uint8_t mode)
{
    GFXVertexBuffer *vb = GetColorBuffer(object, subset);
    return vb != nullptr && vb->Lock(GFXVertexBuffer::LockMode(mode), 0, 0, GFXVertexBuffer::kLockOptionNone);
}

void ShapeOps::UnlockColorBuffer(Object const *object, uint32_t subset)
{
    if (GFXVertexBuffer *vb = GetColorBuffer(object, subset))
        vb->Unlock();
}

bool ShapeOps::SetColor(Object const *object, uint32_t subset, uint32_t vertex, uint8_t const rgba[4])
{
    unsigned char *at = ShapeColorBytes(object, subset, vertex);
    if (at != nullptr)
        std::memcpy(at, rgba, 4);
    return at != nullptr;
}

// On failure the caller's array keeps its old contents, so check the result before using it.
bool ShapeOps::GetColor(Object const *object, uint32_t subset, uint32_t vertex, uint8_t rgba[4])
{
    unsigned char const *at = ShapeColorBytes(object, subset, vertex);
    if (at != nullptr)
        std::memcpy(rgba, at, 4);
    return at != nullptr;
}

void ShapeOps::SetColorBufferDynamic(Object const *object, uint32_t subset, bool dynamic)
{
    MeshOps::SetBufferDynamic(GetColorBuffer(object, subset), dynamic);
}

bool ShapeOps::IsColorBufferDynamic(Object const *object, uint32_t subset)
{
    return MeshOps::IsBufferDynamic(GetColorBuffer(object, subset));
}

bool ShapeOps::ComputeColors(Object const *object, uint32_t subset)
{
    Scene *scene = object != nullptr ? object->GetScene() : nullptr;
    if (scene == nullptr || MeshOps::GetSubset(GetMesh(object), subset) == nullptr)
        return false;
    SceneLightmapManager *lightmaps = scene->GetLightmapManager();
    return lightmaps != nullptr && lightmaps->ComputeVertexColors(object->GetID(), subset);
}

// Returns how many vertices were written, counted from the first; it stops at the first vertex
// that has no locked bytes, and colours already written stay.
uint32_t ShapeOps::SetColors(Object const *object, uint32_t subset, uint32_t first, uint32_t count,
                             uint32_t stride, void const *source)
{
    GFXVertexBuffer const *vb = GetColorBuffer(object, subset);
    if (source == nullptr || vb == nullptr)
        return 0;
    auto const *bytes = static_cast<unsigned char const *>(source);
    // The stride is rounded down to a multiple of 4, so 18 steps by 16 bytes, and a stride below 4
    // gives every vertex the first source word.
    size_t const step = stride & ~3u;
    uint32_t written = 0;
    for (; written < count; ++written) {
        uint32_t const vertex = first + written;
        // The comparison catches 32-bit wraparound: with first at 0xFFFFFFFF the second vertex
        // would become 0, and the loop ends instead of writing to the start of the buffer.
        unsigned char *at =
            vertex >= first ? MeshOps::GetLockedVertexBytes(vb, vertex, vb->GetColorOffset(), 4) : nullptr;
        if (at == nullptr)
            break;
        uint32_t word = 0;
        // Copied bytewise because the source need not be aligned for a 32-bit read.
        std::memcpy(&word, bytes + step * written, 4);
        // Each source colour is a 32-bit number with red in the top byte, so 0x11223344 is stored
        // as the bytes 11, 22, 33, 44 whatever the machine's byte order.
        unsigned char const rgba[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                                       uint8_t(word)};
        std::memcpy(at, rgba, 4);
    }
    return written;
}

} // namespace Tovarin::EngineCore
