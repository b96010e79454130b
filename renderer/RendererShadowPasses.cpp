// The drawing passes of the shadow frame: each shadow source's casters
// rendered into its shadow maps, its receivers drawn once more with the maps
// projected onto them, and with soft shadows the shadow amounts gathered in
// the target's alpha, blurred in screen space and applied over the frame.
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// DrawShadowCaster skips a subset whose opacity is at or below this, so one faded out by an
// override casts no shadow even if the blend leaves a tiny rounding rest.
constexpr float kShadowPassesMinOpacity = 1e-6f;
// Clears the colour at the start of the caster pass; texels of a packed map that no caster covers
// keep it.
constexpr uint32_t kShadowPassesWhite = 0xFFFFFFFFu;
// Red, green and blue kept, alpha cleared: the soft-shadow amounts start at
// 0 in the alpha channel.
constexpr uint32_t kShadowPassesClearAlpha = 0xFFFFFF00u;

// The overridden value of a subset weighed against the material's: value x
// factor + material x (1 - factor); the material's alone without the
// instance's override.
float ShadowPassesOverridden(float value, float factor, float material)
{
    // With value 0.2, factor 0.75 and material 1.0 this gives 0.15 + 0.25 = 0.4. Callers without
    // an override pass factor 0, which leaves the material's value unchanged.
    return factor * value + (1.0f - factor) * material;
}

} // namespace

// ---------------------------------------------------------------------------
// Caster pass

