/*
 * Keeps the state of a voice stream around its codec: play flags, opening, format and the trimming
 * of both buffers. A format is set first, then opening for decode or encode checks it and makes
 * the stream an ADPCM one. iConsumed is an offset into oInput, so both change together under the
 * input lock. The output has a lock of its own, and the methods here never hold the two at once.
 */
#include "devices/SNDStream.h"

#include "devices/SNDConverterThread.h"
#include "devices/SNDDevice.h"
#include "foundation/Memory.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Tovarin::EngineCore {

namespace {

constexpr float kMaxPlaybackProgress = 0.99f;
// Panning gains are kept well inside 16.16 so that a product with a sample
// stays in 32 bits.
constexpr float kMaxPanningGain = 16.0f;

} // namespace

bool SNDStream::IsValidFormat(unsigned channels, unsigned frequency)
{
    return channels >= 1 && channels <= kMaxChannelCount && frequency >= kMinFrequency &&
           frequency <= kMaxFrequency;
}

SNDStream::SNDStream() = default;

SNDStream::~SNDStream()
{
    if (pConverter != nullptr)
        pConverter->UnregisterStream(this);
    // Its output must not stay in the back end's stream table once freed.
    if (pOwnPCMDevice != nullptr) {
        pOwnPCMDevice->UnregisterPCMStream(&oOutput);
        pOwnPCMDevice = nullptr;
    }
    Close();
    oOutput.oBuffer.Empty(true);
    oInput.Empty(true);
    aWork.RemoveAll(true);
}

bool SNDStream::Create(SNDStream **stream)
{
    if (stream == nullptr)
        return false;
    *stream = new (std::nothrow) SNDStream();
    return *stream != nullptr;
}

// ---------------------------------------------------------------------------
// Play state

bool SNDStream::Play()
{
    // A stop request stays set here; ReallyStop clears it.
    iStateFlags &= ~kStatePaused;
    return true;
}

void SNDStream::Pause() { iStateFlags |= kStatePaused; }

void SNDStream::Stop() { iStateFlags |= kStatePaused | kStateStopRequested; }

void SNDStream::Close()
{
    LockInputAudioBuffer();
    iStateFlags |= kStateClosed;
    iConsumed = 0;
    // What was queued belongs to the closed piece: a stream opened again
    // starts from the next input, not from a replay of the old one.
    oInput.Empty(false);
    UnlockInputAudioBuffer();
}

// Carries out what Stop asked for. On a stream already closed it just clears the request and
// leaves the clock and buffers alone.
void SNDStream::ReallyStop()
{
    if ((iStateFlags & kStateClosed) == 0) {
        fClock = 0.0f;
        if (pConverter != nullptr)
            pConverter->UnregisterStream(this);
        Close();
        LockOutputAudioBuffer();
        oOutput.oBuffer.Empty(false);
        UnlockOutputAudioBuffer();
    }
    iStateFlags &= ~kStateStopRequested;
}

// ---------------------------------------------------------------------------
// Opening

void SNDStream::ResetCodecState()
{
    // The callers hold the input lock. fClock is not reset, but with iPendingInput at 0 the next
    // decoding pass sets fCursor to the clock, so old clock time is not taken for sound that is
    // due.
    iConsumed = 0;
    iOutputSkip = 0;
    iPendingInput = 0;
    fCursor = fLastStep = fDrift = 0.0f;
    iPredictor = 0;
    iStepIndex = 0;
    iBlockByteCounter = 0;
    iPeak = 0;
    bHasDecoded = false;
}

bool SNDStream::OpenStreamForDecode(char const *, bool open)
{
    // A bad format clears the kind even when open is false; otherwise such a call keeps the kind
    // and reports whether there is one.
    if (!IsValidFormat(iChannelCount, iFrequency))
        iKind = kKindNone;
    else if (open) {
        LockInputAudioBuffer();
        ResetCodecState();
        UnlockInputAudioBuffer();
        LockOutputAudioBuffer();
        oOutput.oBuffer.Reserve(uint32_t(iFrequency) * 2);
        UnlockOutputAudioBuffer();
        iStateFlags &= ~kStateClosed;
        iModeFlags |= kModeDecode;
        iKind = kKindADPCM;
    }
    MirrorFormatIntoOutput();
    return iKind != kKindNone;
}

bool SNDStream::OpenStreamForEncode(char const *, bool open)
{
    // The negated comparison refuses a NaN quality along with zero and negative ones.
    if (!IsValidFormat(iChannelCount, iFrequency) || !(fQuality > 0.0f))
        iKind = kKindNone;
    else if (open) {
        LockInputAudioBuffer();
        ResetCodecState();
        fNoiseFloor = 0.0f;
        iEncoderGain = kUnitGain;
        UnlockInputAudioBuffer();
        LockOutputAudioBuffer();
        oOutput.oBuffer.Reserve(iFrequency);
        UnlockOutputAudioBuffer();
        if (aWork.GetCount() < iFrequency)
            aWork.AddEmpty(iFrequency - aWork.GetCount(), true);
        iStateFlags &= ~kStateClosed;
        iModeFlags |= kModeEncode;
        iKind = kKindADPCM;
    }
    MirrorFormatIntoOutput();
    return iKind != kKindNone;
}

