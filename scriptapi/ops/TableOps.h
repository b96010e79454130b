#pragma once

#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Handle;

// The operations of the script table package on the engine's tables (lists
// of script values), shared by its faces. Indexes are 0-based; an index is
// valid below the element count. A value handed to an operation is taken
// (left nil); values the operation releases take the handles into them
// along, so such handles name nothing afterwards.
class TableOps
{
public:
    using Table = AIVariable::Table;

    // Element `index` takes `value`; false for an invalid index.
    static bool SetAt(Table &table, uint32_t index, AIVariable &value);
    // Appends an element holding `value`; false, and `value` written
    // nowhere, when the list cannot grow.
    static bool Add(Table &table, AIVariable &value);
    // Inserts an element holding `value` at an index up to the count (the
    // count appends); false for a larger index or when the list cannot grow.
    static bool InsertAt(Table &table, uint32_t index, AIVariable &value);
    static bool RemoveAt(Table &table, uint32_t index);
    // Releases every element and leaves the count 0, keeping the storage.
    static void Empty(Table &table);
    // Whether any element matches what a script value stands for: `kind` is
    // the value's argument kind; a handle is given by its entry (null for a
    // handle that names no entry).
    static bool Contains(Table const &table, int kind, bool boolean, float number, char const *text,
                         Handle const *handle);
    // Trades each element with one drawn from the whole table by the
    // engine's uniform generator, first to last.
    static void Shuffle(Table &table);
    static void Reverse(Table &table);
    // Room for `count` more elements than the table holds.
    static bool Reserve(Table &table, uint32_t count);
    // The elements from `index` on, at most `count`: their number and where
    // the first stands (0 for an invalid index or no count).
    static uint32_t GetRange(Table const &table, uint32_t index, uint32_t count);
    // Makes `table` hold copies of the elements of `source`. The source may
    // be the table itself (nothing changes), lie inside it, or hold it.
    static void Copy(Table &table, Table const &source);
    // A new empty table owned by the current call's handle table: its handle
    // number, 0 when no memory was had, or the all-ones value when no handle
    // could be made (the table is then freed again).
    static uint32_t NewInstance();

private:
    // Forgets the handles into a value about to be released.
    static void ForgetHandlesInto(AIVariable const &value);
};

} // namespace Tovarin::EngineCore
