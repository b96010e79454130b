// Particle drawing: the live particles of an emitter as textured, coloured
// quads in one of the device's two particle buffers, one draw per emitter,
// optionally soft (faded near the scene's depth) or into an offscreen
// buffer.
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceEffectPass.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using ParticlesCtx = GFXDeviceContext;

// Room for 16384 four-vertex quads, or 10922 when a quad takes six vertices; this bounds how many
// particles one DrawParticles call can show.
constexpr uint32_t kParticlesBufferVertices = 65536;
constexpr uint64_t kParticlesProgramVertex = 5;
constexpr uint64_t kParticlesProgramFragment = 65;
constexpr uint64_t kParticlesSoftProgramVertex = 6;
constexpr uint64_t kParticlesSoftProgramFragment = 45;
// The form that reads the depth copy as a rectangle texture.
constexpr uint64_t kParticlesSoftProgramRectangle = 0x10000;
// From this opacity upwards the colours are used as they are, which saves the alpha scaling per
// particle.
constexpr float kParticlesOpaque = 0.999999f;
constexpr float kParticlesTwoPi = 6.28318530718f;
constexpr float kParticlesMinSoftness = 0.001f;
// Near and far distances that would divide by zero in the depth constants.
constexpr float kParticlesMinClip = 0.0001f;

// Where the components of a locked particle buffer lie.
struct ParticlesLayout
{
    unsigned char *pBase;
    uint32_t iStride;
    int iPosition, iColor, iTexCoord;

    // Writes position and colour by byte offset, since their order differs between the normal and
    // reversed formats. There is no range check: the vertex must lie inside the locked range.
    void Corner(uint32_t vertex, Vector3 const &p, uint32_t packed) const
    {
        unsigned char *out = pBase + size_t(vertex) * iStride;
        float const xyz[3] = {p.x, p.y, p.z};
        std::memcpy(out + iPosition, xyz, sizeof(xyz));
        std::memcpy(out + iColor, &packed, sizeof(packed));
    }
    // Called for sheets alone; plain particle quads keep the coordinates written when their buffer
    // was initialised.
    void TexCoord(uint32_t vertex, float u, float v) const
    {
        float const uv[2] = {u, v};
        std::memcpy(pBase + size_t(vertex) * iStride + iTexCoord, uv, sizeof(uv));
    }
};

} // namespace

