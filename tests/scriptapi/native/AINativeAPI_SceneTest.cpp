/*
 * Checks the scene callbacks of the native script interface from the plug-in's side of the call. A
 * test builds state with engine objects, sends a callback number and argument records through
 * Call, then reads the result records with N, S or Target and often compares them with the engine
 * object itself. Every Call overwrites the same result array, so results have to be read before
 * the next one. Broadcast messages and the removal of destroyed runtime objects take effect only
 * when Frames runs the game, and several tests check the state on both sides of that step.
 */
#include "scene/SceneDynamicsTestSupport.h"
#include "scene/terrain/TerrainTestSupport.h"
#include "tests/scriptapi/lua/SceneEventFixture.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "kernel/AIMessageRecord.h"
#include "kernel/GamePlayer.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace AINativeAPI_SceneTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeTestSupport;
using Tovarin::EngineCore::DynamicsTest::FakeMeshSource;
using Value = KVRX::AIVariable;
using Texts = std::vector<std::string>;

namespace SceneId {
// Call hands these numbers unchanged to the plug-in's engine call as the callback's ID. The
// constant names serve only the reader, so a name paired with another callback's number still
// compiles and shows up as odd results.
constexpr unsigned int getName = 0x0b577580u;
constexpr unsigned int getUserCount = 0x1e2ffc1au;
constexpr unsigned int getUserAt = 0x4bd36491u;
constexpr unsigned int getObjectCount = 0xf5a8b1fau;
constexpr unsigned int getObjectAt = 0xd829a83cu;
constexpr unsigned int getTaggedObjectCount = 0x48357ed1u;
constexpr unsigned int getTaggedObjectAt = 0x0288eb8fu;
constexpr unsigned int getTaggedObjectTagAt = 0x77940d03u;
constexpr unsigned int getTaggedObject = 0xc8d8d8e3u;
constexpr unsigned int getObjectTag = 0x033bc9d6u;
constexpr unsigned int setObjectTag = 0x2e1e9923u;
constexpr unsigned int setRuntimeObjectTag = 0x0c251f55u;
constexpr unsigned int createRuntimeObject = 0x61011526u;
constexpr unsigned int destroyRuntimeObject = 0x80b90141u;
constexpr unsigned int combineRuntimeObjectsGroup = 0x3ed75781u;
constexpr unsigned int getFirstHitCollider = 0x48b7f12du;
constexpr unsigned int getFirstHitColliderWithID = 0xf6b29518u;
constexpr unsigned int getFirstHitColliderWithIDEx = 0x90775991u;
constexpr unsigned int getFirstHitColliderEx = 0x78998063u;
constexpr unsigned int getFirstHitSensor = 0xf44980e6u;
constexpr unsigned int getFirstHitSensorWithID = 0xe3d2d4f0u;
constexpr unsigned int getFirstHitSensorWithIDInRange = 0x304ba5a1u;
constexpr unsigned int getFirstHitTerrainChunk = 0x1ad1a4a4u;
constexpr unsigned int getTerrainHeight = 0x816da5a5u;
constexpr unsigned int getTerrainNormal = 0x55a5284eu;
constexpr unsigned int getTerrainStatus = 0x0f2025b6u;
constexpr unsigned int setTerrainTextureFilteringMode = 0x03ea0d79u;
constexpr unsigned int getTerrainVegetationLayerCount = 0x54777d68u;
constexpr unsigned int setTerrainVegetationLayerMaxVisibleInstances = 0x61b52666u;
constexpr unsigned int setTerrainVegetationLayerVisible = 0xb3892db6u;
constexpr unsigned int setPaused = 0x4d96eed7u;
constexpr unsigned int isPaused = 0x72859418u;
constexpr unsigned int getDynamicsTimeStep = 0x08d5e9eeu;
constexpr unsigned int setDynamicsIterationsPerStep = 0x91e37159u;
constexpr unsigned int getDynamicsIterationsPerStep = 0x8c6b54fdu;
constexpr unsigned int setDynamicsGravity = 0x17336577u;
constexpr unsigned int getDynamicsGravity = 0x3238ee69u;
constexpr unsigned int setDynamicsFrameTimeFactor = 0xaed7c5f2u;
constexpr unsigned int getDynamicsFrameTimeFactor = 0x2e110854u;
constexpr unsigned int setAnimationsFrameTimeFactor = 0xe85fa1c5u;
constexpr unsigned int getAnimationsFrameTimeFactor = 0xf5d78461u;
constexpr unsigned int setParticlesFrameTimeFactor = 0xda70d884u;
constexpr unsigned int getParticlesFrameTimeFactor = 0xe5451894u;
constexpr unsigned int setTrailsFrameTimeFactor = 0x9d5dcb7cu;
constexpr unsigned int getTrailsFrameTimeFactor = 0x8b302a1eu;
constexpr unsigned int sendEventToAllUsers = 0x23d81920u;
constexpr unsigned int sendEventToAllObjects = 0x6af56808u;
constexpr unsigned int sectorize = 0xfad995c1u;
constexpr unsigned int createActivationZone = 0xc4465867u;
constexpr unsigned int setActivationZoneExtents = 0x58f99992u;
constexpr unsigned int enableActivationZone = 0x7ee8c38cu;
constexpr unsigned int isActivationZoneEnabled = 0xecf36802u;
constexpr unsigned int destroyActivationZone = 0x17711488u;
constexpr unsigned int destroyAllActivationZones = 0xa8954150u;
constexpr unsigned int getActivationZoneCount = 0x7c80b214u;
constexpr unsigned int getActivationZoneNameAt = 0xa7abf1ffu;
} // namespace SceneId

