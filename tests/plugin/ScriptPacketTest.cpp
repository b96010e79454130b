// Script message packets: bytes worked by hand for the encoder, and the
// decoder's answers to whole, short, long and malformed packets.

#include "KessumTestSupport.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/net/MessageTypes.h"
#include "plugin/net/ScriptPacket.h"

#include <cstring>
#include <vector>

namespace ScriptPacketTests {

using namespace KessumTestSupport;
using Bytes = std::vector<unsigned char>;

// Made-up addresses that serve only to tell two objects apart; the tests compare them and never
// follow them.
void *PlayerHandle() { return reinterpret_cast<void *>(uintptr_t(7)); }
void *CrateHandle() { return reinterpret_cast<void *>(uintptr_t(8)); }

// The registry as a game sees it after the internal types: "Hit" gets id 9,
// "7" id 10.
class KessumScriptPacket : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        // The registry outlasts a test, and ids follow the order of registration. Starting from
        // empty, the eight internal names take 1 to 8, which the bytes expected below depend on.
        MessageTypes::Reset();
        for (int i = 1; i <= 8; ++i)
            MessageTypes::Register(("_Internal" + std::to_string(i)).c_str(), "");
        // A failed assertion in SetUp keeps the test body from running, so no test goes on with
        // wrong ids.
        ASSERT_EQ(MessageTypes::Register("Hit", "Game"), 9);
        ASSERT_EQ(MessageTypes::Register("7", "Game"), 10);
        KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
        // True only for the player's handle asked about "Player"; the crate therefore counts as an
        // object that cannot be sent.
        api->object_hasAIModel = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
            r[0] = KVRX::AIVariable(a[0].GetHandleValue() == PlayerHandle() && Text(a[1]) == "Player");
            return 1;
        };
        api->object_getAIVariable = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
            EXPECT_EQ(Text(a[1]), "Player");
            EXPECT_EQ(Text(a[2]), "Index");
            // Given as text on purpose: the encoder has to turn "3" into the float 3.0,
            // 0x40400000, before it can be sent under the number tag.
            r[0] = KVRX::AIVariable("3");
            return 1;
        };
    }
    void TearDown() override
    {
        MessageTypes::Reset();
        KessumTest::TearDown();
    }

    Bytes Encode(std::vector<KVRX::AIVariable> const &values, KVRX::AIVariable const &type)
    {
        // Starts at a value no case here expects, so the check for 0 after a refusal proves that
        // the encoder wrote the length itself.
        uint32_t length = 99;
        unsigned char const *data = EncodeScriptPacket(values.data(), int(values.size()), type, length);
        if (data == nullptr) {
            EXPECT_EQ(length, 0u);
            // An empty result can only mean a refusal, because even a message without values takes
            // three bytes.
            return {};
        }
        EXPECT_EQ(data, ByteArrayStream::GetPayloadBuffer());
        // The encoder returns the shared payload buffer, so the bytes are copied out before
        // another call can overwrite them.
        return Bytes(data, data + length);
    }
};

