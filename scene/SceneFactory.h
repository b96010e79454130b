#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "scene/Scene.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The registry of scenes. The kernel creates the one instance at start-up
// and destroys it at shutdown. Persistent scenes are named, numbered by the
// CRC-32 of their name and found again by name; temporary scenes are
// scratch scenes. The lists hold no references: a scene leaves its list
// when it is destroyed.
class SceneFactory
{
public:
    using SavedCallback = void (*)(String const &name, void *data);

    SceneFactory() = default;
    SceneFactory(SceneFactory const &) = delete;
    SceneFactory &operator=(SceneFactory const &) = delete;

    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // A new persistent scene with one reference for the caller; null when
    // a persistent scene of that name exists or memory runs out.
    Scene *CreatePersistantScene(String const &name, String const &profile);
    // A new scratch scene named by `name`, or "Temporary scene <n>".
    Scene *CreateTemporaryScene(String const *name);
    // The persistent scene of that name and profile, else the temporary
    // one of that name, else a new persistent scene; one reference for
    // the caller.
    Scene *GetScene(String const &name, String const &profile);
    uint32_t GetPersistantSceneCount() const { return aPersistantScenes.GetCount(); }
    uint32_t GetTemporarySceneCount() const { return aTemporaryScenes.GetCount(); }

    // Logs the scenes (category 0).
    void DumpContent() const;
    // Stored for tools; nothing in the player calls it.
    void SetSceneSavedCallback(SavedCallback callback, void *data)
    {
        pSavedCallback = callback;
        pSavedCallbackData = data;
    }

protected:
    friend class Scene;

    bool SetScenePersistant(Scene *scene, String const &name, String const &profile);
    bool RemoveScene(Scene *scene);

private:
    Array<Scene *> aPersistantScenes;
    Array<Scene *> aTemporaryScenes;
    String sRootDirectory = "Scenes/";
    int32_t iTemporaryCounter = 0;
    SavedCallback pSavedCallback = nullptr;
    void *pSavedCallbackData = nullptr;
};

} // namespace Tovarin::EngineCore
