/*
 * Holds the shared rules by which native callbacks read their argument records and write their
 * results. Reading goes from a record to a plain value, or through its handle number to an entry
 * in the current game's AI stack and on to the target. Writing runs the other way: engine values
 * become plain records, or new temporary handles made on that same stack. Handles therefore work
 * only while a current game exists; without one, reading finds no entry and writing gives nil.
 */
#include "scriptapi/native/AINativeAPIConventions.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/HashTableOps.h"
#include "scriptapi/ops/VariableOps.h"

namespace Tovarin::EngineCore {

namespace {

void NativeWriteHandle(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack == nullptr) {
        result.SetNil();
        return;
    }
    // A full handle array gives 0xFFFFFFFF, which resolves to nothing.
    uint32_t const handle = stack->CreateTemporaryHandle(kind, target, false);
    // The pointer only carries the handle number, as HandleValue reads it back; it is not an
    // address and must not be dereferenced.
    result.SetHandleValue(reinterpret_cast<void *>(uintptr_t(handle)));
}

} // namespace

KVRX::AIVariable const AINativeArguments::kNilArgument;

char const *AINativeArguments::String(int count, KVRX::AIVariable const *arguments, int index)
{
    // Missing text becomes "", so callers can use the pointer without a null test.
    char const *text = At(count, arguments, index).GetStringValue();
    return text != nullptr ? text : "";
}

Handle const *AINativeArguments::HandleEntry(int count, KVRX::AIVariable const *arguments, int index)
{
    uint32_t const value = HandleValue(count, arguments, index);
    // Handle 0 names nothing, so the stack is not even looked up for it.
    AIStack *stack = value != 0 ? AIStack::GetCurrentGameAIStack() : nullptr;
    return stack != nullptr ? stack->GetTemporaryHandle(value) : nullptr;
}

void *AINativeArguments::HandleTarget(int count, KVRX::AIVariable const *arguments, int index, uint32_t kind)
{
    Handle const *handle = HandleEntry(count, arguments, index);
    // The kind has to match before the target is handed out, because it is an untyped pointer that
    // callers such as ToObject cast without a further check.
    return handle != nullptr && handle->GetKind() == kind ? handle->GetObject() : nullptr;
}

int AINativeArguments::Kind(int count, KVRX::AIVariable const *arguments, int index)
{
    // The single record is passed as an array of one, so the shared kind test sees it at position
    // 0 whatever its index was.
    KVRX::AIVariable const &record = At(count, arguments, index);
    return GetNativeArgumentKind(&record, 1);
}

// Returns false with `out` untouched for nil, handles and other kinds, which lets StoredValue go
// on to try those itself.
bool AINativeArguments::PlainValue(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out)
{
    switch (Kind(count, arguments, index)) {
    case kNativeArgumentBoolean:
        out.SetBooleanValue(Boolean(count, arguments, index));
        return true;
    case kNativeArgumentNumber:
        out.SetNumberValue(Number(count, arguments, index));
        return true;
    case kNativeArgumentString:
        // Inside this class String means the argument reader, so the engine's string type needs
        // its full name.
        out.SetStringValue(::Tovarin::EngineCore::String(String(count, arguments, index)));
        return true;
    default:
        return false;
    }
}

bool AINativeArguments::StoredValue(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out)
{
    if (PlainValue(count, arguments, index, out))
        return true;
    // A handle's outcome is returned as it is; a failed one must not fall through and be stored as
    // a reference to no object.
    if (Kind(count, arguments, index) == kNativeArgumentHandle)
        return HashTableOps::MakeStoredValue(HandleEntry(count, arguments, index), out);
    out.SetObjectValue(nullptr);
    return true;
}

bool AINativeArguments::AssignVariable(int count, KVRX::AIVariable const *arguments, int index,
                                       AIVariable &variable)
{
    KVRX::AIVariable const &record = At(count, arguments, index);
    // The variable's type decides what is accepted, and it is kept. Numbers and strings take
    // whatever the record can convert, while a boolean takes only a boolean, so the number 1 is
    // refused.
    switch (variable.GetType()) {
    case AIVariable::eTypeNumber:
        if (!record.CanConvertToNumber())
            return false;
        variable.SetNumberValue(record.GetNumberValue());
        return true;
    case AIVariable::eTypeString:
        if (!record.CanConvertToString())
            return false;
        variable.SetStringValue(::Tovarin::EngineCore::String(String(count, arguments, index)));
        return true;
    case AIVariable::eTypeBoolean:
        if (record.GetType() != KVRX::AIVariable::eTypeBoolean)
            return false;
        variable.SetBooleanValue(record.GetBooleanValue());
        return true;
    case AIVariable::eTypeObject:
        // Nil clears an object variable. Any other argument has to be a handle and is left to the
        // handle assignment below, as it is for the container types.
        if (record.GetType() == KVRX::AIVariable::eTypeNil) {
            variable.SetObjectValue(nullptr);
            return true;
        }
        break;
    default:
        break;
    }
    return VariableOps::AssignFromHandle(variable, HandleEntry(count, arguments, index));
}

Object *AINativeArguments::ToObject(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<Object *>(HandleTarget(count, arguments, index, AIStack::eHandleObject));
}

void AINativeResults::String(KVRX::AIVariable &result, char const *text)
{
    // The record gets the pointer the string pool returns, not the caller's own, and null text is
    // written as "".
    result.SetStringValue(KVRX::AIVariable::GetStringPoolBufferAndCopy(text != nullptr ? text : ""));
}

void AINativeResults::Handle(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    // No target gives nil without using up a handle entry.
    if (target == nullptr) {
        result.SetNil();
        return;
    }
    NativeWriteHandle(result, kind, target);
}

// Unlike Handle, this makes an entry even for a null target, so the script receives a handle
// rather than nil.
void AINativeResults::HandleOnAnyTarget(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    NativeWriteHandle(result, kind, target);
}

bool AINativeResults::Value(KVRX::AIVariable &result, AIVariable const &value)
{
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        result.SetNumberValue(value.GetNumberValue());
        return true;
    case AIVariable::eTypeString:
        String(result, value.GetStringValue()->GetBuffer());
        return true;
    case AIVariable::eTypeBoolean:
        result.SetBooleanValue(value.GetBooleanValue());
        return true;
    case AIVariable::eTypeTable:
        Handle(result, AIStack::eHandleTable, value.GetTableValue());
        return true;
    case AIVariable::eTypeObject:
        // An object value that no longer yields an object becomes nil through Handle, yet still
        // counts as written, so the answer is true.
        Handle(result, AIStack::eHandleObject, value.GetObjectValue());
        return true;
    case AIVariable::eTypeHashTable:
        Handle(result, AIStack::eHandleHashTable, value.GetHashTableValue());
        return true;
    case AIVariable::eTypeXMLObject:
        Handle(result, AIStack::eHandleXMLObject, value.GetXMLObjectValue());
        return true;
    default:
        // The record is set to nil even when the answer is false, so it never keeps an earlier
        // value.
        result.SetNil();
        return false;
    }
}

// `results` must have room for three records from the pointer on. The returned 3 can serve
// directly as a callback's result count.
int AINativeResults::Vector(KVRX::AIVariable *results, Vector3 const &v)
{
    results[0].SetNumberValue(v.x);
    results[1].SetNumberValue(v.y);
    results[2].SetNumberValue(v.z);
    return 3;
}

} // namespace Tovarin::EngineCore
