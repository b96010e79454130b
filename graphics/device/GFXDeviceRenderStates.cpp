// Render-state set-up: the device's drawing state (matrices, the draw's
// fields, material and overrides, fog, the pass lights) written into the
// requested block of the current context before each mesh pass.
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using RenderStatesCtx = GFXDeviceContext;

constexpr float kRenderStatesEpsilon = 0.000001f;
constexpr uint32_t kRenderStatesBlack = 0x000000FFu;
constexpr uint32_t kRenderStatesWhite = 0xFFFFFFFFu;
constexpr uint32_t kRenderStatesGrey = 0x808080FFu;

// A material colour faded toward its override by the override's alpha: an
// override of alpha 255 replaces the colour, 0 leaves it.
GFXColor RenderStatesFade(GFXColor base, GFXColor override)
{
    return base.FadeToColor(override, override.GetAF());
}

// Red, green and blue doubled with saturation, alpha kept: a pipeline that
// can only modulate shows colours at half their strength.
GFXColor RenderStatesDouble(GFXColor color)
{
    uint32_t const rgba = color.GetR8G8B8A8();
    uint32_t doubled = rgba & 0xFFu;
    for (uint32_t shift = 8; shift < 32; shift += 8) {
        uint32_t const c = (rgba >> shift) & 0xFFu;
        doubled |= (c >= 128 ? 255u : c * 2u) << shift;
    }
    return GFXColor().SetR8G8B8A8(doubled);
}

} // namespace

bool GFXDevice::SetupRS()
{
    SetupRS_Matrices();
    SetupRS_FillMode();
    SetupRS_CullMode();
    SetupRS_AlphaBlending();
    SetupRS_Fog();
    SetupRS_Material();
    SetupRS_Lights();
    return true;
}

bool GFXDevice::SetupRS_Matrices()
{
    RenderStatesCtx *context = RenderStatesCtx::GetCurrent();
    if (context == nullptr)
        return true;
    Matrix44 projection = oProjection;
    if (bVerticalFlip) {
        projection.m[4] = -projection.m[4];
        projection.m[5] = -projection.m[5];
        projection.m[6] = -projection.m[6];
    }
    context->SetProjectionMatrix(projection);
    context->SetViewMatrix(oView);
    context->SetModelMatrix(oModel);
    return true;
}

bool GFXDevice::SetupRS_FillMode()
{
    RenderStatesCtx *context = RenderStatesCtx::GetCurrent();
    if (context == nullptr)
        return true;
    context->SetStateFloat(RenderStatesCtx::kStateLineWidth, fLineWidth);
    if (bDrawWireframe) {
        context->SetState(RenderStatesCtx::kStateFillMode, RenderStatesCtx::kFillWireframe);
        context->SetState(RenderStatesCtx::kStateDepthBias, 1);
        context->SetStateFloat(RenderStatesCtx::kStateDepthBiasValue, fDrawDepthBias);
    } else {
        context->SetState(RenderStatesCtx::kStateFillMode, RenderStatesCtx::kFillSolid);
        if (std::fabs(fDrawDepthBias) < kRenderStatesEpsilon) {
            context->SetState(RenderStatesCtx::kStateDepthBias, 0);
            context->SetStateFloat(RenderStatesCtx::kStateDepthBiasValue, 0.0f);
            return true;
        }
        context->SetState(RenderStatesCtx::kStateDepthBias, 1);
        context->SetStateFloat(RenderStatesCtx::kStateDepthBiasValue, fDrawDepthBias);
    }
    context->SetState(RenderStatesCtx::kStateSlopeScaleDepthBias, bSlopeScaleDepthBias ? 1u : 0u);
    return true;
}

bool GFXDevice::SetupRS_CullMode()
{
    RenderStatesCtx *context = RenderStatesCtx::GetCurrent();
    if (context == nullptr)
        return true;
    bool const twoSided = pMaterial != nullptr && pMaterial->IsDoubleSided() && !bDrawInvertCulling;
    context->SetState(RenderStatesCtx::kStateCulling, twoSided ? 0u : 1u);
    // A mirroring model matrix turns the winding around.
    float determinant = oModel.Determinant33();
    if (bVerticalFlip)
        determinant = -determinant;
    bool front = determinant < 0.0f;
    if (bDrawInvertCulling)
        front = !front;
    context->SetState(RenderStatesCtx::kStateCulledFace,
                      front ? RenderStatesCtx::kCullFront : RenderStatesCtx::kCullBack);
    bDrawModelHasScale = std::fabs(determinant - 1.0f) >= kRenderStatesEpsilon;
    context->SetState(RenderStatesCtx::kStateNormalize, !bUseVertexPrograms && bDrawModelHasScale ? 1u : 0u);
    return true;
}

