#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The walks over HUD trees and action chains keep their own lists of what is
// left to do instead of the call stack, since a script can nest components
// and chain actions as deep as memory allows. Such a list may grow to
// hundreds of thousands of entries: past the array's first thousand, each
// power of two doubles its room, so that growing it costs time in
// proportion to its length. False, with the list as it was, when no memory
// is left.
template <class T> bool HUDWorkListPush(Array<T> &list, T const &entry)
{
    constexpr uint32_t kDoublingFrom = 1024;
    uint32_t const count = list.GetCount();
    if (count >= kDoublingFrom && (count & (count - 1)) == 0 && !list.Reserve(count))
        return false;
    return list.Add(entry) != Array<T>::kInvalidIndex;
}

} // namespace Tovarin::EngineCore
