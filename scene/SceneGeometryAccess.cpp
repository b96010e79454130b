#include "scene/SceneGeometryAccess.h"

namespace Tovarin::EngineCore {

namespace {

SceneGeometryAccess oSceneGeometryDefaultAccess;
SceneGeometryAccess *pSceneGeometryAccess = &oSceneGeometryDefaultAccess;

} // namespace

SceneGeometryAccess &SceneGeometryAccess::Get() { return *pSceneGeometryAccess; }

void SceneGeometryAccess::Install(SceneGeometryAccess *access)
{
    pSceneGeometryAccess = access != nullptr ? access : &oSceneGeometryDefaultAccess;
}

} // namespace Tovarin::EngineCore
