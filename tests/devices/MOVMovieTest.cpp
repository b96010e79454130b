#include "devices/MOVMovie.h"

#include "OggTheoraTestWriter.h"
#include "OpenALTestOutput.h"
#include "RecordedTextures.h"
#include "devices/MOVPlayer.h"
#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "devices/sound/AudioBackend_OpenAL.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "tests/TempFolder.h"
#include "tests/graphics/resources/TextureTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest {

namespace {

using vantile::test::Rgb;
using vantile::test::TheoraMovieSpec;

// A sound back end that takes every movie and, at each device update, the
// movie's waiting sound block, as a real back end's stream servicing does.
class MovieSoundBackend : public AudioBackend_NULL
{
public:
    bool RegisterMovie(MOVMovie *movie) override
    {
        pMovie = movie;
        return true;
    }
    void UnregisterMovie(MOVMovie *movie) override
    {
        if (movie == pMovie)
            pMovie = nullptr;
    }
    void UpdateListener(Vector3 const *, Vector3 const *, Vector3 const *) override
    {
        if (pMovie == nullptr || !pMovie->IsDecodedAudioBufferReady())
            return;
        pMovie->LockDecodedAudioBuffer();
        Array<int16_t> const &block = pMovie->GetDecodedAudioBuffer();
        aSamples.insert(aSamples.end(), block.GetData(), block.GetData() + block.GetCount());
        pMovie->UnlockDecodedAudioBuffer();
        pMovie->ClearDecodedAudioBuffer();
        ++iBlocks;
    }

    MOVMovie *pMovie = nullptr;
    std::vector<int16_t> aSamples;
    int iBlocks = 0;
};

std::string Text(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

constexpr Rgb kFirstSecond{200, 60, 40};
constexpr Rgb kSecondSecond{40, 90, 190};

// A 2 s movie at 10 frames a second: one colour the first second, another
// the second.
TheoraMovieSpec TwoColourSpec(int width = 62, int height = 46)
{
    TheoraMovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colour = [](int frame) { return frame < 10 ? kFirstSecond : kSecondSecond; };
    return spec;
}

// The kernel with its device on the null back end, texture calls recorded,
// and a work folder; the movie thread is held so that the test steps it.
class MovieFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        StartRecordingTextures(*device);
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
    }
    void TearDown() override
    {
        for (MOVMovie *m : aMovies)
            m->Release();
        aMovies.clear();
        kernel->GetMoviePlayer()->GetPlayerThread().Resume();
        StopRecordingTextures();
        KernelFixture::TearDown();
    }

    std::string Put(std::string const &name, std::vector<uint8_t> const &bytes)
    {
        std::string const path = oFolder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    MOVMovie *Open(std::string const &name)
    {
        MOVMovie *movie = kernel->GetMoviePlayer()->OpenExternalMovie(String(name.c_str()));
        if (movie != nullptr)
            aMovies.push_back(movie);
        return movie;
    }

    // Parks the player thread so that the test's passes are the only ones.
    void HoldPlayerThread()
    {
        MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
        thread.SetWantPause();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (thread.IsRunning() && !thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Passes of `dt` seconds each, the renderer asking for the texture
    // after each, as the window thread does.
    void Step(MOVMovie *movie, float seconds, float dt = 0.02f)
    {
        MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            thread.RunOneFrame(dt);
            movie->GetTexture();
        }
    }

    TextureRecord const &Record(MOVMovie *movie) { return gTextures[movie->GetTexture()->GetDeviceHandle()]; }

    // The colour at a texel of the movie's texture, read in its format.
    static Rgb TexelAt(TextureRecord const &r, uint32_t x, uint32_t y)
    {
        uint32_t const size = GFXTexture::GetTexelSize(uint8_t(r.iFormat));
        unsigned char const *t = &r.aTexels[(size_t(y) * r.iWidth + x) * size];
        if (r.iFormat == GFXTexture::kFormatBGRA8)
            return {t[2], t[1], t[0]};
        return {t[0], t[1], t[2]};
    }
    static bool Near(Rgb a, Rgb b, int tolerance = 2)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }

    TestSupport::TempFolder oFolder;
    GFXDevice *device = nullptr;
    std::vector<MOVMovie *> aMovies;
};

} // namespace

