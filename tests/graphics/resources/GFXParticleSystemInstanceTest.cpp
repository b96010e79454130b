#include "graphics/resources/GFXParticleSystemInstance.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleField.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "graphics/resources/GFXRenderable.h"
#include "kernel/KernelTestSupport.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {
namespace {

// The engine time seen by renderables and the updater, moved by the tests;
// the updater's worker reads it too.
std::atomic<double> gParticleTestNow{100.0};
double ParticleTestClock() { return gParticleTestNow; }

class ParticleInstances : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        gParticleTestNow = 100.0;
        GFXRenderable::SetTimeSource(ParticleTestClock);
        GFXParticleSystemInstance::SetFrameIndex(0);
    }
    void TearDown() override
    {
        for (GFXParticleSystemInstance *instance : aInstances)
            Memory::Delete(instance);
        for (GFXParticleSystem *system : aSystems)
            system->Release();
        GFXParticleSystemInstance::SetParticlesMaxCountLimit(8192);
        GFXRenderable::SetTimeSource(nullptr);
        KernelFixture::TearDown();
    }

    // A system with no randomness in lifetime and speed, launching straight
    // up from a cone of zero width.
    GFXParticleSystem *NewSystem(bool synchronous = true)
    {
        GFXParticleSystem *system = nullptr;
        EXPECT_TRUE(GFXParticleSystem::Create(&system));
        system->SetSystemUseSynchronousUpdate(synchronous);
        aSystems.push_back(system);
        return system;
    }
    GFXParticleSystemInstance *NewInstance(GFXParticleSystem *system, int32_t seed = 7)
    {
        GFXParticleSystemInstance *instance = nullptr;
        EXPECT_NE(Memory::New(instance), nullptr);
        instance->SetRandomSeed(seed);
        instance->SetParticleSystem(system);
        aInstances.push_back(instance);
        return instance;
    }
    // Runs frames with the frame index advancing.
    static void Frames(GFXParticleSystemInstance *instance, int n, float dt, bool forced = false,
                       Scene const *scene = nullptr)
    {
        for (int i = 0; i < n; ++i) {
            GFXParticleSystemInstance::SetFrameIndex(GFXParticleSystemInstance::iFrameIndex + 1);
            instance->RunOneFrame(dt, forced, scene);
        }
    }

    // Eight thousand threaded particles under turbulence: pushed first, they
    // keep the worker busy while a later push waits its turn.
    GFXParticleSystemInstance *NewSlowInstance()
    {
        GFXParticleSystem *system = NewSystem(false);
        system->SetParticleMaxCount(8000);
        system->SetParticleInitialyAlive(1.0f);
        GFXParticleSystemInstance *instance = NewInstance(system);
        GFXParticleTurbulenceField *slow = nullptr;
        EXPECT_NE(Memory::New(slow), nullptr);
        if (slow != nullptr) {
            instance->AddField(slow);
            slow->Release();
        }
        return instance;
    }

    // A threaded system of one particle that neither moves nor falls by
    // itself.
    GFXParticleSystem *NewStillSystem()
    {
        GFXParticleSystem *system = NewSystem(false);
        system->SetParticleMaxCount(1);
        system->SetParticleInitialyAlive(1.0f);
        system->SetParticleGenerationRate(0.0f);
        system->SetParticleInitialSpeed(0.0f);
        system->SetParticleGravity(0.0f);
        return system;
    }

    // Runs both instances through three worker updates, then hands the heavy
    // one over and the light one after it, so that the light one's update
    // waits behind the heavy one's.
    static void QueueBehind(GFXParticleSystemInstance *heavy, GFXParticleSystemInstance *light,
                            GFXParticleSystemUpdater *updater)
    {
        for (int i = 0; i < 3; ++i) {
            Frames(heavy, 1, 0.01f);
            Frames(light, 1, 0.01f);
            updater->Flush();
        }
        Frames(heavy, 1, 0.01f); // the worker is busy with this one
        Frames(light, 1, 0.01f); // queued behind it
    }

    std::vector<GFXParticleSystem *> aSystems;
    std::vector<GFXParticleSystemInstance *> aInstances;
};

