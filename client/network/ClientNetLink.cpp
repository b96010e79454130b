/*
 * Joins the kernel's network requests to the HTTP manager, the QMBIN manager and the client's
 * network environment. Init creates the managers and registers static hooks that receive this
 * object as their user pointer, and the destructor undoes that in a fixed order. Requests travel
 * from the kernel through the hooks, or through the nested connection object, to a manager.
 * Results come back through the setters, which write to the environment and in part directly to
 * the kernel's record, and RunOneFrame brings the two into step. The managers, kernel, session and
 * environment may each be null, so methods check before use.
 */
#include "client/network/ClientNetLink.h"

#include "client/ClientGameSession.h"
#include "client/SystemInformation.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINFrame.h"
#include "client/network/QMBINRequest.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netdb.h>
#include <unistd.h>

namespace Tovarin::ClientCore {

namespace {

// Counts the living ClientNetLink objects: the constructor adds one and the destructor takes it
// off. It is atomic, so links may come and go on different threads.
std::atomic<uint32_t> gSocketStartupCount{0};

constexpr int32_t kHTTPPort = 80;
constexpr int32_t kHTTPSPort = 443;
constexpr size_t kHostNameSize = 256;
// A leading "/" of a relative address is joined to the base's scheme and
// host: the first "/" at or after this index ends them.
constexpr uint32_t kHostSearchStart = 10;

// Expects the address in host byte order and tests the private IPv4 ranges by their leading bits.
// For 172.16 to 172.31 the top 12 bits are 172 * 16 + 1 = 2753, while 172.32 gives 2754 and fails.
bool IsPrivateAddress(uint32_t address)
{
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
           (address >> 16) == ((192u << 8) | 168u);
}

} // namespace

// Only the environment is made here; the managers wait for Init, when the kernel and session are
// known.
ClientNetLink::ClientNetLink() : sSourcePage("localhost")
{
    gSocketStartupCount.fetch_add(1);
    EngineCore::Memory::New(pEnvironment);
}

// The hooks go first, so the kernel cannot call into a link that is partly torn down. The
// environment goes after the managers and the session callback, because both were given pointers
// to it or to this object.
ClientNetLink::~ClientNetLink()
{
    bStopped = true;
    RemoveNetworkHooks();
    // Only a manager that Init created is deleted here; one that was already set is merely
    // forgotten.
    if (bOwnsHTTPManager)
        EngineCore::Memory::Delete(pHTTPManager);
    pHTTPManager = nullptr;
    // The manager's thread ends before the session it reports to goes.
    EngineCore::Memory::Delete(pQMBINManager);
    pQMBINManager = nullptr;
    if (pSession != nullptr) {
        // The callback's user pointer is the environment, so it must be cleared before the
        // environment is deleted.
        pSession->SetServerLookupCallback(nullptr, nullptr);
        // The session may have been given another link since; that one is left in place.
        if (pSession->GetLink() == this)
            pSession->SetLink(nullptr);
    }
    EngineCore::Memory::Delete(pEnvironment);
    pEnvironment = nullptr;
    pSession = nullptr;
    gSocketStartupCount.fetch_sub(1);
}

// Returns true even when a manager could not be created; the other methods then skip the missing
// one. A repeated call keeps the existing managers and binds them again. The kernel and session
// are stored first because the steps below read them.
bool ClientNetLink::Init(Kernel *kernel, ClientGameSession *session)
{
    pKernel = kernel;
    pSession = session;
    if (pHTTPManager == nullptr) {
        if (EngineCore::Memory::New(pHTTPManager, this) != nullptr) {
            bOwnsHTTPManager = true;
            // Passes on a client type that was set before the manager existed.
            pHTTPManager->SetClientType(iClientType);
        }
    }
    // Requests find their server's cookies in the network environment.
    if (pHTTPManager != nullptr && pEnvironment != nullptr)
        pHTTPManager->SetEnvironmentCallbacks(&ClientNetworkEnvironment::FindOrCreateServerHook,
                                              &ClientNetworkEnvironment::ServerCookiesHook,
                                              &ClientNetworkEnvironment::SearchFailedHook, pEnvironment);
    CreateQMBINManager();
    ReadProxySetting();
    // The hooks are installed after the managers are set up, so a kernel request finds them ready.
    InstallNetworkHooks();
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

// Without an HTTP manager or environment nothing happens and the kernel's server list stays as it
// was. Otherwise the list is emptied before the login is sent, and the answer goes to
// OnNetworkResponse with this link as its second user pointer.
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

void ClientNetLink::SetSession(ClientGameSession *session)
{
    pSession = session;
    // A null session stays null through the cast, so this also detaches the manager from its host.
    if (pQMBINManager != nullptr)
        pQMBINManager->SetHost(static_cast<QMBINSessionHost *>(session));
}

// The link, host and marker are set on an existing manager too, so a second Init with another
// kernel or session takes effect. Without a kernel the runtime marker is used.
void ClientNetLink::CreateQMBINManager()
{
    if (pQMBINManager == nullptr)
        EngineCore::Memory::New(pQMBINManager);
    if (pQMBINManager == nullptr)
        return;
    pQMBINManager->SetLink(this);
    pQMBINManager->SetHost(static_cast<QMBINSessionHost *>(pSession));
    bool const authoring = pKernel != nullptr && pKernel->GetMode() == Kernel::kModeAuthoring;
    pQMBINManager->SetMarker(String(authoring ? kAuthoringMarker : kRuntimeMarker));
}

// Each hook gets this object as its user pointer. A hook added here must also be cleared in
// RemoveNetworkHooks, or the kernel would keep a pointer to a deleted link.
void ClientNetLink::InstallNetworkHooks()
{
    if (pKernel == nullptr)
        return;
    pKernel->SetOpenURLCallback(&ClientNetLink::OnOpenURL, this);
    pKernel->SetNetworkAuthenticateCallback(&ClientNetLink::OnNetworkAuthenticate, this);
    pKernel->SetNetworkCreateHostCallback(&ClientNetLink::OnNetworkCreateHost, this);
    pKernel->SetNetworkSearchLANServerCallback(&ClientNetLink::OnNetworkSearchLANServer, this);
    pKernel->SetNetworkDisconnectCallback(&ClientNetLink::OnNetworkDisconnect, this);
}

void ClientNetLink::RemoveNetworkHooks()
{
    if (pKernel == nullptr)
        return;
    pKernel->SetOpenURLCallback(nullptr, nullptr);
    pKernel->SetNetworkAuthenticateCallback(nullptr, nullptr);
    pKernel->SetNetworkCreateHostCallback(nullptr, nullptr);
    pKernel->SetNetworkSearchLANServerCallback(nullptr, nullptr);
    pKernel->SetNetworkDisconnectCallback(nullptr, nullptr);
}

// There are three outcomes. With no setting, the current proxy stays. With a setting that yields
// no host, such as a list without a socks entry, the proxy is cleared and the port becomes -1.
// Otherwise host and port are logged and stored.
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
    EngineCore::Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Socks Proxy Host : %s ",
                              host.GetBuffer());
    EngineCore::Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Socks Proxy Port : %i ", port);
    SetProxy(host, port);
}

