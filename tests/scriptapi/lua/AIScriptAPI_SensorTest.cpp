/*
 * Drives a Lua package that edits the sensor volumes of scene objects and checks the results, both
 * as values read back through Lua and as state in the engine's objects. A fixture builds a game
 * with a loaded scene, then each test adds objects, which scripts reach as obj(0), obj(1) and so
 * on in the order they were added. Scripts pass their results to record, and the texts it gathers
 * are compared with the expected ones. For contact events a frame must run and its AI messages
 * must be flushed before the handlers' records can be read.
 */
#include "scriptapi/lua/AIScriptAPI_Sensor.h"
#include "foundation/Quaternion.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/PackageScriptFixture.h"

#include <lua5.1/lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace AIScriptAPI_SensorTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using TestSupport::PackageScriptFixture;

// A loaded scene of a running game whose Lua state sees the package as the
// table "sensor"; the AI model "Feeler" records
// its sensor events as "<own object ID> <begin|end> <own sensor ID>
// <other object ID> <other sensor ID>".
class SensorPackageTest : public PackageScriptFixture
{
protected:
    // The order matters: the base fixture provides the Lua state, the game and the work path used
    // below, the scene is saved before the game loads it by name, and the handlers are in place
    // before objects receive the model.
    void SetUp() override
    {
        PackageScriptFixture::SetUp();
        // The folder has to exist before the scene is saved.
        std::filesystem::create_directories(sWorkPath + "Scenes");
        {
            // A short-lived scene that is there just to be written out as "Hall". It is released
            // at the end of this block, and the tests work on the copy that the game loads later.
            Scene *file = nullptr;
            ASSERT_NE(Memory::New(file, String("Hall")), nullptr);
            ASSERT_TRUE(file->Save(""));
            file->Release();
        }
        Game::InstallScriptTargetFinders();
        SetUpPackage(AIScriptAPI_Sensor::GetPackage());
        // The handler texts below call idOf and selfID as Lua globals, so both must be registered
        // under exactly these names before an event is delivered.
        lua_register(L, "idOf", IdOf);
        lua_register(L, "selfID", SelfID);
        pModel = NewModel("Feeler");
        // The handler joins its values into one string, so one event gives one recorded text. The
        // IDs come from the event's own arguments, except the receiver's, which selfID supplies.
        AddHandler(pModel, "onSensorCollisionBegin", "nSensor, hOther, nOtherSensor",
                   "record(selfID() .. ' begin ' .. nSensor .. ' ' .. idOf(hOther) .. ' ' .. nOtherSensor)",
                   false);
        AddHandler(pModel, "onSensorCollisionEnd", "nSensor, hOther, nOtherSensor",
                   "record(selfID() .. ' end ' .. nSensor .. ' ' .. idOf(hOther) .. ' ' .. nOtherSensor)",
                   false);
        pGame->AddReferencedScene("Hall", 0);
        // This pointer comes from the game and not from Memory::New, which is why TearDown here
        // takes the objects out of the scene but does not release the scene itself.
        pScene = pGame->GetReferencedScene("Hall");
        ASSERT_NE(pScene, nullptr);
        ASSERT_TRUE(pScene->Load());
    }

    // Undoes AddObject for each object: first out of the scene, then the reference the fixture has
    // held since creation. This has to happen while the scene still exists, so the base class is
    // torn down last. If SetUp stopped early the list is empty and pScene is not touched.
    void TearDown() override
    {
        for (Object *object : aObjects) {
            pScene->RemoveObject(object, false);
            object->Release();
        }
        aObjects.clear();
        PackageScriptFixture::TearDown();
    }

    // Lua helper that turns an object handle into the object's ID. A missing handle, or one of
    // another kind, gives -1, so a wrong event argument shows up in the recorded text instead of
    // being cast to an Object.
    static int IdOf(lua_State *state)
    {
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(state, 1);
        lua_pushnumber(state, handle != nullptr && handle->GetKind() == AIStack::eHandleObject
                                  ? double(static_cast<Object *>(handle->GetObject())->GetID())
                                  : -1.0);
        return 1;
    }
    // Lua helper giving the ID of the object whose AI instance is running. It must be called from
    // inside a handler, because it uses the running instance without checking that there is one.
    static int SelfID(lua_State *state)
    {
        lua_pushnumber(state, AIInstance::GetRunningInstance()->GetObjectA()->GetID());
        return 1;
    }

