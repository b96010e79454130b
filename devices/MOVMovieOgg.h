#pragma once

// The decoding state a movie embeds, shared by the movie's two sources.

#include "devices/MOVMovie.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <cstdint>

namespace Tovarin::EngineCore {

namespace MOVMovieLimits {

// The parser is fed in pieces of at most this many bytes; a streamed file
// with fewer bytes ahead waits for more.
inline constexpr uint32_t kFeedSize = 16384;
inline constexpr float kMinimumFrameRate = 1e-6f;
// A picture more than this many seconds behind the cursor of a starving
// streamed file makes the movie wait for data.
inline constexpr double kBufferingLag = 2.0;
inline constexpr float kBufferingResumeProgress = 0.5f;
inline constexpr float kEarlyFrameFraction = 0.25f;
inline constexpr float kMaxPartialProgress = 0.99f;
// Without an initialised device, pictures are held to this side.
inline constexpr uint32_t kDefaultMaxTextureSide = 4096;
// Room reserved for decoded sound at open: one second, but never more than
// this many samples whatever the stream's header claims.
inline constexpr uint32_t kMaxReservedAudioSamples = 48000 * 8;

} // namespace MOVMovieLimits

struct MOVMovie::OggState
{
    ogg_sync_state oSync;
    ogg_page oPage;
    ogg_packet oPacket;
    ogg_stream_state oTheoraStream;
    ogg_stream_state oVorbisStream;
    th_info oTheoraInfo;
    th_comment oTheoraComment;
    th_setup_info *pSetup = nullptr;
    th_dec_ctx *pDecoder = nullptr;
    vorbis_info oVorbisInfo;
    vorbis_comment oVorbisComment;
    vorbis_dsp_state oVorbisDsp;
    vorbis_block oVorbisBlock;
    bool bSync = false;
    bool bInfos = false;
    bool bSynthesis = false;
};

} // namespace Tovarin::EngineCore
