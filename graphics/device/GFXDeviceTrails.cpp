// Trail drawing: the live segments of polygon trails as textured, coloured
// triangle strips in the device's trail buffer, and the ranges the trail,
// particle and other passes write in their dynamic buffers.
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceEffectPass.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using TrailsCtx = GFXDeviceContext;

// Room asked for when trail drawing begins. In a buffer of exactly this size, 1022 live segments
// fit (2 * 1022 + 2 = 2046), while 1023 need 2048 and take the growth path in DrawTrail.
constexpr uint32_t kTrailsBufferVertices = 2048;
constexpr uint64_t kTrailsProgramVertex = 5;
constexpr uint64_t kTrailsProgramFragment = 65;
// Appending after vertices the device may still read.
constexpr auto kTrailsLockNoOverwrite = GFXVertexBuffer::LockOption(2);

// The colour of a segment at life fraction t: start to middle before the
// middle time m, middle to end after it. A middle time of 1 keeps the
// middle colour at the end of life.
GFXColor TrailsSegmentColor(GFXPolygonTrail const &trail, float t)
{
    float const m = trail.GetSegmentMiddleTime();
    // Being below m means m is above 0 for any t from 0 up, so the division holds even for a
    // middle time of 0, which starts directly at the middle colour.
    if (t < m)
        return trail.GetSegmentStartColor() * (1.0f - t / m) + (trail.GetSegmentMiddleColor() * t) / m;
    if (m >= 1.0f)
        return trail.GetSegmentMiddleColor();
    // With m = 0.25 and t = 0.5, g is 0.25 / 0.75 = 1/3: two thirds middle colour, one third end
    // colour.
    float const g = (t - m) / (1.0f - m);
    return trail.GetSegmentMiddleColor() * (1.0f - g) + (trail.GetSegmentEndColor() * (t - m)) / (1.0f - m);
}

// What a trail's vertices share while one instance is written.
struct TrailsWriter
{
    GFXPolygonTrail const *pTrail;
    float fLifeTime;
    float fEndSpacing;
    float fOpacity;
    bool bBGRA;
    // Start of the locked range, not of the whole buffer: vertex 0 here is vertex `first` in
    // DrawTrail.
    unsigned char *pBase;
    uint32_t iStride;
    int iPosition, iColor, iTexCoord;
    // Vertices put so far, counted from the start of the lock; DrawTrail also uses it to record
    // where strips break.
    uint32_t iWritten = 0;

    // Life fraction of a segment: 1 at (or past) the end of its life, and
    // at once for a trail whose segments have no life.
    float LifeFraction(float age) const { return fLifeTime > 0.0f ? std::min(age / fLifeTime, 1.0f) : 1.0f; }
    void Put(Vector3 const &p, uint32_t packed, float u, float v)
    {
        unsigned char *vertex = pBase + size_t(iWritten) * iStride;
        float const xyz[3] = {p.x, p.y, p.z};
        std::memcpy(vertex + iPosition, xyz, sizeof(xyz));
        std::memcpy(vertex + iColor, &packed, sizeof(packed));
        float const uv[2] = {u, v};
        std::memcpy(vertex + iTexCoord, uv, sizeof(uv));
        ++iWritten;
    }
    // The two edge vertices of a segment, moved towards each other as it
    // ages; `alphaByScale` takes the faded alpha as ScaleAF gives it.
    void PutPair(GFXPolygonTrailSegment const &segment, float v, bool alphaByScale)
    {
        float const t = LifeFraction(segment.fAge);
        GFXColor color = TrailsSegmentColor(*pTrail, t);
        if (alphaByScale) {
            color.ScaleAF(fOpacity);
        } else {
            // The low byte is the alpha, so 200 at opacity 0.5 becomes 100. Clamping comes before
            // the cast because an opacity above 1 could exceed what a uint8_t holds.
            float const alpha = float(color.GetR8G8B8A8() & 0xFFu) * fOpacity;
            color.SetA8(uint8_t(alpha <= 0.0f ? 0.0f : (alpha >= 255.0f ? 255.0f : alpha)));
        }
        uint32_t const packed = bBGRA ? color.GetA8R8G8B8() : color.GetA8B8G8R8();
        // Each edge moves by s of the width, leaving 1 - 2s of it. At t = 1 that equals
        // fEndSpacing: 0 closes the trail to a point, 0.5 keeps half the width, 1 never narrows
        // it.
        float const s = 0.5f * t * (1.0f - fEndSpacing);
        Vector3 const &p0 = segment.vPoint0;
        Vector3 const &p1 = segment.vPoint1;
        Put(p0 + (p1 - p0) * s, packed, 0.0f, v);
        Put(p1 + (p0 - p1) * s, packed, 1.0f, v);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Ranges of the dynamic buffers

bool GFXDevice::GetDynamicPassDrawRange(uint32_t &first, uint32_t &count) const
{
    // Finds the range to draw by matching the current vertex source against the buffers whose pass
    // is on. On false, `first` and `count` are left untouched.
    if (iDynamicPassMask == 0 || pVertexSource == nullptr)
        return false;
    for (uint32_t kind = 0; kind < kDynamicBufferCount; ++kind) {
        if (((iDynamicPassMask >> kind) & 1u) != 0 && aDynamicBuffers[kind] == pVertexSource) {
            first = aDynamicRangeStart[kind];
            // Guards the unsigned subtraction: an end at or before the start gives 0 rather than a
            // huge count.
            count = aDynamicRangeEnd[kind] > first ? aDynamicRangeEnd[kind] - first : 0;
            return true;
        }
    }
    return false;
}

GFXVertexBuffer *GFXDevice::LockDynamicRange(DynamicBuffer kind, uint32_t count, uint32_t &first)
{
    // Locks room for `count` vertices behind the last range, or from 0 with the old contents
    // discarded once they no longer fit. The stored range is not moved here; the caller must set
    // it after writing, or the next lock lands on the same vertices.
    GFXVertexBuffer *buffer = aDynamicBuffers[kind];
    if (buffer == nullptr || count == 0 || count > buffer->GetVertexCount())
        return nullptr;
    // The test is strict: with 2048 vertices and an end of 2000, 47 more are appended at 2000, but
    // 48 restart at 0.
    bool const append = aDynamicRangeEnd[kind] + count < buffer->GetVertexCount();
    first = append ? aDynamicRangeEnd[kind] : 0;
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite, first, count,
                      append ? kTrailsLockNoOverwrite : GFXVertexBuffer::kLockOptionDiscard))
        return nullptr;
    return buffer;
}

