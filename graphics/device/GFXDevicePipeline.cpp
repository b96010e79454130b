/*
 * Turns the current material, the pass's lights, the map overrides and the device limits into two
 * byte configurations, oVPUConfig for vertices and oFPUConfig for fragments, then sets up the
 * device from them. GetPipelineInputs works out the facts both sides share, so that the two
 * configurations agree. The vertex configuration has to be filled first, because the fragment one
 * reads its light-map byte. Each side then takes a program path, which uploads constants, or a
 * fixed-function path, which on the fragment side builds combiner stages. The fragment paths fill
 * texture units from 0 upwards and clear the rest.
 */
#include "graphics/device/GFXDevice.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using PipelineCtx = GFXDeviceContext;

// The base-2 logarithm of e. Scaling a density d by it lets a power of 2 stand in for a power of
// e, since 2^(1.4427 * d) equals e^d.
constexpr float kPipelineLog2E = 1.4426950216293335f;

// A missing material reads as a clear bit, so callers can test flags without a null check of their
// own. The bit number must stay below the width of the flag word, as a larger shift is undefined.
bool PipelineFlagA(GFXMaterial const *m, uint32_t bit)
{
    return m != nullptr && ((m->GetFlagsA() >> bit) & 1u);
}
// Same rules as PipelineFlagA, but for a separate word: bit 4 here and bit 4 there are unrelated
// flags, so the letter matters as much as the number.
bool PipelineFlagB(GFXMaterial const *m, uint32_t bit)
{
    return m != nullptr && ((m->GetFlagsB() >> bit) & 1u);
}

// A colour whose red, green or blue is not 0 (its packed value is 256 or
// more).
bool PipelineHasColor(GFXColor const &c) { return c.GetR8G8B8A8() >= 256u; }

// Red sits at shift 24, green at 16, blue at 8 and alpha at 0. The byte maps to 0 to 1, so 0x80
// gives 128 / 255, about 0.502.
float PipelineChannel(uint32_t rgba, uint32_t shift) { return float((rgba >> shift) & 0xFFu) / 255.0f; }

} // namespace

// ---------------------------------------------------------------------------
// What the configurations are made of

GFXDevice::PipelineInputs GFXDevice::GetPipelineInputs() const
{
    // Depends on device state alone and changes nothing, so the vertex and fragment sides can each
    // call it and get the same answers, as long as material, lights and overrides stay put between
    // the two calls.
    PipelineInputs in;
    GFXMaterial const *m = pMaterial;
    in.nD = aPassLights[kLightKindDirectional].GetCount();
    in.nP = aPassLights[kLightKindPoint].GetCount();
    in.nA = aPassLights[kLightKindAttenuation].GetCount();
    in.bLit = in.nD + in.nP + in.nA > 0;
    in.bPerPixel = IsPassLitPerPixel();
    bool const additive = bAdditivePass;
    bool const shadow = bShadowPass;
    bool const receiver = PipelineFlagA(m, 11);
    // Flag 16 picks between light map and vertex colours, so at most one of these two is true.
    // Both are dropped in additive passes, which would otherwise add the baked light a second
    // time.
    in.bPreLitLightMap = receiver && PipelineFlagA(m, 16) && !additive && !shadow;
    in.bPreLitVertexColors = receiver && !PipelineFlagA(m, 16) && !additive && !shadow;
    // Unlike the two above, ambient occlusion stays on in additive passes, because it darkens the
    // light of a pass rather than adding light.
    in.bPreLitAmbientOcclusion = receiver && PipelineFlagB(m, 9) && !shadow;
    in.bVertexAlpha = m != nullptr && m->UseVertexAlpha();
    // An override map is enough by itself, even without a material. Otherwise one of several
    // material flags has to announce the map.
    in.bEffectMap0 = aOverrideMaps[0].pMap != nullptr ||
                     (m != nullptr && (PipelineFlagA(m, 0) || PipelineFlagA(m, 17) || PipelineFlagA(m, 25) ||
                                       PipelineFlagA(m, 27) || PipelineFlagB(m, 1) || PipelineFlagB(m, 4)));
    in.bEffectMap1 = aOverrideMaps[1].pMap != nullptr ||
                     (m != nullptr && (PipelineFlagA(m, 1) || PipelineFlagA(m, 18) || PipelineFlagA(m, 26) ||
                                       PipelineFlagB(m, 2) || PipelineFlagB(m, 3)));
    in.bNormalMap = aOverrideMaps[2].pMap != nullptr || PipelineFlagA(m, 2) || PipelineFlagA(m, 20);
    in.bSpecularMap = aOverrideMaps[3].pMap != nullptr || PipelineFlagA(m, 3) || PipelineFlagA(m, 21);
    // Tests bEffectMap1 itself, not bEffectMap1Usable, which is worked out further down and also
    // depends on the device.
    in.bTangentEffect = m != nullptr && m->GetTextureEffectType() == 10 && in.bEffectMap1;

    in.fNormalMapIntensity = 1.0f;
    // Blends from the neutral 1 towards the override by its weight: weight 0.5 and value 0.2 give
    // 0.1 + 0.5 = 0.6. Weight 0 leaves exactly 1.
    if (oOverrideNormalMapIntensity.fWeight > 0.0f)
        in.fNormalMapIntensity = oOverrideNormalMapIntensity.fWeight * oOverrideNormalMapIntensity.fValue +
                                 (1.0f - oOverrideNormalMapIntensity.fWeight);
    // Effect map 1 serves only with a second unit, and under alpha mode 2
    // only with fragment programs.
    in.bEffectMap1Usable = in.bEffectMap1 && oCaps.maxTextureUnits > 1 &&
                           (m == nullptr || m->GetEffectMap0AlphaMode() != 2 || bUseFragmentPrograms);
    in.fEffectIntensity = 1.0f;
    if (in.bEffectMap1Usable && m != nullptr) {
        // Here the blend starts from the material's own parameter, not from 1: parameter 0.6 with
        // weight 0.25 and value 1 gives 0.45 + 0.25 = 0.7. Without a usable second map the
        // intensity stays 1.
        in.fEffectIntensity = m->GetTextureEffectParameter(0);
        float const w = oOverrideEffectIntensity.fWeight;
        if (w > 0.0f)
            in.fEffectIntensity = (1.0f - w) * in.fEffectIntensity + w * oOverrideEffectIntensity.fValue;
    }
    uint32_t const fresnel = oFadedFresnel.GetR8G8B8A8();
    // The low byte is the alpha of the faded colour, so a colour faded out completely turns this
    // off. Flag 30 on the next line works without it, also in additive passes.
    in.bFresnelColor = (fresnel & 0xFFu) > 0 && !additive;
    in.bFresnel = PipelineFlagA(m, 30) || in.bFresnelColor;
    in.bDiffuseLighting = in.bLit && PipelineHasColor(oFadedDiffuse);
    // Attenuation lights count for diffuse lighting above but not here: a pass lit by them alone
    // has no specular part.
    in.bSpecularLighting = in.nD + in.nP > 0 && PipelineHasColor(oFadedSpecular);
    return in;
}

