#include "scriptapi/lua/AIScriptAPI_AI.h"

#include "kernel/MessageManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// Arguments and results of a native plug-in function: 32 each, after the
// function's index.
constexpr int kNativeValueCount = 32;
constexpr int kMaxLuaArguments = kNativeValueCount + 1;

// Every entry of this package carries the flag and no documentation texts.
constexpr uint32_t kAIEntryFlag = 1;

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
    void const *pTarget = nullptr;
    MessageManager::AIMessageType eKind = MessageManager::eAIMessageTypeObjectHandler;
    char const *pModel = "";
};

bool FindMessageTarget(AIInstance const &instance, bool handler, MessageTarget &out)
{
    uint8_t kind =
        handler ? MessageManager::eAIMessageTypeObjectHandler : MessageManager::eAIMessageTypeObjectState;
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
    if (instance == nullptr || manager == nullptr || !FindMessageTarget(*instance, handler, target))
        return 0;
    int const nameIndex = posted ? 2 : 1;
    char const *name = ScriptAPILua::ToString(state, nameIndex);
    if (name == nullptr)
        return 0;
    manager->PushMessageArgument(name);
    if (handler)
        ScriptAPILua::PushMessageArguments(state, nameIndex + 1, *manager);
    if (posted)
        manager->PostAIMessage(target.pTarget, target.pModel, target.eKind, ScriptAPILua::ToNumber(state, 1));
    else
        manager->SendAIMessage(target.pTarget, target.pModel, target.eKind);
    return 0;
}

void ToNativeValue(lua_State *state, int index, KVRX::AIVariable &out)
{
    switch (ScriptAPILua::GetLuaArgumentKind(state, index)) {
    case kNativeArgumentBoolean:
        out.SetBooleanValue(ScriptAPILua::ToBoolean(state, index));
        break;
    case kNativeArgumentNumber:
        out.SetNumberValue(ScriptAPILua::ToNumber(state, index));
        break;
    case kNativeArgumentString:
        // The plug-in reads Lua's own text, valid for the call.
        out.SetStringValue(lua_tostring(state, index));
        break;
    case kNativeArgumentHandle:
        // The plug-in resolves the handle number itself.
        out.SetHandleValue(lua_touserdata(state, index));
        break;
    default:
        out.SetNil();
        break;
    }
}

// Pushes one result; false for a type no script value has, which ends the
// results.
bool PushNativeValue(lua_State *state, KVRX::AIVariable const &value)
{
    switch (value.GetType()) {
    case KVRX::AIVariable::eTypeNil:
        lua_pushnil(state);
        return true;
    case KVRX::AIVariable::eTypeNumber:
        ScriptAPILua::PushNumber(state, value.GetNumberValue());
        return true;
    case KVRX::AIVariable::eTypeString:
        if (char const *text = value.GetStringValue())
            lua_pushstring(state, text);
        else
            lua_pushnil(state);
        return true;
    case KVRX::AIVariable::eTypeBoolean:
        ScriptAPILua::PushBoolean(state, value.GetBooleanValue());
        return true;
    case KVRX::AIVariable::eTypeHandle:
        lua_pushlightuserdata(state, value.GetHandleValue());
        return true;
    default:
        return false;
    }
}

int CallNativeCallback(KVRX::AIFunction const &function, int count, KVRX::AIVariable const *arguments,
                       KVRX::AIVariable *results)
{
    // An exception must not cross the Lua interpreter's frames.
    try {
        return function.pCallback(count, arguments, results);
    } catch (...) {
        return 0;
    }
}

} // namespace

ScriptAPIPackage &AIScriptAPI_AI::GetPackage()
{
    static ScriptAPIPackage package("ai", "", aAIFunctions);
    return package;
}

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
    ScriptAPILua::PushVariable(state, *variable);
    return 1;
}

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

int AIScriptAPI_AI::changeState(lua_State *state) { return SendToRunningInstance(state, false, false); }

int AIScriptAPI_AI::postStateChange(lua_State *state) { return SendToRunningInstance(state, false, true); }

int AIScriptAPI_AI::sendEvent(lua_State *state) { return SendToRunningInstance(state, true, false); }

int AIScriptAPI_AI::postEvent(lua_State *state) { return SendToRunningInstance(state, true, true); }

int AIScriptAPI_AI::callNativePluginFunction(lua_State *state)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack == nullptr)
        return 0;
    KVRX::AIFunction const *function = stack->GetNativePluginFunction(ScriptAPILua::ToInteger(state, 1));
    if (function == nullptr || function->pCallback == nullptr)
        return 0;
    KVRX::AIVariable arguments[kNativeValueCount];
    KVRX::AIVariable results[kNativeValueCount];
    int luaArguments = lua_gettop(state);
    if (luaArguments > kMaxLuaArguments)
        luaArguments = kMaxLuaArguments;
    for (int i = 2; i <= luaArguments; ++i)
        ToNativeValue(state, i, arguments[i - 2]);
    int count = CallNativeCallback(*function, luaArguments > 0 ? luaArguments - 1 : 0, arguments, results);
    if (count < 0)
        count = 0;
    if (count > kNativeValueCount)
        count = kNativeValueCount;
    if (!lua_checkstack(state, count))
        return 0;
    int pushed = 0;
    while (pushed < count && PushNativeValue(state, results[pushed]))
        ++pushed;
    return pushed;
}

} // namespace Tovarin::EngineCore
