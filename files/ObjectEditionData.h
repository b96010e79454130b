/*
 * Packs the yes-or-no state of an edited object into two integers, one for the transform axes and
 * one for selection and similar flags, with a layer, a name and a pointer beside them. The named
 * getters and setters go through four private helpers that test or change one bit.
 * GetTransformMask and GetFlags hand out the raw integers, so a caller that keeps them depends on
 * the bit values below.
 */
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class ObjectShapeEditionData;

// The editing state an authoring tool keeps beside an object: which
// transform axes the user may change, whether the object is selected,
// imported, locked or pickable, its layer and editing name.
class ObjectEditionData
{
public:
    // A new object accepts no axis, is not selected, imported or locked, and is pickable: the
    // fields start at zero, null or an empty name.
    ObjectEditionData() = default;

    bool AcceptTranslationX() const { return HasMaskBit(kAcceptTranslationX); }
    bool AcceptTranslationY() const { return HasMaskBit(kAcceptTranslationY); }
    bool AcceptTranslationZ() const { return HasMaskBit(kAcceptTranslationZ); }
    bool AcceptRotationX() const { return HasMaskBit(kAcceptRotationX); }
    bool AcceptRotationY() const { return HasMaskBit(kAcceptRotationY); }
    bool AcceptRotationZ() const { return HasMaskBit(kAcceptRotationZ); }
    bool AcceptScaleX() const { return HasMaskBit(kAcceptScaleX); }
    bool AcceptScaleY() const { return HasMaskBit(kAcceptScaleY); }
    bool AcceptScaleZ() const { return HasMaskBit(kAcceptScaleZ); }
    // This bit stands alone: it neither needs nor changes the three scale axes.
    bool ForceUniformScale() const { return HasMaskBit(kForceUniformScale); }

    void SetAcceptTranslationX(bool accept) { SetMaskBit(kAcceptTranslationX, accept); }
    void SetAcceptTranslationY(bool accept) { SetMaskBit(kAcceptTranslationY, accept); }
    void SetAcceptTranslationZ(bool accept) { SetMaskBit(kAcceptTranslationZ, accept); }
    void SetAcceptRotationX(bool accept) { SetMaskBit(kAcceptRotationX, accept); }
    void SetAcceptRotationY(bool accept) { SetMaskBit(kAcceptRotationY, accept); }
    void SetAcceptRotationZ(bool accept) { SetMaskBit(kAcceptRotationZ, accept); }
    void SetAcceptScaleX(bool accept) { SetMaskBit(kAcceptScaleX, accept); }
    void SetAcceptScaleY(bool accept) { SetMaskBit(kAcceptScaleY, accept); }
    void SetAcceptScaleZ(bool accept) { SetMaskBit(kAcceptScaleZ, accept); }
    void SetForceUniformScale(bool force) { SetMaskBit(kForceUniformScale, force); }

    bool IsSelected() const { return HasFlag(kSelected); }
    bool IsImplicitlySelected() const { return HasFlag(kImplicitlySelected); }
    bool IsImported() const { return HasFlag(kImported); }
    bool IsLocked() const { return HasFlag(kLocked); }
    // The stored bit has the opposite sense, so zeroed flags mean pickable.
    bool IsPickable() const { return !HasFlag(kNotPickable); }

    // Selecting keeps an earlier implicit selection unless `implicitly`
    // asks for it; deselecting clears both.
    void SetSelected(bool selected, bool implicitly);
    void SetImported(bool imported) { SetFlag(kImported, imported); }
    void SetLocked(bool locked) { SetFlag(kLocked, locked); }
    void SetPickable(bool pickable) { SetFlag(kNotPickable, !pickable); }

    uint16_t GetLayer() const { return iLayer; }
    void SetLayer(uint16_t layer) { iLayer = layer; }
    String const &GetName() const { return sName; }
    void SetName(String const &name) { sName = name; }
    ObjectShapeEditionData *GetShapeEditionData() const { return pShapeEditionData; }
    uint16_t GetTransformMask() const { return iTransformMask; }
    uint32_t GetFlags() const { return iFlags; }

private:
    // Each value is a single bit, so axes combine freely: accepting X translation and Z scale
    // gives 0x001 | 0x100 = 0x101.
    enum MaskBit : uint16_t
    {
        kAcceptTranslationX = 0x001,
        kAcceptTranslationY = 0x002,
        kAcceptTranslationZ = 0x004,
        kAcceptRotationX = 0x008,
        kAcceptRotationY = 0x010,
        kAcceptRotationZ = 0x020,
        kAcceptScaleX = 0x040,
        kAcceptScaleY = 0x080,
        kAcceptScaleZ = 0x100,
        kForceUniformScale = 0x200
    };

    // An implicit selection holds both of the first two bits, 0x03, so IsSelected is true for it
    // as well.
    enum Flag : uint32_t
    {
        kSelected = 0x01,
        kImplicitlySelected = 0x02,
        kImported = 0x04,
        kLocked = 0x08,
        kNotPickable = 0x10
    };

    bool HasMaskBit(MaskBit bit) const { return (iTransformMask & bit) != 0; }
    void SetMaskBit(MaskBit bit, bool set)
    {
        // The operands are promoted to int, so the result is cast back to 16 bits. Clearing 0x008
        // from 0x108 leaves 0x100.
        iTransformMask = uint16_t(set ? (iTransformMask | bit) : (iTransformMask & ~bit));
    }
    bool HasFlag(Flag flag) const { return (iFlags & flag) != 0; }
    // The mask is inverted as a 32-bit unsigned value, which keeps the other flags as they are.
    void SetFlag(Flag flag, bool set) { iFlags = set ? (iFlags | flag) : (iFlags & ~uint32_t(flag)); }

    uint16_t iTransformMask = 0;
    uint16_t iLayer = 0;
    uint32_t iFlags = 0;
    String sName;
    // Not owned.
    ObjectShapeEditionData *pShapeEditionData = nullptr;
};

} // namespace Tovarin::EngineCore
