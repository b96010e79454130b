#pragma once

#include "scene/SceneCollisionSources.h"

namespace Tovarin::EngineCore {

class GFXIndexBuffer;
class GFXMesh;
class GFXMeshSubset;
class GFXVertexBuffer;

// The engine's own reading of shape meshes for static collision: the
// subsets of the mesh of an object's shape mesh instance, their buffers
// locked for reading while the manager copies them, and the surface IDs
// of the instance's materials.
class SceneShapeCollisionSource : public SceneCollisionMeshSource
{
public:
    bool HasMesh(Object const *object) override;
    char const *GetMeshName(Object const *object) override;
    uint32_t GetSubsetCount(Object const *object) override;
    bool GetSubset(Object const *object, uint32_t index, SceneCollisionMeshSubset &subset) override;
    void ReleaseSubset(Object const *object, uint32_t index) override;
    bool GetSubsetSurfaceID(Object const *object, uint32_t index, unsigned char &surfaceID) override;

private:
    static GFXMesh *Mesh(Object const *object);
    static GFXMeshSubset *Subset(Object const *object, uint32_t index);

    // The buffers GetSubset locked, unlocked by ReleaseSubset.
    GFXVertexBuffer *pLockedVB = nullptr;
    GFXIndexBuffer *pLockedIB = nullptr;
};

} // namespace Tovarin::EngineCore
