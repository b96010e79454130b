/*
 * Pins down how File turns values into bytes or text and back. WriteEveryType sends one fixed set
 * of values through operator<<, and kBinaryDump and kTextDump hold what must come out, so a value
 * added there needs its counterpart at the same place in both dumps. For reading, the Load helper
 * puts given bytes on disk and opens them, and the tests take values out with operator>>. The
 * remaining tests cover token separators, bounded strings, reads past the end, overwriting inside
 * the buffer and cursor moves.
 */
#include "files/File.h"

#include "FileTestSupport.h"
#include "foundation/GFXColor.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "graphics/device/Wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tovarin::EngineCore;
using namespace FileTestSupport;

namespace {

FileUtils::FileTime MakeTime()
{
    FileUtils::FileTime time;
    time.iYear = 2026;
    time.iMonth = 12;
    time.iDayOfWeek = 0;
    time.iDay = 13;
    time.iHour = 14;
    time.iMinute = 5;
    time.iSecond = 9;
    time.iMillisecond = 123;
    return time;
}

// Sets three of the wave's four floats. The base, which is stored in front of them, stays at 0, so
// the dumps show 0, 0.5, 0.25 and 2.
Wave MakeWave()
{
    Wave wave;
    wave.SetAmplitude(0.5f);
    wave.SetPhase(0.25f);
    wave.SetFrequency(2.0f);
    return wave;
}

GFXColor MakeColor()
{
    GFXColor color;
    color.SetR8G8B8A8(0x11223344);
    return color;
}

// Every typed value once, in the order of the expected dumps below.
void WriteEveryType(File &file)
{
    // The casts choose the overload and with it the width written: a bare -2 is an int and would
    // take four bytes instead of one or two.
    file << static_cast<signed char>(-2) << static_cast<unsigned char>(0xAB) << static_cast<short>(-2)
         << static_cast<unsigned short>(0x1234) << 0x01020304 << 0xDEADBEEFu << -2.5f << String("abc")
         << String() << Vector2(1.0f, -2.0f) << Vector3(0.5f, 0.0f, 2.0f) << Vector4(1.0f, 2.0f, 3.0f, 4.0f)
         << Quaternion(0.0f, 0.0f, 0.0f, 1.0f) << MakeColor() << MakeWave() << MakeTime();
}

// 121 bytes in all, numbers with the low byte first and no padding between values: -2.5f is
// 0xC0200000 and appears as 00 00 20 C0. A string is a four-byte length and its characters without
// an ending zero, so the empty one still takes four bytes.
Bytes const kBinaryDump = {
    0xFE,                                                                   // signed char -2
    0xAB,                                                                   // unsigned char
    0xFE, 0xFF,                                                             // short -2
    0x34, 0x12,                                                             // unsigned short
    0x04, 0x03, 0x02, 0x01,                                                 // int
    0xEF, 0xBE, 0xAD, 0xDE,                                                 // unsigned int
    0x00, 0x00, 0x20, 0xC0,                                                 // float -2.5
    0x03, 0x00, 0x00, 0x00, 'a',  'b',  'c',                                // "abc"
    0x00, 0x00, 0x00, 0x00,                                                 // ""
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,                         // Vector2 (1, -2)
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, // Vector3 (0.5, 0, 2)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
    0x00, 0x00, 0x80, 0x40, // Vector4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3F, // Quaternion
    0x44, 0x33, 0x22, 0x11, // colour 0x11223344: alpha, blue, green, red
    0x00, 0x00, 0x00, 0x00, // wave: shape, reserved byte, reserved word
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,
    0x00, 0x00, 0x00, 0x40,                         // its floats
    0xEA, 0x07, 0x0C, 0x00, 0x00, 0x00, 0x0D, 0x00, // 2026, 12, Sunday, 13
    0x0E, 0x00, 0x05, 0x00, 0x09, 0x00, 0x7B, 0x00, // 14:05:09.123
};

// Values follow each other without a separator, so the reading test needs input of its own. Chars
// are raw bytes, floats have three decimals, and spaces stand only between the parts of a vector
// or quaternion. 0xDEADBEEF comes out signed: 3735928559 - 4294967296 = -559038737. The empty
// string leaves no trace.
std::string const kTextDump = std::string("\xFE\xAB") + "-2" + "4660" + "16909060" + "-559038737" + "-2.500" +
                              "abc" + "1.000 -2.000" + "0.500 0.000 2.000" + "1.000 2.000 3.000 4.000" +
                              "0.000 0.000 0.000 1.000" + "287454020" + std::string("\0\0", 2) + "0" +
                              "0.000" + "0.500" + "0.250" + "2.000" + "2026" + "12" + "0" + "13" + "14" +
                              "5" + "9" + "123";

// Copies the buffer from its start up to the file's length, wherever the cursor is, so that writes
// can be checked before the file is closed.
Bytes Contents(File &file) { return Bytes(file.GetData(), file.GetData() + file.GetLength()); }

// An open binary file whose buffer holds the given bytes, cursor at 0.
void Load(File &file, TempFolder const &folder, Bytes const &bytes)
{
    // Built from a range rather than a C string, which keeps zero bytes in the middle. The test of
    // reads past the end looks for the name in.bin in the warning.
    std::string path = folder.Put("in.bin", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
}

TEST(FileEncoding, BinaryWritesMatchTheHandMadeDumpOnDisk)
{
    TempFolder folder;
    std::string path = folder / "every.bin";
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    WriteEveryType(file);
    EXPECT_EQ(file.GetOffset(), kBinaryDump.size());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ToBytes(ReadAll(path)), kBinaryDump);
}

TEST(FileEncoding, BinaryReadsGiveBackTheValues)
{
    TempFolder folder;
    File file;
    Load(file, folder, kBinaryDump);
    signed char sc;
    unsigned char uc;
    short s;
    unsigned short us;
    int i;
    unsigned int ui;
    float f;
    // Both start filled, so the read has to replace one and clear the other, whose stored length
    // is 0.
    String abc("x"), empty("y");
    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    Quaternion q;
    GFXColor color;
    Wave wave;
    FileUtils::FileTime time;
    file >> sc >> uc;
    EXPECT_EQ(file.GetLastByteRead(), 0xAB);
    file >> s >> us >> i >> ui >> f >> abc >> empty >> v2 >> v3 >> v4 >> q >> color >> wave >> time;

    EXPECT_EQ(sc, -2);
    EXPECT_EQ(uc, 0xAB);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 0x1234);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(ui, 0xDEADBEEFu);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(abc, "abc");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, -2.0f);
    EXPECT_EQ(v3.z, 2.0f);
    EXPECT_EQ(v4.w, 4.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(color.GetR8G8B8A8(), 0x11223344u);
    EXPECT_EQ(wave.GetAmplitude(), 0.5f);
    EXPECT_EQ(time.iYear, 2026);
    EXPECT_EQ(time.iMillisecond, 123);
    EXPECT_EQ(file.GetOffset(), kBinaryDump.size());
    EXPECT_FALSE(file.HasError());

    // Written again, the values give the same bytes.
    File copy;
    ASSERT_TRUE(copy.OpenForSave((folder / "copy.bin").c_str(), true));
    copy << sc << uc << s << us << i << ui << f << abc << empty << v2 << v3 << v4 << q << color << wave
         << time;
    // Also covers the members not compared one by one above, such as v3.x: a wrong value would
    // change these bytes.
    EXPECT_EQ(Contents(copy), kBinaryDump);
}

