/*
 * Holds the device's frame-level state and carries a frame from scene start to buffer swap. Most
 * setters just store a value in the device or swap a counted reference; the colour and depth
 * access setters also pass their values to the current context. A frame runs BeginScene, then
 * sources, material and lights, then EndScene and Swap. EndScene, Reset and a change of render
 * target drop the bound sources, material and lights, so these must be set again afterwards. Work
 * on the graphics API goes through the current GFXDeviceContext or a per-driver function, and
 * several methods still update the device when no context is current.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"

#include "files/Resource.h"
#include "foundation/Log.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// One day in seconds; Swap uses it as the modulus for the animation time.
constexpr float kFrameAnimTimeLimit = 86400.0f;
constexpr int kFrameMaxSwapInterval = 4;
// Rotations about z smaller than this count as none, so rounding noise does not switch the
// rotation on.
constexpr float kFrameRotationEpsilon = 1e-6f;

// Gives up one counted reference by replacing it with null, so the member can be released again or
// reassigned without further care.
template <class T> void FrameRelease(T *&held) { ReplaceCountedReference(held, static_cast<T *>(nullptr)); }

// The additional UV transform of one map, with the flags that say which
// parts are in use.
template <class UV> void FrameSetUVOffset(UV &uv, Vector2 const &offset)
{
    // The value is stored even when neutral, and the flag is worked out from it: (0, 0.25) sets
    // bOffset, while (0, 0) clears it again.
    uv.vOffset = offset;
    uv.bOffset = offset.x != 0.0f || offset.y != 0.0f;
}

template <class UV> void FrameSetUVScale(UV &uv, Vector2 const &scale)
{
    // Scale is neutral at 1, not 0, so (1, 1) clears the flag and (2, 1) sets it.
    uv.vScale = scale;
    uv.bScale = scale.x != 1.0f || scale.y != 1.0f;
}

template <class UV> void FrameSetUVRotation(UV &uv, Vector3 const &rotation)
{
    // All three components are stored, but only z decides the flag: (1, 1, 0) leaves bRotation
    // false.
    uv.vRotation = rotation;
    uv.bRotation = std::fabs(rotation.z) >= kFrameRotationEpsilon;
}

} // namespace

// ---------------------------------------------------------------------------
// Scenes and frames

void GFXDevice::ResetAndFlushCurrentContext()
{
    // With no current context there are no states to reset, and the call does nothing.
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent()) {
        context->ResetStates();
        context->FlushStates();
    }
}

// Opens a scene on the current context and prepares viewport, buffers and states for drawing.
// Returns false without touching anything if there is no context or a scene is already open, so
// scenes cannot be nested.
bool GFXDevice::BeginScene(bool clearColor, bool clearDepth, bool clearStencil)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || context->IsInScene())
        return false;
    switch (GFXDeviceContext::GetDriverKind()) {
    case kDriverOpenGL:
    case kDriverDirect3D11:
        context->SetInScene(true);
        break;
    // Direct3D 9 can refuse to begin a scene, so its result becomes the flag; OpenGL and Direct3D
    // 11 need no call here and simply set it.
    case kDriverDirect3D9:
        context->SetInScene(BeginScene_DX9(*context));
        break;
    default:
        // The null device never enters a scene.
        break;
    }
    // Testing the flag rather than the driver covers both a failed Direct3D 9 start and a driver
    // that never set it.
    if (!context->IsInScene())
        return false;
    bInScene = true;
    // The viewport is set up before the clear, and the states are reset after both, so drawing
    // starts from the reset states whatever those two steps changed.
    SetupViewport(1.0f, nullptr);
    if (clearColor || clearDepth || clearStencil)
        context->Clear(clearColor, clearDepth, clearStencil, oClearColor, true, true, true, true);
    context->ResetStates();
    context->FlushStates();
    return true;
}

// Closes the scene and drops what was bound for it. The device's own references and lights go
// first, so they are released even when there is no current context and the method returns false.
bool GFXDevice::EndScene()
{
    // Fog has to be enabled again for each scene; the distance, height and modulated fog flags are
    // left as they were.
    bFog = false;
    ReleaseSourcesAndMaterial();
    ReleaseOverrideMaps();
    EmptyLightLists();
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    context->ClearBoundPrograms();
    bInScene = false;
    context->ResetStates();
    context->FlushStates();
    return context->EndScene();
}

void GFXDevice::PresentCurrentContext()
{
    // The null device presents nothing.
    if (eDriver == kDriverOpenGL)
        SwapBuffers_GL(GFXDeviceContext::GetCurrent());
    else if (eDriver == kDriverDirect3D9)
        Present_DX9(GFXDeviceContext::GetCurrent());
    else if (eDriver == kDriverDirect3D11)
        Present_DX11(GFXDeviceContext::GetCurrent());
}

// Presents the finished frame, then moves time and statistics on to the next one. While suspended
// it returns true at once, so the timer is not updated and the statistics are not rolled over.
bool GFXDevice::Swap()
{
    if (bSuspended)
        return true;
    if (eDriver == kDriverOpenGL || eDriver == kDriverDirect3D9 || eDriver == kDriverDirect3D11)
        PresentCurrentContext();
    // The timer must be updated before its elapsed time is read. The remainder keeps the animation
    // time below one day: 86405 seconds elapsed gives 5.
    oTimer.Update();
    // The animation time wraps once a day rather than freezing at 0.
    fAnimTime = std::fmod(oTimer.GetElapsed(), kFrameAnimTimeLimit);
    // The finished frame's counts are copied before the running ones are cleared, so
    // oLastFrameStatistics holds a whole frame while the new one is still counting.
    oLastFrameStatistics = oFrameStatistics;
    oFrameStatistics = FrameStatistics();
    ResetAndFlushCurrentContext();
    return true;
}

bool GFXDevice::Clear(bool color, bool depth, bool stencil, bool setupViewport, GFXColor clearColor, bool red,
                      bool green, bool blue, bool alpha)
{
    // The viewport is set up even when no context is current; only the clear itself is skipped
    // then, and the result is true either way.
    if (setupViewport)
        SetupViewport(1.0f, nullptr);
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
        context->Clear(color, depth, stencil, clearColor, red, green, blue, alpha);
    return true;
}

// Shorthand that clears to the device's stored clear colour with all four colour channels
// writable.
bool GFXDevice::Clear(bool color, bool depth, bool stencil, bool setupViewport)
{
    return Clear(color, depth, stencil, setupViewport, oClearColor, true, true, true, true);
}

void GFXDevice::Flush(bool finish)
{
    if (bSuspended)
        return;
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
        context->Flush(finish);
}

// Brings the device back to having nothing bound: sources, material, shadow textures, lights,
// projectors and skin matrices all go. An uninitialised device has nothing to drop and reports
// success.
bool GFXDevice::Reset()
{
    if (!bInitialized)
        return true;
    ReleaseSourcesAndMaterial();
    // Shadow textures are released here but not in EndScene, so they stay bound from one scene to
    // the next.
    for (uint32_t i = 0; i < kShadowCount; ++i) {
        FrameRelease(aShadowColorTextures[i]);
        FrameRelease(aShadowDepthTextures[i]);
    }
    EmptyLightLists();
    RemoveAllProjectors();
    bProjectors = false;
    aSkinMatrices.RemoveAll(false);
    // The skin matrices are gone: no draw may go on skinning with them.
    SetSkinningState(false, false);
    return true;
}

void GFXDevice::Suspend(bool suspend)
{
    // On hardware whose capabilities do not include suspending, the request is ignored, so
    // bSuspended keeps its value.
    if (oCaps.suspendable)
        bSuspended = suspend;
}

// Switches rendering to another target and makes its context current. Setting the target already
// in use returns early and keeps all bindings; a real change drops sources, material, lights and
// skin matrices, so choose the target before setting those.
bool GFXDevice::SetRenderTarget(GFXRenderTarget *target)
{
    if (target == pCurrentRenderTarget)
        return true;
    ReleaseSourcesAndMaterial();
    EmptyLightLists();
    aSkinMatrices.RemoveAll(false);
    ReplaceCountedReference(pCurrentRenderTarget, target);
    // A null target also clears the current context, after which methods that look it up find
    // none.
    if (target == nullptr)
        return GFXDeviceContext::SetCurrent(nullptr, true);
    // A target without a context of its own is accepted, and the context that was current stays
    // current.
    if (target->GetCurrentContext() == nullptr)
        return true;
    return GFXDeviceContext::SetCurrent(target->GetCurrentContext(), true);
}

bool GFXDevice::SetSwapInterval(int interval)
{
    // A negative interval would become a huge wait once stored as a byte.
    if (interval < 0)
        interval = 0;
    // Clamping to 4 keeps the value within the byte it is stored in: 9 becomes 4 and -1 has
    // already become 0. The clamped value is kept even where the driver cannot apply it and the
    // method returns false.
    if (interval > kFrameMaxSwapInterval)
        interval = kFrameMaxSwapInterval;
    iSwapInterval = uint8_t(interval);
    // The OpenGL and Direct3D 9 back ends pass it on; no other back end can.
    if (eDriver == kDriverOpenGL)
        return SetSwapInterval_GL(interval);
    if (eDriver == kDriverDirect3D9)
        return SetSwapInterval_DX9(interval);
    return false;
}

// ---------------------------------------------------------------------------
// Transforms

bool GFXDevice::SetModelMatrix(Matrix44 const &model, Matrix44 const *inverse)
{
    oModel = model;
    // A caller that already has the inverse can pass it to save the computation. It is stored as
    // given, so it must really belong to this matrix; null has it computed here.
    if (inverse != nullptr)
        oModelInverse = *inverse;
    else
        oModelInverse.SetInverse(model);
    return true;
}

// Stores the view matrix and its inverse, and derives the camera's axes, rotation, scale and
// position from it.
bool GFXDevice::SetViewMatrix(Matrix44 const &view, Matrix44 const *inverse)
{
    oView = view;
    // The axes restart from the unit axes on each call because the loop below rotates them in
    // place; otherwise rotations would pile up from call to call.
    aCameraAxes[0] = Vector3(1.0f, 0.0f, 0.0f);
    aCameraAxes[1] = Vector3(0.0f, 1.0f, 0.0f);
    aCameraAxes[2] = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 translation, shear;
    if (view.ExtractTransfo(translation, qCameraRotation, vCameraScale, shear)) {
        for (Vector3 &axis : aCameraAxes)
            axis = qCameraRotation.TransformVector(axis);
        // The view translation moves the world opposite to the camera, hence the minus sign: with
        // no rotation, a translation of (0, 0, -10) puts the camera at (0, 0, 10). If the matrix
        // cannot be decomposed, this step is skipped.
        vCameraPosition = qCameraRotation.TransformVector(-translation);
    }
    if (inverse != nullptr)
        oViewInverse = *inverse;
    else
        oViewInverse.SetInverse(view);
    return true;
}

bool GFXDevice::SetProjMatrix(Matrix44 const &projection)
{
    oProjection = projection;
    return true;
}

bool GFXDevice::SetShadowMatrix(uint8_t index, Matrix44 const &matrix)
{
    // The index goes straight into the array, so the caller must keep it in range.
    aShadowMatrices[index] = matrix;
    return true;
}

bool GFXDevice::SetTileOffsetAndScale(Vector2 const &offset, Vector2 const &scale)
{
    vTileOffset = offset;
    vTileScale = scale;
    return true;
}

bool GFXDevice::SetLightMapMappingModifier(Vector2 const &offset, Vector2 const &scale)
{
    // Bits 0 to 3 of the flags follow this order. Offset (0.5, 0) with scale (1, 2) differs from
    // neutral in entries 0 and 3, giving flags 1 + 8 = 9.
    float const values[kLightMapModifierCount] = {offset.x, offset.y, scale.x, scale.y};
    float const neutral[kLightMapModifierCount] = {0.0f, 0.0f, 1.0f, 1.0f};
    iLightMapModifierFlags = 0;
    for (uint32_t i = 0; i < kLightMapModifierCount; ++i) {
        // A neutral component gets no flag and its old modifier stays in the array, so an entry
        // means something only while its bit is set.
        if (values[i] == neutral[i])
            continue;
        iLightMapModifierFlags |= uint8_t(1u << i);
        aLightMapModifiers[i] = Wave::Constant(values[i]);
    }
    return true;
}

bool GFXDevice::AddSkinMatrix(Matrix44 const *matrix)
{
    // Success is judged by whether the list grew, so an Add that leaves the count unchanged is
    // reported as false.
    uint32_t const before = aSkinMatrices.GetCount();
    aSkinMatrices.Add(matrix);
    return aSkinMatrices.GetCount() > before;
}

bool GFXDevice::RemoveAllSkinMatrices()
{
    aSkinMatrices.RemoveAll(false);
    return true;
}

// ---------------------------------------------------------------------------
// Sources and material

void GFXDevice::ReleaseSourcesAndMaterial()
{
    // Shared by EndScene, Reset and SetRenderTarget. Override maps, shadow textures and the
    // default font are not included and have their own lifetimes.
    FrameRelease(pVertexSource);
    FrameRelease(pColorSource);
    FrameRelease(pTangentSource);
    FrameRelease(pIndexSource);
    FrameRelease(pLightMapSource);
    FrameRelease(pLightMap);
    FrameRelease(pMaterial);
}

void GFXDevice::ReleaseOverrideMaps()
{
    // EndScene calls this without resetting the override colours and weights, so those outlast the
    // scene while the maps do not.
    for (OverrideMap &map : aOverrideMaps) {
        FrameRelease(map.pMap);
        map.iChannel = 0;
    }
}

void GFXDevice::EmptyLightLists() { RemoveAllLights(); }

bool GFXDevice::SetVertexSource(GFXVertexBuffer *buffer)
{
    // The device holds a counted reference until another buffer replaces it or
    // ReleaseSourcesAndMaterial drops it; null unbinds. The other source setters work the same
    // way.
    ReplaceCountedReference(pVertexSource, buffer);
    return true;
}

bool GFXDevice::SetColorSource(GFXVertexBuffer *buffer)
{
    ReplaceCountedReference(pColorSource, buffer);
    return true;
}

bool GFXDevice::SetTangentSource(GFXVertexBuffer *buffer)
{
    ReplaceCountedReference(pTangentSource, buffer);
    return true;
}

bool GFXDevice::SetLightMapSource(GFXVertexBuffer *buffer)
{
    ReplaceCountedReference(pLightMapSource, buffer);
    return true;
}

bool GFXDevice::SetIndexSource(GFXIndexBuffer *buffer)
{
    ReplaceCountedReference(pIndexSource, buffer);
    return true;
}

bool GFXDevice::SetLightMap(GFXTexture *texture)
{
    ReplaceCountedReference(pLightMap, texture);
    return true;
}

bool GFXDevice::SetMaterial(GFXMaterial *material)
{
    ReplaceCountedReference(pMaterial, material);
    return true;
}

// Common path of the four map setters below, which use slot 0 for base, 1 for effect, 2 for normal
// and 3 for specular. The slot is not checked, so it must stay within aOverrideMaps.
bool GFXDevice::SetOverrideMap(uint32_t slot, Resource *map, uint8_t channel)
{
    OverrideMap &held = aOverrideMaps[slot];
    if (held.pMap != map) {
        ReplaceCountedReference(held.pMap, map);
        held.iChannel = channel;
    }
    return true;
}

bool GFXDevice::SetMaterialOverriddenBaseMap(Resource *map, uint8_t channel)
{
    return SetOverrideMap(0, map, channel);
}

bool GFXDevice::SetMaterialOverriddenEffectMap(Resource *map, uint8_t channel)
{
    return SetOverrideMap(1, map, channel);
}

bool GFXDevice::SetMaterialOverriddenNormalMap(Resource *map, uint8_t channel)
{
    return SetOverrideMap(2, map, channel);
}

bool GFXDevice::SetMaterialOverriddenSpecularMap(Resource *map, uint8_t channel)
{
    return SetOverrideMap(3, map, channel);
}

bool GFXDevice::SetMaterialOverriddenEmissive(GFXColor color)
{
    // Colour slots have their own order, unlike the map slots: 0 emissive, 1 ambient, 2 diffuse, 3
    // specular.
    aOverrideColors[0] = color;
    return true;
}

bool GFXDevice::SetMaterialOverriddenAmbient(GFXColor color)
{
    aOverrideColors[1] = color;
    return true;
}

bool GFXDevice::SetMaterialOverriddenDiffuse(GFXColor color)
{
    aOverrideColors[2] = color;
    return true;
}

bool GFXDevice::SetMaterialOverriddenSpecular(GFXColor color)
{
    aOverrideColors[3] = color;
    return true;
}

bool GFXDevice::SetMaterialOverriddenFresnel(GFXColor color, float factor)
{
    oOverrideFresnel = color;
    fOverrideFresnelFactor = factor;
    return true;
}

bool GFXDevice::SetMaterialOverriddenShininess(float value, float weight)
{
    // Value and weight are replaced together, as in the other weighted overrides below;
    // ResetMaterialOverrides puts them back to a default OverrideValue.
    oOverrideShininess = {value, weight};
    return true;
}

bool GFXDevice::SetMaterialOverriddenEffectIntensity(float value, float weight)
{
    oOverrideEffectIntensity = {value, weight};
    return true;
}

bool GFXDevice::SetMaterialOverriddenNormalMapIntensity(float value, float weight)
{
    oOverrideNormalMapIntensity = {value, weight};
    return true;
}

bool GFXDevice::SetMaterialOverriddenOpacity(float value, float weight)
{
    oOverrideOpacity = {value, weight};
    return true;
}

bool GFXDevice::SetMaterialOverriddenAlphaRef(float value, float weight)
{
    oOverrideAlphaRef = {value, weight};
    return true;
}

bool GFXDevice::SetMaterialAdditionalBaseMapUVOffset(Vector2 const &offset)
{
    // Entry 0 of aAdditionalUV belongs to the base map and entry 1 to the effect map, for offset,
    // scale and rotation alike.
    FrameSetUVOffset(aAdditionalUV[0], offset);
    return true;
}

bool GFXDevice::SetMaterialAdditionalEffectMapUVOffset(Vector2 const &offset)
{
    FrameSetUVOffset(aAdditionalUV[1], offset);
    return true;
}

bool GFXDevice::SetMaterialAdditionalBaseMapUVScale(Vector2 const &scale)
{
    FrameSetUVScale(aAdditionalUV[0], scale);
    return true;
}

bool GFXDevice::SetMaterialAdditionalEffectMapUVScale(Vector2 const &scale)
{
    FrameSetUVScale(aAdditionalUV[1], scale);
    return true;
}

bool GFXDevice::SetMaterialAdditionalBaseMapUVRotation(Vector3 const &rotation)
{
    FrameSetUVRotation(aAdditionalUV[0], rotation);
    return true;
}

bool GFXDevice::SetMaterialAdditionalEffectMapUVRotation(Vector3 const &rotation)
{
    FrameSetUVRotation(aAdditionalUV[1], rotation);
    return true;
}

// Partial reset: colours, Fresnel and maps go, while the weighted values and additional UV
// transforms stay. ResetMaterialOverrides builds on it to clear those too.
void GFXDevice::ResetMaterialOverrideColorsAndMaps()
{
    for (GFXColor &color : aOverrideColors)
        color = GFXColor();
    oOverrideFresnel = GFXColor();
    fOverrideFresnelFactor = 0.0f;
    ReleaseOverrideMaps();
}

bool GFXDevice::ResetMaterialOverrides()
{
    ResetMaterialOverrideColorsAndMaps();
    oOverrideShininess = oOverrideEffectIntensity = oOverrideOpacity = oOverrideAlphaRef =
        oOverrideNormalMapIntensity = OverrideValue();
    aAdditionalUV[0] = AdditionalUV();
    aAdditionalUV[1] = AdditionalUV();
    return true;
}

// ---------------------------------------------------------------------------
// Colours, fog, shadows and options

bool GFXDevice::SetGlobalAmbient(GFXColor color)
{
    oGlobalAmbient = color;
    return true;
}

bool GFXDevice::SetShadowAmbient(GFXColor color)
{
    oShadowAmbient = color;
    return true;
}

bool GFXDevice::SetFogColor(GFXColor color)
{
    oFogColor = color;
    return true;
}

bool GFXDevice::EnableFog(bool enable)
{
    // Lasts only until EndScene, which turns it off.
    bFog = enable;
    return true;
}

bool GFXDevice::EnableDistanceFog(bool enable)
{
    bDistanceFog = enable;
    return true;
}

bool GFXDevice::EnableHeightFog(bool enable)
{
    bHeightFog = enable;
    return true;
}

bool GFXDevice::EnableModulatedFog(bool enable)
{
    bModulatedFog = enable;
    return true;
}

bool GFXDevice::SetFogDensity(float density, float second, float third)
{
    aFogDensity[0] = density;
    aFogDensity[1] = second;
    aFogDensity[2] = third;
    return true;
}

bool GFXDevice::SetHeightFogLevel(float level)
{
    fHeightFogLevel = level;
    return true;
}

bool GFXDevice::SetHeightFogDensityFactor(float factor)
{
    fHeightFogDensityFactor = factor;
    return true;
}

bool GFXDevice::SetDistanceFogStart(float start)
{
    fDistanceFogStart = start;
    return true;
}

bool GFXDevice::SetShadowDepthTexture(uint8_t index, GFXTexture *texture)
{
    // The counted reference is held until replaced or until Reset; the index must be below
    // kShadowCount, the bound Reset uses when releasing these textures.
    ReplaceCountedReference(aShadowDepthTextures[index], texture);
    return true;
}

bool GFXDevice::SetShadowColorTexture(uint8_t index, GFXTexture *texture)
{
    ReplaceCountedReference(aShadowColorTextures[index], texture);
    return true;
}

bool GFXDevice::SetShadowSplitDistance(uint8_t index, float distance)
{
    aShadowSplitDistances[index] = distance;
    return true;
}

bool GFXDevice::SetShadowFadeDistance(float distance)
{
    fShadowFadeDistance = distance;
    return true;
}

bool GFXDevice::SetShadowClipDistance(float distance)
{
    fShadowClipDistance = distance;
    return true;
}

bool GFXDevice::SetShadowPCFScale(float scale)
{
    fShadowPCFScale = scale;
    return true;
}

bool GFXDevice::SetShadowPCFSamples(uint8_t samples)
{
    iShadowPCFSamples = samples;
    return true;
}

bool GFXDevice::SetShadowNormalAttenuation(bool enable)
{
    bShadowNormalAttenuation = enable;
    return true;
}

bool GFXDevice::EnableProjectors(bool enable)
{
    // Reset switches this off again along with removing the projectors.
    bProjectors = enable;
    return true;
}

bool GFXDevice::EnablePerPixelLighting(bool enable)
{
    bPerPixelLighting = enable;
    // The result tells whether the feature is now in effect, not whether the call worked:
    // switching it off returns false, and so does switching it on without fragment programs,
    // though the flag is stored. The packed depth and eye-space normal switches answer likewise.
    return enable && oCaps.fragmentPrograms;
}

bool GFXDevice::EnablePackedDepthOutput(bool enable)
{
    bPackedDepthOutput = enable;
    return enable && oCaps.fragmentPrograms;
}

bool GFXDevice::EnableEyeSpaceNormalOutputToRT0(bool enable)
{
    aEyeSpaceNormalOutput[0] = enable;
    return enable && oCaps.fragmentPrograms;
}

bool GFXDevice::EnableEyeSpaceNormalOutputToRT1(bool enable)
{
    aEyeSpaceNormalOutput[1] = enable;
    return enable && oCaps.fragmentPrograms;
}

bool GFXDevice::EnableLightmapNearestFiltering(bool enable)
{
    bLightmapNearestFiltering = enable;
    return true;
}

bool GFXDevice::EnableVerticalFlip(bool enable)
{
    bVerticalFlip = enable;
    return true;
}

bool GFXDevice::SetColorBufferAcces(bool red, bool green, bool blue, bool alpha)
{
    aColorWriteAccess[0] = red;
    aColorWriteAccess[1] = green;
    aColorWriteAccess[2] = blue;
    aColorWriteAccess[3] = alpha;
    // The choice is remembered even without a context. For the context the channels are packed as
    // red 1, green 2, blue 4 and alpha 8, so colour without alpha gives 7.
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
        context->SetState(GFXDeviceContext::kStateColorWriteMask,
                          (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
    return true;
}

bool GFXDevice::SetDepthBufferAcces(bool test, bool write)
{
    aDepthAccess[0] = test;
    aDepthAccess[1] = write;
    // Test and write are separate states, so depth can be tested without being written, or the
    // reverse requested.
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent()) {
        context->SetState(GFXDeviceContext::kStateDepthTest, test ? 1u : 0u);
        context->SetState(GFXDeviceContext::kStateDepthWrite, write ? 1u : 0u);
    }
    return true;
}

bool GFXDevice::SetDefaultFont(GFXFont *font)
{
    // Neither EndScene nor Reset releases this reference, so the font stays held across scenes
    // until it is replaced.
    ReplaceCountedReference(pDefaultFont, font);
    return true;
}

} // namespace Tovarin::EngineCore
