#include "foundation/FileUtils.h"

#include "foundation/Buffer.h"
#include "foundation/Crc32.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kSizeErrorValue = 0xFFFFFFFF;
constexpr int kSecondsPerDay = 86400;
constexpr int kDaysPerYear = 365;

struct PersistentPool
{
    char aProductID[FileUtils::kProductIDLength + 1] = {};
    uint32_t iUserID = 0;
    char aProductName[FileUtils::kProductNameLength + 1] = {};
    uint8_t iParentalLevel = 0;
    uint32_t iNuiSkeletonTrackingID = 0;
    char aSavedataTitle[FileUtils::kSavedataTitleLength + 1] = {};
    char aSavedataDetails[FileUtils::kSavedataDetailsLength + 1] = {};
    bool bFailIfExists = false;
    uint32_t iDeviceID = 0;
    bool bRunning = false;
    bool bBusy = false;
    int iLastOperationResult = 0;
    uint32_t iLastOperationMissingSpace = 0;
};

PersistentPool &GetPersistentPool()
{
    static PersistentPool pool;
    return pool;
}

template <size_t N> void CopyCut(char (&target)[N], char const *text)
{
    size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
    memcpy(target, text != nullptr ? text : "", n);
    target[n] = '\0';
}

bool IsDirectory(String const &path)
{
    struct stat info;
    return !path.IsEmpty() && stat(path.GetBuffer(), &info) == 0 && S_ISDIR(info.st_mode);
}

String JoinPath(String const &folder, char const *name)
{
    String path(folder);
    if (!path.EndsBy("/"))
        path += '/';
    path += name;
    return path;
}

// Windows-style wildcards: "*.*" matches every name, and matching ignores
// case, as the searches of the original file system did.
bool MatchesWildcard(char const *wildcard, char const *name)
{
    if (strcmp(wildcard, "*.*") == 0)
        return true;
    return fnmatch(wildcard, name, FNM_CASEFOLD) == 0;
}

// The entries of a folder other than "." and "..", sorted without regard to
// case so that every search visits them in the same order.
bool ListDirectory(String const &folder, Array<String> &names)
{
    DIR *dir = opendir(folder.IsEmpty() ? "." : folder.GetBuffer());
    if (dir == nullptr)
        return false;
    while (dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.Add(String(entry->d_name));
    }
    closedir(dir);
    std::sort(names.GetData(), names.GetData() + names.GetCount(), [](String const &a, String const &b) {
        int order = strcasecmp(a.GetBuffer(), b.GetBuffer());
        return order != 0 ? order < 0 : strcmp(a.GetBuffer(), b.GetBuffer()) < 0;
    });
    return true;
}

// A name to sort and where it starts in the block of names. The key holds the
// name's first eight bytes in lower case, the first byte highest and zeros
// after the end, so that keys compare as the names do without regard to
// case as far as those bytes go.
struct SortedName
{
    uint64_t iKey;
    uint32_t iStart;
};

// Room for this many more names' offsets, and bytes of text, at least.
constexpr uint32_t kFirstNamesRoom = 64;

uint64_t CaseFoldedKey(char const *name)
{
    uint64_t key = 0;
    bool ended = false;
    for (uint32_t i = 0; i < sizeof(key); ++i) {
        unsigned char const c = ended ? '\0' : static_cast<unsigned char>(name[i]);
        ended = c == '\0';
        key = (key << 8) | static_cast<unsigned char>(tolower(c));
    }
    return key;
}

// A file, or a link to one, by the kind readdir gives; links and file
// systems that give no kind are asked with a stat of the entry.
bool IsFileEntry(DIR *dir, dirent const &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type == DT_DIR)
        return false;
    struct stat info;
    return fstatat(dirfd(dir), entry.d_name, &info, 0) == 0 && !S_ISDIR(info.st_mode);
}

// Splits a search pattern into its folder and its wildcard name.
void SplitPattern(String const &pattern, String &folder, String &wildcard)
{
    int slash = pattern.FindLast('/');
    if (slash < 0) {
        folder = ".";
        wildcard = pattern;
        return;
    }
    folder = slash == 0 ? String("/") : pattern.Left(uint32_t(slash));
    wildcard = pattern.Mid(uint32_t(slash) + 1, pattern.GetLength() - uint32_t(slash) - 1);
}

