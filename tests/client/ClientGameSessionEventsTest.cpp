/*
 * Checks how ClientGameSession packs user events into byte records, passes incoming records to
 * installed hooks and queues HUD calls. For outgoing events the expected bytes are put together by
 * hand with Put16, Put32 and PutCounted and compared with the session's event buffer. For incoming
 * ones MakeRecord builds a record of the same layout, OnAIMessageFlush reads it, and RecordHook
 * copies the arguments it gets into a HookCall reached through the user pointer. Both directions
 * use one format, so a change of layout touches the helpers as well as the literal bytes in the
 * tests.
 */
#include "client/ClientGameSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tovarin::ClientCore;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(CommandBuffer const &buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetDataSize());
}

// Writes the low byte first whatever the machine's own byte order, so 0x8000 becomes 00 80. Bits
// above the sixteenth are dropped.
void Put16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// The length includes the closing NUL, which is written as well: "Menu" gives 05 00 00 00 and then
// five bytes.
void PutCounted(Bytes &out, char const *text)
{
    Put32(out, uint32_t(strlen(text) + 1));
    out.insert(out.end(), text, text + strlen(text) + 1);
}

} // namespace

TEST(ClientGameSessionEvents, HostEventRecordMatchesTheMessageLayout)
{
    ClientGameSession session;
    ASSERT_TRUE(session.SendEventToCurrentUser(7, "Menu", "onApplicationWillPause", 0, nullptr));
    Bytes expected;
    // The length leaves out its own two bytes: 1 for the tag, 4 for the user, 9 for "Menu", 1 for
    // the count and 28 for the typed handler name make 43, or 0x2b.
    Put16(expected, 0x2b);
    expected.push_back(17);
    Put32(expected, 7);
    PutCounted(expected, "Menu");
    // The handler name travels as the first string argument and is counted, so an event without
    // arguments still sends 1.
    expected.push_back(1);
    expected.push_back(9);
    PutCounted(expected, "onApplicationWillPause");
    EXPECT_EQ(expected, ToBytes(session.GetEventBuffer(0)));
    EXPECT_EQ(0u, session.GetEventBuffer(1).GetDataSize());

    // Arguments: number, string, boolean; an unknown kind is sent as nil so
    // the count still matches what follows.
    ClientGameSession other;
    KVRX::AIVariable arguments[4];
    arguments[0].SetNumberValue(2.5f);
    arguments[1].SetStringValue("hi");
    arguments[2].SetBooleanValue(true);
    arguments[3].SetHandleValue(reinterpret_cast<void *>(1));
    ASSERT_TRUE(other.SendEventToCurrentUser(1, "M", "h", 4, arguments));
    Bytes args;
    args.push_back(9);
    PutCounted(args, "h");
    args.push_back(8);
    // The IEEE 754 single precision bits of 2.5.
    Put32(args, 0x40200000);
    args.push_back(9);
    PutCounted(args, "hi");
    args.push_back(1);
    args.push_back(1);
    // The handle has no wire form, so its place is taken by a lone nil type byte with no value
    // after it.
    args.push_back(0);
    Bytes record;
    // The 11 bytes are the tag, the user and the counted "M" (1 + 4 + 6), and the 1 is the count
    // byte. With 23 argument bytes the length comes to 35.
    Put16(record, uint32_t(args.size() + 1 + 11));
    record.push_back(17);
    Put32(record, 1);
    PutCounted(record, "M");
    record.push_back(5);
    record.insert(record.end(), args.begin(), args.end());
    EXPECT_EQ(record, ToBytes(other.GetEventBuffer(0)));
}

TEST(ClientGameSessionEvents, RecordsLongerThanTheLengthFieldAreRefused)
{
    ClientGameSession session;
    // The length field has 16 bits and ends at 65535, so this text alone overflows it.
    std::string big(70000, 'x');
    KVRX::AIVariable argument;
    argument.SetStringValue(big.c_str());
    EXPECT_FALSE(session.SendEventToCurrentUser(1, "Menu", "onBig", 1, &argument));
    // A refused record leaves no partial bytes behind; a stray prefix here would shift everything
    // written after it. The session also stays usable, as the small event shows.
    EXPECT_EQ(0u, session.GetEventBuffer(0).GetDataSize());
    EXPECT_TRUE(session.SendEventToCurrentUser(1, "Menu", "onSmall", 0, nullptr));
}

