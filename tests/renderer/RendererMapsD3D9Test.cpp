#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "platform/d3d9/D3D9StandIn.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::RendererMapsD3D9Tests {

namespace D3D = Platform::D3D9;

// One scene of a frame as the Direct3D 9 stand-in saw it: the viewport in
// force when the scene ended, and the copy made after it ("" for none),
// with the back buffer named "window" and a texture's level by the texture.
struct ScenePass
{
    std::string sViewport;
    std::string sCopy;
};

// The kernel's device on the Direct3D 9 stand-in, in a 64 x 48 window (the
// back buffer keeps the stand-in's 800 x 600 display mode), with a
// renderer and a scene. The device has no render-to-texture objects, so
// every render map is drawn into the window and copied.
class MapsD3D9Fixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverDirect3D9);
        ASSERT_EQ(device->GetCaps().framebufferObjects, 0);
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("MapsD3D9")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pCamera->SetVisible(true);
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        for (GFXRenderMap *map : aMaps)
            map->Release();
        device->Shutdown();
        KernelFixture::TearDown();
        D3D::Reset();
    }

    // A map that asks for 32 x 32 texels; the 64 x 48 window holds 64 x 32
    // of a power of two, so its texture is 32 x 32.
    GFXRenderMap *NewMap()
    {
        auto *map = static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeRenderMap));
        EXPECT_NE(map, nullptr);
        if (map == nullptr)
            return nullptr;
        aMaps.push_back(map);
        map->SetDesiredWidth(32);
        map->SetDesiredHeight(32);
        EXPECT_TRUE(map->AdjustSizeToDesiredSize());
        return map;
    }
    static std::string LevelOf(GFXRenderMap *map)
    {
        GFXTexture *texture = map->GetColorTexture();
        if (texture == nullptr || texture->GetDeviceHandle() == 0)
            return "no texture";
        return reinterpret_cast<D3D::Texture *>(texture->GetDeviceHandle())->GetName() + "[0]";
    }

    // Draws one frame and reads its scenes from the journal.
    std::vector<ScenePass> DrawFrame()
    {
        D3D::Device *d3d = GetContextDevice_DX9(GFXDeviceContext::GetCurrent());
        D3D::Surface *backBuffer = nullptr;
        if (d3d == nullptr || d3d->GetRenderTarget(0, backBuffer) != D3D::kOK)
            return {};
        std::string const window = backBuffer->GetName();
        backBuffer->Release();

        size_t const first = D3D::Journal().size();
        EXPECT_TRUE(pRenderer->Draw(pScene, true));
        std::vector<ScenePass> passes;
        std::string viewport = "unset";
        bool inScene = false;
        for (size_t i = first; i < D3D::Journal().size(); ++i) {
            std::string const &line = D3D::Journal()[i];
            std::string const call = line.substr(line.find('.') + 1);
            if (call.rfind("SetViewport ", 0) == 0)
                viewport = call.substr(12);
            else if (call == "BeginScene")
                inScene = true;
            else if (call == "EndScene" && inScene) {
                inScene = false;
                passes.push_back({viewport, ""});
            } else if (call.rfind("StretchRect ", 0) == 0 && !passes.empty() && passes.back().sCopy.empty()) {
                std::string copy = call.substr(12);
                if (copy.rfind(window + " ", 0) == 0)
                    copy = "window" + copy.substr(window.size());
                passes.back().sCopy = copy;
            }
        }
        return passes;
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    std::vector<GFXRenderMap *> aMaps;
};

// The map's 32 x 32 texels are drawn in the window's bottom-left corner:
// the viewport is 32 / 64 of the width and 32 / 48 of the height, which
// with rows counted from the top starts at row 48 - 32 = 16; the copy takes
// that same block, rows 16 to 48 of the back buffer, whole into the map's
// texture. The frame itself is drawn over the whole window afterwards.
TEST_F(MapsD3D9Fixture, ARenderMapCameraDrawsInTheWindowAndCopiesThatBlockIntoItsTexture)
{
    GFXRenderMap *map = NewMap();
    ASSERT_NE(map, nullptr);
    pCamera->GetCameraAttributes()->SetRenderMap(map);
    pCamera->GetCameraAttributes()->SetAspect(1.0f);
    std::vector<ScenePass> const passes = DrawFrame();
    pCamera->GetCameraAttributes()->SetRenderMap(nullptr);

    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].sViewport, "0,16,32x32");
    EXPECT_EQ(passes[0].sCopy, "window 0,16,32,48 -> " + LevelOf(map) + " 0,0,32,32 filter=0");
    EXPECT_EQ(passes[1].sViewport, "0,0,64x48");
    EXPECT_EQ(passes[1].sCopy, "");
    EXPECT_EQ(pCamera->GetCameraAttributes()->GetAspect(), 1.0f) << "the camera's aspect is given back";
}

// A water plane under a camera at height 5 looking down 30 degrees: its
// reflection and then its refraction are drawn in the same corner of the
// window and copied, each into its own map, before the frame.
TEST_F(MapsD3D9Fixture, AReflectorsTwoImagesAreCopiedFromTheWindowBeforeTheFrame)
{
    pScene->SetActiveCamera(pCamera);
    float const pitch = 3.14159265f / 6.0f;
    float const s = std::sin(pitch), c = std::cos(pitch);
    pCamera->GetTransform().SetTranslation(Vector3(0, 5, 0), Transform::kSpaceGlobal);
    pCamera->GetTransform().SetRotation(Quaternion().SetAxis(Vector3(1, 0, 0), Vector3(0, c, -s), Vector3(0, s, c)),
                                        Transform::kSpaceGlobal);
    pCamera->Update(true);
    // The reflector lies in the plane y = 0, its -Z axis turned up.
    Object *reflector = pScene->CreateObject(Object::kTypeReflector);
    ASSERT_NE(reflector, nullptr);
    reflector->SetVisible(true);
    reflector->GetTransform().SetTranslation(Vector3(0, 0, -10), Transform::kSpaceGlobal);
    reflector->GetTransform().SetRotation(Quaternion().SetAxis(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)),
                                          Transform::kSpaceGlobal);
    reflector->GetTransform().SetScale(Vector3(40, 40, 1));
    reflector->InvalidateBoundingVolumes(true);
    reflector->UpdateBoundingVolumes();
    GFXRenderMap *reflection = NewMap();
    GFXRenderMap *refraction = NewMap();
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(refraction, nullptr);
    reflector->GetReflectorAttributes()->SetReflectionRenderMap(reflection);
    reflector->GetReflectorAttributes()->SetRefractionRenderMap(refraction);

    std::vector<ScenePass> const passes = DrawFrame();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].sViewport, "0,16,32x32");
    EXPECT_EQ(passes[0].sCopy, "window 0,16,32,48 -> " + LevelOf(reflection) + " 0,0,32,32 filter=0");
    EXPECT_EQ(passes[1].sViewport, "0,16,32x32");
    EXPECT_EQ(passes[1].sCopy, "window 0,16,32,48 -> " + LevelOf(refraction) + " 0,0,32,32 filter=0");
    EXPECT_EQ(passes[2].sViewport, "0,0,64x48");
    EXPECT_EQ(passes[2].sCopy, "");
    EXPECT_FALSE(pRenderer->IsReflectionPass() || pRenderer->IsRefractionPass() || pRenderer->IsOffscreenPass());

    reflector->GetReflectorAttributes()->SetReflectionRenderMap(nullptr);
    reflector->GetReflectorAttributes()->SetRefractionRenderMap(nullptr);
}

} // namespace Tovarin::EngineCore::RendererMapsD3D9Tests
