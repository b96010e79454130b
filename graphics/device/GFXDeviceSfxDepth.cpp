/*
 * Turns the scene's depth into image effects, one quad per pass. Each pass checks its textures,
 * lets SfxSetupPrograms pick a vertex and a fragment program by number, then loads the numbered
 * constants that program reads, and draws. The register numbers are therefore a contract with the
 * programs and cannot be shuffled here alone. A missing input or program makes a pass return false
 * before it draws. The packing pass and the ambient-occlusion pass are tied by a pair of tables,
 * one to split a depth into digits and one to rebuild it.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>
#include <cmath>

// Passes that read the scene's depth: linear depth packed into a colour
// texture, depth of field, camera motion blur, screen-space ambient
// occlusion and depth-discontinuity outlines.

namespace Tovarin::EngineCore {

namespace {

using SfxDepthCtx = GFXDeviceContext;

constexpr uint32_t kSfxDepthOneCoordVP = 58;
constexpr uint32_t kSfxDepthOcclusionVP = 55;

// Base-255 digits of a depth in [0, 1] and the vector that reads them back.
constexpr float kSfxDepthPack[4] = {1.0f, 255.0f, 65025.0f, 16581375.0f};
// Each entry is the reciprocal of the packing factor in the same position, so the two tables must
// change together.
constexpr float kSfxDepthDecode[4] = {1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f};

// The ambient-occlusion fragment program of each sample count.
uint32_t SfxDepthOcclusionProgram(unsigned int samples)
{
    // A count outside these four gives 0, which makes DrawSfxSSAO return false: 12 samples draw
    // nothing, they are not rounded to 8 or 16. The list also caps the kernel upload at 32
    // entries.
    switch (samples) {
    case 8:
        return 35;
    case 16:
        return 73;
    case 24:
        return 74;
    case 32:
        return 75;
    default:
        return 0;
    }
}

} // namespace

bool GFXDevice::DrawSfxDepthLinearizeAndPack(GFXTexture *depth, float nearPlane, float farPlane)
{
    bool programs = false;
    if (depth == nullptr ||
        !SfxSetupPrograms(kSfxDepthOneCoordVP, SfxFragmentProgram(76, depth), true, programs))
        return false;
    // SfxSetupPrograms can succeed with programs still false; the constants are then skipped, but
    // the quad is drawn all the same.
    if (programs) {
        SetSfxStandardVertexConstants(depth);
        // Eye depth over far from the window depth; a near plane at 0 would
        // divide by zero and gives 0 terms instead.
        float const inverseNear = Math::InvIfNotNull(nearPlane);
        // With z = 2 * depth - 1, eye depth over far is 1 / (x + y * z). For near 1 and far 101, x
        // is 51 and y is -50: depth 0 gives 1 / 101, which is near over far, and depth 1 gives 1.
        SetSfxFragmentConstant(0, 0.5f * (farPlane + nearPlane) * inverseNear,
                               -0.5f * (farPlane - nearPlane) * inverseNear, 2.0f, -1.0f);
        SetSfxFragmentConstant(1, kSfxDepthPack[0], kSfxDepthPack[1], kSfxDepthPack[2], kSfxDepthPack[3]);
        SetSfxFragmentConstant(2, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f);
    }
    // The digits must replace what the target holds, since a blended mix of two packed depths no
    // longer decodes to a depth.
    return FinishSfxPass(depth, true, kSfxBlendTypeReplace, 1.0f);
}

bool GFXDevice::DrawSfxDepthBlend(GFXTexture *texture, SfxBlendType type, float factor, GFXTexture *depth,
                                  float nearPlane, float farPlane, float focusMin, float focusMax)
{
    bool programs = false;
    if (texture == nullptr || depth == nullptr ||
        !SfxSetupPrograms(kSfxDepthOneCoordVP, SfxFragmentProgram(9, texture, depth), false, programs))
        return false;
    // Offset 0 and scale 1 leave the quad's coordinates as they are. The image and the depth may
    // differ in size, so both sizes go to the fragment program below.
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetSfxFragmentConstant(0, Math::InvIfNotNull(focusMin), focusMin, 0.0f, factor);
    // A focusMax of 0.5 gives 1 / 0.5 = 2. At 0 or 1 the divisor is 0, and the term becomes 0
    // instead of infinite.
    SetSfxFragmentConstant(1, Math::InvIfNotNull(2.0f * focusMax * (1.0f - focusMax)), focusMax, 1.0f,
                           factor);
    SetSfxFragmentConstant(2, float(texture->GetWidth()), float(texture->GetHeight()),
                           float(depth->GetWidth()), float(depth->GetHeight()));
    SetSfxDepthRangeConstant(3, nearPlane, farPlane);
    BindSfxTexture(1, depth, false);
    FinishSfxPass(texture, false, type, factor);
    // The quad reads the depth from stage 1, so the stage can be cleared only after FinishSfxPass.
    BindSfxTexture(1, nullptr, false);
    return true;
}

bool GFXDevice::DrawSfxVelocityBlur(GFXTexture *texture, SfxBlendType type, float amount, GFXTexture *depth,
                                    Matrix44 const &previousViewProjection,
                                    Matrix44 const &inverseViewProjection)
{
    bool programs = false;
    if (texture == nullptr || depth == nullptr ||
        !SfxSetupPrograms(kSfxDepthOneCoordVP, SfxFragmentProgram(10, texture, depth), false, programs))
        return false;
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetSfxFragmentConstant(0, float(texture->GetWidth()), float(texture->GetHeight()),
                           float(depth->GetWidth()), float(depth->GetHeight()));
    SetSfxFragmentConstant(1, amount * 0.5f / 7.0f, 0.5f, 1.0f, 2.0f);
    // The inverse matrix takes a pixel and its depth back to the world, and the previous one
    // projects that point to where it was a frame ago; the difference is the motion to blur along.
    // Each matrix fills four registers, 2 to 5 and 6 to 9.
    SetSfxFragmentMatrix(2, previousViewProjection);
    SetSfxFragmentMatrix(6, inverseViewProjection);
    BindSfxTexture(1, depth, true);
    // The amount acts only through the program.
    FinishSfxPass(texture, false, type, 1.0f);
    SetSfxStageFiltering(1, false);
    BindSfxTexture(1, nullptr, false);
    return true;
}

bool GFXDevice::DrawSfxSSAO(GFXColor color, SfxBlendType type, float factor, float distance, float master,
                            float bias, float fade, float clip, unsigned int samples, GFXTexture *packedDepth,
                            GFXTexture *normals, float, float farPlane, Matrix44 const &projection)
{
    // The noise tiling is read from the normal texture's size: without one
    // there is nothing to draw.
    if (packedDepth == nullptr || normals == nullptr || !CheckNoiseTexture())
        return false;
    uint32_t const number = SfxDepthOcclusionProgram(samples);
    bool programs = false;
    if (number == 0 ||
        !SfxSetupPrograms(kSfxDepthOcclusionVP, SfxFragmentProgram(number, packedDepth), false, programs))
        return false;
    // Read only after CheckNoiseTexture has succeeded, because the size is taken below without a
    // null test.
    GFXTexture const *noise = pNoiseTexture;
    // Invert works in place, so it runs on a copy: the rows of the projection itself are still
    // needed further down.
    Matrix44 inverse = projection;
    inverse.Invert();
    SetSfxVertexConstant(0, 2.0f, -1.0f, 1.0f, 0.0f);
    SetSfxTextureScale(1, packedDepth, packedDepth);
    // This is how often the noise repeats across the normals, one noise texel to one normal texel.
    // Normals 1280 wide over noise 64 wide give 20 repeats.
    SetSfxVertexConstant(2, float(normals->GetWidth()) * Math::InvIfNotNull(float(noise->GetWidth())),
                         float(normals->GetHeight()) * Math::InvIfNotNull(float(noise->GetHeight())), 1.0f,
                         1.0f);
    SetSfxVertexMatrix(3, inverse);
    SetSfxTextureScale(7, normals, packedDepth);

    float const count = float(samples);
    SetSfxFragmentConstant(0, float(packedDepth->GetWidth()), float(packedDepth->GetHeight()), 0.0f,
                           distance);
    // Dividing by the count keeps the strength the same for each program: a master of 1 over 16
    // samples adds at most 0.0625 per fully occluding sample.
    SetSfxFragmentConstant(1, farPlane, Math::InvIfNotNull(distance), 0.5f, master / count);
    SetSfxFragmentConstant(2, 1.0f, std::fabs(bias), 2.0f, 0.0f);
    // Rows 1, 2 and 4 of the projection; the third is not needed.
    Matrix44 const &p = projection;
    // The matrix is stored by columns, so the elements of a row lie four apart.
    SetSfxFragmentConstant(3, p.m[0], p.m[4], p.m[8], p.m[12]);
    SetSfxFragmentConstant(4, p.m[1], p.m[5], p.m[9], p.m[13]);
    // This row yields w, by which the projected x and y are divided to find a sample's place on
    // screen.
    SetSfxFragmentConstant(5, p.m[3], p.m[7], p.m[11], p.m[15]);
    SetSfxFragmentConstant(6, fade, Math::InvIfNotNull(clip - fade), 0.0f, 0.0f);
    SetSfxFragmentConstant(7, kSfxDepthDecode[0], kSfxDepthDecode[1], kSfxDepthDecode[2], kSfxDepthDecode[3]);
    SetSfxFragmentConstant(8, color.GetRF(), color.GetGF(), color.GetBF(), 0.0f);
    Vector4 const *kernel = GetRandomHemisphereKernel();
    // The kernel starts at register 9, so 32 samples fill 9 to 40. It must hold at least as many
    // vectors as the largest count accepted above.
    for (uint32_t i = 0; i < samples; ++i)
        SetSfxFragmentConstant(9 + i, kernel[i].x, kernel[i].y, kernel[i].z, 0.0f);

    BindSfxTexture(1, normals, true);
    BindSfxTexture(2, noise, true);
    SfxDepthCtx *context = SfxDepthCtx::GetCurrent();
    // The tiled coordinates run past 1, so the noise has to repeat; mirroring lets neighbouring
    // copies meet on equal texels.
    context->SetTextureStageState(2, SfxDepthCtx::kStageWrapU, SfxDepthCtx::kAddressMirroredRepeat);
    context->SetTextureStageState(2, SfxDepthCtx::kStageWrapV, SfxDepthCtx::kAddressMirroredRepeat);
    BindSfxTexture(0, packedDepth, true);
    SetupSfxBlendType(type, factor);
    SubmitSfxQuad();
    return true;
}

bool GFXDevice::DrawSfxDepthOutline(GFXColor color, SfxBlendType type, float master, float threshold,
                                    float thickness, float fade, float clip, GFXTexture *depth,
                                    float nearPlane, float farPlane)
{
    bool programs = false;
    if (depth == nullptr ||
        !SfxSetupPrograms(kSfxDepthOneCoordVP, SfxFragmentProgram(37, depth), false, programs))
        return false;
    // Whole texels, and at least one: 0.3 becomes 1 and 2.6 becomes 3. An offset of 0 would
    // compare a texel with itself and find no edge.
    float const texels = std::max(1.0f, Math::GetNearestInteger(thickness));
    // The floor keeps a threshold of 0 from turning tiny depth differences into outlines.
    float const edge = std::max(0.005f, threshold);
    Vector2 const step = SfxTexelStep(depth);
    float const sx = texels * step.x, sy = texels * step.y;
    SetSfxStandardVertexConstants(depth);
    SetSfxDepthRangeConstant(0, nearPlane, farPlane);
    SetSfxFragmentConstant(1, color.GetRF(), color.GetGF(), color.GetBF(), master);
    // The reciprocal is the slope of the distance fade. With fade 50 and clip 100 it is 0.02, so a
    // distance of 75 is halfway; equal distances give 0.
    SetSfxFragmentConstant(2, fade, Math::InvIfNotNull(clip - fade), 1.0f, edge);
    // The neighbour offsets.
    SetSfxFragmentConstant(3, sx, sy, 0.0f, 0.0f);
    // Two diagonals, a horizontal and a vertical: with their negatives, these four offsets reach
    // all eight neighbours.
    SetSfxFragmentConstant(4, sx, 0.0f, 0.0f, 0.0f);
    SetSfxFragmentConstant(5, sx, -sy, 0.0f, 0.0f);
    SetSfxFragmentConstant(6, 0.0f, sy, 0.0f, 0.0f);
    return FinishSfxPass(depth, true, type, master);
}

} // namespace Tovarin::EngineCore
