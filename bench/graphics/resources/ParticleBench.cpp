// The cost of one frame of a particle instance with 10,000 live particles,
// updated in place: integration, colour and size over life, rotation, and,
// in the second form, one turbulence field (three noise lookups a particle).

#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleField.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

void UpdateTenThousandParticles(benchmark::State &state)
{
    GFXParticleSystemInstance::SetParticlesMaxCountLimit(10000);
    GFXParticleSystem *system = nullptr;
    GFXParticleSystem::Create(&system);
    system->SetParticleMaxCount(10000);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleLifeTime(1.0f);
    system->SetParticleLifeTimeRandom(0.0f);
    system->SetParticleGravity(-0.3f);
    system->SetParticleFriction(0.2f);
    system->SetParticleRotationSpeed(0.5f);
    system->SetSystemUseSynchronousUpdate(true);
    GFXParticleSystemInstance *instance = nullptr;
    Memory::New(instance);
    instance->SetParticleSystem(system);
    instance->SetEmitterMaxCountLimit(10000);
    // Particles age so slowly that none dies during the run.
    instance->SetEmitterLifeTimeFactor(1.0e6f);
    GFXParticleTurbulenceField *field = nullptr;
    if (state.range(0) != 0) {
        Memory::New(field);
        instance->AddField(field);
    }
    instance->RunOneFrame(0.001f, true, nullptr);
    instance->RunOneFrame(0.001f, true, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(instance->RunOneFrame(1.0f / 60.0f, true, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * instance->GetParticleAliveCount());
    state.counters["alive"] = instance->GetParticleAliveCount();
    Memory::Delete(instance);
    if (field != nullptr)
        field->Release();
    system->Release();
}
BENCHMARK(UpdateTenThousandParticles)->ArgName("turbulence")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
