/*
 * Answers script ray casts and terrain requests for a scene. A cast turns the script's ray into
 * one with a unit direction, hands it to the dynamics manager for colliders and terrain or to the
 * scene for sensors, and fills the caller's hit, which should be read only when the cast returns
 * true. Sensor and terrain rays may be built longer than asked, so their hits are checked against
 * the asked length afterwards. Terrain requests go to the scene's terrain, and without one they do
 * nothing or answer a fallback.
 */
#include "scriptapi/ops/SceneOps.h"

#include "foundation/Math.h"
#include "foundation/Ray3.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// The ray with its direction made unit, over the length given or, for
// sensor and terrain casts, over at least the shortest sensor ray.
Ray3 SceneOpsBuildRay(SceneOps::Ray const &ray, bool clampLength)
{
    Vector3 direction = ray.vDirection;
    // Only the length sets the reach: a direction of (0, 0, 10) with length 3 becomes (0, 0, 1)
    // over 3.
    direction.Normalize();
    float length = ray.fLength;
    // The negated comparison also catches a NaN length, for which a plain "less or equal" would be
    // false. Lengths of 0 and -5 become 0.00001, while 2 stays 2.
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
    // The root comes before the comparison so that both sides are plain distances: a squared 9
    // becomes 3, which passes a length of 3 but not one of 2. A refused hit has still been written
    // to, and a negative length refuses every hit.
    hit.fDistance = Math::Sqrt(hit.fDistance);
    return hit.fDistance <= ray.fLength;
}

Terrain *SceneOpsTerrain(Scene const *scene) { return scene != nullptr ? scene->GetTerrain() : nullptr; }

// The terrain when the layer index names one of its vegetation layers.
Terrain *SceneOpsTerrainWithLayer(Scene const *scene, uint32_t layer)
{
    Terrain *terrain = SceneOpsTerrain(scene);
    // Giving the terrain only for a valid layer lets the layer setters cover a missing scene, a
    // missing terrain and a bad index with one null test.
    return terrain != nullptr && layer < terrain->GetVegetationLayerCount() ? terrain : nullptr;
}

} // namespace

bool SceneOps::CastOnColliders(Scene const *scene, Ray const &ray, Hit &hit)
{
    SceneDynamicsManager *dynamics = SceneOpsDynamics(scene);
    // The length is not clamped, because a negative one casts backwards and clamping would turn it
    // into a tiny forward ray. The distance is used as it comes, without a root.
    return dynamics != nullptr &&
           dynamics->LaunchRayOnObjectStaticGeom(SceneOpsBuildRay(ray, false), hit.pObject, hit.vPoint,
                                                 hit.vNormal, hit.fDistance, hit.iID);
}

bool SceneOps::CastOnCollidersWithSurfaceID(Scene const *scene, Ray const &ray, uint8_t surfaceID, Hit &hit)
{
    SceneDynamicsManager *dynamics = SceneOpsDynamics(scene);
    // The query receives the wanted ID and not the hit's field, so the field is filled here, even
    // when the cast then finds nothing.
    hit.iID = surfaceID;
    return dynamics != nullptr &&
           dynamics->LaunchRayOnObjectStaticGeomWithSurfaceID(
               SceneOpsBuildRay(ray, false), hit.pObject, hit.vPoint, hit.vNormal, hit.fDistance, surfaceID);
}

bool SceneOps::CastOnSensors(Scene const *scene, Ray const &ray, Hit &hit)
{
    // Sensor queries are given no point or normal to fill, so those fields keep what the caller
    // had in them.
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
    // Several IDs can match here, so the ID is taken from the query instead of being set
    // beforehand.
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
    // Whatever ID the cast wrote is replaced, so scripts see one fixed surface ID for terrain.
    hit.iID = 0;
    // The ray may have been lengthened: for an asked length of 0 it reaches 0.00001, and a hit at
    // 0.000005 must still be refused. Unlike sensor distances, this one needs no root.
    return hit.fDistance <= ray.fLength;
}

// ---------------------------------------------------------------------------
// Terrain

bool SceneOps::GetTerrainHeight(Scene const *scene, float x, float z, float &height)
{
    Terrain const *terrain = SceneOpsTerrain(scene);
    return terrain != nullptr && terrain->GetHeight(x, z, height);
}

Vector3 SceneOps::GetTerrainNormal(Scene const *scene, float x, float z)
{
    // Up is set first so that it stands as the answer when there is no terrain to ask.
    Vector3 normal(0.0f, 1.0f, 0.0f);
    if (Terrain const *terrain = SceneOpsTerrain(scene))
        terrain->GetNormal(x, z, normal);
    return normal;
}

float SceneOps::GetTerrainStatus(Scene const *scene)
{
    Terrain const *terrain = SceneOpsTerrain(scene);
    // The negative value tells a missing terrain apart from one whose loading progress is still 0.
    return terrain != nullptr ? terrain->GetLoadingProgress() : -1.0f;
}

void SceneOps::SetTerrainTextureFilteringMode(Scene const *scene, uint8_t mode)
{
    if (Terrain *terrain = SceneOpsTerrain(scene))
        terrain->SetTextureFilteringMode(mode);
}

void SceneOps::SetTerrainLODSwitchThreshold(Scene const *scene, float threshold)
{
    if (Terrain *terrain = SceneOpsTerrain(scene))
        terrain->SetNodeScreenSizeThreshold(threshold);
}

void SceneOps::SetTerrainVegetationLayerMaxVisibleInstances(Scene const *scene, uint32_t layer,
                                                            uint32_t count)
{
    if (Terrain *terrain = SceneOpsTerrainWithLayer(scene, layer))
        terrain->SetVegetationLayerMaxVisibleAnchors(layer, count);
}

void SceneOps::SetTerrainVegetationLayerVisible(Scene const *scene, uint32_t layer, bool visible)
{
    if (Terrain *terrain = SceneOpsTerrainWithLayer(scene, layer))
        terrain->SetVegetationLayerEnabledAt(layer, visible);
}

void SceneOps::SetTerrainVegetationLayerTextureFilteringMode(Scene const *scene, uint32_t layer, uint8_t mode)
{
    if (Terrain *terrain = SceneOpsTerrainWithLayer(scene, layer))
        terrain->SetVegetationLayerGrassTextureFilteringModeAt(layer, mode);
}

uint32_t SceneOps::GetTerrainVegetationLayerCount(Scene const *scene)
{
    Terrain const *terrain = SceneOpsTerrain(scene);
    return terrain != nullptr ? terrain->GetVegetationLayerCount() : 0;
}

} // namespace Tovarin::EngineCore
