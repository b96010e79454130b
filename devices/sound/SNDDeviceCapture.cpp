// The sound device's microphone side: activity level and spectrum of every
// captured block, music recordings (normalised, encoded as Ogg Vorbis and
// stored in the cache) and stream recordings (encoded to ADPCM by the
// converter thread for voice sent to other players).
#include "devices/FFTransform.h"
#include "devices/SNDConverterThread.h"
#include "devices/SNDDevice.h"
#include "devices/SNDStream.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "kernel/Kernel.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace Tovarin::EngineCore {

namespace {

// Must stay in descending order: SetAudioCaptureFrequency takes the first rate that does not
// exceed the request.
constexpr unsigned kCaptureFrequencies[] = {44100, 22050, 11025, 8000};
constexpr unsigned kLowestCaptureFrequency = 5000;
constexpr float kFullScale = 32768.0f;
// The spectrum works on blocks of at least this many bytes, over at most
// kMaxSpectrumSamples of their samples.
constexpr unsigned kMinSpectrumBlockBytes = 256;
constexpr uint32_t kMaxSpectrumSamples = 1024;
constexpr int kSpectrumTransformSize = 2048;
constexpr int32_t kSpectrumSelectorAtCreation = 3;
constexpr int32_t kSpectrumSelectorPerBlock = 2;
constexpr float kLevelScale = 255.0f;
constexpr char const *kMusicExtension = "mus";
// Upper limit, 64 MiB, for what is reserved up front for the encoded data.
constexpr uint32_t kMaxEncodedReserve = 64u << 20;
// PCM is fed to the encoder in chunks of this many samples.
constexpr uint32_t kEncodeChunkSamples = 8192;
constexpr char const *kEncoderTag = "ENCODER";
constexpr char const *kEncoderName = "Tavek/Ulvarn";
constexpr int kRandMax = 32767;

int16_t SampleAt(unsigned char const *data, uint32_t i)
{
    // Joins the bytes low byte first, so the data needs no alignment and the host's byte order
    // does not matter: 0x00, 0x80 gives -32768.
    return int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
}

uint32_t PeakOf(unsigned char const *data, uint32_t samples)
{
    uint32_t peak = 0;
    // The absolute value is taken as an int, so a sample of -32768 counts as 32768 instead of
    // overflowing 16 bits. No samples give a peak of 0.
    for (uint32_t i = 0; i < samples; ++i)
        peak = std::max(peak, uint32_t(std::abs(int(SampleAt(data, i)))));
    return peak;
}

// A recording name becomes a file in the cache: it names no folder.
bool IsPlainRecordingName(String const &name)
{
    return !name.IsEmpty() && !name.Contains('/') && !name.Contains('\\') && !name.Contains(':') &&
           !name.Contains(String(".."));
}

void AppendPage(Buffer &out, ogg_page const &page)
{
    // The page points into memory that libogg reuses for later pages, so both parts are copied out
    // before the next page is requested.
    out.AddData(uint32_t(page.header_len), page.header);
    out.AddData(uint32_t(page.body_len), page.body);
}

} // namespace

// ---------------------------------------------------------------------------
// Streams

bool SNDDevice::RegisterStream(SNDStream *stream)
{
    if (stream == nullptr)
        return false;
    // The converter thread object is created with the first stream; UnregisterStream does nothing
    // if none was ever made.
    if (pConverterThread == nullptr) {
        pConverterThread = new (std::nothrow) SNDConverterThread(this);
        if (pConverterThread == nullptr)
            return false;
    }
    return pConverterThread->RegisterStream(stream);
}

void SNDDevice::UnregisterStream(SNDStream *stream)
{
    if (pConverterThread != nullptr)
        pConverterThread->UnregisterStream(stream);
}

// ---------------------------------------------------------------------------
// Capture

void SNDDevice::SetAudioCaptureFrequency(unsigned frequency)
{
    if (!bInitialized || bSuspended)
        return;
    // A request of 48000 gives 44100, 30000 gives 22050 and 7999 falls through to 5000. The choice
    // reaches the backend at the next EnableAudioCapture.
    for (unsigned rate : kCaptureFrequencies)
        if (frequency >= rate) {
            iCaptureFrequency = rate;
            return;
        }
    iCaptureFrequency = kLowestCaptureFrequency;
}

bool SNDDevice::EnableAudioCapture(bool enable)
{
    if (!bInitialized || bSuspended || pBackend == nullptr)
        return false;
    // A running recording is finished before the capture is turned off.
    if (!enable)
        StopRecording();
    // The backend gets the frequency by reference and may change it. Its value is kept even when
    // the call fails, and the spectrum transform, recording streams and the Vorbis encoder all
    // take their rate from it.
    unsigned frequency = iCaptureFrequency;
    bool const done = pBackend->EnableAudioCapture(enable, frequency);
    iCaptureFrequency = frequency;
    return done;
}

