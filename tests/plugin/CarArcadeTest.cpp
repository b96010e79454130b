#include "CarkitWriter.h"
#include "KessumTestSupport.h"
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/Warning.h"
#include "platform/physkit/World.h"
#include "plugin/carkit/CarFile.h"
#include "plugin/carkit/DynamicObjectCarArcade.h"
#include "plugin/carkit/LevelFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace CarArcadeTests {

using PK::DynamicObjectCarArcade;
using PK::Vector3;

constexpr float kDt = 1.0f / 60.0f;

// Wheels 0 and 1 in front (z > 0), 0 and 2 on the -x side; lines 1.7 long,
// radius 0.3: rest centres at (+-1, -0.4, +-1.5).
std::unique_ptr<PK::CarTemplate> GoldenTemplate()
{
    auto template_ = std::make_unique<PK::CarTemplate>();
    PK::CarTemplate &car = *template_;
    car.SetBox({0, 0.5f, 0}, {1, 0.5f, 2});
    float const x[4] = {-1, 1, -1, 1};
    float const z[4] = {1.5f, 1.5f, -1.5f, -1.5f};
    for (int i = 0; i < 4; ++i)
        car.AddWheel({{x[i], 1, z[i]}, {x[i], -0.7f, z[i]}, 0.3f, 80000, 9000, i < 2 ? 1u : 6u});
    return template_;
}

Vector3 Ground(int wheel)
{
    float const x[4] = {-1, 1, -1, 1};
    float const z[4] = {1.5f, 1.5f, -1.5f, -1.5f};
    return {x[wheel], -0.5f, z[wheel]};
}

struct Injected
{
    int wheel;
    float fraction;
    Vector3 point;
    Vector3 normal;
};

struct GoldenCase
{
    char const *name;
    std::vector<Injected> contacts;
    Vector3 v0, w0;
    DynamicObjectCarArcade::Controls controls;
    Vector3 v, w, g;
    int onGround;
};

void ExpectNear(Vector3 a, Vector3 b, char const *what, char const *name)
{
    EXPECT_NEAR(a.x, b.x, 1e-4) << what << " " << name;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what << " " << name;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what << " " << name;
}

class CarArcade : public KessumTestSupport::KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        oWorld = std::make_unique<PK::World>();
        oTemplate = GoldenTemplate();
    }
    void TearDown() override
    {
        oCars.clear();
        oWorld.reset();
        KessumTest::TearDown();
    }
    DynamicObjectCarArcade &NewCar(Vector3 position)
    {
        oCars.push_back(std::make_unique<DynamicObjectCarArcade>());
        DynamicObjectCarArcade &car = *oCars.back();
        EXPECT_TRUE(car.Initialise(*oTemplate));
        car.SetFrame({}, position);
        car.AddToWorld(true);
        return car;
    }

    std::unique_ptr<PK::World> oWorld;
    std::unique_ptr<PK::CarTemplate> oTemplate;
    std::vector<std::unique_ptr<DynamicObjectCarArcade>> oCars;
};

TEST_F(CarArcade, InitialisedFromTheTemplate)
{
    DynamicObjectCarArcade &car = NewCar({0, 100, 0});
    EXPECT_EQ(car.GetMass(), 1500.0f);
    ASSERT_EQ(car.GetWheels().size(), 4u);
    EXPECT_EQ(car.GetWheels()[0].flags, 1u);
    EXPECT_EQ(car.GetWheels()[3].flags, 6u);
    EXPECT_FLOAT_EQ(car.GetWheels()[3].restCentre.y, -0.4f);
    EXPECT_FLOAT_EQ(car.GetWheels()[3].visualCentre.y, -0.7f);
    EXPECT_NEAR(car.GetTopSpeed(), 69.44444f, 1e-4);
    EXPECT_FALSE(car.IsSliding());
    EXPECT_EQ(car.GetGroundNormal().y, 1.0f);
}

