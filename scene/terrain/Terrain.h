#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class ObjectModel;
class Scene;

// A scene's terrain. Until its chunks are kept it holds only its scene,
// refers to nothing and, when one is set, a flat ground plane that height
// queries answer from.
class Terrain
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    bool Copy(Terrain const &other)
    {
        bFlatGround = other.bFlatGround;
        fFlatGroundHeight = other.fFlatGroundHeight;
        return true;
    }
    bool SearchReferencedResources(Resource::Type, Array<ResourceRef> &, bool, bool) const { return false; }
    bool SearchReferencedObjectModels(uint32_t, Array<ObjectModel *> &) const { return false; }

    void SetFlatGround(float height)
    {
        bFlatGround = true;
        fFlatGroundHeight = height;
    }
    // The ground height and normal under (x, z); false where there is no
    // ground.
    bool GetHeightAndNormal(float, float, float &height, Vector3 &normal) const
    {
        if (!bFlatGround)
            return false;
        height = fFlatGroundHeight;
        normal.Set(0.0f, 1.0f, 0.0f);
        return true;
    }

private:
    Scene *pScene = nullptr;
    bool bFlatGround = false;
    float fFlatGroundHeight = 0.0f;
};

} // namespace Tovarin::EngineCore
