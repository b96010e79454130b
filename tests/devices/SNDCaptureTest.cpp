#include "devices/FFTransform.h"
#include "devices/SNDDevice.h"

#include "CaptureTestSource.h"
#include "LogLineRecorder.h"
#include "TempFolder.h"
#include "VoiceTestSupport.h"
#include "WaitFor.h"
#include "devices/SNDConverterThread.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::SNDCaptureTests {

namespace {

using vantile::test::PCMBytes;
using vantile::test::ReadADPCM;
using vantile::test::Tone;

using CaptureSource = vantile::test::CaptureTestSource;

class SoundCaptureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oDevice.UseAudioBackend(&oSource, SNDDevice::kDriverNULL));
        ASSERT_TRUE(oDevice.Init());
    }
    void TearDown() override { oDevice.Shutdown(); }

    void Capture(std::string const &block) { oSource.Capture(&oDevice, block); }
    unsigned LoudestLevel() const
    {
        unsigned best = 0;
        for (unsigned k = 1; k < oDevice.GetAudioCaptureSpectrumLevelCount(); ++k)
            if (oDevice.GetAudioCaptureSpectrumLevelAt(k) > oDevice.GetAudioCaptureSpectrumLevelAt(best))
                best = k;
        return best;
    }

    CaptureSource oSource;
    SNDDevice oDevice;
};

// Cached files the kernel was asked to create.
struct CacheCall
{
    std::string name;
    std::string content;
};
std::vector<CacheCall> gCacheCalls;

