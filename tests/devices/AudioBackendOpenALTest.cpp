/*
 * Drives the sound device on OpenAL Soft's wave driver and checks the outcome in three places:
 * OpenAL's own source and buffer state, the back end's stream records, and the mix written to a
 * file. The fixture opens a device before each of its tests and shuts it down afterwards; a test
 * that listens to the mix shuts the device down itself first, because that completes the file.
 * Sounds land on sources 16 to 63, while the music and PCM streams played here use source 0. The
 * VAG decoder tests need no device and work on byte images alone.
 */
#include "devices/sound/AudioBackend_OpenAL.h"

#include "LogLineRecorder.h"
#include "OggVorbisTestWriter.h"
#include "OpenALTestOutput.h"
#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SNDStream.h"
#include "foundation/LogCategory.h"

#include <AL/al.h>
#include <AL/efx.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest {

namespace {

using TestSupport::LogLineRecorder;
using vantile::test::OpenALWaveOutput;

// OpenAL Soft reads its configuration at its first use in the process.
[[maybe_unused]] bool const gWaveOutputReady = (OpenALWaveOutput::Get(), true);

// Sample counts in these tests are fractions of this rate, 44100 Hz: kRate / 10 is 4410 samples,
// or 0.1 s.
constexpr int kRate = OpenALWaveOutput::kRate;

// Playback advances in real time, so tests sleep for it. A sleep can last longer than asked, which
// is why checks after one use bounds with room to spare.
void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Mono samples at the mix rate. The default amplitude is well above the 0.05 level that marks the
// start of sound in the mix; tests that only read source state pass 0.01 instead.
std::vector<int16_t> Sine(double hz, double seconds, double amplitude = 0.5)
{
    return vantile::test::SineWave(hz, seconds, kRate, 1, amplitude);
}

// Returns copies in the order they were logged, so the result stays usable after the recorder is
// cleared or stopped.
std::vector<std::string> LinesOf(int category)
{
    std::vector<std::string> texts;
    for (auto const &line : LogLineRecorder::Lines())
        if (line.category == category)
            texts.push_back(line.text);
    return texts;
}

// A complete Ogg Vorbis file image in memory, holding a 440 Hz tone; the stream tests open music
// from such bytes.
std::vector<uint8_t> OggMusic(double seconds, int channels)
{
    return vantile::test::EncodeOggVorbis(vantile::test::SineWave(440.0, seconds, kRate, channels), channels,
                                          kRate);
}

// A device opened on OpenAL Soft's wave driver.
class OpenALBackend : public ::testing::Test
{
protected:
    // The order matters: the output folder must exist before the device opens, or the player falls
    // back to its null back end, and the recorder must run before Init so that the opening lines
    // are caught.
    void SetUp() override
    {
        OpenALWaveOutput::Get().RestoreFolder();
        LogLineRecorder::Start();
        ASSERT_TRUE(oDevice.Init());
        ASSERT_EQ(oDevice.GetDriver(), SNDDevice::kDriverOpenAL);
    }

    // The device goes first, so the sounds outlive anything still playing them. A test that read
    // the mix has already shut the device down, which makes this a second shutdown.
    void TearDown() override
    {
        oDevice.Shutdown();
        LogLineRecorder::Stop();
        for (SNDSound *sound : aSounds)
            sound->Release();
    }

    // The back end is one shared instance, whichever device opened it, so state left by one test
    // would be visible to the next.
    AudioBackend_OpenAL &Backend() { return AudioBackend_OpenAL::GetInstance(); }

    // Loads raw 16-bit mono samples, hence two bytes for each, and wraps them in a sound that
    // tear-down releases. The length has to match the data because a start progress is taken as a
    // share of it: 88200 samples give 88200 / 44100 = 2 s.
    SNDSound *Sound(std::vector<int16_t> const &pcm)
    {
        unsigned id = 0;
        EXPECT_TRUE(oDevice.SampleLoad(id, "pcm", reinterpret_cast<char const *>(pcm.data()),
                                       unsigned(pcm.size() * 2), true, 1, kRate));
        SNDSound *sound = nullptr;
        EXPECT_TRUE(SNDSound::Create(&sound));
        sound->SetSampleID(id);
        sound->SetLength(float(pcm.size()) / kRate);
        aSounds.push_back(sound);
        return sound;
    }

    // Returns the device's handle, whose low byte is the source number, so tests mask it with
    // 0xFF. A refused play returns -1, whose low byte is 255 and so matches none of the 64
    // sources.
    int Play(SNDSound *sound, float priority, bool loop = false, float volume = 1.0f)
    {
        return oDevice.Play(sound, volume, loop, priority, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    }

    // Turns the back end's source number into OpenAL's own name for it, so that tests can question
    // OpenAL directly and not rely on what the device reports.
    ALuint SourceName(int slot) { return Backend().GetSource(slot).iName; }

    ALint SourceState(int slot)
    {
        // Zero is none of OpenAL's source states, so a query that fails cannot look like a playing
        // source.
        ALint state = 0;
        alGetSourcei(SourceName(slot), AL_SOURCE_STATE, &state);
        return state;
    }

    // The whole mix so far; the device is closed to complete the file.
    vantile::test::WaveSamples CloseAndReadMix()
    {
        oDevice.Shutdown();
        return vantile::test::ReadWave(OpenALWaveOutput::Get().MixPath());
    }

    // A burst's loudness while it plays (50-150 ms after it starts) and the
    // reverb's tail once it has ended (300-500 ms after), in the whole mix.
    struct BurstAndTail
    {
        double dry = 0.0;
        double tail = 0.0;
    };
    // Finds where the sound begins and measures two windows from there. At 44100 Hz the first
    // covers samples 2205 to 6615 after the start, inside a 0.2 s burst of 8820 samples, and the
    // second covers 13230 to 22050, well after the burst has ended.
    BurstAndTail CloseAndMeasureBurst()
    {
        vantile::test::WaveSamples const mix = CloseAndReadMix();
        size_t const start = vantile::test::FirstLoud(mix.samples, 0.05);
        BurstAndTail heard;
        // Asks for 0.7 s of mix after the start, 30870 samples. In a shorter mix the windows might
        // reach past its end, so zeros are returned and the caller's check on the dry level fails
        // as well.
        EXPECT_LT(start + kRate * 7 / 10, mix.samples.size());
        if (start + kRate * 7 / 10 >= mix.samples.size())
            return heard;
        heard.dry = vantile::test::RMS(mix.samples, start + kRate / 20, kRate / 10);
        heard.tail = vantile::test::RMS(mix.samples, start + kRate * 3 / 10, kRate / 5);
        return heard;
    }

    // Opens a music on a file image that stays alive until the device is
    // shut down.
    unsigned OpenMusic(std::vector<uint8_t> image)
    {
        // When this list grows, the inner vectors are moved and keep their storage, so the
        // pointers given to streams opened earlier stay valid.
        aImages.push_back(std::move(image));
        unsigned id = 0;
        EXPECT_TRUE(oDevice.StreamOpen(id, "music", reinterpret_cast<char const *>(aImages.back().data()),
                                       unsigned(aImages.back().size())));
        return id;
    }

    // Declared before the device and so destroyed after it, since open streams read from these
    // bytes.
    std::vector<std::vector<uint8_t>> aImages;
    SNDDevice oDevice;
    std::vector<SNDSound *> aSounds;
};

} // namespace

// ---------------------------------------------------------------------------
// Opening and the mix

TEST_F(OpenALBackend, InitLogsTheDriverAndAOneKilohertzSamplePeaksInTheMix)
{
    std::vector<std::string> lines = LinesOf(LogCategory::kSound);
    ASSERT_EQ(lines.size(), 15u);
    // The version text continues after 1.1 with whatever release is installed, so only its
    // beginning is checked; the line is then replaced by a fixed word so that the others can be
    // compared exactly.
    EXPECT_EQ(lines[3].rfind("SND Driver Version : 1.1", 0), 0u) << lines[3];
    lines[3] = "version";
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "--------------------------------------------", "SND Driver Vendor : OpenAL Community",
                  "SND Driver : OpenAL Soft", "version", "SND Output default specifier : OpenAL Soft",
                  "SND Output : OpenAL Soft",
                  // The wave driver captures nothing: no default capture device.
                  "SND Capture default specifier : Unknown", "--------------------------------------------",
                  "SND ASA Support : No", "SND EFX Support : Yes", "SND EAX 2.0 Support : No",
                  "SND EAX 3.0 Support : No", "SND EAX 4.0 Support : No", "SND EAX 5.0 Support : No",
                  "SND Max Auxiliary Sends : 2"}));
    SNDDevice::DriverCaps const &caps = oDevice.GetDriverCaps();
    EXPECT_EQ(caps.iMaxChannels, 0u);
    EXPECT_EQ(caps.iMusicChannelCount, 2u);
    // Capture counts as supported even though this driver has no capture device; the failure shows
    // up when capture is switched on.
    EXPECT_TRUE(caps.bCaptureSupported);
    EXPECT_FALSE(caps.bSuspendSupported);
    EXPECT_TRUE(caps.bMusicsFromMemory);
    EXPECT_FALSE(caps.bBackendDecodesSounds);
    EXPECT_TRUE(caps.bEFXSupported);
    EXPECT_EQ(Backend().GetSourceCount(), 64);

    // A RIFF WAVE image goes through freealut: 22050 samples at 44100 Hz.
    std::vector<char> const wave = vantile::test::MakeWave(Sine(1000.0, 0.5), kRate);
    unsigned id = 0;
    // The raw flag is off and channels and rate are passed as 0, because the image's own header
    // supplies them.
    ASSERT_TRUE(oDevice.SampleLoad(id, "tone", wave.data(), unsigned(wave.size()), false, 0, 0));
    EXPECT_FLOAT_EQ(oDevice.SampleGetLength(id), 0.5f);
    SNDSound *sound = nullptr;
    ASSERT_TRUE(SNDSound::Create(&sound));
    aSounds.push_back(sound);
    sound->SetSampleID(id);
    sound->SetLength(0.5f);
    int const handle = Play(sound, 1.0f);
    ASSERT_GE(handle, 0);
    // Sounds must stay off the first 16 sources, where the stream tests play their music.
    EXPECT_GE(handle & 0xFF, 16);
    // Longer than the 0.5 s tone, so the mix holds it whole before the device is closed.
    Wait(700);

    vantile::test::WaveSamples const mix = CloseAndReadMix();
    ASSERT_EQ(mix.rate, kRate);
    size_t const start = vantile::test::FirstLoud(mix.samples, 0.05);
    size_t const window = kRate / 10; // 0.1 s: 10 Hz bins
    ASSERT_GE(mix.samples.size(), start + window * 3);
    double peakHz = 0.0;
    double peak = 0.0;
    // Steps through the frequencies in the 10 Hz spacing that a 0.1 s window can tell apart. The
    // window begins 0.1 s into the tone to skip its onset, and 1000 Hz fits it with exactly 100
    // cycles.
    for (double hz = 100.0; hz <= 5000.0; hz += 10.0) {
        double const magnitude = vantile::test::Magnitude(mix.samples, start + window, window, hz, kRate);
        if (magnitude > peak) {
            peak = magnitude;
            peakHz = hz;
        }
    }
    // The loop adds whole tens, which a double holds exactly, so the frequency can be compared
    // without a tolerance.
    EXPECT_DOUBLE_EQ(peakHz, 1000.0);
    // A 0.5 sine at unit gain on a mono mix.
    EXPECT_GT(peak, 0.25);
    // Together with the lower bound this leaves 0.25 on either side of the expected 0.5, enough to
    // show a gain that is off by a factor of two.
    EXPECT_LT(peak, 0.75);
    EXPECT_EQ(LinesOf(LogCategory::kSound).back(), "OpenAL did successfully shut down.");
}

