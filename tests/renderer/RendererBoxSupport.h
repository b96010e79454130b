#pragma once

#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore::RendererTest {

// Shape objects of a scene drawn as boxes: each its own unit box mesh,
// scaled and placed by its transform. A coloured box glows in its colour
// whatever the lights (an unlit emissive material); a plain one keeps the
// mesh's default material.
class SceneBoxes
{
public:
    SceneBoxes() = default;
    SceneBoxes(SceneBoxes const &) = delete;
    SceneBoxes &operator=(SceneBoxes const &) = delete;
    ~SceneBoxes() { Release(); }

    Object *Add(Scene *scene, Vector3 const &at, Vector3 const &size)
    {
        GFXMesh *mesh = nullptr;
        EXPECT_TRUE(GFXMesh::Create(&mesh));
        if (mesh == nullptr)
            return nullptr;
        aMeshes.push_back(mesh);
        EXPECT_TRUE(GFXMeshGenerator::GetInstance()->GenerateBox(mesh->CreateSubset(), Vector3(1, 1, 1),
                                                                 Vector3(0, 0, 0)));
        mesh->ComputeBoundingVolumes();
        Object *object = scene->CreateObject(Object::kTypeShape);
        EXPECT_NE(object, nullptr);
        if (object == nullptr)
            return nullptr;
        object->SetVisible(true);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().SetScale(size);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }
    Object *AddColored(Scene *scene, Vector3 const &at, Vector3 const &size, uint32_t rgba)
    {
        Object *object = Add(scene, at, size);
        GFXMaterial *material = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&material));
        if (object == nullptr || material == nullptr)
            return object;
        aMaterials.push_back(material);
        material->SetEmissive(GFXColor().SetR8G8B8A8(rgba));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDynLightingReceiver(false);
        material->SetDoubleSided(true);
        material->SetUseDepthTest(true);
        material->SetUseDepthWrite(true);
        object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        return object;
    }
    // Gives the meshes and materials back; the scene's objects must be gone
    // or going with them.
    void Release()
    {
        for (GFXMesh *mesh : aMeshes)
            mesh->Release();
        for (GFXMaterial *material : aMaterials)
            material->Release();
        aMeshes.clear();
        aMaterials.clear();
    }

private:
    std::vector<GFXMesh *> aMeshes;
    std::vector<GFXMaterial *> aMaterials;
};

} // namespace Tovarin::EngineCore::RendererTest
