// The native user package, display and environment: a user's local sound
// source, viewport, clear mode, rendering switch and priority, active
// camera, scene and scene preloading, and its environment (name, title,
// description, variables, saves and loads through the game's storage, and
// the system user ID). The sound source serves every user; everything else
// serves local users only and treats a remote user like no user. Each
// callback reads its records, calls the operation the Lua face calls too
// (UserOps, ApplicationOps, GamePlayer) and writes its results.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "graphics/device/GFXViewport.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/UserOps.h"

#include <bit>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Handed to ApplicationOps::SetEnvironmentVariable with the value, so that the shared operation
// can use this package's own wording.
char const kNativeUserEnvironmentTypeWarning[] = "user.setEnvironmentVariable : invalid variable type.";
// What the status getters give without a local user (kStatusNone).
constexpr uint32_t kNativeUserStatusNone = 1;

// Choosing between this lookup and NativeUserEnvLocalUser decides whether a callback serves remote
// users. The sound source callbacks use this one.
GamePlayer *NativeUserEnvAnyUser(int count, Record const *arguments)
{
    return UserOps::FindUser(Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
}

// Gives null for a remote user, so the callers' fallback for a missing user also covers remote
// ones.
GamePlayer *NativeUserEnvLocalUser(int count, Record const *arguments)
{
    return UserOps::FindLocalUser(Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
}

// Makes an owned String from the record's text, as the GamePlayer and ApplicationOps calls here
// take String objects and not plain character pointers.
String NativeUserEnvText(int count, Record const *arguments, int index)
{
    return String(Args::String(count, arguments, index));
}

int NativeUserEnvBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

int NativeUserEnvNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeUserEnvString(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

int NativeUserEnvHandle(Record *results, uint32_t kind, void *target)
{
    Results::Handle(results[0], kind, target);
    return 1;
}

// Sets a byte setting of the local user from argument 1 (its low byte).
void NativeUserEnvSetByte(int count, Record const *arguments, void (GamePlayer::*set)(unsigned char))
{
    // The setter arrives as a member pointer, so the clear mode and the render priority share one
    // lookup and one conversion. Without a local user nothing is set and the script is not told.
    if (GamePlayer *user = NativeUserEnvLocalUser(count, arguments))
        (user->*set)(Args::Byte(count, arguments, 1));
}

int NativeUserEnvGetByte(int count, Record const *arguments, Record *results,
                         unsigned char (GamePlayer::*get)() const)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // A 0 can be the stored setting or the sign that there is no local user; the result does not
    // tell them apart.
    return NativeUserEnvNumber(results, user != nullptr ? float((user->*get)()) : 0.0f);
}

void NativeUserEnvSetSoundNumber(int count, Record const *arguments, void (GamePlayer::*set)(float))
{
    // Looks up any user, remote included, unlike the byte helpers above.
    if (GamePlayer *user = NativeUserEnvAnyUser(count, arguments))
        (user->*set)(Args::Number(count, arguments, 1));
}

int NativeUserEnvGetSoundNumber(int count, Record const *arguments, Record *results, float (GamePlayer::*get)() const)
{
    GamePlayer const *user = NativeUserEnvAnyUser(count, arguments);
    // The user is tested before the getter is called through the member pointer; without one the
    // number is 0.
    return NativeUserEnvNumber(results, user != nullptr ? (user->*get)() : 0.0f);
}

// Sets an environment text of the local user to argument 1.
int NativeUserEnvSetText(int count, Record const *arguments, Record *results,
                         void (GamePlayer::*set)(String const &))
{
    // The setter returns nothing, so the boolean result says only that a local user was found, not
    // that the text was accepted.
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    if (user != nullptr)
        (user->*set)(NativeUserEnvText(count, arguments, 1));
    return NativeUserEnvBoolean(results, user != nullptr);
}

int NativeUserEnvGetText(int count, Record const *arguments, Record *results,
                         String const &(GamePlayer::*get)() const)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // One branch is a reference and the other a temporary, so the conditional yields a String by
    // value, a copy of the user's text. That copy lives until the end of the full expression, long
    // enough for the helper to write its buffer to the result.
    return NativeUserEnvString(results, user != nullptr ? (user->*get)() : String());
}

int NativeUserEnvGetResult(int count, Record const *arguments, Record *results, int32_t (GamePlayer::*get)() const)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // The signed 32-bit result is turned into a script number. 0 is also what a missing or remote
    // user gives, so it does not prove that an operation ran.
    return NativeUserEnvNumber(results, user != nullptr ? float((user->*get)()) : 0.0f);
}

