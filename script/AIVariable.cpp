#include "script/AIVariable.h"

#include "files/File.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/Object.h"

#include <cstring>
#include <new>

namespace Tovarin::EngineCore {

namespace {

AIVariable::ObjectResolver pObjectResolver = nullptr;
AIVariable::ObjectIdentifier pObjectIdentifier = nullptr;
AIVariable::ObjectSerialReader pObjectSerialReader = nullptr;

// The smallest element section: its u32 size field.
constexpr uint32_t kMinElementSectionSize = sizeof(uint32_t);

// Runtime objects' IDs have their top bit set; scene objects' do not.
bool IsRuntimeObjectID(uint32_t objectID) { return (objectID & 0x80000000u) != 0; }

uint32_t GetBytesLeft(File const &file)
{
    return file.GetLength() > file.GetOffset() ? file.GetLength() - file.GetOffset() : 0;
}

} // namespace

void AIVariable::SetObjectResolver(ObjectResolver resolver, ObjectIdentifier identifier,
                                   ObjectSerialReader serial)
{
    pObjectResolver = resolver;
    pObjectIdentifier = identifier;
    pObjectSerialReader = serial;
}

bool AIVariable::KeepsObjectSerials() { return pObjectSerialReader != nullptr; }

Object *AIVariable::ResolveObject(uint32_t sceneID, uint32_t objectID)
{
    if (objectID == 0 || pObjectResolver == nullptr)
        return nullptr;
    return pObjectResolver(sceneID, objectID);
}

bool AIVariable::IdentifyObject(Object const *object, uint32_t &sceneID, uint32_t &objectID)
{
    sceneID = 0;
    objectID = 0;
    if (object == nullptr || pObjectIdentifier == nullptr)
        return false;
    return pObjectIdentifier(object, sceneID, objectID);
}

AIVariable::AIVariable() : iType(eTypeNil), iSecondByte(0) { memset(&uValue, 0, sizeof(uValue)); }

AIVariable::AIVariable(AIVariable const &other) : AIVariable() { *this = other; }

AIVariable::~AIVariable() { SetType(eTypeNil); }

AIVariable &AIVariable::operator=(AIVariable const &other)
{
    if (&other == this)
        return *this;
    // The source may live inside this value's own table: copy it out before
    // the payload goes.
    if (iType == eTypeTable || iType == eTypeHashTable) {
        AIVariable held(other);
        TakePayload(held);
        return *this;
    }
    iSecondByte = other.iSecondByte;
    oCustomFlags = other.oCustomFlags;
    switch (other.iType) {
    case eTypeNumber:
        SetNumberValue(other.uValue.fNumber);
        break;
    case eTypeString:
        SetStringValue(*other.GetStringStorage());
        break;
    case eTypeBoolean:
        SetType(eTypeBoolean);
        uValue.bBoolean = other.uValue.bBoolean;
        break;
    case eTypeTable:
        SetTableValue(other.uValue.pTable);
        break;
    case eTypeObject:
        SetObjectValue(other.GetObjectValue());
        break;
    case eTypeHashTable:
        SetHashTableValue(other.uValue.pHashTable);
        break;
    case eTypeXMLObject:
        SetXMLObjectValue(other.uValue.pXMLObject);
        break;
    default:
        // Nil, and type bytes this engine does not know, carry no payload.
        SetType(Type(other.iType));
        break;
    }
    return *this;
}

void AIVariable::TakePayload(AIVariable &other)
{
    SetType(eTypeNil);
    memcpy(static_cast<void *>(this), static_cast<void const *>(&other), sizeof(AIVariable));
    other.iType = eTypeNil;
    memset(&other.uValue, 0, sizeof(other.uValue));
}

void AIVariable::SetType(Type type)
{
    if (type == iType)
        return;
    ReleasePayload();
    iType = type;
    CreatePayload();
}

void AIVariable::ReleasePayload()
{
    switch (iType) {
    case eTypeString:
        GetStringStorage()->~String();
        break;
    case eTypeTable:
        if (uValue.pTable == nullptr)
            break;
        if (HoldsNestedElements()) {
            ReleaseNested();
            break;
        }
        for (uint32_t i = 0; i < uValue.pTable->GetCount(); ++i)
            (*uValue.pTable)[i].SetType(eTypeNil);
        uValue.pTable->RemoveAll(true, true);
        Memory::Delete(uValue.pTable);
        break;
    case eTypeHashTable:
        if (uValue.pHashTable == nullptr)
            break;
        if (HoldsNestedElements()) {
            ReleaseNested();
            break;
        }
        uValue.pHashTable->RemoveAll(true);
        Memory::Delete(uValue.pHashTable);
        break;
    case eTypeXMLObject:
        // The XML object's destructor closes its tree and releases its
        // template.
        if (uValue.pXMLObject != nullptr)
            Memory::Delete(uValue.pXMLObject);
        break;
    default:
        break;
    }
    memset(&uValue, 0, sizeof(uValue));
}

namespace {

// A table or hash table seen as a row of values, for the walks over nested
// values.
struct Container
{
    AIVariable::Type eType = AIVariable::eTypeNil;
    void *pData = nullptr;

