/*
 * Carries HTTP transfers from queued request to finished reply, split between the window thread
 * and one worker thread. The send functions build requests and put them in a queue; RunOneFrame,
 * called per frame, moves them into a fixed set of channels, delivers what has arrived, and
 * follows redirects, pauses, cancels and timeouts. The worker connects, sends and receives on the
 * channels' sockets, and leaves when no channel needs it. Both sides share the channel array under
 * oLock, and a channel is first marked cancelled, then freed by a later frame. Cookies travel
 * through callbacks to a jar kept per server.
 */
#include "client/network/HTTPConnectionManager.h"

#include "client/network/ClientNetLink.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Handed to posix_spawnp so that the browser opener inherits this process's environment.
extern char **environ;

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;

namespace {

// How often StopWorker looks again whether the thread has ended.
constexpr uint32_t kStopPollMilliseconds = 10;
// Longest single sleep of the worker, and so roughly the delay before a sleeping worker notices a
// stop request.
constexpr uint32_t kSleepSliceMilliseconds = 5;
// Wait of one ppoll call: 100000 ns, a tenth of a millisecond.
constexpr long kPollNanoseconds = 100000;

// The argument is unsigned because isalnum is undefined for negative values other than EOF.
// Punctuation such as '-' or '_' is escaped too, which decodes to the same text.
bool IsFormSafe(unsigned char c) { return isalnum(c) != 0; }

// Percent-encoding of form names and values, blanks as '+'.
void AddFormEncoded(Buffer &body, unsigned char const *data, uint32_t count)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char const c = data[i];
        if (IsFormSafe(c)) {
            body.AddData(1, &c);
        } else if (c == ' ') {
            body.AddData(1, "+");
        } else {
            // The high four bits give the first digit, the low four the second: '&' is 0x26 and
            // becomes "%26". Bytes are escaped one by one, so a multi-byte character yields
            // several escapes.
            char const escape[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
            body.AddData(3, escape);
        }
    }
}

String TrimBlanks(String text)
{
    text.TrimLeft(" \t");
    text.TrimRight(" \t");
    return text;
}

// Cuts "a=1; b=2;" into its trimmed pieces, calling visit(piece, name).
template <class Visit> void ForEachCookie(String const &text, Visit visit)
{
    uint32_t start = 0;
    while (start < text.GetLength()) {
        int end = text.FindFirst(";", start);
        uint32_t const stop = end < 0 ? text.GetLength() : uint32_t(end);
        String const piece = TrimBlanks(text.Mid(start, stop - start));
        // Doubled or trailing semicolons leave empty pieces, which are not visited.
        if (!piece.IsEmpty()) {
            // A piece without '=' serves as its own name.
            int const equals = piece.FindFirst('=');
            visit(piece, equals < 0 ? piece : piece.Left(uint32_t(equals)));
        }
        // Steps over the semicolon. After the last piece this is one past the length, which ends
        // the loop.
        start = stop + 1;
    }
}

// Header lines without those of the given field name.
String RemoveHeaderLines(String const &lines, char const *name)
{
    String result;
    size_t const nameLength = strlen(name);
    uint32_t start = 0;
    while (start < lines.GetLength()) {
        int end = lines.FindFirst("\r\n", start);
        // The line break belongs to the line, so the kept lines can be joined again without adding
        // separators.
        uint32_t const stop = end < 0 ? lines.GetLength() : uint32_t(end) + 2;
        String const line = lines.Mid(start, stop - start);
        // The colon must follow the name directly, so "Cookie" does not match a "Cookie2:" line.
        // The length test comes first because it guards the GetAt index. Field names compare
        // without regard to case.
        bool const matches = line.GetLength() > nameLength && line.GetAt(uint32_t(nameLength)) == ':' &&
                             strncasecmp(line.GetBuffer(), name, nameLength) == 0;
        if (!matches)
            result += line;
        start = stop;
    }
    return result;
}

