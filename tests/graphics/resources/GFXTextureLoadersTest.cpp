/*
 * Feeds hand-built DDS, DDZ, PVR, ETC, ATC, TGA and JPEG files to GFXTexture::CreateFromFile and
 * checks what reaches a recording device. Small writers build each format in memory, Put stores
 * the bytes under a name whose extension goes with the format, and the tests compare
 * aTextureCreations and the logged warnings with tables of cases. Good files must create exactly
 * one texture with the right format, size, levels and first bytes; bad ones must create none. JPEG
 * pictures decode on another thread, so FlushPending has to run before their results are checked.
 */
#include "TextureTestSupport.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Bytes = std::vector<unsigned char>;

using TextureTestSupport::aTextureCreations;
using TextureTestSupport::TextureCreation;

// ---------------------------------------------------------------------------
// Small writers of each file format, byte by byte.

void PutLE(Bytes &b, size_t at, uint32_t v, int bytes = 4)
{
    // The buffer grows with zeros when the value ends past it, so passing b.size() as `at`
    // appends. `bytes` is at most 4, the width of `v`.
    if (b.size() < at + size_t(bytes))
        b.resize(at + size_t(bytes), 0);
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Counts upwards from `start` and wraps after 255. Data sets with different starts can be told
// apart by their first bytes, and a loader that begins reading at a wrong offset shows up at once.
Bytes Sequence(size_t n, unsigned start = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i);
    return b;
}

// The part of a DDS header that tells the formats apart. Only the alpha mask can be set here;
// DDSHeaderBytes leaves the red, green and blue masks at zero.
struct DDSPixelFormat
{
    uint32_t iFlags;
    char const *sFourCC;
    uint32_t iBits;
    uint32_t iAlphaMask;
};
constexpr DDSPixelFormat kDXT1{0x4, "DXT1", 0, 0};
constexpr DDSPixelFormat kDXT3{0x4, "DXT3", 0, 0};
constexpr DDSPixelFormat kDXT5{0x4, "DXT5", 0, 0};
constexpr DDSPixelFormat kRGB24{0x40, "", 24, 0};
constexpr DDSPixelFormat kARGB32{0x41, "", 32, 0xFF000000u};
constexpr DDSPixelFormat kRGB16{0x40, "", 16, 0};
constexpr DDSPixelFormat kARGB16{0x41, "", 16, 0xF000};

