/*
 * Checks the sound device from above and below: the tests call the device and compare what reaches
 * the back end or host underneath, mostly as ordered lists of recorded calls. The first part runs
 * the device on a recording back end whose answers each test sets through plain fields. The second
 * part uses the external back end with host callbacks and a hand-driven clock, the last part
 * plug-in back ends. A back end or driver has to be chosen before Init, and the records are
 * cleared between steps so that a comparison covers only the latest calls.
 */
#include "devices/SNDDevice.h"

#include "LogLineRecorder.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/sound/AudioBackend_External.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "foundation/Timer.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest {

namespace {

using TestSupport::LogLineRecorder;

// A back end on the null one that hands out the slots it is told to and
// keeps what each call was given.
class RecordingBackend : public AudioBackend_NULL
{
public:
    // One play as the back end received it. An empty optional means that the device passed a null
    // pointer, which is how the spatialization test tells no position from a position at the
    // origin.
    struct PlayCall
    {
        float volume;
        std::optional<Vector3> position;
        std::optional<Vector3> velocity;
        bool reverb;
    };

    // Writes the capability into the device's own caps before answering, so a changed
    // bSuspendSupported gets there only through a new Init.
    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().bSuspendSupported = bSuspendSupported;
        return bInitResult;
    }
    // Always answers iNextSlot without advancing it, so two plays in a row land in the same slot
    // unless the test changes the field in between.
    int PlaySound(SNDSound *, float volume, bool, float, float, bool reverb, float const *position,
                  float const *velocity, float, float) override
    {
        // The three floats are copied out because the caller's array is only known to be readable
        // during the call.
        aPlays.push_back({volume, position ? std::optional<Vector3>(Vector3(position[0], position[1], position[2]))
                                           : std::nullopt,
                          velocity ? std::optional<Vector3>(Vector3(velocity[0], velocity[1], velocity[2]))
                                   : std::nullopt,
                          reverb});
        return iNextSlot;
    }
    // Musics go into the same list as sounds, so an index into aPlays counts both kinds in the
    // order they were played.
    int PlayMusic(SNDMusic *, float volume, bool, float, float) override
    {
        aPlays.push_back({volume, std::nullopt, std::nullopt, false});
        return iNextSlot;
    }
    // Always true, so whenever the device reports false for a channel, the answer came from the
    // device's own check and not from here.
    bool IsChannelPlaying(int slot) override
    {
        aSlotsAsked.push_back(slot);
        return true;
    }
    bool IsChannelPaused(int slot) override
    {
        aSlotsAsked.push_back(slot);
        return true;
    }
    // 0.25 is easy to tell from the 0 that the device gives for a handle it refuses.
    float GetChannelPlaybackProgress(int slot) override
    {
        aSlotsAsked.push_back(slot);
        return 0.25f;
    }
    bool PauseChannel(int slot, bool) override
    {
        aSlotsAsked.push_back(slot);
        return true;
    }
    // The slot is recorded even when the stop is refused, so a refusal here differs from a call
    // the device never passed on.
    bool StopChannel(int slot) override
    {
        aSlotsAsked.push_back(slot);
        return bStopResult;
    }
    bool StopAllChannels() override { return bStopResult; }
    void SetChannelVolume(int slot, float volume) override
    {
        aSlotsAsked.push_back(slot);
        aChannelVolumes.push_back(volume);
    }
    void SetChannelPitch(int slot, float) override { aSlotsAsked.push_back(slot); }
    void SetChannelLooping(int slot, bool) override { aSlotsAsked.push_back(slot); }
    void SetChannelPosition(int slot, Vector3 const *) override { aSlotsAsked.push_back(slot); }
    void SetChannelVelocity(int slot, Vector3 const *) override { aSlotsAsked.push_back(slot); }
    void SetChannelRolloffFactor(int slot, float) override { aSlotsAsked.push_back(slot); }
    void SetChannelReferenceDistance(int slot, float) override { aSlotsAsked.push_back(slot); }
    void SetChannelPlaybackProgress(int slot, float) override { aSlotsAsked.push_back(slot); }
    void SetMasterVolume(float volume) override { aMasterVolumes.push_back(volume); }
    bool Shutdown() override
    {
        aCalls.push_back("shutdown");
        return true;
    }
    // The frequency is logged as the device passed it and is left unchanged, although the
    // parameter is a reference.
    bool EnableAudioCapture(bool enable, unsigned &frequency) override
    {
        aCalls.push_back(std::string(enable ? "capture on " : "capture off ") + std::to_string(frequency));
        return true;
    }
    bool SetGlobalReverbPropertiesByPreset(SNDDevice::ReverbPreset preset) override
    {
        aCalls.push_back("preset " + std::to_string(preset));
        return true;
    }
    // The cast cuts the level to a whole number to keep the log text simple, so 0.5 would be
    // logged as 0.
    void SetGlobalReverbLevel(float level) override { aCalls.push_back("level " + std::to_string(int(level))); }
    void Suspend(bool suspend) override { aSuspends.push_back(suspend); }
    // Keeps only the position and reads it without a null check, so the device has to pass a real
    // one on each update.
    void UpdateListener(Vector3 const *position, Vector3 const *, Vector3 const *) override
    {
        aListenerPositions.push_back(*position);
    }
    // Hands out a pointer into sCaptured itself. It holds until ReleaseCapturedData clears the
    // string or a test assigns a new one, so the device has to copy the bytes before it releases
    // them.
    bool GetCapturedData(unsigned &size, char const *&data) override
    {
        if (sCaptured.empty())
            return false;
        size = unsigned(sCaptured.size());
        data = sCaptured.data();
        return true;
    }
    void ReleaseCapturedData() override { sCaptured.clear(); }

    bool bInitResult = true;
    bool bSuspendSupported = true;
    bool bStopResult = true;
    // The slot given to the next play. It becomes the low byte of the device's handle, and -1
    // makes the back end refuse the play.
    int iNextSlot = 3;
    std::string sCaptured;
    std::vector<PlayCall> aPlays;
    // Shared by each call that takes a slot. Empty after a device call means the device turned the
    // handle down itself; one entry means the call came through exactly once.
    std::vector<int> aSlotsAsked;
    std::vector<float> aChannelVolumes;
    std::vector<float> aMasterVolumes;
    std::vector<bool> aSuspends;
    std::vector<Vector3> aListenerPositions;
    // One list for shutdown, capture and reverb calls, so that a test can check their order
    // against each other and not only that they happened.
    std::vector<std::string> aCalls;
};

