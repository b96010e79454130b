/*
 * Pins down the byte stream in which a HUDAction keeps its commands: a code byte, tagged
 * arguments, and the end mark 255. Some tests write through the command writers and compare the
 * bytes; others put raw bytes in with Fill and check what the readers return and where the cursor
 * stops. Further tests cover the call arguments and registers that runtime values refer to, and
 * the removal of a half-written command when memory runs out. Failing allocations are switched on
 * just around the write under test and off again before the checks.
 */
#include "HUDTestSupport.h"

#include <cstring>
#include <functional>

using namespace Tovarin::EngineCore;

namespace {

using Bytes = std::vector<uint8_t>;
using HUDActionStream = HUDTest::HUDTrees;

// Returns a copy, so a snapshot taken before more writes can still be compared after the stream
// has grown or moved.
Bytes StreamBytes(HUDAction const &action)
{
    return Bytes(action.GetData(), action.GetData() + action.GetSize());
}

// Adds the value's bytes in the machine's own order, as they lie in memory. The value must be at
// least n bytes long.
void Append(Bytes &bytes, void const *value, size_t n)
{
    auto const *at = static_cast<uint8_t const *>(value);
    bytes.insert(bytes.end(), at, at + n);
}

// PushCommandArgument takes its value as an integer, and a number travels as its bit pattern.
// 128.0f becomes 0x43000000; a plain cast would give 128 and a different number on reading.
uintptr_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// An action whose stream is the given bytes, read from the start.
void Fill(HUDAction *action, Bytes const &bytes)
{
    // Raw byte writes are not stopped by the lock that refuses arguments on a new action, so a
    // stream can be cut short or malformed at will.
    for (uint8_t byte : bytes)
        action->Write_uint8(byte);
}

// Counts exact matches of level and whole text over all lines recorded so far, so a test that
// wants the lines of one step clears the log before it.
int CountLines(char level, std::string const &text)
{
    int count = 0;
    for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
        if (line.level == level && line.text == text)
            ++count;
    return count;
}

// Must equal the logged text to the letter. The count of 3 in the test of locked actions guards
// this, since a mismatch would let a count of 0 pass unnoticed.
constexpr char const *kLockedLine = "HUD : Trying to push an argument into a locked action...";

} // namespace

TEST_F(HUDActionStream, WritersLayOutCommandsByteForByte)
{
    HUDAction *action = tree->CreateAction();
    HUDElement *component = tree->CreateElement(HUDElement::kTypeLabel);
    ASSERT_TRUE(action->BeginCommand(HUDAction::kCommandTypeSetOpacity));
    ASSERT_TRUE(action->PushCommandArgument(HUDAction::kArgumentTypePointer, uintptr_t(component)));
    ASSERT_TRUE(action->PushCommandArgument(HUDAction::kArgumentTypeNumber, FloatBits(128.0f)));
    ASSERT_TRUE(action->EndCommand());
    // Code 9, tag 10 with the component's address (8 bytes here), tag 8
    // with 128.0f, the end mark.
    Bytes expected = {9, 10};
    // The address differs from run to run, so it is spliced into the expected bytes instead of
    // being written out.
    uintptr_t const address = uintptr_t(component);
    Append(expected, &address, sizeof(address));
    // 128.0f is 0x43000000, stored with its lowest byte first. The whole command is 1 code byte, 9
    // for the pointer, 5 for the number and 1 end mark, 16 in all.
    Bytes const tail = {8, 0x00, 0x00, 0x00, 0x43, 255};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(StreamBytes(*action), expected);
    EXPECT_EQ(action->GetSize(), 16u);

    // Texts, booleans, runtime values; an unknown kind writes nothing.
    HUDAction *other = tree->CreateAction();
    ASSERT_TRUE(other->BeginCommand(HUDAction::kCommandTypeSetLabelText));
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t("")));
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t("ab")));
    // A value of 0 means no text and is stored as a count of 0. The empty text has a count of 1
    // for its closing zero, so the two stay distinct.
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::kArgumentTypeString, 0));
    // Any value other than zero is stored as 1, so the byte for 7 is 1.
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 7));
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 0));
    // The push still reports success: an unknown kind is skipped and does not spoil the command.
    EXPECT_TRUE(other->PushCommandArgument(HUDAction::ArgumentType(5), 1234));
    EXPECT_TRUE(other->PushCommandRuntimeArgument(HUDAction::kRuntimeValueRegister2));
    EXPECT_TRUE(other->EndCommand());
    // After code 29 come three texts, each tag 9 with a four-byte count that includes the closing
    // zero: 1 for "", 3 for "ab", 0 for none. Then two booleans of tag 1, the runtime value 16
    // under tag 11, and the end mark.
    Bytes const texts = {29, 9, 1, 0, 0, 0, 0, 9, 3, 0, 0,  0,  'a', 'b',
                         0,  9, 0, 0, 0, 0, 1, 1, 1, 0, 11, 16, 255};
    EXPECT_EQ(StreamBytes(*other), texts);
    // The empty text reads back as the empty text, the absent one as none.
    EXPECT_STREQ(other->CommandRead_String(), nullptr); // the code byte is no text
    // The failed read above took just the code byte, so the cursor now stands on the first text's
    // tag.
    EXPECT_STREQ(other->CommandRead_String(), "");
    EXPECT_STREQ(other->CommandRead_String(), "ab");
    EXPECT_EQ(other->CommandRead_String(), nullptr);
    EXPECT_TRUE(other->CommandRead_Boolean());
    EXPECT_FALSE(other->CommandRead_Boolean());
    // Register 2 was never set, so the runtime value that names it has no known type. The unknown
    // read below then steps over its tag and index.
    EXPECT_EQ(other->CommandCheck_Type(), HUDAction::kArgumentTypeUnknown);
    other->CommandRead_Unknown();
    EXPECT_TRUE(other->CommandCheck_EndMark());
    other->CommandRead_EndMark();
    EXPECT_EQ(other->GetReadableSize(), 0u);
}

