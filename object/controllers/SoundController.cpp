/*
 * Drives the device channels that sound one bank's entries for an object. PlaySound obtains a
 * channel and notes it with its settings in a SoundInfo record at the same index, and the pause,
 * stop, volume and pitch calls act through that record. Deactivating the object gives the channels
 * up but keeps their progress, so activation can start the sounds again. RunOneFrame has to run
 * regularly: it forgets channels that have ended and derives the Doppler velocity, while
 * OnObjectUpdate passes on new positions. Device() yields null while the device is suspended, and
 * the calls then reach no channel.
 */
#include "object/controllers/SoundController.h"

#include "devices/SNDDevice.h"
#include "devices/SoundBank.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr float kSoundControllerMinimumDistance = 1e-6f;
constexpr float kSoundControllerEpsilon = 1e-6f;

} // namespace

// The member initialisers in the class have already set pSoundBank to null here, so the assignment
// finds no old bank to release and just takes its own reference.
SoundController::SoundController(SoundController const &other) { *this = other; }

SoundController &SoundController::operator=(SoundController const &other)
{
    if (&other == this)
        return *this;
    pObject = other.pObject;
    SetSoundBank(other.pSoundBank);
    iFlags = other.iFlags;
    aSounds.Copy(other.aSounds);
    fReferenceDistance = other.fReferenceDistance;
    fRolloffFactor = other.fRolloffFactor;
    vLastPosition = other.vLastPosition;
    vVelocity = other.vVelocity;
    return *this;
}

SoundController::~SoundController()
{
    SetSoundBank(nullptr);
    aSounds.RemoveAll(true);
}

SNDDevice *SoundController::Device()
{
    SNDDevice *device = Kernel::GetInstance()->GetSNDDevice();
    return device != nullptr && !device->IsSuspended() ? device : nullptr;
}

void SoundController::SetSoundBank(SoundBank *bank)
{
    if (bank == pSoundBank)
        return;
    // The new bank is referenced before the old one is released, so it cannot vanish in between if
    // the old one was keeping it alive.
    if (bank != nullptr)
        bank->AddRef();
    if (pSoundBank != nullptr)
        pSoundBank->Release();
    pSoundBank = bank;
}

SoundController::SoundInfo *SoundController::Record(uint32_t i)
{
    // Without a bank, or past its ids, no record is created, yet one made earlier is still found,
    // so its sound can be stopped after the bank has changed.
    if (pSoundBank == nullptr || i >= pSoundBank->GetSoundIDLimit())
        return i < aSounds.GetCount() ? &aSounds[i] : nullptr;
    // Fills every gap up to i with default records: index 3 on an empty array adds four, all with
    // channel -1.
    while (aSounds.GetCount() <= i)
        aSounds.Add(SoundInfo());
    return &aSounds[i];
}

int32_t SoundController::ChannelOf(uint32_t i) const
{
    return i < aSounds.GetCount() ? aSounds[i].iChannel : -1;
}

bool SoundController::IsPlayingChannel(SNDDevice *device, int32_t channel) const
{
    return channel != -1 && device->IsChannelPlaying(channel);
}

Vector3 SoundController::ObjectPosition() const
{
    return pObject != nullptr ? pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                              : Vector3(0.0f, 0.0f, 0.0f);
}

void SoundController::PlaySound(uint32_t i, float volume, bool looping, float priority)
{
    SNDDevice *device = Device();
    if (device == nullptr || pSoundBank == nullptr || i >= pSoundBank->GetSoundIDLimit())
        return;
    SNDSound *sound = pSoundBank->GetSound(i);
    if (sound == nullptr)
        return;
    // Record cannot return null here, since the bank is set and i has been checked against its id
    // limit.
    SoundInfo &info = *Record(i);
    // An auto-paused sound is due to start again when the object is activated, so a request made
    // meanwhile changes nothing, not even the stored volume.
    if (info.bAutoPaused)
        return;
    bool const attenuation = UseDistanceAttenuation();
    if (info.iChannel == -1) {
        Vector3 const position = ObjectPosition();
        info.iChannel = attenuation ? device->Play(sound, volume, looping, priority, 0.0f, true, position,
                                                   vVelocity, fRolloffFactor, fReferenceDistance)
                                    : device->Play(sound, volume, looping, priority, 0.0f, true, nullptr,
                                                   nullptr, 0.0f, 1.0f);
    } else {
        // A sound that is already playing is neither restarted nor given the new volume and
        // looping; only a paused channel goes on from here.
        if (!device->IsChannelPaused(info.iChannel))
            return;
        device->PauseChannel(info.iChannel, false);
        info.bPaused = false;
        device->SetSoundChannelVolume(info.iChannel, volume);
        device->SetChannelLooping(info.iChannel, looping);
        if (attenuation)
            device->SetChannelPosition(info.iChannel, ObjectPosition());
    }
    // Play can fail and leave -1. Settings are stored only for a sound that has a channel, because
    // AutoPauseAllSounds later starts it again from them.
    if (info.iChannel != -1) {
        info.bLooping = looping;
        info.fVolume = volume;
        info.fPriority = priority;
    }
}

