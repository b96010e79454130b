#include "scriptapi/ops/HashTableOps.h"

#include "files/XMLObject.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/ops/OwnedContainerOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// A key's text that got no memory comes out empty, which names another key.
bool IsWholeKey(String const &text, char const *key)
{
    return key == nullptr || text.GetLength() == strlen(key);
}

} // namespace

bool HashTableOps::MakeStoredValue(Handle const *handle, AIVariable &out)
{
    if (handle == nullptr)
        return false;
    void const *target = handle->GetObject();
    switch (handle->GetKind()) {
    case AIStack::eHandleObject:
        out.SetObjectValue(static_cast<Object const *>(target));
        return true;
    case AIStack::eHandleTable:
        out.SetTableValue(static_cast<AIVariable::Table const *>(target));
        return true;
    case AIStack::eHandleHashTable:
        out.SetHashTableValue(static_cast<HashTable const *>(target));
        return true;
    case AIStack::eHandleXMLObject:
        out.SetXMLObjectValue(static_cast<XMLObject const *>(target));
        return true;
    default:
        return false;
    }
}

bool HashTableOps::AssignContainer(AIVariable &variable, Handle const *handle)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (handle == nullptr || handle->GetObject() == nullptr || stack == nullptr)
        return false;
    uint32_t kind = 0;
    switch (variable.GetType()) {
    case AIVariable::eTypeTable:
        kind = AIStack::eHandleTable;
        break;
    case AIVariable::eTypeHashTable:
        kind = AIStack::eHandleHashTable;
        break;
    case AIVariable::eTypeXMLObject:
        kind = AIStack::eHandleXMLObject;
        break;
    default:
        return false;
    }
    if (handle->GetKind() != kind)
        return false;
    // Containers take the copy into their own storage, which handles keep
    // naming; what they held before goes, and handles into it with it. The
    // source may lie inside the variable, so its entry is read first.
    Handle const source(handle->GetKind(), handle->GetObject());
    stack->ForgetTemporaryHandlesInside(variable, false);
    return MakeStoredValue(&source, variable);
}

bool HashTableOps::FindKey(HashTable const &table, char const *key, uint32_t &index)
{
    return table.GetIndex(key, index);
}

void HashTableOps::ForgetHandlesInto(AIVariable const &value)
{
    // Only a container's storage is named by handles.
    if (!value.IsTable() && !value.IsHashTable() && !value.IsXMLObject())
        return;
    if (AIStack *stack = AIStack::GetCurrentGameAIStack())
        stack->ForgetTemporaryHandlesInside(value, true);
}

// Entries are reached by their key, not by their index: an index makes the
// table work out where its blocks start, which a table changed at one end
// otherwise leaves alone.
bool HashTableOps::Set(HashTable &table, char const *key, AIVariable &value)
{
    AIVariable *element = table.Get(key);
    if (element == nullptr)
        return false;
    // The new value is complete before the old one goes, so a value copied
    // out of the old one is never read after its release.
    ForgetHandlesInto(*element);
    element->TakeContent(value);
    return true;
}

bool HashTableOps::AddEmpty(HashTable &table, char const *key)
{
    String const text(key != nullptr ? key : "");
    return IsWholeKey(text, key) && table.AddEmpty(text);
}

bool HashTableOps::Add(HashTable &table, char const *key, AIVariable &value)
{
    // A plain value is copied in as its key is inserted: one search of the
    // keys, not two.
    if (value.IsNumber() || value.IsString() || value.IsBoolean() || value.IsNil()) {
        String const text(key != nullptr ? key : "");
        if (!IsWholeKey(text, key) || !table.Add(text, value))
            return false;
        value.SetType(AIVariable::eTypeNil);
        return true;
    }
    if (!AddEmpty(table, key))
        return false;
    AIVariable *element = table.Get(key);
    if (element == nullptr)
        return false;
    element->TakeContent(value);
    return true;
}

bool HashTableOps::Remove(HashTable &table, char const *key)
{
    AIVariable const *element = table.Get(key);
    if (element == nullptr)
        return false;
    ForgetHandlesInto(*element);
    return table.Remove(key);
}

void HashTableOps::Empty(HashTable &table)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack != nullptr && !table.IsEmpty())
        stack->ForgetTemporaryHandlesInside(table);
    table.RemoveAll(false);
}

void HashTableOps::Copy(HashTable &table, HashTable const &source)
{
    if (&source == &table)
        return;
    // The source may live inside the table, whose old values go first.
    HashTable held;
    held.Copy(source);
    Empty(table);
    table.Copy(held);
}

uint32_t HashTableOps::NewInstance() { return NewOwnedContainer<HashTable>(AIStack::eHandleHashTable); }

} // namespace Tovarin::EngineCore
