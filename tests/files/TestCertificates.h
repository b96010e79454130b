#pragma once

// Certificates made at test time with OpenSSL: a root authority, leaves it
// signs (valid or expired), and self-signed certificates outside any store.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace TestCertificates {

struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// 1024-bit keys keep the tests quick and give the 128-byte signatures of
// plain-form manifests.
inline Key MakeKey() { return Key(EVP_RSA_gen(1024)); }

inline void AddExtension(X509 *certificate, X509 *issuer, int nid, char const *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, signed by the issuer (itself
// when issuer is null), valid from `fromDays` to `toDays` around now.
inline Certificate MakeCertificate(EVP_PKEY *key, char const *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                                   bool authority, long fromDays = -1, long toDays = 365)
{
    static long serial = 1;
    Certificate certificate(X509_new());
    X509 *c = certificate.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    X509_gmtime_adj(X509_getm_notBefore(c), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(c), toDays * 86400);
    X509_set_pubkey(c, key);
    X509_NAME *name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<unsigned char const *>("Tovarin Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const *>(commonName),
                               -1, -1, 0);
    X509 *signer = issuer != nullptr ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    AddExtension(c, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(c, signer, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    X509_sign(c, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return certificate;
}

inline std::string ToPEM(X509 *certificate)
{
    BIO *memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate);
    char *text = nullptr;
    long length = BIO_get_mem_data(memory, &text);
    std::string pem(text, size_t(length));
    BIO_free(memory);
    // The engine's form: nothing after the end line.
    while (!pem.empty() && (pem.back() == '\n' || pem.back() == '\r'))
        pem.pop_back();
    return pem;
}

// PKCS #1 v1.5 signature over SHA-1, as plug-in manifests carry.
inline std::vector<unsigned char> Sign(EVP_PKEY *key, void const *data, size_t size,
                                       EVP_MD const *digest = EVP_sha256())
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EXPECT_EQ(EVP_DigestSignInit(context, nullptr, digest, nullptr, key), 1);
    size_t length = 0;
    EVP_DigestSign(context, nullptr, &length, static_cast<unsigned char const *>(data), size);
    std::vector<unsigned char> signature(length);
    EXPECT_EQ(
        EVP_DigestSign(context, signature.data(), &length, static_cast<unsigned char const *>(data), size),
        1);
    signature.resize(length);
    EVP_MD_CTX_free(context);
    return signature;
}

inline void WriteFile(std::string const &path, std::string const &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// One root authority, the leaves it signs and an unrelated self-signed
// certificate; made once per test program (key generation is slow).
struct Authority
{
    Key rootKey = MakeKey();
    Certificate root = MakeCertificate(rootKey.get(), "Tovarin Test Root", nullptr, nullptr, true);
    Key leafKey = MakeKey();
    Certificate leaf = MakeCertificate(leafKey.get(), "Plug-in Maker", root.get(), rootKey.get(), false);
    Certificate expired =
        MakeCertificate(leafKey.get(), "Old Plug-in Maker", root.get(), rootKey.get(), false, -30, -1);
    Key strangerKey = MakeKey();
    Certificate selfSigned = MakeCertificate(strangerKey.get(), "Self Signed Maker", nullptr, nullptr, false);
    Key otherRootKey = MakeKey();
    Certificate otherRoot = MakeCertificate(otherRootKey.get(), "Untrusted Root", nullptr, nullptr, true);
    Certificate foreignLeaf =
        MakeCertificate(leafKey.get(), "Foreign Maker", otherRoot.get(), otherRootKey.get(), false);

    static Authority &Get()
    {
        static Authority authority;
        return authority;
    }
};

} // namespace TestCertificates
