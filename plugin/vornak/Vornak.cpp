/*
 * Runs the car physics for scripts and keeps script objects and physics bodies in step. LoadScene
 * builds the world and its meshes and must succeed before CreateCar; controls, velocities and bits
 * then act on a car by its index. Update steps the world, copies the bodies' places to the script
 * objects and last sends the checkpoint events that OnCheckpoint queued during the steps.
 * UpdateCarTransform and BitsAdd copy the other way, from script object to body. UnloadScene takes
 * the level down and also cleans up after a failed load.
 */
#include "plugin/vornak/Vornak.h"

#include "platform/physkit/StaticObject.h"
#include "platform/physkit/Warning.h"
#include "plugin/carkit/CarFile.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"

#include <cmath>
#include <cstdio>

Vornak *gVornak = nullptr;

namespace {

using VornakVar = KVRX::AIVariable;
using VornakApi = KVRX::AIEngineAPI;

// Every level loaded by the library gets the next serial: the collision
// group of its cars and bits.
int gVornakLevelCounter = 0;

constexpr float kVornakStepLength = 0.016666668f; // 1/60 s
// Turns the rocket control, an acceleration, into the velocity gained in 1/60 s. It is applied
// once per UpdateControls call, whatever the step count or time factor of Update.
constexpr float kVornakRocketScale = 1.0f / 60.0f;
// Distance behind the centre of mass, along the car's forward axis, at which the rocket pushes.
constexpr float kVornakRocketLever = 2.0f;
// Offset along the body's y axis, given to MoveCentreOfMass for each new car.
constexpr float kVornakCentreOfMassDrop = -0.3f;
constexpr int kVornakSpaceGlobal = 0;
constexpr int kVornakSpaceParent = 1;
constexpr int kVornakSpaceLocal = 2;
constexpr int kVornakLockModeRead = 1;
// Size of the array handed to the engine. The engine is not told this size, so a call that can
// write more than 16 results must not go through VornakCallResults.
constexpr int kVornakMaxResults = 16;

// An engine call whose results are all wanted; the count written, at most
// n, the rest left nil.
int VornakCallResults(EngineMember member, std::initializer_list<VornakVar> arguments, VornakVar *results,
                      int n)
{
    KVRX::AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
    if (api == nullptr || api->*member == nullptr)
        return 0;
    // The engine writes into this larger array, so a caller that wants 3 results is not overrun by
    // a call that gives 4.
    VornakVar all[kVornakMaxResults];
    int const written = (api->*member)(int(arguments.size()), arguments.begin(), all);
    for (int i = 0; i < n && i < written; ++i)
        results[i] = all[i];
    // With n = 3 and one result written, only results[0] is set and 1 is returned.
    return written < n ? written : n;
}

PK::Vector3 VornakCallVector(EngineMember member, std::initializer_list<VornakVar> arguments)
{
    VornakVar r[3];
    VornakCallResults(member, arguments, r, 3);
    return {r[0].GetNumberValue(), r[1].GetNumberValue(), r[2].GetNumberValue()};
}

// A temporary handle of a kept object reference, valid for the current
// script call.
VornakVar VornakHandle(VornakVar const &kept)
{
    return CallEngine(&VornakApi::object_fromStaticHandle, {kept});
}

// A kept reference to the object, or nil when the handle names nothing.
VornakVar VornakKeep(VornakVar const &object)
{
    if (object.IsNil())
        return VornakVar();
    return CallEngine(&VornakApi::object_getStaticHandle, {object});
}

// Gives a kept reference back to the engine and sets the variable to nil, so a second release of
// the same variable does nothing.
void VornakRelease(VornakVar &kept)
{
    if (kept.IsNil())
        return;
    CallEngine(&VornakApi::object_releaseStaticHandle, {kept});
    kept = VornakVar();
}

// The rotation (rows: the body's axes in world space) of a unit quaternion.
PK::Matrix3 VornakQuaternionToRotation(float x, float y, float z, float w)
{
    // Example: the quaternion (0, 0, 0.7071, 0.7071), a quarter turn about z, gives the rows (0,
    // 1, 0), (-1, 0, 0) and (0, 0, 1): the body's x axis points along world y. The quaternion is
    // not normalized here.
    PK::Matrix3 r;
    r.x = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
    r.y = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
    r.z = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    return r;
}

struct VornakQuaternion
{
    float x, y, z, w;
};

// The inverse of VornakQuaternionToRotation. Each branch first takes the square root for one
// component and divides by it to get the others, so the branch is chosen to keep that divisor well
// away from zero.
VornakQuaternion VornakRotationToQuaternion(PK::Matrix3 const &r)
{
    // m[i][j] of the column form (world = m body) is row j's component i.
    float const m00 = r.x.x, m11 = r.y.y, m22 = r.z.z;
    float const trace = m00 + m11 + m22;
    VornakQuaternion q;
    // For the quarter turn about z the trace is 0 + 0 + 1 = 1, so s = 2.828, z = (1 + 1) / 2.828 =
    // 0.7071 and w = 0.25 * 2.828 = 0.7071.
    if (trace > 0.0f) {
        float const s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r.y.z - r.z.y) / s, (r.z.x - r.x.z) / s, (r.x.y - r.y.x) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        // Example: a half turn about x has the diagonal 1, -1, -1 and the trace -1, for which the
        // first branch would divide by zero. Here s = 4, so x = 1 and the rest are 0.
        float const s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (r.y.x + r.x.y) / s, (r.z.x + r.x.z) / s, (r.y.z - r.z.y) / s};
    } else if (m11 > m22) {
        float const s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(r.y.x + r.x.y) / s, 0.25f * s, (r.z.y + r.y.z) / s, (r.z.x - r.x.z) / s};
    } else {
        float const s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(r.z.x + r.x.z) / s, (r.z.y + r.y.z) / s, 0.25f * s, (r.x.y - r.y.x) / s};
    }
    return q;
}

