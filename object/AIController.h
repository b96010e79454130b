#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIInstance;
class File;
class AIModel;
class GamePlayer;
class Object;

// The AI of an object or of a user: its AI instances, at most one per
// model, run in order every frame. The controller owns its instances and
// gives each its owner (the object or the user).
class AIController
{
public:
    AIController() = default;
    explicit AIController(GamePlayer *player) : pPlayer(player) {}
    explicit AIController(Object *object) : pObject(object) {}
    ~AIController() { RemoveAllAIInstances(); }
    AIController(AIController const &) = delete;
    AIController &operator=(AIController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    GamePlayer *GetPlayer() const { return pPlayer; }

    // A new instance of the model for the controller's owner; null for a
    // null model, when the model already has an instance here, or when
    // memory runs out.
    AIInstance *AddAIInstance(AIModel *model);
    void RemoveAIInstanceAt(uint32_t i);
    void RemoveAIInstance(AIModel const *model);
    void RemoveAllAIInstances();
    uint32_t GetAIInstanceCount() const { return aInstances.GetCount(); }
    AIInstance *GetAIInstanceAt(uint32_t i) const { return aInstances[i]; }
    // The first instance whose model's Lua name (the model name after its
    // last "/") is exactly luaName; null when none.
    AIInstance *GetAIInstance(String const &luaName) const;
    // The first instance of the model; null for a null model or when none.
    AIInstance *GetAIInstance(AIModel const *model) const;

    // Runs each instance's frame; false when one of them failed.
    bool RunOneFrame(float dt);
    bool Reinit();
    // The owner became active or inactive: each enabled instance gets its
    // "onActivate" or "onDeactivate" handler.
    void OnObjectActivate();
    void OnObjectDeactivate();
    void InvalidateObjectReferences(Object const *object);

    // Appends (AI model, name) for each instance's model of the wanted type
    // (Resource::kTypeAny takes every type; with onlyModified only models
    // changed since loading), then what each model refers to. True when
    // anything was appended.
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified) const;

    // Replaces the instances with instances of other's models, with their
    // variable values. False for a null controller (this one is then
    // empty).
    bool Copy(AIController const *other);

    // The controller's part of an object record: its instances' model
    // names and variable overrides. Load adds to the instances there are.
    bool Save(File &file) const;
    bool Load(File &file);

private:
    GamePlayer *pPlayer = nullptr;
    Object *pObject = nullptr;
    Array<AIInstance *> aInstances;
};

} // namespace Tovarin::EngineCore
