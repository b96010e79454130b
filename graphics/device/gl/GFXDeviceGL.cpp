/*
 * Creates, switches, swaps, reads back and destroys the OpenGL contexts behind window and
 * offscreen render targets. A target holds device contexts, and each context keeps its GL surface,
 * framebuffer, texture names and GPU index in numbered back-end words that the routines here write
 * and read. Creation goes from record to surface to a current GL context, and only then to entry
 * points, framebuffer and a full state reset, since each step needs the one before. The texture
 * and light state last sent to GL is remembered across calls, so code that binds textures or
 * switches contexts directly must call ForgetFixedStates_GL.
 */
#include "graphics/device/gl/GFXDeviceGL.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "platform/display/DisplaySystem.h"
#include "platform/gl/GLWindowSystem.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Tovarin::EngineCore {

using Platform::DisplaySystem;
using Platform::GLEntryPoints;
using Platform::GLSurface;
using Platform::GLWindowSystem;

namespace {

constexpr char const *kDeviceGLRule = "--------------------------------------------";
// Back-end words of an OpenGL context: its surface and the framebuffer
// bound when drawing to its own surface and to return to.
constexpr uint32_t kDeviceGLWordSurface = 0;
constexpr uint32_t kDeviceGLWordFramebuffer = 1;
constexpr uint32_t kDeviceGLWordDefaultFramebuffer = 2;
// The two texture words are written only by DeviceGLBuildOffscreen and read back by
// DeviceGLDestroyContext, which deletes the names found there.
constexpr uint32_t kDeviceGLWordColorTexture = 3;
constexpr uint32_t kDeviceGLWordDepthTexture = 4;
constexpr uint32_t kDeviceGLWordGPU = 5;
// The offscreen surface of a memory target.
constexpr uint16_t kDeviceGLMemoryWidth = 1280;
constexpr uint16_t kDeviceGLMemoryHeight = 720;
// The memory target's own surface is just 32 by 32 pixels, because its drawing goes to the 1280 by
// 720 framebuffer object and the surface only has to carry a context.
constexpr int kDeviceGLDetectionSide = 32;

GLSurface *DeviceGLSurfaceOf(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<GLSurface>(context, kDeviceGLWordSurface);
}

// Finish waits until GL has completed all earlier commands, while Flush only sees that they get
// started. Either pointer may still be null before the entry points are loaded, and then nothing
// happens.
void DeviceGLFlushGL(bool finish)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (finish && gl.Finish != nullptr)
        gl.Finish();
    else if (!finish && gl.Flush != nullptr)
        gl.Flush();
}

// Switches GL and the recorded current context together; a null context leaves none current. With
// reset set, both the outgoing and the incoming context are put back to their default states;
// without it the states of both stay as they are.
bool DeviceGLSetCurrent(GFXDeviceContext *context, bool reset)
{
    GFXDeviceContext *current = GFXDeviceContext::GetCurrent();
    // The outgoing context must be reset while GL still has it current, because the calls made by
    // FlushStates act on whichever context is current.
    if (current != nullptr && reset) {
        current->ResetStates();
        current->FlushStates();
        DeviceGLFlushGL(false);
    }
    // The remembered programs and fixed states describe the context being left. Kept across the
    // switch, they would make the next draw skip calls that the new context still needs.
    GFXDeviceContext::RecordCurrent(context);
    ForgetBoundPrograms_GL();
    ForgetFixedStates_GL();
    if (context == nullptr)
        return GLWindowSystem::MakeCurrent(nullptr);
    if (!GLWindowSystem::MakeCurrent(DeviceGLSurfaceOf(context)))
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    // Binds the context's own framebuffer again: the offscreen object for a memory target, or the
    // binding found at creation for a window. This comes before the reset so that the states are
    // sent with the right framebuffer bound.
    if (gl.BindFramebufferEXT != nullptr)
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(context->GetBackEndWord(kDeviceGLWordFramebuffer)));
    if (reset) {
        context->ResetStates();
        context->FlushStates();
    }
    return true;
}

