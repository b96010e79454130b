/*
 * Runs short Lua scripts against the scene functions of the script API and checks their recorded
 * output together with the C++ state behind them. A test puts objects, users or runtime models in
 * place, sends script text through Run or RunForLine, and compares the lines that the script's
 * record calls leave behind. Events sent to objects or users go into a message queue first, so
 * those tests call Frames to have the handlers run, or read the queue's raw records before that.
 * Many scripts also pass nil scenes, nil objects or positions out of range, which must give
 * neutral results instead of errors.
 */
#include "tests/scriptapi/lua/SceneEventFixture.h"

#include "kernel/AIMessageRecord.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace AIScriptAPI_SceneObjectTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// The scene "Hall" of a running game with its current user; objects 0 to 2
// have the IDs 1 to 3. The models "Bots/Walker" and "Guard" both have a
// handler "onPing" that records its model and object; "Mute" has none.
class SceneObjectTest : public TestSupport::SceneEventFixture
{
protected:
    // The base fixture comes first, since everything after it builds on the state it sets up. The
    // handlers name whoAmI before it is registered; this works because Lua looks a global up when
    // the handler runs, not when it is defined.
    void SetUp() override
    {
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_Scene::GetPackage(), true);
        pWalker = NewModel("Bots/Walker");
        AddHandler(pWalker, "onPing", "n, o", "record('walker', whoAmI(), n, who(o))");
        pGuard = NewModel("Guard");
        AddHandler(pGuard, "onPing", "n, o", "record('guard', whoAmI(), n, who(o))");
        pMute = NewModel("Mute");
        AddHandler(pMute, "onOther", "", "record('mute')");
        lua_register(L, "whoAmI", WhoAmI);
    }

    // The test's object the running instance belongs to.
    static int WhoAmI(lua_State *state)
    {
        // This needs a running instance, so whoAmI can only be called from inside a model's
        // handler, not from the plain script text given to Run.
        Object const *own = AIInstance::GetRunningInstance()->GetObjectA();
        // A Lua C function has no this pointer, so the test is reached through the static
        // gCurrent.
        auto *test = static_cast<SceneObjectTest *>(gCurrent);
        auto found = std::find(test->aObjects.begin(), test->aObjects.end(), own);
        // The number is the object's position in aObjects, not its ID. An object that is not in
        // the list gives the list's size: with three objects the text would be "obj3", which names
        // no entry.
        lua_pushstring(state, ("obj" + std::to_string(found - test->aObjects.begin())).c_str());
        return 1;
    }

    // For scripts that must record exactly one line. A wrong count is a non-fatal failure that
    // prints the script, and an empty result gives "", so the caller's own comparison still runs
    // and reports as well.
    std::string RunForLine(char const *code)
    {
        Texts const lines = Run(code);
        EXPECT_EQ(lines.size(), 1u) << code;
        return lines.empty() ? std::string() : lines[0];
    }

    // Set anew for each test, because the test framework builds a fresh fixture object and runs
    // SetUp every time. A handler that one test adds to pWalker is therefore not seen by the
    // others.
    AIModel *pWalker = nullptr;
    AIModel *pGuard = nullptr;
    AIModel *pMute = nullptr;
};

