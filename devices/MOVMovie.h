#pragma once

#include "files/File.h"
#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class GFXColor;
class GFXTexture;
class MOVPlayerThread;

// A movie: an Ogg file holding a Theora picture stream, a Vorbis sound
// stream, or both. The movie player thread decodes it; the window thread
// uploads the newest picture into the movie's texture when the renderer asks
// for it, and the sound device takes its decoded sound in blocks of 16-bit
// samples.
//
// Three parties touch a movie. The window thread calls the public
// operations; the player thread steps the movie under the movie lock, which
// it only tries, so a movie the window thread holds is skipped for a pass;
// the sound device takes sound blocks under the audio-buffer lock. The
// converted picture goes from the player thread to the window thread through
// the picture-waiting flag alone: the thread converts only while it is clear
// and then sets it, the window thread uploads only while it is set and then
// clears it.
class MOVMovie : public ResourceKind<MOVMovie, Resource::kTypeMovie>
{
public:
    static constexpr char const *kClassName = "MOVMovie";

    // State flags.
    static constexpr uint32_t kFlagPaused = 0x01;
    static constexpr uint32_t kFlagStopRequested = 0x02;
    static constexpr uint32_t kFlagBuffering = 0x04;
    static constexpr uint32_t kFlagOpenPending = 0x10;
    static constexpr uint32_t kFlagColorKey = 0x20;
    static constexpr uint32_t kFlagStartAtFirstRequest = 0x40;
    static constexpr uint32_t kInitialFlags = kFlagPaused | kFlagStartAtFirstRequest;

    enum StreamKind : uint8_t
    {
        kStreamNone = 0,
        kStreamOgg = 1
    };

    // The decoder's picture planes as the colour conversion reads them.
    struct Picture
    {
        unsigned char const *pY;
        unsigned char const *pU;
        unsigned char const *pV;
        int iStrideY;
        int iStrideU;
        int iStrideV;
        // Chroma planes have one sample for 1 << shift pixels.
        uint8_t iChromaShiftX;
        uint8_t iChromaShiftY;
    };

    MOVMovie();
    ~MOVMovie() override;

    static bool Create(MOVMovie **out);

    bool Load() override;
    bool Reload() override;
    bool Save(String const &) override { return false; }

    // A movie file named by the caller: "file://" and a path of its own, or
    // a path under the kernel's work path. Only ".ogg" files play.
    bool LoadExternal(String const &path);

    bool Play();
    void Pause();
    void Stop();
    // The texture showing the movie, null before the stream opened. Called
    // by the renderer each time the movie is drawn, on the window thread.
    GFXTexture *GetTexture();

    float GetPlaybackCursorInSeconds() const;
    float GetPlaybackProgress() const;
    float GetBufferringProgress();

    void EnableTransparentColorKey(GFXColor const &key);
    void DisableTransparentColorKey();
    // The key as 0xRRGGBBAA, alpha the tolerance; kept while it is off.
    uint32_t GetTransparentColorKey() const { return iColorKey.load(); }

    void Lock() { oLock.Lock(); }
    bool TryLock() { return oLock.TryLock(); }
    void Unlock() { oLock.Unlock(); }

    void LockDecodedAudioBuffer() { oAudioLock.Lock(); }
    void UnlockDecodedAudioBuffer() { oAudioLock.Unlock(); }
    Array<int16_t> const &GetDecodedAudioBuffer() const { return aDecodedAudio; }
    bool IsDecodedAudioBufferReady() const;
    void ClearDecodedAudioBuffer();
    bool HasVorbisAudioData() const { return iVorbisHeaders > 0; }
    int GetAudioChannelCount() const;
    int GetAudioFrequency() const;
    int GetAudioMinimalBitRate() const;
    int GetAudioNominalBitRate() const;
    int GetAudioMaximalBitRate() const;

    unsigned GetWidth() const { return iPictureWidth; }
    unsigned GetHeight() const { return iPictureHeight; }
    uint16_t GetTextureWidth() const { return iTextureWidth; }
    uint16_t GetTextureHeight() const { return iTextureHeight; }
    uint32_t GetFlags() const { return iFlags.load(); }
    bool IsPaused() const { return (iFlags.load() & kFlagPaused) != 0; }
    float GetFrameRate() const { return fFrameRate.load(); }
    bool IsOggStream() const { return eStreamKind == kStreamOgg; }
    String const &GetExternalFileName() const { return sExternalFileName; }
    // Whether the open waits for a file found nowhere: one still arriving is
    // held open meanwhile.
    bool IsFileMissing() const { return (iFlags.load() & kFlagOpenPending) != 0 && !oFile.IsOpen(); }

