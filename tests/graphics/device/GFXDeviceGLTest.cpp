/*
 * Exercises the OpenGL device back end on live contexts: start-up on the hardware and software
 * paths, clears, pixel copies, state flushing, buffers, occlusion queries and full-screen start.
 * Tests start a device first, since the current context, the loaded GL entry points and the driver
 * limits come from its window target. Results are then checked from two sides: through the
 * device's own interface and by reading pixels or asking GL directly. Requested states reach GL at
 * a flush, so tests that query GL flush before they ask. The captured log lines are shared by the
 * steps of a test and are cleared where an older message could satisfy a check.
 */
#include "DeviceTestSupport.h"

#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "platform/display/DisplaySystem.h"
#include "platform/gl/GLEntryPoints.h"
#include "platform/gl/GLWindowSystem.h"

#include <cstdlib>
#include <cstring>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

// Width and height differ, so a swap of the two shows up in the logged 64x48 and in the far-corner
// read at (63, 47).
constexpr uint16_t kGLTestWidth = 64;
constexpr uint16_t kGLTestHeight = 48;

class DeviceGLFixture : public DeviceFixture
{
protected:
    // Starts the fixture's device in a 64x48 window. The two flags reach Init in the reverse of
    // this parameter order: skipGLProbe first, then forceSoftwareGL. The device can be started
    // again after Shutdown, which several tests rely on.
    bool InitGL(bool forceSoftwareGL, bool skipGLProbe = false)
    {
        return oDevice.Init(0, 0, kGLTestWidth, kGLTestHeight, false, false, 0, false, nullptr, skipGLProbe,
                            forceSoftwareGL, false, false);
    }

    // Reads the window target's pixel at x, y (from the bottom row) as RGBA.
    uint32_t ReadPixel(uint16_t x, uint16_t y);
};

// Opens the device's memory target to the tests.
class DeviceGLOpenDevice : public GFXDevice
{
public:
    using GFXDevice::CreateMemoryRenderTarget;
};

} // namespace

uint32_t DeviceGLFixture::ReadPixel(uint16_t x, uint16_t y)
{
    // Needs a started device, because it goes through the default target. The result has red in
    // the top byte, so it compares directly with the values handed to SetR8G8B8A8.
    return DeviceTest::ReadTargetPixel(oDevice.GetDefaultRenderTarget(), x, y);
}

// Takes one device object through a full life on each path: start, report, one cleared frame,
// swap, shutdown. The second pass therefore also checks that a device can start again after it was
// shut down.
TEST_F(DeviceGLFixture, StartsOnEitherPathWithItsReportAndClearsAFrame)
{
    struct Case
    {
        char const *sName;
        bool bForceSoftwareGL;
        uint8_t iHardwareRendering;
        bool bSoftwareVendor;
        uint32_t iClearColor;
    } const cases[] = {
        {"hardware path through SDL", false, 1, false, 0x3366CCFFu},
        {"software renderer when forced", true, 0, true, 0xCC9933FFu},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Without this the second pass could find the messages logged by the first and succeed on
        // them.
        Lines().clear();
        ASSERT_TRUE(InitGL(c.bForceSoftwareGL));
        EXPECT_TRUE(Logged('M', "Using OpenGL device driver"));
        EXPECT_TRUE(Logged('M', "Created window render target : 64x48"));
        EXPECT_NE(IndexOf("GPU Max Capabilities :"), -1);
        GFXDeviceCaps const &caps = oDevice.GetCaps();
        // The path taken is read back from the caps: the hardware start must report 1 here and a
        // vendor other than the software renderer, the forced start 0 and that vendor.
        EXPECT_EQ(caps.hardwareRendering, c.iHardwareRendering);
        EXPECT_EQ(caps.vendor == GFXDeviceCaps::kVendorSoftwareRenderer, c.bSoftwareVendor);
        EXPECT_NE(caps.maxTextureSize, 0u) << "limits come from the driver";
        EXPECT_EQ(caps.surfaceBits[4], 24);
        EXPECT_EQ(oDevice.GetGPUCount(), 1u);

        oDevice.SetClearColor(GFXColor().SetR8G8B8A8(c.iClearColor));
        ASSERT_TRUE(oDevice.BeginScene(true, true, true));
        oDevice.EndScene();
        // Opposite corners are read, so a clear that covered just part of the window would be
        // noticed.
        EXPECT_EQ(ReadPixel(0, 0), c.iClearColor);
        EXPECT_EQ(ReadPixel(kGLTestWidth - 1, kGLTestHeight - 1), c.iClearColor);
        EXPECT_TRUE(oDevice.Swap());
        EXPECT_TRUE(oDevice.SetSwapInterval(0)) << "the OpenGL back end takes the interval";

        // The next pass calls Init on this same object, so it has to be stopped first; no context
        // may stay current afterwards.
        EXPECT_TRUE(oDevice.Shutdown());
        EXPECT_TRUE(Logged('M', "Graphic device shut down..."));
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    }
}

