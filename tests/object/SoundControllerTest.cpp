/*
 * Drives a SoundController through a real SNDDevice whose audio back end is replaced by one that
 * makes no sound and writes down what it is told. A test calls the controller or its object, the
 * call travels through the device, and the result is read back from the back end's list of starts
 * and its eight channel slots. The tests also write to those slots directly, to stand for playback
 * moving on or ending. The fixture sets up device, bank, object and controller in that order and
 * releases the object before the bank. Loading and resource search are checked as well, without
 * looking at the channels.
 */
#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectRecordBytes.h"
#include "object/controllers/SoundController.h"

#include <optional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// An audio back end that keeps each sound start and what each channel
// slot was last told.
class SoundRecordingBackend : public AudioBackend_NULL
{
public:
    struct Start
    {
        SNDSound *sound;
        float volume;
        bool loop;
        float priority;
        float progress;
        std::optional<Vector3> position;
        std::optional<Vector3> velocity;
        float rolloff;
        float referenceDistance;
    };
    // Playing and paused are independent: a paused channel still counts as playing, so it keeps
    // its slot until it is stopped.
    struct Channel
    {
        bool playing = false;
        bool paused = false;
        bool loop = false;
        float volume = 0.0f;
        float progress = 0.0f;
        Vector3 position{0.0f, 0.0f, 0.0f};
        Vector3 velocity{0.0f, 0.0f, 0.0f};
    };

    bool Init(SNDDevice *device) override
    {
        // The device is suspended in one of the tests, so the driver has to report that it can be.
        device->GetDriverCaps().bSuspendSupported = true;
        return true;
    }
    // Music gets no channel, so the slots hold sounds alone.
    int PlayMusic(SNDMusic *, float, bool, float, float) override { return -1; }
    // Records the start first and then looks for a slot, so a start is counted even when all eight
    // slots are taken and -1 is returned.
    int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float progress, bool,
                  float const *position, float const *velocity, float rolloff,
                  float referenceDistance) override
    {
        // Copies the three floats during the call, so a Start stays readable afterwards. A null
        // pointer becomes an empty optional, which keeps a sound without a position apart from one
        // at the origin.
        auto const vector = [](float const *v) {
            return v ? std::optional<Vector3>(Vector3(v[0], v[1], v[2])) : std::nullopt;
        };
        aStarts.push_back({sound, volume, loop, priority, progress, vector(position), vector(velocity),
                           rolloff, referenceDistance});
        // The lowest free slot wins, so the first sound of a test lands in slot 0, where the tests
        // look for it.
        for (int slot = 0; slot < 8; ++slot)
            if (!aChannels[slot].playing) {
                aChannels[slot] = {
                    true,   false,    loop,
                    volume, progress, position ? Vector3(position[0], position[1], position[2]) : Vector3()};
                return slot;
            }
        return -1;
    }
    // The slot indexes the array unchecked, here and in the methods below, so it must be one that
    // PlaySound returned and not its -1.
    bool IsChannelPlaying(int slot) override { return aChannels[slot].playing; }
    bool IsChannelPaused(int slot) override { return aChannels[slot].paused; }
    float GetChannelPlaybackProgress(int slot) override { return aChannels[slot].progress; }
    bool PauseChannel(int slot, bool pause) override
    {
        aChannels[slot].paused = pause;
        return true;
    }
    bool StopChannel(int slot) override
    {
        // Frees the slot for the next start but leaves volume, progress and the rest readable.
        aChannels[slot].playing = false;
        return true;
    }
    void SetChannelVolume(int slot, float volume) override { aChannels[slot].volume = volume; }
    void SetChannelLooping(int slot, bool loop) override { aChannels[slot].loop = loop; }
    // Unlike the pointers given to PlaySound, these may not be null.
    void SetChannelPosition(int slot, Vector3 const *p) override { aChannels[slot].position = *p; }
    void SetChannelVelocity(int slot, Vector3 const *v) override { aChannels[slot].velocity = *v; }

    std::vector<Start> aStarts;
    Channel aChannels[8];
};

class SoundControllerTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        pDevice = kernel->GetSNDDevice();
        // The back end is exchanged while the device is shut down, and Init then runs against the
        // new one. TearDown shuts down first for the same reason.
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(pDevice->Init());
        ASSERT_TRUE(SoundBank::Create(&pBank));
        for (SNDSound *&sound : aSounds) {
            ASSERT_TRUE(SNDSound::Create(&sound));
        }
        // Id 1 is left as a gap between two filled ids, for the test of ids without a sound.
        pBank->SetSound(0, aSounds[0]);
        pBank->SetSound(2, aSounds[1]);
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        ASSERT_NE(pObject, nullptr);
        // Away from the origin, so a position that was never passed on cannot pass for the right
        // one, and the first Doppler frame has a displacement to measure.
        pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
        ASSERT_TRUE(pObject->CreateSoundController());
        pSound = pObject->GetSoundController();
        pSound->SetSoundBank(pBank);
    }
    void TearDown() override
    {
        pObject->Release();
        // With the object gone, the fixture's own reference must be the last one, which shows that
        // the controller gave its reference back.
        EXPECT_EQ(pBank->GetRefCount(), 1u);
        pBank->Release();
        for (SNDSound *sound : aSounds)
            sound->Release();
        pDevice->Shutdown();
        // The back end is a member of the fixture, so the device has to let go of it before the
        // fixture is destroyed.
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        KernelFixture::TearDown();
    }
    SoundRecordingBackend::Channel &LastChannel() { return oBackend.aChannels[oBackend.aStarts.size() - 1]; }

    SoundRecordingBackend oBackend;
    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    SNDSound *aSounds[2] = {};
    Object *pObject = nullptr;
    SoundController *pSound = nullptr;
    TestSupport::TempFolder oFolder;
};

