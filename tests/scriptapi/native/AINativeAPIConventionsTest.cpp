/*
 * Checks how native callbacks read argument records, write result records and use handles and the
 * string pool. The first group calls AINativeArguments and AINativeResults directly on hand-made
 * records, needing just a reset pool. The second group sends records through the callback table
 * with Call or pCall and inspects aResults, which the next call overwrites. Its script-driven
 * tests register a Lua function step() that runs whatever gNativeConventionsStep holds, so C++
 * checks can run inside outermost and nested handler calls. The pool cursor and the temporary
 * handles are shared state, and an outermost script call resets both.
 */
#include "scriptapi/native/AINativeAPIConventions.h"
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "script/AIInstance.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace AINativeAPIConventionsTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

// A record whose type code is none of the interface's.
Record UnknownRecord()
{
    Record record;
    // The record is assembled from raw bytes because its constructors give it known types. The
    // array has the record's own size, so the write at offset 8 needs a record longer than eight
    // bytes.
    unsigned char bytes[sizeof(Record)] = {};
    bytes[0] = 0x42;
    bytes[8] = 7;
    std::memcpy(static_cast<void *>(&record), bytes, sizeof(bytes));
    return record;
}

// The parameter type turns nullptr into a null char pointer, so the "string null" row builds its
// record from a text pointer like the other string rows.
Record Text(char const *text) { return Record(text); }

// What each reading rule makes of one argument record.
struct NativeConversionCase
{
    char const *pName;
    Record oValue;
    float fNumber;
    int32_t iInteger;
    uint32_t iUnsigned;
    uint8_t iByte;
    uint16_t iWord;
    bool bBoolean;
    char const *pText;
    uint32_t iHandle;
};

class NativeConventionsConversion : public ::testing::Test
{
protected:
    // Reading a number as text takes 32 bytes of the pool. The ten number rows of the conversion
    // table need 320 of these 4096 bytes, with no reset between rows.
    void SetUp() override { ASSERT_TRUE(Record::ResetStringPool(0x1000)); }
};