// A device opened on a back end the test controls.
class SNDDeviceFixture : public ::testing::Test
{
protected:
    // Creates only the sound and the music. The device stays closed, because some tests look at
    // its behaviour before Init or choose a driver of their own.
    void SetUp() override
    {
        ASSERT_TRUE(SNDSound::Create(&pSound));
        ASSERT_TRUE(SNDMusic::Create(&pMusic));
    }
    void TearDown() override
    {
        // Closed here, while oBackend still exists: members are destroyed in reverse order of
        // declaration, so oBackend would go before oDevice.
        oDevice.Shutdown();
        pSound->Release();
        pMusic->Release();
    }

    // Installs the back end under the OpenAL driver value and then opens the device; the order
    // matters, since Init opens whatever has been chosen. A failing ASSERT leaves only this
    // helper, not the test that called it.
    void OpenWith(RecordingBackend &backend)
    {
        ASSERT_TRUE(oDevice.UseAudioBackend(&backend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(oDevice.Init());
    }

    // Asks for full volume, no loop and reverb on, so that tests can look at the position,
    // velocity and reverb flag that arrive.
    int PlaySound(float const *position = nullptr, float const *velocity = nullptr)
    {
        return oDevice.Play(pSound, 1.0f, false, 1.0f, 0.0f, true, position, velocity, 1.0f, 1.0f);
    }

    SNDDevice oDevice;
    RecordingBackend oBackend;
    SNDSound *pSound = nullptr;
    SNDMusic *pMusic = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Driver choice

TEST_F(SNDDeviceFixture, DriverChoiceAndItsRefusals)
{
    // OpenAL is the default driver (its back end has tests of its own).
    EXPECT_EQ(oDevice.GetDriver(), SNDDevice::kDriverOpenAL);

    // Without a back end the device stays closed and every play is refused.
    EXPECT_TRUE(oDevice.SetDriver(SNDDevice::kDriverNone));
    EXPECT_FALSE(oDevice.Init());
    EXPECT_EQ(PlaySound(), -1);
    // An unknown value changes nothing and says whether it is the driver.
    EXPECT_FALSE(oDevice.SetDriver(SNDDevice::Driver(5)));
    EXPECT_EQ(oDevice.GetDriver(), SNDDevice::kDriverNone);
    EXPECT_TRUE(oDevice.SetDriver(SNDDevice::Driver(0)));

    // The null back end opens, plays nothing and never fails to stop.
    EXPECT_TRUE(oDevice.SetDriver(SNDDevice::kDriverNULL));
    ASSERT_TRUE(oDevice.Init());
    EXPECT_EQ(oDevice.GetDriverCaps().iMaxChannels, 0u);
    EXPECT_EQ(PlaySound(), -1);
    EXPECT_EQ(oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f), -1);
    EXPECT_TRUE(oDevice.StopAllChannels());
    // A recognisable value: the null back end reports the load as done, yet the id must come back
    // untouched.
    unsigned id = 77;
    EXPECT_TRUE(oDevice.SampleLoad(id, "name", "data", 4, false, 0, 0));
    EXPECT_EQ(id, 77u);
    // No switching while open.
    EXPECT_FALSE(oDevice.SetDriver(SNDDevice::kDriverExternal));
    // The refused switch leaves the old driver in place; only after the Shutdown below is the same
    // request accepted.
    EXPECT_EQ(oDevice.GetDriver(), SNDDevice::kDriverNULL);
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_TRUE(oDevice.SetDriver(SNDDevice::kDriverExternal));
}

// ---------------------------------------------------------------------------
// Channel handles

TEST_F(SNDDeviceFixture, HandlesCarryTheirSlotAndThePlayCounter)
{
    OpenWith(oBackend);
    oBackend.iNextSlot = 3;
    int const first = PlaySound();
    // Counter 1 in the upper bits, slot 3 in the low byte.
    EXPECT_EQ(first, (1 << 8) | 3);
    EXPECT_TRUE(oDevice.IsChannelPlaying(first));
    // Stopping gives up the handle in the device as well as the sound in the back end, which is
    // what lets slot 3 be played again under a new counter.
    EXPECT_TRUE(oDevice.StopChannel(first));

    // The slot comes back for the next play: a new handle, the old one dead.
    int const second = PlaySound();
    // 2 x 256 + 3 = 515, where the first handle was 256 + 3 = 259: same slot, different counter.
    // Comparing the whole handle keeps an old one from steering the new sound.
    EXPECT_EQ(second, (2 << 8) | 3);
    oBackend.aSlotsAsked.clear();
    oDevice.SetChannelPlaybackProgress(first, 0.5f);
    oDevice.SetSoundChannelVolume(first, 0.5f);
    oDevice.SetMusicChannelVolume(first, 0.5f);
    oDevice.SetChannelPitch(first, 2.0f);
    oDevice.SetChannelLooping(first, true);
    oDevice.SetChannelPosition(first, Vector3(1, 2, 3));
    oDevice.SetChannelVelocity(first, Vector3(1, 2, 3));
    oDevice.SetChannelRolloffFactor(first, 2.0f);
    oDevice.SetChannelReferenceDistance(first, 2.0f);
    EXPECT_FALSE(oDevice.IsChannelPlaying(first));
    EXPECT_FALSE(oDevice.IsChannelPaused(first));
    // The refusal value 0, not the 0.25 that the back end would have given.
    EXPECT_EQ(oDevice.GetChannelPlaybackProgress(first), 0.0f);
    EXPECT_FALSE(oDevice.PauseChannel(first, true));
    EXPECT_FALSE(oDevice.StopChannel(first));
    EXPECT_TRUE(oBackend.aSlotsAsked.empty());
    // Negative and unknown handles are refused too.
    EXPECT_FALSE(oDevice.IsChannelPlaying(-1));
    // Slot 4 has never been played, so a matching counter alone is not enough to make a handle
    // valid.
    EXPECT_FALSE(oDevice.IsChannelPlaying((2 << 8) | 4));
    EXPECT_TRUE(oBackend.aSlotsAsked.empty());

    // The live handle reaches the back end with its slot.
    EXPECT_EQ(oDevice.GetChannelPlaybackProgress(second), 0.25f);
    EXPECT_EQ(oBackend.aSlotsAsked, std::vector<int>{3});
}

// Runs each per-channel call on a live handle and expects it in the back end exactly once with the
// bare slot. A call that a new method forgets to forward shows up by its name in the table.
TEST_F(SNDDeviceFixture, EveryChannelCallReachesTheSlotOfALiveHandle)
{
    OpenWith(oBackend);
    // Slot 0 is a slot like any other.
    oBackend.iNextSlot = 0;
    // Slot 0 at counter 1 gives 256. With slot 0 a check such as "slot greater than 0" would
    // wrongly refuse the handle, and the calls below would record nothing.
    int const handle = PlaySound();
    ASSERT_EQ(handle, 1 << 8);
    struct Case
    {
        char const *name;
        // A plain function pointer is enough because the lambdas capture nothing; device and
        // handle come in as arguments.
        void (*call)(SNDDevice &, int);
    };
    // The stop has to stay last: it succeeds and ends the handle, and the device would refuse any
    // entry after it.
    Case const cases[] = {
        {"playing", [](SNDDevice &d, int h) { d.IsChannelPlaying(h); }},
        {"paused", [](SNDDevice &d, int h) { d.IsChannelPaused(h); }},
        {"progress", [](SNDDevice &d, int h) { d.GetChannelPlaybackProgress(h); }},
        {"seek", [](SNDDevice &d, int h) { d.SetChannelPlaybackProgress(h, 0.5f); }},
        {"pause", [](SNDDevice &d, int h) { d.PauseChannel(h, true); }},
        {"sound volume", [](SNDDevice &d, int h) { d.SetSoundChannelVolume(h, 0.5f); }},
        {"music volume", [](SNDDevice &d, int h) { d.SetMusicChannelVolume(h, 0.5f); }},
        {"pitch", [](SNDDevice &d, int h) { d.SetChannelPitch(h, 2.0f); }},
        {"looping", [](SNDDevice &d, int h) { d.SetChannelLooping(h, true); }},
        {"position", [](SNDDevice &d, int h) { d.SetChannelPosition(h, Vector3(1, 2, 3)); }},
        {"velocity", [](SNDDevice &d, int h) { d.SetChannelVelocity(h, Vector3(1, 2, 3)); }},
        {"rolloff", [](SNDDevice &d, int h) { d.SetChannelRolloffFactor(h, 2.0f); }},
        {"reference", [](SNDDevice &d, int h) { d.SetChannelReferenceDistance(h, 2.0f); }},
        {"stop", [](SNDDevice &d, int h) { d.StopChannel(h); }},
    };
    for (Case const &c : cases) {
        oBackend.aSlotsAsked.clear();
        c.call(oDevice, handle);
        EXPECT_EQ(oBackend.aSlotsAsked, std::vector<int>{0}) << c.name;
    }
}

TEST_F(SNDDeviceFixture, ShutdownAndResetTurnCaptureOffAndCloseTheBackEnd)
{
    OpenWith(oBackend);
    // Reset answers false even on an open device, so its effect is checked through the calls it
    // made: capture off first, then the reverb preset and level.
    EXPECT_FALSE(oDevice.Reset());
    EXPECT_EQ(oBackend.aCalls, (std::vector<std::string>{"capture off 11025", "preset 0", "level 0"}));
    oBackend.aCalls.clear();
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_EQ(oBackend.aCalls, (std::vector<std::string>{"capture off 11025", "shutdown"}));
    EXPECT_FALSE(oDevice.IsInitialized());
    // Closed: nothing more reaches the back end.
    oBackend.aCalls.clear();
    // Closing a closed device counts as success, while Reset on it is false; neither may touch the
    // back end.
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_FALSE(oDevice.Reset());
    EXPECT_TRUE(oBackend.aCalls.empty());

    // A suspended device still closes its back end, leaving capture alone.
    ASSERT_TRUE(oDevice.Init());
    // The back end's record of suspends is kept apart from aCalls, so the list below shows only
    // what Shutdown did.
    oDevice.Suspend(true);
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_EQ(oBackend.aCalls, std::vector<std::string>{"shutdown"});
}

TEST_F(SNDDeviceFixture, AFailedStopKeepsTheChannel)
{
    OpenWith(oBackend);
    int const handle = PlaySound();
    // The back end now refuses to stop. If the device dropped its handle anyway, the sound would
    // play on with no way to reach it, so the handle has to stay valid after both kinds of stop.
    oBackend.bStopResult = false;
    EXPECT_FALSE(oDevice.StopChannel(handle));
    EXPECT_TRUE(oDevice.IsChannelPlaying(handle));
    EXPECT_FALSE(oDevice.StopAllChannels());
    EXPECT_TRUE(oDevice.IsChannelPlaying(handle));
    oBackend.bStopResult = true;
    EXPECT_TRUE(oDevice.StopAllChannels());
    // The back end still answers true here, so this false shows that the device itself has let the
    // handle go.
    EXPECT_FALSE(oDevice.IsChannelPlaying(handle));
}

TEST_F(SNDDeviceFixture, ARefusedPlayDoesNotAdvanceTheCounter)
{
    OpenWith(oBackend);
    oBackend.iNextSlot = -1;
    EXPECT_EQ(PlaySound(), -1);
    oBackend.iNextSlot = 0;
    // Still counter 1, handle 256: the play refused above used up no number.
    EXPECT_EQ(PlaySound(), 1 << 8);
    // The counter keeps 20 bits: slot 255 at counter 2.
    oBackend.iNextSlot = 255;
    // 2 x 256 + 255 = 767. Sounds and musics draw on the same counter, and the largest slot fills
    // the low byte without spilling into the counter.
    EXPECT_EQ(oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f), (2 << 8) | 255);
}

TEST_F(SNDDeviceFixture, SuspendedOrClosedDevicesRefuseEverything)
{
    OpenWith(oBackend);
    int const handle = PlaySound();
    oDevice.Suspend(true);
    EXPECT_TRUE(oDevice.IsSuspended());
    EXPECT_EQ(oBackend.aSuspends, std::vector<bool>{true});
    EXPECT_EQ(PlaySound(), -1);
    // The handle is refused only while the device is suspended. It is not lost: after
    // Suspend(false) the same handle is valid again.
    EXPECT_FALSE(oDevice.IsChannelPlaying(handle));
    EXPECT_FALSE(oDevice.PauseAllChannels(true));
    oDevice.Suspend(false);
    EXPECT_EQ(oBackend.aSuspends, (std::vector<bool>{true, false}));
    EXPECT_TRUE(oDevice.IsChannelPlaying(handle));

    // Without the capability, suspending does nothing at all.
    oDevice.Shutdown();
    // Both copies are cleared: the field that the back end writes into the caps on Init, and the
    // caps themselves. With only the second one cleared, Init would set it to true again.
    oBackend.bSuspendSupported = false;
    oDevice.GetDriverCaps().bSuspendSupported = false;
    ASSERT_TRUE(oDevice.Init());
    oDevice.Suspend(true);
    EXPECT_FALSE(oDevice.IsSuspended());
    // The two entries are the suspend and resume from the first half; the call just made added
    // none.
    EXPECT_EQ(oBackend.aSuspends.size(), 2u);
}

// ---------------------------------------------------------------------------
// Volumes and spatialization

TEST_F(SNDDeviceFixture, VolumeRules)
{
    // Factors set before Init are ignored.
    oDevice.SetMusicsVolume(0.25f);
    oDevice.SetMasterVolume(0.75f);
    // Both getters still give the starting values, 1 for musics and 0.5 for the master, so the two
    // calls before opening left no trace.
    EXPECT_EQ(oDevice.GetMusicsVolume(), 1.0f);
    EXPECT_EQ(oDevice.GetMasterVolume(), 0.5f);
    OpenWith(oBackend);

    struct Case
    {
        float asked;
        float stored;
    };
    // Values are limited to the range 0 to 1: 2 is stored as 1, -1 as 0, and 0.3 stays as it is.
    for (Case c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.3f, 0.3f}}) {
        oDevice.SetMasterVolume(c.asked);
        EXPECT_EQ(oDevice.GetMasterVolume(), c.stored) << c.asked;
        oDevice.SetSoundsVolume(c.asked);
        EXPECT_EQ(oDevice.GetSoundsVolume(), c.stored) << c.asked;
    }
    // Exactly three entries: opening the device sent no master volume, and the sound factor set in
    // the same loop does not go to the back end as one.
    EXPECT_EQ(oBackend.aMasterVolumes, (std::vector<float>{1.0f, 0.0f, 0.3f}));

    // Muted: the stored value follows, the back end stays at 0 until unmuted.
    oBackend.aMasterVolumes.clear();
    oDevice.Mute(true);
    // Muting twice sends a single 0. Together with the volume set while muted, that leaves two
    // entries: 0 from the first mute and 0.8 from the unmute.
    oDevice.Mute(true);
    oDevice.SetMasterVolume(0.8f);
    EXPECT_EQ(oDevice.GetMasterVolume(), 0.8f);
    oDevice.Mute(false);
    EXPECT_EQ(oBackend.aMasterVolumes, (std::vector<float>{0.0f, 0.8f}));

    // Plays and channel volumes are scaled by their kind's factor.
    oDevice.SetSoundsVolume(0.5f);
    oDevice.SetMusicsVolume(0.25f);
    int const sound = oDevice.Play(pSound, 0.5f, false, 1.0f, 0.0f, false, nullptr, nullptr, 1.0f, 1.0f);
    // Gives the music a slot of its own, so that the sound in slot 3 keeps a live handle for the
    // volume call below.
    oBackend.iNextSlot = 4;
    int const music = oDevice.Play(pMusic, 0.5f, true, 1.0f, 0.0f);
    oDevice.SetSoundChannelVolume(sound, 0.5f);
    oDevice.SetMusicChannelVolume(music, 0.5f);
    ASSERT_EQ(oBackend.aPlays.size(), 2u);
    // 0.5 asked x 0.5 for sounds = 0.25, and 0.5 x 0.25 for musics = 0.125. The master volume of
    // 0.8 is not multiplied in, as the back end gets it separately. These products are exact in
    // binary, so plain equality works.
    EXPECT_EQ(oBackend.aPlays[0].volume, 0.25f);
    EXPECT_EQ(oBackend.aPlays[1].volume, 0.125f);
    EXPECT_EQ(oBackend.aChannelVolumes, (std::vector<float>{0.25f, 0.125f}));
}

