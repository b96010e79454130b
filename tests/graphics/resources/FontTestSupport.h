#pragma once

#include "BufferTestSupport.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/resources/GFXFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::FontTest {

// A TrueType file from the system's DejaVu fonts (fonts-dejavu-core).
inline constexpr char kFontTestTrueTypePath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<unsigned char> ReadTrueTypeBytes()
{
    std::ifstream in(kFontTestTrueTypePath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recording hardware table, which also records whole-texture updates by
// handle, so that page uploads can be counted.
struct TextureUpdates
{
    static inline std::vector<GFXHandle> aUpdated;

    static bool Update(GFXDevice &, GFXHandle handle, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                       uint32_t, void const *, uint32_t, GFXHandle, uint32_t)
    {
        aUpdated.push_back(handle);
        return true;
    }
    static GFXHardwareBackEnd const &Table()
    {
        static GFXHardwareBackEnd const table = [] {
            GFXHardwareBackEnd t = DeviceTest::RecordingHardware::Table();
            t.UpdateHardwareTexture2D = Update;
            return t;
        }();
        return table;
    }
    static size_t Count(GFXHandle handle)
    {
        size_t n = 0;
        for (GFXHandle h : aUpdated)
            n += h == handle ? 1 : 0;
        return n;
    }
};

// A kernel with its device on the null back end, the recording table (with
// texture updates) in force, and a work folder with resource folders.
class FontFixture : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &TextureUpdates::Table());
        TextureUpdates::aUpdated.clear();
        SetTextureCaps();
        sWork = oFolder / "work/";
        kernel->SetWorkPath(String(sWork.c_str()));
    }
    void TearDown() override
    {
        TextureUpdates::aUpdated.clear();
        BufferFixture::TearDown();
    }

    std::string Dir(char const *folder)
    {
        std::string dir = sWork + "Resources/" + folder;
        std::filesystem::create_directories(dir);
        return dir;
    }

    // A dynamic font made from the DejaVu bytes, imported from a file.
    GFXFont *MakeDynamicFont(uint16_t preferredSize = 512)
    {
        GFXFont *font = nullptr;
        EXPECT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
        font->DynamicFontSetPreferredTextureSize(preferredSize);
        EXPECT_TRUE(font->DynamicFontImportData(String(kFontTestTrueTypePath)));
        return font;
    }

    std::string sWork;
};

} // namespace Tovarin::EngineCore::FontTest
