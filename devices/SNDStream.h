#pragma once

#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/Thread.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class SNDConverterThread;
class SNDDevice;

// A voice stream: captured microphone audio being encoded for sending, or
// voice received from another player being decoded for playing. Producers
// append to its input buffer, the converter thread converts input into the
// output buffer, and a consumer (the back end, the mixer or the network
// sender) takes the output.
class SNDStream
{
public:
    // What the audio back end reads of a stream's output: 16-bit signed
    // little-endian PCM at a frequency and channel count, taken and emptied
    // under its lock while the converter thread appends to it.
    class AudioBuffer
    {
    public:
        Buffer oBuffer;
        uint16_t iFrequency = 0;
        uint8_t iChannelCount = 0;
        Thread::Mutex oLock;
    };

    enum StateFlag : uint32_t
    {
        kStatePaused = 0x01,
        kStateStopRequested = 0x02,
        kStateClosed = 0x10,
    };

    enum ModeFlag : uint32_t
    {
        kModeEncode = 0x01,
        kModeDecode = 0x02,
        kModeMixed = 0x04,
    };

    enum Kind : int32_t
    {
        kKindNone = 0,
        kKindADPCM = 1,
        kKindPCM = 2,
    };

    // 1.0 in the 16.16 fixed point of the gains.
    static constexpr int32_t kUnitGain = 0x10000;
    // Formats accepted from a peer; anything else is refused before it can
    // reach the pacing arithmetic.
    static constexpr unsigned kMinFrequency = 5000;
    static constexpr unsigned kMaxFrequency = 48000;
    static constexpr unsigned kMaxChannelCount = 2;
    static bool IsValidFormat(unsigned channels, unsigned frequency);
    // How much of a peer's voice may wait to be played.
    static constexpr float kVoiceBacklogSeconds = 0.5f;

    // The ADPCM block header: a marker byte, the step index and the
    // predictor (int16, little-endian), then kBlockDataBytes data bytes.
    static constexpr uint8_t kBlockMarker = 0x55;
    static constexpr uint32_t kBlockHeaderBytes = 4;
    static constexpr uint32_t kBlockDataBytes = 256;
    static constexpr uint8_t kMaxStepIndex = 88;

    SNDStream();
    ~SNDStream();
    SNDStream(SNDStream const &) = delete;
    SNDStream &operator=(SNDStream const &) = delete;

    static bool Create(SNDStream **stream);

    bool Play();
    void Pause();
    void Stop();
    bool IsPaused() const { return (iStateFlags & kStatePaused) != 0; }
    bool WantStop() const { return (iStateFlags & kStateStopRequested) != 0; }
    void ReallyStop();

    bool OpenStreamForDecode(char const *name, bool open);
    bool OpenStreamForEncode(char const *name, bool open);

    AudioBuffer &GetOutputAudioBuffer() { return oOutput; }
    Buffer &GetInputBuffer() { return oInput; }
    float GetPlaybackCursorInSeconds() const;
    float GetPlaybackProgress() const;
    float GetBufferringProgress() const;

    void LockOutputAudioBuffer() { oOutput.oLock.Lock(); }
    bool TryLockOutputAudioBuffer() { return oOutput.oLock.TryLock(); }
    void UnlockOutputAudioBuffer() { oOutput.oLock.Unlock(); }
    void LockInputAudioBuffer() { oInputLock.Lock(); }
    bool TryLockInputAudioBuffer() { return oInputLock.TryLock(); }
    void UnlockInputAudioBuffer() { oInputLock.Unlock(); }
    bool IsOutputAudioBufferReady() const { return !oOutput.oBuffer.IsEmpty(); }
    void ClearInputAudioBuffer();
    // Voice from a peer: appends `count` bytes of ADPCM input under the input
    // lock, after the bytes already decoded were dropped. A peer may send
    // faster than real time, and the decoder plays at real time: when more
    // than kVoiceBacklogSeconds of sound would wait, the oldest waiting
    // blocks are dropped, whole, so that what is played next starts at a
    // block header and stays in order.
    void AppendVoiceInput(uint32_t count, void const *data);
    // The most input bytes a voice stream keeps waiting at its format.
    uint32_t GetVoiceBacklogLimit() const;
    void ClearOutputAudioBuffer(unsigned n);

