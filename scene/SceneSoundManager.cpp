/*
 * Runs a scene's music through two slots, current and next, each with its own reference and device
 * channel. A request fills the next slot, RunOneFrame moves the volumes, and FinishCrossfade hands
 * the next slot over to the current one. After that both slots point at the same music, which
 * tells RunOneFrame that no crossfade is running. A table of numbered musics, holding one
 * reference per entry, feeds the requests and is what Load, Save and Copy work on. Without a sound
 * device the state still advances, silently.
 */
#include "scene/SceneSoundManager.h"

#include "devices/SNDDevice.h"
#include "devices/SNDMusic.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "kernel/Kernel.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

constexpr float kSceneSoundVolumeEpsilon = 1e-6f;
constexpr unsigned char kSceneSoundSectionVersion = 1;
// Names longer than this in a sound section are not names.
constexpr uint32_t kSceneSoundMaxNameLength = 0xFFFF;

SNDDevice *SceneSoundDevice() { return Kernel::GetInstance()->GetSNDDevice(); }

// Back ends that report a channel's playback progress themselves.
bool SceneSoundDriverReportsProgress(uint32_t driver)
{
    return driver == 1 || driver == 9 || driver == 10 || driver == 11 || driver == 12 || driver == 14;
}

void SceneSoundReleaseMusic(SNDMusic *&music)
{
    if (music != nullptr)
        music->Release();
    music = nullptr;
}

} // namespace

SceneSoundManager::~SceneSoundManager()
{
    // Reinit goes first because it stops the channels, which the table cleanup does not.
    Reinit();
    RemoveAllReferencedMusics();
}

// ---------------------------------------------------------------------------
// Music sequencing

void SceneSoundManager::SetNextMusic(uint32_t id, float crossfadeTime, float startOffset)
{
    SetNextMusicAdditional(GetReferencedMusic(id), crossfadeTime, startOffset);
}

// Asking again for the music already asked for changes nothing, not even the crossfade time. Any
// other request drops a running crossfade: its incoming channel is stopped, its reference released
// and the elapsed time set back to 0. Null leaves the next slot empty, so RunOneFrame fades the
// current music out.
void SceneSoundManager::SetNextMusicAdditional(SNDMusic *music, float crossfadeTime, float startOffset)
{
    if (music == pNextMusic)
        return;
    SNDDevice *device = SceneSoundDevice();
    if (iNextChannel != -1 && iNextChannel != iCurrentChannel && device != nullptr)
        device->StopChannel(iNextChannel);
    SceneSoundReleaseMusic(pNextMusic);
    fCrossfadeTime = crossfadeTime;
    fCrossfadeElapsed = 0.0f;
    iNextChannel = -1;
    if (music == nullptr)
        return;
    music->AddRef();
    pNextMusic = music;
    // A device that sounds one music at a time starts the new one when the
    // crossfade ends.
    if (device != nullptr && device->GetMusicChannelCount() >= 2)
        iNextChannel = device->Play(music, 0.0f, true, 1.0f, startOffset);
}

void SceneSoundManager::SetMusicVolume(float volume, float fadeTime)
{
    fTargetMusicVolume = volume;
    fMusicVolumeFadeTime = fadeTime;
}

void SceneSoundManager::SetMusicPaused(bool paused, float)
{
    SNDDevice *device = SceneSoundDevice();
    if (device != nullptr)
        device->PauseChannel(iNextChannel != -1 ? iNextChannel : iCurrentChannel, paused);
}

float SceneSoundManager::GetCurrentMusicLength() const
{
    // The next slot holds the requested music both during a crossfade and after it, so the length
    // and progress getters read it and not the current slot.
    return pNextMusic != nullptr ? pNextMusic->GetLength() : 0.0f;
}

float SceneSoundManager::GetCurrentMusicPlaybackProgress() const
{
    if (pNextMusic == nullptr)
        return 0.0f;
    SNDDevice *device = SceneSoundDevice();
    if (device != nullptr && SceneSoundDriverReportsProgress(device->GetDriver())) {
        int const channel = iNextChannel != -1 ? iNextChannel : iCurrentChannel;
        float const progress = channel != -1 ? device->GetChannelPlaybackProgress(channel) : 0.0f;
        return progress > 0.0f ? Math::Min(progress, 1.0f) : 0.0f;
    }
    return Math::Clamp(pNextMusic->GetCursor() * Math::InvIfNotNull(pNextMusic->GetLength()), 0.0f, 1.0f);
}

bool SceneSoundManager::SetSoundReverbPreset(uint32_t preset)
{
    if (preset == iReverbPreset)
        return true;
    SNDDevice *device = SceneSoundDevice();
    if (device == nullptr || !device->SetGlobalReverbPropertiesByPreset(preset))
        return false;
    // Remembered once the device has taken the preset, so after a failure the same request is
    // tried again and not cut short by the test above.
    iReverbPreset = preset;
    return true;
}

