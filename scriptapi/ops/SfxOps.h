#pragma once

#include "foundation/Box.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXParticleSystemInstance;
class GFXPolygonTrailInstance;
class Object;
class ObjectSfxAttributes;

// The operations of the script sfx package on the effects an object
// carries, shared by its faces: which emitter, trail or field a call
// reaches, the conversions of points, directions and rotations from a
// script space into the object's own, and the play state changes. Field
// parameters and emitter settings go straight to the objects these give,
// which clamp what they store themselves.
class SfxOps
{
public:
    // The package's only attractor shape constant.
    static constexpr uint32_t kShapeTypePoint = 0;
    // A field add that failed, as the sfx attributes answer it.
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    // What Play, Pause and Stop do to an emitter or a trail.
    enum class Play : uint8_t
    {
        eStart,
        ePause,
        eStop,
    };

    // The sfx attributes of an object of the sfx kind; null for no object
    // and for any other object.
    static ObjectSfxAttributes *GetSfx(Object const *object);
    static uint32_t GetEmitterCount(Object const *object);
    static uint32_t GetTrailCount(Object const *object);
    // The emitter or trail at an index below the count, or null.
    static GFXParticleSystemInstance *GetEmitter(Object const *object, uint32_t index);
    static GFXPolygonTrailInstance *GetTrail(Object const *object, uint32_t index);

    static void PlayEmitter(GFXParticleSystemInstance *emitter, Play action);
    static void PlayAllEmitters(Object const *object, Play action);
    static void PlayTrail(GFXPolygonTrailInstance *trail, Play action);
    static void PlayAllTrails(Object const *object, Play action);

    // A particle of the emitter's published list: its position as the
    // emitter keeps it and its size. False, with nothing written, for an
    // index outside the list.
    static bool GetParticle(GFXParticleSystemInstance const *emitter, uint32_t particle, Vector3 &position,
                            float &size);

    // A point given in a script space (0 global, 1 parent, any other the
    // object's own) as it is in the object's space, and back.
    static Vector3 PointToLocal(Object const &object, Vector3 const &v, uint32_t space);
    static Vector3 PointFromLocal(Object const &object, Vector3 const &v, uint32_t space);
    // A direction: turned, scaled and sheared, never moved.
    static Vector3 DirectionToLocal(Object const &object, Vector3 const &v, uint32_t space);
    // A rotation as the engine stores it, from a script space into the
    // object's, and back.
    static Quaternion RotationToLocal(Object const &object, Quaternion const &q, uint32_t space);
    static Quaternion RotationFromLocal(Object const &object, Quaternion const &q, uint32_t space);
    // Three Euler angles in degrees as the engine stores the rotation: the
    // quaternion of the angles with its w negated.
    static Quaternion StoredRotation(Vector3 const &degrees);

    // The emitter's orientation from Euler angles in degrees given in a
    // script space.
    static void SetEmitterRotation(Object const &object, GFXParticleSystemInstance *emitter,
                                   Vector3 const &degrees, uint32_t space);

    // The emitter's position, its custom force (a direction) and a trail's
    // anchor, given in a script space; nothing without the emitter or trail.
    static void SetEmitterTranslation(Object const *object, uint32_t index, Vector3 const &point,
                                      uint32_t space);
    static void SetEmitterCustomForce(Object const *object, uint32_t index, Vector3 const &force,
                                      uint32_t space);
    static void SetTrailAnchor(Object const *object, uint32_t index, uint32_t anchor, Vector3 const &point,
                               uint32_t space);

    // The name of the emitter's particle system; "" without one.
    static char const *GetEmitterName(GFXParticleSystemInstance const *emitter);
    // The emitter's kill box; without an emitter, the box a new emitter has.
    static Box GetKillBox(GFXParticleSystemInstance const *emitter);

    // The count of one kind of field list.
    using FieldCount = uint32_t (ObjectSfxAttributes::*)() const;
    // The sfx attributes of the object when the index is below the count of
    // the field list; null otherwise.
    static ObjectSfxAttributes *GetFieldOwner(Object const *object, FieldCount count, uint32_t index);
    // The attractor's point and the vortex's position, given in a script
    // space; nothing without the field.
    static void SetAttractorPoint(Object const *object, uint32_t index, Vector3 const &point, uint32_t space);
    static void SetVortexPosition(Object const *object, uint32_t index, Vector3 const &point, uint32_t space);
    // The attractor's point in a script space; false without the field.
    static bool GetAttractorPoint(Object const *object, uint32_t index, uint32_t space, Vector3 &point);

    // Adds a field of each kind; the field list's new index or
    // kInvalidIndex. No sfx attributes fail.
    static uint32_t AddAttractorField(Object const *object, uint32_t shapeType);
    static uint32_t AddVortexField(Object const *object);
    static uint32_t AddTurbulenceField(Object const *object);
};

} // namespace Tovarin::EngineCore
