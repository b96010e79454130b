/*
 * Carries script values both ways between engine variables and native records. Outward, the
 * variable's type picks the record, and containers and objects leave as handles. Inward there are
 * two rules: a typed variable takes only what fits its type, while an untyped slot takes its type
 * from the argument. The text 12 thus becomes a number in a number variable but stays a text in a
 * slot. Handles are resolved through the current game's stack.
 */
#include "scriptapi/native/AINativeAPIValues.h"

#include "foundation/String.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/HashTableOps.h"

namespace Tovarin::EngineCore {

using NativeValueArgs = AINativeArguments;

Handle const *AINativeValues::Entry(int count, KVRX::AIVariable const *arguments, int index)
{
    // 0 stands for no handle: HandleValue gives it for other records and for values wider than 32
    // bits, and the stack is not asked for those.
    uint32_t const value = NativeValueArgs::HandleValue(count, arguments, index);
    AIStack *stack = value != 0 ? AIStack::GetCurrentGameAIStack() : nullptr;
    return stack != nullptr ? stack->GetTemporaryHandle(value) : nullptr;
}

void AINativeValues::Write(KVRX::AIVariable &result, AIVariable const &value)
{
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        AINativeResults::Number(result, value.GetNumberValue());
        return;
    case AIVariable::eTypeString:
        AINativeResults::String(result, value.GetStringValue()->GetBuffer());
        return;
    case AIVariable::eTypeBoolean:
        AINativeResults::Boolean(result, value.GetBooleanValue());
        return;
    case AIVariable::eTypeTable:
        // The handle is made on the payload itself, not on a copy; a null payload comes out as
        // nil.
        AINativeResults::Handle(result, AIStack::eHandleTable, value.GetTableValue());
        return;
    case AIVariable::eTypeObject:
        AINativeResults::Handle(result, AIStack::eHandleObject, value.GetObjectValue());
        return;
    case AIVariable::eTypeHashTable:
        AINativeResults::Handle(result, AIStack::eHandleHashTable, value.GetHashTableValue());
        return;
    case AIVariable::eTypeXMLObject:
        AINativeResults::Handle(result, AIStack::eHandleXMLObject, value.GetXMLObjectValue());
        return;
    default:
        result.SetNil();
        return;
    }
}

bool AINativeValues::Assign(int count, KVRX::AIVariable const *arguments, int index, AIVariable &variable)
{
    KVRX::AIVariable const &record = NativeValueArgs::At(count, arguments, index);
    switch (variable.GetType()) {
    case AIVariable::eTypeNumber:
        // Each case tests the record before it sets anything, which is what keeps the variable
        // unchanged on false.
        if (!record.CanConvertToNumber())
            return false;
        variable.SetNumberValue(record.GetNumberValue());
        return true;
    case AIVariable::eTypeString:
        if (!record.CanConvertToString())
            return false;
        variable.SetStringValue(String(NativeValueArgs::String(count, arguments, index)));
        return true;
    case AIVariable::eTypeBoolean:
        if (!record.IsBoolean())
            return false;
        variable.SetBooleanValue(record.GetBooleanValue());
        return true;
    case AIVariable::eTypeObject:
        if (record.IsNil()) {
            variable.SetObjectValue(nullptr);
            return true;
        }
        // Entry gives null for a record that is not a handle, so texts and numbers fail here too.
        if (Handle const *handle = Entry(count, arguments, index);
            handle != nullptr && handle->GetKind() == AIStack::eHandleObject) {
            variable.SetObjectValue(static_cast<Object const *>(handle->GetObject()));
            return true;
        }
        return false;
    default:
        // Every type without a case above lands here, and the entry may be null; AssignContainer
        // decides and its answer is returned.
        return HashTableOps::AssignContainer(variable, Entry(count, arguments, index));
    }
}

bool AINativeValues::StorePlain(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out)
{
    KVRX::AIVariable const &record = NativeValueArgs::At(count, arguments, index);
    // At has already applied the count, so the kind is asked of an array of one record, nil if the
    // argument is missing.
    switch (GetNativeArgumentKind(&record, 1)) {
    case kNativeArgumentBoolean:
        out.SetBooleanValue(record.GetBooleanValue());
        return true;
    case kNativeArgumentNumber:
        out.SetNumberValue(record.GetNumberValue());
        return true;
    case kNativeArgumentString:
        out.SetStringValue(String(NativeValueArgs::String(count, arguments, index)));
        return true;
    default:
        return false;
    }
}

bool AINativeValues::Store(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out)
{
    // Plain kinds go first; what is left is a handle, nil or an unknown type byte, and only the
    // handle can still fail.
    if (StorePlain(count, arguments, index, out))
        return true;
    if (NativeValueArgs::At(count, arguments, index).IsHandle())
        return HashTableOps::MakeStoredValue(Entry(count, arguments, index), out);
    out.SetObjectValue(nullptr);
    return true;
}

} // namespace Tovarin::EngineCore
