#include "scriptapi/lua/AIScriptAPI_AI.h"

#include "kernel/MessageManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

constexpr int kMaxNativeArguments = 32;

ScriptAPIFunction const aAIFunctions[] = {
    {"setget", AIScriptAPI_AI::setget, "vValue", "sVariable, vValue", "Reads, or sets then reads, a variable",
     0},
    {"setBaseVariable", AIScriptAPI_AI::setget, "vValue", "sVariable, vValue", "Sets a variable", 0},
    {"getLinkedObject", AIScriptAPI_AI::getLinkedObject, "hObject", "", "The object running the model", 0},
    {"getLinkedUser", AIScriptAPI_AI::getLinkedUser, "hUser", "", "The user running the model", 0},
    {"changeState", AIScriptAPI_AI::changeState, "", "sState", "Changes the state", 0},
    {"sendStateChange", AIScriptAPI_AI::sendStateChange, "", "sState", "Changes the state", 0},
    {"postStateChange", AIScriptAPI_AI::postStateChange, "", "nDelay, sState", "Changes the state later", 0},
    {"sendEvent", AIScriptAPI_AI::sendEvent, "", "sHandler, ...", "Calls a handler", 0},
    {"postEvent", AIScriptAPI_AI::postEvent, "", "nDelay, sHandler, ...", "Calls a handler later", 0},
    {"callNativePluginFunction", AIScriptAPI_AI::callNativePluginFunction, "...", "nIndex, ...",
     "Calls a native plug-in function", 0},
};

AIStack *GetStack() { return AIStack::GetCurrentGameAIStack(); }

// Pushes the Lua values from `first` to the top as message arguments.
void PushMessageArguments(lua_State *state, int first, MessageManager &manager, AIStack &stack)
{
    int const top = lua_gettop(state);
    for (int i = first; i <= top; ++i) {
        switch (lua_type(state, i)) {
        case LUA_TBOOLEAN:
            manager.PushMessageArgument(lua_toboolean(state, i) != 0);
            break;
        case LUA_TNUMBER:
            manager.PushMessageArgument(float(lua_tonumber(state, i)));
            break;
        case LUA_TSTRING:
            manager.PushMessageArgument(lua_tostring(state, i));
            break;
        case LUA_TLIGHTUSERDATA: {
            Handle const *handle = stack.GetHandleValue(state, i);
            if (handle != nullptr && handle->GetKind() == AIStack::eHandleObject)
                manager.PushMessageArgument(static_cast<Object const *>(handle->GetObject()));
            else
                manager.PushMessageArgument();
            break;
        }
        default:
            manager.PushMessageArgument();
            break;
        }
    }
}

// Sends or posts a message to the running instance's own model, on its owner
// object or user. `nameIndex` is the stack index of the handler or state
// name; a posted message has its delay just before it.
int SendToRunningInstance(lua_State *state, bool handler, bool posted)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    MessageManager *manager = MessageManager::GetCurrentGameMessageManager();
    AIStack *stack = GetStack();
    if (instance == nullptr || instance->GetModel() == nullptr || manager == nullptr || stack == nullptr)
        return 0;
    int const nameIndex = posted ? 2 : 1;
    if (!lua_isstring(state, nameIndex))
        return 0;
    // An instance that belongs to neither an object nor a user has no one
    // to address.
    if (instance->GetObjectA() == nullptr && instance->GetPlayer() == nullptr)
        return 0;
    bool const onObject = instance->GetObjectA() != nullptr;
    void const *target = onObject ? static_cast<void const *>(instance->GetObjectA())
                                  : static_cast<void const *>(instance->GetPlayer());
    uint8_t kind =
        handler ? MessageManager::eAIMessageTypeObjectHandler : MessageManager::eAIMessageTypeObjectState;
    if (!onObject)
        kind |= MessageManager::kUserTargetBit;
    manager->PushMessageArgument(lua_tostring(state, nameIndex));
    if (handler)
        PushMessageArguments(state, nameIndex + 1, *manager, *stack);
    char const *model = instance->GetModel()->GetName().GetBuffer();
    auto const type = MessageManager::AIMessageType(kind);
    if (posted)
        manager->PostAIMessage(target, model, type, float(lua_tonumber(state, 1)));
    else
        manager->SendAIMessage(target, model, type);
    return 0;
}

