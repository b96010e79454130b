/*
 * Finds the emitters, trails and particle fields an object carries, and changes or reads them with
 * values given in a script space. Lookups start from GetSfx, which tests the object's kind, and
 * then check the index, so the methods taking an index dereference the object only after a lookup
 * has succeeded. Points, directions and rotations have separate conversions, because only a point
 * is moved by the object's position. Nothing is kept here between calls.
 */
#include "scriptapi/ops/SfxOps.h"

#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/Transform.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "scriptapi/ops/ObjectOps.h"

namespace Tovarin::EngineCore {

ObjectSfxAttributes *SfxOps::GetSfx(Object const *object)
{
    // The type is tested as a bit, so an object that has other type bits as well still passes.
    if (object == nullptr || (object->GetType() & Object::kTypeSfx) == 0)
        return nullptr;
    return object->GetSfxAttributes();
}

uint32_t SfxOps::GetEmitterCount(Object const *object)
{
    ObjectSfxAttributes const *sfx = GetSfx(object);
    return sfx != nullptr ? sfx->GetParticleEmitterCount() : 0u;
}

uint32_t SfxOps::GetTrailCount(Object const *object)
{
    ObjectSfxAttributes const *sfx = GetSfx(object);
    return sfx != nullptr ? sfx->GetPolygonTrailCount() : 0u;
}

GFXParticleSystemInstance *SfxOps::GetEmitter(Object const *object, uint32_t index)
{
    ObjectSfxAttributes const *sfx = GetSfx(object);
    // The count itself is the first index refused: with 3 emitters, 0 to 2 are looked up and 3
    // gives null.
    if (sfx == nullptr || index >= sfx->GetParticleEmitterCount())
        return nullptr;
    return sfx->GetParticleEmitterAt(index);
}

GFXPolygonTrailInstance *SfxOps::GetTrail(Object const *object, uint32_t index)
{
    ObjectSfxAttributes const *sfx = GetSfx(object);
    if (sfx == nullptr || index >= sfx->GetPolygonTrailCount())
        return nullptr;
    return sfx->GetPolygonTrailAt(index);
}

void SfxOps::PlayEmitter(GFXParticleSystemInstance *emitter, Play action)
{
    if (emitter == nullptr)
        return;
    if (action == Play::eStart)
        emitter->Play();
    else if (action == Play::ePause)
        emitter->Pause();
    else
        emitter->Stop();
}

void SfxOps::PlayAllEmitters(Object const *object, Play action)
{
    uint32_t const count = GetEmitterCount(object);
    // The count is read once, but GetEmitter tests each index again and PlayEmitter passes over
    // null, so an index that no longer names an emitter is skipped.
    for (uint32_t i = 0; i < count; ++i)
        PlayEmitter(GetEmitter(object, i), action);
}

void SfxOps::PlayTrail(GFXPolygonTrailInstance *trail, Play action)
{
    if (trail == nullptr)
        return;
    // As for emitters, any action other than start and pause stops the trail.
    if (action == Play::eStart)
        trail->Play();
    else if (action == Play::ePause)
        trail->Pause();
    else
        trail->Stop();
}

void SfxOps::PlayAllTrails(Object const *object, Play action)
{
    uint32_t const count = GetTrailCount(object);
    for (uint32_t i = 0; i < count; ++i)
        PlayTrail(GetTrail(object, i), action);
}

bool SfxOps::GetParticle(GFXParticleSystemInstance const *emitter, uint32_t particle, Vector3 &position,
                         float &size)
{
    // Only the published list is read: the updater thread writes the other
    // one. An index past the list's records would read beyond it.
    if (emitter == nullptr || emitter->GetParticleList() == nullptr ||
        particle >= emitter->GetParticleCount())
        return false;
    GFXParticle const &record = emitter->GetParticleList()[particle];
    position = record.vPosition;
    size = record.fSize;
    return true;
}

Vector3 SfxOps::PointToLocal(Object const &object, Vector3 const &v, uint32_t space)
{
    return ObjectOps::TransformPoint(&object, v, space, ObjectOps::kLocalSpace);
}

Vector3 SfxOps::PointFromLocal(Object const &object, Vector3 const &v, uint32_t space)
{
    return ObjectOps::TransformPoint(&object, v, ObjectOps::kLocalSpace, space);
}

Vector3 SfxOps::DirectionToLocal(Object const &object, Vector3 const &v, uint32_t space)
{
    Vector3 out = v;
    // The first flag, false, leaves the translation out: a force of (0, 1, 0) must not pick up the
    // object's position. In any space but global and parent the vector comes back unchanged.
    if (space == Transform::kSpaceGlobal)
        object.GetTransform().GlobalToLocal(out, false, true, true, true);
    else if (space == Transform::kSpaceParent)
        object.GetTransform().ParentToLocal(out, false, true, true, true);
    return out;
}

Quaternion SfxOps::RotationToLocal(Object const &object, Quaternion const &q, uint32_t space)
{
    // The conversion works in place, so it is done on a copy and the caller's quaternion stays as
    // it was.
    Quaternion out = q;
    if (space == Transform::kSpaceGlobal)
        object.GetTransform().GlobalToLocal(out);
    else if (space == Transform::kSpaceParent)
        object.GetTransform().ParentToLocal(out);
    return out;
}

Quaternion SfxOps::RotationFromLocal(Object const &object, Quaternion const &q, uint32_t space)
{
    Quaternion out = q;
    // The reverse of RotationToLocal: the same space number must be given to both for a rotation
    // to come back.
    if (space == Transform::kSpaceGlobal)
        object.GetTransform().LocalToGlobal(out);
    else if (space == Transform::kSpaceParent)
        object.GetTransform().LocalToParent(out);
    return out;
}

Quaternion SfxOps::StoredRotation(Vector3 const &degrees)
{
    Quaternion q;
    // The angles go in as radians: 90 degrees becomes about 1.5708.
    q.SetAngles(degrees.x * ObjectOps::kDegreesToRadians, degrees.y * ObjectOps::kDegreesToRadians,
                degrees.z * ObjectOps::kDegreesToRadians);
    // Negating w alone turns the rotation round: (x, y, z, -w) is the same rotation as (-x, -y,
    // -z, w), the inverse of a unit quaternion. Code that turns a stored rotation back into angles
    // has to negate w again first.
    q.w = -q.w;
    return q;
}

void SfxOps::SetEmitterRotation(Object const &object, GFXParticleSystemInstance *emitter,
                                Vector3 const &degrees, uint32_t space)
{
    // The angles are brought into the stored form before the change of space, since
    // RotationToLocal works on stored rotations.
    if (emitter != nullptr)
        emitter->SetEmitterOrientation(RotationToLocal(object, StoredRotation(degrees), space));
}

void SfxOps::SetEmitterTranslation(Object const *object, uint32_t index, Vector3 const &point, uint32_t space)
{
    // An emitter was found only if the object is not null, so the object may be dereferenced
    // inside the test. The point is converted with the object's transform at this moment; moving
    // the object later does not convert it again.
    if (GFXParticleSystemInstance *emitter = GetEmitter(object, index))
        emitter->SetEmitterPosition(PointToLocal(*object, point, space));
}

void SfxOps::SetEmitterCustomForce(Object const *object, uint32_t index, Vector3 const &force, uint32_t space)
{
    // A force is a direction, so it takes the conversion without translation, unlike the emitter's
    // position.
    if (GFXParticleSystemInstance *emitter = GetEmitter(object, index))
        emitter->SetEmitterCustomForce(DirectionToLocal(*object, force, space));
}

void SfxOps::SetTrailAnchor(Object const *object, uint32_t index, uint32_t anchor, Vector3 const &point,
                            uint32_t space)
{
    GFXPolygonTrailInstance *trail = GetTrail(object, index);
    if (trail == nullptr)
        return;
    // The trail found above proves that the object is there. Anchor 0 sets the first position, and
    // any other number sets the second.
    Vector3 const local = PointToLocal(*object, point, space);
    if (anchor == 0)
        trail->SetAnchorPosition0(local);
    else
        trail->SetAnchorPosition1(local);
}

char const *SfxOps::GetEmitterName(GFXParticleSystemInstance const *emitter)
{
    // An emitter may have no particle system, so both steps are tested before the name is read.
    GFXParticleSystem const *system = emitter != nullptr ? emitter->GetParticleSystem() : nullptr;
    return system != nullptr ? system->GetName().GetBuffer() : "";
}

Box SfxOps::GetKillBox(GFXParticleSystemInstance const *emitter)
{
    if (emitter != nullptr)
        return emitter->GetEmitterKillBox();
    // This box reaches 9999 units from the origin both ways on each axis, so it is 19998 units
    // wide.
    return Box(Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f));
}

