/*
 * Runs the Direct3D 9 side of the device: it loads the libraries, creates and frees contexts,
 * reports capabilities, presents frames, recovers a lost device and copies the frame into textures
 * or pixel buffers. Creating a window target fills numbered words of the context with the Direct3D
 * object, the device and the present parameters, and the other routines reach them through typed
 * getters. Library entry points live in one shared table that must be loaded before a device can
 * be made. Whenever a device is created, reset or released, the record of applied states is
 * forgotten, since it describes a device state that no longer holds.
 */
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace Tovarin::EngineCore {

namespace D3D = Platform::D3D9;

namespace {

constexpr char const *kDeviceDX9Rule = "--------------------------------------------";
// Back-end words of a Direct3D 9 context.
constexpr uint32_t kDeviceDX9WordDirect3D = 0;
// The words hold pointers stored as integers. DeviceDX9DestroyContext must cover each word that
// owns something, so a new one needs an entry there as well.
constexpr uint32_t kDeviceDX9WordDevice = 1;
// This word is a plain allocation, not a Direct3D object, so it is deleted instead of released.
constexpr uint32_t kDeviceDX9WordParameters = 2;
constexpr uint32_t kDeviceDX9WordSwapChain = 3;
constexpr uint32_t kDeviceDX9WordBackBuffer = 4;
constexpr uint32_t kDeviceDX9WordDepthSurface = 5;

// Bounds of the search for the utility library, both included, tried from the newest down.
constexpr uint32_t kDeviceDX9NewestUtility = 64;
constexpr uint32_t kDeviceDX9OldestUtility = 24;
constexpr uint32_t kDeviceDX9MaxUnits = 8;
constexpr uint32_t kDeviceDX9VertexAttributes = 16;
constexpr uint32_t kDeviceDX9FragmentParameters = 256;
constexpr uint32_t kDeviceDX9ApiVersion = 90;
constexpr uint32_t kDeviceDX9ColorFormat24 = 6;
constexpr uint32_t kDeviceDX9ColorFormat32 = 5;
// Slows the frame loop while the device is lost, when presenting fails at once and the loop would
// otherwise spin.
constexpr auto kDeviceDX9LostPause = std::chrono::milliseconds(100);

// Creation flag sets in the order they are tried, with their log lines.
struct DeviceDX9Creation
{
    uint32_t iFlags;
    char const *sMessage;
};
// The first flag set that works ends the search, so the order is the preference: hardware vertex
// processing, then mixed, then software. The message stands beside its flags because it is logged
// on success.
constexpr DeviceDX9Creation kDeviceDX9Creations[] = {
    {D3D::kCreateHardwareVertexProcessing | D3D::kCreatePureDevice | D3D::kCreateFPUPreserve,
     "Created a pure hardware D3D device"},
    {D3D::kCreateMixedVertexProcessing | D3D::kCreateFPUPreserve, "Created a mixed D3D device"},
    {D3D::kCreateSoftwareVertexProcessing | D3D::kCreateFPUPreserve, "Created a software D3D device"},
};

// Reports false both when the context has no device and when Direct3D refuses to end the scene.
bool DeviceDX9EndScene(GFXDeviceContext &context)
{
    D3D::Device *device = GetContextDevice_DX9(&context);
    return device != nullptr && device->EndScene() == D3D::kOK;
}

// Matched by position with the members of GFXDeviceContext::BackEnd. The fifth entry is left null.
GFXDeviceContext::BackEnd const kDeviceDX9BackEnd = {
    MakeCurrent_DX, FlushStates_DX9,         Clear_DX9,       DeviceDX9EndScene,
    nullptr,        DrawIndexedHardware_DX9, DrawIndexed_DX9, DrawArrays_DX9};

// Frees a context made by this back end: its device objects and present
// parameters, then the record.
void DeviceDX9DestroyContext(GFXDeviceContext *&context)
{
    if (context == nullptr)
        return;
    // The current-context record is cleared first, so it does not point at freed memory
    // afterwards.
    if (GFXDeviceContext::GetCurrent() == context)
        GFXDeviceContext::RecordCurrent(nullptr);
    // The order runs from dependents to owners: surfaces and swap chain, then the device, then the
    // Direct3D object that made it.
    for (uint32_t word : {kDeviceDX9WordSwapChain, kDeviceDX9WordBackBuffer, kDeviceDX9WordDepthSurface,
                          kDeviceDX9WordDevice, kDeviceDX9WordDirect3D})
        context->ReleaseBackEndObject<D3D::Object>(word);
    // What the released device was given means nothing to the next one,
    // which may even be made at its address.
    ForgetAppliedStates_DX9();
    auto *parameters = GFXDeviceContext::GetBackEndObject<D3D::PresentParameters>(context, kDeviceDX9WordParameters);
    Memory::Delete(parameters);
    // The word would otherwise keep the address of the deleted parameters until the context itself
    // is gone.
    context->SetBackEndWord(kDeviceDX9WordParameters, 0);
    Memory::Delete(context);
    context = nullptr;
}

void DeviceDX9LogFlag(char const *format, uint8_t flag)
{
    Log::MessageF(LogCategory::kRendering, format, flag ? "Yes" : "No");
}

// Fills surfaceBits in the order red, green, blue, alpha, depth, stencil. A format missing from
// the tables leaves its entries as they were, which is zero when called from ReportD3D9Device.
void DeviceDX9SurfaceBits(GFXDeviceCaps &caps, uint32_t colorFormat, uint32_t depthFormat)
{
    struct Bits
    {
        uint32_t eFormat;
        uint8_t aBits[4];
    };
    // The bits are listed as red, green, blue, alpha whatever the memory order of the format, so
    // kFormatR5G6B5 gives 5, 6, 5, 0.
    static constexpr Bits kColor[] = {
        {D3D::kFormatA8R8G8B8, {8, 8, 8, 8}}, {D3D::kFormatA8B8G8R8, {8, 8, 8, 8}},
        {D3D::kFormatX8R8G8B8, {8, 8, 8, 0}}, {D3D::kFormatX8B8G8R8, {8, 8, 8, 0}},
        {D3D::kFormatR5G6B5, {5, 6, 5, 0}},   {D3D::kFormatX1R5G5B5, {5, 5, 5, 0}},
        {D3D::kFormatA1R5G5B5, {5, 5, 5, 1}},
    };
    // Just the first two numbers, depth and stencil, are copied for these; the zeros fill the
    // shared struct.
    static constexpr Bits kDepth[] = {
        {D3D::kFormatD24S8, {24, 8, 0, 0}}, {D3D::kFormatD24X8, {24, 0, 0, 0}}, {D3D::kFormatD16, {16, 0, 0, 0}}};
    for (Bits const &b : kColor)
        if (b.eFormat == colorFormat)
            std::memcpy(caps.surfaceBits, b.aBits, 4);
    for (Bits const &b : kDepth)
        if (b.eFormat == depthFormat)
            std::memcpy(caps.surfaceBits + 4, b.aBits, 2);
}

} // namespace

D3D::Direct3D *GetContextDirect3D_DX9(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<D3D::Direct3D>(context, kDeviceDX9WordDirect3D);
}

// The pointer is lent without a new reference and lives as long as the context. Callers check for
// null, which is how they notice a context without a device.
D3D::Device *GetContextDevice_DX9(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<D3D::Device>(context, kDeviceDX9WordDevice);
}

D3D::PresentParameters *GetContextPresentParameters_DX9(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<D3D::PresentParameters>(context, kDeviceDX9WordParameters);
}

// ---------------------------------------------------------------------------
// Libraries

D3D9EntryPoints &GetEntryPoints_DX9()
{
    // One table for the whole program, created empty on first use. LoadDirect3D9 writes its
    // creation entry and LoadD3DX9 the rest.
    static D3D9EntryPoints entries;
    return entries;
}

// Finds the core library and its creation function. Failure is reported by the return value and
// leaves the creation entry null, which CreateWindowRenderTarget_DX9 tests.
bool LoadDirect3D9()
{
    D3D9EntryPoints &entries = GetEntryPoints_DX9();
    // Cleared before the attempt, so a failed reload does not leave an older pointer looking
    // usable.
    entries.Direct3DCreate9 = nullptr;
    void const *library = D3D::OpenLibrary("d3d9.dll");
    if (library == nullptr) {
        Log::Warning(LogCategory::kRendering, "DirectX 9 may not be installed (d3d9.dll not found)");
        return false;
    }
    entries.Direct3DCreate9 =
        reinterpret_cast<D3D::CreateFunction>(D3D::LookUpEntryPoint(library, "Direct3DCreate9"));
    return entries.Direct3DCreate9 != nullptr;
}

// Finds the newest utility library and takes five functions from it. The result is complete or
// empty: if one function is missing, none is kept, so callers do not meet a half-filled table.
bool LoadD3DX9()
{
    D3D9EntryPoints &entries = GetEntryPoints_DX9();
    // The creation function comes from the other library and is carried across both resets of the
    // table.
    D3D::CreateFunction const create = entries.Direct3DCreate9;
    entries = D3D9EntryPoints();
    entries.Direct3DCreate9 = create;
    void const *library = nullptr;
    uint32_t version = kDeviceDX9NewestUtility;
    // The step down still runs after the round that finds a library. If version 43 opens, the loop
    // ends with 42, and the code after it adds 1 to get 43 back.
    for (; version >= kDeviceDX9OldestUtility && library == nullptr; --version) {
        char name[32];
        std::snprintf(name, sizeof(name), "d3dx9_%u.dll", version);
        library = D3D::OpenLibrary(name);
    }
    if (library == nullptr) {
        Log::Warning(LogCategory::kRendering, "DirectX9 utilities may not be installed (d3dx9_??.dll not found)");
        return false;
    }
    entries.AssembleShader = reinterpret_cast<D3D::AssembleShaderFunction>(
        D3D::LookUpEntryPoint(library, "D3DXAssembleShader"));
    entries.CompileShader =
        reinterpret_cast<D3D::CompileShaderFunction>(D3D::LookUpEntryPoint(library, "D3DXCompileShader"));
    entries.GetVertexShaderProfile = reinterpret_cast<D3D::GetShaderProfileFunction>(
        D3D::LookUpEntryPoint(library, "D3DXGetVertexShaderProfile"));
    entries.GetPixelShaderProfile = reinterpret_cast<D3D::GetShaderProfileFunction>(
        D3D::LookUpEntryPoint(library, "D3DXGetPixelShaderProfile"));
    entries.CreateBuffer =
        reinterpret_cast<D3D::CreateBufferFunction>(D3D::LookUpEntryPoint(library, "D3DXCreateBuffer"));
    if (entries.AssembleShader == nullptr || entries.CompileShader == nullptr ||
        entries.GetVertexShaderProfile == nullptr || entries.GetPixelShaderProfile == nullptr ||
        entries.CreateBuffer == nullptr) {
        // Undoes the partial fill. The search does not go on to an older version after this.
        entries = D3D9EntryPoints();
        entries.Direct3DCreate9 = create;
        return false;
    }
    // The loop stepped once past the version found.
    entries.iUtilityVersion = version + 1;
    return true;
}

// Answers whether Direct3D 9 can be used without creating a device. It keeps its own local
// pointers, so the shared entry table is not changed by the probe.
bool GFXDevice::IsDirect3D9Available()
{
    void const *library = D3D::OpenLibrary("d3d9.dll");
    if (library == nullptr) {
        Log::Warning(LogCategory::kRendering, "DirectX 9 may not be installed (d3d9.dll not found)");
        return false;
    }
    auto create = reinterpret_cast<D3D::CreateFunction>(D3D::LookUpEntryPoint(library, "Direct3DCreate9"));
    if (create == nullptr)
        return false;
    D3D::Direct3D *direct3D = create(D3D::kSDKVersion);
    if (direct3D == nullptr)
        return false;
    // The adapter must offer hardware rendering both full screen (false) and in a window (true),
    // with an X8R8G8B8 display and an A8R8G8B8 back buffer. Failing either one makes the answer
    // false.
    bool const usable = direct3D->CheckDeviceType(0, D3D::kDeviceTypeHardware, D3D::kFormatX8R8G8B8,
                                                  D3D::kFormatA8R8G8B8, false) == D3D::kOK &&
                        direct3D->CheckDeviceType(0, D3D::kDeviceTypeHardware, D3D::kFormatX8R8G8B8,
                                                  D3D::kFormatA8R8G8B8, true) == D3D::kOK;
    // The probe's object is not kept.
    direct3D->Release();
    return usable;
}

// ---------------------------------------------------------------------------
// Contexts and presentation

bool MakeCurrent_DX(GFXDeviceContext *context, bool reset)
{
    // Making the current context current again returns at once, without the state resets below
    // even when `reset` is set.
    GFXDeviceContext *current = GFXDeviceContext::GetCurrent();
    if (context == current)
        return true;
    // With `reset`, the outgoing context returns to its default states while it is still the
    // recorded one, and the incoming context does so after the switch. A null context is allowed
    // and leaves nothing current.
    if (current != nullptr && reset) {
        current->ResetStates();
        current->FlushStates();
    }
    GFXDeviceContext::RecordCurrent(context);
    if (context != nullptr && reset) {
        context->ResetStates();
        context->FlushStates();
    }
    return true;
}

// The counterpart of DeviceDX9EndScene. A context without a device gives false.
bool BeginScene_DX9(GFXDeviceContext &context)
{
    D3D::Device *device = GetContextDevice_DX9(&context);
    return device != nullptr && device->BeginScene() == D3D::kOK;
}

// Shows the window's part of the back buffer and deals with a lost device. It returns the Direct3D
// result, so the caller sees the loss even when recovery was started here.
int32_t GFXDevice::Present_DX9(GFXDeviceContext *context)
{
    D3D::Device *device = GetContextDevice_DX9(context);
    if (device == nullptr || pDefaultRenderTarget == nullptr)
        return D3D::kErrorInvalidCall;
    // The client rectangle of the window; a target without one of its own
    // presents at the size of its surface.
    int width = context->GetSurfaceWidth(), height = context->GetSurfaceHeight();
    if (pDefaultRenderTarget->pWindow != nullptr)
        SDL_GetWindowSize(pDefaultRenderTarget->pWindow, &width, &height);
    // A minimized window may still report its old size, so the flag is checked as well and forces
    // the empty case below.
    if (pDefaultRenderTarget->pWindow != nullptr &&
        (SDL_GetWindowFlags(pDefaultRenderTarget->pWindow) & SDL_WINDOW_MINIMIZED) != 0)
        width = height = 0;
    // Nothing to show counts as success, not as an error, and the device is not called.
    if (width <= 0 || height <= 0)
        return D3D::kOK;
    // Source and destination are the same rectangle, so nothing is scaled. For an 800x600 window
    // on a 1920x1080 back buffer, the top-left 800x600 pixels are shown.
    D3D::Rect const rect = {0, 0, width, height};
    D3D::Result const result = device->Present(&rect, &rect);
    if (result == D3D::kErrorDeviceLost) {
        std::this_thread::sleep_for(kDeviceDX9LostPause);
        // After a loss the device first stays lost and cannot be reset; kErrorDeviceNotReset says
        // that a reset is now possible. Until then the loss is just returned, and a later present
        // asks again.
        if (device->TestCooperativeLevel() == D3D::kErrorDeviceNotReset)
            if (Kernel *kernel = Kernel::GetInstance())
                kernel->HandleGraphicContextLoss();
    }
    return result;
}

// Resets the device with the present parameters kept in the context since creation. This is why
// they are stored for the context's whole life and not dropped after CreateDevice.
bool GFXDevice::HandleGraphicContextLoss_DX9()
{
    GFXDeviceContext *context = pDefaultRenderTarget != nullptr ? pDefaultRenderTarget->pSingleContext : nullptr;
    D3D::Device *device = GetContextDevice_DX9(context);
    D3D::PresentParameters *parameters = GetContextPresentParameters_DX9(context);
    if (device == nullptr || parameters == nullptr || device->Reset(*parameters) != D3D::kOK)
        return false;
    // The reset device holds its default states again.
    ForgetAppliedStates_DX9();
    return true;
}

// The requested interval is not used; the answer comes from the capability flag alone.
bool GFXDevice::SetSwapInterval_DX9(int)
{
    // The present parameters keep the default interval: no swap control.
    return oCaps.swapControl != 0;
}

// ---------------------------------------------------------------------------
// Window target

GFXRenderTarget *GFXDevice::CreateWindowRenderTarget_DX9(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                         bool fullscreen, bool visible, uint8_t,
                                                         SDL_Window *window, bool)
{
    // Filled in by NewWindowTarget_DX together with the target. From here on, each object is
    // stored in the context as soon as it exists, so tearing the context down releases whatever
    // had been made when a later step fails.
    GFXDeviceContext *context = nullptr;
    GFXRenderTarget *target = NewWindowTarget_DX(kDriverDirect3D9, &kDeviceDX9BackEnd, x, y, width, height, width,
                                                 height, fullscreen, visible, window, context);
    if (target == nullptr)
        return nullptr;

    // A failed load is only logged here. A missing core library stops creation at the null test
    // below, while a missing utility library does not stop it.
    if (!LoadDirect3D9())
        Log::Warning(LogCategory::kRendering, "Could not initialize driver core");
    if (!LoadD3DX9())
        Log::Warning(LogCategory::kRendering, "Could not initialize driver extensions");

    D3D9EntryPoints const &entries = GetEntryPoints_DX9();
    D3D::Direct3D *direct3D = entries.Direct3DCreate9 != nullptr ? entries.Direct3DCreate9(D3D::kSDKVersion)
                                                                 : nullptr;
    if (direct3D == nullptr)
        return DropWindowTarget_DX(target, "Could not initialize D3D");
    context->SetBackEndWord(kDeviceDX9WordDirect3D, reinterpret_cast<uintptr_t>(direct3D));
    D3D::DisplayMode mode;
    if (direct3D->GetAdapterDisplayMode(0, mode) != D3D::kOK)
        return DropWindowTarget_DX(target, "Could not get adapter display mode");
    D3D::PresentParameters *parameters = nullptr;
    if (Memory::New(parameters) == nullptr)
        return DropWindowTarget_DX(target, "Could not allocate present params");
    context->SetBackEndWord(kDeviceDX9WordParameters, reinterpret_cast<uintptr_t>(parameters));
    // The back buffer takes the size of the display mode, not that of the window. Presenting and
    // copying must therefore limit themselves to the window's part of it.
    parameters->iBackBufferWidth = mode.iWidth;
    parameters->iBackBufferHeight = mode.iHeight;
    parameters->eBackBufferFormat = D3D::kFormatA8R8G8B8;
    parameters->iBackBufferCount = 1;
    // The copy swap effect is required by Present_DX9: Direct3D 9 accepts source and destination
    // rectangles for this effect and rejects them for the others.
    parameters->eSwapEffect = D3D::kSwapEffectCopy;
    parameters->pDeviceWindow = window;
    parameters->bWindowed = !fullscreen;
    // Direct3D makes the depth surface along with the device, and again on a reset, so no code
    // here creates one.
    parameters->bEnableAutoDepthStencil = true;
    parameters->eAutoDepthStencilFormat = D3D::kFormatD24S8;

    D3D::Device *device = nullptr;
    // Both the result and the pointer are checked before a try counts. If the pure hardware device
    // fails, the mixed one is tried, then the software one; the pointer is still null after the
    // loop if none worked.
    for (DeviceDX9Creation const &creation : kDeviceDX9Creations)
        if (direct3D->CreateDevice(0, D3D::kDeviceTypeHardware, window, creation.iFlags, *parameters, device) ==
                D3D::kOK &&
            device != nullptr) {
            Log::Message(LogCategory::kRendering, creation.sMessage);
            break;
        }
    if (device == nullptr)
        return DropWindowTarget_DX(target, "Could not create D3D device");
    context->SetBackEndWord(kDeviceDX9WordDevice, reinterpret_cast<uintptr_t>(device));
    // A new device holds the default states, whatever was given to one
    // that lay at its address before.
    ForgetAppliedStates_DX9();

    if (!GFXDeviceContext::SetCurrent(context, true))
        return DropWindowTarget_DX(target, "Could not set D3D context");
    target->ShowDeviceWindow(visible);
    return target;
}

// Asks whether DXT1 textures work with the current display format of adapter 0. A missing device
// or a failed query counts as no support.
bool CheckDXT1Support_DX9(D3D::Device *device)
{
    D3D::Direct3D *direct3D = nullptr;
    if (device == nullptr || device->GetDirect3D(direct3D) != D3D::kOK || direct3D == nullptr)
        return false;
    D3D::DisplayMode mode;
    bool const supported =
        direct3D->GetAdapterDisplayMode(0, mode) == D3D::kOK &&
        direct3D->CheckDeviceFormat(0, D3D::kDeviceTypeHardware, mode.eFormat, 0, D3D::kResourceTypeTexture,
                                    D3D::kFormatDXT1) == D3D::kOK;
    // GetDirect3D added a reference, which is given back on both outcomes. The object itself lives
    // on through the context's own reference.
    direct3D->Release();
    return supported;
}

// Fills the capabilities from the driver's answers and this back end's constants, and logs them.
// It returns false if the device or its identification cannot be read, with the capabilities then
// zeroed.
bool ReportD3D9Device(GFXDeviceCaps &caps, D3D::Device *device)
{
    // Later code leans on this clearing: fields that are not assigned read as zero or unsupported,
    // and the device name copied without a terminator ends at a zero byte.
    std::memset(&caps, 0, sizeof(caps));
    D3D::Direct3D *direct3D = nullptr;
    if (device == nullptr || device->GetDirect3D(direct3D) != D3D::kOK || direct3D == nullptr)
        return false;
    D3D::AdapterIdentifier identifier;
    D3D::Caps dc;
    bool const asked = direct3D->GetAdapterIdentifier(0, 0, identifier) == D3D::kOK &&
                       device->GetDeviceCaps(dc) == D3D::kOK;
    // Released before the result is tested, so both paths drop the reference.
    direct3D->Release();
    if (!asked)
        return false;

    int const log = LogCategory::kRendering;
    Log::Message(log, kDeviceDX9Rule);
    uint32_t colorFormat = D3D::kFormatUnknown, depthFormat = D3D::kFormatUnknown;
    D3D::Surface *surface = nullptr;
    // The surface comes with a reference of its own, dropped once its format is read. If there is
    // none, the format stays unknown and the bit counts stay zero.
    if (device->GetRenderTarget(0, surface) == D3D::kOK && surface != nullptr) {
        colorFormat = surface->GetDescription().eFormat;
        surface->Release();
    }
    if (device->GetDepthStencilSurface(surface) == D3D::kOK && surface != nullptr) {
        depthFormat = surface->GetDescription().eFormat;
        surface->Release();
    }
    DeviceDX9SurfaceBits(caps, colorFormat, depthFormat);
    static constexpr char const *kBitLines[6] = {"Surface R bits : %d", "Surface G bits : %d",
                                                 "Surface B bits : %d", "Surface A bits : %d",
                                                 "Surface Z bits : %d", "Surface S bits : %d"};
    for (int i = 0; i < 6; ++i)
        Log::MessageF(log, kBitLines[i], int(caps.surfaceBits[i]));
    Log::Message(log, kDeviceDX9Rule);

    caps.revision = 1;
    caps.vendor = GFXDeviceCaps::kVendorMicrosoft;
    Log::Message(log, "D3D Vendor : Microsoft");
    Log::MessageF(log, "D3D Device : %s", identifier.sDescription);
    Log::MessageF(log, "D3D Driver : %s", identifier.sDriver);
    std::snprintf(caps.driverName, sizeof(caps.driverName), "%s", "Microsoft DirectX 9.0");
    // At most 62 characters of the driver's name, zero-terminated.
    std::memcpy(caps.deviceName, identifier.sDriver,
                std::min(std::strlen(identifier.sDriver), size_t(GFXDeviceCaps::kNameSize - 2)));
    caps.apiVersion = kDeviceDX9ApiVersion;

    // Reduces a mask test to exactly 0 or 1. The flags are bytes, so storing the masked value
    // itself would lose a bit above the lowest eight.
    auto has = [](uint32_t bits, uint32_t bit) { return uint8_t((bits & bit) != 0); };
    caps.edgeClamp = has(dc.iTextureAddressCaps, D3D::kTextureAddressClamp);
    caps.borderClamp = has(dc.iTextureAddressCaps, D3D::kTextureAddressBorder);
    caps.mirroredRepeat = has(dc.iTextureAddressCaps, D3D::kTextureAddressMirror);
    caps.mipmaps = has(dc.iTextureCaps, D3D::kTextureCapsMipMap);
    caps.volumeTextures = has(dc.iTextureCaps, D3D::kTextureCapsVolumeMap);
    caps.cubeTextures = has(dc.iTextureCaps, D3D::kTextureCapsCubeMap);
    caps.mipmapLodBias = has(dc.iRasterCaps, D3D::kRasterCapsMipMapLodBias);
    caps.anisotropicFiltering = has(dc.iRasterCaps, D3D::kRasterCapsAnisotropy);
    caps.textureEnvAdd = has(dc.iTextureOpCaps, D3D::kTextureOpAdd);
    caps.textureEnvCombine = has(dc.iTextureOpCaps, D3D::kTextureOpModulate2x);
    caps.envmapBumpmap = has(dc.iTextureOpCaps, D3D::kTextureOpBumpEnvMap);
    caps.sphereMapTexgen = has(dc.iVertexProcessingCaps, D3D::kVertexProcessingTexGenSphereMap);
    caps.blendFuncSeparate = has(dc.iPrimitiveMiscCaps, D3D::kMiscSeparateAlphaBlend);
    caps.dxtTextures = CheckDXT1Support_DX9(device);
    // With a null output pointer, CreateQuery creates nothing and just tells whether the type is
    // supported. Results other than kErrorNotAvailable count as support.
    caps.occlusionQueries = device->CreateQuery(D3D::kQueryTypeOcclusion, nullptr) != D3D::kErrorNotAvailable;
    caps.maxTextureUnits = dc.iMaxSimultaneousTextures;
    // One limit serves both sides, so the smaller is taken: 16384 by 8192 becomes 8192.
    caps.maxTextureSize = std::min(dc.iMaxTextureWidth, dc.iMaxTextureHeight);
    caps.maxCubeTextureSize = caps.maxTextureSize;
    caps.maxVolumeTextureSize = dc.iMaxVolumeExtent;
    caps.maxAnisotropy = dc.iMaxAnisotropy;
    caps.maxHardwareLights = dc.iMaxActiveLights;
    // The fraction is cut off, so a limit of 63.75 is reported as 63.
    caps.maxPointSize = uint32_t(dc.fMaxPointSize);
    caps.minLineWidth = 1.0f;
    caps.maxLineWidth = 1.0f;
    caps.maxVertexStreams = dc.iMaxStreams;
    caps.maxDrawBuffers = 1;
    caps.maxVertexProgramParameters = dc.iMaxVertexShaderConsts;
    caps.maxVertexProgramLocalParameters = dc.iMaxVertexShaderConsts;
    caps.maxVertexProgramAttributes = kDeviceDX9VertexAttributes;
    // Fragment limits are this back end's constants, while the vertex limits above come from the
    // device.
    caps.maxFragmentProgramParameters = kDeviceDX9FragmentParameters;
    caps.maxFragmentProgramLocalParameters = kDeviceDX9FragmentParameters;
    caps.colorFormat24 = kDeviceDX9ColorFormat24;
    caps.colorFormat32 = kDeviceDX9ColorFormat32;
    // Without render-to-texture objects render maps are drawn into the
    // frame buffer and copied into their textures.
    caps.renderMaps = 1;
    // The constant flags of this back end.
    for (uint8_t *flag :
         {&caps.fixedFunction, &caps.multitexture, &caps.rgb565Textures, &caps.luminanceAlphaTextures,
          &caps.projectors, &caps.fullShadowViewport, &caps.dynamic2DBufferAppend, &caps.lines2D, &caps.alphaTest,
          &caps.depthOnlyRenderTargets, &caps.depthEffects, &caps.dynamicSkinningBufferAppend,
          &caps.hardwareRendering, &caps.managedPool, &caps.interleavedMeshBuffers, &caps.cpuSkinning,
          &caps.bgraVertexColors, &caps.clipDepthZeroToOne, &caps.programConstantsBySecondIndex,
          &caps.keepTextureSystemCopy, &caps.windowRowsFromTop, &caps.colorOnlyRenderTargets})
        *flag = 1;

    // Units beyond eight are not used even when the device has them: 16 reported units become 8.
    // The log below shows the limited number.
    caps.maxTextureUnits = std::min(caps.maxTextureUnits, kDeviceDX9MaxUnits);
    caps.maxFragmentProgramImageUnits = std::min(caps.maxFragmentProgramImageUnits, kDeviceDX9MaxUnits);
    Log::Message(log, kDeviceDX9Rule);
    Log::Message(log, "GPU Max Capabilities :");
    Log::Message(log, kDeviceDX9Rule);
    Log::MessageF(log, "GPU Max Texture Units : %d", int(caps.maxTextureUnits));
    Log::MessageF(log, "GPU Max Hardware Lights : %d", int(caps.maxHardwareLights));
    Log::Message(log, kDeviceDX9Rule);
    Log::MessageF(log, "GPU Max Texture Size : %d (%d cubemaps)", int(caps.maxTextureSize),
                  int(caps.maxCubeTextureSize));
    Log::MessageF(log, "GPU Max Point Size : %d", int(caps.maxPointSize));
    Log::MessageF(log, "GPU Min Line Width : %.2f", double(caps.minLineWidth));
    Log::MessageF(log, "GPU Max Line Width : %.2f", double(caps.maxLineWidth));
    Log::MessageF(log, "GPU Max Elements Vertices : %d", int(caps.maxElementsVertices));
    Log::MessageF(log, "GPU Max Elements Indices : %d", int(caps.maxElementsIndices));
    Log::MessageF(log, "GPU Max Vertex Streams : %d", int(caps.maxVertexStreams));
    Log::Message(log, kDeviceDX9Rule);
    DeviceDX9LogFlag("GPU Conformant SphereMap support : %s", caps.sphereMapTexgen);
    DeviceDX9LogFlag("GPU Occlusion Query support : %s", caps.occlusionQueries);
    DeviceDX9LogFlag("GPU Edge Clamp support : %s", caps.edgeClamp);
    DeviceDX9LogFlag("GPU Border Clamp support : %s", caps.borderClamp);
    Log::Message(log, kDeviceDX9Rule);
    // The major version is in the second byte and the minor in the lowest: 0xFFFE0300 is logged as
    // 3.0. The upper half marks the shader type and is masked away.
    Log::MessageF(log, "GPU Max Vertex Shader Version : %d.%d", int((dc.iVertexShaderVersion >> 8) & 0xFF),
                  int(dc.iVertexShaderVersion & 0xFF));
    Log::MessageF(log, "GPU Max Vertex Shader Constants : %d", int(dc.iMaxVertexShaderConsts));
    Log::MessageF(log, "GPU Max Vertex Shader Instructions : %d", int(dc.iMaxVertexShaderInstructionsExecuted));
    Log::Message(log, kDeviceDX9Rule);
    Log::MessageF(log, "GPU Max Pixel Shader Version : %d.%d", int((dc.iPixelShaderVersion >> 8) & 0xFF),
                  int(dc.iPixelShaderVersion & 0xFF));
    Log::MessageF(log, "GPU Max Pixel Shader Instructions : %d", int(dc.iMaxPixelShaderInstructionsExecuted));
    Log::Message(log, kDeviceDX9Rule);
    return true;
}

// Initialization depends on the report: the context given by BeginInit_DX must have a working
// device. If it does not, the context is torn down and the reference to the current render target
// dropped, so a failed start leaves no target behind. On success the hardware table is handed over
// with the driver number.
bool GFXDevice::Init_DX9(uint16_t, uint16_t, uint16_t, uint16_t, bool, bool, uint8_t, bool, SDL_Window *, bool,
                         bool)
{
    if (!ReportD3D9Device(oCaps, GetContextDevice_DX9(BeginInit_DX()))) {
        TearDownCurrentContext_GL();
        ReplaceCountedReference(pCurrentRenderTarget, static_cast<GFXRenderTarget *>(nullptr));
        return false;
    }
    return FinishInit_DX(kDriverDirect3D9, &GetHardwareBackEnd_DX9());
}

bool GFXDevice::Shutdown_DX9()
{
    // Full-screen effect support is not turned off first here.
    return CompleteBackEndShutdown(kDriverDirect3D9, false);
}

// ---------------------------------------------------------------------------
// Render target side

void GFXRenderTarget::Destroy_DX9() { Destroy_DX(DeviceDX9DestroyContext); }

// Copies the lower-left part of the window's frame into level 0 of the texture, without scaling.
// The target's context is made current for the copy and the previous one restored afterwards.
// Early refusals happen before that switch, so they need no restoring.
bool GFXRenderTarget::CopyToTexture_DX9(GFXTexture *texture)
{
    GFXDeviceContext *context = pCurrentContext;
    D3D::Device *device = GetContextDevice_DX9(context);
    if (texture == nullptr || texture->GetDeviceHandle() == 0 || device == nullptr)
        return false;
    GFXDeviceContext *previous = GFXDeviceContext::GetCurrent();
    // Passing false switches contexts without resetting states, so the copy does not disturb
    // either context's settings.
    if (previous != context)
        GFXDeviceContext::SetCurrent(context, false);
    auto *destinationTexture = reinterpret_cast<D3D::Texture *>(texture->GetDeviceHandle());
    // Both start as null because the second call is skipped when the first fails, and the cleanup
    // below releases whatever is set.
    D3D::Surface *source = nullptr, *destination = nullptr;
    bool copied = false;
    if (device->GetRenderTarget(0, source) == D3D::kOK &&
        destinationTexture->GetSurfaceLevel(0, destination) == D3D::kOK) {
        // The back buffer has the display mode's size; the window shows its
        // top-left corner, where the frame is drawn (viewports count rows
        // from the window's top).
        int32_t const targetWidth = int32_t(std::min<uint32_t>(GetWidth(), source->GetDescription().iWidth));
        int32_t const targetHeight = int32_t(std::min<uint32_t>(GetHeight(), source->GetDescription().iHeight));
        // Limited by both the texture and the visible target, so neither rectangle reaches past
        // its surface. The two have equal size, which is why no filter is needed.
        int32_t const w = std::min<int32_t>(texture->GetWidth(), targetWidth);
        int32_t const h = std::min<int32_t>(texture->GetHeight(), targetHeight);
        // The bottom rows of the window, since textures count rows upwards.
        D3D::Rect const from = {0, targetHeight - h, w, targetHeight};
        D3D::Rect const to = {0, 0, w, h};
        copied = device->StretchRect(source, &from, destination, &to, D3D::kTextureFilterNone) == D3D::kOK;
    }
    if (source != nullptr)
        source->Release();
    if (destination != nullptr)
        destination->Release();
    if (previous != context)
        GFXDeviceContext::SetCurrent(previous, false);
    return copied;
}

// Reads the frame back through a system-memory copy and writes it into the pixel buffer with the
// row order reversed. The target surface is held from the first query to the end, so each return
// after that must release it.
bool GFXRenderTarget::CopyToPixelBuffer_DX9(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                                            uint16_t height)
{
    GFXDeviceContext *context = pCurrentContext;
    D3D::Device *device = GetContextDevice_DX9(context);
    if (buffer == nullptr || device == nullptr)
        return false;
    D3D::Surface *target = nullptr;
    if (device->GetRenderTarget(0, target) != D3D::kOK)
        return false;
    D3D::SurfaceDescription const desc = target->GetDescription();
    // The copy starts at the surface's corner; a rectangle outside the
    // surface or one larger than the buffer is refused rather than read or
    // written past an end.
    if (x >= desc.iWidth || y >= desc.iHeight) {
        target->Release();
        return false;
    }
    // Limits a request larger than the surface: width 2000 on a surface 1920 wide becomes 1920.
    // The limited width is also the row length used in the buffer.
    uint32_t const w = std::min<uint32_t>(width, desc.iWidth);
    uint32_t const h = std::min<uint32_t>(height, desc.iHeight);
    // The product is formed in 64 bits so that it cannot wrap and pass the test. The comparison is
    // in pixels, not bytes.
    if (uint64_t(w) * h > buffer->GetPixelCount()) {
        Log::Warning(LogCategory::kRendering, "GFXRenderTarget::CopyToPixelBuffer : buffer too small");
        target->Release();
        return false;
    }
    GFXDeviceContext *previous = GFXDeviceContext::GetCurrent();
    if (previous != context)
        GFXDeviceContext::SetCurrent(context, false);
    D3D::Surface *copy = nullptr;
    D3D::LockedRect locked;
    // A render target cannot be locked directly in general, so its contents go to a plain surface
    // first. GetRenderTargetData needs that surface to be in system memory with the same size and
    // format, hence the full size even for a small request. The chain stops at the first failure,
    // and the lock comes last, so `ok` also means that the copy is locked.
    bool ok = device->CreateOffscreenPlainSurface(desc.iWidth, desc.iHeight, desc.eFormat,
                                                  D3D::kPoolSystemMemory, copy) == D3D::kOK &&
              device->GetRenderTargetData(target, copy) == D3D::kOK &&
              copy->LockRect(locked, nullptr, D3D::kLockReadOnly) == D3D::kOK;
    if (ok && buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0)) {
        uint32_t const size = buffer->GetPixelSize();
        GFXPixelBuffer::PixelFormat const format = buffer->GetPixelFormat();
        for (uint32_t r = 0; r < h; ++r) {
            // The step between rows is the pitch of the lock, which can be wider than the texels
            // of a row.
            auto const *row = static_cast<uint8_t const *>(locked.pBits) + size_t(r) * uint32_t(locked.iPitch);
            // Surface rows run downwards and buffer rows upwards. With h = 4, surface row 0 goes
            // to buffer row 3 and row 3 to row 0.
            unsigned char *out = buffer->GetLockedData((h - 1 - r) * w);
            for (uint32_t i = 0; i < w; ++i, out += size) {
                // Texels are blue, green, red, unused in memory.
                uint8_t const b = row[i * 4], g = row[i * 4 + 1], red = row[i * 4 + 2];
                bool const bgr = format == GFXPixelBuffer::kPixelFormatBGR ||
                                 format == GFXPixelBuffer::kPixelFormatBGRA;
                // The source order is fixed, so red and blue trade places unless the buffer itself
                // wants blue first. Green is in the middle either way.
                out[0] = bgr ? b : red;
                out[1] = g;
                out[2] = bgr ? red : b;
                // The fourth source byte is not carried over; buffers with four bytes per pixel
                // are made fully opaque.
                if (size == 4)
                    out[3] = 0xFF;
            }
        }
        buffer->Unlock();
        copy->UnlockRect();
    } else if (ok) {
        // The surface was locked but the buffer was not, so this path undoes the surface lock
        // alone and reports failure.
        copy->UnlockRect();
        ok = false;
    }
    // The copy can exist even when a later step of the chain failed, so its release depends on the
    // pointer and not on `ok`.
    if (copy != nullptr)
        copy->Release();
    target->Release();
    if (previous != context)
        GFXDeviceContext::SetCurrent(previous, false);
    return ok;
}

} // namespace Tovarin::EngineCore