// Expected values worked by hand from the step's rules, dt = 1/60, no
// input unless given; the last line of each is the kit's gravity
// (-14.715 / 60 = -0.24525 on v.y).
TEST_F(CarArcade, StepWithInjectedContacts)
{
    Vector3 const up{0, 1, 0};
    DynamicObjectCarArcade::Controls none;
    DynamicObjectCarArcade::Controls steer;
    steer.steering = 0.5f;
    std::vector<GoldenCase> const cases = {
        // Flat, loads 0.1 each: support 0.48, coast 10 -> 9.95, downforce
        // -0.0015 * 9.95 * 4; turn coupling 0.1 * (dv x G) = (0.005, 0, 0).
        {"four wheels",
         {{0, 0.9f, Ground(0), up},
          {1, 0.9f, Ground(1), up},
          {2, 0.9f, Ground(2), up},
          {3, 0.9f, Ground(3), up}},
         {0, 0, 10},
         {},
         none,
         {0, 0.17505f, 9.95f},
         {0.005f, 0, 0},
         up,
         4},
        // sumZ 0.15, sumX 0.1, nZ = nX = 1: pitch -0.0525, roll 0.1; grip
        // takes the 0.1 of sideways drift; coupling (0.005, 0, -0.01).
        {"three wheels",
         {{0, 0.9f, Ground(0), up}, {1, 0.9f, Ground(1), up}, {3, 0.9f, Ground(3), up}},
         {0, 0, 10},
         {},
         none,
         {-0.1f, 0.069975f, 9.95f},
         {-0.0475f, 0, 0.09f},
         up,
         3},
        // Two wheels: no load support, only -0.1 * vn * 2 = 0.4 against the fall.
        {"two wheels",
         {{0, 0.5f, Ground(0), up}, {1, 0.5f, Ground(1), up}},
         {0, -2, 0},
         {},
         none,
         {0, -1.84525f, 0},
         {-0.525f, 0, 0},
         up,
         2},
        // One rear wheel on a slope normal (0.6, 0.8, 0): G is that normal.
        {"one wheel on a slope",
         {{3, 0.5f, Ground(3), {0.6f, 0.8f, 0}}},
         {},
         {},
         none,
         {-0.256f, -0.05325f, 0},
         {0.14196f, -0.09072f, 0.248f},
         {0.6f, 0.8f, 0},
         1},
        // Airborne: only gravity; the kit's angular damping is off.
        {"no wheel", {}, {3, -1, 4}, {0.1f, 0.2f, 0.3f}, steer, {3, -1.24525f, 4}, {0.1f, 0.2f, 0.3f}, up, 0},
        // A hit at the line's very start is not ground.
        {"contact at the line start",
         {{0, 0.0f, {-1, 1, 1.5f}, up}},
         {},
         {},
         none,
         {0, -0.24525f, 0},
         {},
         up,
         0},
    };
    for (GoldenCase const &c : cases) {
        DynamicObjectCarArcade &car = NewCar({0, 100, 0});
        car.SetLinearVelocity(c.v0);
        car.SetAngularVelocity(c.w0);
        car.SetControls(c.controls);
        for (Injected const &i : c.contacts)
            car.RecordLineContact(i.wheel, {i.fraction, i.point, i.normal, nullptr});
        car.Update(kDt);
        ExpectNear(car.GetLinearVelocity(), c.v, "v", c.name);
        ExpectNear(car.GetAngularVelocity(), c.w, "w", c.name);
        ExpectNear(car.GetGroundNormal(), c.g, "G", c.name);
        EXPECT_EQ(car.GetWheelsOnGround(), c.onGround) << c.name;
        for (int line = 0; line < 4; ++line)
            EXPECT_EQ(car.GetLineContact(line).fraction, -1.0f) << c.name;
        car.RemoveFromWorld();
    }
}

// The forward speed after one step on four flat contacts (no yaw, no
// sideways speed): worked by hand from the pedal rules, dt = 1/60.
TEST_F(CarArcade, SpeedTargetFromThePedals)
{
    struct Case
    {
        char const *name;
        float f, accelerator, brake, handBrake, expected;
    };
    Case const cases[] = {
        {"throttle", 10, 1, 0, 0, 10 + (250 / 3.6f - 10) * 0.005f},
        {"coast", 10, 0, 0, 0, 9.95f},
        {"brake going forward", 10, 0, 1, 0, 9.95f - 20.0f / 60.0f},
        {"throttle going backward", -5, 1, 0, 0, -4.975f + 20.0f / 60.0f},
        {"light throttle going backward", -5, 0.05f, 0, 0, -4.975f},
        {"brake going backward", -5, 0, 1, 0, -5 + (-100 / 3.6f + 5) * 0.005f},
        {"hand brake near a stop", 0.2f, 0, 0, 1, 0},
    };
    for (Case const &c : cases) {
        DynamicObjectCarArcade &car = NewCar({0, 100, 0});
        DynamicObjectCarArcade::Controls controls;
        controls.accelerator = c.accelerator;
        controls.brake = c.brake;
        controls.handBrake = c.handBrake;
        car.SetControls(controls);
        car.SetLinearVelocity({0, 0, c.f});
        for (int i = 0; i < 4; ++i)
            car.RecordLineContact(i, {0.9f, Ground(i), {0, 1, 0}, nullptr});
        car.Update(kDt);
        EXPECT_NEAR(car.GetLinearVelocity().z, c.expected, 1e-4) << c.name;
        car.RemoveFromWorld();
    }
}

