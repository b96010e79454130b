// The demo scene's ground, sky and sounds, all computed here: the terrain
// from a smooth value noise, its albedo map painted from the same heights,
// the sky faces as gradients and the sounds sample by sample.

#include "DemoWorld.h"

#include "foundation/Box.h"
#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "graphics/resources/ImageUtils.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainGeometryMap.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using Tovarin::EngineCore::Box;
using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::ImageUtils;
using Tovarin::EngineCore::Scene;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Terrain;
using Tovarin::EngineCore::TerrainGeometryMap;
using Tovarin::EngineCore::Vector3;

namespace {

// The terrain: one chunk of kDemoGroundSide x kDemoGroundSide heights,
// kDemoGroundUnit metres apart, centred on the origin.
constexpr int kDemoGroundSide = 81;
constexpr int kDemoGroundUnit = 2;
constexpr float kDemoGroundHalf = 0.5f * float((kDemoGroundSide - 1) * kDemoGroundUnit);
constexpr int kDemoGroundAlbedoSize = 256;
// The roads' half width, in metres.
constexpr float kDemoRoadHalfWidth = 3.0f;

float DemoSmoothStep(float edge0, float edge1, float x)
{
    float const t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float DemoLatticeValue(int x, int z, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFFu) / float(0x1000000);
}

// Value noise: lattice values `cell` metres apart, smoothly interpolated.
float DemoValueNoise(float x, float z, float cell, uint32_t seed)
{
    float const fx = x / cell;
    float const fz = z / cell;
    int const ix = int(std::floor(fx));
    int const iz = int(std::floor(fz));
    float const tx = DemoSmoothStep(0.0f, 1.0f, fx - float(ix));
    float const tz = DemoSmoothStep(0.0f, 1.0f, fz - float(iz));
    float const a = DemoLatticeValue(ix, iz, seed);
    float const b = DemoLatticeValue(ix + 1, iz, seed);
    float const c = DemoLatticeValue(ix, iz + 1, seed);
    float const d = DemoLatticeValue(ix + 1, iz + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// How far (x, z) is from the roads, 0 on them and 1 well away: the ground
// is flattened along the roads.
float DemoRoadClearance(float x, float z)
{
    float const fromRoad = std::min(std::fabs(x), std::fabs(z));
    return DemoSmoothStep(kDemoRoadHalfWidth, kDemoRoadHalfWidth + 8.0f, fromRoad);
}

bool DemoIsRoad(float x, float z)
{
    return std::min(std::fabs(x), std::fabs(z)) < kDemoRoadHalfWidth && z > -45.0f;
}

// The dashed middle line of each road.
bool DemoIsRoadLine(float x, float z)
{
    bool const alongZ =
        std::fabs(x) < 0.35f && std::fabs(z) > kDemoRoadHalfWidth && std::fmod(std::fabs(z), 6.0f) < 3.0f;
    bool const alongX =
        std::fabs(z) < 0.35f && std::fabs(x) > kDemoRoadHalfWidth && std::fmod(std::fabs(x), 6.0f) < 3.0f;
    return (alongZ || alongX) && z > -45.0f;
}

Vector3 DemoGroundNormal(float x, float z)
{
    float const e = 0.5f;
    Vector3 normal(DemoGroundHeight(x - e, z) - DemoGroundHeight(x + e, z), 2.0f * e,
                   DemoGroundHeight(x, z - e) - DemoGroundHeight(x, z + e));
    normal.Normalize();
    return normal;
}

bool DemoWriteTGA(std::filesystem::path const &content, std::string const &name, int width, int height,
                  std::vector<unsigned char> const &rgb)
{
    std::filesystem::create_directories(content / "Resources" / "Textures");
    std::string const path = (content / "Resources" / "Textures" / (name + ".tga")).string();
    bool const ok =
        ImageUtils::WriteTGA(path.c_str(), uint32_t(width), uint32_t(height), 3, rgb.data(), false, false);
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
    return ok;
}

// The ground's colours, texel by texel: grass whose shade varies, sand
// near the water line, the roads in grey with a white middle line. The
// texture's first axis runs along world Z and its second along X, as the
// terrain maps it.
bool DemoWriteGroundAlbedo(std::filesystem::path const &content)
{
    int const n = kDemoGroundAlbedoSize;
    std::vector<unsigned char> rgb;
    rgb.reserve(size_t(n * n * 3));
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            float const x = -kDemoGroundHalf + 2.0f * kDemoGroundHalf * float(row) / float(n - 1);
            float const z = -kDemoGroundHalf + 2.0f * kDemoGroundHalf * float(column) / float(n - 1);
            float const h = DemoGroundHeight(x, z);
            float const shade = 0.8f + 0.4f * DemoValueNoise(x, z, 3.0f, 7u);
            // The lit ground shows about twice these values.
            float r = 40.0f * shade;
            float g = 80.0f * shade;
            float b = 25.0f * shade;
            if (h < 1.2f) {
                r = 110.0f;
                g = 100.0f;
                b = 70.0f;
            }
            if (DemoIsRoad(x, z)) {
                r = g = b = 50.0f;
                if (DemoIsRoadLine(x, z))
                    r = g = b = 120.0f;
            }
            rgb.push_back(static_cast<unsigned char>(std::clamp(r, 0.0f, 255.0f)));
            rgb.push_back(static_cast<unsigned char>(std::clamp(g, 0.0f, 255.0f)));
            rgb.push_back(static_cast<unsigned char>(std::clamp(b, 0.0f, 255.0f)));
        }
    return DemoWriteTGA(content, "DemoGround", n, n, rgb);
}

// ---- Sounds -------------------------------------------------------------------

constexpr int kDemoSoundRate = 22050;

void DemoPutLE(std::vector<unsigned char> &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFFu));
}

