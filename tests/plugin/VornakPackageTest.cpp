/*
 * Calls the vornak package the way a script does, by function name with a list of variables, and
 * checks the results that come back. The first tests cover the function table and the answers
 * without a game, the next drive a car, bits and replays through a started one. The kit tests
 * repeat one fixed run of two cars and spoil a single call in it, so that the other car and the
 * undisturbed run show how far the damage reaches. Log lines count as results too, so the log is
 * cleared between cases.
 */
#include "VornakTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace VornakPackageTests {

using KessumTestSupport::Text;
using KVRX::AIVariable;
using VornakTestSupport::FakeObject;
using VornakTestSupport::Handle;

// Package 0 is vornak; the function is looked up by name, and missing arguments are simply left
// out of the list.
std::vector<AIVariable> Call(char const *name, std::vector<AIVariable> const &arguments = {})
{
    return KessumTestSupport::CallPackage(0, name, arguments);
}

// Results as text: numbers with %g, texts quoted, nil as "nil".
std::string Joined(std::vector<AIVariable> const &results)
{
    std::string s;
    for (AIVariable const &v : results) {
        char number[32];
        // Formatted before the kind of the value is looked at; for a nil or a text the buffer is
        // then not used. The %g form keeps the sign of a negative zero, so "-0" can appear in an
        // expected text.
        snprintf(number, sizeof(number), "%g", double(v.GetNumberValue()));
        s += (s.empty() ? "" : " ") + (v.IsNil()      ? std::string("nil")
                                       : v.IsString() ? "'" + Text(v) + "'"
                                                      : number);
    }
    return s;
}

// Each result is the number expected within the tolerance.
void ExpectNumbers(std::vector<AIVariable> const &results, std::vector<float> const &expected,
                   float tolerance, char const *what)
{
    // The sizes must match first, as the loop indexes both lists with one counter; a missing
    // result would otherwise be read past the end.
    ASSERT_EQ(results.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(results[i].IsNumber()) << what << " " << i;
        EXPECT_NEAR(results[i].GetNumberValue(), expected[i], tolerance) << what << " " << i;
    }
}

// The first result's number: frame x values come back within a step of
// 3000 / 65535.
float FirstNumber(std::vector<AIVariable> const &results)
{
    // An empty list gives a number far from any frame's x, so the comparison fails and nothing is
    // read from the empty list.
    return results.empty() ? -999.0f : results[0].GetNumberValue();
}

// The values stand in the order in which replayRead returns them: place, rotation, six controls
// and the state. So 90 comes back at index 3 as rx and the state at index 12.
std::vector<AIVariable> Frame(float x, int state)
{
    return {AIVariable(x),    AIVariable(10.0f), AIVariable(-20.0f), AIVariable(90.0f), AIVariable(0.0f),
            AIVariable(0.0f), AIVariable(-1.0f), AIVariable(1.0f),   AIVariable(1.0f),  AIVariable(0.0f),
            AIVariable(0.0f), AIVariable(1.0f),  AIVariable(state)};
}

// Starts no game, unlike the kit fixture below, so that a test can also look at the package
// without one.
class VornakPackage : public VornakTestSupport::VornakTest
{
};

// A script may call in before a game starts. Queries must then answer with neutral values or nils
// in their full number, and commands must return quietly.
TEST_F(VornakPackage, WithoutAGameEveryFunctionAnswersAsAnEmptyWorld)
{
    EXPECT_EQ(Joined(Call("testRaySceneCollision", {AIVariable(0.0f), AIVariable(10.0f), AIVariable(0.0f),
                                                    AIVariable(0.0f), AIVariable(-10.0f), AIVariable(0.0f)})),
              "nil nil nil nil nil nil nil");
    EXPECT_EQ(Joined(Call("getCheckpointCount")), "0");
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(0)})), "0");
    EXPECT_EQ(Joined(Call("replayGetOwnerID", {AIVariable(0), AIVariable(0)})), "''");
    EXPECT_EQ(Call("replayRead", {AIVariable(0)}).size(), 13u);
    Call("update", {AIVariable(1), AIVariable(1)});
    Call("loadScene", {AIVariable("flat")});

    // Every function gives as many results as its results text names, none
    // for an empty text.
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(0);
    // Goes through the whole table without arguments, so every function must also bear an empty
    // argument list.
    for (unsigned int i = 0; i < package->GetFunctionCount(); ++i) {
        KVRX::AIFunction const *f = package->GetFunctionAt(i);
        std::string const names = f->pResultsDescription;
        // The count comes from the commas: "x, y, z" has two, which makes three results.
        size_t const expected = names.empty() ? 0 : size_t(std::count(names.begin(), names.end(), ',')) + 1;
        EXPECT_EQ(Call(f->pName).size(), expected) << f->pName;
    }
}

