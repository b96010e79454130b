/*
 * Plays an Ogg movie into a dynamic texture. Load or LoadExternal opens the stream; once the
 * picture size is known, OnOpenStream creates the texture and pixel buffer and registers the movie
 * with the player and the sound device. The player thread runs StepPlaying or StepBuffering to
 * decode sound and pictures, while GetTexture uploads a finished picture and also carries out a
 * pending opening or a requested stop. Both sides share the atomic flags, the cursor and pPixels;
 * bFrameDecoded hands over each picture, and Lock covers reopening and stopping.
 */
#include "devices/MOVMovie.h"

#include "devices/MOVMovieOgg.h"
#include "devices/MOVPlayer.h"
#include "devices/SNDDevice.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using namespace MOVMovieLimits;

bool IsBlueFirst(uint8_t format) { return format == 2 || format == 5 || format == 6; }
bool IsAlphaRedFirst(uint8_t format) { return format == 7 || format == 8; }
bool IsAlphaBlueFirst(uint8_t format) { return format == 9 || format == 10; }
bool IsAlphaFirst(uint8_t format) { return IsAlphaRedFirst(format) || IsAlphaBlueFirst(format); }

uint8_t ClampByte(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// Writes red, green and blue in the texel's byte order.
void PutTexel(unsigned char *texel, uint8_t format, uint8_t r, uint8_t g, uint8_t b)
{
    // The alpha byte is not touched here: it keeps what FillAlpha wrote unless ConvertPicture
    // applies a colour key. A format that matches none of the tests is written red first.
    if (IsBlueFirst(format)) {
        texel[0] = b, texel[1] = g, texel[2] = r;
    } else if (IsAlphaRedFirst(format)) {
        texel[1] = r, texel[2] = g, texel[3] = b;
    } else if (IsAlphaBlueFirst(format)) {
        texel[1] = b, texel[2] = g, texel[3] = r;
    } else {
        texel[0] = r, texel[1] = g, texel[2] = b;
    }
}

bool InKeyRange(uint8_t value, uint32_t key, uint32_t tolerance)
{
    // The range is inclusive and cut to a byte's limits: key 250 with tolerance 10 accepts 240 to
    // 255.
    int const low = std::max(int(key) - int(tolerance), 0);
    int const high = std::min(int(key) + int(tolerance), 255);
    return value >= low && value <= high;
}

// A name from a script must stay where it is put: any ".." component is
// refused.
bool HasParentComponent(String const &path)
{
    char const *text = path.GetBuffer();
    uint32_t const length = path.GetLength();
    // Two dots count only as a whole component, between separators or the ends of the text:
    // "../a.ogg" and "a/.." match, "a..b.ogg" does not.
    for (uint32_t i = 0; i + 1 < length; ++i) {
        bool const starts = i == 0 || text[i - 1] == '/' || text[i - 1] == '\\';
        bool const ends = i + 2 == length || text[i + 2] == '/' || text[i + 2] == '\\';
        if (starts && ends && text[i] == '.' && text[i + 1] == '.')
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Life

MOVMovie::MOVMovie() { Memory::New(pOgg); }

MOVMovie::~MOVMovie()
{
    // The player and the sound device must let go of the movie before the stream and buffers they
    // work with are released.
    UnregisterEverywhere();
    iFlags.fetch_and(~kFlagOpenPending);
    OGGStreamClose();
    if (pPixels != nullptr)
        Memory::FreeArray(pPixels);
    ReleaseTexture();
    oFile.Close();
    if (pOgg != nullptr)
        Memory::Delete(pOgg);
}

bool MOVMovie::Create(MOVMovie **out)
{
    *out = nullptr;
    if (Memory::New(*out) == nullptr || (*out)->pOgg == nullptr) {
        if (*out != nullptr)
            Memory::Delete(*out);
        Log::Error(LogCategory::kNone, "Not enough memory to allocate movie");
        return false;
    }
    return true;
}

bool MOVMovie::Load()
{
    eStreamKind = kStreamOgg;
    if (!OGGStreamOpen(nullptr)) {
        eStreamKind = kStreamNone;
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s'", GetName().GetBuffer());
        return false;
    }
    return OnOpenStream();
}

bool MOVMovie::Reload()
{
    // A successful Load registers the movie again through OnOpenStream; after a failed one it
    // stays unregistered.
    UnregisterEverywhere();
    Lock();
    OGGStreamClose();
    if (pPixels != nullptr)
        Memory::FreeArray(pPixels);
    iPixelBytes = 0;
    ReleaseTexture();
    bool const loaded = Load();
    Unlock();
    return loaded;
}

bool MOVMovie::LoadExternal(String const &path)
{
    // Makes sure that three characters follow a dot, so that Right(3) below really is the
    // extension.
    uint32_t const length = path.GetLength();
    if (length < 4 || path.GetBuffer()[length - 4] != '.')
        return false;
    if (HasParentComponent(path)) {
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s' : the path leaves its folder.",
                      path.GetBuffer());
        return false;
    }
    static char const kFileScheme[] = "file://";
    uint32_t const schemeLength = sizeof(kFileScheme) - 1;
    String resolved;
    // With the scheme the rest of the name is used as it stands; without it the name is taken
    // relative to the work path.
    if (path.BeginsBy(String(kFileScheme)))
        resolved = path.Mid(schemeLength, String::kDefaultEnd);
    else
        resolved = Kernel::GetInstance()->GetWorkPath() + path;
    String extension = path.Right(3);
    if (extension.ToLower() != "ogg") {
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s' : unsupported file extension.",
                      path.GetBuffer());
        return false;
    }
    eStreamKind = kStreamOgg;
    // Kept for later: GetTexture and ReallyStop reopen this file, and an empty name makes them
    // open the movie's own resource instead.
    sExternalFileName = resolved;
    if (!OGGStreamOpen(&sExternalFileName)) {
        eStreamKind = kStreamNone;
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s'", path.GetBuffer());
        return false;
    }
    return OnOpenStream();
}

// ---------------------------------------------------------------------------
// Playing

bool MOVMovie::Play()
{
    // A stop request is not cancelled here, so Stop followed by Play still rewinds at the next
    // GetTexture and then plays from the start.
    iFlags.fetch_and(~(kFlagPaused | kFlagStartAtFirstRequest));
    return true;
}

void MOVMovie::Pause()
{
    iFlags.fetch_or(kFlagPaused);
    iFlags.fetch_and(~kFlagStartAtFirstRequest);
}

// Only leaves a request. The stream is rewound by ReallyStop when GetTexture next runs, so a movie
// whose texture nobody asks for is paused but not rewound.
void MOVMovie::Stop()
{
    iFlags.fetch_or(kFlagPaused | kFlagStopRequested);
    iFlags.fetch_and(~kFlagStartAtFirstRequest);
}

GFXTexture *MOVMovie::GetTexture()
{
    if ((iFlags.load() & kFlagStopRequested) != 0) {
        ReallyStop();
    } else {
        if ((iFlags.load() & kFlagStartAtFirstRequest) != 0)
            iFlags.fetch_and(~(kFlagStartAtFirstRequest | kFlagPaused));
        uint32_t const flags = iFlags.load();
        if ((flags & kFlagPaused) == 0 && (flags & kFlagOpenPending) != 0 && eStreamKind == kStreamOgg) {
            Lock();
            bool const opened = OGGStreamOpen(sExternalFileName.IsEmpty() ? nullptr : &sExternalFileName);
            // An opening may succeed and still be pending. The texture is made only once the flag
            // is gone; until then each call while playing tries again.
            if (opened && (iFlags.load() & kFlagOpenPending) == 0)
                OnOpenStream();
            Unlock();
        }
    }
    float const cursor = fCursor.load();
    bool const halted = (iFlags.load() & (kFlagPaused | kFlagBuffering)) != 0;
    // While playing, a picture waits until the cursor has moved one frame interval: with 0.04 s
    // and a last upload at 1.00 it goes out at 1.04. A paused or buffering movie uploads at once,
    // because its cursor stands still. The acquire makes the pixels written before the flag
    // visible here.
    if (bFrameDecoded.load(std::memory_order_acquire) &&
        (halted || cursor - fLastUploadTime >= fFrameInterval.load())) {
        UploadFrame();
        fLastUploadTime = cursor;
        // Cleared only after the upload, with release order, so that the buffer is not given back
        // while it is still being read.
        bFrameDecoded.store(false, std::memory_order_release);
    }
    return pTexture;
}

float MOVMovie::GetPlaybackCursorInSeconds() const { return IsOggStream() ? float(fVideoTime.load()) : 0.0f; }

float MOVMovie::GetPlaybackProgress() const { return IsOggStream() ? OGGStreamGetPlaybackProgress() : 0.0f; }

float MOVMovie::GetBufferringProgress() { return IsOggStream() ? OGGStreamGetBufferProgress() : 0.0f; }

void MOVMovie::EnableTransparentColorKey(GFXColor const &key)
{
    // The key is stored before the flag, so a thread that sees the flag also finds the new key.
    iColorKey.store(key.GetR8G8B8A8());
    iFlags.fetch_or(kFlagColorKey);
}

void MOVMovie::DisableTransparentColorKey()
{
    // The player thread may be converting into the buffer.
    Lock();
    iFlags.fetch_and(~kFlagColorKey);
    // Texels already made transparent would otherwise stay so until their next conversion.
    FillAlpha();
    Unlock();
}

// ---------------------------------------------------------------------------
// Sound

bool MOVMovie::IsDecodedAudioBufferReady() const { return IsOggStream() && bAudioBlockReady.load(); }

void MOVMovie::ClearDecodedAudioBuffer()
{
    if (!IsOggStream())
        return;
    // The samples and their ready flag change under one lock, so the two stay consistent for
    // others who take it.
    oAudioLock.Lock();
    aDecodedAudio.RemoveAll(false);
    bAudioBlockReady.store(false);
    oAudioLock.Unlock();
}

int MOVMovie::GetAudioChannelCount() const
{
    // The first Vorbis header carries the channel count, sample rate and bit rates, so one header
    // is enough for this and the getters below.
    return IsOggStream() && iVorbisHeaders > 0 ? pOgg->oVorbisInfo.channels : 0;
}
int MOVMovie::GetAudioFrequency() const
{
    return IsOggStream() && iVorbisHeaders > 0 ? int(pOgg->oVorbisInfo.rate) : 0;
}
int MOVMovie::GetAudioMinimalBitRate() const
{
    return IsOggStream() && iVorbisHeaders > 0 ? int(pOgg->oVorbisInfo.bitrate_lower) : 0;
}
int MOVMovie::GetAudioNominalBitRate() const
{
    return IsOggStream() && iVorbisHeaders > 0 ? int(pOgg->oVorbisInfo.bitrate_nominal) : 0;
}
int MOVMovie::GetAudioMaximalBitRate() const
{
    return IsOggStream() && iVorbisHeaders > 0 ? int(pOgg->oVorbisInfo.bitrate_upper) : 0;
}

// ---------------------------------------------------------------------------
// The player thread's steps

void MOVMovie::StepPlaying(float dt)
{
    // The cursor moves first, so the sound and picture steps below work against the new time.
    fCursor.store(fCursor.load() + dt);
    BufferAndDecodeAudio();
    bFrameBuffered = BufferFrame();
    DecodeFrame();
}

void MOVMovie::StepBuffering()
{
    bFrameBuffered = BufferFrame();
    BufferAndDecodeAudio();
    // The cursor does not advance while buffering. Playing resumes once the video has reached it
    // and enough data is waiting; the audio time is then set to the video time so that both
    // restart together.
    if (fCursor.load() <= fVideoTime.load() && GetBufferringProgress() > kBufferingResumeProgress) {
        fAudioTime = fVideoTime.load();
        iFlags.fetch_and(~kFlagBuffering);
    }
}

bool MOVMovie::BufferFrame()
{
    if (eStreamKind == kStreamOgg)
        return OGGStreamBufferFrame();
    bFrameBuffered = false;
    return false;
}

bool MOVMovie::DecodeFrame()
{
    if (eStreamKind == kStreamOgg)
        return OGGStreamDecodeFrame();
    bFrameBuffered = false;
    return false;
}

bool MOVMovie::BufferAndDecodeAudio() { return eStreamKind == kStreamOgg && OGGStreamBufferAndDecodeAudio(); }

// ---------------------------------------------------------------------------
// Texture

bool MOVMovie::UploadFrame()
{
    if (pTexture == nullptr || pPixels == nullptr)
        return false;
    // Only the picture's rectangle changes: rows lie a texture width apart.
    uint16_t const width = std::min(iPictureWidth, iTextureWidth);
    uint16_t const height = std::min(iPictureHeight, iTextureHeight);
    return pTexture->UpdateData(pPixels, 0, 0, 0, width, height, 0, 1);
}

void MOVMovie::FillAlpha()
{
    // Texels of another size are left alone: the step of 4 below fits only four-byte texels.
    if (pPixels == nullptr || iTexelSize != 4)
        return;
    uint32_t const at = IsAlphaFirst(iTextureFormat) ? 0 : 3;
    for (uint32_t i = at; i < iPixelBytes; i += 4)
        pPixels[i] = 255;
}

void MOVMovie::Clear()
{
    if (pPixels == nullptr || pTexture == nullptr)
        return;
    // Zeroed colour with alpha refilled gives opaque black. The whole texture is sent, including
    // the margin around the picture that UploadFrame does not reach.
    std::memset(pPixels, 0, iPixelBytes);
    FillAlpha();
    pTexture->UpdateData(pPixels, 0, 0, 0, iTextureWidth, iTextureHeight, 0, 1);
}

void MOVMovie::ReleaseTexture()
{
    if (pTexture != nullptr)
        pTexture->Release();
    pTexture = nullptr;
}

bool MOVMovie::OnOpenStream()
{
    // The stream is open but the picture size is not known yet. This counts as success without a
    // texture or registration; GetTexture comes back here when the opening completes.
    if (iPictureWidth == 0 || iPictureHeight == 0)
        return true;
    iTextureWidth = uint16_t(GetTextureSize(iPictureWidth));
    iTextureHeight = uint16_t(GetTextureSize(iPictureHeight));
    ReleaseTexture();
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    GFXDevice *device = kernel->GetGFXDevice();
    if (factory == nullptr || device == nullptr)
        return false;
    pTexture = static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture));
    auto const format = GFXTexture::Format(device->GetCaps().colorFormat32);
    if (pTexture == nullptr || !pTexture->CreateFromMemory(format, GFXTexture::kUsageDynamic, 0,
                                                           iTextureWidth, iTextureHeight, 1, nullptr, 1, 0)) {
        ReleaseTexture();
        return false;
    }
    // Read back from the created texture, since the colour conversion and FillAlpha must follow
    // its actual byte order and texel size.
    iTextureFormat = pTexture->GetFormat();
    iTexelSize = pTexture->GetTexelSize();
    if (pPixels != nullptr)
        Memory::FreeArray(pPixels);
    iPixelBytes = uint32_t(iTextureWidth) * iTextureHeight * iTexelSize;
    if (iPixelBytes == 0 || !Memory::AllocArray(iPixelBytes, pPixels)) {
        // Clearing both the pointer and the size makes UploadFrame, FillAlpha and Clear do nothing
        // after a failure.
        pPixels = nullptr;
        iPixelBytes = 0;
        ReleaseTexture();
        return false;
    }
    Clear();
    // Comes last, so that this call announces the movie only when its texture and buffer exist.
    RegisterEverywhere();
    return true;
}

