/*
 * Redraws a frame with its pixels displaced, either by a fragment program on the shared quad or by
 * the coordinates of other geometry. The wave, map and lens passes set up programs, load constants
 * and end in FinishSfxPass. The grid and mesh passes only check their input and hand the buffers
 * to DrawSfxThrough, which borrows the device's vertex source and must put the quad, render states
 * and streams back for the next pass. Textures addressed in texels instead of 0 to 1 need their
 * coordinates scaled by the texture size, which the mesh and lens paths handle themselves.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

// Passes that move pixels: a procedural wave, an offset map, the frame drawn
// through a vertex grid or a mesh, and the lens warp of a head-mounted
// display with one image per eye side by side.

namespace Tovarin::EngineCore {

namespace {

using SfxWarpCtx = GFXDeviceContext;

// The depth passes use the same vertex program number under their own constant, so a renumbering
// has to reach both.
constexpr uint32_t kSfxWarpOneCoordVP = 58;
constexpr uint32_t kSfxWarpTwoCoordsVP = 8;
constexpr float kSfxWarpTwoPi = 6.2831855f;

} // namespace

bool GFXDevice::DrawSfxDistortion(GFXTexture *texture, SfxBlendType type, float factor, float amplitude,
                                  float frequency, float tiling)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxWarpOneCoordVP, SfxFragmentProgram(11, texture), false, programs))
        return false;
    float const t = Math::Clamp(tiling, 0.1f, 1000.0f);
    float const f = Math::Clamp(frequency, 0.0f, 10.0f);
    float const a = Math::Clamp(amplitude, 0.0f, 1.0f);
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    // The third value is the wave's phase in radians. At frequency 0.5 an elapsed time of 2 makes
    // one full turn, about 6.28; frequency 0, or a negative one clamped to 0, holds the wave
    // still.
    SetSfxFragmentConstant(0, t, t, oTimer.GetElapsed() * kSfxWarpTwoPi * f, a);
    SetSfxFragmentConstant(1, 2.0f, -1.0f, 1.0f, 5.0f);
    SetSfxFragmentConstant(2, float(texture->GetWidth()), float(texture->GetHeight()), 0.0f, 0.0f);
    return FinishSfxPass(texture, false, type, factor);
}

bool GFXDevice::DrawSfxDistortionMap(GFXTexture *texture, SfxBlendType type, float factor, float amplitude,
                                     GFXTexture *map, float offsetX, float offsetY, float scaleX,
                                     float scaleY, unsigned char wrapU, unsigned char wrapV)
{
    bool programs = false;
    if (texture == nullptr || map == nullptr ||
        !SfxSetupPrograms(kSfxWarpTwoCoordsVP, SfxFragmentProgram(12, texture), false, programs))
        return false;
    // The second coordinate set, which reads the map, is the quad's scaled
    // and offset.
    SetSfxVertexConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetSfxVertexConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetSfxVertexConstant(2, offsetX, offsetY, 0.0f, 0.0f);
    SetSfxVertexConstant(3, scaleX, scaleY, 1.0f, 1.0f);
    // A map value of 127/255 moves nothing.
    SetSfxFragmentConstant(0, float(texture->GetWidth()), float(texture->GetHeight()), amplitude, 0.0f);
    // The program computes 2 * value - 254 / 255. A stored 127 gives exactly 0, which a bias of -1
    // could not give for any 8-bit value; 0 gives about -0.996 and 255 about 1.004.
    SetSfxFragmentConstant(1, 2.0f, -254.0f / 255.0f, 0.0f, 0.0f);
    SfxWarpCtx *context = SfxWarpCtx::GetCurrent();
    BindSfxTexture(1, map, false);
    // Only the value 1 clamps; any other number repeats the map.
    context->SetTextureStageState(1, SfxWarpCtx::kStageWrapU,
                                  wrapU == 1 ? SfxWarpCtx::kAddressClampToEdge : SfxWarpCtx::kAddressRepeat);
    context->SetTextureStageState(1, SfxWarpCtx::kStageWrapV,
                                  wrapV == 1 ? SfxWarpCtx::kAddressClampToEdge : SfxWarpCtx::kAddressRepeat);
    FinishSfxPass(texture, false, type, factor);
    BindSfxTexture(1, nullptr, false);
    // Clamping is put back whichever mode was asked for, so a repeating map does not leave stage 1
    // repeating for a later pass.
    context->SetTextureStageState(1, SfxWarpCtx::kStageWrapU, SfxWarpCtx::kAddressClampToEdge);
    context->SetTextureStageState(1, SfxWarpCtx::kStageWrapV, SfxWarpCtx::kAddressClampToEdge);
    return true;
}

bool GFXDevice::DrawSfxDistortionGrid(GFXTexture *texture, GFXVertexBuffer *grid)
{
    if (texture == nullptr || grid == nullptr)
        return false;
    // No indices are passed, so the grid's vertices must themselves list the triangles. The false
    // leaves its coordinates unscaled on the path without programs.
    return DrawSfxThrough(texture, grid, nullptr, false);
}

bool GFXDevice::DrawSfxDistortionMesh(GFXTexture *texture, GFXMesh *mesh)
{
    if (texture == nullptr || mesh == nullptr || mesh->GetSubsetCount() == 0)
        return false;
    // Only the first subset is drawn. It needs a vertex buffer, while a missing index buffer is
    // accepted and drawn as a plain triangle list.
    GFXMeshSubset const *subset = mesh->GetSubsetAt(0);
    if (subset == nullptr || subset->GetVB() == nullptr)
        return false;
    return DrawSfxThrough(texture, subset->GetVB(), subset->GetIB(), true);
}

bool GFXDevice::DrawSfxThrough(GFXTexture *texture, GFXVertexBuffer *vertices, GFXIndexBuffer *indices,
                               bool textureMatrix)
{
    SfxWarpCtx *context = SfxWarpCtx::GetCurrent();
    if (context == nullptr)
        return false;
    bool programs = false;
    if (!SfxSetupPrograms(kSfxWarpOneCoordVP, SfxFragmentProgram(60, texture), true, programs))
        return false;
    bool const texel = SfxUsesTexelAddressing(texture);
    if (programs) {
        SetSfxStandardVertexConstants(texture);
    } else {
        // Without programs the texture stage itself must output the texture. This and the matrix
        // below are undone at the end under the same conditions, so the two blocks must change
        // together.
        context->SetTextureStageState(0, SfxWarpCtx::kStageColorArgument1, SfxWarpCtx::kArgTexture);
        if (textureMatrix && texel) {
            Matrix44 scale;
            // Takes 0 to 1 coordinates to texels: on a 1280 by 720 texture, (0.5, 0.5) becomes
            // (640, 360).
            scale.SetIdentity().Scale(float(texture->GetWidth()), float(texture->GetHeight()), 0.0f);
            context->SetTextureMatrix(0, scale);
            context->SetTextureStageState(0, SfxWarpCtx::kStageTextureMatrix, 1);
        }
    }
    BindSfxTexture(0, texture, false);
    SetupSfxBlendType(kSfxBlendTypeReplace, 1.0f);

    // The run's quad comes back after the draw; the cache of 2D quads keeps
    // it alive meanwhile, the local reference in case it does not.
    GFXVertexBuffer *quad = pVertexSource;
    if (quad != nullptr)
        quad->AddRef();
    if (indices != nullptr)
        SetIndexSource(indices);
    SetVertexSource(vertices);
    // The streams are built from the current vertex source, so this has to follow SetVertexSource,
    // both here and after the quad returns.
    SetupVPU_Streams();
    SetPrimitiveType(kPrimitiveTriangleList);
    DrawPrimitives();
    if (indices != nullptr)
        SetIndexSource(nullptr);
    // The quad is handed back before the local reference is released, so it is still alive when
    // the device takes it.
    SetVertexSource(quad);
    if (quad != nullptr)
        quad->Release();
    // Matrices, fill mode, culling, blending, fog, material and lights.
    SetupRS();
    // The streams read the quad again, for the passes that follow.
    SetupVPU_Streams();

    if (!programs) {
        context->SetTextureStageState(0, SfxWarpCtx::kStageColorArgument1, SfxWarpCtx::kArgPrevious);
        if (textureMatrix && texel) {
            context->SetTextureMatrix(0, Matrix44().SetIdentity());
            context->SetTextureStageState(0, SfxWarpCtx::kStageTextureMatrix, 0);
        }
    }
    return true;
}

bool GFXDevice::DrawSfxHMDWarp(GFXTexture *texture, Vector2 const &lensCenter, Vector2 const &screenCenter,
                               Vector2 const &scaleIn, Vector2 const &scaleOut,
                               Vector4 const &distortionParams)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxWarpOneCoordVP, SfxFragmentProgram(101, texture), false, programs))
        return false;
    // The aspect below is that of one eye: a 1280 by 800 frame gives 320 / 400 = 0.8.
    float const w = float(texture->GetWidth()), h = float(texture->GetHeight());
    // Each eye covers half the width of the frame.
    float const aspect = (0.25f * w) * Math::InvIfNotNull(0.5f * h);
    Vector2 lens = lensCenter, out = scaleOut, in = scaleIn;
    // The corners of this eye's image. A screen centre of (0.25, 0.5) spans 0 to 0.5 across and 0
    // to 1 down, the left half; a centre at 0.75 spans the right half.
    Vector2 low(screenCenter.x - 0.25f, screenCenter.y - 0.5f);
    Vector2 high(screenCenter.x + 0.25f, screenCenter.y + 0.5f);
    if (SfxUsesTexelAddressing(texture)) {
        // Positions and the outgoing scale become texels. The incoming scale is left out because
        // it goes the other way.
        for (Vector2 *v : {&lens, &low, &high, &out}) {
            v->x *= w;
            v->y *= h;
        }
        // Incoming offsets are now in texels, so dividing by the size cancels that: 128 texels of
        // 1280 count as 0.1 again.
        in.x *= Math::InvIfNotNull(w);
        in.y *= Math::InvIfNotNull(h);
    }
    SetSfxStandardVertexConstants(texture);
    SetSfxFragmentConstant(0, distortionParams.x, distortionParams.y, distortionParams.z, distortionParams.w);
    SetSfxFragmentConstant(1, lens.x, lens.y, 0.0f, 0.0f);
    SetSfxFragmentConstant(2, low.x, low.y, 0.0f, 0.00001f);
    SetSfxFragmentConstant(3, high.x, high.y, 0.0f, 0.00001f);
    SetSfxFragmentConstant(4, out.x, out.y * aspect, 0.0f, 0.0f);
    // Dividing by the aspect here and multiplying by it in the outgoing scale cancel out, but in
    // between the radius is measured evenly both ways. On 1280 by 800 with scaleIn (4, 2), 128
    // pixels across give 0.1 * 4 = 0.4, and 128 down give 0.16 * 2 / 0.8 = 0.4, so the warp is
    // round.
    SetSfxFragmentConstant(5, in.x, in.y * Math::InvIfNotNull(aspect), 0.0f, 0.0f);
    return FinishSfxPass(texture, false, kSfxBlendTypeReplace, 1.0f);
}

} // namespace Tovarin::EngineCore
