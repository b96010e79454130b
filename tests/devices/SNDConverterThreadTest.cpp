#include "devices/SNDConverterThread.h"
#include "WaitFor.h"

#include "VoiceTestSupport.h"
#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::SNDConverterThreadTests {

namespace {

using vantile::test::EncodeThroughStream;
using vantile::test::PCMBytes;
using vantile::test::ReadADPCM;
using vantile::test::Tone;

constexpr int kRate = 11025;

// A back end that keeps the PCM streams the device hands it.
class StreamTableBackend : public AudioBackend_NULL
{
public:
    bool Init(SNDDevice *) override { return true; }
    bool RegisterPCMStream(SNDStream::AudioBuffer *buffer) override
    {
        std::lock_guard<std::mutex> guard(oLock);
        aStreams.push_back(buffer);
        return true;
    }
    void UnregisterPCMStream(SNDStream::AudioBuffer *buffer) override
    {
        std::lock_guard<std::mutex> guard(oLock);
        aStreams.erase(std::remove(aStreams.begin(), aStreams.end(), buffer), aStreams.end());
    }
    bool Holds(SNDStream::AudioBuffer *buffer)
    {
        std::lock_guard<std::mutex> guard(oLock);
        return std::find(aStreams.begin(), aStreams.end(), buffer) != aStreams.end();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(oLock);
        return aStreams.size();
    }

private:
    std::mutex oLock;
    std::vector<SNDStream::AudioBuffer *> aStreams;
};

class ConverterThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oDevice.UseAudioBackend(&oBackend, SNDDevice::kDriverNULL));
        ASSERT_TRUE(oDevice.Init());
        oConverter.SetDrivenByCaller(true);
    }
    void TearDown() override
    {
        aStreams.clear();
        oDevice.Shutdown();
    }

    SNDStream *NewStream(uint32_t mode, int channels, int frequency)
    {
        aStreams.push_back(std::make_unique<SNDStream>());
        SNDStream *stream = aStreams.back().get();
        stream->SetModeFlags(mode);
        stream->SetAudioChannelCount(channels);
        stream->SetAudioFrequency(frequency);
        return stream;
    }

    static void Append(SNDStream *stream, std::string const &bytes)
    {
        stream->LockInputAudioBuffer();
        stream->ClearInputAudioBuffer();
        stream->GetInputBuffer().AddData(uint32_t(bytes.size()), bytes.data());
        stream->UnlockInputAudioBuffer();
    }

    static std::vector<int16_t> Samples(Buffer const &buffer)
    {
        std::vector<int16_t> samples;
        for (uint32_t i = 0; i + 1 < buffer.GetDataSize(); i += 2)
            samples.push_back(int16_t(uint16_t(buffer.GetData()[i] | (buffer.GetData()[i + 1] << 8))));
        return samples;
    }

    StreamTableBackend oBackend;
    SNDDevice oDevice;
    SNDConverterThread oConverter{&oDevice};
    std::vector<std::unique_ptr<SNDStream>> aStreams;
};

// The mix of one frame, worked independently: a gain of 1.0 or more keeps
// the sample, a smaller one scales it; the first voice writes, a later one
// with a non-zero sample combines as out + x - x * out.
int16_t Gained(int v, double gain) { return int16_t(gain >= 1.0 ? v : int(std::floor(v * gain))); }
int16_t Combined(int out, int x)
{
    long const product = long(x) * out;
    long const scaled = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
    return int16_t(out + x - scaled);
}

} // namespace

TEST_F(ConverterThread, TwoMonoStreamsMixIntoStereoWithTheirGains)
{
    std::string const first = EncodeThroughStream(PCMBytes(Tone(1000.0, kRate, kRate, 12000.0)), kRate);
    std::string const second = EncodeThroughStream(PCMBytes(Tone(300.0, kRate, kRate, 9000.0, 0.5)), kRate);
    std::vector<int16_t> const a = ReadADPCM(first).samples;
    std::vector<int16_t> const b = ReadADPCM(second).samples;

    SNDStream *left = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    SNDStream *right = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    left->SetAudioPanning(1.0f, 0.5f);
    right->SetAudioPanning(0.25f, 1.0f);
    ASSERT_TRUE(oConverter.RegisterStream(left));
    ASSERT_TRUE(oConverter.RegisterStream(right));
    EXPECT_EQ(oConverter.GetMixedStreamCount(), 2u);
    EXPECT_EQ(oConverter.GetMixFrequency(), kRate);
    Append(left, first);
    Append(right, second);

    for (int pass = 0; pass < 12; ++pass)
        oConverter.RunOnePass(0.05f);
    std::vector<int16_t> const mix = Samples(oConverter.GetMixOutput().oBuffer);
    ASSERT_GT(mix.size(), 2u * 4000u);
    for (size_t f = 0; f < mix.size() / 2; ++f) {
        int16_t l = Gained(a[f], 1.0);
        int16_t r = Gained(a[f], 0.5);
        if (b[f] != 0) {
            l = Combined(l, Gained(b[f], 0.25));
            r = Combined(r, Gained(b[f], 1.0));
        }
        ASSERT_EQ(mix[2 * f], l) << "frame " << f;
        ASSERT_EQ(mix[2 * f + 1], r) << "frame " << f;
    }
}

