/*
 * Carries voice audio through the registered streams. Each pass advances the streams' clocks, lets
 * each decode or encode by its mode, then blends the mixed mono outputs into one interleaved
 * stereo buffer and drops the blended bytes from their sources. The list lock guards the streams
 * and the mixing clocks; it is taken first, then the mix buffer's lock, then a stream's output
 * lock. Registration opens a stream and starts the thread, unless a caller drives the passes, and
 * a pass without streams ends the thread.
 */
#include "devices/SNDConverterThread.h"

#include "devices/SNDDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr auto kConverterSleep = std::chrono::milliseconds(1);
// Streams that deliver nothing for this long skip ahead.
constexpr float kMixStarvation = 0.2f;
// Only a stream whose last piece was louder than this is heard in the mix.
constexpr uint16_t kMixPeakThreshold = 256;
// A due frame count with this bit set is negative or absurd.
constexpr int64_t kAbsurdDue = int64_t(1) << 30;
// The mix output a device that plays nothing would let grow: two seconds.
constexpr uint32_t kMaxMixSeconds = 2;

// Low byte first. The cast through 16 unsigned bits brings the sign back: bytes 0x00 0x80 read as
// -32768.
int16_t ReadSample(unsigned char const *at) { return int16_t(uint16_t(at[0] | (at[1] << 8))); }

void WriteSample(unsigned char *at, int value)
{
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t((value >> 8) & 0xFF);
}

// The gain is fixed point with 16 fraction bits: sample 1000 at gain 32768 gives 500. A gain at or
// above unit returns the sample as it is, so a voice is never amplified.
int ApplyGain(int sample, int32_t gain)
{
    return gain >= SNDStream::kUnitGain ? sample : int((int64_t(sample) * gain) >> 16);
}

// A later voice over what the earlier ones wrote: out + x - x * out.
int Blend(int out, int x) { return int16_t(uint16_t(uint32_t(out + x - int((int64_t(x) * out) >> 16)))); }

} // namespace

SNDConverterThread::SNDConverterThread(SNDDevice *device) : pDevice(device)
{
    SetName("SNDConverterThread");
    oMix.iFrequency = kDefaultMixFrequency;
    oMix.iChannelCount = 2;
}

SNDConverterThread::~SNDConverterThread()
{
    // The thread must be gone before the streams are detached, since its passes step them.
    StopAndWait();
    oListLock.Lock();
    // The device goes with the thread: streams that outlive both must not
    // reach either.
    for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
        aStreams[i]->pConverter = nullptr;
        aStreams[i]->SetOwnPCMStreamDevice(nullptr);
    }
    aStreams.RemoveAll(true);
    oListLock.Unlock();
    // Does nothing when the thread has withdrawn the mix itself; it matters when a driving caller
    // started the output.
    StopMixOutput();
}

uint32_t SNDConverterThread::GetMixedStreamCount()
{
    oListLock.Lock();
    uint32_t const count = iMixedCount;
    oListLock.Unlock();
    return count;
}

uint16_t SNDConverterThread::GetMixFrequency()
{
    oMix.oLock.Lock();
    uint16_t const frequency = oMix.iFrequency;
    oMix.oLock.Unlock();
    return frequency;
}

bool SNDConverterThread::IsStreamRegistered(SNDStream *stream)
{
    oListLock.Lock();
    bool const found = aStreams.Contains(stream);
    oListLock.Unlock();
    return found;
}

// ---------------------------------------------------------------------------
// Registration

