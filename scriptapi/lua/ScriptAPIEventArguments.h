#pragma once

#include "script/plugin/KVRX.h"

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

class AIVariable;
class MessageManager;

// How the functions that send AI events turn their trailing arguments (Lua
// values, or a plug-in's records) into the event's arguments: nil as an object argument naming no object,
// booleans, numbers, strings and object handles as themselves. A handle of
// another kind (or one naming no entry) and any other Lua value are skipped,
// each with one log line in the Scripting category: an error or a warning,
// its text after the sending function's prefix ("" for none).
class ScriptAPIEventArguments
{
public:
    struct Report
    {
        // Put in front of each line, such as "object.sendEvent: ".
        char const *pPrefix = "";
        bool bError = true;
    };

    // The arguments of one call, for the event functions that push them
    // again for each message they send.
    struct Source
    {
        lua_State *pState;
        int iFirst;
        Report oReport;
    };

    // Pushes the arguments from `first` to the last as the next message's
    // arguments (after what is pushed already).
    static void Push(lua_State *state, int first, MessageManager &manager, Report const &report);
    // The same for a Source given as `source` (an event argument pusher).
    static void PushSource(MessageManager &manager, void *source);
    // Converts the arguments from `first` to the last into at most
    // `capacity` values of `out`; skipped arguments take no slot. Arguments
    // beyond the capacity are ignored with one error line. The count of
    // values filled.
    static uint32_t Convert(lua_State *state, int first, AIVariable *out, uint32_t capacity,
                            Report const &report);

    // A plug-in's records from position `iFirst` (from 0) to the last of
    // `iCount`, for the native event callbacks.
    struct RecordSource
    {
        KVRX::AIVariable const *pRecords;
        int iCount;
        int iFirst;
        Report oReport;
    };
    // Pushes the records of a RecordSource given as `source` (an event
    // argument pusher).
    static void PushRecords(MessageManager &manager, void *source);
    // Convert for records from `first` (from 0) to `count` - 1.
    static uint32_t ConvertRecords(KVRX::AIVariable const *records, int count, int first, AIVariable *out,
                                   uint32_t capacity, Report const &report);
};

} // namespace Tovarin::EngineCore
