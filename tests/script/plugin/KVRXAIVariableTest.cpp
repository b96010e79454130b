/*
 * Pins down how AIVariable, the value passed between scripts and plug-ins, converts, compares,
 * computes and joins text, and how the shared string pool behind its text results behaves when
 * full or without memory. Most tests build a table of finished results and compare them in a loop.
 * The pool is static state, so the fixture resets it before each test and gathers logged errors in
 * a global list. The last part defines a small plug-in and drives it through the base classes,
 * from package to function to callback.
 */
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace KVRXAIVariableTests {

using KVRX::AIVariable;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;

namespace {

// Only the size asked for; tests that depend on the exact limit read iStringPoolSize instead.
constexpr unsigned int kPoolSize = 0x1000;

// Global because the log callback is a plain function with no owner argument. Each entry is the
// category number, a colon and the text, as in "1:KVRX::...".
std::vector<std::string> gErrors;
void RecordError(int category, char const *text) { gErrors.push_back(std::to_string(category) + ":" + text); }

class KVRXAIVariable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives every test an unused pool, so space taken by an earlier test cannot cause an
        // overflow in this one.
        ASSERT_TRUE(AIVariable::ResetStringPool(kPoolSize));
        gErrors.clear();
        Log::SetErrorCallback(RecordError);
    }
    void TearDown() override { Log::SetErrorCallback(nullptr); }
};

// Only its address matters: it serves as a handle value that is known and not null.
int gHandleTarget;

// What every accessor and conversion operator makes of one value.
struct ConversionCase
{
    // The expected columns are separate because the conversions do not all follow from one
    // another; a value can be true and have text and still not count as a number.
    char const *name;
    AIVariable value;
    float number;
    int asInt;
    unsigned int asUnsigned;
    unsigned char asByte;
    short asShort;
    bool asBool;
    bool canNumber;
    bool canString;
    char const *text; // GetStringValue; null for none
};

