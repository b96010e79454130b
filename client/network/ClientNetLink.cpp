#include "client/network/ClientNetLink.h"

#include "client/ClientGameSession.h"
#include "client/SystemInformation.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/HTTPConnectionManager.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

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
constexpr int kNetworkCategory = 116;
// A leading "/" of a relative address is joined to the base's scheme and
// host: the first "/" at or after this index ends them.
constexpr uint32_t kHostSearchStart = 10;

bool IsPrivateAddress(uint32_t address)
{
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
           (address >> 16) == ((192u << 8) | 168u);
}

} // namespace

ClientNetLink::ClientNetLink() : sSourcePage("localhost")
{
    gSocketStartupCount.fetch_add(1);
    EngineCore::Memory::New(pEnvironment);
}

ClientNetLink::~ClientNetLink()
{
    bStopped = true;
    if (pKernel != nullptr) {
        pKernel->SetOpenURLCallback(nullptr, nullptr);
        pKernel->SetNetworkAuthenticateCallback(nullptr, nullptr);
    }
    if (bOwnsHTTPManager)
        EngineCore::Memory::Delete(pHTTPManager);
    pHTTPManager = nullptr;
    if (pSession != nullptr)
        pSession->SetServerLookupCallback(nullptr, nullptr);
    EngineCore::Memory::Delete(pEnvironment);
    pSession = nullptr;
    gSocketStartupCount.fetch_sub(1);
}

bool ClientNetLink::Init(Kernel *kernel, ClientGameSession *session)
{
    pKernel = kernel;
    pSession = session;
    if (pHTTPManager == nullptr) {
        if (EngineCore::Memory::New(pHTTPManager, this) != nullptr) {
            bOwnsHTTPManager = true;
            pHTTPManager->SetClientType(iClientType);
        }
    }
    ReadProxySetting();
    if (pKernel != nullptr) {
        pKernel->SetOpenURLCallback(&ClientNetLink::OnOpenURL, this);
        pKernel->SetNetworkAuthenticateCallback(&ClientNetLink::OnNetworkAuthenticate, this);
    }
    if (pSession != nullptr && pEnvironment != nullptr)
        pSession->SetServerLookupCallback(&ClientNetworkEnvironment::LookupServerHook, pEnvironment);
    return true;
}

void ClientNetLink::OnNetworkAuthenticate(String const &url, String const &login, String const &password,
                                          void *user)
{
    if (auto *link = static_cast<ClientNetLink *>(user))
        link->Authenticate(url, login, password);
}

void ClientNetLink::Authenticate(String const &url, String const &login, String const &password)
{
    if (pHTTPManager == nullptr || pEnvironment == nullptr)
        return;
    if (pKernel != nullptr && pKernel->GetNetworkInfos() != nullptr)
        pKernel->GetNetworkInfos()->hServers.RemoveAll();
    HTTPCallbacks callbacks;
    callbacks.pReceive = &ClientNetworkEnvironment::OnNetworkResponse;
    callbacks.pReceiveUser2 = this;
    pEnvironment->Authenticate(pHTTPManager, callbacks, url, login, password);
}

void ClientNetLink::ReadProxySetting()
{
    int port = 0;
    String host;
    if (!ReadProxySettings(port, host))
        return;
    if (host.IsEmpty()) {
        sProxyHost.Empty();
        iProxyPort = -1;
        return;
    }
    EngineCore::Log::MessageF(kNetworkCategory, "Socks Proxy Host : %s ", host.GetBuffer());
    EngineCore::Log::MessageF(kNetworkCategory, "Socks Proxy Port : %i ", port);
    SetProxy(host, port);
}

void ClientNetLink::OnOpenURL(String const &url, String const &target, void *user)
{
    auto *link = static_cast<ClientNetLink *>(user);
    if (link != nullptr && link->pHTTPManager != nullptr)
        link->pHTTPManager->OpenURL(url, target);
}

void ClientNetLink::RunOneFrame()
{
    if (pHTTPManager != nullptr)
        pHTTPManager->RunOneFrame();
    if (pKernel != nullptr && pKernel->IsInitialized() && pKernel->GetNetworkInfos() != nullptr &&
        pEnvironment != nullptr)
        pEnvironment->SyncWithKernel(*pKernel->GetNetworkInfos(), nullptr);
    String error;
    if (TakeProxyError(error))
        EngineCore::Log::Warning(kNetworkCategory, error.GetBuffer());
}

void ClientNetLink::Reset(bool keepStopped)
{
    bStopped = true;
    if (pEnvironment != nullptr)
        pEnvironment->Reset(pKernel != nullptr && pKernel->IsInitialized() ? pKernel->GetNetworkInfos()
                                                                           : nullptr);
    if (pHTTPManager != nullptr)
        pHTTPManager->StopAndClear(keepStopped);
    bStopped = !keepStopped;
}

void ClientNetLink::SetClientType(uint32_t type)
{
    iClientType = type;
    if (pHTTPManager != nullptr)
        pHTTPManager->SetClientType(type);
}

void ClientNetLink::SetMaxHTTPConnections(int32_t count)
{
    if (pHTTPManager != nullptr)
        pHTTPManager->SetMaxConnections(uint32_t(count < 0 ? -int64_t(count) : count));
}

void ClientNetLink::UpdateSourcePage(String const &url)
{
    if (pHTTPManager == nullptr || !pHTTPManager->GetSourcePage().IsEmpty() || url.FindFirst("http://") < 0)
        return;
    int slash = url.FindLast('/');
    String page = slash < 0 ? url : url.Left(uint32_t(slash) + 1);
    pHTTPManager->SetSourcePage(page);
    sSourcePage = page;
    EngineCore::Log::MessageF(kNetworkCategory, "change Source Page to %s ", page.GetBuffer());
}

String ClientNetLink::MakeAbsoluteURL(String const &base, String const &url) const
{
    if (url.FindFirst("://") >= 0)
        return url;
    String const *root = &base;
    if (root->IsEmpty() && pHTTPManager != nullptr)
        root = &pHTTPManager->GetSourcePage();
    if (root->IsEmpty())
        return url;
    if (url.BeginsBy(String("/"))) {
        int hostEnd = root->FindFirst("/", kHostSearchStart);
        String joined = hostEnd < 0 ? *root : root->Left(uint32_t(hostEnd));
        joined += url;
        return joined;
    }
    String joined = *root;
    joined += url;
    return joined;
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
