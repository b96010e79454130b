/*
 * Feeds an Ogg file to the Theora and Vorbis decoders and turns their output into a texture
 * picture and 16-bit sound. Bytes go from the file buffer into the Ogg sync state, leave it as
 * pages, are sorted into the two streams and come out as packets. Opening reads the header
 * packets, starts the decoders and queues the pages already read; the picture and sound workers
 * then take packets and share one refill step when a stream runs dry. iReadOffset marks how much
 * of the file buffer the sync state has already been given, so it must change together with that
 * buffer.
 */
#include "devices/MOVMovieOgg.h"

#include "files/FileManager.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

using namespace MOVMovieLimits;

// ---------------------------------------------------------------------------
// The file buffer, shared with the file manager's streaming thread: read,
// trimmed and reset only under the file's lock.

uint32_t MOVMovie::GetHeldBytes()
{
    oFile.LockStream(true);
    uint32_t const held = oFile.GetLength();
    oFile.LockStream(false);
    return held;
}

// Besides answering, it copies the file size and streaming state into atomics, so the playback
// progress can be read without the file's lock. Some callers need it for that effect alone.
bool MOVMovie::IsFileStreaming()
{
    oFile.LockStream(true);
    bool const streaming = oFile.IsStreaming();
    iFileSize.store(oFile.GetFileSize());
    bFileStreaming.store(streaming);
    oFile.LockStream(false);
    return streaming;
}

// Copies the next piece of unread file data into the sync state, at most kFeedSize bytes, and
// returns the count. Zero means that nothing new is held or that the sync state gave no buffer;
// iReadOffset then stays put, so no byte is skipped.
uint32_t MOVMovie::FeedSync()
{
    uint32_t fed = 0;
    oFile.LockStream(true);
    uint32_t const held = oFile.GetLength();
    uint32_t const offset = iReadOffset.load();
    if (held > offset) {
        fed = std::min(held - offset, kFeedSize);
        // The sync buffer must be asked for before each write, and ogg_sync_wrote must then report
        // the bytes really copied, or the sync state would not see them.
        char *into = ogg_sync_buffer(&pOgg->oSync, long(fed));
        if (into != nullptr) {
            std::memcpy(into, oFile.GetData(offset), fed);
            ogg_sync_wrote(&pOgg->oSync, long(fed));
            iReadOffset.store(offset + fed);
        } else {
            fed = 0;
        }
    }
    oFile.LockStream(false);
    return fed;
}

// A page is offered to both streams without looking at its serial number: ogg_stream_pagein
// refuses a page whose serial differs from the stream's, so it lands only where it belongs. A
// header count above zero means that the stream was set up.
void MOVMovie::PushPageToStreams()
{
    if (iTheoraHeaders > 0)
        ogg_stream_pagein(&pOgg->oTheoraStream, &pOgg->oPage);
    if (iVorbisHeaders > 0)
        ogg_stream_pagein(&pOgg->oVorbisStream, &pOgg->oPage);
}

void MOVMovie::PushPagesToStreams()
{
    while (ogg_sync_pageout(&pOgg->oSync, &pOgg->oPage) > 0)
        PushPageToStreams();
}

// Discards the front of the file buffer, which the sync state has its own copy of. The offset
// returns to 0 under the same lock because it counts from the buffer's start: with 3000 of 5000
// bytes read, 2000 remain and reading goes on at 0.
void MOVMovie::DropConsumedStreamBytes()
{
    oFile.LockStream(true);
    oFile.RemoveLeft(iReadOffset.load());
    iReadOffset.store(0);
    oFile.LockStream(false);
}

namespace {

// The amount of read data tolerated at the front of a streaming buffer before it is dropped, a
// quarter of the largest stream size. Waiting for that much avoids trimming on each small read.
uint32_t MaxStreamQuarter()
{
    FileManager *manager = Kernel::GetInstance()->GetFileManager();
    uint32_t const size = manager != nullptr ? manager->GetMaxStreamSize() : File::kDefaultStreamChunkSize;
    return size / 4;
}

} // namespace