void SNDDevice::SetAudioCaptureSpectrumLevelCount(unsigned count)
{
    // The limit keeps the count within aSpectrumLevels and the local array in
    // ComputeSpectrumLevels, which are indexed by it.
    iSpectrumLevelCount = std::min(count, unsigned(kMaxSpectrumLevelCount));
}

// Past the count there is no level.
float SNDDevice::GetAudioCaptureSpectrumLevelAt(unsigned index) const
{
    return index < iSpectrumLevelCount ? aSpectrumLevels[index] : 0.0f;
}

bool SNDDevice::EnableAudioCaptureSpectrumAnalyzer(bool enable)
{
    if (!enable) {
        delete pSpectrumTransform;
        delete pSpectrumIterator;
        pSpectrumTransform = nullptr;
        pSpectrumIterator = nullptr;
        return true;
    }
    if (!oDriverCaps.bCaptureSupported)
        return false;
    // An existing transform is kept together with the capture frequency it was initialised with; a
    // new frequency is picked up only after disabling and enabling again.
    if (pSpectrumTransform != nullptr)
        return true;
    pSpectrumTransform = new (std::nothrow) FFTransform();
    pSpectrumIterator = new (std::nothrow) FFTSampleIter();
    if (pSpectrumTransform == nullptr || pSpectrumIterator == nullptr ||
        !pSpectrumTransform->Init(int(iCaptureFrequency), kSpectrumTransformSize)) {
        // Frees whichever of the two objects was created, so both pointers are set or both are
        // null, and testing pSpectrumTransform alone is enough elsewhere.
        EnableAudioCaptureSpectrumAnalyzer(false);
        return false;
    }
    pSpectrumIterator->iChannelSelector = kSpectrumSelectorAtCreation;
    return true;
}

void SNDDevice::ProcessCapturedBlock(unsigned size, char const *data)
{
    // Null data counts as an empty block, which is still analysed so that the activity level falls
    // to 0.
    if (data == nullptr)
        size = 0;
    AnalyseCapturedBlock(size, data);
    if (!bRecording || size == 0)
        return;
    if (pRecordingStream != nullptr) {
        pRecordingStream->LockInputAudioBuffer();
        // The stream's input is cleared before each block, whereas a music recording appends every
        // block to oRecordingBuffer until it stops.
        pRecordingStream->ClearInputAudioBuffer();
        pRecordingStream->GetInputBuffer().AddData(size, data);
        pRecordingStream->UnlockInputAudioBuffer();
        return;
    }
    oRecordingLock.Lock();
    oRecordingBuffer.AddData(size, data);
    oRecordingLock.Unlock();
}

void SNDDevice::AnalyseCapturedBlock(unsigned size, char const *data)
{
    uint32_t const samples = size / 2;
    auto const *bytes = reinterpret_cast<unsigned char const *>(data);
    // A peak of 16384 gives 0.5 and -32768 gives exactly 1. An odd last byte is ignored.
    fCaptureActivityLevel = float(PeakOf(bytes, samples)) / kFullScale;
    if (pSpectrumTransform == nullptr || size < kMinSpectrumBlockBytes)
        return;
    // Halving from 1024 keeps the count a power of two that fits the block: 700 samples use the
    // first 512. The minimum block size leaves at least 128 samples, so the count cannot reach 0.
    uint32_t count = kMaxSpectrumSamples;
    while (count > samples)
        count >>= 1;
    FFTSampleIter &iter = *pSpectrumIterator;
    // The iterator reads the caller's block in place, so its data pointer is set again for each
    // block.
    iter.pData = bytes;
    iter.iSize = int32_t(count * 2);
    iter.iBytesPerSample = 2;
    iter.bInterleavedStereo = false;
    iter.iPosition = 0;
    iter.iChannelSelector = kSpectrumSelectorPerBlock;
    // Magnitudes, so that a tone reads the same whatever its phase.
    if (pSpectrumTransform->fftTransformMag(iter, false))
        ComputeSpectrumLevels(count);
}

