/*
 * Runs, stores and copies the particle emitters, polygon trails and force fields attached to an
 * object. Emitters and trails are deleted by this class, while fields are counted references that
 * are released. Each frame the fields are moved to world space first, then emitters and trails are
 * stepped, and bSomethingToDraw records whether one of them reported activity. Load and Save
 * handle a single section with a counted list of emitters followed by a counted list of trails;
 * fields are not written there. Copy rebuilds emitters and trails through the same Create methods
 * that callers use.
 */
#include "object/attributes/ObjectSfxAttributes.h"

#include "files/File.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"
#include "object/Transform.h"
#include "scene/Scene.h"

#include <type_traits>

namespace Tovarin::EngineCore {

namespace {

// Records below version 25 end after the emitters, so Load must not look for a trail count in
// them.
constexpr unsigned char kSfxAttributesFirstTrailsVersion = 25;
// Floor for the turbulence frequency, which keeps the stored value above zero.
constexpr float kSfxAttributesMinFrequency = 1e-6f;
// The record stores each count in one byte.
constexpr uint32_t kSfxAttributesMaxStoredCount = 255;

// Memory::New deduces the type from the pointer it is given, hence the typed local. The result may
// be null; AddField accepts that.
template <class Field> Field *SfxAttributesNewField()
{
    Field *field = nullptr;
    return Memory::New(field);
}

// Takes the vector by value because LocalToGlobal converts in place; the caller's local vector
// stays as it was.
Vector3 SfxAttributesToWorld(Object const &owner, Vector3 v)
{
    owner.GetTransform().LocalToGlobal(v, true, true, true, true);
    return v;
}

// The first box replaces whatever the caller's box held, so old contents never widen the result.
// Later boxes extend it.
void SfxAttributesAddToBox(Box &box, bool &started, Box const &more)
{
    if (started) {
        box.Extend(more);
    } else {
        box = more;
        started = true;
    }
}

// Deletes every instance of the list and empties it, from the last.
template <class Instance> void SfxAttributesDestroyAll(Array<Instance *> &instances)
{
    // The test comes before the decrement, so the unsigned index can't wrap inside the loop: a
    // count of 3 visits 2, 1, 0 and a count of 0 visits nothing.
    for (uint32_t i = instances.GetCount(); i-- > 0;)
        Memory::Delete(instances[i]);
    instances.RemoveAll(true, true);
}

// An index past the end is ignored. The instance is deleted before its slot goes, because the slot
// holds the pointer.
template <class Instance> void SfxAttributesDestroyAt(Array<Instance *> &instances, uint32_t i)
{
    if (i >= instances.GetCount())
        return;
    Memory::Delete(instances[i]);
    instances.RemoveAt(i, 1);
}

// Appends a new instance following the owner; null when it can't be made
// or kept.
template <class Instance> Instance *SfxAttributesAppend(Array<Instance *> &instances, Instance *instance)
{
    // When the list can't take the instance it is deleted here, as nobody else would own it.
    // Returning null afterwards relies on Memory::Delete clearing the pointer it is given.
    if (instance != nullptr && instances.Add(instance) == Array<Instance *>::kInvalidIndex)
        Memory::Delete(instance);
    return instance;
}

// Creates an instance tied to the owner but not yet in a list; the caller must append or delete
// it.
template <class Instance> Instance *SfxAttributesNewInstance(Object const *owner)
{
    Instance *instance = nullptr;
    if (Memory::New(instance) == nullptr)
        return nullptr;
    // The address of the owner's own transform is passed, not a copy. Without an owner the parent
    // is null.
    Transform const *parent = owner != nullptr ? &owner->GetTransform() : nullptr;
    // The two instance types receive their parent through differently named setters, so the choice
    // is made at compile time.
    if constexpr (std::is_same_v<Instance, GFXParticleSystemInstance>)
        instance->SetEmitterParentTransform(parent);
    else
        instance->SetParentTransform(parent);
    return instance;
}

// Reads `count` instance records, keeping those that load; one that fails
// (its resource missing) is deleted and the next is read. A record that
// runs past the section (a count larger than the records) ends the reading:
// the bytes after the section belong to something else.
template <class Instance>
void SfxAttributesLoadInstances(File &file, ObjectRecord::ReadSection &section, Object const *owner,
                                uint32_t count, Array<Instance *> &instances)
{
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        // A count byte larger than the records present is caught here, before the next read would
        // start outside the section.
        if (section.GetBytesLeft() == 0) {
            file.MarkReadError("an effects record holds fewer instances than it counts");
            return;
        }
        Instance *instance = SfxAttributesNewInstance<Instance>(owner);
        if (instance == nullptr)
            return;
        // The result is kept aside until the section check is done: an instance that loaded
        // without complaint but used bytes from beyond the section is still thrown away.
        bool const loaded = instance->Load(file);
        if (!section.CheckInside("an effects instance runs past its section")) {
            Memory::Delete(instance);
            return;
        }
        if (loaded)
            SfxAttributesAppend(instances, instance);
        else
            Memory::Delete(instance);
    }
}

// Writes the count byte, then that many records, which is the layout SfxAttributesLoadInstances
// reads back.
template <class Instance> bool SfxAttributesSaveInstances(File &file, Array<Instance *> const &instances)
{
    // The count is capped before the cast: 300 instances store 255 and the first 255 records. A
    // plain cast would write 44, and the reader would stop far too early.
    uint32_t const count = instances.GetCount() < kSfxAttributesMaxStoredCount ? instances.GetCount()
                                                                               : kSfxAttributesMaxStoredCount;
    file << static_cast<unsigned char>(count);
    bool ok = true;
    // Save stands before the && so that one failure does not skip the instances after it; the
    // count already written promises a record for each.
    for (uint32_t i = 0; i < count; ++i)
        ok = instances[i]->Save(file) && ok;
    return ok;
}

} // namespace

