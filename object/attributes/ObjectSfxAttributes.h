/*
 * Gives an object index-based access to its effects: callers add, edit and read emitters, trails
 * and three kinds of force field, while the protected overrides do the work for frames, restarts
 * and bounds. Field setters ignore an index past the end, but the getters that take an index read
 * the array directly and need one below the matching count. Setters take positions and directions
 * in the owner's local space; the world-space copies inside the fields are rewritten each frame.
 */
#pragma once

#include "foundation/Array.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXParticleField.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Only pointers to these classes appear below, so declarations are enough. The field header is
// included in full because the inline accessors read field members.
class GFXParticleSystem;
class GFXParticleSystemInstance;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;

// The effects kind of an object: particle emitters, polygon trails and the
// particle force fields that act on the emitters. The attributes own the
// emitter and trail instances, place them on the owner's transform, run
// them every frame and store them; the fields are moved to world space
// every frame and handed to every emitter.
class ObjectSfxAttributes : public ObjectAttributes
{
public:
    // Returned by the Add methods when the field could not be created or stored.
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    // The fields are shared with the object's emitters: the attributes
    // hold one reference on each.
    using AttractorField = GFXParticleAttractorField;
    using VortexField = GFXParticleVortexField;
    using TurbulenceField = GFXParticleTurbulenceField;

    ObjectSfxAttributes() = default;
    ~ObjectSfxAttributes() override;
    // Member-wise copying would leave two objects deleting the same instances and releasing the
    // same field references. Copy() makes new instances instead.
    ObjectSfxAttributes(ObjectSfxAttributes const &) = delete;
    ObjectSfxAttributes &operator=(ObjectSfxAttributes const &) = delete;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;

