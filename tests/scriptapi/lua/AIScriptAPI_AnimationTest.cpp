/*
 * Drives the Lua "animation" functions on an object with an animation controller and a small bank
 * of two clips. Each test runs short scripts through Run or RunForLine, which give back the
 * recorded values as lines of text, and compares those lines or asks the controller directly.
 * Within a test the controller keeps its state from one script to the next, so many expected
 * values depend on the calls before them and the rows of several tables cannot be reordered.
 * Layer, mode, track and clip numbers are often given above 255 on purpose, to show that only the
 * low 8 bits are used.
 */
#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "tests/scriptapi/AnimationClipTestSupport.h"

#include "files/ResourceFactory.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/controllers/AnimController.h"
#include "scriptapi/lua/AIScriptAPI_Animation.h"

namespace AIScriptAPI_AnimationTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Object 0 has an animation controller playing a bank of two clips: clip 2
// (key frames 0 to 30, a "Root" channel with a translation track) and clip
// 44 (key frames 5 to 20, "Root" with translation and
// "Hand" with rotation). Object 1 has no controller.
class AnimationPackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, since the kernel and the object list used below belong to it.
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Animation::GetPackage());
        // The two calls fill aObjects[0] and aObjects[1], which scripts reach as obj(0) and
        // obj(1); only the first is given a controller.
        AddObject();
        AddObject();
        ASSERT_TRUE(aObjects[0]->CreateAnimController());
        // The reference obtained here belongs to the fixture and is given back in TearDown.
        ASSERT_TRUE(AnimBank::Create(&pBank));
        AddClip(2, 0, 30, {{"Root", AnimTrack::kTrackTypeTranslation}});
        // Differs from clip 2 in its range and its channels, so a result read from the wrong clip
        // shows. A range that starts at 5 also tells a cursor set to the clip's start from one
        // reset to 0.
        AddClip(44, 5, 20,
                {{"Root", AnimTrack::kTrackTypeTranslation}, {"Hand", AnimTrack::kTrackTypeRotation}});
        Controller()->SetAnimBank(pBank);
    }

    void TearDown() override
    {
        // The controller lets go of the bank before the fixture drops its own reference. Both
        // steps come before the base's TearDown, because Controller() still goes through
        // aObjects[0].
        Controller()->SetAnimBank(nullptr);
        pBank->Release();
        ObjectPackageFixture::TearDown();
    }

    using Channel = AnimationClipTestSupport::ClipChannel;
    void AddClip(uint32_t number, uint32_t first, uint32_t last, std::vector<Channel> const &channels)
    {
        // The clip's name is only known once it has been added. It is stored with quotes around it
        // because a record line shows a string that way, so tests can compare with it directly.
        hNames[number] = "'" +
                         AnimationClipTestSupport::AddTemporaryClip(pKernel->GetResourceFactory(), pBank,
                                                                    number, first, last, channels) +
                         "'";
    }

    AnimController *Controller() const { return aObjects[0]->GetAnimController(); }

    AnimBank *pBank = nullptr;
    // Each clip's name as a record line shows it.
    std::map<uint32_t, std::string> hNames;
};

