/*
 * Draws quads that copy, recolour or combine images on the current target. The usual path is to
 * check the textures, set up the programs, upload constants and let FinishSfxPass blend and draw.
 * Passes that give true to SfxSetupPrograms can go on without programs, and upload constants just
 * when the programs flag comes back true; those that give false count on having programs. The
 * depth-writing copies change write states around their draw and end with fixed values, so a
 * caller must set its own again. Second images sit on stage 1, a second grading table on stage 2,
 * and both are unbound after the draw.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>

// Copy, colour and composite passes: copies of colour and depth, a fill
// with one colour, per-pixel colour operations and colour grading, and the
// soft-shadow and offscreen soft-particle composites.

namespace Tovarin::EngineCore {

namespace {

using SfxColorCtx = GFXDeviceContext;

constexpr uint32_t kSfxColorOneCoordVP = 58;
constexpr uint32_t kSfxColorOneCoordHalfVP = 53;
constexpr uint32_t kSfxColorEmissiveVP = 59;

// Luma weights of the monochrome, luminance and bright passes.
constexpr float kSfxColorLumaR = 0.299f;
// With the red and blue weights this adds up to 1, so white keeps a luminance of 1.
constexpr float kSfxColorLumaG = 0.587f;
constexpr float kSfxColorLumaB = 0.114f;

// Clamped to [0, 1]; anything not above 0 (not-a-number too) gives 0.
float SfxColorUnit(float value)
{
    // The test is negated because every comparison with not-a-number is false; written as value <=
    // 0 it would let such a value through.
    if (!(value > 0.0f))
        return 0.0f;
    return value >= 1.0f ? 1.0f : value;
}

} // namespace

// The factor goes to both the program and the blend. Without programs the blend alone carries it.
bool GFXDevice::DrawSfxByPass(GFXTexture *texture, SfxBlendType type, float factor)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(6, texture), true, programs))
        return false;
    if (programs) {
        SetSfxStandardVertexConstants(texture);
        SetSfxFragmentConstant(0, 0.0f, 0.0f, 0.0f, factor);
    }
    return FinishSfxPass(texture, false, type, factor);
}

// With blend set, the image is laid over the target by its alpha; otherwise it replaces the
// target.
bool GFXDevice::DrawSfxColorCopy(GFXTexture *texture, bool blend)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(60, texture), true, programs))
        return false;
    if (programs)
        SetSfxStandardVertexConstants(texture);
    // Just below 1, blending by the texture's alpha stays on.
    return blend ? FinishSfxPass(texture, true, kSfxBlendTypeAlpha, 0.999f)
                 : FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
}

bool GFXDevice::DrawSfxAlphaReplicate(GFXTexture *texture)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(57, texture), true, programs))
        return false;
    if (programs)
        SetSfxStandardVertexConstants(texture);
    return FinishSfxPass(texture, false, kSfxBlendTypeReplace, 1.0f);
}

// Colour writes are off and depth writes on during the draw, so the quad leaves the target's
// colour alone.
bool GFXDevice::DrawSfxDepthCopy(GFXTexture *depth)
{
    bool programs = false;
    if (depth == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(46, depth), true, programs))
        return false;
    if (programs)
        SetSfxStandardVertexConstants(depth);
    SfxColorCtx *context = SfxColorCtx::GetCurrent();
    context->SetState(SfxColorCtx::kStateColorWriteMask, 0);
    context->SetState(SfxColorCtx::kStateDepthWrite, 1);
    FinishSfxPass(depth, true, kSfxBlendTypeReplace, 1.0f);
    // These are fixed values, not the caller's saved ones: after the call colour writes are on and
    // depth writes off, whatever was set before.
    context->SetState(SfxColorCtx::kStateColorWriteMask, 15);
    context->SetState(SfxColorCtx::kStateDepthWrite, 0);
    return true;
}

bool GFXDevice::DrawSfxColorAndDepthCopy(GFXTexture *color, GFXTexture *depth)
{
    if (color == nullptr || depth == nullptr)
        return false;
    // Both texel bits follow the colour texture.
    uint64_t const fragment = SfxUsesTexelAddressing(color) ? 51 + 0x30000 : 51;
    // The key is 51, or 51 + 196608 = 196659 with both texel bits set. The depth texture's own
    // addressing is not looked at, so it has to match that of the colour texture.
    bool programs = false;
    if (!SfxSetupPrograms(kSfxColorOneCoordVP, fragment, true, programs))
        return false;
    if (programs)
        SetSfxStandardVertexConstants(color);
    SfxColorCtx *context = SfxColorCtx::GetCurrent();
    // Depth must be on stage 1 before FinishSfxPass, which submits the quad.
    BindSfxTexture(1, depth, true);
    context->SetState(SfxColorCtx::kStateColorWriteMask, 15);
    context->SetState(SfxColorCtx::kStateDepthWrite, 1);
    FinishSfxPass(color, true, kSfxBlendTypeReplace, 1.0f);
    context->SetState(SfxColorCtx::kStateDepthWrite, 0);
    // Filtering is a setting of the stage and would carry over to the next texture placed there.
    SetSfxStageFiltering(1, false);
    BindSfxTexture(1, nullptr, false);
    return true;
}

// The master factor reaches both the program and the blend here, so its effect also depends on the
// blend type. The overload without a type gives it to the program alone.
bool GFXDevice::DrawSfxMonochrome(GFXTexture *texture, SfxBlendType type, float master, float red,
                                  float green, float blue)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(1, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    SetSfxFragmentConstant(0, red, green, blue, master);
    return FinishSfxPass(texture, true, type, master);
}

bool GFXDevice::DrawSfxMonochrome(GFXTexture *texture, float master, float red, float green, float blue)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(66, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    SetSfxFragmentConstant(0, red, green, blue, master);
    // The program mixes by the master factor itself.
    return FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
}

bool GFXDevice::DrawSfxContrast(GFXTexture *texture, SfxBlendType type, float contrast)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(2, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    // A fixed middle level of 0.5 goes in beside the contrast, which also serves as the blend
    // factor below.
    SetSfxFragmentConstant(0, 0.5f, 0.5f, 0.5f, 0.5f);
    SetSfxFragmentConstant(1, contrast, contrast, contrast, contrast);
    return FinishSfxPass(texture, false, type, contrast);
}

bool GFXDevice::DrawSfxLuminance(GFXTexture *texture, SfxBlendType type, float factor)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(0, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    SetSfxFragmentConstant(0, kSfxColorLumaR, kSfxColorLumaG, kSfxColorLumaB, factor);
    return FinishSfxPass(texture, false, type, factor);
}

bool GFXDevice::DrawSfxSaturation(GFXTexture *texture, SfxBlendType type, float factor, GFXTexture *texture2,
                                  float factor2)
{
    bool programs = false;
    if (texture == nullptr || texture2 == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(8, texture, texture2), false, programs))
        return false;
    // The program scales rectangle coordinates itself, from fragment
    // custom 1.
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetSfxFragmentConstant(0, factor2, factor2, factor2, factor);
    // Coordinates arrive in the range 0 to 1, so for a 640 x 480 image the point (0.5, 0.5) scales
    // to texel (320, 240). Each texture brings its own size, so the two may differ.
    SetSfxFragmentConstant(1, float(texture->GetWidth()), float(texture->GetHeight()),
                           float(texture2->GetWidth()), float(texture2->GetHeight()));
    BindSfxTexture(1, texture2, false);
    FinishSfxPass(texture, true, type, factor);
    BindSfxTexture(1, nullptr, false);
    return true;
}

bool GFXDevice::DrawSfxGamma(GFXTexture *texture, float gamma)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordHalfVP, SfxFragmentProgram(61, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    // The program gets the reciprocal: a gamma of 2.2 gives an exponent of about 0.4545, which
    // would raise a value of 0.5 to about 0.73.
    float const exponent = Math::InvIfNotNull(gamma);
    SetSfxFragmentConstant(0, exponent, exponent, exponent, 0.0f);
    return FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
}

// Grades the image through one or two volume tables. Either table may be null, but not both, and a
// call without any returns false. The crossfade and the master factor are clamped first, so values
// outside 0 to 1 act like the nearer end.
bool GFXDevice::DrawSfxColorGrading(GFXTexture *texture, float master, GFXTexture *lut,
                                    GFXTexture *previousLut, float crossfade, unsigned char filtering)
{
    if (texture == nullptr || (lut == nullptr && previousLut == nullptr))
        return false;
    // A table needs at least two slices; a texture with a depth below 2 is refused, even when the
    // other table would do.
    if ((lut != nullptr && lut->GetDepth() < 2) || (previousLut != nullptr && previousLut->GetDepth() < 2))
        return false;
    float const fade = SfxColorUnit(crossfade);
    float const m = SfxColorUnit(master);
    // A lone previous table takes the primary place, so stage 1 and fragment constant 0 are filled
    // in either case.
    GFXTexture *const primary = lut != nullptr ? lut : previousLut;
    GFXTexture *const second = lut != nullptr ? previousLut : nullptr;
    // The current table fades in and the previous one out as the crossfade
    // runs from 0 to 1; with both, the program mixes them by the crossfade.
    float weight = m;
    // With a single table the fade has to go into the weight. For a master of 0.8 and a crossfade
    // of 0.25, a lone current table gets 0.8 x 0.25 = 0.2 and a lone previous one 0.8 x 0.75 =
    // 0.6. With both, the weight stays 0.8 and the fade travels in fragment constant 1.
    if (second == nullptr)
        weight = lut != nullptr ? m * fade : m * (1.0f - fade);

    bool programs = false;
    if (!SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(second != nullptr ? 78 : 77, texture),
                          false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    float const sizeP = float(primary->GetWidth());
    // Scale and offset map colours 0 and 1 to the centres of the first and last table entries, so
    // that filtering does not reach past the ends. For a size of 16 the scale is 15 / 16 = 0.9375
    // and the offset 0.5 / 16 = 0.03125: 0 lands on 0.03125 and 1 on 0.96875. The width stands for
    // all three sides, so tables must be cubes.
    SetSfxFragmentConstant(0, (sizeP - 1.0f) * Math::InvIfNotNull(sizeP), 0.5f * Math::InvIfNotNull(sizeP),
                           weight, 0.0f);
    if (second != nullptr) {
        // The second table has its own size, so a 16-entry table can fade into a 32-entry one.
        float const sizeS = float(second->GetWidth());
        SetSfxFragmentConstant(1, (sizeS - 1.0f) * Math::InvIfNotNull(sizeS),
                               0.5f * Math::InvIfNotNull(sizeS), fade, 0.0f);
    }
    // Filtering values 0 and 3 select nearest reads of the tables; other values leave nearest off.
    bool const nearestTables = filtering == 0 || filtering == 3;
    BindSfxTexture(1, primary, false);
    SetSfxStageFiltering(1, nearestTables);
    if (second != nullptr) {
        BindSfxTexture(2, second, false);
        SetSfxStageFiltering(2, nearestTables);
    }
    // The weight drives the alpha blend as well as the program. A blend mixes with what the target
    // holds, so for weights below 1 the ungraded image is expected to be there already.
    FinishSfxPass(texture, true, kSfxBlendTypeAlpha, weight);
    BindSfxTexture(1, nullptr, false);
    if (second != nullptr)
        BindSfxTexture(2, nullptr, false);
    return true;
}

// Fills the target with one colour and needs no texture. It checks the context itself because it
// does not go through SfxSetupPrograms, and it sets up either a program pair or the fixed texture
// stage.
bool GFXDevice::DrawSfxColor(GFXColor color, SfxBlendType type, float factor)
{
    SfxColorCtx *context = SfxColorCtx::GetCurrent();
    if (context == nullptr)
        return false;
    if (SfxUsesPrograms()) {
        if (!SetupSpecialLinkedProgram(kSfxColorEmissiveVP, 41))
            return false;
        SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
        SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    } else if (oCaps.textureEnvCombine) {
        context->SetTextureStageState(0, SfxColorCtx::kStageColorOperation, SfxColorCtx::kOpModulate);
    }
    // The factor acts twice: it scales the colour before packing, and it is passed to the blend
    // below.
    uint32_t const c = (color * factor).GetR8G8B8A8();
    context->SetState(SfxColorCtx::kStateVertexColor, c);
    // The colour goes into both states, so the quad gets it whether it is taken from the vertex or
    // from the emissive material.
    context->SetState(SfxColorCtx::kStateMaterialEmissive, c);
    // Clears stage 0, since an image left there by an earlier pass could tint the fill.
    context->SetTexture(0, nullptr, 0);
    SetupSfxBlendType(type, factor);
    SubmitSfxQuad();
    return true;
}

bool GFXDevice::DrawSfxApplySoftShadows(GFXTexture *shadows)
{
    bool programs = false;
    if (shadows == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(58, shadows), true, programs))
        return false;
    if (programs) {
        SetSfxStandardVertexConstants(shadows);
        SetSfxFragmentConstant(0, oShadowAmbient.GetRF(), oShadowAmbient.GetGF(), oShadowAmbient.GetBF(),
                               1.0f);
    }
    // The pass binds, blends and submits by hand, because it sets the blend factors directly
    // instead of through a blend type.
    BindSfxTexture(0, shadows, false);
    // The target is multiplied by the shadow image.
    SfxColorCtx *context = SfxColorCtx::GetCurrent();
    context->SetState(SfxColorCtx::kStateBlending, 1);
    // The result is source x 0 + target x source: a shadow value of 0.5 turns a target of 0.8 into
    // 0.4, and white leaves the target as it was.
    context->SetState(SfxColorCtx::kStateBlendSourceColor, SfxColorCtx::kBlendZero);
    context->SetState(SfxColorCtx::kStateBlendDestinationColor, SfxColorCtx::kBlendSourceColor);
    SubmitSfxQuad();
    return true;
}

// Draws the particle image over the target, with a scissor limiting the work to the part that rect
// covers. The rectangle holds left, bottom, right and top in clip coordinates from -1 to 1.
bool GFXDevice::DrawSfxApplyOffscreenSoftParticles(GFXTexture *particles, bool additive, Vector4 const &rect)
{
    bool programs = false;
    if (particles == nullptr ||
        !SfxSetupPrograms(kSfxColorOneCoordVP, SfxFragmentProgram(60, particles), true, programs))
        return false;
    if (programs)
        SetSfxStandardVertexConstants(particles);
    SfxColorCtx *context = SfxColorCtx::GetCurrent();
    // Clamping keeps the scissor inside the viewport when the rectangle reaches past the screen
    // edge.
    float const x0 = Math::Clamp(rect.x, -1.0f, 1.0f), y0 = Math::Clamp(rect.y, -1.0f, 1.0f);
    float const x1 = Math::Clamp(rect.z, -1.0f, 1.0f), y1 = Math::Clamp(rect.w, -1.0f, 1.0f);
    float const vx = float(context->GetRequestedState(SfxColorCtx::kStateViewportX));
    float const vy = float(context->GetRequestedState(SfxColorCtx::kStateViewportY));
    float const vw = float(context->GetRequestedState(SfxColorCtx::kStateViewportWidth));
    float const vh = float(context->GetRequestedState(SfxColorCtx::kStateViewportHeight));
    // Clip coordinates become pixels of the current viewport. For an 800 x 600 viewport at the
    // origin and a rect of (-0.5, -0.5, 0.5, 0.25), left is 200, right 600, bottom 150 and top
    // 375. With rows counted from the top, y is 600 x 0.75 / 2 = 225, and the height is 225 either
    // way.
    float const left = vx + vw * (x0 + 1.0f) / 2.0f, right = vx + vw * (x1 + 1.0f) / 2.0f;
    float const bottom = vy + vh * (y0 + 1.0f) / 2.0f, top = vy + vh * (y1 + 1.0f) / 2.0f;
    // A device counting rows from the top holds its viewport in those rows
    // already: the rectangle's top edge is measured down from the viewport's.
    float const y = oCaps.windowRowsFromTop != 0 ? vy + vh * (1.0f - y1) / 2.0f : bottom;
    // Negative values are raised to 0 before the cast, because converting a negative float to an
    // unsigned integer is undefined. A rectangle with swapped edges thus gives a width or height
    // of 0.
    context->SetScissor(uint32_t(std::max(left, 0.0f)), uint32_t(std::max(y, 0.0f)),
                        uint32_t(std::max(right - left, 0.0f)), uint32_t(std::max(top - bottom, 0.0f)));
    return additive ? FinishSfxPass(particles, false, kSfxBlendTypeAdditive, 1.0f)
                    : FinishSfxPass(particles, false, kSfxBlendTypeAddScaledDest, 1.0f);
}

} // namespace Tovarin::EngineCore
