#pragma once

#include "foundation/Box.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXIndexBuffer;
class GFXMaterial;
class GFXTexture;
class GFXVertexBuffer;
class Object;
class Scene;

// What the sector, visible-set and lightmap code reads of a shape object's
// mesh instance and of a scene's terrain, and the few things it hands back
// to them. The scene code asks through the one installed access; the
// default one reads shape objects' mesh instances and the terrain's chunks.
// Tests install their own.
class SceneGeometryAccess
{
public:
    // The mesh instance option that marks static occluders.
    static constexpr uint32_t kRenderOptionStaticOccluder = 4;

    virtual ~SceneGeometryAccess() = default;

    // The access in force.
    static SceneGeometryAccess &Get();
    // Puts an access in force; null puts the default back.
    static void Install(SceneGeometryAccess *access);

    // ---- The mesh instance of a shape object --------------------------------
    // Whether the object's shape attributes hold an instance with a mesh.
    virtual bool HasMesh(Object const *) const { return false; }
    virtual uint32_t GetSubsetCount(Object const *) const { return 0; }
    // The subset's vertex buffer (positions and normals) and its first
    // index buffer (null for none).
    virtual GFXVertexBuffer *GetSubsetVB(Object const *, uint32_t) const { return nullptr; }
    virtual GFXIndexBuffer *GetSubsetIB(Object const *, uint32_t) const { return nullptr; }
    virtual bool GetRenderOption(Object const *, uint32_t) const { return false; }
    virtual uint16_t GetLightMask(Object const *) const { return 0; }
    virtual GFXMaterial *GetMaterial(Object const *, uint32_t) const { return nullptr; }
    virtual GFXVertexBuffer *GetColorVB(Object const *, uint32_t) const { return nullptr; }
    virtual GFXVertexBuffer *GetLightMapVB(Object const *, uint32_t) const { return nullptr; }
    // Takes its own reference on the buffer.
    virtual void SetLightMapVB(Object *, uint32_t, GFXVertexBuffer *) {}
    // Attaches the lightmap texture; null releases the held one and marks
    // the instance changed.
    virtual void SetLightMapTexture(Object *, GFXTexture *) {}

    // ---- The scene's terrain -------------------------------------------------
    virtual uint32_t GetTerrainChunkCount(Scene const &) const { return 0; }
    virtual Box GetTerrainChunkBoundingBox(Scene const &, uint32_t) const { return Box(); }
    virtual Box GetTerrainBoundingBox(Scene const &) const { return Box(); }
    // The interpolated ground height under a point.
    virtual float GetTerrainVertexHeight(Scene const &, float, float) const { return 0.0f; }
    // Files the terrain's chunk-tree nodes under their sectors again.
    virtual void UpdateTerrainNodesSectors(Scene &) {}
};

} // namespace Tovarin::EngineCore
