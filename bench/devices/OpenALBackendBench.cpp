// The OpenAL back end on OpenAL Soft's null driver (it mixes in real time
// and plays nothing), each beside the bare library doing the same work:
// - a sound play with every sound source busy at equal priority, which
//   replaces the oldest (plays per second);
// - one frame's Update servicing two musics and four PCM streams, frames
//   16 ms apart (the time between frames is not measured).
#include "devices/SNDDevice.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/SNDStream.h"
#include "devices/sound/AudioBackend_OpenAL.h"
#include "tests/devices/OggVorbisTestWriter.h"

#include <AL/al.h>
#include <AL/alut.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// OpenAL Soft reads its configuration at its first use in the process.
[[maybe_unused]] int const gNullDriver = setenv("ALSOFT_DRIVERS", "null", 1);

constexpr int kRate = 44100;
constexpr int kSoundSources = 48;
constexpr int kFirstSoundSource = 16;
constexpr int kPCMStreams = 4;
constexpr int kMusics = 2;
// A queue holds 64 blocks of 16,384 bytes. One block is 8,192 mono 16-bit samples, about 0.19 s at
// 44,100 Hz, so a full queue lasts about 11.9 s.
constexpr int kQueue = 64;
constexpr unsigned kBlock = 16384;
constexpr auto kFrame = std::chrono::milliseconds(16);

std::vector<int16_t> Quiet(double seconds) { return vantile::test::SineWave(440.0, seconds, kRate, 1, 0.01); }

// Twenty seconds is longer than a full queue, so the first filling does not yet reach the end of
// the music.
std::vector<uint8_t> Music() { return vantile::test::EncodeOggVorbis(Quiet(20.0), 1, kRate); }

// ---------------------------------------------------------------------------
// Plays with every source busy

void SoundPlaysWithEverySourceBusyProject(benchmark::State &state)
{
    SNDDevice device;
    // The driver is checked too: a device that came up on something other than OpenAL would give a
    // figure that cannot be compared with the bare one.
    if (!device.Init() || device.GetDriver() != SNDDevice::kDriverOpenAL) {
        state.SkipWithError("OpenAL opens no device");
        return;
    }
    std::vector<int16_t> const pcm = Quiet(10.0);
    unsigned id = 0;
    // The size is in bytes: ten seconds are 441,000 samples of 2 bytes, hence 882,000.
    device.SampleLoad(id, "quiet", reinterpret_cast<char const *>(pcm.data()), unsigned(pcm.size() * 2), true,
                      1, kRate);
    SNDSound *sound = nullptr;
    SNDSound::Create(&sound);
    sound->SetSampleID(id);
    sound->SetLength(10.0f);
    // Occupies all the sources before the timing, so that the first timed play already has to
    // replace one. The sound's ten seconds keep a source busy long after its turn comes round
    // again.
    for (int i = 0; i < kSoundSources; ++i)
        device.Play(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            device.Play(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f));
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Playback stops before the sample is freed, so no channel is still playing from it, and the
    // device goes last.
    device.StopAllChannels();
    device.SampleFree(id);
    sound->Release();
    device.Shutdown();
}
BENCHMARK(SoundPlaysWithEverySourceBusyProject)->Name("SoundPlaysWithEverySourceBusy/Project");

