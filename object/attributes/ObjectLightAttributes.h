/*
 * Holds a light's settings as plain fields and one word of flag bits, with inline setters and
 * getters over them. The on/off switches go through SetFlag and HasFlag, while the scope of
 * influence takes two bits that SetScope replaces together. Range and bounding box are worked out
 * from the owner when asked for. Load, Save and Copy carry the settings to and from files and
 * other lights.
 */
#pragma once

#include "foundation/BitSet.h"
#include "foundation/GFXColor.h"
#include "foundation/Vector4.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The light kind of an object: a point or directional light with its colour,
// switches, clip mask and attenuation. Position and direction come from the
// owner's transform, the range from the owner's scale chain.
class ObjectLightAttributes : public ObjectAttributes
{
public:
    // Files store these numbers in 16 bits, so they must keep their values. Load takes the number
    // as it comes; for one other than these two, IsPoint and IsDirectional are both false.
    enum LightType : uint16_t
    {
        kLightTypePoint = 1,
        kLightTypeDirectional = 2
    };

    // The bits are written to files, so none may change its place. With all of them clear the
    // light is inactive and its scope is all objects.
    static constexpr uint32_t kFlagDynamic = 0x001;
    static constexpr uint32_t kFlagProjectShadows = 0x002;
    static constexpr uint32_t kFlagActive = 0x004;
    static constexpr uint32_t kFlagAffectParent = 0x008;
    static constexpr uint32_t kFlagAffectGroup = 0x010;
    static constexpr uint32_t kFlagComplexAttenuation = 0x020;
    static constexpr uint32_t kFlagNoObjects = 0x040;
    static constexpr uint32_t kFlagNoTerrain = 0x080;
    static constexpr uint32_t kFlagOnlyAttenuation = 0x100;
    static constexpr uint32_t kFlagStrongerAttenuation = 0x200;
    static constexpr uint32_t kFlagForcePerVertex = 0x400;
    static constexpr uint32_t kFlagSubtractive = 0x800;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;

    // The hook runs after the new type is stored, so it can read it through GetType; Load and Copy
    // set iType without the hook.
    void SetType(LightType type)
    {
        iType = type;
        OnTypeChanged();
    }
    LightType GetType() const { return LightType(iType); }
    bool IsPoint() const { return iType == kLightTypePoint; }
    bool IsDirectional() const { return iType == kLightTypeDirectional; }
    void SetColor(GFXColor const &color) { oColor = color; }
    GFXColor const &GetColor() const { return oColor; }
    // Hands out the mask itself, so a caller changes the light's own bits in place.
    BitField16 &GetClipMask() { return oClipMask; }
    BitField16 const &GetClipMask() const { return oClipMask; }
    uint32_t GetFlags() const { return iFlags; }

    void SetDynamic(bool on) { SetFlag(kFlagDynamic, on); }
    bool IsDynamic() const { return HasFlag(kFlagDynamic); }
    void ProjectShadows(bool on) { SetFlag(kFlagProjectShadows, on); }
    bool DoProjectShadows() const { return HasFlag(kFlagProjectShadows); }
    void SetActive(bool on) { SetFlag(kFlagActive, on); }
    bool IsActive() const { return HasFlag(kFlagActive); }
    void SetUseComplexAttenuation(bool on) { SetFlag(kFlagComplexAttenuation, on); }
    bool UseComplexAttenuation() const { return HasFlag(kFlagComplexAttenuation); }
    // The stored bit is the negative one: switching on clears it, so flags of 0 mean that objects
    // are affected. AffectTerrain works the same way.
    void AffectObjects(bool on) { SetFlag(kFlagNoObjects, !on); }
    bool DoAffectObjects() const { return !HasFlag(kFlagNoObjects); }
    void AffectTerrain(bool on) { SetFlag(kFlagNoTerrain, !on); }
    bool DoAffectTerrain() const { return !HasFlag(kFlagNoTerrain); }
    void SetOnlyUseAttenuation(bool on) { SetFlag(kFlagOnlyAttenuation, on); }
    bool DoUseAttenuationOnly() const { return HasFlag(kFlagOnlyAttenuation); }
    void SetUseStrongerAttenuation(bool on) { SetFlag(kFlagStrongerAttenuation, on); }
    bool UseStrongerAttenuation() const { return HasFlag(kFlagStrongerAttenuation); }
    void SetForcePerVertex(bool on) { SetFlag(kFlagForcePerVertex, on); }
    bool GetForcePerVertex() const { return HasFlag(kFlagForcePerVertex); }
    void SetSubtractive(bool on) { SetFlag(kFlagSubtractive, on); }
    bool IsSubtractive() const { return HasFlag(kFlagSubtractive); }

