/*
 * Turns sound and music operations into calls of host callbacks and keeps a record for each
 * channel of what the host was told. Init asks the host to start and clears the records; a
 * successful play then fills one, and later pause, stop, volume, pitch and looping calls pass the
 * stored handle back. The host does not report when a sound has ended, so UpdateListener adds up
 * the time between its own calls and frees a channel once its length has passed. Listener updates
 * must therefore keep coming, or finished sounds hold their channels. Operations whose callback is
 * not installed are skipped or report failure.
 */
#include "devices/sound/AudioBackend_External.h"

#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Reported to the device in Init, while kChannelCount in the class sizes the records; both are 16
// and have to change together.
constexpr uint32_t kExternalChannelCount = 16;
// A volume change smaller than this reaches no host.
constexpr float kVolumeEpsilon = 0.000001f;
constexpr char const *kDriverLogRule = "--------------------------------------------";

} // namespace

AudioBackend_External &AudioBackend_External::GetInstance()
{
    static AudioBackend_External instance;
    return instance;
}

void AudioBackend_External::ClearChannels()
{
    for (Channel &channel : aChannels)
        channel = Channel();
}

// The host's initialize callback decides: without one, or when it refuses, Init fails before it
// touches the channel records or the caps.
bool AudioBackend_External::Init(SNDDevice *device)
{
    Callback<SNDDevice::ExternalInitializeCallback> const &initialize = oCallbacks.oInitialize;
    if (!initialize || !initialize.pFunction(initialize.pUser))
        return false;
    // Records from an earlier run go first, so that no channel looks busy to PlaySound at the
    // start.
    ClearChannels();
    SNDDevice::DriverCaps &caps = device->GetDriverCaps();
    caps.iMaxChannels = kExternalChannelCount;
    caps.iChannelCount2 = kExternalChannelCount;
    caps.iChannelCount3 = 0;
    caps.iChannelCount4 = kExternalChannelCount;
    caps.iChannelCount5 = 0;
    caps.iMusicChannelCount = 1;
    caps.bCaptureSupported = false;
    caps.bSuspendSupported = true;
    caps.bMusicsFromMemory = true;
    // SampleLoad passes the sound's bytes on as they are, so decoding is left to the host.
    caps.bBackendDecodesSounds = true;
    Log::Message(LogCategory::kNone, kDriverLogRule);
    Log::Message(LogCategory::kNone, "SND Driver Vendor : Unknown");
    Log::Message(LogCategory::kNone, "SND Driver : External");
    Log::MessageF(LogCategory::kNone, "SND Max Channels : %d", int(caps.iMaxChannels));
    Log::Message(LogCategory::kNone, kDriverLogRule);
    oTimer.Reset();
    return true;
}

bool AudioBackend_External::Shutdown()
{
    if (oCallbacks.oShutdown)
        oCallbacks.oShutdown.pFunction(oCallbacks.oShutdown.pUser);
    return true;
}

AudioBackend_External::Callback<SNDDevice::ExternalHandleCallback> const &
AudioBackend_External::PauseCallback(int c, bool pause) const
{
    if (c == kMusicChannel)
        return pause ? oCallbacks.oMusicPause : oCallbacks.oMusicResume;
    return pause ? oCallbacks.oSoundPause : oCallbacks.oSoundResume;
}

// A host with its own suspend callback does the whole job and the channel records stay as they
// are. Otherwise suspending is built from pauses, and only when both sound callbacks exist, so
// that what gets paused can also be resumed.
void AudioBackend_External::Suspend(bool suspend)
{
    if (oCallbacks.oSuspend) {
        oCallbacks.oSuspend.pFunction(suspend, oCallbacks.oSuspend.pUser);
        return;
    }
    if (!oCallbacks.oSoundPause || !oCallbacks.oSoundResume)
        return;
    // Sound channels first, then the music channel.
    for (int i = 1; i <= kChannelCount; ++i) {
        // The loop counter runs from 1 to 16 and the remainder turns 16 into 0, which gives 1, 2,
        // up to 15, then 0.
        int const c = i % kChannelCount;
        Channel &channel = aChannels[c];
        auto const &callback = PauseCallback(c, suspend);
        if (suspend) {
            // Cleared first, so that a channel skipped below, because it is idle or has no
            // callback, is left alone on resume.
            channel.bPausedBySuspend = false;
            if (!channel.bPlaying || !callback)
                continue;
            callback.pFunction(channel.iHandle, callback.pUser);
            channel.bPaused = true;
            channel.bPausedBySuspend = true;
        } else if (channel.bPausedBySuspend) {
            if (callback)
                callback.pFunction(channel.iHandle, callback.pUser);
            channel.bPaused = false;
            channel.bPausedBySuspend = false;
        }
    }
}