TEST_F(SoundControllerTest, ALoopingSoundResumesWhereItWasAfterDeactivation)
{
    pSound->PlaySound(0, 0.8f, true, 0.5f);
    ASSERT_EQ(oBackend.aStarts.size(), 1u);
    // The back end never advances progress itself, so the test sets how far the sound has played.
    oBackend.aChannels[0].progress = 0.4f;
    pObject->OnDeactivate();
    EXPECT_FALSE(oBackend.aChannels[0].playing);
    // The channel is stopped, yet the controller still reports the sound as playing because it is
    // due to restart.
    EXPECT_TRUE(pSound->IsSoundPlaying(0));
    EXPECT_FLOAT_EQ(pSound->GetSoundPlaybackProgress(0), 0.4f);
    // Nothing starts while the object is inactive.
    pSound->PlaySound(0, 1.0f, false, 1.0f);
    EXPECT_EQ(oBackend.aStarts.size(), 1u);

    pObject->OnActivate();
    ASSERT_EQ(oBackend.aStarts.size(), 2u);
    // The values are those of the first play: the call made while inactive, with volume 1.0, no
    // loop and priority 1.0, must not have replaced them. The reference points into the vector and
    // holds until the next start is added.
    SoundRecordingBackend::Start const &again = oBackend.aStarts[1];
    EXPECT_EQ(again.sound, aSounds[0]);
    EXPECT_FLOAT_EQ(again.progress, 0.4f);
    EXPECT_TRUE(again.loop);
    EXPECT_FLOAT_EQ(again.volume, 0.8f);
    EXPECT_FLOAT_EQ(again.priority, 0.5f);
    ASSERT_TRUE(again.position.has_value());
    EXPECT_EQ(*again.position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(pSound->IsSoundPlaying(0));

    // A stop while auto-paused keeps it from restarting.
    pObject->OnDeactivate();
    pSound->StopSound(0);
    pObject->OnActivate();
    EXPECT_EQ(oBackend.aStarts.size(), 2u);
    EXPECT_FALSE(pSound->IsSoundPlaying(0));
}

TEST_F(SoundControllerTest, AttenuationDecidesWhatReachesPlay)
{
    struct Case
    {
        char const *name;
        bool attenuation;
        float referenceDistance, rolloff;
        std::optional<Vector3> position;
        float expectedRolloff, expectedReference;
    };
    // Without attenuation the set values 4 and 2 are ignored, and the sound starts with rolloff 0,
    // reference distance 1 and no position. In the last row 0 and -1 are both raised to 1e-6.
    std::vector<Case> const cases = {
        {"non-positional", false, 4.0f, 2.0f, std::nullopt, 0.0f, 1.0f},
        {"positional", true, 4.0f, 2.0f, Vector3(1.0f, 2.0f, 3.0f), 2.0f, 4.0f},
        {"distances kept above zero", true, 0.0f, -1.0f, Vector3(1.0f, 2.0f, 3.0f), 1e-6f, 1e-6f},
    };
    for (Case const &c : cases) {
        // Drops the settings of the previous case. The bank has to survive this, since sound 2 is
        // still found below.
        pSound->Reinit();
        pSound->EnableDistanceAttenuation(c.attenuation);
        pSound->SetAttenuationReferenceDistance(c.referenceDistance);
        pSound->SetAttenuationRolloffFactor(c.rolloff);
        oBackend.aStarts.clear();
        pSound->PlaySound(2, 1.0f, false, 1.0f);
        ASSERT_EQ(oBackend.aStarts.size(), 1u) << c.name;
        SoundRecordingBackend::Start const &s = oBackend.aStarts[0];
        EXPECT_EQ(s.sound, aSounds[1]) << c.name;
        EXPECT_EQ(s.position, c.position) << c.name;
        // A velocity is passed whenever attenuation is on, although no case here turns the Doppler
        // effect on.
        EXPECT_EQ(s.velocity.has_value(), c.attenuation) << c.name;
        EXPECT_FLOAT_EQ(s.rolloff, c.expectedRolloff) << c.name;
        EXPECT_FLOAT_EQ(s.referenceDistance, c.expectedReference) << c.name;
        // Ends the sound behind the controller's back, so the next case finds its slots free.
        for (auto &channel : oBackend.aChannels)
            channel.playing = false;
    }
    // Ids the bank has no sound for start nothing.
    oBackend.aStarts.clear();
    pSound->PlaySound(1, 1.0f, false, 1.0f);
    pSound->PlaySound(7, 1.0f, false, 1.0f);
    EXPECT_TRUE(oBackend.aStarts.empty());
}

TEST_F(SoundControllerTest, PlayingAgainOnlyResumesAPausedSound)
{
    pSound->PlaySound(0, 0.5f, false, 1.0f);
    // The sound is already running, so this call changes nothing: the volume stays 0.5 and no
    // second start is made.
    pSound->PlaySound(0, 0.9f, true, 1.0f);
    EXPECT_EQ(oBackend.aStarts.size(), 1u);
    EXPECT_FLOAT_EQ(oBackend.aChannels[0].volume, 0.5f);

    pSound->PauseSound(0);
    EXPECT_TRUE(pSound->IsSoundPaused(0));
    pSound->PlaySound(0, 0.9f, true, 1.0f);
    EXPECT_EQ(oBackend.aStarts.size(), 1u);
    EXPECT_FALSE(pSound->IsSoundPaused(0));
    // Resuming does take over the volume and loop of the new call, on the same channel and without
    // a new start.
    EXPECT_FLOAT_EQ(oBackend.aChannels[0].volume, 0.9f);
    EXPECT_TRUE(oBackend.aChannels[0].loop);
    pSound->PauseSound(0);
    EXPECT_TRUE(oBackend.aChannels[0].paused);

    // A sound that ended is noticed by the frame; suspended devices are left alone.
    oBackend.aChannels[0].playing = false;
    // The channel is still marked paused, so a paused sound that has ended must be let go too. A
    // channel of -1 means the sound holds none.
    pSound->RunOneFrame(0.1f);
    EXPECT_EQ(pSound->GetSoundInfoAt(0).iChannel, -1);
    pDevice->Suspend(true);
    pSound->PlaySound(0, 1.0f, false, 1.0f);
    // The sound has no channel at this point, so without the suspension this play would have made
    // a second start.
    EXPECT_EQ(oBackend.aStarts.size(), 1u);
    pDevice->Suspend(false);
}

// The Doppler velocity is the object's displacement over the frame time,
// handed to the playing channels; moving the object moves them too.
TEST_F(SoundControllerTest, DopplerVelocityFollowsTheObject)
{
    // The velocity reaches the channels only with attenuation on, so both switches are needed.
    pSound->EnableDistanceAttenuation(true);
    pSound->EnableDopplerEffect(true);
    pSound->PlaySound(0, 1.0f, true, 1.0f);
    pObject->RunOneFrame(0.5f, nullptr); // from the origin to (1, 2, 3), through the object's frame
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(2.0f, 4.0f, 6.0f));
    pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 4.0f), Transform::kSpaceGlobal);
    pSound->RunOneFrame(0.25f);
    // Only z moved, from 3 to 4 in 0.25 s, which gives 4 units a second.
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, 0.0f, 4.0f));
    pSound->OnObjectUpdate();
    EXPECT_EQ(oBackend.aChannels[0].position, Vector3(1.0f, 2.0f, 4.0f));
    pSound->EnableDopplerEffect(false);
    // Switching the effect off clears the velocity at once, without waiting for a frame.
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, 0.0f, 0.0f));
}

