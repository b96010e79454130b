#pragma once

#include "kernel/KernelTestSupport.h"

#include "foundation/Memory.h"
#include "scene/Scene.h"

#include <vector>

namespace Tovarin::EngineCore::KernelTest {

// A fixture (a kernel fixture, or one built on it) that makes scenes for a
// test and releases them before the kernel shuts down.
template <class Base> class SceneFixtureOn : public Base
{
protected:
    void TearDown() override
    {
        for (Scene *scene : aScenes)
            scene->Release();
        aScenes.clear();
        Base::TearDown();
    }

    Scene *NewScene(char const *name)
    {
        Scene *scene = nullptr;
        EXPECT_NE(Memory::New(scene, String(name)), nullptr);
        aScenes.push_back(scene);
        return scene;
    }

    std::vector<Scene *> aScenes;
};

using SceneFixture = SceneFixtureOn<KernelFixture>;

} // namespace Tovarin::EngineCore::KernelTest
