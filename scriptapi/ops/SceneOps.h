#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class Scene;

// The operations of the script scene package on scenes, shared by its
// faces: ray casts against colliders, sensors and terrain chunks.
class SceneOps
{
public:
    // A ray as scripts give it: an origin, a direction of any length (it is
    // made unit, or zero when it is nearly zero) and a length.
    struct Ray
    {
        Vector3 vOrigin;
        Vector3 vDirection;
        float fLength = 0.0f;
    };

    // What a cast found. The object is set by collider and sensor casts,
    // the chunk by terrain casts; the point and normal by collider and
    // terrain casts; the ID is the surface or the sensor ID.
    struct Hit
    {
        Object *pObject = nullptr;
        uint32_t iChunk = 0;
        Vector3 vPoint{0.0f, 0.0f, 0.0f};
        Vector3 vNormal{0.0f, 0.0f, 0.0f};
        float fDistance = 0.0f;
        uint8_t iID = 0;
    };

    // Sensor and terrain rays are never built shorter than this.
    static constexpr float kShortestSensorRay = 0.00001f;

    // The nearest collider (static geometry of enabled collider objects)
    // strictly nearer than the length; a negative length casts backwards.
    // False without a scene or a hit.
    static bool CastOnColliders(Scene const *scene, Ray const &ray, Hit &hit);
    // The same, over geometry whose surface ID is the one given.
    static bool CastOnCollidersWithSurfaceID(Scene const *scene, Ray const &ray, uint8_t surfaceID, Hit &hit);
    // The nearest active sensor volume of an active object within the
    // length, with its distance and ID; the variants take only the volumes
    // of one ID, or of IDs from min to max (both included).
    static bool CastOnSensors(Scene const *scene, Ray const &ray, Hit &hit);
    static bool CastOnSensorsWithID(Scene const *scene, Ray const &ray, uint8_t sensorID, Hit &hit);
    static bool CastOnSensorsWithIDInRange(Scene const *scene, Ray const &ray, uint8_t minID, uint8_t maxID,
                                           Hit &hit);
    // The nearest terrain chunk within the length; its surface ID is 0.
    static bool CastOnTerrain(Scene const *scene, Ray const &ray, Hit &hit);
};

} // namespace Tovarin::EngineCore
