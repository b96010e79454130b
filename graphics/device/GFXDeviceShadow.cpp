// Shadow receivers: after the shadow manager has rendered its shadow maps
// and handed them to the device, each receiving subset is drawn once more
// with the maps projected onto it, darkening the frame where the surface is
// in shadow. A special fragment program chosen by the map layout compares
// depths; without one the texture stages compare and shade.
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>
#include <initializer_list>

namespace Tovarin::EngineCore {

namespace {

using ShadowCtx = GFXDeviceContext;

constexpr float kShadowPCFMinScale = 1e-10f;
constexpr uint8_t kShadowLightDirectionTag = 15;
// Texture coordinate mode of the vertex configuration: projective from the
// stage's planes.
constexpr uint8_t kShadowProjectiveTexGen = 3;

uint32_t ShadowColorBits(GFXColor color)
{
    // Opaque: the constant colour's alpha is 1.
    return color.GetR8G8B8A8() | 0xFFu;
}

// The special fragment program of a receiver. Taps: 1 (single tap), 4 or
// 8; cascades ignore the taps but for four maps.
uint32_t ShadowFragmentProgramNumber(uint32_t maps, uint32_t taps, bool attenuation, bool packed, bool fade,
                                     bool pointLight)
{
    if (maps >= 2) {
        uint32_t const first = 15 + 3 * (maps - 2) + (attenuation ? 11 : 0);
        if (maps == 4)
            return first + (taps == 8 ? 2 : taps == 4 ? 1 : 0);
        return first;
    }
    if (pointLight)
        return attenuation ? 25 : 14;
    // [taps 8, 4, 1][depth no fade, depth fade, packed no fade, packed
    // fade][plain, attenuation]
    static constexpr uint32_t kOneMap[3][4][2] = {{{84, 86}, {48, 50}, {90, 92}, {70, 72}},
                                                  {{83, 85}, {47, 49}, {89, 91}, {69, 71}},
                                                  {{81, 82}, {13, 24}, {87, 88}, {67, 68}}};
    uint32_t const row = taps == 8 ? 0 : taps == 4 ? 1 : 2;
    uint32_t const column = (packed ? 2 : 0) + (fade ? 1 : 0);
    return kOneMap[row][column][attenuation ? 1 : 0];
}

} // namespace

// ---------------------------------------------------------------------------
// Shadow state

uint32_t GFXDevice::GetShadowMapCount() const
{
    uint32_t count = 0;
    while (count < kShadowCount &&
           (aShadowDepthTextures[count] != nullptr || aShadowColorTextures[count] != nullptr))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Render states and texture stages

void GFXDevice::SetupShadowRenderStates(GFXDeviceContext *context, bool soft)
{
    context->SetState(ShadowCtx::kStateFillMode, ShadowCtx::kFillSolid);
    context->SetState(ShadowCtx::kStateDepthBias, 1);
    context->SetStateFloat(ShadowCtx::kStateDepthBiasValue, -1.0f);
    context->SetState(ShadowCtx::kStateSlopeScaleDepthBias, bSlopeScaleDepthBias ? 1u : 0u);
    context->SetState(ShadowCtx::kStateCulling, 1);
    context->SetState(ShadowCtx::kStateCulledFace, ShadowCtx::kCullBack);
    context->SetState(ShadowCtx::kStateNormalize, 0);
    context->SetState(ShadowCtx::kStateBlending, 1);
    context->SetState(ShadowCtx::kStateBlendSourceColor, soft ? ShadowCtx::kBlendOne : ShadowCtx::kBlendZero);
    context->SetState(ShadowCtx::kStateBlendDestinationColor,
                      soft ? ShadowCtx::kBlendOne : ShadowCtx::kBlendSourceColor);
    context->SetState(ShadowCtx::kStateAlphaTest, 0);
    context->SetStateFloat(ShadowCtx::kStateAlphaReference, 0.0f);
    context->SetState(ShadowCtx::kStateDepthWrite, 0);
    // The receivers lie on surfaces already drawn: the polygon offset pulls
    // them in front of their own depth.
    context->SetState(ShadowCtx::kStateDepthFunction, ShadowCtx::kCompareLessOrEqual);
    context->SetState(ShadowCtx::kStateFog, 1);
    context->SetState(ShadowCtx::kStateFogColor, oFogColor.GetR8G8B8A8());
    context->SetStateFloat(ShadowCtx::kStateFogDensity, aFogDensity[0]);
    context->SetStateFloat(ShadowCtx::kStateFogParameter2, aFogDensity[1]);
    context->SetStateFloat(ShadowCtx::kStateFogParameter3, aFogDensity[2]);
    context->SetState(ShadowCtx::kStateLighting, 0);
    context->SetState(ShadowCtx::kStateShadeModel, ShadowCtx::kShadeFlat);
    context->SetState(ShadowCtx::kStateStageConstantColor, 0x000000FFu);
}

void GFXDevice::SetupShadowCulling(GFXDeviceContext *context)
{
    context->SetState(ShadowCtx::kStateCulledFace,
                      oModel.Determinant33() < 0.0f ? ShadowCtx::kCullFront : ShadowCtx::kCullBack);
}

bool GFXDevice::DrawShadowBegin(bool soft, Vector4 const *clipRectangle)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return true;
    context->ResetStates();
    SetupViewport(1.0f, clipRectangle);
    context->SetProjectionMatrix(oProjection);
    context->SetViewMatrix(oView);
    SetupShadowRenderStates(context, soft);
    // The maps in use run from slot 0 to the first empty slot; a map past
    // it is not drawn with and must not stay bound to its stage.
    uint32_t const maps = GetShadowMapCount();
    for (uint32_t slot = 0; slot < maps; ++slot) {
        if (aShadowDepthTextures[slot] != nullptr)
            SetupShadowDepthTexture(uint8_t(slot), slot);
        else if (aShadowColorTextures[slot] != nullptr)
            SetupShadowColorTexture(uint8_t(slot), slot);
    }
    bShadowPass = true;
    return true;
}

bool GFXDevice::SetupShadowDepthTexture(uint8_t stage, uint32_t slot)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || slot >= kShadowCount || !BindStageTexture(stage, aShadowDepthTextures[slot]))
        return true;
    // Outside the map reads the border, all ones: lit.
    SetStageWrapAndFilters(stage, ShadowCtx::kAddressClampToBorder, ShadowCtx::kMinNearest,
                           ShadowCtx::kMagNearest);
    context->SetTextureStageState(stage, ShadowCtx::kStageMaxAnisotropy, 1);
    uint32_t configured = uint32_t(stage) + 1;
    if (oCaps.fixedFunction) {
        // The stage compares (1 lit, 0 shadowed) only where the stages
        // shade; a fragment program reads the stored depth and compares
        // with its own bias.
        context->SetTextureStageState(stage, ShadowCtx::kStageDepthComparison,
                                      bUseFragmentPrograms ? 0u : 1u);
        context->SetTextureStageState(stage, ShadowCtx::kStageTexCoordGeneration,
                                      ShadowCtx::kTexGenEyeLinear);
        SetCombinerStage(stage, ShadowCtx::kOpSelectArgument0, ShadowCtx::kArgTexture, 0, 0,
                         ShadowCtx::kOpSelectArgument0, ShadowCtx::kArgVertexColor, 0, 0);
        // Lit + ambient saturates to white, shadowed gives the ambient
        // colour: the multiplying blend applies it to the frame.
        uint32_t const next = uint32_t(stage) + 1;
        if (next < std::min<uint32_t>(oCaps.maxTextureUnits, ShadowCtx::kStageCount) &&
            BindStageTexture(next, pDummyTexture)) {
            SetCombinerStage(next, ShadowCtx::kOpAdd, ShadowCtx::kArgPrevious, ShadowCtx::kArgConstant, 0,
                             ShadowCtx::kOpSelectArgument0, ShadowCtx::kArgPrevious, 0, 0);
            SetStageWrapAndFilters(next, ShadowCtx::kAddressClampToEdge, ShadowCtx::kMinNearest,
                                   ShadowCtx::kMagNearest);
            context->SetState(ShadowCtx::kStateStageConstantColor, ShadowColorBits(oShadowAmbient));
            configured = next + 1;
        }
    }
    ClearTextureStagesFrom(configured);
    return true;
}

