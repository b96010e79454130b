#pragma once

// A rigid body of the kit. Its collision object is a box, a list of
// suspension lines, or a combination of both. The frame is given by its
// origin; linear velocity is that of the centre of mass, which sits at the
// origin plus a body-space offset. Gravity is added by the body's own update
// (virtual), which the world runs for every awake body at each step before
// it finds collisions.

#include "platform/physkit/CollisionObject.h"

#include <cstdint>
#include <vector>

struct dxBody;
struct dxGeom;

namespace PK {

class World;

class DynamicObject
{
public:
    // A body with kFlagNoCollision collides with nothing; one with
    // kFlagNoImpulse is neither pushed nor woken by others.
    static constexpr uint32_t kFlagNoCollision = 0x1;
    static constexpr uint32_t kFlagNoImpulse = 0x2;

    static constexpr float kMaxAngularSpeed = 50.0f;
    static constexpr float kMaxLinearSpeed = 100000.0f;
    static constexpr float kAngularDamping = 0.998f;

    // The nearest hit of a suspension line in the last collision pass.
    struct LineContact
    {
        float fraction = -1.0f; // along the line from its start; -1 for none
        Vector3 point;          // body space
        Vector3 normal;         // world space, towards the line's start
        DynamicObject *other = nullptr;
    };

    struct Contact
    {
        Vector3 point;
        Vector3 normal;
        float impulse = 0.0f;
        float intersection = 0.0f;
    };

    DynamicObject();
    virtual ~DynamicObject();
    DynamicObject(DynamicObject const &) = delete;
    DynamicObject &operator=(DynamicObject const &) = delete;

    // Needs a current world; the collision object must outlive the body.
    bool Initialise(CollisionObject const *object);

    void SetMass(float mass);
    float GetMass() const { return m_mass; }
    void MoveCentreOfMass(Vector3 offset);
    Vector3 GetCentreOfMassOffset() const { return m_comOffset; }

    void SetFrame(Matrix3 const &rotation, Vector3 position);
    Matrix3 GetRotation() const;
    Vector3 GetPosition() const;
    Vector3 GetLinearVelocity() const;
    void SetLinearVelocity(Vector3 v);
    Vector3 GetAngularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    void ApplyImpulse(Vector3 impulse, Vector3 worldPoint);

    void AddToWorld(bool awake);
    void RemoveFromWorld();
    bool IsInWorld() const { return m_inWorld; }
    void PutToRest();
    void Wake();
    bool IsAwake() const;

    void SetCollisionFilter(uint32_t group, uint32_t category, uint32_t mask);
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetFlags() const { return m_flags; }
    bool CollidesWith(DynamicObject const *other) const;
    bool TakesImpulses() const { return m_inWorld && (m_flags & (kFlagNoCollision | kFlagNoImpulse)) == 0; }

    int GetLineCount() const { return static_cast<int>(m_lineContacts.size()); }
    LineContact const &GetLineContact(int line) const { return m_lineContacts[line]; }
    void ClearLineContacts();
    std::vector<Contact> const &GetContacts() const { return m_contacts; }

    void SetAngularDampingEnabled(bool enabled) { m_angularDamping = enabled; }

    // The body's step: gravity, the speed caps and angular damping.
    virtual void Update(float dt);

    // For the world's collision pass.
    struct Line
    {
        Vector3 start;
        Vector3 end;
        dxGeom *ray = nullptr;
    };
    std::vector<Line> &GetLines() { return m_lines; }
    dxGeom *GetBoxGeom() const { return m_box; }
    void RecordLineContact(int line, LineContact const &contact);
    void AddContact(Contact const &contact) { m_contacts.push_back(contact); }
    void ClearContacts() { m_contacts.clear(); }
    // The world going away first.
    void Detach();

private:
    void AddParts(CollisionObject const *object);
    void PlaceBox() const;

    World *m_world = nullptr;
    dxBody *m_body = nullptr;
    dxGeom *m_box = nullptr;
    Vector3 m_boxCentre;
    Vector3 m_boxHalfSize;
    bool m_hasBox = false;
    std::vector<Line> m_lines;
    std::vector<LineContact> m_lineContacts;
    std::vector<Contact> m_contacts;
    Vector3 m_comOffset;
    float m_mass = 1.0f;
    uint32_t m_group = 0;
    uint32_t m_category = 0;
    uint32_t m_mask = 0;
    uint32_t m_flags = 0;
    bool m_inWorld = false;
    bool m_angularDamping = true;
};

} // namespace PK
