/*
 * Exercises a Vornak world from outside, against fake engine objects. The tests write level and
 * car files, load them, and check what comes back through three channels: the world's own queries,
 * the transforms and reference counts (kept) recorded by the fake objects, and the engine log.
 * Data runs from a file through LoadScene and CreateCar into physics bodies, and Update writes the
 * bodies' places back to the objects. Order matters: a car needs a loaded level, a bit needs a
 * car, and a moved object reaches its body only through UpdateCarTransform or BitsAdd. Cars are
 * addressed by list index, which shifts when an earlier car is destroyed.
 */
#include "VornakTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace VornakWorldTests {

using KessumTestSupport::Engine;
using PK::Vector3;
using VornakTestSupport::FakeObject;
using VornakTestSupport::Handle;
using VornakTestSupport::Scene;

// oWorld starts empty. Tests that need their own files, or a world before any level is loaded,
// create it themselves; the others go through LoadedWorld.
class VornakWorld : public VornakTestSupport::VornakTest
{
protected:
    // The world is destroyed before the base fixture's teardown runs, so it never outlives what
    // that teardown takes away.
    void TearDown() override
    {
        oWorld.reset();
        VornakTest::TearDown();
    }
    // A world with the flat level "flat" loaded and the car "car" on file.
    Vornak &LoadedWorld()
    {
        WriteFlatLevel("flat");
        WriteCar("car");
        oWorld = std::make_unique<Vornak>();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do. After a failed load the test therefore runs on with a
        // world that has no level.
        EXPECT_TRUE(oWorld->LoadScene("flat", KVRX::AIVariable(), KVRX::AIVariable()));
        return *oWorld;
    }

    std::unique_ptr<Vornak> oWorld;
};

TEST_F(VornakWorld, LevelNamesAndFilesThatDoNotLoad)
{
    WriteFlatLevel("flat");
    CarkitWriter::Level old;
    old.version = 2;
    old.FlatGround(10);
    WriteFile("old", old.Write());
    // The version check would stop this file before its contents are read, so byte 4 is changed
    // from 2 to 3. What then fails the load is the end of the file, three bytes short, and the log
    // line tells the two failures apart.
    std::vector<uint8_t> cut = old.Write();
    cut[4] = 3;
    cut.erase(cut.end() - 3, cut.end());
    WriteFile("cut", cut);
    // A file outside "carkit" that a path could reach.
    WriteFlatLevel("../outside");
    oWorld = std::make_unique<Vornak>();
    struct Case
    {
        char const *name;
        char const *line;
    };
    // One character over the limit of 64. It is a named variable because the table keeps only its
    // c_str() pointer, which must stay valid through the loop.
    std::string const long65(65, 'a');
    Case const cases[] = {
        {"nope", "W KM: Vornak::LoadScene(nope): failed to open file"},
        {"old", "W KM: Vornak::LoadScene(old): invalid version: 2; expected 3"},
        {"cut", "W KM: Vornak::LoadScene(cut): the file is damaged"},
        {"../outside", "W KM: Vornak::LoadScene: refused name '../outside'"},
        {"carkit/flat", "W KM: Vornak::LoadScene: refused name 'carkit/flat'"},
        {"a\\b", "W KM: Vornak::LoadScene: refused name 'a\\b'"},
        {"", "W KM: Vornak::LoadScene: refused name ''"},
        {long65.c_str(), nullptr},
    };
    for (Case const &c : cases) {
        // A good level is loaded before each bad name; otherwise the checks for no level, no
        // checkpoints and serial 0 would pass even if a failed load left the earlier level
        // standing.
        ASSERT_TRUE(oWorld->LoadScene("flat", KVRX::AIVariable(), KVRX::AIVariable()));
        // Cleared after the good load, so a line found below comes from the failing one.
        Engine().aLog.clear();
        EXPECT_FALSE(oWorld->LoadScene(c.name, KVRX::AIVariable(), KVRX::AIVariable())) << c.name;
        // A failed load leaves no level behind.
        EXPECT_FALSE(oWorld->IsLevelLoaded()) << c.name;
        EXPECT_EQ(oWorld->GetCheckpointCount(), 0) << c.name;
        EXPECT_EQ(oWorld->GetLevelSerial(), 0) << c.name;
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << c.name;
        }
    }
    // 64 characters of the allowed kind pass the name check.
    EXPECT_TRUE(Vornak::IsSafeName(std::string(64, 'a').c_str()));
    EXPECT_TRUE(Vornak::IsSafeName("Track_01-b"));
    // A null name is refused, not read. Two dots are refused even without a slash.
    EXPECT_FALSE(Vornak::IsSafeName(nullptr));
    EXPECT_FALSE(Vornak::IsSafeName(".."));
}

