#include "script/AIScriptTestSupport.h"

#include "devices/SoundBank.h"
#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXSkeleton.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/AnimBank.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"
#include "object/controllers/SoundController.h"
#include "scene/Scene.h"
#include "scriptapi/lua/AIScriptAPI_Group.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ObjectOps.h"
#include "tests/SmallStack.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace AIScriptAPI_ObjectTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Values = std::vector<double>;

constexpr double kNil = std::numeric_limits<double>::quiet_NaN();
constexpr double kTolerance = 1e-5;
double const kHalf = std::sqrt(0.5);

// A running game's AI stack whose Lua state sees the package as the table
// "object" (and the group package as "group"), and a scene of objects.
// obj(i) is a handle on the test's object i, id(h) the index of the object
// a handle names (-1 for none).
class ObjectPackageTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        ASSERT_NE(Memory::New(pScene, String("Objects")), nullptr);
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Object::GetPackage(), "object");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Group::GetPackage(), "group");
        lua_register(L, "obj", ObjectHandle);
        lua_register(L, "id", ObjectIndex);
    }

    void TearDown() override
    {
        if (pScene != nullptr)
            pScene->Release();
        ScriptFixture::TearDown();
    }

    static int ObjectHandle(lua_State *state)
    {
        Object *object = gTest->aObjects[size_t(lua_tonumber(state, 1))];
        uint32_t const handle =
            AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleObject, object, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }
    static int ObjectIndex(lua_State *state)
    {
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(state, 1);
        double index = -1;
        for (size_t i = 0; handle != nullptr && i < gTest->aObjects.size(); ++i)
            if (handle->GetKind() == AIStack::eHandleObject && handle->GetObject() == gTest->aObjects[i])
                index = double(i);
        lua_pushnumber(state, index);
        return 1;
    }

    // Runs the chunk and gives back what it returns: numbers, booleans as
    // 1 and 0, nil as NaN.
    Values Eval(std::string const &code)
    {
        int const top = lua_gettop(L);
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0) << code;
        EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
        Values values;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            if (lua_type(L, i) == LUA_TBOOLEAN)
                values.push_back(lua_toboolean(L, i) ? 1.0 : 0.0);
            else if (lua_isnil(L, i))
                values.push_back(kNil);
            else
                values.push_back(lua_tonumber(L, i));
        }
        lua_settop(L, top);
        return values;
    }
    double Eval1(std::string const &code)
    {
        Values const v = Eval(code);
        return v.size() == 1 ? v[0] : -12345.0;
    }
    std::string EvalText(std::string const &code)
    {
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_settop(L, 0);
        return text;
    }

    // An object of the scene with the kinds, at a global position; its
    // index in the test's list.
    size_t AddObject(uint32_t kinds = 0, Vector3 const &at = Vector3(0.0f, 0.0f, 0.0f))
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        pScene->AddObject(object);
        object->Release();
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    Object *O(size_t i) const { return aObjects[i]; }

    static inline ObjectPackageTest *gTest = nullptr;
    lua_State *L = nullptr;
    Scene *pScene = nullptr;
    std::vector<Object *> aObjects;
};

void ExpectNear(Values const &actual, Values const &expected, double tolerance, std::string const &what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// Quaternions q and -q are one rotation.
void ExpectSameRotation(Values const &actual, Values const &expected, std::string const &what)
{
    ASSERT_EQ(actual.size(), 4u) << what;
    double dot = 0.0;
    for (size_t i = 0; i < 4; ++i)
        dot += actual[i] * expected[i];
    Values flipped = expected;
    if (dot < 0.0)
        for (double &c : flipped)
            c = -c;
    ExpectNear(actual, flipped, kTolerance, what);
}

// ---------------------------------------------------------------------------
// The package table

TEST_F(ObjectPackageTest, PackageListsItsEntriesInTheirPlacesWithTheConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Object::GetPackage();
    EXPECT_STREQ(package.GetName(), "object");
    ASSERT_EQ(package.GetFunctionCount(), 90u);
    ASSERT_EQ(package.GetConstantCount(), 25u);
    // The kernel's script API lists it in its row, so games' scripts see it.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(20), &package);

    struct Entry
    {
        uint32_t iIndex;
        char const *pName;
        char const *pResults;
        char const *pParameters;
        uint32_t iFlags;
    } const entries[] = {
        {0, "getHashCode", "sHashCode", "hObject", 0},
        {6, "setParent", "", "hObject, hParent, bKeepGlobalTransform", 0},
        {9, "getChildAt", "hObject", "hObject, nIndex", 0},
        {22, "canBeOccluded", "bCan", "hObject", 0},
        {26, "setTransformOption", "bOK", "hObject, kTransformOption, bEnable", 0},
        {32, "getRotationQuaternion", "x, y, z, w", "hObject, kSpace", 0},
        {42, "translateTo", "", "hObject, nTx, nTy, nTz, kSpace, nFactor", 0},
        {48, "setRotationQuaternion", "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", 0},
        {57, "rotateAround", "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", 0},
        {58, "rotateAroundTo", "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", 1},
        {60, "lookAtWithUp", "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", 0},
        {63, "setVisible", "", "hObject, bVisible", 0},
        {71, "getBoundingBoxMax", "x, y, z", "hObject", 0},
        {84, "setSoundBank", "bOK", "hObject, sSoundBank", 0},
        {87, "transformPoint", "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", 0},
        {88, "interpolateTranslation", "",
         "hObject, nFromX, nFromY, nFromZ, nToX, nToY, nToZ, kSpace, nFactor", 1},
        {89, "interpolateRotation", "", "hObject, nFromX, nFromY, nFromZ, nToX, nToY, nToZ, kSpace, nFactor",
         1},
    };
    for (Entry const &e : entries) {
        ScriptAPIFunction const *f = package.GetFunctionAt(e.iIndex);
        ASSERT_NE(f, nullptr) << e.iIndex;
        EXPECT_STREQ(f->pName, e.pName) << e.iIndex;
        EXPECT_NE(f->pFunction, nullptr) << e.pName;
        EXPECT_STREQ(f->pResults, e.pResults) << e.pName;
        EXPECT_STREQ(f->pParameters, e.pParameters) << e.pName;
        EXPECT_EQ(f->iFlags, e.iFlags) << e.pName;
    }
    EXPECT_STREQ(package.GetFunctionAt(88)->pNote, "Deprecated : do not use");
    EXPECT_STREQ(package.GetFunctionAt(89)->pNote, "Deprecated : do not use");
    EXPECT_STREQ(package.GetFunctionAt(87)->pNote, "");
    // Every row has its function (the event and AI model rows included).
    uint32_t named = 0;
    for (uint32_t i = 0; i < 90; ++i)
        named += package.GetFunctionAt(i)->pFunction != nullptr ? 1 : 0;
    EXPECT_EQ(named, 90u);
    // One function serves two names.
    EXPECT_EQ(package.GetFunctionAt(58)->pFunction, package.GetFunctionAt(57)->pFunction);
    ScriptAPIPackage &group = AIScriptAPI_Group::GetPackage();
    EXPECT_EQ(package.GetFunctionAt(8)->pFunction, group.GetFunctionAt(0)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(9)->pFunction, group.GetFunctionAt(1)->pFunction);

    struct Constant
    {
        uint32_t iIndex;
        char const *pName;
        float fValue;
    } const constants[] = {
        {0, "kGlobalSpace", 0},
        {2, "kLocalSpace", 2},
        {3, "kTypeDummy", 0},
        {5, "kTypeGroup", 2},
        {13, "kTypeProjector", 512},
        {14, "kControllerTypeAny", 0},
        {19, "kControllerTypeSound", 5},
        {20, "kTransformOptionInheritsParentTranslation", 0},
        {24, "kTransformOptionTranslationAffectedByParentScale", 4},
    };
    for (Constant const &c : constants) {
        ScriptAPIConstant const *constant = package.GetConstantAt(c.iIndex);
        EXPECT_STREQ(constant->pName, c.pName);
        EXPECT_EQ(constant->iKind, ScriptAPIConstant::eKindNumber);
        EXPECT_EQ(constant->fNumber, c.fValue) << c.pName;
    }
}

// A handler of a game's AI model reaches the package through the AI stack
// as the running player's scripts do: functions and constants are there
// because the model names them.
TEST_F(ObjectPackageTest, AHandlersScriptPlacesItsObject)
{
    // The table the fixture made goes: the stack must register its own.
    lua_pushnil(L);
    lua_setglobal(L, "object");
    size_t const owner = AddObject();
    AIModel *model = NewModel("Mover");
    AddHandler(model, "onRun", "",
               "local o = this.getObject() object.setTranslation(o, 1, 2, 3, object.kGlobalSpace)"
               " object.rotateAxisAngle(o, 0, 1, 0, 90, object.kLocalSpace)"
               " object.translate(o, 0, 0, -1, object.kLocalSpace)");
    AIInstance *instance = NewInstance(model);
    ObjectWorld::Get().hObjects[O(owner)] = {1, 5, true};
    instance->SetObject(O(owner));
    ASSERT_TRUE(instance->CallHandler("onRun", 0, nullptr));
    // Turned a quarter about Y, its -Z is -X.
    Vector3 const at = O(owner)->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    EXPECT_NEAR(at.x, 0.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 3.0f, 1e-5f);
}

// Every entry pushes as many values as its results text lists, with an
// object and without one; setters push nothing.
TEST_F(ObjectPackageTest, EveryEntryPushesTheResultsItsTableLists)
{
    AddObject();
    AddObject();
    ScriptAPIPackage &package = AIScriptAPI_Object::GetPackage();
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        ScriptAPIFunction const *f = package.GetFunctionAt(i);
        if (f->pFunction == nullptr)
            continue;
        std::string const results = f->pResults;
        double const expected =
            results.empty() ? 0.0 : double(std::count(results.begin(), results.end(), ',') + 1);
        for (char const *args : {"obj(0), obj(1)", "nil, nil"}) {
            std::string const code = std::string("return select('#', object.") + f->pName + "(" + args + "))";
            EXPECT_EQ(Eval1(code), expected) << code;
        }
    }
}

