#pragma once

#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/Thread.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class SNDMusic;
class SNDSound;

// The sound device. The kernel creates it closed; the player client opens
// it when it starts a pack.
class SNDDevice
{
public:
    // The capture rate until one is chosen.
    static constexpr uint32_t kDefaultCaptureFrequency = 11025;
    static constexpr uint32_t kChannelSlotCount = 256;

    // What the current back end can do, filled by its Init.
    struct DriverCaps
    {
        uint32_t iMusicChannelCount = 0;
    };

    // The audio library the device forwards channel operations to. Channel
    // arguments are back-end slots the device has already checked.
    class AudioBackend
    {
    public:
        virtual bool Init(SNDDevice *device) = 0;
        virtual int PlayMusic(SNDMusic *music, float volume, bool loop, float priority,
                              float startProgress) = 0;
        virtual bool IsChannelPlaying(int slot) = 0;
        virtual bool IsChannelPaused(int slot) = 0;
        virtual float GetChannelPlaybackProgress(int slot) = 0;
        virtual bool PauseChannel(int slot, bool pause) = 0;
        virtual bool StopChannel(int slot) = 0;
        virtual void SetChannelVolume(int slot, float volume) = 0;
        virtual bool SetGlobalReverbPropertiesByPreset(uint32_t preset) = 0;
        virtual void SetGlobalReverbLevel(float level) = 0;
        // Sounds: a positional sound has a position (and a velocity, both
        // null otherwise). Back ends without sounds refuse them.
        virtual int PlaySound(SNDSound *, float /*volume*/, bool /*loop*/, float /*priority*/,
                              float /*startProgress*/, Vector3 const * /*position*/,
                              Vector3 const * /*velocity*/, float /*rolloff*/, float /*referenceDistance*/)
        {
            return -1;
        }
        virtual void SetChannelPitch(int, float) {}
        virtual void SetChannelLooping(int, bool) {}
        virtual void SetChannelPosition(int, Vector3 const &) {}
        virtual void SetChannelVelocity(int, Vector3 const &) {}
        virtual void SetChannelReferenceDistance(int, float) {}
        virtual void SetChannelRolloffFactor(int, float) {}
        virtual bool SetChannelPlaybackProgress(int, float) { return false; }

    protected:
        ~AudioBackend() = default;
    };

    SNDDevice()
    {
        for (int &handle : aChannels)
            handle = -1;
    }

    bool IsInitialized() const { return bInitialized; }
    // Opens the audio back end; without one there is nothing to open and
    // every channel operation is refused.
    bool Init()
    {
        if (bInitialized)
            return true;
        bInitialized = pBackend == nullptr || pBackend->Init(this);
        return bInitialized;
    }
    // Chooses the back end that receives channel operations (null: none).
    // Refused while the device is open.
    bool UseAudioBackend(AudioBackend *backend, uint32_t driver)
    {
        if (bInitialized)
            return false;
        pBackend = backend;
        iDriver = backend != nullptr ? driver : 0;
        return true;
    }
    uint32_t GetDriver() const { return iDriver; }
    DriverCaps &GetDriverCaps() { return oDriverCaps; }
    uint32_t GetMusicChannelCount() const { return oDriverCaps.iMusicChannelCount; }