bool RendererShadowManager::DrawShadowCasters(uint32_t sourceIndex, uint8_t map)
{
    GFXDevice *device = GetDevice();
    // Both indices are checked before use because they select an element of aSources and of the
    // per-map arrays inside it.
    if (device == nullptr || sourceIndex >= aSources.GetCount() || map >= kMaxMapCount)
        return false;
    ShadowSource &source = aSources[sourceIndex];
    // FillShadowSource resets these indices to kNoBuffer, so a source can arrive with no buffer
    // for this map. That is a failure here, since there would be nothing to draw into.
    int32_t const bufferIndex = source.aBufferIndices[map];
    if (bufferIndex < 0 || uint32_t(bufferIndex) >= aBuffers.GetCount())
        return false;
    ShadowBuffer const &buffer = aBuffers[uint32_t(bufferIndex)];
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (target == nullptr || context == nullptr)
        return false;

    // 1. What is put back afterwards.
    GFXViewport const savedViewport = target->GetViewport();
    // The light's matrices replace the frame's for the whole pass. The view is saved with its
    // inverse, so both can be handed back together at step 10.
    Matrix44 savedView, savedViewInverse, savedProjection;
    device->GetViewMatrix(savedView);
    device->GetViewMatrixInv(savedViewInverse);
    device->GetProjMatrix(savedProjection);

    // 2, 3. Into the buffer's own render target when the device has one,
    // else into the corner of the current target, copied afterwards.
    bRenderingToTexture =
        buffer.hRenderToTexture != 0 && device->EnableRenderToTexture(buffer.hRenderToTexture);
    GFXViewport viewport;
    if (!bRenderingToTexture) {
        // The map's size as a share of the target, because the viewport is relative: a 1024 map in
        // a 1920 x 1080 target gives about 0.533 by 0.948. A map larger than the target is cut to
        // 1, and a target size of 0 also gives 1 instead of dividing by zero.
        float const size = float(iMapSize);
        viewport.fWidth =
            Math::Clamp(target->GetWidth() != 0 ? size / float(target->GetWidth()) : 1.0f, 0.0f, 1.0f);
        viewport.fHeight =
            Math::Clamp(target->GetHeight() != 0 ? size / float(target->GetHeight()) : 1.0f, 0.0f, 1.0f);
    }
    target->SetViewport(viewport);

    // 4. A depth map takes depth only; a packed map gets the depth the
    // caster program packs into its colour.
    GFXColor const white = GFXColor().SetR8G8B8A8(kShadowPassesWhite);
    // DrawShadowReceivers and IsDepthMap make the same test. The three have to agree, or the
    // receivers would be given the texture that this pass did not fill.
    bool const depthMap = buffer.pDepthTexture != nullptr && buffer.pDepthTexture->IsRenderTarget();
    device->SetupViewport(1.0f, nullptr);
    if (depthMap) {
        context->Clear(false, true, true, white, true, true, true, true);
        // Stays off through all the casters, so it has to be switched on again at step 10 before
        // anything draws colour.
        device->SetColorBufferAcces(false);
    } else {
        context->Clear(true, true, true, white, true, true, true, true);
        device->SetColorBufferAcces(true);
        // The packing is done by a fragment program, so it is asked for only where the device has
        // them.
        if (device->GetCaps().fragmentPrograms)
            device->EnablePackedDepthOutput(true);
    }
    device->SetDepthBufferAcces(true, true);

    // 5, 6. The light's view, the caster material and the draw switches.
    device->SetViewMatrix(source.aLightViewMatrices[map], nullptr);
    device->SetProjMatrix(source.aLightProjectionMatrices[map]);
    // Set once for the whole pass. DrawShadowCaster does not set another material but rewrites the
    // fields of this one for each subset.
    device->SetMaterial(pCasterMaterial);
    device->ResetMaterialOverrides();
    // Flipped as the device draws into render targets.
    device->EnableVerticalFlip(device->UseRenderTargetVerticalFlip());
    // Remembered because the caller may have had it on or off; the flip and the packed output are
    // simply switched off afterwards.
    bool const slopeScale = device->UseSlopeScaleDepthBias();
    device->EnableSlopeScaleDepthBias(true);
    // Stays off until DrawShadowReceivers enables fog for its own drawing.
    device->EnableFog(false);

    // 7.
    bool result = true;
    // The call stands before "&& result", so a failed caster is remembered but the ones after it
    // are still drawn. The other way round, the first false would stop the drawing.
    for (uint32_t i = 0; i < source.aCasters.GetCount(); ++i)
        result = DrawShadowCaster(sourceIndex, map, source.aCasters[i]) && result;

    // 8.
    device->EnableSlopeScaleDepthBias(slopeScale);
    device->EnableVerticalFlip(false);
    device->EnablePackedDepthOutput(false);
    device->SetMaterial(nullptr);

    // 9. Out of the buffer's target, or the corner copied into the map.
    if (bRenderingToTexture) {
        // Taken only when EnableRenderToTexture succeeded, so the disable call below has its
        // matching enable.
        context->SetViewport(0, 0, 0, 0);
        context->SetScissor(0, 0, 0, 0);
        if (device->DisableRenderToTexture())
            device->SetupViewport(1.0f, nullptr);
    } else {
        // The copy has to come first: the casters were drawn into the frame's own target, and the
        // clear below wipes them. The viewport is put back in between, so that the clear does not
        // run with the map's corner still set.
        target->CopyToTexture(depthMap ? buffer.pDepthTexture : buffer.pColorTexture);
        target->SetViewport(savedViewport);
        device->Clear(true, true, true, true);
    }
    // The flag describes this pass alone and must not stay set for whatever draws next.
    bRenderingToTexture = false;

    // 10. The frame's own state back; its colour writes too.
    target->SetViewport(savedViewport);
    // Needed after a depth map, whose pass ran with colour writes off.
    device->SetColorBufferAcces(true);
    device->SetViewMatrix(savedView, &savedViewInverse);
    device->SetProjMatrix(savedProjection);
    device->SetupViewport(1.0f, nullptr);
    return result;
}

