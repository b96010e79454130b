#include "tests/scene/SceneDynamicsTestSupport.h"

#include "foundation/Ray3.h"
#include "tests/LogLineRecorder.h"

#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DynamicsTest {
namespace {

using SceneDynamics = DynamicsFixture;

TEST_F(SceneDynamics, SphereDroppedOnAColliderMeshRestsOnItAndTheObjectFollows)
{
    Object *floor = AddCollider({FakeMeshSource::Square(20.0f, 0.0f)});
    ASSERT_EQ(Manager().GetObjectStaticGeomCount(), 1u);
    DYNController *ball = AddSphere(Vector3(0.0f, 3.0f, 0.0f), 0.5f);

    // Frames of 1/100 s are not a whole number of sub-steps: the object is
    // placed between the body's last two states, never ahead of the body.
    float previousY = 3.0f;
    for (int frame = 0; frame < 40; ++frame) {
        pScene->RunOneFrame(0.01f, frame);
        float const y = GlobalY(ball);
        float const bodyY = float(dBodyGetPosition(ball->GetODEBody())[1]);
        EXPECT_LE(y, previousY + 1e-6f);
        EXPECT_GE(y, bodyY - 1e-5f) << frame;
        EXPECT_LE(y - bodyY, std::fabs(ball->GetLinearVelocity().y) * Manager().GetFixedTimeStep() + 1e-4f);
        previousY = y;
    }
    for (int frame = 40; frame < 400; ++frame)
        pScene->RunOneFrame(0.01f, frame);
    EXPECT_NEAR(GlobalY(ball), 0.5f, 0.01f);
    EXPECT_NEAR(ball->GetLinearVelocity().Length(), 0.0f, 0.01f);
    ASSERT_GT(ball->GetLastCollisionContactCount(), 0u);
    EXPECT_EQ(ball->GetLastCollisionContactAt(0).pOther, floor);
    EXPECT_NEAR(ball->GetLastCollisionContactAt(0).vPosition.y, 0.0f, 0.01f);
    EXPECT_LT(ball->GetLastCollisionTime(), 0.02f);
    // Without auto-idle the body stays awake.
    EXPECT_FALSE(ball->IsIdle());
}

TEST_F(SceneDynamics, AutoIdleRestsABodyAndAnIdleBodyMakesNoContacts)
{
    AddCollider({FakeMeshSource::Square(20.0f, 0.0f)});
    struct Case
    {
        bool autoIdle;
        bool idleAfterRest;
    } const cases[] = {{true, true}, {false, false}};
    for (Case const &c : cases) {
        DYNController *ball = AddSphere(Vector3(c.autoIdle ? 5.0f : -5.0f, 1.0f, 0.0f), 0.5f);
        ball->EnableAutoIdle(c.autoIdle);
        for (int frame = 0; frame < 300; ++frame)
            pScene->RunOneFrame(1.0f / 60.0f, frame);
        EXPECT_EQ(ball->IsIdle(), c.idleAfterRest) << c.autoIdle;
        EXPECT_NEAR(GlobalY(ball), 0.5f, 0.01f);
        if (c.idleAfterRest) {
            // Idle against static geometry: no contacts, no velocity.
            pScene->RunOneFrame(1.0f / 60.0f, 301);
            EXPECT_EQ(ball->GetLastCollisionContactCount(), 0u);
            EXPECT_TRUE(ball->GetLinearVelocity().IsNull());
            // A velocity set by a script wakes it.
            ball->SetLinearVelocity(Vector3(0.0f, 3.0f, 0.0f));
            pScene->RunOneFrame(1.0f / 60.0f, 302);
            EXPECT_FALSE(ball->IsIdle());
            EXPECT_GT(GlobalY(ball), 0.5f);
        }
        ball->GetObjectA()->AddRef();
        pScene->RemoveObject(ball->GetObjectA(), false);
        ball->GetObjectA()->Release();
    }
}

TEST_F(SceneDynamics, FixedStepAccountsForTinyAndHugeFrames)
{
    Manager().SetGlobalGravity(Vector3(0.0f, 0.0f, 0.0f));
    // Time without any dynamic object is thrown away.
    pScene->RunOneFrame(0.5f, Scene::kAnyFrame);
    EXPECT_EQ(Manager().GetAccumulatedTime(), 0.0f);
    DYNController *ball = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    ball->EnableCollisions(false);
    float const step = Manager().GetFixedTimeStep();
    ASSERT_FLOAT_EQ(step, 0.008333334f);

    // A frame at or below 1e-5 s is no frame at all.
    pScene->RunOneFrame(1e-5f, Scene::kAnyFrame);
    EXPECT_EQ(Manager().GetAccumulatedTime(), 0.0f);
    EXPECT_FALSE(ball->HasBody());

    // Tiny frames accumulate without a sub-step, each counted as skipped.
    for (int frame = 1; frame <= 80; ++frame)
        pScene->RunOneFrame(0.0001f, frame);
    EXPECT_NEAR(Manager().GetAccumulatedTime(), 0.008f, 1e-6f);
    EXPECT_EQ(ball->GetSkippedFrames(), 80);
    EXPECT_FALSE(ball->HasBody());
    for (int frame = 81; frame <= 84; ++frame)
        pScene->RunOneFrame(0.0001f, frame);
    EXPECT_TRUE(ball->HasBody());
    EXPECT_EQ(ball->GetSkippedFrames(), 0);
    EXPECT_LT(Manager().GetAccumulatedTime(), step);

    // Five seconds are clamped to one: 120 sub-steps of constant force.
    Manager().Reinit();
    Manager().SetGlobalGravity(Vector3(0.0f, -1.0f, 0.0f));
    pScene->RunOneFrame(5.0f, 100);
    EXPECT_NEAR(ball->GetLinearVelocity().y, -120.0f * step, 1e-4f);
    EXPECT_NEAR(Manager().GetAccumulatedTime(), 0.0f, 1e-4f);
}

TEST_F(SceneDynamics, PulsesChangeVelocityOnceAndConstantForcesAreAveragedOverSkippedFrames)
{
    Manager().SetGlobalGravity(Vector3(0.0f, 0.0f, 0.0f));
    DYNController *ball = AddSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    ball->EnableCollisions(false);
    float const step = Manager().GetFixedTimeStep();
    pScene->RunOneFrame(step, 0);
    ASSERT_TRUE(ball->HasBody());

    ball->AddPonctualForce(Vector3(0.0f, 10.0f, 0.0f));
    pScene->RunOneFrame(step, 1);
    EXPECT_NEAR(ball->GetLinearVelocity().y, 10.0f, 1e-3f);
    pScene->RunOneFrame(step, 2);
    EXPECT_NEAR(ball->GetLinearVelocity().y, 10.0f, 1e-3f);

    // Two frames without a sub-step, then one with: the three additions are
    // averaged over the three frames.
    ball->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    pScene->RunOneFrame(step, 3);
    for (int frame = 4; frame < 7; ++frame) {
        ball->AddConstantForce(Vector3(0.0f, 10.0f, 0.0f));
        // A solid ball of 1 kg and radius 0.5 has inertia 0.4 x 0.25 = 0.1.
        ball->AddConstantTorque(Vector3(0.0f, 1.0f, 0.0f));
        pScene->RunOneFrame(step / 3.0f + 1e-7f, frame);
    }
    EXPECT_NEAR(ball->GetLinearVelocity().y, 10.0f * step, 1e-4f);
    EXPECT_NEAR(ball->GetAngularVelocity().y, 10.0f * step, 1e-4f);

    // The sums are cleared after the frame's steps: a frame that adds
    // nothing pushes nothing.
    pScene->RunOneFrame(step, 7);
    pScene->RunOneFrame(step, 8);
    EXPECT_NEAR(ball->GetLinearVelocity().y, 10.0f * step, 1e-4f);
    EXPECT_NEAR(ball->GetAngularVelocity().y, 10.0f * step, 1e-4f);
}

TEST_F(SceneDynamics, JointedBodiesMakeNoContactsWithEachOther)
{
    Manager().SetGlobalGravity(Vector3(0.0f, 0.0f, 0.0f));
    struct Case
    {
        DYNController::JointType joint; // 0: none
        bool contacts;
    } const cases[] = {{DYNController::JointType(0), true},      {DYNController::kJointTypeBall, false},
                       {DYNController::kJointTypeHinge, false},  {DYNController::kJointTypeHinge2, false},
                       {DYNController::kJointTypeSlider, false}, {DYNController::kJointTypeUniversal, false}};
    float x = 0.0f;
    for (Case const &c : cases) {
        DYNController *a = AddBox(Vector3(x, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
        DYNController *b = AddBox(Vector3(x + 0.8f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
        Object *other = b->GetObjectA();
        switch (c.joint) {
        case DYNController::kJointTypeBall:
            ASSERT_TRUE(a->CreateBallJoint(1, other));
            break;
        case DYNController::kJointTypeHinge:
            ASSERT_TRUE(a->CreateHingeJoint(1, other));
            break;
        case DYNController::kJointTypeHinge2:
            ASSERT_TRUE(a->CreateHinge2Joint(1, other));
            break;
        case DYNController::kJointTypeSlider:
            ASSERT_TRUE(a->CreateSliderJoint(1, other));
            break;
        case DYNController::kJointTypeUniversal:
            ASSERT_TRUE(a->CreateUniversalJoint(1, other));
            break;
        }
        pScene->RunOneFrame(Manager().GetFixedTimeStep(), Scene::kAnyFrame);
        EXPECT_EQ(a->GetLastCollisionContactCount() > 0, c.contacts) << int(c.joint);
        EXPECT_EQ(b->GetLastCollisionContactCount() > 0, c.contacts) << int(c.joint);
        if (c.joint != 0) {
            ASSERT_NE(a->GetJoint(1)->pODEJoint, nullptr);
            EXPECT_EQ(dJointGetBody(a->GetJoint(1)->pODEJoint, 1), b->GetODEBody());
        }
        if (c.contacts) {
            // Each side sees the other object, with opposite normals.
            EXPECT_EQ(a->GetLastCollisionContactAt(0).pOther, b->GetObjectA());
            EXPECT_EQ(b->GetLastCollisionContactAt(0).pOther, a->GetObjectA());
            Vector3 const na = a->GetLastCollisionContactAt(0).vNormal;
            Vector3 const nb = b->GetLastCollisionContactAt(0).vNormal;
            EXPECT_NEAR(na.x + nb.x, 0.0f, 1e-5f);
        }
        x += 10.0f;
    }
}

TEST_F(SceneDynamics, AHinge2WheelTurnsWithItsMotor)
{
    Manager().SetGlobalGravity(Vector3(0.0f, 0.0f, 0.0f));
    DYNController *chassis = AddBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.5f, 1.0f), 50.0f);
    chassis->SetKinematic(true);
    DYNController *wheel = AddSphere(Vector3(1.5f, 0.0f, 0.0f), 0.4f, 1.0f);
    ASSERT_TRUE(chassis->CreateHinge2Joint(7, wheel->GetObjectA()));
    chassis->SetHinge2JointAnchor(7, Vector3(1.5f, 0.0f, 0.0f));
    chassis->SetHinge2JointAxis1AngleLimitMin(7, 0.0f);
    chassis->SetHinge2JointAxis1AngleLimitMax(7, 0.0f);
    chassis->SetHinge2JointAxis2MotorTargetSpeed(7, 6.0f);
    chassis->SetHinge2JointAxis2MotorPower(7, 50.0f);
    for (int frame = 0; frame < 60; ++frame)
        pScene->RunOneFrame(1.0f / 60.0f, frame);
    ASSERT_NE(chassis->GetJoint(7)->pODEJoint, nullptr);
    EXPECT_NEAR(std::fabs(wheel->GetAngularVelocity().x), 6.0f, 0.05f);
    EXPECT_NEAR(wheel->GetAngularVelocity().y, 0.0f, 0.05f);
    // The wheel stays on its anchor.
    Vector3 const at = wheel->GetObjectA()->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    EXPECT_NEAR(at.x, 1.5f, 0.01f);
    EXPECT_NEAR(at.y, 0.0f, 0.01f);

    // The wheel leaves the scene: the chassis drops the joint at once (and
    // with it the wheel, which nothing else holds) and goes on stepping.
    Object *wheelObject = wheel->GetObjectA();
    EXPECT_EQ(wheelObject->GetRefCount(), 2);
    pScene->RemoveObject(wheelObject, false);
    EXPECT_EQ(chassis->GetJointCount(), 0u);
    for (int frame = 60; frame < 70; ++frame)
        pScene->RunOneFrame(1.0f / 60.0f, frame);
    EXPECT_FALSE(chassis->CreateHingeJoint(8, chassis->GetObjectA()));
}

TEST_F(SceneDynamics, SettingsClampAndGravityReachesTheWorld)
{
    struct Case
    {
        uint32_t asked, stored;
    } const iterations[] = {{0, 1}, {1, 1}, {10, 10}, {100, 100}, {500, 100}};
    for (Case const &c : iterations) {
        Manager().SetIterationsPerStep(c.asked);
        EXPECT_EQ(Manager().GetIterationsPerStep(), c.stored) << c.asked;
    }
    // Setting the stored gravity leaves the world as it is.
    dWorldSetGravity(Manager().GetODEWorld(), 0.0, -1.0, 0.0);
    Manager().SetGlobalGravity(Vector3(0.0f, -9.81f, 0.0f));
    dVector3 gravity;
    dWorldGetGravity(Manager().GetODEWorld(), gravity);
    EXPECT_EQ(gravity[1], -1.0);
    Manager().SetGlobalGravity(Vector3(1.0f, 2.0f, 3.0f));
    dWorldGetGravity(Manager().GetODEWorld(), gravity);
    EXPECT_EQ(gravity[2], 3.0);
    Manager().SetFixedTimeStep(0.02f);
    Manager().Reinit();
    EXPECT_EQ(Manager().GetGlobalGravity().y, -9.81f);
    EXPECT_FLOAT_EQ(Manager().GetFixedTimeStep(), 1.0f / 120.0f);
    EXPECT_EQ(Manager().GetIterationsPerStep(), 10u);
    dWorldGetGravity(Manager().GetODEWorld(), gravity);
    EXPECT_NEAR(gravity[1], -9.81, 1e-6);
    EXPECT_EQ(gravity[0], 0.0);
}

TEST_F(SceneDynamics, TheLibrarysMemoryAndConfigurationGoThroughTheEngine)
{
    uint32_t const count = Memory::GetAllocCount();
    uint32_t const size = Memory::GetAllocSize();
    dWorldID world = dWorldCreate();
    dBodyID body = dBodyCreate(world);
    EXPECT_GT(Memory::GetAllocCount(), count);
    EXPECT_GT(Memory::GetAllocSize(), size);
    dBodyDestroy(body);
    dWorldDestroy(world);
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);

    // The library cannot live with a failed allocation: refused blocks come
    // from the C heap, uncounted, and go back there.
    Memory::FailAllocations(1000, 0);
    world = dWorldCreate();
    ASSERT_NE(world, nullptr);
    body = dBodyCreate(world);
    Memory::FailAllocations(0, 0);
    dBodyDestroy(body);
    dWorldDestroy(world);
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);

    TestSupport::LogLineRecorder::Start();
    SceneDynamicsManager::PrintODEConfiguration();
    TestSupport::LogLineRecorder::Stop();
    auto const &lines = TestSupport::LogLineRecorder::Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ODE Configuration :");
    EXPECT_EQ(lines[1].text, "ODE");
    std::string words;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].category, 1);
        words += (i > 1 ? " " : "") + lines[i].text;
    }
    EXPECT_EQ(words, dGetConfiguration());

    // The library's warnings reach the log, not standard error.
    TestSupport::LogLineRecorder::Start();
    dMessage(2, "zero length vector in %s", "dRFrom2Axes()");
    TestSupport::LogLineRecorder::Stop();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'W');
    EXPECT_EQ(lines[0].text, "ODE message 2: zero length vector in dRFrom2Axes()");
}