void SoundController::PauseSound(uint32_t i)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    if (info->bAutoPaused) {
        info->bPaused = true;
        return;
    }
    if (info->iChannel == -1 || info->bPaused)
        return;
    device->PauseChannel(info->iChannel, true);
    info->bPaused = true;
}

void SoundController::ResumeSound(uint32_t i)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    if (info->bAutoPaused) {
        info->bPaused = false;
        return;
    }
    if (info->iChannel == -1 || !info->bPaused)
        return;
    device->PauseChannel(info->iChannel, false);
    info->bPaused = false;
}

void SoundController::StopSound(uint32_t i)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    // Clearing the flag is what stops an auto-paused sound: its channel is already gone, and
    // AutoPauseAllSounds(false) restarts only records that still carry the flag.
    if (info->bAutoPaused) {
        info->bAutoPaused = false;
        return;
    }
    if (info->iChannel != -1) {
        device->StopChannel(info->iChannel);
        info->iChannel = -1;
    }
}

void SoundController::SetSoundVolume(uint32_t i, float volume)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    // The stored volume reaches the device when the sound is restarted. With neither a channel nor
    // the flag the value is dropped, as the next PlaySound brings its own.
    if (info->bAutoPaused) {
        info->fVolume = volume;
    } else if (info->iChannel != -1) {
        info->fVolume = volume;
        device->SetSoundChannelVolume(info->iChannel, volume);
    }
}

void SoundController::SetSoundPitch(uint32_t i, float pitch)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    if (info->bAutoPaused) {
        info->fPitch = pitch;
    } else if (info->iChannel != -1) {
        info->fPitch = pitch;
        device->SetChannelPitch(info->iChannel, pitch);
    }
}

bool SoundController::IsSoundPlaying(uint32_t i)
{
    SNDDevice *device = Device();
    if (device == nullptr || pSoundBank == nullptr || i >= aSounds.GetCount())
        return false;
    if (aSounds[i].bAutoPaused)
        return true;
    return IsPlayingChannel(device, aSounds[i].iChannel);
}

bool SoundController::IsSoundPaused(uint32_t i)
{
    SNDDevice *device = Device();
    // An auto-paused sound has channel -1 and so answers false here, while IsSoundPlaying answers
    // true for it.
    int32_t const channel = ChannelOf(i);
    return device != nullptr && channel != -1 && device->IsChannelPaused(channel);
}

float SoundController::GetSoundPlaybackProgress(uint32_t i)
{
    SNDDevice *device = Device();
    if (device == nullptr || i >= aSounds.GetCount())
        return 0.0f;
    if (aSounds[i].bAutoPaused)
        return aSounds[i].fSavedProgress;
    return aSounds[i].iChannel != -1 ? device->GetChannelPlaybackProgress(aSounds[i].iChannel) : 0.0f;
}

void SoundController::SetSoundPlaybackProgress(uint32_t i, float progress)
{
    SNDDevice *device = Device();
    SoundInfo *info = Record(i);
    if (device == nullptr || info == nullptr)
        return;
    if (info->bAutoPaused)
        info->fSavedProgress = progress;
    else if (info->iChannel != -1)
        device->SetChannelPlaybackProgress(info->iChannel, progress);
}

void SoundController::EnableDistanceAttenuation(bool on)
{
    iFlags = on ? (iFlags | kFlagDistanceAttenuation) : (iFlags & ~kFlagDistanceAttenuation);
}

