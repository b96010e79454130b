// Values the physics library cannot take never reach it: the library stops
// the whole process on them, so a test that lets one through dies.
#include "tests/scene/SceneDynamicsTestSupport.h"

#include "files/File.h"
#include "foundation/Ray3.h"
#include "tests/LogLineRecorder.h"
#include "tests/TempFolder.h"

#include <ode/ode.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace Tovarin::EngineCore::DynamicsTest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Half a second of frames at 60 per second.
constexpr int kGuardFrames = 30;

class SceneDynamicsGuard : public DynamicsFixture
{
protected:
    void SetUp() override
    {
        DynamicsFixture::SetUp();
        TestSupport::LogLineRecorder::Start();
    }
    void TearDown() override
    {
        TestSupport::LogLineRecorder::Stop();
        DynamicsFixture::TearDown();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            pScene->RunOneFrame(1.0f / 60.0f, Scene::kAnyFrame);
    }
    // Warning lines that hold `text`.
    static int Warnings(std::string const &text)
    {
        int count = 0;
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == 'W' && line.text.find(text) != std::string::npos)
                ++count;
        return count;
    }
    static bool Finite(dReal const *v, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i]))
                return false;
        return true;
    }
};

// Each setter is given a value the library cannot take while a ball falls;
// the value is refused with a warning naming the object, the setting keeps
// what it had, and the ball goes on falling as before.
TEST_F(SceneDynamicsGuard, NonFiniteSettingsAreRefusedAndTheBallKeepsFalling)
{
    struct Case
    {
        char const *name;
        std::function<void(DYNController *)> apply;
        std::function<bool(DYNController *)> kept;
    } const cases[] = {
        {"angular velocity", [](DYNController *c) { c->SetAngularVelocity(Vector3(0, 0, kNaN)); },
         [](DYNController *c) { return c->GetAngularVelocity().IsNull(); }},
        {"linear velocity", [](DYNController *c) { c->SetLinearVelocity(Vector3(kInf, 0, 0)); },
         [](DYNController *c) { return std::isfinite(c->GetLinearVelocity().x); }},
        {"box size", [](DYNController *c) { c->CreateBoxBody(Vector3(kNaN, 1, 1)); },
         [](DYNController *c) { return c->GetBodyType() == DYNController::kBodyTypeSphere; }},
        {"sphere radius", [](DYNController *c) { c->CreateSphereBody(-kInf); },
         [](DYNController *c) { return c->GetSphereBodyRadius() == 0.5f; }},
        {"capsule size", [](DYNController *c) { c->CreateCapsuleBody(1, kNaN, 0); },
         [](DYNController *c) { return c->GetBodyType() == DYNController::kBodyTypeSphere; }},
        {"mass", [](DYNController *c) { c->SetMass(kNaN); },
         [](DYNController *c) { return c->GetMass() == 1.0f; }},
        {"mass", [](DYNController *c) { c->SetMass(kInf); },
         [](DYNController *c) { return c->GetMass() == 1.0f && !c->IsKinematic(); }},
        {"linear damping", [](DYNController *c) { c->SetLinearDamping(0.5f, kNaN, 0.5f); },
         [](DYNController *c) { return c->GetLinearDamping().IsNull(); }},
        {"angular damping", [](DYNController *c) { c->SetAngularDamping(kInf, 0, 0); },
         [](DYNController *c) { return c->GetAngularDamping().IsNull(); }},
        {"friction", [](DYNController *c) { c->SetFriction(kNaN); },
         [](DYNController *c) { return c->GetFriction() == 1.0f; }},
        {"softness", [](DYNController *c) { c->SetSoftness(kNaN); },
         [](DYNController *c) { return c->GetSoftness() == 0.00001f; }},
        {"bounce", [](DYNController *c) { c->SetBounce(kNaN); },
         [](DYNController *c) { return c->GetBounce() == 0; }},
        {"bounce threshold", [](DYNController *c) { c->SetBounceThreshold(kNaN); },
         [](DYNController *c) { return c->GetBounceThreshold() == 0; }},
        {"linear speed limit", [](DYNController *c) { c->SetLinearVelocityLimit(kNaN); },
         [](DYNController *c) { return c->GetLinearVelocityLimit() == 9999.0f; }},
        {"angular speed limit", [](DYNController *c) { c->SetAngularVelocityLimit(kNaN); },
         [](DYNController *c) { return c->GetAngularVelocityLimit() == 999.0f; }},
        {"auto-idle linear threshold", [](DYNController *c) { c->SetAutoIdleLinearThreshold(kNaN); },
         [](DYNController *c) { return c->GetAutoIdleLinearThreshold() == 0.01f; }},
        {"auto-idle time", [](DYNController *c) { c->SetAutoIdleTime(kNaN); },
         [](DYNController *c) { return c->GetAutoIdleTime() == 0.1f; }},
        {"guard box",
         [](DYNController *c) {
             c->EnableGuardBox(true);
             c->SetGuardBox(Box(Vector3(-kInf, -10, -10), Vector3(10, kNaN, 10)));
         },
         [](DYNController *c) { return c->GetGuardBox().GetMax().y == 9999.0f; }},
        {"body offset", [](DYNController *c) { c->SetBodyOffset(Vector3(kNaN, 0, 0)); },
         [](DYNController *c) { return c->GetBodyOffset().IsNull(); }},
        {"body offset", [](DYNController *c) { c->SetBodyOffset(Vector3(0, 1e30f, 0)); },
         [](DYNController *c) { return c->GetBodyOffset().IsNull(); }},
        {"impulse", [](DYNController *c) { c->AddPonctualForce(Vector3(0, kNaN, 0)); }, nullptr},
        {"angular impulse", [](DYNController *c) { c->AddPonctualTorque(Vector3(0, kInf, 0)); }, nullptr},
        {"force", [](DYNController *c) { c->AddConstantForce(Vector3(kNaN, 0, 0)); }, nullptr},
        {"torque", [](DYNController *c) { c->AddConstantTorque(Vector3(0, 0, -kInf)); }, nullptr},
    };
    float x = -60.0f;
    for (Case const &c : cases) {
        x += 4.0f;
        DYNController *ball = AddSphere(Vector3(x, 50.0f, 0.0f), 0.5f);
        Frames(2);
        TestSupport::LogLineRecorder::Lines().clear();
        c.apply(ball);
        EXPECT_EQ(Warnings("Object " + std::to_string(ball->GetObjectA()->GetID()) + ": dynamics " + c.name),
                  1)
            << c.name;
        if (c.kept) {
            EXPECT_TRUE(c.kept(ball)) << c.name;
        }
        Frames(kGuardFrames);
        EXPECT_FALSE(ball->IsBodyStopped()) << c.name;
        // Half a second more of free fall from rest after two frames.
        EXPECT_NEAR(GlobalY(ball), 50.0f - 0.5f * 9.81f * 0.5333f * 0.5333f, 0.15f) << c.name;
        EXPECT_TRUE(Finite(dBodyGetAngularVel(ball->GetODEBody()), 3)) << c.name;
    }
}