bool GFXDevice::SetupShadowColorTexture(uint8_t stage, uint32_t slot)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || slot >= kShadowCount || !BindStageTexture(stage, aShadowColorTextures[slot]))
        return true;
    SetStageWrapAndFilters(stage, ShadowCtx::kAddressClampToBorder, ShadowCtx::kMinNearest,
                           ShadowCtx::kMagNearest);
    context->SetTextureStageState(stage, ShadowCtx::kStageTexCoordGeneration, ShadowCtx::kTexGenEyeLinear);
    SetCombinerStage(stage, ShadowCtx::kOpSelectArgument0, ShadowCtx::kArgTexture, 0, 0,
                     ShadowCtx::kOpSelectArgument0, ShadowCtx::kArgVertexColor, 0, 0);
    ClearTextureStagesFrom(uint32_t(stage) + 1);
    return true;
}

bool GFXDevice::DrawShadowEnd()
{
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
        // Every slot with a depth texture, not only those before the first
        // empty one: comparison is switched off wherever it may be on.
        for (uint32_t slot = 0; slot < kShadowCount; ++slot)
            if (aShadowDepthTextures[slot] != nullptr)
                context->SetTextureStageState(slot, ShadowCtx::kStageDepthComparison, 0);
    bShadowPass = false;
    return true;
}

