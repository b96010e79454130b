// The renderer's particle and trail queues on the recording device: what
// each entry hands the device's drawing passes, and what the switches
// leave out.
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Ctx = GFXDeviceContext;

// The time the renderables read, in place of a running clock. Tests move it by hand, so a
// renderable drawn at the current value reports a delta of exactly 0.
double gEffectQueuesClock = 0.0;
double EffectQueuesClock() { return gEffectQueuesClock; }

struct EffectQueuesDraw
{
    uint32_t iFirst, iCount;
    // The vertex buffer bound at the moment of the draw, which tells a trail draw from a particle
    // draw.
    GFXVertexBuffer *pSource;
};

// A scene with a camera and one effect object on the kernel's null device,
// every array draw recorded with the vertex source it read.
class EffectQueues : public MeshTest::ResourceFixture
{
protected:
    // The back end table holds plain functions with no object to work on, so RecordDraw finds the
    // running fixture here. Returning a reference to the pointer lets SetUp and TearDown assign
    // it.
    static EffectQueues *&Current()
    {
        static EffectQueues *fixture = nullptr;
        return fixture;
    }
    static bool EndScene(Ctx &) { return true; }
    static void RecordDraw(Ctx &, uint32_t, uint32_t first, uint32_t count)
    {
        // The source has to be asked for during the draw, because the trail pass releases its
        // buffer when it ends and the device would then answer null.
        GFXVertexBuffer *source = nullptr;
        Current()->device->GetVertexSource(source);
        Current()->aDraws.push_back({first, count, source});
    }
    void SetUp() override
    {
        ResourceFixture::SetUp();
        Current() = this;
        // The entries are matched by position: the fourth ends a scene and the last draws arrays.
        // The table is static because the device context is handed its address and uses it after
        // SetUp returns.
        static Ctx::BackEnd const table = {nullptr, nullptr, nullptr, EndScene,
                                           nullptr, nullptr, nullptr, RecordDraw};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        // Selects the table just installed for drawing, although the device underneath is the null
        // one.
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        device->GetCaps().fixedFunction = 1;
        // With quads available a particle is drawn as 4 vertices, which the counts in the tests
        // rely on.
        device->GetCaps().quads = 1;
        // The clock is in place before any emitter or trail is made, so their time stamps all come
        // from it.
        GFXRenderable::SetTimeSource(EffectQueuesClock);
        gEffectQueuesClock = 10.0;
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("Effects")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        pScene->SetActiveCamera(pCamera);
        pEffects = pScene->CreateObject(Object::kTypeSfx);
        ASSERT_NE(pEffects, nullptr);
        pEffects->SetVisible(true);
        // Ten units down the negative z axis, in front of the camera, which stays where it was
        // created, so that a full frame finds the object in view.
        pEffects->GetTransform().SetTranslation(Vector3(0, 0, -10), Transform::kSpaceGlobal);
    }
    void TearDown() override
    {
        // The switch is shared by all emitters, so it is turned back on here even when a test
        // stops halfway with it off.
        GFXParticleSystemInstance::SetParticlesEnabled(true);
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        // The time source and the back end are also shared beyond this fixture. They are put back
        // before Current is cleared, so no recorded draw can reach a null fixture.
        GFXRenderable::SetTimeSource(nullptr);
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Current() = nullptr;
        ResourceFixture::TearDown();
    }

    // An emitter with live particles.
    GFXParticleSystemInstance *LiveEmitter()
    {
        GFXParticleSystem *system = Make<GFXParticleSystem>(Resource::kTypeParticleSystem);
        // With synchronous updates the alive count can be read straight after a frame has run.
        system->SetSystemUseSynchronousUpdate(true);
        system->SetSystemUseAutoIdle(false);
        system->SetSystemUseAutoStart(true);
        system->SetParticleMaxCount(16);
        system->SetParticleGenerationInitialDelay(0.0f);
        GFXParticleSystemInstance *emitter = pEffects->GetSfxAttributes()->CreateParticleEmitter(system);
        EXPECT_NE(emitter, nullptr);
        // Runs at most 20 steps of 0.1, that is 2 seconds, and stops at the first live particle.
        // The limit keeps a system that emits nothing from looping for good; the check below then
        // reports it.
        for (int frame = 0; frame < 20 && emitter->GetParticleAliveCount() == 0; ++frame)
            pEffects->RunOneFrame(0.1f, nullptr);
        EXPECT_GT(emitter->GetParticleAliveCount(), 0);
        return emitter;
    }
    // A trail of white segments with two live segments.
    GFXPolygonTrailInstance *LiveTrail()
    {
        GFXPolygonTrail *trail = Make<GFXPolygonTrail>(Resource::kTypePolygonTrail);
        trail->SetSegmentMaxCount(8);
        trail->SetSegmentGenerationStep(0.001f);
        // Far longer than the 0.02 seconds run below, so no segment dies before it is drawn.
        trail->SetSegmentLifeTime(100.0f);
        trail->SetUseAutoStart(true);
        for (GFXColor c : {GFXColor().SetR8G8B8A8(0xFFFFFFFFu)}) {
            trail->SetSegmentStartColor(c);
            trail->SetSegmentMiddleColor(c);
            trail->SetSegmentEndColor(c);
        }
        GFXPolygonTrailInstance *instance = pEffects->GetSfxAttributes()->CreatePolygonTrail(trail);
        EXPECT_NE(instance, nullptr);
        // The first frame passes no time; the next two each pass 0.01, well over the generation
        // step of 0.001, and leave two segments alive.
        instance->RunOneFrame(0.0f);
        instance->RunOneFrame(0.01f);
        instance->RunOneFrame(0.01f);
        EXPECT_EQ(instance->GetSegmentAliveCount(), 2);
        return instance;
    }

