/*
 * Checks the two stored forms of a player's variables, a compressed binary table and an XML
 * document, mostly by writing a table, reading it back and comparing. On the binary path a table
 * becomes a payload, then an image of one kind byte, four size bytes and a zlib stream, and the
 * read undoes those steps in reverse. Byte-level helpers build payloads by hand, so the stored
 * layout is checked apart from the writer. Other tests cut or alter the input, or make allocations
 * fail, and watch the log through a shared warning counter. Allocation failures are switched off
 * straight after the call they are meant for.
 */
#include "client/PlayerEnvironment.h"
#include "files/XMLDoc.h"
#include "files/XMLNode.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "tests/ScriptValueNesting.h"
#include "tests/SmallStack.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PlayerEnvironmentTests {

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::XMLDoc;

namespace {

using Table = PlayerEnvironment::VariableTable;
using Bytes = std::vector<unsigned char>;

// Takes the length from the buffer's byte count, not from a terminating zero, so a comparison with
// the result also notices stray bytes after the expected text.
std::string Text(Buffer const &buffer)
{
    return std::string(reinterpret_cast<char const *>(buffer.GetData()), buffer.GetDataSize());
}

Bytes ToBytes(Buffer const &buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetDataSize());
}

// Appends the value low byte first, whatever the byte order of the machine: 0x3f800000 goes out as
// 00 00 80 3f.
void Put32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The stored length counts the terminating zero as well, so "hi" becomes 3, 0, 0, 0, 'h', 'i', 0
// and an empty text still takes five bytes.
void PutCounted(Bytes &out, char const *text)
{
    Put32(out, uint32_t(strlen(text) + 1));
    out.insert(out.end(), text, text + strlen(text) + 1);
}

AIVariable Number(float v)
{
    AIVariable value;
    value.SetNumberValue(v);
    return value;
}
AIVariable Str(char const *v)
{
    AIVariable value;
    value.SetStringValue(String(v));
    return value;
}
AIVariable Bool(bool v)
{
    AIVariable value;
    value.SetBooleanValue(v);
    return value;
}

// The test's own inflater: the payload of a ".qms" image as zlib sees it.
Bytes Inflate(Bytes const &image, uint32_t size)
{
    // The image must hold at least the five header bytes, since image.size() - 5 would wrap around
    // on a shorter one; callers check that first.
    Bytes out(size);
    uLongf produced = size;
    // zlib reports an error when the stream is broken or gives more than `size` bytes. A stream
    // that gives fewer still returns Z_OK, and only the check of `produced` catches it.
    EXPECT_EQ(Z_OK, uncompress(out.data(), &produced, image.data() + 5, image.size() - 5));
    EXPECT_EQ(size, produced);
    return out;
}

// Counts warnings for the duration of one test.
struct WarningCounter
{
    // Static because the log callback is a lambda without captures and cannot reach an object. The
    // counters therefore share one state: a second one made while the first still lives would
    // reset it and later remove its callback.
    static inline int count = 0;
    // Every warning's text, in order, joined with " | ".
    static inline std::string texts;
    WarningCounter()
    {
        // Cleared before the callback is set, so a count left by an earlier test or loop round
        // does not carry over.
        count = 0;
        texts.clear();
        Log::SetWarningCallback([](int, char const *text) {
            ++count;
            texts = count == 1 ? std::string(text) : texts + " | " + text;
        });
    }
    // Without this the callback would stay in place and go on counting warnings after the scope
    // that wanted them.
    ~WarningCounter() { Log::SetWarningCallback(nullptr); }
};

// One variable of each simple type. The string holds four characters that XML treats as markup,
// and 12.5 is exact in binary and in six decimals, so it can be compared with plain equality after
// either form.
Table SampleVariables()
{
    Table table;
    table.Add(String("score"), Number(12.5f));
    table.Add(String("name"), Str("a<b & \"c\" 'd'"));
    table.Add(String("done"), Bool(true));
    table.Add(String("gone"), AIVariable());
    return table;
}

} // namespace

