#pragma once

#include "foundation/Array.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/String.h"
#include "object/ObjectModel.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The registry of object models. The kernel creates the one instance at
// start-up and destroys it at shutdown. Models are loaded on demand, shared
// by name and listed while they live; the list holds no reference.
class ObjectModelFactory
{
public:
    using Callback = void (*)(String const &modelName, void *userData);

    ObjectModelFactory() = default;
    // Releases the models given to AddObjectModel; the others belong to
    // their users.
    ~ObjectModelFactory();
    ObjectModelFactory(ObjectModelFactory const &) = delete;
    ObjectModelFactory &operator=(ObjectModelFactory const &) = delete;

    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // The model of that name with one reference for the caller: the listed
    // one, or else the one read from its file. Null for an empty name; a
    // model that cannot be loaded logs a warning and gives null. The
    // profile name does not change the search.
    ObjectModel *GetObjectModel(String const &name, String const &profile);
    // A new listed model whose default object has the given kinds, listed
    // under the name given; the caller owns its one reference.
    ObjectModel *CreateObjectModel(uint32_t kinds, String const &name = String());
    // The same for a model whose file is missing: its default object, an
    // empty dummy, is made only once someone asks for it.
    ObjectModel *CreateStandInObjectModel(String const &name);
    ObjectModel *CloneObjectModel(ObjectModel const *model);
    bool IsObjectModelLoaded(String const &name, String const &) const
    {
        return SearchObjectModel(name) != nullptr;
    }
    uint32_t GetLoadedObjectModelCount() const { return aModels.GetCount() - iHoles; }
    // The i-th listed model in list order (the order they were listed in).
    ObjectModel *GetLoadedObjectModelAt(uint32_t i) const
    {
        Compact();
        return aModels[i];
    }
    // Lists a model made elsewhere, the factory keeping one reference on it
    // until shutdown; false when the name is taken.
    bool AddObjectModel(ObjectModel *model);
    // The model file's path for a model name: the work path, the name's
    // folder part, the root directory and the rest of the name.
    String GetObjectModelFilePath(String const &name) const;

    // Logs the listed models (category 0).
    void DumpContent() const;

    // How many listed models the lookups by name and the renames have
    // looked at, for tests that count the work.
    uint64_t GetModelsVisited() const { return iModelsVisited; }

    void SetObjectModelLoadedCallback(Callback callback, void *data) { SetCallback(0, callback, data); }
    void SetObjectModelUnloadedCallback(Callback callback, void *data) { SetCallback(1, callback, data); }
    void SetObjectModelModifiedCallback(Callback callback, void *data) { SetCallback(2, callback, data); }
    void SetObjectModelReloadedCallback(Callback callback, void *data) { SetCallback(3, callback, data); }
    void SetObjectModelSavedCallback(Callback callback, void *data) { SetCallback(4, callback, data); }
    void SetObjectModelWillSaveCallback(Callback callback, void *data) { SetCallback(5, callback, data); }

protected:
    friend class ObjectModel;

    ObjectModel *LoadObjectModel(String const &name, String const &profile);
    ObjectModel *SearchObjectModel(String const &name) const;
    bool RegisterObjectModel(ObjectModel *model);
    void RemoveObjectModel(ObjectModel *model);
    void RenameObjectModel(ObjectModel *model, String const &name);
    bool IsListed(ObjectModel const *model) const
    {
        return model->iListSlot < aModels.GetCount() && aModels[model->iListSlot] == model;
    }

private:
    static constexpr uint32_t kCallbackCount = 6;
    void SetCallback(uint32_t i, Callback callback, void *data)
    {
        aCallbacks[i] = callback;
        aCallbackData[i] = data;
    }

    // The models of one name in list order, linked through the models.
    struct Named
    {
        ObjectModel *pFirst = nullptr;
        ObjectModel *pLast = nullptr;
    };

    ObjectModel *NewListedModel(uint32_t kinds, String const &name, bool deferDefaultObject);
    bool LinkName(ObjectModel *model);
    void UnlinkName(ObjectModel *model);
    // Drops the holes that removals leave in the list, keeping its order.
    void Compact() const;

    // The list in order. A model that goes leaves a hole, so that removing
    // costs no move of the models after it; the holes are closed once they
    // are as many as the models, and before the list is read by index.
    mutable Array<ObjectModel *> aModels;
    mutable uint32_t iHoles = 0;
    // Every listed model by name: a name is looked up without a walk of the
    // list, and the first model of that name in the list is the one found.
    BlockedStringHashTable<Named> hNames;
    uint64_t iModelsVisited = 0;
    // Models handed in with AddObjectModel, one reference each.
    Array<ObjectModel *> aHeldModels;
    String sRootDirectory = "Models/";
    Callback aCallbacks[kCallbackCount] = {};
    void *aCallbackData[kCallbackCount] = {};
};

} // namespace Tovarin::EngineCore
