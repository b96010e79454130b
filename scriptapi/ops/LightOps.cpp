/*
 * Gives scripts null-tolerant access to a light: GetLight turns an object into its light
 * attributes or null, and the other calls accept that null, doing nothing or answering a default.
 */
#include "scriptapi/ops/LightOps.h"

#include "foundation/GFXColor.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "scriptapi/ops/MaskBitOps.h"

namespace Tovarin::EngineCore {

ObjectLightAttributes *LightOps::GetLight(Object const *object)
{
    return object != nullptr && object->IsKindOf(Object::kTypeLight) ? object->GetLightAttributes() : nullptr;
}

void LightOps::SetColor(ObjectLightAttributes *light, float r, float g, float b)
{
    if (light != nullptr)
        light->SetColor(GFXColor(r, g, b, 1.0f));
}

void LightOps::SetClipMaskBit(ObjectLightAttributes *light, uint32_t bit, bool value)
{
    // The mask is changed in place. MaskBitOps reduces bit 33 to 1, while bit 20 stays 20 and
    // changes nothing.
    if (light != nullptr)
        MaskBitOps::Set(light->GetClipMask(), bit, value);
}

bool LightOps::GetClipMaskBit(ObjectLightAttributes const *light, uint32_t bit)
{
    return light != nullptr && MaskBitOps::Get(light->GetClipMask(), bit);
}

Vector4 LightOps::GetDynamicShadowsViewSpaceClipRectangle(ObjectLightAttributes const *light)
{
    return light != nullptr ? light->GetDynamicShadowsViewSpaceClipRect() : Vector4(-1.0f, -1.0f, 1.0f, 1.0f);
}

} // namespace Tovarin::EngineCore