// Builds the expected payload by hand and compares it with what the independent inflater gives,
// then reads the same image back through the class. A mistake made alike in the writer and the
// reader would pass the second half but not the first.
TEST(PlayerEnvironment, FileImageHoldsKindSizeAndZlibStreamOfTheBinaryTable)
{
    Table variables;
    // Added as s, n, b, z but expected below as b, n, s, z: the stored order comes from the
    // table's keys, not from the order of the calls.
    variables.Add(String("s"), Str("hi"));
    variables.Add(String("n"), Number(2.0f));
    variables.Add(String("b"), Bool(false));
    variables.Add(String("z"), AIVariable());

    Buffer payload, image;
    ASSERT_TRUE(PlayerEnvironment::WriteBinaryPayload(variables, nullptr, payload));
    ASSERT_TRUE(PlayerEnvironment::CompressFileImage(payload, image));

    // Entries in the table's key order (shorter names first, then bytes).
    Bytes expected;
    // The count comes first, then for each entry its counted name, a type byte and the value: one
    // byte for a boolean, four for a number, a counted text for a string and nothing for nil. Here
    // that makes 4 + 8 + 11 + 14 + 7 = 44 bytes.
    Put32(expected, 4);
    PutCounted(expected, "b");
    expected.push_back(3);
    expected.push_back(0);
    PutCounted(expected, "n");
    expected.push_back(1);
    Put32(expected, 0x40000000); // 2.0f
    PutCounted(expected, "s");
    expected.push_back(2);
    PutCounted(expected, "hi");
    PutCounted(expected, "z");
    expected.push_back(0);

    Bytes bytes = ToBytes(image);
    // Stops the test here if the header is incomplete, because the indexing below and the
    // subtraction in Inflate both rely on these five bytes.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(2, bytes[0]);
    // The top byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would not fit the signed type.
    uint32_t size = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | uint32_t(bytes[4]) << 24;
    EXPECT_EQ(expected.size(), size);
    EXPECT_EQ(expected, Inflate(bytes, size));

    uint8_t kind = 0;
    Buffer inflated;
    ASSERT_TRUE(PlayerEnvironment::DecompressFileImage(image, kind, inflated));
    EXPECT_EQ(PlayerEnvironment::kKindBinary, kind);
    Table back;
    ASSERT_TRUE(PlayerEnvironment::ReadPayload(kind, inflated, back, String("test")));
    ASSERT_EQ(4u, back.GetCount());
    EXPECT_EQ(String("hi"), *back.Get(String("s"))->GetStringValue());
    EXPECT_EQ(2.0f, back.Get(String("n"))->GetNumberValue());
    EXPECT_TRUE(back.Get(String("b"))->IsBoolean());
    EXPECT_FALSE(back.Get(String("b"))->GetBooleanValue());
    EXPECT_TRUE(back.Get(String("z"))->IsNil());
}

// A pattern has to match the whole name: "level" selects nothing although two names begin with it,
// while "level*" selects both. Selecting nothing is still a success and gives a payload that reads
// back as an empty table.
TEST(PlayerEnvironment, PatternSelectsTheVariablesWritten)
{
    Table variables;
    variables.Add(String("levelA"), Number(1));
    variables.Add(String("levelB"), Number(2));
    variables.Add(String("coins"), Number(3));
    struct Case
    {
        char const *pattern;
        std::vector<std::string> names;
    } cases[] = {{"level*", {"levelA", "levelB"}},
                 {"coins", {"coins"}},
                 {"level", {}},
                 {"*", {"coins", "levelA", "levelB"}}};
    for (auto const &c : cases) {
        Buffer payload;
        String pattern(c.pattern);
        ASSERT_TRUE(PlayerEnvironment::WriteBinaryPayload(variables, &pattern, payload));
        Table back;
        ASSERT_TRUE(PlayerEnvironment::ReadBinaryPayload(payload.GetData(), payload.GetDataSize(), back,
                                                         String("t")));
        // The names are gathered in key order, which puts "coins" before "levelA" because shorter
        // names sort first; the expected lists rely on that.
        std::vector<std::string> names;
        for (uint32_t i = 0; i < back.GetCount(); ++i)
            names.push_back(back.GetKeyAt(i)->GetBuffer());
        EXPECT_EQ(c.names, names) << c.pattern;
    }
}

