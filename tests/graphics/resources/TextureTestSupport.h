/*
 * Replaces the hardware texture calls of the device with functions that write down what they were
 * asked. Creations go to aTextureCreations and updates and destructions to aTextureCalls, both
 * shared by the program and emptied in TextureTest::SetUp. The fixture installs the recording
 * table as the OpenGL back end after the base fixture has started the device, then sets
 * capabilities that a test may change. DDSFile supplies input for loading tests, and
 * TextureReadSize tells how many bytes a recorded creation copies.
 */
#pragma once

#include "BufferTestSupport.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::TextureTestSupport {

using Bytes = std::vector<unsigned char>;

// What the device was asked to make, with the first bytes of its data and,
// for the formats below, every byte an OpenGL device reads of it.
struct TextureCreation
{
    uint32_t iFormat;
    uint32_t iDataFormat;
    uint32_t iMips;
    bool bData;
    Bytes aFirstBytes;
    // Stays empty when no data came, when the format is unknown to TextureReadSize, and for 3D
    // textures and render buffers.
    Bytes aAllBytes = {};
};

inline std::vector<TextureCreation> aTextureCreations;
inline std::vector<std::string> aTextureCalls;

// Bytes of a chain of levels as glTexImage2D and glCompressedTexImage2D
// read them: RGB8 3 and RGBA8 4 bytes a texel, DXT1 8 and DXT5 16 bytes a
// 4 x 4 block; 0 for other formats.
inline size_t TextureReadSize(uint32_t dataFormat, uint32_t width, uint32_t height, uint32_t mips)
{
    size_t total = 0;
    for (uint32_t level = 0; level < mips; ++level) {
        // Sizes round up to whole blocks, so levels of 2 x 2 and 1 x 1 still cost one. DXT1 at 8 x
        // 8 with four levels takes 4 + 1 + 1 + 1 = 7 blocks, 56 bytes.
        size_t const blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
        switch (dataFormat) {
        case GFXTexture::kFormatRGB8:
            total += size_t(width) * height * 3;
            break;
        case GFXTexture::kFormatRGBA8:
            total += size_t(width) * height * 4;
            break;
        case GFXTexture::kFormatDXT1:
            total += blocks * 8;
            break;
        case GFXTexture::kFormatDXT5:
            total += blocks * 16;
            break;
        default:
            return 0;
        }
        // A side that has reached 1 stays there while the other goes on halving, so a long narrow
        // texture does not end in levels of no size.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

inline bool RecordTexture2D(GFXDevice &, GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                            uint32_t mips, uint8_t, uint32_t, void const *data, uint32_t dataFormat,
                            GFXHandle &, GFXHandle &, uint32_t)
{
    TextureCreation c{format, dataFormat, mips, data != nullptr, {}};
    if (data != nullptr) {
        auto const *bytes = static_cast<unsigned char const *>(data);
        // Four bytes are read whatever the size and format, so data that is not null must hold at
        // least that many. The line after reads the whole chain, which makes a buffer that is too
        // short show up under a memory checker.
        c.aFirstBytes.assign(bytes, bytes + 4);
        c.aAllBytes.assign(bytes, bytes + TextureReadSize(dataFormat, width, height, mips));
    }
    aTextureCreations.push_back(c);
    // Counted after the push, so the first creation gets 41. The number is not zero and grows with
    // each recorded creation, which keeps the 2D handles of one test apart.
    handle = 40 + aTextureCreations.size();
    return true;
}
inline bool RecordTexture3D(GFXDevice &, GFXHandle &handle, uint32_t format, uint32_t, uint32_t, uint32_t,
                            uint32_t mips, uint8_t, uint32_t, void const *data, uint32_t dataFormat,
                            GFXHandle &, GFXHandle &, uint32_t)
{
    TextureCreation c{format, dataFormat, mips, data != nullptr, {}};
    if (data != nullptr)
        c.aFirstBytes.assign(static_cast<unsigned char const *>(data),
                             static_cast<unsigned char const *>(data) + 4);
    aTextureCreations.push_back(c);
    handle = 90;
    return true;
}
inline bool RecordUpdate(GFXDevice &, GFXHandle, uint32_t level, uint32_t x, uint32_t y, uint32_t w,
                         uint32_t h, uint32_t, void const *, uint32_t, GFXHandle, uint32_t)
{
    // Level, corner and size in one string, such as "update 1 0,4 8x4" for level 1 at x 0, y 4.
    aTextureCalls.push_back("update " + std::to_string(level) + " " + std::to_string(x) + "," +
                            std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
    return true;
}
inline void RecordDestroy2D(GFXDevice &, GFXHandle &handle, GFXHandle &, GFXHandle &)
{
    aTextureCalls.push_back("destroy 2D");
    // Clears the caller's handle, since the parameter is a reference.
    handle = 0;
}
inline bool RecordRenderBuffer(GFXDevice &, GFXHandle &handle, uint32_t format, uint32_t, uint32_t,
                               GFXHandle &)
{
    // Recorded among the textures as one level without data, so the order of creations stays
    // visible in one list.
    aTextureCreations.push_back({format, format, 1, false, {}});
    handle = 70;
    return true;
}

inline GFXHardwareBackEnd const &TextureHardware()
{
    // Static, so the address handed to SetHardwareBackEnd stays valid after the fixture is gone.
    static GFXHardwareBackEnd const table = [] {
        GFXHardwareBackEnd t = {};
        t.CreateHardwareTexture2D = RecordTexture2D;
        t.CreateHardwareTexture3D = RecordTexture3D;
        t.UpdateHardwareTexture2D = RecordUpdate;
        t.DestroyHardwareTexture2D = RecordDestroy2D;
        t.CreateHardwareRenderBuffer = RecordRenderBuffer;
        return t;
    }();
    return table;
}

// The bytes of a DXT1 DDS file, side x side texels, all zero.
inline Bytes DDSFile(uint32_t side)
{
    Bytes b(128, 0);
    // Stores a value as four little-endian bytes: 124 becomes 7C 00 00 00.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(b.data(), "DDS ", 4);
    put(4, 124);
    put(12, side);
    put(16, side);
    put(80, 0x4);
    std::memcpy(b.data() + 84, "DXT1", 4);
    // One level of 8 byte blocks follows the 128 bytes before it. A side of 8 gives 2 x 2 blocks
    // and a file of 160 bytes; a side of 5 rounds up to the same.
    b.resize(128 + size_t((side + 3) / 4) * ((side + 3) / 4) * 8, 0);
    return b;
}

// The device started on the null back end with a recording texture table
// in force as OpenGL, and capabilities a test scripts.
class TextureTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &TextureHardware());
        // The two lists outlive a test, so records of the test before have to go.
        aTextureCreations.clear();
        aTextureCalls.clear();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.maxTextureSize = 2048;
        caps.maxRectangleTextureSize = 1024;
        caps.colorFormat16 = 22;
        caps.colorFormat24 = 1;
        caps.colorFormat32 = 3;
        caps.mipmaps = 1;
        caps.npotTextures = 1;
        caps.dxtTextures = 1;
        caps.driverTextureCompression = 1;
    }

    GFXTexture *New()
    {
        GFXTexture *t = nullptr;
        EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
        aOwned.push_back(t);
        return t;
    }

    // The textures are released before the base fixture is torn down, in the reverse of the order
    // in which they came to be.
    void TearDown() override
    {
        for (GFXTexture *t : aOwned)
            t->Release();
        aOwned.clear();
        BufferFixture::TearDown();
    }

    std::vector<GFXTexture *> aOwned;
};

} // namespace Tovarin::EngineCore::TextureTestSupport