// Scripts see these texts and the order of the table, so a renamed or moved function shows up
// here.
TEST_F(VornakPackage, TheTableHoldsThirtyFourFunctionsAndNoConstant)
{
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(0);
    EXPECT_STREQ(package->GetName(), "vornak");
    ASSERT_EQ(package->GetFunctionCount(), 34u);
    EXPECT_EQ(package->GetConstantCount(), 0u);
    struct Case
    {
        unsigned int index;
        char const *name, *parameters, *results, *description;
    };
    // Picks entries from the start, the middle and the end; one function added or removed further
    // up would shift the later indexes.
    Case const cases[] = {
        {0, "testRaySceneCollision", "x, y, z, endX, endY, endZ", "x, y, z, nx, ny, nz, intersection",
         "Makes a ray collision check."},
        {8, "replayRead", "readIndex, bAdvanceCounter",
         "x, y, z, rx, ry, rz, horizontal, vertical, thrust, reverse, rocket, brake, state", ""},
        {17, "carGetCollision", "carIndex, nIndex", "x, y, z, nx, ny, nz, impulse, intersection",
         "Returns the info of the specified collision last frame."},
        {22, "carGetWheeCollision", "carIndex, nWheelIndex", "nDepth", ""},
        {31, "update", "nNumSteps, nTimeFactor", "", ""},
        {33, "createCar", "sName, hObject, hDummyObject", "", ""},
    };
    for (Case const &c : cases) {
        KVRX::AIFunction const *f = package->GetFunctionAt(c.index);
        EXPECT_STREQ(f->pName, c.name);
        EXPECT_STREQ(f->pArgumentsDescription, c.parameters) << c.name;
        EXPECT_STREQ(f->pResultsDescription, c.results) << c.name;
        EXPECT_STREQ(f->pDescription, c.description) << c.name;
    }
}