TEST_F(NativeConventionsConversion, EveryRecordTypeThroughEveryReadingRule)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Byte and word are cut from the signed integer. 1234567 is 0x12D687, giving 0x87 and 0xD687;
    // 70000 is 0x11170, giving 0x70 and 0x1170, which is 4464. 3e9 does not fit the signed range
    // and becomes INT32_MIN, whose low bits are 0, although the unsigned reading keeps 3000000000.
    // Truth follows Lua: nil and false are false, while 0, the empty string and the text "false"
    // are true.
    std::vector<NativeConversionCase> const cases = {
        {"number 2.9", Record(2.9f), 2.9f, 2, 2, 2, 2, true, "2.9", 0},
        {"number -2.9", Record(-2.9f), -2.9f, -2, 4294967294u, 254, 65534, true, "-2.9", 0},
        {"number 300", Record(300), 300, 300, 300, 44, 300, true, "300", 0},
        {"number -1", Record(-1), -1, -1, 4294967295u, 255, 65535, true, "-1", 0},
        {"number 0 is true", Record(0), 0, 0, 0, 0, 0, true, "0", 0},
        {"number 0.1", Record(0.1f), 0.1f, 0, 0, 0, 0, true, "0.1", 0},
        {"number 100", Record(100), 100, 100, 100, 100, 100, true, "100", 0},
        {"number 1234567", Record(1234567), 1234567, 1234567, 1234567, 0x87, 0xD687, true, "1.23457e+06", 0},
        {"number 3e9 beyond 32 bits", Record(3e9f), 3e9f, INT32_MIN, 3000000000u, 0, 0, true, "3e+09", 0},
        {"number 70000 as 16 bits", Record(70000), 70000, 70000, 70000, 0x70, 4464, true, "70000", 0},
        {"string 3.5 between blanks", Text(" 3.5\t"), 3.5f, 3, 3, 3, 3, true, " 3.5\t", 0},
        {"string 3.5 and a letter", Text("3.5x"), 0, 0, 0, 0, 0, true, "3.5x", 0},
        {"string -1e2", Text("-1e2"), -100, -100, 4294967196u, 0x9C, 0xFF9C, true, "-1e2", 0},
        {"string hexadecimal", Text("0x1A"), 0, 0, 0, 0, 0, true, "0x1A", 0},
        {"string inf", Text("inf"), 0, 0, 0, 0, 0, true, "inf", 0},
        {"string nan", Text("nan"), 0, 0, 0, 0, 0, true, "nan", 0},
        {"string empty", Text(""), 0, 0, 0, 0, 0, true, "", 0},
        {"string null", Text(nullptr), 0, 0, 0, 0, 0, true, "", 0},
        {"string false", Text("false"), 0, 0, 0, 0, 0, true, "false", 0},
        {"boolean true", Record(true), 0, 0, 0, 0, 0, true, "", 0},
        {"boolean false", Record(false), 0, 0, 0, 0, 0, false, "", 0},
        {"nil", Record(), 0, 0, 0, 0, 0, false, "", 0},
        {"handle 3", HandleRecord(3), 0, 0, 0, 0, 0, true, "", 3},
        {"unknown type code", UnknownRecord(), 0, 0, 0, 0, 0, true, "", 0},
    };
    for (NativeConversionCase const &c : cases) {
        SCOPED_TRACE(c.pName);
        // A nil record comes first, so a reader that ignored the position and took record 0 would
        // fail on the rows with values.
        Record const args[] = {Record(), c.oValue};
        EXPECT_EQ(AINativeArguments::Number(2, args, 1), c.fNumber);
        EXPECT_EQ(AINativeArguments::Integer(2, args, 1), c.iInteger);
        EXPECT_EQ(AINativeArguments::Unsigned(2, args, 1), c.iUnsigned);
        EXPECT_EQ(AINativeArguments::Byte(2, args, 1), c.iByte);
        EXPECT_EQ(AINativeArguments::Word(2, args, 1), c.iWord);
        EXPECT_EQ(AINativeArguments::Boolean(2, args, 1), c.bBoolean);
        EXPECT_STREQ(AINativeArguments::String(2, args, 1), c.pText);
        EXPECT_EQ(AINativeArguments::HandleValue(2, args, 1), c.iHandle);
    }
    // Not-a-number has no integer.
    Record const notANumber[] = {Record(nan)};
    // The two readings differ for NaN: the signed one gives INT32_MIN, as for a number out of
    // range, and the unsigned one gives 0.
    EXPECT_EQ(AINativeArguments::Integer(1, notANumber, 0), INT32_MIN);
    EXPECT_EQ(AINativeArguments::Unsigned(1, notANumber, 0), 0u);
}

TEST_F(NativeConventionsConversion, PositionsBeyondTheCountReadAsNil)
{
    // The record past the count holds a value the callback must not see.
    Record const args[] = {Record(5), Record(true), Text("7")};
    // The count passed here is smaller than the array. With count 1, position 0 reads 5 but the
    // true at position 1 must read as nil, hence false.
    EXPECT_EQ(AINativeArguments::Number(1, args, 0), 5.0f);
    EXPECT_EQ(AINativeArguments::Boolean(1, args, 1), false);
    // The text "7" would convert to 7, so a result of 0 shows that the count of 2 stopped the
    // read.
    EXPECT_EQ(AINativeArguments::Number(2, args, 2), 0.0f);
    EXPECT_STREQ(AINativeArguments::String(2, args, 2), "");
    // A negative position lies within no count and is treated as nil instead of reading in front
    // of the array.
    EXPECT_EQ(AINativeArguments::Number(3, args, -1), 0.0f);
    // A null array gives a nil record even though the count claims three arguments.
    EXPECT_EQ(AINativeArguments::At(3, nullptr, 0).GetType(), Record::eTypeNil);
}

TEST_F(NativeConventionsConversion, ResultsAreWrittenInTheirRecordForms)
{
    Record results[4];
    AINativeResults::Boolean(results[0], true);
    EXPECT_EQ(results[0].GetType(), Record::eTypeBoolean);
    EXPECT_TRUE(results[0].GetBooleanValue());
    AINativeResults::String(results[1], "abc");
    EXPECT_EQ(results[1].GetType(), Record::eTypeString);
    EXPECT_STREQ(results[1].GetStringValue(), "abc");
    EXPECT_GE(results[1].GetStringValue(), Record::pStringPool) << "the text is a pool copy";
    // A null text still produces a string record, an empty one, so a script receives a string and
    // not nil.
    AINativeResults::String(results[2], nullptr);
    EXPECT_STREQ(results[2].GetStringValue(), "");
    // The return value is the number of records written, which a callback can pass on as its
    // result count. The first three records held a boolean and two strings, so this also shows
    // that old types are replaced.
    EXPECT_EQ(AINativeResults::Vector(results, Vector3(1.0f, -2.0f, 3.5f)), 3);
    EXPECT_EQ(results[0].GetNumberValue(), 1.0f);
    EXPECT_EQ(results[1].GetNumberValue(), -2.0f);
    EXPECT_EQ(results[2].GetNumberValue(), 3.5f);
    AINativeResults::Nil(results[0]);
    EXPECT_TRUE(results[0].IsNil());
}