    AIVariable::Table *Table() const { return static_cast<AIVariable::Table *>(pData); }
    AIVariable::HashTable *HashTable() const { return static_cast<AIVariable::HashTable *>(pData); }

    uint32_t GetCount() const
    {
        return eType == AIVariable::eTypeTable ? Table()->GetCount() : HashTable()->GetCount();
    }
    AIVariable &GetAt(uint32_t i) const
    {
        return eType == AIVariable::eTypeTable ? (*Table())[i] : *HashTable()->GetAt(i);
    }
    void RemoveLast() const
    {
        if (eType == AIVariable::eTypeTable)
            Table()->RemoveLast();
        else
            HashTable()->RemoveAt(HashTable()->GetCount() - 1);
    }
    // Frees the emptied container itself.
    void Delete() const
    {
        if (eType == AIVariable::eTypeTable) {
            AIVariable::Table *table = Table();
            table->RemoveAll(true, true);
            Memory::Delete(table);
        } else {
            AIVariable::HashTable *table = HashTable();
            table->RemoveAll(true);
            Memory::Delete(table);
        }
    }
};

// A table or hash table value that holds elements: releasing or copying it
// goes a level deeper.
bool IsNonEmptyContainer(AIVariable const &value)
{
    if (AIVariable::Table const *table = value.GetTableValue())
        return !table->IsEmpty();
    if (AIVariable::HashTable const *table = value.GetHashTableValue())
        return !table->IsEmpty();
    return false;
}

} // namespace

bool AIVariable::HoldsNestedElements() const
{
    Container const own{Type(iType), GetContainer()};
    if (own.pData == nullptr)
        return false;
    uint32_t const count = own.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (IsNonEmptyContainer(own.GetAt(i)))
            return true;
    }
    return false;
}

// Empties each container from its last element down. An element that holds
// a container with elements is entered: while its contents go, the element
// keeps the way back up (the container above its owner, or nil at the top),
// so that nothing is allocated and no stack is used per level, and a release
// never fails for want of memory.
void AIVariable::ReleaseNested()
{
    Container current{Type(iType), GetContainer()};
    Container above;
    while (current.pData != nullptr) {
        uint32_t const count = current.GetCount();
        if (count == 0) {
            current.Delete();
            if (above.pData == nullptr)
                break;
            AIVariable &link = above.GetAt(above.GetCount() - 1);
            Container const next{Type(link.iType), link.GetContainer()};
            link.iType = eTypeNil;
            memset(&link.uValue, 0, sizeof(link.uValue));
            above.RemoveLast();
            current = above;
            above = next;
            continue;
        }
        AIVariable &last = current.GetAt(count - 1);
        if (!IsNonEmptyContainer(last)) {
            current.RemoveLast();
            continue;
        }
        Container const inner{Type(last.iType), last.GetContainer()};
        last.iType = above.eType;
        memset(&last.uValue, 0, sizeof(last.uValue));
        if (above.eType == eTypeTable)
            last.uValue.pTable = above.Table();
        else if (above.eType == eTypeHashTable)
            last.uValue.pHashTable = above.HashTable();
        above = current;
        current = inner;
    }
}

