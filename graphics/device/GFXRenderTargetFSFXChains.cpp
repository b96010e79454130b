/*
 * Runs the enabled full-screen effects over a drawn frame, in one driver for the depth-based
 * effects and one for the colour-based ones. Each driver saves the device's matrices, turns on the
 * vertical flip and calls its chains in a fixed order. On the window a chain copies the frame and
 * draws the result back over it; offscreen it mostly reads one buffer of a pair and draws the
 * other, and the last effect draws to the window. iFSFXFlags carries which copies are still good
 * and which effects have no usable history, and a chain that redraws the window from the colour
 * copy clears its valid flag so that the next one copies afresh.
 */
#include "foundation/GFXColor.h"
#include "foundation/Matrix44.h"
#include "foundation/Vector2.h"
#include "foundation/Vector4.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// The device's view, inverse view and projection, kept across a driver.
struct RenderTargetChainMatrices
{
    // Used as a local in both drivers, so the matrices are put back on whichever path the driver
    // returns. The device is held by reference and must outlive the object.
    explicit RenderTargetChainMatrices(GFXDevice &device) : oDevice(device)
    {
        device.GetViewMatrix(mView);
        device.GetViewMatrixInv(mViewInverse);
        device.GetProjMatrix(mProjection);
    }
    ~RenderTargetChainMatrices()
    {
        // The saved inverse goes back together with its view, so that the two remain a matching
        // pair.
        oDevice.SetViewMatrix(mView, &mViewInverse);
        oDevice.SetProjMatrix(mProjection);
    }
    // A copy would restore the matrices a second time when it ended.
    RenderTargetChainMatrices(RenderTargetChainMatrices const &) = delete;
    RenderTargetChainMatrices &operator=(RenderTargetChainMatrices const &) = delete;

    GFXDevice &oDevice;
    Matrix44 mView;
    Matrix44 mViewInverse;
    Matrix44 mProjection;
};

// One run of passes over the current target; false when it cannot begin.
template <class Passes> bool RenderTargetChainRun(GFXDevice &device, Passes passes)
{
    // Without a successful begin neither the passes nor DrawSfxEnd are called. True says only that
    // the run took place; a pass that may refuse to draw has to report that by itself.
    if (!device.DrawSfxBegin())
        return false;
    passes();
    device.DrawSfxEnd();
    return true;
}

// One run of passes into a render-to-texture object; a step that cannot
// bind its object or begin is skipped and the chain goes on.
template <class Passes> void RenderTargetChainStep(GFXDevice &device, GFXHandle object, Passes passes)
{
    // A skipped step leaves its texture with whatever it held before. A chain that must not go on
    // from such an image has to notice it, as PerformFSFX_SSAO does with occlusionDrawn.
    if (object == 0 || !device.EnableRenderToTexture(object))
        return;
    // The result is dropped on purpose of the chain going on, and the object is unbound whether or
    // not the run could begin.
    RenderTargetChainRun(device, passes);
    device.DisableRenderToTexture();
}

// The effects that may end the colour chains, first match wins.
constexpr GFXRenderTarget::FSFXType kRenderTargetChainFinalOrder[] = {
    GFXRenderTarget::kFSFXTypeHMDWarp,        GFXRenderTarget::kFSFXTypeDistortionMesh,
    GFXRenderTarget::kFSFXTypeDistortionGrid, GFXRenderTarget::kFSFXTypeMotionBlur,
    GFXRenderTarget::kFSFXTypeGamma,          GFXRenderTarget::kFSFXTypeColorGrading,
    GFXRenderTarget::kFSFXTypeMonochrome,     GFXRenderTarget::kFSFXTypeContrast,
    GFXRenderTarget::kFSFXTypeBloom,          GFXRenderTarget::kFSFXTypeDistortionMap,
    GFXRenderTarget::kFSFXTypeDistortion};

} // namespace

// ---------------------------------------------------------------------------
// The drivers

bool GFXRenderTarget::PerformDepthBasedFSFX()
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || pCurrentContext == nullptr)
        return true;
    RenderTargetChainMatrices const matrices(*device);
    // A depth copy from an earlier camera must not pass for this one's.
    iFSFXFlags &= ~uint32_t(kFSFXFlagDepthCopyValid | kFSFXFlagChainRunning);
    device->EnableVerticalFlip(device->UseRenderTargetVerticalFlip());
    // Ambient occlusion runs before the outline, so the outline is not multiplied by the
    // occlusion. Neither is told to be final, because more of the scene can still be drawn over
    // the result.
    if (aFSFXEnabled[kFSFXTypeSSAO] != 0)
        PerformFSFX_SSAO(false);
    if (aFSFXEnabled[kFSFXTypeDepthOutline] != 0)
        PerformFSFX_DepthOutline(false);
    device->EnableVerticalFlip(false);
    return true;
}

// Picks the effect that will run last, because that one draws to the window. With bloom and gamma
// enabled the answer is gamma, which runs after bloom. Levels, saturation, depth blur and velocity
// blur are not candidates: the first two tint whatever target is current, and the other two do not
// run offscreen. kFSFXTypeCount stands for none.
GFXRenderTarget::FSFXType GFXRenderTarget::FindFinalColorBasedFSFX() const
{
    // Without blitting the image stays offscreen: no effect ends in the
    // window.
    if (bOffscreenInEffect && !bOffscreenBlitThisFrame)
        return kFSFXTypeCount;
    for (FSFXType type : kRenderTargetChainFinalOrder)
        if (aFSFXEnabled[type] != 0)
            return type;
    return kFSFXTypeCount;
}