// True means that the opener process was started, not that a page was shown. The URL is passed as
// one argument with no shell in between, so its characters are not interpreted on the way.
bool SpawnBrowser(char const *url)
{
    char program[] = "xdg-open";
    char *arguments[] = {program, const_cast<char *>(url), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself, zero on success.
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    // The opener returns at once; reap it without holding the caller up.
    std::thread([child] {
        int status = 0;
        // Without this wait the ended child would remain as a zombie process. The thread holds its
        // own copy of the process ID, since it outlives this function.
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace

HTTPConnectionManager::HTTPConnectionManager(ClientNetLink *link) : pLink(link)
{
    SetName("HTTPConnectionManager");
    // The array keeps this size; a channel number is an index into it, and a null entry is a free
    // channel.
    aChannels.AddEmpty(kChannelCount, false);
    for (uint32_t i = 0; i < kChannelCount; ++i)
        aChannels[i] = nullptr;
}

HTTPConnectionManager::~HTTPConnectionManager()
{
    // The worker has to be gone before requests are freed, and oLock must not be held while
    // waiting, because the worker may need it to finish its round.
    StopWorker();
    oLock.Lock();
    for (uint32_t i = 0; i < aQueue.GetCount(); ++i)
        HTTPRequest::Destroy(aQueue[i]);
    aQueue.RemoveAll();
    for (uint32_t i = 0; i < aChannels.GetCount(); ++i) {
        // Cancelling before destroying merges the cookies a transfer has collected into the jar.
        // The cookie callback can therefore still run here, so its owner must still exist.
        CancelChannel(i);
        HTTPRequest::Destroy(aChannels[i]);
    }
    oLock.Unlock();
}

void HTTPConnectionManager::SetOpenURLCallback(OpenURLCallback callback, void *user)
{
    pOpenURLCallback = callback;
    pOpenURLUser = user;
}

// The one owner pointer is passed to all three callbacks, so they have to expect the same object.
void HTTPConnectionManager::SetEnvironmentCallbacks(FindOrCreateServerCallback findOrCreate,
                                                    ServerCookiesCallback cookies,
                                                    SearchFailedCallback searchFailed, void *owner)
{
    pFindOrCreateServerCallback = findOrCreate;
    pServerCookiesCallback = cookies;
    pSearchFailedCallback = searchFailed;
    pEnvironmentOwner = owner;
}

void HTTPConnectionManager::SetMaxConnections(uint32_t count)
{
    // Zero becomes 1, so the queue can always make progress; larger values stop at
    // kMaxConnectionsLimit.
    iMaxConnections = uint16_t(std::clamp<uint32_t>(count, 1, kMaxConnectionsLimit));
}

// ---------------------------------------------------------------------------
// Queueing requests (window thread)

String HTTPConnectionManager::GetJarCookie(String const &host, String const &cookie, uint32_t &serverKey)
{
    // Key 0 means that the transfer has no jar entry; CancelChannel then stores no cookies for it.
    serverKey = 0;
    if (iClientType == 0 || pFindOrCreateServerCallback == nullptr)
        return cookie;
    // Called even with an empty cookie, because the key is needed later for storing cookies the
    // server sets.
    serverKey = pFindOrCreateServerCallback(host, cookie, pEnvironmentOwner);
    // A cookie given by the caller wins over the stored one. The jar's text is used only when the
    // caller passed none.
    if (!cookie.IsEmpty() || serverKey == 0 || pServerCookiesCallback == nullptr)
        return cookie;
    String const *stored = pServerCookiesCallback(serverKey, pEnvironmentOwner);
    return stored != nullptr ? *stored : cookie;
}

// Builds a request without queueing it; the result can be null and SendRequest copes with that.
// For a POST the body is whatever AppendPostText and AddPostValue have gathered in oPostBody, not
// the data argument, which only the file upload uses.
HTTPRequest *HTTPConnectionManager::CreateRequest(uint32_t kind, String const &url, String const &cookie,
                                                  Buffer const *data, String const &fileName)
{
    String fullURL = url;
    String host;
    int32_t port = 0;
    bool secure = false;
    if (ClientNetLink::ParseURL(url, host, port, secure))
        fullURL += "/";
    uint32_t serverKey = 0;
    String const sentCookie = GetJarCookie(host, cookie, serverKey);

    HTTPRequest *request = nullptr;
    if (kind == HTTPRequest::kKindGet)
        request = HTTPRequest::CreateGet(pLink, fullURL, sentCookie);
    else if (kind == HTTPRequest::kKindPost)
        request = HTTPRequest::CreatePost(fullURL, sentCookie, oPostBody, pLink);
    else
        request = HTTPRequest::CreateFileUpload(fileName, fullURL, sentCookie, data, pLink);
    // Kept so that CancelChannel knows which server's entry receives the cookies of the reply.
    if (request != nullptr)
        request->iServerKey = serverKey;
    return request;
}

// Takes over the request: it ends up in the queue or is destroyed here. Both failures are only
// logged; the callbacks are not called for them. Nothing is sent yet, since a later RunOneFrame
// gives the request a channel.
void HTTPConnectionManager::SendRequest(HTTPRequest *request, HTTPCallbacks const &callbacks,
                                        String const &url, char const *failure)
{
    if (request == nullptr) {
        Log::Warning(EngineCore::LogCategory::kClientNetwork, failure);
        return;
    }
    request->oCallbacks = callbacks;
    request->iConnectionKind = iConnectionKind;
    request->bDirectTransfer = !bUseBrowser;
    request->bCancelRequested = false;
    // Scripts may ask for any number of transfers in one frame.
    if (aQueue.AddDoubling(request) == Array<HTTPRequest *>::kInvalidIndex) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "%s (%s)", failure, url.GetBuffer());
        HTTPRequest::Destroy(request);
    }
}

void HTTPConnectionManager::SendGetRequest(HTTPCallbacks const &callbacks, String const &url,
                                           String const &cookie)
{
    HTTPRequest *request = CreateRequest(HTTPRequest::kKindGet, url, cookie, nullptr, String());
    SendRequest(request, callbacks, url, "Failed to create HTTP Get Request.");
}

void HTTPConnectionManager::SendPostRequest(HTTPCallbacks const &callbacks, String const &url,
                                            String const &cookie)
{
    HTTPRequest *request = CreateRequest(HTTPRequest::kKindPost, url, cookie, nullptr, String());
    // The body is emptied only after CreateRequest has used it, and also when creation failed, so
    // the next form does not begin with the fields of this one.
    oPostBody.Empty(false);
    SendRequest(request, callbacks, url, "Failed to create HTTP Post Request.");
}

void HTTPConnectionManager::SendFilePostRequest(Buffer const *data, String const &fileName,
                                                HTTPCallbacks const &callbacks, String const &url,
                                                String const &cookie)
{
    HTTPRequest *request = CreateRequest(HTTPRequest::kKindFileUpload, url, cookie, data, fileName);
    SendRequest(request, callbacks, url, "Failed to create HTTP File Post Request.");
}

void HTTPConnectionManager::AppendPostText(String const &text)
{
    // Added as it stands, with no encoding and no '&' before it. The caller has to supply text
    // that already fits the body.
    oPostBody.AddData(text.GetLength(), text.GetBuffer());
}

// Appends one form field, ignoring an empty name. The reserve count is only a hint for growing the
// buffer beforehand. Name "a b" with value "1&2" adds "a+b=1%262", preceded by '&' when the body
// already holds something.
void HTTPConnectionManager::AddPostValue(String const &name, uint32_t reserve, String const &value)
{
    if (name.IsEmpty())
        return;
    if (reserve != 0)
        oPostBody.Reserve(oPostBody.GetDataSize() + reserve);
    if (!oPostBody.IsEmpty())
        oPostBody.AddData(1, "&");
    AddFormEncoded(oPostBody, reinterpret_cast<unsigned char const *>(name.GetBuffer()), name.GetLength());
    oPostBody.AddData(1, "=");
    AddFormEncoded(oPostBody, reinterpret_cast<unsigned char const *>(value.GetBuffer()), value.GetLength());
}

// The same for binary values: the size comes from the buffer, so zero bytes are kept and go out as
// "%00".
void HTTPConnectionManager::AddPostValue(String const &name, uint32_t reserve, Buffer const &value)
{
    if (name.IsEmpty())
        return;
    if (reserve != 0)
        oPostBody.Reserve(oPostBody.GetDataSize() + reserve);
    if (!oPostBody.IsEmpty())
        oPostBody.AddData(1, "&");
    AddFormEncoded(oPostBody, reinterpret_cast<unsigned char const *>(name.GetBuffer()), name.GetLength());
    oPostBody.AddData(1, "=");
    AddFormEncoded(oPostBody, value.GetData(), value.GetDataSize());
}

// ---------------------------------------------------------------------------
// The pump (window thread)

void HTTPConnectionManager::RunOneFrame()
{
    // Everything below touches requests the worker may be using: when the
    // worker holds the lock, this frame's work moves to the next frame.
    if (!oLock.TryLock())
        return;
    // Callbacks run from here on with the lock held. The flag makes a StopAndClear called by one
    // of them wait for the end of this function.
    bInPump = true;
    bool changed = false;
    // Frees what earlier frames cancelled. Channels cancelled further down stay allocated until a
    // later frame, so code still holding the request pointer during this one remains valid.
    FreeCancelledChannels(changed);
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        ProcessChannel(channel, changed);
    // A new transfer starts only in a frame in which no channel was freed or ended.
    if (!changed)
        StartQueuedRequest();
    // A worker that was leaving as a request was placed is started again.
    if (!IsRunning()) {
        // The worker leaves when it finds no live request, and it may have decided so just before
        // a request was placed. Without this check that request would sit in its channel with
        // nobody to serve it.
        for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
            if (aChannels[channel] != nullptr && !aChannels[channel]->IsCancelled()) {
                CreateThread();
                break;
            }
        }
    }
    bInPump = false;
    oLock.Unlock();
    // Runs after the unlock, because StopAndClear waits for a worker that may itself be waiting
    // for the lock. bInPump is already false here, otherwise the clearing would be put off again.
    if (bClearPending) {
        bClearPending = false;
        StopAndClear(false);
    }
}

void HTTPConnectionManager::FreeCancelledChannels(bool &changed)
{
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        if (aChannels[channel] != nullptr && aChannels[channel]->IsCancelled()) {
            // Allowed because the lock is held and the worker compares its remembered pointer with
            // the channel before using it.
            HTTPRequest::Destroy(aChannels[channel]);
            changed = true;
        }
    }
}