// A mono 16-bit PCM WAV image of the samples (-1 to 1).
std::vector<unsigned char> DemoWAV(std::vector<float> const &samples)
{
    std::vector<unsigned char> out;
    uint32_t const data = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    DemoPutLE(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    DemoPutLE(out, 16, 4);
    DemoPutLE(out, 1, 2);
    DemoPutLE(out, 1, 2);
    DemoPutLE(out, kDemoSoundRate, 4);
    DemoPutLE(out, kDemoSoundRate * 2, 4);
    DemoPutLE(out, 2, 2);
    DemoPutLE(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    DemoPutLE(out, data, 4);
    for (float s : samples)
        DemoPutLE(out, uint32_t(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)))), 2);
    return out;
}

void DemoAppendPage(std::vector<unsigned char> &out, ogg_page const &page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// An Ogg Vorbis image of stereo samples (left, right interleaved); empty
// when the encoder refuses.
std::vector<unsigned char> DemoOggVorbis(std::vector<float> const &interleaved)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kDemoSoundRate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 135);
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        DemoAppendPage(out, page);
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    DemoAppendPage(out, page);
            }
        }
    };
    size_t const frames = interleaved.size() / 2;
    for (size_t start = 0; start < frames; start += 1024) {
        size_t const count = std::min<size_t>(1024, frames - start);
        float **buffer = vorbis_analysis_buffer(&dsp, int(count));
        for (size_t i = 0; i < count; ++i) {
            buffer[0][i] = interleaved[2 * (start + i)];
            buffer[1][i] = interleaved[2 * (start + i) + 1];
        }
        vorbis_analysis_wrote(&dsp, int(count));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        DemoAppendPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool DemoWriteBytes(std::filesystem::path const &path, std::vector<unsigned char> const &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    bool const ok = !bytes.empty() && bool(out);
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s\n", path.string().c_str());
    return ok;
}

} // namespace

float DemoGroundHeight(float x, float z)
{
    // Land at 2.5 m near the viewer, going down under the sea (height 0)
    // beyond z = -40; hills rise away from the roads and towards the sides.
    float const sea = DemoSmoothStep(-30.0f, -60.0f, z);
    float const hills = 5.0f * DemoValueNoise(x + 200.0f, z + 200.0f, 18.0f, 1u) +
                        1.5f * DemoValueNoise(x + 200.0f, z + 200.0f, 6.0f, 2u) +
                        6.0f * DemoSmoothStep(30.0f, 75.0f, std::fabs(x));
    return 2.5f + (-10.0f - 2.5f) * sea + hills * DemoRoadClearance(x, z) * (1.0f - sea);
}

