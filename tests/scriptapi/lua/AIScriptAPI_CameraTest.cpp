#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Camera.h"
#include "scriptapi/lua/AIScriptAPI_Mesh.h"
#include "scriptapi/ops/CameraOps.h"

#include <cstring>
#include <filesystem>

namespace AIScriptAPI_CameraTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// Object 0 is a camera at the origin looking down -Z, object 1 a plain
// object.
class CameraPackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Camera::GetPackage());
        AddObject(Object::kTypeCamera);
        AddObject();
    }

    void TearDown() override
    {
        pKernel->GetGFXDevice()->SetViewportRotation(0);
        ObjectPackageFixture::TearDown();
    }

    ObjectCameraAttributes *Camera() const { return aObjects[0]->GetCameraAttributes(); }

    // A render map the camera draws into: its matrices then take a square
    // aspect.
    void AttachRenderMap()
    {
        Resource *map = pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeRenderMap);
        ASSERT_NE(map, nullptr);
        Camera()->SetRenderMap(static_cast<GFXRenderMap *>(map));
        map->Release();
    }
};

TEST_F(CameraPackageTest, PackageListsItsEntriesAndConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Camera::GetPackage();
    EXPECT_STREQ(package.GetName(), "camera");
    EXPECT_STREQ(package.GetDescription(), "");
    ASSERT_EQ(package.GetFunctionCount(), 49u);
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(3), &package);
    struct Entry
    {
        uint32_t iIndex;
        char const *pName;
        char const *pParameters;
        char const *pResults;
    } const entries[] = {
        {0, "setFieldOfView", "hObject, nAngle", ""},
        {6, "projectPoint", "hObject, x, y, z", "x, y, z"},
        {9, "isSphereInFrustum", "hObject, x, y, z, nRadius", "bInFrustum"},
        {12, "getRenderMapName", "hObject", "sRenderMap"},
        {36, "getDistortionMapAmplitude", "hObject", "nValue"},
        {42, "getDistortionMapAddressingMode", "hObject", "kAddressingModeU, kAddressingModeV"},
        {44, "createDistortionMesh", "hObject", "hMesh"},
        {48, "setDistortionMeshClearColor", "hObject, r, g, b", ""},
    };
    for (Entry const &e : entries) {
        ScriptAPIFunction const *f = package.GetFunctionAt(e.iIndex);
        EXPECT_STREQ(f->pName, e.pName);
        EXPECT_STREQ(f->pParameters, e.pParameters) << e.pName;
        EXPECT_STREQ(f->pResults, e.pResults) << e.pName;
        EXPECT_EQ(f->iFlags, 0u) << e.pName;
    }
    // The map's amplitude getter reads the map's amount.
    EXPECT_EQ(package.GetFunctionAt(36)->pFunction, package.GetFunctionAt(34)->pFunction);
    ExpectConstants(package, {{"kMapTypeUnknown", 0},
                              {"kMapTypeTexture", 1},
                              {"kMapTypePixelMap", 5},
                              {"kAddressingModeClamp", 1},
                              {"kAddressingModeRepeat", 0}});
}

