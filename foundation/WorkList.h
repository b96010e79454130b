#pragma once

#include "foundation/Array.h"

namespace Tovarin::EngineCore {

// Adds to the list of what is left to do of a walk that keeps its own list
// instead of the call stack, over a structure a script may nest as deep as
// memory allows (documents, HUD trees, action chains). Such a list may reach
// millions of entries: its room doubles, so that growing it costs time in
// proportion to its length. False, with the list as it was, when no memory
// is left.
template <class T, unsigned char Category> bool WorkListPush(Array<T, Category> &list, T const &entry)
{
    return list.AddDoubling(entry) != Array<T, Category>::kInvalidIndex;
}

} // namespace Tovarin::EngineCore
