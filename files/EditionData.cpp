/*
 * Keeps a table of named, typed values in memory and moves it to and from a binary file. A named
 * setter looks the entry up, gives it the type code and fills the matching slot; a named getter
 * answers from that slot when the code agrees. Save writes a header and then one section per
 * entry, and Load empties the table and rebuilds it through AddEntry and ReadValue. The type code
 * drives both directions, so WriteValue and ReadValue must agree case by case. Changes to the
 * table raise bModified, and a completed Load or Save lowers it.
 */
#include "files/EditionData.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

namespace Tovarin::EngineCore {

namespace {

// The version byte Save writes right after the signature. It describes the entry layout that
// WriteValue and ReadValue share.
constexpr unsigned char kFileVersion = 1;
// 1 MiB (1,048,576 bytes), handed to File::OpenForSave as its buffer size.
constexpr uint32_t kEditionSaveBufferSize = 0x100000;

// Replaces the contents of `to` with the elements of `from`. The two must be different arrays:
// `to` is emptied before `from` is read, so copying an array onto itself would lose its elements.
template <class T> void CopyArray(Array<T> &to, Array<T> const &from)
{
    to.RemoveAll(false, true);
    to.Append(from);
}

// The count goes first because ReadArray needs it before the elements. The element type selects
// File's operator and so the width on disk: three unsigned shorts take 4 + 3 * 2 = 10 bytes.
template <class T> void WriteArray(File &file, Array<T> const &values)
{
    file << values.GetCount();
    for (uint32_t i = 0; i < values.GetCount(); ++i)
        file << values[i];
}

// An element count is trusted only as far as the file holds bytes for it.
template <class T> bool ReadArray(File &file, Array<T> &values, uint32_t minElementSize)
{
    uint32_t count = 0;
    file >> count;
    // Taken after the count has been read, so the four bytes of the count itself are not mistaken
    // for element data.
    uint32_t left = file.GetLength() - file.GetOffset();
    // Checked before Reserve, so a damaged count cannot ask for a huge allocation. With 10 bytes
    // left and 4-byte elements, 10 / 4 = 2, and a count of 3 is refused. Dividing also avoids
    // overflow: 0x40000001 * 4 would wrap to 4 in 32 bits and pass.
    if (file.HasError() || count > left / minElementSize)
        return false;
    values.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Value-initialised, so a read that stores nothing still adds a defined element.
        T value{};
        file >> value;
        values.Add(value);
    }
    // Elements may be longer than the minimum, as strings are, so the file can still run out
    // inside the loop. On false, `values` may be partly filled and the caller must not use it.
    return !file.HasError();
}

} // namespace

// ---------------------------------------------------------------------------
// Entry

EditionData::Entry &EditionData::Entry::operator=(Entry const &other)
{
    // Without this test the SetType call below would wipe the very entry being copied.
    if (&other == this)
        return *this;
    // Going through kTypeNone empties the slots even when both entries have the same type, where
    // SetType(other.iType) would return early. After that every slot can be copied without a
    // switch on the type, as the unused ones are empty in the source too.
    SetType(kTypeNone);
    iType = other.iType;
    iScalar = other.iScalar;
    fScalar = other.fScalar;
    sString = other.sString;
    CopyArray(aStrings, other.aStrings);
    CopyArray(aUInt8, other.aUInt8);
    CopyArray(aUInt16, other.aUInt16);
    CopyArray(aUInt32, other.aUInt32);
    CopyArray(aInt8, other.aInt8);
    CopyArray(aInt16, other.aInt16);
    CopyArray(aInt32, other.aInt32);
    CopyArray(aFloat32, other.aFloat32);
    CopyArray(aBool, other.aBool);
    return *this;
}

