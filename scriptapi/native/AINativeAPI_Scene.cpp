// The native scene package, all but its environment: the scene's name,
// users, objects and tags, runtime objects, ray picking, terrain queries and
// settings, pause, dynamics settings and frame-time factors, broadcasts,
// sectors and activation zones. Each callback reads its records, calls the
// SceneOps, SceneObjectOps or SceneEnvironmentOps operation the Lua face
// calls too, and writes its results. The first argument is always the scene
// handle; a handle that names no scene makes setters do nothing and getters
// write their neutral values.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SceneEnvironmentOps.h"
#include "scriptapi/ops/SceneObjectOps.h"
#include "scriptapi/ops/SceneOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Resolves record 0 to the scene the callbacks work on. The static_cast is valid because
// HandleTarget is asked for eHandleScene; with another kind here the pointer would be read as the
// wrong type. The result can be null, so a caller either tests it or hands it to an operation that
// takes a scene pointer.
Scene *NativeScene(int count, Record const *arguments)
{
    return static_cast<Scene *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleScene));
}

// The index is the record's place in the whole call, counting the scene handle as 0, so a
// callback's first own argument is index 1. The pointer is passed on to the operations without a
// test here.
Object *NativeSceneObject(int count, Record const *arguments, int index)
{
    return Args::ToObject(count, arguments, index);
}

// Like its siblings below, fills results[0] and returns 1. The return value is the number of
// records written, which the callbacks hand straight back to their caller, so it must match what
// was filled.
int NativeSceneNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeSceneBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// The target travels as a void pointer, so nothing checks that it fits the kind: the caller must
// pair eHandleUser with a user and eHandleObject with an object. A null target is still written
// through Results::Handle and still counts as one result.
int NativeSceneHandle(Record *results, uint32_t kind, void *target)
{
    Results::Handle(results[0], kind, target);
    return 1;
}

// Fixes the kind to eHandleObject and takes an Object pointer, so the compiler checks the pairing
// that NativeSceneHandle cannot.
int NativeSceneObjectHandle(Record *results, Object *object)
{
    return NativeSceneHandle(results, AIStack::eHandleObject, object);
}

// A text, or "" for none.
int NativeSceneText(Record *results, String const *text)
{
    // The null test must come first, since GetBuffer is called through the pointer. A script
    // therefore receives the same "" for a missing text and for an empty one.
    Results::String(results[0], text != nullptr ? text->GetBuffer() : "");
    return 1;
}

// A count read from the scene; 0 without one.
int NativeSceneCount(int count, Record const *arguments, Record *results, uint32_t (Scene::*get)() const)
{
    // The count is read through a member pointer, so users, objects, tagged objects and zones
    // share one null test. It is written as a float, which holds whole numbers exactly up to
    // 16777216; beyond that neighbouring counts can merge.
    Scene const *scene = NativeScene(count, arguments);
    return NativeSceneNumber(results, scene != nullptr ? float((scene->*get)()) : 0.0f);
}

// ---------------------------------------------------------------------------
// Ray picking

// The ray of records 1 to 7.
SceneOps::Ray NativeSceneRay(int count, Record const *arguments)
{
    // Records 1 to 3 make the first vector, 4 to 6 the second and 7 the number. The braces fill
    // the Ray by position, so reordering its fields would silently change what these records mean.
    return {Args::Vector(count, arguments, 1), Args::Vector(count, arguments, 4),
            Args::Number(count, arguments, 7)};
}

// The first filter record, after the ray.
constexpr int kNativeSceneFilter = 8;

// Offset 0 reads record 8 and offset 1 reads record 9. Adding a record to the ray means moving
// kNativeSceneFilter with it, or a filter would be read from the ray's own data.
uint8_t NativeSceneFilter(int count, Record const *arguments, int offset)
{
    return Args::Byte(count, arguments, kNativeSceneFilter + offset);
}

// What a cast writes after the hit object and the distance.
enum NativeSceneHitParts : uint8_t
{
    // The values are bits, so a callback can ask for both parts: 1 | 2 gives 3. The order of the
    // results is fixed by NativeSceneObjectHit, not by the order in which the bits are combined.
    eNativeSceneHitID = 1,
    eNativeSceneHitPointAndNormal = 2,
};

