/*
 * Translates scene and camera settings into the switches and parameters of the current render
 * target's full-screen effects. PrepareFSFX handles the effects one after another: a condition
 * switches each on or off, and its parameters are written only when it is on. Every effect gets an
 * explicit switch on each call that finds a target, so none stays enabled from an earlier camera
 * or scene. Only after the last one is the target told to prepare itself; performing the effects
 * is left to DrawDepthBasedPostRenders and DrawColorBasedPostRenders.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelMap.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using RendererFSFXTarget = GFXRenderTarget;

// The distortion map a camera asks for: its texture, or the texture of its
// pixel map; null when it has none.
GFXTexture *RendererFSFXDistortionMap(ObjectCameraAttributes const &camera)
{
    // A texture takes precedence when the camera has both kinds. A null result, including one from
    // a null pixel map, makes PrepareFSFX switch the effect off.
    if (camera.HasDistortionMapTexture())
        return camera.GetDistortionMapTexture();
    if (camera.HasDistortionMapPixelMap()) {
        GFXPixelMap const *map = camera.GetDistortionMapPixelMap();
        return map != nullptr ? map->GetTexture() : nullptr;
    }
    return nullptr;
}

// Where a depth lies between the clip planes, 0 at near and 1 at far; 0
// when the planes coincide.
float RendererFSFXDepthFraction(float depth, float nearClip, float farClip)
{
    // The depth is raised to at least 0.001 beyond the near plane but not limited at the far end.
    // With planes at 1 and 101, a depth of 26 gives 0.25, a depth of 0.5 is raised to 1.001 and
    // gives 0.00001, and a depth of 201 gives 2.
    float const d = depth > nearClip + 0.001f ? depth : nearClip + 0.001f;
    return (d - nearClip) * Math::InvIfNotNull(farClip - nearClip);
}

} // namespace

bool Renderer::PrepareFSFX(Object *cameraObject)
{
    // With no device or no current target there is nothing to configure, and that counts as
    // success.
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return true;
    Scene const *scene = pScene;
    // The camera is also left null when there is no scene. The single flag derived from it
    // therefore guards both pointers, and the conditions below rely on testing it first, before
    // they read either one.
    ObjectCameraAttributes const *camera =
        cameraObject != nullptr && scene != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    // Without a scene and a camera every effect is off.
    bool const on = camera != nullptr;
    auto const set = [target](RendererFSFXTarget::FSFXParameter parameter, float value) {
        target->SetFSFXParameter(parameter, value);
    };
    // Handing the condition back lets one test both switch the effect and guard its parameters, so
    // the two cannot disagree. The switch is sent for false as well, which is what turns an effect
    // off again.
    auto const enable = [target](RendererFSFXTarget::FSFXType type, bool condition) {
        target->EnableFSFX(type, condition);
        return condition;
    };
    using T = RendererFSFXTarget;
    // The zeros are placeholders: both values are used only where a camera exists.
    float const nearClip = on ? camera->GetClipMin() : 0.0f;
    float const farClip = on ? camera->GetClipMax() : 0.0f;

    // A master value of 0.001 or less counts as off. Most strength tests below use the same
    // cutoff.
    if (enable(T::kFSFXTypeLevels, on && scene->GetLevelsMaster() > 0.001f)) {
        set(T::kFSFXParameterLevelsMaster, scene->GetLevelsMaster());
        set(T::kFSFXParameterLevelsRed, scene->GetLevelsRed());
        set(T::kFSFXParameterLevelsGreen, scene->GetLevelsGreen());
        set(T::kFSFXParameterLevelsBlue, scene->GetLevelsBlue());
    }
    if (enable(T::kFSFXTypeSaturation, on && scene->GetSaturationMaster() > 0.001f)) {
        set(T::kFSFXParameterSaturationMaster, scene->GetSaturationMaster());
        set(T::kFSFXParameterSaturationRed, scene->GetSaturationRed());
        set(T::kFSFXParameterSaturationGreen, scene->GetSaturationGreen());
        set(T::kFSFXParameterSaturationBlue, scene->GetSaturationBlue());
    }
    // Besides an amount, the focus range must leave out part of the clip range. With planes at 0.1
    // and 100, a focus from 0.1 to 100 keeps the effect off, while lowering the far focus to 50
    // turns it on. The focus limits are passed as fractions of the clip range, the planes
    // themselves as plain distances.
    if (enable(T::kFSFXTypeDepthBlur, on && camera->GetDepthBlurAmount() > 0.001f &&
                                          (camera->GetDepthBlurFocusMin() > nearClip + 0.001f ||
                                           camera->GetDepthBlurFocusMax() < farClip - 0.001f))) {
        set(T::kFSFXParameterDepthBlurAmount, camera->GetDepthBlurAmount());
        set(T::kFSFXParameterDepthBlurFocusMin,
            RendererFSFXDepthFraction(camera->GetDepthBlurFocusMin(), nearClip, farClip));
        set(T::kFSFXParameterDepthBlurFocusMax,
            RendererFSFXDepthFraction(camera->GetDepthBlurFocusMax(), nearClip, farClip));
        set(T::kFSFXParameterDepthBlurClipMin, nearClip);
        set(T::kFSFXParameterDepthBlurClipMax, farClip);
    }
    // The product is tested, so a negligible value in either factor turns the effect off: 0.5
    // times 0.001 is 0.0005 and stays off, 0.05 times 0.05 is 0.0025 and runs.
    if (enable(T::kFSFXTypeDistortion,
               on && camera->GetDistortionAmount() * camera->GetDistortionAmplitude() > 0.001f)) {
        set(T::kFSFXParameterDistortionAmount, camera->GetDistortionAmount());
        set(T::kFSFXParameterDistortionAmplitude, camera->GetDistortionAmplitude());
        set(T::kFSFXParameterDistortionFrequency, camera->GetDistortionFrequency());
        set(T::kFSFXParameterDistortionTiling, camera->GetDistortionTiling());
    }
    // Resolved up front because both the condition and the setter need it. It can be non-null only
    // when a camera exists, so the condition below needs no separate test before reading the
    // camera.
    GFXTexture *const distortionMap = on ? RendererFSFXDistortionMap(*camera) : nullptr;
    if (enable(T::kFSFXTypeDistortionMap,
               distortionMap != nullptr &&
                   camera->GetDistortionMapAmount() * camera->GetDistortionMapAmplitude() > 0.001f)) {
        set(T::kFSFXParameterDistortionMapAmount, camera->GetDistortionMapAmount());
        set(T::kFSFXParameterDistortionMapAmplitude, camera->GetDistortionMapAmplitude());
        set(T::kFSFXParameterDistortionMapOffsetX, camera->GetDistortionMapOffsetX());
        set(T::kFSFXParameterDistortionMapOffsetY, camera->GetDistortionMapOffsetY());
        set(T::kFSFXParameterDistortionMapScaleX, camera->GetDistortionMapScaleX());
        set(T::kFSFXParameterDistortionMapScaleY, camera->GetDistortionMapScaleY());
        set(T::kFSFXParameterDistortionMapWrapU, float(camera->GetDistortionMapWrapU()));
        set(T::kFSFXParameterDistortionMapWrapV, float(camera->GetDistortionMapWrapV()));
        target->SetFSFXDistortionMapTexture(distortionMap);
    } else {
        // Clears the slot so that a map set by an earlier call does not stay on the target.
        target->SetFSFXDistortionMapTexture(nullptr);
    }
    if (enable(T::kFSFXTypeDistortionMesh,
               on && camera->HasDistortionMesh() && camera->GetDistortionMeshEnabled())) {
        // Scales the clear colour channels so that 255 becomes 1; a channel of 51 becomes 0.2.
        float const inv255 = 0.003921569f;
        set(T::kFSFXParameterDistortionMeshClearBefore, camera->GetDistortionMeshClearBefore() ? 1.0f : 0.0f);
        set(T::kFSFXParameterDistortionMeshClearRed, float(camera->GetDistortionMeshClearRed()) * inv255);
        set(T::kFSFXParameterDistortionMeshClearGreen, float(camera->GetDistortionMeshClearGreen()) * inv255);
        set(T::kFSFXParameterDistortionMeshClearBlue, float(camera->GetDistortionMeshClearBlue()) * inv255);
        target->SetFSFXDistortionMesh(camera->GetDistortionMesh());
    } else {
        // As with the distortion map, a mesh from an earlier call must not remain on the target.
        target->SetFSFXDistortionMesh(nullptr);
    }
    if (enable(T::kFSFXTypeVelocityBlur, on && camera->GetVelocityBlurAmount() > 0.001f)) {
        set(T::kFSFXParameterVelocityBlurAmount, camera->GetVelocityBlurAmount());
        // Passed only while the effect is on, so this method does not refresh the target's matrix
        // during calls with velocity blur off.
        target->SetFSFXViewProjMatrix(camera->GetViewProjMatrix());
    }
    if (enable(T::kFSFXTypeMotionBlur, on && camera->GetMotionBlurAmount() > 0.001f))
        set(T::kFSFXParameterMotionBlurAmount, camera->GetMotionBlurAmount());
    // A threshold of 0.999 or more keeps bloom off however high the exposure is.
    if (enable(T::kFSFXTypeBloom,
               on && scene->GetBloomExposure() > 0.001f && scene->GetBloomThreshold() < 0.999f)) {
        set(T::kFSFXParameterBloomExposure, scene->GetBloomExposure());
        set(T::kFSFXParameterBloomThreshold, scene->GetBloomThreshold());
        set(T::kFSFXParameterBloomBlurPasses, scene->GetBloomBlurPasses());
        set(T::kFSFXParameterBloomColoring, scene->GetBloomColoring());
        set(T::kFSFXParameterBloomMotionBlur, scene->GetBloomMotionBlur());
    }
    if (enable(T::kFSFXTypeMonochrome, on && scene->GetMonochromeMaster() > 0.001f)) {
        set(T::kFSFXParameterMonochromeMaster, scene->GetMonochromeMaster());
        set(T::kFSFXParameterMonochromeRed, scene->GetMonochromeRed());
        set(T::kFSFXParameterMonochromeGreen, scene->GetMonochromeGreen());
        set(T::kFSFXParameterMonochromeBlue, scene->GetMonochromeBlue());
    }
    // Contrast is signed with 0 as neutral, hence the absolute value: -0.3 enables it just as 0.3
    // does.
    if (enable(T::kFSFXTypeContrast, on && std::fabs(scene->GetContrastMaster()) > 0.001f))
        set(T::kFSFXParameterContrastMaster, scene->GetContrastMaster());
    // Gamma is neutral at 1, not 0. A value of 2.2 enables the effect, 1.0005 is too close to
    // neutral, and zero or negative values are rejected by the first test.
    if (enable(T::kFSFXTypeGamma,
               on && scene->GetGammaMaster() > 0.001f && std::fabs(scene->GetGammaMaster() - 1.0f) > 0.001f))
        set(T::kFSFXParameterGammaMaster, scene->GetGammaMaster());
    // Progress is the cursor divided by the crossfade time: 0.5 of 2 gives 0.25. A zero time gives
    // 0 instead of a division by zero.
    float const crossfade = on ? Math::InvIfNotNull(scene->GetColorGradingLUTCrossfadeTime()) *
                                     scene->GetColorGradingLUTCrossfadeCursor()
                               : 0.0f;
    // A current table is enough by itself. Without one, a previous table keeps the effect on while
    // it fades out: with a time of 2, a cursor of 1.5 gives 0.75 and grading continues, and a
    // cursor of 2 gives 1 and ends it.
    if (enable(T::kFSFXTypeColorGrading,
               on && scene->GetColorGradingMaster() > 0.001f &&
                   (scene->GetColorGradingLUT() != nullptr ||
                    (scene->GetColorGradingPreviousLUT() != nullptr && crossfade < 0.999999f)))) {
        set(T::kFSFXParameterColorGradingMaster, scene->GetColorGradingMaster());
        set(T::kFSFXParameterColorGradingCrossfade, crossfade);
        set(T::kFSFXParameterColorGradingLUTFilteringMode, float(scene->GetColorGradingLUTFilteringMode()));
        // Slot 0 takes the current table and slot 1 the previous one. Slot 0 is null while fading
        // out to no table, and slot 1 is null when there is no previous one.
        target->SetFSFXColorGradingLookUpTexture0(scene->GetColorGradingLUT());
        target->SetFSFXColorGradingLookUpTexture1(scene->GetColorGradingPreviousLUT());
    }
    // Both the strength and the distance must exceed the cutoff; either one near zero disables the
    // effect.
    if (enable(T::kFSFXTypeSSAO,
               on && scene->GetSSAOMaster() > 0.001f && scene->GetSSAODistance() > 0.001f)) {
        set(T::kFSFXParameterSSAOMaster, scene->GetSSAOMaster());
        set(T::kFSFXParameterSSAODistance, scene->GetSSAODistance());
        set(T::kFSFXParameterSSAOSamples, scene->GetSSAOSamples());
        set(T::kFSFXParameterSSAODepthBias, scene->GetSSAODepthBias());
        set(T::kFSFXParameterSSAOFadeDistance, scene->GetSSAOFadeDistance());
        set(T::kFSFXParameterSSAOClipDistance, scene->GetSSAOClipDistance());
        set(T::kFSFXParameterSSAORed, scene->GetSSAORed());
        set(T::kFSFXParameterSSAOGreen, scene->GetSSAOGreen());
        set(T::kFSFXParameterSSAOBlue, scene->GetSSAOBlue());
        set(T::kFSFXParameterSSAOClipMin, nearClip);
        set(T::kFSFXParameterSSAOClipMax, farClip);
        // The projection comes from the same camera as the two clip planes passed above, so the
        // three agree.
        target->SetFSFXProjMatrix(camera->GetProjMatrix());
    }
    // The cutoff here is a thousand times finer than for the other effects: a master of 0.0005
    // still draws outlines, where it would switch ambient occlusion off.
    if (enable(T::kFSFXTypeDepthOutline, on && scene->GetDepthOutlineMaster() > 0.000001f &&
                                             scene->GetDepthOutlineThickness() > 0.000001f)) {
        set(T::kFSFXParameterDepthOutlineMaster, scene->GetDepthOutlineMaster());
        set(T::kFSFXParameterDepthOutlineThreshold, scene->GetDepthOutlineThreshold());
        set(T::kFSFXParameterDepthOutlineThickness, scene->GetDepthOutlineThickness());
        set(T::kFSFXParameterDepthOutlineFadeDistance, scene->GetDepthOutlineFadeDistance());
        set(T::kFSFXParameterDepthOutlineClipDistance, scene->GetDepthOutlineClipDistance());
        set(T::kFSFXParameterDepthOutlineRed, scene->GetDepthOutlineRed());
        set(T::kFSFXParameterDepthOutlineGreen, scene->GetDepthOutlineGreen());
        set(T::kFSFXParameterDepthOutlineBlue, scene->GetDepthOutlineBlue());
        set(T::kFSFXParameterDepthOutlineClipMin, nearClip);
        set(T::kFSFXParameterDepthOutlineClipMax, farClip);
    }
    // A null parameter vector is how a camera says it has no warp; there is no separate amount to
    // test.
    if (enable(T::kFSFXTypeHMDWarp, on && !camera->GetHMDWarpDistortionParams().IsNull())) {
        Vector4 const &params = camera->GetHMDWarpDistortionParams();
        set(T::kFSFXParameterHMDWarpDistortionParamsX, params.x);
        set(T::kFSFXParameterHMDWarpDistortionParamsY, params.y);
        set(T::kFSFXParameterHMDWarpDistortionParamsZ, params.z);
        set(T::kFSFXParameterHMDWarpDistortionParamsW, params.w);
        // The order of this array must match the order of the target's parameter enumeration,
        // because the loop below pairs them by index only.
        Vector2 const pairs[4] = {camera->GetHMDWarpLensCenter(), camera->GetHMDWarpScreenCenter(),
                                  camera->GetHMDWarpScaleIn(), camera->GetHMDWarpScaleOut()};
        // Relies on the X and Y parameters alternating without gaps from the lens centre on. For k
        // = 2 the offset is 4, which has to be the X of the inward scale. Reordering either side
        // would send values to the wrong parameters without an error.
        for (uint32_t k = 0; k < 4; ++k) {
            set(T::FSFXParameter(T::kFSFXParameterHMDWarpLensCenterX + 2 * k), pairs[k].x);
            set(T::FSFXParameter(T::kFSFXParameterHMDWarpLensCenterY + 2 * k), pairs[k].y);
        }
    }
    // Comes last so that the target sees the complete set of switches, parameters, textures and
    // matrices. It is also reached when every effect is off.
    target->PrepareFSFX();
    return true;
}

} // namespace Tovarin::EngineCore
