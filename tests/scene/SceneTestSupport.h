#pragma once

#include "kernel/KernelTestSupport.h"

#include "foundation/Memory.h"
#include "scene/Scene.h"

#include <vector>

namespace Tovarin::EngineCore::KernelTest {

// A kernel fixture that makes scenes for a test and releases them before
// the kernel shuts down.
class SceneFixture : public KernelFixture
{
protected:
    void TearDown() override
    {
        for (Scene *scene : aScenes)
            scene->Release();
        aScenes.clear();
        KernelFixture::TearDown();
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

} // namespace Tovarin::EngineCore::KernelTest
