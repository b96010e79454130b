/*
 * Builds the text of an HTTP/1.0 request, moves it and the reply through the request's endpoint,
 * and hands the reply body to the caller's callback. The create functions fill the header lines
 * and body first and then join them into one request text. Send passes that text on piece by
 * piece; Receive then collects the reply in the same buffer until the header is complete, and
 * after that moves the body bytes to the response body. Deliver offers those bytes to the
 * callback, whose answer decides whether they are dropped, kept or requested again after a pause.
 * The header parsers at the end are static and work on the header text alone.
 */
#include "client/network/HTTPRequest.h"

#include "client/network/ClientNetLink.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <climits>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;

namespace {

// Used when the request has no link to ask for its time-out.
constexpr float kRequestFallbackTimeoutSeconds = 5.0f;

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr char kXMLContentType[] = "text/xml; charset=utf-8";
constexpr char kConnectionClose[] = "Connection: close\r\n";
constexpr char kUserAgentLine[] = "User-Agent: Ulvarn WebPlayer\r\n";
// Named in the Content-Type line and written around the file's data; both must agree or the server
// cannot find the part, so both take it from here.
constexpr char kBoundary[] = "QuillmereFile";

void AddText(Buffer &buffer, String const &text) { buffer.AddData(text.GetLength(), text.GetBuffer()); }
void AddText(Buffer &buffer, char const *text) { buffer.AddData(uint32_t(strlen(text)), text); }

String TextOf(Buffer const &buffer, uint32_t begin, uint32_t end)
{
    String text;
    if (end > begin)
        text.AddData(end - begin, reinterpret_cast<char const *>(buffer.GetData()) + begin);
    return text;
}

// The text at a has no terminator after length characters, so the lengths are compared first and
// the text itself only up to that length.
bool SameTextIgnoringCase(char const *a, uint32_t length, char const *b)
{
    if (strlen(b) != length)
        return false;
    return strncasecmp(a, b, length) == 0;
}

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '"' || c == ';'; }

// Calls visit(line, length) for each header line after the status line,
// without its line end.
template <class Visit> void ForEachFieldLine(String const &header, Visit visit)
{
    // Lines end at '\n' and a '\r' before it is left out of the length, so both kinds of line end
    // are accepted. The visitor gets a pointer into the header, not a terminated string, and ends
    // the walk by returning false. The empty line that closes the header is visited too, with
    // length 0.
    char const *text = header.GetBuffer();
    uint32_t const size = header.GetLength();
    uint32_t start = 0;
    bool first = true;
    while (start < size) {
        uint32_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        uint32_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        if (!first && !visit(text + start, length))
            return;
        first = false;
        start = end + 1;
    }
}

// The field's value if the line is a field of that name.
bool MatchField(char const *line, uint32_t length, char const *name, String &value)
{
    // The name must reach right up to the colon. On a mismatch the value is left as it was.
    char const *colon = static_cast<char const *>(memchr(line, ':', length));
    if (colon == nullptr || !SameTextIgnoringCase(line, uint32_t(colon - line), name))
        return false;
    char const *begin = colon + 1;
    char const *end = begin;
    char const *const lineEnd = line + length;
    // The value ends at the first ';', which drops attributes: "Set-Cookie: id=7; path=/" gives
    // "id=7". Blanks and quotes around what remains are trimmed below.
    while (end < lineEnd && *end != ';' && *end != '\r' && *end != '\n')
        ++end;
    while (begin < end && IsTrimmed(*begin))
        ++begin;
    while (end > begin && IsTrimmed(end[-1]))
        --end;
    value.Empty();
    value.AddData(uint32_t(end - begin), begin);
    return true;
}

} // namespace

HTTPRequest::HTTPRequest() { oRequestText.Reserve(kRequestTextReserve); }