// Tries to get more pages when a stream has no packet. The tests run in order: nothing held, all
// held data already read, a buffer due for trimming, too little unread data. Only when they let it
// through does it feed one piece and return false, so that the caller asks for a packet again.
bool MOVMovie::HandleDataStarvation(bool video)
{
    uint32_t const held = GetHeldBytes();
    bool const streaming = IsFileStreaming();
    // An empty buffer after some packets were used means either that the download is behind, and
    // the movie buffers, or that the file is finished, and the movie pauses.
    if (iBytesConsumed.load() > 0 && held == 0) {
        if (streaming) {
            iFlags.fetch_or(kFlagBuffering);
        } else {
            iFlags.fetch_or(kFlagPaused);
            iFlags.fetch_and(~kFlagStartAtFirstRequest);
            // The count adds up packet bytes only, without the Ogg page headers, so it would end
            // short of the file size. Setting it to the size lets the playback progress reach 1.
            iBytesConsumed.store(iFileSize.load());
        }
        return true;
    }
    // The sync state already has a copy of all held data, so the buffer is emptied. For a complete
    // file the next call then finds nothing held and takes the end-of-file branch above, provided
    // packets were consumed.
    if (iReadOffset.load() >= held) {
        oFile.LockStream(true);
        oFile.SetDataSize(0);
        iReadOffset.store(0);
        oFile.LockStream(false);
        return true;
    }
    // After a trim the picture loop gives up for this pass, while the sound loop carries on with
    // what is left.
    if (streaming && iReadOffset.load() > MaxStreamQuarter()) {
        DropConsumedStreamBytes();
        if (video)
            return true;
    }
    // The length is read again because the trim above may have shortened the buffer and reset the
    // offset. The picture loop of a complete file passes the next test even with a short rest, so
    // the file's last bytes still get fed.
    uint32_t const ahead = GetHeldBytes() - iReadOffset.load();
    if (ahead < kFeedSize && (streaming || !video)) {
        if (video) {
            // Little data alone does not mean buffering: the flag is set only once the cursor has
            // run more than kBufferingLag past the last picture time, and is cleared otherwise.
            if (fCursor.load() - fVideoTime.load() > kBufferingLag)
                iFlags.fetch_or(kFlagBuffering);
            else
                iFlags.fetch_and(~kFlagBuffering);
        }
        return true;
    }
    FeedSync();
    PushPagesToStreams();
    return false;
}

// ---------------------------------------------------------------------------
// Opening and closing

bool MOVMovie::ReadFirstPages()
{
    OggState &ogg = *pOgg;
    for (;;) {
        while (ogg_sync_pageout(&ogg.oSync, &ogg.oPage) > 0) {
            // The first page without the beginning mark ends the search. It is already out of the
            // sync state, so it has to be pushed here or its packets would be lost.
            if (!ogg_page_bos(&ogg.oPage)) {
                bFirstDataPage = true;
                PushPageToStreams();
                return true;
            }
            // Each starting page gets a trial stream, since its codec is known only after its
            // first packet has been tried as a header. Only the first Theora and the first Vorbis
            // stream are kept.
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&ogg.oPage));
            ogg_stream_pagein(&trial, &ogg.oPage);
            bool kept = false;
            if (ogg_stream_packetout(&trial, &ogg.oPacket) == 1) {
                iBytesConsumed.fetch_add(uint32_t(ogg.oPacket.bytes));
                if (iTheoraHeaders == 0 && th_decode_headerin(&ogg.oTheoraInfo, &ogg.oTheoraComment,
                                                              &ogg.pSetup, &ogg.oPacket) > 0) {
                    // The byte copy hands the trial's buffers over to the member stream, which
                    // OGGStreamClose clears later. The trial itself must not be cleared then, or
                    // the buffers would be freed twice.
                    std::memcpy(&ogg.oTheoraStream, &trial, sizeof(trial));
                    iTheoraHeaders = 1;
                    kept = true;
                } else if (iVorbisHeaders == 0 &&
                           vorbis_synthesis_headerin(&ogg.oVorbisInfo, &ogg.oVorbisComment, &ogg.oPacket) ==
                               0) {
                    std::memcpy(&ogg.oVorbisStream, &trial, sizeof(trial));
                    iVorbisHeaders = 1;
                    kept = true;
                }
            }
            if (!kept)
                ogg_stream_clear(&trial);
        }
        if (FeedSync() == 0)
            return true;
    }
}