// The scene "Hall" of a running game with its current user, called through
// the test plug-in. The model "Bots/Walker" has a handler "onPing" that
// records its argument; "Mute" has none.
class NativeSceneTest : public TestSupport::SceneEventFixture
{
protected:
    // The order matters: the base fixture and SetUpScene come before the lines that use pScene and
    // pStack, and the plug-in is loaded last, onto the finished stack.
    void SetUp() override
    {
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_Scene::GetPackage(), true);
        // The manager is given the address of a fixture member, so a test can add meshes to
        // oMeshes later. The member outlives TearDown, because gtest destroys the fixture object
        // only after that.
        pScene->GetDynamicsManager()->SetCollisionMeshSource(&oMeshes);
        pWalker = NewModel("Bots/Walker");
        AddHandler(pWalker, "onPing", "n", "record('walker', n)");
        pMute = NewModel("Mute");
        AddHandler(pMute, "onOther", "", "record('mute')");
        ASSERT_TRUE(oPlugin.Load(pStack));
    }

    // Reverse order of SetUp: the plug-in lets go before the base fixture takes down what it was
    // loaded with.
    void TearDown() override
    {
        oPlugin.Unload();
        SceneEventFixture::TearDown();
    }

    // Takes an index returned by Place or AddObject, not an object ID, and makes a new temporary
    // handle on each use.
    Value Obj(size_t i) { return H(aObjects[i], AIStack::eHandleObject); }
    Value Scn() { return H(pScene, AIStack::eHandleScene); }
    // The kind is taken on trust from the caller and not compared with the target.
    // NameAndUsersByPosition relies on that to pass the scene under an object's kind.
    Value H(void *target, uint32_t kind)
    {
        return HandleRecord(pStack->CreateTemporaryHandle(kind, target, false));
    }

    // Calls the callback with room for twelve results, each a number 99
    // first, so that the records a callback leaves alone show.
    int Call(unsigned int id, std::vector<Value> arguments)
    {
        // The records move into a member, so the array behind data() stays in place during the
        // callback and until the next Call replaces it.
        aArguments = std::move(arguments);
        for (Value &result : aResults)
            result.SetNumberValue(99.0f);
        // The callback learns the number of arguments but not the room for results, so aResults
        // must be large enough for the longest answer. That is nine records here, plus the tenth
        // that the miss checks read. The return value is the number of results the callback
        // reports.
        return oPlugin.GetEngineCall()(id, int(aArguments.size()), aArguments.data(), aResults);
    }
    // Reads the record as a number without looking at its type. Where nil must be told from zero,
    // the tests ask IsNil or IsNumber as well.
    float N(int i) const { return aResults[i].GetNumberValue(); }
    std::string S(int i) const
    {
        char const *text = aResults[i].IsString() ? aResults[i].GetStringValue() : nullptr;
        return text != nullptr ? text : "<none>";
    }
    // The target of a handle result; null for any other record.
    void *Target(int i) const
    {
        // The type is checked first, because only a handle record can be looked up on the stack.
        // The raw pointer that comes back lets a test compare identity with the object it made.
        Handle const *handle =
            aResults[i].IsHandle() ? pStack->GetTemporaryHandle(HandleOf(aResults[i])) : nullptr;
        return handle != nullptr ? handle->GetObject() : nullptr;
    }

    // An object of the scene at the point, kept for the test.
    size_t Place(Object *object, Vector3 const &at)
    {
        // The position is set and updated before the object joins the scene, so it enters at its
        // final place and not at the origin.
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->Update(true);
        pScene->AddObject(object);
        aObjects.push_back(object);
        // The index goes to Obj when the object is needed as a script argument.
        return aObjects.size() - 1;
    }

    // Collision meshes by object pointer; a collider placed by a test needs its entry here to have
    // faces.
    FakeMeshSource oMeshes;
    AIModel *pWalker = nullptr;
    AIModel *pMute = nullptr;
    TestPluginCaller oPlugin;
    std::vector<Value> aArguments;
    // Shared by all calls of a test. The index is the position of the result, so a handle in front
    // of a distance gives Target(0) and N(1).
    Value aResults[12];
};