void SoundController::EnableDopplerEffect(bool on)
{
    if (on == UseDopplerEffect())
        return;
    iFlags = on ? (iFlags | kFlagDopplerEffect) : (iFlags & ~kFlagDopplerEffect);
    vLastPosition = Vector3(0.0f, 0.0f, 0.0f);
    vVelocity = Vector3(0.0f, 0.0f, 0.0f);
    SNDDevice *device = Device();
    if (on || device == nullptr)
        return;
    // RunOneFrame stops sending velocities once the effect is off, so the playing channels are set
    // to zero here or they would keep their last one.
    ForEachPlayingChannel(device, [&](int32_t channel) { device->SetChannelVelocity(channel, vVelocity); });
}

void SoundController::SetAttenuationReferenceDistance(float d)
{
    SetAttenuationValue(fReferenceDistance, d, &SNDDevice::SetChannelReferenceDistance);
}

void SoundController::SetAttenuationRolloffFactor(float f)
{
    SetAttenuationValue(fRolloffFactor, f, &SNDDevice::SetChannelRolloffFactor);
}

void SoundController::SetAttenuationValue(float &stored, float value, void (SNDDevice::*apply)(int, float))
{
    // The comparison comes before the floor is applied: 1.0000005 against a stored 1 is dropped as
    // no change, whereas 0 goes on and is stored as 1e-6.
    if (std::fabs(value - stored) < kSoundControllerEpsilon)
        return;
    stored = Math::Max(value, kSoundControllerMinimumDistance);
    SNDDevice *device = Device();
    if (device == nullptr || !UseDistanceAttenuation())
        return;
    ForEachPlayingChannel(device, [&](int32_t channel) { (device->*apply)(channel, stored); });
}

void SoundController::OnObjectUpdate()
{
    SNDDevice *device = Device();
    if (device == nullptr || !UseDistanceAttenuation())
        return;
    Vector3 const position = ObjectPosition();
    ForEachPlayingChannel(device, [&](int32_t channel) { device->SetChannelPosition(channel, position); });
}

void SoundController::AutoPauseAllSounds(bool pause)
{
    SNDDevice *device = Device();
    if (device == nullptr)
        return;
    for (uint32_t i = 0; i < aSounds.GetCount(); ++i) {
        SoundInfo &info = aSounds[i];
        if (pause) {
            // A sound without a channel is skipped, so a second deactivation cannot overwrite the
            // progress saved by the first.
            if (info.iChannel == -1)
                continue;
            // Has to be read before StopChannel, while the channel still belongs to the sound.
            info.fSavedProgress = device->GetChannelPlaybackProgress(info.iChannel);
            device->StopChannel(info.iChannel);
            info.iChannel = -1;
            info.bAutoPaused = true;
        } else if (info.bAutoPaused) {
            SNDSound *sound = pSoundBank != nullptr ? pSoundBank->GetSound(i) : nullptr;
            Vector3 const position = ObjectPosition();
            // Starts from the saved progress, where PlaySound passes 0: a sound stopped at 0.4
            // continues at 0.4. If Play gives -1, the sound simply counts as stopped.
            info.iChannel =
                device->Play(sound, info.fVolume, info.bLooping, info.fPriority, info.fSavedProgress, true,
                             position, vVelocity, fRolloffFactor, fReferenceDistance);
            info.bAutoPaused = false;
        }
    }
}

bool SoundController::RunOneFrame(float dt)
{
    SNDDevice *device = Device();
    if (pSoundBank == nullptr || pObject == nullptr || device == nullptr)
        return true;
    // Frees records whose sound has ended, so that PlaySound can start them afresh. It comes
    // before the Doppler test because sounds end whether or not the effect is used.
    for (uint32_t i = 0; i < aSounds.GetCount(); ++i)
        if (aSounds[i].iChannel >= 0 && !device->IsChannelPlaying(aSounds[i].iChannel))
            aSounds[i].iChannel = -1;
    if (!UseDistanceAttenuation() || !UseDopplerEffect())
        return true;
    // A frame without time says nothing about speed: the next one measures
    // the whole way from the last position.
    if (dt <= kSoundControllerEpsilon)
        return true;
    // The displacement over the frame time, measured from where the object
    // stood last frame whatever the outcome, so that a steady speed gives a
    // steady velocity and an object that stops gets a zero one.
    Vector3 const p = ObjectPosition();
    // With dt 0.02, a move of 0.1 along x gives a velocity of 5.
    Vector3 velocity = (p - vLastPosition) / dt;
    vLastPosition = p;
    // The tolerance is held against the squared length, so speeds up to 0.001 count as standing
    // still.
    if (velocity.SqrLength() <= kSoundControllerEpsilon)
        velocity = Vector3(0.0f, 0.0f, 0.0f);
    if (std::fabs(velocity.x - vVelocity.x) <= kSoundControllerEpsilon &&
        std::fabs(velocity.y - vVelocity.y) <= kSoundControllerEpsilon &&
        std::fabs(velocity.z - vVelocity.z) <= kSoundControllerEpsilon)
        return true;
    vVelocity = velocity;
    ForEachPlayingChannel(device, [&](int32_t channel) { device->SetChannelVelocity(channel, vVelocity); });
    return true;
}