// The scene leaves no program bound for whatever draws on the context next,
// and the next scene sends its units and lights afresh.
bool DeviceGLEndScene(GFXDeviceContext &)
{
    UnbindPrograms_GL();
    ForgetFixedStates_GL();
    return true;
}

void DeviceGLFlush(GFXDeviceContext &, bool finish) { DeviceGLFlushGL(finish); }

// The entries are matched by position, so their order must follow the fields of
// GFXDeviceContext::BackEnd.
GFXDeviceContext::BackEnd const kDeviceGLBackEnd = {
    DeviceGLSetCurrent, FlushStates_GL,         Clear_GL,       DeviceGLEndScene,
    DeviceGLFlush,      DrawIndexedHardware_GL, DrawIndexed_GL, DrawArrays_GL};

// Frees a context made by this back end: its GL context and surface, then
// the record.
void DeviceGLDestroyContext(GFXDeviceContext *&context)
{
    if (context == nullptr)
        return;
    if (GLSurface *surface = DeviceGLSurfaceOf(context)) {
        // The record is freed below, so it must not stay registered as the current context.
        if (GFXDeviceContext::GetCurrent() == context)
            GFXDeviceContext::RecordCurrent(nullptr);
        GLEntryPoints const &gl = GLEntryPoints::Get();
        // This reads the default framebuffer word, not the one used for drawing: an offscreen
        // build that fails its completeness check has filled only the default word, and its object
        // still has to be deleted.
        GLuint const framebuffer = GLuint(context->GetBackEndWord(kDeviceGLWordDefaultFramebuffer));
        GLuint const textures[2] = {GLuint(context->GetBackEndWord(kDeviceGLWordColorTexture)),
                                    GLuint(context->GetBackEndWord(kDeviceGLWordDepthTexture))};
        ForgetFixedStates_GL();
        // GL names can be deleted only with their context current. A context with neither a
        // framebuffer nor a colour texture has nothing to delete, so the switch is skipped.
        if ((framebuffer != 0 || textures[0] != 0) && GLWindowSystem::MakeCurrent(surface)) {
            if (framebuffer != 0 && gl.DeleteFramebuffersEXT != nullptr)
                gl.DeleteFramebuffersEXT(1, &framebuffer);
            // GL ignores the name 0 here, so a texture that was never made does no harm.
            gl.DeleteTextures(2, textures);
        }
        GLWindowSystem::Destroy(*surface);
        Memory::Delete(surface);
        context->SetBackEndWord(kDeviceGLWordSurface, 0);
    }
    Memory::Delete(context);
    context = nullptr;
}

// A context record of the device with its (still empty) surface; null
// when either cannot be allocated.
GFXDeviceContext *DeviceGLNewContext(GFXDevice *device, uint16_t width, uint16_t height, GLSurface *&surface)
{
    GFXDeviceContext *context = nullptr;
    surface = nullptr;
    // The surface is tried only after the context succeeded. If the surface fails, the context is
    // freed again, so a null return leaves the caller nothing to clean up.
    if (Memory::New(context) == nullptr || Memory::New(surface) == nullptr) {
        Memory::Delete(context);
        return nullptr;
    }
    context->SetDevice(device);
    context->SetSurfaceSize(width, height);
    // From here the context owns the surface through this word, and DeviceGLDestroyContext frees
    // both. The pointer returned through the parameter is only for filling the surface in.
    context->SetBackEndWord(kDeviceGLWordSurface, reinterpret_cast<uintptr_t>(surface));
    return context;
}

} // namespace

uint32_t GetContextGPU_GL(GFXDeviceContext const &context)
{
    return uint32_t(context.GetBackEndWord(kDeviceGLWordGPU));
}

uint32_t GetContextFramebuffer_GL(GFXDeviceContext const &context)
{
    return uint32_t(context.GetBackEndWord(kDeviceGLWordFramebuffer));
}

namespace {

// The match is case-sensitive and finds the name anywhere in the text.
bool DeviceGLContains(std::string const &text, char const *name)
{
    return text.find(name) != std::string::npos;
}

} // namespace

