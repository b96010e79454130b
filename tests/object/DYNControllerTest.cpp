#include "tests/scene/SceneDynamicsTestSupport.h"

#include "files/File.h"
#include "foundation/Array.h"
#include "foundation/SparseOrderedTable.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Tovarin::EngineCore::DynamicsTest {
namespace {

class DYNControllerTest : public DynamicsFixture
{
protected:
    void SetUp() override
    {
        DynamicsFixture::SetUp();
        char pattern[] = "/tmp/vantile_dyn_XXXXXX";
        sFolder = mkdtemp(pattern);
        Manager().SetGlobalGravity(Vector3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(sFolder);
        DynamicsFixture::TearDown();
    }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            pScene->RunOneFrame(Manager().GetFixedTimeStep(), iFrame++);
    }
    std::string sFolder;
    uint32_t iFrame = 0;
};

TEST_F(DYNControllerTest, ABodyIsRebuiltOnlyWhenItsDescriptionChanges)
{
    DYNController *ball = AddSphere(Vector3(0.0f, 0.0f, 0.0f), -2.0f);
    EXPECT_EQ(ball->GetSphereBodyRadius(), 2.0f);
    Step();
    ASSERT_TRUE(ball->HasBody());
    dGeomID geom = dBodyGetFirstGeom(ball->GetODEBody());
    EXPECT_EQ(dGeomSphereGetRadius(geom), 2.0);
    EXPECT_EQ(dGeomGetData(geom), ball->GetObjectA());
    EXPECT_EQ(dBodyGetData(ball->GetODEBody()), ball);

    // The comparison is with the argument as given: 2 matches, -2 does not.
    ball->CreateSphereBody(2.0f);
    EXPECT_TRUE(ball->HasBody());
    Object *other = AddBodyObject(Vector3(3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(ball->CreateBallJoint(1, other));
    ball->CreateSphereBody(-2.0f);
    EXPECT_FALSE(ball->HasBody());
    EXPECT_EQ(ball->GetJointCount(), 0u);
    Step();
    EXPECT_TRUE(ball->HasBody());

    // A composite body needs parts before it is built.
    ball->CreateCompositeBody();
    EXPECT_FALSE(ball->FinalizeCompositeBody());
    EXPECT_FALSE(ball->HasNewlyCreatedBody());
    EXPECT_TRUE(ball->AddCompositeBodySphereGeom(Vector3(-1.0f, 0.0f, 0.0f), 0.5f));
    EXPECT_TRUE(ball->AddCompositeBodySphereGeom(Vector3(1.0f, 0.0f, 0.0f), -0.5f));
    EXPECT_TRUE(
        ball->AddCompositeBodyCapsuleGeom(Vector3(5.0f, 0.0f, 0.0f), 0.25f, -1.0f, DYNController::kAxisX));
    EXPECT_TRUE(ball->FinalizeCompositeBody());
    ball->CreateSphereBody(1.0f);
    EXPECT_FALSE(ball->AddCompositeBodyBoxGeom(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(ball->GetCompositeBodyGeomCount(), 0u);
}

// Giving a built body another shape, or the same shape another size,
// destroys the body and its joints at once; the next frame builds the new
// shape alone.
TEST_F(DYNControllerTest, ANewShapeReplacesTheBuiltBodyAndItsJoints)
{
    struct Case
    {
        char const *name;
        void (*apply)(DYNController *);
        int geomClass;
        dReal first, second, third; // radius; box sides; capsule radius and length
    } const cases[] = {
        {"bigger sphere", [](DYNController *c) { c->CreateSphereBody(0.75f); }, dSphereClass, 0.75, 0.0, 0.0},
        {"box", [](DYNController *c) { c->CreateBoxBody(Vector3(1.0f, 2.0f, 3.0f)); }, dBoxClass, 1.0, 2.0,
         3.0},
        {"capsule", [](DYNController *c) { c->CreateCapsuleBody(0.25f, 1.5f, DYNController::kAxisZ); },
         dCapsuleClass, 0.25, 1.5, 0.0},
    };
    float x = 0.0f;
    for (Case const &k : cases) {
        SCOPED_TRACE(k.name);
        DYNController *c = AddSphere(Vector3(x, 0.0f, 0.0f), 0.5f);
        Object *other = AddSphere(Vector3(x + 3.0f, 0.0f, 0.0f), 0.5f)->GetObjectA();
        x += 10.0f;
        c->EnableCollisions(false);
        ASSERT_TRUE(c->CreateBallJoint(1, other));
        Step();
        ASSERT_TRUE(c->HasBody());
        ASSERT_NE(c->GetJoint(1)->pODEJoint, nullptr);

        k.apply(c);
        EXPECT_FALSE(c->HasBody());
        EXPECT_EQ(c->GetJointCount(), 0u);
        Step();
        ASSERT_TRUE(c->HasBody());
        dGeomID const geom = dBodyGetFirstGeom(c->GetODEBody());
        ASSERT_NE(geom, nullptr);
        EXPECT_EQ(dBodyGetNextGeom(geom), nullptr);
        ASSERT_EQ(dGeomGetClass(geom), k.geomClass);
        if (k.geomClass == dSphereClass) {
            EXPECT_EQ(dGeomSphereGetRadius(geom), k.first);
        } else if (k.geomClass == dBoxClass) {
            dVector3 sides;
            dGeomBoxGetLengths(geom, sides);
            EXPECT_EQ(sides[0], k.first);
            EXPECT_EQ(sides[1], k.second);
            EXPECT_EQ(sides[2], k.third);
        } else {
            dReal radius = 0.0, length = 0.0;
            dGeomCapsuleGetParams(geom, &radius, &length);
            EXPECT_EQ(radius, k.first);
            EXPECT_EQ(length, k.second);
        }
        EXPECT_FALSE(dAreConnected(c->GetODEBody(), other->GetDYNController()->GetODEBody()));
    }
}

TEST_F(DYNControllerTest, ACompositeBodySitsOnItsCentreOfMass)
{
    DYNController *c = AddBodyObject(Vector3(10.0f, 0.0f, 0.0f))->GetDYNController();
    c->CreateCompositeBody();
    c->AddCompositeBodySphereGeom(Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    c->AddCompositeBodySphereGeom(Vector3(2.0f, 0.0f, 0.0f), 0.5f);
    ASSERT_TRUE(c->FinalizeCompositeBody());
    c->SetMass(4.0f);
    Step();
    ASSERT_TRUE(c->HasBody());
    EXPECT_NEAR(c->GetCompositeCenter().x, 1.0f, 1e-5f);
    EXPECT_NEAR(dBodyGetPosition(c->GetODEBody())[0], 11.0, 1e-5);
    dMass mass;
    dBodyGetMass(c->GetODEBody(), &mass);
    EXPECT_NEAR(mass.mass, 4.0, 1e-5);
    dGeomID first = dBodyGetFirstGeom(c->GetODEBody());
    dGeomID second = dBodyGetNextGeom(first);
    EXPECT_NEAR(dGeomGetOffsetPosition(first)[0] + dGeomGetOffsetPosition(second)[0], 0.0, 1e-5);

    // Pushed, the object follows the body less the centre.
    c->SetLinearVelocity(Vector3(0.0f, 1.2f, 0.0f));
    Step(12);
    // Frames of exactly one sub-step place the object on the state before
    // the last one.
    Vector3 const at = c->GetObjectA()->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    float const step = Manager().GetFixedTimeStep();
    EXPECT_NEAR(at.x, 10.0f, 1e-4f);
    EXPECT_NEAR(at.y, float(dBodyGetPosition(c->GetODEBody())[1]) - 1.2f * step, 1e-4f);
    EXPECT_NEAR(at.y, 11.0f * 1.2f * step, 1e-4f);
}

TEST_F(DYNControllerTest, OrientationCrossesToTheLibraryTurningTheSameWay)
{
    Object *object = AddBodyObject(Vector3(0.0f, 0.0f, 0.0f));
    Quaternion q;
    q.SetAxisAngle(Vector3(0.3f, 0.8f, 0.1f).Normalized(), 0.9f);
    object->GetTransform().SetRotation(q, Transform::kSpaceGlobal);
    object->Update(true);
    DYNController *c = object->GetDYNController();
    c->CreateBoxBody(Vector3(1.0f, 2.0f, 3.0f));
    Step();
    ASSERT_TRUE(c->HasBody());
    dReal const *r = dBodyGetRotation(c->GetODEBody());
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 v(axis == 0, axis == 1, axis == 2);
        object->GetTransform().LocalToGlobal(v, false, true, false, false);
        EXPECT_NEAR(r[axis], v.x, 1e-5) << axis;
        EXPECT_NEAR(r[4 + axis], v.y, 1e-5) << axis;
        EXPECT_NEAR(r[8 + axis], v.z, 1e-5) << axis;
    }

    // Turning about y: the object's rotation follows the body's, one
    // sub-step behind (frames of exactly one sub-step).
    c->SetAngularVelocity(Vector3(0.0f, 2.0f, 0.0f));
    Step(30);
    Vector3 x(1.0f, 0.0f, 0.0f);
    object->GetTransform().LocalToGlobal(x, false, true, false, false);
    r = dBodyGetRotation(c->GetODEBody());
    float const lag = std::acos(std::min(1.0f, float(r[0] * x.x + r[4] * x.y + r[8] * x.z)));
    EXPECT_NEAR(lag, 2.0f * Manager().GetFixedTimeStep(), 2e-3f);
    EXPECT_NEAR(c->GetAngularVelocity().y, 2.0f, 1e-2f);

    // Without rotations the orientation stays as it was.
    c->EnableRotations(false);
    Step();
    Quaternion const held = object->GetTransform().GetRotation(Transform::kSpaceGlobal);
    c->AddPonctualTorque(Vector3(0.0f, 50.0f, 0.0f));
    Step(20);
    Quaternion const now = object->GetTransform().GetRotation(Transform::kSpaceGlobal);
    EXPECT_NEAR(now.x, held.x, 1e-6f);
    EXPECT_NEAR(now.y, held.y, 1e-6f);
    EXPECT_NEAR(now.w, held.w, 1e-6f);
}

TEST_F(DYNControllerTest, MassAndSurfaceSettingsClamp)
{
    DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f, 1.0f);
    struct Case
    {
        float asked, stored;
        bool kinematic;
    } const cases[] = {{5.0f, 5.0f, false},
                       {0.0f, 0.0f, false},
                       {-5.0f, 0.0f, false},
                       {DYNController::kKinematicMass, 0.0f, true},
                       {2.0f, 2.0f, false}};
    for (Case const &k : cases) {
        c->SetMass(k.asked);
        EXPECT_EQ(c->GetMass(), k.stored) << k.asked;
        EXPECT_EQ(c->IsKinematic(), k.kinematic) << k.asked;
        Step();
        EXPECT_EQ(dBodyIsKinematic(c->GetODEBody()) != 0, k.kinematic) << k.asked;
    }
    c->SetFriction(-1.0f);
    c->SetBounce(-1.0f);
    c->SetLinearDamping(-1.0f, 2.0f, -3.0f);
    c->SetLinearVelocityLimit(-4.0f);
    EXPECT_EQ(c->GetFriction(), 0.0f);
    EXPECT_EQ(c->GetBounce(), 0.0f);
    EXPECT_EQ(c->GetLinearDamping().y, 2.0f);
    EXPECT_EQ(c->GetLinearDamping().x + c->GetLinearDamping().z, 0.0f);
    EXPECT_EQ(c->GetLinearVelocityLimit(), 0.0f);

    // A zero mass still gives the library a body it can move.
    c->SetMass(0.0f);
    c->SetLinearVelocityLimit(9999.0f);
    c->SetLinearDamping(0.0f, 0.0f, 0.0f);
    Step();
    c->AddPonctualForce(Vector3(0.0f, 1e-4f, 0.0f));
    Step();
    EXPECT_TRUE(std::isfinite(c->GetLinearVelocity().y));
    EXPECT_NEAR(c->GetLinearVelocity().y, 1.0f, 1e-3f);
}

TEST_F(DYNControllerTest, GuardBoxAndVelocityLimitHoldTheBody)
{
    struct Case
    {
        Vector3 velocity;
        bool guard;
        float limit;
        Vector3 expected;
    } const cases[] = {
        // Hitting the floor of the box stops the vertical velocity only.
        {Vector3(1.0f, -12.0f, 0.0f), true, 9999.0f, Vector3(1.0f, 0.0f, 0.0f)},
        // A limit scales the velocity down to it.
        {Vector3(6.0f, 8.0f, 0.0f), false, 5.0f, Vector3(3.0f, 4.0f, 0.0f)},
        // 9999 or more is no limit.
        {Vector3(60000.0f, 0.0f, 0.0f), false, 9999.0f, Vector3(60000.0f, 0.0f, 0.0f)},
    };
    for (Case const &k : cases) {
        DYNController *c = AddSphere(Vector3(0.0f, 0.05f, 0.0f), 0.1f);
        c->EnableCollisions(false);
        c->SetGuardBox(Box(Vector3(-1e6f, 0.0f, -1e6f), Vector3(1e6f, 1e6f, 1e6f)));
        c->EnableGuardBox(k.guard);
        c->SetLinearVelocityLimit(k.limit);
        c->SetLinearVelocity(k.velocity);
        Step();
        EXPECT_NEAR(c->GetLinearVelocity().x, k.expected.x, 1e-2f);
        EXPECT_NEAR(c->GetLinearVelocity().y, k.expected.y, 1e-3f);
        // The body itself moves on at the held velocity.
        EXPECT_NEAR(dBodyGetLinearVel(c->GetODEBody())[0], k.expected.x, 1e-2);
        EXPECT_NEAR(dBodyGetLinearVel(c->GetODEBody())[1], k.expected.y, 1e-3);
        if (k.guard) {
            EXPECT_EQ(dBodyGetPosition(c->GetODEBody())[1], 0.0);
        }
        c->EnableDynamics(false);
        c->EnableCollisions(false);
    }
}

// Damping scales each axis's velocity by 1 - damping x step at every
// sub-step, on the body too, so that it compounds: after 10 steps a
// component is v (1 - d s)^10.
TEST_F(DYNControllerTest, DampingCompoundsPerAxisOnTheBody)
{
    float const step = Manager().GetFixedTimeStep();
    DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    c->EnableCollisions(false);
    Step();
    ASSERT_TRUE(c->HasBody());
    c->SetLinearDamping(1.0f, 3.0f, 6.0f);
    c->SetAngularDamping(6.0f, 1.0f, 3.0f);
    c->SetLinearVelocity(Vector3(2.0f, 2.0f, 2.0f));
    c->SetAngularVelocity(Vector3(2.0f, 2.0f, 2.0f));
    Step(10);
    auto damped = [step](float damping) { return 2.0f * std::pow(1.0f - damping * step, 10.0f); };
    Vector3 const linear = c->GetLinearVelocity();
    Vector3 const angular = c->GetAngularVelocity();
    EXPECT_NEAR(linear.x, damped(1.0f), 1e-4f);
    EXPECT_NEAR(linear.y, damped(3.0f), 1e-4f);
    EXPECT_NEAR(linear.z, damped(6.0f), 1e-4f);
    EXPECT_NEAR(angular.x, damped(6.0f), 1e-4f);
    EXPECT_NEAR(angular.y, damped(1.0f), 1e-4f);
    EXPECT_NEAR(angular.z, damped(3.0f), 1e-4f);
}

// Once a turned body rests, its object takes the body's orientation whole:
// each of the object's axes lies along the matching column of the library's
// rotation matrix.
TEST_F(DYNControllerTest, AnObjectTakesItsBodysOrientation)
{
    Vector3 const spins[] = {Vector3(3.0f, 0.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f), Vector3(0.0f, 0.0f, 3.0f),
                             Vector3(1.0f, 2.0f, -2.0f)};
    for (Vector3 const &spin : spins) {
        SCOPED_TRACE(testing::Message() << spin.x << " " << spin.y << " " << spin.z);
        Object *object = AddBodyObject(Vector3(0.0f, 0.0f, 0.0f));
        DYNController *c = object->GetDYNController();
        c->CreateBoxBody(Vector3(1.0f, 2.0f, 3.0f));
        c->EnableCollisions(false);
        Step();
        ASSERT_TRUE(c->HasBody());
        c->SetAngularVelocity(spin);
        Step(24);
        c->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.0f));
        Step(2);
        dReal const *r = dBodyGetRotation(c->GetODEBody());
        // The body did turn.
        EXPECT_LT(r[0] + r[5] + r[10], 2.9);
        for (int axis = 0; axis < 3; ++axis) {
            Vector3 v(axis == 0, axis == 1, axis == 2);
            object->GetTransform().LocalToGlobal(v, false, true, false, false);
            EXPECT_NEAR(r[axis], v.x, 1e-4) << axis;
            EXPECT_NEAR(r[4 + axis], v.y, 1e-4) << axis;
            EXPECT_NEAR(r[8 + axis], v.z, 1e-4) << axis;
        }
        c->EnableDynamics(false);
        Step();
    }
}

// Each switch reaches the library's body at the next frame.
TEST_F(DYNControllerTest, SwitchesReachTheBodyAtTheNextFrame)
{
    DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f, 2.0f);
    c->EnableCollisions(false);
    c->EnableAutoIdle(true);
    Step();
    ASSERT_TRUE(c->HasBody());
    dBodyID body = c->GetODEBody();
    EXPECT_EQ(dBodyGetAutoDisableFlag(body), 1);
    c->SetAutoIdleTime(3.0f);
    c->EnableAutoIdle(false);
    Step();
    EXPECT_EQ(dBodyGetAutoDisableFlag(body), 0);
    c->EnableAutoIdle(true);
    c->SetAutoIdleTime(3.0f);
    Step();
    EXPECT_EQ(dBodyGetAutoDisableTime(body), 3.0);

    // A spin set by hand; without gravity or damping it keeps its rate.
    c->SetAngularVelocity(Vector3(0.0f, 2.0f, 0.0f));
    Step();
    EXPECT_NEAR(dBodyGetAngularVel(body)[1], 2.0, 1e-4);

    // A pulse is an impulse given over one step: 2 N s on 2 kg gives 1 m/s,
    // and the next step adds nothing.
    c->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.0f));
    c->AddPonctualForce(Vector3(2.0f, 0.0f, 0.0f));
    Step();
    EXPECT_NEAR(dBodyGetLinearVel(body)[0], 1.0, 1e-4);
    Step();
    EXPECT_NEAR(dBodyGetLinearVel(body)[0], 1.0, 1e-4);

    // Dynamics off: the body stops turning and rests, idle.
    c->SetAngularVelocity(Vector3(0.0f, 0.0f, 3.0f));
    Step();
    c->EnableDynamics(false);
    Step();
    EXPECT_EQ(dBodyGetAngularVel(body)[2], 0.0);
    EXPECT_FALSE(dBodyIsEnabled(body));
    EXPECT_TRUE(c->IsIdle());
}

