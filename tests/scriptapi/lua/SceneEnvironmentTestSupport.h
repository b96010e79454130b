#pragma once

// What the scene environment tests of both script faces share: named
// textures the resource factory finds, the sky box faces in the order
// scripts number them, and a frame of the scene drawn on the kernel's
// OpenGL device (Mesa).

#include "files/ResourceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Tovarin::EngineCore::SceneEnvironmentTestSupport {

// A texture of that name (a volume texture when depth is above 1), kept in
// `kept` for the test to release.
inline GFXTexture *AddNamedTexture(std::vector<Resource *> &kept, char const *name, uint16_t depth = 1)
{
    auto *texture = static_cast<GFXTexture *>(
        ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeTexture, name));
    EXPECT_NE(texture, nullptr);
    if (texture != nullptr) {
        texture->SetDepth(depth);
        kept.push_back(texture);
    }
    return texture;
}

// Faces 0 to 5: front (-z), right (+x), back (+z), left (-x), top (+y) and
// bottom (-y).
inline std::array<GFXTexture *, 6> SkyBoxFaces(Scene const *scene)
{
    return {scene->GetSkyBoxTextureNegativeZ(), scene->GetSkyBoxTexturePositiveX(),
            scene->GetSkyBoxTexturePositiveZ(), scene->GetSkyBoxTextureNegativeX(),
            scene->GetSkyBoxTexturePositiveY(), scene->GetSkyBoxTextureNegativeY()};
}

// Makes a camera of the scene active at the point, looking down -z.
inline void AddActiveCamera(Scene *scene, Vector3 const &at)
{
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    camera->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
    scene->SetActiveCamera(camera);
    camera->Release();
}

// The kernel's device started on a frame of that size, drawing into its
// main render target, and the scene seen by a camera 9 units up +z.
inline void StartSceneFrame(Kernel *kernel, Scene *scene, uint16_t width, uint16_t height)
{
    GFXDevice *device = kernel->GetGFXDevice();
    ASSERT_TRUE(
        device->Init(0, 0, width, height, false, false, 0, false, nullptr, false, false, false, false));
    ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    AddActiveCamera(scene, Vector3(0.0f, 0.0f, 9.0f));
}

// One frame of the scene; the pixel at (x, y) as 0xRRGGBBAA.
inline uint32_t DrawScenePixel(Kernel *kernel, Scene *scene, uint16_t x, uint16_t y)
{
    Renderer *renderer = kernel->GetMainRenderer();
    EXPECT_NE(renderer, nullptr);
    if (renderer == nullptr)
        return 0;
    scene->RunOneFrame(0.0f, Scene::kAnyFrame);
    EXPECT_TRUE(renderer->Draw(scene, true));
    return DeviceTest::ReadTargetPixel(kernel->GetMainRenderTarget(), x, y);
}

} // namespace Tovarin::EngineCore::SceneEnvironmentTestSupport