// The same choice by hand: the first idle source, else the oldest busy one.
void SoundPlaysWithEverySourceBusyBare(benchmark::State &state)
{
    // This opens the device and makes its context current; the al calls below need both.
    if (!alutInit(nullptr, nullptr)) {
        state.SkipWithError("OpenAL opens no device");
        return;
    }
    ALuint sources[kSoundSources];
    // The number of the play that last took each source; the smallest marks the oldest.
    uint32_t stamps[kSoundSources] = {};
    alGenSources(kSoundSources, sources);
    std::vector<int16_t> const pcm = Quiet(10.0);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kRate);
    uint32_t stamp = 0;
    // Looks for an idle source and remembers the oldest busy one on the way. With every source
    // busy the scan queries all 48, which is the cost being measured. After the first 48 plays the
    // stamps are 1 to 48, so play 49 takes source 0 and play 50 takes source 1.
    auto play = [&] {
        int chosen = -1;
        int oldest = -1;
        for (int c = 0; c < kSoundSources && chosen < 0; ++c) {
            ALint looping = 0;
            ALint playing = 0;
            alGetSourcei(sources[c], AL_LOOPING, &looping);
            alGetSourcei(sources[c], AL_SOURCE_STATE, &playing);
            // Looping sources are passed over entirely, neither idle nor replaceable. Here play
            // turns looping off on each source, so an oldest one is always found when none is
            // idle.
            if (looping != 0)
                continue;
            if (playing == AL_STOPPED || playing == AL_INITIAL)
                chosen = c;
            else if (oldest < 0 || stamps[c] < stamps[oldest])
                oldest = c;
        }
        if (chosen < 0) {
            chosen = oldest;
            // OpenAL refuses to change the buffer of a source that is playing, so the source is
            // stopped and rewound before its buffer is detached.
            alSourceStop(sources[chosen]);
            alSourceRewind(sources[chosen]);
            alSourcei(sources[chosen], AL_BUFFER, 0);
        }
        stamps[chosen] = ++stamp;
        ALuint const name = sources[chosen];
        float const zero[3] = {0.0f, 0.0f, 0.0f};
        alSourcefv(name, AL_POSITION, zero);
        alSourcefv(name, AL_VELOCITY, zero);
        // Relative to the listener at position zero and with no rolloff, the sound plays without
        // any distance attenuation.
        alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcef(name, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcei(name, AL_BUFFER, ALint(buffer));
        alSourcei(name, AL_LOOPING, AL_FALSE);
        alSourcef(name, AL_GAIN, 1.0f);
        alSourcef(name, AL_PITCH, 1.0f);
        alSourcef(name, AL_SEC_OFFSET, 0.0f);
        alSourcePlay(name);
        return chosen;
    };
    for (int i = 0; i < kSoundSources; ++i)
        play();
    for (auto _ : state)
        benchmark::DoNotOptimize(play());
    state.SetItemsProcessed(int64_t(state.iterations()));
    for (ALuint source : sources)
        alSourceStop(source);
    // Sources go before the buffer, because OpenAL does not delete a buffer that is still attached
    // to a source.
    alDeleteSources(kSoundSources, sources);
    alDeleteBuffers(1, &buffer);
    alutExit();
}
BENCHMARK(SoundPlaysWithEverySourceBusyBare)->Name("SoundPlaysWithEverySourceBusy/Bare");

// ---------------------------------------------------------------------------
// One frame of stream servicing

// 16 ms of 22050 Hz mono voice for each PCM stream.
constexpr uint32_t kVoiceBytesPerFrame = 22050 * 16 / 1000 * 2;

// Only device.Update is timed. Sleeping and feeding the voices happen with the clock halted, yet
// they are needed: the sleep lets the mixer consume audio, so that each Update finds work to do.
void UpdateTwoMusicsFourStreamsProject(benchmark::State &state)
{
    SNDDevice device;
    if (!device.Init() || device.GetDriver() != SNDDevice::kDriverOpenAL) {
        state.SkipWithError("OpenAL opens no device");
        return;
    }
    AudioBackend_OpenAL &backend = AudioBackend_OpenAL::GetInstance();
    std::vector<uint8_t> const music = Music();
    for (int m = 0; m < kMusics; ++m) {
        unsigned id = 0;
        device.StreamOpen(id, "music", reinterpret_cast<char const *>(music.data()), unsigned(music.size()));
        backend.PlayStream(id, 1.0f, 0.0f);
    }
    // At 22,050 Hz, 16 ms come to 352.8 samples. The streams take 352 of them, 704 bytes, so this
    // wave must hold at least that many.
    std::vector<int16_t> const voice = vantile::test::SineWave(300.0, 0.016, 22050, 1);
    SNDStream::AudioBuffer streams[kPCMStreams];
    for (SNDStream::AudioBuffer &stream : streams) {
        stream.iFrequency = 22050;
        stream.iChannelCount = 1;
        // The device is given a pointer to a local here, so each stream is unregistered below
        // before the array goes out of scope.
        device.RegisterPCMStream(&stream);
    }
    Vector3 const zero(0.0f, 0.0f, 0.0f);
    Vector3 const forward(0.0f, 0.0f, -1.0f);
    Vector3 const up(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(kFrame);
        for (SNDStream::AudioBuffer &stream : streams) {
            // The stream's bytes are shared with whoever services it, so they are added under its
            // lock.
            stream.oLock.Lock();
            stream.oBuffer.AddData(kVoiceBytesPerFrame, voice.data());
            stream.oLock.Unlock();
        }
        state.ResumeTiming();
        device.Update(zero, forward, up);
    }
    for (SNDStream::AudioBuffer &stream : streams)
        device.UnregisterPCMStream(&stream);
    device.Shutdown();
}
// The count is fixed because the library judges by timed work alone: with microseconds per
// iteration it would choose very many, each with an untimed 16 ms sleep. At 120 the sleeps add up
// to about two seconds.
BENCHMARK(UpdateTwoMusicsFourStreamsProject)
    ->Name("UpdateTwoMusicsFourStreams/Project")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(120);