    // Starts a music on a free channel at volume x the musics volume; the
    // channel's handle, or -1.
    int Play(SNDMusic *music, float volume, bool loop, float priority, float startProgress)
    {
        if (!IsAvailable() || music == nullptr)
            return -1;
        return TakeSlot(pBackend->PlayMusic(music, volume * fMusicsVolume, loop, priority, startProgress));
    }
    // Starts a sound on a free channel at volume x the sounds volume; the
    // channel's handle, or -1. `positional` off (or no position) plays it
    // without position, velocity or distance attenuation.
    int Play(SNDSound *sound, float volume, bool loop, float priority, float startProgress, bool positional,
             Vector3 const *position, Vector3 const *velocity, float rolloff, float referenceDistance)
    {
        if (!IsAvailable() || sound == nullptr)
            return -1;
        if (!positional)
            position = velocity = nullptr;
        return TakeSlot(pBackend->PlaySound(sound, volume * fSoundsVolume, loop, priority, startProgress,
                                            position, velocity, rolloff, referenceDistance));
    }
    bool IsChannelPlaying(int handle) { return IsLive(handle) && pBackend->IsChannelPlaying(handle & 0xFF); }
    bool IsChannelPaused(int handle) { return IsLive(handle) && pBackend->IsChannelPaused(handle & 0xFF); }
    float GetChannelPlaybackProgress(int handle)
    {
        return IsLive(handle) ? pBackend->GetChannelPlaybackProgress(handle & 0xFF) : 0.0f;
    }
    bool PauseChannel(int handle, bool pause)
    {
        return IsLive(handle) && pBackend->PauseChannel(handle & 0xFF, pause);
    }
    bool StopChannel(int handle)
    {
        if (!IsLive(handle) || !pBackend->StopChannel(handle & 0xFF))
            return false;
        aChannels[handle & 0xFF] = -1;
        return true;
    }
    void SetMusicChannelVolume(int handle, float volume)
    {
        if (IsLive(handle))
            pBackend->SetChannelVolume(handle & 0xFF, volume * fMusicsVolume);
    }
    void SetSoundChannelVolume(int handle, float volume)
    {
        if (IsLive(handle))
            pBackend->SetChannelVolume(handle & 0xFF, volume * fSoundsVolume);
    }
    void SetChannelPitch(int handle, float pitch)
    {
        if (IsLive(handle))
            pBackend->SetChannelPitch(handle & 0xFF, pitch);
    }
    void SetChannelLooping(int handle, bool loop)
    {
        if (IsLive(handle))
            pBackend->SetChannelLooping(handle & 0xFF, loop);
    }
    void SetChannelPosition(int handle, Vector3 const &position)
    {
        if (IsLive(handle))
            pBackend->SetChannelPosition(handle & 0xFF, position);
    }
    void SetChannelVelocity(int handle, Vector3 const &velocity)
    {
        if (IsLive(handle))
            pBackend->SetChannelVelocity(handle & 0xFF, velocity);
    }
    void SetChannelReferenceDistance(int handle, float distance)
    {
        if (IsLive(handle))
            pBackend->SetChannelReferenceDistance(handle & 0xFF, distance);
    }
    void SetChannelRolloffFactor(int handle, float factor)
    {
        if (IsLive(handle))
            pBackend->SetChannelRolloffFactor(handle & 0xFF, factor);
    }
    bool SetChannelPlaybackProgress(int handle, float progress)
    {
        return IsLive(handle) && pBackend->SetChannelPlaybackProgress(handle & 0xFF, progress);
    }
    bool SetGlobalReverbPropertiesByPreset(uint32_t preset)
    {
        return IsAvailable() && pBackend->SetGlobalReverbPropertiesByPreset(preset);
    }
    void SetGlobalReverbLevel(float level)
    {
        if (IsAvailable())
            pBackend->SetGlobalReverbLevel(level);
    }
    // Open, not suspended and with a back end.
    bool IsAvailable() const { return bInitialized && !bSuspended && pBackend != nullptr; }
    // Stops playback and recording and closes the audio back end.
    void Shutdown()
    {
        StopRecording();
        bInitialized = false;
    }

    // Stops every sound and music of the game that ends.
    void Reset() {}
    void Mute(bool mute) { bMuted = mute; }
    bool IsMuted() const { return bMuted; }
    void Suspend(bool suspend)
    {
        bSuspended = suspend;
        Log::Message(7, suspend ? "Audio device suspended" : "Audio device resumed");
    }
    bool IsSuspended() const { return bSuspended; }
    // Places the listener for this frame.
    void Update(Vector3 const &position, Vector3 const &direction, Vector3 const &up)
    {
        vListenerPosition = position;
        vListenerDirection = direction;
        vListenerUp = up;
    }
    Vector3 const &GetListenerPosition() const { return vListenerPosition; }
    Vector3 const &GetListenerDirection() const { return vListenerDirection; }
    Vector3 const &GetListenerUp() const { return vListenerUp; }
    void SetSpatializationEnabled(bool enabled) { bSpatializationEnabled = enabled; }
    bool IsSpatializationEnabled() const { return bSpatializationEnabled; }