TEST(ClientGameSessionEvents, HooksAreKeyedByModelAndHandlerAndNeverReplaced)
{
    ClientGameSession session;
    auto first = [](uint8_t, KVRX::AIVariable const *, void *) {};
    auto second = [](uint8_t, KVRX::AIVariable const *, void *) {};
    int a = 0, b = 0;
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onX", first, &a));
    EXPECT_FALSE(session.InstallCurrentUserEventHook("Menu", "onX", second, &b));
    // The model text equals "Menu" and "onX" run together, but a null handler is refused and not
    // treated as part of a joined key.
    EXPECT_TRUE(session.InstallCurrentUserEventHook("MenuonX", nullptr, second, &b) == false);
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onY", second, &b));
    // Removing the hook frees the pair, so the install that failed above now succeeds with the
    // same arguments.
    session.UninstallCurrentUserEventHook("Menu", "onX");
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onX", second, &b));
}

TEST(ClientGameSessionEvents, HUDActionCallsKeepTheirCountAndFourArguments)
{
    ClientGameSession session;
    char const *arguments[] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_FALSE(session.QueueHUDActionCall("", 0, nullptr));
    EXPECT_FALSE(session.QueueHUDActionCall(nullptr, 0, nullptr));
    EXPECT_EQ(0u, session.GetHUDActionCalls().GetCount());
    ASSERT_TRUE(session.QueueHUDActionCall("HUD.go", 6, arguments));
    // Passes the same six-element array with a count of 1, so the count and not the array decides
    // how much is taken.
    ASSERT_TRUE(session.QueueHUDActionCall("HUD.one", 1, arguments));
    ASSERT_EQ(2u, session.GetHUDActionCalls().GetCount());
    ClientHUDActionCall const &call = session.GetHUDActionCalls()[0];
    EXPECT_EQ(String("HUD.go"), call.sTag);
    // The count stays at the 6 that were passed although only four arguments are kept, so code
    // that walks aArguments must stop at four and not at iArgumentCount.
    EXPECT_EQ(6u, call.iArgumentCount);
    EXPECT_EQ(String("d"), call.aArguments[3]);
    ClientHUDActionCall const &one = session.GetHUDActionCalls()[1];
    EXPECT_EQ(String("a"), one.aArguments[0]);
    EXPECT_TRUE(one.aArguments[1].IsEmpty());
}

namespace {

// What the hook saw. The four vectors run in parallel, one entry per argument, and keep growing
// over several calls until the test assigns a new HookCall.
struct HookCall
{
    int calls = 0;
    std::vector<int> types;
    std::vector<float> numbers;
    std::vector<std::string> texts;
    std::vector<bool> flags;
};

void RecordHook(uint8_t count, KVRX::AIVariable const *arguments, void *user)
{
    auto *seen = static_cast<HookCall *>(user);
    ++seen->calls;
    for (uint32_t i = 0; i < count; ++i) {
        seen->types.push_back(arguments[i].GetType());
        // An argument of another type adds a placeholder (0, an empty text or false), which keeps
        // the same index valid in all four vectors.
        seen->numbers.push_back(arguments[i].IsNumber() ? arguments[i].GetNumberValue() : 0.0f);
        seen->texts.push_back(arguments[i].IsString() ? arguments[i].GetStringValue() : "");
        seen->flags.push_back(arguments[i].IsBoolean() && arguments[i].GetBooleanValue());
    }
}

// A user handler record with the given argument bytes after the handler.
CommandBuffer MakeRecord(char const *model, char const *handler, uint8_t count, Bytes const &arguments)
{
    // The count is written as given and not checked against the argument bytes, which lets a test
    // claim more arguments than the record holds. It must include the handler.
    Bytes body;
    body.push_back(17);
    Put32(body, 0);
    PutCounted(body, model);
    body.push_back(count);
    body.push_back(9);
    PutCounted(body, handler);
    body.insert(body.end(), arguments.begin(), arguments.end());
    CommandBuffer record;
    record.Write_uint16(uint32_t(body.size()));
    record.AddData(uint32_t(body.size()), body.data());
    return record;
}

} // namespace

