#include "files/File.h"

#include "FileTestSupport.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace Tovarin::EngineCore;
using namespace FileTestSupport;

namespace {

// Opens a name given by its full path, without a work path, so that the disk
// is searched for it once; gives the path found, or nothing.
bool Opens(std::string const &path, std::string &found)
{
    Kernel::GetInstance()->SetWorkPath(String());
    File file;
    bool const opened = file.OpenForLoad(path.c_str(), true);
    if (opened)
        found = file.GetFilePath().GetBuffer();
    return opened;
}

// The folders of a path, counted from its text: "/tmp/x_1" holds two.
uint64_t ComponentsOf(std::string const &path)
{
    uint64_t count = 0;
    bool inName = false;
    for (char c : path) {
        if (c != '/' && !inName)
            ++count;
        inName = c != '/';
    }
    return count;
}

// A name asked for under folders `depth` deep costs the same few looks at
// the disk at any depth, whether it is missing from a folder that is there,
// lies under two folders that are missing, or is there in another letter
// case. Every look is counted: whether a path is there, whether it is a
// file, and whether a folder is as it was listed. Before, the path was
// walked from the root, one look a folder.
TEST(FileDiskProbes, LooksDoNotGrowWithTheDepth)
{
    TempFolder folder;
    uint64_t const temp = ComponentsOf(folder.Path());
    struct Case
    {
        char const *sTail;
        char const *sFoundTail;
        // Looks at the disk: the whole path as a file, then the prefixes
        // from the end until one is there, each component below it that
        // was not looked at yet, the stamp of each folder whose listing is
        // searched for another case, and the file found.
        uint64_t iLooks;
    };
    Case const cases[] = {
        // The path, its folder (there), the name (missing), the folder's
        // stamp (no other case listed).
        {"missing.bin", nullptr, 4},
        // The path, gone2 and gone1 (missing), the folder (there); gone1 is
        // not looked at again, and the folder's stamp: no other case of it
        // is listed.
        {"gone1/gone2/missing.bin", nullptr, 5},
        // The path, sub (missing), the folder, its stamp: Sub from the
        // listing; then Sub/file.bin (missing), Sub's stamp: File.bin from
        // the listing, and it is a file.
        {"sub/file.bin", "Sub/File.bin", 7},
        // There as written: the first look finds it.
        {"Sub/File.bin", "Sub/File.bin", 1},
    };
    for (uint32_t depth : {2u, 12u}) {
        std::string deep = "base";
        for (uint32_t level = 1; level <= depth; ++level)
            deep += "/d" + std::to_string(level);
        folder.Put(deep + "/Sub/File.bin", "x");
        for (Case const &c : cases) {
            SCOPED_TRACE(std::to_string(depth) + " " + c.sTail);
            std::string found;
            uint64_t const before = File::GetDiskProbeCount();
            bool const there = Opens(folder / (deep + "/" + c.sTail), found);
            uint64_t const looks = File::GetDiskProbeCount() - before;
            EXPECT_EQ(there, c.sFoundTail != nullptr);
            if (c.sFoundTail != nullptr) {
                EXPECT_EQ(found, folder / (deep + "/" + c.sFoundTail));
            }
            EXPECT_EQ(looks, c.iLooks) << "a walk from the root looks " << temp + 1 + depth << " times more";
        }
    }
}

// Of a path whose folders are missing or differ in case at any level, what
// is found is what a walk from the root finds: the path as written when it
// is a file, else, folder by folder, the written name wherever it is there
// and the listed name in another case elsewhere.
TEST(FileDiskProbes, FindsWhatAWalkFromTheRootFinds)
{
    TempFolder folder;
    folder.Put("Top/Mid/Low/File.bin", "x");
    folder.Put("Top/mid2/file.bin", "y");
    struct Case
    {
        char const *sAsked;
        char const *sFound;
    };
    Case const cases[] = {
        {"top/mid/low/file.bin", "Top/Mid/Low/File.bin"},
        {"TOP/Mid/LOW/File.bin", "Top/Mid/Low/File.bin"},
        {"Top/MID2/FILE.BIN", "Top/mid2/file.bin"},
        {"Top//Mid/./Low/File.bin", "Top//Mid/./Low/File.bin"},
        {"top//mid/./low/file.bin", "Top/Mid/./Low/File.bin"},
        {"Top/Mid/Low", nullptr},
        {"Top/Mid/Low/", nullptr},
        {"Top/Mid/Low/File.bin/more", nullptr},
        {"Top/Gone/Low/File.bin", nullptr},
        {"Top/Mid/../mid2/file.bin", "Top/Mid/../mid2/file.bin"},
        {"top/mid/../mid2/file.bin", "Top/Mid/../mid2/file.bin"},
        {"Top/Gone/../mid2/file.bin", nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sAsked);
        std::string found;
        bool const there = Opens(folder / c.sAsked, found);
        EXPECT_EQ(there, c.sFound != nullptr);
        if (c.sFound != nullptr) {
            EXPECT_EQ(found, folder / c.sFound);
        }
    }
    // The scratch folder's own path in another case: its first folder (from
    // the root's listing), and its last one (from its parent's listing, the
    // first folder itself when the path holds two).
    std::string const path = folder.Path();
    size_t const firstEnd = path.find('/', 1);
    size_t const lastStart = path.rfind('/') + 1;
    ASSERT_TRUE(firstEnd != std::string::npos && lastStart > firstEnd);
    auto upper = [](std::string text) {
        for (char &c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    for (std::string const &asked : {upper(path.substr(0, firstEnd)) + path.substr(firstEnd),
                                     path.substr(0, lastStart) + upper(path.substr(lastStart))}) {
        SCOPED_TRACE(asked);
        std::string found;
        EXPECT_TRUE(Opens(asked + "/Top/Mid/Low/File.bin", found));
        EXPECT_EQ(found, folder / "Top/Mid/Low/File.bin");
    }
}

} // namespace