bool SNDConverterThread::RegisterStream(SNDStream *stream)
{
    if (stream == nullptr)
        return false;
    oListLock.Lock();
    // A stream already listed is not opened a second time and counts as success.
    if (aStreams.Contains(stream)) {
        oListLock.Unlock();
        return true;
    }
    uint32_t const mode = stream->GetModeFlags();
    bool opened = false;
    if ((mode & SNDStream::kModeDecode) != 0)
        opened = stream->OpenStreamForDecode(nullptr, true);
    else if ((mode & SNDStream::kModeEncode) != 0)
        opened = stream->OpenStreamForEncode(nullptr, true);
    // A stream with neither the decode nor the encode flag also ends here.
    if (!opened) {
        oListLock.Unlock();
        return false;
    }
    if ((mode & SNDStream::kModeMixed) != 0) {
        oMix.oLock.Lock();
        // The first mixed stream sets the rate of the mix and later ones must match it. After a
        // first stream at 16000 Hz, one at 22050 Hz is played on its own.
        bool const joins = stream->GetKind() == SNDStream::kKindADPCM &&
                           stream->GetAudioChannelCount() == 1 &&
                           (iMixedCount == 0 || stream->GetAudioFrequency() == oMix.iFrequency);
        if (joins) {
            oMix.iFrequency = uint16_t(stream->GetAudioFrequency());
            if (iMixedCount == 0) {
                // A stereo frame takes 4 bytes, so this reserves half a second. Emptying drops
                // sound left from an earlier mix, which may have had another rate.
                oMix.oBuffer.Reserve(uint32_t(oMix.iFrequency) * 2);
                oMix.oBuffer.Empty(false);
            }
            ++iMixedCount;
        }
        oMix.oLock.Unlock();
        if (!joins) {
            // The flag has to go: mixing selects streams by it, and UnregisterStream lowers
            // iMixedCount for streams that carry it.
            stream->SetModeFlags(mode & ~SNDStream::kModeMixed);
            if (pDevice != nullptr && pDevice->RegisterPCMStream(&stream->GetOutputAudioBuffer()))
                stream->SetOwnPCMStreamDevice(pDevice);
        }
    }
    bool const added = aStreams.AddIfNotPresent(stream);
    if (added)
        stream->pConverter = this;
    oListLock.Unlock();
    if (added && !bDrivenByCaller)
        StartIfIdle();
    return added;
}