// Each damaged payload must make the read return false with exactly one warning naming the file,
// while entries completed before the damage stay in the table.
TEST(PlayerEnvironment, DamagedBinaryPayloadsFailCleanlyAndKeepWhatWasRead)
{
    // Offsets used below: count at 0, first name length at 4, "a" and its zero at 8 and 9, type at
    // 10, number at 11 to 14. The second entry starts at 15 and the whole is 31 bytes.
    Bytes good;
    Put32(good, 2);
    PutCounted(good, "a");
    good.push_back(1);
    Put32(good, 0x3f800000);
    size_t firstEntryEnd = good.size();
    PutCounted(good, "b");
    good.push_back(2);
    PutCounted(good, "text");

    struct Case
    {
        char const *what;
        Bytes bytes;
        uint32_t kept;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0});
    // The cuts fall at 3, 6, 14, 17 and 30: inside the count, the first name length, the first
    // number, the second name length, and just before the last terminating zero. Only the cuts
    // past 15 leave the first entry whole, so they keep one variable and the others none.
    for (size_t cut : {size_t(3), size_t(6), firstEntryEnd - 1, firstEntryEnd + 2, good.size() - 1})
        cases.push_back(
            {"truncated", Bytes(good.begin(), good.begin() + cut), cut > firstEntryEnd ? 1u : 0u});
    Bytes hugeCount = good;
    // The count becomes 0x7fffffff. Nothing may be kept here, although both entries behind the
    // count are intact: the count has to be refused before any entry is read.
    hugeCount[0] = 0xff, hugeCount[1] = 0xff, hugeCount[2] = 0xff, hugeCount[3] = 0x7f;
    cases.push_back({"count beyond the bytes", hugeCount, 0});
    Bytes longName = good;
    // Makes the length 0x7f0000f0, far more than the 31 bytes present, so the read must compare it
    // with what is left before touching the name.
    longName[4] = 0xf0, longName[7] = 0x7f; // first name length far past the end
    cases.push_back({"name length past the end", longName, 0});
    Bytes unterminated = good;
    unterminated[9] = 'x'; // the zero of "a"
    cases.push_back({"name without terminator", unterminated, 0});

    for (auto const &c : cases) {
        WarningCounter warnings;
        Table back;
        EXPECT_FALSE(PlayerEnvironment::ReadBinaryPayload(c.bytes.data(), uint32_t(c.bytes.size()), back,
                                                          String("Saves/x.qms")))
            << c.what;
        EXPECT_EQ(c.kept, back.GetCount()) << c.what;
        EXPECT_EQ(1, warnings.count) << c.what;
        EXPECT_NE(std::string::npos, warnings.texts.find("Corrupted local player environment Saves/x.qms"))
            << c.what;
    }

    // The smallest entry, an empty name and a nil value, is five bytes.
    Bytes smallest;
    // A stored length of 0 has not even a terminating zero behind it, yet it is valid and means an
    // empty name. A count check that assumed longer entries would wrongly refuse this payload.
    Put32(smallest, 1);
    Put32(smallest, 0);
    smallest.push_back(0);
    WarningCounter warnings;
    Table back;
    EXPECT_TRUE(PlayerEnvironment::ReadBinaryPayload(smallest.data(), uint32_t(smallest.size()), back,
                                                     String("Saves/x.qms")));
    EXPECT_EQ(1u, back.GetCount());
    EXPECT_EQ(0, warnings.count);
}

// Reading the sample while allocations fail from the k-th on: the read
// either gives every variable's name and value or fails with one warning; a variable
// that could not be added for want of memory fails it with "No room".
TEST(PlayerEnvironment, ABinaryReadWithoutMemoryFailsOrGivesEveryVariable)
{
    // Texts past the string pool's sizes take their storage from the heap.
    Table variables = SampleVariables();
    variables.Add(String(std::string(300, 'k').c_str()), Str(std::string(400, 'v').c_str()));
    Buffer payload;
    ASSERT_TRUE(PlayerEnvironment::WriteBinaryPayload(variables, nullptr, payload));
    uint32_t whole = 0, noRoom = 0;
    // Every allocation from the k-th on fails, or only the k-th: a text that
    // found no room must not pass for read when the next one finds some.
    for (uint32_t const failing : {1000u, 1u})
        for (uint32_t after = 0; after < 32; ++after) {
            SCOPED_TRACE(testing::Message() << failing << " failing after " << after);
            WarningCounter warnings;
            Table back;
            Memory::FailAllocations(failing, after);
            bool const read = PlayerEnvironment::ReadBinaryPayload(payload.GetData(), payload.GetDataSize(),
                                                                   back, String("t"));
            // Switched off before anything is checked, so the comparisons below and the next
            // round's setup have memory again.
            Memory::FailAllocations(0);
            if (read) {
                ++whole;
                EXPECT_EQ(0, warnings.count);
                // Equal counts let both tables be walked by index: they keep the same key order,
                // so entry i must be the same variable in each.
                ASSERT_EQ(back.GetCount(), variables.GetCount());
                for (uint32_t i = 0; i < variables.GetCount(); ++i) {
                    EXPECT_EQ(*back.GetKeyAt(i), *variables.GetKeyAt(i));
                    AIVariable const &got = *back.GetAt(i), &want = *variables.GetAt(i);
                    ASSERT_EQ(got.GetType(), want.GetType()) << variables.GetKeyAt(i)->GetBuffer();
                    if (want.GetType() == AIVariable::eTypeString) {
                        EXPECT_STREQ(want.GetStringValue()->GetBuffer(), got.GetStringValue()->GetBuffer());
                    }
                }
                continue;
            }
            // One warning of the read's own; the string that found no room may
            // say so too.
            size_t const first = warnings.texts.find("local player environment t");
            // The phrase is common to the "Corrupted" and the "No room" warning, so it finds
            // either one. The second search starts one character further on and would find a
            // repeat.
            ASSERT_NE(std::string::npos, first) << warnings.texts;
            EXPECT_EQ(std::string::npos, warnings.texts.find("local player environment", first + 1))
                << warnings.texts;
            if (warnings.texts.find("No room for local player environment t") != std::string::npos)
                ++noRoom;
        }
    // Guards the test itself: the rounds must include some where the read succeeds and some that
    // end in "No room", or the loop would have proved only one side.
    EXPECT_GT(whole, 0u);
    EXPECT_GT(noRoom, 0u);
}

