/*
 * Turns the context's draw requests into Direct3D 9 draw calls. The device-level entry flushes
 * states, maps the primitive type, stores the FVF code in a context back-end word and submits the
 * sources. The three draw functions check the position stream, turn an index or vertex count into
 * a primitive count, and hand a small lambda to one shared runner. That runner binds shaders,
 * constants and the FVF code, then calls the lambda once or once per instance. The FVF word must
 * therefore be stored before a draw is submitted.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceSubmit.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>

// Direct3D 9 drawing: geometry comes from the position stream only, with the
// context's FVF code, through the fixed-function pipeline or the bound
// shaders.

namespace Tovarin::EngineCore {

namespace D3D = Platform::D3D9;

namespace {

using DrawCtx = GFXDeviceContext;

// A handle that is no longer live gives null, so the draw runs as if no program were bound and a
// released shader is not dereferenced.
D3D::Shader *DrawDX9Shader(GFXHandle handle)
{
    return GFXDevice::IsProgramHandleLive(handle) ? reinterpret_cast<D3D::Shader *>(handle) : nullptr;
}

// Runs one draw (once, or once per instance with its world transform and
// query) with the bound shaders set for it and taken off afterwards.
template <class Draw> void DrawDX9Run(DrawCtx &context, Draw draw)
{
    D3D::Device *device = GetContextDevice_DX9(&context);
    if (device == nullptr)
        return;
    D3D::Shader *vertex = DrawDX9Shader(context.GetBoundVertexProgram());
    D3D::Shader *pixel = DrawDX9Shader(context.GetBoundFragmentProgram());
    if (vertex != nullptr)
        device->SetVertexShader(vertex);
    if (pixel != nullptr)
        device->SetPixelShader(pixel);
    // Runs after both shaders are set and before the draw; a draw with neither shader skips it.
    if (vertex != nullptr || pixel != nullptr)
        SetShaderConstants_DX9(context);
    device->SetFVF(uint32_t(context.GetBackEndWord(kContextWordFVF_DX9)));
    uint32_t const instances = context.GetInstanceCount();
    // Zero instances means a plain draw that leaves the world transform as it was, not a draw of
    // nothing.
    if (instances == 0) {
        draw(*device);
    } else {
        Matrix44 const *models = context.GetInstanceModels();
        GFXHandle const *queries = context.GetInstanceQueries();
        for (uint32_t i = 0; i < instances; ++i) {
            D3D::Matrix world;
            std::copy(models[i].m, models[i].m + 16, world.m);
            device->SetTransform(D3D::kTransformWorld, world);
            // Queries are optional twice over: the whole array may be null, and so may a single
            // instance's entry.
            auto *query = queries != nullptr ? reinterpret_cast<D3D::Query *>(queries[i]) : nullptr;
            if (query != nullptr)
                query->Issue(D3D::kIssueBegin);
            draw(*device);
            if (query != nullptr)
                query->Issue(D3D::kIssueEnd);
        }
    }
    // Takes off just what was set above, so a later draw without programs gets the fixed-function
    // pipeline.
    if (vertex != nullptr)
        device->SetVertexShader(nullptr);
    if (pixel != nullptr)
        device->SetPixelShader(nullptr);
}

// Where the position stream's vertices start, in bytes past its buffer or
// pointer.
uint32_t DrawDX9PositionStart(DrawCtx const &context)
{
    return context.GetStreamBaseOffset() + context.GetStream(DrawCtx::kStreamPosition).iOffset;
}

} // namespace

// Incomplete primitives are dropped: 7 indices make 2 triangles in a list, and 5 make 3 in a strip
// or fan. Too few give 0 without wrapping below zero, and the draw functions take 0 as nothing to
// draw.
uint32_t PrimitiveCount_DX9(uint32_t mode, uint32_t count)
{
    switch (mode) {
    case D3D::kPrimitiveLineList:
        return count / 2;
    case D3D::kPrimitiveLineStrip:
        return count > 1 ? count - 1 : 0;
    case D3D::kPrimitiveTriangleList:
        return count / 3;
    case D3D::kPrimitiveTriangleStrip:
    case D3D::kPrimitiveTriangleFan:
        return count > 2 ? count - 2 : 0;
    default:
        return count;
    }
}

// The codes are sums of Direct3D's FVF bits: 0x002 position, 0x010 normal, 0x040 diffuse colour,
// and the number of texture coordinate sets times 0x100. So 0x252 is position, normal, colour and
// two sets.
uint32_t VertexFormatFVF_DX9(uint32_t format)
{
    switch (format) {
    case GFXVertexBuffer::kFormatPNT:
        return 0x112;
    case GFXVertexBuffer::kFormatC:
        return 0x40;
    case GFXVertexBuffer::kFormatPC:
        return 0x42;
    case GFXVertexBuffer::kFormatPCT:
        return 0x142;
    case GFXVertexBuffer::kFormatPNCTT:
        return 0x252;
    case GFXVertexBuffer::kFormatPNTT:
        return 0x212;
    case GFXVertexBuffer::kFormatPNCTTT:
        return 0x352;
    case GFXVertexBuffer::kFormatPNCT:
        return 0x152;
    case GFXVertexBuffer::kFormatPT:
        return 0x102;
    default:
        return 0;
    }
}

void DrawIndexedHardware_DX9(GFXDeviceContext &context, uint32_t mode, uint32_t start, uint32_t count, uint8_t,
                             GFXHandle indexBuffer, uint32_t min, uint32_t max)
{
    DrawCtx::Stream const &position = context.GetStream(DrawCtx::kStreamPosition);
    uint32_t const primitives = PrimitiveCount_DX9(mode, count);
    // The stride must not be zero because the lambda divides by it, and max below min would wrap
    // the unsigned vertex count.
    if (position.hBuffer == 0 || position.iStride == 0 || indexBuffer == 0 || primitives == 0 || max < min)
        return;
    DrawDX9Run(context, [&](D3D::Device &device) {
        device.SetStreamSource(0, reinterpret_cast<D3D::Buffer *>(position.hBuffer), 0, position.iStride);
        device.SetIndices(reinterpret_cast<D3D::Buffer *>(indexBuffer));
        // The stream is bound at offset 0, so its start goes in as a base vertex: 64 bytes at
        // stride 32 is vertex 2. The start must be a whole number of strides, as the division
        // drops a remainder. With min 4 and max 9 the range covers 6 vertices.
        device.DrawIndexedPrimitive(mode, int32_t(DrawDX9PositionStart(context) / position.iStride), min,
                                   max - min + 1, start, primitives);
    });
}

void DrawIndexed_DX9(GFXDeviceContext &context, uint32_t mode, void const *indices, uint32_t count,
                     uint8_t indexSize, uint32_t min, uint32_t max)
{
    DrawCtx::Stream const &position = context.GetStream(DrawCtx::kStreamPosition);
    uint32_t const primitives = PrimitiveCount_DX9(mode, count);
    // Accepts vertices in client memory only; a position stream with a buffer is turned away here.
    if (position.hBuffer != 0 || position.pPointer == nullptr || indices == nullptr || primitives == 0 ||
        max < min)
        return;
    // Every index size other than 4 is read as 16-bit.
    uint32_t const format = indexSize == 4 ? D3D::kFormatIndex32 : D3D::kFormatIndex16;
    auto const *vertices = static_cast<unsigned char const *>(position.pPointer) + DrawDX9PositionStart(context);
    DrawDX9Run(context, [&](D3D::Device &device) {
        // Direct3D clears stream 0 and the index buffer after this call, so buffer draws have to
        // bind their own again, as they do.
        device.DrawIndexedPrimitiveUP(mode, min, max - min + 1, primitives, indices, format, vertices,
                                      position.iStride);
    });
}

void DrawArrays_DX9(GFXDeviceContext &context, uint32_t mode, uint32_t first, uint32_t count)
{
    DrawCtx::Stream const &position = context.GetStream(DrawCtx::kStreamPosition);
    uint32_t const primitives = PrimitiveCount_DX9(mode, count);
    if (position.iStride == 0 || primitives == 0 || (position.hBuffer == 0 && position.pPointer == nullptr))
        return;
    DrawDX9Run(context, [&](D3D::Device &device) {
        if (position.hBuffer != 0) {
            device.SetStreamSource(0, reinterpret_cast<D3D::Buffer *>(position.hBuffer), 0, position.iStride);
            // With first 10, a start of 64 bytes and stride 32, drawing begins at vertex 12.
            device.DrawPrimitive(mode, first + DrawDX9PositionStart(context) / position.iStride, primitives);
        } else {
            auto const *vertices = static_cast<unsigned char const *>(position.pPointer) +
                                   DrawDX9PositionStart(context) + size_t(first) * position.iStride;
            device.DrawPrimitiveUP(mode, primitives, vertices, position.iStride);
        }
    });
}

void GFXDevice::DrawPrimitives_DX9()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (pVertexSource == nullptr || context == nullptr)
        return;
    context->FlushStates();
    // Indexed by ePrimitiveType, so the order must match that field's values.
    static constexpr uint32_t kModes[] = {D3D::kPrimitiveTriangleList, D3D::kPrimitiveTriangleStrip,
                                          D3D::kPrimitiveTriangleFan, D3D::kPrimitiveLineList,
                                          D3D::kPrimitiveLineStrip};
    if (ePrimitiveType >= sizeof(kModes) / sizeof(kModes[0])) {
        Log::Warning(LogCategory::kRendering, "Unsupported Primitive Type");
        return;
    }
    uint32_t const mode = kModes[ePrimitiveType];
    // The vertex format drawn: the skinned copy while skinning runs on the
    // processor, else the vertex source (device-owned buffers included).
    GFXVertexBuffer const *drawn = pVertexSource;
    if (bSkinning && !bSkinningInVertexProgram && aDynamicBuffers[kDynamicBufferSkinning] != nullptr)
        drawn = aDynamicBuffers[kDynamicBufferSkinning];
    // Must come before the submit, since the draw reads the code back from this word.
    context->SetBackEndWord(kContextWordFVF_DX9, VertexFormatFVF_DX9(drawn->GetVertexFormat()));
    SubmitDeviceSources(*this, *context, mode, {false, true});
}

} // namespace Tovarin::EngineCore