// One long session in which the order matters: the level comes before the car, and the car index 0
// holds until destroyCar near the end.
TEST_F(VornakPackage, ALuaGameDrivesACarInALevel)
{
    KessumTestSupport::StartGame();
    CarkitWriter::Level level;
    level.FlatGround(200);
    // The number 12 is the name, followed by the rotation and then by the place 1, 2, 3. The query
    // returns the place before the rotation.
    level.checkpoints = {{12, 0, 0, 0, 1, 2, 3}};
    WriteFile("flat", level.Write());
    WriteCar("car");
    FakeObject &car = NewObject("car", {0, 1, 0});
    FakeObject &wheels = NewDummy("wheels");

    // A name that reads as no text loads nothing.
    Call("loadScene", {AIVariable()});
    EXPECT_EQ(Joined(Call("getCheckpointCount")), "0");
    Call("loadScene", {AIVariable("flat"), AIVariable()});
    // The single checkpoint is read at index 1; with the count at 2, index 2 already gives nils.
    EXPECT_EQ(Joined(Call("getCheckpointCount")), "2");
    EXPECT_EQ(Joined(Call("getCheckpoint", {AIVariable(1)})), "'12' 1 2 3 0 -0 0");
    EXPECT_EQ(Joined(Call("getCheckpoint", {AIVariable(2)})), "nil nil nil nil nil nil nil");
    // The ray falls from height 10 to -10 at x 3, z 4 and meets the ground at height 0. So the
    // normal points up and the last result, the distance from the start, is 10.
    ExpectNumbers(Call("testRaySceneCollision", {AIVariable(3.0f), AIVariable(10.0f), AIVariable(4.0f),
                                                 AIVariable(3.0f), AIVariable(-10.0f), AIVariable(4.0f)}),
                  {3, 0, 4, 0, 1, 0, 10}, 1e-5f, "ray");

    Call("createCar", {AIVariable("car"), Handle(car), Handle(wheels)});
    // The car holds the script's object for as long as it exists; destroyCar has to give it back.
    EXPECT_EQ(car.kept, 1);
    // The controls are set anew before each step, as a game does it every frame; the 1 is the
    // throttle.
    for (int frame = 0; frame < 120; ++frame) {
        Call("carUpdateControls", {AIVariable(0), AIVariable(0.0f), AIVariable(1.0f), AIVariable(0.0f),
                                   AIVariable(0.0f), AIVariable(0.0f), AIVariable(0.0f), AIVariable(0.0f)});
        Call("update", {AIVariable(1), AIVariable(1.0f)});
    }
    // The throttle drove the car forward along Z, on its four wheels.
    EXPECT_GT(car.translation[2], 1.0f);
    EXPECT_EQ(Joined(Call("carGetNumWheelsOnGround", {AIVariable(0)})), "4");
    std::vector<AIVariable> const v = Call("carGetVelocity", {AIVariable(0)});
    ASSERT_EQ(v.size(), 6u);
    EXPECT_GT(v[2].GetNumberValue(), 1.0f);
    std::vector<AIVariable> const g = Call("carGetGroundNormal", {AIVariable(0)});
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NEAR(g[1].GetNumberValue(), 1.0f, 1e-3);
    std::vector<AIVariable> const depth = Call("carGetWheeCollision", {AIVariable(0), AIVariable(2)});
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_GT(depth[0].GetNumberValue(), 0.0f);
    // The wheels are numbered from 0 to 3, so 4 is the first index past them and gives nil.
    EXPECT_EQ(Joined(Call("carGetWheeCollision", {AIVariable(0), AIVariable(4)})), "nil");

    // Turned by 90 degrees about Y, the body's axes X, Y, Z point along -Z,
    // Y and X: (0.3, -0.5, 0.8) in the body is (0.8, -0.5, -0.3) in the world,
    // and back.
    float const half = std::sqrt(0.5f);
    // A quaternion in the order x, y, z, w holds the sine and cosine of half the angle. For 90
    // degrees that is 45, and both are the root of 0.5, about 0.7071.
    car.rotation = {0, half, 0, half};
    // Moving the object alone does not turn the body; this call copies the object's place and
    // rotation into the physics.
    Call("carUpdateTransform", {AIVariable(0)});
    std::vector<AIVariable> out =
        Call("carTransformVector",
             {AIVariable(0), AIVariable(0.3f), AIVariable(-0.5f), AIVariable(0.8f), AIVariable(true)});
    ExpectNumbers(out, {0.8f, -0.5f, -0.3f}, 1e-5f, "to world");
    // Feeds the world vector back in with the flag off, so the two directions must be exact
    // inverses within the tolerance.
    out = Call("carTransformVector", {AIVariable(0), out[0], out[1], out[2], AIVariable(false)});
    ExpectNumbers(out, {0.3f, -0.5f, 0.8f}, 1e-5f, "back");
    EXPECT_EQ(Joined(Call("carTransformVector", {AIVariable(1), AIVariable(1.0f), AIVariable(0.0f),
                                                 AIVariable(0.0f), AIVariable(true)})),
              "nil nil nil");

    // Velocities set are velocities read.
    Call("carSetVelocity", {AIVariable(0), AIVariable(1.0f), AIVariable(2.0f), AIVariable(3.0f),
                            AIVariable(0.5f), AIVariable(-0.5f), AIVariable(0.25f)});
    ExpectNumbers(Call("carGetVelocity", {AIVariable(0)}), {1, 2, 3, 0.5f, -0.5f, 0.25f}, 1e-5f, "velocity");

    // Collisions off, the car falls through the level; on again, it rests
    // on its four wheels.
    Call("carSetCollisionsEnabled", {AIVariable(0), AIVariable(false)});
    Call("update", {AIVariable(60), AIVariable(1.0f)});
    EXPECT_LT(car.translation[1], -1.0f);
    Call("carSetCollisionsEnabled", {AIVariable(0), AIVariable(true)});
    car.translation = {0, 1, 0};
    car.rotation = {0, 0, 0, 1};
    // The object is put above the ground first and copied to the body second; otherwise the body
    // would go on from where it had fallen to.
    Call("carUpdateTransform", {AIVariable(0)});
    // The speed gathered in the fall has to go too, or the car would hit the ground with it.
    Call("carSetVelocity", {AIVariable(0)});
    Call("update", {AIVariable(120), AIVariable(1.0f)});
    EXPECT_EQ(Joined(Call("carGetNumWheelsOnGround", {AIVariable(0)})), "4");

    // A flat bit 2 x 0.5 x 2 dropped on the level rests with its centre
    // 0.25 above the ground.
    FakeObject &bit = NewObject("bit", {20, 3, 0});
    // The sizes are whole edge lengths, not halves: a height of 0.5 puts the resting centre at
    // 0.25. The bit starts at x 20, well away from the car.
    Call("bitsCreateBox", {AIVariable(0), Handle(bit), AIVariable(2.0f), AIVariable(0.5f), AIVariable(2.0f)});
    // Making the box and putting it into the world are two calls; the numbers are its starting
    // velocities, all zero, so it falls straight down.
    Call("bitsAdd", {AIVariable(0), Handle(bit), AIVariable(0.0f), AIVariable(0.0f), AIVariable(0.0f),
                     AIVariable(0.0f), AIVariable(0.0f), AIVariable(0.0f)});
    // Steps may be given in one call: 180 of them are enough for the bit to fall from height 3 and
    // come to rest.
    Call("update", {AIVariable(180), AIVariable(1.0f)});
    EXPECT_NEAR(bit.translation[1], 0.25f, 0.03f);
    EXPECT_NEAR(bit.translation[0], 20.0f, 0.03f);

    // Car indexes outside the list: the listed neutral values, or nils.
    for (int index : {1, -1}) {
        // With one car in the list, 1 lies just past the end and -1 just before the start.
        EXPECT_EQ(Joined(Call("carGetCollisionCount", {AIVariable(index)})), "0");
        EXPECT_EQ(Joined(Call("carGetNumWheelsOnGround", {AIVariable(index)})), "0");
        EXPECT_EQ(Joined(Call("carGetVelocity", {AIVariable(index)})), "nil nil nil nil nil nil");
        EXPECT_EQ(Joined(Call("carGetCollision", {AIVariable(index), AIVariable(0)})),
                  "nil nil nil nil nil nil nil nil");
    }

    // Releases both objects that createCar had taken, the car's and the one with its wheels.
    Call("destroyCar", {AIVariable(0)});
    EXPECT_EQ(car.kept, 0);
    EXPECT_EQ(wheels.kept, 0);
    Call("unloadScene");
    EXPECT_EQ(Joined(Call("getCheckpointCount")), "0");
    EXPECT_EQ(Joined(Call("getOctreeRadiance", {AIVariable(0.0f), AIVariable(0.0f), AIVariable(0.0f)})),
              "nil nil nil");
}

