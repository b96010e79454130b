/*
 * Checks that named, typed values survive being set, saved and loaded, and that the bytes on disk
 * match hand-built ones. FillEveryType and ExpectEveryType form a pair: one stores a known value
 * per type, the other reads the same values back, before saving and again from a second store
 * after loading. Other tests feed Load files made by hand, cut short or wrongly tagged, and look
 * at its result and the logged warnings. The last ones cover object flags and transform masks, and
 * a game's script commands and resource references.
 */
#include "files/EditionData.h"
#include "files/File.h"
#include "files/GameEditionData.h"
#include "files/ObjectEditionData.h"
#include "foundation/Memory.h"

#include "ResourceTestSupport.h"

#include <cstring>

using namespace Tovarin::EngineCore;
using namespace ResourceTestSupport;
using FileTestSupport::ReadAll;

namespace {

template <class T> Array<T> MakeArray(std::initializer_list<T> values)
{
    Array<T> array;
    for (T const &value : values)
        array.Add(value);
    return array;
}

template <class T> bool SameArray(Array<T> const &a, Array<T> const &b)
{
    // Comparing the counts first keeps the loop in range for both arrays; otherwise a shorter b
    // would be read beyond its end.
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// Fills one entry of every type.
void FillEveryType(EditionData &data)
{
    // Nine names for single values and nine for arrays, the 18 that the round trip test counts.
    // The entries have to exist before the setters run, because a setter returns false for an
    // unknown name and adds nothing.
    char const *const names[] = {"s",  "u8",  "u16",  "u32",  "i8",  "i16",  "i32",  "f",  "b",
                                 "as", "au8", "au16", "au32", "ai8", "ai16", "ai32", "af", "ab"};
    for (char const *name : names)
        ASSERT_TRUE(data.AddEntry(String(name)));
    data.SetEntryValueAsString(String("s"), String("text"));
    // The unsigned values lie above the signed maximum of their width, such as 200 over 127 and
    // 60000 over 32767, so mixing up signed and unsigned would change them.
    data.SetEntryValueAsUInt8(String("u8"), 200);
    data.SetEntryValueAsUInt16(String("u16"), 60000);
    data.SetEntryValueAsUInt32(String("u32"), 4000000000u);
    data.SetEntryValueAsInt8(String("i8"), -100);
    data.SetEntryValueAsInt16(String("i16"), -30000);
    data.SetEntryValueAsInt32(String("i32"), -2000000000);
    data.SetEntryValueAsFloat32(String("f"), 1.5f);
    data.SetEntryValueAsBool(String("b"), true);
    data.SetEntryValueAsArrayOfString(String("as"), MakeArray<String>({String("a"), String("bc")}));
    data.SetEntryValueAsArrayOfUInt8(String("au8"), MakeArray<unsigned char>({1, 255}));
    data.SetEntryValueAsArrayOfUInt16(String("au16"), MakeArray<unsigned short>({2, 65535}));
    data.SetEntryValueAsArrayOfUInt32(String("au32"), MakeArray<unsigned int>({3, 0xFFFFFFFF}));
    data.SetEntryValueAsArrayOfInt8(String("ai8"), MakeArray<signed char>({-1, 127}));
    data.SetEntryValueAsArrayOfInt16(String("ai16"), MakeArray<short>({-2, 32767}));
    data.SetEntryValueAsArrayOfInt32(String("ai32"), MakeArray<int>({-3, 7}));
    data.SetEntryValueAsArrayOfFloat32(String("af"), MakeArray<float>({0.25f, -8.0f}));
    data.SetEntryValueAsArrayOfBool(String("ab"), MakeArray<bool>({true, false}));
}

// Reads each entry through the getter of its own type. A failed ASSERT_TRUE leaves only this
// helper, and the calling test goes on. The locals start with values other than the expected ones,
// so a getter that returns true without writing is noticed.
void ExpectEveryType(EditionData const &data)
{
    String s;
    unsigned char u8 = 0;
    unsigned short u16 = 0;
    unsigned int u32 = 0;
    signed char i8 = 0;
    short i16 = 0;
    int i32 = 0;
    float f = 0;
    bool b = false;
    ASSERT_TRUE(data.GetEntryValueAsString(String("s"), s));
    EXPECT_STREQ(s.GetBuffer(), "text");
    ASSERT_TRUE(data.GetEntryValueAsUInt8(String("u8"), u8));
    EXPECT_EQ(u8, 200);
    ASSERT_TRUE(data.GetEntryValueAsUInt16(String("u16"), u16));
    EXPECT_EQ(u16, 60000);
    ASSERT_TRUE(data.GetEntryValueAsUInt32(String("u32"), u32));
    EXPECT_EQ(u32, 4000000000u);
    ASSERT_TRUE(data.GetEntryValueAsInt8(String("i8"), i8));
    EXPECT_EQ(i8, -100);
    ASSERT_TRUE(data.GetEntryValueAsInt16(String("i16"), i16));
    EXPECT_EQ(i16, -30000);
    ASSERT_TRUE(data.GetEntryValueAsInt32(String("i32"), i32));
    EXPECT_EQ(i32, -2000000000);
    ASSERT_TRUE(data.GetEntryValueAsFloat32(String("f"), f));
    EXPECT_EQ(f, 1.5f);
    ASSERT_TRUE(data.GetEntryValueAsBool(String("b"), b));
    EXPECT_TRUE(b);

    Array<String> as;
    Array<unsigned char> au8;
    Array<unsigned short> au16;
    Array<unsigned int> au32;
    Array<signed char> ai8;
    Array<short> ai16;
    Array<int> ai32;
    Array<float> af;
    Array<bool> ab;
    // Begins with one element so that the getter must replace the array: appending would give
    // three elements and SameArray would fail on the count.
    ab.Add(true);
    ASSERT_TRUE(data.GetEntryValueAsArrayOfString(String("as"), as));
    EXPECT_TRUE(SameArray(as, MakeArray<String>({String("a"), String("bc")})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfUInt8(String("au8"), au8));
    EXPECT_TRUE(SameArray(au8, MakeArray<unsigned char>({1, 255})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfUInt16(String("au16"), au16));
    EXPECT_TRUE(SameArray(au16, MakeArray<unsigned short>({2, 65535})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfUInt32(String("au32"), au32));
    EXPECT_TRUE(SameArray(au32, MakeArray<unsigned int>({3, 0xFFFFFFFF})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfInt8(String("ai8"), ai8));
    EXPECT_TRUE(SameArray(ai8, MakeArray<signed char>({-1, 127})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfInt16(String("ai16"), ai16));
    EXPECT_TRUE(SameArray(ai16, MakeArray<short>({-2, 32767})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfInt32(String("ai32"), ai32));
    EXPECT_TRUE(SameArray(ai32, MakeArray<int>({-3, 7})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfFloat32(String("af"), af));
    EXPECT_TRUE(SameArray(af, MakeArray<float>({0.25f, -8.0f})));
    ASSERT_TRUE(data.GetEntryValueAsArrayOfBool(String("ab"), ab));
    EXPECT_TRUE(SameArray(ab, MakeArray<bool>({true, false})));
}

using EditionDataTest = ResourceTest;

TEST_F(EditionDataTest, EveryValueTypeRoundTripsThroughAFile)
{
    EditionData data;
    FillEveryType(data);
    ExpectEveryType(data);
    EXPECT_TRUE(data.HasBeenModified());
    std::string path = oFolder / "edition.dat";
    ASSERT_TRUE(data.Save(String(path.c_str())));
    EXPECT_FALSE(data.HasBeenModified());

    EditionData loaded;
    // Load replaces the content instead of merging into it, so this entry must be gone and the
    // count be 18, not 19.
    loaded.AddEntry(String("dropped"));
    ASSERT_TRUE(loaded.Load(String(path.c_str())));
    EXPECT_FALSE(loaded.HasBeenModified());
    EXPECT_FALSE(loaded.HasEntry(String("dropped")));
    EXPECT_EQ(loaded.GetEntryCount(), 18u);
    ExpectEveryType(loaded);
    // Types are looked up in data by the name found in loaded, so the two stores need not hold
    // their entries in the same order.
    for (uint32_t i = 0; i < loaded.GetEntryCount(); ++i)
        EXPECT_EQ(loaded.GetEntryTypeAt(i), data.GetEntryType(*loaded.GetEntryNameAt(i)));
    EXPECT_EQ(loaded.GetHeaderKind(), 3);
}

TEST_F(EditionDataTest, ABoolArrayIsWrittenAsCountAndBytes)
{
    EditionData data;
    data.AddEntry(String("ab"));
    data.SetEntryValueAsArrayOfBool(String("ab"), MakeArray<bool>({true, false}));
    std::string path = oFolder / "bools.dat";
    ASSERT_TRUE(data.Save(String(path.c_str())));
    std::string expected = Header("NcX", 1) + std::string("\1\0\0\0", 4);
    // The entry is the name length 2 in four bytes, the name, the type code 24, the array count 2
    // in four bytes and one byte per bool: 6 + 1 + 6 = 13 bytes. Explicit lengths keep the zero
    // bytes, at which a C string would end.
    std::string section = std::string("\2\0\0\0ab", 6) + char(24) + std::string("\2\0\0\0\1\0", 6);
    // The section size goes in front as 13 0 0 0. Only its low byte is computed, which is enough
    // below 256 bytes.
    expected += std::string(1, char(section.size())) + std::string(3, '\0') + section;
    EXPECT_EQ(ReadAll(path), expected);
}

// A bool array is read whole into a list made for its count: 100,000 bools
// take no more allocations than 10 do, where growing the list one value at
// a time by the 1,024 step would take a hundred more.
TEST_F(EditionDataTest, ALongBoolArrayIsReadIntoOneBlock)
{
    // Saves one array in which each third value is true, from index 0 on. Both counts used, 10 and
    // 100,000, end on a multiple of 3 (9 and 99,999), so the last value is true and differs from a
    // zeroed block.
    auto save = [this](uint32_t count) {
        Array<bool> values;
        for (uint32_t i = 0; i < count; ++i)
            values.Add(i % 3 == 0);
        EditionData data;
        data.AddEntry(String("ab"));
        data.SetEntryValueAsArrayOfBool(String("ab"), values);
        std::string path = oFolder / ("bools" + std::to_string(count) + ".dat");
        EXPECT_TRUE(data.Save(String(path.c_str())));
        return path;
    };
    // Whether the file loads whole with `budget` allocations allowed.
    auto loads = [](std::string const &path, uint32_t count, uint32_t budget) {
        // The store is built before the limit is set and the getter runs after it is lifted, so
        // only the Load call and its String argument use up the budget.
        EditionData loaded;
        Memory::FailAllocations(0xFFFFFFFF, budget);
        bool const read = loaded.Load(String(path.c_str()));
        Memory::FailAllocations(0);
        Array<bool> values;
        return read && loaded.GetEntryValueAsArrayOfBool(String("ab"), values) &&
               values.GetCount() == count && values[count - 1] == ((count - 1) % 3 == 0);
    };
    std::string const shortPath = save(10), longPath = save(100000);
    // Raises the budget from 0 until the short file loads, which finds the fewest allocations that
    // suffice. The cap of 1,000 ends the loop if it never loads, and the assertion then reports
    // that.
    uint32_t budget = 0;
    while (budget < 1000 && !loads(shortPath, 10, budget))
        ++budget;
    ASSERT_LT(budget, 1000u);
    EXPECT_TRUE(loads(longPath, 100000, budget));
}

TEST_F(EditionDataTest, GettersOfAnotherTypeFailAndSettersNeedAnEntry)
{
    EditionData data;
    // Setters do not create entries: the call fails and the name stays unknown. Lookups in the
    // empty store give kTypeNone and a null name.
    EXPECT_FALSE(data.SetEntryValueAsInt32(String("none"), 1));
    EXPECT_FALSE(data.HasEntry(String("none")));
    EXPECT_FALSE(data.HasEntries());
    EXPECT_EQ(data.GetEntryType(String("none")), EditionData::kTypeNone);
    EXPECT_EQ(data.GetEntryNameAt(0), nullptr);

    data.AddEntry(String("x"));
    EXPECT_FALSE(data.AddEntry(String("x")));
    data.SetEntryValueAsFloat32(String("x"), 2.0f);
    // Recognisable starting values, to show that a getter that fails leaves its output as it was.
    String s("kept");
    int i = 5;
    unsigned char u8 = 9;
    signed char i8 = 9;
    bool b = false;
    Array<float> floats;
    Array<String> strings;
    EXPECT_FALSE(data.GetEntryValueAsString(String("x"), s));
    EXPECT_FALSE(data.GetEntryValueAsInt32(String("x"), i));
    EXPECT_FALSE(data.GetEntryValueAsBool(String("x"), b));
    EXPECT_FALSE(data.GetEntryValueAsArrayOfFloat32(String("x"), floats));
    EXPECT_STREQ(s.GetBuffer(), "kept");
    EXPECT_EQ(i, 5);

    // A string entry turned into an integer loses its string.
    data.SetEntryValueAsString(String("x"), String("long text"));
    EXPECT_FALSE(data.GetEntryValueAsArrayOfString(String("x"), strings));
    data.SetEntryValueAsUInt8(String("x"), 7);
    EXPECT_FALSE(data.GetEntryValueAsString(String("x"), s));
    // 7 would fit a signed char, yet the getter fails: the stored type has to match, not just the
    // value.
    EXPECT_FALSE(data.GetEntryValueAsInt8(String("x"), i8));
    EXPECT_TRUE(data.GetEntryValueAsUInt8(String("x"), u8));
    EXPECT_EQ(u8, 7);
    data.SetEntryValueAsUInt8(String("x"), 8);
    EXPECT_TRUE(data.GetEntryValueAsUInt8(String("x"), u8));
    EXPECT_EQ(u8, 8);

    // Removing an unknown name still marks the store as modified. RemoveAllEntries does so only
    // when there is something to remove: x is still there for the first call, and nothing is left
    // for the second.
    data.SetModified(false);
    data.RemoveEntry(String("absent"));
    EXPECT_TRUE(data.HasBeenModified());
    data.SetModified(false);
    data.RemoveAllEntries();
    EXPECT_TRUE(data.HasBeenModified());
    data.SetModified(false);
    data.RemoveAllEntries();
    EXPECT_FALSE(data.HasBeenModified());
}

TEST_F(EditionDataTest, HandMadeFilesWithDuplicatesUnknownCodesAndOtherHeadersLoad)
{
    auto section = [](std::string const &body) {
        uint32_t size = uint32_t(body.size());
        return std::string(reinterpret_cast<char const *>(&size), 4) + body;
    };
    // Entry a comes twice with type code 7, a four-byte int, first as 5 and then as 6. Entry b has
    // code 12, which gives no type, followed by meaningless bytes.
    std::string entries = std::string("\3\0\0\0", 4) +
                          section(std::string("\1\0\0\0a", 5) + char(7) + std::string("\5\0\0\0", 4)) +
                          section(std::string("\1\0\0\0a", 5) + char(7) + std::string("\6\0\0\0", 4)) +
                          section(std::string("\1\0\0\0b", 5) + char(12) + "ignored bytes") + std::string();
    // A fourth entry follows, so the count in front changes from 3 to 4.
    entries.replace(0, 4, std::string("\4\0\0\0", 4));
    // Placed behind b, so c is read correctly only if the loader gets past the 13 ignored bytes,
    // which b's section size makes possible.
    entries += section(std::string("\1\0\0\0c", 5) + char(2) + char(42));
    std::string path = oFolder.Put("hand.dat", Header("NcP", 2) + entries);

    EditionData data;
    ASSERT_TRUE(data.Load(String(path.c_str())));
    EXPECT_EQ(data.GetHeaderKind(), 1);
    int a = 0;
    unsigned char c = 0;
    EXPECT_TRUE(data.GetEntryValueAsInt32(String("a"), a));
    // Of two entries with the same name the first one counts.
    EXPECT_EQ(a, 5);
    EXPECT_EQ(data.GetEntryType(String("b")), EditionData::kTypeNone);
    EXPECT_TRUE(data.GetEntryValueAsUInt8(String("c"), c));
    EXPECT_EQ(c, 42);

    LogRecorder log;
    std::string bad = oFolder.Put("bad.dat", Header("XYZ", 1) + std::string("\0\0\0\0", 4));
    EXPECT_FALSE(data.Load(String(bad.c_str())));
    // An unknown tag is refused without a warning, while an empty file name is logged. This check
    // has to come before the calls with empty names.
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    EXPECT_FALSE(data.Load(String()));
    EXPECT_TRUE(LogRecorder::Warned("Trying to load a edition file with an empty name"));
    EXPECT_FALSE(data.Save(String()));
    EXPECT_TRUE(LogRecorder::Warned("Trying to save an edition file with no file name"));
}

TEST_F(EditionDataTest, TruncatedAndOversizedFilesFailCleanly)
{
    EditionData data;
    FillEveryType(data);
    std::string path = oFolder / "full.dat";
    ASSERT_TRUE(data.Save(String(path.c_str())));
    std::string whole = ReadAll(path);
    // The last cut drops a single byte, and even then Load must fail and warn. Each cut gets a new
    // store, so nothing carries over from the one before.
    for (size_t cut : {size_t(9), size_t(20), whole.size() / 2, whole.size() - 1}) {
        std::string truncated = oFolder.Put("cut.dat", whole.substr(0, cut));
        EditionData loaded;
        LogRecorder log;
        EXPECT_FALSE(loaded.Load(String(truncated.c_str()))) << cut;
        EXPECT_TRUE(LogRecorder::Warned("is truncated or corrupt")) << cut;
    }
    std::string huge = oFolder.Put("huge.dat", Header("NcX", 1) + std::string("\xFF\xFF\xFF\xFF", 4));
    EditionData loaded;
    LogRecorder log;
    EXPECT_FALSE(loaded.Load(String(huge.c_str())));
}

TEST(ObjectEditionData, SelectionPickingAndMaskBits)
{
    ObjectEditionData data;
    EXPECT_TRUE(data.IsPickable());
    EXPECT_EQ(data.GetFlags(), 0u);
    // Stored inverted: the flags are 0 for a pickable object, and the bit 0x10 appears once it is
    // not.
    data.SetPickable(false);
    EXPECT_FALSE(data.IsPickable());
    EXPECT_EQ(data.GetFlags(), 0x10u);

    data.SetSelected(true, true);
    // Explicit selection keeps the implicit mark set by the line before; deselecting clears both.
    data.SetSelected(true, false);
    EXPECT_TRUE(data.IsSelected());
    EXPECT_TRUE(data.IsImplicitlySelected());
    data.SetSelected(false, true);
    EXPECT_FALSE(data.IsSelected());
    EXPECT_FALSE(data.IsImplicitlySelected());
    data.SetImported(true);
    data.SetLocked(true);
    // 0x10 for not pickable plus 0x0C for imported and locked together, so no selection bit was
    // left behind.
    EXPECT_EQ(data.GetFlags(), 0x1Cu);

    data.SetAcceptTranslationX(true);
    data.SetAcceptRotationZ(true);
    data.SetAcceptScaleZ(true);
    data.SetForceUniformScale(true);
    // 0x200 + 0x100 + 0x20 + 0x01, four bits for four setters. Clearing the Z rotation afterwards
    // must leave the Z scale set.
    EXPECT_EQ(data.GetTransformMask(), 0x321);
    data.SetAcceptRotationZ(false);
    EXPECT_FALSE(data.AcceptRotationZ());
    EXPECT_TRUE(data.AcceptScaleZ());

    data.SetName(String("Crate"));
    ObjectEditionData copy = data;
    EXPECT_STREQ(copy.GetName().GetBuffer(), "Crate");
    EXPECT_EQ(copy.GetTransformMask(), data.GetTransformMask());
}

TEST(GameEditionData, TestScriptRecordAppendsOnLoadAndHoldsAtMost255Commands)
{
    GameEditionData data;
    EXPECT_FALSE(data.HasTestScript());
    data.AddTestScriptCommand(String("b"));
    data.InsertTestScriptCommandAt(0, String("a"));
    FileTestSupport::TempFolder folder;
    std::string path = folder / "game.dat";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(data.Save(file));
        ASSERT_TRUE(file.Close());
    }
    // A byte 1, the command count 2 in one byte, then each command as a four-byte length and its
    // text: 2 + 5 + 5 = 12 bytes. A one-byte count cannot express more than the 255 commands
    // allowed below.
    EXPECT_EQ(ReadAll(path), std::string("\1\2\1\0\0\0a\1\0\0\0b", 12));

    GameEditionData loaded;
    // Unlike EditionData, loading here adds to what is there: first stays at index 0, and a and b
    // follow.
    loaded.AddTestScriptCommand(String("first"));
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(loaded.Load(file));
    ASSERT_EQ(loaded.GetTestScriptCommandCount(), 3u);
    EXPECT_STREQ(loaded.GetTestScriptCommandAt(0).GetBuffer(), "first");
    EXPECT_STREQ(loaded.GetTestScriptCommandAt(2).GetBuffer(), "b");
    loaded.RemoveTestScriptCommandAt(0);
    EXPECT_STREQ(loaded.GetTestScriptCommandAt(0).GetBuffer(), "a");

    GameEditionData full;
    // After 255 commands the next is refused, whether added at the end or inserted at the front.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(full.AddTestScriptCommand(String(i)));
    EXPECT_FALSE(full.AddTestScriptCommand(String("one more")));
    EXPECT_FALSE(full.InsertTestScriptCommandAt(0, String("one more")));
    full.RemoveAllTestScriptCommands();
    EXPECT_FALSE(full.HasTestScript());
}

TEST(GameEditionData, ImplicitReferencesAreKeyedByTypeAndName)
{
    // The key joins the type, as eight hexadecimal digits, and the name, so a mesh and a material
    // both called Hero stay apart. The type 2 used below is kTypeMesh.
    EXPECT_STREQ(GameEditionData::GetImplicitReferenceKey(Resource::kTypeMesh, String("Hero")).GetBuffer(),
                 "0x00000002##Hero");
    GameEditionData data;
    data.AddImplicitResourceReference(ResourceRef(2, String("Hero")));
    data.AddImplicitResourceReference(ResourceRef(2, String("Hero")));
    EXPECT_EQ(data.GetImplicitResourceReferenceCount(), 1u);
    EXPECT_TRUE(data.HasImplicitResourceReference(Resource::kTypeMesh, String("Hero")));
    EXPECT_FALSE(data.HasImplicitResourceReference(Resource::kTypeMaterial, String("Hero")));
    data.RebuildImplicitResourcesReferences();
    EXPECT_EQ(data.GetImplicitResourceReferenceCount(), 0u);
}

} // namespace
