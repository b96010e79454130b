#include "devices/SNDStream.h"

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::SNDStreamTests {

namespace {

using vantile::test::EncodeThroughStream;
using vantile::test::PCMBytes;
using vantile::test::ReadADPCM;
using vantile::test::Tone;

constexpr int kRate = 11025;

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

std::vector<int16_t> OutputSamples(SNDStream &stream)
{
    Buffer const &output = stream.GetOutputAudioBuffer().oBuffer;
    std::vector<int16_t> samples;
    for (uint32_t i = 0; i + 1 < output.GetDataSize(); i += 2)
        samples.push_back(int16_t(uint16_t(output.GetData()[i] | (output.GetData()[i + 1] << 8))));
    return samples;
}

// A stream opened for decoding mono voice at 11025 Hz.
struct Decoder
{
    SNDStream oStream;

    Decoder()
    {
        oStream.SetModeFlags(SNDStream::kModeDecode);
        oStream.SetAudioChannelCount(1);
        oStream.SetAudioFrequency(kRate);
        EXPECT_TRUE(oStream.OpenStreamForDecode(nullptr, true));
    }
    void Append(std::string const &bytes)
    {
        oStream.GetInputBuffer().AddData(uint32_t(bytes.size()), bytes.data());
    }
    // One pass that notices the input, then one that decodes `samples`
    // samples' worth of time.
    void DecodeFor(int samples)
    {
        oStream.DecodeStep();
        oStream.AdvanceClock((float(samples) + 0.5f) / float(kRate));
        oStream.DecodeStep();
    }
    // Passes of 50 ms until the output stops growing.
    void DecodeAll()
    {
        oStream.DecodeStep();
        for (int idle = 0; idle < 4;) {
            uint32_t const before = oStream.GetOutputAudioBuffer().oBuffer.GetDataSize();
            oStream.AdvanceClock(0.05f);
            oStream.DecodeStep();
            idle = oStream.GetOutputAudioBuffer().oBuffer.GetDataSize() == before ? idle + 1 : 0;
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The stream format

TEST(SNDStreamADPCM, ASineEncodesWithAHeaderEvery256DataBytesAndDecodesClose)
{
    std::vector<int16_t> const tone = Tone(1000.0, kRate, kRate, 12000.0);
    std::string const encoded = EncodeThroughStream(PCMBytes(tone), kRate);
    // All but the tail the encoder still waits for: at 11025 Hz it takes
    // pieces of more than 11025 / 8 input bytes.
    ASSERT_GT(encoded.size(), 4000u);

    auto const reading = ReadADPCM(encoded);
    ASSERT_TRUE(reading.bWellFormed);
    EXPECT_TRUE(reading.bStateMatchesHeaders);
    ASSERT_GE(reading.headers.size(), 15u);
    for (size_t i = 0; i < reading.headers.size(); ++i)
        EXPECT_EQ(reading.headers[i], i * 260) << "header " << i;

    // The engine's decoder reads the same samples.
    Decoder decoder;
    decoder.Append(encoded);
    decoder.DecodeAll();
    std::vector<int16_t> const decoded = OutputSamples(decoder.oStream);
    ASSERT_GT(decoded.size(), reading.samples.size() - 600);
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], reading.samples[i]) << "sample " << i;

    // The encoder brings its input gain down to 43087 / 65536 (worked by
    // hand from its 16.16 steps); past the first milliseconds the decoded
    // tone follows the scaled input closely.
    double const gain = 43087.0 / 65536.0;
    std::vector<double> reference;
    std::vector<double> measured;
    for (size_t i = 200; i < decoded.size(); ++i) {
        reference.push_back(gain * tone[i]);
        measured.push_back(decoded[i]);
    }
    EXPECT_GT(vantile::test::SignalToNoiseDB(reference, measured), 20.0);
}

TEST(SNDStreamADPCM, HandMadeBlocksDecodeByTheFormat)
{
    // Step index 0 (step 7), predictor 0. Code 7: 7 x 7 >> 2 = 12 -> 12,
    // index 8 (step 16). Code 0: 16 >> 3 = 2 -> 14, index 7 (step 14).
    // Code 0: 1 -> 15, index 6 (step 13). Code 8 (minus, 0): 1 -> 14.
    Decoder decoder;
    decoder.Append(Bytes({0x55, 0, 0, 0, 0x70, 0x08}));
    decoder.DecodeFor(10);
    EXPECT_EQ(OutputSamples(decoder.oStream), (std::vector<int16_t>{12, 14, 15, 14}));
    EXPECT_EQ(decoder.oStream.GetConsumed(), 6u);
    EXPECT_EQ(decoder.oStream.GetPeak(), 15);

    // A header's state replaces the decoder's: predictor -100, index 10
    // (step 19). Code 0xF: 19 x 7 >> 2 = 33, + 2 = 35 -> -135.
    Decoder other;
    other.Append(Bytes({0x55, 10, 0x9C, 0xFF, 0xF0, 0x00}));
    other.DecodeFor(10);
    ASSERT_FALSE(OutputSamples(other.oStream).empty());
    EXPECT_EQ(OutputSamples(other.oStream)[0], -135);
}

// Bytes from a peer are read only inside the input; a header that cannot be
// one is not taken.
TEST(SNDStreamADPCM, PeerHeadersThatCannotBeTrustedAreRefused)
{
    // Step index 89 is past the table: the marker is decoded as data
    // (codes 5 and 5 from step 7: 8, then step 11: 13 + 1 -> 22) and the
    // predictor 0x1234 is never taken.
    Decoder pastTable;
    pastTable.Append(Bytes({0x55, 89, 0x34, 0x12, 0x00, 0x00}));
    pastTable.DecodeFor(10);
    std::vector<int16_t> const samples = OutputSamples(pastTable.oStream);
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples[0], 8);
    EXPECT_EQ(samples[1], 22);
    for (int16_t s : samples)
        EXPECT_LT(std::abs(int(s)), 0x1234);

    // A header cut short waits for its rest instead of reading past the
    // input, then decodes from it: predictor 16, index 3 (step 10);
    // code 7: 17 + 1 -> 34.
    Decoder cut;
    cut.Append(Bytes({0x55, 3}));
    cut.DecodeFor(10);
    EXPECT_TRUE(OutputSamples(cut.oStream).empty());
    EXPECT_EQ(cut.oStream.GetConsumed(), 0u);
    cut.Append(Bytes({0x10, 0x00, 0x70, 0x00, 0x00, 0x00}));
    cut.DecodeFor(10);
    ASSERT_FALSE(OutputSamples(cut.oStream).empty());
    EXPECT_EQ(OutputSamples(cut.oStream)[0], 34);

    // Formats a peer may not ask for: no stream opens with them.
    struct Case
    {
        int channels;
        int frequency;
        bool opens;
    };
    Case const cases[] = {{1, 0, false},     {1, 4999, false},  {1, 5000, true},   {2, 48000, true},
                          {3, 11025, false}, {0, 11025, false}, {1, 48001, false}, {255, 22050, false}};
    for (Case const &c : cases) {
        SNDStream stream;
        stream.SetModeFlags(SNDStream::kModeDecode);
        stream.SetAudioChannelCount(c.channels);
        stream.SetAudioFrequency(c.frequency);
        EXPECT_EQ(stream.OpenStreamForDecode(nullptr, true), c.opens) << c.channels << " " << c.frequency;
        EXPECT_EQ(SNDStream::IsValidFormat(unsigned(c.channels), unsigned(c.frequency)), c.opens);
        EXPECT_EQ(stream.GetAudioFrequency(), c.opens ? c.frequency : 0);
    }
}

TEST(SNDStreamADPCM, DecodingStopsBeforeAHeaderWithFewerThanNineSamplesLeft)
{
    // A block of 256 data bytes, a second header whose predictor would
    // jump to 30000, and 11 data bytes. 516 samples are due: after the
    // first block's 512, four are left, so the second header is passed
    // over (counted as consumed) and decoding stops there.
    std::string bytes = Bytes({0x55, 0, 0, 0}) + std::string(256, '\x00') + Bytes({0x55, 0, 0x30, 0x75});
    bytes += std::string(11, '\x00');
    Decoder decoder;
    decoder.Append(bytes);
    decoder.DecodeFor(516);
    EXPECT_EQ(OutputSamples(decoder.oStream).size(), 512u);
    EXPECT_EQ(decoder.oStream.GetConsumed(), 264u);
    // The next piece starts with the data after that header, from the
    // state the decoder had, not from the header's.
    int16_t const last = OutputSamples(decoder.oStream).back();
    decoder.oStream.AdvanceClock(20.5f / float(kRate));
    decoder.oStream.DecodeStep();
    std::vector<int16_t> const after = OutputSamples(decoder.oStream);
    ASSERT_GT(after.size(), 512u);
    EXPECT_LT(std::abs(after[512] - last), 100);
}

TEST(SNDStreamADPCM, TheEncoderWaitsForEnoughInputAndSetsItsNoiseFloorFirst)
{
    SNDStream stream;
    stream.SetModeFlags(SNDStream::kModeEncode);
    stream.SetAudioChannelCount(1);
    stream.SetAudioFrequency(kRate);
    // Without a quality an encoder does not open.
    EXPECT_FALSE(stream.OpenStreamForEncode(nullptr, true));
    stream.SetQuality(0.1f);
    ASSERT_TRUE(stream.OpenStreamForEncode(nullptr, true));

    // 2000 bytes: c = 2048 and 1024 is not above 11025 / 8 = 1378.
    std::string const pcm = PCMBytes(Tone(440.0, kRate, 1500, 8000.0));
    stream.GetInputBuffer().AddData(2000, pcm.data());
    EXPECT_TRUE(stream.EncodeStep());
    EXPECT_EQ(stream.GetConsumed(), 0u);
    EXPECT_FALSE(stream.IsOutputAudioBufferReady());
    EXPECT_EQ(stream.GetNoiseFloor(), 0.0f);

    // 3000 bytes: c = 4096, so 1024 samples (2048 bytes) are encoded into
    // a header and 512 data bytes with a header after the first 256.
    stream.GetInputBuffer().AddData(1000, pcm.data() + 2000);
    EXPECT_TRUE(stream.EncodeStep());
    EXPECT_EQ(stream.GetConsumed(), 2048u);
    Buffer const &output = stream.GetOutputAudioBuffer().oBuffer;
    EXPECT_EQ(output.GetDataSize(), 4u + 256u + 4u + 256u);
    EXPECT_GT(stream.GetNoiseFloor(), 0.0f);
    // The first piece keeps its samples: only the floor is measured.
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(stream.GetInputBuffer().GetData()), 2048),
              pcm.substr(0, 2048));
    EXPECT_NEAR(stream.GetPlaybackCursorInSeconds(), 2048.0 / (2.0 * kRate), 1e-6);

    // While its output waits for the consumer nothing more is encoded.
    stream.GetInputBuffer().AddData(2000, std::string(2000, '\x10').data());
    EXPECT_FALSE(stream.EncodeStep());
    EXPECT_EQ(stream.GetConsumed(), 2048u);
}