// Writes a place to a script object: translation and rotation in a space.
void VornakPlaceObject(VornakVar const &handle, PK::Vector3 position, PK::Matrix3 const &rotation, int space)
{
    VornakVar const s(space);
    CallEngine(&VornakApi::object_setTranslation,
               {handle, VornakVar(position.x), VornakVar(position.y), VornakVar(position.z), s});
    VornakQuaternion const q = VornakRotationToQuaternion(rotation);
    CallEngine(&VornakApi::object_setRotationQuaternion,
               {handle, VornakVar(q.x), VornakVar(q.y), VornakVar(q.z), VornakVar(q.w), s});
}

// A script object's place in global space.
void VornakReadPlace(VornakVar const &handle, PK::Vector3 &position, PK::Matrix3 &rotation)
{
    VornakVar const global(kVornakSpaceGlobal);
    position = VornakCallVector(&VornakApi::object_getTranslation, {handle, global});
    VornakVar q[4];
    VornakCallResults(&VornakApi::object_getRotationQuaternion, {handle, global}, q, 4);
    // If the engine gives no fourth result, w becomes 1; with x, y and z at 0 that is the identity
    // rotation.
    float const w = q[3].IsNil() ? 1.0f : q[3].GetNumberValue();
    rotation =
        VornakQuaternionToRotation(q[0].GetNumberValue(), q[1].GetNumberValue(), q[2].GetNumberValue(), w);
}

// Opens "./carkit/<name>.bin" for binary reading.
FILE *VornakOpen(char const *name)
{
    char path[256];
    // The longest name that passes IsSafeName, 64 characters, makes a path of 9 + 64 + 4 = 77
    // characters, so the buffer does not cut it short. Callers check the name first.
    snprintf(path, sizeof(path), "./carkit/%s.bin", name);
    return fopen(path, "rb");
}

bool VornakCheckName(char const *function, char const *name)
{
    if (Vornak::IsSafeName(name))
        return true;
    LogError("Vornak::%s: refused name '%s'", function, name != nullptr ? name : "");
    return false;
}

// Logs why a level or car file did not load; true when it did.
// The physics kit's warnings go to the plug-in's log.
void VornakKitWarning(char const *line) { LogWarning("%s", line); }

// True only for kOk. A wrong version logs both the number read and the number expected; any other
// failure logs the text the caller passes in.
bool VornakFileRead(VornakFileResult result, char const *function, char const *name, uint32_t version,
                    uint32_t expected, char const *damaged)
{
    if (result == VornakFileResult::kWrongVersion)
        LogError("Vornak::%s(%s): invalid version: %u; expected %u", function, name, version, expected);
    else if (result != VornakFileResult::kOk)
        LogError("Vornak::%s(%s): %s", function, name, damaged);
    return result == VornakFileResult::kOk;
}

} // namespace

Vornak::Vornak()
{
    LogMessage("Vornak: create");
    PK::SetWarningHook(&VornakKitWarning);
    UnloadScene();
    // A store set before the world was made (the services' tests set their
    // own) stays in place.
    if (gReplayBlobStore == nullptr)
        gReplayBlobStore = &m_replayBlobs;
}