// The shape and base have no setter here: a wave read from bytes carries
// them, and its reserved fields are written back as zeros.
TEST(FileEncoding, WaveKeepsShapeAndBaseAndZeroesItsReservedFields)
{
    // Shape 3, the reserved bytes 7F 12 34, then base 1, amplitude 0.5, phase 0.25 and frequency
    // 2: 4 + 16 = 20 bytes.
    Bytes const stored = {0x03, 0x7F, 0x12, 0x34, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                          0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x40};
    TempFolder folder;
    File file;
    Load(file, folder, stored);
    Wave wave;
    file >> wave;
    EXPECT_EQ(file.GetOffset(), 20u);
    EXPECT_EQ(wave.GetAmplitude(), 0.5f);

    File out;
    ASSERT_TRUE(out.OpenForSave((folder / "wave.bin").c_str(), true));
    out << wave;
    Bytes expected = stored;
    expected[1] = expected[2] = expected[3] = 0;
    EXPECT_EQ(Contents(out), expected);
}

TEST(FileEncoding, TextWritesMatchTheHandMadeDump)
{
    TempFolder folder;
    std::string path = folder / "every.txt";
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), false));
    WriteEveryType(file);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(path), kTextDump);
}

TEST(FileEncoding, TextReadsParseNumbersAndCompoundValues)
{
    TempFolder folder;
    // No space is needed between x and -12: a char takes one raw byte and the number starts right
    // behind it.
    std::string path = folder.Put("numbers.txt", "x-12 65535 -7 -1 1.500 0.500 -2.000 3.000 4.000 5.000 "
                                                 "287454020 rest");
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), false, " ", true, nullptr, false));
    signed char c;
    short s;
    unsigned short us;
    int i;
    unsigned int ui;
    float f;
    Vector2 v2;
    Vector3 v3;
    GFXColor color;
    String word;
    file >> c >> s >> us >> i >> ui >> f >> v2 >> v3 >> color >> word;
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(s, -12);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(i, -7);
    // The text -1 wraps to the largest unsigned value, which fits the signed form that writing
    // uses.
    EXPECT_EQ(ui, 0xFFFFFFFFu);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(v2.x, 0.5f);
    EXPECT_EQ(v2.y, -2.0f);
    EXPECT_EQ(v3.x, 3.0f);
    EXPECT_EQ(v3.z, 5.0f);
    EXPECT_EQ(color.GetR8G8B8A8(), 0x11223344u);
    EXPECT_EQ(word, "rest");
    EXPECT_FALSE(file.HasError());

    // The end of a text file reads as 255 and the cursor stays.
    unsigned char end = 0;
    file >> end;
    EXPECT_EQ(end, 255);
    EXPECT_EQ(file.GetLastByteRead(), 255);
    EXPECT_EQ(file.GetOffset(), file.GetLength());
}

