/*
 * Drives a file manager from the test thread with a fixed sequence of mixed requests while its
 * file thread serves them, and calls Update once after each request. The streams and the shared
 * write entries belong to the test: a stream is emptied under its lock, and an entry is queued
 * again only once its last write is over. After the last step frames run until both queues are
 * empty, and then the kept size and the lock order count are checked.
 */
#include "FileManagerTestSupport.h"
#include "files/PakFile.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace FileManagerTestSupport;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;

namespace {

using FileManagerStress = FileManagerFixture;

// A thousand random requests against a running file thread: preloads of
// present and missing files, writes by name and through shared entries,
// streamed opens and closes, packs added and closed, and game resets. The run must end
// (no deadlock), keep the lock order, and leave a consistent manager.
TEST_F(FileManagerStress, RandomRequestsFinishWithoutDeadlock)
{
    // The files add up to 426288 bytes, from 512 for f0 to 35012 for f23, so this budget of 65536
    // cannot hold them all and preloads compete for room.
    Manager().SetMaxKeepSize(64 * 1024);
    Manager().SetMaxStreamSize(8 * 1024);
    // The count is static and may already hold violations from earlier tests, so only its growth
    // is judged.
    uint32_t const violationsBefore = FileManager::GetLockOrderViolationCount();
    constexpr uint32_t kNames = 24;
    for (uint32_t i = 0; i < kNames; ++i)
        oFolder.Put("data/f" + std::to_string(i), MakeContents(512 + i * 1500, i));
    oFolder.Put("stream.bin", MakeContents(200 * 1024, 99));
    Tovarin::Kpx::PakWriter writer;
    // Even names alone are packed, with other bytes than on disk, so a name can exist on disk only
    // or in both places.
    for (uint32_t i = 0; i < kNames; i += 2) {
        std::string const contents = MakeContents(700 + i * 900, 50 + i);
        writer.AddEntry("data/f" + std::to_string(i), Tovarin::Kpx::Bytes(contents.begin(), contents.end()));
    }
    std::string const packPath = oFolder / "data.kpx";
    std::string error;
    ASSERT_TRUE(writer.WriteFile(packPath, &error)) << error;

    std::mt19937 random(12345);
    std::vector<std::unique_ptr<File>> streams;
    std::vector<std::unique_ptr<FileManager::FileEntry>> shared;
    for (int i = 0; i < 4; ++i) {
        shared.push_back(std::make_unique<FileManager::FileEntry>());
        shared.back()->sName = (oFolder / ("shared" + std::to_string(i))).c_str();
        shared.back()->oData.AddData(16, "shared entry....");
        // An argument of 1 makes the write append, so the four entries cover both kinds.
        shared.back()->iArgument = uint32_t(i % 2);
    }

    for (int step = 0; step < 1000; ++step) {
        uint32_t const pick = random() % 100;
        // n reaches 27, and f24 to f27 exist nowhere, so about one name in seven is missing.
        uint32_t const n = random() % (kNames + 4);
        std::string const name = "data/f" + std::to_string(n);
        // A pick whose condition fails slides down the chain: with no stream open, 75 to 91 cancel
        // a preload, and 98 without a pack removes a write.
        if (pick < 35) {
            Manager().PreloadFile(name.c_str());
        } else if (pick < 45) {
            File file;
            file.OpenForLoad((sWorkPath + name).c_str(), true);
        } else if (pick < 55) {
            Buffer data;
            data.AddData(uint32_t(name.size()), name.c_str());
            Manager().WriteFile((oFolder / ("written" + std::to_string(n % 5))).c_str(), data);
        } else if (pick < 62) {
            FileManager::FileEntry &entry = *shared[n % shared.size()];
            // The manager works on the entry itself, so it must not be queued again while its last
            // write is pending.
            if (!Manager().IsFileWriting(entry.sName))
                Manager().WriteFile(&entry);
        } else if (pick < 75) {
            auto file = std::make_unique<File>();
            if (file->OpenForLoad((sWorkPath + "stream.bin").c_str(), true, " ", true, nullptr, true))
                streams.push_back(std::move(file));
        } else if (pick < 85 && !streams.empty()) {
            File &file = *streams[n % streams.size()];
            file.LockStream(true);
            file.Empty(false);
            file.LockStream(false);
        } else if (pick < 92 && !streams.empty()) {
            streams.erase(streams.begin() + (n % streams.size()));
        } else if (pick < 94) {
            Manager().RemovePreloadingFile(name.c_str());
        } else if (pick < 96) {
            Manager().RemovePreloadedFile(name.c_str());
        } else if (pick < 97) {
            Manager().Reset();
        } else if (pick < 98) {
            auto *pack = new PakFile;
            if (pack->LoadPakFile(packPath.c_str(), false, nullptr, "", 0, nullptr, n % 2 == 0)) {
                // Switched on before the file thread can see the pack.
                pack->SetUsePakSystem(true);
                Manager().AddPakFile(pack);
            } else {
                delete pack;
            }
        } else if (pick < 99 && Manager().GetPakFileCount() > 0) {
            // A closing pack leaves the list by itself.
            delete Manager().GetPakFileAt(n % Manager().GetPakFileCount());
        } else {
            Manager().RemoveWriteFile((oFolder / ("written" + std::to_string(n % 5))).c_str());
        }
        Manager().Update();
    }

    streams.clear();
    bool const settled = RunFramesUntil(Manager(), [&] {
        if (Manager().GetPendingPreloadFileCount() != 0 || Manager().GetPendingWriteFileCount() != 0)
            return false;
        for (auto const &entry : shared) {
            if (Manager().IsFileWriting(entry->sName))
                return false;
        }
        return true;
    });
    EXPECT_TRUE(settled);
    // If the wait ran out, an entry may still be queued, so each is taken out before its owner
    // frees it.
    for (auto const &entry : shared)
        Manager().RemoveWriteFile(entry->sName);
    EXPECT_LE(Manager().GetKeptSize(), 64u * 1024u);
    EXPECT_EQ(FileManager::GetLockOrderViolationCount(), violationsBefore);
}

} // namespace
