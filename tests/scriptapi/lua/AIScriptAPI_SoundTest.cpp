/*
 * Runs short Lua chunks against the `sound` package and compares their results, rendered as text,
 * with expected strings. The fixture starts the sound device after the base script set-up and
 * publishes itself in a static pointer, through which plain C callbacks hand the test objects to
 * Lua as handles. Tests change the scene partly from C++ and partly from Lua, on the same objects.
 * The last one also waits for the mixer to make progress and then measures tones in the closed
 * mix.
 */
#include "script/AIScriptTestSupport.h"
#include "tests/WaitFor.h"
#include "tests/scriptapi/SoundTestBank.h"

#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "kernel/Game.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/SoundController.h"
#include "scriptapi/lua/AIScriptAPI_Sound.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_SoundTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// The kernel's sound device on OpenAL Soft's wave driver with the shared
// sound bank objects, and the `sound` package in the game's Lua state. In
// Lua, snd() is the object with the controller, bare() the other one and
// ear() the listener.
class SoundPackageTest : public ScriptFixture, protected SoundTestSupport::SoundTestBank
{
protected:
    // Runs once before the first test of the suite, so the output is chosen before any SetUp
    // starts the device.
    static void SetUpTestSuite() { ChooseWaveOutput(); }

    void SetUp() override
    {
        ScriptFixture::SetUp();
        // lua_register takes plain functions that carry no `this`, so the three handle functions
        // find the objects through this pointer. It must be set before a chunk calls them.
        gSoundTest = this;
        StartSounds(pKernel);
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Sound::GetPackage(), "sound");
        lua_register(L, "snd", SoundObjectHandle);
        lua_register(L, "bare", BareObjectHandle);
        lua_register(L, "ear", ListenerHandle);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the sounds stop while pGame can still be passed, and the
        // pointer is cleared before the base fixture goes, so it never outlives the test.
        StopSounds(pGame);
        gSoundTest = nullptr;
        ScriptFixture::TearDown();
    }

    static int SoundObjectHandle(lua_State *state)
    {
        ScriptAPILua::PushHandle(state, AIStack::eHandleObject, gSoundTest->pObject);
        return 1;
    }
    static int BareObjectHandle(lua_State *state)
    {
        ScriptAPILua::PushHandle(state, AIStack::eHandleObject, gSoundTest->pBare);
        return 1;
    }
    static int ListenerHandle(lua_State *state)
    {
        ScriptAPILua::PushHandle(state, AIStack::eHandleObject, gSoundTest->pListener);
        return 1;
    }

    // Results come back joined by a comma and a space, with strings in single quotes. A chunk that
    // returns nothing gives an empty text.
    std::string Run(std::string const &code) { return TestSupport::LuaResults(L, code); }

    // The mixer runs on a thread of its own: a test waits until it has
    // taken a sound up to a point of its sample, not for a time.
    bool PlayedTo(int index, double progress)
    {
        // Each poll runs this chunk again, so the progress is read afresh. std::stod needs the
        // answer to be one bare number.
        std::string const ask = "return sound.getPlaybackProgress(snd(), " + std::to_string(index) + ")";
        return TestSupport::WaitFor([&] { return std::stod(Run(ask)) >= progress; });
    }

    static inline SoundPackageTest *gSoundTest = nullptr;
    lua_State *L = nullptr;
};

TEST_F(SoundPackageTest, PackageHoldsItsFunctionsAndPresets)
{
    ScriptAPIPackage &package = AIScriptAPI_Sound::GetPackage();
    EXPECT_STREQ(package.GetName(), "sound");
    // A wrong count ends the test here, before the fixed indices up to 20 are used below.
    ASSERT_EQ(package.GetFunctionCount(), 21u);
    ASSERT_EQ(package.GetConstantCount(), 40u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u) << i;
    EXPECT_STREQ(package.GetFunctionAt(20)->pName, "playSound");
    EXPECT_EQ(package.GetFunctionAt(20)->iFlags, 1u);
    EXPECT_STREQ(package.GetFunctionAt(20)->pNote, "Deprecated...");
    EXPECT_EQ(Run("return sound.kReverbPresetNone, sound.kReverbPresetCave, sound.kReverbPresetPlate, "
                  "sound.kReverbPresetLargeHall2"),
              "0, 9, 32, 39");
}

TEST_F(SoundPackageTest, ObjectsWithoutControllerGiveNeutralAnswers)
{
    // These calls return nothing, so the empty text only shows that a missing controller raises no
    // Lua error.
    EXPECT_EQ(Run("sound.play(bare(), 0, 1, false, 1) sound.enableSpatialization(bare(), true)"), "");
    EXPECT_EQ(Run("return sound.isPlaying(bare(), 0), sound.isPaused(bare(), 0), sound.getName(bare(), 0), "
                  "sound.getPlaybackProgress(bare(), 0)"),
              "false, false, '', 0");
    // The gain answers 1 where the other numbers answer 0: as a factor, 1 leaves a volume
    // unchanged.
    EXPECT_EQ(
        Run("return sound.isSpatializationEnabled(bare()), sound.getSpatializationRolloffFactor(bare()), "
            "sound.getSpatializationReferenceDistance(bare()), sound.getSpatializationGain(bare()), "
            "sound.isDopplerEffectEnabled(bare())"),
        "false, 0, 0, 1, false");
    EXPECT_EQ(Run("return sound.isPlaying(nil, 0), sound.getName(42, 0)"), "false, ''");
}

