#include "files/File.h"

#include "FileTestSupport.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace FileTestSupport;

namespace {

constexpr int64_t kOneHour = int64_t(3600) * 1000000000;

// Names asked for by full path, without a work path, so that each missing
// name is one look at its folder; listings are reused as soon as the clock
// has moved past a folder's last change.
class FileFolderListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Kernel::GetInstance()->SetWorkPath(String());
        File::SetFolderListingSettleTime(0, 0);
    }
    void TearDown() override
    {
        File::SetFolderListingSettleTime(File::kFolderSettleTime, File::kFineFolderSettleTime);
    }

    std::string Under(std::string const &name) const { return oFolder / name; }

    bool Opens(std::string const &name, std::string *foundAs = nullptr) const
    {
        File file;
        bool const opened = file.OpenForLoad(Under(name).c_str(), true);
        if (opened && foundAs != nullptr)
            *foundAs = file.GetFilePath().GetBuffer();
        return opened;
    }

    // Waits (a few milliseconds at most) for the clock that stamps folders
    // to pass the folder's last change, so that a change made from now on
    // stamps it with another time.
    void SettleFolder(std::string const &name) const
    {
        struct stat info;
        ASSERT_EQ(stat(Under(name).c_str(), &info), 0);
        int64_t const changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        for (int attempt = 0; attempt < 10000; ++attempt) {
            timespec now;
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (int64_t(now.tv_sec) * 1000000000 + now.tv_nsec > changed)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the clock did not pass the folder's last change";
    }

    TempFolder oFolder;
};

// A name missing from a folder of m entries costs one read of the folder the
// first time and none after, while the folder stays as it was; a folder that
// changed within the settle time is read for every name. Which settle time
// holds depends on the folder's times: a file system that keeps them finer
// than 10 ms (as those of temporary folders do) stamps them off that grid,
// and the second, shorter, time holds.
TEST_F(FileFolderListing, MissesReadAnUnchangedFolderOnce)
{
    struct Case
    {
        char const *sFolder;
        uint32_t iEntries;
        uint32_t iMisses;
        int64_t iSettleTime;
        int64_t iFineSettleTime;
        uint32_t iExpectedReads;
    };
    Case const cases[] = {
        {"hundred", 100, 50, 0, 0, 1},
        {"thousand", 1000, 400, 0, 0, 1},
        // Made less than an hour ago: never trusted, one read per miss.
        {"recent", 100, 50, kOneHour, kOneHour, 50},
        // Fine times: only the second time counts.
        {"fine", 100, 50, kOneHour, 0, 1},
        {"fineRecent", 100, 50, 0, kOneHour, 50},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sFolder);
        std::filesystem::create_directories(Under(c.sFolder));
        for (uint32_t i = 0; i < c.iEntries; ++i)
            oFolder.Put(std::string(c.sFolder) + "/Entry" + std::to_string(i) + ".bin", "x");
        SettleFolder(c.sFolder);
        struct stat info;
        ASSERT_EQ(stat(Under(c.sFolder).c_str(), &info), 0);
        if (c.iSettleTime != c.iFineSettleTime && info.st_ctim.tv_nsec % 10000000 == 0) {
            std::printf("%s: the folder's time lies on the 10 ms grid, as coarse ones do: not run\n",
                        c.sFolder);
            continue;
        }
        File::SetFolderListingSettleTime(c.iSettleTime, c.iFineSettleTime);
        uint32_t const before = File::GetFolderListingReadCount();
        for (uint32_t i = 0; i < c.iMisses; ++i)
            EXPECT_FALSE(Opens(std::string(c.sFolder) + "/Missing" + std::to_string(i) + ".tga"));
        EXPECT_EQ(File::GetFolderListingReadCount() - before, c.iExpectedReads);
        // The reused listing still finds what the folder holds, in any case.
        std::string found;
        EXPECT_TRUE(Opens(std::string(c.sFolder) + "/ENTRY7.BIN", &found));
        EXPECT_EQ(found, Under(std::string(c.sFolder) + "/Entry7.bin"));
        File::SetFolderListingSettleTime(0, 0);
    }
}

