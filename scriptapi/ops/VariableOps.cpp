#include "scriptapi/ops/VariableOps.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"

namespace Tovarin::EngineCore {

namespace {

// The handle kind that names what a variable of the type holds; 0 for
// types no handle sets.
uint32_t VariableHandleKind(AIVariable::Type type)
{
    switch (type) {
    case AIVariable::eTypeObject:
        return AIStack::eHandleObject;
    case AIVariable::eTypeTable:
        return AIStack::eHandleTable;
    case AIVariable::eTypeHashTable:
        return AIStack::eHandleHashTable;
    case AIVariable::eTypeXMLObject:
        return AIStack::eHandleXMLObject;
    default:
        return 0;
    }
}

} // namespace

bool VariableOps::AssignFromHandle(AIVariable &variable, Handle const *handle)
{
    uint32_t const kind = VariableHandleKind(variable.GetType());
    if (handle == nullptr || kind == 0 || handle->GetKind() != kind)
        return false;
    void const *target = handle->GetObject();
    if (kind == AIStack::eHandleObject) {
        variable.SetObjectValue(static_cast<Object const *>(target));
        return true;
    }
    // Containers take a copy into their own storage, which handles keep
    // naming; handles into what they held before name nothing afterwards.
    if (target == nullptr)
        return false;
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack == nullptr)
        return false;
    stack->ForgetTemporaryHandlesInside(variable, false);
    switch (kind) {
    case AIStack::eHandleTable:
        variable.SetTableValue(static_cast<AIVariable::Table const *>(target));
        break;
    case AIStack::eHandleHashTable:
        variable.SetHashTableValue(static_cast<AIVariable::HashTable const *>(target));
        break;
    default:
        variable.SetXMLObjectValue(static_cast<XMLObject const *>(target));
        break;
    }
    return true;
}

} // namespace Tovarin::EngineCore