// Each second's colour reaches the texture within 2 per channel, whatever
// the texture's byte order; only the picture's rectangle is uploaded, so
// the texels beyond it keep what the opening cleared.
TEST_F(MovieFixture, EachSecondShowsItsColourInBothByteOrders)
{
    Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    for (uint32_t format : {uint32_t(GFXTexture::kFormatRGBA8), uint32_t(GFXTexture::kFormatBGRA8)}) {
        SCOPED_TRACE(format);
        device->GetCaps().colorFormat32 = format;
        MOVMovie *movie = Open("clip.ogg");
        ASSERT_NE(movie, nullptr);
        HoldPlayerThread();
        EXPECT_EQ(movie->GetWidth(), 62u);
        EXPECT_EQ(movie->GetHeight(), 46u);
        ASSERT_NE(movie->GetTexture(), nullptr);
        TextureRecord const &record = Record(movie);
        EXPECT_EQ(record.iWidth, 64u);
        EXPECT_EQ(record.iHeight, 64u);
        EXPECT_EQ(record.iFormat, format);

        struct Check
        {
            float fUntil;
            Rgb oColour;
        };
        Check const checks[] = {
            {0.5f, kFirstSecond}, {0.9f, kFirstSecond}, {1.5f, kSecondSecond}, {1.9f, kSecondSecond}};
        float at = 0.0f;
        for (Check const &c : checks) {
            Step(movie, c.fUntil - at);
            at = c.fUntil;
            TextureRecord const &r = Record(movie);
            for (auto [x, y] : {std::pair{0u, 0u}, std::pair{61u, 45u}, std::pair{30u, 20u}})
                EXPECT_TRUE(Near(TexelAt(r, x, y), c.oColour))
                    << at << " s at " << x << "," << y << ": " << Text(TexelAt(r, x, y));
            EXPECT_EQ(r.iLastUploadWidth, 62u);
            EXPECT_EQ(r.iLastUploadHeight, 46u);
            // Beyond the picture: cleared to black, opaque.
            EXPECT_TRUE(Near(TexelAt(r, 62, 10), Rgb{0, 0, 0}, 0));
            EXPECT_TRUE(Near(TexelAt(r, 10, 50), Rgb{0, 0, 0}, 0));
        }
        movie->Release();
        aMovies.clear();
    }
}

TEST_F(MovieFixture, AnOddPictureWidthLeavesTheLastColumnCleared)
{
    Put("odd.ogg", vantile::test::EncodeMovie(TwoColourSpec(61, 45)));
    MOVMovie *movie = Open("odd.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    ASSERT_NE(movie->GetTexture(), nullptr);
    Step(movie, 0.5f);
    TextureRecord const &r = Record(movie);
    EXPECT_TRUE(Near(TexelAt(r, 59, 10), kFirstSecond)) << Text(TexelAt(r, 59, 10));
    EXPECT_TRUE(Near(TexelAt(r, 60, 10), Rgb{0, 0, 0}, 0)) << Text(TexelAt(r, 60, 10));
}

// Pause holds the cursor and the picture; play continues from there. Stop
// rewinds at the next texture request: play then starts from frame one.
TEST_F(MovieFixture, PauseContinuesAndStopRestartsFromTheFirstFrame)
{
    Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    MOVMovie *movie = Open("clip.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    movie->GetTexture();
    Step(movie, 1.4f);
    EXPECT_TRUE(Near(TexelAt(Record(movie), 5, 5), kSecondSecond));
    float const cursor = movie->GetPlaybackCursorInSeconds();
    EXPECT_GT(cursor, 1.2f);

    movie->Pause();
    Step(movie, 1.0f);
    EXPECT_FLOAT_EQ(movie->GetPlaybackCursorInSeconds(), cursor);
    movie->Play();
    Step(movie, 0.2f);
    EXPECT_GT(movie->GetPlaybackCursorInSeconds(), cursor);
    EXPECT_TRUE(Near(TexelAt(Record(movie), 5, 5), kSecondSecond));

    movie->Stop();
    movie->GetTexture();
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kFlagStopRequested, 0u);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kFlagPaused, 0u);
    EXPECT_TRUE(Near(TexelAt(Record(movie), 5, 5), Rgb{0, 0, 0}, 0)) << "the picture is cleared";
    movie->Play();
    Step(movie, 0.3f);
    EXPECT_LT(movie->GetPlaybackCursorInSeconds(), 0.5f);
    EXPECT_TRUE(Near(TexelAt(Record(movie), 5, 5), kFirstSecond)) << Text(TexelAt(Record(movie), 5, 5));
}