Vornak::~Vornak()
{
    // Unloading comes first, while the warning hook is still set, so what the kit says during the
    // teardown still reaches the log.
    UnloadScene();
    PK::SetWarningHook(nullptr);
    // Clears the pointer only when it leads to this object's own store; a store set by someone
    // else is left in place.
    if (gReplayBlobStore == &m_replayBlobs)
        gReplayBlobStore = nullptr;
}

bool Vornak::IsSafeName(char const *name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    size_t length = 0;
    for (char const *c = name; *c != '\0'; ++c, ++length) {
        // Dots and slashes are not in the set, so a name cannot lead out of the carkit folder or
        // bring its own extension.
        bool const ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                        *c == '_' || *c == '-';
        // length is the index of the current character: a 64th character has index 63 and passes,
        // a 65th has index 64 and is refused.
        if (!ok || length >= kMaxNameLength)
            return false;
    }
    return true;
}

// Works on a level in any state, from never loaded to half built, and can be called repeatedly.
// The replay store is not touched, so replays outlast a change of level.
void Vornak::UnloadScene()
{
    // Cars exist only while a level is loaded; a level that failed to load
    // has meshes to take out all the same.
    for (int i = int(m_cars.size()) - 1; i >= 0; --i)
        DestroyCar(i);
    if (m_levelMesh != nullptr)
        m_levelMesh->RemoveFromWorld();
    if (m_extraMesh != nullptr)
        m_extraMesh->RemoveFromWorld();
    // Each static object was made with a plain pointer to its mesh data, so it goes before that
    // data. The world goes after the bodies and meshes have been taken out of it.
    m_levelMesh.reset();
    m_levelMeshData.reset();
    m_extraMesh.reset();
    m_extraMeshData.reset();
    m_world.reset();
    m_levelSerial = 0;
    m_cars.clear();
    m_checkpoints.clear();
    m_checkpointEvents.clear();
    m_octree.Clear();
    m_levelLoaded = false;
}

bool Vornak::LoadScene(char const *name, VornakVar const &visualObject, VornakVar const &extraCollisionParent)
{
    // The old level goes before the name is even checked, so a refused name also leaves no level
    // loaded.
    UnloadScene();
    if (!VornakCheckName("LoadScene", name))
        return false;
    m_world = std::make_unique<PK::World>();
    // The serial goes up with each attempt that passes the name check, even if the file then fails
    // to open. UnloadScene sets m_levelSerial back to 0, but the counter itself runs on.
    m_levelSerial = ++gVornakLevelCounter;
    m_world->SetCollisionCallback(&Vornak::OnCheckpoint, this);
    FILE *file = VornakOpen(name);
    if (file == nullptr) {
        LogError("Vornak::LoadScene(%s): failed to open file", name);
        UnloadScene();
        return false;
    }
    LevelFile level;
    LevelFile::Result const result = level.Read(file, visualObject);
    // Closed before the result is looked at, so both the good and the failed read give the file
    // back.
    fclose(file);
    if (!VornakFileRead(result, "LoadScene", name, level.GetVersion(), LevelFile::kVersion,
                        "the file is damaged")) {
        UnloadScene();
        return false;
    }
    m_octree = level.GetOctree();
    m_checkpoints = level.GetCheckpoints();
    // The collision mesh is taken over from the reader, because the static object made below needs
    // it long after the local reader is gone.
    m_levelMeshData = level.TakeCollisionMesh();
    if (m_levelMeshData != nullptr) {
        m_levelMesh = std::make_unique<PK::StaticObject>(m_levelMeshData.get());
        // Without a triangle there is nothing to add; with one, the kit
        // refuses only what it cannot take, and has said why.
        if (!m_levelMesh->AddToWorld() && m_levelMeshData->GetTriangleCount() != 0) {
            LogError("Vornak::LoadScene(%s): the level mesh could not be added", name);
            UnloadScene();
            return false;
        }
    }
    if (!extraCollisionParent.IsNil() && !BuildExtraMesh(extraCollisionParent)) {
        UnloadScene();
        return false;
    }
    // Set only at the very end: until then CreateCar, Update and the ray and light queries treat
    // the level as absent.
    m_levelLoaded = true;
    return true;
}

