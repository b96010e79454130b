#include "object/AIController.h"

#include "foundation/Memory.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

namespace Tovarin::EngineCore {

AIInstance *AIController::AddAIInstance(AIModel *model)
{
    AIInstance *instance = nullptr;
    if (model == nullptr || GetAIInstance(model) != nullptr || Memory::New(instance) == nullptr)
        return nullptr;
    instance->SetModel(model);
    instance->SetObject(pObject);
    instance->SetPlayer(pPlayer);
    if (aInstances.Add(instance) == Array<AIInstance *>::kInvalidIndex) {
        Memory::Delete(instance);
        return nullptr;
    }
    return instance;
}

void AIController::RemoveAIInstanceAt(uint32_t i)
{
    if (i >= aInstances.GetCount())
        return;
    AIInstance *instance = aInstances[i];
    aInstances.RemoveAt(i, 1);
    Memory::Delete(instance);
}

void AIController::RemoveAIInstance(AIModel const *model)
{
    for (uint32_t i = 0; model != nullptr && i < aInstances.GetCount(); ++i)
        if (aInstances[i]->GetModel() == model) {
            RemoveAIInstanceAt(i);
            return;
        }
}

void AIController::RemoveAllAIInstances()
{
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        Memory::Delete(aInstances[i]);
    aInstances.RemoveAll(true);
}

AIInstance *AIController::GetAIInstance(String const &luaName) const
{
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i) {
        AIModel const *model = aInstances[i]->GetModel();
        if (model != nullptr && model->GetLuaName() == luaName)
            return aInstances[i];
    }
    return nullptr;
}

AIInstance *AIController::GetAIInstance(AIModel const *model) const
{
    for (uint32_t i = 0; model != nullptr && i < aInstances.GetCount(); ++i)
        if (aInstances[i]->GetModel() == model)
            return aInstances[i];
    return nullptr;
}

bool AIController::RunOneFrame(float)
{
    // A handler may remove instances: walk by index against the live count.
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            aInstances[i]->RunOneFrame();
    return true;
}

bool AIController::Reinit()
{
    bool result = true;
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        result = aInstances[i]->Reinit() && result;
    return result;
}

void AIController::OnObjectActivate()
{
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            aInstances[i]->OnObjectActivate();
}

void AIController::OnObjectDeactivate()
{
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            aInstances[i]->OnObjectDeactivate();
}

void AIController::InvalidateObjectReferences(Object const *object)
{
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
        aInstances[i]->InvalidateObjectReferences(object);
}

bool AIController::SearchReferencedResources(Resource::Type type, Array<ResourceRef> &out,
                                             bool onlyModified) const
{
    bool added = false;
    bool const wanted = type == Resource::kTypeAIModel || type == Resource::kTypeAny;
    for (uint32_t i = 0; i < aInstances.GetCount(); ++i) {
        AIModel const *model = aInstances[i]->GetModel();
        if (model == nullptr)
            continue;
        if (wanted && (!onlyModified || model->HasBeenModified())) {
            ResourceRef const reference(static_cast<unsigned char>(Resource::kTypeAIModel), model->GetName());
            if (!out.Contains(reference) && out.Add(reference) != Array<ResourceRef>::kInvalidIndex)
                added = true;
        }
        added = model->SearchReferencedResources(type, out, onlyModified, false) || added;
    }
    return added;
}

bool AIController::Copy(AIController const *other)
{
    RemoveAllAIInstances();
    if (other == nullptr)
        return false;
    for (uint32_t i = 0; i < other->aInstances.GetCount(); ++i) {
        AIInstance const *source = other->aInstances[i];
        if (AIInstance *instance = AddAIInstance(source->GetModel()))
            instance->Copy(source);
    }
    return true;
}

} // namespace Tovarin::EngineCore
