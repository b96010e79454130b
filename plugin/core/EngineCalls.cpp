/*
 * Wraps calls to the engine's function table so that callers pass a member and arguments and get
 * one variable back. The CallEngine overload taking an array does the work, and the other
 * functions that reach the engine go through it. Event sending is layered on top: the all-models
 * function looks up each name and passes it to the single-model one, which checks for a handler
 * first.
 */
#include "plugin/core/EngineCalls.h"

#include "plugin/core/Log.h"

#include <vector>

namespace {

// Engine functions write at most this many results for the calls the
// plug-in makes; the rest of the array is room to spare.
constexpr int kEngineResultCapacity = 16;
// user.sendEventImmediate takes the user, the model, the event and at most
// this many values.
constexpr int kMaxEventValues = 11;

} // namespace

KVRX::AIVariable CallEngine(EngineMember member, int count, KVRX::AIVariable const *arguments)
{
    KVRX::AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
    // Both the table and the chosen entry may be null; either way the caller gets nil, the same as
    // from a function that wrote no result.
    if (api == nullptr || api->*member == nullptr)
        return KVRX::AIVariable();
    KVRX::AIVariable results[kEngineResultCapacity];
    int const written = (api->*member)(count, arguments, results);
    // The first slot is used only when the engine reports at least one result; further results are
    // dropped.
    return written > 0 ? results[0] : KVRX::AIVariable();
}

KVRX::AIVariable CallEngine(EngineMember member, std::initializer_list<KVRX::AIVariable> arguments)
{
    // The list's array lives until the caller's full expression ends, so the pointer stays good
    // during the engine call but must not be kept after it.
    return CallEngine(member, static_cast<int>(arguments.size()), arguments.begin());
}

KVRX::AIVariable GetCurrentUserVariable()
{
    return CallEngine(&KVRX::AIEngineAPI::application_getCurrentUser, {});
}

void SendEventImmediateToModel(int count, KVRX::AIVariable const *values, KVRX::AIVariable const &user,
                               KVRX::AIVariable const &model, KVRX::AIVariable const &event)
{
    // The handler is looked up before the count is checked, so a model without one is skipped
    // quietly, even for an event with too many values.
    KVRX::AIVariable const hasHandler =
        CallEngine(&KVRX::AIEngineAPI::user_hasAIEventHandler, {user, model, event});
    if (!hasHandler.GetBooleanValue())
        return;
    if (count > kMaxEventValues) {
        LogWarning("SendEventImmediateToModel: too many parameters (%d); ignoring event", count);
        return;
    }
    // User, model and event come first, then the values, so the longest list is 3 + 11 = 14
    // arguments.
    std::vector<KVRX::AIVariable> arguments{user, model, event};
    for (int i = 0; i < count; ++i)
        arguments.push_back(values[i]);
    CallEngine(&KVRX::AIEngineAPI::user_sendEventImmediate, static_cast<int>(arguments.size()),
               arguments.data());
}

void SendEventImmediateToAllModels(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &user,
                                   KVRX::AIVariable const &event)
{
    // The model count is taken once, before the first event is sent; a nil count is meant to read
    // as 0 and send nothing.
    int const models = static_cast<int>(CallEngine(&KVRX::AIEngineAPI::user_getAIModelCount, {user}));
    for (int i = 0; i < models; ++i) {
        KVRX::AIVariable const name =
            CallEngine(&KVRX::AIEngineAPI::user_getAIModelNameAt, {user, KVRX::AIVariable(i)});
        // The single-model function takes the count before the values, the reverse of this
        // function's own order.
        SendEventImmediateToModel(count, values, user, name, event);
    }
}

KVRX::AIVariable CopyStringToPool(char const *text)
{
    // A null result means that no copy was made, and it becomes nil rather than a string variable
    // with a null text.
    char const *copy = KVRX::AIVariable::GetStringPoolBufferAndCopy(text);
    return copy != nullptr ? KVRX::AIVariable(copy) : KVRX::AIVariable();
}

std::string IntToString(int n) { return std::to_string(n); }
