#pragma once

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "script/AIInstance.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIModel;
class GamePlayer;
class Object;

// The AI of an object or of a user: its AI instances, one per model, run
// in order every frame. The controller owns its instances.
class AIController
{
public:
    explicit AIController(GamePlayer *player = nullptr) : pPlayer(player) {}
    ~AIController() { RemoveAllAIInstances(); }
    AIController(AIController const &) = delete;
    AIController &operator=(AIController const &) = delete;

    // A new instance of the model for the controller's user; null when
    // memory runs out.
    AIInstance *AddAIInstance(AIModel *model)
    {
        AIInstance *instance = nullptr;
        if (model == nullptr || Memory::New(instance) == nullptr)
            return nullptr;
        instance->SetModel(model);
        instance->SetPlayer(pPlayer);
        if (aInstances.Add(instance) == Array<AIInstance *>::kInvalidIndex) {
            Memory::Delete(instance);
            return nullptr;
        }
        return instance;
    }
    void RemoveAllAIInstances()
    {
        for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
            Memory::Delete(aInstances[i]);
        aInstances.RemoveAll(true);
    }
    uint32_t GetAIInstanceCount() const { return aInstances.GetCount(); }
    AIInstance *GetAIInstanceAt(uint32_t i) const { return aInstances[i]; }

    // Runs each instance's frame; false when one of them failed.
    bool RunOneFrame(float)
    {
        bool result = true;
        for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
            result = aInstances[i]->RunOneFrame() && result;
        return result;
    }
    bool Reinit()
    {
        bool result = true;
        for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
            result = aInstances[i]->Reinit() && result;
        return result;
    }
    void InvalidateObjectReferences(Object const *object)
    {
        for (uint32_t i = 0; i < aInstances.GetCount(); ++i)
            aInstances[i]->InvalidateObjectReferences(object);
    }

private:
    GamePlayer *pPlayer;
    Array<AIInstance *> aInstances;
};

} // namespace Tovarin::EngineCore
