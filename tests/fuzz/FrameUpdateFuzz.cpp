// The game plug-in's frame-update decoders over received bytes: a packet
// either decodes whole, with no more records than its counts and its bytes
// allow, and encodes again into the same bytes it was read from, or it is
// refused.
//
// Input: the packet itself, read both as a client's and as a server's.

#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "plugin/net/FrameUpdate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void FrameUpdateFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

// The bytes read equal the bytes a new encoding writes (the type id comes
// from the input).
void FrameUpdateFuzzSame(std::vector<unsigned char> const &input, uint32_t read, unsigned char const *again,
                         uint32_t length)
{
    FrameUpdateFuzzCheck(length == read);
    FrameUpdateFuzzCheck(memcmp(input.data(), again, length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetWindowThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<unsigned char> packet(data, data + size);
    uint16_t const id = size >= 2 ? uint16_t(packet[0] | (packet[1] << 8)) : 0;
    static unsigned char buffer[4096];

    FrameClientUpdate client;
    uint32_t read = 0;
    if (DecodeFrameClientUpdate(packet.data(), uint32_t(size), client, read)) {
        FrameUpdateFuzzCheck(read <= size);
        FrameUpdateFuzzCheck(client.aObjects.size() <= 255 && client.aPlayers.size() <= 255);
        FrameUpdateFuzzCheck(read == 4 + client.aObjects.size() * 25 + client.aPlayers.size() * 37);
        uint32_t const length = EncodeFrameClientUpdate(id, client, buffer, sizeof(buffer));
        if (read <= sizeof(buffer))
            FrameUpdateFuzzSame(packet, read, buffer, length);
    }
    FrameServerUpdate server;
    read = 0;
    if (DecodeFrameServerUpdate(packet.data(), uint32_t(size), server, read)) {
        FrameUpdateFuzzCheck(read <= size);
        FrameUpdateFuzzCheck(read == 5 + server.aObjects.size() * 24 + server.aPlayers.size() * 32 +
                                         server.aBullets.size() * 16);
        uint32_t const length = EncodeFrameServerUpdate(id, server, buffer, sizeof(buffer));
        if (read <= sizeof(buffer))
            FrameUpdateFuzzSame(packet, read, buffer, length);
    }
    Events::Clear();
    return 0;
}