// ---------------------------------------------------------------------------
// Identity, kinds and controllers

TEST_F(ObjectPackageTest, HashCodeIsEightLowerCaseDigitsOfTheIdentifier)
{
    size_t const a = AddObject();
    size_t const b = AddObject();
    O(a)->SetID(0x1A2B);
    O(b)->SetID(0xDEADBEEF);
    EXPECT_EQ(EvalText("return object.getHashCode(obj(0))"), "00001a2b");
    EXPECT_EQ(EvalText("return object.getHashCode(obj(1))"), "deadbeef");
    O(a)->SetID(0);
    EXPECT_EQ(EvalText("return object.getHashCode(obj(0))"), "00000000");
    EXPECT_EQ(EvalText("return object.getHashCode(nil)"), "00000000");
}

TEST_F(ObjectPackageTest, EqualityKindsAndControllers)
{
    AddObject();                                        // 0: dummy
    AddObject(Object::kTypeShape);                      // 1
    AddObject(Object::kTypeLight);                      // 2
    AddObject(Object::kTypeShape | Object::kTypeLight); // 3
    ASSERT_TRUE(O(1)->CreateAnimController());
    ASSERT_TRUE(O(3)->CreateAIController());
    ASSERT_TRUE(O(3)->CreateAnimController());
    ASSERT_TRUE(O(3)->CreateDYNController());
    ASSERT_TRUE(O(3)->CreateNAVController());
    ASSERT_TRUE(O(3)->CreateSoundController());

    struct Case
    {
        char const *pCode;
        double fExpected;
    } const cases[] = {
        {"object.isEqualTo(obj(0), obj(0))", 1},
        {"object.isEqualTo(obj(0), obj(1))", 0},
        {"object.isEqualTo(nil, 5)", 1},
        {"object.isEqualTo(obj(0), nil)", 0},
        {"object.isKindOf(obj(0), object.kTypeDummy)", 1},
        {"object.isKindOf(obj(1), object.kTypeDummy)", 0},
        {"object.isKindOf(obj(1), object.kTypeShape + object.kTypeLight)", 1},
        {"object.isKindOf(obj(2), object.kTypeShape + object.kTypeLight)", 1},
        {"object.isKindOf(obj(3), object.kTypeShape + object.kTypeLight)", 1},
        {"object.isKindOf(obj(0), object.kTypeShape + object.kTypeLight)", 0},
        {"object.isKindOf(obj(1), object.kTypeCamera)", 0},
        {"object.isKindOf(obj(1), 16.9)", 1},
        {"object.isKindOf(nil, object.kTypeDummy)", 0},
        {"object.hasController(obj(0), object.kControllerTypeAny)", 0},
        {"object.hasController(obj(1), object.kControllerTypeAny)", 1},
        {"object.hasController(obj(1), object.kControllerTypeAnimation)", 1},
        {"object.hasController(obj(1), object.kControllerTypeAI)", 0},
        {"object.hasController(obj(3), object.kControllerTypeAI)", 1},
        {"object.hasController(obj(3), object.kControllerTypeDynamics)", 1},
        {"object.hasController(obj(3), object.kControllerTypeNavigation)", 1},
        {"object.hasController(obj(3), object.kControllerTypeSound)", 1},
        {"object.hasController(obj(3), 6)", 0},
        {"object.hasController(obj(3), -1)", 0},
        {"object.hasController(nil, 0)", 0},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Eval1(std::string("return ") + c.pCode), c.fExpected) << c.pCode;

    // Controllers one at a time, each under its own index only.
    size_t const single = AddObject();
    struct Controller
    {
        bool (Object::*create)();
        int iIndex;
    } const controllers[] = {{&Object::CreateAIController, 1},
                             {&Object::CreateAnimController, 2},
                             {&Object::CreateDYNController, 3},
                             {&Object::CreateNAVController, 4},
                             {&Object::CreateSoundController, 5}};
    for (Controller const &c : controllers) {
        Object *object = O(single);
        object->DestroyAIController();
        object->DestroyAnimController();
        object->DestroyDYNController();
        object->DestroyNAVController();
        object->DestroySoundController();
        ASSERT_TRUE((object->*c.create)());
        for (int index = 0; index <= 5; ++index)
            EXPECT_EQ(Eval1("return object.hasController(obj(4), " + std::to_string(index) + ")"),
                      index == 0 || index == c.iIndex ? 1.0 : 0.0)
                << c.iIndex << " asked " << index;
    }
}

TEST_F(ObjectPackageTest, SceneModelAndMissingObjects)
{
    AddObject();
    EXPECT_EQ(Eval1("local s = object.getScene(obj(0)) return s ~= nil and type(s) == 'userdata'"), 1);
    EXPECT_TRUE(std::isnan(Eval1("return object.getScene(nil)")));
    EXPECT_TRUE(std::isnan(Eval1("return object.getParent(obj(0))")));
    EXPECT_EQ(EvalText("return object.getModelName(obj(0))"), "");
    EXPECT_EQ(EvalText("return object.getModelName(nil)"), "");
    ObjectModel *model = pKernel->GetObjectModelFactory()->CreateObjectModel(0);
    ASSERT_NE(model, nullptr);
    model->SetName(String("Props/Crate"));
    ASSERT_TRUE(O(0)->SetModel(model));
    model->Release();
    EXPECT_EQ(EvalText("return object.getModelName(obj(0))"), "Props/Crate");
}

// ---------------------------------------------------------------------------
// Hierarchy

