/*
 * Drives the Lua package "dynamics" the way a game script would and checks what comes of it in the
 * controllers and in the real ODE world. A test adds objects, hands Lua code to Run, and compares
 * the lines that the script's record calls left behind. State that scripts cannot see is read in
 * C++ through Controller, GetJoint and the ODE joint calls. Bodies, joints and contacts take part
 * in the simulation as Frames steps the scene, so most checks on motion follow the order set up,
 * step, read. Objects must be added before a script names them by index, since obj(i) and same(h,
 * i) look them up in the list the fixture keeps.
 */
#include "scene/SceneDynamicsTestSupport.h"
#include "script/AIScriptTestSupport.h"

#include "foundation/Crc32.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Dynamics.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <lua5.1/lua.hpp>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace AIScriptAPI_DynamicsTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using Tovarin::EngineCore::DynamicsTest::FakeMeshSource;

namespace {

using Texts = std::vector<std::string>;

// A running game's AI stack whose Lua state sees the package as the table
// "dynamics", and a scene with real dynamics. obj(i) is a handle on the
// test's object i; same(h, i) tells whether a handle names object i;
// record(...) keeps what the code reports, one line a call.
class DynamicsPackageTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Lua calls plain C functions that receive the state and nothing else, so Record,
        // ObjectHandle and Same reach the fixture through this static pointer. It has to be set
        // before the first script runs. One pointer is enough because GoogleTest runs the tests of
        // a process one after another.
        gTest = this;
        ASSERT_NE(Memory::New(pScene, String("Dynamics")), nullptr);
        // The manager is given the address of a fixture member. That holds because TearDown
        // releases the scene while the fixture and its meshes still exist.
        pScene->GetDynamicsManager()->SetCollisionMeshSource(&oMeshes);
        L = pStack->GetLuaState();
        ScriptAPIPackage &package = AIScriptAPI_Dynamics::GetPackage();
        TestSupport::SetLuaPackageGlobal(L, package, "dynamics");
        lua_register(L, "record", Record);
        lua_register(L, "obj", ObjectHandle);
        lua_register(L, "same", Same);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when a fatal assertion ended SetUp early, so the scene
        // may still be null here. This is the reference taken when the scene was made.
        if (pScene != nullptr)
            pScene->Release();
        ScriptFixture::TearDown();
    }

    // Rounding noise of turned vectors reads as 0.
    static int Record(lua_State *state)
    {
        // One call becomes one string with its arguments separated by spaces, whatever their
        // number. As Lua expands the last call of an argument list, record(dynamics.getOffset(h))
        // gives "0 0 0" and a getter with one result gives a single word, so comparing the text
        // also checks how many values a function returns.
        gTest->aRecorded.push_back(DescribeLuaArguments(state, "%.6g", 1e-6));
        return 0;
    }
    static int ObjectHandle(lua_State *state)
    {
        // lua_tonumber reads anything that is not a number as 0, and the index is not compared
        // with the list. A script must therefore name an object that has already been added.
        Object *object = gTest->aObjects[size_t(lua_tonumber(state, 1))];
        uint32_t const handle =
            AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleObject, object, false);
        // The light userdata carries the handle's number, not an address. Widening through
        // uintptr_t first gives the 32-bit number the size of a pointer before the cast. Nothing
        // may dereference it; Same turns it back into a handle through the AI stack.
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }
    static int Same(lua_State *state)
    {
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(state, 1);
        Object *object = gTest->aObjects[size_t(lua_tonumber(state, 2))];
        // The order of the tests matters: a value that is no handle gives null, and the kind must
        // be known to be an object before GetObject is asked. A nil from a script therefore
        // answers false instead of failing.
        lua_pushboolean(state, handle != nullptr && handle->GetKind() == AIStack::eHandleObject &&
                                   handle->GetObject() == object);
        return 1;
    }

    // Runs one chunk and returns what it recorded. The list is cleared first, so lines of an
    // earlier call never mix in, and it stays filled afterwards for tests that read aRecorded
    // directly. An error fails the test with Lua's message, yet the lines recorded before it are
    // still returned. Locals end with their chunk, which is why scripts fetch obj(i) again in the
    // next call.
    Texts Run(char const *code)
    {
        // Clearing comes before the run and not after it, so that aRecorded still holds the last
        // chunk's lines when Run has returned.
        aRecorded.clear();
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        // Drops what the chunk returned or the message of a failed one, so that the stack does not
        // grow from call to call.
        lua_settop(L, 0);
        return aRecorded;
    }

    // An object of the scene at a position, without dynamics; its index in
    // the test's object list.
    size_t AddObject(Vector3 const &at)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        pScene->AddObject(object);
        // The scene's reference is the one left after this, and the list below keeps a bare
        // pointer. Removing an object from the scene can therefore destroy it, which the tests on
        // destroyed objects rely on.
        object->Release();
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    // A square collider of side 40 at height 0.
    size_t AddFloor()
    {
        Object *object =
            ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
        object->Update(true);
        // The mesh is filed under the object's pointer before the object enters the scene, so the
        // mesh source can answer from the moment the scene knows the collider. The 20 is half of
        // the side.
        oMeshes.meshes[object] = {FakeMeshSource::Square(20.0f, 0.0f)};
        pScene->AddObject(object);
        object->Release();
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    // Null for an object without dynamics. destroyBody takes the whole controller away, so a
    // pointer kept across that call is stale; fetch it again after any script that may have
    // destroyed a body.
    DYNController *Controller(size_t i) const { return aObjects[i]->GetDYNController(); }
    Vector3 Position(size_t i) const
    {
        return aObjects[i]->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    }
    // The default frame lasts exactly one physics step, so a count of frames is a count of steps.
    // A longer dt fits several steps into one frame: 2 * kStep gives two, which the test of
    // constant forces uses.
    void Frames(int count, float dt = SceneDynamicsManager::kDefaultFixedTimeStep)
    {
        for (int i = 0; i < count; ++i)
            pScene->RunOneFrame(dt, Scene::kAnyFrame);
    }

    static inline DynamicsPackageTest *gTest = nullptr;
    lua_State *L = nullptr;
    Scene *pScene = nullptr;
    FakeMeshSource oMeshes;
    // Bare pointers without ownership. An entry stays after its object has left the scene, which
    // keeps the indices of the others stable, but the pointer may then no longer be followed
    // unless the test holds a reference of its own.
    std::vector<Object *> aObjects;
    Texts aRecorded;
};

constexpr float kStep = SceneDynamicsManager::kDefaultFixedTimeStep;

// ---------------------------------------------------------------------------
// The package table

TEST_F(DynamicsPackageTest, PackageListsItsEntriesConstantsAndSharedFunctions)
{
    ScriptAPIPackage &package = AIScriptAPI_Dynamics::GetPackage();
    EXPECT_STREQ(package.GetName(), "dynamics");
    // Fatal assertions, because the loops below index the package directly and would read past its
    // end if the counts were smaller.
    ASSERT_EQ(package.GetFunctionCount(), 113u);
    ASSERT_EQ(package.GetConstantCount(), 6u);
    // The kernel's script API lists it in its row, so games' scripts see it.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(7), &package);

    // Samples from the whole range instead of a full copy of the table. The rows also pin the
    // flag: the sampled entries up to index 102 carry 0 and those from 103 on carry 1. An entry
    // inserted in the middle shifts the later ones and shows up as a wrong name.
    struct Entry
    {
        uint32_t iIndex;
        char const *pName;
        char const *pParameters;
        char const *pResults;
        uint32_t iFlags;
    } const entries[] = {
        {0, "getBodyType", "hObject", "kType", 0},
        {7, "addCompositeBodyCapsuleGeometry", "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "bOK", 0},
        {9, "destroyBody", "hObject", "", 0},
        {32, "getAngularVelocity", "hObject, kSpace", "vx, vy, vz", 0},
        {41, "setGuardBox", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
        {61, "getLastCollisionContactObjectAt", "hObject, nContact", "hObject", 0},
        {62, "createBallJoint", "hObject, hOtherObject, sJointName", "bOK", 0},
        {67, "destroyJoint", "hObject, sJointName", "", 0},
        {88, "setHinge2JointAxis2MotorSpeedLimit", "hObject, sJointName, nSpeed", "", 0},
        {89, "setHinge2JointAxis2MotorAcceleration", "hObject, sJointName, nPower", "", 0},
        {102, "setUniversalJointAxis2AngleLimitCFM", "hObject, sJointName, nValue", "", 0},
        {103, "setCenterOfGravityOffset", "hObject, x, y, z", "", 1},
        {105, "addPonctualForce", "", "", 1},
        {108, "addConstantTorque", "", "", 1},
        {110, "getSoftness", "hObject", "nSoftness", 1},
        {112, "setHinge2JointAxis1AngleMax", "hObject, sJointName, nAngle", "", 1},
    };
    for (Entry const &e : entries) {
        ScriptAPIFunction const *f = package.GetFunctionAt(e.iIndex);
        EXPECT_STREQ(f->pName, e.pName);
        EXPECT_STREQ(f->pParameters, e.pParameters) << e.pName;
        EXPECT_STREQ(f->pResults, e.pResults) << e.pName;
        EXPECT_STREQ(f->pNote, "") << e.pName;
        EXPECT_EQ(f->iFlags, e.iFlags) << e.pName;
    }
    // Later entries are earlier functions under other names.
    uint32_t const shared[][2] = {{105, 30}, {106, 28}, {107, 31}, {108, 29}, {111, 84}, {112, 85}};
    for (auto const &pair : shared)
        EXPECT_EQ(package.GetFunctionAt(pair[0])->pFunction, package.GetFunctionAt(pair[1])->pFunction)
            << pair[0];
    // Compares each pair below 105 once, 105 * 104 / 2 = 5460 pairs in all, which catches a table
    // row wired to its neighbour's function. The range stops at 105 because that is where the
    // first of the shared functions stands.
    for (uint32_t i = 0; i < 105; ++i)
        for (uint32_t j = 0; j < i; ++j)
            ASSERT_NE(package.GetFunctionAt(i)->pFunction, package.GetFunctionAt(j)->pFunction)
                << i << " " << j;

    // The type numbers are those getBodyType returns, for example 1 for the sphere and 3 for the
    // capsule in the tests below. The axis numbers 0 to 2 are what the capsule functions take.
    char const *names[] = {"kTypeSphere", "kTypeBox", "kTypeCapsule", "kAxisX", "kAxisY", "kAxisZ"};
    float const values[] = {1, 2, 3, 0, 1, 2};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, names[i]);
        EXPECT_EQ(package.GetConstantAt(i)->iKind, ScriptAPIConstant::eKindNumber);
        EXPECT_EQ(package.GetConstantAt(i)->fNumber, values[i]);
    }
}