TEST(OpenALFallback, WhereOpenALOpensNoDeviceThePlayerRunsOnTheNullBackEnd)
{
    // Without its folder the wave driver cannot create its file, so OpenAL opens no device. The
    // fixture is not used here because its set-up insists on the OpenAL driver.
    OpenALWaveOutput::Get().RemoveFolder();
    LogLineRecorder::Start();
    SNDDevice device;
    // Init still succeeds: having no sound output is not an error for the player, and the driver
    // number tells which back end it got.
    EXPECT_TRUE(device.Init());
    EXPECT_EQ(device.GetDriver(), SNDDevice::kDriverNULL);
    // Copied before the shutdown, so that lines logged by closing the device are not among those
    // compared.
    std::vector<std::string> const lines = LinesOf(LogCategory::kSound);
    EXPECT_EQ(lines, (std::vector<std::string>{"OpenAL could not be initialized.",
                                               "SND Output : none (no sound device opened), sound is off",
                                               "SND Driver : NULL"}));
    device.Shutdown();
    LogLineRecorder::Stop();
    OpenALWaveOutput::Get().RestoreFolder();

    // Once a device can open again, a new sound device plays on OpenAL.
    SNDDevice again;
    EXPECT_TRUE(again.Init());
    EXPECT_EQ(again.GetDriver(), SNDDevice::kDriverOpenAL);
    again.Shutdown();
}

// ---------------------------------------------------------------------------
// Sound sources

TEST_F(OpenALBackend, SourceChoiceTakesTheOldestOfEqualPriorityAndNeverALoop)
{
    // Five seconds is far longer than the test takes. A sound that ended early would free its
    // source and change which one the next play gets.
    SNDSound *sound = Sound(Sine(440.0, 5.0, 0.01));
    // Sources 16 to 63 take sounds: 48 plays fill them in order.
    std::vector<int> slots;
    for (int i = 0; i < 48; ++i)
        slots.push_back(Play(sound, 1.0f) & 0xFF);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(slots[size_t(i)], 16 + i);

    // A stopped source in the middle is free and takes the next play; the
    // search then starts after it, yet the oldest busy source is chosen.
    int const middle = Play(sound, 1.0f) & 0xFF; // replaces 16, the oldest
    EXPECT_EQ(middle, 16);
    // The back end takes the source number here, not the device's handle.
    ASSERT_TRUE(Backend().StopChannel(30));
    EXPECT_EQ(Play(sound, 1.0f) & 0xFF, 30);
    // Source 16 was restarted by the earlier replacement and 30 has just been refilled, so 17 now
    // holds the oldest sound.
    EXPECT_EQ(Play(sound, 1.0f) & 0xFF, 17);

    // Every busy source is more important than this play.
    EXPECT_EQ(Play(sound, 0.5f), -1);
    // A more important play takes the oldest of those at or below it, and
    // the source plays the new sound.
    SNDSound *other = Sound(Sine(880.0, 5.0, 0.01));
    // Source 17 is among the newest after the previous replacement, so the oldest is 18, and its
    // priority 1 is below the 2 asked for.
    EXPECT_EQ(Play(other, 2.0f) & 0xFF, 18);
    ALint buffer = 0;
    alGetSourcei(SourceName(18), AL_BUFFER, &buffer);
    // A sample's ID is the name of its OpenAL buffer, so the two can be compared directly.
    EXPECT_EQ(ALuint(buffer), other->GetSampleID());
    EXPECT_EQ(SourceState(18), AL_PLAYING);
}

TEST_F(OpenALBackend, ALoopingSoundIsNeverTakenOver)
{
    SNDSound *sound = Sound(Sine(440.0, 5.0, 0.01));
    // The loop is the oldest and least important of all.
    int const loop = Play(sound, 0.0f, true);
    ASSERT_EQ(loop & 0xFF, 16);
    // With the loop on 16, these 47 plays take the remaining sources 17 to 63.
    for (int i = 0; i < 47; ++i)
        ASSERT_GE(Play(sound, 1.0f), 0);
    // Source 16 is older and less important than 17, and only its loop keeps it from being chosen.
    EXPECT_EQ(Play(sound, 1.0f) & 0xFF, 17);
    EXPECT_TRUE(oDevice.IsChannelPlaying(loop));
    // There are 47 other sources, so 48 plays go once round them and start again, which gives the
    // loop one more chance to be picked wrongly.
    for (int i = 0; i < 48; ++i)
        EXPECT_NE(Play(sound, 5.0f) & 0xFF, 16);
    EXPECT_TRUE(oDevice.IsChannelPlaying(loop));

    // Every source looping: nothing can play.
    ASSERT_TRUE(oDevice.StopAllChannels());
    for (int i = 0; i < 48; ++i)
        ASSERT_GE(Play(sound, 1.0f, true), 0);
    // Looping outranks priority: even 9 against 1 finds no source to take.
    EXPECT_EQ(Play(sound, 9.0f), -1);
}