    // An object of the scene (no sensors) with the given ID, at a place;
    // with the AI model when asked.
    size_t AddObject(uint32_t id, Vector3 const &at, bool ai = false)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
        // The ID is fixed by the caller so that the texts recorded by the handlers are
        // predictable. It is separate from the returned index: the object with ID 1 is obj(0) in
        // the scripts.
        object->SetID(id);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        if (ai) {
            // The controller has to be created first, since the AI instance is added to it.
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->GetAIController()->AddAIInstance(pModel), nullptr);
        }
        EXPECT_TRUE(pScene->RestoreObject(object));
        // The reference from creation is kept here and given back in TearDown, so tests can use
        // aObjects[i] directly even after scripts have changed the object.
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }

    // Runs a frame and delivers its messages; what the handlers recorded.
    Texts Frame()
    {
        // Clearing first means the result holds just this frame's events, so an empty result
        // proves that the frame raised none.
        aRecorded.clear();
        pScene->RunOneFrame(0.02f, Scene::kAnyFrame);
        // The handlers run during this flush, not while the scene is stepping. Without it the list
        // would still be empty when it is returned.
        EXPECT_TRUE(pGame->GetMessageManager()->FlushAIMessages());
        return aRecorded;
    }

    // One model shared by the objects added with ai set, so they all run the same two handlers and
    // selfID is what tells them apart.
    AIModel *pModel = nullptr;
};

// Names are compared position by position and the count is exact, so adding, removing or moving an
// entry of the package means changing this list and both uses of 22.
TEST_F(SensorPackageTest, PackageListsItsEntriesAndShapeTypes)
{
    ScriptAPIPackage &package = AIScriptAPI_Sensor::GetPackage();
    EXPECT_STREQ(package.GetName(), "sensor");
    // Compares addresses: the kernel must hand out this very package at position 24, not an equal
    // one.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(24), &package);
    char const *names[] = {"getCount",
                           "setActiveAt",
                           "isActiveAt",
                           "setAllActive",
                           "removeAll",
                           "removeAt",
                           "add",
                           "getIDAt",
                           "setIDAt",
                           "getShapeTypeAt",
                           "setSphereCenterAt",
                           "setSphereRadiusAt",
                           "getSphereCenterAt",
                           "getSphereRadiusAt",
                           "setBoxCenterAt",
                           "setBoxSizeAt",
                           "getBoxCenterAt",
                           "getBoxSizeAt",
                           "setCategoryBitAt",
                           "getCategoryBitAt",
                           "setMaskBitAt",
                           "getMaskBitAt"};
    ASSERT_EQ(package.GetFunctionCount(), 22u);
    for (uint32_t i = 0; i < 22; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u);
    }
    ASSERT_EQ(package.GetConstantCount(), 2u);
    EXPECT_STREQ(package.GetConstantAt(0)->pName, "kShapeTypeBox");
    // The values matter as well as the names, because the other tests pass 1 and 2 directly as
    // shape types.
    EXPECT_EQ(package.GetConstantAt(0)->fNumber, 2.0f);
    EXPECT_STREQ(package.GetConstantAt(1)->pName, "kShapeTypeSphere");
    EXPECT_EQ(package.GetConstantAt(1)->fNumber, 1.0f);
}

