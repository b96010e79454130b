/*
 * Checks the QMBIN frame code: splitting a byte stream that arrives in pieces, writing frames, and
 * searching for a marker. The splitting test is table driven: bytes from the builders in
 * QMBINTestFrames.h pass through a Buffer into QMBINFrameSplitter::Split, and a recording sink
 * turns the results into short strings. What Split does not consume stays in the Buffer for the
 * next read.
 */
#include "QMBINTestFrames.h"

#include "client/network/QMBINFrame.h"
#include "foundation/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QMBINTest;
using Tovarin::ClientCore::QMBINFrame;
using Tovarin::ClientCore::QMBINFrameHeader;
using Tovarin::ClientCore::QMBINFrameSplitter;
using Tovarin::EngineCore::Buffer;

namespace {

// Keeps text copies because the frame pointer leads into the pending Buffer, which the test
// changes after each Split.
struct RecordingSink : QMBINFrameSplitter::Sink
{
    std::vector<std::string> aFrames;
    std::vector<std::string> aReasons;

    void OnFrame(QMBINFrameHeader const &header, unsigned char const *frame) override
    {
        std::string const marker(reinterpret_cast<char const *>(frame), 4);
        aFrames.push_back(marker + ":" + header.cKind + ":" + std::to_string(header.iWordA) + ":" +
                          std::to_string(header.iWordB) + ":" + std::to_string(header.iLength));
    }
    void OnMalformedFrame(QMBINFrameHeader const &, char const *reason) override
    {
        aReasons.push_back(reason);
    }
};

// Builds the text that RecordingSink::OnFrame records for the same frame, so the two formats must
// change together. The marker must be at offset 0.
std::string Describe(std::string const &frame)
{
    QMBINFrameHeader header;
    auto const *bytes = reinterpret_cast<unsigned char const *>(frame.data());
    QMBINFrame::ReadHeader(bytes, uint32_t(frame.size()), 0, header);
    return frame.substr(0, 4) + ":" + header.cKind + ":" + std::to_string(header.iWordA) + ":" +
           std::to_string(header.iWordB) + ":" + std::to_string(header.iLength);
}

std::string const kPing = Control(QMBINFrame::eCodePing, 7);
std::string const kJoin = Control(QMBINFrame::eCodeJoinSession, 6, [] {
    std::string p;
    PutU32(p, 0xABCD);
    PutString(p, "Default");
    return p;
}());
std::string const kMessage =
    Frame('M', 6, 9, Record(17, 9, "Car", "onHit", Arguments().Number(2.5f).Text("left").Boolean(true)));
std::string const kBroadcast =
    Frame('B', 6, 0x1234, Record(34, 0x1234, "Car", "onHorn"), QMBINFrame::kMarkerServer);
// The first payload word equals the number of data bytes after the two words, 4 for "abcd".
std::string const kStream = [] {
    std::string p;
    PutU32(p, 4);
    PutU32(p, (1u << 16) | 8000);
    return Frame('N', 6, 0, p + "abcd");
}();

// Overwrites the leading u16 size, low byte first, and leaves the body alone: 200 becomes C8 00.
// The record is passed by value, so the caller's keeps its true size.
std::string WithRecordSize(std::string record, uint32_t size)
{
    record[0] = char(size & 0xFF);
    record[1] = char(size >> 8);
    return record;
}

struct SplitCase
{
    char const *sName;
    std::vector<std::string> aReads;
    char const *sOwnMarker;
    std::vector<std::string> aExpected;
    size_t iMalformed;
    // Bytes still pending after the last read: an unfinished frame or a possible marker start. The
    // rejected cases expect 0.
    uint32_t iLeft;
};

std::vector<SplitCase> SplitCases()
{
    std::string const record = Record(17, 9, "Car", "onHit", Arguments().Number(1.0f));
    std::string twoArguments = record;
    // Offset 15 is the count byte: 2 size, 1 type, 4 target, 4 model length, 4 for "Car" and its
    // terminator. It held 2, as the handler name counts as one.
    twoArguments[2 + 1 + 4 + 4 + 4] = 3; // claims a third argument
    std::string pointerTag = Record(17, 9, "Car", "onHit", Arguments().Raw(11, std::string(8, '\x11')));
    std::string longString = Record(17, 9, "Car", "onHit");
    longString[2 + 1 + 4] = char(0xF0); // the model name's count runs past the record
    std::string unterminated = Record(17, 9, "Car", "onHit", Arguments().Text("x"));
    // The last byte was the zero ending "x"; the lengths still agree, so they cannot reveal the
    // damage.
    unterminated.back() = 'y';
    std::string badStream;
    PutU32(badStream, 9);
    PutU32(badStream, 8000);
    badStream += "abcd";
    std::string oversized = Frame('S', 1, 256, "");
    // The length field is at offset 5, after marker and kind. No such payload follows, so the
    // frame must be refused from its header; waiting for the rest would hold back the ping behind
    // it.
    QMBINFrame::WriteUInt32At(reinterpret_cast<unsigned char *>(oversized.data()) + 5,
                              QMBINFrame::kMaxControlPayload + 1);
    std::string const join = kJoin;

    // Cuts count from a 17-byte header. The three-read message is cut inside its marker and two
    // bytes into its payload; 25 bytes of the join hold 8 of its 16 payload bytes. A ping after a
    // rejected frame shows that splitting resumes.
    return {
        {"one frame", {kPing}, "SMN3", {Describe(kPing)}, 0, 0},
        {"split across three reads",
         {kMessage.substr(0, 3), kMessage.substr(3, 16), kMessage.substr(19)},
         "SMN3",
         {Describe(kMessage)},
         0,
         0},
        {"two frames in one read", {kPing + kJoin}, "SMN3", {Describe(kPing), Describe(kJoin)}, 0, 0},
        {"second frame split",
         {kPing + join.substr(0, 20), join.substr(20)},
         "SMN3",
         {Describe(kPing), Describe(kJoin)},
         0,
         0},
        {"garbage before the marker", {"xx\x01SM" + kMessage}, "SMN3", {Describe(kMessage)}, 0, 0},
        {"both markers, own network",
         {kBroadcast + kPing},
         "SMN3",
         {Describe(kBroadcast), Describe(kPing)},
         0,
         0},
        {"both markers, own server",
         {kPing + kBroadcast},
         "SMS3",
         {Describe(kPing), Describe(kBroadcast)},
         0,
         0},
        {"voice frame", {kStream}, "SMN3", {Describe(kStream)}, 0, 0},
        {"incomplete header waits", {kPing.substr(0, 10)}, "SMN3", {}, 0, 10},
        {"incomplete payload waits", {kJoin.substr(0, 25)}, "SMN3", {}, 0, 25},
        {"garbage without a marker keeps a possible marker start", {"garbage!SMN"}, "SMN3", {}, 0, 3},
        {"unknown kind", {Frame('Q', 1, 1, "zz") + kPing}, "SMN3", {Describe(kPing)}, 1, 0},
        {"longer than the kind allows", {oversized + kPing}, "SMN3", {Describe(kPing)}, 1, 0},
        {"record shorter than its size",
         {Frame('M', 6, 9, WithRecordSize(record, 200)) + kPing},
         "SMN3",
         {Describe(kPing)},
         1,
         0},
        {"record truncated below its target", {Frame('M', 6, 9, "\x02\x00\x11")}, "SMN3", {}, 1, 0},
        {"argument count beyond the record", {Frame('M', 6, 9, twoArguments)}, "SMN3", {}, 1, 0},
        {"unknown argument tag with pointer-sized value", {Frame('M', 6, 9, pointerTag)}, "SMN3", {}, 1, 0},
        {"model name runs past the record", {Frame('M', 6, 9, longString)}, "SMN3", {}, 1, 0},
        {"string without its terminator", {Frame('M', 6, 9, unterminated)}, "SMN3", {}, 1, 0},
        {"object record from the network",
         {Frame('M', 6, 9, Record(1, 9, "Car", "onHit"))},
         "SMN3",
         {},
         1,
         0},
        {"sample count differs from the length", {Frame('N', 6, 0, badStream)}, "SMN3", {}, 1, 0},
        {"broadcast too short to patch", {Frame('B', 6, 1, "\x01\x00")}, "SMN3", {}, 1, 0},
    };
}

TEST(QMBINFrameSplitter, SplitsAndRejectsFramesAcrossReads)
{
    for (SplitCase const &c : SplitCases()) {
        SCOPED_TRACE(c.sName);
        RecordingSink sink;
        Buffer pending;
        for (std::string const &read : c.aReads) {
            pending.AddData(uint32_t(read.size()), read.data());
            uint32_t const used =
                QMBINFrameSplitter::Split(pending.GetData(), pending.GetDataSize(), c.sOwnMarker, sink);
            // Comes before RemoveLeft so that a count beyond the buffer never reaches it.
            ASSERT_LE(used, pending.GetDataSize());
            pending.RemoveLeft(used);
        }
        EXPECT_EQ(sink.aFrames, c.aExpected);
        EXPECT_EQ(sink.aReasons.size(), c.iMalformed);
        EXPECT_EQ(pending.GetDataSize(), c.iLeft);
    }
}

TEST(QMBINFrame, WritersProduceTheWireLayout)
{
    Buffer out;
    uint32_t const start = out.GetDataSize();
    QMBINFrame::AppendHeader(out, QMBINFrame::kMarkerNetwork, 'S', 0, 6, QMBINFrame::eCodeJoinSession);
    QMBINFrame::AppendUInt32(out, 0xABCD);
    QMBINFrame::AppendString(out, "Default");
    // The header went out with length 0 because the payload did not exist yet. Patching after the
    // last append fills in 16: 4 for the number, 4 for the string length, 8 for "Default" and its
    // terminator.
    QMBINFrame::PatchLength(out, start);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(out.GetData()), out.GetDataSize()), kJoin);

    Buffer empty;
    QMBINFrame::AppendString(empty, nullptr);
    // Null is written as an empty string: length 1, then the terminator. The explicit 5 keeps the
    // zero bytes in the expected value.
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(empty.GetData()), empty.GetDataSize()),
              std::string("\x01\x00\x00\x00\x00", 5));
}

TEST(QMBINFrame, FindsTheEarliestMarkerOfEitherKind)
{
    std::string const bytes = "..SMS3..SMN3";
    auto const *data = reinterpret_cast<unsigned char const *>(bytes.data());
    // Markers begin at 2 and 8. The other kind counts too, so the answer is 2 although "SMN3" is
    // passed; a search from 3 has missed that start, and from 9 nothing is left.
    EXPECT_EQ(QMBINFrame::FindFrameStart(data, uint32_t(bytes.size()), 0, "SMN3"), 2);
    EXPECT_EQ(QMBINFrame::FindFrameStart(data, uint32_t(bytes.size()), 3, "SMN3"), 8);
    EXPECT_EQ(QMBINFrame::FindFrameStart(data, uint32_t(bytes.size()), 9, "SMN3"), -1);
}

} // namespace