// The same servicing by hand over vorbisfile and OpenAL.
struct BareMemory
{
    std::vector<uint8_t> const *pImage = nullptr;
    size_t iPosition = 0;
};

// Copies what is left when less remains than was asked for; a result of 0 tells vorbisfile that
// the data has ended. The result is in bytes, which equals the item count for the size of 1 that
// vorbisfile passes.
size_t BareRead(void *out, size_t size, size_t count, void *source)
{
    auto &memory = *static_cast<BareMemory *>(source);
    size_t const copied = std::min(size * count, memory.pImage->size() - memory.iPosition);
    std::memcpy(out, memory.pImage->data() + memory.iPosition, copied);
    memory.iPosition += copied;
    return copied;
}

// Origins other than the start and the current position go to the end, without adding the offset;
// vorbisfile seeks there with offset 0 to learn the length. The clamp matters to BareRead, whose
// unsigned subtraction would wrap if the position passed the size.
int BareSeek(void *source, ogg_int64_t offset, int origin)
{
    auto &memory = *static_cast<BareMemory *>(source);
    int64_t const size = int64_t(memory.pImage->size());
    int64_t target = origin == SEEK_SET   ? offset
                     : origin == SEEK_CUR ? int64_t(memory.iPosition) + offset
                                          : size;
    memory.iPosition = size_t(std::clamp<int64_t>(target, 0, size));
    return 0;
}

long BareTell(void *source) { return long(static_cast<BareMemory *>(source)->iPosition); }

// One source with a ring of buffers, iWrite being the next to fill. A non-null pVoice makes it a
// voice stream; otherwise it decodes oFile. The decoder keeps the address of oMemory, so a music's
// BareStream must not be moved once opened.
struct BareStream
{
    ALuint iSource = 0;
    ALuint aBuffers[kQueue] = {};
    int iWrite = 0;
    BareMemory oMemory;
    OggVorbis_File oFile = {};
    std::vector<char> *pVoice = nullptr;
};

// Fills one buffer with the pending voice bytes or the next block of music. False means there was
// nothing to put in, and the caller must then not queue the buffer.
bool BareFill(BareStream &stream, ALuint buffer)
{
    if (stream.pVoice != nullptr) {
        if (stream.pVoice->empty())
            return false;
        alBufferData(buffer, AL_FORMAT_MONO16, stream.pVoice->data(), ALsizei(stream.pVoice->size()), 22050);
        // alBufferData has copied the bytes by now, so they can be dropped; the next frame starts
        // from an empty vector.
        stream.pVoice->clear();
        return true;
    }
    char block[kBlock];
    uint32_t done = 0;
    int section = 0;
    // ov_read usually returns less than it is asked for, so it is repeated until the block is full
    // or the music gives no more.
    while (done < kBlock) {
        long const got = ov_read(&stream.oFile, block + done, int(kBlock - done), 0, 2, 1, &section);
        if (got <= 0)
            break;
        done += uint32_t(got);
    }
    if (done == 0)
        return false;
    alBufferData(buffer, AL_FORMAT_MONO16, block, ALsizei(done), kRate);
    // A short block means the end was reached, so the next one starts from the beginning. With
    // 882,000 samples decoded, 107 blocks are full and the 108th holds 10,912 bytes.
    if (done < kBlock)
        ov_pcm_seek(&stream.oFile, 0);
    return true;
}

