#include "renderer/Renderer.h"

#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Game.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "tests/TempFolder.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/resources/PanelMeshSupport.h"
#include "tests/kernel/GameTestSupport.h"
#include "tests/kernel/ScreenshotTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

constexpr uint16_t kSceneDrawWidth = 96;
constexpr uint16_t kSceneDrawHeight = 64;
constexpr uint32_t kSceneDrawBackground = 0x203040FFu;

// A channel of 0xRRGGBBAA as 0..1.
float SceneDrawChannel(uint32_t rgba, int shift) { return float((rgba >> shift) & 0xFF) / 255.0f; }

// A game on the kernel's OpenGL device (Mesa) whose work folder receives
// the resources and the scene file the test makes with the engine's own
// writers; screenshots go to a list.
class SceneDrawGL : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
        std::filesystem::create_directories(oFolder.Path() + "/Scenes");
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kSceneDrawWidth, kSceneDrawHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        game->Run();
        CaptureSavedFiles(game);
        renderer = kernel->GetMainRenderer();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        for (Resource *r : aHeld)
            r->Release();
        for (Scene *s : aScenes)
            s->Release();
        GameFixture::TearDown();
    }

    std::string Dir(char const *folder)
    {
        std::string dir = oFolder.Path() + "/Resources/" + folder;
        std::filesystem::create_directories(dir);
        return dir;
    }
    template <class T> T *Get(Resource::Type type, char const *name)
    {
        Resource *r = kernel->GetResourceFactory()->GetResource(type, String(name));
        EXPECT_NE(r, nullptr) << name;
        if (r != nullptr)
            aHeld.push_back(r);
        return static_cast<T *>(r);
    }

    // An 8 x 8 texture file of one colour (0xRRGGBBAA, alpha ignored). The
    // device may keep textures in 16 bits: the colours the tests use are
    // the same in 5-6-5 bits.
    void PutTexture(char const *name, uint32_t rgba)
    {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 64; ++i)
            pixels.insert(pixels.end(), {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8)});
        ASSERT_TRUE(ImageUtils::WriteTGA((Dir("Textures/") + name + ".tga").c_str(), 8, 8, 3, pixels.data(),
                                         false, false));
    }
    // A material with the texture as its base map, saved as a file: lit by
    // the scene's lights in its diffuse colour, or unlit and glowing in it.
    void PutMaterial(char const *name, char const *texture, uint32_t diffuse, bool lit = true)
    {
        // A temporary resource has a name, so that it can be saved.
        auto *m = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(m, nullptr);
        m->SetEmissive(GFXColor().SetR8G8B8A8(lit ? 0x000000FFu : diffuse));
        m->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        m->SetDiffuse(GFXColor().SetR8G8B8A8(diffuse));
        m->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        m->SetDynLightingReceiver(lit);
        m->SetEffectMap0Texture(Get<GFXTexture>(Resource::kTypeTexture, texture));
        std::filesystem::create_directories(Dir("Materials/"));
        EXPECT_TRUE(m->Save(String((Dir("Materials/") + name + ".mat").c_str())));
        m->Release();
    }
    // A square of side 2 facing +z, four vertices and two triangles,
    // saved as a mesh file.
    void PutPanelMesh(char const *name)
    {
        GFXMesh *mesh = ::TestSupport::MakePanelMesh();
        ASSERT_NE(mesh, nullptr);
        std::filesystem::create_directories(Dir("Meshes/"));
        EXPECT_TRUE(mesh->Save(String((Dir("Meshes/") + name + ".msh").c_str())));
        mesh->Release();
    }

    Scene *NewScene(char const *name)
    {
        Scene *scene = nullptr;
        EXPECT_NE(Memory::New(scene, String(name)), nullptr);
        aScenes.push_back(scene);
        return scene;
    }

    // One panel of the scene: where it is, how it is turned, and the
    // material it wears.
    struct Panel
    {
        Vector3 vAt;
        float fTurnY;
        float fScale;
        char const *sMaterial;
    };

    // Builds a scene with a camera, a tilted directional light and the
    // panels, saves it with the scene writer and loads it back.
    Scene *SaveAndLoadScene(char const *name, std::vector<Panel> const &panels, uint32_t lightColor)
    {
        Scene *scene = NewScene(name);
        scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kSceneDrawBackground));
        scene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = scene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0, 0, 9), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        Object *light = scene->CreateObject(Object::kTypeLight);
        ObjectLightAttributes *attributes = light->GetLightAttributes();
        attributes->SetType(ObjectLightAttributes::kLightTypeDirectional);
        attributes->SetDynamic(true);
        attributes->SetActive(true);
        attributes->SetColor(GFXColor().SetR8G8B8A8(lightColor));
        light->GetTransform().Rotate(Vector3(1, 0, 0), -0.6f, Transform::kSpaceGlobal);
        light->SetVisible(true);
        GFXMesh *mesh = Get<GFXMesh>(Resource::kTypeMesh, "Panel");
        for (Panel const &p : panels) {
            Object *object = scene->CreateObject(Object::kTypeShape);
            object->SetVisible(true);
            EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
            object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(
                0, Get<GFXMaterial>(Resource::kTypeMaterial, p.sMaterial));
            object->GetTransform().SetTranslation(p.vAt, Transform::kSpaceGlobal);
            object->GetTransform().Rotate(Vector3(0, 1, 0), p.fTurnY, Transform::kSpaceGlobal);
            object->GetTransform().SetScale(Vector3(p.fScale, p.fScale, p.fScale));
        }
        EXPECT_TRUE(scene->Save(String("")));
        Scene *loaded = NewScene(name);
        EXPECT_TRUE(loaded->Load());
        EXPECT_EQ(loaded->GetObjectCount(), scene->GetObjectCount());
        return loaded;
    }

    // Draws one frame of the scene and reads every pixel back (bottom row
    // first); the draw calls of the frame are counted.
    ShotImage DrawFrame(Scene *scene)
    {
        device->GetFrameStatistics() = GFXDevice::FrameStatistics();
        EXPECT_TRUE(renderer->Draw(scene, true));
        iDrawCalls = device->GetFrameStatistics().iDrawCalls;
        ShotImage frame;
        frame.iWidth = kSceneDrawWidth;
        frame.iHeight = kSceneDrawHeight;
        for (uint16_t y = 0; y < kSceneDrawHeight; ++y)
            for (uint16_t x = 0; x < kSceneDrawWidth; ++x)
                frame.aPixels.push_back(DeviceTest::ReadTargetPixel(kernel->GetMainRenderTarget(), x, y) |
                                        0xFFu);
        return frame;
    }

    // Where a point of the world lands in the last frame, in pixels from
    // the lower left corner.
    void Project(Vector3 const &p, uint32_t &x, uint32_t &y) const
    {
        Matrix44 view, projection;
        device->GetViewMatrix(view);
        device->GetProjMatrix(projection);
        Matrix44 const m = projection * view;
        float clip[4];
        for (uint8_t r = 0; r < 4; ++r)
            clip[r] = m.GetAt(r, 0) * p.x + m.GetAt(r, 1) * p.y + m.GetAt(r, 2) * p.z + m.GetAt(r, 3);
        x = uint32_t((clip[0] / clip[3] + 1.0f) * 0.5f * kSceneDrawWidth);
        y = uint32_t((clip[1] / clip[3] + 1.0f) * 0.5f * kSceneDrawHeight);
    }

    TestSupport::TempFolder oFolder;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    uint32_t iDrawCalls = 0;
    std::vector<Resource *> aHeld;
    std::vector<Scene *> aScenes;
};

} // namespace

