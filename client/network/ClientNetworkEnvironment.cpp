#include "client/network/ClientNetworkEnvironment.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "files/XMLParseInfo.h"
#include "foundation/Buffer.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::XMLAttr;
using Tovarin::EngineCore::XMLNode;
using Tovarin::EngineCore::XMLObject;

namespace {

constexpr int kLogCategoryTraffic = 102;
constexpr int kLogCategoryConfiguration = 115;
constexpr uint32_t kPostReserve = 64;

uint32_t KeyOf(String const &text) { return Crc32::Compute(text.GetBuffer(), 0); }

// The first non-empty attribute among the names given.
String ReadAttribute(XMLNode const *node, std::initializer_list<char const *> names)
{
    for (char const *name : names) {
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

XMLNode *FindChild(XMLNode const *node, std::initializer_list<char const *> names)
{
    for (char const *name : names)
        if (XMLNode *child = node->GetChild(name))
            return child;
    return nullptr;
}

} // namespace

ClientNetworkEnvironment::ClientNetworkEnvironment()
{
    // Server keys are CRC-32 values.
    Crc32::Init();
}

ServerInfos *ClientNetworkEnvironment::GetOrCreateByKey(uint32_t key)
{
    if (key == 0)
        return nullptr;
    ServerInfos *entry = hEnvironmentServers.Get(key);
    if (entry == nullptr) {
        if (!hEnvironmentServers.AddEmpty(key))
            return nullptr;
        entry = hEnvironmentServers.Get(key);
        entry->iKey = key;
    }
    return entry;
}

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
    if (!cookie.IsEmpty())
        entry->sDefaultSession = cookie;
    return entry;
}

void ClientNetworkEnvironment::OnRequestFailed()
{
    if (iSearchStatus == kSearchPending)
        iSearchStatus = kSearchNone;
}

bool ClientNetworkEnvironment::ReadConfiguration(char const *text, uint32_t length, GameServices *services)
{
    // Reply bodies may carry session cookies: only their size is logged.
    Log::MessageF(kLogCategoryTraffic, "Network Environement (%u bytes)", length);
    // The body is not terminated: parse a terminated copy.
    Buffer body;
    if (text != nullptr && length > 0)
        body.AddData(length, text);
    char const terminator = '\0';
    body.AddData(1, &terminator);
    XMLObject document;
    bool const parsed = document.CreateFromString(reinterpret_cast<char const *>(body.GetData()));
    EngineCore::XMLParseInfo const *info = document.GetDocument().GetParseInfo();
    if (!parsed || info->bErrorFlag) {
        Log::WarningF(kLogCategoryTraffic, "incomplete XML : %s",
                      info->sErrorText.IsEmpty() ? "no document" : info->sErrorText.GetBuffer());
        return false;
    }
    XMLNode const *root = document.GetDocument().RootElement();
    if (root == nullptr)
        return true;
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
    if (iSearchStatus == kSearchPending)
        iSearchStatus = kSearchAuthenticated;
    return true;
}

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
    ClientNetLink::SplitHostAndPort(address, entry->sHost, port);
    entry->iPort = port;
    entry->sAddress = name;
    entry->sDefaultSession = session;
    if (!session.IsEmpty()) {
        uint32_t const sessionKey = KeyOf(session);
        SessionInfos *stored = entry->hSessions.Get(sessionKey);
        if (stored == nullptr && entry->hSessions.AddEmpty(sessionKey))
            stored = entry->hSessions.Get(sessionKey);
        if (stored != nullptr)
            stored->sName = session;
    }
}