TEST_F(SNDDeviceFixture, SpatializationOffPassesNoPosition)
{
    OpenWith(oBackend);
    float const position[3] = {1.0f, 2.0f, 3.0f};
    float const velocity[3] = {4.0f, 5.0f, 6.0f};
    int const handle = PlaySound(position, velocity);
    ASSERT_TRUE(oBackend.aPlays[0].position.has_value());
    EXPECT_EQ(oBackend.aPlays[0].position->z, 3.0f);
    EXPECT_EQ(oBackend.aPlays[0].velocity->x, 4.0f);
    EXPECT_TRUE(oBackend.aPlays[0].reverb);

    // The handle was made while spatialization was on and stays live, so the empty list at the end
    // is due to this switch and not to a dead handle.
    oDevice.EnableAudioSpatialization(false);
    PlaySound(position, velocity);
    EXPECT_FALSE(oBackend.aPlays[1].position.has_value());
    EXPECT_FALSE(oBackend.aPlays[1].velocity.has_value());
    oBackend.aSlotsAsked.clear();
    oDevice.SetChannelPosition(handle, Vector3(1, 1, 1));
    oDevice.SetChannelVelocity(handle, Vector3(1, 1, 1));
    oDevice.SetChannelRolloffFactor(handle, 1.0f);
    oDevice.SetChannelReferenceDistance(handle, 1.0f);
    EXPECT_TRUE(oBackend.aSlotsAsked.empty());
}

