/*
 * Implements the remote storage calls on plain files in a "remote" directory under the storage
 * folder. The calls turn a name into a path through RemotePath, where an empty path means refusal,
 * and keep no file open between calls. Two process-wide settings, a name prefix whose writes fail
 * and a cap on bytes read, are changed through the SteamStandIn setters to provoke failures and
 * short reads.
 */
#include "platform/steam/SteamAPI.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace {

std::mutex gRemoteMutex;
// Guarded by gRemoteMutex; while it is empty, no write is made to fail.
std::string gWriteFailurePrefix;
// Negative means no cap; 0 makes every read return 0 bytes.
std::atomic<int32_t> gReadLimit{-1};

// The file's path, or "" for a name that could leave the folder.
std::string RemotePath(char const *name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
        return "";
    for (char const *c = name; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\')
            return "";
    std::string const folder = SteamStandIn::GetStorageFolder();
    if (folder.empty())
        return "";
    return folder + "/remote/" + name;
}

// The name must not be null; FileWrite tests the path first, which rules that out. Searching back
// from position 0 can match only at the start, so the prefix "save" catches "save1" but not
// "mysave".
bool WriteFails(char const *name)
{
    std::lock_guard<std::mutex> lock(gRemoteMutex);
    return !gWriteFailurePrefix.empty() && std::string(name).rfind(gWriteFailurePrefix, 0) == 0;
}

} // namespace

bool ISteamRemoteStorage::FileWrite(char const *name, void const *data, int32_t size)
{
    std::string const path = RemotePath(name);
    if (path.empty() || size < 0 || (data == nullptr && size > 0) || WriteFails(name))
        return false;
    std::error_code error;
    // The error is ignored because a directory that could not be made shows up as a failing fopen.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // A new file replaces the old one only when it is whole.
    std::string const temporary = path + ".part";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool const written = fwrite(data, 1, size_t(size), file) == size_t(size);
    // Closing flushes buffered bytes, so a full disk may show only here.
    bool const closed = fclose(file) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        remove(temporary.c_str());
        return false;
    }
    return true;
}

int32_t ISteamRemoteStorage::FileRead(char const *name, void *data, int32_t size)
{
    std::string const path = RemotePath(name);
    if (path.empty() || size <= 0 || data == nullptr)
        return 0;
    int32_t const limit = gReadLimit.load();
    // With a limit of 10, a request for 64 bytes gets at most 10 and a request for 4 is unchanged.
    if (limit >= 0 && limit < size)
        size = limit;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    size_t const count = fread(data, 1, size_t(size), file);
    fclose(file);
    return int32_t(count);
}

bool ISteamRemoteStorage::FileExists(char const *name)
{
    std::string const path = RemotePath(name);
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

int32_t ISteamRemoteStorage::GetFileSize(char const *name)
{
    if (!FileExists(name))
        return 0;
    std::error_code error;
    uintmax_t const size = std::filesystem::file_size(RemotePath(name), error);
    // A size beyond INT32_MAX gives 0 instead of a wrapped number.
    return error || size > uintmax_t(INT32_MAX) ? 0 : int32_t(size);
}

bool ISteamRemoteStorage::FileDelete(char const *name)
{
    if (!FileExists(name))
        return false;
    std::error_code error;
    return std::filesystem::remove(RemotePath(name), error);
}

namespace SteamStandIn {

void SetRemoteWriteFailure(std::string const &namePrefix)
{
    std::lock_guard<std::mutex> lock(gRemoteMutex);
    gWriteFailurePrefix = namePrefix;
}

void SetRemoteReadLimit(int32_t limit) { gReadLimit.store(limit); }

} // namespace SteamStandIn
