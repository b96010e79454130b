/*
 * Makes, sizes and releases the textures and framebuffer objects that full-screen effects read and
 * draw into, and starts each camera's offscreen frame. EnableFSFXSupport comes first: it drops
 * what exists and records which effects the device can run, and EnableFSFX then accepts only
 * those. The CheckFSFX methods make a texture or object on first use and return true at once when
 * it is there, so callers may repeat them every frame. PrepareFSFX sends a camera's drawing into
 * buffer 0 of a pair of colour and depth copies, and the copy getters and restore methods move
 * images between the current target and that pair. What has been made keeps its size until it is
 * released.
 */
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

// Effects need a surface of at least this many pixels on each side.
constexpr uint16_t kRenderTargetFSFXMinSide = 16;

// A framebuffer object just made starts cleared.
void RenderTargetFSFXClearNewFramebuffer(GFXDevice *device, GFXHandle object)
{
    // The bind may fail; then nothing is cleared and there is nothing to unbind. A bind that
    // worked is undone at once, so making an object in the middle of a frame does not leave it as
    // the target.
    if (device->EnableRenderToFramebuffer(object)) {
        device->Clear(true, true, true, true);
        device->DisableRenderToFramebuffer();
    }
}

// Looked up on each call instead of being kept, so the answer follows the kernel. It is null while
// there is no kernel, and callers have to test it before use.
GFXDevice *RenderTargetFSFXDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

// The texture comes back without size or format; a CreateFromMemory or CreateDepth24 call gives it
// both. The caller takes it over and ends it with Release, as the slot filler does when that call
// fails.
GFXTexture *RenderTargetFSFXNewTexture()
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    return factory != nullptr
               ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture))
               : nullptr;
}

// Fills an empty texture slot with a new temporary texture that make sets
// up on the kernel's device; a slot already filled is kept. A texture make
// fails on is released and the slot stays empty.
template <class Make> bool RenderTargetFSFXFillTextureSlot(GFXTexture *&slot, Make const &make)
{
    // Width, height and format are not compared with the ones asked for now. A filled slot is
    // taken as it is, so a change of frame size has to empty the slots first, which
    // ReleaseFSFXResources does.
    if (slot != nullptr)
        return true;
    GFXDevice *device = RenderTargetFSFXDevice();
    if (device == nullptr)
        return false;
    GFXTexture *texture = RenderTargetFSFXNewTexture();
    if (texture == nullptr)
        return false;
    if (!make(*device, *texture)) {
        texture->Release();
        return false;
    }
    // Written only after make has succeeded, so that later calls can take a non-null slot for a
    // finished texture.
    slot = texture;
    return true;
}

// Serves textures, buffers and meshes alike. The pointer ends as null, so a second call does
// nothing and a Check method sees an empty slot.
template <class T> void RenderTargetFSFXRelease(T *&object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Multitexturing, textures of any size and framebuffer objects: what the
// effect textures and offscreen rendering need.
bool RenderTargetFSFXHasOffscreenCaps(GFXDeviceCaps const &caps)
{
    // Either kind of free-size texture will do. A device with multitexturing and framebuffer
    // objects but neither kind fails, since a frame of 1280x720 would have no texture of its own
    // size.
    return caps.multitexture != 0 && (caps.rectangleTextures != 0 || caps.npotTextures != 0) &&
           caps.framebufferObjects != 0;
}

// Zero is the mark for an object not made. The handle ends as zero on every path, so the next
// Check call builds a new object instead of trusting an old number.
void RenderTargetFSFXDestroyTextureObject(GFXDevice *device, GFXHandle &handle)
{
    if (handle != 0 && device != nullptr)
        device->DestroyRenderToTextureObject(handle);
    handle = 0;
}

// Framebuffer objects have their own destroy call on the device, so a handle must go to the helper
// of its own kind.
void RenderTargetFSFXDestroyFramebufferObject(GFXDevice *device, GFXHandle &handle)
{
    if (handle != 0 && device != nullptr)
        device->DestroyRenderToFramebufferObject(handle);
    handle = 0;
}

// Draws a copy back into the current target, flipped as offscreen targets
// need; false without fragment programs or the copy, and when the copy
// could not be drawn (no program for it, or no full-screen pass).
template <class Pass> bool RenderTargetFSFXRestore(bool haveCopy, Pass pass)
{
    // All tests come before the first change of device state, so a refused restore leaves the
    // vertical flip as it was.
    GFXDevice *device = RenderTargetFSFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms() || !haveCopy)
        return false;
    // The flip is a state of the device and not of this one draw. It is switched off again whether
    // or not the pass ran, otherwise the drawing that follows would inherit it.
    device->EnableVerticalFlip(device->UseRenderTargetVerticalFlip());
    bool drawn = false;
    if (device->DrawSfxBegin()) {
        drawn = pass(*device);
        device->DrawSfxEnd();
    }
    device->EnableVerticalFlip(false);
    return drawn;
}

} // namespace

