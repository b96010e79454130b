#include "script/AIScriptTestSupport.h"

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
#include "tests/devices/OggVorbisTestWriter.h"
#include "tests/devices/OpenALTestOutput.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace AIScriptAPI_SoundTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using vantile::test::OpenALWaveOutput;

namespace {

constexpr int kSoundRate = OpenALWaveOutput::kRate;

// Names a sound as the resource factory would when it loads one.
struct SoundNamer : SNDSound
{
    static void Name(SNDSound *sound, char const *name) { (sound->*(&SoundNamer::SetName))(String(name)); }
};

// The kernel's sound device on OpenAL Soft's wave driver, the `sound`
// package in the game's Lua state, an object with a sound controller whose
// bank holds a 440 Hz sound under 0 and a 660 Hz one under 2, and a bare
// object. In Lua, snd() is the object with the controller, bare() the other
// one and ear() the listener.
class SoundPackageTest : public ScriptFixture
{
protected:
    static void SetUpTestSuite()
    {
        // OpenAL Soft reads its configuration at its first use in the
        // program: each suite runs in a program of its own.
        OpenALWaveOutput::Get();
    }

    void SetUp() override
    {
        ScriptFixture::SetUp();
        gSoundTest = this;
        OpenALWaveOutput::Get().RestoreFolder();
        pDevice = pKernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->Init());
        ASSERT_EQ(pDevice->GetDriver(), SNDDevice::kDriverOpenAL);
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Sound::GetPackage(), "sound");
        lua_register(L, "snd", SoundObjectHandle);
        lua_register(L, "bare", BareObjectHandle);
        lua_register(L, "ear", ListenerHandle);

        ASSERT_TRUE(SoundBank::Create(&pBank));
        pBank->SetSound(0, Sound(440.0, "Low"));
        pBank->SetSound(2, Sound(660.0, "High"));
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        ASSERT_TRUE(pObject->CreateSoundController());
        pObject->GetSoundController()->SetSoundBank(pBank);
        pBare = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        pListener = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
    }

    void TearDown() override
    {
        pGame->SetGlobalAudioListenerObject(nullptr);
        pObject->Release();
        pBare->Release();
        pListener->Release();
        pBank->Release();
        pDevice->Shutdown();
        for (SNDSound *sound : aSounds)
            sound->Release();
        gSoundTest = nullptr;
        ScriptFixture::TearDown();
    }

    SNDSound *Sound(double hz, char const *name)
    {
        std::vector<int16_t> const pcm = vantile::test::SineWave(hz, 2.0, kSoundRate, 1);
        unsigned id = 0;
        EXPECT_TRUE(pDevice->SampleLoad(id, name, reinterpret_cast<char const *>(pcm.data()),
                                        unsigned(pcm.size() * 2), true, 1, kSoundRate));
        SNDSound *sound = nullptr;
        EXPECT_TRUE(SNDSound::Create(&sound));
        sound->SetSampleID(id);
        sound->SetLength(float(pcm.size()) / kSoundRate);
        SoundNamer::Name(sound, name);
        aSounds.push_back(sound);
        return sound;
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

    std::string Run(std::string const &code) { return TestSupport::LuaResults(L, code); }

    static inline SoundPackageTest *gSoundTest = nullptr;
    lua_State *L = nullptr;
    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    Object *pObject = nullptr;
    Object *pBare = nullptr;
    Object *pListener = nullptr;
    std::vector<SNDSound *> aSounds;
};

