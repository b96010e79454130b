#pragma once

#include "client/ClientGameSession.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"

#include <cstdint>

namespace Tovarin::EngineCore {
class XMLDoc;
class XMLNode;
} // namespace Tovarin::EngineCore

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::IntegerHashTable;
using Tovarin::EngineCore::String;

class ClientNetLink;
class HTTPConnectionManager;
struct HTTPCallbacks;

// One session of a game server: its name and how many users it holds.
struct SessionInfos
{
    String sName;
    uint32_t iUserCount = 0;
};

// One known server. For game servers host and port are where to connect
// and the address text is what scripts see; for servers reached over HTTP
// the host text holds the whole URL and the default-session text the
// cookie text sent to it.
struct ServerInfos
{
    uint32_t iKey = 0;
    String sHost;
    int32_t iPort = -1;
    String sDefaultSession;
    String sAddress;
    IntegerHashTable<SessionInfos> hSessions;
    float fCurrentPing = 0.0f;
    float fAveragePing = 0.0f;
    uint32_t iReserved = 0;
};

// What a network configuration document establishes: the game servers, the
// environment, authentication and data servers, and the state words of the
// client's network session. The same document is the reply to a login.
class ClientNetworkEnvironment
{
public:
    // Effects of a configuration on the running game, given by the game
    // session.
    class GameServices
    {
    public:
        virtual ~GameServices() = default;
        virtual bool HasGame() const = 0;
        // Environments are posted as form values (true) or as XML (false).
        virtual void SetEnvironmentSendMethod(bool formValues) = 0;
        virtual void SetEnvironmentURL(String const &url) = 0;
        // The game's current user takes this ID.
        virtual void ChangeCurrentUserID(uint32_t userID) = 0;
    };

    // What the kernel's choice of server and session asks of the game
    // server connection; given by the network link.
    class ConnectionServices
    {
    public:
        virtual ~ConnectionServices() = default;
        // Connects to the server (an empty host and port -1: none).
        virtual void SetHost(String const &host, int32_t port) = 0;
        virtual void JoinSession(String const &name) = 0;
        virtual void LeaveSession() = 0;
    };

    static constexpr uint32_t kSearchNone = 0;
    static constexpr uint32_t kSearchPending = 1;
    static constexpr uint32_t kSearchAuthenticated = 2;
    static constexpr uint32_t kSearchFinished = 3;
    static constexpr int32_t kDefaultServerPort = 5354;
    static constexpr uint32_t kInvalidUser = 0xFFFFFFFF;

    ClientNetworkEnvironment();
    ClientNetworkEnvironment(ClientNetworkEnvironment const &) = delete;
    ClientNetworkEnvironment &operator=(ClientNetworkEnvironment const &) = delete;

    ServerInfos *GetEnvironmentServerInfos() { return GetOrCreateByKey(iEnvironmentServerKey); }
    ServerInfos *GetAuthenticationServerInfos() { return GetOrCreateByKey(iAuthenticationServerKey); }
    ServerInfos *GetDataServerInfos() { return GetOrCreateByKey(iDataServerKey); }
    ServerInfos *FindServerInfos(String const &host);
    // The entry of an HTTP host, made when missing; a non-empty cookie
    // replaces the stored one. Cookies are kept per host: a new host never
    // borrows another host's cookie text.
    ServerInfos *FindOrCreateServerInfos(String const &host, String const &cookie);
    ServerInfos *GetServerInfosByKey(uint32_t key) { return hEnvironmentServers.Get(key); }

    // Reads a configuration or login reply into the document and applies
    // it. The body is parsed as received, so '+' and "%xx" inside values
    // keep their characters; only a body that is percent-encoded as a
    // whole (its first non-blank character is '%') is decoded first. False
    // when the text is not a whole XML document: the document is left
    // empty and the tables stay as they were.
    bool ReadConfiguration(char const *text, uint32_t length, EngineCore::XMLDoc &document,
                           GameServices *services);
    // The same into a document of its own, dropped afterwards.
    bool ReadConfiguration(char const *text, uint32_t length, GameServices *services);
    // The request failed or was refused: a pending search ends.
    void OnRequestFailed();