// A new volume, its fields, and adding and removing volumes.
TEST_F(SensorPackageTest, AddedVolumesStartWithTheirDefaultsAndGoAgain)
{
    AddObject(1, Vector3(0.0f, 0.0f, 0.0f));
    // An object that has never had a volume answers with a count of 0, false for active and nil
    // for the ID, rather than raising an error.
    EXPECT_EQ(Run("record(sensor.getCount(obj(0)), sensor.isActiveAt(obj(0), 0), sensor.getIDAt(obj(0), 0))"),
              (Texts{"0 false nil"}));
    // The defaults of a new volume: active, ID 0, bit 0 alone of the two tested set in both
    // category and mask, radius 1, centre at the object's origin. Two new volumes therefore match
    // each other until their bits are changed.
    EXPECT_EQ(Run("record(sensor.add(obj(0), sensor.kShapeTypeSphere)) record(sensor.getCount(obj(0))) "
                  "record(sensor.isActiveAt(obj(0), 0), sensor.getIDAt(obj(0), 0), "
                  "sensor.getShapeTypeAt(obj(0), 0)) "
                  "record(sensor.getCategoryBitAt(obj(0), 0, 0), sensor.getCategoryBitAt(obj(0), 0, 1), "
                  "sensor.getMaskBitAt(obj(0), 0, 0), sensor.getMaskBitAt(obj(0), 0, 1)) "
                  "record(sensor.getSphereRadiusAt(obj(0), 0), sensor.getSphereCenterAt(obj(0), 0, 2))"),
              (Texts{"true", "1", "true 0 1", "true false true false", "1 0 0 0"}));
    ASSERT_NE(aObjects[0]->GetSensorAttributes(), nullptr);
    // The sensor type is separate from the shape type passed to add: the script asked for a sphere
    // and got a volume of the collision type.
    EXPECT_EQ(aObjects[0]->GetSensorAttributes()->GetSensorTypeAt(0), kObjectSensorTypeCollision);

    // A second volume comes after the first; 2.5 is a box.
    EXPECT_EQ(
        Run("record(sensor.add(obj(0), 2.5), sensor.getCount(obj(0)), sensor.getShapeTypeAt(obj(0), 1))"),
        (Texts{"true 2 2"}));
    // IDs keep their low 8 bits, so 300 is stored as 300 - 256 = 44. Removing volume 0 moves the
    // box down to index 0, where its ID 44 and shape 2 are found. The ID 9 given to the first
    // volume would show if the wrong one had been removed.
    EXPECT_EQ(
        Run("sensor.setIDAt(obj(0), 1, 300) sensor.setIDAt(obj(0), 0, 9) sensor.removeAt(obj(0), 0) "
            "record(sensor.getCount(obj(0)), sensor.getIDAt(obj(0), 0), sensor.getShapeTypeAt(obj(0), 0))"),
        (Texts{"1 44 2"}));
    // An index not below the count removes nothing; removing the last
    // volume makes the object a plain object again.
    EXPECT_EQ(Run("sensor.removeAt(obj(0), 1) sensor.removeAt(obj(0), -1) record(sensor.getCount(obj(0))) "
                  "sensor.removeAt(obj(0), 0) record(sensor.getCount(obj(0)), sensor.isActiveAt(obj(0), 0))"),
              (Texts{"1", "0 false"}));
    // Removing the last volume also drops the attributes object, so a pointer to it must not be
    // kept across removeAt or removeAll.
    EXPECT_EQ(aObjects[0]->GetSensorAttributes(), nullptr);
    // The shape type is stored without being checked against the two constants: 7 is accepted and
    // read back as 7.
    EXPECT_EQ(Run("record(sensor.add(obj(0), 1), sensor.add(obj(0), 7), sensor.getShapeTypeAt(obj(0), 1)) "
                  "sensor.removeAll(obj(0)) record(sensor.getCount(obj(0)))"),
              (Texts{"true true 7", "0"}));
    EXPECT_EQ(aObjects[0]->GetSensorAttributes(), nullptr);

    // Missing objects and volumes: the neutral results, nothing changes.
    EXPECT_EQ(
        Run("record(sensor.add(nil, 1), sensor.getCount(nil)) sensor.removeAll(nil) sensor.removeAt(nil, 0) "
            "record(sensor.getShapeTypeAt(obj(0), 0), sensor.getSphereRadiusAt(obj(0), 0)) "
            "record(sensor.getSphereCenterAt(obj(0), 0, 0)) record(sensor.getBoxCenterAt(obj(0), 0, 0)) "
            "record(sensor.getBoxSizeAt(obj(0), 0)) "
            "record(sensor.getCategoryBitAt(obj(0), 0, 0), sensor.getMaskBitAt(nil, 0, 0))"),
        (Texts{"false 0", "nil nil", "nil nil nil", "nil nil nil", "nil nil nil", "false false"}));
}

