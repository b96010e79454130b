#include "bench/scriptapi/native/NativeBenchWorld.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "scriptapi/ops/MeshOps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace NativeMeshBulkBenches {

using namespace Tovarin::EngineCore;
using Record = KVRX::AIVariable;

namespace {

// Vertices per call, and floats per vertex in the plug-in's block (x, y,
// z and two more, 20 bytes apart).
constexpr int kBulkVertices = 100000;
constexpr int kBulkStrideFloats = 5;

// A kernel with a current game and its AI stack, a mesh of one subset of
// 100,000 vertices whose vertex buffer is locked, a handle on it, and the
// plug-in's block of strided positions. The plug-in side writes the
// positions with mesh.setSubsetVertexPositions through the engine API
// object; the bare side copies the same floats into a plain array of
// vertices of the same size.
class NativeMeshBulkWorld : public NativeBenchSupport::NativeBenchWorld
{
public:
    NativeMeshBulkWorld()
    {
        pMesh = static_cast<GFXMesh *>(pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        MeshOps::AddSubset(pMesh);
        MeshOps::CreateSubsetVertexBuffer(pMesh, 0, kBulkVertices);
        MeshOps::LockSubsetVertexBuffer(pMesh, 0, 2);
        GFXVertexBuffer const *buffer = MeshOps::GetVertexBuffer(pMesh, 0);
        iVertexSize = buffer->GetVertexSize();
        iPositionOffset = uint32_t(buffer->GetPositionOffset());
        aBare.assign(size_t(kBulkVertices) * iVertexSize, 0);
        aBlock.resize(size_t(kBulkVertices) * kBulkStrideFloats);
        for (size_t i = 0; i < aBlock.size(); ++i)
            aBlock[i] = float(i % 97);
        aArguments[0] = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleMesh, pMesh, false));
        aArguments[1] = Record(0);
        aArguments[2] = Record(0);
        aArguments[3] = Record(kBulkVertices);
        aArguments[4] = Record(kBulkStrideFloats * 4);
        aArguments[5].SetHandleValue(aBlock.data());
    }

    ~NativeMeshBulkWorld()
    {
        MeshOps::UnlockSubsetVertexBuffer(pMesh, 0);
        pMesh->Release();
    }

    void Bare()
    {
        for (int i = 0; i < kBulkVertices; ++i)
            std::memcpy(aBare.data() + size_t(i) * iVertexSize + iPositionOffset,
                        aBlock.data() + size_t(i) * kBulkStrideFloats, 3 * sizeof(float));
        benchmark::DoNotOptimize(aBare.data());
    }

    GFXMesh *pMesh = nullptr;
    Record aArguments[6];
    std::vector<float> aBlock;
    std::vector<unsigned char> aBare;
    uint32_t iVertexSize = 0;
    uint32_t iPositionOffset = 0;
};

void NativeMeshBulkProject(benchmark::State &state)
{
    NativeMeshBulkWorld world;
    KVRX::AICallback callback = world.oAPI.KVRX::AIEngineAPI::mesh_setSubsetVertexPositions;
    benchmark::DoNotOptimize(callback);
    for (auto _ : state)
        benchmark::DoNotOptimize(callback(6, world.aArguments, nullptr));
    state.SetItemsProcessed(state.iterations() * kBulkVertices);
}
BENCHMARK(NativeMeshBulkProject)->Name("NativeMeshBulkPositions100k/Project")->Iterations(200);

void NativeMeshBulkBare(benchmark::State &state)
{
    NativeMeshBulkWorld world;
    for (auto _ : state)
        world.Bare();
    state.SetItemsProcessed(state.iterations() * kBulkVertices);
}
BENCHMARK(NativeMeshBulkBare)->Name("NativeMeshBulkPositions100k/Bare")->Iterations(200);

} // namespace

} // namespace NativeMeshBulkBenches
