/*
 * Implements the driver-independent part of a render target and the device methods that build
 * Direct3D window targets. Creation goes through NewWindowTarget_DX, which ties a target, one
 * context and the caller's window together; destruction returns them through the back end recorded
 * in iDriverKind. In between, resizing, window changes and frame copies work on the single context
 * and dispatch by driver kind. The colour-copy flag in iFSFXFlags is shared state: it says whether
 * colour copy 0 still matches the frame, and the FXAA passes depend on it being cleared after each
 * draw.
 */
#include "graphics/device/GFXRenderTarget.h"

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "platform/display/DisplaySystem.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

// Effects whose support does not depend on the effect textures.
constexpr GFXRenderTarget::FSFXType kRenderTargetBaseEffects[] = {GFXRenderTarget::kFSFXTypeLevels,
                                                                  GFXRenderTarget::kFSFXTypeSaturation};
// A new target has drawn no earlier frame, so there is nothing yet for these effects to blend
// with.
constexpr uint32_t kRenderTargetInitialFlags =
    GFXRenderTarget::kFSFXFlagMotionBlurHistoryInvalid | GFXRenderTarget::kFSFXFlagBloomHistoryInvalid;
constexpr auto kRenderTargetWindowChangePause = std::chrono::milliseconds(100);

} // namespace

GFXRenderTarget::GFXRenderTarget()
{
    // Takes the kind in force at construction; NewWindowTarget_DX and AdoptWindowTargetContext
    // overwrite it with the kind they are given.
    iDriverKind = GFXDeviceContext::GetDriverKind();
    iFSFXFlags = kRenderTargetInitialFlags;
    oFSFXPreviousViewProj.SetIdentity();
    oFSFXViewProj.SetIdentity();
    oFSFXProj.SetIdentity();
    for (FSFXType type : kRenderTargetBaseEffects)
        aFSFXSupported[type] = 1;
}

GFXRenderTarget::~GFXRenderTarget()
{
    // The effect resources go first, while the context is still there; the back end's destroy
    // routine below takes the context away.
    EnableFSFXSupport(false);
    // Whatever the device could not destroy above goes now.
    ReleaseFSFXResources();
    switch (iDriverKind) {
    case GFXDevice::kDriverNull:
        Destroy_NULL();
        break;
    case GFXDevice::kDriverOpenGL:
        Destroy_GL();
        break;
    case GFXDevice::kDriverDirect3D9:
        Destroy_DX9();
        break;
    case GFXDevice::kDriverDirect3D11:
        Destroy_DX11();
        break;
    default:
        break;
    }
}

uint16_t GFXRenderTarget::GetContextCount() const { return pSingleContext != nullptr ? 1 : iContextCount; }

// With a single context only index 0 is valid and the array is ignored. Otherwise the limit is the
// array size, 64, not iContextCount, so an unfilled slot gives null, which SetCurrentContext
// reports as failure.
GFXDeviceContext *GFXRenderTarget::GetContextAt(uint16_t index) const
{
    if (pSingleContext != nullptr)
        return index == 0 ? pSingleContext : nullptr;
    return index < kMaxContexts ? aContexts[index] : nullptr;
}

bool GFXRenderTarget::SetCurrentContext(uint16_t index, bool reset)
{
    GFXDeviceContext *context = GetContextAt(index);
    if (context == nullptr)
        return false;
    // Asking for the context that is already current succeeds at once, and reset is then ignored.
    if (context == pCurrentContext)
        return true;
    if (!GFXDeviceContext::SetCurrent(context, reset))
        return false;
    // Recorded only after the switch succeeded, so a failure leaves the previous context on
    // record.
    pCurrentContext = context;
    return true;
}

uint16_t GFXRenderTarget::GetWidth() const
{
    GFXDeviceContext const *context = pSingleContext != nullptr ? pSingleContext : pMainContext;
    return context != nullptr ? context->GetSurfaceWidth() : 0;
}

uint16_t GFXRenderTarget::GetHeight() const
{
    GFXDeviceContext const *context = pSingleContext != nullptr ? pSingleContext : pMainContext;
    return context != nullptr ? context->GetSurfaceHeight() : 0;
}

// Only stores the position, and only for a target with both a window and a single context; no
// window is moved here. The result is true either way.
bool GFXRenderTarget::Reposition(uint16_t x, uint16_t y)
{
    if (pWindow != nullptr && pSingleContext != nullptr && (x != iX || y != iY)) {
        iX = x;
        iY = y;
    }
    return true;
}

