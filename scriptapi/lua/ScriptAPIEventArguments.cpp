/*
 * Reads event arguments from one of two sources, the Lua stack or a plug-in's record array, and
 * hands them to one of two receivers, a MessageManager or an array of AIVariable values. A reader
 * function for each source turns an argument into a neutral EventArgument, so the receiving loops
 * and the log lines need not know where it came from. The public methods pair a reader with a loop
 * and work out the last index, which is inclusive: the Lua stack top, or the record count minus
 * one. Nothing is kept between calls.
 */
#include "scriptapi/lua/ScriptAPIEventArguments.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "kernel/MessageManager.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/lua/ScriptAPILua.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

char const kEventUnsupportedHandle[] = "Unsupported handle argument type : only use object handles";
char const kEventUnsupportedArgument[] =
    "Unsupported argument : please contact support (because it should be)";

// What one argument gives an event.
enum class EventArgumentKind : uint8_t
{
    // Nil, which shares the eObject case when pushed, with pObject left null.
    eNoObject,
    eBoolean,
    eNumber,
    eString,
    eObject,
    // This kind and the next carry no value: they are the two that get a log line instead of a
    // place in the event.
    eBadHandle,
    eUnsupported,
};

// Only the member that eKind selects is filled; the others keep their defaults. pText is borrowed
// from the Lua string or the record, so it has to be used before the source changes.
struct EventArgument
{
    // Starting as unsupported lets the readers leave their default case empty.
    EventArgumentKind eKind = EventArgumentKind::eUnsupported;
    bool bBoolean = false;
    float fNumber = 0.0f;
    char const *pText = "";
    Object const *pObject = nullptr;
};

// An object handle's target, or a bad handle.
void ClassifyEventHandle(Handle const *handle, EventArgument &argument)
{
    // The kind is tested before the cast below, which checks nothing itself: a table's handle
    // would otherwise be taken for an object.
    if (handle == nullptr || handle->GetKind() != AIStack::eHandleObject) {
        argument.eKind = EventArgumentKind::eBadHandle;
        return;
    }
    argument.eKind = EventArgumentKind::eObject;
    argument.pObject = static_cast<Object const *>(handle->GetObject());
}

// Here the source is the lua_State and the index a stack position, counted from 1. The const_cast
// is needed because both readers share one signature.
EventArgument ReadLuaEventArgument(void const *source, int index)
{
    lua_State *state = static_cast<lua_State *>(const_cast<void *>(source));
    EventArgument argument;
    switch (ScriptAPILua::GetLuaArgumentKind(state, index)) {
    case kNativeArgumentNil:
        argument.eKind = EventArgumentKind::eNoObject;
        break;
    case kNativeArgumentBoolean:
        argument.eKind = EventArgumentKind::eBoolean;
        argument.bBoolean = ScriptAPILua::ToBoolean(state, index);
        break;
    case kNativeArgumentNumber:
        argument.eKind = EventArgumentKind::eNumber;
        argument.fNumber = ScriptAPILua::ToNumber(state, index);
        break;
    case kNativeArgumentString:
        argument.eKind = EventArgumentKind::eString;
        // The slot is known to hold a real string here, so lua_tostring converts nothing and
        // leaves the stack as it was.
        argument.pText = lua_tostring(state, index);
        break;
    case kNativeArgumentHandle:
        ClassifyEventHandle(ScriptAPILua::ToHandle(state, index), argument);
        break;
    default:
        break;
    }
    return argument;
}

// Here the source is the first element of the record array and the index counts from 0.
EventArgument ReadNativeEventArgument(void const *source, int index)
{
    KVRX::AIVariable const &record = static_cast<KVRX::AIVariable const *>(source)[index];
    EventArgument argument;
    switch (GetNativeArgumentKind(&record, 1)) {
    case kNativeArgumentNil:
        argument.eKind = EventArgumentKind::eNoObject;
        break;
    case kNativeArgumentBoolean:
        argument.eKind = EventArgumentKind::eBoolean;
        argument.bBoolean = record.GetBooleanValue();
        break;
    case kNativeArgumentNumber:
        argument.eKind = EventArgumentKind::eNumber;
        argument.fNumber = record.GetNumberValue();
        break;
    case kNativeArgumentString:
        argument.eKind = EventArgumentKind::eString;
        // A record's string may be null; an empty text stands in, so that the receivers can use
        // pText without a test.
        argument.pText = record.GetStringValue() != nullptr ? record.GetStringValue() : "";
        break;
    case kNativeArgumentHandle: {
        // The pointer value is itself the handle number and is not followed: a value of 5 asks the
        // stack for handle 5.
        uintptr_t const value = reinterpret_cast<uintptr_t>(record.GetHandleValue());
        AIStack *stack = AIStack::GetCurrentGameAIStack();
        // Handle numbers are 32-bit: a wider value names no entry.
        bool const named = stack != nullptr && value != 0 && value <= UINT32_MAX;
        // Zero, a value that is too wide or a missing stack all become a null handle here, and so
        // end as a bad handle.
        ClassifyEventHandle(named ? stack->GetTemporaryHandle(uint32_t(value)) : nullptr, argument);
        break;
    }
    default:
        break;
    }
    return argument;
}

