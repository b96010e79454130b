/*
 * Unit tests for the text that HTTP requests send and for how replies, cookies and addresses are
 * read. Requests are built through the static Create functions from a link, a URL, cookies and
 * sometimes a body, and their full text is compared byte for byte, so header order counts as much
 * as content. The reply tests go the other way: literal headers go to the static query function,
 * and whole replies are fed to a request by hand in pieces of several sizes. The remaining tests
 * cover form encoding and cookie merging in the connection manager and address splitting in the
 * link.
 */
#include "client/network/HTTPRequest.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::String;

namespace {

std::string TextOf(Buffer const &buffer)
{
    // The size is passed explicitly because bodies here may hold NUL bytes, at which a plain C
    // string conversion would stop.
    return std::string(reinterpret_cast<char const *>(buffer.GetData()), buffer.GetDataSize());
}

void Fill(Buffer &buffer, std::string const &text)
{
    buffer.Empty(false);
    buffer.AddData(uint32_t(text.size()), text.data());
}

// Hands the request back through HTTPRequest::Destroy at scope exit, which also covers the early
// return of a failed ASSERT. The tests create the guard before their null check, so Destroy is
// called with null when creation fails. Don't copy a guard: both copies would destroy the same
// request.
struct Destroyer
{
    HTTPRequest *request;
    ~Destroyer() { HTTPRequest::Destroy(request); }
};

} // namespace

TEST(HTTPRequestText, GetCarriesTheFixedLinesInOrder)
{
    ClientNetLink link;
    HTTPRequest *request =
        HTTPRequest::CreateGet(&link, String("http://games.test/packs/a.kpx?v=2"), String());
    Destroyer guard{request};
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(TextOf(request->GetRequestText()), "GET /packs/a.kpx?v=2 HTTP/1.0\r\n"
                                                 "Host: games.test\r\n"
                                                 "User-Agent: Ulvarn WebPlayer\r\n"
                                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                                 "Connection: close\r\n"
                                                 "Referer: localhost\r\n"
                                                 "\r\n");

    HTTPRequest *withCookie =
        HTTPRequest::CreateGet(&link, String("https://games.test:8443/"), String("sid=7"));
    Destroyer cookieGuard{withCookie};
    ASSERT_NE(withCookie, nullptr);
    // In a GET the cookie line sits between Connection and Referer; searching for the three lines
    // as one string checks the position as well as the presence.
    EXPECT_NE(TextOf(withCookie->GetRequestText())
                  .find("Connection: close\r\nCookie: sid=7\r\nReferer: localhost\r\n"),
              std::string::npos);
    EXPECT_TRUE(withCookie->IsSecure());
    EXPECT_EQ(withCookie->GetPort(), 8443);
    // Creation without a link yields null, so this result needs no guard.
    EXPECT_EQ(HTTPRequest::CreateGet(nullptr, String("http://a.test/"), String()), nullptr);
}

TEST(HTTPRequestText, PostBodiesChooseTheirHeaders)
{
    struct Case
    {
        char const *name;
        std::string body;
        char const *contentType;
        // What must follow the blank line of the request. It differs from body when leading header
        // lines are taken out of the body, and Content-Length is counted from this shorter text.
        std::string sentBody;
        char const *extraHeaders;
    };
    std::string const soap = "<soap:Envelope><soap:Body/></soap:Envelope>";
    // A body may open with its own header lines, closed by an empty line. In the soap row those
    // two lines move into the request header with CR LF endings, and only the 43 bytes of XML are
    // sent as body, with a text/xml type. In the last row "just text" has no colon, so nothing is
    // moved and even the X-Game line stays in the body.
    Case const cases[] = {
        {"form", "name=Kim&score=1200&lv=3", "application/x-www-form-urlencoded", "name=Kim&score=1200&lv=3",
         ""},
        {"caller header block with soap", "SOAPAction: \"urn:save\"\nX-Game: vornak\n\n" + soap,
         "text/xml; charset=utf-8", soap, "SOAPAction: \"urn:save\"\r\nX-Game: vornak\r\n"},
        {"block with a line without colon is body", "just text\nX-Game: vornak\n\nrest",
         "application/x-www-form-urlencoded", "just text\nX-Game: vornak\n\nrest", ""},
    };
    ClientNetLink link;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Buffer body;
        Fill(body, c.body);
        HTTPRequest *request = HTTPRequest::CreatePost(String("http://env.test/save"), String(), body, &link);
        Destroyer guard{request};
        ASSERT_NE(request, nullptr);
        std::string const text = TextOf(request->GetRequestText());
        std::string const expectedHead =
            std::string("POST /save HTTP/1.0\r\nHost: env.test\r\nUser-Agent: Ulvarn "
                        "WebPlayer\r\nContent-Type: ") +
            c.contentType + "\r\nConnection: close\r\nReferer: localhost\r\n" + c.extraHeaders +
            "Content-Length: " + std::to_string(c.sentBody.size()) + "\r\n\r\n";
        EXPECT_EQ(text, expectedHead + c.sentBody);
    }
}

