// Test helper: encodes frames of flat colours into an in-memory Ogg Theora
// stream with libtheoraenc, optionally multiplexed with an Ogg Vorbis stream
// made by OggVorbisTestWriter.h, so the movie tests build their fixtures.
#pragma once

#include "OggVorbisTestWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantile::test {

struct Rgb {
    int r, g, b;
};

// Full-range YCbCr of a colour (Y = .299 R + .587 G + .114 B, chroma
// centred on 128), the inverse of the conversion a decoder applies.
inline void RgbToYuv(Rgb c, uint8_t& y, uint8_t& u, uint8_t& v) {
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    auto clamp = [](double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
    y = clamp(luma);
    u = clamp(128.0 + (c.b - luma) / 1.772);
    v = clamp(128.0 + (c.r - luma) / 1.402);
}

struct TheoraMovieSpec {
    int width = 62;
    int height = 46;
    int fpsNumerator = 10;
    int fpsDenominator = 1;
    int frames = 20;
    // The colour of each frame.
    std::function<Rgb(int frame)> colour = [](int) { return Rgb{128, 128, 128}; };
    // When set, the luma of each pixel in place of the colour's (a pattern
    // that gives the decoder real work).
    std::function<uint8_t(int frame, int x, int y)> luma;
    int serial = 7;
};

struct OggPageBytes {
    std::vector<uint8_t> bytes;
    bool bos = false;
    bool header = false;
    double time = 0.0;
};

inline OggPageBytes CopyPage(const ogg_page& page) {
    OggPageBytes p;
    p.bytes.insert(p.bytes.end(), page.header, page.header + page.header_len);
    p.bytes.insert(p.bytes.end(), page.body, page.body + page.body_len);
    p.bos = ogg_page_bos(&page) != 0;
    return p;
}

// The pages of a Theora stream of flat-coloured frames; empty on failure.
inline std::vector<OggPageBytes> EncodeTheoraPages(const TheoraMovieSpec& spec) {
    std::vector<OggPageBytes> pages;
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>((spec.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((spec.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(spec.width);
    info.pic_height = static_cast<ogg_uint32_t>(spec.height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = static_cast<ogg_uint32_t>(spec.fpsNumerator);
    info.fps_denominator = static_cast<ogg_uint32_t>(spec.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 63;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (encoder == nullptr) {
        th_info_clear(&info);
        return pages;
    }
    ogg_stream_state stream;
    ogg_stream_init(&stream, spec.serial);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            // The identification header alone on the stream's first page.
            while (ogg_stream_flush(&stream, &page) != 0) pages.push_back(CopyPage(page));
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) pages.push_back(CopyPage(page));
    for (auto& p : pages) p.header = true;

    const int w = static_cast<int>(info.frame_width);
    const int h = static_cast<int>(info.frame_height);
    std::vector<uint8_t> y(static_cast<size_t>(w * h)), u(static_cast<size_t>(w * h / 4)),
        v(static_cast<size_t>(w * h / 4));
    for (int f = 0; f < spec.frames; ++f) {
        uint8_t cy, cu, cv;
        RgbToYuv(spec.colour(f), cy, cu, cv);
        std::fill(y.begin(), y.end(), cy);
        if (spec.luma)
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x) y[static_cast<size_t>(row * w + x)] = spec.luma(f, x, row);
        std::fill(u.begin(), u.end(), cu);
        std::fill(v.begin(), v.end(), cv);
        th_ycbcr_buffer planes;
        planes[0] = {w, h, w, y.data()};
        planes[1] = {w / 2, h / 2, w / 2, u.data()};
        planes[2] = {w / 2, h / 2, w / 2, v.data()};
        th_encode_ycbcr_in(encoder, planes);
        const int last = f + 1 == spec.frames ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0) {
                OggPageBytes p = CopyPage(page);
                p.time = th_granule_time(encoder, ogg_page_granulepos(&page));
                pages.push_back(p);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        OggPageBytes p = CopyPage(page);
        p.time = th_granule_time(encoder, ogg_page_granulepos(&page));
        pages.push_back(p);
    }
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return pages;
}

// The pages of an Ogg stream held as bytes, with their times at `rate`.
inline std::vector<OggPageBytes> SplitPages(const std::vector<uint8_t>& bytes, double rate) {
    std::vector<OggPageBytes> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* into = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), into);
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        OggPageBytes p = CopyPage(page);
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        p.header = granule == 0;
        p.time = granule > 0 ? static_cast<double>(granule) / rate : 0.0;
        pages.push_back(p);
    }
    ogg_sync_clear(&sync);
    return pages;
}

// Both streams in one Ogg file: the first pages of each stream, then the
// other header pages, then the data pages in time order.
inline std::vector<uint8_t> MultiplexPages(std::vector<std::vector<OggPageBytes>> streams) {
    std::vector<uint8_t> out;
    auto append = [&out](const OggPageBytes& p) { out.insert(out.end(), p.bytes.begin(), p.bytes.end()); };
    for (const auto& s : streams)
        for (const auto& p : s)
            if (p.bos) append(p);
    for (const auto& s : streams)
        for (const auto& p : s)
            if (!p.bos && p.header) append(p);
    std::vector<const OggPageBytes*> data;
    for (const auto& s : streams)
        for (const auto& p : s)
            if (!p.bos && !p.header) data.push_back(&p);
    std::stable_sort(data.begin(), data.end(),
                     [](const OggPageBytes* a, const OggPageBytes* b) { return a->time < b->time; });
    for (const auto* p : data) append(*p);
    return out;
}

// A Theora movie, with a Vorbis sine of `hz` when `audioRate` is not 0.
inline std::vector<uint8_t> EncodeMovie(const TheoraMovieSpec& spec, int audioRate = 0, int channels = 1,
                                        double hz = 440.0) {
    std::vector<std::vector<OggPageBytes>> streams;
    streams.push_back(EncodeTheoraPages(spec));
    if (audioRate != 0) {
        const double seconds = double(spec.frames) * spec.fpsDenominator / spec.fpsNumerator;
        std::vector<uint8_t> vorbis =
            EncodeOggVorbis(SineWave(hz, seconds, audioRate, channels), channels, audioRate, 0.4f, 3);
        streams.push_back(SplitPages(vorbis, audioRate));
    }
    return MultiplexPages(streams);
}

}  // namespace vantile::test