// Fields go first, while the emitters still exist and can be told to drop them.
ObjectSfxAttributes::~ObjectSfxAttributes()
{
    RemoveAllParticleAttractorFields();
    RemoveAllParticleVortexFields();
    RemoveAllParticleTurbulenceFields();
    DestroyAllParticleEmitters();
    DestroyAllPolygonTrails();
}

// ---------------------------------------------------------------------------
// Emitters and trails

GFXParticleSystemInstance *ObjectSfxAttributes::CreateParticleEmitter(GFXParticleSystem *system)
{
    // A failed allocation passes through SfxAttributesAppend unchanged, so the caller receives
    // null and the list stays as it was.
    GFXParticleSystemInstance *emitter = SfxAttributesNewInstance<GFXParticleSystemInstance>(GetObjectA());
    if (emitter != nullptr)
        emitter->SetParticleSystem(system);
    return SfxAttributesAppend(aEmitters, emitter);
}

void ObjectSfxAttributes::DestroyParticleEmitterAt(uint32_t i) { SfxAttributesDestroyAt(aEmitters, i); }
void ObjectSfxAttributes::DestroyAllParticleEmitters() { SfxAttributesDestroyAll(aEmitters); }

GFXPolygonTrailInstance *ObjectSfxAttributes::CreatePolygonTrail(GFXPolygonTrail *trail)
{
    GFXPolygonTrailInstance *instance = SfxAttributesNewInstance<GFXPolygonTrailInstance>(GetObjectA());
    if (instance != nullptr)
        instance->SetPolygonTrail(trail);
    return SfxAttributesAppend(aTrails, instance);
}

void ObjectSfxAttributes::DestroyPolygonTrailAt(uint32_t i) { SfxAttributesDestroyAt(aTrails, i); }
void ObjectSfxAttributes::DestroyAllPolygonTrails() { SfxAttributesDestroyAll(aTrails); }

// ---------------------------------------------------------------------------
// Fields

template <class Field> uint32_t ObjectSfxAttributes::AddField(Array<Field *> &fields, Field *field)
{
    // The Add methods pass their allocation result on unchecked, so null is handled here for the
    // three kinds.
    if (field == nullptr)
        return kInvalidIndex;
    uint32_t const index = fields.Add(field);
    // The list did not take the field, so the reference held since its creation is given up. No
    // emitter has seen the field yet.
    if (index == Array<Field *>::kInvalidIndex) {
        field->Release();
        return kInvalidIndex;
    }
    // Emitters learn of the field only after the list holds it, so a failed add leaves nothing to
    // undo in them.
    for (uint32_t e = 0; e < aEmitters.GetCount(); ++e)
        aEmitters[e]->AddField(field);
    return index;
}

