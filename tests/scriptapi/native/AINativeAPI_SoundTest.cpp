/*
 * Calls the script functions for an object's sounds by numeric id and checks what comes back and
 * what reaches the audio side. One fixture plays through a real mixer, waits for playback to reach
 * a point and then measures tones in the finished mix. The other swaps in a back end that records
 * each channel's settings, so that exact values can be compared. In both, the bank has sounds at
 * index 0 and 2 and nothing at 1, which exposes wrong index handling. Sounds are stopped and
 * released before the base fixture goes down.
 */
#include "tests/WaitFor.h"
#include "tests/scriptapi/RecordingAudioBackend.h"
#include "tests/scriptapi/SoundTestBank.h"
#include "tests/scriptapi/native/NativeResultFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "kernel/GamePlayer.h"
#include "object/ObjectFactory.h"
#include "object/controllers/SoundController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_SoundTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace Id {
constexpr unsigned int play = 0x41F4483Eu;
constexpr unsigned int pause = 0x3D50A842u;
constexpr unsigned int resume = 0x2642A4E3u;
constexpr unsigned int stop = 0xA62B8032u;
constexpr unsigned int setVolume = 0xEDC185A5u;
constexpr unsigned int setPitch = 0xA280EC2Fu;
constexpr unsigned int isPlaying = 0xF8003D95u;
constexpr unsigned int isPaused = 0x0BE5AB21u;
constexpr unsigned int getPlaybackProgress = 0x593A93C8u;
constexpr unsigned int setPlaybackProgress = 0xA310A520u;
constexpr unsigned int getName = 0xB7D0E889u;
constexpr unsigned int enableSpatialization = 0xDCCC98BCu;
constexpr unsigned int isSpatializationEnabled = 0x1E9A30A3u;
constexpr unsigned int setSpatializationRolloffFactor = 0xBC829161u;
constexpr unsigned int getSpatializationRolloffFactor = 0x3DED2143u;
constexpr unsigned int setSpatializationReferenceDistance = 0xDE5CB6DEu;
constexpr unsigned int getSpatializationReferenceDistance = 0x69E3EBA5u;
constexpr unsigned int getSpatializationGain = 0xD06788E2u;
} // namespace Id

// The shared sound bank objects on OpenAL Soft's wave output, reached by
// the test plug-in's calls.
class NativeSound : public NativeResultFixture, protected SoundTestSupport::SoundTestBank
{
protected:
    // GoogleTest runs this once, ahead of the first SetUp, so the output is already chosen when
    // StartSounds runs for any test.
    static void SetUpTestSuite() { ChooseWaveOutput(); }

    void SetUp() override
    {
        // StartSounds is handed the kernel, so the base fixture has to be up first; TearDown goes
        // the opposite way.
        NativeResultFixture::SetUp();
        StartSounds(pKernel);
    }
    void TearDown() override
    {
        // Must come before the base TearDown, while the game passed here still exists.
        StopSounds(pGame);
        NativeResultFixture::TearDown();
    }

    // The mixer runs on a thread of its own: a test waits until it has
    // taken a sound up to a point of its sample, not for a time.
    bool PlayedTo(Record const &s, float index, float progress)
    {
        // Progress is a fraction of the sample: 0.15 of a 2 s sound is 0.3 s. A looping sound's
        // progress drops back at the end of its sample, so a mark close to 1 could be missed
        // between two polls.
        return TestSupport::WaitFor([&] { return Number(Id::getPlaybackProgress, {s, index}) >= progress; });
    }
};

