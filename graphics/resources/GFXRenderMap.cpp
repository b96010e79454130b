/*
 * Creates and sizes the textures that a view is rendered into. The constructor makes only an empty
 * colour texture, and Load reads just the desired size, so AdjustSizeToFrameBuffer has to run
 * before there is anything to draw into. That call rebuilds the colour texture when its size
 * changes and, on devices with framebuffer objects, adds a depth texture and the object joining
 * the two. Failing to get a colour texture is an error, while failing to get depth only logs a
 * warning.
 */
#include "graphics/resources/GFXRenderMap.h"

#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Gives null when there is no kernel or no factory, so callers must test the result.
GFXTexture *RenderMapNewTexture()
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    return factory != nullptr
               ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture))
               : nullptr;
}

void RenderMapRelease(GFXTexture *&texture)
{
    if (texture != nullptr)
        texture->Release();
    // The parameter is a reference, so the caller's own pointer is cleared and a second release
    // does nothing.
    texture = nullptr;
}

// The largest power of two not above the side; 0 gives 1.
uint32_t RenderMapFloorPowerOfTwo(uint32_t side)
{
    uint32_t p = 1;
    // For 800 the loop stops at 512, since 1024 would be too large.
    while (p * 2 <= side)
        p *= 2;
    return p;
}

} // namespace

GFXRenderMap::GFXRenderMap()
{
    SetFlag(kFlagCanBeSaved, true);
    pColorTexture = RenderMapNewTexture();
}

GFXRenderMap::~GFXRenderMap()
{
    // The object was built from the textures, so it is destroyed before they are released.
    if (hRenderToTexture != 0)
        if (GFXDevice *device = Kernel::GetInstance()->GetGFXDevice())
            device->DestroyRenderToTextureObject(hRenderToTexture);
    RenderMapRelease(pColorTexture);
    RenderMapRelease(pDepthTexture);
}

bool GFXRenderMap::Create(GFXRenderMap **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate render map.");
        return false;
    }
    return true;
}

bool GFXRenderMap::AdjustSizeToFrameBuffer(uint16_t frameWidth, uint16_t frameHeight, bool)
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    if (device == nullptr)
        return false;
    // Only the frame side is rounded down. A frame width of 1280 gives 1024; a desired width of
    // 256 then wins, and a desired 300 would be used as 300.
    uint16_t const width = uint16_t(std::min<uint32_t>(RenderMapFloorPowerOfTwo(frameWidth), iDesiredWidth));
    uint16_t const height =
        uint16_t(std::min<uint32_t>(RenderMapFloorPowerOfTwo(frameHeight), iDesiredHeight));
    // Only the colour texture is compared, so a map left without depth stays that way until its
    // size changes.
    if (pColorTexture != nullptr && pColorTexture->GetWidth() == width &&
        pColorTexture->GetHeight() == height)
        return true;

    if (hRenderToTexture != 0)
        device->DestroyRenderToTextureObject(hRenderToTexture);
    hRenderToTexture = 0;
    RenderMapRelease(pColorTexture);
    pColorTexture = RenderMapNewTexture();
    if (pColorTexture == nullptr)
        return false;
    GFXDeviceCaps const &caps = device->GetCaps();
    if (!pColorTexture->CreateFromMemory(GFXTexture::Format(caps.colorFormat32),
                                         GFXTexture::kUsageRenderTarget, 0, width, height, 1, nullptr, 0, 0))
        return false;
    Log::MessageF(LogCategory::kRendering, "Resized RenderMap '%s' : %dx%d (desired : %dx%d)",
                  GetName().GetBuffer(), int(width), int(height), int(iDesiredWidth), int(iDesiredHeight));
    // Without framebuffer objects the colour texture is all that is made, and the handle stays 0.
    if (!caps.framebufferObjects)
        return true;

    RenderMapRelease(pDepthTexture);
    pDepthTexture = RenderMapNewTexture();
    if (pDepthTexture != nullptr &&
        !pDepthTexture->CreateDepth24(width, height, 1,
                                      caps.depthTextures ? GFXTexture::kUsageRenderTarget
                                                         : GFXTexture::kUsageRenderBuffer,
                                      0, GFXColor()))
        RenderMapRelease(pDepthTexture);
    // A depth texture that could not be filled was released and cleared just above, so this one
    // test covers both kinds of failure.
    if (pDepthTexture == nullptr) {
        Log::Warning(LogCategory::kRendering, "Could not create RenderMap depth texture");
        return true;
    }
    if (!device->CreateRenderToTextureObject(pColorTexture, pDepthTexture, nullptr, hRenderToTexture)) {
        // The depth texture is of use only through the object, so it goes too; the map keeps its
        // colour texture and a handle of 0.
        RenderMapRelease(pDepthTexture);
        hRenderToTexture = 0;
        Log::Warning(LogCategory::kRendering, "Could not create RenderMap RTT object");
    }
    return true;
}

bool GFXRenderMap::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kVersion))
        return false;
    // The first word is not interpreted here, only kept so that Save can write it back.
    file >> iFileWord >> iDesiredWidth >> iDesiredHeight;
    return true;
}

bool GFXRenderMap::Save(String const &path)
{
    // The same record as a pixel map's file.
    StartSave(false);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        FinishSave(false, false);
        return false;
    }
    file << iFileWord << iDesiredWidth << iDesiredHeight;
    return FinishSave(file.Close(), false);
}

} // namespace Tovarin::EngineCore