GFXTexture *GFXDevice::GetMaterialOverriddenMapTexture(uint32_t slot) const
{
    OverrideMap const &map = aOverrideMaps[slot];
    if (map.pMap == nullptr)
        return nullptr;
    switch (map.iChannel) {
    case GFXMaterial::kMapTypeTexture:
        return static_cast<GFXTexture *>(map.pMap);
    case GFXMaterial::kMapTypeTextureClip:
        return static_cast<GFXTextureClip *>(map.pMap)->GetTextureAtTime(fAnimTime);
    case GFXMaterial::kMapTypeRenderMap:
        return static_cast<GFXRenderMap *>(map.pMap)->GetColorTexture();
    case GFXMaterial::kMapTypePixelMap:
        return static_cast<GFXPixelMap *>(map.pMap)->GetTexture();
    default:
        // Movies give no texture to the device yet.
        return nullptr;
    }
}

bool GFXDevice::SetupRS_AlphaBlending()
{
    using Ctx = RenderStatesCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;
    bool const depthTestSwitch = aDepthAccess[0] != 0;
    bool const depthWriteSwitch = aDepthAccess[1] != 0;
    if (pMaterial == nullptr) {
        bDrawBlended = false;
        bDrawTextureAlphaBlending = false;
        fDrawEffectiveOpacity = 1.0f;
        context->SetState(Ctx::kStateBlending, 0);
        context->SetState(Ctx::kStateAlphaTest, 0);
        context->SetState(Ctx::kStateDepthWrite, depthWriteSwitch ? 1u : 0u);
        context->SetState(Ctx::kStateDepthTest, depthTestSwitch ? 1u : 0u);
        context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
        return true;
    }

    bool const depthTest = depthTestSwitch && pMaterial->UseDepthTest();
    bool const depthWrite = depthWriteSwitch && pMaterial->UseDepthWrite() && !bAdditivePass;
    context->SetState(Ctx::kStateDepthTest, depthTest || depthWrite ? 1u : 0u);
    context->SetState(Ctx::kStateDepthWrite, depthWrite ? 1u : 0u);
    context->SetState(Ctx::kStateDepthFunction,
                      depthWrite && !depthTest ? Ctx::kCompareAlways : Ctx::kCompareLessOrEqual);

    oFadedDiffuse = RenderStatesFade(pMaterial->GetDiffuse(), aOverrideColors[kOverrideDiffuse]);
    oFadedSpecular = RenderStatesFade(pMaterial->GetSpecular(), aOverrideColors[kOverrideSpecular]);
    oFadedFresnel = pMaterial->GetFresnel();
    oFadedFresnel.FadeToColor(oOverrideFresnel, fOverrideFresnelFactor);

    // Texture alpha of the base map: the overriding base map, else the
    // material's effect map 0 (never the framebuffer's alpha).
    GFXTexture *texture = nullptr;
    bool ownMap = false;
    if (aOverrideMaps[0].pMap != nullptr) {
        texture = GetMaterialOverriddenMapTexture(0);
    } else {
        texture = pMaterial->GetEffectMap0Texture(fAnimTime);
        ownMap = true;
    }
    bool const texAlpha = texture != nullptr && texture->HasAlphaChannel() &&
                          !(ownMap && pMaterial->GetEffectMap0UseFramebuffer());
    uint8_t const alphaMode = pMaterial->GetEffectMap0AlphaMode();
    bDrawTextureAlphaBlending = texAlpha && alphaMode == 0;
    float const weight = oOverrideOpacity.fWeight;
    fDrawEffectiveOpacity =
        (oOverrideOpacity.fValue * weight + (1.0f - weight) * float(pMaterial->GetOpacityByte()) / 255.0f) *
        fDrawOpacity;

    if (!bBlending) {
        bDrawBlended = false;
        context->SetState(Ctx::kStateBlending, 0);
        context->SetState(Ctx::kStateAlphaTest, 0);
        return true;
    }

    bDrawBlended = bDrawTextureAlphaBlending || fDrawEffectiveOpacity < 1.0f ||
                   pMaterial->UseFresnelOpacity() || pMaterial->UseVertexAlphaOpacity();
    // The alpha-test reference: the material's, moved toward the override.
    float reference = pMaterial->GetAlphaRef();
    if (oOverrideAlphaRef.fWeight > 0.0f)
        reference = oOverrideAlphaRef.fValue * oOverrideAlphaRef.fWeight +
                    (1.0f - oOverrideAlphaRef.fWeight) * reference;

    if (!bDrawBlended && !bAdditivePass) {
        if (pMaterial->UseAdditiveBlending()) {
            context->SetState(Ctx::kStateBlending, 1);
            context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendOne);
            context->SetState(Ctx::kStateBlendDestinationColor, Ctx::kBlendOne);
            context->SetState(Ctx::kStateAlphaTest, 0);
        } else if (texAlpha && alphaMode == 1) {
            // Alpha-tested texels; a device that can neither run fragment
            // programs nor test alpha blends them instead.
            bool const blend = !oCaps.fragmentPrograms && !oCaps.alphaTest;
            context->SetState(Ctx::kStateBlending, blend ? 1u : 0u);
            context->SetState(Ctx::kStateAlphaTest, 1);
            context->SetState(Ctx::kStateAlphaFunction, Ctx::kCompareGreater);
            context->SetStateFloat(Ctx::kStateAlphaReference, pMaterial->UseAlphaTest() ? reference : 0.0f);
        } else {
            context->SetState(Ctx::kStateBlending, 0);
            context->SetState(Ctx::kStateAlphaTest, 0);
        }
        return true;
    }

    context->SetState(Ctx::kStateBlending, 1);
    context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
    context->SetState(Ctx::kStateBlendDestinationColor, pMaterial->UseAdditiveBlending() || bAdditivePass
                                                            ? Ctx::kBlendOne
                                                            : Ctx::kBlendOneMinusSourceAlpha);
    if (pMaterial->UseAlphaTest() && (texAlpha || reference >= kRenderStatesEpsilon)) {
        context->SetState(Ctx::kStateAlphaTest, 1);
        context->SetState(Ctx::kStateAlphaFunction, Ctx::kCompareGreater);
        context->SetStateFloat(Ctx::kStateAlphaReference, reference);
    } else {
        context->SetState(Ctx::kStateAlphaTest, 0);
    }
    return true;
}