// Capacity and the first emission, as one table.
TEST_F(ParticleInstances, CapacityAndInitialBurst)
{
    struct
    {
        uint16_t iSystemMax;
        uint32_t iClassLimit;
        float fCountFactor;
        uint16_t iCapacity;
        uint16_t iBurst;
    } const cases[] = {
        {128, 64, 1.0f, 64, 32},
        {128, 8192, 1.0f, 128, 64},
        {128, 8192, 4.0f, 128, 128},
        {0, 8192, 1.0f, 0, 0},
    };
    for (auto const &c : cases) {
        GFXParticleSystemInstance::SetParticlesMaxCountLimit(c.iClassLimit);
        GFXParticleSystem *system = NewSystem();
        system->SetParticleMaxCount(c.iSystemMax);
        system->SetParticleGenerationRate(0.0f);
        GFXParticleSystemInstance *instance = NewInstance(system);
        instance->SetEmitterInitialCountFactor(c.fCountFactor);
        Frames(instance, 2, 0.01f);
        EXPECT_EQ(instance->GetParticleCount(), c.iCapacity) << c.iSystemMax << "/" << c.iClassLimit;
        EXPECT_EQ(instance->GetParticleAliveCount(), c.iBurst) << c.iSystemMax << "/" << c.iClassLimit;
    }
}

// Emission at a rate of 1 and capacity 100: one particle per 0.01 s of
// time accumulated before the update; a life byte of 128 lives 16 seconds.
TEST_F(ParticleInstances, EmissionRateAndLifeTime)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(100);
    system->SetParticleInitialyAlive(0.0f);
    system->SetParticleGenerationRate(1.0f);
    // A small delay keeps the random start offset away.
    system->SetParticleGenerationInitialDelay(1e-6f);
    GFXParticleSystemInstance *instance = NewInstance(system);
    Frames(instance, 1, 0.0f);   // makes the lists
    Frames(instance, 1, 0.105f); // the accumulator fills
    EXPECT_EQ(instance->GetParticleAliveCount(), 0);
    Frames(instance, 1, 0.105f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 10);

    GFXParticleSystem *one = NewSystem();
    one->SetParticleMaxCount(1);
    one->SetParticleInitialyAlive(1.0f);
    one->SetParticleGenerationRate(0.0f);
    one->SetParticleLifeTimeRandom(0.0f);
    one->SetParticleLifeTime(128.0f / 255.0f);
    GFXParticleSystemInstance *single = NewInstance(one);
    Frames(single, 2, 0.001f);
    ASSERT_EQ(single->GetParticleAliveCount(), 1);
    uint8_t const life = single->GetParticleList()[0].iLife;
    EXPECT_TRUE(life == 127 || life == 128) << int(life);
    float const lifeSeconds = float(life) / 8.0f;
    Frames(single, int(lifeSeconds / 0.25f) - 1, 0.25f);
    EXPECT_EQ(single->GetParticleAliveCount(), 1);
    Frames(single, 2, 0.25f);
    EXPECT_EQ(single->GetParticleAliveCount(), 0);
}

// A negative delay pre-runs the effect in steps of at most 0.1 s. A file's
// delay is held to 32 s, just over the longest a particle lives, which is 319
// steps of 0.1 s: a huge delay neither freezes the first frame nor overflows
// the step count.
TEST_F(ParticleInstances, NegativeDelayPreRuns)
{
    struct
    {
        float fDelay, fRunning, fTolerance;
    } const cases[] = {
        {-1.0f, 0.9f + 0.01f, 1e-4f},     {-0.05f, 0.05f + 0.01f, 1e-4f},   {0.0f, 0.01f, 1e-4f},
        {-32.0f, 31.9f + 0.01f, 2e-3f},   {-1000.0f, 31.9f + 0.01f, 2e-3f}, {-1e9f, 31.9f + 0.01f, 2e-3f},
        {-INFINITY, 31.9f + 0.01f, 2e-3f}};
    for (auto const &c : cases) {
        GFXParticleSystem *system = NewSystem();
        system->SetParticleGenerationInitialDelay(c.fDelay);
        GFXParticleSystemInstance *instance = NewInstance(system);
        Frames(instance, 1, 0.01f);
        Frames(instance, 1, 0.01f);
        EXPECT_NEAR(instance->GetRunningTime(), c.fRunning, c.fTolerance) << c.fDelay;
    }
}

// Instances out of sight update every fourth frame, on their own slot; with
// auto idle they stop updating and still report themselves alive.
TEST_F(ParticleInstances, UnseenInstancesUpdateLessOften)
{
    GFXParticleSystem *system = NewSystem();
    GFXParticleSystemInstance *instance = NewInstance(system);
    Frames(instance, 2, 0.01f);
    gParticleTestNow += 0.6;
    int updates = 0;
    for (int i = 0; i < 8; ++i) {
        Frames(instance, 1, 0.01f);
        updates += instance->HasBoundingBoxChanged() ? 1 : 0;
    }
    EXPECT_EQ(updates, 2);
    for (int i = 0; i < 4; ++i) {
        Frames(instance, 1, 0.01f, true);
        EXPECT_TRUE(instance->HasBoundingBoxChanged()) << "forced frames always update";
    }
    instance->UpdateRenderingTime();
    Frames(instance, 1, 0.01f);
    EXPECT_TRUE(instance->HasBoundingBoxChanged());

    system->SetSystemUseAutoIdle(true);
    system->SetSystemAutoIdleVisibilityDelay(0.5f);
    gParticleTestNow += 1.0;
    float const before = instance->GetRunningTime();
    for (int i = 0; i < 4; ++i) {
        GFXParticleSystemInstance::SetFrameIndex(GFXParticleSystemInstance::iFrameIndex + 1);
        EXPECT_TRUE(instance->RunOneFrame(0.01f, false, nullptr));
    }
    EXPECT_EQ(instance->GetRunningTime(), before);
}

