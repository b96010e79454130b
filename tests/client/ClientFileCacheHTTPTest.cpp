// The download cache fed by the real HTTP connection manager from a server
// on 127.0.0.1: a download lands in the cache, and a later run with
// revalidation stops the transfer at a matching header.
#include "CacheTestSupport.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "network/LoopbackServer.h"

namespace CacheTest {
namespace {

using NetTest::Connection;
using NetTest::LoopbackServer;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::HTTPConnectionManager;

// Joins the cache fixture to a live HTTP stack. The link knows the manager, the manager knows the
// link, and the cache is started on the link. Nothing here runs the manager by itself: each wait
// passes a step that calls RunOneFrame, so a transfer moves on only while a test is waiting.
class CacheOverHTTP : public CacheFixture
{
protected:
    void SetUp() override
    {
        // The link needs its manager before Restart starts a cache on it. The true passed to
        // Restart turns revalidation on, which the second fetch of the first test depends on.
        oLink.SetTimeoutSeconds(2.0f);
        oLink.SetHTTPManager(&oManager);
        oManager.SetMaxConnections(2);
        CacheFixture::SetUp();
        Restart(true, &oLink);
    }

    void TearDown() override
    {
        // Transfers are stopped while the fixture still has its cache, because they deliver into
        // callbacks that were given the cache pointer.
        oManager.StopAndClear(false);
        CacheFixture::TearDown();
    }

    // True only for a completed download. The wait ends at 1.0 or at -2.0 and below, so the final
    // comparison is what separates the two: a 404 ends the wait normally but still gives false.
    bool Fetch(std::string const &url)
    {
        ClientFileCache::OnAddFile(String("level.bin"), String(url.c_str()), String(), false, pCache.get());
        return RunFramesUntil([&] { return Status("level.bin") >= 1.0f || Status("level.bin") <= -2.0f; },
                              [&] { oManager.RunOneFrame(); }) &&
               Status("level.bin") == 1.0f;
    }

    ClientNetLink oLink;
    // Takes the address of oLink, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    HTTPConnectionManager oManager{&oLink};
};

TEST_F(CacheOverHTTP, ADownloadLandsInTheCacheAndIsRevalidatedLater)
{
    std::string const body = MakeBody(1500000, 9);
    std::string const reply =
        ResponseHeader("200 OK", {"Last-Modified: Tue, 08 Dec 2026 09:00:00 GMT", "etag: \"w1\"",
                                  "Content-Length: " + std::to_string(body.size())}) +
        body;
    // Both requests get the same full reply, body included, so only the client can cut the second
    // transfer short.
    LoopbackServer server(
        [&](Connection &connection, int) {
            if (!connection.ReadRequest())
                return;
            server.RecordRequest(connection.GetRequest());
            connection.Write(reply);
        },
        2);
    std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/data/level.bin";

    ASSERT_TRUE(Fetch(url));
    std::string const local = LocalPath("level.bin");
    // The stored values keep the space that follows the colon in the response, hence the leading
    // blanks.
    std::string const header = MakeCacheHeader(url, " Tue, 08 Dec 2026 09:00:00 GMT", " \"w1\"",
                                               " " + std::to_string(body.size()), pCache->GetDayStamp());
    std::string const onDisk = ReadWhole(local);
    EXPECT_TRUE(onDisk == header + body);
    EXPECT_TRUE(Load(sWorkPath + "level.bin") == body);
    EXPECT_NE(Text(pCache->GetFileHeader(String("level.bin"))).find("etag: \"w1\""), std::string::npos);

    // A later run asks again; the same header ends the transfer there and
    // the copy stays as it was.
    Restart(true, &oLink);
    ASSERT_TRUE(Fetch(url));
    // Two recorded requests show that the second run did ask the server and did not simply trust
    // its copy.
    EXPECT_EQ(server.GetRequests().size(), 2u);
    EXPECT_TRUE(ReadWhole(local) == onDisk);
    EXPECT_TRUE(Load(sWorkPath + "level.bin") == body);
}

TEST_F(CacheOverHTTP, AServerErrorFailsTheEntry)
{
    LoopbackServer server(
        [](Connection &connection, int) {
            if (connection.ReadRequest())
                connection.Write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        },
        1);
    std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/none.bin";
    ClientFileCache::OnAddFile(String("none.bin"), String(url.c_str()), String(), false, pCache.get());
    // Waits for -2.0 and not for just any negative value, since -1.0 is also the answer for a name
    // without an entry.
    ASSERT_TRUE(RunFramesUntil([&] { return Status("none.bin") <= -2.0f; }, [&] { oManager.RunOneFrame(); }));
    EXPECT_FALSE(std::filesystem::exists(LocalPath("none.bin")));
}

TEST_F(CacheOverHTTP, AFileMadeFromABufferIsUploadedWithItsName)
{
    LoopbackServer server(
        [&](Connection &connection, int) {
            if (!connection.ReadRequest())
                return;
            server.RecordRequest(connection.GetRequest());
            connection.Write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        },
        1);
    Buffer content;
    // 11 is the length of the text without its terminating zero.
    content.AddData(11, "upload body");
    ASSERT_TRUE(pCache->CreateFileFromBuffer(String("Saves/slot1.sav"), content));
    std::string const url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/upload";
    // The call only starts the upload; its progress is read from GetSendStatus while frames run.
    ASSERT_TRUE(ClientFileCache::OnSendFile(String("Saves/slot1.sav"), String(url.c_str()), pCache.get()));
    ASSERT_TRUE(RunFramesUntil([&] { return pCache->GetSendStatus(String("Saves/slot1.sav")) >= 1.0f; },
                               [&] { oManager.RunOneFrame(); }));
    ASSERT_EQ(server.GetRequests().size(), 1u);
    std::string const request = server.GetRequests()[0];
    // Only the last part of the name is sent: "Saves/slot1.sav" goes out as "slot1.sav".
    EXPECT_NE(request.find("filename=\"slot1.sav\""), std::string::npos);
    // The marker stays in the cache; the body travels alone.
    EXPECT_NE(request.find("upload body"), std::string::npos);
    EXPECT_EQ(request.find("SEC2"), std::string::npos);
}

TEST(CacheURL, RelativeAddressesJoinTheBase)
{
    struct Case
    {
        char const *url;
        char const *base;
        char const *expected;
    };
    // A full address ignores the base and a leading slash restarts at the host. Otherwise the part
    // after the last slash of the base is replaced, so "page.html" gives way to "packs/x.kpx". A
    // base with only a host gets a slash added, and an empty base leaves the address as it is.
    Case const cases[] = {
        {"http://other/x.kpx", "http://host/dir/page.html", "http://other/x.kpx"},
        {"/packs/x.kpx", "http://host/dir/page.html", "http://host/packs/x.kpx"},
        {"packs/x.kpx", "http://host/dir/page.html", "http://host/dir/packs/x.kpx"},
        {"packs/x.kpx", "http://host", "http://host/packs/x.kpx"},
        {"packs/x.kpx", "", "packs/x.kpx"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Text(ClientFileCache::ResolveURL(String(c.url), nullptr, String(c.base))), c.expected)
            << c.url;
}

} // namespace
} // namespace CacheTest