// Counts the run of flagged lights at the head of the list and stops at the first light without
// the flag: flags 1, 1, 0, 1 give 2. Flagged lights therefore have to be sorted to the front to be
// counted. The bound is the light count already stored in the configuration, so the result can't
// exceed it.
uint8_t GFXDevice::CountStronglyAttenuatedPassLights(uint32_t list, uint32_t bound) const
{
    uint32_t const count = std::min(aPassLights[list].GetCount(), bound);
    uint32_t n = 0;
    while (n < count && (aPassLights[list][n]->iFlags & GFXLight::kFlagStrongAttenuation) != 0)
        ++n;
    return uint8_t(n);
}

// Reduces the material's effect type to one this pass can draw. Without effect map 0 the result is
// 0. Types 2 to 10 need a usable second map and fall back to 1, the plain base map, without it;
// type 3 also needs a vertex colour stream, and type 7 a pass that isn't additive. Other values
// pass unchanged, so later switches need a default.
uint8_t GFXDevice::GetEffectiveEffectType(PipelineInputs const &in) const
{
    if (!in.bEffectMap0 || pMaterial == nullptr)
        return 0;
    uint8_t type = pMaterial->GetTextureEffectType();
    if (type >= 2 && type <= 10) {
        if (!in.bEffectMap1Usable)
            type = 1;
        else if (type == 3 && !bVertexColorStream)
            type = 1;
        else if (type == 7 && bAdditivePass)
            type = 1;
    }
    return type;
}

// ---------------------------------------------------------------------------
// Vertex side

