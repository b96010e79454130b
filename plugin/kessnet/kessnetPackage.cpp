/*
 * Exposes the online service to scripts as the "kessnet" package. A callback that fills results[0]
 * returns 1, and one without a result returns 0. The getters cope with a missing service, while
 * connect and update check for it first. The update callback drives the other services of the
 * plug-in once a frame, and the two tables at the end hand everything to the ScriptPackage base.
 */
#include "plugin/kessnet/kessnetPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Events.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"
#include "plugin/store/Store.h"

namespace {

using KVRX::AIVariable;

// Before a game runs there is no service: its values read as the service's
// values at creation.
int Callback_kessnet_flushGpuCache(int, AIVariable const *, AIVariable *) { return 0; }

int Callback_kessnet_logMemoryUsage(int, AIVariable const *, AIVariable *) { return 0; }

int Callback_kessnet_getMyName(int, AIVariable const *, AIVariable *results)
{
    // The c_str pointer belongs to the service's string and lasts no longer than it does, so the
    // text goes through CopyStringToPool.
    results[0] = CopyStringToPool(gKessnet != nullptr ? gKessnet->GetMyName().c_str() : "");
    return 1;
}

// Does not check gKessnet, because the switch does not go through the service.
int Callback_kessnet_enableVisualLog(int count, AIVariable const *arguments, AIVariable *)
{
    EnableVisualLog(CallbackArguments::ReadBoolean(count, arguments, 0));
    return 0;
}

int Callback_kessnet_getRegion(int, AIVariable const *, AIVariable *results)
{
    // Also empty between the Steam service's construction and its Init, which sets the region.
    results[0] = CopyStringToPool(gKessnet != nullptr ? gKessnet->GetRegion().c_str() : "");
    return 1;
}

int Callback_kessnet_getMyID(int, AIVariable const *, AIVariable *results)
{
    // 0 is the null user id, which the service also reports when the Steam API did not start.
    results[0] = AIVariable(gKessnet != nullptr ? gKessnet->GetMyID() : 0u);
    return 1;
}

int Callback_kessnet_isOnlineParentalAllowed(int, AIVariable const *, AIVariable *results)
{
    // Without a service the && gives false, although the Steam service itself answers true.
    results[0] = AIVariable(gKessnet != nullptr && gKessnet->IsOnlineParentalAllowed());
    return 1;
}

int Callback_kessnet_isOnlineChatAllowed(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gKessnet != nullptr && gKessnet->IsOnlineChatAllowed());
    return 1;
}

// On Steam this reads the same iStatus as getStatus.
int Callback_kessnet_getNetStatus(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gKessnet != nullptr ? gKessnet->GetNetStatus() : Kessnet::kDisconnected);
    return 1;
}

// Reads iConnectionStatus, a value apart from iStatus: the Steam constructor sets only iStatus to
// kConnected.
int Callback_kessnet_getConnectionStatus(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gKessnet != nullptr ? gKessnet->GetConnectionStatus() : Kessnet::kDisconnected);
    return 1;
}

// On Steam a successful start already sets kConnected in the constructor, so the second condition
// holds only after a failed start.
int Callback_kessnet_connect(int, AIVariable const *, AIVariable *)
{
    // The null check has to come first, since the next one reads through the pointer.
    KESSUM_API_CHECK(gKessnet, "gKessnet", "Callback_kessnet_connect", 221);
    KESSUM_API_CHECK(gKessnet->GetStatus() != Kessnet::kConnected, "gKessnet->GetStatus() != kConnected",
                     "Callback_kessnet_connect", 222);
    gKessnet->Connect();
    return 0;
}

int Callback_kessnet_getStatus(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gKessnet != nullptr ? gKessnet->GetStatus() : Kessnet::kDisconnected);
    return 1;
}