// A packet is the id in two bytes, low byte first, a count byte and one record per value. Tag 0 is
// nil with no data, 1 a float of four bytes, 2 a text with its closing zero and 3 a boolean in one
// byte. The four values here take 3 + 1 + 5 + 5 + 2 = 16 bytes.
TEST_F(KessumScriptPacket, EncodesEachTagAsWorkedByHand)
{
    // 1.5f is 0x3FC00000.
    Bytes const expected = {9, 0, 4, 0, 1, 0x00, 0x00, 0xC0, 0x3F, 2, 'a', 'b', 'c', 0, 3, 1};
    KVRX::AIVariable const values[] = {KVRX::AIVariable(), KVRX::AIVariable(1.5f), KVRX::AIVariable("abc"),
                                       KVRX::AIVariable(true)};
    EXPECT_EQ(Encode(std::vector<KVRX::AIVariable>(values, values + 4), KVRX::AIVariable("Hit")), expected);
    // No values: three bytes. A number type is looked up by its "%g" text.
    EXPECT_EQ(Encode({}, KVRX::AIVariable("Hit")), (Bytes{9, 0, 0}));
    EXPECT_EQ(Encode({KVRX::AIVariable(false)}, KVRX::AIVariable(7.0f)), (Bytes{10, 0, 1, 3, 0}));
    // A "Player" object travels as its "Index" (here the text 3).
    EXPECT_EQ(Encode({KVRX::AIVariable(PlayerHandle())}, KVRX::AIVariable("Hit")),
              (Bytes{9, 0, 1, 1, 0x00, 0x00, 0x40, 0x40}));
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumScriptPacket, RefusesWhatCannotBeSent)
{
    struct Case
    {
        char const *name;
        std::vector<KVRX::AIVariable> values;
        KVRX::AIVariable type;
        char const *line;
    };
    // Every refusal names its cause. Value indexes count from 0, so the crate, second in its list,
    // is reported as index 1. The case of 256 values is one more than the count byte can hold.
    std::vector<Case> const cases = {
        {"unknown type", {}, KVRX::AIVariable("Miss"), "W KM: EncodeScriptPacket: unknown message type: Miss"},
        {"nil type", {}, KVRX::AIVariable(), "W KM: EncodeScriptPacket: message type is not a name (type=0)"},
        {"boolean type", {}, KVRX::AIVariable(true), "W KM: EncodeScriptPacket: message type is not a name (type=3)"},
        {"other handle",
         {KVRX::AIVariable(1.0f), KVRX::AIVariable(CrateHandle())},
         KVRX::AIVariable("Hit"),
         "W KM: EncodeScriptPacket: handles except Player cannot be serialized (index=1; msg=Hit)"},
        {"256 values", std::vector<KVRX::AIVariable>(256), KVRX::AIVariable("Hit"),
         "W KM: EncodeScriptPacket: too many values: 256 (msg=Hit)"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Engine().aLog.clear();
        EXPECT_TRUE(Encode(c.values, c.type).empty());
        // Compares the whole log, so a second warning would fail the case as surely as a wrong
        // one.
        EXPECT_EQ(Log(), std::vector<std::string>{c.line});
    }
    // 255 values fit the count byte: nil records of one byte each.
    EXPECT_EQ(Encode(std::vector<KVRX::AIVariable>(255), KVRX::AIVariable("Hit")).size(), 3u + 255u);
}

TEST_F(KessumScriptPacket, RefusesAMessageLargerThanTheBuffer)
{
    // Two texts of 2,000 bytes fit (3 + 2 * 2,002 bytes); a third does not.
    std::string const text(2000, 'x');
    std::vector<KVRX::AIVariable> values(2, KVRX::AIVariable(text.c_str()));
    EXPECT_EQ(Encode(values, KVRX::AIVariable("Hit")).size(), 4007u);
    // The third text would bring the message to 4,007 + 2,002 = 6,009 bytes. The stream reports
    // the overflow first, then the encoder adds the index of the value and the message name.
    values.push_back(KVRX::AIVariable(text.c_str()));
    Engine().aLog.clear();
    EXPECT_TRUE(Encode(values, KVRX::AIVariable("Hit")).empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"W KM: ByteArrayStream: writing too much data",
                                               "W KM: EncodeScriptPacket: message does not fit the packet (index=2; "
                                               "msg=Hit)"}));
}

// Model and handler are copied, but texts in aValues still point into the packet, so the bytes
// given to Decode must outlive this object.
struct Decoded
{
    bool bOK = false;
    std::string sModel;
    std::string sHandler;
    std::vector<KVRX::AIVariable> aValues;
};

// Takes the bytes by non-const reference because the decoder may write into them, and because a
// copy would leave the decoded texts pointing at freed memory.
Decoded Decode(Bytes &bytes)
{
    Decoded out;
    KVRX::AIVariable model, handler;
    out.bOK = DecodeScriptPacket(bytes.data(), uint32_t(bytes.size()), model, handler, out.aValues);
    out.sModel = Text(model);
    out.sHandler = Text(handler);
    return out;
}