// The spectral floor worked independently: the piece's samples as complex
// pairs followed by zeros, a DFT with exponent +i, the first half's real
// parts lifted to 1.5 times the floor, the way back with exponent -i, and
// the first n values over n.
TEST(SNDStreamADPCM, LaterPiecesLiftTheirSpectrumToTheNoiseFloor)
{
    constexpr int n = 1024;
    auto impulse = [](int16_t height) {
        std::vector<int16_t> samples(static_cast<size_t>(n), 0);
        samples[0] = height;
        return PCMBytes(samples);
    };
    SNDStream stream;
    stream.SetModeFlags(SNDStream::kModeEncode);
    stream.SetAudioChannelCount(1);
    stream.SetAudioFrequency(kRate);
    stream.SetQuality(0.1f);
    ASSERT_TRUE(stream.OpenStreamForEncode(nullptr, true));
    // An impulse of 1000 has every real part at 1000: the floor.
    std::string const first = impulse(1000);
    stream.GetInputBuffer().AddData(uint32_t(first.size()), first.data());
    stream.GetInputBuffer().AddData(1000, std::string(1000, '\0').data());
    ASSERT_TRUE(stream.EncodeStep());
    EXPECT_FLOAT_EQ(stream.GetNoiseFloor(), 1000.0f);
    stream.GetOutputAudioBuffer().oBuffer.Empty(false);

    // An impulse of 500: the floor follows to 0.8 x 1000 + 0.2 x 500 = 900,
    // and real parts below 1350 are lifted to it.
    std::string const second = impulse(500);
    stream.LockInputAudioBuffer();
    stream.ClearInputAudioBuffer();
    stream.GetInputBuffer().SetDataSize(0);
    stream.GetInputBuffer().AddData(uint32_t(second.size()), second.data());
    stream.GetInputBuffer().AddData(1000, std::string(1000, '\0').data());
    stream.UnlockInputAudioBuffer();
    ASSERT_TRUE(stream.EncodeStep());
    EXPECT_FLOAT_EQ(stream.GetNoiseFloor(), 900.0f);

    std::vector<std::complex<double>> spectrum(static_cast<size_t>(n), 500.0);
    for (int m = 0; m < n / 2; ++m)
        spectrum[size_t(m)] = {1350.0, 0.0};
    std::vector<double> back;
    for (int k = 0; k < n / 2; ++k) {
        std::complex<double> y;
        for (int m = 0; m < n; ++m)
            y += spectrum[size_t(m)] * std::polar(1.0, -2.0 * M_PI * k * m / n);
        back.push_back(y.real());
        back.push_back(y.imag());
    }
    unsigned char const *shaped = stream.GetInputBuffer().GetData();
    for (int i = 0; i < n; ++i) {
        int const got = int16_t(uint16_t(shaped[2 * i] | (shaped[2 * i + 1] << 8)));
        EXPECT_NEAR(got, std::trunc(back[size_t(i)] / n), 1.0) << "sample " << i;
    }
}