TEST_F(HUDActionStream, ALockedActionTakesNoArgument)
{
    HUDAction *action = tree->CreateAction();
    // A new action is locked.
    EXPECT_FALSE(action->PushCommandArgument(HUDAction::kArgumentTypeNumber, FloatBits(1.0f)));
    EXPECT_FALSE(action->PushCommandRuntimeArgument(HUDAction::kRuntimeValueCurrentUser));
    EXPECT_TRUE(action->IsEmpty());
    ASSERT_TRUE(action->BeginCommand(HUDAction::kCommandTypeSleep));
    ASSERT_TRUE(action->PushCommandArgument(HUDAction::kArgumentTypeNumber, FloatBits(10.0f)));
    ASSERT_TRUE(action->EndCommand());
    // Seven bytes: the code, the number's tag and four bytes, and the end mark.
    Bytes const closed = StreamBytes(*action);
    // After the end mark it is locked again; each refused push says so once.
    EXPECT_FALSE(action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 1));
    EXPECT_EQ(StreamBytes(*action), closed);
    // Two pushes on the new action and one after the end mark were refused, giving three lines.
    EXPECT_EQ(CountLines('M', kLockedLine), 3);
    for (auto const &line : Lines()) {
        if (line.text == kLockedLine) {
            EXPECT_EQ(line.category, 5);
        }
    }
    // An end mark with no command open is still written.
    EXPECT_TRUE(action->EndCommand());
    EXPECT_EQ(action->GetSize(), closed.size() + 1);
}

TEST_F(HUDActionStream, ACommandThatCannotGrowIsTakenBackOut)
{
    HUDAction *action = tree->CreateAction();
    // Nothing to grow into at all.
    Memory::FailAllocations(1);
    // A new stream has no room, so even the code byte needs an allocation. On failure the command
    // must not count as open.
    EXPECT_FALSE(action->BeginCommand(HUDAction::kCommandTypeSleep));
    Memory::FailAllocations(0);
    EXPECT_TRUE(action->IsEmpty());
    EXPECT_FALSE(action->IsCommandOpen());

    ASSERT_TRUE(action->BeginCommand(HUDAction::kCommandTypeSleep));
    ASSERT_TRUE(action->PushCommandArgument(HUDAction::kArgumentTypeNumber, FloatBits(10.0f)));
    ASSERT_TRUE(action->EndCommand());
    Bytes const before = StreamBytes(*action);
    // The text has to be longer than the spare room of the stream. A short one might fit without
    // allocating, and the failure would not be met.
    std::string const longText(4000, 'x');
    ASSERT_TRUE(action->BeginCommand(HUDAction::kCommandTypeSetLabelText));
    // This argument is written successfully first, so taking the command back has to remove the
    // code and the boolean too, not just the text that failed.
    ASSERT_TRUE(action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 1));
    Memory::FailAllocations(1);
    EXPECT_FALSE(action->PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t(longText.c_str())));
    // Memory is available again before the next pushes, so their refusal comes from the abandoned
    // command and not from another failed allocation.
    Memory::FailAllocations(0);
    Lines().clear();
    // The rest of the command is refused without a locked-action line, and
    // its end mark is not written: the stream is as before the command.
    EXPECT_FALSE(action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 1));
    EXPECT_FALSE(action->EndCommand());
    EXPECT_EQ(StreamBytes(*action), before);
    EXPECT_EQ(CountLines('M', kLockedLine), 0);
    // The next command is written as usual.
    EXPECT_TRUE(action->BeginCommand(HUDAction::kCommandTypeRestart));
    EXPECT_TRUE(action->EndCommand());
    // A command without arguments is its code and its end mark, two bytes.
    EXPECT_EQ(action->GetSize(), before.size() + 2);
}