// ---------------------------------------------------------------------------
// One receiver

bool GFXDevice::SetupShadowFragmentProgram(GFXDeviceContext *context, uint32_t maps, Vector3 const *direction,
                                           Vector3 const *position, float range, float depthBias, bool fade,
                                           uint64_t &programId)
{
    GFXTexture const *map0 =
        aShadowDepthTextures[0] != nullptr ? aShadowDepthTextures[0] : aShadowColorTextures[0];
    float const width = map0 != nullptr ? float(map0->GetWidth()) : 0.0f;
    float const s = width > 0.0f ? fShadowPCFScale / width : 0.0f;
    float const w = width > 0.0f ? 1.0f / width : 0.0f;
    float const k = 1.0f / std::max(fShadowClipDistance - fShadowFadeDistance, 0.001f);
    uint8_t const driver = uint8_t(GetShadowPassDriver());
    bool const scaledOffsets = driver == 3 || driver == 4 || driver == 5 || driver == 8 || driver == 9;
    float const u = scaledOffsets ? s : 1.0f;
    float const offsets[4][2] = {{u, u}, {-u, u}, {2.0f * u, 0.0f}, {0.0f, 2.0f * u}};
    bool const packed = aShadowDepthTextures[0] == nullptr;
    bool const pointLight = maps == 1 && position != nullptr && range > 0.0f;

    // The filtered rows first, each falling back to the next.
    uint32_t candidates[3] = {1, 1, 1};
    uint32_t candidateCount = 1;
    if ((maps == 1 && !pointLight) || maps == 4) {
        if (iShadowPCFSamples == 8 && s > kShadowPCFMinScale) {
            candidates[0] = 8;
            candidates[1] = 4;
            candidateCount = 3;
        } else if (iShadowPCFSamples == 4 && s > kShadowPCFMinScale) {
            candidates[0] = 4;
            candidateCount = 2;
        }
    }
    uint32_t taps = 0;
    for (uint32_t i = 0; i < candidateCount && taps == 0; ++i) {
        uint64_t const id = ShadowFragmentProgramNumber(maps, candidates[i], bShadowNormalAttenuation, packed,
                                                        fade, pointLight);
        FragmentProgram const *program = FindFragmentProgram(kProgramSpecial, id);
        if (program == nullptr) {
            CreateSpecialFragmentProgram(id, nullptr);
            program = FindFragmentProgram(kProgramSpecial, id);
        }
        if (program != nullptr && IsProgramHandleLive(program->iHandle)) {
            taps = candidates[i];
            programId = id;
            if (GetShadowPassDriver() != kDriverDirect3D11)
                context->SetBoundFragmentProgram(program->iHandle, program->iWord);
        }
    }
    if (taps == 0)
        return false;

    // Register r carries tag 5 + r; the light direction tag 15.
    uint32_t reg = 0;
    auto set = [&](float x, float y, float z, float v) {
        context->SetFragmentProgramConstant(reg, uint8_t(5 + reg), x, y, z, v);
        ++reg;
    };
    set(oShadowAmbient.GetRF(), oShadowAmbient.GetGF(), oShadowAmbient.GetBF(), 1.0f);
    if (maps >= 2)
        set(aShadowSplitDistances[0], aShadowSplitDistances[1], aShadowSplitDistances[2],
            aShadowSplitDistances[3]);
    set(fShadowFadeDistance, k, 0.0f, depthBias);
    if (pointLight) {
        set(position->x, position->y, position->z, range);
        set(1.0f, 0.00005f, 0.1f, -0.5f);
        return true;
    }
    if (taps > 1) {
        set(s, 2.0f, -1.0f, w);
        for (uint32_t i = 0; i < taps / 2; ++i)
            set(offsets[i][0], offsets[i][1], 0.0f, 0.0f);
    } else {
        set(1.0f, maps >= 2 ? 0.0f : 0.001f, 0.1f, -0.5f);
    }
    Vector3 const d = direction != nullptr ? *direction : Vector3(0.0f, 0.0f, 0.0f);
    context->SetFragmentProgramConstant(reg, kShadowLightDirectionTag, -d.x, -d.y, -d.z, 0.0f);
    return true;
}

