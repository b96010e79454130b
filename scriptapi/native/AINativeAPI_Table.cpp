// The native table package: scratch tables and the tables inside script
// values, read and changed through table handles. Each callback reads its
// records, calls the TableOps operation the Lua face calls too, and writes
// its results with the package's neutral values.

#include "scriptapi/native/AINativeAPI.h"

#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/TableOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using NativeTable = AIVariable::Table;

// Only a table handle names a table: another kind of handle would have its
// target read as a list.
NativeTable *NativeTableAt(int count, Record const *arguments, int index)
{
    // The static_cast checks nothing at run time, so the handle kind passed here is what keeps a
    // foreign target from being used as a table. The result can be null, and the callbacks below
    // test it before they touch the table.
    return static_cast<NativeTable *>(Args::HandleTarget(count, arguments, index, AIStack::eHandleTable));
}

// Element `index` as a result; nil past the end.
int NativeTableElement(Record *results, NativeTable const *table, uint32_t index)
{
    // The null test must come first, since the count is read through the pointer. With 3 elements,
    // index 2 gives the last one and index 3 gives nil; an empty table gives nil for index 0 too,
    // which table_getFirst relies on.
    if (table == nullptr || index >= table->GetCount())
        Results::Nil(results[0]);
    else
        Results::Value(results[0], table->GetAt(index));
    // One result is reported whatever Results::Value returned, so an element of no known type
    // still counts here, while table_getLast reports no result for it.
    return 1;
}

} // namespace

// A missing table is reported as empty, so true does not prove that the handle named a table.
int AINativeAPI::table_isEmpty(int count, Record const *arguments, Record *results)
{
    NativeTable const *table = NativeTableAt(count, arguments, 0);
    Results::Boolean(results[0], table == nullptr || table->GetCount() == 0);
    return 1;
}

int AINativeAPI::table_getSize(int count, Record const *arguments, Record *results)
{
    NativeTable const *table = NativeTableAt(count, arguments, 0);
    // Script numbers are single-precision floats: counts are exact up to 16777216, and 16777217
    // would read back as 16777216. A missing table gives 0, the same answer as an empty one.
    Results::Number(results[0], table != nullptr ? float(table->GetCount()) : 0.0f);
    return 1;
}

// Argument 1 is a zero-based index. The bounds test is left to NativeTableElement, so a bad index
// and a missing table both end as nil.
int AINativeAPI::table_getAt(int count, Record const *arguments, Record *results)
{
    return NativeTableElement(results, NativeTableAt(count, arguments, 0), Args::Unsigned(count, arguments, 1));
}

int AINativeAPI::table_getLast(int count, Record const *arguments, Record *results)
{
    NativeTable const *table = NativeTableAt(count, arguments, 0);
    // The empty case has to leave before the subtraction below, because a count of 0 has no last
    // index. It gives one nil result, unlike an element of unknown type, which gives none.
    if (table == nullptr || table->GetCount() == 0) {
        Results::Nil(results[0]);
        return 1;
    }
    // An element of no known type gives no result at all.
    return Results::Value(results[0], table->GetAt(table->GetCount() - 1)) ? 1 : 0;
}

int AINativeAPI::table_getFirst(int count, Record const *arguments, Record *results)
{
    return NativeTableElement(results, NativeTableAt(count, arguments, 0), 0);
}

int AINativeAPI::table_setAt(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    // The value is made first: a copy of the table itself is taken as it
    // was before the store. An index past the end stores nothing.
    AIVariable value;
    // When the value cannot be stored, the && skips the store and the element keeps its old
    // content. table_add and table_insertAt differ: they go on with a nil element.
    if (table != nullptr && Args::StoredValue(count, arguments, 2, value))
        TableOps::SetAt(*table, Args::Unsigned(count, arguments, 1), value);
    return 0;
}

int AINativeAPI::table_setRangeAt(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    // These tests also protect the arithmetic below: index < count keeps the room above zero, and
    // count > 2 keeps count - 2 from wrapping when it is made unsigned.
    if (table == nullptr || index >= table->GetCount() || count <= 2)
        return 0;
    // The table never grows: values beyond its end are ignored.
    uint32_t const room = table->GetCount() - index;
    uint32_t const given = uint32_t(count - 2);
    // Taking the smaller of the two bounds the loop by both the table and the records. With 5
    // elements, index 3 and four values, count is 6, room is 2 and given is 4, so only elements 3
    // and 4 are written.
    uint32_t const stored = given < room ? given : room;
    for (uint32_t k = 0; k < stored; ++k) {
        // A value that cannot be stored leaves its element unchanged but still uses up its
        // position, so the next value goes to the next index. Values are converted one per pass,
        // after the earlier elements have been stored.
        AIVariable value;
        if (Args::StoredValue(count, arguments, int(2 + k), value))
            TableOps::SetAt(*table, index + k, value);
    }
    return 0;
}

int AINativeAPI::table_empty(int count, Record const *arguments, Record *)
{
    if (NativeTable *table = NativeTableAt(count, arguments, 0))
        TableOps::Empty(*table);
    return 0;
}

