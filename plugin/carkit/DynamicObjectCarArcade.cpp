/*
 * Steps an arcade car by rewriting its linear and angular velocity once per Update instead of
 * applying forces. Each step turns last step's line contacts into wheel loads and a ground normal,
 * passes local copies of both velocities through damping, support, speed, turning and grip, and
 * stores them before the base class steps. With no wheel on the ground those stages are skipped.
 * Wheel flags, m_groundNormal and m_sliding carry state between the methods, so their order
 * matters. The shown wheels are placed afterwards from the same contacts, which are then cleared.
 */
#include "plugin/carkit/DynamicObjectCarArcade.h"

#include "platform/physkit/Warning.h"

#include <algorithm>
#include <cmath>

namespace PK {

namespace {

// The order in which the wheels' loads are gathered.
constexpr int kLoadOrder[4] = {0, 1, 3, 2};

constexpr float kPitchFromLoad = 0.35f;
constexpr float kSupportFromLoad = 1.2f;
constexpr float kSupportDamping = 0.1f;
constexpr float kPedalThreshold = 0.1f;
constexpr float kSpeedApproach = 0.005f;
constexpr float kCoastFactor = 0.995f;
constexpr float kHandBrakeFactor = 1.25f;
constexpr float kTurnRate = 1.5f;
constexpr float kSlidingTurn = 1.65f;
constexpr float kSlowTurnSpeed = 3.0f;
constexpr float kYawApproach = 0.9f;
constexpr float kSlidingYawHold = 0.75f;
constexpr float kSlideStart = 7.0f;
constexpr float kSlideEnd = 1.0f;
constexpr float kVelocityTurn = 0.2f;
constexpr float kSideSpeedTurn = 0.00018f;
constexpr float kUprightTorque = 0.2f;
constexpr float kSteerSpeedFloor = 6.0f;
constexpr float kSteerApproach = 0.25f;
constexpr float kDriftSpeed = 2.0f;
constexpr float kDriftSteerBase = 0.7f;
constexpr float kDriftSteerInput = 0.32f;
constexpr float kMaxDriftSteer = 0.942477f;
constexpr float kFreeSpinDecay = 0.98f;
constexpr float kFreeSpinRimSpeed = 111.1111f;
constexpr float kFreeSpinApproach = 0.95f;
constexpr float kPi = 3.14159f;
constexpr float kTwoPi = 6.28318f;
constexpr float kWheelTravel = 0.15f;
constexpr float kWheelReturn = 0.03f;
constexpr float kSwingArm = 1.5f;
constexpr float kTrack = 2.0f / 3.0f;

// A zero or NaN length gives world up with ok false, so callers can try another axis instead of
// dividing by zero.
Vector3 Normalised(Vector3 v, bool &ok)
{
    float const length = Length(v);
    ok = length > 0.0f;
    return ok ? v * (1.0f / length) : Vector3{0.0f, 1.0f, 0.0f};
}

// The orientation turned about its own Y axis.
Matrix3 TurnedAboutY(Matrix3 const &m, float a)
{
    // A positive angle swings X towards Z: at a quarter turn the new X is the old Z and the new Z
    // is the old X negated.
    float const c = std::cos(a), s = std::sin(a);
    return {m.x * c + m.z * s, m.y, m.z * c - m.x * s};
}

Matrix3 RotationX(float a)
{
    float const c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0}, {0, c, s}, {0, -s, c}};
}

Matrix3 RotationZ(float a)
{
    float const c = std::cos(a), s = std::sin(a);
    return {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
}

// Pitch and roll targets shrink when the wheels on the ground lean to one
// side (n counts +1 per wheel on one side, -1 on the other).
float ScaledByBalance(float target, int n)
{
    // Evenly spread wheels damp too: a target of 1.0 becomes 0.8 for n = 0 or 2 and 0.9 for n = 1,
    // but stays 1.0 for n = -1.
    if (n == 0)
        return target * 0.8f;
    if ((n > 0 && target > 0.0f) || (n < 0 && target < 0.0f))
        return target * (n == 1 || n == -1 ? 0.9f : 0.8f);
    return target;
}

} // namespace