TEST_F(VornakWorld, LoadingGivesCheckpointsSerialsAndTheOctree)
{
    Vornak &world = LoadedWorld();
    // No checkpoint in the file: the default one alone.
    ASSERT_EQ(world.GetCheckpointCount(), 1);
    Vornak::Checkpoint const *first = world.GetCheckpoint(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->y, 4.0f);
    EXPECT_EQ(world.GetCheckpoint(1), nullptr);
    EXPECT_EQ(world.GetCheckpoint(-1), nullptr);
    // Only the step between serials is fixed, not the first value: a loaded level has a serial
    // above 0, since 0 stands for no level.
    int const serial = world.GetLevelSerial();
    EXPECT_GT(serial, 0);

    CarkitWriter::Level level;
    level.FlatGround(10);
    level.checkpoints = {{7, 0, 0, 0, 1, 2, 3}, {-3, 0, 0, 0, 4, 5, 6}};
    level.octreeValues = {0xff}; // red 7, green 7, blue 3
    WriteFile("two", level.Write());
    ASSERT_TRUE(world.LoadScene("two", KVRX::AIVariable(), KVRX::AIVariable()));
    // Loading over a loaded level, with no UnloadScene between, raises the serial by exactly one.
    EXPECT_EQ(world.GetLevelSerial(), serial + 1);
    // The default checkpoint is kept beside those of the file: 1 + 2 = 3. The file's second entry,
    // with id -3, comes last, so an id is neither an index nor necessarily positive.
    ASSERT_EQ(world.GetCheckpointCount(), 3);
    EXPECT_EQ(world.GetCheckpoint(2)->id, -3);
    Vector3 colour;
    ASSERT_TRUE(world.GetOctreeRadiance({1, 1, 1}, colour));
    // The packed fields move to the top of their byte before the division by 255: 7 * 32 = 224 for
    // the three-bit red and green, 3 * 64 = 192 for the two-bit blue. The largest packed value
    // therefore gives less than 1.
    EXPECT_FLOAT_EQ(colour.x, 224.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.y, 224.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.z, 192.0f / 255.0f);

    world.UnloadScene();
    EXPECT_FALSE(world.GetOctreeRadiance({1, 1, 1}, colour));
    EXPECT_EQ(world.GetCheckpointCount(), 0);
    EXPECT_EQ(world.GetCheckpoint(0), nullptr);
}

TEST_F(VornakWorld, RayTestsHitTheLevelAndTheExtraMeshes)
{
    WriteFlatLevel("flat");
    oWorld = std::make_unique<Vornak>();
    PK::World::SegmentHit hit;
    // With no level loaded a ray test answers false, so callers need not check IsLevelLoaded
    // first.
    EXPECT_FALSE(oWorld->TestRay({0, 10, 0}, {0, -10, 0}, hit));

    // A quad 2 units above the ground, in a child moved to x = 100.
    FakeObject &parent = NewObject("extra");
    FakeObject &child = NewObject("quad", {100, 0, 0});
    // Vertices are in the child's own space; its translation puts the quad at x from 95 to 105.
    // The index order makes both triangles face up: for 0, 1, 2 the edges (0, 0, 10) and (10, 0,
    // 10) have the cross product (0, 100, 0), which the normal check below relies on.
    child.vertices = {{{-5, 2, -5}}, {{-5, 2, 5}}, {{5, 2, 5}}, {{5, 2, -5}}};
    child.indexes = {0, 1, 2, 0, 2, 3};
    parent.children = {&child};
    ASSERT_TRUE(oWorld->LoadScene("flat", KVRX::AIVariable(), Handle(parent)));

    struct Case
    {
        Vector3 start, end;
        bool hits;
        float y, distance;
    };
    // Distance is in world units from the start, not a share of the segment: from y = 10 to the
    // quad at y = 2 is 8, although the segment is 20 long.
    Case const cases[] = {
        {{0, 10, 0}, {0, -10, 0}, true, 0.0f, 10.0f},
        {{100, 10, 0}, {100, -10, 0}, true, 2.0f, 8.0f},
        {{100, 1, 0}, {100, -10, 0}, true, 0.0f, 1.0f}, // starts below the quad
        {{0, 10, 0}, {0, 5, 0}, false, 0, 0},
        {{500, 10, 0}, {500, -10, 0}, false, 0, 0}, // off the level
    };
    for (Case const &c : cases) {
        bool const hits = oWorld->TestRay(c.start, c.end, hit);
        ASSERT_EQ(hits, c.hits) << c.start.x << "," << c.start.y;
        if (!hits)
            continue;
        EXPECT_NEAR(hit.point.y, c.y, 1e-4);
        EXPECT_NEAR(hit.point.x, c.start.x, 1e-4);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4);
    }

    // An index outside its subset fails the load; a count not divisible by
    // 3 warns and keeps the whole triangles.
    child.indexes = {0, 1, 4};
    EXPECT_FALSE(oWorld->LoadScene("flat", KVRX::AIVariable(), Handle(parent)));
    EXPECT_TRUE(Logged("W KM: LoadScene: additional mesh index 4 out of range (4 vertices)"));
    EXPECT_FALSE(oWorld->IsLevelLoaded());
    child.indexes = {0, 1, 2, 0};
    EXPECT_TRUE(oWorld->LoadScene("flat", KVRX::AIVariable(), Handle(parent)));
    EXPECT_TRUE(Logged("W KM: LoadScene: additional mesh has index count not dividible by 3 (4)"));
    // In the quad's own space this ray is at x = -2, z = 2. Triangle 0, 1, 2 covers the half where
    // z is at least x, so it is hit. The next ray, at x = 2, z = -4, lies in the other half, whose
    // triangle is gone, and reaches the ground.
    EXPECT_TRUE(oWorld->TestRay({98, 10, 2}, {98, -10, 2}, hit)); // inside triangle 0, 1, 2
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4);
    EXPECT_TRUE(oWorld->TestRay({102, 10, -4}, {102, -10, -4}, hit)); // only in 0, 2, 3
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4);

    // A vertex the physics kit cannot take fails the load, with the kit's
    // line and the world's.
    child.indexes = {0, 1, 2};
    // The third value is finite, so it tests the size limit; a check for finite numbers alone
    // would let it through.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e7f}) {
        child.vertices[1][1] = bad;
        Engine().aLog.clear();
        EXPECT_FALSE(oWorld->LoadScene("flat", KVRX::AIVariable(), Handle(parent))) << bad;
        EXPECT_FALSE(oWorld->IsLevelLoaded()) << bad;
        ASSERT_EQ(Log().size(), 2u) << bad;
        // rfind with position 0 compares only the start of the line, and 0 means it matched. The
        // coordinates printed after the bracket differ with each bad value.
        EXPECT_EQ(Log()[0].rfind("W KM: Physics kit: static mesh: vertex 1 (", 0), 0u) << Log()[0];
        EXPECT_EQ(Log()[1], "W KM: LoadScene: additional mesh could not be added");
    }
}

