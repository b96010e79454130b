/*
 * Finds cache entries by key, giving null for an absent key, and frees the owned entries before
 * the table drops its pointers to them.
 */
#include "client/CacheTable.h"

#include "foundation/Memory.h"

namespace Tovarin::ClientCore {

CacheFileEntry *CacheTable::GetEntry(String const &key) const
{
    CacheFileEntry *const *entry = hEntries.Get(key);
    return entry != nullptr ? *entry : nullptr;
}

void CacheTable::DestroyAllEntries()
{
    for (uint32_t i = 0; i < hEntries.GetCount(); ++i)
        EngineCore::Memory::Delete(*hEntries.GetAt(i));
    hEntries.RemoveAll(true);
}

} // namespace Tovarin::ClientCore