void SNDConverterThread::UnregisterStream(SNDStream *stream)
{
    oListLock.Lock();
    if (stream == nullptr || !aStreams.Remove(stream)) {
        oListLock.Unlock();
        return;
    }
    stream->pConverter = nullptr;
    if ((stream->GetModeFlags() & SNDStream::kModeMixed) != 0 && iMixedCount > 0)
        --iMixedCount;
    // The stream is off the list now, so no pass can reach it while it is stopped without the
    // lock.
    oListLock.Unlock();
    stream->ReallyStop();
    if (SNDDevice *device = stream->GetOwnPCMStreamDevice()) {
        device->UnregisterPCMStream(&stream->GetOutputAudioBuffer());
        stream->SetOwnPCMStreamDevice(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The thread

bool SNDConverterThread::StartIfIdle()
{
    oListLock.Lock();
    // The ending thread takes the list lock no more: waiting here for it to
    // leave holds nobody up.
    if (bEnding.load()) {
        while (IsRunning())
            std::this_thread::sleep_for(kConverterSleep);
        bEnding.store(false);
    }
    bool const started = IsRunning() || Start();
    oListLock.Unlock();
    return started;
}

void SNDConverterThread::StopAndWait()
{
    // Must not be called with the list lock held: a pass needs it before Run can see the request.
    SetWantStop();
    while (IsRunning())
        std::this_thread::sleep_for(kConverterSleep);
}

void SNDConverterThread::StartMixOutput()
{
    if (bMixRegistered.load() || pDevice == nullptr || !pDevice->IsAvailable())
        return;
    // A refusal leaves the flag clear, so a later start tries again.
    bMixRegistered.store(pDevice->RegisterPCMStream(&oMix));
}

void SNDConverterThread::StopMixOutput()
{
    // The exchange lets just one caller withdraw the output, even if two stop it at once.
    if (!bMixRegistered.exchange(false) || pDevice == nullptr)
        return;
    pDevice->UnregisterPCMStream(&oMix);
}

unsigned int SNDConverterThread::Run()
{
    StartMixOutput();
    oTimer.Reset();
    while (!GetWantStop()) {
        oTimer.Update();
        float const dt = oTimer.GetElapsed();
        oTimer.Reset();
        RunOnePass(dt);
        std::this_thread::sleep_for(kConverterSleep);
        CheckWantPause();
    }
    StopMixOutput();
    return 0;
}

bool SNDConverterThread::RunOnePass(float dt)
{
    oListLock.Lock();
    bool const empty = aStreams.IsEmpty();
    if (empty && !bDrivenByCaller) {
        // Set under the same lock as the empty test, so a registration cannot slip between the two
        // and be left without a thread.
        bEnding.store(true);
        SetWantStop();
    }
    for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
        SNDStream *stream = aStreams[i];
        stream->AdvanceClock(dt);
        if ((stream->GetModeFlags() & SNDStream::kModeDecode) != 0)
            stream->DecodeStep();
        else if ((stream->GetModeFlags() & SNDStream::kModeEncode) != 0)
            stream->EncodeStep();
    }
    if (iMixedCount > 0) {
        // The mix clock stands still while no stream is mixed, so silent time does not pile up as
        // sound owed.
        fMixClock += dt;
        MixPCMStreams();
    }
    oListLock.Unlock();
    return !empty;
}

// ---------------------------------------------------------------------------
// Mixing

uint32_t SNDConverterThread::FindMixableBytes()
{
    uint32_t smallest = 0;
    for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
        SNDStream *stream = aStreams[i];
        stream->bTakePart = false;
        if ((stream->GetModeFlags() & SNDStream::kModeMixed) == 0 ||
            (stream->GetLeftGain() <= 0 && stream->GetRightGain() <= 0))
            continue;
        stream->LockOutputAudioBuffer();
        uint32_t const size = stream->GetOutputAudioBuffer().oBuffer.GetDataSize();
        uint32_t const skip = stream->GetOutputSkip();
        if (size > skip) {
            // Zero means no stream counted yet, so a stream with nothing beyond its skip does not
            // pull the result to zero. Outputs of 900 and 640 bytes with skips of 0 and 41 leave
            // 900 and 599, returned as 598.
            smallest = smallest == 0 ? size - skip : std::min(smallest, size - skip);
            // A quiet stream still limits the byte count, because its bytes are dropped along with
            // the others; it is only left out of the sum.
            stream->bTakePart = stream->GetPeak() > kMixPeakThreshold;
        }
        stream->UnlockOutputAudioBuffer();
    }
    // Whole samples only.
    return smallest & ~1u;
}

void SNDConverterThread::MixStreamsInto(unsigned char *out, uint32_t bytes)
{
    // Each 2-byte mono sample becomes a 4-byte stereo frame: 640 bytes in give 1280 out. Clearing
    // first leaves silence when no stream is loud enough.
    uint32_t const frames = bytes / 2;
    std::memset(out, 0, size_t(frames) * 4);
    bool first = true;
    for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
        SNDStream *stream = aStreams[i];
        if (!stream->bTakePart)
            continue;
        stream->LockOutputAudioBuffer();
        unsigned char const *in =
            stream->GetOutputAudioBuffer().oBuffer.GetData(stream->GetOutputSkip() & ~1u);
        for (uint32_t f = 0; f < frames; ++f) {
            int const v = ReadSample(in + 2 * f);
            int const left = ApplyGain(v, stream->GetLeftGain());
            int const right = ApplyGain(v, stream->GetRightGain());
            unsigned char *frame = out + 4 * f;
            if (first) {
                WriteSample(frame, left);
                WriteSample(frame + 2, right);
            } else if (v != 0) {
                // For example, 16384 over 16384 gives 32768 - 4096 = 28672, where a plain sum
                // would leave the 16-bit range. A zero sample would change nothing and is passed
                // over.
                WriteSample(frame, Blend(ReadSample(frame), left));
                WriteSample(frame + 2, Blend(ReadSample(frame + 2), right));
            }
        }
        stream->UnlockOutputAudioBuffer();
        first = false;
    }
}

