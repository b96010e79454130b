#pragma once

// What the Direct3D back ends' frame comparisons share: a small scene of
// lit, textured and unlit meshes in lists, strips and lines drawn by the
// kernel's device, and the same frame drawn again through the OpenGL back
// end's submission into a recording context table, whose draws are the
// reference.

#include "files/ResourceFactory.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXLight.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore::FrameComparison {

// One draw as the OpenGL back end's context routines receive it.
struct GLDraw
{
    bool bIndexed;
    uint32_t iMode, iCount, iMin, iMax;
    uint8_t iIndexSize;
    GFXHandle hTexture0;
};

inline std::vector<GLDraw> &GLDraws()
{
    static std::vector<GLDraw> draws;
    return draws;
}

inline GFXHandle Texture0Of(GFXDeviceContext const &context)
{
    GFXDeviceContext::Stage const &stage = context.GetStage(0);
    return stage.pTexture != nullptr ? *stage.pTexture : 0;
}

// Draws `frame` again through the OpenGL back end's submission, on the
// context of the back end `kind` in force, and gives what the OpenGL
// context routines were asked to draw.
template <class Frame> std::vector<GLDraw> DrawThroughOpenGL(GFXDevice &device, GFXDevice::Driver kind, Frame frame)
{
    using Ctx = GFXDeviceContext;
    GLDraws().clear();
    static Ctx::BackEnd const recorder = {
        nullptr,
        nullptr,
        nullptr,
        [](Ctx &) { return true; },
        nullptr,
        [](Ctx &context, uint32_t mode, uint32_t, uint32_t count, uint8_t size, GFXHandle, uint32_t min,
           uint32_t max) { GLDraws().push_back({true, mode, count, min, max, size, Texture0Of(context)}); },
        [](Ctx &context, uint32_t mode, void const *, uint32_t count, uint8_t size, uint32_t min, uint32_t max) {
            GLDraws().push_back({true, mode, count, min, max, size, Texture0Of(context)});
        },
        [](Ctx &context, uint32_t mode, uint32_t, uint32_t count) {
            GLDraws().push_back({false, mode, count, 0, 0, 0, Texture0Of(context)});
        }};
    Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &recorder);
    Ctx::SetDriverKind(GFXDevice::kDriverOpenGL);
    device.UseDrawOfDriver(GFXDevice::kDriverOpenGL);
    frame();
    Ctx::SetDriverKind(kind);
    Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    device.UseDrawOfDriver(GFXDevice::kDriverNone);
    return GLDraws();
}

// The scene: a quad of four vertices (position, normal, one texture
// coordinate set) with six indices, a white material, a textured one and a
// grey directional light. Drawn, it gives four draws: lit indexed
// triangles, a textured strip, the same strip in wireframe and half
// transparent unlit lines.
class Scene
{
public:
    void Make(Kernel *kernel)
    {
        ASSERT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4,
                                            &quad));
        float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        quad->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < 4; ++i) {
            quad->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
            quad->SetNormal(i, 0.0f, 0.0f, 1.0f);
        }
        quad->Unlock();
        ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &indices));
        uint32_t const order[6] = {0, 1, 2, 0, 2, 3};
        indices->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < 6; ++i)
            indices->SetIndex(i, order[i]);
        indices->Unlock();

        ASSERT_TRUE(GFXMaterial::Create(&lit));
        lit->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        ASSERT_TRUE(GFXMaterial::Create(&textured));
        textured->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        Resource *resource = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
        texture = static_cast<GFXTexture *>(resource);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(texture->CreateColor32(4, 4, 1, GFXTexture::kUsageStatic, 0, GFXColor(), nullptr,
                                           GFXTexture::kFormatRGBA8, 1));
        textured->SetEffectMap0Texture(texture);

        sun.iType = GFXLight::kTypeDirectional;
        sun.vPosition = Vector3(0.0f, 0.0f, -1.0f);
        sun.oColor = GFXColor().SetR8G8B8A8(0x808080FFu);
    }

    void Release()
    {
        for (GFXMaterial *m : {lit, textured})
            if (m != nullptr)
                m->Release();
        if (texture != nullptr)
            texture->Release();
        if (indices != nullptr)
            indices->Release();
        if (quad != nullptr)
            quad->Release();
        lit = textured = nullptr;
        texture = nullptr;
        indices = nullptr;
        quad = nullptr;
    }

    // One frame of the scene.
    void Draw(GFXDevice *device)
    {
        Matrix44 identity;
        identity.SetIdentity();
        ASSERT_TRUE(device->BeginScene(true, true, false));
        device->SetProjMatrix(identity);
        device->SetViewMatrix(identity, nullptr);
        device->SetModelMatrix(identity, nullptr);
        device->SetDepthBufferAcces(true, true);
        device->SetVertexSource(quad);

        // Lit, indexed triangles.
        device->AddLight(&sun);
        device->SetMaterial(lit);
        device->SetIndexSource(indices);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
        EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
        device->RemoveAllLights();
        // Textured strip, then the same strip in wireframe.
        device->SetIndexSource(nullptr);
        device->SetMaterial(textured);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleStrip);
        EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
        EXPECT_TRUE(device->Draw(true, false, false, 1.0f, 0.0f, 1.0f));
        // Unlit lines, half transparent.
        device->SetMaterial(lit);
        device->SetPrimitiveType(GFXDevice::kPrimitiveLineList);
        EXPECT_TRUE(device->Draw(false, false, false, 0.5f, 0.0f, 1.0f));
        device->SetVertexSource(nullptr);
        EXPECT_TRUE(device->EndScene());
    }

    GFXVertexBuffer *quad = nullptr;
    GFXIndexBuffer *indices = nullptr;
    GFXMaterial *lit = nullptr;
    GFXMaterial *textured = nullptr;
    GFXTexture *texture = nullptr;
    GFXLight sun;
};

} // namespace Tovarin::EngineCore::FrameComparison