TEST_F(ObjectPackageTest, ReparentingKeepingTheGlobalPoseAndTheOldGroupsEnd)
{
    size_t const parent = AddObject(0, Vector3(10.0f, 0.0f, 0.0f));
    size_t const child = AddObject(0, Vector3(10.0f, 0.0f, -5.0f));
    size_t const other = AddObject(0, Vector3(0.0f, 3.0f, 0.0f));
    // The parent turned a quarter about Y and doubled: the child's global
    // place must not move when it is attached keeping its global pose.
    Eval("object.setRotationAxisAngle(obj(0), 0, 1, 0, 90, object.kGlobalSpace)"
         " object.setUniformScale(obj(0), 2)"
         " object.setParent(obj(1), obj(0), true)");
    EXPECT_EQ(O(child)->GetParent(), O(parent));
    EXPECT_EQ(Eval1("return object.isKindOf(obj(0), object.kTypeGroup)"), 1);
    EXPECT_EQ(Eval1("return id(object.getParent(obj(1)))"), double(parent));
    ExpectNear(Eval("return object.getTranslation(obj(1), object.kGlobalSpace)"), {10, 0, -5}, kTolerance,
               "kept global");
    // In the parent's space: the offset (0, 0, -5) turned back a quarter
    // about Y is (5, 0, 0), halved by the scale.
    ExpectNear(Eval("return object.getTranslation(obj(1), object.kParentSpace)"), {2.5, 0, 0}, kTolerance,
               "parent space");
    // Moving the parent carries the child.
    Eval("object.translate(obj(0), 0, 1, 0, object.kGlobalSpace)");
    ExpectNear(Eval("return object.getTranslation(obj(1), object.kGlobalSpace)"), {10, 1, -5}, kTolerance,
               "carried");

    // Leaving keeps the global place; the last child gone, the parent is no
    // longer a group.
    Eval("object.setParent(obj(1), nil, false)");
    EXPECT_FALSE(O(child)->HasParent());
    ExpectNear(Eval("return object.getTranslation(obj(1), object.kGlobalSpace)"), {10, 1, -5}, kTolerance,
               "detached");
    EXPECT_EQ(Eval1("return object.isKindOf(obj(0), object.kTypeGroup)"), 0);
    EXPECT_EQ(Eval1("return object.getChildCount(obj(0))"), 0);

    // Without keeping the global pose the child keeps its local values.
    Eval("object.setParent(obj(2), obj(0), false)");
    ExpectNear(Eval("return object.getTranslation(obj(2), object.kParentSpace)"), {0, 3, 0}, kTolerance,
               "local kept");
    // (0, 3, 0) doubled, not turned by a turn about Y, from (10, 1, 0).
    ExpectNear(Eval("return object.getTranslation(obj(2), object.kGlobalSpace)"), {10, 7, 0}, kTolerance,
               "moved with the parent");
    EXPECT_EQ(O(other)->GetParent(), O(parent));
}

TEST_F(ObjectPackageTest, ChildrenComeInTheOrderAddedAndIndexesOutsideGiveNil)
{
    size_t const parent = AddObject();
    for (int i = 0; i < 3; ++i)
        AddObject();
    Eval("object.setParent(obj(2), obj(0), true) object.setParent(obj(1), obj(0), true)"
         " object.setParent(obj(3), obj(0), true)");
    struct Case
    {
        char const *pCode;
        double fExpected;
    } const cases[] = {
        {"object.getChildCount(obj(0))", 3},        {"group.getSubObjectCount(obj(0))", 3},
        {"id(object.getChildAt(obj(0), 0))", 2},    {"id(object.getChildAt(obj(0), 1))", 1},
        {"id(object.getChildAt(obj(0), 2))", 3},    {"id(object.getChildAt(obj(0), -0.5))", 2},
        {"id(group.getSubObjectAt(obj(0), 2))", 3}, {"object.getChildAt(obj(0), 3)", kNil},
        {"object.getChildAt(obj(0), -1)", kNil},    {"object.getChildAt(obj(1), 0)", kNil},
        {"object.getChildCount(obj(1))", 0},        {"object.getChildCount(nil)", 0},
    };
    for (Case const &c : cases) {
        double const value = Eval1(std::string("return ") + c.pCode);
        if (std::isnan(c.fExpected))
            EXPECT_TRUE(std::isnan(value)) << c.pCode;
        else
            EXPECT_EQ(value, c.fExpected) << c.pCode;
    }
    // Setting the same parent again moves the child to the end.
    Eval("object.setParent(obj(2), obj(0), true)");
    EXPECT_EQ(Eval1("return id(object.getChildAt(obj(0), 2))"), 2);
    EXPECT_EQ(O(parent)->GetChildCount(), 3u);
}

TEST_F(ObjectPackageTest, AnObjectCannotBecomeTheChildOfItsDescendant)
{
    AddObject();
    AddObject();
    AddObject();
    Eval("object.setParent(obj(1), obj(0), true) object.setParent(obj(2), obj(1), true)");
    Eval("object.setParent(obj(0), obj(2), true)");
    EXPECT_FALSE(O(0)->HasParent());
    EXPECT_EQ(O(2)->GetParent(), O(1));
    EXPECT_EQ(O(1)->GetParent(), O(0));
    // The refused parent is not left as an empty group.
    EXPECT_FALSE(O(2)->IsKindOf(Object::kTypeGroup));
    // An object is not its own parent; a missing object changes nothing.
    Eval("object.setParent(obj(2), obj(2), true) object.setParent(nil, obj(0), true)");
    EXPECT_FALSE(O(2)->HasParent());
    EXPECT_EQ(O(0)->GetChildCount(), 1u);
}

TEST_F(ObjectPackageTest, AChildHeldOnlyByItsParentOutlivesTheMoveToAnother)
{
    size_t const a = AddObject();
    size_t const b = AddObject();
    // A child that no scene holds: its parent's list keeps its last
    // reference while it moves from one parent to the other.
    Object *child = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    ASSERT_TRUE(O(a)->CreateGroupAttributes());
    ASSERT_TRUE(O(a)->GetGroupAttributes()->AddSubObject(child, true));
    pScene->RemoveObject(child, true);
    child->Release();
    aObjects.push_back(child);
    ASSERT_EQ(child->GetRefCount(), 1);
    uint64_t const serial = child->GetSerial();
    // Called as the native face calls it: no script handle holds the child.
    ObjectOps::SetParent(child, O(b), true);
    // The same object, not a slot given back to the factory's pool and
    // rebuilt.
    EXPECT_EQ(child->GetSerial(), serial);
    EXPECT_EQ(child->GetParent(), O(b));
    EXPECT_FALSE(O(a)->IsKindOf(Object::kTypeGroup));
    EXPECT_EQ(O(b)->GetChildAt(0), child);
}

// ---------------------------------------------------------------------------
// Flags and thresholds

TEST_F(ObjectPackageTest, FlagsSettersAndInheritedGetters)
{
    AddObject();
    AddObject();
    Eval("object.setParent(obj(1), obj(0), true)");
    struct Case
    {
        char const *pCode;
        double fExpected;
    } const cases[] = {
        {"object.setCanBeReflected(obj(0), false) return object.canBeReflected(obj(1))", 0},
        {"object.setCanBeReflected(obj(0), 0) return object.canBeReflected(obj(1))", 1},
        {"object.setCanBeRefracted(obj(0), nil) return object.canBeRefracted(obj(1))", 0},
        {"object.setCanBeRefracted(obj(0), true) return object.canBeRefracted(obj(1))", 1},
        {"object.setCanBeOccluded(obj(0), false) return object.canBeOccluded(obj(1))", 1},
        {"return object.canBeOccluded(obj(0))", 0},
        {"object.setVisible(obj(0), false) return object.isVisible(obj(1))", 0},
        {"object.setVisible(obj(1), true) return object.isVisible(obj(1))", 0},
        {"object.setVisible(obj(0), true) return object.isVisible(obj(1))", 1},
        {"return object.isActive(obj(1))", 1},
        {"return object.canBeReflected(nil)", 0},
        {"return object.isVisible(nil)", 0},
        {"return object.isActive(nil)", 0},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Eval1(c.pCode), c.fExpected) << c.pCode;

    Eval(
        "object.enableDistanceClipping(obj(1), true) object.setDistanceClippingThresholds(obj(1), 50, 20)"
        " object.setDistanceClippingFadeTime(obj(1), -1) object.enableDistanceActivation(obj(1), 1)"
        " object.setDistanceActivationThresholds(obj(1), 7, '3') object.enableFrustumActivation(obj(1), true)"
        " object.enableZoneActivation(obj(1), true)");
    Object const *o = O(1);
    EXPECT_TRUE(o->UseDistanceClipping());
    // Stored as given, without ordering or range checks.
    EXPECT_EQ(o->GetDistanceClippingThresholdIn(), 50.0f);
    EXPECT_EQ(o->GetDistanceClippingThresholdOut(), 20.0f);
    EXPECT_EQ(o->GetDistanceClippingFadeTime(), -1.0f);
    EXPECT_TRUE(o->UseDistanceAutoActivation());
    EXPECT_EQ(o->GetDistanceAutoActivationThresholdIn(), 7.0f);
    EXPECT_EQ(o->GetDistanceAutoActivationThresholdOut(), 3.0f);
    EXPECT_TRUE(o->UseFrustumAutoActivation());
    EXPECT_TRUE(o->UseZoneAutoActivation());
    Eval("object.enableDistanceClipping(obj(1)) object.enableZoneActivation(obj(1))");
    EXPECT_FALSE(o->UseDistanceClipping());
    EXPECT_FALSE(o->UseZoneAutoActivation());

    // Forcing inactive reaches the descendants only when asked.
    Eval("object.forceInactive(obj(0), true, false)");
    EXPECT_TRUE(O(0)->IsNeverActive());
    EXPECT_FALSE(O(1)->IsNeverActive());
    Eval("object.forceInactive(obj(0), true, true)");
    EXPECT_TRUE(O(1)->IsNeverActive());
    Eval("object.forceInactive(obj(0), false, true)");
    EXPECT_FALSE(O(0)->IsNeverActive());
    EXPECT_FALSE(O(1)->IsNeverActive());
}