// Clears all slots on a change, not just the one of the old type, so data remains only where the
// current type keeps it. Asking for the type the entry already has returns at once and keeps the
// value; that lets PrepareEntry and then a SetValueAs method both call this. The code is not
// checked against EntryType.
void EditionData::Entry::SetType(unsigned char code)
{
    if (code == iType)
        return;
    iScalar = 0;
    fScalar = 0.0f;
    sString.Empty();
    aStrings.RemoveAll(true, true);
    aUInt8.RemoveAll(true, true);
    aUInt16.RemoveAll(true, true);
    aUInt32.RemoveAll(true, true);
    aInt8.RemoveAll(true, true);
    aInt16.RemoveAll(true, true);
    aInt32.RemoveAll(true, true);
    aFloat32.RemoveAll(true, true);
    aBool.RemoveAll(true, true);
    iType = code;
}

// As in the other setters, the type comes first: a change of type clears the slots and would wipe
// a value stored before it.
void EditionData::Entry::SetValueAsString(String const &value)
{
    SetType(kTypeString);
    sString = value;
}

void EditionData::Entry::SetValueAsUInt8(unsigned char value)
{
    SetType(kTypeUInt8);
    iScalar = value;
}

void EditionData::Entry::SetValueAsUInt16(unsigned short value)
{
    SetType(kTypeUInt16);
    iScalar = value;
}

void EditionData::Entry::SetValueAsUInt32(unsigned int value)
{
    SetType(kTypeUInt32);
    iScalar = value;
}

// Sign-extended into the shared 32-bit slot: -2 is kept as 0xFFFFFFFE, and GetValueAsInt8 cuts it
// to 0xFE, which is -2 again. SetValueAsInt16 works the same way.
void EditionData::Entry::SetValueAsInt8(signed char value)
{
    SetType(kTypeInt8);
    iScalar = uint32_t(int32_t(value));
}

void EditionData::Entry::SetValueAsInt16(short value)
{
    SetType(kTypeInt16);
    iScalar = uint32_t(int32_t(value));
}

void EditionData::Entry::SetValueAsInt32(int value)
{
    SetType(kTypeInt32);
    iScalar = uint32_t(value);
}

void EditionData::Entry::SetValueAsFloat32(float value)
{
    SetType(kTypeFloat32);
    fScalar = value;
}

// Bools live in the float slot, not in iScalar; GetValueAsBool tests that slot against zero, so
// both must change together.
void EditionData::Entry::SetValueAsBool(bool value)
{
    SetType(kTypeBool);
    fScalar = value ? 1.0f : 0.0f;
}

// `value` must not refer to this entry's own array, such as the one GetValueAsArrayOfString
// returns, because CopyArray empties its target first. The same holds for the other array setters.
void EditionData::Entry::SetValueAsArrayOfString(Array<String> const &value)
{
    SetType(kTypeArrayOfString);
    CopyArray(aStrings, value);
}

void EditionData::Entry::SetValueAsArrayOfUInt8(Array<unsigned char> const &value)
{
    SetType(kTypeArrayOfUInt8);
    CopyArray(aUInt8, value);
}

void EditionData::Entry::SetValueAsArrayOfUInt16(Array<unsigned short> const &value)
{
    SetType(kTypeArrayOfUInt16);
    CopyArray(aUInt16, value);
}

void EditionData::Entry::SetValueAsArrayOfUInt32(Array<unsigned int> const &value)
{
    SetType(kTypeArrayOfUInt32);
    CopyArray(aUInt32, value);
}

void EditionData::Entry::SetValueAsArrayOfInt8(Array<signed char> const &value)
{
    SetType(kTypeArrayOfInt8);
    CopyArray(aInt8, value);
}

void EditionData::Entry::SetValueAsArrayOfInt16(Array<short> const &value)
{
    SetType(kTypeArrayOfInt16);
    CopyArray(aInt16, value);
}

void EditionData::Entry::SetValueAsArrayOfInt32(Array<int> const &value)
{
    SetType(kTypeArrayOfInt32);
    CopyArray(aInt32, value);
}

void EditionData::Entry::SetValueAsArrayOfFloat32(Array<float> const &value)
{
    SetType(kTypeArrayOfFloat32);
    CopyArray(aFloat32, value);
}

void EditionData::Entry::SetValueAsArrayOfBool(Array<bool> const &value)
{
    SetType(kTypeArrayOfBool);
    CopyArray(aBool, value);
}

// ---------------------------------------------------------------------------
// Entries

