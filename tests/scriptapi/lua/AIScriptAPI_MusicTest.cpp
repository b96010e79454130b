/*
 * Plays music from scripts on a scene's sound manager and reads the outcome from a backend that
 * records its channels. Script calls only request a change; the fades advance when the test runs
 * frames on the manager, so the volumes expected depend on the number and length of those frames.
 * The fixture gives the scene three musics under the indices 0 to 2, and most tests start from
 * music 0 at full volume. Beside the volumes, the tests look at the manager's current music and at
 * each channel's start position and pause state.
 */
#include "tests/scriptapi/RecordingAudioBackend.h"
#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "devices/SNDDevice.h"
#include "devices/SNDMusic.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"
#include "scriptapi/lua/AIScriptAPI_Music.h"

#include <string>
#include <vector>

namespace AIScriptAPI_MusicTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Two music channels that keep what plays on them.
using MusicRecordingBackend = AudioTestSupport::RecordingAudioBackend;

class MusicPackageTest : public ObjectPackageFixture
{
protected:
    // The device has to be running on the recording backend before the scene and its musics are
    // made. Each music is held by the fixture and registered with the manager under the index that
    // scripts use.
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        gMusicTest = this;
        SetPackage(AIScriptAPI_Music::GetPackage());
        lua_register(L, "scn", SceneHandle);
        pDevice = pKernel->GetSNDDevice();
        pDevice->Shutdown();
        // Driver 1 reports its channels' progress itself.
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::Driver(1)));
        ASSERT_TRUE(pDevice->Init());
        ASSERT_NE(Memory::New(pScene, String("Stage")), nullptr);
        pManager = pScene->GetSoundManager();
        ASSERT_NE(pManager, nullptr);
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(SNDMusic::Create(&aMusics[i]));
            ASSERT_TRUE(pManager->SetReferencedMusic(i, aMusics[i]));
        }
    }
    // Also runs when an assert in SetUp stopped halfway, hence the null checks. The scene goes
    // first, then the fixture's own references to the musics, and only then the device they played
    // on.
    void TearDown() override
    {
        if (pScene != nullptr)
            pScene->Release();
        for (SNDMusic *music : aMusics)
            if (music != nullptr)
                music->Release();
        pDevice->Shutdown();
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        gMusicTest = nullptr;
        ObjectPackageFixture::TearDown();
    }

    // Lets scripts write scn() for the scene. It is a free function to Lua, so it finds the
    // fixture through the static pointer.
    static int SceneHandle(lua_State *state)
    {
        PushHandle(state, AIStack::eHandleScene, gMusicTest->pScene);
        return 1;
    }

    // Steps the sound manager alone, not the whole scene, so nothing but the given time moves the
    // fades.
    void Frames(int count, float dt)
    {
        for (int i = 0; i < count; ++i)
            pManager->RunOneFrame(dt);
    }

    // Music 0 playing alone at full volume.
    void PlayFirstMusic()
    {
        // Both fade times are 0, yet two frames are run: a fade starts in one frame and is
        // completed in a later one. The assert below only leaves this helper, so a failure is
        // reported but the calling test goes on.
        Run("music.setVolume(scn(), 1, 0)\nmusic.play(scn(), 0, 0)");
        Frames(2, 0.1f);
        ASSERT_FLOAT_EQ(oBackend.VolumeOf(aMusics[0]), 1.0f);
    }

    static inline MusicPackageTest *gMusicTest = nullptr;
    MusicRecordingBackend oBackend;
    SNDDevice *pDevice = nullptr;
    Scene *pScene = nullptr;
    SceneSoundManager *pManager = nullptr;
    SNDMusic *aMusics[3] = {};
};

// Volumes expected after one frame for the music going out and the one coming in. The value -1
// stands for a music that has stopped and has no channel.
struct MusicFadeStep
{
    float fOld;
    float fNew;
};

} // namespace

TEST_F(MusicPackageTest, PackageListsItsEntries)
{
    ScriptAPIPackage &package = AIScriptAPI_Music::GetPackage();
    char const *names[] = {"play",
                           "pause",
                           "resume",
                           "stop",
                           "setVolume",
                           "getPlaybackProgress",
                           "playAdditional",
                           "enableSpectrumAnalyzer",
                           "getSpectrumLevel"};
    ASSERT_EQ(package.GetFunctionCount(), 9u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    // The position in the list of packages is checked too, so inserting another package before
    // this one shows up here.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(17), &package);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        // Only the last two entries, the spectrum functions at 7 and 8, have flag value 1.
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, i >= 7 ? 1u : 0u) << names[i];
    }
    EXPECT_STREQ(package.GetFunctionAt(0)->pParameters, "hScene, nMusicIndex, nFadeTime, nInitialProgress");
    EXPECT_STREQ(package.GetFunctionAt(6)->pParameters, "hScene, nMusicName, nFadeTime");
}