// ---------------------------------------------------------------------------
// Handles and the string pool, through the test plug-in on real objects.

// What the handlers' step() runs.
std::function<void()> gNativeConventionsStep;

int RunNativeConventionsStep(lua_State *)
{
    // Running a copy keeps the closure alive if the step assigns gNativeConventionsStep while it
    // is running. A nested handler call enters this function again and takes its own copy.
    std::function<void()> const step = gNativeConventionsStep;
    if (step)
        step();
    // Zero tells Lua that step() leaves no results on the stack.
    return 0;
}

// Adds step() to the native object fixture, which lets a test run C++ code from within a script
// handler.
class NativeConventionsCall : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        // This needs pStack, so it follows the base SetUp. Handlers look up step as a global of
        // this Lua state.
        lua_register(pStack->GetLuaState(), "step", RunNativeConventionsStep);
    }
    void TearDown() override
    {
        // The stored closure may capture locals of the test body by reference. Those are gone by
        // now, so it is dropped before the base teardown can run anything.
        gNativeConventionsStep = nullptr;
        NativeObjectFixture::TearDown();
    }
    // An instance whose handler of the name runs step().
    AIInstance *Stepper(char const *model, char const *handler)
    {
        AIModel *m = NewModel(model);
        AddHandler(m, handler, "", "step()");
        return NewInstance(m);
    }

    static std::string Hex(uint32_t id)
    {
        // Eight digits and the closing zero need 9 of the 16 bytes. The format matches the text
        // getHashCode gives, for example 000000a1 for 0xA1.
        char text[16];
        std::snprintf(text, sizeof(text), "%08x", id);
        return text;
    }
};