TEST_F(DeviceGLFixture, HardwareProbeAcceptsTheSystemOpenGL)
{
    // Mesa behind Xvfb or EGL is an acceptable driver, but not one of the
    // few a strict probe trusts.
    EXPECT_TRUE(GFXDevice::ProbeHardwareOpenGL(false));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr) << "the probe leaves no context behind";
}

// Copies parts of a cleared window into pixel buffers of various sizes and counts the pixels that
// arrived, which shows both clipping and refusal.
TEST_F(DeviceGLFixture, PixelBufferCopyKeepsToTheSurface)
{
    ASSERT_TRUE(InitGL(true));
    // The four channels have different values, so a copy with its channels in the wrong order is
    // not counted as written.
    oDevice.SetClearColor(GFXColor().SetR8G8B8A8(0x10203040u));
    ASSERT_TRUE(oDevice.BeginScene(true, true, true));
    oDevice.EndScene();
    GFXRenderTarget *target = oDevice.GetDefaultRenderTarget();

    // In the clipped case the rectangle starts at (62, 45) and asks for 10x10, but 2 columns and 3
    // rows lie inside 64x48, giving 6 pixels. In the last case 4x4 needs 16 pixels and the buffer
    // has 15, so the copy is refused whole: nothing is written, not even the part that would fit.
    struct Case
    {
        char const *sName;
        uint16_t x, y, w, h;
        uint32_t iBufferPixels;
        bool bResult;
        uint32_t iPixelsWritten;
    } const cases[] = {
        {"whole surface", 0, 0, kGLTestWidth, kGLTestHeight, uint32_t(kGLTestWidth) * kGLTestHeight, true,
         uint32_t(kGLTestWidth) * kGLTestHeight},
        {"rectangle past the corner reads only the inside", kGLTestWidth - 2, kGLTestHeight - 3, 10, 10, 100,
         true, 6},
        {"origin outside the surface", kGLTestWidth, 0, 1, 1, 1, false, 0},
        {"buffer smaller than the rectangle", 0, 0, 4, 4, 15, false, 0},
    };
    for (Case const &c : cases) {
        GFXPixelBuffer *buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(c.iBufferPixels, GFXPixelBuffer::kPixelFormatBGRA, &buffer));
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0));
        // The fill differs from the clear colour in each byte, so pixels the copy leaves alone
        // cannot be mistaken for written ones.
        std::memset(buffer->GetLockedData(0), 0xEE, buffer->GetBufferSize());
        buffer->Unlock();
        EXPECT_EQ(target->CopyToPixelBuffer(buffer, c.x, c.y, c.w, c.h), c.bResult) << c.sName;
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
        uint32_t written = 0;
        for (uint32_t i = 0; i < c.iBufferPixels; ++i) {
            unsigned char const *p = buffer->GetLockedData(i);
            // The buffer is BGRA, so the clear colour 0x10203040 (red 0x10, alpha 0x40) lies in
            // memory as 30 20 10 40.
            if (p[0] == 0x30 && p[1] == 0x20 && p[2] == 0x10 && p[3] == 0x40)
                ++written;
        }
        buffer->Unlock();
        EXPECT_EQ(written, c.iPixelsWritten) << c.sName;
        buffer->Release();
    }
}