// Decides from the driver's vendor, renderer and version strings whether the system's OpenGL is
// usable. The strict form also demands a known vendor name or one of two renderer names; the
// render targets here ask for the loose form.
bool GFXDevice::ProbeHardwareOpenGL(bool strict)
{
    std::string vendor, renderer, version;
    if (!GLWindowSystem::ReadHardwareStrings(vendor, renderer, version))
        return false;
    // Mesa's own vendor string is not refused here: on Linux its hardware
    // path (llvmpipe under GLX or EGL included) is the system's OpenGL.
    if (DeviceGLContains(vendor, "Microsoft") || version.compare(0, 3, "1.0") == 0)
        return false;
    if (!strict)
        return true;
    return DeviceGLContains(vendor, "ATI") || DeviceGLContains(vendor, "AMD") ||
           DeviceGLContains(vendor, "NVIDIA") || DeviceGLContains(renderer, "HD Graphics") ||
           DeviceGLContains(renderer, "Graphics Media Accelerator HD");
}

// Makes the target first and fills it step by step. After the target exists, each failure releases
// it and returns null. A failed hardware context is not a failure yet, since the software path is
// tried next.
GFXRenderTarget *GFXDevice::CreateWindowRenderTarget_GL(uint16_t x, uint16_t y, uint16_t width,
                                                        uint16_t height, bool fullscreen, bool visible,
                                                        uint8_t taps, SDL_Window *window,
                                                        bool forceSoftwareGL)
{
    bool hardware = !forceSoftwareGL && ProbeHardwareOpenGL(false);

    GFXRenderTarget *target = nullptr;
    if (Memory::New(target) == nullptr)
        return nullptr;
    target->iDriverKind = kDriverOpenGL;
    GLSurface *surface = nullptr;
    GFXDeviceContext *context = DeviceGLNewContext(this, width, height, surface);
    if (context == nullptr) {
        target->Release();
        return nullptr;
    }
    // The target takes the context over before the steps that can fail, so the exits below release
    // only the target and never the context or surface themselves.
    AdoptWindowTargetContext(target, kDriverOpenGL, &kDeviceGLBackEnd, context, x, y, fullscreen, visible,
                             window);

    // Full screen needs the display to take the size first.
    if (fullscreen && (!GLWindowSystem::StartVideo() || !DisplaySystem::TestMode(width, height))) {
        target->Release();
        return nullptr;
    }
    bool created = hardware && GLWindowSystem::CreateHardware(*surface, window, width, height, visible, taps);
    // A window that takes no context of the system's OpenGL still shows the
    // software renderer's frames.
    if (!created) {
        // The flag must follow the path really taken, because it later selects which library the
        // entry points are loaded from.
        hardware = false;
        created = GLWindowSystem::CreateSoftware(*surface, window, width, height);
    }
    ForgetFixedStates_GL();
    // This switches GL alone, without the context layer, since the entry points that a full switch
    // uses are loaded further down.
    if (!created || !GLWindowSystem::MakeCurrent(surface)) {
        target->Release();
        return nullptr;
    }
    // Set before the display mode changes, because Destroy_GL restores the desktop mode only when
    // the target knows its window.
    target->pWindow = surface->pWindow;
    // Depth-based full-screen effects cannot read a multisampled window.
    SetUseMultiSampling(surface->iSamples > 1);
    if (fullscreen && !DisplaySystem::ApplyFullScreenMode(target->pWindow, width, height)) {
        target->Release();
        return nullptr;
    }
    // The table and the driver's limits are those of the context just made:
    // an earlier target may have filled them from the other path.
    GLEntryPoints &gl = GLEntryPoints::Get();
    gl.Forget();
    gl.LoadGLEntryPoints(hardware);
    gl.LoadGLExtensionEntryPoints(hardware);
    if (gl.BindFramebufferEXT != nullptr) {
        // The binding is asked for rather than taken to be 0. It must be stored before SetCurrent
        // below, which binds the framebuffer word on each switch.
        GLint bound = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        context->SetBackEndWord(kDeviceGLWordFramebuffer, uintptr_t(bound));
        context->SetBackEndWord(kDeviceGLWordDefaultFramebuffer, uintptr_t(bound));
    }
    // Now that the table is loaded and the framebuffer known, the context is recorded as current
    // and its default states are sent.
    if (!GFXDeviceContext::SetCurrent(context, true)) {
        target->Release();
        return nullptr;
    }
    if (surface->iSamples > 0) {
        Log::MessageF(LogCategory::kRendering, "Using %dx MultiSampling", surface->iSamples);
        gl.Enable(GL_MULTISAMPLE_ARB);
    }
    Log::Message(LogCategory::kRendering, kDeviceGLRule);
    Log::MessageF(LogCategory::kRendering, "Created window render target : %dx%d", width, height);
    return target;
}