TEST_F(KVRXAIVariable, ConversionsFollowTheNumberAndStringValues)
{
    // Only nil and boolean false are false; the number 0 and the empty text are true, as in Lua.
    // Narrow types keep the low bits of the int result: 300 - 256 = 44 as a byte, 70000 - 65536 =
    // 4464 as a short. For 4e9 the int is INT32_MIN, whose low bits are 0, while the unsigned
    // conversion still gives 4000000000. Text counts as a number only if nothing but blanks
    // surrounds it, so "12.5a" gives 0 rather than 12.5.
    std::vector<ConversionCase> const cases = {
        {"nil", AIVariable(), 0, 0, 0, 0, 0, false, false, false, nullptr},
        {"number", AIVariable(2.5f), 2.5f, 2, 2, 2, 2, true, true, true, "2.5"},
        {"number zero is true", AIVariable(0), 0, 0, 0, 0, 0, true, true, true, "0"},
        {"negative number truncates toward zero", AIVariable(-2.7f), -2.7f, -2, 0xFFFFFFFEu, 0xFE, -2, true,
         true, true, "-2.7"},
        {"-1 as unsigned", AIVariable(-1), -1, -1, 0xFFFFFFFFu, 0xFF, -1, true, true, true, "-1"},
        {"300 as a byte keeps the low bits", AIVariable(300), 300, 300, 300, 44, 300, true, true, true,
         "300"},
        {"70000 as a short keeps the low bits", AIVariable(70000), 70000, 70000, 70000, 0x70, 4464, true,
         true, true, "70000"},
        {"large number as unsigned", AIVariable(4e9f), 4e9f, INT32_MIN, 4000000000u, 0, 0, true, true, true,
         "4e+09"},
        {"number text with trailing blank", AIVariable("12.5 "), 12.5f, 12, 12, 12, 12, true, true, true,
         "12.5 "},
        {"number text with leading blanks", AIVariable("\t 7"), 7, 7, 7, 7, 7, true, true, true, "\t 7"},
        {"number text followed by a letter", AIVariable("12.5a"), 0, 0, 0, 0, 0, true, false, true, "12.5a"},
        {"empty text", AIVariable(""), 0, 0, 0, 0, 0, true, false, true, ""},
        {"null text", AIVariable(static_cast<char const *>(nullptr)), 0, 0, 0, 0, 0, true, false, true, ""},
        {"exponent text", AIVariable("1e3"), 1000, 1000, 1000, 0xE8, 1000, true, true, true, "1e3"},
        {"boolean true", AIVariable(true), 0, 0, 0, 0, 0, true, false, false, nullptr},
        {"boolean false", AIVariable(false), 0, 0, 0, 0, 0, false, false, false, nullptr},
        {"handle", AIVariable(static_cast<void *>(&gHandleTarget)), 0, 0, 0, 0, 0, true, false, false,
         nullptr},
        {"signed char", AIVariable(static_cast<signed char>(-5)), -5, -5, 0xFFFFFFFBu, 0xFB, -5, true, true,
         true, "-5"},
        {"unsigned short", AIVariable(static_cast<unsigned short>(65535)), 65535, 65535, 65535, 0xFF, -1,
         true, true, true, "65535"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        AIVariable const &v = c.value;
        EXPECT_EQ(v.GetNumberValue(), c.number);
        EXPECT_EQ(float(v), c.number);
        EXPECT_EQ(int(v), c.asInt);
        EXPECT_EQ(static_cast<unsigned int>(v), c.asUnsigned);
        EXPECT_EQ(static_cast<unsigned char>(v), c.asByte);
        EXPECT_EQ(static_cast<short>(v), c.asShort);
        EXPECT_EQ(static_cast<bool>(v), c.asBool);
        EXPECT_EQ(v.GetBooleanValue(), c.asBool);
        EXPECT_EQ(!v, !c.asBool);
        EXPECT_EQ(v.CanConvertToNumber(), c.canNumber);
        EXPECT_EQ(v.CanConvertToString(), c.canString);
        // Null means the value has no text at all, which differs from the empty string that the
        // empty and null text rows expect.
        if (c.text == nullptr) {
            EXPECT_EQ(v.GetStringValue(), nullptr);
        } else {
            EXPECT_STREQ(v.GetStringValue(), c.text);
        }
    }
}

TEST_F(KVRXAIVariable, TypesAndSettersClearTheValueWord)
{
    AIVariable v(&gHandleTarget);
    EXPECT_TRUE(v.IsHandle());
    EXPECT_EQ(v.GetHandleValue(), &gHandleTarget);
    // Changing the type must also drop the old pointer, so asking for the handle afterwards gives
    // null.
    v.SetBooleanValue(true);
    EXPECT_TRUE(v.IsBoolean());
    EXPECT_TRUE(v.CheckType(AIVariable::eTypeBoolean));
    EXPECT_EQ(v.GetHandleValue(), nullptr);
    // A number set over a pointer leaves no stale bytes behind it.
    v.SetHandleValue(&gHandleTarget);
    v.SetNumberValue(1.0f);
    // Number variables are compared by their stored bits, so the unused half of an old 8-byte
    // pointer would make two equal numbers differ.
    EXPECT_EQ(v, AIVariable(1.0f));
    v = "text";
    EXPECT_TRUE(v.IsString());
    v.SetNil();
    EXPECT_TRUE(v.IsNil());
    EXPECT_EQ(v.GetType(), AIVariable::eTypeNil);
    // The copy is taken while v is nil, and assigning to v afterwards must not reach it.
    AIVariable copy(v);
    v = 3u;
    EXPECT_TRUE(copy.IsNil());
    EXPECT_TRUE(v.IsNumber());
}

// Expected result of an expression as a variable: its type and value must match.
struct OperatorCase
{
    // Both sides are variables, so a number 3 where the text "3" is due counts as a failure.
    char const *name;
    AIVariable result;
    AIVariable expected;
};

TEST_F(KVRXAIVariable, ArithmeticAndConcatenationGiveNumbersAndStrings)
{
    AIVariable one(1);
    AIVariable two("2");
    AIVariable nil;
    AIVariable half(0.5f);
    // Runs each compound operator with a different kind of right side: 10 + 5 = 15, - 1 = 14, * 2
    // = 28, / 4 = 7.
    AIVariable compound(10);
    compound += 5;
    compound -= AIVariable(1);
    compound *= 2.0f;
    compound /= static_cast<unsigned char>(4);
    AIVariable retyped("3");
    retyped += one;
    // Arithmetic turns number text into numbers and counts nil as 0, while << turns numbers into
    // text: 1 << "2" is "12", and 0.5 << 1e6 is "0.5" followed by "1e+06". In Concat nil and
    // booleans add nothing, and even two nils give a string, the empty one. Division by zero gives
    // infinity instead of failing.
    std::vector<OperatorCase> const cases = {
        {"number plus text adds", one + two, AIVariable(3)},
        {"text minus number", two - one, AIVariable(1)},
        {"product", two * half, AIVariable(1)},
        {"quotient", one / two, AIVariable(0.5f)},
        {"plus int", one + 2, AIVariable(3)},
        {"minus unsigned", one - 3u, AIVariable(-2)},
        {"times short", two * static_cast<short>(-3), AIVariable(-6)},
        {"divided by float", one / 4.0f, AIVariable(0.25f)},
        {"nil counts as 0", nil + 1, AIVariable(1)},
        {"division by zero", one / 0, AIVariable(std::numeric_limits<float>::infinity())},
        {"compound forms", compound, AIVariable(7)},
        {"compound on text stores a number", retyped, AIVariable(4)},
        {"unary plus copies", +two, AIVariable("2")},
        {"unary minus", -two, AIVariable(-2)},
        {"unary minus of nil is negative zero", -nil, AIVariable(-0.0f)},
        {"number then text concatenates", one << two, AIVariable("12")},
        {"text then int", two << 5, AIVariable("25")},
        {"number text uses %g", AIVariable(0.5f) << 1e6f, AIVariable("0.51e+06")},
        {"nil then text", AIVariable::Concat(nil, two), AIVariable("2")},
        {"text then boolean", AIVariable::Concat(two, AIVariable(true)), AIVariable("2")},
        {"nil then nil", AIVariable::Concat(nil, nil), AIVariable("")},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        // Checked apart from the value so that a wrong type shows up in the output as two type
        // numbers.
        EXPECT_EQ(int(c.result.GetType()), int(c.expected.GetType()));
        EXPECT_TRUE(c.result == c.expected) << c.result.GetNumberValue();
    }
}

// The comparison has already run when the table is built; the loop only reports which row went
// wrong.
struct ComparisonCase
{
    char const *name;
    bool result;
    bool expected;
};

TEST_F(KVRXAIVariable, ComparisonsFollowTypesTextAndNumbers)
{
    AIVariable two(2);
    AIVariable twoText("2");
    AIVariable nan(std::numeric_limits<float>::quiet_NaN());
    // One past a single object is a valid address to form and compare; it is not read through.
    AIVariable otherHandle(static_cast<void *>(&gHandleTarget + 1));
    // Equality and ordering follow different rules. Against text, == formats the number with %g,
    // so 2 equals "2" but not "2.0"; text against an int is false with no conversion. Ordering
    // turns both sides into numbers, so "2" <= 2 holds and nil counts as 0. Two number variables
    // compare by bits, which makes a NaN equal to itself and 0.0 differ from -0.0; against a plain
    // float the usual float rules apply.
    std::vector<ComparisonCase> const cases = {
        {"number equals its %g text", two == "2", true},
        {"number 2.5 text", AIVariable(2.5f) == "2.5", true},
        {"number against other text", two == "2.0", false},
        {"text equals text", twoText == "2", true},
        {"text against a null text", AIVariable("") == static_cast<char const *>(nullptr), true},
        {"string and number variables differ", twoText == two, false},
        {"not equal is the negation", twoText != two, true},
        {"equal strings in other storage", AIVariable(std::string("ab").c_str()) == AIVariable("ab"), true},
        {"null text string equals empty", AIVariable(static_cast<char const *>(nullptr)) == AIVariable(""),
         true},
        {"0.0 and -0.0 variables differ", AIVariable(0.0f) == AIVariable(-0.0f), false},
        {"0.0 and -0.0 as numbers are equal", AIVariable(0.0f) == -0.0f, true},
        {"same NaN bits are equal variables", nan == nan, true},
        {"NaN is not equal to a number", nan == std::numeric_limits<float>::quiet_NaN(), false},
        {"two nils", AIVariable() == AIVariable(), true},
        {"handles by value", AIVariable(static_cast<void *>(&gHandleTarget)) == otherHandle, false},
        {"boolean against bool", AIVariable(true) == true, true},
        {"boolean against other bool", AIVariable(true) != false, true},
        {"number against bool", AIVariable(1) == true, false},
        {"number against int", two == 2, true},
        {"text against int is false", twoText == 2, false},
        {"boolean against text", AIVariable(true) == "true", false},
        {"less", AIVariable(1) < twoText, true},
        {"less or equal", twoText <= 2u, true},
        {"greater", twoText > static_cast<signed char>(3), false},
        {"greater or equal", AIVariable() >= 0.0f, true},
        {"nil is less than one", AIVariable() < 1, true},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST_F(KVRXAIVariable, PoolOverflowLogsOneLineAndRecoversAfterReset)
{
    unsigned int size = AIVariable::iStringPoolSize;
    // Leaves exactly 10 bytes free, the number the error message has to report for the request of
    // 20.
    ASSERT_NE(AIVariable::GetStringPoolBuffer(size - 10), nullptr);
    EXPECT_EQ(AIVariable::GetStringPoolBuffer(20), nullptr);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], "1:KVRX::AIVariable::StringPool overflow: 20 bytes requested, only 10 on " +
                              std::to_string(size) + " available");
    // Text that needs the pool gives the empty string, never null.
    EXPECT_STREQ(AIVariable(2.0f).GetStringValue(), "");
    AIVariable joined = AIVariable("abcdef") << AIVariable("ghijkl");
    EXPECT_TRUE(joined.IsString());
    EXPECT_STREQ(joined.GetStringValue(), "");
    // The raw pool call reports failure with null, unlike the variables above. The text needs 13
    // characters and a terminator. Four failures are now logged: the plain request, the number
    // text, the joined text and this copy.
    EXPECT_EQ(AIVariable::GetStringPoolBufferAndCopy("0123456789abc"), nullptr);
    EXPECT_EQ(gErrors.size(), 4u);

    // Asking for the same size again is enough to make the whole pool available.
    ASSERT_TRUE(AIVariable::ResetStringPool(kPoolSize));
    EXPECT_EQ(AIVariable::iStringPoolSize, size);
    EXPECT_NE(AIVariable::GetStringPoolBuffer(20), nullptr);
    EXPECT_EQ(gErrors.size(), 4u);
}

TEST_F(KVRXAIVariable, PoolWithoutMemoryRefusesEveryRequestUntilReset)
{
    unsigned int size = AIVariable::iStringPoolSize;
    // Makes the next allocation fail. Asking for one byte more than the pool holds forces that
    // allocation, and the failure is switched off before anything is checked.
    Memory::FailAllocations(1);
    bool grown = AIVariable::ResetStringPool(size + 1);
    Memory::FailAllocations(0);
    EXPECT_FALSE(grown);
    // After the failed reset the earlier pool is not kept in use: even one byte is refused, and
    // the refusal is logged.
    EXPECT_EQ(AIVariable::GetStringPoolBuffer(1), nullptr);
    EXPECT_EQ(gErrors.size(), 1u);
    EXPECT_TRUE(AIVariable::ResetStringPool(kPoolSize));
    EXPECT_NE(AIVariable::GetStringPoolBuffer(1), nullptr);
}

TEST_F(KVRXAIVariable, PoolCopiesAreTerminated)
{
    char const *copy = AIVariable::GetStringPoolBufferAndCopy("hello");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hello");
    unsigned int before = AIVariable::iStringPoolCursor;
    // The size includes the terminator, so 3 bytes hold "he" and a zero, and the cursor moves by
    // exactly 3.
    char const *cut = AIVariable::GetStringPoolBufferAndCopy(3, "hello");
    EXPECT_STREQ(cut, "he");
    EXPECT_EQ(AIVariable::iStringPoolCursor, before + 3);
    // A size beyond the text stops at its terminator.
    EXPECT_STREQ(AIVariable::GetStringPoolBufferAndCopy(16, "hi"), "hi");
    // A null text or a size of 0 gives null without taking space or logging, which the empty error
    // list below confirms; only a lack of room is an error.
    EXPECT_EQ(AIVariable::GetStringPoolBufferAndCopy(nullptr), nullptr);
    EXPECT_EQ(AIVariable::GetStringPoolBufferAndCopy(0, "x"), nullptr);
    EXPECT_EQ(AIVariable::GetStringPoolBufferAndCopy(4, nullptr), nullptr);
    EXPECT_TRUE(gErrors.empty());
}

} // namespace

