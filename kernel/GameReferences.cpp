/*
 * Keeps what a game refers to beyond its own data and searches through it. Scenes, forced models
 * and forced resources are held as live objects: the factory hands over a counted reference, the
 * list keeps it, and removal gives it back with Release. Additional references are held by name
 * only and are opened just for the length of a search. The two searches walk these holdings
 * together with the default player's models, gather results without duplicates in the caller's
 * list, and return whether they found something.
 */
#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "scene/Scene.h"
#include "scene/SceneFactory.h"
#include "script/AIModel.h"

#include <initializer_list>

namespace Tovarin::EngineCore {

namespace {

// The object kind filter that takes every object of a scene.
constexpr uint32_t kEveryObjectKind = 0x7FFFFFFF;

// Adding, removing and looking up by name must all derive the key here, since the scene table
// knows a scene only by this checksum and not by its text.
uint32_t GetSceneID(String const &name) { return Crc32::Compute(name.GetLength(), name.GetBuffer(), 0); }

} // namespace

// ---------------------------------------------------------------------------
// Scenes

void Game::AddReferencedScene(String const &name, uint32_t flags)
{
    uint32_t id = GetSceneID(name);
    // A scene already in the table keeps the flags it was first added with; the new flags are
    // dropped.
    if (hReferencedScenes.Contains(id))
        return;
    Kernel *kernel = Kernel::GetInstance();
    SceneFactory *factory = kernel->GetSceneFactory();
    Scene *scene =
        factory != nullptr ? factory->GetScene(name, kernel->GetStartupDataProfileName()) : nullptr;
    if (scene == nullptr)
        return;
    SceneRef reference;
    reference.pScene = scene;
    reference.iFlags = flags;
    // On success the table takes over the reference obtained from the factory. When the entry
    // cannot be added nobody else would give that reference back, so it is released here.
    if (!hReferencedScenes.Add(id, reference))
        scene->Release();
}

void Game::RemoveReferencedScene(String const &name)
{
    uint32_t index = 0;
    if (hReferencedScenes.GetIndex(GetSceneID(name), index))
        RemoveReferencedSceneAt(index);
}

void Game::RemoveReferencedSceneAt(uint32_t i)
{
    if (i >= hReferencedScenes.GetCount())
        return;
    // The pointer is copied out first because RemoveAt discards the entry holding it. The release
    // comes last, so the table never lists a scene whose reference has already been given back.
    Scene *scene = hReferencedScenes.GetAt(i)->pScene;
    if (scene == nullptr)
        return;
    hReferencedScenes.RemoveAt(i);
    scene->Release();
}

void Game::RemoveAllReferencedScenes()
{
    // The references must be given back before the table is emptied, as the table holds the only
    // pointers this code has to them.
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
        if (Scene *scene = hReferencedScenes.GetAt(i)->pScene)
            scene->Release();
    hReferencedScenes.RemoveAll(true);
}

char const *Game::GetReferencedSceneNameAt(uint32_t i) const
{
    Scene const *scene = GetReferencedSceneAt(i);
    return scene != nullptr ? scene->GetName().GetBuffer() : nullptr;
}

void Game::SetReferencedSceneExternalAt(uint32_t i, bool external)
{
    // The index must be that of an existing entry, because the result is used without a check.
    // Only the external bit changes; a runtime flag on the same entry survives.
    uint32_t &flags = hReferencedScenes.GetAt(i)->iFlags;
    flags = external ? (flags | kSceneFlagExternal) : (flags & ~kSceneFlagExternal);
}

Scene *Game::GetReferencedScene(String const &name) const { return GetReferencedScene(GetSceneID(name)); }

Scene *Game::GetReferencedScene(uint32_t id) const
{
    SceneRef const *reference = hReferencedScenes.Get(id);
    return reference != nullptr ? reference->pScene : nullptr;
}

bool Game::LoadAllReferencedScenes()
{
    bool result = true;
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i) {
        SceneRef const *reference = hReferencedScenes.GetAt(i);
        // Scenes flagged as runtime are passed over and do not affect the result.
        if (reference->pScene == nullptr || (reference->iFlags & kSceneFlagRuntime) != 0)
            continue;
        // A failed load does not end the loop, so the remaining scenes still get their turn. Only
        // a scene without the external flag turns the result false: if an external scene and an
        // ordinary one both fail, the ordinary one alone decides it.
        if (!reference->pScene->Load() && (reference->iFlags & kSceneFlagExternal) == 0)
            result = false;
    }
    return result;
}

