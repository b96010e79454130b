#pragma once

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

// The registry of loaded scenes. The kernel creates the one instance at
// start-up and destroys it at shutdown. Scenes themselves are added by the
// scene subsystem.
class SceneFactory
{
public:
    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // A scene of that name with one reference for the caller; its content
    // is read by Scene::Load. Null for an empty name or when memory runs
    // out. The profile name does not change the result.
    Scene *GetScene(String const &name, String const &)
    {
        Scene *scene = nullptr;
        if (name.IsEmpty() || Memory::New(scene, name) == nullptr)
            return nullptr;
        return scene;
    }

    // Logs the loaded scenes (category 1).
    void DumpContent() const { Log::Message(1, "Scene factory content: 0 scene(s)"); }

private:
    String sRootDirectory = "Scenes/";
};

} // namespace Tovarin::EngineCore