// Each case changes one thing in a good image, and the decompression must return false for it,
// since the damage is in the header or the stream and not in the table's entries.
TEST(PlayerEnvironment, DamagedFileImagesAreRefused)
{
    Table variables = SampleVariables();
    Buffer payload, image;
    ASSERT_TRUE(PlayerEnvironment::WriteBinaryPayload(variables, nullptr, payload));
    ASSERT_TRUE(PlayerEnvironment::CompressFileImage(payload, image));
    Bytes good = ToBytes(image);

    struct Case
    {
        char const *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", Bytes(good.begin(), good.begin() + 4)});
    // A zlib stream ends in a four-byte checksum, so losing three bytes leaves the compressed data
    // whole but the checksum incomplete.
    cases.push_back({"truncated stream", Bytes(good.begin(), good.end() - 3)});
    Bytes bigger = good;
    // Raises the low byte of the stored size: the sample payload is 68 bytes, so the header now
    // claims 69 and the stream ends one byte short of it.
    bigger[1] += 1;
    cases.push_back({"size larger than the stream gives", bigger});
    Bytes huge = good;
    // The stored size becomes 0x7fffffff, about two gigabytes, for an image of well under a
    // hundred bytes of real data.
    huge[1] = huge[2] = huge[3] = 0xff, huge[4] = 0x7f;
    cases.push_back({"impossible size", huge});
    Bytes flipped = good;
    // The exclusive or with a nonzero value is sure to change the byte, whatever the compressor
    // put there.
    flipped[good.size() / 2] ^= 0x55;
    cases.push_back({"damaged stream", flipped});

    for (auto const &c : cases) {
        Buffer in, out;
        in.AddData(uint32_t(c.bytes.size()), c.bytes.data());
        uint8_t kind;
        EXPECT_FALSE(PlayerEnvironment::DecompressFileImage(in, kind, out)) << c.what;
    }
}

// Pins the exact text: attribute order, the space before each closing bracket, six decimals, and
// key order at the top level. Elements inside a table carry a type but no name, and a nil is an
// empty element of type 0.
TEST(PlayerEnvironment, XMLWriterFollowsTheStoredLayout)
{
    Table variables;
    variables.Add(String("flag"), Bool(true));
    variables.Add(String("score"), Number(12.0f));
    AIVariable::Table items;
    items.Add(Number(1.0f));
    items.Add(Str("x"));
    AIVariable list;
    list.SetTableValue(&items);
    variables.Add(String("list"), list);
    variables.Add(String("none"), AIVariable());

    Buffer out;
    ASSERT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("Slot"), 7, variables, nullptr, out));
    EXPECT_EQ("<VE i=\"7\" n=\"Slot\">"
              "<V t=\"3\" n=\"flag\" >true</V>"
              "<V t=\"4\" n=\"list\" ><V t=\"1\" >1.000000</V><V t=\"2\" >x</V></V>"
              "<V t=\"0\" n=\"none\" ></V>"
              "<V t=\"1\" n=\"score\" >12.000000</V>"
              "</VE>",
              Text(out));

    Buffer one;
    String pattern("sc*");
    ASSERT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("Slot"), 7, variables, &pattern, one));
    EXPECT_EQ("<VE i=\"7\" n=\"Slot\"><V t=\"1\" n=\"score\" >12.000000</V></VE>", Text(one));
}