TEST_F(SceneObjectTest, EntriesAndConstantsTakeTheirPlaces)
{
    ScriptAPIPackage &package = AIScriptAPI_Scene::GetPackage();
    // The names in table order around the entries already there.
    char const *const names[] = {"getName",
                                 "getUserCount",
                                 "getUserAt",
                                 "sendEventToAllUsers",
                                 "sendEventToAllObjects",
                                 "getTaggedObjectCount",
                                 "getTaggedObjectAt",
                                 "getTaggedObjectTagAt",
                                 "getTaggedObject",
                                 "getObjectTag",
                                 "setObjectTag",
                                 "setRuntimeObjectTag",
                                 "createRuntimeObject",
                                 "destroyRuntimeObject",
                                 "combineRuntimeObjectsGroup",
                                 "getObjectCount",
                                 "getObjectAt",
                                 "getFirstHitCollider",
                                 "getTerrainVegetationLayerCount",
                                 "setDynamicsTimeStep",
                                 "getDynamicsTimeStep",
                                 "setDynamicsIterationsPerStep",
                                 "getDynamicsIterationsPerStep",
                                 "setDynamicsGravity",
                                 "getDynamicsGravity",
                                 "setDynamicsFrameTimeFactor",
                                 "getDynamicsFrameTimeFactor",
                                 "setAnimationsFrameTimeFactor",
                                 "getAnimationsFrameTimeFactor",
                                 "setParticlesFrameTimeFactor",
                                 "getParticlesFrameTimeFactor",
                                 "setTrailsFrameTimeFactor",
                                 "getTrailsFrameTimeFactor",
                                 "setPaused",
                                 "isPaused",
                                 "launchRay"};
    // The position carries over from one name to the next. Entries between two listed names are
    // passed over, but a listed name that lies before its predecessor is not found, and the search
    // then runs on to the end.
    uint32_t position = 0;
    for (char const *name : names) {
        while (position < package.GetFunctionCount() && package.GetFunctionAt(position)->pName != nullptr &&
               std::string(package.GetFunctionAt(position)->pName) != name)
            ++position;
        ASSERT_LT(position, package.GetFunctionCount()) << name;
    }
    // Looks an entry up by name from the start of the table, whatever the order, and gives null
    // when there is none.
    auto find = [&](char const *name) {
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i)
            if (package.GetFunctionAt(i)->pName != nullptr &&
                std::string(package.GetFunctionAt(i)->pName) == name)
                return package.GetFunctionAt(i);
        // The cast is needed because all returns of a lambda without a declared return type must
        // have the same type; a bare nullptr would not compile.
        return static_cast<ScriptAPIFunction const *>(nullptr);
    };
    // This one must stop the test, since the next lines dereference the result.
    ASSERT_NE(find("setRuntimeObjectTag"), nullptr);
    EXPECT_EQ(find("setRuntimeObjectTag")->iFlags, 1u);
    // Both names lead to the same C++ function, so the two entries differ in their table data,
    // such as the flags 1 and 0, and not in what is called.
    EXPECT_EQ(find("setRuntimeObjectTag")->pFunction, find("setObjectTag")->pFunction);
    EXPECT_EQ(find("setObjectTag")->iFlags, 0u);
    EXPECT_STREQ(find("getDynamicsGravity")->pResults, "x, y, z");
    EXPECT_STREQ(find("getUserAt")->pParameters, "hScene, nIndex");
    EXPECT_STREQ(find("combineRuntimeObjectsGroup")->pParameters, "hScene, hGroupObject");

    // The expected constants in table order; unlike the functions above, they are compared index
    // by index with nothing allowed in between.
    struct Constant
    {
        char const *pName;
        float fValue;
    } const constants[] = {
        {"kAddressingModeClamp", 1},   {"kAddressingModeRepeat", 0},   {"kFilteringModeNearest", 0},
        {"kFilteringModeBilinear", 1}, {"kFilteringModeTrilinear", 2}, {"kSkyBoxFaceFront", 0},
        {"kSkyBoxFaceRight", 1},       {"kSkyBoxFaceBack", 2},         {"kSkyBoxFaceLeft", 3},
        {"kSkyBoxFaceTop", 4},         {"kSkyBoxFaceBottom", 5},
    };
    // The count is asserted before the loop because the loop reads exactly eleven entries on both
    // sides. A new constant needs the list, this count and the loop's bound changed together.
    ASSERT_EQ(package.GetConstantCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, constants[i].pName);
        // Exact comparison is right here, as small whole numbers have exact float values.
        EXPECT_EQ(package.GetConstantAt(i)->fNumber, constants[i].fValue) << constants[i].pName;
    }
}