// At a steady speed every frame hands the same velocity to the channels;
// when the object stops they get a zero one; a frame without time changes
// nothing.
TEST_F(SoundControllerTest, DopplerVelocityStaysSteadyAndFallsToZeroWhenTheObjectStops)
{
    // The first displacement is measured from the origin, so starting there makes frame 1 as long
    // as the others.
    pObject->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    pSound->EnableDistanceAttenuation(true);
    pSound->EnableDopplerEffect(true);
    pSound->PlaySound(0, 1.0f, true, 1.0f);
    // 0.5 units a frame of 0.25 s: 2 units a second along x.
    for (int frame = 1; frame <= 7; ++frame) {
        // Multiples of 0.5 divided by 0.25 are exact in binary floating point, so the velocities
        // can be compared for equality.
        pObject->GetTransform().SetTranslation(Vector3(0.5f * float(frame), 0.0f, 0.0f),
                                               Transform::kSpaceGlobal);
        pSound->RunOneFrame(0.25f);
        EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(2.0f, 0.0f, 0.0f)) << "frame " << frame;
    }
    // A zero frame time cannot be divided by, so the last velocity has to stay.
    EXPECT_TRUE(pSound->RunOneFrame(0.0f));
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(2.0f, 0.0f, 0.0f));
    // Standing still at 3.5.
    pSound->RunOneFrame(0.25f);
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pSound->RunOneFrame(0.25f));
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, 0.0f, 0.0f));
    // Up, then down at the same speed: only the y component changes sign.
    struct Step
    {
        float y;
        float speed;
    } const steps[] = {{0.5f, 2.0f}, {0.0f, -2.0f}};
    // From y 0 to 0.5 in 0.25 s is 2 units a second, and back to 0 is -2. x stays at 3.5, where
    // the loop above ended (7 times 0.5), so it adds nothing.
    for (Step const &step : steps) {
        pObject->GetTransform().SetTranslation(Vector3(3.5f, step.y, 0.0f), Transform::kSpaceGlobal);
        pSound->RunOneFrame(0.25f);
        EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, step.speed, 0.0f)) << step.y;
    }
    // Without attenuation the velocity is left alone.
    pSound->EnableDistanceAttenuation(false);
    pObject->GetTransform().SetTranslation(Vector3(9.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    EXPECT_TRUE(pSound->RunOneFrame(0.25f));
    // The jump from x 3.5 to 9 would have given 22 along x. The channel keeps the -2 of the last
    // step instead, so turning attenuation off does not clear the velocity as turning Doppler off
    // does.
    EXPECT_EQ(oBackend.aChannels[0].velocity, Vector3(0.0f, -2.0f, 0.0f));
}

TEST_F(SoundControllerTest, StoredSettingsFollowTheRecordVersion)
{
    struct Case
    {
        unsigned char version;
        uint32_t flags;
        float reference, rolloff;
    };
    // A version 41 record has no settings, so the controller keeps its defaults: both switches off
    // and both factors 1. From version 42 on, flags, reference distance and rolloff follow in that
    // order, and 0x6 turns on both attenuation and Doppler.
    std::vector<Case> const cases = {{41, 0, 1.0f, 1.0f}, {42, 0x6, 3.0f, 0.5f}};
    for (Case const &c : cases) {
        TestSupport::RecordBytes b;
        b.Begin().Str("");
        if (c.version >= 42)
            b.U32(0x6).F32(3.0f).F32(0.5f);
        b.End();
        std::string const path = oFolder.Put("sound.bin", b.String());
        // A new controller each round, so nothing loaded from the other version can show through.
        SoundController loaded;
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(loaded.Load(file, c.version));
        EXPECT_EQ(loaded.UseDistanceAttenuation() && loaded.UseDopplerEffect(), c.flags == 0x6);
        EXPECT_FLOAT_EQ(loaded.GetAttenuationReferenceDistance(), c.reference);
        EXPECT_FLOAT_EQ(loaded.GetAttenuationRolloffFactor(), c.rolloff);
        // The whole record must be consumed in either version, or whatever follows it in a larger
        // file would be read from the wrong place.
        EXPECT_EQ(file.GetOffset(), file.GetDataSize());
    }
}

// The object's search names the bank once, for its own type or every
// type, and not when only modified resources are asked and it is not.
// Asked for every type, the bank names its sounds too: its two unnamed
// sounds give one reference.
TEST_F(SoundControllerTest, TheObjectsSearchNamesTheBankOnce)
{
    struct Case
    {
        Resource::Type filter;
        bool onlyModified;
        bool found;
        uint32_t count;
    } const cases[] = {
        {Resource::kTypeSoundBank, false, true, 1},
        {Resource::kTypeAny, false, true, 2},
        {Resource::kTypeTexture, false, false, 0},
        {Resource::kTypeSoundBank, true, false, 0},
    };
    for (Case const &c : cases) {
        ResourceRefList refs;
        // The result tells whether this call added a reference, which is why the repeated search
        // below returns false even for a bank that is already listed.
        EXPECT_EQ(pObject->SearchReferencedResources(c.filter, refs, c.onlyModified, false), c.found);
        EXPECT_EQ(refs.GetCount(), c.count);
        // Asked again, nothing is added twice.
        EXPECT_FALSE(pObject->SearchReferencedResources(c.filter, refs, c.onlyModified, false));
        if (c.found) {
            // The bank comes first, ahead of the reference its sounds add when all types are asked
            // for.
            EXPECT_EQ(refs[0], ResourceRef(Resource::kTypeSoundBank, pBank->GetName()));
        }
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
