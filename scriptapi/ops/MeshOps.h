#pragma once

#include "foundation/Box.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXIndexBuffer;
class GFXMesh;
class GFXMeshSubset;
class GFXVertexBuffer;

// The operations of the script mesh package on mesh resources, shared by
// its faces: subsets, their vertex buffer and index buffer levels, locks,
// single vertices and indices read and written through a lock, bounding
// volumes, normals, tangents, morphing and triangle sorting. A null mesh,
// a subset index not below the count or a missing buffer make every
// operation do nothing and answer its neutral value.
class MeshOps
{
public:
    // The smoothing angle, in whole degrees, from which normals are
    // averaged rather than made per face.
    static constexpr float kAverageNormalsAngle = 179.0f;
    static constexpr float kDegreesToRadians = 0.01745329238474369f;

    // What a morph moves.
    enum MorphKind : uint8_t
    {
        eMorphPositions,
        eMorphPositionsAbsolute,
        eMorphNormals,
        eMorphTangents,
    };

    static GFXMeshSubset *GetSubset(GFXMesh const *mesh, uint32_t subset);
    static GFXVertexBuffer *GetVertexBuffer(GFXMesh const *mesh, uint32_t subset);
    // The buffer of a level: 0 the base index buffer, k the level-of-detail
    // entry k - 1; null above the subset's level-of-detail count or where
    // the level has no buffer.
    static GFXIndexBuffer *GetIndexBuffer(GFXMesh const *mesh, uint32_t subset, uint32_t level);

    static uint32_t GetSubsetCount(GFXMesh const *mesh);
    static uint32_t GetSubsetVertexCount(GFXMesh const *mesh, uint32_t subset);
    static uint32_t GetSubsetIndexCount(GFXMesh const *mesh, uint32_t subset, uint32_t level);
    // 1 + the level-of-detail count with a base index buffer, 0 without.
    static uint32_t GetSubsetLODCount(GFXMesh const *mesh, uint32_t subset);
    static bool AddSubset(GFXMesh *mesh);
    static void RemoveSubset(GFXMesh *mesh, uint32_t subset);

    // A new vertex buffer of `count` zeroed vertices (position, normal and
    // one texture coordinate set), static, replacing the subset's.
    static bool CreateSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t count);
    static void DestroySubsetVertexBuffer(GFXMesh *mesh, uint32_t subset);
    // A new index buffer of `count` zeroed indices of `indexSize` bytes for
    // a level: the base buffer for 0, a new level-of-detail entry for the
    // next level, else the replacement of an entry's buffer and threshold.
    static bool CreateSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level, uint32_t count,
                                        uint8_t indexSize, float threshold);
    // Empties one level; an emptied entry keeps its place with the
    // threshold 0.
    static void DestroySubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level);
    // Drops every index buffer; with `unindex` the vertices are first
    // spread out in index order.
    static void DestroySubsetIndexBuffers(GFXMesh *mesh, uint32_t subset, bool unindex);

    // The whole buffer, in a mode stored as given.
    static bool LockSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset, uint8_t mode);
    static void UnlockSubsetVertexBuffer(GFXMesh *mesh, uint32_t subset);
    static bool LockSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level, uint8_t mode);
    static void UnlockSubsetIndexBuffer(GFXMesh *mesh, uint32_t subset, uint32_t level);
    static void SetSubsetVertexBufferDynamic(GFXMesh *mesh, uint32_t subset, bool dynamic);
    static bool IsSubsetVertexBufferDynamic(GFXMesh const *mesh, uint32_t subset);
    static void SetSubsetIndexBufferDynamic(GFXMesh *mesh, uint32_t subset, uint32_t level, bool dynamic);
    static bool IsSubsetIndexBufferDynamic(GFXMesh const *mesh, uint32_t subset, uint32_t level);
    // The buffer's usage switched between static and dynamic.
    static void SetBufferDynamic(GFXVertexBuffer *buffer, bool dynamic);
    static bool IsBufferDynamic(GFXVertexBuffer const *buffer);

    // Where `bytes` bytes at `offset` of a vertex lie in the buffer's
    // locked range; null when the buffer is absent or unlocked, the vertex
    // is not within the lock, or the offset is negative (an attribute the
    // format lacks).
    static unsigned char *GetLockedVertexBytes(GFXVertexBuffer const *buffer, uint32_t vertex, int offset,
                                               uint32_t bytes);
    // Single vertices of the locked vertex buffer: false (and nothing
    // touched) where the attribute cannot be reached. Texture coordinate
    // sets are the low 8 bits of `set`.
    static bool SetVertexPosition(GFXMesh *mesh, uint32_t subset, uint32_t vertex, Vector3 const &p);
    static bool GetVertexPosition(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, Vector3 &p);
    static bool SetVertexNormal(GFXMesh *mesh, uint32_t subset, uint32_t vertex, Vector3 const &n);
    static bool GetVertexNormal(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, Vector3 &n);
    static bool SetVertexTexCoord(GFXMesh *mesh, uint32_t subset, uint32_t vertex, uint32_t set, float u,
                                  float v);
    static bool GetVertexTexCoord(GFXMesh const *mesh, uint32_t subset, uint32_t vertex, uint32_t set,
                                  float &u, float &v);
    // Single indices of a level's locked buffer; false below the level's
    // index count only when the buffer is not locked over the index.
    static bool SetIndexValue(GFXMesh *mesh, uint32_t subset, uint32_t level, uint32_t index, uint32_t value);
    static bool GetIndexValue(GFXMesh const *mesh, uint32_t subset, uint32_t level, uint32_t index,
                              uint32_t &value);

    // The box stored as given, the mesh's volumes made from its subsets'
    // boxes, and the objects showing the mesh told.
    static void SetSubsetBoundingBox(GFXMesh *mesh, uint32_t subset, Box const &box);
    // Every box and the sphere computed from the vertices, and the objects
    // showing the mesh told.
    static void UpdateBoundingVolumes(GFXMesh *mesh);
    // Marks out of date the bounding volumes of the shapes showing the mesh
    // in the scenes of the current game's local players.
    static void InvalidateShowingObjects(GFXMesh const *mesh);
    // Rounded to whole degrees: from 179 averaged at shared positions with
    // the indices kept, else flat normals on an unindexed subset smoothed
    // within the angle.
    static void ComputeSubsetVertexNormals(GFXMesh *mesh, uint32_t subset, float degrees);
    static void ComputeSubsetVertexTangents(GFXMesh *mesh, uint32_t subset);
    static void Morph(MorphKind kind, GFXMesh *mesh, uint32_t subset, GFXMesh *base, uint32_t baseSubset,
                      GFXMesh *target, uint32_t targetSubset, float value);
    static void SortSubsetIndexBuffers(GFXMesh *mesh, uint32_t subset, Vector3 const &axis);

    // The loaded mesh of that name under the kernel's data profile, not
    // loading anything; null when it is not loaded. No reference is kept
    // for the caller.
    static GFXMesh *FindLoadedMesh(String const &name);
};

} // namespace Tovarin::EngineCore
