#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class ObjectModel;
class Scene;

// A scene's terrain. Until its chunks are kept it holds only its scene and
// refers to nothing.
class Terrain
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    bool Copy(Terrain const &) { return true; }
    bool SearchReferencedResources(Resource::Type, Array<ResourceRef> &, bool, bool) const { return false; }
    bool SearchReferencedObjectModels(uint32_t, Array<ObjectModel *> &) const { return false; }

private:
    Scene *pScene = nullptr;
};

} // namespace Tovarin::EngineCore
