/*
 * Ties one ODE body to a box geom and a set of rays, and filters what reaches ODE. Initialise
 * checks the whole collision object before it creates anything, and AddToWorld then puts the geoms
 * into the world's space. ODE's body position is the centre of mass, so the origin is derived by
 * taking off the rotated offset. KeepSoundState saves a pose for Stop to return to. Once stopped,
 * a body refuses velocities and only remembers wake and rest requests, until SetFrame accepts a
 * new frame.
 */
#include "platform/physkit/DynamicObject.h"

#include "platform/physkit/Limits.h"
#include "platform/physkit/Warning.h"
#include "platform/physkit/World.h"

#include "platform/physkit/ODEBridge.h"

#include <cmath>

namespace PK {

namespace {

// The inverse of a symmetric 3 x 3 matrix (row-major, stride 4); false when singular.
bool Invert(dReal const *m, dReal out[9])
{
    dReal const a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // Cofactor expansion along the first row. Only an exact zero counts as singular; the result is
    // packed with stride 3, unlike the input.
    dReal const det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0)
        return false;
    dReal const s = 1 / det;
    out[0] = (e * i - f * h) * s;
    out[1] = (c * h - b * i) * s;
    out[2] = (b * f - c * e) * s;
    out[3] = (f * g - d * i) * s;
    out[4] = (a * i - c * g) * s;
    out[5] = (c * d - a * f) * s;
    out[6] = (d * h - e * g) * s;
    out[7] = (b * g - a * h) * s;
    out[8] = (a * e - b * d) * s;
    return true;
}

// The length is taken in double precision: a float's square of a huge
// speed overflows, and the cap would make it 0.
Vector3 Capped(Vector3 v, float limit)
{
    double const length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // An infinite component makes the factor 0, and infinity times 0 is NaN; a NaN component fails
    // the comparison and passes through. Either way the result stays non-finite for AcceptVelocity
    // to catch.
    return length > limit ? v * float(limit / length) : v;
}

bool AllFinite(dReal const *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Rows made orthonormal in double precision, as ODE's rotation: X
// normalised, Y without its X part normalised, Z = X x Y. False when the
// rows are not finite or X and Y span no plane.
bool Orthonormal(Matrix3 const &r, dMatrix3 m)
{
    if (!IsFinite(r.x) || !IsFinite(r.y) || !IsFinite(r.z))
        return false;
    double x[3] = {r.x.x, r.x.y, r.x.z}, y[3] = {r.y.x, r.y.y, r.y.z};
    double const lx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    double const ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    // Written as negated comparisons so that a NaN length would be refused too.
    if (!(lx > 0.0) || !(ly > 0.0))
        return false;
    for (double &c : x)
        c /= lx;
    // With X = (2, 0, 0) and Y = (1, 1, 0), X becomes (1, 0, 0), the shared part is 1, Y becomes
    // (0, 1, 0) and Z comes out as (0, 0, 1). The Z row passed in only has to be finite; its
    // direction is not used, so a mirrored frame turns into a proper rotation.
    double const along = (x[0] * y[0] + x[1] * y[1] + x[2] * y[2]);
    for (int i = 0; i < 3; ++i)
        y[i] -= along * x[i];
    double const square = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    // Rows parallel within single precision leave only rounding behind.
    if (!(square > 1.0e-6 * ly))
        return false;
    for (double &c : y)
        c /= square;
    double const z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    // The kit's rows are the body's axes; ODE's matrix has them as columns.
    double const *rows[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            m[i * 4 + j] = rows[j][i];
        // ODE pads each matrix row to four values; this clears the padding.
        m[j * 4 + 3] = 0;
    }
    return true;
}

} // namespace

DynamicObject::DynamicObject() = default;

DynamicObject::~DynamicObject()
{
    // Must come before Detach, which clears m_world.
    if (m_world != nullptr)
        m_world->Unregister(this);
    Detach();
}

void DynamicObject::Detach()
{
    // Also reached when the world goes first, so it makes no call to the world. The pointers are
    // cleared so that a second call, such as the destructor's, destroys nothing twice.
    m_inWorld = false;
    for (Line &line : m_lines)
        if (line.ray != nullptr) {
            dGeomDestroy(line.ray);
            line.ray = nullptr;
        }
    if (m_box != nullptr)
        dGeomDestroy(m_box);
    if (m_body != nullptr)
        dBodyDestroy(m_body);
    m_box = nullptr;
    m_body = nullptr;
    m_world = nullptr;
}

bool DynamicObject::Initialise(CollisionObject const *object)
{
    World *world = World::GetCurrent();
    if (world == nullptr || m_body != nullptr || object == nullptr)
        return false;
    // Checked before the first ODE object is made, so a refusal leaves the body uninitialised and
    // Initialise can be called again.
    if (!IsSound(object))
        return false;
    m_world = world;
    m_body = dBodyCreate(world->GetWorldID());
    // ODE creates bodies enabled; this one must sleep until it is added to the world.
    dBodyDisable(m_body);
    AddParts(object);
    m_lineContacts.assign(m_lines.size(), LineContact{});
    world->Register(this);
    // Applies the mass that was set before the body existed, or the default of 1. It has to follow
    // AddParts, since the inertia depends on whether there is a box.
    SetMass(m_mass);
    KeepSoundState();
    return true;
}

bool DynamicObject::IsSound(CollisionObject const *object) const
{
    switch (object->GetKind()) {
    case CollisionObject::Kind::kConvex: {
        auto const *box = static_cast<CollisionObjectConvex const *>(object);
        Vector3 const c = box->GetCentre(), h = box->GetHalfSize();
        if (IsSoundBox(c, h))
            return true;
        Warn("Physics kit: %s: box at (%g, %g, %g) of half size (%g, %g, %g) refused: half sizes must be "
             "above "
             "0, and every value finite and at most %g",
             Label(), c.x, c.y, c.z, h.x, h.y, h.z, kMaxCoordinate);
        return false;
    }
    case CollisionObject::Kind::kLineList:
        for (CollisionObjectLineList::Line const &l :
             static_cast<CollisionObjectLineList const *>(object)->GetLines())
            if (!IsSoundLine(l.start, l.end)) {
                Warn(
                    "Physics kit: %s: line from (%g, %g, %g) to (%g, %g, %g) refused: it must be at least %g "
                    "long, and every value finite and at most %g",
                    Label(), l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z, kMinLineLength,
                    kMaxCoordinate);
                return false;
            }
        return true;
    case CollisionObject::Kind::kCombo:
        // One unsound part, at any depth, refuses the whole combination.
        for (auto const &part : static_cast<CollisionObjectCombo const *>(object)->GetParts())
            if (!IsSound(part.get()))
                return false;
        return true;
    // Accepted, but AddParts makes no geometry for it.
    case CollisionObject::Kind::kAABBMesh:
        return true;
    }
    return false;
}

void DynamicObject::AddParts(CollisionObject const *object)
{
    switch (object->GetKind()) {
    case CollisionObject::Kind::kConvex: {
        auto const *box = static_cast<CollisionObjectConvex const *>(object);
        // The first box found wins; later ones in a combination are skipped without a warning.
        if (m_hasBox)
            break;
        m_hasBox = true;
        m_boxCentre = box->GetCentre();
        m_boxHalfSize = box->GetHalfSize();
        Vector3 const size = m_boxHalfSize * 2.0f;
        m_box = dCreateBox(nullptr, size.x, size.y, size.z);
        dGeomSetData(m_box, this);
        // The box must be attached to the body before PlaceBox, because ODE allows an offset only
        // on a geom that has a body.
        dGeomSetBody(m_box, m_body);
        PlaceBox();
        break;
    }
    case CollisionObject::Kind::kLineList:
        for (CollisionObjectLineList::Line const &l :
             static_cast<CollisionObjectLineList const *>(object)->GetLines()) {
            // The ray is given its length here but is not attached to the body, so moving the body
            // does not carry it along; its world position and direction have to be set separately.
            Line line{l.start, l.end, dCreateRay(nullptr, Length(l.end - l.start))};
            dGeomSetData(line.ray, this);
            dGeomRaySetClosestHit(line.ray, 1);
            dGeomRaySetBackfaceCull(line.ray, 0);
            m_lines.push_back(line);
        }
        break;
    case CollisionObject::Kind::kCombo:
        for (auto const &part : static_cast<CollisionObjectCombo const *>(object)->GetParts())
            AddParts(part.get());
        break;
    case CollisionObject::Kind::kAABBMesh:
        break;
    }
}

void DynamicObject::PlaceBox() const
{
    if (m_box == nullptr)
        return;
    // The geom's offset is measured from ODE's body position, which is the centre of mass. A box
    // centred at (0, 1, 0) with a mass offset of (0, -0.5, 0) sits at (0, 1.5, 0).
    Vector3 const offset = m_boxCentre - m_comOffset;
    dGeomSetOffsetPosition(m_box, offset.x, offset.y, offset.z);
}

void DynamicObject::SetMass(float mass)
{
    if (!IsSoundMass(mass)) {
        Warn("Physics kit: %s: mass %g refused: it must be finite and above 0", Label(), mass);
        return;
    }
    // Without a body there is no inertia to compute yet; the value is kept for Initialise to
    // apply.
    if (m_body == nullptr) {
        m_mass = mass;
        return;
    }
    dMass m;
    if (m_hasBox) {
        Vector3 const size = m_boxHalfSize * 2.0f;
        dMassSetBoxTotal(&m, mass, size.x, size.y, size.z);
    } else
        dMassSetSphereTotal(&m, mass, 1.0);
    // What dBodySetMass asserts on; the checks above leave it nothing to find.
    if (dMassCheck(&m) == 0) {
        Warn("Physics kit: %s: mass %g refused: ODE finds its inertia unsound", Label(), mass);
        return;
    }
    m_mass = mass;
    dBodySetMass(m_body, &m);
}

void DynamicObject::MoveCentreOfMass(Vector3 offset)
{
    // Offsets add up: each call moves the centre of mass from where the last one left it.
    Vector3 const moved = m_comOffset + offset;
    if (!InRange(moved)) {
        Warn("Physics kit: %s: centre of mass offset (%g, %g, %g) refused: the offset must stay finite and "
             "within %g",
             Label(), offset.x, offset.y, offset.z, kMaxCoordinate);
        return;
    }
    // Read before m_comOffset changes, because GetPosition subtracts the offset. The origin then
    // stays in place and the centre of mass moves: with no rotation, an origin at (10, 0, 0) and a
    // total offset of (0, -0.5, 0) put ODE's body at (10, -0.5, 0).
    Vector3 const origin = GetPosition();
    m_comOffset = moved;
    PlaceBox();
    if (m_body == nullptr)
        return;
    Vector3 const com = origin + ToWorld(GetRotation(), m_comOffset);
    dBodySetPosition(m_body, com.x, com.y, com.z);
    KeepSoundState();
}

void DynamicObject::SetFrame(Matrix3 const &rotation, Vector3 position)
{
    if (m_body == nullptr)
        return;
    dMatrix3 m;
    if (!IsFinite(position) || !Orthonormal(rotation, m)) {
        Warn("Physics kit: %s: frame at (%g, %g, %g) with rows (%g, %g, %g) (%g, %g, %g) (%g, %g, %g) "
             "refused: "
             "every value must be finite and the rows must span a rotation",
             Label(), position.x, position.y, position.z, rotation.x.x, rotation.x.y, rotation.x.z,
             rotation.y.x, rotation.y.y, rotation.y.z, rotation.z.x, rotation.z.y, rotation.z.z);
        return;
    }
    // The rotation goes in first, since the next line reads it back through GetRotation to turn
    // the offset into world space.
    dBodySetRotation(m_body, m);
    Vector3 const com = position + ToWorld(GetRotation(), m_comOffset);
    dBodySetPosition(m_body, com.x, com.y, com.z);
    // Out of range is left to the world's check before the step, which
    // stops the body there.
    KeepSoundState();
    if (m_stopped) {
        // Cleared before Wake, which on a stopped body would only note the request and leave it
        // asleep.
        m_stopped = false;
        EnableGeometry(true);
        if (m_awakeWhenStopped)
            Wake();
    }
}

Matrix3 DynamicObject::GetRotation() const
{
    if (m_body == nullptr)
        return {};
    dReal const *m = dBodyGetRotation(m_body);
    // Each row is read from a column of ODE's matrix, the reverse of the transposition in
    // Orthonormal.
    return {{float(m[0]), float(m[4]), float(m[8])},
            {float(m[1]), float(m[5]), float(m[9])},
            {float(m[2]), float(m[6]), float(m[10])}};
}

Vector3 DynamicObject::GetPosition() const
{
    if (m_body == nullptr)
        return {};
    return FromODE(dBodyGetPosition(m_body)) - ToWorld(GetRotation(), m_comOffset);
}

Vector3 DynamicObject::GetLinearVelocity() const
{
    return m_body != nullptr ? FromODE(dBodyGetLinearVel(m_body)) : Vector3{};
}

void DynamicObject::SetLinearVelocity(Vector3 v)
{
    if (m_body != nullptr && AcceptVelocity("linear velocity", v))
        dBodySetLinearVel(m_body, v.x, v.y, v.z);
}

Vector3 DynamicObject::GetAngularVelocity() const
{
    return m_body != nullptr ? FromODE(dBodyGetAngularVel(m_body)) : Vector3{};
}

void DynamicObject::SetAngularVelocity(Vector3 w)
{
    if (m_body != nullptr && AcceptVelocity("angular velocity", w))
        dBodySetAngularVel(m_body, w.x, w.y, w.z);
}

bool DynamicObject::AcceptVelocity(char const *what, Vector3 v)
{
    // Zero until the frame is set again, whatever the rest of its update
    // or a script would give it.
    if (m_stopped)
        return false;
    if (IsFinite(v))
        return true;
    // During a step a refusal would leave the body running on its old velocity and failing again
    // at each update, so it is stopped instead.
    if (m_world != nullptr && m_world->IsStepping()) {
        char problem[160];
        snprintf(problem, sizeof(problem), "its update gave a %s that is not finite (%g, %g, %g)", what, v.x,
                 v.y, v.z);
        Stop(problem);
    } else
        Warn("Physics kit: %s: %s (%g, %g, %g) refused: it is not finite", Label(), what, v.x, v.y, v.z);
    return false;
}

void DynamicObject::ApplyImpulse(Vector3 impulse, Vector3 worldPoint)
{
    if (m_body == nullptr || m_mass <= 0.0f)
        return;
    // Both new velocities are worked out before either is stored. The linear part is impulse over
    // mass: 10 on a mass of 5 adds 2.
    Vector3 const v = GetLinearVelocity() + impulse * (1.0f / m_mass);
    dMass mass;
    dBodyGetMass(m_body, &mass);
    // The inertia in world space: R I R^T.
    dReal const *r = dBodyGetRotation(m_body);
    dReal ri[12] = {}, world[12] = {}, inverse[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                ri[i * 4 + j] += r[i * 4 + k] * mass.I[k * 4 + j];
    // The second factor is indexed [j, k] rather than [k, j], which multiplies by the transpose
    // without building it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                world[i * 4 + j] += ri[i * 4 + k] * r[j * 4 + k];
    if (!Invert(world, inverse))
        return;
    // The lever arm starts at the centre of mass, not at the origin, so an impulse through the
    // centre of mass adds no spin.
    Vector3 const arm = Cross(worldPoint - FromODE(dBodyGetPosition(m_body)), impulse);
    Vector3 const w =
        GetAngularVelocity() + Vector3{float(inverse[0] * arm.x + inverse[1] * arm.y + inverse[2] * arm.z),
                                       float(inverse[3] * arm.x + inverse[4] * arm.y + inverse[5] * arm.z),
                                       float(inverse[6] * arm.x + inverse[7] * arm.y + inverse[8] * arm.z)};
    // Both velocities change or neither.
    if (!IsFinite(v) || !IsFinite(w)) {
        Warn(
            "Physics kit: %s: impulse (%g, %g, %g) at (%g, %g, %g) refused: it gives velocities that are not "
            "finite",
            Label(), impulse.x, impulse.y, impulse.z, worldPoint.x, worldPoint.y, worldPoint.z);
        return;
    }
    SetLinearVelocity(v);
    SetAngularVelocity(w);
}

void DynamicObject::AddToWorld(bool awake)
{
    if (m_body == nullptr || m_inWorld)
        return;
    dSpaceID space = m_world->GetSpaceID();
    if (m_box != nullptr)
        dSpaceAdd(space, m_box);
    for (Line const &line : m_lines)
        dSpaceAdd(space, line.ray);
    // Set before Wake, which does nothing for a body outside the world.
    m_inWorld = true;
    m_world->AddBody(this);
    // A stopped body keeps its geometry disabled even though it is now in the space; the wish to
    // be awake is held until SetFrame revives it.
    if (m_stopped)
        m_awakeWhenStopped = awake;
    else if (awake)
        Wake();
    else
        PutToRest();
}

void DynamicObject::RemoveFromWorld()
{
    if (!m_inWorld)
        return;
    dSpaceID space = m_world->GetSpaceID();
    if (m_box != nullptr)
        dSpaceRemove(space, m_box);
    for (Line const &line : m_lines)
        dSpaceRemove(space, line.ray);
    m_inWorld = false;
    m_world->RemoveBody(this);
    // The velocities are left alone; only the stepping ends.
    dBodyDisable(m_body);
}

void DynamicObject::PutToRest()
{
    SetLinearVelocity({});
    SetAngularVelocity({});
    if (m_body != nullptr)
        dBodyDisable(m_body);
    // Otherwise the next accepted frame would wake a body that was put to rest while stopped.
    if (m_stopped)
        m_awakeWhenStopped = false;
}

void DynamicObject::Wake()
{
    // Remembered for SetFrame, as enabling the body now would let ODE step it while it is stopped.
    if (m_stopped)
        m_awakeWhenStopped = true;
    else if (m_body != nullptr && m_inWorld)
        dBodyEnable(m_body);
}

bool DynamicObject::IsAwake() const { return m_body != nullptr && dBodyIsEnabled(m_body) != 0; }

void DynamicObject::EnableGeometry(bool enabled)
{
    // A disabled geom stays in its space but is skipped by collision, so this works whether or not
    // the body is in the world.
    auto set = enabled ? &dGeomEnable : &dGeomDisable;
    if (m_box != nullptr)
        set(m_box);
    for (Line const &line : m_lines)
        set(line.ray);
}

void DynamicObject::KeepSoundState()
{
    // Copies whatever ODE holds without testing it, and needs an existing body; the callers decide
    // when the pose is worth keeping.
    dReal const *p = dBodyGetPosition(m_body);
    dReal const *q = dBodyGetQuaternion(m_body);
    for (int i = 0; i < 3; ++i)
        m_soundPosition[i] = p[i];
    for (int i = 0; i < 4; ++i)
        m_soundQuaternion[i] = q[i];
}

bool DynamicObject::CheckState()
{
    if (m_body == nullptr || m_stopped)
        return false;
    dReal const *p = dBodyGetPosition(m_body);
    bool const finite = AllFinite(p, 3) && AllFinite(dBodyGetQuaternion(m_body), 4) &&
                        AllFinite(dBodyGetLinearVel(m_body), 3) && AllFinite(dBodyGetAngularVel(m_body), 3);
    // Tested before the range, because a NaN compares false with the limit and would pass as in
    // range.
    if (!finite) {
        Stop("its state is not finite");
        return false;
    }
    if (std::fabs(p[0]) > kMaxCoordinate || std::fabs(p[1]) > kMaxCoordinate ||
        std::fabs(p[2]) > kMaxCoordinate) {
        char problem[160];
        snprintf(problem, sizeof(problem), "its centre of mass (%g, %g, %g) is outside the kit's range of %g",
                 double(p[0]), double(p[1]), double(p[2]), double(kMaxCoordinate));
        Stop(problem);
        return false;
    }
    // Reached only when both tests passed, so a later Stop returns to the pose of the last good
    // check or accepted frame.
    KeepSoundState();
    return true;
}

void DynamicObject::Stop(char const *problem)
{
    // The first problem wins: a second call neither repeats the warning nor overwrites the
    // remembered awake state.
    if (m_stopped || m_body == nullptr)
        return;
    Warn("Physics kit: %s: %s; the body is stopped", Label(), problem);
    // Must be read before the body is disabled below, or it would always be false.
    m_awakeWhenStopped = IsAwake();
    m_stopped = true;
    // Back to the last sound place, so that what reads it meets numbers.
    dBodySetPosition(m_body, m_soundPosition[0], m_soundPosition[1], m_soundPosition[2]);
    dQuaternion const q = {m_soundQuaternion[0], m_soundQuaternion[1], m_soundQuaternion[2],
                           m_soundQuaternion[3]};
    dBodySetQuaternion(m_body, q);
    // Written straight to ODE, since the setters refuse everything once m_stopped is set.
    dBodySetLinearVel(m_body, 0, 0, 0);
    dBodySetAngularVel(m_body, 0, 0, 0);
    dBodyDisable(m_body);
    EnableGeometry(false);
    // Old hits are dropped so that no reader takes them for current ones while the body is out of
    // collisions.
    m_lineContacts.assign(m_lines.size(), LineContact{});
    m_contacts.clear();
}

void DynamicObject::SetCollisionFilter(uint32_t group, uint32_t category, uint32_t mask)
{
    m_group = group;
    m_category = category;
    m_mask = mask;
}

bool DynamicObject::CollidesWith(DynamicObject const *other) const
{
    if ((m_flags & kFlagNoCollision) != 0)
        return false;
    // With no other body to compare against, only this body's own flag can prevent the collision.
    if (other == nullptr)
        return true;
    if ((other->m_flags & kFlagNoCollision) != 0)
        return false;
    if (m_group != other->m_group)
        return true;
    // Within one group the mask names the categories to leave out, and either side can veto: a
    // mask of 0x2 on one body rules out another of category 0x2, whatever that one's mask is.
    // Bodies of different groups collide without the masks being looked at.
    return (m_mask & other->m_category) == 0 && (other->m_mask & m_category) == 0;
}

void DynamicObject::ClearLineContacts() { m_lineContacts.assign(m_lines.size(), LineContact{}); }

void DynamicObject::RecordLineContact(int line, LineContact const &contact)
{
    if (line < 0 || line >= static_cast<int>(m_lineContacts.size()))
        return;
    LineContact &kept = m_lineContacts[line];
    // A negative fraction marks an empty slot, which any hit fills. After that only a nearer one
    // replaces it: hits at 0.8, 0.3 and 0.5 leave 0.3, and a tie keeps the first.
    if (kept.fraction < 0.0f || contact.fraction < kept.fraction)
        kept = contact;
}

void DynamicObject::Update(float dt)
{
    // Gravity is added before the cap below, so a falling body levels off at kMaxLinearSpeed. The
    // body must have been initialised, as m_world is used unchecked.
    Vector3 v = GetLinearVelocity() + m_world->GetGravity() * dt;
    Vector3 w = Capped(GetAngularVelocity(), kMaxAngularSpeed);
    // The factor applies once per call and does not depend on dt: a spin of 80 is capped to 50 and
    // then damped to 49.9, and 60 steps leave about 0.887 of an uncapped spin.
    if (m_angularDamping)
        w = w * kAngularDamping;
    // If this stops the body over a non-finite value, the angular call after it is refused and the
    // spin stays zero.
    SetLinearVelocity(Capped(v, kMaxLinearSpeed));
    SetAngularVelocity(w);
}

} // namespace PK
