#pragma once

#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXDeviceContext.h"
#include "platform/gl/GLEntryPoints.h"

namespace Tovarin::EngineCore {

// True when the name occurs in the driver's extension string; logs whether
// it was found (a missing one as a warning). A null name is not found.
bool LogGLExtension(Platform::GLDriverLimits const &limits, char const *name);
// The same for the window system's extensions; false without a log line
// when the window system lists none.
bool LogWGLExtension(Platform::GLEntryPoints const &gl, char const *name);

// Turns what the driver behind the entry table offers into the capability
// record and logs it. False only for an OpenGL 1.0 driver.
bool ReportGLDevice(GFXDeviceCaps &caps, Platform::GLEntryPoints const &gl,
                    Platform::GLDriverLimits const &limits, bool skipGLProbe);

// The context routines of the OpenGL back end: clearing, applying the
// requested states that changed, and the framebuffer check (true when the
// bound framebuffer is complete; else one warning naming the fault).
bool Clear_GL(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
              bool green, bool blue, bool alpha);
void FlushStates_GL(GFXDeviceContext &context);
bool CheckFramebufferStatus_GL();

// The context's draw routines: each sets up the programs and vertex arrays,
// draws and tears the arrays down again. `mode` is a GL primitive mode.
void DrawIndexedHardware_GL(GFXDeviceContext &context, uint32_t mode, uint32_t start, uint32_t count,
                            uint8_t indexSize, GFXHandle indexBuffer, uint32_t min, uint32_t max);
void DrawIndexed_GL(GFXDeviceContext &context, uint32_t mode, void const *indices, uint32_t count,
                    uint8_t indexSize, uint32_t min, uint32_t max);
void DrawArrays_GL(GFXDeviceContext &context, uint32_t mode, uint32_t first, uint32_t count);

// Programs stay bound and enabled between draws. Forget: the bound programs
// of the current context are unknown (after a context switch, a compile or
// a deletion), so the next draw binds or unbinds what it needs. Unbind:
// both program kinds switched off, as the fixed pipeline expects.
void ForgetBoundPrograms_GL();
void UnbindPrograms_GL();

// A flush sends the texture units and fixed-function lights only where they
// differ from what the last flush left. Forget: that is unknown, because
// something else bound a texture, set its parameters, selected a unit or
// switched the context; the next flush sends everything.
void ForgetFixedStates_GL();

// The GL texture name a stage binds for the GPU; 0 without a texture.
GLuint GetStageTextureName_GL(GFXDeviceContext::Stage const &stage, uint32_t gpu);

// What an OpenGL handle points at: the GL name (textures, render buffers
// and framebuffer objects use no other word), then a buffer's byte size and
// GL usage (kept to re-allocate the storage when its contents are dropped).
struct GLHandleRecord
{
    uint32_t iName = 0;
    uint32_t iSize = 0;
    uint32_t iUsage = 0;
};
GLHandleRecord *AllocHandleRecord_GL();
void FreeHandleRecord_GL(GLHandleRecord *record);
// The GL name behind a handle for a GPU (only GPU 0 exists here); 0 for none.
uint32_t GetHandleName_GL(GFXHandle handle, uint32_t gpu);
// The GPU a context of this back end draws on.
uint32_t GetContextGPU_GL(GFXDeviceContext const &context);
// The framebuffer a context draws into on its own surface (0: the window's).
uint32_t GetContextFramebuffer_GL(GFXDeviceContext const &context);

class GFXDevice;
class GFXTexture;
// Render buffers, textures and framebuffer objects (the hardware table's
// entries; handles are records, cube textures bare GL names).
bool CreateHardwareRenderBuffer_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                   uint32_t height, GFXHandle &second);
void DestroyHardwareRenderBuffer_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &second);
bool CreateHardwareTexture2D_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t mipCount, uint8_t usage, uint32_t flags,
                                void const *data, uint32_t dataFormat, GFXHandle &pixelBuffer,
                                GFXHandle &third, uint32_t borderColor);
bool UpdateHardwareTexture2D_GL(GFXDevice &device, GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                uint32_t width, uint32_t height, uint32_t rowLength, void const *data,
                                uint32_t dataFormat, GFXHandle pixelBuffer, uint32_t last);
void DestroyHardwareTexture2D_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &pixelBuffer,
                                 GFXHandle &third);
bool CreateHardwareTexture3D_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t depth, uint32_t mipCount, uint8_t usage,
                                uint32_t flags, void const *data, uint32_t dataFormat, GFXHandle &pixelBuffer,
                                GFXHandle &third, uint32_t borderColor);
void DestroyHardwareTexture3D_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &pixelBuffer,
                                 GFXHandle &third);
bool CreateHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t edge,
                                  uint32_t levelCount, void const *const *faces, uint32_t dataFormat);
bool UpdateHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle handle, uint32_t const *values,
                                  void const *const *faces, uint32_t dataFormat);
void DestroyHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle &handle);
bool CreateRenderToFramebufferObject_GL(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                        GFXTexture *second, GFXHandle &handle);
void DestroyRenderToFramebufferObject_GL(GFXDevice &device, GFXHandle &handle);
bool EnableRenderToFramebuffer_GL(GFXDevice &device, GFXHandle handle);
bool DisableRenderToFramebuffer_GL(GFXDevice &device);
bool CreateRenderToTextureObject_GL(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                    GFXTexture *second, GFXHandle &handle);
void DestroyRenderToTextureObject_GL(GFXDevice &device, GFXHandle &handle);
bool EnableRenderToTexture_GL(GFXDevice &device, GFXHandle handle);
bool DisableRenderToTexture_GL(GFXDevice &device);

struct GFXHardwareBackEnd;
// The OpenGL back end's hardware objects: buffers, textures, render
// buffers, framebuffer objects and occlusion queries.
GFXHardwareBackEnd const &GetHardwareBackEnd_GL();

} // namespace Tovarin::EngineCore