// Gives the effect chains of this class the lookup that is local to this file, with the same null
// result when there is no kernel.
GFXDevice *GFXRenderTarget::GetFSFXDevice() { return RenderTargetFSFXDevice(); }

// ---------------------------------------------------------------------------
// Support and release

void GFXRenderTarget::ReleaseFSFXResources()
{
    // Handles are zeroed and pointers nulled as they go, which is what makes the Check methods
    // build everything anew. It is harmless to call this with nothing made, because the helpers
    // skip zero handles and null pointers.
    GFXDevice *device = RenderTargetFSFXDevice();
    RenderTargetFSFXDestroyTextureObject(device, hFSFXPackedDepthObject);
    for (GFXHandle &handle : aFSFXBlurObjects)
        RenderTargetFSFXDestroyTextureObject(device, handle);
    RenderTargetFSFXDestroyTextureObject(device, hFSFXMotionBlurObject);
    RenderTargetFSFXDestroyTextureObject(device, hFSFXBloomObject);
    for (GFXHandle &handle : aFSFXDrawToCopyObjects)
        RenderTargetFSFXDestroyFramebufferObject(device, handle);
    RenderTargetFSFXDestroyFramebufferObject(device, hFSFXDrawToCopyAndNormalObject);

    // Textures wait until all objects are gone because objects share them: depth copy 0 can be
    // attached to the motion blur object, to draw-to-copy object 0 and to the object with normals
    // at the same time.
    for (GFXTexture *&texture : aFSFXColorCopyTextures)
        RenderTargetFSFXRelease(texture);
    for (GFXTexture *&texture : aFSFXDepthCopyTextures)
        RenderTargetFSFXRelease(texture);
    RenderTargetFSFXRelease(pFSFXPackedDepthTexture);
    RenderTargetFSFXRelease(pFSFXPackedDepthDepthTexture);
    RenderTargetFSFXRelease(pFSFXBloomColorTexture);
    RenderTargetFSFXRelease(pFSFXBloomDepthTexture);
    RenderTargetFSFXRelease(pFSFXNormalTexture);
    for (GFXTexture *&texture : aFSFXBlurColorTextures)
        RenderTargetFSFXRelease(texture);
    for (GFXTexture *&texture : aFSFXBlurDepthTextures)
        RenderTargetFSFXRelease(texture);
    RenderTargetFSFXRelease(pFSFXMotionBlurColorTexture);
    RenderTargetFSFXRelease(pFSFXMotionBlurDepthTexture);
    // The distortion map, grid, mesh and look-up textures were handed in by the client and are
    // dropped as well, so they have to be set again after support has been switched.
    RenderTargetFSFXRelease(pFSFXDistortionMapTexture);
    RenderTargetFSFXRelease(pFSFXDistortionGrid);
    RenderTargetFSFXRelease(pFSFXDistortionMesh);
    for (GFXTexture *&texture : aFSFXColorGradingTextures)
        RenderTargetFSFXRelease(texture);
}