TEST_F(VornakWorld, LevelAndCarFilesWithValuesThePhysicsKitCannotTakeDoNotLoad)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car");
    FakeObject &dummy = NewDummy("wheels");
    CarkitWriter::Car car = VornakTestSupport::TestCar();
    // One bad number in wheel 2 is enough to refuse the whole car; the kit's line names the wheel
    // and the world's line the file.
    car.wheels[2][3] = std::numeric_limits<float>::infinity();
    WriteFile("badcar", car.Write());
    Engine().aLog.clear();
    EXPECT_FALSE(world.CreateCar("badcar", Handle(object), Handle(dummy)));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].rfind("W KM: Physics kit: car template: wheel 2 from (", 0), 0u) << Log()[0];
    EXPECT_EQ(Log()[1], "W KM: Vornak::CreateCar(badcar): failed to load file");
    // A failed CreateCar must leave both counts at zero, or the script objects would stay
    // referenced by a car that does not exist.
    EXPECT_EQ(object.kept, 0);
    EXPECT_EQ(dummy.kept, 0);
    EXPECT_EQ(world.GetCarCount(), 0);

    CarkitWriter::Level level;
    level.FlatGround(10);
    level.colVertices[0] = std::numeric_limits<float>::quiet_NaN();
    WriteFile("badlevel", level.Write());
    Engine().aLog.clear();
    // The world still has "flat" loaded here. The damaged level does not leave it in place: after
    // the failure no level is loaded.
    EXPECT_FALSE(world.LoadScene("badlevel", KVRX::AIVariable(), KVRX::AIVariable()));
    EXPECT_TRUE(Logged("W KM: Vornak: collision vertex 0 (nan, 0, -10) is not finite or beyond 1.67772e+07"));
    EXPECT_TRUE(Logged("W KM: Vornak::LoadScene(badlevel): the file is damaged"));
    EXPECT_FALSE(world.IsLevelLoaded());
}