void HTTPConnectionManager::NotifySearchFailed()
{
    if (pSearchFailedCallback != nullptr)
        pSearchFailedCallback(pEnvironmentOwner);
}

// Ends a transfer without freeing it: the channel still counts as busy until FreeCancelledChannels
// runs. Setting changed also holds back the start of a queued request in this frame.
void HTTPConnectionManager::EndChannel(uint32_t channel, bool &changed)
{
    CancelChannel(channel);
    changed = true;
}

// Takes one channel a step further. The order matters: cancelling and redirects come before any
// delivery, then finished or failed transfers, then partial delivery, pausing, and last the
// timeout. A return without EndChannel leaves the transfer running for the next frame.
void HTTPConnectionManager::ProcessChannel(uint32_t channel, bool &changed)
{
    HTTPRequest *request = aChannels[channel];
    if (request == nullptr || request->IsCancelled())
        return;
    HTTPCallbacks const &callbacks = request->oCallbacks;

    if (callbacks.pCancelCheck != nullptr &&
        callbacks.pCancelCheck(callbacks.pCancelUser1, callbacks.pCancelUser2)) {
        if (request->bCancelRequested)
            return;
        // From now on the worker passes over this request; the cancel branch below reports the end
        // to the receiver.
        request->bCancelRequested = true;
    }
    // Before the header the count is of bytes sent, not received.
    if (request->iTransferred != 0 && !request->sResponseHeader.IsEmpty())
        request->bDataArrived = true;

    // Looked at once per request, before anything is delivered, so a followed redirect's body does
    // not reach the receiver. When HandleRedirect leaves the request cancelled, its successor is
    // queued and nothing remains to do. A refused redirect is instead marked done and failed, and
    // falls through to the failure branch below.
    if (!request->bRedirectChecked && !request->sResponseHeader.IsEmpty()) {
        request->bRedirectChecked = true;
        if (bRedirectsEnabled && !request->IsCancelRequested() &&
            HTTPRequest::IsRedirectStatus(HTTPRequest::GetStatusCode(request->sResponseHeader)) &&
            HandleRedirect(request) && request->IsCancelled())
            return;
    }

    if (request->IsCancelRequested()) {
        // Cleared before Deliver, so that this last delivery is made with the failed status.
        request->bStatusOK = false;
        request->Deliver();
        NotifySearchFailed();
        EndChannel(channel, changed);
        return;
    }

    if (request->bDone) {
        if (!request->bStatusOK) {
            Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s failed", request->sURL.GetBuffer());
            request->Deliver();
            NotifySearchFailed();
            EndChannel(channel, changed);
            return;
        }
        // The bytes are all in, but the delivery is not complete: it is tried again each frame
        // until the timeout.
        if (!request->Deliver()) {
            if (!request->HasTimedOut())
                return;
            // Read before the next Deliver, which may move the count.
            bool const nothingDelivered = request->iDelivered == 0;
            // Makes what has arrived count as the whole reply: with 1000 bytes announced and 700
            // received, the length becomes 700 and Deliver can finish.
            request->iContentLength = int32_t(request->iTransferred);
            request->bDone = true;
            request->Deliver();
            if (!request->bNoContentLength && nothingDelivered)
                Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s timeout",
                              request->sURL.GetBuffer());
        }
        EndChannel(channel, changed);
        return;
    }

    // Hands on what has arrived so far while the transfer is still running.
    bool const finished = request->Deliver();
    bool const headerKnown = !request->sResponseHeader.IsEmpty();
    if (finished && headerKnown && (callbacks.pReceive != nullptr || request->bNoContentLength)) {
        EndChannel(channel, changed);
        return;
    }
    if (!finished && request->bPaused) {
        // The paused transfer waits in the queue; its channel is freed.
        HTTPRequest *copy = nullptr;
        if (Memory::New(copy, *request) != nullptr && aQueue.Add(copy) == Array<HTTPRequest *>::kInvalidIndex)
            HTTPRequest::Destroy(copy);
        EndChannel(channel, changed);
        return;
    }
    // A stopped link ends the transfer at once, in the same way as a timeout. Without a link only
    // the timer counts.
    bool const stopped = pLink != nullptr && pLink->IsStopped();
    if (!stopped && !request->HasTimedOut())
        return;
    HandleTimeout(request);
    EndChannel(channel, changed);
}

