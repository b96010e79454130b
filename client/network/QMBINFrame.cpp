/*
 * Writes and reads binary frames: a header of marker, kind, payload length and two words, followed
 * by the payload. A writer appends the header and then the payload fields, and can fill in the
 * length afterwards with PatchLength. On the reading side Split looks for a marker, reads the
 * header, tests the length against the limit of the kind, waits until the payload is whole, checks
 * it and hands the frame to the sink. Split keeps no state between calls; its return value says
 * how many bytes are finished with.
 */
#include "client/network/QMBINFrame.h"

#include "kernel/AIMessageRecord.h"
#include "kernel/MessageManager.h"

#include <cstring>

namespace Tovarin::ClientCore {

namespace {

// AI message record layout, as the message manager writes it; an object
// argument travels as its scene ID and object ID, no address ever does.
using Record = EngineCore::MessageManager;
// The size field does not count itself: a record of 50 bytes in all states 48.
constexpr uint32_t kRecordSizeField = 2;
constexpr uint32_t kRecordTargetSize = 4;

// A message from the network begins with the name of what it calls.
class QMBINRecordNameCheck : public EngineCore::AIMessageRecordReader::Visitor
{
public:
    bool OnArgument(uint32_t index, EngineCore::AIMessageArgument const &argument) override
    {
        return index != 0 || argument.iTag == Record::eTagString;
    }
};

// Reads kMarkerSize bytes, so the caller makes sure that many remain. A null marker matches
// nothing.
bool IsMarkerAt(unsigned char const *data, char const *marker)
{
    return marker != nullptr && memcmp(data, marker, QMBINFrame::kMarkerSize) == 0;
}

// Tells a single message from the two broadcasts only; CheckPayload lets no other kind get here.
bool IsRecordTypeAllowed(char kind, uint8_t type)
{
    if (kind == QMBINFrame::kKindMessage)
        return type == Record::eAIMessageTypeUserHandler || type == Record::eAIMessageTypeUserState ||
               type == Record::eAIMessageTypeUserVariable;
    return type == Record::eAIMessageTypeSceneUsersHandler || type == Record::eAIMessageTypeUserHandler;
}

} // namespace

uint32_t QMBINFrameHeader::GetPayloadStart() const { return iStart + QMBINFrame::kHeaderSize; }

// The sum is meaningful once the length has passed the limit of its kind, which Split tests first.
uint32_t QMBINFrameHeader::GetEnd() const { return iStart + QMBINFrame::kHeaderSize + iLength; }

void QMBINFrame::AppendHeader(Buffer &out, char const *marker, char kind, uint32_t length, uint32_t wordA,
                              uint32_t wordB)
{
    unsigned char header[kHeaderSize];
    memcpy(header, marker, kMarkerSize);
    header[kKindOffset] = static_cast<unsigned char>(kind);
    WriteUInt32At(header + kLengthOffset, length);
    WriteUInt32At(header + kWordAOffset, wordA);
    WriteUInt32At(header + kWordBOffset, wordB);
    out.AddData(kHeaderSize, header);
}

void QMBINFrame::AppendUInt8(Buffer &out, uint8_t value) { out.AddData(1, &value); }

void QMBINFrame::AppendUInt32(Buffer &out, uint32_t value)
{
    unsigned char bytes[4];
    WriteUInt32At(bytes, value);
    out.AddData(4, bytes);
}

// The count includes the closing zero: "abc" goes out as 4 and four bytes, null like an empty text
// as 1 and a single zero.
void QMBINFrame::AppendString(Buffer &out, char const *text)
{
    char const *value = text != nullptr ? text : "";
    uint32_t const count = uint32_t(strlen(value)) + 1;
    AppendUInt32(out, count);
    out.AddData(count, value);
}

// Counts everything from the end of the header to the end of the buffer as payload, so call it
// before anything else is appended behind the frame.
void QMBINFrame::PatchLength(Buffer &out, uint32_t frameStart)
{
    if (out.GetDataSize() < frameStart + kHeaderSize)
        return;
    WriteUInt32At(out.GetData(frameStart + kLengthOffset), out.GetDataSize() - frameStart - kHeaderSize);
}

// Lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void QMBINFrame::WriteUInt32At(unsigned char *data, uint32_t value)
{
    data[0] = uint8_t(value);
    data[1] = uint8_t(value >> 8);
    data[2] = uint8_t(value >> 16);
    data[3] = uint8_t(value >> 24);
}

uint32_t QMBINFrame::ReadUInt32At(unsigned char const *data)
{
    // Each byte is widened before the shift; as a plain int, a high byte moved up by 24 could run
    // into the sign bit.
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

int QMBINFrame::FindFrameStart(unsigned char const *data, uint32_t size, uint32_t from, char const *ownMarker)
{
    if (data == nullptr || size < kMarkerSize)
        return -1;
    char const first = ownMarker != nullptr ? ownMarker[0] : 'S';
    for (uint32_t i = from; i + kMarkerSize <= size; ++i) {
        unsigned char const *at = data + i;
        // Both known markers begin with 'S': most bytes are passed over here.
        if (at[0] != 'S' && char(at[0]) != first)
            continue;
        if (IsMarkerAt(at, ownMarker) || IsMarkerAt(at, kMarkerServer) || IsMarkerAt(at, kMarkerNetwork))
            return int(i);
    }
    return -1;
}

bool QMBINFrame::ReadHeader(unsigned char const *data, uint32_t size, uint32_t start,
                            QMBINFrameHeader &header)
{
    // Testing start first keeps the subtraction from wrapping below zero. On false the header is
    // left untouched.
    if (start > size || size - start < kHeaderSize)
        return false;
    unsigned char const *at = data + start;
    header.iStart = start;
    header.cKind = char(at[kKindOffset]);
    header.iLength = ReadUInt32At(at + kLengthOffset);
    header.iWordA = ReadUInt32At(at + kWordAOffset);
    header.iWordB = ReadUInt32At(at + kWordBOffset);
    return true;
}

// A limit of 0 stands for an unknown kind, so a new kind needs an entry in GetMaxPayload or Split
// rejects its frames.
bool QMBINFrame::IsKnownKind(char kind) { return GetMaxPayload(kind) != 0; }

bool QMBINFrame::IsControlKind(char kind)
{
    return kind == kKindControl || kind == kKindControlRequest || kind == kKindControlReply;
}

bool QMBINFrame::IsMessageKind(char kind)
{
    return kind == kKindMessage || kind == kKindSceneBroadcast || kind == kKindSessionBroadcast;
}

uint32_t QMBINFrame::GetMaxPayload(char kind)
{
    if (IsControlKind(kind))
        return kMaxControlPayload;
    if (IsMessageKind(kind))
        return kMaxMessagePayload;
    if (kind == kKindStream)
        return kMaxStreamPayload;
    return 0;
}

bool QMBINFrame::CheckPayload(QMBINFrameHeader const &header, unsigned char const *payload,
                              char const *&reason)
{
    if (IsMessageKind(header.cKind))
        return CheckAIRecord(header.cKind, payload, header.iLength, reason);
    if (header.cKind == kKindStream) {
        // The test for 8 bytes comes first because both the read and the subtraction rely on it. A
        // payload of 100 bytes must state 92.
        if (header.iLength < 8 || ReadUInt32At(payload) != header.iLength - 8) {
            reason = "sample count does not match the frame length";
            return false;
        }
        return true;
    }
    // Control payloads depend on code, direction and level; their readers
    // check each field against the bytes left.
    return true;
}

bool QMBINFrame::CheckAIRecord(char kind, unsigned char const *payload, uint32_t length, char const *&reason)
{
    // The shortest record is 2 + 1 + 4 = 7 bytes, which also covers the reads of size and type
    // below.
    if (length < kRecordSizeField + 1 + kRecordTargetSize) {
        reason = "AI message record truncated";
        return false;
    }
    uint32_t const recordSize = uint32_t(payload[0]) | uint32_t(payload[1]) << 8;
    if (recordSize + kRecordSizeField != length) {
        reason = "AI message record size does not match the frame length";
        return false;
    }
    if (!IsRecordTypeAllowed(kind, payload[kRecordSizeField])) {
        reason = "AI message record of a type not accepted from the network";
        return false;
    }
    EngineCore::AIMessageRecordReader reader;
    if (!reader.Open(payload, length, 0)) {
        reason = "AI message model name or argument count runs past the record";
        return false;
    }
    if (reader.GetArgumentCount() == 0) {
        reason = "AI message record names no handler";
        return false;
    }
    QMBINRecordNameCheck nameCheck;
    if (!reader.VisitArguments(nameCheck)) {
        reason = "AI message argument malformed, of an unknown tag or not beginning with a name";
        return false;
    }
    // Catches bytes left over after the last argument, which the visit itself does not report.
    if (reader.GetPosition() != length) {
        reason = "AI message argument count does not match the record";
        return false;
    }
    return true;
}

// Bytes from the returned offset on are not used up: the caller must present them again, with
// newer data behind them.
uint32_t QMBINFrameSplitter::Split(unsigned char const *data, uint32_t size, char const *ownMarker,
                                   Sink &sink)
{
    uint32_t position = 0;
    while (position < size) {
        int const found = QMBINFrame::FindFrameStart(data, size, position, ownMarker);
        if (found < 0) {
            // Keep a tail that may be the beginning of a marker.
            uint32_t const keep = QMBINFrame::kMarkerSize - 1;
            // With a four-byte marker, 100 bytes holding none return 97. A remainder of three
            // bytes or fewer is kept whole.
            return size - position > keep ? size - keep : position;
        }
        uint32_t const start = uint32_t(found);
        QMBINFrameHeader header;
        if (!QMBINFrame::ReadHeader(data, size, start, header))
            return start;
        uint32_t const limit = QMBINFrame::GetMaxPayload(header.cKind);
        // Tested before waiting for the payload; otherwise a damaged length could hold up all
        // later frames.
        if (limit == 0 || header.iLength > limit) {
            sink.OnMalformedFrame(header,
                                  limit == 0 ? "unknown frame kind" : "frame longer than its kind allows");
            // The length cannot be trusted: look for the next marker.
            position = start + QMBINFrame::kMarkerSize;
            continue;
        }
        // Cannot wrap, since ReadHeader has shown that the header fits.
        if (size - start - QMBINFrame::kHeaderSize < header.iLength)
            return start;
        char const *reason = nullptr;
        // The length is plausible by now, so a frame refused here is skipped whole. The sink gets
        // a pointer to the header, not the payload.
        if (QMBINFrame::CheckPayload(header, data + header.GetPayloadStart(), reason))
            sink.OnFrame(header, data + start);
        else
            sink.OnMalformedFrame(header, reason);
        position = header.GetEnd();
    }
    return position;
}

} // namespace Tovarin::ClientCore
