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
    // The loaded model of that name with one reference for the caller, or
    // null. The profile name does not change the search.
    ObjectModel *GetObjectModel(String const &name, String const &)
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
