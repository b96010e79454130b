#include "scriptapi/lua/ScriptAPIEventArguments.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "kernel/MessageManager.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/ScriptAPILua.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

char const kEventUnsupportedHandle[] = "Unsupported handle argument type : only use object handles";
char const kEventUnsupportedArgument[] =
    "Unsupported argument : please contact support (because it should be)";

// What one Lua argument gives an event.
enum class EventArgumentKind : uint8_t
{
    eNoObject,
    eBoolean,
    eNumber,
    eString,
    eObject,
    eBadHandle,
    eUnsupported,
};

EventArgumentKind ClassifyEventArgument(lua_State *state, int index, Object const *&object)
{
    switch (ScriptAPILua::GetLuaArgumentKind(state, index)) {
    case kNativeArgumentNil:
        return EventArgumentKind::eNoObject;
    case kNativeArgumentBoolean:
        return EventArgumentKind::eBoolean;
    case kNativeArgumentNumber:
        return EventArgumentKind::eNumber;
    case kNativeArgumentString:
        return EventArgumentKind::eString;
    case kNativeArgumentHandle: {
        Handle const *handle = ScriptAPILua::ToHandle(state, index);
        if (handle == nullptr || handle->GetKind() != AIStack::eHandleObject)
            return EventArgumentKind::eBadHandle;
        object = static_cast<Object const *>(handle->GetObject());
        return EventArgumentKind::eObject;
    }
    default:
        return EventArgumentKind::eUnsupported;
    }
}

} // namespace

void ScriptAPIEventArguments::ReportSkipped(bool badHandle, Report const &report)
{
    char const *text = badHandle ? kEventUnsupportedHandle : kEventUnsupportedArgument;
    if (report.bError)
        Log::ErrorF(LogCategory::kScripting, "%s%s", report.pPrefix, text);
    else
        Log::WarningF(LogCategory::kScripting, "%s%s", report.pPrefix, text);
}

void ScriptAPIEventArguments::ReportTooMany(uint32_t capacity, Report const &report)
{
    Log::ErrorF(LogCategory::kScripting, "%sToo many arguments (max %u) : the others are ignored", report.pPrefix,
                capacity);
}

void ScriptAPIEventArguments::Push(lua_State *state, int first, MessageManager &manager, Report const &report)
{
    int const top = lua_gettop(state);
    for (int i = first; i <= top; ++i) {
        Object const *object = nullptr;
        EventArgumentKind const kind = ClassifyEventArgument(state, i, object);
        switch (kind) {
        case EventArgumentKind::eNoObject:
        case EventArgumentKind::eObject:
            manager.PushMessageArgument(object);
            break;
        case EventArgumentKind::eBoolean:
            manager.PushMessageArgument(ScriptAPILua::ToBoolean(state, i));
            break;
        case EventArgumentKind::eNumber:
            manager.PushMessageArgument(ScriptAPILua::ToNumber(state, i));
            break;
        case EventArgumentKind::eString:
            manager.PushMessageArgument(lua_tostring(state, i));
            break;
        default:
            ReportSkipped(kind == EventArgumentKind::eBadHandle, report);
            break;
        }
    }
}

void ScriptAPIEventArguments::PushSource(MessageManager &manager, void *source)
{
    auto const *arguments = static_cast<Source const *>(source);
    Push(arguments->pState, arguments->iFirst, manager, arguments->oReport);
}

uint32_t ScriptAPIEventArguments::Convert(lua_State *state, int first, AIVariable *out, uint32_t capacity,
                                          Report const &report)
{
    int const top = lua_gettop(state);
    uint32_t count = 0;
    for (int i = first; i <= top; ++i) {
        Object const *object = nullptr;
        EventArgumentKind const kind = ClassifyEventArgument(state, i, object);
        if (kind == EventArgumentKind::eBadHandle || kind == EventArgumentKind::eUnsupported) {
            ReportSkipped(kind == EventArgumentKind::eBadHandle, report);
            continue;
        }
        if (count == capacity) {
            ReportTooMany(capacity, report);
            break;
        }
        AIVariable &value = out[count++];
        switch (kind) {
        case EventArgumentKind::eBoolean:
            value.SetBooleanValue(ScriptAPILua::ToBoolean(state, i));
            break;
        case EventArgumentKind::eNumber:
            value.SetNumberValue(ScriptAPILua::ToNumber(state, i));
            break;
        case EventArgumentKind::eString:
            value.SetStringValue(String(lua_tostring(state, i)));
            break;
        default:
            value.SetObjectValue(object);
            break;
        }
    }
    return count;
}

} // namespace Tovarin::EngineCore
