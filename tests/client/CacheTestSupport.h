#pragma once

// Shared pieces of the download-cache tests: a scratch game folder with a
// cache folder, a cache wired into the kernel and File, a frame loop that
// runs the file manager, and a scripted HTTP feed that plays a response
// (header, then chunks) through the cache's receive callbacks on its own
// thread, honouring the results as the HTTP connection manager does.

#include "TempFolder.h"
#include "client/ClientFileCache.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace CacheTest {

using Tovarin::ClientCore::CacheFileEntry;
using Tovarin::ClientCore::ClientFileCache;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::File;
using Tovarin::EngineCore::FileManager;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

constexpr auto kPatience = std::chrono::seconds(30);

inline std::string Text(String const &text) { return std::string(text.GetBuffer(), text.GetLength()); }

inline std::string ReadWhole(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWhole(std::string const &path, std::string const &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Bytes that differ from one seed to another.
inline std::string MakeBody(size_t size, uint32_t seed)
{
    std::string body(size, '\0');
    uint32_t state = seed * 2654435761u + 7;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        body[i] = char(state >> 24);
    }
    return body;
}

// "QMC2", stamp, header length, four length-prefixed texts, line feed.
inline std::string MakeCacheHeader(std::string const &url, std::string const &lastModified,
                                   std::string const &eTag, std::string const &contentLength, uint32_t stamp)
{
    size_t const length = url.size() + lastModified.size() + eTag.size() + contentLength.size() + 15;
    std::string header = "QMC2";
    for (int i = 0; i < 4; ++i)
        header += char((stamp >> (8 * i)) & 0xFF);
    header += char(length & 0xFF);
    header += char((length >> 8) & 0xFF);
    for (std::string const *text : {&url, &lastModified, &eTag, &contentLength}) {
        header += char(text->size());
        header += *text;
    }
    header += '\n';
    return header;
}

inline std::string ResponseHeader(std::string const &status, std::vector<std::string> const &fields)
{
    std::string header = "HTTP/1.0 " + status + "\r\n";
    for (std::string const &field : fields)
        header += field + "\r\n";
    return header + "\r\n";
}

// Plays one response through a receive callback on its own thread.
class ScriptedFeed
{
public:
    using Receive = int32_t (*)(char const *, int32_t, int32_t, uint8_t, char const *, void *, void *);

    ScriptedFeed(Receive receive, CacheFileEntry *entry, ClientFileCache *cache, std::string header,
                 std::string body, size_t chunk)
        : pReceive(receive), pEntry(entry), pCache(cache), sHeader(std::move(header)), sBody(std::move(body)),
          iChunk(chunk)
    {
        oThread = std::thread([this] { Play(); });
    }
    ~ScriptedFeed() { Join(); }

    void Join()
    {
        if (oThread.joinable())
            oThread.join();
    }
    // The result that ended the feed, and how many body bytes it took.
    int32_t GetLastResult() const { return iLastResult.load(); }
    size_t GetDelivered() const { return iDelivered.load(); }
    bool IsOver() const { return bOver.load(); }

private:
    void Play()
    {
        auto const deadline = std::chrono::steady_clock::now() + kPatience;
        int32_t const total = int32_t(sBody.size());
        // The header arrives alone first, as the connection manager hands
        // it over before any byte of the body.
        int32_t result = pReceive(nullptr, 0, total, sBody.empty() ? 1 : 0, sHeader.c_str(), pEntry, pCache);
        size_t position = 0;
        while (result != 0 && result != -2 && position < sBody.size() &&
               std::chrono::steady_clock::now() < deadline) {
            if (result == -256) {
                // Paused: the transfer waits while the cache holds it.
                while (ClientFileCache::IsReceivePaused(pEntry, pCache) != 0 &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            size_t const n = std::min(iChunk, sBody.size() - position);
            bool const last = position + n == sBody.size();
            result = pReceive(sBody.data() + position, int32_t(n), total, last ? 1 : 0, sHeader.c_str(),
                              pEntry, pCache);
            if (result != -16)
                position += n;
            iDelivered.store(position);
        }
        iLastResult.store(result);
        bOver.store(true);
    }

    Receive pReceive;
    CacheFileEntry *pEntry;
    ClientFileCache *pCache;
    std::string sHeader;
    std::string sBody;
    size_t iChunk;
    std::atomic<int32_t> iLastResult{1};
    std::atomic<size_t> iDelivered{0};
    std::atomic<bool> bOver{false};
    std::thread oThread;
};

// A game folder with a cache folder inside it, a kernel with a file manager
// and a cache installed into the kernel and File.
class CacheFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cache file names are checksums of addresses (the kernel's start-up
        // makes the table in the player).
        Tovarin::EngineCore::Crc32::Init();
        auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
        oRoot = TestSupport::MakeScratchFolder(std::string("vantile_cache_") + info->test_suite_name() + "_" +
                                               info->name());
        std::filesystem::create_directories(oRoot / "game");
        sWorkPath = (oRoot / "game").string() + "/";
        sCacheFolder = sWorkPath + "Cache/";
        Kernel::GetInstance()->SetWorkPath(sWorkPath.c_str());
        Restart();
    }

    void TearDown() override
    {
        pCache.reset();
        Kernel::GetInstance()->DestroyFileManager();
        Kernel::GetInstance()->SetWorkPath("");
        std::filesystem::remove_all(oRoot);
    }

    // A new cache object, as after a restart of the player.
    void Restart(bool revalidate = true, Tovarin::ClientCore::ClientNetLink *link = nullptr)
    {
        pCache.reset();
        Kernel::GetInstance()->DestroyFileManager();
        ASSERT_TRUE(Kernel::GetInstance()->CreateFileManager());
        pCache = std::make_unique<ClientFileCache>();
        pCache->SetRevalidate(revalidate);
        pCache->InstallCallbacks(Kernel::GetInstance(), link);
        pCache->SetCacheDirectory(String(sWorkPath.c_str()) + "Cache");
        pCache->SetCacheName(String());
    }

    FileManager &Manager() { return *Kernel::GetInstance()->GetFileManager(); }

    bool RunFramesUntil(std::function<bool()> const &done, std::function<void()> const &frame = nullptr)
    {
        auto const deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Manager().Update();
            if (frame)
                frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    float Status(std::string const &key) { return pCache->GetFileStatus(String(key.c_str()), true); }

    bool WaitForStatus(std::string const &key, float status = 1.0f)
    {
        return RunFramesUntil([&] { return Status(key) >= status; });
    }

    std::string LocalPath(std::string const &url)
    {
        return Text(pCache->GetLocalFileName(String(url.c_str())));
    }

    // The whole file as File::OpenForLoad gives it.
    std::string Load(std::string const &path)
    {
        File file;
        if (!file.OpenForLoad(path.c_str(), true))
            return "<not found>";
        std::string bytes(reinterpret_cast<char const *>(file.GetData()), file.GetLength());
        file.Close();
        return bytes;
    }

    std::filesystem::path oRoot;
    std::string sWorkPath;
    std::string sCacheFolder;
    std::unique_ptr<ClientFileCache> pCache;
};

} // namespace CacheTest