// Paused with nothing alive, time stands still and nothing is emitted
// until Play; Stop then Play starts again from the initial burst.
TEST_F(ParticleInstances, PauseStopAndPlay)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(10);
    system->SetParticleInitialyAlive(0.0f);
    system->SetParticleGenerationInitialDelay(1e-6f);
    GFXParticleSystemInstance *instance = NewInstance(system);
    Frames(instance, 1, 0.01f);
    instance->Pause();
    Frames(instance, 5, 0.2f);
    EXPECT_EQ(instance->GetRunningTime(), 0.0f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 0);
    instance->Play();
    Frames(instance, 5, 0.2f);
    EXPECT_GT(instance->GetParticleAliveCount(), 0);

    system->SetParticleInitialyAlive(1.0f);
    instance->Stop();
    EXPECT_EQ(instance->GetParticleAliveCount(), 0);
    Frames(instance, 3, 0.01f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 0) << "stopped";
    instance->Play();
    Frames(instance, 2, 0.01f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 10);

    // A system that does not start on its own stops the instance.
    GFXParticleSystem *manual = NewSystem();
    manual->SetSystemUseAutoStart(false);
    GFXParticleSystemInstance *waiting = NewInstance(manual);
    EXPECT_TRUE(waiting->IsStopped());
}

// The kill box removes particles in the update that finds them outside; the
// ground stops or removes particles below it.
TEST_F(ParticleInstances, KillBoxAndGround)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(50);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleInitialSpeedRandom(0.0f);
    system->SetParticleInitialSpeed(1.0f); // 8 units per second
    GFXParticleSystemInstance *instance = NewInstance(system);
    instance->SetEmitterUseKillBox(true);
    instance->SetEmitterKillBox(Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    Frames(instance, 2, 0.001f);
    ASSERT_EQ(instance->GetParticleAliveCount(), 50);
    // A quarter of a second carries every particle 2 units out: the next
    // update finds each one outside.
    Frames(instance, 1, 0.25f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 50);
    Frames(instance, 1, 0.01f);
    EXPECT_EQ(instance->GetParticleAliveCount(), 0);

    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Ground")), nullptr);
    ASSERT_TRUE(scene->CreateTerrain());
    // One flat chunk at height 5 around the emitter.
    Terrain *ground = scene->GetTerrain();
    uint32_t chunk = 0;
    ASSERT_TRUE(ground->AddChunk(chunk));
    ASSERT_TRUE(ground->GetChunkGeometryMapAt(chunk)->SetSize(2));
    ground->GetChunkGeometryMapAt(chunk)->Clear(5.0f, Vector3(0.0f, 1.0f, 0.0f));
    ground->SetChunkBoundingBoxAt(chunk, Box(Vector3(-16.0f, 5.0f, -16.0f), Vector3(16.0f, 5.0f, 16.0f)));
    ASSERT_TRUE(ground->RebuildChunkTree());
    for (bool destroy : {false, true}) {
        GFXParticleSystem *falling = NewSystem();
        falling->SetParticleMaxCount(20);
        falling->SetParticleInitialyAlive(1.0f);
        falling->SetParticleGenerationRate(0.0f);
        falling->SetSystemUseCollisionsWithTerrain(true);
        falling->SetSystemDestroyParticleOnCollision(destroy);
        GFXParticleSystemInstance *below = NewInstance(falling);
        Frames(below, 2, 0.01f, false, scene);
        if (destroy) {
            EXPECT_EQ(below->GetParticleAliveCount(), 0);
            continue;
        }
        ASSERT_EQ(below->GetParticleAliveCount(), 20);
        for (uint16_t i = 0; i < 20; ++i)
            EXPECT_EQ(below->GetParticleList()[i].vPosition.y, 5.0f);
    }
    // A system without terrain collisions stays below the ground.
    GFXParticleSystem *through = NewSystem();
    through->SetParticleMaxCount(20);
    through->SetParticleInitialyAlive(1.0f);
    through->SetParticleGenerationRate(0.0f);
    GFXParticleSystemInstance *under = NewInstance(through);
    Frames(under, 2, 0.01f, false, scene);
    ASSERT_EQ(under->GetParticleAliveCount(), 20);
    for (uint16_t i = 0; i < 20; ++i)
        EXPECT_LT(under->GetParticleList()[i].vPosition.y, 5.0f);
    scene->Release();
}

