#pragma once

#include "client/network/HTTPRequest.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Thread;

class ClientNetLink;

// The player's HTTP and HTTPS transfers. Callers queue requests on the
// window thread; the manager places them on a fixed table of channels (at
// most a few busy at once), a worker thread drives their sockets, and the
// window thread's per-frame pump delivers received data to the callers,
// follows redirects, applies time-outs and keeps each server's cookies. The
// worker starts when a request is placed and ends by itself when no channel
// is busy. Between the two threads the channel table and the requests on it
// are guarded by one lock, which the window thread only ever tries.
class HTTPConnectionManager : public Thread
{
public:
    static constexpr uint32_t kChannelCount = 32;
    static constexpr uint32_t kMaxConnectionsLimit = 8;
    static constexpr uint32_t kMaxRedirects = 10;
    static constexpr uint32_t kMaxBackoffMilliseconds = 500;
    static constexpr uint32_t kInitialBackoffMilliseconds = 10;

    // The host's URL opener: (url, target window name, user value).
    using OpenURLCallback = void (*)(char const *url, char const *target, void *user);
    // Opens an http or https address in the user's browser; true when it
    // was started.
    using ShellOpenCallback = bool (*)(char const *url);

    // The network environment's table of HTTP servers, each with its
    // cookie text. FindOrCreateServer gives the key of the host's entry
    // (creating it with the given cookie text when it is missing; 0 when
    // there is none); ServerCookies gives the cookie text stored under a key
    // (null when there is no such entry); SearchFailed tells the environment
    // that a request ended without a usable reply, so that a pending server
    // search goes back to none.
    using FindOrCreateServerCallback = uint32_t (*)(String const &host, String const &cookie, void *owner);
    using ServerCookiesCallback = String *(*)(uint32_t serverKey, void *owner);
    using SearchFailedCallback = void (*)(void *owner);

    explicit HTTPConnectionManager(ClientNetLink *link = nullptr);
    ~HTTPConnectionManager() override;

    void SetLink(ClientNetLink *link) { pLink = link; }
    ClientNetLink *GetLink() const { return pLink; }
    void SetOpenURLCallback(OpenURLCallback callback, void *user);
    void SetShellOpenCallback(ShellOpenCallback callback) { pShellOpenCallback = callback; }
    void SetEnvironmentCallbacks(FindOrCreateServerCallback findOrCreate, ServerCookiesCallback cookies,
                                 SearchFailedCallback searchFailed, void *owner);
    // The kind of client (0 for an embedded one): cookies are kept and the
    // shell opens URLs only when it is not 0.
    void SetClientType(uint32_t type) { iClientType = type; }
    uint32_t GetClientType() const { return iClientType; }

    String const &GetSourcePage() const { return sSourcePage; }
    void SetSourcePage(String const &page) { sSourcePage = page; }
    // 1 to 8 channels busy at once.
    void SetMaxConnections(uint32_t count);
    uint32_t GetMaxConnections() const { return iMaxConnections; }
    void SetRedirectsEnabled(bool enabled) { bRedirectsEnabled = enabled; }
    bool AreRedirectsEnabled() const { return bRedirectsEnabled; }
    void SetUseBrowser(bool use) { bUseBrowser = use; }

    void SendGetRequest(HTTPCallbacks const &callbacks, String const &url, String const &cookie);
    void SendPostRequest(HTTPCallbacks const &callbacks, String const &url, String const &cookie);
    void SendFilePostRequest(Buffer const *data, String const &fileName, HTTPCallbacks const &callbacks,
                             String const &url, String const &cookie);
    // Form bodies: names and values are percent-encoded as forms need.
    void AppendPostText(String const &text);
    void AddPostValue(String const &name, uint32_t reserve, String const &value);
    void AddPostValue(String const &name, uint32_t reserve, Buffer const &value);
    Buffer const &GetPostBody() const { return oPostBody; }

    void RunOneFrame();
    void CancelChannel(uint32_t channel);
    void CancelRequestsForEntry(void *user);
    void StopAndClear(bool notify);
    void OpenURL(String const &url, String const &target);

    // Inspection: the request on a channel (null when free), the queue and
    // the room its block has.
    HTTPRequest const *GetChannelRequest(uint32_t channel) const;
    uint32_t GetQueuedCount() const { return aQueue.GetCount(); }
    uint32_t GetQueueRoom() const;
    uint32_t GetBusyChannelCount() const;
    uint32_t GetRotor() const { return iRotor; }

    // Merges cookies collected from a reply ("name=value; " pieces) into a
    // stored cookie text: each piece replaces the stored one of its name.
    static void MergeCookies(String &stored, String const &collected);

protected:
    unsigned int Run() override;

private:
    void SendRequest(HTTPRequest *request, HTTPCallbacks const &callbacks, String const &url,
                     char const *failure);
    HTTPRequest *CreateRequest(uint32_t kind, String const &url, String const &cookie, Buffer const *data,
                               String const &fileName);
    String GetJarCookie(String const &host, String const &cookie, uint32_t &serverKey);
    void FreeCancelledChannels(bool &changed);
    void ProcessChannel(uint32_t channel, bool &changed);
    bool HandleRedirect(HTTPRequest *request);
    void RefuseRedirect(HTTPRequest *request, char const *reason, String const &location);
    void HandleTimeout(HTTPRequest *request);
    void EndChannel(uint32_t channel, bool &changed);
    void StartQueuedRequest();
    void NotifySearchFailed();
    void StopWorker();
    void FreeAllRequests();
    void SleepWorker(uint32_t milliseconds);
    bool WorkerRound();

    Array<HTTPRequest *> aChannels;
    Array<HTTPRequest *> aQueue;
    ClientNetLink *pLink = nullptr;
    OpenURLCallback pOpenURLCallback = nullptr;
    void *pOpenURLUser = nullptr;
    String sSourcePage;
    uint32_t iBackoff = kInitialBackoffMilliseconds;
    uint32_t iConnectionKind = 1;
    Buffer oPostBody;
    uint16_t iMaxConnections = 1;
    uint16_t iRotor = 0;
    bool bUseBrowser = true;
    bool bRedirectsEnabled = true;
    Thread::Mutex oLock;

    uint32_t iClientType = 0;
    ShellOpenCallback pShellOpenCallback = nullptr;
    FindOrCreateServerCallback pFindOrCreateServerCallback = nullptr;
    ServerCookiesCallback pServerCookiesCallback = nullptr;
    SearchFailedCallback pSearchFailedCallback = nullptr;
    void *pEnvironmentOwner = nullptr;
    // Set while the pump runs callbacks; a clearing asked for meanwhile is
    // done when the pump ends.
    bool bInPump = false;
    bool bClearPending = false;
};

} // namespace Tovarin::ClientCore
