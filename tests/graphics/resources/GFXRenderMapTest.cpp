/*
 * Checks how a render map picks its texture size and how it is stored and used. The fixture makes
 * one map on the test device and lets it go before the base fixture is torn down. The first test
 * drives that map through several frame sizes and reads the outcome from its textures and from the
 * log. The second writes a file by hand, loads it through the resource factory, saves it back and
 * finally gives the map to a material.
 */
#include "graphics/resources/GFXRenderMap.h"
#include "BufferTestSupport.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Tovarin::EngineCore {
namespace {

class RenderMapTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        SetTextureCaps();
        ASSERT_TRUE(GFXRenderMap::Create(&pMap));
    }
    void TearDown() override
    {
        pMap->Release();
        BufferFixture::TearDown();
    }
    // Counts lines that contain the text, so a line holding it twice still adds one.
    int CountLogged(std::string const &text) const
    {
        int n = 0;
        for (auto const &line : Lines())
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    GFXRenderMap *pMap = nullptr;
};

TEST_F(RenderMapTest, TheTextureIsThePowerOfTwoThatFitsTheFrameBuffer)
{
    pMap->SetDesiredWidth(512);
    pMap->SetDesiredHeight(512);
    struct
    {
        // The frame size comes first, then the expected texture size. With 512 desired, a 300 x
        // 200 frame gives 256 x 128, each side rounded down by itself, and a side of 0 still gives
        // 1.
        uint16_t iFrameWidth, iFrameHeight, iWidth, iHeight;
    } const cases[] = {{1280, 720, 512, 512}, {300, 200, 256, 128}, {0, 1, 1, 1}};
    for (auto const &c : cases) {
        Lines().clear();
        ASSERT_TRUE(pMap->AdjustSizeToFrameBuffer(c.iFrameWidth, c.iFrameHeight)) << c.iFrameWidth;
        // The second call asks for the size the map already has; it must succeed without resizing,
        // which is why one log line is expected below.
        ASSERT_TRUE(pMap->AdjustSizeToFrameBuffer(c.iFrameWidth, c.iFrameHeight)) << c.iFrameWidth;
        EXPECT_EQ(pMap->GetColorTexture()->GetWidth(), c.iWidth) << c.iFrameWidth;
        EXPECT_EQ(pMap->GetColorTexture()->GetHeight(), c.iHeight) << c.iFrameWidth;
        EXPECT_TRUE(pMap->GetColorTexture()->IsRenderTarget());
        EXPECT_EQ(CountLogged("Resized RenderMap"), 1) << c.iFrameWidth;
        EXPECT_EQ(pMap->GetDepthTexture(), nullptr);
    }

    // With render-to-texture support a depth texture is made; a device that
    // cannot make the object keeps the colour texture and warns.
    device->GetCaps().framebufferObjects = 1;
    device->GetCaps().depthTextures = 1;
    Lines().clear();
    // The last case left the texture at 1 x 1, so a width of 512 shows that this call ignores the
    // frame buffer.
    EXPECT_TRUE(pMap->AdjustSizeToDesiredSize());
    EXPECT_EQ(pMap->GetColorTexture()->GetWidth(), 512);
    EXPECT_TRUE(Logged('W', "Could not create RenderMap RTT object"));
    EXPECT_EQ(pMap->GetDepthTexture(), nullptr);
    EXPECT_EQ(pMap->GetRenderToTextureObject(), 0u);
}

TEST_F(RenderMapTest, FilesHoldTheDesiredSizeAndMaterialsSampleTheColourTexture)
{
    std::string const dir = oFolder / "work/Resources/RenderMaps/";
    std::filesystem::create_directories(dir);
    kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    File file;
    ASSERT_TRUE(file.OpenForSave((dir + "View.rmp").c_str(), true));
    file << String("NcX") << uint8_t(1) << uint32_t(0) << uint16_t(256) << uint16_t(256);
    ASSERT_TRUE(file.Close());
    Resource *r = kernel->GetResourceFactory()->GetResource(Resource::kTypeRenderMap, String("View"));
    ASSERT_NE(r, nullptr);
    auto *view = static_cast<GFXRenderMap *>(r);
    EXPECT_EQ(view->GetDesiredWidth(), 256);
    // A height of 64 makes Copy.rmp differ from the source; 256 is put back before the
    // byte-for-byte comparison.
    view->SetDesiredHeight(64);
    ASSERT_TRUE(view->Save(String((dir + "Copy.rmp").c_str())));
    view->SetDesiredHeight(256);
    // A new map writes the file word 0 and 256 x 256.
    ASSERT_TRUE(view->Save(String((dir + "Same.rmp").c_str())));
    EXPECT_EQ(FileTestSupport::ReadAll(dir + "Same.rmp"), FileTestSupport::ReadAll(dir + "View.rmp"));
    EXPECT_NE(FileTestSupport::ReadAll(dir + "Copy.rmp"), FileTestSupport::ReadAll(dir + "View.rmp"));

    // Gives the map its colour texture before the material is asked for it.
    ASSERT_TRUE(view->AdjustSizeToFrameBuffer(128, 128));
    GFXMaterial *material = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&material));
    material->SetEffectMap0RenderMap(view);
    EXPECT_EQ(material->GetEffectMap0Texture(0.0f), view->GetColorTexture());
    material->Release();
    r->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