// Theora and Vorbis each start with three header packets, and the first was taken by
// ReadFirstPages. Waiting packets are used up before another page is pulled in. Each inner loop
// stops at three, which leaves the first data packets queued for decoding. A gap, a bad header or
// the end of the held data fails the read.
bool MOVMovie::ReadRemainingHeaders()
{
    OggState &ogg = *pOgg;
    auto missing = [this] {
        return (iTheoraHeaders > 0 && iTheoraHeaders < 3) || (iVorbisHeaders > 0 && iVorbisHeaders < 3);
    };
    while (missing()) {
        int got = 0;
        while (iTheoraHeaders > 0 && iTheoraHeaders < 3 &&
               (got = ogg_stream_packetout(&ogg.oTheoraStream, &ogg.oPacket)) != 0) {
            if (got < 0)
                return false;
            iBytesConsumed.fetch_add(uint32_t(ogg.oPacket.bytes));
            if (th_decode_headerin(&ogg.oTheoraInfo, &ogg.oTheoraComment, &ogg.pSetup, &ogg.oPacket) <= 0)
                return false;
            ++iTheoraHeaders;
        }
        while (iVorbisHeaders > 0 && iVorbisHeaders < 3 &&
               (got = ogg_stream_packetout(&ogg.oVorbisStream, &ogg.oPacket)) != 0) {
            if (got < 0)
                return false;
            iBytesConsumed.fetch_add(uint32_t(ogg.oPacket.bytes));
            if (vorbis_synthesis_headerin(&ogg.oVorbisInfo, &ogg.oVorbisComment, &ogg.oPacket) != 0)
                return false;
            ++iVorbisHeaders;
        }
        if (!missing())
            break;
        if (ogg_sync_pageout(&ogg.oSync, &ogg.oPage) > 0)
            PushPageToStreams();
        else if (FeedSync() == 0)
            return false;
    }
    return true;
}

// A picture is refused before anything is allocated for it when its
// texture, or the frame the decoder keeps, would exceed the device's largest
// texture.
bool MOVMovie::IsPictureSizeSupported() const
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    uint32_t limit = kDefaultMaxTextureSide;
    if (device != nullptr && device->IsInitialized() && device->GetCaps().maxTextureSize != 0)
        limit = device->GetCaps().maxTextureSize;
    th_info const &info = pOgg->oTheoraInfo;
    // Theora codes frames in blocks of 16 pixels, so the limit is rounded up to a multiple of 16:
    // 1000 becomes 1008, while 4096 stays as it is.
    uint32_t const frameLimit = (limit + 15u) & ~15u;
    return GetTextureSize(info.pic_width) <= limit && GetTextureSize(info.pic_height) <= limit &&
           info.frame_width <= frameLimit && info.frame_height <= frameLimit;
}