// A stream that went quiet takes the first input after the silence as the
// start of a new piece: it is noticed in one pass and decoded in the next,
// not decoded at once for all the time that passed.
TEST(SNDStreamADPCM, InputAfterSilenceStartsANewPiece)
{
    Decoder decoder;
    decoder.Append(Bytes({0x55, 0, 0, 0, 0x11, 0x11}));
    decoder.DecodeFor(10);
    ASSERT_EQ(OutputSamples(decoder.oStream).size(), 4u);
    for (int pass = 0; pass < 5; ++pass) {
        decoder.oStream.AdvanceClock(0.05f);
        decoder.oStream.DecodeStep();
    }
    decoder.Append(std::string(600, '\x11'));
    decoder.oStream.AdvanceClock(0.001f);
    decoder.oStream.DecodeStep();
    EXPECT_EQ(OutputSamples(decoder.oStream).size(), 4u);
    decoder.oStream.AdvanceClock(20.5f / float(kRate));
    decoder.oStream.DecodeStep();
    EXPECT_EQ(OutputSamples(decoder.oStream).size(), 24u);
}

// ---------------------------------------------------------------------------
// Buffers

// The backlog bound counts every channel: half a second of ADPCM is
// 0.5 x frequency x channels samples, two to a data byte, and each
// started block of 256 data bytes adds a 4-byte header. Mono at 11025 Hz:
// 2756.25 data bytes in 11 blocks, 2800; stereo: 5512.5 in 22 blocks, 5600;
// 22050 Hz stereo: 11025 in 44, 11201; 48000 Hz: 12000 in 47, 12188, and
// stereo 24000 in 94, 24376; 5000 Hz: 1250 in 5, 1270, and 2500 in 10,
// 2540. Forty whole blocks (10400 bytes) arriving at once keep what is left
// after dropping the fewest whole 260-byte blocks that bring them under the
// bound: at 11025 Hz mono 7600 over, 30 blocks go, 2600 stay; stereo 4800
// over, 19 go, 5460 stay.
TEST(SNDStreamADPCM, TheVoiceBacklogBoundCountsEveryChannel)
{
    struct Case
    {
        int iChannels;
        int iFrequency;
        uint32_t iLimit;
        uint32_t iKept;
    } const cases[] = {
        {1, 11025, 2800, 2600},   {2, 11025, 5600, 5460},   {1, 22050, 5600, 5460}, {2, 22050, 11201, 10400},
        {1, 48000, 12188, 10400}, {2, 48000, 24376, 10400}, {1, 5000, 1270, 1040},  {2, 5000, 2540, 2340},
    };
    std::string blocks;
    for (int b = 0; b < 40; ++b)
        blocks += Bytes({0x55, 0, b, 0}) + std::string(256, '\0');
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iChannels) + " channels at " + std::to_string(c.iFrequency));
        Decoder decoder;
        SNDStream &stream = decoder.oStream;
        stream.SetAudioChannelCount(c.iChannels);
        stream.SetAudioFrequency(c.iFrequency);
        EXPECT_EQ(stream.GetVoiceBacklogLimit(), c.iLimit);
        stream.AppendVoiceInput(uint32_t(blocks.size()), blocks.data());
        EXPECT_EQ(stream.GetInputBuffer().GetDataSize() - stream.GetConsumed(), c.iKept);
    }
}