// Runs an environment operation of the local user on the text of argument 1.
int NativeUserEnvOperation(int count, Record const *arguments, Record *results, bool (GamePlayer::*operation)(String))
{
    // The operation takes its String by value and reports success itself. The && skips both the
    // text and the call without a local user, so false means either no such user or an operation
    // that failed.
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    return NativeUserEnvBoolean(results,
                                user != nullptr && (user->*operation)(NativeUserEnvText(count, arguments, 1)));
}

} // namespace

// ---------------------------------------------------------------------------
// Sound source

int AINativeAPI::user_setLocalSoundSourceObject(int count, Record const *arguments, Record *)
{
    // A handle that names no object clears the sound source.
    if (GamePlayer *user = NativeUserEnvAnyUser(count, arguments))
        user->SetSoundSourceObject(Args::ToObject(count, arguments, 1));
    return 0;
}

int AINativeAPI::user_getLocalSoundSourceObject(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvAnyUser(count, arguments);
    // Without a user the handle is still written, with kind object and a null target, and still
    // counts as one result.
    return NativeUserEnvHandle(results, AIStack::eHandleObject,
                               user != nullptr ? user->GetSoundSourceObject() : nullptr);
}

int AINativeAPI::user_setLocalSoundSourceRolloffFactor(int count, Record const *arguments, Record *)
{
    // Passing the setter to the shared helper gives remote users the same treatment as in the
    // object callbacks above; a missing user is ignored.
    NativeUserEnvSetSoundNumber(count, arguments, &GamePlayer::SetSoundSourceRolloffFactor);
    return 0;
}

int AINativeAPI::user_getLocalSoundSourceRolloffFactor(int count, Record const *arguments, Record *results)
{
    // A missing user reads as 0, the fallback of the shared sound getter.
    return NativeUserEnvGetSoundNumber(count, arguments, results, &GamePlayer::GetSoundSourceRolloffFactor);
}

int AINativeAPI::user_setLocalSoundSourceReferenceDistance(int count, Record const *arguments, Record *)
{
    NativeUserEnvSetSoundNumber(count, arguments, &GamePlayer::SetSoundSourceReferenceDistance);
    return 0;
}

int AINativeAPI::user_getLocalSoundSourceReferenceDistance(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetSoundNumber(count, arguments, results, &GamePlayer::GetSoundSourceReferenceDistance);
}

// ---------------------------------------------------------------------------
// Display and cameras

int AINativeAPI::user_setViewport(int count, Record const *arguments, Record *results)
{
    // The four numbers are read from arguments 1 to 4 and passed on unchecked, along with a user
    // that may be null. UserOps::SetViewport judges both, and its answer is the result.
    return NativeUserEnvBoolean(
        results, UserOps::SetViewport(NativeUserEnvLocalUser(count, arguments), Args::Number(count, arguments, 1),
                                      Args::Number(count, arguments, 2), Args::Number(count, arguments, 3),
                                      Args::Number(count, arguments, 4)));
}

int AINativeAPI::user_getViewport(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // The viewport is copied once, so the four results below come from one state. GetViewport is
    // dereferenced without a test, which requires it to return a viewport for a local user.
    GFXViewport const viewport = user != nullptr ? *user->GetViewport() : GFXViewport{0, 0, 0, 0};
    Results::Number(results[0], viewport.fX);
    Results::Number(results[1], viewport.fY);
    Results::Number(results[2], viewport.fWidth);
    Results::Number(results[3], viewport.fHeight);
    // Four results are reported even without a local user, when they are all 0, so a script can
    // unpack them without checking first. The result records must have room for four.
    return 4;
}