bool GFXDevice::SetupVPUConfig()
{
    // Fills oVPUConfig and the two skinning switches. It must run before SetupVPU_FFP, which acts
    // on the switches, and before SetupFPUConfig, which reads byte 10.
    PipelineInputs const in = GetPipelineInputs();
    GFXVPUConfig &c = oVPUConfig;
    GFXVertexBuffer const *source = pVertexSource;
    bool const colors = pColorSource != nullptr && pColorSource->HasColorInfos();

    // Skinning: on when the source has weights; in the vertex program when
    // programs run, the processor is not asked to, and the palette fits.
    uint32_t const matrices = aSkinMatrices.GetCount();
    bSkinning = source != nullptr && source->HasSkinningInfos();
    // A matrix takes 3 parameters, so at most 64 matrices fit in the 192. Another 32 parameters
    // stay reserved, and the sum must be below the limit: with a limit of 96, 21 matrices pass (63
    // + 32 = 95) and 22 do not.
    bSkinningInVertexProgram = bSkinning && bUseVertexPrograms && !oCaps.cpuSkinning && 3 * matrices <= 192 &&
                               3 * matrices + 32 < oCaps.maxVertexProgramLocalParameters;

    // Lights reach the vertex side only when the pass isn't lit per pixel. In a per-pixel pass
    // bytes 1 to 5 are all 0.
    bool const vertexLit = in.bLit && !in.bPerPixel;
    // The source can be read without a null test, since bSkinningInVertexProgram implies
    // bSkinning, which needs a source.
    c[0] = bSkinningInVertexProgram ? source->GetSkinningMaxWeights() : 0;
    c[1] = uint8_t(vertexLit ? in.nD : 0);
    c[2] = uint8_t(vertexLit ? in.nP : 0);
    c[3] = uint8_t(vertexLit ? in.nA : 0);
    // Uses c[2] and c[3] as bounds, so these two lines must come after the counts are stored.
    c[4] = vertexLit ? CountStronglyAttenuatedPassLights(kLightKindPoint, c[2]) : 0;
    c[5] = vertexLit ? CountStronglyAttenuatedPassLights(kLightKindAttenuation, c[3]) : 0;
    c[6] = in.bPreLitVertexColors && colors;
    c[7] = in.bVertexAlpha && colors;
    c[8] = in.bPerPixel;
    // False only when an override has full weight and a value of 0 or less, that is, when the
    // normal map is switched off entirely. Tangents are then not asked for on its account.
    bool const normalMapUsed =
        oOverrideNormalMapIntensity.fWeight < 1.0f || oOverrideNormalMapIntensity.fValue > 0.0f;
    c[9] = pTangentSource != nullptr &&
           (in.bTangentEffect || (in.nD + in.nP > 0 && in.bPerPixel && in.bNormalMap && normalMapUsed));
    // The fragment side builds on this byte for both light map and ambient occlusion. Both use the
    // same texture and coordinate source, hence one test for the two.
    c[10] = (in.bPreLitLightMap || in.bPreLitAmbientOcclusion) && pLightMap != nullptr &&
            pLightMapSource != nullptr && oCaps.maxTextureUnits > 1;
    // Density 0 turns off height fog as well as distance fog. Modulated fog, two lines on, needs
    // both kinds active.
    bool const fog = bFog && aFogDensity[0] > 0.0f;
    c[11] = fog && bDistanceFog;
    c[12] = fog && bHeightFog;
    c[13] = c[11] && c[12] && bModulatedFog;
    c[14] = source != nullptr && source->HasTexCoordInfos(1);
    c[15] = (in.bTangentEffect || bShadowPass || (in.nP + in.nA > 0 && in.bPerPixel)) && !bPackedDepthOutput;
    c[16] = in.bFresnel || (bShadowPass && bShadowNormalAttenuation) || aEyeSpaceNormalOutput[0] ||
            aEyeSpaceNormalOutput[1];
    c[17] = in.bSpecularLighting && !in.bPerPixel;
    c[18] = bPackedDepthOutput;
    c[19] = 0;
    // Bytes 20 to 23 and 28 to 31 belong to the texture stages, which write
    // them while the fragment side is set up.
    for (uint32_t byte = 24; byte < 28; ++byte)
        c[byte] = 0;
    return true;
}

// The configuration comes first because both paths read it. The program path does its own uploads
// and then ends in the fixed-function path, so skinning and vertex streams are set up in one
// place.
bool GFXDevice::SetupVPU()
{
    SetupVPUConfig();
    return bUseVertexPrograms ? SetupVPU_PFP() : SetupVPU_FFP();
}

bool GFXDevice::SetupVPU_PFP()
{
    // Fog constants of the generic vertex program: the model matrix row
    // that gives a vertex's world height, and the fog parameters.
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent()) {
        float const negatedStart = -fDistanceFogStart;
        // Height fog is tested first because its upload also carries the distance start, so it
        // serves both fogs at once. With distance fog alone the level is sent as 0 and the model
        // row is left out. Without fog nothing is written.
        if (oVPUConfig[12]) {
            context->SetVertexProgramConstant(0, 11, oModel.m[1], oModel.m[5], oModel.m[9], oModel.m[13]);
            context->SetVertexProgramConstant(1, 36, fHeightFogLevel, fHeightFogDensityFactor, negatedStart,
                                              0.0f);
        } else if (oVPUConfig[11]) {
            context->SetVertexProgramConstant(1, 36, 0.0f, fHeightFogDensityFactor, negatedStart, 0.0f);
        }
    }
    return SetupVPU_FFP();
}

// Shared by both paths despite its ending: SetupVPU_PFP calls it too. Skinning goes to the vertex
// program or to the processor as SetupVPUConfig decided.
bool GFXDevice::SetupVPU_FFP()
{
    if (bSkinning) {
        if (bSkinningInVertexProgram)
            SetupVPU_SkinningVP();
        else
            SetupVPU_SkinningC();
    }
    SetupVPU_Streams();
    return true;
}

// ---------------------------------------------------------------------------
// Fragment side