TEST_F(CarArcade, TwoWheelsAverageTheirNormals)
{
    DynamicObjectCarArcade &car = NewCar({0, 100, 0});
    car.RecordLineContact(0, {0.5f, Ground(0), {0, 1, 0}, nullptr});
    car.RecordLineContact(1, {0.5f, Ground(1), {0.6f, 0.8f, 0}, nullptr});
    car.Update(kDt);
    // (0.6, 1.8, 0) / sqrt(3.6)
    ExpectNear(car.GetGroundNormal(), {0.3162278f, 0.9486833f, 0}, "G", "two normals");
}

// Hand brake with 3 of sideways speed at 10 forward: the velocity turns by
// -3 * 0.00018, the sliding grip takes 0.4 of the sideways speed, and the
// front wheels steer a quarter of the way to -0.7 times the drift angle.
TEST_F(CarArcade, SlidingCarLosesHalfGripAndSteersIntoTheDrift)
{
    DynamicObjectCarArcade &car = NewCar({0, 100, 0});
    DynamicObjectCarArcade::Controls controls;
    controls.handBrake = 1.0f;
    car.SetControls(controls);
    car.SetLinearVelocity({3, 0, 10});
    for (int i = 0; i < 4; ++i)
        car.RecordLineContact(i, {0.9f, Ground(i), {0, 1, 0}, nullptr});
    car.Update(kDt);
    EXPECT_TRUE(car.IsSliding());
    ExpectNear(car.GetLinearVelocity(), {2.5948516f, 0.17755f, 9.5349519f}, "v", "sliding");
    ExpectNear(car.GetAngularVelocity(), {0.0465048f, 0, -0.0405148f}, "w", "sliding");
    EXPECT_NEAR(car.GetWheels()[0].steerAngle, -0.0464986f, 1e-5);
    EXPECT_NEAR(car.GetWheels()[1].steerAngle, -0.0464986f, 1e-5);
    EXPECT_EQ(car.GetWheels()[2].steerAngle, 0.0f);
}

