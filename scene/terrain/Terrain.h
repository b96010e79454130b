#pragma once

#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

class Scene;

// A scene's terrain. Until its chunks are kept it holds only its scene and,
// when one is set, a flat ground plane that height queries answer from.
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
