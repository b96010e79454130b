/*
 * Runs the FileUtils calls for names, folders, copies, searches, sizes, checksums, saves and
 * times, mostly against a real folder tree, along with the _FSIZE and _FREAD helpers. Tests that
 * need files use the FileUtilsTree fixture: SetUp makes a fresh folder, Write and MakeFolder fill
 * it, and At and Path turn relative names into absolute ones. Read, IsFolder and Exists then look
 * at the outcome through plain C and POSIX calls, so the check does not rest on the code under
 * test. Search results pass through ToVector, and also through Sorted where a test leaves the
 * order open.
 */
#include "foundation/FileUtils.h"
#include "foundation/Buffer.h"
#include "foundation/Crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::FileUtils;
using Tovarin::EngineCore::String;
using FileTime = FileUtils::FileTime;

namespace {

// Standard strings let a whole list be compared at once and printed by gtest when it differs.
std::vector<std::string> ToVector(Array<String> const &names)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        result.push_back(names[i].GetBuffer());
    return result;
}

// Works on its own copy, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary folder tree, removed with everything in it after the test.
class FileUtilsTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X letters, so this has to be a writable array,
        // and sRoot can be taken only after the call.
        char path[] = "/tmp/vantile_fileutils_XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        sRoot = path;
    }
    // rm removes a link itself and not what it points to, so links made by the tests do not lead
    // it out of the tree.
    void TearDown() override { std::system(("rm -rf '" + sRoot + "'").c_str()); }

    std::string At(std::string const &relative) const { return sRoot + "/" + relative; }
    String Path(std::string const &relative) const { return String(At(relative).c_str()); }

    // Makes the file or replaces its content. The folder must be there already, and a failed
    // ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    void Write(std::string const &relative, std::string const &bytes) const
    {
        FILE *file = fopen(At(relative).c_str(), "wb");
        ASSERT_NE(file, nullptr) << relative;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    // A file that cannot be opened gives "<missing>", which keeps it apart from an empty file.
    std::string Read(std::string const &relative) const
    {
        std::string bytes;
        FILE *file = fopen(At(relative).c_str(), "rb");
        if (file == nullptr)
            return "<missing>";
        // Must be an int: in a char, the byte 0xFF could not be told from EOF.
        int c;
        while ((c = fgetc(file)) != EOF)
            bytes += char(c);
        fclose(file);
        return bytes;
    }
    // Makes one level and reports no failure, so callers make the parents first.
    void MakeFolder(std::string const &relative) const { mkdir(At(relative).c_str(), 0777); }
    bool IsFolder(std::string const &relative) const
    {
        struct stat info;
        return stat(At(relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    // lstat does not follow links, so a link to nothing still counts as present. With stat, a link
    // left behind could pass for a removed one.
    bool Exists(std::string const &relative) const
    {
        struct stat info;
        return lstat(At(relative).c_str(), &info) == 0;
    }

    // Absolute path of this test's folder, with no slash at the end, as At puts one in.
    std::string sRoot;
};

TEST(FileUtilsNames, ConvertToValidFileName)
{
    struct Case
    {
        char const *sInput;
        char const *sExpected;
    };
    Case const cases[] = {
        {"", ""},
        {"a/", "a"},
        {"%41%", "A%"},
        {"a%00b", "a%00b"},
        {"%zzq", "%zzq"},
        {"file:///home/me/My%20Game/", "/home/me/My Game"},
        {"file://data/x.kpx", "data/x.kpx"},
        {"Games\\My Game\\", "Games/My Game"},
        {"%2541", "%41"},
        {"/", "/"},
        {"a$b", "a$b"},
    };
    for (Case const &c : cases) {
        // Both calls change the String in place, so each gets a fresh one; the file form and the
        // folder form must agree on every row.
        String path(c.sInput);
        FileUtils::ConvertToValidFileName(path);
        EXPECT_STREQ(path.GetBuffer(), c.sExpected) << c.sInput;
        String folder(c.sInput);
        FileUtils::ConvertToValidDirectoryName(folder);
        EXPECT_STREQ(folder.GetBuffer(), c.sExpected) << c.sInput;
    }
}

TEST(FileUtilsNames, IsValidFileNameAcceptsLettersDigitsAndUnderscore)
{
    // An empty name passes, since it holds no wrong character.
    EXPECT_TRUE(FileUtils::IsValidFileName(String("")));
    EXPECT_TRUE(FileUtils::IsValidFileName(String("Save_01")));
    EXPECT_FALSE(FileUtils::IsValidFileName(String("a-b")));
    EXPECT_FALSE(FileUtils::IsValidFileName(String("a.b")));
    EXPECT_FALSE(FileUtils::IsValidFileName(String("a b")));
    // 0xE9 is a letter in Latin-1, yet it must not count as one here.
    EXPECT_FALSE(FileUtils::IsValidFileName(String("\xe9t\xe9")));
}

TEST(FileUtilsNames, EmptyPathsFailAtOnce)
{
    String empty;
    uint32_t size = 0;
    FileTime time;
    Array<String> names;
    EXPECT_FALSE(FileUtils::FileExists(empty));
    EXPECT_FALSE(FileUtils::DirectoryExists(empty));
    EXPECT_FALSE(FileUtils::CreateDirectoryA(empty));
    EXPECT_FALSE(FileUtils::DeleteDirectory(empty, true));
    EXPECT_FALSE(FileUtils::DeleteFileA(empty));
    // The target is a usable path, so the empty source alone has to make the copy fail.
    EXPECT_FALSE(FileUtils::CopyFileA(empty, String("/tmp/x"), false));
    EXPECT_FALSE(FileUtils::CopyDirectoryContent(empty, String("/tmp"), false));
    EXPECT_FALSE(FileUtils::GetFileSize(empty, size));
    EXPECT_FALSE(FileUtils::GetFileLastWriteTime(empty, time));
    EXPECT_FALSE(FileUtils::FindFiles(empty, names));
    EXPECT_FALSE(FileUtils::FindDirectories(empty, names));
    // Neither failed search may leave anything in the array.
    EXPECT_TRUE(names.IsEmpty());
}

TEST_F(FileUtilsTree, CreatesDeepDirectoriesAndFailsWhereAFileIsInTheWay)
{
    EXPECT_TRUE(FileUtils::CreateDirectoryA(Path("a/b/c/d")));
    EXPECT_TRUE(IsFolder("a/b/c/d"));
    // A folder that is already there counts as success, so callers need not ask first.
    EXPECT_TRUE(FileUtils::CreateDirectoryA(Path("a/b/c/d")));
    // The slash at the end must not be taken as one more, empty folder name.
    EXPECT_TRUE(FileUtils::CreateDirectoryA(0, Path("a/b/e/")));
    EXPECT_TRUE(IsFolder("a/b/e"));

    Write("file", "x");
    EXPECT_FALSE(FileUtils::CreateDirectoryA(Path("file/sub")));
    // A name of 5000 letters is longer than common file systems take (255 bytes on Linux), so the
    // failure comes from the system and has to be passed on.
    EXPECT_FALSE(FileUtils::CreateDirectoryA(String(std::string(5000, 'x').c_str())));
}

TEST_F(FileUtilsTree, DeletesTreesOnlyWhenRecursive)
{
    MakeFolder("top");
    MakeFolder("top/sub");
    Write("top/sub/deep.bin", "123");
    Write("top/file.txt", "abc");
    MakeFolder("outside");
    Write("outside/kept", "k");
    // This link leads out of the tree: a delete that followed it would take outside/kept along.
    ASSERT_EQ(symlink(At("outside").c_str(), At("top/link").c_str()), 0);

    // The refusal must come before anything is lost. Removing the files first and failing on the
    // folder afterwards would also return false, but top/file.txt would be gone.
    EXPECT_FALSE(FileUtils::DeleteDirectory(Path("top"), false));
    EXPECT_EQ(Read("top/file.txt"), "abc");
    EXPECT_TRUE(IsFolder("top/sub"));

    EXPECT_TRUE(FileUtils::DeleteDirectory(Path("top"), true));
    EXPECT_FALSE(Exists("top"));
    // A link inside the tree goes, the folder it pointed to stays whole.
    EXPECT_EQ(Read("outside/kept"), "k");

    MakeFolder("empty");
    EXPECT_TRUE(FileUtils::DeleteDirectory(2, Path("empty"), false));
    // Deleting what is not there is a failure, even with recursion.
    EXPECT_FALSE(FileUtils::DeleteDirectory(Path("missing"), true));
}

TEST_F(FileUtilsTree, CopiesAFolderContent)
{
    MakeFolder("from");
    MakeFolder("from/sub");
    MakeFolder("from/sub/deeper");
    Write("from/a.txt", "A");
    Write("from/sub/b.txt", "B");
    Write("from/sub/deeper/c.txt", "C");
    MakeFolder("to");
    Write("to/a.txt", "old");

    // With the last argument true, a file that exists in the target is skipped and the call still
    // succeeds, so "old" stays while the new subfolders are filled. CopyFileA differs: it returns
    // false in that case.
    EXPECT_TRUE(FileUtils::CopyDirectoryContent(Path("from"), Path("to"), true));
    EXPECT_EQ(Read("to/a.txt"), "old");
    EXPECT_EQ(Read("to/sub/b.txt"), "B");
    EXPECT_EQ(Read("to/sub/deeper/c.txt"), "C");

    EXPECT_TRUE(FileUtils::CopyDirectoryContent(Path("from"), Path("to"), false));
    EXPECT_EQ(Read("to/a.txt"), "A");
    EXPECT_EQ(Read("from/a.txt"), "A");

    // A folder copied onto itself counts as success.
    EXPECT_TRUE(FileUtils::CopyDirectoryContent(Path("from"), Path("from"), false));
    // The target folder has to exist beforehand; only folders below it are made by the copy.
    EXPECT_FALSE(FileUtils::CopyDirectoryContent(Path("from"), Path("missing"), false));
    EXPECT_FALSE(FileUtils::CopyDirectoryContent(Path("missing"), Path("to"), false));
    EXPECT_FALSE(FileUtils::CopyDirectoryContent(Path("from"), String(), false));
}

TEST_F(FileUtilsTree, CopiesAndDeletesSingleFiles)
{
    Write("a", "first");
    Write("b", "second");
    // Here the last argument forbids replacing, so the call fails and b keeps its text; with a
    // target that does not exist, as with c below, the same flag changes nothing.
    EXPECT_FALSE(FileUtils::CopyFileA(Path("a"), Path("b"), true));
    EXPECT_EQ(Read("b"), "second");
    EXPECT_TRUE(FileUtils::CopyFileA(Path("a"), Path("b"), false));
    EXPECT_EQ(Read("b"), "first");
    EXPECT_TRUE(FileUtils::CopyFileA(Path("a"), Path("c"), true));
    EXPECT_EQ(Read("c"), "first");
    EXPECT_FALSE(FileUtils::CopyFileA(Path("missing"), Path("d"), false));

    EXPECT_TRUE(FileUtils::FileExists(Path("c")));
    EXPECT_TRUE(FileUtils::DeleteFileA(Path("c")));
    EXPECT_FALSE(FileUtils::FileExists(Path("c")));
    EXPECT_FALSE(FileUtils::DeleteFileA(Path("c")));
    MakeFolder("folder");
    // The file call must refuse a folder, even an empty one that could be removed.
    EXPECT_FALSE(FileUtils::DeleteFileA(1, Path("folder")));
    EXPECT_TRUE(IsFolder("folder"));
}

TEST_F(FileUtilsTree, ExistenceTestsSeeFilesAndFolders)
{
    Write("file", "x");
    MakeFolder("folder");
    EXPECT_TRUE(FileUtils::FileExists(Path("file")));
    // Both calls ask only whether the path is there: a folder passes FileExists and a file passes
    // DirectoryExists. Neither can be used to tell the two apart.
    EXPECT_TRUE(FileUtils::FileExists(Path("folder")));
    EXPECT_TRUE(FileUtils::DirectoryExists(Path("folder")));
    EXPECT_TRUE(FileUtils::DirectoryExists(Path("file")));
    EXPECT_TRUE(FileUtils::DirectoryExists(0, Path("folder")));
    EXPECT_FALSE(FileUtils::DirectoryExists(Path("nothing")));
}

TEST_F(FileUtilsTree, FindsFilesByPattern)
{
    Write("one.png", "1");
    Write("Two.PNG", "2");
    Write("three.txt", "3");
    MakeFolder("dir.png");
    MakeFolder("sub");
    Write("sub/four.png", "4");
    MakeFolder("sub/inner");
    Write("sub/inner/five.png", "5");

    Array<String> names;
    EXPECT_TRUE(FileUtils::FindFiles(Path("*.png"), names));
    // The pattern is matched without regard to case, so Two.PNG is found. The folder dir.png is
    // left out although its name matches, and four.png because FindFiles stays in one folder.
    EXPECT_EQ(ToVector(names), (std::vector<std::string>{"one.png", "Two.PNG"}));
    EXPECT_TRUE(FileUtils::FindFiles(Path("*.*"), names));
    // The array was not emptied: the two names from before and the three files matched by "*.*"
    // make 5.
    EXPECT_EQ(names.GetCount(), 5u);

    Array<String> none;
    // Only a folder matches "dir.*", so FindFiles has nothing to add and returns false, just as
    // for a folder that is missing.
    EXPECT_FALSE(FileUtils::FindFiles(Path("dir.*"), none));
    EXPECT_FALSE(FileUtils::FindFiles(Path("*.jpg"), none));
    EXPECT_FALSE(FileUtils::FindFiles(Path("missing/*"), none));
    EXPECT_TRUE(none.IsEmpty());

    Array<String> folders;
    // This path ends in a slash with no pattern after it, which lists every subfolder.
    EXPECT_TRUE(FileUtils::FindDirectories(Path(""), folders));
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"dir.png", "sub"}));
    Array<String> inner;
    EXPECT_TRUE(FileUtils::FindDirectories(Path("sub/*"), inner));
    EXPECT_EQ(ToVector(inner), (std::vector<std::string>{"inner"}));
    // The last part is not used as a pattern here, or "inner" would be found inside sub; the
    // folder itself holds no subfolder, so the result is false.
    EXPECT_FALSE(FileUtils::FindDirectories(Path("sub/inner"), inner));

    Array<String> flat;
    // Unlike FindFiles, this gives whole paths, and without recursion it lists a matching folder
    // such as dir.png along with the files.
    EXPECT_TRUE(FileUtils::FindFilesInDirectory(0, String(sRoot.c_str()), String("*.png"), false, flat));
    EXPECT_EQ(Sorted(ToVector(flat)), Sorted({At("dir.png"), At("one.png"), At("Two.PNG")}));

    // Recursion enters only the folders whose names match the pattern.
    Array<String> all;
    // With recursion a matching folder is entered and not listed itself, so inner shows up only
    // through five.png.
    EXPECT_TRUE(FileUtils::FindFilesInDirectory(1, Path("sub"), String("*"), true, all));
    EXPECT_EQ(Sorted(ToVector(all)), Sorted({At("sub/four.png"), At("sub/inner/five.png")}));
    Array<String> pngs;
    // "inner" does not match "*.png", so the walk never gets to five.png, although that name would
    // match.
    EXPECT_TRUE(FileUtils::FindFilesInDirectory(1, Path("sub"), String("*.png"), true, pngs));
    EXPECT_EQ(ToVector(pngs), (std::vector<std::string>{At("sub/four.png")}));

    EXPECT_FALSE(FileUtils::FindFilesInDirectory(1, Path("missing"), String("*"), true, pngs));
}