// The copy gets the other endpoint's host, port and security setting but not its socket, so it
// opens a connection of its own when it first sends or receives. The cancel flag is read with
// load() because an atomic cannot be copied. The request text is added to a buffer reserved for
// the larger of the usual room and the other's text.
HTTPRequest::HTTPRequest(HTTPRequest const &other)
    : iKind(other.iKind), sURL(other.sURL), sHost(other.sHost), sHeaderLines(other.sHeaderLines),
      sRangeLine(other.sRangeLine), sFileName(other.sFileName), oCallbacks(other.oCallbacks),
      sResponseHeader(other.sResponseHeader), iContentLength(other.iContentLength), sCookies(other.sCookies),
      bNoContentLength(other.bNoContentLength), bDone(other.bDone), bPaused(other.bPaused),
      bStatusOK(other.bStatusOK), bDataArrived(other.bDataArrived), bRedirectChecked(other.bRedirectChecked),
      iTransferred(other.iTransferred), iDelivered(other.iDelivered), iLastResult(other.iLastResult),
      iChannel(other.iChannel), iServerKey(other.iServerKey), bTextPending(other.bTextPending),
      pLink(other.pLink), iConnectionKind(other.iConnectionKind), bDirectTransfer(other.bDirectTransfer),
      bCancelled(other.bCancelled.load()), bCancelRequested(other.bCancelRequested),
      iRedirectCount(other.iRedirectCount)
{
    oBody = other.oBody;
    oResponseBody = other.oResponseBody;
    oRequestText.Reserve(kRequestTextReserve > other.oRequestText.GetDataSize()
                             ? kRequestTextReserve
                             : other.oRequestText.GetDataSize());
    oRequestText.AddData(other.oRequestText.GetDataSize(), other.oRequestText.GetData());
    SetConnection(other.oEndpoint.GetHost(), other.oEndpoint.GetPort(), other.oEndpoint.IsSecure());
}

HTTPRequest::~HTTPRequest() { oEndpoint.Close(); }

void HTTPRequest::Destroy(HTTPRequest *&request) { Memory::Delete(request); }

void HTTPRequest::SetConnection(String const &hostName, int32_t port, bool secure)
{
    oEndpoint.SetHost(hostName);
    oEndpoint.SetPort(port);
    oEndpoint.SetSecure(secure);
    oEndpoint.SetLink(pLink);
}

// Gives null without a link or when the allocation fails. The link is stored before SetConnection
// runs, because that passes it on to the endpoint. The request text is not built here; the callers
// do that once header lines and body are in place.
HTTPRequest *HTTPRequest::Create(uint32_t kind, ClientNetLink *link, String const &url)
{
    if (link == nullptr)
        return nullptr;
    HTTPRequest *request = nullptr;
    if (Memory::New(request) == nullptr)
        return nullptr;
    request->iKind = kind;
    request->sURL = url;
    request->pLink = link;
    String host;
    int32_t port = 0;
    bool secure = false;
    ClientNetLink::ParseURL(url, host, port, secure);
    request->sHost = host;
    request->SetConnection(host, port, secure);
    return request;
}

String HTTPRequest::GetReferer() const { return pLink != nullptr ? pLink->GetSourcePage() : String(); }

String HTTPRequest::GetURLPath(String const &url)
{
    static constexpr uint32_t kPathSearchStart = 8;
    int const slash = url.FindFirst("/", kPathSearchStart);
    return slash < 0 ? url : url.Right(url.GetLength() - uint32_t(slash));
}

// Copies the header lines and body as they are now, so both must be complete before the call, and
// a later change to either needs another call. The range line is used just for a transfer that
// starts again after a pause. Setting bTextPending marks the text as still to be sent.
bool HTTPRequest::BuildRequestText(bool withRange)
{
    oRequestText.Empty(false);
    AddText(oRequestText, iKind == kKindGet ? "GET " : "POST ");
    AddText(oRequestText, GetURLPath(sURL));
    AddText(oRequestText, " HTTP/1.0\r\nHost: ");
    AddText(oRequestText, sHost);
    AddText(oRequestText, "\r\n");
    AddText(oRequestText, kUserAgentLine);
    AddText(oRequestText, sHeaderLines);
    if (withRange)
        AddText(oRequestText, sRangeLine);
    AddText(oRequestText, "\r\n");
    if (iKind != kKindGet)
        oRequestText.AddData(oBody.GetDataSize(), oBody.GetData());
    bTextPending = true;
    return true;
}

void HTTPRequest::BuildGetHeaderLines(String const &cookie)
{
    sHeaderLines = "Content-Type: ";
    sHeaderLines += kFormContentType;
    sHeaderLines += "\r\n";
    sHeaderLines += kConnectionClose;
    if (!cookie.IsEmpty())
        sHeaderLines += String("Cookie: ") + cookie + "\r\n";
    String const referer = GetReferer();
    if (!referer.IsEmpty())
        sHeaderLines += String("Referer: ") + referer + "\r\n";
}