TEST_F(SceneDynamicsGuard, SceneSettingsTheLibraryCannotTakeAreRefused)
{
    DYNController *ball = AddSphere(Vector3(0.0f, 50.0f, 0.0f), 0.5f);
    Manager().SetGlobalGravity(Vector3(0.0f, kNaN, 0.0f));
    Manager().SetFixedTimeStep(kNaN);
    Manager().SetFixedTimeStep(kInf);
    EXPECT_EQ(Warnings("Dynamics gravity"), 1);
    EXPECT_EQ(Warnings("Dynamics time step"), 2);
    EXPECT_EQ(Manager().GetGlobalGravity().y, -9.81f);
    EXPECT_EQ(Manager().GetFixedTimeStep(), SceneDynamicsManager::kDefaultFixedTimeStep);
    // A frame time that is not a number steps nothing.
    Manager().RunOneFrame(kNaN);
    Frames(kGuardFrames);
    EXPECT_NEAR(GlobalY(ball), 50.0f - 0.5f * 9.81f * 0.25f, 0.1f);
}

// Shapes and masses the library's inertia cannot be made of (a radius of 0,
// a box flat on two axes, no mass, parts so far apart that rounding eats
// the inertia) and capsule axes past Z are built and step.
TEST_F(SceneDynamicsGuard, DegenerateShapesAndMassesAreBuiltWithinWhatTheLibraryTakes)
{
    std::vector<DYNController *> bodies;
    bodies.push_back(AddSphere(Vector3(-10, 20, 0), 0.0f));
    bodies.push_back(AddBox(Vector3(-6, 20, 0), Vector3(1, 0, 0)));
    bodies.push_back(AddSphere(Vector3(-2, 20, 0), 1.0f, 0.0f));
    DYNController *capsule = AddSphere(Vector3(2, 20, 0), 1.0f);
    capsule->CreateCapsuleBody(0.5f, 1.0f, 5);
    bodies.push_back(capsule);
    DYNController *composite = AddSphere(Vector3(6, 20, 0), 1.0f);
    composite->CreateCompositeBody();
    EXPECT_TRUE(composite->AddCompositeBodySphereGeom(Vector3(9e7f, 9e7f, 0), 1e-4f));
    EXPECT_TRUE(composite->AddCompositeBodySphereGeom(Vector3(9e7f, -9e7f, 0), 1e-4f));
    EXPECT_FALSE(composite->AddCompositeBodyBoxGeom(Vector3(2e8f, 0, 0), Vector3(1, 1, 1)));
    EXPECT_FALSE(composite->AddCompositeBodyCapsuleGeom(Vector3(0, 0, 0), kNaN, 1, 0));
    EXPECT_TRUE(composite->FinalizeCompositeBody());
    bodies.push_back(composite);
    Frames(kGuardFrames);
    for (DYNController *c : bodies) {
        ASSERT_TRUE(c->HasBody());
        EXPECT_TRUE(Finite(dBodyGetPosition(c->GetODEBody()), 3));
    }
    EXPECT_LT(GlobalY(bodies[0]), 20.0f);
    // A capsule axis past Z lies along Z: its geom is not turned.
    dQuaternion q;
    dGeomGetOffsetQuaternion(dBodyGetFirstGeom(capsule->GetODEBody()), q);
    EXPECT_EQ(q[0], 1.0);
}

