/*
 * Lets scripts read the status and name of a session, whose handle carries a numeric key that
 * SessionOps resolves.
 */
#include "scriptapi/lua/AIScriptAPI_Session.h"

#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SessionOps.h"

#include <cstdint>
#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aSessionFunctions[] = {
    {"getStatus", AIScriptAPI_Session::getStatus, "nStatus", "hSession", "", 0},
    {"getName", AIScriptAPI_Session::getName, "sName", "hSession", "", 0},
};

// getStatus pushes its status as a plain number, for scripts to compare with these.
ScriptAPIConstant const aSessionConstants[] = {
    {"kStatusConnected", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kStatusPending", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kStatusNone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
};

// The session key of argument 1: a missing handle, or one of another kind,
// reads as key 0.
uint32_t SessionKeyArgument(lua_State *state)
{
    // The pointer's value is itself the key and is not dereferenced; uintptr_t makes the narrowing
    // to 32 bits legal.
    return uint32_t(uintptr_t(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleSessionInfos)));
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Session::GetPackage()
{
    static ScriptAPIPackage package("session", "", aSessionFunctions, aSessionConstants);
    return package;
}

int AIScriptAPI_Session::getStatus(lua_State *state)
{
    // No test for key 0 is made here; the status for it is whatever SessionOps answers.
    ScriptAPILua::PushUnsigned(state, uint32_t(SessionOps::GetStatus(SessionKeyArgument(state))));
    return 1;
}

int AIScriptAPI_Session::getName(lua_State *state)
{
    // Null when the key does not lead to the current session; the script then gets an empty
    // string, not nil.
    Kernel::SessionInfos const *session = SessionOps::GetCurrentSession(SessionKeyArgument(state));
    ScriptAPILua::PushString(state, session != nullptr ? session->sName : String());
    return 1;
}

} // namespace Tovarin::EngineCore