TEST_F(OpenALBackend, ChannelSettersReachTheSource)
{
    SNDSound *sound = Sound(Sine(440.0, 2.0, 0.01));
    int const handle = Play(sound, 1.0f);
    int const slot = handle & 0xFF;
    ALuint const name = SourceName(slot);
    // Both readers start from -1, a value that none of the checks below expects, so a failed query
    // shows up as a mismatch.
    auto sourceFloat = [name](ALenum parameter) {
        float value = -1.0f;
        alGetSourcef(name, parameter, &value);
        return value;
    };
    auto sourceInt = [name](ALenum parameter) {
        ALint value = -1;
        alGetSourcei(name, parameter, &value);
        return value;
    };
    oDevice.SetChannelPitch(handle, 0.0f);
    // A pitch of 0 does not reach the source; it is raised to the lowest value used, 1 / 32 =
    // 0.03125.
    EXPECT_FLOAT_EQ(sourceFloat(AL_PITCH), 0.03125f);
    oDevice.SetChannelPitch(handle, 1.5f);
    EXPECT_FLOAT_EQ(sourceFloat(AL_PITCH), 1.5f);
    // Without rolloff a sound follows the listener.
    oDevice.SetChannelRolloffFactor(handle, 0.0f);
    EXPECT_EQ(sourceInt(AL_SOURCE_RELATIVE), AL_TRUE);
    // A positive rolloff must also undo the listener-relative setting made just before, otherwise
    // distance would go on being measured from the listener's own frame.
    oDevice.SetChannelRolloffFactor(handle, 2.0f);
    EXPECT_EQ(sourceInt(AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_FLOAT_EQ(sourceFloat(AL_ROLLOFF_FACTOR), 2.0f);
    oDevice.SetChannelReferenceDistance(handle, 7.0f);
    EXPECT_FLOAT_EQ(sourceFloat(AL_REFERENCE_DISTANCE), 7.0f);
    oDevice.SetSoundChannelVolume(handle, 0.25f);
    EXPECT_FLOAT_EQ(sourceFloat(AL_GAIN), 0.25f);
    oDevice.SetChannelLooping(handle, true);
    EXPECT_EQ(sourceInt(AL_LOOPING), AL_TRUE);
    EXPECT_TRUE(oDevice.IsChannelPlaying(handle));

    EXPECT_TRUE(oDevice.PauseChannel(handle, true));
    EXPECT_TRUE(oDevice.IsChannelPaused(handle));
    // Resuming all channels has to reach the one that was paused on its own.
    EXPECT_TRUE(oDevice.PauseAllChannels(false));
    EXPECT_EQ(SourceState(slot), AL_PLAYING);

    // Stopping takes the loop and the sample off the source.
    EXPECT_TRUE(oDevice.StopChannel(handle));
    EXPECT_EQ(sourceInt(AL_LOOPING), AL_FALSE);
    EXPECT_EQ(sourceInt(AL_BUFFER), 0);
    EXPECT_NE(SourceState(slot), AL_PLAYING);
}

TEST_F(OpenALBackend, PlaybackProgressOfASound)
{
    // 1 s of mono: 88200 bytes.
    SNDSound *sound = Sound(Sine(440.0, 1.0, 0.01));
    int const handle = Play(sound, 1.0f);
    oDevice.SetChannelPlaybackProgress(handle, 0.5f);
    ALint offset = 0;
    alGetSourcei(SourceName(handle & 0xFF), AL_BYTE_OFFSET, &offset);
    // Half of 88200 bytes is 44100. The margin of 4096 bytes is 2048 samples, about 46 ms, for
    // what the mixer plays between setting the position and reading it.
    EXPECT_NEAR(offset, 44100, 4096);
    EXPECT_NEAR(oDevice.GetChannelPlaybackProgress(handle), 0.5f, 0.05f);
    // Past the end stays at the end of the buffer.
    oDevice.SetChannelPlaybackProgress(handle, 3.0f);
    EXPECT_GE(oDevice.GetChannelPlaybackProgress(handle), 0.95f);
    // A stopped channel reports nothing.
    oDevice.StopChannel(handle);
    // Asked of the back end by source number, so the answer is about the source itself and not
    // about whether the old handle is still accepted.
    EXPECT_FLOAT_EQ(Backend().GetChannelPlaybackProgress(handle & 0xFF), 0.0f);

    // A music keeps its place whatever a sound's progress would say.
    unsigned const id = OpenMusic(OggMusic(1.0, 1));
    ASSERT_EQ(Backend().PlayStream(id, 1.0f, 0.0f), 0);
    Wait(120);
    ALint before = 0;
    alGetSourcei(SourceName(0), AL_SAMPLE_OFFSET, &before);
    // The music must have moved on first; at offset 0 a jump back to the beginning would go
    // unnoticed.
    ASSERT_GT(before, 0);
    Backend().SetChannelPlaybackProgress(0, 0.0f);
    ALint after = 0;
    alGetSourcei(SourceName(0), AL_SAMPLE_OFFSET, &after);
    EXPECT_GE(after, before);
}

// A sound played from a progress starts that part of its length in: a 2 s
// sound at 44100 Hz from 0.25 starts 0.5 s (22050 samples) in. The source
// only moves on from there while the test reads it.
TEST_F(OpenALBackend, ASoundStartsAtItsProgressThroughItsLength)
{
    SNDSound *sound = Sound(Sine(440.0, 2.0, 0.01));
    ASSERT_FLOAT_EQ(sound->GetLength(), 2.0f);
    struct Case
    {
        float progress;
        // The sample is the progress times the 88200 samples of the sound: 0.75 gives 66150.
        ALint sample;
    } const cases[] = {{0.0f, 0}, {0.25f, 22050}, {0.5f, 44100}, {0.75f, 66150}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.progress);
        int const handle =
            oDevice.Play(sound, 1.0f, false, 1.0f, c.progress, false, nullptr, nullptr, 0.0f, 1.0f);
        ASSERT_GE(handle, 0);
        ALint offset = -1;
        alGetSourcei(SourceName(handle & 0xFF), AL_SAMPLE_OFFSET, &offset);
        EXPECT_GE(offset, c.sample);
        // The upper bound allows 8192 samples, about 186 ms, of playback between the start and the
        // query, and stays well below the 22050 samples that separate two cases.
        EXPECT_LT(offset, c.sample + 8192);
        oDevice.StopChannel(handle);
    }
}

// A play sets up every property of its source, whatever the source held
// before (each sound source is first given other values): position and
// velocity as given or (0, 0, 0), listener-relative exactly when the rolloff
// is at most 0.000001, rolloff, reference distance, looping, gain and pitch 1.
TEST_F(OpenALBackend, APlaySetsUpItsSourceWhateverItHeldBefore)
{
    SNDSound *sound = Sound(Sine(440.0, 0.5, 0.01));
    float const position[3] = {1.0f, 2.0f, 3.0f};
    float const velocity[3] = {4.0f, 5.0f, 6.0f};
    // A null position or velocity means the caller gave none. The last two rolloffs sit on either
    // side of the listener-relative limit: 0.000001 still counts as none, 0.000002 does not.
    struct Case
    {
        float const *position;
        float const *velocity;
        float rolloff;
        ALint relative;
        bool loop;
    } const cases[] = {
        {position, velocity, 1.0f, AL_FALSE, false},
        {nullptr, nullptr, 0.0f, AL_TRUE, true},
        {position, nullptr, 0.000001f, AL_TRUE, false},
        {nullptr, velocity, 0.000002f, AL_FALSE, false},
    };
    float const zero[3] = {0.0f, 0.0f, 0.0f};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.rolloff);
        // The test does not rely on which source the play will take, so all the sound sources are
        // spoiled, not just one.
        for (int source = 16; source < Backend().GetSourceCount(); ++source) {
            ALuint const name = SourceName(source);
            alSource3f(name, AL_POSITION, 9.0f, 9.0f, 9.0f);
            alSource3f(name, AL_VELOCITY, 9.0f, 9.0f, 9.0f);
            // Set to the opposite of what the case expects, so a play that left this property
            // alone would fail.
            alSourcei(name, AL_SOURCE_RELATIVE, c.relative == AL_TRUE ? AL_FALSE : AL_TRUE);
            alSourcef(name, AL_ROLLOFF_FACTOR, 9.0f);
            alSourcef(name, AL_REFERENCE_DISTANCE, 9.0f);
            alSourcef(name, AL_PITCH, 2.0f);
            alSourcef(name, AL_GAIN, 0.5f);
        }
        // Goes to the back end directly, which returns the bare source number where the device
        // returns a handle.
        int const slot = Backend().PlaySound(sound, 0.75f, c.loop, 1.0f, 0.0f, false, c.position, c.velocity,
                                             c.rolloff, 3.0f);
        ASSERT_GE(slot, 16);
        ALuint const name = SourceName(slot);
        float got[3] = {-1.0f, -1.0f, -1.0f};
        float const *expected = c.position != nullptr ? c.position : zero;
        alGetSourcefv(name, AL_POSITION, got);
        // Compared exactly, because the three numbers should pass through to OpenAL without any
        // arithmetic.
        EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(expected, expected + 3));
        expected = c.velocity != nullptr ? c.velocity : zero;
        alGetSourcefv(name, AL_VELOCITY, got);
        EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(expected, expected + 3));
        ALint value = -1;
        alGetSourcei(name, AL_SOURCE_RELATIVE, &value);
        EXPECT_EQ(value, c.relative);
        alGetSourcei(name, AL_LOOPING, &value);
        EXPECT_EQ(value, c.loop ? AL_TRUE : AL_FALSE);
        float number = -1.0f;
        alGetSourcef(name, AL_ROLLOFF_FACTOR, &number);
        EXPECT_FLOAT_EQ(number, c.rolloff);
        alGetSourcef(name, AL_REFERENCE_DISTANCE, &number);
        EXPECT_FLOAT_EQ(number, 3.0f);
        alGetSourcef(name, AL_GAIN, &number);
        EXPECT_FLOAT_EQ(number, 0.75f);
        alGetSourcef(name, AL_PITCH, &number);
        EXPECT_FLOAT_EQ(number, 1.0f);
        // The looping case would otherwise hold its source for the rest of the test, since a loop
        // is not taken over.
        Backend().StopChannel(slot);
    }
}

