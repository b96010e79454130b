#pragma once

#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {
class XMLNode;
}

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::IntegerHashTable;
using Tovarin::EngineCore::String;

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

    // Reads a configuration or login reply (the body as received: it is not
    // URL-decoded, so saved strings keep their characters). False when the
    // text is not a whole XML document: the tables stay as they were.
    bool ReadConfiguration(char const *text, uint32_t length, GameServices *services);
    // The request failed or was refused: a pending search ends.
    void OnRequestFailed();

    // Posts LOGIN and PWD (form-encoded) to the authentication server. The
    // credentials go only to an https URL (verified by the TLS layer); any
    // other URL is refused with a warning and nothing is sent.
    bool Authenticate(HTTPConnectionManager *manager, HTTPCallbacks const &callbacks, String const &url,
                      String const &login, String const &password);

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

    IntegerHashTable<ServerInfos> hKnownServers;
    IntegerHashTable<ServerInfos> hEnvironmentServers;
    uint32_t iEnvironmentServerKey = 0;
    uint32_t iAuthenticationServerKey = 0;
    uint32_t iDataServerKey = 0;
    uint32_t iSearchStatus = 0;
};

} // namespace Tovarin::ClientCore
