// Voice streams and the microphone's spectrum, each beside a bare version
// of the same work:
// - one second of voice chat through the converter thread's passes (1 ms
//   apart, driven by the benchmark's own clock): 16 received voices at
//   22050 Hz decoded and mixed into stereo, and 2 captured voices at
//   11025 Hz encoded; Bare decodes, mixes and encodes the same samples in
//   plain loops, without buffers, locks, pacing or the encoder's noise
//   floor;
// - the spectrum of one captured block of 1024 samples (activity, the
//   1024-point transform and 256 levels); Bare is FFTW's real transform
//   with the same magnitudes and binning.
#include "devices/SNDConverterThread.h"
#include "devices/SNDDevice.h"
#include "devices/SNDStream.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "tests/devices/VoiceTestSupport.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace VoiceBenches {

using namespace Tovarin::EngineCore;

namespace {

constexpr int kVoiceRate = 22050;
constexpr int kCaptureRate = 11025;
constexpr int kVoices = 16;
constexpr int kEncoders = 2;
constexpr int kPassesPerSecond = 1000;
constexpr int kBlockSamples = 1024;
constexpr int kLevels = 256;

// Encoded on the first call and kept for the rest of the run, so later callers share the same
// bytes. The tone is 4096 samples longer than a second (26146 instead of 22050), which leaves the
// decoders input to spare.
std::string const &VoiceSecond()
{
    static std::string const encoded = vantile::test::EncodeThroughStream(
        vantile::test::PCMBytes(vantile::test::Tone(440.0, kVoiceRate, kVoiceRate + 4096, 9000.0)),
        kVoiceRate);
    return encoded;
}

// Raw 16-bit PCM, not encoded: 11025 samples, 22050 bytes, exactly one second at the capture rate.
std::string const &CapturedSecond()
{
    static std::string const pcm =
        vantile::test::PCMBytes(vantile::test::Tone(300.0, kCaptureRate, kCaptureRate, 9000.0));
    return pcm;
}

// Replaces the stream's input instead of adding to it, so whatever the last round left unread does
// not pile up and each round starts from the same bytes. Clearing and filling happen under one
// lock, so no other user of that lock sees the buffer empty in between.
void Feed(SNDStream *stream, std::string const &bytes)
{
    stream->LockInputAudioBuffer();
    stream->ClearInputAudioBuffer();
    stream->GetInputBuffer().AddData(uint32_t(bytes.size()), bytes.data());
    stream->UnlockInputAudioBuffer();
}

// ---------------------------------------------------------------------------
// A second of voice chat

void ConverterSecondOfVoicesProject(benchmark::State &state)
{
    // Declared before the streams, because it is handed plain pointers to them while the vector
    // below owns them.
    SNDConverterThread converter(nullptr);
    converter.SetDrivenByCaller(true);
    std::vector<std::unique_ptr<SNDStream>> streams;
    for (int i = 0; i < kVoices + kEncoders; ++i) {
        streams.push_back(std::make_unique<SNDStream>());
        SNDStream *stream = streams.back().get();
        bool const voice = i < kVoices;
        // The first 16 indices are voices to decode and mix, the last 2 are encoders. The loops
        // below rely on this order to tell them apart.
        stream->SetModeFlags(voice ? SNDStream::kModeDecode | SNDStream::kModeMixed : SNDStream::kModeEncode);
        stream->SetAudioChannelCount(1);
        stream->SetAudioFrequency(voice ? kVoiceRate : kCaptureRate);
        stream->SetQuality(0.1f);
        // The settings repeat every ten streams: stream 3 gets 0.3 and 0.85, and so does stream
        // 13. Bare's left gain follows the same tenths.
        stream->SetAudioPanning(0.1f * float(i % 10), 1.0f - 0.05f * float(i % 10));
        converter.RegisterStream(stream);
    }
    for (auto _ : state) {
        for (int i = 0; i < kVoices + kEncoders; ++i)
            Feed(streams[size_t(i)].get(), i < kVoices ? VoiceSecond() : CapturedSecond());
        // 1000 passes of 0.001 s add up to the one second of sound fed above. Changing the
        // constant changes the step with it, so the total stays a second.
        for (int pass = 0; pass < kPassesPerSecond; ++pass) {
            converter.RunOnePass(1.0f / kPassesPerSecond);
            // Encoded output is thrown away after every pass, as a sender would take it. Otherwise
            // it would gather over 1000 passes and over the rounds.
            for (int i = kVoices; i < kVoices + kEncoders; ++i) {
                SNDStream::AudioBuffer &output = streams[size_t(i)]->GetOutputAudioBuffer();
                output.oLock.Lock();
                output.oBuffer.Empty(false);
                output.oLock.Unlock();
            }
        }
        // The mix is taken once per round, under its lock because GetData points into the buffer.
        // Emptying it keeps one round's sound out of the next.
        SNDStream::AudioBuffer &mix = converter.GetMixOutput();
        mix.oLock.Lock();
        benchmark::DoNotOptimize(mix.oBuffer.GetData());
        mix.oBuffer.Empty(false);
        mix.oLock.Unlock();
    }
    // Destroys the streams while the converter they were registered with still exists.
    streams.clear();
}
BENCHMARK(ConverterSecondOfVoicesProject)
    ->Name("ConverterSecondOfVoices/Project")
    ->Unit(benchmark::kMillisecond);

using vantile::test::kADPCMIndexAdjust;
using vantile::test::kADPCMSteps;

void ConverterSecondOfVoicesBare(benchmark::State &state)
{
    std::string const &voice = VoiceSecond();
    std::vector<int16_t> const &captured = vantile::test::Tone(300.0, kCaptureRate, kCaptureRate, 9000.0);
    std::vector<int16_t> decoded(static_cast<size_t>(kVoiceRate), 0);
    std::vector<int16_t> mix(static_cast<size_t>(kVoiceRate) * 2, 0);
    // Two 4-bit codes share a byte, so 11025 samples fill only the first 5513 bytes.
    std::vector<uint8_t> encoded(static_cast<size_t>(kCaptureRate), 0);
    for (auto _ : state) {
        // Voices are accumulated into the mix, so it has to start from silence in each round.
        std::fill(mix.begin(), mix.end(), 0);
        for (int v = 0; v < kVoices; ++v) {
            // Every voice is decoded from the start of the same bytes, so the decoder state begins
            // again at zero.
            int predictor = 0;
            int index = 0;
            size_t produced = 0;
            // Each byte yields two samples, hence the test for room for both. With 22050 places
            // the loop stops after 11025 bytes, and the spare tail of the encoded voice is not
            // read.
            for (size_t at = 0; at < voice.size() && produced + 1 < decoded.size(); ++at) {
                uint8_t const byte = uint8_t(voice[at]);
                // The high four bits hold the earlier sample, matching the order in which the
                // encoder below packs them.
                for (int code : {byte >> 4, byte & 15}) {
                    int const step = kADPCMSteps[index];
                    // The low three bits scale the step and bit 8 is the sign. With a step of 16,
                    // code 13 has magnitude 5: (80 >> 2) + (16 >> 3) = 22, which is subtracted
                    // from the predictor.
                    int const diff = ((step * (code & 7)) >> 2) + (step >> 3);
                    predictor = std::clamp((code & 8) ? predictor - diff : predictor + diff, -32768, 32767);
                    // Clamped so that the next lookup in the step table stays within entries 0 to
                    // 88.
                    index = std::clamp(index + kADPCMIndexAdjust[code & 7], 0, 88);
                    decoded[produced++] = int16_t(predictor);
                }
            }
            // Left gain in 1/65536 units, about a tenth per step: voice 3 gets 19659, turning a
            // sample of 9000 into 2699. The largest gain, 58977, times a full-scale sample still
            // fits in an int.
            int const gain = 6553 * (v % 10);
            for (size_t f = 0; f < produced; ++f) {
                int const left = (decoded[f] * gain) >> 16;
                // Even places are left and odd ones right. Adding b to a gives a + b - a * b /
                // 65536, so 9000 onto 9000 makes 16765, not 18000.
                mix[2 * f] = int16_t(mix[2 * f] + left - ((left * mix[2 * f]) >> 16));
                mix[2 * f + 1] = int16_t(mix[2 * f + 1] + decoded[f] - ((decoded[f] * mix[2 * f + 1]) >> 16));
            }
        }
        for (int e = 0; e < kEncoders; ++e) {
            int predictor = 0;
            int index = 0;
            for (size_t i = 0; i < captured.size(); ++i) {
                int const step = kADPCMSteps[index];
                int const diff = captured[i] - predictor;
                // The magnitude is the difference in quarters of a step, capped at 7. With a step
                // of 16, a difference of -22 gives 88 / 16 = 5.
                int code = std::min(4 * std::abs(diff) / step, 7);
                // The encoder moves its predictor exactly as the decoder will, so the next
                // difference is measured from what the listener hears and rounding errors do not
                // build up.
                int const delta = ((step * code) >> 2) + (step >> 3);
                predictor = std::clamp(diff < 0 ? predictor - delta : predictor + delta, -32768, 32767);
                index = std::clamp(index + kADPCMIndexAdjust[code], 0, 88);
                // The sign goes in last, because the index adjustment above is looked up by
                // magnitude alone.
                if (diff < 0)
                    code |= 8;
                // An even sample overwrites the whole byte, which also clears the previous round's
                // code, and an odd one fills the low half: codes 13 and 5 become 0xD5.
                encoded[i / 2] = uint8_t((i & 1) ? (encoded[i / 2] | code) : code << 4);
            }
        }
        benchmark::DoNotOptimize(mix.data());
        benchmark::DoNotOptimize(encoded.data());
    }
}
BENCHMARK(ConverterSecondOfVoicesBare)->Name("ConverterSecondOfVoices/Bare")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The spectrum of a captured block

class CaptureOnly : public AudioBackend_NULL
{
public:
    // Marks capture as supported in the device's caps and does nothing else, so no real microphone
    // is needed. Blocks are handed to the device directly.
    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().bCaptureSupported = true;
        return true;
    }
};

