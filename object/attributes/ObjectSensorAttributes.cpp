/*
 * Keeps an object's list of sensors and turns their local shapes into volumes in the world. Each
 * sensor has two vectors and a radius whose meaning depends on its shape, so shape and volume
 * setters tell the owner to measure again, and ComputeBoundingBox then rebuilds the extent from
 * the whole list. A sensor's index is its place in the list, so removals shift the ones behind it.
 * Load appends what it reads to the list, while Copy empties the list first.
 */
#include "object/attributes/ObjectSensorAttributes.h"

#include "files/File.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

// Stored sensors carry a leading byte, their ID, type and shape, two
// vectors and a radius; older records one or two names more, newer ones
// the category and mask.
constexpr uint32_t kSensorRecordFixedBytes = 4 + 2 * 12 + 4;
// Three layouts follow from these: a name up to version 15, a second name in version 12 alone, and
// collision bits from version 50. Versions 16 to 49 have neither names nor bits.
constexpr unsigned char kSensorRecordLastVersionWithName = 15;
constexpr unsigned char kSensorRecordVersionWithSecondName = 12;
constexpr unsigned char kSensorRecordFirstVersionWithCollisionBits = 50;

// The owner's local direction carried to world space without its own scale:
// its shear and rotation, then the parent's turn when the owner follows it.
Vector3 SensorAttributesTurnToWorld(Transform const &transform, Vector3 v)
{
    transform.LocalToGlobal(v, false, true, false, true);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Sensors

bool ObjectSensorAttributes::CreateSensor(uint32_t &index)
{
    index = aSensors.Add(Sensor());
    // The array reports failure with its own marker, which is turned into this class's
    // kInvalidIndex so that callers need to know just one.
    if (index == Array<Sensor>::kInvalidIndex) {
        index = kInvalidIndex;
        return false;
    }
    iFlags |= kFlagOneSensorActive;
    return true;
}

bool ObjectSensorAttributes::CreateSensor(uint32_t &index, Object const *source, uint32_t sourceIndex,
                                          Matrix44 const *matrix)
{
    ObjectSensorAttributes const *other = source != nullptr ? source->GetSensorAttributes() : nullptr;
    // Rejected before anything is appended, so index is left as the caller had it.
    if (other == nullptr || sourceIndex >= other->GetSensorCount())
        return false;
    // Copied first: the source may be this very list, which may move.
    Sensor copy = other->aSensors[sourceIndex];
    if (!CreateSensor(index))
        return false;
    if (matrix != nullptr)
        copy.vFirst = matrix->TransformVector34(copy.vFirst);
    // Replaces the default sensor that CreateSensor has just appended.
    aSensors[index] = copy;
    return true;
}

void ObjectSensorAttributes::DestroySensorAt(uint32_t index)
{
    // An index past the end is ignored here, unlike in the other indexed methods.
    if (index >= aSensors.GetCount())
        return;
    // Later sensors move down one place: after removing 0 from a list of three, the old 1 and 2
    // are at 0 and 1. Indices kept elsewhere must be adjusted.
    aSensors.RemoveAt(index, 1);
    InvalidateOwnerBoundingVolumes();
}

void ObjectSensorAttributes::DestroyAllSensors()
{
    // Removing the front entry until none is left works because the rest move down each time.
    while (aSensors.GetCount() > 0)
        DestroySensorAt(0);
}

void ObjectSensorAttributes::SetSensorActiveAt(uint32_t index, bool active)
{
    Sensor &sensor = aSensors[index];
    // No change means no work, which spares the rescan below.
    if (((sensor.iFlags & Sensor::kFlagActive) != 0) == active)
        return;
    if (active) {
        sensor.iFlags |= Sensor::kFlagActive;
        iFlags |= kFlagOneSensorActive;
        return;
    }
    sensor.iFlags &= ~Sensor::kFlagActive;
    // The object-wide flag is cleared on the assumption that this was the last active sensor, then
    // the scan sets it again at the first one still active. With sensors 0 and 2 active, turning
    // off 0 clears the flag and finding 2 restores it.
    iFlags &= ~kFlagOneSensorActive;
    for (uint32_t i = 0; i < aSensors.GetCount(); ++i)
        if (IsSensorActiveAt(i)) {
            iFlags |= kFlagOneSensorActive;
            break;
        }
}

void ObjectSensorAttributes::SetSensorShapeTypeAt(uint32_t index, ObjectSensorShapeType shape)
{
    // The stored vectors and radius stay, but are read differently from now on, so the extent can
    // change without them.
    aSensors[index].eShapeType = shape;
    InvalidateOwnerBoundingVolumes();
}

void ObjectSensorAttributes::SetSensorLocalSphereAt(uint32_t index, Sphere const &sphere)
{
    // The shape type is not changed here; set it as well if the sensor is not a sphere yet. The
    // second vector keeps its old value.
    aSensors[index].vFirst = sphere.GetCenter();
    aSensors[index].fRadius = sphere.GetRadius();
    InvalidateOwnerBoundingVolumes();
}

void ObjectSensorAttributes::SetSensorLocalBoxAt(uint32_t index, Box const &box)
{
    // The minimum corner shares its storage with the sphere's centre, so setting a box overwrites
    // that centre. The radius is left alone.
    aSensors[index].vFirst = box.GetMin();
    aSensors[index].vSecond = box.GetMax();
    InvalidateOwnerBoundingVolumes();
}

void ObjectSensorAttributes::InvalidateOwnerBoundingVolumes() const
{
    // Without an owner there are no volumes to renew and the call does nothing.
    if (Object *owner = GetObjectA())
        owner->InvalidateBoundingVolumes(false);
}

// ---------------------------------------------------------------------------
// Volumes

Sphere ObjectSensorAttributes::GetSensorSphereAt(uint32_t index) const
{
    Sensor const &sensor = aSensors[index];
    Object const *owner = GetObjectA();
    // With no owner there is no transform to apply, so the local sphere is returned as it is.
    if (owner == nullptr)
        return Sphere(sensor.vFirst, sensor.fRadius);
    Transform const &transform = owner->GetTransform();
    Vector3 const &scale = transform.GetScale();
    Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
    Vector3 const centre = rotation.GetInverse().TransformVector(sensor.vFirst * scale) +
                           transform.GetTranslation(Transform::kSpaceGlobal);
    // A sphere cannot stretch unevenly, so the three scales are averaged: radius 2 under scale (1,
    // 2, 3) becomes 2 * 6 / 3 = 4.
    return Sphere(centre, sensor.fRadius * (scale.x + scale.y + scale.z) / 3.0f);
}

Box ObjectSensorAttributes::GetSensorLocalBoxScaledAt(uint32_t index) const
{
    Sensor const &sensor = aSensors[index];
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return Box(sensor.vFirst, sensor.vSecond);
    Vector3 const &scale = owner->GetTransform().GetScale();
    return Box(sensor.vFirst * scale, sensor.vSecond * scale);
}

Cylinder ObjectSensorAttributes::GetSensorCylinderAt(uint32_t) const
{
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return Cylinder();
    Transform const &transform = owner->GetTransform();
    Vector3 const &scale = transform.GetScale();
    // Half the length, because the axis is laid off to both sides of the centre: with a Z scale of
    // 4 the ends lie 2 before and 2 behind it.
    Vector3 const axis = transform.GetZAxis(Transform::kSpaceParent) * (scale.z * 0.5f);
    Vector3 const centre = transform.GetTranslation(Transform::kSpaceParent);
    return Cylinder(centre - axis, centre + axis, scale.x);
}

bool ObjectSensorAttributes::ComputeBoundingBox(Box &box)
{
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return false;
    Transform const &transform = owner->GetTransform();
    bool contributed = false;
    // The first point replaces whatever the caller left in the box and later ones extend it. The
    // flag doubles as the result, so a list with no sphere or box reports no extent.
    auto add = [&box, &contributed](Vector3 const &p) {
        if (!contributed)
            box.Set(p, p);
        else
            box.AddPoint(p);
        contributed = true;
    };
    for (uint32_t i = 0; i < aSensors.GetCount(); ++i) {
        switch (aSensors[i].eShapeType) {
        case kObjectSensorShapeTypeSphere: {
            Sphere const sphere = GetSensorSphereAt(i);
            Vector3 const reach(sphere.GetRadius(), sphere.GetRadius(), sphere.GetRadius());
            // Two opposite corners of the cube around the sphere are enough to span it on all
            // axes.
            add(sphere.GetCenter() - reach);
            add(sphere.GetCenter() + reach);
            break;
        }
        case kObjectSensorShapeTypeBox: {
            Box const local = GetSensorLocalBoxScaledAt(i);
            Vector3 const half = (local.GetMax() - local.GetMin()) * 0.5f;
            Vector3 origin(0.0f, 0.0f, 0.0f);
            transform.LocalToGlobal(origin, true, true, true, true);
            // The local box already has the owner's scale in it, so its centre is only turned and
            // then added to the owner's world position; scaling again here would count the scale
            // twice.
            Vector3 const centre = origin + SensorAttributesTurnToWorld(transform, local.GetCenter());
            // The three low bits of corner choose the sign on X, Y and Z: corner 5 is binary 101,
            // which gives +x, -y, +z. All eight are needed because after a turn any of them may be
            // the outermost.
            for (uint8_t corner = 0; corner < 8; ++corner) {
                Vector3 const offset((corner & 1) != 0 ? half.x : -half.x,
                                     (corner & 2) != 0 ? half.y : -half.y,
                                     (corner & 4) != 0 ? half.z : -half.z);
                add(centre + SensorAttributesTurnToWorld(transform, offset));
            }
            break;
        }
        default:
            break;
        }
    }
    return contributed;
}

// ---------------------------------------------------------------------------
// Record and copy

bool ObjectSensorAttributes::Load(File &file, unsigned char version)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    uint32_t count = 0;
    file >> count;
    // Bytes counted per sensor for the check below: 32 fixed, so 40 for version 12 with two names,
    // 36 for version 15 with one, 32 for version 30, and 36 from version 50 with the two 16-bit
    // fields.
    uint32_t entryBytes = kSensorRecordFixedBytes;
    if (version <= kSensorRecordLastVersionWithName)
        entryBytes += 4;
    if (version == kSensorRecordVersionWithSecondName)
        entryBytes += 4;
    if (version >= kSensorRecordFirstVersionWithCollisionBits)
        entryBytes += 4;
    // The count comes from the file, so it is checked against the section before memory is
    // reserved for it.
    if (!ObjectRecord::CountFits(file, section, count, entryBytes, "sensors"))
        return section.Close();
    aSensors.Reserve(aSensors.GetCount() + count);
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh sensor for each entry, so records older than version 50 get the default category
        // and mask of 0x0001.
        Sensor sensor;
        unsigned char ignored = 0;
        unsigned char type = 0;
        unsigned char shape = 0;
        file >> ignored >> sensor.iID >> type >> shape >> sensor.vFirst >> sensor.vSecond >> sensor.fRadius;
        sensor.eType = ObjectSensorType(type);
        sensor.eShapeType = ObjectSensorShapeType(shape);
        if (version <= kSensorRecordLastVersionWithName) {
            // The names are not kept, but they must be read to bring the file to the next field.
            String discarded;
            file >> discarded;
            if (version == kSensorRecordVersionWithSecondName)
                file >> discarded;
        }
        if (version >= kSensorRecordFirstVersionWithCollisionBits) {
            uint16_t category = 0;
            uint16_t mask = 0;
            file >> category >> mask;
            sensor.oCollisionCategory.SetBits(category);
            sensor.oCollisionMask.SetBits(mask);
        }
        // Every stored sensor comes back active, whatever was saved.
        sensor.iFlags = Sensor::kFlagActive;
        // Tested before the sensor is added, so one read from beyond the section is dropped while
        // those before it stay.
        if (!section.CheckInside("a sensor runs past its section"))
            break;
        aSensors.Add(sensor);
    }
    if (count != 0)
        iFlags |= kFlagOneSensorActive;
    InvalidateOwnerBoundingVolumes();
    return section.Close();
}

