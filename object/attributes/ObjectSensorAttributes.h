#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/Box.h"
#include "foundation/Cylinder.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Matrix44;

// What a sensor is for. The scene's sensor collision pass tests only
// collision sensors; other values are kept for scripts.
enum ObjectSensorType : uint8_t
{
    kObjectSensorTypeCollision = 2
};

// The volume of a sensor; other values are kept but occupy nothing and
// touch nothing.
enum ObjectSensorShapeType : uint8_t
{
    kObjectSensorShapeTypeSphere = 1,
    kObjectSensorShapeTypeBox = 2
};

// The sensor kind of an object: small spheres or boxes in the owner's local
// space, each with an identifier, a type, an active switch and 16-bit
// collision category and mask. The scene tests the active collision
// sensors of overlapping objects against each other every frame and tells
// the objects' AI when contacts begin, last and end. Sensors are addressed
// by their index, in creation order; indexed accessors do not check it.
class ObjectSensorAttributes : public ObjectAttributes
{
public:
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;

    struct Sensor
    {
        static constexpr uint8_t kFlagActive = 0x01;

        uint8_t iFlags = kFlagActive;
        uint8_t iID = 0;
        ObjectSensorType eType = kObjectSensorTypeCollision;
        ObjectSensorShapeType eShapeType = kObjectSensorShapeTypeSphere;
        BitField16 oCollisionCategory{0x0001};
        BitField16 oCollisionMask{0x0001};
        // A sphere is (first vector, radius), a box (first vector, second
        // vector): the minimum and maximum corners.
        Vector3 vFirst{0.0f, 0.0f, 0.0f};
        Vector3 vSecond{0.0f, 0.0f, 0.0f};
        float fRadius = 1.0f;
    };

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    // Replaces the sensors with copies of the source object's.
    bool Copy(Object const *source) override;

    // Appends an active collision sphere of radius 1 at the origin and
    // writes its index; false (index kInvalidIndex) when there is no room.
    bool CreateSensor(uint32_t &index);
    // Appends a copy of the source object's sensor; with a matrix, its first
    // vector is carried through the matrix as a point. False, creating
    // nothing, when the source has no such sensor.
    bool CreateSensor(uint32_t &index, Object const *source, uint32_t sourceIndex,
                      Matrix44 const *matrix = nullptr);
    void DestroySensorAt(uint32_t index);
    void DestroyAllSensors();
    uint32_t GetSensorCount() const { return aSensors.GetCount(); }
    bool HasAtLeastOneActiveSensor() const { return (iFlags & kFlagOneSensorActive) != 0; }

    void SetSensorActiveAt(uint32_t index, bool active);
    bool IsSensorActiveAt(uint32_t index) const
    {
        return (aSensors[index].iFlags & Sensor::kFlagActive) != 0;
    }
    void SetSensorIDAt(uint32_t index, uint8_t id) { aSensors[index].iID = id; }
    uint8_t GetSensorIDAt(uint32_t index) const { return aSensors[index].iID; }
    void SetSensorTypeAt(uint32_t index, ObjectSensorType type) { aSensors[index].eType = type; }
    ObjectSensorType GetSensorTypeAt(uint32_t index) const { return aSensors[index].eType; }
    void SetSensorShapeTypeAt(uint32_t index, ObjectSensorShapeType shape);
    ObjectSensorShapeType GetSensorShapeTypeAt(uint32_t index) const { return aSensors[index].eShapeType; }
    BitField16 &GetSensorCollisionCategoryAt(uint32_t index) { return aSensors[index].oCollisionCategory; }
    BitField16 const &GetSensorCollisionCategoryAt(uint32_t index) const
    {
        return aSensors[index].oCollisionCategory;
    }
    BitField16 &GetSensorCollisionMaskAt(uint32_t index) { return aSensors[index].oCollisionMask; }
    BitField16 const &GetSensorCollisionMaskAt(uint32_t index) const
    {
        return aSensors[index].oCollisionMask;
    }

    // The volume in the owner's local space.
    void SetSensorLocalSphereAt(uint32_t index, Sphere const &sphere);
    Sphere GetSensorLocalSphereAt(uint32_t index) const
    {
        return Sphere(aSensors[index].vFirst, aSensors[index].fRadius);
    }
    void SetSensorLocalBoxAt(uint32_t index, Box const &box);
    Box GetSensorLocalBoxAt(uint32_t index) const
    {
        return Box(aSensors[index].vFirst, aSensors[index].vSecond);
    }

    // The sphere in world space: the centre scaled by the owner's own
    // scale, turned by its world rotation and moved to its world position;
    // the radius scaled by the mean of the owner's scale components.
    Sphere GetSensorSphereAt(uint32_t index) const;
    // The local box scaled by the owner's own scale: the box in a frame at
    // the owner's world position turned with it.
    Box GetSensorLocalBoxScaledAt(uint32_t index) const;
    // A cylinder made from the owner alone (the index is not used): along
    // the owner's Z axis in its parent's space, centred on its local
    // translation, as long as its Z scale and as wide as its X scale.
    Cylinder GetSensorCylinderAt(uint32_t index) const;

protected:
    // Every sensor occupies space, active or not: spheres their world
    // sphere's box, boxes their eight turned corners.
    bool ComputeBoundingBox(Box &box) override;

private:
    static constexpr uint32_t kFlagOneSensorActive = 0x1;

    // A sensor's volume changed or one went: the owner (and so its parents)
    // must measure again.
    void InvalidateOwnerBoundingVolumes() const;

    uint32_t iFlags = 0;
    Array<Sensor> aSensors;
};

} // namespace Tovarin::EngineCore