// Follows one recording of three frames through reading, storing, encoding and decoding. The x
// values 0, 1 and 2 tell the frames apart.
TEST_F(VornakPackage, ReplaysThroughTheScriptArguments)
{
    KessumTestSupport::StartGame();
    Call("replayStartRecording");
    for (int i = 0; i < 3; ++i)
        Call("replayRecord", Frame(float(i), 2));
    // A nil index reads the recording.
    Call("replayStartReading", {AIVariable(0), AIVariable()});
    // Without a second argument the read position moves on; with false not.
    EXPECT_NEAR(FirstNumber(Call("replayRead", {AIVariable(0)})), 0.0f, 0.05f);
    // Reads frame 1 without moving on, so the next read returns frame 1 again and the one after it
    // frame 2. The fourth frame asked for does not exist and gives thirteen nils.
    EXPECT_NEAR(FirstNumber(Call("replayRead", {AIVariable(0), AIVariable(false)})), 1.0f, 0.05f);
    std::vector<AIVariable> const frame = Call("replayRead", {AIVariable(0), AIVariable(true)});
    ASSERT_EQ(frame.size(), 13u);
    EXPECT_NEAR(frame[0].GetNumberValue(), 1.0f, 0.05f);
    EXPECT_NEAR(frame[3].GetNumberValue(), 90.0f, 0.5f);
    EXPECT_EQ(frame[12].GetNumberValue(), 2.0f);
    EXPECT_NEAR(FirstNumber(Call("replayRead", {AIVariable(0)})), 2.0f, 0.05f);
    EXPECT_EQ(Joined(Call("replayRead", {AIVariable(0)})),
              "nil nil nil nil nil nil nil nil nil nil nil nil nil");
    // A read slot never started has no frame; a negative one is refused.
    EXPECT_EQ(Call("replayRead", {AIVariable(4)})[0].IsNil(), true);
    Call("replayStartReading", {AIVariable(-1), AIVariable(-1)});
    // A negative read index is stopped by a check that logs its own condition, before it can be
    // used to address a slot.
    EXPECT_TRUE(Logged("W KM: API check failed: readIndex >= 0 (Callback_vornak_replayStartReading:260)"));

    // Two levels; the recording saved into level 1, slot 0.
    Call("replayInitStorage", {AIVariable(2)});
    Call("replaySaveRecording", {AIVariable(1)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(1), AIVariable(0)})), "3");
    // A level has two slots, 0 and 1, so slot 2 is outside and counts no frames.
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(1), AIVariable(2)})), "0");
    // Without an argument the frames go and the slots stay.
    Call("replayInitStorage");
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(1), AIVariable(0)})), "0");
    // Saving works again without naming the number of levels once more, which shows that the
    // storage itself was kept.
    Call("replaySaveRecording", {AIVariable(1)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(1), AIVariable(0)})), "3");
    // A nil subindex reads slot 0 of the level.
    Call("replayStartReading", {AIVariable(1), AIVariable(1), AIVariable()});
    EXPECT_NEAR(FirstNumber(Call("replayRead", {AIVariable(1)})), 0.0f, 0.05f);
    // Rewinding the recording by two keeps one frame.
    Call("replayRewind", {AIVariable(true), AIVariable(2)});
    // Of the three recorded frames the rewind drops the last two, and 3 - 2 = 1 is what gets
    // saved.
    Call("replaySaveRecording", {AIVariable(0)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(0)})), "1");

    // Each angle goes the short way round, halfway here. From 350 to 10 is +20, which gives 360;
    // from 0 to 180 is taken as -180 and gives -90; from 90 to -90 is -180 and gives 0.
    EXPECT_EQ(Joined(Call("interpolateRotation",
                          {AIVariable(350.0f), AIVariable(0.0f), AIVariable(90.0f), AIVariable(10.0f),
                           AIVariable(180.0f), AIVariable(-90.0f), AIVariable(0.5f)})),
              "360 -90 0");

    // The world's store is the one saves and leaderboards use.
    ASSERT_NE(gReplayBlobStore, nullptr);
    // The count from the replayInitStorage call must be seen through the global pointer as well,
    // so both work on one storage.
    EXPECT_EQ(gReplayBlobStore->GetLevelCount(), 2);
    EXPECT_EQ(gReplayBlobStore->GetSlotCount(0), 2);
    unsigned char const *blob = gReplayBlobStore->EncodeLevel(1);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob[0], 2); // frames 0 and the last (2) are kept
    // The local user (id 1) owns the decoded replay of slot 1.
    gReplayBlobStore->DecodeIntoSlot(0, 1, blob, 1);
    // The decoded replay counts 5 frames although 3 were recorded, so the number of frames does
    // not survive the encoding.
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(1)})), "5");
    // The stored owner ID is turned into a name when asked for; a slot without an owner gives an
    // empty text.
    EXPECT_EQ(Joined(Call("replayGetOwnerID", {AIVariable(0), AIVariable(1)})), "'Rhea'");
    EXPECT_EQ(Joined(Call("replayGetOwnerID", {AIVariable(0), AIVariable(2)})), "''");
    KessumTestSupport::StopGame();
    // The pointer is cleared when the game stops, so other code must look at it anew for each
    // game.
    EXPECT_EQ(gReplayBlobStore, nullptr);
}

