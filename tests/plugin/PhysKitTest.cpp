#include "platform/physkit/CarTemplate.h"
#include "platform/physkit/CollisionObjectAABBMesh.h"
#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace PhysKitTests {

using namespace PK;

// A square of ground at height y, x and z from -half to half, as one polygon.
void AddGround(CollisionObjectAABBMesh &mesh, float y, float half, uint32_t attribute)
{
    uint16_t const base = static_cast<uint16_t>(mesh.GetVertices().size());
    mesh.AddVertex({-half, y, -half});
    mesh.AddVertex({-half, y, half});
    mesh.AddVertex({half, y, half});
    mesh.AddVertex({half, y, -half});
    uint16_t const quad[] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
    ASSERT_TRUE(mesh.AddPolygon(quad, 4, attribute));
}

TEST(PhysKitMesh, PolygonsAreCheckedAndDegenerateOnesDropped)
{
    CollisionObjectAABBMesh mesh;
    for (int i = 0; i < 4; ++i)
        mesh.AddVertex({float(i), 0.0f, float(i * i)});
    mesh.AddVertex({0.0f, 0.0f, 0.0f}); // same place as vertex 0
    uint16_t const triangle[] = {0, 1, 2};
    uint16_t const quad[] = {0, 1, 2, 3};   // on a parabola: a real quad
    uint16_t const collapsed[] = {0, 4, 1}; // two vertices at one place and a third: a line
    uint16_t const outside[] = {0, 1, 5};   // index 5 is past the five vertices
    uint16_t sides32[32] = {};
    EXPECT_FALSE(mesh.AddPolygon(triangle, 2, 1));
    EXPECT_FALSE(mesh.AddPolygon(sides32, 32, 1));
    EXPECT_FALSE(mesh.AddPolygon(outside, 3, 1));
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
    EXPECT_TRUE(mesh.AddPolygon(collapsed, 3, 1));
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
    EXPECT_TRUE(mesh.AddPolygon(triangle, 3, 0xf1234567));
    EXPECT_TRUE(mesh.AddPolygon(quad, 4, 2));
    ASSERT_EQ(mesh.GetTriangleCount(), 3u);
    EXPECT_EQ(mesh.GetTriangleAttribute(0), 0x01234567u); // 28 bits kept
    EXPECT_EQ(mesh.GetTriangleAttribute(2), 2u);
    std::vector<uint32_t> const fan = {0, 1, 2, 0, 1, 2, 0, 2, 3};
    EXPECT_EQ(mesh.GetTriangles(), fan);
}

TEST(PhysKitWorld, SegmentTestHitsTheNearestStaticMeshAndIgnoresBodies)
{
    World world;
    CollisionObjectAABBMesh mesh;
    AddGround(mesh, 0.0f, 50.0f, 1);
    AddGround(mesh, -3.0f, 50.0f, 2);
    StaticObject ground(&mesh);
    ASSERT_TRUE(ground.AddToWorld());
    // A body's box between the start and the ground.
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.SetFrame({}, {2.0f, 5.0f, 3.0f});
    body.AddToWorld(true);

    World::SegmentHit hit;
    ASSERT_TRUE(world.SegmentTest({2.0f, 10.0f, 3.0f}, {2.0f, -10.0f, 3.0f}, hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4);
    EXPECT_NEAR(hit.point.x, 2.0f, 1e-4);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4);
    EXPECT_NEAR(hit.point.z, 3.0f, 1e-4);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4);
    // From below, the normal still faces the start.
    ASSERT_TRUE(world.SegmentTest({2.0f, -1.0f, 3.0f}, {2.0f, 1.0f, 3.0f}, hit));
    EXPECT_NEAR(hit.distance, 1.0f, 1e-4);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4);
    // Too short to reach, or beside the mesh.
    EXPECT_FALSE(world.SegmentTest({2.0f, 10.0f, 3.0f}, {2.0f, 0.5f, 3.0f}, hit));
    EXPECT_FALSE(world.SegmentTest({60.0f, 10.0f, 3.0f}, {60.0f, -10.0f, 3.0f}, hit));
    // A mesh of dropped polygons has nothing to add.
    CollisionObjectAABBMesh empty;
    empty.AddVertex({0, 0, 0});
    StaticObject nothing(&empty);
    EXPECT_FALSE(nothing.AddToWorld());
    ground.RemoveFromWorld();
    EXPECT_FALSE(world.SegmentTest({2.0f, 10.0f, 3.0f}, {2.0f, -10.0f, 3.0f}, hit));
}