// Marks copies and history as stale and withdraws support before the first early return, so a call
// that fails halfway cannot leave an effect marked as supported by old findings. True means the
// release was carried out and, when enabling, that the support table was filled in.
bool GFXRenderTarget::EnableFSFXSupport(bool enable)
{
    bFSFXSupportEnabled = enable;
    // The copies are about to go, so their valid bits are cleared. The three history bits are set
    // so that the first frame afterwards ignores old images: motion blur blends with factor 0,
    // bloom takes no feedback, and velocity blur only stores its matrix.
    iFSFXFlags =
        (iFSFXFlags & ~uint32_t(kFSFXFlagColorCopyValid | kFSFXFlagDepthCopyValid | kFSFXFlagChainRunning)) |
        kFSFXFlagMotionBlurHistoryInvalid | kFSFXFlagBloomHistoryInvalid |
        kFSFXFlagVelocityBlurHistoryInvalid;
    // Levels and saturation tint the frame in place and need neither copy nor offscreen object, so
    // their entries keep their values here.
    for (uint32_t type = 0; type < kFSFXTypeCount; ++type)
        if (type != kFSFXTypeLevels && type != kFSFXTypeSaturation)
            aFSFXSupported[type] = 0;

    GFXDevice *device = RenderTargetFSFXDevice();
    if (pCurrentContext == nullptr || device == nullptr)
        return false;
    GFXDeviceCaps const &caps = device->GetCaps();
    // Without these capabilities nothing was ever made.
    if (!RenderTargetFSFXHasOffscreenCaps(caps))
        return false;
    ReleaseFSFXResources();
    // The smallest blur textures are a sixteenth of the frame: 16 >> 4 is 1 pixel, while 15 >> 4
    // would be 0.
    if (pCurrentContext->GetSurfaceWidth() < kRenderTargetFSFXMinSide ||
        pCurrentContext->GetSurfaceHeight() < kRenderTargetFSFXMinSide)
        return false;
    // Switching off ends here with everything released, and counts as success.
    if (!enable)
        return true;

    // These three effects read depth as a texture, so they need depth textures and no
    // multisampling. Ambient occlusion also needs draw buffers, because the scene writes its
    // colours and its normals in one go.
    bool const depthOK = caps.depthTextures != 0 && caps.depthEffects != 0 && !device->UseMultiSampling();
    for (FSFXType type :
         {kFSFXTypeBloom, kFSFXTypeMotionBlur, kFSFXTypeMonochrome, kFSFXTypeDistortion, kFSFXTypeContrast,
          kFSFXTypeVelocityBlur, kFSFXTypeDistortionMap, kFSFXTypeDistortionGrid, kFSFXTypeDistortionMesh,
          kFSFXTypeGamma, kFSFXTypeColorGrading, kFSFXTypeHMDWarp})
        aFSFXSupported[type] = 1;
    aFSFXSupported[kFSFXTypeDepthBlur] = depthOK;
    aFSFXSupported[kFSFXTypeDepthOutline] = depthOK;
    aFSFXSupported[kFSFXTypeSSAO] = depthOK && caps.drawBuffers != 0;

    // The release above took the draw-to-copy objects too. Offscreen rendering the client asked
    // for gets both back now and ends if either fails; offscreen rendering that only ambient
    // occlusion had started ends here, and PrepareFSFX starts it again when needed.
    if (bOffscreenInEffect) {
        if (!bOffscreenRequested)
            bOffscreenInEffect = false;
        else
            bOffscreenInEffect = CheckFSFXDrawToCopyTexture(0) && CheckFSFXDrawToCopyTexture(1);
    }
    return true;
}

// Returns the state the effect ends up in, not whether the call was understood: switching off
// gives false, and so does switching on an unsupported type. Support is looked at only here, at
// the moment of the call.
bool GFXRenderTarget::EnableFSFX(FSFXType type, bool enable)
{
    if (type >= kFSFXTypeCount)
        return false;
    aFSFXEnabled[type] = enable && aFSFXSupported[type] != 0;
    return aFSFXEnabled[type] != 0;
}

// The value is kept as given. Limits are applied where it is read: the motion blur amount is
// capped at 0.99 and the outline master at 0.999 by their own chains.
bool GFXRenderTarget::SetFSFXParameter(FSFXParameter parameter, float value)
{
    if (parameter >= kFSFXParameterCount)
        return false;
    aFSFXParameters[parameter] = value;
    return true;
}

// The slot holds a counted reference until another texture replaces it or ReleaseFSFXResources
// lets it go. The four setters below follow the same rule.
void GFXRenderTarget::SetFSFXDistortionMapTexture(GFXTexture *texture)
{
    ReplaceCountedReference(pFSFXDistortionMapTexture, texture);
}

// Look-up textures 0 and 1 go to the grading pass together, along with the crossfade parameter.
void GFXRenderTarget::SetFSFXColorGradingLookUpTexture0(GFXTexture *texture)
{
    ReplaceCountedReference(aFSFXColorGradingTextures[0], texture);
}

void GFXRenderTarget::SetFSFXColorGradingLookUpTexture1(GFXTexture *texture)
{
    ReplaceCountedReference(aFSFXColorGradingTextures[1], texture);
}

void GFXRenderTarget::SetFSFXDistortionGridVB(GFXVertexBuffer *buffer)
{
    ReplaceCountedReference(pFSFXDistortionGrid, buffer);
}

// With a null mesh, PerformFSFX_DistortionMesh returns before it touches a buffer.
void GFXRenderTarget::SetFSFXDistortionMesh(GFXMesh *mesh)
{
    ReplaceCountedReference(pFSFXDistortionMesh, mesh);
}

// ---------------------------------------------------------------------------
// Effect textures and objects, made on first use

uint16_t GFXRenderTarget::GetFSFXFullWidth() const
{
    // The offscreen buffers can be larger or smaller than the window, so while they are in use
    // they set the size of the frame. Anything that sizes textures through this method must have
    // bOffscreenInEffect set correctly beforehand. Without a context the answer is 0.
    if (bOffscreenInEffect)
        return iOffscreenActualWidth;
    return pCurrentContext != nullptr ? pCurrentContext->GetSurfaceWidth() : 0;
}