// Script numbers are floats and may lie outside any sensible count. These must be refused or held
// in range before they size an array or enter a sum that overflows.
TEST_F(VornakPackage, HugeAndNaNReplayCountsAllocateNothing)
{
    KessumTestSupport::StartGame();
    float const nan = std::nanf("");
    Call("replayInitStorage", {AIVariable(2.0e9f)});
    Call("replayStartReading", {AIVariable(1.0e9f), AIVariable(-1)});
    EXPECT_TRUE(Logged("W KM: Replay: storage for 2000000000 levels refused (at most 1000)"));
    EXPECT_TRUE(Logged("W KM: Replay: read index 1000000000 refused (at most 63)"));
    Call("replayStartRecording");
    for (int i = 0; i < 3; ++i)
        Call("replayRecord", Frame(float(i), 0));
    Call("replayStartReading", {AIVariable(0), AIVariable(-1)});
    // Moves the read position off the start, so the rewinds that follow have a position to change.
    Call("replayRead", {AIVariable(0)});
    // NaN reads as the lowest int: the positions move past every frame.
    Call("replayRewind", {AIVariable(false), AIVariable(nan)});
    // Rewinding by the lowest int means moving forward by more than an int can hold. The position
    // stops at the highest int and reads past the three frames, as nil.
    EXPECT_TRUE(Call("replayRead", {AIVariable(0)})[0].IsNil());
    // The position is past 2^31 - 1 - 2e9 now: two big steps back reach
    // the start.
    Call("replayRewind", {AIVariable(false), AIVariable(2.0e9f)});
    // One step back leaves 2147483647 - 2000000000 = 147483647, still far past the last frame. The
    // second step would go below 0 and is held at the start.
    EXPECT_TRUE(Call("replayRead", {AIVariable(0)})[0].IsNil());
    Call("replayRewind", {AIVariable(false), AIVariable(2.0e9f)});
    std::vector<AIVariable> const first = Call("replayRead", {AIVariable(0)});
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(first[0].IsNil());
    EXPECT_NEAR(first[0].GetNumberValue(), 0.0f, 0.05f);
    // On the recording a negative rewind drops nothing, so all three frames are still there to be
    // saved.
    Call("replayRewind", {AIVariable(true), AIVariable(nan)});
    // The huge storage asked for at the top was refused, so a level has to be made before anything
    // can be saved.
    Call("replayInitStorage", {AIVariable(1)});
    Call("replaySaveRecording", {AIVariable(0)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(0)})), "3");
    // Past the int range a number reads as the lowest, as NaN does.
    Call("replayRewind", {AIVariable(true), AIVariable(3.0e9f)});
    Call("replaySaveRecording", {AIVariable(0)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(0)})), "3");
    // This number fits an int and is a real rewind: it is larger than the three frames and leaves
    // none.
    Call("replayRewind", {AIVariable(true), AIVariable(2.0e9f)});
    Call("replaySaveRecording", {AIVariable(0)});
    EXPECT_EQ(Joined(Call("replayGetNumFrames", {AIVariable(0), AIVariable(0)})), "0");
    KessumTestSupport::StopGame();
}