// The mix waits while the streams hold less than the time due, and then
// takes all they hold once they hold at least that much.
TEST_F(ConverterThread, TheMixWaitsUntilTheDueTimeIsHeld)
{
    std::string const voice = EncodeThroughStream(PCMBytes(Tone(1000.0, kRate, kRate, 12000.0)), kRate);
    SNDStream *stream = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    ASSERT_TRUE(oConverter.RegisterStream(stream));
    Append(stream, voice);
    Buffer const &mix = oConverter.GetMixOutput().oBuffer;
    // The first pass notices the input; the second decodes 550 samples
    // (1100 bytes) while 1102 frames are due: the mix waits.
    oConverter.RunOnePass(0.05f);
    oConverter.RunOnePass(0.05f);
    EXPECT_EQ(mix.GetDataSize(), 0u);
    // 0.2 s later 2204 more samples are decoded: 5508 bytes held, 2205
    // frames (4410 bytes) due, so all 2754 frames are mixed.
    oConverter.RunOnePass(0.2f);
    EXPECT_EQ(mix.GetDataSize(), 4u * 2754u);
}

// Nobody plays the mix (a device without output): it keeps the last two
// seconds, 2 x 11025 stereo frames, and a piece.
TEST_F(ConverterThread, AMixNobodyPlaysKeepsOnlyItsLastTwoSeconds)
{
    std::string const voice = EncodeThroughStream(PCMBytes(Tone(1000.0, kRate, 4 * kRate, 12000.0)), kRate);
    SNDStream *stream = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    ASSERT_TRUE(oConverter.RegisterStream(stream));
    Append(stream, voice);
    for (int pass = 0; pass < 76; ++pass)
        oConverter.RunOnePass(0.05f);
    uint32_t const size = oConverter.GetMixOutput().oBuffer.GetDataSize();
    EXPECT_GE(size, 2u * kRate * 4u);
    EXPECT_LE(size, 2u * kRate * 4u + 4u * 2205u);
}

TEST_F(ConverterThread, AStreamWithoutGainIsDrainedButNeverHeard)
{
    std::string const voice = EncodeThroughStream(PCMBytes(Tone(1000.0, kRate, kRate / 2, 12000.0)), kRate);
    SNDStream *heard = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    SNDStream *muted = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    muted->SetAudioPanning(0.0f, 0.0f);
    ASSERT_TRUE(oConverter.RegisterStream(heard));
    ASSERT_TRUE(oConverter.RegisterStream(muted));
    Append(heard, voice);
    Append(muted, voice);
    for (int pass = 0; pass < 8; ++pass)
        oConverter.RunOnePass(0.05f);
    std::vector<int16_t> const a = ReadADPCM(voice).samples;
    std::vector<int16_t> const mix = Samples(oConverter.GetMixOutput().oBuffer);
    ASSERT_GT(mix.size(), 2000u);
    for (size_t f = 0; f < mix.size() / 2; ++f)
        ASSERT_EQ(mix[2 * f], a[f]) << "frame " << f;
    // The muted stream's output went with the mix all the same.
    muted->LockOutputAudioBuffer();
    uint32_t const left = muted->GetOutputAudioBuffer().oBuffer.GetDataSize();
    muted->UnlockOutputAudioBuffer();
    EXPECT_LT(left, 2400u);
}

namespace {

// ADPCM blocks of 512 samples, each block's samples all at its level: each
// header sets the predictor to the level with step index 0 (step 7), and a
// code 0 then adds (7 x 0 >> 2) + (7 >> 3) = 0.
std::string BlockVoice(std::vector<int16_t> const &levels)
{
    std::string bytes;
    for (int16_t level : levels) {
        bytes += {char(0x55), char(0), char(uint16_t(level) & 0xFF), char(uint16_t(level) >> 8)};
        bytes.append(256, char(0));
    }
    return bytes;
}

std::string ConstantVoice(int16_t level, int blocks)
{
    return BlockVoice(std::vector<int16_t>(size_t(blocks), level));
}

} // namespace