TEST(PhysKitBody, GroupCategoryAndMaskDecideCollisions)
{
    struct Case
    {
        uint32_t groupA, categoryA, maskA, flagsA;
        uint32_t groupB, categoryB, maskB, flagsB;
        bool collide;
    };
    Case const cases[] = {
        {1, 1, 2, 0, 1, 2, 0, 0, false}, // A's mask holds B's category
        {1, 1, 0, 0, 1, 2, 1, 0, false}, // B's mask holds A's category
        {1, 1, 2, 0, 2, 2, 1, 0, true},  // other groups always collide
        {1, 1, 4, 0, 1, 2, 4, 0, true},  // neither mask holds the other's category
        {0, 0, 0, 0, 0, 0, 0, 0, true},  // empty filters
        {1, 1, 0, 1, 2, 2, 0, 0, false}, // A's collisions off
        {1, 1, 0, 0, 2, 2, 0, 1, false}, // B's collisions off
        {1, 1, 0, 2, 2, 2, 0, 2, true},  // the impulse flag does not filter
    };
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    for (Case const &c : cases) {
        DynamicObject a, b;
        ASSERT_TRUE(a.Initialise(&box));
        ASSERT_TRUE(b.Initialise(&box));
        a.SetCollisionFilter(c.groupA, c.categoryA, c.maskA);
        a.SetFlags(c.flagsA);
        b.SetCollisionFilter(c.groupB, c.categoryB, c.maskB);
        b.SetFlags(c.flagsB);
        EXPECT_EQ(a.CollidesWith(&b), c.collide) << &c - cases;
        EXPECT_EQ(b.CollidesWith(&a), c.collide) << &c - cases;
        EXPECT_EQ(a.CollidesWith(nullptr), c.flagsA != 1) << &c - cases;
    }
}

TEST(PhysKitBody, FilteredBoxesPassThroughEachOther)
{
    for (bool filtered : {false, true}) {
        World world;
        CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
        DynamicObject a, b;
        ASSERT_TRUE(a.Initialise(&box));
        ASSERT_TRUE(b.Initialise(&box));
        a.SetCollisionFilter(1, 1, filtered ? 1 : 0);
        b.SetCollisionFilter(1, 1, 0);
        a.SetFrame({}, {0, 100, 0});
        b.SetFrame({}, {1.5f, 100, 0});
        a.AddToWorld(true);
        b.AddToWorld(true);
        world.Step(1.0f / 60.0f);
        EXPECT_EQ(a.GetContacts().empty(), filtered);
        EXPECT_EQ(b.GetContacts().empty(), filtered);
        // A body's contacts are those of the last step: apart, the boxes have none.
        b.SetFrame({}, {50, 100, 0});
        world.Step(1.0f / 60.0f);
        EXPECT_TRUE(a.GetContacts().empty()) << filtered;
        EXPECT_TRUE(b.GetContacts().empty()) << filtered;
    }
}

