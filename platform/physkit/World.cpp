#include "platform/physkit/World.h"

#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/Warning.h"

#include "platform/physkit/ODEBridge.h"

#include <algorithm>

namespace PK {

namespace {

World *gCurrentWorld = nullptr;

constexpr int kMaxBoxContacts = 8;
constexpr dReal kContactFriction = 1.0;

// The nearest hit of a ray (set from start to end) against one geom.
bool CastRay(dGeomID ray, dGeomID other, dContactGeom &hit)
{
    return dCollide(ray, other, 1, &hit, sizeof(dContactGeom)) > 0;
}

dGeomID MakeRay(Vector3 start, Vector3 end)
{
    Vector3 const d = end - start;
    float const length = Length(d);
    dGeomID ray = dCreateRay(nullptr, length);
    dGeomRaySet(ray, start.x, start.y, start.z, d.x, d.y, d.z);
    dGeomRaySetClosestHit(ray, 1);
    dGeomRaySetBackfaceCull(ray, 0);
    dGeomRaySetFirstContact(ray, 0);
    return ray;
}

// The normal turned to face the line's start.
Vector3 TowardsStart(Vector3 normal, Vector3 direction)
{
    return Dot(normal, direction) > 0.0f ? -normal : normal;
}

} // namespace

struct World::PendingContact
{
    dJointFeedback feedback{};
    DynamicObject *a = nullptr;
    DynamicObject *b = nullptr;
    Vector3 point;
    Vector3 normal;
    float depth = 0.0f;
};

World::World()
{
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    m_world = dWorldCreate();
    // Gravity is added by each body's update.
    dWorldSetGravity(m_world, 0, 0, 0);
    dVector3 centre = {0, 0, 0, 0};
    dVector3 extents = {kSpaceHalfSize, kSpaceHalfSize, kSpaceHalfSize, 0};
    m_space = dQuadTreeSpaceCreate(nullptr, centre, extents, kSpaceDivision);
    m_contactGroup = dJointGroupCreate(0);
    gCurrentWorld = this;
}

World::~World()
{
    for (StaticObject *object : std::vector<StaticObject *>(m_statics))
        object->RemoveFromWorld();
    for (DynamicObject *body : std::vector<DynamicObject *>(m_allBodies))
        body->Detach();
    dJointGroupDestroy(m_contactGroup);
    dSpaceDestroy(m_space);
    dWorldDestroy(m_world);
    dCloseODE();
    if (gCurrentWorld == this)
        gCurrentWorld = nullptr;
}

World *World::GetCurrent() { return gCurrentWorld; }

void World::SetCollisionCallback(CollisionCallback callback, void *user)
{
    m_callback = callback;
    m_callbackUser = user;
}

void World::Register(DynamicObject *body) { m_allBodies.push_back(body); }

void World::Unregister(DynamicObject *body)
{
    RemoveBody(body);
    std::erase(m_allBodies, body);
}

void World::AddBody(DynamicObject *body)
{
    if (std::find(m_bodies.begin(), m_bodies.end(), body) == m_bodies.end())
        m_bodies.push_back(body);
}

void World::RemoveBody(DynamicObject *body) { std::erase(m_bodies, body); }

void World::AddStatic(StaticObject *object) { m_statics.push_back(object); }

void World::RemoveStatic(StaticObject *object) { std::erase(m_statics, object); }

void World::Step(float dt)
{
    if (!(dt >= 0.0f && dt <= kMaxStep)) {
        Warn("Physics kit: world step of %g s refused: a step must be from 0 to %g s", dt, kMaxStep);
        return;
    }
    m_stepping = true;
    for (DynamicObject *body : std::vector<DynamicObject *>(m_bodies))
        body->CheckState();
    for (DynamicObject *body : std::vector<DynamicObject *>(m_bodies))
        if (body->IsAwake())
            body->Update(dt);
    for (DynamicObject *body : m_bodies) {
        body->ClearLineContacts();
        body->ClearContacts();
    }
    PlaceLines();
    dSpaceCollide(m_space, this, &World::NearCallback);
    if (dt > 0.0f)
        dWorldQuickStep(m_world, dt);
    GatherContacts(dt);
    dJointGroupEmpty(m_contactGroup);
    m_pending.clear();
    m_stepping = false;
}

void World::PlaceLines()
{
    for (DynamicObject *body : m_bodies) {
        // A stopped body's lines are out of collisions where they were.
        if (body->IsStopped())
            continue;
        Matrix3 const r = body->GetRotation();
        Vector3 const origin = body->GetPosition();
        for (DynamicObject::Line &line : body->GetLines()) {
            Vector3 const s = origin + ToWorld(r, line.start);
            Vector3 const d = ToWorld(r, line.end - line.start);
            dGeomRaySetLength(line.ray, Length(d));
            dGeomRaySet(line.ray, s.x, s.y, s.z, d.x, d.y, d.z);
        }
    }
}

void World::NearCallback(void *data, dGeomID a, dGeomID b) { static_cast<World *>(data)->Collide(a, b); }

void World::Collide(dGeomID a, dGeomID b)
{
    int const ca = dGeomGetClass(a);
    int const cb = dGeomGetClass(b);
    if (ca == dRayClass && cb != dRayClass)
        CollideLine(a, b);
    else if (cb == dRayClass && ca != dRayClass)
        CollideLine(b, a);
    else if (ca != dRayClass && (ca == dBoxClass || cb == dBoxClass))
        CollideBoxes(a, b);
}

void World::CollideLine(dGeomID ray, dGeomID other)
{
    auto *body = static_cast<DynamicObject *>(dGeomGetData(ray));
    bool const otherStatic = dGeomGetClass(other) == dTriMeshClass;
    DynamicObject *otherBody = otherStatic ? nullptr : static_cast<DynamicObject *>(dGeomGetData(other));
    if (otherBody == body || !body->CollidesWith(otherBody))
        return;
    dContactGeom hit;
    if (!CastRay(ray, other, hit))
        return;
    std::vector<DynamicObject::Line> const &lines = body->GetLines();
    int line = 0;
    while (line < static_cast<int>(lines.size()) && lines[line].ray != ray)
        ++line;
    dVector3 start, direction;
    dGeomRayGet(ray, start, direction);
    Vector3 const dir = FromODE(direction);
    ContactRecord record;
    record.bodyA = body;
    record.bodyB = otherBody;
    record.attributeA = static_cast<uint32_t>(line);
    record.attributeB =
        otherStatic
            ? static_cast<StaticObject *>(dGeomGetData(other))->GetMesh()->GetTriangleAttribute(hit.side2)
            : 0u;
    record.normal = TowardsStart(FromODE(hit.normal), dir);
    if (m_callback != nullptr && !m_callback(record, m_callbackUser))
        return;
    DynamicObject::LineContact contact;
    float const length = float(dGeomRayGetLength(ray));
    contact.fraction = length > 0.0f ? float(hit.depth) / length : 0.0f;
    Matrix3 const r = body->GetRotation();
    contact.point = ToBody(r, FromODE(hit.pos) - body->GetPosition());
    contact.normal = record.normal;
    contact.other = otherBody;
    body->RecordLineContact(line, contact);
}

void World::CollideBoxes(dGeomID a, dGeomID b)
{
    bool const aStatic = dGeomGetClass(a) == dTriMeshClass;
    bool const bStatic = dGeomGetClass(b) == dTriMeshClass;
    if (aStatic && bStatic)
        return;
    DynamicObject *bodyA = aStatic ? nullptr : static_cast<DynamicObject *>(dGeomGetData(a));
    DynamicObject *bodyB = bStatic ? nullptr : static_cast<DynamicObject *>(dGeomGetData(b));
    if (bodyA == nullptr) {
        std::swap(a, b);
        std::swap(bodyA, bodyB);
    }
    if (!bodyA->CollidesWith(bodyB))
        return;
    dContactGeom hits[kMaxBoxContacts];
    int const count = dCollide(a, b, kMaxBoxContacts, hits, sizeof(dContactGeom));
    for (int i = 0; i < count; ++i) {
        dContact contact{};
        contact.geom = hits[i];
        contact.surface.mode = dContactApprox1;
        contact.surface.mu = kContactFriction;
        dJointID joint = dJointCreateContact(m_world, m_contactGroup, &contact);
        dJointAttach(joint, dGeomGetBody(a), dGeomGetBody(b));
        PendingContact &pending = m_pending.emplace_back();
        pending.a = bodyA;
        pending.b = bodyB;
        pending.point = FromODE(hits[i].pos);
        pending.normal = FromODE(hits[i].normal);
        pending.depth = float(hits[i].depth);
        dJointSetFeedback(joint, &pending.feedback);
    }
}

void World::GatherContacts(float dt)
{
    for (PendingContact const &pending : m_pending) {
        DynamicObject::Contact contact;
        contact.point = pending.point;
        contact.normal = pending.normal;
        contact.intersection = pending.depth;
        contact.impulse = std::abs(Dot(FromODE(pending.feedback.f1), pending.normal)) * dt;
        pending.a->AddContact(contact);
        if (pending.b != nullptr)
            pending.b->AddContact(contact);
    }
}

bool World::SegmentTest(Vector3 start, Vector3 end, SegmentHit &hit) const
{
    if (!InRange(start) || !InRange(end)) {
        Warn(
            "Physics kit: segment test from (%g, %g, %g) to (%g, %g, %g) refused: every value must be finite "
            "and at most %g",
            start.x, start.y, start.z, end.x, end.y, end.z, kMaxCoordinate);
        return false;
    }
    // ODE's ray asserts on a direction of no length; such a segment meets nothing.
    if (!(Length(end - start) > 0.0f))
        return false;
    dGeomID ray = MakeRay(start, end);
    Vector3 const dir = end - start;
    bool found = false;
    for (StaticObject const *object : m_statics) {
        dContactGeom contact;
        if (!CastRay(ray, object->GetGeom(), contact))
            continue;
        float const distance = float(contact.depth);
        if (found && distance >= hit.distance)
            continue;
        found = true;
        hit.distance = distance;
        hit.point = FromODE(contact.pos);
        hit.normal = TowardsStart(FromODE(contact.normal), dir);
    }
    dGeomDestroy(ray);
    return found;
}

} // namespace PK
