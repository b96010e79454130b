#include "script/AIScriptTestSupport.h"

#include "foundation/Memory.h"
#include "foundation/Quaternion.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/Scene.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Trace = std::vector<std::string>;

constexpr float kSensorsTestPi = 3.14159265f;

// One sensor object of a case: its single sensor and where it stands.
struct SensorSide
{
    bool ai = true;
    uint8_t type = kObjectSensorTypeCollision;
    uint8_t shape = kObjectSensorShapeTypeSphere;
    uint16_t category = 0x0001;
    uint16_t mask = 0x0001;
    Vector3 at{0.0f, 0.0f, 0.0f};
    // A turn about Y, in radians.
    float turn = 0.0f;
    // The sphere's radius, or the box's half extents.
    Vector3 extent{1.0f, 1.0f, 1.0f};
};

// A scene of the game, whose objects run the AI model "Robots/Feeler":
// its sensor handlers trace "<own object ID> <what> <own sensor ID>
// <other object ID or nil> <other sensor ID>" through the test's "trace"
// function. Messages are delivered after each frame.
class SceneSensors : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        std::filesystem::create_directories(sWorkPath + "Scenes");
        {
            Scene *file = nullptr;
            ASSERT_NE(Memory::New(file, String("Hall")), nullptr);
            ASSERT_TRUE(file->Save(""));
            file->Release();
        }
        Game::InstallScriptTargetFinders();
        gTest = this;
        lua_State *L = pStack->GetLuaState();
        lua_register(L, "trace", TraceCall);
        lua_register(L, "idOf", IdOf);
        lua_register(L, "selfID", SelfID);
        pModel = NewModel("Robots/Feeler");
        for (auto [handler, what] :
             {std::pair{"onSensorCollisionBegin", "begin"}, std::pair{"onSensorCollision", "collision"},
              std::pair{"onSensorCollisionEnd", "end"}}) {
            std::string const body = std::string("trace(selfID() .. ' ") + what +
                                     " ' .. nSensor .. ' ' .. idOf(hOther) .. ' ' .. nOtherSensor)";
            AddHandler(pModel, handler, "nSensor, hOther, nOtherSensor", body.c_str(), false);
        }
        pGame->AddReferencedScene("Hall", 0);
        pScene = pGame->GetReferencedScene("Hall");
        ASSERT_NE(pScene, nullptr);
        ASSERT_TRUE(pScene->Load());
    }

    void TearDown() override
    {
        ClearScene();
        ScriptFixture::TearDown();
    }

    // Takes the objects out (the scene stays loaded, so that the game still
    // finds its objects) and lets their contacts end.
    void ClearScene()
    {
        for (Object *object : aObjects) {
            if (pScene != nullptr)
                pScene->RemoveObject(object, false);
            object->Release();
        }
        aObjects.clear();
        if (pScene != nullptr)
            Frame();
    }

    static int TraceCall(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }

    // The ID of an object handle, or "nil".
    static int IdOf(lua_State *L)
    {
        Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(L, 1);
        if (handle == nullptr || handle->GetKind() != AIStack::eHandleObject)
            lua_pushstring(L, "nil");
        else
            lua_pushstring(L, std::to_string(static_cast<Object *>(handle->GetObject())->GetID()).c_str());
        return 1;
    }

    static int SelfID(lua_State *L)
    {
        lua_pushnumber(L, AIInstance::GetRunningInstance()->GetObjectA()->GetID());
        return 1;
    }

    // An object of the scene with one sensor of the given ID.
    Object *NewSensorObject(uint32_t id, uint8_t sensorID, SensorSide const &side)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSensor, 0);
        EXPECT_NE(object, nullptr);
        object->SetID(id);
        ObjectSensorAttributes &sensors = *object->GetSensorAttributes();
        uint32_t index = 0;
        EXPECT_TRUE(sensors.CreateSensor(index));
        sensors.SetSensorIDAt(index, sensorID);
        sensors.SetSensorTypeAt(index, ObjectSensorType(side.type));
        sensors.SetSensorShapeTypeAt(index, ObjectSensorShapeType(side.shape));
        sensors.GetSensorCollisionCategoryAt(index).SetBits(side.category);
        sensors.GetSensorCollisionMaskAt(index).SetBits(side.mask);
        if (side.shape == kObjectSensorShapeTypeBox)
            sensors.SetSensorLocalBoxAt(index, Box(-side.extent, side.extent));
        else
            sensors.SetSensorLocalSphereAt(index, Sphere(Vector3(0.0f, 0.0f, 0.0f), side.extent.x));
        Quaternion turn;
        turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), side.turn);
        object->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
        object->GetTransform().SetTranslation(side.at, Transform::kSpaceGlobal);
        if (side.ai) {
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->GetAIController()->AddAIInstance(pModel), nullptr);
        }
        EXPECT_TRUE(pScene->RestoreObject(object));
        aObjects.push_back(object);
        return object;
    }

    static void MoveTo(Object *object, Vector3 const &at)
    {
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
    }

    // Runs a frame and delivers its messages; what the handlers traced.
    Trace Frame()
    {
        aTrace.clear();
        pScene->RunOneFrame(0.02f, Scene::kAnyFrame);
        EXPECT_TRUE(pGame->GetMessageManager()->FlushAIMessages());
        return aTrace;
    }

    // Spheres made sensor objects of the given categories; the first frame
    // begins exactly the contacts of the pairs whose centres lie closer than
    // their radii added, worked out pair by pair here (pairs at the very
    // edge are kept out of the fixtures).
    struct Placed
    {
        uint32_t id;
        Vector3 at;
        float radius;
        uint8_t category;
    };
    void ExpectBeginsPairByPair(std::vector<Placed> const &placed, size_t atLeast)
    {
        for (Placed const &p : placed) {
            SensorSide side;
            side.at = p.at;
            side.extent = Vector3(p.radius, p.radius, p.radius);
            NewSensorObject(p.id, p.category, side);
        }
        Trace expected;
        for (Placed const &a : placed) {
            for (Placed const &b : placed) {
                Vector3 const d = a.at - b.at;
                float const distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                float const reach = a.radius + b.radius;
                ASSERT_GT(std::fabs(distance - reach), 1e-3f);
                if (a.id == b.id || distance >= reach)
                    continue;
                expected.push_back(std::to_string(a.id) + " begin " + std::to_string(a.category) + " " +
                                   std::to_string(b.id) + " " + std::to_string(b.category));
            }
        }
        Trace begun;
        for (std::string const &event : Frame())
            if (event.find(" begin ") != std::string::npos)
                begun.push_back(event);
        std::sort(begun.begin(), begun.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_GT(expected.size(), atLeast);
        EXPECT_EQ(begun, expected);
    }

    static inline SceneSensors *gTest = nullptr;
    AIModel *pModel = nullptr;
    Scene *pScene = nullptr;
    std::vector<Object *> aObjects;
    Trace aTrace;
};

} // namespace

