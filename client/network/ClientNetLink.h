#pragma once

#include "client/network/ClientNetworkEnvironment.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>
#include <mutex>

namespace Tovarin::EngineCore {
class Kernel;
}

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

class ClientGameSession;
class HTTPConnectionManager;
class QMBINConnectionManager;
struct ServerInfos;

// The player client's network holder. It owns the HTTP manager, the QMBIN
// connection manager and the network environment (the client's tables of
// servers and its network state words), installs the kernel's open-URL and
// network hooks, steps both managers once per frame and keeps the kernel's
// server and session record in step with the client's own. It also keeps
// the proxy setting, the network time-out, the page the client was started
// from, the host's wake-up callback and the proxy error text reported back
// to the window thread, counts the users of the socket library (a counter
// only: POSIX sockets need no start-up) and holds the address helpers that
// split URLs and server addresses.
class ClientNetLink
{
public:
    // Asked whether a connection that failed is tried again (non-zero).
    using WakeUpConnectionCallback = bool (*)(void *userData);

    static constexpr int32_t kDefaultProxyPort = 1080;
    static constexpr float kDefaultTimeoutSeconds = 5.0f;
    // A time-out option of 0 stands for this many seconds.
    static constexpr float kUnsetTimeoutSeconds = 60.0f;
    static constexpr int32_t kDefaultServerPort = 5354;
    // Frame markers: a kernel in authoring mode writes the first.
    static constexpr char const *kAuthoringMarker = "SMS3";
    static constexpr char const *kRuntimeMarker = "SMN3";

    ClientNetLink();
    ~ClientNetLink();
    ClientNetLink(ClientNetLink const &) = delete;
    ClientNetLink &operator=(ClientNetLink const &) = delete;

    // Users of the socket library in this process.
    static uint32_t GetSocketStartupCount();

    // Binds the link to the kernel and the session, creates the HTTP and
    // QMBIN managers, reads the user's proxy setting, installs the kernel's
    // open-URL and network hooks and gives the session the network
    // environment's server lookup. Always true.
    bool Init(Kernel *kernel, ClientGameSession *session);
    // The window thread's per-frame step: steps the QMBIN manager, pumps
    // the HTTP manager, synchronises the kernel's network record and
    // reports a proxy refusal once (scripts then see the server as lost).
    void RunOneFrame();
    // Clears the network state, stops and empties the HTTP manager and
    // restarts the QMBIN manager; the link stays stopped when asked.
    void Reset(bool keepStopped);

    QMBINConnectionManager *GetQMBINManager() const { return pQMBINManager; }

    // Brings the client's server table and state words and the kernel's
    // network record into step: script requests (server and session
    // choice) go to the QMBIN manager, results go back to the kernel.
    void BuildHostName();
    // The client's entry of the current server; null when none is chosen.
    ServerInfos *GetCurrentServerInfos();

    // ---- Network state, as the QMBIN layer reports it -------------------

    // Client side; the kernel's copy follows in BuildHostName, so that a
    // script's pending choice of server or session is not lost.
    void SetServerStatus(int32_t status);
    void SetSessionStatus(int32_t status);
    int32_t GetServerStatus() const;
    int32_t GetSessionStatus() const;
    // A server known at `address` with the session "Default", made current
    // on both sides; an empty address clears the current server and session
    // on both sides (a lost server is not chosen again).
    void SetCurrentServer(String const &address, uint32_t serverKey, uint32_t sessionKey);
    // The sessions of the current server.
    void SetSessionList(Array<String> const &names, Array<uint32_t> const &userCounts);
    void SetPing(float seconds);
    void SetSearchStatus(int32_t status);
    // A server found by the local search.
    void AddKnownServer(String const &address, int32_t port, uint32_t serverKey);
    // The name of the kernel's current session of its current server.
    String GetCurrentSessionName() const;

    Kernel *GetKernel() const { return pKernel; }
    ClientGameSession *GetSession() const { return pSession; }
    // The QMBIN manager reports to the session too.
    void SetSession(ClientGameSession *session);

    // The client type (0 embedded, 1 game, 2 options, 3 about), also given
    // to the HTTP manager.
    void SetClientType(uint32_t type);
    uint32_t GetClientType() const { return iClientType; }

    // Parallel HTTP connections: abs(count) within 1..8.
    void SetMaxHTTPConnections(int32_t count);
    // Remembers the folder of the first web page the client was loaded
    // from, as the base of relative addresses.
    void UpdateSourcePage(String const &url);
    // A URL with "://" as given; else joined to the base (or to the source
    // page when the base is empty): an address beginning with "/" replaces
    // the base's path, any other is appended.
    String MakeAbsoluteURL(String const &base, String const &url) const;