// Chooses the content type from the body, XML when "<soap" occurs anywhere in it and a form
// otherwise, and splits off header lines the caller put in front. For "A: 1\nB: 2\n\nx=1" the
// split is at 9, the two lines join the header, the body starts at 11 and Content-Length is 3.
void HTTPRequest::BuildPostHeaderLines(String const &cookie, Buffer const &postBody)
{
    bool const soap = postBody.FindData(5, reinterpret_cast<unsigned char const *>("<soap"), 0) >= 0;
    int const split = postBody.FindData(2, reinterpret_cast<unsigned char const *>("\n\n"), 0);

    // A caller may put its own header lines ahead of the body, separated
    // from it by an empty line; they count as such only when each one is a
    // "Name: value" line.
    String block;
    bool useBlock = false;
    bool omitReferer = false;
    if (split >= 0) {
        // The first '\n' of the empty line is included, so every line of the candidate ends in one
        // and the search in the loop below cannot fail.
        String const candidate = TextOf(postBody, 0, uint32_t(split) + 1);
        omitReferer = candidate.Contains(String("Referer:"));
        useBlock = true;
        uint32_t start = 0;
        while (start < candidate.GetLength()) {
            int end = candidate.FindFirst("\n", start);
            String line = candidate.Mid(start, uint32_t(end) - start);
            // A '\r' left from the caller's line end is removed, as "\r\n" is added again below.
            line.TrimRight("\r");
            // One line without a colon turns the whole block down, and the text is then sent
            // unsplit as the body. A body that begins with the empty line itself is handled this
            // way too.
            if (!line.Contains(':')) {
                useBlock = false;
                break;
            }
            // Sent with the header's own line ends.
            block += line + "\r\n";
            start = uint32_t(end) + 1;
        }
    }
    oBody.Empty(false);
    if (useBlock) {
        uint32_t const bodyStart = uint32_t(split) + 2;
        oBody.AddData(postBody.GetDataSize() - bodyStart, postBody.GetData() + bodyStart);
    } else {
        oBody = postBody;
    }

    sHeaderLines = "Content-Type: ";
    sHeaderLines += soap ? kXMLContentType : kFormContentType;
    sHeaderLines += "\r\n";
    sHeaderLines += kConnectionClose;
    String const referer = GetReferer();
    if (!omitReferer && !referer.IsEmpty())
        sHeaderLines += String("Referer: ") + referer + "\r\n";
    if (useBlock)
        sHeaderLines += block;
    // Counted from oBody rather than postBody, so header lines taken out of the caller's text are
    // not included. This has to come after oBody is filled.
    sHeaderLines += String("Content-Length: ") + String(oBody.GetDataSize()) + "\r\n";
    if (!cookie.IsEmpty())
        sHeaderLines += String("Cookie: ") + cookie + "\r\n";
}

// Wraps the data in a single multipart part. Content-Length covers the whole of oBody, boundary
// lines and part headers included, so it is written after the body is complete. Null data gives a
// part with no content.
bool HTTPRequest::BuildUploadBody(String const &fileName, Buffer const *data, String const &cookie)
{
    // The name goes into a quoted header value: these would end it early
    // or start a header of their own.
    if (fileName.FindFirstOf("\r\n\"") >= 0) {
        Log::WarningF(EngineCore::LogCategory::kClientTraffic, "Refused upload file name '%s'.",
                      fileName.GetBuffer());
        return false;
    }
    sFileName = fileName;
    oBody.Empty(false);
    AddText(oBody, String("--") + kBoundary + "\r\n");
    AddText(oBody,
            String("Content-Disposition: form-data; name=\"QMFile\"; filename=\"") + fileName + "\"\r\n");
    AddText(oBody, "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n");
    AddText(oBody, "\r\n");
    if (data != nullptr)
        oBody.AddData(data->GetDataSize(), data->GetData());
    // The line break before the closing boundary belongs to the boundary, not to the file's data;
    // the two dashes after it mark the end of the last part.
    AddText(oBody, String("\r\n--") + kBoundary + "--\r\n");

    sHeaderLines = String("Content-Type: multipart/form-data; boundary=") + kBoundary + "\r\n";
    sHeaderLines += kConnectionClose;
    String const referer = GetReferer();
    if (!referer.IsEmpty())
        sHeaderLines += String("Referer: ") + referer + "\r\n";
    sHeaderLines += String("Content-Length: ") + String(oBody.GetDataSize()) + "\r\n";
    if (!cookie.IsEmpty())
        sHeaderLines += String("Cookie: ") + cookie + "\r\n";
    return true;
}