// Joins the meshes of all the parent's children into one collision mesh in world space. A first
// pass counts vertices and indexes so that the space can be reserved; a second reads them under
// lock. Later movement of the children does not change the result. False makes LoadScene unload
// the level.
bool Vornak::BuildExtraMesh(VornakVar const &parent)
{
    struct Subset
    {
        VornakVar child, mesh;
        int subset, vertices, indexes;
    };
    std::vector<Subset> subsets;
    int vertexTotal = 0, indexTotal = 0;
    int const children = int(CallEngine(&VornakApi::object_getChildCount, {parent}));
    for (int c = 0; c < children; ++c) {
        VornakVar const child = CallEngine(&VornakApi::object_getChildAt, {parent, VornakVar(c)});
        VornakVar const mesh = CallEngine(&VornakApi::shape_getMesh, {child});
        int const count = int(CallEngine(&VornakApi::mesh_getSubsetCount, {mesh}));
        for (int s = 0; s < count; ++s) {
            VornakVar const subset(s);
            int const vertices = int(CallEngine(&VornakApi::mesh_getSubsetVertexCount, {mesh, subset}));
            int const indexes =
                int(CallEngine(&VornakApi::mesh_getSubsetIndexCount, {mesh, subset, VornakVar(0)}));
            // Negative counts become 0, so they cannot shrink the totals used for the reservation.
            subsets.push_back({child, mesh, s, vertices > 0 ? vertices : 0, indexes > 0 ? indexes : 0});
            vertexTotal += subsets.back().vertices;
            indexTotal += subsets.back().indexes;
        }
    }
    if (indexTotal % 3 != 0)
        LogWarning("LoadScene: additional mesh has index count not dividible by 3 (%d)", indexTotal);
    auto data = std::make_unique<PK::CollisionObjectAABBMesh>();
    // The sizes come from the sum over all subsets, while triangles are added per subset. Subsets
    // of 5 and 4 indexes reserve 9 / 3 = 3 triangles but add 1 + 1 = 2, so the reservation is
    // never too small.
    data->Reserve(uint32_t(vertexTotal), uint32_t(indexTotal / 3), uint32_t(indexTotal / 3 * 3));
    VornakVar const zero(0), read(kVornakLockModeRead);
    VornakVar const local(kVornakSpaceLocal), global(kVornakSpaceGlobal);
    // Number of vertices added by the subsets before this one. An index counts from the start of
    // its own subset: after a first subset of 100 vertices, index 7 of the second becomes 107.
    int base = 0;
    bool sound = true;
    for (Subset const &s : subsets) {
        VornakVar const subset(s.subset);
        CallEngine(&VornakApi::mesh_lockSubsetVertexBuffer, {s.mesh, subset, read});
        CallEngine(&VornakApi::mesh_lockSubsetIndexBuffer, {s.mesh, subset, zero, read});
        for (int v = 0; v < s.vertices; ++v) {
            PK::Vector3 const p =
                VornakCallVector(&VornakApi::mesh_getSubsetVertexPosition, {s.mesh, subset, VornakVar(v)});
            // Vertices go in as world positions, since one mesh holds children with different
            // transforms.
            data->AddVertex(
                VornakCallVector(&VornakApi::object_transformPoint,
                                 {s.child, VornakVar(p.x), VornakVar(p.y), VornakVar(p.z), local, global}));
        }
        for (int k = 0; sound && k < s.indexes / 3; ++k) {
            uint16_t triangle[3];
            for (int i = 0; i < 3; ++i) {
                int const index = int(CallEngine(&VornakApi::mesh_getSubsetIndexValue,
                                                 {s.mesh, subset, zero, VornakVar(3 * k + i)}));
                // An index outside its subset, or past what a polygon can
                // name, would reach another subset's vertices or none.
                if (index < 0 || index >= s.vertices || base + index > 0xffff) {
                    LogError("LoadScene: additional mesh index %d out of range (%d vertices)", index,
                             s.vertices);
                    // One bad index rejects the whole mesh. The loops go on without adding
                    // triangles, so that each buffer locked is also unlocked before the function
                    // returns.
                    sound = false;
                    break;
                }
                triangle[i] = uint16_t(base + index);
            }
            if (sound)
                data->AddPolygon(triangle, 3, 0);
        }
        CallEngine(&VornakApi::mesh_unlockSubsetVertexBuffer, {s.mesh, subset});
        CallEngine(&VornakApi::mesh_unlockSubsetIndexBuffer, {s.mesh, subset, zero});
        base += s.vertices;
    }
    if (!sound)
        return false;
    m_extraMeshData = std::move(data);
    m_extraMesh = std::make_unique<PK::StaticObject>(m_extraMeshData.get());
    if (!m_extraMesh->AddToWorld() && m_extraMeshData->GetTriangleCount() != 0) {
        LogError("LoadScene: additional mesh could not be added");
        return false;
    }
    return true;
}