// Active flags, IDs and bits of one volume among two.
TEST_F(SensorPackageTest, FlagsIDsAndBitsChangeOnlyTheirVolume)
{
    AddObject(1, Vector3(0.0f, 0.0f, 0.0f));
    Run("sensor.add(obj(0), 1) sensor.add(obj(0), 1)");
    // The cases run in order on the same two volumes and each starts from what the earlier ones
    // left, so they can't be reordered freely. Flags follow Lua's truth rules: 0 counts as true,
    // while a missing argument is nil and counts as false.
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        {"sensor.setActiveAt(obj(0), 1, false) record(sensor.isActiveAt(obj(0), 0), "
         "sensor.isActiveAt(obj(0), 1))",
         {"true false"}},
        {"sensor.setActiveAt(obj(0), 1, 0) record(sensor.isActiveAt(obj(0), 1))", {"true"}},
        {"sensor.setAllActive(obj(0)) record(sensor.isActiveAt(obj(0), 0), sensor.isActiveAt(obj(0), 1))",
         {"false false"}},
        {"sensor.setAllActive(obj(0), true) record(sensor.isActiveAt(obj(0), 0), sensor.isActiveAt(obj(0), "
         "1))",
         {"true true"}},
        {"sensor.setIDAt(obj(0), 1, -1) record(sensor.getIDAt(obj(0), 0), sensor.getIDAt(obj(0), 1))",
         {"0 255"}},
        {"sensor.setIDAt(obj(0), 2, 5) record(sensor.getIDAt(obj(0), 2))", {"nil"}},
        // Bits of missing volumes and objects: nothing to change.
        {"sensor.setCategoryBitAt(obj(0), 2, 1, true) sensor.setMaskBitAt(nil, 0, 1, true) "
         "record(sensor.getCategoryBitAt(obj(0), 2, 0), sensor.getMaskBitAt(obj(0), 0, 1))",
         {"false false"}},
        // Bit 16 is none, 33 is bit 1, 20 reads false.
        {"sensor.setCategoryBitAt(obj(0), 1, 16, true) sensor.setCategoryBitAt(obj(0), 1, 33, true) "
         "record(sensor.getCategoryBitAt(obj(0), 1, 1), sensor.getCategoryBitAt(obj(0), 1, 16), "
         "sensor.getCategoryBitAt(obj(0), 0, 1))",
         {"true false false"}},
        {"sensor.setCategoryBitAt(obj(0), 1, 32, false) record(sensor.getCategoryBitAt(obj(0), 1, 0))",
         {"false"}},
        {"sensor.setMaskBitAt(obj(0), 1, 15, 1) sensor.setMaskBitAt(obj(0), 1, 0) "
         "sensor.setMaskBitAt(obj(0), 1, 20, true) "
         "record(sensor.getMaskBitAt(obj(0), 1, 15), sensor.getMaskBitAt(obj(0), 1, 47), "
         "sensor.getMaskBitAt(obj(0), 1, 0), sensor.getMaskBitAt(obj(0), 1, 20), sensor.getMaskBitAt(obj(0), "
         "0, 0))",
         {"true true false false true"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;
    // Reads the raw bits to see the sum of the cases. Bit numbers wrap at 32, so 33 set bit 1 and
    // 32 cleared bit 0, leaving category 0x0002. In the mask, bit 15 was set and bit 0 cleared,
    // giving 0x8000. Bits 16 and 20 lie beyond the 16 that are kept and left no trace.
    ObjectSensorAttributes const &sensors = *aObjects[0]->GetSensorAttributes();
    EXPECT_EQ(sensors.GetSensorCollisionCategoryAt(1).GetBits(), 0x0002u);
    EXPECT_EQ(sensors.GetSensorCollisionMaskAt(1).GetBits(), 0x8000u);
    EXPECT_EQ(sensors.GetSensorCollisionCategoryAt(0).GetBits(), 0x0001u);
}

// The object stands at (10, 0, 0), scaled by 2, under no parent: global
// and parent space agree, and local points are half as far from it.
TEST_F(SensorPackageTest, SpheresAndBoxesAreEditedInTheObjectsSpaces)
{
    size_t const object = AddObject(1, Vector3(10.0f, 0.0f, 0.0f));
    aObjects[object]->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    Run("sensor.add(obj(0), 1) sensor.add(obj(0), 2)");
    // The last argument of the centre calls picks the space: 0 is global, 1 the parent's, 2 the
    // object's own, and the larger values tried here, 5 and 7, read as the object's own. Global
    // (12, 4, 0) becomes ((12 - 10) / 2, 4 / 2, 0) = (1, 2, 0) locally, and local (3, 3, 3) reads
    // back as (16, 6, 6). Radius and box size are not affected by the scale.
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        {"sensor.setSphereCenterAt(obj(0), 0, 12, 4, 0, 0) record(sensor.getSphereCenterAt(obj(0), 0, 2)) "
         "record(sensor.getSphereCenterAt(obj(0), 0, 0)) record(sensor.getSphereRadiusAt(obj(0), 0))",
         {"1 2 0", "12 4 0", "1"}},
        {"sensor.setSphereCenterAt(obj(0), 0, 14, 0, 2, 1) record(sensor.getSphereCenterAt(obj(0), 0, 7))",
         {"2 0 1"}},
        {"sensor.setSphereCenterAt(obj(0), 0, 3, 3, 3, 2) sensor.setSphereRadiusAt(obj(0), 0, -4) "
         "record(sensor.getSphereCenterAt(obj(0), 0, 1)) record(sensor.getSphereRadiusAt(obj(0), 0))",
         {"16 6 6", "-4"}},
        // A box centred at (1, 1, 1) given the size (2, 4, 6).
        {"sensor.setBoxCenterAt(obj(0), 1, 1, 1, 1, 2) sensor.setBoxSizeAt(obj(0), 1, 2, 4, 6) "
         "record(sensor.getBoxCenterAt(obj(0), 1, 5)) record(sensor.getBoxSizeAt(obj(0), 1)) "
         "record(sensor.getBoxCenterAt(obj(0), 1, 0))",
         {"1 1 1", "2 4 6", "12 2 2"}},
        {"sensor.setBoxCenterAt(obj(0), 1, 10, 0, 0, 0) record(sensor.getBoxCenterAt(obj(0), 1, 2)) "
         "record(sensor.getBoxSizeAt(obj(0), 1))",
         {"0 0 0", "2 4 6"}},
        // Negative sizes are kept: the box turns inside out.
        {"sensor.setBoxSizeAt(obj(0), 1, -2, 4, 6) record(sensor.getBoxSizeAt(obj(0), 1))", {"2 4 6"}},
        // Missing volumes change nothing.
        {"sensor.setSphereCenterAt(obj(0), 2, 0, 0, 0, 0) sensor.setBoxSizeAt(nil, 1, 1, 1, 1) "
         "record(sensor.getBoxSizeAt(obj(0), 1))",
         {"2 4 6"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;
    // Shows what the script's size hides. With the centre at 0 and a size of -2 along X, the
    // minimum is 1 and the maximum -1, yet getBoxSizeAt reported a plain 2.
    Box const box = aObjects[object]->GetSensorAttributes()->GetSensorLocalBoxAt(1);
    EXPECT_EQ(box.GetMin(), Vector3(1.0f, -2.0f, -3.0f));
    EXPECT_EQ(box.GetMax(), Vector3(-1.0f, 2.0f, 3.0f));

    // The sphere's centre is the box's minimum corner: moving one changes
    // the other's size.
    EXPECT_EQ(
        Run("sensor.setSphereCenterAt(obj(0), 1, -2, -2, -3, 2) record(sensor.getBoxSizeAt(obj(0), 1))"),
        (Texts{"1 4 6"}));

    // A second object turned a quarter about Y: a point on X of its parent
    // lies on its own Z axis, and reads back where it was given.
    size_t const turned = AddObject(2, Vector3(0.0f, 0.0f, 0.0f));
    Quaternion quarter;
    // The angle is in radians, about half of pi. The script below squares the local z, so the
    // check holds whichever way the turn carries the point, to +1 or to -1.
    quarter.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    aObjects[turned]->GetTransform().SetRotation(quarter, Transform::kSpaceGlobal);
    EXPECT_EQ(Run("sensor.add(obj(1), 1) sensor.setSphereCenterAt(obj(1), 0, 1, 0, 0, 1) "
                  "local x, y, z = sensor.getSphereCenterAt(obj(1), 0, 2) record(x, y, z * z) "
                  "record(sensor.getSphereCenterAt(obj(1), 0, 1)) "
                  "sensor.setBoxCenterAt(obj(1), 0, 0, 2, 0, 0) record(sensor.getBoxCenterAt(obj(1), 0, 0))"),
              (Texts{"0 0 1", "1 0 0", "0 2 0"}));
}

// Two objects whose volumes' category and mask bits meet raise the begin
// and end events in each one's handlers; a third one whose bits do not
// meet theirs raises none.
TEST_F(SensorPackageTest, MatchingBitsRaiseBeginAndEndEventsInHandlers)
{
    // The volumes get radius 1 by default, so two of them touch when their objects are less than 2
    // apart. At 0, 10 and -10 none do.
    AddObject(1, Vector3(0.0f, 0.0f, 0.0f), true);
    AddObject(2, Vector3(10.0f, 0.0f, 0.0f), true);
    AddObject(3, Vector3(-10.0f, 0.0f, 0.0f), true);
    // Bit 0 is cleared first because it is set by default in category and mask, and would make all
    // three match. Objects 1 and 2 then fit both ways: category 6 meets mask 6, and category 7
    // meets mask 7. Object 3 has 6 in both, so its mask accepts object 1, but the mask of object 1
    // does not accept it.
    Run("for i = 0, 2 do sensor.add(obj(i), sensor.kShapeTypeSphere) sensor.setCategoryBitAt(obj(i), 0, 0, "
        "false) "
        "sensor.setMaskBitAt(obj(i), 0, 0, false) end "
        "sensor.setIDAt(obj(0), 0, 3) sensor.setIDAt(obj(1), 0, 4) sensor.setIDAt(obj(2), 0, 5) "
        "sensor.setCategoryBitAt(obj(0), 0, 6, true) sensor.setMaskBitAt(obj(0), 0, 7, true) "
        "sensor.setCategoryBitAt(obj(1), 0, 7, true) sensor.setMaskBitAt(obj(1), 0, 6, true) "
        "sensor.setCategoryBitAt(obj(2), 0, 6, true) sensor.setMaskBitAt(obj(2), 0, 6, true)");
    EXPECT_TRUE(Frame().empty());

    aObjects[1]->GetTransform().SetTranslation(Vector3(1.5f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    // Each side gets its own event, with itself first: object 1 with sensor 3 met object 2 with
    // sensor 4, and the reverse. The inner quotes are there because record writes strings quoted.
    EXPECT_EQ(Frame(), (Texts{"'1 begin 3 2 4'", "'2 begin 4 1 3'"}));
    // The third touches the first, but no bits meet.
    aObjects[2]->GetTransform().SetTranslation(Vector3(-1.5f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    // Two things are checked at once: a match in one direction is not enough to raise an event,
    // and objects 1 and 2, still overlapping, do not raise begin a second time.
    EXPECT_TRUE(Frame().empty());
    aObjects[1]->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    // Moving object 2 away ends its contact, and both sides are told. Object 3 still overlaps
    // object 1 but gets no event, as none had begun.
    EXPECT_EQ(Frame(), (Texts{"'1 end 3 2 4'", "'2 end 4 1 3'"}));

    // With one side's volume off, no contact begins.
    Run("sensor.setActiveAt(obj(1), 0, false)");
    // The same move that raised the begin events earlier. The inactive volume is the one
    // difference for this pair, so the empty frame is due to it.
    aObjects[1]->GetTransform().SetTranslation(Vector3(1.5f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    EXPECT_TRUE(Frame().empty());
}

} // namespace

}  // namespace AIScriptAPI_SensorTests
