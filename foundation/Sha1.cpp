#include "foundation/Sha1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace Tovarin::EngineCore {

namespace {

String ToHex(unsigned char const *digest, uint32_t size)
{
    static constexpr char kHex[] = "0123456789abcdef";
    char text[2 * Sha1::kDigestSize + 1] = {};
    for (uint32_t i = 0; i < size && i < Sha1::kDigestSize; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return String(text);
}

} // namespace

String Sha1::Compute(uint32_t size, void const *data)
{
    unsigned char digest[kDigestSize] = {};
    unsigned int length = 0;
    EVP_Digest(size > 0 ? data : "", size, digest, &length, EVP_sha1(), nullptr);
    return ToHex(digest, kDigestSize);
}

String Sha1::Compute(String const &text) { return Compute(text.GetLength(), text.GetBuffer()); }

// HMAC with a 64-byte block: a longer key is replaced by its digest, a
// shorter one padded with zero bytes, as RFC 2104 has it.
String Sha1::Compute(String const &message, String const &key)
{
    unsigned char digest[kDigestSize] = {};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.GetBuffer(), int(key.GetLength()),
         reinterpret_cast<unsigned char const *>(message.GetBuffer()), message.GetLength(), digest, &length);
    return ToHex(digest, kDigestSize);
}

} // namespace Tovarin::EngineCore