TEST_F(SceneObjectTest, NameUsersAndObjectsByPosition)
{
    GamePlayer *user = pGame->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    // Strings are recorded in quotes and numbers without, so the missing scene's name shows up as
    // '' and can be told from nil.
    EXPECT_EQ(RunForLine("record(scene.getName(scn()), scene.getName(nil), scene.getUserCount(scn()))"),
              "'Hall' '' 0");
    pScene->AddPlayer(user->GetID());
    // With one user, position 0 is the only valid one. Position 1 is just past the end and -1 lies
    // before the start; both give nil, as does a nil scene.
    EXPECT_EQ(RunForLine("local u = scene.getUserAt(scn(), 0) record(scene.getUserCount(scn()), u ~= nil, "
                         "scene.getUserAt(scn(), 1), scene.getUserAt(scn(), -1), scene.getUserAt(nil, 0))"),
              "1 true nil nil nil");
    // A user the game no longer has is no user.
    pScene->AddPlayer(user->GetID() + 100);
    // The count covers the IDs the scene holds, while getUserAt also needs a user in the game
    // behind the ID. That is why the count is 2 and yet position 1 gives nil.
    EXPECT_EQ(RunForLine("record(scene.getUserCount(scn()), scene.getUserAt(scn(), 1))"), "2 nil");

    // Added in descending order on purpose: obj0 gets ID 7 and obj1 gets ID 3, so position 0 must
    // be obj1 if the listing goes by ID and not by order of adding.
    AddObject(7);
    AddObject(3);
    Run("Made = scene.createRuntimeObject(scn(), '')");
    // Ascending IDs, the runtime object last.
    EXPECT_EQ(
        RunForLine("record(scene.getObjectCount(scn()), who(scene.getObjectAt(scn(), 0)), "
                   "who(scene.getObjectAt(scn(), 1)), scene.getObjectAt(scn(), 2) ~= nil, "
                   "scene.getObjectAt(scn(), 3), scene.getObjectAt(scn(), -1), scene.getObjectCount(nil))"),
        "3 'obj1' 'obj0' true nil nil 0");
}

TEST_F(SceneObjectTest, TagsAreListedShorterFirstAndNameOneObjectEach)
{
    AddObject(1);
    AddObject(2);
    AddObject(3);
    // The tags are set in the order 'b', 'aa', 'c', which is neither the listed order nor plain
    // alphabetical order. The third call shows that setRuntimeObjectTag also accepts an object
    // that was not created at run time.
    Run("record(scene.setObjectTag(scn(), obj(0), 'b'), scene.setObjectTag(scn(), obj(1), 'aa'), "
        "scene.setRuntimeObjectTag(scn(), obj(2), 'c'))");
    EXPECT_EQ(aRecorded, (Texts{"true true true"}));
    // Length decides first and the letters second: 'b', 'c', then 'aa', although 'aa' would come
    // first alphabetically. Position 2 is therefore obj1. Past the end, the tag is '' and the
    // object nil.
    EXPECT_EQ(RunForLine("record(scene.getTaggedObjectCount(scn()), scene.getTaggedObjectTagAt(scn(), 0), "
                         "scene.getTaggedObjectTagAt(scn(), 1), scene.getTaggedObjectTagAt(scn(), 2), "
                         "scene.getTaggedObjectTagAt(scn(), 3), who(scene.getTaggedObjectAt(scn(), 2)), "
                         "scene.getTaggedObjectAt(scn(), 3))"),
              "3 'b' 'c' 'aa' '' 'obj1' nil");
    // The tag an object bears already: true, nothing changes.
    EXPECT_EQ(RunForLine("record(scene.setObjectTag(scn(), obj(0), 'b'), scene.getTaggedObjectCount(scn()))"),
              "true 3");
    // Another object's tag: false, with the scene's warning.
    EXPECT_EQ(RunForLine("record(scene.setObjectTag(scn(), obj(1), 'b'), scene.getObjectTag(scn(), obj(1)))"),
              "false 'aa'");
    EXPECT_EQ(CountExactLines('W', "Tag 'b' already in use"), 1);
    // A new tag replaces the object's old one.
    EXPECT_EQ(
        RunForLine("record(scene.setObjectTag(scn(), obj(1), 'dd'), who(scene.getTaggedObject(scn(), 'dd')), "
                   "scene.getTaggedObject(scn(), 'aa'), scene.getTaggedObjectCount(scn()))"),
        "true 'obj1' nil 3");
    // "" takes the tag away, also from an object without one.
    EXPECT_EQ(
        RunForLine("record(scene.setObjectTag(scn(), obj(1), ''), scene.setObjectTag(scn(), obj(1), nil), "
                   "scene.getObjectTag(scn(), obj(1)), scene.getTaggedObjectCount(scn()))"),
        "true true '' 2");

    // An object of no scene, or of another, is refused.
    Object *stray = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    stray->SetID(9);
    aObjects.push_back(stray);
    EXPECT_EQ(RunForLine("record(scene.setObjectTag(scn(), obj(3), 'z'), scene.getObjectTag(scn(), obj(3)), "
                         "scene.setObjectTag(nil, obj(0), 'z'), scene.getObjectTag(nil, obj(0)), "
                         "scene.getObjectTag(scn(), nil), scene.getTaggedObject(scn(), nil))"),
              "false '' false '' '' nil");
    // Taken off the list before the reference is released, so that aObjects keeps no pointer to
    // it.
    aObjects.pop_back();
    stray->Release();
}

