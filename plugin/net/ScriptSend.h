#pragma once

// The net package's four script-message senders: each reads the message
// type and the values from its arguments, encodes them and sends them to
// the server, one client, every peer on channel 1, or every peer on
// channel 0. They write no result; without an open host they do nothing.

#include "script/plugin/KVRX.h"

int Callback_net_clientSend(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_serverSend(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_serverBroadcast(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
int Callback_net_peerBroadcast(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results);
