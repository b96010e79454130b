// Grass drawing: one upright, textured, vertex-coloured quad per entity
// anchor, written in world space into the device's grass buffer, its top
// edge swaying in the wind (on the graphics processor with the grass
// vertex program, else on the central processor while it is written).
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXEntityAnchor.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using GrassCtx = GFXDeviceContext;

// Room for 16384 quads of four vertices, or 10922 quads drawn as two triangles of six, with four
// vertices left over.
constexpr uint32_t kGrassBufferVertices = 65536;
constexpr uint64_t kGrassProgramVertex = 0;
constexpr uint64_t kGrassProgramFragment = 44;
// The form that discards the fragments under the alpha reference itself.
constexpr uint64_t kGrassProgramFragmentAlphaTested = 98;

// The unit quad in anchor space: standing on its bottom edge at the
// anchor's origin, one unit wide and one unit high.
Vector3 const kGrassCorners[4] = {Vector3(-0.5f, 0.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f),
                                  Vector3(0.5f, 1.0f, 0.0f), Vector3(-0.5f, 1.0f, 0.0f)};

// Minification and magnification filters of the grass filter modes 0 to 4.
struct GrassFilters
{
    uint32_t iMin, iMag;
};
// Indexed directly by the filter mode, so the bound tested in DrawGrass must follow the number of
// rows here.
constexpr GrassFilters kGrassFilterModes[5] = {
    {GrassCtx::kMinNearestMipNearest, GrassCtx::kMagNearest},
    {GrassCtx::kMinLinearMipNearest, GrassCtx::kMagLinear},
    {GrassCtx::kMinLinearMipLinear, GrassCtx::kMagLinear},
    {GrassCtx::kMinNearest, GrassCtx::kMagNearest},
    {GrassCtx::kMinLinear, GrassCtx::kMagLinear},
};

// Writes position and colour alone; the other bytes of the vertex keep what they held. Copying by
// memcpy puts no alignment demand on the stride or offsets.
void GrassPut(unsigned char *base, uint32_t stride, int position, int color, uint32_t vertex,
              Vector3 const &p, uint32_t packed)
{
    unsigned char *out = base + size_t(vertex) * stride;
    float const xyz[3] = {p.x, p.y, p.z};
    std::memcpy(out + position, xyz, sizeof(xyz));
    std::memcpy(out + color, &packed, sizeof(packed));
}

// The world corners of one anchor's quad, the top ones moved by the sway
// when it is computed here.
void GrassCornersOf(Matrix44 const &transform, float phase, float amplitude, bool sway, Vector3 out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = transform.TransformVector34(kGrassCorners[i]);
    if (!sway)
        return;
    // Only the top corners move; each by one offset on all three axes.
    float const d2 = std::sin(out[2].z + phase) * std::cos(out[2].x + phase) * amplitude;
    float const d3 = std::cos(out[3].z + phase) * std::sin(out[3].x + phase) * amplitude;
    out[2] = out[2] + Vector3(d2, d2, d2);
    out[3] = out[3] + Vector3(d3, d3, d3);
}

} // namespace