bool GFXRenderTarget::PerformColorBasedFSFX()
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || pCurrentContext == nullptr)
        return true;
    RenderTargetChainMatrices const matrices(*device);
    // These flags are cleared at both ends of the driver, so that no copy is carried over from one
    // camera to the next.
    uint32_t const perChain = kFSFXFlagColorCopyValid | kFSFXFlagDepthCopyValid | kFSFXFlagChainRunning;
    iFSFXFlags &= ~perChain;
    device->EnableVerticalFlip(device->UseRenderTargetVerticalFlip());

    FSFXType const last = FindFinalColorBasedFSFX();
    // type == last is true for one chain at most; the others are told to leave their result
    // offscreen.
    auto const run = [this, last](FSFXType type, bool (GFXRenderTarget::*chain)(bool)) {
        if (aFSFXEnabled[type] != 0)
            (this->*chain)(type == last);
    };
    // Effects with history forget it while they are off.
    auto const runOrForget = [this, &run](FSFXType type, bool (GFXRenderTarget::*chain)(bool),
                                          uint32_t historyFlag) {
        if (aFSFXEnabled[type] != 0)
            run(type, chain);
        else
            iFSFXFlags |= historyFlag;
    };
    // Each effect works on the image the earlier ones left: levels tint a frame that already has
    // its bloom, and the warp bends the finished picture. kRenderTargetChainFinalOrder lists the
    // same effects in reverse. If the two orders part, an effect could draw to the window while a
    // later one still reads the offscreen buffers.
    run(kFSFXTypeDepthBlur, &GFXRenderTarget::PerformFSFX_DepthBlur);
    runOrForget(kFSFXTypeVelocityBlur, &GFXRenderTarget::PerformFSFX_VelocityBlur,
                kFSFXFlagVelocityBlurHistoryInvalid);
    run(kFSFXTypeDistortion, &GFXRenderTarget::PerformFSFX_Distortion);
    run(kFSFXTypeDistortionMap, &GFXRenderTarget::PerformFSFX_DistortionMap);
    // Bloom has a third case, which is why it does not use runOrForget: enabled on a device
    // without fragment programs, it neither runs nor has its history marked as stale.
    if (aFSFXEnabled[kFSFXTypeBloom] == 0)
        iFSFXFlags |= kFSFXFlagBloomHistoryInvalid;
    else if (device->UseFragmentPrograms())
        run(kFSFXTypeBloom, &GFXRenderTarget::PerformFSFX_Bloom);
    run(kFSFXTypeLevels, &GFXRenderTarget::PerformFSFX_Levels);
    run(kFSFXTypeSaturation, &GFXRenderTarget::PerformFSFX_Saturation);
    run(kFSFXTypeContrast, &GFXRenderTarget::PerformFSFX_Contrast);
    run(kFSFXTypeMonochrome, &GFXRenderTarget::PerformFSFX_Monochrome);
    run(kFSFXTypeColorGrading, &GFXRenderTarget::PerformFSFX_ColorGrading);
    run(kFSFXTypeGamma, &GFXRenderTarget::PerformFSFX_Gamma);
    runOrForget(kFSFXTypeMotionBlur, &GFXRenderTarget::PerformFSFX_MotionBlur,
                kFSFXFlagMotionBlurHistoryInvalid);
    run(kFSFXTypeDistortionGrid, &GFXRenderTarget::PerformFSFX_DistortionGrid);
    run(kFSFXTypeDistortionMesh, &GFXRenderTarget::PerformFSFX_DistortionMesh);
    run(kFSFXTypeHMDWarp, &GFXRenderTarget::PerformFSFX_HMDWarp);

    // No effect brought the offscreen image to the window: the driver does.
    if (bOffscreenInEffect && last == kFSFXTypeCount) {
        // Read before the swap, which changes the index. With index 0 the image is in colour copy
        // 0 and the index becomes 1. When blitting is off only the swap happens, and the image
        // stays in that copy.
        uint8_t const shown = iOffscreenBufferIndex;
        SwapOffscreenRenderingBuffers();
        if (bOffscreenBlitThisFrame && aFSFXColorCopyTextures[shown] != nullptr)
            RenderTargetChainRun(*device,
                                 [&] { device->DrawSfxColorCopy(aFSFXColorCopyTextures[shown], false); });
    }
    device->EnableVerticalFlip(false);
    iFSFXFlags &= ~perChain;
    return true;
}

// ---------------------------------------------------------------------------
// Chains of one pass over the frame

bool GFXRenderTarget::RefreshFSFXCopy(GFXTexture *texture, uint32_t validFlag, uint32_t skipFlags)
{
    // skipFlags names the states in which no copy is needed, any one of them being enough. True
    // tells the caller that the texture may be read, whether it was copied just now or was good
    // already.
    if ((iFSFXFlags & skipFlags) != 0)
        return true;
    return CopyFrameToFSFXTexture(texture, validFlag);
}

// Moves the frame one step along the pair. With index 0 before the call, the index becomes 1, draw
// object 1 is bound and colour copy 0 is returned as the source, so no pass reads the buffer it
// writes. For the last effect no object is bound after the swap, which lets its draw reach the
// window.
GFXTexture *GFXRenderTarget::SwapFSFXOffscreenBuffersFor(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || !SwapOffscreenRenderingBuffers())
        return nullptr;
    if (!final && !device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[iOffscreenBufferIndex]))
        return nullptr;
    return aFSFXColorCopyTextures[1 - iOffscreenBufferIndex];
}