// Groups the first count / 2 bins into the levels: each level takes the
// largest bin of its group; the first group (the constant component and the
// lowest bins) is left out.
void SNDDevice::ComputeSpectrumLevels(uint32_t count)
{
    uint32_t const levels = iSpectrumLevelCount;
    uint32_t const bins = count / 2;
    // Rounding up makes at most levels + 1 groups cover all bins, the extra one being the group
    // left out. With 1024 samples and 4 levels, 512 / 5 + 1 = 103 bins per group: four full
    // groups, then a partial one of 100 bins.
    uint32_t const groupSize = bins / (levels + 1) + 1;
    float const *output = pSpectrumTransform->GetOutput();
    int32_t values[kMaxSpectrumLevelCount] = {};
    uint32_t closed = 0;
    uint32_t inGroup = 0;
    int32_t groupMax = 0;
    for (uint32_t bin = 0; bin < bins; ++bin) {
        float const value = output[bin];
        // Converting a float outside the int range is undefined, so such values are limited first.
        // NaN fails both comparisons and becomes INT32_MIN, which never wins against a groupMax
        // that starts at 0.
        int32_t const truncated =
            value >= 2147483647.0f ? INT32_MAX : (value > -2147483648.0f ? int32_t(value) : INT32_MIN);
        groupMax = std::max(groupMax, truncated);
        if (++inGroup < groupSize)
            continue;
        if (closed > 0 && closed - 1 < levels)
            values[closed - 1] = groupMax;
        ++closed;
        inGroup = 0;
        groupMax = 0;
    }
    // The full groups after the first have filled this many levels. In the example above that is
    // 3, so the partial group goes to values[3]; levels that get no group stay 0.
    uint32_t const stored = closed > 0 ? std::min(closed - 1, levels) : 0;
    if (inGroup > 0 && closed > 0 && stored < levels)
        values[stored] = groupMax;
    for (uint32_t k = 0; k < levels; ++k)
        aSpectrumLevels[k] = float(std::max(values[k], 0)) / kLevelScale;
}

// ---------------------------------------------------------------------------
// Recording

void SNDDevice::SetRecordingQuality(float quality)
{
    // The comparison is written so that NaN ends up as 0, like negative values.
    fRecordingQuality = quality >= 0.0f ? std::min(quality, 1.0f) : 0.0f;
}

bool SNDDevice::StartRecordingAsMusic(String const &name)
{
    if (!bInitialized || bRecording || bSuspended)
        return false;
    if (!IsPlainRecordingName(name)) {
        Log::WarningF(LogCategory::kSound, "Invalid recording name : '%s'", name.GetBuffer());
        return false;
    }
    // "voice" becomes "voice.mus". StopRecording writes a cache file only when this name is set,
    // which is why StartRecordingAsStream empties it.
    sRecordingName = name;
    sRecordingName += ".";
    sRecordingName += kMusicExtension;
    oRecordingLock.Lock();
    oRecordingBuffer.Empty(false);
    oRecordingLock.Unlock();
    oEncodedRecordingBuffer.Empty(false);
    bRecording = true;
    return true;
}

bool SNDDevice::StartRecordingAsStream()
{
    if (!bInitialized || bRecording || bSuspended)
        return false;
    sRecordingName.Empty();
    oRecordingLock.Lock();
    oRecordingBuffer.Empty(false);
    oRecordingLock.Unlock();
    oEncodedRecordingBuffer.Empty(false);
    // The stream of the previous recording is kept after StopRecording, so its output can still be
    // read, and is released here.
    delete pRecordingStream;
    pRecordingStream = nullptr;
    SNDStream *stream = nullptr;
    if (!SNDStream::Create(&stream))
        return false;
    // The stream is fully configured before it is registered, since the converter thread may work
    // on it from then on. Until registration succeeds this method owns it and must delete it on
    // failure.
    stream->SetModeFlags(SNDStream::kModeEncode);
    stream->SetAudioChannelCount(1);
    stream->SetAudioFrequency(int(iCaptureFrequency));
    stream->SetQuality(fRecordingQuality);
    if (!RegisterStream(stream)) {
        delete stream;
        return false;
    }
    pRecordingStream = stream;
    bRecording = true;
    return true;
}

void SNDDevice::StopRecording()
{
    if (!bInitialized || !bRecording || bSuspended)
        return;
    // Cleared first, so that ProcessCapturedBlock adds nothing more while the recording is
    // finished; EncodeRecordingBuffer reads the samples without taking the lock.
    bRecording = false;
    if (pRecordingStream != nullptr) {
        UnregisterStream(pRecordingStream);
        pRecordingStream->Stop();
    } else if (!sRecordingName.IsEmpty() && !oRecordingBuffer.IsEmpty()) {
        NormaliseRecordingBuffer();
        // If the encoder cannot be set up, no file is made and the recording is lost, because the
        // buffers are emptied below in either case.
        if (EncodeRecordingBuffer()) {
            oRecordingLock.Lock();
            oRecordingBuffer.Empty(true);
            oRecordingLock.Unlock();
            if (Kernel *kernel = Kernel::GetInstance())
                kernel->CreateCacheFile(sRecordingName, oEncodedRecordingBuffer);
        }
    }
    sRecordingName.Empty();
    oRecordingLock.Lock();
    oRecordingBuffer.Empty(true);
    oRecordingLock.Unlock();
    oEncodedRecordingBuffer.Empty(true);
}