TEST_F(SceneObjectTest, RuntimeObjectsTakeConsecutiveIDsAndGoAtTheNextFrame)
{
    ObjectModel *crate = pKernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    crate->SetName(String("Props/Crate"));
    // The handles go into Lua globals because later scripts and the C++ code below use them again.
    // The empty model name is valid and gives an object without a model.
    Run("A = scene.createRuntimeObject(scn(), 'Props/Crate') B = scene.createRuntimeObject(scn(), "
        "'Props/Crate') "
        "C = scene.createRuntimeObject(scn(), '')");
    // The test's reference is held until the script has found the model by its name.
    crate->Release();
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    // Fetches the object behind a global handle, or null if the global holds no handle. The pop
    // restores the Lua stack on both ways out, and the global itself keeps the value.
    auto target = [&](char const *name) {
        lua_getglobal(L, name);
        Handle const *handle = stack->GetHandleValue(L, -1);
        lua_pop(L, 1);
        return handle != nullptr ? static_cast<Object *>(handle->GetObject()) : nullptr;
    };
    Object *a = target("A");
    Object *b = target("B");
    Object *c = target("C");
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(a->GetID(), Game::kFirstRuntimeObjectID);
    EXPECT_EQ(b->GetID(), a->GetID() + 1);
    EXPECT_EQ(c->GetID(), a->GetID() + 2);
    EXPECT_TRUE(c->IsVisible());
    EXPECT_EQ(a->GetScene(), pScene);
    // Neither an unknown model name nor a nil scene may leave a half-made object behind, so the
    // count stays at the three created above.
    EXPECT_EQ(
        RunForLine(
            "record(scene.createRuntimeObject(scn(), 'Props/Nothing'), scene.createRuntimeObject(nil, ''), "
            "scene.getObjectCount(scn()))"),
        "nil nil 3");

    // Destruction waits for the game's frame; a loaded object stays.
    AddObject(4);
    // The count is still 4, three runtime objects and one loaded, because A only goes at the next
    // frame. Its tag is gone at once, though, which is why no tagged object is left.
    Run("scene.setObjectTag(scn(), A, 'crate') scene.destroyRuntimeObject(scn(), A) "
        "scene.destroyRuntimeObject(scn(), obj(0)) record(scene.getObjectCount(scn()), "
        "scene.getTaggedObjectCount(scn()))");
    EXPECT_EQ(aRecorded, (Texts{"4 0"}));
    // The last use of this pointer: after Frames the object has been removed, so the test then
    // asks for it by ID.
    EXPECT_TRUE(a->IsToBeDeleted());
    Frames();
    // B, C and the loaded object remain. The loaded one has ID 4, below the runtime IDs, and so
    // takes position 0.
    EXPECT_EQ(RunForLine("record(scene.getObjectCount(scn()), who(scene.getObjectAt(scn(), 0)))"),
              "3 'obj0'");
    EXPECT_EQ(pGame->GetRuntimeObject(Game::kFirstRuntimeObjectID), nullptr);
}