// The listener's placement is ignored; the call serves as the clock of the channel records. Paused
// channels do not age.
void AudioBackend_External::UpdateListener(Vector3 const *, Vector3 const *, Vector3 const *)
{
    float const seconds = oTimer.UpdateAndGetDt();
    oTimer.Reset();
    for (Channel &channel : aChannels) {
        if (!channel.bPlaying || channel.bPaused)
            continue;
        channel.fElapsed += seconds;
        if (channel.fElapsed <= channel.fLength)
            continue;
        if (channel.bLooping) {
            // The overshoot is kept so that a loop stays in step: with a length of 2.0 and 2.1
            // elapsed, the next round begins at 0.1.
            channel.fElapsed -= channel.fLength;
        } else {
            // Clearing this flag is what makes the channel free for PlaySound again; the host is
            // not called.
            channel.bPlaying = false;
            channel.iHandle = -1;
        }
    }
}

// Takes the lowest free sound channel and fills its record only after the host has returned a
// handle of 0 or more, so a refused play leaves the channel free. Priority is passed on but never
// evicts a playing sound: with all 15 channels busy the result is -1.
int AudioBackend_External::PlaySound(SNDSound *sound, float volume, bool loop, float priority, float, bool,
                                     float const *, float const *, float, float)
{
    Callback<SNDDevice::ExternalPlayCallback> const &play = oCallbacks.oSoundPlay;
    if (!play)
        return -1;
    int c = 1;
    while (c < kChannelCount && aChannels[c].bPlaying)
        ++c;
    if (c == kChannelCount)
        return -1;
    uint32_t const sample = sound->GetSampleID();
    int const handle = play.pFunction(int(sample), volume, loop, priority, play.pUser);
    if (handle < 0)
        return -1;
    Channel &channel = aChannels[c];
    channel.iHandle = handle;
    channel.bLooping = loop;
    channel.bPlaying = true;
    channel.bPaused = false;
    channel.bPausedBySuspend = false;
    channel.fLength = sound->GetLength();
    channel.fElapsed = 0.0f;
    channel.fVolume = volume;
    channel.iSampleID = sample;
    return c;
}

// The music channel is stopped before the new music is tried, so a failed play leaves it silent.
// The host answers 0 for success here, unlike the sound callback, whose result is a handle; the
// record then holds handle 0.
int AudioBackend_External::PlayMusic(SNDMusic *music, float volume, bool loop, float priority, float)
{
    StopChannel(kMusicChannel);
    Callback<SNDDevice::ExternalPlayCallback> const &play = oCallbacks.oMusicPlay;
    if (!play)
        return -1;
    if (play.pFunction(int(music->GetStreamID()), volume, loop, priority, play.pUser) != 0)
        return -1;
    Channel &channel = aChannels[kMusicChannel];
    channel.iHandle = 0;
    channel.bPlaying = true;
    channel.bPaused = false;
    channel.bPausedBySuspend = false;
    channel.bLooping = loop;
    channel.fLength = music->GetLength();
    channel.fElapsed = 0.0f;
    channel.fVolume = volume;
    return kMusicChannel;
}

// A length of 0 gives 0 instead of a division by zero. An ended sound keeps an elapsed time above
// its length, which the cap turns into 1; 1.5 of 6 seconds gives 0.25.
float AudioBackend_External::GetChannelPlaybackProgress(int c)
{
    if (!IsChannel(c) || aChannels[c].fLength == 0.0f)
        return 0.0f;
    return std::fmin(aChannels[c].fElapsed / aChannels[c].fLength, 1.0f);
}

// The flag changes only after the host has been told, so without a callback the channel goes on
// ageing in UpdateListener.
bool AudioBackend_External::PauseChannel(int c, bool pause)
{
    if (!IsChannel(c))
        return false;
    auto const &callback = PauseCallback(c, pause);
    if (!callback)
        return false;
    callback.pFunction(aChannels[c].iHandle, callback.pUser);
    aChannels[c].bPaused = pause;
    return true;
}