// A constant force or torque pushes in every sub-step of the frame it was
// added in, and in no later frame. A ball of 2 kg and radius 0.5 (inertia
// 0.4 x 2 x 0.25 = 0.2): 4 N and 0.2 N m over the two sub-steps of one frame
// give 2 m/s² and 1 rad/s² for two steps; the frames after add nothing.
TEST_F(DYNControllerTest, ConstantForcesPushThroughTheirFrameAndAreThenCleared)
{
    float const step = Manager().GetFixedTimeStep();
    struct Case
    {
        Vector3 force;
        Vector3 torque;
        Vector3 velocity;
        Vector3 spin;
    } const cases[] = {
        {Vector3(4.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f * step, 0.0f, 0.0f),
         Vector3(0.0f, 0.0f, 0.0f)},
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.2f), Vector3(0.0f, 0.0f, 0.0f),
         Vector3(0.0f, 0.0f, 2.0f * step)},
        {Vector3(0.0f, -4.0f, 0.0f), Vector3(0.2f, 0.0f, 0.0f), Vector3(0.0f, -4.0f * step, 0.0f),
         Vector3(2.0f * step, 0.0f, 0.0f)},
    };
    for (Case const &k : cases) {
        DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f, 2.0f);
        c->EnableCollisions(false);
        Step();
        ASSERT_TRUE(c->HasBody());
        c->AddConstantForce(k.force);
        c->AddConstantTorque(k.torque);
        pScene->RunOneFrame(2.0f * step + 1e-6f, iFrame++);
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_TRUE(c->GetLinearVelocity().IsEqualTo(k.velocity, 1e-5f))
                << c->GetLinearVelocity().x << " " << c->GetLinearVelocity().y;
            EXPECT_TRUE(c->GetAngularVelocity().IsEqualTo(k.spin, 1e-5f))
                << c->GetAngularVelocity().x << " " << c->GetAngularVelocity().z;
            Step();
        }
        c->EnableDynamics(false);
        Step();
    }
}

