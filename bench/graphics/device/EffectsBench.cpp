// Drawing particles and trails on OpenGL (Mesa; run under xvfb-run -a):
// 10,000 particles in each mode and 100 trails per frame, flushed so the
// drawing is counted, not only its submission.
#include "MesaBenchDevice.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXTexture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXParticle;
using Tovarin::EngineCore::GFXPolygonTrail;
using Tovarin::EngineCore::GFXPolygonTrailInstance;
using Tovarin::EngineCore::GFXTexture;
using Tovarin::EngineCore::Matrix44;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Vector3;

namespace {

constexpr uint32_t kEffectsBenchParticles = 10000;
constexpr uint32_t kEffectsBenchTrails = 100;
constexpr int kEffectsBenchTrailSegments = 60;

// The kernel's device on OpenGL at 640 x 360 with identity view and
// projection, a frame begun and a white texture.
struct EffectsBenchScene : MesaBenchDevice
{
    EffectsBenchScene() : MesaBenchDevice(640, 360, false, false)
    {
        // Leaving here keeps white null and no scene begun; the destructor tests for both.
        if (!bReady)
            return;
        GFXTexture::CreateEmpty(&white);
        unsigned char const texel[4] = {255, 255, 255, 255};
        white->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 1, 1, 1, texel, 1, 0);
        device->BeginScene(true, true, false);
        Matrix44 identity;
        identity.SetIdentity();
        device->SetProjMatrix(identity);
        device->SetViewMatrix(identity, nullptr);
        device->SetModelMatrix(identity, nullptr);
        device->SetDepthBufferAcces(true, false);
    }
    // This body runs before the base destructor shuts the device and kernel down, so everything
    // made with the device is given back while it is still open. The instances go before the trail
    // they were set to use.
    ~EffectsBenchScene()
    {
        for (GFXPolygonTrailInstance *instance : trails)
            Memory::Delete(instance);
        if (trail != nullptr)
            trail->Release();
        if (white != nullptr)
            white->Release();
        if (bReady)
            device->EndScene();
    }

    GFXTexture *white = nullptr;
    GFXPolygonTrail *trail = nullptr;
    // Owned by the scene: filled with instances from Memory::New and deleted in the destructor.
    std::vector<GFXPolygonTrailInstance *> trails;
};

// Small particles spread over the screen, turning and moving.
std::vector<GFXParticle> EffectsBenchParticles()
{
    std::vector<GFXParticle> particles(kEffectsBenchParticles);
    for (uint32_t i = 0; i < kEffectsBenchParticles; ++i) {
        GFXParticle &p = particles[i];
        // Lays the particles out as a 100 x 100 grid with a spacing of 0.02, equal to the particle
        // size. Index 250 is column 50, row 2 and lands at (0, -0.96); the last index lands at
        // (0.98, 0.98). With identity matrices these coordinates cover the screen directly.
        p.vPosition = Vector3(float(i % 100) / 50.0f - 1.0f, float(i / 100) / 50.0f - 1.0f, 0.5f);
        p.fSize = 0.02f;
        p.oColor = GFXColor().SetR8G8B8A8(0x40806020u);
        // The vertical speed cycles through 0 to 6, so the velocity-scaled mode gets particles of
        // differing speeds.
        p.vVelocity = Vector3(0.1f, float(i % 7), 0.0f);
        p.fAge = float(i % 13) * 0.1f;
        p.iLife = 8;
        // The product passes 65,535 from index 676 on and wraps in the cast: 676 * 97 = 65,572
        // becomes 36. The wrap only spreads the angles further.
        p.iAngle = uint16_t(i * 97);
    }
    return particles;
}