// A finite value the step grows past what the library can take stops that
// body alone, with one warning naming its object and what went wrong, at its
// last place; the other bodies keep stepping. Each case is caught by the
// first check its value fails: a velocity of 1e30 is still one the library
// steps, but a step of it carries the body out of the world; a spin past
// 1e30 and an impulse that sums to infinity are caught before the step; the
// far guard box puts the body out of the world after the first step.
TEST_F(SceneDynamicsGuard, ARunawayBodyIsStoppedAloneWithOneWarning)
{
    char const *const leftTheWorld = "its position left the dynamics world's limits";
    char const *const placedOutside = "its object was placed outside the dynamics world's limits";
    struct Case
    {
        char const *name;
        std::function<void(DYNController *)> apply;
        char const *reason;
    } const cases[] = {
        {"huge velocity", [](DYNController *c) { c->SetLinearVelocity(Vector3(1e30f, 0, 0)); }, leftTheWorld},
        {"huge spin", [](DYNController *c) { c->SetAngularVelocity(Vector3(0, 3e38f, 0)); },
         "its velocity is beyond what the library can step"},
        {"velocity that leaves the world",
         [](DYNController *c) { c->SetLinearVelocity(Vector3(0, 0, 1e12f)); }, leftTheWorld},
        {"impulse past the floats",
         [](DYNController *c) {
             c->AddPonctualForce(Vector3(FLT_MAX, 0, 0));
             c->AddPonctualForce(Vector3(FLT_MAX, 0, 0));
         },
         "its force or torque is beyond what the library can step"},
        {"huge translation",
         [](DYNController *c) {
             Object *object = c->GetObjectA();
             object->GetTransform().SetTranslation(Vector3(1e30f, 0, 0), Transform::kSpaceGlobal);
             c->OnObjectUpdate();
         },
         placedOutside},
        {"translation that is not a number",
         [](DYNController *c) {
             c->GetObjectA()->GetTransform().SetTranslation(Vector3(kNaN, 0, 0), Transform::kSpaceGlobal);
             c->OnObjectUpdate();
         },
         placedOutside},
        {"far guard box",
         [](DYNController *c) {
             c->SetGuardBox(Box(Vector3(3e8f, 0, 0), Vector3(4e8f, 1, 1)));
             c->EnableGuardBox(true);
         },
         leftTheWorld},
    };
    for (Case const &c : cases) {
        DYNController *runaway = AddSphere(Vector3(0.0f, 50.0f, 0.0f), 0.5f);
        DYNController *other = AddSphere(Vector3(5.0f, 50.0f, 0.0f), 0.5f);
        Frames(2);
        float const before = GlobalY(runaway);
        TestSupport::LogLineRecorder::Lines().clear();
        c.apply(runaway);
        Frames(kGuardFrames);
        EXPECT_TRUE(runaway->IsBodyStopped()) << c.name;
        EXPECT_EQ(
            Warnings("Object " + std::to_string(runaway->GetObjectA()->GetID()) + ": dynamics body stopped"),
            1)
            << c.name;
        EXPECT_EQ(Warnings("dynamics body stopped"), 1) << c.name;
        EXPECT_EQ(Warnings(std::string("dynamics body stopped: ") + c.reason), 1) << c.name;
        EXPECT_FALSE(other->IsBodyStopped()) << c.name;
        EXPECT_NEAR(GlobalY(other), 50.0f - 0.5f * 9.81f * 0.5333f * 0.5333f, 0.15f) << c.name;
        // Still, out of collisions, and nothing the engine reads is lost.
        EXPECT_FALSE(dBodyIsEnabled(runaway->GetODEBody())) << c.name;
        EXPECT_FALSE(dGeomIsEnabled(dBodyGetFirstGeom(runaway->GetODEBody()))) << c.name;
        EXPECT_TRUE(runaway->GetLinearVelocity().IsNull()) << c.name;
        Vector3 const at = runaway->GetObjectA()->GetTransform().GetTranslation(Transform::kSpaceGlobal);
        if (std::isfinite(at.x) && std::fabs(at.x) < 1.0f) {
            EXPECT_LE(at.y, before) << c.name;
        }
        // A new shape builds a new body, which steps again.
        runaway->GetObjectA()->GetTransform().SetTranslation(Vector3(-5.0f, 50.0f, 0.0f),
                                                             Transform::kSpaceGlobal);
        runaway->EnableGuardBox(false);
        runaway->CreateSphereBody(0.25f);
        Frames(2);
        EXPECT_FALSE(runaway->IsBodyStopped()) << c.name;
        EXPECT_LT(GlobalY(runaway), 50.0f) << c.name;
        for (DYNController *body : {runaway, other}) {
            body->GetObjectA()->AddRef();
            pScene->RemoveObject(body->GetObjectA(), false);
            body->GetObjectA()->Release();
        }
    }
}

