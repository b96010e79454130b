#pragma once

#include "foundation/String.h"

#include <cstdint>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::String;

// The TLS client of a secure HTTP transfer over an open socket: a context and
// a session (OpenSSL), from the handshake until Shutdown or the next
// handshake. The peer's certificate chain is verified against the system's
// trusted roots and, when one is configured, an extra PEM file of trusted
// certificates; its name or address must match the host asked for.
class SecureLayer
{
public:
    enum class Result
    {
        kDone,
        kWouldBlock,
        kClosed,
        kFailed
    };

    SecureLayer() = default;
    ~SecureLayer() { Shutdown(); }
    SecureLayer(SecureLayer const &) = delete;
    SecureLayer &operator=(SecureLayer const &) = delete;

    // Process-wide PEM file (or folder of hashed certificates, when it ends
    // with '/') trusted in addition to the system's roots; empty for none.
    static void SetTrustedCertificates(String const &path);
    static String GetTrustedCertificates();

    // Runs the handshake on a blocking socket; a failure, an unverified
    // certificate or a host mismatch logs a warning and gives false.
    bool Handshake(int socket, String const &host);
    // Shuts the session down and frees the session and the context.
    void Shutdown();
    bool IsOpen() const { return pSession != nullptr; }

    // Decrypted bytes already buffered by the session.
    int GetPendingCount() const;
    Result Write(void const *data, int count, int &written);
    Result Read(void *data, int count, int &read);

private:
    SSL_CTX *pContext = nullptr;
    SSL *pSession = nullptr;
};

} // namespace Tovarin::ClientCore