namespace {

// The offscreen colour and depth rectangle textures and the framebuffer
// object they are attached to; false when the framebuffer is incomplete.
bool DeviceGLBuildOffscreen(GFXDeviceContext &context)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.GenFramebuffersEXT == nullptr || gl.BindFramebufferEXT == nullptr ||
        gl.FramebufferTexture2DEXT == nullptr || gl.CheckFramebufferStatusEXT == nullptr)
        return false;
    GLuint textures[2] = {};
    ForgetFixedStates_GL();
    gl.GenTextures(2, textures);
    // One row per attachment, in the same order as the texture names: row 0 is colour, row 1 is
    // depth.
    struct Image
    {
        GLint iInternal;
        GLenum eFormat;
        GLenum eType;
        GLenum eAttachment;
    } const images[2] = {{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT0_EXT},
                         {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT_EXT}};
    GLuint framebuffer = 0;
    gl.GenFramebuffersEXT(1, &framebuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    for (int i = 0; i < 2; ++i) {
        // Rectangle textures accept sizes such as 1280 by 720 that are not powers of two, and they
        // have a single level, hence level 0 throughout.
        gl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[i]);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The null data pointer only reserves storage; the contents are undefined until something
        // clears or draws.
        gl.TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, images[i].iInternal, kDeviceGLMemoryWidth,
                      kDeviceGLMemoryHeight, 0, images[i].eFormat, images[i].eType, nullptr);
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, images[i].eAttachment, GL_TEXTURE_RECTANGLE_ARB,
                                   textures[i], 0);
    }
    gl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    // The names are stored before the completeness check, so that destroying the context also
    // frees them when the check fails.
    context.SetBackEndWord(kDeviceGLWordColorTexture, textures[0]);
    context.SetBackEndWord(kDeviceGLWordDepthTexture, textures[1]);
    context.SetBackEndWord(kDeviceGLWordDefaultFramebuffer, framebuffer);
    if (gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
        return false;
    // Only a complete framebuffer becomes the one that DeviceGLSetCurrent binds.
    context.SetBackEndWord(kDeviceGLWordFramebuffer, framebuffer);
    return true;
}

} // namespace