// The library checks a wheel joint's default axes, the first body's Z and
// the second's Y, when it is attached; turns that make them exactly parallel
// (a quarter turn of each axis onto the next, either way round, on either
// body) must still give the joint its own axes and leave both turns as they
// were.
TEST_F(SceneDynamicsGuard, AWheelJointIsBuiltWhateverTheBodiesTurns)
{
    struct Case
    {
        char const *name;
        Quaternion own;
        Quaternion other;
    };
    Quaternion const none(0.0f, 0.0f, 0.0f, 1.0f);
    Case const cases[] = {{"other turned x to y", none, Quaternion(0.5f, 0.5f, 0.5f, 0.5f)},
                          {"other turned x to z", none, Quaternion(0.5f, 0.5f, 0.5f, -0.5f)},
                          {"own turned x to y", Quaternion(0.5f, 0.5f, 0.5f, 0.5f), none},
                          {"own turned x to z", Quaternion(0.5f, 0.5f, 0.5f, -0.5f), none},
                          {"own turned half round x", Quaternion(1.0f, 0.0f, 0.0f, 0.0f), none}};
    for (Case const &c : cases) {
        DYNController *a = AddSphere(Vector3(0.0f, 50.0f, 0.0f), 0.5f);
        DYNController *b = AddSphere(Vector3(2.0f, 50.0f, 0.0f), 0.5f);
        a->GetObjectA()->GetTransform().SetRotation(c.own, Transform::kSpaceGlobal);
        b->GetObjectA()->GetTransform().SetRotation(c.other, Transform::kSpaceGlobal);
        a->OnObjectUpdate();
        b->OnObjectUpdate();
        ASSERT_TRUE(a->CreateHinge2Joint(1, b->GetObjectA())) << c.name;
        // A new wheel joint's axes are the world's up and x, whatever the turns.
        Frames(1);
        dJointID const joint = a->GetJoint(1)->pODEJoint;
        ASSERT_NE(joint, nullptr) << c.name;
        dVector3 axis1, axis2;
        dJointGetHinge2Axis1(joint, axis1);
        dJointGetHinge2Axis2(joint, axis2);
        EXPECT_NEAR(axis1[1], 1.0, 1e-3) << c.name;
        EXPECT_NEAR(axis2[0], 1.0, 1e-3) << c.name;
        // The second body keeps the turn its object gave it.
        dReal const *turn = dBodyGetQuaternion(b->GetODEBody());
        dQuaternion given;
        SceneDynamicsManager::ToODEQuaternion(c.other, given);
        dReal const sign = turn[0] * given[0] >= 0.0 ? 1.0 : -1.0;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sign * turn[i], given[i], 1e-3) << c.name << " " << i;
        for (DYNController *body : {a, b}) {
            body->GetObjectA()->AddRef();
            pScene->RemoveObject(body->GetObjectA(), false);
            body->GetObjectA()->Release();
        }
    }
}

