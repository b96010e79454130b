#pragma once

// Helpers of the file manager tests: a fixture that gives the kernel a file
// manager and a work path in a scratch folder, and a frame loop that runs
// Update until a condition holds (or a generous bound is reached, so that a
// hang fails the test instead of blocking it).

#include "FileTestSupport.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace FileManagerTestSupport {

using Tovarin::EngineCore::File;
using Tovarin::EngineCore::FileManager;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

constexpr auto kPatience = std::chrono::seconds(60);

// Runs frames until `done` holds; false when the bound ran out.
inline bool RunFramesUntil(FileManager &fileManager, std::function<bool()> const &done)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        fileManager.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Pseudo-random bytes that differ from file to file.
inline std::string MakeContents(uint32_t size, uint32_t seed)
{
    std::string text(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        text[i] = char(state >> 24);
    }
    return text;
}

inline std::string ToString(File const &file)
{
    File &mutableFile = const_cast<File &>(file);
    return std::string(reinterpret_cast<char const *>(mutableFile.GetData()), file.GetLength());
}

class FileManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Kernel::GetInstance()->CreateFileManager());
        pFileManager = Kernel::GetInstance()->GetFileManager();
        sWorkPath = oFolder.Path() + "/";
        Kernel::GetInstance()->SetWorkPath(sWorkPath.c_str());
    }

    void TearDown() override
    {
        Kernel::GetInstance()->DestroyFileManager();
        Kernel::GetInstance()->SetWorkPath("");
    }

    FileManager &Manager() { return *pFileManager; }

    // Frames run until no name of the list is being preloaded.
    bool Settle(std::vector<std::string> const &names)
    {
        return RunFramesUntil(Manager(), [&] {
            if (Manager().GetPendingPreloadFileCount() != 0)
                return false;
            for (std::string const &name : names) {
                if (Manager().IsFilePreloading(name.c_str()))
                    return false;
            }
            return true;
        });
    }

    FileTestSupport::TempFolder oFolder;
    std::string sWorkPath;
    FileManager *pFileManager = nullptr;
};

} // namespace FileManagerTestSupport
