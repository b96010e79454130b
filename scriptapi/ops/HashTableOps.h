#pragma once

#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Handle;

// The operations of the script hashtable package on the engine's tables,
// shared by its faces. A key is a zero-terminated text; null is the key with
// no text, which is the same key as the empty text. Values released by an
// operation take the handles into them along: such handles name nothing
// afterwards.
class HashTableOps
{
public:
    using HashTable = AIVariable::HashTable;

    // The value to store for a handle argument: an object reference, or a
    // copy of a table, hash table or XML object. False, and `out` left as it
    // was, for a handle of any other kind or none.
    static bool MakeStoredValue(Handle const *handle, AIVariable &out);
    // Makes a container variable (table, hash table or XML object) a copy of
    // the container of its own type that `handle` names; the handles into
    // what it held before name nothing afterwards. False, and nothing
    // changes, for a handle of another kind, one naming nothing, or a
    // variable of any other type.
    static bool AssignContainer(AIVariable &variable, Handle const *handle);

    // The index of a present key.
    static bool FindKey(HashTable const &table, char const *key, uint32_t &index);
    // Replaces the value of a present key by `value` (which is left nil);
    // false for an absent key.
    static bool Set(HashTable &table, char const *key, AIVariable &value);
    // Inserts an absent key at its sorted place with `value` (left nil);
    // false, and nothing changes, when the key is present or there is no
    // memory for the key or its entry.
    static bool Add(HashTable &table, char const *key, AIVariable &value);
    // Inserts an absent key with a nil value; false as Add.
    static bool AddEmpty(HashTable &table, char const *key);
    static bool Remove(HashTable &table, char const *key);
    // Removes every key, keeping the storage for reuse.
    static void Empty(HashTable &table);
    // Makes `table` a copy of `source`. The source may be the table itself
    // (nothing changes), lie inside it, or hold it.
    static void Copy(HashTable &table, HashTable const &source);
    // A new empty table owned by the current call's handle table: its handle
    // number, 0 when no memory was had, or the all-ones value when no handle
    // could be made (the table is then freed again).
    static uint32_t NewInstance();

private:
    // Forgets the handles into a value about to be released.
    static void ForgetHandlesInto(AIVariable const &value);
};

} // namespace Tovarin::EngineCore