TEST_F(AnimationPackageTest, PackageListsItsEntriesAndConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Animation::GetPackage();
    EXPECT_STREQ(package.GetName(), "animation");
    ASSERT_EQ(package.GetFunctionCount(), 40u);
    // Checks the very same package object, not just an equal one, at its fixed place in the
    // kernel's script interface.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(1), &package);
    EXPECT_STREQ(package.GetFunctionAt(0)->pName, "changeClip");
    EXPECT_EQ(package.GetFunctionAt(0)->iFlags, 1u);
    // The first two entries share one C function, so both names must behave alike.
    EXPECT_EQ(package.GetFunctionAt(0)->pFunction, package.GetFunctionAt(1)->pFunction);
    // Entry 5's parameter text announces an optional fade time of 0.0; the level test below calls
    // setPlaybackLevel both with and without one.
    EXPECT_STREQ(package.GetFunctionAt(5)->pParameters, "hObject, nBlendLayer, nLevel, nFadeTime = 0.0");
    EXPECT_STREQ(package.GetFunctionAt(31)->pName, "getClipChannelHasTrack");
    EXPECT_STREQ(package.GetFunctionAt(31)->pResults, "bYes");
    EXPECT_STREQ(package.GetFunctionAt(39)->pName, "enablePlayback");
    // Starts at 1 because entry 0, checked above, is the one that carries a flag.
    for (uint32_t i = 1; i < 40; ++i)
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u) << i;
    ExpectConstants(package, {{"kPlaybackModeOnce", 0},
                              {"kPlaybackModeOnceReversed", 1},
                              {"kPlaybackModeLoop", 2},
                              {"kPlaybackModeLoopReversed", 3},
                              {"kPlaybackModeLoopMirrored", 4},
                              {"kPlaybackBlendModeDefault", 0},
                              {"kPlaybackBlendModeAdditive", 1},
                              {"kTrackTypeTranslation", 1},
                              {"kTrackTypeRotation", 2},
                              {"kTrackTypeScale", 3}});
}

// The layer is the low 8 bits of the number: 8 and 264 name no layer, 256
// names layer 0. Every layer plays at 60 until told otherwise.
TEST_F(AnimationPackageTest, OnlyLayersZeroToSevenAreReachedByTheirLowEightBits)
{
    struct Case
    {
        char const *pLayer;
        // The layer expected to take the new speed, which is not always the number written in the
        // script: "256" reaches layer 0 and "7.9" is cut to 7.
        int iChangedLayer; // -1: none
    } const cases[] = {{"8", -1}, {"9", -1}, {"264", -1}, {"256", 0}, {"7.9", 7}, {"-1", -1}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pLayer);
        // Puts all layers back to 60, so that what one case changed cannot be mistaken for the
        // effect of the next.
        for (uint8_t layer = 0; layer < 8; ++layer)
            Controller()->ChangePlaybackSpeed(layer, 60.0f);
        Run(std::string("animation.setPlaybackSpeed(obj(0), ") + c.pLayer + ", 30)");
        // All eight layers are compared, so a write that lands on a neighbour is noticed as well
        // as one that is missing. For -1 the low 8 bits are 255, which is no layer, and nothing
        // may change.
        for (uint8_t layer = 0; layer < 8; ++layer)
            EXPECT_EQ(Controller()->GetPlaybackSpeed(layer), layer == c.iChangedLayer ? 30.0f : 60.0f)
                << +layer;
        // Reading follows the same rule as writing: a number that names no layer gives 0, not the
        // 60 that the layers hold.
        EXPECT_EQ(RunForLine(std::string("record(animation.getPlaybackSpeed(obj(0), ") + c.pLayer + "))"),
                  c.iChangedLayer >= 0 ? "30" : "0");
    }
    // Layer 0's values are not what a layer past 7 reads.
    EXPECT_EQ(
        Run("local h = obj(0)\nrecord(animation.getPlaybackLevel(h, 8), animation.getPlaybackMode(h, 9),"
            " animation.getPlaybackKeyFrameEnd(h, 8), animation.getPlaybackIgnoreIfCursorOutOfRange(h, 8))"),
        Texts{"0 0 0 false"});
    // The same questions put to layer 0 give 1, 2 and true, where the layers past 7 gave 0, 0 and
    // false. Without this difference the check above could not tell a refused read from a read of
    // layer 0.
    EXPECT_EQ(
        Run("local h = obj(0)\nrecord(animation.getPlaybackLevel(h, 0), animation.getPlaybackMode(h, 0),"
            " animation.getPlaybackIgnoreIfCursorOutOfRange(h, 0))"),
        Texts{"1 2 true"});
}

