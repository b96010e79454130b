#pragma once

#include "foundation/String.h"

namespace Tovarin::EngineCore {

// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits, and the
// MD5-based "$1$" password hash of crypt(3). The digest itself is OpenSSL's.
class Md5
{
public:
    static constexpr uint32_t kDigestSize = 16;

    // Digest of the text's characters, the terminator excluded.
    static String Compute(String const &text);

    // "$1$" + salt + "$" + 22 characters. The salt is read after an optional
    // leading "$1$", up to 8 characters, stopping at "$". The result lives in
    // a buffer of the calling thread, overwritten by its next call.
    static char const *MD5Crypt(char const *password, char const *salt);

private:
    struct MD5_CTX
    {
        void *pContext = nullptr;
    };

    static bool MD5Init(MD5_CTX *context);
    static void MD5Update(MD5_CTX *context, void const *data, uint32_t size);
    static void MD5Final(unsigned char digest[kDigestSize], MD5_CTX *context);
    // Two digits from "0123456789abcdef" per byte, then a terminator.
    static void MD5make_digest_ex(char *out, unsigned char const *digest, int length);
};

} // namespace Tovarin::EngineCore