// Both functions are static and need no open device. The second undoes the first: a gain of 1/3 at
// distance 3 goes back to 3, with rolloff and reference at 1.
TEST(SNDDeviceDistance, GainAndDistanceFromEachOther)
{
    struct Case
    {
        float distance, rolloff, reference, gain;
    };
    // g = r / (r + f (max(d, r) - r)), worked by hand.
    Case const cases[] = {
        {0.5f, 1.0f, 1.0f, 1.0f}, // inside the reference distance
        {3.0f, 1.0f, 1.0f, 1.0f / 3.0f},
        {5.0f, 0.5f, 2.0f, 0.5714286f}, // 2 / (2 + 1.5)
        {100.0f, 0.0f, 1.0f, 1.0f},     // no rolloff: full gain everywhere
        // A reference distance of 0 (a controller loaded with it): without
        // rolloff, or at the source itself, still full gain; beyond the
        // source with rolloff, 0 / (0 + 2 x 4).
        {5.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 2.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
        {4.0f, 2.0f, 0.0f, 0.0f},
    };
    for (Case const &c : cases)
        EXPECT_NEAR(SNDDevice::ComputeSourceGainFromDistance(c.distance, c.rolloff, c.reference), c.gain, 1e-6f)
            << c.distance << " " << c.rolloff;

    // d = r + (r / g - r) / f
    EXPECT_NEAR(SNDDevice::ComputeSourceDistanceFromGain(1.0f / 3.0f, 1.0f, 1.0f), 3.0f, 1e-5f);
    // 2 + (2 / 0.5 - 2) / 0.5 = 2 + 4 = 6.
    EXPECT_NEAR(SNDDevice::ComputeSourceDistanceFromGain(0.5f, 0.5f, 2.0f), 6.0f, 1e-5f);
    // A gain of 0 is taken as 0.000001: r + (r x 1e6 - r) / f.
    EXPECT_NEAR(SNDDevice::ComputeSourceDistanceFromGain(0.0f, 1.0f, 1.0f), 1e6f, 1.0f);
    // Without rolloff no gain is reached at any finite distance.
    EXPECT_EQ(SNDDevice::ComputeSourceDistanceFromGain(0.5f, 0.0f, 1.0f), FLT_MAX);
    // At a gain of 1 the formula would be 1 + 0 / 0, which is not a number, so a rolloff of 0 has
    // to be handled before dividing.
    EXPECT_EQ(SNDDevice::ComputeSourceDistanceFromGain(1.0f, 0.0f, 1.0f), FLT_MAX);
}

// ---------------------------------------------------------------------------
// Per frame, reset and recording

TEST_F(SNDDeviceFixture, UpdatePlacesTheListenerAndKeepsCapturedBlocksWhileRecording)
{
    OpenWith(oBackend);
    // A block that is waiting before any recording starts. Update has to take and release it all
    // the same, or it would end up in the next recording.
    oBackend.sCaptured = "ab";
    oDevice.Update(Vector3(1, 2, 3), Vector3(0, 0, -1), Vector3(0, 1, 0));
    ASSERT_EQ(oBackend.aListenerPositions.size(), 1u);
    EXPECT_EQ(oBackend.aListenerPositions[0].y, 2.0f);
    // Not recording: the block is released and dropped.
    EXPECT_TRUE(oBackend.sCaptured.empty());
    EXPECT_TRUE(oDevice.GetRecordingBuffer().IsEmpty());

    ASSERT_TRUE(oDevice.StartRecordingAsMusic(String("take")));
    // One block per Update: "cd" and then "e" are appended in order, 3 bytes in all, without the
    // earlier "ab".
    oBackend.sCaptured = "cd";
    oDevice.Update(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    oBackend.sCaptured = "e";
    oDevice.Update(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    // Stops the test if the size is wrong, since the next line reads exactly 3 bytes from a buffer
    // that is not taken to end in a zero.
    ASSERT_EQ(oDevice.GetRecordingBuffer().GetDataSize(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(oDevice.GetRecordingBuffer().GetData()), 3), "cde");

    // Reset stops recording and frees every channel, yet reports false.
    int const handle = PlaySound();
    EXPECT_FALSE(oDevice.Reset());
    EXPECT_FALSE(oDevice.IsRecording());
    EXPECT_FALSE(oDevice.IsChannelPlaying(handle));
}

// ---------------------------------------------------------------------------
// The external back end

namespace {

// The time the test clock reports. It moves only when Advance adds to it, which makes elapsed
// times in the tests exact and independent of the machine.
int64_t gClockMicroseconds = 0;

// The clock claims 1000000 ticks a second, so its counter is the microsecond value itself; the
// last function gives the same moment in milliseconds. The functions capture nothing and therefore
// read the global.
Timer::ClockSource const kTestClock = {[](int64_t *frequency) {
                                           *frequency = 1000000;
                                           return true;
                                       },
                                       []() { return gClockMicroseconds; },
                                       []() { return uint32_t(gClockMicroseconds / 1000); }};

// What the host was asked, one line a callback.
std::vector<std::string> gHostCalls;
// The handle the host returns for the next sound. Starting at 100 keeps host handles apart from
// channel numbers, which run from 1 to 15; a negative value makes the host refuse.
int gNextSoundHandle = 100;
// The host's answer to a music play: 0 accepts it, any other value refuses. This differs from
// sounds, where the answer is the handle.
int gMusicPlayResult = 0;

void Record(char const *what, int handle) { gHostCalls.push_back(std::string(what) + " " + std::to_string(handle)); }

// Runs the real external back end with this test as its host. Callbacks write to globals because
// they are plain functions, so SetUp resets the globals for each test.
class ExternalBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gHostCalls.clear();
        gNextSoundHandle = 100;
        gMusicPlayResult = 0;
        gClockMicroseconds = 0;
        Timer::SetClockSource(&kTestClock);
        // Without this callback Init fails, so it has to be in place before the device is opened
        // below.
        oDevice.SetExternalSoundDeviceInitializeCallback([](void *) { return true; }, nullptr);
        oDevice.SetExternalSoundDeviceShutdownCallback([](void *) { Record("shutdown", 0); }, nullptr);
        oDevice.SetExternalSoundPlayCallback(
            [](int sample, float, bool, float, void *) {
                Record("play", sample);
                return gNextSoundHandle++;
            },
            nullptr);
        oDevice.SetExternalSoundPauseCallback([](int h, void *) { Record("pause", h); }, nullptr);
        oDevice.SetExternalSoundResumeCallback([](int h, void *) { Record("resume", h); }, nullptr);
        oDevice.SetExternalSoundStopCallback([](int h, void *) { Record("stop", h); }, nullptr);
        oDevice.SetExternalSoundSetVolumeCallback([](int h, float, void *) { Record("volume", h); }, nullptr);
        oDevice.SetExternalMusicPlayCallback(
            [](int music, float, bool, float, void *) {
                Record("music play", music);
                return gMusicPlayResult;
            },
            nullptr);
        oDevice.SetExternalMusicStopCallback([](int h, void *) { Record("music stop", h); }, nullptr);
        oDevice.SetExternalMusicPauseCallback([](int h, void *) { Record("music pause", h); }, nullptr);
        oDevice.SetExternalMusicResumeCallback([](int h, void *) { Record("music resume", h); }, nullptr);
        ASSERT_TRUE(SNDSound::Create(&pSound));
        // 7 is the number the host's play callback receives and the one SampleFree uses to find
        // the channels; the length of 2 seconds decides when a sound ends.
        pSound->SetSampleID(7);
        pSound->SetLength(2.0f);
        ASSERT_TRUE(SNDMusic::Create(&pMusic));
        ASSERT_TRUE(oDevice.SetDriver(SNDDevice::kDriverExternal));
        // Recording covers only Init, so that the log lines compared in the first test are the
        // ones written while opening.
        LogLineRecorder::Start();
        ASSERT_TRUE(oDevice.Init());
        LogLineRecorder::Stop();
    }
    void TearDown() override
    {
        // Shut down while the callbacks are still installed, then clear them and the clock. The
        // back end is one shared instance, so callbacks left in it would carry over into the next
        // test.
        oDevice.Shutdown();
        // The external back end lives for the program: leave no host behind.
        AudioBackend_External::GetInstance().GetCallbacks() = AudioBackend_External::Callbacks();
        Timer::SetClockSource(nullptr);
        pSound->Release();
        pMusic->Release();
    }

    int Play(bool loop) { return oDevice.Play(pSound, 1.0f, loop, 1.0f, 0.0f, false, nullptr, nullptr, 1.0f, 1.0f); }
    // Moves the clock first and then updates once, so the back end sees the whole step as the time
    // of a single frame.
    void Advance(double seconds)
    {
        gClockMicroseconds += int64_t(seconds * 1e6);
        oDevice.Update(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    }

    SNDDevice oDevice;
    SNDSound *pSound = nullptr;
    SNDMusic *pMusic = nullptr;
};

} // namespace

TEST_F(ExternalBackend, InitFillsTheCapabilitiesAndLogsTheDriver)
{
    SNDDevice::DriverCaps const &caps = oDevice.GetDriverCaps();
    // The 16 channels are one music channel and 15 sound channels, which is why only 15 sounds fit
    // in the next test.
    EXPECT_EQ(caps.iMaxChannels, 16u);
    EXPECT_EQ(caps.iMusicChannelCount, 1u);
    EXPECT_TRUE(caps.bSuspendSupported);
    EXPECT_TRUE(caps.bMusicsFromMemory);
    EXPECT_TRUE(caps.bBackendDecodesSounds);
    EXPECT_FALSE(caps.bCaptureSupported);
    EXPECT_FALSE(caps.bEFXSupported);
    std::vector<std::string> texts;
    for (auto const &line : LogLineRecorder::Lines())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"--------------------------------------------",
                                               "SND Driver Vendor : Unknown", "SND Driver : External",
                                               "SND Max Channels : 16",
                                               "--------------------------------------------"}));

    // Without an initialise callback the device stays closed.
    oDevice.Shutdown();
    oDevice.SetExternalSoundDeviceInitializeCallback(nullptr, nullptr);
    EXPECT_FALSE(oDevice.Init());
}

