#pragma once

#include "client/CacheFileEntry.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace Tovarin::ClientCore {

// One named download cache: the entries of the files fetched under it, by
// the name they were requested under (the URL when no name was given). The
// table owns its entries.
class CacheTable
{
public:
    explicit CacheTable(String const &name) : sName(name) {}
    ~CacheTable() { DestroyAllEntries(); }
    CacheTable(CacheTable const &) = delete;
    CacheTable &operator=(CacheTable const &) = delete;

    String const &GetName() const { return sName; }
    CacheFileEntry *GetEntry(String const &key) const;
    // The table takes the entry; false (and the entry stays the caller's)
    // when the key is already there or memory runs out.
    bool AddEntry(String const &key, CacheFileEntry *entry) { return hEntries.Add(key, entry); }
    uint32_t GetEntryCount() const { return hEntries.GetCount(); }
    CacheFileEntry *GetEntryAt(uint32_t index) const { return *hEntries.GetAt(index); }
    String const &GetKeyAt(uint32_t index) const { return *hEntries.GetKeyAt(index); }
    void DestroyAllEntries();

private:
    String sName;
    EngineCore::StringHashTable<CacheFileEntry *> hEntries;
};

} // namespace Tovarin::ClientCore