TEST(ClientGameSessionEvents, HooksSeeConvertedArgumentsAndTheRecordIsStillDeliveredLocally)
{
    ClientGameSession session;
    HookCall seen;
    ASSERT_TRUE(session.InstallCurrentUserEventHook("Menu", "onScore", RecordHook, &seen));

    Bytes arguments;
    arguments.push_back(1), arguments.push_back(1);        // boolean true
    arguments.push_back(2), arguments.push_back(0xfe);     // int8 -2
    arguments.push_back(3), arguments.push_back(200);      // uint8
    arguments.push_back(4), Put16(arguments, 0x8000);      // int16 -32768
    arguments.push_back(5), Put16(arguments, 0xffff);      // uint16
    arguments.push_back(6), Put32(arguments, 0xfffffff6);  // int32 -10
    arguments.push_back(7), Put32(arguments, 0x80000000);  // uint32 2^31
    arguments.push_back(8), Put32(arguments, 0x3fc00000);  // float 1.5
    arguments.push_back(9), PutCounted(arguments, "text"); // string
    arguments.push_back(0);                                // nil
    // Ten arguments and the handler make 11.
    CommandBuffer record = MakeRecord("Menu", "onScore", 11, arguments);
    record.Write_uint8(0xAA); // the next record's first byte

    EXPECT_FALSE(session.OnAIMessageFlush(&record));
    // The flush reports the record as not consumed and puts the cursor back at the start, so the
    // caller can still read it from its first byte.
    EXPECT_EQ(0u, record.GetReadCursorPosition());
    ASSERT_EQ(1, seen.calls);
    // Type 3 is boolean, 1 number, 2 string and 0 nil. All seven numeric wire kinds arrive as
    // plain numbers; the values chosen, 2^31 included, are exact in a float.
    EXPECT_EQ((std::vector<int>{3, 1, 1, 1, 1, 1, 1, 1, 2, 0}), seen.types);
    EXPECT_TRUE(seen.flags[0]);
    EXPECT_EQ((std::vector<float>{0, -2, 200, -32768, 65535, -10, 2147483648.0f, 1.5f, 0, 0}), seen.numbers);
    EXPECT_EQ("text", seen.texts[8]);

    // Another handler, or another model, reaches no hook.
    CommandBuffer other = MakeRecord("Menu", "onOther", 1, {});
    EXPECT_FALSE(session.OnAIMessageFlush(&other));
    EXPECT_EQ(1, seen.calls);
}

TEST(ClientGameSessionEvents, HooksGetAtMostSixtyFourArgumentsAndNeverReadPastTheRecord)
{
    ClientGameSession session;
    HookCall seen;
    ASSERT_TRUE(session.InstallCurrentUserEventHook("M", "h", RecordHook, &seen));
    Bytes many;
    for (int i = 0; i < 70; ++i)
        many.push_back(8), Put32(many, 0x3f800000);
    // The count of 71 is the handler and 70 floats, six more than a hook may receive.
    CommandBuffer record = MakeRecord("M", "h", 71, many);
    EXPECT_FALSE(session.OnAIMessageFlush(&record));
    EXPECT_EQ(64u, seen.types.size());

    // A count larger than the record holds: the missing ones are nil.
    seen = HookCall();
    Bytes two;
    // One float, 2.0, for a count that promises four arguments after the handler.
    two.push_back(8), Put32(two, 0x40000000);
    CommandBuffer shortRecord = MakeRecord("M", "h", 5, two);
    // A reader that stopped at the end of the buffer and not at the record's own length would take
    // this 9.0 as the second argument.
    shortRecord.Write_uint8(8), shortRecord.Write_float(9.0f); // bytes of a following record
    EXPECT_FALSE(session.OnAIMessageFlush(&shortRecord));
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0}), seen.types);
    EXPECT_EQ(2.0f, seen.numbers[0]);
}
