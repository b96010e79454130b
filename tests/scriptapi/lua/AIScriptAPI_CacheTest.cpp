/*
 * Runs short Lua snippets against the "cache" script package and checks two things: what the
 * snippet gets back and which calls arrive at a recording host. The fixture installs that host for
 * each test, and its call log, status table and cached contents are shared state that the tests
 * fill or clear around their snippets. Names are checked on both sides, completed when valid and
 * stopped early when not. The last test swaps the call log for real files and a pack, to show
 * where content may come from.
 */
#include "tests/scriptapi/lua/ObjectPackageFixture.h"
#include "tests/scriptapi/lua/RecordingCacheHost.h"

#include "files/File.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "scriptapi/lua/AIScriptAPI_Cache.h"
#include "tools/kpx/PakWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace AIScriptAPI_CacheTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using RecordingHost = CacheTestSupport::RecordingCacheHost;

// Setup and teardown mirror each other: the host is installed on the kernel after the base fixture
// is set up, and removed before the base fixture is torn down.
class CachePackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Cache::GetPackage());
        RecordingHost::Install(pKernel);
    }

    void TearDown() override
    {
        RecordingHost::Remove(pKernel);
        ObjectPackageFixture::TearDown();
    }

    // Returns a reference to the host's own log, so Calls().clear() empties the log itself and not
    // a copy.
    static std::vector<std::string> &Calls() { return RecordingHost::Get().aCalls; }
};

TEST_F(CachePackageTest, PackageListsItsEntriesAndConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Cache::GetPackage();
    EXPECT_STREQ(package.GetName(), "cache");
    // An ASSERT, since the loop below indexes entries 0 to 12 and must not run on a shorter table.
    ASSERT_EQ(package.GetFunctionCount(), 13u);
    // Compares addresses: the kernel must register this very package object, at index 5.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(5), &package);
    char const *names[] = {"addFile",
                           "addStreamFile",
                           "getFileStatus",
                           "pauseFileReceiving",
                           "resumeFileReceiving",
                           "cancelFileReceiving",
                           "sendFile",
                           "getFileSendStatus",
                           "removeFile",
                           "empty",
                           "getFileProperty",
                           "getFileContentAsString",
                           "getFileHTTPHeader"};
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
    EXPECT_STREQ(package.GetFunctionAt(0)->pParameters, "sFileName, sFileURI, sOptionalHeader");
    EXPECT_STREQ(package.GetFunctionAt(10)->pResults, "...");
    ExpectConstants(package, {{"kPropertyWidth", 1}, {"kPropertyHeight", 2}, {"kPropertySize", 6}});
}