TEST(PlayerEnvironment, XMLFormKeepsMarkupCharactersAndTables)
{
    Table variables = SampleVariables();
    AIVariable::Table items;
    // If this text were written without escaping, it would close its own element and open another,
    // and the reader would find a variable called "injected"; the check further down makes sure
    // there is none.
    items.Add(Str("</V><V t=\"1\" n=\"injected\">1"));
    items.Add(Bool(true));
    AIVariable list;
    list.SetTableValue(&items);
    variables.Add(String("list"), list);
    variables.Add(String("a&b\"<"), Number(3.0f));

    Buffer out;
    ASSERT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("E&\"<"), 1, variables, nullptr, out));
    Table back;
    ASSERT_TRUE(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(out.GetData()),
                                                  out.GetDataSize(), back, String("t")));
    ASSERT_EQ(variables.GetCount(), back.GetCount()) << Text(out);
    EXPECT_EQ(String("a<b & \"c\" 'd'"), *back.Get(String("name"))->GetStringValue());
    EXPECT_EQ(3.0f, back.Get(String("a&b\"<"))->GetNumberValue());
    EXPECT_EQ(12.5f, back.Get(String("score"))->GetNumberValue());
    EXPECT_TRUE(back.Get(String("done"))->GetBooleanValue());
    EXPECT_TRUE(back.Get(String("gone"))->IsNil());
    EXPECT_EQ(nullptr, back.Get(String("injected")));
    AIVariable::Table const *table = back.Get(String("list"))->GetTableValue();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(2u, table->GetCount());
    EXPECT_EQ(String("</V><V t=\"1\" n=\"injected\">1"), *(*table)[0].GetStringValue());
    EXPECT_TRUE((*table)[1].GetBooleanValue());
}

// The reader takes the long element and attribute names with type words as well as the short ones
// with type numbers. A missing or unknown type gives a nil variable that still has its name, while
// an element of another name is skipped altogether.
TEST(PlayerEnvironment, XMLReaderAcceptsLongNamesAndLeavesUntypedElementsNil)
{
    char const *text = "<Environnement userId=\"3\" name=\"S\">"
                       "<Var type=\"NUMBER\" name=\"a\">4.5</Var>"
                       "<Var type=\"STRING\" name=\"b\">text</Var>"
                       "<Var type=\"BOOLEAN\" name=\"c\">1</Var>"
                       "<V t=\"3\" n=\"d\">yes</V>"
                       "<V n=\"e\">12</V>"
                       "<V t=\"9\" n=\"f\">12</V>"
                       "<Other t=\"1\" n=\"g\">12</Other>"
                       "</Environnement>";
    Table back;
    ASSERT_TRUE(PlayerEnvironment::ReadXMLPayload(text, uint32_t(strlen(text)), back, String("t")));
    EXPECT_EQ(4.5f, back.Get(String("a"))->GetNumberValue());
    EXPECT_EQ(String("text"), *back.Get(String("b"))->GetStringValue());
    EXPECT_TRUE(back.Get(String("c"))->GetBooleanValue());
    ASSERT_TRUE(back.Get(String("d"))->IsBoolean());
    // "1" and "true" read as true, but any other text such as "yes" gives false without changing
    // the type.
    EXPECT_FALSE(back.Get(String("d"))->GetBooleanValue());
    EXPECT_TRUE(back.Get(String("e"))->IsNil());
    EXPECT_TRUE(back.Get(String("f"))->IsNil());
    EXPECT_EQ(nullptr, back.Get(String("g")));

    WarningCounter warnings;
    Table broken;
    // The last end tag lacks its closing bracket and the root is never closed, so the parse fails;
    // the reader must report that once.
    char const *bad = "<VE i=\"1\"><V t=\"1\" n=\"a\">1</V";
    EXPECT_FALSE(PlayerEnvironment::ReadXMLPayload(bad, uint32_t(strlen(bad)), broken, String("bad.qms")));
    EXPECT_EQ(1, warnings.count);
}

// Refuses an empty name, exactly "." or "..", and names with a slash, backslash, colon or line
// break, each with one warning. Dots are fine as part of a longer name, as in "..hidden", and an
// accepted name logs nothing.
TEST(PlayerEnvironment, FileNamesThatCouldLeaveTheSavesFolderAreRefused)
{
    struct Case
    {
        char const *name;
        bool safe;
    } cases[] = {{"Default", true}, {"slot 2.bak", true}, {"..hidden", true}, {"", false},
                 {".", false},      {"..", false},        {"../evil", false}, {"a/b", false},
                 {"/etc/x", false}, {"a\\b", false},      {"c:x", false},     {"line\nbreak", false}};
    for (auto const &c : cases) {
        WarningCounter warnings;
        EXPECT_EQ(c.safe, PlayerEnvironment::IsSafeFileName(String(c.name), "environment")) << c.name;
        EXPECT_EQ(c.safe ? 0 : 1, warnings.count) << c.name;
    }
}

// Form values are plain text: "a&b" stays unescaped, unlike in the XML form, and nil gives an
// empty text.
TEST(PlayerEnvironment, FormValueTexts)
{
    EXPECT_EQ(String("12.000000"), PlayerEnvironment::GetFormValueText(Number(12)));
    EXPECT_EQ(String("a&b"), PlayerEnvironment::GetFormValueText(Str("a&b")));
    EXPECT_EQ(String("true"), PlayerEnvironment::GetFormValueText(Bool(true)));
    EXPECT_EQ(String(""), PlayerEnvironment::GetFormValueText(AIVariable()));
}

