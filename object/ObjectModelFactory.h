#pragma once

#include "foundation/Array.h"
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
    // A new listed model whose default object has the given kinds; the
    // caller owns its one reference.
    ObjectModel *CreateObjectModel(uint32_t kinds);
    ObjectModel *CloneObjectModel(ObjectModel const *model);
    bool IsObjectModelLoaded(String const &name, String const &) const
    {
        return SearchObjectModel(name) != nullptr;
    }
    uint32_t GetLoadedObjectModelCount() const { return aModels.GetCount(); }
    ObjectModel *GetLoadedObjectModelAt(uint32_t i) const { return aModels[i]; }
    // Lists a model made elsewhere, the factory keeping one reference on it
    // until shutdown; false when the name is taken.
    bool AddObjectModel(ObjectModel *model);
    // The model file's path for a model name: the work path, the name's
    // folder part, the root directory and the rest of the name.
    String GetObjectModelFilePath(String const &name) const;

    // Logs the listed models (category 0).
    void DumpContent() const;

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

private:
    static constexpr uint32_t kCallbackCount = 6;
    void SetCallback(uint32_t i, Callback callback, void *data)
    {
        aCallbacks[i] = callback;
        aCallbackData[i] = data;
    }

    Array<ObjectModel *> aModels;
    // Models handed in with AddObjectModel, one reference each.
    Array<ObjectModel *> aHeldModels;
    String sRootDirectory = "Models/";
    Callback aCallbacks[kCallbackCount] = {};
    void *aCallbackData[kCallbackCount] = {};
};

} // namespace Tovarin::EngineCore