void SceneSoundManager::RunOneFrame(float dt)
{
    SNDDevice *device = SceneSoundDevice();
    if (device != nullptr && device->IsAvailable())
        device->SetGlobalReverbLevel(fReverbLevel);

    // A linear approach that lands on the target when the fade time runs out.
    if (Math::Abs(fMusicVolume - fTargetMusicVolume) >= kSceneSoundVolumeEpsilon) {
        if (fMusicVolumeFadeTime > kSceneSoundVolumeEpsilon) {
            // Dividing by the time left keeps the steps equal. From 0 to 1 with 0.5 left and dt
            // 0.1, the first step is 0.1 * 1 / 0.5 = 0.2 and the next 0.1 * 0.8 / 0.4, again 0.2.
            // Once the time left is 0, the next frame sets the target itself if the volume is
            // still off it.
            fMusicVolume = Math::Clamp(
                fMusicVolume + dt * (fTargetMusicVolume - fMusicVolume) / fMusicVolumeFadeTime, 0.0f, 1.0f);
            fMusicVolumeFadeTime = Math::Max(fMusicVolumeFadeTime - dt, 0.0f);
        } else
            fMusicVolume = fTargetMusicVolume;
    }

    if (pCurrentMusic == pNextMusic) {
        if (iCurrentChannel != -1 && device != nullptr)
            device->SetMusicChannelVolume(iCurrentChannel, fMusicVolume);
        return;
    }
    // A crossfade time of 0 ends here on the first frame, before any mixing.
    if (fCrossfadeTime <= fCrossfadeElapsed) {
        FinishCrossfade(dt);
        return;
    }
    // The two volumes add up to the music volume. With time 2, elapsed 0.5 and music volume 0.8, t
    // is 0.25, so the old music gets 0.6 and the new one 0.2.
    float const t = fCrossfadeElapsed * Math::InvIfNotNull(fCrossfadeTime);
    if (device != nullptr) {
        device->SetMusicChannelVolume(iCurrentChannel, (1.0f - t) * fMusicVolume);
        device->SetMusicChannelVolume(iNextChannel, t * fMusicVolume);
    }
    fCrossfadeElapsed += dt;
}

// The old channel stops before the new music starts, so a device with a single music channel has
// it free. With no next music the current slot ends up null with channel -1.
void SceneSoundManager::FinishCrossfade(float dt)
{
    SNDDevice *device = SceneSoundDevice();
    if (iCurrentChannel != -1 && device != nullptr)
        device->StopChannel(iCurrentChannel);
    if (pNextMusic != nullptr) {
        // From here both slots point at this music and each releases its own reference, so a
        // second one is taken.
        pNextMusic->AddRef();
        if (iNextChannel == -1 && device != nullptr)
            iNextChannel = device->Play(pNextMusic, fMusicVolume, true, 1.0f, 0.0f);
    }
    SceneSoundReleaseMusic(pCurrentMusic);
    pCurrentMusic = pNextMusic;
    iCurrentChannel = iNextChannel;
    iNextChannel = -1;
    fCrossfadeTime = 0.0f;
    fCrossfadeElapsed = dt;
}

void SceneSoundManager::ReleaseCurrentAndNextMusics()
{
    SceneSoundReleaseMusic(pCurrentMusic);
    SceneSoundReleaseMusic(pNextMusic);
}

void SceneSoundManager::Reinit()
{
    // The channels are stopped while the slots still hold the musics, since the release below may
    // drop the last reference.
    if (SNDDevice *device = SceneSoundDevice()) {
        if (iCurrentChannel != -1)
            device->StopChannel(iCurrentChannel);
        if (iNextChannel != -1)
            device->StopChannel(iNextChannel);
    }
    ReleaseCurrentAndNextMusics();
    fCrossfadeTime = 0.5f;
    fCrossfadeElapsed = 0.0f;
    fMusicVolume = 0.0f;
    fTargetMusicVolume = 1.0f;
    fMusicVolumeFadeTime = 0.5f;
    iCurrentChannel = -1;
    iNextChannel = -1;
}

void SceneSoundManager::Clear()
{
    Reinit();
    RemoveAllReferencedMusics();
}

// ---------------------------------------------------------------------------
// Referenced musics

bool SceneSoundManager::SetReferencedMusic(uint32_t id, SNDMusic *music)
{
    // A null music would leave an entry that every reader must test; it
    // removes the entry instead.
    if (music == nullptr)
        return RemoveReferencedMusic(id);
    if (SNDMusic **held = hReferencedMusics.Get(id)) {
        if (*held == music)
            return true;
        music->AddRef();
        (*held)->Release();
        *held = music;
        return true;
    }
    if (!hReferencedMusics.Add(id, music))
        return false;
    // Taken after the table has accepted the entry, so a failed add leaves the music's reference
    // count alone.
    music->AddRef();
    return true;
}

SNDMusic *SceneSoundManager::GetReferencedMusic(uint32_t id) const
{
    SNDMusic *const *music = hReferencedMusics.Get(id);
    return music != nullptr ? *music : nullptr;
}