TEST_F(CarArcade, WheelsSteerSpinAndFollowTheGround)
{
    // Airborne with steering 0.5 at a speed under 6: steerable wheels move a
    // quarter of the way to -atan(2 * 1.5 * 0.5 / 6).
    DynamicObjectCarArcade &air = NewCar({0, 100, 0});
    DynamicObjectCarArcade::Controls controls;
    controls.steering = 0.5f;
    controls.accelerator = 1.0f;
    air.SetControls(controls);
    air.Update(kDt);
    EXPECT_NEAR(air.GetWheels()[0].steerAngle, -0.25f * std::atan(0.25f), 1e-6);
    EXPECT_NEAR(air.GetWheels()[1].steerAngle, -0.25f * std::atan(0.25f), 1e-6);
    EXPECT_EQ(air.GetWheels()[2].steerAngle, 0.0f);
    // Free wheels spin towards 111.1111 / radius at 0.95 of the gap.
    EXPECT_NEAR(air.GetWheels()[2].spinRate, 0.95f * 111.1111f / 0.3f, 1e-3);
    // No contact: the visual wheel moves 3 % of the way to its rest centre
    // (from -0.7 to -0.4: -0.691); e = -0.441; swing arm u = -1.5 scaled
    // with e to length 1.5.
    float const y = -0.7f + 0.3f * 0.03f;
    float const e = y + 0.4f - 0.15f;
    float const scale = 1.5f / std::sqrt(1.5f * 1.5f + e * e);
    EXPECT_NEAR(air.GetWheels()[0].visualCentre.x, -1.5f * scale * 2.0f / 3.0f, 1e-5);
    EXPECT_NEAR(air.GetWheels()[0].visualCentre.y, -0.4f + e * scale + 0.15f, 1e-5);

    // A contact at the line's start places the wheel without counting as
    // ground: centre at 1.3, e held at 0.15.
    DynamicObjectCarArcade &top = NewCar({0, 100, 0});
    top.RecordLineContact(0, {0.0f, {-1, 1, 1.5f}, {0, 1, 0}, nullptr});
    top.Update(kDt);
    float const s2 = 1.5f / std::sqrt(1.5f * 1.5f + 0.15f * 0.15f);
    EXPECT_NEAR(top.GetWheels()[0].visualCentre.x, -1.5f * s2 * 2.0f / 3.0f, 1e-5);
    EXPECT_NEAR(top.GetWheels()[0].visualCentre.y, -0.4f + 0.15f * s2 + 0.15f, 1e-5);
    EXPECT_EQ(top.GetWheelsOnGround(), 0);

    // On the ground at 0.9 of the line: centre at -0.5 + 0.3, e = 0.05.
    DynamicObjectCarArcade &ground = NewCar({0, 100, 0});
    ground.SetLinearVelocity({0, 0, 6});
    ground.RecordLineContact(1, {0.9f, Ground(1), {0, 1, 0}, nullptr});
    ground.Update(kDt);
    float const s3 = 1.5f / std::sqrt(1.5f * 1.5f + 0.05f * 0.05f);
    EXPECT_NEAR(ground.GetWheels()[1].visualCentre.x, 1.5f * s3 * 2.0f / 3.0f, 1e-5);
    EXPECT_NEAR(ground.GetWheels()[1].visualCentre.y, -0.4f + 0.05f * s3 + 0.15f, 1e-5);
    // Spin from the speed target: 0.995 * 6 / 0.3.
    EXPECT_NEAR(ground.GetWheels()[1].spinRate, 0.995f * 6.0f / 0.3f, 1e-3);
}

TEST_F(CarArcade, HandBrakeSlowsAndSetsSliding)
{
    Vector3 const up{0, 1, 0};
    DynamicObjectCarArcade &car = NewCar({0, 100, 0});
    DynamicObjectCarArcade::Controls controls;
    controls.handBrake = 1.0f;
    car.SetControls(controls);
    car.SetLinearVelocity({0, 0, 10});
    for (int i = 0; i < 4; ++i)
        car.RecordLineContact(i, {0.9f, Ground(i), up, nullptr});
    car.Update(kDt);
    EXPECT_TRUE(car.IsSliding());
    // 0.995 * 10, less 1.25 * 20 / 60 for the hand brake.
    EXPECT_NEAR(car.GetLinearVelocity().z, 9.95f - 25.0f / 60.0f, 1e-4);

    // Released with no sideways speed: sliding ends.
    car.SetControls({});
    for (int i = 0; i < 4; ++i)
        car.RecordLineContact(i, {0.9f, Ground(i), up, nullptr});
    car.Update(kDt);
    EXPECT_FALSE(car.IsSliding());
}

// The car step's rules for four wheels resting at 0.9 of their lines on flat
// ground, the body level (R the identity, so S = X, G = Y, F = Z), written
// out in scalars and integrated independently of the car for a few steps.
struct FlatModel
{
    double v[3] = {}, w[3] = {};
    double steer = 0.0;
    bool sliding = false;

