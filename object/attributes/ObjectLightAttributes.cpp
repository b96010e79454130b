/*
 * Reads, writes and copies a light's settings, and works out the range and box its owner gives it.
 * Load and Save share one section: type, clip mask, colour and flags, then the attenuation numbers
 * when the flags ask for them. GetRange walks the parent chain at each call, and
 * ComputeBoundingBox builds a point light's box from the result.
 */
#include "object/attributes/ObjectLightAttributes.h"

#include "files/File.h"
#include "object/Object.h"

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned char kLightAttributesFirstShortTypeVersion = 45;
constexpr unsigned char kLightAttributesFirstCutoffVersion = 52;
constexpr unsigned char kLightAttributesFirstComplexVersion = 24;
constexpr unsigned char kLightAttributesFirstActiveFlagVersion = 18;

} // namespace

bool ObjectLightAttributes::Load(File &file, unsigned char version)
{
    if (!file.BeginReadSection())
        return false;
    // Sections before version 45 hold the type in 32 bits and no clip mask: the low 16 bits are
    // kept and oClipMask stays as it was.
    if (version < kLightAttributesFirstShortTypeVersion) {
        uint32_t type = 0;
        file >> type;
        iType = uint16_t(type & 0xFFFFu);
    } else {
        uint16_t mask = 0;
        file >> iType >> mask;
        oClipMask.SetBits(mask);
    }
    file >> oColor >> iFlags;
    // Before version 24 the complex bit is dropped, so no attenuation numbers are read below;
    // before 18 the light is also forced active.
    if (version < kLightAttributesFirstComplexVersion) {
        iFlags &= ~kFlagComplexAttenuation;
        if (version < kLightAttributesFirstActiveFlagVersion)
            iFlags |= kFlagActive;
    }
    if ((iFlags & kFlagComplexAttenuation) != 0) {
        file >> fComplexLinear >> fComplexSquare;
        if (version >= kLightAttributesFirstCutoffVersion)
            file >> fComplexCutoff;
    }
    file.EndReadSection();
    return true;
}

bool ObjectLightAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    // A dynamic light is stored without complex attenuation; the live light
    // keeps it, so saving does not change how the scene is lit.
    uint32_t flags = iFlags;
    if ((flags & kFlagDynamic) != 0)
        flags &= ~kFlagComplexAttenuation;
    file << iType << oClipMask.GetBits() << oColor << flags;
    // Tests the flags just written, not iFlags: Load expects the three numbers exactly when the
    // stored bit is set.
    if ((flags & kFlagComplexAttenuation) != 0)
        file << fComplexLinear << fComplexSquare << fComplexCutoff;
    return file.EndWriteSection();
}

bool ObjectLightAttributes::Copy(Object const *source)
{
    ObjectLightAttributes const *other = source != nullptr ? source->GetLightAttributes() : nullptr;
    if (other == nullptr)
        return true;
    oColor = other->oColor;
    iType = other->iType;
    iFlags = other->iFlags;
    oClipMask = other->oClipMask;
    fBaseRange = other->fBaseRange;
    vClipRect = other->vClipRect;
    fComplexLinear = other->fComplexLinear;
    fComplexSquare = other->fComplexSquare;
    fComplexCutoff = other->fComplexCutoff;
    return true;
}

float ObjectLightAttributes::GetRange() const
{
    float s = 1.0f;
    // Each level multiplies in its mean scale: base range 4, owner scale (1, 2, 3) and parent
    // scale (3, 3, 3) give 4 * 2 * 3 = 24.
    for (Object const *o = GetObjectA(); o != nullptr; o = o->GetParent()) {
        Vector3 const &scale = o->GetTransform().GetScale();
        s *= (scale.x + scale.y + scale.z) / 3.0f;
    }
    return fBaseRange * s;
}

bool ObjectLightAttributes::ComputeBoundingBox(Box &box)
{
    // Any light that is not a point has no box. A point light without an owner sits at the origin
    // with its base range.
    if (!IsPoint()) {
        box.Reset();
        return false;
    }
    Object const *owner = GetObjectA();
    Vector3 const centre = owner != nullptr ? owner->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                            : Vector3(0.0f, 0.0f, 0.0f);
    float const r = GetRange();
    Vector3 const extent(r, r, r);
    box.Set(centre - extent, centre + extent);
    return true;
}

} // namespace Tovarin::EngineCore
