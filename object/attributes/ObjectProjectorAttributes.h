/*
 * Declares the settings of an object that projects a map: the map resource with a tag for its
 * kind, the clip distances and lens values, a colour, a blend mode and a flag word saying what may
 * be affected. The projection matrix and the frustum are kept beside them as derived state, handed
 * out by const reference and with no setter of their own. The affect switches and the colour,
 * blend mode and clip mask accessors work inline on their member and do not rebuild the
 * projection.
 */
#pragma once

#include "foundation/BitSet.h"
#include "foundation/Frustum.h"
#include "foundation/GFXColor.h"
#include "foundation/Matrix44.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;

// The projector kind of an object: projects a map along the owner's view
// through a perspective or orthographic projection onto what it may affect.
class ObjectProjectorAttributes : public ObjectAttributes
{
public:
    static constexpr uint32_t kFlagOrthographic = 0x01;
    static constexpr uint32_t kFlagParentOnly = 0x02;
    static constexpr uint32_t kFlagGroupOnly = 0x04;
    // The two No flags are stored as exclusions, so a flag word of 0 affects all objects and the
    // terrain.
    static constexpr uint32_t kFlagNoObjects = 0x08;
    static constexpr uint32_t kFlagNoTerrain = 0x10;

    // The kind of the held map.
    enum MapType : unsigned char
    {
        kMapNone = 0,
        kMapTexture = 1,
        kMapTextureClip = 2,
        kMapRenderMap = 3,
        kMapMovie = 4,
        kMapPixelMap = 5
    };

    ObjectProjectorAttributes();
    ~ObjectProjectorAttributes() override;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &refs, bool onlyModified,
                                   bool skipModels) const override;

    void SetMapAsTexture(GFXTexture *map);
    void SetMapAsTextureClip(GFXTextureClip *map);
    void SetMapAsRenderMap(GFXRenderMap *map);
    void SetMapAsMovie(MOVMovie *map);
    void SetMapAsPixelMap(GFXPixelMap *map);
    // Empties the slot through SetMap, passing null and kMapNone together so that pointer and tag
    // agree.
    void SetMapAsUnknown() { SetMap(nullptr, kMapNone); }
    unsigned char GetMapType() const { return iMapType; }
    // Each returns the held map whatever its kind: check GetMapType first.
    GFXTexture *GetMapAsTexture() const;
    GFXTextureClip *GetMapAsTextureClip() const;
    GFXRenderMap *GetMapAsRenderMap() const;
    MOVMovie *GetMapAsMovie() const;
    GFXPixelMap *GetMapAsPixelMap() const;
    Resource *GetMapAsUnknown() const { return pMap; }

    void SetOrthographic(bool on);
    bool IsOrthographic() const { return (iFlags & kFlagOrthographic) != 0; }
    void SetClipMin(float v);
    void SetClipMax(float v);
    void SetAspect(float v);
    void SetPerspFov(float v);
    void SetOrthoSize(float v);
    float GetClipMin() const { return fClipMin; }
    float GetClipMax() const { return fClipMax; }
    float GetAspect() const { return fAspect; }
    float GetPerspFov() const { return fPerspFov; }
    float GetOrthoSize() const { return fOrthoSize; }
    void SetColor(GFXColor const &color) { oColor = color; }
    GFXColor const &GetColor() const { return oColor; }
    void SetBlendMode(unsigned char mode) { iBlendMode = mode; }
    unsigned char GetBlendMode() const { return iBlendMode; }
    // Handed out by reference: a caller changes the bits in place, and nothing here is told of it.
    BitField16 &GetClipMask() { return oClipMask; }
    BitField16 const &GetClipMask() const { return oClipMask; }
    uint32_t GetFlags() const { return iFlags; }

    void AffectAllObjects() { iFlags &= ~(kFlagParentOnly | kFlagGroupOnly); }
    void AffectParentOnly() { iFlags = (iFlags & ~kFlagGroupOnly) | kFlagParentOnly; }
    // Parent-only and group-only exclude each other, so each setter clears the other's bit and
    // leaves the rest alone. From 0x03 (orthographic, parent only) this gives (0x03 & ~0x02) |
    // 0x04 = 0x05.
    void AffectGroupOnly() { iFlags = (iFlags & ~kFlagParentOnly) | kFlagGroupOnly; }
    bool DoAffectAllObjects() const { return (iFlags & (kFlagParentOnly | kFlagGroupOnly)) == 0; }
    bool DoAffectParentOnly() const { return (iFlags & kFlagParentOnly) != 0; }
    bool DoAffectGroupOnly() const { return (iFlags & kFlagGroupOnly) != 0; }
    // The argument has the positive sense and the bit the negative: on clears kFlagNoObjects, off
    // sets it, and DoAffectObjects tests for zero.
    void AffectObjects(bool on) { iFlags = on ? (iFlags & ~kFlagNoObjects) : (iFlags | kFlagNoObjects); }
    void AffectTerrain(bool on) { iFlags = on ? (iFlags & ~kFlagNoTerrain) : (iFlags | kFlagNoTerrain); }
    bool DoAffectObjects() const { return (iFlags & kFlagNoObjects) == 0; }
    bool DoAffectTerrain() const { return (iFlags & kFlagNoTerrain) == 0; }

    Matrix44 const &GetProjMatrix() const { return mProj; }
    Frustum const &GetFrustum() const { return oFrustum; }

protected:
    void OnObjectUpdate() override;
    void OnObjectChanged() override;
    bool ComputeBoundingBox(Box &box) override;

private:
    void SetMap(Resource *map, unsigned char type);
    void UpdateProjectionMatrix();
    void UpdateFrustum();
    // Rebuilds the projection and asks the owner to recompute its volumes.
    void ProjectionChanged();

    uint32_t iFlags = 0;
    BitField16 oClipMask;
    unsigned char iBlendMode = 0;
    // Tells which type pMap really points to, so the two must change together.
    unsigned char iMapType = kMapNone;
    float fClipMin = 0.1f;
    float fClipMax = 50.0f;
    float fAspect = 1.0f;
    // 0.5235988 is pi / 6, which is 30 degrees in radians.
    float fPerspFov = 0.5235988f;
    float fOrthoSize = 2.0f;
    GFXColor oColor;
    Resource *pMap = nullptr;
    Matrix44 mProj;
    Frustum oFrustum;
};

} // namespace Tovarin::EngineCore
