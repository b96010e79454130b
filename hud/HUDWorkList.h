#pragma once

#include "foundation/Array.h"


namespace Tovarin::EngineCore {

// The walks over HUD trees and action chains keep their own lists of what is
// left to do instead of the call stack, since a script can nest components
// and chain actions as deep as memory allows. Such a list may grow to
// hundreds of thousands of entries: its room doubles, so that growing it
// costs time in proportion to its length. False, with the list as it was,
// when no memory is left.
template <class T> bool HUDWorkListPush(Array<T> &list, T const &entry)
{
    return list.AddDoubling(entry) != Array<T>::kInvalidIndex;
}

} // namespace Tovarin::EngineCore
