/*
 * Feeds bodies, worlds, meshes and car templates numbers that are NaN, infinite, zero, negative or
 * too large, and checks that the kit refuses the unusable ones with a warning and keeps running.
 * The fixture sends the kit's warnings to one shared list; OneWarning reads and empties it, so a
 * warning left unread counts against the next check. Tests of a running world compare against a
 * reference run of 60 steps in a scene of two boxes, where a refused call must leave no trace.
 * They therefore have to keep the same total of 60 steps as the reference. The last tests cover
 * shapes, step lengths, segment tests, static meshes and car templates.
 */
#include "platform/physkit/CarTemplate.h"
#include "platform/physkit/CollisionObjectAABBMesh.h"
#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/Limits.h"
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/Warning.h"
#include "platform/physkit/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Values ODE cannot take, through every door of the kit. Without the kit's
// checks ODE stops the process, which fails the whole test program.
namespace PhysKitLimitsTests {

using namespace PK;

float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInf = std::numeric_limits<float>::infinity();
float const kStep = 1.0f / 60.0f;

// The hook is a plain function that gets no user data, so the list has to be reachable without an
// object. It outlives each test.
std::vector<std::string> &Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

// Copies the text into a string, so the pointer need not stay valid after the hook returns.
void RecordWarning(char const *line) { Warnings().push_back(line); }

// The one warning logged since the last call contains every part; cleared.
::testing::AssertionResult OneWarning(std::vector<std::string> const &parts)
{
    std::vector<std::string> warnings;
    // Empties the shared list before anything is checked, so a failure here does not spill over
    // into the next case.
    warnings.swap(Warnings());
    // No warning is as wrong as two. The failure message lists what was logged instead.
    if (warnings.size() != 1) {
        std::string all;
        for (std::string const &w : warnings)
            all += "\n  " + w;
        return ::testing::AssertionFailure() << warnings.size() << " warnings:" << all;
    }
    // Each part is searched for from the start of the line, so the parts may stand in any order
    // and may overlap.
    for (std::string const &part : parts)
        if (warnings[0].find(part) == std::string::npos)
            return ::testing::AssertionFailure() << "'" << warnings[0] << "' lacks '" << part << "'";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePlace(Vector3 a, Vector3 b, float tolerance)
{
    // A NaN on either side makes its comparison false and so reports a failure. With a tolerance
    // of 0 the coordinates must be equal.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

class PhysKitLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is static, so warnings that an earlier test left behind must go before this one
        // starts counting.
        Warnings().clear();
        SetWarningHook(&RecordWarning);
    }
    void TearDown() override { SetWarningHook(nullptr); }
};

// A ground of half size 100 at height 0 and two unit boxes above it, 20
// apart: "bad", dropped from rest at x = -10, and "other", sliding along x
// from x = 10. They never meet.
struct TwoBoxes
{
    // Members are destroyed in reverse order: the bodies go first, then the box shape they point
    // to, the ground, its mesh and at last the world. Keep this order when adding members.
    World world;
    CollisionObjectAABBMesh mesh;
    StaticObject ground{&mesh};
    CollisionObjectConvex box{{0, 0, 0}, {1, 1, 1}};
    DynamicObject bad, other;

    TwoBoxes()
    {
        mesh.AddVertex({-100, 0, -100});
        mesh.AddVertex({-100, 0, 100});
        mesh.AddVertex({100, 0, 100});
        mesh.AddVertex({100, 0, -100});
        uint16_t const quad[] = {0, 1, 2, 3};
        // The corners run so that the first two edges, (0, 0, 200) and (200, 0, 0), have a cross
        // product pointing up along y.
        mesh.AddPolygon(quad, 4, 1);
        ground.AddToWorld();
        bad.SetName("bad");
        other.SetName("other");
        bad.Initialise(&box);
        other.Initialise(&box);
        // A box of half size 1 with its centre at 3 has 2 units to fall before it rests with its
        // centre at 1. At a gravity of 14.715 that takes about 31 steps.
        bad.SetFrame({}, {-10, 3, 0});
        other.SetFrame({}, {10, 3, 0});
        bad.AddToWorld(true);
        other.AddToWorld(true);
        other.SetLinearVelocity({2, 0, 0});
    }
    // Uses the same step length throughout, so two scenes that ran the same number of steps can be
    // compared.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(kStep);
    }
};