TEST_F(SceneDynamics, RayCastsFindTheNearerEnabledColliderAndItsSurface)
{
    // The far floor is listed first, so the nearer one must win on distance.
    Object *far = AddCollider({FakeMeshSource::Square(5.0f, 0.0f, 7)});
    Object *near = AddCollider({FakeMeshSource::Square(5.0f, 2.0f, 9)});
    Ray3 const down(Vector3(0.5f, 5.0f, 0.5f), Vector3(0.5f, -5.0f, 0.5f));

    Object *hit = nullptr;
    Vector3 point, normal;
    float distance = -1.0f;
    unsigned char surface = 0;
    ASSERT_TRUE(Manager().LaunchRayOnObjectStaticGeom(down, hit, point, normal, distance, surface));
    EXPECT_EQ(hit, near);
    EXPECT_NEAR(point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(distance, 3.0f, 1e-4f);
    EXPECT_EQ(surface, 9);

    // Searching for the far floor's surface passes over the near one.
    ASSERT_TRUE(Manager().LaunchRayOnObjectStaticGeomWithSurfaceID(down, hit, point, normal, distance, 7));
    EXPECT_EQ(hit, far);
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    // A surface no material carries: no hit, but the distance is the length.
    distance = -1.0f;
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeomWithSurfaceID(down, hit, point, normal, distance, 200));
    EXPECT_NEAR(distance, 10.0f, 1e-4f);

    // A disabled collider is passed over, by every cast.
    near->GetColliderAttributes()->SetAlwaysDisabled(true);
    ASSERT_TRUE(Manager().LaunchRayOnObjectStaticGeom(down, hit, point, normal, distance, surface));
    EXPECT_EQ(hit, far);
    EXPECT_EQ(surface, 7);
    Vector3 fast;
    ASSERT_TRUE(Manager().LaunchRayOnObjectStaticGeomFast(Vector3(0.5f, 5.0f, 0.5f),
                                                          Vector3(0.0f, -1.0f, 0.0f), 10.0f, fast));
    EXPECT_NEAR(fast.y, 0.0f, 1e-4f);
    // Pointing away from the floors, or stopping short of the far one, the
    // fast cast finds nothing.
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeomFast(Vector3(0.5f, 5.0f, 0.5f),
                                                           Vector3(0.0f, 1.0f, 0.0f), 10.0f, fast));
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeomFast(Vector3(0.5f, 5.0f, 0.5f),
                                                           Vector3(0.0f, -1.0f, 0.0f), 4.0f, fast));

    // A ray too short to test leaves the outputs alone.
    distance = 42.0f;
    Ray3 const tiny(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0000005f, 0.0f));
    EXPECT_FALSE(Manager().LaunchRayOnObjectStaticGeom(tiny, hit, point, normal, distance, surface));
    EXPECT_EQ(distance, 42.0f);
}

