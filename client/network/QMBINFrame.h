#pragma once

#include "foundation/Buffer.h"

#include <cstdint>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;

// One frame of the QMBIN server protocol: a 17-byte little-endian header
// (4-byte marker, kind letter, u32 payload length, u32 word A, u32 word B)
// followed by the payload. Everything a peer sends is outside input: the
// readers here check every length, count and tag against the bytes that
// are really there before anything else looks at a frame.
struct QMBINFrameHeader
{
    uint32_t iStart = 0;
    char cKind = 0;
    uint32_t iLength = 0;
    uint32_t iWordA = 0;
    uint32_t iWordB = 0;

    uint32_t GetPayloadStart() const;
    uint32_t GetEnd() const;
};

class QMBINFrame
{
public:
    static constexpr uint32_t kMarkerSize = 4;
    static constexpr uint32_t kHeaderSize = 17;
    static constexpr uint32_t kKindOffset = 4;
    static constexpr uint32_t kLengthOffset = 5;
    static constexpr uint32_t kWordAOffset = 9;
    static constexpr uint32_t kWordBOffset = 13;
    // Where the AI message record's type byte and target lie in a frame.
    static constexpr uint32_t kRecordTypeOffset = 19;
    static constexpr uint32_t kRecordTargetOffset = 20;

    // A program whose kernel runs in mode 0 writes the first, any other the
    // second; readers accept both.
    static constexpr char const *kMarkerServer = "SMS3";
    static constexpr char const *kMarkerNetwork = "SMN3";

    static constexpr char kKindControl = 'S';
    static constexpr char kKindControlRequest = 'T';
    static constexpr char kKindControlReply = 'Y';
    static constexpr char kKindMessage = 'M';
    static constexpr char kKindSceneBroadcast = 'B';
    static constexpr char kKindSessionBroadcast = 'C';
    static constexpr char kKindStream = 'N';

    enum Code : uint32_t
    {
        eCodeJoinSession = 1,
        eCodeLeaveSession = 2,
        eCodeSessionList = 4,
        eCodeUserScene = 16,
        eCodeUserWithoutScene = 32,
        eCodeDiffusionList = 64,
        eCodePing = 256,
        eCodePong = 512,
        eCodeRefused = 1024,
        eCodeRegisterUser = 4096,
        eCodeRegisterFurtherUser = 0x4000,
    };

    // Largest payload accepted per kind: control frames carry a few names,
    // a message frame one record (its size is a u16), a stream frame one
    // block of voice samples.
    static constexpr uint32_t kMaxControlPayload = 65536;
    static constexpr uint32_t kMaxMessagePayload = 2 + 0xFFFF;
    static constexpr uint32_t kMaxStreamSamples = 1048576;
    static constexpr uint32_t kMaxStreamPayload = 8 + kMaxStreamSamples;
    // Received bytes one connection may hold before they are split; one
    // largest frame always fits.
    static constexpr uint32_t kMaxBufferedBytes = 4 * 1048576;
    // Split-off bytes waiting for the window thread, per connection.
    static constexpr uint32_t kMaxPendingBytes = 8 * 1048576;
    // Malformed frames a connection may send before it is closed.
    static constexpr uint32_t kMaxMalformedFrames = 8;

    // Writers. A string is its byte count including the terminator, then
    // the bytes and the terminator; a null text is written as "".
    static void AppendHeader(Buffer &out, char const *marker, char kind, uint32_t length, uint32_t wordA,
                             uint32_t wordB);
    static void AppendUInt8(Buffer &out, uint8_t value);
    static void AppendUInt32(Buffer &out, uint32_t value);
    static void AppendString(Buffer &out, char const *text);
    // Writes the payload length of the frame starting at frameStart from
    // what follows its header.
    static void PatchLength(Buffer &out, uint32_t frameStart);
    static void WriteUInt32At(unsigned char *data, uint32_t value);
    static uint32_t ReadUInt32At(unsigned char const *data);

    // The earliest frame start at or after `from`: the first of the two
    // markers (and the reader's own, when it differs) in the bytes. -1
    // when there is none.
    static int FindFrameStart(unsigned char const *data, uint32_t size, uint32_t from, char const *ownMarker);
    // The header at `start`; false when fewer than 17 bytes are there.
    static bool ReadHeader(unsigned char const *data, uint32_t size, uint32_t start,
                           QMBINFrameHeader &header);

    static bool IsKnownKind(char kind);
    static bool IsControlKind(char kind);
    static bool IsMessageKind(char kind);
    // 0 for an unknown kind.
    static uint32_t GetMaxPayload(char kind);

    // Checks of a whole payload, by kind; `reason` names the fault.
    static bool CheckPayload(QMBINFrameHeader const &header, unsigned char const *payload,
                             char const *&reason);
    // One AI message record filling the payload exactly: its u16 size, a
    // user or scene target, a terminated model name, an argument count that
    // matches its tagged arguments, the first argument a name. Every length
    // lies inside the record; unknown tags fail.
    static bool CheckAIRecord(char kind, unsigned char const *payload, uint32_t length, char const *&reason);
};

// Splits received bytes into frames. Complete, well-formed frames go to
// the sink; malformed ones (unknown kind, a length beyond the kind's limit,
// a payload that fails its check) are counted and dropped. Bytes before a
// marker are dropped; an incomplete frame stays for the next read.
class QMBINFrameSplitter
{
public:
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // `frame` points at the marker; the payload follows the header.
        virtual void OnFrame(QMBINFrameHeader const &header, unsigned char const *frame) = 0;
        virtual void OnMalformedFrame(QMBINFrameHeader const &header, char const *reason) = 0;
    };

    // Returns how many leading bytes are consumed (handled or dropped).
    static uint32_t Split(unsigned char const *data, uint32_t size, char const *ownMarker, Sink &sink);
};

} // namespace Tovarin::ClientCore
