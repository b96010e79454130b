#pragma once

#include "foundation/String.h"

namespace Tovarin::EngineCore {

// Base64 text of bytes (RFC 4648, "+" and "/", "=" padding, no line breaks).
class Base64
{
public:
    static String Encode(uint32_t size, void const *data);
};

} // namespace Tovarin::EngineCore
