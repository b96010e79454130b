/*
 * Declares a back end that plays through function pointers supplied by the host, each stored
 * beside the user pointer it is called with. The host's entries go in through GetCallbacks before
 * Init, which fails without an initialize callback. From then on the overridden methods read the
 * callback table and update the Channel records, and the channel queries answer from those records
 * without asking the host. What is not overridden, such as channel positions and master volume,
 * comes from the null class.
 */
#pragma once

#include "devices/sound/AudioBackend_NULL.h"
#include "foundation/Timer.h"

namespace Tovarin::EngineCore {

// Hands every sound and music operation to callbacks the host installs,
// for hosts that play audio with their own system. Channel 0 is the music
// channel, 1 to 15 are sound channels; what the host cannot report (a sound
// that has ended) is worked out from the time between listener updates.
// What it does not support behaves as the null back end.
class AudioBackend_External : public AudioBackend_NULL
{
public:
    // Sizes the records and bounds the index checks: valid channels are 0 to 15.
    static constexpr int kChannelCount = 16;
    static constexpr int kMusicChannel = 0;

    // Tests false while no function is set, which is checked before a call; pUser goes back to the
    // host as the last argument.
    template <class F> struct Callback
    {
        F pFunction = nullptr;
        void *pUser = nullptr;
        explicit operator bool() const { return pFunction != nullptr; }
    };

    // Only oInitialize is required; the other entries may stay empty and are tested before use.
    struct Callbacks
    {
        Callback<SNDDevice::ExternalInitializeCallback> oInitialize;
        Callback<SNDDevice::ExternalShutdownCallback> oShutdown;
        Callback<SNDDevice::ExternalSuspendCallback> oSuspend;
        Callback<SNDDevice::ExternalLoadCallback> oSoundLoad;
        Callback<SNDDevice::ExternalUnloadCallback> oSoundUnload;
        Callback<SNDDevice::ExternalPlayCallback> oSoundPlay;
        Callback<SNDDevice::ExternalHandleCallback> oSoundPause;
        Callback<SNDDevice::ExternalHandleCallback> oSoundResume;
        Callback<SNDDevice::ExternalHandleCallback> oSoundStop;
        Callback<SNDDevice::ExternalVolumeCallback> oSoundSetVolume;
        Callback<SNDDevice::ExternalVolumeCallback> oSoundSetPitch;
        Callback<SNDDevice::ExternalLoopingCallback> oSoundSetLooping;
        Callback<SNDDevice::ExternalLoadCallback> oMusicLoad;
        Callback<SNDDevice::ExternalUnloadCallback> oMusicUnload;
        Callback<SNDDevice::ExternalPlayCallback> oMusicPlay;
        Callback<SNDDevice::ExternalHandleCallback> oMusicPause;
        Callback<SNDDevice::ExternalHandleCallback> oMusicResume;
        Callback<SNDDevice::ExternalHandleCallback> oMusicStop;
        Callback<SNDDevice::ExternalVolumeCallback> oMusicSetVolume;
    };

    struct Channel
    {
        // The host's name for what plays here: the result of the sound play callback, 0 for a
        // music, and -1 before the first play and after a timed end.
        int iHandle = -1;
        bool bPlaying = false;
        bool bPaused = false;
        bool bLooping = false;
        // Set by Suspend for the channels it paused, so that resuming restarts these and no
        // others.
        bool bPausedBySuspend = false;
        // Compared with fElapsed, both in seconds; UpdateListener raises fElapsed only while the
        // channel plays and is not paused.
        float fLength = 0.0f;
        float fElapsed = 0.0f;
        // The last volume asked for, which lets SetChannelVolume drop changes too small to matter.
        float fVolume = 0.0f;
        // Written by PlaySound and read by SampleFree to find the channels that use a sample.
        uint32_t iSampleID = 0;
    };

    static AudioBackend_External &GetInstance();

    // Gives the table itself, so entries are set in place; neither Init nor Shutdown clears them.
    Callbacks &GetCallbacks() { return oCallbacks; }
    // The index is not checked, so callers must keep it within 0 to 15.
    Channel const &GetChannel(int c) const { return aChannels[c]; }

    char const *GetName() override { return "External"; }
    bool Init(SNDDevice *device) override;
    bool Shutdown() override;
    void Suspend(bool suspend) override;
    void UpdateListener(Vector3 const *, Vector3 const *, Vector3 const *) override;
    int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float startProgress, bool reverb,
                  float const *position, float const *velocity, float rolloffFactor,
                  float referenceDistance) override;
    int PlayMusic(SNDMusic *music, float volume, bool loop, float priority, float startProgress) override;
    bool IsChannelPlaying(int c) override { return IsChannel(c) && aChannels[c].bPlaying; }
    bool IsChannelPaused(int c) override { return IsChannel(c) && aChannels[c].bPaused; }
    float GetChannelPlaybackProgress(int c) override;
    bool PauseAllChannels(bool pause) override;
    bool PauseChannel(int c, bool pause) override;
    bool StopAllChannels() override;
    bool StopChannel(int c) override;
    void SetChannelVolume(int c, float volume) override;
    void SetChannelPitch(int c, float pitch) override;
    void SetChannelLooping(int c, bool loop) override;
    bool SampleLoad(unsigned &id, char const *data, unsigned size, bool rawPCM, unsigned channels,
                    unsigned frequency) override;
    void SampleFree(unsigned id) override;
    bool StreamOpen(unsigned &id, char const *data, unsigned size) override;
    void StreamClose(unsigned id) override;

private:
    static bool IsChannel(int c) { return c >= 0 && c < kChannelCount; }
    static bool IsSoundChannel(int c) { return c > kMusicChannel && c < kChannelCount; }
    // The pause or resume callback of a channel, sound or music.
    Callback<SNDDevice::ExternalHandleCallback> const &PauseCallback(int c, bool pause) const;
    void ClearChannels();

    Callbacks oCallbacks;
    Channel aChannels[kChannelCount];
    Timer oTimer;
};

} // namespace Tovarin::EngineCore
