/*
 * Checks how ClientGameSession saves, finds, loads and deletes player environments, using real
 * files in a temporary folder. SessionFiles points the work path, HOME and the saves folder into
 * that folder and gathers log warnings, so a test can check both the result on disk and what was
 * reported. Most tests write through the session or place an image made by MakeImage, load it, and
 * look at GetLoadedVariables. The rest cover failure: bad names, damaged files, failed writes and
 * refused allocations must return false and leave earlier saves as they were.
 */
#include "client/ClientGameSession.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;
namespace fs = std::filesystem;

namespace {

using Table = PlayerEnvironment::VariableTable;

AIVariable Number(float v)
{
    AIVariable value;
    value.SetNumberValue(v);
    return value;
}
AIVariable Str(char const *v)
{
    AIVariable value;
    value.SetStringValue(String(v));
    return value;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// without an exception.
std::string ReadAll(fs::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(fs::path const &path, std::string const &bytes)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the session opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A ".qms" image made by the test itself from a payload text.
std::string MakeImage(uint8_t kind, std::string const &payload)
{
    // compressBound gives the largest size the stream can need. compress2 then sets room to the
    // size actually used, and the string is cut down to it.
    uLongf room = compressBound(payload.size());
    std::string out(5 + room, '\0');
    compress2(reinterpret_cast<Bytef *>(&out[5]), &room, reinterpret_cast<Bytef const *>(payload.data()),
              payload.size(), 9);
    out.resize(5 + room);
    // Byte 0 is the kind (1 for XML, 2 for the binary table), bytes 1 to 4 hold the size before
    // compression, low byte first, and the zlib stream starts at byte 5. A 4-byte payload gives 04
    // 00 00 00.
    out[0] = char(kind);
    for (int i = 0; i < 4; ++i)
        out[1 + i] = char(uint8_t(payload.size() >> (8 * i)));
    return out;
}

// A temporary work path, HOME and data folders for one test; the
// environment and the kernel's work path are restored afterwards.
class SessionFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs in parallel apart, and whatever an earlier
        // run left under the same name is removed first.
        root = fs::temp_directory_path() / ("vantile_session_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::create_directories(root / "home");
        // Must be read before the next line replaces it, since TearDown restores the kernel's path
        // from here.
        oldWorkPath = Kernel::GetInstance()->GetWorkPath();
        Kernel::GetInstance()->SetWorkPath(String((root / "work").c_str()));
        for (char const *name : {"HOME", "APPDATA", "XDG_DATA_HOME"}) {
            char const *value = getenv(name);
            // The flag tells a variable that was not set from one set to an empty text; TearDown
            // unsets the first and restores the second.
            savedEnvironment[name] = value != nullptr ? std::make_pair(true, std::string(value))
                                                      : std::make_pair(false, std::string());
        }
        setenv("HOME", (root / "home").c_str(), 1);
        // With these two unset, the older layouts resolve under HOME, which is the folder
        // LegacyRoot names.
        unsetenv("APPDATA");
        unsetenv("XDG_DATA_HOME");
        session.SetSavesFolder(String((root / "work" / "Saves").c_str()));
        Log::SetWarningCallback([](int, char const *text) { warnings.push_back(text); });
        warnings.clear();
    }

    void TearDown() override
    {
        // Removed first, so that nothing logged during the rest of the cleanup lands in the list.
        Log::SetWarningCallback(nullptr);
        Kernel::GetInstance()->SetWorkPath(oldWorkPath);
        for (auto const &[name, saved] : savedEnvironment) {
            if (saved.first)
                setenv(name.c_str(), saved.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root);
    }

    fs::path SavePath(char const *name) const
    {
        return root / "work" / "Saves" / (std::string(name) + ".qms");
    }
    fs::path LegacyRoot() const { return root / "home" / ".local" / "share" / "Quillmere"; }

    // Static so that the warning callback, a lambda without captures, can reach it. It therefore
    // outlives each test and is cleared in SetUp.
    static inline std::vector<std::string> warnings;
    fs::path root;
    String oldWorkPath;
    std::map<std::string, std::pair<bool, std::string>> savedEnvironment;
    // Built with the fixture, before SetUp changes the environment and the work path, so the tests
    // need the session to look these up when it is used.
    ClientGameSession session;
};

} // namespace

TEST_F(SessionFiles, SavedEnvironmentLoadsBackFromTheSavesFolder)
{
    Table variables;
    variables.Add(String("score"), Number(42));
    // Markup characters and quotes must come back unchanged.
    variables.Add(String("text"), Str("<b>&\"quoted\"</b>"));
    ASSERT_TRUE(session.SaveLocalEnvironment(variables, String("Slot1")));
    ASSERT_TRUE(fs::exists(SavePath("Slot1")));
    // The save goes through a ".tmp" file beside the target, and none may remain after a success.
    EXPECT_FALSE(fs::exists(SavePath("Slot1").string() + ".tmp"));
    EXPECT_EQ(2, ReadAll(SavePath("Slot1"))[0]);

    ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("Slot1")));
    Table &loaded = session.GetLoadedVariables();
    ASSERT_EQ(2u, loaded.GetCount());
    EXPECT_EQ(42.0f, loaded.Get(String("score"))->GetNumberValue());
    EXPECT_EQ(String("<b>&\"quoted\"</b>"), *loaded.Get(String("text"))->GetStringValue());
}