// Progress follows the bytes read: below 1 until the data ends, 1 at the
// end, where the movie pauses itself.
TEST_F(MovieFixture, ProgressReachesOneOnlyAtTheEnd)
{
    Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    MOVMovie *movie = Open("clip.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    movie->GetTexture();
    float last = movie->GetPlaybackProgress();
    for (int i = 0; i < 9; ++i) {
        Step(movie, 0.2f);
        float const now = movie->GetPlaybackProgress();
        EXPECT_GE(now, last);
        EXPECT_LT(now, 1.0f) << i;
        last = now;
    }
    EXPECT_GT(last, 0.3f);
    // The end comes once the file thread has seen the whole file.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (movie->GetPlaybackProgress() < 1.0f && std::chrono::steady_clock::now() < deadline)
        Step(movie, 0.1f);
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kFlagPaused, 0u);
}

TEST_F(MovieFixture, AnEmptyFileLeavesTheOpenPendingUntilItsDataArrives)
{
    Put("late.ogg", {});
    MOVMovie *movie = Open("late.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    EXPECT_NE(movie->GetFlags() & MOVMovie::kFlagOpenPending, 0u);
    EXPECT_EQ(movie->GetTexture(), nullptr);
    Put("late.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    // Every texture request retries; the file thread brings the bytes.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (movie->GetTexture() == nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(movie->GetTexture(), nullptr);
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kFlagOpenPending, 0u);
    EXPECT_EQ(movie->GetWidth(), 62u);
}

TEST_F(MovieFixture, APictureLargerThanTheDevicesTexturesIsRefusedBeforeAnyTexture)
{
    Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    device->GetCaps().maxTextureSize = 32;
    EXPECT_EQ(Open("clip.ogg"), nullptr);
    EXPECT_TRUE(gTextures.empty());
    EXPECT_EQ(CountLines('W', 3, "Error while opening movie 'clip.ogg'"), 1);
}

TEST_F(MovieFixture, ExternalPathsStayWhereTheyAreAsked)
{
    std::string const clip = Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    Put("upper.OGG", vantile::test::EncodeMovie(TwoColourSpec()));
    struct Case
    {
        std::string sPath;
        bool bOpens;
        std::string sExternalName;
        char const *sWarning;
    };
    std::string const work = oFolder.Path() + "/";
    Case const cases[] = {
        {"clip.ogg", true, work + "clip.ogg", nullptr},
        {"file://" + work + "upper.OGG", true, work + "upper.OGG", nullptr},
        {"../clip.ogg", false, "", "Error while opening movie '../clip.ogg' : the path leaves its folder."},
        {"sub/../../clip.ogg", false, "",
         "Error while opening movie 'sub/../../clip.ogg' : the path leaves its folder."},
        {"movie.avi", false, "", "Error while opening movie 'movie.avi' : unsupported file extension."},
        {"noext", false, "", nullptr},
        {"a.og", false, "", nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sPath);
        Lines().clear();
        MOVMovie *movie = nullptr;
        ASSERT_TRUE(MOVMovie::Create(&movie));
        aMovies.push_back(movie);
        EXPECT_EQ(movie->LoadExternal(String(c.sPath.c_str())), c.bOpens);
        EXPECT_EQ(std::string(movie->GetExternalFileName().GetBuffer()), c.sExternalName);
        if (c.bOpens) {
            EXPECT_EQ(movie->GetWidth(), 62u);
        }
        size_t warnings = 0;
        for (auto const &line : Lines())
            warnings += line.level == 'W' ? 1 : 0;
        EXPECT_EQ(warnings, c.sWarning != nullptr ? 1u : 0u);
        if (c.sWarning != nullptr) {
            EXPECT_EQ(CountLines('W', 3, c.sWarning), 1);
        }
    }
}

TEST(MovieSamples, DecodedValuesBecomeSixteenBitSamples)
{
    struct Case
    {
        float fValue;
        int iSample;
    };
    Case const cases[] = {{1.5f, 32767},   {-1.5f, -32767}, {0.5f, 16384},     {1.0f, 32767},
                          {-1.0f, -32767}, {0.0f, 0},       {std::nanf(""), 0}};
    for (Case const &c : cases)
        EXPECT_EQ(MOVMovie::ToSample(c.fValue), c.iSample) << c.fValue;
}

TEST(MovieTextures, EachSideIsThePowerOfTwoAtOrAboveThePicture)
{
    EXPECT_EQ(MOVMovie::GetTextureSize(640), 1024u);
    EXPECT_EQ(MOVMovie::GetTextureSize(360), 512u);
    EXPECT_EQ(MOVMovie::GetTextureSize(512), 512u);
    EXPECT_EQ(MOVMovie::GetTextureSize(256), 256u);
    EXPECT_EQ(MOVMovie::GetTextureSize(62), 64u);
    EXPECT_EQ(MOVMovie::GetTextureSize(1), 1u);
}

// The colour key: pixels whose every channel lies within the tolerance of
// the key's get alpha 0, the others 255. Grey (Y, U, V all 128) converts to
// exactly 128, 128, 128: every offset is (128 x factor - 128 x factor) >> 16.
TEST(MovieColourKey, PixelsNearTheKeyBecomeTransparent)
{
    struct Case
    {
        Rgb oPixel;
        bool bGrey;
        uint32_t iKey;
        uint8_t iAlpha;
    };
    Case const cases[] = {
        {{30, 220, 35}, false, 0x00FF0028u, 0},    {{50, 220, 35}, false, 0x00FF0028u, 255},
        {{128, 128, 128}, true, 0x80808000u, 0},   {{128, 128, 128}, true, 0x81808000u, 255},
        {{128, 128, 128}, true, 0x80807F00u, 255}, {{128, 128, 128}, true, 0x7F7F7F01u, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(Text(c.oPixel) + " key " + std::to_string(c.iKey));
        // Two pixels sharing one chroma sample.
        uint8_t y = 128, u = 128, v = 128;
        if (!c.bGrey)
            vantile::test::RgbToYuv(c.oPixel, y, u, v);
        unsigned char const luma[2] = {y, y};
        MOVMovie::Picture picture{luma, &u, &v, 2, 1, 1, 1, 1};
        unsigned char out[8] = {};
        MOVMovie::ConvertPicture(picture, 2, 1, GFXTexture::kFormatRGBA8, 4, out, 8, true, c.iKey);
        // The conversion rounds by a unit at most; the cases that are not
        // grey sit farther than that from the range's edges.
        EXPECT_EQ(out[3], c.iAlpha) << int(out[0]) << "," << int(out[1]) << "," << int(out[2]);
        EXPECT_EQ(out[7], c.iAlpha);
    }
    // Formats with the alpha first keep it in their first byte.
    uint8_t y = 128, u = 128, v = 128;
    unsigned char const luma[2] = {y, y};
    MOVMovie::Picture picture{luma, &u, &v, 2, 1, 1, 1, 1};
    unsigned char out[8] = {};
    MOVMovie::ConvertPicture(picture, 2, 1, GFXTexture::kFormatARGB8, 4, out, 8, true, 0x80808000u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[1], 128);
}

// The integer conversion against the colours it must give back, for the
// byte orders of the texture formats.
TEST(MovieColourKey, ByteOrderFollowsTheTextureFormat)
{
    uint8_t y, u, v;
    vantile::test::RgbToYuv(Rgb{200, 60, 40}, y, u, v);
    unsigned char const luma[2] = {y, y};
    MOVMovie::Picture picture{luma, &u, &v, 2, 1, 1, 1, 1};
    struct Case
    {
        uint8_t iFormat;
        uint8_t iTexel;
        int aOrder[3]; // where red, green and blue land
    };
    Case const cases[] = {{GFXTexture::kFormatRGBA8, 4, {0, 1, 2}}, {GFXTexture::kFormatBGRA8, 4, {2, 1, 0}},
                          {GFXTexture::kFormatBGR8, 3, {2, 1, 0}},  {GFXTexture::kFormatRGB8, 3, {0, 1, 2}},
                          {GFXTexture::kFormatARGB8, 4, {1, 2, 3}}, {GFXTexture::kFormatABGR8, 4, {3, 2, 1}}};
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.iFormat));
        unsigned char out[8];
        std::fill(out, out + 8, 0x77);
        MOVMovie::ConvertPicture(picture, 2, 1, c.iFormat, c.iTexel, out, 8, false, 0);
        EXPECT_NEAR(out[c.aOrder[0]], 200, 2);
        EXPECT_NEAR(out[c.aOrder[1]], 60, 2);
        EXPECT_NEAR(out[c.aOrder[2]], 40, 2);
        if (c.iTexel == 4) {
            int const alpha = 6 - c.aOrder[0] - c.aOrder[1] - c.aOrder[2];
            EXPECT_EQ(out[alpha], 0x77) << "no alpha is written without a key";
        }
    }
}

