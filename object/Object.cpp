#include "object/Object.h"

#include "foundation/Memory.h"
#include "object/AIController.h"
#include "object/ObjectModel.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

Object::~Object()
{
    RemoveAllSubObjects(true);
    Memory::Delete(pAIController);
    pAIController = nullptr;
    DetachModel();
}

void Object::OnActivate()
{
    if (pAIController != nullptr)
        pAIController->OnObjectActivate();
}

void Object::OnDeactivate()
{
    if (pAIController != nullptr)
        pAIController->OnObjectDeactivate();
}

bool Object::CreateAIController()
{
    if (pAIController != nullptr)
        return true;
    if (Memory::New(pAIController, this) == nullptr) {
        iControllerMask &= ~(1u << kControllerTypeAI);
        return false;
    }
    iControllerMask |= 1u << kControllerTypeAI;
    if (pScene != nullptr)
        pScene->UpdateObjectControllerTables(this);
    return true;
}

void Object::DestroyAIController()
{
    Memory::Delete(pAIController);
    pAIController = nullptr;
    iControllerMask &= ~(1u << kControllerTypeAI);
    if (pScene != nullptr)
        pScene->UpdateObjectControllerTables(this);
}

bool Object::IsModelDefaultObject() const { return pModel != nullptr && pModel->GetObject() == this; }

bool Object::SetModel(ObjectModel *model)
{
    if (model == pModel)
        return true;
    ObjectModel *previous = pModel;
    bool const heldPrevious = previous != nullptr && previous->GetObject() != this;
    pModel = model;
    // A model's template object does not hold its own model, or the model
    // would never go.
    if (model != nullptr && model->GetObject() != this)
        model->AddRef();
    if (heldPrevious)
        previous->Release();
    return true;
}

bool Object::Copy(Object const &source, bool withModel)
{
    if (withModel)
        SetModel(source.pModel);
    iType = source.iType;
    SetCanHandleCustomAIEventsWhenInactive(source.CanHandleCustomAIEventsWhenInactive());
    uint32_t const aiBit = 1u << kControllerTypeAI;
    iControllerMask = (source.iControllerMask & ~aiBit) | (iControllerMask & aiBit);
    if (source.pAIController == nullptr)
        DestroyAIController();
    else if (CreateAIController())
        pAIController->Copy(source.pAIController);
    if (pScene != nullptr)
        pScene->UpdateObjectControllerTables(this);
    for (uint32_t i = 0; i < source.aSubObjects.GetCount(); ++i) {
        Object *child = nullptr;
        if (Memory::New(child, 0u, 0u) == nullptr)
            return false;
        child->Copy(*source.aSubObjects[i], true);
        AddSubObject(child);
        child->Release();
    }
    return true;
}

bool Object::SearchReferencedResources(Resource::Type type, Array<ResourceRef> &out, bool onlyModified,
                                       bool skipModel) const
{
    bool added = false;
    if (pModel != nullptr && !IsModelDefaultObject() && !skipModel)
        added = pModel->GetObject()->SearchReferencedResources(type, out, onlyModified, false);
    if (pAIController != nullptr)
        added = pAIController->SearchReferencedResources(type, out, onlyModified) || added;
    if (IsGroup())
        for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
            added = aSubObjects[i]->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
    return added;
}

bool Object::SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out) const
{
    bool added = false;
    if (pModel != nullptr && !IsModelDefaultObject()) {
        if (!out.Contains(pModel) && out.Add(pModel) != Array<ObjectModel *>::kInvalidIndex)
            added = true;
        added = pModel->GetObject()->SearchReferencedObjectModels(kinds, out) || added;
    }
    if (IsGroup())
        for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
            added = aSubObjects[i]->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

} // namespace Tovarin::EngineCore