bool Vornak::CreateCar(char const *name, VornakVar const &carObject, VornakVar const &wheelDummy)
{
    if (!m_levelLoaded) {
        LogError("Vornak::CreateCar(%s): no level loaded", name != nullptr ? name : "");
        return false;
    }
    if (!VornakCheckName("CreateCar", name))
        return false;
    // The car is built in a local variable and enters the list only when complete, so no failure
    // leaves a half-made car with an index.
    Car car;
    // Handles last only for the current script call, but the car's objects are written in later
    // updates, hence the kept references. A nil wheel dummy stays nil and means that no wheels are
    // shown.
    car.carObject = VornakKeep(carObject);
    car.wheelDummy = VornakKeep(wheelDummy);
    // Every failure gives the references back.
    auto fail = [&car]() {
        VornakRelease(car.carObject);
        VornakRelease(car.wheelDummy);
        return false;
    };
    if (car.carObject.IsNil()) {
        LogError("Vornak::CreateCar(%s): no car object", name);
        return fail();
    }
    FILE *file = VornakOpen(name);
    if (file == nullptr) {
        LogError("Vornak::CreateCar(%s): failed to load file", name);
        return fail();
    }
    car.carTemplate = std::make_unique<PK::CarTemplate>();
    CarFile reader;
    CarFile::Result const result = reader.Read(file, *car.carTemplate);
    fclose(file);
    if (!VornakFileRead(result, "CreateCar", name, reader.GetVersion(), CarFile::kVersion,
                        "failed to load file"))
        return fail();
    car.name = name;
    car.body = std::make_unique<PK::DynamicObjectCarArcade>();
    car.body->SetName("car \"" + car.name + "\"");
    if (!car.body->Initialise(*car.carTemplate)) {
        LogError("Vornak::CreateCar(%s): the car body could not be made", name);
        return fail();
    }
    car.body->MoveCentreOfMass({0.0f, kVornakCentreOfMassDrop, 0.0f});
    // The level serial is the filter's group, the same one the car's bits get in BitsCreateBox.
    car.body->SetCollisionFilter(uint32_t(m_levelSerial), kCarCategory, kCarMask);
    car.body->AddToWorld(true);
    if (!car.wheelDummy.IsNil())
        SizeWheelDummy(wheelDummy, *car.carTemplate);
    // The body and the template live on the heap, so moving the car into the list does not change
    // their addresses.
    m_cars.push_back(std::move(car));
    // The car must be in the list first, since it is looked up by index. The body then starts at
    // the place of its script object.
    UpdateCarTransform(int(m_cars.size()) - 1);
    return true;
}

// Fits the wheel dummy to the car's file once, at creation. WriteCarObjects later moves the wheels
// but leaves their scale and the body box alone.
void Vornak::SizeWheelDummy(VornakVar const &dummy, PK::CarTemplate const &car)
{
    VornakVar const parent(kVornakSpaceParent);
    PK::CollisionObjectConvex const *box = car.GetBox();
    VornakVar const body = CallEngine(&VornakApi::object_getChildAt, {dummy, VornakVar(0)});
    // The box's full size is the file's size; its centre the file's halved.
    PK::Vector3 const size = box->GetHalfSize() * 2.0f;
    PK::Vector3 const centre = box->GetCentre();
    CallEngine(&VornakApi::object_setScale, {body, VornakVar(size.x), VornakVar(size.y), VornakVar(size.z)});
    CallEngine(&VornakApi::object_setTranslation,
               {body, VornakVar(centre.x), VornakVar(centre.y), VornakVar(centre.z), parent});
    std::vector<PK::CarTemplate::Wheel> const &wheels = car.GetWheels();
    for (int i = 0; i < kWheelCount && i < int(wheels.size()); ++i) {
        VornakVar const wheel = CallEngine(&VornakApi::object_getChildAt, {dummy, VornakVar(i + 1)});
        PK::Vector3 const scale = VornakCallVector(&VornakApi::object_getScale, {wheel});
        // Only y and z are set; the wheel's x scale, its width, stays as the script object has it.
        // A radius of 0.35 gives 0.7 for both.
        float const diameter = 2.0f * wheels[size_t(i)].radius;
        CallEngine(&VornakApi::object_setScale,
                   {wheel, VornakVar(scale.x), VornakVar(diameter), VornakVar(diameter)});
    }
}