TEST(FileEncoding, TextTokensFollowTheSeparators)
{
    struct Case
    {
        char const *sName;
        char const *sText;
        char const *sSeparators;
        bool bSkip;
        std::vector<std::string> aTokens;
    };
    // In the first case the two leading spaces are skipped, abc is read together with the space
    // that ends it, and def ends with the text. In the fourth, with skipping off, the leading
    // space is a token by itself. The empty string closing each list is the read after the text is
    // used up.
    Case const cases[] = {
        {"space keeps the separator that ends a token", "  abc def", " ", true, {"abc ", "def", ""}},
        {"no separators read to the end", "abc def", "", true, {"abc def", ""}},
        {"any of several separators ends a token", "a,b;c", ",;", true, {"a,", "b;", "c", ""}},
        {"without skipping a leading separator is a token", " abc", " ", false, {" ", "abc", ""}},
        {"only separators give nothing", "   ", " ", true, {""}},
    };
    TempFolder folder;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        std::string path = folder.Put("tokens.txt", c.sText);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), false, c.sSeparators, c.bSkip, nullptr, false));
        for (std::string const &expected : c.aTokens) {
            String token("stale");
            file >> token;
            EXPECT_EQ(std::string(token.GetBuffer()), expected);
        }
    }
}

TEST(FileEncoding, StringsWithinAndBeyondTheirBound)
{
    TempFolder folder;
    File file;
    Load(file, folder, {0x09, 0x00, 0x00, 0x00, '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    String text("old");
    // Over the bound, the string is emptied and the cursor stays behind the length. The characters
    // are not skipped and no error is set, so a further read would start at the first of them.
    file.GetSecureString(text, 8);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(file.GetOffset(), 4u);
    EXPECT_FALSE(file.HasError());

    // The bound is inclusive: nine characters pass a bound of 9, and the cursor ends at 4 + 9 =
    // 13.
    file.Goto(0).GetSecureString(text, 9);
    EXPECT_EQ(text, "123456789");
    EXPECT_EQ(file.GetOffset(), 13u);
}

TEST(FileEncoding, EmptyStringIsALengthInBinaryAndNothingInText)
{
    TempFolder folder;
    File binary, text;
    ASSERT_TRUE(binary.OpenForSave((folder / "b").c_str(), true));
    ASSERT_TRUE(text.OpenForSave((folder / "t").c_str(), false));
    binary << String();
    text << String();
    EXPECT_EQ(Contents(binary), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(text.GetLength(), 0u);
}

// A read that finds too few bytes gives zeros, never bytes from elsewhere in
// the file, and leaves a sticky error.
TEST(FileEncoding, ReadsPastTheEndGiveZerosAndAStickyError)
{
    struct Case
    {
        char const *sName;
        Bytes aStored;
        // A plain function pointer, which works because the lambdas capture nothing. Each one sets
        // value to 0 when the read behaves as expected.
        void (*read)(File &, uint32_t &value);
        // Fixed-size reads move the cursor by their full size even past the end, while a string
        // stops behind its length and a section at the end of the data.
        uint32_t iOffsetAfter;
    };
    Case const cases[] = {
        {"int past the end",
         {0x11, 0x22},
         [](File &f, uint32_t &v) {
             int i = -1;
             f.Goto(2) >> i;
             v = uint32_t(i);
         },
         6},
        {"int straddling the end",
         {0x11, 0x22, 0x33},
         [](File &f, uint32_t &v) {
             // Two of the four bytes exist, 22 and 33, but no partial value is made of them: the
             // result is 0 and the cursor goes to 1 + 4 = 5.
             int i = -1;
             f.Goto(1) >> i;
             v = uint32_t(i);
         },
         5},
        {"byte past the end",
         {0x11},
         [](File &f, uint32_t &v) {
             unsigned char c = 0xEE;
             f.Goto(1) >> c;
             v = c;
         },
         2},
        {"string longer than what is left",
         {0x05, 0x00, 0x00, 0x00, 'a', 'b'},
         [](File &f, uint32_t &v) {
             String s("old");
             f >> s;
             v = s.GetLength();
         },
         4},
        {"section running past the end",
         {0x64, 0x00, 0x00, 0x00, 0x07},
         [](File &f, uint32_t &v) {
             // The section claims 0x64 = 100 bytes with one left, so its size is cut to 1. Ending
             // it puts the cursor at 4 + 1 = 5.
             f.BeginReadSection();
             v = f.GetCurrentSectionSize() == 1 ? 0 : 1;
             f.EndReadSection();
         },
         5},
    };
    TempFolder folder;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        WarningRecorder warnings;
        File file;
        Load(file, folder, c.aStored);
        // Not 0, so a case that never sets it cannot pass.
        uint32_t value = 0xFFFFFFFF;
        c.read(file, value);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(file.HasError());
        EXPECT_EQ(file.GetOffset(), c.iOffsetAfter);
        ASSERT_EQ(warnings.Lines().size(), 1u);
        EXPECT_NE(warnings.Lines()[0].find("in.bin"), std::string::npos);

        // The error stays through later good reads, until the file is opened again.
        unsigned char byte;
        file.Goto(0) >> byte;
        EXPECT_TRUE(file.HasError());
    }
}

TEST(FileEncoding, ReadBufferCopiesWhatIsLeftAndZeroesTheRest)
{
    TempFolder folder;
    File file;
    Load(file, folder, {1, 2, 3, 4, 5});
    unsigned char out[4];
    file.ReadBuffer(out, 1, 3);
    EXPECT_EQ(Bytes(out, out + 3), Bytes({1, 2, 3}));
    EXPECT_FALSE(file.HasError());
    memset(out, 0xEE, sizeof(out));
    // Asks for 2 x 2 bytes with two left. The cursor stops at the end, 5, where an int read from
    // the same place would have moved on to 7.
    file.ReadBuffer(out, 2, 2);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({4, 5, 0, 0}));
    EXPECT_EQ(file.GetOffset(), 5u);
    EXPECT_TRUE(file.HasError());
}

TEST(FileEncoding, WritesInsideTheBufferOverwriteAndKeepTheLargerLength)
{
    TempFolder folder;
    File file;
    ASSERT_TRUE(file.OpenForSave((folder / "w").c_str(), true));
    file.WriteBuffer("0123456789", 1, 10);
    // Four equal bytes, so byte order plays no part. Offsets 2 to 5 are overwritten and the length
    // stays 10.
    file.Goto(2) << 0x41414141;
    EXPECT_EQ(file.GetLength(), 10u);
    // Offsets 8 to 11 reach two bytes beyond the old end, which makes the length 12.
    file.Goto(8) << 0x42424242;
    EXPECT_EQ(file.GetLength(), 12u);
    EXPECT_EQ(Contents(file), ToBytes("01AAAA67BBBB"));

    // Past the end, the gap is filled with zeros.
    file.Goto(14) << static_cast<unsigned char>('z');
    // Bytes 12 and 13 are the gap and z lands at 14, which makes 15 bytes.
    EXPECT_EQ(Contents(file), ToBytes(std::string("01AAAA67BBBB\0\0z", 15)));
}

TEST(FileEncoding, CursorMoves)
{
    TempFolder folder;
    File file;
    Load(file, folder, Bytes(10, 0));
    // Relative moves stay within the file: 3 - 5 stops at 0, and 8 + 5 stops at the length 10.
    EXPECT_EQ(file.Goto(3).Backward(5).GetOffset(), 0u);
    EXPECT_EQ(file.Goto(3).Backward(2).GetOffset(), 1u);
    EXPECT_EQ(file.Goto(8).Forward(5).GetOffset(), 10u);
    EXPECT_EQ(file.Goto(2).Forward(5).GetOffset(), 7u);
    // Goto does not stop at the end, which lets other tests read beyond it and write behind a gap.
    EXPECT_EQ(file.Goto(50).GetOffset(), 50u);
}

} // namespace