void MOVMovie::RegisterEverywhere()
{
    Kernel *kernel = Kernel::GetInstance();
    if (MOVPlayer *player = kernel->GetMoviePlayer())
        player->RegisterMovie(this);
    if (SNDDevice *sound = kernel->GetSNDDevice())
        sound->RegisterMovie(this);
}

void MOVMovie::UnregisterEverywhere()
{
    Kernel *kernel = Kernel::GetInstance();
    if (SNDDevice *sound = kernel->GetSNDDevice())
        sound->UnregisterMovie(this);
    if (MOVPlayer *player = kernel->GetMoviePlayer())
        player->UnregisterMovie(this);
}

void MOVMovie::ReallyStop()
{
    // A stream still being opened has nothing to rewind, so only the request is dropped.
    if ((iFlags.load() & kFlagOpenPending) == 0) {
        Lock();
        fCursor.store(0.0f);
        fLastUploadTime = 0.0f;
        fCatchUpLead = 0.0f;
        iCatchUpCount = 0;
        fFrameRate.store(0.0f);
        fFrameInterval.store(0.0f);
        bFrameBuffered = false;
        bFrameDecoded.store(false);
        if (eStreamKind == kStreamOgg) {
            // The sound device is detached before the stream it draws on closes, and attached
            // again only if the reopening succeeds. The texture and pixel buffer are kept
            // throughout.
            if (SNDDevice *sound = Kernel::GetInstance()->GetSNDDevice())
                sound->UnregisterMovie(this);
            OGGStreamClose();
            // A movie of an external file reopens that file.
            if (OGGStreamOpen(sExternalFileName.IsEmpty() ? nullptr : &sExternalFileName)) {
                // A stopped movie shows black. If Play was called after Stop, the last picture
                // stays until a new one is decoded.
                if ((iFlags.load() & kFlagPaused) != 0)
                    Clear();
                RegisterEverywhere();
            }
        }
        Unlock();
    }
    iFlags.fetch_and(~kFlagStopRequested);
}