// Valid names reach the host completed to their cache names.
TEST_F(CachePackageTest, FunctionsHandTheHostCompleteNames)
{
    // aCalls is the exact host log, in order. The rows show that the extension picks the folder:
    // intro.ogg becomes Resources/Movies/intro.ogg and is marked as a stream, while level.scn
    // becomes Scenes/level.scn without the mark. A numeric header arrives as the text 12, a nil
    // one as empty.
    struct Case
    {
        char const *pCode;
        char const *pRecorded;
        std::vector<std::string> aCalls;
    } const cases[] = {
        {"cache.addFile('note.txt', 'http://x/n')", "", {"add note.txt http://x/n []"}},
        {"cache.addFile('note.txt', 'http://x/n', 'Accept: */*')",
         "",
         {"add note.txt http://x/n [Accept: */*]"}},
        {"cache.addFile('note.txt', 'http://x/n', 12)", "", {"add note.txt http://x/n [12]"}},
        {"cache.addFile('note.txt', 'http://x/n', nil)", "", {"add note.txt http://x/n []"}},
        {"cache.addStreamFile('intro.ogg', 'http://x/i')",
         "",
         {"add Resources/Movies/intro.ogg http://x/i [] stream"}},
        {"cache.addStreamFile('level.scn', 'http://x/l')", "", {"add Scenes/level.scn http://x/l []"}},
        {"record(cache.getFileStatus('note.txt'))", "0.5", {"status note.txt"}},
        {"cache.pauseFileReceiving('a.kpx')", "", {"pause a.kpx"}},
        {"cache.resumeFileReceiving('a.kpx')", "", {"resume a.kpx"}},
        {"record(cache.sendFile('note.txt', 'http://y/'))", "true", {"send note.txt http://y/"}},
        {"record(cache.getFileSendStatus('note.txt'))", "0.25", {"send status note.txt"}},
        {"cache.removeFile('done.txt')", "", {"delete done.txt"}},
        {"record(cache.getFileHTTPHeader('note.txt'))", "'HTTP/1.0 200 OK'", {"header note.txt"}},
        // A file still receiving is deleted; a whole one stays.
        {"cache.cancelFileReceiving('note.txt')", "", {"status note.txt", "delete note.txt"}},
        {"cache.cancelFileReceiving('done.txt')", "", {"status done.txt"}},
    };
    // Status 1 means wholly received, so cancelling done.txt only asks for its status. note.txt
    // reports 0.5 and is therefore deleted as well.
    RecordingHost::Get().hStatuses["done.txt"] = 1.0f;
    for (Case const &c : cases) {
        Calls().clear();
        Texts const recorded = Run(c.pCode);
        // An empty pRecorded stands for no recorded text at all, which differs from a single empty
        // text.
        EXPECT_EQ(recorded, *c.pRecorded ? Texts{c.pRecorded} : Texts{}) << c.pCode;
        EXPECT_EQ(Calls(), c.aCalls) << c.pCode;
    }
}

// A name that is not "filename.ext", or that would leave the cache's
// folder, is refused with a warning before the host hears of it.
TEST_F(CachePackageTest, InvalidNamesNeverReachTheHost)
{
    // Besides separators, a drive colon and a missing extension, two dots in a row are refused
    // even inside a plain name such as x..y.txt.
    char const *names[] = {"noext",        "../up.kpx", "a/b.kpx",
                           "/etc/pwd.txt", "a\\b.txt",  "c:boot.ini",
                           "..\\x.txt",    "x..y.txt",  "Tovarin@@Cache@@Temp1/../../x.txt"};
    for (char const *name : names) {
        SCOPED_TRACE(name);
        Calls().clear();
        Lines().clear();
        // Lua long brackets keep backslashes literal. In a quoted string, the \b of a\b.txt would
        // become a backspace and another name would be tested.
        std::string const n = std::string("[[") + name + "]]";
        Texts const recorded =
            Run("local n = " + n +
                "\ncache.addFile(n, 'http://x/')\ncache.addStreamFile(n, 'http://x/')\n"
                "cache.pauseFileReceiving(n)\ncache.resumeFileReceiving(n)\ncache.cancelFileReceiving(n)\n"
                "cache.removeFile(n)\n"
                "record(cache.getFileStatus(n), cache.sendFile(n, 'http://x/'), cache.getFileSendStatus(n),"
                " cache.getFileProperty(n, cache.kPropertySize), cache.getFileContentAsString(n),"
                " cache.getFileHTTPHeader(n))");
        // The values follow the order of the record call: status, send, send status, property,
        // content, header. Reaching them also proves that none of the six calls before raised a
        // script error.
        EXPECT_EQ(recorded, Texts{"-1 false -1 nil '' ''"});
        // front() is evaluated only when the expectation fails, so it is not called on an empty
        // log.
        EXPECT_TRUE(Calls().empty()) << Calls().front();
        EXPECT_GE(CountLines('W', "Cache : invalid file name"), 1);
    }
    // Dropping the loop's warnings lets the two checks below demand exactly one line each.
    Lines().clear();
    EXPECT_EQ(RunForLine("record(cache.getFileStatus('noext'))"), "-1");
    EXPECT_EQ(CountLines('W', "Cache : invalid file name ( 'noext' ) : format must be 'filename.ext'"), 1);
    EXPECT_EQ(RunForLine("record(cache.getFileStatus('a/b.kpx'))"), "-1");
    EXPECT_EQ(CountLines('W', "Cache : invalid file name ( 'a/b.kpx' ) : it must stay in its folder"), 1);
}