uint16_t GFXRenderTarget::GetFSFXFullHeight() const
{
    if (bOffscreenInEffect)
        return iOffscreenActualHeight;
    return pCurrentContext != nullptr ? pCurrentContext->GetSurfaceHeight() : 0;
}

// Only the two frame copies pass windowFormat, so that they match the window they are copied from.
// The textures that effects draw into take the 32-bit format in any window.
bool GFXRenderTarget::CheckFSFXColorTexture(GFXTexture *&slot, uint16_t width, uint16_t height,
                                            bool windowFormat)
{
    return RenderTargetFSFXFillTextureSlot(slot, [&](GFXDevice &device, GFXTexture &texture) {
        GFXDeviceCaps const &caps = device.GetCaps();
        // The window's own depth of colour when it has 16 bits of it.
        bool const sixteen =
            windowFormat && caps.surfaceBits[0] + caps.surfaceBits[1] + caps.surfaceBits[2] == 16;
        // Surface bits of 5, 6 and 5 add up to 16 and pick colorFormat16; 8, 8 and 8 add up to 24
        // and pick colorFormat32.
        uint32_t const format = sixteen ? caps.colorFormat16 : caps.colorFormat32;
        return texture.CreateFromMemory(GFXTexture::Format(format), GFXTexture::kUsageRenderTarget, 0, width,
                                        height, 1, nullptr, 1, 0);
    });
}

// The two depth copies ask for sampled because passes read them; the other depth textures serve
// only as attachments. Without depth texture support the request falls back to a render buffer and
// the call can still return true.
bool GFXRenderTarget::CheckFSFXDepthTexture(GFXTexture *&slot, uint16_t width, uint16_t height, bool sampled)
{
    return RenderTargetFSFXFillTextureSlot(slot, [&](GFXDevice &device, GFXTexture &texture) {
        GFXTexture::Usage const usage = sampled && device.GetCaps().depthTextures != 0
                                            ? GFXTexture::kUsageRenderTarget
                                            : GFXTexture::kUsageRenderBuffer;
        return texture.CreateDepth24(width, height, 1, usage, 0, GFXColor());
    });
}

// The textures must exist by now, which is why callers put this call last in a row of && after the
// Check calls that make them. A handle already set is kept without looking at which textures it
// was made from.
bool GFXRenderTarget::CheckFSFXRenderToTexture(GFXHandle &handle, GFXTexture *color, GFXTexture *depth)
{
    if (handle != 0)
        return true;
    GFXDevice *device = RenderTargetFSFXDevice();
    return device != nullptr && device->CreateRenderToTextureObject(color, depth, nullptr, handle);
}

// The slot is tested first, so an index past 1 gives false and never reaches the array.
bool GFXRenderTarget::CheckFSFXColorCopyTexture(uint8_t slot)
{
    return slot < 2 &&
           CheckFSFXColorTexture(aFSFXColorCopyTextures[slot], GetFSFXFullWidth(), GetFSFXFullHeight(), true);
}

bool GFXRenderTarget::CheckFSFXDepthCopyTexture(uint8_t slot)
{
    return slot < 2 &&
           CheckFSFXDepthTexture(aFSFXDepthCopyTextures[slot], GetFSFXFullWidth(), GetFSFXFullHeight(), true);
}

// Full size, because it is attached next to colour copy 0 and depth copy 0 in one framebuffer
// object.
bool GFXRenderTarget::CheckFSFXNormalTexture()
{
    return CheckFSFXColorTexture(pFSFXNormalTexture, GetFSFXFullWidth(), GetFSFXFullHeight(), false);
}

// Half of each side, the size of blur depth texture 0 which it shares: 1280x720 gives 640x360.
bool GFXRenderTarget::CheckFSFXDownsampleDepthAndPackColorTexture()
{
    return CheckFSFXColorTexture(pFSFXPackedDepthTexture, GetFSFXFullWidth() >> 1, GetFSFXFullHeight() >> 1,
                                 false);
}

bool GFXRenderTarget::CheckFSFXDownsampleDepthAndPackDepthTexture()
{
    return CheckFSFXDepthTexture(pFSFXPackedDepthDepthTexture, GetFSFXFullWidth() >> 1,
                                 GetFSFXFullHeight() >> 1, false);
}

// A quarter of each side, to match blur depth texture 1: 1280x720 gives 320x180.
bool GFXRenderTarget::CheckFSFXBloomColorTexture()
{
    return CheckFSFXColorTexture(pFSFXBloomColorTexture, GetFSFXFullWidth() >> 2, GetFSFXFullHeight() >> 2,
                                 false);
}

