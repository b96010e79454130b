// Ocean surface drawing: one subset of the ocean mesh drawn with the ocean
// programs, its colour mixing a planar reflection, a refraction, scrolling
// normal and foam maps by a Fresnel term, faded into the shore by the scene
// depth when a depth texture is given, with height and distance fog.
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

using OceanCtx = GFXDeviceContext;

// Keys into the device's tables of special programs. One vertex and one fragment key are chosen
// per draw, and the two together also make the key of the linked program.
constexpr uint64_t kOceanProgramVertex = 3;
constexpr uint64_t kOceanProgramVertexDepth = 4;
constexpr uint64_t kOceanProgramFragment = 38;
constexpr uint64_t kOceanProgramFragmentDepth = 39;
constexpr uint64_t kOceanProgramFragmentTinted = 56;
constexpr uint32_t kOceanMaxAnisotropy = 16;
// An attenuation at or below the minimum is not divided by; the fixed large factor is sent in
// place of its reciprocal.
constexpr float kOceanMinAttenuation = 0.000001f;
constexpr float kOceanNoAttenuation = 9999.0f;
constexpr float kOceanMinWaveFactor = 0.001f;
// Sent where the negated fog start would go: a start of 50 is sent as -50, and no fog looks like a
// start 99999 units away.
constexpr float kOceanNoDistanceFog = -99999.0f;
// Densities are handed to the programs for base-2 exponentials.
constexpr float kOceanLog2E = 1.442695f;

// The four rows of a matrix, as program constants or planes.
Vector4 OceanRow(Matrix44 const &m, int r) { return Vector4(m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]); }

} // namespace

