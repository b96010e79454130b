/*
 * Ties each count raised on an object to one entry in a single function-local static list, and
 * lets that list decide whether an address may be used. An incoming address is only compared with
 * the entries; the object is reached through the stored pointer, after a match.
 */
#include "scriptapi/ops/ObjectReferenceOps.h"

#include "foundation/Array.h"
#include "object/Object.h"

namespace Tovarin::EngineCore {

namespace {

// One entry per kept reference: an object kept twice is listed twice.
Array<Object *> &KeptObjectReferences()
{
    static Array<Object *> references;
    return references;
}

bool FindKeptReference(void const *address, uint32_t &index)
{
    Array<Object *> const &references = KeptObjectReferences();
    for (uint32_t i = 0; i < references.GetCount(); ++i) {
        // Entries for the same object are equal pointers, so taking the first match is enough for
        // both finding and releasing.
        if (references[i] == address) {
            index = i;
            return true;
        }
    }
    return false;
}

} // namespace

void *ObjectReferenceOps::Keep(Object *object)
{
    if (object == nullptr)
        return nullptr;
    object->AddRef();
    KeptObjectReferences().Add(object);
    return object;
}

Object *ObjectReferenceOps::Find(void const *address)
{
    uint32_t index = 0;
    return address != nullptr && FindKeptReference(address, index) ? KeptObjectReferences()[index] : nullptr;
}

bool ObjectReferenceOps::Release(void const *address)
{
    uint32_t index = 0;
    if (address == nullptr || !FindKeptReference(address, index))
        return false;
    // The pointer is copied out before its entry goes. The entry is removed before the count is
    // lowered, so if this was the last count the list no longer names a destroyed object.
    Object *object = KeptObjectReferences()[index];
    KeptObjectReferences().RemoveAt(index, 1);
    object->Release();
    return true;
}

uint32_t ObjectReferenceOps::GetKeptCount(void const *address)
{
    uint32_t kept = 0;
    Array<Object *> const &references = KeptObjectReferences();
    for (uint32_t i = 0; i < references.GetCount(); ++i)
        kept += references[i] == address ? 1u : 0u;
    return kept;
}

} // namespace Tovarin::EngineCore