TEST_F(ExternalBackend, FifteenSoundChannels)
{
    std::vector<int> handles;
    for (int i = 0; i < 15; ++i)
        handles.push_back(Play(false));
    // The low byte gives the channel: sounds fill 1 to 15 in order, as channel 0 belongs to the
    // music.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(handles[i] & 0xFF, i + 1);
    EXPECT_EQ(Play(false), -1);
    // The back end's own answer is -1 too.
    EXPECT_EQ(AudioBackend_External::GetInstance().PlaySound(pSound, 1.0f, false, 1.0f, 0.0f, false, nullptr,
                                                             nullptr, 1.0f, 1.0f),
              -1);
    // A host that refuses a play gives -1 and takes no channel.
    EXPECT_TRUE(oDevice.StopChannel(handles[4]));
    gNextSoundHandle = -5;
    // The device answers its own -1, not the host's -5.
    EXPECT_EQ(Play(false), -1);
    gNextSoundHandle = 300;
    // Channel 5, freed by stopping handles[4], is found again. Had the refused play taken it,
    // there would be no free channel here.
    EXPECT_EQ(Play(false) & 0xFF, 5);
    EXPECT_EQ(AudioBackend_External::GetInstance().GetChannel(5).iHandle, 300);
}

TEST_F(ExternalBackend, SoundsEndAfterTheirLengthAndLoopsWrap)
{
    int const once = Play(false);
    int const looped = Play(true);
    // 1.5 s of 2 s gives a progress of 0.75. The following steps reach exactly 2 s and then 2.25
    // s, where the single sound ends and the loop starts over at 2.25 - 2 = 0.25 s.
    Advance(1.5);
    EXPECT_TRUE(oDevice.IsChannelPlaying(once));
    EXPECT_NEAR(oDevice.GetChannelPlaybackProgress(once), 0.75f, 1e-6f);
    Advance(0.5);
    // Exactly at its length it still plays.
    EXPECT_TRUE(oDevice.IsChannelPlaying(once));
    Advance(0.25);
    EXPECT_FALSE(oDevice.IsChannelPlaying(once));
    // -1 is the back end's mark for a channel without a sound, so the channel is free again once
    // the sound has ended by itself.
    EXPECT_EQ(AudioBackend_External::GetInstance().GetChannel(once & 0xFF).iHandle, -1);
    EXPECT_TRUE(oDevice.IsChannelPlaying(looped));
    EXPECT_NEAR(AudioBackend_External::GetInstance().GetChannel(looped & 0xFF).fElapsed, 0.25f, 1e-5f);

    // A paused channel does not age.
    ASSERT_TRUE(oDevice.PauseChannel(looped, true));
    Advance(1.0);
    EXPECT_NEAR(AudioBackend_External::GetInstance().GetChannel(looped & 0xFF).fElapsed, 0.25f, 1e-5f);
}