bool ObjectSensorAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    file << aSensors.GetCount();
    for (uint32_t i = 0; i < aSensors.GetCount(); ++i) {
        Sensor const &sensor = aSensors[i];
        // Writes the newest layout: a zero for the leading byte that Load skips, no names, and the
        // collision bits last. The active switch is not written.
        file << static_cast<unsigned char>(0) << sensor.iID << static_cast<unsigned char>(sensor.eType)
             << static_cast<unsigned char>(sensor.eShapeType) << sensor.vFirst << sensor.vSecond
             << sensor.fRadius << sensor.oCollisionCategory.GetBits() << sensor.oCollisionMask.GetBits();
    }
    return file.EndWriteSection();
}

bool ObjectSensorAttributes::Copy(Object const *source)
{
    ObjectSensorAttributes const *other = source != nullptr ? source->GetSensorAttributes() : nullptr;
    // Must come before the list is emptied: copying from itself would otherwise destroy the
    // source.
    if (other == this)
        return true;
    DestroyAllSensors();
    // A null source, or one without sensors of its own kind, leaves this list empty and still
    // counts as success.
    if (other == nullptr)
        return true;
    for (uint32_t i = 0; i < other->GetSensorCount(); ++i) {
        uint32_t index = kInvalidIndex;
        if (CreateSensor(index))
            aSensors[index] = other->aSensors[i];
    }
    return true;
}

} // namespace Tovarin::EngineCore