// A point attractor pulls particles towards itself; fields are counted.
TEST_F(ParticleInstances, AttractorFieldPullsAndIsCounted)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(1);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleInitialSpeed(0.0f);
    GFXParticleSystemInstance *instance = NewInstance(system);
    GFXParticleAttractorField *field = nullptr;
    ASSERT_NE(Memory::New(field), nullptr);
    field->aWorld[0].Set(10.0f, 0.0f, 0.0f);
    field->fStrength = 50.0f;
    instance->AddField(field);
    instance->AddField(field);
    EXPECT_EQ(field->GetRefCount(), 2u);
    EXPECT_EQ(instance->GetFieldCount(), 1u);
    Frames(instance, 4, 0.1f);
    ASSERT_EQ(instance->GetParticleAliveCount(), 1);
    EXPECT_GT(instance->GetParticleList()[0].vVelocity.x, 0.0f);
    instance->RemoveField(field);
    EXPECT_EQ(field->GetRefCount(), 1u);
    field->Release();
}

// One particle living 255 age units (31.875 s), with key times 0.2 and 0.6
// (51 and 153 units) and no randomness. Halfway through each stretch its
// colour and size are halfway between that stretch's two keys; gravity 1
// (127) takes 127/32 units per second off its vertical speed.
TEST_F(ParticleInstances, ColourAndSizeFollowTheirKeysAndGravityPulls)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(1);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleInitialSpeed(0.0f);
    system->SetParticleLifeTime(1.0f);
    system->SetParticleLifeTimeRandom(0.0f);
    system->SetParticleScaleRandom(0.0f);
    system->SetParticleGravity(1.0f);
    system->SetParticleGravityRandom(0.0f);
    system->SetParticleTime1(0.2f);
    system->SetParticleTime2(0.6f);
    system->SetParticleColor0(GFXColor().SetR8G8B8A8(0x000000FFu));
    system->SetParticleColor1(GFXColor().SetR8G8B8A8(0xC80000FFu));
    system->SetParticleColor2(GFXColor().SetR8G8B8A8(0x00C800FFu));
    system->SetParticleColor3(GFXColor().SetR8G8B8A8(0x0000C8FFu));
    system->SetParticleSize0(1.0f);
    system->SetParticleSize1(3.0f);
    system->SetParticleSize2(5.0f);
    system->SetParticleSize3(9.0f);
    GFXParticleSystemInstance *instance = NewInstance(system);
    Frames(instance, 2, 1e-4f);
    ASSERT_EQ(instance->GetParticleAliveCount(), 1);
    GFXParticle const &particle = instance->GetParticleList()[0];
    EXPECT_EQ(particle.iLife, 255);
    EXPECT_EQ(particle.iGravity, 127);

    struct Case
    {
        char const *sName;
        int iFrames; // of 1/16 s, half an age unit each
        float fAge;
        uint32_t iColor;
        float fSize;
    } const cases[] = {
        {"halfway from key 0 to key 1", 51, 25.5f, 0x640000FFu, 2.0f},
        {"halfway from key 1 to key 2", 153, 102.0f, 0x646400FFu, 4.0f},
        {"halfway from key 2 to key 3", 204, 204.0f, 0x006464FFu, 7.0f},
    };
    float seconds = 2e-4f;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Frames(instance, c.iFrames, 0.0625f);
        seconds += float(c.iFrames) * 0.0625f;
        ASSERT_EQ(instance->GetParticleAliveCount(), 1);
        GFXParticle const &p = instance->GetParticleList()[0];
        EXPECT_NEAR(p.fAge, c.fAge, 0.01f);
        uint32_t const rgba = p.oColor.GetR8G8B8A8();
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(int((rgba >> shift) & 0xFF), int((c.iColor >> shift) & 0xFF), 1) << "shift " << shift;
        EXPECT_NEAR(p.fSize, c.fSize, 0.01f);
        EXPECT_NEAR(p.vVelocity.y, -127.0f / 32.0f * seconds, 0.01f);
        EXPECT_EQ(p.vVelocity.x, 0.0f);
    }
}