// Ends a transfer that ran out of time. If reply data arrived, the received part is offered as a
// complete reply, and only when that delivery does not finish is a failure reported. With no data
// it is a failure straight away. The caller still has to end the channel.
void HTTPConnectionManager::HandleTimeout(HTTPRequest *request)
{
    bool const nothingDelivered = request->iDelivered == 0;
    if (request->bDataArrived) {
        request->iContentLength = int32_t(request->iTransferred);
        request->bDone = true;
        if (!request->Deliver()) {
            request->bStatusOK = false;
            request->Deliver();
        }
    } else {
        request->bStatusOK = false;
        request->Deliver();
    }
    NotifySearchFailed();
    if (!request->sResponseHeader.IsEmpty() && !request->bNoContentLength && nothingDelivered)
        Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s timeout", request->sURL.GetBuffer());
}

// Only marks the request as done and failed. ProcessChannel then delivers the failure and ends the
// channel in the same pass.
void HTTPConnectionManager::RefuseRedirect(HTTPRequest *request, char const *reason, String const &location)
{
    Log::WarningF(EngineCore::LogCategory::kClientTraffic, "Redirect of %s to %s refused: %s",
                  request->sURL.GetBuffer(), location.GetBuffer(), reason);
    request->bStatusOK = false;
    request->bDone = true;
}