// One step's contact summary. The first count entries of contacts hold wheel indexes in kLoadOrder
// order; sumX and sumZ are loads times lever arms, sumW is the plain load behind the support push.
struct DynamicObjectCarArcade::Ground
{
    int contacts[4] = {};
    int count = 0;
    float sumX = 0.0f;
    float sumZ = 0.0f;
    float sumW = 0.0f;
    int nX = 0;
    int nZ = 0;
};

bool DynamicObjectCarArcade::Initialise(CarTemplate const &car)
{
    if (!DynamicObject::Initialise(&car.GetCollisionObject()))
        return false;
    SetMass(car.GetMass());
    // Wheel i is paired with line contact i throughout, so a repeated Initialise must start from
    // an empty list.
    m_wheels.clear();
    for (CarTemplate::Wheel const &w : car.GetWheels()) {
        WheelState state;
        // The mask keeps a template from presetting kWheelOnGround, which belongs to the step.
        state.flags = w.flags & kWheelTemplateFlags;
        state.radius = w.radius;
        state.visualCentre = w.end;
        state.restCentre = w.end + Vector3{0.0f, w.radius, 0.0f};
        m_wheels.push_back(state);
    }
    // The step shapes the body's spin itself in DampPitchAndRoll and TurnAndSlide.
    SetAngularDampingEnabled(false);
    m_controls = Controls();
    m_sliding = false;
    m_downforce = kInitialDownforce;
    m_topSpeed = kInitialTopSpeed;
    m_reverseSpeed = kInitialReverseSpeed;
    m_braking = kInitialBraking;
    m_turnCoupling = kInitialTurnCoupling;
    m_grip = kInitialGrip;
    m_groundNormal = {0.0f, 1.0f, 0.0f};
    return true;
}

void DynamicObjectCarArcade::SetControls(Controls const &c)
{
    // The controls are taken all together or not at all; one NaN would otherwise spread into the
    // velocities and stay there.
    float const values[] = {c.steering,  c.accelerator,  c.brake,
                            c.handBrake, c.steeringHelp, c.tractionControl};
    for (float v : values)
        if (!std::isfinite(v)) {
            Warn("Physics kit: %s: controls (%g, %g, %g, %g, %g, %g) refused: every value must be finite",
                 GetName().empty() ? "car" : GetName().c_str(), c.steering, c.accelerator, c.brake,
                 c.handBrake, c.steeringHelp, c.tractionControl);
            return;
        }
    m_controls = c;
}

void DynamicObjectCarArcade::SetTopSpeed(float speed)
{
    if (!std::isfinite(speed)) {
        Warn("Physics kit: %s: top speed %g refused: it must be finite",
             GetName().empty() ? "car" : GetName().c_str(), speed);
        return;
    }
    m_topSpeed = speed;
}

int DynamicObjectCarArcade::GetWheelsOnGround() const
{
    // Counts flags left by the last Update, so the result is 0 before the first one.
    return static_cast<int>(std::count_if(m_wheels.begin(), m_wheels.end(), [](WheelState const &w) {
        return (w.flags & kWheelOnGround) != 0;
    }));
}

void DynamicObjectCarArcade::SteerWheels()
{
    // Uses the angles that SteerTowards left in the previous step, and drops the ground flags so
    // that GatherWheelLoads can set them afresh.
    for (WheelState &wheel : m_wheels) {
        if ((wheel.flags & kWheelSteerable) != 0)
            wheel.steeredOrientation = TurnedAboutY(wheel.baseOrientation, wheel.steerAngle);
        wheel.flags &= ~kWheelOnGround;
    }
}

