#pragma once

// What a car body is made from: a combination of a box and one suspension
// line per wheel, the wheel records and the mass.

#include "platform/physkit/CollisionObject.h"

#include <cstdint>
#include <vector>

namespace PK {

class CarTemplate
{
public:
    static constexpr float kDefaultSpring = 80000.0f;
    static constexpr float kDefaultDamping = 9000.0f;
    static constexpr float kDefaultMass = 1500.0f;

    struct Wheel
    {
        Vector3 start;
        Vector3 end;
        float radius = 0.0f;
        float spring = kDefaultSpring;
        float damping = kDefaultDamping;
        uint32_t flags = 0;
    };

    CarTemplate();

    // Each setter refuses, with a warning, what a body could not be made
    // of (Limits.h): a box without size or out of range, a wheel line too
    // short or out of range, a mass that is not above 0, a value that is
    // not finite. False when refused; what was there stays.
    bool SetBox(Vector3 centre, Vector3 halfSize);
    // The wheel's line is added to the line list; its index is the wheel's.
    bool AddWheel(Wheel const &wheel);
    bool SetMass(float mass);

    CollisionObjectCombo const &GetCollisionObject() const { return m_combo; }
    std::vector<Wheel> const &GetWheels() const { return m_wheels; }
    float GetMass() const { return m_mass; }
    CollisionObjectConvex const *GetBox() const { return m_box; }

private:
    CollisionObjectCombo m_combo;
    CollisionObjectConvex *m_box = nullptr;
    CollisionObjectLineList *m_lines = nullptr;
    std::vector<Wheel> m_wheels;
    float m_mass = kDefaultMass;
};

} // namespace PK