TEST_F(SceneObjectTest, RuntimeModelNamesFollowTheRunningModelsFolder)
{
    ObjectModel *crate = pKernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    crate->SetName(String("Props/Crate"));
    ObjectModel *box = pKernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    box->SetName(String("Sub/Box"));
    AIModel *spawner = NewModel("Props/Spawner");
    // The creation has to happen inside a handler, since only then is there a running model whose
    // folder "Props" can complete a short name.
    AddHandler(spawner, "onSpawn", "s", "record(scene.createRuntimeObject(scn(), s) ~= nil)");
    size_t const owner = AddObject(1, {spawner});
    AIInstance *instance = aObjects[owner]->GetAIController()->GetAIInstanceAt(0);
    // "Crate" is found as "Props/Crate", and "Sub/Box" under its full name although the running
    // model lies in another folder. "Box" fails, because the only such model is in "Sub" and not
    // in "Props".
    for (char const *name : {"Crate", "Sub/Box", "Box"}) {
        AIVariable argument;
        argument.SetStringValue(String(name));
        // CallHandler runs the handler directly and not through Run, so the line of the previous
        // name has to be cleared here.
        aRecorded.clear();
        ASSERT_TRUE(instance->CallHandler("onSpawn", 1, &argument));
        EXPECT_EQ(aRecorded, (Texts{std::string(name) == "Box" ? "false" : "true"})) << name;
    }
    // Both models are held until all three names have been tried; releasing one earlier could turn
    // an expected "true" into a failed lookup.
    crate->Release();
    box->Release();
}

TEST_F(SceneObjectTest, RuntimeSubObjectLeavesItsGroupAndCombiningCanFail)
{
    Run("P = scene.createRuntimeObject(scn(), '') K = scene.createRuntimeObject(scn(), '')");
    lua_getglobal(L, "P");
    auto *parent =
        static_cast<Object *>(AIStack::GetCurrentGameAIStack()->GetHandleValue(L, -1)->GetObject());
    lua_getglobal(L, "K");
    auto *child = static_cast<Object *>(AIStack::GetCurrentGameAIStack()->GetHandleValue(L, -1)->GetObject());
    // Drops both globals' values pushed above, so that the next script starts with an empty Lua
    // stack.
    lua_settop(L, 0);
    ASSERT_TRUE(parent->CreateGroupAttributes());
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(child, false));
    // The child leaves its group without a frame having run. It was the only sub-object, so the
    // parent stops being a group, yet it is not marked for deletion itself.
    Run("scene.destroyRuntimeObject(scn(), K)");
    EXPECT_FALSE(parent->IsKindOf(Object::kTypeGroup));
    EXPECT_FALSE(parent->IsToBeDeleted());

    // A group whose sub-object runs AI cannot be combined: no object is left.
    ASSERT_TRUE(parent->CreateGroupAttributes());
    size_t const sub = AddObject(5, {pMute});
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(aObjects[sub], false));
    // The count is taken before and after within the same script, so the expected 0 does not
    // depend on how many objects the scene holds at this point.
    EXPECT_EQ(RunForLine("local n = scene.getObjectCount(scn()) "
                         "record(scene.combineRuntimeObjectsGroup(scn(), P), "
                         "scene.combineRuntimeObjectsGroup(scn(), nil), "
                         "scene.getObjectCount(scn()) - n)"),
              "nil nil 0");
    // The object made for the combination is gone at once, not at the next frame.
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 2u);
    // The sub-object is one of the fixture's own objects, so it is taken out of the group again
    // before the test ends.
    parent->GetGroupAttributes()->RemoveSubObject(aObjects[sub], false);
}