TEST_F(SessionFiles, SavingVariablesByPatternKeepsTheOthersInTheFile)
{
    Table stored;
    stored.Add(String("coins"), Number(3));
    stored.Add(String("levelA"), Number(1));
    stored.Add(String("levelB"), Number(1));
    ASSERT_TRUE(session.SaveLocalEnvironment(stored, String("S")));

    Table changed;
    changed.Add(String("coins"), Number(99)); // not matched: must not reach the file
    changed.Add(String("levelB"), Number(2));
    changed.Add(String("levelC"), Number(3));
    ASSERT_TRUE(session.SaveLocalEnvironmentVariables(changed, String("S"), String("level*")));

    ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("S")));
    Table &loaded = session.GetLoadedVariables();
    // Three stored variables and the new levelC. levelA matches the pattern but is absent from the
    // changed table, and it keeps its stored value: a save by pattern adds or updates and does not
    // delete.
    ASSERT_EQ(4u, loaded.GetCount());
    EXPECT_EQ(3.0f, loaded.Get(String("coins"))->GetNumberValue());
    EXPECT_EQ(1.0f, loaded.Get(String("levelA"))->GetNumberValue());
    EXPECT_EQ(2.0f, loaded.Get(String("levelB"))->GetNumberValue());
    EXPECT_EQ(3.0f, loaded.Get(String("levelC"))->GetNumberValue());

    // Without a file, only the matching variables are written; a save of
    // one variable always writes the count.
    Table none;
    ASSERT_TRUE(session.SaveLocalEnvironmentVariables(none, String("Fresh"), String("x")));
    std::string image = ReadAll(SavePath("Fresh"));
    ASSERT_GE(image.size(), 5u);
    // Kind 2 and an unpacked size of 4, which is the variable count alone. The explicit length is
    // needed because the text contains NUL bytes. Unlike SaveLocalEnvironment with an empty table,
    // this leaves a file.
    EXPECT_EQ(std::string("\x02\x04\x00\x00\x00", 5), image.substr(0, 5));
}

// A save of matching variables either writes every one of them beside
// what the file held, or says it failed: with one allocation refused at
// each point in turn, a success must be found whole on reading back.
TEST_F(SessionFiles, SavingVariablesWithoutMemoryFailsOrWritesThemAll)
{
    Table stored;
    stored.Add(String("coins"), Number(3));
    // "lv1" comes first in the table's order (shorter names first). The
    // long name and text take their storage from the heap, not the pool
    // of short strings.
    std::string const longName = "lv" + std::string(300, 'n'), longText(400, 't');
    Table changed;
    changed.Add(String("lv1"), Number(1));
    changed.Add(String(longName.c_str()), Str(longText.c_str()));
    uint32_t saved = 0, failed = 0;
    for (uint32_t after = 0; after < 64; ++after) {
        SCOPED_TRACE(after);
        // Puts the file back to "coins" alone in each round, so variables saved in an earlier
        // round cannot hide a loss in this one.
        ASSERT_TRUE(session.SaveLocalEnvironment(stored, String("M")));
        Memory::FailAllocations(1, after);
        bool const ok = session.SaveLocalEnvironmentVariables(changed, String("M"), String("lv*"));
        // Switched off before the load, so a refusal not used up by the save cannot hit the check
        // itself.
        Memory::FailAllocations(0);
        ok ? ++saved : ++failed;
        // The file must load after a failed save too, and "coins" must still be 3; only a reported
        // success has to show all three variables.
        ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("M")))
            << (warnings.empty() ? "" : warnings.back());
        Table &loaded = session.GetLoadedVariables();
        EXPECT_EQ(3.0f, loaded.Get(String("coins"))->GetNumberValue());
        if (ok) {
            ASSERT_EQ(3u, loaded.GetCount());
            EXPECT_EQ(1.0f, loaded.Get(String("lv1"))->GetNumberValue());
            AIVariable const *text = loaded.Get(String(longName.c_str()));
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(String(longText.c_str()), *text->GetStringValue());
        }
    }
    // Both outcomes must occur. Without a failure no refusal reached the save, and without a
    // success the 64 rounds ended before the save's last allocation.
    EXPECT_GT(saved, 0u);
    EXPECT_GT(failed, 0u);
}