bool GFXRenderTarget::CheckFSFXBloomDepthTexture()
{
    return CheckFSFXDepthTexture(pFSFXBloomDepthTexture, GetFSFXFullWidth() >> 2, GetFSFXFullHeight() >> 2,
                                 false);
}

// Keeps a whole frame for the next one to blend with, and is attached together with depth copy 0,
// so it has the full size.
bool GFXRenderTarget::CheckFSFXMotionBlurColorTexture()
{
    return CheckFSFXColorTexture(pFSFXMotionBlurColorTexture, GetFSFXFullWidth(), GetFSFXFullHeight(), false);
}

bool GFXRenderTarget::CheckFSFXMotionBlurDepthTexture()
{
    return CheckFSFXDepthTexture(pFSFXMotionBlurDepthTexture, GetFSFXFullWidth(), GetFSFXFullHeight(), false);
}

// The object handle stands for the finished buffer and is tested first. If a step fails, the
// textures made so far stay in their slots and the next call only makes what is still lacking.
bool GFXRenderTarget::CheckFSFXDrawToCopyTexture(uint8_t slot)
{
    if (slot >= 2)
        return false;
    if (aFSFXDrawToCopyObjects[slot] != 0)
        return true;
    GFXDevice *device = RenderTargetFSFXDevice();
    if (device == nullptr || !CheckFSFXColorCopyTexture(slot) || !CheckFSFXDepthCopyTexture(slot))
        return false;
    if (!device->CreateRenderToFramebufferObject(aFSFXColorCopyTextures[slot], aFSFXDepthCopyTextures[slot],
                                                 nullptr, aFSFXDrawToCopyObjects[slot]))
        return false;
    RenderTargetFSFXClearNewFramebuffer(device, aFSFXDrawToCopyObjects[slot]);
    return true;
}

// Uses the same colour copy 0 and depth copy 0 as draw-to-copy object 0 and adds the normals as a
// second colour output. Drawing through either object therefore reaches the same buffer 0, so the
// frame can begin with this one and go on with the other.
bool GFXRenderTarget::CheckFSFXDrawToCopyAndNormalTexture()
{
    if (hFSFXDrawToCopyAndNormalObject != 0)
        return true;
    GFXDevice *device = RenderTargetFSFXDevice();
    if (device == nullptr || !CheckFSFXColorCopyTexture(0) || !CheckFSFXDepthCopyTexture(0) ||
        !CheckFSFXNormalTexture())
        return false;
    if (!device->CreateRenderToFramebufferObject(aFSFXColorCopyTextures[0], aFSFXDepthCopyTextures[0],
                                                 pFSFXNormalTexture, hFSFXDrawToCopyAndNormalObject))
        return false;
    RenderTargetFSFXClearNewFramebuffer(device, hFSFXDrawToCopyAndNormalObject);
    return true;
}

// The render-to-texture objects share the depth textures of the blur set
// (or depth copy 0): every back end here can reuse a depth texture of the
// same size, so the dedicated depth textures are never needed.
bool GFXRenderTarget::CheckFSFXDownsampleDepthAndPackTextures()
{
    if (hFSFXPackedDepthObject != 0)
        return true;
    // The blur set has to come first: its half-size depth texture is attached to the object made
    // last.
    return CheckFSFXBlurTextures() && CheckFSFXDownsampleDepthAndPackColorTexture() &&
           CheckFSFXRenderToTexture(hFSFXPackedDepthObject, pFSFXPackedDepthTexture,
                                    aFSFXBlurDepthTextures[0]);
}

bool GFXRenderTarget::CheckFSFXDrawToBloomTexture()
{
    if (hFSFXBloomObject != 0)
        return true;
    // Bloom is a quarter of the frame, hence depth texture 1 of the blur set, which has to be made
    // before the object.
    return CheckFSFXBlurTextures() && CheckFSFXBloomColorTexture() &&
           CheckFSFXRenderToTexture(hFSFXBloomObject, pFSFXBloomColorTexture, aFSFXBlurDepthTextures[1]);
}

bool GFXRenderTarget::CheckFSFXDrawToMotionBlurTexture()
{
    if (hFSFXMotionBlurObject != 0)
        return true;
    return CheckFSFXMotionBlurColorTexture() && CheckFSFXDepthCopyTexture(0) &&
           CheckFSFXRenderToTexture(hFSFXMotionBlurObject, pFSFXMotionBlurColorTexture,
                                    aFSFXDepthCopyTextures[0]);
}

