/*
 * Carries out what scripts and plug-ins ask of a user: finding it, reading or changing its scene,
 * setting its viewport, and managing or messaging its AI models. Lookups start from the kernel's
 * current game, and model work goes through the user's AI controller, largely by way of the
 * controller functions in ObjectOps. A null user is accepted throughout and yields a null, empty
 * or false result or no action. Changing or preloading a scene is done for local users only, with
 * ApplicationOps doing the actual move or load.
 */
#include "scriptapi/ops/UserOps.h"

#include "files/ResourceFactory.h"
#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/device/GFXViewport.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/ObjectOps.h"


namespace Tovarin::EngineCore {

namespace {

// The kernel must exist before this is called. The game may still be null, so callers test it or
// pass it on as it is.
Game *UserOpsGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// The index of the user's first instance whose model has that resource
// name, or the count.
uint32_t UserOpsInstanceIndex(AIController const &controller, char const *model)
{
    // With three instances and no match the result is 3, so callers must compare it with the count
    // before using it as an index.
    uint32_t i = 0;
    for (; i < controller.GetAIInstanceCount(); ++i) {
        // An instance may have no model; it is passed over.
        AIModel const *candidate = controller.GetAIInstanceAt(i)->GetModel();
        if (candidate != nullptr && candidate->GetName() == model)
            break;
    }
    return i;
}

AIController *UserOpsController(GamePlayer const *user)
{
    // Lets the functions below pass a null user straight on as a null controller.
    return user != nullptr ? user->GetAIController() : nullptr;
}

} // namespace

GamePlayer *UserOps::FindUser(void const *user) { return ApplicationOps::FindUser(UserOpsGame(), user); }

GamePlayer *UserOps::FindLocalUser(void const *user)
{
    GamePlayer *found = FindUser(user);
    // A remote user is reported just like one that was not found.
    return found != nullptr && found->IsLocal() ? found : nullptr;
}

String UserOps::GetSceneName(GamePlayer const *user)
{
    Game *game = UserOpsGame();
    // Scene ID 0 means that the user is in no scene.
    if (user == nullptr || game == nullptr || user->GetSceneID() == 0)
        return String();
    // The ID may name a scene the game does not reference, which also gives empty text. Remote
    // users are answered too, unlike in GetScene.
    Scene const *scene = game->GetReferencedScene(user->GetSceneID());
    return scene != nullptr ? scene->GetName() : String();
}

void UserOps::PostEvent(GamePlayer const *user, char const *model, char const *event, float delay,
                        EventArgumentPusher push, void *context)
{
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    // No model has an empty name: such an event could reach no handler.
    if (user == nullptr || model == nullptr || manager == nullptr)
        return;
    // The event is only queued here, with its delay; SendEventImmediate calls the handler directly
    // instead. The message type addresses a user's handler.
    ObjectOps::QueueEventMessage(*manager, user, model, MessageManager::eAIMessageTypeUserHandler, event, push,
                                 context, true, delay);
}

void UserOps::SendEventImmediate(GamePlayer const *user, char const *model, char const *event, uint32_t count,
                                 AIVariable const *values)
{
    ObjectOps::CallControllerHandler(UserOpsController(user), model, event, count, values);
}

AIInstance *UserOps::FindAIInstance(GamePlayer const *user, char const *model)
{
    return ObjectOps::FindControllerInstance(UserOpsController(user), model);
}

uint32_t UserOps::GetAIModelCount(GamePlayer const *user)
{
    return ObjectOps::GetControllerModelCount(UserOpsController(user));
}

String const *UserOps::GetAIModelNameAt(GamePlayer const *user, uint32_t index)
{
    return ObjectOps::GetControllerModelNameAt(UserOpsController(user), index);
}

bool UserOps::HasAIEventHandler(GamePlayer const *user, char const *model, char const *handler)
{
    return ObjectOps::ControllerHasEventHandler(UserOpsController(user), model, handler);
}

bool UserOps::AddAIModel(GamePlayer *user, char const *model)
{
    AIController *controller = UserOpsController(user);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (controller == nullptr || factory == nullptr || model == nullptr)
        return false;
    Resource *resource = factory->GetResource(Resource::kTypeAIModel, ScriptAPILua::QualifyResourceName(model),
                                              String(), false);
    if (resource == nullptr)
        return false;
    // The controller keeps one instance a model: a model running already
    // stays as it is.
    controller->AddAIInstance(static_cast<AIModel *>(resource));
    // Gives back the reference obtained from the factory, and only after the controller has been
    // handed the model, which must stay alive during that call. The true that follows means the
    // model was found, even if the user already had it.
    resource->Release();
    return true;
}

void UserOps::RemoveAIModel(GamePlayer *user, char const *model)
{
    AIController *controller = UserOpsController(user);
    if (controller == nullptr || model == nullptr)
        return;
    // A missing model gives the count here. The range test below must stay ahead of the running
    // test, which fetches the instance at this index.
    uint32_t const index = UserOpsInstanceIndex(*controller, model);
    // An instance running script code, the caller's own included, stays.
    if (index >= controller->GetAIInstanceCount() ||
        AIInstance::IsInstanceRunning(controller->GetAIInstanceAt(index)))
        return;
    controller->RemoveAIInstanceAt(index);
}

void UserOps::EnableAIModel(GamePlayer *user, char const *model, bool enable)
{
    AIController *controller = UserOpsController(user);
    if (controller == nullptr || model == nullptr)
        return;
    uint32_t const index = UserOpsInstanceIndex(*controller, model);
    // Unlike removal, this does not ask whether the instance is running, so a script can disable
    // its own model.
    if (index < controller->GetAIInstanceCount())
        controller->GetAIInstanceAt(index)->Enable(enable);
}

bool UserOps::SetViewport(GamePlayer *user, float left, float bottom, float width, float height)
{
    // The negated comparisons also refuse NaN, which a plain "width < 0" would let through. Zero
    // sizes pass, and left and bottom are not checked.
    if (user == nullptr || !(width >= 0.0f) || !(height >= 0.0f))
        return false;
    GFXViewport viewport;
    viewport.fX = left;
    viewport.fY = bottom;
    viewport.fWidth = width;
    viewport.fHeight = height;
    user->SetViewport(&viewport);
    return true;
}

Scene *UserOps::GetScene(GamePlayer const *user)
{
    Game *game = UserOpsGame();
    // Only local users get a scene object; for a remote one GetSceneName can still give the name.
    if (user == nullptr || !user->IsLocal() || game == nullptr || user->GetSceneID() == 0)
        return nullptr;
    return game->GetReferencedScene(user->GetSceneID());
}

Scene *UserOps::SetScene(GamePlayer *user, String const &name, String const *terrainURL)
{
    if (user == nullptr)
        return nullptr;
    // A remote user is not moved; the call then just returns its present scene.
    if (user->IsLocal()) {
        Game *game = UserOpsGame();
        Scene *scene = ApplicationOps::FindScriptScene(game, name);
        // Asking for the scene the user is already in does nothing, and the terrain URL is then
        // ignored. An unknown name gives null, which is compared and passed on like any other
        // scene.
        if (scene != user->GetScene()) {
            // The buffer can be null, which must not reach %s, so empty text stands in.
            Log::MessageF(LogCategory::kScripting, "Changing user %u scene to : '%s'", user->GetID(),
                          name.GetBuffer() != nullptr ? name.GetBuffer() : "");
            ApplicationOps::MoveUserToScene(game, user, scene, terrainURL);
        }
    }
    // Read again after the move, so the caller sees the scene the user really has, not the one
    // requested.
    return user->GetScene();
}

bool UserOps::StartScenePreloading(GamePlayer *user, String const &name, void const *modelNames, uint32_t files)
{
    if (user == nullptr || !user->IsLocal())
        return false;
    Scene *scene = ApplicationOps::FindScriptScene(UserOpsGame(), name);
    // An unknown scene answers false, while the user's current scene answers true with nothing
    // started.
    if (scene == nullptr || scene == user->GetScene())
        return scene != nullptr;
    // Only a table lists model names.
    Array<String> models;
    ApplicationOps::CollectModelNames(modelNames, models);
    // The log line below is written only once preloading has really started.
    if (!ApplicationOps::StartUserScenePreloading(user, scene, models, files))
        return false;
    Log::MessageF(LogCategory::kScripting, "Preloading scene: '%s'", name.GetBuffer() != nullptr ? name.GetBuffer() : "");
    return true;
}

} // namespace Tovarin::EngineCore