TEST_F(SessionFiles, EmptyEnvironmentDeletesTheFile)
{
    Table variables;
    variables.Add(String("a"), Number(1));
    ASSERT_TRUE(session.SaveLocalEnvironment(variables, String("E")));
    ASSERT_TRUE(fs::exists(SavePath("E")));
    // An empty table counts as a successful save although it removes the file.
    ASSERT_TRUE(session.SaveLocalEnvironment(Table(), String("E")));
    EXPECT_FALSE(fs::exists(SavePath("E")));
}

TEST_F(SessionFiles, AFailedWriteLeavesThePreviousSaveWhole)
{
    Table first;
    first.Add(String("a"), Number(1));
    ASSERT_TRUE(session.SaveLocalEnvironment(first, String("Keep")));
    std::string before = ReadAll(SavePath("Keep"));

    // The temporary file cannot be created (a folder stands in its place),
    // as if the disk failed in the middle of the save.
    fs::create_directories(SavePath("Keep").string() + ".tmp");
    Table second;
    second.Add(String("a"), Number(2));
    EXPECT_FALSE(session.SaveLocalEnvironment(second, String("Keep")));
    // The old bytes survive because the target is not touched until the temporary file has been
    // written.
    EXPECT_EQ(before, ReadAll(SavePath("Keep")));
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(std::string::npos, warnings.back().find("Failed to write local player environment"));

    // A damaged file is not replaced by a partial save of some variables.
    std::string damaged("\x02\x10\x00\x00\x00garbage", 12);
    WriteAll(SavePath("Broken"), damaged);
    EXPECT_FALSE(session.SaveLocalEnvironmentVariables(second, String("Broken"), String("a")));
    EXPECT_EQ(damaged, ReadAll(SavePath("Broken")));
}

TEST_F(SessionFiles, NamesThatLeaveTheSavesFolderAreRefused)
{
    // From the saves folder "../victim" leads to this file, and it is a valid image with a count
    // of 0. A load that followed the name would succeed, so the refusal below can only come from
    // the name.
    WriteAll(root / "work" / "victim.qms", MakeImage(2, std::string("\0\0\0\0", 4)));
    WriteAll(root / "work" / "victim.png", "picture");
    Table variables;
    variables.Add(String("a"), Number(1));
    // "a/b" would stay inside the folder and is refused all the same, and a backslash counts as a
    // separator on every platform.
    for (char const *name : {"../victim", "../../etc/x", "a/b", "..\\victim", ""}) {
        warnings.clear();
        EXPECT_FALSE(session.SaveLocalEnvironment(variables, String(name))) << name;
        EXPECT_FALSE(session.LoadLocalEnvironmentFile(String(name))) << name;
        EXPECT_FALSE(session.DeletePlayerEnvironment(String(name))) << name;
        EXPECT_FALSE(warnings.empty()) << name;
    }
    Buffer data;
    data.AddData(3, "abc");
    EXPECT_FALSE(session.SavePlayerFile(String("../victim.png"), data));
    EXPECT_TRUE(fs::exists(root / "work" / "victim.qms"));
    EXPECT_EQ("picture", ReadAll(root / "work" / "victim.png"));

    // A plain name is accepted and used with its own extension; ".qms" is not added as it is for
    // environments.
    EXPECT_TRUE(session.SavePlayerFile(String("shot.png"), data));
    EXPECT_EQ("abc", ReadAll(root / "work" / "Saves" / "shot.png"));
}

TEST_F(SessionFiles, DeleteRemovesTheLocalFile)
{
    Table variables;
    variables.Add(String("a"), Number(1));
    ASSERT_TRUE(session.SaveLocalEnvironment(variables, String("D")));
    EXPECT_TRUE(session.DeletePlayerEnvironment(String("D")));
    EXPECT_FALSE(fs::exists(SavePath("D")));
    // Nothing is left to delete, and that is reported as a failure.
    EXPECT_FALSE(session.DeletePlayerEnvironment(String("D")));
}

TEST_F(SessionFiles, XMLFileFromAnOlderPlayerLoads)
{
    // Type 1 is a number. The second variable has no type, so it loads as nil and its text 7 is
    // dropped, but it still counts as a variable.
    WriteAll(SavePath("Old"), MakeImage(1, "<VE i=\"1\" n=\"Old\"><V t=\"1\" n=\"score\">12</V>"
                                           "<V n=\"untyped\">7</V></VE>"));
    ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("Old")));
    Table &loaded = session.GetLoadedVariables();
    ASSERT_EQ(2u, loaded.GetCount());
    EXPECT_EQ(12.0f, loaded.Get(String("score"))->GetNumberValue());
    EXPECT_TRUE(loaded.Get(String("untyped"))->IsNil());

    // Also when the environment element sits under a document root.
    WriteAll(
        SavePath("Wrapped"),
        MakeImage(
            1, "<R><Environnement userId=\"1\"><Var type=\"STRING\" name=\"s\">x</Var></Environnement></R>"));
    // This image also uses the long spellings, Environnement, Var, type and name, where the first
    // one used VE, V, t and n.
    ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("Wrapped")));
    EXPECT_EQ(String("x"), *session.GetLoadedVariables().Get(String("s"))->GetStringValue());
}