// Makes the whole blur set or nothing. The A and B texture of a size let a blur read one while it
// writes the other.
bool GFXRenderTarget::CheckFSFXBlurTextures()
{
    // The first texture stands for the whole set, since a failed attempt empties every slot again.
    if (aFSFXBlurColorTextures[kFSFXBlurHalfA] != nullptr)
        return true;
    GFXDevice *device = RenderTargetFSFXDevice();
    bool made = device != nullptr;
    // After the first failure made stays false and && skips the remaining requests.
    for (GFXTexture *&texture : aFSFXBlurColorTextures)
        made = made && (texture = RenderTargetFSFXNewTexture()) != nullptr;
    for (GFXTexture *&texture : aFSFXBlurDepthTextures)
        made = made && (texture = RenderTargetFSFXNewTexture()) != nullptr;

    uint16_t const width = GetFSFXFullWidth();
    uint16_t const height = GetFSFXFullHeight();
    // Half, quarter and sixteenth size, each with an A and a B texture
    // sharing one depth texture.
    uint16_t const widths[3] = {uint16_t(width >> 1), uint16_t(width >> 2), uint16_t(width >> 4)};
    // A frame of 1280x720 gives 640x360, 320x180 and 80x45.
    uint16_t const heights[3] = {uint16_t(height >> 1), uint16_t(height >> 2), uint16_t(height >> 4)};
    bool anyObject = false;
    if (made) {
        uint32_t const format = device->GetCaps().colorFormat32;
        // slot / 2 turns a texture slot into a size: slots 0 and 1 take size 0, slots 2 and 3 size
        // 1, slots 4 and 5 size 2. The A and B slots of one size must stay next to each other for
        // this.
        for (uint32_t slot = 0; slot < kFSFXBlurSlotCount; ++slot)
            aFSFXBlurColorTextures[slot]->CreateFromMemory(
                GFXTexture::Format(format), GFXTexture::kUsageRenderTarget, 0, widths[slot / 2],
                heights[slot / 2], 1, nullptr, 1, 0);
        for (uint32_t size = 0; size < 3; ++size)
            aFSFXBlurDepthTextures[size]->CreateDepth24(widths[size], heights[size], 1,
                                                        GFXTexture::kUsageRenderBuffer, 0, GFXColor());
        // The call stands left of the || so that it is made for each slot even after one has
        // succeeded. One object is enough to keep the set; the chains skip a step whose handle is
        // 0.
        for (uint32_t slot = 0; slot < kFSFXBlurSlotCount; ++slot)
            anyObject = device->CreateRenderToTextureObject(aFSFXBlurColorTextures[slot],
                                                            aFSFXBlurDepthTextures[slot / 2], nullptr,
                                                            aFSFXBlurObjects[slot]) ||
                        anyObject;
    }
    if (anyObject) {
        Log::MessageF(LogCategory::kRendering, "Created blur textures : %dx%d, %dx%d, %dx%d", int(widths[0]),
                      int(heights[0]), int(widths[1]), int(heights[1]), int(widths[2]), int(heights[2]));
        return true;
    }
    // Objects go before their textures here too. With slot kFSFXBlurHalfA null again, the next
    // call starts from the beginning.
    for (GFXHandle &handle : aFSFXBlurObjects)
        RenderTargetFSFXDestroyTextureObject(device, handle);
    for (GFXTexture *&texture : aFSFXBlurColorTextures)
        RenderTargetFSFXRelease(texture);
    for (GFXTexture *&texture : aFSFXBlurDepthTextures)
        RenderTargetFSFXRelease(texture);
    return false;
}

// ---------------------------------------------------------------------------
// Copies of the frame

bool GFXRenderTarget::CopyFrameToFSFXTexture(GFXTexture *texture, uint32_t validFlag)
{
    if (texture == nullptr || !CopyToTexture(texture))
        return false;
    // The flag is set only after the copy has worked. Callers that want a copy without marking it
    // pass 0.
    iFSFXFlags |= validFlag;
    return true;
}

GFXTexture *GFXRenderTarget::GetFSFXCopyTexture(GFXTexture *(&copies)[2],
                                                bool (GFXRenderTarget::*check)(uint8_t), uint32_t validFlag,
                                                bool refresh)
{
    // Offscreen, the buffer being drawn is itself one of the two copies, so the image goes into
    // the other: with index 0 the copy lands in copies[1]. That happens on each call and
    // overwrites what the other buffer held; refresh and validFlag count only for the window path
    // below.
    if (bOffscreenInEffect) {
        uint8_t const other = uint8_t(1 - iOffscreenBufferIndex);
        if (!(this->*check)(other) || !CopyToTexture(copies[other]))
            return nullptr;
        return copies[other];
    }
    if (!(this->*check)(0))
        return nullptr;
    // On the window, a copy still marked valid is handed out again unless the caller insists on a
    // new one.
    if (!refresh && (iFSFXFlags & validFlag) != 0)
        return copies[0];
    return CopyFrameToFSFXTexture(copies[0], validFlag) ? copies[0] : nullptr;
}

