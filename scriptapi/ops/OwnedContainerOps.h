#pragma once

#include "foundation/Memory.h"
#include "script/AIStack.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A new container (a table, hash table or XML object) owned by the current
// call's handle table, which frees it when the outermost script call ends:
// its handle number, 0 when no memory was had, or the all-ones value when no
// handle could be made (the container is then freed again). `prepare` may
// fill the container before its handle is made.
template <class T, class Prepare> uint32_t NewOwnedContainer(uint32_t kind, Prepare prepare)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    T *container = nullptr;
    if (stack == nullptr || Memory::New(container) == nullptr)
        return 0;
    prepare(*container);
    uint32_t const handle = stack->CreateTemporaryHandle(kind, container, true);
    if (handle == AIStack::kInvalidHandle)
        Memory::Delete(container);
    return handle;
}

template <class T> uint32_t NewOwnedContainer(uint32_t kind)
{
    return NewOwnedContainer<T>(kind, [](T &) {});
}

} // namespace Tovarin::EngineCore