// Erasing moves every later car down by one: after DestroyCar(0) the former car 1 is car 0.
// Scripts that hold car indexes have to follow this.
void Vornak::DestroyCar(int index)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    car->body->RemoveFromWorld();
    // The body goes before erase destroys the template, which holds the collision object the body
    // is made of.
    car->body.reset();
    VornakRelease(car->carObject);
    VornakRelease(car->wheelDummy);
    for (Bit &bit : car->bits) {
        VornakRelease(bit.object);
        bit.body->RemoveFromWorld();
        bit.body.reset();
    }
    m_cars.erase(m_cars.begin() + index);
}

void Vornak::Update(int steps, float timeFactor)
{
    if (!m_levelLoaded)
        return;
    // A time factor of 1 gives 1/60 s per step, 0.5 gives 1/120 s. The factor changes the length
    // of a step, not the number of steps.
    float const dt = timeFactor * kVornakStepLength;
    // The kit would refuse each step with a line of its own.
    if (!(dt >= 0.0f && dt <= PK::World::kMaxStep)) {
        LogWarning("Vornak::Update: time factor %g refused: a step must be from 0 to %g s", timeFactor,
                   PK::World::kMaxStep);
        // Only the stepping is dropped; the script objects are still written and waiting events
        // still sent.
        steps = 0;
    }
    for (int i = 0; i < steps; ++i)
        m_world->Step(dt);
    for (Car const &car : m_cars)
        WriteCarObjects(car);
    // Has to stay last: a handler may destroy cars or load another level, which would upset the
    // loop over m_cars above.
    SendCheckpointEvents();
}

// Copies places from the bodies to the script objects. Car and bits are written in global space,
// wheels in the space of their parent, so the wheel dummy's own place is left to the script.
void Vornak::WriteCarObjects(Car const &car)
{
    VornakPlaceObject(VornakHandle(car.carObject), car.body->GetPosition(), car.body->GetRotation(),
                      kVornakSpaceGlobal);
    if (!car.wheelDummy.IsNil()) {
        VornakVar const dummy = VornakHandle(car.wheelDummy);
        std::vector<PK::DynamicObjectCarArcade::WheelState> const &wheels = car.body->GetWheels();
        for (int i = 0; i < kWheelCount && i < int(wheels.size()); ++i) {
            VornakVar const child = CallEngine(&VornakApi::object_getChildAt, {dummy, VornakVar(i + 1)});
            VornakPlaceObject(child, wheels[size_t(i)].visualCentre, wheels[size_t(i)].visualOrientation,
                              kVornakSpaceParent);
        }
    }
    for (Bit const &bit : car.bits)
        if (bit.body->IsInWorld())
            VornakPlaceObject(VornakHandle(bit.object), bit.body->GetPosition(), bit.body->GetRotation(),
                              kVornakSpaceGlobal);
}

// Called by the kit for contacts during a step. Returns true for an ordinary contact and false for
// one with a checkpoint. Only cars queue events; a bit that meets a checkpoint also gets false but
// sends nothing.
bool Vornak::OnCheckpoint(PK::World::ContactRecord const &record, void *user)
{
    if ((record.attributeA & kCheckpointAttribute) == 0 && (record.attributeB & kCheckpointAttribute) == 0)
        return true;
    auto *world = static_cast<Vornak *>(user);
    for (size_t i = 0; i < world->m_cars.size(); ++i) {
        PK::DynamicObject const *body = world->m_cars[i].body.get();
        uint32_t attribute = 0;
        if (body == record.bodyA && (record.attributeB & kCheckpointAttribute) != 0)
            attribute = record.attributeB;
        else if (body == record.bodyB && (record.attributeA & kCheckpointAttribute) != 0)
            attribute = record.attributeA;
        // A handler may change the world: the events wait until the steps
        // and the transforms are done.
        if (attribute != 0)
            world->m_checkpointEvents.push_back({record.normal, int32_t(attribute), int(i)});
    }
    return false;
}

void Vornak::SendCheckpointEvents()
{
    std::vector<CheckpointEvent> events;
    // The swap empties the queue before any handler runs. A handler that unloads the level or
    // calls Update then changes the member, not the list being walked here.
    events.swap(m_checkpointEvents);
    if (events.empty())
        return;
    VornakVar const user = GetCurrentUserVariable();
    VornakVar const name("onCheckpoint");
    for (CheckpointEvent const &e : events) {
        std::string const attribute = IntToString(e.attribute);
        // Event arguments in order: the contact normal's x, y and z, the attribute as decimal
        // text, and the car's index at the time of the contact.
        VornakVar const values[5] = {VornakVar(e.normal.x), VornakVar(e.normal.y), VornakVar(e.normal.z),
                                     CopyStringToPool(attribute.c_str()), VornakVar(e.car)};
        SendEventImmediateToAllModels(values, 5, user, name);
    }
}

