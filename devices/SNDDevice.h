#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Thread.h"
#include "foundation/Vector3.h"

#include "devices/SNDStream.h"

#include <atomic>
#include <cstdint>

namespace KVRX {
class AudioBackend;
class Plugin;
} // namespace KVRX

namespace Tovarin::EngineCore {

class FFTSampleIter;
class FFTransform;
class MOVMovie;
class SNDConverterThread;
class SNDMusic;
class SNDSound;

// The engine's single sound device. It mixes nothing itself: every
// operation goes to one audio back end, guarded by the device's own state
// (initialised, not suspended), with channel handles that notice reuse and
// the volume factors of sounds and musics applied on the way.
class SNDDevice
{
public:
    enum Driver : uint32_t
    {
        kDriverNone = 0,
        kDriverOpenAL = 1,
        kDriverExternal = 7,
        kDriverNULL = 13,
    };

    // Reverb presets are numbered 0 to 39 by the back ends.
    using ReverbPreset = uint32_t;

    static constexpr uint32_t kDefaultCaptureFrequency = 11025;
    static constexpr uint32_t kChannelSlotCount = 256;
    static constexpr uint32_t kBackendSlotCount = 8;
    static constexpr uint32_t kMaxSpectrumLevelCount = 256;

    // What the current back end can do, filled by its Init; all zero before.
    struct DriverCaps
    {
        uint32_t iMaxChannels = 0;
        // Reported by the back ends, read nowhere else.
        uint32_t iChannelCount2 = 0;
        uint32_t iChannelCount3 = 0;
        uint32_t iChannelCount4 = 0;
        uint32_t iChannelCount5 = 0;
        // Musics that can sound at once: the scene plays a second music
        // channel only when this is 2 or more.
        uint32_t iMusicChannelCount = 0;
        bool bCaptureSupported = false;
        bool bSuspendSupported = false;
        // Musics open from their file image in memory; otherwise by name.
        bool bMusicsFromMemory = false;
        // Otherwise the engine decodes Ogg Vorbis sounds to PCM first.
        bool bBackendDecodesSounds = false;
        bool bEFXSupported = false;
        bool bEAX20Supported = false;
        bool bEAX30Supported = false;
        bool bEAX40Supported = false;
        bool bEAX50Supported = false;
        bool bASASupported = false;
    };

    // The audio library the device talks to. Channel arguments are
    // back-end slots the device has already checked; "id" is a back-end
    // sample or stream number.
    class AudioBackend
    {
    public:
        virtual char const *GetName() = 0;
        virtual bool Init(SNDDevice *device) = 0;
        virtual bool Shutdown() = 0;
        virtual void Suspend(bool suspend) = 0;
        virtual void UpdateListener(Vector3 const *position, Vector3 const *forward, Vector3 const *up) = 0;
        // A block of captured 16-bit mono PCM, when one is available.
        virtual bool GetCapturedData(unsigned &size, char const *&data) = 0;
        virtual void ReleaseCapturedData() = 0;
        // Position and velocity are three floats each, or null.
        virtual int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float startProgress,
                              bool reverb, float const *position, float const *velocity, float rolloffFactor,
                              float referenceDistance) = 0;
        virtual int PlayMusic(SNDMusic *music, float volume, bool loop, float priority,
                              float startProgress) = 0;
        virtual bool RegisterMovie(MOVMovie *movie) = 0;
        virtual void UnregisterMovie(MOVMovie *movie) = 0;
        virtual bool RegisterPCMStream(SNDStream::AudioBuffer *buffer) = 0;
        virtual void UnregisterPCMStream(SNDStream::AudioBuffer *buffer) = 0;
        virtual float GetMovieQueuedTime(MOVMovie *movie) = 0;
        virtual void SetChannelPosition(int slot, Vector3 const *position) = 0;
        virtual void SetChannelVelocity(int slot, Vector3 const *velocity) = 0;
        virtual void SetChannelRolloffFactor(int slot, float factor) = 0;
        virtual void SetChannelReferenceDistance(int slot, float distance) = 0;
        virtual bool IsChannelPlaying(int slot) = 0;
        virtual bool IsChannelPaused(int slot) = 0;
        virtual float GetChannelPlaybackProgress(int slot) = 0;
        virtual void SetChannelPlaybackProgress(int slot, float progress) = 0;
        virtual bool PauseAllChannels(bool pause) = 0;
        virtual bool PauseChannel(int slot, bool pause) = 0;
        virtual bool StopAllChannels() = 0;
        virtual bool StopChannel(int slot) = 0;
        virtual void SetMasterVolume(float volume) = 0;
        virtual void SetAllChannelsVolume(float volume) = 0;
        virtual void SetChannelVolume(int slot, float volume) = 0;
        virtual void SetChannelPitch(int slot, float pitch) = 0;
        virtual void SetChannelLooping(int slot, bool loop) = 0;
        // Raw PCM is 16-bit signed little-endian of the given format;
        // otherwise the data is a whole sound file image.
        virtual bool SampleLoad(unsigned &id, char const *data, unsigned size, bool rawPCM, unsigned channels,
                                unsigned frequency) = 0;
        virtual void SampleFree(unsigned id) = 0;
        virtual float SampleGetLength(unsigned id) = 0;
        virtual bool StreamOpen(unsigned &id, char const *data, unsigned size) = 0;
        virtual void StreamClose(unsigned id) = 0;
        virtual float StreamGetLength(unsigned id) = 0;
        virtual float StreamGetCursor(unsigned id) = 0;
        virtual bool EnableAudioCapture(bool enable, unsigned &frequency) = 0;
        virtual bool SetGlobalReverbPropertiesByPreset(ReverbPreset preset) = 0;
        virtual void SetGlobalReverbLevel(float level) = 0;