TEST_F(DeviceGLFixture, MemoryTargetDrawsIntoItsOwnSurface)
{
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "software renderer" : "hardware path");
        // A device local to each pass is used here because the fixture's own does not expose
        // CreateMemoryRenderTarget; oDevice stays unstarted in this test.
        DeviceGLOpenDevice device;
        ASSERT_TRUE(device.Init(0, 0, kGLTestWidth, kGLTestHeight, false, false, 0, false, nullptr, false,
                                software, false, false));
        GFXRenderTarget *memory = device.CreateMemoryRenderTarget();
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(Logged('M', "Created memory render target : 1 GPUs"));
        // The memory target's size is its own, 1280x720, and does not follow the 64x48 window
        // passed to Init.
        EXPECT_EQ(memory->GetWidth(), 1280);
        EXPECT_EQ(memory->GetHeight(), 720);
        // Creating the target makes its context current. The clear below goes to whatever context
        // is current, so it would land elsewhere if this did not hold.
        ASSERT_EQ(GFXDeviceContext::GetCurrent(), memory->GetCurrentContext());
        GFXDeviceContext::GetCurrent()->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x11AA55FFu), true,
                                              true, true, true);
        // This pixel lies far outside 64x48, so it can have the colour only if the clear covered
        // the memory surface and not an area of the window's size.
        EXPECT_EQ(DeviceTest::ReadTargetPixel(memory, 1279, 719), 0x11AA55FFu);
        EXPECT_EQ(DeviceTest::ReadTargetPixel(memory, 0, 0), 0x11AA55FFu);
        // The target is given back while the device that made it is still running; Shutdown comes
        // after.
        memory->Release();
        device.Shutdown();
    }
}

