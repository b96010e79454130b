/*
 * Carries out script requests on a scene's objects, tags, users and dynamics settings, and
 * broadcasts events to them. Lookups test the scene and the index or tag before they touch the
 * scene, so a null handle ends in null or a default value. A runtime object is made by the current
 * game and then added to the scene; on the way out its tag and group links are undone before the
 * game is asked to destroy it. Broadcasts go through the current game's message manager, with one
 * queued message for each receiver.
 */
#include "scriptapi/ops/SceneObjectOps.h"

#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "kernel/SceneObjectIterator.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/ScriptAPILua.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The game gives such a request its next runtime ID.
constexpr uint32_t kSceneNextRuntimeID = Game::kRuntimeObjectIDFlag;
// The model name that stands for every model with a handler of the event.
char const kSceneAnyModel[] = "*";

// There may be no kernel or no game running, so callers test the result before they use it.
Game *SceneCurrentGame()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
}

// A const scene still gives out a manager that can be changed, which is why the setters below can
// take a const scene.
SceneDynamicsManager *SceneDynamics(Scene const *scene)
{
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

// Adds the new runtime object to the scene with its own ID; an object the
// scene refuses is destroyed at once rather than left to the game alone.
Object *SceneAdoptRuntimeObject(Game &game, Scene &scene, Object *object)
{
    if (scene.AddObject(object, false))
        return object;
    // The pointer passed in must not be used after this, so callers return this function's result
    // and not their own object.
    game.DestroyRuntimeObject(object->GetID(), false, true);
    return nullptr;
}

// For the wildcard the model's name plays no part: the instance qualifies when its model has a
// handler for the event, a null event being looked up as "". For a named model only the names are
// compared, so the event is queued even when that model has no handler for it.
bool SceneInstanceMatches(AIInstance const &instance, char const *model, char const *event, bool anyModel)
{
    AIModel const *own = instance.GetModel();
    // Since an instance without a model never matches, the broadcast may use GetModel() without a
    // test after a match.
    if (own == nullptr)
        return false;
    if (anyModel)
        return own->HasHandler(event != nullptr ? event : "");
    return own->GetName() == model;
}

} // namespace

// ---------------------------------------------------------------------------
// Users, tags and objects

GamePlayer *SceneObjectOps::GetUserAt(Scene const *scene, uint32_t index)
{
    Game *game = SceneCurrentGame();
    // The index is a position in the scene's own player list: with 3 players in the scene, 0 to 2
    // pass and 3 gives null. The ID found there is then looked up in the game.
    if (scene == nullptr || game == nullptr || index >= scene->GetPlayerCount())
        return nullptr;
    return game->GetPlayer(scene->GetPlayerIDAt(index));
}

Object *SceneObjectOps::GetTaggedObjectAt(Scene const *scene, uint32_t index)
{
    return scene != nullptr && index < scene->GetTaggedObjectCount() ? scene->GetTaggedObjectAt(index)
                                                                     : nullptr;
}

String const *SceneObjectOps::GetTaggedObjectTagAt(Scene const *scene, uint32_t index)
{
    // This is the address of a string the scene refers to, not a copy, so a caller that goes on to
    // change tags should copy the text first.
    return scene != nullptr && index < scene->GetTaggedObjectCount() ? &scene->GetObjectTagAt(index)
                                                                     : nullptr;
}

Object *SceneObjectOps::GetTaggedObject(Scene const *scene, char const *tag)
{
    return scene != nullptr && tag != nullptr ? scene->GetTaggedObject(String(tag)) : nullptr;
}

String const *SceneObjectOps::GetObjectTag(Scene const *scene, Object const *object)
{
    if (scene == nullptr || object == nullptr || object->GetScene() != scene)
        return nullptr;
    return scene->GetObjectTag(object);
}

bool SceneObjectOps::SetObjectTag(Scene *scene, Object *object, char const *tag)
{
    if (scene == nullptr || object == nullptr || object->GetScene() != scene)
        return false;
    // Clearing succeeds even when the object had no tag, so false is kept for a wrong scene or
    // object and for a tag the scene refuses.
    if (tag == nullptr || tag[0] == '\0') {
        // The text is copied because the pointer leads to a string the scene gives out, which
        // could go away while its entry is being removed.
        if (String const *old = scene->GetObjectTag(object))
            scene->RemoveObjectTag(String(*old));
        return true;
    }
    // The tag is bound to the object's ID, not to its pointer.
    return scene->AddObjectTag(String(tag), object->GetID());
}

