#include "tests/scriptapi/native/NativeResultFixture.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scriptapi/ops/ObjectOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AINativeAPI_CameraTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;

namespace Id {
constexpr unsigned int setFieldOfView = 0xBEC04DF6u;
constexpr unsigned int getFieldOfView = 0xC1DEFE81u;
constexpr unsigned int setMinViewDistance = 0xEC31F8DAu;
constexpr unsigned int getMinViewDistance = 0xC93A73C4u;
constexpr unsigned int setMaxViewDistance = 0xCB8A9FEBu;
constexpr unsigned int getMaxViewDistance = 0xEE8114F5u;
constexpr unsigned int projectPoint = 0x42C2654Eu;
constexpr unsigned int unprojectPoint = 0x8533A523u;
constexpr unsigned int isPointInFrustum = 0x2EA8CDEFu;
constexpr unsigned int isSphereInFrustum = 0xFD750B3Eu;
constexpr unsigned int setAspectRatioScale = 0x48741CD8u;
constexpr unsigned int getAspectRatioScale = 0xB25E2A30u;
constexpr unsigned int setMotionBlurFactor = 0x1247B807u;
constexpr unsigned int getMotionBlurFactor = 0xE86D8EEFu;
constexpr unsigned int setDepthBlurFocusRangeMin = 0xC545F3E6u;
constexpr unsigned int getDepthBlurFocusRangeMin = 0x66EF9E73u;
constexpr unsigned int setDistortionFrequency = 0x202E6ECAu;
constexpr unsigned int getDistortionFrequency = 0xD578B78Bu;
constexpr unsigned int setDistortionMapFactor = 0xE60B9C1Fu;
constexpr unsigned int getDistortionMapFactor = 0x135D455Eu;
constexpr unsigned int setDistortionMapAmplitude = 0xEC3864B7u;
constexpr unsigned int getDistortionMapAmplitude = 0x4F920922u;
constexpr unsigned int setDistortionMapUVOffset = 0xB3AC86C4u;
constexpr unsigned int getDistortionMapUVOffset = 0xA5C167A6u;
constexpr unsigned int setDistortionMapUVScale = 0x9F4D0800u;
constexpr unsigned int getDistortionMapUVScale = 0x9E632FDFu;
constexpr unsigned int setDistortionMap = 0xDD9A7425u;
constexpr unsigned int setDistortionMapAddressingMode = 0xF2B5F134u;
constexpr unsigned int getDistortionMapAddressingMode = 0x73DA4116u;
constexpr unsigned int createDistortionMesh = 0x2E62A418u;
constexpr unsigned int getDistortionMesh = 0x92CF0D79u;
constexpr unsigned int enableDistortionMesh = 0x94CC3FF3u;
constexpr unsigned int setDistortionMeshClearFlag = 0x62DCFCE1u;
constexpr unsigned int setDistortionMeshClearColor = 0xA132C84Au;
constexpr unsigned int setRenderMap = 0xEE349326u;
constexpr unsigned int getRenderMapName = 0x4A9369E2u;
} // namespace Id

// Object 0 is a camera at the origin looking down -Z, object 1 a plain
// object.
class NativeCameraTest : public NativeResultFixture
{
protected:
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        pCamera = AddObject(Object::kTypeCamera);
        pPlain = AddObject();
    }
    void TearDown() override
    {
        pKernel->GetGFXDevice()->SetViewportRotation(0);
        NativeResultFixture::TearDown();
    }

    ObjectCameraAttributes *Camera() const { return pCamera->GetCameraAttributes(); }
    Record Cam() { return H(pCamera); }

    Values Point(unsigned int id, float x, float y, float z) { return Numbers(id, {Cam(), x, y, z}, 3); }

    // Field of view 45 (tangent 1), view distances 1 to 9.
    void SetUpView()
    {
        Call(Id::setFieldOfView, {Cam(), Record(45.0f)});
        Call(Id::setMinViewDistance, {Cam(), Record(1.0f)});
        Call(Id::setMaxViewDistance, {Cam(), Record(9.0f)});
    }
    // A full-viewport render target of the size, current on the device.
    void UseTarget(uint16_t width, uint16_t height)
    {
        GFXDevice *device = pKernel->GetGFXDevice();
        ASSERT_TRUE(
            device->Init(0, 0, width, height, false, false, 0, false, nullptr, false, false, false, false));
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        ASSERT_NE(device->GetCurrentRenderTarget(), nullptr);
        device->GetCurrentRenderTarget()->SetViewport(GFXViewport());
    }
    // A temporary resource of the type; the factory keeps it.
    Resource *MakeResource(Resource::Type type)
    {
        Resource *made = pKernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(made, nullptr);
        aMade.push_back(made);
        return made;
    }
    void TearDownResources()
    {
        for (Resource *r : aMade)
            r->Release();
        aMade.clear();
    }

    Object *pCamera = nullptr;
    Object *pPlain = nullptr;
    std::vector<Resource *> aMade;
};