bool WriteDemoTerrain(Scene &scene, std::filesystem::path const &content)
{
    if (!DemoWriteGroundAlbedo(content) || !scene.CreateTerrain())
        return false;
    Terrain *terrain = scene.GetTerrain();
    terrain->SetMaterialEmissive(GFXColor().SetR8G8B8A8(0x101010FFu));
    terrain->SetMaterialAmbient(GFXColor().SetR8G8B8A8(0x808080FFu));
    terrain->SetMaterialDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    terrain->SetMaterialSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
    terrain->SetDynamicLightingReceiver(true);
    terrain->SetDynamicShadowReceiver(true);
    terrain->SetCollider(true);
    terrain->SetChunkSize(uint8_t(kDemoGroundSide - 1));
    uint32_t chunk = 0;
    if (!terrain->AddChunk(chunk))
        return false;
    TerrainGeometryMap &map = *terrain->GetChunkGeometryMapAt(chunk);
    if (!map.SetSize(uint8_t(kDemoGroundSide)) || !map.SetUnitSize(uint8_t(kDemoGroundUnit)))
        return false;
    // Element (a, b): a along Z, b along X.
    for (int b = 0; b < kDemoGroundSide; ++b)
        for (int a = 0; a < kDemoGroundSide; ++a) {
            float const x = -kDemoGroundHalf + float(kDemoGroundUnit * b);
            float const z = -kDemoGroundHalf + float(kDemoGroundUnit * a);
            map.SetHeight(uint8_t(a), uint8_t(b), DemoGroundHeight(x, z));
            map.SetNormal(uint8_t(a), uint8_t(b), DemoGroundNormal(x, z));
        }
    terrain->SetChunkBoundingBoxAt(chunk, Box(Vector3(-kDemoGroundHalf, 0.0f, -kDemoGroundHalf),
                                              Vector3(kDemoGroundHalf, 0.0f, kDemoGroundHalf)));
    terrain->UpdateChunkBoundingBoxAt(chunk);
    terrain->SetChunkPositionAt(chunk, Vector3(0.0f, 0.0f, 0.0f));
    terrain->SetChunkAlbedoMapNameAt(chunk, String("DemoGround"));
    return terrain->RebuildChunkTree();
}

bool WriteDemoSky(std::filesystem::path const &content)
{
    // Zenith and horizon blues; the sides fade from one to the other, the
    // top is the zenith's, the bottom the horizon's.
    float const zenith[3] = {40.0f, 90.0f, 190.0f};
    float const horizon[3] = {175.0f, 205.0f, 235.0f};
    int const n = 64;
    struct Face
    {
        char const *sName;
        int iKind; // 0 side, 1 top, 2 bottom
    };
    Face const faces[] = {{"DemoSkyFront", 0}, {"DemoSkyBack", 0}, {"DemoSkyLeft", 0},
                          {"DemoSkyRight", 0}, {"DemoSkyTop", 1},  {"DemoSkyBottom", 2}};
    for (Face const &face : faces) {
        std::vector<unsigned char> rgb;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column) {
                // Row 0 is the bottom of a side face.
                float const t = face.iKind == 1   ? 0.0f
                                : face.iKind == 2 ? 1.0f
                                                  : std::pow(1.0f - float(row) / float(n - 1), 2.0f);
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(static_cast<unsigned char>(zenith[c] + (horizon[c] - zenith[c]) * t));
            }
        if (!DemoWriteTGA(content, face.sName, n, n, rgb))
            return false;
    }
    return true;
}

bool WriteDemoSounds(std::filesystem::path const &content)
{
    float const pi = 3.14159265f;
    // The landing: a low thump that dies in a third of a second, over a
    // short burst of noise.
    std::vector<float> thud;
    for (int i = 0; i < kDemoSoundRate * 2 / 5; ++i) {
        float const t = float(i) / float(kDemoSoundRate);
        float const noise = 2.0f * DemoLatticeValue(i, 0, 11u) - 1.0f;
        thud.push_back(0.8f * std::sin(2.0f * pi * 70.0f * t) * std::exp(-12.0f * t) +
                       0.3f * noise * std::exp(-45.0f * t));
    }
    // The music: four chords of two seconds (C, A minor, F, G), soft
    // sines that swell and fade, with an arpeggio over them.
    float const chords[4][3] = {{261.63f, 329.63f, 392.00f},
                                {220.00f, 261.63f, 329.63f},
                                {174.61f, 220.00f, 261.63f},
                                {196.00f, 246.94f, 293.66f}};
    std::vector<float> music;
    int const chordLength = kDemoSoundRate * 2;
    for (int i = 0; i < 4 * chordLength; ++i) {
        int const chord = i / chordLength;
        float const local = float(i % chordLength) / float(kDemoSoundRate);
        float const t = float(i) / float(kDemoSoundRate);
        float const swell = std::sin(pi * local / 2.0f);
        float pad = 0.0f;
        for (float f : chords[chord])
            pad += std::sin(2.0f * pi * f * 0.5f * t);
        int const step = int(local * 4.0f);
        float const note = chords[chord][step % 3] * (step == 3 ? 2.0f : 1.0f);
        float const pluck = std::exp(-6.0f * (local - 0.25f * float(step)));
        float const arp = std::sin(2.0f * pi * note * t) * pluck;
        music.push_back(0.12f * pad * swell + 0.25f * arp);
        music.push_back(0.12f * pad * swell + 0.18f * arp);
    }
    std::filesystem::path const resources = content / "Resources";
    return DemoWriteBytes(resources / "Sounds" / "DemoLand.snd", DemoWAV(thud)) &&
           DemoWriteBytes(resources / "Musics" / "DemoMusic.mus", DemoOggVorbis(music));
}