// Three textured panels, one turned away from the light, are saved in a
// scene file, loaded and drawn. The centre of each shows the vertex-lit
// colour the texture stage doubles: 2 x texture x diffuse x light x
// max(0, n . l), with n and l taken from the loaded scene's objects.
// Screenshots through the game hold the same frame.
TEST_F(SceneDrawGL, ASavedSceneIsDrawnWithItsLightsAndTextures)
{
    PutTexture("Sand", 0x84FFC6FFu);
    PutTexture("Moss", 0xFF8242FFu);
    PutMaterial("SandPaint", "Sand", 0xFF8040FFu);
    PutMaterial("MossPaint", "Moss", 0x80C0FFFFu);
    PutPanelMesh("Panel");
    uint32_t const lightColor = 0xFFFFFFFFu;
    Scene *scene = SaveAndLoadScene("Gallery",
                                    {{Vector3(-2.6f, 0, 0), 0.0f, 1.0f, "SandPaint"},
                                     {Vector3(0, 0, 0), 0.5f, 1.0f, "MossPaint"},
                                     {Vector3(2.6f, 0, 0), 0.0f, 0.8f, "SandPaint"}},
                                    lightColor);
    ShotImage const frame = DrawFrame(scene);
    EXPECT_EQ(renderer->GetOpaqueShapes().GetCount(), 3u);

    Object *light = nullptr;
    for (uint32_t i = 0; i < scene->GetObjectCount(); ++i)
        if (scene->GetObjectAt(i)->IsKindOf(Object::kTypeLight))
            light = scene->GetObjectAt(i);
    ASSERT_NE(light, nullptr);
    Vector3 const towardsLight = -light->GetTransform().GetDirection(Transform::kSpaceGlobal);
    uint32_t checked = 0;
    for (uint32_t i = 0; i < scene->GetObjectCount(); ++i) {
        Object *object = scene->GetObjectAt(i);
        if (!object->IsKindOf(Object::kTypeShape))
            continue;
        GFXMaterial *material = object->GetShapeAttributes()->GetMeshInstance()->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        bool const sand = material->GetName() == String("SandPaint");
        uint32_t const texel = sand ? 0x84FFC6FFu : 0xFF8242FFu;
        Vector3 normal = object->GetTransform().GetZAxis(Transform::kSpaceGlobal);
        normal.Normalize();
        float const lit = std::max(0.0f, normal.DotProduct(towardsLight));
        uint32_t expected = 0xFFu;
        for (int shift = 8; shift < 32; shift += 8) {
            float const vertex =
                std::min(1.0f, SceneDrawChannel(material->GetDiffuse().GetR8G8B8A8(), shift) *
                                   SceneDrawChannel(lightColor, shift) * lit);
            float const value = std::min(1.0f, 2.0f * SceneDrawChannel(texel, shift) * vertex);
            expected |= uint32_t(std::lround(value * 255.0f)) << shift;
        }
        uint32_t x = 0, y = 0;
        Project(object->GetTransform().GetTranslation(Transform::kSpaceGlobal), x, y);
        SCOPED_TRACE(std::string(material->GetName().GetBuffer()) + " at " + std::to_string(x) + ", " +
                     std::to_string(y));
        ASSERT_LT(x, frame.iWidth);
        ASSERT_LT(y, frame.iHeight);
        EXPECT_TRUE(ShotNear(frame.At(x, y), expected, 3))
            << std::hex << frame.At(x, y) << " vs " << expected;
        ++checked;
    }
    EXPECT_EQ(checked, 3u);
    // Between the panels and above them: the background.
    EXPECT_EQ(frame.At(kSceneDrawWidth / 2, kSceneDrawHeight - 2), kSceneDrawBackground);

    struct Case
    {
        char const *sName;
        ShotImage (*pDecode)(std::vector<unsigned char> const &);
        int iTolerance;
    };
    // Lossy pictures are compared loosely, and only in flat areas.
    Case const cases[] = {
        {"gallery.bmp", DecodeBMP, 0}, {"gallery.tga", DecodeTGA, 0}, {"gallery.jpg", DecodeJPEG, 48}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SavedFiles().clear();
        ASSERT_TRUE(game->TakeScreenshot(c.sName, false, 0, 0));
        ASSERT_EQ(SavedFiles().size(), 1u);
        ShotImage const image = c.pDecode(SavedFiles()[0].aBytes);
        ASSERT_EQ(image.iWidth, frame.iWidth);
        ASSERT_EQ(image.iHeight, frame.iHeight);
        uint32_t differing = 0;
        for (uint32_t y = 0; y < frame.iHeight; ++y)
            for (uint32_t x = 0; x < frame.iWidth; ++x)
                if (!ShotNear(image.At(x, y), frame.At(x, y), c.iTolerance))
                    ++differing;
        // JPEG blurs the panels' edges; every other pixel is the frame's.
        EXPECT_LE(differing, c.iTolerance == 0 ? 0u : frame.iWidth * frame.iHeight / 10);
    }
}