TEST_F(SceneObjectTest, BroadcastToObjectsReachesEveryMatchingInstance)
{
    AddObject(1, {pWalker, pGuard});
    AddObject(2, {pWalker});
    AddObject(3, {pMute});
    AddObject(4);
    // The test sets no order among the instances that receive a broadcast, so the lines are sorted
    // before they are compared.
    auto sorted = [](Texts lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // obj0 carries two models and gives two lines, obj1 gives one. obj2 has a model without
    // "onPing" and obj3 has no model at all, so both stay silent; obj3 appears only as the
    // argument.
    Run("scene.sendEventToAllObjects(scn(), '*', 'onPing', 7, obj(3))");
    EXPECT_EQ(sorted(Frames()),
              (Texts{"'guard' 'obj0' 7 'obj3'", "'walker' 'obj0' 7 'obj3'", "'walker' 'obj1' 7 'obj3'"}));
    // A name is compared whole, folder included.
    Run("scene.sendEventToAllObjects(scn(), 'Bots/Walker', 'onPing', 8)");
    EXPECT_EQ(sorted(Frames()), (Texts{"'walker' 'obj0' 8 'nil'", "'walker' 'obj1' 8 'nil'"}));
    // None of these may reach a handler: a name without its folder, '**', which is no wildcard, an
    // empty or nil name, and a nil scene.
    Run("scene.sendEventToAllObjects(scn(), 'Walker', 'onPing', 9) scene.sendEventToAllObjects(scn(), '**', "
        "'onPing') "
        "scene.sendEventToAllObjects(scn(), '', 'onPing') scene.sendEventToAllObjects(scn(), nil, 'onPing') "
        "scene.sendEventToAllObjects(nil, '*', 'onPing')");
    EXPECT_EQ(Frames(), Texts{});
    // Unsupported arguments are skipped with a warning, each message again.
    Run("scene.sendEventToAllObjects(scn(), 'Guard', 'onPing', {}, 10, scn(), obj(2))");
    EXPECT_EQ(Frames(), (Texts{"'guard' 'obj0' 10 'obj2'"}));
    EXPECT_EQ(CountExactLines('W', "Unsupported argument : please contact support (because it should be)"),
              1);
    EXPECT_EQ(CountExactLines('W', "Unsupported handle argument type : only use object handles"), 1);
}

TEST_F(SceneObjectTest, BroadcastToUsersQueuesTheSceneAndEachLocalUserInIt)
{
    MessageManager *messages = pGame->GetMessageManager();
    GamePlayer *user = pGame->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    // Nobody in the scene: the scene's message alone, naming the scene.
    Run("scene.sendEventToAllUsers(scn(), 'Bots/Walker', 'onPing', 1)");
    {
        CommandBuffer const &queue = messages->GetQueue();
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(queue.GetData(), queue.GetSize(), 0));
        EXPECT_EQ(reader.GetKind(), MessageManager::eAIMessageTypeSceneUsersHandler);
        EXPECT_EQ(reader.GetTarget(), pScene->GetID());
        // The count is one above the number of arguments the script passed: 1 gives 2 here, and 1
        // with true gives 3 further down.
        EXPECT_EQ(reader.GetArgumentCount(), 2u);
        uint16_t length = 0;
        memcpy(&length, queue.GetData(0), 2);
        // A record starts with a 16-bit length that leaves out its own two bytes. A queue of
        // exactly 2 + length bytes thus holds this record and nothing after it.
        EXPECT_EQ(queue.GetSize(), 2u + length) << "one record";
    }
    // Empties the queue without running the message, so that the next part reads only its own
    // records.
    messages->Reset();

    // Membership is kept on both sides, as an ID in the scene's list and as the scene's ID in the
    // user, and the test sets both.
    pScene->AddPlayer(user->GetID());
    user->SetSceneID(pScene->GetID());
    // The second call has no model name and must add nothing. If it did, the count of two records
    // below would fail.
    Run("scene.sendEventToAllUsers(scn(), 'Bots/Walker', 'onPing', 1, true) scene.sendEventToAllUsers(scn(), "
        "nil, 'onPing')");
    CommandBuffer const &queue = messages->GetQueue();
    struct Record
    {
        uint8_t iKind;
        uint32_t iTarget;
    };
    std::vector<Record> records;
    uint32_t offset = 0;
    // Walks the queue from record to record. A failed Open ends the test, so a length is never
    // taken from a position that holds no valid record.
    while (offset < queue.GetSize()) {
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(queue.GetData(), queue.GetSize(), offset));
        // The script named 'Bots/Walker', but the record carries the model name without its
        // folder.
        EXPECT_STREQ(reader.GetModel(), "Walker");
        EXPECT_EQ(reader.GetArgumentCount(), 3u);
        records.push_back({reader.GetKind(), reader.GetTarget()});
        uint16_t length = 0;
        // Copied bytewise because a record can start at any offset, and a direct 16-bit read might
        // be misaligned.
        memcpy(&length, queue.GetData(offset), 2);
        offset += 2 + length;
    }
    // The order counts too: the scene's message comes first, then the one for the user.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].iKind, MessageManager::eAIMessageTypeSceneUsersHandler);
    EXPECT_EQ(records[0].iTarget, pScene->GetID());
    EXPECT_EQ(records[1].iKind, MessageManager::eAIMessageTypeUserHandler);
    EXPECT_EQ(records[1].iTarget, user->GetID());
    // Works off the queued messages so that the next walk starts from an empty queue. No handler
    // answers yet, as the user has no instance of the model.
    Frames();

    // Scripts reach the local users only: a remote user in the scene gets
    // nothing from them.
    GamePlayer *remote = pGame->CreatePlayer(9, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    pScene->AddPlayer(9);
    Run("scene.sendEventToAllUsers(scn(), 'Bots/Walker', 'onPing', 1)");
    std::vector<uint32_t> targets;
    for (uint32_t at = 0; at < messages->GetQueue().GetSize();) {
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(messages->GetQueue().GetData(), messages->GetQueue().GetSize(), at));
        targets.push_back(reader.GetTarget());
        uint16_t length = 0;
        memcpy(&length, messages->GetQueue().GetData(at), 2);
        at += 2 + length;
    }
    // The same two targets as before the remote user joined; a record for user 9 would show up as
    // a third entry.
    EXPECT_EQ(targets, (std::vector<uint32_t>{pScene->GetID(), user->GetID()}));
    messages->Reset();
    pScene->RemovePlayer(9);

    // The user's own instance of the model takes the event; the scene's
    // message is for the network and reaches no handler here, nor do objects.
    AddHandler(pWalker, "onGreet", "n, b", "record('greet', n, b)");
    ASSERT_NE(user->GetAIController()->AddAIInstance(pWalker), nullptr);
    AddObject(1, {pWalker});
    // The table is dropped, so 5 arrives as n and false as b. One line is expected although obj0
    // runs the same model, because the event goes to users and not to objects.
    Run("scene.sendEventToAllUsers(scn(), 'Bots/Walker', 'onGreet', 5, {}, false)");
    EXPECT_EQ(Frames(), (Texts{"'greet' 5 false"}));
    // Each of the two messages warned of the table.
    EXPECT_EQ(CountExactLines('W', "Unsupported argument : please contact support (because it should be)"),
              2);
}