template <class Field> void ObjectSfxAttributes::RemoveField(Array<Field *> &fields, uint32_t i)
{
    if (i >= fields.GetCount())
        return;
    Field *field = fields[i];
    // Every emitter drops the field before this class releases its own reference, since that
    // release may be the last one and end the field's life.
    for (uint32_t e = 0; e < aEmitters.GetCount(); ++e)
        aEmitters[e]->RemoveField(field);
    field->Release();
    fields.RemoveAt(i, 1);
}

// Goes through RemoveField for each entry so that the emitters are told too; emptying the array
// alone would leave them with the fields and lose the references.
template <class Field> void ObjectSfxAttributes::RemoveAllFields(Array<Field *> &fields)
{
    for (uint32_t i = fields.GetCount(); i-- > 0;)
        RemoveField(fields, i);
    fields.RemoveAll(true, true);
}

void ObjectSfxAttributes::RemoveAllParticleAttractorFields() { RemoveAllFields(aAttractors); }
void ObjectSfxAttributes::RemoveAllParticleVortexFields() { RemoveAllFields(aVortices); }
void ObjectSfxAttributes::RemoveAllParticleTurbulenceFields() { RemoveAllFields(aTurbulences); }

uint32_t ObjectSfxAttributes::AddParticleAttractorField(unsigned char shapeType)
{
    AttractorField *field = SfxAttributesNewField<AttractorField>();
    // The shape type is set before AddField hands the field to the emitters, so they never receive
    // it with the default type.
    if (field != nullptr)
        field->iShapeType = shapeType;
    return AddField(aAttractors, field);
}

uint32_t ObjectSfxAttributes::AddParticleVortexField()
{
    return AddField(aVortices, SfxAttributesNewField<VortexField>());
}

uint32_t ObjectSfxAttributes::AddParticleTurbulenceField()
{
    return AddField(aTurbulences, SfxAttributesNewField<TurbulenceField>());
}

void ObjectSfxAttributes::RemoveParticleAttractorField(uint32_t i) { RemoveField(aAttractors, i); }
void ObjectSfxAttributes::RemoveParticleVortexField(uint32_t i) { RemoveField(aVortices, i); }
void ObjectSfxAttributes::RemoveParticleTurbulenceField(uint32_t i) { RemoveField(aTurbulences, i); }

// Writes straight into the field object that the emitters were given, so they need no separate
// update. As in the other field setters, an index past the end is ignored.
void ObjectSfxAttributes::SetParticleAttractorFieldShapeType(uint32_t i, unsigned char v)
{
    if (i < aAttractors.GetCount())
        aAttractors[i]->iShapeType = v;
}

void ObjectSfxAttributes::SetParticleAttractorFieldStrength(uint32_t i, float v)
{
    if (i < aAttractors.GetCount())
        aAttractors[i]->fStrength = v;
}

// The value of which must be 0 or 1 and is not checked here; the inline setters in the header pass
// only these.
void ObjectSfxAttributes::SetAttractorLocal(uint32_t i, int which, Vector3 const &v)
{
    if (i < aAttractors.GetCount())
        aAttractors[i]->aLocal[which] = v;
}

// The pointer to member lets the vortex float setters share one range check. The value is stored
// as given, so damping must be clamped by the caller.
void ObjectSfxAttributes::SetVortexValue(uint32_t i, float VortexField::*field, float v)
{
    if (i < aVortices.GetCount())
        (*aVortices[i]).*field = v;
}

// Only the local position changes here; vWorldPosition follows at the next OnObjectRunOneFrame.
void ObjectSfxAttributes::SetParticleVortexFieldLocalPosition(uint32_t i, Vector3 const &v)
{
    if (i < aVortices.GetCount())
        aVortices[i]->vLocalPosition = v;
}

void ObjectSfxAttributes::SetParticleVortexFieldLocalDirection(uint32_t i, Vector3 const &v)
{
    if (i < aVortices.GetCount())
        aVortices[i]->vLocalDirection = v;
}

void ObjectSfxAttributes::SetParticleTurbulenceFieldStrength(uint32_t i, float v)
{
    if (i < aTurbulences.GetCount())
        aTurbulences[i]->fStrength = v;
}

void ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency(uint32_t i, float v)
{
    // Zero, negative values and NaN all fail the comparison and become 1e-6; 0.5 is kept as it is.
    if (i < aTurbulences.GetCount())
        aTurbulences[i]->fFrequency = v > kSfxAttributesMinFrequency ? v : kSfxAttributesMinFrequency;
}

