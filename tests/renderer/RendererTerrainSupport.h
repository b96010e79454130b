#pragma once

#include "foundation/GFXColor.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore::TerrainRenderTest {

// A visible, active, dynamic white directional light that lights the
// terrain; the caller turns it where it wants it.
inline Object *AddWhiteTerrainLight(Scene *scene)
{
    Object *light = scene->CreateObject(Object::kTypeLight);
    light->SetVisible(true);
    ObjectLightAttributes *attributes = light->GetLightAttributes();
    attributes->SetType(ObjectLightAttributes::kLightTypeDirectional);
    attributes->SetDynamic(true);
    attributes->SetActive(true);
    attributes->AffectTerrain(true);
    attributes->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    return light;
}

// A visible box shape of the given size, centred at `at`, wearing a
// material that shows only its emissive colour, double-sided or not and a
// dynamic shadow caster or not (the mesh instance counts its casters when
// it takes the material); null when it cannot be made.
inline Object *AddEmissiveBox(Scene *scene, Vector3 const &size, Vector3 const &at, uint32_t emissive,
                              bool doubleSided, bool shadowCaster)
{
    GFXMesh *mesh = nullptr;
    GFXMaterial *material = nullptr;
    Object *box = nullptr;
    if (GFXMesh::Create(&mesh) &&
        GFXMeshGenerator::GetInstance()->GenerateBox(mesh->CreateSubset(), size, Vector3(0.0f, 0.0f, 0.0f)) &&
        GFXMaterial::Create(&material)) {
        mesh->ComputeBoundingVolumes();
        material->SetEmissive(GFXColor().SetR8G8B8A8(emissive));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDoubleSided(doubleSided);
        material->SetDynLightingShadowCaster(shadowCaster);
        box = scene->CreateObject(Object::kTypeShape);
        if (box != nullptr && box->GetShapeAttributes()->CreateMeshInstance(mesh)) {
            box->SetVisible(true);
            box->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
            box->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
            box->InvalidateBoundingVolumes(true);
            box->UpdateBoundingVolumes();
        } else
            box = nullptr;
    }
    if (material != nullptr)
        material->Release();
    if (mesh != nullptr)
        mesh->Release();
    return box;
}

} // namespace Tovarin::EngineCore::TerrainRenderTest
