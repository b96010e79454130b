#pragma once

#include <cstdint>

// One frame of a car run as scripts pass it: the pose, the player's inputs
// and a state number; and its packed 12-byte form (three little-endian u32
// words; w0 and w1 read together form a 64-bit word, w0 low).
struct ReplayFrame
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f; // degrees
    float horizontal = 0.0f, vertical = 0.0f;
    float thrust = 0.0f, reverse = 0.0f, rocket = 0.0f, brake = 0.0f;
    int state = 0;
};

struct PackedReplayFrame
{
    uint32_t w[3] = {0, 0, 0};

    bool operator==(PackedReplayFrame const &) const = default;
};

constexpr uint32_t kReplayPackedFrameSize = 12;

// Each field is clamped to its range and quantised to its bit count;
// angles below 0 get 360 added once; the state keeps its low 3 bits (0 when
// negative). A value that is not a number packs as the bottom of its range.
PackedReplayFrame PackReplayFrame(ReplayFrame const &frame);
ReplayFrame UnpackReplayFrame(PackedReplayFrame const &packed);

// The state bits of a packed frame, read and set without unpacking the
// other fields (a value unpacked and packed again may come back one step
// lower).
int GetPackedReplayState(PackedReplayFrame const &packed);
void SetPackedReplayState(PackedReplayFrame &packed, int state);

// Angle a moved towards b by t along the shorter arc, in degrees.
float InterpolateAngle(float a, float b, float t);

// The packed frame in its 12 little-endian bytes, and back.
void WritePackedReplayFrame(PackedReplayFrame const &packed, uint8_t *bytes);
PackedReplayFrame ReadPackedReplayFrame(uint8_t const *bytes);
