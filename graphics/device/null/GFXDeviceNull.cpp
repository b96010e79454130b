/*
 * Runs the graphics device without a graphics API, so that windows, contexts and capability
 * queries work while nothing is drawn. Window creation builds a render target and a context, joins
 * them through AdoptWindowTargetContext with a table of back end hooks, and makes the context
 * current. Initialisation takes the current target as the default one and reports fixed
 * capabilities; shutdown drops both references.
 */
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

namespace {

constexpr int kNullLogRendering = 2;
constexpr uint32_t kNullMaxTextureUnits = 8;
constexpr uint32_t kNullMaxTextureSize = 4096;
constexpr uint32_t kNullMaxProgramParameters = 4096;
constexpr uint32_t kNullMaxImageUnits = 8;
constexpr uint32_t kNullColorFormatRGB = 1;
constexpr uint32_t kNullColorFormatRGBA = 3;

// No API: a context becomes current by being recorded as such; states are
// accepted and nothing is cleared or drawn.
bool NullSetCurrent(GFXDeviceContext *context, bool) { return GFXDeviceContext::RecordCurrent(context); }

// Lives for the whole program, so the pointer given to AdoptWindowTargetContext stays valid for as
// long as a context uses it.
GFXDeviceContext::BackEnd const kNullBackEnd = {NullSetCurrent, nullptr, nullptr, nullptr,
                                                nullptr,        nullptr, nullptr, nullptr};

} // namespace

// Returns null only when an allocation fails. The unnamed parameters have no effect here.
GFXRenderTarget *GFXDevice::CreateWindowRenderTarget_NULL(uint16_t x, uint16_t y, uint16_t width,
                                                          uint16_t height, bool fullscreen, bool visible,
                                                          uint8_t, SDL_Window *, bool)
{
    GFXRenderTarget *target = nullptr;
    if (Memory::New(target) == nullptr) {
        Log::Warning(kNullLogRendering,
                     "GFXDevice::CreateWindowRenderTarget_NULL could not allocate render target");
        return nullptr;
    }
    GFXDeviceContext *context = nullptr;
    if (Memory::New(context) == nullptr) {
        Log::Warning(kNullLogRendering,
                     "GFXDevice::CreateWindowRenderTarget_NULL could not allocate context");
        // No context exists yet, so releasing the target is all the cleanup this path needs.
        target->Release();
        return nullptr;
    }
    context->SetDevice(this);
    context->SetSurfaceSize(width, height);
    // The context already has its device and surface size here, and it is adopted before being
    // made current.
    AdoptWindowTargetContext(target, kDriverNull, &kNullBackEnd, context, x, y, fullscreen, visible, nullptr);
    // A failure here is only logged; the caller still receives the target.
    if (!GFXDeviceContext::SetCurrent(context, true))
        Log::Warning(kNullLogRendering, "GFXDeviceContext::SetCurrent failed");
    Log::MessageF(kNullLogRendering, "Window created : %dx%d", width, height);
    return target;
}

bool GFXDevice::Init_NULL(uint16_t, uint16_t, uint16_t, uint16_t, bool, bool, uint8_t, bool, SDL_Window *,
                          bool, bool)
{
    Log::Message(kNullLogRendering, "--------------------------------------------");
    Log::Message(kNullLogRendering, "Using NULL device driver");
    Log::Message(kNullLogRendering, "--------------------------------------------");
    // The default target is whatever is current at this moment, so a target should be made current
    // before this call.
    ReplaceCountedReference(pDefaultRenderTarget, pCurrentRenderTarget);
    bInitialized = true;
    oCaps.revision = 1;
    oCaps.maxTextureUnits = kNullMaxTextureUnits;
    oCaps.maxTextureSize = kNullMaxTextureSize;
    oCaps.maxVertexProgramParameters = kNullMaxProgramParameters;
    oCaps.maxVertexProgramLocalParameters = kNullMaxProgramParameters;
    oCaps.maxVertexProgramEnvParameters = kNullMaxProgramParameters;
    oCaps.maxFragmentProgramImageUnits = kNullMaxImageUnits;
    oCaps.colorFormat24 = kNullColorFormatRGB;
    oCaps.colorFormat32 = kNullColorFormatRGBA;
    return true;
}

// Succeeds in every case.
bool GFXDevice::Shutdown_NULL()
{
    // No context stays current while the references below are dropped, which may destroy a target
    // along with its context.
    GFXDeviceContext::SetCurrent(nullptr, false);
    ReplaceCountedReference(pCurrentRenderTarget, static_cast<GFXRenderTarget *>(nullptr));
    ReplaceCountedReference(pDefaultRenderTarget, static_cast<GFXRenderTarget *>(nullptr));
    bInitialized = false;
    Log::Message(kNullLogRendering, "Graphic device shut down...");
    return true;
}

void GFXRenderTarget::Destroy_NULL()
{
    if (pSingleContext == nullptr)
        return;
    // Compared and cleared before the delete, so pCurrentContext does not keep pointing at a freed
    // context.
    if (pCurrentContext == pSingleContext)
        pCurrentContext = nullptr;
    Memory::Delete(pSingleContext);
}

// No pixels exist to copy, so this reports failure and leaves the pixel buffer untouched.
bool GFXRenderTarget::CopyToPixelBuffer_NULL(GFXPixelBuffer *, uint16_t, uint16_t, uint16_t, uint16_t)
{
    return false;
}

} // namespace Tovarin::EngineCore
