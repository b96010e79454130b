#include "platform/physkit/DynamicObject.h"

#include "platform/physkit/World.h"

#include "platform/physkit/ODEBridge.h"

namespace PK {

namespace {

// The kit's rows are the body's axes; ODE's matrix has them as columns.
void ToODE(Matrix3 const &r, dMatrix3 m)
{
    Vector3 const rows[3] = {r.x, r.y, r.z};
    for (int j = 0; j < 3; ++j) {
        m[0 * 4 + j] = rows[j].x;
        m[1 * 4 + j] = rows[j].y;
        m[2 * 4 + j] = rows[j].z;
        m[j * 4 + 3] = 0;
    }
}

// The inverse of a symmetric 3 x 3 matrix (row-major, stride 4); false when singular.
bool Invert(dReal const *m, dReal out[9])
{
    dReal const a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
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

Vector3 Capped(Vector3 v, float limit)
{
    float const length = Length(v);
    return length > limit ? v * (limit / length) : v;
}

} // namespace

DynamicObject::DynamicObject() = default;

DynamicObject::~DynamicObject()
{
    if (m_world != nullptr)
        m_world->Unregister(this);
    Detach();
}

void DynamicObject::Detach()
{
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
    m_world = world;
    m_body = dBodyCreate(world->GetWorldID());
    dBodyDisable(m_body);
    AddParts(object);
    m_lineContacts.assign(m_lines.size(), LineContact{});
    world->Register(this);
    SetMass(m_mass);
    return true;
}

void DynamicObject::AddParts(CollisionObject const *object)
{
    switch (object->GetKind()) {
    case CollisionObject::Kind::kConvex: {
        auto const *box = static_cast<CollisionObjectConvex const *>(object);
        if (m_hasBox)
            break;
        m_hasBox = true;
        m_boxCentre = box->GetCentre();
        m_boxHalfSize = box->GetHalfSize();
        Vector3 const size = m_boxHalfSize * 2.0f;
        m_box = dCreateBox(nullptr, size.x, size.y, size.z);
        dGeomSetData(m_box, this);
        dGeomSetBody(m_box, m_body);
        PlaceBox();
        break;
    }
    case CollisionObject::Kind::kLineList:
        for (CollisionObjectLineList::Line const &l :
             static_cast<CollisionObjectLineList const *>(object)->GetLines()) {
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
    Vector3 const offset = m_boxCentre - m_comOffset;
    dGeomSetOffsetPosition(m_box, offset.x, offset.y, offset.z);
}

void DynamicObject::SetMass(float mass)
{
    m_mass = mass;
    if (m_body == nullptr)
        return;
    dMass m;
    if (m_hasBox) {
        Vector3 const size = m_boxHalfSize * 2.0f;
        dMassSetBoxTotal(&m, mass, size.x, size.y, size.z);
    } else
        dMassSetSphereTotal(&m, mass, 1.0);
    dBodySetMass(m_body, &m);
}

void DynamicObject::MoveCentreOfMass(Vector3 offset)
{
    Vector3 const origin = GetPosition();
    m_comOffset = m_comOffset + offset;
    PlaceBox();
    if (m_body != nullptr)
        SetFrame(GetRotation(), origin);
}

void DynamicObject::SetFrame(Matrix3 const &rotation, Vector3 position)
{
    if (m_body == nullptr)
        return;
    dMatrix3 m;
    ToODE(rotation, m);
    dBodySetRotation(m_body, m);
    Vector3 const com = position + ToWorld(rotation, m_comOffset);
    dBodySetPosition(m_body, com.x, com.y, com.z);
}

Matrix3 DynamicObject::GetRotation() const
{
    if (m_body == nullptr)
        return {};
    dReal const *m = dBodyGetRotation(m_body);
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
    if (m_body != nullptr)
        dBodySetLinearVel(m_body, v.x, v.y, v.z);
}

Vector3 DynamicObject::GetAngularVelocity() const
{
    return m_body != nullptr ? FromODE(dBodyGetAngularVel(m_body)) : Vector3{};
}

void DynamicObject::SetAngularVelocity(Vector3 w)
{
    if (m_body != nullptr)
        dBodySetAngularVel(m_body, w.x, w.y, w.z);
}

void DynamicObject::ApplyImpulse(Vector3 impulse, Vector3 worldPoint)
{
    if (m_body == nullptr || m_mass <= 0.0f)
        return;
    SetLinearVelocity(GetLinearVelocity() + impulse * (1.0f / m_mass));
    dMass mass;
    dBodyGetMass(m_body, &mass);
    // The inertia in world space: R I R^T.
    dReal const *r = dBodyGetRotation(m_body);
    dReal ri[12] = {}, world[12] = {}, inverse[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                ri[i * 4 + j] += r[i * 4 + k] * mass.I[k * 4 + j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                world[i * 4 + j] += ri[i * 4 + k] * r[j * 4 + k];
    if (!Invert(world, inverse))
        return;
    Vector3 const arm = Cross(worldPoint - FromODE(dBodyGetPosition(m_body)), impulse);
    Vector3 const dw{float(inverse[0] * arm.x + inverse[1] * arm.y + inverse[2] * arm.z),
                     float(inverse[3] * arm.x + inverse[4] * arm.y + inverse[5] * arm.z),
                     float(inverse[6] * arm.x + inverse[7] * arm.y + inverse[8] * arm.z)};
    SetAngularVelocity(GetAngularVelocity() + dw);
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
    m_inWorld = true;
    m_world->AddBody(this);
    if (awake)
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
    dBodyDisable(m_body);
}

void DynamicObject::PutToRest()
{
    SetLinearVelocity({});
    SetAngularVelocity({});
    if (m_body != nullptr)
        dBodyDisable(m_body);
}

void DynamicObject::Wake()
{
    if (m_body != nullptr && m_inWorld)
        dBodyEnable(m_body);
}

bool DynamicObject::IsAwake() const { return m_body != nullptr && dBodyIsEnabled(m_body) != 0; }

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
    if (other == nullptr)
        return true;
    if ((other->m_flags & kFlagNoCollision) != 0)
        return false;
    if (m_group != other->m_group)
        return true;
    return (m_mask & other->m_category) == 0 && (other->m_mask & m_category) == 0;
}

void DynamicObject::ClearLineContacts() { m_lineContacts.assign(m_lines.size(), LineContact{}); }

void DynamicObject::RecordLineContact(int line, LineContact const &contact)
{
    if (line < 0 || line >= static_cast<int>(m_lineContacts.size()))
        return;
    LineContact &kept = m_lineContacts[line];
    if (kept.fraction < 0.0f || contact.fraction < kept.fraction)
        kept = contact;
}

void DynamicObject::Update(float dt)
{
    Vector3 v = GetLinearVelocity() + m_world->GetGravity() * dt;
    Vector3 w = Capped(GetAngularVelocity(), kMaxAngularSpeed);
    if (m_angularDamping)
        w = w * kAngularDamping;
    SetLinearVelocity(Capped(v, kMaxLinearSpeed));
    SetAngularVelocity(w);
}

} // namespace PK