void ClientNetworkEnvironment::ReadEnvironmentServer(XMLNode const *node, GameServices *services)
{
    String const address = ReadAttribute(node, {"u", "url"});
    if (address.IsEmpty()) {
        Log::Warning(kLogCategoryConfiguration,
                     "Malformed network configuration (Environnement Server address missing).");
        return;
    }
    if (services != nullptr && services->HasGame())
        services->SetEnvironmentSendMethod(EqualsNoCase(ReadAttribute(node, {"m", "method"}), "POST"));
    if (EqualsNoCase(address, "LOCAL")) {
        iEnvironmentServerKey = 0;
        return;
    }
    iEnvironmentServerKey = KeyOf(address);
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
        Log::Warning(kLogCategoryConfiguration,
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
        Log::Warning(kLogCategoryConfiguration,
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

void ClientNetworkEnvironment::ReadUsers(XMLNode const *users, GameServices *services)
{
    for (uint32_t i = 0; i < users->GetChildCount(); ++i) {
        XMLNode const *child = users->GetChild(i);
        if (!IsNamed(child, {"L", "Local"}))
            continue;
        String const text = ReadAttribute(child, {"idu", "userId"});
        if (text.IsEmpty()) {
            Log::Warning(kLogCategoryConfiguration, "Malformed network configuration (User id missing).");
            continue;
        }
        char *last = nullptr;
        errno = 0;
        unsigned long const value = strtoul(text.GetBuffer(), &last, 10);
        bool const number = last != nullptr && *last == '\0' && errno == 0 && value <= 0xFFFFFFFFul;
        if (EqualsNoCase(text, "INVALID") || (number && value == kInvalidUser)) {
            OnRequestFailed();
            continue;
        }
        if (!number) {
            Log::WarningF(kLogCategoryConfiguration,
                          "Malformed network configuration (User id '%s' is not a number).",
                          text.GetBuffer());
            continue;
        }
        if (iSearchStatus == kSearchPending ||
            (iSearchStatus == kSearchNone && (!hKnownServers.IsEmpty() || !hEnvironmentServers.IsEmpty())))
            iSearchStatus = kSearchAuthenticated;
        if (services != nullptr && services->HasGame()) {
            Log::MessageF(kLogCategoryTraffic, "Local User : %i", int(uint32_t(value)));
            services->ChangeCurrentUserID(uint32_t(value));
        }
    }
}

bool ClientNetworkEnvironment::Authenticate(HTTPConnectionManager *manager, HTTPCallbacks const &callbacks,
                                            String const &url, String const &login, String const &password)
{
    if (manager == nullptr)
        return false;
    iCurrentServerKey = 0;
    iServerStatus = 0;
    iCurrentSessionKey = 0;
    iSessionStatus = 0;
    hKnownServers.RemoveAll();
    ServerInfos *entry = GetAuthenticationServerInfos();
    String const target = !url.IsEmpty() ? url : entry != nullptr ? entry->sHost : String();
    if (target.IsEmpty())
        return false;
    if (strncasecmp(target.GetBuffer(), "https://", 8) != 0) {
        Log::WarningF(kLogCategoryTraffic,
                      "Login refused: credentials are sent only over https, not to '%s'.",
                      target.GetBuffer());
        return false;
    }
    if (entry == nullptr) {
        iAuthenticationServerKey = KeyOf(target);
        entry = GetAuthenticationServerInfos();
        if (entry == nullptr)
            return false;
        entry->sHost = target;
    }
    iSearchStatus = kSearchPending;
    manager->AddPostValue(String("LOGIN"), kPostReserve, login);
    manager->AddPostValue(String("PWD"), kPostReserve, password);
    manager->SendPostRequest(callbacks, target, entry->sDefaultSession);
    return true;
}

uint32_t ClientNetworkEnvironment::FindOrCreateServerHook(String const &host, String const &cookie,
                                                          void *owner)
{
    auto *self = static_cast<ClientNetworkEnvironment *>(owner);
    ServerInfos *entry = self != nullptr ? self->FindOrCreateServerInfos(host, cookie) : nullptr;
    return entry != nullptr ? entry->iKey : 0;
}

String *ClientNetworkEnvironment::ServerCookiesHook(uint32_t serverKey, void *owner)
{
    auto *self = static_cast<ClientNetworkEnvironment *>(owner);
    ServerInfos *entry = self != nullptr ? self->GetServerInfosByKey(serverKey) : nullptr;
    return entry != nullptr ? &entry->sDefaultSession : nullptr;
}

void ClientNetworkEnvironment::SearchFailedHook(void *owner)
{
    if (auto *self = static_cast<ClientNetworkEnvironment *>(owner))
        self->OnRequestFailed();
}

} // namespace Tovarin::ClientCore