    protected:
        ~AudioBackend() = default;
    };

    // Decodes a big Ogg Vorbis sound on a worker thread of its own while it
    // loads (devices/sound/OGGDecompressor.h).
    class OGGDecompressor;

    // Host callbacks of the external back end; the user pointer given with
    // each comes back as its last argument.
    using ExternalInitializeCallback = bool (*)(void *user);
    using ExternalShutdownCallback = void (*)(void *user);
    using ExternalSuspendCallback = void (*)(bool suspend, void *user);
    using ExternalLoadCallback = int (*)(char const *data, int size, void *user);
    using ExternalUnloadCallback = void (*)(int handle, void *user);
    using ExternalPlayCallback = int (*)(int handle, float volume, bool loop, float priority, void *user);
    using ExternalHandleCallback = void (*)(int handle, void *user);
    using ExternalVolumeCallback = void (*)(int handle, float value, void *user);
    using ExternalLoopingCallback = void (*)(int handle, bool loop, void *user);

    SNDDevice();
    ~SNDDevice();
    SNDDevice(SNDDevice const &) = delete;
    SNDDevice &operator=(SNDDevice const &) = delete;

    // Set-up and state
    bool SetDriver(Driver driver);
    // A back end of the host's own in place of the driver's built-in one,
    // under the given driver value; refused while open.
    bool UseAudioBackend(AudioBackend *backend, Driver driver);
    Driver GetDriver() const { return eDriver; }
    bool Init();
    bool Shutdown();
    bool IsInitialized() const { return bInitialized; }
    bool IsSuspended() const { return bSuspended; }
    bool IsRecording() const { return bRecording; }
    void Suspend(bool suspend);
    bool Reset();
    void EnableAudioSpatialization(bool enable) { bSpatialization = enable; }
    bool IsAudioSpatializationEnabled() const { return bSpatialization; }
    void Mute(bool mute);
    bool IsMuted() const { return bMuted; }
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return fMasterVolume; }
    void SetMusicsVolume(float volume);
    void SetSoundsVolume(float volume);
    float GetMusicsVolume() const { return fMusicsVolume; }
    float GetSoundsVolume() const { return fSoundsVolume; }
    DriverCaps &GetDriverCaps() { return oDriverCaps; }
    DriverCaps const &GetDriverCaps() const { return oDriverCaps; }
    uint32_t GetMusicChannelCount() const { return oDriverCaps.iMusicChannelCount; }

    // Playing and channels
    int Play(SNDSound *sound, float volume, bool loop, float priority, float startProgress, bool reverb,
             float const *position, float const *velocity, float rolloffFactor, float referenceDistance);
    int Play(SNDMusic *music, float volume, bool loop, float priority, float startProgress);
    bool IsChannelPlaying(int handle);
    bool IsChannelPaused(int handle);
    float GetChannelPlaybackProgress(int handle);
    void SetChannelPlaybackProgress(int handle, float progress);
    bool PauseChannel(int handle, bool pause);
    bool PauseAllChannels(bool pause);
    bool StopChannel(int handle);
    // Stops a channel now, or, while the device is suspended and refuses
    // every channel call, as soon as it resumes: for owners that forget the
    // channel at once and could never reach it again.
    void StopChannelWhenAvailable(int handle);
    bool StopAllChannels();
    void SetAllChannelsVolume(float volume);
    void SetMusicChannelVolume(int handle, float volume);
    void SetSoundChannelVolume(int handle, float volume);
    void SetChannelPitch(int handle, float pitch);
    void SetChannelLooping(int handle, bool loop);
    void SetChannelPosition(int handle, Vector3 const &position);
    void SetChannelVelocity(int handle, Vector3 const &velocity);
    void SetChannelRolloffFactor(int handle, float factor);
    void SetChannelReferenceDistance(int handle, float distance);
    bool SetGlobalReverbPropertiesByPreset(ReverbPreset preset);
    void SetGlobalReverbLevel(float level);

    // Samples and streams
    bool SampleLoad(unsigned &id, char const *name, char const *data, unsigned size, bool rawPCM,
                    unsigned channels, unsigned frequency);
    void SampleFree(unsigned id);
    float SampleGetLength(unsigned id);
    bool StreamOpen(unsigned &id, char const *name, char const *data, unsigned size);
    void StreamClose(unsigned id);
    float StreamGetLength(unsigned id);
    float StreamGetCursor(unsigned id);
    bool RegisterMovie(MOVMovie *movie);
    void UnregisterMovie(MOVMovie *movie);
    float GetMovieQueuedTime(MOVMovie *movie);
    bool RegisterPCMStream(SNDStream::AudioBuffer *buffer);
    void UnregisterPCMStream(SNDStream::AudioBuffer *buffer);

    // Once per game frame: the listener's position, the camera's forward
    // direction and its up direction.
    void Update(Vector3 const &position, Vector3 const &forward, Vector3 const &up);

    // Decodes a "VAGp" PS-ADPCM image into 16-bit mono PCM, at most
    // `capacity` bytes; `tooSmall` tells that the output ran out of room.
    static bool DecompressVAG(char const *data, unsigned size, unsigned capacity, char *out,
                              unsigned &outSize, bool &tooSmall);
    // Ogg Vorbis images in memory. The header query gives the decoded size
    // in bytes of 16-bit PCM, or kUnknownDecodedSize when the stream cannot
    // say (or says more than 32 bits hold).
    static constexpr unsigned kUnknownDecodedSize = 0xFFFFFFFF;
    static bool ReadHeaderInfosOGG(char const *data, unsigned size, unsigned &channels, unsigned &frequency,
                                   float &length, unsigned &decodedSize);
    // Decodes interleaved 16-bit signed little-endian PCM into out, at most
    // capacity bytes; a capacity below the decoded size sets tooSmall and
    // fails. True when at least one byte came.
    static bool DecompressOGG(char const *data, unsigned size, unsigned capacity, char *out,
                              unsigned &outSize, bool &tooSmall);

    static float ComputeSourceGainFromDistance(float distance, float rolloffFactor, float referenceDistance);
    static float ComputeSourceDistanceFromGain(float gain, float rolloffFactor, float referenceDistance);

    // Audio back ends offered by native plug-ins. They run beside the
    // built-in back end, which keeps every play, channel and capture call.
    bool RegisterNativePlugin(KVRX::Plugin *plugin);
    void UnregisterNativePlugin(KVRX::Plugin *plugin);
    void UnregisterAllNativePlugins();
    unsigned GetAudioBackendCount() const;
    char const *GetAudioBackendNameAt(unsigned slot) const;
    bool SetAudioBackend(char const *name);
    KVRX::AudioBackend *GetActiveAudioBackend() const { return pActivePluginBackend; }

    // Host callbacks of the external back end; they may be set at any time.
    void SetExternalSoundDeviceInitializeCallback(ExternalInitializeCallback callback, void *user);
    void SetExternalSoundDeviceShutdownCallback(ExternalShutdownCallback callback, void *user);
    void SetExternalSoundDeviceSuspendCallback(ExternalSuspendCallback callback, void *user);
    void SetExternalSoundLoadCallback(ExternalLoadCallback callback, void *user);
    void SetExternalSoundUnloadCallback(ExternalUnloadCallback callback, void *user);
    void SetExternalSoundPlayCallback(ExternalPlayCallback callback, void *user);
    void SetExternalSoundPauseCallback(ExternalHandleCallback callback, void *user);
    void SetExternalSoundResumeCallback(ExternalHandleCallback callback, void *user);
    void SetExternalSoundStopCallback(ExternalHandleCallback callback, void *user);
    void SetExternalSoundSetVolumeCallback(ExternalVolumeCallback callback, void *user);
    void SetExternalSoundSetPitchCallback(ExternalVolumeCallback callback, void *user);
    void SetExternalSoundSetLoopingCallback(ExternalLoopingCallback callback, void *user);
    void SetExternalMusicLoadCallback(ExternalLoadCallback callback, void *user);
    void SetExternalMusicUnloadCallback(ExternalUnloadCallback callback, void *user);
    void SetExternalMusicPlayCallback(ExternalPlayCallback callback, void *user);
    void SetExternalMusicPauseCallback(ExternalHandleCallback callback, void *user);
    void SetExternalMusicResumeCallback(ExternalHandleCallback callback, void *user);
    void SetExternalMusicStopCallback(ExternalHandleCallback callback, void *user);
    void SetExternalMusicSetVolumeCallback(ExternalVolumeCallback callback, void *user);

    // Voice streams, converted by the converter thread the device owns.
    bool RegisterStream(SNDStream *stream);
    void UnregisterStream(SNDStream *stream);
    SNDConverterThread *GetConverterThread() const { return pConverterThread; }

    // Microphone capture and recording. Captured blocks reach the device
    // through the back end in Update: each gives an activity level and,
    // with the analyser on, a spectrum; while recording they are collected
    // for a music, or fed to a stream that encodes them for sending.
    void SetAudioCaptureFrequency(unsigned frequency);
    uint32_t GetAudioCaptureFrequency() const { return iCaptureFrequency; }
    bool EnableAudioCapture(bool enable);
    float GetAudioCaptureActivityLevel() const { return fCaptureActivityLevel; }
    void SetAudioCaptureSpectrumLevelCount(unsigned count);
    unsigned GetAudioCaptureSpectrumLevelCount() const { return iSpectrumLevelCount; }
    float GetAudioCaptureSpectrumLevelAt(unsigned index) const;
    bool EnableAudioCaptureSpectrumAnalyzer(bool enable);
    bool IsAudioCaptureSpectrumAnalyzerEnabled() const { return pSpectrumTransform != nullptr; }
    void SetRecordingQuality(float quality);
    float GetRecordingQuality() const { return fRecordingQuality; }
    bool StartRecordingAsMusic(String const &name);
    bool StartRecordingAsStream();
    void StopRecording();
    bool IsRecordingForStream() const { return bRecording && pRecordingStream != nullptr; }
    SNDStream *GetRecordingStream() const { return pRecordingStream; }
    // With a recording stream these reach its encoded output; otherwise the
    // raw PCM of a music recording.
    void LockRecordingBuffer();
    Buffer const &GetRecordingBuffer() const;
    void ClearRecordingBuffer();
    void UnlockRecordingBuffer();
    // What Update does with each captured block (16-bit mono PCM).
    void ProcessCapturedBlock(unsigned size, char const *data);

    // Open, not suspended and with a back end: what every guarded call needs.
    bool IsAvailable() const { return bInitialized && !bSuspended && pBackend != nullptr; }