// An OpenAL error raised before a frame's stream servicing is not taken for
// a failed hand-over: the PCM a stream holds is queued, not dropped. The
// errors come from a sound whose sample names no buffer (it was freed), which
// plays nothing, and from a negative reference distance, which OpenAL refuses.
TEST_F(OpenALBackend, AnEarlierOpenALErrorDropsNoStreamData)
{
    SNDSound *gone = nullptr;
    ASSERT_TRUE(SNDSound::Create(&gone));
    aSounds.push_back(gone);
    // An ID that no load returned, which is how a sound looks once its sample is gone. The length
    // is still set, as it would be on a sound that was loaded before.
    gone->SetSampleID(987654);
    gone->SetLength(1.0f);
    SNDSound *heard = Sound(Sine(440.0, 1.0, 0.01));
    struct Case
    {
        char const *name;
        // A plain function pointer, so the lambdas below capture nothing and get the device and
        // both sounds as arguments.
        void (*raise)(SNDDevice &device, SNDSound *gone, SNDSound *heard);
    } const cases[] = {
        {"play of a freed sample",
         [](SNDDevice &device, SNDSound *sound, SNDSound *) {
             // The play still returns a handle although nothing can be heard, so the only trace of
             // the problem is the OpenAL error left behind.
             EXPECT_GE(device.Play(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f), 0);
         }},
        {"negative reference distance",
         [](SNDDevice &device, SNDSound *, SNDSound *sound) {
             int const handle =
                 device.Play(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
             device.SetChannelReferenceDistance(handle, -1.0f);
         }},
    };
    std::vector<int16_t> const pcm = vantile::test::SineWave(440.0, 0.5, 22050, 1);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        SNDStream::AudioBuffer voice;
        voice.iFrequency = 22050;
        voice.iChannelCount = 1;
        ASSERT_TRUE(oDevice.RegisterPCMStream(&voice));
        // The voice gets stream 1 in both rounds, because the round before has given that number
        // back.
        AudioBackend_OpenAL::Stream const *stream = Backend().GetStream(1);
        ASSERT_NE(stream, nullptr);
        voice.oLock.Lock();
        // 1000 bytes are 500 whole mono samples, so nothing has to stay behind when they are
        // handed over.
        voice.oBuffer.AddData(1000, pcm.data());
        voice.oLock.Unlock();
        // Raised after the data is in place and right before Update, so that the error is still
        // pending when the streams are serviced.
        c.raise(oDevice, gone, heard);
        oDevice.Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        // One buffer queued and an empty voice buffer together show that the data moved to OpenAL;
        // an empty buffer alone would also fit data that was dropped.
        EXPECT_EQ(stream->iQueuedCount, 1);
        EXPECT_EQ(voice.oBuffer.GetDataSize(), 0u);
        // The stream keeps a pointer to the voice, which is local to this round, so it must be
        // unregistered before the voice goes out of scope.
        oDevice.UnregisterPCMStream(&voice);
    }

    // A music started after such an error fills its whole queue.
    unsigned const music = OpenMusic(OggMusic(1.0, 1));
    int const handle = oDevice.Play(heard, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    oDevice.SetChannelReferenceDistance(handle, -1.0f);
    ASSERT_EQ(Backend().PlayStream(music, 1.0f, 0.0f), 0);
    // 64 buffers is the full queue. A stale error mistaken for a failed hand-over would cut the
    // filling short.
    EXPECT_EQ(Backend().GetStream(music)->iQueuedCount, 64);
}

TEST_F(OpenALBackend, CaptureWithoutACaptureDeviceFails)
{
    // The wave driver has no capture device at any rate.
    unsigned frequency = 12345;
    EXPECT_FALSE(Backend().EnableAudioCapture(true, frequency));
    EXPECT_EQ(frequency, 12345u);
    unsigned size = 0;
    char const *data = nullptr;
    EXPECT_FALSE(Backend().GetCapturedData(size, data));
    // Switching capture off succeeds even when it was never on, so callers can do it without
    // checking first.
    EXPECT_TRUE(Backend().EnableAudioCapture(false, frequency));
}

TEST_F(OpenALBackend, ResumingLeavesEndedSoundsAndIdleSourcesAlone)
{
    SNDSound *sound = Sound(Sine(440.0, 0.05, 0.01));
    int const handle = Play(sound, 1.0f);
    // Five times the 50 ms the sound lasts, so it has surely ended and its source is stopped, not
    // paused.
    Wait(250);
    ASSERT_FALSE(oDevice.IsChannelPlaying(handle));
    // Starting a stopped source in OpenAL plays it again from the beginning. Resuming must
    // therefore touch paused sources only, although it reports success here.
    EXPECT_TRUE(oDevice.PauseChannel(handle, false));
    EXPECT_TRUE(oDevice.PauseAllChannels(false));
    for (int c = 0; c < Backend().GetSourceCount(); ++c)
        EXPECT_NE(SourceState(c), AL_PLAYING) << c;
}

TEST_F(OpenALBackend, SamplesFreedLeaveNoSourceHoldingThem)
{
    SNDSound *sound = Sound(Sine(440.0, 2.0, 0.01));
    int const handle = Play(sound, 1.0f);
    ALuint const name = SourceName(handle & 0xFF);
    // OpenAL refuses to delete a buffer that a source still holds, so freeing has to take the
    // sample off its source first; the checks below look at both halves.
    oDevice.SampleFree(sound->GetSampleID());
    ALint buffer = -1;
    alGetSourcei(name, AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(alIsBuffer(sound->GetSampleID()), AL_FALSE);
    EXPECT_FLOAT_EQ(oDevice.SampleGetLength(sound->GetSampleID()), 0.0f);
    // Keeps the sound from naming the freed sample when tear-down releases it.
    sound->SetSampleID(0);
}

// ---------------------------------------------------------------------------
// Sample images

TEST_F(OpenALBackend, UnreadableSamplesAreRefusedWithTheDriverError)
{
    // What a refused image must leave in the log: the lines of the sound category, which may be
    // none, and the one driver error in the debug category.
    struct Case
    {
        char const *name;
        std::vector<char> image;
        std::vector<std::string> sound;
        std::string driverError;
    };
    // Begins with the sync bits of an MPEG audio frame, which is how an MP3 without a tag starts.
    std::vector<char> mp3 = {char(0xFF), char(0xFB), char(0x90), char(0x64), 0, 0, 0, 0};
    // The right magic but eight bytes in all, less than the 64-byte header, so it is recognised as
    // VAG and then refused as truncated.
    std::vector<char> vag = {'V', 'A', 'G', 'p', 0, 0, 0, 0};
    std::vector<Case> const cases = {
        {"mp3",
         mp3,
         {"MP3 files not supported anymore. Use OGG Vorbis instead."},
         "SND Driver Error : Unsupported file type."},
        {"short vag", vag, {}, "SND Driver Error : The sound data was corrupt or truncated."},
        {"text", {'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, {}, "SND Driver Error : Unsupported file type."},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the lines logged by Init and by the previous case, so that the comparisons below
        // see this load alone.
        LogLineRecorder::Lines().clear();
        // Starts at a value other than 0, so that the reset on failure can be seen.
        unsigned id = 5;
        EXPECT_FALSE(oDevice.SampleLoad(id, c.name, c.image.data(), unsigned(c.image.size()), false, 0, 0));
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(LinesOf(LogCategory::kSound), c.sound);
        EXPECT_EQ(LinesOf(LogCategory::kDebug), std::vector<std::string>{c.driverError});
    }
}

// ---------------------------------------------------------------------------
// Reverb

namespace {

// Reads effect and slot properties back from OpenAL. These functions belong to the EFX extension
// and are looked up at run time, so tests build this once the fixture has opened the device.
struct EFXReadBack
{
    LPALGETAUXILIARYEFFECTSLOTF getSlotf = nullptr;
    LPALGETEFFECTI getEffecti = nullptr;
    LPALGETEFFECTF getEffectf = nullptr;

    EFXReadBack()
    {
        getSlotf =
            reinterpret_cast<LPALGETAUXILIARYEFFECTSLOTF>(alGetProcAddress("alGetAuxiliaryEffectSlotf"));
        getEffecti = reinterpret_cast<LPALGETEFFECTI>(alGetProcAddress("alGetEffecti"));
        getEffectf = reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"));
    }

    ALint EffectType(ALuint effect) const
    {
        // Zero is the type of an empty effect, so a query that fails is not mistaken for a reverb.
        ALint type = 0;
        getEffecti(effect, AL_EFFECT_TYPE, &type);
        return type;
    }

    float EffectFloat(ALuint effect, ALenum parameter) const
    {
        float value = 0.0f;
        getEffectf(effect, parameter, &value);
        return value;
    }
};

} // namespace

TEST_F(OpenALBackend, PresetsLoadTheirReverbAndUnknownOnesAreRefused)
{
    EFXReadBack efx;
    // Preset 26 (Psychotic) is the last one known.
    EXPECT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(26));
    ASSERT_NE(Backend().GetEffect(), 0u);
    EXPECT_EQ(efx.EffectType(Backend().GetEffect()), AL_EFFECT_REVERB);
    EXPECT_FLOAT_EQ(efx.EffectFloat(Backend().GetEffect(), AL_REVERB_DECAY_TIME), 7.56f);
    EXPECT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(1));
    EXPECT_FLOAT_EQ(efx.EffectFloat(Backend().GetEffect(), AL_REVERB_DECAY_TIME), 1.49f);
    // Number 0 is accepted but brings no reverb, as the tail test further down hears; 27 is one
    // past the list and is refused.
    EXPECT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(0));
    EXPECT_FALSE(oDevice.SetGlobalReverbPropertiesByPreset(27));
}

// Each preset number loads its own record of the published EFX list. The
// first preset loaded (Drugged, 24) is read whole, so each of its properties
// shows it was given; then every number's decay time and high-frequency gain,
// which tell the 26 records apart.
TEST_F(OpenALBackend, EachPresetNumberLoadsItsOwnReverb)
{
    EFXReadBack efx;
    ASSERT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(24));
    // Read once and used for every preset below: loading another preset changes this same effect's
    // properties and does not replace it.
    ALuint const effect = Backend().GetEffect();
    ASSERT_NE(effect, 0u);
    struct Property
    {
        ALenum parameter;
        float value;
    } const drugged[] = {
        {AL_REVERB_DENSITY, 0.4287f},
        {AL_REVERB_DIFFUSION, 0.5f},
        {AL_REVERB_GAIN, 0.3162f},
        {AL_REVERB_GAINHF, 1.0f},
        {AL_REVERB_DECAY_TIME, 8.39f},
        {AL_REVERB_DECAY_HFRATIO, 1.39f},
        {AL_REVERB_REFLECTIONS_GAIN, 0.876f},
        {AL_REVERB_REFLECTIONS_DELAY, 0.002f},
        {AL_REVERB_LATE_REVERB_GAIN, 3.1081f},
        {AL_REVERB_LATE_REVERB_DELAY, 0.03f},
        {AL_REVERB_AIR_ABSORPTION_GAINHF, 0.9943f},
        {AL_REVERB_ROOM_ROLLOFF_FACTOR, 0.0f},
    };
    for (Property const &p : drugged)
        EXPECT_FLOAT_EQ(efx.EffectFloat(effect, p.parameter), p.value) << std::hex << p.parameter;
    // The high-frequency limit is an integer property, so it is read apart from the table of
    // floats. It starts at -1 because 0 is the expected answer.
    ALint limit = -1;
    efx.getEffecti(effect, AL_REVERB_DECAY_HFLIMIT, &limit);
    EXPECT_EQ(limit, AL_FALSE);

    // Neither number would do alone: presets 1 and 4 both decay in 1.49 s but differ in gain,
    // 0.8913 against 0.2512, while 11 and 22 share the gain 0.3162 and differ in decay.
    struct Preset
    {
        SNDDevice::ReverbPreset number;
        char const *name;
        float decayTime;
        float gainHF;
    } const presets[] = {
        {1, "Generic", 1.49f, 0.8913f},    {2, "PaddedCell", 0.17f, 0.001f},
        {3, "Room", 0.4f, 0.5929f},        {4, "BathRoom", 1.49f, 0.2512f},
        {5, "LivingRoom", 0.5f, 0.001f},   {6, "StoneRoom", 2.31f, 0.7079f},
        {7, "Auditorium", 4.32f, 0.5781f}, {8, "ConcertHall", 3.92f, 0.5623f},
        {9, "Cave", 2.91f, 1.0f},          {10, "Arena", 7.24f, 0.4477f},
        {11, "Hangar", 10.05f, 0.3162f},   {12, "CarpetedHallway", 0.3f, 0.01f},
        {13, "Hallway", 1.49f, 0.7079f},   {14, "StoneCorridor", 2.7f, 0.7612f},
        {15, "Alley", 1.49f, 0.7328f},     {16, "Forest", 1.49f, 0.0224f},
        {17, "City", 1.49f, 0.3981f},      {18, "Mountains", 1.49f, 0.0562f},
        {19, "Quarry", 1.49f, 0.3162f},    {20, "Plain", 1.49f, 0.1f},
        {21, "ParkingLot", 1.65f, 1.0f},   {22, "SewerPipe", 2.81f, 0.3162f},
        {23, "Underwater", 1.49f, 0.01f},  {24, "Drugged", 8.39f, 1.0f},
        {25, "Dizzy", 17.23f, 0.631f},     {26, "Psychotic", 7.56f, 0.8404f},
    };
    for (Preset const &p : presets) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(p.number));
        EXPECT_FLOAT_EQ(efx.EffectFloat(effect, AL_REVERB_DECAY_TIME), p.decayTime);
        EXPECT_FLOAT_EQ(efx.EffectFloat(effect, AL_REVERB_GAINHF), p.gainHF);
    }
}

