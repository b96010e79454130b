/*
 * Declares the state of a planar reflector as matching pairs, one value for the reflection side
 * and one for the refraction side, with a shared flag word that switches two kinds of fog per
 * side. The setters and getters are inline and work straight on the members, except that the map
 * setters go through SetRenderMap to keep the reference counts right. No setter invalidates the
 * owner's volumes, since the plane and the bounding box depend on the owner's transform and not on
 * these values.
 */
#pragma once

#include "foundation/GFXColor.h"
#include "foundation/Plane.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A forward declaration is enough here because the header handles pointers alone; counting
// references needs the full type, which the source file includes.
class GFXRenderMap;

// The reflector kind of an object: a planar mirror or water surface, the
// owner's local XY plane sized by its scale. The renderer draws the scene
// mirrored about the plane into the reflection render map and the scene
// below it into the refraction render map, with the clip distances, clear
// colours and fog kept here.
class ObjectReflectorAttributes : public ObjectAttributes
{
public:
    // One bit for each pairing of side and fog kind, so they combine freely: reflection height fog
    // with refraction distance fog is 0x1 | 0x8 = 0x9. The word is saved as it is, so changing a
    // bit's value would change the meaning of existing records.
    static constexpr uint32_t kFlagReflectionHeightFog = 0x1;
    static constexpr uint32_t kFlagRefractionHeightFog = 0x2;
    static constexpr uint32_t kFlagReflectionDistanceFog = 0x4;
    static constexpr uint32_t kFlagRefractionDistanceFog = 0x8;

    ObjectReflectorAttributes();
    ~ObjectReflectorAttributes() override;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &refs, bool onlyModified,
                                   bool skipModels) const override;

    // Counted references; setting the held map does nothing.
    void SetReflectionRenderMap(GFXRenderMap *map) { SetRenderMap(pReflectionRenderMap, map); }
    // The caller keeps its own reference, since the slot adds one for itself. Passing null empties
    // the slot.
    void SetRefractionRenderMap(GFXRenderMap *map) { SetRenderMap(pRefractionRenderMap, map); }
    // Returned without adding a reference, and null when no map is set. A caller that keeps the
    // pointer beyond the next change of the slot must count it.
    GFXRenderMap *GetReflectionRenderMap() const { return pReflectionRenderMap; }
    GFXRenderMap *GetRefractionRenderMap() const { return pRefractionRenderMap; }

    // This and the following value setters store what they are given, with no range check.
    void SetReflectionClipMax(float v) { fReflectionClipMax = v; }
    void SetRefractionClipMax(float v) { fRefractionClipMax = v; }
    void SetReflectionPlaneDistanceMax(float v) { fReflectionPlaneDistanceMax = v; }
    void SetRefractionPlaneDistanceMax(float v) { fRefractionPlaneDistanceMax = v; }
    void SetReflectionClearColor(GFXColor const &c) { oReflectionClearColor = c; }
    void SetRefractionClearColor(GFXColor const &c) { oRefractionClearColor = c; }
    void SetReflectionFogColor(GFXColor const &c) { oReflectionFogColor = c; }
    void SetRefractionFogColor(GFXColor const &c) { oRefractionFogColor = c; }
    void SetReflectionFogDensity(float v) { fReflectionFogDensity = v; }
    void SetRefractionFogDensity(float v) { fRefractionFogDensity = v; }
    void SetReflectionHeightFogLevel(float v) { fReflectionHeightFogLevel = v; }
    void SetRefractionHeightFogLevel(float v) { fRefractionHeightFogLevel = v; }
    void SetReflectionHeightFogDensityFactor(float v) { fReflectionHeightFogDensityFactor = v; }
    void SetRefractionHeightFogDensityFactor(float v) { fRefractionHeightFogDensityFactor = v; }
    void SetReflectionDistanceFogStart(float v) { fReflectionDistanceFogStart = v; }
    void SetRefractionDistanceFogStart(float v) { fRefractionDistanceFogStart = v; }
    // The switch is separate from the values: level, factor and start can be set while the fog is
    // off and are kept for when it is turned on.
    void SetReflectionUseHeightFog(bool on) { SetFlag(kFlagReflectionHeightFog, on); }
    void SetRefractionUseHeightFog(bool on) { SetFlag(kFlagRefractionHeightFog, on); }
    void SetReflectionUseDistanceFog(bool on) { SetFlag(kFlagReflectionDistanceFog, on); }
    void SetRefractionUseDistanceFog(bool on) { SetFlag(kFlagRefractionDistanceFog, on); }

    float GetReflectionClipMax() const { return fReflectionClipMax; }
    float GetRefractionClipMax() const { return fRefractionClipMax; }
    float GetReflectionPlaneDistanceMax() const { return fReflectionPlaneDistanceMax; }
    float GetRefractionPlaneDistanceMax() const { return fRefractionPlaneDistanceMax; }
    GFXColor const &GetReflectionClearColor() const { return oReflectionClearColor; }
    GFXColor const &GetRefractionClearColor() const { return oRefractionClearColor; }
    GFXColor const &GetReflectionFogColor() const { return oReflectionFogColor; }
    GFXColor const &GetRefractionFogColor() const { return oRefractionFogColor; }
    float GetReflectionFogDensity() const { return fReflectionFogDensity; }
    float GetRefractionFogDensity() const { return fRefractionFogDensity; }
    float GetReflectionHeightFogLevel() const { return fReflectionHeightFogLevel; }
    float GetRefractionHeightFogLevel() const { return fRefractionHeightFogLevel; }
    float GetReflectionHeightFogDensityFactor() const { return fReflectionHeightFogDensityFactor; }
    float GetRefractionHeightFogDensityFactor() const { return fRefractionHeightFogDensityFactor; }
    float GetReflectionDistanceFogStart() const { return fReflectionDistanceFogStart; }
    float GetRefractionDistanceFogStart() const { return fRefractionDistanceFogStart; }
    bool GetReflectionUseHeightFog() const { return (iFlags & kFlagReflectionHeightFog) != 0; }
    bool GetRefractionUseHeightFog() const { return (iFlags & kFlagRefractionHeightFog) != 0; }
    bool GetReflectionUseDistanceFog() const { return (iFlags & kFlagReflectionDistanceFog) != 0; }
    bool GetRefractionUseDistanceFog() const { return (iFlags & kFlagRefractionDistanceFog) != 0; }
    uint32_t GetFlags() const { return iFlags; }

    // The world plane: normal along the owner's -Z, through its position.
    Plane GetPlane() const;