// The same world built and stepped with the library alone, as the scene is
// documented to do it: same contact surface, damping applied to velocities
// kept in single precision, bodies and the floor turned by (-w, x, y, z).
struct LibraryOnlyWorld
{
    dWorldID world = dWorldCreate();
    dSpaceID space = dHashSpaceCreate(nullptr);
    dJointGroupID contacts = dJointGroupCreate(0);
    dTriMeshDataID floor = dGeomTriMeshDataCreate();
    std::vector<float> floorVertices;
    std::vector<uint32_t> floorIndices;
    std::vector<dBodyID> bodies;
    std::vector<float> damping;

    LibraryOnlyWorld()
    {
        dWorldSetContactSurfaceLayer(world, 0.001);
        dWorldSetGravity(world, 0.0, -9.81, 0.0);
        dWorldSetQuickStepNumIterations(world, 10);
        floorVertices = {-20, 0, -20, 20, 0, -20, 20, 0, 20, -20, 0, 20};
        floorIndices = {0, 2, 1, 0, 3, 2};
        dGeomTriMeshDataBuildSingle(floor, floorVertices.data(), 12, 4, floorIndices.data(), 6, 12);
        dGeomID geom = dCreateTriMesh(space, floor, nullptr, nullptr, nullptr);
        dQuaternion const turned = {-1.0, 0.0, 0.0, 0.0};
        dGeomSetPosition(geom, 0.0, 0.0, 0.0);
        dGeomSetQuaternion(geom, turned);
    }
    ~LibraryOnlyWorld()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dGeomTriMeshDataDestroy(floor);
        dWorldDestroy(world);
    }
    dBodyID AddSphere(float x, float y, float z, float radius, float mass, float dampingPerSecond)
    {
        dBodyID body = dBodyCreate(world);
        dMass m;
        dMassSetSphereTotal(&m, mass, radius);
        dBodySetMass(body, &m);
        dBodySetMaxAngularSpeed(body, 999.0);
        dBodySetPosition(body, x, y, z);
        dQuaternion const turned = {-1.0, 0.0, 0.0, 0.0};
        dBodySetQuaternion(body, turned);
        dGeomSetBody(dCreateSphere(space, radius), body);
        bodies.push_back(body);
        damping.push_back(dampingPerSecond);
        return body;
    }
    static void Near(void *data, dGeomID o1, dGeomID o2)
    {
        auto *self = static_cast<LibraryOnlyWorld *>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        dContact contact[16];
        int const n = dCollide(o1, o2, 16, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            contact[i].surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1;
            contact[i].surface.mu = 1.0;
            contact[i].surface.mu2 = 0.0;
            contact[i].surface.bounce = 0.0;
            contact[i].surface.bounce_vel = 0.0;
            contact[i].surface.soft_cfm = double(0.00001f);
            dJointAttach(dJointCreateContact(self->world, self->contacts, &contact[i]), b1, b2);
        }
    }
    void Step(float step)
    {
        dSpaceCollide(space, this, Near);
        dWorldQuickStep(world, step);
        dJointGroupEmpty(contacts);
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (damping[i] == 0.0f)
                continue;
            float const keep = 1.0f - damping[i] * step;
            dReal const *v = dBodyGetLinearVel(bodies[i]);
            dBodySetLinearVel(bodies[i], float(v[0]) * keep, float(v[1]) * keep, float(v[2]) * keep);
            dReal const *w = dBodyGetAngularVel(bodies[i]);
            dBodySetAngularVel(bodies[i], float(w[0]) * keep, float(w[1]) * keep, float(w[2]) * keep);
        }
    }
};

