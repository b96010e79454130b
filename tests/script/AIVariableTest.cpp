#include "script/AIVariable.h"

#include "files/File.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "object/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// A stand-in for the game's object table: IDs by object and objects by IDs.
struct ObjectTable
{
    struct Entry
    {
        uint32_t iSceneID;
        uint32_t iObjectID;
        bool bAlive;
        uint64_t iSerial = 0;
    };
    std::map<Object const *, Entry> hEntries;

    static ObjectTable &Get()
    {
        static ObjectTable table;
        return table;
    }
    static Object *Resolve(uint32_t sceneID, uint32_t objectID)
    {
        for (auto &[object, entry] : Get().hEntries) {
            bool const sameScene = (objectID & 0x80000000u) != 0 || entry.iSceneID == sceneID;
            if (entry.bAlive && entry.iObjectID == objectID && sameScene)
                return const_cast<Object *>(object);
        }
        return nullptr;
    }
    static bool Identify(Object const *object, uint32_t &sceneID, uint32_t &objectID)
    {
        auto found = Get().hEntries.find(object);
        if (found == Get().hEntries.end())
            return false;
        sceneID = found->second.iSceneID;
        objectID = found->second.iObjectID;
        return true;
    }
    static uint64_t Serial(Object const *object)
    {
        auto found = Get().hEntries.find(object);
        return found != Get().hEntries.end() ? found->second.iSerial : 0;
    }
};

class ScratchFile
{
public:
    ScratchFile()
    {
        char pattern[] = "/tmp/vantile_aivar_XXXXXX";
        sFolder = mkdtemp(pattern);
        sPath = sFolder + "/value.bin";
    }
    ~ScratchFile() { std::filesystem::remove_all(sFolder); }

    char const *Path() const { return sPath.c_str(); }

    void Save(AIVariable const &value) const
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(Path(), true));
        value.Save(file);
        ASSERT_TRUE(file.Close());
    }
    void Put(std::vector<unsigned char> const &bytes) const
    {
        std::ofstream(sPath, std::ios::binary)
            .write(reinterpret_cast<char const *>(bytes.data()), bytes.size());
    }
    // Loads one value and gives the file offset after it.
    uint32_t Load(AIVariable &value) const
    {
        File file;
        EXPECT_TRUE(file.OpenForLoad(Path(), true));
        EXPECT_TRUE(value.Load(file));
        uint32_t const offset = file.GetOffset();
        file.Close();
        return offset;
    }

private:
    std::string sFolder;
    std::string sPath;
};

class Bytes
{
public:
    Bytes &U8(uint8_t v)
    {
        aData.push_back(v);
        return *this;
    }
    Bytes &U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            aData.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes &F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes &Text(std::string const &s)
    {
        U32(uint32_t(s.size()));
        aData.insert(aData.end(), s.begin(), s.end());
        return *this;
    }
    Bytes &Section(Bytes const &inner)
    {
        U32(uint32_t(inner.aData.size()));
        aData.insert(aData.end(), inner.aData.begin(), inner.aData.end());
        return *this;
    }
    std::vector<unsigned char> aData;
};

AIVariable Number(float f)
{
    AIVariable v;
    v.SetNumberValue(f);
    return v;
}

AIVariable Text(char const *s)
{
    AIVariable v;
    v.SetStringValue(String(s));
    return v;
}

AIVariable Boolean(bool b)
{
    AIVariable v;
    v.SetBooleanValue(b);
    return v;
}

AIVariable MakeTable(std::vector<AIVariable> const &elements)
{
    AIVariable::Table table;
    for (AIVariable const &e : elements)
        table.Add(e);
    AIVariable v;
    v.SetTableValue(&table);
    return v;
}

class AIVariableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ObjectTable::Get().hEntries.clear();
        AIVariable::SetObjectResolver(ObjectTable::Resolve, ObjectTable::Identify);
        aWarnings().clear();
        Log::SetWarningCallback([](int, char const *text) { aWarnings().push_back(text); });
    }
    void TearDown() override
    {
        AIVariable::SetObjectResolver(nullptr, nullptr);
        Log::SetWarningCallback(nullptr);
    }
    static std::vector<std::string> &aWarnings()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    ScratchFile oFile;
};