GFXTexture *GFXRenderTarget::GetFSFXColorCopyTexture(bool refresh)
{
    return GetFSFXCopyTexture(aFSFXColorCopyTextures, &GFXRenderTarget::CheckFSFXColorCopyTexture,
                              kFSFXFlagColorCopyValid, refresh);
}

GFXTexture *GFXRenderTarget::GetFSFXDepthCopyTexture(bool refresh)
{
    return GetFSFXCopyTexture(aFSFXDepthCopyTextures, &GFXRenderTarget::CheckFSFXDepthCopyTexture,
                              kFSFXFlagDepthCopyValid, refresh);
}

// The handle is 0 when the blur set cannot be made. Bloom and depth blur use this same
// quarter-size texture as scratch space, so what is drawn into it lasts only until one of them
// runs.
GFXHandle GFXRenderTarget::GetFSFXDownsampledRenderToTextureObject()
{
    CheckFSFXBlurTextures();
    return aFSFXBlurObjects[kFSFXBlurQuarterB];
}

GFXTexture *GFXRenderTarget::GetFSFXDownsampledColorTexture()
{
    CheckFSFXBlurTextures();
    return aFSFXBlurColorTextures[kFSFXBlurQuarterB];
}

// ---------------------------------------------------------------------------
// Offscreen rendering

bool GFXRenderTarget::SupportOffscreenRendering() const
{
    GFXDevice *device = RenderTargetFSFXDevice();
    return pCurrentContext != nullptr && device != nullptr &&
           RenderTargetFSFXHasOffscreenCaps(device->GetCaps());
}

bool GFXRenderTarget::EnableOffscreenRendering(bool enable)
{
    bOffscreenRequested = enable && SupportOffscreenRendering();
    // Nothing is worked out again when the state does not change, so a new desired size takes
    // effect only after offscreen rendering has been switched off and on.
    if (bOffscreenRequested == bOffscreenInEffect)
        return bOffscreenInEffect;
    // Set ahead of the sizes and checks below, because EnableFSFXSupport and the size getters read
    // it to decide how large the textures are.
    bOffscreenInEffect = bOffscreenRequested;
    GFXDevice *device = RenderTargetFSFXDevice();
    uint16_t const contextWidth = pCurrentContext != nullptr ? pCurrentContext->GetSurfaceWidth() : 0;
    uint16_t const contextHeight = pCurrentContext != nullptr ? pCurrentContext->GetSurfaceHeight() : 0;
    uint32_t const maxSize = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    // A desired side of 0 means the context's own. Others are capped by the device: 10000 with a
    // limit of 8192 gives 8192.
    iOffscreenActualWidth = iOffscreenDesiredWidth != 0
                                ? uint16_t(std::min<uint32_t>(iOffscreenDesiredWidth, maxSize))
                                : contextWidth;
    iOffscreenActualHeight = iOffscreenDesiredHeight != 0
                                 ? uint16_t(std::min<uint32_t>(iOffscreenDesiredHeight, maxSize))
                                 : contextHeight;
    // A screen turned sideways, either way (90, 270 or -90 degrees).
    if (device != nullptr && device->GetViewportRotation() % 180 != 0)
        std::swap(iOffscreenActualWidth, iOffscreenActualHeight);
    if (bOffscreenInEffect)
        Log::MessageF(LogCategory::kRendering, "Enabled offscreen rendering : %dx%d",
                      int(iOffscreenActualWidth), int(iOffscreenActualHeight));
    // Textures made for the context's size would not fit, so support is switched off and on to
    // release them. Equal sizes keep what exists.
    if (contextWidth != iOffscreenActualWidth || contextHeight != iOffscreenActualHeight) {
        EnableFSFXSupport(false);
        EnableFSFXSupport(true);
    }
    // If either buffer cannot be had, offscreen rendering is off again and the caller is told so.
    if (bOffscreenInEffect)
        bOffscreenInEffect = CheckFSFXDrawToCopyTexture(0) && CheckFSFXDrawToCopyTexture(1);
    return bOffscreenInEffect;
}

