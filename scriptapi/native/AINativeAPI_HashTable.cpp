// The native hashtable package: string-keyed tables of script values, kept
// in key order (shorter keys first). Each callback reads its records, calls
// the HashTableOps operation the Lua face calls too, and writes its results
// with the package's failure values.

#include "scriptapi/native/AINativeAPI.h"

#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/HashTableOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Record = KVRX::AIVariable;
using NativeHashTable = AIVariable::HashTable;

// The cast from the untyped target is valid only because the lookup asks for eHandleHashTable, so
// the two must change together. Callers test the result for null before they use it.
NativeHashTable *NativeHashTableAt(int count, Record const *arguments, int index)
{
    return static_cast<NativeHashTable *>(
        Args::HandleTarget(count, arguments, index, AIStack::eHandleHashTable));
}

// A key is a text, a number's "%g" text, or else the empty text.
char const *NativeHashTableKey(int count, Record const *arguments)
{
    return Args::String(count, arguments, 1);
}

// The element of the key argument, or null.
AIVariable const *NativeHashTableElement(int count, Record const *arguments, uint32_t &index)
{
    // The null test has to come first, since FindKey takes the table by reference. With no table,
    // index is never written, so a caller may read it only after getting a non-null element.
    NativeHashTable const *table = NativeHashTableAt(count, arguments, 0);
    return table != nullptr && HashTableOps::FindKey(*table, NativeHashTableKey(count, arguments), index)
               ? table->GetAt(index)
               : nullptr;
}

// The element at the index argument, or null.
AIVariable const *NativeHashTableElementAt(int count, Record const *arguments, uint32_t &index)
{
    NativeHashTable const *table = NativeHashTableAt(count, arguments, 0);
    // Here index is set even when the lookup fails. The bound is strict and unsigned: in a table
    // of 3 elements, 2 is the last index accepted and 3 yields null.
    index = Args::Unsigned(count, arguments, 1);
    return table != nullptr && index < table->GetCount() ? table->GetAt(index) : nullptr;
}

// Shared ending of the two element getters: it fills result 0 and returns 1, the number of results
// written. A missing element reads as nil, so a script that must tell it from a key holding nil
// needs hashtable_contains.
int NativeHashTableWriteElement(Record *results, AIVariable const *element)
{
    if (element != nullptr)
        AINativeResults::Value(results[0], *element);
    else
        results[0].SetNil();
    return 1;
}

} // namespace

int AINativeAPI::hashtable_isEmpty(int count, Record const *arguments, Record *results)
{
    NativeHashTable const *table = NativeHashTableAt(count, arguments, 0);
    // An argument that names no table counts as empty, which agrees with the size of 0 that
    // hashtable_getSize gives for it.
    AINativeResults::Boolean(results[0], table == nullptr || table->IsEmpty());
    return 1;
}

int AINativeAPI::hashtable_getSize(int count, Record const *arguments, Record *results)
{
    NativeHashTable const *table = NativeHashTableAt(count, arguments, 0);
    // Script numbers are floats, so a count is exact only up to 16777216; 16777217 would read back
    // as 16777216.
    AINativeResults::Number(results[0], table != nullptr ? float(table->GetCount()) : 0.0f);
    return 1;
}

int AINativeAPI::hashtable_get(int count, Record const *arguments, Record *results)
{
    // The lookup needs somewhere to put the position, which is not used here.
    uint32_t index;
    return NativeHashTableWriteElement(results, NativeHashTableElement(count, arguments, index));
}

int AINativeAPI::hashtable_getIndex(int count, Record const *arguments, Record *results)
{
    uint32_t index;
    // The search must finish before index is read, because index stays unset when there is no
    // table. The failure value -1 cannot clash with a position, as positions are unsigned and
    // start at 0.
    bool const found = NativeHashTableElement(count, arguments, index) != nullptr;
    AINativeResults::Number(results[0], found ? float(index) : -1.0f);
    return 1;
}

int AINativeAPI::hashtable_getAt(int count, Record const *arguments, Record *results)
{
    uint32_t index;
    return NativeHashTableWriteElement(results, NativeHashTableElementAt(count, arguments, index));
}

int AINativeAPI::hashtable_getKeyAt(int count, Record const *arguments, Record *results)
{
    uint32_t index;
    // A found element proves that the table exists and index is below its count, so the second
    // table lookup below is used without a null test.
    bool const found = NativeHashTableElementAt(count, arguments, index) != nullptr;
    AINativeResults::String(
        results[0], found ? NativeHashTableAt(count, arguments, 0)->GetKeyAt(index)->GetBuffer() : "");
    return 1;
}

int AINativeAPI::hashtable_set(int count, Record const *arguments, Record *)
{
    NativeHashTable *table = NativeHashTableAt(count, arguments, 0);
    char const *key = NativeHashTableKey(count, arguments);
    // Only a key already present is changed; hashtable_add is the counterpart that takes only
    // absent keys. No result tells the script which case occurred.
    if (table == nullptr || !table->Contains(key))
        return 0;
    AIVariable value;
    // When the value cannot be stored, the element keeps its old value, whereas hashtable_add
    // would still create the key.
    if (AINativeArguments::StoredValue(count, arguments, 2, value))
        HashTableOps::Set(*table, key, value);
    return 0;
}

int AINativeAPI::hashtable_empty(int count, Record const *arguments, Record *)
{
    if (NativeHashTable *table = NativeHashTableAt(count, arguments, 0))
        HashTableOps::Empty(*table);
    return 0;
}

int AINativeAPI::hashtable_add(int count, Record const *arguments, Record *)
{
    NativeHashTable *table = NativeHashTableAt(count, arguments, 0);
    char const *key = NativeHashTableKey(count, arguments);
    // An existing key is left alone: adding "a" with 1 and then "a" with 2 leaves 1.
    if (table == nullptr || table->Contains(key))
        return 0;
    // A value that cannot be stored leaves the new key holding nil.
    AIVariable value;
    if (AINativeArguments::StoredValue(count, arguments, 2, value))
        HashTableOps::Add(*table, key, value);
    else
        HashTableOps::AddEmpty(*table, key);
    return 0;
}

int AINativeAPI::hashtable_remove(int count, Record const *arguments, Record *)
{
    if (NativeHashTable *table = NativeHashTableAt(count, arguments, 0))
        HashTableOps::Remove(*table, NativeHashTableKey(count, arguments));
    return 0;
}

int AINativeAPI::hashtable_contains(int count, Record const *arguments, Record *results)
{
    uint32_t index;
    AINativeResults::Boolean(results[0], NativeHashTableElement(count, arguments, index) != nullptr);
    return 1;
}

int AINativeAPI::hashtable_newInstance(int, Record const *, Record *results)
{
    uint32_t const handle = HashTableOps::NewInstance();
    // Handle 0 means that no table was made, and the script gets nil for it.
    if (handle == 0)
        results[0].SetNil();
    else
        results[0].SetHandleValue(reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

int AINativeAPI::hashtable_copy(int count, Record const *arguments, Record *)
{
    NativeHashTable *table = NativeHashTableAt(count, arguments, 0);
    // Argument 0 is the table written to and argument 1 the one read. Both must resolve, otherwise
    // the destination keeps its content.
    NativeHashTable const *source = NativeHashTableAt(count, arguments, 1);
    if (table != nullptr && source != nullptr)
        HashTableOps::Copy(*table, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