namespace {

// Follows the callback contract: the count is checked before the first argument is read, and the
// return value is the number of results written.
int Twice(int count, AIVariable const *arguments, AIVariable *results)
{
    if (count < 1)
        return 0;
    results[0] = arguments[0] * 2;
    return 1;
}

// Static tables, because the package hands out pointers into them and the caller reads names,
// callbacks and values through those pointers.
KVRX::AIFunction const kFunctions[] = {{"twice", Twice, "n", "x", "Doubles x.", nullptr}};
KVRX::AIConstant const kConstants[] = {{"kAnswer", AIVariable(42), "The answer.", nullptr},
                                       {"kName", AIVariable("name"), "A name.", nullptr}};

// The counts must match the lengths of the two tables above, since callers use them as the bound
// for the index.
class TestPackage : public KVRX::AIPackage
{
public:
    char const *GetName() override { return "test"; }
    unsigned int GetFunctionCount() override { return 1; }
    unsigned int GetConstantCount() override { return 2; }
    KVRX::AIFunction const *GetFunctionAt(unsigned int i) override { return &kFunctions[i]; }
    KVRX::AIConstant const *GetConstantAt(unsigned int i) override { return &kConstants[i]; }
};

// Overrides nothing for audio backends, engine events or the Java VM, so the test reaches the base
// class defaults for these. The package is a member, and its pointer is valid only while the
// plug-in lives.
class TestPlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return 0x01090009; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 1; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return &oPackage; }
    TestPackage oPackage;
};

