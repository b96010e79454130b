/*
 * Manages the settings, render targets and caster material behind dynamic shadows. The setters
 * only store clamped requests; SetupBestShadowingMethod refreshes the device limits through
 * CheckCapabilities, turns the requests into effective values and drops the shadow buffers when a
 * value they depend on has changed. CreateShadowBuffers then makes the buffers the current sources
 * lack, so it has to run after that step and once the sources have their map counts. The
 * soft-shadow textures follow a path of their own: they are first made at half the current
 * target's size and later matched to the blur downscale factors. The device is reached through
 * pRenderer, so without a renderer requests can be stored but no device object can be made.
 */
#include "renderer/RendererShadowManager.h"

#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "renderer/Renderer.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Lower bound for requested sizes; a request of 64 is stored as 128.
constexpr uint16_t kShadowManagerMinMapSize = 128;
// Direct3D 9 keeps shadow maps at 1024 or below, and so does any driver
// once more than one cascade shares the map size.
constexpr uint16_t kShadowManagerCappedMapSize = 1024;
// Must not exceed kMaxMapCount, because each cascade takes one slot in the per-map arrays of a
// ShadowSource.
constexpr uint8_t kShadowManagerMaxCascades = 4;
constexpr uint8_t kShadowManagerMaxBlurPasses = 8;
// The downscale factors are shift amounts, so 3 means one eighth of the target's width or height.
constexpr uint8_t kShadowManagerMaxDownScale = 3;
// The driver kinds beyond the device's own enumeration that the shadow
// rules name.
constexpr uint8_t kShadowManagerDriver3 = 3;
constexpr uint8_t kShadowManagerDriver8 = 8;
constexpr uint8_t kShadowManagerDriver9 = 9;

// Drivers whose clip-space depth runs from 0 to 1.
bool ShadowManagerZeroToOneDepth(uint8_t driver)
{
    // A driver not listed here is treated as having depth from -1 to 1, which decides the z terms
    // of the texture bias matrix in SetRenderer.
    return driver == GFXDevice::kDriverDirect3D9 || driver == GFXDevice::kDriverDirect3D11 ||
           driver == kShadowManagerDriver9;
}

GFXTexture *ShadowManagerNewTexture()
{
    // The result is null when there is no kernel or no resource factory, so the caller must test
    // it. A texture that is returned has to be given back with ShadowManagerRelease.
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    return factory != nullptr
               ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture))
               : nullptr;
}

void ShadowManagerRelease(GFXTexture *&texture)
{
    // Takes the pointer by reference and clears it, so releasing the same member twice, or one
    // that was never filled, does nothing. The cleanup paths below rely on this.
    if (texture != nullptr)
        texture->Release();
    texture = nullptr;
}

// A new texture of the given kind, or null (nothing left behind) when it
// cannot be made.
GFXTexture *ShadowManagerCreateTexture(GFXTexture::Format format, GFXTexture::Usage usage, uint32_t flags,
                                       uint16_t width, uint16_t height)
{
    GFXTexture *texture = ShadowManagerNewTexture();
    // On failure the release also sets the local pointer to null, so the return below hands out
    // null rather than a half-made texture.
    if (texture != nullptr &&
        !texture->CreateFromMemory(format, usage, flags, width, height, 1, nullptr, 1, 0xFFFFFFFFu))
        ShadowManagerRelease(texture);
    return texture;
}

} // namespace

RendererShadowManager::ShadowSource::ShadowSource()
{
    // Matrices and rotation start as all zeros, not as identity, so a source has to have its
    // matrices computed before anything is transformed with them.
    qRotation = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < kMaxMapCount; ++i) {
        for (float &e : aLightViewMatrices[i].m)
            e = 0.0f;
        aLightProjectionMatrices[i] = aLightViewMatrices[i];
        aTextureMatrices[i] = aLightViewMatrices[i];
        aTrapezoidMatrices[i] = aLightViewMatrices[i];
    }
    // Covers all 32 corners, eight for each of the four possible cascades.
    for (Vector3 &corner : aViewFrustumCorners)
        corner = Vector3(0.0f, 0.0f, 0.0f);
}

