#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class ObjectSensorAttributes;

// The operations of the script sensor package on objects' sensor volumes,
// shared by its faces. A volume is named by its object and index; a
// missing object, an object without sensors or an index not below the
// count names none, and then setters change nothing and getters answer
// false. Centres are given and read in the object package's spaces.
class SensorOps
{
public:
    static constexpr uint32_t kGlobalSpace = 0;
    static constexpr uint32_t kParentSpace = 1;

    // The object's sensors; null for no object or a non-sensor object.
    static ObjectSensorAttributes *GetSensors(Object const *object);
    // The sensors when the index names one of their volumes, else null.
    static ObjectSensorAttributes *GetSensorsAt(Object const *object, uint32_t index);

    static uint32_t GetCount(Object const *object);
    static void SetAllActive(Object const *object, bool active);
    // Removes every volume and the object's sensors with them.
    static void RemoveAll(Object *object);
    // Removes one volume; the object stops being a sensor object when none
    // is left.
    static void RemoveAt(Object *object, uint32_t index);
    // Appends an active volume of the shape type (made sensor object first
    // when needed); false without an object or memory.
    static bool Add(Object *object, uint8_t shapeType);

    // A point given in a space, in the object's local space; any space but
    // global and parent is local already.
    static Vector3 ToLocal(Object const *object, Vector3 const &point, uint32_t space);
    static Vector3 FromLocal(Object const *object, Vector3 const &point, uint32_t space);

    static void SetSphereCenterAt(Object const *object, uint32_t index, Vector3 const &point, uint32_t space);
    static void SetSphereRadiusAt(Object const *object, uint32_t index, float radius);
    static bool GetSphereCenterAt(Object const *object, uint32_t index, uint32_t space, Vector3 &center);
    // Moves the box so that its centre is the point, keeping its size.
    static void SetBoxCenterAt(Object const *object, uint32_t index, Vector3 const &point, uint32_t space);
    // Resizes the box about its centre; negative sizes are kept.
    static void SetBoxSizeAt(Object const *object, uint32_t index, Vector3 const &size);
    static bool GetBoxCenterAt(Object const *object, uint32_t index, uint32_t space, Vector3 &center);
    static bool GetBoxSizeAt(Object const *object, uint32_t index, Vector3 &size);

    // One of the 16 category or mask bits. The bit number keeps its low 5
    // bits; 16 to 31 name no bit (setting changes nothing, reading gives
    // false).
    static void SetCategoryBitAt(Object const *object, uint32_t index, uint32_t bit, bool value);
    static bool GetCategoryBitAt(Object const *object, uint32_t index, uint32_t bit);
    static void SetMaskBitAt(Object const *object, uint32_t index, uint32_t bit, bool value);
    static bool GetMaskBitAt(Object const *object, uint32_t index, uint32_t bit);
};

} // namespace Tovarin::EngineCore