    std::unique_ptr<Renderer> pRenderer;
    // Released in TearDown. The camera and the effect object are created by the scene and are not
    // released separately.
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    Object *pEffects = nullptr;
    std::vector<EffectQueuesDraw> aDraws;
};

} // namespace

// A trail's opacity times its entry's clip factor scales the alpha of its
// vertices; drawing it stamps its last-drawn time.
TEST_F(EffectQueues, TrailOpacityTakesTheClipFactor)
{
    GFXPolygonTrailInstance *trail = LiveTrail();
    trail->SetOpacity(0.5f);
    gEffectQueuesClock = 20.0;
    Array<RenderInfo> list;
    // The entry's clip factor 0.5 times the opacity 0.5 gives 0.25. White has alpha 255, and 255 x
    // 0.25 = 63.75 is cut to 63, or 0x3F.
    list.Add(RenderInfo(pEffects, trail, 127, 0.5f));
    EXPECT_TRUE(pRenderer->DrawTrailsRenderQueue(list, pCamera, true));
    ASSERT_EQ(aDraws.size(), 1u);
    GFXVertexBuffer *buffer = device->GetDynamicBuffer(GFXDevice::kDynamicBufferTrail);
    ASSERT_EQ(aDraws[0].pSource, buffer);
    // Two live segments span one quad, hence 4 vertices.
    ASSERT_EQ(aDraws[0].iCount, 4u);
    ASSERT_TRUE(
        buffer->Lock(GFXVertexBuffer::kLockRead, aDraws[0].iFirst, 4, GFXVertexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffer->GetColorRGBA(i).GetR8G8B8A8() & 0xFFu, 0x3Fu) << "alpha 255 x 0.25, truncated";
    buffer->Unlock();
    // The clock still reads 20, the time of the draw, so a fresh stamp gives 0; an older one would
    // give more.
    EXPECT_EQ(trail->GetLastRenderingTimeDelta(), 0.0f);
    GFXVertexBuffer *source = nullptr;
    device->GetVertexSource(source);
    EXPECT_EQ(source, nullptr) << "the pass releases its buffer";
    EXPECT_FALSE(device->IsDynamicBufferPass(GFXDevice::kDynamicBufferTrail));
}

// With particles switched off no emitter is drawn and none is stamped;
// switched on, each is drawn from the particle buffer and stamped. Trails
// come first in each slice of the frame.
TEST_F(EffectQueues, ParticlesSwitchAndSliceOrder)
{
    // The emitter is made before the trail, so the order seen in the full frame below cannot come
    // from the order of creation.
    GFXParticleSystemInstance *emitter = LiveEmitter();
    GFXPolygonTrailInstance *trail = LiveTrail();
    Array<RenderInfo> particles;
    particles.Add(RenderInfo(pEffects, emitter, 127, 1.0f, 1.0f));
    gEffectQueuesClock = 30.0;

    GFXParticleSystemInstance::SetParticlesEnabled(false);
    float const unseen = emitter->GetLastRenderingTimeDelta();
    // The clock has gone from 10 to 30 without a draw. A delta above 0 is needed here, or the
    // comparison after the switched-off pass would prove nothing.
    ASSERT_GT(unseen, 0.0f);
    EXPECT_TRUE(pRenderer->DrawParticlesRenderQueue(particles, pCamera, true));
    EXPECT_TRUE(aDraws.empty());
    EXPECT_EQ(emitter->GetLastRenderingTimeDelta(), unseen);

    GFXParticleSystemInstance::SetParticlesEnabled(true);
    EXPECT_TRUE(pRenderer->DrawParticlesRenderQueue(particles, pCamera, true));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].pSource, device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticle));
    EXPECT_EQ(aDraws[0].iCount, 4u * emitter->GetParticleAliveCount());
    EXPECT_EQ(emitter->GetLastRenderingTimeDelta(), 0.0f);

    // A frame draws the after-ocean slice: the trail, then the emitter.
    aDraws.clear();
    // Moved on from 30, so stamps left by the direct call above would show as 10 and the zeros
    // below must come from this frame.
    gEffectQueuesClock = 40.0;
    // The bounds are worked out again after the particles and segments were made, before the frame
    // decides what is in view.
    pEffects->InvalidateBoundingVolumes(true);
    pEffects->UpdateBoundingVolumes();
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(pRenderer->GetTrailsAfterOcean().GetCount(), 1u);
    ASSERT_EQ(pRenderer->GetParticlesAfterOcean().GetCount(), 1u);
    // Exactly two draws: one from the trail buffer, then one from the particle buffer, each effect
    // drawn once in the frame.
    ASSERT_EQ(aDraws.size(), 2u);
    EXPECT_EQ(aDraws[0].pSource, device->GetDynamicBuffer(GFXDevice::kDynamicBufferTrail));
    EXPECT_EQ(aDraws[1].pSource, device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticle));
    EXPECT_EQ(trail->GetLastRenderingTimeDelta(), 0.0f);
    EXPECT_EQ(emitter->GetLastRenderingTimeDelta(), 0.0f);
}

} // namespace Tovarin::EngineCore
