/*
 * Plays the server side of a test's network exchange. The LoopbackServer constructor binds and
 * listens before it starts the accept thread, so the port is usable as soon as it returns.
 * AcceptLoop starts one worker per accepted socket; Serve does the optional TLS handshake there
 * and runs the handler on a Connection that closes itself when the handler returns. Workers share
 * the counters as atomics and the request list under oLock. Handlers of several connections can
 * run at once, so a handler must guard whatever state it shares.
 */
#pragma once

// A small TCP server on 127.0.0.1 for the network tests: it accepts a
// bounded number of connections within a bounded time, optionally speaks
// TLS, and hands each connection to the test's handler on its own thread.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NetTest {

// Bounds accepting only: workers already started are limited by the socket timeouts and by their
// handler.
constexpr int kServerLifetimeMs = 30000;
constexpr int kSocketTimeoutMs = 3000;

class LoopbackServer;

class Connection
{
public:
    Connection(LoopbackServer &server, int fd, SSL *ssl) : oServer(server), iFd(fd), pSSL(ssl) {}
    ~Connection() { Close(); }

    // Raw bytes as they arrive; empty when the peer closed or timed out.
    std::string ReadSome()
    {
        char data[16384];
        int const n =
            pSSL != nullptr ? SSL_read(pSSL, data, sizeof(data)) : int(recv(iFd, data, sizeof(data), 0));
        return n > 0 ? std::string(data, size_t(n)) : std::string();
    }

    // One HTTP request: the header and as many body bytes as its
    // Content-Length announces.
    bool ReadRequest()
    {
        // For "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\n" the blank line is found at 34, so the
        // body starts at 38 and reading goes on until 43 bytes are held.
        size_t headerEnd = std::string::npos;
        while ((headerEnd = sRequest.find("\r\n\r\n")) == std::string::npos) {
            std::string more = ReadSome();
            if (more.empty())
                return false;
            sRequest += more;
        }
        size_t const bodyStart = headerEnd + 4;
        size_t length = 0;
        // Lowercased so that the field name matches in any case; sRequest keeps the bytes as
        // received.
        std::string lower = sRequest.substr(0, bodyStart);
        for (char &c : lower)
            c = char(tolower(c));
        // The leading line break keeps the name from matching inside another field. The pattern is
        // 17 characters long, and strtoul skips the space after the colon. Without the field the
        // length stays 0.
        size_t const field = lower.find("\r\ncontent-length:");
        if (field != std::string::npos)
            length = size_t(strtoul(lower.c_str() + field + 17, nullptr, 10));
        while (sRequest.size() < bodyStart + length) {
            std::string more = ReadSome();
            if (more.empty())
                return false;
            sRequest += more;
        }
        return true;
    }

    void Write(std::string const &data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            // Either call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // send to a closed peer into an error instead of a SIGPIPE that would end the test
            // process.
            int const n = pSSL != nullptr
                              ? SSL_write(pSSL, data.data() + sent, int(data.size() - sent))
                              : int(send(iFd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    // Keeps the connection open until the test ends it (bounded).
    void HoldOpen(int milliseconds = kSocketTimeoutMs);

    // May be called early by a handler and again by the destructor: the cleared fields make the
    // second call do nothing. TLS is shut down while the socket is still open, because its closing
    // message travels over it.
    void Close()
    {
        if (pSSL != nullptr) {
            SSL_shutdown(pSSL);
            SSL_free(pSSL);
            pSSL = nullptr;
        }
        if (iFd >= 0) {
            shutdown(iFd, SHUT_RDWR);
            close(iFd);
            iFd = -1;
        }
    }

    std::string const &GetRequest() const { return sRequest; }

private:
    LoopbackServer &oServer;
    int iFd;
    SSL *pSSL;
    std::string sRequest;
};

class LoopbackServer
{
public:
    using Handler = std::function<void(Connection &, int index)>;

    // tls: the server's context (owned by the caller), or null for plain TCP.
    LoopbackServer(Handler handler, int maxConnections, SSL_CTX *tls = nullptr)
        : oHandler(std::move(handler)), iMaxConnections(maxConnections), pTLS(tls)
    {
        iListen = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(iListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname reads back which one it was.
        address.sin_port = 0;
        bind(iListen, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        listen(iListen, 16);
        socklen_t length = sizeof(address);
        getsockname(iListen, reinterpret_cast<sockaddr *>(&address), &length);
        iPort = ntohs(address.sin_port);
        oAcceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackServer()
    {
        // The accept thread is joined first, since it alone adds to aWorkers; after that the list
        // can be walked without a lock. HoldOpen sees bStop and returns early.
        bStop = true;
        if (oAcceptThread.joinable())
            oAcceptThread.join();
        for (std::thread &worker : aWorkers)
            worker.join();
        close(iListen);
    }

    uint16_t GetPort() const { return iPort; }
    bool IsStopping() const { return bStop.load(); }
    int GetAcceptedCount() const { return iAccepted.load(); }
    int GetMaxConcurrent() const { return iMaxConcurrent.load(); }

    std::vector<std::string> GetRequests()
    {
        std::lock_guard<std::mutex> guard(oLock);
        return aRequests;
    }

    void RecordRequest(std::string const &request)
    {
        std::lock_guard<std::mutex> guard(oLock);
        aRequests.push_back(request);
    }

private:
    void AcceptLoop()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerLifetimeMs);
        while (!bStop && iAccepted < iMaxConnections && std::chrono::steady_clock::now() < deadline) {
            // The 10 ms wait lets the loop notice bStop, the connection limit or the deadline
            // without a client having to connect.
            pollfd listener = {iListen, POLLIN, 0};
            if (poll(&listener, 1, 10) <= 0)
                continue;
            int const fd = accept(iListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            int const index = iAccepted++;
            timeval timeout = {kSocketTimeoutMs / 1000, (kSocketTimeoutMs % 1000) * 1000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            aWorkers.emplace_back([this, fd, index] { Serve(fd, index); });
        }
    }

    void Serve(int fd, int index)
    {
        int const now = ++iConcurrent;
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // this thread has stored its count or another has stored one at least as high.
        int seen = iMaxConcurrent.load();
        while (now > seen && !iMaxConcurrent.compare_exchange_weak(seen, now)) {
        }
        SSL *ssl = nullptr;
        if (pTLS != nullptr) {
            ssl = SSL_new(pTLS);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) <= 0) {
                // No Connection exists yet, so both handles are released here. The handler is not
                // run, though the connection still counts as accepted.
                SSL_free(ssl);
                close(fd);
                --iConcurrent;
                return;
            }
        }
        {
            // The inner scope closes the connection before the concurrent count drops.
            Connection connection(*this, fd, ssl);
            oHandler(connection, index);
        }
        --iConcurrent;
    }

    Handler oHandler;
    int iMaxConnections;
    SSL_CTX *pTLS;
    int iListen = -1;
    uint16_t iPort = 0;
    std::atomic<bool> bStop{false};
    std::atomic<int> iAccepted{0};
    std::atomic<int> iConcurrent{0};
    std::atomic<int> iMaxConcurrent{0};
    std::thread oAcceptThread;
    std::vector<std::thread> aWorkers;
    std::mutex oLock;
    std::vector<std::string> aRequests;
};

// Defined down here because it needs the complete LoopbackServer.
inline void Connection::HoldOpen(int milliseconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!oServer.IsStopping() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace NetTest