void SNDDevice::LockRecordingBuffer()
{
    // Callers bracket GetRecordingBuffer and ClearRecordingBuffer with this and
    // UnlockRecordingBuffer, as neither locks by itself. All four choose by pRecordingStream, so
    // it must not change in between, or the unlock would release a different lock from the one
    // taken.
    if (pRecordingStream != nullptr)
        pRecordingStream->LockOutputAudioBuffer();
    else
        oRecordingLock.Lock();
}

Buffer const &SNDDevice::GetRecordingBuffer() const
{
    // A stream recording gives the converter's output, any other the raw 16-bit samples. The
    // reference is to the live buffer, so use it only while locked.
    return pRecordingStream != nullptr ? pRecordingStream->GetOutputAudioBuffer().oBuffer : oRecordingBuffer;
}

void SNDDevice::ClearRecordingBuffer()
{
    if (pRecordingStream != nullptr)
        pRecordingStream->GetOutputAudioBuffer().oBuffer.Empty(false);
    else
        oRecordingBuffer.Empty(false);
}

void SNDDevice::UnlockRecordingBuffer()
{
    if (pRecordingStream != nullptr)
        pRecordingStream->UnlockOutputAudioBuffer();
    else
        oRecordingLock.Unlock();
}

// Brings the loudest sample to full scale.
void SNDDevice::NormaliseRecordingBuffer()
{
    oRecordingLock.Lock();
    unsigned char *data = oRecordingBuffer.GetData();
    uint32_t const samples = oRecordingBuffer.GetDataSize() / 2;
    uint32_t const peak = PeakOf(data, samples);
    // Silence is skipped to avoid dividing by 0, and peaks of 32767 or 32768 need no gain. With a
    // peak of 16384 the factor is about 1.99994, so a sample of -8192 becomes -16383.
    if (peak > 0 && peak < 32767) {
        float const factor = 32767.0f / float(peak);
        for (uint32_t i = 0; i < samples; ++i) {
            int const value = std::max(int(float(SampleAt(data, i)) * factor), -32767);
            data[2 * i] = uint8_t(value & 0xFF);
            data[2 * i + 1] = uint8_t((value >> 8) & 0xFF);
        }
    }
    oRecordingLock.Unlock();
}

// Encodes the recording as Ogg Vorbis, VBR at the recording quality, one
// channel at the capture frequency.
bool SNDDevice::EncodeRecordingBuffer()
{
    oEncodedRecordingBuffer.Empty(false);
    // The PCM size serves as a generous estimate of the encoded size.
    oEncodedRecordingBuffer.Reserve(std::min(oRecordingBuffer.GetDataSize(), kMaxEncodedReserve));
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, long(iCaptureFrequency), fRecordingQuality) != 0) {
        vorbis_info_clear(&info);
        Log::Warning(LogCategory::kSound, "Could not set up the recording's encoder");
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, kEncoderTag, kEncoderName);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    Math::RandomGenerator random(int32_t(std::time(nullptr)));
    // The serial number marks the pages of one logical Ogg stream; seeding from the clock makes it
    // vary between recordings.
    ogg_stream_init(&stream, int(random.Rand() * float(kRandMax)));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the three header packets out now, because Ogg Vorbis requires the audio to
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(oEncodedRecordingBuffer, page);

    unsigned char const *data = oRecordingBuffer.GetData();
    uint32_t const samples = oRecordingBuffer.GetDataSize() / 2;
    bool ended = false;
    // 20000 samples go in as 8192, 8192, 3616 and then 0. An empty recording goes straight to the
    // chunk of 0.
    for (uint32_t done = 0;;) {
        // The last chunk, of 0 samples, tells the encoder the input ended.
        uint32_t const chunk = std::min(samples - done, kEncodeChunkSamples);
        if (chunk > 0) {
            // The encoder lends its own float buffer, to be filled with values from -1 to just
            // under 1 and then committed by vorbis_analysis_wrote with the same count.
            float **channels = vorbis_analysis_buffer(&dsp, int(chunk));
            for (uint32_t i = 0; i < chunk; ++i)
                channels[0][i] = float(SampleAt(data, done + i)) / kFullScale;
        }
        vorbis_analysis_wrote(&dsp, int(chunk));
        done += chunk;
        // Each chunk may complete several blocks or none. A block passes through analysis and
        // bitrate management to become packets, and pageout yields a page only once enough packets
        // have gathered, so every stage is drained before more input.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (!ended && ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(oEncodedRecordingBuffer, page);
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
        if (chunk == 0)
            break;
    }
    // Writes what is still held back if the page marked as the stream's last has not come out yet.
    while (!ended && ogg_stream_flush(&stream, &page) != 0)
        AppendPage(oEncodedRecordingBuffer, page);
    // Torn down in reverse order of setup: the block depends on the dsp state, which itself points
    // to info, so info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

} // namespace Tovarin::EngineCore
