#pragma once

// Particle systems and polygon trails that tests hold, and objects of the
// sfx kind carrying emitters and trails made on them, for the sfx package's
// script and native tests. The renderables' clock is fixed while it lives,
// so that no emitter counts as unseen for long.

#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXRenderable.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectSfxAttributes.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore::SfxTestSupport {

class SfxTestEffects
{
public:
    // Fixes the renderables' clock.
    void StartEffects() { GFXRenderable::SetTimeSource(Clock); }

    // Drops the effects of the objects given to AddEffects, then the
    // systems and trails.
    void StopEffects()
    {
        if (GFXParticleSystemUpdater *updater = Kernel::GetInstance()->GetParticleSystemUpdater())
            updater->Flush();
        for (Object *object : aEffectObjects)
            object->DestroySfxAttributes();
        aEffectObjects.clear();
        for (GFXParticleSystem *system : aSystems)
            system->Release();
        aSystems.clear();
        for (GFXPolygonTrail *trail : aTrailResources)
            trail->Release();
        aTrailResources.clear();
        GFXRenderable::SetTimeSource(nullptr);
    }

    // A particle system of `count` particles alive from the start, none
    // emitted later.
    GFXParticleSystem *NewSystem(uint16_t count, bool synchronous = true)
    {
        GFXParticleSystem *system = nullptr;
        EXPECT_TRUE(GFXParticleSystem::Create(&system));
        system->SetSystemUseSynchronousUpdate(synchronous);
        system->SetParticleMaxCount(count);
        system->SetParticleInitialyAlive(1.0f);
        system->SetParticleGenerationRate(0.0f);
        aSystems.push_back(system);
        return system;
    }

    // Gives an object of the sfx kind emitters on the systems and `trails`
    // trails that start by themselves.
    void AddEffects(Object *object, std::vector<GFXParticleSystem *> const &systems, int trails = 0)
    {
        ObjectSfxAttributes *sfx = object->GetSfxAttributes();
        ASSERT_NE(sfx, nullptr);
        aEffectObjects.push_back(object);
        for (GFXParticleSystem *system : systems)
            EXPECT_NE(sfx->CreateParticleEmitter(system), nullptr);
        for (int t = 0; t < trails; ++t) {
            GFXPolygonTrail *trail = nullptr;
            EXPECT_TRUE(GFXPolygonTrail::Create(&trail));
            trail->SetSegmentMaxCount(8);
            trail->SetSegmentGenerationStep(0.001f);
            trail->SetSegmentLifeTime(100.0f);
            trail->SetUseAutoStart(true);
            aTrailResources.push_back(trail);
            EXPECT_NE(sfx->CreatePolygonTrail(trail), nullptr);
        }
    }

    // Runs the emitter for n frames of 10 ms.
    static void Frames(GFXParticleSystemInstance *emitter, int n)
    {
        for (int i = 0; i < n; ++i) {
            GFXParticleSystemInstance::SetFrameIndex(GFXParticleSystemInstance::iFrameIndex + 1);
            emitter->RunOneFrame(0.01f, false, nullptr);
        }
    }

    std::vector<GFXParticleSystem *> aSystems;
    std::vector<GFXPolygonTrail *> aTrailResources;

private:
    static double Clock() { return 100.0; }

    std::vector<Object *> aEffectObjects;
};

} // namespace Tovarin::EngineCore::SfxTestSupport