TEST_F(SceneSensors, AContactBeginsLastsAndEndsForBothObjects)
{
    SensorSide side;
    Object *a = NewSensorObject(1, 3, side);
    side.at = Vector3(10.0f, 0.0f, 0.0f);
    Object *b = NewSensorObject(2, 5, side);
    EXPECT_TRUE(Frame().empty());

    // Both move; they touch for three frames.
    MoveTo(a, Vector3(3.0f, 1.0f, 0.0f));
    MoveTo(b, Vector3(4.5f, 1.0f, 0.0f));
    EXPECT_EQ(Frame(), (Trace{"1 begin 3 2 5", "1 collision 3 2 5", "2 begin 5 1 3", "2 collision 5 1 3"}));
    MoveTo(a, Vector3(3.5f, 2.0f, 0.0f));
    MoveTo(b, Vector3(5.0f, 2.5f, 0.0f));
    EXPECT_EQ(Frame(), (Trace{"1 collision 3 2 5", "2 collision 5 1 3"}));
    MoveTo(a, Vector3(4.0f, 3.0f, 0.0f));
    EXPECT_EQ(Frame(), (Trace{"1 collision 3 2 5", "2 collision 5 1 3"}));
    MoveTo(b, Vector3(-6.0f, 3.0f, 0.0f));
    EXPECT_EQ(Frame(), (Trace{"1 end 3 2 5", "2 end 5 1 3"}));
    EXPECT_TRUE(Frame().empty());

    // While the scene is paused the contact keeps its state.
    MoveTo(b, Vector3(5.0f, 3.0f, 0.0f));
    EXPECT_EQ(Frame().size(), 4u);
    pScene->SetPaused(true);
    MoveTo(b, Vector3(-6.0f, 3.0f, 0.0f));
    EXPECT_TRUE(Frame().empty());
    MoveTo(b, Vector3(5.0f, 3.0f, 0.0f));
    pScene->SetPaused(false);
    EXPECT_EQ(Frame(), (Trace{"1 collision 3 2 5", "2 collision 5 1 3"}));

    // A partner that leaves the scene ends the contact with nothing.
    ASSERT_TRUE(pScene->RemoveObject(b, false));
    EXPECT_EQ(Frame(), Trace{"1 end 3 nil 5"});
    EXPECT_TRUE(Frame().empty());
}