// The physics kit's lines logged since the last call; cleared.
std::vector<std::string> TakeKitLines()
{
    std::vector<std::string> lines;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // test for the prefix.
    for (std::string const &line : KessumTestSupport::Engine().aLog)
        if (line.rfind("W KM: Physics kit: ", 0) == 0)
            lines.push_back(line);
    // Clears the other lines as well, so a test that needs them must look before it calls this.
    KessumTestSupport::Engine().aLog.clear();
    return lines;
}

// A game on the flat level with two cars driving forward: car 0 ("car",
// which the cases spoil) at x = -10 and car 1 ("other") at x = 10. Ten
// frames of one step, a call, fifty frames more.
class VornakPackageKit : public VornakPackage
{
protected:
    // The game has to run before the level, the cars and the objects are set up. The objects are
    // made once here and put back in place by each Run.
    void SetUp() override
    {
        VornakPackage::SetUp();
        KessumTestSupport::StartGame();
        WriteFlatLevel("flat");
        WriteCar("car");
        WriteCar("other");
        oCar = &NewObject("car");
        oOther = &NewObject("other");
    }
    void TearDown() override
    {
        KessumTestSupport::StopGame();
        VornakPackage::TearDown();
    }
    // Both cars get the same controls, so a difference between two runs comes only from the call
    // under test. Within this fixture the name hides the free Frame that builds a replay frame.
    void Frame()
    {
        for (int car : {0, 1})
            Call("carUpdateControls", {AIVariable(car), AIVariable(0.0f), AIVariable(1.0f)});
        Call("update", {AIVariable(1), AIVariable(1.0f)});
    }
    struct Places
    {
        std::array<float, 3> car, other;
    };
    // Puts everything back to one fixed start, so two runs differ only by the call made after the
    // tenth frame. Frames before it get the cars moving; those after it let a wrong value spread.
    Places Run(std::function<void()> const &call)
    {
        oCar->translation = {-10, 1, 0};
        oCar->rotation = {0, 0, 0, 1};
        oOther->translation = {10, 1, 0};
        oOther->rotation = {0, 0, 0, 1};
        // Loading the level again also has to drop the cars of the previous run, since the new
        // ones are addressed as 0 and 1 once more.
        Call("loadScene", {AIVariable("flat")});
        Call("createCar", {AIVariable("car"), Handle(*oCar)});
        Call("createCar", {AIVariable("other"), Handle(*oOther)});
        for (int i = 0; i < 10; ++i)
            Frame();
        // Only lines from the tested call and from the frames after it are to be counted.
        KessumTestSupport::Engine().aLog.clear();
        // A run without a call serves as the reference; an empty std::function tests as false and
        // is skipped.
        if (call)
            call();
        for (int i = 0; i < 50; ++i)
            Frame();
        return {oCar->translation, oOther->translation};
    }
    // Asks the physics body directly, because a stopped car cannot be told from a resting one by
    // its place alone.
    bool CarStopped() const { return gVornak->GetCarBody(0)->IsStopped(); }

    FakeObject *oCar = nullptr;
    FakeObject *oOther = nullptr;
};

::testing::AssertionResult Near(std::array<float, 3> const &a, std::array<float, 3> const &b)
{
    // Written as "not at most" because a comparison with NaN is false: a place that has become NaN
    // then counts as different.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[size_t(i)] - b[size_t(i)]) <= 1e-3f))
            return ::testing::AssertionFailure()
                   << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") is not (" << b[0] << ", " << b[1]
                   << ", " << b[2] << ")";
    return ::testing::AssertionSuccess();
}

