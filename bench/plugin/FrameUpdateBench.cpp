/*
 * Measures the cost of encoding one server frame into a packet and decoding it back, against plain
 * copies of the same bytes. Both benchmarks take their input from MakeFrame before the timed loop
 * starts, and both write to one buffer and one decoded frame that outlive the iterations. In the
 * bare run the decoded vectors therefore allocate in the first iteration and reuse their storage
 * afterwards.
 */
#include "plugin/net/FrameUpdate.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace FrameUpdateBenchs {

// A server frame of 255 records that fits the 4,096-byte packet: one
// dynamic object and 254 bullets (4,093 bytes).
constexpr int kBullets = 254;
constexpr uint16_t kTypeID = 4;

FrameServerUpdate MakeFrame()
{
    FrameServerUpdate frame;
    frame.aObjects.push_back(FrameMotion{1, 2, 3, 4, 5, 6});
    for (int i = 0; i < kBullets; ++i)
        frame.aBullets.push_back(FrameBullet{float(i), float(-i), 0.5f * float(i), 2.0f});
    return frame;
}

// Encoding the frame into the packet and decoding it back.
void ServerFrame_Project(benchmark::State &state)
{
    FrameServerUpdate const frame = MakeFrame();
    static unsigned char buffer[4096];
    FrameServerUpdate decoded;
    for (auto _ : state) {
        uint32_t const length = EncodeFrameServerUpdate(kTypeID, frame, buffer, sizeof(buffer));
        uint32_t read = 0;
        bool const ok = DecodeFrameServerUpdate(buffer, length, decoded, read);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(decoded.aBullets.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBullets + 1));
}
BENCHMARK(ServerFrame_Project)->Name("KessumServerFrame255/Project");

// The same bytes copied field by field with no bounds or count checks.
void ServerFrame_Bare(benchmark::State &state)
{
    FrameServerUpdate const frame = MakeFrame();
    static unsigned char buffer[4096];
    FrameServerUpdate decoded;
    for (auto _ : state) {
        unsigned char *out = buffer;
        // The type goes low byte first: 4 becomes the bytes 4, 0.
        out[0] = kTypeID & 0xff;
        out[1] = kTypeID >> 8;
        out[2] = 1;
        std::memcpy(out + 3, &frame.aObjects[0], sizeof(FrameMotion));
        // The offset is 3 leading bytes plus one 24-byte motion. The zero is the player count, as
        // MakeFrame adds no players.
        out[27] = 0;
        out[28] = static_cast<unsigned char>(frame.aBullets.size());
        // Bullets start at byte 29 and take 16 bytes each, so 254 of them end at 29 + 4064 = 4093.
        // Their count is a single byte, which could not hold more than 255.
        std::memcpy(out + 29, frame.aBullets.data(), frame.aBullets.size() * sizeof(FrameBullet));
        decoded.aObjects.resize(out[2]);
        std::memcpy(decoded.aObjects.data(), out + 3, sizeof(FrameMotion));
        decoded.aPlayers.clear();
        decoded.aBullets.resize(out[28]);
        std::memcpy(decoded.aBullets.data(), out + 29, decoded.aBullets.size() * sizeof(FrameBullet));
        benchmark::DoNotOptimize(decoded.aBullets.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBullets + 1));
}
BENCHMARK(ServerFrame_Bare)->Name("KessumServerFrame255/Bare");

} // namespace FrameUpdateBenchs