// Sets the states and programs that the following DrawParticles calls share, up to
// DrawParticlesEnd. A depth texture selects the soft path; otherwise a plain program or
// fixed-function stages are used. False means that there is no context or that a program could not
// be set up.
bool GFXDevice::DrawParticlesBegin(GFXTexture *depthTexture, float nearClip, float farClip, bool offscreen)
{
    using Ctx = ParticlesCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return false;
    context->ResetStates();
    SetIndexSource(nullptr);
    SetTangentSource(nullptr);
    SetupViewport(1.0f, nullptr);
    SetupRS();

    GFXDeviceSetEffectPassStates(*context, Ctx::kShadeFlat);
    // The offscreen pass runs without a depth test, and DrawParticles leaves it that way. Depth
    // writes are off in both cases, so particles do not hide one another.
    context->SetState(Ctx::kStateDepthTest, offscreen ? 0u : 1u);
    context->SetState(Ctx::kStateDepthWrite, 0);
    context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
    context->SetState(Ctx::kStateBlending, bBlending ? 1u : 0u);

    bSoftParticlesPass = false;
    // Set only once the programs are bound, so a failed Begin leaves no
    // offscreen pass behind.
    bOffscreenParticlesPass = false;

    if (depthTexture != nullptr) {
        // The depth copy is read by texel when it is a rectangle texture.
        bool const rectangle =
            (depthTexture->GetShapeFlags() & Ctx::kTextureKindRectangle) != 0 ||
            (!GFXTexture::IsPowerOfTwoSize(depthTexture->GetWidth(), depthTexture->GetHeight()) &&
             !oCaps.npotTextures);
        // The rectangle form is also taken for a size that is not a power of two when the device
        // lacks support for such textures, as with a 1280 x 720 depth copy.
        if (!SetupSpecialLinkedProgram(kParticlesSoftProgramVertex,
                                       kParticlesSoftProgramFragment |
                                           (rectangle ? kParticlesSoftProgramRectangle : 0)))
            return false;
        BindStageTexture(1, depthTexture);
        // Nearest filtering, because a mix of neighbouring depths would belong to no surface in
        // the scene.
        SetStageWrapAndFilters(1, Ctx::kAddressClampToEdge, Ctx::kMinNearest, Ctx::kMagNearest);
        // A near and far distance of 0 become 0.0001 and 0.0002, so the divisions below have
        // something to divide by.
        float const n = std::max(nearClip, kParticlesMinClip);
        float const f = std::max(farClip, n + kParticlesMinClip);
        // The first two values turn a depth d into a reciprocal distance, x + y * d, running from
        // 1 / n at d = 0 to 1 / f at d = 1. With n = 1 and f = 100 they are 1 and -0.99, and d = 1
        // gives 0.01.
        context->SetFragmentProgramConstant(0, 5, 1.0f / n, -(f - n) / (f * n), 1.0f / (f - n), 0.0f);
        context->SetFragmentProgramConstant(1, 6, float(depthTexture->GetWidth()),
                                            float(depthTexture->GetHeight()), 0.0f, 0.0f);
        // Centre of the viewport, with its half size in the next constant: a 1280 x 720 viewport
        // at the origin gives 640, 360 for both.
        context->SetFragmentProgramConstant(2, 7, aViewport[0] + aViewport[2] * 0.5f,
                                            aViewport[1] + aViewport[3] * 0.5f, 0.0f, 0.0f);
        context->SetFragmentProgramConstant(3, 8, aViewport[2] * 0.5f, aViewport[3] * 0.5f, 1.0f, 1.0f);
        if (eDriver == kDriverDirect3D9 || eDriver == kDriverDirect3D11) {
            Matrix44 inverse;
            inverse.SetInverse(oProjection);
            // Rows of the transposed inverse are the inverse's columns,
            // stored together (element (r, c) at m[4c + r]).
            context->SetFragmentProgramConstant(5, 10, inverse.m[8], inverse.m[9], inverse.m[10],
                                                inverse.m[11]);
            context->SetFragmentProgramConstant(6, 11, inverse.m[12], inverse.m[13], inverse.m[14],
                                                inverse.m[15]);
        }
        // Makes DrawParticles send the softness in constant 4, which is left out above because it
        // can differ from one emitter to the next.
        bSoftParticlesPass = true;
    } else if (!oCaps.fixedFunction) {
        if (!SetupSpecialLinkedProgram(kParticlesProgramVertex, kParticlesProgramFragment))
            return false;
    } else {
        // Without programs the fixed stages multiply the texture by the vertex colour, through
        // combiners where the device has them.
        context->ClearBoundPrograms();
        if (oCaps.textureEnvCombine) {
            SetCombinerStage(0, Ctx::kOpModulate, Ctx::kArgTexture, Ctx::kArgVertexColor, 0, Ctx::kOpModulate,
                             Ctx::kArgTexture, Ctx::kArgVertexColor, 0);
            ClearTextureStagesFrom(1);
        } else {
            context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpModulate);
        }
    }

    SetStageWrapAndFilters(0, Ctx::kAddressClampToEdge, Ctx::kMinLinearMipNearest, Ctx::kMagLinear);
    context->SetTextureStageState(0, Ctx::kStageTextureMatrix, 0);
    context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenNone);
    // Both buffers are opened because each emitter chooses between them by whether it uses a
    // sheet; DrawParticlesEnd closes both.
    SetDynamicBufferPass(kDynamicBufferParticle, true);
    SetDynamicBufferPass(kDynamicBufferParticleSheet, true);
    bOffscreenParticlesPass = offscreen;
    return true;
}