bool GFXDevice::SetupFPUConfig()
{
    // Fills oFPUConfig. Several bytes are derived from earlier ones or from oVPUConfig[10], so the
    // order of the lines counts, and SetupVPUConfig must have run for the same draw.
    PipelineInputs const in = GetPipelineInputs();
    GFXFPUConfig &c = oFPUConfig;
    GFXMaterial const *m = pMaterial;
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    // Per-pixel lighting needs the material and the device to ask for it, and light that isn't
    // black. When false, all light counts and the normal and specular map bytes are 0.
    bool const h = m != nullptr && m->UsePerPixelDynLighting() && bPerPixelLighting &&
                   (in.bDiffuseLighting || in.bSpecularLighting);
    uint32_t const units = oCaps.maxTextureUnits;
    c[0] = uint8_t(h ? in.nD : 0);
    c[1] = uint8_t(h ? in.nP : 0);
    c[2] = uint8_t(h ? in.nA : 0);
    c[3] = h ? CountStronglyAttenuatedPassLights(kLightKindPoint, c[1]) : 0;
    c[4] = h ? CountStronglyAttenuatedPassLights(kLightKindAttenuation, c[2]) : 0;
    c[5] = GetEffectiveEffectType(in);
    c[6] = 1;
    c[7] = bVertexColorStream && in.bVertexAlpha;
    c[8] = bFog && aFogDensity[0] > 0.0f;
    // Reads the state requested from the context, so alpha test has to be set before this
    // configuration is filled.
    c[9] = context != nullptr && context->GetRequestedState(PipelineCtx::kStateAlphaTest) != 0;
    c[10] = in.bSpecularMap && units > 2 && h && in.bSpecularLighting;
    // More than 2 units means at least 3, and tangents must be there. An intensity faded to 0
    // drops the map and so frees its unit.
    c[11] = in.bNormalMap && units > 2 && h && pTangentSource != nullptr && in.fNormalMapIntensity > 0.0f;
    bool normalAlpha = false;
    if (c[11]) {
        GFXTexture const *normal = nullptr;
        // An override replaces the material's map completely. A texture clip is judged by its
        // first texture; an empty clip or another resource type leaves no texture, which counts as
        // no alpha, without going back to the material.
        if (Resource *map = aOverrideMaps[2].pMap) {
            if (map->GetType() == Resource::kTypeTexture)
                normal = static_cast<GFXTexture const *>(map);
            else if (map->GetType() == Resource::kTypeTextureClip)
                normal = static_cast<GFXTextureClip const *>(map)->GetTextureCount() != 0
                             ? static_cast<GFXTextureClip const *>(map)->GetTextureAt(0)
                             : nullptr;
        } else if (m != nullptr) {
            normal = m->GetNormalMapTexture();
        }
        normalAlpha = normal != nullptr && normal->HasAlphaChannel();
    }
    c[12] = normalAlpha;
    bool const mapSources =
        oVPUConfig[10] != 0 && pLightMap != nullptr && pLightMapSource != nullptr && units > 1;
    // Light maps are left out of additive passes. The ambient occlusion byte, set at the end from
    // the same sources, has no such test.
    c[13] = mapSources && m != nullptr && m->UseLightMap() && !bAdditivePass;
    c[14] = h && PipelineFlagA(m, 4);
    c[15] = h && in.bSpecularLighting;
    c[16] = c[11] && PipelineFlagA(m, 23);
    c[17] = c[10] && PipelineFlagA(m, 24);
    uint8_t const alphaMode = m != nullptr ? m->GetEffectMap0AlphaMode() : 0;
    c[18] = in.bEffectMap0 && alphaMode == 2;
    c[19] = PipelineFlagA(m, 30);
    c[20] = in.bFresnelColor;
    c[21] = PipelineFlagA(m, 31);
    c[22] = 0;
    // An intensity of 0.99 or more counts as full, so the scaling is requested for 0.5 but not for
    // 0.995.
    c[23] = in.fEffectIntensity < 0.99f;
    c[24] = in.fNormalMapIntensity < 0.99f;
    TextureMappingModifier const *modifier0 = m != nullptr ? m->GetEffectMap0Modifier() : nullptr;
    TextureMappingModifier const *modifier1 = m != nullptr ? m->GetEffectMap1Modifier() : nullptr;
    c[25] = in.bEffectMap0 && modifier0 != nullptr && modifier0->iTexGenKind == 5;
    c[26] = in.bEffectMap1Usable && modifier1 != nullptr && modifier1->iTexGenKind == 5;
    c[27] = in.bEffectMap0 && PipelineFlagB(m, 4) && oCaps.rectangleTextures;
    c[28] = in.bEffectMap0 && alphaMode == 3;
    c[29] = aEyeSpaceNormalOutput[0];
    c[30] = aEyeSpaceNormalOutput[1];
    c[31] = bPackedDepthOutput;
    // The exact intensities travel beside the bytes. The bytes say whether scaling is needed, and
    // SetupFPU_PFP uploads these values as constants.
    c.fEffectIntensity = in.fEffectIntensity;
    c.fNormalMapIntensity = in.fNormalMapIntensity;
    c[GFXFPUConfig::kAmbientOcclusionByte] = mapSources && m != nullptr && m->UseAmbientOcclusionMap();
    return true;
}

bool GFXDevice::SetupFPU()
{
    SetupFPUConfig();
    return bUseFragmentPrograms ? SetupFPU_PFP() : SetupFPU_FFP();
}