TEST(HTTPRequestText, FileUploadIsMultipartAndRefusesHeaderBreakingNames)
{
    ClientNetLink link;
    Buffer data;
    // The length of 6 is needed to keep the final NUL; without it the string would end after
    // "zip".
    Fill(data, std::string("\x01\x02zip\0", 6));
    HTTPRequest *request = HTTPRequest::CreateFileUpload(String("shot 1.jpg"), String("http://data.test/up"),
                                                         String("s=1"), &data, &link);
    Destroyer guard{request};
    ASSERT_NE(request, nullptr);
    std::string const body =
        "--QuillmereFile\r\n"
        "Content-Disposition: form-data; name=\"QMFile\"; filename=\"shot 1.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        std::string("\x01\x02zip\0", 6) + "\r\n--QuillmereFile--\r\n";
    // Content-Length covers the whole multipart body, including boundary lines and part headers,
    // not just the 6 data bytes. Unlike in a GET, the cookie line comes last, after
    // Content-Length.
    EXPECT_EQ(TextOf(request->GetRequestText()),
              "POST /up HTTP/1.0\r\nHost: data.test\r\nUser-Agent: Ulvarn WebPlayer\r\n"
              "Content-Type: multipart/form-data; boundary=QuillmereFile\r\nConnection: close\r\n"
              "Referer: localhost\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nCookie: s=1\r\n\r\n" + body);

    // The file name goes inside a quoted header value, so a CR, a LF or a quote in it could end
    // the value and start new header content. Such names are refused with null rather than
    // escaped.
    for (char const *name : {"a\r\nX-Evil: 1", "a\nb", "a\"; name=\"x", "a\rb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(HTTPRequest::CreateFileUpload(String(name), String("http://data.test/up"), String(), &data,
                                                &link),
                  nullptr);
    }
}

TEST(HTTPRequestText, FormValuesArePercentEncoded)
{
    HTTPConnectionManager manager;
    manager.AddPostValue(String("LOGIN"), 0, String("kim&PLAYER=7"));
    manager.AddPostValue(String("PWD"), 64, String("p a%s=s"));
    // A value without a name adds nothing, not even a separator: the expected text has a single &
    // between PWD and bin.
    manager.AddPostValue(String(), 0, String("ignored"));
    Buffer raw;
    Fill(raw, std::string("\0\xff", 2));
    manager.AddPostValue(String("bin"), 0, raw);
    // Separators inside values must be encoded or they would split the form: & becomes %26 and =
    // becomes %3D. A space turns into +, a percent sign into %25, and the raw bytes 0 and 255 into
    // %00 and %FF.
    EXPECT_EQ(TextOf(manager.GetPostBody()), "LOGIN=kim%26PLAYER%3D7&PWD=p+a%25s%3Ds&bin=%00%FF");
}

