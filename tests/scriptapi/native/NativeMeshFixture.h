#pragma once

// The result fixture with meshes the plug-in builds through the mesh
// callbacks (a square of side 2 in a subset), and a drawing fixture on the
// kernel's OpenGL device (Mesa) whose frames are read back pixel by pixel.

#include "tests/scriptapi/native/NativeResultFixture.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <vector>

namespace Tovarin::EngineCore::NativeObjectFixtureSupport {

// API ids of the mesh callbacks that build a square.
namespace NativeMeshBuildId {
constexpr unsigned int createSubsetVertexBuffer = 0xFC73B640u;
constexpr unsigned int createSubsetIndexBuffer = 0x35CA1E9Du;
constexpr unsigned int lockSubsetVertexBuffer = 0x4B6B4F74u;
constexpr unsigned int unlockSubsetVertexBuffer = 0xDAE9AA84u;
constexpr unsigned int lockSubsetIndexBuffer = 0x906F11E3u;
constexpr unsigned int unlockSubsetIndexBuffer = 0x76E676ADu;
constexpr unsigned int setSubsetVertexPosition = 0x695CFF07u;
constexpr unsigned int setSubsetVertexNormal = 0x9C733A37u;
constexpr unsigned int setSubsetVertexTexCoord = 0x34FC40FBu;
constexpr unsigned int setSubsetIndexValue = 0x669E160Fu;
constexpr unsigned int getResourceHandle = 0xC1022106u;
constexpr unsigned int updateBoundingVolumes = 0xD39C8E06u;
constexpr unsigned int addSubset = 0x170A22F8u;
} // namespace NativeMeshBuildId

class NativeMeshFixture : public NativeResultFixture
{
protected:
    static constexpr float kMeshLockWrite = 2.0f;

    void TearDown() override
    {
        for (GFXMesh *mesh : aMeshes)
            mesh->Release();
        NativeResultFixture::TearDown();
    }

    // A new empty mesh the resource factory keeps under its own name, and
    // the handle the plug-in gets for that name.
    Record NewMesh()
    {
        auto *mesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        EXPECT_NE(mesh, nullptr);
        aMeshes.push_back(mesh);
        EXPECT_EQ(Call(NativeMeshBuildId::getResourceHandle, {Record(mesh->GetName().GetBuffer())}), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeHandle);
        return aResults[0];
    }

    // Subset `subset` of the mesh becomes the square of side 2 around the
    // origin in the plane z = 0, facing +z: four vertices, two triangles,
    // all through the plug-in.
    void BuildQuad(Record const &mesh, float subset)
    {
        namespace Id = NativeMeshBuildId;
        ASSERT_TRUE(Flag(Id::createSubsetVertexBuffer, {mesh, subset, 4.0f}));
        ASSERT_TRUE(Flag(Id::createSubsetIndexBuffer, {mesh, subset, 0.0f, 6.0f}));
        ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, subset, kMeshLockWrite}));
        float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int v = 0; v < 4; ++v) {
            Call(Id::setSubsetVertexPosition, {mesh, subset, float(v), corners[v][0], corners[v][1], 0.0f});
            Call(Id::setSubsetVertexNormal, {mesh, subset, float(v), 0.0f, 0.0f, 1.0f});
            Call(Id::setSubsetVertexTexCoord,
                 {mesh, subset, float(v), 0.0f, (corners[v][0] + 1) / 2, (corners[v][1] + 1) / 2});
        }
        Call(Id::unlockSubsetVertexBuffer, {mesh, subset});
        ASSERT_TRUE(Flag(Id::lockSubsetIndexBuffer, {mesh, subset, 0.0f, kMeshLockWrite}));
        float const indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            Call(Id::setSubsetIndexValue, {mesh, subset, 0.0f, float(i), indices[i]});
        Call(Id::unlockSubsetIndexBuffer, {mesh, subset, 0.0f});
        Call(Id::updateBoundingVolumes, {mesh});
    }

    // A visible shape of the scene at a point showing the first mesh, made
    // on first use as one subset holding the square.
    Object *SquareShape(Vector3 const &at)
    {
        if (aMeshes.empty()) {
            Record const mesh = NewMesh();
            EXPECT_TRUE(Flag(NativeMeshBuildId::addSubset, {mesh}));
            BuildQuad(mesh, 0.0f);
        }
        Object *shape = AddObject(Object::kTypeShape, at);
        shape->SetVisible(true);
        EXPECT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(aMeshes[0]));
        return shape;
    }

    std::vector<GFXMesh *> aMeshes;
};

constexpr uint16_t kNativeMeshDrawWidth = 96;
constexpr uint16_t kNativeMeshDrawHeight = 64;
constexpr uint32_t kNativeMeshBackground = 0x203040FFu;
constexpr uint32_t kNativeMeshRed = 0xFF0000FFu;

// The kernel's OpenGL device, a camera at (0, 0, 9) looking down -z and an
// unlit glowing red material; frames are read back pixel by pixel.
class NativeMeshDrawFixture : public NativeMeshFixture
{
protected:
    void SetUp() override
    {
        NativeMeshFixture::SetUp();
        device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kNativeMeshDrawWidth, kNativeMeshDrawHeight, false, false, 0, false,
                                 nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        renderer = pKernel->GetMainRenderer();
        ASSERT_NE(renderer, nullptr);
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kNativeMeshBackground));
        pScene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = AddObject(Object::kTypeCamera, Vector3(0, 0, 9));
        pScene->SetActiveCamera(camera);
        material = static_cast<GFXMaterial *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(material, nullptr);
        material->SetEmissive(GFXColor().SetR8G8B8A8(kNativeMeshRed));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDynLightingReceiver(false);
    }
    void TearDown() override
    {
        if (material != nullptr)
            material->Release();
        NativeMeshFixture::TearDown();
    }

    void Draw()
    {
        ASSERT_TRUE(renderer->Draw(pScene, true));
        oProbe.Capture(device);
    }
    uint32_t PixelAt(Vector3 const &p)
    {
        return oProbe.PixelAt(pKernel->GetMainRenderTarget(), p, kNativeMeshDrawWidth, kNativeMeshDrawHeight);
    }

    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    GFXMaterial *material = nullptr;
    DeviceTest::DrawnFrameProbe oProbe;
};

} // namespace Tovarin::EngineCore::NativeObjectFixtureSupport