TEST_F(OpenALBackend, AReverbLevelBeforeAnyPresetAppliesTheConcertHall)
{
    EFXReadBack efx;
    // No slot exists until a reverb is asked for. Since the back end is shared, this also relies
    // on earlier shutdowns having dropped theirs.
    ASSERT_EQ(Backend().GetEffectSlot(), 0u);
    oDevice.SetGlobalReverbLevel(0.5f);
    ASSERT_NE(Backend().GetEffectSlot(), 0u);
    EXPECT_EQ(efx.EffectType(Backend().GetEffect()), AL_EFFECT_REVERB);
    // 3.92 s and the gain below are the values of preset 8, the concert hall, in the table above.
    EXPECT_FLOAT_EQ(efx.EffectFloat(Backend().GetEffect(), AL_REVERB_DECAY_TIME), 3.92f);
    EXPECT_FLOAT_EQ(efx.EffectFloat(Backend().GetEffect(), AL_REVERB_GAINHF), 0.5623f);
    float gain = 0.0f;
    efx.getSlotf(Backend().GetEffectSlot(), AL_EFFECTSLOT_GAIN, &gain);
    // The level becomes the slot's gain, so it scales the reverb and leaves the direct sound
    // alone.
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

// OpenAL Soft reports neither a source's sends nor a slot's effect: whether
// a source feeds the reverb is heard instead, as the tail left once its
// sound has ended.
TEST_F(OpenALBackend, TheReverbLevelConnectsEverySoundSource)
{
    // A marker for the table that is not passed to the device; the loop skips loading a preset
    // when it sees it.
    constexpr SNDDevice::ReverbPreset kNoPreset = 99;
    struct Case
    {
        // The one source that gets the burst. 16 and 63 are the first and last sound sources, so a
        // connection that missed either end would leave no tail.
        int audibleSource;
        SNDDevice::ReverbPreset preset;
        bool tail;
    };
    // Without a preset the level brings the concert hall; an unknown preset
    // leaves the slot without an effect.
    Case const cases[] = {{16, kNoPreset, true}, {63, kNoPreset, true}, {40, 27, false}, {40, 0, false}};
    // As long as the burst, 0.2 s or 8820 zero samples, so the other sources are busy without
    // adding to the mix.
    std::vector<int16_t> const silence(kRate / 5, 0);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.audibleSource);
        // Measuring the burst shuts the device down at the end of each round, so the next round
        // needs it opened again.
        ASSERT_TRUE(oDevice.Init());
        SNDSound *quiet = Sound(silence);
        SNDSound *burst = Sound(Sine(1000.0, 0.2, 0.5));
        if (c.preset != kNoPreset)
            oDevice.SetGlobalReverbPropertiesByPreset(c.preset);
        // Plays fill the free sources in order, so the burst ends up on the chosen one when its
        // turn comes.
        for (int source = 16; source < 64; ++source)
            ASSERT_EQ(Play(source == c.audibleSource ? burst : quiet, 1.0f) & 0xFF, source);
        // Set after the plays, so the level has to connect sources that are already playing.
        oDevice.SetGlobalReverbLevel(1.0f);
        // More than the 0.7 s of mix that the measurement asks for.
        Wait(900);
        // Between 0.3 s and 0.5 s after the start only the reverb sounds.
        auto const [dry, tail] = CloseAndMeasureBurst();
        // A sine of amplitude 0.5 has an RMS of about 0.35, so 0.1 shows that the burst was heard
        // and that the ratios below mean something.
        EXPECT_GT(dry, 0.1);
        if (c.tail) {
            // The limits for tail and no tail, 1 % and 0.1 % of the dry level, are a factor of ten
            // apart, so a faint remainder cannot satisfy both.
            EXPECT_GT(tail, dry * 0.01);
        } else {
            EXPECT_LT(tail, dry * 0.001);
        }
    }
}