TEST_F(AnimationPackageTest, ClipChangesSetTheRangeButTheSameClipDoesNotReset)
{
    // Clip 44 covers key frames 5 to 20; selecting it takes over that range and puts the cursor on
    // its first frame.
    EXPECT_EQ(Run("local h = obj(0)\nanimation.setCurrentClip(h, 0, 44)\n"
                  "record(animation.getCurrentClip(h, 0), animation.getPlaybackKeyFrameBegin(h, 0),"
                  " animation.getPlaybackKeyFrameEnd(h, 0), animation.getPlaybackCursor(h, 0))"),
              Texts{"44 5 20 5"});
    // The same clip again keeps the cursor where the script put it.
    EXPECT_EQ(
        Run("local h = obj(0)\nanimation.setPlaybackCursor(h, 0, 12.5)\nanimation.changeClip(h, 0, 44)\n"
            "record(animation.getPlaybackCursor(h, 0))"),
        Texts{"12.5"});
    // An index the bank does not hold is stored; range and cursor stay.
    EXPECT_EQ(Run("local h = obj(0)\nanimation.setCurrentClip(h, 0, 300)\n"
                  "record(animation.getCurrentClip(h, 0), animation.getPlaybackKeyFrameBegin(h, 0),"
                  " animation.getPlaybackKeyFrameEnd(h, 0), animation.getPlaybackCursor(h, 0))"),
              Texts{"300 5 20 12.5"});
    // The index is kept as an unsigned 32-bit number, so -1 becomes 4294967295, and the record
    // line shows six significant digits of it. Here the clip number is not cut to 8 bits, unlike
    // in the clip information calls.
    EXPECT_EQ(
        Run("local h = obj(0)\nanimation.setCurrentClip(h, 3, -1)\nrecord(animation.getCurrentClip(h, 3))"),
        Texts{"4.29497e+09"});
}

TEST_F(AnimationPackageTest, KeyFramesPullTheCursorIntoTheirRange)
{
    // Layer 1 starts with the range 0 to 30 of clip 2 and its cursor at 20.
    Run("animation.setCurrentClip(obj(0), 1, 2)\nanimation.setPlaybackCursor(obj(0), 1, 20)");
    struct Case
    {
        char const *pCall;
        char const *pExpected; // begin, end, cursor
    } const cases[] = {
        {"setPlaybackKeyFrameEnd(h, 1, 10)", "0 10 10"},    {"setPlaybackKeyFrameEnd(h, 1, 25)", "0 25 10"},
        {"setPlaybackKeyFrameBegin(h, 1, 15)", "15 25 15"}, {"setPlaybackKeyFrameBegin(h, 1, 3)", "3 25 15"},
        {"setPlaybackKeyFrameBegin(h, 9, 100)", "3 25 15"},
    };
    // Each row goes on from the one before. End 10 pulls the cursor from 20 to 10, and end 25
    // leaves it there; begin 15 pushes it to 15, and begin 3 does not bring it back. Layer 9 does
    // not exist, so the last row repeats the result before it.
    for (Case const &c : cases)
        EXPECT_EQ(
            RunForLine(
                std::string("local h = obj(0)\nanimation.") + c.pCall +
                "\nrecord(animation.getPlaybackKeyFrameBegin(h, 1), animation.getPlaybackKeyFrameEnd(h, 1),"
                " animation.getPlaybackCursor(h, 1))"),
            c.pExpected)
            << c.pCall;
}