protected:
    // Gives false, leaving the box untouched, when there is no owner to measure.
    bool ComputeBoundingBox(Box &box) override;

private:
    static void SetRenderMap(GFXRenderMap *&held, GFXRenderMap *map);
    // Touches the given bit alone. With iFlags at 0x5, clearing 0x4 gives 0x5 & ~0x4 = 0x1, and
    // setting 0x8 gives 0xD.
    void SetFlag(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }
    // A render map by its stored name, under the current pack; null with a
    // warning when it cannot be found.
    static GFXRenderMap *LoadRenderMap(String const &name);

    // At 0 all four fog switches are off. Records older than version 34 do not carry this word, so
    // Load then leaves it as it is.
    uint32_t iFlags = 0;
    // Each slot is null or owns one counted reference, which the destructor gives back. Assigning
    // to a slot directly would upset the count; use SetRenderMap.
    GFXRenderMap *pReflectionRenderMap = nullptr;
    GFXRenderMap *pRefractionRenderMap = nullptr;
    float fReflectionClipMax = 1000.0f;
    // Overwritten by the reflection distance when a record older than version 32 is loaded.
    float fRefractionClipMax = 1000.0f;
    // The plane distances are carried by Copy but are not in the saved record, so a freshly built
    // object that is then loaded has these defaults.
    float fReflectionPlaneDistanceMax = 1000.0f;
    float fRefractionPlaneDistanceMax = 1000.0f;
    // The constructor starts all four colours as opaque black, and records older than version 32
    // leave them so.
    GFXColor oReflectionClearColor;
    GFXColor oRefractionClearColor;
    GFXColor oReflectionFogColor;
    GFXColor oRefractionFogColor;
    float fReflectionFogDensity = 0.0f;
    float fRefractionFogDensity = 0.0f;
    float fReflectionHeightFogLevel = 0.0f;
    float fRefractionHeightFogLevel = 0.0f;
    // Like the distance fog starts below, the density factors are copied between objects but not
    // saved.
    float fReflectionHeightFogDensityFactor = 1.0f;
    float fRefractionHeightFogDensityFactor = 1.0f;
    float fReflectionDistanceFogStart = 0.0f;
    float fRefractionDistanceFogStart = 0.0f;
};

} // namespace Tovarin::EngineCore
