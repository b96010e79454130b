#pragma once

// Script messages on the wire: the 16-bit type id, an 8-bit value count and
// one record per value, a tag byte (0 nil, 1 number, 2 text, 3 boolean) and
// its payload (nothing, a 32-bit float, the text and a zero byte, one byte),
// little-endian.

#include "script/plugin/KVRX.h"

#include <cstdint>
#include <vector>

// Builds the message in the shared packet buffer and gives the buffer with
// `length` set, or null (logged) when nothing may be sent: an unknown or
// unnamed type, a handle to anything but a "Player" object (sent as its
// "Index"), more than 255 values or more than the buffer holds.
unsigned char *EncodeScriptPacket(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &type,
                                  uint32_t &length);

// Reads a whole message: the handling model's and handler's names and the
// values, whose texts point into `data` (a text without terminator is cut
// before the packet's last byte, which becomes 0). False (logged) for an
// unregistered id, an unknown tag, or a packet whose bytes do not match its
// values, too few or too many.
bool DecodeScriptPacket(unsigned char *data, uint32_t length, KVRX::AIVariable &model, KVRX::AIVariable &handler,
                        std::vector<KVRX::AIVariable> &values);