// False means that there is no redirect to follow and the reply is treated as an ordinary one.
// True covers two outcomes, which the caller tells apart by the cancelled mark: set when the
// transfer moved to a new request, not set when the redirect was refused.
bool HTTPConnectionManager::HandleRedirect(HTTPRequest *request)
{
    String location;
    if (!HTTPRequest::GetHeaderField(request->sResponseHeader, "Location", location) || location.IsEmpty())
        return false;
    // The count is passed from request to request along the chain, so servers pointing at each
    // other cannot keep a transfer going forever.
    if (request->iRedirectCount >= kMaxRedirects) {
        RefuseRedirect(request, "too many redirects", location);
        return true;
    }

    String url;
    // Starts from the current server, which is right for a location without a host; ParseURL
    // replaces the values when the location is a full address.
    String host = request->GetHostName();
    int32_t port = request->GetPort();
    bool secure = request->IsSecure();
    if (location.Contains(String("://"))) {
        url = location;
        if (ClientNetLink::ParseURL(url, host, port, secure))
            url += "/";
        if (!url.BeginsBy(String("http://")) && !url.BeginsBy(String("https://"))) {
            RefuseRedirect(request, "not an http address", location);
            return true;
        }
    } else {
        // A path on the same server.
        url = String(secure ? "https://" : "http://") + host;
        // The port is written only when it is not the scheme's default, so an https server on 8443
        // gets ":8443" and one on 443 gets nothing.
        if (port != (secure ? 443 : 80))
            url += String(":") + String(unsigned(port));
        if (location.GetAt(0) == '/') {
            url += location;
        } else {
            // A relative location replaces the last part of the current path: from "/a/b.html",
            // "c.html" leads to "/a/c.html".
            String const path = HTTPRequest::GetURLPath(request->sURL);
            int const lastSlash = path.FindLast('/');
            url += (lastSlash < 0 ? String("/") : path.Left(uint32_t(lastSlash) + 1)) + location;
        }
    }
    // Checked on the resolved target, so it holds for every form of location. Moving from http to
    // https is allowed.
    if (request->IsSecure() && !secure) {
        RefuseRedirect(request, "a secure transfer is never continued in the clear", location);
        return true;
    }

    HTTPRequest *next = nullptr;
    if (Memory::New(next) == nullptr)
        return false;
    // Kind, header lines and body are taken over, so a redirected POST is sent again as a POST
    // with the same body.
    next->iKind = request->iKind;
    next->sURL = url;
    next->sHost = host;
    next->pLink = request->pLink;
    next->sHeaderLines = request->sHeaderLines;
    next->oBody = request->oBody;
    next->oCallbacks.pReceive = request->oCallbacks.pReceive;
    next->oCallbacks.pReceiveUser1 = request->oCallbacks.pReceiveUser1;
    next->oCallbacks.pReceiveUser2 = request->oCallbacks.pReceiveUser2;
    next->oCallbacks.pHold = request->oCallbacks.pHold;
    next->oCallbacks.pHoldUser1 = request->oCallbacks.pHoldUser1;
    next->oCallbacks.pHoldUser2 = request->oCallbacks.pHoldUser2;
    next->iServerKey = request->iServerKey;
    next->iConnectionKind = request->iConnectionKind;
    next->bDirectTransfer = request->bDirectTransfer;
    next->iRedirectCount = request->iRedirectCount + 1;
    next->SetConnection(host, port, secure);

    // Collects the cookies of the redirect reply itself. CancelChannel below merges them under the
    // key of the server that sent them, not that of the new one.
    request->sCookies.Empty();
    HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryCookies, request->sResponseHeader,
                                     &request->sCookies);
    if (strcasecmp(host.GetBuffer(), request->GetHostName().GetBuffer()) != 0) {
        // Another server gets its own cookies, never this one's.
        next->sHeaderLines = RemoveHeaderLines(next->sHeaderLines, "Cookie");
        // Also sets the new request's server key, so cookies of the new server's reply go to its
        // own jar entry.
        String const cookie = GetJarCookie(host, String(), next->iServerKey);
        if (!cookie.IsEmpty())
            next->sHeaderLines += String("Cookie: ") + cookie + "\r\n";
    }
    // Comes after the address and the header lines are settled, since the text is built from them.
    next->BuildRequestText(false);
    CancelChannel(uint32_t(request->iChannel));
    if (aQueue.Add(next) == Array<HTTPRequest *>::kInvalidIndex)
        HTTPRequest::Destroy(next);
    return true;
}