// Over a one-second cross-fade in frames of a quarter second, the playing
// music's channel goes down as (1 - t) and the next one's up as t; at the
// end the old music stops.
TEST_F(MusicPackageTest, PlayCrossFadesBetweenChannels)
{
    PlayFirstMusic();
    Run("music.play(scn(), 1, 1)");
    // A frame sets the volumes from the time gathered before it and then adds its own, so the
    // first row is still 1 and 0. The fifth frame finds the fade complete and stops the old music,
    // but the new one gets its full volume only in the sixth, hence the second 0.75.
    MusicFadeStep const steps[] = {{1.0f, 0.0f},   {0.75f, 0.25f}, {0.5f, 0.5f},
                                   {0.25f, 0.75f}, {-1.0f, 0.75f}, {-1.0f, 1.0f}};
    for (MusicFadeStep const &step : steps) {
        Frames(1, 0.25f);
        EXPECT_NEAR(oBackend.VolumeOf(aMusics[0]), step.fOld, 1e-5f);
        EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), step.fNew, 1e-5f);
    }
    EXPECT_EQ(pManager->GetCurrentMusic(), aMusics[1]);

    // A number no music bears fades out, as stop does.
    Run("music.play(scn(), 7, 0.5)");
    // Over half a second, the first frame still shows full volume, the second 1 - 0.25 / 0.5 =
    // 0.5, and the third stops the music.
    Frames(1, 0.25f);
    Frames(1, 0.25f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), 0.5f, 1e-5f);
    Frames(1, 0.25f);
    EXPECT_EQ(oBackend.VolumeOf(aMusics[1]), -1.0f);
    EXPECT_EQ(pManager->GetCurrentMusic(), nullptr);
}

// Both scripts must give the same fade. PlayFirstMusic restores the starting state for each round,
// since the round before ended in silence.
TEST_F(MusicPackageTest, StopAndTheEmptyNameFadeOutOverTheirTime)
{
    for (char const *code : {"music.stop(scn(), 2)", "record(music.playAdditional(scn(), '', 2))"}) {
        PlayFirstMusic();
        Texts const recorded = Run(code);
        // stop returns nothing and records nothing, so an empty result is expected. The other
        // script records the true that playAdditional returns.
        EXPECT_EQ(recorded, std::string(code).find("record") != std::string::npos ? Texts{"true"} : Texts{});
        MusicFadeStep const steps[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {-1.0f, 0.0f}};
        for (MusicFadeStep const &step : steps) {
            Frames(1, 1.0f);
            EXPECT_NEAR(oBackend.VolumeOf(aMusics[0]), step.fOld, 1e-5f) << code;
        }
        EXPECT_EQ(pManager->GetCurrentMusic(), nullptr) << code;
    }
}

// The initial progress is read only from a call of exactly four arguments.
TEST_F(MusicPackageTest, InitialProgressOnlyWithFourArguments)
{
    // A fifth argument makes the call fall back to the start, just as a missing fourth does. A
    // numeric string is converted, so '0.75' counts as a number.
    struct Case
    {
        char const *pCode;
        float fStart;
    } const cases[] = {
        {"music.play(scn(), 2, 1.5, 0.5)", 0.5f},
        {"music.play(scn(), 2, 1.5, 0.5, 1)", 0.0f},
        {"music.play(scn(), 2, 1.5)", 0.0f},
        {"music.play(scn(), 2, 1.5, '0.75')", 0.75f},
    };
    for (Case const &c : cases) {
        // Stops the music of the case before and lets the stop take effect, so the start position
        // read below belongs to this case's play.
        Run("music.stop(scn(), 0)");
        Frames(2, 0.1f);
        Run(c.pCode);
        // No frame runs between the call and this lookup: play takes a channel at once, and only
        // the fade waits for frames.
        MusicRecordingBackend::Slot const *slot = oBackend.SlotOf(aMusics[2]);
        ASSERT_NE(slot, nullptr) << c.pCode;
        EXPECT_FLOAT_EQ(slot->fStart, c.fStart) << c.pCode;
    }
}