// Decoded sound reaches the sound device in blocks of 16-bit samples that
// follow the encoded sine.
TEST_F(MovieFixture, SoundReachesTheSoundDeviceInSixteenBitBlocks)
{
    Put("sound.ogg", vantile::test::EncodeMovie(TwoColourSpec(), 22050, 1, 441.0));
    MovieSoundBackend backend;
    SNDDevice *sound = kernel->GetSNDDevice();
    ASSERT_TRUE(sound->UseAudioBackend(&backend, SNDDevice::kDriverNULL));
    ASSERT_TRUE(sound->Init());
    MOVMovie *movie = Open("sound.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    EXPECT_TRUE(movie->HasVorbisAudioData());
    EXPECT_EQ(movie->GetAudioChannelCount(), 1);
    EXPECT_EQ(movie->GetAudioFrequency(), 22050);
    EXPECT_EQ(backend.pMovie, movie);
    movie->GetTexture();
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    for (int i = 0; i < 50; ++i) {
        thread.RunOneFrame(0.02f);
        movie->GetTexture();
        sound->Update(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    }
    EXPECT_GE(backend.iBlocks, 5);
    // About one second of sound was taken, as 16-bit samples of a sine of
    // amplitude one half.
    EXPECT_GT(backend.aSamples.size(), 22050u * 3 / 4);
    EXPECT_LT(backend.aSamples.size(), 22050u * 3 / 2);
    int peak = 0;
    for (int16_t s : backend.aSamples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 16384, 2500);
    movie->Release();
    aMovies.clear();
    EXPECT_EQ(backend.pMovie, nullptr);
    sound->Shutdown();
    sound->UseAudioBackend(nullptr, SNDDevice::kDriverNULL);
}

// On the OpenAL back end a movie's sound plays on its own stream: each
// block the movie decodes fills one buffer of the queue, the queued time is
// the queue's bytes over the movie's byte rate, and the mix carries the
// movie's 1 kHz tone.
TEST_F(MovieFixture, OnOpenALAMoviesSoundIsHeardInTheMix)
{
    vantile::test::OpenALWaveOutput::Get().RestoreFolder();
    Put("tone.ogg", vantile::test::EncodeMovie(TwoColourSpec(), 22050, 1, 1000.0));
    SNDDevice *sound = kernel->GetSNDDevice();
    ASSERT_TRUE(sound->Init());
    ASSERT_EQ(sound->GetDriver(), SNDDevice::kDriverOpenAL);
    MOVMovie *movie = Open("tone.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    AudioBackend_OpenAL::Stream const *stream = AudioBackend_OpenAL::GetInstance().GetStream(1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->pMovie, movie);

    movie->GetTexture();
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    Vector3 const zero(0, 0, 0), forward(0, 0, -1), up(0, 1, 0);
    for (int i = 0; i < 50; ++i) {
        thread.RunOneFrame(0.02f);
        movie->GetTexture();
        sound->Update(zero, forward, up);
    }
    ASSERT_GT(stream->iQueuedCount, 0);
    // Each buffer counts as 16384 bytes: at 22050 Hz mono, 16-bit, that is
    // 16384 / 44100 s a buffer.
    EXPECT_FLOAT_EQ(sound->GetMovieQueuedTime(movie), float(stream->iQueuedCount) * 16384.0f / 44100.0f);
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < end) {
        sound->Update(zero, forward, up);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    movie->Release();
    aMovies.clear();
    EXPECT_EQ(AudioBackend_OpenAL::GetInstance().GetStream(1), nullptr);
    sound->Shutdown();

    vantile::test::WaveSamples const mix =
        vantile::test::ReadWave(vantile::test::OpenALWaveOutput::Get().MixPath());
    size_t const start = vantile::test::FirstLoud(mix.samples, 0.05);
    size_t const window = size_t(mix.rate) / 10; // 10 Hz bins
    ASSERT_GE(mix.samples.size(), start + window * 2);
    double peakHz = 0.0;
    double peak = 0.0;
    for (double hz = 100.0; hz <= 5000.0; hz += 10.0) {
        double const magnitude =
            vantile::test::Magnitude(mix.samples, start + window / 2, window, hz, mix.rate);
        if (magnitude > peak) {
            peak = magnitude;
            peakHz = hz;
        }
    }
    EXPECT_DOUBLE_EQ(peakHz, 1000.0);
    EXPECT_GT(peak, 0.2);
}

// What a movie's stream queues on OpenAL: stereo sound like mono, nothing
// from a paused movie even with a block waiting, and nothing but a warning
// from sound of more than two channels.
TEST_F(MovieFixture, OnOpenALChannelsAndPauseDecideWhatIsQueued)
{
    vantile::test::OpenALWaveOutput::Get().RestoreFolder();
    SNDDevice *sound = kernel->GetSNDDevice();
    ASSERT_TRUE(sound->Init());
    ASSERT_EQ(sound->GetDriver(), SNDDevice::kDriverOpenAL);
    Vector3 const zero(0, 0, 0), forward(0, 0, -1), up(0, 1, 0);
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    struct Case
    {
        char const *sName;
        int iChannels;
        bool bPaused;
        bool bQueued;
        int iWarnings;
    } const cases[] = {
        {"stereo", 2, false, true, 0},
        {"paused", 1, true, false, 0},
        {"three channels", 3, false, false, 1},
    };
    char const *const warning = "Too many audio channels (1 or 2 supported)";
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        std::string const name =
            std::string("sound") + std::to_string(c.iChannels) + (c.bPaused ? "p" : "") + ".ogg";
        Put(name, vantile::test::EncodeMovie(TwoColourSpec(), 22050, c.iChannels, 1000.0));
        MOVMovie *movie = Open(name);
        ASSERT_NE(movie, nullptr);
        HoldPlayerThread();
        AudioBackend_OpenAL::Stream const *stream = AudioBackend_OpenAL::GetInstance().GetStream(1);
        ASSERT_NE(stream, nullptr);
        movie->GetTexture();
        for (int i = 0; i < 10; ++i) {
            thread.RunOneFrame(0.02f);
            movie->GetTexture();
        }
        ASSERT_TRUE(movie->IsDecodedAudioBufferReady());
        if (c.bPaused)
            movie->Pause();
        int const before = CountLines('W', LogCategory::kNone, warning);
        sound->Update(zero, forward, up);
        EXPECT_EQ(stream->iQueuedCount > 0, c.bQueued);
        EXPECT_EQ(CountLines('W', LogCategory::kNone, warning) - before, c.iWarnings);
        movie->Release();
        aMovies.clear();
    }
    sound->Shutdown();
}

// The player thread runs by itself once a movie is registered, and ends
// once none is left.
TEST_F(MovieFixture, ThePlayerThreadRunsWhileMoviesAreRegistered)
{
    Put("clip.ogg", vantile::test::EncodeMovie(TwoColourSpec()));
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    MOVMovie *movie = Open("clip.ogg");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(thread.IsRunning());
    movie->GetTexture();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (movie->GetPlaybackCursorInSeconds() < 0.3f && std::chrono::steady_clock::now() < deadline) {
        movie->GetTexture();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(movie->GetPlaybackCursorInSeconds(), 0.3f);
    movie->Release();
    aMovies.clear();
    while (thread.IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(thread.IsRunning());
    // A new registration starts it again.
    EXPECT_NE(Open("clip.ogg"), nullptr);
    EXPECT_TRUE(thread.IsRunning());
}

} // namespace Tovarin::EngineCore::DevicesTest

namespace Tovarin::EngineCore::DevicesTest {

namespace {

// A download in progress: the client's cache names its local copy, which
// the test writes piece by piece, and reports how far the download is.
struct GrowingDownload
{
    std::string sLocalCopy;
    uint32_t iTotal = 0;
    // Read by the file thread through Open.
    std::atomic<uint32_t> iWritten{0};

    static bool Open(String &path, Buffer *, float *progress, uint32_t &, uint32_t &size, void *owner)
    {
        auto *download = static_cast<GrowingDownload *>(owner);
        if (!path.EndsBy("stream.ogg") && path != String(download->sLocalCopy.c_str()))
            return false;
        path = download->sLocalCopy.c_str();
        *progress = std::max(0.01f, float(download->iWritten.load()) / float(download->iTotal));
        size = download->iTotal;
        return true;
    }
    void Write(std::vector<uint8_t> const &bytes, uint32_t upTo)
    {
        uint32_t const from = iWritten.load();
        std::ofstream(sLocalCopy, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<char const *>(bytes.data()) + from, std::streamsize(upTo - from));
        iWritten.store(upTo);
    }
};

} // namespace

// Bytes arriving a piece at a time: the movie opens once its headers are
// there, starves into buffering when the data runs out while the download
// goes on, never reports the end before the data ends, and plays to its end
// once the rest has come.
TEST_F(MovieFixture, AStreamedDownloadBuffersWhenItStarvesAndEndsWithItsData)
{
    TheoraMovieSpec spec = TwoColourSpec(320, 240);
    spec.luma = [](int frame, int x, int y) { return uint8_t((x * 3 + y * 5 + frame * 17) & 0xFF); };
    std::vector<uint8_t> const bytes = vantile::test::EncodeMovie(spec);
    ASSERT_GT(bytes.size(), 40000u);
    GrowingDownload download;
    download.sLocalCopy = oFolder.Path() + "/cache_copy.bin";
    download.iTotal = uint32_t(bytes.size());
    download.Write(bytes, download.iTotal * 3 / 10);
    File::SetOpenCacheFileCallback(GrowingDownload::Open, &download);

    MOVMovie *movie = Open("stream.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    EXPECT_EQ(movie->GetWidth(), 320u);
    ASSERT_NE(movie->GetTexture(), nullptr);
    bool buffered = false;
    for (int i = 0; i < 100 && !buffered; ++i) {
        Step(movie, 0.1f);
        buffered = (movie->GetFlags() & MOVMovie::kFlagBuffering) != 0;
        EXPECT_LT(movie->GetPlaybackProgress(), 1.0f);
    }
    EXPECT_TRUE(buffered) << "the data ran out while the download goes on";
    float const waiting = movie->GetPlaybackCursorInSeconds();
    EXPECT_LT(waiting, 2.0f);

    download.Write(bytes, download.iTotal);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (movie->GetPlaybackProgress() < 1.0f && std::chrono::steady_clock::now() < deadline) {
        Step(movie, 0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_GT(movie->GetPlaybackCursorInSeconds(), waiting);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kFlagPaused, 0u);
    movie->Release();
    aMovies.clear();
    File::SetOpenCacheFileCallback(nullptr, nullptr);
}

// A streamed file's buffer holds at most the file manager's stream size:
// the movie drops what it has read once it passes a quarter of it, or the
// file thread would find no room and the movie would never end.
TEST_F(MovieFixture, AStreamLongerThanTheStreamBufferPlaysToItsEnd)
{
    TheoraMovieSpec spec = TwoColourSpec(320, 240);
    spec.luma = [](int frame, int x, int y) { return uint8_t((x * 3 + y * 5 + frame * 17) & 0xFF); };
    std::vector<uint8_t> const bytes = vantile::test::EncodeMovie(spec);
    kernel->GetFileManager()->SetMaxStreamSize(24576);
    ASSERT_GT(bytes.size(), 3u * 24576u / 2u);
    Put("long.ogg", bytes);
    MOVMovie *movie = Open("long.ogg");
    ASSERT_NE(movie, nullptr);
    HoldPlayerThread();
    movie->GetTexture();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (movie->GetPlaybackProgress() < 1.0f && std::chrono::steady_clock::now() < deadline) {
        Step(movie, 0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_GT(movie->GetPlaybackCursorInSeconds(), 1.5f);
}

} // namespace Tovarin::EngineCore::DevicesTest