// Two kinds of outcome are expected. A value that can be recognised as bad is refused and the car
// drives on as if the call had not been made; a place too far away is found out later and stops
// the body.
TEST_F(VornakPackageKit, CarValuesThePhysicsKitCannotTakeAreRefusedOrStopTheCar)
{
    // The undisturbed run. Comparing with it requires that equal input gives equal motion, within
    // the tolerance of Near.
    Places const reference = Run(nullptr);
    EXPECT_TRUE(TakeKitLines().empty());
    EXPECT_GT(reference.car[2], 1.0f); // the cars drove forward

    AIVariable const nan(std::numeric_limits<float>::quiet_NaN());
    AIVariable const inf(std::numeric_limits<float>::infinity());
    AIVariable const zero(0.0f), one(1.0f), car(0);
    struct Case
    {
        char const *name;
        std::function<void()> call;
        char const *warning;
        // True if the body ends up stopped, false if the car must end where it does in the
        // reference run.
        bool stops;
    };
    Case const cases[] = {
        {"carSetVelocity NaN",
         [&] {
             Call("carSetVelocity", {car, nan, zero, zero, zero, zero, zero});
         },
         "car \"car\": linear velocity (nan, 0, 0) refused", false},
        {"carSetVelocity inf spin",
         [&] {
             // Takes the car's present velocity and spoils only one part of its spin. The other
             // five numbers are what the car already has, so the refusal must leave its course
             // unchanged.
             std::vector<AIVariable> v = Call("carGetVelocity", {car});
             v[4] = inf;
             v.insert(v.begin(), car);
             Call("carSetVelocity", v);
         },
         "car \"car\": angular velocity (", false},
        {"carUpdateTransform from a place NaN",
         [&] {
             // The object's own place is spoiled here, not only the body's. The body keeps its
             // last good frame and writes it back to the object in the next update.
             oCar->translation[0] = std::numeric_limits<float>::quiet_NaN();
             Call("carUpdateTransform", {car});
         },
         "car \"car\": frame at (nan", false},
        {"carUpdateTransform from a rotation inf",
         [&] {
             oCar->rotation = {std::numeric_limits<float>::infinity(), 0, 0, 1};
             Call("carUpdateTransform", {car});
         },
         "car \"car\": frame at", false},
        {"carUpdateControls NaN",
         [&] {
             Call("carUpdateControls", {car, nan, one});
         },
         "car \"car\": controls (nan, 1, 0, 0, 0, 0) refused", false},
        {"carUpdateControls rocket inf",
         [&] {
             Call("carUpdateControls", {car, zero, one, zero, zero, zero, zero, inf});
         },
         "car \"car\": impulse", false},
        {"carUpdateControls rocket too large",
         [&] {
             // The number itself is a finite float, just under the limit of about 3.4e38. It is
             // the impulse made from it that gets refused, so looking at the arguments alone is
             // not enough.
             Call("carUpdateControls", {car, zero, one, zero, zero, zero, zero, AIVariable(3.0e38f)});
         },
         "car \"car\": impulse", false},
        {"carUpdateTransform from far away",
         [&] {
             // A distance of 1e30 is finite and passes as a frame, so the body is moved there and
             // stopped afterwards because of its centre of mass.
             oCar->translation = {1.0e30f, 1, 0};
             Call("carUpdateTransform", {car});
         },
         "car \"car\": its centre of mass (1e+30", true},
    };
    for (Case const &c : cases) {
        Places const places = Run(c.call);
        std::vector<std::string> const lines = TakeKitLines();
        // Exactly one line, although fifty frames follow the call: neither a refusal nor a stop
        // may repeat itself in each frame.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.warning), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_EQ(CarStopped(), c.stops) << c.name;
        if (!c.stops) {
            EXPECT_TRUE(Near(places.car, reference.car)) << c.name;
        } else {
            EXPECT_NE(lines[0].find("the body is stopped"), std::string::npos) << c.name;
            // A stopped car stays where it was put; the fifty frames after the call no longer move
            // it.
            EXPECT_EQ(oCar->translation[0], 1.0e30f) << c.name;
        }
        // Checked in both outcomes: whatever happens to the first car must not reach the second
        // one in the same world.
        EXPECT_TRUE(Near(places.other, reference.other)) << c.name;
    }

    // A huge speed is taken and held to the kit's cap.
    Run([&] { Call("carSetVelocity", {car, zero, zero, AIVariable(3.0e38f)}); });
    EXPECT_TRUE(TakeKitLines().empty());
    std::vector<AIVariable> const v = Call("carGetVelocity", {car});
    ASSERT_EQ(v.size(), 6u);
    // The cap is a speed of 100000, and the extra 0.5 leaves room for rounding in the length of
    // the vector.
    EXPECT_LE(std::hypot(v[0].GetNumberValue(), v[1].GetNumberValue(), v[2].GetNumberValue()), 100000.5f);
    EXPECT_FALSE(CarStopped());
}