TEST_F(DYNControllerTest, RecordsKeepTheDescription)
{
    DYNController *source = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    source->CreateCompositeBody();
    source->AddCompositeBodyBoxGeom(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.5f, 0.6f, 0.7f));
    source->AddCompositeBodyCapsuleGeom(Vector3(-1.0f, 0.0f, 0.0f), 0.2f, 0.9f, DYNController::kAxisZ);
    source->FinalizeCompositeBody();
    source->SetBodyOffset(Vector3(0.0f, 0.5f, 0.0f));
    source->SetMass(12.0f);
    source->SetFriction(0.3f);
    source->SetBounce(0.4f);
    source->SetAngularDamping(0.1f, 0.2f, 0.3f);
    source->SetAutoIdleTime(0.7f);
    source->EnableGuardBox(true);
    source->SetGuardBox(Box(Vector3(-1.0f, -2.0f, -3.0f), Vector3(4.0f, 5.0f, 6.0f)));
    source->SetCollisionCategory(BitField16(0x0006));
    source->SetCollisionMask(BitField16(0x00F0));
    std::string const path = sFolder + "/dyn.bin";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(source->Save(file));
        // A kinematic record, read by an older object version too.
        source->SetMass(DYNController::kKinematicMass);
        source->SetMass(12.0f);
        DYNController kinematic;
        kinematic.CreateSphereBody(1.0f);
        kinematic.SetMass(DYNController::kKinematicMass);
        ASSERT_TRUE(kinematic.Save(file));
        ASSERT_TRUE(file.Close());
    }
    struct Case
    {
        unsigned char version;
        bool read;
        uint16_t category;
    } const cases[] = {{52, true, 0x0006}, {40, true, 1}, {30, false, 1}};
    for (Case const &k : cases) {
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        DYNController loaded;
        ASSERT_TRUE(loaded.Load(file, k.version));
        EXPECT_EQ(loaded.GetCollisionCategory().GetBits(), k.category);
        if (!k.read) {
            EXPECT_EQ(loaded.GetBodyType(), DYNController::kBodyTypeNone);
            EXPECT_EQ(loaded.GetMass(), 75.0f);
            continue;
        }
        EXPECT_EQ(loaded.GetPendingChanges(), DYNController::kChangeAll);
        ASSERT_EQ(loaded.GetBodyType(), DYNController::kBodyTypeComposite);
        ASSERT_EQ(loaded.GetCompositeBodyGeomCount(), 2u);
        EXPECT_EQ(loaded.GetCompositeBodyGeomTypeAt(0), DYNController::kBodyTypeBox);
        EXPECT_EQ(loaded.GetCompositeBodyBoxGeomSizeAt(0).z, 0.7f);
        EXPECT_EQ(loaded.GetCompositeBodyGeomOffsetAt(0).y, 2.0f);
        EXPECT_EQ(loaded.GetCompositeBodyCapsuleGeomLengthAt(1), 0.9f);
        EXPECT_EQ(loaded.GetCompositeBodyCapsuleGeomAxisAt(1), DYNController::kAxisZ);
        EXPECT_EQ(loaded.GetBodyOffset().y, 0.5f);
        EXPECT_EQ(loaded.GetMass(), 12.0f);
        EXPECT_EQ(loaded.GetFriction(), 0.3f);
        EXPECT_EQ(loaded.GetBounce(), 0.4f);
        EXPECT_EQ(loaded.GetAngularDamping().z, 0.3f);
        EXPECT_EQ(loaded.GetAutoIdleTime(), 0.7f);
        EXPECT_TRUE(loaded.UseGuardBox() && loaded.UseDynamics() && loaded.UseCollisions());
        EXPECT_EQ(loaded.GetGuardBox().GetMax().y, 5.0f);
        EXPECT_EQ(loaded.GetCollisionMask().GetBits(), k.version > 49 ? 0x00F0 : 1);
        DYNController kinematic;
        ASSERT_TRUE(kinematic.Load(file, k.version));
        EXPECT_TRUE(kinematic.IsKinematic());
        EXPECT_EQ(kinematic.GetBodyType(), DYNController::kBodyTypeSphere);
    }

    // A copy takes the description, not the joints.
    Object *other = AddBodyObject(Vector3(5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(source->CreateHingeJoint(3, other));
    DYNController copy;
    EXPECT_FALSE(copy.Copy(nullptr));
    ASSERT_TRUE(copy.Copy(source));
    EXPECT_EQ(copy.GetCompositeBodyGeomCount(), 2u);
    EXPECT_EQ(copy.GetMass(), 12.0f);
    EXPECT_EQ(copy.GetJointCount(), 0u);
    EXPECT_EQ(copy.GetPendingChanges(), DYNController::kChangeAll);
}

// n joints of one body made in no order of their ids (the i-th is id
// 7919 i mod n, plus 1) and removed in another (104,729 i mod n). Entries
// moved and index steps are counted: an add moves the entries of one block
// of 64 at most, and a block split or two joined move one block more, so
// 130 an operation bounds them. One sorted array moved every entry on the
// shorter side of each one, about n/4 of them in each of the two arrays.
TEST_F(DYNControllerTest, JointsMadeAndRemovedInAnyOrderMoveFewOthers)
{
    for (uint32_t const n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
        auto work = [] { return ArrayWork::Get() + LiveSlotRanks::GetLookupSteps(); };
        uint64_t const before = work();
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(c->CreateBallJoint(uint32_t(uint64_t(i) * 7919 % n) + 1, nullptr));
        ASSERT_EQ(c->GetJointCount(), n);
        for (uint32_t i = 0; i < n; i += 97)
            EXPECT_EQ(c->GetJointIDAt(i), i + 1);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const id = uint32_t(uint64_t(i) * 104729 % n) + 1;
            c->RemoveJoint(id);
            ASSERT_EQ(c->GetJoint(id), nullptr);
        }
        EXPECT_EQ(c->GetJointCount(), 0u);
        EXPECT_LE(work() - before, 2 * 130u * n);
    }
}