// Follows one runtime object and one loaded object through creation, tagging, listing and
// destruction. The steps build on each other: the counts and positions checked later depend on the
// objects and tags made earlier.
TEST_F(NativeSceneTest, RuntimeObjectsAreTaggedFoundAndDestroyedAtTheFrame)
{
    // The callback finds the model by its name, so the test holds its reference until the call is
    // done and gives it back right after.
    ObjectModel *crate = pKernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    crate->SetName(String("Props/Crate"));
    EXPECT_EQ(Call(SceneId::createRuntimeObject, {Scn(), "Props/Crate"}), 1);
    crate->Release();
    auto *made = static_cast<Object *>(Target(0));
    // Stops the test here, as the next lines would go through the null pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetID(), Game::kFirstRuntimeObjectID);
    EXPECT_EQ(made->GetScene(), pScene);
    // Kept for the tagging and destruction calls below, so that they all name the object through
    // the same handle record.
    Value const runtime = H(made, AIStack::eHandleObject);

    // An empty name makes a bare visible object; an unknown model or no
    // scene makes none.
    Call(SceneId::createRuntimeObject, {Scn(), ""});
    auto *bare = static_cast<Object *>(Target(0));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->IsVisible());
    Call(SceneId::createRuntimeObject, {Scn(), "Props/Nothing"});
    EXPECT_TRUE(aResults[0].IsNil());
    Call(SceneId::createRuntimeObject, {Value(), ""});
    EXPECT_TRUE(aResults[0].IsNil());

    // Tags: the second name "aa" of another object sorts after "b".
    size_t const loaded = AddObject(4);
    // The runtime object takes "b" first, which makes the later attempt to give "b" to the loaded
    // object the duplicate case.
    EXPECT_EQ(Call(SceneId::setObjectTag, {Scn(), runtime, "b"}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // The runtime variant accepts a loaded object as well; the tag "aa" it sets is read back below
    // through getObjectTag.
    Call(SceneId::setRuntimeObjectTag, {Scn(), Obj(loaded), "aa"});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // A tag belongs to one object at a time. The refused call returns false, writes one warning
    // and leaves both objects with the tags they had.
    Call(SceneId::setObjectTag, {Scn(), Obj(loaded), "b"});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    EXPECT_EQ(CountExactLines('W', "Tag 'b' already in use"), 1);
    Call(SceneId::getTaggedObject, {Scn(), "b"});
    EXPECT_EQ(Target(0), made);
    // Tags are compared with their case, so "B" finds nothing although "b" is in use.
    Call(SceneId::getTaggedObject, {Scn(), "B"});
    EXPECT_TRUE(aResults[0].IsNil());
    Call(SceneId::getObjectTag, {Scn(), Obj(loaded)});
    EXPECT_EQ(S(0), "aa");
    Call(SceneId::getTaggedObjectCount, {Scn()});
    EXPECT_EQ(N(0), 2.0f);
    // Shorter tags sort first, so "b" is at position 0 and "aa" at position 1; plain alphabetical
    // order would give the opposite.
    Call(SceneId::getTaggedObjectTagAt, {Scn(), 0.0f});
    EXPECT_EQ(S(0), "b");
    Call(SceneId::getTaggedObjectAt, {Scn(), 1.0f});
    EXPECT_EQ(Target(0), aObjects[loaded]);
    // With two tags, position 2 is past the end. The tag query then answers with an empty string
    // and the object query with nil.
    Call(SceneId::getTaggedObjectTagAt, {Scn(), 2.0f});
    EXPECT_EQ(S(0), "");
    Call(SceneId::getTaggedObjectAt, {Scn(), 2.0f});
    EXPECT_TRUE(aResults[0].IsNil());
    // An empty tag takes it away, and is fine on an untagged object too.
    Call(SceneId::setObjectTag, {Scn(), Obj(loaded), Value()});
    // A nil record counts as an empty tag, the same as the "" passed further down.
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(SceneId::getObjectTag, {Scn(), Obj(loaded)});
    EXPECT_EQ(S(0), "");
    Call(SceneId::setObjectTag, {Scn(), Obj(loaded), ""});
    EXPECT_TRUE(aResults[0].GetBooleanValue());

    // Objects by position: the loaded object (ID 4) first, the runtime
    // objects after it; -1 and the count are past the end.
    Call(SceneId::getObjectCount, {Scn()});
    // Two runtime objects, made and bare, plus the loaded one; the failed creations added nothing.
    EXPECT_EQ(N(0), 3.0f);
    // The loaded object was added last but comes first, since its ID 4 is below the runtime IDs.
    // The made object follows at 1 and the bare one at 2.
    Call(SceneId::getObjectAt, {Scn(), 0.0f});
    EXPECT_EQ(Target(0), aObjects[loaded]);
    Call(SceneId::getObjectAt, {Scn(), 2.0f});
    EXPECT_EQ(Target(0), bare);
    for (float past : {3.0f, -1.0f}) {
        Call(SceneId::getObjectAt, {Scn(), past});
        EXPECT_TRUE(aResults[0].IsNil()) << past;
    }

    // Destruction takes the tag at once and the object at the game's frame;
    // a loaded object is never destroyed.
    EXPECT_EQ(Call(SceneId::destroyRuntimeObject, {Scn(), runtime}), 0);
    Call(SceneId::destroyRuntimeObject, {Scn(), Obj(loaded)});
    // The object is only marked at this point, so the pointer can still be read. After Frames
    // below, it must not be used.
    EXPECT_TRUE(made->IsToBeDeleted());
    EXPECT_FALSE(aObjects[loaded]->IsToBeDeleted());
    // No tag is left: the loaded object's was cleared above, and the runtime object's went with
    // the destroy call, before the frame.
    Call(SceneId::getTaggedObjectCount, {Scn()});
    EXPECT_EQ(N(0), 0.0f);
    // Runs the game so that the marked object really goes. Its entry in the game's table becomes
    // null and the scene's count falls from 3 to 2.
    Frames();
    EXPECT_EQ(pGame->GetRuntimeObject(Game::kFirstRuntimeObjectID), nullptr);
    Call(SceneId::getObjectCount, {Scn()});
    EXPECT_EQ(N(0), 2.0f);
}

// A new runtime object joins the scene under its own runtime ID; when the
// scene already holds an object of that ID it refuses the new one, which
// is then destroyed at once: nil, and nothing left in the game's table.
TEST_F(NativeSceneTest, ARuntimeObjectTheSceneRefusesIsDestroyedAtOnce)
{
    // The object is built directly with the ID that the first createRuntimeObject call will hand
    // out, which forces the clash. It is not in the game's runtime table, as the null lookup below
    // shows.
    Object *squatter =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, Game::kFirstRuntimeObjectID);
    ASSERT_NE(squatter, nullptr);
    Place(squatter, Vector3(0.0f, 0.0f, 0.0f));
    // Counted after the clash is set up, so the difference comes from the callback alone.
    uint32_t const before = pGame->GetRuntimeObjectCount();
    Call(SceneId::createRuntimeObject, {Scn(), ""});
    EXPECT_TRUE(aResults[0].IsNil());
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), before);
    EXPECT_EQ(pGame->GetRuntimeObject(Game::kFirstRuntimeObjectID), nullptr);
    Call(SceneId::getObjectCount, {Scn()});
    EXPECT_EQ(N(0), 1.0f);
    EXPECT_FALSE(squatter->IsToBeDeleted());

    // The next one takes the next ID and is kept.
    Call(SceneId::createRuntimeObject, {Scn(), ""});
    auto *made = static_cast<Object *>(Target(0));
    ASSERT_NE(made, nullptr);
    // The ID of the refused object is used up and not handed out a second time, so the next object
    // gets the first ID plus one.
    EXPECT_EQ(made->GetID(), Game::kFirstRuntimeObjectID + 1);
    EXPECT_EQ(made->GetScene(), pScene);
    EXPECT_EQ(pGame->GetRuntimeObject(made->GetID()), made);
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), before + 1);

    // A model's group object comes with runtime sub-objects: a refused one
    // takes them all away with it.
    ObjectModel *pair = pKernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeGroup);
    // The model's default object is a group, so a runtime copy brings its sub-object along as a
    // second entry in the game's table.
    ASSERT_NE(pair, nullptr);
    pair->SetName(String("Props/Pair"));
    Object *part = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
    ASSERT_TRUE(pair->GetDefaultObject()->GetGroupAttributes()->AddSubObject(part, false));
    // Gives back the test's own reference now that the part belongs to the model's group.
    part->Release();
    // Takes the ID that comes right after the last one handed out, so the scene refuses the group
    // object of the next call.
    Object *second = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, made->GetID() + 1);
    Place(second, Vector3(0.0f, 0.0f, 0.0f));
    Call(SceneId::createRuntimeObject, {Scn(), "Props/Pair"});
    EXPECT_TRUE(aResults[0].IsNil());
    // Only the object kept above is counted. A sub-object that stayed in the table would make this
    // before + 2.
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), before + 1) << "no sub-object is left behind";
    Call(SceneId::createRuntimeObject, {Scn(), "Props/Pair"});
    auto *whole = static_cast<Object *>(Target(0));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->GetGroupAttributes(), nullptr);
    // The second try gets past the taken ID and is accepted. The group and its one part add two
    // entries, so the table goes from before + 1 to before + 3.
    EXPECT_EQ(whole->GetGroupAttributes()->GetSubObjectCount(), 1u);
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), before + 3) << "the group and its sub-object";
    // Released last, because both creation calls look the model up by name.
    pair->Release();
}