// Sets one state at a time through the context, flushes, and asks GL what it now holds, so the
// translation from the device's values to GL's is checked row by row.
TEST_F(DeviceGLFixture, FlushTurnsRequestedStatesIntoGLState)
{
    using Ctx = GFXDeviceContext;
    ASSERT_TRUE(InitGL(false));
    Ctx *context = Ctx::GetCurrent();
    ASSERT_NE(context, nullptr);
    auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
    auto integer = [&](GLenum name) {
        GLint value = 0;
        gl.GetIntegerv(name, &value);
        return value;
    };

    // The rows share one context and nothing is reset between them, so their order matters. The
    // two "left as it was" rows expect GL_GREATER because the row before each has just set it:
    // asking for kCompareLess does not change the depth function, and asking for kCompareEqual
    // does not change the alpha function.
    struct Case
    {
        char const *sName;
        Ctx::StateWord eWord;
        uint32_t iValue;
        GLenum eQuery;
        GLint iExpected;
    } const cases[] = {
        {"blending on", Ctx::kStateBlending, 1, GL_BLEND, GL_TRUE},
        {"source factor source colour becomes one", Ctx::kStateBlendSourceColor, Ctx::kBlendSourceColor,
         GL_BLEND_SRC, GL_ONE},
        {"source factor destination colour", Ctx::kStateBlendSourceColor, Ctx::kBlendDestinationColor,
         GL_BLEND_SRC, GL_DST_COLOR},
        {"destination factor destination colour becomes zero", Ctx::kStateBlendDestinationColor,
         Ctx::kBlendDestinationColor, GL_BLEND_DST, GL_ZERO},
        {"destination factor one minus source colour", Ctx::kStateBlendDestinationColor,
         Ctx::kBlendOneMinusSourceColor, GL_BLEND_DST, GL_ONE_MINUS_SRC_COLOR},
        {"depth test on", Ctx::kStateDepthTest, 1, GL_DEPTH_TEST, GL_TRUE},
        {"depth function greater", Ctx::kStateDepthFunction, Ctx::kCompareGreater, GL_DEPTH_FUNC, GL_GREATER},
        {"depth function less is left as it was", Ctx::kStateDepthFunction, Ctx::kCompareLess, GL_DEPTH_FUNC,
         GL_GREATER},
        {"alpha function greater", Ctx::kStateAlphaFunction, Ctx::kCompareGreater, GL_ALPHA_TEST_FUNC,
         GL_GREATER},
        {"alpha function equal is left as it was", Ctx::kStateAlphaFunction, Ctx::kCompareEqual,
         GL_ALPHA_TEST_FUNC, GL_GREATER},
        {"front faces culled", Ctx::kStateCulledFace, Ctx::kCullFront, GL_CULL_FACE_MODE, GL_FRONT},
        {"stencil not-equal", Ctx::kStateStencilFunction, Ctx::kCompareNotEqual, GL_STENCIL_FUNC,
         GL_NOTEQUAL},
        {"stencil pass replaces", Ctx::kStateDepthPassOperation, Ctx::kStencilReplace,
         GL_STENCIL_PASS_DEPTH_PASS, GL_REPLACE},
        {"stencil depth fail inverts", Ctx::kStateDepthFailOperation, Ctx::kStencilInvert,
         GL_STENCIL_PASS_DEPTH_FAIL, GL_INVERT},
        {"smooth shading", Ctx::kStateShadeModel, Ctx::kShadeSmooth, GL_SHADE_MODEL, GL_SMOOTH},
        {"colour writes to red only", Ctx::kStateColorWriteMask, 1, GL_COLOR_WRITEMASK, GL_TRUE},
    };
    for (Case const &c : cases) {
        context->SetState(c.eWord, c.iValue);
        context->FlushStates();
        EXPECT_EQ(integer(c.eQuery), c.iExpected) << c.sName;
    }
    // The last row set the write mask to 1, whose lowest bit is red. Asking for the four channels
    // together shows that green, blue and alpha were turned off as well.
    GLboolean mask[4] = {};
    gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && !mask[2] && !mask[3]);

    // A viewport without size leaves the GL viewport alone.
    context->SetViewport(0, 0, 32, 16);
    // The 32x16 viewport must be in GL before the next request is made; otherwise the check below
    // could not tell an ignored request from one that was never preceded by a good one.
    context->FlushStates();
    context->SetViewport(5, 5, 0, 10);
    context->FlushStates();
    GLint viewport[4] = {};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    // GL returns x, y, width and height, so elements 2 and 3 hold the size, still 32x16 after the
    // 0x10 request.
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
}

// glClear by itself is not bounded by the viewport, so the limit seen here has to come from the
// context's Clear.
TEST_F(DeviceGLFixture, ClearKeepsToTheViewport)
{
    ASSERT_TRUE(InitGL(false));
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    // Paints the whole window opaque black first, giving the pixels outside the later viewport a
    // known colour. The last four arguments are the red, green, blue and alpha channels to write.
    ASSERT_TRUE(
        context->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true));
    context->SetViewport(0, 0, 16, 16);
    context->FlushStates();
    ASSERT_TRUE(
        context->Clear(true, false, false, GFXColor().SetR8G8B8A8(0xFF0000FFu), true, true, true, true));
    // With a 16x16 viewport at the origin, (15, 15) is the last pixel inside and (16, 0) the first
    // one to its right.
    EXPECT_EQ(ReadPixel(15, 15), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(16, 0), 0x000000FFu) << "outside the viewport";
    // Only the green channel written.
    context->SetViewport(0, 0, kGLTestWidth, kGLTestHeight);
    ASSERT_TRUE(
        context->Clear(true, false, false, GFXColor().SetR8G8B8A8(0x00FF00FFu), false, true, false, false));
    // The pixel was 0xFF0000FF. Writing just the green of 0x00FF00FF keeps the old red, blue and
    // alpha, which gives 0xFFFF00FF.
    EXPECT_EQ(ReadPixel(0, 0), 0xFFFF00FFu);
}

