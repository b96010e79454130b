/*
 * Turns a message type and a list of script values into bytes, and turns received bytes back into
 * the model, handler and values they stand for. The sender maps the type's name to an id through
 * MessageTypes and the receiver maps the id back to an entry, so both machines must agree on the
 * ids. Encoding uses one shared buffer, so a message has to be handed on before the next one is
 * encoded. Both directions count bytes: the encoder compares each record with the size it should
 * take, the decoder compares what it read with the packet's length.
 */
#include "plugin/net/ScriptPacket.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/net/MessageTypes.h"

#include <cstring>

namespace {

// The encoder writes value.GetType() itself as the tag, so these numbers must stay equal to the
// engine's type numbers as well as to those the peers use.
constexpr uint8_t kScriptTagNil = 0;
constexpr uint8_t kScriptTagNumber = 1;
constexpr uint8_t kScriptTagString = 2;
constexpr uint8_t kScriptTagBoolean = 3;
constexpr int kScriptMaxValues = 255;

// A handle to a "Player" object travels as its "Index"; false for any other
// handle.
bool ScriptPacketPlayerIndex(KVRX::AIVariable const &handle, float &index)
{
    KVRX::AIVariable const player("Player");
    if (!CallEngine(&KVRX::AIEngineAPI::object_hasAIModel, {handle, player}).GetBooleanValue())
        return false;
    KVRX::AIVariable const value =
        CallEngine(&KVRX::AIEngineAPI::object_getAIVariable, {handle, player, KVRX::AIVariable("Index")});
    // A number as it is, a text parsed, anything else 0.
    index = value.IsNumber() || value.IsString() ? value.GetNumberValue() : 0.0f;
    return true;
}

// Reads `size` bytes' worth through `read` when they remain; otherwise the
// stream logs the short read and the packet is marked short.
struct ScriptPacketReader
{
    ByteArrayStream &oStream;
    bool bShort = false;
    uint32_t iWanted = 0; // the position the reads asked to reach

    // Only checks and records; the caller's read still runs afterwards. Comparing with the bytes
    // that remain keeps a large size from wrapping the sum past the check. At position 4 of a
    // 6-byte packet, Has(4) finds 2 bytes left, so iWanted becomes 8 and bShort is set.
    bool Has(uint32_t size)
    {
        iWanted = oStream.GetPosition() + size;
        if (size <= oStream.GetSize() - oStream.GetPosition())
            return true;
        bShort = true;
        return false;
    }
};

} // namespace

unsigned char *EncodeScriptPacket(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &type,
                                  uint32_t &length)
{
    // Cleared first and set again only on success, so each null return leaves a length of 0.
    length = 0;
    if (!type.IsString() && !type.IsNumber()) {
        LogError("EncodeScriptPacket: message type is not a name (type=%d)", int(type.GetType()));
        return nullptr;
    }
    char const *name = type.GetStringValue();
    if (name == nullptr)
        name = "";
    uint16_t const id = MessageTypes::GetID(name);
    if (id == 0) {
        LogError("EncodeScriptPacket: unknown message type: %s", name);
        return nullptr;
    }
    if (count > kScriptMaxValues) {
        // The count is one byte: a longer message would arrive with other
        // values than were sent.
        LogError("EncodeScriptPacket: too many values: %d (msg=%s)", count, name);
        return nullptr;
    }
    unsigned char *buffer = ByteArrayStream::GetPayloadBuffer();
    ByteArrayStream stream(buffer, ByteArrayStream::kPayloadBufferSize);
    stream.WriteUInt16(id);
    stream.WriteUInt8(static_cast<uint8_t>(count));
    for (int i = 0; i < count; ++i) {
        KVRX::AIVariable value = values[i];
        if (value.IsHandle()) {
            float index = 0.0f;
            if (!ScriptPacketPlayerIndex(value, index)) {
                LogError("EncodeScriptPacket: handles except Player cannot be serialized (index=%d; msg=%s)", i,
                         name);
                return nullptr;
            }
            // From here on the value is a plain number: a Player whose Index is 3 arrives as the
            // number 3, and the receiving script has to find the player itself.
            value = KVRX::AIVariable(index);
        }
        uint32_t const before = stream.GetPosition();
        // The size the record should have, starting with its tag byte. A number takes 1 + 4 = 5
        // bytes, the text "abc" 1 + 3 + 1 = 5, a boolean 2 and nil 1.
        uint32_t needed = 1;
        stream.WriteUInt8(value.GetType());
        switch (value.GetType()) {
        case kScriptTagNumber:
            stream.WriteFloat(value.GetNumberValue());
            needed += 4;
            break;
        case kScriptTagString: {
            char const *text = value.GetStringValue();
            if (text == nullptr)
                text = "";
            stream.WriteString(text);
            needed += static_cast<uint32_t>(strlen(text)) + 1;
            break;
        }
        case kScriptTagBoolean:
            stream.WriteUInt8(value.GetBooleanValue() ? 1 : 0);
            needed += 1;
            break;
        default: break;
        }
        if (stream.GetPosition() != before + needed) {
            // A refused write would send a message with values missing.
            LogError("EncodeScriptPacket: message does not fit the packet (index=%d; msg=%s)", i, name);
            return nullptr;
        }
    }
    // Covers the header too: a message with a single number is 2 + 1 + 5 = 8 bytes long.
    length = stream.GetPosition();
    return buffer;
}

