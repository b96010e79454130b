#pragma once

#include "foundation/Pool.h"
#include "object/Object.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Kernel;

// The single source of objects. It keeps a pool of constructed objects so
// that creating and dropping objects allocates nothing until the pool runs
// out; then objects come from the heap. It also spreads IDs down a
// hierarchy.
class ObjectFactory
{
public:
    static constexpr uint32_t kDefaultPoolSize = 8192;
    static constexpr unsigned char kMemoryCategory = 18;

    ~ObjectFactory();
    ObjectFactory(ObjectFactory const &) = delete;
    ObjectFactory &operator=(ObjectFactory const &) = delete;

    // A new object with attributes for each kind bit and, for a non-zero
    // ID, that ID spread over its hierarchy; it holds one reference for the
    // caller. Null when memory runs out.
    Object *CreateObject(uint32_t kinds, uint32_t id);
    // An object of the source's kinds with a copy of the source, model link
    // included; null for a null source.
    Object *CreateObject(Object const *source, uint32_t id);
    // A dummy that copies the model's default object when there is a model.
    Object *CreateObject(ObjectModel *model, uint32_t id);

    // Logs the objects in use (category 1).
    void DumpContent() const;

    // The pool: objects in use, newest first.
    uint32_t GetCount() const { return oPool.GetCount(); }
    bool IsFull() const { return oPool.IsFull(); }
    bool Contains(Object const *object) const { return oPool.Contains(object); }
    Object *GetFirst() const { return oPool.GetFirst(); }
    Object *GetNext(Object const *object) const { return oPool.GetNext(object); }

    // The kernel's factory's CreateObject, or, without a running kernel, a
    // heap object made the same way.
    static Object *CreateObjectInCurrentFactory(uint32_t kinds, uint32_t id);

protected:
    friend class Kernel;
    friend class Memory;
    friend class Object;

    explicit ObjectFactory(uint32_t poolSize = kDefaultPoolSize);

    // Gives the object back to the pool, which rebuilds its slot, or frees
    // it when it was allocated apart. True.
    bool RemoveObject(Object *object);
    // Numbers the object, then its sub-objects depth first from id + 1;
    // the first number after the hierarchy.
    static uint32_t RecursivelyAssignID(Object *object, uint32_t id);
    // Whether the object lies in the pool's storage while the pool can
    // still take it back.
    bool OwnsSlotOf(Object const *object) const { return !bDestroying && oPool.IsInBlock(object); }

private:
    static Object *SetUpObject(Object *object, uint32_t kinds, uint32_t id);

    Pool<Object, kMemoryCategory> oPool;
    bool bDestroying = false;
};

} // namespace Tovarin::EngineCore
