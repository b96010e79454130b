#pragma once

// A car file (version 1, 100 bytes): four wheels (radius and position) and
// the body box (centre and size). Every length is halved as it is read.
// The reader fills a car template: one suspension line per wheel from 1.0
// above to 0.7 below the wheel's position, front wheels 0 and 1 steerable,
// a box whose full extent is the file's size, mass 1500.

#include "platform/physkit/CarTemplate.h"

#include "plugin/carkit/VornakFile.h"

#include <cstdint>
#include <cstdio>

class CarFile
{
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int kWheelCount = 4;
    static constexpr uint32_t kWheelSteerable = 0x1;
    static constexpr uint32_t kRearWheelFlags = 0x6;

    using Result = VornakFileResult;

    struct Wheel
    {
        float radius = 0.0f;
        PK::Vector3 position;
    };

    // Reads from the file's current position into the template. A box or
    // wheel the template refuses (Limits.h of the kit) makes the file
    // damaged.
    Result Read(FILE *file, PK::CarTemplate &car);
    uint32_t GetVersion() const { return m_version; }
    // As read, halved.
    Wheel const &GetWheel(int i) const { return m_wheels[i]; }

private:
    uint32_t m_version = 0;
    Wheel m_wheels[kWheelCount];
};