    void Step(DynamicObjectCarArcade::Controls const &c, double dt)
    {
        double const v0[3] = {v[0], v[1], v[2]};
        double const t = c.accelerator - c.brake, h = c.handBrake, s = c.steering;
        // Loads 0.1 each, symmetric: sumW 0.4, sumX = sumZ = 0, nX = nZ = 0.
        w[0] *= 0.8;
        w[2] *= 0.8;
        double const k = 1.2 * 0.4 - 0.1 * v[1] * 4;
        if (k > 0)
            v[1] += k;
        double const f = v[2];
        double T = f;
        bool reverse = f < 0;
        if (!reverse) {
            if (t > 0.1)
                T = f + (250 / 3.6 - f) * 0.005 * std::abs(t);
            else {
                T = 0.995 * f;
                if (t < -0.1 || h > 0.1)
                    T -= 20 * dt * std::abs(t);
            }
            if (h > 0.1)
                T = std::max(T - 1.25 * 20 * dt * h, 0.0);
            reverse = T <= 0;
        }
        if (reverse) {
            if (t < -0.1)
                T = T + (-100 / 3.6 - T) * 0.005 * std::abs(t);
            else {
                T = 0.995 * T;
                if (t > 0.1 && h < 0.1)
                    T += 20 * dt * std::abs(t);
            }
            if (h > 0.1)
                T = std::min(T + 1.25 * 20 * dt * h, 0.0);
        }
        v[2] = T;
        v[1] += -0.0015 * T * 4;

        double const y = w[1];
        double q = 1.5 * s * (sliding ? 1.65 : 1.0);
        if (std::abs(T) < 3)
            q *= std::abs(T) / 3;
        if (T < 0)
            q = -q;
        double yaw = y + (q - y) * 0.9;
        double const side = v[0];
        if (h != 0 || std::abs(side) > 7)
            sliding = true;
        else if (std::abs(side) < 1)
            sliding = false;
        if (sliding)
            yaw += (y - yaw) * 0.75;
        w[1] = yaw;
        double const theta = yaw * dt * 0.2 - side * 0.00018;
        double const l = v[0], fw = v[2];
        v[0] = std::cos(theta) * l + std::sin(theta) * fw;
        v[2] = std::cos(theta) * fw - std::sin(theta) * l;

        // Sideways speed one unit below the centre: v - w x Y = v + (w.z, 0, -w.x).
        double const d = v[0] + w[2];
        double const g = sliding ? 0.4 : 0.8;
        double const kept = d > g ? d - g : (d < -g ? d + g : 0.0);
        v[0] += kept - d;
        // 0.1 * (dv x Y) = 0.1 * (-dv.z, 0, dv.x); Y leaves no upright torque.
        w[0] -= 0.1 * (v[2] - v0[2]);
        w[2] += 0.1 * (v[0] - v0[0]);

        double a;
        if (v[2] <= 2 || !sliding) {
            a = -std::atan(2 * q / std::max(std::abs(T), 6.0));
            if (T < 0)
                a = -a;
        } else {
            a = -std::atan2(v[0], v[2]);
            a = a <= 0 ? std::max(a * (0.7 + 0.32 * s), -0.942477) : std::min(a * (0.7 - 0.32 * s), 0.942477);
        }
        steer += (a - steer) * 0.25;
        v[1] -= 14.715 * dt; // the kit's gravity
    }
};