// Moves at most one request from the queue to a free channel, so transfers start one per frame.
// The caller holds oLock.
void HTTPConnectionManager::StartQueuedRequest()
{
    uint32_t const busy = GetBusyChannelCount();
    if (busy >= iMaxConnections)
        return;
    for (uint32_t l = 0; l < iMaxConnections - busy; ++l) {
        uint32_t const channel = (iRotor + l) % kChannelCount;
        if (aQueue.IsEmpty())
            return;
        if (aChannels[channel] != nullptr)
            continue;
        uint32_t position = 0;
        while (position < aQueue.GetCount()) {
            HTTPRequest *queued = aQueue[position];
            HTTPCallbacks const &callbacks = queued->oCallbacks;
            if (callbacks.pCancelCheck != nullptr &&
                callbacks.pCancelCheck(callbacks.pCancelUser1, callbacks.pCancelUser2)) {
                // A request cancelled while still queued is dropped without a last delivery.
                HTTPRequest::Destroy(queued);
                aQueue.RemoveAt(position, 1);
                return;
            }
            if (queued->bPaused) {
                // A paused transfer resumes once its hold callback returns 0; with no hold
                // callback it resumes at once. One that stays on hold is stepped over, so it does
                // not block the requests behind it.
                int32_t const hold = callbacks.pHold != nullptr
                                         ? callbacks.pHold(callbacks.pHoldUser1, callbacks.pHoldUser2)
                                         : 0;
                queued->SetPaused(hold != 0);
                if (queued->bPaused) {
                    ++position;
                    continue;
                }
            }
            HTTPRequest *placed = nullptr;
            // The copy is made before the queued original is destroyed, so running out of memory
            // leaves the queue as it was.
            if (Memory::New(placed, *queued) == nullptr)
                return;
            HTTPRequest::Destroy(queued);
            aQueue.RemoveAt(position, 1);
            placed->iChannel = int32_t(channel);
            aChannels[channel] = placed;
            if (!IsRunning())
                CreateThread();
            // Time spent waiting in the queue must not count towards the timeout.
            placed->oTimer.Reset();
            iRotor = uint16_t((iRotor + 1) % kChannelCount);
            return;
        }
        return;
    }
}