// The engine reaches a plug-in's packages only through the base classes.
TEST(KVRXPlugin, PackagesAndDefaultsAreReachedThroughTheBases)
{
    TestPlugin plugin;
    KVRX::Plugin &base = plugin;
    EXPECT_EQ(base.GetAudioBackendCount(), 0u);
    EXPECT_EQ(base.GetAudioBackendAt(0), nullptr);
    // The default event and Java VM handlers have no result to check; the test shows that a
    // plug-in can leave them out and still be called.
    AIVariable event(1);
    base.OnEngineEvent(0x7cbb0aef, 1, &event);
    base.SetJavaVM(nullptr);

    KVRX::AIPackage *package = base.GetAIPackageAt(0);
    EXPECT_STREQ(package->GetName(), "test");
    KVRX::AIFunction const *function = package->GetFunctionAt(0);
    AIVariable argument(21);
    AIVariable result;
    // The callback doubles 21 into result and returns 1, the number of results it wrote.
    EXPECT_EQ(function->pCallback(1, &argument, &result), 1);
    EXPECT_EQ(result, AIVariable(42));
    // The constant is compared with a plain int and the next one with plain text, so these lines
    // also go through the mixed equality operators.
    EXPECT_EQ(package->GetConstantAt(0)->vValue, 42);
    EXPECT_EQ(package->GetConstantAt(1)->vValue, "name");
}

} // namespace

}  // namespace KVRXAIVariableTests