// A sound played with reverb feeds the preset's effect, one played without
// does not: heard as the tail left once the sound has ended (no reverb level
// was set, so nothing but the play connects the source).
TEST_F(OpenALBackend, APlayFeedsTheReverbOnlyWhenAsked)
{
    for (bool reverb : {true, false}) {
        SCOPED_TRACE(reverb);
        ASSERT_TRUE(oDevice.Init());
        // Preset 8 has a decay time of 3.92 s, so its tail is still clearly there when measured
        // 0.3 s after the start.
        ASSERT_TRUE(oDevice.SetGlobalReverbPropertiesByPreset(8));
        SNDSound *burst = Sound(Sine(1000.0, 0.2, 0.5));
        ASSERT_GE(oDevice.Play(burst, 1.0f, false, 1.0f, 0.0f, reverb, nullptr, nullptr, 0.0f, 1.0f), 0);
        Wait(900);
        // Between 0.3 s and 0.5 s after the start only the reverb sounds.
        auto const [dry, tail] = CloseAndMeasureBurst();
        EXPECT_GT(dry, 0.1);
        if (reverb) {
            EXPECT_GT(tail, dry * 0.01);
        } else {
            EXPECT_LT(tail, dry * 0.001);
        }
    }
}

// ---------------------------------------------------------------------------
// Streams

TEST_F(OpenALBackend, AMusicStreamKeepsItsQueueFullAndAdvances)
{
    // 3 s of stereo: 529200 decoded bytes, 4096 frames (93 ms) a buffer.
    unsigned const id = OpenMusic(OggMusic(3.0, 2));
    ASSERT_EQ(id, 1u);
    EXPECT_NEAR(oDevice.StreamGetLength(id), 3.0f, 0.001f);
    AudioBackend_OpenAL::Stream const *stream = Backend().GetStream(id);
    ASSERT_NE(stream, nullptr);
    // 3 s at 44100 Hz is 132300 frames of 4 bytes each.
    EXPECT_EQ(stream->iTotalSize, 529200);

    ASSERT_EQ(Backend().PlayStream(id, 1.0f, 0.0f), 0);
    EXPECT_EQ(stream->iQueuedCount, 64);
    // 32 buffers hold the music, the rest start it over.
    EXPECT_EQ(stream->aPositions[32], 32 * 16384);
    // The last piece is short: 32 full buffers end at byte 524288 and leave 4912 bytes. The next
    // buffer starts at byte 0 again and does not top this one up.
    EXPECT_EQ(stream->aSizes[32], 529200u - 32u * 16384u);
    EXPECT_EQ(stream->aPositions[33], 0);
    float const first = Backend().GetChannelPlaybackProgress(0);
    // Progress moves in whole buffers: it is the end of the buffer at the read index as a share of
    // the music, so it starts at about 0.031 and not at 0.
    EXPECT_FLOAT_EQ(first, 16384.0f / 529200.0f);

    Vector3 const origin(0.0f, 0.0f, 0.0f);
    Vector3 const forward(0.0f, 0.0f, -1.0f);
    Vector3 const up(0.0f, 1.0f, 0.0f);
    float last = first;
    // 25 rounds of 20 ms make half a second of a 3 s music, so playback does not pass its end and
    // the progress has no reason to drop.
    for (int frame = 0; frame < 25; ++frame) {
        Wait(20);
        oDevice.Update(origin, forward, up);
        ALint queued = 0;
        alGetSourcei(SourceName(0), AL_BUFFERS_QUEUED, &queued);
        // The stream's own count and OpenAL's have to agree, as the refill works from the count it
        // keeps.
        EXPECT_EQ(queued, stream->iQueuedCount);
        EXPECT_GE(queued, 63);
        EXPECT_EQ(SourceState(0), AL_PLAYING);
        float const progress = Backend().GetChannelPlaybackProgress(0);
        EXPECT_GE(progress, last);
        last = progress;
    }
    // Half a second of 93 ms buffers: at least four have played.
    EXPECT_GE(stream->iReadIndex, 4);
    // The buffers form a ring, so with the queue full the next slot to write is the one to be
    // played out next.
    EXPECT_EQ(stream->iWriteIndex, stream->iReadIndex);
    EXPECT_FLOAT_EQ(last, float(stream->aPositions[stream->iReadIndex] + stream->aSizes[stream->iReadIndex]) /
                              529200.0f);
    EXPECT_GT(oDevice.StreamGetCursor(id), 0.0f);

    // A paused music stays paused while it is serviced.
    EXPECT_TRUE(Backend().PauseChannel(0, true));
    oDevice.Update(origin, forward, up);
    EXPECT_EQ(SourceState(0), AL_PAUSED);
    EXPECT_TRUE(Backend().PauseChannel(0, false));
    EXPECT_EQ(SourceState(0), AL_PLAYING);

    // Closing gives the source back.
    oDevice.StreamClose(id);
    EXPECT_EQ(Backend().GetStream(id), nullptr);
    // A source still pointing at the closed stream would be serviced through a pointer to
    // something that is gone.
    EXPECT_EQ(Backend().GetSource(0).pStream, nullptr);
}

