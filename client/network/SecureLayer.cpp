/*
 * Runs the client side of a TLS connection over a socket the caller has already connected, using
 * OpenSSL. Handshake builds a fresh context and session, loads the trusted certificates, ties the
 * session to the expected host and succeeds only with a verified peer certificate. Read and Write
 * then work on that session and turn OpenSSL's codes into Result values; without a session they
 * return kFailed. The extra certificate path is shared by the whole process and read at each
 * handshake, so a change affects later connections only.
 */
#include "client/network/SecureLayer.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Log;

namespace {

std::mutex gTrustedLock;
String &TrustedCertificates()
{
    // Allocated once and never freed, so the path stays usable while other static objects are
    // being destroyed.
    static String *pPath = new String;
    return *pPath;
}

bool IsDottedAddress(String const &host)
{
    in_addr address;
    return inet_pton(AF_INET, host.GetBuffer(), &address) == 1;
}

bool LoadTrustStore(SSL_CTX *context)
{
    // A failure here only warns, because the configured path below may still supply the
    // certificates.
    if (SSL_CTX_set_default_verify_paths(context) != 1)
        Log::Warning(EngineCore::LogCategory::kClientNetwork,
                     "SSL connection : the system's trusted certificates could not be loaded.");
    String path = SecureLayer::GetTrustedCertificates();
    if (path.IsEmpty())
        return true;
    // A trailing slash selects the directory argument: "certs/" is passed as a folder, "certs.pem"
    // as a single file.
    bool const folder = path.EndsBy(String("/"));
    int loaded = SSL_CTX_load_verify_locations(context, folder ? nullptr : path.GetBuffer(),
                                               folder ? path.GetBuffer() : nullptr);
    if (loaded != 1) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "SSL connection : trusted certificates '%s' could not be loaded.", path.GetBuffer());
        return false;
    }
    return true;
}

// An empty host is refused, since without an expected name any valid certificate would pass. A
// dotted IPv4 address is matched against the certificate's IP entries and sends no server name,
// which TLS allows for host names only.
bool SetExpectedPeer(SSL *session, String const &host)
{
    if (host.IsEmpty())
        return false;
    if (IsDottedAddress(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.GetBuffer()) == 1;
    return SSL_set1_host(session, host.GetBuffer()) == 1 &&
           SSL_set_tlsext_host_name(session, host.GetBuffer()) == 1;
}

} // namespace

void SecureLayer::SetTrustedCertificates(String const &path)
{
    std::lock_guard<std::mutex> guard(gTrustedLock);
    TrustedCertificates() = path;
}

String SecureLayer::GetTrustedCertificates()
{
    // The return value is copied before the guard is released, so callers never share the string
    // with a writer.
    std::lock_guard<std::mutex> guard(gTrustedLock);
    return TrustedCertificates();
}

// SSL_connect is called once and a would-block result counts as failure, so the socket should be
// in blocking mode here. Every failure path ends in Shutdown, leaving both pointers null.
bool SecureLayer::Handshake(int socket, String const &host)
{
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_ssl(0, nullptr);
        // The TLS library writes to sockets with plain write(): a peer that
        // went away must give an error, not end the process.
        struct sigaction current = {};
        // Only the default action is replaced; a handler the program installed itself is kept.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
    Shutdown();
    ERR_clear_error();

    pContext = SSL_CTX_new(TLS_client_method());
    if (pContext == nullptr) {
        Log::Warning(EngineCore::LogCategory::kClientNetwork, "Failed to create SSL socket : no TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(pContext, TLS1_2_VERSION);
    SSL_CTX_set_verify(pContext, SSL_VERIFY_PEER, nullptr);
    // Write may accept fewer bytes than offered, and a retry may pass the same bytes from another
    // address, as when a buffer was reallocated.
    SSL_CTX_set_mode(pContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!LoadTrustStore(pContext)) {
        Shutdown();
        return false;
    }

    pSession = SSL_new(pContext);
    // BIO_NOCLOSE leaves the socket's ownership with the caller.
    BIO *bio = pSession != nullptr ? BIO_new_socket(socket, BIO_NOCLOSE) : nullptr;
    if (bio == nullptr || !SetExpectedPeer(pSession, host)) {
        // The session does not own the BIO until SSL_set_bio, so it is freed separately; null is
        // accepted.
        BIO_free(bio);
        Log::Warning(EngineCore::LogCategory::kClientNetwork,
                     "Failed to create SSL socket : Handshake failure");
        Shutdown();
        return false;
    }
    SSL_set_bio(pSession, bio, bio);

    int const result = SSL_connect(pSession);
    long const verify = SSL_get_verify_result(pSession);
    if (result <= 0) {
        int const code = SSL_get_error(pSession, result);
        if (verify != X509_V_OK)
            Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                          "SSL connection : Certificate can't be verified (error code : %ld).", verify);
        else if (code == SSL_ERROR_SSL)
            Log::Warning(EngineCore::LogCategory::kClientNetwork,
                         "Failed to create SSL socket : Handshake failure");
        else
            Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                          "Failed to create SSL socket (SSL error code : %d, error code : %d).", code, errno);
        Shutdown();
        return false;
    }
    X509 *certificate = SSL_get1_peer_certificate(pSession);
    // OpenSSL also reports X509_V_OK when the peer sent no certificate, so its presence is tested
    // too.
    bool const verified = certificate != nullptr && verify == X509_V_OK;
    X509_free(certificate);
    if (!verified) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "SSL connection : Certificate can't be verified (error code : %ld).", verify);
        Shutdown();
        return false;
    }
    return true;
}

void SecureLayer::Shutdown()
{
    if (pSession != nullptr) {
        // The goodbye is sent only after a completed handshake, and the peer's reply is not
        // awaited.
        if (SSL_is_init_finished(pSession))
            SSL_shutdown(pSession);
        SSL_free(pSession);
        pSession = nullptr;
    }
    if (pContext != nullptr) {
        SSL_CTX_free(pContext);
        pContext = nullptr;
    }
    ERR_clear_error();
}

// These bytes are already decrypted and held by OpenSSL, so polling the socket would not reveal
// them.
int SecureLayer::GetPendingCount() const { return pSession != nullptr ? SSL_pending(pSession) : 0; }

SecureLayer::Result SecureLayer::Write(void const *data, int count, int &written)
{
    written = 0;
    if (pSession == nullptr)
        return Result::kFailed;
    int const result = SSL_write(pSession, data, count);
    if (result > 0) {
        written = result;
        return Result::kDone;
    }
    // The code must be fetched before the error queue is cleared, because SSL_get_error consults
    // it. Either direction can block a write, as TLS may need to read first.
    int const code = SSL_get_error(pSession, result);
    ERR_clear_error();
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
        return Result::kWouldBlock;
    return Result::kFailed;
}

SecureLayer::Result SecureLayer::Read(void *data, int count, int &read)
{
    read = 0;
    if (pSession == nullptr)
        return Result::kFailed;
    int const result = SSL_read(pSession, data, count);
    if (result > 0) {
        read = result;
        return Result::kDone;
    }
    int const code = SSL_get_error(pSession, result);
    ERR_clear_error();
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
        return Result::kWouldBlock;
    if (code == SSL_ERROR_ZERO_RETURN)
        return Result::kClosed;
    // A peer that closes without the TLS goodbye ends the stream too.
    if (code == SSL_ERROR_SYSCALL && result == 0)
        return Result::kClosed;
    return Result::kFailed;
}

} // namespace Tovarin::ClientCore