// Call once before a run of DrawGrass calls and close the run with DrawGrassEnd. On false no grass
// pass is open: the early returns come before any source is bound, and the late one calls
// DrawGrassEnd itself.
bool GFXDevice::DrawGrassBegin()
{
    using Ctx = GrassCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return false;
    context->ResetStates();
    if (!CheckGrassBuffer(kGrassBufferVertices))
        return false;
    SetIndexSource(nullptr);
    SetVertexSource(aDynamicBuffers[kDynamicBufferGrass]);
    SetColorSource(aDynamicBuffers[kDynamicBufferGrass]);
    SetTangentSource(nullptr);

    SetupViewport(1.0f, nullptr);
    SetupRS();
    SetupVPU_Streams();

    context->SetState(Ctx::kStateFillMode, Ctx::kFillSolid);
    context->SetState(Ctx::kStateDepthTest, 1);
    context->SetState(Ctx::kStateDepthWrite, 1);
    context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
    context->SetState(Ctx::kStateLighting, 0);
    // The alpha function keeps its default (greater).
    context->SetState(Ctx::kStateAlphaTest, 1);
    context->SetState(Ctx::kStateBlending, 1);
    context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
    context->SetState(Ctx::kStateBlendDestinationColor, Ctx::kBlendOneMinusSourceAlpha);
    // The quads are flat cards seen from either side, so back faces have to be drawn too.
    context->SetState(Ctx::kStateCulling, 0);
    // Flat shading loses nothing, since all vertices of a quad get the same colour.
    context->SetState(Ctx::kStateShadeModel, Ctx::kShadeFlat);
    context->SetState(Ctx::kStateNormalize, 0);
    context->SetState(Ctx::kStateDepthBias, 0);

    if (oCaps.fixedFunction) {
        context->ClearBoundPrograms();
        if (oCaps.textureEnvCombine) {
            // The texture is multiplied by the vertex colour in stage 0, and the later stages are
            // cleared so that settings from earlier drawing have no part in the result.
            SetCombinerStage(0, Ctx::kOpModulate, Ctx::kArgTexture, Ctx::kArgVertexColor, 0, Ctx::kOpModulate,
                             Ctx::kArgTexture, Ctx::kArgVertexColor, 0);
            ClearTextureStagesFrom(1);
        }
    } else {
        // Without the alpha test of the render state, the fragment program
        // discards what lies under the reference itself.
        uint64_t const fragment = oCaps.alphaTest ? kGrassProgramFragment : kGrassProgramFragmentAlphaTested;
        if (!SetupSpecialLinkedProgram(kGrassProgramVertex, fragment)) {
            DrawGrassEnd();
            return false;
        }
    }

    // These filters equal mode 1 of the table. They stay in force until a DrawGrass call passes a
    // valid filter mode.
    SetStageWrapAndFilters(0, Ctx::kAddressClampToEdge, Ctx::kMinLinearMipNearest, Ctx::kMagLinear);
    context->SetTextureStageState(0, Ctx::kStageTextureMatrix, 0);
    context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenNone);
    SetDynamicBufferPass(kDynamicBufferGrass, true);
    return true;
}