void ExpectNear(Values const &actual, Values const &expected, float tolerance = 1e-4f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "[" << i << "]";
}

// Field of view 45, aspect ratio scale 1, stretch 1, rotation 0 and a full
// viewport on an 800 by 600 target: at 10 units ahead the view is 10 units
// high and 10 / 0.75 = 13.333 wide, so that corner projects to (1, 1).
TEST_F(NativeCameraTest, ProjectsTheViewportCornerOfAnEightHundredBySixHundredTarget)
{
    UseTarget(800, 600);
    Call(Id::setFieldOfView, {Cam(), Record(45.0f)});
    Call(Id::setMinViewDistance, {Cam(), Record(1.0f)});
    Call(Id::setMaxViewDistance, {Cam(), Record(100.0f)});
    Values const corner = Point(Id::projectPoint, 13.333333f, 10.0f, -10.0f);
    ExpectNear({corner[0], corner[1]}, {1.0f, 1.0f});
    // Straight ahead on the near and far planes.
    ExpectNear(Point(Id::projectPoint, 0.0f, 0.0f, -1.0f), {0.0f, 0.0f, -1.0f});
    ExpectNear(Point(Id::projectPoint, 0.0f, 0.0f, -100.0f), {0.0f, 0.0f, 1.0f});

    // Unprojecting a projected point gives it back.
    Vector3 const points[] = {Vector3(2.0f, 1.0f, -4.0f), Vector3(-3.0f, 5.0f, -50.0f),
                              Vector3(0.5f, -0.5f, -1.5f)};
    for (Vector3 const &p : points) {
        Values const s = Point(Id::projectPoint, p.x, p.y, p.z);
        ExpectNear(Point(Id::unprojectPoint, s[0], s[1], s[2]), {p.x, p.y, p.z}, 2e-3f);
    }
    // A ray through the screen's centre runs from the near to the far plane.
    ExpectNear(Point(Id::unprojectPoint, 0.0f, 0.0f, -1.0f), {0.0f, 0.0f, -1.0f});
    ExpectNear(Point(Id::unprojectPoint, 0.0f, 0.0f, 1.0f), {0.0f, 0.0f, -100.0f}, 2e-2f);

    // A viewport of no height keeps the matrices computed last.
    GFXViewport flat;
    flat.fHeight = 0.0f;
    pKernel->GetGFXDevice()->GetCurrentRenderTarget()->SetViewport(flat);
    Call(Id::setFieldOfView, {Cam(), Record(30.0f)});
    Values const kept = Point(Id::projectPoint, 13.333333f, 10.0f, -10.0f);
    ExpectNear({kept[0], kept[1]}, {1.0f, 1.0f});
}

// A camera drawing into a render map projects with ratio 1 whatever the
// current target: the 800 by 600 corner point is then at x 0.75.
TEST_F(NativeCameraTest, ARenderMapGivesASquareRatio)
{
    UseTarget(800, 600);
    auto *map = static_cast<GFXRenderMap *>(MakeResource(Resource::kTypeRenderMap));
    Call(Id::setRenderMap, {Cam(), Record(map->GetName().GetBuffer())});
    EXPECT_STREQ(Camera()->GetRenderMap() != nullptr ? Camera()->GetRenderMap()->GetName().GetBuffer() : "",
                 map->GetName().GetBuffer());
    SetUpView();
    Values const corner = Point(Id::projectPoint, 13.333333f, 10.0f, -10.0f);
    ExpectNear({corner[0], corner[1]}, {1.0f / 0.75f, 1.0f});

    // An unknown name keeps the map, the empty name detaches it.
    Call(Id::setRenderMap, {Cam(), Record("NoSuchMap")});
    EXPECT_EQ(Call(Id::getRenderMapName, {Cam()}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), map->GetName().GetBuffer());
    Call(Id::setRenderMap, {Cam(), Record("")});
    Call(Id::getRenderMapName, {Cam()});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
    TearDownResources();
}