// ---------------------------------------------------------------------------
// Distances and bounding volumes

TEST_F(ObjectPackageTest, DistancesAndBoundingVolumesFollowTheirObjects)
{
    AddObject(0, Vector3(4.0f, 5.0f, 6.0f));
    AddObject(0, Vector3(7.0f, 9.0f, 6.0f));
    EXPECT_NEAR(Eval1("return object.getDistanceToObject(obj(0), obj(1))"), 5.0, kTolerance);
    EXPECT_TRUE(std::isnan(Eval1("return object.getDistanceToObject(obj(0), nil)")));
    EXPECT_TRUE(std::isnan(Eval1("return object.getDistanceToObject(nil, obj(0))")));

    // An object without volumes of its own takes a unit box at its place.
    ExpectNear(Eval("return object.getBoundingSphereCenter(obj(0))"), {4, 5, 6}, kTolerance, "centre");
    EXPECT_NEAR(Eval1("return object.getBoundingSphereRadius(obj(0))"), std::sqrt(3.0) / 2, kTolerance);
    ExpectNear(Eval("return object.getBoundingBoxMin(obj(0))"), {3.5, 4.5, 5.5}, kTolerance, "min");
    // A move makes the volumes out of date, and the next read refreshes them.
    Eval("object.setTranslation(obj(0), 10, 0, 0, object.kGlobalSpace)");
    ExpectNear(Eval("return object.getBoundingBoxMax(obj(0))"), {10.5, 0.5, 0.5}, kTolerance, "max");
    // The parent's volumes enclose its children's and follow their moves.
    Eval("object.setParent(obj(1), obj(0), true) object.getBoundingBoxMax(obj(0))"
         " object.translate(obj(1), 0, 10, 0, object.kGlobalSpace)");
    // (A group's box is the union of its sub-objects' boxes.)
    ExpectNear(Eval("return object.getBoundingBoxMax(obj(0))"), {7.5, 19.5, 6.5}, kTolerance, "group max");

    double const big = 3.4028234663852886e38;
    ExpectNear(Eval("return object.getBoundingBoxMin(nil)"), {big, big, big}, 0.0, "missing min");
    ExpectNear(Eval("return object.getBoundingBoxMax(nil)"), {-big, -big, -big}, 0.0, "missing max");
    ExpectNear(Eval("return object.getBoundingSphereCenter(nil)"), {big, big, big}, 0.0, "missing centre");
    EXPECT_EQ(Eval1("return object.getBoundingSphereRadius(nil)"), 0.0);
}