HTTPRequest *HTTPRequest::CreateGet(ClientNetLink *link, String const &url, String const &cookie)
{
    HTTPRequest *request = Create(kKindGet, link, url);
    if (request == nullptr)
        return nullptr;
    request->BuildGetHeaderLines(cookie);
    request->BuildRequestText(false);
    return request;
}

HTTPRequest *HTTPRequest::CreatePost(String const &url, String const &cookie, Buffer &postBody,
                                     ClientNetLink *link)
{
    HTTPRequest *request = Create(kKindPost, link, url);
    if (request == nullptr)
        return nullptr;
    request->BuildPostHeaderLines(cookie, postBody);
    request->BuildRequestText(false);
    return request;
}

HTTPRequest *HTTPRequest::CreateFileUpload(String const &fileName, String const &url, String const &cookie,
                                           Buffer const *data, ClientNetLink *link)
{
    HTTPRequest *request = Create(kKindFileUpload, link, url);
    if (request == nullptr)
        return nullptr;
    // A refused file name ends the half-built request here, so the caller sees null just as for a
    // failed allocation.
    if (!request->BuildUploadBody(fileName, data, cookie)) {
        Destroy(request);
        return nullptr;
    }
    request->BuildRequestText(false);
    return request;
}

// Connects when there is no socket yet and sends as much as the endpoint takes. After a partial
// send the sent bytes are cut from the front, so the next call goes on with the rest: 200 of 500
// bytes sent leaves 300 and bTextPending set. Once all is sent the buffer is emptied, since
// Receive collects the reply in it. False means the connection or the send failed.
bool HTTPRequest::Send()
{
    if (!oEndpoint.HasSocket() && !oEndpoint.Connect())
        return false;
    int const sent = oEndpoint.Send(oRequestText);
    if (sent < 0)
        return false;
    if (uint32_t(sent) < oRequestText.GetDataSize()) {
        oRequestText.RemoveLeft(uint32_t(sent));
    } else {
        bTextPending = false;
        oRequestText.Empty(false);
    }
    // Until a reply header arrives this counts request bytes; Receive then starts it afresh for
    // the body.
    iTransferred += uint32_t(sent);
    oTimer.Reset();
    return true;
}

// The status goes through a local because the query writes a uint8_t. A missing or unusable
// Content-Length sets bNoContentLength and leaves iContentLength as it was.
void HTTPRequest::ReadHeader()
{
    uint8_t statusOK = 0;
    QueryResponseHeader(kQueryStatusOK, sResponseHeader, &statusOK);
    bStatusOK = statusOK != 0;
    bNoContentLength = !QueryResponseHeader(kQueryContentLength, sResponseHeader, &iContentLength);
}

// To be called once the request text has been sent, because the reply uses the same buffer.
// Returns true when the transfer has nothing more to wait for, either complete or with a status
// that is not accepted; false means that it goes on or that connecting or reading failed.
bool HTTPRequest::Receive()
{
    if (!oEndpoint.HasSocket() && !oEndpoint.Connect())
        return false;
    int const read = oEndpoint.Receive(oRequestText);
    bool const hadHeader = !sResponseHeader.IsEmpty();
    if (read > 0) {
        if (!hadHeader) {
            static constexpr unsigned char kCRLFEnd[] = "\r\n\r\n";
            static constexpr unsigned char kLFEnd[] = "\n\n";
            uint32_t endLength = 4;
            // The whole buffer is searched each time, since the end of the header may be split
            // between two reads. Servers that end lines with a bare '\n' are covered by the second
            // search.
            int end = oRequestText.FindData(4, kCRLFEnd, 0);
            if (end < 0) {
                end = oRequestText.FindData(2, kLFEnd, 0);
                endLength = 2;
            }
            if (end >= 0) {
                uint32_t const bodyStart = uint32_t(end) + endLength;
                // Header and first body bytes can come in one read. Both are copied out before the
                // buffer is emptied below.
                sResponseHeader = TextOf(oRequestText, 0, bodyStart);
                oResponseBody.Empty(false);
                oResponseBody.AddData(oRequestText.GetDataSize() - bodyStart,
                                      oRequestText.GetData(bodyStart));
                ReadHeader();
                // Replaces the count of sent bytes. If 300 request bytes had gone out and 40 body
                // bytes came with the header, the count goes from 300 to 40; adding instead would
                // make the body look complete too early.
                iTransferred = oResponseBody.GetDataSize();
                oRequestText.Empty(false);
            } else if (oRequestText.GetDataSize() > kMaxHeaderSize) {
                Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s: reply header too long",
                              sURL.GetBuffer());
                bStatusOK = false;
                bDone = true;
                return true;
            }
        } else {
            oResponseBody.AddData(oRequestText.GetDataSize(), oRequestText.GetData());
            iTransferred += uint32_t(read);
            oRequestText.Empty(false);
        }
        bool const headerKnown = !sResponseHeader.IsEmpty();
        // With a length of 0 the transfer is done as soon as the header is in. Without a length it
        // stays open until the peer closes.
        bDone = headerKnown && !bNoContentLength && iTransferred >= uint32_t(iContentLength);
        oTimer.Reset();
        return !bStatusOK || bDone;
    }
    if (read < 0)
        return false;

    // The peer closed the connection.
    if (!hadHeader) {
        // Nothing recognisable came back: a failed transfer, not a wait
        // for the time-out.
        bStatusOK = false;
        bDone = true;
        return true;
    }
    ReadHeader();
    // With no length given, the close itself marks the end of the body. With one, a close after
    // 100 of 250 bytes leaves bDone unset.
    if (bNoContentLength)
        bDone = true;
    else
        bDone = iTransferred >= uint32_t(iContentLength);
    return !bStatusOK || bDone;
}