    bool SearchReferencedResources(Resource::Type type, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    // Reflects the last frame run and not the current lists: it is false before the first frame
    // and after a reinit, even when emitters exist.
    bool SomethingToActuallyDraw() const { return bSomethingToDraw; }

    // Emitters, in creation order. A new emitter follows the owner's
    // transform; the fields present are not given to it.
    GFXParticleSystemInstance *CreateParticleEmitter(GFXParticleSystem *system);
    // Pointers obtained earlier for this emitter are dead after the call.
    // DestroyAllParticleEmitters does the same to all of them.
    void DestroyParticleEmitterAt(uint32_t i);
    void DestroyAllParticleEmitters();
    uint32_t GetParticleEmitterCount() const { return aEmitters.GetCount(); }
    // The pointer stays owned by the attributes; callers must not delete it.
    GFXParticleSystemInstance *GetParticleEmitterAt(uint32_t i) const { return aEmitters[i]; }

    // Trails, in creation order, following the owner's transform.
    GFXPolygonTrailInstance *CreatePolygonTrail(GFXPolygonTrail *trail);
    void DestroyPolygonTrailAt(uint32_t i);
    void DestroyAllPolygonTrails();
    uint32_t GetPolygonTrailCount() const { return aTrails.GetCount(); }
    GFXPolygonTrailInstance *GetPolygonTrailAt(uint32_t i) const { return aTrails[i]; }

    // Returns the new field's index within its own kind, so an attractor and a vortex can both
    // have index 0. The emitters existing at that moment receive the field.
    uint32_t AddParticleAttractorField(unsigned char shapeType);
    uint32_t AddParticleVortexField();
    uint32_t AddParticleTurbulenceField();
    // Tells the emitters to drop the field and then releases it. An index past the end does
    // nothing.
    void RemoveParticleAttractorField(uint32_t i);
    void RemoveParticleVortexField(uint32_t i);
    void RemoveParticleTurbulenceField(uint32_t i);
    void RemoveAllParticleAttractorFields();
    void RemoveAllParticleVortexFields();
    void RemoveAllParticleTurbulenceFields();
    uint32_t GetParticleAttractorFieldCount() const { return aAttractors.GetCount(); }
    uint32_t GetParticleVortexFieldCount() const { return aVortices.GetCount(); }
    uint32_t GetParticleTurbulenceFieldCount() const { return aTurbulences.GetCount(); }
    // Gives read access to the whole field, including the world-space values, which date from the
    // last frame run.
    AttractorField const &GetParticleAttractorField(uint32_t i) const { return *aAttractors[i]; }
    VortexField const &GetParticleVortexField(uint32_t i) const { return *aVortices[i]; }
    TurbulenceField const &GetParticleTurbulenceField(uint32_t i) const { return *aTurbulences[i]; }

    // Writes only the shape type. The two local vectors keep their values, so set them again if
    // the new shape reads them differently.
    void SetParticleAttractorFieldShapeType(uint32_t i, unsigned char v);
    void SetParticleAttractorFieldStrength(uint32_t i, float v);
    // A point position, a plane point and the first line bound all live in slot 0, so the last one
    // set wins: setting a plane point and then line bound 0 on the same field leaves only the line
    // bound.
    void SetParticleAttractorFieldLocalPointPosition(uint32_t i, Vector3 const &v)
    {
        SetAttractorLocal(i, 0, v);
    }
    void SetParticleAttractorFieldLocalPlanePoint(uint32_t i, Vector3 const &v)
    {
        SetAttractorLocal(i, 0, v);
    }
    void SetParticleAttractorFieldLocalLineBound0(uint32_t i, Vector3 const &v)
    {
        SetAttractorLocal(i, 0, v);
    }
    // The plane normal and the second line bound share slot 1 in the same way. The normal is
    // stored as given, without being normalised.
    void SetParticleAttractorFieldLocalPlaneNormal(uint32_t i, Vector3 const &v)
    {
        SetAttractorLocal(i, 1, v);
    }
    void SetParticleAttractorFieldLocalLineBound1(uint32_t i, Vector3 const &v)
    {
        SetAttractorLocal(i, 1, v);
    }
    unsigned char GetParticleAttractorFieldShapeType(uint32_t i) const { return aAttractors[i]->iShapeType; }
    float GetParticleAttractorFieldStrength(uint32_t i) const { return aAttractors[i]->fStrength; }
    // This getter and the two after it return the same slot 0, whatever the shape type is.
    Vector3 const &GetParticleAttractorFieldLocalPointPosition(uint32_t i) const
    {
        return aAttractors[i]->aLocal[0];
    }
    Vector3 const &GetParticleAttractorFieldLocalPlanePoint(uint32_t i) const
    {
        return aAttractors[i]->aLocal[0];
    }
    Vector3 const &GetParticleAttractorFieldLocalLineBound0(uint32_t i) const
    {
        return aAttractors[i]->aLocal[0];
    }
    // Reads slot 1, as does the line bound getter below.
    Vector3 const &GetParticleAttractorFieldLocalPlaneNormal(uint32_t i) const
    {
        return aAttractors[i]->aLocal[1];
    }
    Vector3 const &GetParticleAttractorFieldLocalLineBound1(uint32_t i) const
    {
        return aAttractors[i]->aLocal[1];
    }

    void SetParticleVortexFieldLocalPosition(uint32_t i, Vector3 const &v);
    void SetParticleVortexFieldLocalDirection(uint32_t i, Vector3 const &v);
    // Strength, orbital speed, radial pull and axial drop are stored without limits, negative
    // values included.
    void SetParticleVortexFieldStrength(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fStrength, v);
    }
    void SetParticleVortexFieldOrbitalSpeed(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fOrbitalSpeed, v);
    }
    void SetParticleVortexFieldRadialPull(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fRadialPull, v);
    }
    void SetParticleVortexFieldAxialDrop(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fAxialDrop, v);
    }
    // The three damping values are limited to 0 to 1 before they are stored: 1.5 becomes 1 and
    // -0.2 becomes 0.
    void SetParticleVortexFieldOrbitalSpeedDamping(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fOrbitalSpeedDamping, ClampDamping(v));
    }
    void SetParticleVortexFieldRadialPullDamping(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fRadialPullDamping, ClampDamping(v));
    }
    void SetParticleVortexFieldAxialDropDamping(uint32_t i, float v)
    {
        SetVortexValue(i, &VortexField::fAxialDropDamping, ClampDamping(v));
    }
    Vector3 const &GetParticleVortexFieldLocalPosition(uint32_t i) const
    {
        return aVortices[i]->vLocalPosition;
    }
    Vector3 const &GetParticleVortexFieldLocalDirection(uint32_t i) const
    {
        return aVortices[i]->vLocalDirection;
    }
    float GetParticleVortexFieldStrength(uint32_t i) const { return aVortices[i]->fStrength; }
    float GetParticleVortexFieldOrbitalSpeed(uint32_t i) const { return aVortices[i]->fOrbitalSpeed; }
    float GetParticleVortexFieldRadialPull(uint32_t i) const { return aVortices[i]->fRadialPull; }
    float GetParticleVortexFieldAxialDrop(uint32_t i) const { return aVortices[i]->fAxialDrop; }
    // Returns the limited value, which may differ from the one passed to the setter.
    float GetParticleVortexFieldOrbitalSpeedDamping(uint32_t i) const
    {
        return aVortices[i]->fOrbitalSpeedDamping;
    }
    float GetParticleVortexFieldRadialPullDamping(uint32_t i) const
    {
        return aVortices[i]->fRadialPullDamping;
    }
    float GetParticleVortexFieldAxialDropDamping(uint32_t i) const { return aVortices[i]->fAxialDropDamping; }

    void SetParticleTurbulenceFieldStrength(uint32_t i, float v);
    // Values at or below 1e-6 are raised to it, so the getter returns 1e-6 after a 0 was set.
    void SetParticleTurbulenceFieldFrequency(uint32_t i, float v);
    void SetParticleTurbulenceFieldLocalPosition(uint32_t i, Vector3 const &v);
    float GetParticleTurbulenceFieldStrength(uint32_t i) const { return aTurbulences[i]->fStrength; }
    float GetParticleTurbulenceFieldFrequency(uint32_t i) const { return aTurbulences[i]->fFrequency; }
    Vector3 const &GetParticleTurbulenceFieldLocalPosition(uint32_t i) const
    {
        return aTurbulences[i]->vLocalPosition;
    }

protected:
    void OnObjectReinit() override;
    void OnObjectRunOneFrame(float dt) override;
    bool ComputeBoundingBox(Box &box) override;

private:
    // NaN fails the first comparison and gives 0, so the result always lies between 0 and 1.
    static float ClampDamping(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
    void SetAttractorLocal(uint32_t i, int which, Vector3 const &v);
    void SetVortexValue(uint32_t i, float VortexField::*field, float v);
    // These templates are defined in the .cpp file, which is enough because they are private and
    // called only from there.
    template <class Field> uint32_t AddField(Array<Field *> &fields, Field *field);
    template <class Field> void RemoveField(Array<Field *> &fields, uint32_t i);
    template <class Field> void RemoveAllFields(Array<Field *> &fields);

    // Set only by OnObjectRunOneFrame; that method clears it first, and OnObjectReinit clears it
    // as well.
    bool bSomethingToDraw = false;
    // Owned instances, each deleted when it leaves the list.
    Array<GFXParticleSystemInstance *> aEmitters;
    Array<AttractorField *> aAttractors;
    Array<VortexField *> aVortices;
    Array<TurbulenceField *> aTurbulences;
    // Owned like the emitters, but trails are never given the force fields.
    Array<GFXPolygonTrailInstance *> aTrails;
};

} // namespace Tovarin::EngineCore