// Callers pass the number of units they have filled: after filling units 0 and 1, a 2 clears unit
// 2 up to the last one. If all units are in use, the loop does nothing. The device limit is capped
// at kStageCount, so the context's stages are not overrun.
void GFXDevice::ClearTextureStagesFrom(uint32_t first)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return;
    uint32_t const units = std::min<uint32_t>(oCaps.maxTextureUnits, GFXDeviceContext::kStageCount);
    for (uint32_t stage = first; stage < units; ++stage) {
        // Losing the texture raises the stage count as binding one does, so
        // the back end unbinds what an earlier draw left there.
        context->SetTexture(stage, nullptr, 0);
        context->GetStage(stage).iTextureKind = 0;
        // An empty unit generates no coordinates and has no matrix.
        SetupTextureUnitConfig(stage, 0, 0);
        if (context->GetStageCount() < stage + 1)
            context->SetStageCount(stage + 1);
    }
}

// Hands out texture units in a fixed order and uploads the fragment constants. A missing context
// or material isn't an error: the method returns true and leaves everything as it was. The unit
// order is a contract with the fragment programs, so changing it here means changing them too.
bool GFXDevice::SetupFPU_PFP()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || pMaterial == nullptr)
        return true;
    GFXFPUConfig const &c = oFPUConfig;

    // Texture units: light map, effect maps, normal map, specular map.
    uint32_t u = 0;
    // Either use claims unit 0, because light map and ambient occlusion come from one texture. All
    // later maps then move up by one.
    if (c[13] || c[GFXFPUConfig::kAmbientOcclusionByte]) {
        SetupLightMapTexture(0);
        u = 1;
    }
    uint8_t const type = c[5];
    switch (type) {
    case 1:
        SetupBaseTexture(u);
        u += 1;
        break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        SetupBaseTexture(u);
        SetupEffectTexture(u + 1);
        u += 2;
        break;
    // For these two types the effect map comes before the base map, the reverse of the group
    // above.
    case 5:
    case 10:
        SetupEffectTexture(u);
        SetupBaseTexture(u + 1);
        u += 2;
        break;
    default:
        break;
    }
    // Rectangle textures are addressed in texels, not from 0 to 1, so offsets are scaled to the
    // size of the viewport: a width fraction of 0.5 on a 1920-wide surface gives 960.
    float sx = 1.0f, sy = 1.0f;
    if ((type == 5 || type == 10) && c[27] && oCaps.rectangleTextures) {
        GFXViewport const viewport = GetRenderTargetViewport(pCurrentRenderTarget);
        sx = viewport.fWidth * float(iSurfaceWidth);
        sy = viewport.fHeight * float(iSurfaceHeight);
    }
    if (type == 10)
        sy *= 0.5f;
    if (c[11]) {
        SetupNormalTexture(u);
        u += 1;
    }
    if (c[10]) {
        SetupSpecularTexture(u);
        u += 1;
    }
    // u is now the number of units filled, so whatever an earlier draw left above it goes.
    ClearTextureStagesFrom(u);

    // Fragment constants.
    float const opacity = fDrawEffectiveOpacity;
    float const k = c.fEffectIntensity, l = c.fNormalMapIntensity;
    context->SetFragmentProgramConstant(0, 2, 0.0f, 0.0f, 0.0f, opacity);
    // Intensity and texel scale are merged into one factor for each axis, the vertical one
    // negated. The normal map intensity rides along in the last component.
    context->SetFragmentProgramConstant(1, 0, k * sx, -k * sy, 1.0f, l);
    // In an additive pass the fog colour is black, so distance fades the added light out instead
    // of adding the fog colour once more.
    uint32_t const fog = bAdditivePass ? 0x000000FFu : oFogColor.GetR8G8B8A8();
    context->SetFragmentProgramConstant(2, 1, PipelineChannel(fog, 24), PipelineChannel(fog, 16),
                                        PipelineChannel(fog, 8), aFogDensity[0] * kPipelineLog2E);
    uint32_t const specular = oFadedSpecular.GetR8G8B8A8();
    float const w = oOverrideShininess.fWeight;
    // The weight blends the material's byte, scaled to 0 to 1, with the override. The exponent is
    // 128 times that, at least 1: byte 51 without override gives 0.2 and thus 25.6, while byte 0
    // gives 1.
    float const s =
        (1.0f - w) * float(pMaterial->GetShininessByte()) / 255.0f + w * oOverrideShininess.fValue;
    context->SetFragmentProgramConstant(3, 3, PipelineChannel(specular, 24), PipelineChannel(specular, 16),
                                        PipelineChannel(specular, 8), std::max(1.0f, 128.0f * s));
    if (c[19] || c[20] || c[21] || c[22]) {
        uint32_t const fresnel = oFadedFresnel.GetR8G8B8A8();
        context->SetFragmentProgramConstant(4, 4, PipelineChannel(fresnel, 24), PipelineChannel(fresnel, 16),
                                            PipelineChannel(fresnel, 8), PipelineChannel(fresnel, 0));
    }
    // Without per-pixel lights the light constants keep their old values, which is fine as long as
    // the program selected for this configuration reads none.
    if (c[0] == 0 && c[1] == 0 && c[2] == 0)
        return true;

    // Lights in eye space, coloured by the faded diffuse colour.
    uint32_t const diffuse = oFadedDiffuse.GetR8G8B8A8();
    auto const product = [diffuse](GFXColor const &colour, uint32_t shift) {
        return PipelineChannel(colour.GetR8G8B8A8(), shift) * PipelineChannel(diffuse, shift);
    };
    uint32_t const nD = c[0];
    for (uint32_t i = 0; i < nD; ++i) {
        GFXLight const *light = aPassLights[kLightKindDirectional][i];
        // For a directional light vPosition holds a direction, not a point. The length test avoids
        // dividing by zero; a zero vector stays zero.
        Vector3 direction = light->vPosition;
        float const squared =
            direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        direction = squared > 1e-10f ? direction * (1.0f / std::sqrt(squared)) : Vector3(0.0f, 0.0f, 0.0f);
        // Turned into eye space without translation, then negated so that it points towards the
        // light.
        Vector3 l = oView.TransformVector33(direction);
        l = Vector3(-l.x, -l.y, -l.z);
        // The half vector takes the viewer to lie along +z in eye space for every pixel, so one
        // constant per light is enough. If the light direction is exactly (0, 0, -1), the sum
        // vanishes and the guard below yields zero.
        Vector3 half = l + Vector3(0.0f, 0.0f, 1.0f);
        float const halfSquared = half.x * half.x + half.y * half.y + half.z * half.z;
        half = halfSquared > 1e-10f ? half * (1.0f / std::sqrt(halfSquared)) : Vector3(0.0f, 0.0f, 0.0f);
        // A directional light takes 3 slots and its tags are 4 apart: light 0 uses slots 5 to 7
        // with tags 15 to 17, light 1 slots 8 to 10 with tags 19 to 21.
        uint8_t const tag = uint8_t(15 + 4 * i);
        context->SetFragmentProgramConstant(5 + 3 * i, tag, l.x, l.y, l.z, 0.0f);
        context->SetFragmentProgramConstant(6 + 3 * i, uint8_t(tag + 1), half.x, half.y, half.z, 0.0f);
        context->SetFragmentProgramConstant(7 + 3 * i, uint8_t(tag + 2), product(light->oColor, 24),
                                            product(light->oColor, 16), product(light->oColor, 8), 0.0f);
    }
    uint32_t const counts[2] = {c[1], c[2]};
    uint32_t const lists[2] = {kLightKindPoint, kLightKindAttenuation};
    // Runs on through both lists, so attenuation lights follow the point lights without a gap.
    uint32_t j = 0;
    for (uint32_t list = 0; list < 2; ++list)
        for (uint32_t i = 0; i < counts[list]; ++i, ++j) {
            GFXLight const *light = aPassLights[lists[list]][i];
            Vector3 const p = oView.TransformVector44(light->vPosition);
            // Lights after the directional ones take 2 slots but keep the tag step of 4. With one
            // directional light, the first gets slots 8 and 9 with tags 22 and 21, the second
            // slots 10 and 11 with tags 26 and 25.
            uint32_t const k4 = nD + j;
            float const inverseRange = light->fInverseRange;
            context->SetFragmentProgramConstant(5 + 3 * nD + 2 * j, uint8_t(18 + 4 * k4), p.x, p.y, p.z,
                                                inverseRange);
            context->SetFragmentProgramConstant(6 + 3 * nD + 2 * j, uint8_t(17 + 4 * k4),
                                                product(light->oColor, 24), product(light->oColor, 16),
                                                product(light->oColor, 8), inverseRange);
        }
    return true;
}