// Only a mixed voice whose last piece peaked above 256 and that has a gain
// on either side is heard. The first voice either writes the frame first and
// the second (mono at 11025 Hz, gains 1) is combined over it, or takes no part
// and the second writes alone; frames no voice writes are 0. Combined by hand:
// 257 + 10000 - (2570000 >> 16 = 39) = 10218;
// -257 + 10000 - (-2570000 >> 16 = -40) = 9783;
// 1000 + 10000 - (10000000 >> 16 = 152) = 10848;
// a gain of 0 writes 0, and 0 + 10000 - 0 = 10000; the least gain, 1/65536,
// writes -10000 x 1 >> 16 = -1. A first voice at 22050 Hz sets the mix's
// rate: the second then plays on its own and is not in the mix.
TEST_F(ConverterThread, OnlyMixedVoicesPeakingAbove256WithAGainTakePartInTheMix)
{
    struct Case
    {
        int16_t first;
        float firstLeft;
        float firstRight;
        int firstRate;
        int16_t second;
        int16_t left;
        int16_t right;
    } const cases[] = {
        {256, 1.0f, 1.0f, kRate, 10000, 10000, 10000},
        {257, 1.0f, 1.0f, kRate, 10000, 10218, 10218},
        {-256, 1.0f, 1.0f, kRate, 10000, 10000, 10000},
        {-257, 1.0f, 1.0f, kRate, 10000, 9783, 9783},
        {0, 1.0f, 1.0f, kRate, 10000, 10000, 10000},
        {1000, 0.0f, 1.0f, kRate, 10000, 10000, 10848},
        {256, 1.0f, 1.0f, kRate, 100, 0, 0},
        {-10000, 1.0f / 65536.0f, 0.0f, kRate, 100, -1, 0},
        {-10000, 0.0f, 1.0f / 65536.0f, kRate, 100, 0, -1},
        {5000, 1.0f, 1.0f, 2 * kRate, 10000, 5000, 5000},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.first << " " << c.firstLeft << " " << c.firstRate << " " << c.second);
        SNDConverterThread converter(&oDevice);
        converter.SetDrivenByCaller(true);
        SNDStream *first = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, c.firstRate);
        SNDStream *second = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
        first->SetAudioPanning(c.firstLeft, c.firstRight);
        ASSERT_TRUE(converter.RegisterStream(first));
        ASSERT_TRUE(converter.RegisterStream(second));
        Append(first, ConstantVoice(c.first, 12));
        Append(second, ConstantVoice(c.second, 12));
        for (int pass = 0; pass < 10; ++pass)
            converter.RunOnePass(0.05f);
        std::vector<int16_t> const mix = Samples(converter.GetMixOutput().oBuffer);
        ASSERT_GT(mix.size(), 2u * 3000u);
        for (size_t f = 0; f < mix.size() / 2; ++f) {
            ASSERT_EQ(mix[2 * f], c.left) << "frame " << f;
            ASSERT_EQ(mix[2 * f + 1], c.right) << "frame " << f;
        }
        converter.UnregisterStream(first);
        converter.UnregisterStream(second);
    }
}

// A later voice is combined over every frame where its sample is not 0, a
// sample of 1 included: over 10000, a 1 gives 10000 + 1 - (10000 >> 16 = 0) =
// 10001 and a 1000 gives 10848. Its blocks alternate 1 and 1000, so each
// decoded piece peaks at 1000 and the voice takes part throughout.
TEST_F(ConverterThread, ALaterVoiceIsCombinedOverEachOfItsNonZeroSamples)
{
    SNDStream *first = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    SNDStream *later = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    ASSERT_TRUE(oConverter.RegisterStream(first));
    ASSERT_TRUE(oConverter.RegisterStream(later));
    std::vector<int16_t> levels;
    for (int block = 0; block < 12; ++block)
        levels.push_back(block % 2 == 0 ? 1 : 1000);
    Append(first, ConstantVoice(10000, 12));
    Append(later, BlockVoice(levels));
    for (int pass = 0; pass < 10; ++pass)
        oConverter.RunOnePass(0.05f);
    std::vector<int16_t> const mix = Samples(oConverter.GetMixOutput().oBuffer);
    ASSERT_GT(mix.size(), 2u * 3000u);
    for (size_t f = 0; f < mix.size() / 2; ++f) {
        int16_t const expected = (f / 512) % 2 == 0 ? 10001 : 10848;
        ASSERT_EQ(mix[2 * f], expected) << "frame " << f;
        ASSERT_EQ(mix[2 * f + 1], expected) << "frame " << f;
    }
}

