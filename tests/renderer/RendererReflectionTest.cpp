#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/graphics/device/DrawTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/renderer/RendererBoxSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

constexpr float kReflectionTestPi = 3.14159265f;

::testing::AssertionResult ReflectionNear(Vector3 const &actual, Vector3 const &expected)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(actual[k] - expected[k]) > 1e-4f) {
            char text[160];
            std::snprintf(text, sizeof(text), "(%g, %g, %g) is not (%g, %g, %g)", actual.x, actual.y,
                          actual.z, expected.x, expected.y, expected.z);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

// The rotation of a camera looking down `pitch` radians towards -Z.
Quaternion ReflectionPitchedDown(float pitch)
{
    float const s = std::sin(pitch), c = std::cos(pitch);
    return Quaternion().SetAxis(Vector3(1, 0, 0), Vector3(0, c, -s), Vector3(0, s, c));
}

// A scene whose camera stands at height 5 looking down 30 degrees, over a
// reflector lying in the plane y = 0 with its normal up.
struct ReflectionSceneSupport
{
    void Open(Vector3 const &eye)
    {
        ASSERT_NE(Memory::New(pScene, String("Reflection")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
        Place(eye);
    }
    void Place(Vector3 const &eye)
    {
        pCamera->GetTransform().SetTranslation(eye, Transform::kSpaceGlobal);
        pCamera->GetTransform().SetRotation(ReflectionPitchedDown(kReflectionTestPi / 6.0f),
                                            Transform::kSpaceGlobal);
        pCamera->Update(true);
    }
    void Close()
    {
        if (pScene != nullptr)
            pScene->Release();
        pScene = nullptr;
    }
    // A reflector in the plane y = 0 (its -Z axis turned up), `size` wide.
    Object *AddReflector(Vector3 const &at, float size)
    {
        Object *object = pScene->CreateObject(Object::kTypeReflector);
        object->SetVisible(true);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().SetRotation(
            Quaternion().SetAxis(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)),
            Transform::kSpaceGlobal);
        object->GetTransform().SetScale(Vector3(size, size, 1));
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
};

} // namespace

TEST(ReflectionMirrorPose, MirrorsTheCameraAndKeepsItUpright)
{
    float const s = std::sin(kReflectionTestPi / 6.0f), c = std::cos(kReflectionTestPi / 6.0f);
    struct Case
    {
        char const *sName;
        Plane oPlane;
        Vector3 vEye;
        Quaternion qRotation;
        Vector3 vMirrorEye;
        Vector3 vMirrorForward;
        Vector3 vMirrorUp;
    };
    Case const cases[] = {
        {"height 5 looking down 30 degrees over y = 0", Plane(Vector3(0, 1, 0), Vector3(0, 0, 0)),
         Vector3(0, 5, 0), ReflectionPitchedDown(kReflectionTestPi / 6.0f), Vector3(0, -5, 0),
         Vector3(0, s, -c), Vector3(0, c, s)},
        // Y' = -reflect(Y): upright over water, turned over by a wall.
        {"a wall at x = 2, the camera looking at it", Plane(Vector3(-1, 0, 0), Vector3(2, 0, 0)),
         Vector3(-3, 1, 0), Quaternion().SetAxis(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0)),
         Vector3(7, 1, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0)},
    };
    for (Case const &t : cases) {
        SCOPED_TRACE(t.sName);
        Transform camera;
        camera.SetRotation(t.qRotation, Transform::kSpaceGlobal);
        Vector3 eye;
        Quaternion rotation;
        RendererReflectionManager::ComputeMirrorPose(
            t.oPlane, t.vEye, camera.GetXAxis(Transform::kSpaceGlobal),
            camera.GetYAxis(Transform::kSpaceGlobal), camera.GetDirection(Transform::kSpaceGlobal), eye,
            rotation);
        EXPECT_TRUE(ReflectionNear(eye, t.vMirrorEye));
        Transform mirror;
        mirror.SetRotation(rotation, Transform::kSpaceGlobal);
        Vector3 const mx = mirror.GetXAxis(Transform::kSpaceGlobal),
                      my = mirror.GetYAxis(Transform::kSpaceGlobal),
                      mz = mirror.GetZAxis(Transform::kSpaceGlobal);
        EXPECT_TRUE(ReflectionNear(-mz, t.vMirrorForward));
        EXPECT_TRUE(ReflectionNear(my, t.vMirrorUp));
        // A proper rotation: X' x Y' = Z', determinant +1.
        EXPECT_TRUE(ReflectionNear(mx.CrossProduct(my), mz));
        EXPECT_NEAR(mx.CrossProduct(my).DotProduct(mz), 1.0f, 1e-4f);
    }
}

namespace {

// The reflection manager of a renderer on the null device: the reflectors
// are chosen, no image is drawn.
class ReflectionChoice : public DrawTest::DrawFixture, protected ReflectionSceneSupport
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        device->GetCaps().renderMaps = 1;
        pRenderer = std::make_unique<Renderer>(device);
        Open(Vector3(0, 5, 0));
    }
    void TearDown() override
    {
        pRenderer.reset();
        Close();
        DrawFixture::TearDown();
    }

    std::unique_ptr<Renderer> pRenderer;
};

} // namespace