// Names missing under a work path that has no folder of their kind, as a
// game's textures missing from the disk are: each name is tried at three
// paths, the path and then its two shorter tails under the work path
// (work/Resources/Textures/name, work/Textures/name, work/name). Once the
// work folder is listed, the three paths cost one look at the disk, the
// work folder's stamp: 100 looks for 100 names and 200 for 200, and no
// read of the folder. Searched afresh, each name took 10 looks: the path
// as a file and its prefixes from the end until one is there (4, 3 and 2
// for the three paths), and the last name as written, besides the stamps
// for the other letter case that went uncounted: 1,000 and 2,000.
TEST_F(FileFolderListing, MissingNamesCostOneLookOnceTheirFolderIsListed)
{
    oFolder.Put("work/Other.bin", "o");
    SettleFolder("work");
    Kernel::GetInstance()->SetWorkPath(String((Under("work") + "/").c_str()));
    auto opens = [this](std::string const &name, std::string *foundAs = nullptr) {
        return Opens("work/Resources/Textures/" + name, foundAs);
    };
    // The first miss lists the work folder.
    EXPECT_FALSE(opens("First.dds"));
    for (uint32_t n : {100u, 200u}) {
        SCOPED_TRACE(n);
        uint64_t const looks = File::GetDiskProbeCount();
        uint32_t const reads = File::GetFolderListingReadCount();
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_FALSE(opens("Missing" + std::to_string(n) + "_" + std::to_string(i) + ".dds"));
        EXPECT_EQ(File::GetDiskProbeCount() - looks, n);
        EXPECT_EQ(File::GetFolderListingReadCount() - reads, 0u);
    }
    // What is put there later is found, in any letter case, at each path.
    oFolder.Put("work/Resources/Textures/Made.dds", "m");
    oFolder.Put("work/Textures/Tail.dds", "t");
    oFolder.Put("work/Last.dds", "l");
    struct Case
    {
        char const *sAsked;
        char const *sFound;
    };
    Case const cases[] = {
        {"MADE.DDS", "work/Resources/Textures/Made.dds"},
        {"tail.dds", "work/Textures/Tail.dds"},
        {"LAST.dds", "work/Last.dds"},
        {"Missing100_0.dds", nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sAsked);
        std::string found;
        EXPECT_EQ(opens(c.sAsked, &found), c.sFound != nullptr);
        if (c.sFound != nullptr) {
            EXPECT_EQ(found, Under(c.sFound));
        }
    }
    Kernel::GetInstance()->SetWorkPath(String());
}

// Within one SingleLookPerFolder, names missing from folders whose listings
// are kept cost one look at each folder's stamp for the first four folders
// looked at; any further folder is looked at for every name. Six folders,
// a name missing from each, twice round: 6 looks, then 2 (the fifth and
// the sixth folder).
TEST_F(FileFolderListing, OneScopeLooksAtItsFirstFourFoldersOnce)
{
    auto const folder = [](int f) { return "f" + std::to_string(f); };
    for (int f = 0; f < 6; ++f) {
        oFolder.Put(folder(f) + "/Other.bin", "o");
        SettleFolder(folder(f));
        EXPECT_FALSE(Opens(folder(f) + "/first.bin"));
    }
    File::SingleLookPerFolder const scope;
    for (uint64_t expected : {6u, 2u}) {
        SCOPED_TRACE(expected);
        uint64_t const looks = File::GetDiskProbeCount();
        for (int f = 0; f < 6; ++f)
            EXPECT_FALSE(Opens(folder(f) + "/r" + std::to_string(expected) + ".bin"));
        EXPECT_EQ(File::GetDiskProbeCount() - looks, expected);
    }
}

