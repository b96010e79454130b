/*
 * Gives a model's Lua code access to the AI instance that is running it: its variables, its owner,
 * messages to its own model and native plug-in calls. Scripts never name the instance; the
 * functions look up the running one at call time, except the plug-in call, which goes through the
 * current game's AIStack. The four message functions are thin wrappers that pick two flags for
 * SendToRunningInstance. That function settles the target before it queues anything in the message
 * manager, then sends or posts.
 */
#include "scriptapi/lua/AIScriptAPI_AI.h"

#include "kernel/MessageManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPINativeCall.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// Every entry of this package carries the flag and no documentation texts.
constexpr uint32_t kAIEntryFlag = 1;

// Two names may share one function: setBaseVariable runs setget, and sendStateChange runs
// changeState, so a change to either function shows under both names.
ScriptAPIFunction const aAIFunctions[] = {
    {"setget", AIScriptAPI_AI::setget, "", "", "", kAIEntryFlag},
    {"setBaseVariable", AIScriptAPI_AI::setget, "", "", "", kAIEntryFlag},
    {"getLinkedObject", AIScriptAPI_AI::getLinkedObject, "", "", "", kAIEntryFlag},
    {"getLinkedUser", AIScriptAPI_AI::getLinkedUser, "", "", "", kAIEntryFlag},
    {"changeState", AIScriptAPI_AI::changeState, "", "", "", kAIEntryFlag},
    {"sendStateChange", AIScriptAPI_AI::changeState, "", "", "", kAIEntryFlag},
    {"postStateChange", AIScriptAPI_AI::postStateChange, "", "", "", kAIEntryFlag},
    {"sendEvent", AIScriptAPI_AI::sendEvent, "", "", "", kAIEntryFlag},
    {"postEvent", AIScriptAPI_AI::postEvent, "", "", "", kAIEntryFlag},
    {"callNativePluginFunction", AIScriptAPI_AI::callNativePluginFunction, "", "", "", kAIEntryFlag},
};

// Where a message to the running instance's own model goes: its owner
// object, else its owner user (the message kind then carries the user bit).
struct MessageTarget
{
    // Untyped because it holds either an object or a user; the user bit in eKind is what tells the
    // two apart.
    void const *pTarget = nullptr;
    MessageManager::AIMessageType eKind = MessageManager::eAIMessageTypeObjectHandler;
    // Borrowed from the model's name buffer, not copied, so it is valid only while that name stays
    // unchanged.
    char const *pModel = "";
};

// Fills `out` only on success; on false it keeps its defaults, with a null pTarget, and the caller
// must not send it.
bool FindMessageTarget(AIInstance const &instance, bool handler, MessageTarget &out)
{
    // Kept as a plain byte so that the user bit can be added below; it becomes an AIMessageType
    // again once complete.
    uint8_t kind =
        handler ? MessageManager::eAIMessageTypeObjectHandler : MessageManager::eAIMessageTypeObjectState;
    // The object wins when an instance has both owners; the user is tried only without one.
    if (instance.GetObjectA() != nullptr) {
        out.pTarget = instance.GetObjectA();
    } else if (instance.GetPlayer() != nullptr) {
        out.pTarget = instance.GetPlayer();
        kind |= MessageManager::kUserTargetBit;
    } else {
        // Nobody to address: nothing may be queued either, or the arguments
        // would ride along with the next message.
        return false;
    }
    out.eKind = MessageManager::AIMessageType(kind);
    out.pModel = instance.GetModel() != nullptr ? instance.GetModel()->GetName().GetBuffer() : "";
    return true;
}

// Queues the name at `nameIndex` (and, for a handler, the arguments after
// it) and sends or posts the message; a posted message has its delay at
// argument 1.
int SendToRunningInstance(lua_State *state, bool handler, bool posted)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    MessageTarget target;
    // FindMessageTarget comes last because it needs a non-null instance. Leaving here keeps the
    // manager's argument queue untouched.
    if (instance == nullptr || manager == nullptr || !FindMessageTarget(*instance, handler, target))
        return 0;
    // Example: postEvent(2, "onHit", 5) has its name at index 2, so "onHit" is queued first, then
    // 5 from index 3, and the message is posted with delay 2. sendEvent("onHit", 5) has its name
    // at 1 and its arguments from 2.
    int const nameIndex = posted ? 2 : 1;
    char const *name = ScriptAPILua::ToString(state, nameIndex);
    if (name == nullptr)
        return 0;
    manager->PushMessageArgument(name);
    // State messages carry the name alone; further Lua arguments to changeState or postStateChange
    // are ignored.
    if (handler)
        ScriptAPILua::PushMessageArguments(state, nameIndex + 1, *manager);
    if (posted)
        manager->PostAIMessage(target.pTarget, target.pModel, target.eKind, ScriptAPILua::ToNumber(state, 1));
    else
        manager->SendAIMessage(target.pTarget, target.pModel, target.eKind);
    return 0;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_AI::GetPackage()
{
    static ScriptAPIPackage package("ai", "", aAIFunctions);
    return package;
}

// Reads with one argument, writes and then reads with two. With no running instance, no usable
// name or no variable of that name, the script gets nil and nothing is written.
int AIScriptAPI_AI::setget(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    char const *name = instance != nullptr ? ScriptAPILua::ToString(state, 1) : nullptr;
    AIVariable *variable = name != nullptr ? instance->GetVariable(name) : nullptr;
    if (variable == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    // Only the two-argument form writes: a third argument makes it a read.
    if (lua_gettop(state) == 2)
        ScriptAPILua::AssignVariable(state, 2, *variable);
    // Pushed after any assignment, so the two-argument form returns what the variable now holds,
    // not the raw argument.
    ScriptAPILua::PushVariable(state, *variable);
    return 1;
}

// Still returns one value with no running instance or no owner object: a handle pushed for a null
// target.
int AIScriptAPI_AI::getLinkedObject(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject,
                             instance != nullptr ? instance->GetObjectA() : nullptr);
    return 1;
}

int AIScriptAPI_AI::getLinkedUser(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    ScriptAPILua::PushHandle(state, AIStack::eHandleUser,
                             instance != nullptr ? instance->GetPlayer() : nullptr);
    return 1;
}

// The flags are handler, then posted: both false means a state change sent without a delay
// argument.
int AIScriptAPI_AI::changeState(lua_State *state) { return SendToRunningInstance(state, false, false); }

int AIScriptAPI_AI::postStateChange(lua_State *state) { return SendToRunningInstance(state, false, true); }

int AIScriptAPI_AI::sendEvent(lua_State *state) { return SendToRunningInstance(state, true, false); }

int AIScriptAPI_AI::postEvent(lua_State *state) { return SendToRunningInstance(state, true, true); }

int AIScriptAPI_AI::callNativePluginFunction(lua_State *state)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack == nullptr)
        return 0;
    // The script names the plug-in function by number, in argument 1; an unknown one ends the call
    // with no results.
    KVRX::AIFunction const *function = stack->GetNativePluginFunction(ScriptAPILua::ToInteger(state, 1));
    if (function == nullptr)
        return 0;
    // The return value goes straight to Lua as the count of results, so it must match what the
    // call left on the stack.
    return ScriptAPINativeCall::Call(state, *function, false);
}

} // namespace Tovarin::EngineCore
