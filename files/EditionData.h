/*
 * Declares a table that maps names to typed values, with change tracking, loading and saving. An
 * entry is first added by name, then typed and filled by a setter, and read back by the getter of
 * the same type; setters do not create entries. The nested Entry has a slot for every kind of
 * value, and its type code tells which slot counts. Load and Save go through the protected
 * helpers, which open the File and handle its header, so the header kind found by a load is reused
 * by the next save.
 */
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A forward declaration is enough because File appears here just as a reference; code that
// includes this header does not pull in File's own.
class File;

// A small typed key/value store with its own file: named entries, each
// holding one value of a fixed set of scalar and array types.
//
// File: the resource file header (version 1), a u32 entry count, then one
// section per entry in name order: the name, a type code byte and the value
// (arrays as a u32 element count and the elements; bools as a byte 0 or 1).
//
// A getter answers only for an entry of its own type: asked for another
// type it fails, rather than read the value as something it is not.
class EditionData
{
public:
    // These numbers are written to the file as the type byte of each entry. Changing or reusing
    // one would make existing files load as the wrong type, so new types need new numbers.
    enum EntryType : unsigned char
    {
        kTypeNone = 0,
        kTypeString = 1,
        kTypeUInt8 = 2,
        kTypeUInt16 = 3,
        kTypeUInt32 = 4,
        kTypeInt8 = 5,
        kTypeInt16 = 6,
        kTypeInt32 = 7,
        kTypeFloat32 = 8,
        kTypeBool = 9,
        // Each array code is the code of its element type plus 15: String goes from 1 to 16, UInt8
        // from 2 to 17, Bool from 9 to 24. Codes 10 to 15 are unassigned.
        kTypeArrayOfString = 16,
        kTypeArrayOfUInt8 = 17,
        kTypeArrayOfUInt16 = 18,
        kTypeArrayOfUInt32 = 19,
        kTypeArrayOfInt8 = 20,
        kTypeArrayOfInt16 = 21,
        kTypeArrayOfInt32 = 22,
        kTypeArrayOfFloat32 = 23,
        kTypeArrayOfBool = 24
    };

    // One value; its storage is freed and zeroed whenever its type changes.
    class Entry
    {
    public:
        Entry() = default;
        // SetType does the clearing, so a slot added to Entry has to be cleared there, and copied
        // in operator= as well.
        ~Entry() { SetType(kTypeNone); }
        // Can reuse the assignment because the member initialisers have already made this a valid
        // entry of type kTypeNone.
        Entry(Entry const &other) { *this = other; }
        Entry &operator=(Entry const &other);

        void SetType(unsigned char code);
        unsigned char GetType() const { return iType; }

        void SetValueAsString(String const &value);
        void SetValueAsUInt8(unsigned char value);
        void SetValueAsUInt16(unsigned short value);
        void SetValueAsUInt32(unsigned int value);
        void SetValueAsInt8(signed char value);
        void SetValueAsInt16(short value);
        void SetValueAsInt32(int value);
        void SetValueAsFloat32(float value);
        void SetValueAsBool(bool value);
        void SetValueAsArrayOfString(Array<String> const &value);
        void SetValueAsArrayOfUInt8(Array<unsigned char> const &value);
        void SetValueAsArrayOfUInt16(Array<unsigned short> const &value);
        void SetValueAsArrayOfUInt32(Array<unsigned int> const &value);
        void SetValueAsArrayOfInt8(Array<signed char> const &value);
        void SetValueAsArrayOfInt16(Array<short> const &value);
        void SetValueAsArrayOfInt32(Array<int> const &value);
        void SetValueAsArrayOfFloat32(Array<float> const &value);
        void SetValueAsArrayOfBool(Array<bool> const &value);