TEST_F(VornakWorld, CarsNeedALevelAndGiveTheirReferencesBackOnFailure)
{
    WriteCar("car");
    CarkitWriter::Car old = VornakTestSupport::TestCar();
    // Car files count versions apart from level files: a car must be version 1, while a level must
    // be version 3.
    old.version = 3;
    WriteFile("oldcar", old.Write());
    oWorld = std::make_unique<Vornak>();
    FakeObject &object = NewObject("car");
    FakeObject &dummy = NewDummy("wheels");
    // The file itself is good, so the missing level alone makes this fail, and the log says so.
    EXPECT_FALSE(oWorld->CreateCar("car", Handle(object), Handle(dummy)));
    EXPECT_TRUE(Logged("W KM: Vornak::CreateCar(car): no level loaded"));

    WriteFlatLevel("flat");
    ASSERT_TRUE(oWorld->LoadScene("flat", KVRX::AIVariable(), KVRX::AIVariable()));
    struct Case
    {
        char const *name;
        char const *line;
    };
    Case const cases[] = {
        {"none", "W KM: Vornak::CreateCar(none): failed to load file"},
        {"oldcar", "W KM: Vornak::CreateCar(oldcar): invalid version: 3; expected 1"},
        {"../car", "W KM: Vornak::CreateCar: refused name '../car'"},
    };
    for (Case const &c : cases) {
        EXPECT_FALSE(oWorld->CreateCar(c.name, Handle(object), Handle(dummy)));
        EXPECT_TRUE(Logged(c.line)) << c.name;
        EXPECT_EQ(object.kept, 0) << c.name;
        EXPECT_EQ(dummy.kept, 0) << c.name;
    }
    EXPECT_EQ(oWorld->GetCarCount(), 0);
    // The same two handles work after all the failures above, and the car then holds exactly one
    // reference to each.
    ASSERT_TRUE(oWorld->CreateCar("car", Handle(object), Handle(dummy)));
    EXPECT_EQ(object.kept, 1);
    EXPECT_EQ(dummy.kept, 1);
    EXPECT_EQ(oWorld->GetCarCount(), 1);
}

TEST_F(VornakWorld, CarTakesItsObjectsPlaceAndSizesTheWheelDummy)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {3, 5, 7});
    // Quaternions are stored x, y, z, w. A turn by 90 degrees uses the sine and cosine of 45
    // degrees, both sqrt(0.5).
    float const half = std::sqrt(0.5f);
    object.rotation = {0, half, 0, half}; // 90 degrees about Y
    FakeObject &dummy = NewDummy("wheels");
    // Marker values: the x scale of 0.7 has to survive, while both nines have to be replaced by
    // the wheel's diameter.
    for (int i = 1; i <= 4; ++i)
        dummy.children[size_t(i)]->scale = {0.7f, 9, 9};
    ASSERT_TRUE(world.CreateCar("car", Handle(object), Handle(dummy)));

    PK::DynamicObjectCarArcade *body = world.GetCarBody(0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetPosition().x, 3.0f, 1e-5);
    EXPECT_NEAR(body->GetPosition().y, 5.0f, 1e-5);
    EXPECT_NEAR(body->GetPosition().z, 7.0f, 1e-5);
    // The body's X axis turned by 90 degrees about Y points along -Z.
    struct Case
    {
        Vector3 in;
        bool localToGlobal;
        Vector3 out;
    };
    // The last two rows undo the first two, so the two directions are inverse to each other. The Y
    // row has length 2 to show that length is kept.
    Case const cases[] = {
        {{1, 0, 0}, true, {0, 0, -1}},  {{0, 0, 1}, true, {1, 0, 0}},  {{0, 2, 0}, true, {0, 2, 0}},
        {{0, 0, -1}, false, {1, 0, 0}}, {{1, 0, 0}, false, {0, 0, 1}},
    };
    for (Case const &c : cases) {
        Vector3 out;
        ASSERT_TRUE(world.TransformVector(0, c.in, c.localToGlobal, out));
        EXPECT_NEAR(out.x, c.out.x, 1e-5);
        EXPECT_NEAR(out.y, c.out.y, 1e-5);
        EXPECT_NEAR(out.z, c.out.z, 1e-5);
    }
    Vector3 out;
    EXPECT_FALSE(world.TransformVector(1, {1, 0, 0}, true, out));
    EXPECT_FALSE(world.TransformVector(-1, {1, 0, 0}, true, out));

    // Child 0 shows the box: the file's size (3, 1, 5) and its centre
    // (0, 1, 0.2) halved.
    FakeObject const &box = *dummy.children[0];
    EXPECT_FLOAT_EQ(box.scale[0], 3.0f);
    EXPECT_FLOAT_EQ(box.scale[1], 1.0f);
    EXPECT_FLOAT_EQ(box.scale[2], 5.0f);
    EXPECT_FLOAT_EQ(box.translation[1], 0.5f);
    EXPECT_FLOAT_EQ(box.translation[2], 0.1f);
    EXPECT_EQ(box.translationSpace, 1);
    // Wheels keep their x scale and get the diameter: file radii 0.8, 0.8,
    // 0.9 and 0.9 halved, doubled.
    float const diameters[4] = {0.8f, 0.8f, 0.9f, 0.9f};
    // Wheel i is shown by child i + 1, as child 0 is the box.
    for (int i = 0; i < 4; ++i) {
        FakeObject const &wheel = *dummy.children[size_t(i) + 1];
        EXPECT_FLOAT_EQ(wheel.scale[0], 0.7f) << i;
        EXPECT_FLOAT_EQ(wheel.scale[1], diameters[i]) << i;
        EXPECT_FLOAT_EQ(wheel.scale[2], diameters[i]) << i;
    }

    // update(0, ...) steps nothing and still writes the car's place back.
    object.translation = {0, 0, 0};
    object.rotation = {0, 0, 0, 1};
    world.Update(0, 1.0f);
    EXPECT_NEAR(object.translation[0], 3.0f, 1e-5);
    EXPECT_NEAR(object.translation[2], 7.0f, 1e-5);
    EXPECT_EQ(object.translationSpace, 0);
    // A quaternion and its negative are the same turn, so the sign of one component proves
    // nothing. The product of y and w is 0.5 for both, and would be -0.5 for the opposite turn.
    EXPECT_NEAR(std::fabs(object.rotation[1]), half, 1e-5);
    EXPECT_NEAR(object.rotation[1] * object.rotation[3], 0.5f, 1e-5); // same sign: the same turn
    EXPECT_EQ(dummy.children[1]->translationSpace, 1);

    // Moving the object and placing the body from it.
    object.translation = {-4, 6, 1};
    object.rotation = {0, 0, 0, 1};
    world.UpdateCarTransform(0);
    EXPECT_NEAR(world.GetCarBody(0)->GetPosition().x, -4.0f, 1e-5);
    ASSERT_TRUE(world.TransformVector(0, {1, 0, 0}, true, out));
    EXPECT_NEAR(out.x, 1.0f, 1e-5); // the rotation was read again too
}

