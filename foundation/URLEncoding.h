#pragma once

#include "foundation/String.h"

namespace Tovarin::EngineCore {

// The text made fit for the path of an address: letters, digits, "-", ".",
// "_", "~" and the separator "/" stay, every other byte (a space too)
// becomes "%XX".
String URLEncodePath(String const &text);

} // namespace Tovarin::EngineCore