int AINativeAPI::user_setClearMode(int count, Record const *arguments, Record *)
{
    // The value goes through Args::Byte, as the setter takes an unsigned char; the range of valid
    // modes is not checked here.
    NativeUserEnvSetByte(count, arguments, &GamePlayer::SetClearMode);
    return 0;
}

int AINativeAPI::user_getClearMode(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetByte(count, arguments, results, &GamePlayer::GetClearMode);
}

int AINativeAPI::user_enableRendering(int count, Record const *arguments, Record *)
{
    if (GamePlayer *user = NativeUserEnvLocalUser(count, arguments))
        user->SetRenderingEnabled(Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::user_isRenderingEnabled(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // False means that rendering is off or that there is no local user.
    return NativeUserEnvBoolean(results, user != nullptr && user->IsRenderingEnabled());
}

int AINativeAPI::user_setRenderPriority(int count, Record const *arguments, Record *)
{
    NativeUserEnvSetByte(count, arguments, &GamePlayer::SetRenderPriority);
    return 0;
}

int AINativeAPI::user_getRenderPriority(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetByte(count, arguments, results, &GamePlayer::GetRenderPriority);
}

int AINativeAPI::user_getActiveCamera(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // The script receives an object handle, not a special camera kind, which is why
    // user_setActiveCamera has to check the object's type itself.
    return NativeUserEnvHandle(results, AIStack::eHandleObject, user != nullptr ? user->GetActiveCamera() : nullptr);
}

int AINativeAPI::user_setActiveCamera(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    Object *camera = Args::ToObject(count, arguments, 1);
    // The null tests must precede IsKindOf, which is called on the object. An object that is not a
    // camera is refused and the current camera stays, so this callback cannot be used to clear the
    // camera.
    if (user == nullptr || camera == nullptr || !camera->IsKindOf(Object::kTypeCamera))
        return NativeUserEnvBoolean(results, false);
    user->SetActiveCamera(camera);
    // True says that the arguments were accepted; SetActiveCamera's own outcome is not read.
    return NativeUserEnvBoolean(results, true);
}

// ---------------------------------------------------------------------------
// Scenes

int AINativeAPI::user_getScene(int count, Record const *arguments, Record *results)
{
    // The user goes on without a test, so UserOps::GetScene must cope with null. The result is a
    // handle of kind scene.
    return NativeUserEnvHandle(results, AIStack::eHandleScene,
                               UserOps::GetScene(NativeUserEnvLocalUser(count, arguments)));
}

int AINativeAPI::user_setScene(int count, Record const *arguments, Record *results)
{
    // Only the three-argument form names the terrain's data address.
    String const url = count == 3 ? NativeUserEnvText(count, arguments, 2) : String();
    // The user may be remote at this point, while user_getScene looks up local users only. The
    // address is passed by pointer, with null meaning that none was given, so an empty text in the
    // three-argument form stays distinct from no argument. The String lives in this frame and must
    // not be kept by pointer. With count 4 the test fails and null is passed.
    return NativeUserEnvHandle(results, AIStack::eHandleScene,
                               UserOps::SetScene(NativeUserEnvAnyUser(count, arguments),
                                                 NativeUserEnvText(count, arguments, 1),
                                                 count == 3 ? &url : nullptr));
}

int AINativeAPI::user_startScenePreloading(int count, Record const *arguments, Record *results)
{
    // The number of files per frame is argument 3, so it exists only from four records on; with
    // fewer the value is 1. A given number is first turned into a file count by
    // ApplicationOps::PreloadFilesPerFrame.
    uint32_t const files = count >= 4 ? ApplicationOps::PreloadFilesPerFrame(Args::Number(count, arguments, 3)) : 1;
    // The table in argument 2 is passed as the handle's plain target. Asking for the table kind
    // matters, as it is for the table package, because the target alone does not show its type.
    return NativeUserEnvBoolean(
        results, UserOps::StartScenePreloading(NativeUserEnvLocalUser(count, arguments),
                                               NativeUserEnvText(count, arguments, 1),
                                               Args::HandleTarget(count, arguments, 2, AIStack::eHandleTable), files));
}

int AINativeAPI::user_getScenePreloadingStatus(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // A missing or remote user gives -1, not the 0 that the other float getters here fall back on
    // or the 1 of the environment status getters.
    return NativeUserEnvNumber(results, user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
}

// ---------------------------------------------------------------------------
// Environment

int AINativeAPI::user_clearEnvironment(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    if (user != nullptr)
        user->RemoveAllEnvironmentVariables();
    // True says that a local user was found, even if its environment held no variables.
    return NativeUserEnvBoolean(results, user != nullptr);
}

int AINativeAPI::user_saveEnvironment(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    // The flag is optional. Checking the count first makes a call with only the user behave as if
    // false had been passed.
    bool const failIfExists = count >= 2 && Args::Boolean(count, arguments, 1);
    return NativeUserEnvBoolean(results, user != nullptr && user->SaveEnvironment(failIfExists));
}

int AINativeAPI::user_loadEnvironment(int count, Record const *arguments, Record *results)
{
    // Argument 1 is the text handed to the load. True reflects what LoadEnvironment returned at
    // once; user_getEnvironmentStatus and user_getEnvironmentLoadResult are the callbacks to ask
    // afterwards.
    return NativeUserEnvOperation(count, arguments, results, &GamePlayer::LoadEnvironment);
}

int AINativeAPI::user_getEnvironmentStatus(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // Both branches are status codes, and the conversion to a script number is applied to
    // whichever is chosen. Without a local user the script sees 1.
    return NativeUserEnvNumber(results, float(user != nullptr ? user->GetEnvironmentStatus() : kNativeUserStatusNone));
}

int AINativeAPI::user_getEnvironmentSaveResult(int count, Record const *arguments, Record *results)
{
    // Reads the result of the last save, kept by the user apart from the last load result, so one
    // does not overwrite the other in what a script sees.
    return NativeUserEnvGetResult(count, arguments, results, &GamePlayer::GetEnvironmentLastSaveResult);
}

int AINativeAPI::user_getEnvironmentLoadResult(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetResult(count, arguments, results, &GamePlayer::GetEnvironmentLastLoadResult);
}

int AINativeAPI::user_setEnvironmentName(int count, Record const *arguments, Record *results)
{
    // The name, title and description setters share one helper, so their results mean the same:
    // whether a local user was there to receive the text.
    return NativeUserEnvSetText(count, arguments, results, &GamePlayer::SetEnvironmentName);
}

int AINativeAPI::user_getEnvironmentName(int count, Record const *arguments, Record *results)
{
    // An empty text can be the stored name or the sign that there is no local user; the title and
    // description getters behave alike.
    return NativeUserEnvGetText(count, arguments, results, &GamePlayer::GetEnvironmentName);
}

int AINativeAPI::user_setEnvironmentTitle(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvSetText(count, arguments, results, &GamePlayer::SetEnvironmentTitle);
}

int AINativeAPI::user_getEnvironmentTitle(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetText(count, arguments, results, &GamePlayer::GetEnvironmentTitle);
}

int AINativeAPI::user_setEnvironmentDescription(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvSetText(count, arguments, results, &GamePlayer::SetEnvironmentDescription);
}

int AINativeAPI::user_getEnvironmentDescription(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvGetText(count, arguments, results, &GamePlayer::GetEnvironmentDescription);
}

int AINativeAPI::user_getEnvironmentVariableCount(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // Reports 0 without a local user, so a script that loops over the variable names by index
    // makes no passes.
    return NativeUserEnvNumber(results, user != nullptr ? float(user->GetEnvironmentVariableCount()) : 0.0f);
}

int AINativeAPI::user_getEnvironmentVariableNameAt(int count, Record const *arguments, Record *results)
{
    // Neither the user nor the index is tested here. ApplicationOps::GetEnvironmentVariableNameAt
    // has to settle a null user and an index past the end.
    return NativeUserEnvString(results, ApplicationOps::GetEnvironmentVariableNameAt(
                                            NativeUserEnvLocalUser(count, arguments), Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::user_setEnvironmentVariable(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    // Leaving here keeps a missing user from reaching the type check, so the warning text is not
    // passed on when there is nobody to set a variable for.
    if (user == nullptr)
        return NativeUserEnvBoolean(results, false);
    AIVariable value;
    // PlainValue says whether argument 2 is of a type an environment variable can take. If not,
    // the operation is still called, with null in place of the value, so that it can answer with
    // the warning. The value is a local passed by address, so the operation must copy it if it is
    // to last.
    bool const known = Args::PlainValue(count, arguments, 2, value);
    return NativeUserEnvBoolean(results, ApplicationOps::SetEnvironmentVariable(
                                             user, NativeUserEnvText(count, arguments, 1), known ? &value : nullptr,
                                             kNativeUserEnvironmentTypeWarning));
}

int AINativeAPI::user_getEnvironmentVariable(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    // Null here can mean no local user or no variable of that name.
    AIVariable const *variable =
        user != nullptr ? user->GetEnvironmentVariable(NativeUserEnvText(count, arguments, 1)) : nullptr;
    // PlainEnvironmentValue is called even with null and may also return null for a variable it
    // does not pass on. Each of these cases reaches the script as one nil.
    if (AIVariable const *plain = ApplicationOps::PlainEnvironmentValue(variable))
        Results::Value(results[0], *plain);
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::user_unsetEnvironmentVariable(int count, Record const *arguments, Record *results)
{
    GamePlayer *user = NativeUserEnvLocalUser(count, arguments);
    // The text of argument 1 goes to an operation that can remove more than one variable. Its
    // outcome is not reported: the result only says whether a local user was found.
    if (user != nullptr)
        ApplicationOps::RemoveEnvironmentVariables(user, NativeUserEnvText(count, arguments, 1));
    return NativeUserEnvBoolean(results, user != nullptr);
}

int AINativeAPI::user_saveEnvironmentVariable(int count, Record const *arguments, Record *results)
{
    // Saves what argument 1 names, through the same helper as the load below. A false result can
    // mean that there was no local user, in which case nothing was attempted.
    return NativeUserEnvOperation(count, arguments, results, &GamePlayer::SaveEnvironmentVariable);
}

int AINativeAPI::user_loadEnvironmentVariable(int count, Record const *arguments, Record *results)
{
    return NativeUserEnvOperation(count, arguments, results, &GamePlayer::LoadEnvironmentVariable);
}

int AINativeAPI::user_getEnvironmentVariableStatus(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // The variable's name is read only when there is a local user. Otherwise the status is 1, the
    // same fallback as for the whole environment's status.
    return NativeUserEnvNumber(
        results, float(user != nullptr ? user->GetEnvironmentVariableStatus(NativeUserEnvText(count, arguments, 1))
                                       : kNativeUserStatusNone));
}

// The environment's system user ID holds the 32 bits of the number as a
// single-precision float, so any number set reads back unchanged.
int AINativeAPI::user_setExtraNumber(int count, Record const *arguments, Record *)
{
    // The bits are copied, not converted: 1.0 is stored as 0x3F800000, that is 1065353216. An
    // ordinary conversion to an integer would turn 0.5 into 0 and is undefined for negative
    // numbers such as -2. user_getExtraNumber must keep using the reverse bit copy.
    if (GamePlayer *user = NativeUserEnvLocalUser(count, arguments))
        user->SetEnvironmentSystemUserID(std::bit_cast<uint32_t>(Args::Number(count, arguments, 1)));
    return 0;
}

int AINativeAPI::user_getExtraNumber(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeUserEnvLocalUser(count, arguments);
    // An ID that was not written by user_setExtraNumber is read by its bits too, so an ID of 1
    // appears as about 1.4e-45 and not as 1. An ID of 0 reads as 0, the same as having no local
    // user.
    return NativeUserEnvNumber(results,
                               user != nullptr ? std::bit_cast<float>(user->GetEnvironmentSystemUserID()) : 0.0f);
}

} // namespace Tovarin::EngineCore