// ---------------------------------------------------------------------------
// Fixed-function combiners

void GFXDevice::SetCombinerStage(uint32_t stage, uint32_t colorOp, uint32_t c0, uint32_t c1, uint32_t c2,
                                 uint32_t alphaOp, uint32_t a0, uint32_t a1, uint32_t a2)
{
    using Ctx = PipelineCtx;
    // A current context is required; SetupFPU_FFP checks for one before it calls here. Argument 0
    // of colour and alpha is written in any case, while a 0 for a later argument means not given
    // and leaves the former setting in place, so the chosen operation must not read it.
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    context->SetTextureStageState(stage, Ctx::kStageColorOperation, colorOp);
    context->SetTextureStageState(stage, Ctx::kStageColorArgument0, c0);
    if (c1 != 0)
        context->SetTextureStageState(stage, Ctx::kStageColorArgument1, c1);
    if (c2 != 0)
        context->SetTextureStageState(stage, Ctx::kStageColorArgument2, c2);
    context->SetTextureStageState(stage, Ctx::kStageAlphaOperation, alphaOp);
    context->SetTextureStageState(stage, Ctx::kStageAlphaArgument0, a0);
    if (a1 != 0)
        context->SetTextureStageState(stage, Ctx::kStageAlphaArgument1, a1);
    if (a2 != 0)
        context->SetTextureStageState(stage, Ctx::kStageAlphaArgument2, a2);
}

