/*
 * Keeps the game's table of players, keyed by ID, and tells the scripts of local players when
 * others arrive, leave or change ID. Creation and destruction queue IDs in two tables, which the
 * two HandleNew methods later turn into script events and then clear. Lists of local players are
 * derived from the main table and hold plain pointers, so they must be rebuilt when a player comes
 * or goes. The default player additionally receives the configured AI models, main object, camera
 * and environment variables. Further functions let the script runtime translate between IDs and
 * live players, objects and AI instances.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

#include <cstdio>

namespace Tovarin::EngineCore {

namespace {

// Render order of local users: smaller display first, then higher render
// priority, then smaller ID.
bool RendersBefore(GamePlayer const *a, GamePlayer const *b)
{
    // Each key decides only when the previous ones are equal. On display 0, priority 5 goes before
    // priority 3, and both go before priority 9 on display 1. The ID settles the remaining ties.
    if (a->GetDisplay() != b->GetDisplay())
        return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority();
    return a->GetID() < b->GetID();
}

} // namespace

// The table stores pointers, so a lookup gives the address of a slot that is null for an unknown
// ID. No reference is added for the caller.
GamePlayer *Game::GetPlayer(uint32_t id) const
{
    GamePlayer *const *player = hPlayers.Get(id);
    return player != nullptr ? *player : nullptr;
}

// Asking for an ID already in use returns the existing player without repeating any setup. Null
// means that the table slot or the player could not be allocated.
GamePlayer *Game::CreatePlayer(uint32_t id, uint32_t mainObjectID, uint32_t mainCameraID)
{
    if (id == kAnyPlayerID) {
        // With n players, the n + 1 candidates from n down to 0 cannot all be taken, so the search
        // ends on a free ID. For players 0 and 2 it starts at 2, finds it taken and settles on 1.
        id = hPlayers.GetCount();
        while (id > 0 && hPlayers.Contains(id))
            --id;
    }
    if (GamePlayer *existing = GetPlayer(id))
        return existing;
    if (!hPlayers.AddEmpty(id))
        return nullptr;
    GamePlayer *player = nullptr;
    // The slot was added before the player was allocated, so it has to go again on failure;
    // GetPlayer and the loops over the table would otherwise meet an empty entry.
    if (Memory::New(player) == nullptr) {
        hPlayers.Remove(id);
        return nullptr;
    }
    *hPlayers.Get(id) = player;
    player->SetID(id);
    player->SetGame(this);
    // The rebuild calls IsLocal on each table entry, so it must wait until the new slot holds its
    // player.
    RebuildLocalPlayerList();

    if (id == iDefaultPlayerID) {
        if (AIController *controller = player->GetAIController())
            for (uint32_t i = 0; i < aDefaultPlayerAIModels.GetCount(); ++i)
                controller->AddAIInstance(aDefaultPlayerAIModels[i]);
        if (pDefaultPlayerMainObjectModel != nullptr) {
            // CreateRuntimeObject picks a fresh ID when given the runtime flag alone, and refuses
            // an ID without that flag. A refusal leaves the player without a main object but does
            // not fail the creation.
            if (Object *object = CreateRuntimeObject(pDefaultPlayerMainObjectModel, mainObjectID))
                player->SetMainObject(object);
        }
        if (pDefaultPlayerMainCameraModel != nullptr) {
            if (Object *camera = CreateRuntimeObject(pDefaultPlayerMainCameraModel, mainCameraID))
                player->SetMainCamera(camera);
        }
        AffectPlayerInitialEnvironment(player);
    }

    // The arrival is only queued here; HandleNewConnectedPlayers announces it later.
    hNewConnectedPlayers.Add(id, id);
    Log::MessageF(LogCategory::kGame, "Created player %d", int(id));
    return player;
}

void Game::DestroyPlayer(uint32_t id)
{
    GamePlayer *player = GetPlayer(id);
    if (player == nullptr)
        return;
    // The main object and camera are destroyed at once, with their children, while the player
    // still exists and can be found in the table.
    if (Object *object = player->GetMainObject())
        DestroyRuntimeObject(object->GetID(), false, true);
    if (Object *camera = player->GetMainCamera())
        DestroyRuntimeObject(camera->GetID(), false, true);
    // The callback receives a player that is still alive, but after the destruction of its main
    // object and camera.
    if (pPlayerDestroyCallback != nullptr)
        pPlayerDestroyCallback(player, pPlayerDestroyOwner);
    // Read before the release, after which the player may no longer be there to ask.
    bool local = player->IsLocal();
    player->Release();
    // A user that never announced itself leaves without a word.
    if (!hNewConnectedPlayers.Remove(id))
        hNewDisconnectedPlayers.Add(id, id);
    Log::MessageF(LogCategory::kGame, "Destroyed player %d", int(id));
    // The entry must be gone before the rebuild below, which calls a method on each player still
    // in the table.
    hPlayers.Remove(id);
    if (local)
        RebuildLocalPlayerList();
}

void Game::DestroyAllPlayers()
{
    // DestroyPlayer removes the entry it is given, so the first position holds another player on
    // each pass and the count falls to zero.
    while (hPlayers.GetCount() > 0) {
        (*hPlayers.GetAt(0))->SetScene(nullptr);
        DestroyPlayer(*hPlayers.GetKeyAt(0));
    }
    aLocalPlayers.RemoveAll(true);
    aLocalPlayersSorted.RemoveAll(true);
}

// Moves the table's pointer to another key without touching its reference count. The caller must
// have checked that oldID has a player, since the pointer is used without a test.
bool Game::MovePlayerEntry(uint32_t oldID, uint32_t newID)
{
    GamePlayer *player = GetPlayer(oldID);
    // The new slot is added before the old one is removed, so a failure leaves the player
    // reachable under its old ID.
    if (!hPlayers.AddEmpty(newID))
        return false;
    player->SetID(newID);
    *hPlayers.Get(newID) = player;
    hPlayers.Remove(oldID);
    return true;
}

bool Game::SetPlayerID(uint32_t oldID, uint32_t newID)
{
    if (oldID == newID)
        return true;
    GamePlayer *player = GetPlayer(oldID);
    // The new ID is checked before anything changes, so that a refused
    // change leaves the current user where it was.
    if (player != nullptr && hPlayers.Contains(newID))
        return false;
    // The default ID follows the change even when no player has it yet, in which case nothing else
    // needs updating.
    if (oldID == iDefaultPlayerID)
        iDefaultPlayerID = newID;
    if (player == nullptr)
        return true;
    if (!MovePlayerEntry(oldID, newID))
        return false;
    // Messages already addressed to the user follow it.
    if (pMessageManager != nullptr)
        pMessageManager->ChangePlayerIDReferences(oldID, newID);
    if (Scene *scene = player->GetScene()) {
        // The scene lists its players by ID, so the old number has to be exchanged for the new
        // one.
        scene->RemovePlayer(oldID);
        scene->AddPlayer(newID);
    }
    // A pending announcement is stored by ID as well. Without this, an arrival not yet announced
    // would be reported under the old number.
    if (hNewConnectedPlayers.Remove(oldID))
        hNewConnectedPlayers.Add(newID, newID);
    if (hNewDisconnectedPlayers.Remove(oldID))
        hNewDisconnectedPlayers.Add(newID, newID);
    Log::MessageF(LogCategory::kGame, "Changed user ID from %d to %d", int(oldID), int(newID));
    // Scripts receive the old ID first, then the new one. The event goes to each local player,
    // including the renamed one if it is local.
    uint32_t const ids[2] = {oldID, newID};
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i)
        SendUserEvent(aLocalPlayers[i], "onUserIDChange", ids, 2);
    return true;
}

// Changes which ID counts as the default and, if a player has the old default ID, moves that
// player along with it.
bool Game::SetDefaultPlayerID(uint32_t id)
{
    if (id == iDefaultPlayerID)
        return true;
    uint32_t previous = iDefaultPlayerID;
    // Refused only when the old default player exists and the new ID is taken, as two players
    // would then claim one entry. With no player to move, an ID in use is accepted and its player
    // becomes the default.
    if (GetPlayer(previous) != nullptr && hPlayers.Contains(id))
        return false;
    iDefaultPlayerID = id;
    if (GetPlayer(previous) == nullptr)
        return true;
    if (!MovePlayerEntry(previous, id))
        return false;
    Log::MessageF(LogCategory::kGame, "Changed default user ID from %#.8x to %#.8x", previous, id);
    return true;
}

// One list keeps the order of the player table and the other the render order. Both are refilled
// from scratch, and neither adds references to the players.
void Game::RebuildLocalPlayerList()
{
    aLocalPlayers.RemoveAll(false);
    aLocalPlayersSorted.RemoveAll(false);
    for (uint32_t i = 0; i < hPlayers.GetCount(); ++i) {
        GamePlayer *player = *hPlayers.GetAt(i);
        if (!player->IsLocal())
            continue;
        aLocalPlayers.Add(player);
        aLocalPlayersSorted.Add(player);
    }
    // A stable insertion sort: the lists are short.
    for (uint32_t i = 1; i < aLocalPlayersSorted.GetCount(); ++i)
        for (uint32_t j = i; j > 0 && RendersBefore(aLocalPlayersSorted[j], aLocalPlayersSorted[j - 1]); --j)
            aLocalPlayersSorted.Swap(j, j - 1);
}

bool Game::IsSceneUsedByAtLeastOneLocalPlayer(uint32_t sceneID) const
{
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i)
        if (aLocalPlayers[i]->GetSceneID() == sceneID)
            return true;
    return false;
}

// Delivers an event to each enabled AI instance of the player whose model has a built-in handler
// of that name. With post set, the message is posted with no delay instead of being sent.
void Game::SendUserEvent(GamePlayer *player, char const *handler, uint32_t const *ids, uint32_t idCount,
                         bool post)
{
    if (pStepTraceCallback != nullptr) {
        char text[160];
        int length = std::snprintf(text, sizeof(text), "%s %s to %u", post ? "post" : "send", handler,
                                   unsigned(player->GetID()));
        // snprintf returns the length the text would have had, so length can pass 160 when the
        // text is cut. The loop then stops before the remaining size is computed, which would
        // otherwise wrap around.
        for (uint32_t i = 0; i < idCount && length > 0 && size_t(length) < sizeof(text); ++i)
            length += std::snprintf(text + length, sizeof(text) - size_t(length), " %u", unsigned(ids[i]));
        // Traced before the checks below, so an event appears in the trace even if no instance
        // handles it.
        Trace(text);
    }
    AIController *controller = player->GetAIController();
    if (pMessageManager == nullptr || controller == nullptr)
        return;
    String const name(handler);
    for (uint32_t i = 0; i < controller->GetAIInstanceCount(); ++i) {
        AIInstance *instance = controller->GetAIInstanceAt(i);
        AIModel *model = instance->GetModel();
        if (!instance->IsEnabled() || model == nullptr)
            continue;
        AIHandler const *found = model->GetHandler(name);
        if (found == nullptr || found->IsCustom())
            continue;
        // The handler name goes first, followed by the IDs converted to floats. The arguments are
        // pushed anew for each instance because each one gets its own message.
        pMessageManager->PushMessageArgument(handler);
        for (uint32_t j = 0; j < idCount; ++j)
            pMessageManager->PushMessageArgument(float(ids[j]));
        if (post)
            pMessageManager->PostAIMessage(player, model->GetName().GetBuffer(),
                                           MessageManager::eAIMessageTypeUserHandler, 0.0f);
        else
            pMessageManager->SendAIMessage(player, model->GetName().GetBuffer(),
                                           MessageManager::eAIMessageTypeUserHandler);
    }
}

// How the script runtime finds the users and objects that messages and
// script values name: through the game they belong to.
namespace {

// A player's model may be named by its plain name or its Lua name, and the first instance that
// matches wins. Null results from a missing game, player, controller or match alike.
AIInstance *FindPlayerInstance(Game *game, uint32_t userID, String const &model)
{
    GamePlayer *player = game != nullptr ? game->GetPlayer(userID) : nullptr;
    AIController *controller = player != nullptr ? player->GetAIController() : nullptr;
    if (controller == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < controller->GetAIInstanceCount(); ++i) {
        AIInstance *instance = controller->GetAIInstanceAt(i);
        AIModel const *instanceModel = instance->GetModel();
        if (instanceModel != nullptr &&
            (instanceModel->GetName() == model || instanceModel->GetLuaName() == model))
            return instance;
    }
    return nullptr;
}

// The AI instance a message to an object's model reaches: the object must be
// active, or accept AI events while inactive, and have an AI controller;
// the model is named by its Lua name.
AIInstance *FindObjectInstance(Game *game, uint32_t sceneID, uint32_t objectID, String const &model)
{
    // A scene ID of 0 makes GetObjectA search the runtime objects; another ID requires that scene
    // to be loaded.
    Object *object = game != nullptr ? game->GetObjectA(objectID, sceneID) : nullptr;
    if (object == nullptr || (!object->IsActive() && !object->CanHandleCustomAIEventsWhenInactive()))
        return nullptr;
    AIController const *controller = object->GetAIController();
    return controller != nullptr ? controller->GetAIInstance(model) : nullptr;
}

bool IdentifyPlayer(void const *target, uint32_t &userID, uint32_t &sceneID)
{
    // The target arrives untyped, so the caller must pass a GamePlayer. On null, both outputs keep
    // their former values.
    GamePlayer const *player = static_cast<GamePlayer const *>(target);
    if (player == nullptr)
        return false;
    userID = player->GetID();
    sceneID = player->GetSceneID();
    return true;
}

Object *ResolveObject(uint32_t sceneID, uint32_t objectID)
{
    // This callback has no game parameter, unlike the two finders above, so it takes the kernel's
    // current game.
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetObjectA(objectID, sceneID) : nullptr;
}

uint64_t ReadObjectSerial(Object const *object) { return object->GetSerial(); }

bool IdentifyObject(Object const *object, uint32_t &sceneID, uint32_t &objectID)
{
    if (object == nullptr)
        return false;
    objectID = object->GetID();
    // Runtime objects are reported under scene 0 even when they stand in a scene, because
    // GetObjectA looks up that scene ID in the runtime table. ResolveObject can thus find the
    // object again from the same pair.
    bool runtime = (objectID & Game::kRuntimeObjectIDFlag) != 0;
    sceneID = runtime || object->GetScene() == nullptr ? 0 : object->GetScene()->GetID();
    return true;
}

} // namespace

// The functions are registered through static setters, so they serve the whole program and not one
// Game instance.
void Game::InstallScriptTargetFinders()
{
    MessageManager::SetTargetFinders(FindObjectInstance, FindPlayerInstance, IdentifyPlayer);
    AIVariable::SetObjectResolver(ResolveObject, IdentifyObject, ReadObjectSerial);
}

// Tells each local player about each queued arrival except its own. If players 1 and 2 are both
// local and new, 1 hears of 2 and 2 hears of 1.
void Game::HandleNewConnectedPlayers()
{
    if (hNewConnectedPlayers.IsEmpty())
        return;
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i)
        for (uint32_t j = 0; j < hNewConnectedPlayers.GetCount(); ++j) {
            uint32_t id = *hNewConnectedPlayers.GetKeyAt(j);
            if (id != aLocalPlayers[i]->GetID())
                SendUserEvent(aLocalPlayers[i], "onUserEnterSession", &id, 1);
        }
    // Cleared after the last local player has been told. With no local players the queue is
    // emptied without any event.
    hNewConnectedPlayers.RemoveAll(true);
}

// The departed player was already released by DestroyPlayer, so scripts are given its ID and
// cannot count on finding the player.
void Game::HandleNewDisconnectedPlayers()
{
    if (hNewDisconnectedPlayers.IsEmpty())
        return;
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i)
        for (uint32_t j = 0; j < hNewDisconnectedPlayers.GetCount(); ++j) {
            uint32_t id = *hNewDisconnectedPlayers.GetKeyAt(j);
            if (id != aLocalPlayers[i]->GetID())
                SendUserEvent(aLocalPlayers[i], "onUserLeaveSession", &id, 1);
        }
    hNewDisconnectedPlayers.RemoveAll(true);
}

// Compares the player list stored in each local player's scene with the scene the players are in
// now, and reports the differences as events.
void Game::UpdateScenesPlayerList()
{
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i) {
        GamePlayer *local = aLocalPlayers[i];
        Scene *scene = local->GetScene();
        if (scene == nullptr)
            continue;
        for (uint32_t j = 0; j < hPlayers.GetCount(); ++j) {
            GamePlayer *other = *hPlayers.GetAt(j);
            uint32_t id = other->GetID();
            // A player in the same scene but missing from its stored list has just entered.
            if (other != local && other->GetSceneID() == local->GetSceneID() && !scene->ContainsPlayer(id))
                SendUserEvent(local, "onUserEnterScene", &id, 1);
        }
        for (uint32_t j = 0; j < scene->GetPlayerCount(); ++j) {
            uint32_t id = scene->GetPlayerIDAt(j);
            GamePlayer *other = GetPlayer(id);
            // A listed ID has left if its player moved to another scene or no longer exists, hence
            // the test for null before the scene IDs are compared.
            if (id != local->GetID() && (other == nullptr || other->GetSceneID() != local->GetSceneID()))
                SendUserEvent(local, "onUserLeaveScene", &id, 1);
        }
    }
    // The lists are refreshed in a separate pass, after all events. Two local players sharing a
    // scene must both be compared with the old list, or the second would miss the changes.
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i)
        aLocalPlayers[i]->UpdateScenePlayerList(false);
}

// ---------------------------------------------------------------------------
// Default user models

bool Game::AddDefaultPlayerAIModel(AIModel *model)
{
    // The reference is taken only if the model was really added; a duplicate must not gain one,
    // since removal releases just one per entry.
    if (model == nullptr || !aDefaultPlayerAIModels.AddIfNotPresent(model))
        return false;
    model->AddRef();
    return true;
}

void Game::RemoveDefaultPlayerAIModelAt(uint32_t i)
{
    if (i >= aDefaultPlayerAIModels.GetCount())
        return;
    // The pointer is saved before its entry disappears, then the reference taken by
    // AddDefaultPlayerAIModel is given back.
    AIModel *model = aDefaultPlayerAIModels[i];
    aDefaultPlayerAIModels.RemoveAt(i);
    model->Release();
}

void Game::RemoveAllDefaultPlayerAIModels()
{
    // Going from the end avoids shifting the remaining entries.
    while (!aDefaultPlayerAIModels.IsEmpty())
        RemoveDefaultPlayerAIModelAt(aDefaultPlayerAIModels.GetCount() - 1);
}

// The order matters because CreatePlayer adds the AI instances in list order. An index out of
// range leaves the list unchanged.
void Game::SwapDefaultPlayerAIModels(uint32_t i, uint32_t j)
{
    if (i < aDefaultPlayerAIModels.GetCount() && j < aDefaultPlayerAIModels.GetCount())
        aDefaultPlayerAIModels.Swap(i, j);
}

void Game::SetDefaultPlayerMainObjectModel(ObjectModel *model)
{
    ReplaceCountedReference(pDefaultPlayerMainObjectModel, model);
}

void Game::SetDefaultPlayerMainCameraModel(ObjectModel *model)
{
    ReplaceCountedReference(pDefaultPlayerMainCameraModel, model);
}

void Game::ReleaseDefaultPlayerModels()
{
    // Setting null drops the held models. The AI models are kept in their own list and have to be
    // removed separately.
    SetDefaultPlayerMainObjectModel(nullptr);
    SetDefaultPlayerMainCameraModel(nullptr);
}

// ---------------------------------------------------------------------------
// Initial environment

AIVariable *Game::AddPlayerInitialEnvironmentVariable(String const &name)
{
    // An existing variable is returned with its value untouched, so adding a name twice is
    // harmless. Null means the entry could not be added.
    if (AIVariable *variable = hPlayerInitialEnvironment.Get(name))
        return variable;
    return hPlayerInitialEnvironment.AddEmpty(name) ? hPlayerInitialEnvironment.Get(name) : nullptr;
}

AIVariable *Game::SetPlayerInitialEnvironmentVariable(String const &name, AIVariable const &value)
{
    AIVariable *variable = AddPlayerInitialEnvironmentVariable(name);
    if (variable != nullptr)
        *variable = value;
    return variable;
}

AIVariable *Game::GetPlayerInitialEnvironmentVariable(String const &name)
{
    return hPlayerInitialEnvironment.Get(name);
}

void Game::AffectPlayerInitialEnvironment(GamePlayer *player)
{
    if (player == nullptr)
        return;
    // The player's own variables are cleared first, so values set earlier do not survive beside
    // the initial ones.
    player->RemoveAllEnvironmentVariables();
    for (uint32_t i = 0; i < hPlayerInitialEnvironment.GetCount(); ++i)
        player->SetEnvironmentVariable(*hPlayerInitialEnvironment.GetKeyAt(i),
                                       *hPlayerInitialEnvironment.GetAt(i));
}

// ---------------------------------------------------------------------------
// Environment URL

bool Game::SetCurrentPlayerEnvironmentURL(String const &url)
{
    // The URL lives in the kernel's network information, not in the game or the player.
    if (Kernel::NetworkInfos *infos = Kernel::GetInstance()->GetNetworkInfos())
        infos->sCurrentUserEnvironmentURL = url;
    return true;
}

String const &Game::GetCurrentPlayerEnvironmentURL() const
{
    // The method returns a reference, so the fallback must outlive the call; a local string would
    // be gone by then.
    static String const empty;
    Kernel::NetworkInfos const *infos = Kernel::GetInstance()->GetNetworkInfos();
    return infos != nullptr ? infos->sCurrentUserEnvironmentURL : empty;
}

} // namespace Tovarin::EngineCore
