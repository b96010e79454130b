/*
 * Gathers the parts of a car body, checking each value before storing it. The constructor puts an
 * empty line list into the combination, SetBox adds a box beside it, and AddWheel extends the line
 * list and the wheel records together. A refused call warns and returns before anything changes.
 */
#include "platform/physkit/CarTemplate.h"

#include "platform/physkit/Limits.h"
#include "platform/physkit/Warning.h"

#include <cmath>

namespace PK {

CarTemplate::CarTemplate()
{
    auto lines = std::make_unique<CollisionObjectLineList>();
    // The combination owns the list; this plain pointer is taken before the move and stays valid
    // because the combination holds its parts by pointer and never removes one.
    m_lines = lines.get();
    m_combo.Add(std::move(lines));
}

bool CarTemplate::SetBox(Vector3 centre, Vector3 halfSize)
{
    if (!IsSoundBox(centre, halfSize)) {
        Warn("Physics kit: car template: box at (%g, %g, %g) of half size (%g, %g, %g) refused: half sizes "
             "must be above 0, and every value finite and at most %g",
             centre.x, centre.y, centre.z, halfSize.x, halfSize.y, halfSize.z, kMaxCoordinate);
        return false;
    }
    auto box = std::make_unique<CollisionObjectConvex>(centre, halfSize);
    m_box = box.get();
    m_combo.Add(std::move(box));
    return true;
}

bool CarTemplate::AddWheel(Wheel const &wheel)
{
    // The finite tests on spring and damping reject infinity, which would pass the comparison with
    // 0.
    bool const sizes = std::isfinite(wheel.radius) && wheel.radius >= 0.0f &&
                       wheel.radius <= kMaxCoordinate && std::isfinite(wheel.spring) &&
                       wheel.spring >= 0.0f && std::isfinite(wheel.damping) && wheel.damping >= 0.0f;
    if (!sizes || !IsSoundLine(wheel.start, wheel.end)) {
        Warn(
            "Physics kit: car template: wheel %zu from (%g, %g, %g) to (%g, %g, %g) of radius %g refused: "
            "the "
            "line must be at least %g long, radius, spring and damping 0 or more, and every value finite and "
            "at most %g",
            m_wheels.size(), wheel.start.x, wheel.start.y, wheel.start.z, wheel.end.x, wheel.end.y,
            wheel.end.z, wheel.radius, kMinLineLength, kMaxCoordinate);
        return false;
    }
    // Both lists grow only here, which keeps a wheel's index equal to its line's. A refused wheel
    // uses up no index.
    m_wheels.push_back(wheel);
    m_lines->AddLine(wheel.start, wheel.end);
    return true;
}

bool CarTemplate::SetMass(float mass)
{
    if (!IsSoundMass(mass)) {
        Warn("Physics kit: car template: mass %g refused: it must be finite and above 0", mass);
        return false;
    }
    m_mass = mass;
    return true;
}

} // namespace PK
