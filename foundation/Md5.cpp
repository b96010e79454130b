/*
 * Computes MD5 digests through OpenSSL and builds two results on them: a hexadecimal text and the
 * "$1$" password hash. MD5Init allocates a context that MD5Final frees, so each Init needs its
 * Final, and a context must be initialized again before reuse. If Init fails, the context stays
 * null, updates are skipped and Final yields a digest of zeros.
 */
#include "foundation/Md5.h"

#include <cstring>
#include <openssl/evp.h>

namespace Tovarin::EngineCore {

namespace {

constexpr char kMagic[] = "$1$";
constexpr uint32_t kMagicLength = 3;
constexpr uint32_t kMaxSaltLength = 8;
constexpr int kCryptRounds = 1000;
constexpr char kCryptAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// "$1$", 8 salt characters, "$", 22 hash characters and the terminator.
constexpr uint32_t kCryptResultSize = 3 + 8 + 1 + 22 + 1;

// Writes the lowest six bits first and adds no terminator; the caller continues at the returned
// end. The value 65 with count 2 gives index 1 twice, so "//".
char *AppendBase64(char *out, uint32_t value, int count)
{
    while (count-- > 0) {
        *out++ = kCryptAlphabet[value & 0x3F];
        value >>= 6;
    }
    return out;
}

} // namespace

bool Md5::MD5Init(MD5_CTX *context)
{
    EVP_MD_CTX *evp = EVP_MD_CTX_new();
    if (evp != nullptr && EVP_DigestInit_ex(evp, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(evp);
        evp = nullptr;
    }
    context->pContext = evp;
    return evp != nullptr;
}

void Md5::MD5Update(MD5_CTX *context, void const *data, uint32_t size)
{
    if (context->pContext != nullptr && size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(context->pContext), data, size);
}

void Md5::MD5Final(unsigned char digest[kDigestSize], MD5_CTX *context)
{
    auto *evp = static_cast<EVP_MD_CTX *>(context->pContext);
    unsigned int length = 0;
    // The digest is filled on failure too, so callers never read uninitialized bytes.
    // EVP_MD_CTX_free accepts the null context of a failed Init.
    if (evp == nullptr || EVP_DigestFinal_ex(evp, digest, &length) != 1)
        memset(digest, 0, kDigestSize);
    EVP_MD_CTX_free(evp);
    context->pContext = nullptr;
}

void Md5::MD5make_digest_ex(char *out, unsigned char const *digest, int length)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[2 * length] = '\0';
}

String Md5::Compute(String const &text)
{
    unsigned char digest[kDigestSize];
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, text.GetBuffer(), text.GetLength());
    MD5Final(digest, &context);
    char hex[2 * kDigestSize + 1];
    MD5make_digest_ex(hex, digest, int(kDigestSize));
    return String(hex);
}

char const *Md5::MD5Crypt(char const *password, char const *salt)
{
    static thread_local char result[kCryptResultSize];
    password = password != nullptr ? password : "";
    salt = salt != nullptr ? salt : "";
    // Skipping the prefix and stopping at "$" lets a complete earlier result serve as the salt,
    // which is how a password is compared with a stored hash. A longer salt is cut: "abcdefghij"
    // counts as "abcdefgh".
    if (strncmp(salt, kMagic, kMagicLength) == 0)
        salt += kMagicLength;
    uint32_t saltLength = 0;
    while (saltLength < kMaxSaltLength && salt[saltLength] != '\0' && salt[saltLength] != '$')
        ++saltLength;
    uint32_t passwordLength = uint32_t(strlen(password));

    unsigned char alternate[kDigestSize], digest[kDigestSize];
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, password, passwordLength);
    MD5Update(&context, salt, saltLength);
    MD5Update(&context, password, passwordLength);
    MD5Final(alternate, &context);

    MD5Init(&context);
    MD5Update(&context, password, passwordLength);
    MD5Update(&context, kMagic, kMagicLength);
    MD5Update(&context, salt, saltLength);
    // Feeds as many bytes of the alternate digest as the password has, repeating it when needed: a
    // length of 20 takes 16 bytes, then 4.
    for (uint32_t left = passwordLength; left > 0; left -= left < kDigestSize ? left : kDigestSize)
        MD5Update(&context, alternate, left < kDigestSize ? left : kDigestSize);
    // One byte per bit of the password length: zero for a set bit, the
    // password's first character for a clear one.
    for (uint32_t bits = passwordLength; bits != 0; bits >>= 1)
        MD5Update(&context, (bits & 1) != 0 ? "" : password, 1);
    MD5Final(digest, &context);

    // Each round hashes the previous digest, so the rounds can't be reordered or skipped. Round 0
    // takes digest and password; round 1 takes password, salt, password and digest; round 21,
    // divisible by 3 and 7, takes only password and digest.
    for (int round = 0; round < kCryptRounds; ++round) {
        MD5Init(&context);
        if ((round & 1) != 0)
            MD5Update(&context, password, passwordLength);
        else
            MD5Update(&context, digest, kDigestSize);
        if (round % 3 != 0)
            MD5Update(&context, salt, saltLength);
        if (round % 7 != 0)
            MD5Update(&context, password, passwordLength);
        if ((round & 1) != 0)
            MD5Update(&context, digest, kDigestSize);
        else
            MD5Update(&context, password, passwordLength);
        MD5Final(digest, &context);
    }

    char *out = result;
    memcpy(out, kMagic, kMagicLength);
    out += kMagicLength;
    memcpy(out, salt, saltLength);
    out += saltLength;
    *out++ = '$';
    // The byte order is part of the hash format, and changing it would make stored hashes stop
    // matching. Five groups of 24 bits give 4 characters each, and byte 11, left over, gives 2,
    // which makes 22.
    static constexpr int kGroups[5][3] = {{0, 6, 12}, {1, 7, 13}, {2, 8, 14}, {3, 9, 15}, {4, 10, 5}};
    for (auto const &group : kGroups)
        out = AppendBase64(
            out, (uint32_t(digest[group[0]]) << 16) | (uint32_t(digest[group[1]]) << 8) | digest[group[2]],
            4);
    out = AppendBase64(out, digest[11], 2);
    *out = '\0';
    return result;
}

} // namespace Tovarin::EngineCore
