#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstddef>
#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Object;
class XMLObject;

// The engine's script value: the variables of AI models and instances, the
// environment variables of users, the arguments of AI messages and the
// elements of script tables. Numbers, strings and booleans are held inline;
// tables, hash tables and XML objects are owned heap objects. An object
// value keeps the (scene ID, object ID) pair and is resolved again on every
// read, so a destroyed object never leaves a dangling pointer behind. A
// value naming a runtime object also keeps that object's serial number:
// once the object is destroyed, the value names nothing, even when another
// object takes the same ID, without a walk over the values that hold it.
//
// Arrays of values move their elements by copying bytes: nothing here points
// into the value itself (a string value is a String, whose text lives in the
// string manager's storage).
class AIVariable
{
public:
    enum Type : uint8_t
    {
        eTypeNil = 0,
        eTypeNumber = 1,
        eTypeString = 2,
        eTypeBoolean = 3,
        eTypeTable = 4,
        eTypeObject = 5,
        eTypeHashTable = 6,
        eTypeXMLObject = 7,
    };

    using Table = Array<AIVariable>;
    // Scripts add and remove keys of large tables often: blocks keep each
    // change local, where one sorted array would move every later entry.
    using HashTable = BlockedStringHashTable<AIVariable>;

    // How object values find objects and name them. The game layer installs
    // both: the resolver finds the object of (scene ID, object ID) in the
    // kernel's current game (scene ID 0 names a runtime object) and gives
    // null for one that is gone or marked to be deleted; the identifier gives
    // an object's scene ID (0 when it is in no scene) and its object ID.
    // Without them every object value resolves to null.
    // The game also installs the serial reader, which gives an object's
    // serial number: values then name runtime objects by serial as well.
    using ObjectResolver = Object *(*)(uint32_t sceneID, uint32_t objectID);
    using ObjectIdentifier = bool (*)(Object const *object, uint32_t &sceneID, uint32_t &objectID);
    using ObjectSerialReader = uint64_t (*)(Object const *object);
    static void SetObjectResolver(ObjectResolver resolver, ObjectIdentifier identifier,
                                  ObjectSerialReader serial = nullptr);
    // Whether values name runtime objects by serial: a value that outlived
    // its object then names nothing without being told.
    static bool KeepsObjectSerials();
    static Object *ResolveObject(uint32_t sceneID, uint32_t objectID);
    static bool IdentifyObject(Object const *object, uint32_t &sceneID, uint32_t &objectID);

    AIVariable();
    AIVariable(AIVariable const &other);
    ~AIVariable();
    AIVariable &operator=(AIVariable const &other);

    Type GetType() const { return Type(iType); }
    void SetType(Type type);

    // Moves the other's whole value here (a container keeps its storage,
    // which this value now owns), leaving the other nil.
    void TakeContent(AIVariable &other)
    {
        if (&other != this)
            TakePayload(other);
    }

    bool IsNil() const { return iType == eTypeNil; }
    bool IsNumber() const { return iType == eTypeNumber; }
    bool IsString() const { return iType == eTypeString; }
    bool IsBoolean() const { return iType == eTypeBoolean; }
    bool IsObject() const { return iType == eTypeObject; }
    bool IsTable() const { return iType == eTypeTable; }
    bool IsHashTable() const { return iType == eTypeHashTable; }
    bool IsXMLObject() const { return iType == eTypeXMLObject; }

    void SetNumberValue(float value);
    void SetBooleanValue(bool value);
    void SetStringValue(String const &value);
    void SetObjectValue(Object const *object);
    void SetTableValue(Table const *table);
    void SetHashTableValue(HashTable const *table);
    void SetXMLObjectValue(XMLObject const *object);

    void Set(float value) { SetNumberValue(value); }
    void Set(bool value) { SetBooleanValue(value); }
    void Set(String const &value) { SetStringValue(value); }
    // Text is a string value (without this, a literal would pick the bool
    // overload).
    void Set(char const *text) { SetStringValue(String(text)); }
    void Set(Object const *object) { SetObjectValue(object); }
    void Set(Table const *table) { SetTableValue(table); }
    void Set(HashTable const *table) { SetHashTableValue(table); }
    void Set(XMLObject const *object) { SetXMLObjectValue(object); }

