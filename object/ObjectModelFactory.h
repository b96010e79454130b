#pragma once

#include "foundation/Log.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "object/ObjectModel.h"

namespace Tovarin::EngineCore {

// The registry of loaded object models. The kernel creates the one
// instance at start-up and destroys it at shutdown.
class ObjectModelFactory
{
public:
    ~ObjectModelFactory()
    {
        for (uint32_t i = 0; i < hModels.GetCount(); ++i)
            (*hModels.GetAt(i))->Release();
    }

    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // Lists a loaded model under its name, keeping a reference; false when
    // the name is taken.
    bool AddObjectModel(ObjectModel *model)
    {
        if (model == nullptr || !hModels.Add(model->GetName(), model))
            return false;
        model->AddRef();
        return true;
    }
    // The model of that name with one reference for the caller: the loaded
    // one, or else the one LoadObjectModel gives. Null for an empty name;
    // a model that cannot be loaded logs a warning and gives null. The
    // profile name does not change the search.
    ObjectModel *GetObjectModel(String const &name, String const &profile)
    {
        if (name.IsEmpty())
            return nullptr;
        if (ObjectModel **model = hModels.Get(name)) {
            (*model)->AddRef();
            return *model;
        }
        ObjectModel *model = LoadObjectModel(name, profile);
        if (model == nullptr)
            Log::WarningF(0, "Cannot load object model '%s'", name.GetBuffer());
        return model;
    }
    bool IsObjectModelLoaded(String const &name, String const &) const { return hModels.Contains(name); }
    // Reads a model that is not loaded yet. Model files cannot be read into
    // models here: only models listed with AddObjectModel exist, so this
    // gives null for any other name.
    ObjectModel *LoadObjectModel(String const &name, String const &)
    {
        ObjectModel **model = hModels.Get(name);
        if (model == nullptr)
            return nullptr;
        (*model)->AddRef();
        return *model;
    }

    // Logs the loaded models (category 1).
    void DumpContent() const
    {
        Log::MessageF(1, "Object model factory content: %u model(s)", hModels.GetCount());
    }

private:
    String sRootDirectory = "Models/";
    StringHashTable<ObjectModel *> hModels;
};

} // namespace Tovarin::EngineCore
