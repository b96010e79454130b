/*
 * Steps through a scene's objects one at a time. Each GetFirst call resets the index, stores the
 * type filter and chooses a list, then hands over to GetNextObject, so the first and the later
 * objects come from the same loop. A null pCache stands for the table of all objects. Without a
 * GetFirst call, a fresh iterator walks that table unfiltered.
 */
#include "kernel/SceneObjectIterator.h"

namespace Tovarin::EngineCore {

namespace {

// The position of the one set bit of type, or -1 when it has none or more.
int SceneObjectIteratorTypeBit(uint32_t type)
{
    if (type == 0 || (type & (type - 1)) != 0)
        return -1;
    int index = 0;
    // Type 8 gives 3, since 8 >> 3 is 1. The loop ends because the test above left exactly one bit
    // set.
    while ((type >> index) != 1u)
        ++index;
    return index < int(Object::kTypeBitCount) ? index : -1;
}

} // namespace

Object *SceneObjectIterator::GetFirstObject(Object::Type type)
{
    iIndex = 0;
    iTypeFilter = type;
    int const bit = SceneObjectIteratorTypeBit(type);
    // The bit's position is also the number of the type's cache. kNoFilter has many bits set, so
    // it gives -1 and walks the table.
    pCache = pScene != nullptr && bit >= 0 ? &pScene->GetFastAccessCache(uint32_t(bit)) : nullptr;
    return GetNextObject();
}

Object *SceneObjectIterator::GetFirstObjectWithController(Object::Type type, uint32_t cache)
{
    iIndex = 0;
    iTypeFilter = type;
    pCache = pScene != nullptr ? &pScene->GetFastAccessCache(cache) : nullptr;
    return GetNextObject();
}

Object *SceneObjectIterator::GetFirstObjectWithAIController(Object::Type type)
{
    return GetFirstObjectWithController(type, Scene::kCacheAI);
}

Object *SceneObjectIterator::GetFirstObjectWithAnimController(Object::Type type)
{
    return GetFirstObjectWithController(type, Scene::kCacheAnimation);
}

Object *SceneObjectIterator::GetFirstObjectWithDYNController(Object::Type type)
{
    return GetFirstObjectWithController(type, Scene::kCacheDynamics);
}

Object *SceneObjectIterator::GetFirstObjectWithNAVController(Object::Type type)
{
    return GetFirstObjectWithController(type, Scene::kCacheNavigation);
}

Object *SceneObjectIterator::GetFirstObjectWithSoundController(Object::Type type)
{
    return GetFirstObjectWithController(type, Scene::kCacheSound);
}

bool SceneObjectIterator::PassesFilter(Object const *object) const
{
    if (iTypeFilter == kNoFilter)
        return true;
    // Masking could not find type 0, since anything & 0 is 0.
    if (iTypeFilter == 0)
        return object->GetType() == 0;
    return (object->GetType() & iTypeFilter) != 0;
}

Object *SceneObjectIterator::GetNextObject()
{
    if (pScene == nullptr)
        return nullptr;
    uint32_t const count = pCache != nullptr ? pCache->GetCount() : pScene->GetObjectCount();
    while (iIndex < count) {
        Object *object = pCache != nullptr ? *pCache->GetAt(iIndex) : pScene->GetObjectAt(iIndex);
        // Moves on before the test, so the next call resumes behind the object returned here.
        ++iIndex;
        if (object != nullptr && PassesFilter(object))
            return object;
    }
    return nullptr;
}

} // namespace Tovarin::EngineCore
