// HUD sounds: the sounds of the tree's sound bank, played by index on the
// sound device with fades that the frame step advances.
#include "hud/HUDTree.h"

#include "devices/SNDDevice.h"
#include "devices/SoundBank.h"
#include "kernel/Kernel.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Fade times below this are "at once".
constexpr float kMinFadeTime = 0.000001f;
// A fade whose remainder is within this of its step ends in this step, so
// that rounding in the running volume does not add a frame to the fade.
constexpr float kFadeEndTolerance = 0.000001f;
constexpr float kHUDSoundPriority = 0.5f;
constexpr float kHUDSoundRolloff = 0.0f;
constexpr float kHUDSoundReferenceDistance = 1.0f;
constexpr uint32_t kFadeEndFlags =
    HUDTree::SoundInfo::kFlagPauseAtFadeEnd | HUDTree::SoundInfo::kFlagStopAtFadeEnd;

SNDDevice *HUDSoundDevice() { return Kernel::GetInstance()->GetSNDDevice(); }

bool IsFade(float fadeTime) { return fadeTime >= kMinFadeTime; }

// Starts a fade of the slot towards target.
void FadeTowards(HUDTree::SoundInfo &slot, float target, float fadeTime)
{
    slot.fTargetVolume = target;
    slot.fFadeSpeed = (target - slot.fCurrentVolume) / fadeTime;
}

// Puts the slot at the volume at once.
void SetAtOnce(SNDDevice &device, HUDTree::SoundInfo &slot, float volume)
{
    slot.fCurrentVolume = slot.fTargetVolume = volume;
    slot.fFadeSpeed = 0.0f;
    device.SetSoundChannelVolume(slot.iChannel, volume);
}

// A paused channel fades in from silence.
void FadeInFromPause(SNDDevice &device, HUDTree::SoundInfo &slot, float target, float fadeTime)
{
    if (device.IsChannelPaused(slot.iChannel)) {
        slot.fCurrentVolume = 0.0f;
        device.SetSoundChannelVolume(slot.iChannel, 0.0f);
    }
    FadeTowards(slot, target, fadeTime);
}

} // namespace

void HUDTree::SetSoundBank(SoundBank *bank)
{
    if (bank == pSoundBank)
        return;
    if (pSoundBank != nullptr) {
        StopAllSounds(0.0f);
        pSoundBank->Release();
    }
    // Slots belong to the old bank's sounds even when a suspended device
    // could not stop them: a later play of the same index must start anew.
    // Their channels are then stopped when the device resumes, or they would
    // play on out of reach, a looping one forever.
    SNDDevice *device = HUDSoundDevice();
    for (uint32_t i = 0; device != nullptr && i < aSoundInfos.GetCount(); ++i)
        if (aSoundInfos[i].iChannel != -1)
            device->StopChannelWhenAvailable(aSoundInfos[i].iChannel);
    aSoundInfos.RemoveAll(false);
    pSoundBank = bank;
    if (pSoundBank != nullptr)
        pSoundBank->AddRef();
}

// Indexes are sound ids of the bank, below its id limit.
HUDTree::SoundInfo *HUDTree::SoundSlot(uint32_t index)
{
    if (pSoundBank == nullptr || index >= pSoundBank->GetSoundIDLimit() || HUDSoundDevice() == nullptr)
        return nullptr;
    while (aSoundInfos.GetCount() <= index)
        if (aSoundInfos.Add(SoundInfo()) == Array<SoundInfo>::kInvalidIndex)
            return nullptr;
    return &aSoundInfos[index];
}

HUDTree::SoundInfo const *HUDTree::ExistingSoundSlot(uint32_t index) const
{
    if (pSoundBank == nullptr || index >= aSoundInfos.GetCount() || HUDSoundDevice() == nullptr)
        return nullptr;
    return &aSoundInfos[index];
}

void HUDTree::PlayASound(uint32_t index, float volume, bool loop, float fadeTime)
{
    SNDSound *sound = pSoundBank != nullptr ? pSoundBank->GetSound(index) : nullptr;
    SoundInfo *slot = sound != nullptr ? SoundSlot(index) : nullptr;
    if (slot == nullptr)
        return;
    SNDDevice &device = *HUDSoundDevice();
    if (slot->iChannel == -1) {
        slot->iFlags = 0;
        slot->fNominalVolume = slot->fTargetVolume = volume;
        slot->fCurrentVolume = IsFade(fadeTime) ? 0.0f : volume;
        slot->fFadeSpeed = IsFade(fadeTime) ? volume / fadeTime : 0.0f;
        slot->iChannel = device.Play(sound, slot->fCurrentVolume, loop, kHUDSoundPriority, 0.0f, false,
                                     nullptr, nullptr, kHUDSoundRolloff, kHUDSoundReferenceDistance);
        return;
    }
    // Already playing: nothing changes, not even the volume.
    if ((slot->iFlags & kFadeEndFlags) == 0 && !device.IsChannelPaused(slot->iChannel))
        return;
    slot->iFlags = 0;
    slot->fNominalVolume = volume;
    if (IsFade(fadeTime))
        FadeInFromPause(device, *slot, volume, fadeTime);
    else
        SetAtOnce(device, *slot, volume);
    device.PauseChannel(slot->iChannel, false);
    device.SetChannelLooping(slot->iChannel, loop);
}

