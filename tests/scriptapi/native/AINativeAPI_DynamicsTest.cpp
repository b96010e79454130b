/*
 * Calls the dynamics, joint and collider script functions by numeric id on a live scene and checks
 * what they answer and what they leave behind. A test places objects, passes their handles as
 * arguments and runs frames where motion matters. Results are read as text through Text, or as a
 * count from Call with single values from N. State that has no getter is read from the object's
 * DYNController, the scene's dynamics manager or the object's type bits. Bodies have to be created
 * before setters, joints and composite parts can act on them, so the order of calls within a test
 * is part of what it checks.
 */
#include "tests/scriptapi/native/NativeObjectFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include "scene/SceneDynamicsTestSupport.h"

#include "foundation/Crc32.h"
#include "object/attributes/ObjectColliderAttributes.h"
#include "object/controllers/DYNController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace AINativeAPI_DynamicsTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Tovarin::EngineCore::DynamicsTest::FakeMeshSource;
using Record = KVRX::AIVariable;

// API ids of the dynamics and collider packages.
namespace Id {
// None of these ids is 0, which lets the case tables further down use 0 for a row without a
// setter.
constexpr unsigned int getBodyType = 0xAE9F6969u;
constexpr unsigned int createSphereBody = 0x87F0F727u;
constexpr unsigned int createBoxBody = 0xD6D859CCu;
constexpr unsigned int createCapsuleBody = 0xA528FD1Du;
constexpr unsigned int createCompositeBody = 0x6C2181ADu;
constexpr unsigned int addCompositeBodySphereGeometry = 0x62F0FF35u;
constexpr unsigned int addCompositeBodyBoxGeometry = 0x636504F7u;
constexpr unsigned int addCompositeBodyCapsuleGeometry = 0x0B9ABC77u;
constexpr unsigned int finalizeCompositeBody = 0x1C37D371u;
constexpr unsigned int destroyBody = 0x2B06690Du;
constexpr unsigned int setOffset = 0x3D93EF7Du;
constexpr unsigned int getOffset = 0xCCBFFC00u;
constexpr unsigned int setMass = 0x836E0C35u;
constexpr unsigned int getMass = 0x10FFB4E8u;
constexpr unsigned int setFriction = 0x42A16A71u;
constexpr unsigned int getFriction = 0x5C8EDD38u;
constexpr unsigned int setBounce = 0xE6A5D1F4u;
constexpr unsigned int getBounce = 0x1789C289u;
constexpr unsigned int setBounceThreshold = 0xBDA84877u;
constexpr unsigned int getBounceThreshold = 0x98A3C369u;
constexpr unsigned int setLinearDamping = 0xB157DD28u;
constexpr unsigned int setLinearDampingEx = 0x3736E125u;
constexpr unsigned int getLinearDamping = 0x8341AF31u;
constexpr unsigned int setAngularDamping = 0x65BCF35Cu;
constexpr unsigned int setAngularDampingEx = 0xA0B384F3u;
constexpr unsigned int getAngularDamping = 0x01E54DEEu;
constexpr unsigned int addTorque = 0x8C5DAFF6u;
constexpr unsigned int addLinearImpulse = 0xA18BEC30u;
constexpr unsigned int getAngularVelocity = 0x54487AE7u;
constexpr unsigned int setAngularVelocity = 0x7143F1F9u;
constexpr unsigned int setAngularSpeedLimit = 0xBB730234u;
constexpr unsigned int getLinearVelocity = 0x42A61140u;
constexpr unsigned int setLinearVelocity = 0x26FFAFF2u;
constexpr unsigned int getLinearSpeed = 0xE0E939B4u;
constexpr unsigned int setLinearSpeedLimit = 0xD454F0B0u;
constexpr unsigned int setGuardBox = 0x6AAA23F1u;
constexpr unsigned int enableDynamics = 0x729BE41Eu;
constexpr unsigned int enableCollisions = 0xD5392E0Fu;
constexpr unsigned int enableRotations = 0xDC55C9D0u;
constexpr unsigned int enableGuardBox = 0x9FD5A601u;
constexpr unsigned int enableGravity = 0x825FC480u;
constexpr unsigned int enableAutoIdle = 0xB4621D36u;
constexpr unsigned int setAutoIdleLinearThreshold = 0xFA256390u;
constexpr unsigned int setAutoIdleAngularThreshold = 0x193ACF19u;
constexpr unsigned int setAutoIdleTime = 0x913772F3u;
constexpr unsigned int setIdle = 0x3349E246u;
constexpr unsigned int isIdle = 0x8BA95792u;
constexpr unsigned int getLastCollisionTime = 0x651FA19Fu;
constexpr unsigned int getLastCollisionContactCount = 0xA523EF6Du;
constexpr unsigned int getLastCollisionContactPositionAt = 0x0492775Au;
constexpr unsigned int getLastCollisionContactNormalAt = 0x9D6F1EA4u;
constexpr unsigned int getLastCollisionContactObjectAt = 0x57DB8E8Eu;
constexpr unsigned int setKinematic = 0x15EF2F5Cu;
constexpr unsigned int isKinematic = 0xC6C8BC7Du;
constexpr unsigned int setCollisionCategoryBit = 0x3307961Bu;
constexpr unsigned int getCollisionCategoryBit = 0x3229B1C4u;
constexpr unsigned int setCollisionMaskBit = 0x9E09A74Du;
constexpr unsigned int getCollisionMaskBit = 0x642391A5u;
constexpr unsigned int createBallJoint = 0xE18C0C95u;
constexpr unsigned int createSliderJoint = 0x4725A6E8u;
constexpr unsigned int createHingeJoint = 0x86E4742Cu;
constexpr unsigned int createHinge2Joint = 0xC96D4E65u;
constexpr unsigned int createUniversalJoint = 0x47D4ECD3u;
constexpr unsigned int destroyJoint = 0xC6DB7C78u;
constexpr unsigned int setBallJointAnchor = 0x305276FCu;
constexpr unsigned int setHingeJointAnchor = 0x25D64D37u;
constexpr unsigned int setHingeJointAxis = 0xF48155D2u;
constexpr unsigned int setHingeJointAxisAngleLimitMin = 0x0A1E3C5Cu;
constexpr unsigned int setHingeJointAxisAngleLimitMax = 0x36130305u;
constexpr unsigned int setHinge2JointAxis2MotorSpeedLimit = 0xF27DE27Eu;
constexpr unsigned int setHinge2JointAxis2MotorAcceleration = 0xBF8B6AB5u;
constexpr unsigned int setUniversalJointAxis2AngleLimitMin = 0xAB15D02Cu;
constexpr unsigned int setSliderJointAxisExtensionLimitMin = 0xAF89AA6Au;
constexpr unsigned int setSliderJointAxisExtensionLimitERP = 0x5C490941u;
constexpr unsigned int setDynamicsTimeStep = 0xF2FFDF06u;
constexpr unsigned int setDynamicsGravity = 0x17336577u;
constexpr unsigned int colliderCreate = 0x78735A33u;
constexpr unsigned int colliderDestroy = 0xE9026943u;
constexpr unsigned int setAlwaysDisabled = 0xBA75511Eu;
constexpr unsigned int isAlwaysDisabled = 0xB859470Fu;
constexpr unsigned int setDisabledWhenObjectInactive = 0xC8BDD213u;
constexpr unsigned int isDisabledWhenObjectInactive = 0x62D4B6D0u;
} // namespace Id