    // Writes `width` x `height` pixels of the picture into `pixels`, bottom
    // row first, rows `rowBytes` apart, in the byte order of the texture
    // format; an odd last column is left as it is. With a colour key
    // (0xRRGGBBAA, alpha the tolerance) and 4-byte texels, pixels near the
    // key get alpha 0 and the others 255.
    static void ConvertPicture(Picture const &picture, uint32_t width, uint32_t height, uint8_t format,
                               uint8_t texelSize, unsigned char *pixels, uint32_t rowBytes, bool colorKey,
                               uint32_t key);
    // A decoded sound value as a 16-bit sample: beyond -1..1 the extremes
    // +-32767, otherwise rounded; not a number gives silence.
    static int16_t ToSample(float v);
    // The smallest power of two at or above n (1 for 0).
    static uint32_t GetTextureSize(uint32_t n);

private:
    friend class MOVPlayerThread;
    struct OggState;

    // Player thread, under the movie lock.
    void StepPlaying(float dt);
    void StepBuffering();

    bool BufferFrame();
    bool DecodeFrame();
    bool BufferAndDecodeAudio();
    bool UploadFrame();
    void Clear();
    bool OnOpenStream();
    void ReallyStop();
    void RegisterEverywhere();
    void UnregisterEverywhere();
    void ReleaseTexture();
    void FillAlpha();

    bool OGGStreamOpen(String const *path);
    void OGGStreamClose();
    bool OGGStreamBufferFrame();
    bool OGGStreamDecodeFrame();
    bool OGGStreamBufferAndDecodeAudio();
    float OGGStreamGetPlaybackProgress() const;
    float OGGStreamGetBufferProgress();

    // Steps of the Ogg workers.
    uint32_t FeedSync();
    void PushPageToStreams();
    void PushPagesToStreams();
    bool ReadFirstPages();
    bool ReadRemainingHeaders();
    bool StartDecoders();
    bool IsPictureSizeSupported() const;
    bool DecodeTheoraPacket(void const *packet, bool show);
    void ComputeVideoTimeFromGranule();
    void AppendSynthesizedAudio(float **pcm, int frames);
    // Both decoding loops' handling of "no packet waiting": true when the
    // loop must stop.
    bool HandleDataStarvation(bool video);
    void DropConsumedStreamBytes();
    bool IsFileStreaming();
    uint32_t GetHeldBytes();

    std::atomic<uint32_t> iFlags{kInitialFlags};
    std::atomic<float> fCursor{0.0f};
    std::atomic<float> fFrameRate{0.0f};
    std::atomic<float> fFrameInterval{0.0f};
    float fLastUploadTime = 0.0f;
    float fCatchUpLead = 0.0f;
    uint32_t iCatchUpCount = 0;
    uint16_t iPictureWidth = 0;
    uint16_t iPictureHeight = 0;
    uint16_t iTextureWidth = 0;
    uint16_t iTextureHeight = 0;
    GFXTexture *pTexture = nullptr;
    unsigned char *pPixels = nullptr;
    uint32_t iPixelBytes = 0;
    uint8_t iTexelSize = 0;
    uint8_t iTextureFormat = 0;
    bool bFrameBuffered = false;
    std::atomic<bool> bFrameDecoded{false};
    std::atomic<uint32_t> iColorKey{0};
    StreamKind eStreamKind = kStreamNone;
    Array<int16_t> aDecodedAudio;
    mutable Thread::Mutex oAudioLock;
    Thread::Mutex oLock;
    OggState *pOgg = nullptr;
    uint32_t iTheoraHeaders = 0;
    uint32_t iVorbisHeaders = 0;
    bool bFirstDataPage = false;
    String sExternalFileName;
    File oFile;
    std::atomic<uint32_t> iReadOffset{0};
    bool bVideoFrameReady = false;
    int64_t iLastGranule = 0;
    int64_t iDecoderGranule = 0;
    std::atomic<double> fVideoTime{0.0};
    std::atomic<uint32_t> iBytesConsumed{0};
    // File size as last seen under the file's lock, for the progress reads.
    std::atomic<uint32_t> iFileSize{0};
    std::atomic<bool> bFileStreaming{false};
    int iPostProcessingMax = 0;
    int iPostProcessingLevel = 0;
    int iPostProcessingChange = 0;
    std::atomic<bool> bAudioBlockReady{false};
    double fAudioTime = 0.0;
};

} // namespace Tovarin::EngineCore