        // The accessors from here on do not check the type; they just return their slot. On a
        // UInt32 entry of 300, GetValueAsUInt8 gives 300 - 256 = 44, and on a string entry it
        // gives 0. EditionData checks the code through FindEntry before it calls them.
        String const &GetValueAsStringRef() const { return sString; }
        unsigned char GetValueAsUInt8() const { return (unsigned char)(iScalar); }
        unsigned short GetValueAsUInt16() const { return (unsigned short)(iScalar); }
        unsigned int GetValueAsUInt32() const { return iScalar; }
        signed char GetValueAsInt8() const { return (signed char)(iScalar); }
        short GetValueAsInt16() const { return short(iScalar); }
        int GetValueAsInt32() const { return int(iScalar); }
        float GetValueAsFloat32() const { return fScalar; }
        // Reads the float slot, where SetValueAsBool stores 1 or 0.
        bool GetValueAsBool() const { return fScalar != 0.0f; }
        Array<String> const &GetValueAsArrayOfString() const { return aStrings; }
        Array<unsigned char> const &GetValueAsArrayOfUInt8() const { return aUInt8; }
        Array<unsigned short> const &GetValueAsArrayOfUInt16() const { return aUInt16; }
        Array<unsigned int> const &GetValueAsArrayOfUInt32() const { return aUInt32; }
        Array<signed char> const &GetValueAsArrayOfInt8() const { return aInt8; }
        Array<short> const &GetValueAsArrayOfInt16() const { return aInt16; }
        Array<int> const &GetValueAsArrayOfInt32() const { return aInt32; }
        Array<float> const &GetValueAsArrayOfFloat32() const { return aFloat32; }
        Array<bool> const &GetValueAsArrayOfBool() const { return aBool; }

    private:
        // Kept as a plain byte, the form in which it goes to the file. It changes together with
        // the slots, in SetType and in operator=.
        unsigned char iType = kTypeNone;
        // Shared by the six integer types. Signed values are stored sign-extended and the
        // accessors narrow them again, so a value survives the round trip.
        uint32_t iScalar = 0;
        // Shared by Float32 and Bool.
        float fScalar = 0.0f;
        String sString;
        // The arrays are separate members rather than a union, so each entry carries all nine
        // objects, of which at most the one for its type has elements.
        Array<String> aStrings;
        Array<unsigned char> aUInt8;
        Array<unsigned short> aUInt16;
        Array<unsigned int> aUInt32;
        Array<signed char> aInt8;
        Array<short> aInt16;
        Array<int> aInt32;
        Array<float> aFloat32;
        Array<bool> aBool;
    };

    EditionData() = default;
    // Virtual, so an object of a derived class can be deleted through an EditionData pointer.
    virtual ~EditionData() = default;

    bool HasEntries() const { return !hEntries.IsEmpty(); }
    bool HasEntry(String const &name) const { return hEntries.Contains(name); }
    // Valid indexes run from 0 to GetEntryCount() - 1; beyond that this returns null and
    // GetEntryTypeAt returns kTypeNone. The string belongs to the table and must not be deleted.
    String const *GetEntryNameAt(uint32_t index) const;
    unsigned char GetEntryTypeAt(uint32_t index) const;
    unsigned char GetEntryType(String const &name) const;
    uint32_t GetEntryCount() const { return hEntries.GetCount(); }

    // Needed before the first SetEntryValueAs call for a name, because the setters fail on an
    // unknown one.
    bool AddEntry(String const &name);
    void RemoveEntry(String const &name);
    void RemoveAllEntries();

    // The setters return false, and change nothing, when no entry has the name. An entry of
    // another type is not an error: it is switched to the new type and its old value is dropped.
    bool SetEntryValueAsString(String const &name, String const &value);
    bool SetEntryValueAsUInt8(String const &name, unsigned char value);
    bool SetEntryValueAsUInt16(String const &name, unsigned short value);
    bool SetEntryValueAsUInt32(String const &name, unsigned int value);
    bool SetEntryValueAsInt8(String const &name, signed char value);
    bool SetEntryValueAsInt16(String const &name, short value);
    bool SetEntryValueAsInt32(String const &name, int value);
    bool SetEntryValueAsFloat32(String const &name, float value);
    bool SetEntryValueAsBool(String const &name, bool value);
    bool SetEntryValueAsArrayOfString(String const &name, Array<String> const &value);
    bool SetEntryValueAsArrayOfUInt8(String const &name, Array<unsigned char> const &value);
    bool SetEntryValueAsArrayOfUInt16(String const &name, Array<unsigned short> const &value);
    bool SetEntryValueAsArrayOfUInt32(String const &name, Array<unsigned int> const &value);
    bool SetEntryValueAsArrayOfInt8(String const &name, Array<signed char> const &value);
    bool SetEntryValueAsArrayOfInt16(String const &name, Array<short> const &value);
    bool SetEntryValueAsArrayOfInt32(String const &name, Array<int> const &value);
    bool SetEntryValueAsArrayOfFloat32(String const &name, Array<float> const &value);
    bool SetEntryValueAsArrayOfBool(String const &name, Array<bool> const &value);