void AIVariable::CreatePayload()
{
    switch (iType) {
    case eTypeString:
        new (uValue.aString) String();
        break;
    case eTypeTable:
        Memory::New(uValue.pTable);
        break;
    case eTypeHashTable:
        Memory::New(uValue.pHashTable);
        break;
    case eTypeXMLObject:
        Memory::New(uValue.pXMLObject);
        break;
    default:
        break;
    }
}

void AIVariable::SetNumberValue(float value)
{
    SetType(eTypeNumber);
    uValue.fNumber = value;
}

void AIVariable::SetBooleanValue(bool value)
{
    SetType(eTypeBoolean);
    uValue.bBoolean = value ? 1 : 0;
}

void AIVariable::SetStringValue(String const &value)
{
    if (iType == eTypeTable || iType == eTypeHashTable) {
        // The text may live inside this value's own table.
        String const held(value);
        SetType(eTypeString);
        *GetStringStorage() = held.GetBuffer();
        return;
    }
    SetType(eTypeString);
    String *text = GetStringStorage();
    if (text == &value)
        return;
    // A nil String becomes the empty string value.
    *text = value.GetBuffer();
}

void AIVariable::SetObjectValue(Object const *object)
{
    SetType(eTypeObject);
    uint32_t sceneID = 0;
    uint32_t objectID = 0;
    IdentifyObject(object, sceneID, objectID);
    uValue.oObject.iSceneID = sceneID;
    uValue.oObject.iObjectID = objectID;
    bool const bySerial = objectID != 0 && IsRuntimeObjectID(objectID) && pObjectSerialReader != nullptr;
    uValue.oObject.iSerial = bySerial ? pObjectSerialReader(object) : 0;
}

void AIVariable::SetTableValue(Table const *table)
{
    // The source may be this very table (or live inside it): copy it first.
    if (table != nullptr && iType == eTypeTable && table == uValue.pTable)
        return;
    Table held;
    if (table != nullptr)
        CopyNested(eTypeTable, table, &held);
    SetType(eTypeTable);
    if (uValue.pTable == nullptr)
        return;
    for (uint32_t i = 0; i < uValue.pTable->GetCount(); ++i)
        (*uValue.pTable)[i].SetType(eTypeNil);
    uValue.pTable->RemoveAll(false, true);
    // The copy aside moves in: copying it again would copy every nested
    // table twice per level, which grows as 2 to the power of the depth.
    uValue.pTable->Reserve(held.GetCount());
    for (uint32_t i = 0; i < held.GetCount(); ++i) {
        uint32_t const index = uValue.pTable->AddEmpty(1, true);
        if (index != Table::kInvalidIndex)
            (*uValue.pTable)[index].TakePayload(held[i]);
    }
}

void AIVariable::SetHashTableValue(HashTable const *table)
{
    if (table != nullptr && iType == eTypeHashTable && table == uValue.pHashTable)
        return;
    HashTable held;
    if (table != nullptr)
        CopyNested(eTypeHashTable, table, &held);
    SetType(eTypeHashTable);
    HashTable *own = uValue.pHashTable;
    if (own == nullptr)
        return;
    // The copy aside moves in, and the table keeps its storage, which
    // handles may name: copying it again would copy every nested table
    // twice per level, which grows as 2 to the power of the depth.
    own->RemoveAll(false);
    for (uint32_t i = 0; i < held.GetCount(); ++i) {
        String const &key = *held.GetKeyAt(i);
        uint32_t index;
        if (own->AddEmpty(key) && own->GetIndex(key, index))
            own->GetAt(index)->TakePayload(*held.GetAt(i));
    }
}

