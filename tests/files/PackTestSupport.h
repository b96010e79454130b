/*
 * Provides what tests need around a pack: reproducible input bytes, ways to get a built pack into
 * memory or behind a file manager, and a record of what was logged. Data travels as Bytes;
 * WriteBytes puts it on disk and ToBuffer into the engine's Buffer, matching the two ways a
 * PakFile is loaded. The log callbacks are process-wide, so a capture has to be alive before the
 * calls whose lines it should hold.
 */
#pragma once

// Shared pieces of the pack tests: a temporary folder, captured log lines,
// pseudo-random test data and conversions between std::vector and Buffer.

#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "tests/TempFolder.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace PackTestSupport {

using Tovarin::Kpx::Bytes;

using TestSupport::TempFolder;

// Collects warnings and messages while it lives.
class LogCapture
{
public:
    // The callbacks are plain functions, so they reach the object through Instance(), which is set
    // before they are installed. One capture can be active at a time: a second one would take over
    // the lines, and its end would cut off the first as well.
    LogCapture()
    {
        Instance() = this;
        Tovarin::EngineCore::Log::SetWarningCallback(&LogCapture::OnWarning);
        Tovarin::EngineCore::Log::SetMessageCallback(&LogCapture::OnMessage);
    }
    ~LogCapture()
    {
        Tovarin::EngineCore::Log::SetWarningCallback(nullptr);
        Tovarin::EngineCore::Log::SetMessageCallback(nullptr);
        Instance() = nullptr;
    }
    bool HasWarning(std::string const &part) const { return Contains(aWarnings, part); }
    bool HasMessage(std::string const &part) const { return Contains(aMessages, part); }
    std::vector<std::string> const &GetWarnings() const { return aWarnings; }
    void Clear()
    {
        aWarnings.clear();
        aMessages.clear();
    }

private:
    static LogCapture *&Instance()
    {
        static LogCapture *sInstance = nullptr;
        return sInstance;
    }
    static void OnWarning(int, char const *text)
    {
        if (Instance() != nullptr)
            Instance()->aWarnings.push_back(text);
    }
    static void OnMessage(int, char const *text)
    {
        if (Instance() != nullptr)
            Instance()->aMessages.push_back(text);
    }
    static bool Contains(std::vector<std::string> const &lines, std::string const &part)
    {
        for (std::string const &line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> aWarnings;
    std::vector<std::string> aMessages;
};

// Bytes that compress (repeated words) or do not (noise).
inline Bytes MakeData(size_t size, uint32_t seed, bool compressible)
{
    // The sequence of mt19937 is fixed by the C++ standard and no library distribution is used, so
    // the same size, seed and flag give the same bytes on each platform.
    std::mt19937 random(seed);
    Bytes data(size);
    static char const *const kWords[] = {"mesh ", "texture ", "vertex ", "Vornak ", "kernel ", "\n"};
    for (size_t i = 0; i < size;) {
        if (compressible) {
            char const *word = kWords[random() % 6];
            // The bound on i cuts the last word short: with size 3, "mesh " leaves "mes".
            for (; *word != '\0' && i < size; ++word)
                data[i++] = static_cast<unsigned char>(*word);
        } else {
            data[i++] = static_cast<unsigned char>(random());
        }
    }
    return data;
}

inline Bytes ToBytes(Tovarin::EngineCore::Buffer const &buffer)
{
    unsigned char const *data = buffer.GetData();
    return Bytes(data, data + buffer.GetDataSize());
}

inline void ToBuffer(Bytes const &bytes, Tovarin::EngineCore::Buffer &buffer)
{
    buffer.Empty(false);
    buffer.AddData(uint32_t(bytes.size()), bytes.data());
}

inline void WriteBytes(std::string const &path, Bytes const &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

inline Bytes BuildPack(Tovarin::Kpx::PakWriter const &writer)
{
    Bytes pack;
    std::string error;
    // EXPECT and not ASSERT, since the latter cannot be used in a function that returns a value;
    // after a failure the caller still gets whatever is in pack.
    EXPECT_TRUE(writer.Build(pack, &error)) << error;
    return pack;
}

// Writes the pack at the path and opens it in the file manager, so that
// files are looked up in it.
inline void AddPackToFileManager(Tovarin::EngineCore::FileManager &manager,
                                 Tovarin::Kpx::PakWriter const &writer, std::string const &path)
{
    std::string error;
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    // Allocated on the heap because it must outlive this call: the manager looks files up in it.
    auto *pack = new Tovarin::EngineCore::PakFile;
    ASSERT_TRUE(pack->LoadPakFile(path.c_str(), false, nullptr, "", 0, nullptr, false));
    pack->SetUsePakSystem(true);
    manager.AddPakFile(pack);
}

// A pack test's temporary folder and captured log lines.
class PackFixture : public ::testing::Test
{
protected:
    // Declared before the log and so destroyed after it: the capture has ended by the time the
    // folder is removed.
    TempFolder folder;
    LogCapture log;
};

} // namespace PackTestSupport