// Field of view 45, distances 1 to 9, ratio 1 (a render map): the point
// (0, 2, -4) has w = 4, so its unturned screen position is (0, 0.5) and z
// is (1.25 x 4 - 2.25) / 4 = 0.6875. A quarter turn of the viewport makes
// the projection itself give (0.5, 0); the callback turns it back.
TEST_F(NativeCameraTest, ViewportRotationIsUndoneOnBothWays)
{
    auto *map = static_cast<GFXRenderMap *>(MakeResource(Resource::kTypeRenderMap));
    Camera()->SetRenderMap(map);
    SetUpView();
    GFXDevice *device = pKernel->GetGFXDevice();
    for (int16_t rotation : {int16_t(0), int16_t(90), int16_t(-90), int16_t(180)}) {
        SCOPED_TRACE(rotation);
        device->SetViewportRotation(rotation);
        ExpectNear(Point(Id::projectPoint, 0.0f, 2.0f, -4.0f), {0.0f, 0.5f, 0.6875f});
        ExpectNear(Point(Id::unprojectPoint, 0.0f, 0.5f, 0.6875f), {0.0f, 2.0f, -4.0f});
    }
    device->SetViewportRotation(90);
    Point(Id::projectPoint, 0.0f, 2.0f, -4.0f);
    Vector3 raw;
    Camera()->ProjectPoint(raw, Vector3(0.0f, 2.0f, -4.0f));
    ExpectNear({raw.x, raw.y}, {0.5f, 0.0f});
    Camera()->SetRenderMap(nullptr);
    TearDownResources();
}

TEST_F(NativeCameraTest, FrustumTestsRefreshTheMatrices)
{
    auto *map = static_cast<GFXRenderMap *>(MakeResource(Resource::kTypeRenderMap));
    Camera()->SetRenderMap(map);
    SetUpView();
    EXPECT_TRUE(Flag(Id::isPointInFrustum, {Cam(), 2.0f, 1.0f, -4.0f}));
    EXPECT_FALSE(Flag(Id::isPointInFrustum, {Cam(), 5.0f, 0.0f, -4.0f}));
    EXPECT_FALSE(Flag(Id::isPointInFrustum, {Cam(), 0.0f, 0.0f, -10.0f}));
    EXPECT_FALSE(Flag(Id::isSphereInFrustum, {Cam(), 0.0f, 0.0f, 5.0f, 1.0f}));
    EXPECT_TRUE(Flag(Id::isSphereInFrustum, {Cam(), 0.0f, 0.0f, 5.0f, 10.0f}));
    Call(Id::setMaxViewDistance, {Cam(), Record(30.0f)});
    EXPECT_TRUE(Flag(Id::isPointInFrustum, {Cam(), 0.0f, 0.0f, -10.0f}));
    Camera()->SetRenderMap(nullptr);
    TearDownResources();
}

// Each input of the matrices changed between two projections of the same
// point (2, 2, -4): the second projection follows it. With a tangent t,
// depth d, view distances n to f and a height-to-width ratio r, the point
// projects to (2 r / (d t), y / (d t), (f + n) / (f - n) - 2 f n / ((f - n) d)).
TEST_F(NativeCameraTest, EveryInputOfTheMatricesReachesTheNextProjection)
{
    auto *map = static_cast<GFXRenderMap *>(MakeResource(Resource::kTypeRenderMap));
    Camera()->SetRenderMap(map);
    SetUpView();
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.5f, 0.5f, 0.6875f});

    pCamera->GetTransform().SetTranslation(0.0f, 0.0f, 1.0f, Transform::kSpaceGlobal);
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.4f, 0.4f, 0.8f});

    // The parent moves the camera up by 1: the point is 1 lower in view.
    ObjectOps::SetParent(pCamera, pPlain, true);
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.4f, 0.4f, 0.8f});
    pPlain->GetTransform().Translate(0.0f, 1.0f, 0.0f, Transform::kSpaceGlobal);
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.4f, 0.2f, 0.8f});

    // atan(2) in degrees: tangent 2.
    Call(Id::setFieldOfView, {Cam(), Record(63.434949f)});
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.2f, 0.1f, 0.8f});

    Call(Id::setMaxViewDistance, {Cam(), Record(17.0f)});
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.2f, 0.1f, 0.7f});

    Call(Id::setMinViewDistance, {Cam(), Record(2.0f)});
    // (17 + 2) / 15 - 68 / 75
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.2f, 0.1f, 19.0f / 15.0f - 68.0f / 75.0f});
    Call(Id::setMinViewDistance, {Cam(), Record(1.0f)});

    // No render map: the 800 by 600 target's ratio 0.75, then a viewport
    // of half the width, ratio 1.5.
    Camera()->SetRenderMap(nullptr);
    UseTarget(800, 600);
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.15f, 0.1f, 0.7f});
    GFXViewport half;
    half.fWidth = 0.5f;
    pKernel->GetGFXDevice()->GetCurrentRenderTarget()->SetViewport(half);
    ExpectNear(Point(Id::projectPoint, 2.0f, 2.0f, -4.0f), {0.3f, 0.1f, 0.7f});
    TearDownResources();
}