TEST_F(OpenALBackend, AMusicStartsWhereItIsAsked)
{
    unsigned const id = OpenMusic(OggMusic(3.0, 2));
    ASSERT_EQ(id, 1u);
    // Half of 529200 bytes is sample 66150 of 4-byte frames.
    ASSERT_EQ(Backend().PlayStream(id, 1.0f, 0.5f), 0);
    // A start position must fall on a whole frame, because a cut inside one would mix up the left
    // and right channels.
    EXPECT_EQ(Backend().GetStream(id)->aPositions[0], 264600);
    // Playing it again starts over from the beginning.
    ASSERT_EQ(Backend().PlayStream(id, 1.0f, 0.0f), 0);
    EXPECT_EQ(Backend().GetStream(id)->aPositions[0], 0);
}

TEST_F(OpenALBackend, AMusicEndingOnABufferStartsOver)
{
    // 16384 mono samples: exactly two buffers of 16384 bytes.
    unsigned const id = OpenMusic(
        vantile::test::EncodeOggVorbis(vantile::test::SineWave(440.0, 16384.0 / kRate, kRate, 1), 1, kRate));
    ASSERT_EQ(id, 1u);
    AudioBackend_OpenAL::Stream const *stream = Backend().GetStream(id);
    ASSERT_EQ(stream->iTotalSize, 32768);
    ASSERT_EQ(Backend().PlayStream(id, 1.0f, 0.0f), 0);
    EXPECT_EQ(stream->iQueuedCount, 64);
    EXPECT_EQ(stream->aPositions[1], 16384);
    EXPECT_EQ(stream->aPositions[2], 0);
    // A full third buffer shows that no empty one was queued at the join, where reading stops
    // exactly at the end of the data.
    EXPECT_EQ(stream->aSizes[2], 16384u);
}

TEST_F(OpenALBackend, StreamsRefuseWhatIsNotAMusicAndSixteenAreTheMost)
{
    // Kept in the fixture because the streams opened below stay open until tear-down. Nothing is
    // added to the list after this, so the reference stays valid.
    aImages.push_back(OggMusic(0.2, 1));
    std::vector<uint8_t> const &music = aImages.back();
    std::vector<char> const wave = vantile::test::MakeWave(Sine(440.0, 0.1), kRate);
    // Starts with the right magic but ends before the Vorbis headers are complete, so it gets past
    // a check of the first four bytes.
    std::vector<uint8_t> cut(music.begin(), music.begin() + 60);
    // A well-formed file that is refused for its channel count alone.
    std::vector<uint8_t> const surround =
        vantile::test::EncodeOggVorbis(vantile::test::SineWave(440.0, 0.2, kRate, 3), 3, kRate);
    struct Case
    {
        char const *name;
        char const *data;
        unsigned size;
    };
    Case const refused[] = {
        {"wave", wave.data(), unsigned(wave.size())},
        {"three bytes", "Ogg", 3},
        {"magic only", "OggS", 4},
        {"cut headers", reinterpret_cast<char const *>(cut.data()), unsigned(cut.size())},
        {"three channels", reinterpret_cast<char const *>(surround.data()), unsigned(surround.size())},
    };
    for (Case const &c : refused) {
        unsigned id = 0;
        EXPECT_FALSE(oDevice.StreamOpen(id, c.name, c.data, c.size)) << c.name;
        EXPECT_EQ(id, 0u) << c.name;
    }

    SNDStream::AudioBuffer voice;
    std::vector<unsigned> ids;
    // Fifteen musics and the PCM stream after them make sixteen: both kinds draw on the same set
    // of slots, so the next one of either kind is refused.
    for (int i = 0; i < 15; ++i) {
        unsigned id = 0;
        ASSERT_TRUE(oDevice.StreamOpen(id, "music", reinterpret_cast<char const *>(music.data()),
                                       unsigned(music.size())));
        ids.push_back(id);
    }
    EXPECT_TRUE(oDevice.RegisterPCMStream(&voice));
    unsigned id = 0;
    EXPECT_FALSE(oDevice.StreamOpen(id, "music", reinterpret_cast<char const *>(music.data()),
                                    unsigned(music.size())));
    SNDStream::AudioBuffer other;
    EXPECT_FALSE(oDevice.RegisterPCMStream(&other));
    // Closing one frees its slot for the next.
    oDevice.StreamClose(ids[3]);
    EXPECT_TRUE(oDevice.StreamOpen(id, "music", reinterpret_cast<char const *>(music.data()),
                                   unsigned(music.size())));
    // With all other slots taken, the new stream can only get the number just given back, so an
    // old ID may later name a different music.
    EXPECT_EQ(id, ids[3]);
    // The voice is a local that ends before tear-down shuts the device, so the device must let go
    // of it here.
    oDevice.UnregisterPCMStream(&voice);
}

TEST_F(OpenALBackend, APCMStreamPlaysWhatItsOutputHolds)
{
    SNDStream::AudioBuffer voice;
    voice.iFrequency = 22050;
    voice.iChannelCount = 1;
    ASSERT_TRUE(oDevice.RegisterPCMStream(&voice));
    AudioBackend_OpenAL::Stream const *stream = Backend().GetStream(1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->pPCM, &voice);
    // Registering takes a source but does not start it, since there is no data to play yet.
    EXPECT_NE(SourceState(0), AL_PLAYING);

    Vector3 const zero(0.0f, 0.0f, 0.0f);
    Vector3 const forward(0.0f, 0.0f, -1.0f);
    Vector3 const up(0.0f, 1.0f, 0.0f);
    oDevice.Update(zero, forward, up);
    // Servicing an empty output queues nothing, not even an empty buffer.
    EXPECT_EQ(stream->iQueuedCount, 0);

    // 1001 bytes: the odd byte waits for its other half.
    std::vector<int16_t> const pcm = vantile::test::SineWave(440.0, 0.5, 22050, 1);
    voice.oLock.Lock();
    voice.oBuffer.AddData(1001, pcm.data());
    voice.oLock.Unlock();
    oDevice.Update(zero, forward, up);
    EXPECT_EQ(stream->iQueuedCount, 1);
    // A 16-bit sample needs both its bytes, so 500 samples are taken and the last byte stays for
    // the next hand-over.
    EXPECT_EQ(stream->aSizes[0], 1000u);
    EXPECT_EQ(voice.oBuffer.GetDataSize(), 1u);
    EXPECT_EQ(SourceState(0), AL_PLAYING);

    // More than two channels are not handed over.
    voice.iChannelCount = 3;
    voice.oBuffer.AddData(4000, pcm.data());
    oDevice.Update(zero, forward, up);
    // The byte left over and the 4000 new ones are all still there: a format that cannot be played
    // leaves the output's data untouched.
    EXPECT_EQ(voice.oBuffer.GetDataSize(), 4001u);

    oDevice.UnregisterPCMStream(&voice);
    EXPECT_EQ(Backend().GetStream(1), nullptr);
    EXPECT_EQ(Backend().GetSource(0).pStream, nullptr);
}

// ---------------------------------------------------------------------------
// VAG images

namespace {

// Builds a 64-byte header that holds just the magic, followed by blocks padded with zeros to 16
// bytes. In a block the first byte carries the predictor (high half) and the shift (low half), the
// second the flags, and the other 14 bytes 28 samples of four bits.
std::vector<char> VAGImage(std::vector<std::vector<uint8_t>> const &blocks)
{
    std::vector<char> image(64, 0);
    std::memcpy(image.data(), "VAGp", 4);
    for (auto const &block : blocks) {
        std::vector<uint8_t> full = block;
        full.resize(16, 0);
        image.insert(image.end(), full.begin(), full.end());
    }
    return image;
}

// Runs the decoder into a buffer 64 bytes larger than the capacity it is told, filled with 0x55,
// so that a write past the reported size can be seen. The size is in bytes, two for each sample.
std::vector<int16_t> Decode(std::vector<char> const &image, unsigned capacity, bool &ok, bool &tooSmall)
{
    std::vector<char> out(capacity + 64, 0x55);
    unsigned size = 0;
    ok = SNDDevice::DecompressVAG(image.data(), unsigned(image.size()), capacity, out.data(), size, tooSmall);
    std::vector<int16_t> samples(size / 2);
    // With nothing decoded the vector may have no storage, so the copy is skipped.
    if (size > 0)
        std::memcpy(samples.data(), out.data(), size);
    // Nothing written past what was reported.
    for (unsigned i = size; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0x55);
    return samples;
}

} // namespace