void SpectrumOfABlockProject(benchmark::State &state)
{
    // Declared before the device, which is given its address, so that it is destroyed after it.
    CaptureOnly backend;
    SNDDevice device;
    device.UseAudioBackend(&backend, SNDDevice::kDriverNULL);
    if (!device.Init() || !device.EnableAudioCaptureSpectrumAnalyzer(true)) {
        state.SkipWithError("no analyser");
        return;
    }
    std::string const block =
        vantile::test::PCMBytes(vantile::test::Tone(1000.0, kCaptureRate, kBlockSamples, 9000.0));
    for (auto _ : state) {
        device.ProcessCapturedBlock(unsigned(block.size()), block.data());
        benchmark::DoNotOptimize(device.GetAudioCaptureSpectrumLevelAt(40));
    }
    device.Shutdown();
}
BENCHMARK(SpectrumOfABlockProject)->Name("SpectrumOfABlock/Project")->Unit(benchmark::kMicrosecond);

void SpectrumOfABlockBare(benchmark::State &state)
{
    std::vector<int16_t> const samples = vantile::test::Tone(1000.0, kCaptureRate, kBlockSamples, 9000.0);
    float *in = fftwf_alloc_real(kBlockSamples);
    fftwf_complex *out = fftwf_alloc_complex(kBlockSamples / 2 + 1);
    // The plan is tied to these two arrays, so the loop must fill and read the same ones.
    // FFTW_ESTIMATE plans without trial transforms, and planning stays outside the timed loop.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kBlockSamples, in, out, FFTW_ESTIMATE);
    float levels[kLevels] = {};
    for (auto _ : state) {
        int peak = 0;
        for (int i = 0; i < kBlockSamples; ++i) {
            peak = std::max(peak, std::abs(int(samples[size_t(i)])));
            in[i] = float(samples[size_t(i)]);
        }
        fftwf_execute(plan);
        // 512 / 257 + 1 = 2 bins per level.
        int const group = kBlockSamples / 2 / (kLevels + 1) + 1;
        int best = 0;
        int closed = 0;
        for (int bin = 0; bin < kBlockSamples / 2; ++bin) {
            // Scaling by 2 / N turns a bin back into the amplitude of its sine: a tone of 9000
            // lying exactly on a bin gives about 9000.
            float const magnitude = std::hypot(out[bin][0], out[bin][1]) * 2.0f / kBlockSamples;
            best = std::max(best, int(magnitude));
            if ((bin + 1) % group == 0) {
                // The first group, with the constant part of the signal, is dropped. The 1000 Hz
                // tone falls near bin 92.9, so group 46 (bins 92 and 93) lands in levels[45]. 512
                // bins make 256 groups, so the last level stays zero.
                if (closed > 0 && closed <= kLevels)
                    levels[closed - 1] = float(best) / 255.0f;
                ++closed;
                best = 0;
            }
        }
        benchmark::DoNotOptimize(levels);
        benchmark::DoNotOptimize(peak);
    }
    // Memory from fftwf_alloc has to go back through fftwf_free, not free or delete.
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(SpectrumOfABlockBare)->Name("SpectrumOfABlock/Bare")->Unit(benchmark::kMicrosecond);

} // namespace

}  // namespace VoiceBenches