TEST_F(VornakWorld, StepsMoveTheCarAndTheRocketPushesAtOnce)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {0, 3, 0});
    // An empty variable in place of the wheel dummy is accepted: a car can run without one.
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    world.Update(-2, 1.0f); // no steps
    EXPECT_FLOAT_EQ(object.translation[1], 3.0f);
    world.Update(6, 1.0f);
    EXPECT_LT(object.translation[1], 3.0f);
    int const writes = object.translationWrites;

    // The impulse rocket / 60 times the mass along the car's forward axis
    // changes its speed by rocket / 60 along Z, at once; acting in line
    // with the centre of mass it does not turn the car.
    Vector3 v0, w0, v1, w1;
    // Starting from zero velocity, whatever is read after UpdateControls comes from the rocket
    // alone: 3 / 60 = 0.05 along Z.
    world.SetVelocity(0, {0, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(world.GetVelocity(0, v0, w0));
    world.UpdateControls(0, {0.5f, 1.0f, 0, 0, 0.25f, 0.75f, 3.0f});
    ASSERT_TRUE(world.GetVelocity(0, v1, w1));
    EXPECT_NEAR(v1.z - v0.z, 3.0f / 60.0f, 1e-5);
    EXPECT_NEAR(v1.x, 0.0f, 1e-6);
    EXPECT_NEAR(Length(w1), 0.0f, 1e-5);
    EXPECT_EQ(object.translationWrites, writes); // controls write nothing
    PK::DynamicObjectCarArcade::Controls const &c = world.GetCarBody(0)->GetControls();
    EXPECT_EQ(c.steering, 0.5f);
    EXPECT_EQ(c.accelerator, 1.0f);
    EXPECT_EQ(c.steeringHelp, 0.25f);
    EXPECT_EQ(c.tractionControl, 0.75f);
    // No rocket, no push.
    world.UpdateControls(0, {0, 0, 0, 0, 0, 0, -1.0f});
    ASSERT_TRUE(world.GetVelocity(0, v0, w0));
    EXPECT_EQ(v0.z, v1.z);

    // Velocities set are velocities read.
    world.SetVelocity(0, {1, 2, 3}, {0.5f, -0.5f, 0.25f});
    ASSERT_TRUE(world.GetVelocity(0, v0, w0));
    EXPECT_NEAR(v0.y, 2.0f, 1e-5);
    EXPECT_NEAR(w0.z, 0.25f, 1e-5);
    // A car at rest stays where it is through a step.
    world.SetResting(0, true);
    float const y = world.GetCarBody(0)->GetPosition().y;
    world.Update(3, 1.0f);
    EXPECT_EQ(world.GetCarBody(0)->GetPosition().y, y);
    world.SetResting(0, false);
    world.Update(3, 1.0f);
    EXPECT_NE(world.GetCarBody(0)->GetPosition().y, y);

    // Every query of a car outside the list answers nothing.
    EXPECT_FALSE(world.GetVelocity(1, v0, w0));
    EXPECT_EQ(world.GetNumWheelsOnGround(-1), 0);
    EXPECT_EQ(world.GetCollisionCount(5), 0);
    // The car index is valid here, but the car is in the air with no collision to give, so the
    // answer is null.
    EXPECT_EQ(world.GetCollision(0, 0), nullptr);
    float fraction;
    // Wheels run from 0 to 3. Wheel 3 answers true although the car is off the ground: the return
    // value says whether the wheel exists, and the fraction says what it met.
    EXPECT_FALSE(world.GetWheelCollision(0, 4, fraction));
    EXPECT_FALSE(world.GetWheelCollision(0, -1, fraction));
    EXPECT_TRUE(world.GetWheelCollision(0, 3, fraction));
}

TEST_F(VornakWorld, SwitchedOffCollisionsLetTheCarFallThrough)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {0, 1.5f, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    world.SetCollisionsEnabled(0, false);
    // A step is 1/60 second, so this is two seconds of falling, far enough to pass through the
    // ground.
    world.Update(120, 1.0f);
    EXPECT_LT(object.translation[1], -5.0f);
    EXPECT_EQ(world.GetNumWheelsOnGround(0), 0);
    world.SetCollisionsEnabled(0, true);
    // Putting the car back takes three things: the object's new place, UpdateCarTransform to carry
    // it to the body, and a zero velocity so that the car does not start with the speed of its
    // fall. The 240 steps then give it four seconds to settle on all wheels.
    object.translation = {0, 1.5f, 0};
    world.UpdateCarTransform(0);
    world.SetVelocity(0, {}, {});
    world.Update(240, 1.0f);
    EXPECT_GT(object.translation[1], 0.0f);
    EXPECT_EQ(world.GetNumWheelsOnGround(0), 4);
    Vector3 g;
    ASSERT_TRUE(world.GetGroundNormal(0, g));
    EXPECT_NEAR(g.y, 1.0f, 1e-3);
}

TEST_F(VornakWorld, DestroyingTheFirstCarMovesTheSecondDown)
{
    Vornak &world = LoadedWorld();
    FakeObject &first = NewObject("first", {-10, 2, 0});
    FakeObject &firstWheels = NewDummy("firstWheels");
    FakeObject &second = NewObject("second", {10, 2, 0});
    FakeObject &secondWheels = NewDummy("secondWheels");
    ASSERT_TRUE(world.CreateCar("car", Handle(first), Handle(firstWheels)));
    ASSERT_TRUE(world.CreateCar("car", Handle(second), Handle(secondWheels)));
    FakeObject &bit = NewObject("bit");
    // A bit is bound by the car's index, and binding takes a reference. Destroying that car has to
    // release the bit as well as the car object and its wheel dummy.
    world.BitsCreateBox(0, Handle(bit), {1, 1, 1});
    EXPECT_EQ(bit.kept, 1);

    world.DestroyCar(0);
    EXPECT_EQ(world.GetCarCount(), 1);
    EXPECT_EQ(first.kept, 0);
    EXPECT_EQ(firstWheels.kept, 0);
    EXPECT_EQ(bit.kept, 0);
    EXPECT_EQ(second.kept, 1);
    EXPECT_EQ(secondWheels.kept, 1);
    // Index 0 is now the second car: its body and its objects.
    EXPECT_NEAR(world.GetCarBody(0)->GetPosition().x, 10.0f, 1e-5);
    int const firstWrites = first.translationWrites;
    // Moved away so that Update(0) has something to correct. If the lists of bodies and objects
    // went out of step, the place would go to the wrong object or the destroyed car's object would
    // be written again.
    second.translation = {0, 0, 0};
    world.Update(0, 1.0f);
    EXPECT_EQ(first.translationWrites, firstWrites);
    EXPECT_NEAR(second.translation[0], 10.0f, 1e-5);
    world.DestroyCar(1); // outside the list: nothing
    world.DestroyCar(-1);
    EXPECT_EQ(world.GetCarCount(), 1);

    // Unloading gives every reference back.
    world.UnloadScene();
    EXPECT_EQ(world.GetCarCount(), 0);
    EXPECT_EQ(second.kept, 0);
    EXPECT_EQ(secondWheels.kept, 0);
}

TEST_F(VornakWorld, BitsFlyFromTheirObjectsPlaceAndComeOut)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {0, 30, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    FakeObject &bit = NewObject("bit", {5, 50, 0});
    FakeObject &other = NewObject("other", {-5, 50, 0});
    world.BitsCreateBox(0, Handle(bit), {1, 1, 1});
    world.BitsCreateBox(0, Handle(other), {1, 1, 1});
    world.BitsCreateBox(3, Handle(bit), {1, 1, 1}); // no such car
    // Still one reference: the call for car 3, which does not exist, took none.
    EXPECT_EQ(bit.kept, 1);

    // Not in the world yet: nothing is written to the bits.
    world.Update(1, 1.0f);
    EXPECT_EQ(bit.translationWrites, 0);
    // Adding starts the bit at its object's current place with the given velocity. After one step
    // at 6 units per second x is 5 + 6 / 60 = 5.1, and gravity has begun to lower y. The other bit
    // is bound but not added, so it gets no write.
    world.BitsAdd(0, Handle(bit), {6, 0, 0}, {0, 0, 0});
    world.Update(1, 1.0f);
    EXPECT_EQ(bit.translationWrites, 1);
    EXPECT_EQ(other.translationWrites, 0);
    EXPECT_NEAR(bit.translation[0], 5.0f + 6.0f / 60.0f, 1e-4);
    EXPECT_NEAR(bit.translation[2], 0.0f, 1e-5);
    EXPECT_LT(bit.translation[1], 50.0f);

    // Takes the bits out of the world but not off the car, so the write count stands still from
    // here until the bit is added again.
    world.BitsRemoveAll(0);
    world.Update(1, 1.0f);
    EXPECT_EQ(bit.translationWrites, 1);
    // Still bound to the car: it can come back, from where its object is.
    bit.translation = {1, 40, 1};
    world.BitsAdd(0, Handle(bit), {0, 0, 0}, {0, 0, 0});
    world.Update(0, 1.0f);
    EXPECT_EQ(bit.translationWrites, 2);
    EXPECT_NEAR(bit.translation[0], 1.0f, 1e-5);
    EXPECT_NEAR(bit.translation[1], 40.0f, 1e-5);
}

// A checkpoint polygon just above the ground under wheel 0 (x -0.8, z 1.4).
class VornakCheckpoint : public VornakWorld
{
protected:
    // In decimal 134217733, the text the event carries.
    static constexpr uint32_t kAttribute = 0x8000005;

    Vornak &CheckpointWorld()
    {
        CarkitWriter::Level level;
        level.FlatGround(200);
        float const h = 0.02f;
        // Corners span x from -1.2 to -0.4 and z from 1.0 to 1.8, centred on the wheel. They
        // become vertices 4 to 7, after the ground's own four, and run in the order that faces up.
        for (float f : {-1.2f, h, 1.0f, -1.2f, h, 1.8f, -0.4f, h, 1.8f, -0.4f, h, 1.0f})
            level.colVertices.push_back(f);
        level.polygons.push_back({kAttribute, {4, 5, 6, 7}});
        WriteFile("gate", level.Write());
        WriteCar("car");
        oWorld = std::make_unique<Vornak>();
        EXPECT_TRUE(oWorld->LoadScene("gate", KVRX::AIVariable(), KVRX::AIVariable()));
        return *oWorld;
    }
};

TEST_F(VornakCheckpoint, AWheelOnACheckpointSendsTheEventEveryStepAndIsNotOnTheGround)
{
    Vornak &world = CheckpointWorld();
    FakeObject &object = NewObject("car", {0, 0.8f, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    // One second for the car to land and settle; the events of that time are then dropped so that
    // the count below covers exactly three steps.
    world.Update(60, 1.0f);
    Scene().events.clear();

    world.Update(3, 1.0f);
    // Three steps, to the two models with a handler each time.
    ASSERT_EQ(Scene().events.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        VornakTestSupport::FakeScene::Event const &e = Scene().events[i];
        EXPECT_EQ(e.call, i % 2 == 0 ? "ModelA.onCheckpoint" : "ModelC.onCheckpoint");
        ASSERT_EQ(e.values.size(), 5u);
        // The first three values are the normal of the polygon, straight up. The fourth is its
        // attribute as text: a float near 134217733 has steps of 16 and would round it to
        // 134217728. The last is the car's index.
        EXPECT_NEAR(e.values[0].GetNumberValue(), 0.0f, 1e-4);
        EXPECT_NEAR(e.values[1].GetNumberValue(), 1.0f, 1e-4);
        EXPECT_NEAR(e.values[2].GetNumberValue(), 0.0f, 1e-4);
        EXPECT_TRUE(e.values[3].IsString());
        EXPECT_EQ(KessumTestSupport::Text(e.values[3]), "134217733");
        EXPECT_TRUE(e.values[4].IsNumber());
        EXPECT_EQ(e.values[4].GetNumberValue(), 0.0f);
    }
    EXPECT_EQ(world.GetNumWheelsOnGround(0), 3);
    float fraction = 0;
    ASSERT_TRUE(world.GetWheelCollision(0, 0, fraction));
    // The wheel over the checkpoint counts as meeting no ground and reports -1, although the call
    // succeeds.
    EXPECT_EQ(fraction, -1.0f);
    ASSERT_TRUE(world.GetWheelCollision(0, 1, fraction));
    EXPECT_GT(fraction, 0.0f);
    // The event names the car by its index.
    FakeObject &second = NewObject("second", {0, 0.8f, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(second), KVRX::AIVariable()));
    world.Update(60, 1.0f);
    Scene().events.clear();
    world.Update(1, 1.0f);
    ASSERT_EQ(Scene().events.size(), 4u);
    float indexes = 0;
    for (VornakTestSupport::FakeScene::Event const &e : Scene().events)
        indexes += e.values[4].GetNumberValue();
    // Both cars stand over the gate, so one step sends 2 * 2 = 4 events, and the indexes add up to
    // 0 + 0 + 1 + 1 = 2.
    EXPECT_EQ(indexes, 2.0f); // 0 and 1, to two models each
}

TEST_F(VornakCheckpoint, AHandlerMayDestroyTheCarsWhileTheWorldUpdates)
{
    Vornak &world = CheckpointWorld();
    FakeObject &object = NewObject("car", {0, 0.8f, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    world.Update(30, 1.0f);
    // Static, so the lambda can use it without a capture.
    static Vornak *handlerWorld;
    handlerWorld = &world;
    Scene().onEvent = [] { handlerWorld->UnloadScene(); };
    Scene().events.clear();
    // The first handler already unloads the world and its cars. All 4 * 2 = 8 events must still
    // arrive, so sending them must not depend on the car list, and Update must not touch the cars
    // afterwards.
    world.Update(4, 1.0f);
    // Every step's event was gathered before the first handler ran.
    EXPECT_EQ(Scene().events.size(), 8u);
    EXPECT_FALSE(world.IsLevelLoaded());
    EXPECT_EQ(object.kept, 0);
    // The handler reaches the world through a static pointer that dangles once TearDown destroys
    // it, so it is taken off here.
    Scene().onEvent = nullptr;
}

// The body keeps the car object's place with its centre of mass 0.3 below
// it: spun about Z in the air, the object swings about that lower point
// (x = -0.3 * sin(2 / 60) after one step at 2 rad/s).
TEST_F(VornakWorld, CarTurnsAboutItsLoweredCentreOfMass)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {0, 50, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    PK::DynamicObjectCarArcade const &body = *world.GetCarBody(0);
    EXPECT_NEAR(body.GetPosition().y, 50.0f, 1e-5);
    EXPECT_NEAR(body.GetCentreOfMassOffset().y, -0.3f, 1e-6);
    // The object's origin lies 0.3 above the centre of mass, so a positive turn about Z carries it
    // towards -X: -0.3 * sin(2 / 60) is about -0.01.
    world.SetVelocity(0, {0, 0, 0}, {0, 0, 2});
    world.Update(1, 1.0f);
    EXPECT_NEAR(object.translation[0], -0.3f * std::sin(2.0f / 60.0f), 1e-4);
    EXPECT_NEAR(body.GetPosition().x, -0.3f * std::sin(2.0f / 60.0f), 1e-4);
}

// Rest only takes an awake car (a sleeping one keeps the velocities set
// on it); waking skips a car whose collisions are off; indexes outside the
// list are ignored.
TEST_F(VornakWorld, RestingAndWaking)
{
    Vornak &world = LoadedWorld();
    FakeObject &object = NewObject("car", {0, 3, 0});
    ASSERT_TRUE(world.CreateCar("car", Handle(object), KVRX::AIVariable()));
    PK::DynamicObjectCarArcade const &body = *world.GetCarBody(0);
    // Index 1 equals the car count, so it is just past the end. Neither index may affect car 0,
    // which has to be awake still.
    for (int index : {1, -1}) {
        world.SetResting(index, true);
        world.SetResting(index, false);
    }
    EXPECT_TRUE(body.IsAwake());
    world.SetVelocity(0, {1, 2, 3}, {0.5f, 0, 0});
    // Putting an awake car to rest clears both its linear and its angular velocity.
    world.SetResting(0, true);
    EXPECT_FALSE(body.IsAwake());
    Vector3 v, w;
    ASSERT_TRUE(world.GetVelocity(0, v, w));
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(w.x, 0.0f);
    // Setting velocities does not wake the car, so the second SetResting finds it asleep and
    // leaves them alone: 3 and 0.5 are read back.
    world.SetVelocity(0, {1, 2, 3}, {0.5f, 0, 0});
    world.SetResting(0, true);
    ASSERT_TRUE(world.GetVelocity(0, v, w));
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(w.x, 0.5f);
    // Collisions have to be switched on again before SetResting(0, false) has any effect; the same
    // call is ignored here and works below.
    world.SetCollisionsEnabled(0, false);
    world.SetResting(0, false);
    EXPECT_FALSE(body.IsAwake());
    world.SetCollisionsEnabled(0, true);
    world.SetResting(0, false);
    EXPECT_TRUE(body.IsAwake());
}

} // namespace VornakWorldTests
