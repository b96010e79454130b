// Curves drawn as vertex-coloured line strips (and their control points as
// dots) from the device's curve buffer.
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXVertexBuffer.h"

namespace Tovarin::EngineCore {

namespace {

// Special program pair of vertex-coloured geometry.
constexpr uint64_t kCurveVertexProgram = 52;
constexpr uint64_t kCurveFragmentProgram = 41;
// Appending after the vertices drawn earlier leaves them untouched.
constexpr auto kCurveLockNoOverwrite = GFXVertexBuffer::LockOption(2);

} // namespace

bool GFXDevice::DrawCurveBegin()
{
    if (!CheckCurveBuffer(kCurveBufferVertices))
        return false;
    bCurvePass = true;
    GFXVertexBuffer *buffer = GetDynamicBuffer(kDynamicBufferCurve);
    SetIndexSource(nullptr);
    SetVertexSource(buffer);
    SetColorSource(buffer);
    SetTangentSource(nullptr);

    fLineWidth = 1.0f;
    bDrawInvertCulling = false;
    SetupViewport(1.0f, nullptr);
    // The render states as they are, without resetting them first.
    SetupRS();
    SetupVPU_Streams();

    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent()) {
        using Ctx = GFXDeviceContext;
        for (uint32_t stage = 0; stage < Ctx::kStageCount; ++stage)
            context->SetTexture(stage, nullptr, 0);
        context->SetState(Ctx::kStateDepthTest, 1);
        context->SetState(Ctx::kStateDepthWrite, 1);
        context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
        context->SetState(Ctx::kStateLighting, 0);
        context->SetState(Ctx::kStateBlending, 1);
        context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
        context->SetState(Ctx::kStateBlendDestinationColor, Ctx::kBlendOneMinusSourceAlpha);
        context->SetState(Ctx::kStateCulling, 0);
        context->SetState(Ctx::kStateFog, 0);
    }
    if (oCaps.fixedFunction)
        return true;
    return SetupSpecialLinkedProgram(kCurveVertexProgram, kCurveFragmentProgram);
}

bool GFXDevice::DrawCurveEnd()
{
    bCurvePass = false;
    return true;
}

GFXColor GFXDevice::GetCurveColorAt(GFXColor start, GFXColor end, float t, float opacity)
{
    GFXColor color;
    color.SetRF(start.GetRF() + (end.GetRF() - start.GetRF()) * t);
    color.SetGF(start.GetGF() + (end.GetGF() - start.GetGF()) * t);
    color.SetBF(start.GetBF() + (end.GetBF() - start.GetBF()) * t);
    // The opacity scales only the change of alpha along the curve.
    color.SetAF(start.GetAF() + (end.GetAF() - start.GetAF()) * t * opacity);
    return color;
}

GFXVertexBuffer *GFXDevice::LockCurveVertices(uint32_t count)
{
    uint32_t const old = GetDynamicBuffer(kDynamicBufferCurve) != nullptr
                             ? GetDynamicBuffer(kDynamicBufferCurve)->GetVertexCount()
                             : 0;
    if (!CheckCurveBuffer(count))
        return nullptr;
    GFXVertexBuffer *buffer = GetDynamicBuffer(kDynamicBufferCurve);
    if (buffer->GetVertexCount() != old)
        SetupVPU_Streams();
    bool const append = iCurveRangeEnd + count < buffer->GetVertexCount();
    iCurveRangeStart = append ? iCurveRangeEnd : 0;
    // A failed lock leaves the buffer unlocked: the caller draws nothing.
    buffer->Lock(GFXVertexBuffer::kLockWrite, iCurveRangeStart, count,
                 append ? kCurveLockNoOverwrite : GFXVertexBuffer::kLockOptionDiscard);
    return buffer;
}

void GFXDevice::SetCurveVertexColor(GFXVertexBuffer &buffer, uint32_t i, GFXColor color) const
{
    bool const direct3D = eDriver == kDriverDirect3D9 || eDriver == kDriverDirect3D11;
    uint32_t const packed = direct3D ? color.GetA8R8G8B8() : color.GetA8B8G8R8();
    buffer.SetColorABGR(i, GFXColor().SetR8G8B8A8(packed));
}

void GFXDevice::SubmitCurveVertices(GFXVertexBuffer &buffer, uint32_t count, PrimitiveType type)
{
    buffer.Unlock();
    iCurveRangeEnd = iCurveRangeStart + count;
    // The 2D submission draws a range of the vertex source, as the curve
    // buffer's range needs.
    Submit2D(type, iCurveRangeStart, count);
}

bool GFXDevice::DrawCurve(GFXCurve &curve, uint32_t subdivisions, float opacity)
{
    uint32_t const points = curve.GetPointCount();
    GFXColor const start = curve.GetStartColor(), end = curve.GetEndColor();
    if (points < 2 || (start.GetR8G8B8A8() & 0xFFu) + (end.GetR8G8B8A8() & 0xFFu) == 0)
        return true;
    SetupRS_Matrices();
    bool const smooth = curve.GetType() >= Curve3::BSpline && curve.GetType() <= Curve3::CatmullRom;
    // A kind of curve the pass does not know draws nothing.
    if (!smooth && curve.GetType() != Curve3::Polyline)
        return true;
    uint32_t const count = smooth ? (points - 1) * subdivisions + 1 : points;
    GFXVertexBuffer *buffer = LockCurveVertices(count);
    if (buffer == nullptr)
        return false;
    if (!buffer->IsLockedForWriting())
        return true;
    if (smooth) {
        // The last vertex lies at t = 1 and has exactly the end colour; a
        // single vertex (no subdivision) stays at the start.
        float const step = count > 1 ? 1.0f / float(count - 1) : 0.0f;
        for (uint32_t c = 0; c < count; ++c) {
            float const t = float(c) * step;
            Vector3 const p = curve.Evaluate(t);
            buffer->SetPosition(c, p.x, p.y, p.z);
            SetCurveVertexColor(*buffer, c, GetCurveColorAt(start, end, t, opacity));
        }
    } else {
        // Steps of 1 / N: the last point stops one step short of the end
        // colour.
        for (uint32_t i = 0; i < count; ++i) {
            buffer->SetPosition(i, curve.GetPointAt(i));
            SetCurveVertexColor(*buffer, i, GetCurveColorAt(start, end, float(i) / float(count), opacity));
        }
    }
    SubmitCurveVertices(*buffer, count, kPrimitiveLineStrip);
    return true;
}

bool GFXDevice::DrawCurvePoints(GFXCurve const &curve, GFXColor color, uint32_t)
{
    uint32_t const count = curve.GetPointCount();
    if (count == 0 || (color.GetR8G8B8A8() & 0xFFu) == 0)
        return true;
    SetupRS_Matrices();
    GFXVertexBuffer *buffer = LockCurveVertices(count);
    if (buffer == nullptr)
        return false;
    if (!buffer->IsLockedForWriting())
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        buffer->SetPosition(i, curve.GetPointAt(i));
        SetCurveVertexColor(*buffer, i, color);
    }
    SubmitCurveVertices(*buffer, count, kPrimitivePointList);
    return true;
}

} // namespace Tovarin::EngineCore