    // Posts LOGIN and PWD (form-encoded) to the authentication server. The
    // credentials go only to an https URL (verified by the TLS layer); any
    // other URL is refused with a warning and nothing is sent.
    bool Authenticate(HTTPConnectionManager *manager, HTTPCallbacks const &callbacks, String const &url,
                      String const &login, String const &password);

    // Keeps the kernel's record of servers and sessions, which scripts read
    // and write, in step with this one: the search status, servers known on
    // either side, the environment address, the current server's sessions
    // and pings, and the server and session the scripts choose (carried to
    // the connection when one is given). Runs every client frame.
    void SyncWithKernel(EngineCore::Kernel::NetworkInfos &kernel, ConnectionServices *connection);
    // Forgets every server, the environment and data servers and the
    // session state, here and in the kernel's record (when given); the
    // authentication server stays configured.
    void Reset(EngineCore::Kernel::NetworkInfos *kernel);

    // The HTTP receive callback of configuration, login and environment
    // requests; user2 is the network link, whose session receives the
    // parsed document (its next frame step imports the environment record
    // found there) and whose game the configuration applies to. Replies are
    // not logged, only their size: they carry session cookies.
    static int32_t OnNetworkResponse(char const *data, int32_t length, int32_t contentLength, uint8_t done,
                                     char const *header, void *user1, void *user2);

    // The game session's server lookup (owner: this object): the
    // environment or data server entry, false when the configuration names
    // none.
    static bool LookupServerHook(ClientGameSession::ServerRole role, ClientServerAddress &address,
                                 void *owner);

    // Hooks of the HTTP manager's cookie jar (owner: this object).
    static uint32_t FindOrCreateServerHook(String const &host, String const &cookie, void *owner);
    static String *ServerCookiesHook(uint32_t serverKey, void *owner);
    static void SearchFailedHook(void *owner);

    IntegerHashTable<ServerInfos> &GetKnownServers() { return hKnownServers; }
    IntegerHashTable<ServerInfos> &GetEnvironmentServers() { return hEnvironmentServers; }
    uint32_t GetEnvironmentServerKey() const { return iEnvironmentServerKey; }
    uint32_t GetAuthenticationServerKey() const { return iAuthenticationServerKey; }
    uint32_t GetDataServerKey() const { return iDataServerKey; }
    uint32_t GetSearchStatus() const { return iSearchStatus; }
    void SetSearchStatus(uint32_t status) { iSearchStatus = status; }
    uint32_t iCurrentServerKey = 0;
    uint32_t iServerStatus = 0;
    uint32_t iCurrentSessionKey = 0;
    uint32_t iSessionStatus = 0;

private:
    ServerInfos *GetOrCreateByKey(uint32_t key);
    void ReadGameServer(EngineCore::XMLNode const *node);
    void ReadEnvironmentServer(EngineCore::XMLNode const *node, GameServices *services);
    void ReadAuthenticationServer(EngineCore::XMLNode const *node);
    void ReadDataServer(EngineCore::XMLNode const *node);
    void ReadUsers(EngineCore::XMLNode const *users, GameServices *services);
    void SyncSessions(EngineCore::Kernel::NetworkInfos &kernel);
    void SyncServerChoice(EngineCore::Kernel::NetworkInfos &kernel, ConnectionServices *connection);
    void SyncSessionChoice(EngineCore::Kernel::NetworkInfos &kernel, ConnectionServices *connection);

    IntegerHashTable<ServerInfos> hKnownServers;
    IntegerHashTable<ServerInfos> hEnvironmentServers;
    uint32_t iEnvironmentServerKey = 0;
    uint32_t iAuthenticationServerKey = 0;
    uint32_t iDataServerKey = 0;
    uint32_t iSearchStatus = 0;
};

} // namespace Tovarin::ClientCore