// Draws count anchors with one texture, splitting them into batches that fit the grass buffer.
// Texture, alpha reference and filters are set on each call, so one pass can draw several kinds of
// grass. An empty list counts as success.
bool GFXDevice::DrawGrass(GFXEntityAnchor const *anchors, uint32_t count, GFXTexture *texture,
                          float alphaReference, float swayAmplitude, float swayFrequency, uint8_t filterMode)
{
    using Ctx = GrassCtx;
    if (anchors == nullptr || count == 0)
        return true;
    Ctx *context = Ctx::GetCurrent();
    GFXVertexBuffer *held = aDynamicBuffers[kDynamicBufferGrass];
    if (context == nullptr || held == nullptr)
        return true;

    // An ordinary 2D texture, or none.
    context->SetTexture(0, texture != nullptr ? texture->GetDeviceHandleArray() : nullptr,
                        Ctx::kTextureKind2D);
    context->SetStateFloat(Ctx::kStateAlphaReference, alphaReference);
    // A mode of 5 or more leaves the current filters alone and keeps the table lookup in range.
    if (filterMode < 5) {
        context->SetTextureStageState(0, Ctx::kStageMinFilter, kGrassFilterModes[filterMode].iMin);
        context->SetTextureStageState(0, Ctx::kStageMagFilter, kGrassFilterModes[filterMode].iMag);
    }

    bool const quads = oCaps.quads != 0;
    uint32_t const perQuad = quads ? 4 : 6;
    // Taken from the buffer's real size. At 65536 vertices and four per quad, 40000 anchors go out
    // as 16384, 16384 and 7232. A buffer too small for one quad must stop here, or the loop below
    // would never advance.
    uint32_t const batch = held->GetVertexCount() / perQuad;
    if (batch == 0)
        return true;
    // The sway angle in radians: 2 seconds at frequency 1.5 give 3.
    float const phase = oTimer.GetElapsed() * swayFrequency;
    bool const sway = swayAmplitude > 0.0f;
    // The sway is applied in one place only, by the vertex program or while writing; doing both
    // would move the top edge twice.
    bool const gpuSway = sway && bUseVertexPrograms;
    bool const cpuSway = sway && !gpuSway;
    bool const bgra = oCaps.bgraVertexColors != 0;

    uint32_t remaining = count;
    while (remaining > 0) {
        uint32_t const n = std::min(remaining, batch);
        uint32_t const vertices = n * perQuad;
        uint32_t first = 0;
        // A failed lock skips this batch only; the counters below still advance, so the loop ends.
        GFXVertexBuffer *buffer = LockDynamicRange(kDynamicBufferGrass, vertices, first);
        if (buffer != nullptr) {
            // Fixed-point storage is not written: nothing is drawn.
            uint32_t const written = buffer->UseFixedPointValues() ? 0 : vertices;
            if (written > 0) {
                unsigned char *base = buffer->GetLockedData(0);
                uint32_t const stride = buffer->GetVertexSize();
                int const position = buffer->GetPositionOffset();
                int const color = buffer->GetColorOffset();
                for (uint32_t i = 0; i < n; ++i) {
                    GFXEntityAnchor const &anchor = anchors[i];
                    Vector3 w[4];
                    GrassCornersOf(anchor.mTransform, phase, swayAmplitude, cpuSway, w);
                    uint32_t const packed = bgra ? anchor.oColor.GetA8R8G8B8() : anchor.oColor.GetA8B8G8R8();
                    // Counted from the start of the locked range, not of the buffer; first enters
                    // only into the draw range below.
                    uint32_t const v0 = i * perQuad;
                    for (uint32_t k = 0; k < 4; ++k)
                        GrassPut(base, stride, position, color, v0 + k, w[k], packed);
                    if (!quads) {
                        // The six vertices form the triangles 0, 1, 2 and 3, 0, 2, which share the
                        // diagonal from corner 0 to corner 2 and wind the same way.
                        GrassPut(base, stride, position, color, v0 + 4, w[0], packed);
                        GrassPut(base, stride, position, color, v0 + 5, w[2], packed);
                    }
                }
            }
            // Runs even if nothing was written, so that each successful lock is released, and
            // comes before the draw that reads the buffer.
            buffer->Unlock();
            if (written > 0) {
                // DrawPrimitives takes no arguments, so the range reaches it through these
                // members. The end is exclusive: 100 quads of four vertices starting at 400 cover
                // 400 to 800.
                aDynamicRangeStart[kDynamicBufferGrass] = first;
                aDynamicRangeEnd[kDynamicBufferGrass] = first + written;
                VertexProgram const *program = nullptr;
                if (gpuSway) {
                    program = hSpecialVertexPrograms.Get(kGrassProgramVertex);
                    // With fixedFunction set, DrawGrassBegin sets up no program, so the vertex
                    // program is created the first time a swaying draw needs it.
                    if (program == nullptr && oCaps.fixedFunction &&
                        CreateSpecialVertexProgram(kGrassProgramVertex, nullptr))
                        program = hSpecialVertexPrograms.Get(kGrassProgramVertex);
                }
                if (program != nullptr) {
                    context->SetVertexProgramConstant(0, 64, phase, swayAmplitude, 0.0f, 1.0f);
                    // Series of the sine and the cosine the program evaluates.
                    context->SetVertexProgramConstant(1, 65, 1.0f, -0.16161616f, 0.0083333f, -0.00019841f);
                    context->SetVertexProgramConstant(2, 66, -0.5f, 0.041666664f, -0.0013888889f,
                                                      0.000024801587f);
                    context->SetBoundVertexProgram(program->iHandle, program->pCode, program->iCodeLength);
                } else {
                    context->SetBoundVertexProgram(0, nullptr, 0);
                }
                SetPrimitiveType(quads ? kPrimitiveQuadList : kPrimitiveTriangleList);
                DrawPrimitives();
            }
        }
        anchors += n;
        remaining -= n;
    }
    return true;
}

// Detaches the grass buffer from the vertex and colour sources and closes the pass. DrawGrassBegin
// also uses it to back out when its program cannot be set up, so it must work before the pass was
// opened.
bool GFXDevice::DrawGrassEnd()
{
    SetVertexSource(nullptr);
    SetColorSource(nullptr);
    SetDynamicBufferPass(kDynamicBufferGrass, false);
    return true;
}

} // namespace Tovarin::EngineCore