// ---------------------------------------------------------------------------
// Trails

bool GFXDevice::DrawTrailBegin()
{
    using Ctx = TrailsCtx;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return false;
    context->ResetStates();
    if (!CheckTrailBuffer(kTrailsBufferVertices))
        return false;
    SetIndexSource(nullptr);
    // Positions and colours are interleaved in one buffer, so it serves as both sources.
    // GetDynamicPassDrawRange recognises the trail pass by this vertex source.
    SetVertexSource(aDynamicBuffers[kDynamicBufferTrail]);
    SetColorSource(aDynamicBuffers[kDynamicBufferTrail]);
    SetTangentSource(nullptr);

    SetupViewport(1.0f, nullptr);
    SetupRS();
    SetupVPU_Streams();

    GFXDeviceSetEffectPassStates(*context, Ctx::kShadeSmooth);
    context->SetState(Ctx::kStateDepthTest, 1);
    context->SetState(Ctx::kStateBlending, 1);

    if (!oCaps.fixedFunction) {
        if (!SetupSpecialLinkedProgram(kTrailsProgramVertex, kTrailsProgramFragment)) {
            // The sources are already set at this point, so a failed program setup has to clear
            // them again.
            DrawTrailEnd();
            return false;
        }
    } else {
        context->ClearBoundPrograms();
        if (oCaps.textureEnvCombine) {
            SetCombinerStage(0, Ctx::kOpModulate, Ctx::kArgTexture, Ctx::kArgVertexColor, 0, Ctx::kOpModulate,
                             Ctx::kArgTexture, Ctx::kArgVertexColor, 0);
            ClearTextureStagesFrom(1);
        }
    }

    // U runs from 0 to 1 across the trail, so clamping keeps one edge from filtering in texels of
    // the other; V runs along its length and may repeat.
    context->SetTextureStageState(0, Ctx::kStageWrapU, Ctx::kAddressClampToEdge);
    context->SetTextureStageState(0, Ctx::kStageWrapV, Ctx::kAddressRepeat);
    context->SetTextureStageState(0, Ctx::kStageMinFilter, Ctx::kMinLinear);
    context->SetTextureStageState(0, Ctx::kStageMagFilter, Ctx::kMagLinear);
    context->SetTextureStageState(0, Ctx::kStageTextureMatrix, 0);
    context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenNone);

    SetDynamicBufferPass(kDynamicBufferTrail, true);
    return true;
}

