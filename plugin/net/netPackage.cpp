/*
 * Offers the "net" functions and constants to scripts through two tables that the constructor
 * hands to ScriptPackage. The callbacks keep no state: role, host and sender live in gNet, and the
 * connection figures come from gMatching. Each callback returns the number of results it wrote, so
 * a missing service shows up in a script as no result at all. Message types have to be registered
 * before the send functions can use them, because the encoder refuses a name without an id.
 */
#include "plugin/net/netPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/FrameUpdate.h"
#include "plugin/net/Net.h"
#include "plugin/net/ScriptSend.h"

#include <string>

namespace {

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

// Before a game runs there is no service: the functions do nothing and
// write no result.
#define NET_NEEDS_SERVICE()                                                                                  \
    do {                                                                                                     \
        if (gNet == nullptr)                                                                                 \
            return 0;                                                                                        \
    } while (false)

// The return value tells the engine how many entries of `results` are filled, so it has to match
// the writes above it. With no service the script gets no result, which differs from a result of
// false.
int Callback_net_isServer(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    results[0] = AIVariable(gNet->IsServer());
    return 1;
}

// Asked apart from isServer because a machine can be neither of the two; a false here does not
// make it the server.
int Callback_net_isClient(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    results[0] = AIVariable(gNet->IsClient());
    return 1;
}

// On a machine that is not a client this gives 0 and does not fail, so a 0 can also mean that
// there is no server to measure.
int Callback_net_getLastPingToServer(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    results[0] = AIVariable(gNet->IsClient() ? gNet->GetLastPing() : 0);
    return 1;
}

int Callback_net_setIsNotServerNorClient(int, AIVariable const *, AIVariable *)
{
    NET_NEEDS_SERVICE();
    gNet->SetIsNotServerNorClient();
    return 0;
}

// Gives a user ID, not a peer ID. It is the same ID that clientSend looks up among the room's
// members.
int Callback_net_getServerID(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    KESSUM_API_CHECK(gNet->IsClient(), "gNet->IsClient()", "Callback_net_getServerID", 103);
    results[0] = AIVariable(gNet->GetServerID());
    return 1;
}

// Writes three results whenever the service exists, so a script can unpack them without a test. A
// peer that is not a number, a missing matching service or a failed query all give 0, 0, 0.
int Callback_net_getConnectionInfo(int count, AIVariable const *arguments, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    float ping = 0.0f;
    unsigned bandwidth = 0;
    unsigned packetLoss = 0;
    AIVariable const peer = CallbackArguments::At(count, arguments, 0);
    // The order of the tests matters: the type is checked before the conversion to an ID, and
    // gMatching before it is used.
    if (!peer.IsNumber() || gMatching == nullptr ||
        !gMatching->PlatformGetConnectionInfo(static_cast<uint32_t>(static_cast<int>(peer)), ping, bandwidth,
                                              packetLoss)) {
        // Drops whatever a failed query may have left in the three outputs, so a script does not
        // get a mix of old and new figures.
        ping = 0.0f;
        bandwidth = 0;
        packetLoss = 0;
    }
    // The order must follow the names in the function table: ping, bandwidth, packet loss.
    results[0] = AIVariable(ping);
    results[1] = AIVariable(bandwidth);
    results[2] = AIVariable(packetLoss);
    return 3;
}

// The answer belongs to the last message, so a handler that needs the sender should ask before
// another message comes in.
int Callback_net_getSenderID(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    results[0] = AIVariable(gNet->GetSenderID());
    return 1;
}

// Turns the yes or no of StartHost into a matching state: true gives kConnected and false
// kDisconnected. kConnecting does not come from here.
int Callback_net_startHost(int, AIVariable const *, AIVariable *results)
{
    NET_NEEDS_SERVICE();
    results[0] = AIVariable(gNet->StartHost() ? Matching::kConnected : Matching::kDisconnected);
    return 1;
}

int Callback_net_setIsServer(int, AIVariable const *, AIVariable *)
{
    NET_NEEDS_SERVICE();
    gNet->SetIsServer();
    return 0;
}

// The server's ID is converted by the same function as the client's ID in serverSend, so scripts
// can pass user IDs in the same form to both.
int Callback_net_setIsClient(int count, AIVariable const *arguments, AIVariable *)
{
    NET_NEEDS_SERVICE();
    gNet->SetIsClient(GetUserIDFromAIVariable(CallbackArguments::At(count, arguments, 0)));
    return 0;
}

// Does nothing unless a host is open, so a second call in a row is harmless to the script.
int Callback_net_shutdown(int, AIVariable const *, AIVariable *)
{
    NET_NEEDS_SERVICE();
    if (gNet->IsHostOpen())
        gNet->Shutdown();
    return 0;
}

// Ties a message type to the AI model that handles it. The handler's name is derived from the
// type: "Fire" needs a handler "onRcvFire" in that model. A missing argument counts as an empty
// text, so a call without a type looks for a handler called just "onRcv".
int Callback_net_registerMessageType(int count, AIVariable const *arguments, AIVariable *)
{
    NET_NEEDS_SERVICE();
    char const *model = CallbackArguments::ReadString(count, arguments, 0);
    char const *type = CallbackArguments::ReadString(count, arguments, 1);
    model = model != nullptr ? model : "";
    type = type != nullptr ? type : "";
    std::string const handler = std::string("onRcv") + type;
    // The handler is looked up for the current user before anything is registered, so a misspelt
    // model or type shows up at registration and not when the first message arrives.
    AIVariable const hasHandler =
        CallEngine(&AIEngineAPI::user_hasAIEventHandler,
                   {GetCurrentUserVariable(), AIVariable(model), AIVariable(handler.c_str())});
    if (!hasHandler.GetBooleanValue()) {
        LogError("registerMessageType: missing message handler %s.%s", model, handler.c_str());
        return 0;
    }
    // An id of 0 means that the name is not registered yet. The test looks at the type alone, so
    // the same type is refused for a second model too and the first registration stays in force.
    if (Net::GetMessageTypeID(type) != 0) {
        LogError("registerMessageType: already exists: %s", type);
        return 0;
    }
    Net::RegisterMessageType(type, model);
    return 0;
}

// Each row ties a script name to its callback, followed by the names of its results and arguments
// and a help text. When a callback changes the number or order of its results, the names in its
// row have to change with it.
KVRX::AIFunction const kNetFunctions[] = {
    {"isServer", &Callback_net_isServer, "bResult", "", "True if we're the game server.", nullptr},
    {"isClient", &Callback_net_isClient, "bResult", "", "True if we're the game client.", nullptr},
    {"getLastPingToServer", &Callback_net_getLastPingToServer, "nPingTime", "",
     "Returns last ping information to the server. Must be client.", nullptr},
    {"setIsNotServerNorClient", &Callback_net_setIsNotServerNorClient, "", "",
     "States that we don't know if we're server or client. Resets the flags.", nullptr},
    {"getServerID", &Callback_net_getServerID, "ID", "", "Returns the user ID of the server. Must be client.",
     nullptr},
    {"getConnectionInfo", &Callback_net_getConnectionInfo, "nPing, nBandwidth, nPacketloss", "peerID",
     "Returns the ping, bandwidth and packetloss percentage to the given user.", nullptr},
    {"clientSendFrameUpdate", &Callback_net_clientSendFrameUpdate, "", "hDynamicObjectsParent, tPlayers",
     "Sends game data update to the server. This is game specific function. Must be client.", nullptr},
    {"serverProcessFrameUpdate", &Callback_net_serverProcessFrameUpdate, "",
     "hDynamicObjectsParent, tPlayers", "Processes game data update sent from a client. Must be server.",
     nullptr},
    {"serverBroadcastFrameUpdate", &Callback_net_serverBroadcastFrameUpdate, "",
     "hDynamicObjectsParent, tPlayers, tBullets",
     "Sends game data update to all clients. This is game specific function. Must be server.", nullptr},
    {"clientProcessFrameUpdate", &Callback_net_clientProcessFrameUpdate, "",
     "hDynamicObjectsParent, tPlayers, tBullets",
     "Processes game data update sent from the server. Must be client.", nullptr},
    {"getSenderID", &Callback_net_getSenderID, "ID", "",
     "Returns user ID of the user who sent the last message.", nullptr},
    {"startHost", &Callback_net_startHost, "nStatus", "",
     "Starts the network subsystem and waits for incoming connections.", nullptr},
    {"setIsServer", &Callback_net_setIsServer, "", "", "Flags this machine as game server.", nullptr},
    {"setIsClient", &Callback_net_setIsClient, "", "serverID", "Flags this machine as game client.", nullptr},
    {"shutdown", &Callback_net_shutdown, "", "", "Terminates the network subsystem.", nullptr},
    {"registerMessageType", &Callback_net_registerMessageType, "", "sAIModel, sType",
     "Registers message by string identifier to be used by the game for net communication. The same "
     "functions "
     "with the same parameters must be called on all machines, otherwise IDs of the messages would be "
     "different.",
     nullptr},
    {"clientSend", &Callback_net_clientSend, "", "msg, _", "Sends a message to the server. Must be client.",
     nullptr},
    {"peerBroadcast", &Callback_net_peerBroadcast, "", "msg, _", "Sends a message to all peers.", nullptr},
    {"serverSend", &Callback_net_serverSend, "", "clientID, msg, _",
     "Sends a message to particular client. Must be server.", nullptr},
    {"serverBroadcast", &Callback_net_serverBroadcast, "", "msg, _",
     "Sends a message to all clients. Must be server.", nullptr},
};

// The states scripts compare with. startHost returns Matching::kConnected or
// Matching::kDisconnected, so a change of those values has to be repeated in this table.
KVRX::AIConstant const kNetConstants[] = {
    {"kConnecting", KVRX::AIVariable(0), "", nullptr},
    {"kConnected", KVRX::AIVariable(1), "", nullptr},
    {"kDisconnected", KVRX::AIVariable(2), "", nullptr},
};

} // namespace

// The sizes are taken from the arrays themselves, so a new function or constant needs only its
// row.
netPackage::netPackage()
    : ScriptPackage("net", kNetFunctions, KESSUM_TABLE_SIZE(kNetFunctions), kNetConstants,
                    KESSUM_TABLE_SIZE(kNetConstants))
{
}