void Game::UnloadAllReferencedScenes()
{
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
        if (Scene *scene = hReferencedScenes.GetAt(i)->pScene) {
            // Preloading is stopped before the scene is cleared, so that it is not still filling
            // the scene being emptied. The entries and their references stay in the table, which
            // lets the same scenes be loaded again.
            scene->StopPreloading(true);
            scene->Clear();
        }
}

// Only queues the ID; the scene is not touched during this call. Asking twice for the same scene
// leaves a single request.
void Game::UnloadReferencedScene(uint32_t id) { aPendingSceneUnloads.AddIfNotPresent(id); }

// ---------------------------------------------------------------------------
// Additional references

void Game::AddAdditionalResourceReference(Resource::Type type, String const &name)
{
    // Type and name together identify a reference, so two types may share one name. Nothing is
    // loaded here.
    aAdditionalResourceReferences.AddIfNotPresent(ResourceRef(static_cast<unsigned char>(type), name));
}

void Game::RemoveAdditionalResourceReference(Resource::Type type, String const &name)
{
    aAdditionalResourceReferences.Remove(ResourceRef(static_cast<unsigned char>(type), name));
}

void Game::RemoveAdditionalResourceReferenceAt(uint32_t i) { aAdditionalResourceReferences.RemoveAt(i); }

bool Game::HasAdditionalResourceReference(Resource::Type type, String const &name, bool) const
{
    // The unnamed bool parameter has no effect on the answer.
    return aAdditionalResourceReferences.Contains(ResourceRef(static_cast<unsigned char>(type), name));
}

void Game::AddAdditionalObjectModelReference(String const &name)
{
    aAdditionalObjectModelReferences.AddIfNotPresent(name);
}

void Game::RemoveAdditionalObjectModelReference(String const &name)
{
    aAdditionalObjectModelReferences.Remove(name);
}

void Game::RemoveAdditionalObjectModelReferenceAt(uint32_t i)
{
    aAdditionalObjectModelReferences.RemoveAt(i);
}

bool Game::HasAdditionalObjectModelReference(String const &name) const
{
    return aAdditionalObjectModelReferences.Contains(name);
}

// ---------------------------------------------------------------------------
// Forced loading

// The forced lists are found by name through a set kept position for
// position beside them, under the name each model or resource had when it
// was forced.
void Game::ForceObjectModelToBeLoaded(String const &name, bool force)
{
    // One position serves both lists, so every insertion and removal has to be made in both or
    // later lookups would return the wrong model.
    uint32_t const at = oForcedObjectModelNames.IndexOf(name);
    if (at != StringSet::kNotHeld) {
        if (!force) {
            ObjectModel *model = aObjectModelsForcedToBeLoaded[at];
            aObjectModelsForcedToBeLoaded.RemoveAt(at, 1);
            oForcedObjectModelNames.RemoveAt(at);
            model->Release();
        }
        // Forcing a model that is already held takes no second reference, so a single call with
        // force false is enough to let it go.
        return;
    }
    if (!force)
        return;
    ObjectModelFactory *factory = Kernel::GetInstance()->GetObjectModelFactory();
    ObjectModel *model = factory != nullptr ? factory->GetObjectModel(name, String()) : nullptr;
    if (model == nullptr)
        return;
    // A model listed under another name already is not listed twice.
    if (!oForcedObjectModelNames.AddIfNotPresent(model->GetName())) {
        model->Release();
        return;
    }
    // The name went in first, at the end. If the model cannot follow it, that last name is taken
    // out again: with two models held, the new name sits at position 2 and position 2 is removed,
    // leaving both lists at length 2.
    if (aObjectModelsForcedToBeLoaded.Add(model) == Array<ObjectModel *>::kInvalidIndex) {
        oForcedObjectModelNames.RemoveAt(oForcedObjectModelNames.GetCount() - 1);
        model->Release();
    }
}