// A scene is entered once and left by EndScene; entering it sets the whole
// window's viewport before the clear; the device's own Clear writes every
// channel with its clear colour.
TEST_F(DeviceGLFixture, ScenesTakeTheWholeViewportAndClearEveryChannel)
{
    ASSERT_TRUE(InitGL(false));
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    ASSERT_TRUE(
        context->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true));
    context->SetViewport(0, 0, 16, 16);
    // Flushed so that GL really holds the small viewport when the scene begins; the far-corner
    // check below depends on BeginScene replacing it.
    context->FlushStates();
    oDevice.SetClearColor(GFXColor().SetR8G8B8A8(0xFF0000FFu));
    ASSERT_TRUE(oDevice.BeginScene(true, true, true));
    EXPECT_TRUE(oDevice.IsInScene());
    // The refused second entry leaves the first scene open, so a single EndScene further down
    // still closes it.
    EXPECT_FALSE(oDevice.BeginScene(false, false, false)) << "already in a scene";
    EXPECT_EQ(ReadPixel(kGLTestWidth - 1, kGLTestHeight - 1), 0xFF0000FFu) << "outside the old viewport";
    oDevice.SetClearColor(GFXColor().SetR8G8B8A8(0x00FF00FFu));
    EXPECT_TRUE(oDevice.Clear(true, false, false, false));
    EXPECT_EQ(ReadPixel(0, 0), 0x00FF00FFu) << "red cleared, green written";
    oDevice.EndScene();
    EXPECT_FALSE(oDevice.IsInScene());
}

