#include "tests/scriptapi/lua/RenderPackageFixture.h"

#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/resources/PanelMeshSupport.h"

#include <array>
#include <string>
#include <vector>

namespace AIScriptAPI_ProjectorFrameTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

constexpr uint32_t kFrameBackground = 0x000000FFu;

// Counts the texture uploads the OpenGL back end is asked for, passing
// each on to it.
struct UploadCounter
{
    static inline uint32_t iCount = 0;
    static inline GFXHardwareBackEnd oTable = {};
    static bool Update(GFXDevice &device, GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                       uint32_t width, uint32_t height, uint32_t rowLength, void const *data, uint32_t format,
                       GFXHandle second, uint32_t last)
    {
        ++iCount;
        return GetHardwareBackEnd_GL().UpdateHardwareTexture2D(device, handle, level, x, y, width, height,
                                                               rowLength, data, format, second, last);
    }
    static void Install()
    {
        oTable = GetHardwareBackEnd_GL();
        oTable.UpdateHardwareTexture2D = Update;
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &oTable);
        iCount = 0;
    }
    static void Uninstall()
    {
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &GetHardwareBackEnd_GL());
    }
};

// A scene on Mesa seen from +z: two white, lit panels side by side, left
// (A) in light and projector group 1, right (B) in group 2; a directional
// red light (object 0) and a projector (object 1) in front of them whose
// map is the pixel map "Canvas".
class ProjectorFrameTest : public RenderPackageFixture
{
protected:
    void SetUp() override
    {
        RenderPackageFixture::SetUp();
        PutPixelMapFile("Canvas", 8, 8);
        ASSERT_NE(Memory::New(pScene, String("Frame")), nullptr);
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kFrameBackground));
        pScene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = pScene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0, 0, 9), Transform::kSpaceGlobal);
        pScene->SetActiveCamera(camera);

        Object *light = pScene->CreateObject(Object::kTypeLight);
        ObjectLightAttributes *attributes = light->GetLightAttributes();
        attributes->SetType(ObjectLightAttributes::kLightTypeDirectional);
        attributes->SetDynamic(true);
        attributes->SetActive(true);
        attributes->SetColor(GFXColor().SetR8G8B8A8(0xFF0000FFu));
        light->GetTransform().Rotate(Vector3(1, 0, 0), -0.6f, Transform::kSpaceGlobal);
        light->SetVisible(true);
        Keep(light);

        Object *projector = pScene->CreateObject(Object::kTypeProjector);
        projector->GetTransform().SetTranslation(Vector3(0, 0, 5), Transform::kSpaceGlobal);
        projector->SetVisible(true);
        Keep(projector);

        pMesh = ::TestSupport::MakePanelMesh();
        ASSERT_NE(pMesh, nullptr);
        MakeMaterial();
        for (float x : {-1.5f, 1.5f}) {
            Object *panel = pScene->CreateObject(Object::kTypeShape);
            panel->SetVisible(true);
            ASSERT_TRUE(panel->GetShapeAttributes()->CreateMeshInstance(pMesh));
            GFXMeshInstance *instance = panel->GetShapeAttributes()->GetMeshInstance();
            instance->SetMaterial(0, pMaterial);
            uint16_t const group = x < 0.0f ? 0x0002 : 0x0004;
            instance->GetLightMask().SetBits(group);
            instance->GetProjectorMask().SetBits(group);
            panel->GetTransform().SetTranslation(Vector3(x, 0, 0), Transform::kSpaceGlobal);
        }
        // The pixel map is chosen, then drawn in green, through the packages.
        EXPECT_EQ(
            Run("local p = obj(1) projector.setFieldOfView(p, 40) projector.setMinClipDistance(p, 0.1) "
                "projector.setMaxClipDistance(p, 50) projector.setColor(p, 1, 1, 1) "
                "projector.setOpacity(p, 1) projector.setMap(p, 'Canvas', projector.kMapTypePixelMap) "
                "local m = pixelmap.getResourceHandle('Canvas') record(pixelmap.lock(m)) "
                "pixelmap.setBlendMode(m, pixelmap.kBlendModeReplace) pixelmap.setPenMode(m, 0) "
                "pixelmap.setFillMode(m, pixelmap.kFillModeSolid) pixelmap.setFillColor(m, 0, 255, 0, 255) "
                "pixelmap.drawRectangle(m, 0, 0, 7, 7) pixelmap.unlock(m)"),
            Texts{"true"});
    }
    void TearDown() override
    {
        UploadCounter::Uninstall();
        if (pScene != nullptr)
            pScene->Release();
        if (pMaterial != nullptr)
            pMaterial->Release();
        if (pMesh != nullptr)
            pMesh->Release();
        RenderPackageFixture::TearDown();
    }

    void Keep(Object *object)
    {
        object->AddRef();
        aObjects.push_back(object);
    }

    // White and lit by the scene's lights.
    void MakeMaterial()
    {
        pMaterial = static_cast<GFXMaterial *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(pMaterial, nullptr);
        pMaterial->SetEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
        pMaterial->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        pMaterial->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        pMaterial->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        pMaterial->SetDynLightingReceiver(true);
    }

    // The centre pixels of panels A and B in a frame drawn now.
    std::array<uint32_t, 2> DrawPanels()
    {
        Renderer *renderer = pKernel->GetMainRenderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr)
            return {0, 0};
        // The scene's frame brings the objects' volumes up to date, as the
        // player's frames do.
        pScene->RunOneFrame(0.0f, Scene::kAnyFrame);
        EXPECT_TRUE(renderer->Draw(pScene, true));
        std::array<uint32_t, 2> centres = {};
        for (int i = 0; i < 2; ++i)
            centres[i] = DeviceTest::ReadTargetPixel(pKernel->GetMainRenderTarget(),
                                                     Column(i == 0 ? -1.5f : 1.5f), kFrameHeight / 2);
        return centres;
    }
    // Where x of the panels' plane lands in the frame.
    uint16_t Column(float x) const
    {
        Matrix44 view, projection;
        pDevice->GetViewMatrix(view);
        pDevice->GetProjMatrix(projection);
        Matrix44 const m = projection * view;
        float const cx = m.GetAt(0, 0) * x + m.GetAt(0, 3);
        float const cw = m.GetAt(3, 0) * x + m.GetAt(3, 3);
        return uint16_t((cx / cw + 1.0f) * 0.5f * kFrameWidth);
    }

    // What a panel's centre shows: red from the light, green from the
    // projected map, both, or neither.
    static std::string Shows(uint32_t rgba)
    {
        bool const red = ((rgba >> 24) & 0xFF) > 100;
        bool const green = ((rgba >> 16) & 0xFF) > 100;
        bool const dim = ((rgba >> 24) & 0xFF) < 30 && ((rgba >> 16) & 0xFF) < 30;
        if (red == green)
            return red ? "both" : (dim ? "dark" : "unclear");
        return red ? "light" : "map";
    }

    Scene *pScene = nullptr;
    GFXMesh *pMesh = nullptr;
    GFXMaterial *pMaterial = nullptr;
};