    // False when no entry has the name or the entry holds another type.
    bool GetEntryValueAsString(String const &name, String &out) const;
    // On failure `out` is left untouched, so a caller can put a default in it first and ignore the
    // result.
    bool GetEntryValueAsUInt8(String const &name, unsigned char &out) const;
    bool GetEntryValueAsUInt16(String const &name, unsigned short &out) const;
    bool GetEntryValueAsUInt32(String const &name, unsigned int &out) const;
    bool GetEntryValueAsInt8(String const &name, signed char &out) const;
    bool GetEntryValueAsInt16(String const &name, short &out) const;
    bool GetEntryValueAsInt32(String const &name, int &out) const;
    bool GetEntryValueAsFloat32(String const &name, float &out) const;
    bool GetEntryValueAsBool(String const &name, bool &out) const;
    // On success the previous elements of `out` are replaced, not added to.
    bool GetEntryValueAsArrayOfString(String const &name, Array<String> &out) const;
    bool GetEntryValueAsArrayOfUInt8(String const &name, Array<unsigned char> &out) const;
    bool GetEntryValueAsArrayOfUInt16(String const &name, Array<unsigned short> &out) const;
    bool GetEntryValueAsArrayOfUInt32(String const &name, Array<unsigned int> &out) const;
    bool GetEntryValueAsArrayOfInt8(String const &name, Array<signed char> &out) const;
    bool GetEntryValueAsArrayOfInt16(String const &name, Array<short> &out) const;
    bool GetEntryValueAsArrayOfInt32(String const &name, Array<int> &out) const;
    bool GetEntryValueAsArrayOfFloat32(String const &name, Array<float> &out) const;
    bool GetEntryValueAsArrayOfBool(String const &name, Array<bool> &out) const;

    bool HasBeenModified() const { return bModified; }
    // Lets the owner override the flag; it touches no entry.
    void SetModified(bool modified) { bModified = modified; }
    unsigned char GetHeaderKind() const { return iHeaderKind; }

    // False can also mean that the file broke off partway, in which case the entries read up to
    // that point remain.
    bool Load(String const &path);
    bool Save(String const &path);

protected:
    // Steps for Load and Save, also open to derived classes. Each header function first calls its
    // plain open function, and on success returns with the file still open and placed just after
    // the version byte, where the entry count follows.
    bool OpenForLoad(String const &path, File &file, bool binary, char const *unused);
    bool OpenForSave(String const &path, File &file, bool binary);
    bool OpenForLoadAndCheckHeader(String const &path, File &file, unsigned char &version,
                                   unsigned char maxVersion);
    bool OpenForSaveAndSaveHeader(String const &path, File &file, unsigned char version);

private:
    // The entry of `name` after giving it the type `code`; null (nothing
    // added) when there is none.
    Entry *PrepareEntry(String const &name, unsigned char code);
    // The entry of `name` when it holds the type `code`.
    Entry const *FindEntry(String const &name, unsigned char code) const;
    // Static, as they work on the given entry and file alone. A new type needs a case in both,
    // with the same width and order.
    static void WriteValue(File &file, Entry const &entry);
    static void ReadValue(File &file, unsigned char code, Entry &entry);

    // Raised by adding, removing and setting entries, and reset at the end of Load and Save.
    bool bModified = false;
    // 1, 2 or 3, one for each signature the loader accepts. A store that was not loaded from a
    // file keeps 3 and is saved with "NcX". Removing the entries does not reset it.
    unsigned char iHeaderKind = 3;
    // Holds the entries by name. Save visits them by index, so the table's order is the order in
    // the file.
    StringHashTable<Entry> hEntries;
};

} // namespace Tovarin::EngineCore