TEST_F(SessionFiles, SearchOrderPrefersTheSavesFolderThenOlderLayouts)
{
    // The folders the older layouts used, for a game key and a pack cache
    // name; each candidate holds a file whose one variable says where it is.
    String key = session.GetGameKeyText();
    String pack = session.GetPackCacheName();
    fs::path legacy = LegacyRoot();
    // From newest to oldest, and the order matters: the loops below use the index as the expected
    // value. The last two differ only in the extra "0" folder.
    std::vector<fs::path> candidates = {
        SavePath("Env"),
        root / "work" / ".saves" / key.GetBuffer() / "Env.qms",
        legacy / ".saves" / key.GetBuffer() / "Env.qms",
        legacy / ".save" / (std::string(pack.GetBuffer()) + "0") / "Env.qms",
        legacy / ".save" / (std::string(pack.GetBuffer()) + "0") / "0" / "Env.qms",
    };
    Array<String> paths;
    session.GetEnvironmentSearchPaths(String("Env"), paths);
    // The session may offer further paths, but these five must come first and in this order.
    ASSERT_GE(paths.GetCount(), candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
        EXPECT_EQ(fs::path(paths[uint32_t(i)].GetBuffer()).lexically_normal(),
                  candidates[i].lexically_normal())
            << i;

    for (size_t i = 0; i < candidates.size(); ++i) {
        std::string payload = "<VE><V t=\"1\" n=\"from\">" + std::to_string(i) + "</V></VE>";
        WriteAll(candidates[i], MakeImage(1, payload));
    }
    // All five files exist at the start and each holds its own index. Every round loads the best
    // one left and then deletes it, so round 2 must find "2" once files 0 and 1 are gone.
    for (size_t i = 0; i < candidates.size(); ++i) {
        ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("Env"))) << i;
        EXPECT_EQ(float(i), session.GetLoadedVariables().Get(String("from"))->GetNumberValue()) << i;
        fs::remove(candidates[i]);
    }
    warnings.clear();
    EXPECT_FALSE(session.LoadLocalEnvironmentFile(String("Env")));
    // One warning for the whole search, not one for each path tried.
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("Failed to load local player environment"));

    // APPDATA, when set, names the older layouts' folder.
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    WriteAll(root / "appdata" / "Quillmere" / ".saves" / key.GetBuffer() / "Env.qms",
             MakeImage(1, "<VE><V t=\"2\" n=\"from\">appdata</V></VE>"));
    ASSERT_TRUE(session.LoadLocalEnvironmentFile(String("Env")));
    EXPECT_EQ(String("appdata"), *session.GetLoadedVariables().Get(String("from"))->GetStringValue());
}

TEST_F(SessionFiles, CorruptFilesFailWithTheirPath)
{
    // Each case breaks a different stage of reading: the 5-byte header, the zlib stream, the
    // variable count (5 promised, none present), a length inside an entry (255 promised, one byte
    // left) and the XML, where V is closed by VE. The fourth also shows the layout of an entry:
    // name length with its NUL, name, type byte, value.
    struct Case
    {
        char const *what;
        std::string bytes;
    } cases[] = {
        {"short", std::string("\x02\x01", 2)},
        {"not zlib", std::string("\x02\x04\x00\x00\x00nope", 9)},
        {"payload shorter than its count", MakeImage(2, std::string("\x05\x00\x00\x00", 4))},
        {"string past the end",
         MakeImage(2, std::string("\x01\x00\x00\x00\x02\x00\x00\x00s\x00\x02\xff\x00\x00\x00x", 16))},
        {"broken XML", MakeImage(1, "<VE><V t=\"1\" n=\"a\">1</VE>")},
    };
    for (auto const &c : cases) {
        // Replaces the file of the case before, so all cases share one path.
        WriteAll(SavePath("Bad"), c.bytes);
        warnings.clear();
        EXPECT_FALSE(session.LoadLocalEnvironmentFile(String("Bad"))) << c.what;
        ASSERT_FALSE(warnings.empty()) << c.what;
        // The warning has to name the file, since a load tries several folders and the bare
        // environment name would not tell which copy is damaged.
        EXPECT_NE(std::string::npos, warnings.back().find("Bad.qms")) << c.what << ": " << warnings.back();
    }
}