namespace {

// Writes the start of an entry up to its type byte; the caller must add the value bytes that type
// needs, or the next entry is read from the wrong place.
void PutNamed(Bytes &out, std::string const &name, uint8_t type)
{
    Put32(out, uint32_t(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.push_back(type);
}

// Copies the bits instead of converting the value, so -0.0f is stored as 0x80000000 and keeps its
// sign.
void PutFloat(Bytes &out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// Every variable of `expected` is in `actual` with the same type and value
// (numbers bit for bit, nil as nil).
void ExpectSameVariables(Table const &expected, Table const &actual)
{
    // With equal counts, finding each expected name is enough to show there are no extra ones. A
    // failed ASSERT leaves only this function, so the calling test runs on.
    ASSERT_EQ(expected.GetCount(), actual.GetCount());
    for (uint32_t i = 0; i < expected.GetCount(); ++i) {
        String const &name = *expected.GetKeyAt(i);
        SCOPED_TRACE(name.GetBuffer());
        AIVariable const *a = expected.GetAt(i);
        AIVariable const *b = actual.Get(name);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->GetType(), b->GetType());
        if (a->IsNumber()) {
            // Compared as bytes because == takes 0.0 and -0.0 for equal, and a lost sign would go
            // unnoticed.
            float x = a->GetNumberValue(), y = b->GetNumberValue();
            EXPECT_EQ(0, memcmp(&x, &y, 4)) << x << " became " << y;
        } else if (a->IsString()) {
            EXPECT_STREQ(a->GetStringValue()->GetBuffer(), b->GetStringValue()->GetBuffer());
        } else if (a->IsBoolean()) {
            EXPECT_EQ(a->GetBooleanValue(), b->GetBooleanValue());
        }
    }
}

} // namespace

// Saves that lost variables through the XML form: a value ending in a
// backslash, names and values with tabs or line breaks at their ends, small
// numbers, and a name whose only difference from another is a line break.
TEST(PlayerEnvironment, EveryNameAndValueSurvivesTheXMLFormExactly)
{
    Bytes payload;
    Put32(payload, 14);
    PutNamed(payload, "path", 2);
    PutCounted(payload, "C:\\games\\");
    PutNamed(payload, "score", 1);
    PutFloat(payload, 12.0f);
    // No value bytes follow this type, so the read must go straight on to the next name. The bytes
    // C0 and FF do not occur in valid UTF-8 and must survive too; if the line break were dropped,
    // this name would collide with the next one.
    PutNamed(payload, "\n\xC0\xFF", 110);
    PutNamed(payload, "\xC0\xFF", 3);
    payload.push_back(1);
    PutNamed(payload, " lead", 2);
    PutCounted(payload, "  spaced value  ");
    PutNamed(payload, "tab", 2);
    // XML parsers commonly turn a carriage return and line feed into a single line feed and may
    // trim white space at the ends, so this value survives only if such characters are written in
    // another way.
    PutCounted(payload, "\tx\r\ny\n");
    PutNamed(payload, "num", 1);
    // With six decimals this would be written as 0.000000 and come back as zero.
    PutFloat(payload, 1e-7f);
    PutNamed(payload, "big", 1);
    PutFloat(payload, 3.4e38f);
    PutNamed(payload, "neg", 1);
    PutFloat(payload, -0.0f);
    PutNamed(payload, "amp", 2);
    PutCounted(payload, "a&b<c>\"'");
    PutNamed(payload, "empty", 2);
    PutCounted(payload, "");
    PutNamed(payload, "blank", 2);
    PutCounted(payload, "   ");
    PutNamed(payload, "nl\n", 3);
    payload.push_back(0);
    PutNamed(payload, "slashes\\", 2);
    PutCounted(payload, "\\\\\\");

    Table read;
    ASSERT_TRUE(
        PlayerEnvironment::ReadBinaryPayload(payload.data(), uint32_t(payload.size()), read, String("t")));
    // All 14 entries must be there before the XML step, otherwise a loss in the binary read would
    // go unseen in the comparison below.
    ASSERT_EQ(read.GetCount(), 14u);
    Buffer xml;
    ASSERT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("slot"), 1, read, nullptr, xml));
    Table back;
    ASSERT_TRUE(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(xml.GetData()),
                                                  xml.GetDataSize(), back, String("t")))
        << Text(xml);
    ExpectSameVariables(read, back);
    // Ordinary numbers keep their six decimals; others get the digits they need.
    EXPECT_NE(Text(xml).find(">12.000000<"), std::string::npos);
    EXPECT_NE(Text(xml).find(">1.00000001e-07<"), std::string::npos);
}