// A nested container still to fill: the source and the empty copy, both of
// one type.
struct AIVariable::CopyTask
{
    Type eType;
    void const *pSource;
    void *pTarget;
};

bool AIVariable::CopyShallow(AIVariable const &other)
{
    if (other.GetContainer() == nullptr) {
        // No container (or one that got no storage, which copies as empty):
        // nothing nested to walk.
        *this = other;
        return false;
    }
    iSecondByte = other.iSecondByte;
    oCustomFlags = other.oCustomFlags;
    SetType(Type(other.iType));
    return GetContainer() != nullptr && IsNonEmptyContainer(other);
}

void AIVariable::ListCopy(Array<CopyTask> &pending, AIVariable const &source, AIVariable const &target)
{
    if (pending.AddDoubling({Type(source.iType), source.GetContainer(), target.GetContainer()}) ==
        Array<CopyTask>::kInvalidIndex)
        Log::Warning(LogCategory::kScripting,
                     "Out of memory while copying a script value: a nested table is left empty");
}

// Fills the empty container `target` with copies of the elements of
// `source`, of the same type. Each container met is made empty and listed,
// and filled in its turn from the list: no stack is used per level.
void AIVariable::CopyNested(Type type, void const *source, void *target)
{
    Array<CopyTask> pending;
    CopyTask task{type, source, target};
    for (;;) {
        if (task.eType == eTypeTable) {
            Table const &from = *static_cast<Table const *>(task.pSource);
            Table &to = *static_cast<Table *>(task.pTarget);
            to.Reserve(from.GetCount());
            for (uint32_t i = 0; i < from.GetCount(); ++i) {
                uint32_t const index = to.AddEmpty(1, true);
                if (index != Table::kInvalidIndex && to[index].CopyShallow(from[i]))
                    ListCopy(pending, from[i], to[index]);
            }
        } else {
            HashTable const &from = *static_cast<HashTable const *>(task.pSource);
            HashTable &to = *static_cast<HashTable *>(task.pTarget);
            // The containers to fill are listed once the copy is whole: a copy
            // that fails frees what it made.
            bool nested = false;
            bool const copied = to.CopyWith(from, [&nested](AIVariable *storage, AIVariable const &value) {
                nested = (new (storage) AIVariable())->CopyShallow(value) || nested;
            });
            for (uint32_t i = 0; copied && nested && i < from.GetCount(); ++i) {
                AIVariable const &value = *from.GetAt(i);
                AIVariable const &copy = *to.GetAt(i);
                if (IsNonEmptyContainer(value) && copy.GetContainer() != nullptr)
                    ListCopy(pending, value, copy);
            }
        }
        if (pending.IsEmpty())
            return;
        task = pending.GetLast();
        pending.RemoveLast();
    }
}

void AIVariable::SetXMLObjectValue(XMLObject const *object)
{
    if (object != nullptr && iType == eTypeXMLObject && object == uValue.pXMLObject)
        return;
    SetType(eTypeXMLObject);
    XMLObject *own = uValue.pXMLObject;
    if (own == nullptr || object == nullptr)
        return;
    if (object->GetXMLTemplate() != nullptr) {
        own->CreateFromResource(object->GetXMLTemplate());
        return;
    }
    own->Empty();
    own->GetDocument().Copy(&object->GetDocument());
}

String const *AIVariable::GetStringValue() const
{
    return iType == eTypeString ? GetStringStorage() : nullptr;
}

