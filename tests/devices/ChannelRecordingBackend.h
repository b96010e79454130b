#pragma once

// A sound back end that plays nothing and records what each of its four
// channels was told: whether it plays, is paused or loops, the volume it
// started at and every later volume change. Every channel reports itself
// half way through its sound.

#include "devices/SNDSound.h"
#include "devices/sound/AudioBackend_NULL.h"

#include <vector>

namespace Tovarin::EngineCore::DevicesTest {

class ChannelRecordingBackend : public AudioBackend_NULL
{
public:
    struct Channel
    {
        bool playing = false;
        bool paused = false;
        bool loop = false;
        std::vector<float> volumes;
    };

    int PlaySound(SNDSound *, float volume, bool loop, float, float, bool, float const *, float const *,
                  float, float) override
    {
        for (int slot = 0; slot < 4; ++slot)
            if (!aChannels[slot].playing) {
                aChannels[slot] = {true, false, loop, {volume}};
                return slot;
            }
        return -1;
    }
    bool IsChannelPlaying(int slot) override { return aChannels[slot].playing; }
    bool IsChannelPaused(int slot) override { return aChannels[slot].paused; }
    float GetChannelPlaybackProgress(int) override { return 0.5f; }
    bool PauseChannel(int slot, bool pause) override
    {
        aChannels[slot].paused = pause;
        return true;
    }
    bool StopChannel(int slot) override
    {
        aChannels[slot].playing = false;
        return true;
    }
    void SetChannelVolume(int slot, float volume) override { aChannels[slot].volumes.push_back(volume); }

    Channel aChannels[4];
};

} // namespace Tovarin::EngineCore::DevicesTest