// A system that takes the scene's ambient colour multiplies its colours by
// it: white under an ambient of (128, 64, 32) is (128, 64, 32).
TEST_F(ParticleInstances, ColoursTakeTheScenesAmbientWhenAsked)
{
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Ambient")), nullptr);
    scene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x804020FFu));
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(1);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleLifeTimeRandom(0.0f);
    GFXColor const white = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
    system->SetParticleColor0(white);
    system->SetParticleColor1(white);
    system->SetParticleColor2(white);
    system->SetParticleColor3(white);
    for (bool modulate : {true, false}) {
        SCOPED_TRACE(modulate ? "modulated" : "as given");
        system->SetSystemModulateColorBySceneAmbient(modulate);
        GFXParticleSystemInstance *instance = NewInstance(system);
        Frames(instance, 3, 0.01f, false, scene);
        ASSERT_EQ(instance->GetParticleAliveCount(), 1);
        uint32_t const rgba = instance->GetParticleList()[0].oColor.GetR8G8B8A8();
        uint32_t const expected = modulate ? 0x804020FFu : 0xFFFFFFFFu;
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(int((rgba >> shift) & 0xFF), int((expected >> shift) & 0xFF), 1) << "shift " << shift;
    }
    scene->Release();
}

// Friction 1 in steps of 1/16 s (F = 1/16 x 16 = 1) takes age / life of
// the speed away at each step; rotation speed 1 turns the sprite by
// 65535 / 16 = 4095 (truncated) a step, the way its spin's sign says; a
// point attractor 10 units away with strength 50 adds 10 / (1 + 100) x 50
// units per second of speed towards itself each second.
TEST_F(ParticleInstances, FrictionSpinAndAttractorWorkOutByHand)
{
    GFXParticleSystem *system = NewSystem();
    system->SetParticleMaxCount(1);
    system->SetParticleInitialyAlive(1.0f);
    system->SetParticleGenerationRate(0.0f);
    system->SetParticleInitialSpeed(1.0f);
    system->SetParticleInitialSpeedRandom(0.0f);
    system->SetParticleLifeTime(1.0f);
    system->SetParticleLifeTimeRandom(0.0f);
    system->SetParticleFriction(1.0f);
    system->SetParticleRotationSpeed(1.0f);
    system->SetParticleRotationSpeedRandom(0.0f);
    GFXParticleSystemInstance *instance = NewInstance(system);
    Frames(instance, 2, 1e-4f);
    ASSERT_EQ(instance->GetParticleAliveCount(), 1);
    GFXParticle const *p = &instance->GetParticleList()[0];
    ASSERT_NEAR(p->vVelocity.Length(), 8.0f, 1e-3f) << "a unit speed launches at 8 units per second";
    ASSERT_EQ(std::abs(int(p->iSpin)), 127);
    int const sign = p->iSpin > 0 ? 1 : -1;
    int const angle = p->iAngle;
    Frames(instance, 4, 0.0625f);
    p = &instance->GetParticleList()[0];
    float const slowed = 8.0f * (1.0f - 0.5f / 255.0f) * (1.0f - 1.0f / 255.0f) * (1.0f - 1.5f / 255.0f) *
                         (1.0f - 2.0f / 255.0f);
    EXPECT_NEAR(p->vVelocity.Length(), slowed, 2e-3f);
    EXPECT_EQ(int(p->iAngle), (angle + sign * 4 * 4095 + 65535) % 65535);

    GFXParticleSystem *still = NewSystem();
    still->SetParticleMaxCount(1);
    still->SetParticleInitialyAlive(1.0f);
    still->SetParticleGenerationRate(0.0f);
    still->SetParticleInitialSpeed(0.0f);
    GFXParticleSystemInstance *pulled = NewInstance(still);
    GFXParticleAttractorField *field = nullptr;
    ASSERT_NE(Memory::New(field), nullptr);
    field->aWorld[0].Set(10.0f, 0.0f, 0.0f);
    field->fStrength = 50.0f;
    pulled->AddField(field);
    Frames(pulled, 2, 1e-4f);
    Frames(pulled, 1, 0.1f);
    ASSERT_EQ(pulled->GetParticleAliveCount(), 1);
    EXPECT_NEAR(pulled->GetParticleList()[0].vVelocity.x, 10.0f / 101.0f * 50.0f * 0.1f, 2e-3f);
    EXPECT_NEAR(pulled->GetParticleList()[0].vVelocity.y, 0.0f, 1e-6f);
    pulled->RemoveField(field);
    field->Release();
}

