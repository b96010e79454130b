#pragma once

#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/Thread.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The sound device. The kernel creates it closed; the player client opens
// it when it starts a pack.
class SNDDevice
{
public:
    // The capture rate until one is chosen.
    static constexpr uint32_t kDefaultCaptureFrequency = 11025;

    bool IsInitialized() const { return bInitialized; }
    // Opens the audio back end. The stand-in has none to open.
    bool Init()
    {
        bInitialized = true;
        return true;
    }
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
