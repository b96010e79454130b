#pragma once

#include "foundation/GFXColor.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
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

} // namespace Tovarin::EngineCore::TerrainRenderTest