RendererShadowManager::RendererShadowManager()
{
    // Identity is only a placeholder until SetRenderer learns the driver's depth range and fills
    // in the real bias.
    oTextureBias.SetIdentity();
    aClipInput.Reserve(32);
    aClipOutput.Reserve(32);
}

// Delegates first, so the members and clip arrays are ready before SetRenderer uses them. A null
// renderer equals the initial pRenderer and makes SetRenderer return at once.
RendererShadowManager::RendererShadowManager(Renderer *renderer) : RendererShadowManager()
{
    SetRenderer(renderer);
}

RendererShadowManager::~RendererShadowManager()
{
    // These calls reach the device through pRenderer, so a renderer that is still set must be
    // alive when the manager is destroyed. The device objects go before the plain lists.
    DestroyShadowCasterMaterial();
    DestroyShadowBuffers();
    DestroySoftShadowTextures();
    aCasters.RemoveAll(true);
    aReceivers.RemoveAll(true);
    hReceiverRenderInfos.RemoveAll(true);
    aLights.RemoveAll(true);
    aSources.RemoveAll(true);
}

GFXDevice *RendererShadowManager::GetDevice() const
{
    return pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void RendererShadowManager::SetRenderer(Renderer *renderer)
{
    // Setting the same renderer again must not run the code below, which would replace a depth
    // bias chosen by the caller.
    if (renderer == pRenderer)
        return;
    pRenderer = renderer;
    if (renderer == nullptr)
        return;
    // The material does not depend on the renderer: a later switch finds it already made and keeps
    // it.
    CreateShadowCasterMaterial();
    GFXDevice *device = GetDevice();
    uint8_t const driver = device != nullptr ? uint8_t(device->GetDriver()) : 0;
    bZeroToOneDepth = ShadowManagerZeroToOneDepth(driver);
    // Clip space to texture space, without a vertical flip.
    for (float &e : oTextureBias.m)
        e = 0.0f;
    // Scales by one half and then shifts by one half, so a clip coordinate of -1 becomes 0, 0
    // becomes 0.5 and 1 becomes 1. Elements 12 to 14 hold the shift.
    oTextureBias.m[0] = 0.5f;
    oTextureBias.m[5] = 0.5f;
    oTextureBias.m[12] = 0.5f;
    oTextureBias.m[13] = 0.5f;
    oTextureBias.m[15] = 1.0f;
    // Depth that already runs from 0 to 1 passes through unchanged. Otherwise it is mapped like x
    // and y, so that a depth of -0.5 becomes 0.25.
    oTextureBias.m[10] = bZeroToOneDepth ? 1.0f : 0.5f;
    oTextureBias.m[14] = bZeroToOneDepth ? 0.0f : 0.5f;
    // Replaces any bias set earlier, so a custom SetShadowDepthBias has to come after SetRenderer.
    if (device != nullptr)
        fDepthBias = device->GetCaps().shadowDepthBias;
}

void RendererShadowManager::Enable(bool enable)
{
    if (enable == bEnabled)
        return;
    bEnabled = enable;
    if (enable)
        return;
    // Only the real change from on to off gets here. The soft-shadow textures are left alone; the
    // shadow buffers come back through CreateShadowBuffers once shadows are on again.
    aCasters.RemoveAll(false);
    aReceivers.RemoveAll(false);
    aLights.RemoveAll(false);
    DestroyShadowBuffers();
}

void RendererShadowManager::SetShadowMapSize(unsigned short size)
{
    GFXDevice *device = GetDevice();
    // Only the lower bound and the Direct3D 9 cap are applied here. The device's maximum texture
    // size and the cap for several cascades are applied in SetupBestShadowingMethod, so a size may
    // be requested before a device exists.
    size = std::max(size, kShadowManagerMinMapSize);
    if (device != nullptr && device->GetDriver() == GFXDevice::kDriverDirect3D9)
        size = std::min(size, kShadowManagerCappedMapSize);
    iRequestedMapSize = size;
}

void RendererShadowManager::SetShadowCascadeCount(unsigned short count)
{
    GFXDevice *device = GetDevice();
    uint8_t const driver = device != nullptr ? uint8_t(device->GetDriver()) : 0;
    bool const four = driver == GFXDevice::kDriverOpenGL || driver == GFXDevice::kDriverDirect3D11 ||
                      driver == kShadowManagerDriver8;
    unsigned short const limit = four ? kShadowManagerMaxCascades : 2;
    // The clamp is done on the wide type before narrowing: 256 becomes the limit, whereas casting
    // first would turn it into 0. A count of 0 becomes 1. The device may lower the value further
    // through iMaxCascadeCount.
    iRequestedCascadeCount = uint8_t(std::min<unsigned short>(std::max<unsigned short>(count, 1), limit));
}

void RendererShadowManager::SetShadowPCFSampleCount(unsigned short count)
{
    // Rounds down to a supported count: 3 gives 0, 7 gives 4 and 20 gives 8.
    iRequestedPCFSampleCount = count >= 8 ? 8 : (count >= 4 ? 4 : 0);
}

void RendererShadowManager::SetShadowScreenSpaceBlurPassCount(unsigned char count)
{
    // Zero passes is a valid request; only values above 8 are cut.
    iRequestedBlurPassCount = std::min(count, kShadowManagerMaxBlurPasses);
}

void RendererShadowManager::SetShadowScreenSpaceBlurBufferDownScaleU(unsigned char factor)
{
    // Stored as a shift, not a divisor: 1 halves the blur buffer's width and 2 quarters it.
    iRequestedBlurDownScaleU = std::min(factor, kShadowManagerMaxDownScale);
}

void RendererShadowManager::SetShadowScreenSpaceBlurBufferDownScaleV(unsigned char factor)
{
    iRequestedBlurDownScaleV = std::min(factor, kShadowManagerMaxDownScale);
}

void RendererShadowManager::Reset()
{
    aLights.RemoveAll(false);
    aCasters.RemoveAll(false);
    aReceivers.RemoveAll(false);
    hReceiverRenderInfos.RemoveAll(false);
    // Only the count goes back to zero. The entries of aSources stay in the array, so code must go
    // by iSourceCount and not by the array's own count.
    iSourceCount = 0;
}

// ---------------------------------------------------------------------------
// Capabilities and the effective settings

bool RendererShadowManager::CheckCapabilities()
{
    GFXDevice *device = GetDevice();
    // The support flags are cleared, but the cascade and PCF limits keep their last values. The
    // false result stops SetupBestShadowingMethod before it uses them.
    if (device == nullptr || !device->IsInitialized()) {
        bSupportDepthShadows = false;
        bSupportSoftShadows = false;
        return false;
    }
    GFXDeviceCaps const &caps = device->GetCaps();
    uint8_t const driver = uint8_t(device->GetDriver());
    bool const renderToTexture = caps.framebufferObjects != 0;
    bool const shadowMaps = caps.shadowCompare != 0;
    bSupportDepthShadows = renderToTexture && shadowMaps;
    // The blur textures take a fraction of the target's size, such as 960x540 for a 1920x1080
    // target, which is rarely a power of two. Hence the need for either rectangle or
    // non-power-of-two textures.
    bSupportSoftShadows = renderToTexture && (caps.rectangleTextures != 0 || caps.npotTextures != 0) &&
                          shadowMaps && caps.depthTextures != 0 && device->UseVertexPrograms() &&
                          device->UseFragmentPrograms() &&
                          (driver == GFXDevice::kDriverOpenGL || driver == GFXDevice::kDriverDirect3D9 ||
                           driver == GFXDevice::kDriverDirect3D11 || driver == kShadowManagerDriver8);
    bool const pcf = driver == GFXDevice::kDriverOpenGL || driver == kShadowManagerDriver3 ||
                     driver == GFXDevice::kDriverDirect3D9 || driver == GFXDevice::kDriverDirect3D11 ||
                     driver == kShadowManagerDriver8 || driver == kShadowManagerDriver9;
    iMaxPCFSampleCount = pcf ? 8 : 0;
    bool const cascades = driver == GFXDevice::kDriverOpenGL || driver == kShadowManagerDriver8 ||
                          (driver == GFXDevice::kDriverDirect3D11 && caps.depthTextures != 0);
    // One cascade is the floor, so a request for 2 on a driver outside this list ends up as 1 in
    // effect.
    iMaxCascadeCount = cascades ? kShadowManagerMaxCascades : 1;
    return true;
}

bool RendererShadowManager::SetupBestShadowingMethod()
{
    // Must come first: the support flags and limits it refreshes decide every choice below. On
    // failure the effective settings stay as they were.
    if (!CheckCapabilities())
        return false;
    GFXDevice *device = GetDevice();
    bool softChanged = false;
    bool rebuild = false;

    // Soft shadows take effect only when both requested and supported, and losing either one
    // switches them off. The flag softChanged records a real switch, so the textures are set up or
    // freed just once for it.
    if (!bSoftShadows && bSupportSoftShadows && bSoftShadowsRequested) {
        Log::Message(LogCategory::kRendering, "Switching to soft shadows");
        bSoftShadows = true;
        softChanged = true;
    } else if (bSoftShadows && (!bSupportSoftShadows || !bSoftShadowsRequested)) {
        Log::Message(LogCategory::kRendering, "Switching to hard shadows");
        bSoftShadows = false;
        softChanged = true;
    }

    // The factors matter only to the blur textures, so a change made while soft shadows are off
    // waits until they are on. AdjustSoftShadowTextureSize then applies the new size.
    if (bSoftShadows &&
        (iBlurDownScaleU != iRequestedBlurDownScaleU || iBlurDownScaleV != iRequestedBlurDownScaleV)) {
        uint8_t const u = std::min(iRequestedBlurDownScaleU, kShadowManagerMaxDownScale);
        uint8_t const v = std::min(iRequestedBlurDownScaleV, kShadowManagerMaxDownScale);
        if (u != iBlurDownScaleU || v != iBlurDownScaleV) {
            Log::MessageF(LogCategory::kRendering, "Switching to %d-%d shadow blur downscale factors", int(u),
                          int(v));
            iBlurDownScaleU = u;
            iBlurDownScaleV = v;
            rebuild = true;
        }
    }

    if (iMapSize != iRequestedMapSize) {
        // With several cascades requested the cap is 1024, otherwise the device's own limit
        // applies. A request of 2048 with three cascades gives 1024.
        uint32_t const limit =
            iRequestedCascadeCount > 1 ? kShadowManagerCappedMapSize : device->GetCaps().maxTextureSize;
        uint16_t const size = uint16_t(std::min<uint32_t>(iRequestedMapSize, limit));
        // A capped request differs from the effective size on every call. Without this second
        // test, 2048 capped to 1024 would log and rebuild the buffers each frame.
        if (size != iMapSize) {
            Log::MessageF(LogCategory::kRendering, "Switching to %dx%d shadow buffers", int(size), int(size));
            iMapSize = size;
            rebuild = true;
        }
    }

    if (iCascadeCount != iRequestedCascadeCount) {
        // The effective count starts at 0 and both operands are at least 1, so the first
        // successful call sets it. A request of 3 with a limit of 1 gives 1, and later calls then
        // find no change.
        uint8_t const count = std::min(iRequestedCascadeCount, iMaxCascadeCount);
        if (count != iCascadeCount) {
            Log::MessageF(LogCategory::kRendering, "Switching to %d shadow cascades", int(count));
            iCascadeCount = count;
            rebuild = true;
        }
    }

    // No rebuild is needed here, since neither the size nor the format of a shadow buffer depends
    // on the sample count.
    if (iPCFSampleCount != iRequestedPCFSampleCount) {
        uint8_t const count = std::min(iRequestedPCFSampleCount, iMaxPCFSampleCount);
        if (count != iPCFSampleCount) {
            Log::MessageF(LogCategory::kRendering, "Switching to PCF%d shadows", int(count));
            iPCFSampleCount = count;
        }
    }

    // Copied without a device check; the setter's clamp to 8 is the only limit.
    iBlurPassCount = iRequestedBlurPassCount;

    // The buffers are not remade here. CreateShadowBuffers must run before the next shadow map is
    // drawn, because buffer indices stored in the sources now point at nothing.
    if (rebuild)
        DestroyShadowBuffers();
    // A switch reports the result of its texture work. If creation fails, bSoftShadows stays set,
    // so the next call sees no switch and tries again through the check below.
    if (softChanged)
        return SetupSoftShadowTextures();
    // Soft shadows start in effect, so the first frame changes nothing:
    // their textures are made then too, not only on a switch (else every
    // first frame would lose soft shadows for want of them). When they
    // cannot be made the frame falls back to hard shadows and the next one
    // tries again.
    if (bSoftShadows &&
        (pSoftTextureA == nullptr || pSoftTextureB == nullptr || pSoftDepthTexture == nullptr))
        SetupSoftShadowTextures();
    return true;
}

// ---------------------------------------------------------------------------
// Shadow buffers

bool RendererShadowManager::CreateShadowBuffers()
{
    // Buffers are shared by map index, not owned by a source: one source with three maps and
    // another with one need three buffers in total, and both use buffer 0. Drawing a source's map
    // therefore overwrites what an earlier source left there.
    for (uint32_t s = 0; s < iSourceCount; ++s) {
        ShadowSource &source = aSources[s];
        for (uint32_t map = 0; map < source.iMapCount && map < kMaxMapCount; ++map) {
            source.aBufferIndices[map] = int32_t(map);
            // Maps are visited from 0 upwards, so when a buffer is missing its index equals the
            // current count, and the one appended by CreateShadowBuffer lands exactly at that
            // index.
            if (map < aBuffers.GetCount())
                continue;
            if (!CreateShadowBuffer()) {
                // A failed CreateShadowBuffer can leave an empty entry at the end of the array.
                // Clearing everything keeps a later call from counting that entry as a usable
                // buffer.
                DestroyShadowBuffers();
                return false;
            }
        }
    }
    return true;
}

bool RendererShadowManager::CreateShadowBuffer()
{
    GFXDevice *device = GetDevice();
    // The entry is added before the device is checked and is not removed on the failures below;
    // the caller has to clean it up, as CreateShadowBuffers does.
    if (aBuffers.AddEmpty(1, true) == Array<ShadowBuffer>::kInvalidIndex)
        return false;
    if (device == nullptr || !device->GetCaps().framebufferObjects)
        return false;
    ShadowBuffer &buffer = aBuffers.GetLast();
    GFXDeviceCaps const &caps = device->GetCaps();
    uint16_t const size = iMapSize;
    // Preferred path: a single depth texture is rendered into and sampled later, so no colour
    // texture is needed.
    if (caps.depthTextures) {
        buffer.pDepthTexture = ShadowManagerCreateTexture(GFXTexture::kFormatDepth16,
                                                          GFXTexture::kUsageRenderTarget, 2, size, size);
        if (buffer.pDepthTexture == nullptr ||
            !device->CreateRenderToTextureObject(nullptr, buffer.pDepthTexture, nullptr,
                                                 buffer.hRenderToTexture)) {
            // Clearing the members leaves the entry empty, so a later DestroyShadowBuffer finds
            // nothing to release a second time.
            ShadowManagerRelease(buffer.pDepthTexture);
            buffer.hRenderToTexture = 0;
            return false;
        }
        Log::MessageF(LogCategory::kRendering, "Created depth shadow texture : %dx%d", int(size), int(size));
        return true;
    }
    // Without depth textures the caster's fragment program has to pack the depth into the colour
    // texture, so this path is closed without fragment programs.
    if (!device->UseFragmentPrograms())
        return false;
    buffer.pColorTexture = ShadowManagerCreateTexture(GFXTexture::Format(caps.colorFormat32),
                                                      GFXTexture::kUsageRenderTarget, 0, size, size);
    // Here the depth attachment is a render buffer; the values the receivers read come from the
    // colour texture.
    buffer.pDepthTexture =
        ShadowManagerCreateTexture(GFXTexture::kFormatDepth16, GFXTexture::kUsageRenderBuffer, 0, size, size);
    if (buffer.pColorTexture == nullptr || buffer.pDepthTexture == nullptr ||
        !device->CreateRenderToTextureObject(buffer.pColorTexture, buffer.pDepthTexture, nullptr,
                                             buffer.hRenderToTexture)) {
        // Either texture may have been made while the other failed, so both are released; a null
        // one is skipped.
        ShadowManagerRelease(buffer.pColorTexture);
        ShadowManagerRelease(buffer.pDepthTexture);
        buffer.hRenderToTexture = 0;
        return false;
    }
    Log::MessageF(LogCategory::kRendering, "Created packed depth shadow texture : %dx%d", int(size),
                  int(size));
    return true;
}

bool RendererShadowManager::DestroyShadowBuffer(uint32_t index)
{
    if (index >= aBuffers.GetCount())
        return false;
    ShadowBuffer &buffer = aBuffers[index];
    ShadowManagerRelease(buffer.pColorTexture);
    ShadowManagerRelease(buffer.pDepthTexture);
    if (buffer.hRenderToTexture != 0) {
        GFXDevice *device = GetDevice();
        // If the device is gone or not initialized, the handle is simply dropped, as there is
        // nothing left to ask for its destruction.
        if (device != nullptr && device->IsInitialized())
            device->DestroyRenderToTextureObject(buffer.hRenderToTexture);
        buffer.hRenderToTexture = 0;
    }
    // Comes last, because the reference taken above refers to this entry and must not be used once
    // it is removed.
    aBuffers.RemoveAt(index, 1);
    return true;
}

bool RendererShadowManager::DestroyShadowBuffers()
{
    // Removes from the back, so the remaining buffers keep their indices, and the index passed is
    // valid as long as the array is not empty.
    while (!aBuffers.IsEmpty())
        DestroyShadowBuffer(aBuffers.GetCount() - 1);
    return true;
}

// ---------------------------------------------------------------------------
// Caster material

bool RendererShadowManager::CreateShadowCasterMaterial()
{
    // Made once and then kept, so repeated calls just report that it exists. If no factory was
    // available, a later call can try again.
    if (pCasterMaterial == nullptr) {
        Kernel *kernel = Kernel::GetInstance();
        ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
        if (factory != nullptr)
            pCasterMaterial =
                static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial));
        if (pCasterMaterial != nullptr) {
            // Opaque black: the low byte, 255, is the alpha and the colour bytes are zero.
            GFXColor const black = GFXColor().SetR8G8B8A8(0x000000FFu);
            pCasterMaterial->SetEmissive(black);
            pCasterMaterial->SetAmbient(black);
            pCasterMaterial->SetDiffuse(black);
            pCasterMaterial->SetSpecular(black);
            pCasterMaterial->SetUseDepthWrite(true);
            pCasterMaterial->SetOpacity(1.0f);
            pCasterMaterial->SetUseFog(false);
        }
    }
    return pCasterMaterial != nullptr;
}

