// Dynamics: the input is a list of calls (DynamicsFuzzOps.h) on three
// bodies of a scene with a collider floor and a terrain chunk: the bodies'
// shapes, masses, surfaces, damping, limits, switches, velocities, forces,
// offsets, placements and joints, the scene's dynamics settings (time step,
// iterations, gravity, time factor), the floor's and the terrain's
// geometry and ray casts, each with values the bytes choose, among them
// numbers the physics library cannot take, with frames run between them.
// The library stops the process on a value it cannot take, so any that
// gets through ends the run.
#include "DynamicsFuzzOps.h"
#include "FuzzSupport.h"

#include "foundation/Memory.h"
#include "foundation/Ray3.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/DYNController.h"
#include "scene/Scene.h"
#include "scene/SceneCollisionSources.h"
#include "scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Tovarin::EngineCore;
using namespace DynamicsFuzzOps;

namespace {

constexpr uint32_t kBodies = 3;
// Samples along one side of the terrain chunk, so the input supplies 3 * 3 = 9 heights.
constexpr uint32_t kTerrainSide = 3;
constexpr int kMaxFramesPerCall = 8;
// Half a second at the default frame time, so that a bad state left by the last call has time to
// show.
constexpr int kClosingFrames = 30;

// Turns input bytes into one float in three ways. A byte below kValueTableSize picks a table
// entry, kRawValue takes the next four bytes as the float's bits, and any other byte k becomes (k
// - 128) / 4, so 140 gives 3.0. Ordinary sizes therefore cost one byte, while every bit pattern
// stays within reach.
float DynamicsFuzzValue(FuzzSupport::Input &in)
{
    // The input byte is the index, so moving an entry changes what existing inputs do; add new
    // values with that in mind. Besides NaN and the infinities there are finite values that go
    // wrong later: 1e30 overflows a float when squared, 1e-30 underflows to zero, and 1e-45 rounds
    // to the smallest subnormal.
    static float const table[kValueTableSize] = {0.0f,
                                                 1.0f,
                                                 -1.0f,
                                                 0.5f,
                                                 std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::infinity(),
                                                 -std::numeric_limits<float>::infinity(),
                                                 FLT_MAX,
                                                 -FLT_MAX,
                                                 1e30f,
                                                 -1e30f,
                                                 SceneDynamicsManager::kWorldLimit,
                                                 3e8f,
                                                 1e-30f,
                                                 1e-45f,
                                                 10.0f};
    uint8_t const k = in.TakeByte();
    if (k < kValueTableSize)
        return table[k];
    if (k != kRawValue)
        return (float(k) - 128.0f) * 0.25f;
    uint32_t const bits = in.TakeU32();
    float value;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, and lets
    // through NaNs of any payload.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// x and y are read into locals first because C++ leaves the order of evaluating arguments open.
// With three reads inside the constructor call, the same input could mean different vectors under
// different compilers.
Vector3 DynamicsFuzzVector(FuzzSupport::Input &in)
{
    float const x = DynamicsFuzzValue(in);
    float const y = DynamicsFuzzValue(in);
    return Vector3(x, y, DynamicsFuzzValue(in));
}

// One square floor, 40 units wide, for every collider object.
class DynamicsFuzzMeshes : public SceneCollisionMeshSource
{
public:
    bool HasMesh(Object const *) override { return true; }
    char const *GetMeshName(Object const *) override { return "Floor"; }
    uint32_t GetSubsetCount(Object const *) override { return 1; }
    bool GetSubset(Object const *, uint32_t, SceneCollisionMeshSubset &out) override
    {
        // The arrays are static because the subset hands out bare pointers to them, which must
        // still be valid after this method returns.
        static float const positions[] = {-20, 0, -20, 20, 0, -20, 20, 0, 20, -20, 0, 20};
        // Both triangles are wound so that their normals point up: for 0, 2, 1 the cross product
        // of the edges (40, 0, 40) and (40, 0, 0) is (0, 1600, 0).
        static uint16_t const indices[] = {0, 2, 1, 0, 3, 2};
        out.bTriangleList = true;
        out.bHasVertexBuffer = true;
        out.pVertices = reinterpret_cast<unsigned char const *>(positions);
        out.iVertexCount = 4;
        // Three packed floats per vertex, in bytes; it must change together with the layout of
        // positions.
        out.iVertexStride = 12;
        out.pIndices = reinterpret_cast<unsigned char const *>(indices);
        out.iIndexCount = 6;
        out.iIndexSize = 2;
        return true;
    }
    // The floor names no surface of its own, and the output argument is left as it was.
    bool GetSubsetSurfaceID(Object const *, uint32_t, unsigned char &) override { return false; }
};

// One chunk whose heights, width and place the input sets.
class DynamicsFuzzTerrain : public SceneCollisionTerrainSource
{
public:
    bool IsCollider() override { return true; }
    uint32_t GetChunkCount() override { return 1; }
    bool HasHeightData(uint32_t) override { return true; }
    uint32_t GetResolution(uint32_t) override { return kTerrainSide; }
    float GetHeight(uint32_t, uint32_t sample) override
    {
        // The remainder keeps any sample number inside the nine heights, whatever the caller asks
        // for.
        return aHeights[sample % (kTerrainSide * kTerrainSide)];
    }
    float GetExtentX(uint32_t) override { return fWidth; }
    Vector3 GetNodeTranslation(uint32_t) override { return vPlace; }

    // These fields are public because the kFloor call overwrites them and then has the chunk's
    // geometry built again. The defaults make a flat chunk one unit below the floor.
    float aHeights[kTerrainSide * kTerrainSide] = {};
    float fWidth = 40.0f;
    Vector3 vPlace{0.0f, -1.0f, 0.0f};
};

// Makes an object, places it and adds it to the scene, or returns null if the factory gives none.
// The creator's reference is released at the end, so the returned pointer is borrowed: callers go
// on using it on the strength of the scene's hold and must not release it.
Object *DynamicsFuzzAddObject(Scene *scene, uint32_t kinds, uint32_t id, Vector3 const &at)
{
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
    if (object == nullptr)
        return nullptr;
    object->SetID(id);
    object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
    object->Update(true);
    scene->AddObject(object);
    object->Release();
    return object;
}

// Calls one joint setter on joint id, choosing from both tables as if they were one list: the
// vector setters come first, then the float setters. Nothing checks that the joint exists or is of
// the setter's kind, so mismatched calls are part of the test.
void DynamicsFuzzSetJoint(DYNController *c, uint8_t which, uint32_t id, FuzzSupport::Input &in)
{
    using FloatSetter = void (DYNController::*)(uint32_t, float);
    using VectorSetter = void (DYNController::*)(uint32_t, Vector3 const &);
    static VectorSetter const vectors[] = {
        &DYNController::SetBallJointAnchor,     &DYNController::SetHingeJointAnchor,
        &DYNController::SetHinge2JointAnchor,   &DYNController::SetUniversalJointAnchor,
        &DYNController::SetHingeJointAxis,      &DYNController::SetHinge2JointAxis1,
        &DYNController::SetUniversalJointAxis1, &DYNController::SetSliderJointAxis,
        &DYNController::SetHinge2JointAxis2,    &DYNController::SetUniversalJointAxis2};
    static FloatSetter const floats[] = {&DYNController::SetHingeJointAxisAngleLimitMin,
                                         &DYNController::SetHingeJointAxisAngleLimitMax,
                                         &DYNController::SetHingeJointAxisAngleLimitERP,
                                         &DYNController::SetHingeJointAxisAngleLimitCFM,
                                         &DYNController::SetHinge2JointAxis1SuspensionERP,
                                         &DYNController::SetHinge2JointAxis1SuspensionCFM,
                                         &DYNController::SetHinge2JointAxis1AngleLimitMin,
                                         &DYNController::SetHinge2JointAxis1AngleLimitMax,
                                         &DYNController::SetHinge2JointAxis1AngleLimitERP,
                                         &DYNController::SetHinge2JointAxis1AngleLimitCFM,
                                         &DYNController::SetHinge2JointAxis2MotorTargetSpeed,
                                         &DYNController::SetHinge2JointAxis2MotorPower,
                                         &DYNController::SetSliderJointAxisExtensionLimitMin,
                                         &DYNController::SetSliderJointAxisExtensionLimitMax,
                                         &DYNController::SetSliderJointAxisExtensionLimitERP,
                                         &DYNController::SetSliderJointAxisExtensionLimitCFM,
                                         &DYNController::SetSliderJointAxisExtensionLimitBounce,
                                         &DYNController::SetUniversalJointAxis1AngleLimitMin,
                                         &DYNController::SetUniversalJointAxis1AngleLimitMax,
                                         &DYNController::SetUniversalJointAxis1AngleLimitERP,
                                         &DYNController::SetUniversalJointAxis1AngleLimitCFM,
                                         &DYNController::SetUniversalJointAxis2AngleLimitMin,
                                         &DYNController::SetUniversalJointAxis2AngleLimitMax,
                                         &DYNController::SetUniversalJointAxis2AngleLimitERP,
                                         &DYNController::SetUniversalJointAxis2AngleLimitCFM};
    constexpr uint32_t vectorCount = sizeof(vectors) / sizeof(vectors[0]);
    constexpr uint32_t floatCount = sizeof(floats) / sizeof(floats[0]);
    // There are 10 vector and 25 float setters, so 40 wraps to 5, which is SetHinge2JointAxis1,
    // and 47 to 12, which is entry 2 of floats. The total must stay within a byte for the cast to
    // hold.
    which %= uint8_t(vectorCount + floatCount);
    if (which < vectorCount) {
        VectorSetter const setter = vectors[which];
        (c->*setter)(id, DynamicsFuzzVector(in));
    } else {
        FloatSetter const setter = floats[which - vectorCount];
        (c->*setter)(id, DynamicsFuzzValue(in));
    }
}

// Holds one scene's cast and applies the input to it. SetUp must succeed before Call or Frames is
// used, because the later methods use the floor and the bodies without checking them for null. The
// scene and the input belong to the caller; the mesh and terrain sources live in this object and
// are handed to the scene by address.
class DynamicsFuzzRun
{
public:
    DynamicsFuzzRun(Scene *scene, FuzzSupport::Input &in) : pScene(scene), oIn(in) {}

    bool SetUp()
    {
        SceneDynamicsManager &dynamics = *pScene->GetDynamicsManager();
        // The sources are set before the floor is added, so they are already in place when the
        // first collider enters the scene.
        dynamics.SetCollisionMeshSource(&oMeshes);
        dynamics.SetCollisionTerrainSource(&oTerrain);
        pFloor =
            DynamicsFuzzAddObject(pScene, Object::kTypeShape | Object::kTypeCollider, 1, Vector3(0, 0, 0));
        for (uint32_t i = 0; i < kBodies; ++i) {
            // The bodies stand at x = 0, 3 and 6 and height 2, with radius 0.5, so they start
            // clear of each other and of the floor. Their ids are 2 to 4, after the floor's 1.
            aBodies[i] = DynamicsFuzzAddObject(pScene, 0, 2 + i, Vector3(float(i) * 3.0f, 2.0f, 0.0f));
            if (aBodies[i] == nullptr || !aBodies[i]->CreateDYNController())
                return false;
            DYNController *c = aBodies[i]->GetDYNController();
            c->CreateSphereBody(0.5f);
            c->EnableDynamics(true);
            c->EnableCollisions(true);
        }
        return pFloor != nullptr;
    }

    // Decodes and runs one operation. The second byte does several jobs: its remainder by 3 picks
    // the body, its quotient the partner for joints, bit 7 asks for no partner, and CallOn uses
    // bit 6 and other remainders to choose between variants.
    void Call()
    {
        uint8_t const op = oIn.TakeByte() % kOpCount;
        uint8_t const target = oIn.TakeByte();
        Object *object = aBodies[target % kBodies];
        // For target 4 the body is 4 % 3 = 1 and the partner (1 + 1) % 3 = 2. For target 1 both
        // come out as body 1, and the check below then drops the partner, so no body is joined to
        // itself.
        Object *other = (target & 0x80) != 0 ? nullptr : aBodies[(target / kBodies + 1) % kBodies];
        if (object == other)
            other = nullptr;
        DYNController *c = object->GetDYNController();
        // Operations on a body need a controller, so a missing one is created again. Those
        // numbered from kTimeStep on, and kFrames, may go ahead with a null c, so a new operation
        // that uses c has to come before kTimeStep in the enum.
        if (c == nullptr && op != kFrames && op < kTimeStep) {
            if (!object->CreateDYNController())
                return;
            c = object->GetDYNController();
        }
        CallOn(Op(op), target, object, other, c);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            pScene->RunOneFrame(fFrameTime, Scene::kAnyFrame);
    }

private:
    // Carries out one operation, reading its arguments from the input as it goes. Wherever a call
    // needs several reads, all but one are put into locals first, which fixes their order. Values
    // go to the engine unfiltered, apart from the time step.
    void CallOn(Op op, uint8_t target, Object *object, Object *other, DYNController *c)
    {
        SceneDynamicsManager &dynamics = *pScene->GetDynamicsManager();
        switch (op) {
        case kSphere:
            c->CreateSphereBody(Value());
            break;
        case kBox:
            c->CreateBoxBody(Vector());
            break;
        case kCapsule: {
            float const radius = Value();
            float const length = Value();
            // The last argument is a whole byte, not reduced to a few valid choices, so
            // out-of-range values reach the engine too.
            c->CreateCapsuleBody(radius, length, oIn.TakeByte());
            break;
        }
        case kComposite: {
            c->CreateCompositeBody();
            // Zero to three parts, so a composite body may also be finalized with nothing in it.
            uint8_t const parts = oIn.TakeByte() % 4;
            for (uint8_t i = 0; i < parts; ++i) {
                Vector3 const offset = Vector();
                uint8_t const kind = oIn.TakeByte() % 3;
                if (kind == 0)
                    c->AddCompositeBodySphereGeom(offset, Value());
                else if (kind == 1)
                    c->AddCompositeBodyBoxGeom(offset, Vector());
                else {
                    float const radius = Value();
                    float const length = Value();
                    c->AddCompositeBodyCapsuleGeom(offset, radius, length, oIn.TakeByte());
                }
            }
            c->FinalizeCompositeBody();
            break;
        }
        case kMass:
            c->SetMass(Value());
            break;
        case kKinematic:
            c->SetKinematic((oIn.TakeByte() & 1) != 0);
            break;
        case kSurface: {
            using Setter = void (DYNController::*)(float);
            static Setter const setters[] = {&DYNController::SetFriction, &DYNController::SetSoftness,
                                             &DYNController::SetBounce, &DYNController::SetBounceThreshold};
            // The body was chosen by target % 3 and the setter by target % 4, which are
            // independent: target 5 means body 2 and SetSoftness, and all twelve pairs can occur.
            Setter const setter = setters[target % 4];
            (c->*setter)(Value());
            break;
        }
        case kDamping: {
            Vector3 const d = Vector();
            if ((target & 0x40) != 0)
                c->SetAngularDamping(d.x, d.y, d.z);
            else
                c->SetLinearDamping(d.x, d.y, d.z);
            break;
        }
        case kSpeedLimits:
            if ((target & 0x40) != 0)
                c->SetAngularVelocityLimit(Value());
            else
                c->SetLinearVelocityLimit(Value());
            break;
        case kAutoIdle: {
            using Setter = void (DYNController::*)(float);
            static Setter const setters[] = {&DYNController::SetAutoIdleLinearThreshold,
                                             &DYNController::SetAutoIdleAngularThreshold,
                                             &DYNController::SetAutoIdleTime};
            Setter const setter = setters[target % 3];
            (c->*setter)(Value());
            break;
        }
        case kGuardBox: {
            Vector3 const lo = Vector();
            // The two corners are not sorted, so the box can be inside out or hold NaN.
            c->SetGuardBox(Box(lo, Vector()));
            break;
        }
        case kSwitches: {
            // One byte sets seven switches at once, and a clear bit turns its switch off: 3 leaves
            // dynamics and collisions on and everything else off.
            uint8_t const bits = oIn.TakeByte();
            c->EnableDynamics((bits & 1) != 0);
            c->EnableCollisions((bits & 2) != 0);
            c->EnableRotations((bits & 4) != 0);
            c->EnableGuardBox((bits & 8) != 0);
            c->EnableGravity((bits & 16) != 0);
            c->EnableAutoIdle((bits & 32) != 0);
            c->SetIdle((bits & 64) != 0);
            break;
        }
        case kVelocity:
            if ((target & 0x40) != 0)
                c->SetAngularVelocity(Vector());
            else
                c->SetLinearVelocity(Vector());
            break;
        case kForce: {
            Vector3 const v = Vector();
            switch (oIn.TakeByte() % 4) {
            case 0:
                c->AddPonctualForce(v);
                break;
            case 1:
                c->AddPonctualTorque(v);
                break;
            case 2:
                c->AddConstantForce(v);
                break;
            default:
                c->AddConstantTorque(v);
                break;
            }
            break;
        }
        case kOffset:
            c->SetBodyOffset(Vector());
            break;
        case kTranslate:
            object->GetTransform().SetTranslation(Vector(), Transform::kSpaceGlobal);
            // The controller is told of the new placement at once, so the next operation already
            // works on the moved object without a frame in between.
            c->OnObjectUpdate();
            break;
        case kRotate: {
            Vector3 const v = Vector();
            // The four numbers are used as they come and are not normalized, so a zero, huge or
            // NaN quaternion is possible.
            object->GetTransform().SetRotation(Quaternion(v.x, v.y, v.z, Value()), Transform::kSpaceGlobal);
            c->OnObjectUpdate();
            break;
        }
        case kJoint: {
            // Only four ids, shared with kJointSetting and kRemoveJoint, so that later calls often
            // hit a joint made earlier, and a joint is often created under an id already in use.
            // The partner may be null here.
            uint32_t const id = oIn.TakeByte() % 4;
            switch (oIn.TakeByte() % 5) {
            case 0:
                c->CreateBallJoint(id, other);
                break;
            case 1:
                c->CreateHingeJoint(id, other);
                break;
            case 2:
                c->CreateHinge2Joint(id, other);
                break;
            case 3:
                c->CreateSliderJoint(id, other);
                break;
            default:
                c->CreateUniversalJoint(id, other);
                break;
            }
            break;
        }
        case kJointSetting: {
            uint8_t const which = oIn.TakeByte();
            DynamicsFuzzSetJoint(c, which, oIn.TakeByte() % 4, oIn);
            break;
        }
        case kRemoveJoint:
            c->RemoveJoint(oIn.TakeByte() % 4);
            break;
        case kDestroyBody:
            // Only the body is asked to go; the controller object is kept, so later operations can
            // reach it in this state.
            c->DestroyBody();
            break;
        case kTimeStep: {
            // Steps the engine takes but that cost tens of thousands of
            // sub-steps a frame would only slow the harness down.
            float step = Value();
            // A step of 1e-4 becomes 1e-3, about 17 sub-steps in a frame of 1/60 second. Zero,
            // negative values and steps up to 1e-5 pass unchanged, and so does NaN, for which both
            // comparisons are false.
            if (step > 1e-5f && step < 1e-3f)
                step = 1e-3f;
            dynamics.SetFixedTimeStep(step);
            break;
        }
        case kGravity:
            dynamics.SetGlobalGravity(Vector());
            break;
        case kIterations:
            // The full 32-bit number is passed on, with no cap on this side.
            dynamics.SetIterationsPerStep(oIn.TakeU32());
            break;
        case kTimeFactor:
            pScene->SetDynamicsFrameTimeFactor(Value());
            break;
        case kFrames: {
            // A frame time the bytes choose, kept to one a harness can run
            // in time: the step count of a frame is bounded by the engine.
            fFrameTime = Value();
            Frames(1 + oIn.TakeByte() % kMaxFramesPerCall);
            // The odd frame time lasts for this operation only; the closing frames rely on finding
            // the normal one here.
            fFrameTime = 1.0f / 60.0f;
            break;
        }
        case kFloor:
            if ((target & 0x40) != 0) {
                // Heights, width and place are all replaced before the chunk is rebuilt, so the
                // geometry is made from one consistent set of values.
                for (float &height : oTerrain.aHeights)
                    height = Value();
                oTerrain.fWidth = Value();
                oTerrain.vPlace = Vector();
                dynamics.CreateTerrainStaticGeom(0);
            } else {
                pFloor->GetTransform().SetTranslation(Vector(), Transform::kSpaceGlobal);
                // The floor's collision geometry is refreshed right after the move, so that bodies
                // and rays meet it at its new place.
                dynamics.UpdateObjectStaticGeomData(pFloor);
            }
            break;
        // The same two points go to all three ray queries, and they may coincide or hold NaN. The
        // answers are not compared with anything; the calls only have to return.
        case kRay: {
            Vector3 const origin = Vector();
            Vector3 const end = Vector();
            Object *hit = nullptr;
            Vector3 point, normal;
            float distance = 0.0f;
            unsigned char surface = 0;
            uint32_t chunk = 0;
            dynamics.LaunchRayOnObjectStaticGeom(Ray3(origin, end), hit, point, normal, distance, surface);
            dynamics.LaunchRayOnTerrainStaticGeom(Ray3(origin, end), chunk, point, normal, distance, surface);
            dynamics.LaunchRayOnObjectStaticGeomFast(origin, end, Value(), point);
            break;
        }
        // Call takes the byte modulo kOpCount, so this value does not arrive; the case is there to
        // cover the whole enum without a default.
        case kOpCount:
            break;
        }
    }

    float Value() { return DynamicsFuzzValue(oIn); }
    Vector3 Vector() { return DynamicsFuzzVector(oIn); }

    Scene *pScene;
    FuzzSupport::Input &oIn;
    DynamicsFuzzMeshes oMeshes;
    DynamicsFuzzTerrain oTerrain;
    Object *pFloor = nullptr;
    Object *aBodies[kBodies] = {};
    float fFrameTime = 1.0f / 60.0f;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Scene *scene = nullptr;
    // With no scene there is nothing to test, and the input is passed over rather than reported.
    if (Memory::New(scene, String("FuzzDynamics")) == nullptr)
        return 0;
    {
        FuzzSupport::Input in(data, size);
        DynamicsFuzzRun run(scene, in);
        if (run.SetUp()) {
            // Each Call takes at least its operation byte, so the input shrinks and the loop ends.
            while (in.Size() > 0)
                run.Call();
            // Whatever the calls left, the scene goes on stepping.
            run.Frames(kClosingFrames);
        }
    }
    scene->Release();
    return 0;
}
