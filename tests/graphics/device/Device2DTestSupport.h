#pragma once

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore::Device2DSupport {

// What the device handed the back end at one draw.
struct Draw2DRecord
{
    GFXDevice::PrimitiveType eType;
    uint32_t iFirst, iCount;
    std::vector<Vector3> aPositions; // the drawn range of the vertex source
    std::vector<Vector2> aTexCoords;
    GFXVertexBuffer *pSource;
    uint32_t iBlending, iVertexColor, iEmissive, iStageColor;
    Matrix44 oModel;
    Matrix44 oProjection;
    GFXHandle const *pTexture0;
    // The position slot's hardware buffer and system-memory pointer.
    GFXHandle hPositionBuffer;
    void const *pPositionPointer;
};

// A 16 x 16 white texture: the grid of a static font's 256 glyphs, one
// texel each. The caller releases it.
inline GFXTexture *GlyphGridTexture()
{
    GFXTexture *texture = nullptr;
    EXPECT_TRUE(GFXTexture::CreateEmpty(&texture));
    std::vector<unsigned char> texels(16 * 16 * 4, 255);
    EXPECT_TRUE(texture->CreateColor32(16, 16, 1, GFXTexture::kUsageStatic, 0, GFXColor(), texels.data(),
                                       GFXTexture::kFormatRGBA8, 1));
    return texture;
}

// The kernel's device on the null back end, with a context back end that
// records every draw: the primitive, the vertex range with its positions
// and texture coordinates, and the states in force.
class Device2DFixture : public BufferTest::BufferFixture
{
protected:
    static std::vector<Draw2DRecord> &Draws()
    {
        static std::vector<Draw2DRecord> draws;
        return draws;
    }
    static GFXDevice *&Device()
    {
        static GFXDevice *device = nullptr;
        return device;
    }
    static void Record(GFXDeviceContext &context, uint32_t, uint32_t, uint32_t)
    {
        GFXDevice *device = Device();
        Draw2DRecord r{};
        r.eType = device->GetPrimitiveType();
        device->GetVertexSource(r.pSource);
        bool const cached = r.pSource != device->GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering);
        r.iFirst = cached ? 0 : device->Get2DDrawFirstVertex();
        r.iCount = device->Get2DDrawVertexCount();
        if (r.pSource != nullptr && r.pSource->Lock(GFXVertexBuffer::kLockRead, r.iFirst, r.iCount,
                                                    GFXVertexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < r.iCount; ++i) {
                r.aPositions.push_back(r.pSource->GetPosition(i));
                if (r.pSource->HasTexCoordInfos(0))
                    r.aTexCoords.push_back(r.pSource->GetTexCoord(i, 0));
            }
            r.pSource->Unlock();
        }
        r.iBlending = context.GetAppliedState(GFXDeviceContext::kStateBlending);
        r.iVertexColor = context.GetAppliedState(GFXDeviceContext::kStateVertexColor);
        r.iEmissive = context.GetAppliedState(GFXDeviceContext::kStateMaterialEmissive);
        r.iStageColor = context.GetAppliedState(GFXDeviceContext::kStateStageConstantColor);
        r.oModel = context.GetModelMatrix();
        r.oProjection = context.GetProjectionMatrix();
        r.pTexture0 = context.GetStage(0).pTexture;
        r.hPositionBuffer = context.GetStream(GFXDeviceContext::kStreamPosition).hBuffer;
        r.pPositionPointer = context.GetStream(GFXDeviceContext::kStreamPosition).pPointer;
        Draws().push_back(r);
    }

    void SetUp() override
    {
        BufferFixture::SetUp();
        SetTextureCaps();
        Device() = device;
        Draws().clear();
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, Record};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.fixedFunction = 1;
        caps.textureEnvCombine = 1;
        caps.lines2D = 1;
        caps.dynamic2DBufferAppend = 1;
        caps.quads = 1;
    }
    void TearDown() override
    {
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Draws().clear();
        Device() = nullptr;
        BufferFixture::TearDown();
    }

    // A shape with no texture, crop or rotation, in one colour.
    bool Rectangle(Vector2 const &min, Vector2 const &max, bool filled, uint32_t rgba, uint8_t blend = 0)
    {
        return device->Draw2DRectangle(min, max, 0.0f, filled, GFXColor().SetR8G8B8A8(rgba), blend, nullptr,
                                       0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0);
    }

    static Vector3 Apply(Matrix44 const &m, float x, float y)
    {
        return m.TransformVector34(Vector3(x, y, 0.0f));
    }
};

} // namespace Tovarin::EngineCore::Device2DSupport