// Names come without regard to case, and names equal but for case in byte
// order; names that agree in their first eight letters are told apart by
// the rest. Links count as what they point to: a link to a file is a file,
// a link to a folder or to nothing is not; other kinds of entry are files.
// Found names go after those the array held.
TEST_F(FileUtilsTree, FindFilesOrdersNamesAndJudgesEntriesByWhatTheyAre)
{
    for (char const *name : {"b", "a.txt", "A", "a", "ABCDEFGHIJ2", "abcdefghij1", "abcdefgh", "Abcdefgh_",
                             "_x", "Zeta", "~", "ab", "aB"})
        Write(name, "x");
    MakeFolder("folder");
    // A relative link target is looked up from the folder that holds the link, so no root is
    // needed in it.
    ASSERT_EQ(symlink("b", At("link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("folder", At("link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink("missing", At("link-to-nothing").c_str()), 0);
    // A pipe has to be judged by its type and not by opening it, since opening one for reading
    // waits for a writer.
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);

    Array<String> names;
    // Would come between "b" and "link-to-file" if the whole array were sorted; it must stay
    // first, as only the new names are put in order.
    names.Add(String("kept"));
    ASSERT_TRUE(FileUtils::FindFiles(Path("*"), names));
    // '_' lies between the upper-case and the lower-case letters, '~' after
    // both: "_x" first shows that upper case counts as lower case.
    EXPECT_EQ(ToVector(names), (std::vector<std::string>{
                                   "kept", "_x", "A", "a", "a.txt", "aB", "ab", "abcdefgh", "Abcdefgh_",
                                   "abcdefghij1", "ABCDEFGHIJ2", "b", "link-to-file", "pipe", "Zeta", "~"}));
}

// A folder of many names, more than the search's first room, in the order
// of an independent case-folded sort.
TEST_F(FileUtilsTree, FindFilesOrdersAFolderOfManyNames)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        // 7919 and 1000 share no factor, so the 300 numbers are all different: i = 0 gives
        // Item0.dat, i = 1 gives item919.dat. Every third name has a capital, and a plain byte
        // sort would put all of those first.
        std::string name = (i % 3 == 0 ? "Item" : "item") + std::to_string((i * 7919) % 1000) + ".dat";
        Write(name, "");
        expected.push_back(name);
    }
    Write("other.txt", "");
    auto folded = [](std::string text) {
        for (char &c : text)
            c = char(tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::sort(expected.begin(), expected.end(), [&](std::string const &a, std::string const &b) {
        return folded(a) != folded(b) ? folded(a) < folded(b) : a < b;
    });
    Array<String> names;
    // The pattern is in capitals and the names are not, so this also needs a match without regard
    // to case; other.txt must stay out.
    ASSERT_TRUE(FileUtils::FindFiles(Path("*.DAT"), names));
    EXPECT_EQ(ToVector(names), expected);
}

// Links to folders are listed or skipped, never entered, so a link that
// points back up the tree cannot make a walk endless.
TEST_F(FileUtilsTree, WalksDoNotFollowLinksToFolders)
{
    MakeFolder("tree");
    Write("tree/file", "f");
    ASSERT_EQ(symlink("..", At("tree/up").c_str()), 0);
    ASSERT_EQ(symlink("file", At("tree/alias").c_str()), 0);

    Array<String> paths;
    EXPECT_TRUE(FileUtils::FindFilesInDirectory(0, Path("tree"), String("*"), true, paths));
    // Both links are listed by their own paths, and nothing from below tree/up appears.
    EXPECT_EQ(Sorted(ToVector(paths)), Sorted({At("tree/alias"), At("tree/file"), At("tree/up")}));

    MakeFolder("copy");
    EXPECT_TRUE(FileUtils::CopyDirectoryContent(Path("tree"), Path("copy"), false));
    EXPECT_EQ(Read("copy/file"), "f");
    // The link to a file can be read in the copy with the content of its target, while the link to
    // a folder is left out.
    EXPECT_EQ(Read("copy/alias"), "f");
    EXPECT_FALSE(Exists("copy/up"));

    uint32_t size = 0;
    EXPECT_TRUE(FileUtils::GetDirectorySize(0, Path("tree"), size));
    // Only the one byte of tree/file counts. Adding alias by its target would give 2, and entering
    // up would count the tree again.
    EXPECT_EQ(size, 1u);
}

TEST_F(FileUtilsTree, SizesOfFilesAndFolders)
{
    Write("a", std::string(1000, 'a'));
    MakeFolder("d");
    Write("d/b", std::string(200, 'b'));
    MakeFolder("d/e");
    Write("d/e/c", std::string(30, 'c'));

    uint32_t size = 0;
    EXPECT_TRUE(FileUtils::GetFileSize(Path("a"), size));
    EXPECT_EQ(size, 1000u);
    EXPECT_FALSE(FileUtils::GetFileSize(Path("missing"), size));
    // A folder has no file size: the call fails rather than giving the size of its directory
    // entry.
    EXPECT_FALSE(FileUtils::GetFileSize(Path("d"), size));

    EXPECT_TRUE(FileUtils::GetDirectorySize(2, Path("d"), size));
    // The sum covers all levels below d, 200 + 30 bytes; the 1000 bytes of a lie outside it.
    EXPECT_EQ(size, 230u);
    EXPECT_FALSE(FileUtils::GetDirectorySize(2, Path("missing"), size));

    uint32_t kib = 0;
    EXPECT_TRUE(FileUtils::GetDirectoryFreeSpace(Path(""), &kib));
    EXPECT_GT(kib, 0u);
    EXPECT_FALSE(FileUtils::GetDirectoryFreeSpace(Path("missing"), &kib));
    // Without a place for the result the call returns false and does not write through the null
    // pointer.
    EXPECT_FALSE(FileUtils::GetDirectoryFreeSpace(Path(""), nullptr));
}

// Free space is told in KiB kept to 32 bits: past 4 TiB it stays at the
// largest figure.
TEST(FileUtilsNames, FreeSpaceIsCountedInKiBKeptTo32Bits)
{
    // A started KiB is not counted, so 1023 bytes give 0. 4 TiB less 1024 bytes is 4294967295 KiB,
    // the last figure that fits; 4 TiB is one more and has to stay there. Cut to 32 bits instead,
    // 4 TiB + 5 GiB would wrap round to 5242880 and look like a small disk.
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    constexpr uint64_t kTiB = uint64_t(1) << 40;
    struct Case
    {
        uint64_t iBytes;
        uint32_t iKiB;
    } const cases[] = {
        {0, 0},
        {1023, 0},
        {1024, 1},
        {5 * kGiB, 5242880},
        {4 * kTiB - 1024, 4294967295u},
        {4 * kTiB, 4294967295u},
        {4 * kTiB + 5 * kGiB + 1023, 4294967295u},
        {9 * kTiB + 3072, 4294967295u},
        {UINT64_MAX, 4294967295u},
    };
    for (Case const &c : cases)
        EXPECT_EQ(FileUtils::FreeSpaceKiB(c.iBytes), c.iKiB) << c.iBytes;
}

TEST_F(FileUtilsTree, FileCrc32CoversEveryByte)
{
    Write("check", "123456789");
    Write("empty", "");
    std::string large(700000, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 1000 shifts the pattern as it goes, so a
    // part read twice or out of order does not look like the right one.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 1000);
    Write("large", large);
    MakeFolder("folder");

    uint32_t crc = 0;
    EXPECT_TRUE(FileUtils::ComputeFileCrc32(Path("check"), crc));
    // This is the usual CRC-32 check value for the text "123456789".
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_TRUE(FileUtils::ComputeFileCrc32(Path("empty"), crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_TRUE(FileUtils::ComputeFileCrc32(Path("large"), crc));
    // Init goes before the direct call, so this does not lean on ComputeFileCrc32 having set
    // anything up.
    Crc32::Init();
    EXPECT_EQ(crc, Crc32::Compute(uint32_t(large.size()), large.data(), 0));

    // A marker value: the failed calls below must leave the result as it was.
    crc = 1234;
    EXPECT_FALSE(FileUtils::ComputeFileCrc32(Path("missing"), crc));
    EXPECT_FALSE(FileUtils::ComputeFileCrc32(Path("folder"), crc));
    EXPECT_FALSE(FileUtils::ComputeFileCrc32(String(), crc));
    EXPECT_EQ(crc, 1234u);
}

TEST_F(FileUtilsTree, SavesAndLoadsWholeBuffers)
{
    Buffer out;
    out.AddData(5, "saved");
    EXPECT_TRUE(FileUtils::SaveFileBuffer(2, Path("save.bin"), out));
    EXPECT_EQ(Read("save.bin"), "saved");
    // No ".tmp" file may stay beside the target, neither after a save that worked nor after the
    // failed one below.
    EXPECT_FALSE(Exists("save.bin.tmp"));

    // A save that cannot be written leaves the old file as it was.
    EXPECT_FALSE(FileUtils::SaveFileBuffer(2, Path("missing/save.bin"), out));
    MakeFolder("blocked.bin");
    // A folder already has the target's name, so the save must fail and leave it in place.
    EXPECT_FALSE(FileUtils::SaveFileBuffer(2, Path("blocked.bin"), out));
    EXPECT_TRUE(IsFolder("blocked.bin"));
    EXPECT_FALSE(Exists("blocked.bin.tmp"));

    Buffer in;
    EXPECT_TRUE(FileUtils::LoadFileBuffer(2, Path("save.bin"), in));
    // The data is compared by its size, as raw bytes bring no closing zero with them.
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(in.GetData()), in.GetDataSize()), "saved");
    EXPECT_FALSE(FileUtils::LoadFileBuffer(2, Path("missing.bin"), in));
}

TEST_F(FileUtilsTree, WritabilityIsAskedWithoutTouchingTheFile)
{
    Write("file", "contents");
    EXPECT_TRUE(FileUtils::FileWritable(0, Path("file")));
    // A file that does not exist yet counts as writable when its folder is there, and asking must
    // not create it.
    EXPECT_TRUE(FileUtils::FileWritable(2, Path("new")));
    EXPECT_FALSE(Exists("new"));
    // The same file passes with 0 as the first argument, so it is the value 3 that is refused
    // here.
    EXPECT_FALSE(FileUtils::FileWritable(3, Path("file")));
    EXPECT_FALSE(FileUtils::FileWritable(0, Path("missing/new")));
    MakeFolder("folder");
    EXPECT_FALSE(FileUtils::FileWritable(0, Path("folder")));
    EXPECT_EQ(Read("file"), "contents");
}

TEST_F(FileUtilsTree, FileTimesAreLocalTime)
{
    Write("file", "x");
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March, while FileTime holds the plain
    // year and a month from 1. With tm_isdst at -1, mktime works out summer time itself. As mktime
    // reads local time, the same hour must come back in any time zone.
    struct tm local = {};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 15;
    local.tm_min = 9;
    local.tm_sec = 26;
    local.tm_isdst = -1;
    time_t when = mktime(&local);
    // The first entry is the access time, the second the write time. They differ only in the
    // fraction, 250 and 500 ms, so a mix-up of the two shows in iMillisecond.
    struct timespec times[2] = {{when, 250000000}, {when, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, At("file").c_str(), times, 0), 0);

    FileTime write;
    ASSERT_TRUE(FileUtils::GetFileLastWriteTime(Path("file"), write));
    EXPECT_EQ(write.iYear, 2021);
    EXPECT_EQ(write.iMonth, 3);
    EXPECT_EQ(write.iDay, 14);
    EXPECT_EQ(write.iDayOfWeek, 0); // a Sunday
    EXPECT_EQ(write.iHour, 15);
    EXPECT_EQ(write.iMinute, 9);
    EXPECT_EQ(write.iSecond, 26);
    EXPECT_EQ(write.iMillisecond, 500);

    FileTime access;
    ASSERT_TRUE(FileUtils::GetFileLastAccessTime(Path("file"), access));
    EXPECT_EQ(access.iMillisecond, 250);

    // Created just now: within a minute of the current time.
    FileTime creation;
    // utimensat sets only access and write times, so this one cannot be fixed beforehand and is
    // held to a range.
    ASSERT_TRUE(FileUtils::GetFileCreationTime(Path("file"), creation));
    EXPECT_LE(std::abs(FileUtils::DeltaFileTimeFromNow(creation)), 60);

    EXPECT_FALSE(FileUtils::GetFileCreationTime(Path("missing"), creation));
}

// The day of the week is taken as given and not worked out from the date. It stands before the
// milliseconds, so a caller who wants those has to pass it too.
FileTime MakeTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                  uint16_t second, uint16_t dayOfWeek = 0, uint16_t millisecond = 0)
{
    FileTime t;
    t.iYear = year;
    t.iMonth = month;
    t.iDay = day;
    t.iHour = hour;
    t.iMinute = minute;
    t.iSecond = second;
    t.iDayOfWeek = dayOfWeek;
    t.iMillisecond = millisecond;
    return t;
}

TEST(FileUtilsTimes, CompareIgnoresTheDayOfWeek)
{
    EXPECT_EQ(
        FileUtils::CompareFileTime(MakeTime(2020, 5, 1, 10, 0, 0, 1), MakeTime(2020, 5, 1, 10, 0, 0, 4)), 0);
    EXPECT_EQ(FileUtils::CompareFileTime(MakeTime(2019, 12, 31, 23, 59, 59), MakeTime(2020, 1, 1, 0, 0, 0)),
              -1);
    // The last 1 is a single millisecond, which is enough to decide when all else is equal.
    EXPECT_EQ(FileUtils::CompareFileTime(MakeTime(2020, 1, 1, 0, 0, 0, 0, 1), MakeTime(2020, 1, 1, 0, 0, 0)),
              1);
}

TEST(FileUtilsTimes, CompareWithAToleranceField)
{
    // Only the seconds get room. The other fields have to start at zero, or the hour test at the
    // end would not hold.
    FileTime tolerance;
    tolerance.iSecond = 2;
    // The limit itself is inside: 1 and 3 are 2 apart and count as equal, while 1 and 4 are 3
    // apart and give -1.
    EXPECT_EQ(
        FileUtils::CompareFileTime(MakeTime(2020, 1, 1, 10, 0, 1), MakeTime(2020, 1, 1, 10, 0, 3), tolerance),
        0);
    EXPECT_EQ(
        FileUtils::CompareFileTime(MakeTime(2020, 1, 1, 10, 0, 1), MakeTime(2020, 1, 1, 10, 0, 4), tolerance),
        -1);
    EXPECT_EQ(
        FileUtils::CompareFileTime(MakeTime(2020, 1, 1, 10, 0, 4), MakeTime(2020, 1, 1, 10, 0, 1), tolerance),
        1);
    // The first field outside its tolerance decides.
    EXPECT_EQ(FileUtils::CompareFileTime(MakeTime(2020, 1, 1, 11, 0, 0), MakeTime(2020, 1, 1, 10, 0, 59),
                                         tolerance),
              1);
}

TEST(FileUtilsTimes, DeltaInSeconds)
{
    struct Case
    {
        FileTime a, b;
        int iSeconds;
    };
    // The result is a minus b. In the second row a is earlier by an hour, a minute and a second:
    // 3600 + 60 + 1 = 3661, with a minus sign. From 28 February to 1 March there are two days in
    // 2020, a leap year, and one in 2021.
    Case const cases[] = {
        {MakeTime(2020, 1, 1, 10, 0, 30), MakeTime(2020, 1, 1, 10, 0, 0), 30},
        {MakeTime(2020, 1, 1, 10, 0, 0), MakeTime(2020, 1, 1, 11, 1, 1), -3661},
        {MakeTime(2021, 1, 1, 0, 0, 0), MakeTime(2020, 1, 1, 0, 0, 0), 365 * 86400},
        {MakeTime(2020, 1, 1, 0, 0, 0), MakeTime(2019, 12, 31, 23, 0, 0), 3600},
        {MakeTime(2020, 3, 1, 0, 0, 0), MakeTime(2020, 2, 28, 0, 0, 0), 2 * 86400},
        {MakeTime(2021, 3, 1, 0, 0, 0), MakeTime(2021, 2, 28, 0, 0, 0), 86400},
    };
    for (Case const &c : cases)
        EXPECT_EQ(FileUtils::DeltaFileTime(c.a, c.b), c.iSeconds);
}

TEST(FileUtilsTimes, GetTimeOfDayCountsFromTheSystemStart)
{
    timeval a, b;
    EXPECT_EQ(FileUtils::GetTimeOfDay(&a), 0);
    usleep(20000);
    EXPECT_EQ(FileUtils::GetTimeOfDay(&b), 0);
    EXPECT_LT(a.tv_usec, 1000000);
    EXPECT_EQ(a.tv_usec % 1000, 0);
    // The microseconds may run backwards across a full second: from 1 s 990000 to 2 s 10000 is
    // 1000000 - 980000 = 20000. The seconds are widened to 64 bits before the multiplication so it
    // cannot overflow.
    int64_t elapsed = (int64_t(b.tv_sec) - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec);
    // The times come in whole milliseconds, so the 20 ms sleep may measure up to 1 ms short; the
    // wide upper limit allows for a busy machine.
    EXPECT_GE(elapsed, 19000);
    EXPECT_LT(elapsed, 5000000);
}

TEST(FileUtilsPersistentPool, SettingsAreKeptAndTheStateStaysIdle)
{
    // The setters return true whatever they get here: overlong texts of 40 and 2000 letters as
    // well as a null title.
    EXPECT_TRUE(FileUtils::SetPersistentPoolProductID(std::string(40, 'p').c_str()));
    EXPECT_TRUE(FileUtils::SetPersistentPoolUserID(7));
    EXPECT_TRUE(FileUtils::SetPersistentPoolProductName("Vornak"));
    EXPECT_TRUE(FileUtils::SetPersistentPoolProductParentalLevel(3));
    EXPECT_TRUE(FileUtils::SetPersistentPoolNuiSkeletonTrackingID(9));
    EXPECT_TRUE(FileUtils::SetPersistentPoolSavedataTitle(nullptr));
    EXPECT_TRUE(FileUtils::SetPersistentPoolSavedataDetails(std::string(2000, 'd').c_str()));
    EXPECT_TRUE(FileUtils::SetPersistentPoolFailIfExists(true));
    // Setting values starts nothing: there is no running manager, no pending work, and the last
    // result and missing space are 0.
    EXPECT_FALSE(FileUtils::IsPersistentPoolManagerRunning());
    EXPECT_FALSE(FileUtils::IsPersistentPoolBusy());
    EXPECT_EQ(FileUtils::GetPersistentPoolLastOperationResult(), 0);
    EXPECT_EQ(FileUtils::GetPersistentPoolLastOperationMissingSpace(), 0u);
    EXPECT_TRUE(FileUtils::ClearPersistentPoolLastOperationResult());
    FileUtils::ClosePersistentPoolDevice();
}

TEST_F(FileUtilsTree, CFileSizeAndPositionedRead)
{
    Write("f", "0123456789");
    FILE *file = fopen(At("f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Moved off the start so that the next two checks show _FSIZE giving the full 10 bytes and
    // putting the position back to 3.
    fseek(file, 3, SEEK_SET);
    EXPECT_EQ(_FSIZE(file), 10u);
    EXPECT_EQ(ftell(file), 3);
    char bytes[8] = {};
    // The last argument is the offset from the start of the file: two items of 2 bytes from offset
    // 5 are "5678".
    EXPECT_EQ(_FREAD(bytes, 2, 2, file, 5), 2u);
    EXPECT_EQ(std::string(bytes, 4), "5678");
    // From offset 4 only 6 bytes are left, which holds one whole item of 4, so the count is 1 and
    // not 2.
    EXPECT_EQ(_FREAD(bytes, 4, 2, file, 4), 1u);
    fclose(file);
    // A null file has size 0 and must not be touched.
    EXPECT_EQ(_FSIZE(nullptr), 0u);
}

} // namespace