bool RecordCacheFile(String const &name, Buffer const &content, void *)
{
    gCacheCalls.push_back({name.GetBuffer(), std::string(reinterpret_cast<char const *>(content.GetData()),
                                                         content.GetDataSize())});
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Capture settings and activity

TEST_F(SoundCaptureFixture, CaptureFrequenciesAreRoundedDownToTheSupportedOnes)
{
    struct Case
    {
        unsigned asked;
        unsigned stored;
    };
    Case const cases[] = {{7999, 5000},   {8000, 8000},   {50000, 44100}, {44100, 44100},
                          {22049, 11025}, {22050, 22050}, {0, 5000},      {11025, 11025}};
    for (Case const &c : cases) {
        oDevice.SetAudioCaptureFrequency(c.asked);
        EXPECT_EQ(oDevice.GetAudioCaptureFrequency(), c.stored) << c.asked;
    }
    EXPECT_TRUE(oDevice.EnableAudioCapture(true));
    EXPECT_TRUE(oSource.bEnabled);
    // Turning capture off ends a recording first.
    ASSERT_TRUE(oDevice.StartRecordingAsStream());
    EXPECT_TRUE(oDevice.EnableAudioCapture(false));
    EXPECT_FALSE(oDevice.IsRecording());
    EXPECT_FALSE(oSource.bEnabled);
    oDevice.Shutdown();
    oDevice.SetAudioCaptureFrequency(44100);
    EXPECT_EQ(oDevice.GetAudioCaptureFrequency(), 11025u);
    EXPECT_FALSE(oDevice.EnableAudioCapture(true));
}

TEST_F(SoundCaptureFixture, ActivityIsThePeakOfTheLastBlock)
{
    Capture(PCMBytes({100, -16384, 300}));
    EXPECT_FLOAT_EQ(oDevice.GetAudioCaptureActivityLevel(), 0.5f);
    Capture(PCMBytes({-32768, 0}));
    EXPECT_FLOAT_EQ(oDevice.GetAudioCaptureActivityLevel(), 1.0f);
    Capture(PCMBytes({0, 0}));
    EXPECT_FLOAT_EQ(oDevice.GetAudioCaptureActivityLevel(), 0.0f);
}

// ---------------------------------------------------------------------------
// Spectrum

TEST_F(SoundCaptureFixture, AToneLightsTheLevelOfItsBin)
{
    EXPECT_FALSE(oDevice.IsAudioCaptureSpectrumAnalyzerEnabled());
    ASSERT_TRUE(oDevice.EnableAudioCaptureSpectrumAnalyzer(true));
    EXPECT_TRUE(oDevice.EnableAudioCaptureSpectrumAnalyzer(true));
    ASSERT_EQ(oDevice.GetAudioCaptureSpectrumLevelCount(), 256u);

    // Bin 100 of a 1024-point transform; with 256 levels each level takes
    // 2 bins after the first 2, so bins 100 and 101 are level 49. The
    // magnitude of a full-period tone of amplitude A reads A, and the
    // level is A / 255. The phase does not matter.
    double const frequency = 100.0 * 11025.0 / 1024.0;
    for (double phase : {0.0, M_PI / 2, 1.0}) {
        Capture(PCMBytes(Tone(frequency, 11025, 3000, 10000.0, phase)));
        EXPECT_EQ(LoudestLevel(), 49u) << phase;
        EXPECT_NEAR(oDevice.GetAudioCaptureSpectrumLevelAt(49), 10000.0 / 255.0, 0.5) << phase;
        EXPECT_LT(oDevice.GetAudioCaptureSpectrumLevelAt(10), 0.5);
    }

    // 700 samples are analysed over 512: bins of twice the width, one bin
    // per level after the first, so the same tone (bin 50) is level 49.
    Capture(PCMBytes(Tone(frequency, 11025, 700, 10000.0)));
    EXPECT_EQ(LoudestLevel(), 49u);

    // A block of 254 bytes updates the activity only.
    Capture(PCMBytes(Tone(3000.0, 11025, 127, 20000.0)));
    EXPECT_GT(oDevice.GetAudioCaptureActivityLevel(), 0.6f);
    EXPECT_EQ(LoudestLevel(), 49u);

    // Fewer levels: 16 levels over 512 bins are groups of 31 bins; bin 100
    // is in the fourth group, level 2. Indexes past the count read 0.
    oDevice.SetAudioCaptureSpectrumLevelCount(16);
    Capture(PCMBytes(Tone(frequency, 11025, 1024, 10000.0)));
    EXPECT_EQ(LoudestLevel(), 2u);
    EXPECT_EQ(oDevice.GetAudioCaptureSpectrumLevelAt(16), 0.0f);
    EXPECT_EQ(oDevice.GetAudioCaptureSpectrumLevelAt(200), 0.0f);
    oDevice.SetAudioCaptureSpectrumLevelCount(1000);
    EXPECT_EQ(oDevice.GetAudioCaptureSpectrumLevelCount(), 256u);

    EXPECT_TRUE(oDevice.EnableAudioCaptureSpectrumAnalyzer(false));
    EXPECT_FALSE(oDevice.IsAudioCaptureSpectrumAnalyzerEnabled());
}

// The edges of the binning: with 16 levels over 512 bins (groups of 31) the
// last 16 bins are a group left open, which still gives level 15; a block
// analysed over fewer bins reads only its own bins, and silence reads 0.
TEST_F(SoundCaptureFixture, TheLastOpenGroupIsALevelAndSilenceReadsZero)
{
    ASSERT_TRUE(oDevice.EnableAudioCaptureSpectrumAnalyzer(true));
    oDevice.SetAudioCaptureSpectrumLevelCount(16);
    Capture(PCMBytes(Tone(500.0 * 11025.0 / 1024.0, 11025, 1024, 10000.0)));
    EXPECT_EQ(LoudestLevel(), 15u);
    EXPECT_NEAR(oDevice.GetAudioCaptureSpectrumLevelAt(15), 10000.0 / 255.0, 0.5);

    // Bin 256 of 1024 is just past the 256 bins of a 512-point transform.
    Capture(PCMBytes(Tone(256.0 * 11025.0 / 1024.0, 11025, 1024, 10000.0)));
    Capture(std::string(2 * 700, '\0'));
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(oDevice.GetAudioCaptureSpectrumLevelAt(k), 0.0f) << k;
}

TEST(FFTransform, MatchesAPlainDFT)
{
    FFTransform transform;
    ASSERT_TRUE(transform.Init(11025, 2048));
    for (int n : {2, 16, 256, 2048}) {
        std::vector<int16_t> samples(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            samples[size_t(i)] = int16_t(8000 * std::sin(0.37 * i) + 3000 * std::cos(2.1 * i) + 500);
        std::string const bytes = PCMBytes(samples);
        for (bool realPart : {true, false}) {
            FFTSampleIter iter;
            iter.pData = reinterpret_cast<unsigned char const *>(bytes.data());
            iter.iSize = int32_t(bytes.size());
            iter.iBytesPerSample = 2;
            ASSERT_TRUE(transform.fftTransformMag(iter, realPart));
            for (int m = 0; m < n / 2; ++m) {
                std::complex<double> x;
                for (int k = 0; k < n; ++k)
                    x += double(samples[size_t(k)]) * std::polar(1.0, -2.0 * M_PI * k * m / n);
                double const expected =
                    realPart ? x.real() * 2.0 / n : std::abs(x) * (m == 0 ? 1.0 : 2.0) / n;
                // The fast square root is good to about 0.2 %.
                EXPECT_NEAR(transform.GetOutput()[m], expected, 2.0 + 0.003 * std::abs(expected))
                    << n << " " << m << " " << realPart;
            }
        }
    }
    // More frames than the transform holds, or a count it cannot split.
    std::string const big(2 * 4096, '\x01');
    FFTSampleIter iter;
    iter.pData = reinterpret_cast<unsigned char const *>(big.data());
    iter.iSize = 4096 * 2;
    iter.iBytesPerSample = 2;
    EXPECT_FALSE(transform.fftTransformMag(iter, true));
    iter.iSize = 2 * 1000;
    EXPECT_FALSE(transform.fftTransformMag(iter, true));
    FFTransform empty;
    iter.iSize = 2 * 16;
    EXPECT_FALSE(empty.fftTransformMag(iter, true));
}

TEST(FFTransform, TheIteratorReadsOneChannelOfAnInterleavedPair)
{
    std::string const bytes = PCMBytes({1, -2, 3, -4, 5, -6});
    FFTSampleIter iter;
    iter.pData = reinterpret_cast<unsigned char const *>(bytes.data());
    iter.iSize = int32_t(bytes.size());
    iter.iBytesPerSample = 2;
    iter.bInterleavedStereo = true;
    iter.iChannelSelector = 1;
    EXPECT_EQ(iter.GetFrameCount(), 3);
    EXPECT_EQ(iter.ReadNextSample(), -2.0f);
    EXPECT_EQ(iter.ReadNextSample(), -4.0f);
    iter.iChannelSelector = 0;
    EXPECT_EQ(iter.ReadNextSample(), 5.0f);
    // Past the data a read gives silence.
    EXPECT_EQ(iter.ReadNextSample(), 0.0f);
    std::string const bytes8 = "\x7f\x80";
    FFTSampleIter eight;
    eight.pData = reinterpret_cast<unsigned char const *>(bytes8.data());
    eight.iSize = 2;
    eight.iBytesPerSample = 1;
    EXPECT_EQ(eight.GetFrameCount(), 2);
    EXPECT_EQ(eight.ReadNextSample(), 127.0f);
    EXPECT_EQ(eight.ReadNextSample(), -128.0f);
    eight.iSize = 0;
    EXPECT_EQ(eight.GetFrameCount(), 0);
}

// ---------------------------------------------------------------------------
// Recording

TEST_F(SoundCaptureFixture, AMusicRecordingIsStoredAsNormalisedVorbisInTheCache)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->SetCacheCreateFileCallback(RecordCacheFile, nullptr);
    gCacheCalls.clear();

    EXPECT_FALSE(oDevice.StartRecordingAsMusic(String("../take1")));
    EXPECT_FALSE(oDevice.StartRecordingAsMusic(String("music/take1")));
    EXPECT_FALSE(oDevice.IsRecording());
    ASSERT_TRUE(oDevice.StartRecordingAsMusic(String("take1")));
    EXPECT_FALSE(oDevice.StartRecordingAsMusic(String("take2")));
    EXPECT_FALSE(oDevice.IsRecordingForStream());
    // Half a second of a quiet 440 Hz tone in captured blocks.
    std::vector<int16_t> const tone = Tone(440.0, 11025, 5512, 4000.0);
    for (size_t at = 0; at < tone.size(); at += 1000)
        Capture(PCMBytes(std::vector<int16_t>(tone.begin() + long(at),
                                              tone.begin() + long(std::min(at + 1000, tone.size())))));
    EXPECT_EQ(oDevice.GetRecordingBuffer().GetDataSize(), 5512u * 2);
    oDevice.StopRecording();
    EXPECT_FALSE(oDevice.IsRecording());
    kernel->SetCacheCreateFileCallback(nullptr, nullptr);

    ASSERT_EQ(gCacheCalls.size(), 1u);
    // The cache file's name; a kernel with a resource factory puts it in
    // the musics' folder.
    EXPECT_EQ(std::filesystem::path(gCacheCalls[0].name).filename(), "take1.mus");
    TestSupport::TempFolder folder;
    std::string const path = folder / "take1.ogg";
    std::ofstream(path, std::ios::binary) << gCacheCalls[0].content;
    OggVorbis_File file;
    ASSERT_EQ(ov_fopen(path.c_str(), &file), 0);
    vorbis_info const *info = ov_info(&file, -1);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, 11025);
    vorbis_comment const *comment = ov_comment(&file, -1);
    ASSERT_EQ(comment->comments, 1);
    EXPECT_STREQ(comment->user_comments[0], "ENCODER=Tavek/Ulvarn");
    std::vector<int16_t> decoded;
    char block[4096];
    int section = 0;
    for (long got; (got = ov_read(&file, block, sizeof block, 0, 2, 1, &section)) > 0;)
        for (long i = 0; i + 1 < got; i += 2)
            decoded.push_back(int16_t(uint16_t(uint8_t(block[i]) | (uint8_t(block[i + 1]) << 8))));
    ov_clear(&file);
    EXPECT_EQ(decoded.size(), tone.size());
    // Normalised: the quiet tone now reaches full scale.
    int peak = 0;
    for (int16_t s : decoded)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 28000);
}