// Adds the collected cookies to the stored text, a later one replacing an earlier one of the same
// name and moving to the end. Stored "a=1; b=2" with collected "a=3" gives "b=2; a=3".
void HTTPConnectionManager::MergeCookies(String &stored, String const &collected)
{
    String merged = stored;
    ForEachCookie(collected, [&merged](String const &piece, String const &name) {
        String kept;
        ForEachCookie(merged, [&](String const &old, String const &oldName) {
            if (oldName == name)
                return;
            if (!kept.IsEmpty())
                kept += "; ";
            kept += old;
        });
        if (!kept.IsEmpty())
            kept += "; ";
        kept += piece;
        // Replaced only after the inner walk over the old text is finished.
        merged = kept;
    });
    stored = merged;
}

// Saves the collected cookies and marks the request; it neither calls the receiver nor frees
// memory. A second call does nothing, so cookies are merged once.
void HTTPConnectionManager::CancelChannel(uint32_t channel)
{
    if (channel >= aChannels.GetCount())
        return;
    HTTPRequest *request = aChannels[channel];
    if (request == nullptr || request->IsCancelled())
        return;
    if (iClientType != 0 && request->iServerKey != 0 && !request->sCookies.IsEmpty() &&
        pServerCookiesCallback != nullptr) {
        String *stored = pServerCookiesCallback(request->iServerKey, pEnvironmentOwner);
        if (stored != nullptr)
            MergeCookies(*stored, request->sCookies);
    }
    request->bCancelled = true;
}

// Drops the transfers whose first receive argument is the given pointer, with no last delivery,
// for a receiver that is going away.
void HTTPConnectionManager::CancelRequestsForEntry(void *user)
{
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        HTTPRequest const *request = aChannels[channel];
        if (request != nullptr && request->oCallbacks.pReceiveUser1 == user)
            CancelChannel(channel);
    }
    // Runs backwards, so that removing an entry does not shift those still to be looked at.
    for (uint32_t position = aQueue.GetCount(); position-- > 0;) {
        if (aQueue[position]->oCallbacks.pReceiveUser1 == user) {
            HTTPRequest::Destroy(aQueue[position]);
            aQueue.RemoveAt(position, 1);
        }
    }
}

HTTPRequest const *HTTPConnectionManager::GetChannelRequest(uint32_t channel) const
{
    return channel < aChannels.GetCount() ? aChannels[channel] : nullptr;
}

uint32_t HTTPConnectionManager::GetQueueRoom() const
{
    // This is the capacity of the queue, not the number of places still free.
    return aQueue.GetCapacity();
}

// Cancelled requests that are not yet freed count as busy, because their channel cannot be reused
// before that.
uint32_t HTTPConnectionManager::GetBusyChannelCount() const
{
    uint32_t busy = 0;
    for (uint32_t channel = 0; channel < aChannels.GetCount(); ++channel)
        busy += aChannels[channel] != nullptr ? 1 : 0;
    return busy;
}

// Blocks until the thread has ended. The caller must not hold oLock, or a worker waiting for it
// would never finish.
void HTTPConnectionManager::StopWorker()
{
    SetWantStop();
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMilliseconds));
}

void HTTPConnectionManager::StopAndClear(bool /*notify*/)
{
    // A callback of the pump holds the lock the worker may be waiting on:
    // the clearing waits until the pump is done.
    if (bInPump) {
        bClearPending = true;
        return;
    }
    StopWorker();
    oLock.Lock();
    for (uint32_t i = 0; i < aQueue.GetCount(); ++i)
        HTTPRequest::Destroy(aQueue[i]);
    // Receivers are not told about the dropped requests. The channels below are destroyed without
    // CancelChannel, so their collected cookies are not merged either, unlike in the destructor.
    aQueue.RemoveAll();
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        HTTPRequest::Destroy(aChannels[channel]);
    oLock.Unlock();
}

void HTTPConnectionManager::OpenURL(String const &url, String const &target)
{
    if (url.IsEmpty())
        return;
    bool const isFile = url.BeginsBy(String("file://"));
    // The callback gets every address except a file address when the client type is not 0. Such a
    // file address goes on to the scheme check below and is refused there.
    if ((!isFile || iClientType == 0) && pOpenURLCallback != nullptr) {
        pOpenURLCallback(url.GetBuffer(), target.IsEmpty() ? "_self" : target.GetBuffer(), pOpenURLUser);
        return;
    }
    // Client type 0 opens pages only through the callback; without one the call has no effect.
    if (iClientType == 0)
        return;
    // Only web pages go to the browser: a local file or another scheme
    // could start a program.
    if (!url.BeginsBy(String("http://")) && !url.BeginsBy(String("https://"))) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "Refused to open '%s': only http and https addresses are opened.", url.GetBuffer());
        return;
    }
    // A shell callback, when set, takes the place of starting the browser process.
    bool const opened =
        pShellOpenCallback != nullptr ? pShellOpenCallback(url.GetBuffer()) : SpawnBrowser(url.GetBuffer());
    if (!opened)
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Could not open '%s'.", url.GetBuffer());
}

