/*
 * Starts the graphics device, shuts it down and answers simple queries about it, leaving
 * driver-specific work to the back end named by eDriver. Init logs a report of the machine, picks
 * a driver, creates the window target and then runs that driver's start-up, which ends in
 * CompleteBackEndInit. bInitialized carries the outcome: Init returns it, and Shutdown does
 * nothing while it is false. Shutdown releases what the device holds before it calls the driver's
 * own shutdown. The shutdown hook and the driver probes are shared by the whole process, not kept
 * per device.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceShutdownHook.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"

#include "files/Resource.h"
#include "foundation/Log.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/SystemUtils.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <cfloat>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Called by Shutdown before it releases anything, with the user pointer below handed back
// unchanged.
GFXDeviceShutdownHook gDeviceShutdownHook = nullptr;
void *gDeviceShutdownHookUser = nullptr;

constexpr int kDeviceLogRendering = 2;
constexpr char const *kDeviceRule = "--------------------------------------------";
constexpr uint32_t kDeviceSkinMatrixReserve = 64;

GFXDevice::DriverProbes const kSystemDriverProbes = {
    GFXDevice::IsDirect3D11Available, GFXDevice::IsDirect3D9Available, GFXDevice::ProbeHardwareOpenGL};
// DetectBestDriver asks through this pointer, so that SetDriverProbes can swap the answers without
// touching the selection order.
GFXDevice::DriverProbes const *pDeviceDriverProbes = &kSystemDriverProbes;

} // namespace

// Opens no back end: it only puts the drawing state into a neutral form, and eDriver stays
// kDriverNone until Init.
GFXDevice::GFXDevice()
{
    // Zeroed capabilities read as unsupported until they are filled in.
    memset(&oCaps, 0, sizeof(oCaps));
    CreateRandomHemisphereKernel();
    oProjection.SetIdentity();
    oView.SetIdentity();
    oModel.SetIdentity();
    memset(&oViewInverse, 0, sizeof(oViewInverse));
    memset(&oModelInverse, 0, sizeof(oModelInverse));
    for (Matrix44 &m : aShadowMatrices)
        m.SetIdentity();
    aSkinMatrices.Reserve(kDeviceSkinMatrixReserve);
    qCameraRotation.SetNeutral();
    aCameraAxes[0] = Vector3(1.0f, 0.0f, 0.0f);
    aCameraAxes[1] = Vector3(0.0f, 1.0f, 0.0f);
    aCameraAxes[2] = Vector3(0.0f, 0.0f, 1.0f);
    // No finite distance exceeds FLT_MAX, so the splits, the clip and the fade start without a
    // limit.
    for (float &d : aShadowSplitDistances)
        d = FLT_MAX;
    fShadowClipDistance = FLT_MAX;
    fShadowFadeDistance = FLT_MAX;
    oTimer.Reset();
}

GFXDevice::~GFXDevice()
{
    // Shutdown already makes the release calls that follow, so on this path they run a second time
    // and must cope with having nothing left to release.
    if (bInitialized)
        Shutdown();
    // Programs made without a back end opened through Init (tools, tests).
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    ReleaseDeviceOwnedResources();
    aSkinMatrices.RemoveAll();
    aDisplayModes.RemoveAll();
}

// ---------------------------------------------------------------------------
// Start-up

void GFXDevice::LogReport(uint16_t width, uint16_t height, uint8_t taps)
{
    Log::Message(kDeviceLogRendering, kDeviceRule);
    Log::MessageF(kDeviceLogRendering, "Engine build    : %s", SystemUtils::GetEngineBuildString());
    Log::Message(kDeviceLogRendering, kDeviceRule);
    Log::MessageF(kDeviceLogRendering, "Size of bool    : %d", int(sizeof(bool)));
    Log::MessageF(kDeviceLogRendering, "Size of float   : %d", int(sizeof(float)));
    Log::MessageF(kDeviceLogRendering, "Size of uint8   : %d", int(sizeof(uint8_t)));
    Log::MessageF(kDeviceLogRendering, "Size of uint16  : %d", int(sizeof(uint16_t)));
    Log::MessageF(kDeviceLogRendering, "Size of uint32  : %d", int(sizeof(uint32_t)));
    Log::MessageF(kDeviceLogRendering, "Size of uint64  : %d", int(sizeof(uint64_t)));
    Log::MessageF(kDeviceLogRendering, "Size of uintptr : %d", int(sizeof(uintptr_t)));
    Log::Message(kDeviceLogRendering, kDeviceRule);
    Log::MessageF(kDeviceLogRendering, "Support SSE     : %d", Math::bSupportSSE ? 1 : 0);
    // The next three lines log constants; only the SSE line above reads a detected value.
    Log::MessageF(kDeviceLogRendering, "Support VFP     : %d", 0);
    Log::MessageF(kDeviceLogRendering, "Support VFPU    : %d", 0);
    Log::MessageF(kDeviceLogRendering, "Support NEON    : %d", 0);
    Log::Message(kDeviceLogRendering, kDeviceRule);
    Log::MessageF(kDeviceLogRendering, "Primary display adapter : %s",
                  DetectPrimaryDisplayAdapter().GetBuffer());
    char const *driverInfo = SystemUtils::GetDeviceVideoDriverVersionString();
    // The version string may be null or empty; the line is then left out. Likewise, a memory size
    // of 0 is not logged.
    if (driverInfo != nullptr && driverInfo[0] != '\0')
        Log::MessageF(kDeviceLogRendering, "Primary display adapter driver infos : %s", driverInfo);
    if (uint32_t memory = SystemUtils::GetDeviceVideoMemorySize())
        Log::MessageF(kDeviceLogRendering, "Primary display adapter memory size : %dMb", int(memory));
    DisplayMode current;
    if (DetectCurrentDisplayMode(current)) {
        // Besides logging, this step sets device state: the density stays 0 when the current mode
        // cannot be read. The value is the fixed constant, not the mode's own iPixelDensity.
        iDisplayPixelDensity = kDisplayPixelDensity;
        Log::MessageF(kDeviceLogRendering, "Current display mode : %d x %d (%d ppi)", current.iWidth,
                      current.iHeight, kDisplayPixelDensity);
    }
    Log::MessageF(kDeviceLogRendering, "Desired display mode : %d x %d", width, height);
    Log::MessageF(kDeviceLogRendering, "Desired multisampling taps : %d", taps);
    // Fills the member list that GetSupportedDisplayModeCount and GetSupportedDisplayModeAt serve
    // later, so this call is needed even if nobody reads the log.
    if (DetectValidDisplayModes(aDisplayModes)) {
        Log::Message(kDeviceLogRendering, kDeviceRule);
        Log::Message(kDeviceLogRendering, "Valid display modes :");
        // The %.2d format pads the index to two digits, so mode 3 is listed as 03.
        for (uint32_t i = 0; i < aDisplayModes.GetCount(); ++i)
            Log::MessageF(kDeviceLogRendering, "%.2d) %d x %d", int(i), aDisplayModes[i].iWidth,
                          aDisplayModes[i].iHeight);
    }
}

bool GFXDevice::Init(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
                     uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
                     bool forceSoftwareGL, bool allowDirect3D11, bool forceNullDriver)
{
    // Runs before any driver is chosen, so the log describes the machine even when start-up fails
    // below.
    LogReport(width, height, taps);

    // Forcing the null driver skips every probe. eDriver must be set before the window target is
    // created, because CreateWindowRenderTarget switches on it.
    eDriver = forceNullDriver ? kDriverNull : DetectBestDriver(skipGLProbe, forceSoftwareGL, allowDirect3D11);
    if (eDriver == kDriverNone) {
        Log::Warning(kDeviceLogRendering, "Could not find a suitable 3D driver");
        return false;
    }

    // Skipping the OpenGL probe also drops multisampling from the window: the target gets 0 taps,
    // while the Init call below still receives the requested number.
    GFXRenderTarget *target = CreateWindowRenderTarget(x, y, width, height, fullscreen, visible,
                                                       skipGLProbe ? 0 : taps, window, forceSoftwareGL);
    if (target == nullptr) {
        Log::Warning(kDeviceLogRendering, "Could not create 3D window");
        return false;
    }
    // Drops the reference to an earlier target first. The new pointer is then assigned directly,
    // which counts no further reference; CompleteBackEndShutdown gives it up.
    ReplaceCountedReference(pCurrentRenderTarget, static_cast<GFXRenderTarget *>(nullptr));
    pCurrentRenderTarget = target;

    // The results of these calls are not used: success is read from bInitialized afterwards.
    switch (eDriver) {
    case kDriverNull:
        Init_NULL(x, y, width, height, fullscreen, visible, taps, fullScreenEffects, window, skipGLProbe,
                  forceSoftwareGL);
        break;
    case kDriverOpenGL:
        Init_GL(x, y, width, height, fullscreen, visible, taps, fullScreenEffects, window, skipGLProbe,
                forceSoftwareGL);
        break;
    case kDriverDirect3D9:
        Init_DX9(x, y, width, height, fullscreen, visible, taps, fullScreenEffects, window, skipGLProbe,
                 forceSoftwareGL);
        break;
    case kDriverDirect3D11:
        Init_DX11(x, y, width, height, fullscreen, visible, taps, fullScreenEffects, window, skipGLProbe,
                  forceSoftwareGL);
        break;
    default:
        // The other back ends are not part of this program.
        break;
    }

    if (bInitialized) {
        // Effect support is switched on only after start-up, once the back end has had the chance
        // to set a default target.
        if (pDefaultRenderTarget != nullptr)
            pDefaultRenderTarget->EnableFSFXSupport(fullScreenEffects);
        Log::Message(kDeviceLogRendering, "Graphic device initialized !");
    }
    return bInitialized;
}

void GFXDevice::SetDriverProbes(DriverProbes const *probes)
{
    // The table is kept by pointer, not copied, so it must outlive its use by DetectBestDriver.
    pDeviceDriverProbes = probes != nullptr ? probes : &kSystemDriverProbes;
}

// The order of the tests is the order of preference: forced software OpenGL, Direct3D 11 if
// allowed, hardware OpenGL, Direct3D 9, then OpenGL again.
GFXDevice::Driver GFXDevice::DetectBestDriver(bool skipGLProbe, bool forceSoftwareGL,
                                              bool allowDirect3D11) const
{
    if (forceSoftwareGL)
        return kDriverOpenGL;
    if (allowDirect3D11 && pDeviceDriverProbes->IsDirect3D11Available())
        return kDriverDirect3D11;
    // Outside authoring mode the OpenGL probe accepts fewer drivers, so the same machine can end
    // up on Direct3D 9 in one mode and on OpenGL in another.
    bool const strict = Kernel::GetInstance()->GetMode() != Kernel::kModeAuthoring;
    if (!skipGLProbe && pDeviceDriverProbes->ProbeHardwareOpenGL(strict))
        return kDriverOpenGL;
    if (pDeviceDriverProbes->IsDirect3D9Available())
        return kDriverDirect3D9;
    // Last resort, reached even when the OpenGL probe refused or was skipped. With skipGLProbe
    // set, Direct3D 11 not allowed and no Direct3D 9, the answer is still OpenGL; whether it opens
    // shows when the window target is created.
    return kDriverOpenGL;
}

GFXRenderTarget *GFXDevice::CreateWindowRenderTarget(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                     bool fullscreen, bool visible, uint8_t taps,
                                                     SDL_Window *window, bool forceSoftwareGL)
{
    // Relies on eDriver being chosen already. A null result makes Init give up before any back end
    // start-up runs.
    switch (eDriver) {
    case kDriverNull:
        return CreateWindowRenderTarget_NULL(x, y, width, height, fullscreen, visible, taps, window,
                                             forceSoftwareGL);
    case kDriverOpenGL:
        return CreateWindowRenderTarget_GL(x, y, width, height, fullscreen, visible, taps, window,
                                           forceSoftwareGL);
    case kDriverDirect3D9:
        return CreateWindowRenderTarget_DX9(x, y, width, height, fullscreen, visible, taps, window,
                                            forceSoftwareGL);
    case kDriverDirect3D11:
        return CreateWindowRenderTarget_DX11(x, y, width, height, fullscreen, visible, taps, window,
                                             forceSoftwareGL);
    default:
        // The Direct3D back ends are not part of this program.
        return nullptr;
    }
}

bool GFXDevice::CompleteBackEndInit()
{
    // Set before the dummy resources are made, because hardware destroys do nothing while the flag
    // is false.
    bInitialized = true;
    // The dummy texture and material come from the kernel's resource
    // factory for the kernel's device; a device used on its own starts
    // without them.
    Kernel *kernel = Kernel::GetInstance();
    if (kernel == nullptr || kernel->GetGFXDevice() != this)
        return true;
    CreateDummyTexture();
    return CreateDummyMaterial();
}

GFXRenderTarget *GFXDevice::CreateMemoryRenderTarget()
{
    // Callers must expect null on every driver other than OpenGL, the null driver included.
    return eDriver == kDriverOpenGL ? CreateMemoryRenderTarget_GL() : nullptr;
}

// ---------------------------------------------------------------------------
// Shutdown

void SetGFXDeviceShutdownHook(GFXDeviceShutdownHook hook, void *user)
{
    // There is one slot: a later call replaces the earlier hook, and null removes it.
    gDeviceShutdownHook = hook;
    gDeviceShutdownHookUser = user;
}

bool GFXDevice::CompleteBackEndShutdown(Driver kind, bool disableEffects)
{
    // Leaves no context current before the targets that own the contexts are released.
    TearDownCurrentContext_GL();
    // Both members may name the same target, and each gives up its own reference and becomes null.
    for (GFXRenderTarget **target : {&pCurrentRenderTarget, &pDefaultRenderTarget})
        if (*target != nullptr) {
            // Effect support has to go while the reference is still held, since the target may not
            // survive the next step.
            if (disableEffects)
                (*target)->EnableFSFXSupport(false);
            ReplaceCountedReference(*target, static_cast<GFXRenderTarget *>(nullptr));
        }
    // Comes after the targets are released: hardware destroys are forwarded through this table and
    // are ignored once bInitialized is false, so clearing either sooner could leave objects
    // undestroyed.
    SetHardwareBackEnd(kind, nullptr);
    // Forgets the render-to-texture and framebuffer handles, which mean nothing without the back
    // end that issued them.
    oRenderTo = RenderToState();
    pEnabledRenderToTexture = nullptr;
    bInitialized = false;
    Log::Message(kDeviceLogRendering, "Graphic device shut down...");
    return true;
}

bool GFXDevice::Shutdown()
{
    // Makes repeated calls harmless: a device that was never started, or is already shut down,
    // reports success.
    if (!bInitialized)
        return true;
    Log::Message(kDeviceLogRendering, "Graphic device shutting down...");
    // The hook runs while the back end and all device resources still exist, so it can release
    // objects that depend on them.
    if (gDeviceShutdownHook != nullptr)
        gDeviceShutdownHook(*this, gDeviceShutdownHookUser);
    // Leaves full-screen mode while the default target and its window are still there to switch.
    if (pDefaultRenderTarget != nullptr && pDefaultRenderTarget->IsFullScreen())
        SwitchToWindowed();

    ReleaseOverrideMaps();
    ReplaceCountedReference(pDefaultFont, static_cast<GFXFont *>(nullptr));
    EmptyLightLists();
    aSkinMatrices.RemoveAll(false);
    Destroy2DQuadBuffers();
    Destroy2DDiskBuffers();
    a2DGlyphList.RemoveAll();
    ReleaseDeviceOwnedResources();

    Reset();
    // Puts the default target back in force before the queries and programs are destroyed; the
    // back end's shutdown at the end releases that target.
    SetRenderTarget(pDefaultRenderTarget);
    // Occlusion queries still kept by cameras go with the context.
    DestroyOcclusionQueries(nullptr, nullptr);
    // Linked programs pair a vertex with a fragment program, so they go before their parts.
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();

    // Each back end finishes its own shutdown, and its result becomes the result of Shutdown.
    // eDriver is not reset here, so GetDriver can still name the driver afterwards.
    switch (eDriver) {
    case kDriverDirect3D11:
        return Shutdown_DX11();
    case kDriverNull:
        return Shutdown_NULL();
    case kDriverOpenGL:
        return Shutdown_GL();
    case kDriverDirect3D9:
        return Shutdown_DX9();
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Queries

bool GFXDevice::GetFullScreenState() const
{
    // Also false before Init and after shutdown, when there is no default target.
    return pDefaultRenderTarget != nullptr && pDefaultRenderTarget->IsFullScreen();
}

void *GFXDevice::GetDirect3DDevice() const
{
    // Only a Direct3D 9 context holds a device.
    GFXDeviceContext const *context = GetCurrentRenderingContext();
    // Tests the kind recorded by the context class instead of eDriver, because SetReportedDriver
    // can change eDriver without changing the back end in force. A wrong match would treat another
    // back end's context as a Direct3D 9 one.
    return GFXDeviceContext::GetDriverKind() == kDriverDirect3D9 ? GetContextDevice_DX9(context) : nullptr;
}

GFXDeviceContext *GFXDevice::GetCurrentRenderingContext() const
{
    // Follows the current target, so the answer changes with SetRenderTarget and is null when no
    // target is set.
    return pCurrentRenderTarget != nullptr ? pCurrentRenderTarget->GetCurrentContext() : nullptr;
}

uint32_t GFXDevice::GetGPUCount() const
{
    if (!bInitialized || pDefaultRenderTarget == nullptr)
        return 0;
    return pDefaultRenderTarget->GetContextCount();
}

} // namespace Tovarin::EngineCore