void ObjectSfxAttributes::SetParticleTurbulenceFieldLocalPosition(uint32_t i, Vector3 const &v)
{
    if (i < aTurbulences.GetCount())
        aTurbulences[i]->vLocalPosition = v;
}

// ---------------------------------------------------------------------------
// Frame

void ObjectSfxAttributes::OnObjectRunOneFrame(float dt)
{
    // Cleared before the owner test, so attributes without an owner report nothing to draw.
    bSomethingToDraw = false;
    Object *owner = GetObjectA();
    if (owner == nullptr)
        return;
    Transform const &transform = owner->GetTransform();
    // Fields are converted before the emitters run, so this frame's particles are pushed from
    // where the owner is now and not from where it was a frame ago.
    for (uint32_t i = 0; i < aAttractors.GetCount(); ++i) {
        AttractorField &field = *aAttractors[i];
        // The field says how many of its vectors need converting: 1 converts slot 0 only. The
        // second test stops at the two slots even if the count is larger.
        for (uint32_t k = 0; k < field.iConvertedVectorCount && k < 2; ++k)
            field.aWorld[k] = SfxAttributesToWorld(*owner, field.aLocal[k]);
    }
    for (uint32_t i = 0; i < aVortices.GetCount(); ++i) {
        VortexField &field = *aVortices[i];
        field.vWorldPosition = SfxAttributesToWorld(*owner, field.vLocalPosition);
        // The direction is copied and then converted in place, which leaves the local one intact.
        // The first flag is false here, unlike the call for points in SfxAttributesToWorld.
        field.vWorldDirection = field.vLocalDirection;
        transform.LocalToGlobal(field.vWorldDirection, false, true, true, true);
    }
    for (uint32_t i = 0; i < aTurbulences.GetCount(); ++i)
        aTurbulences[i]->vWorldPosition = SfxAttributesToWorld(*owner, aTurbulences[i]->vLocalPosition);

    Scene const *scene = owner->GetScene();
    if (!aEmitters.IsEmpty()) {
        // Particles run on scaled time: dt 0.02 with a factor of 0.5 gives a step of 0.01. Without
        // a scene dt is used unscaled.
        float const step = scene != nullptr ? dt * scene->GetParticlesFrameTimeFactor() : dt;
        uint32_t const count = aEmitters.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            GFXParticleSystemInstance *emitter = aEmitters[i];
            // An emitter that returns false neither touches the owner's bounds nor counts as
            // something to draw.
            if (!emitter->RunOneFrame(step, false, scene))
                continue;
            // Invalidating the owner marks its parents as well.
            if (emitter->HasBoundingBoxChanged())
                owner->InvalidateBoundingVolumes(false);
            bSomethingToDraw = true;
        }
    }
    if (!aTrails.IsEmpty()) {
        // Trails have a time factor of their own, so a scene can slow them independently of the
        // particles.
        float const step = scene != nullptr ? dt * scene->GetTrailsFrameTimeFactor() : dt;
        uint32_t const count = aTrails.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            if (!aTrails[i]->RunOneFrame(step))
                continue;
            // There is no changed test as for emitters: each trail that ran invalidates the
            // owner's bounds.
            owner->InvalidateBoundingVolumes(false);
            bSomethingToDraw = true;
        }
    }
}

// Restarts emitters and trails and leaves the fields alone. The draw flag stays false until a
// later frame finds something running.
void ObjectSfxAttributes::OnObjectReinit()
{
    Object const *owner = GetObjectA();
    Scene const *scene = owner != nullptr ? owner->GetScene() : nullptr;
    for (uint32_t i = 0; i < aEmitters.GetCount(); ++i)
        aEmitters[i]->Reinit(scene);
    for (uint32_t i = 0; i < aTrails.GetCount(); ++i)
        aTrails[i]->Reinit();
    bSomethingToDraw = false;
}