// A handler of a game's AI model reaches the package through the AI stack
// as the running player's scripts do: the function is there because the
// model names it.
TEST_F(DynamicsPackageTest, AHandlersScriptMakesABodyForItsObject)
{
    // The table the fixture made goes: the stack must register its own.
    lua_pushnil(L);
    lua_setglobal(L, "dynamics");
    size_t const owner = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    AIModel *model = NewModel("Crate");
    // The size -3 is expected back as 3, so the check below also shows that the script's arguments
    // arrive in order and lose their sign.
    AddHandler(model, "onRun", "", "dynamics.createBoxBody(this.getObject(), 1, 2, -3)");
    AIInstance *instance = NewInstance(model);
    ObjectWorld::Get().hObjects[aObjects[owner]] = {1, 5, true};
    // The object must be attached before the handler is called, since the script asks
    // this.getObject() for it and would otherwise have nothing to give a body to.
    instance->SetObject(aObjects[owner]);
    ASSERT_TRUE(instance->CallHandler("onRun", 0, nullptr));
    ASSERT_NE(Controller(owner), nullptr);
    EXPECT_EQ(Controller(owner)->GetBodyType(), DYNController::kBodyTypeBox);
    EXPECT_EQ(Controller(owner)->GetBoxBodySize(), Vector3(1.0f, 2.0f, 3.0f));
}

// ---------------------------------------------------------------------------
// Defaults, clamps and bits

TEST_F(DynamicsPackageTest, GettersGiveTheControllersDefaultsOrTheirOwnWithoutDynamics)
{
    AddObject(Vector3(0.0f, 0.0f, 0.0f)); // 0: gets a sphere body
    AddObject(Vector3(0.0f, 0.0f, 0.0f)); // 1: stays without dynamics
    ASSERT_EQ(Run("record(dynamics.createSphereBody(obj(0), 2))"), Texts{"true"});
    // One expectation covers a body and the other covers both an object without dynamics and a nil
    // handle, which must read alike. For getMass(h) the three recorded lines are "75", "0" and
    // "0".
    struct Case
    {
        char const *pGetter;
        char const *pWithBody;
        char const *pWithout;
    } const cases[] = {
        {"getBodyType(h)", "1", "nil"},
        {"getMass(h)", "75", "0"},
        {"isKinematic(h)", "false", "false"},
        {"getFriction(h)", "1", "0"},
        {"getBounce(h)", "0", "0"},
        {"getBounceThreshold(h)", "0", "0"},
        {"getSoftness(h)", "1e-05", "0"},
        {"getLinearDamping(h)", "0.01 0.01 0.01", "0 0 0"},
        {"getAngularDamping(h)", "0.01 0.01 0.01", "0 0 0"},
        {"getOffset(h)", "0 0 0", "0 0 0"},
        {"getLinearVelocity(h)", "0 0 0", "0 0 0"},
        {"getAngularVelocity(h, 2)", "0 0 0", "0 0 0"},
        {"getLinearSpeed(h)", "0", "0"},
        {"getLinearSpeedLimit(h)", "9999", "9999"},
        {"getAngularSpeedLimit(h)", "999", "999"},
        {"getCollisionCategoryBit(h, 0)", "true", "false"},
        {"getCollisionCategoryBit(h, 1)", "false", "false"},
        {"getCollisionMaskBit(h, 0)", "true", "false"},
        {"isIdle(h)", "false", "true"},
        {"getLastCollisionTime(h)", "0", "0"},
        {"getLastCollisionContactCount(h)", "0", "0"},
        {"getLastCollisionContactPositionAt(h, 0)", "nil nil nil", "nil nil nil"},
        {"getLastCollisionContactNormalAt(h, 0)", "nil nil nil", "nil nil nil"},
        {"getLastCollisionContactObjectAt(h, 0)", "nil", "nil"},
        {"getCenterOfGravityOffset(h)", "0 0 0", "0 0 0"},
    };
    for (Case const &c : cases) {
        // The getter text contains the name h, and the script assigns h anew before each of the
        // three calls: the object with a body, the one without dynamics, then nil. Several results
        // show as several words, so a contact that does not exist must give "nil nil nil" and not
        // a single nil.
        std::string const code = std::string("local h = obj(0) record(dynamics.") + c.pGetter + ") " +
                                 "h = obj(1) record(dynamics." + c.pGetter + ") " +
                                 "h = nil record(dynamics." + c.pGetter + ")";
        EXPECT_EQ(Run(code.c_str()), (Texts{c.pWithBody, c.pWithout, c.pWithout})) << c.pGetter;
    }
    // The other switches of a new controller: dynamics and collisions off,
    // rotations and gravity on.
    DYNController const *c = Controller(0);
    EXPECT_FALSE(c->UseDynamics());
    EXPECT_FALSE(c->UseCollisions());
    EXPECT_TRUE(c->UseRotations());
    EXPECT_TRUE(c->UseGravity());
    EXPECT_FALSE(c->UseAutoIdle());
    EXPECT_FALSE(c->UseGuardBox());
    // Getters and setters without dynamics make no controller.
    Run("local h = obj(1) dynamics.setMass(h, 3) dynamics.enableDynamics(h, true) dynamics.addForce(h, 1, 0, "
        "0) "
        "dynamics.setCollisionMaskBit(h, 2, true) dynamics.setBallJointAnchor(h, 'j', 1, 2, 3)");
    // A setter that created a controller on demand would pass unnoticed in the values above, as
    // the getters give defaults either way. Asking the object itself settles it.
    EXPECT_FALSE(aObjects[1]->HasDYNController());
}

