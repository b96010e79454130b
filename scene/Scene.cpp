#include "scene/Scene.h"

namespace Tovarin::EngineCore {

namespace {

// The position of the one set bit of type, or -1 when it has none or more.
int GetTypeBitIndex(uint32_t type)
{
    if (type == 0 || (type & (type - 1)) != 0)
        return -1;
    int index = 0;
    while ((type >> index) != 1u)
        ++index;
    return index < int(Object::kTypeBitCount) ? index : -1;
}

} // namespace

void Scene::AddObject(Object *object)
{
    if (object == nullptr)
        return;
    aObjects.Add(object);
    for (uint32_t bit = 0; bit < Object::kTypeBitCount; ++bit)
        if ((object->GetType() & (1u << bit)) != 0)
            aTypedObjects[bit].Add(object);
    for (uint32_t c = 0; c < Object::kControllerTypeCount; ++c)
        if (object->HasController(Object::ControllerType(c)))
            aControlledObjects[c].Add(object);
}

Scene::ObjectTable const *Scene::GetObjectTableOfType(uint32_t type) const
{
    int index = GetTypeBitIndex(type);
    return index < 0 ? nullptr : &aTypedObjects[index];
}

} // namespace Tovarin::EngineCore
