#include "bench/renderer/ShapesBenchScene.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "platform/gl/GLEntryPoints.h"
#include "renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;
using Tovarin::Platform::GLEntryPoints;

namespace {

using ShapesBenchScene = ShapesBench::Scene;

// One frame of N shape objects through the renderer, finished on the
// device: lit (one light pass each), and unlit with batching off and on.
void RendererShapesFrame(benchmark::State &state)
{
    bool const lit = state.range(1) == 0;
    ShapesBenchScene bench(state.range(0), lit);
    if (!bench.opened || bench.renderer == nullptr) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    bench.renderer->SetUseBatching(state.range(1) == 2);
    GLEntryPoints &gl = GLEntryPoints::Get();
    for (auto _ : state) {
        bench.device->GetFrameStatistics() = GFXDevice::FrameStatistics();
        bench.renderer->Draw(bench.scene, true);
        gl.Finish();
    }
    state.counters["draws"] = double(bench.device->GetFrameStatistics().iDrawCalls);
    state.counters["shapes"] = double(bench.renderer->GetOpaqueShapes().GetCount());
    gl.ReadBuffer(GL_BACK);
    state.counters["covered"] = ShapesBench::CoveredFraction(gl.ReadPixels);
}
BENCHMARK(RendererShapesFrame)
    ->ArgNames({"objects", "mode"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);
// The pair with the minimal program below: the same unlit boxes, one draw
// each (batching off), as the minimal program draws them. Mesa rasterises on
// its own threads, so both sides count real time.
BENCHMARK(RendererShapesFrame)
    ->Name("ShapeFrame1000/Project")
    ->Args({1000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same boxes drawn by a minimal OpenGL program on the same context:
// one buffer pair, fixed-function lighting off, a matrix load and an
// indexed draw per object, 1,000 draws as on the project's side.
void MinimalGLShapesFrame(benchmark::State &state)
{
    ShapesBenchScene bench(state.range(0), false);
    if (!bench.opened) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    GLEntryPoints &gl = GLEntryPoints::Get();
    if (gl.GenBuffersARB == nullptr || gl.BindBufferARB == nullptr || gl.BufferDataARB == nullptr) {
        state.SkipWithError("no vertex buffer objects");
        return;
    }
    GFXMeshSubset *subset = bench.mesh->GetSubsetAt(0);
    GFXVertexBuffer *vb = subset->GetVB();
    GFXIndexBuffer *ib = subset->GetIB();
    std::vector<unsigned char> vertices(vb->GetBufferSize());
    vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    std::copy(vb->GetLockedData(0), vb->GetLockedData(0) + vertices.size(), vertices.begin());
    vb->Unlock();
    std::vector<uint16_t> indices(ib->GetIndexCount());
    ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(ib->GetIndex(i));
    ib->Unlock();

    GLuint buffers[2] = {0, 0};
    gl.GenBuffersARB(2, buffers);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
    gl.BufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(vertices.size()), vertices.data(),
                     GL_STATIC_DRAW_ARB);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
    gl.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW_ARB);
    GLsizei const stride = GLsizei(vb->GetVertexSize());

    // The renderer's camera and model matrices, for the same picture.
    bench.renderer->Draw(bench.scene, true);
    std::vector<Matrix44> const models = bench.Models();
    Matrix44 view, projection;
    bench.device->GetViewMatrix(view);
    bench.device->GetProjMatrix(projection);
    for (auto _ : state) {
        gl.Viewport(0, 0, ShapesBench::kWidth, ShapesBench::kHeight);
        gl.ClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.Disable(GL_LIGHTING);
        gl.Color4ub(0x80, 0x60, 0x40, 0xFF);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(projection.m);
        gl.MatrixMode(GL_MODELVIEW);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_NORMAL_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, stride,
                         reinterpret_cast<void const *>(size_t(vb->GetPositionOffset())));
        gl.NormalPointer(GL_FLOAT, stride, reinterpret_cast<void const *>(size_t(vb->GetNormalOffset())));
        for (Matrix44 const &model : models) {
            Matrix44 const modelView = view * model;
            gl.LoadMatrixf(modelView.m);
            gl.DrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        gl.DisableClientState(GL_NORMAL_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.Finish();
    }
    gl.ReadBuffer(GL_BACK);
    state.counters["covered"] = ShapesBench::CoveredFraction(gl.ReadPixels);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    if (gl.DeleteBuffersARB != nullptr)
        gl.DeleteBuffersARB(2, buffers);
    state.counters["draws"] = double(models.size());
}
BENCHMARK(MinimalGLShapesFrame)
    ->Name("ShapeFrame1000/Bare")
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