Bytes DDSHeaderBytes(char const *magic, uint32_t width, uint32_t height, uint32_t mips,
                     DDSPixelFormat const &pf)
{
    // Four bytes of magic and the 124-byte header, which states its own size in the next field.
    // Whatever is not set below stays zero.
    Bytes b(128, 0);
    std::memcpy(b.data(), magic, 4);
    PutLE(b, 4, 124);
    // The flag for a level count is set only above one level, while the count field is written in
    // any case, even as 0.
    PutLE(b, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    PutLE(b, 12, height);
    PutLE(b, 16, width);
    PutLE(b, 28, mips);
    PutLE(b, 76, 32);
    PutLE(b, 80, pf.iFlags);
    std::memcpy(b.data() + 84, pf.sFourCC, std::strlen(pf.sFourCC));
    PutLE(b, 88, pf.iBits);
    PutLE(b, 104, pf.iAlphaMask);
    return b;
}

Bytes DDSFile(uint32_t width, uint32_t height, uint32_t mips, DDSPixelFormat const &pf, Bytes const &texels)
{
    Bytes b = DDSHeaderBytes("DDS ", width, height, mips, pf);
    b.insert(b.end(), texels.begin(), texels.end());
    return b;
}

// Like DDSFile, but the texels follow the plain header as one zlib stream. No size is stored for
// the stream, so a reader has only the header to work out how much must come out of it.
Bytes DDZFile(uint32_t width, uint32_t height, uint32_t mips, DDSPixelFormat const &pf, Bytes const &texels)
{
    Bytes b = DDSHeaderBytes("DDZ ", width, height, mips, pf);
    // compressBound gives room for the worst case; compress then lowers `size` to the bytes it
    // really used, and only those are appended.
    uLongf size = compressBound(uLong(texels.size()));
    Bytes z(size);
    EXPECT_EQ(compress(z.data(), &size, texels.data(), uLong(texels.size())), Z_OK);
    b.insert(b.end(), z.begin(), z.begin() + long(size));
    return b;
}

// `magic` changes the tag alone: the other fields stay little-endian even with the byte-swapped
// tag.
Bytes PVR3File(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t mips, uint32_t metadata,
               Bytes const &texels, uint32_t magic = 0x03525650)
{
    Bytes b(52, 0);
    PutLE(b, 0, magic);
    PutLE(b, 8, pixelFormat);
    PutLE(b, 24, height);
    PutLE(b, 28, width);
    PutLE(b, 32, 1);
    PutLE(b, 36, 1);
    PutLE(b, 40, 1);
    PutLE(b, 44, mips);
    PutLE(b, 48, metadata);
    // The metadata is filled with a byte that none of the expected first texels has. A count of
    // 4096 or more is only claimed in the header, so a case can lie about it without the test
    // allocating that much.
    b.resize(b.size() + (metadata < 4096 ? metadata : 0), 0xEE);
    b.insert(b.end(), texels.begin(), texels.end());
    return b;
}

// The older 52-byte header, which begins with its own size and carries its tag near the end.
// `dataSizeField` lets a case claim a false texel size; the default ~0u stands for the true one.
Bytes PVRLegacyFile(uint32_t type, uint32_t alphaMask, uint32_t width, uint32_t height, uint32_t mipField,
                    Bytes const &texels, uint32_t dataSizeField = ~0u)
{
    Bytes b(52, 0);
    PutLE(b, 0, 52);
    PutLE(b, 4, height);
    PutLE(b, 8, width);
    PutLE(b, 12, mipField);
    PutLE(b, 16, type);
    PutLE(b, 20, dataSizeField == ~0u ? uint32_t(texels.size()) : dataSizeField);
    PutLE(b, 40, alphaMask);
    std::memcpy(b.data() + 44, "PVR!", 4);
    PutLE(b, 48, 1);
    b.insert(b.end(), texels.begin(), texels.end());
    return b;
}

// `levelCountField` overrides the number of levels for a file that lies about it; 0 writes the
// true count. `keyValueBytes` is both claimed and really added.
Bytes KTXFile(uint32_t internalFormat, uint32_t width, uint32_t height, std::vector<Bytes> const &levels,
              uint32_t keyValueBytes = 0, uint32_t levelCountField = 0)
{
    static unsigned char const id[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes b(id, id + 12);
    PutLE(b, 12, 0x04030201);
    PutLE(b, 28, internalFormat);
    PutLE(b, 36, width);
    PutLE(b, 40, height);
    PutLE(b, 52, 1);
    PutLE(b, 56, levelCountField != 0 ? levelCountField : uint32_t(levels.size()));
    // This last field grows the buffer to the full 64-byte header, so the key/value data and the
    // levels append after it.
    PutLE(b, 60, keyValueBytes);
    b.resize(b.size() + keyValueBytes, 0x55);
    for (Bytes const &level : levels) {
        // Each level is preceded by its size in bytes. The levels used here are multiples of 8
        // bytes long, so no padding is needed between them.
        PutLE(b, b.size(), uint32_t(level.size()));
        b.insert(b.end(), level.begin(), level.end());
    }
    return b;
}

// A TGA header; `descriptor` bit 5 set means the top row comes first.
Bytes TGAHeader(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t descriptor,
                uint32_t colourMap = 0, uint32_t idLength = 0)
{
    // Byte 16 holds the bits per pixel and byte 17 the descriptor. The ID text, if there is one,
    // sits between the 18-byte header and the pixels, and a reader must skip it.
    Bytes b(18, 0);
    b[0] = uint8_t(idLength);
    b[1] = uint8_t(colourMap);
    b[2] = uint8_t(type);
    PutLE(b, 12, width, 2);
    PutLE(b, 14, height, 2);
    b[16] = uint8_t(depth);
    b[17] = uint8_t(descriptor);
    b.resize(18 + idLength, 'i');
    return b;
}

// The engine's metadata block and the TGA 2.0 footer pointing at it.
void AppendTGASliceCount(Bytes &b, uint32_t slices)
{
    // The block's own offset, taken before anything is appended; the footer repeats it as the
    // developer directory offset.
    uint32_t const at = uint32_t(b.size());
    b.insert(b.end(), {'K', 'V', 'R', 'X', 0});
    PutLE(b, b.size(), slices, 2);
    // The 26-byte footer starts here: the extension offset, left at 0, then the developer offset
    // and 18 bytes of signature.
    PutLE(b, b.size(), 0);
    PutLE(b, b.size(), at);
    char const signature[] = "TRUEVISION-XFILE.";
    // 18 bytes take in the closing zero, which is part of the signature.
    b.insert(b.end(), signature, signature + 18);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (Bytes const &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The texture fixture's recording device, with the mobile block formats
// and without compressing RGB on upload, so that texels arrive as read.
class TextureLoaderTest : public TextureTestSupport::TextureTest
{
protected:
    // The capabilities are set after the base SetUp has made the device. Tests change them further
    // for their own cases.
    void SetUp() override
    {
        TextureTest::SetUp();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.driverTextureCompression = 0;
        caps.etc1Textures = 1;
        caps.pvrtcTextures = 1;
        caps.atcTextures = 1;
    }

    std::string Put(std::string const &name, Bytes const &bytes)
    {
        std::string const path = oFolder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Waits for a pending JPEG decode to finish through the factory.
    void FlushPending()
    {
        ResourceFactory *factory = kernel->GetResourceFactory();
        // The limit keeps a stuck decoder from hanging the whole run. Reaching it is no failure
        // here, so callers check the texture's state themselves.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (factory->FlushLoadPendingResources() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// One good file and what the device must be asked for. iDepth is above 1 only for a TGA with
// slices, and aFirstBytes holds the first four texel bytes after any conversion.
struct LoadCase
{
    char const *sName;
    char const *sFile;
    Bytes aBytes;
    uint32_t iFormat, iWidth, iHeight, iDepth, iMips;
    Bytes aFirstBytes;
};

TEST_F(TextureLoaderTest, EachFileFormatReachesTheDeviceAsItsHeaderSays)
{
    // 4 bits per texel: 8 x 8 / 2 = 32 bytes, or four blocks of 8.
    Bytes const dxt1 = Sequence(8 * 8 / 2);
    // 8 x 8, 4 x 4, 2 x 2 and 1 x 1 levels of 16-byte blocks.
    Bytes const dxt5Chain = Sequence(64 + 16 + 16 + 16, 9);
    Bytes const pvrtc4 = Sequence(2 * 2 * 8, 3);
    Bytes const etc1 = Sequence(2 * 2 * 8, 5);
    Bytes const atcRGB = Sequence(8 * 8 / 2, 7);
    // A single 4 x 4 block of 16 bytes.
    Bytes const atcRGBA = Sequence(16, 11);

    // A 2 x 2 picture, pixel (x, y) from the bottom: B, G, R = 10 * (1 + x + 2y), +1, +2.
    auto pixel = [](int x, int y) {
        uint8_t const v = uint8_t(10 * (1 + x + 2 * y));
        return Bytes{v, uint8_t(v + 1), uint8_t(v + 2)};
    };
    // Both orders hold the same picture; with the matching descriptor each must reach the device
    // bottom row first, as 12, 11, 10, 22.
    Bytes const bottomUp = Join({pixel(0, 0), pixel(1, 0), pixel(0, 1), pixel(1, 1)});
    Bytes const topDown = Join({pixel(0, 1), pixel(1, 1), pixel(0, 0), pixel(1, 0)});
    // Run-length: one run of three pixel(0, 0) crossing the row end, then
    // a raw packet of one.
    Bytes const runs = Join({Bytes{0x82}, pixel(0, 0), Bytes{0x00}, pixel(1, 1)});
    // The header gives a height of 4, which the slice count of 2 divides into two slices of 2 x 2.
    Bytes volume = Join({TGAHeader(2, 2, 4, 24, 0), bottomUp, bottomUp});
    AppendTGASliceCount(volume, 2);
    Bytes wrongFooter = Join({TGAHeader(2, 2, 4, 24, 0), bottomUp, bottomUp});
    AppendTGASliceCount(wrongFooter, 2);
    // The block starts at 18 + 24 = 42, so clearing the low byte alone makes the offset 0. With
    // more than 255 bytes before the block the other bytes would need clearing too. The picture
    // then loads as a flat 2 x 4 with a chain of 3 levels.
    wrongFooter[wrongFooter.size() - 26 + 4] = 0; // developer directory offset to 0

    // Bytes 1, 2, 3 of a 24-bit DDS arrive as 3, 2, 1, and the next pixel's 4, 5, 6 makes the
    // fourth byte 6. For A4R4G4B4, the bytes 0x34, 0x12 are 0x1234; moving alpha from the top to
    // the bottom gives 0x2341, stored as 0x41, 0x23. A level count of 0 in a DDS or legacy PVR
    // file means one level. A flat TGA gets a full chain, so 2 x 2 has 2 levels, while one with
    // slices gets a single level.
    LoadCase const cases[] = {
        {"DDS DXT1", "a.dds", DDSFile(8, 8, 1, kDXT1, dxt1), 11, 8, 8, 1, 1, {1, 2, 3, 4}},
        {"DDS DXT3", "b.dds", DDSFile(8, 8, 0, kDXT3, Sequence(64, 2)), 12, 8, 8, 1, 1, {2, 3, 4, 5}},
        {"DDS DXT5 with its chain",
         "c.dds",
         DDSFile(8, 8, 4, kDXT5, dxt5Chain),
         13,
         8,
         8,
         1,
         4,
         {9, 10, 11, 12}},
        {"DDS R8G8B8 turns to R, G, B",
         "d.dds",
         DDSFile(8, 8, 1, kRGB24, Sequence(8 * 8 * 3)),
         1,
         8,
         8,
         1,
         1,
         {3, 2, 1, 6}},
        {"DDS A8R8G8B8 turns to R, G, B, A",
         "e.dds",
         DDSFile(8, 8, 1, kARGB32, Sequence(8 * 8 * 4)),
         3,
         8,
         8,
         1,
         1,
         {3, 2, 1, 4}},
        {"DDS R5G6B5 as it is",
         "f.dds",
         DDSFile(8, 8, 1, kRGB16, Sequence(8 * 8 * 2)),
         22,
         8,
         8,
         1,
         1,
         {1, 2, 3, 4}},
        {"DDS A4R4G4B4 becomes R4G4B4A4",
         "g.dds",
         DDSFile(8, 8, 1, kARGB16, Join({Bytes{0x34, 0x12, 0xCD, 0xAB}, Bytes(124, 0)})),
         27,
         8,
         8,
         1,
         1,
         {0x41, 0x23, 0xDA, 0xBC}},
        {"DDZ DXT1", "h.ddz", DDZFile(8, 8, 1, kDXT1, dxt1), 11, 8, 8, 1, 1, {1, 2, 3, 4}},
        {"DDZ R8G8B8", "i.ddz", DDZFile(8, 8, 1, kRGB24, Sequence(8 * 8 * 3)), 1, 8, 8, 1, 1, {3, 2, 1, 6}},
        {"TGA type 2, bottom row first",
         "j.tga",
         Join({TGAHeader(2, 2, 2, 24, 0), bottomUp}),
         1,
         2,
         2,
         1,
         2,
         {12, 11, 10, 22}},
        {"TGA type 2, top row first, with an ID",
         "k.tga",
         Join({TGAHeader(2, 2, 2, 24, 0x20, 0, 3), topDown}),
         1,
         2,
         2,
         1,
         2,
         {12, 11, 10, 22}},
        {"TGA type 10, packets across rows",
         "l.tga",
         Join({TGAHeader(10, 2, 2, 24, 0), runs}),
         1,
         2,
         2,
         1,
         2,
         {12, 11, 10, 12}},
        {"TGA type 10, top row first",
         "m.tga",
         Join({TGAHeader(10, 2, 2, 24, 0x20), runs}),
         1,
         2,
         2,
         1,
         2,
         {12, 11, 10, 42}},
        {"TGA 32 bits",
         "n.tga",
         Join({TGAHeader(2, 1, 1, 32, 0), Bytes{1, 2, 3, 4}}),
         3,
         1,
         1,
         1,
         1,
         {3, 2, 1, 4}},
        {"TGA footer with slices", "o.tga", volume, 1, 2, 2, 2, 1, {12, 11, 10, 22}},
        {"TGA footer not pointing at the block", "p.tga", wrongFooter, 1, 2, 4, 1, 3, {12, 11, 10, 22}},
        {"PVR version 3, 4 bits with alpha",
         "q.pvr",
         PVR3File(3, 8, 8, 1, 12, pvrtc4),
         21,
         8,
         8,
         1,
         1,
         {3, 4, 5, 6}},
        {"PVR version 3 in the other byte order",
         "r.pvr",
         PVR3File(2, 8, 8, 1, 0, pvrtc4, 0x50565203),
         19,
         8,
         8,
         1,
         1,
         {3, 4, 5, 6}},
        {"PVR legacy 2 bits, no alpha, count 0",
         "s.pvr",
         PVRLegacyFile(0x18, 0, 16, 8, 0, pvrtc4),
         18,
         16,
         8,
         1,
         1,
         {3, 4, 5, 6}},
        {"PVR legacy 4 bits with alpha",
         "t.pvr",
         PVRLegacyFile(0x0D, 0xFF, 8, 8, 0, pvrtc4),
         21,
         8,
         8,
         1,
         1,
         {3, 4, 5, 6}},
        {"ETC version 3", "u.etc", PVR3File(6, 8, 8, 1, 4, etc1), 23, 8, 8, 1, 1, {5, 6, 7, 8}},
        {"ETC legacy with two levels",
         "v.etc",
         PVRLegacyFile(0x36, 0, 8, 8, 2, Join({etc1, Sequence(8)})),
         23,
         8,
         8,
         1,
         2,
         {5, 6, 7, 8}},
        {"ATC RGB in KTX", "w.atc", KTXFile(0x8C92, 8, 8, {atcRGB}), 29, 8, 8, 1, 1, {7, 8, 9, 10}},
        {"ATC RGBA, two levels, key/value data",
         "x.atc",
         KTXFile(0x8C93, 4, 4, {atcRGBA, Sequence(16)}, 8),
         30,
         4,
         4,
         1,
         2,
         {11, 12, 13, 14}},
    };
    for (LoadCase const &c : cases) {
        // Cleared for each file, so that the count of 1 below belongs to this load alone.
        aTextureCreations.clear();
        GFXTexture *t = New();
        ASSERT_TRUE(t->CreateFromFile(String(Put(c.sFile, c.aBytes).c_str()))) << c.sName;
        ASSERT_EQ(aTextureCreations.size(), 1u) << c.sName;
        TextureCreation const &made = aTextureCreations.back();
        EXPECT_EQ(made.iFormat, c.iFormat) << c.sName;
        EXPECT_EQ(t->GetWidth(), c.iWidth) << c.sName;
        EXPECT_EQ(t->GetHeight(), c.iHeight) << c.sName;
        EXPECT_EQ(t->GetDepth(), c.iDepth) << c.sName;
        EXPECT_EQ(made.iMips, c.iMips) << c.sName;
        // For the files with an ID, metadata or key/value data, this also shows that the loader
        // skipped them and did not take them for texels.
        EXPECT_EQ(made.aFirstBytes, c.aFirstBytes) << c.sName;
    }
}

TEST_F(TextureLoaderTest, ATGAOfAnOddSizeIsResizedWithAWarning)
{
    // 300 x 200 goes up to the next powers of two, 512 x 256. With a device limit of 300 the width
    // can only be 256, the largest power of two that fits. 256 x 256 already fits and must stay
    // without a warning.
    struct
    {
        uint32_t iWidth, iHeight, iMax, iTextureWidth, iTextureHeight;
        bool bWarns;
    } const cases[] = {
        {300, 200, 2048, 512, 256, true}, {300, 200, 300, 256, 256, true}, {256, 256, 2048, 256, 256, false}};
    for (auto const &c : cases) {
        device->GetCaps().maxTextureSize = c.iMax;
        Lines().clear();
        Bytes file = TGAHeader(2, c.iWidth, c.iHeight, 24, 0);
        // One flat grey value fills the picture, since only sizes and the message are checked.
        file.resize(file.size() + size_t(c.iWidth) * c.iHeight * 3, 0x40);
        std::string const path = Put("odd.tga", file);
        GFXTexture *t = New();
        ASSERT_TRUE(t->CreateFromFile(String(path.c_str()))) << c.iWidth;
        EXPECT_EQ(t->GetWidth(), c.iTextureWidth);
        EXPECT_EQ(t->GetHeight(), c.iTextureHeight);
        std::string const message = "Resizing texture '" + path + "' from " + std::to_string(c.iWidth) + "x" +
                                    std::to_string(c.iHeight) + " to " + std::to_string(c.iTextureWidth) +
                                    "x" + std::to_string(c.iTextureHeight);
        // The message holds the full path and both sizes, so a change to its wording in the loader
        // has to be repeated here.
        EXPECT_EQ(Logged('W', message), c.bWarns) << message;
    }
}

TEST_F(TextureLoaderTest, AJPEGWrittenByLibjpegDecodesOnItsThread)
{
    // 12 x 8 becomes 16 x 8; a flat colour survives the compression.
    std::vector<unsigned char> pixels(12 * 8 * 3);
    // Red, green and blue differ widely, so a swapped channel order could not pass the tolerance
    // of 4 below.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 200;
        pixels[i + 1] = 100;
        pixels[i + 2] = 40;
    }
    std::string const path = oFolder / "picture.jpg";
    ASSERT_TRUE(ImageUtils::WriteJPG(path.c_str(), 12, 8, 3, pixels.data(), 95, false));
    GFXTexture *t = New();
    // Success here means only that the decode has started; the texture is made during
    // FlushPending.
    ASSERT_TRUE(t->CreateFromFile(String(path.c_str())));
    FlushPending();
    // Catches the case where FlushPending gave up at its time limit, before the creations are
    // looked at.
    ASSERT_FALSE(t->HasPendingDecoder());
    ASSERT_EQ(aTextureCreations.size(), 1u);
    EXPECT_EQ(aTextureCreations[0].iFormat, 1u);
    EXPECT_EQ(t->GetWidth(), 16);
    EXPECT_EQ(t->GetHeight(), 8);
    Bytes const &first = aTextureCreations[0].aFirstBytes;
    // JPEG is lossy, so the colour is compared within 4 steps and not exactly.
    EXPECT_NEAR(first[0], 200, 4);
    EXPECT_NEAR(first[1], 100, 4);
    EXPECT_NEAR(first[2], 40, 4);
}

// One bad file and the words its warning must hold. An empty sWarning is used for the cut JPEG,
// whose message the test checks by itself.
struct RefusedCase
{
    char const *sName;
    char const *sFile;
    Bytes aBytes;
    char const *sWarning; // a part of the warning besides the file name
};

TEST_F(TextureLoaderTest, LyingOrDamagedFilesAreRefusedWithTheirName)
{
    Bytes const dxt1 = Sequence(32);
    Bytes cutHeader = DDSFile(8, 8, 1, kDXT1, dxt1);
    // Two bytes short of the 128 that magic and header take, yet this file must be warned about,
    // unlike the one of 124 bytes in the last test.
    cutHeader.resize(126);
    Bytes a1r5g5b5 = DDSFile(8, 8, 1, kARGB16, Sequence(128));
    // Only the alpha mask now differs from the accepted A4R4G4B4: 0x8000 is one bit of alpha where
    // 0xF000 is four. A loader that looked at the 16 bits and the flags alone would take it.
    PutLE(a1r5g5b5, 104, 0x8000);
    Bytes damagedZip = DDZFile(8, 8, 1, kDXT1, dxt1);
    damagedZip[128] = 0; // the zlib header
    // A sound zlib stream, but it unpacks to 16 bytes where 8 x 8 DXT1 needs 32.
    Bytes shortZip = DDZFile(8, 8, 1, kDXT1, Sequence(16));
    // Serves both the DDS and the DDZ case, as its tag fits neither.
    Bytes notDDS = DDSFile(8, 8, 1, kDXT1, dxt1);
    notDDS[0] = 'X';

    Bytes const pvrtc4 = Sequence(32);
    Bytes jpeg;
    {
        // Busy pixels, so that half the file ends inside the picture data.
        std::vector<unsigned char> pixels(64 * 64 * 3);
        // The factor 37 makes neighbouring bytes jump, which leaves the compressed picture data
        // far larger than the headers.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 37);
        std::string const path = oFolder / "whole.jpg";
        ASSERT_TRUE(ImageUtils::WriteJPG(path.c_str(), 64, 64, 3, pixels.data(), 90, false));
        std::ifstream in(path, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    Bytes halfJPEG(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    // The same picture with its frame's height and width changed.
    auto resized = [&](uint32_t height, uint32_t width) {
        Bytes b = jpeg;
        // FF C0 opens a baseline frame header. Two bytes of length and one of precision follow,
        // then the height at i + 5 and the width at i + 7, high byte first: 4096 becomes 0x10,
        // 0x00. The bound keeps i + 8 inside the file, and the picture data is left as it was.
        for (size_t i = 0; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = uint8_t(height >> 8);
                b[i + 6] = uint8_t(height);
                b[i + 7] = uint8_t(width >> 8);
                b[i + 8] = uint8_t(width);
                break;
            }
        return b;
    };
    Bytes const hugeJPEG = resized(65000, 65000);

    // The fixture's device takes sides up to 2048: 64 x 4096 is refused
    // before its pixels get room.
    Bytes const wideJPEG = resized(64, 4096);
    // All 4096 x 2 x 3 bytes are there, so the width is the only thing to refuse.
    Bytes wideTGA = Join({TGAHeader(2, 4096, 2, 24, 0), Bytes(4096 * 2 * 3, 0x40)});
    // 64 run packets of 128 white pixels.
    Bytes wideRunTGA = Join({TGAHeader(10, 2, 4096, 32, 0), Bytes(64 * 5, 0xFF)});
    // 20 bytes where 4 x 4 pixels of 24 bits need 48.
    Bytes typeTwoCut = Join({TGAHeader(2, 4, 4, 24, 0), Sequence(20)});
    // 0xFF is a run of 128 pixels, but the picture has room for 4; writing the whole run would go
    // past its end.
    Bytes runOverrun = Join({TGAHeader(10, 2, 2, 24, 0), Bytes{0xFF, 1, 2, 3}});

    // Where a file has two faults, the expected text fixes which check comes first. The DDS, PVR
    // and ATC files too large for the device are also short, and must be refused for their size;
    // the 16384 x 16384 TGA must be refused as short. The 2048 x 2048 DDZ needs 4 MiB, far more
    // than deflate can unpack from so few bytes, so it must fail before unpacking, whereas l.ddz
    // fails in the stream itself.
    RefusedCase const cases[] = {
        {"DDS not DDS", "a.dds", notDDS, "doesn't appear to be a valid .dds file"},
        {"DDS header cut short", "b.dds", cutHeader, "ends inside its header"},
        {"DDS A1R5G5B5", "c.dds", a1r5g5b5, "doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1"},
        {"DDS DXT2", "d.dds", DDSFile(8, 8, 1, {0x4, "DXT2", 0, 0}, dxt1), "doesn't appear to be R5G6B5"},
        {"DDS X8R8G8B8", "e.dds", DDSFile(8, 8, 1, {0x40, "", 32, 0}, Sequence(256)),
         "doesn't appear to be R5G6B5"},
        {"DDS data cut short", "f.dds", DDSFile(64, 64, 1, kDXT1, dxt1), "shorter than its header says"},
        {"DDS levels missing", "g.dds", DDSFile(8, 8, 4, kDXT1, dxt1), "shorter than its header says"},
        {"DDS larger than the device", "h.dds", DDSFile(100000, 8, 1, kDXT1, dxt1),
         "a size the device cannot take"},
        {"DDS of no size", "i.dds", DDSFile(0, 8, 1, kDXT1, dxt1), "a size the device cannot take"},
        {"DDZ not DDZ", "j.ddz", notDDS, "doesn't appear to be a valid .ddz file"},
        {"DDZ stream damaged", "k.ddz", damagedZip, "damaged or short compressed stream"},
        {"DDZ stream short", "l.ddz", shortZip, "damaged or short compressed stream"},
        {"DDZ A1R5G5B5", "m.ddz",
         Join({Bytes{'D', 'D', 'Z', ' '}, Bytes(a1r5g5b5.begin() + 4, a1r5g5b5.end())}),
         "doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5"},
        {"PVR metadata past the end", "n.pvr", PVR3File(3, 8, 8, 1, 0x7FFFFFF0, pvrtc4),
         "shorter than its header"},
        {"PVR blocks cut short", "o.pvr", PVR3File(3, 8, 8, 1, 0, Sequence(31)), "shorter than its header"},
        {"PVR levels missing", "p.pvr", PVR3File(3, 8, 8, 3, 0, pvrtc4), "shorter than its header"},
        {"PVR legacy data size past the end", "q.pvr", PVRLegacyFile(0x19, 0, 8, 8, 0, pvrtc4, 4096),
         "shorter than its header"},
        {"PVR legacy without its tag", "r.pvr", Bytes(64, 0), "doesn't appear to be a valid .pvr file"},
        {"PVR of another pixel format", "s.pvr", PVR3File(7, 8, 8, 1, 0, pvrtc4),
         "doesn't appear to be compressed using PVRTC2 or PVRTC4"},
        {"PVR legacy of another type", "t.pvr", PVRLegacyFile(0x12, 0, 8, 8, 0, pvrtc4),
         "doesn't appear to be compressed using PVRTC2 or PVRTC4"},
        {"PVR larger than the device", "u.pvr", PVR3File(3, 4096, 8, 1, 0, pvrtc4),
         "a size the device cannot take"},
        {"ETC of PVRTC blocks", "v.etc", PVR3File(3, 8, 8, 1, 0, pvrtc4),
         "doesn't appear to be compressed using ETC1"},
        {"ETC legacy of another type", "w.etc", PVRLegacyFile(0x19, 0, 8, 8, 0, pvrtc4),
         "doesn't appear to be compressed using ETC1"},
        {"ETC without a tag", "x.etc", Bytes(60, 1), "doesn't appear to be a valid .etc file"},
        {"ETC cut short", "y.etc", PVR3File(6, 16, 16, 1, 0, pvrtc4), "shorter than its header"},
        {"ATC not KTX", "z.atc", Bytes(80, 'K'), "doesn't appear to be a valid .atc file"},
        {"ATC of another format", "aa.atc", KTXFile(0x83F0, 8, 8, {Sequence(32)}), "compressed using ATC"},
        {"ATC level larger than its size", "ab.atc",
         [] {
             Bytes b = KTXFile(0x8C92, 8, 8, {Sequence(32)});
             // Offset 64 is the size of level 0, as there is no key/value data. In 32 bits, 68 +
             // 0xFFFFFFF0 wraps to 52, which lies inside the 100-byte file, so the loader has to
             // compare without such a sum.
             PutLE(b, 64, 0xFFFFFFF0u);
             return b;
         }(),
         "does not hold level 0"},
        {"ATC more levels than the file", "ac.atc", KTXFile(0x8C92, 8, 8, {Sequence(32)}, 0, 4),
         "shorter than its header says"},
        {"ATC key/value data past the end", "ad.atc",
         [] {
             Bytes b = KTXFile(0x8C92, 4, 4, {Sequence(8)});
             // Offset 60 is the length of the key/value data, which now places level 0 far beyond
             // the end of the file.
             PutLE(b, 60, 0xFFFFFF00u);
             return b;
         }(),
         "does not hold level 0"},
        {"ATC larger than the device", "ae.atc", KTXFile(0x8C92, 8, 70000, {Sequence(32)}),
         "a size the device cannot take"},
        {"TGA too small", "af.tga", Bytes(17, 0), "Invalid size image file"},
        {"TGA colour-mapped", "ag.tga", Join({TGAHeader(1, 2, 2, 8, 0, 1), Sequence(16)}),
         "Unknown TGA image format (1)"},
        {"TGA grey", "ah.tga", Join({TGAHeader(3, 2, 2, 8, 0), Sequence(4)}), "Unknown TGA image format (3)"},
        {"TGA 16 bits", "ai.tga", Join({TGAHeader(2, 2, 2, 16, 0), Sequence(8)}),
         "Unknown TGA image format (0/16)"},
        {"TGA with a colour map", "aj.tga", Join({TGAHeader(2, 2, 2, 24, 0, 1), Sequence(12)}),
         "Unknown TGA image format (1/24)"},
        {"TGA pixels cut short", "ak.tga", typeTwoCut, "shorter than its header says"},
        {"TGA claiming a huge picture", "aq.tga", Join({TGAHeader(10, 16384, 16384, 32, 0), Sequence(64)}),
         "shorter than its header says"},
        {"DDZ claiming more than a stream can hold", "ar.ddz", DDZFile(2048, 2048, 1, kDXT5, Sequence(64)),
         "shorter than its header says"},
        {"ATC claiming more than the file holds", "as.atc", KTXFile(0x8C93, 2048, 2048, {Sequence(64)}),
         "shorter than its header says"},
        {"TGA run past the image", "al.tga", runOverrun, "Could not decode the TGA file"},
        {"TGA of no width", "am.tga", Join({TGAHeader(2, 0, 2, 24, 0), Sequence(12)}),
         "Invalid size image file"},
        {"JPEG cut in half", "an.jpg", halfJPEG, ""},
        {"JPEG of garbage", "ao.jpg", Sequence(300, 0xD8), "not a readable JPEG picture"},
        {"JPEG larger than accepted", "ap.jpg", hugeJPEG, "not a readable JPEG picture"},
        {"JPEG larger than the device", "at.jpg", wideJPEG, "a size the device cannot take (4096x64)"},
        {"TGA larger than the device", "au.tga", wideTGA, "a size the device cannot take (4096x2)"},
        {"TGA run packets larger than the device", "av.tga", wideRunTGA, "a size the device cannot take (2x4096)"},
    };
    // Each file is written, loaded and flushed before anything is checked, so a failure on the
    // decoding thread counts as well. The cut JPEG is picked out by its file name: renaming it in
    // the table means changing the comparison below too.
    for (RefusedCase const &c : cases) {
        Lines().clear();
        aTextureCreations.clear();
        std::string const path = Put(c.sFile, c.aBytes);
        GFXTexture *t = New();
        bool const started = t->CreateFromFile(String(path.c_str()));
        FlushPending();
        // A JPEG cut short fails on its decoding thread: the texture stays
        // empty and says so.
        if (std::strcmp(c.sFile, "an.jpg") == 0) {
            // The headers in the first half are whole, so the load starts and only the decode can
            // fail.
            EXPECT_TRUE(started);
            EXPECT_TRUE(Logged('W', "Could not decode JPEG texture")) << c.sName;
        } else {
            EXPECT_FALSE(started) << c.sName;
            // The path and the reason are looked for separately, as the words between them differ
            // from one format to another.
            EXPECT_TRUE(Logged('W', path)) << c.sName << ": the warning names the file";
            EXPECT_TRUE(Logged('W', c.sWarning)) << c.sName;
        }
        // Holds for every case, the cut JPEG included: the device is never asked for a texture,
        // not even for one that is dropped again.
        EXPECT_TRUE(aTextureCreations.empty()) << c.sName;
        EXPECT_TRUE(t->IsEmpty()) << c.sName;
    }
}

TEST_F(TextureLoaderTest, FormatsTheDeviceLacksAreLeftSilently)
{
    GFXDeviceCaps &caps = device->GetCaps();
    // SetUp turned these three on; without them the sound files below must be turned down.
    caps.etc1Textures = 0;
    caps.pvrtcTextures = 0;
    caps.atcTextures = 0;
    // The first three files are complete and well formed, so the missing capability is the only
    // reason to refuse them.
    struct
    {
        char const *sFile;
        Bytes aBytes;
    } const cases[] = {
        {"a.etc", PVR3File(6, 8, 8, 1, 0, Sequence(32))},
        {"b.pvr", PVR3File(3, 8, 8, 1, 0, Sequence(32))},
        {"c.atc", KTXFile(0x8C92, 8, 8, {Sequence(32)})},
        // Files too short for a header are not read either.
        {"d.dds", Bytes(124, 'D')},
    };
    for (auto const &c : cases) {
        // The log is emptied for each file, so a warning from one cannot be blamed on the next.
        Lines().clear();
        // The load still reports failure to its caller; only the log stays quiet, as a format the
        // device lacks is no fault of the file.
        EXPECT_FALSE(New()->CreateFromFile(String(Put(c.sFile, c.aBytes).c_str()))) << c.sFile;
        EXPECT_FALSE(Logged('W', "")) << c.sFile;
    }
}

} // namespace
} // namespace Tovarin::EngineCore