TEST_F(MusicPackageTest, PauseResumeVolumeAndProgress)
{
    PlayFirstMusic();
    Run("music.pause(scn(), 10)");
    // True without a frame having run, so the 10 passed along does not delay the pause.
    EXPECT_TRUE(oBackend.SlotOf(aMusics[0])->bPaused);
    Run("music.resume(scn(), 10)");
    EXPECT_FALSE(oBackend.SlotOf(aMusics[0])->bPaused);
    // While a cross-fade runs, the next music's channel is the one paused.
    Run("music.play(scn(), 1, 1)\nmusic.pause(scn())");
    EXPECT_FALSE(oBackend.SlotOf(aMusics[0])->bPaused);
    EXPECT_TRUE(oBackend.SlotOf(aMusics[1])->bPaused);
    // Makes music 0 the current one again, as the volume checks below read its channel.
    Run("music.play(scn(), 0, 0)");
    Frames(2, 0.1f);

    // The volume moves linearly to its target over the fade time.
    Run("music.setVolume(scn(), 0.5, 1)");
    Frames(1, 0.5f);
    // Unlike the cross-fade, the first frame already counts its own time: from 1 to 0.5 in one
    // second, half a second gives 0.75.
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[0]), 0.75f, 1e-5f);
    Frames(1, 0.5f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[0]), 0.5f, 1e-5f);

    EXPECT_EQ(Run("record(music.getPlaybackProgress(scn()), music.getPlaybackProgress(nil))"),
              Texts{"0.25 0"});
    // Level reads give 0 with or without arguments. enableSpectrumAnalyzer returns no value, so
    // record gets no arguments and writes an empty line.
    EXPECT_EQ(Run("record(music.getSpectrumLevel(scn(), 100), music.getSpectrumLevel())\n"
                  "record(music.enableSpectrumAnalyzer(scn(), true))"),
              (Texts{"0 0", ""}));
}

TEST_F(MusicPackageTest, PlayAdditionalTakesOnlyAMusicByItsName)
{
    ResourceFactory *factory = pKernel->GetResourceFactory();
    ASSERT_NE(factory, nullptr);
    Resource *theme = factory->CreateTemporaryResource(Resource::kTypeMusic);
    Resource *sound = factory->CreateTemporaryResource(Resource::kTypeSound);
    ASSERT_NE(theme, nullptr);
    ASSERT_NE(sound, nullptr);
    // Temporary resources are found by the names the factory gives them.
    std::string const themeName = theme->GetName().GetBuffer();
    std::string const soundName = sound->GetName().GetBuffer();

    // The three refusals have separate causes: a resource of the wrong type, a valid name without
    // a scene, and an empty name without a scene. With a scene the empty name would be a stop and
    // return true.
    EXPECT_EQ(Run("record(music.playAdditional(scn(), '" + soundName + "', 1), music.playAdditional(nil, '" +
                  themeName + "', 1), music.playAdditional(nil, '', 1))"),
              Texts{"false false false"});
    EXPECT_EQ(pManager->GetCurrentMusic(), nullptr);
    EXPECT_EQ(Run("record(music.playAdditional(scn(), '" + themeName + "', 1))"), Texts{"true"});
    EXPECT_EQ(pManager->GetCurrentMusic(), theme);
    EXPECT_NE(oBackend.SlotOf(static_cast<SNDMusic *>(theme)), nullptr);
    // The manager holds its own reference: the factory's and the manager's.
    Run("music.stop(scn(), 0)");
    // Lets the stop finish so that the manager is done with the music before the references from
    // CreateTemporaryResource are given back.
    Frames(2, 0.1f);
    theme->Release();
    sound->Release();
}

// Without a scene nothing happens.
TEST_F(MusicPackageTest, NoSceneNoEffect)
{
    PlayFirstMusic();
    // With a scene, each of these calls would act within two frames, as their times are 0: another
    // music, silence, a pause or volume 0. The checks below would notice any of them.
    Run("music.play(nil, 1, 0)\nmusic.stop(nil, 0)\nmusic.pause(nil, 0)\nmusic.setVolume(nil, 0, 0)");
    Frames(2, 0.1f);
    EXPECT_EQ(pManager->GetCurrentMusic(), aMusics[0]);
    EXPECT_FALSE(oBackend.SlotOf(aMusics[0])->bPaused);
    EXPECT_FLOAT_EQ(oBackend.VolumeOf(aMusics[0]), 1.0f);
}

} // namespace AIScriptAPI_MusicTests