TEST_F(AnimationPackageTest, LevelsModesAndCursors)
{
    // Three arguments: no fade, the level clamped to 1 at once.
    EXPECT_EQ(
        RunForLine(
            "animation.setPlaybackLevel(obj(0), 2, 1.5)\nrecord(animation.getPlaybackLevel(obj(0), 2))"),
        "1");
    // A fade sets the target; the level moves over the frames that follow.
    EXPECT_EQ(
        RunForLine(
            "animation.setPlaybackLevel(obj(0), 2, 0, 2)\nrecord(animation.getPlaybackLevel(obj(0), 2))"),
        "1");
    // A fade from 1 to 0 over 2 seconds has covered a quarter of its way after 0.5 seconds, so the
    // level is 1 - 0.5 / 2 = 0.75.
    Controller()->UpdateCursors(0.5f);
    EXPECT_FLOAT_EQ(Controller()->GetPlaybackLevel(2), 0.75f);

    // A once-mode layer that reached its end is marked out of range; a mode
    // change (low 8 bits of 258: loop) clears the mark.
    Run("local h = obj(0)\nanimation.setCurrentClip(h, 0, 2)\nanimation.setPlaybackMode(h, 0, "
        "animation.kPlaybackModeOnce)\n"
        "animation.setPlaybackCursor(h, 0, 30)");
    // The cursor already stands on the clip's last key frame, 30, so one small step is enough to
    // finish a once-mode layer.
    Controller()->UpdateCursors(0.1f);
    ASSERT_TRUE(Controller()->IsPlaybackFinished(0));
    EXPECT_EQ(
        RunForLine("animation.setPlaybackMode(obj(0), 0, 258)\nrecord(animation.getPlaybackMode(obj(0), 0))"),
        "2");
    EXPECT_FALSE(Controller()->IsPlaybackFinished(0));
    // Back to once mode with the cursor still at the end, so the next update marks the layer as
    // finished again for the cursor check that follows.
    Run("animation.setPlaybackMode(obj(0), 0, 0)");
    Controller()->UpdateCursors(0.1f);
    ASSERT_TRUE(Controller()->IsPlaybackFinished(0));
    // Moving the cursor by hand clears the mark, just as a mode change does.
    Run("animation.setPlaybackCursor(obj(0), 0, 4)");
    EXPECT_FALSE(Controller()->IsPlaybackFinished(0));

    // 257 has the low 8 bits 1, the additive blend mode.
    EXPECT_EQ(RunForLine("animation.setPlaybackBlendMode(obj(0), 4, 257)\n"
                         "record(animation.getPlaybackBlendMode(obj(0), 4))"),
              "1");
    // The first match copies layer 5's cursor to layer 6. In the other two, layer 8 is once the
    // source and once the target; neither may do anything, so layer 6 keeps 17.25.
    EXPECT_EQ(RunForLine("local h = obj(0)\nanimation.setPlaybackCursor(h, 5, 17.25)\n"
                         "animation.matchPlaybackCursor(h, 6, 5)\nanimation.matchPlaybackCursor(h, 6, 8)\n"
                         "animation.matchPlaybackCursor(h, 8, 5)\nrecord(animation.getPlaybackCursor(h, 6))"),
              "17.25");
    // Layer 0 still has the 4 set earlier, which shows that a match onto layer 8 did not wrap
    // round to layer 0.
    EXPECT_EQ(Controller()->GetPlaybackCursor(0), 4.0f);
    EXPECT_EQ(
        RunForLine(
            "animation.setSkeletonScale(obj(0), 3, 2.5)\nrecord(animation.getSkeletonScale(obj(0), 3))"),
        "2.5");
    // Both switches are turned off on layer 1 alone; layer 2 still reads true, so the setting is
    // kept per layer.
    EXPECT_EQ(Run("local h = obj(0)\nanimation.setPlaybackIgnoreNotAnimatedChannels(h, 1, false)\n"
                  "animation.setPlaybackIgnoreIfCursorOutOfRange(h, 1, false)\n"
                  "record(animation.getPlaybackIgnoreNotAnimatedChannels(h, 1),"
                  " animation.getPlaybackIgnoreIfCursorOutOfRange(h, 1), "
                  "animation.getPlaybackIgnoreNotAnimatedChannels(h, 2))"),
              Texts{"false false true"});
}