TEST_F(NativeCameraTest, SettersClampAsTheirValuesRequire)
{
    Call(Id::setFieldOfView, {Cam(), Record(90.0f)});
    EXPECT_NEAR(Number(Id::getFieldOfView, {Cam()}), 90.0f, 1e-4f);
    EXPECT_NEAR(Camera()->GetFov(), 1.5707963f, 1e-6f);

    struct Case
    {
        unsigned int iSet;
        unsigned int iGet;
        Values aIn;
        Values aStored;
    } const cases[] = {
        {Id::setMotionBlurFactor, Id::getMotionBlurFactor, {2.0f}, {1.0f}},
        {Id::setDepthBlurFocusRangeMin, Id::getDepthBlurFocusRangeMin, {-5.0f}, {0.0f}},
        {Id::setDistortionFrequency, Id::getDistortionFrequency, {-5.0f}, {-5.0f}},
        {Id::setDistortionMapUVOffset, Id::getDistortionMapUVOffset, {-100.0f, 100.0f}, {-64.0f, 64.0f}},
        {Id::setDistortionMapUVScale, Id::getDistortionMapUVScale, {-1.0f, 70.0f}, {0.0f, 64.0f}},
        {Id::setDistortionMapAddressingMode,
         Id::getDistortionMapAddressingMode,
         {256.0f, -1.0f},
         {0.0f, 255.0f}},
        {Id::setAspectRatioScale, Id::getAspectRatioScale, {0.0f}, {0.0f}},
        // The map's amplitude reads back as itself (not as the amount).
        {Id::setDistortionMapAmplitude, Id::getDistortionMapAmplitude, {0.25f}, {0.25f}},
        {Id::setDistortionMapFactor, Id::getDistortionMapFactor, {0.75f}, {0.75f}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iSet));
        aArguments = {Cam()};
        for (float v : c.aIn)
            aArguments.emplace_back(v);
        EXPECT_EQ(pCall(c.iSet, int(aArguments.size()), aArguments.data(), aResults), 0);
        EXPECT_EQ(Numbers(c.iGet, {Cam()}, int(c.aStored.size())), c.aStored);
    }
    EXPECT_EQ(Number(Id::getDistortionMapAmplitude, {Cam()}), 0.25f);

    Call(Id::setDistortionMeshClearColor, {Cam(), 0.5f, 1.5f, -1.0f});
    EXPECT_EQ(Camera()->GetDistortionMeshClearRed(), 127);
    EXPECT_EQ(Camera()->GetDistortionMeshClearGreen(), 255);
    EXPECT_EQ(Camera()->GetDistortionMeshClearBlue(), 0);
    Call(Id::enableDistortionMesh, {Cam(), Record(true)});
    Call(Id::setDistortionMeshClearFlag, {Cam(), Record(0.0f)});
    EXPECT_TRUE(Camera()->GetDistortionMeshEnabled());
    EXPECT_TRUE(Camera()->GetDistortionMeshClearBefore());
}