ObjectSfxAttributes *SfxOps::GetFieldOwner(Object const *object, FieldCount count, uint32_t index)
{
    ObjectSfxAttributes *sfx = GetSfx(object);
    // The count is called through the member pointer, which lets one bounds test serve each kind
    // of field list. The null test must come first, as the call needs the attributes.
    return sfx != nullptr && index < (sfx->*count)() ? sfx : nullptr;
}

void SfxOps::SetAttractorPoint(Object const *object, uint32_t index, Vector3 const &point, uint32_t space)
{
    // The count method given here must belong to the same field list as the setter below, or the
    // index would be checked against the wrong list.
    if (ObjectSfxAttributes *sfx =
            GetFieldOwner(object, &ObjectSfxAttributes::GetParticleAttractorFieldCount, index))
        sfx->SetParticleAttractorFieldLocalPointPosition(index, PointToLocal(*object, point, space));
}

void SfxOps::SetVortexPosition(Object const *object, uint32_t index, Vector3 const &point, uint32_t space)
{
    if (ObjectSfxAttributes *sfx =
            GetFieldOwner(object, &ObjectSfxAttributes::GetParticleVortexFieldCount, index))
        sfx->SetParticleVortexFieldLocalPosition(index, PointToLocal(*object, point, space));
}

bool SfxOps::GetAttractorPoint(Object const *object, uint32_t index, uint32_t space, Vector3 &point)
{
    ObjectSfxAttributes const *sfx =
        GetFieldOwner(object, &ObjectSfxAttributes::GetParticleAttractorFieldCount, index);
    if (sfx == nullptr)
        return false;
    // The point is written only here, so a caller's value is left alone when the field is missing.
    point = PointFromLocal(*object, sfx->GetParticleAttractorFieldLocalPointPosition(index), space);
    return true;
}

uint32_t SfxOps::AddAttractorField(Object const *object, uint32_t shapeType)
{
    ObjectSfxAttributes *sfx = GetSfx(object);
    // Only the low 8 bits of the shape type are passed on: 256 arrives as 0.
    return sfx != nullptr ? sfx->AddParticleAttractorField(static_cast<unsigned char>(shapeType))
                          : kInvalidIndex;
}

uint32_t SfxOps::AddVortexField(Object const *object)
{
    ObjectSfxAttributes *sfx = GetSfx(object);
    // A failed add can be passed on as an index: no 32-bit count is greater than kInvalidIndex, so
    // GetFieldOwner finds no field for it.
    return sfx != nullptr ? sfx->AddParticleVortexField() : kInvalidIndex;
}

uint32_t SfxOps::AddTurbulenceField(Object const *object)
{
    ObjectSfxAttributes *sfx = GetSfx(object);
    return sfx != nullptr ? sfx->AddParticleTurbulenceField() : kInvalidIndex;
}

} // namespace Tovarin::EngineCore