TEST_F(AnimationPackageTest, ObjectChannelTracksAndControllerSwitches)
{
    struct Case
    {
        char const *pCode;
        // Five answers: whether tracks 1, 2 and 3 are used, then the incremental updates and the
        // full playback levels of track 1.
        char const *pExpected;
    } const cases[] = {
        {"animation.setObjectChannelUseTrack(h, 1, false)", "false true true false false"},
        {"animation.setObjectChannelUseTrack(h, 4, false)", "false true true false false"},
        {"animation.setObjectChannelUseTrack(h, 3, false)", "false true false false false"},
        {"animation.setObjectChannelUseTrack(h, 2, false)", "false false false false false"},
        {"animation.setObjectChannelUseTrack(h, 259, true)", "false false true false false"},
        {"animation.setObjectChannelUseTrackIncrementalUpdates(h, 2, true)", "false false true false false"},
        {"animation.setObjectChannelUseTrackIncrementalUpdates(h, 1, true)", "false false true true false"},
        {"animation.setObjectChannelUseTrackFullPlaybackLevels(h, 1, true)", "false false true true true"},
        {"animation.setObjectChannelUseTrack(h, 1, true)", "true false true true true"},
        {"animation.setObjectChannelUseTrack(h, 2, true)", "true true true true true"},
    };
    // The rows build on each other. All three tracks start switched on, as the first row shows by
    // turning off only track 1. Track 4 does not exist and changes nothing, and 259 has the low 8
    // bits 3, so it switches track 3 back on.
    for (Case const &c : cases)
        EXPECT_EQ(
            RunForLine(
                std::string("local h = obj(0)\n") + c.pCode +
                "\nrecord(animation.getObjectChannelUseTrack(h, 1), animation.getObjectChannelUseTrack(h, 2),"
                " animation.getObjectChannelUseTrack(h, 3),"
                " animation.getObjectChannelUseTrackIncrementalUpdates(h, 1),"
                " animation.getObjectChannelUseTrackFullPlaybackLevels(h, 1))"),
            c.pExpected)
            << c.pCode;
    // Track 2 reads false for incremental updates although a row above set it to true, so the
    // setting is not kept for that track. Track 4, which does not exist, reads false as well.
    EXPECT_EQ(Run("local h = obj(0)\nrecord(animation.getObjectChannelUseTrack(h, 4),"
                  " animation.getObjectChannelUseTrackIncrementalUpdates(h, 2),"
                  " animation.getObjectChannelUseTrackFullPlaybackLevels(h, 3))"),
              Texts{"false false false"});

    Run("animation.setObjectChannel(obj(0), 'Root')");
    EXPECT_STREQ(Controller()->GetObjectChannelName().GetBuffer(), "Root");
    // A number is accepted as a channel name and turned into its text.
    Run("animation.setObjectChannel(obj(0), 12)");
    EXPECT_STREQ(Controller()->GetObjectChannelName().GetBuffer(), "12");
    // A Lua table cannot be read as text; the name becomes empty instead of staying "12".
    Run("animation.setObjectChannel(obj(0), {})");
    EXPECT_STREQ(Controller()->GetObjectChannelName().GetBuffer(), "");

    EXPECT_EQ(RunForLine("animation.setPlaybackIgnoreJointsScaleTracks(obj(0), true)\n"
                         "record(animation.getPlaybackIgnoreJointsScaleTracks(obj(0)))"),
              "true");
    Run("animation.enablePlayback(obj(0), false)");
    EXPECT_FALSE(Controller()->GetPlaybackEnabled());
    // The number 1 switches playback on, so this argument does not have to be a boolean.
    Run("animation.enablePlayback(obj(0), 1)");
    EXPECT_TRUE(Controller()->GetPlaybackEnabled());
}