// The plug-in's frame: Steam callbacks, the network, the rooms, the content
// packs, then the event queue.
int Callback_kessnet_update(int, AIVariable const *, AIVariable *)
{
    // All three pointers are checked before the first Update, so a missing one shows before any
    // service has run in this frame.
    KESSUM_API_CHECK(gKessnet, "gKessnet", "Callback_kessnet_update", 105);
    KESSUM_API_CHECK(gNet, "gNet", "Callback_kessnet_update", 106);
    KESSUM_API_CHECK(gMatching, "gMatching", "Callback_kessnet_update", 107);
    // Steam callbacks run first, so that the network and the rooms can act in this frame on what
    // they report.
    gKessnet->Update();
    gNet->Update();
    gMatching->Update();
    // The store is optional: a missing one is skipped, not reported.
    if (gStore != nullptr)
        gStore->Update();
    // Comes last, so that events pushed by the updates above, such as onPeerConnected, need not
    // wait for the next frame.
    Events::ProcessAll();
    return 0;
}

// The two strings after the callback name its results and then its arguments; the text after them
// is the help. GetFunctionAt hands out addresses of these entries, so the table must outlive the
// package, which static storage ensures.
KVRX::AIFunction const kKessnetFunctions[] = {
    {"flushGpuCache", &Callback_kessnet_flushGpuCache, "", "", "Flushes any resources laying in libc memory.",
     nullptr},
    {"logMemoryUsage", &Callback_kessnet_logMemoryUsage, "", "", "", nullptr},
    {"getMyName", &Callback_kessnet_getMyName, "sName", "",
     "Returns my Online username if signed in or connected. Otherwise returns local username.", nullptr},
    {"enableVisualLog", &Callback_kessnet_enableVisualLog, "", "bEnable",
     "Enables output of plugin log messages into Debug.Log hud component.", nullptr},
    {"getRegion", &Callback_kessnet_getRegion, "sRegion", "",
     "Returns the region this version is intended for. Might be different from the region of the system it "
     "runs on.",
     nullptr},
    {"getMyID", &Callback_kessnet_getMyID, "ID", "", "Returns my user ID. Must be connected or signed in.",
     nullptr},
    {"isOnlineParentalAllowed", &Callback_kessnet_isOnlineParentalAllowed, "bAllowed", "",
     "True if online functions are allowed by parents for this account.", nullptr},
    {"isOnlineChatAllowed", &Callback_kessnet_isOnlineChatAllowed, "bAllowed", "",
     "True if online chat is allowed by parents for this account.", nullptr},
    {"getNetStatus", &Callback_kessnet_getNetStatus, "nStatus", "", "Returns net (hardware) status.",
     nullptr},
    {"getConnectionStatus", &Callback_kessnet_getConnectionStatus, "nStatus", "",
     "Returns status of the connection operation.", nullptr},
    {"connect", &Callback_kessnet_connect, "", "",
     "Transitions into the connected state if not connected already. May invoke sign-in dialogue.", nullptr},
    {"getStatus", &Callback_kessnet_getStatus, "nStatus", "",
     "Returns status related to the network platform servers. Signed-in state means the connection may not "
     "be "
     "active but most information are available. Connected state means all services are ready to be used.",
     nullptr},
    {"update", &Callback_kessnet_update, "", "",
     "This must be called once every frame to update all subsystems in a synchronous way.", nullptr},
};

// Built from the service's own constants, so scripts compare getStatus with the same numbers the
// C++ code uses: 0, 1, 2 and 5.
KVRX::AIConstant const kKessnetConstants[] = {
    {"kConnecting", AIVariable(Kessnet::kConnecting), "", nullptr},
    {"kConnected", AIVariable(Kessnet::kConnected), "", nullptr},
    {"kDisconnected", AIVariable(Kessnet::kDisconnected), "", nullptr},
    {"kSignedIn", AIVariable(Kessnet::kSignedIn), "", nullptr},
};

} // namespace

// The table sizes are worked out at compile time, so a new row needs no change here.
kessnetPackage::kessnetPackage()
    : ScriptPackage("kessnet", kKessnetFunctions, KESSUM_TABLE_SIZE(kKessnetFunctions), kKessnetConstants,
                    KESSUM_TABLE_SIZE(kKessnetConstants))
{
}