void ClientNetLink::OnOpenURL(String const &url, String const &target, void *user)
{
    auto *link = static_cast<ClientNetLink *>(user);
    if (link != nullptr && link->pHTTPManager != nullptr)
        link->pHTTPManager->OpenURL(url, target);
}

// Both managers run before BuildHostName, so whatever they changed in the environment reaches the
// kernel in the same frame. The kernel's record is left alone until the kernel is initialized.
void ClientNetLink::RunOneFrame()
{
    if (pQMBINManager != nullptr)
        pQMBINManager->Step();
    if (pHTTPManager != nullptr)
        pHTTPManager->RunOneFrame();
    if (pKernel != nullptr && pKernel->IsInitialized())
        BuildHostName();
    String error;
    // Taking the error also clears it, so it is logged once. Both status values fall back to 0,
    // since a failed proxy leaves neither server nor session usable.
    if (TakeProxyError(error)) {
        EngineCore::Log::Warning(EngineCore::LogCategory::kClientNetwork, error.GetBuffer());
        if (pEnvironment != nullptr) {
            pEnvironment->iServerStatus = 0;
            pEnvironment->iSessionStatus = 0;
        }
    }
}

// The managers are cleared and restarted but not rebuilt, so the pointers held here stay valid.
void ClientNetLink::Reset(bool keepStopped)
{
    bStopped = true;
    // Clearing the environment also brings the kernel's record into step.
    if (pEnvironment != nullptr)
        pEnvironment->Reset(pKernel != nullptr && pKernel->IsInitialized() ? pKernel->GetNetworkInfos()
                                                                           : nullptr);
    if (pHTTPManager != nullptr)
        pHTTPManager->StopAndClear(keepStopped);
    if (pQMBINManager != nullptr)
        pQMBINManager->Restart();
    bStopped = !keepStopped;
}