// Builds the box in world space from emitter positions, trail anchors and the instances' own
// boxes. With no emitters and no trails it resets the box and returns false.
bool ObjectSfxAttributes::ComputeBoundingBox(Box &box)
{
    Object const *owner = GetObjectA();
    bool started = false;
    // Converts a local point and adds it as a box of zero size. An idle emitter or trail therefore
    // still gives the object a place in the scene.
    auto addPoint = [&](Vector3 const &local) {
        Vector3 const p = owner != nullptr ? SfxAttributesToWorld(*owner, local) : local;
        SfxAttributesAddToBox(box, started, Box(p, p));
    };
    for (uint32_t i = 0; i < aEmitters.GetCount(); ++i) {
        GFXParticleSystemInstance const &emitter = *aEmitters[i];
        addPoint(emitter.GetEmitterPosition());
        // The instance's own box is used only while particles are alive, and is added without
        // conversion, unlike the position above.
        if (emitter.GetParticleAliveCount() != 0)
            SfxAttributesAddToBox(box, started, emitter.GetBoundingBox());
    }
    for (uint32_t i = 0; i < aTrails.GetCount(); ++i) {
        GFXPolygonTrailInstance const &trail = *aTrails[i];
        addPoint(trail.GetAnchorPosition0());
        addPoint(trail.GetAnchorPosition1());
        if (trail.GetSegmentAliveCount() != 0)
            SfxAttributesAddToBox(box, started, trail.GetBoundingBox());
    }
    if (!started)
        box.Reset();
    return started;
}

// ---------------------------------------------------------------------------
// Record

bool ObjectSfxAttributes::Load(File &file, unsigned char version)
{
    // Loaded instances are appended to the lists; entries already there are not cleared first.
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    // An empty section changes nothing.
    if (section.GetSize() == 0)
        return section.Close();
    unsigned char emitters = 0;
    file >> emitters;
    SfxAttributesLoadInstances(file, section, GetObjectA(), emitters, aEmitters);
    // Reading a trail count from an older record would take bytes that were never written for it.
    if (version >= kSfxAttributesFirstTrailsVersion) {
        unsigned char trails = 0;
        file >> trails;
        SfxAttributesLoadInstances(file, section, GetObjectA(), trails, aTrails);
    }
    return section.Close();
}

bool ObjectSfxAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    bool ok = SfxAttributesSaveInstances(file, aEmitters);
    // Trails are written even when an emitter failed, so the section keeps both of its lists.
    ok = SfxAttributesSaveInstances(file, aTrails) && ok;
    // EndWriteSection is called before ok is looked at, so an opened section is closed after a
    // failure too.
    return file.EndWriteSection() && ok;
}

bool ObjectSfxAttributes::Copy(Object const *source)
{
    ObjectSfxAttributes const *other = source != nullptr ? source->GetSfxAttributes() : nullptr;
    // Must come before the lists are emptied; copying from itself would otherwise delete the
    // instances it is about to read.
    if (other == this)
        return true;
    DestroyAllParticleEmitters();
    DestroyAllPolygonTrails();
    // A null source, or one without effects attributes, leaves this object with no emitters or
    // trails and counts as success.
    if (other == nullptr)
        return true;
    // Each copy shares the source's particle system resource and takes its local placement. Live
    // particles are not carried over, and the force fields are not touched.
    for (uint32_t i = 0; i < other->aEmitters.GetCount(); ++i) {
        GFXParticleSystemInstance const &from = *other->aEmitters[i];
        if (GFXParticleSystemInstance *emitter = CreateParticleEmitter(from.GetParticleSystem())) {
            emitter->SetEmitterPosition(from.GetEmitterPosition());
            emitter->SetEmitterOrientation(from.GetEmitterOrientation());
        }
    }
    for (uint32_t i = 0; i < other->aTrails.GetCount(); ++i) {
        GFXPolygonTrailInstance const &from = *other->aTrails[i];
        if (GFXPolygonTrailInstance *trail = CreatePolygonTrail(from.GetPolygonTrail())) {
            trail->SetAnchorPosition0(from.GetAnchorPosition0());
            trail->SetAnchorPosition1(from.GetAnchorPosition1());
        }
    }
    return true;
}

bool ObjectSfxAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &refs,
                                                    bool onlyModified, bool) const
{
    // The search call stands before the || in both loops, so every instance is searched even after
    // one has added a reference.
    bool added = false;
    for (uint32_t i = 0; i < aEmitters.GetCount(); ++i)
        added = aEmitters[i]->SearchReferencedResources(type, refs, onlyModified) || added;
    for (uint32_t i = 0; i < aTrails.GetCount(); ++i)
        added = aTrails[i]->SearchReferencedResources(type, refs, onlyModified) || added;
    return added;
}

} // namespace Tovarin::EngineCore