SNDMusic *SceneSoundManager::GetReferencedMusicAt(uint32_t index) const
{
    return index < hReferencedMusics.GetCount() ? *hReferencedMusics.GetAt(index) : nullptr;
}

uint32_t SceneSoundManager::GetReferencedMusicIDAt(uint32_t index) const
{
    return index < hReferencedMusics.GetCount() ? *hReferencedMusics.GetKeyAt(index) : kNoMusicID;
}

bool SceneSoundManager::RemoveReferencedMusic(uint32_t id)
{
    uint32_t index;
    return hReferencedMusics.GetIndex(id, index) && RemoveReferencedMusicAt(index);
}

bool SceneSoundManager::RemoveReferencedMusicAt(uint32_t index)
{
    if (index >= hReferencedMusics.GetCount())
        return false;
    SNDMusic *music = *hReferencedMusics.GetAt(index);
    hReferencedMusics.RemoveAt(index);
    music->Release();
    return true;
}

void SceneSoundManager::RemoveAllReferencedMusics()
{
    ReleaseCurrentAndNextMusics();
    for (uint32_t i = 0; i < hReferencedMusics.GetCount(); ++i)
        (*hReferencedMusics.GetAt(i))->Release();
    hReferencedMusics.RemoveAll(true);
}

void SceneSoundManager::RemoveReferencedMusicHoles()
{
    // Positions only grow the keys' gaps away, so rebuilding in order keeps
    // each music's place.
    IntegerHashTable<SNDMusic *> renumbered;
    // Keys 2, 5 and 9 become 0, 1 and 2. The table's references pass over with the pointers, so no
    // count changes.
    for (uint32_t i = 0; i < hReferencedMusics.GetCount(); ++i)
        renumbered.Add(i, *hReferencedMusics.GetAt(i));
    hReferencedMusics = renumbered;
}

// Musics are numbered by position, not by the number they had: 3 and 7 arrive as 0 and 1. Each
// gains a reference for this manager. Volumes, crossfade and reverb are not taken from the other
// manager.
bool SceneSoundManager::Copy(SceneSoundManager const *other)
{
    Reinit();
    RemoveAllReferencedMusics();
    if (other == nullptr || other == this)
        return true;
    for (uint32_t i = 0; i < other->hReferencedMusics.GetCount(); ++i)
        SetReferencedMusic(i, *other->hReferencedMusics.GetAt(i));
    return true;
}

// ---------------------------------------------------------------------------
// Sound section

bool SceneSoundManager::Load(File &file)
{
    unsigned char version = 0;
    uint32_t count = 0;
    file >> version >> count;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // The number is the place in the list, and it also advances past an empty name or a music that
    // is not found. If the second of three is missing, the others keep 0 and 2 and Load still
    // returns true. The offset test ends the loop when the count promises more than the file
    // holds.
    for (uint32_t i = 0; i < count && file.GetOffset() < file.GetLength(); ++i) {
        String name;
        file.GetSecureString(name, kSceneSoundMaxNameLength);
        if (name.IsEmpty() || factory == nullptr)
            continue;
        String fullName = kernel->GetPackName();
        fullName += name;
        Resource *resource = factory->GetResource(Resource::kTypeMusic, fullName);
        if (resource == nullptr)
            continue;
        SetReferencedMusic(i, static_cast<SNDMusic *>(resource));
        // SetReferencedMusic has taken a reference for the table, so the one obtained from the
        // factory is given back.
        resource->Release();
    }
    return true;
}

bool SceneSoundManager::Save(File &file)
{
    // Names are written in order without their numbers, so musics 0 and 4 come back from Load as 0
    // and 1, the numbering RemoveReferencedMusicHoles gives in memory.
    file << kSceneSoundSectionVersion << hReferencedMusics.GetCount();
    for (uint32_t i = 0; i < hReferencedMusics.GetCount(); ++i)
        file << ObjectRecord::NameForSave((*hReferencedMusics.GetAt(i))->GetName());
    return true;
}

bool SceneSoundManager::SearchReferencedResources(Resource::Type type, ResourceRefList &out,
                                                  bool onlyModified) const
{
    bool added = false;
    bool const wanted = type == Resource::kTypeMusic || type == Resource::kTypeAny;
    for (uint32_t i = 0; i < hReferencedMusics.GetCount(); ++i) {
        SNDMusic const *music = *hReferencedMusics.GetAt(i);
        if (wanted && (!onlyModified || music->HasBeenModified())) {
            ResourceRef const reference(static_cast<unsigned char>(Resource::kTypeMusic), music->GetName());
            if (out.AddIfNotPresent(reference))
                added = true;
        }
        // The call stands left of the "or", so it still runs when added is already true.
        added = music->SearchReferencedResources(type, out, onlyModified, false) || added;
    }
    return added;
}

} // namespace Tovarin::EngineCore