TEST_F(SceneObjectTest, DynamicsSettingsKeepTheManagersLimits)
{
    // Each value is pasted into the script as Lua source, so "'12'" is a Lua string and "{}" a
    // table. The limits are 1 and 100: 0 is raised to 1, while -1 ends at the upper limit. 7.9
    // loses its fraction, and a table counts like 0. The last case leaves the setting at 1, which
    // the end of the test relies on.
    struct Case
    {
        char const *pValue;
        char const *pExpected;
    } const iterations[] = {{"0", "1"},   {"250", "100"}, {"-1", "100"},
                            {"7.9", "7"}, {"'12'", "12"}, {"{}", "1"}};
    for (Case const &c : iterations)
        EXPECT_EQ(RunForLine((std::string("scene.setDynamicsIterationsPerStep(scn(), ") + c.pValue +
                              ") record(scene.getDynamicsIterationsPerStep(scn()))")
                                 .c_str()),
                  c.pExpected)
            << c.pValue;
    // The step is kept as given, however small.
    fZeroBelow = 0.0;
    // The default step is 1/120 of a second, recorded with six significant digits as 0.00833333.
    EXPECT_EQ(Run("record(scene.getDynamicsTimeStep(scn())) scene.setDynamicsTimeStep(scn(), 0.00001) "
                  "record(scene.getDynamicsTimeStep(scn()))"),
              (Texts{"0.00833333", "1e-05"}));
    EXPECT_FLOAT_EQ(pScene->GetDynamicsManager()->GetFixedTimeStep(), 0.00001f);
    // The string '2' is accepted as a number, and the getter returns three separate values, not a
    // table.
    EXPECT_EQ(
        RunForLine("scene.setDynamicsGravity(scn(), 1, '2', -3) record(scene.getDynamicsGravity(scn()))"),
        "1 2 -3");
    // Pairs the part of the script function's name with the C++ getter, so one loop can test all
    // four factors.
    struct Factor
    {
        char const *pName;
        float (Scene::*get)() const;
    } const factors[] = {{"Dynamics", &Scene::GetDynamicsFrameTimeFactor},
                         {"Animations", &Scene::GetAnimationsFrameTimeFactor},
                         {"Particles", &Scene::GetParticlesFrameTimeFactor},
                         {"Trails", &Scene::GetTrailsFrameTimeFactor}};
    for (Factor const &f : factors) {
        std::string const name = f.pName;
        // A negative factor is kept as it is, not limited to 0. Without a scene the getter answers
        // 1 although the scene now holds -2.5.
        EXPECT_EQ(Run(("record(scene.get" + name + "FrameTimeFactor(scn())) scene.set" + name +
                       "FrameTimeFactor(scn(), -2.5) record(scene.get" + name +
                       "FrameTimeFactor(scn()), scene.get" + name + "FrameTimeFactor(nil))")
                          .c_str()),
                  (Texts{"1", "-2.5 1"}))
            << name;
        // Read through C++ as well, so that a setter and getter agreeing only with each other
        // would not pass.
        EXPECT_EQ((pScene->*f.get)(), -2.5f) << name;
    }
    // Without a scene: the defaults, and nothing changes.
    EXPECT_EQ(RunForLine("scene.setDynamicsIterationsPerStep(nil, 3) scene.setDynamicsGravity(nil, 5, 5, 5) "
                         "record(scene.getDynamicsTimeStep(nil), scene.getDynamicsIterationsPerStep(nil), "
                         "scene.getDynamicsGravity(nil))"),
              "0.00833333 10 0 0 0");
    // Still 1 from the last iterations case, which shows that the call with 3 and a nil scene did
    // not reach this scene.
    EXPECT_EQ(pScene->GetDynamicsManager()->GetIterationsPerStep(), 1u);
}