TEST_F(KessumScriptPacket, DecodesWhatTheEncoderBuilt)
{
    KVRX::AIVariable const values[] = {KVRX::AIVariable(), KVRX::AIVariable(1.5f), KVRX::AIVariable("abc"),
                                       KVRX::AIVariable(true)};
    Bytes bytes = Encode(std::vector<KVRX::AIVariable>(values, values + 4), KVRX::AIVariable("Hit"));
    Decoded const d = Decode(bytes);
    ASSERT_TRUE(d.bOK);
    // The model is the second argument of Register, and the handler is the message name behind
    // "onRcv".
    EXPECT_EQ(d.sModel, "Game");
    EXPECT_EQ(d.sHandler, "onRcvHit");
    ASSERT_EQ(d.aValues.size(), 4u);
    EXPECT_TRUE(d.aValues[0].IsNil());
    EXPECT_TRUE(d.aValues[1].IsNumber());
    EXPECT_EQ(d.aValues[1].GetNumberValue(), 1.5f);
    EXPECT_STREQ(d.aValues[2].GetStringValue(), "abc");
    // The text points into the received bytes.
    EXPECT_EQ(reinterpret_cast<unsigned char const *>(d.aValues[2].GetStringValue()), bytes.data() + 10);
    EXPECT_TRUE(d.aValues[3].IsBoolean());
    EXPECT_TRUE(d.aValues[3].GetBooleanValue());
    EXPECT_TRUE(Log().empty());

    // A packet of only the header is valid: a count of 0 gives success with an empty list, not a
    // refusal.
    Bytes empty = {9, 0, 0};
    Decoded const none = Decode(empty);
    EXPECT_TRUE(none.bOK);
    EXPECT_TRUE(none.aValues.empty());
}

TEST_F(KessumScriptPacket, TextWithoutTerminatorIsCutBeforeTheLastByte)
{
    // The text runs to the end of the packet without a zero. The decoder puts one over the last
    // byte, so 'c' is lost, but all 7 bytes are used up and the size check passes.
    Bytes bytes = {9, 0, 1, 2, 'a', 'b', 'c'};
    Decoded const d = Decode(bytes);
    ASSERT_TRUE(d.bOK);
    EXPECT_STREQ(d.aValues[0].GetStringValue(), "ab");
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(KessumScriptPacket, MalformedPacketsAreRefusedWithTheirLines)
{
    std::string const shortRead = "W KM: ByteArrayStream: reading beyond input data";
    struct Case
    {
        char const *name;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    // A short read still advances the read count by the full size asked for, which is why "read"
    // can exceed "has": the cut float counts 3 + 1 + 4 = 8 against 6 bytes. A failed read of the
    // id yields 0, which is no valid type. An unknown id or tag ends decoding at once, without a
    // line about the size.
    std::vector<Case> const cases = {
        {"one byte", {9}, {shortRead, "W KM: DecodeScriptPacket: invalid message type: 0"}},
        {"unknown id", {11, 0, 0}, {"W KM: DecodeScriptPacket: invalid message type: 11"}},
        {"unknown tag", {9, 0, 2, 0, 4}, {"W KM: DecodeScriptPacket: invalid var type: 4"}},
        {"trailing byte",
         {9, 0, 1, 3, 1, 0},
         {"W KM: DecodeScriptPacket: packet size mismatch; has=6; read=5 (onRcvHit)"}},
        {"count without values",
         {9, 0, 2, 0},
         {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=4; read=5 (onRcvHit)"}},
        {"missing count", {9, 0}, {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=2; read=3 (onRcvHit)"}},
        {"float cut short",
         {9, 0, 1, 1, 0, 0},
         {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=6; read=8 (onRcvHit)"}},
        {"boolean without its byte",
         {9, 0, 1, 3},
         {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=4; read=5 (onRcvHit)"}},
        {"text tag as the last byte",
         {9, 0, 1, 2},
         {shortRead, "W KM: DecodeScriptPacket: packet size mismatch; has=4; read=5 (onRcvHit)"}},
    };
    // Copied on purpose: the list is const, while Decode needs bytes it may change.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        Engine().aLog.clear();
        EXPECT_FALSE(Decode(c.bytes).bOK);
        EXPECT_EQ(Log(), c.lines);
    }
}

} // namespace ScriptPacketTests