bool SoundController::Reinit()
{
    SNDDevice *device = Device();
    for (uint32_t i = 0; i < aSounds.GetCount(); ++i) {
        if (aSounds[i].iChannel == -1)
            continue;
        if (device != nullptr)
            device->StopChannel(aSounds[i].iChannel);
        aSounds[i] = SoundInfo();
    }
    vLastPosition = Vector3(0.0f, 0.0f, 0.0f);
    vVelocity = Vector3(0.0f, 0.0f, 0.0f);
    return true;
}

// Takes over the bank and the settings, but not the object, the sound records or the motion, which
// operator= does copy. A null source gives false.
bool SoundController::Copy(SoundController const *other)
{
    if (other == nullptr)
        return false;
    SetSoundBank(other->pSoundBank);
    // Attenuation is set before the two distance settings, whose setter sends them to playing
    // channels only when that flag is on.
    EnableDistanceAttenuation(other->UseDistanceAttenuation());
    SetAttenuationReferenceDistance(other->fReferenceDistance);
    SetAttenuationRolloffFactor(other->fRolloffFactor);
    EnableDopplerEffect(other->UseDopplerEffect());
    return true;
}

bool SoundController::Load(File &file, unsigned char v)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    // The old bank goes first, so a missing name or resource leaves the controller without a bank,
    // not with a stale one. Load still returns true then.
    SetSoundBank(nullptr);
    String name;
    file >> name;
    // From records before version 42 only the name is read; flags, distance and factor keep their
    // current values.
    if (v >= kFirstSettingsVersion)
        file >> iFlags >> fReferenceDistance >> fRolloffFactor;
    if (!name.IsEmpty() && !file.HasError()) {
        Kernel *kernel = Kernel::GetInstance();
        ResourceFactory *factory = kernel->GetResourceFactory();
        String fullName = kernel->GetPackName();
        fullName += name;
        Resource *resource =
            factory != nullptr ? factory->GetResource(Resource::kTypeSoundBank, fullName) : nullptr;
        if (resource != nullptr) {
            SetSoundBank(static_cast<SoundBank *>(resource));
            // GetResource handed over a reference and SetSoundBank has added the controller's own,
            // so the first is given up.
            resource->Release();
        }
    }
    section.Close();
    return true;
}

bool SoundController::Save(File &file) const
{
    file.BeginWriteSection();
    // The order of name, flags, reference distance and rolloff factor has to match the reads in
    // Load.
    file << (pSoundBank != nullptr ? ObjectRecord::NameForSave(pSoundBank->GetName()) : String());
    file << iFlags << fReferenceDistance << fRolloffFactor;
    file.EndWriteSection();
    return true;
}

bool SoundController::SearchReferencedResources(Resource::Type filter, ResourceRefList &refs,
                                                bool onlyModified) const
{
    if (pSoundBank == nullptr)
        return false;
    bool added = false;
    if ((filter == Resource::kTypeSoundBank || filter == Resource::kTypeAny) &&
        !(onlyModified && !pSoundBank->HasBeenModified()))
        added = refs.AddIfNotPresent(ResourceRef(Resource::kTypeSoundBank, pSoundBank->GetName()));
    // The bank's own search stands first in the expression: with added in front, || would skip it
    // whenever the bank's name had just been added.
    return pSoundBank->SearchReferencedResources(filter, refs, onlyModified, true) || added;
}

} // namespace Tovarin::EngineCore
