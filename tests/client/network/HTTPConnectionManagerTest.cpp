/*
 * Drives HTTPConnectionManager against small servers on the loopback address and checks both what
 * reaches the server and what the callbacks receive. A test queues requests with a Collector's
 * callbacks, then pumps the manager until the collector has finished. The return value of a
 * callback steers the transfer: how many bytes it consumed, or whether to pause, keep collecting
 * or finish. A finished collector does not mean that the channel is free, so tests wait for Idle
 * before they look at the server's list of requests. Sleeps in the server handlers split replies
 * into pieces or make connections overlap.
 */
#include "LoopbackServer.h"
#include "NetTestSupport.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "foundation/Memory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace NetTest;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::String;

namespace {

// Used where a test has to sit through the time-out. It is long enough to measure and keeps the
// waiting below a second.
constexpr float kShortTimeout = 0.3f;

// Holds the manager with its link and captures warnings. The defaults are a one second time-out
// and four connections, which single tests override.
class HTTPTransfer : public ::testing::Test
{
protected:
    HTTPTransfer() : manager(&link)
    {
        link.SetTimeoutSeconds(1.0f);
        manager.SetMaxConnections(4);
    }

    // Runs after the test body has returned, when its collectors and server are gone. What is
    // still open is dropped here, while manager and link still exist.
    ~HTTPTransfer() override
    {
        manager.StopAndClear(false);
        EXPECT_FALSE(manager.IsRunning());
    }

    // Only queues the request; the transfer advances while the manager is pumped by Finish, Idle
    // or PumpUntil.
    void Get(Collector &collector, std::string const &url)
    {
        manager.SendGetRequest(collector.Callbacks(), String(url.c_str()), String());
    }

    // The default of 15 seconds is a limit for a hanging transfer and not an expected duration.
    bool Finish(Collector &collector, int milliseconds = 15000)
    {
        return PumpUntil(
            manager, [&] { return collector.Finished(); }, milliseconds);
    }

    // Both counts are needed: between two requests no channel may be busy although the queue still
    // holds one.
    bool Idle()
    {
        return PumpUntil(manager,
                         [&] { return manager.GetBusyChannelCount() == 0 && manager.GetQueuedCount() == 0; });
    }

    // Must stay above the manager: members are built in this order and destroyed in reverse, and
    // the manager keeps a pointer to the link.
    ClientNetLink link;
    HTTPConnectionManager manager;
    WarningCapture warnings;
};

// Replies with a fixed response and then either closes or keeps the
// connection open.
LoopbackServer::Handler Reply(std::string response, bool holdOpen = false)
{
    // Captures by value, because the handler runs after Reply has returned and its arguments are
    // gone.
    return [response, holdOpen](Connection &connection, int) {
        if (!connection.ReadRequest())
            return;
        connection.Write(response);
        if (holdOpen)
            connection.HoldOpen();
    };
}

} // namespace