// False also means nothing to do: a 1280 by 720 target asked for 1280 by 720 returns false and
// keeps its effect resources.
bool GFXRenderTarget::Resize(uint16_t width, uint16_t height)
{
    if (pSingleContext == nullptr ||
        (pSingleContext->GetSurfaceWidth() == width && pSingleContext->GetSurfaceHeight() == height))
        return false;
    pSingleContext->SetSurfaceSize(width, height);
    if (iDriverKind == GFXDevice::kDriverDirect3D11 && !Resize_DX11(width, height))
        return false;
    // A target with a parent window draws into a window that the caller sizes, so only a window
    // without a parent is resized.
    if (pWindow != nullptr && pParentWindow == nullptr)
        Platform::DisplaySystem::ResizeWindow(pWindow, width, height);
    // Turning support off and on again drops effect resources made for the old size. This must
    // follow SetSurfaceSize, so that whatever is made next sees the new size.
    EnableFSFXSupport(false);
    EnableFSFXSupport(true);
    return true;
}

bool GFXRenderTarget::SetWindow(SDL_Window *window)
{
    if (window == pWindow || pSingleContext == nullptr)
        return true;
    // Pending work is flushed and given a moment to finish while pWindow still names the old
    // window.
    pSingleContext->Flush(true);
    std::this_thread::sleep_for(kRenderTargetWindowChangePause);
    // Must be set before the context is made current again. The static SetCurrent is called
    // directly because the member SetCurrentContext would return early, the context being current
    // already.
    pWindow = window;
    // SDL windows need no device context of their own: the back end makes
    // its context current on the window.
    GFXDeviceContext::SetCurrent(pSingleContext, true);
    return true;
}

// Dispatches on the kind in force now, not on the target's own iDriverKind as the destructor does.
// Under the null driver it returns false.
bool GFXRenderTarget::CopyToTexture(GFXTexture *texture)
{
    // Only the OpenGL and Direct3D back ends copy.
    if (GFXDeviceContext::GetDriverKind() == GFXDevice::kDriverOpenGL)
        return CopyToTexture_GL(texture);
    if (GFXDeviceContext::GetDriverKind() == GFXDevice::kDriverDirect3D9)
        return CopyToTexture_DX9(texture);
    if (GFXDeviceContext::GetDriverKind() == GFXDevice::kDriverDirect3D11)
        return CopyToTexture_DX11(texture);
    return false;
}

bool GFXRenderTarget::CopyToPixelBuffer(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                                        uint16_t height)
{
    // Only the OpenGL and Direct3D 9 back ends copy into pixel buffers.
    if (GFXDeviceContext::GetDriverKind() == GFXDevice::kDriverOpenGL)
        return CopyToPixelBuffer_GL(buffer, x, y, width, height);
    if (GFXDeviceContext::GetDriverKind() == GFXDevice::kDriverDirect3D9)
        return CopyToPixelBuffer_DX9(buffer, x, y, width, height);
    return false;
}

bool GFXRenderTarget::CopyFrameToColorCopyTexture()
{
    if (!CopyToTexture(aFSFXColorCopyTextures[0]))
        return false;
    // Set only after a successful copy; it lets later passes reuse copy 0 instead of copying the
    // frame again.
    iFSFXFlags |= kFSFXFlagColorCopyValid;
    return true;
}

// Works in two passes because FXAA finds edges from luminance: the first writes luminance into the
// frame's alpha, the second copies that result and filters it.
bool GFXRenderTarget::PerformFSAA_FXAA()
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms())
        return false;
    if (!bOffscreenInEffect && !CheckFSFXColorCopyTexture(0))
        return false;
    if (bOffscreenInEffect)
        CopyFrameToColorCopyTexture();

    // Luminance into the frame's alpha channel.
    if ((iFSFXFlags & (kFSFXFlagDrawnIntoEffectTexture | kFSFXFlagColorCopyValid)) != 0 ||
        CopyFrameToColorCopyTexture()) {
        iFSFXFlags |= kFSFXFlagColorCopyValid;
        if (device->DrawSfxBegin()) {
            device->DrawSfxLumaInAlpha(aFSFXColorCopyTextures[0]);
            device->DrawSfxEnd();
        }
        // The luminance pass has changed the frame, so copy 0 is out of date. If the first copy
        // failed the flag was clear anyway, so on both paths the FXAA pass below makes a fresh
        // copy.
        iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    }

    // FXAA over a copy of that frame.
    if ((iFSFXFlags & kFSFXFlagColorCopyValid) == 0 && !CopyFrameToColorCopyTexture())
        return false;
    iFSFXFlags |= kFSFXFlagColorCopyValid;
    if (device->DrawSfxBegin()) {
        device->DrawSfxFXAA(aFSFXColorCopyTextures[0]);
        device->DrawSfxEnd();
    }
    // The frame now holds the smoothed image while copy 0 holds the one before it, so the next
    // reader must copy again.
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

