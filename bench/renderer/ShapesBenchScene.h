// A scene on the kernel's OpenGL device (Mesa under Xvfb on CI) shared by the
// renderer's frame benchmarks: a camera, a directional light and N boxes of
// 24 vertices in a grid in front of the camera, all wearing one material
// (lit, or unlit so that they batch), optionally with a 64 x 64 base map.
#pragma once

#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "platform/gl/GLEntryPoints.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Tovarin::EngineCore::ShapesBench {

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 360;
constexpr uint16_t kTextureSide = 64;
constexpr float kLightPitch = -0.6f;
constexpr int64_t kGridColumns = 40;
constexpr int64_t kGridRows = 25;

// The base map the boxes wear: none, a checker of three bytes a texel, or
// the same checker with an alpha byte of 255 on every texel.
enum class BaseMap
{
    kNone,
    kRGB,
    kRGBAOpaque
};

// The checker's texel (x, y) as red, green, blue: 8 x 8 squares of two
// colours.
inline void CheckerTexel(uint32_t x, uint32_t y, uint8_t (&rgb)[3])
{
    bool const light = ((x / 8) + (y / 8)) % 2 == 0;
    rgb[0] = light ? 0xE0 : 0x40;
    rgb[1] = light ? 0xC0 : 0x60;
    rgb[2] = light ? 0x90 : 0x80;
}

// Box i's place in the grid and its turn about a tilted axis.
inline Vector3 GridPosition(int64_t i)
{
    return Vector3(float(i % kGridColumns) - 0.5f * float(kGridColumns),
                   0.8f * float((i / kGridColumns) % kGridRows) - 10.0f,
                   -float(i / (kGridColumns * kGridRows)) * 2.0f);
}

constexpr uint8_t kBackground[3] = {0x20, 0x30, 0x40};

// The share of the back buffer's pixels, read on the current context, that
// differ from the background: the two sides of a pair must cover about as
// much of the frame to compare like work.
template <class ReadPixels> double CoveredFraction(ReadPixels readPixels)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    readPixels(0, 0, kWidth, kHeight, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
    size_t covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(pixels[i + c]) - int(kBackground[c])) > 2) {
                ++covered;
                break;
            }
    return double(covered) / double(pixels.size() / 4);
}

struct Scene
{
    Scene(int64_t count, bool lit, BaseMap baseMap = BaseMap::kNone)
    {
        kernel = Kernel::GetInstance();
        kernel->Init(Kernel::kModeRuntime);
        device = kernel->GetGFXDevice();
        opened = device->Init(0, 0, kWidth, kHeight, false, false, 0, false, nullptr, false, false, false,
                              false) &&
                 device->GetDriver() == GFXDevice::kDriverOpenGL;
        if (!opened)
            return;
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        Memory::New(scene, String("Bench"));
        scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x203040FFu));
        camera = scene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 30.0f), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        light = scene->CreateObject(Object::kTypeLight);
        light->SetVisible(true);
        light->GetLightAttributes()->SetType(ObjectLightAttributes::kLightTypeDirectional);
        light->GetLightAttributes()->SetDynamic(true);
        light->GetLightAttributes()->SetActive(true);
        light->GetLightAttributes()->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        light->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), kLightPitch, Transform::kSpaceGlobal);

        ResourceFactory *factory = kernel->GetResourceFactory();
        mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
        GFXMeshGenerator::GetInstance()->GenerateBox(mesh->CreateSubset(), Vector3(0.6f, 0.6f, 0.6f),
                                                     Vector3(0.0f, 0.0f, 0.0f));
        mesh->ComputeBoundingVolumes();
        material = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial));
        material->SetEmissive(GFXColor().SetR8G8B8A8(lit ? 0x000000FFu : 0x806040FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(baseMap == BaseMap::kNone ? 0xC0A080FFu : 0xFFFFFFFFu));
        material->SetDynLightingReceiver(lit);
        if (baseMap != BaseMap::kNone && !MakeTexture(factory, baseMap == BaseMap::kRGBAOpaque)) {
            opened = false;
            return;
        }
        for (int64_t i = 0; i < count; ++i) {
            Object *object = scene->CreateObject(Object::kTypeShape);
            object->SetVisible(true);
            object->GetShapeAttributes()->CreateMeshInstance(mesh);
            object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
            object->GetTransform().SetTranslation(GridPosition(i), Transform::kSpaceGlobal);
            object->GetTransform().Rotate(Vector3(0.3f, 1.0f, 0.2f), 0.01f * float(i),
                                          Transform::kSpaceGlobal);
            object->InvalidateBoundingVolumes(true);
            object->UpdateBoundingVolumes();
            shapes.push_back(object);
        }
        renderer = kernel->GetMainRenderer();
    }
    ~Scene()
    {
        if (scene != nullptr)
            scene->Release();
        if (material != nullptr)
            material->Release();
        if (texture != nullptr)
            texture->Release();
        if (mesh != nullptr)
            mesh->Release();
        kernel->Shutdown();
    }
    Scene(Scene const &) = delete;
    Scene &operator=(Scene const &) = delete;

    // The boxes' model matrices as drawn: read after a frame, once the
    // scene has brought the transforms up to date.
    std::vector<Matrix44> Models() const
    {
        std::vector<Matrix44> models;
        for (Object const *shape : shapes)
            models.push_back(shape->GetTransform().GetGlobalMatrix());
        return models;
    }

    bool MakeTexture(ResourceFactory *factory, bool alpha)
    {
        uint32_t const texel = alpha ? 4 : 3;
        std::vector<uint8_t> pixels(size_t(kTextureSide) * kTextureSide * texel, 0xFF);
        for (uint32_t y = 0; y < kTextureSide; ++y)
            for (uint32_t x = 0; x < kTextureSide; ++x) {
                uint8_t rgb[3];
                CheckerTexel(x, y, rgb);
                uint8_t *p = &pixels[(size_t(y) * kTextureSide + x) * texel];
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
            }
        texture = static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture));
        if (texture == nullptr ||
            !texture->CreateFromMemory(alpha ? GFXTexture::kFormatRGBA8 : GFXTexture::kFormatRGB8,
                                       GFXTexture::kUsageStatic, 0, kTextureSide, kTextureSide, 1,
                                       pixels.data(), 0, 0))
            return false;
        material->SetEffectMap0Texture(texture);
        return true;
    }

    Kernel *kernel = nullptr;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    EngineCore::Scene *scene = nullptr;
    Object *camera = nullptr;
    Object *light = nullptr;
    GFXMesh *mesh = nullptr;
    GFXMaterial *material = nullptr;
    GFXTexture *texture = nullptr;
    std::vector<Object *> shapes;
    bool opened = false;
};

} // namespace Tovarin::EngineCore::ShapesBench
