// The native application package: the running game, its users, the current
// user's scene, cameras, AI, environment and viewport, models and resources,
// frame timing and the game options. Each callback reads its records, calls
// the engine (through ApplicationOps where the Lua face shares the work) and
// writes its results with the package's failure values.

#include "scriptapi/native/AINativeAPI.h"

#include "files/Resource.h"
#include "foundation/FileUtils.h"
#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ApplicationOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Looks the game up afresh through the kernel singleton, so no pointer to it is kept between
// calls. Null stands both for no kernel and for no current game. The callbacks below reach the
// game through here, directly or by way of NativeAppUser, and have to settle what null means: a
// failure value in results[0], or no action where they return nothing.
Game *NativeAppGame()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
}

// Null from the game lookup and null from the player lookup come out alike, so a caller that needs
// only the user can test this one pointer and skip the game.
GamePlayer *NativeAppUser()
{
    Game *game = NativeAppGame();
    return game != nullptr ? game->GetCurrentPlayer() : nullptr;
}

// Reads an argument; the overload further down with the same name writes a result, and the
// parameter types choose between them. Callbacks use this without checking count first, so a
// missing argument is left to Args::String to settle.
String NativeAppText(int count, Record const *arguments, int index)
{
    return String(Args::String(count, arguments, index));
}