// Draws with the matrices, vertex streams and fog settings already held by the device, so those
// must be set before the call. It sets the pass states, binds the textures, then uses either a
// program pair with its constants or a fixed-function stage, and both ways end in the same draw.
// Any of the textures may be null. The result is true on each path, also without a current
// context, so it does not tell whether something was drawn.
bool GFXDevice::DrawOcean(GFXTexture *depthTexture, float depthAttenuation, float nearClip, float farClip,
                          bool framebufferRefraction, GFXColor const &underwaterFogColor,
                          float underwaterFogDensity, GFXColor const &reflectionColor,
                          GFXTexture *reflectionTexture, GFXTexture *refractionTexture, GFXTexture *normalMap,
                          Vector2 const &normalMapScroll, float normalMapTiling, GFXTexture *foamMap,
                          Vector2 const &foamMapScroll, float foamMapTiling, float wavesAmplitude,
                          float reflectionNoiseScale, float refractionNoiseScale, float fresnelPower,
                          float fresnelBias, float fullReflectionDistance, bool wireframe)
{
    using Ctx = OceanCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;

    // 1. States of the pass.
    context->ResetStates();
    // These members keep their values from draw to draw, so they are rewritten before the setup
    // calls that follow; a depth bias or inverted culling left by an earlier draw would otherwise
    // carry over.
    fDrawDepthBias = 0.0f;
    bDrawWireframe = wireframe;
    bDrawInvertCulling = false;
    SetupViewport(1.0f, nullptr);
    SetupRS();
    SetupVPU_Streams();

    // 2. The depth program writes the water thickness as alpha.
    bool const depth = depthTexture != nullptr;
    // Without a depth texture there is no thickness to fade by, so the water is drawn opaque. The
    // blend factors below are set regardless, as they have no effect while blending is off. With
    // it on, an alpha of 0.25 gives a quarter water and three quarters of what lies behind.
    context->SetState(Ctx::kStateBlending, depth ? 1u : 0u);
    context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
    context->SetState(Ctx::kStateBlendDestinationColor, Ctx::kBlendOneMinusSourceAlpha);
    context->SetState(Ctx::kStateAlphaTest, 0);
    context->SetState(Ctx::kStateDepthTest, 1);
    context->SetState(Ctx::kStateDepthWrite, 1);
    context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
    // Culling is off, so the surface also shows from below.
    context->SetState(Ctx::kStateCulling, 0);

    // 3. Textures on consecutive stages. The programs sample fixed units,
    // so a missing normal or foam map is replaced by the dummy texture
    // rather than letting the later maps move down a stage.
    if ((normalMap == nullptr || foamMap == nullptr) && pDummyTexture == nullptr)
        CreateDummyTexture();
    // Uses what the device offers, but no more than 16: a device maximum of 8 gives 8, one of 32
    // gives 16.
    uint32_t const anisotropy = std::min(oCaps.maxAnisotropy, kOceanMaxAnisotropy);
    // With all textures given, depth takes stage 0, normal 1, foam 2, reflection 3 and refraction
    // 4. Without depth the rest begin at 0, which goes with the change of programs in step 4.
    uint32_t stage = 0;
    // Captures the stage counter by reference and moves it on after a successful bind, so the
    // order of the calls below decides the units. Reordering them would feed the programs the
    // wrong maps.
    auto const bind = [&](GFXTexture const *texture, uint32_t wrap, uint32_t minFilter, uint32_t magFilter,
                          uint32_t maxAnisotropy) {
        if (!BindStageTexture(stage, texture))
            return;
        SetStageWrapAndFilters(stage, wrap, minFilter, magFilter);
        context->SetTextureStageState(stage, Ctx::kStageMaxAnisotropy, maxAnisotropy);
        ++stage;
    };
    // Depth values must not be blended: filtering across an edge would yield a depth that belongs
    // to neither surface, hence nearest sampling and clamping.
    if (depth)
        bind(depthTexture, Ctx::kAddressClampToEdge, Ctx::kMinNearest, Ctx::kMagNearest, 1);
    // Mip filtering is asked for just when the texture has mip levels; OpenGL treats a texture
    // without them as incomplete under such a filter. The null test covers a dummy texture that
    // could not be created.
    auto const scrolled = [](GFXTexture const *texture) {
        return texture != nullptr && texture->HasMipMaps() ? Ctx::kMinLinearMipLinear : Ctx::kMinLinear;
    };
    GFXTexture const *normal = normalMap != nullptr ? normalMap : pDummyTexture;
    bind(normal, Ctx::kAddressRepeat, scrolled(normal), Ctx::kMagLinear, anisotropy);
    GFXTexture const *foam = foamMap != nullptr ? foamMap : pDummyTexture;
    bind(foam, Ctx::kAddressRepeat, scrolled(foam), Ctx::kMagLinear, 1);
    // Mirrored addressing lets coordinates pushed past the edge by the wave noise read nearby
    // content, where plain repeat would bring in the opposite side of the picture.
    if (reflectionTexture != nullptr)
        bind(reflectionTexture, Ctx::kAddressMirroredRepeat, Ctx::kMinLinear, Ctx::kMagLinear, anisotropy);
    if (refractionTexture != nullptr) {
        // Repeating modes are not available for other sizes on all hardware, so those are clamped:
        // 1024x512 is mirrored, 1280x720 is clamped.
        bool const pow2 =
            GFXTexture::IsPowerOfTwoSize(refractionTexture->GetWidth(), refractionTexture->GetHeight());
        bind(refractionTexture, pow2 ? Ctx::kAddressMirroredRepeat : Ctx::kAddressClampToEdge,
             Ctx::kMinLinear, Ctx::kMagLinear, anisotropy);
    }

    // 4. Programs for the textures given.
    uint64_t const vertexId = depth ? kOceanProgramVertexDepth : kOceanProgramVertex;
    // The refraction flag counts just when there is a depth texture: without depth the program is
    // 38 whatever the flag, with depth it is 56 when the flag is set and 39 when not.
    uint64_t const fragmentId = !depth                  ? kOceanProgramFragment
                                : framebufferRefraction ? kOceanProgramFragmentTinted
                                                        : kOceanProgramFragmentDepth;

    // Both stay null when programs are switched off, which leads to the fixed-function form. The
    // pair is used just when both are found.
    VertexProgram const *vp = nullptr;
    FragmentProgram const *fp = nullptr;
    if (bUseVertexPrograms && bUseFragmentPrograms) {
        // Programs are built on first use: look up, create if missing, then look up again, since
        // creation reports success and the table holds the result. The fragment program goes the
        // same way.
        vp = hSpecialVertexPrograms.Get(vertexId);
        if (vp == nullptr && CreateSpecialVertexProgram(vertexId, nullptr))
            vp = hSpecialVertexPrograms.Get(vertexId);
        fp = hSpecialFragmentPrograms.Get(fragmentId);
        if (fp == nullptr && CreateSpecialFragmentProgram(fragmentId, nullptr))
            fp = hSpecialFragmentPrograms.Get(fragmentId);
        // A program that failed to build once stays failed: draw with the
        // fixed-function form rather than bind half a pair.
        if (vp != nullptr && !IsProgramHandleLive(vp->iHandle))
            vp = nullptr;
        if (fp != nullptr && !IsProgramHandleLive(fp->iHandle))
            fp = nullptr;
    }

    if (vp != nullptr && fp != nullptr) {
        // 5. The programs and their constants.
        uint128 const pair = GetLinkedProgramID(vertexId, fragmentId);
        LinkedProgram const *linked = nullptr;
        // Stays false on devices that do not use linked programs, where a null linked pointer is
        // normal.
        bool linkFailed = false;
        if (oCaps.linkedPrograms) {
            linked = hSpecialLinkedPrograms.Get(pair);
            if (linked == nullptr && CreateSpecialLinkedProgram(pair))
                linked = hSpecialLinkedPrograms.Get(pair);
            linkFailed = linked == nullptr || !IsProgramHandleLive(linked->iHandle);
        }
        if (!linkFailed) {
            context->SetBoundVertexProgram(vp->iHandle, vp->pCode, vp->iCodeLength);

            // Clip coordinates to texture coordinates, flipped vertically
            // for the reflection, then into the tile drawn.
            Matrix44 tile, flipped, straight;
            // Scales and shifts the coordinates into the part of the picture being drawn. A scale
            // of 1 with offset 0 changes nothing; a scale of 0.5 with offset 0.5 maps 0..1 to
            // 0.5..1.
            tile.Set(vTileScale.x, 0, 0, vTileOffset.x, 0, vTileScale.y, 0, vTileOffset.y, 0, 0, 1, 0, 0, 0,
                     0, 1);
            // After the division by w, x from -1..1 becomes 0..1, as 0.5 * x + 0.5. For y the sign
            // is turned: y = 1 gives 0 and y = -1 gives 1, while the straight matrix gives 1 and
            // 0.
            flipped.Set(0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
            straight.Set(0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
            // The rightmost matrix is applied first: model, view, projection, then the mapping to
            // texture coordinates, then the tile.
            Matrix44 const pvm = oProjection * oView * oModel;
            Matrix44 const reflection = tile * flipped * pvm;
            Matrix44 const refraction = tile * straight * pvm;
            Matrix44 planes;
            // Each generated coordinate is a dot product with one matrix row. Storage is by
            // column, so the transpose puts the four values of a row side by side.
            context->SetTexGenPlanes(0, planes.SetTransposed(reflection));
            context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenEyeLinear);
            context->SetTexGenPlanes(1, planes.SetTransposed(refraction));
            context->SetTextureStageState(1, Ctx::kStageTexCoordGeneration, Ctx::kTexGenEyeLinear);
            // The same rows as vertex constants: reflection in slots 0 to 3 with numbers 12, 16,
            // 20, 24, and refraction in slots 4 to 7 with 13, 17, 21, 25.
            for (int r = 0; r < 4; ++r) {
                Vector4 const a = OceanRow(reflection, r), b = OceanRow(refraction, r);
                context->SetVertexProgramConstant(uint32_t(r), uint8_t(12 + 4 * r), a.x, a.y, a.z, a.w);
                context->SetVertexProgramConstant(uint32_t(4 + r), uint8_t(13 + 4 * r), b.x, b.y, b.z, b.w);
            }
            // The inverse of half the amplitude, kept at 0.001 or more: an amplitude of 4 gives 1
            // / 2 = 0.5, and 5000 would give 0.0004 and is raised to 0.001.
            float const waves = std::max(Math::InvIfNotNull(wavesAmplitude * 0.5f), kOceanMinWaveFactor);
            // Elements 12 to 14 of a column-stored matrix are its translation, here the ocean's
            // position in the world.
            context->SetVertexProgramConstant(8, 64, oModel.m[12], oModel.m[13], oModel.m[14], waves);
            context->SetVertexProgramConstant(9, 65, normalMapTiling, foamMapTiling, 0.0f, 1.0f);
            // A pattern read at coordinates minus the scroll appears moved by plus the scroll,
            // hence the signs here and for the foam.
            context->SetVertexProgramConstant(10, 66, -normalMapScroll.x, -normalMapScroll.y, 0.0f, 0.0f);
            context->SetVertexProgramConstant(11, 67, -foamMapScroll.x, -foamMapScroll.y, 0.0f, 0.0f);
            // Fog is switched by values, not by other programs: a height density of 0 or a far-off
            // start takes it out.
            context->SetVertexProgramConstant(
                12, 68, fHeightFogLevel, bHeightFog ? fHeightFogDensityFactor : 0.0f,
                bDistanceFog ? -fDistanceFogStart : kOceanNoDistanceFog, bModulatedFog ? 1.0f : 0.0f);

            context->SetFragmentProgramConstant(0, 5, vCameraPosition.x, vCameraPosition.y, vCameraPosition.z,
                                                1.0f);
            context->SetFragmentProgramConstant(1, 6, reflectionColor.GetRF(), reflectionColor.GetGF(),
                                                reflectionColor.GetBF(), 1.0f - reflectionColor.GetAF());
            context->SetFragmentProgramConstant(2, 7, fresnelPower, fresnelBias, fullReflectionDistance,
                                                1.0f);
            context->SetFragmentProgramConstant(
                3, 8, reflectionNoiseScale,
                framebufferRefraction ? refractionNoiseScale * 2.0f : refractionNoiseScale, 0.0f, 1.0f);
            Vector4 const depthRange = ComputeDepthRangeTerms(nearClip, farClip);
            context->SetFragmentProgramConstant(
                4, 9, depthRange.x, depthRange.y, depthRange.z,
                depthAttenuation > kOceanMinAttenuation ? 1.0f / depthAttenuation : kOceanNoAttenuation);
            if (depth) {
                // The viewport in the depth texture's coordinates: texels
                // for a texture read by texel (a rectangle texture, or a
                // size the device cannot address by fraction), else
                // fractions.
                bool const byTexel =
                    (depthTexture->GetShapeFlags() & Ctx::kTextureKindRectangle) != 0 ||
                    (!GFXTexture::IsPowerOfTwoSize(depthTexture->GetWidth(), depthTexture->GetHeight()) &&
                     !oCaps.npotTextures);
                // By texel, a 1280x720 texture gives factors of 1280 and 720; by fraction both are
                // 1 and the viewport passes through unscaled.
                float const sx = byTexel ? float(depthTexture->GetWidth()) : 1.0f;
                float const sy = byTexel ? float(depthTexture->GetHeight()) : 1.0f;
                // Sent as centre and half size, so a position in -1..1 times the half size plus
                // the centre lands in the depth texture. A full viewport gives centre 0.5 and half
                // size 0.5, or 640 and 360 for each in texels at 1280x720.
                GFXViewport const v = GetRenderTargetViewport(pCurrentRenderTarget);
                context->SetFragmentProgramConstant(5, 10, (v.fX + v.fWidth * 0.5f) * sx,
                                                    (v.fY + v.fHeight * 0.5f) * sy, 0.0f, 0.0f);
                context->SetFragmentProgramConstant(6, 11, v.fWidth * 0.5f * sx, v.fHeight * 0.5f * sy, 1.0f,
                                                    1.0f);
            }
            if (framebufferRefraction)
                context->SetFragmentProgramConstant(7, 12, underwaterFogColor.GetRF(),
                                                    underwaterFogColor.GetGF(), underwaterFogColor.GetBF(),
                                                    underwaterFogDensity * kOceanLog2E);
            // Without a material that uses fog the density is 0, and 2 to the power 0 is 1, so
            // nothing fades. Otherwise the factor turns base e into base 2: a density of 0.02
            // becomes about 0.0289, and over 50 units both forms give about 0.37.
            bool const fog = pMaterial != nullptr && pMaterial->UseFog();
            context->SetFragmentProgramConstant(8, 13, oFogColor.GetRF(), oFogColor.GetGF(),
                                                oFogColor.GetBF(), fog ? aFogDensity[0] * kOceanLog2E : 0.0f);
            if (depth && (eDriver == kDriverDirect3D9 || eDriver == kDriverDirect3D11)) {
                Matrix44 inverse;
                inverse.SetInverse(oProjection);
                // Rows of the transposed inverse are the inverse's columns.
                context->SetFragmentProgramConstant(9, 14, inverse.m[8], inverse.m[9], inverse.m[10],
                                                    inverse.m[11]);
                // For a point (x, y, z, 1) the third column is what z multiplies and this fourth
                // one is the constant part.
                context->SetFragmentProgramConstant(10, 15, inverse.m[12], inverse.m[13], inverse.m[14],
                                                    inverse.m[15]);
            }

            context->SetBoundFragmentProgram(fp->iHandle, fp->iWord);
            // The pointer cannot be null here: with linked programs in use, a missing one has set
            // linkFailed and this block is not entered.
            if (oCaps.linkedPrograms)
                SetCurrentLinkedProgramState(context, linked->iHandle, linked->iParameterCount,
                                             linked->aTable0, linked->aTable1, linked->aTable2);
        }
    } else {
        // 6. Fixed-function form: stage 0 projected on the screen, flipped
        // vertically, mixed with the vertex colour.
        context->ClearBoundPrograms();
        TextureMappingModifier screen;
        screen.iTexGenKind = 5;
        // Scale -1 and offset 1 turn v into 1 - v: 0 becomes 1 and 0.25 becomes 0.75.
        Vector2 const offset(0.0f, 1.0f), scale(1.0f, -1.0f);
        Vector3 const rotation(0.0f, 0.0f, 0.0f);
        SetupTextureMappingModifier(&screen, &offset, &scale, &rotation, 0);
        // The vertex color is both the second color and the mixing weight, and alpha comes from it
        // alone.
        SetCombinerStage(0, Ctx::kOpInterpolate, Ctx::kArgTexture, Ctx::kArgVertexColor, Ctx::kArgVertexColor,
                         Ctx::kOpSelectArgument0, Ctx::kArgVertexColor, 0, 0);
    }

    // 7. The bound subset as a triangle list.
    SetPrimitiveType(kPrimitiveTriangleList);
    DrawPrimitives();
    return true;
}

} // namespace Tovarin::EngineCore