// A parent's box encloses its child's, so every scale and turn of the
// parent moves the box: each call must leave the volumes to be refreshed.
// The parent $P is at the origin, its child at (2, 0, 0) in its space;
// a bare object's box is the unit box at its place, not scaled or turned.
// The volumes are fresh before each call.
TEST_F(ObjectPackageTest, ScalesAndTurnsOfAParentMoveItsBox)
{
    struct Case
    {
        char const *pCall;
        Values min;
        Values max;
    } const cases[] = {
        // (2, 0, 0) scaled by 2 and 3.
        {"object.setScale($P, 2, 2, 2)", {3.5, -0.5, -0.5}, {4.5, 0.5, 0.5}},
        {"object.setUniformScale($P, 3)", {5.5, -0.5, -0.5}, {6.5, 0.5, 0.5}},
        // A quarter turn about Z takes X to Y: the child goes to (0, 2, 0).
        {"object.setRotation($P, 0, 0, 90, 0)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.setRotationAxisAngle($P, 0, 0, 1, 90, 0)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.setRotationQuaternion($P, 0, 0, 1, 1, 0)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.rotate($P, 0, 0, 90, 0)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.rotateAxisAngle($P, 0, 0, 1, 90, 0)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.rotateTo($P, 0, 0, 90, 0, 1)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        {"object.interpolateRotation($P, 0, 0, 0, 99, 0, 0, 90, 0, 1)", {-0.5, 1.5, -0.5}, {0.5, 2.5, 0.5}},
        // The yaw-pitch-roll form turns the other way: to (0, -2, 0).
        {"object.setRotationYPR($P, 0, 0, 90, 0)", {-0.5, -2.5, -0.5}, {0.5, -1.5, 0.5}},
        // Round (1, 0, 0) a quarter about Z the parent goes from (-1, 0, 0)
        // off the pivot to (0, 1, 0) off it, keeping its turn.
        {"object.rotateAround($P, 1, 0, 0, 0, 0, 90, 0)", {2.5, 0.5, -0.5}, {3.5, 1.5, 0.5}},
        // Looking at +Z turns -Z there: a half turn about Y, X to -X.
        {"object.lookAt($P, 0, 0, 10, 0, 1)", {-2.5, -0.5, -0.5}, {-1.5, 0.5, 0.5}},
    };
    for (Case const &c : cases) {
        size_t const parent = AddObject();
        size_t const child = AddObject(0, Vector3(2.0f, 0.0f, 0.0f));
        std::string code = c.pCall;
        code.replace(code.find("$P"), 2, "obj(" + std::to_string(parent) + ")");
        Eval("object.setParent(obj(" + std::to_string(child) + "), obj(" + std::to_string(parent) +
             "), true)");
        ExpectNear(Eval("return object.getBoundingBoxMin(obj(" + std::to_string(parent) + "))"),
                   {1.5, -0.5, -0.5}, kTolerance, std::string("before ") + c.pCall);
        Eval(code);
        std::string const p = "obj(" + std::to_string(parent) + ")";
        ExpectNear(Eval("return object.getBoundingBoxMin(" + p + ")"), c.min, kTolerance, c.pCall);
        ExpectNear(Eval("return object.getBoundingBoxMax(" + p + ")"), c.max, kTolerance, c.pCall);
    }
}

// A move marks the volumes of the object, of every ancestor and of every
// descendant out of date, and of no other object: here the middle of a
// chain of four, under a root that has a second child.
TEST_F(ObjectPackageTest, AMoveMarksTheVolumesOfAncestorsAndDescendantsOnly)
{
    for (int i = 0; i < 5; ++i)
        AddObject(0, Vector3(float(i), 0.0f, 0.0f));
    Eval("object.setParent(obj(1), obj(0), true) object.setParent(obj(2), obj(1), true)"
         " object.setParent(obj(3), obj(2), true) object.setParent(obj(4), obj(0), true)");
    for (char const *move : {"object.setTranslation(obj(2), 1, 2, 3, object.kGlobalSpace)",
                             "object.setTranslation(obj(2), 1, 2, 3, object.kLocalSpace)",
                             "object.translate(obj(2), 1, 0, 0, object.kParentSpace)"}) {
        O(0)->UpdateBoundingVolumes();
        for (size_t i = 0; i < 5; ++i)
            ASSERT_TRUE(O(i)->AreBoundingVolumesUpToDate()) << i;
        Eval(move);
        bool const outOfDate[] = {true, true, true, true, false};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(O(i)->AreBoundingVolumesUpToDate(), !outOfDate[i]) << move << ", object " << i;
    }
}

// ---------------------------------------------------------------------------
// Sound and animation banks

TEST_F(ObjectPackageTest, BanksWithEmptyOrUnknownNamesRemoveTheirControllers)
{
    AddObject();
    Object *o = O(0);
    struct Case
    {
        char const *pFunction;
        bool (Object::*has)() const;
    } const cases[] = {{"setSoundBank", &Object::HasSoundController},
                       {"setAnimBank", &Object::HasAnimController}};
    for (Case const &c : cases) {
        std::string const f = std::string("return object.") + c.pFunction;
        ASSERT_TRUE(o->CreateSoundController());
        ASSERT_TRUE(o->CreateAnimController());
        EXPECT_EQ(Eval1(f + "(obj(0), '')"), 1) << c.pFunction;
        EXPECT_FALSE((o->*c.has)()) << c.pFunction;
        EXPECT_EQ(Eval1(f + "(obj(0), nil)"), 1) << c.pFunction;
        // A name that names nothing: the controller made for it goes too.
        EXPECT_EQ(Eval1(f + "(obj(0), 'NoSuchBank')"), 0) << c.pFunction;
        EXPECT_FALSE((o->*c.has)()) << c.pFunction;
        EXPECT_EQ(Eval1(f + "(nil, '')"), 0) << c.pFunction;
    }
    // The other controller stays.
    ASSERT_TRUE(o->CreateAnimController());
    Eval("object.setSoundBank(obj(0), '')");
    EXPECT_TRUE(o->HasAnimController());
}

// Temporary resources are found by name under any type: a texture's name
// gives no sound bank, no animation bank and no AI model.
TEST_F(ObjectPackageTest, TheNameOfAResourceOfAnotherKindGivesNoBankAndNoModel)
{
    AddObject();
    Resource *texture =
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(texture, nullptr);
    std::string const name = std::string("'") + texture->GetName().GetBuffer() + "'";
    for (char const *function : {"setSoundBank", "setAnimBank", "addAIModel"}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(Eval1(std::string("return object.") + function + "(obj(0), " + name + ")"), 0);
    }
    EXPECT_FALSE(O(0)->HasSoundController());
    EXPECT_FALSE(O(0)->HasAnimController());
    ASSERT_NE(O(0)->GetAIController(), nullptr);
    EXPECT_EQ(O(0)->GetAIController()->GetAIInstanceCount(), 0u);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->Release();
}

// A short name lies in the folder of the running instance's model; a name
// with a folder is taken as it is.
TEST_F(ObjectPackageTest, BanksAreFoundInTheRunningModelsFolder)
{
    // An animation bank of version 2 without clips (the header's text with
    // its length, the version, a count of 0), in the folder of "Pack/".
    std::filesystem::create_directories(sWorkPath + "Pack/Resources/AnimBanks");
    std::ofstream(sWorkPath + "Pack/Resources/AnimBanks/Empty.anb", std::ios::binary)
        << std::string("\x03\0\0\0NcP\x02\0\0\0\0", 12);
    size_t const owner = AddObject();
    AIModel *model = NewModel("Pack/Mover");
    AddHandler(model, "onRun", "", "Found = object.setAnimBank(this.getObject(), 'Empty')");
    AIInstance *instance = NewInstance(model);
    ObjectWorld::Get().hObjects[O(owner)] = {1, 5, true};
    instance->SetObject(O(owner));
    ASSERT_TRUE(instance->CallHandler("onRun", 0, nullptr));
    EXPECT_EQ(Eval1("return Found"), 1);
    ASSERT_TRUE(O(owner)->HasAnimController());
    ASSERT_NE(O(owner)->GetAnimController()->GetAnimBank(), nullptr);
    EXPECT_STREQ(O(owner)->GetAnimController()->GetAnimBank()->GetName().GetBuffer(), "Pack/Empty");

    // Outside a handler nothing qualifies the name.
    EXPECT_EQ(Eval1("return object.setAnimBank(obj(0), 'Empty')"), 0);
    EXPECT_FALSE(O(owner)->HasAnimController());
    EXPECT_EQ(Eval1("return object.setAnimBank(obj(0), 'Pack/Empty')"), 1);
    EXPECT_TRUE(O(owner)->HasAnimController());

    // A sound bank that ends after its header holds no sounds.
    std::filesystem::create_directories(sWorkPath + "Pack/Resources/SoundBanks");
    std::ofstream(sWorkPath + "Pack/Resources/SoundBanks/Quiet.snb", std::ios::binary)
        << std::string("\x03\0\0\0NcP\x02", 8);
    EXPECT_EQ(Eval1("return object.setSoundBank(obj(0), 'Pack/Quiet')"), 1);
    ASSERT_TRUE(O(owner)->HasSoundController());
    ASSERT_NE(O(owner)->GetSoundController()->GetSoundBank(), nullptr);
    EXPECT_STREQ(O(owner)->GetSoundController()->GetSoundBank()->GetName().GetBuffer(), "Pack/Quiet");
    // The animation controller is left as it was.
    EXPECT_TRUE(O(owner)->HasAnimController());
}

// ---------------------------------------------------------------------------
// Transform options, translation, scale, axes and spaces

TEST_F(ObjectPackageTest, TransformOptionsFollowTheirInheritanceRules)
{
    AddObject();
    Transform &t = O(0)->GetTransform();
    // Flags before the call: translation, rotation, scale inherited.
    struct Case
    {
        bool bTranslation, bRotation, bScale;
        int iOption;
        bool bEnable;
        bool bAccepted;
    } const cases[] = {
        {true, true, true, 0, false, false},   {true, true, false, 0, false, true},
        {true, false, true, 0, false, true},   {false, false, false, 0, true, true},
        {true, true, true, 1, false, false},   {true, true, false, 1, false, true},
        {false, false, false, 1, true, false}, {true, false, false, 1, true, true},
        {true, true, true, 2, false, true},    {true, false, false, 2, true, false},
        {false, true, false, 2, true, false},  {true, true, false, 2, true, true},
        {true, true, true, 3, false, true},    {true, true, true, 4, false, true},
        {true, true, true, 5, true, false},    {true, true, true, -1, false, false},
    };
    for (Case const &c : cases) {
        t.SetInheritsTranslation(c.bTranslation);
        t.SetInheritsRotation(c.bRotation);
        t.SetInheritsScale(c.bScale);
        t.SetTranslationAffectedByParentRotation(!c.bEnable);
        t.SetTranslationAffectedByParentScale(!c.bEnable);
        std::string const args = std::to_string(c.iOption) + ", " + (c.bEnable ? "true" : "false");
        O(0)->UpdateBoundingVolumes();
        EXPECT_EQ(Eval1("return object.setTransformOption(obj(0), " + args + ")"), c.bAccepted ? 1 : 0)
            << args;
        // Refused or not, the volumes are out of date afterwards.
        EXPECT_FALSE(O(0)->AreBoundingVolumesUpToDate());
        bool const before[] = {c.bTranslation, c.bRotation, c.bScale, !c.bEnable, !c.bEnable};
        if (c.iOption >= 0 && c.iOption < 5) {
            bool const expected = c.bAccepted ? c.bEnable : before[c.iOption];
            EXPECT_EQ(Eval1("return object.getTransformOption(obj(0), " + std::to_string(c.iOption) + ")"),
                      expected ? 1 : 0)
                << args;
        }
    }
    EXPECT_EQ(Eval1("return object.getTransformOption(obj(0), 5)"), 0);
    EXPECT_EQ(Eval1("return object.setTransformOption(nil, 3, true)"), 0);
    EXPECT_EQ(Eval1("return object.getTransformOption(nil, 0)"), 0);
}

TEST_F(ObjectPackageTest, JointBindingNeedsASkinnedParentShape)
{
    AddObject(Object::kTypeShape); // 0: a shape without a mesh
    AddObject();                   // 1: its child
    AddObject();                   // 2: a dummy parent's child
    AddObject();                   // 3: a dummy parent
    Eval("object.setParent(obj(1), obj(0), true) object.setParent(obj(2), obj(3), true)");
    for (char const *code : {"return object.bindTransformToParentSkeletonJoint(obj(1), 'Hips')",
                             "return object.bindTransformToParentSkeletonJoint(obj(2), 'Hips')",
                             "return object.bindTransformToParentSkeletonJoint(obj(0), 'Hips')",
                             "return object.bindTransformToParentSkeletonJoint(nil, 'Hips')"}) {
        EXPECT_EQ(Eval1(code), 0) << code;
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(O(i)->IsTransformLinkedToParentSkeletonJoint()) << i;
        EXPECT_EQ(O(i)->GetParentSkeletonJointKey(), Object::kNoSkeletonJoint) << i;
    }

    // A parent showing a mesh on a skeleton with the joint "Hips".
    ResourceFactory *factory = pKernel->GetResourceFactory();
    auto *rig = static_cast<GFXSkeleton *>(factory->CreateTemporaryResource(Resource::kTypeSkeleton));
    auto *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(rig->AddEmptyJoint(String("Hips")));
    mesh->SetSkeleton(rig);
    size_t const skinned = AddObject(Object::kTypeShape);
    size_t const bound = AddObject();
    ASSERT_TRUE(O(skinned)->GetShapeAttributes()->CreateMeshInstance(mesh));
    mesh->Release();
    rig->Release();
    Eval("object.setParent(obj(5), obj(4), true)");
    EXPECT_EQ(Eval1("return object.bindTransformToParentSkeletonJoint(obj(5), 'Tail')"), 0);
    EXPECT_FALSE(O(bound)->IsTransformLinkedToParentSkeletonJoint());
    EXPECT_EQ(Eval1("return object.bindTransformToParentSkeletonJoint(obj(5), 'Hips')"), 1);
    EXPECT_TRUE(O(bound)->IsTransformLinkedToParentSkeletonJoint());
    EXPECT_EQ(O(bound)->GetParentSkeletonJointKey(), Crc32::Compute("Hips", 0));
    Eval("object.unbindTransformFromParentSkeletonJoint(obj(5))");
    EXPECT_FALSE(O(bound)->IsTransformLinkedToParentSkeletonJoint());

    O(1)->SetTransformLinkedToParentSkeletonJoint(7);
    Eval("object.unbindTransformFromParentSkeletonJoint(obj(1)) "
         "object.unbindTransformFromParentSkeletonJoint(nil)");
    EXPECT_EQ(O(1)->GetParentSkeletonJointKey(), Object::kNoSkeletonJoint);
}

TEST_F(ObjectPackageTest, TranslationsInEachSpace)
{
    AddObject(0, Vector3(1.0f, 2.0f, 3.0f));
    struct Case
    {
        char const *pCode;
        Values expected;
    } const cases[] = {
        {"return object.getTranslation(obj(0), object.kLocalSpace)", {0, 0, 0}},
        {"return object.getTranslation(obj(0), object.kParentSpace)", {1, 2, 3}},
        {"return object.getTranslation(obj(0), 9)", {0, 0, 0}},
        {"return object.getTranslation(nil, 0)", {0, 0, 0}},
        {"return object.getScale(obj(0))", {1, 1, 1}},
        {"return object.getScale(nil)", {1, 1, 1}},
        {"return object.getXAxis(obj(0), object.kLocalSpace)", {1, 0, 0}},
        {"return object.getDirection(obj(0), object.kGlobalSpace)", {0, 0, -1}},
        {"return object.getZAxis(nil, 0)", {0, 0, 0}},
        {"return object.getDirection(nil, 0)", {0, 0, 0}},
        // Turned a quarter about Y, the object moves along its own axes in
        // local space: its -Z points along -X.
        {"object.setRotationAxisAngle(obj(0), 0, 1, 0, 90, 0) object.translate(obj(0), 0, 0, -2, "
         "object.kLocalSpace)"
         " return object.getTranslation(obj(0), 0)",
         {-1, 2, 3}},
        {"return object.getDirection(obj(0), object.kGlobalSpace)", {-1, 0, 0}},
        {"return object.getXAxis(obj(0), object.kParentSpace)", {0, 0, -1}},
        {"return object.getYAxis(obj(0), object.kGlobalSpace)", {0, 1, 0}},
        {"return object.getZAxis(obj(0), object.kGlobalSpace)", {1, 0, 0}},
        {"object.setTranslation(obj(0), 0, 0, 1, object.kLocalSpace) return object.getTranslation(obj(0), 0)",
         {0, 2, 3}},
        {"object.resetTranslation(obj(0), object.kGlobalSpace) return object.getTranslation(obj(0), 0)",
         {0, 0, 0}},
        // A factor is limited to [0, 1].
        {"object.translateTo(obj(0), 4, 0, 0, 0, 0.25) return object.getTranslation(obj(0), 0)", {1, 0, 0}},
        {"object.translateTo(obj(0), 4, 0, 0, 0, 2) return object.getTranslation(obj(0), 0)", {4, 0, 0}},
        {"object.translateTo(obj(0), 0, 0, 0, 0, -1) return object.getTranslation(obj(0), 0)", {4, 0, 0}},
        {"object.translateTo(obj(0), 0, 0, 0, 0, 0/0) return object.getTranslation(obj(0), 0)", {4, 0, 0}},
        // In local space the current translation reads (0, 0, 0): each call
        // moves the factor's share along the object's own axes.
        {"object.translateTo(obj(0), 0, 0, -8, object.kLocalSpace, 0.5) return object.getTranslation(obj(0), "
         "0)",
         {0, 0, 0}},
        // The fifth argument has no use.
        {"object.interpolateTranslation(obj(0), 0, 0, 0, 99, 10, 20, 30, 0, 0.5)"
         " return object.getTranslation(obj(0), 0)",
         {5, 10, 15}},
        {"object.setTranslation(obj(0), 1, 1, 1, 0) object.setUniformScale(obj(0), 3) return "
         "object.getScale(obj(0))",
         {3, 3, 3}},
        {"object.setScale(obj(0), 0, 2, -1) return object.getScale(obj(0))", {0, 2, -1}},
        {"object.setTranslation(nil, 5, 5, 5, 0) return object.getTranslation(obj(0), 0)", {1, 1, 1}},
    };
    for (Case const &c : cases)
        ExpectNear(Eval(c.pCode), c.expected, kTolerance, c.pCode);

    // Another object's translation, in the space asked.
    AddObject(0, Vector3(-3.0f, 4.0f, 0.5f));
    Eval("object.matchTranslation(obj(0), obj(1), object.kGlobalSpace) object.matchTranslation(obj(1), nil, "
         "0)");
    ExpectNear(Eval("return object.getTranslation(obj(0), 0)"), {-3, 4, 0.5}, kTolerance, "matched");
    ExpectNear(Eval("return object.getTranslation(obj(1), 0)"), {-3, 4, 0.5}, kTolerance, "not matched");

    // In the parent's space: another object takes the child's values
    // relative to its parent, turned a quarter about Z and placed at
    // (5, 0, 0).
    AddObject(0, Vector3(5.0f, 0.0f, 0.0f));
    Eval("object.setRotationAxisAngle(obj(2), 0, 0, 1, 90, 0) object.setParent(obj(1), obj(2), false)"
         " object.setTranslation(obj(1), 1, 0, 0, 1) object.setRotation(obj(1), 90, 0, 0, 1)"
         " object.matchTranslation(obj(0), obj(1), object.kParentSpace)"
         " object.matchRotation(obj(0), obj(1), object.kParentSpace)");
    ExpectNear(Eval("return object.getTranslation(obj(1), 0)"), {5, 1, 0}, kTolerance, "child");
    ExpectNear(Eval("return object.getTranslation(obj(0), 0)"), {1, 0, 0}, kTolerance, "parent-space match");
    ExpectNear(Eval("return object.getRotation(obj(0), 0)"), {90, 0, 0}, kTolerance, "parent-space turn");
    // From and to in the object's own space: half of (10, 0, 0) along its
    // own axes, turned a quarter about X (X stays).
    Eval("object.interpolateTranslation(obj(0), 0, 0, 0, 0, 10, 0, 0, object.kLocalSpace, 0.5)");
    ExpectNear(Eval("return object.getTranslation(obj(0), 0)"), {6, 0, 0}, kTolerance, "local interpolation");
}

TEST_F(ObjectPackageTest, AnyOtherSpaceMovesAnObjectWithoutParent)
{
    AddObject(0, Vector3(1.0f, 0.0f, 0.0f));
    Eval("object.translate(obj(0), 0, 2, 0, 7) object.translate(obj(0), 0, 0, 1, 256)");
    ExpectNear(Eval("return object.getTranslation(obj(0), 0)"), {1, 2, 1}, kTolerance, "space 7");
}

TEST_F(ObjectPackageTest, PointsAndVectorsBetweenSpacesOfARotatedScaledChild)
{
    size_t const parent = AddObject(0, Vector3(1.0f, 2.0f, 3.0f));
    size_t const child = AddObject();
    Eval("object.setRotationAxisAngle(obj(0), 0, 0, 1, 90, 0) object.setUniformScale(obj(0), 2)"
         " object.setParent(obj(1), obj(0), false)"
         " object.setTranslation(obj(1), 1, 0, 0, object.kParentSpace)"
         " object.setRotationAxisAngle(obj(1), 1, 0, 0, 90, object.kParentSpace)"
         " object.setScale(obj(1), 3, 1, 1)");
    ASSERT_EQ(O(child)->GetParent(), O(parent));
    // The child's origin: (1, 0, 0) doubled (2, 0, 0), turned a quarter
    // about Z (0, 2, 0), from (1, 2, 3).
    Values const global = Eval("return object.getTranslation(obj(1), object.kGlobalSpace)");
    ExpectNear(global, {1, 4, 3}, kTolerance, "global translation");
    ExpectNear(Eval("return object.transformPoint(obj(1), 0, 0, 0, object.kLocalSpace, object.kGlobalSpace)"),
               global, kTolerance, "local origin");
    // A local point (1, 1, 0): scaled (3, 1, 0), turned about X (3, 0, 1),
    // moved (4, 0, 1) in the parent; doubled (8, 0, 2), turned about Z
    // (0, 8, 2), moved (1, 10, 5).
    struct Case
    {
        char const *pCode;
        Values expected;
    } const cases[] = {
        {"return object.transformPoint(obj(1), 1, 1, 0, 2, 0)", {1, 10, 5}},
        {"return object.transformPoint(obj(1), 1, 1, 0, 2, 1)", {4, 0, 1}},
        {"return object.transformPoint(obj(1), 4, 0, 1, 1, 0)", {1, 10, 5}},
        {"return object.transformPoint(obj(1), 1, 10, 5, 0, 2)", {1, 1, 0}},
        {"return object.transformPoint(obj(1), 1, 10, 5, 0, 1)", {4, 0, 1}},
        {"return object.transformPoint(obj(1), 4, 0, 1, 1, 2)", {1, 1, 0}},
        // Directions are turned only: (1, 1, 0) about X (1, 0, 1), about Z
        // (0, 1, 1).
        {"return object.transformVector(obj(1), 1, 1, 0, 2, 0)", {0, 1, 1}},
        {"return object.transformVector(obj(1), 1, 1, 0, 2, 1)", {1, 0, 1}},
        {"return object.transformVector(obj(1), 1, 0, 1, 1, 0)", {0, 1, 1}},
        {"return object.transformVector(obj(1), 0, 1, 1, 0, 2)", {1, 1, 0}},
        {"return object.transformVector(obj(1), 0, 1, 1, 0, 1)", {1, 0, 1}},
        {"return object.transformVector(obj(1), 1, 0, 1, 1, 2)", {1, 1, 0}},
        // The same space, another space, or no object: unchanged.
        {"return object.transformPoint(obj(1), 1, 2, 3, 2, 2)", {1, 2, 3}},
        {"return object.transformPoint(obj(1), 1, 2, 3, 3, 0)", {1, 2, 3}},
        {"return object.transformVector(obj(1), 1, 2, 3, 2, 5)", {1, 2, 3}},
        {"return object.transformPoint(nil, 1, 2, 3, 2, 0)", {1, 2, 3}},
        // Parent and global are one for an object without parent.
        {"return object.transformPoint(obj(0), 5, 6, 7, 1, 0)", {5, 6, 7}},
    };
    for (Case const &c : cases)
        ExpectNear(Eval(c.pCode), c.expected, 1e-4, c.pCode);
    // Without parent, scale or shear, the local -Z is the direction.
    size_t const lone = AddObject();
    (void)lone;
    Eval("object.setRotation(obj(2), 30, -50, 20, 0)");
    ExpectNear(Eval("return object.transformVector(obj(2), 0, 0, -1, 2, 0)"),
               Eval("return object.getDirection(obj(2), 0)"), kTolerance, "direction");
}

// ---------------------------------------------------------------------------
// Rotations

// Hamilton product of (x, y, z, w) quaternions, worked apart from the
// engine's.
Values Hamilton(Values const &a, Values const &b)
{
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The turn by `degrees` about a unit axis.
Values AxisTurn(double x, double y, double z, double degrees)
{
    double const half = degrees * M_PI / 360.0;
    return {x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half)};
}

TEST_F(ObjectPackageTest, QuarterTurnsAboutKnownAxesInEveryForm)
{
    AddObject();
    // (code, axis read, expected): each turn is a quarter about one axis;
    // the yaw-pitch-roll form turns the other way round.
    struct Case
    {
        char const *pSet;
        char const *pAxis;
        Values expected;
    } const cases[] = {
        {"setRotation(obj(0), 90, 0, 0, 0)", "getDirection", {0, 1, 0}},
        {"setRotation(obj(0), 0, 90, 0, 0)", "getDirection", {-1, 0, 0}},
        {"setRotation(obj(0), 0, 0, 90, 0)", "getXAxis", {0, 1, 0}},
        {"setRotationAxisAngle(obj(0), 0, 0, 1, 90, 0)", "getXAxis", {0, 1, 0}},
        {"setRotationAxisAngle(obj(0), 0, 0, 1, 90, 0)", "getYAxis", {-1, 0, 0}},
        {"setRotationAxisAngle(obj(0), 0, 0, 5, 90, 0)", "getXAxis", {0, 1, 0}},
        {"setRotationAxisAngle(obj(0), 0, 0, 0, 90, 0)", "getXAxis", {1, 0, 0}},
        {"setRotationQuaternion(obj(0), 0, 0.5, 0, 0.5, 0)", "getDirection", {-1, 0, 0}},
        {"setRotationYPR(obj(0), 90, 0, 0, 0)", "getXAxis", {0, 0, 1}},
        {"setRotationYPR(obj(0), 0, 90, 0, 0)", "getDirection", {0, -1, 0}},
        {"setRotationYPR(obj(0), 0, 0, 90, 0)", "getXAxis", {0, -1, 0}},
        {"setRotationYPR(obj(0), 0, 0, 0, 0)", "getXAxis", {1, 0, 0}},
    };
    for (Case const &c : cases) {
        Eval(std::string("object.resetRotation(obj(0), 0) object.") + c.pSet);
        ExpectNear(Eval(std::string("return object.") + c.pAxis + "(obj(0), 0)"), c.expected, kTolerance,
                   c.pSet);
    }
    Eval("object.setRotationYPR(obj(0), 0, 0, 0, 0)");
    ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(0), 0)"), {0, 0, 0, 1}, "ypr identity");
    ExpectNear(Eval("return object.getRotationQuaternion(nil, 0)"), {0, 0, 0, 1}, 0, "missing");
    ExpectNear(Eval("return object.getRotation(nil, 0)"), {0, 0, 0}, 0, "missing");
}

