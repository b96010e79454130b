#include "client/network/QMBINFrame.h"

#include "kernel/MessageManager.h"

#include <cstring>

namespace Tovarin::ClientCore {

namespace {

// AI message record layout, as the message manager writes it; an object
// argument travels as its scene ID and object ID, no address ever does.
using Record = EngineCore::MessageManager;
constexpr uint32_t kRecordSizeField = 2;
constexpr uint32_t kRecordTargetSize = 4;

constexpr uint32_t kObjectArgumentSize = 8;

bool IsMarkerAt(unsigned char const *data, char const *marker)
{
    return marker != nullptr && memcmp(data, marker, QMBINFrame::kMarkerSize) == 0;
}

// Reads a counted, terminated string at `offset` of a record of `end` bytes.
bool SkipString(unsigned char const *data, uint32_t end, uint32_t &offset, bool allowNull)
{
    if (end - offset < 4)
        return false;
    uint32_t const count = QMBINFrame::ReadUInt32At(data + offset);
    offset += 4;
    if (count == 0)
        return allowNull;
    if (count > end - offset || data[offset + count - 1] != 0)
        return false;
    offset += count;
    return true;
}

bool SkipArgument(unsigned char const *data, uint32_t end, uint32_t &offset, uint8_t &tag)
{
    if (offset >= end)
        return false;
    tag = data[offset++];
    uint32_t width = 0;
    switch (tag) {
    case Record::eTagNil:
        return true;
    case Record::eTagBoolean:
    case Record::eTagInt8:
    case Record::eTagUInt8:
        width = 1;
        break;
    case Record::eTagInt16:
    case Record::eTagUInt16:
        width = 2;
        break;
    case Record::eTagInt32:
    case Record::eTagUInt32:
    case Record::eTagFloat:
        width = 4;
        break;
    case Record::eTagObject:
        width = kObjectArgumentSize;
        break;
    case Record::eTagString:
        return SkipString(data, end, offset, true);
    default:
        return false;
    }
    if (end - offset < width)
        return false;
    offset += width;
    return true;
}

bool IsRecordTypeAllowed(char kind, uint8_t type)
{
    if (kind == QMBINFrame::kKindMessage)
        return type == Record::eAIMessageTypeUserHandler || type == Record::eAIMessageTypeUserState ||
               type == Record::eAIMessageTypeUserVariable;
    return type == Record::eAIMessageTypeSceneUsersHandler || type == Record::eAIMessageTypeUserHandler;
}

} // namespace

uint32_t QMBINFrameHeader::GetPayloadStart() const { return iStart + QMBINFrame::kHeaderSize; }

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

void QMBINFrame::AppendString(Buffer &out, char const *text)
{
    char const *value = text != nullptr ? text : "";
    uint32_t const count = uint32_t(strlen(value)) + 1;
    AppendUInt32(out, count);
    out.AddData(count, value);
}

void QMBINFrame::PatchLength(Buffer &out, uint32_t frameStart)
{
    if (out.GetDataSize() < frameStart + kHeaderSize)
        return;
    WriteUInt32At(out.GetData(frameStart + kLengthOffset), out.GetDataSize() - frameStart - kHeaderSize);
}

void QMBINFrame::WriteUInt32At(unsigned char *data, uint32_t value)
{
    data[0] = uint8_t(value);
    data[1] = uint8_t(value >> 8);
    data[2] = uint8_t(value >> 16);
    data[3] = uint8_t(value >> 24);
}

uint32_t QMBINFrame::ReadUInt32At(unsigned char const *data)
{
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
    uint32_t offset = kRecordSizeField + 1 + kRecordTargetSize;
    if (!SkipString(payload, length, offset, false)) {
        reason = "AI message model name runs past the record";
        return false;
    }
    if (offset >= length) {
        reason = "AI message record has no argument count";
        return false;
    }
    uint32_t const count = payload[offset++];
    if (count == 0) {
        reason = "AI message record names no handler";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t tag = 0;
        if (!SkipArgument(payload, length, offset, tag)) {
            reason = "AI message argument malformed or of an unknown tag";
            return false;
        }
        if (i == 0 && tag != Record::eTagString) {
            reason = "AI message record does not begin with a name";
            return false;
        }
    }
    if (offset != length) {
        reason = "AI message argument count does not match the record";
        return false;
    }
    return true;
}

uint32_t QMBINFrameSplitter::Split(unsigned char const *data, uint32_t size, char const *ownMarker,
                                   Sink &sink)
{
    uint32_t position = 0;
    while (position < size) {
        int const found = QMBINFrame::FindFrameStart(data, size, position, ownMarker);
        if (found < 0) {
            // Keep a tail that may be the beginning of a marker.
            uint32_t const keep = QMBINFrame::kMarkerSize - 1;
            return size - position > keep ? size - keep : position;
        }
        uint32_t const start = uint32_t(found);
        QMBINFrameHeader header;
        if (!QMBINFrame::ReadHeader(data, size, start, header))
            return start;
        uint32_t const limit = QMBINFrame::GetMaxPayload(header.cKind);
        if (limit == 0 || header.iLength > limit) {
            sink.OnMalformedFrame(header,
                                  limit == 0 ? "unknown frame kind" : "frame longer than its kind allows");
            // The length cannot be trusted: look for the next marker.
            position = start + QMBINFrame::kMarkerSize;
            continue;
        }
        if (size - start - QMBINFrame::kHeaderSize < header.iLength)
            return start;
        char const *reason = nullptr;
        if (QMBINFrame::CheckPayload(header, data + header.GetPayloadStart(), reason))
            sink.OnFrame(header, data + start);
        else
            sink.OnMalformedFrame(header, reason);
        position = header.GetEnd();
    }
    return position;
}

} // namespace Tovarin::ClientCore