TEST_F(CachePackageTest, EmptyingNeedsTheHostsClearCallback)
{
    // With no clear callback registered, the call passes quietly and the host sees nothing.
    Run("cache.empty()");
    EXPECT_TRUE(Calls().empty());
    pKernel->SetCacheClearCallback([](void *) { RecordingHost::Note("clear"); }, &RecordingHost::Get());
    Run("cache.empty()");
    EXPECT_EQ(Calls(), std::vector<std::string>{"clear"});
}

TEST_F(CachePackageTest, WithoutAHostStatusesAreMinusOne)
{
    // TearDown removes the host again, so Remove has to accept a second call.
    RecordingHost::Remove(pKernel);
    Lines().clear();
    EXPECT_EQ(RunForLine("record(cache.getFileStatus('note.txt'), cache.getFileSendStatus('note.txt'),"
                         " cache.sendFile('note.txt', 'http://x/'), cache.getFileHTTPHeader('note.txt'))"),
              "-1 -1 false ''");
    // Four calls but three warnings: one of them returns its fallback without this line.
    EXPECT_EQ(CountLines('W', "Cache system not available..."), 3);
}

// Content comes from the cache, the preloaded files or the open packs under
// the cache name, never from a file on disk of the name the script gave.
TEST_F(CachePackageTest, ContentIsReadOnlyFromTheCacheAndOpenPacks)
{
    std::string const packFolder = sWorkPath + "packs/";
    std::filesystem::create_directories(packFolder);
    Tovarin::Kpx::PakWriter writer;
    // The zero byte shows that content is not cut at a terminator. All 7 bytes count, which is
    // also the size expected at the end of the test.
    writer.AddEntry("packed.txt", Tovarin::Kpx::Bytes{'p', 'a', 'c', 'k', 0, 'e', 'd'});
    // Stored under its completed name; the script asks for plain level.scn.
    writer.AddEntry("Scenes/level.scn", Tovarin::Kpx::Bytes{'s', 'c', 'n'});
    std::string error;
    ASSERT_TRUE(writer.WriteFile(packFolder + "data.kpx", &error)) << error;
    auto *pack = new PakFile;
    ASSERT_TRUE(pack->LoadPakFile((packFolder + "data.kpx").c_str(), false, nullptr, "", 0, nullptr, false));
    pack->SetUsePakSystem(true);
    pKernel->GetFileManager()->AddPakFile(pack);

    RecordingHost::Get().hCachedContents["fetched.txt"] = "from the cache";
    // Files on disk under the work path and the current folder are not the
    // cache.
    std::ofstream(sWorkPath + "local.txt") << "local";
    std::ofstream("cache_test_local.txt") << "local";

    // sContent is a std::string so that the first row can give its length, 7; built from the bare
    // literal it would end after "pack".
    struct Case
    {
        char const *pName;
        std::string sContent;
    } const cases[] = {
        {"packed.txt", std::string("pack\0ed", 7)},
        {"level.scn", "scn"},
        {"fetched.txt", "from the cache"},
        {"local.txt", ""},
        {"cache_test_local.txt", ""},
        {"missing.txt", ""},
    };
    for (Case const &c : cases) {
        // On failure the stack top would be an error message, which must not be taken for content.
        ASSERT_EQ(
            luaL_dostring(L, (std::string("return cache.getFileContentAsString('") + c.pName + "')").c_str()),
            0);
        size_t length = 0;
        // The pointer belongs to the Lua value, so the bytes are copied into a std::string before
        // the stack is cleared.
        char const *text = lua_tolstring(L, -1, &length);
        EXPECT_EQ(std::string(text, length), c.sContent) << c.pName;
        lua_settop(L, 0);
    }
    std::filesystem::remove("cache_test_local.txt");

    // The size property of a packed file.
    EXPECT_EQ(RunForLine("record(cache.getFileProperty('packed.txt', cache.kPropertySize),"
                         " cache.getFileProperty('packed.txt', 3), cache.getFileProperty('packed.txt', 1))"),
              "7 nil nil");
}

} // namespace

}  // namespace AIScriptAPI_CacheTests