// The pointer leads into the car list, so it must not be kept across CreateCar or DestroyCar,
// which can move the cars.
Vornak::Car const *Vornak::FindCar(int index) const
{
    return index >= 0 && index < int(m_cars.size()) ? &m_cars[size_t(index)] : nullptr;
}

Vornak::Car *Vornak::FindCar(int index)
{
    return index >= 0 && index < int(m_cars.size()) ? &m_cars[size_t(index)] : nullptr;
}

// The car keeps ownership of the body; the pointer ends with DestroyCar or UnloadScene. Null for
// an index outside the list.
PK::DynamicObjectCarArcade *Vornak::GetCarBody(int index) const
{
    Car const *car = FindCar(index);
    return car != nullptr ? car->body.get() : nullptr;
}

void Vornak::UpdateControls(int index, CarControls const &c)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    car->body->SetControls(
        {c.steering, c.accelerator, c.brake, c.handBrake, c.steeringHelp, c.tractionControl});
    if (c.rocket > 0.0f) {
        PK::DynamicObjectCarArcade &body = *car->body;
        PK::Vector3 const forward = body.GetRotation().z;
        // The centre of mass in world space: the offset is stored in body space and has to be
        // turned before it is added to the position.
        PK::Vector3 const centre =
            body.GetPosition() + ToWorld(body.GetRotation(), body.GetCentreOfMassOffset());
        // Scaling by the mass makes the push the same for light and heavy cars: a rocket value of
        // 6 on a mass of 1000 gives an impulse of 100, a gain of 0.1 in speed.
        body.ApplyImpulse(forward * (c.rocket * kVornakRocketScale * body.GetMass()),
                          centre - forward * kVornakRocketLever);
    }
}

void Vornak::SetResting(int index, bool resting)
{
    Car *car = FindCar(index);
    if (car == nullptr || !car->body->IsInWorld())
        return;
    if (resting) {
        // A car that has its collisions switched off through SetCollisionsEnabled, or carries the
        // no-impulse flag, is not woken here.
        if (car->body->IsAwake())
            car->body->PutToRest();
    } else if ((car->body->GetFlags() &
                (PK::DynamicObject::kFlagNoCollision | PK::DynamicObject::kFlagNoImpulse)) == 0) {
        car->body->Wake();
    }
}

void Vornak::SetCollisionsEnabled(int index, bool enabled)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    uint32_t const flags = car->body->GetFlags();
    // Changes just the one flag and keeps the others. Switching collisions on does not wake the
    // car; that takes a SetResting call.
    car->body->SetFlags(enabled ? flags & ~PK::DynamicObject::kFlagNoCollision
                                : flags | PK::DynamicObject::kFlagNoCollision);
}

// The reverse of WriteCarObjects. A script that moves a car object has to call this before the
// next Update, which would otherwise write the body's old place back over it.
void Vornak::UpdateCarTransform(int index)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    PK::Vector3 position;
    PK::Matrix3 rotation;
    VornakReadPlace(VornakHandle(car->carObject), position, rotation);
    car->body->SetFrame(rotation, position);
}

// On false both outputs are left as the caller had them.
bool Vornak::GetVelocity(int index, PK::Vector3 &linear, PK::Vector3 &angular) const
{
    Car const *car = FindCar(index);
    if (car == nullptr)
        return false;
    linear = car->body->GetLinearVelocity();
    angular = car->body->GetAngularVelocity();
    return true;
}

void Vornak::SetVelocity(int index, PK::Vector3 linear, PK::Vector3 angular)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    car->body->SetLinearVelocity(linear);
    car->body->SetAngularVelocity(angular);
}

bool Vornak::TransformVector(int index, PK::Vector3 d, bool localToGlobal, PK::Vector3 &result) const
{
    Car const *car = FindCar(index);
    if (car == nullptr)
        return false;
    PK::Matrix3 const r = car->body->GetRotation();
    // The rows of r are the body's axes in world space, so for a car turned a quarter about z the
    // local (1, 0, 0) becomes the global (0, 1, 0).
    result = localToGlobal ? ToWorld(r, d) : ToBody(r, d);
    return true;
}

// An index outside the list gives 0, the same answer as for a car that touches nothing.
int Vornak::GetCollisionCount(int index) const
{
    Car const *car = FindCar(index);
    return car != nullptr ? int(car->body->GetContacts().size()) : 0;
}