bool AudioBackend_External::PauseAllChannels(bool pause)
{
    // PauseChannel stands to the left of the && below, so that one failure does not keep the later
    // channels from being reached.
    bool all = true;
    for (int c = 1; c < kChannelCount; ++c)
        all = PauseChannel(c, pause) && all;
    auto const &music = PauseCallback(kMusicChannel, pause);
    if (music)
        music.pFunction(aChannels[kMusicChannel].iHandle, music.pUser);
    return all;
}

// The record is marked stopped even without a stop callback; the result only tells whether the
// host was told.
bool AudioBackend_External::StopChannel(int c)
{
    if (!IsChannel(c))
        return false;
    auto const &stop = c == kMusicChannel ? oCallbacks.oMusicStop : oCallbacks.oSoundStop;
    Channel &channel = aChannels[c];
    if (stop)
        stop.pFunction(channel.iHandle, stop.pUser);
    channel.bPlaying = false;
    channel.bPaused = false;
    channel.bLooping = false;
    channel.bPausedBySuspend = false;
    return bool(stop);
}

bool AudioBackend_External::StopAllChannels()
{
    bool all = true;
    for (int c = 0; c < kChannelCount; ++c)
        all = StopChannel(c) && all;
    return all;
}

// Compares with the last recorded volume, which is updated even when no callback takes it.
void AudioBackend_External::SetChannelVolume(int c, float volume)
{
    if (!IsChannel(c) || std::fabs(volume - aChannels[c].fVolume) < kVolumeEpsilon)
        return;
    auto const &callback = c == kMusicChannel ? oCallbacks.oMusicSetVolume : oCallbacks.oSoundSetVolume;
    if (callback)
        callback.pFunction(aChannels[c].iHandle, volume, callback.pUser);
    aChannels[c].fVolume = volume;
}

void AudioBackend_External::SetChannelPitch(int c, float pitch)
{
    if (IsSoundChannel(c) && oCallbacks.oSoundSetPitch)
        oCallbacks.oSoundSetPitch.pFunction(aChannels[c].iHandle, pitch, oCallbacks.oSoundSetPitch.pUser);
}

// UpdateListener reads the flag to choose between wrapping and ending, so it changes only together
// with the host's own setting.
void AudioBackend_External::SetChannelLooping(int c, bool loop)
{
    if (!IsSoundChannel(c) || !oCallbacks.oSoundSetLooping)
        return;
    oCallbacks.oSoundSetLooping.pFunction(aChannels[c].iHandle, loop, oCallbacks.oSoundSetLooping.pUser);
    aChannels[c].bLooping = loop;
}

// An id of 0 from the host means failure, as it does in StreamOpen; SampleFree and StreamClose
// ignore that id.
bool AudioBackend_External::SampleLoad(unsigned &id, char const *data, unsigned size, bool, unsigned, unsigned)
{
    id = 0;
    if (oCallbacks.oSoundLoad)
        id = unsigned(oCallbacks.oSoundLoad.pFunction(data, int(size), oCallbacks.oSoundLoad.pUser));
    return id != 0;
}

void AudioBackend_External::SampleFree(unsigned id)
{
    if (id == 0)
        return;
    for (int c = 1; c < kChannelCount; ++c)
        if (aChannels[c].iHandle != 0 && aChannels[c].iSampleID == id)
            StopChannel(c);
    if (oCallbacks.oSoundUnload)
        oCallbacks.oSoundUnload.pFunction(int(id), oCallbacks.oSoundUnload.pUser);
}

bool AudioBackend_External::StreamOpen(unsigned &id, char const *data, unsigned size)
{
    id = 0;
    if (oCallbacks.oMusicLoad)
        id = unsigned(oCallbacks.oMusicLoad.pFunction(data, int(size), oCallbacks.oMusicLoad.pUser));
    return id != 0;
}

void AudioBackend_External::StreamClose(unsigned id)
{
    if (id != 0 && oCallbacks.oMusicUnload)
        oCallbacks.oMusicUnload.pFunction(int(id), oCallbacks.oMusicUnload.pUser);
}

} // namespace Tovarin::EngineCore