// ---------------------------------------------------------------------------
// The worker thread

void HTTPConnectionManager::SleepWorker(uint32_t milliseconds)
{
    // Sleeps in short slices, so a stop request cuts even a long wait short.
    while (milliseconds > 0 && !GetWantStop()) {
        uint32_t const slice = std::min(milliseconds, kSleepSliceMilliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        milliseconds -= slice;
    }
}

// Ends on a stop request or when a round finds no live request; the pump creates the thread again
// when work appears. The backoff starts afresh each time.
unsigned int HTTPConnectionManager::Run()
{
    iBackoff = kInitialBackoffMilliseconds;
    while (!GetWantStop()) {
        if (!WorkerRound())
            break;
    }
    return 0;
}

// One round of socket work in two locked parts: the first gathers the sockets, the second sends
// and receives. The wait between them is made without the lock, so the pump can run meanwhile.
// False means that no channel holds a live request and the thread may end.
bool HTTPConnectionManager::WorkerRound()
{
    pollfd sockets[kChannelCount];
    uint32_t channels[kChannelCount];
    HTTPRequest *requests[kChannelCount];
    nfds_t count = 0;
    bool live = false;
    bool buffered = false;

    oLock.Lock();
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        HTTPRequest *request = aChannels[channel];
        if (request == nullptr || request->IsCancelled() || request->IsCancelRequested())
            continue;
        // Set before the done and paused tests, so a reply still awaiting delivery keeps the
        // thread alive.
        live = true;
        if (request->bDone || request->bPaused)
            continue;
        if (!request->oEndpoint.HasSocket())
            request->oEndpoint.Connect();
        if (!request->oEndpoint.HasSocket())
            continue;
        sockets[count].fd = request->oEndpoint.GetSocket();
        // Asks for POLLOUT only while request text is left to send. An idle socket is nearly
        // always writable, and asking all the time would make each wait return at once.
        sockets[count].events = short(POLLIN | (request->bTextPending ? POLLOUT : 0));
        // Cleared here because the second part reads it even when ppoll reported nothing and only
        // buffered data led there.
        sockets[count].revents = 0;
        channels[count] = channel;
        requests[count] = request;
        // Data already taken from the socket but still held by the endpoint does not show up in
        // ppoll, so it has to be asked for separately.
        buffered = buffered || request->oEndpoint.HasPendingData();
        ++count;
    }
    oLock.Unlock();
    if (!live)
        return false;

    int ready = 0;
    if (count > 0) {
        timespec const wait = {0, kPollNanoseconds};
        ready = ppoll(sockets, count, &wait, nullptr);
    }
    // Nothing to do, or ppoll failed: each such round lengthens the sleep by one millisecond up to
    // the maximum. Any activity sets it back to 1.
    if (ready <= 0 && !buffered) {
        iBackoff = std::min(iBackoff + 1, kMaxBackoffMilliseconds);
    } else {
        iBackoff = 1;
        oLock.Lock();
        for (nfds_t i = 0; i < count; ++i) {
            // The pump may have ended the request meanwhile.
            HTTPRequest *request = requests[i];
            // The pointer comparison has to come first: the request may have been freed during the
            // wait, and only a match with the channel allows looking inside it. The socket is
            // compared too, since it may have changed.
            if (aChannels[channels[i]] != request || request->IsCancelled() || request->IsCancelRequested() ||
                request->oEndpoint.GetSocket() != sockets[i].fd)
                continue;
            short const events = sockets[i].revents;
            if ((events & POLLERR) != 0)
                continue;
            if (request->bTextPending && (events & POLLOUT) != 0)
                request->Send();
            // A hang-up is still read, because the last bytes of a reply can be waiting when the
            // server closes.
            if ((events & (POLLIN | POLLHUP)) != 0 || request->oEndpoint.HasPendingData())
                request->Receive();
        }
        oLock.Unlock();
        // Sleeping right after the unlock gives the pump, which only tries the lock, a chance to
        // get it while data is streaming in.
        SleepWorker(1);
    }
    SleepWorker(iBackoff);
    return true;
}

} // namespace Tovarin::ClientCore
