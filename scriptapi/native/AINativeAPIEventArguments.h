#pragma once

#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIVariable;
class MessageManager;

// How the native callbacks that send AI events turn their trailing argument
// records into the event's arguments, by the record's argument kind: nil as
// an object argument naming no object, booleans, numbers and texts decoded
// as every callback decodes them, object handles as their objects. A handle
// of another kind, or one that names no entry, and a record of an unknown
// type are skipped, each with one log line in the Scripting category (the
// same lines and report forms as the script faces).
class AINativeEventArguments
{
public:
    using Report = ScriptAPIEventArguments::Report;

    // The records of one call from `first` to the last.
    struct Source
    {
        int iCount;
        KVRX::AIVariable const *pArguments;
        int iFirst;
        Report oReport;
    };

    // Pushes the records as the next message's arguments (after what is
    // pushed already).
    static void Push(Source const &source, MessageManager &manager);
    // The same for a Source given as `source` (an event argument pusher).
    static void PushSource(MessageManager &manager, void *source);
    // Converts the records into at most `capacity` values of `out`; skipped
    // records take no slot, records beyond the capacity are ignored with one
    // error line. The count of values filled.
    static uint32_t Convert(Source const &source, AIVariable *out, uint32_t capacity);
};

} // namespace Tovarin::EngineCore