// Offers the collected body to the receive callback and acts on its answer; true means the request
// needs no further delivery. The callback gets kLengthFailed as length while bStatusOK is unset,
// and null data when the body is empty. iDelivered grows just by what the callback consumed, as a
// paused transfer resumes from that offset.
bool HTTPRequest::Deliver()
{
    bool const headerKnown = !sResponseHeader.IsEmpty();
    // Without a receiver the body is dropped, and the request is finished once the header is
    // known; its cookies are still collected.
    if (oCallbacks.pReceive == nullptr) {
        iLastResult = kResultFinished;
        if (headerKnown) {
            oResponseBody.Empty(false);
            sCookies.Empty();
            QueryResponseHeader(kQueryCookies, sResponseHeader, &sCookies);
        }
        return headerKnown;
    }

    char const *data =
        oResponseBody.IsEmpty() ? nullptr : reinterpret_cast<char const *>(oResponseBody.GetData());
    int32_t const length = bStatusOK ? int32_t(oResponseBody.GetDataSize()) : kLengthFailed;
    int32_t const result = oCallbacks.pReceive(data, length, iContentLength, bDone ? 1 : 0,
                                               headerKnown ? sResponseHeader.GetBuffer() : "",
                                               oCallbacks.pReceiveUser1, oCallbacks.pReceiveUser2);
    // Kept so that the cases below can tell a new answer from a repeated one. Repeating the same
    // answer does not renew the timer there, so a caller that makes no progress can still run into
    // the time-out.
    int32_t const previous = iLastResult;
    iLastResult = result;
    uint32_t const consumed = length > 0 ? uint32_t(length) : 0;

    switch (result) {
    case kResultFinished:
        iDelivered += consumed;
        bDone = true;
        sCookies.Empty();
        QueryResponseHeader(kQueryCookies, sResponseHeader, &sCookies);
        oResponseBody.Empty(false);
        return true;
    // The offered bytes are not counted as delivered. SetPaused discards them and the range
    // request asks for them again.
    case kResultPause:
        SetPaused(true);
        return false;
    // The body stays in place, so the next call offers the same bytes again together with those
    // that came since. With a known length each such answer renews the timer.
    case kResultKeepCollecting:
        if (headerKnown && !bNoContentLength)
            oTimer.Reset();
        return false;
    case kResultCannotProcess:
        Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s cannot be processed.", sURL.GetBuffer());
        iDelivered += consumed;
        oResponseBody.Empty(false);
        return true;
    case kResultNothingConsumed:
        if (result != previous)
            oTimer.Reset();
        return false;
    default:
        iDelivered += consumed;
        oResponseBody.Empty(false);
        if (result != previous)
            oTimer.Reset();
        return false;
    }
}

// Either change closes the connection and clears the endpoint's error, the timer and the cancel
// flag. Pausing also forgets the reply and prepares a new request text, so resuming has nothing to
// rebuild: Send connects again because there is no socket. Setting the current state again does
// nothing.
void HTTPRequest::SetPaused(bool paused)
{
    if (paused == bPaused)
        return;
    bPaused = paused;
    oEndpoint.Close();
    oEndpoint.SetError(false);
    oTimer.Reset();
    bCancelled = false;
    if (!paused)
        return;
    // The transfer starts again where the caller stopped consuming.
    sResponseHeader.Empty();
    oResponseBody.Empty(false);
    bDone = false;
    // The new transfer brings a new header, which has to be checked for a redirect again.
    bRedirectChecked = false;
    // Offsets start at 0, so with 3000 bytes consumed the line asks for "bytes=3000-", the first
    // byte not yet consumed.
    if (iTransferred != 0)
        sRangeLine.Format("Range: bytes=%u-\r\n", iDelivered);
    BuildRequestText(true);
}

