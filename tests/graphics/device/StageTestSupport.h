#pragma once

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/resources/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

// The kernel's device on the null back end with recorded texture objects,
// a dummy texture and a current material: what the texture stages and the
// pipeline set-up request is read from the current context.
class StageFixture : public TextureTestSupport::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(device->CreateDummyTexture());
        ASSERT_TRUE(GFXMaterial::Create(&material));
        device->SetMaterial(material);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.hardwareRendering = 1;
        caps.maxTextureUnits = 8;
    }
    void TearDown() override
    {
        device->SetMaterial(nullptr);
        device->SetLightMap(nullptr);
        device->ResetMaterialOverrides();
        material->Release();
        device->ReleaseDummyTexture();
        TextureTest::TearDown();
    }

    // A square RGBA texture; a mip count of 0 asks for the full chain.
    GFXTexture *Texture(uint16_t size = 16, uint8_t mips = 1)
    {
        GFXTexture *t = New();
        std::vector<unsigned char> texels(size_t(size) * size * 4 * 2, 0x80);
        EXPECT_TRUE(t->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, size, size, 1,
                                        texels.data(), mips, 0));
        return t;
    }

    uint32_t Value(uint32_t stage, uint32_t index) const { return context->GetStage(stage).aValues[index]; }
    bool Binds(uint32_t stage, GFXTexture const *texture) const
    {
        return texture != nullptr && context->GetStage(stage).pTexture == texture->GetDeviceHandleArray();
    }
    GFXTexture *Dummy() const
    {
        GFXTexture *dummy = nullptr;
        device->GetDummyTexture(dummy);
        return dummy;
    }

    GFXDeviceContext *context = nullptr;
    GFXMaterial *material = nullptr;
};

} // namespace Tovarin::EngineCore::DeviceTest