// A body joined to a stopped one loses the joint and keeps stepping; joint
// values that are not numbers are refused, infinite stops are the library's
// "no stop".
TEST_F(SceneDynamicsGuard, JointsNeverHandTheLibraryValuesItCannotTake)
{
    DYNController *a = AddSphere(Vector3(0.0f, 50.0f, 0.0f), 0.5f);
    DYNController *b = AddSphere(Vector3(2.0f, 50.0f, 0.0f), 0.5f);
    ASSERT_TRUE(a->CreateHingeJoint(1, b->GetObjectA()));
    ASSERT_TRUE(a->CreateSliderJoint(2, nullptr));
    TestSupport::LogLineRecorder::Lines().clear();
    // A wheel joint held by one body alone stops the library.
    EXPECT_FALSE(a->CreateHinge2Joint(3, nullptr));
    a->SetHingeJointAnchor(1, Vector3(kNaN, 0, 0));
    a->SetHingeJointAxis(1, Vector3(0, kInf, 0));
    a->SetHingeJointAxisAngleLimitERP(1, kNaN);
    a->SetHingeJointAxisAngleLimitMin(1, kNaN);
    a->SetSliderJointAxisExtensionLimitMax(2, kInf);
    a->SetSliderJointAxisExtensionLimitMin(2, -kInf);
    a->SetSliderJointAxisExtensionLimitCFM(2, kInf);
    EXPECT_EQ(Warnings("dynamics joint"), 5);
    EXPECT_EQ(Warnings("dynamics hinge2 joint refused"), 1);
    DYNController::Joint const *hinge = a->GetJoint(1);
    EXPECT_EQ(hinge->aParameters[0], 0.0f);
    EXPECT_EQ(hinge->aParameters[4], 1.0f);
    EXPECT_EQ(hinge->aParameters[6], -kInf);
    EXPECT_EQ(hinge->aParameters[8], 0.5f);
    EXPECT_EQ(a->GetJoint(2)->aParameters[4], kInf);
    EXPECT_EQ(a->GetJoint(2)->aParameters[3], -kInf);
    EXPECT_EQ(a->GetJoint(2)->aParameters[6], 0.01f);
    Frames(kGuardFrames);
    ASSERT_NE(a->GetJoint(1)->pODEJoint, nullptr);

    b->GetObjectA()->GetTransform().SetTranslation(Vector3(0, 0, 1e30f), Transform::kSpaceGlobal);
    b->OnObjectUpdate();
    Frames(kGuardFrames);
    EXPECT_TRUE(b->IsBodyStopped());
    EXPECT_FALSE(a->IsBodyStopped());
    EXPECT_EQ(a->GetJoint(1)->pODEJoint, nullptr);
    // Left free, the hinge's body falls from where it was.
    EXPECT_NEAR(GlobalY(a), 50.0f - 0.5f * 9.81f * 1.0f, 0.3f);

    // Placed back and built again, the other body gets its joint back.
    b->GetObjectA()->GetTransform().SetTranslation(Vector3(2.0f, GlobalY(a), 0.0f), Transform::kSpaceGlobal);
    b->OnObjectUpdate();
    b->DestroyBody();
    b->CreateSphereBody(0.5f);
    b->EnableDynamics(true);
    Frames(2);
    ASSERT_FALSE(b->IsBodyStopped());
    ASSERT_NE(a->GetJoint(1)->pODEJoint, nullptr);
    EXPECT_EQ(dJointGetBody(a->GetJoint(1)->pODEJoint, 1), b->GetODEBody());
}