    // What network configurations and login replies established (owned).
    ClientNetworkEnvironment *GetNetworkEnvironment() const { return pEnvironment; }
    // Logs in at the authentication server (url, or the configured one when
    // empty): forgets the chosen server and every known one, here and in
    // the kernel, and posts the credentials; the reply is read as a
    // network configuration. Nothing without an HTTP manager.
    void Authenticate(String const &url, String const &login, String const &password);

    void SetHTTPManager(HTTPConnectionManager *manager) { pHTTPManager = manager; }
    HTTPConnectionManager *GetHTTPManager() const { return pHTTPManager; }

    void SetWakeUpConnectionCallback(WakeUpConnectionCallback callback, void *userData);
    WakeUpConnectionCallback GetWakeUpConnectionCallback() const { return pWakeUpConnectionCallback; }
    void *GetWakeUpConnectionUserData() const { return pWakeUpConnectionUserData; }

    String const &GetSourcePage() const { return sSourcePage; }
    void SetSourcePage(String const &page) { sSourcePage = page; }

    // An empty host means no proxy.
    void SetProxy(String const &host, int32_t port);
    String const &GetProxyHost() const { return sProxyHost; }
    int32_t GetProxyPort() const { return iProxyPort; }

    // Seconds; 0 or less stands for 60. Fractions are kept (tests use them).
    void SetTimeoutSeconds(float seconds);
    float GetTimeoutSeconds() const { return fTimeoutSeconds; }

    void SetStopped(bool stopped) { bStopped = stopped; }
    bool IsStopped() const { return bStopped; }

    // When set, the download cache copies any file it holds to a "file://"
    // destination (still only inside the folders a game may write); when
    // clear, only files the engine handed over.
    void SetAllowFileCopyOfCachedFiles(bool allow) { bAllowFileCopyOfCachedFiles = allow; }
    bool IsFileCopyOfCachedFilesAllowed() const { return bAllowFileCopyOfCachedFiles; }

    // Written by the socket layer on a worker thread, taken (read and
    // emptied) on the window thread.
    void SetProxyError(char const *text);
    bool TakeProxyError(String &text);

    // Text before the first ':' is the host, the rest the port; without ':'
    // the port is 5354.
    static void SplitHostAndPort(String const &text, String &host, int32_t &port);
    // Host, port (443 for "https", else 80, unless given) and secure flag of
    // a URL; returns true when the URL has no path after its host.
    static bool ParseURL(String const &url, String &host, int32_t &port, bool &secure);
    // The machine's name, or the dotted form of its last private IPv4
    // address; empty when the name cannot be read or resolved.
    static String GetLocalAddress();

private:
    static void OnOpenURL(String const &url, String const &target, void *user);
    static void OnNetworkCreateHost(unsigned short port, void *user);
    static void OnNetworkSearchLANServer(unsigned short port, void *user);
    static void OnNetworkDisconnect(void *user);
    static void OnNetworkAuthenticate(String const &url, String const &login, String const &password,
                                      void *user);
    void ReadProxySetting();
    void CreateQMBINManager();
    void InstallNetworkHooks();
    void RemoveNetworkHooks();
    void ClearKernelServers();

    // Carries the kernel's choice of server and session to the QMBIN
    // manager.
    class QMBINConnection : public ClientNetworkEnvironment::ConnectionServices
    {
    public:
        explicit QMBINConnection(ClientNetLink &link) : rLink(link) {}
        void SetHost(String const &host, int32_t port) override;
        void JoinSession(String const &name) override;
        void LeaveSession() override;

    private:
        ClientNetLink &rLink;
    };

    Kernel *pKernel = nullptr;
    HTTPConnectionManager *pHTTPManager = nullptr;
    bool bOwnsHTTPManager = false;
    QMBINConnectionManager *pQMBINManager = nullptr;
    ClientNetworkEnvironment *pEnvironment = nullptr;
    QMBINConnection oConnection{*this};
    ClientGameSession *pSession = nullptr;
    uint32_t iClientType = 1;
    WakeUpConnectionCallback pWakeUpConnectionCallback = nullptr;
    void *pWakeUpConnectionUserData = nullptr;
    String sSourcePage;
    String sProxyHost;
    int32_t iProxyPort = kDefaultProxyPort;
    float fTimeoutSeconds = kDefaultTimeoutSeconds;
    bool bStopped = false;
    bool bAllowFileCopyOfCachedFiles = false;
    std::mutex oProxyErrorLock;
    String sProxyError;
};

} // namespace Tovarin::ClientCore
