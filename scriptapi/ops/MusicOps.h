#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;
class SceneSoundManager;

// The operations of the script music package on a scene's sound manager,
// shared by its faces.
class MusicOps
{
public:
    // The scene's sound manager; null for no scene.
    static SceneSoundManager *GetManager(Scene const *scene);

    // Cross-fades to the music resource of that name, not qualified by any
    // model's folder; the empty name fades the music out. False when the
    // music cannot be had.
    static bool PlayAdditional(SceneSoundManager *manager, char const *name, float fadeTime);
};

} // namespace Tovarin::EngineCore
