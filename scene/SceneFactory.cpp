/*
 * Creates scenes, enters them in one of two lists and finds them again. A lookup goes through the
 * persistent scenes, then the temporary ones, and ends by creating a persistent scene when neither
 * has a match. A persistent scene has to pass SetScenePersistant before it enters its list, which
 * keeps pairs of name and profile from being entered twice.
 */
#include "scene/SceneFactory.h"

#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

constexpr char kSceneFactoryRule[] = "========================";

void SceneFactoryDumpList(Array<Scene *> const &scenes)
{
    for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
        // A scene without a name is listed as Unknown; the number in brackets is its reference
        // count.
        String const &name = scenes[i]->GetName();
        Log::MessageF(LogCategory::kNone, "    -> '%s' (%d)", name.IsEmpty() ? "Unknown" : name.GetBuffer(),
                      int(scenes[i]->GetRefCount()));
    }
}

} // namespace

bool SceneFactory::SetScenePersistant(Scene *scene, String const &name, String const &profile)
{
    if (scene == nullptr)
        return false;
    // The check runs before the scene is changed, so a refused scene keeps its name, flags and ID.
    for (uint32_t i = 0; i < aPersistantScenes.GetCount(); ++i)
        if (aPersistantScenes[i]->GetName() == name && aPersistantScenes[i]->GetDataProfileName() == profile)
            return false;
    scene->SetName(name);
    scene->SetPersistantFlag();
    Crc32::Init();
    // The ID depends on the bytes of the name alone, so a name gives the same ID in each run.
    scene->SetID(Crc32::Compute(name.GetLength(), name.GetBuffer(), 0));
    return true;
}

Scene *SceneFactory::CreatePersistantScene(String const &name, String const &profile)
{
    Scene *scene = nullptr;
    if (Memory::New(scene) == nullptr)
        return nullptr;
    if (!SetScenePersistant(scene, name, profile)) {
        // The scene is in no list yet, so giving up the creation reference is all the undoing
        // needed.
        scene->Release();
        return nullptr;
    }
    aPersistantScenes.Add(scene);
    return scene;
}

Scene *SceneFactory::CreateTemporaryScene(String const *name)
{
    Scene *scene = nullptr;
    if (Memory::New(scene) == nullptr)
        return nullptr;
    if (name != nullptr) {
        scene->SetName(*name);
    } else {
        String generated;
        // The counter moves only when a name is generated: the first such scene is "Temporary
        // scene 0", and scenes named by the caller use up no number.
        generated.Format("Temporary scene %d", iTemporaryCounter++);
        scene->SetName(generated);
    }
    // Only persistent scenes are numbered.
    scene->SetID(0);
    aTemporaryScenes.Add(scene);
    return scene;
}

Scene *SceneFactory::GetScene(String const &name, String const &profile)
{
    // An empty profile stands for the kernel's current data profile during the search.
    String wanted = profile;
    if (wanted.IsEmpty())
        wanted = Kernel::GetInstance()->GetDataProfileName();
    for (uint32_t i = 0; i < aPersistantScenes.GetCount(); ++i) {
        Scene *scene = aPersistantScenes[i];
        if (scene->GetName() == name && scene->GetDataProfileName() == wanted) {
            // The lists hold no references, so a found scene needs one added for the caller; a
            // newly created scene already comes with its own.
            scene->AddRef();
            return scene;
        }
    }
    for (uint32_t i = 0; i < aTemporaryScenes.GetCount(); ++i) {
        Scene *scene = aTemporaryScenes[i];
        // Temporary scenes are matched by name alone; the profile plays no part.
        if (scene->GetName() == name) {
            scene->AddRef();
            return scene;
        }
    }
    return CreatePersistantScene(name, profile);
}

bool SceneFactory::RemoveScene(Scene *scene)
{
    // The temporary list is searched only when the persistent one did not hold the scene. False
    // means it was in neither.
    return aPersistantScenes.Remove(scene) || aTemporaryScenes.Remove(scene);
}

void SceneFactory::DumpContent() const
{
    Log::Message(LogCategory::kNone, kSceneFactoryRule);
    Log::Message(LogCategory::kNone, "Dumping Scene Factory :");
    Log::Message(LogCategory::kNone, kSceneFactoryRule);
    Log::MessageF(LogCategory::kNone, "Scenes (%d) :", int(aPersistantScenes.GetCount()));
    SceneFactoryDumpList(aPersistantScenes);
    Log::MessageF(LogCategory::kNone, "Temporary Scenes (%d) :", int(aTemporaryScenes.GetCount()));
    SceneFactoryDumpList(aTemporaryScenes);
    Log::Message(LogCategory::kNone, kSceneFactoryRule);
}

} // namespace Tovarin::EngineCore