// A peer streams voice at ten times real time for a minute of the decoder's
// time. Each block (header with step index 0 and predictor k, then 256 zero
// data bytes) decodes to 512 samples of value k: code 0 at step 7 adds
// 7 >> 3 = 0, and the index stays 0. The decoder plays at real time, so the
// waiting input is cut to half a second by dropping the oldest blocks; what
// is heard keeps its order and only the dropped bytes are missing.
TEST(SNDStreamADPCM, APeerSendingFasterThanRealTimeKeepsABoundedBacklogInOrder)
{
    Decoder decoder;
    SNDStream &stream = decoder.oStream;
    // Half a second at 11025 Hz mono: 2756.25 data bytes in 11 blocks, so
    // 2756.25 + 11 x 4 header bytes.
    uint32_t const limit = stream.GetVoiceBacklogLimit();
    ASSERT_EQ(limit, 2800u);

    constexpr double kTick = 0.01;
    constexpr int kTicks = 6000; // a minute
    constexpr uint32_t kBlockBytes = 260;
    int sent = 0;
    uint64_t droppedData = 0; // data bytes dropped, two samples each
    uint32_t largestOutput = 0;
    std::vector<int16_t> heard;
    auto drain = [&] {
        Buffer &output = stream.GetOutputAudioBuffer().oBuffer;
        largestOutput = std::max(largestOutput, output.GetCapacity());
        std::vector<int16_t> const samples = OutputSamples(stream);
        heard.insert(heard.end(), samples.begin(), samples.end());
        output.Empty(false);
    };
    for (int tick = 1; tick <= kTicks; ++tick) {
        int const due = int(tick * kTick * 10.0 * kRate / 512.0);
        std::string frame;
        for (; sent < due; ++sent)
            frame += Bytes({0x55, 0, sent & 0xff, (sent >> 8) & 0xff}) + std::string(256, '\0');
        uint32_t const before = stream.GetInputBuffer().GetDataSize() - stream.GetConsumed();
        stream.AppendVoiceInput(uint32_t(frame.size()), frame.data());
        uint32_t const waiting = stream.GetInputBuffer().GetDataSize() - stream.GetConsumed();
        ASSERT_LE(waiting, limit) << "tick " << tick;
        uint32_t const dropped = before + uint32_t(frame.size()) - waiting;
        // The rest of the block being played (less than 260 bytes, no
        // header), then whole blocks.
        droppedData += dropped % kBlockBytes + dropped / kBlockBytes * 256;
        stream.AdvanceClock(float(kTick));
        stream.DecodeStep();
        drain();
    }
    // The peer stops: the rest plays out, in passes of 50 ms and then of
    // 1 ms (11 samples, 5 bytes), which wait once no more than 5 bytes are
    // left.
    for (int pass = 0; pass < 20; ++pass) {
        stream.AdvanceClock(0.05f);
        stream.DecodeStep();
        drain();
    }
    for (int pass = 0; pass < 2000; ++pass) {
        stream.AdvanceClock(0.001f);
        stream.DecodeStep();
        drain();
    }
    uint32_t const left = stream.GetInputBuffer().GetDataSize() - stream.GetConsumed();
    EXPECT_LE(left, 5u);

    EXPECT_EQ(sent, 12919); // 600 s x 11025 / 512, truncated
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), sent - 1) << "the newest block is heard";
    // Nothing but the dropped bytes is missing.
    EXPECT_GT(droppedData, 0u);
    EXPECT_EQ(heard.size() + 2 * (droppedData + left), uint64_t(sent) * 512);
    // About a minute of sound was heard.
    EXPECT_NEAR(double(heard.size()) / kRate, 60.0, 1.0);
    // The output never needed more than the second's worth reserved when
    // the stream opened.
    EXPECT_EQ(largestOutput, 2u * kRate);
}