// For chains on the window. No copy is made when the scene was drawn straight into copy 0 or when
// the copy is still marked valid. Null means there is no texture or the copy failed, and the
// caller has to leave the frame alone.
GFXTexture *GFXRenderTarget::RefreshFSFXFrameCopy(uint32_t validFlag)
{
    if (!CheckFSFXColorCopyTexture(0))
        return nullptr;
    GFXTexture *copy = aFSFXColorCopyTextures[0];
    if (!RefreshFSFXCopy(copy, validFlag, kFSFXFlagDrawnIntoEffectTexture | kFSFXFlagColorCopyValid))
        return nullptr;
    return copy;
}

// Seven effects differ only in their draw call and parameters, so the handling of copies and
// buffers is written once here. The lambda picks the call by type, and the two halves below it
// serve the window and the offscreen pair.
bool GFXRenderTarget::PerformFSFX_SinglePass(FSFXType type, bool final)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms())
        return false;
    // The distortion map asks for colour copy 0 in both modes, and on the window it copies the
    // frame without marking the copy valid.
    bool const map = type == kFSFXTypeDistortionMap;
    if ((map || !bOffscreenInEffect) && !CheckFSFXColorCopyTexture(0))
        return false;
    float const *p = aFSFXParameters;
    // Whether the pass drew.
    auto const pass = [&](GFXTexture *texture, bool offscreen) -> bool {
        using B = GFXDevice;
        switch (type) {
        case kFSFXTypeMonochrome:
            // On the window the result is blended over the frame already there. The other
            // offscreen buffer does not hold this frame, so the overload without a blend type is
            // used.
            if (offscreen)
                return device->DrawSfxMonochrome(
                    texture, p[kFSFXParameterMonochromeMaster], p[kFSFXParameterMonochromeRed],
                    p[kFSFXParameterMonochromeGreen], p[kFSFXParameterMonochromeBlue]);
            return device->DrawSfxMonochrome(texture, B::kSfxBlendTypeAlpha,
                                             p[kFSFXParameterMonochromeMaster],
                                             p[kFSFXParameterMonochromeRed], p[kFSFXParameterMonochromeGreen],
                                             p[kFSFXParameterMonochromeBlue]);
        case kFSFXTypeGamma:
            return device->DrawSfxGamma(texture, p[kFSFXParameterGammaMaster]);
        case kFSFXTypeContrast:
            return device->DrawSfxContrast(texture, B::kSfxBlendTypeReplace, p[kFSFXParameterContrastMaster]);
        case kFSFXTypeDistortion:
            // The amount scales the amplitude: 0.5 with an amplitude of 0.02 passes 0.01, and an
            // amount of 0 passes 0.
            return device->DrawSfxDistortion(
                texture, B::kSfxBlendTypeReplace, 1.0f,
                p[kFSFXParameterDistortionAmount] * p[kFSFXParameterDistortionAmplitude],
                p[kFSFXParameterDistortionFrequency], p[kFSFXParameterDistortionTiling]);
        case kFSFXTypeDistortionMap:
            // Wrap modes are stored as floats like all parameters. The casts cut off the fraction,
            // and the values must lie within the range of an unsigned char.
            return device->DrawSfxDistortionMap(
                texture, B::kSfxBlendTypeReplace, 1.0f,
                p[kFSFXParameterDistortionMapAmount] * p[kFSFXParameterDistortionMapAmplitude],
                pFSFXDistortionMapTexture, p[kFSFXParameterDistortionMapOffsetX],
                p[kFSFXParameterDistortionMapOffsetY], p[kFSFXParameterDistortionMapScaleX],
                p[kFSFXParameterDistortionMapScaleY],
                static_cast<unsigned char>(p[kFSFXParameterDistortionMapWrapU]),
                static_cast<unsigned char>(p[kFSFXParameterDistortionMapWrapV]));
        case kFSFXTypeColorGrading:
            // Offscreen, the target does not have the frame yet, so it is copied first and the
            // grading drawn on top. On the window the frame is already in place.
            if (offscreen)
                device->DrawSfxColorCopy(texture, false);
            return device->DrawSfxColorGrading(
                texture, p[kFSFXParameterColorGradingMaster], aFSFXColorGradingTextures[0],
                aFSFXColorGradingTextures[1], p[kFSFXParameterColorGradingCrossfade],
                static_cast<unsigned char>(p[kFSFXParameterColorGradingLUTFilteringMode]));
        case kFSFXTypeHMDWarp:
            return device->DrawSfxHMDWarp(
                texture, Vector2(p[kFSFXParameterHMDWarpLensCenterX], p[kFSFXParameterHMDWarpLensCenterY]),
                Vector2(p[kFSFXParameterHMDWarpScreenCenterX], p[kFSFXParameterHMDWarpScreenCenterY]),
                Vector2(p[kFSFXParameterHMDWarpScaleInX], p[kFSFXParameterHMDWarpScaleInY]),
                Vector2(p[kFSFXParameterHMDWarpScaleOutX], p[kFSFXParameterHMDWarpScaleOutY]),
                Vector4(p[kFSFXParameterHMDWarpDistortionParamsX], p[kFSFXParameterHMDWarpDistortionParamsY],
                        p[kFSFXParameterHMDWarpDistortionParamsZ],
                        p[kFSFXParameterHMDWarpDistortionParamsW]));
        // Types without a pass here report that nothing was drawn.
        default:
            return false;
        }
    };

    if (!bOffscreenInEffect) {
        // The mark, where one is set, lasts only until the pass has drawn: it is cleared below
        // because the window no longer matches the copy.
        GFXTexture *copy = RefreshFSFXFrameCopy(map ? 0u : uint32_t(kFSFXFlagColorCopyValid));
        if (copy == nullptr)
            return false;
        // The result of the pass can be ignored on this path. If it draws nothing, the window
        // still shows the frame.
        RenderTargetChainRun(*device, [&] { pass(copy, false); });
        iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
        return true;
    }
    // Offscreen: the pass reads the buffer drawn so far and writes the
    // other one, or the window when it is the last effect.
    // A pass that cannot draw (no program for these textures) hands the
    // frame on unchanged rather than leave the next buffer, or the window,
    // without it.
    GFXTexture *source = SwapFSFXOffscreenBuffersFor(final);
    // True means there was a source and the run could begin. It does not tell whether the effect
    // or the plain copy was drawn.
    return source != nullptr && RenderTargetChainRun(*device, [&] {
               if (!pass(source, true))
                   device->DrawSfxColorCopy(source, false);
           });
}

