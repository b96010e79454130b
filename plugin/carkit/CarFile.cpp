/*
 * Reads a car file in a fixed order, header, one skipped float, wheels, then box, and fills the
 * template from it. Any short read or refused value ends the read at once, so after a failure the
 * template may already hold the box and some wheels.
 */
#include "plugin/carkit/CarFile.h"

#include "plugin/carkit/VornakFile.h"

namespace {
constexpr float kCarLengthScale = 0.5f;
constexpr float kCarLineAbove = 1.0f;
constexpr float kCarLineBelow = 0.7f;

bool ReadCarVector(VornakFile &file, PK::Vector3 &v)
{
    return file.ReadF32(v.x) && file.ReadF32(v.y) && file.ReadF32(v.z);
}
} // namespace

CarFile::Result CarFile::Read(FILE *file, PK::CarTemplate &car)
{
    VornakFile reader(file);
    if (!reader.ReadHeader(m_version))
        return Result::kCorrupt;
    if (m_version != kVersion)
        return Result::kWrongVersion;
    // Its value is dropped, but it must be read so that the wheels start at the right offset.
    float unused;
    if (!reader.ReadF32(unused))
        return Result::kCorrupt;
    for (Wheel &wheel : m_wheels) {
        if (!reader.ReadF32(wheel.radius) || !ReadCarVector(reader, wheel.position))
            return Result::kCorrupt;
        wheel.radius *= kCarLengthScale;
        wheel.position = wheel.position * kCarLengthScale;
    }
    PK::Vector3 centre, size;
    if (!ReadCarVector(reader, centre) || !ReadCarVector(reader, size))
        return Result::kCorrupt;
    // A value the kit cannot take (it says which) makes the file damaged.
    if (!car.SetBox(centre * kCarLengthScale, size * kCarLengthScale))
        return Result::kCorrupt;
    for (int i = 0; i < kWheelCount; ++i) {
        PK::Vector3 const p = m_wheels[i].position;
        PK::CarTemplate::Wheel wheel;
        // The offsets are added after halving and are not halved themselves: a file height of 0.8
        // becomes 0.4, giving a line from 1.4 down to -0.3.
        wheel.start = {p.x, p.y + kCarLineAbove, p.z};
        wheel.end = {p.x, p.y - kCarLineBelow, p.z};
        wheel.radius = m_wheels[i].radius;
        wheel.flags = i < 2 ? kWheelSteerable : kRearWheelFlags;
        if (!car.AddWheel(wheel))
            return Result::kCorrupt;
    }
    car.SetMass(PK::CarTemplate::kDefaultMass);
    return Result::kOk;
}
