#pragma once

#include "MesaBenchDevice.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

namespace Tovarin::EngineCore::DeviceBench {

// The kernel's device on OpenGL at 640 x 360 (Mesa; run under xvfb-run -a)
// with identity matrices, a frame begun and a white texture. bOpen is false
// when no OpenGL device could be had.
struct GLScene : MesaBenchDevice
{
    explicit GLScene(bool depthWrite) : MesaBenchDevice(640, 360, false, false), bOpen(bReady)
    {
        if (!bOpen)
            return;
        GFXTexture::CreateEmpty(&white);
        unsigned char const texel[4] = {255, 255, 255, 255};
        white->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 1, 1, 1, texel, 1, 0);
        device->BeginScene(true, true, false);
        Matrix44 identity;
        identity.SetIdentity();
        device->SetProjMatrix(identity);
        device->SetViewMatrix(identity, nullptr);
        device->SetModelMatrix(identity, nullptr);
        device->SetDepthBufferAcces(true, depthWrite);
    }
    ~GLScene()
    {
        if (white != nullptr)
            white->Release();
        if (bOpen)
            device->EndScene();
    }

    GFXTexture *white = nullptr;
    bool bOpen = false;
};

} // namespace Tovarin::EngineCore::DeviceBench
