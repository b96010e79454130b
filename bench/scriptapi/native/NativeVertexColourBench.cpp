#include "bench/scriptapi/native/NativeBenchWorld.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMesh.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPI.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace NativeVertexColourBenches {

using namespace Tovarin::EngineCore;
using Record = KVRX::AIVariable;

namespace {

// Vertices whose colours a plug-in rewrites per frame, from words 8 bytes
// apart (a colour beside another word, as in an interleaved array).
constexpr uint32_t kColourVertices = 100000;
constexpr uint32_t kColourStride = 8;
constexpr int kColourFrames = 20;

// A kernel with a current game and its AI stack, a shape showing a mesh of
// one subset of 100,000 vertices with its own colour buffer locked for
// writing, the plug-in's source words, and an engine API object filled
// with the engine's callbacks, as a plug-in's is.
class NativeVertexColourWorld : public NativeBenchSupport::NativeBenchWorld
{
public:
    NativeVertexColourWorld()
    {
        pMesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        Record const mesh = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleMesh, pMesh, false));
        Record results[1];
        Record const add[] = {mesh};
        oAPI.KVRX::AIEngineAPI::mesh_addSubset(1, add, results);
        Record const create[] = {mesh, Record(0.0f), Record(float(kColourVertices))};
        oAPI.KVRX::AIEngineAPI::mesh_createSubsetVertexBuffer(3, create, results);

        pShape = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
        pShape->GetShapeAttributes()->CreateMeshInstance(pMesh);
        oShape = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleObject, pShape, false));
        Record const colours[] = {oShape, Record(0.0f)};
        oAPI.KVRX::AIEngineAPI::shape_createMeshSubsetVertexColorBuffer(2, colours, results);
        Record const lock[] = {oShape, Record(0.0f), Record(2.0f)};
        oAPI.KVRX::AIEngineAPI::shape_lockMeshSubsetVertexColorBuffer(3, lock, results);
        bLocked = results[0].GetBooleanValue();

        aWords.resize(size_t(kColourVertices) * kColourStride / 4);
        for (size_t i = 0; i < aWords.size(); ++i)
            aWords[i] = uint32_t(i * 2654435761u);
        aBareColours.resize(size_t(kColourVertices) * 4);
    }

    ~NativeVertexColourWorld()
    {
        pShape->Release();
        pMesh->Release();
    }

    // The whole run through the plug-in's callback.
    void Write()
    {
        Record const arguments[] = {oShape,
                                    Record(0.0f),
                                    Record(0.0f),
                                    Record(float(kColourVertices)),
                                    Record(float(kColourStride)),
                                    Record(static_cast<void *>(aWords.data()))};
        Record results[1];
        oAPI.KVRX::AIEngineAPI::shape_setMeshSubsetVertexColors(6, arguments, results);
    }

    // The same words split into bytes in a plain array.
    void WriteBare()
    {
        auto const *bytes = reinterpret_cast<unsigned char const *>(aWords.data());
        for (uint32_t v = 0; v < kColourVertices; ++v) {
            uint32_t word = 0;
            std::memcpy(&word, bytes + size_t(v) * kColourStride, 4);
            unsigned char *out = &aBareColours[size_t(v) * 4];
            out[0] = uint8_t(word >> 24);
            out[1] = uint8_t(word >> 16);
            out[2] = uint8_t(word >> 8);
            out[3] = uint8_t(word);
        }
        benchmark::DoNotOptimize(aBareColours.data());
    }

    GFXMesh *pMesh = nullptr;
    Object *pShape = nullptr;
    Record oShape;
    bool bLocked = false;
    std::vector<uint32_t> aWords;
    std::vector<unsigned char> aBareColours;
};

void NativeVertexColoursProject(benchmark::State &state)
{
    NativeVertexColourWorld world;
    if (!world.bLocked) {
        state.SkipWithError("the colour buffer could not be locked");
        return;
    }
    for (auto _ : state)
        world.Write();
    state.SetItemsProcessed(state.iterations() * kColourVertices);
}
BENCHMARK(NativeVertexColoursProject)->Name("NativeVertexColours100k/Project")->Iterations(kColourFrames);

void NativeVertexColoursBare(benchmark::State &state)
{
    NativeVertexColourWorld world;
    for (auto _ : state)
        world.WriteBare();
    state.SetItemsProcessed(state.iterations() * kColourVertices);
}
BENCHMARK(NativeVertexColoursBare)->Name("NativeVertexColours100k/Bare")->Iterations(kColourFrames);

} // namespace

} // namespace NativeVertexColourBenches