// Builds the material from combiner stages, one for each texture unit. If the device can't serve
// the effect type, the loop starts over with type 1. The capability tests stand before any stage
// of that type is set up, so a refused type leaves no half-built stages.
bool GFXDevice::SetupFPU_FFP()
{
    using Ctx = PipelineCtx;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || pMaterial == nullptr)
        return true;
    GFXFPUConfig &c = oFPUConfig;
    uint32_t const units = std::min<uint32_t>(oCaps.maxTextureUnits, Ctx::kStageCount);
    float const opacity = fDrawEffectiveOpacity;

    // 1. The constant colour: black with the effective opacity.
    uint32_t const alpha = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
    context->SetState(Ctx::kStateStageConstantColor, alpha);

    // 2. Without combiners only the base texture, modulated.
    if (!oCaps.textureEnvCombine) {
        uint32_t next = 0;
        // The unit counts as used only if the base texture could be set. Otherwise next stays 0
        // and every unit is cleared.
        if (c[5] != 0 && units > 0 && SetupBaseTexture(0)) {
            next = 1;
            if (oCaps.textureEnvModulate2x)
                context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpModulate2x);
        }
        ClearTextureStagesFrom(next);
        return true;
    }

    constexpr uint32_t kVC = Ctx::kArgVertexColor, kPrev = Ctx::kArgPrevious, kConst = Ctx::kArgConstant,
                       kTex = Ctx::kArgTexture, kTex0 = Ctx::kArgTexture0, kTex1 = Ctx::kArgTexture1;
    constexpr uint32_t kMod = Ctx::kOpModulate, kMod2 = Ctx::kOpModulate2x, kAdd = Ctx::kOpAdd,
                       kLerp = Ctx::kOpInterpolate, kFirst = Ctx::kOpSelectArgument0;
    bool const lightMapWanted = c[13] != 0 && oCaps.textureEnvAdd;
    bool const crossbar = oCaps.textureEnvCrossbar != 0;
    bool const vertexAlpha = c[7] != 0;

    // Each branch either serves the type (true) or asks for type 1.
    uint32_t next = 0;
    // Adds the light map to the vertex lighting. It has to be the first stage, as it reads the
    // vertex colour rather than the previous result.
    auto const lightMapStage = [&]() {
        if (lightMapWanted && next < units && SetupLightMapTexture(next)) {
            SetCombinerStage(next, kAdd, kVC, kTex, 0, kFirst, kVC, 0, 0);
            ++next;
        }
    };
    // Stage 0 has no previous result, so lighting comes from the vertex colour there and from the
    // light-map stage otherwise. It depends on next and must be asked before the stage in question
    // is counted.
    auto const lighting = [&]() { return next == 0 ? kVC : kPrev; };
    // These three helpers move next on only after the texture was set, so a failed texture leaves
    // no gap in the stages.
    auto const base = [&](auto &&states) {
        if (next < units && SetupBaseTexture(next)) {
            states(next);
            ++next;
        }
    };
    auto const effect = [&](auto &&states) {
        if (next < units && SetupEffectTexture(next)) {
            states(next);
            ++next;
        }
    };
    auto const dummy = [&](auto &&states) {
        if (next < units && SetupDummyTexture(next)) {
            states(next);
            ++next;
        }
    };

    for (;;) {
        next = 0;
        uint8_t const type = c[5];
        bool served = true;
        switch (type) {
        case 0:
            lightMapStage();
            // A stage is still needed to apply opacity, hence the dummy texture. Doubling lets
            // lighting of 0.5 mean full brightness, as in the other types.
            dummy([&](uint32_t s) {
                SetCombinerStage(s, kMod2, lighting(), kTex, 0, kMod, kConst, vertexAlpha ? kVC : kTex, 0);
            });
            break;
        case 1: {
            lightMapStage();
            bool blendStage = false;
            uint32_t const g = lighting();
            base([&](uint32_t s) {
                // A stage multiplies two alphas, but opacity, texture and vertex alpha make three.
                // One is left out where texture alpha doesn't count or opacity is 1. Otherwise a
                // second stage follows: opacity 0.5 and texture 0.8 give 0.4, and vertex alpha 0.5
                // then makes 0.2.
                uint32_t a0 = kConst, a1 = kTex;
                if (vertexAlpha && !bDrawTextureAlphaBlending) {
                    a1 = kVC;
                } else if (vertexAlpha && opacity > 0.999999f) {
                    a0 = kVC;
                } else if (vertexAlpha) {
                    blendStage = true;
                }
                SetCombinerStage(s, kMod2, g, kTex, 0, kMod, a0, a1, 0);
            });
            if (blendStage) {
                // No unit is left for the second stage, and so none to clear either.
                if (next >= units)
                    return true;
                dummy([&](uint32_t s) { SetCombinerStage(s, kFirst, kPrev, 0, 0, kMod, kPrev, kVC, 0); });
            }
            break;
        }
        case 2:
        case 8:
        case 9: {
            bool const withLightMap = lightMapWanted;
            // Tested before any texture is set: the light map needs a unit on top of the two maps,
            // and without room the type falls back to 1.
            if (units < (withLightMap ? 3u : 2u)) {
                served = false;
                break;
            }
            if (withLightMap)
                lightMapStage();
            uint32_t const g = lighting();
            if (type == 2) {
                base([&](uint32_t s) { SetCombinerStage(s, kMod, g, kTex, 0, kMod, kConst, kTex, 0); });
                effect([&](uint32_t s) { SetCombinerStage(s, kMod2, kPrev, kTex, 0, kFirst, kPrev, 0, 0); });
            } else {
                base([&](uint32_t s) { SetCombinerStage(s, kMod2, g, kTex, 0, kMod, kConst, kTex, 0); });
                if (type == 8)
                    effect(
                        [&](uint32_t s) { SetCombinerStage(s, kFirst, kPrev, 0, 0, kMod, kPrev, kTex, 0); });
                else
                    effect([&](uint32_t s) {
                        SetCombinerStage(s, kLerp, kPrev, kTex, kPrev, kMod, kPrev, kTex, 0);
                    });
            }
            break;
        }
        case 3:
        case 4:
        case 6:
        case 7: {
            bool const blend = type == 3 || type == 4;
            // Blends take no light-map stage; additions need the add
            // operation.
            if (lightMapWanted || (!blend && !oCaps.textureEnvAdd) || units < (crossbar ? 2u : 3u)) {
                served = false;
                break;
            }
            if (crossbar) {
                // Mixes the maps before lighting, so the next stage can multiply the mixture by
                // the vertex colour and the opacity.
                base([&](uint32_t s) {
                    if (type == 3)
                        SetCombinerStage(s, kLerp, kTex0, kTex1, kVC, kFirst, kTex0, 0, 0);
                    else if (type == 4)
                        SetCombinerStage(s, kLerp, kTex1, kTex0, kTex1, kFirst, kTex0, 0, 0);
                    else
                        SetCombinerStage(s, kAdd, kTex0, kTex1, 0, kFirst, kTex0, 0, 0);
                });
                effect(
                    [&](uint32_t s) { SetCombinerStage(s, kMod2, kPrev, kVC, 0, kMod, kPrev, kConst, 0); });
            } else {
                base([&](uint32_t s) { SetCombinerStage(s, kFirst, kTex, 0, 0, kFirst, kTex, 0, 0); });
                effect([&](uint32_t s) {
                    if (type == 3)
                        SetCombinerStage(s, kLerp, kPrev, kTex, kVC, kFirst, kPrev, 0, 0);
                    else if (type == 4)
                        SetCombinerStage(s, kLerp, kTex, kPrev, kTex, kFirst, kPrev, 0, 0);
                    else
                        SetCombinerStage(s, kAdd, kTex, kPrev, 0, kFirst, kPrev, 0, 0);
                });
                // Both texture units are spent on mixing, so lighting and opacity need a stage of
                // their own with a dummy texture.
                dummy([&](uint32_t s) { SetCombinerStage(s, kMod2, kPrev, kVC, 0, kMod, kPrev, kConst, 0); });
            }
            break;
        }
        case 5: {
            if (!oCaps.envmapBumpmap || units < 3) {
                served = false;
                break;
            }
            lightMapStage();
            // Bump stages pass on the previous alpha and lit stages multiply by the previous
            // colour, so a stage has to come before them. Without a light map this one supplies
            // vertex colour and opacity.
            if (next == 0)
                dummy([&](uint32_t s) { SetCombinerStage(s, kFirst, kVC, 0, 0, kFirst, kConst, 0, 0); });
            float const n = pMaterial->GetTextureEffectParameter(0);
            bool const dx9 = eDriver == kDriverDirect3D9;
            auto const bump = [&](uint32_t s) {
                SetCombinerStage(s, Ctx::kOpBumpEnvMap, kTex, 0, 0, kFirst, kPrev, 0, 0);
                float *matrix = context->GetStage(s).aBumpMatrix;
                // With n = 0.1 the matrix is 0.1, 0.1, -0.1, -0.1 for Direct3D 9 and 0.1, -0.1,
                // -0.1, 0.1 otherwise.
                matrix[0] = n;
                matrix[1] = dx9 ? n : -n;
                matrix[2] = -n;
                matrix[3] = dx9 ? -n : n;
            };
            auto const lit = [&](uint32_t s) {
                SetCombinerStage(s, kMod2, kPrev, kTex, 0, kMod, kTex, kPrev, 0);
            };
            // In Direct3D 9 a bump stage shifts the coordinates of the stage after it, so the
            // effect map must come directly before the base map. The other drivers get the reverse
            // order.
            if (dx9) {
                effect(bump);
                base(lit);
            } else {
                base(lit);
                effect(bump);
            }
            break;
        }
        case 10:
            served = false;
            break;
        default:
            // Reached by types above 10, which GetEffectiveEffectType passes through. All units
            // are cleared, so the object is drawn without textures.
            Log::Warning(LogCategory::kRendering,
                         "FFP : Material texture combinaison not currently supported");
            ClearTextureStagesFrom(0);
            return true;
        }
        if (served)
            break;
        // Not served on this device: start again as a plain base map.
        c[5] = 1;
    }
    ClearTextureStagesFrom(next);
    return true;
}

} // namespace Tovarin::EngineCore
