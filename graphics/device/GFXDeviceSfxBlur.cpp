/*
 * Filters full-screen images, one quad per call. The four blur entry points are thin wrappers over
 * DrawSfxAxisBlur, which handles a single axis, so a full blur takes a U call and a V call, the
 * second reading the output of the first. DrawSfxHiPass2, DrawSfxBloomComposite and
 * DrawSfxMotionBlur share DrawSfxTwoTextureMix in the same way. A second image goes on stage 1
 * before FinishSfxPass draws, and the stage is put in order afterwards. A null source image ends
 * the call with false before any constant is set.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

// Blur and bloom passes: the separable seven-tap blurs (plain and
// depth-aware), the 2 x 2 downsample, the bright passes that build the bloom
// image, and two mixing passes.

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kSfxBlurAlongUVP = 1;
constexpr uint32_t kSfxBlurAlongVVP = 2;
constexpr uint32_t kSfxBlurTwoCoordsVP = 8;
constexpr uint32_t kSfxBlurOneCoordVP = 58;
constexpr uint32_t kSfxBlurFourTapsVP = 60;
constexpr uint32_t kSfxBlurFourTapsAndCentreVP = 61;

// Tap weights from the outermost pair to the centre; they add up to 1.
constexpr float kSfxBlurWeights[4] = {0.3f, 0.2f, 0.1f, 0.05f};
// These add up to 1, so a grey pixel of 0.6 has a luma of 0.6, on the same scale as the threshold.
constexpr float kSfxBlurLuma[3] = {0.299f, 0.587f, 0.114f};
// Reads a depth packed into four 8-bit channels.
constexpr float kSfxBlurDepthDecode[4] = {1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f};

} // namespace

// One axis of a blur: taps at 0, +-0.75, +-1.75 and +-2.75 steps, a step
// being the offset in texels. With a packed depth texture the taps are
// weighed down by how far their depth lies from the centre's.
bool GFXDevice::DrawSfxAxisBlur(GFXTexture *texture, SfxBlendType type, float factor, float offset,
                                bool alongV, GFXTexture *packedDepth, float farPlane, float distance)
{
    // A null depth texture is not an error: it selects the plain program, so the smart blurs then
    // act as ordinary ones.
    uint32_t const fragment = packedDepth != nullptr ? 59 : 3;
    bool programs = false;
    if (texture == nullptr || !SfxSetupPrograms(alongV ? kSfxBlurAlongVVP : kSfxBlurAlongUVP,
                                                SfxFragmentProgram(fragment, texture), false, programs))
        return false;
    float const size = float(alongV ? texture->GetHeight() : texture->GetWidth());
    // Texel addressing takes the offset as it is, while normalised coordinates need it divided by
    // the size along the blurred axis. For a width of 512 and an offset of 2 the step is 2 / 512 =
    // 0.0039, and the outermost tap lies 2.75 x 2 = 5.5 texels from the centre.
    float const step = SfxUsesTexelAddressing(texture) ? offset : offset * Math::InvIfNotNull(size);
    SetSfxStandardVertexConstants(texture);
    // Must follow the standard constants, so that slot 0 ends up holding the tap offsets whatever
    // they put there.
    SetSfxVertexConstant(0, 0.75f * step, 1.75f * step, 2.75f * step, 0.0f);
    // The sum of 1 comes from counting 0.3 once and the others twice: 0.3 + 2 x (0.2 + 0.1 + 0.05)
    // = 1.
    SetSfxFragmentConstant(0, kSfxBlurWeights[0], kSfxBlurWeights[1], kSfxBlurWeights[2], kSfxBlurWeights[3]);
    if (packedDepth == nullptr) {
        SetSfxFragmentConstant(1, factor, factor, factor, factor);
        return FinishSfxPass(texture, false, type, factor);
    }
    // The distance goes in as its reciprocal, so 0.5 becomes 2 and a smaller distance gives a
    // larger scale. The factor sits in the last component here, whereas the plain program gets it
    // in all four.
    SetSfxFragmentConstant(1, farPlane, Math::InvIfNotNull(distance), 0.0f, factor);
    // Each weight is 1/255 of the one before: channels of 0.5, 0.5, 0 and 0 decode to 0.5 + 0.5 /
    // 255 = 0.50196.
    SetSfxFragmentConstant(2, kSfxBlurDepthDecode[0], kSfxBlurDepthDecode[1], kSfxBlurDepthDecode[2],
                           kSfxBlurDepthDecode[3]);
    BindSfxTexture(1, packedDepth, true);
    FinishSfxPass(texture, false, type, factor);
    // Stage filtering outlasts the draw, so it is set back for the next pass that uses stage 1.
    SetSfxStageFiltering(1, false);
    return true;
}

bool GFXDevice::DrawSfxBlurU(GFXTexture *texture, SfxBlendType type, float factor, float offset)
{
    return DrawSfxAxisBlur(texture, type, factor, offset, false, nullptr, 0.0f, 0.0f);
}

bool GFXDevice::DrawSfxBlurV(GFXTexture *texture, SfxBlendType type, float factor, float offset)
{
    return DrawSfxAxisBlur(texture, type, factor, offset, true, nullptr, 0.0f, 0.0f);
}

// The near plane is not used.
bool GFXDevice::DrawSfxSmartBlurU(GFXTexture *texture, SfxBlendType type, float factor, float offset,
                                  GFXTexture *packedDepth, float, float farPlane, float distance)
{
    return DrawSfxAxisBlur(texture, type, factor, offset, false, packedDepth, farPlane, distance);
}

bool GFXDevice::DrawSfxSmartBlurV(GFXTexture *texture, SfxBlendType type, float factor, float offset,
                                  GFXTexture *packedDepth, float, float farPlane, float distance)
{
    return DrawSfxAxisBlur(texture, type, factor, offset, true, packedDepth, farPlane, distance);
}

bool GFXDevice::DrawSfxColorDownsample(GFXTexture *texture)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxBlurFourTapsVP, SfxFragmentProgram(95, texture), false, programs))
        return false;
    SetSfxDownsampleConstants(texture);
    return FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
}

bool GFXDevice::DrawSfxHiPass(GFXTexture *texture, SfxBlendType type, float factor, float threshold,
                              float coloring)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxBlurOneCoordVP, SfxFragmentProgram(7, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    // The threshold fills three components here, while the downsampling variant puts it in the
    // first, followed by 0 and 1. The two constant layouts are not interchangeable.
    SetSfxFragmentConstant(0, threshold, threshold, threshold, factor);
    SetSfxFragmentConstant(1, kSfxBlurLuma[0], kSfxBlurLuma[1], kSfxBlurLuma[2], coloring);
    return FinishSfxPass(texture, false, type, factor);
}

bool GFXDevice::DrawSfxHiPass2(GFXTexture *texture, GFXTexture *previous, float feedback, float threshold,
                               float coloring)
{
    // The mix reads this through a pointer before it returns, so a local is enough.
    Vector4 const luma(kSfxBlurLuma[0], kSfxBlurLuma[1], kSfxBlurLuma[2], coloring);
    return DrawSfxTwoTextureMix(80, texture, previous, Vector4(threshold, 0.0f, 1.0f, feedback), &luma);
}

bool GFXDevice::DrawSfxDownsampleHiPass(GFXTexture *texture, SfxBlendType type, float factor, float threshold,
                                        float coloring)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxBlurFourTapsVP, SfxFragmentProgram(97, texture), false, programs))
        return false;
    SetSfxDownsampleConstants(texture);
    SetSfxFragmentConstant(0, threshold, 0.0f, 1.0f, factor);
    SetSfxFragmentConstant(1, kSfxBlurLuma[0], kSfxBlurLuma[1], kSfxBlurLuma[2], coloring);
    return FinishSfxPass(texture, true, type, factor);
}

bool GFXDevice::DrawSfxDownsampleHiPass2(GFXTexture *texture, GFXTexture *previous, float feedback,
                                         float threshold, float coloring)
{
    bool programs = false;
    if (texture == nullptr || previous == nullptr ||
        !SfxSetupPrograms(kSfxBlurFourTapsAndCentreVP, SfxFragmentProgram(96, texture), false, programs))
        return false;
    SetSfxDownsampleConstants(texture);
    // The previous image may differ in size from the source, so it gets a coordinate scale of its
    // own. The addressing still follows the source, which also chose the program key.
    SetSfxTextureScale(5, previous, texture);
    SetSfxFragmentConstant(0, threshold, 0.0f, 1.0f, feedback);
    SetSfxFragmentConstant(1, kSfxBlurLuma[0], kSfxBlurLuma[1], kSfxBlurLuma[2], coloring);
    BindSfxTexture(1, previous, false);
    FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
    BindSfxTexture(1, nullptr, false);
    return true;
}

bool GFXDevice::DrawSfxBloomComposite(GFXTexture *texture, float factor, GFXTexture *texture2, float factor2)
{
    // Both factors reach the program as constants; the blend itself stays a plain replace.
    return DrawSfxTwoTextureMix(94, texture, texture2, Vector4(factor, factor2, 1.0f, 0.0f), nullptr);
}

bool GFXDevice::DrawSfxMotionBlur(GFXTexture *texture, GFXTexture *history, float factor)
{
    // The history image is read while the target is written, so the two must be different
    // textures.
    return DrawSfxTwoTextureMix(93, texture, history, Vector4(0.0f, 0.0f, 1.0f, factor), nullptr);
}

// Two textures read through two coordinate sets, each scaled for texel
// addressing as the first texture is read; opaque.
bool GFXDevice::DrawSfxTwoTextureMix(uint32_t fragment, GFXTexture *texture, GFXTexture *second,
                                     Vector4 const &custom0, Vector4 const *custom1)
{
    bool programs = false;
    if (texture == nullptr || second == nullptr ||
        !SfxSetupPrograms(kSfxBlurTwoCoordsVP, SfxFragmentProgram(fragment, texture), false, programs))
        return false;
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    // Slots 0 and 1 hold offset and scale for the first coordinate set, slots 2 and 3 the same for
    // the second.
    SetSfxTextureScale(1, texture, texture);
    SetSfxVertexConstant(2, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxTextureScale(3, second, texture);
    SetSfxFragmentConstant(0, custom0.x, custom0.y, custom0.z, custom0.w);
    // Without custom1, slot 1 keeps what an earlier pass left in it, so a program that reads the
    // slot must be given a value, as DrawSfxHiPass2 does.
    if (custom1 != nullptr)
        SetSfxFragmentConstant(1, custom1->x, custom1->y, custom1->z, custom1->w);
    BindSfxTexture(1, second, false);
    FinishSfxPass(texture, false, kSfxBlendTypeReplace, 1.0f);
    // Releases the second texture so that it is not still bound for reading when a later pass
    // draws into it.
    BindSfxTexture(1, nullptr, false);
    return true;
}

} // namespace Tovarin::EngineCore