DynamicObjectCarArcade::Ground DynamicObjectCarArcade::GatherWheelLoads(Matrix3 const &r)
{
    Ground ground;
    for (int i : kLoadOrder) {
        // Cars with fewer than four wheels or lines skip the absent ones; wheels past index 3
        // never carry load.
        if (i >= static_cast<int>(m_wheels.size()) || i >= GetLineCount())
            continue;
        LineContact const &contact = GetLineContact(i);
        // Written as a negation so that NaN is rejected as well. A fraction of exactly 0 carries
        // no load here, though PlaceVisualWheels still treats it as a hit.
        if (!(contact.fraction > 0.0f))
            continue;
        WheelState &wheel = m_wheels[i];
        wheel.flags |= kWheelOnGround;
        ground.contacts[ground.count++] = i;
        // The shorter the line's free part, the greater the load: a fraction of 0.25 gives 0.75.
        float const load = 1.0f - contact.fraction;
        float const j = Dot(contact.normal, r.y);
        ground.sumZ += j * load * wheel.restCentre.z;
        ground.sumX += j * load * wheel.restCentre.x;
        ground.sumW += load;
        ground.nZ += wheel.restCentre.z > 0.0f ? 1 : -1;
        ground.nX += wheel.restCentre.x > 0.0f ? 1 : -1;
    }
    return ground;
}

// Contact points are in body space and need ToWorld, while contact normals are already in world
// space. Must run before the support push, because it also clears sumW when fewer than three
// wheels touch.
Vector3 DynamicObjectCarArcade::GroundNormal(Ground &ground, Matrix3 const &r) const
{
    bool ok = true;
    Vector3 g{0.0f, 1.0f, 0.0f};
    auto point = [this](int i) { return GetLineContact(i).point; };
    switch (ground.count) {
    case 4: {
        // Differences between opposite wheel pairs use all four points, so one uneven contact
        // tilts the normal only partly.
        Vector3 const a = point(1) + point(0) - point(2) - point(3);
        Vector3 const b = point(2) + point(0) - point(1) - point(3);
        g = Normalised(ToWorld(r, Cross(b, a)), ok);
        break;
    }
    case 3: {
        // kLoadOrder walks round the car's outline, so any three wheels keep the same winding and
        // the cross product points to the same side as in the four-wheel case.
        Vector3 const a = point(ground.contacts[0]);
        Vector3 const b = point(ground.contacts[1]);
        Vector3 const c = point(ground.contacts[2]);
        g = Normalised(ToWorld(r, Cross(b - a, c - a)), ok);
        break;
    }
    case 2:
        // With the load cleared, only the damping term of the support push is left, and it acts
        // only while the car moves into the ground.
        ground.sumW = 0.0f;
        g = Normalised(GetLineContact(ground.contacts[0]).normal + GetLineContact(ground.contacts[1]).normal,
                       ok);
        break;
    case 1:
        ground.sumW = 0.0f;
        g = GetLineContact(ground.contacts[0]).normal;
        break;
    default:
        break;
    }
    return ok ? g : Vector3{0.0f, 1.0f, 0.0f};
}

void DynamicObjectCarArcade::SteerTowards(float angle)
{
    // Closes a quarter of the gap per call whatever dt is: from 0 towards 0.4 it gives 0.1, then
    // 0.175. In this class the angle only turns the shown wheel; the body turns through
    // TurnAndSlide.
    for (WheelState &wheel : m_wheels)
        if ((wheel.flags & kWheelSteerable) != 0)
            wheel.steerAngle += (angle - wheel.steerAngle) * kSteerApproach;
}

void DynamicObjectCarArcade::DampPitchAndRoll(Ground const &ground, Matrix3 const &r, Vector3 &w) const
{
    // Replaces the spin about the body's X axis: with no load term and nZ = 0, a rate of 1.0
    // becomes 0.8. Load on the +Z wheels lowers the rate, which lifts that end.
    float const p = Dot(w, r.x);
    float const pitch = ScaledByBalance(p - kPitchFromLoad * ground.sumZ, ground.nZ);
    w = w + r.x * (pitch - p);
    float const roll = Dot(w, r.z);
    // Unlike pitch, the load term is added after scaling, so damping does not weaken it; it lifts
    // the more loaded side.
    float const rollTarget = ScaledByBalance(roll, ground.nX) + ground.sumX;
    w = w + r.z * (rollTarget - roll);
}

