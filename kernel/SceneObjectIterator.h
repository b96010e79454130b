#pragma once

#include "object/Object.h"
#include "scene/Scene.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Walks the objects of one scene: all of them in ascending ID order, those
// of given types, or those with a given kind of controller (in the order of
// the scene's caches, by address). It reads the scene's tables and never
// changes them, so it must not be used across changes of the scene's object
// set.
class SceneObjectIterator
{
public:
    static constexpr uint32_t kNoFilter = 0x7FFFFFFF;

    explicit SceneObjectIterator(Scene const *scene) : pScene(scene) {}

    // A single type bit walks the scene's cache of that type; 0 (plain
    // objects only) and combinations walk the table of all objects.
    Object *GetFirstObject(Object::Type type);
    Object *GetFirstObjectWithAIController(Object::Type type);
    Object *GetFirstObjectWithAnimController(Object::Type type);
    Object *GetFirstObjectWithDYNController(Object::Type type);
    Object *GetFirstObjectWithNAVController(Object::Type type);
    Object *GetFirstObjectWithSoundController(Object::Type type);
    // Null at the end, and again on every later call.
    Object *GetNextObject();

private:
    Object *GetFirstObjectWithController(Object::Type type, uint32_t cache);
    bool PassesFilter(Object const *object) const;

    Scene const *pScene;
    uint32_t iIndex = 0;
    uint32_t iTypeFilter = kNoFilter;
    Scene::ObjectCache const *pCache = nullptr;
};

} // namespace Tovarin::EngineCore