// A runtime sub-object leaves its group and the group's parent keeps the
// references it had; a group of plain shapes combines into one new runtime
// object of the scene, kept under its runtime ID and not made visible.
TEST_F(NativeSceneTest, RuntimeGroupsLoseAndCombineTheirSubObjects)
{
    Call(SceneId::createRuntimeObject, {Scn(), ""});
    auto *parent = static_cast<Object *>(Target(0));
    ASSERT_NE(parent, nullptr);
    Call(SceneId::createRuntimeObject, {Scn(), ""});
    auto *child = static_cast<Object *>(Target(0));
    ASSERT_NE(child, nullptr);
    // The parent starts as a bare object without group attributes and has to get them before it
    // can hold a child.
    ASSERT_TRUE(parent->CreateGroupAttributes());
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(child, false));
    // Read after the child was added, so that any reference lost or gained while the child is
    // taken out shows as a difference.
    int32_t const held = parent->GetRefCount();
    Call(SceneId::destroyRuntimeObject, {Scn(), H(child, AIStack::eHandleObject)});
    EXPECT_EQ(parent->GetRefCount(), held);
    // A group that loses its last member drops its group attributes as well, so code holding that
    // pointer must not use it after the call.
    EXPECT_EQ(parent->GetGroupAttributes(), nullptr) << "its last sub-object left";

    // Two triangles as shapes of a group loaded with the scene.
    Object *group = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 50);
    ASSERT_NE(group, nullptr);
    Place(group, Vector3(3.0f, 0.0f, 0.0f));
    ResourceFactory *factory = pKernel->GetResourceFactory();
    // The values are offsets along X that keep the two triangles apart.
    for (float x : {0.0f, 2.0f}) {
        auto *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
        ASSERT_NE(mesh, nullptr);
        // Three corners make one triangle, and the buffer is shared with the subset before the
        // local reference is released.
        GFXVertexBuffer *vb = MeshTest::MakeVB({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)});
        mesh->CreateSubset()->SetVB(vb);
        vb->Release();
        Object *shape = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
        ASSERT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(mesh));
        // The offset is relative to the parent. With the group at x = 3, the two shapes belong at
        // x = 3 and x = 5 in the scene.
        shape->GetTransform().SetTranslation(Vector3(x, 0.0f, 0.0f), Transform::kSpaceParent);
        ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(shape, false));
        shape->Release();
        mesh->Release();
    }
    // Objects from the first half of the test are still in the game's table, so the check below
    // compares with this count and not with a fixed number.
    uint32_t const before = pGame->GetRuntimeObjectCount();
    Call(SceneId::combineRuntimeObjectsGroup, {Scn(), H(group, AIStack::eHandleObject)});
    auto *combined = static_cast<Object *>(Target(0));
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(combined->IsRuntime());
    EXPECT_EQ(combined->GetScene(), pScene);
    EXPECT_EQ(pGame->GetRuntimeObject(combined->GetID()), combined);
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), before + 1);
    // Differs from createRuntimeObject, which returns a visible object when it is given an empty
    // name.
    EXPECT_FALSE(combined->IsVisible());
    ASSERT_NE(combined->GetShapeAttributes(), nullptr);
    EXPECT_NE(combined->GetShapeAttributes()->GetMesh(), nullptr);
    // Combining reads the group and does not use it up: both shapes remain its members.
    EXPECT_EQ(group->GetGroupAttributes()->GetSubObjectCount(), 2u) << "the group stays as it was";
}

// Reads the scene's name and its user list, first empty and then with the current user in it.
TEST_F(NativeSceneTest, NameAndUsersByPosition)
{
    Call(SceneId::getName, {Scn()});
    EXPECT_EQ(S(0), "Hall");
    // An object handle names no scene.
    Call(SceneId::getName, {H(pScene, AIStack::eHandleObject)});
    // The pointer is right but the handle's kind is not, so the callback goes by the kind and
    // answers with an empty name.
    EXPECT_EQ(S(0), "");
    Call(SceneId::getUserCount, {Scn()});
    // The game's current user is not in the scene until AddPlayer puts it there.
    EXPECT_EQ(N(0), 0.0f);
    GamePlayer *user = pGame->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    pScene->AddPlayer(user->GetID());
    Call(SceneId::getUserCount, {Scn()});
    EXPECT_EQ(N(0), 1.0f);
    Call(SceneId::getUserAt, {Scn(), 0.0f});
    EXPECT_EQ(Target(0), user);
    Call(SceneId::getUserAt, {Scn(), 1.0f});
    // With one user, position 1 is already past the end and gives nil.
    EXPECT_TRUE(aResults[0].IsNil());
}

