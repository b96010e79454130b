/*
 * Reads and changes an object's sensors for scripts. Access goes through GetSensors or
 * GetSensorsAt, whose null result stands for a null object, missing attributes or, in the latter,
 * an index out of range. Shapes are kept in the object's local space, so centers pass through
 * ToLocal on the way in and FromLocal on the way out, while radii and sizes are taken as local
 * values. The sensor attributes are made when a first sensor is added and destroyed when none
 * remain, so a pointer to them must not be kept across a removal.
 */
#include "scriptapi/ops/SensorOps.h"

#include "foundation/Box.h"
#include "foundation/Sphere.h"
#include "object/Object.h"
#include "object/attributes/ObjectSensorAttributes.h"

namespace Tovarin::EngineCore {

namespace {

// Category and mask sets have 16 bits; script bit numbers keep their low 5.
constexpr uint32_t kSensorOpsBitNumberMask = 31;
constexpr uint32_t kSensorOpsBitCount = 16;

using SensorOpsBits = BitField16 &(ObjectSensorAttributes::*)(uint32_t);

// The member pointer chooses between the category and the mask set, so one routine serves both.
// The accessor returns a reference, so Set changes the sensor's own bits.
void SensorOpsSetBit(Object const *object, uint32_t index, SensorOpsBits bits, uint32_t bit, bool value)
{
    ObjectSensorAttributes *sensors = SensorOps::GetSensorsAt(object, index);
    // Bit numbers wrap at 32 before the range test: 35 becomes 3 and is used, while 20 stays 20
    // and is ignored.
    bit &= kSensorOpsBitNumberMask;
    if (sensors != nullptr && bit < kSensorOpsBitCount)
        (sensors->*bits)(index).Set(bit, value);
}

bool SensorOpsGetBit(Object const *object, uint32_t index, SensorOpsBits bits, uint32_t bit)
{
    ObjectSensorAttributes *sensors = SensorOps::GetSensorsAt(object, index);
    bit &= kSensorOpsBitNumberMask;
    // The tests run from left to right, so the set is reached only for an existing sensor and a
    // bit below 16.
    return sensors != nullptr && bit < kSensorOpsBitCount && (sensors->*bits)(index).Get(bit);
}

} // namespace

ObjectSensorAttributes *SensorOps::GetSensors(Object const *object)
{
    return object != nullptr ? object->GetSensorAttributes() : nullptr;
}

ObjectSensorAttributes *SensorOps::GetSensorsAt(Object const *object, uint32_t index)
{
    ObjectSensorAttributes *sensors = GetSensors(object);
    return sensors != nullptr && index < sensors->GetSensorCount() ? sensors : nullptr;
}

uint32_t SensorOps::GetCount(Object const *object)
{
    ObjectSensorAttributes const *sensors = GetSensors(object);
    return sensors != nullptr ? sensors->GetSensorCount() : 0;
}

void SensorOps::SetAllActive(Object const *object, bool active)
{
    ObjectSensorAttributes *sensors = GetSensors(object);
    for (uint32_t i = 0; sensors != nullptr && i < sensors->GetSensorCount(); ++i)
        sensors->SetSensorActiveAt(i, active);
}

void SensorOps::RemoveAll(Object *object)
{
    ObjectSensorAttributes *sensors = GetSensors(object);
    if (sensors == nullptr)
        return;
    // The sensors go first and their container after them; the local pointer is dead once the
    // object has dropped its attributes.
    sensors->DestroyAllSensors();
    object->DestroySensorAttributes();
}

void SensorOps::RemoveAt(Object *object, uint32_t index)
{
    ObjectSensorAttributes *sensors = GetSensors(object);
    if (sensors == nullptr)
        return;
    sensors->DestroySensorAt(index);
    // When the last sensor goes, the attributes go too, so GetSensors then answers null and Add
    // has to create them anew.
    if (sensors->GetSensorCount() == 0)
        object->DestroySensorAttributes();
}

bool SensorOps::Add(Object *object, uint8_t shapeType)
{
    // Attributes are created only when there are none, so adding to an object with sensors keeps
    // the existing ones.
    if (object == nullptr || (GetSensors(object) == nullptr && !object->CreateSensorAttributes()))
        return false;
    // Fetched again because the attributes may have been created just above.
    ObjectSensorAttributes *sensors = GetSensors(object);
    uint32_t index = 0;
    if (sensors == nullptr || !sensors->CreateSensor(index))
        return false;
    sensors->SetSensorShapeTypeAt(index, ObjectSensorShapeType(shapeType));
    return true;
}

Vector3 SensorOps::ToLocal(Object const *object, Vector3 const &point, uint32_t space)
{
    // The object must not be null for global or parent space; the callers here have already proved
    // that through GetSensorsAt. A space value other than those two leaves the point unchanged, as
    // already local.
    Vector3 v = point;
    if (space == kGlobalSpace)
        object->GetTransform().GlobalToLocal(v, true, true, true, true);
    else if (space == kParentSpace)
        object->GetTransform().ParentToLocal(v, true, true, true, true);
    return v;
}

Vector3 SensorOps::FromLocal(Object const *object, Vector3 const &point, uint32_t space)
{
    // Mirrors ToLocal with the same four flags; the two must stay matched, or a center read back
    // would differ from the one set.
    Vector3 v = point;
    if (space == kGlobalSpace)
        object->GetTransform().LocalToGlobal(v, true, true, true, true);
    else if (space == kParentSpace)
        object->GetTransform().LocalToParent(v, true, true, true, true);
    return v;
}

void SensorOps::SetSphereCenterAt(Object const *object, uint32_t index, Vector3 const &point, uint32_t space)
{
    // The setter takes a whole sphere, so the present radius is read back and kept.
    if (ObjectSensorAttributes *sensors = GetSensorsAt(object, index))
        sensors->SetSensorLocalSphereAt(
            index, Sphere(ToLocal(object, point, space), sensors->GetSensorLocalSphereAt(index).GetRadius()));
}

void SensorOps::SetSphereRadiusAt(Object const *object, uint32_t index, float radius)
{
    if (ObjectSensorAttributes *sensors = GetSensorsAt(object, index))
        sensors->SetSensorLocalSphereAt(index,
                                        Sphere(sensors->GetSensorLocalSphereAt(index).GetCenter(), radius));
}

bool SensorOps::GetSphereCenterAt(Object const *object, uint32_t index, uint32_t space, Vector3 &center)
{
    ObjectSensorAttributes const *sensors = GetSensorsAt(object, index);
    // On failure the caller's center is left as it was.
    if (sensors == nullptr)
        return false;
    center = FromLocal(object, sensors->GetSensorLocalSphereAt(index).GetCenter(), space);
    return true;
}

void SensorOps::SetBoxCenterAt(Object const *object, uint32_t index, Vector3 const &point, uint32_t space)
{
    ObjectSensorAttributes *sensors = GetSensorsAt(object, index);
    if (sensors == nullptr)
        return;
    Box const box = sensors->GetSensorLocalBoxAt(index);
    // The box is moved, not rebuilt, which keeps its size. A box from (0, 0, 0) to (2, 2, 2) has
    // its center at (1, 1, 1); moving that to (5, 1, 1) gives the offset (4, 0, 0) and a box from
    // (4, 0, 0) to (6, 2, 2).
    Vector3 const offset = ToLocal(object, point, space) - box.GetCenter();
    sensors->SetSensorLocalBoxAt(index, Box(box.GetMin() + offset, box.GetMax() + offset));
}

void SensorOps::SetBoxSizeAt(Object const *object, uint32_t index, Vector3 const &size)
{
    ObjectSensorAttributes *sensors = GetSensorsAt(object, index);
    if (sensors == nullptr)
        return;
    // The box grows or shrinks evenly about its present center: center (1, 1, 1) with size (4, 2,
    // 2) gives corners (-1, 0, 0) and (3, 2, 2).
    Vector3 const center = sensors->GetSensorLocalBoxAt(index).GetCenter();
    sensors->SetSensorLocalBoxAt(index, Box(center - size * 0.5f, center + size * 0.5f));
}

bool SensorOps::GetBoxCenterAt(Object const *object, uint32_t index, uint32_t space, Vector3 &center)
{
    ObjectSensorAttributes const *sensors = GetSensorsAt(object, index);
    if (sensors == nullptr)
        return false;
    center = FromLocal(object, sensors->GetSensorLocalBoxAt(index).GetCenter(), space);
    return true;
}

bool SensorOps::GetBoxSizeAt(Object const *object, uint32_t index, Vector3 &size)
{
    ObjectSensorAttributes const *sensors = GetSensorsAt(object, index);
    if (sensors == nullptr)
        return false;
    // This is the local size, without the object's transform, and so matches what SetBoxSizeAt
    // takes.
    size = sensors->GetSensorLocalBoxAt(index).GetSize();
    return true;
}

void SensorOps::SetCategoryBitAt(Object const *object, uint32_t index, uint32_t bit, bool value)
{
    SensorOpsSetBit(object, index, &ObjectSensorAttributes::GetSensorCollisionCategoryAt, bit, value);
}

bool SensorOps::GetCategoryBitAt(Object const *object, uint32_t index, uint32_t bit)
{
    return SensorOpsGetBit(object, index, &ObjectSensorAttributes::GetSensorCollisionCategoryAt, bit);
}

void SensorOps::SetMaskBitAt(Object const *object, uint32_t index, uint32_t bit, bool value)
{
    SensorOpsSetBit(object, index, &ObjectSensorAttributes::GetSensorCollisionMaskAt, bit, value);
}

bool SensorOps::GetMaskBitAt(Object const *object, uint32_t index, uint32_t bit)
{
    // False can mean a clear bit, a missing sensor or a bit number outside the set, so it does not
    // prove that the sensor exists.
    return SensorOpsGetBit(object, index, &ObjectSensorAttributes::GetSensorCollisionMaskAt, bit);
}

} // namespace Tovarin::EngineCore