// The outputs are filled while reading, so after false they may hold part of a message and the
// caller must go by the return value. New values are appended; whatever the vector held before
// stays in front of them.
bool DecodeScriptPacket(unsigned char *data, uint32_t length, KVRX::AIVariable &model, KVRX::AIVariable &handler,
                        std::vector<KVRX::AIVariable> &values)
{
    ByteArrayStream stream(data, length);
    ScriptPacketReader reader{stream};
    reader.Has(2);
    uint16_t const id = stream.ReadUInt16();
    MessageTypes::Entry const *entry = MessageTypes::Find(id);
    if (entry == nullptr) {
        LogError("DecodeScriptPacket: invalid message type: %d", int(id));
        return false;
    }
    model = entry->vModel;
    handler = entry->vHandler;
    reader.Has(1);
    int const count = stream.ReadUInt8();
    for (int i = 0; i < count; ++i) {
        reader.Has(1);
        uint8_t const tag = stream.ReadUInt8();
        KVRX::AIVariable value;
        switch (tag) {
        case kScriptTagNil: break;
        case kScriptTagNumber:
            reader.Has(4);
            value.SetNumberValue(stream.ReadFloat());
            break;
        case kScriptTagString:
            // A text needs at least its terminator's byte.
            if (!reader.Has(1))
                LogError("ByteArrayStream: reading beyond input data");
            value.SetStringValue(stream.ReadString());
            break;
        case kScriptTagBoolean:
            reader.Has(1);
            value.SetBooleanValue(stream.ReadUInt8() != 0);
            break;
        // The payload size of an unknown tag is unknown as well, so the next record cannot be
        // found and reading has to end here.
        default: LogWarning("DecodeScriptPacket: invalid var type: %d", int(tag)); return false;
        }
        // The value of a short read is stored too; the loop then stops and the size comparison
        // below refuses the packet.
        values.push_back(value);
        if (reader.bShort)
            break;
    }
    // A short read leaves the position where it was: the packet is short
    // by what the reads asked for.
    uint32_t const read = reader.bShort ? reader.iWanted : stream.GetPosition();
    // With one number cut to 2 bytes the length is 2 + 1 + 1 + 2 = 6 while the read asked for
    // position 8, so the packet is refused. Bytes left over after the last value are refused by
    // the same test.
    if (read != length) {
        LogWarning("DecodeScriptPacket: packet size mismatch; has=%u; read=%u (%s)", length, read,
                   handler.GetStringValue());
        return false;
    }
    return true;
}
