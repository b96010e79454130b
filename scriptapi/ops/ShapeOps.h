#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXMesh;
class GFXMeshInstance;
class GFXVertexBuffer;
class Object;

// The operations of the script shape package on the mesh an object shows,
// shared by its faces: the mesh instance's opacity, the mesh's name and
// counts, its skeleton, runtime meshes, and the instance's per-subset
// vertex colour buffers. No object, no shape attributes or no mesh
// instance make every operation do nothing and answer its neutral value.
class ShapeOps
{
public:
    // The object's mesh instance; null for no object, an object without
    // shape attributes or attributes without an instance.
    static GFXMeshInstance *GetMeshInstance(Object const *object);
    // The mesh the object's instance shows, or null.
    static GFXMesh *GetMesh(Object const *object);

    static void SetMeshOpacity(Object const *object, float opacity);
    static float GetMeshOpacity(Object const *object);
    // Empty without a mesh.
    static String GetMeshName(Object const *object);
    // Each subset's index count (or vertex count when unindexed) divided by
    // three, summed.
    static uint32_t GetMeshTriangleCount(Object const *object);
    static uint32_t GetMeshVertexCount(Object const *object);
    static String GetSkeletonName(Object const *object);
    static uint32_t GetSkeletonJointCount(Object const *object);
    // The joint is the low 8 bits of `joint`; empty past the count.
    static String GetSkeletonJointNameAt(Object const *object, uint32_t joint);

    // Gives the object a new mesh of its own, empty or a copy of the one it
    // shows, making shape attributes and an instance where needed; the
    // instance holds the only reference. Null when it could not.
    static GFXMesh *CreateRuntimeMesh(Object *object, bool cloneExisting);
    // Puts the mesh on the object; true when the object then shows it.
    static bool SetMesh(Object *object, GFXMesh *mesh);

    // The colour buffer of a subset on the object's instance, or null.
    static GFXVertexBuffer *GetColorBuffer(Object const *object, uint32_t subset);
    static uint32_t GetColorCount(Object const *object, uint32_t subset);
    // A new zeroed colour buffer with as many colours as the subset has
    // vertices, replacing any other.
    static bool CreateColorBuffer(Object const *object, uint32_t subset);
    static void DestroyColorBuffer(Object const *object, uint32_t subset);
    static bool LockColorBuffer(Object const *object, uint32_t subset, uint8_t mode);
    static void UnlockColorBuffer(Object const *object, uint32_t subset);
    // One colour, red, green, blue and alpha bytes, through the lock; false
    // (nothing touched) when the vertex is not within the locked buffer.
    static bool SetColor(Object const *object, uint32_t subset, uint32_t vertex, uint8_t const rgba[4]);
    static bool GetColor(Object const *object, uint32_t subset, uint32_t vertex, uint8_t rgba[4]);
    static void SetColorBufferDynamic(Object const *object, uint32_t subset, bool dynamic);
    static bool IsColorBufferDynamic(Object const *object, uint32_t subset);
    // The colours computed from the lights of the object's scene.
    static bool ComputeColors(Object const *object, uint32_t subset);
    // Writes `count` colours from `source` into vertices `first` onward of
    // the locked colour buffer. Each source colour is a 32-bit word in the
    // host's order, red in its top byte and alpha in its bottom one; words
    // lie `stride` bytes apart, the stride taken as a multiple of 4 (0
    // writes one colour to every vertex). Writing stops at the first vertex
    // beyond the lock, so no source word past it is read. The number of
    // colours written.
    static uint32_t SetColors(Object const *object, uint32_t subset, uint32_t first, uint32_t count,
                              uint32_t stride, void const *source);
};

} // namespace Tovarin::EngineCore