// Driven for some steps with the same input: velocities, the sliding flag
// and the front wheels' steer angle follow the independent integration at
// every step (the rear wheels do not steer).
TEST_F(CarArcade, DrivenOnFlatGroundFollowsTheRules)
{
    struct Case
    {
        char const *name;
        Vector3 v0, w0;
        float steering, accelerator, brake, handBrake;
        int steps;
    };
    Case const cases[] = {
        {"steering under throttle", {0, 0, 10}, {}, 0.5f, 1, 0, 0, 20},
        {"steering in reverse", {0, 0, -5}, {}, 0.5f, 0, 1, 0, 20},
        {"steering slowly", {0, 0, 1.5f}, {0, 0.1f, 0}, -0.8f, 0, 0, 0, 10},
        {"hand-brake drift steering into it", {3, 0, 10}, {0, 0.3f, 0}, 0.5f, 0, 0, 1, 12},
        {"hand-brake drift steering against it", {-3, 0, 10}, {0, -0.3f, 0}, -0.5f, 0, 0, 1, 12},
        {"drift at the steer limit", {12, 0, 6}, {}, 1, 0, 0, 1, 6},
        {"drift at the other steer limit", {-12, 0, 6}, {}, -1, 0, 0, 1, 6},
        {"sideways slide without the hand brake", {8, 0, 10}, {0, -0.4f, 0}, 0.3f, 0, 0, 0, 30},
    };
    for (Case const &c : cases) {
        DynamicObjectCarArcade &car = NewCar({0, 100, 0});
        DynamicObjectCarArcade::Controls controls;
        controls.steering = c.steering;
        controls.accelerator = c.accelerator;
        controls.brake = c.brake;
        controls.handBrake = c.handBrake;
        car.SetControls(controls);
        car.SetLinearVelocity(c.v0);
        car.SetAngularVelocity(c.w0);
        FlatModel model;
        model.v[0] = c.v0.x, model.v[1] = c.v0.y, model.v[2] = c.v0.z;
        model.w[0] = c.w0.x, model.w[1] = c.w0.y, model.w[2] = c.w0.z;
        bool slid = false, unslid = false;
        for (int step = 0; step < c.steps; ++step) {
            for (int i = 0; i < 4; ++i)
                car.RecordLineContact(i, {0.9f, Ground(i), {0, 1, 0}, nullptr});
            car.Update(kDt);
            model.Step(controls, kDt);
            slid = slid || model.sliding;
            unslid = unslid || (slid && !model.sliding);
            Vector3 const v = car.GetLinearVelocity(), w = car.GetAngularVelocity();
            bool const same = std::abs(v.x - model.v[0]) < 2e-4 && std::abs(v.y - model.v[1]) < 2e-4 &&
                              std::abs(v.z - model.v[2]) < 2e-4 && std::abs(w.x - model.w[0]) < 2e-4 &&
                              std::abs(w.y - model.w[1]) < 2e-4 && std::abs(w.z - model.w[2]) < 2e-4 &&
                              std::abs(car.GetWheels()[0].steerAngle - model.steer) < 2e-5 &&
                              std::abs(car.GetWheels()[1].steerAngle - model.steer) < 2e-5 &&
                              car.GetWheels()[2].steerAngle == 0.0f && car.IsSliding() == model.sliding;
            if (!same) {
                ADD_FAILURE() << c.name << " step " << step << ": v " << v.x << " " << v.y << " " << v.z
                              << " expected " << model.v[0] << " " << model.v[1] << " " << model.v[2]
                              << "; w " << w.x << " " << w.y << " " << w.z << " expected " << model.w[0]
                              << " " << model.w[1] << " " << model.w[2] << "; steer "
                              << car.GetWheels()[0].steerAngle << " expected " << model.steer << "; sliding "
                              << car.IsSliding();
                break;
            }
        }
        // The cases reach what they are named for.
        if (c.handBrake != 0.0f) {
            EXPECT_TRUE(slid) << c.name;
        }
        if (c.v0.x == 8.0f) {
            EXPECT_TRUE(unslid) << c.name;
        }
        car.RemoveFromWorld();
    }
}

// A flat level and a car file read from bytes; the car in the world.
class CarArcadeOnLevel : public CarArcade
{
protected:
    void SetUp() override
    {
        CarArcade::SetUp();
        CarkitWriter::Level level;
        level.FlatGround(1400.0f);
        std::vector<uint8_t> bytes = level.Write();
        FILE *file = CarkitWriter::Open(bytes);
        ASSERT_EQ(oLevel.Read(file, KVRX::AIVariable()), LevelFile::Result::kOk);
        fclose(file);
        oMesh = oLevel.TakeCollisionMesh();
        oGround = std::make_unique<PK::StaticObject>(oMesh.get());
        ASSERT_TRUE(oGround->AddToWorld());

        bytes = CarkitWriter::RestingCar().Write();
        file = CarkitWriter::Open(bytes);
        oTemplate = std::make_unique<PK::CarTemplate>();
        CarFile reader;
        ASSERT_EQ(reader.Read(file, *oTemplate), CarFile::Result::kOk);
        fclose(file);
    }
    void TearDown() override
    {
        oCars.clear();
        oGround.reset();
        CarArcade::TearDown();
    }

    LevelFile oLevel;
    std::unique_ptr<PK::CollisionObjectAABBMesh> oMesh;
    std::unique_ptr<PK::StaticObject> oGround;
};

TEST_F(CarArcadeOnLevel, DroppedCarSettlesOnFourWheels)
{
    DynamicObjectCarArcade &car = NewCar({0, 2, 0});
    for (int i = 0; i < 300; ++i)
        oWorld->Step(kDt);
    float low = car.GetPosition().y, high = low;
    for (int i = 0; i < 600; ++i) {
        oWorld->Step(kDt);
        low = std::min(low, car.GetPosition().y);
        high = std::max(high, car.GetPosition().y);
        ASSERT_EQ(car.GetWheelsOnGround(), 4) << i;
    }
    EXPECT_LT(high - low, 0.01f);
    EXPECT_GT(low, 0.0f);
    Vector3 const g = car.GetGroundNormal();
    EXPECT_NEAR(g.x, 0.0f, 1e-3);
    EXPECT_NEAR(g.y, 1.0f, 1e-3);
    EXPECT_NEAR(g.z, 0.0f, 1e-3);
    EXPECT_TRUE(car.GetContacts().empty()); // the box never touches
}