TEST_F(AIVariableTest, EveryStoredTypeRoundTripsThroughItsSerialisedForm)
{
    AIVariable xml;
    xml.SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(xml.GetXMLObjectValue()->CreateFromString("<r a=\"1\"><c>t</c></r>"));

    struct Case
    {
        char const *name;
        AIVariable value;
    };
    Case const cases[] = {
        {"number", Number(-2.75f)},
        {"string", Text("hello world")},
        {"empty string", Text("")},
        {"true", Boolean(true)},
        {"false", Boolean(false)},
        {"table", MakeTable({Text("a"), MakeTable({Number(1), Number(2)}), Boolean(true)})},
        {"empty table", MakeTable({})},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        oFile.Save(c.value);
        AIVariable loaded;
        loaded.SetNumberValue(99);
        oFile.Load(loaded);
        EXPECT_EQ(loaded.GetType(), c.value.GetType());
        EXPECT_TRUE(loaded == c.value);
    }

    oFile.Save(xml);
    AIVariable loaded;
    oFile.Load(loaded);
    ASSERT_TRUE(loaded.IsXMLObject());
    String a, b;
    ASSERT_TRUE(xml.GetXMLObjectValue()->DumpToString(a));
    ASSERT_TRUE(loaded.GetXMLObjectValue()->DumpToString(b));
    EXPECT_STREQ(a.GetBuffer(), b.GetBuffer());
}

TEST_F(AIVariableTest, ObjectHashTableAndNilStoreTheirTypeByteAloneAndLoadEmpty)
{
    Object object;
    ObjectTable::Get().hEntries[&object] = {7, 42, true};
    AIVariable reference;
    reference.SetObjectValue(&object);
    AIVariable hash;
    hash.SetType(AIVariable::eTypeHashTable);
    hash.GetHashTableValue()->Add(String("k"), Number(1));

    for (AIVariable const *value : {&reference, &hash}) {
        oFile.Save(*value);
        EXPECT_EQ(std::filesystem::file_size(oFile.Path()), 1u);
        AIVariable loaded;
        oFile.Load(loaded);
        EXPECT_EQ(loaded.GetType(), value->GetType());
        EXPECT_EQ(loaded.GetObjectID(), 0u);
        EXPECT_EQ(loaded.GetObjectValue(), nullptr);
        if (loaded.IsHashTable()) {
            EXPECT_EQ(loaded.GetHashTableValue()->GetCount(), 0u);
        }
    }
}

TEST_F(AIVariableTest, ElementSectionWithTrailingBytesStillLoadsTheNextElementAligned)
{
    Bytes bytes;
    bytes.U8(4).U32(3);
    bytes.Section(Bytes().U8(1).F32(1.5f).U32(0xDEADBEEF).U8(9)); // trailing junk
    bytes.Section(Bytes().U8(2).Text("two").U8(0).U8(0));         // padded string
    bytes.Section(Bytes().U8(3).U8(5));                           // any non-zero byte is true
    bytes.U8(0xAB);                                               // the next field of the record
    oFile.Put(bytes.aData);

    AIVariable loaded;
    uint32_t const offset = oFile.Load(loaded);
    EXPECT_EQ(offset, bytes.aData.size() - 1);
    ASSERT_TRUE(loaded.IsTable());
    AIVariable::Table const &t = *loaded.GetTableValue();
    ASSERT_EQ(t.GetCount(), 3u);
    EXPECT_EQ(t[0].GetNumberValue(), 1.5f);
    EXPECT_STREQ(t[1].GetStringValue()->GetBuffer(), "two");
    EXPECT_TRUE(t[2].GetBooleanValue());
}