TEST_F(NativeSound, ObjectsWithoutAControllerGiveNeutralAnswers)
{
    // Three ways to have no controller: an object that was given none, an empty record, and a real
    // object's pointer carried under a different handle type, which must not be taken for an
    // object.
    for (Record const &h : {H(pBare), Record(), H(pObject, AIStack::eHandleUser)}) {
        // One list of five arguments serves all of these calls; play is the one that needs all
        // five, and the extra ones must not disturb the others.
        for (unsigned int id : {Id::play, Id::pause, Id::resume, Id::stop, Id::setVolume, Id::setPitch,
                                Id::setPlaybackProgress, Id::enableSpatialization,
                                Id::setSpatializationRolloffFactor, Id::setSpatializationReferenceDistance})
            EXPECT_EQ(Call(id, {h, 0, 1, true, 1}), 0) << std::hex << id;
        EXPECT_EQ(Answer(Id::isPlaying, {h, 0}), "false");
        EXPECT_EQ(Answer(Id::isPaused, {h, 0}), "false");
        EXPECT_EQ(Answer(Id::getPlaybackProgress, {h, 0}), "0");
        EXPECT_EQ(Text(Id::getName, {h, 0}), "");
        EXPECT_EQ(Answer(Id::isSpatializationEnabled, {h}), "false");
        EXPECT_EQ(Answer(Id::getSpatializationRolloffFactor, {h}), "0");
        EXPECT_EQ(Answer(Id::getSpatializationReferenceDistance, {h}), "0");
        // The neutral gain is 1 and not 0, because a gain is a factor: 1 leaves a volume as it is,
        // 0 would silence it.
        EXPECT_EQ(Answer(Id::getSpatializationGain, {h}), "1");
    }
    // The setters above must not create a controller as a side effect of being called on a bare
    // object.
    EXPECT_FALSE(pBare->HasSoundController());
}

TEST_F(NativeSound, NamesAndAttenuationSettingsOfTheController)
{
    Record const s = H(pObject);
    EXPECT_EQ(Text(Id::getName, {s, 0}), "Low");
    // A fractional index is cut, not rounded: 2.9 becomes 2, which is "High". Rounded to 3 it
    // would be beyond the bank and give an empty name.
    EXPECT_EQ(Text(Id::getName, {s, 2.9f}), "High");
    // Index 1 lies inside the bank but holds no sound, so it answers like an index outside it.
    EXPECT_EQ(Text(Id::getName, {s, 1}), "");
    EXPECT_EQ(Text(Id::getName, {s, 3}), "") << "beyond the bank";
    EXPECT_EQ(Text(Id::getName, {s, -1}), "");
    EXPECT_EQ(Answer(Id::isPaused, {s, 0}), "false") << "never played";
    // The flag follows Lua's idea of truth: a text counts as true, and the empty record further
    // down counts as false.
    Call(Id::enableSpatialization, {s, "on"});
    EXPECT_EQ(Answer(Id::isSpatializationEnabled, {s}), "true");
    // The two settings get different values, so a mix-up between them would show in the answers.
    Call(Id::setSpatializationRolloffFactor, {s, 3});
    Call(Id::setSpatializationReferenceDistance, {s, 7});
    EXPECT_EQ(Answer(Id::getSpatializationRolloffFactor, {s}), "3");
    EXPECT_EQ(Answer(Id::getSpatializationReferenceDistance, {s}), "7");
    Call(Id::enableSpatialization, {s, Record()});
    EXPECT_EQ(Answer(Id::isSpatializationEnabled, {s}), "false");
}

