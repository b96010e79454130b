// The game plug-in's script message decoder over received bytes, as the
// network service hands them over: every text it gives ends inside the
// packet, and a message it accepts encodes again into a packet that decodes
// to the same values.
//
// Input: the packet itself. The registry holds the internal types (ids 1
// to 8) and two script types (ids 9 and 10).

#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "plugin/net/MessageTypes.h"
#include "plugin/net/ScriptPacket.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void ScriptPacketFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

bool ScriptPacketFuzzSame(KVRX::AIVariable const &a, KVRX::AIVariable const &b)
{
    if (a.GetType() != b.GetType())
        return false;
    if (a.IsNumber())
        return std::isnan(a.GetNumberValue()) ? std::isnan(b.GetNumberValue())
                                               : a.GetNumberValue() == b.GetNumberValue();
    if (a.IsString())
        return strcmp(a.GetStringValue(), b.GetStringValue()) == 0;
    if (a.IsBoolean())
        return a.GetBooleanValue() == b.GetBooleanValue();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetWindowThread();
    MessageTypes::Reset();
    for (int i = 1; i <= 8; ++i)
        MessageTypes::Register(("_Internal" + std::to_string(i)).c_str(), "");
    MessageTypes::Register("Hit", "Game");
    MessageTypes::Register("Move", "Game");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<unsigned char> packet(data, data + size);
    unsigned char *begin = packet.data();
    KVRX::AIVariable model, handler;
    std::vector<KVRX::AIVariable> values;
    bool const ok = DecodeScriptPacket(begin, uint32_t(size), model, handler, values);
    for (KVRX::AIVariable const &value : values) {
        if (!value.IsString())
            continue;
        char const *text = value.GetStringValue();
        bool const inside = text >= reinterpret_cast<char const *>(begin) &&
                            text + strlen(text) < reinterpret_cast<char const *>(begin + size);
        ScriptPacketFuzzCheck(inside || *text == 0);
    }
    if (ok) {
        ScriptPacketFuzzCheck(values.size() <= 255);
        // The type's name is the handler's name after "onRcv".
        KVRX::AIVariable const type(handler.GetStringValue() + 5);
        uint32_t length = 0;
        unsigned char *again = EncodeScriptPacket(values.data(), int(values.size()), type, length);
        ScriptPacketFuzzCheck(again != nullptr && length <= size);
        std::vector<unsigned char> copy(again, again + length);
        KVRX::AIVariable model2, handler2;
        std::vector<KVRX::AIVariable> values2;
        ScriptPacketFuzzCheck(DecodeScriptPacket(copy.data(), length, model2, handler2, values2));
        ScriptPacketFuzzCheck(values2.size() == values.size());
        for (size_t i = 0; i < values.size(); ++i)
            ScriptPacketFuzzCheck(ScriptPacketFuzzSame(values[i], values2[i]));
    }
    Events::Clear();
    return 0;
}
