#include "kernel/SceneObjectIterator.h"

namespace Tovarin::EngineCore {

Object *SceneObjectIterator::GetFirstObject(Object::Type type)
{
    iIndex = 0;
    iTypeFilter = type;
    pList = pScene != nullptr ? pScene->GetObjectTableOfType(type) : nullptr;
    return GetNextObject();
}

Object *SceneObjectIterator::GetFirstObjectWithController(Object::Type type,
                                                          Object::ControllerType controller)
{
    iIndex = 0;
    iTypeFilter = type;
    pList = pScene != nullptr ? &pScene->GetObjectTableWithController(controller) : nullptr;
    return GetNextObject();
}

Object *SceneObjectIterator::GetFirstObjectWithAIController(Object::Type type)
{
    return GetFirstObjectWithController(type, Object::kControllerTypeAI);
}

Object *SceneObjectIterator::GetFirstObjectWithAnimController(Object::Type type)
{
    return GetFirstObjectWithController(type, Object::kControllerTypeAnimation);
}

Object *SceneObjectIterator::GetFirstObjectWithDYNController(Object::Type type)
{
    return GetFirstObjectWithController(type, Object::kControllerTypeDynamics);
}

Object *SceneObjectIterator::GetFirstObjectWithNAVController(Object::Type type)
{
    return GetFirstObjectWithController(type, Object::kControllerTypeNavigation);
}

Object *SceneObjectIterator::GetFirstObjectWithSoundController(Object::Type type)
{
    return GetFirstObjectWithController(type, Object::kControllerTypeSound);
}

bool SceneObjectIterator::PassesFilter(Object const *object) const
{
    if (iTypeFilter == kNoFilter)
        return true;
    if (iTypeFilter == 0)
        return object->GetType() == 0;
    return (object->GetType() & iTypeFilter) != 0;
}

Object *SceneObjectIterator::GetNextObject()
{
    if (pScene == nullptr)
        return nullptr;
    Scene::ObjectTable const &table = pList != nullptr ? *pList : pScene->GetObjectTable();
    while (iIndex < table.GetCount()) {
        Object *object = table[iIndex++];
        if (object != nullptr && PassesFilter(object))
            return object;
    }
    return nullptr;
}

} // namespace Tovarin::EngineCore