int AINativeAPI::table_add(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    if (table == nullptr)
        return 0;
    // A value that cannot be stored leaves the new element nil.
    AIVariable value;
    Args::StoredValue(count, arguments, 1, value);
    TableOps::Add(*table, value);
    return 0;
}

// The index is not compared with the count here; it goes to TableOps::RemoveAt as it was read.
int AINativeAPI::table_removeAt(int count, Record const *arguments, Record *)
{
    if (NativeTable *table = NativeTableAt(count, arguments, 0))
        TableOps::RemoveAt(*table, Args::Unsigned(count, arguments, 1));
    return 0;
}

int AINativeAPI::table_removeLast(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    // The count must be nonzero before 1 is taken from it, otherwise the index would not name an
    // element.
    if (table != nullptr && table->GetCount() != 0)
        TableOps::RemoveAt(*table, table->GetCount() - 1);
    return 0;
}

int AINativeAPI::table_removeFirst(int count, Record const *arguments, Record *)
{
    if (NativeTable *table = NativeTableAt(count, arguments, 0))
        TableOps::RemoveAt(*table, 0);
    return 0;
}

int AINativeAPI::table_insertAt(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    // The test is > and not >=, because inserting at the count itself appends. With 3 elements,
    // indices 0 to 3 are accepted and 4 changes nothing.
    if (table == nullptr || index > table->GetCount())
        return 0;
    AIVariable value;
    // The returned flag is ignored on purpose of the result: an unstorable value still inserts an
    // element, which keeps the variable's initial state, as in table_add.
    Args::StoredValue(count, arguments, 2, value);
    TableOps::InsertAt(*table, index, value);
    return 0;
}

int AINativeAPI::table_contains(int count, Record const *arguments, Record *results)
{
    NativeTable const *table = NativeTableAt(count, arguments, 0);
    // The kind tells TableOps::Contains which of the readings passed below is the one to compare.
    // All of them are made whatever the kind, except the text, which is read only from a string
    // record. Without a table the && skips the readings and the answer is false.
    int const kind = Args::Kind(count, arguments, 1);
    Results::Boolean(results[0],
                     table != nullptr &&
                         TableOps::Contains(*table, kind, Args::Boolean(count, arguments, 1),
                                            Args::Number(count, arguments, 1),
                                            kind == kNativeArgumentString ? Args::String(count, arguments, 1) : "",
                                            Args::HandleEntry(count, arguments, 1)));
    return 1;
}

int AINativeAPI::table_shuffle(int count, Record const *arguments, Record *)
{
    if (NativeTable *table = NativeTableAt(count, arguments, 0))
        TableOps::Shuffle(*table);
    return 0;
}

int AINativeAPI::table_reverse(int count, Record const *arguments, Record *)
{
    if (NativeTable *table = NativeTableAt(count, arguments, 0))
        TableOps::Reverse(*table);
    return 0;
}

int AINativeAPI::table_swap(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    uint32_t const first = Args::Unsigned(count, arguments, 1);
    uint32_t const second = Args::Unsigned(count, arguments, 2);
    // Both indices must be in range before anything moves, as the swap is done on the table
    // directly and not through TableOps. One bad index leaves both elements in place.
    if (table != nullptr && first < table->GetCount() && second < table->GetCount())
        table->Swap(first, second);
    return 0;
}

int AINativeAPI::table_reserve(int count, Record const *arguments, Record *results)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    Results::Boolean(results[0], table != nullptr && TableOps::Reserve(*table, Args::Unsigned(count, arguments, 1)));
    return 1;
}

int AINativeAPI::table_getRangeAt(int count, Record const *arguments, Record *results)
{
    NativeTable const *table = NativeTableAt(count, arguments, 0);
    // A missing table gives no results at all, not a nil.
    if (table == nullptr)
        return 0;
    uint32_t const first = Args::Unsigned(count, arguments, 1);
    // The loop relies on this count both for reading the table and for filling the result records,
    // so it must stay within both. For first 2 and a range of 3, elements 2, 3 and 4 go to results
    // 0, 1 and 2, and 3 is returned.
    uint32_t const range = TableOps::GetRange(*table, first, Args::Unsigned(count, arguments, 2));
    // An element of no known type writes nil and still counts.
    for (uint32_t i = 0; i < range; ++i)
        Results::Value(results[i], table->GetAt(first + i));
    return int(range);
}

int AINativeAPI::table_newInstance(int, Record const *, Record *results)
{
    // The new handle is a 32-bit number, not an address, and 0 means that no table was made. It is
    // widened to uintptr_t before it is stored in the record's pointer-typed handle value.
    uint32_t const handle = TableOps::NewInstance();
    if (handle == 0)
        Results::Nil(results[0]);
    else
        results[0].SetHandleValue(reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

// Argument 0 is the destination and argument 1 the source. If either does not name a table, the
// destination is left as it was.
int AINativeAPI::table_copy(int count, Record const *arguments, Record *)
{
    NativeTable *table = NativeTableAt(count, arguments, 0);
    NativeTable const *source = NativeTableAt(count, arguments, 1);
    if (table != nullptr && source != nullptr)
        TableOps::Copy(*table, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