// The shear of an object can shrink a joint axis that was long enough when
// it was set: (-2e-6, 2e-8, 0) sheared by 100 along x is (0, 2e-8, 0) in the
// world. Shorter than a millionth it names no direction for the library, so
// the joint waits, with a warning naming the object, until the axis is set
// again; (1, 0, 0) the shear leaves as it is.
TEST_F(SceneDynamicsGuard, AJointWhoseAxisShrinksToNothingInTheWorldWaits)
{
    using Setter = void (DYNController::*)(uint32_t, Vector3 const &);
    struct Case
    {
        char const *name;
        bool (DYNController::*create)(uint32_t, Object *);
        Setter shrunk;
        Setter other; // the second axis of a two-axis joint, else none
    } const cases[] = {
        {"slider", &DYNController::CreateSliderJoint, &DYNController::SetSliderJointAxis, nullptr},
        {"hinge", &DYNController::CreateHingeJoint, &DYNController::SetHingeJointAxis, nullptr},
        {"wheel first axis", &DYNController::CreateHinge2Joint, &DYNController::SetHinge2JointAxis1,
         &DYNController::SetHinge2JointAxis2},
        {"wheel second axis", &DYNController::CreateHinge2Joint, &DYNController::SetHinge2JointAxis2,
         &DYNController::SetHinge2JointAxis1},
        {"universal first axis", &DYNController::CreateUniversalJoint, &DYNController::SetUniversalJointAxis1,
         &DYNController::SetUniversalJointAxis2},
        {"universal second axis", &DYNController::CreateUniversalJoint,
         &DYNController::SetUniversalJointAxis2, &DYNController::SetUniversalJointAxis1},
    };
    float x = -30.0f;
    for (Case const &c : cases) {
        x += 10.0f;
        DYNController *a = AddSphere(Vector3(x, 50.0f, 0.0f), 0.5f);
        DYNController *b = AddSphere(Vector3(x + 2.0f, 50.0f, 0.0f), 0.5f);
        a->GetObjectA()->GetTransform().SetShear(Vector3(100.0f, 0.0f, 0.0f));
        Frames(1);
        ASSERT_TRUE((a->*c.create)(1, b->GetObjectA())) << c.name;
        if (c.other != nullptr)
            (a->*c.other)(1, Vector3(0.0f, 0.0f, 1.0f));
        (a->*c.shrunk)(1, Vector3(-2e-6f, 2e-8f, 0.0f));
        TestSupport::LogLineRecorder::Lines().clear();
        Frames(1);
        EXPECT_EQ(a->GetJoint(1)->pODEJoint, nullptr) << c.name;
        EXPECT_EQ(Warnings("Object " + std::to_string(a->GetObjectA()->GetID()) +
                           ": dynamics joint not built: an axis names no direction"),
                  1)
            << c.name;
        (a->*c.shrunk)(1, Vector3(1.0f, 0.0f, 0.0f));
        Frames(1);
        EXPECT_NE(a->GetJoint(1)->pODEJoint, nullptr) << c.name;
        EXPECT_FALSE(a->IsBodyStopped()) << c.name;
    }
}

// A collider placed outside the world, or with a rotation that is no turn,
// is left out of collisions until it is placed back; its mesh's corners
// that are not numbers are dropped; rays that are not numbers find nothing.
TEST_F(SceneDynamicsGuard, StaticGeometryAndRaysStayWithinTheWorld)
{
    FakeMeshSource::Subset broken = FakeMeshSource::Square(20.0f, 0.0f);
    broken.positions[1] = kNaN;
    Object *floor = AddCollider({FakeMeshSource::Square(20.0f, 0.0f), broken});
    ASSERT_EQ(Manager().GetObjectStaticGeomCount(), 1u);
    EXPECT_EQ(Warnings("collision triangle(s) outside the dynamics world"), 1);
    DYNController *ball = AddSphere(Vector3(0.0f, 1.0f, 0.0f), 0.5f);
    ObjectColliderAttributes *collider = floor->GetColliderAttributes();
    uint32_t const id = collider->GetSceneStaticGeomIDAt(0);

    floor->GetTransform().SetTranslation(Vector3(1e30f, 0, 0), Transform::kSpaceGlobal);
    Manager().UpdateStaticGeomTransform(id);
    EXPECT_EQ(Warnings("collision mesh 0 left out of collisions"), 1);
    Manager().EnableStaticGeom(id, true);
    EXPECT_FALSE(dGeomIsEnabled(Manager().GetObjectStaticGeom(id)->pGeom));
    Frames(kGuardFrames);
    EXPECT_LT(GlobalY(ball), 0.0f);

    floor->GetTransform().SetTranslation(Vector3(0, 0, 0), Transform::kSpaceGlobal);
    Manager().UpdateStaticGeomTransform(id);
    // The library gives no contact depth for a sphere whose centre lies on
    // the floor's triangle: that contact is dropped.
    DYNController *onFloor = AddSphere(Vector3(-11.25f, 0.0f, 0.0f), 0.5f);
    Frames(kGuardFrames);
    EXPECT_FALSE(onFloor->IsBodyStopped());
    EXPECT_TRUE(Finite(dBodyGetQuaternion(onFloor->GetODEBody()), 4));
    EXPECT_TRUE(dGeomIsEnabled(Manager().GetObjectStaticGeom(id)->pGeom));
    Manager().EnableStaticGeom(id, false);
    EXPECT_FALSE(dGeomIsEnabled(Manager().GetObjectStaticGeom(id)->pGeom));
    Manager().EnableStaticGeom(id, true);

    Object *hitObject = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    unsigned char surface = 0;
    EXPECT_TRUE(Manager().LaunchRayOnObjectStaticGeom(Ray3(Vector3(0, 5, 0), Vector3(0, -5, 0)), hitObject,
                                                      point, normal, distance, surface));
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeom(Ray3(Vector3(0, 5, 0), Vector3(kNaN, -5, 0)),
                                                       hitObject, point, normal, distance, surface));
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeomFast(Vector3(0, 5, 0), Vector3(0, 0, 0), 10.0f, point));
    EXPECT_FALSE(
        Manager().LaunchRayOnObjectStaticGeomFast(Vector3(0, 5, 0), Vector3(0, kNaN, 0), 10.0f, point));
    EXPECT_EQ(Warnings("Ray cast"), 2);
}

