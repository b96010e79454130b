#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class Scene;

// The operations of the script scene package on scenes, shared by its
// faces: ray casts against colliders, sensors and terrain chunks, and the
// terrain's queries and run-time settings.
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

    // The terrain's height at (x, z); false without a scene or terrain, or
    // outside the terrain's box (its edges answer).
    static bool GetTerrainHeight(Scene const *scene, float x, float z, float &height);
    // The terrain's normal at (x, z); straight up wherever there is none.
    static Vector3 GetTerrainNormal(Scene const *scene, float x, float z);
    // The share of displayed terrain nodes whose textures are loaded; -1
    // without a terrain.
    static float GetTerrainStatus(Scene const *scene);
    static void SetTerrainTextureFilteringMode(Scene const *scene, uint8_t mode);
    static void SetTerrainLODSwitchThreshold(Scene const *scene, float threshold);
    // The vegetation layer setters change nothing for a layer index not
    // below the count.
    static void SetTerrainVegetationLayerMaxVisibleInstances(Scene const *scene, uint32_t layer,
                                                             uint32_t count);
    static void SetTerrainVegetationLayerVisible(Scene const *scene, uint32_t layer, bool visible);
    static void SetTerrainVegetationLayerTextureFilteringMode(Scene const *scene, uint32_t layer,
                                                              uint8_t mode);
    // 0 without a terrain.
    static uint32_t GetTerrainVegetationLayerCount(Scene const *scene);
};

} // namespace Tovarin::EngineCore
