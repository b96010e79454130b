// The client's download cache driven by a scripted HTTP feed on its own
// thread: downloads land in "QMC2" files, later runs reuse or revalidate
// them, packs are mounted under their address, files made from buffers are
// kept behind "SEC2", and nothing reads, writes or deletes outside the
// game's folders.
#include "CacheTestSupport.h"
#include "client/network/ClientNetLink.h"

#include "files/PakFile.h"
#include "tools/kpx/PakWriter.h"

namespace CacheTest {
namespace {

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::PakFile;

// The piece size given to the scripted feeds. The 3 MiB body makes 48 such pieces, which leaves
// time to see a download in progress, while the small bodies fit into one.
constexpr size_t kChunk = 64 * 1024;

// The ETag is passed with its quotes, as in "\"v1\"", because it goes into the field unchanged.
std::vector<std::string> DownloadFields(size_t length, std::string const &eTag)
{
    return {"Server: test", "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT", "ETag: " + eTag,
            "Content-Length: " + std::to_string(length)};
}

// Stands in for the network: the tests either play a response through Download and ScriptedFeed or
// call the receive callbacks themselves, then look at the entry's status, the file on disk and
// what the file manager loads.
class CacheDownload : public CacheFixture
{
protected:
    // Requests the URL under `key` (without a name when the key is empty,
    // which makes it a pack part) as the kernel's add-file hook does, and
    // plays the response; frames run until the feed ends and the status
    // settles.
    float Download(std::string const &key, std::string const &url, std::string const &header,
                   std::string const &body, std::vector<float> *statuses = nullptr,
                   int32_t *feedResult = nullptr)
    {
        ClientFileCache::OnAddFile(String(key.c_str()), String(url.c_str()), String(), false, pCache.get());
        // Without a key the entry is filed under its URL, so that is the name to ask for.
        std::string const lookup = key.empty() ? url : key;
        CacheFileEntry *entry = pCache->GetEntry(String(lookup.c_str()));
        EXPECT_NE(entry, nullptr);
        // A test that expects 1.0 or -2.0 also fails on this value, so a missing entry can't pass
        // as a result.
        if (entry == nullptr)
            return -3.0f;
        // The kind set by OnAddFile decides which callback gets the data. Packs such as
        // "Extra.kpx" need the pack callback, which leads to mounting; other files use the plain
        // one.
        CacheFileEntry::Kind const kind = entry->GetKind();
        bool const pack =
            key.empty() || kind == CacheFileEntry::kKindPack || kind == CacheFileEntry::kKindPackPart;
        ScriptedFeed feed(pack ? &ClientFileCache::OnReceivePackData : &ClientFileCache::OnReceiveData, entry,
                          pCache.get(), header, body, kChunk);
        float status = -3.0f;
        // Both conditions are needed: the status may settle only some frames after the last piece,
        // and it may settle while the feed thread is still inside a callback.
        RunFramesUntil([&] {
            status = Status(lookup);
            if (statuses != nullptr)
                statuses->push_back(status);
            return feed.IsOver() && (status >= 1.0f || status <= -1.0f);
        });
        // The thread must have ended before its last result is read and before the feed goes out
        // of scope.
        feed.Join();
        if (feedResult != nullptr)
            *feedResult = feed.GetLastResult();
        return status;
    }
};

TEST_F(CacheDownload, ABigDownloadEndsInACacheFileAndOpensWithoutItsHeader)
{
    std::string const url = "http://127.0.0.1/data/level.bin";
    std::string const body = MakeBody(3 * 1024 * 1024, 1);
    std::vector<float> statuses;
    float const status =
        Download(url, url, ResponseHeader("200 OK", DownloadFields(body.size(), "\"v1\"")), body, &statuses);
    ASSERT_EQ(status, 1.0f);
    // In progress first (never above 0.99), then complete.
    bool sawProgress = false;
    // Only the values before the first 1.0 count as progress, and at least one of them must lie
    // from 0 up to 1, so a status that jumps straight to complete fails the test.
    for (float s : statuses) {
        if (s >= 1.0f)
            break;
        EXPECT_LE(s, 0.99f);
        sawProgress = sawProgress || (s >= 0.0f && s < 1.0f);
    }
    EXPECT_TRUE(sawProgress);

    std::string const local = LocalPath(url);
    // A cache file's name has 17 characters after the folder, however long the URL is.
    EXPECT_EQ(local.size(), sCacheFolder.size() + 17);
    // The file is the header followed directly by the body, so the size check catches lost or
    // doubled bytes before the contents are compared.
    std::string const expected = MakeCacheHeader(url, " Mon, 07 Dec 2026 10:00:00 GMT", " \"v1\"",
                                                 " " + std::to_string(body.size()), pCache->GetDayStamp()) +
                                 body;
    std::string const onDisk = ReadWhole(local);
    ASSERT_EQ(onDisk.size(), expected.size());
    EXPECT_TRUE(onDisk == expected);
    // Loading by URL has to skip the header: the result is as long as the body, not as long as the
    // file.
    std::string const loaded = Load(url);
    EXPECT_EQ(loaded.size(), body.size());
    EXPECT_TRUE(loaded == body);
}

// A downloaded file is copied to a "file://" destination only while the
// network link allows copies of any cached file, and then still only into
// the folders a game may write.
TEST_F(CacheDownload, ACopyOfADownloadedFileFollowsTheNetworkLinksSwitch)
{
    // A local object, destroyed before the fixture's own tear-down, which is why the test must
    // drop the cache itself at its end.
    Tovarin::ClientCore::ClientNetLink link;
    Restart(true, &link);
    std::string const url = "http://127.0.0.1/data/map.bin";
    std::string const body = MakeBody(5000, 2);
    ASSERT_EQ(Download(url, url, ResponseHeader("200 OK", DownloadFields(body.size(), "\"v1\"")), body),
              1.0f);
    std::string const target = sWorkPath + "Saves/map.bin";
    std::string const outside = (oRoot / "map.bin").string();

    // The destination is a permitted one, so the refusal comes from the switch alone; the same
    // call succeeds once the switch is on.
    EXPECT_FALSE(pCache->SendFile(String(("file://" + target).c_str()), String(url.c_str())));
    EXPECT_FALSE(std::filesystem::exists(target));

    link.SetAllowFileCopyOfCachedFiles(true);
    EXPECT_TRUE(pCache->SendFile(String(("file://" + target).c_str()), String(url.c_str())));
    // The copy holds the bare body, without the cache header in front of it.
    EXPECT_TRUE(ReadWhole(target) == body);
    // The target lies directly in the root, above the work folder, so it stays refused even with
    // the switch on.
    EXPECT_FALSE(pCache->SendFile(String(("file://" + outside).c_str()), String(url.c_str())));
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The cache reaches its HTTP manager through the link: it goes first.
    pCache.reset();
}

TEST_F(CacheDownload, ALaterRunReusesOrRevalidatesTheCopy)
{
    std::string const url = "http://127.0.0.1/data/a.bin";
    std::string const body = MakeBody(300000, 2);
    std::string const header = ResponseHeader("200 OK", DownloadFields(body.size(), "\"v1\""));
    ASSERT_EQ(Download(url, url, header, body), 1.0f);
    std::string const local = LocalPath(url);
    std::string const firstCopy = ReadWhole(local);

    // Revalidation off: complete at once, no request.
    Restart(false);
    // No download is started in this run; asking for the status by URL is enough to find the copy
    // on disk.
    ASSERT_TRUE(WaitForStatus(url));
    EXPECT_TRUE(Load(url) == body);

    // On: a response with the same values stops at its header.
    Restart(true);
    // Starts at 1 so that the 0 checked below must come from the feed. That 0 is the callback's
    // request to stop the transfer.
    int32_t result = 1;
    ASSERT_EQ(Download(url, url, header, body, nullptr, &result), 1.0f);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ReadWhole(local) == firstCopy);

