// The native user package, identity, events and AI models: a user's ID and
// scene, events posted to or run at once in its AI models, and those models,
// their variables and states. Each callback reads its records, calls the
// UserOps operation the Lua face calls too, and writes its results. A user
// is named only by a user handle; most callbacks serve local users only.
// user.sendEvent is server.sendEvent's callback (AINativeAPI_Server.cpp).

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "kernel/GamePlayer.h"
#include "script/AIInstance.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/ops/ObjectOps.h"
#include "scriptapi/ops/UserOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Passed both to the check that allows an immediate event and to the conversion of its arguments,
// so the two share one prefix.
char const kNativeUserImmediatePrefix[] = "user.sendEventImmediate ( ) : ";

// Argument 0 as a user of the current game, local or remote.
GamePlayer *NativeAnyUser(int count, Record const *arguments)
{
    return UserOps::FindUser(Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
}

// Argument 0 as a local user of the current game.
GamePlayer *NativeLocalUser(int count, Record const *arguments)
{
    return UserOps::FindLocalUser(Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
}

// The local user's instance of the model named by argument 1.
AIInstance *NativeUserInstance(int count, Record const *arguments)
{
    // The user is handed on without a test, so UserOps::FindAIInstance has to accept null. Null
    // comes back to the callers both for a missing user and for a missing model.
    return UserOps::FindAIInstance(NativeLocalUser(count, arguments), Args::String(count, arguments, 1));
}

// The variable named by argument 2 of that instance.
AIVariable *NativeUserVariable(int count, Record const *arguments)
{
    // The lookup runs from user to model to variable and gives null as soon as a step finds
    // nothing. The pointer refers to the instance's own variable, which is how user_setAIVariable
    // can write through it.
    AIInstance *instance = NativeUserInstance(count, arguments);
    return instance != nullptr ? instance->GetVariable(Args::String(count, arguments, 2)) : nullptr;
}

// Returns the result count, so that a callback can write its single result and return in one
// statement; NativeUserText does the same for text.
int NativeUserBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

int NativeUserText(Record *results, char const *text)
{
    Results::String(results[0], text);
    return 1;
}

} // namespace

int AINativeAPI::user_getSceneName(int count, Record const *arguments, Record *results)
{
    // The buffer belongs to a temporary String that lives until the end of this full expression.
    // The text must therefore be written inside the call and the pointer not kept beyond it.
    return NativeUserText(results, UserOps::GetSceneName(NativeAnyUser(count, arguments)).GetBuffer());
}

int AINativeAPI::user_isLocal(int count, Record const *arguments, Record *results)
{
    // False covers a remote user as well as a handle that names no user.
    return NativeUserBoolean(results, NativeLocalUser(count, arguments) != nullptr);
}

int AINativeAPI::user_getID(int count, Record const *arguments, Record *results)
{
    GamePlayer const *user = NativeAnyUser(count, arguments);
    // 0 stands for no user. The ID becomes a single-precision float, which holds whole numbers
    // exactly only up to 16777216.
    Results::Number(results[0], user != nullptr ? float(user->GetID()) : 0.0f);
    return 1;
}

int AINativeAPI::user_postEvent(int count, Record const *arguments, Record *)
{
    // Remote users are accepted here, unlike in user_sendEventImmediate, which needs a local one.
    GamePlayer const *user = NativeAnyUser(count, arguments);
    if (user == nullptr)
        return 0;
    // Argument 1 is a number, 2 the model and 3 the event, so the event's own arguments start at
    // record 4: with count 6 they are records 4 and 5. The source lives on this stack frame and is
    // passed by address, so PushRecords must have read it before PostEvent returns.
    ScriptAPIEventArguments::RecordSource tail{arguments, count, 4, {"", false}};
    UserOps::PostEvent(user, Args::String(count, arguments, 2), Args::String(count, arguments, 3),
                       Args::Number(count, arguments, 1), ScriptAPIEventArguments::PushRecords, &tail);
    return 0;
}

int AINativeAPI::user_sendEventImmediate(int count, Record const *arguments, Record *)
{
    GamePlayer const *user = NativeLocalUser(count, arguments);
    // The permission check runs only once a local user is found, and both tests come before any
    // argument is converted.
    if (user == nullptr || !ObjectOps::CanSendEventImmediate(kNativeUserImmediatePrefix))
        return 0;
    char const *model = Args::String(count, arguments, 1);
    char const *event = Args::String(count, arguments, 2);
    // The fixed array caps how many event arguments can be passed on; its size is also given to
    // ConvertRecords as the limit. The values are destroyed on return, so the event must be done
    // with them by then.
    AIVariable values[ObjectOps::kMaxImmediateEventArguments];
    // Event arguments start at record 3 here, one earlier than in user_postEvent, because there is
    // no number before the model. The returned count, not count - 3, says how many entries of the
    // array are filled.
    uint32_t const filled = ScriptAPIEventArguments::ConvertRecords(
        arguments, count, 3, values, ObjectOps::kMaxImmediateEventArguments, {kNativeUserImmediatePrefix, true});
    UserOps::SendEventImmediate(user, model, event, filled, values);
    return 0;
}

int AINativeAPI::user_getAIModelCount(int count, Record const *arguments, Record *results)
{
    // A null user is passed on as it is, so UserOps::GetAIModelCount decides what a remote or
    // missing user reports.
    Results::Number(results[0], float(UserOps::GetAIModelCount(NativeLocalUser(count, arguments))));
    return 1;
}

int AINativeAPI::user_getAIModelNameAt(int count, Record const *arguments, Record *results)
{
    // Null means there is no name to give, and the script then receives an empty text, not nil.
    String const *name =
        UserOps::GetAIModelNameAt(NativeLocalUser(count, arguments), Args::Unsigned(count, arguments, 1));
    return NativeUserText(results, name != nullptr ? name->GetBuffer() : "");
}

int AINativeAPI::user_hasAIModel(int count, Record const *arguments, Record *results)
{
    // Having the model means that an instance of it is found on the local user, by the same lookup
    // the variable and state callbacks use.
    return NativeUserBoolean(results, NativeUserInstance(count, arguments) != nullptr);
}

int AINativeAPI::user_hasAIEventHandler(int count, Record const *arguments, Record *results)
{
    return NativeUserBoolean(results, UserOps::HasAIEventHandler(NativeLocalUser(count, arguments),
                                                                 Args::String(count, arguments, 1),
                                                                 Args::String(count, arguments, 2)));
}

int AINativeAPI::user_getAIVariable(int count, Record const *arguments, Record *results)
{
    // Nil is given when the user, the model or the variable is missing, so a script cannot tell
    // these cases apart from the result.
    if (AIVariable const *variable = NativeUserVariable(count, arguments))
        Results::Value(results[0], *variable);
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::user_setAIVariable(int count, Record const *arguments, Record *results)
{
    AIVariable *variable = NativeUserVariable(count, arguments);
    // The new value is argument 3 and is written straight into the instance's variable. False
    // means either that the variable was not found or that AssignVariable refused the value.
    return NativeUserBoolean(results, variable != nullptr && Args::AssignVariable(count, arguments, 3, *variable));
}

int AINativeAPI::user_getAIState(int count, Record const *arguments, Record *results)
{
    AIInstance const *instance = NativeUserInstance(count, arguments);
    // An empty name is given when there is no local user or no such model.
    return NativeUserText(results, instance != nullptr ? instance->GetCurrentStateName() : "");
}

int AINativeAPI::user_addAIModel(int count, Record const *arguments, Record *results)
{
    return NativeUserBoolean(
        results, UserOps::AddAIModel(NativeLocalUser(count, arguments), Args::String(count, arguments, 1)));
}

int AINativeAPI::user_removeAIModel(int count, Record const *arguments, Record *)
{
    // Nothing is reported back, whether or not the user and the model exist; user_addAIModel does
    // report its outcome.
    UserOps::RemoveAIModel(NativeLocalUser(count, arguments), Args::String(count, arguments, 1));
    return 0;
}

int AINativeAPI::user_enableAIModel(int count, Record const *arguments, Record *)
{
    UserOps::EnableAIModel(NativeLocalUser(count, arguments), Args::String(count, arguments, 1),
                           Args::Boolean(count, arguments, 2));
    return 0;
}

} // namespace Tovarin::EngineCore
