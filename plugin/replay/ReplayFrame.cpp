/*
 * Converts a run frame to 96 bits and back. One table, kReplayFields, drives both directions, so
 * packing and unpacking agree on the place, width and range of a field. The state number lies
 * outside the table and has its own accessors, which lets a caller change it without requantising
 * the rest. Changing the table changes the meaning of frames already packed.
 */
#include "plugin/replay/ReplayFrame.h"

#include <cmath>

namespace {

// Where a field sits: in the 64-bit word (w0 | w1 << 32) or in w2.
struct ReplayField
{
    float ReplayFrame::*member;
    bool inW2;
    int bit;
    int bits;
    float lo;
    float hi;
};

// The first nine fields fill bits 0 to 60 without gaps, and the state takes 61 to 63. z covers
// bits 30 to 45, across w0 and w1, which is why both are handled as one 64-bit word. The angles
// use the low 30 bits of w2.
constexpr ReplayField kReplayFields[] = {
    {&ReplayFrame::x, false, 0, 16, -1500.0f, 1500.0f},
    {&ReplayFrame::y, false, 16, 14, -5.0f, 400.0f},
    {&ReplayFrame::z, false, 30, 16, -1500.0f, 1500.0f},
    {&ReplayFrame::thrust, false, 46, 1, 0.0f, 1.0f},
    {&ReplayFrame::reverse, false, 47, 1, 0.0f, 1.0f},
    {&ReplayFrame::rocket, false, 48, 3, 0.0f, 1.0f},
    {&ReplayFrame::brake, false, 51, 3, 0.0f, 1.0f},
    {&ReplayFrame::horizontal, false, 54, 4, -1.0f, 1.0f},
    {&ReplayFrame::vertical, false, 58, 3, -1.0f, 1.0f},
    {&ReplayFrame::rx, true, 0, 10, 0.0f, 360.0f},
    {&ReplayFrame::ry, true, 10, 10, 0.0f, 360.0f},
    {&ReplayFrame::rz, true, 20, 10, 0.0f, 360.0f},
};

constexpr int kReplayStateBit = 61;

uint64_t ReplayQuantise(float v, ReplayField const &field)
{
    if (field.inW2 && v < 0.0f)
        v += 360.0f;
    if (!(v >= field.lo)) // also a value that is not a number
        v = field.lo;
    if (v > field.hi)
        v = field.hi;
    uint64_t const mask = (uint64_t(1) << field.bits) - 1;
    // The conversion to an integer drops the fraction. For horizontal, 0.0 gives 0.5 * 15 = 7.5,
    // stored as 7, which unpacks to about -0.067.
    double const q = (double(v) - field.lo) / (double(field.hi) - field.lo) * double(mask);
    return uint64_t(q) & mask;
}

} // namespace

PackedReplayFrame PackReplayFrame(ReplayFrame const &frame)
{
    uint64_t word = 0;
    uint32_t w2 = 0;
    for (ReplayField const &field : kReplayFields) {
        uint64_t const q = ReplayQuantise(frame.*field.member, field);
        if (field.inW2)
            w2 |= uint32_t(q << field.bit);
        else
            word |= q << field.bit;
    }
    PackedReplayFrame packed;
    packed.w[0] = uint32_t(word);
    packed.w[1] = uint32_t(word >> 32);
    packed.w[2] = w2;
    SetPackedReplayState(packed, frame.state);
    return packed;
}

ReplayFrame UnpackReplayFrame(PackedReplayFrame const &packed)
{
    uint64_t const word = uint64_t(packed.w[0]) | (uint64_t(packed.w[1]) << 32);
    ReplayFrame frame;
    for (ReplayField const &field : kReplayFields) {
        uint64_t const mask = (uint64_t(1) << field.bits) - 1;
        uint64_t const q = ((field.inW2 ? uint64_t(packed.w[2]) : word) >> field.bit) & mask;
        frame.*field.member = float(double(q) * (double(field.hi) - field.lo) / double(mask) + field.lo);
    }
    frame.state = GetPackedReplayState(packed);
    return frame;
}

int GetPackedReplayState(PackedReplayFrame const &packed)
{
    // The state is the top three bits of w1, so the unsigned shift by 29 leaves nothing else to
    // mask off.
    return int(packed.w[1] >> (kReplayStateBit - 32));
}

void SetPackedReplayState(PackedReplayFrame &packed, int state)
{
    uint32_t const bits = state < 0 ? 0 : uint32_t(state) & 7;
    packed.w[1] = (packed.w[1] & ~(7u << (kReplayStateBit - 32))) | bits << (kReplayStateBit - 32);
}

float InterpolateAngle(float a, float b, float t)
{
    // The first fmod keeps the turn within 360 either way, so adding 540 makes it positive for the
    // second. From 350 to 10: -340 + 540 = 200, less 180 is 20, and t = 0.5 gives 360. The result
    // is not wrapped. An exact half turn goes downwards.
    float const turn = std::fmod(b - a, 360.0f);
    float const d = std::fmod(turn + 540.0f, 360.0f) - 180.0f;
    return a + d * t;
}

void WritePackedReplayFrame(PackedReplayFrame const &packed, uint8_t *bytes)
{
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(packed.w[i] >> (8 * b));
}

PackedReplayFrame ReadPackedReplayFrame(uint8_t const *bytes)
{
    PackedReplayFrame packed;
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            packed.w[i] |= uint32_t(bytes[i * 4 + b]) << (8 * b);
    return packed;
}
