#include "scriptapi/native/AINativeAPIConventions.h"

#include "object/Object.h"
#include "script/AIStack.h"

namespace Tovarin::EngineCore {

namespace {

KVRX::AIVariable const kNativeNilArgument;

void NativeWriteHandle(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack == nullptr) {
        result.SetNil();
        return;
    }
    // A full handle array gives 0xFFFFFFFF, which resolves to nothing.
    uint32_t const handle = stack->CreateTemporaryHandle(kind, target, false);
    result.SetHandleValue(reinterpret_cast<void *>(uintptr_t(handle)));
}

} // namespace

KVRX::AIVariable const &AINativeArguments::At(int count, KVRX::AIVariable const *arguments, int index)
{
    return index >= 0 && index < count && arguments != nullptr ? arguments[index] : kNativeNilArgument;
}

float AINativeArguments::Number(int count, KVRX::AIVariable const *arguments, int index)
{
    return At(count, arguments, index).GetNumberValue();
}

int32_t AINativeArguments::Integer(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<int>(At(count, arguments, index));
}

uint32_t AINativeArguments::Unsigned(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<unsigned int>(At(count, arguments, index));
}

uint8_t AINativeArguments::Byte(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<unsigned char>(At(count, arguments, index));
}

uint16_t AINativeArguments::Word(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<unsigned short>(At(count, arguments, index));
}

bool AINativeArguments::Boolean(int count, KVRX::AIVariable const *arguments, int index)
{
    return At(count, arguments, index).GetBooleanValue();
}

char const *AINativeArguments::String(int count, KVRX::AIVariable const *arguments, int index)
{
    char const *text = At(count, arguments, index).GetStringValue();
    return text != nullptr ? text : "";
}

Vector3 AINativeArguments::Vector(int count, KVRX::AIVariable const *arguments, int index)
{
    return Vector3(Number(count, arguments, index), Number(count, arguments, index + 1),
                   Number(count, arguments, index + 2));
}

uint32_t AINativeArguments::HandleValue(int count, KVRX::AIVariable const *arguments, int index)
{
    uintptr_t const value = reinterpret_cast<uintptr_t>(At(count, arguments, index).GetHandleValue());
    // Handle numbers are 32-bit: a wider value names no entry.
    return value <= UINT32_MAX ? uint32_t(value) : 0;
}

void *AINativeArguments::HandleTarget(int count, KVRX::AIVariable const *arguments, int index, uint32_t kind)
{
    uint32_t const value = HandleValue(count, arguments, index);
    AIStack *stack = value != 0 ? AIStack::GetCurrentGameAIStack() : nullptr;
    Handle const *handle = stack != nullptr ? stack->GetTemporaryHandle(value) : nullptr;
    return handle != nullptr && handle->GetKind() == kind ? handle->GetObject() : nullptr;
}

Object *AINativeArguments::ToObject(int count, KVRX::AIVariable const *arguments, int index)
{
    return static_cast<Object *>(HandleTarget(count, arguments, index, AIStack::eHandleObject));
}

void AINativeResults::String(KVRX::AIVariable &result, char const *text)
{
    result.SetStringValue(KVRX::AIVariable::GetStringPoolBufferAndCopy(text != nullptr ? text : ""));
}

void AINativeResults::Handle(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    if (target == nullptr) {
        result.SetNil();
        return;
    }
    NativeWriteHandle(result, kind, target);
}

void AINativeResults::HandleOnAnyTarget(KVRX::AIVariable &result, uint32_t kind, void *target)
{
    NativeWriteHandle(result, kind, target);
}

int AINativeResults::Vector(KVRX::AIVariable *results, Vector3 const &v)
{
    results[0].SetNumberValue(v.x);
    results[1].SetNumberValue(v.y);
    results[2].SetNumberValue(v.z);
    return 3;
}

} // namespace Tovarin::EngineCore