// One call of 10,000 particles: plain, rotating, velocity-scaled or on a
// 4 x 4 sheet.
void DrawParticles(benchmark::State &state)
{
    EffectsBenchScene scene;
    // The remaining set-up draws on the texture and the open scene, so a skipped benchmark has to
    // return before it.
    if (!scene.ReadyFor(state))
        return;
    std::vector<GFXParticle> const particles = EffectsBenchParticles();
    int const mode = int(state.range(0));
    // Each mode switches on one feature only. Mode 0 leaves both flags false and the sheet at 1 x
    // 1, mode 1 sets rotations, mode 2 sets both velocity arguments, and mode 3 changes just the
    // sheet to 4 x 4.
    bool const rotations = mode == 1, velocity = mode == 2;
    uint8_t const sheet = mode == 3 ? 4 : 1;
    for (auto _ : state) {
        scene.device->DrawParticlesBegin(nullptr, 1.0f, 100.0f, false);
        scene.device->DrawParticles(particles.data(), kEffectsBenchParticles, scene.white, true, true, false,
                                    0.5f, false, Vector3(0, 1, 0), rotations, velocity, velocity, 2.0f, 1.0f,
                                    sheet, sheet, 1.0f, false, 1.0f);
        scene.device->DrawParticlesEnd();
        scene.device->Flush(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEffectsBenchParticles);
}
// DenseRange includes both ends, so modes 0, 1, 2 and 3 all run.
BENCHMARK(DrawParticles)->ArgName("mode")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 100 trails of 60 segments each, drawn in one pass.
void DrawTrails(benchmark::State &state)
{
    EffectsBenchScene scene;
    if (!scene.ReadyFor(state))
        return;
    GFXPolygonTrail::Create(&scene.trail);
    scene.trail->SetSegmentMaxCount(kEffectsBenchTrailSegments);
    // Far smaller than the 2 / 60, about 0.033, that the anchors move in x between two frames
    // below.
    scene.trail->SetSegmentGenerationStep(0.001f);
    // The build-up below advances each trail by 60 * 0.01 = 0.6 in all, well short of this
    // lifetime.
    scene.trail->SetSegmentLifeTime(10.0f);
    scene.trail->SetUseAutoStart(true);
    scene.trail->SetTexture(scene.white);
    for (uint32_t t = 0; t < kEffectsBenchTrails; ++t) {
        GFXPolygonTrailInstance *instance = nullptr;
        Memory::New(instance);
        instance->SetPolygonTrail(scene.trail);
        instance->RunOneFrame(0.0f);
        // Builds the trail by moving its two anchors from left to right and running a frame after
        // each move. The anchors have to be set before RunOneFrame, which takes the new positions
        // into account.
        for (int s = 0; s < kEffectsBenchTrailSegments; ++s) {
            float const x = float(s) / float(kEffectsBenchTrailSegments) * 2.0f - 1.0f;
            // Trails are stacked 0.02 apart from -1 to 0.98, and the sine bends each one by up to
            // 0.1 up or down.
            float const y = float(t) / float(kEffectsBenchTrails) * 2.0f - 1.0f + 0.1f * std::sin(float(s));
            instance->SetAnchorPosition0(Vector3(x, y, 0.5f));
            // The second anchor sits 0.02 above the first, which gives the ribbon its width.
            instance->SetAnchorPosition1(Vector3(x, y + 0.02f, 0.5f));
            instance->RunOneFrame(0.01f);
        }
        scene.trails.push_back(instance);
    }
    // No trail is advanced in the timed loop, so every iteration draws the same geometry and
    // measures drawing alone.
    for (auto _ : state) {
        scene.device->DrawTrailBegin();
        for (GFXPolygonTrailInstance const *instance : scene.trails)
            scene.device->DrawTrail(instance, 0.8f);
        scene.device->DrawTrailEnd();
        scene.device->Flush(true);
    }
    // An item here is a whole trail, not a segment.
    state.SetItemsProcessed(int64_t(state.iterations()) * kEffectsBenchTrails);
}
BENCHMARK(DrawTrails)->Unit(benchmark::kMillisecond);

} // namespace
