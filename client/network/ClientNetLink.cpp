#include "client/network/ClientNetLink.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netdb.h>
#include <unistd.h>

namespace Tovarin::ClientCore {

namespace {

std::atomic<uint32_t> gSocketStartupCount{0};

constexpr int32_t kHTTPPort = 80;
constexpr int32_t kHTTPSPort = 443;
constexpr size_t kHostNameSize = 256;

bool IsPrivateAddress(uint32_t address)
{
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
           (address >> 16) == ((192u << 8) | 168u);
}

} // namespace

ClientNetLink::ClientNetLink() : sSourcePage("localhost") { gSocketStartupCount.fetch_add(1); }

ClientNetLink::~ClientNetLink()
{
    bStopped = true;
    gSocketStartupCount.fetch_sub(1);
}

uint32_t ClientNetLink::GetSocketStartupCount() { return gSocketStartupCount.load(); }

void ClientNetLink::SetWakeUpConnectionCallback(WakeUpConnectionCallback callback, void *userData)
{
    pWakeUpConnectionCallback = callback;
    pWakeUpConnectionUserData = userData;
}

void ClientNetLink::SetProxy(String const &host, int32_t port)
{
    sProxyHost = host;
    iProxyPort = port;
}

void ClientNetLink::SetTimeoutSeconds(float seconds)
{
    fTimeoutSeconds = seconds > 0.0f ? seconds : kUnsetTimeoutSeconds;
}

void ClientNetLink::SetProxyError(char const *text)
{
    std::lock_guard<std::mutex> guard(oProxyErrorLock);
    sProxyError = text;
}

bool ClientNetLink::TakeProxyError(String &text)
{
    std::lock_guard<std::mutex> guard(oProxyErrorLock);
    if (sProxyError.IsEmpty())
        return false;
    text = sProxyError;
    sProxyError.Empty();
    return true;
}

void ClientNetLink::SplitHostAndPort(String const &text, String &host, int32_t &port)
{
    int colon = text.FindFirst(':');
    if (colon < 0) {
        host = text;
        port = kDefaultServerPort;
        return;
    }
    host = text.Left(uint32_t(colon));
    port = int32_t(strtol(text.GetBuffer() + colon + 1, nullptr, 10));
}

bool ClientNetLink::ParseURL(String const &url, String &host, int32_t &port, bool &secure)
{
    secure = url.BeginsBy(String("https"));
    int scheme = url.FindFirst("://");
    uint32_t hostStart = scheme >= 0 ? uint32_t(scheme) + 3 : 0;
    int slash = url.FindFirst("/", hostStart);
    bool noPath = slash < 0;
    uint32_t hostEnd = noPath ? url.GetLength() : uint32_t(slash);
    int colon = url.FindFirst(":", hostStart, hostEnd);
    if (colon >= 0) {
        host = url.Mid(hostStart, uint32_t(colon) - hostStart);
        port = int32_t(strtol(url.GetBuffer() + colon + 1, nullptr, 10));
    } else {
        host = url.Mid(hostStart, hostEnd - hostStart);
        port = secure ? kHTTPSPort : kHTTPPort;
    }
    return noPath;
}

String ClientNetLink::GetLocalAddress()
{
    char name[kHostNameSize] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return String();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return String();
    String result(name);
    for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        auto const *address = reinterpret_cast<sockaddr_in const *>(entry->ai_addr);
        if (!IsPrivateAddress(ntohl(address->sin_addr.s_addr)))
            continue;
        char dotted[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof(dotted)) != nullptr)
            result = dotted;
    }
    freeaddrinfo(found);
    return result;
}

} // namespace Tovarin::ClientCore