TEST_F(ObjectPackageTest, RotationRoundTripsInEverySpaceUnderATurnedParent)
{
    AddObject(0, Vector3(1.0f, 2.0f, 3.0f)); // 0: parent
    AddObject();                             // 1: child
    Eval("object.setRotationAxisAngle(obj(0), 1, 2, 2, 70, 0) object.setUniformScale(obj(0), 1.5)"
         " object.setParent(obj(1), obj(0), false)");
    // (0.4, -0.8, 0.4, 0.8) has length sqrt(1.6).
    double const length = std::sqrt(1.6);
    Values const q = {0.4 / length, -0.8 / length, 0.4 / length, 0.8 / length};
    for (char const *space : {"0", "1"}) {
        std::string const s = space;
        // Euler angles come back as given while z stays within (-90, 90).
        Eval("object.setRotation(obj(1), 30, -40, 20, " + s + ")");
        ExpectNear(Eval("return object.getRotation(obj(1), " + s + ")"), {30, -40, 20}, kTolerance,
                   "euler " + s);
        // A script quaternion comes back normalised.
        Eval("object.setRotationQuaternion(obj(1), 0.4, -0.8, 0.4, 0.8, " + s + ")");
        ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(1), " + s + ")"), q,
                           "quaternion " + s);
        // An axis and an angle: the axis times the sine of half the angle.
        Eval("object.setRotationAxisAngle(obj(1), 0, 3, 4, 50, " + s + ")");
        ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(1), " + s + ")"),
                           AxisTurn(0, 0.6, 0.8, 50), "axis-angle " + s);
        // Yaw, pitch and roll: the orientation is the yaw about Y, then the
        // pitch about X, then the roll about Z, each turned back.
        Eval("object.setRotationYPR(obj(1), 40, 25, -60, " + s + ")");
        Values const ypr =
            Hamilton(Hamilton(AxisTurn(0, 1, 0, -40), AxisTurn(1, 0, 0, -25)), AxisTurn(0, 0, 1, 60));
        ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(1), " + s + ")"), ypr, "ypr " + s);
    }
    // Local space turns from where the object is; reading in local space
    // gives no turn.
    Eval("object.resetRotation(obj(1), 1) object.setRotationAxisAngle(obj(1), 0, 3, 4, 50, 2)");
    ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(1), 1)"), AxisTurn(0, 0.6, 0.8, 50),
                       "local from identity");
    ExpectNear(Eval("return object.getRotationQuaternion(obj(1), 2)"), {0, 0, 0, 1}, 0, "local read");
    ExpectNear(Eval("return object.getRotation(obj(1), 2)"), {0, 0, 0}, 0, "local angles");
    // A global turn shows in the parent's space as the parent's turn undone.
    Eval("object.setRotationAxisAngle(obj(1), 0, 0, 1, 90, 0)");
    ExpectNear(Eval("return object.getXAxis(obj(1), 0)"), {0, 1, 0}, kTolerance, "global axis");
    Values const parent = AxisTurn(1.0 / 3, 2.0 / 3, 2.0 / 3, 70);
    Values const undone = Hamilton({-parent[0], -parent[1], -parent[2], parent[3]}, AxisTurn(0, 0, 1, 90));
    ExpectSameRotation(Eval("return object.getRotationQuaternion(obj(1), 1)"), undone, "in the parent");
    // Z at a quarter turn: the rest folds into y.
    Eval("object.setRotation(obj(1), 0, 30, 90, 1)");
    ExpectNear(Eval("return object.getRotation(obj(1), 1)"), {0, 30, 90}, kTolerance, "pole");
}