// R / (R + F (max(d, R) - R)) with R 10 and F 1, worked by hand: 0.5 at 20,
// 1 at 5 and at 0.
TEST_F(NativeSound, SpatializationGainAtTheListenersDistance)
{
    Record const s = H(pObject);
    pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
    Call(Id::setSpatializationReferenceDistance, {s, 10});
    Call(Id::setSpatializationRolloffFactor, {s, 1});
    pGame->SetGlobalAudioListenerObject(pListener);
    // The listener is 20 units away along y. With attenuation on, that gives 0.5, so the 1
    // expected next can only come from the switch being off.
    pListener->GetTransform().SetTranslation(Vector3(1.0f, 22.0f, 3.0f), Transform::kSpaceGlobal);
    EXPECT_EQ(Answer(Id::getSpatializationGain, {s}), "1") << "attenuation is off";
    Call(Id::enableSpatialization, {s, true});
    struct GainCase
    {
        Vector3 vListener;
        char const *pGain;
    };
    // Distances from the object at (1, 2, 3): the first is 20 along y; the second is (-12, 0,
    // -16), also 20, which shows that all axes count; then 5 and 0, both inside the reference
    // distance and so 1; last 40 along z, which gives 10 / (10 + 30) = 0.25.
    for (GainCase const &c :
         {GainCase{Vector3(1.0f, 22.0f, 3.0f), "0.5"}, GainCase{Vector3(-11.0f, 2.0f, -13.0f), "0.5"},
          GainCase{Vector3(1.0f, 2.0f, -2.0f), "1"}, GainCase{Vector3(1.0f, 2.0f, 3.0f), "1"},
          GainCase{Vector3(1.0f, 2.0f, -37.0f), "0.25"}}) {
        pListener->GetTransform().SetTranslation(c.vListener, Transform::kSpaceGlobal);
        EXPECT_EQ(Answer(Id::getSpatializationGain, {s}), c.pGain);
    }

    // Without a listener object, the current user's camera listens; with
    // none, the gain is 1.
    pGame->SetGlobalAudioListenerObject(nullptr);
    EXPECT_EQ(Answer(Id::getSpatializationGain, {s}), "1");
    // Creates a player under the game's default id, which the next step expects to find as the
    // current player.
    ASSERT_NE(pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                  Game::kRuntimeObjectIDFlag),
              nullptr);
    GamePlayer *user = pGame->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Answer(Id::getSpatializationGain, {s}), "1") << "a user without cameras";
    // The camera is at z 23 and the object at z 3, again 20 units apart, hence 0.5 once it is the
    // user's main camera.
    Object *camera = AddObject(Object::kTypeCamera, Vector3(1.0f, 2.0f, 23.0f));
    user->SetMainCamera(camera);
    EXPECT_EQ(Answer(Id::getSpatializationGain, {s}), "0.5");
    // Detaches the camera while it and the user both still exist, ahead of the fixture's teardown.
    user->SetMainCamera(nullptr);
}

TEST_F(NativeSound, PlayedSoundsAreHeardInTheMix)
{
    Record const s = H(pObject);
    // A negative index plays nothing, and asking about it afterwards is answered with false.
    Call(Id::play, {s, -1, 1, false, 1});
    EXPECT_EQ(Answer(Id::isPlaying, {s, -1}), "false");
    // Played looping, so that the sound cannot reach its end during the pause and resume checks,
    // however slow the machine is.
    Call(Id::play, {s, 0, 1, true, 1});
    EXPECT_EQ(Answer(Id::isPlaying, {s, 0}) + " " + Answer(Id::isPaused, {s, 0}), "true false");
    Call(Id::pause, {s, 0});
    EXPECT_EQ(Answer(Id::isPaused, {s, 0}), "true");
    Call(Id::resume, {s, 0});
    EXPECT_EQ(Answer(Id::isPaused, {s, 0}), "false");
    // 0.3 s of each 2 s sound.
    EXPECT_TRUE(PlayedTo(s, 0, 0.15f));
    Call(Id::stop, {s, 0});
    EXPECT_EQ(Answer(Id::isPlaying, {s, 0}), "false");
    // Loose arguments are converted: index 2.5 is cut to 2, the text "1" serves as the volume, and
    // the empty record means no looping.
    Call(Id::play, {s, 2.5f, "1", Record(), 1});
    EXPECT_EQ(Answer(Id::isPlaying, {s, 2}), "true");
    EXPECT_TRUE(PlayedTo(s, 2, 0.15f));
    Call(Id::stop, {s, 2});

    // Both sounds are in the mix, each at about the amplitude it was made
    // with (0.5), somewhere in it.
    std::vector<double> const mix = CloseMix();
    // 440 Hz is the sound at index 0 and 660 Hz the one at index 2.
    EXPECT_GT(Strength(mix, 440.0), 0.2);
    EXPECT_GT(Strength(mix, 660.0), 0.2);
}