// A box of surface 7 stands 9 units ahead on +Z; a sensor sphere of radius
// 1 and ID 5 lies 10 units behind on -Z.
TEST_F(NativeSceneTest, RaysReportTheirHitsAndWriteEveryMissResult)
{
    Object *box = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
    // The box reaches 1 unit from its centre in each direction. Placed at z = 10, its near face
    // lies at z = 9, which is where the expected distances come from.
    oMeshes.meshes[box] = {FakeMeshSource::Box(1.0f, 7)};
    Place(box, Vector3(0.0f, 0.0f, 10.0f));
    Object *sensor = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSensor, 0);
    uint32_t index = 0;
    // CreateSensor writes the new sensor's position into index, which the next line needs to give
    // it the ID 5.
    ASSERT_TRUE(sensor->GetSensorAttributes()->CreateSensor(index));
    sensor->GetSensorAttributes()->SetSensorIDAt(index, 5);
    Place(sensor, Vector3(0.0f, 0.0f, -10.0f));
    sensor->SetActive(true);

    // The direction is made unit: the box's near face is 9 away.
    EXPECT_EQ(Call(SceneId::getFirstHitCollider, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 20.0f}), 3);
    EXPECT_EQ(Target(0), box);
    // The direction passed has length 5. Measured in multiples of it the hit would be at 1.8; the
    // result 9 shows that the distance is in scene units.
    EXPECT_FLOAT_EQ(N(1), 9.0f);
    EXPECT_EQ(N(2), 7.0f);
    // Nine results: the object, the distance, the surface, three numbers for the hit point and
    // three for the normal.
    EXPECT_EQ(Call(SceneId::getFirstHitColliderEx, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f}), 9);
    EXPECT_EQ(Target(0), box);
    // In result order after the object: distance 9, surface 7, the point (0, 0, 9) and the normal
    // (0, 0, -1), which faces back towards the start of the ray.
    float const exact[] = {9.0f, 7.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, -1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(N(i + 1), exact[i], 1e-5f) << i;
    // Surface 263 is surface 7; surface 8 is none.
    EXPECT_EQ(
        Call(SceneId::getFirstHitColliderWithID, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, 263.0f}),
        2);
    // Only the low eight bits of the surface number count: 263 is 256 + 7.
    EXPECT_EQ(Target(0), box);
    EXPECT_EQ(
        Call(SceneId::getFirstHitColliderWithIDEx, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, 7.0f}),
        8);
    // The surface is not among these eight results, so the point moves up by one: results 2 to 4
    // are its coordinates, and result 4 is z = 9.
    EXPECT_FLOAT_EQ(N(4), 9.0f);

    // Misses write nil and then a zero for each other result, no more.
    struct Miss
    {
        unsigned int iId;
        std::vector<Value> aArguments;
        // The number of results the callback must report even when nothing is hit, so a caller can
        // unpack the same number of values either way.
        int iCount;
    } const misses[] = {
        {SceneId::getFirstHitCollider, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 20.0f}, 3},
        {SceneId::getFirstHitCollider, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f}, 3},
        {SceneId::getFirstHitCollider, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, 3},
        {SceneId::getFirstHitColliderEx, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 20.0f}, 9},
        {SceneId::getFirstHitColliderEx, {Value(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f}, 9},
        {SceneId::getFirstHitColliderWithID, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, 8.0f}, 2},
        {SceneId::getFirstHitColliderWithIDEx, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, 8.0f}, 8},
        {SceneId::getFirstHitSensor, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 8.5f}, 3},
        {SceneId::getFirstHitSensorWithID, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f, 6.0f}, 2},
        {SceneId::getFirstHitSensorWithIDInRange,
         {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f, 6.0f, 4.0f},
         3},
        {SceneId::getFirstHitTerrainChunk, {Scn(), 0.0f, 10.0f, 0.0f, 0.0f, -1.0f, 0.0f, 20.0f}, 3},
    };
    // The cases in turn cover a ray that points elsewhere, a zero direction, a zero length, a
    // missing scene, another surface, a ray of 8.5 that ends before the sphere at 9, another
    // sensor ID, a range given backwards and a scene without terrain. The range 6 to 4 would
    // contain ID 5 if its ends were swapped, so the miss shows that they are not.
    for (size_t m = 0; m < std::size(misses); ++m) {
        Miss const &miss = misses[m];
        EXPECT_EQ(Call(miss.iId, miss.aArguments), miss.iCount) << m;
        EXPECT_TRUE(aResults[0].IsNil()) << m;
        for (int i = 1; i < miss.iCount; ++i)
            EXPECT_TRUE(aResults[i].IsNumber() && N(i) == 0.0f) << m << " result " << i;
        // The record just behind the reported results must still hold the 99 set by Call. With
        // nine results this reads index 9, inside the room for twelve.
        EXPECT_EQ(N(miss.iCount), 99.0f) << m;
    }

    // Sensors: the nearest face of the sphere; from inside it, 0 even with
    // a length of 0; ID filters by one ID or by a range, ends included.
    EXPECT_EQ(Call(SceneId::getFirstHitSensor, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -3.0f, 30.0f}), 3);
    // The sphere's centre is 10 away and its radius is 1, so the ray meets it at 9, again whatever
    // the length of the direction.
    EXPECT_EQ(Target(0), sensor);
    EXPECT_FLOAT_EQ(N(1), 9.0f);
    EXPECT_EQ(N(2), 5.0f);
    // The start lies 0.5 from the centre and so inside the sphere. A collider ray with length 0
    // misses, but here the start point alone is enough for a hit.
    Call(SceneId::getFirstHitSensor, {Scn(), 0.0f, 0.0f, -10.5f, 0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(Target(0), sensor);
    EXPECT_EQ(N(1), 0.0f);
    EXPECT_EQ(
        Call(SceneId::getFirstHitSensorWithID, {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f, 261.0f}),
        2);
    // The sensor ID is also cut to eight bits: 261 is 256 + 5.
    EXPECT_EQ(Target(0), sensor);
    Call(SceneId::getFirstHitSensorWithIDInRange,
         {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f, 5.0f, 5.0f});
    EXPECT_EQ(Target(0), sensor);
    // The range query reports the ID it found as its third result, since a range alone does not
    // tell the caller which sensor was hit.
    EXPECT_EQ(N(2), 5.0f);
    // The range's lower end counts: 5 to 9 takes ID 5.
    Call(SceneId::getFirstHitSensorWithIDInRange,
         {Scn(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f, 5.0f, 9.0f});
    EXPECT_EQ(Target(0), sensor);
}

// Asks for terrain values first without a terrain and then on a small flat one, so that the
// defaults and the real answers are both checked.
TEST_F(NativeSceneTest, TerrainQueriesAndSettings)
{
    // Without a terrain: nil, straight up, -1 and 0.
    Call(SceneId::getTerrainHeight, {Scn(), 1.0f, 1.0f});
    EXPECT_TRUE(aResults[0].IsNil());
    // The normal has three results even without a terrain, and the fallback (0, 1, 0) is a usable
    // unit vector.
    EXPECT_EQ(Call(SceneId::getTerrainNormal, {Scn(), 1.0f, 1.0f}), 3);
    EXPECT_EQ(N(0), 0.0f);
    EXPECT_EQ(N(1), 1.0f);
    EXPECT_EQ(N(2), 0.0f);
    Call(SceneId::getTerrainStatus, {Scn()});
    EXPECT_EQ(N(0), -1.0f);
    Call(SceneId::getTerrainStatus, {Value()});
    EXPECT_EQ(N(0), -1.0f);

    // Two chunks of 8 units along X, flat at height 2.
    ASSERT_TRUE(pScene->CreateTerrain());
    Terrain &terrain = *pScene->GetTerrain();
    TerrainTest::BuildGrid(terrain, 2, 1, 8.0f, 3, [](float, float) { return 2.0f; });
    // The terrain becomes a collider before Reinit, so that the dynamics manager finds it there
    // when it starts again and the ray below can hit it.
    terrain.SetCollider(true);
    pScene->GetDynamicsManager()->Reinit();
    // Two chunks of 8 units cover x from 0 to 16 and z from 0 to 8. This point is the far corner,
    // which still belongs to the terrain, while x = 16.5 below is outside.
    Call(SceneId::getTerrainHeight, {Scn(), 16.0f, 8.0f});
    EXPECT_FLOAT_EQ(N(0), 2.0f);
    Call(SceneId::getTerrainHeight, {Scn(), 16.5f, 8.0f});
    EXPECT_TRUE(aResults[0].IsNil());
    EXPECT_EQ(Call(SceneId::getFirstHitTerrainChunk, {Scn(), 12.0f, 10.0f, 4.0f, 0.0f, -1.0f, 0.0f, 20.0f}),
              3);
    // The chunk is reported as a number, not a handle. x = 12 lies in the second chunk, from 8 to
    // 16, which has index 1. The ray falls from height 10 to 2, a distance of 8.
    EXPECT_EQ(N(0), 1.0f);
    EXPECT_FLOAT_EQ(N(1), 8.0f);
    EXPECT_EQ(N(2), 0.0f);

    Call(SceneId::setTerrainTextureFilteringMode, {Scn(), 258.0f});
    // The mode keeps only its low eight bits: 258 is 256 + 2.
    EXPECT_EQ(terrain.GetTextureFilteringMode(), 2);
    uint32_t layer = 0;
    ASSERT_TRUE(terrain.AddVegetationLayer(layer));
    Call(SceneId::getTerrainVegetationLayerCount, {Scn()});
    EXPECT_EQ(N(0), 1.0f);
    Call(SceneId::setTerrainVegetationLayerMaxVisibleInstances, {Scn(), 0.0f, 99.9f});
    // The fraction is cut off, not rounded, so 99.9 gives 99.
    EXPECT_EQ(terrain.GetVegetationLayerMaxVisibleAnchors(0), 99u);
    // Layers 1 and -1 are none.
    for (float none : {1.0f, -1.0f})
        Call(SceneId::setTerrainVegetationLayerVisible, {Scn(), none, false});
    // The calls for layers 1 and -1 must leave the one real layer alone; a negative number does
    // not end up at layer 0.
    EXPECT_TRUE(terrain.IsVegetationLayerEnabledAt(0));
    Call(SceneId::setTerrainVegetationLayerVisible, {Scn(), 0.0f, false});
    EXPECT_FALSE(terrain.IsVegetationLayerEnabledAt(0));
}

// Sets the scene's time and dynamics values through the callbacks and reads them back, then checks
// what the getters answer without a scene.
TEST_F(NativeSceneTest, PauseDynamicsAndFrameTimeFactors)
{
    // Any record but nil or false pauses, the number 0 included.
    Call(SceneId::setPaused, {Scn(), 0.0f});
    Call(SceneId::isPaused, {Scn()});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(SceneId::setPaused, {Scn(), false});
    // Only nil or false resumes the scene, so a script that passes 0 to switch the pause off keeps
    // it on.
    EXPECT_FALSE(pScene->IsPaused());

    struct Case
    {
        // The value passed in and the one read back. Fractions are cut and the result is held
        // between 1 and 100: 0.5 becomes 0 and is raised to 1, 250 is lowered to 100, and 7.9
        // becomes 7. A negative number ends at the upper limit, as -3 gives 100.
        float fValue;
        float fStored;
    } const iterations[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {250.0f, 100.0f}, {-3.0f, 100.0f}, {7.9f, 7.0f}};
    for (Case const &c : iterations) {
        Call(SceneId::setDynamicsIterationsPerStep, {Scn(), c.fValue});
        Call(SceneId::getDynamicsIterationsPerStep, {Scn()});
        EXPECT_EQ(N(0), c.fStored) << c.fValue;
    }
    // The string "2" is accepted where a number is expected and comes back as the number 2.
    Call(SceneId::setDynamicsGravity, {Scn(), 1.0f, "2", -3.0f});
    EXPECT_EQ(Call(SceneId::getDynamicsGravity, {Scn()}), 3);
    EXPECT_EQ(N(0), 1.0f);
    EXPECT_EQ(N(1), 2.0f);
    EXPECT_EQ(N(2), -3.0f);

    struct Factor
    {
        unsigned int iSet;
        unsigned int iGet;
        // A pointer to the engine's own getter, so that the stored value is checked directly and a
        // setter and getter wired to the same wrong factor would be noticed.
        float (Scene::*get)() const;
    } const factors[] = {
        {SceneId::setDynamicsFrameTimeFactor, SceneId::getDynamicsFrameTimeFactor,
         &Scene::GetDynamicsFrameTimeFactor},
        {SceneId::setAnimationsFrameTimeFactor, SceneId::getAnimationsFrameTimeFactor,
         &Scene::GetAnimationsFrameTimeFactor},
        {SceneId::setParticlesFrameTimeFactor, SceneId::getParticlesFrameTimeFactor,
         &Scene::GetParticlesFrameTimeFactor},
        {SceneId::setTrailsFrameTimeFactor, SceneId::getTrailsFrameTimeFactor,
         &Scene::GetTrailsFrameTimeFactor},
    };
    for (Factor const &f : factors) {
        // Setters write no result.
        EXPECT_EQ(Call(f.iSet, {Scn(), -2.5f}), 0);
        // The 99 set by Call is still there, so the setter did not touch the result array.
        EXPECT_EQ(N(0), 99.0f);
        // Negative factors are stored as given, without a lower limit. -2.5 is exact in binary, so
        // comparing for equality is sound.
        EXPECT_EQ((pScene->*f.get)(), -2.5f);
        Call(f.iGet, {Scn()});
        EXPECT_EQ(N(0), -2.5f);
        // Without a scene the native getters give 0.
        Call(f.iGet, {Value()});
        EXPECT_EQ(N(0), 0.0f);
    }

    // Without a scene: the defaults.
    Call(SceneId::getDynamicsTimeStep, {Value()});
    // These getters have defaults that are not zero, unlike the frame time factors above: a step
    // of 1/120 and 10 iterations, so a script gets usable values without a scene.
    EXPECT_FLOAT_EQ(N(0), 1.0f / 120.0f);
    Call(SceneId::getDynamicsIterationsPerStep, {Value()});
    EXPECT_EQ(N(0), 10.0f);
    Call(SceneId::isPaused, {Value()});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
}

// Sends events to all objects and to all users of the scene. Object events are checked by what the
// handlers record, user events by reading the queued message records before they are delivered.
TEST_F(NativeSceneTest, BroadcastsReachOnlyExistingHandlers)
{
    // Only the first object has the model with an "onPing" handler, so a broadcast to every model
    // should leave exactly one recorded line. The "Mute" models must pass over the event silently.
    AddObject(1, {pWalker, pMute});
    AddObject(2, {pMute});
    // The handle of kind 3 is left out with a warning; the rest go on.
    GamePlayer *user = pGame->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(
        Call(SceneId::sendEventToAllObjects, {Scn(), "*", "onPing", H(user, AIStack::eHandleUser), 7.0f}), 0);
    // The callback only queues the event; the handler runs later, inside Frames.
    EXPECT_TRUE(aRecorded.empty());
    // The user handle is dropped and not replaced by nil, so 7 moves up to become the handler's
    // first argument.
    EXPECT_EQ(Frames(), (Texts{"'walker' 7"}));
    EXPECT_EQ(CountExactLines('W', "Unsupported handle argument type : only use object handles"), 1);
    // Names are compared whole; "*x" is an ordinary name.
    Call(SceneId::sendEventToAllObjects, {Scn(), "Bots/Walker", "onPing", 8.0f});
    EXPECT_EQ(Frames(), (Texts{"'walker' 8"}));
    Call(SceneId::sendEventToAllObjects, {Scn(), "Walker", "onPing", 9.0f});
    Call(SceneId::sendEventToAllObjects, {Scn(), "*x", "onPing", 9.0f});
    Call(SceneId::sendEventToAllObjects, {Value(), "*", "onPing", 9.0f});
    // None of the three calls reaches a handler: "Walker" is only part of the model's name, "*x"
    // is not a wildcard, and the last call has no scene.
    EXPECT_EQ(Frames(), Texts{});

    // A scene nobody is in queues the scene's message alone, naming the
    // scene; with the user in it, the scene's message and the user's.
    MessageManager *messages = pGame->GetMessageManager();
    Call(SceneId::sendEventToAllUsers, {Scn(), "Bots/Walker", "onPing", 1.0f});
    {
        // The queue is read as raw bytes before any frame runs, since delivery would empty it.
        CommandBuffer const &queue = messages->GetQueue();
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(queue.GetData(), queue.GetSize(), 0));
        EXPECT_EQ(reader.GetKind(), MessageManager::eAIMessageTypeSceneUsersHandler);
        EXPECT_EQ(reader.GetTarget(), pScene->GetID());
        uint16_t length = 0;
        // A record starts with a two-byte length that does not count itself, so a queue of exactly
        // 2 + length bytes holds one record. Copying with memcpy avoids reading a number from an
        // address that may not be aligned for it.
        memcpy(&length, queue.GetData(0), 2);
        EXPECT_EQ(queue.GetSize(), 2u + length) << "one record";
    }
    // Drops the record just examined, so that the next reading starts at offset 0 with only the
    // new messages.
    messages->Reset();
    // Membership is entered on both sides here: the scene's list of users and the user's own scene
    // ID.
    pScene->AddPlayer(user->GetID());
    user->SetSceneID(pScene->GetID());
    Call(SceneId::sendEventToAllUsers, {Scn(), "Bots/Walker", "onPing", 1.0f});
    CommandBuffer const &queue = messages->GetQueue();
    std::vector<uint8_t> kinds;
    uint32_t offset = 0;
    while (offset < queue.GetSize()) {
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(queue.GetData(), queue.GetSize(), offset));
        // The record carries the model's name without the "Bots/" in front, although the event was
        // sent to "Bots/Walker".
        EXPECT_STREQ(reader.GetModel(), "Walker");
        EXPECT_EQ(reader.GetArgumentCount(), 2u);
        kinds.push_back(reader.GetKind());
        uint16_t length = 0;
        memcpy(&length, queue.GetData(offset), 2);
        // Steps over the length field and the bytes it announces to the start of the next record.
        // A record of length 30 at offset 0 puts the next one at 32.
        offset += 2 + length;
    }
    // The order is part of the check: the scene's message goes into the queue before the user's.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{uint8_t(MessageManager::eAIMessageTypeSceneUsersHandler),
                                           uint8_t(MessageManager::eAIMessageTypeUserHandler)}));
    Frames();

    // Every user of the game in the scene gets its message, a remote one
    // too, in the order of the game's users (ascending IDs); one elsewhere
    // gets none.
    for (uint32_t id : {9u, 4u}) {
        // Created with the higher ID first, so the ascending order expected below cannot come from
        // the order of creation.
        GamePlayer *remote = pGame->CreatePlayer(id, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
    }
    // Only user 9 joins the scene; user 4 stays outside and must not show up among the targets.
    // Being in the scene's list is enough, since no scene ID is set on user 9 itself.
    pScene->AddPlayer(9);
    messages->Reset();
    Call(SceneId::sendEventToAllUsers, {Scn(), "Bots/Walker", "onPing", 1.0f});
    std::vector<uint32_t> targets;
    for (uint32_t at = 0; at < messages->GetQueue().GetSize();) {
        AIMessageRecordReader reader;
        ASSERT_TRUE(reader.Open(messages->GetQueue().GetData(), messages->GetQueue().GetSize(), at));
        targets.push_back(reader.GetTarget());
        uint16_t length = 0;
        memcpy(&length, messages->GetQueue().GetData(at), 2);
        at += 2 + length;
    }
    // The scene's own record comes first, then one for each user in the scene.
    EXPECT_EQ(targets, (std::vector<uint32_t>{pScene->GetID(), user->GetID(), 9u}));
    // Empties the queue so that no message to the remote user is left for the tear-down.
    messages->Reset();
}