TEST_F(DynamicsPackageTest, SettersStoreTheirClampedValues)
{
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    Run("dynamics.createSphereBody(obj(0), 1)");
    // The rows run in order on one object and their effects stay, so a new row changes the state
    // that later checks start from. The idle flag set here, for example, is still part of the
    // options compared at the end. Arguments go through Lua's own conversion: '7' counts as 7 and
    // 'heavy' as 0, while for switches a 1 is true and nil is false.
    struct Case
    {
        char const *pSet;
        char const *pGet;
        char const *pExpected;
    } const cases[] = {
        {"setMass(h, -5)", "getMass(h)", "0"},
        {"setMass(h, 12.5)", "getMass(h)", "12.5"},
        {"setMass(h, '7')", "getMass(h)", "7"},
        {"setMass(h, 'heavy')", "getMass(h)", "0"},
        {"setFriction(h, -1)", "getFriction(h)", "0"},
        {"setFriction(h, 0.25)", "getFriction(h)", "0.25"},
        {"setBounce(h, -2)", "getBounce(h)", "0"},
        {"setBounce(h, 1.5)", "getBounce(h)", "1.5"},
        {"setBounceThreshold(h, -1)", "getBounceThreshold(h)", "0"},
        {"setSoftness(h, -1)", "getSoftness(h)", "0"},
        {"setSoftness(h, 0.5)", "getSoftness(h)", "0.5"},
        {"setLinearDamping(h, -1)", "getLinearDamping(h)", "0 0 0"},
        {"setLinearDamping(h, 0.5)", "getLinearDamping(h)", "0.5 0.5 0.5"},
        {"setLinearDampingEx(h, 1, -1, 2)", "getLinearDamping(h)", "1 0 2"},
        {"setAngularDamping(h, 3)", "getAngularDamping(h)", "3 3 3"},
        {"setAngularDampingEx(h, -4, 5, 0)", "getAngularDamping(h)", "0 5 0"},
        {"setAngularSpeedLimit(h, -3)", "getAngularSpeedLimit(h)", "0"},
        {"setAngularSpeedLimit(h, 20)", "getAngularSpeedLimit(h)", "20"},
        {"setLinearSpeedLimit(h, -3)", "getLinearSpeedLimit(h)", "0"},
        {"setOffset(h, 1, -2, 3)", "getOffset(h)", "1 -2 3"},
        {"setKinematic(h, 1)", "isKinematic(h)", "true"},
        {"setKinematic(h, nil)", "isKinematic(h)", "false"},
        {"setIdle(h, true)", "isIdle(h)", "true"},
        {"setCenterOfGravityOffset(h, 1, 2, 3)", "getCenterOfGravityOffset(h)", "0 0 0"},
        {"setLinearVelocity(h, 3, 4, 0)", "getLinearSpeed(h)", "5"},
    };
    for (Case const &c : cases) {
        // Setter and getter run in one chunk with no frame between them, so the getter must report
        // the stored value at once and no simulation step can alter it. The speed row shows a
        // derived value: a velocity of (3, 4, 0) reads back as 5.
        std::string const code =
            std::string("local h = obj(0) dynamics.") + c.pSet + " record(dynamics." + c.pGet + ")";
        EXPECT_EQ(Run(code.c_str()), Texts{c.pExpected}) << c.pSet;
    }

    // The largest float as a mass turns the body kinematic and keeps the
    // mass; any other mass turns it back.
    EXPECT_EQ(Run("local h = obj(0) dynamics.setMass(h, 20) dynamics.setMass(h, 3.4028235e38) "
                  "record(dynamics.getMass(h), dynamics.isKinematic(h)) "
                  "dynamics.setMass(h, 10) record(dynamics.getMass(h), dynamics.isKinematic(h))"),
              (Texts{"20 true", "10 false"}));

    // Values without a clamp are stored as given.
    Run("local h = obj(0) dynamics.setAutoIdleLinearThreshold(h, -1) dynamics.setAutoIdleAngularThreshold(h, "
        "-2) "
        "dynamics.setAutoIdleTime(h, -3) dynamics.setGuardBox(h, 5, 6, 7, -1, -2, -3) "
        "dynamics.enableGuardBox(h, true) dynamics.enableAutoIdle(h, true) dynamics.enableGravity(h, false) "
        "dynamics.enableRotations(h, false) dynamics.enableDynamics(h, true) dynamics.enableCollisions(h, "
        "0)");
    DYNController const *c = Controller(0);
    EXPECT_EQ(c->GetAutoIdleLinearThreshold(), -1.0f);
    EXPECT_EQ(c->GetAutoIdleAngularThreshold(), -2.0f);
    EXPECT_EQ(c->GetAutoIdleTime(), -3.0f);
    // The corners come back exactly as given although each minimum lies above its maximum. The box
    // is neither sorted nor refused.
    EXPECT_EQ(c->GetGuardBox().GetMin(), Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(c->GetGuardBox().GetMax(), Vector3(-1.0f, -2.0f, -3.0f));
    // The full set of switches after everything above. Gravity and rotations, on in a new
    // controller, were turned off; the kinematic switch went with the mass of 10; idle remains
    // from the table. Collisions are on although the script passed 0, because in Lua only nil and
    // false count as false.
    EXPECT_EQ(c->GetOptions(), DYNController::kOptionGuardBox | DYNController::kOptionAutoIdle |
                                   DYNController::kOptionDynamics | DYNController::kOptionCollisions |
                                   DYNController::kOptionIdle);
}

TEST_F(DynamicsPackageTest, CollisionBitNumbersKeepTheirLowFiveBits)
{
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    Run("dynamics.createSphereBody(obj(0), 1)");
    // Each row expects the state left by all rows before it, starting from 0x0001 for both fields,
    // so the order must not change. The number is cut to a whole one and keeps its low five bits:
    // 35 is 32 + 3 and clears bit 3, turning 0x0008 into 0, and 15.9 sets bit 15, giving 0x8000.
    // Results from 16 to 31 have no place in 16 bits and change nothing.
    struct Case
    {
        char const *pCall;
        uint16_t iCategory;
        uint16_t iMask;
    } const cases[] = {
        {"setCollisionCategoryBit(h, 3, true)", 0x0009, 0x0001},
        {"setCollisionCategoryBit(h, 0, false)", 0x0008, 0x0001},
        {"setCollisionCategoryBit(h, 35, false)", 0x0000, 0x0001}, // 35 is bit 3
        {"setCollisionCategoryBit(h, 15.9, 1)", 0x8000, 0x0001},
        {"setCollisionCategoryBit(h, 20, true)", 0x8000, 0x0001}, // no bit
        {"setCollisionCategoryBit(h, -1, true)", 0x8000, 0x0001}, // 31: no bit
        {"setCollisionMaskBit(h, 33, true)", 0x8000, 0x0003},
        {"setCollisionMaskBit(h, 0, nil)", 0x8000, 0x0002},
        {"setCollisionMaskBit(h, 16, true)", 0x8000, 0x0002},
    };
    for (Case const &c : cases) {
        Run((std::string("local h = obj(0) dynamics.") + c.pCall).c_str());
        EXPECT_EQ(Controller(0)->GetCollisionCategory().GetBits(), c.iCategory) << c.pCall;
        EXPECT_EQ(Controller(0)->GetCollisionMask().GetBits(), c.iMask) << c.pCall;
    }
    // Reading folds the number in the same way as writing: 47 is 32 + 15 and finds the category
    // bit set above, 33 is 32 + 1 and finds mask bit 1. Number 20 has no bit and reads false.
    EXPECT_EQ(Run("local h = obj(0) record(dynamics.getCollisionCategoryBit(h, 15), "
                  "dynamics.getCollisionCategoryBit(h, 47), dynamics.getCollisionCategoryBit(h, 20), "
                  "dynamics.getCollisionMaskBit(h, 1), dynamics.getCollisionMaskBit(h, 33), "
                  "dynamics.getCollisionMaskBit(h, 0))"),
              Texts{"true true false true true false"});
}

TEST_F(DynamicsPackageTest, BodyEntriesMakeTheControllerAndCompositePartsNeedTheirBody)
{
    size_t const a = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    size_t const b = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    // Without an object nothing is made; the composite parts make no
    // controller.
    EXPECT_EQ(Run("record(dynamics.createSphereBody(nil, 1), dynamics.createBoxBody(), "
                  "dynamics.createCapsuleBody(nil, 1, 1, 0), dynamics.createCompositeBody(nil)) "
                  "local h = obj(1) record(dynamics.addCompositeBodySphereGeometry(h, 1, 0, 0, 0), "
                  "dynamics.addCompositeBodyBoxGeometry(h, 1, 1, 1, 0, 0, 0), "
                  "dynamics.addCompositeBodyCapsuleGeometry(h, 1, 1, 0, 0, 0, 0), "
                  "dynamics.finalizeCompositeBody(h))"),
              (Texts{"false false false false", "false false false false"}));
    // The four composite calls each answered false, and none may have left an empty controller
    // behind as a side effect.
    EXPECT_FALSE(aObjects[b]->HasDYNController());

    // A capsule keeps the low 8 bits of its axis and absolute sizes.
    EXPECT_EQ(
        Run("local h = obj(0) record(dynamics.createCapsuleBody(h, -0.5, -2, 258), dynamics.getBodyType(h))"),
        Texts{"true 3"});
    // The negative sizes come back positive, and the axis 258 is 256 + 2, so its low 8 bits leave
    // 2. The part added below uses 513, which is 2 * 256 + 1 and leaves axis 1.
    EXPECT_EQ(Controller(a)->GetCapsuleBodyRadius(), 0.5f);
    EXPECT_EQ(Controller(a)->GetCapsuleBodyLength(), 2.0f);
    EXPECT_EQ(Controller(a)->GetCapsuleBodyAxis(), 2);
    // Parts go to composite bodies only; the end needs a part.
    EXPECT_EQ(Run("local h = obj(0) record(dynamics.addCompositeBodyBoxGeometry(h, 1, 1, 1, 0, 0, 0)) "
                  "record(dynamics.createCompositeBody(h), dynamics.getBodyType(h), "
                  "dynamics.finalizeCompositeBody(h)) "
                  "record(dynamics.addCompositeBodyBoxGeometry(h, -1, 2, 1, 0, 0.5, 0), "
                  "dynamics.addCompositeBodySphereGeometry(h, -0.5, 0, -1, 0), "
                  "dynamics.addCompositeBodyCapsuleGeometry(h, 0.25, -1, 513, 1, 0, 0), "
                  "dynamics.finalizeCompositeBody(h))"),
              (Texts{"false", "true 4 false", "true true true true"}));
    // Parts are indexed in the order they were added: box 0, sphere 1, capsule 2. The count is
    // asserted first because the reads below rely on those indices. The refused box from before
    // createCompositeBody must not be among them.
    ASSERT_EQ(Controller(a)->GetCompositeBodyGeomCount(), 3u);
    EXPECT_EQ(Controller(a)->GetCompositeBodyBoxGeomSizeAt(0), Vector3(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(Controller(a)->GetCompositeBodyGeomOffsetAt(0), Vector3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(Controller(a)->GetCompositeBodySphereGeomRadiusAt(1), 0.5f);
    EXPECT_EQ(Controller(a)->GetCompositeBodyCapsuleGeomLengthAt(2), 1.0f);
    EXPECT_EQ(Controller(a)->GetCompositeBodyCapsuleGeomAxisAt(2), 1);
    Frames(1);
    EXPECT_TRUE(Controller(a)->HasBody());

    // destroyBody takes the whole controller: a new body starts from the
    // defaults.
    EXPECT_EQ(Run("local h = obj(0) dynamics.setMass(h, 3) dynamics.destroyBody(h) "
                  "record(dynamics.getMass(h), dynamics.isIdle(h), dynamics.getBodyType(h)) "
                  "dynamics.createSphereBody(h, 1) record(dynamics.getMass(h))"),
              (Texts{"0 true nil", "75"}));
}

// ---------------------------------------------------------------------------
// Motion on real ODE

TEST_F(DynamicsPackageTest, AFallingSphereReportsTheFramesContactsWithTheFloor)
{
    size_t const floor = AddFloor();
    // The ball's lower edge starts 0.5 above the floor, so the fall takes about sqrt(2 * 0.5 /
    // 9.81) = 0.32 seconds. Ten steps end well before that, and the 120 that follow leave time to
    // settle.
    size_t const ball = AddObject(Vector3(0.0f, 1.0f, 0.0f));
    Run("local h = obj(1) dynamics.createSphereBody(h, 0.5) dynamics.enableDynamics(h, true) "
        "dynamics.enableCollisions(h, true)");
    // In free fall no contact is made.
    Frames(10);
    EXPECT_EQ(Run("record(dynamics.getLastCollisionContactCount(obj(1)))"), Texts{"0"});
    // The value is the time since the last contact, not the moment of it: it grows while nothing
    // touches and reads 0 in a frame with a contact. The bound of nine steps out of ten leaves one
    // step of room for when counting starts.
    EXPECT_GT(Controller(ball)->GetLastCollisionTime(), 9 * kStep);
    Frames(120);
    // At rest the centre stands one radius above the floor; the tolerance leaves room for the
    // small depth to which ODE lets contacts sink.
    EXPECT_NEAR(Position(ball).y, 0.5f, 0.01f);
    // The script brings its own abs, so it does not need the math library in the Lua state. The
    // contact normal is compared by size, since it may point up or down the Y axis. The last
    // record asks for the indices -1 and n, just outside the valid range 0 to n - 1, and must give
    // one nil for the object and three for the position.
    Texts const seen = Run("local math = {abs = function(v) if v < 0 then return -v end return v end} "
                           "local h = obj(1) local n = dynamics.getLastCollisionContactCount(h) "
                           "record(n > 0, dynamics.getLastCollisionTime(h)) "
                           "for i = 0, n - 1 do "
                           "  local x, y, z = dynamics.getLastCollisionContactPositionAt(h, i) "
                           "  local nx, ny, nz = dynamics.getLastCollisionContactNormalAt(h, i) "
                           "  record(math.abs(y) < 0.01, math.abs(nx) < 1e-3 and math.abs(nz) < 1e-3, "
                           "         math.abs(math.abs(ny) - 1) < 1e-3, "
                           "same(dynamics.getLastCollisionContactObjectAt(h, i), 0)) "
                           "end "
                           "record(dynamics.getLastCollisionContactObjectAt(h, -1), "
                           "       dynamics.getLastCollisionContactPositionAt(h, n))");
    // Three lines are the least: the summary, one contact and the check outside the range. With
    // fewer, the loop below would pass without having looked at a contact.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "true 0");
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i], "true true true true");
    EXPECT_EQ(seen.back(), "nil nil nil nil");
    (void)floor;

    // The contacts go with the frame: the ball lifted off touches nothing.
    Run("dynamics.setLinearVelocity(obj(1), 0, 10, 0)");
    Frames(5);
    EXPECT_EQ(Run("record(dynamics.getLastCollisionContactCount(obj(1)))"), Texts{"0"});
}

TEST_F(DynamicsPackageTest, AnImpulseRaisesTheVelocityByItsAmountOverTheMassInTheNextStep)
{
    // The object starts at height 10 and damping is set to 0, so gravity and the impulse are the
    // only things that change the velocity and the expected differences are exact to rounding.
    AddObject(Vector3(0.0f, 10.0f, 0.0f));
    Run("local h = obj(0) dynamics.createSphereBody(h, 0.5) dynamics.setMass(h, 4) "
        "dynamics.setLinearDamping(h, 0) "
        "dynamics.enableDynamics(h, true)");
    Frames(1);
    Run("dynamics.addLinearImpulse(obj(0), 0, 4, 0, 0)");
    // Read after the impulse was asked for but before the step. The difference checked below
    // contains the full +1, so the impulse is kept until the next step and does not touch the
    // velocity at once. With mass 4, an impulse of 4 gives 4 / 4 = 1.
    float const before = Controller(0)->GetLinearVelocity().y;
    Frames(1);
    // One step: +1 from the impulse, -g dt from gravity.
    EXPECT_NEAR(Controller(0)->GetLinearVelocity().y - before, 1.0f - 9.81f * kStep, 1e-4f);
    // An impulse acts in one step only.
    float const after = Controller(0)->GetLinearVelocity().y;
    Frames(1);
    EXPECT_NEAR(Controller(0)->GetLinearVelocity().y - after, -9.81f * kStep, 1e-4f);

    // A zero vector in local space adds nothing; kSpace 5 is global.
    Run("local h = obj(0) dynamics.enableGravity(h, false) dynamics.setLinearVelocity(h, 0, 0, 0) "
        "dynamics.addLinearImpulse(h, 0, 0, 0, 2) dynamics.addPonctualForce(h, 8, 0, 0, 5)");
    Frames(1);
    // The 8 changes the velocity by 8 / 4 = 2 in a single step, without a factor of kStep. The
    // entry thus acts as an impulse, in keeping with its being a second name of an earlier
    // function.
    Vector3 const v = Controller(0)->GetLinearVelocity();
    EXPECT_NEAR(v.x, 2.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
}

TEST_F(DynamicsPackageTest, ForcesAndVelocitiesConvertBetweenTheObjectsSpaceAndGlobalSpace)
{
    size_t const box = AddObject(Vector3(0.0f, 5.0f, 0.0f));
    Quaternion turn;
    // The angle is in radians. The object's X axis becomes about (0.878, 0.479, 0) and its Y axis
    // about (-0.479, 0.878, 0).
    turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    aObjects[box]->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    aObjects[box]->Update(true);
    Vector3 const xAxis = aObjects[box]->GetTransform().GetXAxis(Transform::kSpaceGlobal);
    Vector3 const yAxis = aObjects[box]->GetTransform().GetYAxis(Transform::kSpaceGlobal);
    // Guards the test itself. Were the turn lost, local and global space would be the same and the
    // checks below would pass without proving a conversion.
    ASSERT_GT(std::fabs(xAxis.y), 0.3f);
    // With rotations disabled the impulse cannot turn the box, so the axes read above stay valid
    // for the whole test. Mass 2 makes the impulse of 2 below a velocity of exactly 1.
    Run("local h = obj(0) dynamics.createBoxBody(h, 1, 1, 1) dynamics.setMass(h, 2) "
        "dynamics.setLinearDamping(h, 0) dynamics.enableGravity(h, false) dynamics.enableRotations(h, false) "
        "dynamics.enableDynamics(h, true)");
    Frames(1);

    // An impulse along local X moves the body along the object's X axis.
    Run("dynamics.addLinearImpulse(obj(0), 2, 0, 0, 2)");
    Frames(1);
    Vector3 const v = Controller(box)->GetLinearVelocity();
    EXPECT_NEAR(v.x, xAxis.x, 1e-4f);
    EXPECT_NEAR(v.y, xAxis.y, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // Read back in local space it is (1, 0, 0); in global space or any
    // other, as it is; without a parent, parent space is global space.
    Texts const read =
        Run("local h = obj(0) record(dynamics.getLinearVelocity(h, 2)) "
            "record(dynamics.getLinearVelocity(h, 0)) record(dynamics.getLinearVelocity(h, 1))");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], "1 0 0");
    // Built with the same number format as record uses, so the texts can be compared as they are.
    // The plain 0 for z relies on record writing rounding noise as 0.
    char global[64];
    std::snprintf(global, sizeof(global), "%.6g %.6g 0", double(v.x), double(v.y));
    EXPECT_EQ(read[1], global);
    EXPECT_EQ(read[2], global);

    // A velocity set in a space reads back the same in that space at once.
    EXPECT_EQ(Run("local h = obj(0) dynamics.setLinearVelocity(h, 0, 3, 0, 2) "
                  "record(dynamics.getLinearVelocity(h, 2)) "
                  "dynamics.setAngularVelocity(h, 0, 0, 2, 2) record(dynamics.getAngularVelocity(h, 2))"),
              (Texts{"0 3 0", "0 0 2"}));
    // No frame has run since the setter, so this is the stored global velocity. Local (0, 3, 0)
    // becomes three times the object's Y axis, about (-1.44, 2.63, 0).
    Vector3 const set = Controller(box)->GetLinearVelocity();
    EXPECT_NEAR(set.x, 3.0f * yAxis.x, 1e-5f);
    EXPECT_NEAR(set.y, 3.0f * yAxis.y, 1e-5f);

    // A constant force in local space acts during the frame it is added in:
    // two steps of F/m each.
    Run("local h = obj(0) dynamics.setLinearVelocity(h, 0, 0, 0) dynamics.setAngularVelocity(h, 0, 0, 0)");
    Frames(1);
    Run("dynamics.addForce(obj(0), 0, 4, 0, 2)");
    Frames(1, 2.0f * kStep);
    Vector3 const pushed = Controller(box)->GetLinearVelocity();
    // The force 4 on mass 2 adds 2 * kStep in each of the two steps, 4 * kStep together. A force
    // cleared after the first step would give half of that.
    EXPECT_NEAR(pushed.x, 4.0f * kStep * yAxis.x, 1e-4f);
    EXPECT_NEAR(pushed.y, 4.0f * kStep * yAxis.y, 1e-4f);
    // One more frame without a new call leaves the velocity as it was, which shows that the force
    // does not last beyond the frame it was added for. A script that wants a steady push has to
    // add it every frame.
    Frames(1);
    EXPECT_NEAR(Controller(box)->GetLinearVelocity().y, pushed.y, 1e-5f);
}

// ---------------------------------------------------------------------------
// Joints

TEST_F(DynamicsPackageTest, JointCreationFollowsEachKindsRuleForTheOtherObject)
{
    AddObject(Vector3(0.0f, 0.0f, 0.0f)); // 0: body
    AddObject(Vector3(2.0f, 0.0f, 0.0f)); // 1: body
    AddObject(Vector3(0.0f, 3.0f, 0.0f)); // 2: no dynamics
    AddObject(Vector3(0.0f, 0.0f, 4.0f)); // 3: dynamics without a body
    Run("dynamics.createSphereBody(obj(0), 0.5) dynamics.createSphereBody(obj(1), 0.5)");
    // This gives the object a controller with no body type, a state apart from having no dynamics
    // at all. It is accepted as the other object of a universal joint but fails as the first
    // object of a joint.
    ASSERT_TRUE(aObjects[3]->CreateDYNController());
    // The kinds differ in how they treat the second object. An object without dynamics turns a
    // ball joint into one to the world, is kept as the partner by slider and hinge, and is refused
    // by hinge 2, which also takes no nil. In the kinds tried with it, joining an object to itself
    // fails. For rows that fail, the last column is not read.
    struct Case
    {
        char const *pCreate;
        char const *pOther; // Lua expression
        bool bMade;
        int iOtherInRecord; // -1: the world
    } const cases[] = {
        {"createBallJoint", "obj(1)", true, 1},      {"createBallJoint", "obj(2)", true, -1},
        {"createBallJoint", "nil", true, -1},        {"createBallJoint", "obj(0)", false, 0},
        {"createSliderJoint", "obj(2)", true, 2},    {"createSliderJoint", "nil", true, -1},
        {"createSliderJoint", "obj(0)", false, 0},   {"createHingeJoint", "obj(2)", true, 2},
        {"createHingeJoint", "'text'", true, -1},    {"createHingeJoint", "obj(0)", false, 0},
        {"createHinge2Joint", "obj(1)", true, 1},    {"createHinge2Joint", "obj(2)", false, 0},
        {"createHinge2Joint", "nil", false, 0},      {"createHinge2Joint", "obj(0)", false, 0},
        {"createUniversalJoint", "obj(3)", true, 3}, {"createUniversalJoint", "nil", true, -1},
    };
    int name = 0;
    for (Case const &c : cases) {
        // Every row gets a fresh name, "j0" to "j15", so a refusal can come from the objects alone
        // and never from a name already in use.
        std::string const key = "j" + std::to_string(name++);
        std::string const code =
            std::string("record(dynamics.") + c.pCreate + "(obj(0), " + c.pOther + ", '" + key + "'))";
        EXPECT_EQ(Run(code.c_str()), Texts{c.bMade ? "true" : "false"}) << code;
        // Joints are filed under the CRC-32 of their name, so C++ code must hash the same text to
        // find one. Null means that the refused call left no record either.
        DYNController::Joint const *joint = Controller(0)->GetJoint(Crc32::Compute(key.c_str(), 0));
        ASSERT_EQ(joint != nullptr, c.bMade) << code;
        if (joint != nullptr) {
            Object const *other = c.iOtherInRecord < 0 ? nullptr : aObjects[size_t(c.iOtherInRecord)];
            EXPECT_EQ(joint->pOther, other) << code;
        }
    }

    // No first object, a first object without dynamics or without a body.
    EXPECT_EQ(Run("record(dynamics.createBallJoint(nil, obj(1), 'x'), dynamics.createHingeJoint(obj(2), "
                  "obj(1), 'x'), "
                  "dynamics.createHingeJoint(obj(3), obj(1), 'x'))"),
              Texts{"false false false"});
    EXPECT_FALSE(aObjects[2]->HasDYNController());

    // A name is a key per object: the same name on the object fails whatever
    // the kind, on another object it is new; the name 5 is "5"; no name is
    // the empty name.
    EXPECT_EQ(Run("record(dynamics.createHingeJoint(obj(0), nil, 'j0'), dynamics.createBallJoint(obj(1), "
                  "nil, 'j0'), "
                  "dynamics.createBallJoint(obj(0), nil, 5), dynamics.createSliderJoint(obj(0), nil, '5'), "
                  "dynamics.createBallJoint(obj(0), nil), dynamics.createBallJoint(obj(0), nil, ''), "
                  "dynamics.createBallJoint(obj(0), nil, {}))"),
              Texts{"false true true false true false false"});
    EXPECT_NE(Controller(0)->GetJoint(0), nullptr);
    // destroyJoint frees the name; an unknown name changes nothing.
    uint32_t const count = Controller(0)->GetJointCount();
    EXPECT_EQ(
        Run("dynamics.destroyJoint(obj(0), 'unknown') dynamics.destroyJoint(obj(2), 'j0') "
            "dynamics.destroyJoint(obj(0), 'j0') record(dynamics.createHinge2Joint(obj(0), obj(1), 'j0'))"),
        Texts{"true"});
    // One joint was removed and one made, so the count is back where it was. The unknown name and
    // the object without dynamics must not have taken anything away.
    EXPECT_EQ(Controller(0)->GetJointCount(), count);
    // The first table row made "j0" a ball joint. Finding hinge 2 here shows that the name now
    // belongs to a new joint and not to the old record.
    EXPECT_EQ(Controller(0)->GetJoint(Crc32::Compute("j0", 0))->iType, DYNController::kJointTypeHinge2);
}

TEST_F(DynamicsPackageTest, JointSettersConvertUnitsAndStoreOnlyOnTheirKind)
{
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    Run("local h = obj(0) dynamics.createSphereBody(h, 0.5) dynamics.createHingeJoint(h, nil, 'h') "
        "dynamics.createSphereBody(obj(1), 0.5) "
        "dynamics.createSliderJoint(h, nil, 's') dynamics.createHinge2Joint(h, obj(1), 'w') "
        "dynamics.createUniversalJoint(h, nil, 'u')");
    // Reads a raw slot of the joint's parameters. The slots are numbered per kind, so the lower
    // limit lies at 6 for a hinge but at 3 for a slider. The joint must exist, as the result of
    // GetJoint is followed without a test.
    auto stored = [this](char const *name, uint32_t at) {
        return Controller(0)->GetJoint(Crc32::Compute(name, 0))->aParameters[at];
    };
    float const pi = 3.1415927f;
    // Angles arrive in degrees and are stored in radians within pi on either side: 270 would be
    // 4.71 and becomes pi. ERP and CFM are held between 0 and 1, so 7 is stored as 1 and -2 as 0.
    // Slider extensions pass unchanged. The motor speed is converted but not limited to pi, as
    // -360 shows, and a negative motor acceleration becomes 0.
    struct Case
    {
        char const *pCall;
        char const *pJoint;
        uint32_t iAt;
        float fStored;
    } const cases[] = {
        {"setHingeJointAxisAngleLimitMin(h, 'h', 270)", "h", 6, pi},
        {"setHingeJointAxisAngleLimitMin(h, 'h', -400)", "h", 6, -pi},
        {"setHingeJointAxisAngleLimitMax(h, 'h', 90)", "h", 7, 90.0f * 0.017453292f},
        {"setHingeJointAxisAngleLimitERP(h, 'h', 0.2)", "h", 8, 0.2f},
        {"setHingeJointAxisAngleLimitCFM(h, 'h', 7)", "h", 9, 1.0f},
        {"setSliderJointAxisExtensionLimitMin(h, 's', -40)", "s", 3, -40.0f},
        {"setSliderJointAxisExtensionLimitMax(h, 's', 400)", "s", 4, 400.0f},
        {"setSliderJointAxisExtensionLimitERP(h, 's', 1.5)", "s", 5, 1.0f},
        {"setSliderJointAxisExtensionLimitERP(h, 's', -2)", "s", 5, 0.0f},
        {"setSliderJointAxisExtensionLimitCFM(h, 's', 0.3)", "s", 6, 0.3f},
        {"setSliderJointAxisExtensionLimitBounce(h, 's', 0.5)", "s", 7, 0.5f},
        {"setHinge2JointAxis1AngleLimitMin(h, 'w', -30)", "w", 11, -30.0f * 0.017453292f},
        {"setHinge2JointAxis1AngleMax(h, 'w', 30)", "w", 12, 30.0f * 0.017453292f},
        {"setHinge2JointAxis1AngleMin(h, 'w', -200)", "w", 11, -pi},
        {"setHinge2JointAxis1AngleLimitERP(h, 'w', 0.9)", "w", 13, 0.9f},
        {"setHinge2JointAxis1AngleLimitCFM(h, 'w', -1)", "w", 14, 0.0f},
        {"setHinge2JointAxis2MotorSpeedLimit(h, 'w', -360)", "w", 15, -360.0f * 0.017453292f},
        {"setHinge2JointAxis2MotorAcceleration(h, 'w', 100)", "w", 16, 100.0f * 0.017453292f},
        {"setHinge2JointAxis2MotorAcceleration(h, 'w', -5)", "w", 16, 0.0f},
        {"setHinge2JointAxis1SuspensionERP(h, 'w', 0.7)", "w", 9, 0.7f},
        {"setHinge2JointAxis1SuspensionCFM(h, 'w', 2)", "w", 10, 1.0f},
        {"setUniversalJointAxis1AngleLimitMin(h, 'u', -45)", "u", 9, -45.0f * 0.017453292f},
        {"setUniversalJointAxis1AngleLimitMax(h, 'u', 45)", "u", 10, 45.0f * 0.017453292f},
        {"setUniversalJointAxis1AngleLimitERP(h, 'u', 0.1)", "u", 11, 0.1f},
        {"setUniversalJointAxis1AngleLimitCFM(h, 'u', 0.05)", "u", 12, 0.05f},
        {"setUniversalJointAxis2AngleLimitMin(h, 'u', -1000)", "u", 13, -pi},
        {"setUniversalJointAxis2AngleLimitMax(h, 'u', 10)", "u", 14, 10.0f * 0.017453292f},
        {"setUniversalJointAxis2AngleLimitERP(h, 'u', 3)", "u", 15, 1.0f},
        {"setUniversalJointAxis2AngleLimitCFM(h, 'u', 0.4)", "u", 16, 0.4f},
        // Another kind's setter changes nothing.
        {"setSliderJointAxisExtensionLimitMin(h, 'h', 9)", "h", 3, 0.0f},
        {"setHingeJointAxisAngleLimitERP(h, 'u', 0.75)", "u", 8, 0.0f},
        {"setUniversalJointAxis1AngleLimitMin(h, 'w', 10)", "w", 9, 0.7f},
    };
    // The rows must stay in order, because their values remain in the joints. The last one expects
    // slot 9 of 'w' to hold the 0.7 that the suspension row wrote, which proves that a universal
    // setter leaves a hinge 2 joint alone.
    for (Case const &c : cases) {
        Run((std::string("local h = obj(0) dynamics.") + c.pCall).c_str());
        EXPECT_FLOAT_EQ(stored(c.pJoint, c.iAt), c.fStored) << c.pCall;
    }

    // Vectors: a zero axis is refused, anchors may be anything finite.
    Run("local h = obj(0) dynamics.setHingeJointAxis(h, 'h', 0, 0, 0) dynamics.setSliderJointAxis(h, 's', 0, "
        "0, 2, 2) "
        "dynamics.setHinge2JointAxis2(h, 'w', 0, 0, 0, 2) dynamics.setBallJointAnchor(h, 'h', 5, 5, 5) "
        "dynamics.setHingeJointAnchor(h, 'h', 0, 0, 0) dynamics.setUniversalJointAxis2(h, 'u', 0, 0, 1/0)");
    DYNController const *c = Controller(0);
    uint32_t index = 0;
    // The vector getters take an index and not a name, so the joint is searched by its hashed
    // name. An unknown name gives the joint count, which is not a valid index.
    auto indexOf = [c, &index](char const *name) {
        for (index = 0; index < c->GetJointCount(); ++index)
            if (c->GetJointIDAt(index) == Crc32::Compute(name, 0))
                return index;
        return index;
    };
    // Refused values leave the defaults standing: the hinge axis keeps (0, 1, 0) after the zero
    // vector, and the second universal axis keeps (1, 0, 0) after an infinite one. The anchor (5,
    // 5, 5) went to a ball setter and missed the hinge. The slider axis keeps its length of 2, so
    // axes are not normalized when stored.
    EXPECT_EQ(c->GetHingeJointAxisAt(indexOf("h")), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(c->GetHingeJointAnchorAt(indexOf("h")), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c->GetSliderJointAxisAt(indexOf("s")), Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(c->GetHinge2JointAxis2At(indexOf("w")), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(c->GetUniversalJointAxis2At(indexOf("u")), Vector3(1.0f, 0.0f, 0.0f));
}

// Every anchor and axis setter writes its own vector, and only that one. The
// object stands at (1, 2, 3) unturned: a global anchor is stored less that
// translation, a global axis as given. All are set first and read after, so a
// setter writing another vector leaves its own at the default.
TEST_F(DynamicsPackageTest, EveryJointVectorSetterReachesItsOwnAnchorOrAxis)
{
    AddObject(Vector3(1.0f, 2.0f, 3.0f));
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    AddObject(Vector3(0.0f, 0.0f, 0.0f));
    Run("local h = obj(0) dynamics.createSphereBody(h, 0.5) dynamics.createSphereBody(obj(1), 0.5) "
        "dynamics.createBallJoint(h, nil, 'b') dynamics.createHingeJoint(h, nil, 'h') "
        "dynamics.createSliderJoint(h, nil, 's') dynamics.createHinge2Joint(h, obj(1), 'w') "
        "dynamics.createUniversalJoint(h, nil, 'u')");
    using Getter = Vector3 (DYNController::*)(uint32_t) const;
    // The getter is part of the row as a pointer to member, so one loop can check ten different
    // vectors. In the first row the global anchor (4, 6, 8) less the position (1, 2, 3) leaves (3,
    // 4, 5), while the axis (0, 0, 3) is expected unchanged because the object is not turned.
    struct Case
    {
        char const *pCall;
        char const *pJoint;
        Getter get;
        Vector3 vStored;
    } const cases[] = {
        {"setBallJointAnchor(h, 'b', 4, 6, 8)", "b", &DYNController::GetBallJointAnchorAt, Vector3(3, 4, 5)},
        {"setHingeJointAnchor(h, 'h', 5, 5, 5)", "h", &DYNController::GetHingeJointAnchorAt,
         Vector3(4, 3, 2)},
        {"setHingeJointAxis(h, 'h', 0, 0, 3)", "h", &DYNController::GetHingeJointAxisAt, Vector3(0, 0, 3)},
        {"setSliderJointAxis(h, 's', 0, 4, 0)", "s", &DYNController::GetSliderJointAxisAt, Vector3(0, 4, 0)},
        {"setHinge2JointAnchor(h, 'w', 2, 2, 2)", "w", &DYNController::GetHinge2JointAnchorAt,
         Vector3(1, 0, -1)},
        {"setHinge2JointAxis1(h, 'w', 0, 0, 5)", "w", &DYNController::GetHinge2JointAxis1At,
         Vector3(0, 0, 5)},
        {"setHinge2JointAxis2(h, 'w', 0, 6, 0)", "w", &DYNController::GetHinge2JointAxis2At,
         Vector3(0, 6, 0)},
        {"setUniversalJointAnchor(h, 'u', 7, 2, 3)", "u", &DYNController::GetUniversalJointAnchorAt,
         Vector3(6, 0, 0)},
        {"setUniversalJointAxis1(h, 'u', 0, 7, 0)", "u", &DYNController::GetUniversalJointAxis1At,
         Vector3(0, 7, 0)},
        {"setUniversalJointAxis2(h, 'u', 0, 0, 8)", "u", &DYNController::GetUniversalJointAxis2At,
         Vector3(0, 0, 8)},
    };
    // Each setter gives no result, also on an object without dynamics.
    for (Case const &c : cases)
        EXPECT_EQ(
            Run((std::string("local h = obj(0) record(select('#', dynamics.") + c.pCall + "))").c_str()),
            Texts{"0"});
    // select('#', ...) counts the results, which tells no result apart from a nil that record
    // would write out. The object without dynamics must give the same count as one with a joint.
    EXPECT_EQ(Run("record(select('#', dynamics.setHinge2JointAnchor(obj(2), 'w', 1, 2, 3)))"), Texts{"0"});
    DYNController const *controller = Controller(0);
    for (Case const &c : cases) {
        uint32_t index = 0;
        while (index < controller->GetJointCount() &&
               controller->GetJointIDAt(index) != Crc32::Compute(c.pJoint, 0))
            ++index;
        // Stops before a missing joint's index is handed to the getter, since the search ends at
        // the count when no name matches.
        ASSERT_LT(index, controller->GetJointCount()) << c.pJoint;
        Vector3 const stored = (controller->*c.get)(index);
        EXPECT_TRUE(stored.IsEqualTo(c.vStored, 1e-5f))
            << c.pCall << ": " << stored.x << " " << stored.y << " " << stored.z;
    }
}

TEST_F(DynamicsPackageTest, AnchorsAndAxesReachTheWorldFromTheirSpace)
{
    // The object is moved and turned, so that each space leads to a different point in the world
    // and a mix-up cannot cancel out.
    size_t const a = AddObject(Vector3(1.0f, 2.0f, 3.0f));
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.7f);
    aObjects[a]->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    aObjects[a]->Update(true);
    Transform const &transform = aObjects[a]->GetTransform();
    Vector3 const xAxis = transform.GetXAxis(Transform::kSpaceGlobal);
    Vector3 const zAxis = transform.GetZAxis(Transform::kSpaceGlobal);
    // kSpace missing or 0: global; 1: the parent's (global here, no parent);
    // 2 and 7: local.
    Run("local h = obj(0) dynamics.createBoxBody(h, 1, 1, 1) "
        "dynamics.createHingeJoint(h, nil, 'g') dynamics.setHingeJointAnchor(h, 'g', 4, 5, 6) "
        "dynamics.setHingeJointAxis(h, 'g', 0, 0, 1) "
        "dynamics.createHingeJoint(h, nil, 'p') dynamics.setHingeJointAnchor(h, 'p', 4, 5, 6, 1) "
        "dynamics.createHingeJoint(h, nil, 'l') dynamics.setHingeJointAnchor(h, 'l', 2, 0, 0, 2) "
        "dynamics.setHingeJointAxis(h, 'l', 0, 0, 1, 7) "
        "dynamics.createBallJoint(h, nil, 'b') dynamics.setBallJointAnchor(h, 'b', 0, 0, 3, 7)");
    // The ODE joints are made during a frame from the stored anchors and axes. Until then
    // pODEJoint is null and the lambdas below have nothing to ask.
    Frames(1);
    // ODE has a separate function for each joint type and expects a joint of that type, hence the
    // flag. A joint that was not made is reported and reads as the origin, so the test goes on
    // without passing null to ODE.
    auto anchor = [this, a](char const *name, bool ball) {
        dJointID joint = Controller(a)->GetJoint(Crc32::Compute(name, 0))->pODEJoint;
        EXPECT_NE(joint, nullptr) << name;
        dVector3 at = {0, 0, 0};
        if (joint != nullptr) {
            if (ball)
                dJointGetBallAnchor(joint, at);
            else
                dJointGetHingeAnchor(joint, at);
        }
        return Vector3(float(at[0]), float(at[1]), float(at[2]));
    };
    auto axis = [this, a](char const *name) {
        dVector3 v = {0, 0, 0};
        dJointGetHingeAxis(Controller(a)->GetJoint(Crc32::Compute(name, 0))->pODEJoint, v);
        return Vector3(float(v[0]), float(v[1]), float(v[2]));
    };
    Vector3 const origin(1.0f, 2.0f, 3.0f);
    // The expected points follow from the object's frame: the local anchor (2, 0, 0) is the
    // position plus twice the X axis, and (0, 0, 3) given in space 7 is the position plus three
    // times the Z axis. The global ones must arrive as written, although they are stored relative
    // to the turned object in between.
    struct Case
    {
        Vector3 vFound;
        Vector3 vExpected;
    } const cases[] = {
        {anchor("g", false), Vector3(4.0f, 5.0f, 6.0f)}, {anchor("p", false), Vector3(4.0f, 5.0f, 6.0f)},
        {anchor("l", false), origin + xAxis * 2.0f},     {anchor("b", true), origin + zAxis * 3.0f},
        {axis("g"), Vector3(0.0f, 0.0f, 1.0f)},          {axis("l"), zAxis},
    };
    for (Case const &c : cases)
        EXPECT_TRUE(c.vFound.IsEqualTo(c.vExpected, 1e-4f))
            << c.vFound.x << " " << c.vFound.y << " " << c.vFound.z << " vs " << c.vExpected.x << " "
            << c.vExpected.y << " " << c.vExpected.z;

    // An anchor set after the joint is made stays out of the world.
    Run("dynamics.setHingeJointAnchor(obj(0), 'g', 0, 0, 0)");
    Frames(1);
    EXPECT_TRUE(anchor("g", false).IsEqualTo(Vector3(4.0f, 5.0f, 6.0f), 1e-3f));
}

// Parent space is the axes of the object's parent for forces and velocities,
// and the parent's frame for joint anchors.
TEST_F(DynamicsPackageTest, ParentSpaceUsesTheParentsFrame)
{
    size_t const group = AddObject(Vector3(5.0f, 1.0f, 0.0f));
    size_t const moving = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    size_t const hinged = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    Object *parent = aObjects[group];
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.6f);
    parent->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    ASSERT_TRUE(parent->CreateGroupAttributes());
    // The children have to join the group before their places are set, since a translation in
    // parent space means the group's frame only once the object has that parent.
    for (size_t child : {moving, hinged})
        ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(aObjects[child], false));
    aObjects[moving]->GetTransform().SetTranslation(Vector3(2.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    aObjects[hinged]->GetTransform().SetTranslation(Vector3(0.0f, -3.0f, 0.0f), Transform::kSpaceParent);
    // The group comes first in the list, so its own global frame is current when the children
    // below it are updated.
    for (size_t i : {group, moving, hinged})
        aObjects[i]->Update(true);
    Vector3 const xAxis = parent->GetTransform().GetXAxis(Transform::kSpaceGlobal);
    Vector3 const yAxis = parent->GetTransform().GetYAxis(Transform::kSpaceGlobal);
    // The turn of 0.6 radians gives the X axis a Y part of about 0.565. Without it, parent space
    // would differ from global space by a shift alone, and the velocity checks could not tell the
    // two apart.
    ASSERT_GT(std::fabs(xAxis.y), 0.3f);

    Run("local h = obj(1) dynamics.createBoxBody(h, 1, 1, 1) dynamics.setMass(h, 2) "
        "dynamics.setLinearDamping(h, 0) "
        "dynamics.enableGravity(h, false) dynamics.enableRotations(h, false) dynamics.enableDynamics(h, "
        "true) "
        "h = obj(2) dynamics.createBoxBody(h, 1, 1, 1) "
        "dynamics.createHingeJoint(h, nil, 'j') dynamics.setHingeJointAnchor(h, 'j', 0, 1, 0, 1)");
    Frames(1);
    Run("dynamics.addLinearImpulse(obj(1), 2, 0, 0, 1)");
    Frames(1);
    // The impulse 2 on mass 2 gives a speed of 1 along the group's X axis. The group's position at
    // (5, 1, 0) plays no part here, because velocities and impulses are turned but not shifted.
    Vector3 const v = Controller(moving)->GetLinearVelocity();
    EXPECT_NEAR(v.x, xAxis.x, 1e-4f);
    EXPECT_NEAR(v.y, xAxis.y, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    EXPECT_EQ(Run("record(dynamics.getLinearVelocity(obj(1), 1))"), Texts{"1 0 0"});

    // The anchor (0, 1) of the parent's frame, in the world.
    dVector3 at = {0, 0, 0};
    dJointGetHingeAnchor(Controller(hinged)->GetJoint(Crc32::Compute("j", 0))->pODEJoint, at);
    // Unlike a velocity, an anchor is a point and also takes the parent's position: (5, 1) plus
    // the parent's Y axis of about (-0.565, 0.825) gives (4.435, 1.825). The child's own offset of
    // (0, -3, 0) must not enter.
    EXPECT_NEAR(float(at[0]), 5.0f + yAxis.x, 1e-4f);
    EXPECT_NEAR(float(at[1]), 1.0f + yAxis.y, 1e-4f);
    EXPECT_NEAR(float(at[2]), 0.0f, 1e-4f);
    parent->GetGroupAttributes()->RemoveAllSubObjects(false);
}

// The object's turn about global Z, in degrees.
float TurnAboutZ(Object const *object)
{
    // Takes the direction of the object's X axis in the XY plane, so it is exact for turns about Z
    // alone. An X axis of (0.707, 0.707, 0) gives 45. The result lies between -180 and 180, and
    // the factor is 180 / pi.
    Vector3 const x = object->GetTransform().GetXAxis(Transform::kSpaceGlobal);
    return std::atan2(x.y, x.x) * 57.29578f;
}

TEST_F(DynamicsPackageTest, AHingeWithStopsAtFortyFiveDegreesStaysWithinThemUnderTorque)
{
    // Both directions are tried, so that a lower and an upper stop that were swapped or lost would
    // show. The second pass adds a new object 20 units from the first and can use the joint name
    // 'door' again, as names belong to their object.
    for (float sign : {1.0f, -1.0f}) {
        size_t const door = AddObject(Vector3(sign * 10.0f, 0.0f, 0.0f));
        char code[512];
        std::snprintf(code, sizeof(code),
                      "local h = obj(%zu) dynamics.createBoxBody(h, 1, 1, 0.2) dynamics.setMass(h, 1) "
                      "dynamics.enableGravity(h, false) dynamics.enableDynamics(h, true) "
                      "dynamics.setAngularDamping(h, 0) record(dynamics.createHingeJoint(h, nil, 'door')) "
                      "dynamics.setHingeJointAxis(h, 'door', 0, 0, 1) "
                      "dynamics.setHingeJointAxisAngleLimitMin(h, 'door', -45) "
                      "dynamics.setHingeJointAxisAngleLimitMax(h, 'door', 45)",
                      door);
        ASSERT_EQ(Run(code), Texts{"true"});
        float largest = 0.0f;
        // The box has an inertia of 1 * (1 + 1) / 12 = 0.167 about Z, so a torque of 1 turns it at
        // about 6 radians per second squared and reaches 45 degrees after roughly half a second.
        // The 120 frames last two seconds, which leaves ample time to press against the stop. The
        // torque is added anew each time because it acts for one frame.
        for (int frame = 0; frame < 120; ++frame) {
            std::snprintf(code, sizeof(code), "dynamics.addTorque(obj(%zu), 0, 0, %g, 0)", door,
                          double(sign));
            Run(code);
            Frames(1, 1.0f / 60.0f);
            float const angle = TurnAboutZ(aObjects[door]);
            // One degree beyond the stop is allowed, since ODE corrects a joint limit over several
            // steps instead of cutting the motion off exactly.
            EXPECT_LE(std::fabs(angle), 46.0f) << frame;
            largest = std::max(largest, std::fabs(angle));
        }
        // The torque drove it to the stop and it rests there.
        EXPECT_GT(largest, 44.0f);
        EXPECT_NEAR(std::fabs(TurnAboutZ(aObjects[door])), 45.0f, 1.0f);
        // The anchor was left at its default, so the door turns about its own centre and must not
        // have drifted while it was pushed.
        Vector3 const at = Position(door);
        EXPECT_NEAR(at.x, sign * 10.0f, 1e-3f);
        EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    }
}

TEST_F(DynamicsPackageTest, AJoinedObjectThatIsDestroyedTakesItsJointsAlong)
{
    size_t const a = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    size_t const b = AddObject(Vector3(1.0f, 0.0f, 0.0f));
    size_t const c = AddObject(Vector3(2.0f, 0.0f, 0.0f));
    Run("for i = 0, 2 do local h = obj(i) dynamics.createSphereBody(h, 0.4) dynamics.enableDynamics(h, true) "
        "end "
        "record(dynamics.createHingeJoint(obj(0), obj(0), 'self'), dynamics.createHingeJoint(obj(0), obj(1), "
        "'ab'), "
        "dynamics.createBallJoint(obj(0), obj(2), 'ac'), dynamics.createBallJoint(obj(1), obj(0), 'ba'), "
        "dynamics.createUniversalJoint(obj(2), obj(1), 'cb'))");
    // Run's result was dropped above, but its lines are still in aRecorded. The first false is the
    // joint of an object to itself.
    EXPECT_EQ(aRecorded, Texts{"false true true true true"});
    Frames(2);
    ASSERT_NE(Controller(a)->GetJoint(Crc32::Compute("ab", 0))->pODEJoint, nullptr);

    // b leaves: a's and c's joints to it go at once; b's own joint goes with
    // b. Nothing keeps b alive, so any later reach into it would show under
    // the address sanitizer.
    Object *gone = aObjects[b];
    pScene->RemoveObject(gone, false);
    // Object a had "ab" and "ac" and keeps the second; c's one joint led to b and is gone. No
    // frame has run since the removal, so this happens in RemoveObject itself and not in the next
    // update.
    EXPECT_EQ(Controller(a)->GetJointCount(), 1u);
    EXPECT_NE(Controller(a)->GetJoint(Crc32::Compute("ac", 0)), nullptr);
    EXPECT_EQ(Controller(c)->GetJointCount(), 0u);
    Frames(30);
    // Asks ODE and not the controller, so it shows that the remaining joint still ties the two
    // bodies after thirty more frames.
    EXPECT_TRUE(dAreConnected(Controller(a)->GetODEBody(), Controller(c)->GetODEBody()));
    // destroyJoint takes the joint out of the world at once.
    Run("dynamics.destroyJoint(obj(0), 'ac')");
    EXPECT_FALSE(dAreConnected(Controller(a)->GetODEBody(), Controller(c)->GetODEBody()));

    // Two objects joined both ways do not keep each other when the scene
    // empties: out of the scene their joints go.
    Run("dynamics.createBallJoint(obj(0), obj(2), 'ac') dynamics.createBallJoint(obj(2), obj(0), 'ca')");
    Frames(1);
    Object *first = aObjects[a];
    Object *third = aObjects[c];
    // The scene holds the references that keep these objects alive, so the test needs its own to
    // look at them after the scene is empty.
    first->AddRef();
    third->AddRef();
    pScene->RemoveAllObjects();
    // The one reference left is the test's. A joint that held its partner would add another here,
    // and two objects joined both ways would keep each other for good.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(third->GetRefCount(), 1);
    EXPECT_EQ(first->GetDYNController()->GetJointCount(), 0u);
    first->Release();
    third->Release();
}

TEST_F(DynamicsPackageTest, AJointWaitingForABodyIsMadeOnceBothBodiesExist)
{
    size_t const a = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    size_t const b = AddObject(Vector3(1.0f, 0.0f, 0.0f));
    // b's composite body is not finished: the joint waits.
    Run("dynamics.createSphereBody(obj(0), 0.4) dynamics.enableDynamics(obj(0), true) "
        "dynamics.enableGravity(obj(0), false) dynamics.createCompositeBody(obj(1)) "
        "dynamics.addCompositeBodySphereGeometry(obj(1), 0.4, 0, 0, 0) "
        "dynamics.createHingeJoint(obj(0), obj(1), 'j') dynamics.setHingeJointAxisAngleLimitMax(obj(0), 'j', "
        "10)");
    Frames(3);
    // The joint's owner has its body already, so what is still lacking is the partner. The joint
    // exists as a record with its name and settings while pODEJoint is null.
    EXPECT_TRUE(Controller(a)->HasBody());
    EXPECT_EQ(Controller(a)->GetJoint(Crc32::Compute("j", 0))->pODEJoint, nullptr);
    // It is made at the first update after b's body, with nothing else asked.
    Run("dynamics.finalizeCompositeBody(obj(1))");
    Frames(1);
    dJointID joint = Controller(a)->GetJoint(Crc32::Compute("j", 0))->pODEJoint;
    ASSERT_NE(joint, nullptr);
    // The order of the bodies is part of the check: the object that owns the joint is body 0 and
    // the other one is body 1.
    EXPECT_EQ(dJointGetBody(joint, 0), Controller(a)->GetODEBody());
    EXPECT_EQ(dJointGetBody(joint, 1), Controller(b)->GetODEBody());
    // The limit was set while there was no ODE joint to receive it. Finding 10 degrees, about
    // 0.1745 radians, shows that the stored settings are passed on when the joint is finally made.
    EXPECT_FLOAT_EQ(float(dJointGetHingeParam(joint, dParamHiStop)), 10.0f * 0.017453292f);

    // The first object's own body missing: the joint is not made with the
    // other body alone.
    size_t const d = AddObject(Vector3(0.0f, 2.0f, 0.0f));
    Run("local h = obj(2) dynamics.createCompositeBody(h) dynamics.addCompositeBodyBoxGeometry(h, 1, 1, 1, "
        "0, 0, 0) "
        "dynamics.enableDynamics(h, true) dynamics.enableGravity(h, false) "
        "record(dynamics.createBallJoint(h, obj(0), 'k'))");
    Frames(2);
    // Here the partner has a body and the owner has none. ODE would accept a joint with a single
    // body and tie it to the world, so the null pointer matters.
    EXPECT_EQ(Controller(d)->GetJoint(Crc32::Compute("k", 0))->pODEJoint, nullptr);
    Run("dynamics.finalizeCompositeBody(obj(2))");
    Frames(1);
    joint = Controller(d)->GetJoint(Crc32::Compute("k", 0))->pODEJoint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 0), Controller(d)->GetODEBody());
    EXPECT_EQ(dJointGetBody(joint, 1), Controller(a)->GetODEBody());

    // The other body rebuilt with another shape: the joint follows it.
    Run("dynamics.createBoxBody(obj(0), 1, 1, 1)");
    Frames(2);
    // The pointer is fetched again after every change, as a joint that was taken out and remade
    // need not have the old address. The same goes for the partner's body, which the new shape
    // replaced.
    joint = Controller(d)->GetJoint(Crc32::Compute("k", 0))->pODEJoint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 1), Controller(a)->GetODEBody());

    // The other object's dynamics goes whole: the joint leaves the world
    // until the object has a body again.
    Run("dynamics.destroyBody(obj(0))");
    Frames(1);
    // Only the ODE joint is gone. The record under the name "k" is still found, and it lets the
    // joint come back below without a script creating it again.
    EXPECT_EQ(Controller(d)->GetJoint(Crc32::Compute("k", 0))->pODEJoint, nullptr);
    Run("dynamics.createSphereBody(obj(0), 0.4)");
    Frames(1);
    joint = Controller(d)->GetJoint(Crc32::Compute("k", 0))->pODEJoint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 1), Controller(a)->GetODEBody());

    // Two parallel hinge-2 axes make no joint until one of them turns.
    size_t const car = AddObject(Vector3(0.0f, 5.0f, 0.0f));
    size_t const wheel = AddObject(Vector3(1.0f, 5.0f, 0.0f));
    Run("local c, w = obj(3), obj(4) dynamics.createBoxBody(c, 1, 1, 1) dynamics.enableDynamics(c, true) "
        "dynamics.enableGravity(c, false) dynamics.createSphereBody(w, 0.3) "
        "dynamics.createHinge2Joint(c, w, 'w') dynamics.setHinge2JointAxis2(c, 'w', 0, -2, 0)");
    // The second axis was set to (0, -2, 0), so an opposite direction and another length still
    // count as parallel. ODE builds the frame of a hinge 2 joint from both axes and cannot do so
    // when they lie on one line.
    Frames(2);
    EXPECT_EQ(Controller(car)->GetJoint(Crc32::Compute("w", 0))->pODEJoint, nullptr);
    Run("dynamics.setHinge2JointAxis2(obj(3), 'w', 0, 0, 1)");
    Frames(1);
    joint = Controller(car)->GetJoint(Crc32::Compute("w", 0))->pODEJoint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 1), Controller(wheel)->GetODEBody());
}