// ---------------------------------------------------------------------------
// Kernel network hooks

void ClientNetLink::OnNetworkCreateHost(unsigned short port, void *user)
{
    auto *link = static_cast<ClientNetLink *>(user);
    if (link != nullptr && link->pQMBINManager != nullptr)
        link->pQMBINManager->CreateServer(int32_t(port));
}

void ClientNetLink::ClearKernelServers()
{
    if (Kernel::NetworkInfos *infos = pKernel != nullptr ? pKernel->GetNetworkInfos() : nullptr)
        infos->hServers.RemoveAll();
}

// Forgets the current server and session and empties both server lists, so that results of an
// earlier search do not mix with the new ones.
void ClientNetLink::OnNetworkSearchLANServer(unsigned short port, void *user)
{
    auto *link = static_cast<ClientNetLink *>(user);
    if (link == nullptr || link->pEnvironment == nullptr)
        return;
    ClientNetworkEnvironment *environment = link->pEnvironment;
    environment->iCurrentServerKey = 0;
    environment->iServerStatus = 0;
    environment->iCurrentSessionKey = 0;
    environment->iSessionStatus = 0;
    environment->GetKnownServers().RemoveAll();
    link->ClearKernelServers();
    // The pending status goes to the environment, the kernel's record and the QMBIN manager before
    // the search starts. Set afterwards, it could overwrite a result that had already arrived.
    environment->SetSearchStatus(ClientNetworkEnvironment::kSearchPending);
    if (Kernel::NetworkInfos *infos = link->pKernel != nullptr ? link->pKernel->GetNetworkInfos() : nullptr)
        infos->iNetworkStatus = int32_t(ClientNetworkEnvironment::kSearchPending);
    if (link->pQMBINManager != nullptr) {
        link->pQMBINManager->SetSearchStatus(int32_t(ClientNetworkEnvironment::kSearchPending));
        link->pQMBINManager->SearchServers(int32_t(port));
    }
}

// Drops the connection first, then the remote users, then the records on both sides. The host with
// no name and kNoPort is the request to disconnect.
void ClientNetLink::OnNetworkDisconnect(void *user)
{
    auto *link = static_cast<ClientNetLink *>(user);
    if (link == nullptr)
        return;
    if (link->pQMBINManager != nullptr) {
        link->pQMBINManager->SetHost(String(), QMBINRequest::kNoPort);
        link->pQMBINManager->SearchServers(-1);
    }
    // Users of the session just left are not in the game any more.
    if (link->pSession != nullptr)
        link->pSession->RemoveAllRemoteUsers();
    if (ClientNetworkEnvironment *environment = link->pEnvironment) {
        environment->SetSearchStatus(0);
        environment->iCurrentServerKey = 0;
        environment->iServerStatus = 0;
        environment->iCurrentSessionKey = 0;
        environment->iSessionStatus = 0;
        environment->GetKnownServers().RemoveAll();
        // A new search leaves this table alone; only a disconnect empties it as well.
        environment->GetEnvironmentServers().RemoveAll();
    }
    if (Kernel::NetworkInfos *infos = link->pKernel != nullptr ? link->pKernel->GetNetworkInfos() : nullptr) {
        infos->hServers.RemoveAll();
        infos->iCurrentServerID = 0;
        infos->sCurrentUserEnvironmentURL.Empty();
    }
    // Syncs at once, so the kernel need not wait for the next frame to see the cleared state.
    link->BuildHostName();
}

// ---------------------------------------------------------------------------
// Kernel and client network records

