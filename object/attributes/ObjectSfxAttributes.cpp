#include "object/attributes/ObjectSfxAttributes.h"

#include "files/File.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned char kSfxAttributesFirstTrailsVersion = 25;
constexpr float kSfxAttributesMinFrequency = 1e-6f;

// Appends a new field holding the attributes' reference; the index, or
// none when it can't be made or the array can't grow.
template <class Field> uint32_t SfxAttributesAddField(Array<Field *> &fields, Field *field)
{
    if (field == nullptr)
        return ObjectSfxAttributes::kInvalidIndex;
    uint32_t const index = fields.Add(field);
    if (index == Array<Field *>::kInvalidIndex) {
        field->Release();
        return ObjectSfxAttributes::kInvalidIndex;
    }
    return index;
}

template <class Field> Field *SfxAttributesNewField()
{
    Field *field = nullptr;
    return Memory::New(field);
}

template <class Field> void SfxAttributesRemoveField(Array<Field *> &fields, uint32_t i)
{
    if (i >= fields.GetCount())
        return;
    fields[i]->Release();
    fields.RemoveAt(i, 1);
}

template <class Field> void SfxAttributesRemoveAllFields(Array<Field *> &fields)
{
    for (uint32_t i = 0; i < fields.GetCount(); ++i)
        fields[i]->Release();
    fields.RemoveAll(true, true);
}

} // namespace

ObjectSfxAttributes::~ObjectSfxAttributes()
{
    RemoveAllParticleAttractorFields();
    RemoveAllParticleVortexFields();
    RemoveAllParticleTurbulenceFields();
}

void ObjectSfxAttributes::RemoveAllParticleAttractorFields() { SfxAttributesRemoveAllFields(aAttractors); }
void ObjectSfxAttributes::RemoveAllParticleVortexFields() { SfxAttributesRemoveAllFields(aVortices); }
void ObjectSfxAttributes::RemoveAllParticleTurbulenceFields() { SfxAttributesRemoveAllFields(aTurbulences); }

uint32_t ObjectSfxAttributes::AddParticleAttractorField(unsigned char shapeType)
{
    AttractorField *field = SfxAttributesNewField<AttractorField>();
    if (field != nullptr)
        field->iShapeType = shapeType;
    return SfxAttributesAddField(aAttractors, field);
}

uint32_t ObjectSfxAttributes::AddParticleVortexField()
{
    return SfxAttributesAddField(aVortices, SfxAttributesNewField<VortexField>());
}

uint32_t ObjectSfxAttributes::AddParticleTurbulenceField()
{
    return SfxAttributesAddField(aTurbulences, SfxAttributesNewField<TurbulenceField>());
}

void ObjectSfxAttributes::RemoveParticleAttractorField(uint32_t i)
{
    SfxAttributesRemoveField(aAttractors, i);
}
void ObjectSfxAttributes::RemoveParticleVortexField(uint32_t i) { SfxAttributesRemoveField(aVortices, i); }
void ObjectSfxAttributes::RemoveParticleTurbulenceField(uint32_t i)
{
    SfxAttributesRemoveField(aTurbulences, i);
}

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

void ObjectSfxAttributes::SetAttractorLocal(uint32_t i, int which, Vector3 const &v)
{
    if (i < aAttractors.GetCount())
        aAttractors[i]->aLocal[which] = v;
}

void ObjectSfxAttributes::SetVortexValue(uint32_t i, float VortexField::*field, float v)
{
    if (i < aVortices.GetCount())
        (*aVortices[i]).*field = v;
}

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
    if (i < aTurbulences.GetCount())
        aTurbulences[i]->fFrequency = v > kSfxAttributesMinFrequency ? v : kSfxAttributesMinFrequency;
}

void ObjectSfxAttributes::SetParticleTurbulenceFieldLocalPosition(uint32_t i, Vector3 const &v)
{
    if (i < aTurbulences.GetCount())
        aTurbulences[i]->vLocalPosition = v;
}

void ObjectSfxAttributes::OnObjectRunOneFrame(float)
{
    bSomethingToDraw = false;
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return;
    Transform const &transform = owner->GetTransform();
    auto toWorldPoint = [&transform](Vector3 v) {
        transform.LocalToGlobal(v, true, true, true, true);
        return v;
    };
    for (uint32_t i = 0; i < aAttractors.GetCount(); ++i) {
        AttractorField &field = *aAttractors[i];
        for (uint32_t k = 0; k < field.iConvertedVectorCount && k < 2; ++k)
            field.aWorld[k] = toWorldPoint(field.aLocal[k]);
    }
    for (uint32_t i = 0; i < aVortices.GetCount(); ++i) {
        VortexField &field = *aVortices[i];
        field.vWorldPosition = toWorldPoint(field.vLocalPosition);
        field.vWorldDirection = field.vLocalDirection;
        transform.LocalToGlobal(field.vWorldDirection, false, true, true, true);
    }
    for (uint32_t i = 0; i < aTurbulences.GetCount(); ++i)
        aTurbulences[i]->vWorldPosition = toWorldPoint(aTurbulences[i]->vLocalPosition);
}

bool ObjectSfxAttributes::ComputeBoundingBox(Box &box)
{
    // Emitters and trails are not simulated yet, so they occupy nothing.
    box.Reset();
    return false;
}

bool ObjectSfxAttributes::Load(File &file, unsigned char version)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    uint32_t const size = section.GetBytesLeft();
    if (size != 0) {
        aRecord.RemoveAll(true, true);
        for (uint32_t i = 0; i < size; ++i)
            aRecord.Add(0);
        file.ReadBuffer(&aRecord[0], 1, size);
        // Older records end after the emitters: no trails.
        if (version < kSfxAttributesFirstTrailsVersion)
            aRecord.Add(0);
        if (file.HasError())
            aRecord.RemoveAll(true, true);
    }
    return section.Close();
}

bool ObjectSfxAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    if (aRecord.IsEmpty())
        file << static_cast<unsigned char>(0) << static_cast<unsigned char>(0);
    else
        file.WriteBuffer(&aRecord[0], 1, aRecord.GetCount());
    return file.EndWriteSection();
}

bool ObjectSfxAttributes::Copy(Object const *source)
{
    ObjectSfxAttributes const *other = source != nullptr ? source->GetSfxAttributes() : nullptr;
    if (other == this)
        return true;
    aRecord.RemoveAll(true, true);
    if (other != nullptr)
        for (uint32_t i = 0; i < other->aRecord.GetCount(); ++i)
            aRecord.Add(other->aRecord[i]);
    return true;
}

} // namespace Tovarin::EngineCore