    float GetNumberValue() const { return iType == eTypeNumber ? uValue.fNumber : 0.0f; }
    bool GetBooleanValue() const { return iType == eTypeBoolean && uValue.bBoolean != 0; }
    // Null unless the value is a string.
    String const *GetStringValue() const;
    Table *GetTableValue() const { return iType == eTypeTable ? uValue.pTable : nullptr; }
    HashTable *GetHashTableValue() const { return iType == eTypeHashTable ? uValue.pHashTable : nullptr; }
    XMLObject *GetXMLObjectValue() const { return iType == eTypeXMLObject ? uValue.pXMLObject : nullptr; }
    // The object the reference names now, or null (no object, or it is gone).
    Object *GetObjectValue() const;
    // Both 0 once the runtime object named is destroyed.
    uint32_t GetObjectSceneID() const { return NamesLiveObject() ? uValue.oObject.iSceneID : 0; }
    uint32_t GetObjectID() const { return NamesLiveObject() ? uValue.oObject.iObjectID : 0; }

    bool operator==(AIVariable const &other) const;
    bool operator!=(AIVariable const &other) const { return !(*this == other); }

    // Forgets every reference to `object` (which is being destroyed), here
    // and in nested tables.
    void InvalidateObjectReferences(Object const *object);
    // Table and hash table elements that forgetting objects looked at on
    // this thread so far: an inspection count, read by tests of how the
    // work of destroying objects grows with what scripts hold.
    static uint64_t GetForgetVisitCount() { return iForgetVisits; }

    bool GetCustomFlag(uint32_t bit) const { return oCustomFlags.Get(bit); }
    void SetCustomFlag(uint32_t bit, bool value) { oCustomFlags.Set(bit, value); }
    BitField16 GetCustomFlags() const { return oCustomFlags; }
    void SetCustomFlags(BitField16 flags) { oCustomFlags = flags; }

    // Every walk over nested tables and hash tables (release, copy, compare,
    // save, load, forgetting object references) keeps its own list of the
    // containers still to visit instead of recursing, so any depth that
    // memory holds is released, copied, compared, saved and read back.
    bool Save(File &file) const;
    // True; a table whose element count cannot fit the bytes left in the
    // file is read empty, with a warning naming the file.
    bool Load(File &file);

private:
    struct ObjectReference
    {
        uint32_t iSceneID;
        uint32_t iObjectID;
        // The runtime object's serial number (Object::GetSerial), 0 for a
        // scene object, which its ID names whatever object has it.
        uint64_t iSerial;
    };

    union Payload {
        float fNumber;
        uint8_t bBoolean;
        Table *pTable;
        HashTable *pHashTable;
        XMLObject *pXMLObject;
        ObjectReference oObject;
        // A String constructed in place while the value is a string.
        alignas(String) unsigned char aString[sizeof(String)];
    };

    // An object value whose IDs still stand: not a runtime object's value
    // that outlived its object.
    bool NamesLiveObject() const;
    String *GetStringStorage() { return reinterpret_cast<String *>(uValue.aString); }
    String const *GetStringStorage() const { return reinterpret_cast<String const *>(uValue.aString); }
    void ReleasePayload();
    // Moves the other's whole value here, leaving it nil.
    void TakePayload(AIVariable &other);
    void CreatePayload();
    // Reads what follows a value's type byte; a table's element count is
    // read and its storage reserved, the elements are left to the caller.
    bool LoadHeader(File &file, uint32_t &count);
    bool LoadXMLObject(File &file);
    void SaveHeader(File &file) const;
    // The table or hash table held, null for other values.
    void *GetContainer() const
    {
        if (iType == eTypeTable)
            return uValue.pTable;
        return iType == eTypeHashTable ? static_cast<void *>(uValue.pHashTable) : nullptr;
    }
    bool HoldsNestedElements() const;
    // Frees this table or hash table value's payload with everything nested
    // in it.
    void ReleaseNested();
    // Makes this nil value a copy of `other`, a table or hash table empty:
    // true when the other's container has elements still to copy.
    bool CopyShallow(AIVariable const &other);
    struct CopyTask;
    static void ListCopy(Array<CopyTask> &pending, AIVariable const &source, AIVariable const &target);
    static void CopyNested(Type type, void const *source, void *target);
    static bool EqualNested(Type type, void const *a, void const *b);

    static void CheckLayout();

    uint8_t iType;
    uint8_t iSecondByte;
    BitField16 oCustomFlags;
    Payload uValue;
    static thread_local inline uint64_t iForgetVisits = 0;
};

inline void AIVariable::CheckLayout()
{
    static_assert(offsetof(AIVariable, iType) == 0);
    static_assert(offsetof(AIVariable, iSecondByte) == 1);
    static_assert(offsetof(AIVariable, oCustomFlags) == 2);
    static_assert(offsetof(AIVariable, uValue) == 8);
    static_assert(sizeof(AIVariable) == 8 + sizeof(String), "a type header and a String-sized payload");
    static_assert(sizeof(String) == 16 && alignof(String) == 8);
    static_assert(sizeof(ObjectReference) <= sizeof(String), "an object value fits the payload");
}

} // namespace Tovarin::EngineCore