// Streams written byte by byte: reads stay inside them, whatever they hold.
TEST_F(HUDActionStream, ReadsPastTheEndGiveNeutralValuesAndNeverWrap)
{
    struct Case
    {
        char const *what;
        Bytes bytes;
        // Picks the reader. Texts and pointers are checked for null in the switch and leave the
        // result at 0, so their rows expect 0.0f.
        char read; // 'b', 'n', 's', 'p'
        float expected;
        uint32_t cursorAfter;
    };
    // A value cut short moves the cursor to the end of the stream. A reader given another known
    // kind still steps over the whole argument: the text of count 2 takes 1 + 4 + 2 = 7 bytes,
    // leaving the 8 unread. An unknown tag has no known length, so one byte is taken. The number
    // read as a boolean is -1.0f and gives false, so a negative number does not count as true.
    Case const cases[] = {
        {"a whole number", {8, 0x00, 0x00, 0x80, 0x3F}, 'n', 1.0f, 5},
        {"a number cut short", {8, 0x00, 0x00}, 'n', 0.0f, 3},
        {"a boolean cut short", {1}, 'b', 0.0f, 1},
        {"a text whose count runs past the end", {9, 200, 0, 0, 0, 'a', 0}, 's', 0.0f, 7},
        {"a text without its zero", {9, 2, 0, 0, 0, 'a', 'b'}, 's', 0.0f, 7},
        {"a pointer cut short", {10, 1, 2, 3}, 'p', 0.0f, 4},
        {"a runtime value cut short", {11}, 'n', 0.0f, 1},
        {"a number read from a text", {9, 2, 0, 0, 0, 'a', 0, 8}, 'n', 0.0f, 7},
        {"a boolean read from a number", {8, 0x00, 0x00, 0x80, 0xBF}, 'b', 0.0f, 5},
        {"a number read from a boolean", {1, 1}, 'n', 1.0f, 2},
        {"an unknown tag alone", {77, 8, 0, 0, 0x80, 0x3F}, 'n', 0.0f, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        HUDAction *action = tree->CreateAction();
        Fill(action, c.bytes);
        float got = 0.0f;
        switch (c.read) {
        case 'b':
            got = action->CommandRead_Boolean() ? 1.0f : 0.0f;
            break;
        case 'n':
            got = action->CommandRead_Number();
            break;
        case 's':
            EXPECT_EQ(action->CommandRead_String(), nullptr);
            break;
        default:
            EXPECT_EQ(action->CommandRead_Pointer(), nullptr);
            break;
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(action->GetReadCursorPosition(), c.cursorAfter);
        tree->DestroyAction(action);
    }

    // At the end every read is neutral and the cursor stays there.
    HUDAction *action = tree->CreateAction();
    // One whole number of five bytes; after the first read the cursor is at 5, and the reads that
    // follow must leave it there.
    Fill(action, {8, 0x00, 0x00, 0x80, 0x3F});
    EXPECT_EQ(action->CommandRead_Number(), 1.0f);
    EXPECT_EQ(action->CommandRead_Number(), 0.0f);
    EXPECT_FALSE(action->CommandRead_Boolean());
    EXPECT_EQ(action->CommandRead_String(), nullptr);
    EXPECT_EQ(action->CommandRead_Pointer(), nullptr);
    action->CommandRead_Unknown();
    action->CommandRead_EndMark();
    EXPECT_EQ(action->CommandCheck_Type(), HUDAction::kEndMark);
    EXPECT_EQ(action->GetReadCursorPosition(), 5u);
}

TEST_F(HUDActionStream, AnEndMarkReadSkipsArgumentsTheCommandLeftUnread)
{
    HUDAction *action = tree->CreateAction();
    // Two arguments, one of them holding 255 in its payload, then the end
    // mark and the next command's code.
    Fill(action, {8, 0xFF, 0xFF, 0x00, 0x00, 9, 2, 0, 0, 0, 0xFF, 0, 255, 13});
    // Looking for the next 255 byte would stop inside the number, at index 1. The arguments have
    // to be skipped by their tags and lengths instead.
    action->CommandRead_EndMark();
    // The number takes 5 bytes, the text 7 and the mark 1, so the cursor rests on the next
    // command's code.
    EXPECT_EQ(action->GetReadCursorPosition(), 13u);
}

// A reader that meets the end mark (an argument the writer left out) gives
// its neutral value and leaves the mark: only the end-mark read takes it,
// and the next command's code comes next.
TEST_F(HUDActionStream, AReadAtTheEndMarkLeavesItToItsCommand)
{
    // One entry per kind of reader; each lambda checks its own neutral value, and the loop checks
    // the cursor they share.
    std::function<void(HUDAction *)> const reads[] = {
        [](HUDAction *a) { EXPECT_FALSE(a->CommandRead_Boolean()); },
        [](HUDAction *a) { EXPECT_EQ(a->CommandRead_Number(), 0.0f); },
        [](HUDAction *a) { EXPECT_EQ(a->CommandRead_String(), nullptr); },
        [](HUDAction *a) { EXPECT_EQ(a->CommandRead_Pointer(), nullptr); },
        [](HUDAction *a) { a->CommandRead_Unknown(); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE(i);
        HUDAction *action = tree->CreateAction();
        // If a reader took the mark, the end-mark read would start at the 9 and swallow the
        // following command's bytes.
        Fill(action, {255, 9, 10});
        reads[i](action);
        EXPECT_EQ(action->GetReadCursorPosition(), 0u);
        action->CommandRead_EndMark();
        EXPECT_EQ(action->GetReadCursorPosition(), 1u);
        tree->DestroyAction(action);
    }
}

TEST_F(HUDActionStream, CheckTypeNamesTheNextArgumentWithoutConsumingIt)
{
    HUDAction *action = tree->CreateAction();
    // Runtime value 8 refers to call argument 1 and 14 to register 0. Their neighbours 7 and 15
    // stay unset and give type 0.
    action->CallArgumentSet_Number(1, 2.5f);
    action->RegisterSet_String(0, "r");
    struct Case
    {
        Bytes bytes;
        uint8_t expected;
    };
    // Plain tags map to one of the types, so 2, 7 and 8 all count as numbers. An empty stream
    // answers 255, the same as an end mark. Tags without a type, such as 40, come back as
    // themselves, and a runtime value whose index has no type here, such as 1 or 200, gives its
    // tag 11.
    Case const cases[] = {
        {{1, 0}, 1},          {{2, 5}, 2},
        {{7, 0, 0, 0, 0}, 2}, {{8, 0, 0, 0, 0}, 2},
        {{9, 0, 0, 0, 0}, 3}, {{10, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {{255}, 255},         {{}, 255},
        {{40}, 40},           {{11, 3}, 2},
        {{11, 4}, 2},         {{11, 11}, 2},
        {{11, 12}, 2},        {{11, 18}, 2},
        {{11, 19}, 2},        {{11, 5}, 4},
        {{11, 6}, 4},         {{11, 13}, 4},
        {{11, 7}, 0},         {{11, 8}, 2},
        {{11, 14}, 3},        {{11, 15}, 0},
        {{11, 1}, 11},        {{11, 2}, 11},
        {{11, 20}, 11},       {{11, 200}, 11},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Emptying the stream keeps the call arguments and registers set above, which the rows for
        // 8 and 14 rely on. Moving the cursor back by its own position puts it at byte 0 for the
        // new bytes.
        action->Empty(false);
        action->DecReadCursorPosition(action->GetReadCursorPosition());
        Fill(action, c.bytes);
        EXPECT_EQ(action->CommandCheck_Type(), c.expected);
        EXPECT_EQ(action->GetReadCursorPosition(), 0u);
    }
}

TEST_F(HUDActionStream, RuntimeValuesReadCallArgumentsAndRegistersByKind)
{
    HUDAction *action = tree->CreateAction();
    // The pushes below fill slots 0 to 3 in order, which runtime values 7 to 10 read. Value 17
    // reads register 3, and 14 reads register 0, left unset.
    action->ClearCallArguments();
    action->PushCallArgumentString("text");
    action->PushCallArgumentNumber(4.5f);
    action->PushCallArgumentBoolean(true);
    action->PushCallArgumentPointer(action);
    action->RegisterSet_Number(3, -2.0f);
    struct Case
    {
        uint8_t value;
        float number;
        char const *text;
        bool boolean;
    };
    // Stored values are not converted between kinds: 4.5 gives neither a text nor true, and true
    // gives no number. A reader of another kind gets its neutral value.
    Case const cases[] = {
        {7, 0.0f, "text", false},   {8, 4.5f, nullptr, false},   {9, 0.0f, nullptr, true},
        {10, 0.0f, nullptr, false}, {17, -2.0f, nullptr, false}, {14, 0.0f, nullptr, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.value));
        action->Empty(false);
        action->DecReadCursorPosition(action->GetReadCursorPosition());
        // The same runtime value is written four times, because each of the four reads consumes
        // its two bytes.
        Fill(action, {11, c.value, 11, c.value, 11, c.value, 11, c.value});
        EXPECT_EQ(action->CommandRead_Number(), c.number);
        char const *text = action->CommandRead_String();
        EXPECT_STREQ(text != nullptr ? text : "(none)", c.text != nullptr ? c.text : "(none)");
        EXPECT_EQ(action->CommandRead_Boolean(), c.boolean);
        // Pointers given as call arguments are never handed back.
        EXPECT_EQ(action->CommandRead_Pointer(), nullptr);
    }
    // The slot does know that it holds a pointer, so the null above is a refusal to hand it out
    // and not an empty slot.
    EXPECT_EQ(action->CallArgumentGet_Type(3), HUDAction::kArgumentTypePointer);
}

TEST_F(HUDActionStream, CallArgumentsFillInOrderAndNeverPastFourSlots)
{
    HUDAction *action = tree->CreateAction();
    // All four slots are filled first, so that after clearing and pushing two, slots 2 and 3 would
    // show a type left over from here.
    for (uint32_t i = 0; i < 4; ++i)
        action->PushCallArgumentNumber(float(i + 1));
    // Set before the call arguments are cleared, and checked further down: clearing them leaves
    // the registers alone.
    action->RegisterSet_Number(0, 9.0f);
    action->ClearCallArguments();
    action->PushCallArgumentBoolean(true);
    action->PushCallArgumentString("two");
    EXPECT_EQ(action->GetCallArgumentCount(), 2u);
    EXPECT_EQ(action->CallArgumentGet_Type(0), HUDAction::kArgumentTypeBoolean);
    EXPECT_TRUE(action->CallArgumentGet_Boolean(0));
    EXPECT_STREQ(action->CallArgumentGet_String(1), "two");
    EXPECT_EQ(action->CallArgumentGet_Type(2), HUDAction::kArgumentTypeUnknown);
    EXPECT_EQ(action->CallArgumentGet_Type(3), HUDAction::kArgumentTypeUnknown);

    // A fifth push and register indexes above 3 change nothing.
    action->PushCallArgumentNumber(3.0f);
    action->PushCallArgumentNumber(4.0f);
    Lines().clear();
    action->PushCallArgumentNumber(5.0f);
    action->RegisterSet_Number(4, 1.0f);
    action->CallArgumentSet_String(7, "x");
    EXPECT_EQ(action->GetCallArgumentCount(), 4u);
    EXPECT_EQ(action->CallArgumentGet_Number(3), 4.0f);
    EXPECT_EQ(action->RegisterGet_Number(0), 9.0f);
    EXPECT_EQ(action->RegisterGet_Type(4), HUDAction::kArgumentTypeUnknown);
    // One warning each for the fifth push, register 4 and call argument 7. Asking for the type of
    // register 4 happened before this count and added none.
    EXPECT_EQ(Warnings().size(), 3u);

    // Unknown empties a register's value; a call argument only loses its type.
    action->RegisterSet_Unknown(0);
    EXPECT_EQ(action->RegisterGet_Type(0), HUDAction::kArgumentTypeUnknown);
    EXPECT_EQ(action->RegisterGet_Number(0), 0.0f);
}

TEST_F(HUDActionStream, PrepareCallRewindsOnlyAnActionWithCommands)
{
    HUDAction *action = tree->CreateAction();
    action->SetPaused(true);
    // With no commands the call is refused before anything is changed, so the pause stays. With
    // commands it also lifts the pause and rewinds.
    EXPECT_FALSE(action->PrepareCall());
    EXPECT_TRUE(action->IsPaused());
    Fill(action, {1, 255});
    action->IncReadCursorPosition(1);
    EXPECT_TRUE(action->PrepareCall());
    EXPECT_FALSE(action->IsPaused());
    EXPECT_EQ(action->GetReadCursorPosition(), 0u);

    // A copy carries the stream, its position, the values and the state.
    action->IncReadCursorPosition(1);
    // The cursor, a register and a call argument are all moved off their starting state, so that a
    // member left out of the copy would show.
    action->RegisterSet_String(2, "kept");
    action->PushCallArgumentNumber(3.0f);
    // Made outside the tree, so the tree it reports below can come from the assignment alone.
    HUDAction copy;
    copy = *action;
    EXPECT_EQ(StreamBytes(copy), StreamBytes(*action));
    EXPECT_EQ(copy.GetReadCursorPosition(), 1u);
    EXPECT_STREQ(copy.RegisterGet_String(2), "kept");
    EXPECT_EQ(copy.CallArgumentGet_Number(0), 3.0f);
    EXPECT_EQ(copy.GetCallArgumentCount(), 1u);
    EXPECT_EQ(copy.GetTree(), tree);
}

TEST_F(HUDActionStream, RuntimeValuesOfTheTreeReadItsPointsAndUser)
{
    HUDAction *action = tree->CreateAction();
    // These fractions are exact in binary, and so are their thousandths: 0.125 gives 125 and -0.75
    // gives -750. That lets the test compare with EXPECT_EQ.
    tree->SetCursorPosition(Vector2(0.25f, -0.5f));
    tree->SetLastClickedPoint(Vector2(0.125f, -0.75f));
    struct Case
    {
        uint8_t value;
        float number;
    };
    // The last clicked point in thousandths, the cursor as it is; values
    // without a number give 0.
    Case const cases[] = {{3, 125.0f}, {4, -750.0f}, {11, 0.25f}, {12, -0.5f}, {18, 0.0f}, {19, 0.0f},
                          {1, 0.0f},   {2, 0.0f},    {5, 0.0f},   {13, 0.0f},  {20, 0.0f}};
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.value));
        action->Empty(false);
        action->DecReadCursorPosition(action->GetReadCursorPosition());
        // Written twice: the number read consumes the first, the pointer read the second.
        Fill(action, {11, c.value, 11, c.value});
        EXPECT_EQ(action->CommandRead_Number(), c.number);
        // Without a user no value names an object.
        EXPECT_EQ(action->CommandRead_Pointer(), nullptr);
    }
}

// Every writer reports a failure to grow, and takes its whole command back
// out: the stream is filled to its capacity first, so that the write must
// grow it.
TEST_F(HUDActionStream, EveryWriterReportsFailedGrowth)
{
    struct Case
    {
        char const *what;
        // Performs one write on an action with an open command and returns what the writer
        // reported.
        std::function<bool(HUDAction *)> write;
    };
    Case const cases[] = {
        {"boolean", [](HUDAction *a) { return a->PushCommandArgument(HUDAction::kArgumentTypeBoolean, 1); }},
        {"number", [](HUDAction *a) { return a->PushCommandArgument(HUDAction::kArgumentTypeNumber, 0); }},
        {"text",
         [](HUDAction *a) { return a->PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t("t")); }},
        {"pointer", [](HUDAction *a) { return a->PushCommandArgument(HUDAction::kArgumentTypePointer, 1); }},
        {"runtime value",
         [](HUDAction *a) { return a->PushCommandRuntimeArgument(HUDAction::kRuntimeValueRegister0); }},
        {"end mark", [](HUDAction *a) { return a->EndCommand(); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        HUDAction *action = tree->CreateAction();
        ASSERT_TRUE(action->BeginCommand(HUDAction::kCommandTypeSetCheckState));
        // Allocation still works here, so growth during the filling is allowed. The loop ends when
        // no byte is spare, so even the one-byte end mark has to allocate.
        while (action->GetSize() < action->GetCapacity())
            ASSERT_TRUE(action->PushCommandRuntimeArgument(HUDAction::kRuntimeValueRegister0));
        Memory::FailAllocations(1);
        bool const written = c.write(action);
        Memory::FailAllocations(0);
        EXPECT_FALSE(written);
        // The arguments used as filling belong to the same command, so taking it back leaves the
        // stream empty.
        EXPECT_TRUE(action->IsEmpty());
        // The abandoned command's end mark is refused, also when the failed write was itself the
        // end mark. Memory is available again by now, so this is not a second failed allocation.
        EXPECT_FALSE(action->EndCommand());
        tree->DestroyAction(action);
    }
}
