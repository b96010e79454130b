#pragma once

// A rigid body of the kit. Its collision object is a box, a list of
// suspension lines, or a combination of both. The frame is given by its
// origin; linear velocity is that of the centre of mass, which sits at the
// origin plus a body-space offset. Gravity is added by the body's own update
// (virtual), which the world runs for every awake body at each step before
// it finds collisions.
//
// Only values ODE can take reach it (Limits.h). A setter given a value that
// is not finite refuses it with a warning naming the body, and the previous
// value stays. Before each step the world checks every body in it: one whose
// state is not finite, or whose centre of mass has left the kit's range, is
// stopped (asleep, its geometry out of collisions, velocities zero and
// unchangeable) with one warning, until its frame is set again.

#include "platform/physkit/CollisionObject.h"

#include <cstdint>
#include <string>
#include <utility>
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
    // False, with a warning, for a box or line ODE could not take (Limits.h).
    bool Initialise(CollisionObject const *object);

    // The body's name in the kit's warnings.
    void SetName(std::string name) { m_name = std::move(name); }
    std::string const &GetName() const { return m_name; }

    // Refused unless finite and above 0.
    void SetMass(float mass);
    float GetMass() const { return m_mass; }
    // Refused when the offset would leave the kit's range.
    void MoveCentreOfMass(Vector3 offset);
    Vector3 GetCentreOfMassOffset() const { return m_comOffset; }

    // The rotation's rows are made orthonormal (X kept, Y turned square to
    // it, Z their cross product); rows that are not finite or span no
    // plane are refused. A stopped body goes back to the state it was
    // stopped in (awake or asleep).
    void SetFrame(Matrix3 const &rotation, Vector3 position);
    Matrix3 GetRotation() const;
    Vector3 GetPosition() const;
    Vector3 GetLinearVelocity() const;
    void SetLinearVelocity(Vector3 v);
    Vector3 GetAngularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    // Refused when it would give velocities that are not finite.
    void ApplyImpulse(Vector3 impulse, Vector3 worldPoint);

    void AddToWorld(bool awake);
    void RemoveFromWorld();
    bool IsInWorld() const { return m_inWorld; }
    void PutToRest();
    void Wake();
    bool IsAwake() const;
    bool IsStopped() const { return m_stopped; }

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
    // Before each step: stops the body when its state is not finite or its
    // centre of mass is out of range; false for a stopped body.
    bool CheckState();

private:
    bool IsSound(CollisionObject const *object) const;
    void AddParts(CollisionObject const *object);
    void PlaceBox() const;
    char const *Label() const { return m_name.empty() ? "body" : m_name.c_str(); }
    // A velocity that is not finite: refused from outside the step, the
    // body stopped when its own update made it.
    bool AcceptVelocity(char const *what, Vector3 v);
    void Stop(char const *problem);
    void EnableGeometry(bool enabled);
    void KeepSoundState();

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
    bool m_stopped = false;
    bool m_awakeWhenStopped = false;
    std::string m_name;
    // The centre of mass and rotation quaternion last known to be sound.
    double m_soundPosition[3] = {};
    double m_soundQuaternion[4] = {1.0, 0.0, 0.0, 0.0};
};

} // namespace PK
