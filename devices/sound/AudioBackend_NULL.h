/*
 * Answers the audio back end interface with empty bodies and fixed results, so that code driving a
 * back end can run without any sound output. It adds no state of its own, which makes the order of
 * calls irrelevant and one shared instance enough. It also serves as a base class: a derived back
 * end overrides what it can do and inherits these answers for the rest.
 */
#pragma once

#include "devices/SNDDevice.h"

namespace Tovarin::EngineCore {

// The back end that accepts everything and plays nothing: set-up, stops,
// pauses and loads succeed, plays return -1, queries false or 0.
class AudioBackend_NULL : public SNDDevice::AudioBackend
{
public:
    // The one shared object; callers get a reference and never own it.
    static AudioBackend_NULL &GetInstance();

    char const *GetName() override { return "NULL"; }
    bool Init(SNDDevice *) override { return true; }
    bool Shutdown() override { return true; }
    void Suspend(bool) override {}
    void UpdateListener(Vector3 const *, Vector3 const *, Vector3 const *) override {}
    // The size and data arguments are left unwritten, so they hold nothing of use after the false
    // result.
    bool GetCapturedData(unsigned &, char const *&) override { return false; }
    void ReleaseCapturedData() override {}
    // Real channels count from 0, so -1 tells the caller that no channel was taken.
    int PlaySound(SNDSound *, float, bool, float, float, bool, float const *, float const *, float,
                  float) override
    {
        return -1;
    }
    int PlayMusic(SNDMusic *, float, bool, float, float) override { return -1; }
    bool RegisterMovie(MOVMovie *) override { return false; }
    void UnregisterMovie(MOVMovie *) override {}
    bool RegisterPCMStream(SNDStream::AudioBuffer *) override { return false; }
    void UnregisterPCMStream(SNDStream::AudioBuffer *) override {}
    float GetMovieQueuedTime(MOVMovie *) override { return 0.0f; }
    void SetChannelPosition(int, Vector3 const *) override {}
    void SetChannelVelocity(int, Vector3 const *) override {}
    void SetChannelRolloffFactor(int, float) override {}
    void SetChannelReferenceDistance(int, float) override {}
    bool IsChannelPlaying(int) override { return false; }
    bool IsChannelPaused(int) override { return false; }
    float GetChannelPlaybackProgress(int) override { return 0.0f; }
    void SetChannelPlaybackProgress(int, float) override {}
    bool PauseAllChannels(bool) override { return true; }
    bool PauseChannel(int, bool) override { return true; }
    bool StopAllChannels() override { return true; }
    bool StopChannel(int) override { return true; }
    void SetMasterVolume(float) override {}
    void SetAllChannelsVolume(float) override {}
    void SetChannelVolume(int, float) override {}
    void SetChannelPitch(int, float) override {}
    void SetChannelLooping(int, bool) override {}
    // Reports success without writing the id, which keeps the value the caller gave it; StreamOpen
    // does the same.
    bool SampleLoad(unsigned &, char const *, unsigned, bool, unsigned, unsigned) override { return true; }
    void SampleFree(unsigned) override {}
    float SampleGetLength(unsigned) override { return 0.0f; }
    bool StreamOpen(unsigned &, char const *, unsigned) override { return true; }
    void StreamClose(unsigned) override {}
    float StreamGetLength(unsigned) override { return 0.0f; }
    float StreamGetCursor(unsigned) override { return 0.0f; }
    bool EnableAudioCapture(bool, unsigned &) override { return false; }
    bool SetGlobalReverbPropertiesByPreset(SNDDevice::ReverbPreset) override { return false; }
    void SetGlobalReverbLevel(float) override {}

protected:
    // Protected, so code outside cannot declare an object of this class or delete one through it.
    // GetInstance therefore defines a small derived type for its static object.
    ~AudioBackend_NULL() = default;
};

} // namespace Tovarin::EngineCore