// This wrapper and those below share one signature, so the colour driver can call any chain
// through the same kind of member pointer.
bool GFXRenderTarget::PerformFSFX_Monochrome(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeMonochrome, final);
}
bool GFXRenderTarget::PerformFSFX_Gamma(bool final) { return PerformFSFX_SinglePass(kFSFXTypeGamma, final); }
bool GFXRenderTarget::PerformFSFX_Contrast(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeContrast, final);
}
bool GFXRenderTarget::PerformFSFX_Distortion(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeDistortion, final);
}
bool GFXRenderTarget::PerformFSFX_DistortionMap(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeDistortionMap, final);
}
bool GFXRenderTarget::PerformFSFX_ColorGrading(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeColorGrading, final);
}
bool GFXRenderTarget::PerformFSFX_HMDWarp(bool final)
{
    return PerformFSFX_SinglePass(kFSFXTypeHMDWarp, final);
}

// Levels and saturation tint the frame in place: no copy, any mode.
bool GFXRenderTarget::PerformFSFX_Levels(bool)
{
    // The parameter that tells the last effect has no name because it changes nothing: the tint
    // goes over whichever target is current, and levels are never chosen as the final effect.
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr)
        return false;
    float const *p = aFSFXParameters;
    float const master = p[kFSFXParameterLevelsMaster];
    // Modulate2X doubles the product, so 0.5 leaves a channel unchanged. Master 1 with level 1
    // gives 0.5. Master 0.5 with level 0.4 gives (1 - 0.5 + 0.2) * 0.5 = 0.35, which darkens the
    // channel to 0.7 of its value. Master 0 gives 0.5 for any level.
    auto const scale = [master](float level) { return (1.0f - master + master * level) * 0.5f; };
    GFXColor const color(scale(p[kFSFXParameterLevelsRed]), scale(p[kFSFXParameterLevelsGreen]),
                         scale(p[kFSFXParameterLevelsBlue]), 1.0f);
    return RenderTargetChainRun(
        *device, [&] { device->DrawSfxColor(color, GFXDevice::kSfxBlendTypeModulate2X, 1.0f); });
}

bool GFXRenderTarget::PerformFSFX_Saturation(bool)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr)
        return false;
    float const *p = aFSFXParameters;
    float const master = p[kFSFXParameterSaturationMaster];
    // The colour is added to the frame, so black changes nothing: master 0.5 with red 0.2 adds 0.1
    // to red, and master 0 adds nothing.
    GFXColor const color(master * p[kFSFXParameterSaturationRed], master * p[kFSFXParameterSaturationGreen],
                         master * p[kFSFXParameterSaturationBlue], 1.0f);
    return RenderTargetChainRun(
        *device, [&] { device->DrawSfxColor(color, GFXDevice::kSfxBlendTypeAdditiveAlpha, 1.0f); });
}

bool GFXRenderTarget::PerformFSFX_DistortionGrid(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr)
        return false;
    if (bOffscreenInEffect) {
        // The current buffer would be both read and written: the grid reads
        // it and writes the other buffer, or the window when it is the last
        // effect. The frame is copied first, so that what the grid leaves
        // uncovered keeps the frame's pixels.
        GFXTexture *source = SwapFSFXOffscreenBuffersFor(final);
        return source != nullptr && RenderTargetChainRun(*device, [&] {
                   device->DrawSfxColorCopy(source, false);
                   device->DrawSfxDistortionGrid(source, pFSFXDistortionGrid);
               });
    }
    GFXTexture *source = RefreshFSFXFrameCopy(kFSFXFlagColorCopyValid);
    if (source == nullptr)
        return false;
    // On the window the frame lies under the grid already, so what the grid leaves uncovered needs
    // no copy first.
    RenderTargetChainRun(*device, [&] { device->DrawSfxDistortionGrid(source, pFSFXDistortionGrid); });
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