// Pi / 180, the radians in one degree: 90 degrees give 90 * 0.017453292 = 1.5708.
constexpr float kDegree = 0.017453292f;
// The largest angle a hinge limit stores. A limit of 400 degrees would be 6.98 radians and is
// expected to come back as this value.
constexpr float kPi = 3.14159265f;

// A scene with real dynamics whose collider objects take their collision
// meshes from the test.
class NativeDynamicsTest : public NativeObjectFixture
{
protected:
    // The base SetUp has to run first, because pScene is used straight after it. The manager gets
    // the address of oMeshes, not a finished set of meshes, so a test can still add meshes later.
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        pScene->GetDynamicsManager()->SetCollisionMeshSource(&oMeshes);
    }

    // A square collider of side 40 at height 0.
    Object *AddFloor()
    {
        // The mesh is filed under the object's pointer before the object enters the scene, so it
        // is there when the scene first asks for it. Release gives up the creator's reference only
        // after AddObject, and the caller gets a plain pointer that it must not release again.
        Object *floor =
            ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 0);
        floor->Update(true);
        // The first argument is half the side: 20 for the square of side 40.
        oMeshes.meshes[floor] = {FakeMeshSource::Square(20.0f, 0.0f)};
        pScene->AddObject(floor);
        floor->Release();
        return floor;
    }
    // Updates the object once at its place, before any frame has run, so that a test can create a
    // body on it right away.
    Object *AddPlaced(Vector3 const &at)
    {
        Object *object = AddObject(0, at);
        object->Update(true);
        return object;
    }

    // The results a call wrote, as text (DescribeResults).
    std::string Describe(int count) const { return DescribeResults(aResults, count); }
    // The result records hold a stale 7 before the call, as a plug-in's
    // array may: every nil answered must be written.
    std::string Text(unsigned int id, std::initializer_list<Record> arguments)
    {
        // The vector has to be built explicitly to reach the other overload. Passing the list on
        // as it is would pick this same overload again and recurse without end.
        return Text(id, std::vector<Record>(arguments));
    }
    // Runs the function and gives its results as one string. The return value of pCall is the
    // number of results, and only that many records are described: a setter that returns 0 reads
    // as "", a failed position query as "nil nil nil". The arguments are copied into the fixture's
    // own array because the call takes a pointer to them.
    std::string Text(unsigned int id, std::vector<Record> const &arguments)
    {
        Record const before = 7;
        aArguments = arguments;
        for (Record &result : aResults)
            result = before;
        return Describe(pCall(id, int(aArguments.size()), aArguments.data(), aResults));
    }
    // Turns a handle that a call answered back into the object behind it. The kind is checked
    // before the cast, since the entry's pointer is only an Object for object handles. A missing
    // entry or another kind gives null, so a comparison with the expected object fails instead of
    // reading the wrong type.
    Object *Target(Record const &handle)
    {
        Handle const *entry = pStack->GetTemporaryHandle(HandleOf(handle));
        return entry != nullptr && entry->GetKind() == AIStack::eHandleObject
                   ? static_cast<Object *>(entry->GetObject())
                   : nullptr;
    }
    // With the default dt one frame covers one fixed time step. The free fall check relies on this
    // when it counts 62 frames as 62 steps.
    void Frames(int count, float dt = SceneDynamicsManager::kDefaultFixedTimeStep)
    {
        for (int i = 0; i < count; ++i)
            pScene->RunOneFrame(dt, Scene::kAnyFrame);
    }

    // Meshes by object. The dynamics manager holds this member's address from SetUp on, so it must
    // not be replaced or moved during a test.
    FakeMeshSource oMeshes;
};

// The turn in degrees, from -180 to 180, taken from where the object's x axis points in the global
// xy plane. An unturned object has x = (1, 0, 0) and gives 0; x = (0, 1, 0) gives atan2(1, 0) =
// 1.5708, times 57.29578 = 90. The result is only the object's turn as long as it rotates about z
// alone.
float TurnAboutZ(Object const *object)
{
    Vector3 const x = object->GetTransform().GetXAxis(Transform::kSpaceGlobal);
    return std::atan2(x.y, x.x) * 57.29578f;
}

// ---------------------------------------------------------------------------
// Bodies, motion and contacts