// One frame's work for a stream: take back the played buffers, add up to two new ones, and start
// the source if it is not playing.
void BareService(BareStream &stream)
{
    ALint processed = 0;
    alGetSourcei(stream.iSource, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint done = 0;
        // The returned name is not kept. OpenAL gives buffers back in the order they were queued,
        // which is the ring's order, so iWrite already points to the one free the longest.
        alSourceUnqueueBuffers(stream.iSource, 1, &done);
    }
    ALint queued = 0;
    alGetSourcei(stream.iSource, AL_BUFFERS_QUEUED, &queued);
    // The limit is worked out again on each pass as queued grows: with 64 queued nothing is added,
    // with 62 one buffer is, and with 60 two are. A buffer still in the queue is thus never
    // refilled.
    for (int i = 0; i < std::min(2, kQueue - queued) && BareFill(stream, stream.aBuffers[stream.iWrite]);
         ++i) {
        alSourceQueueBuffers(stream.iSource, 1, &stream.aBuffers[stream.iWrite]);
        stream.iWrite = (stream.iWrite + 1) % kQueue;
        ++queued;
    }
    ALint playing = 0;
    alGetSourcei(stream.iSource, AL_SOURCE_STATE, &playing);
    // A source that has played its whole queue stops by itself and does not resume when buffers
    // are added. This also starts the voices, which begin with an empty queue.
    if (queued > 0 && playing != AL_PLAYING)
        alSourcePlay(stream.iSource);
}

void UpdateTwoMusicsFourStreamsBare(benchmark::State &state)
{
    if (!alutInit(nullptr, nullptr)) {
        state.SkipWithError("OpenAL opens no device");
        return;
    }
    std::vector<uint8_t> const music = Music();
    std::vector<char> voices[kPCMStreams];
    BareStream streams[kMusics + kPCMStreams];
    ov_callbacks const callbacks = {&BareRead, &BareSeek, nullptr, &BareTell};
    for (int s = 0; s < kMusics + kPCMStreams; ++s) {
        BareStream &stream = streams[s];
        alGenSources(1, &stream.iSource);
        alGenBuffers(kQueue, stream.aBuffers);
        alSourcei(stream.iSource, AL_SOURCE_RELATIVE, AL_TRUE);
        // Streams 0 and 1 are the musics and 2 to 5 the voices, so stream 2 reads voices[0].
        // Voices skip the decoder and the first filling.
        if (s >= kMusics) {
            stream.pVoice = &voices[s - kMusics];
            continue;
        }
        stream.oMemory.pImage = &music;
        ov_open_callbacks(&stream.oMemory, &stream.oFile, nullptr, 0, callbacks);
        // Musics start with a full ring: after 64 fills iWrite is 64 % 64 = 0, the buffer that
        // will be played and given back first.
        int filled = 0;
        while (filled < kQueue && BareFill(stream, stream.aBuffers[filled]))
            ++filled;
        alSourceQueueBuffers(stream.iSource, filled, stream.aBuffers);
        stream.iWrite = filled % kQueue;
        alSourcePlay(stream.iSource);
    }
    std::vector<int16_t> const voice = vantile::test::SineWave(300.0, 0.016, 22050, 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(kFrame);
        for (std::vector<char> &pending : voices)
            pending.insert(pending.end(), reinterpret_cast<char const *>(voice.data()),
                           reinterpret_cast<char const *>(voice.data()) + kVoiceBytesPerFrame);
        state.ResumeTiming();
        // The listener is set in each frame with the same position, forward and up vectors that
        // the engine's side passes to Update.
        alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
        float const orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
        alListenerfv(AL_ORIENTATION, orientation);
        for (BareStream &stream : streams)
            BareService(stream);
    }
    for (int s = 0; s < kMusics + kPCMStreams; ++s) {
        // Stopping and detaching releases the queued buffers, which could not be deleted
        // otherwise. Only the musics opened a decoder, so only theirs is cleared.
        alSourceStop(streams[s].iSource);
        alSourcei(streams[s].iSource, AL_BUFFER, 0);
        alDeleteSources(1, &streams[s].iSource);
        alDeleteBuffers(kQueue, streams[s].aBuffers);
        if (s < kMusics)
            ov_clear(&streams[s].oFile);
    }
    alutExit();
}
BENCHMARK(UpdateTwoMusicsFourStreamsBare)
    ->Name("UpdateTwoMusicsFourStreams/Bare")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(120);

} // namespace
