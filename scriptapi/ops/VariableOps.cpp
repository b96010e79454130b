/*
 * Chooses by the variable's own type, not the handle's: an object variable is set here from an
 * object handle, and a variable of another type is passed to HashTableOps.
 */
#include "scriptapi/ops/VariableOps.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/ops/HashTableOps.h"

namespace Tovarin::EngineCore {

bool VariableOps::AssignFromHandle(AIVariable &variable, Handle const *handle)
{
    if (variable.GetType() != AIVariable::eTypeObject)
        return HashTableOps::AssignContainer(variable, handle);
    // The kind is tested before the cast below, since static_cast checks nothing at run time.
    if (handle == nullptr || handle->GetKind() != AIStack::eHandleObject)
        return false;
    variable.SetObjectValue(static_cast<Object const *>(handle->GetObject()));
    return true;
}

} // namespace Tovarin::EngineCore