ServerInfos *ClientNetLink::GetCurrentServerInfos()
{
    // Key 0 stands for no current server. The result can also be null when the key is set but its
    // entry is not in the table, so callers must check it.
    if (pEnvironment == nullptr || pEnvironment->iCurrentServerKey == 0)
        return nullptr;
    return pEnvironment->GetKnownServers().Get(pEnvironment->iCurrentServerKey);
}

// Builds no name itself: it hands the kernel's record and the connection object to the
// environment. Through that object's SetHost, JoinSession and LeaveSession a choice found in the
// record can become a request to the QMBIN manager.
void ClientNetLink::BuildHostName()
{
    Kernel::NetworkInfos *infos = pKernel != nullptr ? pKernel->GetNetworkInfos() : nullptr;
    if (infos != nullptr && pEnvironment != nullptr)
        pEnvironment->SyncWithKernel(*infos, &oConnection);
}

// A server chosen by a script: connect to it (an empty host: disconnect).
void ClientNetLink::QMBINConnection::SetHost(String const &host, int32_t port)
{
    // A port outside 0 to 65535 becomes kNoPort; a plain cast would wrap it, turning 70000 into
    // 4464.
    if (QMBINConnectionManager *manager = rLink.pQMBINManager)
        manager->SetHost(host, port < 0 || port > 0xFFFF ? QMBINRequest::kNoPort : uint16_t(port));
}

// A session chosen by a script, on a connected server: every local user
// joins it (the frame names the kernel's current session).
void ClientNetLink::QMBINConnection::JoinSession(String const &)
{
    // The session name passed in is not used. The snapshot is published before the frame is sent,
    // and that order must stay, since the frame names the session from the kernel's state.
    QMBINConnectionManager *manager = rLink.pQMBINManager;
    if (manager == nullptr || manager->GetPrimary() == nullptr)
        return;
    manager->PublishSnapshot();
    manager->GetPrimary()->Send(false, 0, QMBINFrame::eCodeJoinSession, QMBINRequest::kAllLocalUsers);
}

void ClientNetLink::QMBINConnection::LeaveSession()
{
    // Leaving needs a primary connection just as joining does; without one there is nobody to tell
    // and the call does nothing.
    QMBINConnectionManager *manager = rLink.pQMBINManager;
    if (manager != nullptr && manager->GetPrimary() != nullptr)
        manager->GetPrimary()->Send(false, 0, QMBINFrame::eCodeLeaveSession, QMBINRequest::kAllLocalUsers);
}

// ---------------------------------------------------------------------------
// Network state reported by the QMBIN layer

void ClientNetLink::SetServerStatus(int32_t status)
{
    // The status is kept unsigned and cast back by GetServerStatus, so negative values survive the
    // round trip.
    if (pEnvironment != nullptr)
        pEnvironment->iServerStatus = uint32_t(status);
}

void ClientNetLink::SetSessionStatus(int32_t status)
{
    if (pEnvironment != nullptr)
        pEnvironment->iSessionStatus = uint32_t(status);
}

int32_t ClientNetLink::GetServerStatus() const
{
    // Without an environment the status reads as 0, the same value a reset gives.
    return pEnvironment != nullptr ? int32_t(pEnvironment->iServerStatus) : 0;
}

int32_t ClientNetLink::GetSessionStatus() const
{
    return pEnvironment != nullptr ? int32_t(pEnvironment->iSessionStatus) : 0;
}