    // A header with lower-case names is the same response.
    Restart(true);
    std::string const lower =
        ResponseHeader("200 OK", {"last-modified: Mon, 07 Dec 2026 10:00:00 GMT", "etag: \"v1\"",
                                  "content-length: " + std::to_string(body.size())});
    ASSERT_EQ(Download(url, url, lower, body, nullptr, &result), 1.0f);
    EXPECT_EQ(result, 0);

    // A changed ETag downloads again.
    Restart(true);
    // The new body has the same length and date as the old one, so the ETag is the only field that
    // tells the two responses apart.
    std::string const newBody = MakeBody(300000, 3);
    ASSERT_EQ(Download(url, url, ResponseHeader("200 OK", DownloadFields(newBody.size(), "\"v2\"")), newBody,
                       nullptr, &result),
              1.0f);
    EXPECT_TRUE(Load(url) == newBody);
    std::string const copy = ReadWhole(local);
    EXPECT_NE(copy.find("\"v2\""), std::string::npos);
    // Comparing the tail of the file leaves the header length out of the check; the header itself
    // is covered by the search for the new ETag.
    EXPECT_TRUE(copy.substr(copy.size() - newBody.size()) == newBody);
}

TEST_F(CacheDownload, AFailedTransferReportsFailure)
{
    std::string const url = "http://127.0.0.1/missing.bin";
    pCache->RequestFile(String(url.c_str()), String(url.c_str()), String(), false, false);
    CacheFileEntry *entry = pCache->GetEntry(String(url.c_str()));
    ASSERT_NE(entry, nullptr);
    std::string const header = ResponseHeader("404 Not Found", {});
    // The failure is played by hand: no data, a size of -2 and the end flag set. The callback
    // hands the -2 back, and the entry takes it as its status while keeping the response header
    // for later queries.
    EXPECT_EQ(ClientFileCache::OnReceiveData(nullptr, -2, 0, 1, header.c_str(), entry, pCache.get()), -2);
    EXPECT_EQ(Status(url), -2.0f);
    EXPECT_EQ(Text(pCache->GetFileHeader(String(url.c_str()))), header);
}

TEST_F(CacheDownload, APausedTransferWaitsAndResumes)
{
    std::string const url = "http://127.0.0.1/data/p.bin";
    std::string const body = MakeBody(400000, 4);
    pCache->RequestFile(String(url.c_str()), String(url.c_str()), String(), false, false);
    CacheFileEntry *entry = pCache->GetEntry(String(url.c_str()));
    ASSERT_NE(entry, nullptr);
    // The pause comes before the feed exists, so no piece of the body can slip through first.
    ClientFileCache::OnPauseFileReceive(String(url.c_str()), pCache.get());
    ScriptedFeed feed(&ClientFileCache::OnReceiveData, entry, pCache.get(),
                      ResponseHeader("200 OK", DownloadFields(body.size(), "\"p\"")), body, kChunk);
    // The header is taken; the body waits while the entry is paused.
    ASSERT_TRUE(RunFramesUntil([&] { return entry->HasFlag(CacheFileEntry::kFlagHeaderChecked); }));
    // Gives the feed thread time to deliver something by mistake. Without the wait, a count of
    // zero could just mean that it had not got that far.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(feed.GetDelivered(), 0u);
    EXPECT_LT(Status(url), 1.0f);
    ClientFileCache::OnResumeFileReceive(String(url.c_str()), pCache.get());
    ASSERT_TRUE(WaitForStatus(url));
    feed.Join();
    EXPECT_TRUE(Load(url) == body);
}

// Builds a pack in memory from pairs of entry name and contents. It uses EXPECT because gtest's
// ASSERT macros work only in functions that return void, so after a failed build it still returns
// whatever bytes there are.
std::string BuildPack(std::vector<std::pair<std::string, std::string>> const &files)
{
    Tovarin::Kpx::PakWriter writer;
    for (auto const &file : files)
        writer.AddEntry(file.first, Tovarin::Kpx::Bytes(file.second.begin(), file.second.end()));
    Tovarin::Kpx::Bytes bytes;
    std::string error;
    EXPECT_TRUE(writer.Build(bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(CacheDownload, ADownloadedPackIsMountedUnderItsAddress)
{
    std::string const url = "http://127.0.0.1/packs/Extra.kpx";
    std::string const pack = BuildPack({{"Resources/hello.txt", "hello from the pack"}});
    pCache->SetCacheName(String("session"));
    ASSERT_EQ(
        Download("Extra.kpx", url, ResponseHeader("200 OK", DownloadFields(pack.size(), "\"k\"")), pack),
        1.0f);
    ASSERT_EQ(Manager().GetPakFileCount(), 1u);
    PakFile *mounted = Manager().GetPakFileAt(0);
    // The mount name is the download address without ".kpx"; an entry is then reached by that
    // name, a slash and its path inside the pack.
    EXPECT_EQ(Text(mounted->GetFriendlyName()), "http://127.0.0.1/packs/Extra");
    EXPECT_TRUE(mounted->IsUsingPakSystem());
    EXPECT_EQ(Load("http://127.0.0.1/packs/Extra/Resources/hello.txt"), "hello from the pack");
}

TEST_F(CacheDownload, APackHoldingAGameIsRefusedAsKpxAndAcceptedAsAPart)
{
    std::string const pack = BuildPack({{"Games/Demo.gam", "game"}, {"Resources/x.txt", "x"}});
    pCache->SetCacheName(String("session"));
    // The same bytes are sent twice and only the way of asking differs. Under the key "Game.kpx"
    // the pack is refused for the game it holds and nothing is mounted; without a key it is a pack
    // part, and the same contents are accepted.
    EXPECT_EQ(Download("Game.kpx", "http://127.0.0.1/packs/Game.kpx",
                       ResponseHeader("200 OK", DownloadFields(pack.size(), "\"g\"")), pack),
              -2.0f);
    EXPECT_EQ(Manager().GetPakFileCount(), 0u);
    EXPECT_EQ(Download("", "http://127.0.0.1/packs/Game.k01",
                       ResponseHeader("200 OK", DownloadFields(pack.size(), "\"g\"")), pack),
              1.0f);
    EXPECT_EQ(Manager().GetPakFileCount(), 1u);
}

TEST_F(CacheDownload, DownloadedPacksAreCheckedWholeWhenAsked)
{
    // The switch is static and would carry over into other tests. Resetting it in a destructor
    // also covers the early return of a failed ASSERT.
    struct Restore
    {
        ~Restore() { CacheFileEntry::SetValidateDownloadedPacks(false); }
    } restore;
    CacheFileEntry::SetValidateDownloadedPacks(true);
    pCache->SetCacheName(String("session"));
    std::string const pack = BuildPack({{"Resources/v.txt", MakeBody(20000, 10)}});
    ASSERT_EQ(Download("V.kpx", "http://127.0.0.1/packs/V.kpx",
                       ResponseHeader("200 OK", DownloadFields(pack.size(), "\"v\"")), pack),
              1.0f);
    EXPECT_EQ(Manager().GetPakFileCount(), 1u);

    // A damaged entry: the pack is refused before it is opened.
    std::string damaged = pack;
    // XOR with a nonzero value always changes the byte, and the length stays the same, so the
    // damage can't show up as a wrong Content-Length.
    damaged[damaged.size() - 10] = char(damaged[damaged.size() - 10] ^ 0x5A);
    EXPECT_EQ(Download("W.kpx", "http://127.0.0.1/packs/W.kpx",
                       ResponseHeader("200 OK", DownloadFields(damaged.size(), "\"w\"")), damaged),
              -2.0f);
    // Still one: the good pack stays mounted and the damaged one was not added.
    EXPECT_EQ(Manager().GetPakFileCount(), 1u);
}

TEST_F(CacheDownload, ASecondRequestReusesACompletePackButFetchesANamedFileAgain)
{
    std::string const packURL = "http://127.0.0.1/packs/P.kpx";
    std::string const pack = BuildPack({{"Resources/p.txt", "p"}});
    pCache->SetCacheName(String("session"));
    ASSERT_EQ(
        Download("P.kpx", packURL, ResponseHeader("200 OK", DownloadFields(pack.size(), "\"p\"")), pack),
        1.0f);
    // Same key and same address as the finished pack, so the entry reports complete at once, with
    // no feed playing.
    ClientFileCache::OnAddFile(String("P.kpx"), String(packURL.c_str()), String(), false, pCache.get());
    EXPECT_EQ(Status("P.kpx"), 1.0f);

    std::string const fileURL = "http://127.0.0.1/data/n.bin";
    std::string const body = MakeBody(1000, 8);
    ASSERT_EQ(
        Download("n.bin", fileURL, ResponseHeader("200 OK", DownloadFields(body.size(), "\"n\"")), body),
        1.0f);
    ClientFileCache::OnAddFile(String("n.bin"), String(fileURL.c_str()), String(), false, pCache.get());
    // A plain named file goes back below 1.0 on the second request, which shows that its finished
    // copy was not simply reused.
    EXPECT_LT(Status("n.bin"), 1.0f);

    // A later run reuses the pack copy only for the address it came from.
    Restart(false);
    pCache->SetCacheName(String("session"));
    ClientFileCache::OnAddFile(String("P.kpx"), String(packURL.c_str()), String(), false, pCache.get());
    EXPECT_TRUE(WaitForStatus("P.kpx"));
    Restart(false);
    pCache->SetCacheName(String("session"));
    // The key is the same but the folder in the address differs, so the copy left by the earlier
    // run must not count as this pack.
    ClientFileCache::OnAddFile(String("P.kpx"), String("http://127.0.0.1/packs/other/P.kpx"), String(), false,
                               pCache.get());
    EXPECT_LT(Status("P.kpx"), 1.0f);
}

TEST_F(CacheDownload, BytesArrivingWhileTheFileIsClosedAreStillWritten)
{
    std::string const url = "http://127.0.0.1/data/c.bin";
    std::string const body = MakeBody(700000, 9);
    pCache->RequestFile(String(url.c_str()), String(url.c_str()), String(), false, false);
    CacheFileEntry *entry = pCache->GetEntry(String(url.c_str()));
    ASSERT_NE(entry, nullptr);
    std::string const header = ResponseHeader("200 OK", DownloadFields(body.size(), "\"c\""));
    size_t const half = body.size() / 2;
    // Plays the transfer by hand in two pieces of 350000 bytes. The fourth argument is 0 while
    // more is to come and 1 for the last piece.
    ClientFileCache::OnReceiveData(body.data(), int32_t(half), int32_t(body.size()), 0, header.c_str(), entry,
                                   pCache.get());
    // Closes the file between the two pieces; the second one must still end up behind the first.
    EXPECT_TRUE(pCache->CloseCacheFile(String(url.c_str())));
    ClientFileCache::OnReceiveData(body.data() + half, int32_t(body.size() - half), int32_t(body.size()), 1,
                                   header.c_str(), entry, pCache.get());
    ASSERT_TRUE(WaitForStatus(url));
    std::string const copy = ReadWhole(LocalPath(url));
    ASSERT_GE(copy.size(), body.size());
    EXPECT_TRUE(copy.substr(copy.size() - body.size()) == body);
    // Header plus body and nothing else: a lost half or a second header would change the size.
    EXPECT_EQ(copy.size(), body.size() + entry->GetHeaderLength());
}

TEST_F(CacheDownload, FilesMadeFromBuffersAreKeptBehindTheMarker)
{
    std::string const name = "Resources/Textures/made.tga";
    std::string const bytes = MakeBody(5000, 5);
    Buffer content;
    content.AddData(uint32_t(bytes.size()), bytes.data());
    ASSERT_TRUE(ClientFileCache::OnCreateFile(String(name.c_str()), content, pCache.get()));
    std::string const local = LocalPath(name);
    // The marker is four bytes long and the contents follow it directly, so 5000 bytes make a file
    // of 5004.
    EXPECT_TRUE(ReadWhole(local) == "SEC2" + bytes);
    EXPECT_EQ(Status(name), 1.0f);
    EXPECT_TRUE(Load(sWorkPath + name) == bytes);

    // A later run finds the marked copy complete.
    Restart(true);
    // The name alone leads back to the copy; the buffer is not handed in again.
    EXPECT_TRUE(WaitForStatus(name));
    EXPECT_TRUE(Load(sWorkPath + name) == bytes);

    // A temporary file stays in memory.
    std::string const temporary = "Tovarin@@Cache@@Temp42.bin";
    ASSERT_TRUE(ClientFileCache::OnCreateFile(String(temporary.c_str()), content, pCache.get()));
    EXPECT_FALSE(std::filesystem::exists(LocalPath(temporary))) << LocalPath(temporary);
    EXPECT_TRUE(Load(temporary) == bytes);
}

TEST_F(CacheDownload, NothingIsReadWrittenOrDeletedOutsideTheGameFolders)
{
    std::string const outside = (oRoot / "private.txt").string();
    WriteWhole(outside, "secret");
    std::string const inside = sWorkPath + "notes.txt";
    WriteWhole(inside, "notes");

    // Reads.
    EXPECT_EQ(Status("file://" + outside), -2.0f);
    // Starts inside the work folder and climbs out of it, so comparing only the start of the path
    // would not be enough. The next line hides the same step behind "%2e%2e", the URL escape for
    // "..".
    EXPECT_EQ(Status("file://" + sWorkPath + "../private.txt"), -2.0f);
    EXPECT_EQ(Status("file://" + sWorkPath + "%2e%2e/private.txt"), -2.0f);
    EXPECT_EQ(Load("file://" + outside), "<not found>");
    EXPECT_TRUE(WaitForStatus("file://" + inside));
    EXPECT_EQ(Load("file://" + inside), "notes");
    pCache->RequestFile(String("copy.txt"), String(("file://" + outside).c_str()), String(), false, false);
    EXPECT_EQ(Status("copy.txt"), -2.0f);
    // The same kind of request as the refused one before it, but with a source inside the work
    // folder, so the location is what decides.
    pCache->RequestFile(String("mine.txt"), String(("file://" + inside).c_str()), String(), false, false);
    EXPECT_TRUE(WaitForStatus("mine.txt"));

    // Writes.
    Buffer content;
    content.AddData(3, "abc");
    EXPECT_FALSE(
        pCache->CreateFileFromBuffer(String(("file://" + (oRoot / "made.txt").string()).c_str()), content));
    EXPECT_FALSE(std::filesystem::exists(oRoot / "made.txt"));
    ASSERT_TRUE(pCache->CreateFileFromBuffer(String("Resources/Textures/m.tga"), content));
    // The source is an entry the cache made itself, so only the destination can be the reason for
    // the refusal.
    EXPECT_FALSE(pCache->SendFile(String(("file://" + (oRoot / "sent.txt").string()).c_str()),
                                  String("Resources/Textures/m.tga")));
    EXPECT_FALSE(std::filesystem::exists(oRoot / "sent.txt"));
    EXPECT_TRUE(pCache->SendFile(String(("file://" + sWorkPath + "Saves/sent.txt").c_str()),
                                 String("Resources/Textures/m.tga")));
    EXPECT_EQ(ReadWhole(sWorkPath + "Saves/sent.txt"), "abc");
    // A file the cache does not own is never uploaded nor copied.
    EXPECT_FALSE(pCache->SendFile(String("http://127.0.0.1/upload"), String("mine.txt")));

    // Deletes: a plain local file stays; clearing keeps foreign files in
    // the cache folder and files outside it.
    EXPECT_TRUE(ClientFileCache::OnDeleteFile(String("mine.txt"), pCache.get()));
    EXPECT_TRUE(std::filesystem::exists(inside));
    WriteWhole(sCacheFolder + "readme.txt", "keep");
    // Has the 17 characters of a cache file's name but no entry. Clearing must remove it by its
    // name alone, while "readme.txt" in the same folder stays.
    std::string const stray = sCacheFolder + "0123456789abcdef1";
    WriteWhole(stray, "old cache file");
    std::string const made = LocalPath("Resources/Textures/m.tga");
    ASSERT_TRUE(std::filesystem::exists(made));
    ClientFileCache::OnClear(pCache.get());
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_FALSE(std::filesystem::exists(stray));
    EXPECT_TRUE(std::filesystem::exists(sCacheFolder + "readme.txt"));
    EXPECT_TRUE(std::filesystem::exists(inside));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(CacheDownload, DeletingAnEntryForgetsItsCopy)
{
    std::string const url = "http://127.0.0.1/data/d.bin";
    std::string const body = MakeBody(1000, 6);
    ASSERT_EQ(Download(url, url, ResponseHeader("200 OK", DownloadFields(body.size(), "\"d\"")), body), 1.0f);
    std::string const local = LocalPath(url);
    ASSERT_TRUE(std::filesystem::exists(local));
    EXPECT_TRUE(ClientFileCache::OnDeleteFile(String(url.c_str()), pCache.get()));
    EXPECT_FALSE(std::filesystem::exists(local));
    // -1.0 is the status of an unknown name, so the entry itself is gone and not merely marked as
    // failed.
    EXPECT_EQ(Status(url), -1.0f);
    EXPECT_EQ(Load(url), "<not found>");
    // An address that was never requested has nothing to delete and gives false.
    EXPECT_FALSE(ClientFileCache::OnDeleteFile(String("http://127.0.0.1/other.bin"), pCache.get()));
}

TEST_F(CacheDownload, AStreamedEntryFeedsItsReaderWhenThereIsRoom)
{
    std::string const url = "http://127.0.0.1/movie.ogv";
    // The fourth argument asks for a stream. With an empty key, the entry is found by its URL.
    pCache->RequestFile(String(), String(url.c_str()), String(), true, false);
    CacheFileEntry *entry = pCache->GetEntry(String(url.c_str()));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetKind(), CacheFileEntry::kKindStream);
    std::string const body = MakeBody(100000, 7);
    std::string const header = ResponseHeader("200 OK", DownloadFields(body.size(), "\"s\""));
    // Announces a total of 200000 bytes but delivers 100000, so the transfer is still open and the
    // callback must return a positive value to keep it going.
    ASSERT_GT(ClientFileCache::OnReceiveData(body.data(), int32_t(body.size()), int32_t(body.size()) * 2, 0,
                                             header.c_str(), entry, pCache.get()),
              0);
    EXPECT_FALSE(std::filesystem::exists(LocalPath(url)));

    String path(url.c_str());
    uint32_t offset = 0;
    uint32_t size = 0;
    float progress = 0.0f;
    Buffer full;
    full.Reserve(Manager().GetMaxStreamSize());
    // Raises the buffer's size without copying data, leaving 0x8000, or 32768, bytes below the
    // limit for the 100000 that are waiting.
    full.AddData(Manager().GetMaxStreamSize() - 0x8000, nullptr);
    // Opening succeeds even without enough room, but adds nothing to the buffer; the data must
    // still be there for the next reader.
    ASSERT_TRUE(pCache->OpenCacheFile(path, &full, &progress, offset, size));
    EXPECT_EQ(full.GetDataSize(), Manager().GetMaxStreamSize() - 0x8000u);

    Buffer reader;
    progress = 0.0f;
    ASSERT_TRUE(pCache->OpenCacheFile(path, &reader, &progress, offset, size));
    EXPECT_EQ(reader.GetDataSize(), body.size());
    EXPECT_TRUE(std::string(reinterpret_cast<char const *>(reader.GetData()), reader.GetDataSize()) == body);
    // The size reported is the announced total, not the amount that has arrived.
    EXPECT_EQ(size, body.size() * 2);
}

TEST_F(CacheDownload, AFilePathFindsItsEntryByItsLastParts)
{
    Buffer content;
    content.AddData(2, "ok");
    ASSERT_TRUE(pCache->CreateFileFromBuffer(String("key.bin"), content));
    // The entry is called just "key.bin", so the lookup has to match the end of this longer path.
    String path((sWorkPath + "folder/sub/key.bin").c_str());
    uint32_t offset = 0;
    uint32_t size = 0;
    float progress = 1.0f;
    ASSERT_TRUE(pCache->OpenCacheFile(path, nullptr, &progress, offset, size));
    // The offset skips the four bytes of "SEC2", so reading starts at the contents.
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(Text(path), LocalPath("key.bin"));
    // The path is built afresh because OpenCacheFile replaced the variable's contents with the
    // name of the cache file.
    EXPECT_TRUE(pCache->CloseCacheFile(String((sWorkPath + "folder/sub/key.bin").c_str())));
    EXPECT_TRUE(pCache->GetEntry(String("key.bin"))->HasFlag(CacheFileEntry::kFlagClosed));
}

TEST_F(CacheDownload, EmptyingANamedCacheOnQuitDeletesItsFiles)
{
    Buffer content;
    content.AddData(2, "ok");
    pCache->SetEmptyOnQuit(true);
    ASSERT_TRUE(pCache->CreateFileFromBuffer(String("default.bin"), content));
    pCache->SetCacheName(String("first"));
    // Leaving the unnamed default cache deletes nothing, even with emptying switched on; only a
    // cache that was given a name is emptied.
    EXPECT_TRUE(std::filesystem::exists(LocalPath("default.bin")));
    ASSERT_TRUE(pCache->CreateFileFromBuffer(String("named.bin"), content));
    // Taken before the cache changes its name, so that the check afterwards looks at the file of
    // the cache just left.
    std::string const named = LocalPath("named.bin");
    pCache->SetCacheName(String("second"));
    EXPECT_FALSE(std::filesystem::exists(named));
}

// Adds nothing to the base; it only gives these tests a suite name of their own.
class KernelCacheHooks : public CacheFixture
{
};

TEST_F(KernelCacheHooks, AnswerThroughTheCacheOnlyWhenItIsInstalled)
{
    Kernel *kernel = Kernel::GetInstance();
    // An empty name and a missing cache both give -1.0, the same answer as for an unknown file.
    EXPECT_EQ(ClientFileCache::OnGetFileStatus(String(), pCache.get()), -1.0f);
    EXPECT_EQ(ClientFileCache::OnGetFileStatus(String("a.bin"), nullptr), -1.0f);
    Buffer content;
    content.AddData(3, "xyz");
    EXPECT_TRUE(kernel->CreateCacheFile(String("made.bin"), content));
    EXPECT_EQ(kernel->GetCacheFileStatus(String("made.bin")), 1.0f);
    EXPECT_TRUE(kernel->DeleteCacheFile(String("made.bin")));
    EXPECT_EQ(kernel->GetCacheFileStatus(String("made.bin")), -1.0f);

    // With the cache destroyed, the kernel has nothing to pass the question to and must answer by
    // itself with -1.0 and a warning.
    pCache.reset();
    std::vector<std::string> warnings;
    // The callback is a plain function pointer, so its lambda can't capture; a static variable can
    // be used without capturing. It points at a local list, so the callback has to be removed
    // before the test ends.
    static std::vector<std::string> *sink = nullptr;
    sink = &warnings;
    Log::SetWarningCallback([](int, char const *text) { sink->push_back(text); });
    EXPECT_EQ(kernel->GetCacheFileStatus(String("made.bin")), -1.0f);
    Log::SetWarningCallback(nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("Cache system not available..."), std::string::npos);
    // Gives the fixture a cache again before its tear-down.
    Restart();
}

} // namespace
} // namespace CacheTest
