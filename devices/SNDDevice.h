#pragma once

#include "foundation/Log.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// The sound device. The kernel creates it closed; the player client opens
// it when it starts a pack.
class SNDDevice
{
public:
    bool IsInitialized() const { return bInitialized; }
    // Stops playback and closes the audio back end.
    void Shutdown() { bInitialized = false; }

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

private:
    bool bInitialized = false;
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