// The hit object (nil on none), its distance, then the ID and the point and
// normal when asked: zeros in their places on a miss.
int NativeSceneObjectHit(Record *results, bool found, SceneOps::Hit hit, uint8_t parts)
{
    // Only the first record differs in kind between a hit and a miss: a handle or nil. A script
    // can thus test it alone to learn whether anything was hit.
    if (found)
        Results::Handle(results[0], AIStack::eHandleObject, hit.pObject);
    else {
        // The hit is a copy, so resetting it leaves the caller's alone. The reset drops anything a
        // failed cast may have put there, so that the writes below need no test of their own for a
        // miss.
        hit = SceneOps::Hit();
        results[0].SetNil();
    }
    // Written on a hit and on a miss alike, so the number of results depends on the parts asked
    // for and never on the outcome of the cast.
    Results::Number(results[1], hit.fDistance);
    // Counts the object and the distance, and doubles as the index of the next free record.
    int written = 2;
    // The ID comes before the point. With parts 3 it takes record 2, the point takes 3 to 5 and
    // the normal 6 to 8; with parts 2 there is no ID and the point starts at record 2.
    if ((parts & eNativeSceneHitID) != 0)
        Results::Number(results[written++], float(hit.iID));
    if ((parts & eNativeSceneHitPointAndNormal) != 0) {
        // Results::Vector returns how many records it filled, so each call moves the write
        // position on for the next. The normal must follow the point, because its place is
        // computed from the count so far.
        written += Results::Vector(results + written, hit.vPoint);
        written += Results::Vector(results + written, hit.vNormal);
    }
    // With three numbers to a vector the totals are 2 for no parts, 3 with the ID, 8 with the
    // point and normal, and 9 with both.
    return written;
}

// ---------------------------------------------------------------------------
// Frame-time factors

int NativeSceneSetFactor(int count, Record const *arguments, void (Scene::*set)(float))
{
    // Without a scene the factor record is not even read. The value is passed to the setter as it
    // was read, with no limit applied here.
    if (Scene *scene = NativeScene(count, arguments))
        (scene->*set)(Args::Number(count, arguments, 1));
    // A setter writes no results, so its count is 0.
    return 0;
}

// 0 without a scene.
int NativeSceneGetFactor(int count, Record const *arguments, Record *results, float (Scene::*get)() const)
{
    // The getter already returns a float, so unlike NativeSceneCount no conversion is needed and
    // the factor is written unchanged.
    Scene const *scene = NativeScene(count, arguments);
    return NativeSceneNumber(results, scene != nullptr ? (scene->*get)() : 0.0f);
}

// ---------------------------------------------------------------------------
// Broadcasts

void NativeSceneBroadcast(int count, Record const *arguments,
                          void (*send)(Scene const *, char const *, char const *, EventArgumentPusher,
                                       void *))
{
    // Both broadcast callbacks come through here and differ only in the send function. The scene
    // is tested first because nothing needs preparing when there is nobody to send to.
    Scene const *scene = NativeScene(count, arguments);
    if (scene == nullptr)
        return;
    // Broadcasts warn of the records they skip, naming no function.
    ScriptAPIEventArguments::RecordSource tail{arguments, count, 3, {"", false}};
    // Records 1 and 2 are the two texts, and the event's own arguments start at record 3, where
    // the tail begins. The tail is a local passed by address, so it is valid only until send
    // returns: a send function must use it during the call and not keep it.
    send(scene, Args::String(count, arguments, 1), Args::String(count, arguments, 2),
         ScriptAPIEventArguments::PushRecords, &tail);
}

// ---------------------------------------------------------------------------
// Activation zones

String NativeSceneZoneName(int count, Record const *arguments)
{
    // The zone callbacks that take a name build their key here from record 1. They must keep doing
    // so alike: a zone created under the key but looked up under the raw text could be missed.
    return SceneEnvironmentOps::ActivationZoneKey(Args::String(count, arguments, 1));
}

} // namespace

// ---------------------------------------------------------------------------
// Name, users, objects, tags and runtime objects

