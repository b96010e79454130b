// The player's frame of 1,000 textured, lit boxes beside the same scene
// drawn by Irrlicht 1.8 on the same Mesa, both in real time: Mesa draws on
// threads of its own, and both sides end the frame with a buffer swap and a
// finish. Built only where the Irrlicht library is found.
#include "bench/peer/IrrlichtBoxScene.h"
#include "bench/renderer/ShapesBenchScene.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace RendererIrrlichtPeerBenchs {

using namespace Tovarin::EngineCore;
using IrrlichtBoxScenes::BoxSceneData;

constexpr int64_t kPeerBoxes = 1000;
constexpr int kPeerWarmUpFrames = 5;
// The back buffer of the current context, read through the GL library.
double CoveredFraction()
{
    glReadBuffer(GL_BACK);
    return ShapesBench::CoveredFraction(glReadPixels);
}

void PlayerBoxFrame(benchmark::State &state)
{
    ShapesBench::Scene bench(kPeerBoxes, true, ShapesBench::BaseMap::kRGB);
    if (!bench.opened || bench.renderer == nullptr) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    // Mesa compiles its shader variants in the first frames.
    for (int i = 0; i < kPeerWarmUpFrames; ++i) {
        bench.renderer->Draw(bench.scene, true);
        bench.device->Swap();
    }
    for (auto _ : state) {
        bench.renderer->Draw(bench.scene, true);
        bench.device->Swap();
        glFinish();
    }
    bench.renderer->Draw(bench.scene, true);
    glFinish();
    state.counters["covered"] = CoveredFraction();
    state.counters["shapes"] = double(bench.renderer->GetOpaqueShapes().GetCount());
}
BENCHMARK(PlayerBoxFrame)->Name("PeerBoxFrame1000/Project")->UseRealTime()->Unit(benchmark::kMillisecond);

// The player's box, camera, light, placements and texture, read from a
// player scene that is closed again before the peer opens its own window.
bool ReadPlayerScene(BoxSceneData &data)
{
    ShapesBench::Scene player(kPeerBoxes, true, ShapesBench::BaseMap::kRGB);
    if (!player.opened || player.renderer == nullptr)
        return false;
    GFXMeshSubset *subset = player.mesh->GetSubsetAt(0);
    GFXVertexBuffer *vb = subset->GetVB();
    GFXIndexBuffer *ib = subset->GetIB();
    if (vb->GetTexCoordOffset(0) < 0 || vb->GetNormalOffset() < 0)
        return false;
    vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < vb->GetVertexCount(); ++i) {
        unsigned char const *v = vb->GetLockedData(0) + size_t(i) * vb->GetVertexSize();
        BoxSceneData::Vertex out;
        std::memcpy(out.position, v + vb->GetPositionOffset(), sizeof(out.position));
        std::memcpy(out.normal, v + vb->GetNormalOffset(), sizeof(out.normal));
        std::memcpy(out.uv, v + vb->GetTexCoordOffset(0), sizeof(out.uv));
        data.vertices.push_back(out);
    }
    vb->Unlock();
    ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < ib->GetIndexCount(); ++i)
        data.indices.push_back(uint16_t(ib->GetIndex(i)));
    ib->Unlock();
    player.renderer->Draw(player.scene, true);
    for (Matrix44 const &model : player.Models()) {
        std::array<float, 16> m;
        std::memcpy(m.data(), model.m, sizeof(model.m));
        data.models.push_back(m);
    }
    Matrix44 projection;
    player.device->GetProjMatrix(projection);
    std::memcpy(data.projection.data(), projection.m, sizeof(projection.m));
    data.eyeZ = player.camera->GetTransform().GetTranslation(Transform::kSpaceGlobal).z;
    data.lightPitch = ShapesBench::kLightPitch;
    data.width = ShapesBench::kWidth;
    data.height = ShapesBench::kHeight;
    data.textureSide = ShapesBench::kTextureSide;
    data.textureRGB.resize(size_t(data.textureSide) * data.textureSide * 3);
    for (uint32_t y = 0; y < data.textureSide; ++y)
        for (uint32_t x = 0; x < data.textureSide; ++x) {
            uint8_t rgb[3];
            ShapesBench::CheckerTexel(x, y, rgb);
            std::memcpy(&data.textureRGB[(size_t(y) * data.textureSide + x) * 3], rgb, 3);
        }
    std::memcpy(data.background, ShapesBench::kBackground, 3);
    return true;
}

void IrrlichtBoxFrame(benchmark::State &state)
{
    BoxSceneData data;
    if (!ReadPlayerScene(data)) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    IrrlichtBoxScenes::IrrlichtBoxScene peer;
    if (!peer.Open(data)) {
        state.SkipWithError("Irrlicht opened no OpenGL device");
        return;
    }
    for (int i = 0; i < kPeerWarmUpFrames; ++i)
        peer.Frame(true);
    for (auto _ : state) {
        peer.Frame(true);
        glFinish();
    }
    peer.Frame(false);
    glFinish();
    state.counters["covered"] = CoveredFraction();
    state.counters["shapes"] = double(data.models.size());
}
BENCHMARK(IrrlichtBoxFrame)->Name("PeerBoxFrame1000/Bare")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace RendererIrrlichtPeerBenchs