TEST_F(DynamicsPackageTest, AContactsObjectThatHasBeenDestroyedReadsNil)
{
    // The top of the box lies at 0.5 and the ball's lower edge at 1.2 - 0.5 = 0.7. The ball thus
    // falls 0.2, which takes about a fifth of a second and fits into the 60 frames. The base is
    // kinematic, so neither gravity nor the ball moves it.
    size_t const base = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    size_t const ball = AddObject(Vector3(0.0f, 1.2f, 0.0f));
    Run("local b = obj(0) dynamics.createBoxBody(b, 4, 1, 4) dynamics.setKinematic(b, true) "
        "dynamics.enableDynamics(b, true) dynamics.enableCollisions(b, true) "
        "local h = obj(1) dynamics.createSphereBody(h, 0.5) dynamics.enableDynamics(h, true) "
        "dynamics.enableCollisions(h, true)");
    Frames(60);
    ASSERT_GT(Controller(ball)->GetLastCollisionContactCount(), 0u);
    EXPECT_EQ(Run("record(same(dynamics.getLastCollisionContactObjectAt(obj(1), 0), 0))"), Texts{"true"});
    // No frame runs between the removal and the next script. The contact of the last step is
    // therefore still counted, while its object must read nil instead of leading to the destroyed
    // one.
    pScene->RemoveObject(aObjects[base], false);
    EXPECT_EQ(Run("local h = obj(1) record(dynamics.getLastCollisionContactCount(h) > 0, "
                  "dynamics.getLastCollisionContactObjectAt(h, 0))"),
              Texts{"true nil"});
}