// Progress is elapsed time over length, never above 1: a loop of 2 s
// advanced 5 s in one update keeps 3 s (one length taken off), an ended sound
// keeps its elapsed time, and a sound without length reports 0.
TEST_F(ExternalBackend, ProgressPastTheEndStaysAtOne)
{
    struct Case
    {
        char const *name;
        bool loop;
        float length;
        double advance;
        float progress;
    } const cases[] = {
        {"loop advanced past two lengths", true, 2.0f, 5.0, 1.0f},
        {"loop advanced past one length", true, 2.0f, 2.5, 0.25f},
        {"ended sound", false, 2.0f, 3.0, 1.0f},
        {"sound without length", false, 0.0f, 1.0, 0.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // The length has to be set before Play, as every case plays the same sound object with a
        // length of its own.
        pSound->SetLength(c.length);
        int const handle = Play(c.loop);
        ASSERT_GE(handle, 0);
        Advance(c.advance);
        // For a length of 2 s: 5 s becomes 3 s, and 3 / 2 is cut to 1; 2.5 s becomes 0.5 s, so
        // 0.25; the ended sound has 3 / 2, again cut to 1. A length of 0 must give 0 without a
        // division.
        EXPECT_FLOAT_EQ(oDevice.GetChannelPlaybackProgress(handle), c.progress);
        oDevice.StopChannel(handle);
    }
}

TEST_F(ExternalBackend, PlayingAMusicStopsTheOldOneFirst)
{
    int const first = oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(first & 0xFF, 0);
    // The stop is sent even when no music is playing, with -1 as the number.
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"music stop -1", "music play 0"}));
    gHostCalls.clear();
    oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"music stop 0", "music play 0"}));
    // Channel 0 is playing again, but under a new counter, so the first handle no longer matches.
    EXPECT_FALSE(oDevice.IsChannelPlaying(first));
    // A host that answers non-zero refuses the music.
    gMusicPlayResult = 1;
    EXPECT_EQ(oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f), -1);
    AudioBackend_External &backend = AudioBackend_External::GetInstance();
    EXPECT_EQ(backend.PlayMusic(pMusic, 1.0f, true, 1.0f, 0.0f), -1);

    // A music played over a paused one plays unpaused.
    gMusicPlayResult = 0;
    int const paused = oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    ASSERT_TRUE(oDevice.PauseChannel(paused, true));
    // Played without resuming first: the pause belongs to the old music and must not be carried
    // over by the channel that both use.
    int const again = oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    EXPECT_TRUE(oDevice.IsChannelPlaying(again));
    EXPECT_FALSE(oDevice.IsChannelPaused(again));

    // Without a play callback the back end answers -1.
    oDevice.SetExternalMusicPlayCallback(nullptr, nullptr);
    EXPECT_EQ(backend.PlayMusic(pMusic, 1.0f, true, 1.0f, 0.0f), -1);
}