bool MOVMovie::StartDecoders()
{
    OggState &ogg = *pOgg;
    if (iTheoraHeaders > 0) {
        if (!IsPictureSizeSupported()) {
            Log::WarningF(LogCategory::kLoadSave, "Movie picture too large : %ux%u",
                          ogg.oTheoraInfo.pic_width, ogg.oTheoraInfo.pic_height);
            return false;
        }
        ogg.pDecoder = th_decode_alloc(&ogg.oTheoraInfo, ogg.pSetup);
        if (ogg.pDecoder == nullptr)
            return false;
        th_decode_ctl(ogg.pDecoder, TH_DECCTL_GET_PPLEVEL_MAX, &iPostProcessingMax,
                      sizeof(iPostProcessingMax));
        // Post-processing starts at the decoder's highest level; OGGStreamBufferFrame lowers it
        // when pictures come late and raises it again when they are early.
        iPostProcessingLevel = iPostProcessingMax;
        th_decode_ctl(ogg.pDecoder, TH_DECCTL_SET_PPLEVEL, &iPostProcessingLevel,
                      sizeof(iPostProcessingLevel));
        iPostProcessingChange = 0;
    } else {
        // Without a Theora stream the header structures are put back to their blank state, yet
        // stay initialised, because OGGStreamClose clears them whenever bInfos is set. The Vorbis
        // branch below does the same.
        th_info_clear(&ogg.oTheoraInfo);
        th_comment_clear(&ogg.oTheoraComment);
        th_info_init(&ogg.oTheoraInfo);
        th_comment_init(&ogg.oTheoraComment);
    }
    if (iVorbisHeaders > 0) {
        if (vorbis_synthesis_init(&ogg.oVorbisDsp, &ogg.oVorbisInfo) != 0)
            return false;
        vorbis_block_init(&ogg.oVorbisDsp, &ogg.oVorbisBlock);
        // Set only after both the synthesis state and the block are initialised, since
        // OGGStreamClose clears the two together on this flag.
        ogg.bSynthesis = true;
        // Room for one second of sound over all channels, for example 44100 x 2 = 88200 samples.
        // The 64-bit product cannot overflow before the cap is applied.
        uint64_t const second = uint64_t(ogg.oVorbisInfo.rate) * uint64_t(ogg.oVorbisInfo.channels);
        oAudioLock.Lock();
        aDecodedAudio.Reserve(uint32_t(std::min<uint64_t>(second, kMaxReservedAudioSamples)));
        oAudioLock.Unlock();
    } else {
        vorbis_comment_clear(&ogg.oVorbisComment);
        vorbis_info_clear(&ogg.oVorbisInfo);
        vorbis_info_init(&ogg.oVorbisInfo);
        vorbis_comment_init(&ogg.oVorbisComment);
    }
    return true;
}

// Returns true both for an opened stream and for a pending open, so kFlagOpenPending tells the two
// apart. False means that the data is no playable movie or that a decoder could not start.
bool MOVMovie::OGGStreamOpen(String const *path)
{
    OggState &ogg = *pOgg;
    iReadOffset.store(0);
    // A file not found or still empty leaves the open pending: its data may
    // yet arrive.
    if (path != nullptr)
        oFile.OpenForLoad(path->GetBuffer(), true, "", false, nullptr, true);
    else if (!GetName().IsEmpty())
        oFile.OpenForLoad(GetFilePathForLoad(nullptr, false).GetBuffer(), true, "", false, nullptr, true);
    if (!oFile.IsOpen() || GetHeldBytes() == 0) {
        iFlags.fetch_or(kFlagOpenPending);
        return true;
    }
    iFlags.fetch_and(~kFlagOpenPending);
    ogg_sync_init(&ogg.oSync);
    vorbis_info_init(&ogg.oVorbisInfo);
    vorbis_comment_init(&ogg.oVorbisComment);
    th_info_init(&ogg.oTheoraInfo);
    th_comment_init(&ogg.oTheoraComment);
    // These two flags record what was initialised, so that OGGStreamClose undoes just that after a
    // failure.
    ogg.bSync = true;
    ogg.bInfos = true;

    FeedSync();
    // A file holding neither stream is no movie.
    bool const read =
        ReadFirstPages() && (iTheoraHeaders > 0 || iVorbisHeaders > 0) && ReadRemainingHeaders();
    // Headers cut short by a file still arriving are read again later; a
    // picture refused for its size stays refused.
    if (!read && IsFileStreaming()) {
        // The flag must be set before the close, which keeps the file open only while an open is
        // pending. Otherwise the data that has arrived would be let go.
        iFlags.fetch_or(kFlagOpenPending);
        OGGStreamClose();
        return true;
    }
    if (!read || !StartDecoders()) {
        OGGStreamClose();
        return false;
    }
    // Reading the headers can leave complete pages in the sync state; they are moved to the
    // streams now, so the first decoding pass finds their packets.
    PushPagesToStreams();
    th_info const &info = ogg.oTheoraInfo;
    float rate = 0.0f;
    if (iTheoraHeaders > 0 && info.fps_denominator != 0)
        rate = float(info.fps_numerator) / float(info.fps_denominator);
    // Seconds for each picture: 25/1 gives 0.04. A rate near zero, as for a movie with sound only,
    // gives 0 instead of dividing by it.
    float const interval = std::fabs(rate) < kMinimumFrameRate ? 0.0f : 1.0f / rate;
    fFrameInterval.store(interval);
    fCatchUpLead = interval;
    iPictureWidth = uint16_t(iTheoraHeaders > 0 ? info.pic_width : 0);
    iPictureHeight = uint16_t(iTheoraHeaders > 0 ? info.pic_height : 0);
    // Called only to refresh the stored file size and streaming state.
    IsFileStreaming();
    fFrameRate.store(rate);
    return true;
}