using EventArgumentReader = EventArgument (*)(void const *source, int index);

void ReportSkippedEventArgument(EventArgumentKind kind, ScriptAPIEventArguments::Report const &report)
{
    char const *text = kind == EventArgumentKind::eBadHandle ? kEventUnsupportedHandle : kEventUnsupportedArgument;
    if (report.bError)
        Log::ErrorF(LogCategory::kScripting, "%s%s", report.pPrefix, text);
    else
        Log::WarningF(LogCategory::kScripting, "%s%s", report.pPrefix, text);
}

// Pushes the arguments from `first` to `last` (included).
void PushEventArguments(EventArgumentReader read, void const *source, int first, int last,
                        MessageManager &manager, ScriptAPIEventArguments::Report const &report)
{
    // With no trailing arguments the last index lies below the first and nothing is pushed: two
    // Lua values and a first position of 3 give a range from 3 to 2.
    for (int i = first; i <= last; ++i) {
        EventArgument const argument = read(source, i);
        switch (argument.eKind) {
        case EventArgumentKind::eNoObject:
        case EventArgumentKind::eObject:
            manager.PushMessageArgument(argument.pObject);
            break;
        case EventArgumentKind::eBoolean:
            manager.PushMessageArgument(argument.bBoolean);
            break;
        case EventArgumentKind::eNumber:
            manager.PushMessageArgument(argument.fNumber);
            break;
        case EventArgumentKind::eString:
            manager.PushMessageArgument(argument.pText);
            break;
        default:
            // Nothing is pushed in place of a skipped argument, so the later ones move up: 1, a
            // Lua table, "a" reaches the event as 1, "a".
            ReportSkippedEventArgument(argument.eKind, report);
            break;
        }
    }
}

uint32_t ConvertEventArguments(EventArgumentReader read, void const *source, int first, int last,
                               AIVariable *out, uint32_t capacity,
                               ScriptAPIEventArguments::Report const &report)
{
    uint32_t count = 0;
    for (int i = first; i <= last; ++i) {
        EventArgument const argument = read(source, i);
        if (argument.eKind == EventArgumentKind::eBadHandle ||
            argument.eKind == EventArgumentKind::eUnsupported) {
            ReportSkippedEventArgument(argument.eKind, report);
            continue;
        }
        // Room is checked only once a usable argument turns up, so skipped ones at the end do not
        // cause this error. With a capacity of 2 and the arguments 1, 2, a Lua table, 3, the table
        // is reported as skipped and the 3 brings this line.
        if (count == capacity) {
            Log::ErrorF(LogCategory::kScripting, "%sToo many arguments (max %u) : the others are ignored",
                        report.pPrefix, capacity);
            break;
        }
        AIVariable &value = out[count++];
        switch (argument.eKind) {
        case EventArgumentKind::eBoolean:
            value.SetBooleanValue(argument.bBoolean);
            break;
        case EventArgumentKind::eNumber:
            value.SetNumberValue(argument.fNumber);
            break;
        case EventArgumentKind::eString:
            value.SetStringValue(String(argument.pText));
            break;
        // Only nil and object handles get here, since the two skipped kinds have already gone on
        // to the next argument.
        default:
            value.SetObjectValue(argument.pObject);
            break;
        }
    }
    return count;
}

} // namespace

void ScriptAPIEventArguments::Push(lua_State *state, int first, MessageManager &manager, Report const &report)
{
    PushEventArguments(ReadLuaEventArgument, state, first, lua_gettop(state), manager, report);
}

// The source must point to a Source. The stack top is read again on each call, so between messages
// the arguments must stay in place and nothing may be left above them, or it would be sent too.
void ScriptAPIEventArguments::PushSource(MessageManager &manager, void *source)
{
    auto const *arguments = static_cast<Source const *>(source);
    Push(arguments->pState, arguments->iFirst, manager, arguments->oReport);
}

uint32_t ScriptAPIEventArguments::Convert(lua_State *state, int first, AIVariable *out, uint32_t capacity,
                                          Report const &report)
{
    return ConvertEventArguments(ReadLuaEventArgument, state, first, lua_gettop(state), out, capacity,
                                 report);
}

void ScriptAPIEventArguments::PushRecords(MessageManager &manager, void *source)
{
    auto const *records = static_cast<RecordSource const *>(source);
    // With a count of 4 and a first position of 2, records 2 and 3 are pushed.
    PushEventArguments(ReadNativeEventArgument, records->pRecords, records->iFirst, records->iCount - 1,
                       manager, records->oReport);
}

uint32_t ScriptAPIEventArguments::ConvertRecords(KVRX::AIVariable const *records, int count, int first,
                                                 AIVariable *out, uint32_t capacity, Report const &report)
{
    return ConvertEventArguments(ReadNativeEventArgument, records, first, count - 1, out, capacity, report);
}

} // namespace Tovarin::EngineCore