Object *AIVariable::GetObjectValue() const
{
    if (iType != eTypeObject)
        return nullptr;
    // An object waiting for its deferred destruction is already gone for
    // scripts.
    Object *object = ResolveObject(uValue.oObject.iSceneID, uValue.oObject.iObjectID);
    if (object == nullptr || object->IsToBeDeleted())
        return nullptr;
    // Another object under the ID of a destroyed one is not the one named.
    bool const same = uValue.oObject.iSerial == 0 || (pObjectSerialReader != nullptr &&
                                                      pObjectSerialReader(object) == uValue.oObject.iSerial);
    return same ? object : nullptr;
}

bool AIVariable::NamesLiveObject() const
{
    if (iType != eTypeObject)
        return false;
    return uValue.oObject.iSerial == 0 || GetObjectValue() != nullptr;
}

bool AIVariable::operator==(AIVariable const &other) const
{
    if (iType != other.iType)
        return false;
    switch (iType) {
    case eTypeNumber:
        return uValue.fNumber == other.uValue.fNumber;
    case eTypeString:
        return *GetStringStorage() == *other.GetStringStorage();
    case eTypeBoolean:
        return uValue.bBoolean == other.uValue.bBoolean;
    case eTypeTable:
    case eTypeHashTable: {
        void const *a = GetContainer();
        void const *b = other.GetContainer();
        if (a == nullptr || b == nullptr)
            return a == b;
        return EqualNested(Type(iType), a, b);
    }
    case eTypeObject:
        return GetObjectValue() == other.GetObjectValue();
    case eTypeXMLObject:
        return true;
    default:
        // Nil equals nothing, not even nil.
        return false;
    }
}

namespace {

// Two containers of one type still to compare.
struct ComparePair
{
    AIVariable::Type eType;
    void const *pA;
    void const *pB;
};

// Equal values, except that two containers of one type are listed to be
// compared later instead of walked now. False when the list cannot grow.
bool EqualOrListed(AIVariable const &a, AIVariable const &b, Array<ComparePair> &pending)
{
    AIVariable::Type const type = a.GetType();
    if (type != b.GetType() || (type != AIVariable::eTypeTable && type != AIVariable::eTypeHashTable))
        return a == b;
    void const *x = type == AIVariable::eTypeTable ? static_cast<void const *>(a.GetTableValue())
                                                   : static_cast<void const *>(a.GetHashTableValue());
    void const *y = type == AIVariable::eTypeTable ? static_cast<void const *>(b.GetTableValue())
                                                   : static_cast<void const *>(b.GetHashTableValue());
    if (x == nullptr || y == nullptr)
        return x == y;
    if (pending.AddDoubling({type, x, y}) != Array<ComparePair>::kInvalidIndex)
        return true;
    Log::Warning(LogCategory::kScripting,
                 "Out of memory while comparing script values: they are taken as different");
    return false;
}

} // namespace

// Compares the two containers element by element; nested containers are
// listed and compared in their turn, so no stack is used per level.
bool AIVariable::EqualNested(Type type, void const *a, void const *b)
{
    Array<ComparePair> pending;
    ComparePair pair{type, a, b};
    for (;;) {
        if (pair.eType == eTypeTable) {
            Table const &x = *static_cast<Table const *>(pair.pA);
            Table const &y = *static_cast<Table const *>(pair.pB);
            if (x.GetCount() != y.GetCount())
                return false;
            for (uint32_t i = 0; i < x.GetCount(); ++i) {
                if (!EqualOrListed(x[i], y[i], pending))
                    return false;
            }
        } else {
            HashTable const &x = *static_cast<HashTable const *>(pair.pA);
            HashTable const &y = *static_cast<HashTable const *>(pair.pB);
            if (x.GetCount() != y.GetCount())
                return false;
            for (uint32_t i = 0; i < x.GetCount(); ++i) {
                if (!(*x.GetKeyAt(i) == *y.GetKeyAt(i)) || !EqualOrListed(*x.GetAt(i), *y.GetAt(i), pending))
                    return false;
            }
        }
        if (pending.IsEmpty())
            return true;
        pair = pending.GetLast();
        pending.RemoveLast();
    }
}

