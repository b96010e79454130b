#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Object;
class SNDDevice;
class SoundBank;

// Plays the sounds of one sound bank at its object's position. Each sound
// index remembers its channel and settings; sounds are suspended while the
// object is inactive and restarted where they were when it is active again.
class SoundController
{
public:
    static constexpr uint32_t kFlagDistanceAttenuation = 0x2;
    static constexpr uint32_t kFlagDopplerEffect = 0x4;
    static constexpr unsigned char kFirstSettingsVersion = 42;

    struct SoundInfo
    {
        int32_t iChannel = -1;
        float fVolume = 1.0f;
        float fPitch = 1.0f;
        float fPriority = 1.0f;
        float fSavedProgress = 0.0f;
        bool bLooping = false;
        bool bPaused = false;
        bool bAutoPaused = false;
    };

    SoundController() = default;
    SoundController(SoundController const &other);
    SoundController &operator=(SoundController const &other);
    ~SoundController();

    Object *GetObjectA() const { return pObject; }
    Object *GetObject() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    SoundBank *GetSoundBank() const { return pSoundBank; }
    void SetSoundBank(SoundBank *bank);

    void PlaySound(uint32_t i, float volume, bool looping, float priority);
    void PauseSound(uint32_t i);
    void ResumeSound(uint32_t i);
    void StopSound(uint32_t i);
    void SetSoundVolume(uint32_t i, float volume);
    void SetSoundPitch(uint32_t i, float pitch);
    bool IsSoundPlaying(uint32_t i);
    bool IsSoundPaused(uint32_t i);
    float GetSoundPlaybackProgress(uint32_t i);
    void SetSoundPlaybackProgress(uint32_t i, float progress);

    void EnableDistanceAttenuation(bool on);
    bool UseDistanceAttenuation() const { return (iFlags & kFlagDistanceAttenuation) != 0; }
    void EnableDopplerEffect(bool on);
    bool UseDopplerEffect() const { return (iFlags & kFlagDopplerEffect) != 0; }
    float GetAttenuationReferenceDistance() const { return fReferenceDistance; }
    void SetAttenuationReferenceDistance(float d);
    float GetAttenuationRolloffFactor() const { return fRolloffFactor; }
    void SetAttenuationRolloffFactor(float f);

    void OnObjectUpdate();
    void OnObjectActivate() { AutoPauseAllSounds(false); }
    void OnObjectDeactivate() { AutoPauseAllSounds(true); }
    // Stops the playing sounds while the object is inactive (pause true),
    // and restarts those it stopped where they were.
    void AutoPauseAllSounds(bool pause);

    bool RunOneFrame(float dt);
    bool Reinit();
    bool Copy(SoundController const *other);
    // Adds the bank's name for the sound bank type (or every type) unless it
    // is there or only modified resources are asked and the bank is not;
    // then what the bank refers to. True when anything was added.
    bool SearchReferencedResources(Resource::Type filter, ResourceRefList &refs, bool onlyModified) const;
    // The sound controller section of the object record of version `v`.
    bool Load(File &file, unsigned char v);
    bool Save(File &file) const;

    uint32_t GetSoundInfoCount() const { return aSounds.GetCount(); }
    SoundInfo const &GetSoundInfoAt(uint32_t i) const { return aSounds[i]; }

private:
    static SNDDevice *Device();
    // The record of index i, grown on demand; null past the bank's ids.
    SoundInfo *Record(uint32_t i);
    // The channel of index i, or -1.
    int32_t ChannelOf(uint32_t i) const;
    bool IsPlayingChannel(SNDDevice *device, int32_t channel) const;
    Vector3 ObjectPosition() const;
    // Stores a distance setting (kept above zero) and hands it to the
    // playing channels when attenuation is on.
    void SetAttenuationValue(float &stored, float value, void (SNDDevice::*apply)(int, float));
    template <class Apply> void ForEachPlayingChannel(SNDDevice *device, Apply apply) const
    {
        for (uint32_t i = 0; i < aSounds.GetCount(); ++i)
            if (IsPlayingChannel(device, aSounds[i].iChannel))
                apply(aSounds[i].iChannel);
    }

    Object *pObject = nullptr;
    SoundBank *pSoundBank = nullptr;
    uint32_t iFlags = 0;
    Array<SoundInfo> aSounds;
    float fReferenceDistance = 1.0f;
    float fRolloffFactor = 1.0f;
    Vector3 vLastPosition{0.0f, 0.0f, 0.0f};
    Vector3 vVelocity{0.0f, 0.0f, 0.0f};
};

} // namespace Tovarin::EngineCore