// Undoes an open as far as it got: each guard matches one step of opening, so it also serves a
// half-finished open. Decoder states go before the info structures they were built from.
void MOVMovie::OGGStreamClose()
{
    OggState &ogg = *pOgg;
    oAudioLock.Lock();
    aDecodedAudio.RemoveAll(false);
    bAudioBlockReady.store(false);
    oAudioLock.Unlock();
    if (iVorbisHeaders > 0) {
        ogg_stream_clear(&ogg.oVorbisStream);
        if (ogg.bSynthesis) {
            vorbis_block_clear(&ogg.oVorbisBlock);
            vorbis_dsp_clear(&ogg.oVorbisDsp);
        }
        // Zero marks the sound clock as not started, so the next sound pass sets it from the
        // cursor.
        fAudioTime = 0.0;
        iVorbisHeaders = 0;
    }
    ogg.bSynthesis = false;
    if (iTheoraHeaders > 0) {
        ogg_stream_clear(&ogg.oTheoraStream);
        if (ogg.pDecoder != nullptr)
            th_decode_free(ogg.pDecoder);
        ogg.pDecoder = nullptr;
        iTheoraHeaders = 0;
        fVideoTime.store(0.0);
        iLastGranule = 0;
        iDecoderGranule = 0;
        iBytesConsumed.store(0);
    }
    if (ogg.pSetup != nullptr)
        th_setup_free(ogg.pSetup);
    ogg.pSetup = nullptr;
    if (ogg.bInfos) {
        vorbis_comment_clear(&ogg.oVorbisComment);
        vorbis_info_clear(&ogg.oVorbisInfo);
        th_comment_clear(&ogg.oTheoraComment);
        th_info_clear(&ogg.oTheoraInfo);
        ogg.bInfos = false;
    }
    if (ogg.bSync)
        ogg_sync_clear(&ogg.oSync);
    ogg.bSync = false;
    if ((iFlags.load() & kFlagOpenPending) == 0)
        oFile.Close();
    // Reading starts again from the first byte, which a pending open needs in order to parse its
    // headers anew.
    iReadOffset.store(0);
    fFrameRate.store(0.0f);
    bFirstDataPage = false;
}

// ---------------------------------------------------------------------------
// Pictures

void MOVMovie::ComputeVideoTimeFromGranule()
{
    int64_t const frame = th_granule_frame(pOgg->pDecoder, iLastGranule);
    fVideoTime.store(double(frame + 1) * double(fFrameInterval.load()));
}