TEST_F(NativeConventionsCall, HandlesResolveOnlyToLiveEntriesOfTheirKind)
{
    Object *object = AddObject();
    object->SetID(0x1234);
    // Handles made here stay valid across the direct calls below, because those do not go through
    // a script handler.
    Record const valid = H(object);
    uint32_t const count = pStack->GetTemporaryHandleCount();
    struct Case
    {
        char const *pName;
        Record oHandle;
        char const *pExpected;
    };
    std::vector<Case> const cases = {
        {"valid", valid, "00001234"},
        {"value 0", HandleRecord(0), "00000000"},
        {"one above the count", HandleRecord(count + 1), "00000000"},
        {"a number holding a valid index", Record(float(HandleOf(valid))), "00000000"},
        {"an entry of the user kind", H(object, AIStack::eHandleUser), "00000000"},
        {"an entry with a null target", H(nullptr), "00000000"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pName);
        // getHashCode answers with one text even when the handle does not resolve. The object's ID
        // is not zero, so eight zeros can be told apart from a successful lookup.
        EXPECT_EQ(Call(ObjectId::getHashCode, {c.oHandle}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), c.pExpected);
    }
    Record wide;
    // The low 32 bits are a valid handle and bit 40 is set on top. Eight zeros are expected, so
    // the upper half of the pointer has to count as well. The shift needs a 64-bit uintptr_t.
    wide.SetHandleValue(reinterpret_cast<void *>(uintptr_t(HandleOf(valid)) | (uintptr_t(1) << 40)));
    EXPECT_EQ(Call(ObjectId::getHashCode, {wide}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "00000000");

    // Two calls on one object give two handles, both naming it.
    Record const child = H(AddObject());
    ASSERT_EQ(Call(ObjectId::setParent, {child, valid, Record(true)}), 0);
    ASSERT_EQ(Call(ObjectId::getParent, {child}), 1);
    // The record is copied because the next call writes its result into the same aResults slot.
    Record const first = aResults[0];
    ASSERT_EQ(Call(ObjectId::getParent, {child}), 1);
    Record const second = aResults[0];
    EXPECT_NE(HandleOf(first), HandleOf(second));
    ASSERT_NE(pStack->GetTemporaryHandle(HandleOf(first)), nullptr);
    EXPECT_FALSE(pStack->GetTemporaryHandle(HandleOf(first))->IsOwned())
        << "the handle array never frees a scene object";
    // The handle numbers differ, so equality has to be decided by the object each one names.
    EXPECT_EQ(Call(ObjectId::isEqualTo, {first, second}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(Call(ObjectId::getHashCode, {second}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "00001234");

    // Handles end with the outermost script call.
    ASSERT_TRUE(Stepper("Caller", "onGo")->CallHandler("onGo", 0, nullptr));
    // The handler call above was an outermost one, so the same record that gave 00001234 earlier
    // now names nothing, although the object still exists.
    EXPECT_EQ(Call(ObjectId::getHashCode, {valid}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "00000000");
}

TEST_F(NativeConventionsCall, WithoutACurrentGameEveryHandleNamesNothing)
{
    Record const object = H(AddObject(0, Vector3(1.0f, 2.0f, 3.0f)));
    pKernel->SetCurrentGame(nullptr);
    // The callback still writes its three results, with zeros in place of the translation, so the
    // result count does not depend on the lookup.
    EXPECT_EQ(Call(ObjectId::getTranslation, {object, Record(0)}), 3);
    EXPECT_EQ(N(0), 0.0f);
    EXPECT_EQ(Call(ObjectId::getScene, {object}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
    // A handle result needs the game's handle array.
    Record result(7);
    AINativeResults::HandleOnAnyTarget(result, AIStack::eHandleObject, pScene);
    EXPECT_TRUE(result.IsNil());
    pKernel->SetCurrentGame(pGame);
    // The same record resolves again and gives x = 1. Clearing the current game blocked the lookup
    // but left the handle entry in place.
    EXPECT_EQ(Call(ObjectId::getTranslation, {object, Record(0)}), 3);
    EXPECT_EQ(N(0), 1.0f);
}

TEST_F(NativeConventionsCall, PoolOverflowLogsAndGivesAnEmptyText)
{
    Object *object = AddObject();
    object->SetID(0xABCDEF12u);
    Record const handle = H(object);
    // Resetting to the game's own pool size puts the cursor at the start, which makes the number
    // of free bytes below exact.
    ASSERT_TRUE(Record::ResetStringPool(pStack->GetNativeStringPoolSize()));
    unsigned int const size = Record::iStringPoolSize;
    // Leaves four bytes; a hash code needs nine.
    ASSERT_NE(Record::GetStringPoolBuffer(size - 4), nullptr);
    // Earlier log lines are removed so that the counts below cover just the calls made from here
    // on.
    Lines().clear();
    EXPECT_EQ(Call(ObjectId::getHashCode, {handle}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeString);
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
    // The nine bytes are the eight hex digits and the closing zero.
    EXPECT_EQ(CountLines('E', "KVRX::AIVariable::StringPool overflow: 9 bytes requested, only 4 on " +
                                  std::to_string(size) + " available"),
              1);
    // A number read as text needs 32 bytes of the pool: the joint name is
    // then empty, and the callback still answers.
    EXPECT_EQ(Call(ObjectId::bindTransformToParentSkeletonJoint, {handle, Record(12)}), 1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    // Four bytes are still reported free after the first failure, so a refused request does not
    // move the cursor.
    EXPECT_EQ(CountLines('E', "32 bytes requested, only 4 on"), 1);
    ASSERT_TRUE(Record::ResetStringPool(size));
    // With the pool emptied, the same handle gives its text again; the overflow harmed neither the
    // object nor the handle entry.
    EXPECT_EQ(Call(ObjectId::getHashCode, {handle}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "abcdef12");
}

TEST_F(NativeConventionsCall, TextsSurviveNestedCallsUntilTheNextOutermostCall)
{
    Object *a = AddObject();
    Object *b = AddObject();
    a->SetID(0xA1);
    b->SetID(0xB2);
    AIInstance *outer = Stepper("Outer", "onGo");
    AIInstance *inner = Stepper("Inner", "onPing");
    char const *first = nullptr;
    char const *second = nullptr;
    char const *third = nullptr;
    int phase = 0;
    // The step runs three times. The first outer call takes phase 0 and calls the inner handler
    // from there, which takes phase 1. The second outer call finds phase 2 and takes the last
    // branch.
    gNativeConventionsStep = [&] {
        if (phase == 0) {
            // The outermost call.
            phase = 1;
            EXPECT_EQ(Record::iStringPoolCursor, 0u) << "an outermost call empties the pool";
            Call(ObjectId::getHashCode, {H(a)});
            // This keeps the pointer into the pool and not a copy, so the later checks see
            // whatever those bytes hold at that time.
            first = aResults[0].GetStringValue();
            Record const kept = H(b);
            // The phase is already 1 at this point, so the nested step takes the second branch and
            // does not call the inner handler again.
            inner->CallHandler("onPing", 0, nullptr);
            EXPECT_STREQ(first, Hex(0xA1).c_str()) << "a nested call keeps the texts of its caller";
            EXPECT_EQ(Call(ObjectId::getHashCode, {kept}), 1) << "handles live through nested calls";
            EXPECT_STREQ(aResults[0].GetStringValue(), Hex(0xB2).c_str());
        } else if (phase == 1) {
            // The nested call.
            phase = 2;
            // The caller's hash text is still stored, so the cursor cannot be at the start.
            EXPECT_NE(Record::iStringPoolCursor, 0u) << "a nested call keeps the pool";
            Call(ObjectId::getHashCode, {H(b)});
            second = aResults[0].GetStringValue();
        } else {
            Call(ObjectId::getHashCode, {H(b)});
            third = aResults[0].GetStringValue();
        }
    };
    ASSERT_TRUE(outer->CallHandler("onGo", 0, nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The nested text was placed behind the caller's text, so both can be read once the outer call
    // has returned.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, Hex(0xA1).c_str()) << "texts stay readable after the call ends";
    EXPECT_STREQ(second, Hex(0xB2).c_str());

    ASSERT_TRUE(outer->CallHandler("onGo", 0, nullptr));
    // The cursor is back at the start and the hash text is again the first request, so it lands at
    // the same address.
    EXPECT_EQ(third, first) << "the next outermost call starts the pool again";
    // The old pointer now reads b's text in place of a's. A text needed beyond the next outermost
    // call has to be copied.
    EXPECT_STREQ(first, Hex(0xB2).c_str());
}

TEST_F(NativeConventionsCall, GettersOnAnInvalidHandleWriteEveryDeclaredResult)
{
    struct Case
    {
        unsigned int iID;
        int iCount;
        std::vector<float> aValues;
    };
    // This is the largest finite float. The box minimum is at +big and the maximum at -big, so the
    // box is empty, with its minimum above its maximum.
    float const big = 3.4028235e38f;
    // The fallbacks are not all zero: scale is 1 on each axis and the rotation is the identity
    // quaternion 0, 0, 0, 1.
    std::vector<Case> const cases = {
        {ObjectId::getTranslation, 3, {0, 0, 0}},
        {ObjectId::getScale, 3, {1, 1, 1}},
        {ObjectId::getRotationQuaternion, 4, {0, 0, 0, 1}},
        {ObjectId::getBoundingSphereRadius, 1, {0}},
        {ObjectId::getBoundingSphereCenter, 3, {big, big, big}},
        {ObjectId::getBoundingBoxMin, 3, {big, big, big}},
        {ObjectId::getBoundingBoxMax, 3, {-big, -big, -big}},
        {ObjectId::getChildCount, 1, {0}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iID);
        // Results start as garbage the callback must overwrite.
        for (Record &r : aResults)
            r = Record(-7);
        // Handle 99 has no entry in this test, so each getter has to fall back to its default
        // values.
        aArguments = {HandleRecord(99), Record(0)};
        // The callback gets the prepared aResults directly, so the filling from above is still
        // there when it starts. A wrong count ends the test before the records are compared.
        ASSERT_EQ(pCall(c.iID, 2, aArguments.data(), aResults), c.iCount);
        for (int i = 0; i < c.iCount; ++i) {
            EXPECT_EQ(aResults[i].GetType(), Record::eTypeNumber);
            // The filling is a number too, so the type check alone would accept an unwritten
            // record. No expected value is -7, which makes this comparison catch it.
            EXPECT_EQ(aResults[i].GetNumberValue(), c.aValues[size_t(i)]) << i;
        }
    }
}

} // namespace AINativeAPIConventionsTests