void Game::ForceResourceToBeLoaded(Resource::Type type, String const &name, bool force)
{
    // Works like the model version above, except that the key is type and name together.
    uint32_t const at = oForcedResourceRefs.IndexOf(ResourceRef(static_cast<unsigned char>(type), name));
    if (at != ResourceRefList::kNotHeld) {
        if (!force) {
            Resource *resource = aResourcesForcedToBeLoaded[at];
            aResourcesForcedToBeLoaded.RemoveAt(at, 1);
            oForcedResourceRefs.RemoveAt(at);
            resource->Release();
        }
        return;
    }
    if (!force)
        return;
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return;
    }
    Kernel *kernel = Kernel::GetInstance();
    // The factory logs "Could not load resource '%s'" when it fails.
    Resource *resource = kernel->GetResourceFactory()->GetResource(type, name, kernel->GetDataProfileName());
    if (resource == nullptr)
        return;
    // The key is built from what the resource reports about itself, not from the request. If that
    // pair is already listed, the reference just obtained is a surplus one and is released.
    if (!oForcedResourceRefs.AddIfNotPresent(
            ResourceRef(static_cast<unsigned char>(resource->GetType()), resource->GetName()))) {
        resource->Release();
        return;
    }
    // Undoes the key added just above, so that the two lists keep equal lengths and matching
    // positions.
    if (aResourcesForcedToBeLoaded.Add(resource) == Array<Resource *>::kInvalidIndex) {
        oForcedResourceRefs.RemoveAt(oForcedResourceRefs.GetCount() - 1);
        resource->Release();
    }
}

void Game::RemoveAllObjectModelsForcedToBeLoaded()
{
    // References are released first, then both lists are emptied together to keep their positions
    // matched.
    for (uint32_t i = 0; i < aObjectModelsForcedToBeLoaded.GetCount(); ++i)
        aObjectModelsForcedToBeLoaded[i]->Release();
    aObjectModelsForcedToBeLoaded.RemoveAll(true);
    oForcedObjectModelNames.RemoveAll();
}

void Game::RemoveAllResourcesForcedToBeLoaded()
{
    for (uint32_t i = 0; i < aResourcesForcedToBeLoaded.GetCount(); ++i)
        aResourcesForcedToBeLoaded[i]->Release();
    aResourcesForcedToBeLoaded.RemoveAll(true);
    oForcedResourceRefs.RemoveAll();
}

// ---------------------------------------------------------------------------
// Shaders

void Game::AddReferencedShader(unsigned char category, unsigned char type, unsigned long long id)
{
    // No earlier equal entry is looked for here, nor for links below.
    ShaderInfo info;
    info.iCategory = category;
    info.iType = type;
    info.iID = id;
    aReferencedShaders.Add(info);
}

void Game::AddReferencedShaderLink(unsigned char category, uint128 key)
{
    ShaderLink link;
    link.iCategory = category;
    link.iKey = key;
    aReferencedShaderLinks.Add(link);
}

void Game::RemoveAllReferencedShaders()
{
    aReferencedShaders.RemoveAll(true);
    aReferencedShaderLinks.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Searches

namespace {

// True only when the pair was added, so a pair that out already holds does not count as found.
bool Record(ResourceRefList &out, Resource::Type type, String const &name)
{
    return out.AddIfNotPresent(ResourceRef(static_cast<unsigned char>(type), name));
}

// Kinds whose files name other resources.
bool CanReferenceOthers(uint32_t type)
{
    switch (type) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 10:
    case 14:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return true;
    default:
        // Of the numbers not listed above, 22 to 24 answer false while 25 and higher answer true.
        return type >= 25;
    }
}

} // namespace