GFXRenderTarget *GFXDevice::CreateMemoryRenderTarget_GL()
{
    Log::Message(LogCategory::kRendering, kDeviceGLRule);
    GFXRenderTarget *target = nullptr;
    if (Memory::New(target) == nullptr)
        return nullptr;
    target->iDriverKind = kDriverOpenGL;
    // The entry points come from the path the window target chose; without
    // one yet, from the hardware driver when it is usable.
    GLEntryPoints &gl = GLEntryPoints::Get();
    // Both targets have to agree on the path because they share one entry table: if a window fell
    // back to software, bHardware is false and the offscreen context is made by the software path
    // too.
    bool const hardware = gl.bCoreLoaded ? gl.bHardware : ProbeHardwareOpenGL(false);

    // One GPU (index 0): Linux offers no GPU affinity; the context draws
    // into a framebuffer object of its own.
    uint32_t const gpu = 0;
    Log::MessageF(LogCategory::kRendering, "Creating offscreen rendering context for GPU %d", int(gpu));
    GLSurface *surface = nullptr;
    GFXDeviceContext *context =
        DeviceGLNewContext(this, kDeviceGLMemoryWidth, kDeviceGLMemoryHeight, surface);
    if (context == nullptr) {
        target->Release();
        return nullptr;
    }
    // The context is listed before its surface is created, so releasing the target after a later
    // failure still reaches it through aContexts.
    target->aContexts[target->iContextCount++] = context;
    target->pCurrentContext = context;
    target->pMainContext = context;
    context->SetBackEndWord(kDeviceGLWordGPU, gpu);
    // The routines must be registered before SetCurrent below, which needs them to switch to this
    // context.
    GFXDeviceContext::SetBackEnd(kDriverOpenGL, &kDeviceGLBackEnd);
    GFXDeviceContext::SetDriverKind(kDriverOpenGL);

    // No window is passed, and the hardware surface is asked for as invisible and without
    // multisampling.
    bool const created = hardware ? GLWindowSystem::CreateHardware(*surface, nullptr, kDeviceGLDetectionSide,
                                                                   kDeviceGLDetectionSide, false, 0)
                                  : GLWindowSystem::CreateSoftware(*surface, nullptr, kDeviceGLDetectionSide,
                                                                   kDeviceGLDetectionSide);
    if (!created) {
        Log::Error(LogCategory::kRendering, "Call to CreateContext failed...");
        target->Release();
        return nullptr;
    }
    ForgetFixedStates_GL();
    if (!GLWindowSystem::MakeCurrent(surface)) {
        target->Release();
        return nullptr;
    }
    gl.LoadGLEntryPoints(hardware);
    gl.LoadGLExtensionEntryPoints(hardware);
    // This needs both the current context and the loaded extension entry points, so it cannot move
    // up.
    if (!DeviceGLBuildOffscreen(*context)) {
        Log::Error(LogCategory::kRendering, "Could not create offscreen framebuffer, aborting.");
        target->Release();
        return nullptr;
    }
    if (!GFXDeviceContext::SetCurrent(context, true)) {
        target->Release();
        return nullptr;
    }
    Log::Message(LogCategory::kRendering, kDeviceGLRule);
    Log::MessageF(LogCategory::kRendering, "Created memory render target : %d GPUs",
                  int(target->iContextCount));
    return target;
}

// Completes the device once a render target exists: the report below queries the current context
// through the loaded entry table. Of the parameters only skipGLProbe is used, as size, window and
// sampling were settled when the target was made.
bool GFXDevice::Init_GL(uint16_t, uint16_t, uint16_t, uint16_t, bool, bool, uint8_t, bool, SDL_Window *,
                        bool skipGLProbe, bool)
{
    Log::Message(LogCategory::kRendering, kDeviceGLRule);
    Log::Message(LogCategory::kRendering, "Using OpenGL device driver");
    Log::Message(LogCategory::kRendering, kDeviceGLRule);
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (!ReportGLDevice(oCaps, gl, Platform::GLDriverLimits::Get(), skipGLProbe)) {
        // The context is let go before the target reference is dropped, so that GL is not left
        // current on a context that may be destroyed with its target.
        TearDownCurrentContext_GL();
        ReplaceCountedReference(pCurrentRenderTarget, static_cast<GFXRenderTarget *>(nullptr));
        return false;
    }
    SetHardwareBackEnd(kDriverOpenGL, &GetHardwareBackEnd_GL());
    bUseVertexPrograms = oCaps.vertexPrograms != 0;
    bUseFragmentPrograms = oCaps.fragmentPrograms != 0;
    // The target in use at this point becomes the default one, with a counted reference of its
    // own.
    ReplaceCountedReference(pDefaultRenderTarget, pCurrentRenderTarget);
    // Hardware can afford the best quality, while the software renderer is asked for speed in the
    // same five hints.
    GLenum const hint = oCaps.hardwareRendering ? GL_NICEST : GL_FASTEST;
    for (GLenum target : {GLenum(GL_PERSPECTIVE_CORRECTION_HINT), GLenum(GL_POINT_SMOOTH_HINT),
                          GLenum(GL_LINE_SMOOTH_HINT), GLenum(GL_POLYGON_SMOOTH_HINT), GLenum(GL_FOG_HINT)})
        gl.Hint(target, hint);
    gl.Flush();
    gl.Finish();
    return CompleteBackEndInit();
}