TEST_F(DYNControllerTest, JointSettersClampAndKeepToTheirType)
{
    DYNController *c = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    Object *other = AddBodyObject(Vector3(2.0f, 0.0f, 0.0f));
    DYNController bare;
    EXPECT_FALSE(bare.CreateHingeJoint(1, other));
    ASSERT_TRUE(c->CreateHingeJoint(1, other));
    EXPECT_FALSE(c->CreateBallJoint(1, other));
    ASSERT_TRUE(c->CreateSliderJoint(2, other));
    ASSERT_TRUE(c->CreateHinge2Joint(3, other));
    ASSERT_TRUE(c->CreateBallJoint(4, nullptr));
    EXPECT_TRUE(c->HasNewlyCreatedJoint());

    // Defaults: the slider points at the other object; hinge2 is anchored
    // halfway.
    EXPECT_NEAR(c->GetJoint(2)->aParameters[0], 1.0f, 1e-6f);
    EXPECT_NEAR(c->GetJoint(3)->aParameters[0], 1.0f, 1e-6f);
    EXPECT_EQ(c->GetJoint(1)->aParameters[4], 1.0f);
    EXPECT_TRUE(std::isinf(c->GetJoint(1)->aParameters[6]));

    struct Case
    {
        void (DYNController::*set)(uint32_t, float);
        uint32_t id, at;
        float asked, stored;
    } const cases[] = {
        {&DYNController::SetHingeJointAxisAngleLimitMin, 1, 6, -4.0f, -3.1415927f},
        {&DYNController::SetHingeJointAxisAngleLimitMax, 1, 7, 4.0f, 3.1415927f},
        {&DYNController::SetHingeJointAxisAngleLimitERP, 1, 8, 1.5f, 1.0f},
        {&DYNController::SetSliderJointAxisExtensionLimitERP, 2, 5, 1.5f, 1.0f},
        {&DYNController::SetSliderJointAxisExtensionLimitMin, 2, 3, -40.0f, -40.0f},
        {&DYNController::SetSliderJointAxisExtensionLimitBounce, 2, 7, -1.0f, 0.0f},
        {&DYNController::SetHinge2JointAxis2MotorPower, 3, 16, -3.0f, 0.0f},
        {&DYNController::SetHinge2JointAxis2MotorTargetSpeed, 3, 15, -3.0f, -3.0f},
        {&DYNController::SetHinge2JointAxis1SuspensionCFM, 3, 10, 2.0f, 1.0f},
        // A hinge setter on a ball joint changes nothing.
        {&DYNController::SetHingeJointAxisAngleLimitMin, 4, 6, -1.0f, 0.0f},
    };
    for (Case const &k : cases) {
        (c->*k.set)(k.id, k.asked);
        EXPECT_EQ(c->GetJoint(k.id)->aParameters[k.at], k.stored) << k.id << " " << k.at;
    }
    c->SetHingeJointAnchor(4, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(c->GetBallJointAnchorAt(3).x, 0.0f);
    c->SetBallJointAnchor(4, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(c->GetBallJointAnchorAt(3).x, 9.0f);

    c->RemoveJoint(2);
    EXPECT_EQ(c->GetJointCount(), 3u);
    EXPECT_EQ(c->GetJointIDAt(1), 3u);
    c->DestroyBody();
    EXPECT_EQ(c->GetJointCount(), 0u);
}

TEST_F(DYNControllerTest, AJointWaitsForTheOtherBody)
{
    DYNController *a = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    Object *other = AddBodyObject(Vector3(2.0f, 0.0f, 0.0f));
    ASSERT_TRUE(a->CreateBallJoint(1, other));
    Step();
    ASSERT_TRUE(a->HasBody());
    EXPECT_EQ(a->GetJoint(1)->pODEJoint, nullptr);

    // The other body is built: the waiting joint is made at the next update,
    // with no new joint to wake it.
    other->GetDYNController()->CreateSphereBody(0.5f);
    Step();
    ASSERT_NE(a->GetJoint(1)->pODEJoint, nullptr);
    ASSERT_TRUE(a->CreateBallJoint(2, nullptr));
    Step();
    EXPECT_EQ(dJointGetBody(a->GetJoint(1)->pODEJoint, 1), other->GetDYNController()->GetODEBody());
    ASSERT_NE(a->GetJoint(2)->pODEJoint, nullptr);
    EXPECT_EQ(dJointGetBody(a->GetJoint(2)->pODEJoint, 1), nullptr);
    EXPECT_TRUE(dAreConnected(a->GetODEBody(), other->GetDYNController()->GetODEBody()));

    // Reinit keeps the descriptions and builds them again with the new body.
    a->Reinit();
    EXPECT_EQ(a->GetJoint(1)->pODEJoint, nullptr);
    EXPECT_EQ(a->GetJointCount(), 2u);
    Step();
    EXPECT_NE(a->GetJoint(1)->pODEJoint, nullptr);
}

} // namespace
} // namespace Tovarin::EngineCore::DynamicsTest