TEST_F(ObjectPackageTest, RotateRotateToMatchAroundAndLookAt)
{
    AddObject();
    AddObject(0, Vector3(1.0f, 0.0f, 0.0f));
    struct Case
    {
        char const *pCode;
        Values expected;
    } const cases[] = {
        // Turns add up: two eighths about Z make a quarter.
        {"object.rotateAxisAngle(obj(0), 0, 0, 1, 45, 1) object.rotate(obj(0), 0, 0, 45, 1)"
         " return object.getXAxis(obj(0), 0)",
         {0, 1, 0}},
        {"object.rotateQuaternion(obj(0), 0, 0, 0, 1, 0) object.rotateYPR(obj(0), 0, 0, -90, 0)"
         " return object.getXAxis(obj(0), 0)",
         {-1, 0, 0}},
        // rotateTo: factor 0 keeps the rotation, 5 acts as 1, half of a
        // quarter from identity is an eighth.
        {"object.resetRotation(obj(0), 0) object.rotateToAxisAngle(obj(0), 0, 0, 1, 90, 0, 0)"
         " return object.getXAxis(obj(0), 0)",
         {1, 0, 0}},
        {"object.rotateToAxisAngle(obj(0), 0, 0, 1, 90, 0, 5) return object.getXAxis(obj(0), 0)", {0, 1, 0}},
        {"object.resetRotation(obj(0), 0) object.rotateTo(obj(0), 0, 0, 90, 0, 0.5)"
         " return object.getXAxis(obj(0), 0)",
         {kHalf, kHalf, 0}},
        {"object.rotateToQuaternion(obj(0), 0, 0, 0, 1, 0, 1) object.rotateToYPR(obj(0), 0, 0, -90, 0, 1)"
         " return object.getXAxis(obj(0), 0)",
         {0, 1, 0}},
        // Local space: each call turns by the factor's share.
        {"object.resetRotation(obj(0), 0) object.rotateTo(obj(0), 0, 0, 90, 2, 0.5)"
         " object.rotateTo(obj(0), 0, 0, 90, 2, 0.5) return object.getXAxis(obj(0), 0)",
         {0, 1, 0}},
        {"object.matchRotation(obj(1), obj(0), 0) return object.getXAxis(obj(1), 0)", {0, 1, 0}},
        // The deprecated blend between two Euler rotations.
        {"object.interpolateRotation(obj(1), 0, 0, 0, 99, 0, 0, 90, 0, 0.5) return object.getXAxis(obj(1), "
         "0)",
         {kHalf, kHalf, 0}},
        {"object.interpolateRotation(obj(1), 0, 0, 0, 99, 0, 0, 90, 0, -3) return object.getXAxis(obj(1), 0)",
         {1, 0, 0}},
        // rotateAround carries the translation by the stored turn (a
        // quarter about Z takes (1, 0, 0) to (0, -1, 0)); the rotation stays.
        {"object.resetRotation(obj(1), 0) object.rotateAround(obj(1), 0, 0, 0, 0, 0, 90, 0)"
         " return object.getTranslation(obj(1), 0)",
         {0, -1, 0}},
        {"return object.getRotation(obj(1), 0)", {0, 0, 0}},
        {"object.rotateAroundTo(obj(1), 0, 0, 0, 0, 0, 90, 0, 0.5) return object.getTranslation(obj(1), 0)",
         {-1, 0, 0}},
        // lookAt turns -Z toward the point.
        {"object.lookAt(obj(0), 0, 0, 10, 0, 1) return object.getDirection(obj(0), 0)", {0, 0, 1}},
        {"return object.getYAxis(obj(0), 0)", {0, 1, 0}},
        {"object.lookAt(obj(0), 0, 0, 0, 0, 1) return object.getDirection(obj(0), 0)", {0, 0, 1}},
        {"object.lookAt(obj(0), 5, 0, 0, 0, -0.5) return object.getDirection(obj(0), 0)", {0, 0, 1}},
        {"object.lookAtWithUp(obj(0), 5, 0, 0, 0, 0, 1, 0, 1) return object.getYAxis(obj(0), 0)", {0, 0, 1}},
        {"return object.getDirection(obj(0), 0)", {1, 0, 0}},
        {"object.lookAtWithUp(obj(0), 0, 9, 0, 0, 0, 0, 0, 1) return object.getDirection(obj(0), 0)",
         {1, 0, 0}},
    };
    for (Case const &c : cases)
        ExpectNear(Eval(c.pCode), c.expected, kTolerance, c.pCode);
}