void GFXDevice::TearDownCurrentContext_GL()
{
    if (GFXDeviceContext *current = GFXDeviceContext::GetCurrent()) {
        // The states are reset here while the context is still current, which is why SetCurrent
        // below is called without a reset.
        current->ResetStates();
        current->FlushStates();
        if (GFXDeviceContext::GetDriverKind() == kDriverOpenGL)
            DeviceGLFlushGL(false);
        GFXDeviceContext::SetCurrent(nullptr, false);
    }
}

bool GFXDevice::Shutdown_GL()
{
    return CompleteBackEndShutdown(kDriverOpenGL, true);
}

// Swaps the surface of the given context. The texture calls before the swap act on whichever
// context is current, so the caller should have made this one current.
bool GFXDevice::SwapBuffers_GL(GFXDeviceContext *context)
{
    GLSurface *surface = DeviceGLSurfaceOf(context);
    if (surface == nullptr)
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    ForgetFixedStates_GL();
    // Rectangle texturing is switched off on each unit: with maxTextureUnits at 4, units 0 to 3
    // are visited and unit 3 stays selected. The remembered states were dropped above, so the next
    // flush selects its units anew.
    if (oCaps.multitexture && oCaps.rectangleTextures && gl.ActiveTextureARB != nullptr)
        for (uint32_t unit = 0; unit < oCaps.maxTextureUnits; ++unit) {
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gl.Disable(GL_TEXTURE_RECTANGLE_ARB);
        }
    return GLWindowSystem::Swap(*surface);
}

// Returns true even when the driver has no swap control; the interval is then ignored.
bool GFXDevice::SetSwapInterval_GL(int interval)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (oCaps.swapControl && gl.SetSwapInterval != nullptr)
        gl.SetSwapInterval(interval);
    return true;
}

void GFXRenderTarget::Destroy_GL()
{
    // The desktop mode is restored first, while the window still exists, because destroying a
    // context below also destroys its surface.
    if (bFullScreen && pWindow != nullptr)
        DisplaySystem::RestoreDesktopMode(pWindow);
    if (pSingleContext != nullptr) {
        // DeviceGLDestroyContext nulls only the pointer handed to it, so a second pointer to the
        // same context has to be cleared by hand.
        if (pCurrentContext == pSingleContext)
            pCurrentContext = nullptr;
        DeviceGLDestroyContext(pSingleContext);
    }
    for (uint16_t i = 0; i < iContextCount; ++i) {
        if (pCurrentContext == aContexts[i])
            pCurrentContext = nullptr;
        DeviceGLDestroyContext(aContexts[i]);
    }
    iContextCount = 0;
    pWindow = nullptr;
}