int16_t MOVMovie::ToSample(float v)
{
    if (v > 1.0f)
        return 32767;
    if (v < -1.0f)
        return -32767;
    // Not a number sounds as silence.
    if (!(v == v))
        return 0;
    // Rounds to the nearest step: 0.5 gives 16384, 1 gives 32767 and -1 gives -32767.
    return int16_t(std::floor(v * 32767.0f + 0.5f));
}

// Rounds up to a power of two: 640 gives 1024, 512 stays 512 and 0 gives 1. The second condition
// ends the loop before the shift would overflow to 0 and never finish.
uint32_t MOVMovie::GetTextureSize(uint32_t n)
{
    uint32_t size = 1;
    while (size < n && size < 0x80000000u)
        size <<= 1;
    return size;
}

// ---------------------------------------------------------------------------
// Colour conversion

void MOVMovie::ConvertPicture(Picture const &picture, uint32_t width, uint32_t height, uint8_t format,
                              uint8_t texelSize, unsigned char *pixels, uint32_t rowBytes, bool colorKey,
                              uint32_t key)
{
    // Keying needs a fourth byte to hold the alpha, so smaller texels ignore the key.
    bool const keyed = colorKey && texelSize >= 4;
    // The low byte of the key is the tolerance, not an alpha. Key 0x00FF0010 has green 255 and
    // tolerance 16, so red and blue from 0 to 16 with green from 239 to 255 become transparent.
    uint32_t const tolerance = key & 0xFF;
    uint32_t const keyR = key >> 24, keyG = (key >> 16) & 0xFF, keyB = (key >> 8) & 0xFF;
    uint32_t const alphaAt = IsAlphaFirst(format) ? 0 : 3;
    for (uint32_t i = 0; i < height; ++i) {
        // The picture is turned upside down: the first output row comes from the last picture row.
        uint32_t const row = height - 1 - i;
        unsigned char const *y = picture.pY + ptrdiff_t(row) * picture.iStrideY;
        unsigned char const *u = picture.pU + ptrdiff_t(row >> picture.iChromaShiftY) * picture.iStrideU;
        unsigned char const *v = picture.pV + ptrdiff_t(row >> picture.iChromaShiftY) * picture.iStrideV;
        unsigned char *out = pixels + size_t(i) * rowBytes;
        // Works in pairs of pixels that share the chroma sample read for the left one.
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            int const cu = u[x >> picture.iChromaShiftX];
            int const cv = v[x >> picture.iChromaShiftX];
            // Fixed point with 16 fraction bits, where each subtracted constant is 128 times its
            // factor, so a chroma of 128 adds nothing. For cv = 228 red gets 100 * 91881 >> 16 =
            // 140.
            int const red = (cv * 91881 - 11760768) >> 16;
            int const blue = (cu * 116129 - 14864512) >> 16;
            int const green = ((cu * 22553 - 2886784) >> 16) + ((cv * 46801 - 5990528) >> 16);
            for (uint32_t k = 0; k < 2; ++k) {
                int const luma = y[x + k];
                // The sums can leave the byte range, as luma 200 with a red offset of 140 gives
                // 340, which is held at 255 instead of wrapping.
                uint8_t const r = ClampByte(luma + red);
                uint8_t const g = ClampByte(luma - green);
                uint8_t const b = ClampByte(luma + blue);
                unsigned char *texel = out + size_t(x + k) * texelSize;
                PutTexel(texel, format, r, g, b);
                if (keyed) {
                    bool const inside = InKeyRange(r, keyR, tolerance) && InKeyRange(g, keyG, tolerance) &&
                                        InKeyRange(b, keyB, tolerance);
                    texel[alphaAt] = inside ? 0 : 255;
                }
            }
        }
    }
}

} // namespace Tovarin::EngineCore