// Every getter answers its default for what is not a camera: a plain
// object, a handle of another kind, nil; setters change nothing and answer
// nothing.
TEST_F(CameraPackageTest, WhatIsNotACameraReadsTheDefaults)
{
    struct Case
    {
        char const *pCall;
        char const *pExpected;
    } const cases[] = {
        {"getFieldOfView(h)", "0"},
        {"getMinViewDistance(h)", "0"},
        {"getMaxViewDistance(h)", "0"},
        {"projectPoint(h, 1, 2, 3)", "0 0 0"},
        {"unprojectPoint(h, 1, 2, 3)", "0 0 0"},
        {"isPointInFrustum(h, 0, 0, -5)", "false"},
        {"isSphereInFrustum(h, 0, 0, -5, 100)", "false"},
        {"getRenderMapName(h)", "''"},
        {"getAspectRatioScale(h)", "1"},
        {"getMotionBlurFactor(h)", "0"},
        {"getDepthBlurFocusRangeMax(h)", "0"},
        {"getDistortionAmplitude(h)", "0"},
        {"getDistortionFrequency(h)", "0"},
        {"getDistortionTiling(h)", "0"},
        {"getDistortionMapAmplitude(h)", "0"},
        {"getDistortionMapUVOffset(h)", "0 0"},
        {"getDistortionMapUVScale(h)", "0 0"},
        {"getDistortionMapAddressingMode(h)", "0 0"},
        {"createDistortionMesh(h)", "nil"},
        {"getDistortionMesh(h)", "nil"},
        {"setFieldOfView(h, 10)", ""},
        {"setDistortionMeshClearColor(h, 1, 1, 1)", ""},
    };
    for (char const *target : {"obj(1)", "user()", "nil"}) {
        for (Case const &c : cases) {
            std::string const code = std::string("local h = ") + target + "\nrecord(camera." + c.pCall + ")";
            EXPECT_EQ(RunForLine(code), c.pExpected) << target << " " << c.pCall;
        }
    }
    EXPECT_EQ(RunForLine("record(camera.getAspectRatioScale(obj(0)))"), "1");
}

// Each setter stores through the camera's own rule: clamps where the value
// has a range, the value as given elsewhere.
TEST_F(CameraPackageTest, SettersClampWhereTheValueHasARange)
{
    struct Case
    {
        char const *pSet;
        char const *pGet;
        char const *pExpected;
    } const cases[] = {
        {"setMotionBlurFactor(h, 2)", "getMotionBlurFactor(h)", "1"},
        {"setMotionBlurFactor(h, -1)", "getMotionBlurFactor(h)", "0"},
        {"setMotionBlurFactor(h, 0/0)", "getMotionBlurFactor(h)", "0"},
        {"setVelocityBlurFactor(h, 0.25)", "getVelocityBlurFactor(h)", "0.25"},
        {"setDepthBlurFactor(h, 7)", "getDepthBlurFactor(h)", "1"},
        {"setDepthBlurFocusRangeMin(h, -5)", "getDepthBlurFocusRangeMin(h)", "0"},
        {"setDepthBlurFocusRangeMax(h, 12.5)", "getDepthBlurFocusRangeMax(h)", "12.5"},
        {"setDistortionFactor(h, 1.5)", "getDistortionFactor(h)", "1"},
        {"setDistortionAmplitude(h, -0.5)", "getDistortionAmplitude(h)", "0"},
        {"setDistortionFrequency(h, -3)", "getDistortionFrequency(h)", "-3"},
        {"setDistortionTiling(h, 250)", "getDistortionTiling(h)", "250"},
        {"setDistortionMapFactor(h, 0.5)", "getDistortionMapFactor(h)", "0.5"},
        {"setDistortionMapUVOffset(h, 100, -100)", "getDistortionMapUVOffset(h)", "64 -64"},
        {"setDistortionMapUVScale(h, -1, 100)", "getDistortionMapUVScale(h)", "0 64"},
        {"setDistortionMapAddressingMode(h, 257.9, -1)", "getDistortionMapAddressingMode(h)", "1 255"},
        {"setMinViewDistance(h, -2)", "getMinViewDistance(h)", "-2"},
        {"setMaxViewDistance(h, '300')", "getMaxViewDistance(h)", "300"},
        {"setAspectRatioScale(h, 0)", "getAspectRatioScale(h)", "0"},
    };
    for (Case const &c : cases) {
        std::string const code =
            std::string("local h = obj(0)\nrecord(camera.") + c.pSet + ")\nrecord(camera." + c.pGet + ")";
        EXPECT_EQ(Run(code), (Texts{"", c.pExpected})) << c.pSet;
    }

    // The map's amplitude getter answers the map's amount.
    EXPECT_EQ(
        RunForLine("local h = obj(0)\ncamera.setDistortionMapFactor(h, 0.75)\n"
                   "camera.setDistortionMapAmplitude(h, 0.125)\nrecord(camera.getDistortionMapAmplitude(h))"),
        "0.75");
    EXPECT_EQ(Camera()->GetDistortionMapAmplitude(), 0.125f);

    Run("local h = obj(0)\ncamera.setDistortionMeshClearColor(h, 0.5, 2, -1)\n"
        "camera.enableDistortionMesh(h, false)\ncamera.setDistortionMeshClearFlag(h)");
    EXPECT_EQ(Camera()->GetDistortionMeshClearRed(), 127);
    EXPECT_EQ(Camera()->GetDistortionMeshClearGreen(), 255);
    EXPECT_EQ(Camera()->GetDistortionMeshClearBlue(), 0);
    EXPECT_FALSE(Camera()->GetDistortionMeshEnabled());
    // A missing boolean reads false.
    EXPECT_FALSE(Camera()->GetDistortionMeshClearBefore());

    Run("camera.setFrustumMargins(obj(0), 1, -2, 3.5, 400)");
    Run("camera.setFrustumMargins(obj(1), 9, 9, 9, 9)");
}