bool GFXRenderTarget::PerformFSFX_DistortionMesh(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    // Tested before any swap, so that without a mesh the current buffer and the index stay as they
    // are.
    if (device == nullptr || pFSFXDistortionMesh == nullptr)
        return false;
    float const *p = aFSFXParameters;
    // The parameter is a float used as a switch: anything above 0 means clear.
    bool const clearBefore = p[kFSFXParameterDistortionMeshClearBefore] > 0.0f;
    GFXColor const clearColor(p[kFSFXParameterDistortionMeshClearRed],
                              p[kFSFXParameterDistortionMeshClearGreen],
                              p[kFSFXParameterDistortionMeshClearBlue], 1.0f);
    if (bOffscreenInEffect) {
        GFXTexture *source = SwapFSFXOffscreenBuffersFor(final);
        if (source == nullptr)
            return false;
        // Clearing gives the parts the mesh does not cover the clear colour. Without it they keep
        // what this target held before.
        if (clearBefore) {
            device->SetupViewport(1.0f, nullptr);
            device->Clear(true, false, false, false, clearColor, true, true, true, true);
        }
        RenderTargetChainRun(*device, [&] { device->DrawSfxDistortionMesh(source, pFSFXDistortionMesh); });
        return true;
    }
    // The frame has to be copied before the clear below wipes it off the window. The copy is not
    // marked valid.
    GFXTexture *source = RefreshFSFXFrameCopy(0);
    if (source == nullptr)
        return false;
    if (clearBefore)
        device->Clear(true, false, false, false, clearColor, true, true, true, true);
    RenderTargetChainRun(*device, [&] { device->DrawSfxDistortionMesh(source, pFSFXDistortionMesh); });
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

// ---------------------------------------------------------------------------
// Chains with history

bool GFXRenderTarget::PerformFSFX_MotionBlur(bool final)
{
    // Blends the last result over the frame, then stores the blend as the new history. The order
    // matters: a history stored before the blend would hold a single frame, and there would be no
    // trail.
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms())
        return false;
    // Offscreen the history is drawn through an object of its own, on the window it is filled by
    // CopyToTexture, so only the first case needs the motion blur object.
    bool const ready = bOffscreenInEffect ? CheckFSFXDrawToMotionBlurTexture()
                                          : CheckFSFXColorCopyTexture(0) && CheckFSFXMotionBlurColorTexture();
    if (!ready)
        return false;
    // The first frame after the effect was off has nothing to blend.
    float const factor = (iFSFXFlags & kFSFXFlagMotionBlurHistoryInvalid) != 0
                             ? 0.0f
                             : std::min(aFSFXParameters[kFSFXParameterMotionBlurAmount], 0.99f);
    GFXTexture *history = pFSFXMotionBlurColorTexture;
    // factor is the weight of the history. With 0.8 the old image counts for 80% and the new frame
    // for 20%, and a frame's share shrinks to 0.8 and then 0.64 of itself in the next two. The cap
    // of 0.99 keeps the picture from freezing, since some of the new frame always comes through.
    // Factor 0 leaves the frame as it was.
    RenderTargetChainRun(*device,
                         [&] { device->DrawSfxByPass(history, GFXDevice::kSfxBlendTypeAlpha, factor); });
    if (bOffscreenInEffect) {
        // This chain does not swap. It blends inside the current buffer and then reads that
        // buffer, which therefore has to be unbound first.
        GFXTexture *current = aFSFXColorCopyTextures[iOffscreenBufferIndex];
        device->DisableRenderToFramebuffer();
        RenderTargetChainStep(*device, hFSFXMotionBlurObject,
                              [&] { device->DrawSfxColorCopy(current, false); });
        // The last effect brings the buffer to the window. Otherwise the same buffer is bound
        // again, so the next effect finds it as its target with the index unchanged.
        if (final)
            RenderTargetChainRun(*device, [&] { device->DrawSfxColorCopy(current, false); });
        else
            device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[iOffscreenBufferIndex]);
    } else {
        // The window already has the blend, so a copy of it is all the history needs.
        CopyToTexture(history);
    }
    // From now on the texture holds a real frame, and the next one may blend with it.
    iFSFXFlags &= ~uint32_t(kFSFXFlagMotionBlurHistoryInvalid);
    return true;
}

bool GFXRenderTarget::PerformFSFX_Bloom(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms())
        return false;
    return PerformFSFX_Bloom_PFP(final);
}