    void SetAudioChannelCount(int count);
    void SetAudioFrequency(int frequency);
    int GetAudioChannelCount() const;
    int GetAudioFrequency() const;
    int GetAudioMaximalBitRate() const { return 0; }
    void SetAudioPanning(float left, float right);
    void SetQuality(float quality) { fQuality = quality; }

    uint32_t GetModeFlags() const { return iModeFlags; }
    void SetModeFlags(uint32_t flags) { iModeFlags = flags; }
    int32_t GetKind() const { return iKind; }
    uint32_t GetConsumed() const { return iConsumed; }
    uint32_t GetOutputSkip() const { return iOutputSkip; }
    uint16_t GetPeak() const { return iPeak; }
    bool HasDecoded() const { return bHasDecoded; }
    int32_t GetLeftGain() const { return iLeftGain; }
    int32_t GetRightGain() const { return iRightGain; }
    float GetNoiseFloor() const { return fNoiseFloor; }

    // One step of the converter thread, `dt` seconds after the previous.
    void AdvanceClock(float dt) { fClock += dt; }
    void DecodeStep();
    bool EncodeStep();

    // The in-place complex FFT of the encoder over `count` complex values
    // stored as interleaved real and imaginary floats; `sign` 1 forward
    // (exponent +i), -1 back; not normalised. `count` is a power of two.
    static void ComputeFFT(float *data, uint32_t count, int sign);

    // Set while the stream's output is played by the device as a stream of
    // its own, so that it is withdrawn before the stream goes.
    void SetOwnPCMStreamDevice(SNDDevice *device) { pOwnPCMDevice = device; }
    SNDDevice *GetOwnPCMStreamDevice() const { return pOwnPCMDevice; }

    // Set by the converter thread for the pass being mixed.
    bool bTakePart = false;

private:
    friend class SNDConverterThread;

    void MirrorFormatIntoOutput();
    void ResetCodecState();
    void Close();
    void ApplyNoiseFloor(int16_t *samples, uint32_t count);
    void EncodeSample(int sample, uint8_t &pending, bool &havePending);
    // Decodes up to `samples` samples from the input at iConsumed.
    void DecodeSamples(uint32_t samples);
    int DecodeCode(int code);

    uint32_t iStateFlags = 0;
    uint32_t iModeFlags = 0;
    uint32_t iConsumed = 0;
    uint32_t iOutputSkip = 0;
    int32_t iPendingInput = 0;
    float fClock = 0.0f;
    float fCursor = 0.0f;
    float fLastStep = 0.0f;
    float fDrift = 0.0f;
    uint8_t iChannelCount = 0;
    uint16_t iFrequency = 0;
    float fQuality = 0.0f;
    int32_t iKind = kKindNone;
    Buffer oInput;
    Thread::Mutex oInputLock;
    AudioBuffer oOutput;
    bool bHasDecoded = false;
    int32_t iLeftGain = kUnitGain;
    int32_t iRightGain = kUnitGain;
    int32_t iEncoderGain = kUnitGain;
    float fNoiseFloor = 0.0f;
    uint16_t iPeak = 0;
    Array<float> aWork;
    int16_t iPredictor = 0;
    uint8_t iStepIndex = 0;
    uint8_t iBlockByteCounter = 0;
    SNDDevice *pOwnPCMDevice = nullptr;
    // The converter thread whose list holds the stream, set by it.
    SNDConverterThread *pConverter = nullptr;
};

} // namespace Tovarin::EngineCore