bool GFXDevice::SetupRS_Fog()
{
    using Ctx = RenderStatesCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;
    // Height fog needs the vertex program's world height.
    bool const fog = bFog && aFogDensity[0] > 0.0f && (!bHeightFog || bUseVertexPrograms);
    if (!fog) {
        context->SetState(Ctx::kStateFog, 0);
        return true;
    }
    context->SetState(Ctx::kStateFog, 1);
    context->SetStateFloat(Ctx::kStateFogDensity, aFogDensity[0]);
    // Passes that add onto earlier ones must not add fog twice.
    context->SetState(Ctx::kStateFogColor, bAdditivePass ? kRenderStatesBlack : oFogColor.GetR8G8B8A8());
    context->SetStateFloat(Ctx::kStateFogParameter2, aFogDensity[1]);
    context->SetStateFloat(Ctx::kStateFogParameter3, aFogDensity[2]);
    return true;
}

bool GFXDevice::SetupRS_Material()
{
    using Ctx = RenderStatesCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;
    bool const unlit = GetPassLightCount() == 0;
    if (pMaterial == nullptr) {
        if (unlit) {
            context->SetState(Ctx::kStateShadeModel, Ctx::kShadeFlat);
            context->SetState(Ctx::kStateVertexColor, kRenderStatesGrey);
            return true;
        }
        context->SetState(Ctx::kStateMaterialEmissive, kRenderStatesBlack);
        context->SetState(Ctx::kStateMaterialAmbient, kRenderStatesBlack);
        context->SetState(Ctx::kStateMaterialDiffuse, kRenderStatesWhite);
        context->SetState(Ctx::kStateMaterialSpecular, kRenderStatesWhite);
        context->SetStateFloat(Ctx::kStateMaterialShininess, 1.0f);
        context->SetState(Ctx::kStateShadeModel, Ctx::kShadeSmooth);
        return true;
    }

    // A pre-lit receiver drawn with its vertex colours or light map takes
    // its light from them rather than from the emissive and ambient terms.
    GFXColor emissive;
    bool const preLit =
        pMaterial->IsPreLightingReceiver() && (pColorSource != nullptr || (pLightMapSource && pLightMap));
    if (!preLit)
        emissive =
            RenderStatesFade(pMaterial->GetEmissive(), aOverrideColors[kOverrideEmissive]) +
            oGlobalAmbient * RenderStatesFade(pMaterial->GetAmbient(), aOverrideColors[kOverrideAmbient]);
    GFXColor diffuse = oFadedDiffuse;
    if (!oCaps.fragmentPrograms && !oCaps.textureEnvCombine && !oCaps.textureEnvModulate2x) {
        emissive = RenderStatesDouble(emissive);
        if (!unlit)
            diffuse = RenderStatesDouble(diffuse);
    }

    context->SetState(Ctx::kStateMaterialEmissive, emissive.GetR8G8B8A8());
    if (unlit) {
        context->SetState(Ctx::kStateVertexColor, emissive.GetR8G8B8A8());
        context->SetState(Ctx::kStateShadeModel, Ctx::kShadeSmooth);
        return true;
    }
    float const weight = oOverrideShininess.fWeight;
    float const shininess =
        (1.0f - weight) * float(pMaterial->GetShininessByte()) / 255.0f + weight * oOverrideShininess.fValue;
    context->SetState(Ctx::kStateMaterialAmbient, 0);
    context->SetState(Ctx::kStateMaterialDiffuse, diffuse.GetR8G8B8A8());
    context->SetState(Ctx::kStateMaterialSpecular, oFadedSpecular.GetR8G8B8A8());
    context->SetStateFloat(Ctx::kStateMaterialShininess, std::trunc(std::max(1.0f, shininess * 128.0f)));
    context->SetState(Ctx::kStateVertexColor, diffuse.GetR8G8B8A8());
    context->SetState(Ctx::kStateShadeModel, Ctx::kShadeSmooth);
    return true;
}

