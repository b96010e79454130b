#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// One subset of an object's shape mesh as static collision reads it: the
// subset's primitive kind and its vertex and index buffers, locked for
// reading by the source for as long as the description is used.
struct SceneCollisionMeshSubset
{
    bool bTriangleList = true;
    // The mesh's own null-area check already ran on this subset.
    bool bNullAreaChecked = false;
    bool bHasVertexBuffer = false;
    // Null when the vertex buffer could not be locked.
    unsigned char const *pVertices = nullptr;
    uint32_t iVertexCount = 0;
    uint32_t iVertexStride = 12;
    uint32_t iPositionOffset = 0;
    // Null when there is no index buffer or it could not be locked: the
    // vertices are then taken in order, three a triangle.
    unsigned char const *pIndices = nullptr;
    uint32_t iIndexCount = 0;
    uint32_t iIndexSize = 2;
};

// Reads the subsets of an object's shape mesh and the surface IDs of the
// materials of its mesh instance.
class SceneCollisionMeshSource
{
public:
    virtual ~SceneCollisionMeshSource() = default;
    // False when the object has no shape, mesh instance or mesh.
    virtual bool HasMesh(Object const *object) = 0;
    virtual char const *GetMeshName(Object const *object) = 0;
    virtual uint32_t GetSubsetCount(Object const *object) = 0;
    // False when the subset cannot be described at all.
    virtual bool GetSubset(Object const *object, uint32_t index, SceneCollisionMeshSubset &subset) = 0;
    // Called once the description of GetSubset is no longer used.
    virtual void ReleaseSubset(Object const *, uint32_t) {}
    // False when the mesh instance has no material at that subset index.
    virtual bool GetSubsetSurfaceID(Object const *object, uint32_t index, unsigned char &surfaceID) = 0;
};

// Reads the chunks of a scene's terrain.
class SceneCollisionTerrainSource
{
public:
    virtual ~SceneCollisionTerrainSource() = default;
    virtual bool IsCollider() = 0;
    virtual uint32_t GetChunkCount() = 0;
    virtual bool HasHeightData(uint32_t chunk) = 0;
    // Height samples per side.
    virtual uint32_t GetResolution(uint32_t chunk) = 0;
    // The height of sample i (samples are held column by column).
    virtual float GetHeight(uint32_t chunk, uint32_t sample) = 0;
    // Bounding box maximum x minus minimum x.
    virtual float GetExtentX(uint32_t chunk) = 0;
    // Global translation of the chunk's node object.
    virtual Vector3 GetNodeTranslation(uint32_t chunk) = 0;
};

} // namespace Tovarin::EngineCore