void GFXDevice::AdoptWindowTargetContext(GFXRenderTarget *target, Driver kind,
                                         GFXDeviceContext::BackEnd const *backEnd, GFXDeviceContext *context,
                                         uint16_t x, uint16_t y, bool fullscreen, bool visible,
                                         SDL_Window *parent)
{
    target->iX = x;
    target->iY = y;
    target->bFullScreen = fullscreen;
    target->bVisible = visible;
    target->pParentWindow = parent;
    target->pSingleContext = context;
    target->pCurrentContext = context;
    target->iDriverKind = kind;
    // The back end is registered before its kind is put in force.
    GFXDeviceContext::SetBackEnd(kind, backEnd);
    GFXDeviceContext::SetDriverKind(kind);
}

// The context parameter is null on every failure and is filled only at the end, so callers can
// test either it or the result. Width and height serve only the full-screen mode test; the surface
// takes its own size.
GFXRenderTarget *GFXDevice::NewWindowTarget_DX(Driver kind, GFXDeviceContext::BackEnd const *backEnd, uint16_t x,
                                               uint16_t y, uint16_t width, uint16_t height, uint16_t surfaceWidth,
                                               uint16_t surfaceHeight, bool fullscreen, bool visible,
                                               SDL_Window *window, GFXDeviceContext *&context)
{
    context = nullptr;
    GFXRenderTarget *target = nullptr;
    if (Memory::New(target) == nullptr)
        return nullptr;
    // Set before anything can fail, so that a Release on the error path runs the destroy routine
    // of this kind and not of the kind in force at construction.
    target->iDriverKind = kind;
    GFXDeviceContext *made = nullptr;
    if (Memory::New(made) == nullptr) {
        target->Release();
        return nullptr;
    }
    made->SetDevice(this);
    made->SetSurfaceSize(surfaceWidth, surfaceHeight);
    // The caller's window is also passed as the parent, which keeps Resize from changing its size.
    // From here the target holds the context, so dropping the target is enough to clean up both.
    AdoptWindowTargetContext(target, kind, backEnd, made, x, y, fullscreen, visible, window);
    // The device draws into the caller's window: the stand-ins present
    // nothing, so no window of their own is made.
    target->pWindow = window;
    if (fullscreen && !Platform::DisplaySystem::TestMode(width, height))
        return DropWindowTarget_DX(target, "Could not change display settings");
    context = made;
    return target;
}

// Returns the context the back end's setup is to work on, or null when no render target is
// current.
GFXDeviceContext *GFXDevice::BeginInit_DX()
{
    static constexpr char const *kRule = "--------------------------------------------";
    Log::Message(LogCategory::kRendering, kRule);
    Log::Message(LogCategory::kRendering, "Using Direct3D device driver");
    Log::Message(LogCategory::kRendering, kRule);
    return pCurrentRenderTarget != nullptr ? pCurrentRenderTarget->pSingleContext : nullptr;
}

bool GFXDevice::FinishInit_DX(Driver kind, GFXHardwareBackEnd const *hardware)
{
    SetHardwareBackEnd(kind, hardware);
    // Read from oCaps, which must be filled by this point.
    bUseVertexPrograms = oCaps.vertexPrograms != 0;
    bUseFragmentPrograms = oCaps.fragmentPrograms != 0;
    // The default target takes its own counted reference, so it stays alive when another target
    // becomes current.
    ReplaceCountedReference(pDefaultRenderTarget, pCurrentRenderTarget);
    return CompleteBackEndInit();
}

// Returns null so that a creation routine can warn, release and fail in one return statement.
GFXRenderTarget *GFXDevice::DropWindowTarget_DX(GFXRenderTarget *target, char const *warning)
{
    Log::Warning(LogCategory::kRendering, warning);
    target->Release();
    return nullptr;
}

void GFXRenderTarget::ShowDeviceWindow(bool visible)
{
    if (pWindow == nullptr)
        return;
    if (visible) {
        SDL_ShowWindow(pWindow);
        SDL_RaiseWindow(pWindow);
    } else {
        SDL_HideWindow(pWindow);
    }
}

void GFXRenderTarget::Destroy_DX(void (*destroyContext)(GFXDeviceContext *&context))
{
    if (pSingleContext != nullptr) {
        // Cleared before the context is destroyed, so that pCurrentContext is not left pointing at
        // it.
        if (pCurrentContext == pSingleContext)
            pCurrentContext = nullptr;
        destroyContext(pSingleContext);
    }
    // A full-screen target gives the desktop its mode and cursor back.
    if (bFullScreen && pWindow != nullptr) {
        Platform::DisplaySystem::RestoreDesktopMode(pWindow);
        SDL_ShowCursor(SDL_ENABLE);
    }
    // Forgotten, not destroyed, since the window belongs to the caller. This comes last because
    // restoring the desktop mode still needs it.
    pWindow = nullptr;
}

} // namespace Tovarin::EngineCore