bool GFXDevice::IsPassLitPerPixel() const
{
    return GetPassLightCount() != 0 && bUseFragmentPrograms && pMaterial != nullptr &&
           pMaterial->UsePerPixelDynLighting() && bPerPixelLighting;
}

bool GFXDevice::SetupRS_Lights()
{
    using Ctx = RenderStatesCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;
    if (GetPassLightCount() == 0 || IsPassLitPerPixel()) {
        context->SetState(Ctx::kStateLighting, 0);
        return true;
    }
    context->SetState(Ctx::kStateLighting, 1);
    Array<Ctx::DirLight> &directional = context->GetDirLights();
    Array<Ctx::PntLight> &points = context->GetPntLights();
    directional.RemoveAll(false);
    points.RemoveAll(false);
    // Direct3D takes world coordinates; the others light in object space.
    bool const world = eDriver >= 3 && eDriver <= 11;
    Array<GFXLight *> const &passDirectional = aPassLights[kLightKindDirectional];
    for (uint32_t i = 0; i < passDirectional.GetCount(); ++i) {
        GFXLight const *light = passDirectional[i];
        Vector3 direction = light->vPosition;
        if (!world)
            direction = -oModelInverse.TransformVector33(direction);
        directional.Add({light->oColor, direction});
    }
    for (uint32_t kind : {uint32_t(kLightKindPoint), uint32_t(kLightKindAttenuation)}) {
        Array<GFXLight *> const &passPoints = aPassLights[kind];
        for (uint32_t i = 0; i < passPoints.GetCount(); ++i) {
            GFXLight const *light = passPoints[i];
            Vector3 const position =
                world ? light->vPosition : oModelInverse.TransformVector34(light->vPosition);
            points.Add({light->oColor, position, light->fInverseRange});
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