// Registered under the scene id only: the XML attribute id has a callback
// of its own, so a handle of one kind is never read as the other.
int AINativeAPI::scene_getName(int count, Record const *arguments, Record *results)
{
    // The address of the scene's name is taken only when there is a scene; otherwise null goes to
    // NativeSceneText, which turns it into "".
    Scene const *scene = NativeScene(count, arguments);
    return NativeSceneText(results, scene != nullptr ? &scene->GetName() : nullptr);
}

// What scripts call users the scene counts as players, so the number comes from GetPlayerCount.
int AINativeAPI::scene_getUserCount(int count, Record const *arguments, Record *results)
{
    return NativeSceneCount(count, arguments, results, &Scene::GetPlayerCount);
}

// The index is read as an unsigned integer and goes to the operation with no range check here. The
// result is tagged eHandleUser, not eHandleObject, so it cannot go through
// NativeSceneObjectHandle.
int AINativeAPI::scene_getUserAt(int count, Record const *arguments, Record *results)
{
    return NativeSceneHandle(
        results, AIStack::eHandleUser,
        SceneObjectOps::GetUserAt(NativeScene(count, arguments), Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::scene_getObjectCount(int count, Record const *arguments, Record *results)
{
    return NativeSceneCount(count, arguments, results, &Scene::GetObjectCount);
}

// One result is written whatever the lookup returns, so a script sees an object handle record in
// either case and must test what it holds.
int AINativeAPI::scene_getObjectAt(int count, Record const *arguments, Record *results)
{
    return NativeSceneObjectHandle(results, SceneObjectOps::GetObjectAt(NativeScene(count, arguments),
                                                                        Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::scene_getTaggedObjectCount(int count, Record const *arguments, Record *results)
{
    return NativeSceneCount(count, arguments, results, &Scene::GetTaggedObjectCount);
}

// The index counts tagged objects, not all objects, so it belongs with scene_getTaggedObjectCount
// and not with scene_getObjectCount.
int AINativeAPI::scene_getTaggedObjectAt(int count, Record const *arguments, Record *results)
{
    return NativeSceneObjectHandle(results,
                                   SceneObjectOps::GetTaggedObjectAt(NativeScene(count, arguments),
                                                                     Args::Unsigned(count, arguments, 1)));
}

// Takes the same kind of index as scene_getTaggedObjectAt, so a script walks objects and their
// tags with one counter. An entry for which the operation returns null is written as "".
int AINativeAPI::scene_getTaggedObjectTagAt(int count, Record const *arguments, Record *results)
{
    return NativeSceneText(results, SceneObjectOps::GetTaggedObjectTagAt(
                                        NativeScene(count, arguments), Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::scene_getTaggedObject(int count, Record const *arguments, Record *results)
{
    return NativeSceneObjectHandle(
        results,
        SceneObjectOps::GetTaggedObject(NativeScene(count, arguments), Args::String(count, arguments, 1)));
}

// The reverse of scene_getTaggedObject: from object to tag. A null answer becomes "", so a script
// cannot tell an object without a tag from one that was not found.
int AINativeAPI::scene_getObjectTag(int count, Record const *arguments, Record *results)
{
    return NativeSceneText(results, SceneObjectOps::GetObjectTag(NativeScene(count, arguments),
                                                                 NativeSceneObject(count, arguments, 1)));
}

// Record 1 is the object and record 2 the new tag. The operation's own success flag is returned,
// so this setter writes one result where most others write none.
int AINativeAPI::scene_setObjectTag(int count, Record const *arguments, Record *results)
{
    return NativeSceneBoolean(results, SceneObjectOps::SetObjectTag(NativeScene(count, arguments),
                                                                    NativeSceneObject(count, arguments, 1),
                                                                    Args::String(count, arguments, 2)));
}

int AINativeAPI::scene_setRuntimeObjectTag(int count, Record const *arguments, Record *results)
{
    // The records and the result pass through untouched, so both names share one behaviour and a
    // change to scene_setObjectTag changes this callback too.
    return scene_setObjectTag(count, arguments, results);
}

// Record 1 is a text handed to the operation as it stands. The new object comes back as a handle,
// which a script can give to scene_destroyRuntimeObject as record 1.
int AINativeAPI::scene_createRuntimeObject(int count, Record const *arguments, Record *results)
{
    return NativeSceneObjectHandle(results,
                                   SceneObjectOps::CreateRuntimeObject(NativeScene(count, arguments),
                                                                       Args::String(count, arguments, 1)));
}

// Takes the object's handle rather than its tag. It writes no result, so a script gets no sign of
// whether anything was destroyed.
int AINativeAPI::scene_destroyRuntimeObject(int count, Record const *arguments, Record *)
{
    SceneObjectOps::DestroyRuntimeObject(NativeScene(count, arguments),
                                         NativeSceneObject(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_combineRuntimeObjectsGroup(int count, Record const *arguments, Record *results)
{
    return NativeSceneObjectHandle(
        results, SceneObjectOps::CombineRuntimeObjectsGroup(NativeScene(count, arguments),
                                                            NativeSceneObject(count, arguments, 1)));
}

// ---------------------------------------------------------------------------
// Broadcasts

int AINativeAPI::scene_sendEventToAllUsers(int count, Record const *arguments, Record *)
{
    // SendEventToAllUsers takes one argument more than the send signature allows, so a lambda
    // supplies kAllGameUsers. It must stay without captures, since only then does it convert to
    // the plain function pointer that NativeSceneBroadcast takes.
    NativeSceneBroadcast(count, arguments,
                         [](Scene const *scene, char const *model, char const *event,
                            EventArgumentPusher push, void *context) {
                             SceneObjectOps::SendEventToAllUsers(scene, model, event, push, context,
                                                                 SceneObjectOps::kAllGameUsers);
                         });
    return 0;
}

int AINativeAPI::scene_sendEventToAllObjects(int count, Record const *arguments, Record *)
{
    // This operation already has the send signature, so it is passed directly and needs no
    // wrapper.
    NativeSceneBroadcast(count, arguments, SceneObjectOps::SendEventToAllObjects);
    return 0;
}

// ---------------------------------------------------------------------------
// Ray picking

int AINativeAPI::scene_getFirstHitCollider(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found =
        SceneOps::CastOnColliders(NativeScene(count, arguments), NativeSceneRay(count, arguments), hit);
    // Writes three results: the object, the distance and the ID of what was hit.
    return NativeSceneObjectHit(results, found, hit, eNativeSceneHitID);
}

// The same cast as scene_getFirstHitCollider with more written. The first three results are the
// same, and the point and normal follow them, nine records in all.
int AINativeAPI::scene_getFirstHitColliderEx(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found =
        SceneOps::CastOnColliders(NativeScene(count, arguments), NativeSceneRay(count, arguments), hit);
    return NativeSceneObjectHit(results, found, hit, eNativeSceneHitID | eNativeSceneHitPointAndNormal);
}

// Record 8 is the surface ID the cast is limited to. A script has just given that ID, so it is not
// written back and only the object and the distance are returned.
int AINativeAPI::scene_getFirstHitColliderWithID(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(NativeScene(count, arguments),
                                                              NativeSceneRay(count, arguments),
                                                              NativeSceneFilter(count, arguments, 0), hit);
    return NativeSceneObjectHit(results, found, hit, 0);
}

int AINativeAPI::scene_getFirstHitColliderWithIDEx(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(NativeScene(count, arguments),
                                                              NativeSceneRay(count, arguments),
                                                              NativeSceneFilter(count, arguments, 0), hit);
    // Eight results, without the ID. The point therefore starts at record 2 here but at record 3
    // in scene_getFirstHitColliderEx, so the two result lists cannot be read the same way.
    return NativeSceneObjectHit(results, found, hit, eNativeSceneHitPointAndNormal);
}

int AINativeAPI::scene_getFirstHitSensor(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found =
        SceneOps::CastOnSensors(NativeScene(count, arguments), NativeSceneRay(count, arguments), hit);
    return NativeSceneObjectHit(results, found, hit, eNativeSceneHitID);
}

int AINativeAPI::scene_getFirstHitSensorWithID(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    bool const found =
        SceneOps::CastOnSensorsWithID(NativeScene(count, arguments), NativeSceneRay(count, arguments),
                                      NativeSceneFilter(count, arguments, 0), hit);
    // Like the collider version with an ID, this leaves the ID out and writes two results.
    return NativeSceneObjectHit(results, found, hit, 0);
}

int AINativeAPI::scene_getFirstHitSensorWithIDInRange(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    // Record 8 goes in as the first bound and record 9 as the second, with no check here that they
    // are in order.
    bool const found = SceneOps::CastOnSensorsWithIDInRange(
        NativeScene(count, arguments), NativeSceneRay(count, arguments),
        NativeSceneFilter(count, arguments, 0), NativeSceneFilter(count, arguments, 1), hit);
    // A range can match more than one ID, so the one that was hit is written as the third result.
    return NativeSceneObjectHit(results, found, hit, eNativeSceneHitID);
}

// The chunk is a number on a hit and nil on a miss.
int AINativeAPI::scene_getFirstHitTerrainChunk(int count, Record const *arguments, Record *results)
{
    SceneOps::Hit hit;
    // Fills the chunk into the first record where the other casts put an object handle, which is
    // why NativeSceneObjectHit cannot be used here.
    if (SceneOps::CastOnTerrain(NativeScene(count, arguments), NativeSceneRay(count, arguments), hit))
        Results::Number(results[0], float(hit.iChunk));
    else {
        // Replaces whatever the cast left behind, so that the distance and the ID below are the
        // defaults of a fresh Hit, as in NativeSceneObjectHit.
        hit = SceneOps::Hit();
        results[0].SetNil();
    }
    Results::Number(results[1], hit.fDistance);
    Results::Number(results[2], float(hit.iID));
    return 3;
}

// ---------------------------------------------------------------------------
// Terrain

int AINativeAPI::scene_getTerrainHeight(int count, Record const *arguments, Record *results)
{
    float height = 0.0f;
    // Nil keeps a failed query apart from a terrain height that really is 0, so a script should
    // test for nil before using the number.
    if (SceneOps::GetTerrainHeight(NativeScene(count, arguments), Args::Number(count, arguments, 1),
                                   Args::Number(count, arguments, 2), height))
        Results::Number(results[0], height);
    else
        results[0].SetNil();
    return 1;
}

// Records 1 and 2 are the position queried. Unlike the height there is no nil: a vector is always
// written, and its record count is returned.
int AINativeAPI::scene_getTerrainNormal(int count, Record const *arguments, Record *results)
{
    return Results::Vector(results, SceneOps::GetTerrainNormal(NativeScene(count, arguments),
                                                               Args::Number(count, arguments, 1),
                                                               Args::Number(count, arguments, 2)));
}

int AINativeAPI::scene_getTerrainStatus(int count, Record const *arguments, Record *results)
{
    // The status is handed on as the operation returns it, with no conversion, so it need not be a
    // whole number.
    return NativeSceneNumber(results, SceneOps::GetTerrainStatus(NativeScene(count, arguments)));
}

int AINativeAPI::scene_setTerrainTextureFilteringMode(int count, Record const *arguments, Record *)
{
    SceneOps::SetTerrainTextureFilteringMode(NativeScene(count, arguments), Args::Byte(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setTerrainLODSwitchThreshold(int count, Record const *arguments, Record *)
{
    SceneOps::SetTerrainLODSwitchThreshold(NativeScene(count, arguments), Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setTerrainVegetationLayerMaxVisibleInstances(int count, Record const *arguments,
                                                                    Record *)
{
    // Record 1 picks the vegetation layer and record 2 is the limit. Both are unsigned and neither
    // is checked here against scene_getTerrainVegetationLayerCount.
    SceneOps::SetTerrainVegetationLayerMaxVisibleInstances(NativeScene(count, arguments),
                                                           Args::Unsigned(count, arguments, 1),
                                                           Args::Unsigned(count, arguments, 2));
    return 0;
}

int AINativeAPI::scene_setTerrainVegetationLayerVisible(int count, Record const *arguments, Record *)
{
    SceneOps::SetTerrainVegetationLayerVisible(NativeScene(count, arguments),
                                               Args::Unsigned(count, arguments, 1),
                                               Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::scene_setTerrainVegetationLayerTextureFilteringMode(int count, Record const *arguments,
                                                                     Record *)
{
    // The layer index is a full unsigned number, but the mode is read as a byte, as for the
    // terrain's own filtering mode.
    SceneOps::SetTerrainVegetationLayerTextureFilteringMode(
        NativeScene(count, arguments), Args::Unsigned(count, arguments, 1), Args::Byte(count, arguments, 2));
    return 0;
}

int AINativeAPI::scene_getTerrainVegetationLayerCount(int count, Record const *arguments, Record *results)
{
    return NativeSceneNumber(results,
                             float(SceneOps::GetTerrainVegetationLayerCount(NativeScene(count, arguments))));
}

// ---------------------------------------------------------------------------
// Pause, dynamics settings and frame-time factors

int AINativeAPI::scene_setPaused(int count, Record const *arguments, Record *)
{
    // Pause has no operation of its own, so the scene is called directly and must be tested here.
    if (Scene *scene = NativeScene(count, arguments))
        scene->SetPaused(Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_isPaused(int count, Record const *arguments, Record *results)
{
    Scene const *scene = NativeScene(count, arguments);
    // The test short-circuits: IsPaused is not called on a null scene, and false is written
    // instead.
    return NativeSceneBoolean(results, scene != nullptr && scene->IsPaused());
}

int AINativeAPI::scene_setDynamicsTimeStep(int count, Record const *arguments, Record *)
{
    SceneObjectOps::SetDynamicsTimeStep(NativeScene(count, arguments), Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getDynamicsTimeStep(int count, Record const *arguments, Record *results)
{
    return NativeSceneNumber(results, SceneObjectOps::GetDynamicsTimeStep(NativeScene(count, arguments)));
}

int AINativeAPI::scene_setDynamicsIterationsPerStep(int count, Record const *arguments, Record *)
{
    // Read as an unsigned whole number, unlike the time step, which keeps its fraction.
    SceneObjectOps::SetDynamicsIterationsPerStep(NativeScene(count, arguments),
                                                 Args::Unsigned(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getDynamicsIterationsPerStep(int count, Record const *arguments, Record *results)
{
    return NativeSceneNumber(
        results, float(SceneObjectOps::GetDynamicsIterationsPerStep(NativeScene(count, arguments))));
}

int AINativeAPI::scene_setDynamicsGravity(int count, Record const *arguments, Record *)
{
    // Records 1 to 3 make one vector, so gravity is set whole and not component by component.
    SceneObjectOps::SetDynamicsGravity(NativeScene(count, arguments), Args::Vector(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getDynamicsGravity(int count, Record const *arguments, Record *results)
{
    return Results::Vector(results, SceneObjectOps::GetDynamicsGravity(NativeScene(count, arguments)));
}

int AINativeAPI::scene_setDynamicsFrameTimeFactor(int count, Record const *arguments, Record *)
{
    // This and the three pairs that follow differ only in the Scene member they name. When adding
    // a pair, check that setter and getter name the same factor, as the types alone would not show
    // a mix-up.
    return NativeSceneSetFactor(count, arguments, &Scene::SetDynamicsFrameTimeFactor);
}

int AINativeAPI::scene_getDynamicsFrameTimeFactor(int count, Record const *arguments, Record *results)
{
    return NativeSceneGetFactor(count, arguments, results, &Scene::GetDynamicsFrameTimeFactor);
}

int AINativeAPI::scene_setAnimationsFrameTimeFactor(int count, Record const *arguments, Record *)
{
    return NativeSceneSetFactor(count, arguments, &Scene::SetAnimationsFrameTimeFactor);
}

int AINativeAPI::scene_getAnimationsFrameTimeFactor(int count, Record const *arguments, Record *results)
{
    return NativeSceneGetFactor(count, arguments, results, &Scene::GetAnimationsFrameTimeFactor);
}

int AINativeAPI::scene_setParticlesFrameTimeFactor(int count, Record const *arguments, Record *)
{
    return NativeSceneSetFactor(count, arguments, &Scene::SetParticlesFrameTimeFactor);
}

int AINativeAPI::scene_getParticlesFrameTimeFactor(int count, Record const *arguments, Record *results)
{
    return NativeSceneGetFactor(count, arguments, results, &Scene::GetParticlesFrameTimeFactor);
}

int AINativeAPI::scene_setTrailsFrameTimeFactor(int count, Record const *arguments, Record *)
{
    return NativeSceneSetFactor(count, arguments, &Scene::SetTrailsFrameTimeFactor);
}

int AINativeAPI::scene_getTrailsFrameTimeFactor(int count, Record const *arguments, Record *results)
{
    return NativeSceneGetFactor(count, arguments, results, &Scene::GetTrailsFrameTimeFactor);
}

// ---------------------------------------------------------------------------
// Sectors and activation zones

int AINativeAPI::scene_sectorize(int count, Record const *arguments, Record *)
{
    SceneEnvironmentOps::Sectorize(NativeScene(count, arguments));
    return 0;
}

int AINativeAPI::scene_createActivationZone(int count, Record const *arguments, Record *results)
{
    // Record 1 is the name, 2 to 4 the first vector and 5 to 7 the second. The operation's flag is
    // returned, so a script can see whether the zone was created.
    return NativeSceneBoolean(results,
                              SceneEnvironmentOps::CreateActivationZone(
                                  NativeScene(count, arguments), NativeSceneZoneName(count, arguments),
                                  Args::Vector(count, arguments, 2), Args::Vector(count, arguments, 5)));
}

int AINativeAPI::scene_setActivationZoneExtents(int count, Record const *arguments, Record *)
{
    // Uses the same record layout as scene_createActivationZone, so a script can pass the same
    // list to both, but writes no result.
    SceneEnvironmentOps::SetActivationZoneExtents(
        NativeScene(count, arguments), NativeSceneZoneName(count, arguments),
        Args::Vector(count, arguments, 2), Args::Vector(count, arguments, 5));
    return 0;
}

int AINativeAPI::scene_enableActivationZone(int count, Record const *arguments, Record *)
{
    // The key is built only once a scene is known. The flag sits at record 2, right after the
    // name.
    if (Scene *scene = NativeScene(count, arguments))
        scene->SetActivationZoneEnabled(NativeSceneZoneName(count, arguments),
                                        Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::scene_isActivationZoneEnabled(int count, Record const *arguments, Record *results)
{
    Scene const *scene = NativeScene(count, arguments);
    // False covers several cases alike: no scene, a disabled zone and whatever the scene answers
    // for an unknown key.
    return NativeSceneBoolean(
        results, scene != nullptr && scene->GetActivationZoneEnabled(NativeSceneZoneName(count, arguments)));
}

int AINativeAPI::scene_destroyActivationZone(int count, Record const *arguments, Record *)
{
    if (Scene *scene = NativeScene(count, arguments))
        scene->DestroyActivationZone(NativeSceneZoneName(count, arguments));
    return 0;
}

int AINativeAPI::scene_destroyAllActivationZones(int count, Record const *arguments, Record *)
{
    if (Scene *scene = NativeScene(count, arguments))
        scene->DestroyAllActivationZones();
    return 0;
}

int AINativeAPI::scene_getActivationZoneCount(int count, Record const *arguments, Record *results)
{
    // Gives the upper limit for the index of scene_getActivationZoneNameAt.
    return NativeSceneCount(count, arguments, results, &Scene::GetActivationZoneCount);
}

// Nil (not "") past the last zone.
int AINativeAPI::scene_getActivationZoneNameAt(int count, Record const *arguments, Record *results)
{
    String name;
    // The flag, not the text, decides between a string and nil, so an empty name on success would
    // still be written as "". That lets a script walk the zones until it meets nil.
    if (SceneEnvironmentOps::GetActivationZoneNameAt(NativeScene(count, arguments),
                                                     Args::Unsigned(count, arguments, 1), name))
        Results::String(results[0], name.GetBuffer());
    else
        results[0].SetNil();
    return 1;
}

} // namespace Tovarin::EngineCore