// A script hangs twenty thousand objects each under the last, one unit
// along its parent's x axis, then turns and doubles the top: the deepest
// object's global values follow and a frame brings the chain's volumes up
// to date. It runs on a thread whose small stack a walk recursing per level
// would overflow. Worked by hand: level k stands at x = k + 1, then at
// 1 - 2k once the top turns a half about z.
TEST_F(ObjectPackageTest, AChainOfTwentyThousandObjectsReadsItsDeepestGlobalValues)
{
    constexpr int kDepth = 20000;
    for (int i = 0; i < kDepth; ++i)
        AddObject();
    TestSupport::RunOnSmallStack([this] {
        std::string const deepest = "obj(" + std::to_string(kDepth - 1) + ")";
        Eval("local last = obj(0) object.setTranslation(last, 1, 0, 0, object.kGlobalSpace) for i = 1, " +
             std::to_string(kDepth - 1) +
             " do local o = obj(i) object.setParent(o, last, false)"
             " object.setTranslation(o, 1, 0, 0, object.kParentSpace) last = o end");
        ASSERT_EQ(O(kDepth - 1)->GetParent(), O(kDepth - 2));
        ExpectNear(Eval("return object.getTranslation(" + deepest + ", object.kGlobalSpace)"), {kDepth, 0, 0},
                   0.0, "deepest");

        Eval("object.setRotation(obj(0), 0, 0, 180, object.kGlobalSpace) object.setUniformScale(obj(0), 2)");
        double const x = 1.0 - 2.0 * (kDepth - 1);
        // The half turn's quaternion is not exact in floats: its error, a
        // few parts in a hundred million, grows with the distance.
        ExpectNear(Eval("return object.getTranslation(" + deepest + ", object.kGlobalSpace)"), {x, 0, 0},
                   0.01, "turned and doubled");
        ExpectSameRotation(Eval("return object.getRotationQuaternion(" + deepest + ", object.kGlobalSpace)"),
                           {0, 0, 1, 0}, "the top's half turn");
        ExpectNear(Eval("return object.getXAxis(" + deepest + ", object.kGlobalSpace)"), {-1, 0, 0},
                   kTolerance, "x axis");
        ExpectNear(Eval("return object.transformPoint(" + deepest +
                        ", 0, 3, 0, object.kLocalSpace, object.kGlobalSpace)"),
                   {x, -6, 0}, 0.01, "point to global");
        // Vectors are turned, not scaled.
        ExpectNear(Eval("return object.transformVector(" + deepest +
                        ", 0, 4, 0, object.kGlobalSpace, object.kLocalSpace)"),
                   {0, -4, 0}, kTolerance, "vector to local");

        pScene->RunOneFrame(0.02f, Scene::kAnyFrame);
        EXPECT_TRUE(O(0)->IsUpToDate(true));
        EXPECT_NEAR(O(kDepth - 1)->GetBoundingSphere().GetCenter().x, x, 0.01);
        EXPECT_NEAR(O(0)->GetBoundingSphere().GetCenter().x, x, 0.01)
            << "the top's volume is its sub-objects'";
        // Let go of from the top: the chain is destroyed when the scene goes.
        Eval("object.setParent(obj(1), nil, false)");
        EXPECT_FALSE(O(1)->HasParent());
    });
}

} // namespace

} // namespace AIScriptAPI_ObjectTests