TEST_F(SceneDynamics, BodiesMoveExactlyAsTheSameWorldSteppedByTheLibraryAlone)
{
    AddCollider({FakeMeshSource::Square(20.0f, 0.0f)});
    LibraryOnlyWorld bare;
    // One at rest, one thrown and damped, one heavier and spinning, so that
    // it rolls away on the floor's friction.
    DYNController *resting = AddSphere(Vector3(0.0f, 0.5f, 0.0f), 0.5f);
    DYNController *thrown = AddSphere(Vector3(3.0f, 2.0f, 0.0f), 0.5f);
    thrown->SetLinearVelocity(Vector3(1.0f, 0.0f, 0.5f));
    thrown->SetLinearDamping(0.01f, 0.01f, 0.01f);
    thrown->SetAngularDamping(0.01f, 0.01f, 0.01f);
    DYNController *spinning = AddSphere(Vector3(-3.0f, 1.0f, 2.0f), 0.4f, 2.0f);
    spinning->SetAngularVelocity(Vector3(0.0f, 0.0f, 5.0f));
    DYNController *const scene[] = {resting, thrown, spinning};
    bare.AddSphere(0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f);
    bare.AddSphere(3.0f, 2.0f, 0.0f, 0.5f, 1.0f, 0.01f);
    bare.AddSphere(-3.0f, 1.0f, 2.0f, 0.4f, 2.0f, 0.0f);
    dBodySetLinearVel(bare.bodies[1], 1.0, 0.0, 0.5);
    dBodySetAngularVel(bare.bodies[2], 0.0, 0.0, 5.0);

    // A frame of exactly one sub-step places each object on its body's
    // state before that step.
    float const step = Manager().GetFixedTimeStep();
    std::vector<Vector3> before = {Vector3(0.0f, 0.5f, 0.0f), Vector3(3.0f, 2.0f, 0.0f),
                                   Vector3(-3.0f, 1.0f, 2.0f)};
    for (int frame = 0; frame < 90; ++frame) {
        // The quick-step solver shuffles its constraints with the library's
        // one random sequence: both worlds draw the same numbers.
        unsigned long const seed = dRandGetSeed();
        pScene->RunOneFrame(step, uint32_t(frame));
        dRandSetSeed(seed);
        bare.Step(step);
        for (size_t i = 0; i < 3; ++i) {
            dReal const *expected = dBodyGetPosition(bare.bodies[i]);
            dReal const *got = dBodyGetPosition(scene[i]->GetODEBody());
            ASSERT_EQ(got[0], expected[0]) << "body " << i << " frame " << frame;
            ASSERT_EQ(got[1], expected[1]) << "body " << i << " frame " << frame;
            ASSERT_EQ(got[2], expected[2]) << "body " << i << " frame " << frame;
            Transform const &placed = scene[i]->GetObjectA()->GetTransform();
            Vector3 const at = placed.GetTranslation(Transform::kSpaceGlobal);
            ASSERT_EQ(at.x, before[i].x) << "object " << i << " frame " << frame;
            ASSERT_EQ(at.y, before[i].y) << "object " << i << " frame " << frame;
            ASSERT_EQ(at.z, before[i].z) << "object " << i << " frame " << frame;
            // The drawing matrices agree with the pose: the inverse brings
            // the object's own position back to the origin.
            Matrix44 const &global = placed.GetGlobalMatrix();
            ASSERT_EQ(global.m[12], at.x);
            ASSERT_EQ(global.m[13], at.y);
            ASSERT_EQ(global.m[14], at.z);
            Vector3 const origin = placed.GetGlobalMatrixInv().TransformVector34(at);
            ASSERT_NEAR(origin.Length(), 0.0f, 1e-5f) << "object " << i << " frame " << frame;
            before[i] = Vector3(float(expected[0]), float(expected[1]), float(expected[2]));
        }
    }
    // The spinning ball rolled (its pose turned, its place moved along -x)
    // and the thrown one came down and slid on.
    dReal const *q = dBodyGetQuaternion(spinning->GetODEBody());
    EXPECT_GT(std::fabs(q[3]), 0.1);
    EXPECT_LT(before[2].x, -3.1f);
    EXPECT_NEAR(before[1].y, 0.5f, 0.01f);
    EXPECT_GT(before[1].x, 3.5f);
}

TEST_F(SceneDynamics, AMassChangedAloneReachesTheBodyAndAControllerWithoutBodyStillSteps)
{
    AddCollider({FakeMeshSource::Square(20.0f, 0.0f)});
    DYNController *ball = AddSphere(Vector3(2.0f, 0.5f, 0.0f), 0.5f);
    // Dynamics asked for, but no shape: nothing to build, nothing to move.
    DYNController *shapeless = AddBodyObject(Vector3(-2.0f, 1.0f, 0.0f))->GetDYNController();
    for (int frame = 0; frame < 3; ++frame)
        pScene->RunOneFrame(0.01f, uint32_t(frame));
    ball->SetMass(5.0f);
    pScene->RunOneFrame(0.01f, 3);
    dMass mass;
    dBodyGetMass(ball->GetODEBody(), &mass);
    EXPECT_EQ(mass.mass, 5.0);
    EXPECT_FALSE(shapeless->HasBody());
    EXPECT_EQ(GlobalY(shapeless), 1.0f);
}

} // namespace
} // namespace Tovarin::EngineCore::DynamicsTest