String const *EditionData::GetEntryNameAt(uint32_t index) const
{
    // An index past the end gives null, so a caller can pass a stale index but must test the
    // result before using it.
    return index < hEntries.GetCount() ? hEntries.GetKeyAt(index) : nullptr;
}

unsigned char EditionData::GetEntryTypeAt(uint32_t index) const
{
    return index < hEntries.GetCount() ? hEntries.GetAt(index)->GetType() : (unsigned char)(kTypeNone);
}

// kTypeNone has two meanings here: no entry has the name, or the entry exists but was given no
// value yet. HasEntry tells them apart.
unsigned char EditionData::GetEntryType(String const &name) const
{
    Entry const *entry = hEntries.Get(name);
    return entry != nullptr ? entry->GetType() : (unsigned char)(kTypeNone);
}

// A new entry has no type until a setter gives it one. When the table refuses the name, false is
// returned and bModified stays as it was.
bool EditionData::AddEntry(String const &name)
{
    if (!hEntries.AddEmpty(name))
        return false;
    bModified = true;
    return true;
}

void EditionData::RemoveEntry(String const &name)
{
    hEntries.Remove(name);
    bModified = true;
}

void EditionData::RemoveAllEntries()
{
    // Clearing a store that is already empty is not a change, so the flag is left alone.
    if (hEntries.IsEmpty())
        return;
    bModified = true;
    hEntries.RemoveAll(true);
}

// An entry of another type loses its old value here, before the new one is stored. The flag goes
// up even if the caller then sets an equal value, since nothing compares the two.
EditionData::Entry *EditionData::PrepareEntry(String const &name, unsigned char code)
{
    Entry *entry = hEntries.Get(name);
    if (entry == nullptr)
        return nullptr;
    entry->SetType(code);
    bModified = true;
    return entry;
}

// The match is exact and nothing is converted: an entry holding 5 as UInt8 is not found when asked
// for as UInt32, although the number would fit.
EditionData::Entry const *EditionData::FindEntry(String const &name, unsigned char code) const
{
    Entry const *entry = hEntries.Get(name);
    return entry != nullptr && entry->GetType() == code ? entry : nullptr;
}

// Each setter gives the entry its type, then its value; each getter answers
// only for an entry of its own type.
#define EDITION_DATA_ACCESSORS(Word, ValueType, OutType, Code, Read)                                         \
    bool EditionData::SetEntryValueAs##Word(String const &name, ValueType value)                             \
    {                                                                                                        \
        Entry *entry = PrepareEntry(name, Code);                                                             \
        if (entry == nullptr)                                                                                \
            return false;                                                                                    \
        entry->SetValueAs##Word(value);                                                                      \
        return true;                                                                                         \
    }                                                                                                        \
    bool EditionData::GetEntryValueAs##Word(String const &name, OutType &out) const                          \
    {                                                                                                        \
        Entry const *entry = FindEntry(name, Code);                                                          \
        if (entry == nullptr)                                                                                \
            return false;                                                                                    \
        Read;                                                                                                \
        return true;                                                                                         \
    }