TEST_F(AIVariableTest, DamagedLengthsAndCountsAreRefusedWithoutReadingPastTheEnd)
{
    struct Case
    {
        char const *name;
        Bytes bytes;
        AIVariable::Type type;
        uint32_t elements;
        bool warns;
    };
    Case const cases[] = {
        {"string longer than the file", Bytes().U8(2).U32(1000).U8('a'), AIVariable::eTypeString, 0, true},
        {"table count beyond the bytes left", Bytes().U8(4).U32(0x7FFFFFFF).U32(5), AIVariable::eTypeTable, 0,
         true},
        {"section running past the end", Bytes().U8(4).U32(1).U32(500).U8(1).F32(3), AIVariable::eTypeTable,
         1, true},
        {"truncated number", Bytes().U8(1).U8(1), AIVariable::eTypeNumber, 0, true},
        {"unknown type byte", Bytes().U8(0x42), AIVariable::Type(0x42), 0, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        aWarnings().clear();
        oFile.Put(c.bytes.aData);
        AIVariable loaded;
        oFile.Load(loaded);
        EXPECT_EQ(loaded.GetType(), c.type);
        if (loaded.IsString()) {
            EXPECT_TRUE(loaded.GetStringValue()->IsEmpty());
        }
        if (loaded.IsTable()) {
            EXPECT_EQ(loaded.GetTableValue()->GetCount(), c.elements);
        }
        EXPECT_EQ(!aWarnings().empty(), c.warns);
    }
}

TEST_F(AIVariableTest, EqualityFollowsTheValueRules)
{
    AIVariable nil;
    AIVariable nilTable = MakeTable({Number(1), AIVariable()});
    AIVariable xmlA, xmlB;
    xmlA.SetType(AIVariable::eTypeXMLObject);
    xmlB.SetType(AIVariable::eTypeXMLObject);
    xmlA.GetXMLObjectValue()->CreateFromString("<a/>");
    AIVariable hashA, hashB;
    hashA.SetType(AIVariable::eTypeHashTable);
    hashB.SetType(AIVariable::eTypeHashTable);
    hashA.GetHashTableValue()->Add(String("x"), Number(1));
    hashB.GetHashTableValue()->Add(String("x"), Number(1));
    AIVariable nan = Number(std::numeric_limits<float>::quiet_NaN());

    struct Case
    {
        char const *name;
        AIVariable const &a;
        AIVariable const &b;
        bool equal;
    };
    AIVariable const one = Number(1), oneText = Text("1"), t1 = MakeTable({Text("a"), Number(2)}),
                     t2 = MakeTable({Text("a"), Number(2)}), t3 = MakeTable({Text("a")});
    Case const cases[] = {
        {"same number", one, Number(1), true},
        {"number against its digits", one, oneText, false},
        {"NaN against itself", nan, nan, false},
        {"nil against nil", nil, nil, false},
        {"table holding nil against itself", nilTable, nilTable, false},
        {"equal tables", t1, t2, true},
        {"tables of other lengths", t1, t3, false},
        {"XML values always", xmlA, xmlB, true},
        {"equal hash tables", hashA, hashB, true},
        {"booleans", Boolean(true), Boolean(false), false},
        {"strings", Text("abc"), Text("abc"), true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST_F(AIVariableTest, SetTypeKeepsTheValueOfTheSameTypeAndEmptiesAnother)
{
    AIVariable v = Number(3.5f);
    v.SetType(AIVariable::eTypeNumber);
    EXPECT_EQ(v.GetNumberValue(), 3.5f);

    v = MakeTable({Number(1)});
    v.SetType(AIVariable::eTypeString);
    v.SetType(AIVariable::eTypeTable);
    ASSERT_NE(v.GetTableValue(), nullptr);
    EXPECT_EQ(v.GetTableValue()->GetCount(), 0u);

    // A nil String becomes an empty string value.
    v.SetStringValue(String());
    ASSERT_TRUE(v.IsString());
    EXPECT_STREQ(v.GetStringValue()->GetBuffer(), "");
}

// With serial numbers, a runtime object's value names that object only: an
// object made later under its ID is not it, and the value's IDs read 0. A
// scene object's value names whatever object has its ID, as without them.
TEST_F(AIVariableTest, SerialsTieRuntimeValuesToTheirObjectAndSceneValuesToTheID)
{
    AIVariable::SetObjectResolver(ObjectTable::Resolve, ObjectTable::Identify, ObjectTable::Serial);
    Object sceneObject, runtimeObject, sceneSuccessor, runtimeSuccessor;
    ObjectTable::Get().hEntries[&sceneObject] = {7, 42, true, 1};
    ObjectTable::Get().hEntries[&runtimeObject] = {0, 0x80000008u, true, 2};
    AIVariable a, b;
    a.SetObjectValue(&sceneObject);
    b.SetObjectValue(&runtimeObject);
    EXPECT_EQ(a.GetObjectValue(), &sceneObject);
    EXPECT_EQ(b.GetObjectValue(), &runtimeObject);
    EXPECT_EQ(b.GetObjectID(), 0x80000008u);

    // Both go: the scene object's value keeps its IDs, the runtime one's
    // read 0. Then new objects take their IDs.
    ObjectTable::Get().hEntries.erase(&sceneObject);
    ObjectTable::Get().hEntries.erase(&runtimeObject);
    EXPECT_EQ(a.GetObjectValue(), nullptr);
    EXPECT_EQ(a.GetObjectSceneID(), 7u);
    EXPECT_EQ(a.GetObjectID(), 42u);
    EXPECT_EQ(b.GetObjectValue(), nullptr);
    EXPECT_EQ(b.GetObjectID(), 0u);
    ObjectTable::Get().hEntries[&sceneSuccessor] = {7, 42, true, 3};
    ObjectTable::Get().hEntries[&runtimeSuccessor] = {0, 0x80000008u, true, 4};
    EXPECT_EQ(a.GetObjectValue(), &sceneSuccessor);
    EXPECT_EQ(a.GetObjectSceneID(), 7u);
    EXPECT_EQ(a.GetObjectID(), 42u);
    EXPECT_TRUE(b.IsObject());
    EXPECT_EQ(b.GetObjectValue(), nullptr);
    EXPECT_EQ(b.GetObjectSceneID(), 0u);
    EXPECT_EQ(b.GetObjectID(), 0u);

    // A value made now names the new runtime object.
    b.SetObjectValue(&runtimeSuccessor);
    EXPECT_EQ(b.GetObjectValue(), &runtimeSuccessor);
    EXPECT_EQ(b.GetObjectID(), 0x80000008u);

    // Other values name no object, whatever their payload holds.
    AIVariable const text = Text("a text longer than a pointer");
    EXPECT_EQ(text.GetObjectSceneID(), 0u);
    EXPECT_EQ(text.GetObjectID(), 0u);
}

TEST_F(AIVariableTest, ObjectReferencesResolveEveryReadAndNeverDangle)
{
    Object sceneObject, runtimeObject, twin;
    ObjectTable::Get().hEntries[&sceneObject] = {7, 42, true};
    ObjectTable::Get().hEntries[&runtimeObject] = {0, 0x80000008u, true};
    ObjectTable::Get().hEntries[&twin] = {9, 42, true}; // same ID, other scene

    AIVariable a, b;
    a.SetObjectValue(&sceneObject);
    b.SetObjectValue(&runtimeObject);
    EXPECT_EQ(a.GetObjectValue(), &sceneObject);
    EXPECT_EQ(a.GetObjectSceneID(), 7u);
    EXPECT_EQ(b.GetObjectValue(), &runtimeObject);

    AIVariable holder = MakeTable({a, b});
    // Destroying the object of another scene with the same ID changes nothing.
    holder.InvalidateObjectReferences(&twin);
    EXPECT_EQ((*holder.GetTableValue())[0].GetObjectValue(), &sceneObject);
    // Nor does destroying another object of the same scene, or another
    // runtime object.
    Object neighbour, otherRuntime;
    ObjectTable::Get().hEntries[&neighbour] = {7, 43, true};
    ObjectTable::Get().hEntries[&otherRuntime] = {0, 0x80000009u, true};
    holder.InvalidateObjectReferences(&neighbour);
    holder.InvalidateObjectReferences(&otherRuntime);
    EXPECT_EQ((*holder.GetTableValue())[0].GetObjectValue(), &sceneObject);
    EXPECT_EQ((*holder.GetTableValue())[1].GetObjectValue(), &runtimeObject);

    holder.InvalidateObjectReferences(&sceneObject);
    holder.InvalidateObjectReferences(&runtimeObject);
    for (uint32_t i = 0; i < 2; ++i) {
        AIVariable const &e = (*holder.GetTableValue())[i];
        EXPECT_TRUE(e.IsObject());
        EXPECT_EQ(e.GetObjectID(), 0u);
        EXPECT_EQ(e.GetObjectValue(), nullptr);
    }

    // A reference to an object that went away is copied as (0, 0), and a
    // later object with the same ID is not picked up by the copy.
    ObjectTable::Get().hEntries[&sceneObject].bAlive = false;
    AIVariable copy(a);
    EXPECT_TRUE(copy.IsObject());
    EXPECT_EQ(copy.GetObjectID(), 0u);
    ObjectTable::Get().hEntries[&sceneObject].bAlive = true;
    EXPECT_EQ(copy.GetObjectValue(), nullptr);
    EXPECT_EQ(a.GetObjectValue(), &sceneObject);

    AIVariable none;
    none.SetObjectValue(nullptr);
    EXPECT_TRUE(none.IsObject());
    EXPECT_EQ(none.GetObjectValue(), nullptr);
}

TEST_F(AIVariableTest, CopiesAreDeepAndCarryCustomFlagsWhichAreNotSaved)
{
    AIVariable original = MakeTable({Text("x"), MakeTable({Number(5)})});
    original.SetCustomFlag(3, true);
    AIVariable copy = original;
    EXPECT_TRUE(copy.GetCustomFlag(3));
    EXPECT_TRUE(copy == original);
    (*(*copy.GetTableValue())[1].GetTableValue())[0].SetNumberValue(6);
    EXPECT_FALSE(copy == original);

    // Assigning a value its own element replaces it cleanly.
    copy = (*copy.GetTableValue())[0];
    EXPECT_STREQ(copy.GetStringValue()->GetBuffer(), "x");

    oFile.Save(original);
    AIVariable loaded;
    oFile.Load(loaded);
    EXPECT_FALSE(loaded.GetCustomFlag(3));
}

// A chain of hash tables, each holding the next under "n" and the innermost
// the number 7, copies once per level: 200 levels copied twice per level
// would take 2^200 copies. A table among the links copies the same way.
TEST_F(AIVariableTest, NestedContainersCopyOncePerLevel)
{
    constexpr uint32_t kDepth = 200;
    for (bool tableLinks : {false, true}) {
        SCOPED_TRACE(tableLinks);
        AIVariable chain = Number(7);
        for (uint32_t level = 0; level < kDepth; ++level) {
            AIVariable link;
            if (tableLinks && level % 2 == 0) {
                link.SetTableValue(nullptr);
                link.GetTableValue()->Add(chain);
            } else {
                link.SetHashTableValue(nullptr);
                link.GetHashTableValue()->Add(String("n"), chain);
            }
            chain = link;
        }
        AIVariable copy;
        copy.SetHashTableValue(chain.GetHashTableValue());
        copy = chain;
        uint32_t depth = 0;
        AIVariable const *at = &copy;
        AIVariable::HashTable const *original = chain.GetHashTableValue();
        for (; at->IsHashTable() || at->IsTable(); ++depth) {
            if (at->IsHashTable()) {
                ASSERT_EQ(at->GetHashTableValue()->GetCount(), 1u);
                EXPECT_NE(at->GetHashTableValue(), original) << "a copy owns its tables";
                at = at->GetHashTableValue()->Get(String("n"));
            } else {
                ASSERT_EQ(at->GetTableValue()->GetCount(), 1u);
                at = &(*at->GetTableValue())[0];
            }
            original = nullptr;
        }
        EXPECT_EQ(depth, kDepth);
        ASSERT_TRUE(at->IsNumber());
        EXPECT_EQ(at->GetNumberValue(), 7.0f);
    }
}

// A hash table value set from another keeps its own storage (handles name
// it) and may be set from a table nested in itself.
TEST_F(AIVariableTest, AHashTableSetFromAnotherKeepsItsStorage)
{
    AIVariable outer;
    outer.SetHashTableValue(nullptr);
    AIVariable::HashTable *storage = outer.GetHashTableValue();
    AIVariable inner;
    inner.SetHashTableValue(nullptr);
    inner.GetHashTableValue()->Add(String("b"), Number(2));
    inner.GetHashTableValue()->Add(String("a"), Number(1));
    outer.GetHashTableValue()->Add(String("in"), inner);
    outer.SetHashTableValue(outer.GetHashTableValue()->Get(String("in"))->GetHashTableValue());
    ASSERT_EQ(outer.GetHashTableValue(), storage);
    ASSERT_EQ(storage->GetCount(), 2u);
    EXPECT_STREQ(storage->GetKeyAt(0)->GetBuffer(), "a");
    EXPECT_EQ(storage->GetAt(0)->GetNumberValue(), 1.0f);
    EXPECT_STREQ(storage->GetKeyAt(1)->GetBuffer(), "b");
    EXPECT_EQ(storage->GetAt(1)->GetNumberValue(), 2.0f);
    EXPECT_EQ(storage->Get(String("in")), nullptr);
}

std::vector<unsigned char> SavedBytes(char const *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

AIVariable HashOf(char const *key, AIVariable const &element)
{
    AIVariable v;
    v.SetType(AIVariable::eTypeHashTable);
    v.GetHashTableValue()->Add(String(key), element);
    return v;
}

// Every element goes in a section headed by its size; a nested table writes
// its count and its own sections inside its element's section; a hash table
// writes its type alone. The value ends the file with a table of one nil,
// whose five bytes just hold its one element.
TEST_F(AIVariableTest, NestedTablesSaveAsSectionsWorkedByHand)
{
    AIVariable const value = MakeTable({Number(1.5f), MakeTable({Boolean(true), MakeTable({})}),
                                        HashOf("k", Number(1)), MakeTable({MakeTable({AIVariable()})})});
    Bytes expected;
    expected.U8(4).U32(4);
    expected.Section(Bytes().U8(1).F32(1.5f));
    expected.Section(Bytes().U8(4).U32(2).Section(Bytes().U8(3).U8(1)).Section(Bytes().U8(4).U32(0)));
    expected.Section(Bytes().U8(6));
    expected.Section(Bytes().U8(4).U32(1).Section(Bytes().U8(4).U32(1).Section(Bytes().U8(0))));
    oFile.Save(value);
    EXPECT_EQ(SavedBytes(oFile.Path()), expected.aData);

    AIVariable loaded;
    loaded.SetNumberValue(3);
    EXPECT_EQ(oFile.Load(loaded), expected.aData.size());
    ASSERT_TRUE(loaded.IsTable());
    AIVariable::Table const &read = *loaded.GetTableValue();
    ASSERT_EQ(read.GetCount(), 4u);
    EXPECT_TRUE(read[0] == Number(1.5f));
    EXPECT_TRUE(read[1] == MakeTable({Boolean(true), MakeTable({})}));
    ASSERT_TRUE(read[2].IsHashTable());
    EXPECT_EQ(read[2].GetHashTableValue()->GetCount(), 0u);
    // Nil equals nothing, so the last is followed down by hand.
    ASSERT_TRUE(read[3].IsTable());
    ASSERT_EQ(read[3].GetTableValue()->GetCount(), 1u);
    AIVariable const &middle = (*read[3].GetTableValue())[0];
    ASSERT_TRUE(middle.IsTable());
    ASSERT_EQ(middle.GetTableValue()->GetCount(), 1u);
    EXPECT_TRUE((*middle.GetTableValue())[0].IsNil());
    EXPECT_TRUE(aWarnings().empty());
}

// T = [A, 7], A = [B, 8], B = [9], and T as it is saved or read when the
// list of open tables cannot grow on entering A: A is empty.
struct ThreeLevels
{
    AIVariable oWhole = MakeTable({MakeTable({MakeTable({Number(9)}), Number(8)}), Number(7)});
    AIVariable oAEmpty = MakeTable({MakeTable({}), Number(7)});

    static Bytes Saved(Bytes const &a)
    {
        Bytes bytes;
        bytes.U8(4).U32(2).Section(a).Section(Bytes().U8(1).F32(7));
        return bytes;
    }
    Bytes oWholeBytes = Saved(Bytes()
                                  .U8(4)
                                  .U32(2)
                                  .Section(Bytes().U8(4).U32(1).Section(Bytes().U8(1).F32(9)))
                                  .Section(Bytes().U8(1).F32(8)));
    Bytes oAEmptyBytes = Saved(Bytes().U8(4).U32(0));
};

size_t CountContaining(std::vector<std::string> const &lines, char const *part)
{
    size_t count = 0;
    for (std::string const &line : lines)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Whichever allocation fails, the file holds T whole, or T with the table
// it could not enter saved empty and one warning, the sections around it
// closed where they belong.
TEST_F(AIVariableTest, SavingWithoutMemorySavesTheTableItCannotEnterEmpty)
{
    ThreeLevels const t;
    uint32_t shortened = 0;
    for (uint32_t after = 0; after < 12; ++after) {
        SCOPED_TRACE(after);
        aWarnings().clear();
        File file;
        ASSERT_TRUE(file.OpenForSave(oFile.Path(), true));
        Memory::FailAllocations(1, after);
        t.oWhole.Save(file);
        Memory::FailAllocations(0);
        bool const written = !file.HasError() && file.Close();
        if (!written)
            continue;
        std::vector<unsigned char> const bytes = SavedBytes(oFile.Path());
        size_t const warned = CountContaining(aWarnings(), "Out of memory while saving a script value");
        if (bytes == t.oWholeBytes.aData) {
            EXPECT_EQ(warned, 0u);
            continue;
        }
        ++shortened;
        EXPECT_EQ(warned, 1u);
        EXPECT_EQ(bytes, t.oAEmptyBytes.aData);
    }
    EXPECT_GT(shortened, 0u) << "no allocation of the save was made to fail";
}

// The mirror: T is read whole, or with the table the reader could not enter
// read empty and one warning; either way the reader ends after T's bytes.
TEST_F(AIVariableTest, LoadingWithoutMemoryReadsTheTableItCannotEnterEmpty)
{
    ThreeLevels const t;
    // In a section of its own, as a record holds it: a value whose own
    // table gets no storage leaves its count of elements unread.
    Bytes bytes;
    bytes.Section(t.oWholeBytes).U8(0xAB); // then the next field of the record
    oFile.Put(bytes.aData);
    uint32_t shortened = 0;
    for (uint32_t after = 0; after < 12; ++after) {
        SCOPED_TRACE(after);
        aWarnings().clear();
        File file;
        ASSERT_TRUE(file.OpenForLoad(oFile.Path(), true));
        AIVariable loaded;
        Memory::FailAllocations(1, after);
        file.BeginReadSection();
        loaded.Load(file);
        file.EndReadSection();
        Memory::FailAllocations(0);
        // A section the file could not list leaves it marked as damaged.
        if (file.HasError())
            continue;
        EXPECT_EQ(file.GetOffset(), bytes.aData.size() - 1);
        unsigned char next = 0;
        file >> next;
        EXPECT_EQ(next, 0xAB);
        size_t const warned = CountContaining(aWarnings(), "Out of memory while reading a script value");
        if (warned == 0)
            continue;
        ++shortened;
        EXPECT_EQ(warned, 1u);
        EXPECT_TRUE(loaded == t.oAEmpty);
    }
    EXPECT_GT(shortened, 0u) << "no allocation of the load was made to fail";
}

// [O, [O, [O]]] forgets O at every level, saying nothing; without memory to
// list the nested table, O is forgotten where the walk is and the nested
// table keeps it, with one warning.
TEST_F(AIVariableTest, ForgettingAnObjectWithoutMemoryLeavesTheNestedTableAsItWas)
{
    Object object;
    ObjectTable::Get().hEntries[&object] = {7, 42, true};
    AIVariable reference;
    reference.SetObjectValue(&object);
    for (bool starved : {false, true}) {
        SCOPED_TRACE(starved);
        AIVariable holder = MakeTable({reference, MakeTable({reference, MakeTable({reference})})});
        AIVariable const &nested = (*holder.GetTableValue())[1];
        aWarnings().clear();
        if (starved)
            Memory::FailAllocations(1);
        holder.InvalidateObjectReferences(&object);
        Memory::FailAllocations(0);
        EXPECT_EQ((*holder.GetTableValue())[0].GetObjectID(), 0u);
        uint32_t const kept = starved ? 42u : 0u;
        EXPECT_EQ((*nested.GetTableValue())[0].GetObjectID(), kept);
        EXPECT_EQ((*(*nested.GetTableValue())[1].GetTableValue())[0].GetObjectID(), kept);
        EXPECT_EQ(CountContaining(aWarnings(), "Out of memory while forgetting an object"),
                  starved ? 1u : 0u);
        EXPECT_EQ(aWarnings().size(), starved ? 1u : 0u);
    }
}

// An XML value set from its own document keeps it; set from another's, it
// takes a copy of that one.
TEST_F(AIVariableTest, AnXMLValueSetFromItsOwnDocumentKeepsIt)
{
    AIVariable xml;
    xml.SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(xml.GetXMLObjectValue()->CreateFromString("<r a=\"1\"><c>t</c><d/></r>"));
    String before;
    ASSERT_TRUE(xml.GetXMLObjectValue()->DumpToString(before));
    xml.SetXMLObjectValue(xml.GetXMLObjectValue());
    String after;
    ASSERT_TRUE(xml.GetXMLObjectValue()->DumpToString(after));
    EXPECT_STREQ(after.GetBuffer(), before.GetBuffer());
    EXPECT_NE(std::string(after.GetBuffer()).find("<c>t</c>"), std::string::npos);

    AIVariable other;
    other.SetType(AIVariable::eTypeXMLObject);
    ASSERT_TRUE(other.GetXMLObjectValue()->CreateFromString("<q/>"));
    other.SetXMLObjectValue(xml.GetXMLObjectValue());
    String copied;
    ASSERT_TRUE(other.GetXMLObjectValue()->DumpToString(copied));
    EXPECT_STREQ(copied.GetBuffer(), before.GetBuffer());
    EXPECT_NE(other.GetXMLObjectValue(), xml.GetXMLObjectValue());
}

// The value as text, written by walking it here: numbers, strings in
// quotes, [tables], {hash tables with key:value}, objects as #ID.
std::string Render(AIVariable const &v)
{
    if (v.IsNumber())
        return std::to_string(int(v.GetNumberValue()));
    if (v.IsString())
        return std::string("'") + v.GetStringValue()->GetBuffer() + "'";
    if (v.IsObject())
        return "#" + std::to_string(v.GetObjectID());
    std::string text;
    if (v.IsTable()) {
        for (uint32_t i = 0; i < v.GetTableValue()->GetCount(); ++i)
            text += (i != 0 ? "," : "") + Render((*v.GetTableValue())[i]);
        return "[" + text + "]";
    }
    if (v.IsHashTable()) {
        AIVariable::HashTable const &hash = *v.GetHashTableValue();
        for (uint32_t i = 0; i < hash.GetCount(); ++i)
            text += (i != 0 ? "," : "") + std::string(hash.GetKeyAt(i)->GetBuffer()) + ":" +
                    Render(*hash.GetAt(i));
        return "{" + text + "}";
    }
    return "?";
}

AIVariable Hash(std::vector<std::pair<char const *, AIVariable>> const &entries)
{
    AIVariable v;
    v.SetType(AIVariable::eTypeHashTable);
    for (auto const &[key, element] : entries)
        v.GetHashTableValue()->Add(String(key), element);
    return v;
}

// A value branched at several levels, its containers first, last and in
// between among their siblings. Where its leaves sit, by path of indexes
// (a hash table's in key order).
struct Branched
{
    static AIVariable Make(AIVariable const &leaf = AIVariable())
    {
        auto at = [&leaf](float n) { return leaf.IsNil() ? Number(n) : leaf; };
        return MakeTable({MakeTable({at(1), MakeTable({at(2), at(3)}), Hash({{"k", MakeTable({at(4)})}})}),
                          Hash({{"a", MakeTable({at(5), MakeTable({at(6)})})}, {"b", at(7)}}),
                          MakeTable({at(8)})});
    }
    static constexpr char const *kText = "[[1,[2,3],{k:[4]}],{a:[5,[6]],b:7},[8]]";
    // Each leaf: its path from the top.
    static std::vector<std::vector<uint32_t>> const &Leaves()
    {
        static std::vector<std::vector<uint32_t>> const leaves = {
            {0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 2, 0, 0}, {1, 0, 0}, {1, 0, 1, 0}, {1, 1}, {2, 0}};
        return leaves;
    }
    static AIVariable &At(AIVariable &top, std::vector<uint32_t> const &path)
    {
        AIVariable *at = &top;
        for (uint32_t index : path)
            at = at->IsTable() ? &(*at->GetTableValue())[index] : at->GetHashTableValue()->GetAt(index);
        return *at;
    }
};

// Copies, comparisons and the forgetting of objects reach every leaf of a
// branched value, not only the last branch of each container.
TEST_F(AIVariableTest, EveryWalkOverABranchedValueReachesEveryLeaf)
{
    AIVariable const original = Branched::Make();
    ASSERT_EQ(Render(original), Branched::kText);
    AIVariable copy = original;
    EXPECT_EQ(Render(copy), Branched::kText);
    EXPECT_TRUE(copy == original);
    AIVariable assigned = Number(1);
    assigned = original;
    EXPECT_EQ(Render(assigned), Branched::kText);
    AIVariable set;
    set.SetTableValue(original.GetTableValue());
    EXPECT_EQ(Render(set), Branched::kText);
    AIVariable hashed;
    hashed.SetHashTableValue((*original.GetTableValue())[1].GetHashTableValue());
    EXPECT_EQ(Render(hashed), "{a:[5,[6]],b:7}");

    for (std::vector<uint32_t> const &path : Branched::Leaves()) {
        SCOPED_TRACE(Render(Branched::At(copy, path)));
        // A copy differing in one leaf is another value, either way round,
        // and the source keeps its own.
        AIVariable changed = original;
        Branched::At(changed, path).SetNumberValue(99);
        EXPECT_FALSE(changed == original);
        EXPECT_FALSE(original == changed);
        EXPECT_EQ(Render(original), Branched::kText);
        // So is one whose leaf became a table.
        Branched::At(changed, path) = MakeTable({Number(1)});
        EXPECT_FALSE(changed == original);
    }
    // A hash table whose key differs, a table one element longer.
    AIVariable renamed =
        MakeTable({(*original.GetTableValue())[0],
                   Hash({{"a", MakeTable({Number(5), MakeTable({Number(6)})})}, {"c", Number(7)}}),
                   MakeTable({Number(8)})});
    EXPECT_FALSE(renamed == original);
    AIVariable longer = original;
    (*(*longer.GetTableValue())[0].GetTableValue())[1].GetTableValue()->Add(Number(4));
    EXPECT_FALSE(longer == original);
    EXPECT_FALSE(original == longer);

    // Every reference to the object is forgotten, wherever it sits; the
    // other object's stay.
    Object gone;
    Object kept;
    ObjectTable::Get().hEntries[&gone] = {7, 42, true};
    ObjectTable::Get().hEntries[&kept] = {7, 43, true};
    AIVariable goneRef;
    goneRef.SetObjectValue(&gone);
    AIVariable keptRef;
    keptRef.SetObjectValue(&kept);
    AIVariable holder = Branched::Make(goneRef);
    for (size_t i = 0; i < Branched::Leaves().size(); i += 3)
        Branched::At(holder, Branched::Leaves()[i]) = keptRef;
    EXPECT_EQ(Render(holder), "[[#43,[#42,#42],{k:[#43]}],{a:[#42,[#42]],b:#43},[#42]]");
    holder.InvalidateObjectReferences(&gone);
    EXPECT_EQ(Render(holder), "[[#43,[#0,#0],{k:[#43]}],{a:[#0,[#0]],b:#43},[#0]]");
    ObjectTable::Get().hEntries.erase(&gone);
    ObjectTable::Get().hEntries.erase(&kept);
}

} // namespace
