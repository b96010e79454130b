#pragma once

#include "foundation/Memory.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Base of the engine's shared objects. An object starts with one reference;
// the release that brings the count to zero destroys it and frees its
// counted storage. Objects are made with Memory::New and never deleted from
// outside. References are taken and dropped on the window thread only, so
// the count is a plain integer.
class RefCounter
{
public:
    void AddRef() { ++iRefCount; }
    uint32_t GetRefCount() const { return iRefCount; }

    // Each concrete class implements it as ReleaseObject(this).
    virtual void Release() = 0;

protected:
    RefCounter() = default;
    RefCounter(RefCounter const &other) : iRefCount(other.iRefCount) {}
    RefCounter &operator=(RefCounter const &other)
    {
        iRefCount = other.iRefCount;
        return *this;
    }
    virtual ~RefCounter() = default;

    // Drops one reference; when it was the last, runs the destructor and
    // frees the object's storage. T is the object's own (most derived) type,
    // whose size Memory::New counted.
    template <class T> static void ReleaseObject(T *object)
    {
        RefCounter *base = object;
        if (base->iRefCount-- != 1)
            return;
        void *block = object;
        base->~RefCounter();
        Memory::OptimizedFree(block, sizeof(T));
    }

private:
    uint32_t iRefCount = 1;
};

// Keeps one reference on the new object in `held` and drops the one held
// before; storing the object already held changes nothing.
template <class T> void ReplaceCountedReference(T *&held, T *object)
{
    if (object == held)
        return;
    if (object != nullptr)
        object->AddRef();
    T *previous = held;
    held = object;
    if (previous != nullptr)
        previous->Release();
}

} // namespace Tovarin::EngineCore
