#pragma once

namespace Tovarin::EngineCore {

// The sound device. The kernel creates it closed; the player client opens
// it when it starts a pack.
class SNDDevice
{
public:
    bool IsInitialized() const { return bInitialized; }
    // Stops playback and closes the audio back end.
    void Shutdown() { bInitialized = false; }

    // Volumes from 0 to 1.
    void SetMasterVolume(float volume) { fMasterVolume = volume; }
    void SetSoundsVolume(float volume) { fSoundsVolume = volume; }
    void SetMusicsVolume(float volume) { fMusicsVolume = volume; }
    float GetMasterVolume() const { return fMasterVolume; }
    float GetSoundsVolume() const { return fSoundsVolume; }
    float GetMusicsVolume() const { return fMusicsVolume; }

private:
    bool bInitialized = false;
    float fMasterVolume = 1.0f;
    float fSoundsVolume = 1.0f;
    float fMusicsVolume = 1.0f;
};

} // namespace Tovarin::EngineCore