bool GFXDevice::DrawShadow(bool fixedFunction, Vector3 const *direction, Vector3 const *position, float range,
                           float depthBias, bool fade)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return true;
    // 1. The maps projected from the receiver's object space.
    context->SetModelMatrix(oModel);
    uint32_t const maps = GetShadowMapCount();
    for (uint32_t slot = 0; slot < maps; ++slot) {
        context->SetTexGenPlanes(slot, aShadowMatrices[slot]);
        context->SetTextureStageState(slot, ShadowCtx::kStageTexCoordGeneration, ShadowCtx::kTexGenEyeLinear);
        // The planes change between receivers while the generation stays:
        // the back end must load them again.
        context->GetStage(slot).iDirty |= 1u << ShadowCtx::kStageTexCoordGeneration;
        if (context->GetStageCount() < slot + 1)
            context->SetStageCount(slot + 1);
        SetupTextureUnitConfig(slot, kShadowProjectiveTexGen, 0);
    }
    if (maps == 0 && !fixedFunction)
        return true;

    // 2. A mirroring model matrix turns the winding around.
    SetupShadowCulling(context);

    // 3. The vertex side of an ordinary draw.
    SetupVPUConfig();
    if (bUseVertexPrograms)
        SetupVPU_PFP();
    else
        SetupVPU_FFP();
    bool const specialPairs = GetShadowPassDriver() == kDriverDirect3D11;
    if (!specialPairs) {
        // The receiver's fragment program is a special one: only the
        // generic vertex program is bound here.
        bool const fragmentPrograms = bUseFragmentPrograms;
        bUseFragmentPrograms = false;
        bool const bound = SetupGenericLinkedProgram(GetGenericVertexProgramID(oVPUConfig), 0);
        bUseFragmentPrograms = fragmentPrograms;
        if (!bound || oVPUConfig[11] == 0) {
            PostDrawCleanup();
            return true;
        }
    }

    // 4. The fragment side: a special program, else the texture stages.
    uint64_t fragmentId = 0;
    bool const program =
        bUseFragmentPrograms && !fixedFunction &&
        SetupShadowFragmentProgram(context, maps, direction, position, range, depthBias, fade, fragmentId);
    if (!program)
        context->SetBoundFragmentProgram(0, 0);
    if (oCaps.fixedFunction)
        for (uint32_t slot = 0; slot < maps; ++slot)
            if (aShadowDepthTextures[slot] != nullptr)
                context->SetTextureStageState(slot, ShadowCtx::kStageDepthComparison, program ? 0u : 1u);

    // 5, 6. Devices that link special pairs bind the receiver's vertex
    // program with it.
    if (specialPairs && program) {
        uint64_t vertexId = 8 + 2 * maps + (bShadowNormalAttenuation ? 1 : 0);
        if (bSkinningInVertexProgram)
            vertexId = 9 + 8 * maps + (bShadowNormalAttenuation ? 4 : 0) + oVPUConfig[0];
        if (!SetupSpecialLinkedProgram(vertexId, fragmentId)) {
            PostDrawCleanup();
            return true;
        }
    }
    DrawPrimitives();
    PostDrawCleanup();
    return true;
}

} // namespace Tovarin::EngineCore
