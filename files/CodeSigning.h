#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// Checks native plug-ins before they are written to disk or loaded: an X.509
// certificate given as PEM text is verified against the trusted root
// certificates, an RSA signature (PKCS #1 v1.5 over SHA-256) made with that
// certificate's key is checked over a block of data, and a certificate can be
// printed for display. The trusted roots are a setting: a file of PEM
// certificates named by the player's configuration, read afresh by every
// validation. All cryptography is OpenSSL's, initialised once for the whole
// process and never torn down, so other OpenSSL users (the HTTPS client) are
// not disturbed. Failures are results plus a warning in category 1.
class CodeSigning
{
public:
    // The PEM text must begin and end exactly with these lines.
    static constexpr char const *kPEMBeginLine = "-----BEGIN CERTIFICATE-----";
    static constexpr char const *kPEMEndLine = "-----END CERTIFICATE-----";
    static constexpr uint32_t kTrustedRootsPathSize = 4096;

    static bool ValidateCertificate(String const &pem, bool acceptExpired, bool acceptSelfSigned);
    // Signatures over SHA-256 always verify; signatures over SHA-1 only
    // when acceptSha1 is set (stored packs signed the old way), with a warning.
    static bool ValidateSignature(String const &pem, Buffer const &signature, Buffer const &data,
                                  bool acceptSha1 = true);
    // The SHA-256 digest of `size` bytes as 64 lower-case hexadecimal digits.
    static String ComputeSha256(uint32_t size, void const *data);
    // OpenSSL's long text form of the certificate, or "" when it is not one.
    static String GetCertificateInfos(String const &pem);

    // The file of PEM root certificates that validations trust; "" trusts
    // nothing. A path that does not fit is refused and the old one kept.
    static bool SetTrustedRootsPath(char const *path);
    static char const *GetTrustedRootsPath();
};

} // namespace Tovarin::EngineCore