TEST_F(NativeCameraTest, FailuresAreZeroExceptTheAspectRatioScale)
{
    for (Record const &target : {H(pPlain), HandleRecord(0), Record(1.0f)}) {
        EXPECT_EQ(Number(Id::getAspectRatioScale, {target}), 1.0f);
        EXPECT_EQ(Number(Id::getFieldOfView, {target}), 0.0f);
        EXPECT_EQ(Number(Id::getMinViewDistance, {target}), 0.0f);
        EXPECT_EQ(Number(Id::getMaxViewDistance, {target}), 0.0f);
        EXPECT_EQ(Numbers(Id::projectPoint, {target, 1.0f, 2.0f, 3.0f}, 3), (Values{0, 0, 0}));
        EXPECT_EQ(Numbers(Id::unprojectPoint, {target, 1.0f, 2.0f, 3.0f}, 3), (Values{0, 0, 0}));
        EXPECT_EQ(Numbers(Id::getDistortionMapUVScale, {target}, 2), (Values{0, 0}));
        EXPECT_FALSE(Flag(Id::isPointInFrustum, {target, 0.0f, 0.0f, -2.0f}));
        EXPECT_EQ(Call(Id::getDistortionMesh, {target}), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
        EXPECT_EQ(Call(Id::createDistortionMesh, {target}), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
        EXPECT_EQ(Call(Id::getRenderMapName, {target}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), "");
    }
}

TEST_F(NativeCameraTest, DistortionMapsAndMeshes)
{
    auto *texture = static_cast<GFXTexture *>(MakeResource(Resource::kTypeTexture));
    auto *pixels = static_cast<GFXPixelMap *>(MakeResource(Resource::kTypePixelMap));
    Call(Id::setDistortionMap, {Cam(), Record(pixels->GetName().GetBuffer()), Record(5.0f)});
    EXPECT_EQ(Camera()->GetDistortionMapPixelMap(), pixels);
    // A valid name with an unknown kind, and a texture name asked as a
    // pixel map, change nothing.
    Call(Id::setDistortionMap, {Cam(), Record(texture->GetName().GetBuffer()), Record(0.0f)});
    Call(Id::setDistortionMap, {Cam(), Record(texture->GetName().GetBuffer()), Record(5.0f)});
    EXPECT_EQ(Camera()->GetDistortionMapPixelMap(), pixels);
    Call(Id::setDistortionMap, {Cam(), Record(texture->GetName().GetBuffer()), Record(257.0f)});
    EXPECT_EQ(Camera()->GetDistortionMapTexture(), texture);
    // The empty name clears a texture as well as a pixel map.
    Call(Id::setDistortionMap, {Cam(), Record(""), Record(1.0f)});
    EXPECT_EQ(Camera()->GetDistortionMapTexture(), nullptr);
    Call(Id::setDistortionMap, {Cam(), Record(pixels->GetName().GetBuffer()), Record(5.0f)});
    Call(Id::setDistortionMap, {Cam(), Record(), Record(1.0f)});
    EXPECT_EQ(Camera()->GetDistortionMapPixelMap(), nullptr);

    // Each call makes a new mesh; the camera keeps the second.
    ASSERT_EQ(Call(Id::createDistortionMesh, {Cam()}), 1);
    Handle const *first = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(first, nullptr);
    void *firstMesh = first->GetObject();
    Call(Id::createDistortionMesh, {Cam()});
    Handle const *second = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKind(), uint32_t(AIStack::eHandleMesh));
    EXPECT_NE(second->GetObject(), firstMesh);
    Call(Id::getDistortionMesh, {Cam()});
    Handle const *current = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetObject(), second->GetObject());
    EXPECT_EQ(current->GetObject(), Camera()->GetDistortionMesh());
    TearDownResources();
}

// The camera holds the only reference on its distortion mesh: the mesh a
// second creation replaces is destroyed, and the handles on it name
// nothing.
TEST_F(NativeCameraTest, AReplacedDistortionMeshLeavesItsHandlesNamingNothing)
{
    constexpr unsigned int meshGetSubsetCount = 0x173F69C0u;
    constexpr unsigned int meshAddSubset = 0x170A22F8u;
    ASSERT_EQ(Call(Id::createDistortionMesh, {Cam()}), 1);
    Record const first = aResults[0];
    ASSERT_EQ(Call(Id::getDistortionMesh, {Cam()}), 1);
    Record const again = aResults[0];
    EXPECT_TRUE(Flag(meshAddSubset, {first}));
    EXPECT_EQ(Number(meshGetSubsetCount, {again}), 1.0f);
    ASSERT_EQ(Call(Id::createDistortionMesh, {Cam()}), 1);
    Record const second = aResults[0];
    for (Record const &stale : {first, again}) {
        EXPECT_EQ(Number(meshGetSubsetCount, {stale}), 0.0f);
        EXPECT_FALSE(Flag(meshAddSubset, {stale}));
    }
    EXPECT_TRUE(Flag(meshAddSubset, {second}));
    EXPECT_EQ(Camera()->GetDistortionMesh()->GetSubsetCount(), 1u);
}

} // namespace AINativeAPI_CameraTests