// Makes a server current in both the client's tables and the kernel's record, under the same keys.
// An empty address means no server: both keys become 0 and no entry is touched.
void ClientNetLink::SetCurrentServer(String const &address, uint32_t serverKey, uint32_t sessionKey)
{
    Kernel::NetworkInfos *infos = pKernel != nullptr ? pKernel->GetNetworkInfos() : nullptr;
    if (address.IsEmpty()) {
        serverKey = 0;
        sessionKey = 0;
    } else {
        String const session(QMBINConnectionManager::kDefaultSession);
        IntegerHashTable<ServerInfos> *known =
            pEnvironment != nullptr ? &pEnvironment->GetKnownServers() : nullptr;
        // An entry already there is reused, so its ping values and other sessions survive. If a
        // new one cannot be added, this part is skipped.
        if (known != nullptr && (known->Contains(serverKey) || known->AddEmpty(serverKey))) {
            ServerInfos *entry = known->Get(serverKey);
            entry->iKey = serverKey;
            entry->sAddress = address;
            entry->sDefaultSession = session;
            SplitHostAndPort(address, entry->sHost, entry->iPort);
            if (entry->hSessions.Contains(sessionKey) || entry->hSessions.AddEmpty(sessionKey))
                entry->hSessions.Get(sessionKey)->sName = session;
        }
        // The same entry and session are mirrored for the kernel, which GetCurrentSessionName
        // reads.
        if (infos != nullptr &&
            (infos->hServers.Contains(serverKey) || infos->hServers.AddEmpty(serverKey))) {
            Kernel::ServerInfos *mirror = infos->hServers.Get(serverKey);
            mirror->sName = address;
            if (mirror->hSessions.Contains(sessionKey) || mirror->hSessions.AddEmpty(sessionKey))
                mirror->hSessions.Get(sessionKey)->sName = session;
        }
    }
    // The current keys are written last, once the entries they point to have been added.
    if (pEnvironment != nullptr) {
        pEnvironment->iCurrentServerKey = serverKey;
        pEnvironment->iCurrentSessionKey = sessionKey;
    }
    if (infos != nullptr) {
        infos->iCurrentServerID = serverKey;
        infos->iCurrentSessionID = sessionKey;
    }
}

// Replaces the whole session list of the current server; without one the list is dropped.
void ClientNetLink::SetSessionList(Array<String> const &names, Array<uint32_t> const &userCounts)
{
    ServerInfos *current = GetCurrentServerInfos();
    if (current == nullptr)
        return;
    current->hSessions.RemoveAll();
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        // The key is the checksum of the name, so a name given twice ends up as one session
        // holding the later user count.
        uint32_t const key = EngineCore::Crc32::Compute(names[i].GetBuffer(), 0);
        if (!current->hSessions.Contains(key) && !current->hSessions.AddEmpty(key))
            continue;
        SessionInfos *session = current->hSessions.Get(key);
        session->sName = names[i];
        // The arrays may differ in length: for two names and the single count 3, the second
        // session gets 0.
        session->iUserCount = i < userCounts.GetCount() ? userCounts[i] : 0;
    }
}

void ClientNetLink::SetPing(float seconds)
{
    if (ServerInfos *current = GetCurrentServerInfos()) {
        current->fCurrentPing = seconds;
        // Each new value weighs one half: an average of 0.10 and a ping of 0.20 give 0.15, so
        // older pings fade quickly.
        current->fAveragePing = (seconds + current->fAveragePing) * 0.5f;
    }
}

void ClientNetLink::SetSearchStatus(int32_t status)
{
    if (pEnvironment != nullptr)
        pEnvironment->SetSearchStatus(uint32_t(status));
}

// The address comes without a port here, so it fills both the host and the address field, and the
// port is stored apart. A known key has these fields overwritten and keeps its sessions.
void ClientNetLink::AddKnownServer(String const &address, int32_t port, uint32_t serverKey)
{
    if (pEnvironment == nullptr)
        return;
    IntegerHashTable<ServerInfos> &known = pEnvironment->GetKnownServers();
    if (!known.Contains(serverKey) && !known.AddEmpty(serverKey))
        return;
    ServerInfos *entry = known.Get(serverKey);
    entry->iKey = serverKey;
    entry->sHost = address;
    entry->sAddress = address;
    entry->iPort = port;
    entry->sDefaultSession = QMBINConnectionManager::kDefaultSession;
}

// Follows the kernel's current server to its current session; a gap at any step gives an empty
// name.
String ClientNetLink::GetCurrentSessionName() const
{
    Kernel::NetworkInfos const *infos = pKernel != nullptr ? pKernel->GetNetworkInfos() : nullptr;
    if (infos == nullptr)
        return String();
    Kernel::ServerInfos const *server = infos->hServers.Get(infos->iCurrentServerID);
    Kernel::SessionInfos const *session =
        server != nullptr ? server->hSessions.Get(infos->iCurrentSessionID) : nullptr;
    return session != nullptr ? session->sName : String();
}

void ClientNetLink::SetClientType(uint32_t type)
{
    // Kept here as well, so that Init can hand it to a manager created later.
    iClientType = type;
    if (pHTTPManager != nullptr)
        pHTTPManager->SetClientType(type);
}

