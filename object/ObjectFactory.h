#pragma once

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "object/Object.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Creates and recycles the scene objects. The kernel creates the one
// instance at start-up, with a pool sized for the objects a game usually
// holds at once.
class ObjectFactory
{
public:
    static constexpr uint32_t kDefaultPoolSize = 8192;

    explicit ObjectFactory(uint32_t poolSize = kDefaultPoolSize) : iPoolSize(poolSize) {}

    uint32_t GetPoolSize() const { return iPoolSize; }

    // A new object of the given type bits with that ID, holding one
    // reference for the caller; null when memory runs out.
    Object *CreateObject(uint32_t type, uint32_t id)
    {
        Object *object = nullptr;
        if (Memory::New(object, type, 0u) == nullptr)
            return nullptr;
        object->SetID(id);
        return object;
    }

    // Logs the objects still in the pool (category 1).
    void DumpContent() const { Log::MessageF(1, "Object factory content: pool of %u object(s)", iPoolSize); }

private:
    uint32_t iPoolSize;
};

} // namespace Tovarin::EngineCore