// Only contacts whose place, normal and depth are numbers, with a normal
// that is a direction, go to the solver; each part is looked at on every
// axis.
TEST_F(SceneDynamicsGuard, OnlyContactsOfNumbersWithADirectionReachTheSolver)
{
    struct Case
    {
        char const *name;
        dReal pos[3];
        dReal normal[3];
        dReal depth;
        bool usable;
    } const cases[] = {
        {"floor contact", {1, 0, 2}, {0, 1, 0}, 0.1, true},
        {"wall contact along z", {0, 1, 0}, {0, 0, -1}, 0.0, true},
        {"slanted normal", {0, 0, 0}, {0.6, 0.8, 0}, 0.2, true},
        {"place x not a number", {kNaN, 0, 0}, {0, 1, 0}, 0.1, false},
        {"place z infinite", {0, 0, kInf}, {0, 1, 0}, 0.1, false},
        {"normal x not a number", {0, 0, 0}, {kNaN, 1, 0}, 0.1, false},
        {"normal z infinite", {0, 0, 0}, {0, 0, kInf}, 0.1, false},
        {"depth not a number", {0, 0, 0}, {0, 1, 0}, kNaN, false},
        {"depth infinite", {0, 0, 0}, {0, 1, 0}, kInf, false},
        {"no normal", {0, 0, 0}, {0, 0, 0}, 0.1, false},
        {"normal too short", {0, 0, 0}, {0, 0.6, 0}, 0.1, false},
    };
    for (Case const &c : cases) {
        dContactGeom contact{};
        for (int axis = 0; axis < 3; ++axis) {
            contact.pos[axis] = c.pos[axis];
            contact.normal[axis] = c.normal[axis];
        }
        contact.depth = c.depth;
        EXPECT_EQ(SceneDynamicsManager::IsUsableContact(contact), c.usable) << c.name;
    }
}

// A terrain chunk with a height that is not a number or lies beyond the
// world, or placed so that its grid reaches past the world's edge, gets no
// collision; one just inside gets its grid.
TEST_F(SceneDynamicsGuard, TerrainChunksOutsideTheWorldGetNoCollision)
{
    struct FakeTerrain : SceneCollisionTerrainSource
    {
        Vector3 origin;
        float width = 10.0f;
        float badHeight = 0.0f;
        bool IsCollider() override { return true; }
        uint32_t GetChunkCount() override { return 1; }
        bool HasHeightData(uint32_t) override { return true; }
        uint32_t GetResolution(uint32_t) override { return 3; }
        // The last sample alone carries the height under test.
        float GetHeight(uint32_t, uint32_t sample) override { return sample == 8 ? badHeight : 0.0f; }
        float GetExtentX(uint32_t) override { return width; }
        Vector3 GetNodeTranslation(uint32_t) override { return origin; }
    } terrain;
    struct Case
    {
        char const *name;
        Vector3 origin;
        float width;
        float height;
        char const *warning; // null: the chunk gets its grid
    } const cases[] = {
        {"height not a number", Vector3(0, 0, 0), 10.0f, kNaN, "its heights or place lie outside"},
        {"height past the edge", Vector3(0, 0, 0), 10.0f, 2e8f, "its heights or place lie outside"},
        {"place past the edge", Vector3(0, 0, -2e8f), 10.0f, 0.0f, "its heights or place lie outside"},
        // Corners 2e6 either side of 9.9e7 reach 1.01e8.
        {"grid reaching past the edge", Vector3(9.9e7f, 0, 0), 4e6f, 0.0f, "it reaches outside"},
        // Corners 5e5 either side of 9.9e7 end at 9.95e7.
        {"grid just inside", Vector3(9.9e7f, 0, 0), 1e6f, 0.0f, nullptr},
    };
    Manager().SetCollisionTerrainSource(&terrain);
    for (Case const &c : cases) {
        terrain.origin = c.origin;
        terrain.width = c.width;
        terrain.badHeight = c.height;
        TestSupport::LogLineRecorder::Lines().clear();
        Manager().Reinit();
        EXPECT_EQ(Manager().GetTerrainStaticGeomCount(), c.warning != nullptr ? 0u : 1u) << c.name;
        EXPECT_EQ(Warnings("Terrain chunk 0 has no collision"), c.warning != nullptr ? 1 : 0) << c.name;
        if (c.warning != nullptr) {
            EXPECT_EQ(Warnings(c.warning), 1) << c.name;
        }
    }
    Manager().Clear();
    Manager().SetCollisionTerrainSource(nullptr);
}

