/*
 * Decides whether a PEM certificate is acceptable and whether a signature matches a block of data,
 * and also offers a digest and a printable form of a certificate. The two decisions are separate:
 * ValidateSignature takes the key out of the certificate without asking whether it chains to a
 * trusted root, so a caller that needs both answers calls both. The path of the roots file is
 * state shared by the whole process and must be set before a validation that depends on it.
 * OpenSSL queues errors per thread, so the validations and the printing empty the queue before
 * they parse.
 */
#include "files/CodeSigning.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <mutex>

namespace Tovarin::EngineCore {

namespace {

// The path lives in a function-local static, so it is constructed on first use and does not depend
// on the order in which other statics are initialised.
StaticString<CodeSigning::kTrustedRootsPathSize> &TrustedRootsPath()
{
    static StaticString<CodeSigning::kTrustedRootsPathSize> sPath;
    return sPath;
}

// Loads OpenSSL's error texts and algorithm tables once per process. They
// are never cleaned up: another thread may be using OpenSSL at any time.
void InitOpenSSL()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                                OPENSSL_INIT_ADD_ALL_DIGESTS,
                            nullptr);
    });
}

// The two lines are 27 and 25 characters long, so text under 52 characters is refused before the
// compares, which therefore neither overlap nor leave the buffer. The match is exact: even a
// newline after the end line makes the text fail.
bool HasPEMForm(String const &pem)
{
    uint32_t const length = pem.GetLength();
    size_t const beginLength = strlen(CodeSigning::kPEMBeginLine);
    size_t const endLength = strlen(CodeSigning::kPEMEndLine);
    if (length < 1 || length < beginLength + endLength)
        return false;
    char const *text = pem.GetBuffer();
    return memcmp(text, CodeSigning::kPEMBeginLine, beginLength) == 0 &&
           memcmp(text + length - endLength, CodeSigning::kPEMEndLine, endLength) == 0;
}

// The BIO is a read-only view of the string's own bytes, so it is freed here while the string is
// still alive. The caller owns the returned certificate and must free it; null means that the text
// did not parse.
X509 *ParseCertificate(String const &pem)
{
    BIO *memory = BIO_new_mem_buf(pem.GetBuffer(), int(pem.GetLength()));
    if (memory == nullptr)
        return nullptr;
    X509 *certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
    BIO_free(memory);
    return certificate;
}

// A store holding every certificate of the trusted roots file that parses.
X509_STORE *LoadTrustedRoots()
{
    X509_STORE *store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    char const *path = CodeSigning::GetTrustedRootsPath();
    if (path[0] == '\0') {
        Log::Warning(LogCategory::kDebug, "CodeSigning : no trusted root certificates configured");
        // An unset or unreadable path gives an empty store, not null. Verification then still runs
        // and reports its own error, so acceptSelfSigned can still take effect; a null store would
        // make ValidateCertificate fail before that point.
        return store;
    }
    BIO *file = BIO_new_file(path, "r");
    if (file == nullptr) {
        Log::WarningF(LogCategory::kDebug, "CodeSigning : cannot read trusted root certificates '%s'", path);
        ERR_clear_error();
        return store;
    }
    while (X509 *root = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, root);
        // The store holds its own reference to the certificate, so the one from the parser is
        // released here.
        X509_free(root);
    }
    // The loop ends on the "no more certificates" error; it is not a fault.
    ERR_clear_error();
    BIO_free(file);
    return store;
}

// OpenSSL's queued error texts, one per line.
void LogErrorQueue()
{
    BIO *memory = BIO_new(BIO_s_mem());
    if (memory == nullptr)
        return;
    // Printing also removes the entries from the queue, so nothing is left for later OpenSSL calls
    // on this thread.
    ERR_print_errors(memory);
    char *text = nullptr;
    // The pointer leads into the BIO's memory and the text has no terminator, so the length
    // travels with it and the BIO is freed last.
    long const length = BIO_get_mem_data(memory, &text);
    if (length > 0) {
        String message;
        message.AddData(uint32_t(length), text);
        Log::Warning(LogCategory::kDebug, message.GetBuffer());
    }
    BIO_free(memory);
}

} // namespace

// The limit leaves room for the terminator: a path of 4095 characters is accepted, one of 4096 is
// refused.
bool CodeSigning::SetTrustedRootsPath(char const *path)
{
    size_t const length = path != nullptr ? strlen(path) : 0;
    if (length >= kTrustedRootsPathSize)
        return false;
    TrustedRootsPath() = path;
    return true;
}

char const *CodeSigning::GetTrustedRootsPath() { return TrustedRootsPath().GetBuffer(); }