TEST_F(ExternalBackend, VolumeChangesReachTheHostOnlyWhenTheyChange)
{
    int const handle = Play(false);
    gHostCalls.clear();
    // The sound was started at volume 1, so asking for 1 again is no change and the host hears
    // nothing.
    oDevice.SetSoundChannelVolume(handle, 1.0f);
    EXPECT_TRUE(gHostCalls.empty());
    oDevice.SetSoundChannelVolume(handle, 0.5f);
    oDevice.SetSoundChannelVolume(handle, 1.0f);
    // Going to 0.5 and back to 1 are two changes, hence two calls. The number logged is the host's
    // handle, not the volume.
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"volume 100", "volume 100"}));
}

TEST_F(ExternalBackend, ResumingResumesOnlyWhatTheSuspendPaused)
{
    int const a = Play(false);
    int const b = Play(false);
    int const c = Play(false);
    oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    // Handle 101 belongs to the stopped sound, which is why it is missing from both lists below.
    ASSERT_TRUE(oDevice.StopChannel(b));
    // Paused by the game but still playing: the suspend marks it too.
    ASSERT_TRUE(oDevice.PauseChannel(c, true));
    gHostCalls.clear();
    oDevice.Suspend(true);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"pause 100", "pause 102", "music pause 0"}));
    gHostCalls.clear();
    oDevice.Suspend(false);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"resume 100", "resume 102", "music resume 0"}));
    EXPECT_FALSE(oDevice.IsChannelPaused(a));
    // The channel paused beforehand comes back unpaused as well, because the suspend has paused it
    // again and the resume covers whatever the suspend touched.
    EXPECT_FALSE(oDevice.IsChannelPaused(c));

    // A host with its own suspend callback is only told.
    oDevice.SetExternalSoundDeviceSuspendCallback([](bool s, void *) { Record("suspend", s); }, nullptr);
    gHostCalls.clear();
    oDevice.Suspend(true);
    oDevice.Suspend(false);
    // No pause or resume for single channels: once a suspend callback is installed, the host is
    // left to deal with its own sounds.
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"suspend 1", "suspend 0"}));
}

TEST_F(ExternalBackend, StoppingEverythingStopsEveryChannelThroughTheHost)
{
    int const sound = Play(true);
    int const music = oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    gHostCalls.clear();
    // Only one sound and one music are playing, yet 16 calls follow: one for the music channel and
    // one for each of the 15 sound channels, the free ones included.
    EXPECT_TRUE(oDevice.StopAllChannels());
    // The music channel first, then each sound channel with its handle.
    ASSERT_EQ(gHostCalls.size(), 16u);
    EXPECT_EQ(gHostCalls[0], "music stop 0");
    EXPECT_EQ(gHostCalls[1], "stop 100");
    EXPECT_FALSE(oDevice.IsChannelPlaying(sound));
    EXPECT_FALSE(oDevice.IsChannelPlaying(music));
    // Without a sound stop callback the sound channels cannot stop.
    oDevice.SetExternalSoundStopCallback(nullptr, nullptr);
    // One sound channel that cannot be stopped is enough to make the whole call report false.
    EXPECT_FALSE(oDevice.StopAllChannels());
}

TEST_F(ExternalBackend, PitchAndLoopingReachOnlySoundChannels)
{
    int const sound = Play(false);
    int const music = oDevice.Play(pMusic, 1.0f, true, 1.0f, 0.0f);
    // No pitch or looping callback: nothing is called.
    oDevice.SetChannelPitch(sound, 2.0f);
    oDevice.SetChannelLooping(sound, true);
    oDevice.SetExternalSoundSetPitchCallback([](int h, float, void *) { Record("pitch", h); }, nullptr);
    oDevice.SetExternalSoundSetLoopingCallback([](int h, bool, void *) { Record("looping", h); }, nullptr);
    gHostCalls.clear();
    oDevice.SetChannelPitch(music, 2.0f);
    oDevice.SetChannelLooping(music, false);
    // The handle is live, so the silence comes from the music channel itself: changing pitch or
    // looping applies to sound channels only.
    EXPECT_TRUE(gHostCalls.empty());
    oDevice.SetChannelPitch(sound, 2.0f);
    oDevice.SetChannelLooping(sound, true);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"pitch 100", "looping 100"}));
    // The channel's own flag changes along with the call to the host, as the back end measures
    // time itself and has to know whether the sound wraps or ends.
    EXPECT_TRUE(AudioBackend_External::GetInstance().GetChannel(sound & 0xFF).bLooping);
}

TEST_F(ExternalBackend, SamplesLoadThroughTheHost)
{
    // Starts at a value other than 0, so that the id cleared by the failed load can be seen.
    unsigned id = 99;
    // No load callback: the id is cleared and the load fails.
    EXPECT_FALSE(oDevice.SampleLoad(id, "n", "abc", 3, false, 0, 0));
    EXPECT_EQ(id, 0u);
    // Returning ten times the size shows two things at once: the size of 3 reached the host, and
    // the host's answer of 30 became the id.
    oDevice.SetExternalSoundLoadCallback([](char const *, int size, void *) { return size * 10; }, nullptr);
    EXPECT_TRUE(oDevice.SampleLoad(id, "n", "abc", 3, false, 0, 0));
    EXPECT_EQ(id, 30u);
    oDevice.SetExternalSoundUnloadCallback([](int sample, void *) { Record("unload", sample); }, nullptr);
    // Freeing a sample stops the channels that play it.
    int const handle = Play(false);
    gHostCalls.clear();
    oDevice.SampleFree(7);
    // The order counts: the channel is stopped before the sample goes, so the host never unloads a
    // sample that is still playing.
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"stop 100", "unload 7"}));
    EXPECT_FALSE(oDevice.IsChannelPlaying(handle));

    // Musics open and close through the host; number 0 is no music.
    oDevice.SetExternalMusicLoadCallback([](char const *, int, void *) { return 5; }, nullptr);
    oDevice.SetExternalMusicUnloadCallback([](int music, void *) { Record("music unload", music); }, nullptr);
    EXPECT_TRUE(oDevice.StreamOpen(id, "m", "ogg", 3));
    EXPECT_EQ(id, 5u);
    gHostCalls.clear();
    oDevice.StreamClose(0);
    oDevice.StreamClose(5);
    EXPECT_EQ(gHostCalls, std::vector<std::string>{"music unload 5"});
}