// A base is found absent when the kept listing of its folder holds no name
// that begins with its last component, in any letter case; a scope keeps
// the last two such bases, and its opens skip the disk only for paths that
// go on past one of them without another slash.
TEST_F(FileFolderListing, ABaseFoundAbsentSparesOnlyTheNamesThatGoOnPastIt)
{
    oFolder.Put("top/Other.bin", "o");
    oFolder.Put("top/B.x/Inner.bin", "i");
    SettleFolder("top");
    EXPECT_FALSE(Opens("top/first.bin"));
    struct Case
    {
        char const *base;
        bool none;
    };
    for (Case const &c : {Case{"top/a.", true}, Case{"top/x", true}, Case{"top/oTHER.", false},
                          Case{"top/b", false}, Case{"top/.", false}, Case{"top/", false}}) {
        SCOPED_TRACE(c.base);
        File::SingleLookPerFolder const scope;
        EXPECT_EQ(File::SingleLookPerFolder::FindsNoneOnDisk(String(Under(c.base).c_str())), c.none);
        EXPECT_TRUE(Opens("top/Other.bin"));
        EXPECT_TRUE(Opens("top/B.x/Inner.bin"));
    }
    // A third base takes the place of the first, a fourth that of the
    // second.
    File::SingleLookPerFolder const scope;
    auto const known = [this, &scope](char const *path) {
        return scope.KnowsAbsent(String(Under(path).c_str()));
    };
    EXPECT_TRUE(File::SingleLookPerFolder::FindsNoneOnDisk(String(Under("top/a.").c_str())));
    EXPECT_TRUE(File::SingleLookPerFolder::FindsNoneOnDisk(String(Under("top/c.").c_str())));
    EXPECT_TRUE(known("top/a.bin") && known("top/c.bin"));
    EXPECT_TRUE(File::SingleLookPerFolder::FindsNoneOnDisk(String(Under("top/d.").c_str())));
    EXPECT_FALSE(known("top/a.bin"));
    EXPECT_TRUE(known("top/c.bin") && known("top/d.bin"));
    EXPECT_TRUE(File::SingleLookPerFolder::FindsNoneOnDisk(String(Under("top/e.").c_str())));
    EXPECT_FALSE(known("top/a.bin") || known("top/c.bin"));
    EXPECT_TRUE(known("top/d.bin") && known("top/e.bin"));
}

// A folder kept as missing that is made later is forgotten at the first
// name asked for under it, and the folder found missing below it is kept
// instead: a name under that one costs one look, its parent's stamp.
TEST_F(FileFolderListing, AMissingFolderMadeLaterGivesWayToTheOneBelowIt)
{
    oFolder.Put("top/Other.bin", "o");
    SettleFolder("top");
    EXPECT_FALSE(Opens("top/Gone/Sub/a.bin"));
    oFolder.Put("top/Gone/Other.bin", "o");
    SettleFolder("top/Gone");
    EXPECT_FALSE(Opens("top/Gone/Sub/b.bin"));
    uint64_t const looks = File::GetDiskProbeCount();
    EXPECT_FALSE(Opens("top/Gone/Sub/c.bin"));
    EXPECT_EQ(File::GetDiskProbeCount() - looks, 1u);
    oFolder.Put("top/Gone/Sub/c.bin", "c");
    std::string found;
    EXPECT_TRUE(Opens("top/GONE/sub/C.BIN", &found));
    EXPECT_EQ(found, Under("top/Gone/Sub/c.bin"));
}

// Names longer than a folder entry can be (255 bytes) are missing, asked
// for in a folder whose listing is kept or under one; the names beside
// them are still found in any case.
TEST_F(FileFolderListing, NamesLongerThanAnEntryAreMissing)
{
    oFolder.Put("long/Short.bin", "s");
    SettleFolder("long");
    EXPECT_FALSE(Opens("long/none.bin"));
    for (size_t length : {255u, 256u, 300u}) {
        SCOPED_TRACE(length);
        std::string const name(length, 'a');
        EXPECT_FALSE(Opens("long/" + name));
        EXPECT_FALSE(Opens("long/" + name + "/Short.bin"));
        EXPECT_TRUE(Opens("long/SHORT.BIN"));
    }
}