TEST(PlayerEnvironment, XMLWrittenBeforeReadsAsItDid)
{
    // The text "&amp;#9;" must be decoded once, to "&#9;", and not a second time into a tab. The
    // backslash stands for itself, and 0.000000 simply reads as zero.
    char const *text = "<VE i=\"1\" n=\"slot\"><V t=\"1\" n=\"score\" >12.000000</V>"
                       "<V t=\"1\" n=\"small\" >0.000000</V><V t=\"2\" n=\"path\" >C:\\games</V>"
                       "<V t=\"2\" n=\"amp\" >a &amp;#9; b</V></VE>";
    Table read;
    ASSERT_TRUE(PlayerEnvironment::ReadXMLPayload(text, uint32_t(strlen(text)), read, String("t")));
    Table expected;
    expected.Add(String("score"), Number(12.0f));
    expected.Add(String("small"), Number(0.0f));
    expected.Add(String("path"), Str("C:\\games"));
    expected.Add(String("amp"), Str("a &#9; b"));
    ExpectSameVariables(expected, read);
}

// Writing the XML form while one allocation is refused, at each point in
// turn: the document is given whole, reading back every variable, or not at
// all, with the buffer left as it was. A text the buffer could not take
// must not leave a document that says something else.
TEST(PlayerEnvironment, AnXMLWriteWithoutMemoryGivesTheWholeDocumentOrNone)
{
    std::string const longText(600, 'x');
    Table variables = SampleVariables();
    variables.Add(String("long"), Str(longText.c_str()));
    uint32_t failed = 0, written = 0;
    for (uint32_t after = 0; after < 24; ++after) {
        SCOPED_TRACE(after);
        Buffer out;
        // Bytes already in the buffer show whether a failed write restores it: it must hold
        // exactly "pre" again. After a successful write the document starts at offset 3, which is
        // why the read skips three bytes.
        out.AddData(3, "pre");
        Memory::FailAllocations(1, after);
        bool const ok = PlayerEnvironment::WriteEnvironmentXML(String("Slot"), 7, variables, nullptr, out);
        Memory::FailAllocations(0);
        if (!ok) {
            ++failed;
            EXPECT_EQ("pre", Text(out));
            continue;
        }
        ++written;
        Table back;
        ASSERT_TRUE(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(out.GetData()) + 3,
                                                      out.GetDataSize() - 3, back, String("t")));
        ASSERT_EQ(variables.GetCount(), back.GetCount());
        EXPECT_EQ(String(longText.c_str()), *back.Get(String("long"))->GetStringValue());
    }
    // Both outcomes must occur, which shows that the refused allocation fell inside the write in
    // some rounds and did no harm in others.
    EXPECT_GT(failed, 0u);
    EXPECT_GT(written, 0u);
}

// Tables nested far deeper than any game nests are written level by level
// without recursing; the reader takes whatever depth the XML parser lets
// through.
TEST(PlayerEnvironment, DeeplyNestedTablesAreWrittenAndReadWithoutRecursing)
{
    using ScriptValueNesting::Shape;
    constexpr uint32_t kDeep = 20000;
    Table variables;
    AIVariable deep;
    ScriptValueNesting::Build(deep, Shape::kTables, kDeep);
    variables.Add(String("deep"), deep);
    Buffer out;
    // A writer that called itself once per level would run out of this stack long before level
    // 20000.
    TestSupport::RunOnSmallStack([&] {
        EXPECT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("slot"), 1, variables, nullptr, out));
    });
    // Each level: its start, the next level, its number, then its end.
    std::string expected = "<VE i=\"1\" n=\"slot\"><V t=\"4\" n=\"deep\" >";
    for (uint32_t i = 1; i < kDeep; ++i)
        expected += "<V t=\"4\" >";
    expected += "<V t=\"2\" >bottom</V>";
    // The ends come from the innermost level outwards. For a depth of 2 the text after the starts
    // is bottom, number 1, end, number 0, end. Testing i before lowering it lets the unsigned
    // counter reach 0 in the body without wrapping.
    for (uint32_t i = kDeep; i-- > 0;) {
        char number[64];
        std::snprintf(number, sizeof(number), "<V t=\"1\" >%f</V></V>", double(i));
        expected += number;
    }
    expected += "</VE>";
    EXPECT_EQ(Text(out), expected);

    // The parser refuses a document that deep, with a warning.
    Table refused;
    EXPECT_FALSE(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(out.GetData()),
                                                   out.GetDataSize(), refused, String("deep.qms")));

    // As deep as the parser takes, the table reads back equal.
    constexpr uint32_t kParsed = 250;
    Table shallower;
    AIVariable parsed;
    ScriptValueNesting::Build(parsed, Shape::kTables, kParsed);
    shallower.Add(String("deep"), parsed);
    Buffer text;
    ASSERT_TRUE(PlayerEnvironment::WriteEnvironmentXML(String("slot"), 1, shallower, nullptr, text));
    Table back;
    TestSupport::RunOnSmallStack(
        [&] {
            EXPECT_TRUE(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(text.GetData()),
                                                          text.GetDataSize(), back, String("t")));
        },
        128 * 1024);
    // Checked first because the next two lines follow the pointer. The depth is compared on its
    // own so that a table cut short shows how far it got, not just that it differs.
    ASSERT_NE(back.Get(String("deep")), nullptr);
    EXPECT_EQ(ScriptValueNesting::Depth(*back.Get(String("deep")), Shape::kTables), kParsed);
    EXPECT_TRUE(*back.Get(String("deep")) == parsed);
}