private:
    // The back-end slot of a handle that still owns it, or -1.
    int SlotOf(int handle) const;
    int TakeSlot(int slot);
    void EnableCapture(bool enable);
    void AnalyseCapturedBlock(unsigned size, char const *data);
    void ComputeSpectrumLevels(uint32_t count);
    void NormaliseRecordingBuffer();
    bool EncodeRecordingBuffer();
    void ShutdownActivePluginBackend();

    DriverCaps oDriverCaps;
    Driver eDriver = kDriverOpenAL;
    // Read by the converter thread as it hands its mix to the back end.
    std::atomic<bool> bInitialized{false};
    std::atomic<bool> bSuspended{false};
    bool bRecording = false;
    bool bSpatialization = true;
    bool bMuted = false;
    float fMasterVolume = 0.5f;
    float fMusicsVolume = 1.0f;
    float fSoundsVolume = 1.0f;
    int aChannels[kChannelSlotCount];
    // Handles to stop at the resume, -1 where none (one per slot: nothing
    // plays while suspended, so a slot keeps its handle until then).
    int aStopsAtResume[kChannelSlotCount];
    int iHandleCounter = 1;
    uint32_t iCaptureFrequency = kDefaultCaptureFrequency;
    uint32_t iSpectrumLevelCount = kMaxSpectrumLevelCount;
    float fRecordingQuality = 0.1f;
    float fCaptureActivityLevel = 0.0f;
    float aSpectrumLevels[kMaxSpectrumLevelCount] = {};
    String sRecordingName;
    SNDStream *pRecordingStream = nullptr;
    Buffer oRecordingBuffer;
    Thread::Mutex oRecordingLock;
    Buffer oEncodedRecordingBuffer;
    FFTransform *pSpectrumTransform = nullptr;
    FFTSampleIter *pSpectrumIterator = nullptr;
    SNDConverterThread *pConverterThread = nullptr;
    Thread::Mutex oDeviceLock;
    AudioBackend *pBackend = nullptr;
    AudioBackend *aBuiltInBackends[kBackendSlotCount] = {};
    KVRX::AudioBackend *pActivePluginBackend = nullptr;
    KVRX::AudioBackend *aPluginBackends[kBackendSlotCount] = {};
};

} // namespace Tovarin::EngineCore
