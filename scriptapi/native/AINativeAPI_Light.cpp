// The native light and group packages. Light callbacks reach the light
// attributes of a light object through LightOps (any other object, or an
// invalid handle, is no light); group callbacks walk a group object's
// sub-objects through GroupOps. group.getSubObjectCount is the object
// package's getChildCount (AINativeAPI_Object.cpp).

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/GFXColor.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/GroupOps.h"
#include "scriptapi/ops/LightOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Resolves record 0 for every light callback in this group. The result can be null, so a caller
// that dereferences it must test it first; the callers that hand it straight to LightOps pass the
// null on and leave the handling to LightOps.
ObjectLightAttributes *NativeLightAt(int count, Record const *arguments)
{
    return LightOps::GetLight(Args::ToObject(count, arguments, 0));
}

// Shared body of the boolean getters, which differ only in the const member function they pass.
// The null test stands before the call through the pointer, so an object that is no light answers
// false. A script therefore cannot tell a light with the flag off from something that is not a
// light.
int NativeLightFlag(int count, Record const *arguments, Record *results,
                    bool (ObjectLightAttributes::*get)() const)
{
    ObjectLightAttributes const *light = NativeLightAt(count, arguments);
    Results::Boolean(results[0], light != nullptr && (light->*get)());
    return 1;
}

// Shared body of the boolean setters. Record 1 is read only once a light has been found, and the
// returned 0 says that no result was written, which is why the callers leave their results
// parameter unnamed.
int NativeLightSetFlag(int count, Record const *arguments, void (ObjectLightAttributes::*set)(bool))
{
    if (ObjectLightAttributes *light = NativeLightAt(count, arguments))
        (light->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

} // namespace

// nil, not 0, for an object that is not a light.
int AINativeAPI::light_getType(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The enumeration goes through uint16_t before it becomes a float. A float holds each whole
    // number up to 16777216 exactly, so no 16-bit type value is rounded on the way to the script.
    if (ObjectLightAttributes const *light = NativeLightAt(count, arguments))
        Results::Number(results[0], float(uint16_t(light->GetType())));
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::light_isDynamic(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeLightFlag(count, arguments, results, &ObjectLightAttributes::IsDynamic);
}

int AINativeAPI::light_isActive(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeLightFlag(count, arguments, results, &ObjectLightAttributes::IsActive);
}

int AINativeAPI::light_setActive(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeLightSetFlag(count, arguments, &ObjectLightAttributes::SetActive);
}

int AINativeAPI::light_setColor(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Records 1 to 3 are handed over in order as the three colour numbers. There is no test for a
    // null light here, unlike in the setters built on NativeLightSetFlag.
    LightOps::SetColor(NativeLightAt(count, arguments), Args::Number(count, arguments, 1),
                       Args::Number(count, arguments, 2), Args::Number(count, arguments, 3));
    return 0;
}

int AINativeAPI::light_getColor(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    ObjectLightAttributes const *light = NativeLightAt(count, arguments);
    // Without a light the components come from a default-constructed GFXColor, so the script still
    // gets three numbers and never nil.
    GFXColor const colour = light != nullptr ? light->GetColor() : GFXColor();
    // The components go out in the order that light_setColor reads them, so the three results of
    // one call can be fed back to the other. The results array needs room for three records.
    Results::Number(results[0], colour.GetRF());
    Results::Number(results[1], colour.GetGF());
    Results::Number(results[2], colour.GetBF());
    return 3;
}

// The bit number is truncated toward zero, then taken modulo 32.
int AINativeAPI::light_setClipMaskBit(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The signed number is cast to unsigned before LightOps sees it. Bit 33 thus stands for bit 1,
    // and -1 becomes 4294967295, which modulo 32 is bit 31.
    LightOps::SetClipMaskBit(NativeLightAt(count, arguments), uint32_t(Args::Integer(count, arguments, 1)),
                             Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::light_getClipMaskBit(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Converts the bit number exactly as light_setClipMaskBit does. The two must stay alike, or a
    // bit set under a negative or large number would be looked up elsewhere.
    Results::Boolean(results[0], LightOps::GetClipMaskBit(NativeLightAt(count, arguments),
                                                          uint32_t(Args::Integer(count, arguments, 1))));
    return 1;
}

int AINativeAPI::light_setDynamic(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeLightSetFlag(count, arguments, &ObjectLightAttributes::SetDynamic);
}

int AINativeAPI::light_setDynamicShadowsViewSpaceClipRectangle(int count, KVRX::AIVariable const *arguments,
                                                               KVRX::AIVariable *)
{
    // Records 1 to 4 are read only for a light and passed in the order given; the values are not
    // checked or reordered here.
    if (ObjectLightAttributes *light = NativeLightAt(count, arguments))
        light->SetDynamicShadowsViewSpaceClipRect(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2),
                                                  Args::Number(count, arguments, 3), Args::Number(count, arguments, 4));
    return 0;
}

int AINativeAPI::light_getDynamicShadowsViewSpaceClipRectangle(int count, KVRX::AIVariable const *arguments,
                                                               KVRX::AIVariable *results)
{
    // A null light goes to LightOps, which supplies the rectangle for that case too. Four numbers
    // are written either way, so a script has no nil to test for.
    Vector4 const rect = LightOps::GetDynamicShadowsViewSpaceClipRectangle(NativeLightAt(count, arguments));
    Results::Number(results[0], rect.x);
    Results::Number(results[1], rect.y);
    Results::Number(results[2], rect.z);
    Results::Number(results[3], rect.w);
    return 4;
}

// nil when the object is not a group or the index is not below the count.
int AINativeAPI::group_getSubObjectAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Indices count from 0: with three sub-objects, 0 to 2 name a child and 3 does not. The range
    // test is left to GroupOps, and a null child is turned into nil by Results::Handle below.
    Object *child = GroupOps::GetSubObjectAt(Args::ToObject(count, arguments, 0), Args::Unsigned(count, arguments, 1));
    Results::Handle(results[0], AIStack::eHandleObject, child);
    return 1;
}

} // namespace Tovarin::EngineCore