// Takes activation zones through creation, listing, switching and removal, and ends with a check
// of the line written when a scene is sectorized. Zones are addressed by name in the callbacks and
// by position in the engine's getters, so the sorted order found in the middle explains the
// indices used after it.
TEST_F(NativeSceneTest, ActivationZonesByName)
{
    // The minimum corner comes first and then the maximum. Here the minimum is deliberately the
    // larger one, which shows further down that the corners are not swapped.
    Value const corners[] = {1.0f, 2.0f, 3.0f, -1.0f, -2.0f, -3.0f};
    auto create = [&](Value const &name) {
        std::vector<Value> arguments{Scn(), name};
        arguments.insert(arguments.end(), std::begin(corners), std::end(corners));
        Call(SceneId::createActivationZone, arguments);
        return aResults[0].GetBooleanValue();
    };
    EXPECT_TRUE(create("ab"));
    EXPECT_FALSE(create("ab"));
    EXPECT_TRUE(create("z"));
    // A number is accepted as a name and turned into its text, so 5 makes the zone "5" and the
    // string "5" on the next line is a duplicate.
    EXPECT_TRUE(create(5.0f));
    EXPECT_FALSE(create("5"));
    Call(SceneId::createActivationZone, {Value(), "q"});
    EXPECT_FALSE(aResults[0].GetBooleanValue());

    // Shorter names first, then byte by byte; nil past the last.
    Call(SceneId::getActivationZoneCount, {Scn()});
    EXPECT_EQ(N(0), 3.0f);
    Texts names;
    for (float i : {0.0f, 1.0f, 2.0f}) {
        Call(SceneId::getActivationZoneNameAt, {Scn(), i});
        names.push_back(S(0));
    }
    // "5" and "z" have one character and come before "ab"; between them the byte of "5" is the
    // lower one.
    EXPECT_EQ(names, (Texts{"5", "z", "ab"}));
    Call(SceneId::getActivationZoneNameAt, {Scn(), 3.0f});
    EXPECT_TRUE(aResults[0].IsNil());

    // New zones are enabled; the number 0 enables, false disables.
    Call(SceneId::isActivationZoneEnabled, {Scn(), "ab"});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(SceneId::enableActivationZone, {Scn(), "ab", false});
    Call(SceneId::isActivationZoneEnabled, {Scn(), "ab"});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(SceneId::enableActivationZone, {Scn(), "ab", 0.0f});
    Call(SceneId::isActivationZoneEnabled, {Scn(), "ab"});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // Zone names are compared with their case. An unknown name answers false, which a caller
    // cannot tell from a disabled zone.
    Call(SceneId::isActivationZoneEnabled, {Scn(), "AB"});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    // Corners are kept as given, a minimum above the maximum included.
    EXPECT_EQ(pScene->GetActivationZoneMinAt(2), Vector3(1.0f, 2.0f, 3.0f));
    // Position 2 is "ab" in the sorted order above, and position 1, used below, is "z".
    EXPECT_EQ(pScene->GetActivationZoneMaxAt(2), Vector3(-1.0f, -2.0f, -3.0f));
    Call(SceneId::setActivationZoneExtents, {Scn(), "z", 0.0f, 0.5f, 0.0f, 4.0f, 4.0f, 4.5f});
    EXPECT_EQ(pScene->GetActivationZoneMinAt(1), Vector3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(pScene->GetActivationZoneMaxAt(1), Vector3(4.0f, 4.0f, 4.5f));

    Call(SceneId::destroyActivationZone, {Scn(), "z"});
    Call(SceneId::getActivationZoneCount, {Scn()});
    // Three zones less "z" leaves two, and the next call clears those together.
    EXPECT_EQ(N(0), 2.0f);
    Call(SceneId::destroyAllActivationZones, {Scn()});
    Call(SceneId::getActivationZoneCount, {Scn()});
    EXPECT_EQ(N(0), 0.0f);

    // Sectorizing reports through the sector manager's line only (loading
    // the scene wrote one such line already).
    AddObject(3);
    // Counts the log lines that match the text for the current number of sectors. That number is
    // read again on each use, so the counts before and after can be compared only as long as it
    // stays the same.
    auto sectorized = [&] {
        char expected[96];
        std::snprintf(expected, sizeof(expected), "Scene 'Hall' successfully sectorized (%d sectors)",
                      int(pScene->GetSectorManager()->GetSectorCount()));
        return CountExactLines('M', expected);
    };
    int const before = sectorized();
    EXPECT_EQ(Call(SceneId::sectorize, {Scn()}), 0);
    // The callback returns no result, so the one new log line is the evidence that the work was
    // done.
    EXPECT_EQ(sectorized(), before + 1);
    Call(SceneId::sectorize, {Value()});
    // Without a scene nothing is sectorized and no line is added.
    EXPECT_EQ(sectorized(), before + 1);
}

} // namespace AINativeAPI_SceneTests