TEST_F(AnimationPackageTest, ClipInformationComesFromTheBankByAnEightBitIndex)
{
    struct Case
    {
        char const *pCall;
        // A std::string and not a plain pointer, because the clip names are only known at run
        // time.
        std::string sExpected;
    } const cases[] = {
        {"getClipName(h, 300)", hNames[44]}, // 300 reads as 44
        {"getClipName(h, 2)", hNames[2]},
        {"getClipName(h, 3)", "''"},
        {"getClipKeyFrameRangeMin(h, 44)", "5"},
        {"getClipKeyFrameRangeMax(h, 44)", "20"},
        {"getClipKeyFrameRangeMax(h, 3)", "0"},
        {"getClipChannelCount(h, 44)", "2"},
        {"getClipChannelName(h, 2, 0)", "'Root'"},
        {"getClipChannelName(h, 2, 1)", "''"}, // the count
        {"getClipChannelName(h, 2, -1)", "''"},
        {"getClipChannelHasTrack(h, 2, 0, 1)", "true"},
        {"getClipChannelHasTrack(h, 2, 0, 2)", "false"},
        {"getClipChannelHasTrack(h, 2, 0, 257)", "true"},
        {"getClipChannelHasTrack(h, 2, 0, 200)", "false"},
        {"getClipChannelHasTrack(h, 2, 1, 1)", "false"},
    };
    // If the two clips had the same name, the name rows could pass with the wrong clip.
    ASSERT_NE(hNames[2], hNames[44]);
    // 300 keeps the low 8 bits 44, and track type 257 keeps 1. Clip 3 is not in the bank, channel
    // 1 lies past the single channel of clip 2 and 200 is no track type; these rows get an empty
    // name, 0 or false.
    for (Case const &c : cases)
        EXPECT_EQ(RunForLine(std::string("local h = obj(0)\nrecord(animation.") + c.pCall + ")"), c.sExpected)
            << c.pCall;
    // The channel index follows the bank's channel order.
    std::string const first = RunForLine("record(animation.getClipChannelName(obj(0), 44, 0))");
    // The test does not fix which channel comes first. It only asks that indexes 0 and 1 give two
    // different names, both of them from the clip.
    std::string const second = RunForLine("record(animation.getClipChannelName(obj(0), 44, 1))");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first == "'Root'" || first == "'Hand'") << first;
    EXPECT_TRUE(second == "'Root'" || second == "'Hand'") << second;
}

// No controller, another kind of handle, nil: defaults, and nothing
// changes.
TEST_F(AnimationPackageTest, ObjectsWithoutAControllerReadTheDefaults)
{
    // Three ways of having no controller to work on: an object without one, a handle to a user and
    // no handle at all.
    for (char const *target : {"obj(1)", "user()", "nil"}) {
        SCOPED_TRACE(target);
        // The setters run before the reads, so the values recorded after them show that nothing
        // was stored. Even clip 44's name is empty, since the bank is reached through the
        // controller of the object that was passed.
        EXPECT_EQ(Run(std::string("local h = ") + target +
                      "\nanimation.setCurrentClip(h, 0, 44)\nanimation.setPlaybackSpeed(h, 0, 5)\n"
                      "record(animation.getCurrentClip(h, 0), animation.getPlaybackSpeed(h, 0),"
                      " animation.getPlaybackLevel(h, 0), animation.getObjectChannelUseTrack(h, 1),"
                      " animation.getClipName(h, 44), animation.getClipChannelCount(h, 44),"
                      " animation.getPlaybackIgnoreJointsScaleTracks(h), animation.getPlaybackCursor(h, 0))"),
                  Texts{"0 0 0 false '' 0 false 0"});
    }
    // Object 0's controller must not have been touched by calls meant for other targets: it still
    // has clip 0 and the speed of 60 it started with.
    EXPECT_EQ(Controller()->GetCurrentClip(0), 0u);
    EXPECT_EQ(Controller()->GetPlaybackSpeed(0), 60.0f);
}

} // namespace

}  // namespace AIScriptAPI_AnimationTests
