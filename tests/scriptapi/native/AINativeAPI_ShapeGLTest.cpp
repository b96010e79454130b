#include "tests/scriptapi/native/NativeShapeFixture.h"

#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "renderer/Renderer.h"
#include "scriptapi/ops/MeshOps.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/scriptapi/ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace AINativeAPI_ShapeGLTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeShapeFixtureSupport;

constexpr uint16_t kNativeDrawWidth = 96;
constexpr uint16_t kNativeDrawHeight = 64;
constexpr uint32_t kNativeDrawBackground = 0x203040FFu;

int NativeDrawChannel(uint32_t rgba, int shift) { return int((rgba >> shift) & 0xFFu); }

// The plug-in's shapes on the kernel's OpenGL device (Mesa): the fixture's
// scene, seen by a camera at (0, 0, 9) looking down -z; frames are drawn
// and read back.
class NativeShapeGL : public NativeShapeFixture
{
protected:
    void SetUp() override
    {
        NativeShapeFixture::SetUp();
        device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kNativeDrawWidth, kNativeDrawHeight, false, false, 0, false, nullptr, false,
                                 false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        renderer = pKernel->GetMainRenderer();
        ASSERT_NE(renderer, nullptr);
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kNativeDrawBackground));
        pScene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = pScene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0, 0, 9), Transform::kSpaceGlobal);
        pScene->SetActiveCamera(camera);
    }

    // A material of one colour: glowing in it, or lit in it by the scene's
    // lights.
    GFXMaterial *Material(uint32_t rgba, bool lit)
    {
        auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
        material->SetEmissive(GFXColor().SetR8G8B8A8(lit ? 0x000000FFu : rgba));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(lit ? rgba : 0x000000FFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDynLightingReceiver(lit);
        return material;
    }

    // A visible shape at a point, without a mesh yet.
    Object *AddBareShape(Vector3 const &at)
    {
        Object *object = AddObject(Object::kTypeShape, at);
        object->SetVisible(true);
        return object;
    }

    void Draw()
    {
        ASSERT_TRUE(renderer->Draw(pScene, true));
        oProbe.Capture(device);
    }
    uint32_t PixelAt(Vector3 const &p)
    {
        return oProbe.PixelAt(pKernel->GetMainRenderTarget(), p, kNativeDrawWidth, kNativeDrawHeight);
    }

    // Through the plug-in: a runtime mesh on the shape, whose one subset
    // takes three vertices, written from a block of five floats a vertex,
    // and three indices. The subset's buffers are made by the engine's mesh
    // operations. The mesh handle.
    Record Triangle(Object *shape, float const block[15])
    {
        Record const o = H(shape);
        EXPECT_EQ(Call(ShapeId::createRuntimeMesh, {o, false}), 1);
        Record const mesh = aResults[0];
        auto *m = static_cast<GFXMesh *>(pStack->GetTemporaryHandle(
                                             NativeObjectFixtureSupport::HandleOf(mesh))->GetObject());
        EXPECT_TRUE(MeshOps::AddSubset(m));
        EXPECT_TRUE(MeshOps::CreateSubsetVertexBuffer(m, 0, 3));
        EXPECT_TRUE(MeshOps::CreateSubsetIndexBuffer(m, 0, 0, 3, 2, 0.0f));
        EXPECT_TRUE(MeshOps::LockSubsetVertexBuffer(m, 0, 2));
        Call(LaterId::setSubsetVertexPositions, {mesh, 0, 0, 3, 20, P(block)});
        Call(LaterId::setSubsetVertexNormals, {mesh, 0, 0, 3, 20, P(block + 2)});
        MeshOps::UnlockSubsetVertexBuffer(m, 0);
        EXPECT_TRUE(MeshOps::LockSubsetIndexBuffer(m, 0, 0, 2));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(MeshOps::SetIndexValue(m, 0, 0, i, i));
        MeshOps::UnlockSubsetIndexBuffer(m, 0, 0);
        MeshOps::UpdateBoundingVolumes(m);
        return mesh;
    }

    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    DeviceTest::DrawnFrameProbe oProbe;
};