// Of the folders kept as missing (32 at most), the least recently used
// makes room: of g0 to g32 found missing in turn, g0 is dropped, and a name
// under it is searched afresh (the path as a file, the folder, the parent,
// the parent's stamp: 4 looks) while a name under any other costs one
// look. Kept again, g0 drops g1, the least recently used; g1 then drops
// g2, and g2 drops g4, g3 having been used since.
TEST_F(FileFolderListing, KeptMissingFoldersDropTheLeastRecentlyUsed)
{
    oFolder.Put("top/Other.bin", "o");
    SettleFolder("top");
    auto looks = [this](int folder, char const *name) {
        uint64_t const before = File::GetDiskProbeCount();
        EXPECT_FALSE(Opens("top/g" + std::to_string(folder) + "/" + name));
        return File::GetDiskProbeCount() - before;
    };
    for (int i = 0; i <= 32; ++i)
        looks(i, "x.bin");
    for (int i = 1; i <= 32; ++i)
        EXPECT_EQ(looks(i, "y.bin"), 1u) << i;
    EXPECT_EQ(looks(0, "y.bin"), 4u);
    EXPECT_EQ(looks(0, "z.bin"), 1u);
    EXPECT_EQ(looks(1, "z.bin"), 4u);
    EXPECT_EQ(looks(3, "z.bin"), 1u);
    EXPECT_EQ(looks(2, "z.bin"), 4u);
    EXPECT_EQ(looks(3, "z.bin"), 1u);
    EXPECT_EQ(looks(4, "z.bin"), 4u);
}

// A listing kept from a miss does not hide a file made after it, nor keep
// one removed or renamed after it was found.
TEST_F(FileFolderListing, ChangesAfterAMissAreSeen)
{
    oFolder.Put("dir/Other.bin", "o");
    SettleFolder("dir");
    EXPECT_FALSE(Opens("dir/made.bin"));
    EXPECT_FALSE(Opens("dir/MADE.BIN"));

    oFolder.Put("dir/Made.bin", "m");
    std::string found;
    EXPECT_TRUE(Opens("dir/made.bin", &found));
    EXPECT_EQ(found, Under("dir/Made.bin"));
    EXPECT_TRUE(Opens("dir/MADE.bin", &found));
    EXPECT_EQ(found, Under("dir/Made.bin"));

    SettleFolder("dir");
    EXPECT_TRUE(Opens("dir/made.BIN"));
    std::filesystem::remove(Under("dir/Made.bin"));
    EXPECT_FALSE(Opens("dir/made.bin"));
    EXPECT_FALSE(Opens("dir/Made.bin"));

    SettleFolder("dir");
    EXPECT_TRUE(Opens("dir/other.bin"));
    std::filesystem::rename(Under("dir/Other.bin"), Under("dir/Renamed.bin"));
    EXPECT_FALSE(Opens("dir/other.bin"));
    EXPECT_TRUE(Opens("dir/RENAMED.bin", &found));
    EXPECT_EQ(found, Under("dir/Renamed.bin"));

    // A folder removed and made again under the same name.
    SettleFolder("dir");
    std::filesystem::remove_all(Under("dir"));
    oFolder.Put("dir/Again.bin", "a");
    EXPECT_FALSE(Opens("dir/renamed.bin"));
    EXPECT_TRUE(Opens("dir/again.bin"));
}

// Of names that differ only in letter case, the first listed is found (in
// byte order among equal letters); bytes other than letters must match.
TEST_F(FileFolderListing, NamesDifferingOnlyInCase)
{
    for (char const *name : {"ab.txt", "Ab.txt", "AB.txt", "_x.txt", "[y.txt", "b\xc3\xa9.txt"})
        oFolder.Put(std::string("names/") + name, name);
    SettleFolder("names");
    struct Case
    {
        char const *sAsked;
        char const *sFound;
    };
    Case const cases[] = {
        {"aB.txt", "AB.txt"},
        {"AB.TXT", "AB.txt"},
        {"_X.TXT", "_x.txt"},
        {"[Y.txt", "[y.txt"},
        {"B\xc3\xa9.TXT", "b\xc3\xa9.txt"},
        {"B\xc3\x89.txt", nullptr},
        {"ab.tx", nullptr},
        {"ab.txt.", nullptr},
        {"{y.txt", nullptr},
        {"a.txt", nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sAsked);
        std::string found;
        EXPECT_EQ(Opens(std::string("names/") + c.sAsked, &found), c.sFound != nullptr);
        if (c.sFound != nullptr) {
            EXPECT_EQ(found, Under(std::string("names/") + c.sFound));
        }
    }
}

