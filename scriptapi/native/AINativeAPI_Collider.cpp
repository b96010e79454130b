// The native collider package: giving an object a collider, removing it, and
// its two switches. The callbacks call the ColliderOps operations the Lua
// face calls; none logs.

#include "scriptapi/native/AINativeAPI.h"

#include "object/attributes/ObjectColliderAttributes.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ColliderOps.h"

namespace Tovarin::EngineCore {

namespace {

using NativeColliderRecord = KVRX::AIVariable;

// The collider attributes of the object in argument 0, or null. The switch helpers below test for
// null themselves, so a callback can pass its arguments straight on.
ObjectColliderAttributes *NativeCollider(int count, NativeColliderRecord const *arguments)
{
    return ColliderOps::GetCollider(AINativeArguments::ToObject(count, arguments, 0));
}

// Serves both switches; the member pointer decides which one. Without a collider nothing is set,
// and the script is not told, because no result is written.
int NativeColliderSetSwitch(int count, NativeColliderRecord const *arguments,
                            void (ObjectColliderAttributes::*set)(bool))
{
    if (ObjectColliderAttributes *collider = NativeCollider(count, arguments))
        (collider->*set)(AINativeArguments::Boolean(count, arguments, 1));
    return 0;
}

int NativeColliderGetSwitch(int count, NativeColliderRecord const *arguments, NativeColliderRecord *results,
                            bool (ObjectColliderAttributes::*get)() const)
{
    ObjectColliderAttributes const *collider = NativeCollider(count, arguments);
    // The null test must stay first, since the member call needs a collider. False can mean that
    // the switch is off or that there is no collider.
    AINativeResults::Boolean(results[0], collider != nullptr && (collider->*get)());
    return 1;
}

} // namespace

// Pastes the name after collider_, so create defines AINativeAPI::collider_create. The macro is
// undefined at the end, which keeps it out of any source that might be compiled together with this
// one.
#define NATIVE_COLLIDER_CALLBACK(function)                                                                   \
    int AINativeAPI::collider_##function(int count, KVRX::AIVariable const *arguments,                       \
                                         KVRX::AIVariable *results)

// True only when this call made the collider.
NATIVE_COLLIDER_CALLBACK(create)
{
    AINativeResults::Boolean(results[0],
                             ColliderOps::Create(AINativeArguments::ToObject(count, arguments, 0)));
    return 1;
}

NATIVE_COLLIDER_CALLBACK(destroy)
{
    (void)results;
    // No result is written, so a script cannot learn from this call whether there was a collider
    // to remove.
    ColliderOps::Destroy(AINativeArguments::ToObject(count, arguments, 0));
    return 0;
}

NATIVE_COLLIDER_CALLBACK(setAlwaysDisabled)
{
    (void)results;
    // This switch and the one for inactive objects are separate attributes; setting one here
    // leaves the other as it was.
    return NativeColliderSetSwitch(count, arguments, &ObjectColliderAttributes::SetAlwaysDisabled);
}

NATIVE_COLLIDER_CALLBACK(isAlwaysDisabled)
{
    // Reads the attribute that setAlwaysDisabled writes. It does not say whether the collider is
    // disabled for the other reason, an inactive object.
    return NativeColliderGetSwitch(count, arguments, results, &ObjectColliderAttributes::GetAlwaysDisabled);
}

NATIVE_COLLIDER_CALLBACK(setDisabledWhenObjectInactive)
{
    (void)results;
    return NativeColliderSetSwitch(count, arguments, &ObjectColliderAttributes::SetDisableWhenObjectInactive);
}

NATIVE_COLLIDER_CALLBACK(isDisabledWhenObjectInactive)
{
    // Answers with the setting itself, not with whether the object is inactive at this moment.
    return NativeColliderGetSwitch(count, arguments, results,
                                   &ObjectColliderAttributes::GetDisableWhenObjectInactive);
}

#undef NATIVE_COLLIDER_CALLBACK

} // namespace Tovarin::EngineCore
