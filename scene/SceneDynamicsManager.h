#pragma once

#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "scene/SceneCollisionSources.h"
#include "scene/SceneShapeCollisionSource.h"

#include <cmath>
#include <cstdint>
#include <mutex>

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;
struct dxTriMeshData;
struct dContactGeom;

namespace Tovarin::EngineCore {

class DYNController;
class File;
class Object;
class Ray3;
class Scene;

// The only place where the engine talks to the rigid-body library. Each
// scene owns one: it holds the world, a hash space, the group of contact
// joints and one ray, steps the simulation in fixed sub-steps of its own,
// makes the contacts of every colliding pair with one combined surface, and
// drives the dynamics controllers of the scene's objects around each step.
// The static (body-less) collision geometry of the scene lives in the same
// space: one triangle mesh per triangle-list subset of every collider's
// shape mesh and one per terrain chunk. Ray casts run against it.
//
// The library works in double precision; the engine keeps floats and
// converts at every call made here and in the controllers.
class SceneDynamicsManager
{
public:
    // One static triangle mesh in the space.
    struct ODEStaticGeom
    {
        Object *pObject = nullptr; // holds one reference; null for a terrain chunk
        dxGeom *pGeom = nullptr;
        dxTriMeshData *pData = nullptr;
        Array<Vector3> aVertices;
        Array<uint32_t> aIndices;
        uint32_t iIndex = 0;        // mesh subset index, or terrain chunk index
        bool bEnabled = true;       // as its collider asks
        bool bOutsideWorld = false; // placed where the library cannot collide it: kept disabled
    };

    static constexpr float kDefaultFixedTimeStep = 1.0f / 120.0f;
    static constexpr uint32_t kDefaultIterationsPerStep = 10;
    static constexpr uint32_t kMaxContactsPerPair = 16;
    // The hash space files every box it collides under whole cells of at
    // least 2^-3 units (its default smallest level) counted in ints, and
    // stops the process for a box bound past 2^31 cells, 2^28 (about 2.7e8)
    // units from the origin. Bodies and static geometry are kept inside this
    // distance, which leaves room for a geom's own extent.
    static constexpr float kWorldLimit = 1e8f;
    // The largest velocity, force or torque a body may carry into a step:
    // the step multiplies and squares them in double precision, and the
    // engine reads velocities back as floats, which end at 3.4e38.
    static constexpr float kRateLimit = 1e30f;