// Five floats a vertex: x, y and z (0), then two floats that follow z to
// make the normal (0, 0, 1). A right triangle facing +z with its right
// angle at (-1, -1).
float const kNativeTriangle[15] = {-1, -1, 0, 0, 1, 1, -1, 0, 0, 1, -1, 1, 0, 0, 1};

// The plug-in fills a runtime mesh with a strided triangle; the frame shows
// it where its corners project, and nothing beyond its long edge.
TEST_F(NativeShapeGL, AStridedTriangleFromThePluginIsDrawn)
{
    Object *shape = AddBareShape(Vector3(0, 0, 0));
    Triangle(shape, kNativeTriangle);
    Call(ShapeId::setMeshSubsetMaterial, {H(shape), 0, Material(0xFF0000FFu, false)->GetName().GetBuffer()});
    Call(ShapeId::getMeshTriangleCount, {H(shape)});
    EXPECT_EQ(N(0), 1.0f);
    Draw();
    for (Vector3 const &inside : {Vector3(-0.7f, -0.7f, 0), Vector3(0.6f, -0.8f, 0), Vector3(-0.8f, 0.6f, 0)})
        EXPECT_EQ(PixelAt(inside), 0xFF0000FFu) << inside.x << ", " << inside.y;
    for (Vector3 const &outside : {Vector3(0.6f, 0.6f, 0), Vector3(-1.3f, 0, 0), Vector3(0, -1.3f, 0)})
        EXPECT_EQ(PixelAt(outside), kNativeDrawBackground) << outside.x << ", " << outside.y;
}

// A lit dark green triangle (diffuse green 0x40) under a white light facing
// it: a diffuse override of a dark red (0.25, byte 63) at factor 0.5 reads
// back with the factor through a byte and blends the drawn colour halfway,
// (31, 32, 0) before the light: red and green each about half the green
// drawn alone. Factor 0 gives the green back.
TEST_F(NativeShapeGL, ADiffuseOverrideChangesTheDrawnColour)
{
    Object *light = pScene->CreateObject(Object::kTypeLight);
    light->GetLightAttributes()->SetType(ObjectLightAttributes::kLightTypeDirectional);
    light->GetLightAttributes()->SetDynamic(true);
    light->GetLightAttributes()->SetActive(true);
    light->GetLightAttributes()->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    light->SetVisible(true);

    Object *shape = AddBareShape(Vector3(0, 0, 0));
    Triangle(shape, kNativeTriangle);
    Record const o = H(shape);
    Call(ShapeId::setMeshSubsetMaterial, {o, 0, Material(0x004000FFu, true)->GetName().GetBuffer()});
    Vector3 const inside(-0.7f, -0.7f, 0);
    Draw();
    uint32_t const green = PixelAt(inside);
    EXPECT_EQ(NativeDrawChannel(green, 24), 0) << std::hex << green;
    EXPECT_GT(NativeDrawChannel(green, 16), 0x30) << std::hex << green;

    Call(ShapeId::overrideMeshSubsetMaterialDiffuse, {o, 0, 0.25f, 0.0f, 0.0f, 0.5f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialDiffuseOverride, {o, 0}), 4);
    EXPECT_FLOAT_EQ(N(0), 63.0f / 255.0f);
    EXPECT_FLOAT_EQ(N(3), 127.0f / 255.0f);
    Draw();
    uint32_t const blended = PixelAt(inside);
    // Halfway: red and green each about half of the green alone.
    int const half = NativeDrawChannel(green, 16) / 2;
    EXPECT_NEAR(NativeDrawChannel(blended, 24), half, 6) << std::hex << blended;
    EXPECT_NEAR(NativeDrawChannel(blended, 16), half, 6) << std::hex << blended;

    Call(ShapeId::overrideMeshSubsetMaterialDiffuse, {o, 0, 1.0f, 0.0f, 0.0f, 0.0f});
    Draw();
    EXPECT_EQ(PixelAt(inside), green);
}

} // namespace AINativeAPI_ShapeGLTests