void ClientNetLink::SetMaxHTTPConnections(int32_t count)
{
    // A negative count is used by its size, so -4 means 4. Negating in 64 bits avoids the overflow
    // that the lowest 32-bit value would cause. Without a manager the count is not remembered.
    if (pHTTPManager != nullptr)
        pHTTPManager->SetMaxConnections(uint32_t(count < 0 ? -int64_t(count) : count));
}

void ClientNetLink::UpdateSourcePage(String const &url)
{
    if (pHTTPManager == nullptr || !pHTTPManager->GetSourcePage().IsEmpty() || url.FindFirst("http://") < 0)
        return;
    int slash = url.FindLast('/');
    // The last slash is kept, because MakeAbsoluteURL appends relative addresses directly to this
    // page: a page ending in "dir/game" is stored up to "dir/".
    String page = slash < 0 ? url : url.Left(uint32_t(slash) + 1);
    pHTTPManager->SetSourcePage(page);
    sSourcePage = page;
    EngineCore::Log::MessageF(EngineCore::LogCategory::kClientNetwork, "change Source Page to %s ",
                              page.GetBuffer());
}

// An address with a scheme comes back unchanged. Others are joined to `base` or, when that is
// empty, to the manager's source page; with neither, the relative address is returned as it is.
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
        // Starting past the scheme keeps its own two slashes from being taken as the end of the
        // host. A base with the path "/dir/" and the address "/x" then gives scheme and host
        // followed by "/x". A base without a path is used whole.
        int hostEnd = root->FindFirst("/", kHostSearchStart);
        String joined = hostEnd < 0 ? *root : root->Left(uint32_t(hostEnd));
        joined += url;
        return joined;
    }
    // Plain joining: the base must already end with a slash for the result to name something
    // inside its folder.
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
    // Zero, negative and NaN values all fail the comparison and restore the unset timeout.
    fTimeoutSeconds = seconds > 0.0f ? seconds : kUnsetTimeoutSeconds;
}

void ClientNetLink::SetProxyError(char const *text)
{
    // The lock lets another thread report an error while RunOneFrame collects one. Only the latest
    // text is kept; an earlier one not yet taken is replaced.
    std::lock_guard<std::mutex> guard(oProxyErrorLock);
    sProxyError = text;
}

bool ClientNetLink::TakeProxyError(String &text)
{
    // Copying and clearing under one lock means an error set in between cannot be lost.
    std::lock_guard<std::mutex> guard(oProxyErrorLock);
    if (sProxyError.IsEmpty())
        return false;
    text = sProxyError;
    sProxyError.Empty();
    return true;
}

// "gw:2000" gives host "gw" and port 2000; without a colon the whole text is the host and the
// default server port is used.
void ClientNetLink::SplitHostAndPort(String const &text, String &host, int32_t &port)
{
    int colon = text.FindFirst(':');
    if (colon < 0) {
        host = text;
        port = kDefaultServerPort;
        return;
    }
    host = text.Left(uint32_t(colon));
    // strtol stops at the first character that is not a digit, and gives 0 when there is no
    // number.
    port = int32_t(strtol(text.GetBuffer() + colon + 1, nullptr, 10));
}

// Returns true when no path follows the host. With the scheme http and the rest "gw:8080/x", the
// host starts at 7, the colon is at 9 and the slash at 14, which gives "gw", 8080 and false.
bool ClientNetLink::ParseURL(String const &url, String &host, int32_t &port, bool &secure)
{
    secure = url.BeginsBy(String("https"));
    int scheme = url.FindFirst("://");
    uint32_t hostStart = scheme >= 0 ? uint32_t(scheme) + 3 : 0;
    int slash = url.FindFirst("/", hostStart);
    bool noPath = slash < 0;
    uint32_t hostEnd = noPath ? url.GetLength() : uint32_t(slash);
    // The search ends at the host's end, so a colon inside the path is not read as a port.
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
    // Passing one byte less than the zeroed buffer holds guarantees a terminator even if the name
    // is cut.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return String();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return String();
    // The host name is the fallback when no private address is found. If there are several, the
    // last one in the list wins, as the loop does not stop at a match.
    String result(name);
    for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        // The hints ask for IPv4 only, which is what makes this cast valid.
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
