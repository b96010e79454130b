/*
 * Builds a throwaway certificate authority in memory and hands out TLS server contexts whose
 * certificates either chain to it or do not. The constructor makes the root key and root; each
 * context request then makes its own key and certificate through the same builder. The root and
 * its key stay with the object, while a context holds its own references and can outlive it.
 */
#pragma once

// Certificates for the TLS tests, made with the OpenSSL API at test time: a
// test root, server certificates it signs (for 127.0.0.1, or for another
// address) and a self-signed one.

#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>

namespace NetTest {

class TestCertificates
{
public:
    enum class Server
    {
        kSignedForLoopback,
        kSignedForOtherAddress,
        kSelfSigned
    };

    TestCertificates()
    {
        // The key has to exist first, because the root is signed with it: no issuer is passed, so
        // Make signs the certificate with its own key.
        pRootKey = EVP_EC_gen("P-256");
        pRoot = Make(pRootKey, "Vantile Test Root", nullptr, nullptr, true, nullptr, 1);
    }

    ~TestCertificates()
    {
        X509_free(pRoot);
        EVP_PKEY_free(pRootKey);
        if (!sRootFile.empty())
            remove(sRootFile.c_str());
    }

    // A copy would hold the same key, root and file, and both destructors would release them.
    TestCertificates(TestCertificates const &) = delete;
    TestCertificates &operator=(TestCertificates const &) = delete;

    // The root as a PEM file; removed with this object.
    std::string const &WriteRootFile()
    {
        // Written on the first call; later calls return the same path. mkstemp replaces the X's in
        // the array itself, so the path is the real name only after that call.
        if (sRootFile.empty()) {
            char path[] = "/tmp/vantile-test-root-XXXXXX";
            int fd = mkstemp(path);
            FILE *file = fdopen(fd, "w");
            PEM_write_X509(file, pRoot);
            // Flushes the PEM text and closes the descriptor too, which belongs to the stream
            // since fdopen.
            fclose(file);
            sRootFile = path;
        }
        return sRootFile;
    }

    // A server context with a fresh key and certificate of that kind; the
    // caller frees it with SSL_CTX_free.
    SSL_CTX *MakeServerContext(Server kind)
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        char const *san = kind == Server::kSignedForOtherAddress ? "IP:127.0.0.2" : "IP:127.0.0.1";
        X509 *certificate = kind == Server::kSelfSigned
                                ? Make(key, "127.0.0.1", nullptr, nullptr, false, san, 2)
                                : Make(key, "127.0.0.1", pRoot, pRootKey, false, san, 3);
        SSL_CTX *context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate);
        SSL_CTX_use_PrivateKey(context, key);
        // The context took its own references to both, so these are dropped here and the objects
        // live until the context is freed.
        X509_free(certificate);
        EVP_PKEY_free(key);
        return context;
    }

private:
    static void AddExtension(X509 *certificate, X509 *issuer, int nid, char const *value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // Appends a copy at the end, which is why the extension is still freed here.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    // Makes a certificate valid for a day that the caller must free. A null issuer makes it
    // self-signed, with its own name as issuer and its own key as signer.
    static X509 *Make(EVP_PKEY *key, char const *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                      bool authority, char const *san, long serial)
    {
        X509 *certificate = X509_new();
        // The stored value is one less than the version: 2 means X.509 v3, which extensions need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        // Starting an hour back keeps a check made at once inside the validity period.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME *name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<unsigned char const *>(commonName), -1, -1, 0);
        X509 *signer = issuer != nullptr ? issuer : certificate;
        // Comes after the subject is filled in, because a self-signed certificate copies its own
        // subject here.
        X509_set_issuer_name(certificate, X509_get_subject_name(signer));
        if (authority) {
            AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            AddExtension(certificate, signer, NID_basic_constraints, "CA:FALSE");
            AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
            AddExtension(certificate, signer, NID_subject_alt_name, san);
        }
        // Signing comes last, since the signature covers the fields and extensions set above.
        X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
        return certificate;
    }

    EVP_PKEY *pRootKey = nullptr;
    X509 *pRoot = nullptr;
    std::string sRootFile;
};

} // namespace NetTest