float DynamicObjectCarArcade::SpeedTarget(float f, float dt) const
{
    float const t = m_controls.accelerator - m_controls.brake;
    float const h = m_controls.handBrake;
    float target = f;
    bool reverse = f < 0.0f;
    if (!reverse) {
        // The approach is a fixed share of the gap per call, while braking scales with dt. At full
        // throttle, 20 with a top speed of 69.44 becomes about 20.25; full brake with dt 0.02
        // takes off 0.4 after coasting.
        if (t > kPedalThreshold)
            target = f + (m_topSpeed - f) * kSpeedApproach * std::abs(t);
        else {
            target = kCoastFactor * f;
            if (t < -kPedalThreshold || h > kPedalThreshold)
                target -= m_braking * dt * std::abs(t);
        }
        // The floor at zero stops the hand brake from pushing the car into reverse.
        if (h > kPedalThreshold)
            target = std::max(target - kHandBrakeFactor * m_braking * dt * h, 0.0f);
        // A car braked to zero or below goes on into the reverse block in the same step, where the
        // brake pedal drives it backwards.
        reverse = target <= 0.0f;
    }
    if (reverse) {
        if (t < -kPedalThreshold)
            target = target + (m_reverseSpeed - target) * kSpeedApproach * std::abs(t);
        else {
            target = kCoastFactor * target;
            // While rolling backwards the accelerator acts as a brake, unless the hand brake is
            // already doing that.
            if (t > kPedalThreshold && h < kPedalThreshold)
                target += m_braking * dt * std::abs(t);
        }
        if (h > kPedalThreshold)
            target = std::min(target + kHandBrakeFactor * m_braking * dt * h, 0.0f);
    }
    return target;
}

void DynamicObjectCarArcade::TurnAndSlide(Vector3 const &s, Vector3 const &forward, float target, float dt,
                                          Vector3 &v, Vector3 &w, float &turnRate)
{
    Vector3 const g = m_groundNormal;
    float const y = Dot(w, g);
    float q = kTurnRate * m_controls.steering;
    if (m_sliding)
        q *= kSlidingTurn;
    // Fades steering out near standstill so the car cannot turn on the spot: at 1.5 the yaw target
    // is halved.
    if (std::abs(target) < kSlowTurnSpeed)
        q *= std::abs(target) / kSlowTurnSpeed;
    if (target < 0.0f)
        q = -q;
    // Handed to Grip, which derives the front wheels' angle from the target rather than from the
    // yaw reached.
    turnRate = q;
    float yaw = y + (q - y) * kYawApproach;
    float const side = Dot(v, s);
    // Between side speeds 1 and 7 the previous state holds, so the car does not flicker in and out
    // of a slide.
    if (m_controls.handBrake != 0.0f)
        m_sliding = true;
    else if (std::abs(side) > kSlideStart)
        m_sliding = true;
    else if (std::abs(side) < kSlideEnd)
        m_sliding = false;
    // A slide keeps three quarters of the old yaw rate: from 0 towards 2.0 the step reaches 1.8
    // with grip but only 0.45 sliding.
    if (m_sliding)
        yaw += (y - yaw) * kSlidingYawHold;
    w = w + g * (yaw - y);

    // Turns the velocity within the ground plane by a fifth of the yaw step, plus a small angle
    // against the side speed. The part along the normal and the overall speed are unchanged.
    float const theta = Dot(w, g) * dt * kVelocityTurn - side * kSideSpeedTurn;
    float const vn = Dot(v, g), f = Dot(v, forward), l = Dot(v, s);
    float const c = std::cos(theta), sn = std::sin(theta);
    v = g * vn + s * (c * l + sn * f) + forward * (c * f - sn * l);
}