bool GFXRenderTarget::PerformFSFX_Bloom_PFP(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    // Offscreen, the colour copies exist as part of the draw-to-copy buffers. The bloom check also
    // makes the blur textures, so every target used below is covered here.
    if (device == nullptr || !(bOffscreenInEffect || CheckFSFXColorCopyTexture(0)) ||
        !CheckFSFXDrawToBloomTexture())
        return false;
    // Taken before the swap, so it names the buffer that holds the frame. With index 0 the frame
    // is read from copy 0 and the result goes into buffer 1.
    uint8_t const src = bOffscreenInEffect ? iOffscreenBufferIndex : 0;
    if (bOffscreenInEffect) {
        // The last effect draws to the window, so unbinding is enough and the index stays as it
        // is.
        if (final)
            device->DisableRenderToFramebuffer();
        else
            SwapOffscreenRenderingBuffers();
    } else {
        if (!RefreshFSFXCopy(aFSFXColorCopyTextures[0], kFSFXFlagColorCopyValid,
                             kFSFXFlagDrawnIntoEffectTexture | kFSFXFlagColorCopyValid))
            return false;
        // RefreshFSFXCopy sets no flag when it skips the copy, so the mark is set here for both
        // cases.
        iFSFXFlags |= kFSFXFlagColorCopyValid;
    }

    float const *p = aFSFXParameters;
    // The bloom texture still holds last frame's glow, which is fed back with this weight. After a
    // pause the weight is 0, so an outdated glow does not flash up.
    float const feedback =
        (iFSFXFlags & kFSFXFlagBloomHistoryInvalid) != 0 ? 0.0f : p[kFSFXParameterBloomMotionBlur];
    iFSFXFlags &= ~uint32_t(kFSFXFlagBloomHistoryInvalid);
    float const threshold = p[kFSFXParameterBloomThreshold];
    float const coloring = p[kFSFXParameterBloomColoring];
    float const exposure = p[kFSFXParameterBloomExposure];
    // The cast cuts off the fraction, so 2.9 gives 2 passes. At 0 or below the blur loop does not
    // run at all.
    int const passes = static_cast<int>(p[kFSFXParameterBloomBlurPasses]);
    // A weight this small takes the pass that does not read the bloom texture, so the first frame
    // does not depend on what that texture holds.
    bool const noFeedback = feedback < 0.000001f;
    GFXTexture *frame = aFSFXColorCopyTextures[src];
    GFXTexture *const *blur = aFSFXBlurColorTextures;
    GFXHandle const *to = aFSFXBlurObjects;
    GFXTexture *bloom = pFSFXBloomColorTexture;
    auto const replace = GFXDevice::kSfxBlendTypeReplace;

    // The bright parts of the frame at a quarter and a sixteenth of its
    // size, mixed with last frame's bloom.
    if (bBloomHighQualityDownsampling) {
        // The better path shrinks step by step, from the frame to half, quarter and sixteenth
        // size. The other takes the quarter straight from the frame and copies it down to a
        // sixteenth, which saves one target and loses more detail.
        RenderTargetChainStep(*device, to[kFSFXBlurHalfA], [&] { device->DrawSfxColorDownsample(frame); });
        RenderTargetChainStep(*device, to[kFSFXBlurQuarterA], [&] {
            if (noFeedback)
                device->DrawSfxDownsampleHiPass(blur[kFSFXBlurHalfA], replace, 1.0f, threshold, coloring);
            else
                device->DrawSfxDownsampleHiPass2(blur[kFSFXBlurHalfA], bloom, feedback, threshold, coloring);
        });
        RenderTargetChainStep(*device, to[kFSFXBlurSixteenthA],
                              [&] { device->DrawSfxColorDownsample(blur[kFSFXBlurQuarterA]); });
    } else {
        RenderTargetChainStep(*device, to[kFSFXBlurQuarterA], [&] {
            if (noFeedback)
                device->DrawSfxHiPass(frame, replace, 1.0f, threshold, coloring);
            else
                device->DrawSfxHiPass2(frame, bloom, feedback, threshold, coloring);
        });
        RenderTargetChainStep(*device, to[kFSFXBlurSixteenthA],
                              [&] { device->DrawSfxColorCopy(blur[kFSFXBlurQuarterA], false); });
    }
    // The first pass uses twice the offset of the later ones, which spreads the glow further
    // without adding passes.
    for (int pass = 0; pass < passes; ++pass) {
        float const offset = pass == 0 ? 2.0f : 1.0f;
        for (FSFXBlurSlot a : {kFSFXBlurQuarterA, kFSFXBlurSixteenthA}) {
            // B follows A in the slot order, so a + 1 is the second texture of the same size. Each
            // round goes from A to B and back to A, so the result is in A after any number of
            // passes, none included, and the merge below can read A.
            FSFXBlurSlot const b = FSFXBlurSlot(a + 1);
            RenderTargetChainStep(*device, to[b],
                                  [&] { device->DrawSfxBlurU(blur[a], replace, 1.0f, offset); });
            RenderTargetChainStep(*device, to[a],
                                  [&] { device->DrawSfxBlurV(blur[b], replace, 1.0f, offset); });
        }
    }
    // The order matters: the first pass replaces last frame's glow and the second adds the wider
    // one to it. The other way round, the wide glow would be wiped out. This also becomes the
    // feedback for the next frame.
    RenderTargetChainStep(*device, hFSFXBloomObject, [&] {
        device->DrawSfxByPass(blur[kFSFXBlurQuarterA], replace, 0.5f);
        device->DrawSfxByPass(blur[kFSFXBlurSixteenthA], GFXDevice::kSfxBlendTypeAdditiveAlpha, 0.25f);
    });

    // The frame plus the bloom scaled by the exposure.
    if (bOffscreenInEffect && !final)
        device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[iOffscreenBufferIndex]);
    // The target is bound only now, because each step above binds and unbinds an object of its
    // own. The frame is read from the other buffer or from the copy, so it is not read and written
    // at once.
    RenderTargetChainRun(*device, [&] { device->DrawSfxSaturation(frame, replace, 1.0f, bloom, exposure); });
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