bool Game::SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified, bool deep)
{
    bool found = false;
    bool every = type == Resource::kTypeAny;
    for (uint32_t i = 0; i < aDefaultPlayerAIModels.GetCount(); ++i) {
        AIModel *model = aDefaultPlayerAIModels[i];
        // The filters decide only whether the model itself is recorded. Its contents are searched
        // in either case, since an unmodified model may lead to a modified resource.
        if ((every || type == Resource::kTypeAIModel) && (!onlyModified || model->HasBeenModified()))
            found |= Record(out, Resource::kTypeAIModel, model->GetName());
        // The results are joined with |= because it always makes the call; a short-circuiting ||
        // would skip the remaining searches after the first hit.
        found |= model->SearchReferencedResources(type, out, onlyModified, deep);
    }

    // A model's default object may be missing for want of memory.
    for (ObjectModel const *model : {pDefaultPlayerMainObjectModel, pDefaultPlayerMainCameraModel})
        if (Object const *object = model != nullptr ? model->GetObject() : nullptr)
            found |= object->SearchReferencedResources(type, out, onlyModified, deep);

    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
        if (Scene const *scene = hReferencedScenes.GetAt(i)->pScene)
            found |= scene->SearchReferencedResources(kEveryObjectKind, type, out, onlyModified, deep, false);

    Kernel *kernel = Kernel::GetInstance();
    if (ObjectModelFactory *models = kernel->GetObjectModelFactory()) {
        for (uint32_t i = 0; i < aAdditionalObjectModelReferences.GetCount(); ++i) {
            String const &name = aAdditionalObjectModelReferences[i];
            // A loaded model is shared, any other is loaded; the factory
            // warns about a model it cannot load.
            ObjectModel *model = models->GetObjectModel(name, kernel->GetDataProfileName());
            if (model == nullptr)
                continue;
            if (Object const *object = model->GetObject())
                found |= object->SearchReferencedResources(type, out, onlyModified, deep);
            // Balances GetObjectModel above; the model was needed only while its object was
            // searched.
            model->Release();
        }
    }

    ResourceFactory *factory = kernel->GetResourceFactory();
    for (uint32_t i = 0; i < aAdditionalResourceReferences.GetCount(); ++i) {
        ResourceRef const &reference = aAdditionalResourceReferences[i];
        Resource::Type refType = reference.GetType();
        // A search for a single type does not open additional references of other types.
        if (!every && refType != type)
            continue;
        bool loaded = factory->IsResourceLoaded(refType, reference.GetName(), kernel->GetDataProfileName());
        // A kind that names no other resources can be recorded from its type and name alone, which
        // spares loading it. With onlyModified set, a loaded one takes the longer path below,
        // where it can be asked whether it has changed.
        if (!CanReferenceOthers(refType) && !(onlyModified && loaded)) {
            found |= Record(out, refType, reference.GetName());
            continue;
        }
        Resource *resource = factory->GetResource(refType, reference.GetName(), kernel->GetDataProfileName());
        if (resource == nullptr)
            continue;
        if (!onlyModified || resource->HasBeenModified())
            found |= Record(out, refType, reference.GetName());
        // Runs even when the resource itself was not recorded, because what it refers to is judged
        // separately. The release must follow this call, which still uses the resource.
        found |= resource->SearchReferencedResources(type, out, onlyModified, deep);
        resource->Release();
    }
    return found;
}

bool Game::SearchReferencedObjectModels(uint32_t objectType, ObjectModelList &out, bool deep)
{
    bool found = false;
    for (ObjectModel *model : {pDefaultPlayerMainObjectModel, pDefaultPlayerMainCameraModel}) {
        if (model == nullptr)
            continue;
        // A default model is recorded whatever objectType asks for; the type is passed on only to
        // the searches below it. A model without a default object is still recorded, but there is
        // nothing further to search in it.
        found |= out.AddIfNotPresent(model);
        if (Object const *object = model->GetObject())
            found |= object->SearchReferencedObjectModels(objectType, out);
    }
    // Only the scene searches receive deep; the default models above are searched the same way
    // whatever its value.
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
        if (Scene const *scene = hReferencedScenes.GetAt(i)->pScene)
            found |= scene->SearchReferencedObjectModels(objectType, out, deep);
    return found;
}

} // namespace Tovarin::EngineCore