void DynamicObjectCarArcade::Grip(Matrix3 const &r, Vector3 const &s, Vector3 const &forward, float target,
                                  float turnRate, Vector3 const &startV, Vector3 &v, Vector3 &w)
{
    Vector3 const g = m_groundNormal;
    // Sideways speed of the point one unit below the body's centre, so roll counts as well as
    // travel.
    float const d = Dot(v - Cross(w, r.y), s);
    float const grip = m_sliding ? m_grip * 0.5f : m_grip;
    float kept = 0.0f;
    // Removes at most grip per call: a side speed of 1.0 with grip 0.8 leaves 0.2, or 0.6 while
    // sliding at half grip. Smaller speeds vanish completely.
    if (d - grip > 0.0f)
        kept = d - grip;
    else if (d + grip < 0.0f)
        kept = d + grip;
    v = v + s * (kept - d);
    // Covers every change since the step began, so speeding up lifts the nose and braking dips it.
    // The last term is zero on level ground.
    Vector3 const dv = v - startV;
    w = w + Cross(dv, g) * m_turnCoupling + Vector3{g.z, 0.0f, -g.x} * kUprightTorque;

    float const f3 = Dot(v, forward);
    float const spin = target;
    for (WheelState &wheel : m_wheels)
        if ((wheel.flags & kWheelOnGround) != 0 && wheel.radius != 0.0f)
            wheel.spinRate = spin / wheel.radius;
    if (f3 <= kDriftSpeed || !m_sliding) {
        // The speed floor keeps the angle moderate near standstill. With a turn rate of 1.5 at
        // speed 20 the angle is -atan(3/20), about -0.149.
        float a = -std::atan(2.0f * turnRate / std::max(std::abs(target), kSteerSpeedFloor));
        // TurnAndSlide negated the rate for reverse; undoing that keeps the wheels pointing the
        // way the driver steers.
        if (target < 0.0f)
            a = -a;
        SteerTowards(a);
        return;
    }
    // In a slide the wheels point against the slip angle. Steering the same way strengthens this
    // and the other way weakens it: -0.5 becomes -0.51 or -0.19 at full lock.
    float const beta = std::atan2(Dot(v, s), f3);
    float a = -beta;
    float const steering = m_controls.steering;
    if (a <= 0.0f)
        a = std::max(a * (kDriftSteerBase + kDriftSteerInput * steering), -kMaxDriftSteer);
    else
        a = std::min(a * (kDriftSteerBase - kDriftSteerInput * steering), kMaxDriftSteer);
    SteerTowards(a);
}

void DynamicObjectCarArcade::SpinFreeWheels()
{
    float const t = m_controls.accelerator - m_controls.brake;
    for (WheelState &wheel : m_wheels) {
        // Grip has already set the spin of wheels on the ground from the car's speed.
        if ((wheel.flags & kWheelOnGround) != 0)
            continue;
        if (t == 0.0f)
            wheel.spinRate *= kFreeSpinDecay;
        else if (wheel.radius != 0.0f)
            wheel.spinRate +=
                (kFreeSpinRimSpeed / wheel.radius - wheel.spinRate) * kFreeSpinApproach * std::abs(t);
    }
}