TEST_F(NativeDynamicsTest, ASphereDroppedOnAColliderComesToRestTouchingOnlyStaticGround)
{
    // The ball's centre starts at 1 and its radius is 0.5, so it has 0.5 to fall. At 9.81 that
    // takes about 0.32 seconds. Ten frames are too few for it, so the contact count is still 0 at
    // the first check; the 120 frames after that cover the fall and the settling.
    AddFloor();
    Object *ball = AddPlaced(Vector3(0.0f, 1.0f, 0.0f));
    Record const h = H(ball);
    EXPECT_EQ(Text(Id::createSphereBody, {h, 0.5f}), "true");
    Call(Id::enableDynamics, {h, true});
    Call(Id::enableCollisions, {h, true});
    Frames(10);
    EXPECT_EQ(Text(Id::getLastCollisionContactCount, {h}), "0");
    Frames(120);
    Vector3 const at = ball->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    // At rest the centre lies one radius above the floor at height 0.
    EXPECT_NEAR(at.y, 0.5f, 0.01f);
    // Only the first character is compared, so a small remaining speed such as 0.02 passes as well
    // as a plain 0.
    EXPECT_EQ(Text(Id::getLinearSpeed, {h}).substr(0, 1), "0");

    // The call must answer exactly one value before N(0) is read, and the loop below needs at
    // least one contact to prove anything.
    ASSERT_EQ(Call(Id::getLastCollisionContactCount, {h}), 1);
    int const contacts = int(N(0));
    ASSERT_GT(contacts, 0);
    // The ball has been lying on the floor for many frames and the time still reads 0: it does not
    // grow while the contact lasts.
    EXPECT_EQ(Text(Id::getLastCollisionTime, {h}), "0");
    for (int i = 0; i < contacts; ++i) {
        // The contact point lies on the floor's surface, so its height is 0 and not the ball's
        // centre height of 0.5.
        ASSERT_EQ(Call(Id::getLastCollisionContactPositionAt, {h, i}), 3);
        EXPECT_NEAR(N(1), 0.0f, 0.01f) << i;
        // The normal points up, away from the floor and towards the ball that was asked.
        ASSERT_EQ(Call(Id::getLastCollisionContactNormalAt, {h, i}), 3);
        EXPECT_NEAR(N(0), 0.0f, 1e-3f) << i;
        EXPECT_NEAR(N(1), 1.0f, 1e-3f) << i;
        EXPECT_NEAR(N(2), 0.0f, 1e-3f) << i;
        // The ground is static geometry, not a body.
        EXPECT_EQ(Text(Id::getLastCollisionContactObjectAt, {h, i}), "nil") << i;
    }
    // Past the list: the failure values.
    EXPECT_EQ(Text(Id::getLastCollisionContactPositionAt, {h, contacts}), "nil nil nil");
    // A negative index fails just as one equal to the count does. The valid ones run from 0 to
    // contacts - 1.
    EXPECT_EQ(Text(Id::getLastCollisionContactNormalAt, {h, -1}), "nil nil nil");
    EXPECT_EQ(Text(Id::getLastCollisionContactObjectAt, {h, contacts}), "nil");

    // A ball resting on another body names that body.
    Object *block = AddPlaced(Vector3(5.0f, 0.5f, 0.0f));
    // The block is 1 high around 0.5, so its top is at 1. The ball's lowest point starts at 1.6 -
    // 0.5 = 1.1 and has a gap of 0.1 to fall before it touches.
    Object *top = AddPlaced(Vector3(5.0f, 1.6f, 0.0f));
    Record const b = H(block);
    Record const t = H(top);
    Call(Id::createBoxBody, {b, 2.0f, 1.0f, 2.0f});
    Call(Id::enableCollisions, {b, true});
    // The block has its dynamics off but its collisions on. It still counts as a body, so the
    // contact names it, while the floor above gave nil.
    Call(Id::enableDynamics, {b, false});
    Call(Id::createSphereBody, {t, 0.5f});
    Call(Id::enableDynamics, {t, true});
    Call(Id::enableCollisions, {t, true});
    Frames(60);
    ASSERT_EQ(Call(Id::getLastCollisionContactCount, {t}), 1);
    ASSERT_GT(N(0), 0.0f);
    ASSERT_EQ(Call(Id::getLastCollisionContactObjectAt, {t, 0}), 1);
    // Handles are compared by the object they lead to, not by record value.
    EXPECT_EQ(Target(aResults[0]), block);
}