// A sound turned down to 0 is not heard; one played at twice its pitch is
// heard an octave up (1320 Hz for the 660 Hz sound).
TEST_F(NativeSound, VolumePitchAndPositionReachThePlayingSound)
{
    Record const s = H(pObject);
    Call(Id::play, {s, 0, 1, true, 1});
    // The mixer may take a little of the sound at full volume before this call arrives, which is
    // why the check on the mix is a small limit and not zero.
    Call(Id::setVolume, {s, 0, 0});
    Call(Id::setPlaybackProgress, {s, 0, 0.5f});
    // The mixer keeps moving while the test asks. The tolerance of 0.05 is 0.1 s of a 2 s sound.
    EXPECT_NEAR(Number(Id::getPlaybackProgress, {s, 0}), 0.5f, 0.05f);
    Call(Id::play, {s, 2, 1, true, 1});
    Call(Id::setPitch, {s, 2, 2});
    // 0.6 s of mix: 1.2 s of the sample at twice its pitch.
    EXPECT_TRUE(PlayedTo(s, 2, 0.6f));
    Call(Id::stop, {s, 0});
    Call(Id::stop, {s, 2});
    std::vector<double> const mix = CloseMix();
    EXPECT_LT(Strength(mix, 440.0), 0.05);
    EXPECT_GT(Strength(mix, 1320.0), 0.2);
    // The original pitch must be all but gone: the sound has moved up to 1320 Hz, and only the
    // short stretch before setPitch may still hold 660 Hz.
    EXPECT_LT(Strength(mix, 660.0), 0.05);
}

// A sound played once ends with its sample; a looping one goes on.
TEST_F(NativeSound, OnlyALoopingSoundGoesOnPastItsEnd)
{
    Record const s = H(pObject);
    Call(Id::play, {s, 0, 1, false, 1});
    Call(Id::setPlaybackProgress, {s, 0, 0.9f});
    Call(Id::play, {s, 2, 1, true, 1});
    Call(Id::setPlaybackProgress, {s, 2, 0.9f});
    // Both had 0.2 s left: once the first has ended, the second has begun
    // its sample again.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return Answer(Id::isPlaying, {s, 0}) == "false"; }));
    // Progress was set to 0.9, so a value under 0.5 can only be reached by starting the sample
    // over.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return Number(Id::getPlaybackProgress, {s, 2}) < 0.5f; }));
    EXPECT_EQ(Answer(Id::isPlaying, {s, 2}), "true");
    Call(Id::stop, {s, 2});
}

// The object's sounds on a back end that records what reaches each
// channel: sound 0 and sound 2 of the bank, played by index.
class NativeSoundArguments : public NativeResultFixture
{
protected:
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // lines below would go on with a kernel that may not be there.
        if (HasFatalFailure())
            return;
        pDevice = pKernel->GetSNDDevice();
        // The device is shut down first, then given the recording back end, then started again, so
        // that it comes up on the new one.
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::Driver(1)));
        ASSERT_TRUE(pDevice->Init());
        ASSERT_TRUE(SoundBank::Create(&pBank));
        // Loops by reference to the pointers, so that Create stores each new sound in aSounds,
        // where TearDown finds it.
        for (SNDSound *&sound : aSounds) {
            ASSERT_TRUE(SNDSound::Create(&sound));
            sound->SetLength(2.0f);
        }
        pBank->SetSound(0, aSounds[0]);
        // The second sound sits at bank index 2 but array index 1. Script calls use the first
        // number, SlotOf the second.
        pBank->SetSound(2, aSounds[1]);
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        ASSERT_TRUE(pObject->CreateSoundController());
        pObject->GetSoundController()->SetSoundBank(pBank);
    }
    void TearDown() override
    {
        // Users go before what they use: the object with its controller, then the bank, then the
        // sounds. The null checks matter because SetUp can stop at any of its assertions.
        if (pObject != nullptr)
            pObject->Release();
        if (pBank != nullptr)
            pBank->Release();
        for (SNDSound *sound : aSounds)
            if (sound != nullptr)
                sound->Release();
        if (pDevice != nullptr) {
            // The back end is a member of this fixture and dies with it, so the device must be
            // shut down and let go of it before then.
            pDevice->Shutdown();
            pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        }
        NativeResultFixture::TearDown();
    }

    // Takes an index into aSounds, not into the bank. ASSERT macros cannot be used in a function
    // that returns a value, so a sound without a channel is reported with EXPECT and an empty slot
    // is returned, which lets the caller finish its checks.
    AudioTestSupport::RecordingAudioBackend::Slot const &SlotOf(int sound)
    {
        static AudioTestSupport::RecordingAudioBackend::Slot const none;
        auto const *slot = oBackend.SlotOf(aSounds[sound]);
        EXPECT_NE(slot, nullptr) << "sound " << sound << " is not playing";
        return slot != nullptr ? *slot : none;
    }

    // A member and not a static, so each test starts with nothing recorded.
    AudioTestSupport::RecordingAudioBackend oBackend;
    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    SNDSound *aSounds[2] = {};
    Object *pObject = nullptr;
};