// Decodes one packet, with post-processing switched off for a picture that will not be shown, to
// save time. The granule is stored only on success, so a failed packet leaves the video time where
// it was. Positive results, such as a repeated frame, count as success.
bool MOVMovie::DecodeTheoraPacket(void const *packet, bool show)
{
    int const level = show ? iPostProcessingLevel : 0;
    th_decode_ctl(pOgg->pDecoder, TH_DECCTL_SET_PPLEVEL, const_cast<int *>(&level), sizeof(level));
    ogg_int64_t granule = 0;
    int const result = th_decode_packetin(pOgg->pDecoder, static_cast<ogg_packet const *>(packet), &granule);
    if (result >= 0)
        iDecoderGranule = granule;
    return result >= 0;
}

// Advances the Theora stream to the first picture that is not late for the cursor and returns
// whether one is ready. It leaves the picture inside the decoder, where OGGStreamDecodeFrame
// fetches it.
bool MOVMovie::OGGStreamBufferFrame()
{
    if ((iFlags.load() & kFlagOpenPending) != 0 || pOgg->pDecoder == nullptr)
        return false;
    float const interval = fFrameInterval.load();
    // The last picture lies more than one interval ahead, so no new one is due: with the cursor at
    // 1.00 and an interval of 0.04, a video time of 1.08 returns here.
    if (fCursor.load() + interval < fVideoTime.load())
        return false;
    int zero = 0;
    th_decode_ctl(pOgg->pDecoder, TH_DECCTL_SET_PPLEVEL, &zero, sizeof(zero));
    // Applies the step of -1, 0 or 1 chosen by an earlier call, kept within the range the decoder
    // supports.
    iPostProcessingLevel = std::clamp(iPostProcessingLevel + iPostProcessingChange, 0, iPostProcessingMax);
    uint32_t dropped = 1;
    bVideoFrameReady = false;
    while (iTheoraHeaders > 0 && !bVideoFrameReady) {
        if (ogg_stream_packetout(&pOgg->oTheoraStream, &pOgg->oPacket) <= 0) {
            if (HandleDataStarvation(true))
                break;
            continue;
        }
        iBytesConsumed.fetch_add(uint32_t(pOgg->oPacket.bytes));
        float const cursor = fCursor.load();
        double lead = 0.0;
        bool const timed = fVideoTime.load() > 0.0;
        if (timed) {
            // The granule still belongs to the previously decoded packet, whose end is the start
            // of this one, so lateness is known before decoding. With the cursor at 2.10 and an
            // interval of 0.04, packets at 2.00, 2.04 and 2.08 are late and the one at 2.12 is
            // shown.
            iLastGranule = iDecoderGranule;
            ComputeVideoTimeFromGranule();
            if (fVideoTime.load() < cursor) {
                // Late: decoded to keep the stream whole, never shown.
                DecodeTheoraPacket(&pOgg->oPacket, false);
                iPostProcessingChange = iPostProcessingLevel > 0 ? -1 : 0;
                ++dropped;
                continue;
            }
            lead = fVideoTime.load() - cursor;
        }
        if (!DecodeTheoraPacket(&pOgg->oPacket, true))
            continue;
        // The first packet has no predecessor to take a time from, so its own granule starts the
        // video clock after decoding.
        if (!timed) {
            iLastGranule = iDecoderGranule;
            ComputeVideoTimeFromGranule();
        }
        if (lead > kEarlyFrameFraction * interval)
            iPostProcessingChange = iPostProcessingLevel < iPostProcessingMax ? 1 : 0;
        if (dropped >= iCatchUpCount && float(dropped) < fFrameRate.load()) {
            // The count includes the shown picture, so three late ones before it make 4 x 0.04 =
            // 0.16 seconds. The sound worker uses this lead to decide how far to decode and which
            // blocks are too old.
            fCatchUpLead = float(dropped) * interval;
            iCatchUpCount = dropped;
        } else {
            fCatchUpLead = 0.0f;
            --iCatchUpCount;
        }
        bVideoFrameReady = true;
    }
    // The loop may have found its packets without needing a refill, so the read part of the buffer
    // is trimmed here as well.
    if (IsFileStreaming() && iReadOffset.load() > MaxStreamQuarter())
        DropConsumedStreamBytes();
    return bVideoFrameReady;
}