// ---------------------------------------------------------------------------
// Plug-in audio back ends

namespace {

// One list for all plug-in back ends, so that the order between one shutting down and another
// starting is visible.
std::vector<std::string> gPluginCalls;

// A plug-in back end that only logs its start and shutdown. With ok set to false it stands for one
// that cannot start.
class PluginBackend : public KVRX::AudioBackend
{
public:
    // Keeps the pointer and not a copy of the name, so the text has to outlive the object; the
    // tests pass string literals.
    explicit PluginBackend(char const *name, bool ok = true) : pName(name), bOk(ok) {}
    char const *GetName() override { return pName; }
    bool Initialize() override
    {
        // Logged before the result is returned, so a failed start shows up in the list too.
        gPluginCalls.push_back(std::string("init ") + pName);
        return bOk;
    }
    void Shutdown() override { gPluginCalls.push_back(std::string("shutdown ") + pName); }

private:
    char const *pName;
    bool bOk;
};

class BackendPlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return 0x01090300; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 0; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return nullptr; }
    unsigned int GetAudioBackendCount() const override { return unsigned(aBackends.size()); }
    KVRX::AudioBackend *GetAudioBackendAt(unsigned int i) override { return aBackends[i]; }

    // Borrowed pointers: the tests own the back ends. A null entry is allowed and is handed out as
    // it is.
    std::vector<KVRX::AudioBackend *> aBackends;
};

} // namespace

TEST(SNDDevicePlugins, TheFirstRegisteredBecomesActiveAndSwitchingShutsTheOldOneDownFirst)
{
    gPluginCalls.clear();
    SNDDevice device;
    PluginBackend first("First"), second("Second"), broken("Broken", false);
    BackendPlugin plugin;
    // The null in the middle has to be skipped without leaving a gap: three back ends are counted,
    // and "Second" is found at index 1.
    plugin.aBackends = {&first, nullptr, &second, &broken};
    LogLineRecorder::Start();
    EXPECT_TRUE(device.RegisterNativePlugin(&plugin));
    LogLineRecorder::Stop();
    // Registering starts only the first back end. The others are just entered in the table and
    // start when they are chosen by name.
    EXPECT_EQ(gPluginCalls, std::vector<std::string>{"init First"});
    EXPECT_EQ(device.GetActiveAudioBackend(), &first);
    EXPECT_EQ(device.GetAudioBackendCount(), 3u);
    EXPECT_STREQ(device.GetAudioBackendNameAt(1), "Second");
    // An index beyond the eight entries and one within the table but unused both give an empty
    // name instead of a null pointer.
    EXPECT_STREQ(device.GetAudioBackendNameAt(8), "");
    EXPECT_STREQ(device.GetAudioBackendNameAt(5), "");
    ASSERT_EQ(LogLineRecorder::Lines().size(), 3u);
    EXPECT_EQ(LogLineRecorder::Lines()[0].text, "Registered audio backend: First");
    EXPECT_EQ(LogLineRecorder::Lines()[0].category, 0);

    gPluginCalls.clear();
    EXPECT_TRUE(device.SetAudioBackend("Second"));
    // The old back end is shut down before the new one starts, so two are never running together.
    EXPECT_EQ(gPluginCalls, (std::vector<std::string>{"shutdown First", "init Second"}));
    // A back end that cannot start leaves none active; the old one is
    // already down. Names are exact.
    gPluginCalls.clear();
    EXPECT_FALSE(device.SetAudioBackend("Broken"));
    EXPECT_EQ(gPluginCalls, (std::vector<std::string>{"shutdown Second", "init Broken"}));
    EXPECT_EQ(device.GetActiveAudioBackend(), nullptr);
    EXPECT_FALSE(device.SetAudioBackend("second"));
    EXPECT_TRUE(device.SetAudioBackend("First"));
    gPluginCalls.clear();
    EXPECT_TRUE(device.SetAudioBackend(""));
    EXPECT_EQ(gPluginCalls, std::vector<std::string>{"shutdown First"});

    // Plugin and back ends were declared after the device and are destroyed before it, so the
    // device gives up its pointers here while they are still valid.
    device.UnregisterNativePlugin(&plugin);
    EXPECT_EQ(device.GetAudioBackendCount(), 0u);
}

TEST(SNDDevicePlugins, ANinthBackEndIsRefusedWithAWarning)
{
    gPluginCalls.clear();
    SNDDevice device;
    std::vector<PluginBackend> backends;
    for (char const *name : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
        backends.emplace_back(name);
    BackendPlugin plugin;
    // The addresses are taken only after all nine back ends are in the vector, because growing it
    // moves the elements and would leave earlier pointers dangling.
    for (PluginBackend &b : backends)
        plugin.aBackends.push_back(&b);
    LogLineRecorder::Start();
    // Registration as a whole succeeds although one back end does not fit; the ninth is reported
    // only in the log.
    EXPECT_TRUE(device.RegisterNativePlugin(&plugin));
    LogLineRecorder::Stop();
    EXPECT_EQ(device.GetAudioBackendCount(), 8u);
    auto const &lines = LogLineRecorder::Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, 'W');
    EXPECT_EQ(lines.back().text, "Failed to register audio backend: I");
    EXPECT_EQ(device.GetActiveAudioBackend(), &backends[0]);

    // Unregistering everything shuts the active one down and empties the table.
    gPluginCalls.clear();
    device.UnregisterAllNativePlugins();
    // Only "A" is shut down. The other seven were registered but never started, so there is
    // nothing to end for them.
    EXPECT_EQ(gPluginCalls, std::vector<std::string>{"shutdown A"});
    EXPECT_EQ(device.GetAudioBackendCount(), 0u);
    EXPECT_EQ(device.GetActiveAudioBackend(), nullptr);
}

} // namespace Tovarin::EngineCore::DevicesTest
