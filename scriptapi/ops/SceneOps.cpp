#include "scriptapi/ops/SceneOps.h"

#include "foundation/Math.h"
#include "foundation/Ray3.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"

namespace Tovarin::EngineCore {

namespace {

// The ray with its direction made unit, over the length given or, for
// sensor and terrain casts, over at least the shortest sensor ray.
Ray3 SceneOpsBuildRay(SceneOps::Ray const &ray, bool clampLength)
{
    Vector3 direction = ray.vDirection;
    direction.Normalize();
    float length = ray.fLength;
    if (clampLength && !(length > SceneOps::kShortestSensorRay))
        length = SceneOps::kShortestSensorRay;
    return Ray3(ray.vOrigin, direction, length);
}

SceneDynamicsManager *SceneOpsDynamics(Scene const *scene)
{
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

// Sensor queries measure squared distances; a hit beyond the length asked
// for (the ray may have been built longer) counts as none.
bool SceneOpsKeepSensorHit(bool found, SceneOps::Ray const &ray, SceneOps::Hit &hit)
{
    if (!found)
        return false;
    hit.fDistance = Math::Sqrt(hit.fDistance);
    return hit.fDistance <= ray.fLength;
}

} // namespace

bool SceneOps::CastOnColliders(Scene const *scene, Ray const &ray, Hit &hit)
{
    SceneDynamicsManager *dynamics = SceneOpsDynamics(scene);
    return dynamics != nullptr &&
           dynamics->LaunchRayOnObjectStaticGeom(SceneOpsBuildRay(ray, false), hit.pObject, hit.vPoint,
                                                 hit.vNormal, hit.fDistance, hit.iID);
}

bool SceneOps::CastOnCollidersWithSurfaceID(Scene const *scene, Ray const &ray, uint8_t surfaceID, Hit &hit)
{
    SceneDynamicsManager *dynamics = SceneOpsDynamics(scene);
    hit.iID = surfaceID;
    return dynamics != nullptr &&
           dynamics->LaunchRayOnObjectStaticGeomWithSurfaceID(
               SceneOpsBuildRay(ray, false), hit.pObject, hit.vPoint, hit.vNormal, hit.fDistance, surfaceID);
}

bool SceneOps::CastOnSensors(Scene const *scene, Ray const &ray, Hit &hit)
{
    return scene != nullptr &&
           SceneOpsKeepSensorHit(scene->GetFirstHitSensorObject(SceneOpsBuildRay(ray, true), hit.pObject,
                                                                hit.fDistance, hit.iID),
                                 ray, hit);
}

bool SceneOps::CastOnSensorsWithID(Scene const *scene, Ray const &ray, uint8_t sensorID, Hit &hit)
{
    hit.iID = sensorID;
    return scene != nullptr &&
           SceneOpsKeepSensorHit(scene->GetFirstHitSensorObjectWithID(SceneOpsBuildRay(ray, true),
                                                                      hit.pObject, hit.fDistance, sensorID),
                                 ray, hit);
}

bool SceneOps::CastOnSensorsWithIDInRange(Scene const *scene, Ray const &ray, uint8_t minID, uint8_t maxID,
                                          Hit &hit)
{
    return scene != nullptr && SceneOpsKeepSensorHit(scene->GetFirstHitSensorObjectWithIDInRange(
                                                         SceneOpsBuildRay(ray, true), hit.pObject,
                                                         hit.fDistance, hit.iID, minID, maxID),
                                                     ray, hit);
}

bool SceneOps::CastOnTerrain(Scene const *scene, Ray const &ray, Hit &hit)
{
    SceneDynamicsManager *dynamics = SceneOpsDynamics(scene);
    if (dynamics == nullptr ||
        !dynamics->LaunchRayOnTerrainStaticGeom(SceneOpsBuildRay(ray, true), hit.iChunk, hit.vPoint,
                                                hit.vNormal, hit.fDistance, hit.iID))
        return false;
    hit.iID = 0;
    return hit.fDistance <= ray.fLength;
}

} // namespace Tovarin::EngineCore