// Works through a table of setter and getter pairs on one object with a sphere body, one without
// any body and a nil handle, then reads the values that no script getter gives from the
// controller.
TEST_F(NativeDynamicsTest, SettersStoreTheirClampedValuesAndGettersGiveTheFailureValues)
{
    Object *body = AddPlaced(Vector3(0.0f, 0.0f, 0.0f));
    Object *plain = AddPlaced(Vector3(1.0f, 0.0f, 0.0f));
    Record const b = H(body);
    Record const n = H(plain);
    // A default record is nil and stands for a missing object.
    Record const none;
    ASSERT_EQ(Text(Id::createSphereBody, {b, 1.0f}), "true");
    struct Case
    {
        // 0 means that the row has no setter and only reads what is there.
        unsigned int set;
        std::vector<Record> setArguments;
        unsigned int get;
        std::vector<Record> getArguments;
        // The getter's results joined by blanks, as in "1 -2 3" for an offset. A failure is "nil",
        // 0 or a truth value, depending on the getter.
        char const *expected;
    };
    // The rows run in order on the same body, so a row without a setter sees what the rows before
    // it left. The velocity (3, 4, 0) gives the speed sqrt(9 + 16) = 5, and the next row reads "3
    // 4 0" from that same call. Negative friction, bounce and bounce threshold become 0. A single
    // damping value fills all three axes: 0.5 reads "0.5 0.5 0.5". Category bits 3 and 15 lie
    // inside the usable range, but bit 20 is ignored and reads false after being set.
    std::vector<Case> const cases = {
        {0, {}, Id::getBodyType, {b}, "1"},
        {0, {}, Id::getBodyType, {n}, "nil"},
        {0, {}, Id::getBodyType, {none}, "nil"},
        {Id::setFriction, {b, -1.0f}, Id::getFriction, {b}, "0"},
        {Id::setFriction, {b, 0.25f}, Id::getFriction, {b}, "0.25"},
        {Id::setBounce, {b, -2.0f}, Id::getBounce, {b}, "0"},
        {Id::setBounce, {b, 0.5f}, Id::getBounce, {b}, "0.5"},
        {Id::setBounceThreshold, {b, -1.0f}, Id::getBounceThreshold, {b}, "0"},
        {Id::setBounceThreshold, {b, 2.0f}, Id::getBounceThreshold, {b}, "2"},
        {Id::setMass, {b, 3.0f}, Id::getMass, {b}, "3"},
        {Id::setOffset, {b, 1.0f, -2.0f, 3.0f}, Id::getOffset, {b}, "1 -2 3"},
        {Id::setLinearDamping, {b, 0.5f}, Id::getLinearDamping, {b}, "0.5 0.5 0.5"},
        {Id::setLinearDampingEx, {b, 0.1f, 0.2f, 0.3f}, Id::getLinearDamping, {b}, "0.1 0.2 0.3"},
        {Id::setAngularDamping, {b, 0.75f}, Id::getAngularDamping, {b}, "0.75 0.75 0.75"},
        {Id::setAngularDampingEx, {b, 0.3f, 0.2f, 0.1f}, Id::getAngularDamping, {b}, "0.3 0.2 0.1"},
        {Id::setLinearVelocity, {b, 3.0f, 4.0f, 0.0f, 0u}, Id::getLinearSpeed, {b}, "5"},
        {0, {}, Id::getLinearVelocity, {b, 7u}, "3 4 0"},
        {Id::setAngularVelocity, {b, 0.0f, 2.0f, 0.0f, 1u}, Id::getAngularVelocity, {b, 0u}, "0 2 0"},
        {Id::setKinematic, {b, true}, Id::isKinematic, {b}, "true"},
        {Id::setKinematic, {b, false}, Id::isKinematic, {b}, "false"},
        {Id::setIdle, {b, 1.0f}, Id::isIdle, {b}, "true"},
        {Id::setIdle, {b, false}, Id::isIdle, {b}, "false"},
        {Id::setCollisionCategoryBit, {b, 3u, true}, Id::getCollisionCategoryBit, {b, 3u}, "true"},
        {Id::setCollisionCategoryBit, {b, 3u, false}, Id::getCollisionCategoryBit, {b, 3u}, "false"},
        {Id::setCollisionCategoryBit, {b, 20u, true}, Id::getCollisionCategoryBit, {b, 20u}, "false"},
        {Id::setCollisionMaskBit, {b, 15u, false}, Id::getCollisionMaskBit, {b, 15u}, "false"},
        {Id::setCollisionMaskBit, {b, 15u, true}, Id::getCollisionMaskBit, {b, 15u}, "true"},
        // Without dynamics (or without an object) the failure values.
        {Id::setMass, {n, 3.0f}, Id::getMass, {n}, "0"},
        {0, {}, Id::getOffset, {n}, "0 0 0"},
        {0, {}, Id::getLinearDamping, {none}, "0 0 0"},
        {Id::setLinearVelocity, {n, 1.0f, 0.0f, 0.0f, 0u}, Id::getLinearVelocity, {n, 0u}, "0 0 0"},
        {0, {}, Id::getAngularVelocity, {none, 2u}, "0 0 0"},
        {0, {}, Id::getLinearSpeed, {n}, "0"},
        {0, {}, Id::isIdle, {n}, "true"},
        {0, {}, Id::isIdle, {none}, "true"},
        {Id::setKinematic, {n, true}, Id::isKinematic, {n}, "false"},
        {Id::setCollisionMaskBit, {n, 1u, true}, Id::getCollisionMaskBit, {n, 1u}, "false"},
        {0, {}, Id::getLastCollisionTime, {n}, "0"},
        {0, {}, Id::getLastCollisionContactCount, {n}, "0"},
        {0, {}, Id::getLastCollisionContactPositionAt, {n, 0u}, "nil nil nil"},
        {0, {}, Id::getLastCollisionContactObjectAt, {none, 0u}, "nil"},
        {Id::addCompositeBodyBoxGeometry,
         {n, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
         Id::getBodyType,
         {n},
         "nil"},
    };
    for (Case const &c : cases) {
        // The setter runs before the getter of the same row. Setters answer nothing, hence the
        // empty text; adding a composite part does answer, and gives false because the plain
        // object has no composite body.
        if (c.set != 0) {
            EXPECT_EQ(Text(c.set, c.setArguments), c.set == Id::addCompositeBodyBoxGeometry ? "false" : "");
        }
        std::string const text = Text(c.get, c.getArguments);
        // A failing row prints its two ids in hexadecimal, the form in which they are listed in
        // Id.
        EXPECT_EQ(text, c.expected) << std::hex << c.set << " then " << c.get;
    }
    // Setters ran on the plain object several times in the table, and none of them may create a
    // controller as a side effect.
    EXPECT_FALSE(plain->HasDYNController());

    // Values without a getter reach the controller as the setters leave them.
    Call(Id::setAutoIdleTime, {b, -1.0f});
    Call(Id::setAutoIdleLinearThreshold, {b, 0.125f});
    Call(Id::setAutoIdleAngularThreshold, {b, -0.5f});
    Call(Id::setAngularSpeedLimit, {b, -1.0f});
    Call(Id::setLinearSpeedLimit, {b, 7.0f});
    Call(Id::setGuardBox, {b, 5.0f, 1.0f, 2.0f, -5.0f, 4.0f, 6.0f});
    DYNController const *c = body->GetDYNController();
    // The idle time and the idle thresholds keep their sign: -1 and -0.5 arrive unchanged.
    EXPECT_EQ(c->GetAutoIdleTime(), -1.0f);
    EXPECT_EQ(c->GetAutoIdleLinearThreshold(), 0.125f);
    EXPECT_EQ(c->GetAutoIdleAngularThreshold(), -0.5f);
    // The speed limit is clamped instead: -1 becomes 0.
    EXPECT_EQ(c->GetAngularVelocityLimit(), 0.0f);
    EXPECT_EQ(c->GetLinearVelocityLimit(), 7.0f);
    // The corners are stored as given and not sorted. The minimum x of 5 stays above the maximum x
    // of -5.
    EXPECT_EQ(c->GetGuardBox().GetMin(), Vector3(5.0f, 1.0f, 2.0f));
    EXPECT_EQ(c->GetGuardBox().GetMax(), Vector3(-5.0f, 4.0f, 6.0f));

    // Each switch sets its own option and nothing else.
    struct Switch
    {
        unsigned int id;
        // A member pointer to the controller's getter, so that one loop can check every row.
        bool (DYNController::*get)() const;
    } const switches[] = {
        {Id::enableDynamics, &DYNController::UseDynamics},
        {Id::enableCollisions, &DYNController::UseCollisions},
        {Id::enableRotations, &DYNController::UseRotations},
        {Id::enableGuardBox, &DYNController::UseGuardBox},
        {Id::enableGravity, &DYNController::UseGravity},
        {Id::enableAutoIdle, &DYNController::UseAutoIdle},
    };
    // Both values are tried, so an option whose starting value happens to match one of them still
    // has to change for the other.
    for (bool on : {true, false}) {
        for (Switch const &s : switches) {
            Call(s.id, {b, on});
            EXPECT_EQ((c->*s.get)(), on) << std::hex << s.id;
        }
    }
}

// One object goes through sphere, capsule, box and composite body without a destroy in between, so
// each create replaces the kind before it. The body types read 1 for sphere, 2 for box, 3 for
// capsule and 4 for composite.
TEST_F(NativeDynamicsTest, BodyCreatorsMakeTheControllerAndCompositePartsNeedTheirBody)
{
    Object *object = AddPlaced(Vector3(0.0f, 0.0f, 0.0f));
    Record const h = H(object);
    Record const none;
    EXPECT_EQ(Text(Id::createSphereBody, {none, 1.0f}), "false");
    // A negative size is taken by its magnitude: radius -2 is stored as 2. The same holds for the
    // capsule radius and for each side of the box below.
    EXPECT_EQ(Text(Id::createSphereBody, {h, -2.0f}), "true");
    ASSERT_TRUE(object->HasDYNController());
    EXPECT_EQ(object->GetDYNController()->GetSphereBodyRadius(), 2.0f);
    // Parts can only be added to a composite body. The refused call leaves the sphere as it was,
    // which the type 1 on the next line confirms.
    EXPECT_EQ(Text(Id::addCompositeBodySphereGeometry, {h, 1.0f, 0.0f, 0.0f, 0.0f}), "false");
    EXPECT_EQ(Text(Id::getBodyType, {h}), "1");

    EXPECT_EQ(Text(Id::createCapsuleBody, {h, -0.5f, 2.0f, 2u}), "true");
    EXPECT_EQ(Text(Id::getBodyType, {h}), "3");
    EXPECT_EQ(object->GetDYNController()->GetCapsuleBodyRadius(), 0.5f);
    EXPECT_EQ(object->GetDYNController()->GetCapsuleBodyAxis(), 2u);

    EXPECT_EQ(Text(Id::createBoxBody, {h, 1.0f, -2.0f, 3.0f}), "true");
    EXPECT_EQ(Text(Id::getBodyType, {h}), "2");
    EXPECT_EQ(object->GetDYNController()->GetBoxBodySize(), Vector3(1.0f, 2.0f, 3.0f));

    EXPECT_EQ(Text(Id::createCompositeBody, {h}), "true");
    // A composite without parts cannot be finalized. The refusal does not spoil the body: the
    // three parts added next are accepted, and then finalizing succeeds.
    EXPECT_EQ(Text(Id::finalizeCompositeBody, {h}), "false");
    EXPECT_EQ(Text(Id::addCompositeBodyBoxGeometry, {h, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f}), "true");
    EXPECT_EQ(Text(Id::addCompositeBodySphereGeometry, {h, 0.5f, 1.0f, 0.0f, 0.0f}), "true");
    // Radius, length and axis come first, then the part's offset in the body.
    EXPECT_EQ(Text(Id::addCompositeBodyCapsuleGeometry, {h, 0.5f, 1.0f, 1u, 0.0f, 0.0f, 1.0f}), "true");
    EXPECT_EQ(object->GetDYNController()->GetCompositeBodyGeomCount(), 3u);
    EXPECT_EQ(Text(Id::finalizeCompositeBody, {h}), "true");
    EXPECT_EQ(Text(Id::getBodyType, {h}), "4");

    // The whole controller goes.
    EXPECT_EQ(Call(Id::destroyBody, {h}), 0);
    EXPECT_FALSE(object->HasDYNController());
    EXPECT_EQ(Text(Id::getBodyType, {h}), "nil");
    // Finalizing without a controller fails, and the check after it makes sure that the call did
    // not create one.
    EXPECT_EQ(Text(Id::finalizeCompositeBody, {h}), "false");
    EXPECT_FALSE(object->HasDYNController());
}

TEST_F(NativeDynamicsTest, AnImpulseInLocalSpaceTurnsWithTheObject)
{
    // The quaternion is a quarter turn about y: the half angle has sine and cosine sqrt(0.5),
    // which is 45 degrees, so the full turn is 90.
    Object *object = AddPlaced(Vector3(0.0f, 0.0f, 0.0f));
    // Local z along global x.
    object->GetTransform().SetRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)),
                                       Transform::kSpaceGlobal);
    // The rotation was changed after AddPlaced had updated the object, so it is updated again
    // before the body is made.
    object->Update(true);
    Record const h = H(object);
    Call(Id::createSphereBody, {h, 0.5f});
    // With a mass of 1 the impulse and the change of speed have the same number: 2 / 1 = 2.
    Call(Id::setMass, {h, 1.0f});
    Call(Id::enableDynamics, {h, true});
    // Gravity would add a speed along y and hide the impulse in the checks below.
    Call(Id::enableGravity, {h, false});
    // The last argument picks the space: 2 is the object's own, 0 the global one. The impulse is
    // along the object's z.
    Call(Id::addLinearImpulse, {h, 0.0f, 0.0f, 2.0f, 2u});
    Frames(2);
    Vector3 const zAxis = object->GetTransform().GetZAxis(Transform::kSpaceGlobal);
    // Only the axis line is fixed here, not its sign. The expected speed is multiplied by zAxis.x,
    // so the check holds whichever way the quarter turn goes.
    ASSERT_NEAR(std::fabs(zAxis.x), 1.0f, 1e-5f);
    ASSERT_EQ(Call(Id::getLinearVelocity, {h, 0u}), 3);
    EXPECT_NEAR(N(0), 2.0f * zAxis.x, 1e-3f);
    EXPECT_NEAR(N(1), 0.0f, 1e-3f);
    EXPECT_NEAR(N(2), 0.0f, 1e-3f);
    // Read back in the object's own axes.
    ASSERT_EQ(Call(Id::getLinearVelocity, {h, 2u}), 3);
    // In the object's own space the speed is back on z, with the value the impulse was given: 2.
    EXPECT_NEAR(N(0), 0.0f, 1e-3f);
    EXPECT_NEAR(N(2), 2.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Joints

TEST_F(NativeDynamicsTest, AHingeLimitedToNinetyDegreesStaysWithinItsStopsUnderTorque)
{
    // No gravity and no damping act on the door, so the torque and the hinge alone decide its
    // motion.
    Object *door = AddPlaced(Vector3(10.0f, 0.0f, 0.0f));
    Record const h = H(door);
    // A box of mass 1 with sides 1 and 1 across the z axis has the inertia (1 + 1) / 12 = 1/6
    // about it, so a torque of 1 speeds it up by 6 radians per second squared.
    Call(Id::createBoxBody, {h, 1.0f, 1.0f, 0.2f});
    Call(Id::setMass, {h, 1.0f});
    Call(Id::enableGravity, {h, false});
    Call(Id::enableDynamics, {h, true});
    Call(Id::setAngularDamping, {h, 0.0f});
    // A nil second object ties the door to the world. The name given here is how the later calls
    // find the joint.
    ASSERT_EQ(Text(Id::createHingeJoint, {h, Record(), "door"}), "true");
    Call(Id::setHingeJointAxis, {h, "door", 0.0f, 0.0f, 1.0f, 0u});
    // Limits are given to the script functions in degrees; the controller keeps them in radians,
    // as the joint test below shows.
    Call(Id::setHingeJointAxisAngleLimitMin, {h, "door", 0.0f});
    Call(Id::setHingeJointAxisAngleLimitMax, {h, "door", 90.0f});
    // The second round starts where the first one ended, at the 90 degree stop, and drives the
    // door back to 0. Both stops are therefore reached at speed.
    for (float torque : {1.0f, -1.0f}) {
        // The start values lie outside any possible angle, so the first frame replaces both.
        float largest = -1000.0f, smallest = 1000.0f;
        // From rest, 90 degrees (1.5708 radians) at 6 radians per second squared take about 0.72
        // seconds, or 43 frames, and the door arrives at about 4.3 radians per second. The other
        // frames let it settle against the stop.
        for (int frame = 0; frame < 150; ++frame) {
            // The torque is added anew before each frame, so it keeps pushing after the stop is
            // reached.
            Call(Id::addTorque, {h, 0.0f, 0.0f, torque, 0u});
            Frames(1, 1.0f / 60.0f);
            float const angle = TurnAboutZ(door);
            largest = std::max(largest, angle);
            smallest = std::min(smallest, angle);
        }
        // A stop acts from the step that passes it: a part of that step's
        // turn (about 4 degrees a step at the door's speed) may remain.
        EXPECT_LE(largest, 92.0f) << torque;
        EXPECT_GE(smallest, -2.0f) << torque;
        // Driven to the stop the torque pushes against.
        EXPECT_NEAR(TurnAboutZ(door), torque > 0.0f ? 90.0f : 0.0f, 1.0f) << torque;
    }
    // No anchor was set, and the door turns about its own centre. The hinge must hold that point
    // while the torque turns the door.
    Vector3 const at = door->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    EXPECT_NEAR(at.x, 10.0f, 1e-3f);
    EXPECT_NEAR(at.y, 0.0f, 1e-3f);
}

// Object a carries all joints. Object b gets a body as a possible partner, and plain never has
// one, which separates the kinds that need a second body from those that do not.
TEST_F(NativeDynamicsTest, JointsFollowEachKindsRuleAndSettersConvertTheirValues)
{
    Object *a = AddPlaced(Vector3(5.0f, 0.0f, 0.0f));
    Object *b = AddPlaced(Vector3(0.0f, 3.0f, 0.0f));
    Object *plain = AddPlaced(Vector3(0.0f, 0.0f, 3.0f));
    Record const ha = H(a);
    Record const hb = H(b);
    Record const hp = H(plain);
    Record const none;
    // Without a body no joint.
    EXPECT_EQ(Text(Id::createHingeJoint, {hp, none, "x"}), "false");
    Call(Id::createSphereBody, {hb, 0.5f});
    // A body that was made and destroyed again counts as no body at all.
    Call(Id::destroyBody, {hb});
    EXPECT_EQ(Text(Id::createBallJoint, {hb, none, "x"}), "false");
    Call(Id::createSphereBody, {ha, 0.5f});
    Call(Id::createSphereBody, {hb, 0.5f});
    // The rows run in order and share names. The second "h" is refused because the name is taken.
    // A failed "w" does not use its name up, so the third try, with a real body, succeeds. The
    // hinge-2 joint refuses nil and an object without a body, while the hinge and slider accept
    // nil and the ball and slider accept the plain object. The last row takes the name "12" for
    // the check with the number 12 further down.
    struct Case
    {
        unsigned int id;
        Record other;
        char const *name;
        char const *expected;
    } const cases[] = {
        {Id::createHingeJoint, none, "h", "true"},   {Id::createHingeJoint, hb, "h", "false"},
        {Id::createBallJoint, hp, "ball", "true"},   {Id::createHinge2Joint, none, "w", "false"},
        {Id::createHinge2Joint, hp, "w", "false"},   {Id::createHinge2Joint, hb, "w", "true"},
        {Id::createSliderJoint, hp, "s", "true"},    {Id::createUniversalJoint, hb, "u", "true"},
        {Id::createSliderJoint, none, "12", "true"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Text(c.id, {ha, c.other, c.name}), c.expected) << c.name;
    DYNController const *controller = a->GetDYNController();
    // Joints are found by the Crc32 of their name. The lookup is repeated on each use, so it gives
    // null once a joint has been destroyed.
    auto joint = [&](char const *name) { return controller->GetJoint(Crc32::Compute(name, 0)); };
    ASSERT_NE(joint("ball"), nullptr);
    // The ball joint's other object has no dynamics: it holds to the world.
    EXPECT_EQ(joint("ball")->pOther, nullptr);
    // Unlike the ball joint, the slider keeps its partner even though that object has no body.
    EXPECT_EQ(joint("s")->pOther, plain);
    // The number 12 names the joint "12".
    EXPECT_EQ(Text(Id::createBallJoint, {ha, none, 12.0f}), "false");
    // A name that gives no text is the empty name.
    EXPECT_EQ(Text(Id::createBallJoint, {ha, none, true}), "true");
    EXPECT_NE(joint(""), nullptr);

    struct Value
    {
        unsigned int id;
        char const *name;
        float value;
        // The index of the value in the joint's parameter array. What an index holds depends on
        // the kind of joint.
        uint32_t parameter;
        // Angles are converted: 90 degrees become 1.5708. 400 degrees are capped at pi. The ERP is
        // held between 0 and 1, so 2 becomes 1 and -1 becomes 0. A slider's extension is a length
        // and stays -3. A motor acceleration of -10 becomes 0, but a motor speed keeps its sign,
        // as -360 degrees show.
        float expected;
    } const values[] = {
        {Id::setHingeJointAxisAngleLimitMax, "h", 90.0f, 7, 90.0f * kDegree},
        {Id::setHingeJointAxisAngleLimitMax, "h", 400.0f, 7, kPi},
        {Id::setHingeJointAxisAngleLimitMin, "h", -30.0f, 6, -30.0f * kDegree},
        {Id::setSliderJointAxisExtensionLimitERP, "s", 2.0f, 5, 1.0f},
        {Id::setSliderJointAxisExtensionLimitERP, "s", -1.0f, 5, 0.0f},
        {Id::setSliderJointAxisExtensionLimitMin, "s", -3.0f, 3, -3.0f},
        {Id::setHinge2JointAxis2MotorAcceleration, "w", 180.0f, 16, 180.0f * kDegree},
        {Id::setHinge2JointAxis2MotorAcceleration, "w", -10.0f, 16, 0.0f},
        {Id::setHinge2JointAxis2MotorSpeedLimit, "w", -360.0f, 15, -360.0f * kDegree},
        {Id::setUniversalJointAxis2AngleLimitMin, "u", 45.0f, 13, 45.0f * kDegree},
    };
    // Several rows write the same parameter, so each row is checked before the next one overwrites
    // it.
    for (Value const &v : values) {
        EXPECT_EQ(Call(v.id, {ha, v.name, v.value}), 0);
        EXPECT_FLOAT_EQ(joint(v.name)->aParameters[v.parameter], v.expected)
            << std::hex << v.id << " " << v.value;
    }
    EXPECT_NEAR(kPi, 3.1415927f, 1e-6f);

    // Anchors from global space into the object's own; a setter of another
    // kind changes nothing.
    Call(Id::setBallJointAnchor, {ha, "ball", 0.0f, 0.0f, 0.0f, 0u});
    // Parameters 0 to 2 hold the anchor. Object a stands unturned at (5, 0, 0), so the global
    // origin is (-5, 0, 0) in its own space.
    DYNController::Joint const *ball = joint("ball");
    EXPECT_EQ(Vector3(ball->aParameters[0], ball->aParameters[1], ball->aParameters[2]),
              Vector3(-5.0f, 0.0f, 0.0f));
    Call(Id::setHingeJointAnchor, {ha, "ball", 7.0f, 7.0f, 7.0f, 2u});
    EXPECT_EQ(Vector3(ball->aParameters[0], ball->aParameters[1], ball->aParameters[2]),
              Vector3(-5.0f, 0.0f, 0.0f));
    // Space 2 is already the object's own, so the anchor is stored without conversion.
    Call(Id::setHingeJointAnchor, {ha, "h", 1.0f, 2.0f, 3.0f, 2u});
    DYNController::Joint const *hinge = joint("h");
    EXPECT_EQ(Vector3(hinge->aParameters[0], hinge->aParameters[1], hinge->aParameters[2]),
              Vector3(1.0f, 2.0f, 3.0f));

    // After the destroy the name is free again: the same create that was refused in the table as a
    // duplicate now succeeds.
    EXPECT_EQ(Call(Id::destroyJoint, {ha, "h"}), 0);
    EXPECT_EQ(joint("h"), nullptr);
    EXPECT_EQ(Text(Id::createHingeJoint, {ha, none, "h"}), "true");
}

// ---------------------------------------------------------------------------
// Colliders

// Values the physics library stops the process on, given through the
// callbacks of the packages that reach it: the value is refused or only the
// body it reaches is stopped, and half a second of frames steps on.
TEST_F(NativeDynamicsTest, ValuesThePhysicsLibraryCannotTakeNeverReachIt)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // The three bodies start 5 apart at height 50 with nothing below them, so they fall without
    // touching and one body's trouble cannot reach another through a contact.
    Object *ball = AddPlaced(Vector3(0.0f, 50.0f, 0.0f));
    Object *far = AddPlaced(Vector3(5.0f, 50.0f, 0.0f));
    Object *box = AddPlaced(Vector3(10.0f, 50.0f, 0.0f));
    for (Object *object : {ball, far}) {
        Call(Id::createSphereBody, {H(object), 0.5f});
        Call(Id::enableDynamics, {H(object), true});
        Call(Id::enableCollisions, {H(object), true});
        // Without linear damping the ball's fall can be compared with the plain formula at the
        // end.
        Call(Id::setLinearDamping, {H(object), 0.0f});
    }
    Call(Id::createBoxBody, {H(box), 1.0f, 1.0f, 1.0f});
    // The bodies are already being stepped when the bad values arrive.
    Frames(2);
    // Each of these calls carries a NaN or an infinity, apart from the translation. The checks
    // after the frames expect every such value to be dropped and the one before it kept.
    Call(Id::setAngularVelocity, {H(ball), 0.0f, 0.0f, nan, 0});
    Call(Id::setMass, {H(ball), inf});
    Call(Id::setLinearDampingEx, {H(ball), 0.0f, nan, 0.0f});
    Call(Id::addLinearImpulse, {H(ball), 0.0f, -inf, 0.0f, 0});
    // 1e30 is a finite number, so it is not turned away like a NaN. The place is accepted, and the
    // body that reaches it is stopped instead.
    Call(ObjectId::setTranslation, {H(far), 1e30f, 0.0f, 0.0f, 0});
    // A refused create must leave the existing box alone, so its type and its side of 1 are read
    // back below.
    Call(Id::createBoxBody, {H(box), nan, 1.0f, 1.0f});
    Call(Id::setDynamicsGravity, {H(pScene, AIStack::eHandleScene), 0.0f, nan, 0.0f});
    Call(Id::setDynamicsTimeStep, {H(pScene, AIStack::eHandleScene), nan});
    Frames(60);
    EXPECT_EQ(Text(Id::getAngularVelocity, {H(ball), 0}), "0 0 0");
    // This test sets no mass other than the infinite one, so 75 is the mass the body was created
    // with.
    EXPECT_EQ(Text(Id::getMass, {H(ball)}), "75");
    EXPECT_EQ(Text(Id::getLinearDamping, {H(ball)}), "0 0 0");
    EXPECT_EQ(Text(Id::getBodyType, {H(box)}), "2");
    EXPECT_EQ(box->GetDYNController()->GetBoxBodySize().x, 1.0f);
    // Gravity still has its value from before the call. One bad component refuses the whole
    // vector.
    EXPECT_EQ(pScene->GetDynamicsManager()->GetGlobalGravity().y, -9.81f);
    EXPECT_EQ(pScene->GetDynamicsManager()->GetFixedTimeStep(), SceneDynamicsManager::kDefaultFixedTimeStep);
    // 62 steps are the 2 frames before the bad values and the 60 after them. The ball must have
    // fallen 0.5 * 9.81 * t * t as if nothing had happened. The margin of 0.05 leaves room for
    // stepped motion, which does not follow the curve exactly.
    float const t = 62 * SceneDynamicsManager::kDefaultFixedTimeStep;
    EXPECT_NEAR(ball->GetTransform().GetTranslation(Transform::kSpaceGlobal).y, 50.0f - 0.5f * 9.81f * t * t,
                0.05f);
    EXPECT_FALSE(ball->GetDYNController()->IsBodyStopped());
    // Only the far body is stopped; the ball beside it keeps falling.
    EXPECT_TRUE(far->GetDYNController()->IsBodyStopped());
}

TEST_F(NativeDynamicsTest, ColliderIsMadeOnceAndItsSwitchesNeedIt)
{
    // A plain object without a collider. The first calls show that nothing but the create function
    // gives it one.
    Object *object = AddPlaced(Vector3(0.0f, 0.0f, 0.0f));
    Record const h = H(object);
    Record const none;
    EXPECT_EQ(Text(Id::colliderCreate, {none}), "false");
    // Without a collider the switches do nothing.
    Call(Id::setAlwaysDisabled, {h, true});
    EXPECT_EQ(Text(Id::isAlwaysDisabled, {h}), "false");
    // Destroying a collider that is not there is allowed and answers nothing.
    EXPECT_EQ(Call(Id::colliderDestroy, {h}), 0);

    EXPECT_EQ(Text(Id::colliderCreate, {h}), "true");
    // Whether there is a collider shows in the object's type bits: the create sets the bit, and
    // the destroy further down clears it.
    EXPECT_NE(object->GetType() & Object::kTypeCollider, 0u);
    Call(Id::setAlwaysDisabled, {h, true});
    // A number reads as true.
    Call(Id::setDisabledWhenObjectInactive, {h, 0.0f});
    EXPECT_EQ(Text(Id::isAlwaysDisabled, {h}), "true");
    EXPECT_EQ(Text(Id::isDisabledWhenObjectInactive, {h}), "true");
    // A second create leaves the collider as it is.
    EXPECT_EQ(Text(Id::colliderCreate, {h}), "false");
    // The switch was turned on before the second create. It would be lost if that call had put a
    // new collider in place.
    EXPECT_EQ(Text(Id::isAlwaysDisabled, {h}), "true");
    Call(Id::setAlwaysDisabled, {h, false});
    // A nil record reads as false, while the number 0 above read as true.
    Call(Id::setDisabledWhenObjectInactive, {h, Record()});
    EXPECT_EQ(Text(Id::isAlwaysDisabled, {h}), "false");
    EXPECT_EQ(Text(Id::isDisabledWhenObjectInactive, {h}), "false");

    Call(Id::colliderDestroy, {h});
    EXPECT_EQ(object->GetType() & Object::kTypeCollider, 0u);
    EXPECT_EQ(Text(Id::isDisabledWhenObjectInactive, {none}), "false");
    // After the destroy a collider can be made again, so the refusal above depended on the
    // existing one and not on an earlier create.
    EXPECT_EQ(Text(Id::colliderCreate, {h}), "true");
}

} // namespace AINativeAPI_DynamicsTests