TEST_F(CameraPackageTest, FieldOfViewIsInDegreesAndTheSameAngleMarksNothing)
{
    EXPECT_EQ(RunForLine("camera.setFieldOfView(obj(0), 90)\nrecord(camera.getFieldOfView(obj(0)))"), "90");
    EXPECT_FLOAT_EQ(Camera()->GetFov(), 1.5707963f);
    Camera()->ComputeMatrices(1.0f, 0);
    ASSERT_EQ(Camera()->GetDirtyFlags() & ObjectCameraAttributes::kDirtyProjection, 0u);
    Run("camera.setFieldOfView(obj(0), 90)");
    EXPECT_EQ(Camera()->GetDirtyFlags() & ObjectCameraAttributes::kDirtyProjection, 0u);
    Run("camera.setFieldOfView(obj(0), 60)");
    EXPECT_NE(Camera()->GetDirtyFlags() & ObjectCameraAttributes::kDirtyProjection, 0u);
}

// With a render map the aspect is square. A field of view of 45 degrees
// (tangent 1), clipping 1 to 9: the point (2, 1, -4) has w = 4, so x = 2/4,
// y = 1/4 and z = (1.25 * 4 - 2.25) / 4 = 0.6875, whatever the rotation the
// screen is turned by; unprojecting gives the point back.
TEST_F(CameraPackageTest, ProjectionUndoesTheViewportRotationAndRoundTrips)
{
    AttachRenderMap();
    Run("local h = obj(0)\ncamera.setFieldOfView(h, 45)\ncamera.setMinViewDistance(h, 1)\n"
        "camera.setMaxViewDistance(h, 9)");
    GFXDevice *device = pKernel->GetGFXDevice();
    struct Case
    {
        int16_t iRotation;
        Vector3 vRaw; // what the turned projection itself gives
    } const cases[] = {
        {0, Vector3(0.5f, 0.25f, 0.6875f)},
        {90, Vector3(0.25f, -0.5f, 0.6875f)},
        {180, Vector3(-0.5f, -0.25f, 0.6875f)},
        {-90, Vector3(-0.25f, 0.5f, 0.6875f)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iRotation);
        device->SetViewportRotation(c.iRotation);
        EXPECT_EQ(RunForLine("record(camera.projectPoint(obj(0), 2, 1, -4))"), "0.5 0.25 0.6875");
        Vector3 raw;
        Camera()->ProjectPoint(raw, Vector3(2.0f, 1.0f, -4.0f));
        EXPECT_NEAR(raw.x, c.vRaw.x, 1e-5f);
        EXPECT_NEAR(raw.y, c.vRaw.y, 1e-5f);
        EXPECT_EQ(RunForLine("record(camera.unprojectPoint(obj(0), camera.projectPoint(obj(0), 2, 1, -4)))"),
                  "2 1 -4");
        EXPECT_EQ(RunForLine("record(camera.unprojectPoint(obj(0), 0.5, 0.25, 0.6875))"), "2 1 -4");
    }
}