// Where both boxes are after 10 steps, a call (none here) and 50 more.
struct Places
{
    Vector3 bad, badVelocity, other;
};

// Builds a new scene for each call, so nothing one case does can reach the next. The call comes
// between the steps, never during one.
Places RunWith(std::function<void(DynamicObject &)> const &call)
{
    TwoBoxes scene;
    // After 10 steps the boxes have fallen about 14.715 * 55 / 3600 = 0.22 units and are still in
    // the air, so the call meets a moving body.
    scene.Run(10);
    // A std::function made from nullptr is empty and tests false; calling it would throw.
    if (call)
        call(scene.bad);
    scene.Run(50);
    return {scene.bad.GetPosition(), scene.bad.GetLinearVelocity(), scene.other.GetPosition()};
}

// Each case makes one bad call on the falling box and then runs on. Ending at the reference's
// place and velocity shows that the frame and velocities from before the call were still in use.
TEST_F(PhysKitLimits, ValuesThatAreNotFiniteAreRefusedAndThePreviousOnesStay)
{
    Places const reference = RunWith(nullptr);
    // A warning from the plain run would be counted against the first case below, so stop here if
    // there is one.
    ASSERT_TRUE(Warnings().empty());
    // The boxes fell onto the ground; the other one slid on.
    EXPECT_NEAR(reference.bad.y, 1.0f, 0.05f);
    // At 2 units a second for one second the box would go from 10 to 12; the looser bound leaves
    // room for slowing on the ground.
    EXPECT_GT(reference.other.x, 11.0f);
    struct Case
    {
        char const *what;
        std::function<void(DynamicObject &)> call;
        char const *warning;
    };
    // The three matrices fail in different ways: one NaN entry, two rows without a direction, and
    // finite rows that span too little.
    Matrix3 const nanRow{{kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Matrix3 const zeroRows{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    // Y is twice X, so taking away its part along X leaves (2, 0, 0) - 2 * (1, 0, 0) = 0, which
    // cannot be given length 1.
    Matrix3 const parallelRows{{1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
    Case const cases[] = {
        {"position NaN",
         [](DynamicObject &b) {
             b.SetFrame({}, {kNaN, 3, 0});
         },
         "frame"},
        {"position inf",
         [](DynamicObject &b) {
             b.SetFrame({}, {0, kInf, 0});
         },
         "frame"},
        {"position -inf",
         [](DynamicObject &b) {
             b.SetFrame({}, {0, 3, -kInf});
         },
         "frame"},
        {"rotation NaN",
         [&](DynamicObject &b) {
             // The position here is a usable one, so the refusal can come only from the rotation.
             b.SetFrame(nanRow, {-10, 3, 0});
         },
         "frame"},
        {"rotation of zero rows",
         [&](DynamicObject &b) {
             b.SetFrame(zeroRows, {-10, 3, 0});
         },
         "frame"},
        {"rotation of parallel rows",
         [&](DynamicObject &b) {
             b.SetFrame(parallelRows, {-10, 3, 0});
         },
         "frame"},
        {"linear velocity NaN",
         [](DynamicObject &b) {
             b.SetLinearVelocity({0, kNaN, 0});
         },
         "linear velocity"},
        {"linear velocity inf",
         [](DynamicObject &b) {
             b.SetLinearVelocity({kInf, 0, 0});
         },
         "linear velocity"},
        {"angular velocity NaN",
         [](DynamicObject &b) {
             b.SetAngularVelocity({kNaN, 0, 0});
         },
         "angular velocity"},
        {"angular velocity -inf",
         [](DynamicObject &b) {
             b.SetAngularVelocity({0, 0, -kInf});
         },
         "angular velocity"},
        {"mass NaN", [](DynamicObject &b) { b.SetMass(kNaN); }, "mass nan"},
        {"mass inf", [](DynamicObject &b) { b.SetMass(kInf); }, "mass inf"},
        {"mass 0", [](DynamicObject &b) { b.SetMass(0.0f); }, "mass 0"},
        {"mass -1", [](DynamicObject &b) { b.SetMass(-1.0f); }, "mass -1"},
        {"centre of mass NaN",
         [](DynamicObject &b) {
             b.MoveCentreOfMass({kNaN, 0, 0});
         },
         "centre of mass"},
        {"centre of mass past the range",
         [](DynamicObject &b) {
             // This value is finite, so a check for NaN and infinity alone would let it through;
             // the range has to be checked as well.
             b.MoveCentreOfMass({0, 2.0e7f, 0});
         },
         "centre of mass"},
        {"impulse NaN",
         [](DynamicObject &b) {
             b.ApplyImpulse({kNaN, 0, 0}, b.GetPosition());
         },
         "impulse"},
        {"impulse inf",
         [](DynamicObject &b) {
             b.ApplyImpulse({0, kInf, 0}, b.GetPosition());
         },
         "impulse"},
        {"impulse at a point NaN",
         [](DynamicObject &b) {
             // The impulse is sound but the point is not, and the turn is computed from both.
             b.ApplyImpulse({1, 0, 0}, {kNaN, 0, 0});
         },
         "impulse"},
        // Finite, but its turn about the centre overflows a float.
        {"impulse too large",
         [](DynamicObject &b) {
             // An arm of 2 along y times 3e38 along x gives a turn of 6e38 about z, past the
             // largest float of about 3.4e38.
             b.ApplyImpulse({3.0e38f, 0, 0}, b.GetPosition() + Vector3{0, 2, 0});
         },
         "impulse"},
    };
    for (Case const &c : cases) {
        Places const places = RunWith(c.call);
        // Comes before the next case's scene runs, because it also empties the list. The body's
        // name in the text shows which body was refused.
        EXPECT_TRUE(OneWarning({"Physics kit: bad: ", c.warning, "refused"})) << c.what;
        EXPECT_TRUE(SamePlace(places.bad, reference.bad, 1e-3f)) << c.what;
        EXPECT_TRUE(SamePlace(places.badVelocity, reference.badVelocity, 1e-3f)) << c.what;
        // The second box shares the world with the first, so a bad value that reached the solver
        // could show here too.
        EXPECT_TRUE(SamePlace(places.other, reference.other, 1e-3f)) << c.what;
    }
}

// A frame whose rows are usable but not orthonormal is corrected without a warning, unlike the
// rotations refused above.
TEST_F(PhysKitLimits, RotationRowsAreMadeOrthonormal)
{
    TwoBoxes scene;
    // Rows of a quarter turn about Y: X scaled by 3, Y leaning along X, Z
    // anything.
    scene.bad.SetFrame({{0, 0, -3}, {0, 1, -0.5f}, {7, 7, 7}}, {-10, 3, 0});
    Matrix3 const r = scene.bad.GetRotation();
    // X keeps its direction and is only scaled: (0, 0, -3) becomes (0, 0, -1).
    EXPECT_TRUE(SamePlace(r.x, {0, 0, -1}, 1e-6f));
    // Y loses its part along X: (0, 1, -0.5) - 0.5 * (0, 0, -1) = (0, 1, 0).
    EXPECT_TRUE(SamePlace(r.y, {0, 1, 0}, 1e-6f));
    // Z is the cross product of X and Y, (0, 0, -1) x (0, 1, 0) = (1, 0, 0), so the row of sevens
    // that was passed has no effect.
    EXPECT_TRUE(SamePlace(r.z, {1, 0, 0}, 1e-6f));
    EXPECT_TRUE(Warnings().empty());
}

// Finite values are not refused for being large. The speeds are cut down to their limits, and the
// body goes on moving.
TEST_F(PhysKitLimits, HugeVelocitiesAndMassesAreTakenAndCapped)
{
    TwoBoxes scene;
    // The square of 3e38 overflows a float, so a length taken as a plain float sum of squares
    // would be infinite and could not be used to scale the vector down.
    scene.bad.SetLinearVelocity({3.0e38f, 0, 0});
    scene.bad.SetAngularVelocity({0, 1.0e30f, 0});
    scene.bad.SetMass(3.0e38f);
    scene.Run(1);
    EXPECT_NEAR(Length(scene.bad.GetLinearVelocity()), 100000.0f, 1.0f);
    // Capped, then damped once.
    EXPECT_NEAR(Length(scene.bad.GetAngularVelocity()), 50.0f * 0.998f, 1e-3f);
    EXPECT_FALSE(scene.bad.IsStopped());
    EXPECT_TRUE(Warnings().empty());
}

// SetFrame takes any finite position, even one outside the range. The next step finds it, stops
// the body and logs the one warning.
TEST_F(PhysKitLimits, ABodyPlacedOutOfRangeIsStoppedBeforeTheStep)
{
    Places const reference = RunWith(nullptr);
    // One value just past the range, and two whose squares overflow a float.
    for (float x : {2.0e7f, 1.0e30f, 3.0e38f}) {
        TwoBoxes scene;
        // The 10, 1 and 49 steps add up to the 60 of the reference, which the comparison of the
        // other box needs.
        scene.Run(10);
        scene.bad.SetFrame({}, {x, 3, 0});
        EXPECT_TRUE(Warnings().empty()) << x;
        scene.Run(1);
        EXPECT_TRUE(OneWarning(
            {"Physics kit: bad: its centre of mass", "outside the kit's range", "the body is stopped"}))
            << x;
        EXPECT_TRUE(scene.bad.IsStopped()) << x;
        EXPECT_FALSE(scene.bad.IsAwake()) << x;
        // It stays where it was put, without velocity; no more warnings.
        scene.Run(49);
        // OneWarning emptied the list above, so this shows that a stopped body is not reported
        // again on later steps.
        EXPECT_TRUE(Warnings().empty()) << x;
        // Compared without a tolerance: the kit must not move the body or pull it back to the
        // bound.
        EXPECT_EQ(scene.bad.GetPosition().x, x);
        EXPECT_EQ(Length(scene.bad.GetLinearVelocity()), 0.0f);
        EXPECT_TRUE(SamePlace(scene.other.GetPosition(), reference.other, 1e-3f)) << x;
        // Waking a stopped body waits for a sound frame.
        scene.bad.Wake();
        EXPECT_FALSE(scene.bad.IsAwake());
        // A usable frame clears the stop and wakes the body as well; no further call is needed.
        scene.bad.SetFrame({}, {-10, 3, 0});
        EXPECT_FALSE(scene.bad.IsStopped());
        EXPECT_TRUE(scene.bad.IsAwake());
        // The box starts again from rest at height 3, so 50 steps are enough for the fall of about
        // 31 and some time to settle.
        scene.Run(50);
        EXPECT_NEAR(scene.bad.GetPosition().y, 1.0f, 0.05f);
        EXPECT_TRUE(Warnings().empty()) << x;
    }
}

TEST_F(PhysKitLimits, TheRangeHoldsOnEveryAxisUpToItsBound)
{
    struct Case
    {
        Vector3 place;
        bool stops;
    };
    float const edge = kMaxCoordinate;
    // The next float above the bound, so the cases tell "at the bound" from "past it" by the
    // smallest possible difference.
    float const past = std::nextafter(kMaxCoordinate, kInf);
    // The first case puts all three axes on the bound, with both signs, and must pass; the others
    // take one axis past it at a time.
    Case const cases[] = {
        {{edge, -edge, edge}, false},
        {{-past, 0, 0}, true},
        {{0, past, 0}, true},
        {{0, 0, -past}, true},
    };
    for (Case const &c : cases) {
        World world;
        CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
        DynamicObject body;
        ASSERT_TRUE(body.Initialise(&box));
        body.SetFrame({}, c.place);
        // Added at rest, so no gravity moves it off the bound during the step. The range check has
        // to cover resting bodies too.
        body.AddToWorld(false);
        world.Step(kStep);
        // The difference of the two addresses is the index of the case, printed when a check
        // fails.
        EXPECT_EQ(body.IsStopped(), c.stops) << &c - cases;
        EXPECT_EQ(Warnings().size(), c.stops ? 1u : 0u) << &c - cases;
        // The check above only counts the warnings, so the list has to be emptied by hand for the
        // next case.
        Warnings().clear();
    }
}

// The position is checked at the start of a step, so a body can end one step out of range and be
// caught by the next, which puts it back at its last sound place.
TEST_F(PhysKitLimits, ABodyTheStepCarriesOutOfRangeIsStoppedWhereItWasLastSound)
{
    Places const reference = RunWith(nullptr);
    TwoBoxes scene;
    scene.Run(10);
    float const start = kMaxCoordinate - 100.0f;
    scene.bad.SetFrame({}, {start, 3, 0});
    scene.bad.SetLinearVelocity({DynamicObject::kMaxLinearSpeed, 0, 0});
    // The first step finds it in range and carries it 1667 further.
    scene.Run(1);
    // Still silent although the body is already past the bound, since this step began with a
    // position in range.
    EXPECT_TRUE(Warnings().empty());
    EXPECT_GT(scene.bad.GetPosition().x, kMaxCoordinate);
    scene.Run(49);
    EXPECT_TRUE(OneWarning({"Physics kit: bad: its centre of mass", "outside the kit's range"}));
    EXPECT_TRUE(scene.bad.IsStopped());
    // Exactly the start, because that is the position the first step found in range before it
    // moved the body.
    EXPECT_EQ(scene.bad.GetPosition().x, start);
    EXPECT_TRUE(SamePlace(scene.other.GetPosition(), reference.other, 1e-3f));
}

// A body whose own update makes a velocity that is not finite.
class BrokenUpdate : public DynamicObject
{
public:
    // The base update goes first, so gravity and damping are applied before the spin is
    // overwritten.
    void Update(float dt) override
    {
        DynamicObject::Update(dt);
        // The count is raised before the test, so the third call sets the NaN and later ones do
        // not. A repeat would risk a second warning.
        if (++m_steps == 3)
            SetAngularVelocity({0, kNaN, 0});
    }

private:
    int m_steps = 0;
};

// The bad value here is made during a step instead of being passed in between steps. The body is
// stopped rather than keeping its old spin, and the two boxes in the same world must not notice.
TEST_F(PhysKitLimits, ABodyWhoseUpdateGoesBadIsStoppedWithOneWarning)
{
    Places const reference = RunWith(nullptr);
    TwoBoxes scene;
    CollisionObjectConvex box({0, 0, 0}, {1, 1, 1});
    BrokenUpdate broken;
    broken.SetName("broken");
    ASSERT_TRUE(broken.Initialise(&box));
    // High up and 40 away along z, so it touches neither the boxes nor the ground during the run.
    broken.SetFrame({}, {0, 40, 40});
    broken.AddToWorld(true);
    scene.Run(60);
    EXPECT_TRUE(OneWarning({"Physics kit: broken: its update gave a angular velocity that is not finite",
                            "the body is stopped"}));
    EXPECT_TRUE(broken.IsStopped());
    EXPECT_EQ(Length(broken.GetAngularVelocity()), 0.0f);
    // Two steps of gravity moved it before the third stopped it.
    EXPECT_LT(broken.GetPosition().y, 40.0f);
    // Two steps drop it by 14.715 * (1 + 2) / 3600, about 0.012, so it ends near 39.988.
    EXPECT_GT(broken.GetPosition().y, 39.9f);
    EXPECT_TRUE(SamePlace(scene.bad.GetPosition(), reference.bad, 1e-3f));
    EXPECT_TRUE(SamePlace(scene.other.GetPosition(), reference.other, 1e-3f));
}

// Bad shapes are found when a body is made from them, not when they are built or added to a combo.
TEST_F(PhysKitLimits, CollisionObjectsODECannotTakeMakeNoBody)
{
    struct Case
    {
        char const *what;
        Vector3 centre, halfSize;
        Vector3 lineStart, lineEnd;
        char const *warning;
    };
    Vector3 const box{1, 1, 1};
    Vector3 const up{0, 1, 0}, down{0, -1, 0};
    // Each row spoils either the box or the line and keeps the other sound, so the word in the
    // warning shows which part was refused. The line that is too short has two different ends; it
    // is not a line of no length.
    Case const cases[] = {
        {"half size NaN", {}, {1, kNaN, 1}, up, down, "box"},
        {"half size inf", {}, {kInf, 1, 1}, up, down, "box"},
        {"half size 0", {}, {1, 1, 0}, up, down, "box"},
        {"half size -1", {}, {-1, 1, 1}, up, down, "box"},
        {"half size past the range", {}, {1, 2.0e7f, 1}, up, down, "box"},
        {"centre NaN", {0, kNaN, 0}, box, up, down, "box"},
        {"centre past the range", {-3.0e7f, 0, 0}, box, up, down, "box"},
        {"line NaN", {}, box, {kNaN, 0, 0}, down, "line"},
        {"line inf", {}, box, up, {0, -kInf, 0}, "line"},
        {"line of no length", {}, box, up, up, "line"},
        {"line too short", {}, box, up, {0, 1.0f + 4.0e-7f, 0}, "line"},
        {"line past the range", {}, box, {0, 2.0e7f, 0}, down, "line"},
    };
    World world;
    for (Case const &c : cases) {
        CollisionObjectCombo combo;
        combo.Add(std::make_unique<CollisionObjectConvex>(c.centre, c.halfSize));
        auto lines = std::make_unique<CollisionObjectLineList>();
        // A sound line comes first, so the check has to look past the first line to find the bad
        // one.
        lines->AddLine({1, 0, 1}, {1, -1, 1});
        lines->AddLine(c.lineStart, c.lineEnd);
        combo.Add(std::move(lines));
        DynamicObject body;
        body.SetName("made");
        EXPECT_FALSE(body.Initialise(&combo)) << c.what;
        EXPECT_TRUE(OneWarning({"Physics kit: made: ", c.warning, "refused"})) << c.what;
        // A body that could not be made ignores being added. If this or the step below logged
        // anything, the next check of the warnings would fail.
        body.AddToWorld(true);
        EXPECT_FALSE(body.IsInWorld()) << c.what;
        world.Step(kStep);
    }
    // The smallest sound ones make a body that steps.
    CollisionObjectCombo combo;
    // The volume, 8e-60, is far below what a float can hold and would become 0, so this shape
    // tests that its mass properties stay usable.
    combo.Add(std::make_unique<CollisionObjectConvex>(Vector3{}, Vector3{1e-20f, 1e-20f, 1e-20f}));
    auto lines = std::make_unique<CollisionObjectLineList>();
    lines->AddLine({0, 0, 0}, {0, -2.0f * kMinLineLength, 0});
    combo.Add(std::move(lines));
    DynamicObject body;
    ASSERT_TRUE(body.Initialise(&combo));
    body.SetMass(1e-30f);
    body.AddToWorld(true);
    world.Step(kStep);
    // One step from y = 0: the speed becomes 14.715 / 60 and moves the body by a 60th of that,
    // about 0.0041 down. The tiny mass makes no difference.
    EXPECT_NEAR(body.GetPosition().y, -14.715f / 3600.0f, 1e-6f);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PhysKitLimits, StepsODECannotTakeAreRefused)
{
    Places const reference = RunWith(nullptr);
    // NaN, both infinities, a negative step and one twice the longest allowed.
    for (float dt : {kNaN, kInf, -kInf, -kStep, 2.0f * World::kMaxStep}) {
        TwoBoxes scene;
        scene.Run(10);
        Vector3 const before = scene.other.GetPosition();
        scene.world.Step(dt);
        EXPECT_TRUE(OneWarning({"Physics kit: world step of", "refused"})) << dt;
        EXPECT_TRUE(SamePlace(scene.other.GetPosition(), before, 0.0f)) << dt;
        // Together with the first 10 these make 60 accepted steps, so matching the reference shows
        // that the refused one did not count.
        scene.Run(50);
        EXPECT_TRUE(SamePlace(scene.other.GetPosition(), reference.other, 1e-3f)) << dt;
    }
    // A step of 0 moves nothing and says nothing.
    TwoBoxes scene;
    scene.Run(10);
    Vector3 const before = scene.other.GetPosition(), velocity = scene.other.GetLinearVelocity();
    scene.world.Step(0.0f);
    EXPECT_TRUE(SamePlace(scene.other.GetPosition(), before, 0.0f));
    // The box is still falling, so an unchanged velocity shows that a step of 0 adds no gravity
    // either.
    EXPECT_TRUE(SamePlace(scene.other.GetLinearVelocity(), velocity, 0.0f));
    EXPECT_TRUE(Warnings().empty());
    // The longest step is taken.
    scene.world.Step(World::kMaxStep);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PhysKitLimits, SegmentTestsODECannotTakeFindNothing)
{
    TwoBoxes scene;
    struct Case
    {
        Vector3 start, end;
        bool warns;
    };
    // The bad value is in the start or in the end by turns. The last segment has no length: it
    // hits nothing, but its values are usable, so it is not reported.
    Case const cases[] = {
        {{kNaN, 10, 0}, {0, -10, 0}, true},  {{0, 10, 0}, {0, -kInf, 0}, true},
        {{0, 2.0e7f, 0}, {0, -10, 0}, true}, {{0, 10, 0}, {0, -3.0e38f, 0}, true},
        {{0, 10, 0}, {0, 10, 0}, false},
    };
    for (Case const &c : cases) {
        World::SegmentHit hit;
        EXPECT_FALSE(scene.world.SegmentTest(c.start, c.end, hit)) << &c - cases;
        if (c.warns) {
            EXPECT_TRUE(OneWarning({"Physics kit: segment test", "refused"})) << &c - cases;
        } else {
            EXPECT_TRUE(Warnings().empty()) << &c - cases;
        }
    }
    World::SegmentHit hit;
    // After the refusals the world still answers a sound segment. It passes between the two boxes
    // and meets the ground halfway down, 10 from its start.
    ASSERT_TRUE(scene.world.SegmentTest({0, 10, 0}, {0, -10, 0}, hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
}

// The mesh and its polygons accept any vertex; the check comes when the object is added to the
// world, which then returns false and leaves it out.
TEST_F(PhysKitLimits, StaticMeshesWithVerticesODECannotTakeStayOut)
{
    for (float bad : {kNaN, kInf, -kInf, 2.0e7f}) {
        TwoBoxes scene;
        CollisionObjectAABBMesh mesh;
        mesh.AddVertex({-5, 2, -5});
        mesh.AddVertex({-5, 2, 5});
        // The bad value is in the last of three vertices, so the check has to read them all and
        // name the right index.
        mesh.AddVertex({5, bad, 5});
        uint16_t const triangle[] = {0, 1, 2};
        ASSERT_TRUE(mesh.AddPolygon(triangle, 3, 0));
        StaticObject object(&mesh);
        EXPECT_FALSE(object.AddToWorld()) << bad;
        EXPECT_FALSE(object.IsInWorld()) << bad;
        EXPECT_TRUE(OneWarning({"Physics kit: static mesh: vertex 2", "refused"})) << bad;
        // The scene's own ground must go on working: the box still comes to rest on it at height
        // 1.
        scene.Run(60);
        EXPECT_NEAR(scene.bad.GetPosition().y, 1.0f, 0.05f) << bad;
    }
    // The first vertex is checked too.
    World world;
    CollisionObjectAABBMesh mesh;
    // Code that starts its bounds from the first vertex and checks from the second on would miss
    // this one.
    mesh.AddVertex({kNaN, 2, -5});
    mesh.AddVertex({-5, 2, 5});
    mesh.AddVertex({5, 2, 5});
    uint16_t const triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh.AddPolygon(triangle, 3, 0));
    StaticObject object(&mesh);
    EXPECT_FALSE(object.AddToWorld());
    EXPECT_TRUE(OneWarning({"Physics kit: static mesh: vertex 0", "refused"}));
}

// Each setter returns false and leaves the template as it was, so the cases can share one car.
TEST_F(PhysKitLimits, CarTemplateSettersRefuseWhatABodyCannotBeMadeOf)
{
    CarTemplate car;
    ASSERT_TRUE(car.SetBox({0, 1, 0}, {1, 0.5f, 2}));
    // Gives the refusals something to preserve. With wheel 0 in place, each refused wheel is
    // reported as wheel 1, since none of them is stored.
    ASSERT_TRUE(car.AddWheel({{1, 1, 1}, {1, -1, 1}, 0.4f}));
    struct Case
    {
        char const *what;
        std::function<bool()> call;
        char const *warning;
    };
    // The calls capture the car by reference, so they act on this one template and not on copies.
    Case const cases[] = {
        {"box NaN",
         [&] {
             return car.SetBox({kNaN, 0, 0}, {1, 1, 1});
         },
         "box"},
        {"box of size 0",
         [&] {
             return car.SetBox({}, {1, 0, 1});
         },
         "box"},
        {"box past the range",
         [&] {
             return car.SetBox({}, {1, 1, 3.0e38f});
         },
         "box"},
        {"wheel NaN",
         [&] {
             return car.AddWheel({{kNaN, 0, 0}, {0, -1, 0}, 0.4f});
         },
         "wheel 1"},
        {"wheel of no length",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, 1, 0}, 0.4f});
         },
         "wheel 1"},
        {"wheel radius inf",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, -1, 0}, kInf});
         },
         "wheel 1"},
        {"wheel radius past the range",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, -1, 0}, 3.0e38f});
         },
         "wheel 1"},
        {"wheel radius -1",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, -1, 0}, -1.0f});
         },
         "wheel 1"},
        {"wheel spring NaN",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, -1, 0}, 0.4f, kNaN});
         },
         "wheel 1"},
        {"wheel damping -1",
         [&] {
             return car.AddWheel({{0, 1, 0}, {0, -1, 0}, 0.4f, 1.0f, -1.0f});
         },
         "wheel 1"},
        {"mass NaN", [&] { return car.SetMass(kNaN); }, "mass"},
        {"mass 0", [&] { return car.SetMass(0.0f); }, "mass"},
    };
    for (Case const &c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_TRUE(OneWarning({"Physics kit: car template: ", c.warning, "refused"})) << c.what;
    }
    EXPECT_EQ(car.GetWheels().size(), 1u);
    EXPECT_EQ(car.GetMass(), CarTemplate::kDefaultMass);
    // The half size from the first SetBox; the refused boxes had a z of 1 or 3e38.
    EXPECT_EQ(car.GetBox()->GetHalfSize().z, 2.0f);
    EXPECT_EQ(car.GetCollisionObject().GetParts().size(), 2u);
    // The edges of what is taken: radius, spring and damping of 0, a radius at the range's bound.
    EXPECT_TRUE(car.AddWheel({{-1, 1, 1}, {-1, -1, 1}, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(car.AddWheel({{1, 1, -1}, {1, -1, -1}, kMaxCoordinate}));
    EXPECT_TRUE(Warnings().empty());
    // One wheel from the start and the two just added; the refused ones left no gaps or entries.
    EXPECT_EQ(car.GetWheels().size(), 3u);
    // A refused mass does not block a later sound one.
    EXPECT_TRUE(car.SetMass(900.0f));
    EXPECT_EQ(car.GetMass(), 900.0f);
}

} // namespace PhysKitLimitsTests
