#include "scriptapi/ops/TableOps.h"

#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/OwnedContainerOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// An element that holds a reference to no object: what storing nil makes,
// and what a script reads back as nil.
bool IsStoredNilElement(AIVariable const &element)
{
    return element.IsObject() && element.GetObjectValue() == nullptr;
}

} // namespace

void TableOps::ForgetHandlesInto(AIVariable const &value)
{
    if (AIStack *stack = AIStack::GetCurrentGameAIStack())
        stack->ForgetTemporaryHandlesInside(value, true);
}

bool TableOps::SetAt(Table &table, uint32_t index, AIVariable &value)
{
    if (index >= table.GetCount())
        return false;
    // The value is complete before the old one goes, so a copy made out of
    // the old one is never read after its release.
    AIVariable &element = table.GetAt(index);
    ForgetHandlesInto(element);
    element.TakeContent(value);
    return true;
}

// A script may build a table one element at a time to any length: its room
// is reserved ahead, so that appending stays linear in the length.
bool TableOps::Add(Table &table, AIVariable &value)
{
    table.ReserveAhead(1);
    uint32_t const index = table.AddEmpty(1, true);
    if (index == Table::kInvalidIndex)
        return false;
    table.GetAt(index).TakeContent(value);
    return true;
}

bool TableOps::InsertAt(Table &table, uint32_t index, AIVariable &value)
{
    if (index > table.GetCount())
        return false;
    table.ReserveAhead(1);
    if (!table.InsertEmptyAt(index))
        return false;
    table.GetAt(index).TakeContent(value);
    return true;
}

bool TableOps::RemoveAt(Table &table, uint32_t index)
{
    if (index >= table.GetCount())
        return false;
    ForgetHandlesInto(table.GetAt(index));
    table.RemoveAt(index, 1);
    return true;
}

void TableOps::Empty(Table &table)
{
    if (AIStack *stack = AIStack::GetCurrentGameAIStack())
        stack->ForgetTemporaryHandlesInside(table.GetData(), table.GetCount());
    table.RemoveAll(false);
}

bool TableOps::Contains(Table const &table, int kind, bool boolean, float number, char const *text,
                        Handle const *handle)
{
    // A handle names an object only when it is an object handle; any other
    // stands for no object, as nil does.
    Object const *object = nullptr;
    if (kind == kNativeArgumentHandle) {
        if (handle != nullptr && handle->GetKind() == AIStack::eHandleObject)
            object = static_cast<Object const *>(handle->GetObject());
        else
            kind = kNativeArgumentNil;
    }
    bool found = false;
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        AIVariable const &element = table.GetAt(i);
        switch (kind) {
        case kNativeArgumentNil:
            found |= IsStoredNilElement(element);
            break;
        case kNativeArgumentBoolean:
            found |= element.IsBoolean() && element.GetBooleanValue() == boolean;
            break;
        case kNativeArgumentNumber:
            found |= element.IsNumber() && element.GetNumberValue() == number;
            break;
        case kNativeArgumentString:
            found |= element.IsString() && strcmp(element.GetStringValue()->GetBuffer(), text) == 0;
            break;
        case kNativeArgumentHandle:
            found |= element.IsObject() && element.GetObjectValue() == object;
            break;
        default:
            break;
        }
    }
    return found;
}

void TableOps::Shuffle(Table &table)
{
    uint32_t const count = table.GetCount();
    if (count == 0)
        return;
    float const range = float(double(count) - 0.000001);
    for (uint32_t i = 0; i < count; ++i) {
        float const r = Math::Rand();
        auto const j = uint32_t(float(r * range));
        table.Swap(i, j);
    }
}

void TableOps::Reverse(Table &table)
{
    uint32_t const count = table.GetCount();
    for (uint32_t i = 0; i < count / 2; ++i)
        table.Swap(i, count - 1 - i);
}

bool TableOps::Reserve(Table &table, uint32_t count) { return table.Reserve(count); }

uint32_t TableOps::GetRange(Table const &table, uint32_t index, uint32_t count)
{
    uint32_t const size = table.GetCount();
    if (count == 0 || index >= size)
        return 0;
    // The end may wrap around 32 bits; it then lies below the start.
    uint32_t end = index + count;
    if (end > size)
        end = size;
    return end > index ? end - index : 0;
}

void TableOps::Copy(Table &table, Table const &source)
{
    if (&source == &table)
        return;
    // The source may live inside an element of the table, which goes first.
    Table held;
    held.Copy(source);
    Empty(table);
    table.Append(held);
}

uint32_t TableOps::NewInstance() { return NewOwnedContainer<Table>(AIStack::eHandleTable); }

} // namespace Tovarin::EngineCore