// Expands each particle into a quad around its position, writes the quads into a locked range of
// the dynamic buffer and draws that range. It needs a successful DrawParticlesBegin first. Having
// nothing to draw, no context or no lock counts as success; false is returned just when a particle
// buffer cannot be provided.
bool GFXDevice::DrawParticles(GFXParticle const *particles, uint32_t count, GFXTexture *texture,
                              bool depthTest, bool additive, bool objectSpace, float opacity,
                              bool useCustomAxis, Vector3 const &customAxis, bool rotations,
                              bool velocityOriented, bool velocityScaled, float maxVelocityScale,
                              float softness, uint8_t sheetColumns, uint8_t sheetRows, float sheetFrequency,
                              bool sheetUsesLifeTime, float aspectRatio)
{
    using Ctx = ParticlesCtx;
    if (particles == nullptr || count == 0)
        return true;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return true;

    // A sheet of one cell (or of no column or no row) is no sheet.
    bool const sheet = uint32_t(sheetColumns) + sheetRows > 2 && sheetColumns >= 1 && sheetRows >= 1;
    if (sheet && !CheckParticleSheetBuffer(kParticlesBufferVertices))
        return false;
    if (!CheckParticleBuffer(kParticlesBufferVertices))
        return false;
    DynamicBuffer const kind = sheet ? kDynamicBufferParticleSheet : kDynamicBufferParticle;
    GFXVertexBuffer *target = aDynamicBuffers[kind];

    bool const quads = oCaps.quads != 0;
    uint32_t const perQuad = quads ? 4 : 6;
    // Particles beyond the buffer's capacity are not drawn; the first n in the array are kept.
    uint32_t const n = std::min(count, target->GetVertexCount() / perQuad);
    uint32_t const vertices = n * perQuad;
    // The longer side keeps the full size and the other shrinks: an aspect ratio of 2 gives
    // factors 1 and 0.5, a ratio of 0.5 gives 0.5 and 1.
    float const wf = std::min(aspectRatio, 1.0f);
    float const hf = aspectRatio > 1.0f ? Math::InvIfNotNull(aspectRatio) : 1.0f;

    uint32_t first = 0;
    GFXVertexBuffer *buffer = LockDynamicRange(kind, vertices, first);
    if (buffer == nullptr)
        return true;

    SetVertexSource(buffer);
    SetColorSource(buffer);
    SetupVPU_Streams();
    SetupRS_Matrices();

    bool const dummy = texture == nullptr;
    if (dummy && pDummyTexture == nullptr)
        CreateDummyTexture();
    // The dummy texture has a single level, so it is filtered without mipmaps.
    if (BindStageTexture(0, dummy ? pDummyTexture : texture))
        context->SetTextureStageState(0, Ctx::kStageMinFilter,
                                      dummy ? Ctx::kMinLinear : Ctx::kMinLinearMipNearest);

    context->SetState(Ctx::kStateBlendDestinationColor,
                      additive ? Ctx::kBlendOne : Ctx::kBlendOneMinusSourceAlpha);
    bool const separateAlpha = bOffscreenParticlesPass && !additive;
    if (separateAlpha) {
        // The offscreen buffer's alpha keeps what stays see-through for the
        // composite.
        context->SetState(Ctx::kStateSeparateAlphaBlending, 1);
        // Each particle multiplies the stored alpha by one minus its own: starting from 1, two
        // half-opaque layers leave 0.25.
        context->SetState(Ctx::kStateBlendSourceAlpha, Ctx::kBlendZero);
        context->SetState(Ctx::kStateBlendDestinationAlpha, Ctx::kBlendOneMinusSourceAlpha);
    }
    // Offscreen and soft passes keep the depth test chosen in DrawParticlesBegin, so the argument
    // has no effect there.
    if (!bOffscreenParticlesPass && !bSoftParticlesPass)
        context->SetState(Ctx::kStateDepthTest, depthTest ? 1u : 0u);

    Vector3 a, b, c;
    if (useCustomAxis) {
        // Close to the y axis the cross product below would shrink towards zero and give no usable
        // direction, so a fixed frame is taken instead. The test expects an axis of unit length.
        if (std::fabs(customAxis.y) > 0.99f) {
            a = Vector3(0.0f, 0.0f, 1.0f);
            b = Vector3(1.0f, 0.0f, 0.0f);
            c = Vector3(0.0f, 1.0f, 0.0f);
        } else {
            // Builds two directions perpendicular to the axis: for (0, 0, 1), a is (1, 0, 0) and b
            // is (0, 1, 0).
            a = -customAxis.CrossProduct(Vector3(0.0f, 1.0f, 0.0f)).Normalized();
            b = customAxis.CrossProduct(a);
            c = customAxis;
        }
    } else {
        a = aCameraAxes[0];
        b = aCameraAxes[1];
        c = aCameraAxes[2];
    }
    // Object-space positions still pass through the model matrix, so the axes are moved into that
    // space first and come out pointing as intended.
    if (objectSpace) {
        a = oModelInverse.TransformVector33(a);
        b = oModelInverse.TransformVector33(b);
        c = oModelInverse.TransformVector33(c);
    }

    // Fixed-point storage is not written: nothing is drawn.
    uint32_t const written = buffer->UseFixedPointValues() ? 0 : vertices;
    if (written > 0) {
        // The offsets are read from the buffer itself, because its format depends on the device.
        ParticlesLayout const out{buffer->GetLockedData(0), buffer->GetVertexSize(),
                                  buffer->GetPositionOffset(), buffer->GetColorOffset(),
                                  buffer->GetTexCoordOffset(0)};
        bool const bgra = oCaps.bgraVertexColors != 0;
        bool const scaleAlpha = opacity < kParticlesOpaque;
        // Rotation wins over velocity orientation when both are asked for.
        enum
        {
            kModeRotated,
            kModeVelocity,
            kModePlain
        } const mode = rotations ? kModeRotated : (velocityOriented ? kModeVelocity : kModePlain);
        Vector3 const plainR = a * wf, plainU = b * hf;
        uint32_t const frames = uint32_t(sheetColumns) * sheetRows;
        float const rate = float(frames) * sheetFrequency;
        for (uint32_t i = 0; i < n; ++i) {
            GFXParticle const &particle = particles[i];
            Vector3 const &p = particle.vPosition;
            float const s = particle.fSize;
            Vector3 r, u;
            switch (mode) {
            case kModeRotated: {
                // An angle of 65535 is a full turn, so 16384 is about a quarter.
                float const angle = float(particle.iAngle) * kParticlesTwoPi / 65535.0f;
                r = a.RotateAroundVector(c, angle) * (s * wf);
                u = b.RotateAroundVector(c, angle) * (s * hf);
                break;
            }
            case kModeVelocity: {
                float const speed = particle.vVelocity.Length();
                Vector3 const d = velocityScaled ? particle.vVelocity * Math::InvIfNotNull(speed)
                                                 : particle.vVelocity.Normalized();
                // The quad's width follows the direction of motion and, if scaled, its speed up to
                // the limit: with a limit of 2, speed 3 doubles the width and speed 0.5 halves it.
                // At speed 0 a scaled quad has no width.
                r = d * (s * wf);
                if (velocityScaled)
                    r = r * std::min(speed, maxVelocityScale);
                // The height is perpendicular to both c and the motion, so it shrinks to nothing
                // as a particle moves straight along c.
                u = c.CrossProduct(d) * (s * hf);
                break;
            }
            case kModePlain:
                r = plainR * s;
                u = plainU * s;
                break;
            }
            GFXColor color = particle.oColor;
            if (scaleAlpha)
                color.ScaleAF(opacity);
            uint32_t const packed = bgra ? color.GetA8R8G8B8() : color.GetA8B8G8R8();
            uint32_t const v0 = i * perQuad;
            // r and u are half extents, so a quad's longer side measures twice the particle size
            // when the axes have unit length.
            Vector3 const c0 = p - r - u, c2 = p + r + u;
            out.Corner(v0, c0, packed);
            out.Corner(v0 + 1, p + r - u, packed);
            out.Corner(v0 + 2, c2, packed);
            out.Corner(v0 + 3, p - r + u, packed);
            if (!quads) {
                out.Corner(v0 + 4, c0, packed);
                out.Corner(v0 + 5, c2, packed);
            }
            if (sheet) {
                // The frame advances with age, or with the fraction of life spent. A 4 x 2 sheet
                // at frequency 1 has rate 8; age 500 of life 1000 gives frame 4, which is column
                // 0, row 1. A life of 0 shows frame 0.
                float t = rate * particle.fAge;
                if (sheetUsesLifeTime)
                    t = particle.iLife != 0 ? t / float(particle.iLife) : 0.0f;
                // The remainder makes the animation start over after the last frame.
                uint32_t const frame = uint32_t(t) % frames;
                uint32_t const column = frame % sheetColumns;
                uint32_t const row = frame / sheetColumns;
                // Divided, not multiplied by a reciprocal, so frame edges of
                // any sheet size land exactly on column / columns.
                float const uLeft = float(column) / float(sheetColumns),
                            uRight = float(column + 1) / float(sheetColumns);
                // Rows are counted from the top while v grows upwards: of two rows, row 0 covers
                // 0.5 to 1 and row 1 covers 0 to 0.5.
                float const vLow = float(sheetRows - row - 1) / float(sheetRows),
                            vHigh = float(sheetRows - row) / float(sheetRows);
                out.TexCoord(v0, uLeft, vLow);
                out.TexCoord(v0 + 1, uRight, vLow);
                out.TexCoord(v0 + 2, uRight, vHigh);
                out.TexCoord(v0 + 3, uLeft, vHigh);
                if (!quads) {
                    out.TexCoord(v0 + 4, uLeft, vLow);
                    out.TexCoord(v0 + 5, uRight, vHigh);
                }
            }
        }
    }
    buffer->Unlock();

    // Sent as a reciprocal; the lower bound on softness limits it to 1000.
    if (bSoftParticlesPass)
        context->SetFragmentProgramConstant(4, 9, 1.0f / std::max(softness, kParticlesMinSoftness), 1.0f,
                                            1.0f, 1.0f);
    if (written > 0) {
        // Limits the draw to the vertices just written, the end being one past the last.
        aDynamicRangeStart[kind] = first;
        aDynamicRangeEnd[kind] = first + written;
        SetPrimitiveType(quads ? kPrimitiveQuadList : kPrimitiveTriangleList);
        DrawPrimitives();
    }
    // Switched off again so that an additive emitter drawn next does not inherit the separate
    // alpha factors.
    if (separateAlpha)
        context->SetState(Ctx::kStateSeparateAlphaBlending, 0);
    return true;
}

// Closes what DrawParticlesBegin opened: the vertex sources are detached, both buffer passes end
// and the flags are cleared, so later drawing does not take itself for a soft or offscreen pass.
bool GFXDevice::DrawParticlesEnd()
{
    SetVertexSource(nullptr);
    SetColorSource(nullptr);
    SetDynamicBufferPass(kDynamicBufferParticle, false);
    SetDynamicBufferPass(kDynamicBufferParticleSheet, false);
    bSoftParticlesPass = false;
    bOffscreenParticlesPass = false;
    return true;
}

} // namespace Tovarin::EngineCore