TEST(HTTPResponseHeader, StatusLineAndFieldsAreParsedNotSearched)
{
    struct Case
    {
        char const *header;
        bool statusOK;
        bool hasLength;
        int32_t length;
        char const *cookies;
    };
    // Field names match whole and in any letter case, so X-Content-Length gives no length. The
    // status comes from the first line alone, which must start as HTTP; a 302 counts as OK. A
    // length must be entirely digits and fit an int32_t, so 12abc, -4 and 99999999999 count as
    // absent. Cookies from several lines are joined, attributes such as Path dropped, with "; "
    // after each.
    Case const cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, true, 12, ""},
        {"HTTP/1.0 206 Partial Content\r\ncontent-length:  5 \r\n\r\n", true, true, 5, ""},
        {"HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\n\r\n", false, false, 0, ""},
        {"HTTP/1.1 500 Oops\r\nX-Content-Length: 9\r\nX-Set-Cookie: a=1\r\n\r\n", false, false, 0, ""},
        {"X 200 OK\r\n\r\n", false, false, 0, ""},
        {"HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: sid=abc; Path=/\r\nset-cookie: lang=fr\r\n\r\n",
         true, false, 0, "sid=abc; lang=fr; "},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", true, false, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", true, false, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, false, 0, ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.header);
        String const header(c.header);
        // Starts as neither 0 nor 1: if the query left it untouched it would read as true, and the
        // rows expecting a bad status would fail. The query itself returns true even for a 404,
        // since its result tells that an answer was written, not what it is.
        uint8_t ok = 2;
        EXPECT_TRUE(HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryStatusOK, header, &ok));
        EXPECT_EQ(ok != 0, c.statusOK);
        int32_t length = -1;
        EXPECT_EQ(HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryContentLength, header, &length),
                  c.hasLength);
        if (c.hasLength) {
            EXPECT_EQ(length, c.length);
        }
        String cookies;
        HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryCookies, header, &cookies);
        EXPECT_STREQ(cookies.GetBuffer(), c.cookies);
    }
    int32_t unused = 0;
    EXPECT_FALSE(HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryContentLength, String(), &unused));
    // An unknown query number fails even with a valid header, and so does a missing output pointer
    // below.
    EXPECT_FALSE(HTTPRequest::QueryResponseHeader(3, String("HTTP/1.1 200 OK\r\n\r\n"), &unused));
    EXPECT_FALSE(HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryStatusOK, String("HTTP/1.1 200 OK\r\n"),
                                                  nullptr));
}

TEST(HTTPCookies, MergeReplacesPiecesOfTheSameName)
{
    String stored("sid=old; lang=fr");
    // The new text has the form the cookie query produces, with a trailing "; ". The old sid piece
    // is removed and the new one appended, so lang=fr moves to the front, and the trailing
    // separator is dropped.
    HTTPConnectionManager::MergeCookies(stored, String("sid=new; theme=dark; "));
    EXPECT_STREQ(stored.GetBuffer(), "lang=fr; sid=new; theme=dark");
    String empty;
    HTTPConnectionManager::MergeCookies(empty, String("a=1; "));
    EXPECT_STREQ(empty.GetBuffer(), "a=1");
}

