/*
 * Draws passes as one textured or coloured quad over the viewport. DrawSfxBegin must succeed
 * first: it binds the quad and sets a known baseline of matrices, render states and linear,
 * clamped stages. A pass then picks programs, loads constants and ends in FinishSfxPass, which
 * binds stage 0, sets blending and draws; DrawSfxEnd releases the sources. State lives in the
 * device and the current context, so a step that changes the baseline must restore it for the next
 * pass.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include "foundation/Math.h"

#include <algorithm>

// The frame shared by the full-screen passes: what a run's begin and end put
// in place, the blend types, and the steps every pass takes (programs,
// constants, texture stages, the quad's draw).

namespace Tovarin::EngineCore {

namespace {

using SfxCtx = GFXDeviceContext;

// Vertex and fragment custom constant k sit under these tags.
constexpr uint32_t kSfxVertexTagBase = 64;
constexpr uint32_t kSfxFragmentTagBase = 5;

} // namespace

// ---------------------------------------------------------------------------
// A run of passes

bool GFXDevice::DrawSfxBegin()
{
    SfxCtx *context = SfxCtx::GetCurrent();
    if (context == nullptr)
        return false;
    context->ResetStates();
    RemoveAllLights();

    GFXViewport const viewport = GetRenderTargetViewport(pCurrentRenderTarget);
    // Turns the viewport's fractions into projection bounds in the quad's own space. A full
    // viewport (0, width 1) gives -1 to 1, exactly the quad's extent; one at 0.25 with width 0.5
    // gives -0.5 to 0.5, the matching middle part of the quad.
    Vector2 const low(2.0f * viewport.fX - 1.0f, 2.0f * viewport.fY - 1.0f);
    Vector2 const high(low.x + 2.0f * viewport.fWidth, low.y + 2.0f * viewport.fHeight);
    oView.SetIdentity();
    oViewInverse.SetIdentity();
    oProjection.CreateOrtho(low, high, -1.0f, 1.0f, false);
    // The unit quad [0, 1] x [0, 1] covers [-1, 1] x [-1, 1].
    oModel.CreateTranslation(-1.0f, -1.0f, 0.0f).Scale(2.0f, 2.0f, 0.0f);

    GFXVertexBuffer *quad = Get2DQuadBuffer(0.0f, 0.0f, 1.0f, 1.0f);
    if (quad == nullptr)
        return false;
    // Caps the usable vertices at the four corners the fan needs; a buffer with fewer keeps its
    // own count.
    quad->SetUsableVertexCount(std::min<uint32_t>(quad->GetVertexCount(), 4));
    SetVertexSource(quad);
    SetIndexSource(nullptr);
    SetColorSource(nullptr);
    SetTangentSource(nullptr);

    SetupViewport(1.0f, nullptr);
    // Matrices, fill mode, culling, blending, fog, material and lights.
    SetupRS();
    SetupVPU_Streams();

    // Set after SetupRS and the streams so that these values have the last word. Depth test and
    // depth write are both off, so a pass neither depends on the depth buffer nor alters it, and
    // blending stays off until SetupSfxBlendType turns it on.
    context->SetState(SfxCtx::kStateFillMode, SfxCtx::kFillSolid);
    context->SetState(SfxCtx::kStateShadeModel, SfxCtx::kShadeSmooth);
    context->SetState(SfxCtx::kStateAlphaTest, 0);
    context->SetState(SfxCtx::kStateColorWriteMask, 15);
    context->SetState(SfxCtx::kStateDepthTest, 0);
    context->SetState(SfxCtx::kStateDepthWrite, 0);
    context->SetState(SfxCtx::kStateDepthFunction, SfxCtx::kCompareLessOrEqual);
    context->SetState(SfxCtx::kStateLighting, 0);
    context->SetState(SfxCtx::kStateBlending, 0);
    context->SetState(SfxCtx::kStateBlendSourceColor, SfxCtx::kBlendSourceAlpha);
    context->SetState(SfxCtx::kStateBlendDestinationColor, SfxCtx::kBlendOneMinusSourceAlpha);
    context->SetState(SfxCtx::kStateCulling, 0);
    context->SetState(SfxCtx::kStateFog, 0);
    context->SetState(SfxCtx::kStateColorMaterial, 0);
    context->SetState(SfxCtx::kStateNormalize, 0);
    context->SetState(SfxCtx::kStateDepthBias, 0);

    uint32_t const units = std::min<uint32_t>(oCaps.maxTextureUnits, SfxCtx::kStageCount);
    // Linear filtering on each stage is the baseline that BindSfxTexture relies on when nearest is
    // not asked for.
    for (uint32_t stage = 0; stage < units; ++stage) {
        context->SetTexture(stage, nullptr, 0);
        context->SetTextureStageState(stage, SfxCtx::kStageWrapU, SfxCtx::kAddressClampToEdge);
        context->SetTextureStageState(stage, SfxCtx::kStageWrapV, SfxCtx::kAddressClampToEdge);
        context->SetTextureStageState(stage, SfxCtx::kStageMinFilter, SfxCtx::kMinLinear);
        context->SetTextureStageState(stage, SfxCtx::kStageMagFilter, SfxCtx::kMagLinear);
        context->SetTextureStageState(stage, SfxCtx::kStageTextureMatrix, 0);
        context->SetTextureStageState(stage, SfxCtx::kStageTexCoordGeneration, SfxCtx::kTexGenNone);
    }
    return true;
}

bool GFXDevice::DrawSfxEnd()
{
    if (pIndexSource != nullptr)
        SetIndexSource(nullptr);
    if (pVertexSource != nullptr)
        SetVertexSource(nullptr);
    if (pColorSource != nullptr)
        SetColorSource(nullptr);
    if (pTangentSource != nullptr)
        SetTangentSource(nullptr);
    PostDrawCleanup();
    return true;
}

// Blending computes source * source factor + frame * destination factor; the switch picks that
// pair. The factor argument is never sent to the context: it only decides whether Replace and
// Alpha blend at all, so the actual weight has to arrive in the alpha the pass outputs.
bool GFXDevice::SetupSfxBlendType(SfxBlendType type, float factor)
{
    SfxCtx *context = SfxCtx::GetCurrent();
    if (context == nullptr)
        return false;
    uint32_t source = 0, destination = 0;
    switch (type) {
    case kSfxBlendTypeReplace:
        source = SfxCtx::kBlendSourceAlpha;
        destination = SfxCtx::kBlendZero;
        break;
    case kSfxBlendTypeAlpha:
        source = SfxCtx::kBlendSourceAlpha;
        destination = SfxCtx::kBlendOneMinusSourceAlpha;
        break;
    case kSfxBlendTypeModulate:
        source = SfxCtx::kBlendZero;
        destination = SfxCtx::kBlendSourceColor;
        break;
    // Gives frame * source + source * frame, twice the product, so a source of 0.5 leaves the
    // frame unchanged.
    case kSfxBlendTypeModulate2X:
        source = SfxCtx::kBlendDestinationColor;
        destination = SfxCtx::kBlendSourceColor;
        break;
    case kSfxBlendTypeAdditiveAlpha:
        source = SfxCtx::kBlendSourceAlpha;
        destination = SfxCtx::kBlendOne;
        break;
    // Here the source alpha weights the frame rather than the source, which is what BlendColor
    // needs.
    case kSfxBlendTypeAddScaledDest:
        source = SfxCtx::kBlendOne;
        destination = SfxCtx::kBlendSourceAlpha;
        break;
    case kSfxBlendTypeAdditive:
        source = SfxCtx::kBlendOne;
        destination = SfxCtx::kBlendOne;
        break;
    // An unlisted type counts as success and leaves the current blend state as it was.
    default:
        return true;
    }
    bool const factorDecides = type == kSfxBlendTypeReplace || type == kSfxBlendTypeAlpha;
    // Blending only below a factor of 1 (a NaN factor is not below it).
    if (factorDecides && !(factor < 1.0f)) {
        context->SetState(SfxCtx::kStateBlending, 0);
        return true;
    }
    context->SetState(SfxCtx::kStateBlending, 1);
    context->SetState(SfxCtx::kStateBlendSourceColor, source);
    context->SetState(SfxCtx::kStateBlendDestinationColor, destination);
    return true;
}

// ---------------------------------------------------------------------------
// The frame: a fade towards a colour

bool GFXDevice::BlendColor(GFXColor color, float factor)
{
    // Written as a negation so that NaN also ends here, before any device state is touched.
    if (!(factor > 0.0f))
        return true;
    // Above 1 the alpha 1 - f would turn negative.
    float const f = std::min(factor, 1.0f);
    // One pass adds the colour scaled by the factor onto the frame scaled by
    // one minus the factor (blend One, SrcAlpha with alpha 1 - f), which is
    // the exact mix whatever the factor.
    GFXColor const premultiplied(color.GetRF() * f, color.GetGF() * f, color.GetBF() * f, 1.0f - f);
    if (!DrawSfxBegin())
        return false;
    // The result is held until DrawSfxEnd has run, so a failed draw still releases the sources.
    // The factor of 1 does not switch blending off, since this blend type ignores it.
    bool const drawn = DrawSfxColor(premultiplied, kSfxBlendTypeAddScaledDest, 1.0f);
    DrawSfxEnd();
    return drawn;
}

// ---------------------------------------------------------------------------
// Steps shared by the passes

bool GFXDevice::SfxUsesPrograms() const { return bUseVertexPrograms && bUseFragmentPrograms; }

// True when a texture without power-of-two sizes meets a device lacking support for them; its
// coordinates then count texels instead of running from 0 to 1. Null gives false.
bool GFXDevice::SfxUsesTexelAddressing(GFXTexture const *texture) const
{
    return texture != nullptr && (texture->GetShapeFlags() & GFXTexture::kShapeNonPowerOfTwo) != 0 &&
           oCaps.npotTextures == 0;
}

// The distance between neighbouring texels in whichever coordinates the texture uses: 1 when
// addressed by texel, else 1 / size, so 256 x 128 gives 0.00390625 and 0.0078125. The texture must
// not be null, as its size is read.
Vector2 GFXDevice::SfxTexelStep(GFXTexture const *texture) const
{
    if (SfxUsesTexelAddressing(texture))
        return Vector2(1.0f, 1.0f);
    return Vector2(Math::InvIfNotNull(float(texture->GetWidth())),
                   Math::InvIfNotNull(float(texture->GetHeight())));
}

// Sets bit 16 when the first texture is addressed by texel and bit 17 for the second, the same
// bits CreateFragmentProgramD3D tests for rectangle samplers. Number 7 with both becomes 0x30007,
// so numbers must stay below 0x10000 to keep clear of them.
uint64_t GFXDevice::SfxFragmentProgram(uint32_t number, GFXTexture const *first,
                                       GFXTexture const *second) const
{
    return uint64_t(number) | (SfxUsesTexelAddressing(first) ? 0x10000u : 0u) |
           (SfxUsesTexelAddressing(second) ? 0x20000u : 0u);
}

// The programs output tells the caller which path to take. Without program support the return
// value is simply optional, letting a pass that can do without programs continue; with support it
// is the linking result, and programs stays true even if that fails.
bool GFXDevice::SfxSetupPrograms(uint64_t vertex, uint64_t fragment, bool optional, bool &programs)
{
    programs = SfxUsesPrograms();
    if (!programs)
        return optional;
    return SetupSpecialLinkedProgram(vertex, fragment);
}

// The tag is cut to eight bits, so k must not exceed 191 (64 + 191 = 255). Without a current
// context the constant is dropped silently.
void GFXDevice::SetSfxVertexConstant(uint32_t k, float x, float y, float z, float w)
{
    if (SfxCtx *context = SfxCtx::GetCurrent())
        context->SetVertexProgramConstant(k, uint8_t(kSfxVertexTagBase + k), x, y, z, w);
}

void GFXDevice::SetSfxFragmentConstant(uint32_t k, float x, float y, float z, float w)
{
    if (SfxCtx *context = SfxCtx::GetCurrent())
        context->SetFragmentProgramConstant(k, uint8_t(kSfxFragmentTagBase + k), x, y, z, w);
}

// Fills four constants, k to k + 3. Stepping through the array by 4 gathers one row per constant:
// the first receives elements 0, 4, 8 and 12.
void GFXDevice::SetSfxVertexMatrix(uint32_t k, Matrix44 const &m)
{
    for (uint32_t row = 0; row < 4; ++row)
        SetSfxVertexConstant(k + row, m.m[row], m.m[row + 4], m.m[row + 8], m.m[row + 12]);
}

void GFXDevice::SetSfxFragmentMatrix(uint32_t k, Matrix44 const &m)
{
    for (uint32_t row = 0; row < 4; ++row)
        SetSfxFragmentConstant(k + row, m.m[row], m.m[row + 4], m.m[row + 8], m.m[row + 12]);
}

void GFXDevice::SetSfxStandardVertexConstants(GFXTexture const *first)
{
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxTextureScale(1, first, first);
}

// The size comes from one texture while the choice of addressing comes from another. Multiplying 0
// to 1 coordinates by this constant yields texels: 640 x 480 gives (640, 480, 1, 1), and a scale
// of 1 leaves them normalised.
void GFXDevice::SetSfxTextureScale(uint32_t k, GFXTexture const *texture, GFXTexture const *addressing)
{
    if (texture != nullptr && SfxUsesTexelAddressing(addressing))
        SetSfxVertexConstant(k, float(texture->GetWidth()), float(texture->GetHeight()), 1.0f, 1.0f);
    else
        SetSfxVertexConstant(k, 1.0f, 1.0f, 1.0f, 1.0f);
}

// Constants 0 to 3 hold half-texel offsets to the four corners around a sample point, and 4 holds
// the coordinate scale. A normalised width of 256 gives hx = 0.001953125.
void GFXDevice::SetSfxDownsampleConstants(GFXTexture const *texture)
{
    Vector2 const step = SfxTexelStep(texture);
    float const hx = 0.5f * step.x, hy = 0.5f * step.y;
    SetSfxVertexConstant(0, -hx, -hy, 0.0f, 0.0f);
    SetSfxVertexConstant(1, hx, -hy, 0.0f, 0.0f);
    SetSfxVertexConstant(2, hx, hy, 0.0f, 0.0f);
    SetSfxVertexConstant(3, -hx, hy, 0.0f, 0.0f);
    SetSfxTextureScale(4, texture, texture);
}

// For a perspective depth d from 0 to 1, x + d * y is the reciprocal of the view distance. With
// planes 1 and 100, x = 1 and y = -0.99, so d = 0 gives 1 and d = 1 gives 0.01, or 1 / 100.
Vector4 GFXDevice::ComputeDepthRangeTerms(float nearPlane, float farPlane)
{
    return Vector4(Math::InvIfNotNull(nearPlane),
                   -(farPlane - nearPlane) * Math::InvIfNotNull(farPlane * nearPlane),
                   Math::InvIfNotNull(farPlane - nearPlane), 0.0f);
}

void GFXDevice::SetSfxDepthRangeConstant(uint32_t k, float nearPlane, float farPlane)
{
    Vector4 const terms = ComputeDepthRangeTerms(nearPlane, farPlane);
    SetSfxFragmentConstant(k, terms.x, terms.y, terms.z, terms.w);
}

// A null texture clears the stage. Nearest filtering outlasts the call, so whoever asks for it
// must set the stage back to linear afterwards.
void GFXDevice::BindSfxTexture(uint32_t stage, GFXTexture const *texture, bool nearest)
{
    SfxCtx *context = SfxCtx::GetCurrent();
    if (context == nullptr)
        return;
    if (texture == nullptr) {
        context->SetTexture(stage, nullptr, 0);
        return;
    }
    context->SetTexture(stage, texture->GetDeviceHandleArray(), uint8_t(texture->GetShapeFlags() & 3));
    if (nearest)
        SetSfxStageFiltering(stage, true);
}

void GFXDevice::SetSfxStageFiltering(uint32_t stage, bool nearest)
{
    if (SfxCtx *context = SfxCtx::GetCurrent()) {
        context->SetTextureStageState(stage, SfxCtx::kStageMinFilter,
                                      nearest ? SfxCtx::kMinNearest : SfxCtx::kMinLinear);
        context->SetTextureStageState(stage, SfxCtx::kStageMagFilter,
                                      nearest ? SfxCtx::kMagNearest : SfxCtx::kMagLinear);
    }
}

// Needs the quad bound by DrawSfxBegin. Texture and blending must be in place before the draw, and
// linear filtering returns to stage 0 only after it.
bool GFXDevice::FinishSfxPass(GFXTexture const *texture, bool nearest, SfxBlendType type, float factor)
{
    BindSfxTexture(0, texture, nearest);
    SetupSfxBlendType(type, factor);
    SubmitSfxQuad();
    if (nearest)
        SetSfxStageFiltering(0, false);
    return true;
}

void GFXDevice::SubmitSfxQuad()
{
    // As a fan, the quad's four corners make two triangles without an index buffer.
    SetPrimitiveType(kPrimitiveTriangleFan);
    DrawPrimitives();
}

} // namespace Tovarin::EngineCore
