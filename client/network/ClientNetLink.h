#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <mutex>

namespace Tovarin::EngineCore {
class Kernel;
}

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

class ClientGameSession;
class ClientNetworkEnvironment;
class HTTPConnectionManager;

// The player client's network holder, as far as the HTTP manager and the
// socket layer use it: the proxy setting, the network time-out, the page the
// client was started from, the host's wake-up callback and the proxy error
// text reported back to the window thread. It also counts the users of the
// socket library (a counter only: POSIX sockets need no start-up) and holds
// the address helpers that split URLs and server addresses.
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

    ClientNetLink();
    ~ClientNetLink();
    ClientNetLink(ClientNetLink const &) = delete;
    ClientNetLink &operator=(ClientNetLink const &) = delete;

    // Users of the socket library in this process.
    static uint32_t GetSocketStartupCount();

    // Binds the link to the kernel and the session, creates the HTTP
    // manager, reads the user's proxy setting, installs the kernel's
    // open-URL and authenticate hooks and gives the session the network
    // environment's server lookup. Always true.
    bool Init(Kernel *kernel, ClientGameSession *session);
    // The window thread's per-frame step: pumps the HTTP manager and
    // reports a proxy refusal once.
    void RunOneFrame();
    // Stops and empties the HTTP manager; the link stays stopped when asked.
    void Reset(bool keepStopped);

    Kernel *GetKernel() const { return pKernel; }
    ClientGameSession *GetSession() const { return pSession; }
    void SetSession(ClientGameSession *session) { pSession = session; }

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
    static void OnNetworkAuthenticate(String const &url, String const &login, String const &password,
                                      void *user);
    void ReadProxySetting();

    Kernel *pKernel = nullptr;
    HTTPConnectionManager *pHTTPManager = nullptr;
    bool bOwnsHTTPManager = false;
    ClientGameSession *pSession = nullptr;
    ClientNetworkEnvironment *pEnvironment = nullptr;
    uint32_t iClientType = 1;
    WakeUpConnectionCallback pWakeUpConnectionCallback = nullptr;
    void *pWakeUpConnectionUserData = nullptr;
    String sSourcePage;
    String sProxyHost;
    int32_t iProxyPort = kDefaultProxyPort;
    float fTimeoutSeconds = kDefaultTimeoutSeconds;
    bool bStopped = false;
    std::mutex oProxyErrorLock;
    String sProxyError;
};

} // namespace Tovarin::ClientCore