Object *SceneObjectOps::GetObjectAt(Scene const *scene, uint32_t index)
{
    return scene != nullptr && index < scene->GetObjectCount() ? scene->GetObjectAt(index) : nullptr;
}

// ---------------------------------------------------------------------------
// Runtime objects

Object *SceneObjectOps::CreateRuntimeObject(Scene *scene, char const *model)
{
    Game *game = SceneCurrentGame();
    if (scene == nullptr || game == nullptr)
        return nullptr;
    Object *object = nullptr;
    if (model == nullptr || model[0] == '\0') {
        object = game->CreateRuntimeObject(nullptr, kSceneNextRuntimeID);
        if (object == nullptr)
            return nullptr;
        // Only the bare object is made visible here; one built from a model keeps the visibility
        // its creation gave it.
        object->SetVisible(true);
    } else {
        // A non-null game was reached through the kernel, so the kernel needs no second null test.
        ObjectModelFactory *factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel *found = factory != nullptr
                                 ? factory->GetObjectModel(ScriptAPILua::QualifyResourceName(model), String())
                                 : nullptr;
        if (found == nullptr)
            return nullptr;
        object = game->CreateRuntimeObject(found, kSceneNextRuntimeID);
        // The factory's reference is given back before the object is tested, so the failure path
        // releases the model too.
        found->Release();
        if (object == nullptr)
            return nullptr;
    }
    return SceneAdoptRuntimeObject(*game, *scene, object);
}

void SceneObjectOps::DestroyRuntimeObject(Scene *scene, Object *object)
{
    Game *game = SceneCurrentGame();
    if (scene == nullptr || object == nullptr || game == nullptr || !object->IsRuntime())
        return;
    // Destruction is put off, so the tag goes now; otherwise GetTaggedObject would go on finding
    // the doomed object. The text is copied for the same reason as in SetObjectTag.
    if (String const *tag = scene->GetObjectTag(object))
        scene->RemoveObjectTag(String(*tag));
    if (Object *parent = object->GetParent()) {
        // The parent may lose its last other reference with its group.
        parent->AddRef();
        // Taking out the last sub-object also ends the group: a count going from 1 to 0 drops the
        // parent's group attributes, one going from 2 to 1 keeps them. The group pointer must not
        // be used after that.
        if (ObjectGroupAttributes *group = parent->GetGroupAttributes()) {
            group->RemoveSubObject(object, false);
            if (group->GetSubObjectCount() == 0)
                parent->DestroyGroupAttributes();
        }
        // Balances the AddRef above; the parent may be gone afterwards, so nothing below may touch
        // it.
        parent->Release();
    }
    // The game holds the runtime object until its next frame destroys it.
    game->DestroyRuntimeObject(object->GetID(), true, true);
}

Object *SceneObjectOps::CombineRuntimeObjectsGroup(Scene *scene, Object *group)
{
    Game *game = SceneCurrentGame();
    if (scene == nullptr || group == nullptr || game == nullptr)
        return nullptr;
    // The merge fills an existing object, so the target is made first. It joins the scene only
    // once the merge has succeeded, and a failed merge therefore leaves no half-built object
    // there.
    Object *object = game->CreateRuntimeObject(nullptr, kSceneNextRuntimeID);
    if (object == nullptr)
        return nullptr;
    if (!Object::CombineObjectsGroup(group, object, String(), true)) {
        game->DestroyRuntimeObject(object->GetID(), false, true);
        return nullptr;
    }
    return SceneAdoptRuntimeObject(*game, *scene, object);
}

// ---------------------------------------------------------------------------
// Dynamics settings

void SceneObjectOps::SetDynamicsTimeStep(Scene const *scene, float step)
{
    // Without a manager the value is dropped, and a later GetDynamicsTimeStep answers the default
    // and not the value set.
    if (SceneDynamicsManager *dynamics = SceneDynamics(scene))
        dynamics->SetFixedTimeStep(step);
}