TEST_F(SceneObjectTest, PauseSetsObjectEventsAsideUntilResumed)
{
    AddObject(1, {pWalker});
    Run("record(scene.isPaused(scn()), scene.isPaused(nil)) scene.setPaused(scn(), true) "
        "record(scene.isPaused(scn()))");
    EXPECT_EQ(aRecorded, (Texts{"false false", "true"}));
    // Sending works during a pause; it is the delivery that is held back, as the empty result of
    // the frames below shows.
    Run("scene.sendEventToAllObjects(scn(), '*', 'onPing', 1)");
    pScene->RunOneFrame(kFrameTime, Scene::kAnyFrame);
    EXPECT_EQ(Frames(), Texts{});
    uint32_t const aside = pScene->GetObjectMessageBackup().GetSize();
    EXPECT_GT(aside, 0u);
    // Pausing again leaves what was set aside.
    Run("scene.setPaused(scn(), 1)");
    EXPECT_EQ(pScene->GetObjectMessageBackup().GetSize(), aside);
    // A missing second argument counts as false and so resumes the scene.
    Run("scene.setPaused(scn()) record(scene.isPaused(scn()))");
    EXPECT_EQ(aRecorded, (Texts{"false"}));
    // The event sent during the pause arrives now, exactly once and with its argument intact.
    EXPECT_EQ(Frames(), (Texts{"'walker' 'obj0' 1 'nil'"}));
}

} // namespace

} // namespace AIScriptAPI_SceneObjectTests