    // Scope of influence: the parent and group bits together.
    void AffectAllObjects() { SetScope(0); }
    void AffectParentOnly() { SetScope(kFlagAffectParent); }
    void AffectGroupOnly() { SetScope(kFlagAffectGroup); }
    void AffectGroupAndParentOnly() { SetScope(kFlagAffectParent | kFlagAffectGroup); }
    // These four tests compare both scope bits at once, so exactly one of them is true at a time.
    bool DoAffectAllObjects() const { return GetScope() == 0; }
    bool DoAffectParentOnly() const { return GetScope() == kFlagAffectParent; }
    bool DoAffectGroupOnly() const { return GetScope() == kFlagAffectGroup; }
    bool DoAffectGroupAndParentOnly() const { return GetScope() == (kFlagAffectParent | kFlagAffectGroup); }

    // A negative value becomes 0, and so does a NaN, because it fails the comparison.
    void SetComplexLinearAttenuation(float v) { fComplexLinear = v > 0.0f ? v : 0.0f; }
    void SetComplexSquareAttenuation(float v) { fComplexSquare = v > 0.0f ? v : 0.0f; }
    // The floor is 0.01, which is also the default: 0.005 is stored as 0.01.
    void SetComplexAttenuationCutoff(float v) { fComplexCutoff = v > 0.01f ? v : 0.01f; }
    float GetComplexLinearAttenuation() const { return fComplexLinear; }
    float GetComplexSquareAttenuation() const { return fComplexSquare; }
    float GetComplexAttenuationCutoff() const { return fComplexCutoff; }
    void SetDynamicShadowsViewSpaceClipRect(float x1, float y1, float x2, float y2)
    {
        vClipRect = Vector4(x1, y1, x2, y2);
    }
    Vector4 const &GetDynamicShadowsViewSpaceClipRect() const { return vClipRect; }

    void SetBaseRange(float range) { fBaseRange = range; }
    float GetBaseRange() const { return fBaseRange; }
    // The base range times the mean scale of the owner and each ancestor.
    float GetRange() const;

    void OnTypeChanged() {}

protected:
    bool ComputeBoundingBox(Box &box) override;

private:
    bool HasFlag(uint32_t bit) const { return (iFlags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { iFlags = on ? (iFlags | bit) : (iFlags & ~bit); }
    uint32_t GetScope() const { return iFlags & (kFlagAffectParent | kFlagAffectGroup); }
    // Both scope bits are cleared before the new ones go in, so the old scope does not linger:
    // flags 0x014 (active, group) with kFlagAffectParent become 0x004, then 0x00C.
    void SetScope(uint32_t bits) { iFlags = (iFlags & ~(kFlagAffectParent | kFlagAffectGroup)) | bits; }

    uint16_t iType = kLightTypeDirectional;
    BitField16 oClipMask = MakeDefaultClipMask();
    // Not part of the saved section, and neither is vClipRect; a load leaves both as they stand.
    float fBaseRange = 1.0f;
    uint32_t iFlags = 0;
    GFXColor oColor = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
    Vector4 vClipRect{-1.0f, -1.0f, 1.0f, 1.0f};
    float fComplexLinear = 1.0f;
    float fComplexSquare = 0.3f;
    // Sections older than version 52 do not hold this number, so a new light loaded from one keeps
    // this default.
    float fComplexCutoff = 0.01f;

    // SetBits works on an existing mask, so the default is built here and returned for the
    // member's initialiser; only bit 0 is set.
    static BitField16 MakeDefaultClipMask()
    {
        BitField16 mask;
        mask.SetBits(0x0001);
        return mask;
    }
};

} // namespace Tovarin::EngineCore