TEST(SNDStreamADPCM, ADecodePassReservesOnlyWhatItWrites)
{
    // 100 blocks wait; a pass of 100 samples' time writes 100 samples (200
    // bytes), within the second (22050 bytes) reserved at opening.
    Decoder decoder;
    std::string blocks;
    for (int k = 0; k < 100; ++k)
        blocks += Bytes({0x55, 0, k, 0}) + std::string(256, '\0');
    decoder.Append(blocks);
    decoder.DecodeFor(100);
    EXPECT_EQ(OutputSamples(decoder.oStream), std::vector<int16_t>(100, 0));
    EXPECT_EQ(decoder.oStream.GetOutputAudioBuffer().oBuffer.GetCapacity(), 2u * kRate);
}

TEST(SNDStream, ClearingOutputRemembersWhatIsStillOwed)
{
    struct Case
    {
        uint32_t held;
        uint32_t skip;
        uint32_t cleared;
        uint32_t heldAfter;
        uint32_t skipAfter;
    };
    // Held below the request: the rest is owed. With 0 held, all of it.
    Case const cases[] = {{100, 0, 40, 60, 0},
                          {100, 0, 100, 0, 0},
                          {100, 0, 130, 0, 30},
                          {0, 0, 50, 0, 50},
                          {100, 20, 150, 0, 30}};
    for (Case const &c : cases) {
        Decoder decoder;
        // Decode something so that the stream counts as having decoded.
        decoder.Append(Bytes({0x55, 0, 0, 0, 0x11, 0x11, 0x11}));
        decoder.DecodeFor(10);
        ASSERT_TRUE(decoder.oStream.HasDecoded());
        Buffer &output = decoder.oStream.GetOutputAudioBuffer().oBuffer;
        output.Empty(false);
        output.AddData(c.held, std::string(c.held, 'x').data());
        if (c.skip > 0) {
            // A skip is what an earlier clear left owed.
            output.Empty(false);
            decoder.oStream.ClearOutputAudioBuffer(c.skip);
            output.AddData(c.held, std::string(c.held, 'x').data());
        }
        decoder.oStream.ClearOutputAudioBuffer(c.cleared);
        EXPECT_EQ(output.GetDataSize(), c.heldAfter) << c.held << "/" << c.cleared;
        EXPECT_EQ(decoder.oStream.GetOutputSkip(), c.skipAfter) << c.held << "/" << c.cleared;
    }

    // Consumed input is dropped from the front.
    Decoder decoder;
    decoder.Append(Bytes({0x55, 0, 0, 0, 0x11, 0x22, 0x33}));
    decoder.DecodeFor(2);
    decoder.oStream.LockInputAudioBuffer();
    uint32_t const consumed = decoder.oStream.GetConsumed();
    decoder.oStream.ClearInputAudioBuffer();
    decoder.oStream.UnlockInputAudioBuffer();
    EXPECT_EQ(decoder.oStream.GetConsumed(), 0u);
    EXPECT_EQ(decoder.oStream.GetInputBuffer().GetDataSize(), 7u - consumed);
}