// Copies the target's current surface, from its lower left corner, into the texture. The context
// is made current for the copy if needed, and the previous one is put back afterwards; both
// switches leave the states alone.
bool GFXRenderTarget::CopyToTexture_GL(GFXTexture *texture)
{
    GFXDeviceContext *context = pCurrentContext;
    if (texture == nullptr || context == nullptr)
        return false;
    GFXDeviceContext *previous = GFXDeviceContext::GetCurrent();
    if (previous != context && !GFXDeviceContext::SetCurrent(context, false))
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    ForgetFixedStates_GL();
    if (gl.ActiveTextureARB != nullptr)
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    // The target must match the texture's shape: 1024 by 512 uses the 2D target, 1280 by 720 the
    // rectangle target.
    GLenum const target = texture->HasPowerOfTwoSize() ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE_ARB;
    gl.BindTexture(target, GetHandleName_GL(texture->GetDeviceHandle(), GetContextGPU_GL(*context)));
    uint16_t const surfaceWidth = context->GetSurfaceWidth();
    uint16_t const surfaceHeight = context->GetSurfaceHeight();
    // At equal sizes the copy defines the texture's storage anew in a format chosen from its
    // channels, depth taking precedence over alpha. Otherwise the storage stays and only the
    // common area is overwritten: a 1024 by 1024 texture and a 1280 by 720 surface share 1024 by
    // 720, and the remaining rows keep their contents.
    if (texture->GetWidth() == surfaceWidth && texture->GetHeight() == surfaceHeight) {
        GLenum const internal = texture->HasDepthChannel()   ? GL_DEPTH_COMPONENT
                                : texture->HasAlphaChannel() ? GL_RGBA
                                                             : GL_RGB;
        gl.CopyTexImage2D(target, 0, internal, 0, 0, surfaceWidth, surfaceHeight, 0);
    } else {
        gl.CopyTexSubImage2D(target, 0, 0, 0, 0, 0, std::min<GLsizei>(texture->GetWidth(), surfaceWidth),
                             std::min<GLsizei>(texture->GetHeight(), surfaceHeight));
    }
    gl.BindTexture(target, 0);
    if (previous != context)
        GFXDeviceContext::SetCurrent(previous, false);
    return true;
}

// Reads a rectangle of the target's surface into the buffer, cut to the surface's edges. All
// checks of the arguments come before the context switch, so their early exits have nothing to
// restore.
bool GFXRenderTarget::CopyToPixelBuffer_GL(GFXPixelBuffer *buffer, uint16_t x, uint16_t y, uint16_t width,
                                           uint16_t height)
{
    GFXDeviceContext *context = pCurrentContext;
    if (buffer == nullptr || context == nullptr)
        return false;
    GLenum format = 0;
    switch (buffer->GetPixelFormat()) {
    case GFXPixelBuffer::kPixelFormatRGB:
        format = GL_RGB;
        break;
    case GFXPixelBuffer::kPixelFormatRGBA:
        format = GL_RGBA;
        break;
    case GFXPixelBuffer::kPixelFormatBGR:
        format = GL_BGR;
        break;
    case GFXPixelBuffer::kPixelFormatBGRA:
        format = GL_BGRA;
        break;
    // Other pixel formats are refused, as the read below delivers one byte per channel in one of
    // these four orders.
    default:
        return false;
    }
    uint16_t const surfaceWidth = context->GetSurfaceWidth();
    uint16_t const surfaceHeight = context->GetSurfaceHeight();
    // Besides refusing a rectangle that starts outside, this keeps the subtractions below
    // positive.
    if (x >= surfaceWidth || y >= surfaceHeight)
        return false;
    // On a surface 1280 wide, x = 1200 and width = 200 leave 80 columns.
    GLsizei const w = std::min<GLsizei>(width, surfaceWidth - x);
    GLsizei const h = std::min<GLsizei>(height, surfaceHeight - y);
    // A buffer too small for the rectangle would be written past its end.
    if (uint64_t(w) * uint64_t(h) > buffer->GetPixelCount()) {
        Log::Warning(LogCategory::kRendering, "GFXRenderTarget::CopyToPixelBuffer : buffer too small");
        return false;
    }
    GFXDeviceContext *previous = GFXDeviceContext::GetCurrent();
    if (previous != context && !GFXDeviceContext::SetCurrent(context, false))
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    // From here on each exit has to switch back to the previous context, including this one when
    // the lock fails.
    if (!buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0)) {
        if (previous != context)
            GFXDeviceContext::SetCurrent(previous, false);
        return false;
    }
    // Rows are packed without padding. With GL's default alignment of 4, an RGB row of 3 pixels
    // would take 12 bytes instead of 9, shifting the rows and running past the size checked above.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts y from the bottom, so the first row in the buffer is the lowest row of the
    // rectangle.
    gl.ReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, buffer->GetLockedData(0));
    buffer->Unlock();
    if (previous != context)
        GFXDeviceContext::SetCurrent(previous, false);
    return true;
}

} // namespace Tovarin::EngineCore