// The light and the projector reach a panel only where their clip mask
// shares a bit with the panel's mask, whichever bits the scripts set.
TEST_F(ProjectorFrameTest, LightAndProjectorReachOnlyPanelsWhoseMaskBitsOverlap)
{
    struct Case
    {
        int iLightBit, iProjectorBit;
        char const *sA, *sB;
    } const cases[] = {
        {1, 2, "light", "map"},
        {2, 1, "map", "light"},
        {5, 5, "dark", "dark"},
        {33, 34, "light", "map"},
    };
    for (Case const &c : cases) {
        std::string const code =
            "local l, p = obj(0), obj(1) for b = 0, 15 do light.setClipMaskBit(l, b, false) "
            "projector.setClipMaskBit(p, b, false) end light.setClipMaskBit(l, " +
            std::to_string(c.iLightBit) + ", true) projector.setClipMaskBit(p, " +
            std::to_string(c.iProjectorBit) + ", true)";
        Run(code.c_str());
        std::array<uint32_t, 2> const centres = DrawPanels();
        SCOPED_TRACE(code);
        EXPECT_EQ(Shows(centres[0]), c.sA) << std::hex << centres[0];
        EXPECT_EQ(Shows(centres[1]), c.sB) << std::hex << centres[1];
    }
}

// Any number of drawing calls between lock and unlock cost one upload, at
// the unlock; while the map is locked the frame shows the last upload.
TEST_F(ProjectorFrameTest, DrawingUploadsOnceAtTheUnlockAndTheFrameShowsIt)
{
    Run("light.setClipMaskBit(obj(0), 0, false) projector.setClipMaskBit(obj(1), 2, true)");
    uint32_t const green = DrawPanels()[1];
    EXPECT_EQ(Shows(green), "map") << std::hex << green;

    UploadCounter::Install();
    EXPECT_EQ(Run("local m = pixelmap.getResourceHandle('Canvas') record(pixelmap.lock(m)) "
                  "pixelmap.setPenMode(m, pixelmap.kPenModeSolid) pixelmap.setPenColor(m, 0, 0, 255, 255) "
                  "for y = 0, 7 do pixelmap.drawLine(m, 0, y, 7, y) end "
                  "for x = 0, 7 do pixelmap.setPixel(m, x, 0, 0, 0, 255, 255) end"),
              Texts{"true"});
    EXPECT_EQ(UploadCounter::iCount, 0u);
    EXPECT_EQ(DrawPanels()[1], green);

    UploadCounter::iCount = 0;
    Run("pixelmap.unlock(pixelmap.getResourceHandle('Canvas'))");
    EXPECT_EQ(UploadCounter::iCount, 1u);
    uint32_t const blue = DrawPanels()[1];
    EXPECT_LT((blue >> 16) & 0xFF, 30u) << std::hex << blue;
    EXPECT_GT((blue >> 8) & 0xFF, 100u) << std::hex << blue;

    // Unlocking again, or after a lock that changed nothing, uploads nothing.
    UploadCounter::iCount = 0;
    Run("local m = pixelmap.getResourceHandle('Canvas') pixelmap.unlock(m) pixelmap.lock(m) "
        "pixelmap.unlock(m)");
    EXPECT_EQ(UploadCounter::iCount, 0u);
}

} // namespace

}  // namespace AIScriptAPI_ProjectorFrameTests
