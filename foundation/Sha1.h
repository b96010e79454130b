#pragma once

#include "foundation/String.h"

namespace Tovarin::EngineCore {

// SHA-1 digests (FIPS 180-1) and HMAC-SHA1 (RFC 2104) as 40 lower-case
// hexadecimal digits. The digest itself is OpenSSL's.
class Sha1
{
public:
    static constexpr uint32_t kDigestSize = 20;

    static String Compute(uint32_t size, void const *data);
    // The text's characters, the terminator excluded.
    static String Compute(String const &text);
    // HMAC-SHA1 of the message under the key: message first, key second.
    static String Compute(String const &message, String const &key);
};

} // namespace Tovarin::EngineCore