// ---------------------------------------------------------------------------
// The encoder's transform

TEST(SNDStreamADPCM, TheEncodersTransformIsADFTWithPositiveExponent)
{
    for (uint32_t n : {1u, 2u, 8u, 64u}) {
        std::vector<std::complex<double>> input(n);
        std::vector<float> data(2 * n);
        for (uint32_t i = 0; i < n; ++i) {
            input[i] = {std::sin(1.3 * i) * 100.0, std::cos(0.7 * i * i) * 50.0};
            data[2 * i] = float(input[i].real());
            data[2 * i + 1] = float(input[i].imag());
        }
        SNDStream::ComputeFFT(data.data(), n, 1);
        for (uint32_t m = 0; m < n; ++m) {
            std::complex<double> expected;
            for (uint32_t k = 0; k < n; ++k)
                expected += input[k] * std::polar(1.0, 2.0 * M_PI * k * m / n);
            EXPECT_NEAR(data[2 * m], expected.real(), 0.01 * n) << n << " " << m;
            EXPECT_NEAR(data[2 * m + 1], expected.imag(), 0.01 * n) << n << " " << m;
        }
        // Back again, not normalised: n times the input.
        SNDStream::ComputeFFT(data.data(), n, -1);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_NEAR(data[2 * i] / float(n), input[i].real(), 0.01);
    }
}

} // namespace Tovarin::EngineCore::DevicesTest::SNDStreamTests
