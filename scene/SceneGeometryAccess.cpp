/*
 * Answers questions about an object's mesh data and a scene's terrain through one replaceable
 * interface. Object queries walk from the object to its shape attributes, mesh instance, mesh and
 * subset, and a null link on the way yields an empty result instead of a dereference. Terrain
 * queries guard the scene's terrain pointer in the same way. Callers reach the current
 * implementation through Get, and Install changes which one that is for the whole program.
 */
#include "scene/SceneGeometryAccess.h"

#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// Reads shape objects' mesh instances and the scene's terrain chunks.
class SceneMeshGeometryAccess : public SceneGeometryAccess
{
public:
    bool HasMesh(Object const *object) const override { return Mesh(object) != nullptr; }
    uint32_t GetSubsetCount(Object const *object) const override
    {
        GFXMesh const *mesh = Mesh(object);
        return mesh != nullptr ? mesh->GetSubsetCount() : 0;
    }
    GFXVertexBuffer *GetSubsetVB(Object const *object, uint32_t i) const override
    {
        GFXMeshSubset const *subset = Subset(object, i);
        return subset != nullptr ? subset->GetVB() : nullptr;
    }
    // Exposes only the index buffer at position 0 of the subset.
    GFXIndexBuffer *GetSubsetIB(Object const *object, uint32_t i) const override
    {
        GFXMeshSubset const *subset = Subset(object, i);
        return subset != nullptr ? subset->GetIB(0) : nullptr;
    }
    // Tests option as a bit mask: with options 0b0101, a mask of 0b0110 gives true because one
    // shared bit is enough, while a mask of 0 gives false.
    bool GetRenderOption(Object const *object, uint32_t option) const override
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr && (instance->GetRenderOptions() & option) != 0;
    }
    // A result of 0 can mean either an empty mask or an object without a mesh instance.
    uint16_t GetLightMask(Object const *object) const override
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr ? instance->GetLightMask().GetBits() : 0;
    }
    GFXMaterial *GetMaterial(Object const *object, uint32_t i) const override
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr ? instance->GetMaterial(i) : nullptr;
    }
    GFXVertexBuffer *GetColorVB(Object const *object, uint32_t i) const override
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr ? instance->GetColorVB(i) : nullptr;
    }
    GFXVertexBuffer *GetLightMapVB(Object const *object, uint32_t i) const override
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr ? instance->GetLightMapVB(i) : nullptr;
    }
    // Without a mesh instance the call does nothing, and the caller gets no signal that vb was not
    // stored.
    void SetLightMapVB(Object *object, uint32_t i, GFXVertexBuffer *vb) override
    {
        if (GFXMeshInstance *instance = Instance(object))
            instance->SetLightMapVB(i, vb);
    }
    void SetLightMapTexture(Object *object, GFXTexture *texture) override
    {
        if (GFXMeshInstance *instance = Instance(object))
            instance->SetLightMapTexture(texture);
    }

    uint32_t GetTerrainChunkCount(Scene const &scene) const override
    {
        return scene.GetTerrain() != nullptr ? scene.GetTerrain()->GetChunkCount() : 0;
    }
    Box GetTerrainChunkBoundingBox(Scene const &scene, uint32_t chunk) const override
    {
        Terrain const *terrain = scene.GetTerrain();
        // The null test must come first, since the range test dereferences terrain. With 4 chunks,
        // indices 0 to 3 are looked up and 4 gives a default Box.
        return terrain != nullptr && chunk < terrain->GetChunkCount() ? terrain->GetChunkBoundingBoxAt(chunk)
                                                                      : Box();
    }
    Box GetTerrainBoundingBox(Scene const &scene) const override
    {
        return scene.GetTerrain() != nullptr ? scene.GetTerrain()->GetBoundingBox() : Box();
    }
    float GetTerrainVertexHeight(Scene const &scene, float x, float z) const override
    {
        Terrain const *terrain = scene.GetTerrain();
        // The 0.0f fallback cannot be told apart from a real height of zero.
        return terrain != nullptr ? terrain->GetChunkTree().GetVertexHeight(x, z, true) : 0.0f;
    }
    void UpdateTerrainNodesSectors(Scene &scene) override
    {
        if (Terrain *terrain = scene.GetTerrain())
            terrain->GetChunkTree().UpdateNodesSectors();
    }

private:
    // Shared first step of the object lookups. It takes a const object but returns a mutable
    // instance, which lets the const getters and the light map setters use the same path.
    static GFXMeshInstance *Instance(Object const *object)
    {
        ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
        return shape != nullptr ? shape->GetMeshInstance() : nullptr;
    }
    static GFXMesh *Mesh(Object const *object)
    {
        GFXMeshInstance const *instance = Instance(object);
        return instance != nullptr ? instance->GetMesh() : nullptr;
    }
    static GFXMeshSubset *Subset(Object const *object, uint32_t i)
    {
        GFXMesh const *mesh = Mesh(object);
        return mesh != nullptr ? mesh->GetSubsetAt(i) : nullptr;
    }
};

SceneMeshGeometryAccess oSceneGeometryDefaultAccess;
// Starts at the built-in implementation, so Get has a valid target before any Install call.
SceneGeometryAccess *pSceneGeometryAccess = &oSceneGeometryDefaultAccess;

} // namespace

SceneGeometryAccess &SceneGeometryAccess::Get() { return *pSceneGeometryAccess; }

// Passing null restores the built-in implementation. Only the pointer is kept, so an installed
// object must stay alive until it is replaced, and references obtained earlier from Get still
// refer to the previous one.
void SceneGeometryAccess::Install(SceneGeometryAccess *access)
{
    pSceneGeometryAccess = access != nullptr ? access : &oSceneGeometryDefaultAccess;
}

} // namespace Tovarin::EngineCore