    // Whether values can be handed to the library at all.
    static bool IsFinite(Vector3 const &v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
    static bool IsWithinWorld(Vector3 const &v)
    {
        return std::fabs(v.x) <= kWorldLimit && std::fabs(v.y) <= kWorldLimit &&
               std::fabs(v.z) <= kWorldLimit;
    }
    // Whether a contact the library's collision made can go to its solver:
    // place, normal and depth are numbers and the normal is a direction.
    static bool IsUsableContact(dContactGeom const &contact);

    // Process-wide library set-up, counted: the first Init opens the library
    // and the last Shutdown closes it.
    static void Init();
    static void Shutdown();
    static uint32_t GetInitCount() { return iInitCount; }
    static bool IsLibraryOpen() { return bLibraryOpen; }
    // Logs the library's configuration words, one a line.
    static void PrintODEConfiguration();

    explicit SceneDynamicsManager(Scene *scene = nullptr);
    ~SceneDynamicsManager();
    SceneDynamicsManager(SceneDynamicsManager const &) = delete;
    SceneDynamicsManager &operator=(SceneDynamicsManager const &) = delete;

    Scene *GetScene() const { return pScene; }
    void SetScene(Scene *scene) { pScene = scene; }

    // Recreates an empty world, space, contact group and ray, dropping all
    // static geometry; step settings are kept.
    void Clear();
    // Rebuilds terrain collision and restores the default step settings.
    void Reinit();
    // Runs the fixed sub-steps that dt (already scaled by the scene's time
    // factor) pays for, then places the objects between their last two states.
    void RunOneFrame(float dt);

    // The object is leaving the scene: the scene's bodies drop their joints
    // to it and their contacts with it.
    void ForgetObject(Object const *object);

    void SetIterationsPerStep(uint32_t n);
    uint32_t GetIterationsPerStep() const { return iIterationsPerStep; }
    // A step that is not a number is refused: the library cannot step by it.
    void SetFixedTimeStep(float step);
    float GetFixedTimeStep() const { return fFixedTimeStep; }
    void SetGlobalGravity(Vector3 const &gravity);
    Vector3 const &GetGlobalGravity() const { return vGlobalGravity; }
    float GetAccumulatedTime() const { return fAccumulatedTime; }

    dxWorld *GetODEWorld() const { return pWorld; }
    dxSpace *GetODESpace() const { return pSpace; }

    // The scene file keeps no dynamics section: these only read or write one
    // byte for callers that want it.
    bool Load(File &file);
    bool Save(File &file);
    bool SearchReferencedResources() const { return false; }

    // Static geometry of objects (shape and collider kinds).
    void CreateObjectStaticGeom(Object *object);
    void RemoveObjectStaticGeom(Object *object);
    void UpdateObjectStaticGeomData(Object *object);
    void UpdateStaticGeomTransform(uint32_t id);
    void EnableStaticGeom(uint32_t id, bool enable);
    bool HasStaticGeom(uint32_t id) const { return hObjectStaticGeoms.Contains(id); }
    uint32_t GetObjectStaticGeomCount() const { return hObjectStaticGeoms.GetCount(); }
    ODEStaticGeom const *GetObjectStaticGeom(uint32_t id) const;
    // Static geometry of terrain chunks.
    void CreateTerrainStaticGeom(uint32_t chunk);
    void RemoveTerrainStaticGeom(uint32_t chunk);
    uint32_t GetTerrainStaticGeomCount() const { return hTerrainStaticGeoms.GetCount(); }
    ODEStaticGeom const *GetTerrainStaticGeom(uint32_t chunk) const;

    void LockObjectStaticGeom() { oObjectStaticGeomLock.lock(); }
    void UnlockObjectStaticGeom() { oObjectStaticGeomLock.unlock(); }
    void LockTerrainStaticGeom() { oTerrainStaticGeomLock.lock(); }
    void UnlockTerrainStaticGeom() { oTerrainStaticGeomLock.unlock(); }

    // Ray casts against the static geometry; true on a hit.
    bool LaunchRayOnObjectStaticGeomFast(Vector3 const &origin, Vector3 const &direction, float length,
                                         Vector3 &hitPoint);
    bool LaunchRayOnObjectStaticGeom(Ray3 const &ray, Object *&hitObject, Vector3 &hitPoint,
                                     Vector3 &hitNormal, float &hitDistance, unsigned char &surfaceID);
    bool LaunchRayOnObjectStaticGeomWithSurfaceID(Ray3 const &ray, Object *&hitObject, Vector3 &hitPoint,
                                                  Vector3 &hitNormal, float &hitDistance,
                                                  unsigned char surfaceID);
    bool LaunchRayOnTerrainStaticGeom(Ray3 const &ray, uint32_t &chunk, Vector3 &hitPoint, Vector3 &hitNormal,
                                      float &hitDistance, unsigned char &surfaceID);

    // Where static collision reads objects' shape meshes and the scene's
    // terrain. Shape meshes are read from the objects' mesh instances unless
    // another source is set; null puts that reading back. A null terrain
    // source gives no terrain geometry.
    void SetCollisionMeshSource(SceneCollisionMeshSource *source)
    {
        pMeshSource = source != nullptr ? source : &oShapeMeshSource;
    }
    SceneCollisionMeshSource *GetCollisionMeshSource() const { return pMeshSource; }
    void SetCollisionTerrainSource(SceneCollisionTerrainSource *source) { pTerrainSource = source; }
    SceneCollisionTerrainSource *GetCollisionTerrainSource() const { return pTerrainSource; }

    // The world, space and contact group of the manager inside RunOneFrame;
    // null at all other times.
    static dxWorld *pODECurrentWorld;
    static dxSpace *pODECurrentSpace;
    static dxJointGroup *pODECurrentJointGroup;

    // Engine and library orientations turn opposite ways: an engine
    // (x, y, z, w) is the library's (-w, x, y, z).
    static void ToODEQuaternion(Quaternion const &q, double out[4])
    {
        out[0] = -double(q.w);
        out[1] = double(q.x);
        out[2] = double(q.y);
        out[3] = double(q.z);
    }
    static Quaternion FromODEQuaternion(double const q[4])
    {
        return Quaternion(float(q[1]), float(q[2]), float(q[3]), -float(q[0]));
    }

private:
    void EmptyControllerLists(bool freeMemory);
    void CreateODEObjects();
    void DestroyODEObjects();
    bool UpdateObjectCaches();
    void UpdateObjectsOnSkipODE();
    void UpdateObjectsBeforeODE(float dt);
    void UpdateObjectsJustBeforeODE(float step);
    void UpdateObjectsJustAfterODE(float step);
    void UpdateObjectsAfterODE(float alpha);
    static void ODENearCollisionCallback(void *data, dxGeom *o1, dxGeom *o2);

    void ODEClearSceneStaticGeom();
    void ODERebuildSceneStaticGeom();
    bool BuildObjectSubsetArrays(Object *object, SceneCollisionMeshSubset const &subset,
                                 Array<Vector3> &vertices, Array<uint32_t> &indices);
    ODEStaticGeom *CreateStaticGeomRecord(Object *object, uint32_t index, Array<Vector3> const &vertices,
                                          Array<uint32_t> const &indices);
    static void DestroyStaticGeomRecord(ODEStaticGeom *&record);
    void PlaceStaticGeom(ODEStaticGeom &record);
    static bool StaticGeomFitsWorld(ODEStaticGeom const &record);
    static bool RayIsUsable(Vector3 const &origin, Vector3 const &direction, float length);
    // Casts the ray over one table of static geoms (objects: enabled colliders
    // only; matchSurface: only geoms whose material carries surfaceID) and
    // gives the nearest hit, or null.
    ODEStaticGeom const *LaunchRayOnStaticGeoms(IntegerHashTable<ODEStaticGeom *> const &table,
                                                Ray3 const &ray, bool objects, bool matchSurface,
                                                unsigned char surfaceID, Vector3 &hitPoint,
                                                Vector3 &hitNormal, float &hitDistance);
    void AimRay(Vector3 const &origin, Vector3 const &direction, float length, bool closestHit,
                double box[6]);
    bool RayHitsStaticGeom(ODEStaticGeom const &record, double const rayBox[6], int flags,
                           dContactGeom &contact) const;
    void ResetRay();
    void StopRunawayBodies();

    static uint32_t iInitCount;
    static bool bLibraryOpen;

    Scene *pScene = nullptr;
    float fAccumulatedTime = 0.0f;
    float fFixedTimeStep = kDefaultFixedTimeStep;
    uint32_t iIterationsPerStep = kDefaultIterationsPerStep;
    Vector3 vGlobalGravity{0.0f, -9.81f, 0.0f};
    Array<DYNController *> aSteppedControllers;
    Array<DYNController *> aNewBodyControllers;
    Array<DYNController *> aNewJointControllers;
    dxWorld *pWorld = nullptr;
    dxSpace *pSpace = nullptr;
    dxJointGroup *pContactGroup = nullptr;
    dxGeom *pRay = nullptr;
    // Keyed by static geom ID: IDs come from a counter and are never handed
    // out twice, so a collider never holds an ID that names another record.
    IntegerHashTable<ODEStaticGeom *> hObjectStaticGeoms;
    IntegerHashTable<ODEStaticGeom *> hTerrainStaticGeoms;
    uint32_t iNextStaticGeomID = 1;
    std::recursive_mutex oObjectStaticGeomLock;
    std::recursive_mutex oTerrainStaticGeomLock;
    SceneShapeCollisionSource oShapeMeshSource;
    SceneCollisionMeshSource *pMeshSource = &oShapeMeshSource;
    SceneCollisionTerrainSource *pTerrainSource = nullptr;
    bool bOwnsLibraryInit = false;
};

} // namespace Tovarin::EngineCore
