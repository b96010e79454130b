#pragma once

// A sound back end for the music and sound packages' tests: it plays
// nothing, but keeps for each of its four channel slots what was started on
// it (the music or sound, its volume, looping, priority and start progress)
// and what was done to it since (volume, pitch, progress, pause, stop). It
// offers two music channels and reports 0.25 as every channel's progress.

#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"

namespace Tovarin::EngineCore::AudioTestSupport {

class RecordingAudioBackend : public AudioBackend_NULL
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr float kReportedProgress = 0.25f;

    struct Slot
    {
        void const *pSource = nullptr;
        float fVolume = 0.0f;
        float fStart = 0.0f;
        float fPriority = 0.0f;
        float fPitch = 1.0f;
        float fProgress = 0.0f;
        bool bLoop = false;
        bool bPlaying = false;
        bool bPaused = false;
    };

    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().iMusicChannelCount = 2;
        return true;
    }
    int PlayMusic(SNDMusic *music, float volume, bool loop, float priority, float start) override
    {
        return Start(music, volume, loop, priority, start);
    }
    int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float start, bool, float const *,
                  float const *, float, float) override
    {
        return Start(sound, volume, loop, priority, start);
    }
    bool IsChannelPlaying(int slot) override { return aSlots[slot].bPlaying; }
    bool IsChannelPaused(int slot) override { return aSlots[slot].bPaused; }
    float GetChannelPlaybackProgress(int) override { return kReportedProgress; }
    void SetChannelPlaybackProgress(int slot, float progress) override { aSlots[slot].fProgress = progress; }
    bool PauseChannel(int slot, bool pause) override
    {
        aSlots[slot].bPaused = pause;
        return true;
    }
    bool StopChannel(int slot) override
    {
        aSlots[slot].bPlaying = false;
        return true;
    }
    void SetChannelVolume(int slot, float volume) override { aSlots[slot].fVolume = volume; }
    void SetChannelPitch(int slot, float pitch) override { aSlots[slot].fPitch = pitch; }
    void SetChannelLooping(int slot, bool loop) override { aSlots[slot].bLoop = loop; }

    // The slot playing the music or sound, or null.
    Slot const *SlotOf(void const *source) const
    {
        for (Slot const &slot : aSlots)
            if (slot.bPlaying && slot.pSource == source)
                return &slot;
        return nullptr;
    }
    float VolumeOf(void const *source) const
    {
        Slot const *slot = SlotOf(source);
        return slot != nullptr ? slot->fVolume : -1.0f;
    }

    Slot aSlots[kSlotCount];

private:
    int Start(void const *source, float volume, bool loop, float priority, float start)
    {
        for (int i = 0; i < kSlotCount; ++i)
            if (!aSlots[i].bPlaying) {
                aSlots[i] = Slot{};
                aSlots[i].pSource = source;
                aSlots[i].fVolume = volume;
                aSlots[i].fStart = start;
                aSlots[i].fPriority = priority;
                aSlots[i].bLoop = loop;
                aSlots[i].bPlaying = true;
                return i;
            }
        return -1;
    }
};

} // namespace Tovarin::EngineCore::AudioTestSupport
