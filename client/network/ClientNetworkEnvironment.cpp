/*
 * Keeps the client's tables of known game servers and of environment, data and authentication
 * servers, and fills them from XML network configurations, login replies and the kernel's own
 * record. A finished HTTP reply enters through OnNetworkResponse, is parsed by ReadConfiguration
 * and spread over the Read methods, which change the running game through a GameServices object.
 * SyncWithKernel then carries servers, sessions and states both ways between these tables and the
 * kernel, and passes a script's choice of server or session to the connection. Entries are found
 * by a key computed from text, and key 0 means that no server is chosen.
 */
#include "client/network/ClientNetworkEnvironment.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/HTTPRequest.h"
#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "files/XMLParseInfo.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::XMLAttr;
using Tovarin::EngineCore::XMLNode;
using Tovarin::EngineCore::XMLObject;

namespace {

constexpr uint32_t kPostReserve = 64;

// Table key of an address, a server name or a session name. Equal text gives the same key, so a
// key computed here also finds an entry the kernel's table holds under that key.
uint32_t KeyOf(String const &text) { return Crc32::Compute(text.GetBuffer(), 0); }

// The first non-empty attribute among the names given.
String ReadAttribute(XMLNode const *node, std::initializer_list<char const *> names)
{
    for (char const *name : names) {
        // The order of the names is their precedence, and an empty attribute counts as absent:
        // with u="" and url="host:6000" the result is "host:6000". Callers therefore need to test
        // for an empty result only.
        XMLAttr const *attr = node->GetAttr(name);
        if (attr != nullptr && !attr->GetValue().IsEmpty())
            return attr->GetValue();
    }
    return String();
}

bool IsNamed(XMLNode const *node, std::initializer_list<char const *> names)
{
    for (char const *name : names)
        if (node->GetName() == name)
            return true;
    return false;
}

bool EqualsNoCase(String const &text, char const *other) { return strcasecmp(text.GetBuffer(), other) == 0; }

// The names are tried in turn, so a child with the first name wins even if one with the second
// name stands earlier in the document. Null when no name matches.
XMLNode *FindChild(XMLNode const *node, std::initializer_list<char const *> names)
{
    for (char const *name : names)
        if (XMLNode *child = node->GetChild(name))
            return child;
    return nullptr;
}

// Whether two URLs reach the same server: scheme, host and port agree.
bool IsSameServer(String const &a, String const &b)
{
    String hostA, hostB;
    int32_t portA = 0, portB = 0;
    bool secureA = false, secureB = false;
    ClientNetLink::ParseURL(a, hostA, portA, secureA);
    ClientNetLink::ParseURL(b, hostB, portB, secureB);
    return secureA == secureB && portA == portB && strcasecmp(hostA.GetBuffer(), hostB.GetBuffer()) == 0;
}

// A reply that is percent-encoded as a whole ("%3CR%3E..."): no XML
// document begins with '%', so decoding such a body loses nothing, while a
// plain document is parsed as it came.
bool IsPercentEncoded(String const &body)
{
    // The first character that is not blank decides: "  %3CR%3E" gives true, "  <R>" gives false.
    // An empty or wholly blank body gives false and is left to the parser's checks.
    for (uint32_t i = 0; i < body.GetLength(); ++i) {
        char const c = body.GetAt(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c == '%';
    }
    return false;
}

// What a configuration changes in the running game, through the game
// session: the environment send method option, the kernel's environment
// address and the current user's ID.
class SessionServices : public ClientNetworkEnvironment::GameServices
{
public:
    // The session is borrowed and must not be null, since every method but SetEnvironmentURL goes
    // through it unchecked. OnNetworkResponse tests it first and keeps this object for the length
    // of one call.
    explicit SessionServices(ClientGameSession *session) : pSession(session) {}

    bool HasGame() const override { return pSession->GetGame() != nullptr; }

    void SetEnvironmentSendMethod(bool formValues) override
    {
        if (Game *game = pSession->GetGame())
            game->SetOption(ClientGameSession::kOptionDistantEnvironmentSendMethod, formValues ? 1 : 0, true);
    }

    void SetEnvironmentURL(String const &url) override
    {
        Kernel *kernel = Kernel::GetInstance();
        if (Kernel::NetworkInfos *infos = kernel != nullptr ? kernel->GetNetworkInfos() : nullptr)
            infos->sCurrentUserEnvironmentURL = url;
    }

    // Renames the game's default player to the given ID instead of adding a player. Without a game
    // nothing happens.
    void ChangeCurrentUserID(uint32_t userID) override
    {
        if (Game *game = pSession->GetGame())
            pSession->ChangePlayerID(game->GetDefaultPlayerID(), userID);
    }

private:
    ClientGameSession *pSession;
};

} // namespace

ClientNetworkEnvironment::ClientNetworkEnvironment()
{
    // Server keys are CRC-32 values.
    Crc32::Init();
}

ServerInfos *ClientNetworkEnvironment::GetOrCreateByKey(uint32_t key)
{
    // Key 0 stands for "no server", so it never gets an entry. This is also what lets
    // FindOrCreateServerHook return 0 for failure.
    if (key == 0)
        return nullptr;
    ServerInfos *entry = hEnvironmentServers.Get(key);
    if (entry == nullptr) {
        if (!hEnvironmentServers.AddEmpty(key))
            return nullptr;
        entry = hEnvironmentServers.Get(key);
        // The entry carries its own key, because callers such as FindOrCreateServerHook hand out
        // iKey without computing it again.
        entry->iKey = key;
    }
    return entry;
}

// Looks among the environment, data and authentication servers, not among the known game servers,
// and creates nothing: null when the host has no entry.
ServerInfos *ClientNetworkEnvironment::FindServerInfos(String const &host)
{
    return hEnvironmentServers.Get(KeyOf(host));
}

ServerInfos *ClientNetworkEnvironment::FindOrCreateServerInfos(String const &host, String const &cookie)
{
    ServerInfos *entry = GetOrCreateByKey(KeyOf(host));
    if (entry == nullptr)
        return nullptr;
    entry->sHost = host;
    // An empty cookie leaves the stored one in place, so looking a server up again without a
    // cookie does not lose its session.
    if (!cookie.IsEmpty())
        entry->sDefaultSession = cookie;
    return entry;
}

// Ends a login that is still waiting. Any other state stays, so a failed request after a
// successful login does not undo that login.
void ClientNetworkEnvironment::OnRequestFailed()
{
    if (iSearchStatus == kSearchPending)
        iSearchStatus = kSearchNone;
}

// For callers that do not need the parsed tree: the document lives only for this call, while the
// tables and states it filled remain.
bool ClientNetworkEnvironment::ReadConfiguration(char const *text, uint32_t length, GameServices *services)
{
    EngineCore::XMLDoc document;
    return ReadConfiguration(text, length, document, services);
}

// Parses a reply into the caller's document and applies it. False means the text did not parse,
// and then the document is left empty and no table has been touched. With null services the tables
// are still filled, but the running game is not changed.
bool ClientNetworkEnvironment::ReadConfiguration(char const *text, uint32_t length,
                                                 EngineCore::XMLDoc &document, GameServices *services)
{
    // Reply bodies may carry session cookies: only their size is logged.
    Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Network Environement (%u bytes)", length);
    // The body is not terminated: parse a terminated copy.
    String body;
    if (text != nullptr && length > 0)
        body.AddData(length, text);
    if (IsPercentEncoded(body))
        body.URLDecode();
    // The document may be the session's, still holding an earlier tree or error. An old error
    // would make the check after parsing reject a good reply.
    document.Empty();
    document.ClearError();
    bool const parsed = !body.IsEmpty() &&
                        document.Parse(body.GetBuffer(), document.GetParseInfo()) != nullptr &&
                        !document.Error();
    if (!parsed) {
        Log::WarningF(EngineCore::LogCategory::kClientTraffic, "incomplete XML : %s",
                      document.Error() ? document.ErrorDesc() : "no document");
        document.Empty();
        document.ClearError();
        return false;
    }
    XMLNode const *root = document.RootElement();
    if (root == nullptr)
        return true;
    // The servers are read before the users, because ReadUsers looks at whether the server tables
    // are empty when it decides on the login state.
    if (XMLNode const *network = FindChild(root, {"N", "Network"})) {
        for (uint32_t i = 0; i < network->GetChildCount(); ++i) {
            XMLNode const *child = network->GetChild(i);
            if (IsNamed(child, {"SS", "KVRServer", "S"}))
                ReadGameServer(child);
            else if (IsNamed(child, {"ES", "EnvServer", "I"}))
                ReadEnvironmentServer(child, services);
            else if (IsNamed(child, {"AS", "AuthServer"}))
                ReadAuthenticationServer(child);
            else if (IsNamed(child, {"DS", "DataServer"}))
                ReadDataServer(child);
        }
    }
    XMLNode const *users = FindChild(root, {"U", "Users"});
    if (users != nullptr)
        ReadUsers(users, services);
    // A login reply that names no local user still counts as a success. The users have to be read
    // first: an invalid user has by then turned the pending state into none, and this line leaves
    // that alone.
    if (iSearchStatus == kSearchPending)
        iSearchStatus = kSearchAuthenticated;
    return true;
}

// Adds or updates one game server. An element without an address is skipped. Unlike the other
// server kinds, the key comes from the name and not from the address, so two elements with the
// same name share one entry and the later one sets its host and port.
void ClientNetworkEnvironment::ReadGameServer(XMLNode const *node)
{
    String const address = ReadAttribute(node, {"u", "url"});
    if (address.IsEmpty())
        return;
    String const name = ReadAttribute(node, {"n", "name"});
    String const session = ReadAttribute(node, {"s", "session", "ids"});
    uint32_t const key = KeyOf(name);
    ServerInfos *entry = hKnownServers.Get(key);
    if (entry == nullptr) {
        if (!hKnownServers.AddEmpty(key))
            return;
        entry = hKnownServers.Get(key);
    }
    entry->iKey = key;
    int32_t port = kDefaultServerPort;
    // "host:6000" gives the host "host" and port 6000, and an address without a colon gets the
    // default port. The split host is what SyncServerChoice later connects to.
    ClientNetLink::SplitHostAndPort(address, entry->sHost, port);
    entry->iPort = port;
    // sAddress takes the server's name here, not its host. SyncWithKernel copies it to the kernel
    // as the name scripts see.
    entry->sAddress = name;
    entry->sDefaultSession = session;
    if (!session.IsEmpty()) {
        uint32_t const sessionKey = KeyOf(session);
        // A session already listed is reused, so reading the same configuration twice does not
        // double it. If the table cannot take a new one, the server itself is still kept.
        SessionInfos *stored = entry->hSessions.Get(sessionKey);
        if (stored == nullptr && entry->hSessions.AddEmpty(sessionKey))
            stored = entry->hSessions.Get(sessionKey);
        if (stored != nullptr)
            stored->sName = session;
    }
}

// Chooses the environment server from one element. "LOCAL" in any letter case means none. The
// choice is also written to the kernel's address, because SyncWithKernel compares that address
// with the key on every call and would otherwise switch back to the former server.
void ClientNetworkEnvironment::ReadEnvironmentServer(XMLNode const *node, GameServices *services)
{
    String const address = ReadAttribute(node, {"u", "url"});
    if (address.IsEmpty()) {
        Log::Warning(EngineCore::LogCategory::kClientConfiguration,
                     "Malformed network configuration (Environnement Server address missing).");
        return;
    }
    // A missing method reads as empty text, which is not "POST", so the option is then set to 0
    // and does not keep its former value.
    if (services != nullptr && services->HasGame())
        services->SetEnvironmentSendMethod(EqualsNoCase(ReadAttribute(node, {"m", "method"}), "POST"));
    if (EqualsNoCase(address, "LOCAL")) {
        iEnvironmentServerKey = 0;
        // The kernel's address selects the environment server every frame:
        // it must not bring the previous server back.
        if (services != nullptr)
            services->SetEnvironmentURL(String());
        return;
    }
    iEnvironmentServerKey = KeyOf(address);
    // Without a data server of its own, data is taken from the environment server too. A data
    // server already chosen stays, and one read later in the same configuration replaces this key.
    if (iDataServerKey == 0)
        iDataServerKey = iEnvironmentServerKey;
    if (ServerInfos *entry = GetEnvironmentServerInfos()) {
        entry->sHost = address;
        entry->sDefaultSession = ReadAttribute(node, {"s", "session", "ids"});
    }
    if (services != nullptr)
        services->SetEnvironmentURL(address);
}

void ClientNetworkEnvironment::ReadAuthenticationServer(XMLNode const *node)
{
    String const address = ReadAttribute(node, {"u", "url"});
    if (address.IsEmpty()) {
        Log::Warning(EngineCore::LogCategory::kClientConfiguration,
                     "Malformed network configuration (Authenticate Server address missing).");
        return;
    }
    iAuthenticationServerKey = KeyOf(address);
    if (ServerInfos *entry = GetAuthenticationServerInfos()) {
        entry->sHost = address;
        entry->sDefaultSession = ReadAttribute(node, {"s", "session", "ids"});
    }
}

void ClientNetworkEnvironment::ReadDataServer(XMLNode const *node)
{
    String const address = ReadAttribute(node, {"u", "url"});
    if (address.IsEmpty()) {
        Log::Warning(EngineCore::LogCategory::kClientConfiguration,
                     "Malformed network configuration (Data Server address missing).");
        return;
    }
    if (EqualsNoCase(address, "LOCAL")) {
        iDataServerKey = 0;
        return;
    }
    iDataServerKey = KeyOf(address);
    if (ServerInfos *entry = GetDataServerInfos()) {
        entry->sHost = address;
        entry->sDefaultSession = ReadAttribute(node, {"s", "session", "ids"});
    }
}

// Reads the local user's ID and settles the login state from it. A faulty element is passed over
// and the loop goes on to the next.
void ClientNetworkEnvironment::ReadUsers(XMLNode const *users, GameServices *services)
{
    for (uint32_t i = 0; i < users->GetChildCount(); ++i) {
        XMLNode const *child = users->GetChild(i);
        if (!IsNamed(child, {"L", "Local"}))
            continue;
        String const text = ReadAttribute(child, {"idu", "userId"});
        if (text.IsEmpty()) {
            Log::Warning(EngineCore::LogCategory::kClientConfiguration,
                         "Malformed network configuration (User id missing).");
            continue;
        }
        char *last = nullptr;
        // strtoul reports overflow through errno and does not clear it on success, so an older
        // error would otherwise reject a good number. The end pointer rejects trailing text such
        // as "12a", and the upper bound catches values over 32 bits where long is wider.
        errno = 0;
        unsigned long const value = strtoul(text.GetBuffer(), &last, 10);
        bool const number = last != nullptr && *last == '\0' && errno == 0 && value <= 0xFFFFFFFFul;
        // An invalid user is the server's refusal: the pending login falls back to none, which
        // keeps ReadConfiguration from marking it as authenticated afterwards.
        if (EqualsNoCase(text, "INVALID") || (number && value == kInvalidUser)) {
            OnRequestFailed();
            continue;
        }
        if (!number) {
            Log::WarningF(EngineCore::LogCategory::kClientConfiguration,
                          "Malformed network configuration (User id '%s' is not a number).",
                          text.GetBuffer());
            continue;
        }
        // A valid user completes a waiting login. It also counts as authenticated when no login
        // was started but servers are known, as with a configuration that brings both servers and
        // a user.
        if (iSearchStatus == kSearchPending ||
            (iSearchStatus == kSearchNone && (!hKnownServers.IsEmpty() || !hEnvironmentServers.IsEmpty())))
            iSearchStatus = kSearchAuthenticated;
        if (services != nullptr && services->HasGame()) {
            Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Local User : %i", int(uint32_t(value)));
            services->ChangeCurrentUserID(uint32_t(value));
        }
    }
}

bool ClientNetworkEnvironment::Authenticate(HTTPConnectionManager *manager, HTTPCallbacks const &callbacks,
                                            String const &url, String const &login, String const &password)
{
    if (manager == nullptr)
        return false;
    // The old choice is dropped before the target is examined, so a login refused below also
    // leaves no current server and no known ones. The environment servers stay, as the configured
    // authentication server is looked up among them next.
    iCurrentServerKey = 0;
    iServerStatus = 0;
    iCurrentSessionKey = 0;
    iSessionStatus = 0;
    hKnownServers.RemoveAll();
    ServerInfos *entry = GetAuthenticationServerInfos();
    // A URL given by the caller wins over the configured server. With neither there is nowhere to
    // log in.
    String const target = !url.IsEmpty() ? url : entry != nullptr ? entry->sHost : String();
    if (target.IsEmpty())
        return false;
    if (strncasecmp(target.GetBuffer(), "https://", 8) != 0) {
        Log::WarningF(EngineCore::LogCategory::kClientTraffic,
                      "Login refused: credentials are sent only over https, not to '%s'.",
                      target.GetBuffer());
        return false;
    }
    // The configured server's cookie text goes only to that server: a
    // login elsewhere uses (and makes) the entry of its own address.
    if (entry == nullptr || !IsSameServer(entry->sHost, target)) {
        iAuthenticationServerKey = KeyOf(target);
        entry = GetAuthenticationServerInfos();
        if (entry == nullptr)
            return false;
        entry->sHost = target;
    }
    // Set only once every refusal is behind, so a pending state always belongs to a request about
    // to be sent. The reply or its failure ends it.
    iSearchStatus = kSearchPending;
    manager->AddPostValue(String("LOGIN"), kPostReserve, login);
    manager->AddPostValue(String("PWD"), kPostReserve, password);
    manager->SendPostRequest(callbacks, target, entry->sDefaultSession);
    return true;
}

// Brings both records into step. The order matters: tables first, so that a chosen server or
// session can be found, then the server choice, then the session choice, which depends on the
// server state just settled. A null connection updates the records without contacting anyone.
void ClientNetworkEnvironment::SyncWithKernel(Kernel::NetworkInfos &kernel, ConnectionServices *connection)
{
    kernel.iNetworkStatus = int32_t(iSearchStatus);

    // Servers a script added to the kernel's table become known here, with
    // host and port taken from their address text.
    if (hKnownServers.GetCount() < kernel.hServers.GetCount()) {
        for (uint32_t i = 0; i < kernel.hServers.GetCount(); ++i) {
            uint32_t const key = *kernel.hServers.GetKeyAt(i);
            if (hKnownServers.Contains(key) || !hKnownServers.AddEmpty(key))
                continue;
            ServerInfos *entry = hKnownServers.Get(key);
            entry->iKey = key;
            entry->sAddress = kernel.hServers.GetAt(i)->sName;
            Log::MessageF(EngineCore::LogCategory::kClientTraffic, "----- BuildHostName %s - %s",
                          entry->sAddress.GetBuffer(), entry->sHost.GetBuffer());
            int32_t port = kDefaultServerPort;
            ClientNetLink::SplitHostAndPort(entry->sAddress, entry->sHost, port);
            entry->iPort = port;
            // Status 1 together with a server ID that differs from ours is how a script's request
            // looks, so SyncServerChoice at the end of this same call takes up
            // kernel.iCurrentServerID.
            kernel.iCurrentServerStatus = 1;
            iServerStatus = 1;
        }
    }
    // Servers known here (configured or found) become visible to scripts.
    if (hKnownServers.GetCount() > kernel.hServers.GetCount()) {
        for (uint32_t i = 0; i < hKnownServers.GetCount(); ++i) {
            uint32_t const key = *hKnownServers.GetKeyAt(i);
            if (kernel.hServers.Contains(key) || !kernel.hServers.AddEmpty(key))
                continue;
            kernel.hServers.Get(key)->sName = hKnownServers.GetAt(i)->sAddress;
        }
    }

    // The environment address scripts set selects the environment server.
    uint32_t const environmentKey = KeyOf(kernel.sCurrentUserEnvironmentURL);
    if (environmentKey != iEnvironmentServerKey) {
        iEnvironmentServerKey = environmentKey;
        if (iDataServerKey == 0)
            iDataServerKey = environmentKey;
        ServerInfos *entry = GetEnvironmentServerInfos();
        if (entry != nullptr && entry->sHost != kernel.sCurrentUserEnvironmentURL) {
            entry->sHost = kernel.sCurrentUserEnvironmentURL;
            // The session text belonged to the entry's former host and must not go to the new one.
            // An entry that already has this host keeps its text.
            entry->sDefaultSession.Empty();
        }
    }

    if (iServerStatus == 2) {
        // The session list is refreshed while no session is joined. With session status 2 both
        // lists stay as they are.
        if (iSessionStatus != 2)
            SyncSessions(kernel);
        if (ServerInfos const *current = hKnownServers.Get(iCurrentServerKey)) {
            kernel.fCurrentPingDelay = current->fCurrentPing;
            kernel.fAveragePingDelay = current->fAveragePing;
        }
    }
    SyncServerChoice(kernel, connection);
    SyncSessionChoice(kernel, connection);
}

// Forgets servers, choices and login state, here and, if given, in the kernel.
void ClientNetworkEnvironment::Reset(Kernel::NetworkInfos *kernel)
{
    iSearchStatus = kSearchNone;
    iServerStatus = 0;
    iCurrentServerKey = 0;
    iSessionStatus = 0;
    iCurrentSessionKey = 0;
    iEnvironmentServerKey = 0;
    iDataServerKey = 0;
    hKnownServers.RemoveAll();
    hEnvironmentServers.RemoveAll();
    if (kernel == nullptr)
        return;
    kernel->hServers.RemoveAll();
    kernel->iNetworkStatus = 0;
    kernel->iCurrentServerID = 0;
    kernel->iCurrentServerStatus = 0;
    kernel->fCurrentPingDelay = 0.0f;
    kernel->fAveragePingDelay = 0.0f;
    kernel->iCurrentSessionID = 0;
    kernel->iCurrentSessionStatus = 0;
    // The kernel's states are zeroed before this, so no old request is taken for a new choice. Its
    // environment address is not cleared, and this call selects the environment server from it
    // again. Without a connection nothing is sent.
    SyncWithKernel(*kernel, nullptr);
}

// Copies the current server's sessions and user counts to the kernel's entry, creating that entry
// if needed, then removes what is no longer listed.
void ClientNetworkEnvironment::SyncSessions(Kernel::NetworkInfos &kernel)
{
    ServerInfos *current = hKnownServers.Get(iCurrentServerKey);
    if (current == nullptr)
        return;
    EngineCore::Kernel::ServerInfos *shown = kernel.hServers.Get(iCurrentServerKey);
    if (shown == nullptr) {
        if (!kernel.hServers.AddEmpty(iCurrentServerKey))
            return;
        shown = kernel.hServers.Get(iCurrentServerKey);
        shown->sName = current->sAddress;
    }
    for (uint32_t i = 0; i < current->hSessions.GetCount(); ++i) {
        uint32_t const key = *current->hSessions.GetKeyAt(i);
        SessionInfos const *session = current->hSessions.GetAt(i);
        if (!shown->hSessions.Contains(key) && !shown->hSessions.AddEmpty(key))
            continue;
        EngineCore::Kernel::SessionInfos *copy = shown->hSessions.Get(key);
        copy->sName = session->sName;
        copy->iUserCount = session->iUserCount;
    }
    // Sessions the server no longer lists go, except the one scripts chose:
    // it is kept on both sides.
    for (uint32_t i = shown->hSessions.GetCount(); i-- > 0;) {
        uint32_t const key = *shown->hSessions.GetKeyAt(i);
        if (current->hSessions.Contains(key))
            continue;
        if (key != kernel.iCurrentSessionID) {
            shown->hSessions.RemoveAt(i);
            continue;
        }
        // Putting the chosen session back into our table lets SyncSessionChoice find its name
        // there. If that fails, the kernel's entry still stands and serves as the fallback.
        if (!current->hSessions.AddEmpty(key))
            continue;
        SessionInfos *kept = current->hSessions.Get(key);
        kept->sName = shown->hSessions.GetAt(i)->sName;
        kept->iUserCount = shown->hSessions.GetAt(i)->iUserCount;
    }
}

void ClientNetworkEnvironment::SyncServerChoice(Kernel::NetworkInfos &kernel, ConnectionServices *connection)
{
    // A request is status 1 with an ID other than ours. In every other case the kernel simply
    // receives our state: with ID and key both 7 and our status 2, the script's 1 becomes 2.
    if (kernel.iCurrentServerStatus != 1 || kernel.iCurrentServerID == iCurrentServerKey) {
        kernel.iCurrentServerStatus = int32_t(iServerStatus);
        return;
    }
    iCurrentServerKey = kernel.iCurrentServerID;
    String host;
    int32_t port = -1;
    ServerInfos const *chosen = iCurrentServerKey != 0 ? hKnownServers.Get(iCurrentServerKey) : nullptr;
    if (chosen != nullptr) {
        iServerStatus = 1;
        kernel.iCurrentServerStatus = 1;
        host = chosen->sHost;
        port = chosen->iPort;
    } else {
        // ID 0 and an ID missing from the table both end here, and both sides return to "no
        // server". SetHost is still called, with an empty host and port -1.
        iCurrentServerKey = 0;
        kernel.iCurrentServerID = 0;
        iServerStatus = 0;
        kernel.iCurrentServerStatus = 0;
    }
    if (connection != nullptr)
        connection->SetHost(host, port);
}

void ClientNetworkEnvironment::SyncSessionChoice(Kernel::NetworkInfos &kernel, ConnectionServices *connection)
{
    if (kernel.iCurrentSessionStatus != 1 || kernel.iCurrentSessionID == iCurrentSessionKey) {
        kernel.iCurrentSessionStatus = int32_t(iSessionStatus);
        return;
    }
    // A session is joined on a connected server only: the request waits.
    if (iServerStatus != 2)
        return;
    iCurrentSessionKey = kernel.iCurrentSessionID;
    if (iCurrentSessionKey != 0) {
        iSessionStatus = 1;
        String name;
        ServerInfos const *current = hKnownServers.Get(iCurrentServerKey);
        SessionInfos const *session =
            current != nullptr ? current->hSessions.Get(iCurrentSessionKey) : nullptr;
        // The kernel's list is asked when ours lacks the session, as for one a script added
        // itself. If neither knows it, JoinSession gets an empty name.
        if (session == nullptr) {
            EngineCore::Kernel::ServerInfos const *shown = kernel.hServers.Get(iCurrentServerKey);
            EngineCore::Kernel::SessionInfos const *listed =
                shown != nullptr ? shown->hSessions.Get(iCurrentSessionKey) : nullptr;
            if (listed != nullptr)
                name = listed->sName;
        } else {
            name = session->sName;
        }
        if (connection != nullptr)
            connection->JoinSession(name);
        return;
    }
    // Session ID 0 asks to leave the current session. The server goes back from 2 to 1 rather than
    // to 0, so it stays chosen, and a new session request waits until it is connected again.
    iServerStatus = 1;
    kernel.iCurrentServerStatus = 1;
    iSessionStatus = 0;
    kernel.iCurrentSessionStatus = 0;
    if (connection != nullptr)
        connection->LeaveSession();
}

// Receives a configuration or login reply; user2 is the ClientNetLink. Failure is handled first,
// so that a waiting login ends even when there is no session. Parts of a reply are left to collect
// until done is set, since the XML can be parsed only as a whole.
int32_t ClientNetworkEnvironment::OnNetworkResponse(char const *data, int32_t length,
                                                    int32_t /*contentLength*/, uint8_t done,
                                                    char const * /*header*/, void * /*user1*/, void *user2)
{
    auto *link = static_cast<ClientNetLink *>(user2);
    ClientNetworkEnvironment *self = link != nullptr ? link->GetNetworkEnvironment() : nullptr;
    ClientGameSession *session = link != nullptr ? link->GetSession() : nullptr;
    if (self == nullptr || session == nullptr || length == HTTPRequest::kLengthFailed) {
        if (self != nullptr)
            self->OnRequestFailed();
        return HTTPRequest::kResultCannotProcess;
    }
    if (done == 0)
        return HTTPRequest::kResultKeepCollecting;
    if (length <= 0 || data == nullptr) {
        // A complete reply without a body holds no configuration: a login
        // waiting for it has failed.
        self->OnRequestFailed();
        Log::Warning(EngineCore::LogCategory::kClientTraffic, "Network Environement reply is empty.");
        return HTTPRequest::kResultCannotProcess;
    }
    SessionServices services(session);
    if (!self->ReadConfiguration(data, uint32_t(length), session->GetDocument(), &services))
        return length;
    return HTTPRequest::kResultFinished;
}

// Copies the chosen server's host and session text for the game session. Any role other than the
// environment server is answered with the data server. False when there is no entry, and address
// is then untouched.
bool ClientNetworkEnvironment::LookupServerHook(ClientGameSession::ServerRole role,
                                                ClientServerAddress &address, void *owner)
{
    auto *self = static_cast<ClientNetworkEnvironment *>(owner);
    if (self == nullptr)
        return false;
    ServerInfos *entry = role == ClientGameSession::kEnvironmentServer ? self->GetEnvironmentServerInfos()
                                                                       : self->GetDataServerInfos();
    if (entry == nullptr)
        return false;
    address.sHost = entry->sHost;
    address.sDefaultSession = entry->sDefaultSession;
    return true;
}

// Returns the entry's key, or 0 when none could be found or made. No entry ever has key 0, so the
// two cannot be confused.
uint32_t ClientNetworkEnvironment::FindOrCreateServerHook(String const &host, String const &cookie,
                                                          void *owner)
{
    auto *self = static_cast<ClientNetworkEnvironment *>(owner);
    ServerInfos *entry = self != nullptr ? self->FindOrCreateServerInfos(host, cookie) : nullptr;
    return entry != nullptr ? entry->iKey : 0;
}

// Gives access to the entry's own text, not a copy: what the caller writes is what later requests
// to this server use. The pointer must not be kept, because Reset empties the table it points
// into.
String *ClientNetworkEnvironment::ServerCookiesHook(uint32_t serverKey, void *owner)
{
    auto *self = static_cast<ClientNetworkEnvironment *>(owner);
    ServerInfos *entry = self != nullptr ? self->GetServerInfosByKey(serverKey) : nullptr;
    return entry != nullptr ? &entry->sDefaultSession : nullptr;
}

// Lets the holder of the hook end a waiting login without knowing this class. A null owner is
// ignored.
void ClientNetworkEnvironment::SearchFailedHook(void *owner)
{
    if (auto *self = static_cast<ClientNetworkEnvironment *>(owner))
        self->OnRequestFailed();
}

} // namespace Tovarin::ClientCore
