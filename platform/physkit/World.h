#pragma once

// The physics world, one at a time. Bodies and static meshes are created
// against the current world. A step runs every awake body's update, then
// finds collisions: suspension lines record their nearest hit, boxes get
// contacts that the solver resolves while it integrates.

#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/Limits.h"
#include "platform/physkit/PKMath.h"

#include <cstdint>
#include <deque>
#include <vector>

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;

namespace PK {

class StaticObject;

class World
{
public:
    static constexpr float kSpaceHalfSize = 1500.0f;
    static constexpr int kSpaceDivision = 8;
    static constexpr float kGravityY = -14.715f;
    // The longest step: a body at the speed cap crosses the kit's range
    // (Limits.h) in no less. Longer, negative and non-finite steps are
    // refused with a warning; a step of 0 runs the bodies' updates and the
    // collision pass and moves nothing (ODE's integrator takes no step of 0).
    static constexpr float kMaxStep = kMaxCoordinate / DynamicObject::kMaxLinearSpeed;

    // A suspension-line contact offered to the collision callback: the line's
    // body, the other body (null for a static mesh), the line's index, the
    // polygon's attribute (or 0 for a body's box) and the normal.
    struct ContactRecord
    {
        DynamicObject *bodyA = nullptr;
        DynamicObject *bodyB = nullptr;
        uint32_t attributeA = 0;
        uint32_t attributeB = 0;
        Vector3 normal;
    };
    // False drops the contact.
    using CollisionCallback = bool (*)(ContactRecord const &record, void *user);

    struct SegmentHit
    {
        Vector3 point;
        Vector3 normal;
        float distance = 0.0f;
    };

    World();
    ~World();
    World(World const &) = delete;
    World &operator=(World const &) = delete;

    static World *GetCurrent();
    // True while a step runs.
    bool IsStepping() const { return m_stepping; }

    void SetCollisionCallback(CollisionCallback callback, void *user);
    void Step(float dt);
    // Against static meshes only: the nearest hit with its normal turned
    // towards the start. False without a hit, for a segment without length,
    // and (with a warning) for an end outside the kit's range.
    bool SegmentTest(Vector3 start, Vector3 end, SegmentHit &hit) const;
    Vector3 GetGravity() const { return {0.0f, kGravityY, 0.0f}; }

    // For the kit's objects.
    dxWorld *GetWorldID() const { return m_world; }
    dxSpace *GetSpaceID() const { return m_space; }
    void Register(DynamicObject *body);
    void Unregister(DynamicObject *body);
    void AddBody(DynamicObject *body);
    void RemoveBody(DynamicObject *body);
    void AddStatic(StaticObject *object);
    void RemoveStatic(StaticObject *object);

private:
    static void NearCallback(void *data, dxGeom *a, dxGeom *b);
    void Collide(dxGeom *a, dxGeom *b);
    void CollideLine(dxGeom *ray, dxGeom *other);
    void CollideBoxes(dxGeom *a, dxGeom *b);
    void PlaceLines();
    void GatherContacts(float dt);

    struct PendingContact;

    dxWorld *m_world = nullptr;
    dxSpace *m_space = nullptr;
    dxJointGroup *m_contactGroup = nullptr;
    CollisionCallback m_callback = nullptr;
    void *m_callbackUser = nullptr;
    std::vector<DynamicObject *> m_allBodies;
    std::vector<DynamicObject *> m_bodies;
    std::vector<StaticObject *> m_statics;
    std::deque<PendingContact> m_pending;
    bool m_stepping = false;
};

} // namespace PK