TEST(PhysKitBody, UpdateAddsGravityCapsSpeedsAndDampsSpin)
{
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.AddToWorld(true);
    struct Case
    {
        Vector3 v, w;
        bool damping;
        Vector3 expectV, expectW;
    };
    float const g = -14.715f * 0.5f;
    Case const cases[] = {
        {{1, 2, 3}, {0, 10, 0}, true, {1, 2 + g, 3}, {0, 9.98f, 0}},
        {{1, 2, 3}, {0, 10, 0}, false, {1, 2 + g, 3}, {0, 10, 0}},
        // The cap shortens the whole vector, gravity included (a third of it here).
        {{0, 0, 300000}, {0, 0, 80}, false, {0, g / 3.0f, 100000}, {0, 0, 50}},
        {{0, 0, 300000}, {30, 0, 40}, true, {0, g / 3.0f, 100000}, {29.94f, 0, 39.92f}},
    };
    for (Case const &c : cases) {
        body.SetLinearVelocity(c.v);
        body.SetAngularVelocity(c.w);
        body.SetAngularDampingEnabled(c.damping);
        body.Update(0.5f);
        Vector3 const v = body.GetLinearVelocity(), w = body.GetAngularVelocity();
        EXPECT_NEAR(v.x, c.expectV.x, 1e-2) << &c - cases;
        EXPECT_NEAR(v.y, c.expectV.y, 1e-2) << &c - cases;
        EXPECT_NEAR(v.z, c.expectV.z, 1e-2) << &c - cases;
        EXPECT_NEAR(w.x, c.expectW.x, 1e-3) << &c - cases;
        EXPECT_NEAR(w.y, c.expectW.y, 1e-3) << &c - cases;
        EXPECT_NEAR(w.z, c.expectW.z, 1e-3) << &c - cases;
    }
}

struct CallbackLog
{
    std::vector<World::ContactRecord> records;
    bool accept = true;
};

bool RecordContact(World::ContactRecord const &record, void *user)
{
    auto *log = static_cast<CallbackLog *>(user);
    log->records.push_back(record);
    return log->accept;
}

TEST(PhysKitBody, SuspensionLinesRecordTheirNearestHit)
{
    for (bool accept : {true, false}) {
        World world;
        CallbackLog log;
        log.accept = accept;
        world.SetCollisionCallback(&RecordContact, &log);
        CollisionObjectAABBMesh mesh;
        AddGround(mesh, 0.0f, 50.0f, 0x8000007);
        StaticObject ground(&mesh);
        ASSERT_TRUE(ground.AddToWorld());
        CarTemplate car;
        car.SetBox({0, 0, 0}, {1, 0.25f, 2});
        // Wheel 1 is the one long enough to reach the ground 3 units down.
        car.AddWheel({{1, 0, 1}, {1, -2, 1}, 0.3f});
        car.AddWheel({{-1, 0, 1}, {-1, -4, 1}, 0.3f});
        DynamicObject body;
        ASSERT_TRUE(body.Initialise(&car.GetCollisionObject()));
        body.SetMass(car.GetMass());
        // Turned half a turn about Y: body x is world -x.
        body.SetFrame({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {5, 3, 0});
        body.AddToWorld(true);
        world.Step(1.0f / 60.0f);
        ASSERT_EQ(body.GetLineCount(), 2);
        EXPECT_EQ(body.GetLineContact(0).fraction, -1.0f);
        DynamicObject::LineContact const &hit = body.GetLineContact(1);
        if (!accept) {
            EXPECT_EQ(hit.fraction, -1.0f);
            continue;
        }
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].bodyA, &body);
        EXPECT_EQ(log.records[0].bodyB, nullptr);
        EXPECT_EQ(log.records[0].attributeA, 1u);
        EXPECT_EQ(log.records[0].attributeB, 0x8000007u);
        // The line started at world y 3, the step's gravity had not moved the body yet.
        EXPECT_NEAR(hit.fraction, 0.75f, 1e-4);
        EXPECT_NEAR(hit.point.x, -1.0f, 1e-4);
        EXPECT_NEAR(hit.point.y, -3.0f, 1e-3);
        EXPECT_NEAR(hit.point.z, 1.0f, 1e-4);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4);
        EXPECT_EQ(hit.other, nullptr);
        body.ClearLineContacts();
        EXPECT_EQ(body.GetLineContact(1).fraction, -1.0f);
        // A record for a line the body does not have is ignored.
        body.RecordLineContact(2, {0.5f, {}, {}, nullptr});
        body.RecordLineContact(-1, {0.5f, {}, {}, nullptr});
    }
}