// T = [A, true], A = [[true], false], written and read while the list of
// open tables cannot grow: A, the table it could not enter, is written or
// read empty with one warning; otherwise T is whole. Booleans take no
// memory to write, and the text has its room beforehand, so the list is all
// that can fail while writing.
TEST(PlayerEnvironment, NestedTablesWithoutMemoryLeaveTheTableNotEnteredEmpty)
{
    AIVariable::Table inner;
    inner.Add(Bool(true));
    AIVariable innerValue;
    innerValue.SetTableValue(&inner);
    AIVariable::Table a;
    a.Add(innerValue);
    a.Add(Bool(false));
    AIVariable aValue;
    aValue.SetTableValue(&a);
    AIVariable::Table t;
    t.Add(aValue);
    t.Add(Bool(true));
    AIVariable value;
    value.SetTableValue(&t);
    std::string const whole = "<V t=\"4\" n=\"t\" ><V t=\"4\" ><V t=\"4\" ><V t=\"3\" >true</V></V>"
                              "<V t=\"3\" >false</V></V><V t=\"3\" >true</V></V>";
    std::string const aEmpty = "<V t=\"4\" n=\"t\" ><V t=\"4\" ></V><V t=\"3\" >true</V></V>";
    AIVariable::Table shortT;
    AIVariable emptyTable;
    // Set while shortT has no elements yet, so it stands for A written empty; the two adds below
    // then make shortT the expected [[], true].
    emptyTable.SetTableValue(&shortT);
    shortT.Add(emptyTable);
    shortT.Add(Bool(true));
    AIVariable shortened;
    shortened.SetTableValue(&shortT);

    uint32_t writtenShort = 0;
    for (uint32_t after = 0; after < 4; ++after) {
        SCOPED_TRACE(after);
        WarningCounter warnings;
        Buffer out;
        // Far more than the text needs, and reserved before failures are switched on, so the
        // buffer does not have to grow during the write.
        ASSERT_TRUE(out.Reserve(4096));
        Memory::FailAllocations(1, after);
        EXPECT_TRUE(PlayerEnvironment::WriteEnvironmentVariableXML(value, String("t"), out));
        Memory::FailAllocations(0);
        // In this round the refusal did not affect the result, so there must be no warning; any
        // other text has to be the shortened one with exactly one warning.
        if (Text(out) == whole) {
            EXPECT_EQ(0, warnings.count);
            continue;
        }
        ++writtenShort;
        EXPECT_EQ(aEmpty, Text(out));
        EXPECT_EQ(1, warnings.count);
    }
    EXPECT_GT(writtenShort, 0u);

    XMLDoc doc;
    // Parsed before the loop, with memory available, so the failures below meet only the step from
    // elements to values.
    ASSERT_NE(doc.Parse(whole.c_str(), nullptr), nullptr);
    XMLNode const *element = doc.RootElement();
    ASSERT_NE(element, nullptr);
    uint32_t readShort = 0;
    for (uint32_t after = 0; after < 12; ++after) {
        SCOPED_TRACE(after);
        WarningCounter warnings;
        AIVariable read;
        Memory::FailAllocations(1, after);
        String const name = PlayerEnvironment::ReadEnvironmentVariableXML(read, element);
        Memory::FailAllocations(0);
        // Reading also allocates for other things, such as names and values, and a refusal there
        // ends differently. Only the rounds where the list of open tables could not grow give this
        // warning, and only those are compared with the shortened table.
        if (warnings.texts.find("Out of memory while reading a player environment") == std::string::npos)
            continue;
        ++readShort;
        EXPECT_EQ(1, warnings.count);
        EXPECT_TRUE(read == shortened);
    }
    // Without this the test would pass even if no round had reached the case it is about.
    EXPECT_GT(readShort, 0u);
}

} // namespace PlayerEnvironmentTests