bool GFXRenderTarget::PerformFSFX_DepthBlur(bool)
{
    GFXDevice *device = GetFSFXDevice();
    // Blends onto the window itself, so it does nothing while offscreen rendering is in effect.
    // The later steps rely on all three checks having passed.
    if (device == nullptr || bOffscreenInEffect || !device->UseFragmentPrograms() ||
        !CheckFSFXColorCopyTexture(0) || !CheckFSFXDepthCopyTexture(0) || !CheckFSFXBlurTextures())
        return false;
    GFXTexture *color = aFSFXColorCopyTextures[0];
    GFXTexture *depth = aFSFXDepthCopyTextures[0];
    // Each copy is made only if it is not marked valid. Both are needed: the colour is what gets
    // blurred, and the depth decides where the blur shows.
    if (!RefreshFSFXCopy(color, kFSFXFlagColorCopyValid, kFSFXFlagColorCopyValid) ||
        !RefreshFSFXCopy(depth, kFSFXFlagDepthCopyValid, kFSFXFlagDepthCopyValid))
        return false;
    iFSFXFlags |= kFSFXFlagColorCopyValid | kFSFXFlagDepthCopyValid;

    // The frame blurred at a quarter of its size.
    GFXTexture *const *blur = aFSFXBlurColorTextures;
    GFXHandle const *to = aFSFXBlurObjects;
    auto const replace = GFXDevice::kSfxBlendTypeReplace;
    // The first two steps shrink and blur at once: 1280x720 goes to 640x360 with the U blur and to
    // 320x180 with the V blur. U, V and U then alternate between the two quarter textures, and the
    // result ends in quarter B, where the blend below reads it.
    RenderTargetChainStep(*device, to[kFSFXBlurHalfA],
                          [&] { device->DrawSfxBlurU(color, replace, 1.0f, 1.0f); });
    RenderTargetChainStep(*device, to[kFSFXBlurQuarterA],
                          [&] { device->DrawSfxBlurV(blur[kFSFXBlurHalfA], replace, 1.0f, 1.0f); });
    RenderTargetChainStep(*device, to[kFSFXBlurQuarterB],
                          [&] { device->DrawSfxBlurU(blur[kFSFXBlurQuarterA], replace, 1.0f, 1.0f); });
    RenderTargetChainStep(*device, to[kFSFXBlurQuarterA],
                          [&] { device->DrawSfxBlurV(blur[kFSFXBlurQuarterB], replace, 1.0f, 1.0f); });
    RenderTargetChainStep(*device, to[kFSFXBlurQuarterB],
                          [&] { device->DrawSfxBlurU(blur[kFSFXBlurQuarterA], replace, 1.0f, 1.0f); });

    float const *p = aFSFXParameters;
    RenderTargetChainRun(*device, [&] {
        // The sharp frame is still on the window and the blurred one is laid over it by alpha. The
        // factor 0.999 keeps the weight below 1 even for a full amount.
        device->DrawSfxDepthBlend(blur[kFSFXBlurQuarterB], GFXDevice::kSfxBlendTypeAlpha,
                                  p[kFSFXParameterDepthBlurAmount] * 0.999f, depth,
                                  p[kFSFXParameterDepthBlurClipMin], p[kFSFXParameterDepthBlurClipMax],
                                  p[kFSFXParameterDepthBlurFocusMin], p[kFSFXParameterDepthBlurFocusMax]);
    });
    // Only the colour has changed. The depth copy stays valid, so velocity blur, which runs next,
    // does not copy it again.
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

bool GFXRenderTarget::PerformFSFX_VelocityBlur(bool)
{
    GFXDevice *device = GetFSFXDevice();
    // Works on the window like depth blur, and so leaves an offscreen frame alone as well.
    if (device == nullptr || bOffscreenInEffect || !device->UseFragmentPrograms() ||
        !CheckFSFXColorCopyTexture(0) || !CheckFSFXDepthCopyTexture(0))
        return false;
    GFXTexture *color = aFSFXColorCopyTextures[0];
    GFXTexture *depth = aFSFXDepthCopyTextures[0];
    if (!RefreshFSFXCopy(color, kFSFXFlagColorCopyValid, kFSFXFlagColorCopyValid) ||
        !RefreshFSFXCopy(depth, kFSFXFlagDepthCopyValid, kFSFXFlagDepthCopyValid))
        return false;
    iFSFXFlags |= kFSFXFlagColorCopyValid | kFSFXFlagDepthCopyValid;

    // The pass gets the inverse of this frame's matrix and the matrix of the frame before. From a
    // pixel and its depth these give the place it had on the screen one frame ago. One pair of
    // matrices serves the whole frame, so the blur follows the camera and not single moving
    // objects.
    Matrix44 inverse;
    inverse.SetInverse(oFSFXViewProj);
    // The first frame has no previous matrix: it only keeps this one.
    if ((iFSFXFlags & kFSFXFlagVelocityBlurHistoryInvalid) != 0) {
        iFSFXFlags &= ~uint32_t(kFSFXFlagVelocityBlurHistoryInvalid);
    } else {
        float const amount = aFSFXParameters[kFSFXParameterVelocityBlurAmount];
        RenderTargetChainRun(*device, [&] {
            device->DrawSfxVelocityBlur(color, GFXDevice::kSfxBlendTypeReplace, amount, depth,
                                        oFSFXPreviousViewProj, inverse);
        });
    }
    // Stored on both paths. The first frame has nothing to compare with, but the next one needs
    // this matrix.
    oFSFXPreviousViewProj = oFSFXViewProj;
    iFSFXFlags &= ~uint32_t(kFSFXFlagColorCopyValid);
    return true;
}

// ---------------------------------------------------------------------------
// Depth-based chains

bool GFXRenderTarget::PerformFSFX_SSAO(bool final)
{
    GFXDevice *device = GetFSFXDevice();
    // PrepareFSFX sets bSSAOReady only when offscreen rendering is in effect and the normal, blur
    // and packed depth textures exist, so they are used below without further checks.
    if (device == nullptr || !bSSAOReady || !device->UseFragmentPrograms())
        return false;
    device->EnableEyeSpaceNormalOutputToRT1(true);
    float const *p = aFSFXParameters;
    float const distance = p[kFSFXParameterSSAODistance];
    float const master = p[kFSFXParameterSSAOMaster];
    float const bias = p[kFSFXParameterSSAODepthBias];
    float const fade = p[kFSFXParameterSSAOFadeDistance];
    float const clip = p[kFSFXParameterSSAOClipDistance];
    // The sample count is stored as a float. The cast cuts off the fraction, and a negative value
    // must not get here.
    unsigned int const samples = static_cast<unsigned int>(p[kFSFXParameterSSAOSamples]);
    GFXColor const color(p[kFSFXParameterSSAORed], p[kFSFXParameterSSAOGreen], p[kFSFXParameterSSAOBlue],
                         1.0f);
    float const nearClip = p[kFSFXParameterSSAOClipMin];
    float const farClip = p[kFSFXParameterSSAOClipMax];

    // The scene was drawn into buffer 0 with its normals.
    if (!SwapOffscreenRenderingBuffers())
        return false;
    GFXTexture *const *blur = aFSFXBlurColorTextures;
    GFXHandle const *to = aFSFXBlurObjects;
    auto const replace = GFXDevice::kSfxBlendTypeReplace;
    // Depth is packed first, at half size, because the occlusion pass and both blur passes read
    // it. The swap above has moved drawing on from buffer 0, whose depth is read here.
    RenderTargetChainStep(*device, hFSFXPackedDepthObject, [&] {
        device->DrawSfxDepthLinearizeAndPack(aFSFXDepthCopyTextures[0], nearClip, farClip);
    });
    // Starts as false, so a step that never ran, for want of an object, a bind or a begin, counts
    // as not drawn just like a pass that refused.
    bool occlusionDrawn = false;
    RenderTargetChainStep(*device, to[kFSFXBlurHalfB], [&] {
        occlusionDrawn =
            device->DrawSfxSSAO(color, replace, 1.0f, distance, master, bias, fade, clip, samples,
                                pFSFXPackedDepthTexture, pFSFXNormalTexture, nearClip, farClip, oFSFXProj);
    });
    if (!occlusionDrawn) {
        // No occlusion image (no program for these textures, as with frames
        // of power-of-two sides on OpenGL, or no target): the frame must not
        // be multiplied by what half B held. The scene goes on in buffer 0.
        SwapOffscreenRenderingBuffers();
        device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[0]);
        return false;
    }
    // U goes from half B into half A and V back into half B, so the smoothed occlusion ends where
    // the raw one began. The blur also gets the packed depth, with the same clip values it was
    // packed with.
    RenderTargetChainStep(*device, to[kFSFXBlurHalfA], [&] {
        device->DrawSfxSmartBlurU(blur[kFSFXBlurHalfB], replace, 1.0f, 2.0f, pFSFXPackedDepthTexture,
                                  nearClip, farClip, distance);
    });
    RenderTargetChainStep(*device, to[kFSFXBlurHalfB], [&] {
        device->DrawSfxSmartBlurV(blur[kFSFXBlurHalfA], replace, 1.0f, 2.0f, pFSFXPackedDepthTexture,
                                  nearClip, farClip, distance);
    });
    // A final call stops here, with the occlusion in half B and the frame not yet multiplied by
    // it. The depth driver passes false.
    if (final)
        return true;

    // The frame times the occlusion into buffer 1, then back into buffer 0
    // so that the rest of the scene is drawn over it with its depth.
    if (!device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[iOffscreenBufferIndex]))
        return false;
    // The frame goes in first and the occlusion multiplies it: a colour of 0.8 under an occlusion
    // of 0.5 becomes 0.4. Where the occlusion is 1 the frame is unchanged.
    if (!RenderTargetChainRun(*device, [&] {
            device->DrawSfxColorCopy(aFSFXColorCopyTextures[0], false);
            device->DrawSfxByPass(blur[kFSFXBlurHalfB], GFXDevice::kSfxBlendTypeModulate, 1.0f);
        }))
        return false;
    // The index went from 0 to 1 with the first swap and is 0 again after this one, the value the
    // colour driver then starts from.
    SwapOffscreenRenderingBuffers();
    // Only colour is copied back. Depth copy 0 was not written in this chain and still holds the
    // scene's depth, which later drawing is tested against. The object bound here has no normal
    // output attached.
    if (device->EnableRenderToFramebuffer(aFSFXDrawToCopyObjects[0]))
        RenderTargetChainRun(*device, [&] { device->DrawSfxColorCopy(aFSFXColorCopyTextures[1], false); });
    return true;
}