TEST(PhysKitBody, ImpulseAtTheCentreMovesWithoutTurning)
{
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.SetMass(10.0f);
    body.SetFrame({}, {0, 50, 0});
    body.ApplyImpulse({20, 0, 0}, {0, 50, 0});
    EXPECT_NEAR(body.GetLinearVelocity().x, 2.0f, 1e-5);
    EXPECT_NEAR(Length(body.GetAngularVelocity()), 0.0f, 1e-6);
    // A unit cube of mass 10 (side 2): I = 10 * (4 + 4) / 12; an impulse of
    // 20 at arm 1 along y about z gives w.z = -20 / I.
    body.ApplyImpulse({20, 0, 0}, {0, 51, 0});
    EXPECT_NEAR(body.GetAngularVelocity().z, -20.0f / (80.0f / 12.0f), 1e-4);
}

TEST(PhysKitBody, ImpulseOnATurnedBoxFollowsItsWorldInertia)
{
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 2, 3});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.SetMass(12.0f);
    // Turned about z by 45 degrees and about x by 30 degrees: the world
    // inertia has off-diagonal terms.
    float const c = std::sqrt(0.5f), ca = std::cos(0.5236f), sa = std::sin(0.5236f);
    Matrix3 const r{{c, c * ca, c * sa}, {-c, c * ca, c * sa}, {0, -sa, ca}};
    body.SetFrame(r, {0, 0, 0});
    Vector3 const impulse{0.3f, -0.2f, 1.0f}, point{1.0f, 0.5f, -0.25f};
    body.ApplyImpulse(impulse, point);
    // A box of sides 2, 4, 6 and mass 12: I = m (b^2 + c^2) / 12 per axis.
    float const bodyInertia[3] = {16 + 36, 4 + 36, 4 + 16};
    Vector3 const axes[3] = {r.x, r.y, r.z};
    Vector3 const w = body.GetAngularVelocity();
    // I_world w = sum over the body axes a of I_a (a . w) a must give r x J.
    Vector3 applied;
    for (int k = 0; k < 3; ++k)
        applied = applied + axes[k] * (bodyInertia[k] * Dot(axes[k], w));
    Vector3 const torque = Cross(point, impulse);
    EXPECT_NEAR(applied.x, torque.x, 1e-3);
    EXPECT_NEAR(applied.y, torque.y, 1e-3);
    EXPECT_NEAR(applied.z, torque.z, 1e-3);
    EXPECT_NEAR(body.GetLinearVelocity().z, 1.0f / 12.0f, 1e-6);
}

TEST(PhysKitBody, CentreOfMassOffsetKeepsTheOrigin)
{
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.SetFrame({{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {1, 2, 3});
    body.MoveCentreOfMass({0, -0.5f, 1});
    Vector3 const p = body.GetPosition();
    EXPECT_NEAR(p.x, 1.0f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    EXPECT_NEAR(p.z, 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(body.GetCentreOfMassOffset().z, 1.0f);
}

TEST(PhysKitBody, RestingBodiesAreNotUpdated)
{
    World world;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&box));
    body.SetFrame({}, {0, 100, 0});
    body.SetLinearVelocity({1, 2, 3});
    body.AddToWorld(false);
    EXPECT_EQ(Length(body.GetLinearVelocity()), 0.0f);
    world.Step(0.1f);
    EXPECT_FALSE(body.IsAwake());
    EXPECT_EQ(body.GetLinearVelocity().y, 0.0f);
    body.Wake();
    world.Step(0.1f);
    EXPECT_NEAR(body.GetLinearVelocity().y, -1.4715f, 1e-5);
    body.PutToRest();
    EXPECT_EQ(body.GetLinearVelocity().y, 0.0f);
    body.RemoveFromWorld();
    body.Wake();
    EXPECT_FALSE(body.IsAwake());
}

} // namespace PhysKitTests