void DynamicObjectCarArcade::PlaceVisualWheels(float dt)
{
    for (size_t i = 0; i < m_wheels.size(); ++i) {
        WheelState &wheel = m_wheels[i];
        wheel.spinAngle += wheel.spinRate * dt;
        // A single correction keeps the angle in range as long as one step turns the wheel by less
        // than a full turn.
        if (wheel.spinAngle > kPi)
            wheel.spinAngle -= kTwoPi;
        else if (wheel.spinAngle < -kPi)
            wheel.spinAngle += kTwoPi;
        bool const hit =
            static_cast<int>(i) < GetLineCount() && GetLineContact(static_cast<int>(i)).fraction >= 0.0f;
        float e;
        if (hit) {
            wheel.visualCentre =
                GetLineContact(static_cast<int>(i)).point + wheel.steeredOrientation.y * wheel.radius;
            // e is the height relative to a point kWheelTravel above the rest centre; the cap
            // limits how far the wheel rises into the body.
            e = std::min(wheel.visualCentre.y - wheel.restCentre.y - kWheelTravel, kWheelTravel);
        } else {
            wheel.visualCentre = wheel.visualCentre + (wheel.restCentre - wheel.visualCentre) * kWheelReturn;
            e = wheel.visualCentre.y - wheel.restCentre.y - kWheelTravel;
        }
        // Treats the wheel as the end of an arm of length |u| and scales (u, e) back to it, so the
        // wheel moves on an arc. With rest x 0.8 and e 0.15, u shrinks from 1.2 to about 1.191 and
        // the shown x to 0.794.
        float u = kSwingArm * wheel.restCentre.x;
        float const length = std::sqrt(u * u + e * e);
        if (length > 0.0f) {
            float const scale = std::abs(u) / length;
            u *= scale;
            e *= scale;
        }
        wheel.visualCentre.x = u * kTrack;
        wheel.visualCentre.y = wheel.restCentre.y + e + kWheelTravel;
        // Mirrored for negative u, so wheels on both sides lean symmetrically for the same height.
        float const camber = u > 0.0f ? std::atan2(e, u) : -std::atan2(e, -u);
        wheel.visualOrientation = RotationX(wheel.spinAngle) * RotationZ(camber) * wheel.steeredOrientation;
    }
}

void DynamicObjectCarArcade::Update(float dt)
{
    Matrix3 const r = GetRotation();
    Vector3 const startV = GetLinearVelocity();
    Vector3 v = startV;
    Vector3 w = GetAngularVelocity();

    SteerWheels();
    Ground ground = GatherWheelLoads(r);
    m_groundNormal = GroundNormal(ground, r);
    if (ground.count == 0) {
        // In the air only the shown steering follows the controls; the velocities are left to the
        // base class.
        float const speed = std::max(Length(v), kSteerSpeedFloor);
        SteerTowards(-std::atan(2.0f * kTurnRate * m_controls.steering / speed));
    } else {
        Vector3 const g = m_groundNormal;
        DampPitchAndRoll(ground, r, w);

        // Four wheels with load 0.2 each give 0.96; rising at 1.0 takes off 0.4. A negative result
        // is dropped, so the support never pulls the car down.
        float const k = kSupportFromLoad * ground.sumW - kSupportDamping * Dot(v, g) * float(ground.count);
        if (k > 0.0f)
            v = v + g * k;

        bool ok = true;
        // Sideways axis in the ground plane. If the body's Z lies along the normal, the body's X
        // flattened onto the plane is used, then world X.
        Vector3 s = Normalised(Cross(g, r.z), ok);
        if (!ok)
            s = Normalised(r.x - g * Dot(r.x, g), ok);
        if (!ok)
            s = {1.0f, 0.0f, 0.0f};
        Vector3 const forward = Cross(s, g);

        float const f = Dot(v, forward);
        float const target = SpeedTarget(f, dt);
        v = v + forward * (target - f);
        if (ground.count >= 3)
            v = v + g * (m_downforce * target * float(ground.count));

        float turnRate = 0.0f;
        TurnAndSlide(s, forward, target, dt, v, w, turnRate);
        Grip(r, s, forward, target, turnRate, startV, v, w);
        SetLinearVelocity(v);
        SetAngularVelocity(w);
    }
    SpinFreeWheels();
    // Still reads this step's line contacts, so it has to run before they are cleared.
    PlaceVisualWheels(dt);
    // Pushing touched bodies is left out: the car's collision filter keeps
    // its lines on static meshes.
    ClearLineContacts();
    DynamicObject::Update(dt);
}

} // namespace PK
