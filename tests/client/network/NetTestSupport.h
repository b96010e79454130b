#pragma once

// Shared pieces of the HTTP tests: a receive callback that collects what it
// is given, a pump loop bounded in time, and a capture of warning lines.

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "foundation/Log.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NetTest {

using Tovarin::ClientCore::HTTPCallbacks;
using Tovarin::ClientCore::HTTPConnectionManager;
using Tovarin::ClientCore::HTTPRequest;

// What a receive callback saw. By default it consumes every byte it is
// given and finishes when the transfer is done or failed.
struct Collector
{
    std::string body;
    std::string header;
    int calls = 0;
    int failures = 0;
    int finishedCalls = 0;
    bool sawDone = false;
    // Optional: decides the result instead of the default.
    std::function<int32_t(Collector &, char const *, int32_t, uint8_t)> policy;

    static int32_t Receive(char const *data, int32_t length, int32_t /*contentLength*/, uint8_t done,
                           char const *header, void *user1, void * /*user2*/)
    {
        auto &self = *static_cast<Collector *>(user1);
        ++self.calls;
        self.header = header != nullptr ? header : "";
        if (self.policy)
            return self.policy(self, data, length, done);
        if (length == HTTPRequest::kLengthFailed) {
            ++self.failures;
            ++self.finishedCalls;
            return HTTPRequest::kResultFinished;
        }
        if (data != nullptr && length > 0)
            self.body.append(data, size_t(length));
        if (done) {
            self.sawDone = true;
            ++self.finishedCalls;
            return HTTPRequest::kResultFinished;
        }
        return length > 0 ? length : HTTPRequest::kResultNothingConsumed;
    }

    HTTPCallbacks Callbacks()
    {
        HTTPCallbacks callbacks;
        callbacks.pReceive = &Collector::Receive;
        callbacks.pReceiveUser1 = this;
        return callbacks;
    }

    bool Finished() const { return finishedCalls > 0; }
};

inline bool PumpUntil(HTTPConnectionManager &manager, std::function<bool()> const &condition,
                      int milliseconds = 15000)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        manager.RunOneFrame();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The lines logged while it lives: warnings, and messages too when asked.
class LogCapture
{
public:
    explicit LogCapture(bool withMessages = true) : bWithMessages(withMessages)
    {
        Lines().clear();
        if (bWithMessages)
            Tovarin::EngineCore::Log::SetMessageCallback(&LogCapture::OnLine);
        Tovarin::EngineCore::Log::SetWarningCallback(&LogCapture::OnLine);
    }
    ~LogCapture()
    {
        if (bWithMessages)
            Tovarin::EngineCore::Log::SetMessageCallback(nullptr);
        Tovarin::EngineCore::Log::SetWarningCallback(nullptr);
    }
    LogCapture(LogCapture const &) = delete;
    LogCapture &operator=(LogCapture const &) = delete;

    bool Contains(std::string const &text) const
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (std::string const &line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void OnLine(int /*category*/, char const *text)
    {
        std::lock_guard<std::mutex> guard(Lock());
        Lines().push_back(text);
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }

    bool bWithMessages;
};

// Warning lines logged while it lives.
class WarningCapture : public LogCapture
{
public:
    WarningCapture() : LogCapture(false) {}
};

// A loopback port nothing listens on (bound once by the system, then
// released): connections to it are refused, and a server may take it.
inline uint16_t UnusedLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline std::string Url(uint16_t port, std::string const &path, char const *host = "127.0.0.1",
                       char const *scheme = "http")
{
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
}

inline std::string HeaderOf(std::string const &request)
{
    return request.substr(0, request.find("\r\n\r\n") + 4);
}
inline std::string BodyOf(std::string const &request) { return request.substr(request.find("\r\n\r\n") + 4); }

} // namespace NetTest
