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

// The smallest element section: its u32 size field.
constexpr uint32_t kMinElementSectionSize = sizeof(uint32_t);

uint32_t GetBytesLeft(File const &file)
{
    return file.GetLength() > file.GetOffset() ? file.GetLength() - file.GetOffset() : 0;
}

} // namespace

void AIVariable::SetObjectResolver(ObjectResolver resolver, ObjectIdentifier identifier)
{
    pObjectResolver = resolver;
    pObjectIdentifier = identifier;
}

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
        if (uValue.pTable != nullptr) {
            for (uint32_t i = 0; i < uValue.pTable->GetCount(); ++i)
                (*uValue.pTable)[i].SetType(eTypeNil);
            uValue.pTable->RemoveAll(true, true);
            Memory::Delete(uValue.pTable);
        }
        break;
    case eTypeHashTable:
        if (uValue.pHashTable != nullptr) {
            uValue.pHashTable->RemoveAll(true);
            Memory::Delete(uValue.pHashTable);
        }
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
}

void AIVariable::SetTableValue(Table const *table)
{
    // The source may be this very table (or live inside it): copy it first.
    if (table != nullptr && iType == eTypeTable && table == uValue.pTable)
        return;
    Table held;
    if (table != nullptr)
        held.Append(*table);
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
        held.Copy(*table);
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
    return object != nullptr && !object->IsToBeDeleted() ? object : nullptr;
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
    case eTypeTable: {
        Table const *a = uValue.pTable;
        Table const *b = other.uValue.pTable;
        if (a == nullptr || b == nullptr)
            return a == b;
        if (a->GetCount() != b->GetCount())
            return false;
        for (uint32_t i = 0; i < a->GetCount(); ++i) {
            if (!((*a)[i] == (*b)[i]))
                return false;
        }
        return true;
    }
    case eTypeObject:
        return GetObjectValue() == other.GetObjectValue();
    case eTypeHashTable: {
        HashTable const *a = uValue.pHashTable;
        HashTable const *b = other.uValue.pHashTable;
        if (a == nullptr || b == nullptr)
            return a == b;
        if (a->GetCount() != b->GetCount())
            return false;
        for (uint32_t i = 0; i < a->GetCount(); ++i) {
            if (!(*a->GetKeyAt(i) == *b->GetKeyAt(i)) || !(*a->GetAt(i) == *b->GetAt(i)))
                return false;
        }
        return true;
    }
    case eTypeXMLObject:
        return true;
    default:
        // Nil equals nothing, not even nil.
        return false;
    }
}

void AIVariable::InvalidateObjectReferences(Object const *object)
{
    if (object == nullptr)
        return;
    switch (iType) {
    case eTypeObject: {
        uint32_t sceneID = 0;
        uint32_t objectID = 0;
        if (!IdentifyObject(object, sceneID, objectID) || objectID != uValue.oObject.iObjectID)
            return;
        // Runtime objects (top bit set) are known by their ID alone; scene
        // objects must also be of the same scene.
        bool const runtime = (objectID & 0x80000000u) != 0;
        if (runtime || (sceneID != 0 && sceneID == uValue.oObject.iSceneID)) {
            uValue.oObject.iSceneID = 0;
            uValue.oObject.iObjectID = 0;
        }
        break;
    }
    case eTypeTable:
        if (uValue.pTable != nullptr) {
            for (uint32_t i = 0; i < uValue.pTable->GetCount(); ++i)
                (*uValue.pTable)[i].InvalidateObjectReferences(object);
        }
        break;
    case eTypeHashTable:
        if (uValue.pHashTable != nullptr) {
            for (uint32_t i = 0; i < uValue.pHashTable->GetCount(); ++i)
                uValue.pHashTable->GetAt(i)->InvalidateObjectReferences(object);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Serialised form

bool AIVariable::Save(File &file) const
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
    case eTypeTable: {
        uint32_t const count = uValue.pTable != nullptr ? uValue.pTable->GetCount() : 0;
        file << static_cast<unsigned int>(count);
        for (uint32_t i = 0; i < count; ++i) {
            file.BeginWriteSection();
            (*uValue.pTable)[i].Save(file);
            file.EndWriteSection();
        }
        break;
    }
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
    return true;
}

bool AIVariable::Load(File &file, uint32_t depth)
{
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
    case eTypeTable:
        return LoadTable(file, depth + 1);
    case eTypeXMLObject:
        LoadXMLObject(file);
        break;
    default:
        break;
    }
    return true;
}

bool AIVariable::LoadTable(File &file, uint32_t depth)
{
    if (depth > kMaxTableDepth) {
        Log::WarningF(LogCategory::kLoadSave, "Script value in '%s' nests tables deeper than %u levels",
                      file.GetFilePath().GetBuffer(), kMaxTableDepth);
        file.MarkReadError("script tables nested too deeply");
        return false;
    }
    unsigned int count = 0;
    file >> count;
    if (uValue.pTable == nullptr)
        return true;
    // Every element takes at least its section's size field: a count that
    // the bytes left cannot hold is damage, not a reason to reserve memory.
    if (count > GetBytesLeft(file) / kMinElementSectionSize) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Script table of %u elements does not fit the %u bytes left in '%s'", count,
                      GetBytesLeft(file), file.GetFilePath().GetBuffer());
        return true;
    }
    uValue.pTable->Reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        if (!file.BeginReadSection())
            continue;
        uint32_t index = uValue.pTable->AddEmpty(1, true);
        bool const read = index == Table::kInvalidIndex || (*uValue.pTable)[index].Load(file, depth);
        file.EndReadSection();
        if (!read)
            return false;
    }
    return true;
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