// Scalars are passed and returned by value, so one type serves as both parameter and output. Word
// is pasted into the names: UInt8 yields SetEntryValueAsUInt8 and GetEntryValueAsUInt8.
#define EDITION_DATA_SCALAR(Word, Type, Code)                                                                \
    EDITION_DATA_ACCESSORS(Word, Type, Type, Code, out = entry->GetValueAs##Word())
// Arrays come in by const reference and go out through CopyArray, which replaces whatever `out`
// held. ArrayOf is pasted before Word, so UInt8 here yields SetEntryValueAsArrayOfUInt8.
#define EDITION_DATA_ARRAY(Word, Type, Code)                                                                 \
    EDITION_DATA_ACCESSORS(ArrayOf##Word, Array<Type> const &, Array<Type>, Code,                            \
                           CopyArray(out, entry->GetValueAsArrayOf##Word()))

// String uses the general macro directly: its parameter is a reference while its output is a plain
// String, and its accessor is named GetValueAsStringRef, which the scalar macro could not form.
EDITION_DATA_ACCESSORS(String, String const &, String, kTypeString, out = entry->GetValueAsStringRef())
EDITION_DATA_SCALAR(UInt8, unsigned char, kTypeUInt8)
EDITION_DATA_SCALAR(UInt16, unsigned short, kTypeUInt16)
EDITION_DATA_SCALAR(UInt32, unsigned int, kTypeUInt32)
EDITION_DATA_SCALAR(Int8, signed char, kTypeInt8)
EDITION_DATA_SCALAR(Int16, short, kTypeInt16)
EDITION_DATA_SCALAR(Int32, int, kTypeInt32)
EDITION_DATA_SCALAR(Float32, float, kTypeFloat32)
EDITION_DATA_SCALAR(Bool, bool, kTypeBool)
EDITION_DATA_ARRAY(String, String, kTypeArrayOfString)
EDITION_DATA_ARRAY(UInt8, unsigned char, kTypeArrayOfUInt8)
EDITION_DATA_ARRAY(UInt16, unsigned short, kTypeArrayOfUInt16)
EDITION_DATA_ARRAY(UInt32, unsigned int, kTypeArrayOfUInt32)
EDITION_DATA_ARRAY(Int8, signed char, kTypeArrayOfInt8)
EDITION_DATA_ARRAY(Int16, short, kTypeArrayOfInt16)
EDITION_DATA_ARRAY(Int32, int, kTypeArrayOfInt32)
EDITION_DATA_ARRAY(Float32, float, kTypeArrayOfFloat32)
EDITION_DATA_ARRAY(Bool, bool, kTypeArrayOfBool)

#undef EDITION_DATA_ARRAY
#undef EDITION_DATA_SCALAR
#undef EDITION_DATA_ACCESSORS

// ---------------------------------------------------------------------------
// File

void EditionData::WriteValue(File &file, Entry const &entry)
{
    // The return type of the accessor picks File's operator and thereby the number of bytes
    // written. Each case must therefore return exactly the type that the same case of ReadValue
    // reads into.
    switch (entry.GetType()) {
    case kTypeString:
        file << entry.GetValueAsStringRef();
        break;
    case kTypeUInt8:
        file << entry.GetValueAsUInt8();
        break;
    case kTypeUInt16:
        file << entry.GetValueAsUInt16();
        break;
    case kTypeUInt32:
        file << entry.GetValueAsUInt32();
        break;
    case kTypeInt8:
        file << entry.GetValueAsInt8();
        break;
    case kTypeInt16:
        file << entry.GetValueAsInt16();
        break;
    case kTypeInt32:
        file << entry.GetValueAsInt32();
        break;
    case kTypeFloat32:
        file << entry.GetValueAsFloat32();
        break;
    case kTypeBool:
        // Converted to a byte, so the file does not depend on how a bool would be streamed.
        file << (unsigned char)(entry.GetValueAsBool() ? 1 : 0);
        break;
    case kTypeArrayOfString:
        WriteArray(file, entry.GetValueAsArrayOfString());
        break;
    case kTypeArrayOfUInt8:
        WriteArray(file, entry.GetValueAsArrayOfUInt8());
        break;
    case kTypeArrayOfUInt16:
        WriteArray(file, entry.GetValueAsArrayOfUInt16());
        break;
    case kTypeArrayOfUInt32:
        WriteArray(file, entry.GetValueAsArrayOfUInt32());
        break;
    case kTypeArrayOfInt8:
        WriteArray(file, entry.GetValueAsArrayOfInt8());
        break;
    case kTypeArrayOfInt16:
        WriteArray(file, entry.GetValueAsArrayOfInt16());
        break;
    case kTypeArrayOfInt32:
        WriteArray(file, entry.GetValueAsArrayOfInt32());
        break;
    case kTypeArrayOfFloat32:
        WriteArray(file, entry.GetValueAsArrayOfFloat32());
        break;
    // Does not use WriteArray, which would stream the elements as bools. The layout is still a
    // count and then one byte per element, so {true, false, true} becomes the count 3 and the
    // bytes 1, 0, 1, and ReadValue can fetch it as an array of bytes.
    case kTypeArrayOfBool: {
        Array<bool> const &values = entry.GetValueAsArrayOfBool();
        file << values.GetCount();
        for (uint32_t i = 0; i < values.GetCount(); ++i)
            file << (unsigned char)(values[i] ? 1 : 0);
        break;
    }
    // An entry without a type writes no value. Its section holds just the name and the code 0, and
    // it loads back as an entry without a type.
    default:
        break;
    }
}

void EditionData::ReadValue(File &file, unsigned char code, Entry &entry)
{
    // Scalars start from zero, so a failed read cannot store an indeterminate value; Load then
    // notices the error on the file. Arrays are stored only when ReadArray succeeds, so a damaged
    // array leaves the entry with the type it had, which during a load is kTypeNone.
    switch (code) {
    case kTypeString: {
        String value;
        file >> value;
        entry.SetValueAsString(value);
        break;
    }
    case kTypeUInt8: {
        unsigned char value = 0;
        file >> value;
        entry.SetValueAsUInt8(value);
        break;
    }
    case kTypeUInt16: {
        unsigned short value = 0;
        file >> value;
        entry.SetValueAsUInt16(value);
        break;
    }
    case kTypeUInt32: {
        unsigned int value = 0;
        file >> value;
        entry.SetValueAsUInt32(value);
        break;
    }
    case kTypeInt8: {
        signed char value = 0;
        file >> value;
        entry.SetValueAsInt8(value);
        break;
    }
    case kTypeInt16: {
        short value = 0;
        file >> value;
        entry.SetValueAsInt16(value);
        break;
    }
    case kTypeInt32: {
        int value = 0;
        file >> value;
        entry.SetValueAsInt32(value);
        break;
    }
    case kTypeFloat32: {
        float value = 0;
        file >> value;
        entry.SetValueAsFloat32(value);
        break;
    }
    case kTypeBool: {
        unsigned char value = 0;
        file >> value;
        entry.SetValueAsBool(value != 0);
        break;
    }
    case kTypeArrayOfString: {
        Array<String> values;
        // Strings vary in length, so 4 is just the lower bound on the bytes counted for each one.
        // For the numeric arrays below, the last argument is the full element size.
        if (ReadArray(file, values, 4))
            entry.SetValueAsArrayOfString(values);
        break;
    }
    case kTypeArrayOfUInt8: {
        Array<unsigned char> values;
        if (ReadArray(file, values, 1))
            entry.SetValueAsArrayOfUInt8(values);
        break;
    }
    case kTypeArrayOfUInt16: {
        Array<unsigned short> values;
        if (ReadArray(file, values, 2))
            entry.SetValueAsArrayOfUInt16(values);
        break;
    }
    case kTypeArrayOfUInt32: {
        Array<unsigned int> values;
        if (ReadArray(file, values, 4))
            entry.SetValueAsArrayOfUInt32(values);
        break;
    }
    case kTypeArrayOfInt8: {
        Array<signed char> values;
        if (ReadArray(file, values, 1))
            entry.SetValueAsArrayOfInt8(values);
        break;
    }
    case kTypeArrayOfInt16: {
        Array<short> values;
        if (ReadArray(file, values, 2))
            entry.SetValueAsArrayOfInt16(values);
        break;
    }
    case kTypeArrayOfInt32: {
        Array<int> values;
        if (ReadArray(file, values, 4))
            entry.SetValueAsArrayOfInt32(values);
        break;
    }
    case kTypeArrayOfFloat32: {
        Array<float> values;
        if (ReadArray(file, values, 4))
            entry.SetValueAsArrayOfFloat32(values);
        break;
    }
    case kTypeArrayOfBool: {
        // Read as bytes and then compared with zero, so any nonzero byte, such as 2, becomes true.
        Array<unsigned char> bytes;
        if (ReadArray(file, bytes, 1)) {
            Array<bool> values;
            values.Reserve(bytes.GetCount());
            for (uint32_t i = 0; i < bytes.GetCount(); ++i)
                values.Add(bytes[i] != 0);
            entry.SetValueAsArrayOfBool(values);
        }
        break;
    }
    // An unknown code reads nothing and the entry stays untyped. Load still ends the section, so
    // it relies on EndReadSection to get past the unread value.
    default:
        break;
    }
}

bool EditionData::Save(String const &path)
{
    File file;
    if (!OpenForSaveAndSaveHeader(path, file, kFileVersion))
        return false;
    // Load uses this count as its loop limit, so it must equal the number of sections written
    // below.
    file << hEntries.GetCount();
    for (uint32_t i = 0; i < hEntries.GetCount(); ++i) {
        Entry const &entry = *hEntries.GetAt(i);
        // The section encloses name, code and value together, which keeps the reading of one entry
        // separate from the next.
        file.BeginWriteSection();
        file << *hEntries.GetKeyAt(i) << entry.GetType();
        WriteValue(file, entry);
        file.EndWriteSection();
    }
    bool written = file.Close();
    bModified = false;
    return written;
}

bool EditionData::Load(String const &path)
{
    // A load replaces the contents rather than merging into them. This happens before the file is
    // opened, so the store is empty after a load that fails to open it or to recognise its header.
    RemoveAllEntries();
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(path, file, version, kFileVersion))
        return false;
    uint32_t count = 0;
    file >> count;
    // The count needs no check of its own: nothing is allocated from it, and the loop stops at the
    // first read error however large it is.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        if (!file.BeginReadSection())
            break;
        String name;
        unsigned char code = 0;
        file >> name >> code;
        // When the name is refused, its value is not read and an entry already in the table is not
        // overwritten. The lookup after a successful AddEntry finds the entry just made.
        if (AddEntry(name))
            ReadValue(file, code, *hEntries.Get(name));
        file.EndReadSection();
    }
    // Read before Close, while the file still reports on the reads above. Entries loaded before an
    // error stay in the table, so false can come with partial contents.
    bool intact = !file.HasError();
    file.Close();
    // AddEntry raised the flag for every entry it made, though the store now mirrors a file and
    // has no edits of its own.
    bModified = false;
    if (!intact)
        Log::WarningF(LogCategory::kLoadSave, "Edition file '%s' is truncated or corrupt", path.GetBuffer());
    return intact;
}

bool EditionData::OpenForLoad(String const &path, File &file, bool binary, char const *)
{
    if (path.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a edition file with an empty name");
        return false;
    }
    if (!file.OpenForLoad(path.GetBuffer(), binary, " ", true, nullptr, false))
        return false;
    // An empty file has no header to read. It is closed and refused without a warning; on success
    // the file stays open for the caller.
    if (file.GetLength() == 0) {
        file.Close();
        return false;
    }
    return true;
}

bool EditionData::OpenForLoadAndCheckHeader(String const &path, File &file, unsigned char &version,
                                            unsigned char)
{
    if (!OpenForLoad(path, file, true, nullptr))
        return false;
    String signature;
    file.GetSecureString(signature, 0xFFFFFFFF);
    // Records which signature was found so that a later save can write the same one. An unknown
    // signature fails and leaves iHeaderKind unchanged. The numbers must match the choice made in
    // OpenForSaveAndSaveHeader.
    if (signature == "NcX")
        iHeaderKind = 3;
    else if (signature == "NcI")
        iHeaderKind = 2;
    else if (signature == "NcP")
        iHeaderKind = 1;
    else
        return false;
    file >> version;
    return true;
}

bool EditionData::OpenForSave(String const &path, File &file, bool binary)
{
    if (path.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to save an edition file with no file name");
        return false;
    }
    return file.OpenForSave(path.GetBuffer(), binary, kEditionSaveBufferSize);
}

bool EditionData::OpenForSaveAndSaveHeader(String const &path, File &file, unsigned char version)
{
    if (!OpenForSave(path, file, true))
        return false;
    // The reverse of the mapping used on load: a store loaded from an "NcI" file has kind 2 and is
    // saved as "NcI" again. Values other than 1 and 2 give "NcX", which covers the default of 3.
    char const *signature = iHeaderKind == 1 ? "NcP" : iHeaderKind == 2 ? "NcI" : "NcX";
    file << String(signature) << version;
    return true;
}

} // namespace Tovarin::EngineCore