PK::DynamicObject::Contact const *Vornak::GetCollision(int index, int contact) const
{
    Car const *car = FindCar(index);
    if (car == nullptr || contact < 0 || contact >= int(car->body->GetContacts().size()))
        return nullptr;
    // Points into the body's own contact list: read it at once and do not keep it across Update or
    // DestroyCar.
    return &car->body->GetContacts()[size_t(contact)];
}

bool Vornak::GetGroundNormal(int index, PK::Vector3 &normal) const
{
    Car const *car = FindCar(index);
    if (car == nullptr)
        return false;
    normal = car->body->GetGroundNormal();
    return true;
}

int Vornak::GetNumWheelsOnGround(int index) const
{
    Car const *car = FindCar(index);
    return car != nullptr ? car->body->GetWheelsOnGround() : 0;
}

bool Vornak::GetWheelCollision(int index, int wheel, float &fraction) const
{
    Car const *car = FindCar(index);
    // The wheel is also checked against the body's line count, since a car can have fewer lines
    // than kWheelCount.
    if (car == nullptr || wheel < 0 || wheel >= kWheelCount || wheel >= car->body->GetLineCount())
        return false;
    fraction = car->body->GetLineContact(wheel).fraction;
    return true;
}

bool Vornak::TestRay(PK::Vector3 start, PK::Vector3 end, PK::World::SegmentHit &hit) const
{
    // m_world is null without a level, so the flag has to be tested before the call.
    return m_levelLoaded && m_world->SegmentTest(start, end, hit);
}

bool Vornak::GetOctreeRadiance(PK::Vector3 point, PK::Vector3 &colour) const
{
    if (!m_levelLoaded)
        return false;
    colour = m_octree.Lookup(point);
    return true;
}

Vornak::Checkpoint const *Vornak::GetCheckpoint(int index) const
{
    if (!m_levelLoaded || index < 0 || index >= int(m_checkpoints.size()))
        return nullptr;
    // Points into the level's list and is valid until the next UnloadScene or LoadScene.
    return &m_checkpoints[size_t(index)];
}

// Prepares a bit without putting it into the world; BitsAdd does that later. The bit belongs to
// the car and goes with it in DestroyCar.
void Vornak::BitsCreateBox(int index, VornakVar const &object, PK::Vector3 size)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    Bit bit;
    bit.object = VornakKeep(object);
    if (bit.object.IsNil())
        return;
    // The shape takes a centre and a half size: a size of (1, 0.4, 2) gives (0.5, 0.2, 1) around
    // the origin. The body gets a plain pointer to the box, so both are kept in the same Bit.
    bit.box = std::make_unique<PK::CollisionObjectConvex>(PK::Vector3{}, size * 0.5f);
    bit.body = std::make_unique<PK::DynamicObject>();
    bit.body->SetName("bit of car \"" + car->name + "\"");
    if (!bit.body->Initialise(bit.box.get())) {
        // Box and body free themselves with the local variable, but a kept reference has to be
        // given back by hand.
        VornakRelease(bit.object);
        return;
    }
    bit.body->SetCollisionFilter(uint32_t(m_levelSerial), kBitCategory, kBitMask);
    car->bits.push_back(std::move(bit));
}

// Launches the car's bits that belong to the given object, from where that object now stands. An
// object not registered through BitsCreateBox matches nothing, and nothing happens.
void Vornak::BitsAdd(int index, VornakVar const &object, PK::Vector3 linear, PK::Vector3 angular)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    for (Bit &bit : car->bits) {
        VornakVar const handle = VornakHandle(bit.object);
        // A kept reference is turned into a handle before it is compared with the script's handle.
        // The loop does not stop at a match, so an object registered twice launches both bits.
        if (!CallEngine(&VornakApi::object_isEqualTo, {handle, object}).GetBooleanValue())
            continue;
        PK::Vector3 position;
        PK::Matrix3 rotation;
        VornakReadPlace(handle, position, rotation);
        bit.body->SetFrame(rotation, position);
        bit.body->AddToWorld(true);
        bit.body->SetLinearVelocity(linear);
        bit.body->SetAngularVelocity(angular);
    }
}

// Takes the bits out of the world but keeps them and their references in the list, so BitsAdd can
// launch the same bits again.
void Vornak::BitsRemoveAll(int index)
{
    Car *car = FindCar(index);
    if (car == nullptr)
        return;
    for (Bit &bit : car->bits)
        bit.body->RemoveFromWorld();
}