TEST_F(CameraPackageTest, FrustumTestsUseTheRefreshedMatrices)
{
    AttachRenderMap();
    Run("camera.setFieldOfView(obj(0), 45)\ncamera.setMinViewDistance(obj(0), 1)\n"
        "camera.setMaxViewDistance(obj(0), 9)");
    struct Case
    {
        char const *pCall;
        char const *pExpected;
    } const cases[] = {
        {"isPointInFrustum(h, 2, 1, -4)", "true"},
        {"isPointInFrustum(h, 5, 0, -4)", "false"},  // x / w = 1.25
        {"isPointInFrustum(h, 0, 0, 5)", "false"},   // behind
        {"isPointInFrustum(h, 0, 0, -10)", "false"}, // past the far plane
        {"isSphereInFrustum(h, 0, 0, 5, 1)", "false"},
        {"isSphereInFrustum(h, 0, 0, 5, 10)", "true"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(RunForLine(std::string("local h = obj(0)\nrecord(camera.") + c.pCall + ")"), c.pExpected)
            << c.pCall;
    // Each test refreshes the matrices itself: a farther clip distance is
    // seen by the first call after it.
    EXPECT_EQ(RunForLine("camera.setMaxViewDistance(obj(0), 30)\n"
                         "record(camera.isSphereInFrustum(obj(0), 0, 0, -20, 1))"),
              "true");
    EXPECT_EQ(RunForLine("camera.setMaxViewDistance(obj(0), 9)\n"
                         "record(camera.isPointInFrustum(obj(0), 0, 0, -10))"),
              "false");
    EXPECT_EQ(RunForLine("camera.setMaxViewDistance(obj(0), 30)\n"
                         "record(camera.isPointInFrustum(obj(0), 0, 0, -10))"),
              "true");
}

// The margins are left, right, top and bottom, in that order, each widening
// its own side. A square view of 45 degrees (tangent 1) ends at x and y = +-4
// at depth 4: the points below lie one unit past the left, right, top and
// bottom sides, and a margin of 2 takes in the point past its own side only.
// The margins are used when the frustum is next rebuilt: the field of view
// set away and back marks it.
TEST_F(CameraPackageTest, EachFrustumMarginWidensItsOwnSide)
{
    AttachRenderMap();
    Run("camera.setFieldOfView(obj(0), 45)\ncamera.setMinViewDistance(obj(0), 1)\n"
        "camera.setMaxViewDistance(obj(0), 9)");
    struct Case
    {
        char const *pMargins;
        char const *pInside; // left, right, top, bottom point
    } const cases[] = {
        {"0, 0, 0, 0", "false false false false"}, {"2, 0, 0, 0", "true false false false"},
        {"0, 2, 0, 0", "false true false false"},  {"0, 0, 2, 0", "false false true false"},
        {"0, 0, 0, 2", "false false false true"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(
            RunForLine(std::string("local h = obj(0)\ncamera.setFrustumMargins(h, ") + c.pMargins +
                       ")\ncamera.setFieldOfView(h, 40)\ncamera.setFieldOfView(h, 45)\n"
                       "record(camera.isPointInFrustum(h, -5, 0, -4), camera.isPointInFrustum(h, 5, 0, "
                       "-4), camera.isPointInFrustum(h, 0, 5, -4), camera.isPointInFrustum(h, 0, -5, -4))"),
            c.pInside)
            << c.pMargins;
    // The setter gives no result.
    EXPECT_EQ(RunForLine("record(select('#', camera.setFrustumMargins(obj(0), 1, 2, 3, 4)))"), "0");
}

// Without a render map the aspect is the current target's viewport: 30 by
// 20 pixels, half its width used, so height / width = 20 / 15 and the
// point's x is 4/3 x 2 / 4.
TEST_F(CameraPackageTest, WithoutARenderMapTheTargetsViewportGivesTheAspect)
{
    GFXDevice *device = pKernel->GetGFXDevice();
    Run("camera.setFieldOfView(obj(0), 45)\ncamera.setMinViewDistance(obj(0), 1)\n"
        "camera.setMaxViewDistance(obj(0), 9)");
    // No target yet: the matrices stay as they were.
    Matrix44 const before = Camera()->GetViewProjMatrix();
    Run("camera.projectPoint(obj(0), 2, 1, -4)");
    EXPECT_EQ(std::memcmp(&before, &Camera()->GetViewProjMatrix(), sizeof(Matrix44)), 0);

    ASSERT_TRUE(device->Init(0, 0, 30, 20, false, false, 0, false, nullptr, false, false, false, false));
    pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    ASSERT_NE(device->GetCurrentRenderTarget(), nullptr);
    GFXViewport half;
    half.fWidth = 0.5f;
    device->GetCurrentRenderTarget()->SetViewport(half);
    EXPECT_EQ(RunForLine("record(camera.projectPoint(obj(0), 2, 1, -4))"), "0.666667 0.25 0.6875");
    // A quarter turn shows the viewport on its side: the ratio the
    // projection is built for is inverted (15 / 20), so x is 3/4 x 2 / 4 on
    // the unturned screen the script sees.
    device->SetViewportRotation(90);
    EXPECT_EQ(RunForLine("record(camera.projectPoint(obj(0), 2, 1, -4))"), "0.375 0.25 0.6875");
    EXPECT_EQ(RunForLine("record(camera.unprojectPoint(obj(0), 0.375, 0.25, 0.6875))"), "2 1 -4");
    half.fWidth = 0.0005f;
    device->GetCurrentRenderTarget()->SetViewport(half);
    device->SetViewportRotation(0);
    Matrix44 const kept = Camera()->GetViewProjMatrix();
    Run("camera.projectPoint(obj(0), 2, 1, -4)");
    EXPECT_EQ(std::memcmp(&kept, &Camera()->GetViewProjMatrix(), sizeof(Matrix44)), 0);
}

// A render map is found under the name the calling model means: a model in
// the folder "Pack" asking for "Mirror" gets "Pack/Mirror". An unknown
// name keeps the map; an empty one detaches it.
TEST_F(CameraPackageTest, RenderMapsAreNamedAsTheCallingModelMeansThem)
{
    ResourceFactory *factory = pKernel->GetResourceFactory();
    std::string const folder = sWorkPath + "Pack/" + factory->GetRootDirectory().GetBuffer() +
                               factory->GetDirectory(Resource::kTypeRenderMap).GetBuffer();
    std::filesystem::create_directories(folder);
    Resource *made = factory->CreateTemporaryResource(Resource::kTypeRenderMap);
    ASSERT_TRUE(made->Save(String(
        (folder + "Mirror." + factory->GetExtension(Resource::kTypeRenderMap, 0).GetBuffer()).c_str())));
    made->Release();

    lua_pushnil(L);
    lua_setglobal(L, "camera");
    AIModel *model = NewModel("Pack/Watcher");
    AddHandler(
        model, "onLook", "sName",
        "camera.setRenderMap(this.getObject(), sName)\nrecord(camera.getRenderMapName(this.getObject()))");
    AIInstance *instance = NewInstance(model);
    instance->SetObject(aObjects[0].get());
    AIVariable name;
    auto look = [&](char const *text) {
        aRecorded.clear();
        name.SetStringValue(String(text));
        EXPECT_TRUE(instance->CallHandler("onLook", 1, &name));
        return aRecorded;
    };
    EXPECT_EQ(look("Mirror"), Texts{"'Pack/Mirror'"});
    EXPECT_EQ(look("Nowhere"), Texts{"'Pack/Mirror'"});
    EXPECT_EQ(look(""), Texts{"''"});
    EXPECT_EQ(Camera()->GetRenderMap(), nullptr);
}

TEST_F(CameraPackageTest, DistortionMapsAndMeshes)
{
    // Temporary resources are found by their names. Kind 1 takes a texture,
    // kind 5 a pixel map; another kind, or a name of a resource of the
    // other type, changes nothing; an empty name clears the map whatever
    // the kind.
    ResourceFactory *factory = pKernel->GetResourceFactory();
    Resource *texture = factory->CreateTemporaryResource(Resource::kTypeTexture);
    Resource *pixels = factory->CreateTemporaryResource(Resource::kTypePixelMap);
    std::string const textureName = texture->GetName().GetBuffer();
    std::string const pixelsName = pixels->GetName().GetBuffer();
    auto set = [&](std::string const &name, int kind) {
        Run("camera.setDistortionMap(obj(0), '" + name + "', " + std::to_string(kind) + ")");
        return Camera()->GetDistortionMapKind();
    };
    EXPECT_EQ(set(textureName, 3), ObjectCameraAttributes::kDistortionMapNone);
    EXPECT_EQ(set(textureName, 5), ObjectCameraAttributes::kDistortionMapNone);
    EXPECT_EQ(set(textureName, 257), ObjectCameraAttributes::kDistortionMapTexture);
    EXPECT_EQ(Camera()->GetDistortionMapTexture(), static_cast<GFXTexture *>(texture));
    // A texture name with no file changes nothing either.
    EXPECT_EQ(set("Nowhere", 1), ObjectCameraAttributes::kDistortionMapTexture);
    EXPECT_EQ(Camera()->GetDistortionMapTexture(), static_cast<GFXTexture *>(texture));
    EXPECT_EQ(set(pixelsName, 1), ObjectCameraAttributes::kDistortionMapTexture);
    EXPECT_EQ(set(pixelsName, 5), ObjectCameraAttributes::kDistortionMapPixelMap);
    EXPECT_EQ(Camera()->GetDistortionMapPixelMap(), static_cast<GFXPixelMap *>(pixels));
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(pixels->GetRefCount(), 2u);
    EXPECT_EQ(set(pixelsName, 1), ObjectCameraAttributes::kDistortionMapPixelMap);
    EXPECT_EQ(set("", 5), ObjectCameraAttributes::kDistortionMapNone);
    EXPECT_EQ(pixels->GetRefCount(), 1u);
    texture->Release();
    pixels->Release();

    // The second mesh replaces the first, which loses the camera's
    // reference (the test keeps one of its own to see it).
    EXPECT_EQ(RunForLine("record(camera.getDistortionMesh(obj(0)))"), "nil");
    EXPECT_EQ(RunForLine("record(camera.createDistortionMesh(obj(0)))"), "handle");
    GFXMesh *first = Camera()->GetDistortionMesh();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 1u);
    first->AddRef();
    Run("camera.createDistortionMesh(obj(0))");
    GFXMesh *second = Camera()->GetDistortionMesh();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 1u);
    first->Release();
    EXPECT_EQ(RunForLine("record(camera.getDistortionMesh(obj(0)))"), "handle");
}

// The camera holds the only reference on its distortion mesh: the mesh a
// second creation replaces is destroyed, and the handles on it name
// nothing.
TEST_F(CameraPackageTest, AReplacedDistortionMeshLeavesItsHandlesNamingNothing)
{
    SetPackage(AIScriptAPI_Mesh::GetPackage());
    EXPECT_EQ(Run(R"(
        local first = camera.createDistortionMesh(obj(0))
        local again = camera.getDistortionMesh(obj(0))
        record(mesh.addSubset(first), mesh.getSubsetCount(again))
        local second = camera.createDistortionMesh(obj(0))
        record(mesh.getSubsetCount(first), mesh.addSubset(again), mesh.getSubsetCount(again))
        record(mesh.addSubset(second), mesh.getSubsetCount(camera.getDistortionMesh(obj(0))))
    )"),
              Texts({"true 1", "0 false 0", "true 1"}));
}

} // namespace

}  // namespace AIScriptAPI_CameraTests