// Small unlit panels sharing a material are merged into a few draws of
// pre-transformed vertices; the frame is the same as when each panel is
// drawn on its own.
TEST_F(SceneDrawGL, BatchedPanelsDrawTheSameFrame)
{
    PutTexture("Sand", 0x84FFC6FFu);
    PutMaterial("SandPaint", "Sand", 0xFF8040FFu, false);
    PutTexture("Moss", 0xFF8242FFu);
    PutMaterial("MossPaint", "Moss", 0x80C0FFFFu, false);
    PutPanelMesh("Panel");
    std::vector<Panel> panels;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            panels.push_back(
                {Vector3(-4.0f + 2.0f * float(column), -2.2f + 2.2f * float(row), -float(column)),
                 0.3f * float(column - 2), 0.5f + 0.1f * float(row),
                 column == 4 ? "MossPaint" : "SandPaint"});
    Scene *scene = SaveAndLoadScene("Wall", panels, 0xFFE0C0FFu);

    renderer->SetUseBatching(false);
    ShotImage const alone = DrawFrame(scene);
    uint32_t const aloneDraws = iDrawCalls;
    renderer->SetUseBatching(true);
    ShotImage const batched = DrawFrame(scene);
    EXPECT_EQ(aloneDraws, 15u);
    EXPECT_LT(iDrawCalls, aloneDraws);
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr);

    uint32_t painted = 0;
    for (uint32_t y = 0; y < alone.iHeight; ++y)
        for (uint32_t x = 0; x < alone.iWidth; ++x) {
            ASSERT_TRUE(ShotNear(batched.At(x, y), alone.At(x, y), 1)) << x << ", " << y;
            if (alone.At(x, y) != kSceneDrawBackground)
                ++painted;
        }
    EXPECT_GT(painted, alone.iWidth * alone.iHeight / 8);
}

} // namespace Tovarin::EngineCore::KernelTest