    // Volumes from 0 to 1.
    void SetMasterVolume(float volume) { fMasterVolume = volume; }
    void SetSoundsVolume(float volume) { fSoundsVolume = volume; }
    void SetMusicsVolume(float volume) { fMusicsVolume = volume; }
    float GetMasterVolume() const { return fMasterVolume; }
    float GetSoundsVolume() const { return fSoundsVolume; }
    float GetMusicsVolume() const { return fMusicsVolume; }

    // Microphone capture. While recording into a stream, captured blocks
    // are encoded into the stream's output, which a consumer takes under
    // the stream's lock (LockRecordingBuffer .. UnlockRecordingBuffer).
    uint32_t GetAudioCaptureFrequency() const { return iCaptureFrequency; }
    bool StartRecordingAsStream()
    {
        if (!bInitialized || bRecording || bSuspended)
            return false;
        LockRecordingBuffer();
        oRecordingBuffer.Empty(true);
        UnlockRecordingBuffer();
        bRecordingStream = true;
        bRecording = true;
        return true;
    }
    void StopRecording()
    {
        if (!bInitialized || !bRecording || bSuspended)
            return;
        bRecording = false;
        bRecordingStream = false;
        LockRecordingBuffer();
        oRecordingBuffer.Empty(true);
        UnlockRecordingBuffer();
    }
    bool IsRecordingForStream() const { return bRecording && bRecordingStream; }
    void LockRecordingBuffer() { oRecordingLock.Lock(); }
    Buffer const &GetRecordingBuffer() const { return oRecordingBuffer; }
    void ClearRecordingBuffer() { oRecordingBuffer.Empty(false); }
    void UnlockRecordingBuffer() { oRecordingLock.Unlock(); }
    // Where the capture back end hands over a block of captured samples.
    // The stand-in has no encoder: the block goes to the output as it is.
    bool OnAudioCaptured(void const *samples, uint32_t size)
    {
        if (!bRecording)
            return false;
        LockRecordingBuffer();
        bool const added = oRecordingBuffer.AddData(size, samples);
        UnlockRecordingBuffer();
        return added;
    }

private:
    // Gives a back-end slot a handle of its own, or -1 for a refused slot.
    int TakeSlot(int slot)
    {
        if (slot < 0 || slot >= int(kChannelSlotCount))
            return -1;
        int const handle = slot | int((uint32_t(iHandleCounter) & 0xFFFFFu) << 8);
        aChannels[slot] = handle;
        ++iHandleCounter;
        return handle;
    }

    // A handle is live while it still owns its slot: a stopped channel or a
    // slot played again refuses the old handle.
    bool IsLive(int handle) const
    {
        return IsAvailable() && handle >= 0 && aChannels[handle & 0xFF] == handle;
    }

    AudioBackend *pBackend = nullptr;
    uint32_t iDriver = 0;
    DriverCaps oDriverCaps;
    int aChannels[kChannelSlotCount];
    int iHandleCounter = 1;
    bool bInitialized = false;
    bool bRecording = false;
    bool bRecordingStream = false;
    uint32_t iCaptureFrequency = kDefaultCaptureFrequency;
    Buffer oRecordingBuffer;
    Thread::Mutex oRecordingLock;
    bool bMuted = false;
    bool bSuspended = false;
    bool bSpatializationEnabled = true;
    float fMasterVolume = 1.0f;
    float fSoundsVolume = 1.0f;
    float fMusicsVolume = 1.0f;
    Vector3 vListenerPosition{0.0f, 0.0f, 0.0f};
    Vector3 vListenerDirection{0.0f, 0.0f, -1.0f};
    Vector3 vListenerUp{0.0f, 1.0f, 0.0f};
};

} // namespace Tovarin::EngineCore