// A bad time factor may not move anything, and a bad ray may not reach the level. Both have to
// answer in the usual form and leave the world able to go on.
TEST_F(VornakPackageKit, StepsAndRaysThePhysicsKitCannotTakeAreRefused)
{
    Run(nullptr);
    for (float factor :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 1.0e30f}) {
        std::array<float, 3> const before = oOther->translation;
        // Set to zero so that the count afterwards belongs to this one update.
        oOther->translationWrites = 0;
        KessumTestSupport::Engine().aLog.clear();
        Call("update", {AIVariable(1000), AIVariable(factor)});
        // One line for the whole update; the places are written all the same.
        ASSERT_EQ(Log().size(), 1u) << factor;
        // The refusal comes from the update itself and not from the kit, so its line has another
        // beginning than those TakeKitLines collects.
        EXPECT_EQ(Log()[0].rfind("W KM: Vornak::Update: time factor ", 0), 0u) << Log()[0];
        EXPECT_TRUE(Near(oOther->translation, before)) << factor;
        // A thousand steps were asked for, yet the object is written once, since places are copied
        // out once per update and not per step.
        EXPECT_EQ(oOther->translationWrites, 1) << factor;
    }
    // Time stands still at a factor of 0, and says nothing.
    std::array<float, 3> const before = oOther->translation;
    Call("update", {AIVariable(3), AIVariable(0.0f)});
    EXPECT_TRUE(TakeKitLines().empty());
    EXPECT_TRUE(Near(oOther->translation, before));
    // An ordinary frame drives the car on, so the refused updates have left neither the time nor
    // the bodies spoiled.
    Frame();
    EXPECT_GT(oOther->translation[2], before[2]);

    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Each ray runs from (x, y, 0) to (0, endY, 0); the last field is the number of log lines
    // expected.
    struct Case
    {
        float x, y, endY;
        size_t lines;
    };
    Case const cases[] = {
        {nan, 10, -10, 1},
        {0, 10, -std::numeric_limits<float>::infinity(), 1},
        {0, 3.0e38f, -10, 1},
        {0, 10, 10, 0}, // no length
    };
    for (Case const &c : cases) {
        EXPECT_EQ(
            Joined(Call("testRaySceneCollision", {AIVariable(c.x), AIVariable(c.y), AIVariable(0.0f),
                                                  AIVariable(0.0f), AIVariable(c.endY), AIVariable(0.0f)})),
            "nil nil nil nil nil nil nil")
            << &c - cases;
        // A ray without length finds nothing but is no error, so it gives the same nils as the
        // refused ones and no line. Collecting the lines also clears them for the next case.
        EXPECT_EQ(TakeKitLines().size(), c.lines) << &c - cases;
    }
}

// Making a bit and putting it into the world can each be refused, with different results: a bad
// box leaves nothing behind, a bad velocity or place only loses that value.
TEST_F(VornakPackageKit, BitsThePhysicsKitCannotTakeAreRefused)
{
    Run(nullptr);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Only the middle edge is spoiled, the other two stay 1, so one bad size must be enough to
    // refuse the box.
    for (float size : {nan, std::numeric_limits<float>::infinity(), 0.0f, -1.0f, 1.0e30f}) {
        FakeObject &bit = NewObject("bad bit", {-10, 3, 5});
        Call("bitsCreateBox",
             {AIVariable(0), Handle(bit), AIVariable(1.0f), AIVariable(size), AIVariable(1.0f)});
        std::vector<std::string> const lines = TakeKitLines();
        ASSERT_EQ(lines.size(), 1u) << size;
        EXPECT_NE(lines[0].find("bit of car \"car\": box"), std::string::npos) << lines[0];
        // A refused box must not hold on to the script's object, as nothing would be left to
        // release it.
        EXPECT_EQ(bit.kept, 0) << size;
        // Nothing was made to add.
        Call("bitsAdd", {AIVariable(0), Handle(bit)});
        Frame();
        // No body belongs to the object, so a frame has no place to write into it.
        EXPECT_EQ(bit.translationWrites, 0) << size;
    }
    // A sound bit put in with a velocity that is not finite falls from rest.
    FakeObject &bit = NewObject("bit", {-10, 3, 5});
    Call("bitsCreateBox", {AIVariable(0), Handle(bit), AIVariable(1.0f), AIVariable(1.0f), AIVariable(1.0f)});
    // The arguments left out after the NaN read as 0, which is why the warning shows (nan, 0, 0).
    Call("bitsAdd", {AIVariable(0), Handle(bit), AIVariable(nan)});
    std::vector<std::string> const lines = TakeKitLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bit of car \"car\": linear velocity (nan, 0, 0) refused"), std::string::npos)
        << lines[0];
    for (int i = 0; i < 60; ++i)
        Frame();
    // With edges of 1 the centre comes to rest at 0.5. That z is still 5 shows that no sideways
    // speed was left from the refused velocity.
    EXPECT_NEAR(bit.translation[1], 0.5f, 0.05f);
    EXPECT_NEAR(bit.translation[2], 5.0f, 1e-3f);
    // Put in again from a place that is not finite, it stays where it was.
    bit.translation = {nan, 3, 5};
    Call("bitsAdd", {AIVariable(0), Handle(bit)});
    EXPECT_EQ(TakeKitLines().size(), 1u);
    Frame();
    // The body kept its resting place, and the frame has written it over the NaN in the object.
    EXPECT_NEAR(bit.translation[1], 0.5f, 0.05f);
}

} // namespace VornakPackageTests
