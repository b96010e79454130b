// The download-cache entry: kinds from names, the "QMC2" header as written
// and as checked on disk, the check of a response header against the cached
// values, and the progress an entry reports.
#include "CacheTestSupport.h"

#include "client/CacheFileEntry.h"

namespace CacheTest {
namespace {

using Tovarin::ClientCore::CacheFileEntry;

// The end of the name decides for packs: ".kpx" is a pack and ".k" with two digits a part, but
// ".k7" has one digit too few and ".kpx.txt" ends in something else. The temporary name is known
// by its beginning, whatever its extension.
TEST(CacheFileEntryKind, ComesFromTheName)
{
    struct Case
    {
        char const *name;
        CacheFileEntry::Kind kind;
    };
    Case const cases[] = {
        {"http://host/game.kpx", CacheFileEntry::kKindPack},
        {"http://host/game.k07", CacheFileEntry::kKindPackPart},
        {"http://host/game.k7", CacheFileEntry::kKindFile},
        {"Tovarin@@Cache@@Temp1.bin", CacheFileEntry::kKindTemporary},
        {"Resources/Textures/a.tga", CacheFileEntry::kKindFile},
        {"http://host/game.kpx.txt", CacheFileEntry::kKindFile},
    };
    for (Case const &c : cases)
        EXPECT_EQ(CacheFileEntry::GetKindFromName(String(c.name)), c.kind) << c.name;
}

// MakeCacheHeader builds the same layout independently of the class, so a change in the writer's
// format shows up here. The values keep the space that follows the colon in a response line, and
// it counts towards their lengths.
TEST(CacheFileEntryHeader, IsWrittenByteForByte)
{
    Buffer header;
    ASSERT_TRUE(CacheFileEntry::BuildCacheHeader(String("http://h/a.bin"), String(" Tue, 01 Dec 2026"),
                                                 String(" \"v1\""), String(" 3"), 0x01020304, header));
    std::string const expected =
        MakeCacheHeader("http://h/a.bin", " Tue, 01 Dec 2026", " \"v1\"", " 3", 0x01020304);
    // The sizes must agree before the bytes are compared. The text is then built with an explicit
    // length, because the header contains zero bytes.
    ASSERT_EQ(header.GetDataSize(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(header.GetData()), header.GetDataSize()), expected);
    // H counts the whole header; the stamp and H are little-endian.
    EXPECT_EQ(expected.size(), 14u + 17u + 5u + 2u + 15u);
    // The lengths add up to 53, which is 0x35 in the low byte of H. The fixed 15 are 4 for the
    // magic, 4 for the stamp, 2 for H, 4 length prefixes and the line feed. The literal needs its
    // length of 10, since it ends in a zero byte.
    EXPECT_EQ(expected.substr(0, 10), std::string("QMC2\x04\x03\x02\x01\x35\x00", 10));
}

class CacheHeaderFile : public CacheFixture
{
protected:
    // The entry gets its address before the header is loaded, because loading compares that
    // address with the one stored in the copy.
    bool LoadWith(std::string const &bytes, std::string const &entryURL, CacheFileEntry &entry)
    {
        std::string const path = sWorkPath + "copy";
        WriteWhole(path, bytes);
        entry.SetURL(String(entryURL.c_str()));
        return entry.LoadCacheHeader(String(path.c_str()));
    }
};

// The good copy has a header of 14 + 3 + 4 + 2 + 15 = 38 bytes and a body of 3, so 41 in all. The
// damaged copies each change one byte of it.
TEST_F(CacheHeaderFile, IsValidOnlyWhenEveryRuleHolds)
{
    std::string const url = "http://h/a.bin";
    std::string const body = "abc";
    std::string const good = MakeCacheHeader(url, " LM", " \"e\"", " 3", 77) + body;
    std::string tooLong = good;
    // Byte 8 is the low byte of H; 255 claims a header longer than the whole 41-byte file.
    tooLong[8] = char(255);
    std::string noLineFeed = good;
    // This is index 37, the last byte of the header, where the line feed belongs.
    noLineFeed[good.size() - body.size() - 1] = 'x';
    std::string badMagic = good;
    badMagic[3] = '1';
    struct Case
    {
        char const *what;
        std::string bytes;
        std::string url;
        bool valid;
    };
    Case const cases[] = {
        {"good", good, url, true},
        {"empty content length: no length test", MakeCacheHeader(url, " LM", "", "", 1) + "any length", url,
         true},
        {"header length 255", tooLong, url, false},
        {"no line feed at H-1", noLineFeed, url, false},
        {"other magic", badMagic, url, false},
        {"body shorter than announced", MakeCacheHeader(url, " LM", "", " 4", 1) + body, url, false},
        {"copy of another address", good, "http://h/b.bin", false},
        {"empty file", "", url, false},
    };
    for (Case const &c : cases) {
        CacheFileEntry entry;
        EXPECT_EQ(LoadWith(c.bytes, c.url, entry), c.valid) << c.what;
    }

    CacheFileEntry entry;
    ASSERT_TRUE(LoadWith(good, url, entry));
    EXPECT_EQ(entry.GetHeaderLength(), good.size() - body.size());
    EXPECT_EQ(entry.GetStamp(), 77);
    EXPECT_EQ(Text(entry.GetLastModified()), " LM");
    EXPECT_EQ(Text(entry.GetETag()), " \"e\"");
    EXPECT_EQ(Text(entry.GetContentLength()), " 3");
}

TEST_F(CacheHeaderFile, LocalNamesAreSeventeenCharactersInTheCacheFolder)
{
    EXPECT_EQ(Text(pCache->GetLocalFileName(String())), sCacheFolder + "00000000000000001");
    std::string const name = Text(pCache->GetLocalFileName(String("http://host/a/very/long/address.bin")));
    EXPECT_EQ(name.size(), sCacheFolder.size() + 17);
    EXPECT_EQ(Text(pCache->GetLocalFileName(String("file:///srv/x.bin"))), "/srv/x.bin");
}

// A field counts only if its name starts the line, so "X-Original-Content-Length" does not stand
// in for the missing length and the check fails. A 206 answer may lack the length, as its body is
// only a part of the file.
TEST_F(CacheHeaderFile, ResponsesAreComparedByFieldNameAtLineStartIgnoringCase)
{
    std::string const url = "http://h/a.bin";
    std::string const copy = MakeCacheHeader(url, " Mon, 7 Dec 2026", " \"v1\"", " 3", 1) + "abc";
    struct Case
    {
        char const *what;
        std::vector<std::string> fields;
        char const *status;
        bool holds;
    };
    Case const cases[] = {
        {"same values",
         {"Last-Modified: Mon, 7 Dec 2026", "ETag: \"v1\"", "Content-Length: 3"},
         "200 OK",
         true},
        {"lower-case names",
         {"last-modified: Mon, 7 Dec 2026", "etag: \"v1\"", "content-length: 3"},
         "200 OK",
         true},
        {"changed ETag",
         {"Last-Modified: Mon, 7 Dec 2026", "ETag: \"v2\"", "Content-Length: 3"},
         "200 OK",
         false},
        {"changed date",
         {"Last-Modified: Tue, 8 Dec 2026", "ETag: \"v1\"", "Content-Length: 3"},
         "200 OK",
         false},
        {"changed length",
         {"Last-Modified: Mon, 7 Dec 2026", "ETag: \"v1\"", "Content-Length: 4"},
         "200 OK",
         false},
        {"length only inside another name",
         {"Last-Modified: Mon, 7 Dec 2026", "ETag: \"v1\"", "X-Original-Content-Length: 3"},
         "200 OK",
         false},
        {"partial content needs no length",
         {"Last-Modified: Mon, 7 Dec 2026", "ETag: \"v1\""},
         "206 Partial Content",
         true},
    };
    for (Case const &c : cases) {
        CacheFileEntry entry;
        std::string const path = sCacheFolder + "0000000000000000" + "1";
        std::filesystem::create_directories(sCacheFolder);
        // The copy is written again for each case, so that no case depends on what an earlier
        // check did to the file.
        WriteWhole(path, copy);
        entry.SetLocalPath(String(path.c_str()));
        entry.SetURL(String(url.c_str()));
        // Loading supplies the cached values that CheckCacheHeader compares with the response, so
        // it has to come first.
        ASSERT_TRUE(entry.LoadCacheHeader(String(path.c_str())));
        String const response(ResponseHeader(c.status, c.fields).c_str());
        EXPECT_EQ(entry.CheckCacheHeader(response), c.holds) << c.what;
        // The flag is set and the response is kept whether or not the values agree.
        EXPECT_TRUE(entry.HasFlag(CacheFileEntry::kFlagHeaderChecked));
        EXPECT_EQ(Text(entry.GetResponseHeader()), Text(response));
    }
}

TEST(CacheFileEntryStatus, ReportsProgressFailureAndDeletion)
{
    CacheFileEntry entry;
    entry.SetKind(CacheFileEntry::kKindStream);
    entry.SetReceived(CacheFileEntry::kCountUnknown);
    EXPECT_EQ(entry.GetReceiveStatus(false), -1.0f);
    // With a total of 0 there is nothing to divide by, so the 10 bytes received report as 0.
    entry.SetReceiveProgress(0, 10, false);
    EXPECT_EQ(entry.GetReceiveStatus(false), 0.0f);
    entry.SetReceiveProgress(100, 50, false);
    EXPECT_FLOAT_EQ(entry.GetReceiveStatus(false), 0.5f);
    // All bytes there but not yet complete: never more than 0.99.
    entry.SetReceiveProgress(100, 100, true);
    EXPECT_FLOAT_EQ(entry.GetReceiveStatus(false), 0.99f);
    entry.SetFlag(CacheFileEntry::kFlagComplete, true);
    EXPECT_EQ(entry.GetReceiveStatus(true), 1.0f);
    // A failed count outweighs the complete flag set above, and the deleted flag below outweighs
    // the failure in turn.
    entry.SetReceived(CacheFileEntry::kCountFailed);
    EXPECT_EQ(entry.GetReceiveStatus(true), -2.0f);
    entry.SetFlag(CacheFileEntry::kFlagDeleted, true);
    EXPECT_EQ(entry.GetReceiveStatus(true), -1.0f);

    CacheFileEntry upload;
    upload.SetSent(CacheFileEntry::kCountUnknown);
    EXPECT_EQ(upload.GetSendStatus(), -1.0f);
    upload.SetSent(5);
    upload.SetToSend(10);
    EXPECT_FLOAT_EQ(upload.GetSendStatus(), 0.5f);
    upload.SetSent(CacheFileEntry::kCountFailed);
    EXPECT_EQ(upload.GetSendStatus(), -2.0f);
    // Sending ranks the other way round from receiving: the done flag wins over a failed count.
    upload.SetFlag(CacheFileEntry::kFlagUploadDone, true);
    EXPECT_EQ(upload.GetSendStatus(), 1.0f);
}

} // namespace
} // namespace CacheTest