// With a Content-Length the transfer has to end after 11 bytes even though the server keeps the
// connection open. Without a length only the close marks the end.
TEST_F(HTTPTransfer, CompletesByLengthOrByClose)
{
    struct Case
    {
        char const *name;
        std::string response;
        bool holdOpen;
    };
    Case const cases[] = {
        {"length, connection left open", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", true},
        {"no length, closed", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello world", false},
        {"bare line ends", "HTTP/1.0 200 OK\nContent-Length: 11\n\nhello world", true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the server it is being passed to. That works because it runs only
        // when a connection arrives.
        LoopbackServer server(
            [&](Connection &connection, int) {
                if (!connection.ReadRequest())
                    return;
                // Recorded before the reply is written, so the request is in the list when the
                // client sees its answer.
                server.RecordRequest(connection.GetRequest());
                connection.Write(c.response);
                if (c.holdOpen)
                    connection.HoldOpen();
            },
            1);
        Collector collector;
        Get(collector, Url(server.GetPort(), "/files/a.txt?x=1"));
        ASSERT_TRUE(Finish(collector));
        EXPECT_EQ(collector.body, "hello world");
        EXPECT_TRUE(collector.sawDone);
        EXPECT_EQ(collector.failures, 0);
        ASSERT_TRUE(Idle());
        ASSERT_EQ(server.GetRequests().size(), 1u);
        // Compares the whole request, so the order of the header lines is fixed too. The Host line
        // carries no port although the address has one.
        EXPECT_EQ(server.GetRequests()[0],
                  "GET /files/a.txt?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Ulvarn "
                  "WebPlayer\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Connection: close\r\nReferer: localhost\r\n\r\n");
    }
}

TEST_F(HTTPTransfer, PostsFormsAndUploadsReachTheServer)
{
    LoopbackServer server(
        [&](Connection &connection, int index) {
            Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")(connection, index);
            server.RecordRequest(connection.GetRequest());
        },
        2);
    Collector form;
    // Form values collect in the manager until the next post request takes them, which is why the
    // body is empty right after sending.
    manager.AddPostValue(String("ENVNAME"), 0, String("save one"));
    manager.AddPostValue(String("VAR"), 0, String("a=b&c"));
    manager.SendPostRequest(form.Callbacks(), String(Url(server.GetPort(), "/env").c_str()), String());
    EXPECT_TRUE(manager.GetPostBody().IsEmpty());
    ASSERT_TRUE(Finish(form));

    Collector upload;
    Buffer data;
    // The length is given because the data begins with a zero byte, where a text would end.
    data.AddData(5, "\x00\x01\x02\x03\x04");
    manager.SendFilePostRequest(&data, String("shot.jpg"), upload.Callbacks(),
                                String(Url(server.GetPort(), "/up").c_str()), String());
    ASSERT_TRUE(Finish(upload));
    ASSERT_TRUE(Idle());

    auto const requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    // A blank becomes "+", and "=" and "&" inside a value are encoded so that they do not split
    // the form. The result is 30 characters long, which the Content-Length below has to match.
    EXPECT_EQ(BodyOf(requests[0]), "ENVNAME=save+one&VAR=a%3Db%26c");
    EXPECT_NE(HeaderOf(requests[0]).find("\r\nContent-Length: 30\r\n"), std::string::npos);
    EXPECT_NE(HeaderOf(requests[1]).find("boundary=QuillmereFile"), std::string::npos);
    // The searched text contains a zero byte, so its length is stated; built from the literal
    // alone it would stop there.
    EXPECT_NE(
        BodyOf(requests[1]).find(std::string("\r\n\r\n\x00\x01\x02\x03\x04\r\n--QuillmereFile--\r\n", 28)),
        std::string::npos);
    EXPECT_EQ(form.body, "ok");
    EXPECT_EQ(upload.body, "ok");

    // A name that would break the header is refused, and the caller's
    // request never leaves.
    manager.SendFilePostRequest(&data, String("x\"\r\nEvil: 1"), upload.Callbacks(),
                                String(Url(server.GetPort(), "/up").c_str()), String());
    // Checked without pumping, so the request was turned down while it was being built and did not
    // fail later.
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    EXPECT_TRUE(warnings.Contains("Failed to create HTTP File Post Request."));
}

// The redirect costs a second connection: index 0 answers with the 302 and the next one with the
// file. When redirects are off, the 302 itself is the result, with its header and its body
// "moved".
TEST_F(HTTPTransfer, FollowsARelativeRedirectUnlessSwitchedOff)
{
    for (bool redirects : {true, false}) {
        SCOPED_TRACE(redirects ? "redirects on" : "redirects off");
        // Set on the shared manager for each round, and no request is open at that point because
        // the round before ended with Idle.
        manager.SetRedirectsEnabled(redirects);
        LoopbackServer server(
            [&](Connection &connection, int index) {
                if (!connection.ReadRequest())
                    return;
                server.RecordRequest(connection.GetRequest());
                if (index == 0)
                    connection.Write(
                        "HTTP/1.1 302 Found\r\nLocation: /moved/here.txt\r\nContent-Length: 5\r\n\r\nmoved");
                else
                    connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal");
            },
            2);
        Collector collector;
        Get(collector, Url(server.GetPort(), "/old/start.txt"));
        ASSERT_TRUE(Finish(collector));
        ASSERT_TRUE(Idle());
        auto const requests = server.GetRequests();
        if (redirects) {
            EXPECT_EQ(collector.body, "final");
            ASSERT_EQ(requests.size(), 2u);
            // The location begins with "/", so it replaces the whole path and is not appended to
            // "/old/".
            EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /moved/here.txt HTTP/1.0");
            // The new address had no host, so the host of the first request is used again.
            EXPECT_NE(requests[1].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(collector.body, "moved");
            EXPECT_EQ(collector.header.rfind("HTTP/1.1 302 Found", 0), 0u);
            EXPECT_EQ(requests.size(), 1u);
        }
    }
}

// The X-Hint line contains "200 OK" on purpose: the status has to come from the first line and not
// from a search through the whole header. The body of the refused reply does not reach the
// callback.
TEST_F(HTTPTransfer, AStatusOutsideTheAcceptedListFails)
{
    LoopbackServer server(Reply("HTTP/1.1 404 Not Found\r\nX-Hint: 200 OK\r\nContent-Length: 4\r\n\r\nnope"),
                          1);
    Collector collector;
    std::string const url = Url(server.GetPort(), "/missing");
    Get(collector, url);
    ASSERT_TRUE(Finish(collector));
    EXPECT_EQ(collector.failures, 1);
    EXPECT_EQ(collector.body, "");
    EXPECT_TRUE(warnings.Contains(url + " failed"));
}

// Follows one file through a pause: five bytes arrive and are consumed, the callback pauses at the
// next piece, and after the hold a second connection asks for the rest with "bytes=5-". The ten
// digits must come out once each and in order.
TEST_F(HTTPTransfer, APausedTransferContinuesWithARange)
{
    LoopbackServer server(
        [&](Connection &connection, int index) {
            if (!connection.ReadRequest())
                return;
            server.RecordRequest(connection.GetRequest());
            if (index == 0) {
                connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
                // Leaves the client time to take the first five bytes as a piece of their own,
                // which the pause condition depends on.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                connection.Write("56789");
                connection.HoldOpen();
            } else {
                connection.Write("HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\n56789");
            }
        },
        2);
    Collector collector;
    int holds = 0;
    // Replaces the collector's usual handling. The failed length has to be dealt with before the
    // data is appended, because it is not a number of bytes.
    collector.policy = [](Collector &self, char const *data, int32_t length, uint8_t done) -> int32_t {
        if (length <= 0 && !done)
            return HTTPRequest::kResultNothingConsumed;
        if (length == HTTPRequest::kLengthFailed) {
            ++self.failures;
            ++self.finishedCalls;
            return HTTPRequest::kResultFinished;
        }
        // Take the first piece, pause at the second.
        if (self.body.size() == 5 && self.header.find(" 200 ") != std::string::npos)
            return HTTPRequest::kResultPause;
        // After the pause the header says 206, so the condition above no longer holds and the rest
        // is added to the first five bytes.
        self.body.append(data, size_t(length));
        if (done) {
            ++self.finishedCalls;
            return HTTPRequest::kResultFinished;
        }
        // Returning the full length marks the piece as consumed. The consumed bytes decide where
        // the range starts.
        return length;
    };
    HTTPCallbacks callbacks = collector.Callbacks();
    // Answers 1 for the first four questions and 0 from the fifth on, so the manager has to keep
    // asking while the transfer is held. This is what the count of at least five checks.
    callbacks.pHold = [](void *user1, void *) -> int32_t { return ++*static_cast<int *>(user1) < 5 ? 1 : 0; };
    callbacks.pHoldUser1 = &holds;
    manager.SendGetRequest(callbacks, String(Url(server.GetPort(), "/big.kpx").c_str()), String());
    ASSERT_TRUE(Finish(collector));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(collector.body, "0123456789");
    EXPECT_GE(holds, 5);
    auto const requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request must not ask for a range, since nothing had been received then.
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nReferer: localhost\r\nRange: bytes=5-\r\n\r\n"), std::string::npos);
}

// Data that arrived before the time-out is still delivered as a finished transfer with a warning.
// Without a reply the request fails.
TEST_F(HTTPTransfer, TimesOutWithAndWithoutData)
{
    // Replaces the one second from the fixture before a request is queued.
    link.SetTimeoutSeconds(kShortTimeout);
    struct Case
    {
        char const *name;
        std::string response;
        bool expectData;
    };
    Case const cases[] = {
        {"header and part of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true},
        {"nothing at all", "", false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(
            [&](Connection &connection, int) {
                // The result is not looked at, since both rows keep the connection open whatever
                // was read.
                connection.ReadRequest();
                connection.Write(c.response);
                connection.HoldOpen();
            },
            1);
        Collector collector;
        // Keeps what it is given without consuming until the end.
        collector.policy = [](Collector &self, char const *data, int32_t length, uint8_t done) -> int32_t {
            if (length == HTTPRequest::kLengthFailed) {
                ++self.failures;
                ++self.finishedCalls;
                return HTTPRequest::kResultFinished;
            }
            // Nothing is consumed on the way, so the data stays with the request until the final
            // call.
            if (!done)
                return HTTPRequest::kResultNothingConsumed;
            // Assigns and does not append, because the last call carries the data from its
            // beginning.
            self.body.assign(data != nullptr ? data : "", size_t(length));
            ++self.finishedCalls;
            return HTTPRequest::kResultFinished;
        };
        std::string const url = Url(server.GetPort(), "/slow");
        // Taken before the request is queued, so the measured time covers at least the full
        // allowance.
        auto const start = std::chrono::steady_clock::now();
        Get(collector, url);
        ASSERT_TRUE(Finish(collector));
        double const seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.expectData) {
            // Seven of the announced 100 bytes were sent, and these seven must arrive.
            EXPECT_EQ(collector.body, "partial");
            EXPECT_EQ(collector.failures, 0);
            EXPECT_TRUE(warnings.Contains(url + " timeout"));
            EXPECT_GT(seconds, kShortTimeout);
        } else {
            EXPECT_EQ(collector.failures, 1);
            // Before the header the allowance is twice the time-out.
            EXPECT_GT(seconds, 2 * kShortTimeout);
        }
        ASSERT_TRUE(Idle());
    }
}

// Covers three ways to end a request: a check that turns true during the transfer, one that is
// true from the start while the request waits, and a removal by entry. Only the first request gets
// as far as the server.
TEST_F(HTTPTransfer, CancelledRequestsEndQueuedOrBusy)
{
    // With a single connection the first request occupies it and the other two have to wait.
    manager.SetMaxConnections(1);
    LoopbackServer server(
        [](Connection &connection, int) {
            connection.ReadRequest();
            connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nslow");
            connection.HoldOpen();
        },
        3);
    int busyCancelled = 0;
    int queuedCancelled = 1;
    // Reads the number behind the user pointer at each call, so the test can cancel later by
    // changing its variable.
    auto const check = [](void *user1, void *) -> int32_t { return *static_cast<int *>(user1); };

    Collector busy;
    HTTPCallbacks busyCallbacks = busy.Callbacks();
    busyCallbacks.pCancelCheck = check;
    busyCallbacks.pCancelUser1 = &busyCancelled;
    Collector queued;
    HTTPCallbacks queuedCallbacks = queued.Callbacks();
    queuedCallbacks.pCancelCheck = check;
    queuedCallbacks.pCancelUser1 = &queuedCancelled;
    Collector byEntry;

    manager.SendGetRequest(busyCallbacks, String(Url(server.GetPort(), "/busy").c_str()), String());
    manager.SendGetRequest(queuedCallbacks, String(Url(server.GetPort(), "/queued").c_str()), String());
    manager.SendGetRequest(byEntry.Callbacks(), String(Url(server.GetPort(), "/entry").c_str()), String());
    // Waits for data, so the cancel below hits a transfer that is really under way.
    ASSERT_TRUE(PumpUntil(manager, [&] { return busy.body == "slow"; }));
    // The second request is already marked as cancelled but still counts, because the only
    // connection is taken.
    EXPECT_EQ(manager.GetQueuedCount(), 2u);

    // The cache drops its entry: its queued request goes away unsent.
    manager.CancelRequestsForEntry(&byEntry);
    EXPECT_EQ(manager.GetQueuedCount(), 1u);

    busyCancelled = 1;
    ASSERT_TRUE(Finish(busy));
    // A running transfer reports its cancellation to the callback as a failure, while the two that
    // never started make no call at all.
    EXPECT_EQ(busy.failures, 1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(byEntry.calls, 0);
    EXPECT_EQ(server.GetAcceptedCount(), 1);
}

// Requests take the channels in turn and not always the lowest free one. With one connection and a
// first request on channel 31, the next would use channel 0 and then 1.
TEST_F(HTTPTransfer, BusyChannelsStayWithinTheLimitAndRotate)
{
    for (uint32_t limit : {1u, 3u}) {
        SCOPED_TRACE(limit);
        // Clears what the round before may have left, so that its channels do not count against
        // the new limit.
        manager.StopAndClear(false);
        manager.SetMaxConnections(limit);
        LoopbackServer server(
            [](Connection &connection, int) {
                connection.ReadRequest();
                // Keeps each connection busy for a while, so that transfers beyond the limit would
                // overlap and be seen.
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                connection.Write("HTTP/1.0 200 OK\r\n\r\nx");
            },
            3);
        Collector collectors[3];
        for (Collector &collector : collectors)
            Get(collector, Url(server.GetPort(), "/n"));
        std::vector<int> starts;
        uint32_t maxBusy = 0;
        // The condition runs on each pass of the pump and doubles as a probe: it notes channels in
        // the order they are first seen busy and the highest number of busy ones.
        ASSERT_TRUE(PumpUntil(manager, [&] {
            for (uint32_t channel = 0; channel < HTTPConnectionManager::kChannelCount; ++channel) {
                HTTPRequest const *request = manager.GetChannelRequest(channel);
                if (request != nullptr && (starts.empty() || starts.back() != int(channel)) &&
                    std::find(starts.begin(), starts.end(), int(channel)) == starts.end())
                    starts.push_back(int(channel));
            }
            maxBusy = std::max(maxBusy, manager.GetBusyChannelCount());
            return collectors[0].Finished() && collectors[1].Finished() && collectors[2].Finished();
        }));
        // The limit is checked from both ends, here by the manager's count and below by the
        // connections open at the server.
        EXPECT_LE(maxBusy, limit);
        EXPECT_EQ(server.GetMaxConcurrent() <= int(limit), true);
        if (limit == 1) {
            EXPECT_EQ(server.GetMaxConcurrent(), 1);
            // Three requests one after the other must show three different channels. With a limit
            // of three they may start together, so the order is only checked for one.
            EXPECT_EQ(starts.size(), 3u);
            for (size_t i = 1; i < starts.size(); ++i)
                EXPECT_EQ(starts[i], (starts[i - 1] + 1) % 32);
        }
        for (Collector &collector : collectors)
            EXPECT_EQ(collector.body, "x");
    }
}

// The second round is the real check: the worker has stopped by then, and a new request has to
// start it again.
TEST_F(HTTPTransfer, TheWorkerStopsWhenIdleAndStartsAgainOnDemand)
{
    LoopbackServer server(Reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1"), 2);
    for (int round = 0; round < 2; ++round) {
        Collector collector;
        Get(collector, Url(server.GetPort(), "/r"));
        ASSERT_TRUE(Finish(collector));
        ASSERT_TRUE(Idle());
        // Stopping takes a while after the last transfer, so the test allows up to two seconds.
        ASSERT_TRUE(PumpUntil(
            manager, [&] { return !manager.IsRunning(); }, 2000));
    }
}

TEST_F(HTTPTransfer, CookiesComeFromAndGoBackToTheServerTable)
{
    // A small server table that maps a host to a key and a key to its cookies.
    struct Jar
    {
        std::map<std::string, uint32_t> keys;
        std::map<uint32_t, String> cookies;
        int searchFailures = 0;
    } jar;
    manager.SetClientType(1);
    // The callbacks capture nothing and get the jar through the owner pointer. The first finds or
    // creates the key of a host, the second gives access to the cookies of a key, and the third is
    // told about a failure.
    manager.SetEnvironmentCallbacks(
        [](String const &host, String const &cookie, void *owner) -> uint32_t {
            auto &self = *static_cast<Jar *>(owner);
            auto found = self.keys.find(host.GetBuffer());
            if (found != self.keys.end())
                return found->second;
            uint32_t const key = uint32_t(self.keys.size() + 1);
            self.keys[host.GetBuffer()] = key;
            self.cookies[key] = cookie;
            return key;
        },
        [](uint32_t key, void *owner) -> String * {
            auto &self = *static_cast<Jar *>(owner);
            auto found = self.cookies.find(key);
            // Hands out the stored String itself, so a cookie that the manager changes is changed
            // in the jar. Null means the key is unknown.
            return found != self.cookies.end() ? &found->second : nullptr;
        },
        [](void *owner) { ++static_cast<Jar *>(owner)->searchFailures; }, &jar);
    // The host is known beforehand under key 9, so the first request already carries cookies.
    jar.keys["127.0.0.1"] = 9;
    jar.cookies[9] = String("sid=old; lang=fr");

    LoopbackServer server(
        [&](Connection &connection, int index) {
            connection.ReadRequest();
            server.RecordRequest(connection.GetRequest());
            // The second connection closes without a reply.
            if (index == 0)
                connection.Write(
                    "HTTP/1.1 200 OK\r\nSet-Cookie: sid=new; Path=/\r\nContent-Length: 1\r\n\r\n1");
        },
        2);
    Collector first;
    Get(first, Url(server.GetPort(), "/login"));
    ASSERT_TRUE(Finish(first));
    ASSERT_TRUE(Idle());
    EXPECT_NE(server.GetRequests()[0].find("\r\nCookie: sid=old; lang=fr\r\n"), std::string::npos);
    // The new sid replaces the old one and moves to the end, lang is kept, and the Path attribute
    // is not stored.
    EXPECT_STREQ(jar.cookies[9].GetBuffer(), "lang=fr; sid=new");

    Collector second;
    Get(second, Url(server.GetPort(), "/again"));
    ASSERT_TRUE(Finish(second));
    ASSERT_TRUE(Idle());
    EXPECT_NE(server.GetRequests()[1].find("\r\nCookie: lang=fr; sid=new\r\n"), std::string::npos);
    EXPECT_EQ(second.failures, 1);
    // Counts only the second request, which got no reply; the first one must not have reported a
    // failure.
    EXPECT_EQ(jar.searchFailures, 1);
}

// An address goes to the host's callback or to the shell. The scheme is checked first, so file and
// javascript addresses do not reach the shell.
TEST(HTTPOpenURL, OnlyWebAddressesReachTheBrowser)
{
    struct Opened
    {
        // The shell callback has no user pointer, so the opened addresses need static storage. It
        // sits in a function because a local struct cannot have static data members.
        static std::vector<std::string> &Urls()
        {
            static std::vector<std::string> urls;
            return urls;
        }
    };
    struct Hosted
    {
        std::string url;
        std::string target;
    } hosted;
    HTTPConnectionManager manager;
    manager.SetShellOpenCallback([](char const *url) {
        Opened::Urls().push_back(url);
        return true;
    });
    manager.SetOpenURLCallback(
        [](char const *url, char const *target, void *user) {
            static_cast<Hosted *>(user)->url = url;
            static_cast<Hosted *>(user)->target = target;
        },
        &hosted);
    WarningCapture warnings;

    manager.OpenURL(String("http://vornak.test/news"), String());
    EXPECT_EQ(hosted.url, "http://vornak.test/news");
    // An empty target is replaced by "_self".
    EXPECT_EQ(hosted.target, "_self");

    manager.SetClientType(1);
    manager.OpenURL(String("file:///usr/bin/xterm"), String("-e sh"));
    // The target "-e sh" would read like program arguments, so it matters that the shell callback
    // was not called at all.
    EXPECT_TRUE(Opened::Urls().empty());
    EXPECT_TRUE(warnings.Contains("Refused to open 'file:///usr/bin/xterm'"));

    // Without a host callback the web address has to go to the shell.
    manager.SetOpenURLCallback(nullptr, nullptr);
    manager.OpenURL(String("https://vornak.test/shop"), String("_blank"));
    manager.OpenURL(String("javascript:alert(1)"), String());
    // Two addresses were given since the callback was removed, and only the https one was opened.
    ASSERT_EQ(Opened::Urls().size(), 1u);
    EXPECT_EQ(Opened::Urls()[0], "https://vornak.test/shop");
}

// While the callback answers that it keeps collecting, the manager holds on to the data. The final
// call then brings all 12 bytes, "first-" and "second", in one piece.
TEST_F(HTTPTransfer, ACollectingCallbackGetsTheWholeBodyAtTheEnd)
{
    LoopbackServer server(
        [&](Connection &connection, int) {
            if (!connection.ReadRequest())
                return;
            server.RecordRequest(connection.GetRequest());
            connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nfirst-");
            // Separates the two halves, so at least one call with incomplete data takes place.
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            connection.Write("second");
            connection.HoldOpen();
        },
        1);
    Collector collector;
    int partialCalls = 0;
    collector.policy = [&partialCalls](Collector &self, char const *data, int32_t length,
                                       uint8_t done) -> int32_t {
        if (!done) {
            // Calls without data do not count as partial ones.
            partialCalls += length > 0 ? 1 : 0;
            return HTTPRequest::kResultKeepCollecting;
        }
        // Assigning is enough, since the final call starts at the first byte of the body.
        self.body.assign(data, size_t(length));
        ++self.finishedCalls;
        return HTTPRequest::kResultFinished;
    };
    // An address without a path asks for "/".
    manager.SendGetRequest(collector.Callbacks(),
                           String(("http://127.0.0.1:" + std::to_string(server.GetPort())).c_str()),
                           String());
    ASSERT_TRUE(Finish(collector));
    EXPECT_EQ(collector.body, "first-second");
    EXPECT_GE(partialCalls, 1);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(server.GetRequests().size(), 1u);
    EXPECT_EQ(server.GetRequests()[0].rfind("GET / HTTP/1.0\r\n", 0), 0u);
}

// The callback clears the manager while the manager is still working on the very request that
// called it. The request has to survive until the callback has returned, and the clearing must be
// complete when the pump returns.
TEST_F(HTTPTransfer, AClearingAskedForByACallbackWaitsForTheFrameToEnd)
{
    LoopbackServer server(
        [](Connection &connection, int) {
            connection.ReadRequest();
            // Announces eight bytes and sends five, so the transfer is still unfinished when the
            // callback clears it.
            connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nfirst");
            connection.HoldOpen();
        },
        1);
    Collector collector;
    collector.policy = [this](Collector &self, char const *data, int32_t length, uint8_t) -> int32_t {
        if (length <= 0)
            return HTTPRequest::kResultNothingConsumed;
        self.body.append(data, size_t(length));
        // The cache changes its name while data arrives.
        manager.StopAndClear(false);
        // Still reports the bytes as consumed, although the clearing was already asked for.
        return length;
    };
    Collector queued;
    Get(collector, Url(server.GetPort(), "/a"));
    Get(queued, Url(server.GetPort(), "/b"));
    // Set before the first pump, so the second request stays in the queue and is cleared from
    // there without a call.
    manager.SetMaxConnections(1);
    ASSERT_TRUE(PumpUntil(manager, [&] { return !collector.body.empty(); }));
    EXPECT_EQ(collector.body, "first");
    // Checked without further pumping: channels, queue and worker have to be cleared already.
    EXPECT_EQ(manager.GetBusyChannelCount(), 0u);
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(queued.calls, 0);
}

// A script may ask for any number of transfers in one frame, and they wait in
// the queue until a connection is free. The queue reserves ahead: 2,100
// requests go through 11 blocks (4, 8, ..., 1,024, then 2,048 and 4,096),
// where the 1,024 step ends at 3,072. (Each request reserves its 1 MiB of
// request text, which makes a long queue slow under the sanitizers.)
TEST_F(HTTPTransfer, RequestsQueuedOneAtATimeDoubleTheQueuesRoom)
{
    // Chosen to lie above 2,048, so that doubling to 4,096 and growing by 1,024 to 3,072 give
    // different results.
    constexpr uint32_t kRequests = 2100;
    // The manager is not pumped in this test, so the address is only stored with each request.
    std::string const url = Url(UnusedLoopbackPort(), "/queued");
    Collector collector;
    uint32_t blocks = 0, room = 0;
    for (uint32_t i = 0; i < kRequests; ++i) {
        Get(collector, url);
        // Adds one whenever the room differs from the last round, so the total is the number of
        // times the queue grew.
        blocks += manager.GetQueueRoom() != room;
        room = manager.GetQueueRoom();
    }
    EXPECT_EQ(manager.GetQueuedCount(), kRequests);
    EXPECT_EQ(blocks, 11u);
    EXPECT_EQ(room, 4096u);
    // Queueing alone must not call back, however long the queue gets.
    EXPECT_EQ(collector.calls, 0);
}