// Converts the buffered picture into pPixels, unless an earlier one still waits for its upload.
// The result says whether a picture is waiting, be it new or old.
bool MOVMovie::OGGStreamDecodeFrame()
{
    if (bFrameBuffered && !bFrameDecoded.load(std::memory_order_acquire)) {
        th_ycbcr_buffer planes;
        bool const ready = (iFlags.load() & kFlagOpenPending) == 0 && pPixels != nullptr &&
                           pTexture != nullptr && pOgg->pDecoder != nullptr &&
                           th_decode_ycbcr_out(pOgg->pDecoder, planes) == 0 && planes[0].data != nullptr &&
                           planes[1].data != nullptr && planes[2].data != nullptr;
        // The smaller of picture and texture size keeps the conversion inside the pixel buffer,
        // whose rows are as wide as the texture.
        uint32_t const width = std::min(iPictureWidth, iTextureWidth);
        uint32_t const height = std::min(iPictureHeight, iTextureHeight);
        if (ready && width > 1 && height > 0) {
            th_info const &info = pOgg->oTheoraInfo;
            // Chroma is halved across for 4:2:0 and 4:2:2 but down only for 4:2:0. The picture
            // offset shrinks with it: in 4:2:0, pic_x 6 and pic_y 8 start at chroma column 3, row
            // 4.
            uint8_t const shiftX = info.pixel_fmt == TH_PF_444 ? 0 : 1;
            uint8_t const shiftY = info.pixel_fmt == TH_PF_420 ? 1 : 0;
            // The picture sits at its offset inside the coded frame.
            Picture picture;
            picture.pY = planes[0].data + ptrdiff_t(info.pic_y) * planes[0].stride + info.pic_x;
            picture.pU =
                planes[1].data + ptrdiff_t(info.pic_y >> shiftY) * planes[1].stride + (info.pic_x >> shiftX);
            picture.pV =
                planes[2].data + ptrdiff_t(info.pic_y >> shiftY) * planes[2].stride + (info.pic_x >> shiftX);
            picture.iStrideY = planes[0].stride;
            picture.iStrideU = planes[1].stride;
            picture.iStrideV = planes[2].stride;
            picture.iChromaShiftX = shiftX;
            picture.iChromaShiftY = shiftY;
            ConvertPicture(picture, width, height, iTextureFormat, iTexelSize, pPixels,
                           uint32_t(iTextureWidth) * iTexelSize, (iFlags.load() & kFlagColorKey) != 0,
                           iColorKey.load());
            // The release order makes the finished pixels visible to a thread that sees the flag
            // with an acquire read, so it must come after the conversion.
            bFrameDecoded.store(true, std::memory_order_release);
        }
    }
    // Cleared even when nothing was converted: a picture that could not be converted, or met one
    // still waiting, is skipped, not tried again.
    bFrameBuffered = false;
    return bFrameDecoded.load();
}

// ---------------------------------------------------------------------------
// Sound

void MOVMovie::AppendSynthesizedAudio(float **pcm, int frames)
{
    int const channels = pOgg->oVorbisInfo.channels;
    oAudioLock.Lock();
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            aDecodedAudio.Add(ToSample(pcm[c][i]));
    oAudioLock.Unlock();
}