// Writes one instance's live segments into the trail buffer and draws them, one strip per unbroken
// run. It belongs between DrawTrailBegin and DrawTrailEnd, and returns true even when nothing
// could be drawn, so the result says nothing about success.
bool GFXDevice::DrawTrail(GFXPolygonTrailInstance const *instance, float opacity)
{
    using Ctx = TrailsCtx;
    Ctx *context = Ctx::GetCurrent();
    GFXPolygonTrail const *trail = instance != nullptr ? instance->GetPolygonTrail() : nullptr;
    // A null instance gives zero segments and leaves through the check below.
    uint32_t const n = instance != nullptr ? instance->GetSegmentAliveCount() : 0;
    uint32_t const capacity = instance != nullptr ? instance->GetSegmentCount() : 0;
    GFXPolygonTrailSegment const *segments = instance != nullptr ? instance->GetSegmentList() : nullptr;
    if (n == 0 || trail == nullptr || segments == nullptr || capacity == 0 || context == nullptr)
        return true;

    // A long trail grows the buffer rather than writing past it.
    uint32_t const needed = 2 * n + 2;
    GFXVertexBuffer const *held = aDynamicBuffers[kDynamicBufferTrail];
    if (held == nullptr)
        return true;
    if (needed >= held->GetVertexCount()) {
        if (!CheckTrailBuffer(needed + 1))
            return true;
        SetupVPU_Streams();
    }
    uint32_t first = 0;
    GFXVertexBuffer *buffer = LockDynamicRange(kDynamicBufferTrail, needed, first);
    if (buffer == nullptr)
        return true;

    // Set for each instance, as are texture and blending below, because trails drawn in the same
    // pass can differ in them.
    SetupRS_Matrices();
    GFXTexture *texture = trail->GetTexture();
    bool const dummy = texture == nullptr;
    if (dummy && pDummyTexture == nullptr)
        CreateDummyTexture();
    if (BindStageTexture(0, dummy ? pDummyTexture : texture))
        context->SetTextureStageState(0, Ctx::kStageMinFilter,
                                      dummy ? Ctx::kMinLinear : Ctx::kMinLinearMipNearest);
    ClearTextureStagesFrom(1);
    context->SetState(Ctx::kStateBlendDestinationColor,
                      trail->UseAdditiveBlending() ? Ctx::kBlendOne : Ctx::kBlendOneMinusSourceAlpha);

    TrailsWriter writer{trail,
                        trail->GetSegmentLifeTime(),
                        trail->GetSegmentEndSpacing(),
                        opacity,
                        oCaps.bgraVertexColors != 0,
                        buffer->GetLockedData(0),
                        buffer->GetVertexSize(),
                        buffer->GetPositionOffset(),
                        buffer->GetColorOffset(),
                        buffer->GetTexCoordOffset(0)};
    bool const wrap = trail->UseTextureWrapping();
    uint32_t const oldest = instance->GetSegmentAliveFirst();
    bool const wraps = oldest + n > capacity;
    // The break list is a member reused by each call, so the previous instance's breaks must go
    // first.
    aTrailStripBreaks.RemoveAll(false);
    uint32_t k = 0;
    auto const walk = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i, ++k) {
            GFXPolygonTrailSegment const &segment = segments[i];
            // Wrapping ties v to the ring slot, so the texture stays put on a segment while older
            // ones die. Otherwise v follows the position among live segments: for n = 4 it is 0,
            // 0.25, 0.5, 0.75.
            float const v = wrap ? float(i) / float(capacity) : float(k) / float(n);
            writer.PutPair(segment, v, false);
            // The break is noted after the pair, so a closed segment is the last of its strip and
            // the next one starts afresh.
            if (segment.iClosed == 1) {
                aTrailStripBreaks.Add(writer.iWritten);
            } else if (wrap && i == capacity - 1 && wraps) {
                // The repeat closes at v = 1 before the ring index starts
                // again at 0.
                writer.PutPair(segments[0], 1.0f, true);
            }
        }
    };
    // Segments go from oldest to newest across the ring's end. With capacity 8, oldest 6 and n =
    // 5, slots 6 and 7 come first, then 0 to 2. When wrapping, slot 0 is written at v = 1 and
    // again at v = 0; both pairs share their positions, so the triangles joining them have no
    // area.
    walk(oldest, std::min(oldest + n, capacity));
    if (wraps)
        walk(0, oldest + n - capacity);
    buffer->Unlock();

    uint32_t const written = writer.iWritten;
    if (written > 2) {
        SetPrimitiveType(kPrimitiveTriangleStrip);
        uint32_t start = first;
        // Draws from `start` up to `end`, exclusive, if that makes at least one triangle. With
        // first = 100, a break at 6 and 10 vertices written, the strips are 100 to 106 and 106 to
        // 110. The stored range is narrowed to the strip because GetDynamicPassDrawRange reports
        // it.
        auto const strip = [&](uint32_t end) {
            if (end - start > 2) {
                aDynamicRangeStart[kDynamicBufferTrail] = start;
                aDynamicRangeEnd[kDynamicBufferTrail] = end;
                DrawPrimitives();
            }
            start = end;
        };
        for (uint32_t b = 0; b < aTrailStripBreaks.GetCount(); ++b)
            strip(first + aTrailStripBreaks[b]);
        strip(first + written);
    }
    // Puts back the whole written range after the strips narrowed it, so the next lock appends
    // behind all of these vertices, including strips too short to draw.
    aDynamicRangeStart[kDynamicBufferTrail] = first;
    aDynamicRangeEnd[kDynamicBufferTrail] = first + written;
    return true;
}

// Also the way out for a failed DrawTrailBegin, so it must work when the pass was never switched
// on.
bool GFXDevice::DrawTrailEnd()
{
    SetVertexSource(nullptr);
    SetColorSource(nullptr);
    SetDynamicBufferPass(kDynamicBufferTrail, false);
    return true;
}

} // namespace Tovarin::EngineCore