// Writes results[0] and returns 1, the number of records written, so a callback can end with a
// plain return of this call. Callbacks that write no record return 0 instead.
int NativeAppFlag(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Script numbers are floats, so callers convert integer counts first; a float holds whole numbers
// exactly up to 16777216.
int NativeAppNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// Hands over the String's own buffer. Several callers pass a temporary that is destroyed at the
// end of their return statement, so that pointer must not be relied on after the callback has
// returned.
int NativeAppText(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// The target travels as void *, which drops its type, so kind must match what the pointer really
// is: eHandleUser for a GamePlayer, eHandleScene for a Scene, eHandleObject for an Object. Callers
// also pass null here when there is nothing to return.
int NativeAppHandle(Record *results, uint32_t kind, void *target)
{
    Results::Handle(results[0], kind, target);
    return 1;
}

// One null covers three cases: no game, no current user, or a user without a scene.
Scene *NativeAppUserScene()
{
    GamePlayer *user = NativeAppUser();
    return user != nullptr ? user->GetScene() : nullptr;
}

// The current user's instance of the model named by argument 0.
AIInstance *NativeAppUserAIInstance(int count, Record const *arguments)
{
    return ApplicationOps::FindUserAIInstance(NativeAppUser(), NativeAppText(count, arguments, 0));
}

// Argument 0 names the model and argument 1 the variable. The getter and the setter both come
// through here, which is why the setter finds its new value at argument 2.
AIVariable *NativeAppUserAIVariable(int count, Record const *arguments)
{
    return ApplicationOps::FindUserAIVariable(NativeAppUser(), NativeAppText(count, arguments, 0),
                                              NativeAppText(count, arguments, 1));
}

// Applies a frame-time setter of the game to argument 0.
void NativeAppSetTime(int count, Record const *arguments, void (Game::*set)(float))
{
    // Without a game the setting is dropped and argument 0 is not even read; the helper returns
    // void, so the callback has no failure to pass on.
    if (Game *game = NativeAppGame())
        (game->*set)(Args::Number(count, arguments, 0));
}

// The caller picks the value for a missing game, because a neutral answer differs: the frame times
// below use 0, while the time factor uses 1.
int NativeAppGetTime(Record *results, float (Game::*get)() const, float withoutGame)
{
    Game const *game = NativeAppGame();
    return NativeAppNumber(results, game != nullptr ? (game->*get)() : withoutGame);
}

// Applies a setter of the current user's environment to argument 0.
void NativeAppSetEnvironmentText(int count, Record const *arguments, void (GamePlayer::*set)(String const &))
{
    // The text is read only once a user is known to exist; otherwise the call has no effect.
    if (GamePlayer *user = NativeAppUser())
        (user->*set)(NativeAppText(count, arguments, 0));
}

// Always true, whatever the state of the device: the environment keeps its
// files in the user's folder.
int NativeAppStorageCheck(int, Record const *, Record *results) { return NativeAppFlag(results, true); }

} // namespace

// ---------------------------------------------------------------------------
// The game and its users

int AINativeAPI::application_getName(int, Record const *, Record *results)
{
    // Without a game the result is an empty string, still counted as one result, so the script
    // gets a string in either case.
    Game const *game = NativeAppGame();
    return NativeAppText(results, game != nullptr ? game->GetName() : String());
}

// Passes the game on even when it is null; that case is settled in ApplicationOps rather than
// here, unlike in the callbacks that call Game directly.
int AINativeAPI::application_getPackDirectory(int, Record const *, Record *results)
{
    return NativeAppText(results, ApplicationOps::GetPackDirectory(NativeAppGame()));
}

int AINativeAPI::application_getUniqueIdentifier(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    return NativeAppText(results, game != nullptr ? game->GetGUID() : String());
}

int AINativeAPI::application_getUserCount(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    // The count is an integer in the engine and becomes a float for the script; no game reads as
    // zero users.
    return NativeAppNumber(results, game != nullptr ? float(game->GetPlayerCount()) : 0.0f);
}

// This lookup goes through ApplicationOps, which also receives a null game, while getUser below
// asks Game::GetPlayer and has to test the game itself. Both read argument 0 as an unsigned
// number, but they are separate lookups and should not be swapped.
int AINativeAPI::application_getUserAt(int count, Record const *arguments, Record *results)
{
    return NativeAppHandle(results, AIStack::eHandleUser,
                           ApplicationOps::GetUserAt(NativeAppGame(), Args::Unsigned(count, arguments, 0)));
}

int AINativeAPI::application_getUser(int count, Record const *arguments, Record *results)
{
    Game const *game = NativeAppGame();
    // The null test must come first, since GetPlayer is called on the game; with no game the
    // script receives a user handle made from null.
    return NativeAppHandle(results, AIStack::eHandleUser,
                           game != nullptr ? game->GetPlayer(Args::Unsigned(count, arguments, 0)) : nullptr);
}

int AINativeAPI::application_getCurrentUser(int, Record const *, Record *results)
{
    return NativeAppHandle(results, AIStack::eHandleUser, NativeAppUser());
}

// The new user is returned as a handle, which is what destroyUser expects back as its argument 0.
int AINativeAPI::application_createUser(int, Record const *, Record *results)
{
    return NativeAppHandle(results, AIStack::eHandleUser, ApplicationOps::CreateUser(NativeAppGame()));
}

int AINativeAPI::application_destroyUser(int count, Record const *arguments, Record *)
{
    Game *game = NativeAppGame();
    // The handle's target stays an untyped pointer and is never used as a GamePlayer here.
    // FindUser matches it against the game, and only the user it returns reaches DestroyUser, so
    // keep the lookup between the two steps. A null game or target goes into these calls
    // unchecked.
    void const *target = Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser);
    ApplicationOps::DestroyUser(game, ApplicationOps::FindUser(game, target));
    return 0;
}