void HUDTree::PauseSound(uint32_t index, float fadeTime)
{
    SoundInfo *slot = SoundSlot(index);
    if (slot == nullptr || slot->iChannel == -1 || (slot->iFlags & kFadeEndFlags) != 0)
        return;
    SNDDevice &device = *HUDSoundDevice();
    if (!device.IsChannelPlaying(slot->iChannel) || device.IsChannelPaused(slot->iChannel))
        return;
    slot->iFlags = 0;
    if (!IsFade(fadeTime)) {
        device.PauseChannel(slot->iChannel, true);
        return;
    }
    slot->iFlags |= SoundInfo::kFlagPauseAtFadeEnd;
    FadeTowards(*slot, 0.0f, fadeTime);
}

void HUDTree::ResumeSound(uint32_t index, float fadeTime)
{
    SoundInfo *slot = SoundSlot(index);
    if (slot == nullptr || slot->iChannel == -1)
        return;
    SNDDevice &device = *HUDSoundDevice();
    if ((slot->iFlags & kFadeEndFlags) == 0 && !device.IsChannelPaused(slot->iChannel))
        return;
    slot->iFlags = 0;
    if (IsFade(fadeTime))
        FadeInFromPause(device, *slot, slot->fNominalVolume, fadeTime);
    else
        SetAtOnce(device, *slot, slot->fNominalVolume);
    device.PauseChannel(slot->iChannel, false);
}

void HUDTree::StopSound(uint32_t index, float fadeTime)
{
    SoundInfo *slot = SoundSlot(index);
    if (slot == nullptr || slot->iChannel == -1)
        return;
    // A fading stop under way keeps its pace, but an immediate stop ends it
    // now: StopAllSounds forgets the slots after stopping at once, so a
    // channel left fading there would play on unreachable.
    if ((slot->iFlags & SoundInfo::kFlagStopAtFadeEnd) != 0 && IsFade(fadeTime))
        return;
    SNDDevice &device = *HUDSoundDevice();
    if (!device.IsChannelPlaying(slot->iChannel))
        return;
    slot->iFlags = 0;
    if (!IsFade(fadeTime)) {
        if (device.StopChannel(slot->iChannel))
            slot->iChannel = -1;
        return;
    }
    slot->iFlags |= SoundInfo::kFlagStopAtFadeEnd;
    FadeTowards(*slot, 0.0f, fadeTime);
}

void HUDTree::StopAllSounds(float fadeTime)
{
    SNDDevice *device = HUDSoundDevice();
    if (device == nullptr || device->IsSuspended())
        return;
    for (uint32_t i = 0; i < aSoundInfos.GetCount(); ++i)
        if (device->IsChannelPlaying(aSoundInfos[i].iChannel))
            StopSound(i, fadeTime);
    if (!IsFade(fadeTime))
        aSoundInfos.RemoveAll(false);
}

void HUDTree::SetSoundVolume(uint32_t index, float volume, float fadeTime)
{
    SoundInfo *slot = SoundSlot(index);
    if (slot == nullptr || slot->iChannel == -1)
        return;
    slot->fNominalVolume = volume;
    if (IsFade(fadeTime))
        FadeTowards(*slot, volume, fadeTime);
    else
        SetAtOnce(*HUDSoundDevice(), *slot, volume);
}

float HUDTree::GetSoundPlaybackProgress(uint32_t index) const
{
    SoundInfo const *slot = ExistingSoundSlot(index);
    if (slot == nullptr || slot->iChannel == -1)
        return 0.0f;
    return HUDSoundDevice()->GetChannelPlaybackProgress(slot->iChannel);
}

bool HUDTree::IsSoundPlaying(uint32_t index) const
{
    SoundInfo const *slot = ExistingSoundSlot(index);
    return slot != nullptr && slot->iChannel != -1;
}

bool HUDTree::IsSoundPaused(uint32_t index) const
{
    SoundInfo const *slot = ExistingSoundSlot(index);
    return slot != nullptr && slot->iChannel != -1 && HUDSoundDevice()->IsChannelPaused(slot->iChannel);
}

// Step 1 of the frame: sounds that ended by themselves free their slot,
// fades advance, and a fade that reaches its end pauses or stops its
// channel when it was asked to.
void HUDTree::UpdateSoundFades(float seconds)
{
    SNDDevice *device = HUDSoundDevice();
    if (pSoundBank == nullptr || aSoundInfos.IsEmpty() || device == nullptr || device->IsSuspended())
        return;
    for (uint32_t i = 0; i < aSoundInfos.GetCount(); ++i) {
        SoundInfo &slot = aSoundInfos[i];
        if (slot.iChannel == -1)
            continue;
        if (!device->IsChannelPlaying(slot.iChannel)) {
            slot.iChannel = -1;
            continue;
        }
        if (slot.fFadeSpeed == 0.0f)
            continue;
        float const step = slot.fFadeSpeed * seconds;
        if (std::fabs(step) + kFadeEndTolerance < std::fabs(slot.fTargetVolume - slot.fCurrentVolume)) {
            slot.fCurrentVolume += step;
            device->SetSoundChannelVolume(slot.iChannel, slot.fCurrentVolume);
            continue;
        }
        SetAtOnce(*device, slot, slot.fTargetVolume);
        if ((slot.iFlags & SoundInfo::kFlagPauseAtFadeEnd) != 0)
            device->PauseChannel(slot.iChannel, true);
        else if ((slot.iFlags & SoundInfo::kFlagStopAtFadeEnd) != 0) {
            device->StopChannel(slot.iChannel);
            slot.iChannel = -1;
        }
        slot.iFlags &= ~kFadeEndFlags;
    }
}

} // namespace Tovarin::EngineCore