// Measures from the last timer reset, not from the start of the request. Waiting for the header is
// allowed twice the limit: with the fallback of 5 seconds that is 10 before the header and 5 after
// it.
bool HTTPRequest::HasTimedOut()
{
    oTimer.Update();
    float const limit = pLink != nullptr ? pLink->GetTimeoutSeconds() : kRequestFallbackTimeoutSeconds;
    float const allowed = sResponseHeader.IsEmpty() ? 2.0f * limit : limit;
    return oTimer.GetElapsed() > allowed;
}

// Reads the code from a status line such as "HTTP/1.1 302 Found", which gives 302; the minor
// version may be missing. Anything else gives -1. Each step stops at the terminating null, so a
// header cut short ends in -1 as well.
int HTTPRequest::GetStatusCode(String const &header)
{
    char const *text = header.GetBuffer();
    if (strncmp(text, "HTTP/", 5) != 0)
        return -1;
    text += 5;
    if (*text < '0' || *text > '9')
        return -1;
    while (*text >= '0' && *text <= '9')
        ++text;
    if (*text == '.') {
        ++text;
        while (*text >= '0' && *text <= '9')
            ++text;
    }
    if (*text != ' ')
        return -1;
    while (*text == ' ')
        ++text;
    int code = 0;
    for (int digit = 0; digit < 3; ++digit, ++text) {
        if (*text < '0' || *text > '9')
            return -1;
        code = code * 10 + (*text - '0');
    }
    // Exactly three digits are accepted: "2000" and "200x" are turned down here.
    if (*text != ' ' && *text != '\r' && *text != '\n' && *text != '\0')
        return -1;
    return code;
}

// Redirects count as accepted so that they are not reported as failed transfers before they can be
// followed. 206 is the reply to the range request sent after a pause.
bool HTTPRequest::IsAcceptedStatus(int code)
{
    return code == 200 || code == 204 || code == 206 || IsRedirectStatus(code);
}

bool HTTPRequest::IsRedirectStatus(int code) { return code == 301 || code == 302 || code == 307; }

// The first matching line wins; the walk stops there.
bool HTTPRequest::GetHeaderField(String const &header, char const *name, String &value)
{
    bool found = false;
    ForEachFieldLine(header, [&](char const *line, uint32_t length) {
        found = MatchField(line, length, name, value);
        return !found;
    });
    return found;
}

// The type behind out depends on the query: uint8_t for the status, String for the cookies,
// int32_t for the length. For the status, true means that an answer was written, even if that
// answer is 0.
bool HTTPRequest::QueryResponseHeader(uint32_t query, String const &header, void *out)
{
    if (header.GetLength() < 1 || out == nullptr)
        return false;
    switch (query) {
    case kQueryStatusOK:
        *static_cast<uint8_t *>(out) = IsAcceptedStatus(GetStatusCode(header)) ? 1 : 0;
        return true;
    // Pieces are added to what out already holds, so Deliver empties sCookies first. Two lines
    // with "a=1; path=/" and "b=2" give "a=1; b=2; ", the form MergeCookies takes.
    case kQueryCookies: {
        auto &cookies = *static_cast<String *>(out);
        String value;
        ForEachFieldLine(header, [&](char const *line, uint32_t length) {
            if (MatchField(line, length, "Set-Cookie", value) && !value.IsEmpty())
                cookies += value + "; ";
            return true;
        });
        return !cookies.IsEmpty();
    }
    case kQueryContentLength: {
        String value;
        if (!GetHeaderField(header, "Content-Length", value) || value.IsEmpty())
            return false;
        long long number = 0;
        for (uint32_t i = 0; i < value.GetLength(); ++i) {
            char const c = value.GetAt(i);
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + (c - '0');
            // Checked after each digit, so the long long cannot overflow however long the value
            // is. 2147483648 is refused, and the reply is then treated as one without a length.
            if (number > INT32_MAX)
                return false;
        }
        *static_cast<int32_t *>(out) = int32_t(number);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Tovarin::ClientCore