TEST(VAGDecoder, DecodesBlocksToTheSamplesWorkedByHand)
{
    // Block A: predictor 0, shift 12, so a sample is its nibble; 0.5 is
    // added and the result truncated: 1, 2, -8 -> -7, -1 -> 0; sample 27 is 4.
    // Block B: predictor 1 (0.9375), nibbles 0: 4 x 0.9375 = 3.75 -> 4,
    // 3.515625 -> 4, 3.2958984375 -> 3.
    // Block C ends the data; the bytes after it are never read.
    std::vector<char> const image = VAGImage({{0x0C, 0x00, 0x21, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40},
                                              {0x1C, 0x00},
                                              {0x00, 0x07},
                                              {0x77, 0x00, 0x77}});
    // Both flags start at the opposite of the expected result, so a decoder that left one unset
    // would be noticed.
    bool ok = false;
    bool tooSmall = true;
    std::vector<int16_t> const samples = Decode(image, 1000, ok, tooSmall);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(tooSmall);
    // Blocks A and B give 28 samples each; the block with the end flag adds none.
    ASSERT_EQ(samples.size(), 56u);
    std::vector<int16_t> expectedA(28, 0);
    // The low half of a byte comes first: 0x21 gives 1 and then 2, and 0xF8 gives -8 and then -1.
    // The last byte, 0x40, therefore puts its 4 into sample 27.
    expectedA[0] = 1;
    expectedA[1] = 2;
    expectedA[2] = -7;
    expectedA[27] = 4;
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 28), expectedA);
    // Not 0, although the block holds only zero nibbles: the filter's history carries over from
    // block A, whose last value was 4.
    EXPECT_EQ(samples[28], 4);
    EXPECT_EQ(samples[29], 4);
    EXPECT_EQ(samples[30], 3);

    // Predictor 4 (1.90625, -0.9375), shift 0: 7 x 4096 = 28672, then
    // 28672 + 28672 x 1.90625 = 83328, kept at 32767.
    std::vector<char> const loud = VAGImage(
        {{0x40, 0x00, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}});
    std::vector<int16_t> const clamped = Decode(loud, 1000, ok, tooSmall);
    ASSERT_TRUE(ok);
    EXPECT_EQ(clamped[0], 28672);
    EXPECT_EQ(clamped[1], 32767);
}

// Each predictor's filter, on one block of shift 4 whose first nibble is 7
// (or 9, that is -7) and the rest 0: x0 = 7 x 4096 >> 4 = 1792, then
// x1 = k0 x0 and x(n) = k0 x(n-1) + k1 x(n-2), each output x + 0.5 truncated.
// Predictor 2 (1.796875, -0.8125): x1 = 3220, x2 = 5785.9375 - 1456 =
// 4329.9375 -> 4330. Predictor 3 (1.53125, -0.859375): x2 = 4201.75 - 1540 =
// 2661.75 -> 2662. Predictor 4 (1.90625, -0.9375): x2 = 6511.75 - 1680 =
// 4831.75 -> 4832. Later values were worked in exact fractions.
TEST(VAGDecoder, EachPredictorFiltersWithItsOwnCoefficients)
{
    // In the first byte the high half picks the predictor and the low half is the shift, 4 in each
    // case. Predictor 0 has no memory, so its output drops to 0 at once. Predictor 1 multiplies by
    // 0.9375: 1792, 1680, 1575, then 1476.5625, which becomes 1477.
    struct Case
    {
        uint8_t predictorAndShift;
        uint8_t firstNibbles;
        std::vector<int16_t> expected;
    } const cases[] = {
        {0x04, 0x07, {1792, 0, 0, 0, 0, 0}},
        {0x14, 0x07, {1792, 1680, 1575, 1477, 1384, 1298}},
        {0x24, 0x07, {1792, 3220, 4330, 5164, 5761, 6156}},
        {0x34, 0x07, {1792, 2744, 2662, 1718, 343, -950}},
        {0x44, 0x07, {1792, 3416, 4832, 6008, 6923, 7565}},
        // -1792 + 0.5 truncates toward zero.
        {0x34, 0x09, {-1791, -2743, -2661, -1717, -342, 951}},
        {0x24, 0x09, {-1791, -3219, -4329, -5163, -5760, -6155}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.predictorAndShift));
        SCOPED_TRACE(int(c.firstNibbles));
        bool ok = false;
        bool tooSmall = true;
        std::vector<int16_t> const samples =
            Decode(VAGImage({{c.predictorAndShift, 0x00, c.firstNibbles}}), 1000, ok, tooSmall);
        ASSERT_TRUE(ok);
        ASSERT_EQ(samples.size(), 28u);
        // Six values are enough to show both coefficients at work, as the second one first matters
        // at the third value.
        EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 6), c.expected);
    }
}

TEST(VAGDecoder, ShortCutOrCorruptImagesAreRefused)
{
    std::vector<uint8_t> const block = {0x0C, 0x00, 0x21};
    struct Case
    {
        char const *name;
        std::vector<char> image;
        unsigned capacity;
        bool ok;
        bool tooSmall;
        size_t samples;
    };
    std::vector<char> shortImage = VAGImage({block});
    // Leaves 79 bytes; a header and one block need 64 + 16 = 80.
    shortImage.pop_back();
    std::vector<char> cut = VAGImage({block, block});
    // Leaves the second block with 8 of its 16 bytes. The image is refused as a whole, although
    // its first block is complete.
    cut.erase(cut.end() - 8, cut.end());
    // Capacity is in bytes, and a block decodes to 28 x 2 = 56. Room for one block of two is a
    // success that also reports too little room, while 55 bytes hold no block, which is a failure.
    // In the refused blocks, flag 7 ends the data before any sample, and 0x5C asks for predictor 5
    // where the last one is 4.
    std::vector<Case> const cases = {
        {"header and one block", VAGImage({block}), 1000, true, false, 28},
        {"one byte short of a block", shortImage, 1000, false, false, 0},
        {"cut inside the second block", cut, 1000, false, false, 0},
        {"ends at once", VAGImage({{0x00, 0x07}}), 1000, false, false, 0},
        {"unknown predictor", VAGImage({block, {0x5C, 0x00}}), 1000, false, false, 0},
        {"room for one block of two", VAGImage({block, block}), 56, true, true, 28},
        {"no room at all", VAGImage({block}), 55, false, true, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Set to the opposite of what the case expects, so both results must really be written.
        bool ok = !c.ok;
        bool tooSmall = !c.tooSmall;
        std::vector<int16_t> const samples = Decode(c.image, c.capacity, ok, tooSmall);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(tooSmall, c.tooSmall);
        if (c.ok) {
            EXPECT_EQ(samples.size(), c.samples);
        }
    }
}

TEST_F(OpenALBackend, AVAGImagePlaysAsMono44100)
{
    std::vector<uint8_t> const block = {0x0C, 0x00, 0x21};
    // Three blocks give 84 samples. Bytes 16 to 19, set next, read 0x00005622 with the high byte
    // first, which is 22050, so a loader that believed the header would report half the rate
    // checked below.
    std::vector<char> image = VAGImage({block, block, block});
    // Whatever the header says, the rate is 44100.
    image[16] = 0x00;
    image[17] = 0x00;
    image[18] = 0x56;
    image[19] = 0x22;
    unsigned id = 0;
    ASSERT_TRUE(oDevice.SampleLoad(id, "vag", image.data(), unsigned(image.size()), false, 0, 0));
    ALint frequency = 0;
    ALint channels = 0;
    // Works on the ID directly, since it is also the name of the OpenAL buffer.
    alGetBufferi(id, AL_FREQUENCY, &frequency);
    alGetBufferi(id, AL_CHANNELS, &channels);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(channels, 1);
    EXPECT_FLOAT_EQ(oDevice.SampleGetLength(id), 84.0f / 44100.0f);
    oDevice.SampleFree(id);
}

} // namespace Tovarin::EngineCore::DevicesTest