// Draws one object's subsets into one map. A caster with nothing to draw is no error: each early
// way out returns true, so a culled object or one without a mesh does not turn the result of
// DrawShadowCasters false. The view, projection and caster material must already be set by that
// method.
bool RendererShadowManager::DrawShadowCaster(uint32_t sourceIndex, uint8_t map, Object *object)
{
    GFXDevice *device = GetDevice();
    if (device == nullptr || object == nullptr || sourceIndex >= aSources.GetCount() || map >= kMaxMapCount ||
        pCasterMaterial == nullptr)
        return true;
    ShadowSource const &source = aSources[sourceIndex];
    ObjectShapeAttributes const *shape = object->GetShapeAttributes();
    if (shape == nullptr)
        return true;
    // 1. Only casters whose shape is inside the map's light frustum (the
    // object's own volumes also hold what else it carries).
    Frustum const &frustum = source.aLightFrustums[map];
    // Sphere first, then box: either one lying outside is enough to skip the object.
    // BuildShadowReceiversRenderInfos tests receivers with the same pair.
    if (!frustum.IntersectFast(shape->GetBoundingSphere()) || !frustum.IntersectFast(shape->GetBoundingBox()))
        return true;

    // 2.
    Transform const &transform = object->GetTransform();
    device->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetGlobalMatrixInv());
    ObjectCameraAttributes const *camera = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    // Measured from the frame's camera, not from the light, and over the object's own box.
    // ChooseIB gets it below, and receivers are measured the same way, so an object that both
    // casts and receives asks for its index buffer with the same size in both passes.
    float const screenSize = camera != nullptr ? camera->ComputeScreenSize(object->GetBoundingBox()) : 0.0f;
    GFXMeshInstance *instance = shape->GetMeshInstance();
    GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr)
        return true;

    // Read once, so that all subsets pick animated textures for the same moment.
    float const time = device->GetAnimTime();
    bool const overrides = instance->HasOverriddenMaterialParameters();
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset *subset = mesh->GetSubsetAt(i);
        GFXMaterial *material = instance->GetMaterial(i);
        // Casting is decided per subset, so a mesh can cast with some of its materials and not
        // with others.
        if (subset == nullptr || material == nullptr || !material->IsDynLightingShadowCaster())
            continue;
        // 3. Invisible casters draw nothing into the map.
        bool const overridesOpacity = overrides && (instance->GetOverriddenMaterialParameterFlags(i) &
                                                    GFXMeshInstance::kOverrideOpacity) != 0;
        // An opacity byte of 128 without an override gives about 0.502 and is drawn. An override
        // of 0 with factor 1 gives 0 whatever the material says, and the subset is skipped.
        float const opacity =
            ShadowPassesOverridden(overridesOpacity ? instance->GetOverriddenOpacity(i) : 0.0f,
                                   overridesOpacity ? instance->GetOverriddenOpacityFactor(i) : 0.0f,
                                   float(material->GetOpacityByte()) / 255.0f);
        if (opacity <= kShadowPassesMinOpacity)
            continue;

        // 4. Alpha-tested casters cut their texture's holes out of the map.
        GFXTexture *texture = nullptr;
        // The instance's own texture goes before the material's. With effect type 0 the texture
        // stays null, and the subset is then drawn solid.
        if (material->GetTextureEffectType() != 0) {
            texture = instance->GetOverriddenBaseMapTexture(i, time);
            if (texture == nullptr)
                texture = material->GetEffectMap0Texture(time);
        }
        uint8_t const alphaMode = material->GetEffectMap0AlphaMode();
        // All three conditions are needed; if one fails, the subset fills its whole outline in the
        // map.
        bool const alphaTested = texture != nullptr && texture->HasAlphaChannel() && alphaMode <= 1;

        // 5.
        float reference = material->UseAlphaTest() ? material->GetAlphaRef() : 0.0f;
        // A factor of 0 leaves the material's reference alone. With a material reference of 0.5,
        // an override of 0.8 and a factor of 0.5, the result is 0.4 + 0.25 = 0.65.
        float const referenceFactor = overrides ? instance->GetOverriddenAlphaRefFactor(i) : 0.0f;
        if (alphaTested && referenceFactor > 0.0f)
            reference =
                ShadowPassesOverridden(instance->GetOverriddenAlphaRef(i), referenceFactor, reference);

        // 6. The caster material shaped like the subset's.
        pCasterMaterial->SetUseAlphaTest(alphaTested);
        pCasterMaterial->SetAlphaRef(reference);
        pCasterMaterial->SetDoubleSided(material->IsDoubleSided());
        pCasterMaterial->SetEffectMap0Texture(alphaTested ? texture : nullptr);
        pCasterMaterial->SetTextureEffectType(alphaTested ? 1 : 0);
        pCasterMaterial->SetTextureFilteringMode(material->GetTextureFilteringMode());
        TextureMappingModifier const *modifier = material->GetEffectMap0Modifier();
        // The modifier is copied by value into one that the caster material owns, created on first
        // need and then reused. The subset's own modifier is not touched.
        if (alphaTested && material->HasEffectMap0Modifier() && modifier != nullptr) {
            if (pCasterMaterial->GetEffectMap0Modifier() == nullptr)
                pCasterMaterial->CreateEffectMap0Modifier();
            // Asked for again after the creation, so a modifier that could not be created is
            // passed over and not written through.
            if (TextureMappingModifier *own = pCasterMaterial->GetEffectMap0Modifier())
                *own = *modifier;
        } else if (TextureMappingModifier *own = pCasterMaterial->GetEffectMap0Modifier()) {
            // The modifier object is kept for later subsets; clearing these two fields stops the
            // kind and mask of an earlier subset from carrying over to this one.
            own->iTexGenKind = 0;
            own->iAnimatedMask = 0;
        }

        // 7.
        if (pRenderer != nullptr)
            pRenderer->SetupSkinning(mesh, instance, subset);
        device->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
        device->SetVertexSource(subset->GetVB());
        device->SetIndexSource(instance->ChooseIB(i, screenSize));
        // These sources are emptied so that nothing set by an earlier draw is carried into the
        // map.
        device->SetColorSource(nullptr);
        device->SetTangentSource(nullptr);
        device->SetLightMapSource(nullptr);
        device->SetLightMap(nullptr);

        // 8. Cascades are pulled further back than single maps.
        device->Draw(false, false, false, instance->GetOpacity(),
                     source.iMethod == kMethodSingleMap ? -1.0f : -2.0f, 1.0f);
        // The shared material must not go on pointing at this subset's texture once the draw is
        // done.
        pCasterMaterial->SetEffectMap0Texture(nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Receiver pass

bool RendererShadowManager::DrawShadowReceivers(uint32_t sourceIndex)
{
    GFXDevice *device = GetDevice();
    // A missing device or an unknown source counts as nothing to draw, not as a failure; so does a
    // source without receivers below.
    if (device == nullptr || sourceIndex >= aSources.GetCount())
        return true;
    ShadowSource const &source = aSources[sourceIndex];
    if (source.aReceiverKeys.IsEmpty())
        return true;

    // 1. The source's maps into the device's slots, the others emptied.
    uint32_t const maps = std::min<uint32_t>(source.iMapCount, kMaxMapCount);
    // Runs over all the device's slots and not just the source's maps, so that a source with one
    // map gets null in the others.
    for (uint32_t m = 0; m < GFXDevice::kShadowCount; ++m) {
        GFXTexture *depth = nullptr;
        GFXTexture *color = nullptr;
        int32_t const index = m < maps ? source.aBufferIndices[m] : kNoBuffer;
        if (index >= 0 && uint32_t(index) < aBuffers.GetCount()) {
            ShadowBuffer const &buffer = aBuffers[uint32_t(index)];
            // One of the two textures is filled per buffer and the other stays null, which tells
            // the device which kind of map it has. Without a valid buffer both stay null.
            if (buffer.pDepthTexture != nullptr && buffer.pDepthTexture->IsRenderTarget())
                depth = buffer.pDepthTexture;
            else
                color = buffer.pColorTexture;
        }
        device->SetShadowDepthTexture(uint8_t(m), depth);
        device->SetShadowColorTexture(uint8_t(m), color);
        if (m < maps)
            device->SetShadowSplitDistance(uint8_t(m), source.aSplitDistances[m]);
    }

    // 2.
    device->SetShadowFadeDistance(fFadeDistance);
    device->SetShadowClipDistance(fClipDistance);
    device->SetShadowPCFSamples(iPCFSampleCount);
    device->SetShadowNormalAttenuation(bNormalAttenuation);
    device->SetMaterial(nullptr);
    device->SetColorSource(nullptr);
    device->SetTangentSource(nullptr);
    device->SetLightMapSource(nullptr);
    device->SetLightMap(nullptr);
    // Draw has made the fog white and a white shadow cannot be seen, so the fog thins the shadows
    // out with distance. It would not do that in the scene's own fog colour.
    device->EnableFog(true);

    // 3. With soft shadows only the shadow amount goes to the alpha channel.
    if (device->DrawShadowBegin(bSoftShadows, &source.vClipRect)) {
        // With soft shadows the first three flags are false and the fourth true, so the frame's
        // colour stays as it is. Otherwise all four are written.
        device->SetColorBufferAcces(!bSoftShadows, !bSoftShadows, !bSoftShadows, true);
        device->SetDepthBufferAcces(true, false);
        // The results are not gathered: a receiver that cannot be drawn is left out and the others
        // still follow.
        for (uint32_t k = 0; k < source.aReceiverKeys.GetCount(); ++k)
            DrawShadowReceiver(sourceIndex, source.aReceiverKeys[k], false, false);
        device->DrawShadowEnd();
        device->SetColorBufferAcces(true);
    }

    // 4.
    for (uint8_t m = 0; m < GFXDevice::kShadowCount; ++m) {
        device->SetShadowDepthTexture(m, nullptr);
        device->SetShadowColorTexture(m, nullptr);
    }
    return true;
}

// Draws one subset of one receiver, found by the key that BuildShadowReceiversRenderInfos made:
// 0x00030002 is subset 2 of receiver 3. The entry is shared by all sources that list the key, so
// what depends on the light is read from the source. Expects the maps and limits that
// DrawShadowReceivers has set.
bool RendererShadowManager::DrawShadowReceiver(uint32_t sourceIndex, uint32_t key, bool soft, bool)
{
    GFXDevice *device = GetDevice();
    RenderInfo const *entry = hReceiverRenderInfos.Get(key);
    if (device == nullptr || entry == nullptr || entry->pObject == nullptr ||
        sourceIndex >= aSources.GetCount())
        return false;
    ShadowSource const &source = aSources[sourceIndex];
    Object const *object = entry->pObject;
    GFXMeshInstance *instance = entry->GetMeshInstance();
    GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    GFXMeshSubset *subset = mesh != nullptr ? mesh->GetSubsetAt(entry->iSubset) : nullptr;
    if (subset == nullptr)
        return false;

    // 1, 2. The receiver's object space into each map's texture space.
    Transform const &transform = object->GetTransform();
    Matrix44 const &world = transform.GetGlobalMatrix();
    device->SetModelMatrix(world, &transform.GetGlobalMatrixInv());
    if (!soft) {
        uint32_t const maps = std::min<uint32_t>(source.iMapCount, kMaxMapCount);
        for (uint32_t m = 0; m < maps; ++m) {
            // The product takes a point through the object's matrix first and then through the
            // map's. It has to be rebuilt for each receiver, since the matrix includes that
            // object's own placement.
            Matrix44 shadow = source.aTextureMatrices[m] * world;
            device->SetShadowMatrix(uint8_t(m), shadow.Transpose());
        }
    }

    // 3.
    if (pRenderer != nullptr)
        pRenderer->SetupSkinning(mesh, instance, subset);
    device->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
    device->SetVertexSource(subset->GetVB());
    device->SetIndexSource(instance->ChooseIB(entry->iSubset, entry->fScreenSize));

    // 4. The fade applies to objects reaching beyond the fade distance.
    Sphere const &sphere = object->GetBoundingSphere();
    // With a fade distance of 80, a centre 75 away and a radius of 10, the far side lies at 85 and
    // the fade is on. With a radius of 4 it ends at 79 and the fade is off.
    bool const fade = fFadeDistance < sphere.GetCenter().DistTo(vCameraPosition) + sphere.GetRadius();

    // 5.
    if (soft)
        device->DrawSoftShadow();
    else if (source.iMethod == kMethodSingleMap)
        device->DrawShadow(false, nullptr, &source.vViewPosition, source.fRange, fDepthBias, fade);
    else
        device->DrawShadow(false, &source.vViewDirection, nullptr, -1.0f, fDepthBias, fade);
    return true;
}

// ---------------------------------------------------------------------------
// Soft shadows

bool RendererShadowManager::PrepareSoftShadows()
{
    GFXDevice *device = GetDevice();
    // Without soft shadows there is nothing to prepare, and that counts as success.
    if (!bSoftShadows)
        return true;
    if (device == nullptr)
        return false;
    // 2. Without blur textures of the right size the receivers write their
    // full colour result instead.
    if (!AdjustSoftShadowTextureSize()) {
        // Has to happen before the receivers are drawn: DrawShadowReceivers reads the flag to
        // choose its channels, and ApplySoftShadows does nothing once it is false.
        bSoftShadows = false;
        return true;
    }
    // 3. The alpha channel gathers the shadow amounts from 0.
    GFXDevice::Driver const driver = device->GetDriver();
    // A Direct3D clear ignores the colour write mask and would wipe the frame's colour too. So the
    // alpha is set to 0 by a full-screen draw with only alpha writes on.
    if (driver == GFXDevice::kDriverDirect3D9 || driver == GFXDevice::kDriverDirect3D11) {
        Matrix44 view, viewInverse, projection;
        device->GetViewMatrix(view);
        device->GetViewMatrixInv(viewInverse);
        device->GetProjMatrix(projection);
        bool const begun = device->DrawSfxBegin();
        if (begun) {
            device->SetColorBufferAcces(false, false, false, true);
            device->DrawSfxColor(GFXColor().SetR8G8B8A8(0x00000000u), GFXDevice::kSfxBlendTypeReplace, 1.0f);
            device->DrawSfxEnd();
            device->SetColorBufferAcces(true);
        }
        // Put back even when the full-screen pass could not begin; in that case the false below
        // makes Draw skip the sources.
        device->SetViewMatrix(view, &viewInverse);
        device->SetProjMatrix(projection);
        return begun;
    }
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    device->SetupViewport(1.0f, nullptr);
    // The trailing flags leave out the three colours and take the alpha, so the frame's picture
    // survives the clear.
    return context->Clear(true, false, false, GFXColor().SetR8G8B8A8(kShadowPassesClearAlpha), false, false,
                          false, true);
}

// Called once, after the receivers of all sources are drawn, so the blur works on the gathered
// amounts and its cost does not grow with the number of lights.
bool RendererShadowManager::ApplySoftShadows(float, float)
{
    GFXDevice *device = GetDevice();
    if (!bSoftShadows || device == nullptr)
        return true;
    Matrix44 view, viewInverse, projection;
    device->GetViewMatrix(view);
    device->GetViewMatrixInv(viewInverse);
    device->GetProjMatrix(projection);

    // One full-screen pass into a blur texture's render target.
    auto passInto = [&](GFXHandle target, auto const &pass) {
        // A pass without a target is skipped. Once the target is enabled, it is disabled again
        // even if the full-screen drawing cannot begin, so later drawing does not land in the blur
        // texture.
        if (target == 0 || !device->EnableRenderToTexture(target))
            return;
        if (device->DrawSfxBegin()) {
            pass();
            device->DrawSfxEnd();
        }
        device->DisableRenderToTexture();
    };
    // 2. The shadow amounts, copied out of the frame's alpha into A.
    GFXRenderTarget *current = device->GetCurrentRenderTarget();
    // The pass reads the frame's alpha through a copy texture, not from the target itself.
    GFXTexture *copy = current != nullptr ? current->GetFSFXColorCopyTexture(true) : nullptr;
    if (copy != nullptr)
        passInto(hSoftRenderToTextureA, [&] { device->DrawSfxAlphaReplicate(copy); });
    // 3. Blurred across and then down, as often as asked.
    for (uint32_t pass = 0; pass < iBlurPassCount; ++pass) {
        passInto(hSoftRenderToTextureB,
                 [&] { device->DrawSfxBlurU(pSoftTextureA, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f); });
        passInto(hSoftRenderToTextureA,
                 [&] { device->DrawSfxBlurV(pSoftTextureB, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f); });
    }
    // 4. Over the frame.
    if (device->DrawSfxBegin()) {
        device->DrawSfxApplySoftShadows(pSoftTextureA);
        device->DrawSfxEnd();
    }
    // The full-screen passes may have replaced the matrices, and the caller still needs its own.
    device->SetViewMatrix(view, &viewInverse);
    device->SetProjMatrix(projection);
    return true;
}

} // namespace Tovarin::EngineCore