float SceneObjectOps::GetDynamicsTimeStep(Scene const *scene)
{
    SceneDynamicsManager const *dynamics = SceneDynamics(scene);
    return dynamics != nullptr ? dynamics->GetFixedTimeStep() : kDefaultDynamicsTimeStep;
}

void SceneObjectOps::SetDynamicsIterationsPerStep(Scene const *scene, uint32_t count)
{
    if (SceneDynamicsManager *dynamics = SceneDynamics(scene))
        dynamics->SetIterationsPerStep(count);
}

uint32_t SceneObjectOps::GetDynamicsIterationsPerStep(Scene const *scene)
{
    SceneDynamicsManager const *dynamics = SceneDynamics(scene);
    return dynamics != nullptr ? dynamics->GetIterationsPerStep() : kDefaultDynamicsIterationsPerStep;
}

void SceneObjectOps::SetDynamicsGravity(Scene const *scene, Vector3 const &gravity)
{
    if (SceneDynamicsManager *dynamics = SceneDynamics(scene))
        dynamics->SetGlobalGravity(gravity);
}

Vector3 SceneObjectOps::GetDynamicsGravity(Scene const *scene)
{
    SceneDynamicsManager const *dynamics = SceneDynamics(scene);
    return dynamics != nullptr ? dynamics->GetGlobalGravity() : Vector3(0.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// Broadcasts

void SceneObjectOps::SendEventToAllUsers(Scene const *scene, char const *model, char const *event,
                                         EventArgumentPusher push, void *context, UserScope scope)
{
    Game *game = SceneCurrentGame();
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    // Without a model name no user's model could be reached.
    if (scene == nullptr || model == nullptr || game == nullptr || manager == nullptr)
        return;
    // One message for the scene's users handler, whoever is in the scene.
    manager->PushMessageArgument(event != nullptr ? event : "");
    // The event name is already pushed, so these arguments follow it. The same pusher and context
    // are handed on for each user below, so a pusher must be ready to run more than once with one
    // context.
    if (push != nullptr)
        push(*manager, context);
    // The send comes after the pushes because the message takes the arguments pushed before it.
    manager->SendSceneAIMessage(scene->GetID(), model);
    bool const everyUser = scope == kAllGameUsers;
    // The count and the accessor in the loop must come from the same list. With 1 local user among
    // 4 in the game, kLocalUsers walks one entry and kAllGameUsers walks four.
    uint32_t const count = everyUser ? game->GetPlayerCount() : game->GetLocalPlayerCount();
    for (uint32_t i = 0; i < count; ++i) {
        GamePlayer *user = everyUser ? game->GetPlayerAt(i) : game->GetLocalPlayerAt(i);
        // The lists belong to the game, so users who are not in this scene are dropped here.
        if (user != nullptr && scene->ContainsPlayer(user->GetID()))
            ObjectOps::QueueEventMessage(*manager, user, model, MessageManager::eAIMessageTypeUserHandler,
                                         event, push, context);
    }
}

void SceneObjectOps::SendEventToAllObjects(Scene const *scene, char const *model, char const *event,
                                           EventArgumentPusher push, void *context)
{
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    if (scene == nullptr || model == nullptr || manager == nullptr)
        return;
    // Only the exact text "*" is the wildcard; a name that merely contains a star is compared like
    // any other.
    bool const anyModel = strcmp(model, kSceneAnyModel) == 0;
    SceneObjectIterator objects(scene);
    for (Object *object =
             objects.GetFirstObjectWithAIController(Object::Type(SceneObjectIterator::kNoFilter));
         object != nullptr; object = objects.GetNextObject()) {
        AIController const *controller = object->GetAIController();
        // An object gets one message for each matching instance, so two matching models on it mean
        // two messages.
        for (uint32_t i = 0; controller != nullptr && i < controller->GetAIInstanceCount(); ++i) {
            AIInstance const *instance = controller->GetAIInstanceAt(i);
            if (!SceneInstanceMatches(*instance, model, event, anyModel))
                continue;
            // The instance's own model name is sent because the requested name may be the
            // wildcard, which names no single model.
            ObjectOps::QueueEventMessage(*manager, object, instance->GetModel()->GetName().GetBuffer(),
                                         MessageManager::eAIMessageTypeObjectHandler, event, push, context);
        }
    }
}

} // namespace Tovarin::EngineCore