// Where each emitter shape puts its particles and where it sends them (the
// shapes use the fast sine and cosine, good to about 0.1%).
TEST_F(ParticleInstances, EmitterShapesPlaceAndLaunch)
{
    Vector3 const E(1.0f, 2.0f, 3.0f);
    for (uint8_t type = 1; type <= 5; ++type) {
        GFXParticleSystem *system = NewSystem();
        system->SetParticleMaxCount(64);
        system->SetParticleInitialyAlive(1.0f);
        system->SetParticleGenerationRate(0.0f);
        system->SetParticleInitialSpeedRandom(0.0f);
        system->SetParticleInitialSpeed(1.0f);
        system->SetEmitterType(type);
        system->SetEmitterParam(0, type == 4 ? 2.0f : 0.4f);
        system->SetEmitterParam(1, 3.0f);
        GFXParticleSystemInstance *instance = NewInstance(system);
        instance->SetEmitterPosition(E);
        Frames(instance, 1, 0.0f);
        // A zero-length step creates the burst without moving it.
        instance->UpdateParticles(0.0f, true, nullptr);
        Frames(instance, 1, 1e-6f);
        ASSERT_EQ(instance->GetParticleAliveCount(), 64) << int(type);
        for (uint16_t i = 0; i < 64; ++i) {
            GFXParticle const &p = instance->GetParticleList()[i];
            Vector3 const d = p.vPosition - E;
            float const speed = p.vVelocity.Length();
            EXPECT_NEAR(speed, 8.0f, 1e-3f) << int(type);
            switch (type) {
            case 1: // a cone of half-angle P0 around -Z
                EXPECT_LT(d.Length(), 1e-3f);
                EXPECT_LE(-p.vVelocity.z / speed, 1.0f + 1e-5f);
                EXPECT_GE(-p.vVelocity.z / speed, std::cos(0.4f) - 5e-3f);
                break;
            case 2: // a disc of radius P1 in the XY plane
                EXPECT_LE(std::hypot(d.x, d.y), 3.0f + 0.01f);
                EXPECT_NEAR(d.z, 0.0f, 1e-4f);
                EXPECT_NEAR(p.vVelocity.z / speed, -std::cos(0.4f), 5e-3f);
                break;
            case 3: // its rim
                EXPECT_NEAR(std::hypot(d.x, d.y), 3.0f, 0.01f);
                EXPECT_NEAR(d.z, 0.0f, 1e-4f);
                break;
            case 4: // a sphere of radius P1, sent along the start position
                EXPECT_NEAR(d.Length(), 3.0f, 0.01f);
                EXPECT_NEAR(p.vVelocity.Normalized().DotProduct(p.vPosition.Normalized()), 1.0f, 5e-3f);
                break;
            case 5: // a line along X
                EXPECT_LE(std::fabs(d.x), 3.0f + 1e-4f);
                EXPECT_NEAR(d.y, 0.0f, 1e-4f);
                EXPECT_NEAR(p.vVelocity.y / speed, std::sin(0.4f), 5e-3f);
                EXPECT_NEAR(p.vVelocity.z / speed, -std::cos(0.4f), 5e-3f);
                break;
            }
        }
    }
}