TEST_F(SoundPackageTest, NamesAndSwitchesOfTheController)
{
    // Indices 0 and 2 have names, while 1 answers with the same empty text as the out-of-range -1,
    // so callers can't take the names to be consecutive.
    EXPECT_EQ(Run("return sound.getName(snd(), 0), sound.getName(snd(), 2), sound.getName(snd(), 1), "
                  "sound.getName(snd(), -1)"),
              "'Low', 'High', '', ''");
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), true) sound.enableDopplerEffect(snd(), true) "
                  "return sound.isSpatializationEnabled(snd()), sound.isDopplerEffectEnabled(snd())"),
              "true, true");
    // Switching Doppler off must leave spatialization on: the two switches are independent.
    EXPECT_EQ(Run("sound.enableDopplerEffect(snd(), false) return sound.isSpatializationEnabled(snd()), "
                  "sound.isDopplerEffectEnabled(snd())"),
              "true, false");
    // The controller keeps both attenuation values at 0.000001 or more.
    EXPECT_EQ(Run("sound.setSpatializationRolloffFactor(snd(), 0) "
                  "sound.setSpatializationReferenceDistance(snd(), 7) "
                  "return sound.getSpatializationRolloffFactor(snd()), "
                  "sound.getSpatializationReferenceDistance(snd())"),
              "1e-06, 7");
}

TEST_F(SoundPackageTest, SpatializationGainAtTheListener)
{
    pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
    // Spatialization is not enabled until the next chunk, so the gain is 1 whatever the two values
    // are.
    EXPECT_EQ(Run("sound.setSpatializationReferenceDistance(snd(), 10) "
                  "sound.setSpatializationRolloffFactor(snd(), 1) "
                  "return sound.getSpatializationGain(snd())"),
              "1");
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), true) return sound.getSpatializationGain(snd())"), "1")
        << "no listener object and no user camera";
    pGame->SetGlobalAudioListenerObject(pListener);
    // The object stays at (1, 2, 3), so the listener distances are 20, 50, 5 and 0. That gives 10
    // / 20 = 0.5 and 10 / 50 = 0.2; the last two are raised to the reference distance of 10 and
    // give 1.
    struct GainCase
    {
        Vector3 vListener;
        char const *pExpected;
    };
    // R / (R + F (max(d, R) - R)) with R 10 and F 1, worked by hand.
    for (GainCase const &entry :
         {GainCase{Vector3(1.0f, 22.0f, 3.0f), "0.5"}, GainCase{Vector3(1.0f, 2.0f, -47.0f), "0.2"},
          GainCase{Vector3(6.0f, 2.0f, 3.0f), "1"}, GainCase{Vector3(1.0f, 2.0f, 3.0f), "1"}}) {
        pListener->GetTransform().SetTranslation(entry.vListener, Transform::kSpaceGlobal);
        EXPECT_EQ(Run("return sound.getSpatializationGain(snd())"), entry.pExpected);
    }
    pListener->GetTransform().SetTranslation(Vector3(1.0f, 22.0f, 3.0f), Transform::kSpaceGlobal);
    // At distance 20 with F 3 this is 10 / (10 + 3 * 10) = 0.25.
    EXPECT_EQ(Run("sound.setSpatializationRolloffFactor(snd(), 3) return sound.getSpatializationGain(snd())"),
              "0.25");
    // The listener is still 20 away, so only the switch can bring the gain back to 1.
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), false) return sound.getSpatializationGain(snd())"), "1");
}

TEST_F(SoundPackageTest, PlayedSoundsAreHeardInTheMix)
{
    EXPECT_EQ(Run("sound.play(snd(), -1, 1, false, 1) return sound.isPlaying(snd(), -1)"), "false");
    EXPECT_EQ(
        Run("sound.play(snd(), 0, 1, true, 1) return sound.isPlaying(snd(), 0), sound.isPaused(snd(), 0)"),
        "true, false");
    // A paused sound still counts as playing; only stop ends that.
    EXPECT_EQ(Run("sound.pause(snd(), 0) return sound.isPlaying(snd(), 0), sound.isPaused(snd(), 0)"),
              "true, true");
    // The sound must run again before PlayedTo waits for its progress.
    EXPECT_EQ(Run("sound.resume(snd(), 0) return sound.isPaused(snd(), 0)"), "false");
    // 0.3 s of each 2 s sound.
    EXPECT_TRUE(PlayedTo(0, 0.15));
    EXPECT_EQ(Run("sound.stop(snd(), 0) return sound.isPlaying(snd(), 0)"), "false");
    EXPECT_EQ(Run("sound.playSound(snd(), 2) return sound.isPlaying(snd(), 2)"), "true");
    EXPECT_TRUE(PlayedTo(2, 0.15));
    EXPECT_EQ(Run("sound.stop(snd(), 2)"), "");

    // Both sounds are in the mix, each at about the amplitude it was made
    // with (0.5), somewhere in it.
    std::vector<double> const mix = CloseMix();
    // The limit of 0.2 is under half of the 0.5 made, so a somewhat weaker tone passes and a
    // missing one fails.
    EXPECT_GT(Strength(mix, 440.0), 0.2);
    EXPECT_GT(Strength(mix, 660.0), 0.2);
}

} // namespace

} // namespace AIScriptAPI_SoundTests
