#pragma once

#include "devices/SNDDevice.h"
#include "foundation/Buffer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class OggMemoryReader;

// Plays through OpenAL: sounds from OpenAL buffers on a fixed pool of
// sources chosen by priority, musics, movie audio and PCM streams through
// queues of 64 buffers, microphone capture through the capture extension
// and one global EFX reverb. Sources 0 to 15 belong to streams (stream id n
// plays on source n-1); sounds use sources 16 and up.
class AudioBackend_OpenAL : public SNDDevice::AudioBackend
{
public:
    static constexpr int kMaxSources = 64;
    static constexpr int kStreamCount = 16;
    static constexpr int kFirstSoundSource = kStreamCount;
    static constexpr int kStreamBufferCount = 64;
    static constexpr unsigned kStreamBufferBytes = 16384;
    static constexpr int kPresetCount = 26;

    struct Stream;

    struct Source
    {
        uint32_t iName = 0;
        // EFX filter; deleted only at shutdown.
        uint32_t iFilter = 0;
        Stream *pStream = nullptr;
        uint32_t iPlayStamp = 0;
        float fPriority = 0.0f;
        bool bReverb = false;
        bool bValid = false;
    };

    // One music, movie or PCM stream. Without a PCM buffer or a movie it
    // decodes the music's Ogg image through its reader.
    struct Stream
    {
        SNDStream::AudioBuffer *pPCM = nullptr;
        MOVMovie *pMovie = nullptr;
        OggMemoryReader *pReader = nullptr;
        uint32_t aBuffers[kStreamBufferCount] = {};
        // Decoder position before each buffer was filled, and its size.
        int64_t aPositions[kStreamBufferCount] = {};
        uint32_t aSizes[kStreamBufferCount] = {};
        // Samples x channels x 2; -1 when the reader has no length.
        int64_t iTotalSize = -1;
        int iWriteIndex = 0;
        int iReadIndex = 0;
        int iSourceIndex = -1;
        int iQueuedCount = 0;
    };

    static AudioBackend_OpenAL &GetInstance();

    char const *GetName() override { return "OpenAL"; }
    bool Init(SNDDevice *device) override;
    bool Shutdown() override;
    void Suspend(bool suspend) override;
    void UpdateListener(Vector3 const *position, Vector3 const *forward, Vector3 const *up) override;
    bool GetCapturedData(unsigned &size, char const *&data) override;
    void ReleaseCapturedData() override { oCaptureBuffer.Empty(false); }
    int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float startProgress, bool reverb,
                  float const *position, float const *velocity, float rolloffFactor,
                  float referenceDistance) override;
    int PlayMusic(SNDMusic *music, float volume, bool loop, float priority, float startProgress) override;
    bool RegisterMovie(MOVMovie *movie) override;
    void UnregisterMovie(MOVMovie *movie) override;
    bool RegisterPCMStream(SNDStream::AudioBuffer *buffer) override;
    void UnregisterPCMStream(SNDStream::AudioBuffer *buffer) override;
    float GetMovieQueuedTime(MOVMovie *movie) override;
    void SetChannelPosition(int c, Vector3 const *position) override;
    void SetChannelVelocity(int c, Vector3 const *velocity) override;
    void SetChannelRolloffFactor(int c, float factor) override;
    void SetChannelReferenceDistance(int c, float distance) override;
    bool IsChannelPlaying(int c) override;
    bool IsChannelPaused(int c) override;
    float GetChannelPlaybackProgress(int c) override;
    void SetChannelPlaybackProgress(int c, float progress) override;
    bool PauseAllChannels(bool pause) override;
    bool PauseChannel(int c, bool pause) override;
    bool StopAllChannels() override;
    bool StopChannel(int c) override;
    void SetMasterVolume(float volume) override;
    void SetAllChannelsVolume(float volume) override;
    void SetChannelVolume(int c, float volume) override;
    void SetChannelPitch(int c, float pitch) override;
    void SetChannelLooping(int c, bool loop) override;
    bool SampleLoad(unsigned &id, char const *data, unsigned size, bool rawPCM, unsigned channels,
                    unsigned frequency) override;
    void SampleFree(unsigned id) override;
    float SampleGetLength(unsigned id) override;
    bool StreamOpen(unsigned &id, char const *data, unsigned size) override;
    void StreamClose(unsigned id) override;
    float StreamGetLength(unsigned id) override;
    float StreamGetCursor(unsigned id) override;
    bool EnableAudioCapture(bool enable, unsigned &frequency) override;
    bool SetGlobalReverbPropertiesByPreset(SNDDevice::ReverbPreset preset) override;
    void SetGlobalReverbLevel(float level) override;

    // Plays the open stream `id` as a music (what PlayMusic does with the
    // music's stream id).
    int PlayStream(unsigned id, float volume, float startProgress);

    // What tests and benchmarks read back.
    int GetSourceCount() const { return iSourceCount; }
    Source const &GetSource(int c) const { return aSources[c]; }
    Stream const *GetStream(unsigned id) const;
    uint32_t GetEffectSlot() const { return iEffectSlot; }
    uint32_t GetEffect() const { return iEffect; }
    bool IsEFXSupported() const { return bEFX; }

    // Logs the driver error text of an OpenAL or freealut error code.
    static void LogDriverError(int code);

protected:
    ~AudioBackend_OpenAL() = default;

private:
    bool IsSource(int c) const { return c >= 0 && c < iSourceCount && aSources[c].bValid; }
    void ResetState();
    void CreateSources();
    int ChooseSoundSource(float priority);
    void ReleaseSource(int c);
    void DetachStream(Source &source);
    int TakeStreamSlot() const;
    Stream *NewStream(int slot);
    void FreeStream(unsigned id);
    bool AttachStreamSource(int slot);
    bool FillMovieBuffer(Stream &stream, int index);
    bool FillStreamBuffer(Stream &stream, int index);
    void ServiceStream(Stream &stream);
    void CloseCaptureDevice();
    void ConnectReverbSend(Source const &source, bool connect);
    bool LoadReverbPreset(SNDDevice::ReverbPreset preset);
    bool EnsureReverbObjects();
    void LoadEFXEntryPoints();

    void *pContext = nullptr;
    void *pDevice = nullptr;
    bool bCapture = false;
    bool bASA = false;
    bool bEFX = false;
    bool bEAX20 = false;
    int iSourceCount = 0;
    int iNextSource = kFirstSoundSource;
    uint32_t iPlayStamp = 0;
    Source aSources[kMaxSources];
    Stream *aStreams[kStreamCount] = {};
    void *pCaptureDevice = nullptr;
    Buffer oCaptureBuffer;
    float fReverbLevel = 0.0f;
    uint32_t iEffectSlot = 0;
    uint32_t iEffect = 0;
};

} // namespace Tovarin::EngineCore