bool GFXRenderTarget::PerformFSFX_DepthOutline(bool)
{
    GFXDevice *device = GetFSFXDevice();
    if (device == nullptr || !device->UseFragmentPrograms() || !CheckFSFXDepthCopyTexture(0))
        return false;
    GFXTexture *depth = aFSFXDepthCopyTextures[0];
    if (bOffscreenInEffect) {
        // The depth of the buffer being drawn is attached to it: sampling it
        // there would be a feedback loop. A copy in the other buffer's
        // depth texture is read instead.
        depth = GetFSFXDepthCopyTexture(true);
        if (depth == nullptr)
            return false;
    } else {
        // On the window a depth copy still marked valid is used again, otherwise the depth is
        // copied now and marked.
        if (!RefreshFSFXCopy(depth, kFSFXFlagDepthCopyValid, kFSFXFlagDepthCopyValid))
            return false;
        iFSFXFlags |= kFSFXFlagDepthCopyValid;
    }
    float const *p = aFSFXParameters;
    GFXColor const color(p[kFSFXParameterDepthOutlineRed], p[kFSFXParameterDepthOutlineGreen],
                         p[kFSFXParameterDepthOutlineBlue], 1.0f);
    // Keeps the blend weight below 1: a master of 1 becomes 0.999, and smaller values pass
    // unchanged.
    float const master = std::min(p[kFSFXParameterDepthOutlineMaster], 0.999f);
    // The lines are blended into the current target without a swap, so there is nothing to decide
    // for a last effect, and the buffer index stays as it was.
    RenderTargetChainRun(*device, [&] {
        device->DrawSfxDepthOutline(
            color, GFXDevice::kSfxBlendTypeAlpha, master, p[kFSFXParameterDepthOutlineThreshold],
            p[kFSFXParameterDepthOutlineThickness], p[kFSFXParameterDepthOutlineFadeDistance],
            p[kFSFXParameterDepthOutlineClipDistance], depth, p[kFSFXParameterDepthOutlineClipMin],
            p[kFSFXParameterDepthOutlineClipMax]);
    });
    return true;
}

} // namespace Tovarin::EngineCore
