#pragma once

// The registry of network message types: a type name maps to a 16-bit id,
// handed out in the order of registration, and an id to the AI model that
// handles the type and its handler "onRcv" + name. Machines that register
// the same types in the same order agree on the ids. The registry keeps its
// own copies of the names.

#include "script/plugin/KVRX.h"

#include <cstdint>

namespace MessageTypes {

struct Entry
{
    KVRX::AIVariable vModel;   // the handling AI model's name
    KVRX::AIVariable vHandler; // "onRcv" + type name
};

// Empties the registry; the next type gets id 1.
void Reset();
// Adds a new type under the next id and gives that id. The caller has
// checked that the name is new.
uint16_t Register(char const *name, char const *model);
// The id of a registered name; 0 for any other.
uint16_t GetID(char const *name);
// The entry of a registered id, or null.
Entry const *Find(uint16_t id);

} // namespace MessageTypes