TEST_F(CarArcadeOnLevel, FullThrottleReachesTopSpeedOnTime)
{
    DynamicObjectCarArcade &car = NewCar({0, 2, -1000});
    for (int i = 0; i < 300; ++i)
        oWorld->Step(kDt);
    DynamicObjectCarArcade::Controls controls;
    controls.accelerator = 1.0f;
    car.SetControls(controls);
    float const top = car.GetTopSpeed();
    float const start = car.GetLinearVelocity().z;
    // Each step closes 0.5 % of the gap to the top speed: 0.95 of it after
    // n steps with (top - start) * 0.995^n <= 0.05 * top.
    int const expected = int(std::ceil(std::log(0.05 * top / (top - start)) / std::log(0.995)));
    int steps = 0;
    while (car.GetLinearVelocity().z < 0.95f * top && steps < 2000) {
        oWorld->Step(kDt);
        ++steps;
    }
    EXPECT_NEAR(steps, expected, 3);
    EXPECT_EQ(car.GetWheelsOnGround(), 4);
}

std::vector<std::string> &CarWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void RecordCarWarning(char const *line) { CarWarnings().push_back(line); }

TEST_F(CarArcadeOnLevel, ControlsThatAreNotFiniteAreRefusedAndHugeOnesStayWithinTheCaps)
{
    CarWarnings().clear();
    PK::SetWarningHook(&RecordCarWarning);
    DynamicObjectCarArcade &car = NewCar({0, 2, 0});
    car.SetName("car \"test\"");
    DynamicObjectCarArcade &other = NewCar({20, 2, 0});
    DynamicObjectCarArcade::Controls throttle;
    throttle.accelerator = 1.0f;
    car.SetControls(throttle);
    other.SetControls(throttle);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    DynamicObjectCarArcade::Controls bad[6];
    bad[0].steering = nan;
    bad[1].accelerator = inf;
    bad[2].brake = -inf;
    bad[3].handBrake = nan;
    bad[4].steeringHelp = inf;
    bad[5].tractionControl = nan;
    for (DynamicObjectCarArcade::Controls const &c : bad) {
        car.SetControls(c);
        ASSERT_EQ(CarWarnings().size(), 1u) << &c - bad;
        EXPECT_NE(CarWarnings()[0].find("Physics kit: car \"test\": controls"), std::string::npos)
            << CarWarnings()[0];
        CarWarnings().clear();
        EXPECT_EQ(car.GetControls().accelerator, 1.0f) << &c - bad;
        EXPECT_EQ(car.GetControls().steering, 0.0f) << &c - bad;
    }
    car.SetTopSpeed(nan);
    EXPECT_EQ(CarWarnings().size(), 1u);
    EXPECT_NEAR(car.GetTopSpeed(), 69.44444f, 1e-4);
    CarWarnings().clear();
    // Both cars drove the same way.
    for (int i = 0; i < 60; ++i)
        oWorld->Step(kDt);
    EXPECT_NEAR(car.GetLinearVelocity().z, other.GetLinearVelocity().z, 1e-3);
    EXPECT_GT(car.GetLinearVelocity().z, 1.0f);

    // Huge controls grow the car's own step past what a float holds: the
    // car is stopped once, with one warning, and the other drives on.
    DynamicObjectCarArcade::Controls huge;
    huge.accelerator = 3.0e38f;
    huge.steering = 1.0e30f;
    car.SetControls(huge);
    float const before = other.GetLinearVelocity().z;
    for (int i = 0; i < 5; ++i)
        oWorld->Step(kDt);
    ASSERT_EQ(CarWarnings().size(), 1u);
    EXPECT_NE(CarWarnings()[0].find("Physics kit: car \"test\": its update gave a"), std::string::npos)
        << CarWarnings()[0];
    EXPECT_NE(CarWarnings()[0].find("the body is stopped"), std::string::npos) << CarWarnings()[0];
    EXPECT_TRUE(car.IsStopped());
    EXPECT_EQ(Length(car.GetLinearVelocity()), 0.0f);
    EXPECT_GT(other.GetLinearVelocity().z, before);
    CarWarnings().clear();
    PK::SetWarningHook(nullptr);
}

} // namespace CarArcadeTests