TEST(ClientNetLinkAddresses, URLsAndServerAddressesSplit)
{
    struct Case
    {
        char const *url;
        char const *host;
        int32_t port;
        bool secure;
        bool noPath;
    };
    // Without an explicit port the scheme decides, 443 for https and 80 for http; an address with
    // no scheme counts as not secure. The return value is true when the URL has no path after the
    // host.
    Case const cases[] = {
        {"https://a.test/x", "a.test", 443, true, false},
        {"http://a.test/x", "a.test", 80, false, false},
        {"http://a.test:8080/x", "a.test", 8080, false, false},
        {"https://a.test", "a.test", 443, true, true},
        {"a.test:81", "a.test", 81, false, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.url);
        String host;
        int32_t port = 0;
        bool secure = false;
        EXPECT_EQ(ClientNetLink::ParseURL(String(c.url), host, port, secure), c.noPath);
        EXPECT_STREQ(host.GetBuffer(), c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(secure, c.secure);
    }
    String host;
    int32_t port = 0;
    ClientNetLink::SplitHostAndPort(String("srv.test"), host, port);
    // Server addresses without a port fall back to 5354, not to a web port.
    EXPECT_EQ(port, 5354);
    ClientNetLink::SplitHostAndPort(String("srv.test:6000"), host, port);
    EXPECT_STREQ(host.GetBuffer(), "srv.test");
    EXPECT_EQ(port, 6000);
}

// A server that ends its header lines with line feeds only may send CR LF
// CR LF inside its body: the header still ends at its first blank line, so
// the length is counted from there and the transfer ends without waiting.
TEST(HTTPResponseHeader, EndsAtTheFirstBlankLineOfEitherForm)
{
    struct Case
    {
        char const *response;
        int headerLength;
    };
    // The header length includes the blank line. In the first row 15 + 1 for the status line, 18 +
    // 1 for the length line and 1 for the empty line make 36, leaving exactly 10 body bytes.
    Case const cases[] = {
        {"HTTP/1.0 200 OK\nContent-Length: 10\n\nab\r\n\r\ncdef", 36},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nab\n\ncdefgh", 39},
        {"HTTP/1.0 200 OK\nContent-Length: 10\n\r\nab\n\ncdefgh", 37},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.response);
        std::string const response = c.response;
        EXPECT_EQ(HTTPRequest::FindHeaderEnd(reinterpret_cast<unsigned char const *>(response.data()),
                                             uint32_t(response.size())),
                  c.headerLength);
        // One byte at a time splits every line ending across calls, and 7 cuts at uneven places,
        // so the request must remember what it has seen between calls.
        for (size_t piece : {response.size(), size_t(1), size_t(7)}) {
            SCOPED_TRACE(piece);
            HTTPRequest request;
            for (size_t at = 0; at < response.size(); at += piece) {
                size_t const n = std::min(piece, response.size() - at);
                request.ReceiveBytes(reinterpret_cast<unsigned char const *>(response.data() + at),
                                     uint32_t(n));
            }
            EXPECT_EQ(std::string(request.GetResponseHeader().GetBuffer()),
                      response.substr(0, c.headerLength));
            EXPECT_EQ(request.GetContentLength(), 10);
            // Only body bytes count as transferred: the first row delivers 46 bytes in all, 36 of
            // them header.
            EXPECT_EQ(request.GetTransferred(), 10u);
            EXPECT_TRUE(request.IsStatusOK());
            // Done with the connection still open.
            EXPECT_TRUE(request.IsDone());
        }
    }
    // A CR after the last line feed is not yet a blank line, as its LF may still arrive; -1 means
    // the header is incomplete.
    EXPECT_EQ(HTTPRequest::FindHeaderEnd(reinterpret_cast<unsigned char const *>("HTTP/1.0 200 OK\n\r"), 17),
              -1);
}

// A header holding a NUL byte cannot be kept whole: the reply is refused,
// and the bytes after it are not read as a header of their own, however
// they arrive.
TEST(HTTPResponseHeader, AHeaderHoldingANulByteIsRefused)
{
    // The first blank line ends at byte 18 and a second one at byte 26. With pieces of 20 the
    // second call starts inside "Love" and holds that later blank line, which must not be taken as
    // the end of a fresh header.
    std::string const response("\0HTTP/1.0 200 OK\n\nLove\nH\n\nbody", 30);
    for (size_t piece : {response.size(), size_t(1), size_t(20)}) {
        SCOPED_TRACE(piece);
        HTTPRequest request;
        for (size_t at = 0; at < response.size(); at += piece) {
            size_t const n = std::min(piece, response.size() - at);
            request.ReceiveBytes(reinterpret_cast<unsigned char const *>(response.data() + at), uint32_t(n));
        }
        request.ReceiveBytes(nullptr, 0);
        EXPECT_TRUE(request.IsDone());
        EXPECT_FALSE(request.IsStatusOK());
        EXPECT_TRUE(request.GetResponseHeader().IsEmpty());
    }
}