FileUtils::FileTime ToFileTime(time_t seconds, long nanoseconds)
{
    FileUtils::FileTime result;
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr)
        return result;
    result.iYear = uint16_t(local.tm_year + 1900);
    result.iMonth = uint16_t(local.tm_mon + 1);
    result.iDayOfWeek = uint16_t(local.tm_wday);
    result.iDay = uint16_t(local.tm_mday);
    result.iHour = uint16_t(local.tm_hour);
    result.iMinute = uint16_t(local.tm_min);
    result.iSecond = uint16_t(local.tm_sec);
    result.iMillisecond = uint16_t(nanoseconds / 1000000);
    return result;
}

enum class TimeKind
{
    Creation,
    LastAccess,
    LastWrite
};

// The birth time where the file system records one, else the status change
// time, which is the nearest thing POSIX keeps.
bool GetFileTime(String const &path, FileUtils::FileTime &time, TimeKind kind)
{
    if (path.IsEmpty())
        return false;
    struct statx info;
    if (statx(AT_FDCWD, path.GetBuffer(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;
    statx_timestamp stamp = info.stx_mtime;
    if (kind == TimeKind::LastAccess)
        stamp = info.stx_atime;
    else if (kind == TimeKind::Creation)
        stamp = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime;
    time = ToFileTime(time_t(stamp.tv_sec), long(stamp.tv_nsec));
    return true;
}

int DayOfYear(FileUtils::FileTime const &t)
{
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int month = t.iMonth >= 1 && t.iMonth <= 12 ? t.iMonth : 1;
    bool leap = (t.iYear % 4 == 0 && t.iYear % 100 != 0) || t.iYear % 400 == 0;
    return kDaysBeforeMonth[month - 1] + (leap && month > 2 ? 1 : 0) + t.iDay - 1;
}

uint32_t SumFileSizes(String const &folder)
{
    Array<String> names;
    if (!ListDirectory(folder, names))
        return 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        String path = JoinPath(folder, names[i].GetBuffer());
        struct stat info;
        if (lstat(path.GetBuffer(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            total += SumFileSizes(path);
        else if (S_ISREG(info.st_mode))
            total += uint32_t(info.st_size);
    }
    return total;
}

} // namespace

// ---------------------------------------------------------------------------
// Names and paths

void FileUtils::ConvertToValidFileName(String &path)
{
    if (path.IsEmpty())
        return;
    // "file:///home/x" names the local path "/home/x": only the scheme goes.
    if (path.BeginsBy("file://"))
        path.RemoveData(0, 7);

    if (path.GetLength() >= 3) {
        for (uint32_t i = 0; i + 2 < path.GetLength(); ++i) {
            if (path.GetAt(i) != '%')
                continue;
            char digits[3] = {path.GetAt(i + 1), path.GetAt(i + 2), '\0'};
            char *end = nullptr;
            unsigned long value = strtoul(digits, &end, 16);
            if (end == digits || (value & 0xFF) == 0)
                continue;
            path.SetAt(i, char(value & 0xFF));
            path.RemoveData(i + 1, 2);
        }
    }

    if (!path.IsEmpty()) {
        path.Replace('\\', '/');
        uint32_t length = path.GetLength();
        if (length > 1 && path.GetAt(length - 1) == '/')
            path.RemoveData(length - 1, 1);
    }
}

void FileUtils::ConvertToValidDirectoryName(String &path) { ConvertToValidFileName(path); }

bool FileUtils::IsValidFileName(String const &name)
{
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        char c = name.GetAt(i);
        bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!valid)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Files

bool FileUtils::FileExists(String const &path)
{
    struct stat info;
    return !path.IsEmpty() && stat(path.GetBuffer(), &info) == 0;
}

bool FileUtils::CopyFileA(String const &from, String const &to, bool failIfExists)
{
    if (from.IsEmpty() || to.IsEmpty())
        return false;
    std::error_code error;
    auto options = failIfExists ? std::filesystem::copy_options::none
                                : std::filesystem::copy_options::overwrite_existing;
    return std::filesystem::copy_file(from.GetBuffer(), to.GetBuffer(), options, error) && !error;
}

bool FileUtils::DeleteFileA(String const &path)
{
    if (path.IsEmpty())
        return false;
    struct stat info;
    // A directory is not a file, even where unlink could remove it.
    if (lstat(path.GetBuffer(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(path.GetBuffer()) == 0;
}

bool FileUtils::GetFileSize(String const &path, uint32_t &size)
{
    if (path.IsEmpty())
        return false;
    int fd = open(path.GetBuffer(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool known = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!known || uint32_t(info.st_size) == kSizeErrorValue)
        return false;
    size = uint32_t(info.st_size);
    return true;
}

bool FileUtils::ComputeFileCrc32(String const &path, uint32_t &crc)
{
    if (path.IsEmpty())
        return false;
    FILE *file = fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    // A folder opens for reading here, but has no bytes to check.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(file);
        return false;
    }
    uint32_t size = _FSIZE(file);
    unsigned char *bytes = nullptr;
    bool read = Memory::AllocArray(size, bytes) && _FREAD(bytes, 1, size, file, 0) == size;
    fclose(file);
    if (read) {
        Crc32::Init();
        crc = Crc32::Compute(size, bytes, 0);
    }
    if (bytes != nullptr)
        Memory::FreeArray(bytes);
    return read;
}

bool FileUtils::GetFileCreationTime(String const &path, FileTime &time)
{
    return GetFileTime(path, time, TimeKind::Creation);
}

bool FileUtils::GetFileLastAccessTime(String const &path, FileTime &time)
{
    return GetFileTime(path, time, TimeKind::LastAccess);
}

bool FileUtils::GetFileLastWriteTime(String const &path, FileTime &time)
{
    return GetFileTime(path, time, TimeKind::LastWrite);
}

// ---------------------------------------------------------------------------
// Directories

bool FileUtils::DirectoryExists(String const &path) { return FileExists(path); }

bool FileUtils::CreateDirectoryA(String const &path)
{
    if (path.IsEmpty())
        return false;
    if (IsDirectory(path))
        return true;
    uint32_t length = path.GetLength();
    if (length >= PATH_MAX)
        return false;
    char prefix[PATH_MAX];
    memcpy(prefix, path.GetBuffer(), length + 1);
    for (uint32_t i = 1; i <= length; ++i) {
        if (i < length && prefix[i] != '/')
            continue;
        char saved = prefix[i];
        prefix[i] = '\0';
        struct stat info;
        if (stat(prefix, &info) != 0)
            mkdir(prefix, 0777);
        prefix[i] = saved;
    }
    // Each step may fail (a file in the way, no permission): what counts is
    // whether the whole path is a directory now.
    return IsDirectory(path);
}

bool FileUtils::DeleteDirectory(String const &path, bool recursive)
{
    if (path.IsEmpty())
        return false;
    if (recursive) {
        Array<String> names;
        ListDirectory(path, names);
        for (uint32_t i = 0; i < names.GetCount(); ++i) {
            String entry = JoinPath(path, names[i].GetBuffer());
            struct stat info;
            // A link is removed itself, never followed into another tree.
            if (lstat(entry.GetBuffer(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                DeleteDirectory(entry, true);
            else
                DeleteFileA(entry);
        }
    }
    return rmdir(path.GetBuffer()) == 0;
}

bool FileUtils::CopyDirectoryContent(String const &from, String const &to, bool failIfExists)
{
    if (from.IsEmpty() || to.IsEmpty())
        return false;
    if (from == to)
        return true;
    if (!IsDirectory(from) || !IsDirectory(to))
        return false;
    Array<String> names;
    ListDirectory(from, names);
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        String source = JoinPath(from, names[i].GetBuffer());
        String target = JoinPath(to, names[i].GetBuffer());
        struct stat info;
        if (lstat(source.GetBuffer(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (!IsDirectory(target))
                mkdir(target.GetBuffer(), 0777);
            CopyDirectoryContent(source, target, failIfExists);
        } else if (!S_ISLNK(info.st_mode) || !IsDirectory(source)) {
            // Links to folders are not followed, so a link loop cannot recurse.
            CopyFileA(source, target, failIfExists);
        }
    }
    return true;
}

// The names come in ListDirectory's order. Only the names that match are
// kept, in one block of text, and the sort moves keys and offsets, never
// strings.
bool FileUtils::FindFileNames(String const &pattern, Array<char> &text, Array<uint32_t> &starts)
{
    if (pattern.IsEmpty())
        return false;
    String folder, wildcard;
    SplitPattern(pattern, folder, wildcard);
    DIR *dir = opendir(folder.IsEmpty() ? "." : folder.GetBuffer());
    if (dir == nullptr)
        return false;
    Array<SortedName> order;
    // The arrays' own steps grow linearly past a thousand elements: growing
    // them twice as large keeps a large folder's search linear.
    uint32_t textRoom = text.GetCount();
    uint32_t orderRoom = 0;
    while (dirent const *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0 ||
            !MatchesWildcard(wildcard.GetBuffer(), entry->d_name) || !IsFileEntry(dir, *entry))
            continue;
        uint32_t const length = uint32_t(strlen(entry->d_name)) + 1;
        if (length > textRoom - text.GetCount()) {
            textRoom = text.GetCount() + (length > textRoom ? length : textRoom) + kFirstNamesRoom;
            text.Reserve(textRoom - text.GetCount());
        }
        if (order.GetCount() == orderRoom) {
            orderRoom = orderRoom * 2 + kFirstNamesRoom;
            order.Reserve(orderRoom - order.GetCount());
        }
        uint32_t const start = text.GetCount();
        if (text.AddEmpty(length, false) == Array<char>::kInvalidIndex ||
            order.Add({CaseFoldedKey(entry->d_name), start}) == Array<SortedName>::kInvalidIndex)
            continue;
        memcpy(&text[start], entry->d_name, length);
    }
    closedir(dir);
    char const *names = text.GetData();
    std::sort(order.GetData(), order.GetData() + order.GetCount(),
              [names](SortedName const &a, SortedName const &b) {
                  if (a.iKey != b.iKey)
                      return a.iKey < b.iKey;
                  char const *x = names + a.iStart;
                  char const *y = names + b.iStart;
                  int const folded = strcasecmp(x, y);
                  return folded != 0 ? folded < 0 : strcmp(x, y) < 0;
              });
    starts.Reserve(order.GetCount());
    for (uint32_t i = 0; i < order.GetCount(); ++i)
        starts.Add(order[i].iStart);
    return !order.IsEmpty();
}

bool FileUtils::FindFiles(String const &pattern, Array<String> &names)
{
    Array<char> text;
    Array<uint32_t> starts;
    if (!FindFileNames(pattern, text, starts))
        return false;
    names.Reserve(starts.GetCount());
    for (uint32_t i = 0; i < starts.GetCount(); ++i) {
        uint32_t const slot = names.AddEmpty(1, true);
        if (slot != Array<String>::kInvalidIndex)
            names[slot] = text.GetData() + starts[i];
    }
    return true;
}

bool FileUtils::FindDirectories(String const &path, Array<String> &names)
{
    if (path.IsEmpty())
        return false;
    String pattern(path);
    if (!pattern.EndsBy("/*"))
        pattern = JoinPath(path, "*");
    String folder, wildcard;
    SplitPattern(pattern, folder, wildcard);
    Array<String> entries;
    if (!ListDirectory(folder, entries))
        return false;
    bool found = false;
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        if (IsDirectory(JoinPath(folder, entries[i].GetBuffer()))) {
            names.Add(entries[i]);
            found = true;
        }
    }
    return found;
}

bool FileUtils::GetDirectoryFreeSpace(String const &path, uint32_t *kib)
{
    struct statvfs info;
    if (kib == nullptr || statvfs(path.GetBuffer(), &info) != 0)
        return false;
    *kib = FreeSpaceKiB(uint64_t(info.f_bavail) * info.f_frsize);
    return true;
}

// ---------------------------------------------------------------------------
// Pool forms

// The file is replaced only once the new contents are wholly on disk: they
// go to "<path>.tmp" first, which is then renamed over the old file.
bool FileUtils::SaveFileBuffer(Pool, String const &path, Buffer const &buffer)
{
    String temporary(path);
    temporary += ".tmp";
    FILE *file = fopen(temporary.GetBuffer(), "wb");
    if (file == nullptr)
        return false;
    uint32_t size = buffer.GetDataSize();
    bool written = size == 0 || fwrite(buffer.GetData(), 1, size, file) == size;
    written = fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = fclose(file) == 0 && written;
    if (!written || rename(temporary.GetBuffer(), path.GetBuffer()) != 0) {
        unlink(temporary.GetBuffer());
        return false;
    }
    return true;
}

bool FileUtils::LoadFileBuffer(Pool, String const &path, Buffer &buffer)
{
    return buffer.LoadFromFile(path.GetBuffer(), 0, 0);
}

// Writability is asked of the system without opening the file, so nothing
// is created or truncated: an existing file must be writable, a new one
// needs a writable folder.
bool FileUtils::FileWritable(Pool pool, String const &path)
{
    if (pool >= kPoolCount)
        return false;
    struct stat info;
    if (stat(path.GetBuffer(), &info) == 0)
        return !S_ISDIR(info.st_mode) && access(path.GetBuffer(), W_OK) == 0;
    if (errno != ENOENT || path.IsEmpty())
        return false;
    int slash = path.FindLast('/');
    String folder = slash < 0 ? String(".") : slash == 0 ? String("/") : path.Left(uint32_t(slash));
    return IsDirectory(folder) && access(folder.GetBuffer(), W_OK | X_OK) == 0;
}

bool FileUtils::DirectoryExists(Pool, String const &path) { return DirectoryExists(path); }

bool FileUtils::CreateDirectoryA(Pool, String const &path) { return CreateDirectoryA(path); }

bool FileUtils::DeleteDirectory(Pool, String const &path, bool recursive)
{
    return DeleteDirectory(path, recursive);
}

bool FileUtils::DeleteFileA(Pool, String const &path) { return DeleteFileA(path); }

bool FileUtils::GetDirectorySize(Pool, String const &path, uint32_t &size)
{
    if (!IsDirectory(path))
        return false;
    size = SumFileSizes(path);
    return true;
}

bool FileUtils::FindFilesInDirectory(Pool pool, String const &directory, String const &pattern,
                                     bool recursive, Array<String> &paths)
{
    if (!IsDirectory(directory))
        return false;
    Array<String> entries;
    ListDirectory(directory, entries);
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        if (!MatchesWildcard(pattern.GetBuffer(), entries[i].GetBuffer()))
            continue;
        String path = JoinPath(directory, entries[i].GetBuffer());
        struct stat info;
        // Only real folders are entered: a link to a folder is listed, so
        // that a link loop cannot recurse for ever.
        if (recursive && lstat(path.GetBuffer(), &info) == 0 && S_ISDIR(info.st_mode))
            FindFilesInDirectory(pool, path, pattern, true, paths);
        else
            paths.Add(path);
    }
    return true;
}

bool FileUtils::GetFolderStamp(String const &path, FolderStamp &stamp)
{
    // The coarse clock is the one the kernel stamps entries with.
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat info;
    if (stat(path.IsEmpty() ? "." : path.GetBuffer(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    auto nanoseconds = [](timespec const &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp.iDevice = uint64_t(info.st_dev);
    stamp.iInode = uint64_t(info.st_ino);
    stamp.iSize = uint64_t(info.st_size);
    stamp.iModified = nanoseconds(info.st_mtim);
    stamp.iChanged = nanoseconds(info.st_ctim);
    stamp.iReadAt = nanoseconds(now);
    return true;
}

// ---------------------------------------------------------------------------
// File times

signed char FileUtils::CompareFileTime(FileTime const &a, FileTime const &b)
{
    static FileTime const exact;
    return CompareFileTime(a, b, exact);
}

signed char FileUtils::CompareFileTime(FileTime const &a, FileTime const &b, FileTime const &tolerance)
{
    uint16_t FileTime::*const fields[] = {&FileTime::iYear,       &FileTime::iMonth,  &FileTime::iDay,
                                          &FileTime::iHour,       &FileTime::iMinute, &FileTime::iSecond,
                                          &FileTime::iMillisecond};
    for (auto field : fields) {
        int d = int(a.*field) - int(b.*field);
        if (d < -int(tolerance.*field))
            return -1;
        if (d > int(tolerance.*field))
            return 1;
    }
    return 0;
}

// Years count 365 days; within a year the calendar's own month lengths
// apply, leap days included.
int FileUtils::DeltaFileTime(FileTime const &a, FileTime const &b)
{
    int64_t days = int64_t(int(a.iYear) - int(b.iYear)) * kDaysPerYear + DayOfYear(a) - DayOfYear(b);
    int64_t seconds = days * kSecondsPerDay + (int64_t(a.iHour) - b.iHour) * 3600 +
                      (int64_t(a.iMinute) - b.iMinute) * 60 + (int64_t(a.iSecond) - b.iSecond);
    return int(std::clamp<int64_t>(seconds, INT_MIN, INT_MAX));
}

int FileUtils::DeltaFileTimeFromNow(FileTime const &time)
{
    FileTime now = ToFileTime(::time(nullptr), 0);
    return DeltaFileTime(time, now);
}

// ---------------------------------------------------------------------------
// Persistent pool

bool FileUtils::SetPersistentPoolProductID(char const *id)
{
    CopyCut(GetPersistentPool().aProductID, id);
    return true;
}

bool FileUtils::SetPersistentPoolUserID(uint32_t id)
{
    GetPersistentPool().iUserID = id;
    return true;
}

bool FileUtils::SetPersistentPoolProductName(char const *name)
{
    CopyCut(GetPersistentPool().aProductName, name);
    return true;
}

bool FileUtils::SetPersistentPoolProductParentalLevel(uint8_t level)
{
    GetPersistentPool().iParentalLevel = level;
    return true;
}

bool FileUtils::SetPersistentPoolNuiSkeletonTrackingID(uint32_t id)
{
    GetPersistentPool().iNuiSkeletonTrackingID = id;
    return true;
}

uint32_t FileUtils::GetPersistentPoolUserID() { return GetPersistentPool().iUserID; }

uint32_t FileUtils::GetPersistentPoolNuiSkeletonTrackingID()
{
    return GetPersistentPool().iNuiSkeletonTrackingID;
}

bool FileUtils::SetPersistentPoolSavedataTitle(char const *title)
{
    CopyCut(GetPersistentPool().aSavedataTitle, title);
    return true;
}

bool FileUtils::SetPersistentPoolSavedataDetails(char const *details)
{
    CopyCut(GetPersistentPool().aSavedataDetails, details);
    return true;
}

bool FileUtils::SetPersistentPoolFailIfExists(bool failIfExists)
{
    GetPersistentPool().bFailIfExists = failIfExists;
    return true;
}

bool FileUtils::IsPersistentPoolManagerRunning() { return GetPersistentPool().bRunning; }

bool FileUtils::IsPersistentPoolBusy() { return GetPersistentPool().bBusy; }

int FileUtils::GetPersistentPoolLastOperationResult() { return GetPersistentPool().iLastOperationResult; }

uint32_t FileUtils::GetPersistentPoolLastOperationMissingSpace()
{
    return GetPersistentPool().iLastOperationMissingSpace;
}

bool FileUtils::ClearPersistentPoolLastOperationResult()
{
    PersistentPool &pool = GetPersistentPool();
    if (pool.bBusy)
        return false;
    pool.iLastOperationResult = 0;
    return true;
}

void FileUtils::ClosePersistentPoolDevice() { GetPersistentPool().iDeviceID = 0; }

void FileUtils::SetPersistentPoolBusy(bool busy) { GetPersistentPool().bBusy = busy; }

void FileUtils::SetPersistentPoolLastOperationResult(int result)
{
    GetPersistentPool().iLastOperationResult = result;
}

// ---------------------------------------------------------------------------

int FileUtils::GetTimeOfDay(timeval *time)
{
    if (time == nullptr)
        return 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t tick = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
    time->tv_sec = time_t(tick / 1000);
    time->tv_usec = suseconds_t((tick % 1000) * 1000);
    return 0;
}

} // namespace Tovarin::EngineCore

extern "C" uint32_t _FSIZE(FILE *file)
{
    if (file == nullptr)
        return 0;
    off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    off_t size = ftello(file);
    fseeko(file, position, SEEK_SET);
    return size < 0 ? 0 : uint32_t(size);
}

extern "C" uint32_t _FREAD(void *buffer, uint32_t elementSize, uint32_t count, FILE *file, uint32_t offset)
{
    if (file == nullptr || elementSize == 0 || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return 0;
    return uint32_t(fread(buffer, elementSize, count, file));
}
