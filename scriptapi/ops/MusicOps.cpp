/*
 * Starts or fades out scene music through the scene's sound manager. The caller first gets the
 * manager from a scene, then hands it back in with a name. An empty name goes straight to the
 * manager and needs no kernel, while other names are looked up in the kernel's resource factory
 * and checked for type.
 */
#include "scriptapi/ops/MusicOps.h"

#include "devices/SNDMusic.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"
#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"

namespace Tovarin::EngineCore {

SceneSoundManager *MusicOps::GetManager(Scene const *scene)
{
    return scene != nullptr ? scene->GetSoundManager() : nullptr;
}

bool MusicOps::PlayAdditional(SceneSoundManager *manager, char const *name, float fadeTime)
{
    if (manager == nullptr)
        return false;
    if (name == nullptr || name[0] == '\0') {
        manager->SetNextMusic(SceneSoundManager::kNoMusicID, fadeTime, 0.0f);
        return true;
    }
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    Resource *resource =
        factory != nullptr ? factory->GetResource(Resource::kTypeMusic, String(name)) : nullptr;
    if (resource == nullptr)
        return false;
    // The factory finds a resource by name whatever its type: only a music
    // is played.
    bool const isMusic = resource->GetType() == Resource::kTypeMusic;
    // The manager takes its own reference.
    if (isMusic)
        manager->SetNextMusicAdditional(static_cast<SNDMusic *>(resource), fadeTime, 0.0f);
    // Reached for a resource of another type too, so the reference from the lookup is given back
    // on both paths.
    resource->Release();
    return isMusic;
}

} // namespace Tovarin::EngineCore