// Listings of many folders: the least recently used one makes room, and a
// folder whose listing was dropped is read again and found right.
TEST_F(FileFolderListing, ManyFoldersDropTheLeastRecentlyUsed)
{
    for (int i = 0; i < 40; ++i)
        oFolder.Put("f" + std::to_string(i) + "/File.bin", std::to_string(i));
    for (int i = 0; i < 40; ++i)
        SettleFolder("f" + std::to_string(i));
    auto miss = [this](int folder) {
        uint32_t const before = File::GetFolderListingReadCount();
        EXPECT_FALSE(Opens("f" + std::to_string(folder) + "/missing.bin"));
        return File::GetFolderListingReadCount() - before;
    };
    uint32_t reads = 0;
    for (int i = 0; i < 40; ++i)
        reads += miss(i);
    EXPECT_EQ(reads, 40u);
    // f8..f39 are kept; used again from f39 down, the oldest are f39, f38,
    // f37 and so on.
    reads = 0;
    for (int i = 39; i >= 8; --i)
        reads += miss(i);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(miss(0), 1u); // drops f39
    EXPECT_EQ(miss(8), 0u);
    EXPECT_EQ(miss(39), 1u); // drops f38
    EXPECT_EQ(miss(37), 0u);
    EXPECT_EQ(miss(38), 1u); // drops f36, f37 being newer
    EXPECT_EQ(miss(37), 0u);
    EXPECT_EQ(miss(36), 1u);

    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        std::string found;
        EXPECT_TRUE(Opens("f" + std::to_string(i) + "/FILE.BIN", &found));
        EXPECT_EQ(found, Under("f" + std::to_string(i) + "/File.bin"));
    }
}

// Loader threads look names up at once, over more folders than are kept.
TEST_F(FileFolderListing, ThreadsShareTheListings)
{
    for (int i = 0; i < 40; ++i)
        oFolder.Put("t" + std::to_string(i) + "/Name" + std::to_string(i) + ".bin", "x");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &wrong] {
            for (int k = 0; k < 200; ++k) {
                int const i = (k * 7 + t * 13) % 40;
                std::string const folder = "t" + std::to_string(i);
                if (!Opens(folder + "/NAME" + std::to_string(i) + ".BIN") || Opens(folder + "/none.bin"))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

int64_t Nanoseconds(timespec const &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The stamp holds the folder's own times in nanoseconds, and the clock read
// just before them; a file or a missing path is no folder.
TEST(FolderStamp, HoldsTheFolderTimesAndTheClockBeforeThem)
{
    TempFolder folder;
    std::string const file = folder.Put("sub/file.bin", "x");
    timespec before;
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    FileUtils::FolderStamp stamp;
    ASSERT_TRUE(FileUtils::GetFolderStamp(String((folder / "sub").c_str()), stamp));
    timespec after;
    clock_gettime(CLOCK_REALTIME_COARSE, &after);
    struct stat info;
    ASSERT_EQ(stat((folder / "sub").c_str(), &info), 0);
    EXPECT_EQ(stamp.iChanged, Nanoseconds(info.st_ctim));
    EXPECT_EQ(stamp.iModified, Nanoseconds(info.st_mtim));
    EXPECT_EQ(stamp.iInode, uint64_t(info.st_ino));
    EXPECT_GE(stamp.iReadAt, Nanoseconds(before));
    EXPECT_LE(stamp.iReadAt, Nanoseconds(after));

    FileUtils::FolderStamp other;
    EXPECT_FALSE(FileUtils::GetFolderStamp(String(file.c_str()), other));
    EXPECT_FALSE(FileUtils::GetFolderStamp(String((folder / "none").c_str()), other));
}

} // namespace
