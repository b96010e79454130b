/*
 * Gives the display lists one entry type for everything they hold, so shapes, particle emitters,
 * trails and curves can share the same kind of array and sorting. Each constructor fills the
 * fields its kind of drawable supplies and leaves the others at their defaults. The drawable is
 * kept as an untyped pointer, so whoever reads an entry must use the getter that matches the
 * constructor that built it.
 */
#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXCurve;
class GFXMaterial;
class GFXMeshInstance;
class GFXParticleSystemInstance;
class GFXPolygonTrailInstance;
class Object;

// One entry of the renderer's display lists: a shape subset, a mesh
// instance without material, a particle emitter, a trail or a curve.
struct RenderInfo
{
    // Bits of iFlags that combine freely: a batchable subset with a colour buffer stores 0x2 | 0x4
    // = 0x6, one with neither stores 0.
    static constexpr uint8_t kFlagBatchable = 0x2;
    static constexpr uint8_t kFlagHasColorVertexBuffer = 0x4;

    RenderInfo() = default;
    // A shape subset.
    RenderInfo(Object *object, GFXMeshInstance *instance, uint8_t vertexFormat, uint32_t subset,
               GFXMaterial *material, uint16_t priority, float distance, float screenSize, float clipFactor,
               bool batchable, bool hasColorVertexBuffer)
        : iFlags(uint8_t((batchable ? kFlagBatchable : 0) |
                         (hasColorVertexBuffer ? kFlagHasColorVertexBuffer : 0))),
          iVertexFormat(vertexFormat), iPriority(priority), pObject(object), pMaterial(material),
          pDrawable(instance), iSubset(subset), fDistance(distance), fScreenSize(screenSize),
          fClipFactor(clipFactor)
    {
    }
    // A mesh instance's subset without material.
    RenderInfo(Object *object, GFXMeshInstance *instance, uint32_t subset, float screenSize)
        : pObject(object), pDrawable(instance), iSubset(subset), fScreenSize(screenSize)
    {
    }
    // A particle emitter.
    RenderInfo(Object *object, GFXParticleSystemInstance *emitter, uint16_t priority, float distance,
               float clipFactor)
        : iPriority(priority), pObject(object), pDrawable(emitter), fDistance(distance),
          fClipFactor(clipFactor)
    {
    }
    // A polygon trail.
    RenderInfo(Object *object, GFXPolygonTrailInstance *trail, uint16_t priority, float clipFactor)
        : iPriority(priority), pObject(object), pDrawable(trail), fClipFactor(clipFactor)
    {
    }
    // A curve.
    RenderInfo(Object *object, GFXCurve *curve, float screenSize, float clipFactor)
        : pObject(object), pDrawable(curve), fScreenSize(screenSize), fClipFactor(clipFactor)
    {
    }

    bool IsBatchable() const { return (iFlags & kFlagBatchable) != 0; }
    bool HasColorVertexBuffer() const { return (iFlags & kFlagHasColorVertexBuffer) != 0; }
    // Nothing in the entry records which kind it holds, so this cast and the three below are
    // unchecked; the wrong getter compiles and returns a mistyped pointer.
    GFXMeshInstance *GetMeshInstance() const { return static_cast<GFXMeshInstance *>(pDrawable); }
    GFXParticleSystemInstance *GetEmitter() const
    {
        return static_cast<GFXParticleSystemInstance *>(pDrawable);
    }
    GFXPolygonTrailInstance *GetTrail() const { return static_cast<GFXPolygonTrailInstance *>(pDrawable); }
    GFXCurve *GetCurve() const { return static_cast<GFXCurve *>(pDrawable); }

    uint8_t iFlags = 0;
    uint8_t iVertexFormat = 0;
    uint16_t iPriority = 0;
    // The entry owns none of its pointers: copies share them, and what they point to must outlive
    // the list.
    Object *pObject = nullptr;
    // Stays null except for entries built by the shape subset constructor.
    GFXMaterial *pMaterial = nullptr;
    void *pDrawable = nullptr;
    uint32_t iSubset = 0;
    // Stays 0 for trails, curves and subsets without material, whose constructors take no
    // distance.
    float fDistance = 0.0f;
    float fScreenSize = 0.0f;
    float fClipFactor = 0.0f;
};

// The comparison orders of the display lists: each returns true when a is
// drawn before b.
namespace RenderInfoOrder {
bool Opaque(RenderInfo const &a, RenderInfo const &b);
bool OpaqueByMaterial(RenderInfo const &a, RenderInfo const &b);
bool Transparent(RenderInfo const &a, RenderInfo const &b);
bool Particles(RenderInfo const &a, RenderInfo const &b);
bool Trails(RenderInfo const &a, RenderInfo const &b);
} // namespace RenderInfoOrder

} // namespace Tovarin::EngineCore
