/*
 * Checks that a save gathers its values in memory and reaches the target path only at Close or in
 * the destructor, by way of a temporary file beside it. When a value is lost or the final write
 * fails, the file already at the path must be left as it was. Results are read back as raw bytes,
 * and in some tests through the same File object, which can be opened again after Close.
 */
#include "files/File.h"

#include "FileTestSupport.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Tovarin::EngineCore;
using namespace FileTestSupport;

namespace {

TEST(FileSave, OldFileStaysUntilCloseThenIsReplacedWhole)
{
    TempFolder folder;
    std::string const path = folder.Put("save.bin", "old contents");
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 1024));
    EXPECT_TRUE(file.IsOpen());
    file << String("new") << 5u;
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 0u);
    // Eleven bytes: a 4-byte length of 3, the letters without a terminator, and the 4-byte 5. The
    // explicit 11 is needed because the literal holds zero bytes.
    EXPECT_EQ(ReadAll(path), std::string("\x03\0\0\0new\x05\0\0\0", 11));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // And it loads back.
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    String text;
    unsigned int number = 0;
    file >> text >> number;
    EXPECT_EQ(text, "new");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(file.GetFileSize(), 11u);
    EXPECT_EQ(file.GetFilePath(), path.c_str());
}

TEST(FileSave, PathInAMissingFolderIsRefusedAndNothingIsWritten)
{
    TempFolder folder;
    std::string const path = folder / "missing/save.bin";
    File file;
    EXPECT_FALSE(file.OpenForSave(path.c_str(), true));
    // A refused open still lets values be written; they gather in memory, 4 bytes here, and Close
    // leaves no file at the path.
    file << 1u;
    EXPECT_EQ(file.GetLength(), 4u);
    file.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(file.OpenForSave("", true));
    EXPECT_FALSE(file.OpenForSave(nullptr, true));
}

// The write at Close fails (here the temporary file's name is taken by a
// folder): Close says so, logs the file's name, and the old file is kept.
TEST(FileSave, FailedWriteAtCloseKeepsTheOldFile)
{
    TempFolder folder;
    std::string const path = folder.Put("save.bin", "old contents");
    std::filesystem::create_directory(path + ".tmp");
    WarningRecorder warnings;
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    file << 1u;
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(ReadAll(path), "old contents");
    ASSERT_EQ(warnings.Lines().size(), 1u);
    EXPECT_EQ(warnings.Lines()[0], "Could not write file '" + path + "'");
}

// A value lost for lack of memory makes the whole save fail.
TEST(FileSave, LostWriteMakesCloseFail)
{
    TempFolder folder;
    std::string const path = folder.Put("save.bin", "old contents");
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    Memory::FailAllocations(1);
    file << 1u;
    Memory::FailAllocations(0);
    file << 2u;
    // The lost value still moves the offset by 4, so the second one ends at 8 and the loss has to
    // be noticed through HasError.
    EXPECT_EQ(file.GetOffset(), 8u);
    EXPECT_TRUE(file.HasError());
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(ReadAll(path), "old contents");

    // The next save starts clean.
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    EXPECT_FALSE(file.HasError());
    file << 3u;
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(path), std::string("\x03\0\0\0", 4));
}

TEST(FileSave, DestructorWritesAnOpenSave)
{
    TempFolder folder;
    std::string const path = folder / "save.txt";
    {
        // The inner scope destroys the File without a Close. In text mode the string has no length
        // in front and the number is written as digits.
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), false));
        file << String("text ") << 12;
    }
    EXPECT_EQ(ReadAll(path), "text 12");
}

TEST(FileSave, ManySmallWritesKeepEveryByte)
{
    TempFolder folder;
    std::string const path = folder / "big.bin";
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    for (unsigned int i = 0; i < 100000; ++i)
        file << i;
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    EXPECT_EQ(file.GetLength(), 400000u);
    unsigned int value = 0;
    // Values are 4 bytes each and equal to their index, so offset 311108 holds 77777.
    file.Goto(4 * 77777) >> value;
    EXPECT_EQ(value, 77777u);
}

} // namespace
