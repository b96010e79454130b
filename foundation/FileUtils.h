#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstdio>

struct timeval;

namespace Tovarin::EngineCore {

class Buffer;

// Static helpers for paths, files, directories and file times, written on
// the POSIX file system calls. Paths use "/"; a "\\" in a path that comes
// from game data is turned into "/" by ConvertToValidFileName. Every function
// that takes a path fails at once on an empty path, except
// GetDirectoryFreeSpace, SaveFileBuffer, LoadFileBuffer and FileWritable,
// which hand any path to the system. Failures are results; nothing is logged.
class FileUtils
{
public:
    // Local time; month 1 to 12, day of week 0 = Sunday, day of month 1 to 31.
    struct FileTime
    {
        uint16_t iYear = 0;
        uint16_t iMonth = 0;
        uint16_t iDayOfWeek = 0;
        uint16_t iDay = 0;
        uint16_t iHour = 0;
        uint16_t iMinute = 0;
        uint16_t iSecond = 0;
        uint16_t iMillisecond = 0;
    };

    // Storage pool: 0 system files (fonts), 1 download cache, 2 saved
    // environments. Here every pool is the ordinary file system.
    using Pool = uint32_t;
    static constexpr Pool kPoolCount = 3;

    static constexpr uint32_t kProductIDLength = 16;
    static constexpr uint32_t kProductNameLength = 128;
    static constexpr uint32_t kSavedataTitleLength = 128;
    static constexpr uint32_t kSavedataDetailsLength = 1024;

    // Names and paths.
    static void ConvertToValidFileName(String &path);
    static void ConvertToValidDirectoryName(String &path);
    static bool IsValidFileName(String const &name);

    // Files.
    static bool FileExists(String const &path);
    static bool CopyFileA(String const &from, String const &to, bool failIfExists);
    static bool DeleteFileA(String const &path);
    static bool GetFileSize(String const &path, uint32_t &size);
    // CRC-32 (initial value 0) of the whole file, read at once.
    static bool ComputeFileCrc32(String const &path, uint32_t &crc);
    static bool GetFileCreationTime(String const &path, FileTime &time);
    static bool GetFileLastAccessTime(String const &path, FileTime &time);
    static bool GetFileLastWriteTime(String const &path, FileTime &time);

    // Directories.
    static bool DirectoryExists(String const &path);
    static bool CreateDirectoryA(String const &path);
    static bool DeleteDirectory(String const &path, bool recursive);
    static bool CopyDirectoryContent(String const &from, String const &to, bool failIfExists);
    // pattern: a folder, "/" and a wildcard name such as "*.ext".
    static bool FindFiles(String const &pattern, Array<String> &names);
    // The same names in the same order, appended to one block of text, each
    // ending with a zero byte; `starts` gets where each begins. For callers
    // that copy the names at once, without a string per name in between.
    static bool FindFileNames(String const &pattern, Array<char> &text, Array<uint32_t> &starts);
    static bool FindDirectories(String const &path, Array<String> &names);
    // The free bytes available to the caller on the path's volume, as
    // FreeSpaceKiB gives them.
    static bool GetDirectoryFreeSpace(String const &path, uint32_t *kib);
    // Bytes divided by 1024, kept to 32 bits: a volume with more than 4 TiB
    // free reads as the largest figure, not as its low bits, which would
    // tell a caller checking for room that an almost empty disk is full.
    static uint32_t FreeSpaceKiB(uint64_t bytes)
    {
        uint64_t const kib = bytes >> 10;
        return kib > UINT32_MAX ? UINT32_MAX : uint32_t(kib);
    }

    // Pool forms.
    static bool SaveFileBuffer(Pool pool, String const &path, Buffer const &buffer);
    static bool LoadFileBuffer(Pool pool, String const &path, Buffer &buffer);
    static bool FileWritable(Pool pool, String const &path);
    static bool DirectoryExists(Pool pool, String const &path);
    static bool CreateDirectoryA(Pool pool, String const &path);
    static bool DeleteDirectory(Pool pool, String const &path, bool recursive);
    static bool DeleteFileA(Pool pool, String const &path);
    static bool GetDirectorySize(Pool pool, String const &path, uint32_t &size);
    static bool FindFilesInDirectory(Pool pool, String const &directory, String const &pattern,
                                     bool recursive, Array<String> &paths);

    // What tells one state of a folder's entries from another: a name made,
    // removed or renamed in it changes its modification and change times.
    // iReadAt is the clock of the file system's times, read just before the
    // folder, so that a change made after the read is stamped no earlier.
    struct FolderStamp
    {
        uint64_t iDevice = 0;
        uint64_t iInode = 0;
        uint64_t iSize = 0;
        int64_t iModified = 0;
        int64_t iChanged = 0;
        int64_t iReadAt = 0;

        bool SameFolderState(FolderStamp const &other) const
        {
            return iDevice == other.iDevice && iInode == other.iInode && iSize == other.iSize &&
                   iModified == other.iModified && iChanged == other.iChanged;
        }
    };
    // False when the path is not a folder. Times are in nanoseconds.
    static bool GetFolderStamp(String const &path, FolderStamp &stamp);

    // File times.
    static signed char CompareFileTime(FileTime const &a, FileTime const &b);
    static signed char CompareFileTime(FileTime const &a, FileTime const &b, FileTime const &tolerance);
    static int DeltaFileTime(FileTime const &a, FileTime const &b);
    static int DeltaFileTimeFromNow(FileTime const &time);

    // Persistent pool: settings for platforms with managed save storage.
    // No such manager exists here, so the state keeps its initial values.
    static bool SetPersistentPoolProductID(char const *id);
    static bool SetPersistentPoolUserID(uint32_t id);
    static bool SetPersistentPoolProductName(char const *name);
    static bool SetPersistentPoolProductParentalLevel(uint8_t level);
    static bool SetPersistentPoolNuiSkeletonTrackingID(uint32_t id);
    static bool SetPersistentPoolSavedataTitle(char const *title);
    static bool SetPersistentPoolSavedataDetails(char const *details);
    static bool SetPersistentPoolFailIfExists(bool failIfExists);
    static uint32_t GetPersistentPoolUserID();
    static uint32_t GetPersistentPoolNuiSkeletonTrackingID();
    static bool IsPersistentPoolManagerRunning();
    static bool IsPersistentPoolBusy();
    static int GetPersistentPoolLastOperationResult();
    static uint32_t GetPersistentPoolLastOperationMissingSpace();
    static bool ClearPersistentPoolLastOperationResult();
    static void ClosePersistentPoolDevice();
    // For storage that completes later (an environment sent to a server):
    // busy while the operation runs, then the result it ended with.
    static void SetPersistentPoolBusy(bool busy);
    static void SetPersistentPoolLastOperationResult(int result);

    // Time since the system started, split into seconds and microseconds;
    // always 0. (Named apart from the C library's gettimeofday.)
    static int GetTimeOfDay(timeval *time);
};

} // namespace Tovarin::EngineCore

// Size of an open C file (0 for a null file); the position is kept.
extern "C" uint32_t _FSIZE(FILE *file);
// Seeks to offset from the start, then reads; the number of elements read.
extern "C" uint32_t _FREAD(void *buffer, uint32_t elementSize, uint32_t count, FILE *file, uint32_t offset);