TEST_F(ReflectionChoice, OnlyReflectorsTheCameraCanSeeAreDrawnTheOceansFirst)
{
    Object *seen = AddReflector(Vector3(0, 0, -10), 20.0f);
    Object *hidden = AddReflector(Vector3(0, 0, -12), 20.0f);
    hidden->SetVisible(false);
    Object *faded = AddReflector(Vector3(0, 0, -14), 20.0f);
    faded->SetUseDistanceClipping(true);
    faded->SetDistanceClippingFadeCursor(0.0f);
    AddReflector(Vector3(0, 0, 60), 2.0f); // behind the camera
    Object *occluded = AddReflector(Vector3(0, 0, -16), 20.0f);
    ObjectCameraAttributes *camera = pCamera->GetCameraAttributes();
    camera->GetOcclusionData().hOccludedCounters.Add(occluded->GetSerial(), 2u);
    ASSERT_TRUE(pRenderer->GetOcclusionManager()->IsOccluded(camera, occluded));
    // The ocean's reflector counts even outside the view.
    ASSERT_TRUE(pScene->CreateOcean(8, 1.0f, 1.0f));
    Object *ocean = pScene->GetOceanReflector();
    ASSERT_NE(ocean, nullptr);
    // Without maps no image is drawn: only the choice is looked at.
    ocean->GetReflectorAttributes()->SetReflectionRenderMap(nullptr);
    ocean->GetReflectorAttributes()->SetRefractionRenderMap(nullptr);
    ocean->GetTransform().SetTranslation(Vector3(0, 0, 500), Transform::kSpaceGlobal);
    ocean->GetTransform().SetScale(Vector3(1, 1, 1));
    ocean->InvalidateBoundingVolumes(true);
    ocean->UpdateBoundingVolumes();

    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_LT(faded->GetDistanceClippingFadeOpacity(), 0.000001f);
    ASSERT_FALSE(pRenderer->IsInFrustum(ocean));
    std::vector<Object *> chosen;
    for (uint32_t i = 0; i < pRenderer->GetReflectionManager()->GetReflectors().GetCount(); ++i)
        chosen.push_back(pRenderer->GetReflectionManager()->GetReflectors()[i]);
    EXPECT_EQ(chosen, (std::vector<Object *>{ocean, seen}))
        << "hidden, faded, outside the view and occluded go";
}

// A device without render maps has nowhere to draw the images: no
// reflector is even looked at.
TEST_F(ReflectionChoice, ADeviceWithoutRenderMapsDrawsNoReflection)
{
    AddReflector(Vector3(0, 0, -10), 20.0f);
    device->GetCaps().renderMaps = 0;
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ(pRenderer->GetReflectionManager()->GetReflectors().GetCount(), 0u);
    device->GetCaps().renderMaps = 1;
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ(pRenderer->GetReflectionManager()->GetReflectors().GetCount(), 1u);
}