void AIVariable::InvalidateObjectReferences(Object const *object)
{
    if (object == nullptr)
        return;
    if (iType == eTypeObject) {
        uint32_t sceneID = 0;
        uint32_t objectID = 0;
        if (!IdentifyObject(object, sceneID, objectID) || objectID != uValue.oObject.iObjectID)
            return;
        // Runtime objects (top bit set) are known by their ID alone; scene
        // objects must also be of the same scene.
        bool const runtime = IsRuntimeObjectID(objectID);
        if (runtime || (sceneID != 0 && sceneID == uValue.oObject.iSceneID)) {
            uValue.oObject.iSceneID = 0;
            uValue.oObject.iObjectID = 0;
            uValue.oObject.iSerial = 0;
        }
        return;
    }
    if (GetContainer() == nullptr)
        return;
    // Nested containers are listed and visited in their turn: no stack is
    // used per level.
    Array<AIVariable *> pending;
    AIVariable *holder = this;
    for (;;) {
        Container const container{Type(holder->iType), holder->GetContainer()};
        uint32_t const count = container.GetCount();
        iForgetVisits += count;
        for (uint32_t i = 0; i < count; ++i) {
            AIVariable &element = container.GetAt(i);
            if (element.iType == eTypeObject)
                element.InvalidateObjectReferences(object);
            else if (IsNonEmptyContainer(element) &&
                     pending.AddDoubling(&element) == Array<AIVariable *>::kInvalidIndex)
                Log::Warning(LogCategory::kScripting, "Out of memory while forgetting an object in script "
                                                      "values: a nested table keeps its reference");
        }
        if (pending.IsEmpty())
            return;
        holder = pending.GetLast();
        pending.RemoveLast();
    }
}

// ---------------------------------------------------------------------------
// Serialised form

void AIVariable::SaveHeader(File &file) const
{
    file << static_cast<unsigned char>(iType);
    switch (iType) {
    case eTypeNumber:
        file << uValue.fNumber;
        break;
    case eTypeString:
        file << *GetStringStorage();
        break;
    case eTypeBoolean:
        file << static_cast<unsigned char>(uValue.bBoolean);
        break;
    case eTypeTable:
        file << static_cast<unsigned int>(uValue.pTable != nullptr ? uValue.pTable->GetCount() : 0);
        break;
    case eTypeXMLObject: {
        String text;
        XMLObject const *xml = uValue.pXMLObject;
        if (xml != nullptr && xml->GetXMLTemplate() != nullptr)
            text = xml->GetXMLTemplate()->GetName();
        else if (xml != nullptr && !xml->IsEmpty())
            xml->DumpToString(text);
        file << text;
        break;
    }
    default:
        // Object references and hash tables are not stored.
        break;
    }
}

namespace {

// A table being written or read, and the next of its elements.
struct TableCursor
{
    AIVariable::Table *pTable;
    uint32_t iNext;
    uint32_t iCount;
};

} // namespace

// Each element is written in its own section. A table met is entered with
// its section left open, and the tables being written are listed instead of
// recursing, so that no stack is used per level.
bool AIVariable::Save(File &file) const
{
    SaveHeader(file);
    if (iType != eTypeTable || uValue.pTable == nullptr || uValue.pTable->IsEmpty())
        return true;
    Array<TableCursor> open;
    TableCursor current{uValue.pTable, 0, uValue.pTable->GetCount()};
    for (;;) {
        if (current.iNext == current.iCount) {
            if (open.IsEmpty())
                return true;
            // The table was an element: its section ends with it.
            file.EndWriteSection();
            current = open.GetLast();
            open.RemoveLast();
            continue;
        }
        AIVariable const &element = (*current.pTable)[current.iNext++];
        file.BeginWriteSection();
        Table *inner = element.GetTableValue();
        if (inner == nullptr || inner->IsEmpty()) {
            element.SaveHeader(file);
            file.EndWriteSection();
            continue;
        }
        if (open.AddDoubling(current) == Array<TableCursor>::kInvalidIndex) {
            Log::WarningF(LogCategory::kLoadSave,
                          "Out of memory while saving a script value to '%s': a nested table is saved empty",
                          file.GetFilePath().GetBuffer());
            file << static_cast<unsigned char>(eTypeTable) << static_cast<unsigned int>(0);
            file.EndWriteSection();
            continue;
        }
        element.SaveHeader(file);
        current = {inner, 0, inner->GetCount()};
    }
}

