#include "bench/scriptapi/native/NativeBenchWorld.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace NativeObjectBenches {

using namespace Tovarin::EngineCore;
using Record = KVRX::AIVariable;

namespace {

// Calls per benchmark iteration; 1,000 iterations make a million calls.
constexpr int kCallsPerIteration = 1000;
constexpr int kIterations = 1000;

// A kernel with a current game, its AI stack and an object that a handle
// names, and an engine API object filled with the engine's callbacks, as a
// plug-in's is. The plug-in side calls object.getTranslation through the
// object's member; the bare side calls, through a function pointer of the
// same form, a C function that copies three floats out of a plain record.
class NativeObjectWorld : public NativeBenchSupport::NativeBenchWorld
{
public:
    NativeObjectWorld()
    {
        pObject = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
        pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
        aProjectArguments[0] =
            HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleObject, pObject, false));
        aProjectArguments[1] = Record(0);
        aBareArguments[0].SetHandleValue(aBareRecord);
        aBareArguments[1] = Record(0);
    }

    ~NativeObjectWorld() { pObject->Release(); }

    // The record's three floats, with the space read as the callback reads
    // it.
    static int BareGetTranslation(int count, Record const *arguments, Record *results)
    {
        auto const *v = static_cast<float const *>(arguments[0].GetHandleValue());
        benchmark::DoNotOptimize(count > 1 ? static_cast<unsigned int>(arguments[1]) : 0u);
        results[0].SetNumberValue(v[0]);
        results[1].SetNumberValue(v[1]);
        results[2].SetNumberValue(v[2]);
        return 3;
    }

    void Run(KVRX::AICallback callback, Record const *arguments)
    {
        for (int i = 0; i < kCallsPerIteration; ++i) {
            benchmark::DoNotOptimize(callback(2, arguments, aResults));
            benchmark::DoNotOptimize(aResults[0].GetNumberValue());
        }
    }

    Object *pObject = nullptr;
    Record aProjectArguments[2];
    Record aBareArguments[2];
    Record aResults[3];
    float aBareRecord[3] = {1.0f, 2.0f, 3.0f};
};

void NativeGetTranslationProject(benchmark::State &state)
{
    NativeObjectWorld world;
    KVRX::AICallback callback = world.oAPI.KVRX::AIEngineAPI::object_getTranslation;
    benchmark::DoNotOptimize(callback);
    for (auto _ : state)
        world.Run(callback, world.aProjectArguments);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(NativeGetTranslationProject)->Name("NativeObjectGetTranslation1M/Project")->Iterations(kIterations);

void NativeGetTranslationBare(benchmark::State &state)
{
    NativeObjectWorld world;
    KVRX::AICallback callback = &NativeObjectWorld::BareGetTranslation;
    benchmark::DoNotOptimize(callback);
    for (auto _ : state)
        world.Run(callback, world.aBareArguments);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(NativeGetTranslationBare)->Name("NativeObjectGetTranslation1M/Bare")->Iterations(kIterations);

} // namespace

} // namespace NativeObjectBenches