bool CodeSigning::ValidateCertificate(String const &pem, bool acceptExpired, bool acceptSelfSigned)
{
    if (!HasPEMForm(pem))
        return false;
    InitOpenSSL();
    ERR_clear_error();
    X509 *certificate = ParseCertificate(pem);
    if (certificate == nullptr) {
        ERR_clear_error();
        return false;
    }

    bool valid = false;
    X509_STORE *store = LoadTrustedRoots();
    X509_STORE_CTX *context = X509_STORE_CTX_new();
    // The last argument passes no intermediate certificates, so issuers can only come from the
    // store.
    if (store != nullptr && context != nullptr &&
        X509_STORE_CTX_init(context, store, certificate, nullptr) == 1) {
        if (X509_verify_cert(context) == 1) {
            valid = true;
        } else {
            // Each flag excuses exactly one error code. Whatever else stopped the verification is
            // logged and leaves the result false.
            int const error = X509_STORE_CTX_get_error(context);
            if (error == X509_V_ERR_CERT_HAS_EXPIRED && acceptExpired) {
                Log::Warning(LogCategory::kDebug, "CodeSigning : accepting an expired certificate");
                valid = true;
            } else if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && acceptSelfSigned) {
                Log::Warning(LogCategory::kDebug, "CodeSigning : accepting a self-signed certificate");
                valid = true;
            } else {
                Log::Warning(LogCategory::kDebug, X509_verify_cert_error_string(error));
            }
        }
    }
    ERR_clear_error();
    // The context refers to the store and the certificate, so it goes first. These free functions
    // accept null, which lets every path after parsing share one exit.
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(certificate);
    return valid;
}

namespace {

bool VerifyCodeSignature(EVP_PKEY *key, EVP_MD const *digest, Buffer const &signature, Buffer const &data)
{
    int result = 0;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (context != nullptr && EVP_DigestVerifyInit(context, nullptr, digest, nullptr, key) == 1) {
        // The call gives 1 for a match, 0 for a mismatch and possibly a negative value for other
        // errors, so only a comparison with 1 may count as success.
        result = EVP_DigestVerify(context, signature.GetData(), signature.GetDataSize(), data.GetData(),
                                  data.GetDataSize());
    }
    EVP_MD_CTX_free(context);
    return result == 1;
}

} // namespace

bool CodeSigning::ValidateSignature(String const &pem, Buffer const &signature, Buffer const &data,
                                    bool acceptSha1)
{
    if (signature.IsEmpty() || data.IsEmpty())
        return false;
    InitOpenSSL();
    ERR_clear_error();
    X509 *certificate = ParseCertificate(pem);
    if (certificate == nullptr) {
        ERR_clear_error();
        return false;
    }
    // This returns a reference of its own, so the certificate can go at once while the key stays
    // valid for both attempts below.
    EVP_PKEY *key = X509_get_pubkey(certificate);
    X509_free(certificate);
    if (key == nullptr) {
        ERR_clear_error();
        return false;
    }

    // Signers write SHA-256; SHA-1 signatures of older packs still verify,
    // with a warning, since SHA-1 no longer resists forged collisions.
    bool const current = VerifyCodeSignature(key, EVP_sha256(), signature, data);
    // SHA-1 is tried only after SHA-256 has failed, which is why a legacy success has the first
    // attempt's errors to clear.
    bool const legacy = !current && acceptSha1 && VerifyCodeSignature(key, EVP_sha1(), signature, data);
    EVP_PKEY_free(key);
    if (current)
        return true;
    if (legacy) {
        ERR_clear_error();
        Log::Warning(LogCategory::kDebug,
                     "Plug-in signature made with SHA-1 accepted; sign it again with SHA-256.");
        return true;
    }
    LogErrorQueue();
    return false;
}

// Each byte gives its high half first, so 0x3A becomes "3a". If OpenSSL fails, the result is an
// empty string, which callers must not take for a digest.
String CodeSigning::ComputeSha256(uint32_t size, void const *data)
{
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    String text;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// This only describes a certificate; text returned here says nothing about whether it is trusted
// or expired.
String CodeSigning::GetCertificateInfos(String const &pem)
{
    if (!HasPEMForm(pem))
        return String();
    InitOpenSSL();
    ERR_clear_error();
    X509 *certificate = ParseCertificate(pem);
    if (certificate == nullptr) {
        ERR_clear_error();
        return String();
    }
    String infos;
    BIO *memory = BIO_new(BIO_s_mem());
    if (memory != nullptr && X509_print(memory, certificate) == 1) {
        char *text = nullptr;
        long const length = BIO_get_mem_data(memory, &text);
        if (length > 0)
            infos.AddData(uint32_t(length), text);
    }
    BIO_free(memory);
    X509_free(certificate);
    ERR_clear_error();
    return infos;
}

} // namespace Tovarin::EngineCore