// Changes which buffer counts as current and moves no pixels. Afterwards iOffscreenBufferIndex
// names the next target and 1 - iOffscreenBufferIndex the buffer just drawn. On the two drivers
// named here it also ends drawing into a framebuffer object, and sets the viewport again if one
// was bound.
bool GFXRenderTarget::SwapOffscreenRenderingBuffers()
{
    GFXDevice *device = RenderTargetFSFXDevice();
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    if (device != nullptr && (kind == GFXDevice::kDriverOpenGL || kind == GFXDevice::kDriverDirect3D11) &&
        device->DisableRenderToFramebuffer())
        device->SetupViewport(1.0f, nullptr);
    iOffscreenBufferIndex = uint8_t(1 - iOffscreenBufferIndex);
    return true;
}

// ---------------------------------------------------------------------------
// Each camera's frame

bool GFXRenderTarget::PrepareFSFX()
{
    // Cleared before any return and set again only when the scene really goes into an effect
    // texture. While it is set, the chains read colour copy 0 without copying the frame first.
    iFSFXFlags &= ~uint32_t(kFSFXFlagDrawnIntoEffectTexture);
    GFXDevice *device = RenderTargetFSFXDevice();
    if (device == nullptr || pCurrentContext == nullptr)
        return true;

    if (aFSFXEnabled[kFSFXTypeSSAO] != 0) {
        // Ambient occlusion always draws the scene offscreen, at the
        // context's size unless the client asked for another.
        if (!bOffscreenInEffect) {
            iOffscreenActualWidth = pCurrentContext->GetSurfaceWidth();
            iOffscreenActualHeight = pCurrentContext->GetSurfaceHeight();
            // Set before the checks because they size the buffers through GetFSFXFullWidth and
            // GetFSFXFullHeight, which read it. The next line replaces it with the real outcome.
            bOffscreenInEffect = true;
            bOffscreenInEffect = CheckFSFXDrawToCopyTexture(0) && CheckFSFXDrawToCopyTexture(1);
        }
        bool const ready = bOffscreenInEffect && CheckFSFXDrawToCopyAndNormalTexture() &&
                           CheckFSFXBlurTextures() && CheckFSFXDownsampleDepthAndPackTextures();
        // Ready means that all textures exist and that the device agreed to write normals.
        // PerformFSFX_SSAO relies on this flag and makes no texture checks of its own.
        bSSAOReady = ready && device->EnableEyeSpaceNormalOutputToRT1(true);
    } else {
        // Scene drawing stops writing normals, and offscreen rendering
        // that only ambient occlusion asked for ends.
        if (bSSAOReady)
            device->EnableEyeSpaceNormalOutputToRT1(false);
        bSSAOReady = false;
        if (bOffscreenInEffect && !bOffscreenRequested)
            bOffscreenInEffect = false;
    }

    // A client that asked for offscreen rendering decides whether the image reaches the window.
    // When only ambient occlusion started it, the image is always brought there.
    bOffscreenBlitThisFrame = bOffscreenRequested ? bOffscreenBlitToScreen : bOffscreenInEffect;

    if (bOffscreenInEffect) {
        // Each camera starts in buffer 0, the only one that has an object with normals.
        iOffscreenBufferIndex = 0;
        GFXHandle const object = bSSAOReady ? hFSFXDrawToCopyAndNormalObject : aFSFXDrawToCopyObjects[0];
        if (object != 0 && device->EnableRenderToFramebuffer(object)) {
            device->SetupViewport(1.0f, nullptr);
            device->Clear(true, true, true, false);
            // Set only after the bind worked. If it failed, the scene is drawn to whatever target
            // was current and the chains must copy it.
            iFSFXFlags |= kFSFXFlagDrawnIntoEffectTexture;
        }
    }
    return true;
}

// Copy 0 is drawn as it stands, without a look at its valid flag, so it has to have been filled
// beforehand.
bool GFXRenderTarget::RestoreFramebufferColorFromCopyTexture()
{
    GFXTexture *color = aFSFXColorCopyTextures[0];
    return RenderTargetFSFXRestore(color != nullptr,
                                   [&](GFXDevice &device) { return device.DrawSfxColorCopy(color, false); });
}

bool GFXRenderTarget::RestoreFramebufferDepthFromCopyTexture()
{
    GFXTexture *depth = aFSFXDepthCopyTextures[0];
    return RenderTargetFSFXRestore(depth != nullptr,
                                   [&](GFXDevice &device) { return device.DrawSfxDepthCopy(depth); });
}

// Both copies are needed, since one pass writes colour and depth together.
bool GFXRenderTarget::RestoreFramebufferFromCopyTextures()
{
    GFXTexture *color = aFSFXColorCopyTextures[0];
    GFXTexture *depth = aFSFXDepthCopyTextures[0];
    return RenderTargetFSFXRestore(color != nullptr && depth != nullptr, [&](GFXDevice &device) {
        return device.DrawSfxColorAndDepthCopy(color, depth);
    });
}

} // namespace Tovarin::EngineCore
