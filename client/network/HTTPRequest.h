#pragma once

#include "client/network/SocketEndpoint.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Timer;

class ClientNetLink;
class HTTPConnectionManager;

// Receives a transfer's data on the window thread: the body bytes not yet
// consumed (null when none), their count (-2 when the reply's status is not
// accepted), the announced length, whether the reply is complete, the reply
// header ("" before it arrives) and the caller's two values. The result says
// what was done with the bytes (HTTPRequest::kResult...).
using HTTPReceiveCallback = int32_t (*)(char const *data, int32_t length, int32_t contentLength, uint8_t done,
                                        char const *header, void *user1, void *user2);
// Asked with the caller's two values: non-zero keeps a paused transfer
// paused (hold) or gives the transfer up (cancel check).
using HTTPQueryCallback = int32_t (*)(void *user1, void *user2);

// The nine words a caller hands over with each transfer; any function may
// be null.
struct HTTPCallbacks
{
    HTTPReceiveCallback pReceive = nullptr;
    void *pReceiveUser1 = nullptr;
    void *pReceiveUser2 = nullptr;
    HTTPQueryCallback pHold = nullptr;
    void *pHoldUser1 = nullptr;
    void *pHoldUser2 = nullptr;
    HTTPQueryCallback pCancelCheck = nullptr;
    void *pCancelUser1 = nullptr;
    void *pCancelUser2 = nullptr;
};

// One HTTP/1.0 transfer ("Connection: close") of the connection manager: a
// GET, a form or XML POST, or a multipart file upload. It holds the request
// text, sends and receives it on the manager's worker thread, reads the
// reply header, and hands the body to the caller's receive callback on the
// window thread.
class HTTPRequest
{
public:
    enum Kind : uint32_t
    {
        kKindNone = 0,
        kKindGet = 1,
        kKindPost = 2,
        kKindFileUpload = 3
    };

    // Receive callback results.
    static constexpr int32_t kResultFinished = 0;
    static constexpr int32_t kResultNothingConsumed = -1;
    static constexpr int32_t kResultCannotProcess = -2;
    static constexpr int32_t kResultKeepCollecting = -16;
    static constexpr int32_t kResultPause = -256;
    // The length a callback sees when the reply's status is not accepted.
    static constexpr int32_t kLengthFailed = -2;

    // QueryResponseHeader queries.
    static constexpr uint32_t kQueryStatusOK = 1;
    static constexpr uint32_t kQueryCookies = 2;
    static constexpr uint32_t kQueryContentLength = 4;

    static constexpr uint32_t kRequestTextReserve = 0x100000;
    // A reply whose header does not end within this many bytes is refused.
    static constexpr uint32_t kMaxHeaderSize = 65536;

    HTTPRequest();
    // Copies the transfer (texts, body, callbacks, progress) but not its
    // connection; the copy's timer starts anew.
    HTTPRequest(HTTPRequest const &other);
    ~HTTPRequest();
    HTTPRequest &operator=(HTTPRequest const &) = delete;

    // Null when the link is null, memory fails or (uploads) the file name
    // holds a CR, LF or '"'.
    static HTTPRequest *CreateGet(ClientNetLink *link, String const &url, String const &cookie);
    static HTTPRequest *CreatePost(String const &url, String const &cookie, Buffer &postBody,
                                   ClientNetLink *link);
    static HTTPRequest *CreateFileUpload(String const &fileName, String const &url, String const &cookie,
                                         Buffer const *data, ClientNetLink *link);
    static void Destroy(HTTPRequest *&request);

    // Worker thread.
    bool Send();
    bool Receive();
    // Takes bytes of the response as Receive does with what the socket
    // gives; no bytes means the peer closed the connection. The result is
    // Receive's.
    bool ReceiveBytes(unsigned char const *data, uint32_t size);
    // Where the body starts: after the header's first blank line (a line
    // feed followed by a line feed or by CR LF); -1 while none has come.
    static int FindHeaderEnd(unsigned char const *data, uint32_t size);

    // Window thread.
    bool Deliver();
    void SetPaused(bool paused);
    bool HasTimedOut();