void ToNativeValue(lua_State *state, int index, AIStack &stack, KVRX::AIVariable &out)
{
    switch (lua_type(state, index)) {
    case LUA_TNUMBER:
        out.SetNumberValue(float(lua_tonumber(state, index)));
        break;
    case LUA_TSTRING:
        out.SetStringValue(lua_tostring(state, index));
        break;
    case LUA_TBOOLEAN:
        out.SetBooleanValue(lua_toboolean(state, index) != 0);
        break;
    case LUA_TLIGHTUSERDATA:
        out.SetHandleValue(stack.GetHandleValue(state, index) != nullptr ? lua_touserdata(state, index)
                                                                         : nullptr);
        break;
    default:
        out.SetNil();
        break;
    }
}

void PushNativeValue(lua_State *state, KVRX::AIVariable const &value)
{
    switch (value.GetType()) {
    case KVRX::AIVariable::eTypeNumber:
        lua_pushnumber(state, value.GetNumberValue());
        break;
    case KVRX::AIVariable::eTypeString:
        lua_pushstring(state, value.GetStringValue() != nullptr ? value.GetStringValue() : "");
        break;
    case KVRX::AIVariable::eTypeBoolean:
        lua_pushboolean(state, value.GetBooleanValue());
        break;
    case KVRX::AIVariable::eTypeHandle:
        lua_pushlightuserdata(state, value.GetHandleValue());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

} // namespace

ScriptAPIPackage &AIScriptAPI_AI::GetPackage()
{
    static ScriptAPIPackage package("ai", "Access to the running AI model instance", aAIFunctions);
    return package;
}

int AIScriptAPI_AI::setget(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    AIStack *stack = GetStack();
    if (instance == nullptr || stack == nullptr || !lua_isstring(state, 1))
        return 0;
    AIVariable *variable = instance->GetVariable(String(lua_tostring(state, 1)));
    if (variable == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    if (!lua_isnoneornil(state, 2))
        stack->AssignValue(state, 2, *variable);
    stack->PushValue(state, *variable);
    return 1;
}

int AIScriptAPI_AI::getLinkedObject(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    AIStack *stack = GetStack();
    if (instance == nullptr || stack == nullptr || instance->GetObjectA() == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    uint32_t const handle =
        stack->CreateTemporaryHandle(AIStack::eHandleObject, instance->GetObjectA(), false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

int AIScriptAPI_AI::getLinkedUser(lua_State *state)
{
    AIInstance *instance = AIInstance::GetRunningInstance();
    AIStack *stack = GetStack();
    if (instance == nullptr || stack == nullptr || instance->GetPlayer() == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    uint32_t const handle = stack->CreateTemporaryHandle(AIStack::eHandleUser, instance->GetPlayer(), false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

int AIScriptAPI_AI::changeState(lua_State *state) { return SendToRunningInstance(state, false, false); }

int AIScriptAPI_AI::sendStateChange(lua_State *state) { return SendToRunningInstance(state, false, false); }

int AIScriptAPI_AI::postStateChange(lua_State *state) { return SendToRunningInstance(state, false, true); }

int AIScriptAPI_AI::sendEvent(lua_State *state) { return SendToRunningInstance(state, true, false); }

int AIScriptAPI_AI::postEvent(lua_State *state) { return SendToRunningInstance(state, true, true); }

int AIScriptAPI_AI::callNativePluginFunction(lua_State *state)
{
    AIStack *stack = GetStack();
    if (stack == nullptr || !lua_isnumber(state, 1))
        return 0;
    KVRX::AIFunction const *function = stack->GetNativePluginFunction(uint32_t(lua_tonumber(state, 1)));
    if (function == nullptr || function->pCallback == nullptr)
        return 0;
    KVRX::AIVariable arguments[kMaxNativeArguments];
    KVRX::AIVariable results[kMaxNativeArguments];
    int argc = lua_gettop(state) - 1;
    if (argc > kMaxNativeArguments)
        argc = kMaxNativeArguments;
    for (int i = 0; i < argc; ++i)
        ToNativeValue(state, i + 2, *stack, arguments[i]);
    int count = function->pCallback(argc, arguments, results);
    if (count < 0)
        count = 0;
    if (count > kMaxNativeArguments)
        count = kMaxNativeArguments;
    if (!lua_checkstack(state, count))
        return 0;
    for (int i = 0; i < count; ++i)
        PushNativeValue(state, results[i]);
    return count;
}

} // namespace Tovarin::EngineCore
