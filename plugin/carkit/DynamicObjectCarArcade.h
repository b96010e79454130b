#pragma once

// The game's arcade car: a kit body with one suspension line per wheel
// whose step sets its velocities directly (support along the ground
// normal, pitch and roll damping, a speed target from the pedals, steering
// as a yaw-rate target, sideways grip that gives way to sliding) and places
// and spins four visual wheels. The car world creates it from a car
// template, writes its controls and runs it through the world's step.

#include "platform/physkit/CarTemplate.h"
#include "platform/physkit/DynamicObject.h"

#include <cstdint>
#include <vector>

namespace PK {

class DynamicObjectCarArcade : public DynamicObject
{
public:
    static constexpr uint32_t kWheelSteerable = 0x1;
    static constexpr uint32_t kWheelTemplateFlags = 0x7;
    static constexpr uint32_t kWheelOnGround = 0x10;

    static constexpr float kInitialDownforce = -0.0015f;
    static constexpr float kInitialTopSpeed = 250.0f / 3.6f;
    static constexpr float kInitialReverseSpeed = -100.0f / 3.6f;
    static constexpr float kInitialBraking = 20.0f;
    static constexpr float kInitialTurnCoupling = 0.1f;
    static constexpr float kInitialGrip = 0.8f;

    struct WheelState
    {
        uint32_t flags = 0;
        float radius = 0.0f;
        Vector3 restCentre;   // body space, at full extension
        Vector3 visualCentre; // body space, as shown
        Matrix3 baseOrientation;
        Matrix3 steeredOrientation;
        Matrix3 visualOrientation;
        float spinRate = 0.0f;  // rad/s about the wheel's X axis
        float spinAngle = 0.0f; // -pi..pi
        float steerAngle = 0.0f;
    };

    struct Controls
    {
        float steering = 0.0f;
        float accelerator = 0.0f;
        float brake = 0.0f;
        float handBrake = 0.0f;
        float steeringHelp = 0.0f;    // kept for the scripts; the step does not read it
        float tractionControl = 0.0f; // kept for the scripts; the step does not read it
    };

    DynamicObjectCarArcade() = default;
    ~DynamicObjectCarArcade() override = default;

    // Needs a current world.
    bool Initialise(CarTemplate const &car);

    // Controls that are not all finite are refused with a warning naming
    // the body; the previous ones stay.
    void SetControls(Controls const &controls);
    Controls const &GetControls() const { return m_controls; }

    std::vector<WheelState> const &GetWheels() const { return m_wheels; }
    int GetWheelsOnGround() const;
    Vector3 GetGroundNormal() const { return m_groundNormal; }
    bool IsSliding() const { return m_sliding; }

    // Refused with a warning unless finite.
    void SetTopSpeed(float speed);
    float GetTopSpeed() const { return m_topSpeed; }

    void Update(float dt) override;

private:
    struct Ground;

    void SteerWheels();
    Ground GatherWheelLoads(Matrix3 const &r);
    Vector3 GroundNormal(Ground &ground, Matrix3 const &r) const;
    void SteerTowards(float angle);
    void DampPitchAndRoll(Ground const &ground, Matrix3 const &r, Vector3 &w) const;
    float SpeedTarget(float f, float dt) const;
    void TurnAndSlide(Vector3 const &s, Vector3 const &forward, float target, float dt, Vector3 &v,
                      Vector3 &w, float &turnRate);
    void Grip(Matrix3 const &r, Vector3 const &s, Vector3 const &forward, float target, float turnRate,
              Vector3 const &startV, Vector3 &v, Vector3 &w);
    void SpinFreeWheels();
    void PlaceVisualWheels(float dt);

    Controls m_controls;
    std::vector<WheelState> m_wheels;
    bool m_sliding = false;
    float m_downforce = 0.0f;
    float m_topSpeed = 0.0f;
    float m_reverseSpeed = 0.0f;
    float m_braking = 0.0f;
    float m_turnCoupling = 0.0f;
    float m_grip = 0.0f;
    Vector3 m_groundNormal{0.0f, 1.0f, 0.0f};
};

} // namespace PK
