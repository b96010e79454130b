#pragma once

#include "script/plugin/KVRX.h"

namespace Tovarin::EngineCore {

// The engine's own API object, and the engine's native callbacks: one static
// function per engine API function (package_function, the form plug-ins
// call), listed in script/plugin/KVRXAPIFunctions.inc. The kernel owns one
// instance; the AI stack fills it, and every plug-in's API object, with the
// engine callbacks under their fixed ids. The callbacks carry the names of
// the members they fill, so inside this class those names mean the
// callbacks; the members are reached as KVRX::AIEngineAPI::hud_callAction.
class AINativeAPI : public KVRX::AIEngineAPI
{
public:
    // One function of the table: its names, its id, its member in every
    // AIEngineAPI object and the engine's callback (null for the functions
    // the engine has no callback for).
    struct Function
    {
        char const *pPackage;
        char const *pName;
        unsigned int iID;
        KVRX::AICallback KVRX::AIEngineAPI::*pMember;
        KVRX::AICallback pEngineCallback;
    };

    // Functions with an engine callback.
    static constexpr unsigned int kEngineCallbackCount = 1605;

    // The members of the functions without an engine callback hold a
    // callback that writes no results, so that calling them is harmless.
    AINativeAPI();
    // Stops being the process's current engine API object.
    ~AINativeAPI() override;

    // Stores the callback in the member of the function with that id; any
    // other id changes nothing.
    void RegisterCallback(unsigned int id, KVRX::AICallback callback) override;

    // Hands `api` every engine callback under its id, through its own
    // RegisterCallback, so that the object may know fewer ids than the engine
    // has; logs "Registered %d native API functions" with the number of
    // calls made and returns true. `api` must not be null.
    static bool RegisterEngineCallbacks(KVRX::AIEngineAPI *api);

    // The function table in member order.
    static unsigned int GetFunctionCount() { return kFunctionCount; }
    static Function const &GetFunctionAt(unsigned int index);
    // Null when no function has that id.
    static Function const *FindFunction(unsigned int id);

    // Writes no results.
    static int NoResults(int argumentCount, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);

#define KVRX_API_FUNCTION(package, function, id)                                                             \
    static int package##_##function(int argumentCount, KVRX::AIVariable const *arguments,                    \
                                    KVRX::AIVariable *results);
#define KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK(package, function, id)
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK
#undef KVRX_API_FUNCTION
};

} // namespace Tovarin::EngineCore