bool RendererShadowManager::DestroyShadowCasterMaterial()
{
    // Gives up the reference obtained in CreateShadowCasterMaterial; clearing the pointer lets
    // that method make a new material.
    if (pCasterMaterial != nullptr)
        pCasterMaterial->Release();
    pCasterMaterial = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// Soft-shadow textures

bool RendererShadowManager::SetupSoftShadowTextures()
{
    // A partial set counts as both missing and present, so it is rebuilt when soft shadows are on
    // and freed when they are off. A complete set with soft shadows on is left untouched, whatever
    // its size.
    bool const missing = pSoftTextureA == nullptr || pSoftTextureB == nullptr || pSoftDepthTexture == nullptr;
    bool const present = pSoftTextureA != nullptr || pSoftTextureB != nullptr || pSoftDepthTexture != nullptr;
    if (bSoftShadows && missing)
        return CreateSoftShadowTextures();
    if (!bSoftShadows && present)
        return DestroySoftShadowTextures();
    return true;
}

bool RendererShadowManager::CreateSoftShadowTextures()
{
    GFXDevice *device = GetDevice();
    GFXRenderTarget *target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    if (!bSoftShadows || target == nullptr)
        return false;
    GFXDeviceCaps const &caps = device->GetCaps();
    // This returns true without making textures, so a caller must test the pointers and not rely
    // on the result alone.
    if (!caps.framebufferObjects || !caps.shadowCompare)
        return true;
    // Half size matches a downscale factor of 1 on both axes: a 1920x1080 target gives 960x540.
    // Other factors are applied in AdjustSoftShadowTextureSize.
    uint16_t const width = uint16_t(target->GetWidth() / 2);
    uint16_t const height = uint16_t(target->GetHeight() / 2);
    if (!MakeSoftShadowTextures(width, height))
        return false;
    Log::MessageF(LogCategory::kRendering, "Created Soft Shadow Textures : %dx%d", int(width), int(height));
    return true;
}

bool RendererShadowManager::AdjustSoftShadowTextureSize()
{
    // Only resizes a complete set; creating the first one is the job of SetupSoftShadowTextures.
    if (pSoftTextureA == nullptr || pSoftTextureB == nullptr || pSoftDepthTexture == nullptr)
        return false;
    GFXDevice *device = GetDevice();
    GFXRenderTarget *target = device != nullptr ? device->GetDefaultRenderTarget() : nullptr;
    if (target == nullptr)
        return false;
    // Each factor is a shift: 1920x1080 with factors 1 and 2 gives 960x270. The size is taken from
    // the default render target, while the first creation uses the current one.
    uint16_t const width = uint16_t(target->GetWidth() >> iBlurDownScaleU);
    uint16_t const height = uint16_t(target->GetHeight() >> iBlurDownScaleV);
    // Checking texture A is enough, because MakeSoftShadowTextures gives all three textures the
    // same size.
    if (pSoftTextureA->GetWidth() == width && pSoftTextureA->GetHeight() == height)
        return true;
    if (!MakeSoftShadowTextures(width, height))
        return false;
    Log::MessageF(LogCategory::kRendering, "Adjusted Soft Shadow Textures : %dx%d", int(width), int(height));
    return true;
}

bool RendererShadowManager::MakeSoftShadowTextures(uint16_t width, uint16_t height)
{
    // The old set is freed first, so after a failure not even the previous textures remain. The
    // device must exist here; both callers have already obtained a render target from it.
    DestroySoftShadowTextures();
    GFXDevice *device = GetDevice();
    GFXTexture::Format const color = GFXTexture::Format(device->GetCaps().colorFormat32);
    pSoftTextureA = ShadowManagerCreateTexture(color, GFXTexture::kUsageRenderTarget, 0, width, height);
    pSoftTextureB = ShadowManagerCreateTexture(color, GFXTexture::kUsageRenderTarget, 0, width, height);
    pSoftDepthTexture = ShadowManagerCreateTexture(GFXTexture::kFormatDepth24, GFXTexture::kUsageRenderBuffer,
                                                   0, width, height);
    // Both blur targets share one depth buffer, which is why A, B and the depth texture must have
    // equal sizes. The tests run in order, so no render-to-texture object is requested with a null
    // texture.
    if (pSoftTextureA == nullptr || pSoftTextureB == nullptr || pSoftDepthTexture == nullptr ||
        !device->CreateRenderToTextureObject(pSoftTextureA, pSoftDepthTexture, nullptr,
                                             hSoftRenderToTextureA) ||
        !device->CreateRenderToTextureObject(pSoftTextureB, pSoftDepthTexture, nullptr,
                                             hSoftRenderToTextureB)) {
        DestroySoftShadowTextures();
        return false;
    }
    return true;
}

bool RendererShadowManager::DestroySoftShadowTextures()
{
    GFXDevice *device = GetDevice();
    // Loops over the addresses of the handles so that clearing them changes the members
    // themselves. The render-to-texture objects go before the textures attached to them, and zero
    // handles are skipped, which lets this clean up a partly built set.
    for (GFXHandle *handle : {&hSoftRenderToTextureA, &hSoftRenderToTextureB}) {
        if (*handle != 0 && device != nullptr && device->IsInitialized())
            device->DestroyRenderToTextureObject(*handle);
        *handle = 0;
    }
    ShadowManagerRelease(pSoftTextureA);
    ShadowManagerRelease(pSoftTextureB);
    ShadowManagerRelease(pSoftDepthTexture);
    return true;
}

} // namespace Tovarin::EngineCore