void SNDStream::MirrorFormatIntoOutput()
{
    // Until the stream is opened the output shows 0 Hz and 0 channels, so a format set earlier is
    // published by the opening.
    bool const known = iKind == kKindADPCM || iKind == kKindPCM;
    LockOutputAudioBuffer();
    oOutput.iFrequency = known ? iFrequency : 0;
    oOutput.iChannelCount = known ? iChannelCount : 0;
    UnlockOutputAudioBuffer();
}

// ---------------------------------------------------------------------------
// Progress

float SNDStream::GetPlaybackCursorInSeconds() const
{
    return iKind == kKindADPCM || iKind == kKindPCM ? fCursor : 0.0f;
}

float SNDStream::GetPlaybackProgress() const
{
    uint32_t const size = oInput.GetDataSize();
    if (size == 0 || (iKind != kKindADPCM && iKind != kKindPCM))
        return 0.0f;
    return std::min(float(iConsumed) / float(size), kMaxPlaybackProgress);
}

float SNDStream::GetBufferringProgress() const
{
    return iKind == kKindADPCM || iKind == kKindPCM ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Buffers

void SNDStream::ClearInputAudioBuffer()
{
    uint32_t const size = oInput.GetDataSize();
    // The caller must hold the input lock. With 300 of 1000 bytes consumed, 700 stay and iConsumed
    // returns to 0; a surplus over the held bytes is carried over to the next input.
    if (iConsumed < size) {
        oInput.RemoveLeft(iConsumed);
        iConsumed = 0;
    } else {
        iConsumed -= size;
        oInput.Empty(false);
    }
}

uint32_t SNDStream::GetVoiceBacklogLimit() const
{
    // Two samples a data byte, and a header before every block's data.
    double const dataBytes = double(kVoiceBacklogSeconds) * double(iFrequency) * double(iChannelCount) / 2.0;
    // At 8000 Hz mono, half a second is 2000 data bytes; they need 8 blocks, whose headers add 32
    // bytes for a limit of 2032.
    double const blocks = std::ceil(dataBytes / double(kBlockDataBytes));
    return uint32_t(dataBytes + blocks * double(kBlockHeaderBytes));
}

void SNDStream::AppendVoiceInput(uint32_t count, void const *data)
{
    LockInputAudioBuffer();
    ClearInputAudioBuffer();
    oInput.AddData(count, data);
    uint32_t const waiting = oInput.GetDataSize() - std::min(iConsumed, oInput.GetDataSize());
    uint32_t const limit = GetVoiceBacklogLimit();
    if (waiting > limit) {
        // The decoder expects the next header after the rest of its current
        // block; from there whole blocks go until the rest fits.
        uint32_t const blockBytes = kBlockHeaderBytes + kBlockDataBytes;
        // With 56 data bytes of the block decoded, 200 remain before the header; a counter of 0
        // means the header is next, hence the modulo. If 2500 bytes then wait against a limit of
        // 2032, the excess is 468, so 200 bytes and two blocks of 260 go and 1780 stay.
        uint32_t const toHeader = (kBlockDataBytes - iBlockByteCounter) % kBlockDataBytes;
        uint32_t const excess = waiting - limit;
        uint32_t drop = toHeader;
        if (excess > drop)
            drop += (excess - drop + blockBytes - 1) / blockBytes * blockBytes;
        drop = std::min(drop, waiting);
        iConsumed += drop;
        // At 0 the counter makes DecodeSamples test the next byte for a header marker.
        iBlockByteCounter = 0;
        ClearInputAudioBuffer();
    }
    UnlockInputAudioBuffer();
}

// Drops n bytes the mixer has used. When fewer are held, what is still owed
// is remembered and dropped from the next output instead.
void SNDStream::ClearOutputAudioBuffer(unsigned n)
{
    Buffer &output = oOutput.oBuffer;
    uint32_t const size = output.GetDataSize();
    if (n < size) {
        output.RemoveLeft(n);
        iOutputSkip = 0;
        return;
    }
    if (bHasDecoded) {
        if (size > 0) {
            // If 1000 bytes are used, 600 are held and nothing was owed before, 400 become owed.
            // The signed 64-bit type lets the difference fall below zero, which counts as no debt.
            int64_t const owed = int64_t(n) - (int64_t(iOutputSkip) + int64_t(size));
            iOutputSkip = owed > 0 ? uint32_t(owed) : 0;
        } else
            iOutputSkip = n;
    }
    output.Empty(false);
    iPeak = 0;
}

// ---------------------------------------------------------------------------
// Format

void SNDStream::SetAudioChannelCount(int count)
{
    iChannelCount = uint8_t(count);
    MirrorFormatIntoOutput();
}

void SNDStream::SetAudioFrequency(int frequency)
{
    iFrequency = uint16_t(frequency);
    MirrorFormatIntoOutput();
}

int SNDStream::GetAudioChannelCount() const
{
    return iKind == kKindADPCM || iKind == kKindPCM ? iChannelCount : 0;
}

int SNDStream::GetAudioFrequency() const { return iKind == kKindADPCM || iKind == kKindPCM ? iFrequency : 0; }

void SNDStream::SetAudioPanning(float left, float right)
{
    auto toGain = [](float value) {
        // Infinities and NaN give silence, not the limit. Other values are clamped, then scaled:
        // 0.5 gives 32768, and 20 is held to 16, which gives 1048576.
        if (!std::isfinite(value))
            return 0;
        return int32_t(std::clamp(value, 0.0f, kMaxPanningGain) * float(kUnitGain));
    };
    iLeftGain = toGain(left);
    iRightGain = toGain(right);
}

} // namespace Tovarin::EngineCore