bool AIVariable::LoadHeader(File &file, uint32_t &count)
{
    count = 0;
    unsigned char type = 0;
    file >> type;
    SetType(Type(type));
    switch (type) {
    case eTypeNumber: {
        float value = 0.0f;
        file >> value;
        uValue.fNumber = value;
        break;
    }
    case eTypeString: {
        // The file refuses a length that runs past its end.
        String text;
        file >> text;
        SetStringValue(text);
        break;
    }
    case eTypeBoolean: {
        unsigned char value = 0;
        file >> value;
        uValue.bBoolean = value != 0 ? 1 : 0;
        break;
    }
    case eTypeTable: {
        unsigned int elements = 0;
        file >> elements;
        if (uValue.pTable == nullptr)
            break;
        // Every element takes at least its section's size field: a count
        // that the bytes left cannot hold is damage, not a reason to reserve
        // memory.
        if (elements > GetBytesLeft(file) / kMinElementSectionSize) {
            Log::WarningF(LogCategory::kLoadSave,
                          "Script table of %u elements does not fit the %u bytes left in '%s'", elements,
                          GetBytesLeft(file), file.GetFilePath().GetBuffer());
            break;
        }
        uValue.pTable->Reserve(elements);
        count = elements;
        break;
    }
    case eTypeXMLObject:
        LoadXMLObject(file);
        break;
    default:
        break;
    }
    return true;
}

// The mirror of Save: a table read is entered with its element's section
// left open, and the tables being read are listed instead of recursing.
bool AIVariable::Load(File &file)
{
    uint32_t count = 0;
    LoadHeader(file, count);
    if (count == 0)
        return true;
    Array<TableCursor> open;
    TableCursor current{uValue.pTable, 0, count};
    for (;;) {
        if (current.iNext == current.iCount) {
            if (open.IsEmpty())
                return true;
            file.EndReadSection();
            current = open.GetLast();
            open.RemoveLast();
            continue;
        }
        ++current.iNext;
        if (!file.BeginReadSection())
            continue;
        uint32_t const index = current.pTable->AddEmpty(1, true);
        if (index == Table::kInvalidIndex) {
            file.EndReadSection();
            continue;
        }
        AIVariable &element = (*current.pTable)[index];
        uint32_t elements = 0;
        element.LoadHeader(file, elements);
        if (elements == 0) {
            file.EndReadSection();
            continue;
        }
        if (open.AddDoubling(current) == Array<TableCursor>::kInvalidIndex) {
            // The section skips the elements left unread.
            Log::WarningF(
                LogCategory::kLoadSave,
                "Out of memory while reading a script value from '%s': a nested table is read empty",
                file.GetFilePath().GetBuffer());
            file.EndReadSection();
            continue;
        }
        current = {element.uValue.pTable, 0, elements};
    }
}

bool AIVariable::LoadXMLObject(File &file)
{
    String text;
    file >> text;
    XMLObject *xml = uValue.pXMLObject;
    if (xml == nullptr || text.IsEmpty())
        return true;
    if (text.Contains('<'))
        return xml->CreateFromString(text.GetBuffer());
    ResourceFactory *factory = Resource::GetFactory();
    Resource *resource =
        factory != nullptr ? factory->GetResource(Resource::kTypeXMLTemplate, text) : nullptr;
    if (resource == nullptr)
        return false;
    xml->CreateFromResource(resource);
    resource->Release();
    return true;
}

} // namespace Tovarin::EngineCore