TEST_F(SceneSensors, FiltersAndShapesChooseWhatTouches)
{
    using Events = Trace;
    Events const both = {"1 begin 3 2 5", "1 collision 3 2 5", "2 begin 5 1 3", "2 collision 5 1 3"};
    Events const firstOnly = {"1 begin 3 2 5", "1 collision 3 2 5"};
    SensorSide const sphere;
    auto at = [](SensorSide side, float x, float z = 0.0f) {
        side.at = Vector3(x, 0.0f, z);
        return side;
    };
    auto categories = [](SensorSide side, uint16_t category, uint16_t mask) {
        side.category = category;
        side.mask = mask;
        return side;
    };
    auto shaped = [](SensorSide side, uint8_t shape, Vector3 extent, float turn = 0.0f) {
        side.shape = shape;
        side.extent = extent;
        side.turn = turn;
        return side;
    };
    auto typed = [](SensorSide side, uint8_t type) {
        side.type = type;
        return side;
    };
    auto withoutAI = [](SensorSide side) {
        side.ai = false;
        return side;
    };
    float const quarter = kSensorsTestPi / 4.0f;
    Vector3 const cube(1.0f, 1.0f, 1.0f);
    Vector3 const small(0.05f, 0.05f, 0.05f);
    // A turned cube's corner reaches sqrt(2) = 1.414 from its centre along
    // X; an unturned one reaches 1.
    struct Case
    {
        char const *what;
        SensorSide a;
        SensorSide b;
        Events expected;
    };
    Case const cases[] = {
        {"overlapping spheres", sphere, at(sphere, 1.5f), both},
        {"spheres that only come near", sphere, at(sphere, 2.05f), {}},
        {"categories and masks meeting both ways", categories(sphere, 0x10, 0x20),
         categories(at(sphere, 1.5f), 0x20, 0x10), both},
        {"a category the other's mask refuses",
         categories(sphere, 0x1, 0x1),
         categories(at(sphere, 1.5f), 0x1, 0x2),
         {}},
        {"a mask the other's category refuses",
         categories(sphere, 0x1, 0x2),
         categories(at(sphere, 1.5f), 0x1, 0x1),
         {}},
        {"a sensor of another type", typed(sphere, 1), at(sphere, 1.5f), {}},
        {"a shape of another kind", shaped(sphere, 3, cube), at(sphere, 1.5f), {}},
        {"a partner without AI", sphere, withoutAI(at(sphere, 1.5f)), firstOnly},
        {"a turned box reaching a sphere", shaped(sphere, kObjectSensorShapeTypeBox, cube, quarter),
         shaped(at(sphere, 1.3f), kObjectSensorShapeTypeSphere, small), both},
        {"an unturned box short of the sphere",
         shaped(sphere, kObjectSensorShapeTypeBox, cube),
         shaped(at(sphere, 1.3f), kObjectSensorShapeTypeSphere, small),
         {}},
        {"a sphere beyond the turned box's corner",
         shaped(sphere, kObjectSensorShapeTypeBox, cube, quarter),
         shaped(at(sphere, 1.5f), kObjectSensorShapeTypeSphere, small),
         {}},
        // The sphere comes first in the sweep here: its shell starts nearer
        // the origin than the box's.
        {"a sphere reaching a turned box", shaped(at(sphere, 7.7f), kObjectSensorShapeTypeSphere, cube),
         shaped(at(sphere, 10.0f), kObjectSensorShapeTypeBox, cube, quarter), both},
        {"a sphere short of an unturned box",
         shaped(at(sphere, 7.7f), kObjectSensorShapeTypeSphere, cube),
         shaped(at(sphere, 10.0f), kObjectSensorShapeTypeBox, cube),
         {}},
        {"a turned box reaching a box", shaped(sphere, kObjectSensorShapeTypeBox, cube, quarter),
         shaped(at(sphere, 2.3f), kObjectSensorShapeTypeBox, cube), both},
        // Along the diagonal the turned cubes' faces meet at 2 * sqrt(2)
        // between centres, though their world boxes overlap further out.
        {"turned boxes along the diagonal", shaped(sphere, kObjectSensorShapeTypeBox, cube, quarter),
         shaped(at(sphere, 1.3f, 1.3f), kObjectSensorShapeTypeBox, cube, quarter), both},
        {"turned boxes apart along the diagonal",
         shaped(sphere, kObjectSensorShapeTypeBox, cube, quarter),
         shaped(at(sphere, 2.2f, 2.2f), kObjectSensorShapeTypeBox, cube, quarter),
         {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        NewSensorObject(1, 3, c.a);
        NewSensorObject(2, 5, c.b);
        EXPECT_EQ(Frame(), c.expected);
        ClearScene();
    }
}

// The turn of a long box decides where its ends are: a small sphere at one
// end touches it, one where the other turn would put the end does not.
TEST_F(SceneSensors, ABoxTurnsWithItsObject)
{
    SensorSide bar;
    bar.shape = kObjectSensorShapeTypeBox;
    bar.extent = Vector3(2.0f, 0.1f, 0.1f);
    bar.turn = kSensorsTestPi / 4.0f;
    SensorSide ball;
    ball.extent = Vector3(0.1f, 0.1f, 0.1f);
    Object *a = NewSensorObject(1, 3, bar);
    a->Update(true);
    Vector3 end(1.9f, 0.0f, 0.0f);
    a->GetTransform().LocalToGlobal(end, true, true, true, true);
    ASSERT_GT(std::fabs(end.z), 1.0f);
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        ball.at = Vector3(end.x, 0.0f, end.z * side);
        NewSensorObject(2, 5, ball);
        EXPECT_EQ(Frame().size(), side > 0.0f ? 4u : 0u);
        ASSERT_TRUE(pScene->RemoveObject(aObjects.back(), false));
        Frame();
    }
}

// A pair of which neither object has AI is not even tested: when one of
// them gets AI later, its contact begins then.
TEST_F(SceneSensors, PairsWithoutAIAreNotTested)
{
    SensorSide side;
    side.ai = false;
    Object *a = NewSensorObject(1, 3, side);
    side.at = Vector3(1.0f, 0.0f, 0.0f);
    NewSensorObject(2, 5, side);
    EXPECT_TRUE(Frame().empty());
    ASSERT_TRUE(a->CreateAIController());
    ASSERT_NE(a->GetAIController()->AddAIInstance(pModel), nullptr);
    EXPECT_EQ(Frame(), (Trace{"1 begin 3 2 5", "1 collision 3 2 5"}));
    EXPECT_EQ(Frame(), Trace{"1 collision 3 2 5"});
}

// Objects whose IDs differ only in high bits keep their own contacts, and
// an object with a high ID is found for its events.
TEST_F(SceneSensors, ContactsKeepObjectsWithHighIDsApart)
{
    SensorSide side;
    NewSensorObject(0x00000010, 3, side);
    side.at = Vector3(1.0f, 0.0f, 0.0f);
    NewSensorObject(0x01000001, 5, side);
    side.at = Vector3(20.0f, 0.0f, 0.0f);
    NewSensorObject(0x02000010, 3, side);
    side.at = Vector3(21.0f, 0.0f, 0.0f);
    NewSensorObject(0x00000001, 5, side);
    Trace const expected = {"1 begin 5 33554448 3",  "1 collision 5 33554448 3",
                            "33554448 begin 3 1 5",  "33554448 collision 3 1 5",
                            "16 begin 3 16777217 5", "16 collision 3 16777217 5",
                            "16777217 begin 5 16 3", "16777217 collision 5 16 3"};
    Trace events = Frame();
    std::sort(events.begin(), events.end());
    Trace sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(events, sorted);
}

// A crowd of spheres of mixed sizes, two of them far larger than the rest:
// the pairs that begin a contact are exactly those whose centres are closer
// than their radii added, tested pair by pair here.
TEST_F(SceneSensors, ACrowdMeetsAsEveryPairTestedAlone)
{
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> place(-12.0f, 12.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.6f);
    std::vector<Placed> placed;
    for (uint32_t id = 1; id <= 80; ++id) {
        float const radius = id == 7 ? 9.0f : id == 40 ? 14.0f : size(engine);
        Vector3 const at(place(engine), place(engine), place(engine));
        placed.push_back({id, at, radius, uint8_t(id % 5)});
    }
    ExpectBeginsPairByPair(placed, 40u);
}

// Two crowds of spheres far apart along X, and a third crossing the origin:
// each pair that begins a contact is one whose centres are closer than their
// radii added, tested pair by pair here, and no pair across the crowds
// meets. However far apart the objects lie, no pair is missed.
TEST_F(SceneSensors, CrowdsFarApartMeetAsEveryPairTestedAlone)
{
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> place(-4.0f, 4.0f);
    std::uniform_real_distribution<float> size(0.4f, 1.5f);
    std::vector<Placed> placed;
    float const crowds[3] = {-60000.0f, 0.0f, 45000.0f};
    for (uint32_t id = 1; id <= 90; ++id) {
        float const radius = size(engine);
        Vector3 const at(crowds[id % 3] + place(engine), place(engine), place(engine));
        placed.push_back({id, at, radius, uint8_t(id % 4)});
    }
    ExpectBeginsPairByPair(placed, 60u);
}