int AINativeAPI::application_isPluginRegistered(int count, Record const *arguments, Record *results)
{
    Game const *game = NativeAppGame();
    // The && stops at a null game, so the plugin name is neither read nor looked up and the answer
    // is false.
    return NativeAppFlag(results, game != nullptr &&
                                      game->IsNativePluginRegistered(NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_restart(int count, Record const *arguments, Record *)
{
    Game *game = NativeAppGame();
    if (game == nullptr)
        return 0;
    // The profile name is replaced only when an argument was given, and before the restart is
    // requested. A call with no arguments leaves the startup profile name already set, whereas
    // reading argument 0 regardless would overwrite it.
    if (count >= 1)
        game->SetStartupProfileName(NativeAppText(count, arguments, 0));
    game->RestartNextFrame();
    return 0;
}

int AINativeAPI::application_quit(int, Record const *, Record *)
{
    // Only asks the game to stop and then returns normally to the script; without a game there is
    // nothing to stop.
    if (Game *game = NativeAppGame())
        game->StopNextFrame();
    return 0;
}

int AINativeAPI::application_flushAIEvents(int, Record const *, Record *)
{
    Game *game = NativeAppGame();
    // The game and its message manager are tested separately, because a game may exist while its
    // manager is null.
    if (game != nullptr && game->GetMessageManager() != nullptr)
        game->GetMessageManager()->FlushAIMessages();
    return 0;
}

// ---------------------------------------------------------------------------
// The current user's scene, objects and AI

int AINativeAPI::application_getCurrentUserScene(int, Record const *, Record *results)
{
    // A missing scene is still answered with a scene handle record built from null, not with an
    // empty result list.
    return NativeAppHandle(results, AIStack::eHandleScene, NativeAppUserScene());
}

int AINativeAPI::application_getCurrentUserSceneName(int, Record const *, Record *results)
{
    Scene const *scene = NativeAppUserScene();
    return NativeAppText(results, scene != nullptr ? scene->GetName() : String());
}

int AINativeAPI::application_setCurrentUserScene(int count, Record const *arguments, Record *results)
{
    // Only the two-argument form names the terrain's data address.
    String const url = NativeAppText(count, arguments, 1);
    // The address is passed only when exactly two arguments came. One argument, or three, gives a
    // null pointer, which the operation can tell from a pointer to an empty string. The text lives
    // in a local so that its address stays valid for the whole call.
    return NativeAppFlag(results, ApplicationOps::SetCurrentUserScene(NativeAppGame(),
                                                                      NativeAppText(count, arguments, 0),
                                                                      count == 2 ? &url : nullptr));
}

int AINativeAPI::application_getCurrentUserSceneTaggedObject(int count, Record const *arguments,
                                                             Record *results)
{
    // The tag is read and looked up only when there is a scene; otherwise the object handle is
    // made from null.
    Scene const *scene = NativeAppUserScene();
    return NativeAppHandle(results, AIStack::eHandleObject,
                           scene != nullptr ? scene->GetTaggedObject(NativeAppText(count, arguments, 0))
                                            : nullptr);
}

int AINativeAPI::application_getCurrentUserAIVariable(int count, Record const *arguments, Record *results)
{
    // The variable is written with its own value through Value, not forced to one type. If the
    // user, model or variable is not found the record is set to nil, and the callback still
    // returns 1 because that nil is a result.
    if (AIVariable const *variable = NativeAppUserAIVariable(count, arguments))
        AINativeResults::Value(results[0], *variable);
    else
        results[0].SetNil();
    return 1;
}

int AINativeAPI::application_setCurrentUserAIVariable(int count, Record const *arguments, Record *results)
{
    // True needs both a variable that was found and a successful AssignVariable. The test for null
    // has to stay on the left of the &&, since the right side dereferences the pointer.
    AIVariable *variable = NativeAppUserAIVariable(count, arguments);
    return NativeAppFlag(results,
                         variable != nullptr && AINativeArguments::AssignVariable(count, arguments, 2, *variable));
}

int AINativeAPI::application_getCurrentUserAIState(int count, Record const *arguments, Record *results)
{
    AIInstance const *instance = NativeAppUserAIInstance(count, arguments);
    // The state name is already a C string, so it goes to Results::String directly, without a
    // String in between. A missing AI instance gives an empty name.
    Results::String(results[0], instance != nullptr ? instance->GetCurrentStateName() : "");
    return 1;
}

int AINativeAPI::application_startCurrentUserScenePreloading(int count, Record const *arguments,
                                                             Record *results)
{
    Game *game = NativeAppGame();
    // Leaves before the table is read, so no list of models is built when there is no game to
    // preload into.
    if (game == nullptr)
        return NativeAppFlag(results, false);
    Array<String> models;
    // Argument 1 is a table handle whose model names are gathered into the local array, which is
    // then passed on by name order of the call: scene, models, files per frame.
    ApplicationOps::CollectModelNames(Args::HandleTarget(count, arguments, 1, AIStack::eHandleTable), models);
    // The third argument is optional. A call with only a scene and a table gives 1 file per frame;
    // with three or more arguments, PreloadFilesPerFrame turns the number in argument 2 into the
    // count.
    uint32_t const files =
        count >= 3 ? ApplicationOps::PreloadFilesPerFrame(Args::Number(count, arguments, 2)) : 1;
    return NativeAppFlag(results, ApplicationOps::StartCurrentUserScenePreloading(
                                      game, NativeAppText(count, arguments, 0), models, files));
}

int AINativeAPI::application_getCurrentUserScenePreloadingStatus(int, Record const *, Record *results)
{
    GamePlayer const *user = NativeAppUser();
    // Uses -1 where other numeric callbacks use 0, so that a missing user is not mistaken for a
    // status of 0.
    return NativeAppNumber(results, user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
}

// The main camera and the active camera are separate queries; setting or resetting the active one
// below does not go through this value.
int AINativeAPI::application_getCurrentUserMainCamera(int, Record const *, Record *results)
{
    GamePlayer const *user = NativeAppUser();
    return NativeAppHandle(results, AIStack::eHandleObject,
                           user != nullptr ? user->GetMainCamera() : nullptr);
}

int AINativeAPI::application_getCurrentUserActiveCamera(int, Record const *, Record *results)
{
    GamePlayer const *user = NativeAppUser();
    return NativeAppHandle(results, AIStack::eHandleObject,
                           user != nullptr ? user->GetActiveCamera() : nullptr);
}

int AINativeAPI::application_setCurrentUserActiveCamera(int count, Record const *arguments, Record *)
{
    GamePlayer *user = NativeAppUser();
    Object *camera = Args::ToObject(count, arguments, 0);
    // GetType is a set of bits, so the camera bit is tested with & and an object that carries
    // further type bits still passes. If the user is missing, the handle gives no object or the
    // object is no camera, the active camera stays as it was and the script is not told.
    if (user != nullptr && camera != nullptr && (camera->GetType() & Object::kTypeCamera) != 0)
        user->SetActiveCamera(camera);
    return 0;
}

int AINativeAPI::application_resetCurrentUserActiveCamera(int, Record const *, Record *)
{
    // Null is the request to reset. The setter above refuses a null object, so passing it a bad
    // handle cannot have this effect by accident.
    if (GamePlayer *user = NativeAppUser())
        user->SetActiveCamera(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Overlay movies and the audio listener

int AINativeAPI::application_playOverlayExternalMovie(int count, Record const *arguments, Record *results)
{
    Game *game = NativeAppGame();
    // False covers both a missing game and a movie the game did not start; the script cannot tell
    // the two apart.
    return NativeAppFlag(results, game != nullptr &&
                                      game->PlayOverlayExternalMovie(NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_playOverlayMovie(int count, Record const *arguments, Record *results)
{
    Game *game = NativeAppGame();
    return NativeAppFlag(results,
                         game != nullptr && game->PlayOverlayMovie(NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_stopOverlayMovie(int, Record const *, Record *)
{
    // Returns no record, so a script that wants to know the outcome has to ask
    // isOverlayMoviePlaying.
    if (Game *game = NativeAppGame())
        game->StopOverlayMovie();
    return 0;
}

int AINativeAPI::application_isOverlayMoviePlaying(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    return NativeAppFlag(results, game != nullptr && game->IsOverlayMoviePlaying());
}

int AINativeAPI::application_setAudioListenerObject(int count, Record const *arguments, Record *results)
{
    Game *game = NativeAppGame();
    // The result reports only whether there was a game. Clearing the listener with an invalid
    // handle therefore still answers true, and false means that nothing was changed.
    if (game == nullptr)
        return NativeAppFlag(results, false);
    // An invalid handle clears the listener.
    game->SetGlobalAudioListenerObject(Args::ToObject(count, arguments, 0));
    return NativeAppFlag(results, true);
}

int AINativeAPI::application_getAudioListenerObject(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    return NativeAppHandle(results, AIStack::eHandleObject,
                           game != nullptr ? game->GetGlobalAudioListenerObject() : nullptr);
}

// ---------------------------------------------------------------------------
// Models and resources

int AINativeAPI::application_forceModelToStayLoaded(int count, Record const *arguments, Record *)
{
    // Argument 0 names the model and argument 1 switches the hold on or off, so the same callback
    // serves to release a model.
    if (Game *game = NativeAppGame())
        game->ForceObjectModelToBeLoaded(NativeAppText(count, arguments, 0),
                                         Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::application_forceResourceToStayLoaded(int count, Record const *arguments, Record *)
{
    // Scripts give name, type, flag, while the engine call takes the type first, hence the indices
    // 1, 0, 2. The number is cast straight to Resource::Type, so the script must pass one of that
    // enum's values.
    if (Game *game = NativeAppGame())
        game->ForceResourceToBeLoaded(Resource::Type(Args::Unsigned(count, arguments, 1)),
                                      NativeAppText(count, arguments, 0), Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::application_isModelLoaded(int count, Record const *arguments, Record *results)
{
    // IsModelLoaded takes no game, so the game is tested here purely as a condition: with none
    // running the answer is false and the operation is not called.
    return NativeAppFlag(results, NativeAppGame() != nullptr &&
                                      ApplicationOps::IsModelLoaded(NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_isResourceLoaded(int count, Record const *arguments, Record *results)
{
    // The arguments are in the same order as in forceResourceToStayLoaded: the name at 0 and the
    // type at 1.
    return NativeAppFlag(results, NativeAppGame() != nullptr &&
                                      ApplicationOps::IsResourceLoaded(Args::Unsigned(count, arguments, 1),
                                                                       NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_isModelReferenced(int count, Record const *arguments, Record *results)
{
    // Unlike the loaded check, the reference check is made against a particular game, so the
    // pointer is passed on and a null one is settled in ApplicationOps.
    return NativeAppFlag(
        results, ApplicationOps::IsModelReferenced(NativeAppGame(), NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_isResourceReferenced(int count, Record const *arguments, Record *results)
{
    return NativeAppFlag(results, ApplicationOps::IsResourceReferenced(NativeAppGame(),
                                                                       Args::Unsigned(count, arguments, 1),
                                                                       NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_getResourceProperty(int count, Record const *arguments, Record *results)
{
    // The name and type serve only the TouchResource call, which is skipped without a game. The
    // result is nil in both cases.
    if (NativeAppGame() != nullptr)
        ApplicationOps::TouchResource(Args::Unsigned(count, arguments, 1),
                                      NativeAppText(count, arguments, 0));
    results[0].SetNil();
    return 1;
}

int AINativeAPI::application_getLoadedModelCount(int, Record const *, Record *results)
{
    return NativeAppNumber(results,
                           NativeAppGame() != nullptr ? float(ApplicationOps::GetLoadedModelCount()) : 0.0f);
}

int AINativeAPI::application_getLoadedResourceCount(int count, Record const *arguments, Record *results)
{
    // The game is looked up only to decide whether to count; the operation itself takes just the
    // resource type from argument 0, which is not read when there is no game.
    bool const hasGame = NativeAppGame() != nullptr;
    return NativeAppNumber(
        results,
        hasGame ? float(ApplicationOps::GetLoadedResourceCount(Args::Unsigned(count, arguments, 0))) : 0.0f);
}

// ---------------------------------------------------------------------------
// Viewport and screenshots

int AINativeAPI::application_getCurrentUserViewportAspectRatio(int, Record const *, Record *results)
{
    // The size queries take the viewport constant and not a user, so the user is tested only as a
    // condition. Without one the ratio is 0, and a script that divides by it has to check first.
    return NativeAppNumber(results, NativeAppUser() != nullptr ? ApplicationOps::GetViewportAspectRatio(
                                                                     ApplicationOps::kViewportOfMainTarget)
                                                               : 0.0f);
}

int AINativeAPI::application_getCurrentUserViewportWidth(int, Record const *, Record *results)
{
    // Width and height use the same viewport constant as the aspect ratio; keep the three in step
    // so that they describe one viewport.
    return NativeAppNumber(results, NativeAppUser() != nullptr ? ApplicationOps::GetViewportWidth(
                                                                     ApplicationOps::kViewportOfMainTarget)
                                                               : 0.0f);
}

int AINativeAPI::application_getCurrentUserViewportHeight(int, Record const *, Record *results)
{
    return NativeAppNumber(results, NativeAppUser() != nullptr ? ApplicationOps::GetViewportHeight(
                                                                     ApplicationOps::kViewportOfMainTarget)
                                                               : 0.0f);
}

int AINativeAPI::application_saveCurrentUserViewportToTexture(int count, Record const *arguments,
                                                              Record *results)
{
    Game *game = NativeAppGame();
    // Needs a game but does not test for a current user, unlike the viewport queries above.
    // Argument 0 is the texture's name, and arguments 1 and 2 are read as words and handed to
    // TakeScreenshot.
    return NativeAppFlag(results, game != nullptr &&
                                      ApplicationOps::TakeScreenshot(game, NativeAppText(count, arguments, 0),
                                                                     true, Args::Word(count, arguments, 1),
                                                                     Args::Word(count, arguments, 2)));
}

// ---------------------------------------------------------------------------
// The current user's environment

int AINativeAPI::application_getCurrentUserEnvironmentVariableCount(int, Record const *, Record *results)
{
    GamePlayer const *user = NativeAppUser();
    return NativeAppNumber(results, user != nullptr ? float(user->GetEnvironmentVariableCount()) : 0.0f);
}

int AINativeAPI::application_getCurrentUserEnvironmentVariableNameAt(int count, Record const *arguments,
                                                                     Record *results)
{
    // The user may be null here, and the index is not compared with the variable count first; both
    // go to ApplicationOps as they are.
    return NativeAppText(results, ApplicationOps::GetEnvironmentVariableNameAt(
                                      NativeAppUser(), Args::Unsigned(count, arguments, 0)));
}

int AINativeAPI::application_setCurrentUserEnvironmentVariable(int count, Record const *arguments, Record *)
{
    GamePlayer *user = NativeAppUser();
    if (user == nullptr)
        return 0;
    AIVariable value;
    // PlainValue reports whether argument 1 could be taken as a plain value. When it could not,
    // null is passed instead of the unfilled local, so the operation can tell no usable value from
    // a real one. The address of value is good only during this call.
    bool const known = AINativeArguments::PlainValue(count, arguments, 1, value);
    ApplicationOps::SetEnvironmentVariable(user, NativeAppText(count, arguments, 0),
                                           known ? &value : nullptr);
    return 0;
}

int AINativeAPI::application_getCurrentUserEnvironmentVariable(int count, Record const *arguments,
                                                               Record *results)
{
    GamePlayer *user = NativeAppUser();
    AIVariable const *variable =
        user != nullptr ? user->GetEnvironmentVariable(NativeAppText(count, arguments, 0)) : nullptr;
    // The lookup result goes in even when it is null. A missing user, an unknown name and a value
    // that is not plain all end as nil, so only plain values, the kind the setter takes, reach the
    // script.
    if (AIVariable const *plain = ApplicationOps::PlainEnvironmentValue(variable))
        AINativeResults::Value(results[0], *plain);
    else
        results[0].SetNil();
    return 1;
}

int AINativeAPI::application_unsetCurrentUserEnvironmentVariable(int count, Record const *arguments, Record *)
{
    // Hands over a possibly null user, whereas the callback that clears everything calls
    // GamePlayer directly and must test it.
    ApplicationOps::RemoveEnvironmentVariables(NativeAppUser(), NativeAppText(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_clearCurrentUserEnvironment(int, Record const *, Record *)
{
    if (GamePlayer *user = NativeAppUser())
        user->RemoveAllEnvironmentVariables();
    return 0;
}

int AINativeAPI::application_saveCurrentUserEnvironment(int, Record const *, Record *results)
{
    GamePlayer *user = NativeAppUser();
    // True only if there is a user and SaveEnvironment itself reports success.
    return NativeAppFlag(results, user != nullptr && user->SaveEnvironment(false));
}

int AINativeAPI::application_setCurrentUserEnvironmentName(int count, Record const *arguments, Record *)
{
    // The name, title and description callbacks differ only in the member function they pass; the
    // null test and the reading of argument 0 are shared in the helper.
    NativeAppSetEnvironmentText(count, arguments, &GamePlayer::SetEnvironmentName);
    return 0;
}

int AINativeAPI::application_setCurrentUserEnvironmentTitle(int count, Record const *arguments, Record *)
{
    NativeAppSetEnvironmentText(count, arguments, &GamePlayer::SetEnvironmentTitle);
    return 0;
}

int AINativeAPI::application_setCurrentUserEnvironmentDescription(int count, Record const *arguments,
                                                                  Record *)
{
    NativeAppSetEnvironmentText(count, arguments, &GamePlayer::SetEnvironmentDescription);
    return 0;
}

int AINativeAPI::application_getCurrentUserEnvironmentName(int, Record const *, Record *results)
{
    GamePlayer const *user = NativeAppUser();
    return NativeAppText(results, user != nullptr ? user->GetEnvironmentName() : String());
}

int AINativeAPI::application_loadCurrentUserEnvironment(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeAppUser();
    // The environment to load is named by argument 0, and false stands for a missing user as well
    // as for a failed load.
    return NativeAppFlag(results,
                         user != nullptr && user->LoadEnvironment(NativeAppText(count, arguments, 0)));
}

int AINativeAPI::application_getCurrentUserEnvironmentVariableStatus(int count, Record const *arguments,
                                                                     Record *results)
{
    GamePlayer *user = NativeAppUser();
    // Without a user the status is 1, not the 0 used for missing counts. The status is a whole
    // number and is converted to float only when the result is written.
    uint32_t const none = 1;
    return NativeAppNumber(results, float(user != nullptr ? user->GetEnvironmentVariableStatus(
                                                                NativeAppText(count, arguments, 0))
                                                          : none));
}

int AINativeAPI::application_saveCurrentUserEnvironmentVariable(int count, Record const *arguments, Record *)
{
    // Gives the script no result, so success cannot be read from this call;
    // getCurrentUserEnvironmentVariableStatus is the callback that reports on a variable by name.
    if (GamePlayer *user = NativeAppUser())
        user->SaveEnvironmentVariable(NativeAppText(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_loadCurrentUserEnvironmentVariable(int count, Record const *arguments, Record *)
{
    if (GamePlayer *user = NativeAppUser())
        user->LoadEnvironmentVariable(NativeAppText(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_setCurrentUserEnvironmentURL(int count, Record const *arguments, Record *)
{
    // The address is set through Game, not through the GamePlayer, so only the game is tested
    // here. The getter below reads it back by the same route.
    if (Game *game = NativeAppGame())
        game->SetCurrentPlayerEnvironmentURL(NativeAppText(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_getCurrentUserEnvironmentURL(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    return NativeAppText(results, game != nullptr ? game->GetCurrentPlayerEnvironmentURL() : String());
}

int AINativeAPI::application_checkCurrentUserEnvironmentLocalStorageDevice(int count, Record const *arguments,
                                                                           Record *results)
{
    // The five storage checks share one helper, so they give the same answer with or without a
    // game or user. Giving one of them a real test means replacing its own body, not the helper.
    return NativeAppStorageCheck(count, arguments, results);
}

int AINativeAPI::application_checkCurrentUserEnvironmentLocalStorageSpace(int count, Record const *arguments,
                                                                          Record *results)
{
    return NativeAppStorageCheck(count, arguments, results);
}

int AINativeAPI::application_checkCurrentUserEnvironmentLocalStorageWriteAccess(int count,
                                                                                Record const *arguments,
                                                                                Record *results)
{
    return NativeAppStorageCheck(count, arguments, results);
}

int AINativeAPI::application_checkCurrentUserEnvironmentLocalStorageExistence(int count,
                                                                              Record const *arguments,
                                                                              Record *results)
{
    return NativeAppStorageCheck(count, arguments, results);
}

int AINativeAPI::application_checkCurrentUserEnvironmentLocalStorageValidity(int count,
                                                                             Record const *arguments,
                                                                             Record *results)
{
    return NativeAppStorageCheck(count, arguments, results);
}

int AINativeAPI::application_closeCurrentUserEnvironmentLocalStorageDevice(int, Record const *, Record *)
{
    // Works on the file layer directly, so neither a game nor a current user is needed.
    FileUtils::ClosePersistentPoolDevice();
    return 0;
}

// ---------------------------------------------------------------------------
// Frame timing

int AINativeAPI::application_getLastFrameTime(int, Record const *, Record *results)
{
    // The getter is passed as a pointer to a const member function, so the frame time callbacks
    // share one null test and differ only in the getter and the fallback.
    return NativeAppGetTime(results, &Game::GetLastFrameTime, 0.0f);
}

int AINativeAPI::application_getAverageFrameTime(int, Record const *, Record *results)
{
    return NativeAppGetTime(results, &Game::GetAverageFrameTime, 0.0f);
}

int AINativeAPI::application_getTotalFrameTime(int, Record const *, Record *results)
{
    return NativeAppGetTime(results, &Game::GetTotalFrameTime, 0.0f);
}

int AINativeAPI::application_getFrameTimeFactor(int, Record const *, Record *results)
{
    // Falls back to 1 because a factor multiplies: a script scaling a step of 0.02 by it keeps
    // 0.02, where a fallback of 0 would freeze its movement.
    return NativeAppGetTime(results, &Game::GetFrameTimeFactor, 1.0f);
}

int AINativeAPI::application_setMinFrameTime(int count, Record const *arguments, Record *)
{
    // The number is passed on as read, and no comparison with the maximum frame time is made here.
    NativeAppSetTime(count, arguments, &Game::SetMinFrameTime);
    return 0;
}

int AINativeAPI::application_setMaxFrameTime(int count, Record const *arguments, Record *)
{
    NativeAppSetTime(count, arguments, &Game::SetMaxFrameTime);
    return 0;
}

int AINativeAPI::application_resetTotalFrameTime(int count, Record const *arguments, Record *)
{
    // The total is set to argument 0 and not simply to zero: a script that passes 5 hands 5 to
    // SetTotalFrameTime.
    NativeAppSetTime(count, arguments, &Game::SetTotalFrameTime);
    return 0;
}

int AINativeAPI::application_setFrameTimeFactor(int count, Record const *arguments, Record *)
{
    NativeAppSetTime(count, arguments, &Game::SetFrameTimeFactor);
    return 0;
}

int AINativeAPI::application_resetAverageFrameTime(int count, Record const *arguments, Record *)
{
    // Argument 0 is an unsigned number here, so the call cannot go through NativeAppSetTime, whose
    // setters take a float.
    if (Game *game = NativeAppGame())
        game->ResetAverageFrameTimeSampleQueue(Args::Unsigned(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_setUseAverageFrameTime(int count, Record const *arguments, Record *)
{
    if (Game *game = NativeAppGame())
        game->SetUseAverageFrameTime(Args::Boolean(count, arguments, 0));
    return 0;
}

int AINativeAPI::application_getUseAverageFrameTime(int, Record const *, Record *results)
{
    Game const *game = NativeAppGame();
    // False means either that averaging is off or that there is no game.
    return NativeAppFlag(results, game != nullptr && game->GetUseAverageFrameTime());
}

// ---------------------------------------------------------------------------
// Options

int AINativeAPI::application_setOption(int count, Record const *arguments, Record *)
{
    // Booleans give 1 or 0, numbers their value, anything else (texts too) 0.
    Record const &record = Args::At(count, arguments, 1);
    // The value starts at 0 and stays there unless the record is a boolean or a number. Each
    // getter is called only after its type test, so true gives 1, 0.5 stays 0.5, and the text "2"
    // gives 0 because it is not converted.
    float value = 0.0f;
    if (record.IsBoolean())
        value = record.GetBooleanValue() ? 1.0f : 0.0f;
    else if (record.IsNumber())
        value = record.GetNumberValue();
    // Every option is passed as a float, whatever type the script gave, along with its unsigned
    // number from argument 0. A null game is left to ApplicationOps.
    ApplicationOps::SetOption(NativeAppGame(), Args::Unsigned(count, arguments, 0), value);
    return 0;
}

int AINativeAPI::application_getOption(int count, Record const *arguments, Record *results)
{
    // The option comes back as a number even if it was set from a boolean, so a script compares it
    // with 0 or 1. As in the setter, the game is passed without a null test.
    return NativeAppNumber(
        results, float(ApplicationOps::GetOption(NativeAppGame(), Args::Unsigned(count, arguments, 0))));
}

} // namespace Tovarin::EngineCore