TEST_F(ConverterThread, StreamsThatCannotJoinTheMixPlayOnTheirOwnUntilWithdrawn)
{
    SNDStream *mono = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    SNDStream *stereo = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 2, kRate);
    SNDStream *faster = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, 22050);
    ASSERT_TRUE(oConverter.RegisterStream(mono));
    ASSERT_TRUE(oConverter.RegisterStream(stereo));
    ASSERT_TRUE(oConverter.RegisterStream(faster));
    EXPECT_EQ(oConverter.GetMixedStreamCount(), 1u);
    EXPECT_EQ(oConverter.GetMixFrequency(), kRate);
    EXPECT_EQ(mono->GetModeFlags() & SNDStream::kModeMixed, SNDStream::kModeMixed);
    EXPECT_EQ(stereo->GetModeFlags() & SNDStream::kModeMixed, 0u);
    EXPECT_EQ(faster->GetModeFlags() & SNDStream::kModeMixed, 0u);
    EXPECT_FALSE(oBackend.Holds(&mono->GetOutputAudioBuffer()));
    EXPECT_TRUE(oBackend.Holds(&stereo->GetOutputAudioBuffer()));
    EXPECT_TRUE(oBackend.Holds(&faster->GetOutputAudioBuffer()));
    EXPECT_EQ(stereo->GetOutputAudioBuffer().iChannelCount, 2);
    EXPECT_EQ(faster->GetOutputAudioBuffer().iFrequency, 22050);

    // Unregistered, a stream's own output leaves the back end; freed while
    // registered, too.
    oConverter.UnregisterStream(stereo);
    EXPECT_FALSE(oConverter.IsStreamRegistered(stereo));
    EXPECT_FALSE(oBackend.Holds(&stereo->GetOutputAudioBuffer()));
    SNDStream::AudioBuffer *fasterOutput = &faster->GetOutputAudioBuffer();
    aStreams.erase(
        std::find_if(aStreams.begin(), aStreams.end(), [&](auto &s) { return s.get() == faster; }));
    EXPECT_FALSE(oBackend.Holds(fasterOutput));
    EXPECT_EQ(oConverter.GetMixedStreamCount(), 1u);

    // Streams that cannot open are not registered.
    SNDStream *silent = NewStream(SNDStream::kModeDecode, 1, 0);
    EXPECT_FALSE(oConverter.RegisterStream(silent));
    SNDStream *neither = NewStream(0, 1, kRate);
    EXPECT_FALSE(oConverter.RegisterStream(neither));
    EXPECT_FALSE(oConverter.IsStreamRegistered(neither));

    oConverter.UnregisterStream(mono);
    EXPECT_EQ(oConverter.GetMixedStreamCount(), 0u);
}

// Registration from the window thread against the running converter, with
// a producer appending input and the back end reading outputs; run under
// ThreadSanitizer by scripts/tsan.sh.
TEST_F(ConverterThread, RegistrationIsLockedAgainstTheRunningConverterThread)
{
    oConverter.SetDrivenByCaller(false);
    std::string const voice = EncodeThroughStream(PCMBytes(Tone(1000.0, kRate, kRate / 4, 12000.0)), kRate);
    std::atomic<bool> stop{false};
    SNDStream *steady = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1, kRate);
    ASSERT_TRUE(oConverter.RegisterStream(steady));
    std::thread producer([&] {
        while (!stop.load()) {
            Append(steady, voice.substr(0, 600));
            SNDStream::AudioBuffer &mix = oConverter.GetMixOutput();
            mix.oLock.Lock();
            mix.oBuffer.Empty(false);
            mix.oLock.Unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int round = 0; round < 40; ++round) {
        SNDStream *stream = NewStream(SNDStream::kModeDecode | SNDStream::kModeMixed, 1 + round % 2, kRate);
        ASSERT_TRUE(oConverter.RegisterStream(stream));
        Append(stream, voice);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (round % 3 == 0)
            oConverter.UnregisterStream(stream);
        else
            aStreams.pop_back();
    }
    stop.store(true);
    producer.join();
    EXPECT_TRUE(oConverter.IsRunning());
    oConverter.UnregisterStream(steady);
    // With nothing registered the thread ends by itself, and withdraws the
    // mix from the device.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !oConverter.IsRunning(); }));
    EXPECT_EQ(oBackend.Count(), 0u);
}

} // namespace Tovarin::EngineCore::DevicesTest::SNDConverterThreadTests
