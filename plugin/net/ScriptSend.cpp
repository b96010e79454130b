/*
 * Sends script messages: each callback checks that the host is open, has the type and values
 * encoded by EncodeScriptPacket and passes the packet to gNet. Messages to one machine first turn
 * a user ID into a peer ID through the room's member list, while broadcasts need no lookup. A null
 * packet means the encoder has already logged the reason, so nothing is sent.
 */
#include "plugin/net/ScriptSend.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"
#include "plugin/net/ScriptPacket.h"

using KVRX::AIVariable;

namespace {

// Encodes the message whose type is argument `typeIndex` and whose values
// follow it; null when nothing may be sent.
unsigned char *ScriptSendEncode(int count, AIVariable const *arguments, int typeIndex, uint32_t &length)
{
    AIVariable const type = CallbackArguments::At(count, arguments, typeIndex);
    // The values are what follows the type. For serverSend(client, msg, v) count is 3 and
    // typeIndex 1, which leaves 3 - 1 - 1 = 1 value starting at argument 2. Without values the
    // pointer is null, which the encoder's loop does not touch.
    int const values = count > typeIndex + 1 ? count - typeIndex - 1 : 0;
    return EncodeScriptPacket(values > 0 ? arguments + typeIndex + 1 : nullptr, values, type, length);
}

// Sends the message to the room member with the user ID, on channel 1;
// without such a member logs `missing` with the user's ID text.
void ScriptSendToMember(uint32_t userID, char const *missing, int count, AIVariable const *arguments, int typeIndex)
{
    // The lookup comes before the encoding, so an unknown member costs no work on the shared
    // buffer. The `missing` text is used as a format and must hold exactly one %s.
    uint32_t peerID = 0;
    if (!ScriptSendFindMember(userID, peerID)) {
        LogError(missing, ScriptSendIDText(userID));
        return;
    }
    uint32_t length = 0;
    unsigned char *packet = ScriptSendEncode(count, arguments, typeIndex, length);
    if (packet != nullptr)
        gNet->Send(peerID, 1, true, packet, length);
}

} // namespace

// The peer ID of the room member with the user ID, or false.
bool ScriptSendFindMember(uint32_t userID, uint32_t &peerID)
{
    // Without a matching service there is no room to search. On false peerID keeps the value the
    // caller gave it.
    if (gMatching == nullptr)
        return false;
    for (Matching::Member const &member : gMatching->GetMembers()) {
        if (member.iUserID == userID) {
            peerID = member.iPeerID;
            return true;
        }
    }
    return false;
}

char const *ScriptSendIDText(uint32_t userID)
{
    return gKessnet != nullptr ? gKessnet->GetUserIDString(userID) : "INVALID_ID";
}

int Callback_net_clientSend(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    KESSUM_API_CHECK(gNet->IsClient(), "gNet->IsClient()", "Callback_net_clientSend", 701);
    // The server is found among the room's members like any other user, so the send fails with a
    // log line once the server has left that list.
    ScriptSendToMember(gNet->GetServerID(), "clientSend: invalid server: %s", count, arguments, 0);
    return 0;
}

int Callback_net_serverSend(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    KESSUM_API_CHECK(gNet->IsServer(), "gNet->IsServer()", "Callback_net_serverSend", 757);
    uint32_t const client = GetUserIDFromAIVariable(CallbackArguments::At(count, arguments, 0));
    // Argument 0 is the client, so the type is argument 1 here and not 0 as in the other senders.
    ScriptSendToMember(client, "serverSend: invalid client: %s", count, arguments, 1);
    return 0;
}

int Callback_net_serverBroadcast(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    KESSUM_API_CHECK(gNet->IsServer(), "gNet->IsServer()", "Callback_net_serverBroadcast", 791);
    uint32_t length = 0;
    unsigned char *packet = ScriptSendEncode(count, arguments, 0, length);
    if (packet != nullptr)
        gNet->Broadcast(1, true, packet, length);
    return 0;
}

// The one sender without a check for the server or client role, so a machine that is neither may
// use it. Its messages travel on channel 0, apart from those of the other three.
int Callback_net_peerBroadcast(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    uint32_t length = 0;
    unsigned char *packet = ScriptSendEncode(count, arguments, 0, length);
    if (packet != nullptr)
        gNet->Broadcast(0, true, packet, length);
    return 0;
}
