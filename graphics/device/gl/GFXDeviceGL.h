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

struct GFXHardwareBackEnd;
// The OpenGL back end's hardware objects: vertex and index buffers and
// occlusion queries.
GFXHardwareBackEnd const &GetHardwareBackEnd_GL();

} // namespace Tovarin::EngineCore