namespace {

// The kernel's device on OpenGL (Mesa under the test's X server) and a
// renderer on it; the reflector has a reflection and a refraction map.
class ReflectionGL : public KernelTest::KernelFixture, protected ReflectionSceneSupport
{
protected:
    static constexpr uint32_t kBackground = 0x102030FFu;

    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        pRenderer = std::make_unique<Renderer>(device);
        Open(Vector3(0, 5, 0));
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kBackground));
        pReflector = AddReflector(Vector3(0, 0, -10), 40.0f);
        ObjectReflectorAttributes *attributes = pReflector->GetReflectorAttributes();
        attributes->SetReflectionRenderMap(pReflectionMap = NewMap());
        attributes->SetRefractionRenderMap(pRefractionMap = NewMap());
    }
    void TearDown() override
    {
        pRenderer.reset();
        Close();
        for (GFXRenderMap *map : {pReflectionMap, pRefractionMap})
            if (map != nullptr)
                map->Release();
        KernelFixture::TearDown();
    }

    GFXRenderMap *NewMap()
    {
        auto *map = static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeRenderMap));
        EXPECT_NE(map, nullptr);
        if (map != nullptr) {
            map->SetDesiredWidth(32);
            map->SetDesiredHeight(32);
        }
        return map;
    }
    void SetClearColors(uint32_t reflection, uint32_t refraction)
    {
        ObjectReflectorAttributes *attributes = pReflector->GetReflectorAttributes();
        attributes->SetReflectionClearColor(GFXColor().SetR8G8B8A8(reflection));
        attributes->SetRefractionClearColor(GFXColor().SetR8G8B8A8(refraction));
    }
    // A pixel of a map's image, read through its render-to-texture object
    // or, without one, from its texture's copy.
    uint32_t MapPixel(GFXRenderMap *map, uint16_t x = 8, uint16_t y = 8)
    {
        if (map->GetRenderToTextureObject() == 0)
            return 0;
        EXPECT_TRUE(device->EnableRenderToTexture(map->GetRenderToTextureObject()));
        uint32_t const pixel = DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, y);
        device->DisableRenderToTexture();
        return pixel;
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Object *pReflector = nullptr;
    GFXRenderMap *pReflectionMap = nullptr;
    GFXRenderMap *pRefractionMap = nullptr;
};

} // namespace

// From above the plane both maps are drawn, each cleared to its own colour
// (the scene holds nothing else to draw), and the main frame still shows
// the background afterwards; without a refraction map only the reflection
// is drawn; from below neither is drawn again.
TEST_F(ReflectionGL, BothImagesFromAboveNoneFromBelow)
{
    if (!device->GetCaps().framebufferObjects)
        GTEST_SKIP() << "the OpenGL driver has no framebuffer objects";
    SetClearColors(0xC02010FFu, 0x1040C0FFu);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_NE(pReflectionMap->GetRenderToTextureObject(), 0u);
    EXPECT_EQ(pReflectionMap->GetColorTexture()->GetWidth(), 32u);
    EXPECT_EQ(MapPixel(pReflectionMap), 0xC02010FFu);
    EXPECT_EQ(MapPixel(pRefractionMap), 0x1040C0FFu);
    EXPECT_EQ(DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), 60, 40), kBackground);
    EXPECT_FALSE(pRenderer->IsReflectionPass() || pRenderer->IsRefractionPass() ||
                 pRenderer->IsOffscreenPass());

    // Without a refraction map only the reflection is drawn, and the
    // camera keeps the mirror pose: below the plane, looking up 30 degrees.
    pReflector->GetReflectorAttributes()->SetRefractionRenderMap(nullptr);
    SetClearColors(0x30A050FFu, 0xFF00FFFFu);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ(MapPixel(pReflectionMap), 0x30A050FFu);
    EXPECT_EQ(MapPixel(pRefractionMap), 0x1040C0FFu);
    Object *mirror = pRenderer->GetReflectionManager()->GetReflectionCamera();
    ASSERT_NE(mirror, nullptr);
    Transform const &pose = mirror->GetTransform();
    float const s = std::sin(kReflectionTestPi / 6.0f), c = std::cos(kReflectionTestPi / 6.0f);
    EXPECT_TRUE(ReflectionNear(pose.GetTranslation(Transform::kSpaceGlobal), Vector3(0, -5, 0)));
    EXPECT_TRUE(ReflectionNear(pose.GetDirection(Transform::kSpaceGlobal), Vector3(0, s, -c)));
    pReflector->GetReflectorAttributes()->SetRefractionRenderMap(pRefractionMap);

    SetClearColors(0x00FF00FFu, 0xFF00FFFFu);
    Place(Vector3(0, -5, 0));
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_EQ(MapPixel(pReflectionMap), 0x30A050FFu);
    EXPECT_EQ(MapPixel(pRefractionMap), 0x1040C0FFu);
}