// A dynamics record whose values are not numbers (a damaged scene or model
// file) loads with the defaults in their place and builds a body that steps.
TEST_F(SceneDynamicsGuard, ARecordWithValuesThatAreNotNumbersLoadsDefaults)
{
    DYNController *ball = AddSphere(Vector3(0.0f, 50.0f, 0.0f), 0.5f);
    ball->CreateCapsuleBody(kNaN, 1.0f, 1);
    TestSupport::TempFolder folder;
    std::string const path = folder / "dyn.bin";
    {
        File out;
        ASSERT_TRUE(out.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(out.BeginWriteSection());
        out << (unsigned char)DYNController::kBodyTypeCapsule << Vector3(kNaN, 2.0f, 300.0f)
            << Vector3(kInf, 0, 0) << Vector3(0, 0, 0)
            << (unsigned short)(DYNController::kOptionDynamics | DYNController::kOptionCollisions |
                                DYNController::kOptionGravity | DYNController::kOptionRotations);
        out << kNaN << kInf << kNaN << kNaN << -kInf;
        out << kNaN << 0.0f << 0.0f << 0.0f << kInf << 0.0f << kNaN;
        out << kNaN << kNaN << kNaN;
        out << Vector3(kNaN, -10, -10) << Vector3(10, 10, kInf);
        out << (unsigned short)1 << (unsigned short)1;
        out.EndWriteSection();
        ASSERT_TRUE(out.Close());
    }
    TestSupport::LogLineRecorder::Lines().clear();
    File in;
    ASSERT_TRUE(in.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(ball->Load(in, 60));
    // One warning for each value that is not a number: the radius, five
    // surface and mass values, a linear and an angular damping, the speed
    // limit, three auto-idle values and two guard box corners.
    EXPECT_EQ(Warnings("read is not a finite number"), 14);
    EXPECT_EQ(Warnings("capsule axis read"), 1);
    EXPECT_EQ(ball->GetCapsuleBodyRadius(), 1.0f);
    EXPECT_EQ(ball->GetCapsuleBodyLength(), 2.0f);
    EXPECT_EQ(ball->GetCapsuleBodyAxis(), DYNController::kAxisZ);
    EXPECT_TRUE(ball->GetBodyOffset().IsNull());
    EXPECT_EQ(ball->GetMass(), 75.0f);
    EXPECT_EQ(ball->GetFriction(), 1.0f);
    EXPECT_EQ(ball->GetSoftness(), 0.00001f);
    EXPECT_EQ(ball->GetBounce(), 0.0f);
    EXPECT_EQ(ball->GetBounceThreshold(), 0.0f);
    EXPECT_EQ(ball->GetLinearDamping(), Vector3(0.01f, 0.0f, 0.0f));
    EXPECT_EQ(ball->GetAngularDamping(), Vector3(0.0f, 0.01f, 0.0f));
    EXPECT_EQ(ball->GetLinearVelocityLimit(), 9999.0f);
    EXPECT_EQ(ball->GetAutoIdleLinearThreshold(), 0.01f);
    EXPECT_EQ(ball->GetAutoIdleAngularThreshold(), 0.01f);
    EXPECT_EQ(ball->GetAutoIdleTime(), 0.1f);
    EXPECT_EQ(ball->GetGuardBox().GetMin(), Vector3(-9999.0f, -10.0f, -10.0f));
    EXPECT_EQ(ball->GetGuardBox().GetMax(), Vector3(10.0f, 10.0f, 9999.0f));
    Frames(kGuardFrames);
    ASSERT_TRUE(ball->HasBody());
    EXPECT_FALSE(ball->IsBodyStopped());
    EXPECT_LT(GlobalY(ball), 50.0f);
}

} // namespace
} // namespace Tovarin::EngineCore::DynamicsTest