// Decodes sound until its clock fAudioTime has passed the cursor plus the catch-up lead, or until
// data runs out. False means that there is no sound to decode; true does not promise that a block
// is ready, which bAudioBlockReady tells.
bool MOVMovie::OGGStreamBufferAndDecodeAudio()
{
    OggState &ogg = *pOgg;
    if (iVorbisHeaders == 0 || !ogg.bSynthesis || (iFlags.load() & kFlagOpenPending) != 0)
        return false;
    oAudioLock.Lock();
    bool const holding = !aDecodedAudio.IsEmpty();
    oAudioLock.Unlock();
    // Samples not yet taken are offered again and nothing more is decoded, which keeps the buffer
    // from growing when the sound device is slow.
    if (holding) {
        bAudioBlockReady.store(true);
        return true;
    }
    float const cursor = fCursor.load();
    float const interval = fFrameInterval.load();
    // The first pass only starts the sound clock, the lead behind the cursor; decoding begins on a
    // later pass.
    if (fAudioTime == 0.0) {
        fAudioTime = cursor - fCatchUpLead;
        return true;
    }
    double const rate = double(ogg.oVorbisInfo.rate);
    int64_t budget = int64_t(std::trunc(interval * 0.5f)) * int64_t(ogg.oVorbisInfo.rate);
    do {
        float **pcm = nullptr;
        int const frames = vorbis_synthesis_pcmout(&ogg.oVorbisDsp, &pcm);
        if (frames > 0) {
            bool const buffering = (iFlags.load() & kFlagBuffering) != 0;
            // Sound that is too old is discarded: with the cursor at 5.00, no lead and an interval
            // of 0.04, a block at 4.90 reaches only 4.94 and is dropped, while one at 4.97 is
            // kept.
            if (!buffering && cursor <= fCatchUpLead + fAudioTime + interval)
                AppendSynthesizedAudio(pcm, frames);
            // Kept or discarded, the frames must be reported as used, or the decoder would return
            // them again. The clock moves as well, by 1024 / 44100 = 0.023 seconds for 1024 frames
            // at 44100 Hz.
            vorbis_synthesis_read(&ogg.oVorbisDsp, frames);
            budget -= frames;
            fAudioTime += double(frames) / rate;
        } else if (ogg_stream_packetout(&ogg.oVorbisStream, &ogg.oPacket) > 0) {
            iBytesConsumed.fetch_add(uint32_t(ogg.oPacket.bytes));
            // A packet that does not decode is dropped.
            if (vorbis_synthesis(&ogg.oVorbisBlock, &ogg.oPacket) == 0)
                vorbis_synthesis_blockin(&ogg.oVorbisDsp, &ogg.oVorbisBlock);
        } else if (HandleDataStarvation(false)) {
            break;
        }
    } while (budget > 0 || fAudioTime <= double(cursor) + fCatchUpLead);
    oAudioLock.Lock();
    // While the movie is buffering, decoded samples stay in the buffer but are not announced as
    // ready.
    bAudioBlockReady.store(!aDecodedAudio.IsEmpty() && (iFlags.load() & kFlagBuffering) == 0);
    oAudioLock.Unlock();
    return true;
}

// ---------------------------------------------------------------------------
// Progress

float MOVMovie::OGGStreamGetPlaybackProgress() const
{
    uint32_t const size = iFileSize.load();
    if (size == 0)
        return 0.0f;
    uint32_t const consumed = iBytesConsumed.load();
    if (consumed >= size && !bFileStreaming.load())
        return 1.0f;
    return std::min(float(consumed) / float(size), kMaxPartialProgress);
}

float MOVMovie::OGGStreamGetBufferProgress()
{
    // The three values are read under one lock so that they describe the same moment of the
    // stream.
    oFile.LockStream(true);
    uint32_t const held = oFile.GetLength();
    uint32_t const capacity = oFile.GetCapacity();
    bool const streaming = oFile.IsStreaming();
    oFile.LockStream(false);
    if (held == 0)
        return 0.0f;
    if (!streaming || iReadOffset.load() >= held)
        return 1.0f;
    if (capacity == 0)
        return 0.0f;
    // While data is still arriving, the fill level is measured against the buffer's capacity, not
    // the file size: 3000 bytes held of 12000 give 0.25.
    return std::min(float(held) / float(capacity), kMaxPartialProgress);
}

} // namespace Tovarin::EngineCore