// A box above the water shows in the reflection map where the mirror
// camera sees it: on its line of sight, continuing the main camera's line
// of sight bounced off the plane, so at the centre of the map; the map's
// edges keep the clear colour. The refraction, clipped to what lies under
// the water, does not show it.
TEST_F(ReflectionGL, TheReflectionMapHoldsTheMirroredBoxInItsColour)
{
    if (!device->GetCaps().framebufferObjects)
        GTEST_SKIP() << "the OpenGL driver has no framebuffer objects";
    // The box's material colour shows doubled by the fixed-function texture
    // stage, as every material colour does.
    constexpr uint32_t kBoxMaterial = 0x106020FFu;
    constexpr uint32_t kBox = 0x20C040FFu;
    constexpr uint32_t kReflectionClear = 0x402010FFu;
    constexpr uint32_t kRefractionClear = 0x101040FFu;
    SetClearColors(kReflectionClear, kRefractionClear);
    // The main camera's line of sight meets the plane 10 away, at
    // (0, 0, -10 cos 30); the box sits 4 further along the bounced line.
    float const s = std::sin(kReflectionTestPi / 6.0f), c = std::cos(kReflectionTestPi / 6.0f);
    RendererTest::SceneBoxes boxes;
    ASSERT_NE(boxes.AddColored(pScene, Vector3(0, 4 * s, -14 * c), Vector3(2, 2, 2), kBoxMaterial), nullptr);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_TRUE(pRenderer->Draw(pScene, true));

    struct Probe
    {
        char const *sName;
        GFXRenderMap *pMap;
        uint16_t iX, iY;
        uint32_t iExpected;
    };
    Probe const probes[] = {
        {"reflection, centre", pReflectionMap, 16, 16, kBox},
        {"reflection, left edge", pReflectionMap, 1, 16, kReflectionClear},
        {"reflection, right edge", pReflectionMap, 30, 16, kReflectionClear},
        {"reflection, bottom edge", pReflectionMap, 16, 1, kReflectionClear},
        {"refraction, centre", pRefractionMap, 16, 16, kRefractionClear},
    };
    for (Probe const &p : probes) {
        SCOPED_TRACE(p.sName);
        EXPECT_TRUE(DeviceTest::ColorNear(MapPixel(p.pMap, p.iX, p.iY), p.iExpected, 8));
    }
}

// Where the device's render-target rows count from the top, the reflection
// pass draws flipped: a box above the mirror camera's line of sight lands
// in the upper rows of the map, and in the mirrored lower rows under the
// flip. The pixels are read with the rows counted from the bottom again.
TEST_F(ReflectionGL, TheReflectionPassFlipsWhereTargetRowsCountFromTheTop)
{
    if (!device->GetCaps().framebufferObjects)
        GTEST_SKIP() << "the OpenGL driver has no framebuffer objects";
    constexpr uint32_t kBoxMaterial = 0x106020FFu;
    constexpr uint32_t kBox = 0x20C040FFu;
    SetClearColors(0x402010FFu, 0x101040FFu);
    // 14 along the mirror camera's line of sight, then 1.5 along its Y axis.
    float const s = std::sin(kReflectionTestPi / 6.0f), c = std::cos(kReflectionTestPi / 6.0f);
    RendererTest::SceneBoxes boxes;
    ASSERT_NE(boxes.AddColored(pScene, Vector3(0, 4 * s + 1.5f * c, -14 * c + 1.5f * s), Vector3(1, 1, 1),
                               kBoxMaterial),
              nullptr);
    // The rows of the map's middle column that show the box.
    auto boxRows = [&] {
        std::vector<uint16_t> rows;
        for (uint16_t y = 0; y < 32; ++y)
            if (DeviceTest::ColorNear(MapPixel(pReflectionMap, 16, y), kBox, 8))
                rows.push_back(y);
        return rows;
    };
    device->GetCaps().renderMapVerticalFlip = 0;
    EXPECT_FALSE(device->UseRenderTargetVerticalFlip());
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    std::vector<uint16_t> const upright = boxRows();
    ASSERT_FALSE(upright.empty()) << "the box is not in the map";
    EXPECT_GE(upright.front(), 16) << "the box lies above the line of sight";

    device->GetCaps().renderMapVerticalFlip = 1;
    EXPECT_TRUE(device->UseRenderTargetVerticalFlip());
    bool const drawn = pRenderer->Draw(pScene, true);
    device->GetCaps().renderMapVerticalFlip = 0;
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(device->UseVerticalFlip()) << "the flip ends with the pass";
    std::vector<uint16_t> flipped;
    for (uint16_t y : boxRows())
        flipped.insert(flipped.begin(), uint16_t(31 - y));
    EXPECT_EQ(flipped, upright);
}

} // namespace Tovarin::EngineCore
