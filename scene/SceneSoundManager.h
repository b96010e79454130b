#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class SNDMusic;
class Scene;

// A scene's music: the musics the scene refers to by a small number, the
// one playing with crossfades from one music to the next, the music volume
// fading towards a target, and the scene's reverb. It runs at the end of
// every scene frame, also while the scene is paused.
class SceneSoundManager
{
public:
    static constexpr uint32_t kNoMusicID = 0xFFFFFFFF;

    SceneSoundManager() = default;
    ~SceneSoundManager();
    SceneSoundManager(SceneSoundManager const &) = delete;
    SceneSoundManager &operator=(SceneSoundManager const &) = delete;

    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }

    // Crossfades to the referenced music of that number; an unknown number
    // fades the music out.
    void SetNextMusic(uint32_t id, float crossfadeTime, float startOffset);
    // The same with any music, referenced or not.
    void SetNextMusicAdditional(SNDMusic *music, float crossfadeTime, float startOffset);
    void SetMusicVolume(float volume, float fadeTime);
    float GetMusicVolume() const { return fMusicVolume; }
    void SetMusicPaused(bool paused, float);
    // The music last asked for.
    SNDMusic *GetCurrentMusic() const { return pNextMusic; }
    float GetCurrentMusicLength() const;
    float GetCurrentMusicPlaybackProgress() const;

    void SetSoundReverbLevel(float level) { fReverbLevel = level; }
    float GetSoundReverbLevel() const { return fReverbLevel; }
    // False when the device cannot take the preset.
    bool SetSoundReverbPreset(uint32_t preset);
    uint32_t GetSoundReverbPreset() const { return iReverbPreset; }

    // Referenced musics, one reference each, in ascending number order.
    bool SetReferencedMusic(uint32_t id, SNDMusic *music);
    SNDMusic *GetReferencedMusic(uint32_t id) const;
    uint32_t GetReferencedMusicCount() const { return hReferencedMusics.GetCount(); }
    SNDMusic *GetReferencedMusicAt(uint32_t index) const;
    uint32_t GetReferencedMusicIDAt(uint32_t index) const;
    bool RemoveReferencedMusic(uint32_t id);
    bool RemoveReferencedMusicAt(uint32_t index);
    void RemoveAllReferencedMusics();
    // Renumbers the musics 0, 1, 2... in their order.
    void RemoveReferencedMusicHoles();

    void EnableMusicSpectrumAnalyzer(bool) {}
    float GetMusicSpectrumAnalyzerValue(uint32_t) const { return 0.0f; }

    void RunOneFrame(float dt);
    // Stops the music and returns volume and crossfade to their start;
    // the referenced musics and the reverb stay.
    void Reinit();
    void Clear();
    bool Copy(SceneSoundManager const *other);
    bool Load(File &file);
    bool Save(File &file);
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified) const;

    // Channel handles, -1 for none; for tools and tests.
    int GetCurrentChannel() const { return iCurrentChannel; }
    int GetNextChannel() const { return iNextChannel; }

private:
    void ReleaseCurrentAndNextMusics();
    void FinishCrossfade(float dt);

    Scene *pScene = nullptr;
    IntegerHashTable<SNDMusic *> hReferencedMusics;
    SNDMusic *pCurrentMusic = nullptr;
    int iCurrentChannel = -1;
    SNDMusic *pNextMusic = nullptr;
    int iNextChannel = -1;
    float fCrossfadeTime = 0.5f;
    float fCrossfadeElapsed = 0.0f;
    float fMusicVolume = 0.0f;
    float fTargetMusicVolume = 1.0f;
    float fMusicVolumeFadeTime = 0.5f;
    float fReverbLevel = 0.0f;
    uint32_t iReverbPreset = 0;
};

} // namespace Tovarin::EngineCore