// play's volume, looping and priority reach the channel of the sound of
// the index; the setters reach that sound's channel only.
TEST_F(NativeSoundArguments, EveryArgumentReachesItsSound)
{
    Record const s = H(pObject);
    // fIndex is the bank index passed to the call, iSound the array index for SlotOf. The volumes
    // are powers of two, exact as floats, so they can be compared for equality.
    struct Played
    {
        float fIndex, fVolume;
        bool bLoop;
        float fPriority;
        int iSound;
    } const plays[] = {{2.0f, 0.25f, true, 7.0f, 1}, {0.0f, 0.5f, false, 3.0f, 0}};
    for (Played const &p : plays) {
        EXPECT_EQ(Call(Id::play, {s, p.fIndex, p.fVolume, p.bLoop, p.fPriority}), 0);
        auto const &slot = SlotOf(p.iSound);
        EXPECT_EQ(slot.fVolume, p.fVolume) << p.fIndex;
        EXPECT_EQ(slot.bLoop, p.bLoop) << p.fIndex;
        EXPECT_EQ(slot.fPriority, p.fPriority) << p.fIndex;
        EXPECT_EQ(slot.fStart, 0.0f) << p.fIndex;
    }

    Call(Id::setVolume, {s, 2, 0.125f});
    Call(Id::setPitch, {s, 2, 1.5f});
    Call(Id::setPlaybackProgress, {s, 0, 0.75f});
    Call(Id::pause, {s, 2});
    // The state expected after the setters. Index 2 took volume, pitch and pause; index 0 took
    // only progress, so its 0.5 volume and 1.0 pitch show that nothing spilled over.
    struct State
    {
        int iSound;
        float fVolume, fPitch, fProgress;
        bool bPaused;
    } const states[] = {{1, 0.125f, 1.5f, 0.0f, true}, {0, 0.5f, 1.0f, 0.75f, false}};
    for (State const &state : states) {
        auto const &slot = SlotOf(state.iSound);
        EXPECT_EQ(slot.fVolume, state.fVolume) << state.iSound;
        EXPECT_EQ(slot.fPitch, state.fPitch) << state.iSound;
        EXPECT_EQ(slot.fProgress, state.fProgress) << state.iSound;
        EXPECT_EQ(slot.bPaused, state.bPaused) << state.iSound;
    }
    EXPECT_EQ(Answer(Id::isPaused, {s, 2}) + " " + Answer(Id::isPaused, {s, 0}), "true false");
    // No call here set a progress for this sound, and its slot still holds 0, so this answer does
    // not come from a setter.
    EXPECT_EQ(Answer(Id::getPlaybackProgress, {s, 2}), "0.25");
    Call(Id::resume, {s, 2});
    EXPECT_FALSE(SlotOf(1).bPaused);

    // Playing a paused sound again resumes it with the new volume and
    // looping.
    Call(Id::pause, {s, 0});
    Call(Id::play, {s, 0, 0.0625f, true, 9.0f});
    EXPECT_FALSE(SlotOf(0).bPaused);
    EXPECT_EQ(SlotOf(0).fVolume, 0.0625f);
    EXPECT_TRUE(SlotOf(0).bLoop);

    Call(Id::stop, {s, 0});
    // A stopped sound gives up its channel, so the back end no longer has a slot for it, while the
    // sound at index 2 plays on.
    EXPECT_EQ(oBackend.SlotOf(aSounds[0]), nullptr);
    EXPECT_EQ(Answer(Id::isPlaying, {s, 0}) + " " + Answer(Id::isPlaying, {s, 2}), "false true");
    Call(Id::stop, {s, 2});
    EXPECT_EQ(oBackend.SlotOf(aSounds[1]), nullptr);
}

} // namespace AINativeAPI_SoundTests