TEST_F(DeviceGLFixture, FramebufferCheckNamesTheFault)
{
    ASSERT_TRUE(InitGL(false));
    auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
    // The framebuffer functions come from an extension and are called straight through their
    // pointers below, so the test stops here if they were not loaded.
    ASSERT_NE(gl.GenFramebuffersEXT, nullptr);
    EXPECT_TRUE(CheckFramebufferStatus_GL()) << "the window's own framebuffer";
    GLuint framebuffer = 0;
    // A newly made framebuffer has no attachments, which GL reports as incomplete for a missing
    // attachment; that is the fault the check must name.
    gl.GenFramebuffersEXT(1, &framebuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    Lines().clear();
    EXPECT_FALSE(CheckFramebufferStatus_GL());
    EXPECT_TRUE(Logged('W', "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"));
    // Puts the window's own framebuffer back before the empty one is deleted.
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.DeleteFramebuffersEXT(1, &framebuffer);
}

// Checks two kinds of device object against GL itself: the bytes that reach a buffer and the count
// of buffers the device tracks, then the number of pixels an occlusion query sees.
TEST_F(DeviceGLFixture, BuffersKeepTheirBytesAndQueriesCountDrawnPixels)
{
    ASSERT_TRUE(InitGL(false));
    auto const &gl = Tovarin::Platform::GLEntryPoints::Get();

    struct Case
    {
        char const *sName;
        bool bIndex;
        uint8_t iUsage;
    } const cases[] = {{"static vertices", false, 0},
                       {"dynamic vertices", false, 1},
                       {"static indices", true, 0},
                       {"dynamic indices", true, 1}};
    for (Case const &c : cases) {
        GFXHandle handle = 0;
        bool const made = c.bIndex ? oDevice.CreateHardwareIndexBuffer(handle, 2, 16, c.iUsage, 0)
                                   : oDevice.CreateHardwareVertexBuffer(handle, 16, 16, c.iUsage, 0, 0);
        ASSERT_TRUE(made) << c.sName;
        unsigned char const bytes[4] = {1, 2, 3, 4};
        auto update = [&](uint32_t offset, uint32_t size, uint8_t discard) {
            return c.bIndex ? oDevice.UpdateHardwareIndexBuffer(handle, offset, size, bytes, discard)
                            : oDevice.UpdateHardwareVertexBuffer(handle, offset, size, bytes, discard);
        };
        // Four bytes at offset 12 end exactly at 16 and are accepted; at offset 14 they would end
        // at 18 and are refused.
        EXPECT_TRUE(update(12, 4, 0)) << c.sName;
        EXPECT_FALSE(update(14, 4, 0)) << c.sName << ": past the end";
        GLenum const target = c.bIndex ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
        unsigned char read[4] = {};
        // The handle is used as an address whose first 32 bits are the GL buffer name, so this
        // read depends on that layout of the device's buffer objects.
        gl.BindBufferARB(target, *reinterpret_cast<uint32_t const *>(handle));
        gl.GetBufferSubDataARB(target, 12, 4, read);
        gl.BindBufferARB(target, 0);
        // Also shows that the refused update wrote nothing: had its first bytes gone in at offset
        // 14, this would read 1 2 1 2 instead of 1 2 3 4.
        EXPECT_EQ(std::memcmp(read, bytes, 4), 0) << c.sName;
        auto const list = c.bIndex ? GFXDevice::kHardwareIndexBuffers : GFXDevice::kHardwareVertexBuffers;
        // Static and dynamic buffers of a kind are counted in the same list, so each pass must
        // destroy its buffer for the next to find a count of 1.
        EXPECT_EQ(oDevice.GetHardwareObjects(list).GetCount(), 1u) << c.sName;
        if (c.bIndex)
            oDevice.DestroyHardwareIndexBuffer(handle);
        else
            oDevice.DestroyHardwareVertexBuffer(handle);
        // Destroying also clears the caller's handle, which is taken by reference.
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(oDevice.GetHardwareObjects(list).GetCount(), 0u) << c.sName;
    }

    // A hardware context (Mesa's llvmpipe under a display) gets queries
    // from its extension list; the software renderer's feature set leaves
    // them off, so they are forced there.
    if (oDevice.GetCaps().hardwareRendering) {
        EXPECT_EQ(oDevice.GetCaps().occlusionQueries, 1) << "the driver lists GL_ARB_occlusion_query";
    }
    oDevice.GetCaps().occlusionQueries = 1;
    GFXHandle query = 0;
    ASSERT_TRUE(oDevice.CreateOcclusionQuery(query));
    ASSERT_TRUE(oDevice.BeginScene(true, true, true));
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Maps one unit to one pixel of the window, with the origin at the bottom left, so the quad's
    // corners below are pixel positions.
    gl.Ortho(0, kGLTestWidth, 0, kGLTestHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    ASSERT_TRUE(oDevice.BeginOcclusionQuery(query));
    gl.Begin(GL_QUADS);
    gl.Vertex3f(4, 4, 0);
    gl.Vertex3f(14, 4, 0);
    gl.Vertex3f(14, 24, 0);
    gl.Vertex3f(4, 24, 0);
    gl.End();
    oDevice.EndOcclusionQuery(query);
    // Waits until GL has carried out the drawing, so the query's result is available when it is
    // asked for on the next lines.
    gl.Finish();
    uint32_t pixels = 0;
    EXPECT_TRUE(oDevice.CheckOcclusionQuery(query, pixels));
    // The quad spans x 4 to 14 and y 4 to 24, which is 10 by 20, or 200 pixels.
    EXPECT_EQ(pixels, 10u * 20u);
    oDevice.EndScene();
    oDevice.DestroyOcclusionQuery(query);
}

// Each window target takes the entry points and the driver's limits of the
// context it made, whatever path and context filled them before: a hardware
// device after the software renderer and after a table loaded on a context
// of its own reports the hardware driver's limits.
TEST_F(DeviceGLFixture, EachWindowTargetTakesTheLimitsOfItsOwnContext)
{
    using Tovarin::Platform::GLDriverLimits;
    using Tovarin::Platform::GLEntryPoints;
    using Tovarin::Platform::GLSurface;
    using Tovarin::Platform::GLWindowSystem;
    // Starting with the software renderer fills the shared entry points and limits from that path,
    // so leftovers from it would show in the hardware device's vendor below.
    ASSERT_TRUE(InitGL(true));
    EXPECT_EQ(oDevice.GetCaps().vendor, GFXDeviceCaps::kVendorSoftwareRenderer);
    ASSERT_TRUE(oDevice.Shutdown());

    // A table loaded on a context of its own (as the program tools do)
    // carries that context's limits, not stale ones.
    GLDriverLimits::Get().iMaxTextureSize = 1;
    GLSurface surface;
    ASSERT_TRUE(GLWindowSystem::CreateHardware(surface, nullptr, 32, 32, false, 0));
    ASSERT_TRUE(GLWindowSystem::MakeCurrent(&surface));
    // Load works on the current context, so the surface is made current first. It must replace the
    // limit of 1 planted above.
    EXPECT_TRUE(GLEntryPoints::Get().Load());
    EXPECT_GT(GLDriverLimits::Get().iMaxTextureSize, 1);
    // The context is released before its surface is destroyed, so no destroyed context stays
    // current.
    GLWindowSystem::MakeCurrent(nullptr);
    GLWindowSystem::Destroy(surface);

    // A planted limit of 1 again: if the device start kept the old table, its caps would report 1
    // and fail the check below.
    GLDriverLimits::Get().iMaxTextureSize = 1;
    ASSERT_TRUE(InitGL(false));
    EXPECT_NE(oDevice.GetCaps().vendor, GFXDeviceCaps::kVendorSoftwareRenderer);
    EXPECT_GT(oDevice.GetCaps().maxTextureSize, 1u);
    oDevice.SetClearColor(GFXColor().SetR8G8B8A8(0x204060FFu));
    ASSERT_TRUE(oDevice.BeginScene(true, true, true));
    oDevice.EndScene();
    // Drawing and reading a pixel shows that the entry points work with the new context, beyond
    // the limits being right.
    EXPECT_EQ(ReadPixel(3, 3), 0x204060FFu);
}

// A full-screen window target takes the display to its size first; a size
// the display cannot take gives no target.
TEST_F(DeviceGLFixture, FullScreenTargetNeedsADisplayModeOfItsSize)
{
    using Tovarin::Platform::DisplaySystem;
    // The display mode is asked for before any device has started, so video has to be started
    // here.
    ASSERT_TRUE(Tovarin::Platform::GLWindowSystem::StartVideo());
    DisplaySystem::Mode mode;
    ASSERT_TRUE(DisplaySystem::GetCurrentMode(mode));
    struct Case
    {
        char const *sName;
        uint16_t iWidth, iHeight;
        bool bCreated;
    } const cases[] = {
        {"a size the display has", uint16_t(mode.iWidth), uint16_t(mode.iHeight), true},
        {"a size it has not", 123, 77, false},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(oDevice.Init(0, 0, c.iWidth, c.iHeight, true, false, 0, false, nullptr, false, false, false,
                               false),
                  c.bCreated)
            << c.sName;
        // A failed start leaves no window target to ask, so this is checked just for the size that
        // works.
        if (c.bCreated) {
            EXPECT_TRUE(oDevice.GetDefaultRenderTarget()->IsFullScreen()) << c.sName;
        }
        // Runs after the failed start too; after the good one it stops the device so that the next
        // Init begins afresh.
        oDevice.Shutdown();
    }
}
