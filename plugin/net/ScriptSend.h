#pragma once

// The net package's four script-message senders: each reads the message
// type and the values from its arguments, encodes them and sends them to
// the server, one client, every peer on channel 1, or every peer on
// channel 0. They write no result; without an open host they do nothing.

#include "script/plugin/KVRX.h"

#include <cstdint>

int Callback_net_clientSend(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_serverSend(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_serverBroadcast(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_peerBroadcast(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);

// The peer ID of the room member with the user ID, or false.
bool ScriptSendFindMember(uint32_t userID, uint32_t &peerID);
// The user ID's text for log lines.
char const *ScriptSendIDText(uint32_t userID);
