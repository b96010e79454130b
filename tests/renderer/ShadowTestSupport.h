#pragma once

#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"
#include "tests/graphics/device/RecordingHardwareBackEnd.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::ShadowTest {

using DeviceTest::RecordingHardware;

// The recording hardware with render buffers and render-to-texture objects,
// which the shadow buffers and soft-shadow textures are made of.
struct ShadowHardware
{
    // Set to false to make CreateRenderToTexture fail. Being static it outlives a test, so SetUp
    // puts it back to true.
    static inline bool bRenderToTextureResult = true;

    // Only the format and width reach the log. The height is ignored, so two buffers that differ
    // in height alone leave identical entries.
    static bool CreateRenderBuffer(GFXDevice &, GFXHandle &handle, uint32_t format, uint32_t width, uint32_t,
                                   GFXHandle &)
    {
        RecordingHardware::aCalls.push_back("CreateRenderBuffer format " + std::to_string(format) +
                                            " width " + std::to_string(width));
        handle = RecordingHardware::hNext++;
        return true;
    }
    // The entry names the attachments that were passed: colour and depth together give "CreateRTT
    // colour depth", depth alone gives "CreateRTT depth". The third texture is not logged.
    static bool CreateRenderToTexture(GFXDevice &, GFXTexture *color, GFXTexture *depth, GFXTexture *,
                                      GFXHandle &handle)
    {
        RecordingHardware::aCalls.push_back(std::string("CreateRTT") + (color != nullptr ? " colour" : "") +
                                            (depth != nullptr ? " depth" : ""));
        // The call is already logged here, so a refused attempt still counts; the handle keeps the
        // value it came with.
        if (!bRenderToTextureResult)
            return false;
        handle = RecordingHardware::hNext++;
        return true;
    }
    static void DestroyRenderToTexture(GFXDevice &, GFXHandle &handle)
    {
        RecordingHardware::aCalls.push_back("DestroyRTT");
        handle = 0;
    }
    // Copies the recording table and replaces three entries, leaving the others as they were. The
    // table is a function-local static because the device is given its address, which has to stay
    // valid after SetUp returns.
    static GFXHardwareBackEnd const &Table()
    {
        static GFXHardwareBackEnd const table = [] {
            GFXHardwareBackEnd t = RecordingHardware::Table();
            t.CreateHardwareRenderBuffer = CreateRenderBuffer;
            t.CreateRenderToTextureObject = CreateRenderToTexture;
            t.DestroyRenderToTextureObject = DestroyRenderToTexture;
            return t;
        }();
        return table;
    }
    // Counts entries that begin with the prefix, since rfind from position 0 can match only there.
    // "CreateRTT" counts both "CreateRTT colour" and "CreateRTT depth", while "CreateRTT depth"
    // does not count "CreateRTT colour depth".
    static int Count(std::string const &prefix)
    {
        int n = 0;
        for (std::string const &call : RecordingHardware::aCalls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

inline bool ShadowTestEndScene(GFXDeviceContext &) { return true; }

// A scene on the kernel's device, started on the null back end and
// reporting OpenGL with what shadows need, with a renderer, a camera at
// the origin looking down -Z and box shapes (2 units wide) whose materials
// cast and receive dynamic shadows.
class ShadowScene : public MeshTest::ResourceFixture
{
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        // Static because its address is registered below. The entries are positional, so the
        // end-scene function must stay fourth.
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, nullptr, ShadowTestEndScene,
                                                        nullptr, nullptr, nullptr, nullptr};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &ShadowHardware::Table());
        ShadowHardware::bRenderToTextureResult = true;
        // Capabilities and reported driver come before MakeRenderer, so the renderer is
        // constructed with both already in place.
        SetCaps(true, true);
        device->SetReportedDriver(GFXDevice::kDriverOpenGL);
        MakeRenderer();
        ASSERT_NE(Memory::New(pScene, String("Shadows")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
        pMesh = MakeBoxMesh();
    }

    void TearDown() override
    {
        // The renderer goes before the scene it drew and before the base fixture is torn down. The
        // null check matters because TearDown also runs when an assertion stopped SetUp early.
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        device->SetReportedDriver(GFXDevice::kDriverNull);
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        ResourceFixture::TearDown();
    }

    // A new renderer for the reported driver, drawing hard shadows: the
    // soft pass copies the frame through the OpenGL render target, which
    // the recording back end does not have.
    void MakeRenderer()
    {
        // When called again, the new renderer is constructed before the old one is destroyed.
        // pShadows is then fetched anew, so a test should not keep a manager pointer from before
        // the call.
        pRenderer = std::make_unique<Renderer>(device);
        pShadows = pRenderer->GetShadowManager();
        pShadows->EnableSoftShadows(false);
    }

    // Depth textures decide between depth maps and packed maps.
    void SetCaps(bool depthTextures, bool programs)
    {
        // Writes straight into the device's own capabilities. A test that changes them after SetUp
        // can call MakeRenderer to get a renderer constructed under the new values.
        GFXDeviceCaps &caps = device->GetCaps();
        caps.hardwareRendering = 1;
        caps.framebufferObjects = 1;
        caps.shadowCompare = 1;
        caps.depthTextures = depthTextures ? 1 : 0;
        caps.npotTextures = 1;
        caps.vertexPrograms = programs ? 1 : 0;
        caps.fragmentPrograms = programs ? 1 : 0;
        caps.maxTextureSize = 4096;
        caps.colorFormat32 = GFXTexture::kFormatRGBA8;
        device->SetUseVertexPrograms(programs);
        device->SetUseFragmentPrograms(programs);
    }

    GFXMesh *MakeBoxMesh()
    {
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        GFXMeshSubset *subset = mesh->CreateSubset();
        GFXVertexBuffer *vb =
            MeshTest::MakeVB({Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
                              Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1)});
        subset->SetVB(vb);
        // Drops the local reference once the subset has been given the buffer.
        vb->Release();
        // Must match the corners above; a test's expected bounds start from this box.
        subset->SetBoundingBox(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
        mesh->ComputeBoundingVolumes();
        return mesh;
    }

    GFXMaterial *ShadowMaterial(bool casts, bool receives)
    {
        GFXMaterial *material = Make<GFXMaterial>(Resource::kTypeMaterial);
        material->SetDynLightingShadowCaster(casts);
        material->SetDynLightingShadowReceiver(receives);
        return material;
    }

    // A box shape at the point, scaled on each axis.
    Object *AddBox(Vector3 const &at, Vector3 const &scale = Vector3(1, 1, 1),
                   GFXMaterial *material = nullptr)
    {
        Object *object = pScene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(pMesh));
        GFXMeshInstance *instance = object->GetShapeAttributes()->GetMeshInstance();
        // Without a material the box gets a new one that casts and receives, so changing it does
        // not affect other boxes.
        instance->SetMaterial(0, material != nullptr ? material : ShadowMaterial(true, true));
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().SetScale(scale);
        // The bounds are refreshed after the move and scale. A box at (0, 0, -5) scaled by (3, 1,
        // 1) should span -3 to 3 in x and -6 to -4 in z.
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    // A light that projects shadows, turned so that it looks along the
    // direction (directional lights) from the point.
    Object *AddLight(ObjectLightAttributes::LightType type, Vector3 const &at, Vector3 const &target)
    {
        Object *object = pScene->CreateObject(Object::kTypeLight);
        object->SetVisible(true);
        ObjectLightAttributes *light = object->GetLightAttributes();
        light->SetType(type);
        light->SetDynamic(true);
        light->SetActive(true);
        light->ProjectShadows(true);
        // Placed before it is turned, so that the aim is taken from the final position.
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().Target(target, Vector3(0, 1, 0), 1.0f, Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    // One frame of the scene; the shadow manager keeps what it built.
    bool DrawFrame() { return pRenderer->Draw(pScene, true); }

    std::unique_ptr<Renderer> pRenderer;
    // Borrowed from pRenderer and replaced by MakeRenderer.
    RendererShadowManager *pShadows = nullptr;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    // Shared by the boxes AddBox creates, so a change to it shows in all of them.
    GFXMesh *pMesh = nullptr;
};

} // namespace Tovarin::EngineCore::ShadowTest