void SNDConverterThread::DropMixedBytes(uint32_t bytes)
{
    for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
        SNDStream *stream = aStreams[i];
        if ((stream->GetModeFlags() & SNDStream::kModeMixed) == 0)
            continue;
        stream->LockOutputAudioBuffer();
        // Muted and quiet mixed streams lose the same amount, so they stay in step with those that
        // were heard.
        stream->ClearOutputAudioBuffer(bytes + stream->GetOutputSkip());
        stream->UnlockOutputAudioBuffer();
    }
}

void SNDConverterThread::MixPCMStreams()
{
    // RunOnePass already holds this lock when it calls here, so the mutex has to allow the same
    // thread to lock it again.
    oListLock.Lock();
    float const behind = fMixClock - fMixedTime + fSlack;
    double const due = std::trunc(double(behind) * double(oMix.iFrequency));
    // Negative is the usual case just after a mix, when fMixedTime lies ahead of the clock and
    // nothing is due yet.
    if (!std::isfinite(due) || due < 0.0 || due >= double(kAbsurdDue)) {
        oListLock.Unlock();
        return;
    }
    // Two bytes per mono sample: 0.125 s behind at 22050 Hz is 2756 whole frames, or 5512 bytes.
    uint32_t const wanted = uint32_t(due) * 2;
    uint32_t const bytes = FindMixableBytes();
    if (bytes == 0) {
        // After the starvation time the streams that have decoded drop the sound that was due, and
        // the clocks are levelled so that the gap is not made up later.
        if (behind > kMixStarvation) {
            for (uint32_t i = 0; i < aStreams.GetCount(); ++i) {
                SNDStream *stream = aStreams[i];
                if ((stream->GetModeFlags() & SNDStream::kModeMixed) == 0 || !stream->HasDecoded())
                    continue;
                stream->LockOutputAudioBuffer();
                stream->ClearOutputAudioBuffer(wanted + stream->GetOutputSkip());
                stream->UnlockOutputAudioBuffer();
            }
            fMixedTime = fMixClock;
        }
        oListLock.Unlock();
        return;
    }
    // Too little is ready to cover what is due. Nothing is mixed or dropped; the debt is written
    // off and the streams get time to fill.
    if (bytes < wanted) {
        fSlack = 0.0f;
        fMixedTime = fMixClock;
        oListLock.Unlock();
        return;
    }
    oMix.oLock.Lock();
    Buffer &mix = oMix.oBuffer;
    uint32_t const limit = uint32_t(oMix.iFrequency) * 4 * kMaxMixSeconds;
    // The oldest sound goes first. At 22050 Hz the limit is 176400 bytes, tested before the new
    // piece is added.
    if (mix.GetDataSize() > limit)
        mix.RemoveLeft(mix.GetDataSize() - limit);
    uint32_t const start = mix.GetDataSize();
    if (mix.Reserve(start + 2 * bytes) && mix.SetDataSize(start + 2 * bytes)) {
        float const late = fMixClock - fMixedTime;
        // A step more than twice as long as the last one adds its excess to the slack, which makes
        // later mixes due sooner. With a last step of 0.01 s, a step of 0.03 s and no slack, 0.02
        // s is added.
        if (fLastStep > 0.0f && 2.0f * fLastStep < late + fSlack)
            fSlack += late - fLastStep;
        fLastStep = late;
        // Moved ahead by the length of the sound just mixed: 4410 bytes at 22050 Hz last 0.1 s, so
        // no more is due until the clock catches up, less the slack.
        fMixedTime = fMixClock + float(bytes) / float(uint32_t(oMix.iFrequency) * 2);
        MixStreamsInto(mix.GetData(start), bytes);
    }
    oMix.oLock.Unlock();
    DropMixedBytes(bytes);
    oListLock.Unlock();
}

} // namespace Tovarin::EngineCore
