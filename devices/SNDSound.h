#pragma once

#include "devices/SNDDevice.h"
#include "files/ResourceKind.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A short sound, played as a whole sample by the sound device's back end.
// The file is an image the back end reads (RIFF WAVE, AU, raw) or an Ogg
// Vorbis stream; unless the back end decodes sounds itself, Ogg Vorbis is
// decoded to PCM by the engine, on a worker thread while the sound loads.
class SNDSound : public ResourceKind<SNDSound, Resource::kTypeSound>
{
public:
    static constexpr char const *kClassName = "SNDSound";
    // Files above this size log that a big sound is loading.
    static constexpr uint32_t kBigSoundFileSize = 102400;

    SNDSound() = default;
    ~SNDSound() override;

    static bool Create(SNDSound **out);

    // The back end's sample (0 = none) and the length in seconds.
    uint32_t GetDeviceObject() const { return iSampleID; }
    uint32_t GetSampleID() const { return iSampleID; }
    float GetLength() const { return fLength; }
    // Set by hosts and tests that place a sample themselves.
    void SetSampleID(uint32_t id) { iSampleID = id; }
    void SetLength(float seconds) { fLength = seconds; }

    bool Load() override;
    bool Reload() override;
    // True while the decoder thread has not handed its samples over.
    bool IsLoading() const override { return pDecompressor != nullptr; }
    // False while the decoder thread runs; then hands the samples to the
    // back end and reports done.
    bool FinishLoading() override;
    // Sleeps until the decoder thread has ended, then finishes the load.
    void WaitForLoading();

private:
    bool LoadImage(SNDDevice &device, char const *data, uint32_t size);
    bool StartDecoding(SNDDevice &device, char const *data, uint32_t size, uint32_t decodedSize,
                       uint32_t channels, uint32_t frequency);
    void DestroyDecompressor();

    uint32_t iSampleID = 0;
    float fLength = 0.0f;
    SNDDevice::OGGDecompressor *pDecompressor = nullptr;
};

} // namespace Tovarin::EngineCore