TEST_F(SoundPackageTest, PackageHoldsItsFunctionsAndPresets)
{
    ScriptAPIPackage &package = AIScriptAPI_Sound::GetPackage();
    EXPECT_STREQ(package.GetName(), "sound");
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
    EXPECT_EQ(Run("sound.play(bare(), 0, 1, false, 1) sound.enableSpatialization(bare(), true)"), "");
    EXPECT_EQ(Run("return sound.isPlaying(bare(), 0), sound.isPaused(bare(), 0), sound.getName(bare(), 0), "
                  "sound.getPlaybackProgress(bare(), 0)"),
              "false, false, '', 0");
    EXPECT_EQ(
        Run("return sound.isSpatializationEnabled(bare()), sound.getSpatializationRolloffFactor(bare()), "
            "sound.getSpatializationReferenceDistance(bare()), sound.getSpatializationGain(bare()), "
            "sound.isDopplerEffectEnabled(bare())"),
        "false, 0, 0, 1, false");
    EXPECT_EQ(Run("return sound.isPlaying(nil, 0), sound.getName(42, 0)"), "false, ''");
}

TEST_F(SoundPackageTest, NamesAndSwitchesOfTheController)
{
    EXPECT_EQ(Run("return sound.getName(snd(), 0), sound.getName(snd(), 2), sound.getName(snd(), 1), "
                  "sound.getName(snd(), -1)"),
              "'Low', 'High', '', ''");
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), true) sound.enableDopplerEffect(snd(), true) "
                  "return sound.isSpatializationEnabled(snd()), sound.isDopplerEffectEnabled(snd())"),
              "true, true");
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
    EXPECT_EQ(Run("sound.setSpatializationReferenceDistance(snd(), 10) "
                  "sound.setSpatializationRolloffFactor(snd(), 1) "
                  "return sound.getSpatializationGain(snd())"),
              "1");
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), true) return sound.getSpatializationGain(snd())"), "1")
        << "no listener object and no user camera";
    pGame->SetGlobalAudioListenerObject(pListener);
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
    EXPECT_EQ(Run("sound.setSpatializationRolloffFactor(snd(), 3) return sound.getSpatializationGain(snd())"),
              "0.25");
    EXPECT_EQ(Run("sound.enableSpatialization(snd(), false) return sound.getSpatializationGain(snd())"), "1");
}

TEST_F(SoundPackageTest, PlayedSoundsAreHeardInTheMix)
{
    EXPECT_EQ(Run("sound.play(snd(), -1, 1, false, 1) return sound.isPlaying(snd(), -1)"), "false");
    EXPECT_EQ(
        Run("sound.play(snd(), 0, 1, true, 1) return sound.isPlaying(snd(), 0), sound.isPaused(snd(), 0)"),
        "true, false");
    EXPECT_EQ(Run("sound.pause(snd(), 0) return sound.isPlaying(snd(), 0), sound.isPaused(snd(), 0)"),
              "true, true");
    EXPECT_EQ(Run("sound.resume(snd(), 0) return sound.isPaused(snd(), 0)"), "false");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Run("sound.stop(snd(), 0) return sound.isPlaying(snd(), 0)"), "false");
    EXPECT_EQ(Run("sound.playSound(snd(), 2) return sound.isPlaying(snd(), 2)"), "true");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Run("sound.stop(snd(), 2)"), "");

    pDevice->Shutdown();
    vantile::test::WaveSamples const mix = vantile::test::ReadWave(OpenALWaveOutput::Get().MixPath());
    ASSERT_EQ(mix.rate, kSoundRate);
    ASSERT_GT(mix.samples.size(), size_t(kSoundRate) / 2);
    // Both sounds are in the mix, each at about the amplitude it was made
    // with (0.5), somewhere in it.
    size_t const window = kSoundRate / 20;
    double low = 0.0;
    double high = 0.0;
    for (size_t at = 0; at + window <= mix.samples.size(); at += window) {
        low = std::max(low, vantile::test::Magnitude(mix.samples, at, window, 440.0, kSoundRate));
        high = std::max(high, vantile::test::Magnitude(mix.samples, at, window, 660.0, kSoundRate));
    }
    EXPECT_GT(low, 0.2);
    EXPECT_GT(high, 0.2);
}

} // namespace

} // namespace AIScriptAPI_SoundTests