// A field removed while the instance's update runs on the worker stays in
// use until the next update is issued, then is released. The worker is kept
// busy by a large instance pushed first, so the second one waits its turn.
TEST_F(ParticleInstances, FieldRemovedDuringAnUpdateIsReleasedLater)
{
    GFXParticleSystemUpdater *updater = kernel->GetParticleSystemUpdater();
    ASSERT_NE(updater, nullptr);
    GFXParticleSystemInstance *heavy = NewSlowInstance();
    GFXParticleSystem *lightSystem = NewSystem(false);
    GFXParticleSystemInstance *light = NewInstance(lightSystem);
    GFXParticleAttractorField *field = nullptr;
    ASSERT_NE(Memory::New(field), nullptr);
    light->AddField(field);
    EXPECT_EQ(field->GetRefCount(), 2u);
    GFXParticleAttractorField *second = nullptr;
    ASSERT_NE(Memory::New(second), nullptr);
    light->AddField(second);
    QueueBehind(heavy, light, updater);
    ASSERT_TRUE(light->IsUpdateRequested());
    if (!light->IsUpdateFinished()) {
        light->RemoveField(field);
        EXPECT_EQ(field->GetRefCount(), 2u) << "still in use by the running update";
        // Taking back the first removal leaves the second one pending.
        light->RemoveField(second);
        light->AddField(field);
        light->RemoveField(field);
    } else {
        GTEST_SKIP() << "the worker finished before the removal could be made";
    }
    updater->Flush();
    Frames(light, 1, 0.01f); // issues the next update, flushing the pending lists
    EXPECT_EQ(field->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(light->GetFieldCount(), 0u);
    updater->Flush();
    field->Release();
    second->Release();
}

// An update on the worker uses the fields as they were when it was handed
// over: the owner moving a field meanwhile does not reach it. The worker is
// kept busy by a large instance pushed first, so the second one waits.
TEST_F(ParticleInstances, AnUpdateOnTheWorkerUsesTheFieldsAsHandedOver)
{
    GFXParticleSystemUpdater *updater = kernel->GetParticleSystemUpdater();
    ASSERT_NE(updater, nullptr);
    GFXParticleSystemInstance *heavy = NewSlowInstance();
    GFXParticleSystemInstance *light = NewInstance(NewStillSystem());
    GFXParticleAttractorField *field = nullptr;
    ASSERT_NE(Memory::New(field), nullptr);
    field->aWorld[0].Set(10.0f, 0.0f, 0.0f);
    field->fStrength = 50.0f;
    light->AddField(field);
    field->Release();
    QueueBehind(heavy, light, updater); // the attractor on +X
    ASSERT_TRUE(light->IsUpdateRequested());
    ASSERT_EQ(light->GetParticleAliveCount(), 1);
    float const before = light->GetParticleList()[0].vVelocity.x;
    if (light->IsUpdateFinished())
        GTEST_SKIP() << "the worker finished before the field could be moved";
    field->aWorld[0].Set(-10.0f, 0.0f, 0.0f);
    updater->Flush();
    Frames(light, 1, 0.01f);
    ASSERT_EQ(light->GetParticleAliveCount(), 1);
    EXPECT_GT(light->GetParticleList()[0].vVelocity.x, before) << "still pulled towards +X";
    updater->Flush();
}

// The same holds for the instance's own settings: a custom force turned
// round and a kill box shrunk around nothing after the hand-over reach only
// the next update.
TEST_F(ParticleInstances, AnUpdateOnTheWorkerUsesTheEmitterAsHandedOver)
{
    GFXParticleSystemUpdater *updater = kernel->GetParticleSystemUpdater();
    ASSERT_NE(updater, nullptr);
    GFXParticleSystemInstance *heavy = NewSlowInstance();
    GFXParticleSystem *lightSystem = NewStillSystem();
    lightSystem->SetParticleCustomForceRandom(0.0f);
    GFXParticleSystemInstance *light = NewInstance(lightSystem);
    light->SetEmitterUseCustomForce(true);
    light->SetEmitterCustomForce(Vector3(50.0f, 0.0f, 0.0f));
    light->SetEmitterUseKillBox(true);
    QueueBehind(heavy, light, updater); // pushed towards +X
    ASSERT_TRUE(light->IsUpdateRequested());
    ASSERT_EQ(light->GetParticleAliveCount(), 1);
    float const before = light->GetParticleList()[0].vVelocity.x;
    if (light->IsUpdateFinished())
        GTEST_SKIP() << "the worker finished before the emitter could be changed";
    light->SetEmitterCustomForce(Vector3(-50.0f, 0.0f, 0.0f));
    light->SetEmitterKillBox(Box(Vector3(1000.0f, 1000.0f, 1000.0f), Vector3(1001.0f, 1001.0f, 1001.0f)));
    updater->Flush();
    Frames(light, 1, 0.01f);
    ASSERT_EQ(light->GetParticleAliveCount(), 1) << "killed by a box set after the hand-over";
    EXPECT_GT(light->GetParticleList()[0].vVelocity.x, before) << "still pushed towards +X";
    updater->Flush();
    Frames(light, 1, 0.01f); // this hand-over takes the new box
    updater->Flush();
    Frames(light, 1, 0.01f);
    EXPECT_EQ(light->GetParticleAliveCount(), 0);
}

// The same instance updated on the updater thread and in place gives the
// same particles, one frame later (the threaded result is picked up by the
// next frame).
TEST_F(ParticleInstances, ThreadedAndSynchronousUpdatesAgree)
{
    auto configure = [](GFXParticleSystem *s) {
        s->SetParticleMaxCount(300);
        s->SetEmitterType(GFXParticleSystem::kEmitterCone);
        s->SetEmitterParam(0, 0.5f);
        s->SetParticleGravity(-0.5f);
        s->SetParticleFriction(0.3f);
        s->SetParticleRotationSpeed(0.5f);
        s->SetSystemUseRandomInitialOrientation(true);
        s->SetParticleGenerationRate(0.8f);
    };
    GFXParticleSystem *inPlace = NewSystem(true);
    GFXParticleSystem *threaded = NewSystem(false);
    configure(inPlace);
    configure(threaded);
    GFXParticleSystemInstance *a = NewInstance(inPlace, 1234);
    GFXParticleSystemInstance *b = NewInstance(threaded, 1234);
    GFXParticleSystemUpdater *updater = kernel->GetParticleSystemUpdater();
    ASSERT_NE(updater, nullptr);

    std::vector<std::vector<GFXParticle>> expected;
    for (int frame = 0; frame < 100; ++frame) {
        GFXParticleSystemInstance::SetFrameIndex(uint32_t(frame));
        a->RunOneFrame(1.0f / 30.0f, false, nullptr);
        expected.emplace_back(a->GetParticleList(), a->GetParticleList() + a->GetParticleAliveCount());
        b->RunOneFrame(1.0f / 30.0f, false, nullptr);
        updater->Flush();
        if (frame < 2)
            continue;
        std::vector<GFXParticle> const &want = expected[size_t(frame) - 1];
        ASSERT_EQ(b->GetParticleAliveCount(), want.size()) << "frame " << frame;
        for (size_t i = 0; i < want.size(); ++i) {
            GFXParticle const &x = want[i];
            GFXParticle const &y = b->GetParticleList()[i];
            ASSERT_TRUE(x.fAge == y.fAge && x.vPosition == y.vPosition && x.vVelocity == y.vVelocity &&
                        x.fSize == y.fSize && x.oColor.GetR8G8B8A8() == y.oColor.GetR8G8B8A8() &&
                        x.iAngle == y.iAngle && x.iSpin == y.iSpin && x.iLife == y.iLife)
                << "frame " << frame << " particle " << i;
        }
    }
    EXPECT_GT(b->GetParticleAliveCount(), 50);
}

// The worker starts with the first push, parks after ten seconds without
// work, wakes on the next push and runs records in push order.
TEST_F(ParticleInstances, UpdaterStartsParksAndWakes)
{
    GFXParticleSystemUpdater updater;
    EXPECT_FALSE(updater.IsRunning());
    updater.Flush(); // nothing to wait for
    GFXParticleSystem *system = NewSystem(false);
    std::vector<GFXParticleSystemInstance *> instances;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(NewInstance(system));
        Frames(instances.back(), 1, 0.0f); // lists made, nothing pushed yet
    }
    auto waitFor = [](auto condition) { return TestSupport::WaitFor(condition); };

    ASSERT_TRUE(updater.PushParticleSystem(instances[0], 0.01f, nullptr));
    EXPECT_TRUE(updater.IsRunning());
    updater.Flush();
    EXPECT_TRUE(instances[0]->IsUpdateFinished());

    gParticleTestNow += 11.0;
    ASSERT_TRUE(waitFor([&] { return updater.IsPaused(); })) << "the idle worker parks";
    ASSERT_TRUE(updater.PushParticleSystem(instances[1], 0.01f, nullptr));
    ASSERT_TRUE(updater.PushParticleSystem(instances[2], 0.01f, nullptr));
    // When the later record is done, the earlier one is too.
    ASSERT_TRUE(waitFor([&] { return instances[2]->IsUpdateFinished(); })) << "a push wakes the worker";
    EXPECT_TRUE(instances[1]->IsUpdateFinished());
    EXPECT_FALSE(updater.IsPaused());
}