TEST_F(SoundCaptureFixture, SilenceIsStoredAndAnEmptyRecordingIsNot)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->SetCacheCreateFileCallback(RecordCacheFile, nullptr);
    gCacheCalls.clear();
    ASSERT_TRUE(oDevice.StartRecordingAsMusic(String("empty")));
    oDevice.StopRecording();
    EXPECT_TRUE(gCacheCalls.empty());
    ASSERT_TRUE(oDevice.StartRecordingAsMusic(String("quiet")));
    Capture(std::string(4000, '\0'));
    oDevice.StopRecording();
    kernel->SetCacheCreateFileCallback(nullptr, nullptr);
    ASSERT_EQ(gCacheCalls.size(), 1u);
    EXPECT_EQ(std::filesystem::path(gCacheCalls[0].name).filename(), "quiet.mus");
    EXPECT_EQ(gCacheCalls[0].content.substr(0, 4), "OggS");
}

TEST_F(SoundCaptureFixture, AStreamRecordingIsEncodedForSending)
{
    oDevice.SetRecordingQuality(3.0f);
    EXPECT_EQ(oDevice.GetRecordingQuality(), 1.0f);
    ASSERT_TRUE(oDevice.StartRecordingAsStream());
    EXPECT_TRUE(oDevice.IsRecordingForStream());
    SNDStream *stream = oDevice.GetRecordingStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetAudioFrequency(), 11025);
    EXPECT_EQ(stream->GetAudioChannelCount(), 1);
    ASSERT_NE(oDevice.GetConverterThread(), nullptr);
    EXPECT_TRUE(oDevice.GetConverterThread()->IsStreamRegistered(stream));

    // Captured blocks reach the stream's input; the converter thread turns
    // them into ADPCM blocks, which the consumer takes under the lock.
    Capture(PCMBytes(Tone(1000.0, 11025, 2000, 10000.0)));
    std::string encoded;
    TestSupport::WaitFor([&] {
        oDevice.LockRecordingBuffer();
        Buffer const &output = oDevice.GetRecordingBuffer();
        encoded.assign(reinterpret_cast<char const *>(output.GetData()), output.GetDataSize());
        oDevice.ClearRecordingBuffer();
        oDevice.UnlockRecordingBuffer();
        return !encoded.empty();
    });
    ASSERT_FALSE(encoded.empty());
    auto const reading = ReadADPCM(encoded);
    EXPECT_TRUE(reading.bWellFormed);
    // 4000 bytes: the first 2048 make a piece, the rest waits for more.
    EXPECT_EQ(reading.samples.size(), 1024u);

    oDevice.StopRecording();
    EXPECT_FALSE(oDevice.IsRecordingForStream());
    EXPECT_FALSE(oDevice.GetConverterThread()->IsStreamRegistered(stream));
    EXPECT_TRUE(stream->WantStop());
}

} // namespace Tovarin::EngineCore::DevicesTest::SNDCaptureTests