// Values the physics library stops the process on, given through the
// script functions of both packages that reach it: the value is refused or
// only the body it reaches is stopped, and half a second of frames steps on.
TEST_F(DynamicsPackageTest, ValuesThePhysicsLibraryCannotTakeNeverReachIt)
{
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Object::GetPackage(), "object");
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Scene::GetPackage(), "scene");
    uint32_t const scene =
        AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleScene, pScene, false);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(scene)));
    lua_setglobal(L, "hScene");
    size_t const ball = AddObject(Vector3(0.0f, 50.0f, 0.0f));
    size_t const far = AddObject(Vector3(5.0f, 50.0f, 0.0f));
    size_t const box = AddObject(Vector3(10.0f, 50.0f, 0.0f));
    // Object 1 gets the same body as object 0, so that a stop of the one can be set against the
    // undisturbed fall of the other. The box never has its dynamics enabled; it serves to test the
    // refusal of a size.
    Run("for i = 0, 1 do local h = obj(i) dynamics.createSphereBody(h, 0.5) dynamics.enableDynamics(h, true) "
        "dynamics.enableCollisions(h, true) dynamics.setLinearDamping(h, 0) end "
        "dynamics.createBoxBody(obj(2), 1, 1, 1)");
    Frames(2);
    // The bodies have been stepped twice by now, so the values meet a running world. In Lua 5.1, 0
    // / 0 gives a value that is not a number and 1 / 0 gives infinity. The position 1e30 is finite
    // and is let through to the object, so this case must be caught at the body.
    Run("dynamics.setAngularVelocity(obj(0), 0, 0, 0 / 0, object.kGlobalSpace) "
        "dynamics.setMass(obj(0), 1 / 0) dynamics.setLinearDampingEx(obj(0), 0, 0 / 0, 0) "
        "dynamics.addForce(obj(0), 0, -1 / 0, 0, object.kGlobalSpace) "
        "object.setTranslation(obj(1), 1e30, 0, 0, object.kGlobalSpace) "
        "dynamics.createBoxBody(obj(2), 0 / 0, 1, 1) "
        "scene.setDynamicsGravity(hScene, 0, 0 / 0, 0) scene.setDynamicsTimeStep(hScene, 1 / 0)");
    // The ball falls for 2 + 60 = 62 steps. ODE updates the velocity before the position, which
    // sums to 62 * 63 / 2 step squares instead of the 62 * 62 / 2 of the formula below. The
    // difference is 31 * 9.81 * kStep * kStep, about 0.03 at a step of 0.01, and so lies within
    // the tolerance of 0.05.
    Frames(60);
    // Each refused value leaves what stood before: the default mass 75, the damping 0 set above,
    // body type 2 for the box and normal gravity. The time step is compared with a bound, which an
    // infinite one would fail.
    EXPECT_EQ(
        Run("record(dynamics.getAngularVelocity(obj(0), object.kGlobalSpace)) "
            "record(dynamics.getMass(obj(0)), dynamics.getLinearDamping(obj(0))) "
            "record(dynamics.getBodyType(obj(2))) "
            "record(scene.getDynamicsGravity(hScene)) record(scene.getDynamicsTimeStep(hScene) < 0.01)"),
        (Texts{"0 0 0", "75 0 0 0", "2", "0 -9.81 0", "true"}));
    // Half a second more of free fall after the two frames.
    EXPECT_NEAR(Position(ball).y, 50.0f - 0.5f * 9.81f * 62 * kStep * 62 * kStep, 0.05f);
    EXPECT_FALSE(Controller(ball)->IsBodyStopped());
    // The stop concerns the body that was sent too far and no other; the ball beside it fell on
    // through the same frames.
    EXPECT_TRUE(Controller(far)->IsBodyStopped());
    // The call with the bad size was refused as a whole, so the box keeps the size 1 from the
    // first createBoxBody.
    EXPECT_EQ(Controller(box)->GetBoxBodySize().x, 1.0f);
}

} // namespace

} // namespace AIScriptAPI_DynamicsTests