// The instance record keeps the system's name and the emitter's place.
TEST_F(ParticleInstances, RecordRoundTrip)
{
    TestSupport::TempFolder folder;
    kernel->SetWorkPath((folder.Path() + "/").c_str());
    folder.Put("Resources/Particles/.keep");
    {
        // A version-1 system file: the rows every version has.
        File file;
        std::string const path = folder.Path() + "/Resources/Particles/Smoke.par";
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        file << String("NcP") << uint8_t(1) << uint32_t(0) << uint8_t(0) << uint16_t(33);
        for (int i = 0; i < 11; ++i)
            file << uint8_t(100);
        for (int i = 0; i < 4; ++i)
            file << uint32_t(0);
        for (int i = 0; i < 4; ++i)
            file << 1.0f;
        file << String("");
        ASSERT_TRUE(file.Close());
    }
    GFXParticleSystem *named = static_cast<GFXParticleSystem *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypeParticleSystem, String("Smoke")));
    ASSERT_NE(named, nullptr);
    aSystems.push_back(named);

    GFXParticleSystemInstance *instance = NewInstance(named);
    instance->SetEmitterPosition(Vector3(1.0f, 2.0f, 3.0f));
    instance->SetEmitterOrientation(Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    std::string const record = folder.Path() + "/record.bin";
    {
        File out;
        ASSERT_TRUE(out.OpenForSave(record.c_str(), true));
        ASSERT_TRUE(instance->Save(out));
        ASSERT_TRUE(out.Close());
    }
    GFXParticleSystemInstance *back = NewInstance(nullptr);
    File in;
    ASSERT_TRUE(in.OpenForLoad(record.c_str(), true));
    EXPECT_TRUE(back->Load(in));
    in.Close();
    EXPECT_EQ(back->GetParticleSystem(), named);
    EXPECT_EQ(back->GetEmitterPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back->GetEmitterOrientation().y, 0.70710678f);

    ResourceRefList refs;
    EXPECT_TRUE(back->SearchReferencedResources(Resource::kTypeParticleSystem, refs, false));
    EXPECT_EQ(refs.GetCount(), 1u);
    EXPECT_FALSE(NewInstance(nullptr)->SearchReferencedResources(Resource::kTypeAny, refs, false));
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
