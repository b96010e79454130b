/*
 * Keeps the list of AI instances that belong to one object or user and passes frames, activation
 * and other events on to them in list order. Load and Copy both add through AddAIInstance, so the
 * limit of one instance per model holds for them too. Removing an instance also deletes it. Save
 * and Load share a layout: a counted list inside a section, in which each model name is followed
 * by the instance's own section.
 */
#include "object/AIController.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/ObjectRecord.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

namespace Tovarin::EngineCore {

AIInstance *AIController::AddAIInstance(AIModel *model)
{
    AIInstance *instance = nullptr;
    // Memory is asked for only after the model has passed both tests, so a refusal leaves nothing
    // to free.
    if (model == nullptr || GetAIInstance(model) != nullptr || Memory::New(instance) == nullptr)
        return nullptr;
    instance->SetModel(model);
    // A new instance starts in no state, whatever the model's initial
    // state: it enters that state when it initialises.
    instance->ClearCurrentState();
    instance->SetObject(pObject);
    instance->SetPlayer(pPlayer);
    // An instance the list could not take has no other owner, so it is deleted before the null
    // return.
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
    // Taken off the list first, so that the list holds no pointer to the instance while it is
    // being deleted.
    aInstances.RemoveAt(i, 1);
    Memory::Delete(instance);
}

void AIController::RemoveAIInstance(AIModel const *model)
{
    for (uint32_t i = 0; model != nullptr && i < aInstances.GetCount(); ++i)
        if (aInstances[i]->GetModel() == model) {
            RemoveAIInstanceAt(i);
            // Stopping here is enough, as a model has at most one instance in the list.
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
    // Reinit stands left of && so that it still runs for the instances after a failed one.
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

bool AIController::SearchReferencedResources(Resource::Type type, ResourceRefList &out,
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
            if (out.AddIfNotPresent(reference))
                added = true;
        }
        // The model's own references are gathered even when the model itself was unwanted or
        // unmodified. The call stands first so that an earlier hit does not skip it.
        added = model->SearchReferencedResources(type, out, onlyModified, false) || added;
    }
    return added;
}

namespace {

// The stored form's version; instances sit in sections from version 2 on.
constexpr unsigned char kAIControllerRecordVersion = 3;
constexpr unsigned char kAIControllerFirstSectionVersion = 2;

} // namespace

bool AIController::Save(File &file) const
{
    file.BeginWriteSection();
    // The count is stored in one byte, so at most 255 instances are written: of 300, the first
    // 255.
    uint32_t const count = aInstances.GetCount() < 256 ? aInstances.GetCount() : 255;
    file << kAIControllerRecordVersion << static_cast<unsigned char>(count);
    for (uint32_t i = 0; i < count; ++i) {
        AIInstance const *instance = aInstances[i];
        AIModel const *model = instance->GetModel();
        file << (model != nullptr ? ObjectRecord::NameForSave(model->GetName()) : String());
        file.BeginWriteSection();
        instance->Save(file);
        file.EndWriteSection();
    }
    file.EndWriteSection();
    return !file.HasError();
}

bool AIController::Load(File &file)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    unsigned char version = 0;
    unsigned char count = 0;
    file >> version >> count;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    for (unsigned char i = 0; i < count && section.CheckInside("an AI record runs past its section"); ++i) {
        String name;
        file >> name;
        if (name.IsEmpty())
            continue;
        // The lookup uses the kernel's pack name followed by the stored name.
        String fullName = kernel->GetPackName();
        fullName += name;
        AIInstance *instance = nullptr;
        Resource *resource =
            factory != nullptr ? factory->GetResource(Resource::kTypeAIModel, fullName) : nullptr;
        // The factory names a model it cannot load itself.
        if (resource == nullptr && factory == nullptr)
            Log::WarningF(LogCategory::kLoadSave, "Could not load resource '%s'", fullName.GetBuffer());
        else if (resource != nullptr)
            instance = AddAIInstance(static_cast<AIModel *>(resource));
        // Gives back the reference from GetResource, whether or not an instance was made.
        if (resource != nullptr)
            resource->Release();
        // Before version 2 there is no such section to read, and the next name follows at once.
        if (version >= kAIControllerFirstSectionVersion) {
            // The section is opened and closed even without an instance, which steps over the data
            // of a model that was not found or already has one.
            ObjectRecord::ReadSection data(file);
            if (instance != nullptr && data.IsOpen())
                instance->Load(file, version);
            // Returning here leaves the instances loaded so far in place.
            if (!data.Close())
                return false;
        }
    }
    return section.Close();
}

bool AIController::Copy(AIController const *other)
{
    // The old instances go first, so a model held by both sides is added afresh instead of being
    // refused as a duplicate.
    RemoveAllAIInstances();
    if (other == nullptr)
        return false;
    for (uint32_t i = 0; i < other->aInstances.GetCount(); ++i) {
        AIInstance const *source = other->aInstances[i];
        // A source without a model gives null here; it is left out and the copy still counts as a
        // success.
        if (AIInstance *instance = AddAIInstance(source->GetModel()))
            instance->Copy(source);
    }
    return true;
}

} // namespace Tovarin::EngineCore