    static bool QueryResponseHeader(uint32_t query, String const &header, void *out);
    // The status code of the header's first line ("HTTP/1.x NNN ..."), -1
    // when it is not a status line.
    static int GetStatusCode(String const &header);
    // The value of the first field of that name (compared ignoring case):
    // the text after ':' up to CR, LF or ';', without surrounding blanks,
    // '"' and ';'. False when there is no such field.
    static bool GetHeaderField(String const &header, char const *name, String &value);
    static bool IsAcceptedStatus(int code);
    static bool IsRedirectStatus(int code);
    // The request path of a URL: from the first '/' at index 8 or later.
    static String GetURLPath(String const &url);

    uint32_t GetKind() const { return iKind; }
    String const &GetURL() const { return sURL; }
    String const &GetHost() const { return sHost; }
    String const &GetHeaderLines() const { return sHeaderLines; }
    String const &GetRangeLine() const { return sRangeLine; }
    Buffer const &GetBody() const { return oBody; }
    Buffer const &GetRequestText() const { return oRequestText; }
    String const &GetResponseHeader() const { return sResponseHeader; }
    String const &GetCookies() const { return sCookies; }
    HTTPCallbacks const &GetCallbacks() const { return oCallbacks; }
    int32_t GetContentLength() const { return iContentLength; }
    uint32_t GetTransferred() const { return iTransferred; }
    uint32_t GetDelivered() const { return iDelivered; }
    int32_t GetChannel() const { return iChannel; }
    uint32_t GetServerKey() const { return iServerKey; }
    bool IsDone() const { return bDone; }
    bool IsPaused() const { return bPaused; }
    bool IsStatusOK() const { return bStatusOK; }
    bool IsTextPending() const { return bTextPending; }
    bool IsCancelled() const { return bCancelled.load(); }
    // Asked to end by the caller, or its host could not be reached.
    bool IsCancelRequested() const { return bCancelRequested || oEndpoint.IsUnreachable(); }
    bool IsSecure() const { return oEndpoint.IsSecure(); }
    String const &GetHostName() const { return oEndpoint.GetHost(); }
    int32_t GetPort() const { return oEndpoint.GetPort(); }
    uint32_t GetRedirectCount() const { return iRedirectCount; }

private:
    friend class HTTPConnectionManager;

    static HTTPRequest *Create(uint32_t kind, ClientNetLink *link, String const &url);
    void BuildGetHeaderLines(String const &cookie);
    void BuildPostHeaderLines(String const &cookie, Buffer const &postBody);
    bool BuildUploadBody(String const &fileName, Buffer const *data, String const &cookie);
    String GetReferer() const;
    // Rebuilds the request text from the header lines and the body, with
    // the range line when withRange is set.
    bool BuildRequestText(bool withRange);
    void SetConnection(String const &hostName, int32_t port, bool secure);
    void ReadHeader();
    bool TakeReceived(uint32_t read);
    bool TakeEndOfResponse();

    uint32_t iKind = kKindNone;
    String sURL;
    String sHost;
    String sHeaderLines;
    String sRangeLine;
    Buffer oBody;
    String sFileName;
    HTTPCallbacks oCallbacks;
    String sResponseHeader;
    Buffer oResponseBody;
    int32_t iContentLength = 0;
    String sCookies;
    bool bNoContentLength = false;
    bool bDone = false;
    bool bPaused = false;
    bool bStatusOK = true;
    bool bDataArrived = false;
    bool bRedirectChecked = false;
    uint32_t iTransferred = 0;
    uint32_t iDelivered = 0;
    Timer oTimer;
    int32_t iLastResult = 0;
    int32_t iChannel = -1;
    uint32_t iServerKey = 0;
    bool bTextPending = false;
    Buffer oRequestText;
    ClientNetLink *pLink = nullptr;
    uint32_t iConnectionKind = 1;
    // Set from the manager's browser option, negated; changes nothing here.
    bool bDirectTransfer = false;
    // Marked on the window thread, read by the worker.
    std::atomic<bool> bCancelled{false};
    bool bCancelRequested = false;
    // Redirects followed to reach this request.
    uint32_t iRedirectCount = 0;
    // Host, port, socket, failure and unreachable marks, TLS state.
    SocketEndpoint oEndpoint{SocketEndpoint::Kind::kHTTP};
};

} // namespace Tovarin::ClientCore
