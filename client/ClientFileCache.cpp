/*
 * Keeps a table of cache entries, each tying a key to a local file and its transfer state, and
 * answers the kernel's cache callbacks from it. A status query or a request makes an entry on
 * first use and judges what already lies on disk; a request then reads a local file or starts an
 * HTTP transfer whose callbacks hold the entry's address. For that reason transfers are cancelled
 * or stopped before entries are destroyed. The table is guarded by oLock, which one thread may
 * take again while holding it, as when a status query creates an entry. Paths are resolved to
 * canonical form before they are compared with the permitted folders.
 */
#include "client/ClientFileCache.h"

#include "client/SystemInformation.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/SystemUtils.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Tovarin::ClientCore {

using EngineCore::File;
using EngineCore::FileUtils;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::Memory;
using EngineCore::SystemUtils;

namespace {

char const *const kCacheFolderName = "Cache";
char const *const kFileScheme = "file://";
// An address that starts with none of these is handled as a local path by RequestFile, the file
// scheme included.
char const *const kRemoteSchemes[] = {"http://", "https://", "ftp://"};

// Zero-based day of the local year: 1 January gives 0 and 31 December gives 364, or 365 in a leap
// year, so the value fits the 16-bit stamp it is compared with.
uint32_t TodayOfYear()
{
    time_t const now = time(nullptr);
    tm local = {};
    // The reentrant form fills the caller's struct instead of a static one shared between threads.
    localtime_r(&now, &local);
    return uint32_t(local.tm_yday);
}

bool IsRemoteURL(String const &url)
{
    for (char const *scheme : kRemoteSchemes)
        if (url.BeginsBy(scheme))
            return true;
    return false;
}

bool IsPackKind(CacheFileEntry::Kind kind)
{
    return kind == CacheFileEntry::kKindPack || kind == CacheFileEntry::kKindPackPart;
}

// The canonical form of an existing path (links and ".." resolved), or of
// the deepest existing folder above it followed by the rest; false when a
// component of the rest is ".." or nothing above it exists.
bool Canonicalize(String const &path, String &canonical)
{
    // Recurses towards the root until realpath succeeds, then adds the remaining names on the way
    // back. If only /data/cache exists, /data/cache/new/a.bin fails twice, /data/cache resolves,
    // and "new" and "a.bin" are appended in turn.
    if (path.IsEmpty() || path.Contains('\\'))
        return false;
    char resolved[PATH_MAX];
    if (realpath(path.GetBuffer(), resolved) != nullptr) {
        canonical = resolved;
        return true;
    }
    int const slash = path.FindLast('/');
    // The parent is the text before the last slash, "/" for a name directly below the root, and
    // "." for a bare name, where slash is -1 and the rest starts at 0.
    String const folder = slash > 0 ? path.Left(uint32_t(slash)) : String(slash == 0 ? "/" : ".");
    String const rest = path.Mid(uint32_t(slash + 1), String::kDefaultEnd);
    // An unresolved ".." is refused because appending it as text would leave a path that can climb
    // out of the folder it seems to lie in. The empty and "." cases also end the recursion when
    // "/" or "." itself cannot be resolved.
    if (rest.IsEmpty() || rest == "." || rest == ".." || !Canonicalize(folder, canonical))
        return false;
    // The root folder already ends in a slash; other resolved folders do not.
    if (!canonical.EndsBy("/"))
        canonical += '/';
    canonical += rest;
    return true;
}

// Drops a single final slash but keeps a lone "/". Canonicalize needs this for a folder that does
// not exist yet, since it rejects a path whose last component is empty.
String WithoutTrailingSlash(String const &folder)
{
    String trimmed(folder);
    uint32_t const length = trimmed.GetLength();
    if (length > 1 && trimmed.GetAt(length - 1) == '/')
        trimmed.RemoveData(length - 1, 1);
    return trimmed;
}

// Whether `path` (canonical) lies in `root` (any form), the root excluded.
bool IsUnder(String const &path, String const &root)
{
    // The root is resolved too, so a link in either path does not spoil the comparison. An empty
    // root, such as an unset folder, contains nothing.
    String canonicalRoot;
    if (root.IsEmpty() || !Canonicalize(WithoutTrailingSlash(root), canonicalRoot))
        return false;
    // The closing slash makes the prefix end at a folder boundary: without it /data/cache2/x would
    // count as lying in /data/cache.
    if (!canonicalRoot.EndsBy("/"))
        canonicalRoot += '/';
    return path.GetLength() > canonicalRoot.GetLength() && path.BeginsBy(canonicalRoot);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

ClientFileCache::ClientFileCache()
{
    // ClassifyLocalCopy compares this stamp with the one stored in a cached file, so the day is
    // taken once here rather than at each query.
    iDayStamp = TodayOfYear();
    iWindowThreadID = Thread::GetCallingThreadID();
    String folder = GetMakerDataFolder();
    folder += kCacheFolderName;
    UseFolder(folder);
}

// The order matters: callbacks are withdrawn first so that no new call arrives with this object,
// then transfers stop, and the table goes last because running transfers hold pointers to its
// entries.
ClientFileCache::~ClientFileCache()
{
    if (pKernel != nullptr) {
        pKernel->SetCacheAddFileCallback(nullptr, nullptr);
        pKernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
        pKernel->SetCachePauseFileReceiveCallback(nullptr, nullptr);
        pKernel->SetCacheResumeFileReceiveCallback(nullptr, nullptr);
        pKernel->SetCacheGetFileSendStatusCallback(nullptr, nullptr);
        pKernel->SetCacheGetFileHeaderCallback(nullptr, nullptr);
        pKernel->SetCacheCreateFileCallback(nullptr, nullptr);
        pKernel->SetCacheDeleteFileCallback(nullptr, nullptr);
        pKernel->SetCacheSendFileCallback(nullptr, nullptr);
        pKernel->SetCacheClearCallback(nullptr, nullptr);
    }
    // These two are static to File and not tied to a kernel, so they are cleared even when pKernel
    // is null.
    File::SetOpenCacheFileCallback(nullptr, nullptr);
    File::SetCloseCacheFileCallback(nullptr, nullptr);
    // No transfer may call back into entries that are about to go.
    if (HTTPConnectionManager *manager = GetHTTPManager())
        manager->StopAndClear(false);
    oLock.Lock();
    Memory::Delete(pCurrentTable);
    oLock.Unlock();
}

// Each callback gets this object as its user pointer, so the cache must live until its destructor
// withdraws them. The network link must live as long, because the destructor reaches the HTTP
// manager through it. A null kernel stores the pointers and registers nothing.
void ClientFileCache::InstallCallbacks(Kernel *kernel, ClientNetLink *netLink)
{
    pKernel = kernel;
    pNetLink = netLink;
    if (kernel == nullptr)
        return;
    kernel->SetCacheAddFileCallback(&OnAddFile, this);
    kernel->SetCacheGetFileStatusCallback(&OnGetFileStatus, this);
    kernel->SetCachePauseFileReceiveCallback(&OnPauseFileReceive, this);
    kernel->SetCacheResumeFileReceiveCallback(&OnResumeFileReceive, this);
    kernel->SetCacheGetFileSendStatusCallback(&OnGetFileSendStatus, this);
    kernel->SetCacheGetFileHeaderCallback(&OnGetFileHeader, this);
    kernel->SetCacheCreateFileCallback(&OnCreateFile, this);
    kernel->SetCacheDeleteFileCallback(&OnDeleteFile, this);
    kernel->SetCacheSendFileCallback(&OnSendFile, this);
    kernel->SetCacheClearCallback(&OnClear, this);
    File::SetOpenCacheFileCallback(&OnOpenCacheFile, this);
    File::SetCloseCacheFileCallback(&OnCloseCacheFile, this);
}

// Null without a network link; callers test for it, and the cache then works with local files
// only.
HTTPConnectionManager *ClientFileCache::GetHTTPManager() const
{
    return pNetLink != nullptr ? pNetLink->GetHTTPManager() : nullptr;
}

// Falls back to the global kernel so that the path can be read before InstallCallbacks has run.
String const &ClientFileCache::GetWorkPath() const
{
    Kernel const *kernel = pKernel != nullptr ? pKernel : Kernel::GetInstance();
    return kernel->GetWorkPath();
}

// DeleteFile and SendFile look entries up by the shortened name: with the work path /game/, the
// name /game/a.png becomes the key a.png. A name outside the work path is left as it is.
String ClientFileCache::WithoutWorkPath(String const &name) const
{
    String const &workPath = GetWorkPath();
    if (!workPath.IsEmpty() && name.BeginsBy(workPath))
        return name.Mid(workPath.GetLength(), String::kDefaultEnd);
    return name;
}

// ---------------------------------------------------------------------------
// Folder and tables

void ClientFileCache::UseFolder(String const &folder)
{
    // A set override wins over each folder passed in, so later calls with another folder change
    // nothing.
    sCacheFolder = sFolderOverride.IsEmpty() ? folder : sFolderOverride;
    FileUtils::ConvertToValidFileName(sCacheFolder);
    // Other methods append file names directly to sCacheFolder and rely on this final slash.
    if (!sCacheFolder.EndsBy("/"))
        sCacheFolder += '/';
    SystemUtils::SetCurrentUserCacheDirectory(sCacheFolder);
}

void ClientFileCache::SetCacheDirectory(String const &folder)
{
    oLock.Lock();
    UseFolder(folder);
    oLock.Unlock();
}

// Tries once until bFolderCreated is cleared. A failure sets the flag as well, so the warning is
// not repeated for each new entry.
void ClientFileCache::CreateFolderOnce()
{
    if (bFolderCreated)
        return;
    String const folder = WithoutTrailingSlash(sCacheFolder);
    if (!FileUtils::DirectoryExists(folder) && !FileUtils::CreateDirectoryA(folder))
        Log::WarningF(EngineCore::LogCategory::kNone, "Could not create the cache folder '%s'",
                      folder.GetBuffer());
    bFolderCreated = true;
}

// Switches to an empty table under the new name. Transfers are stopped before anything else
// because their callbacks point to entries of the table deleted below.
void ClientFileCache::SetCacheName(String const &name)
{
    if (HTTPConnectionManager *manager = GetHTTPManager())
        manager->StopAndClear(false);
    // The old cache's files are removed while its table and name still stand. The default cache,
    // whose name is empty, is not cleared here.
    if (bEmptyOnQuit && !sCacheName.IsEmpty())
        ClearCache();
    oLock.Lock();
    sCacheName = name;
    Memory::Delete(pCurrentTable);
    Memory::New(pCurrentTable, name);
    oLock.Unlock();
}

void ClientFileCache::OpenCache(String const &name)
{
    // Must come before the folder changes, since ClearCache searches sCacheFolder, which is still
    // the old one here.
    if (bEmptyOnQuit && !sCacheName.IsEmpty())
        ClearCache();
    String folder(GetWorkPath());
    folder += kCacheFolderName;
    SetCacheDirectory(folder);
    SetCacheName(name);
    // Lets the next CreateFolderOnce look at the new folder instead of relying on the result for
    // the old one.
    bFolderCreated = false;
}

// Looks up without creating; null means an unknown key or no table. The lock covers the lookup
// alone, and the entry remains the table's.
CacheFileEntry *ClientFileCache::GetEntry(String const &key)
{
    oLock.Lock();
    CacheFileEntry *entry = pCurrentTable != nullptr ? pCurrentTable->GetEntry(key) : nullptr;
    oLock.Unlock();
    return entry;
}

String ClientFileCache::GetLocalFileName(String const &url) const
{
    if (url.BeginsBy(kFileScheme))
        return url.Mid(uint32_t(strlen(kFileScheme)), String::kDefaultEnd);
    String local(sCacheFolder);
    local += BuildCacheFileName(url);
    return local;
}

// ---------------------------------------------------------------------------
// Confinement

bool ClientFileCache::IsReadablePath(String const &path) const
{
    // Resolved once, then tested against the cache, work, maker data and game pack folders; lying
    // in one of them is enough. A path that cannot be resolved is not readable.
    String canonical;
    if (!Canonicalize(path, canonical))
        return false;
    String const &workPath = GetWorkPath();
    return IsUnder(canonical, sCacheFolder) || IsUnder(canonical, workPath) ||
           IsUnder(canonical, GetMakerDataFolder()) || IsUnder(canonical, GetGamePackFolder());
}

String ClientFileCache::GetGamePackFolder() const
{
    // Packs that come with a game (content packs, updates) lie beside its
    // own pack.
    Kernel const *kernel = pKernel != nullptr ? pKernel : Kernel::GetInstance();
    EngineCore::Game const *game = kernel->GetCurrentGame();
    // Without a current game the empty string makes IsUnder answer false, so this folder then
    // permits nothing.
    return game != nullptr ? game->GetPackDirectory() : String();
}

// Narrower than IsReadablePath: the maker data folder and the game's pack folder can be read but
// not written, except where they lie inside the cache or work folder.
bool ClientFileCache::IsWritablePath(String const &path) const
{
    String canonical;
    return Canonicalize(path, canonical) &&
           (IsUnder(canonical, sCacheFolder) || IsUnder(canonical, GetWorkPath()));
}

// The narrowest check. It decides whether a file is expected to carry a cache header and whether
// ForgetEntry may delete it.
bool ClientFileCache::IsInCacheFolder(String const &path) const
{
    String canonical;
    return Canonicalize(path, canonical) && IsUnder(canonical, sCacheFolder);
}

// Guards the bulk deletions: the name must have the exact length, end in '1' and otherwise consist
// of lowercase hexadecimal digits. An uppercase digit or a file extension is enough to spare a
// file.
bool ClientFileCache::IsCacheFileName(String const &name) const
{
    if (name.GetLength() != kCacheFileNameLength || name.GetAt(kCacheFileNameLength - 1) != '1')
        return false;
    // Stops one short because the last character was tested above.
    for (uint32_t i = 0; i + 1 < kCacheFileNameLength; ++i) {
        char const c = name.GetAt(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Entries

void ClientFileCache::ClassifyLocalCopy(CacheFileEntry &entry, bool &complete)
{
    // Stays false on each early return, which tells CreateEntry that the content still has to be
    // fetched. Temporary and stream entries return at once, whatever lies on disk.
    complete = false;
    String const &path = entry.GetLocalPath();
    CacheFileEntry::Kind const kind = entry.GetKind();
    if (kind == CacheFileEntry::kKindTemporary || kind == CacheFileEntry::kKindStream ||
        !FileUtils::FileExists(path))
        return;
    // In the cache folder a file counts only with a readable cache header or the secure marker;
    // one with neither is treated as not cached.
    if (IsInCacheFolder(path)) {
        if (entry.LoadCacheHeader(path)) {
            // A copy stamped on another day asks for its header again: with stamp 41 and day 42
            // the flag is set, yet the copy stays usable unless revalidation is on.
            entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, entry.GetStamp() != uint16_t(iDayStamp));
            complete = !bRevalidate.load();
        } else if (entry.HasSecureMarker(path)) {
            // Marked files come from CreateFileFromBuffer and not from a download, so revalidation
            // does not apply to them.
            entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, false);
            complete = true;
        }
        return;
    }
    if (!IsReadablePath(path)) {
        Log::WarningF(EngineCore::LogCategory::kNone,
                      "Cache : '%s' is outside the folders a game may read, refused", path.GetBuffer());
        entry.SetLocalPath(String());
        // A refusal counts as an ended transfer with failed counts. Since the complete flag is set
        // too, code that needs the content must also test for kCountFailed, as CreateEntry and
        // SendFile do.
        entry.SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, true);
        entry.SetReceived(CacheFileEntry::kCountFailed);
        entry.SetExpected(CacheFileEntry::kCountFailed);
        return;
    }
    // LoadEntryBytes starts reading at this length, so a file without a cache header must be read
    // from byte 0.
    entry.SetHeaderLength(0);
    if (!entry.LoadCacheHeader(path)) {
        entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, false);
        // Marks a plain local file that the cache did not make: ForgetEntry then leaves it on disk
        // and SendFile does not upload it.
        entry.SetFlag(CacheFileEntry::kFlagNoHeader, true);
        complete = true;
    }
}

// Does not look for an existing entry, so callers search the table first. Returns null without a
// table, without memory, or when the table does not accept the entry.
CacheFileEntry *ClientFileCache::CreateEntry(String const &url)
{
    oLock.Lock();
    if (pCurrentTable == nullptr) {
        oLock.Unlock();
        return nullptr;
    }
    CacheFileEntry *entry = nullptr;
    if (Memory::New(entry) == nullptr) {
        oLock.Unlock();
        return nullptr;
    }
    entry->SetKind(CacheFileEntry::GetKindFromName(url));
    entry->SetDayStamp(iDayStamp);
    // A request gives the address later; until then the key stands for it.
    entry->SetURL(url);
    String local = GetLocalFileName(url);
    FileUtils::ConvertToValidFileName(local);
    entry->SetLocalPath(local);

    bool complete = false;
    ClassifyLocalCopy(*entry, complete);
    if (entry->GetReceived() == CacheFileEntry::kCountFailed) {
        // Refused: stays failed.
    } else if (complete) {
        entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, true);
        // 1 of 1 stands for fully received, since the real size is not needed for a copy already
        // on disk. The other branches use an unknown count of 0 expected.
        entry->SetReceived(1);
        entry->SetExpected(1);
        // In a named cache the copy is finished at once. If that fails and no preload was
        // requested, the entry goes back to the not-fetched state, so that a later request loads
        // it again.
        if (!sCacheName.IsEmpty() && !entry->HasFlag(CacheFileEntry::kFlagFinished)) {
            bool const finished = entry->Finish();
            entry->SetFlag(CacheFileEntry::kFlagFinished, finished);
            if (!finished && !entry->HasFlag(CacheFileEntry::kFlagPreloadRequested)) {
                complete = false;
                entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, false);
                entry->SetReceived(CacheFileEntry::kCountUnknown);
                entry->SetExpected(0);
            }
        }
    } else {
        entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, false);
        entry->SetReceived(CacheFileEntry::kCountUnknown);
        entry->SetExpected(0);
    }
    // The folder is needed only when something may still be written to it.
    if (!complete)
        CreateFolderOnce();
    // A status query must not open a pack cached in the default cache; a
    // remote request clears this again.
    if (IsPackKind(entry->GetKind()) && sCacheName.IsEmpty())
        entry->SetFlag(CacheFileEntry::kFlagFinished, true);
    // An entry the table did not accept still belongs to this method and is deleted here.
    if (!pCurrentTable->AddEntry(url, entry)) {
        Memory::Delete(entry);
        entry = nullptr;
    }
    oLock.Unlock();
    return entry;
}

// The first query creates the entry, so a file already on disk can report as complete without a
// request. The result is -1 when there is no table or no entry could be made.
float ClientFileCache::GetFileStatus(String const &name, bool forEngine)
{
    oLock.Lock();
    float status = -1.0f;
    if (pCurrentTable != nullptr) {
        CacheFileEntry *entry = pCurrentTable->GetEntry(name);
        if (entry == nullptr)
            entry = CreateEntry(name);
        if (entry != nullptr)
            status = entry->GetReceiveStatus(forEngine && bFinishOnStatus);
    }
    oLock.Unlock();
    return status;
}

// Unlike GetFileStatus this creates nothing: an unknown name gives -1.
float ClientFileCache::GetSendStatus(String const &name)
{
    CacheFileEntry *entry = GetEntry(name);
    return entry != nullptr ? entry->GetSendStatus() : -1.0f;
}

String ClientFileCache::GetFileHeader(String const &name)
{
    CacheFileEntry *entry = GetEntry(name);
    return entry != nullptr ? entry->GetResponseHeader() : String();
}

// Stops nothing by itself: it sets a flag on the entry that RequestRemote also hands to the
// transfer's hold callback.
void ClientFileCache::PauseReceive(String const &name)
{
    if (CacheFileEntry *entry = GetEntry(name))
        entry->SetFlag(CacheFileEntry::kFlagPaused, true);
}

void ClientFileCache::ResumeReceive(String const &name)
{
    if (CacheFileEntry *entry = GetEntry(name))
        entry->SetFlag(CacheFileEntry::kFlagPaused, false);
}

// ---------------------------------------------------------------------------
// Requests

void ClientFileCache::RequestFile(String const &name, String const &url, String const &body, bool stream,
                                  bool noName)
{
    if (url.IsEmpty())
        return;
    oLock.Lock();
    if (pCurrentTable == nullptr) {
        oLock.Unlock();
        return;
    }
    // An unnamed request is filed under its address, so asking for the same address again finds
    // the same entry.
    String const &key = name.IsEmpty() ? url : name;
    CacheFileEntry *entry = pCurrentTable->GetEntry(key);
    if (entry != nullptr) {
        // Brings a closed or deleted entry back into use. Its old requests are cancelled so that
        // an earlier transfer does not deliver into the entry while the new one runs.
        entry->SetFlag(CacheFileEntry::kFlagClosed | CacheFileEntry::kFlagDeleted, false);
        entry->ResetDataBuffers();
        if (HTTPConnectionManager *manager = GetHTTPManager())
            manager->CancelRequestsForEntry(entry);
    } else {
        entry = CreateEntry(key);
    }
    if (entry == nullptr) {
        oLock.Unlock();
        return;
    }
    // Overrides the kind derived from the key, and must come before the kind is read below to
    // choose the route.
    if (noName)
        entry->SetKind(CacheFileEntry::kKindPackPart);
    // A copy cached for another address is not this file.
    String const stored = entry->GetStoredURL();
    // Compared in stored form, the form in which the entry reports its address. If the name "logo"
    // was cached from one address and is now asked for from another, the copy loses its complete
    // flag and is fetched again. Plain local files are exempt.
    if (!stored.IsEmpty() && !(stored == CacheFileEntry::StoredForm(url)) &&
        entry->HasFlag(CacheFileEntry::kFlagComplete) && !entry->HasFlag(CacheFileEntry::kFlagNoHeader)) {
        // The pack was opened from the copy that is about to be replaced.
        UnmountPack(*entry);
        entry->SetFlag(CacheFileEntry::kFlagComplete | CacheFileEntry::kFlagTransferEnded, false);
        entry->SetFlag(CacheFileEntry::kFlagNeedsHeader, true);
    }
    entry->SetURL(url);
    CacheFileEntry::Kind const kind = entry->GetKind();
    // Temporary and incomplete entries are always requested. A complete one is requested again
    // only if it has a name and is no pack: a complete image asked for by address alone is served
    // from its copy, while under the name "logo" it is loaded anew.
    bool const proceed = kind == CacheFileEntry::kKindTemporary ||
                         !entry->HasFlag(CacheFileEntry::kFlagComplete) ||
                         (!IsPackKind(kind) && !name.IsEmpty());
    if (proceed) {
        if (IsRemoteURL(url))
            RequestRemote(*entry, url, body, stream, name.IsEmpty() || IsPackKind(kind));
        else
            RequestLocal(*entry, url);
    }
    oLock.Unlock();
}

// Takes the path as given if it exists, otherwise tries it below the work path and then the maker
// data folder; the first hit wins.
void ClientFileCache::RequestLocal(CacheFileEntry &entry, String const &url)
{
    String path =
        url.BeginsBy(kFileScheme) ? url.Mid(uint32_t(strlen(kFileScheme)), String::kDefaultEnd) : url;
    FileUtils::ConvertToValidFileName(path);
    if (!FileUtils::FileExists(path)) {
        String const candidates[] = {GetWorkPath(), GetMakerDataFolder()};
        for (String const &folder : candidates) {
            if (folder.IsEmpty())
                continue;
            String candidate(folder);
            // A doubled slash does no harm when the folder already ends in one, as the file system
            // reads both as a single separator.
            candidate += '/';
            candidate += path;
            if (FileUtils::FileExists(candidate)) {
                path = candidate;
                break;
            }
        }
    }
    entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, false);
    entry.SetHeaderLength(0);
    bool const found = FileUtils::FileExists(path);
    // The check applies to the path finally chosen, with links and ".." resolved, so a relative
    // name that climbs out of the permitted folders is refused as well.
    if (found && !IsReadablePath(path)) {
        Log::WarningF(EngineCore::LogCategory::kNone,
                      "Cache : '%s' is outside the folders a game may read, refused", url.GetBuffer());
        entry.SetFlag(CacheFileEntry::kFlagNoHeader | CacheFileEntry::kFlagTransferEnded |
                          CacheFileEntry::kFlagComplete,
                      true);
        entry.SetReceived(CacheFileEntry::kCountFailed);
        entry.SetExpected(CacheFileEntry::kCountFailed);
        return;
    }
    // A missing file is not a failure: the entry returns to the unknown state and stays
    // incomplete, so a later request tries again.
    if (!found) {
        entry.SetFlag(CacheFileEntry::kFlagNoHeader, true);
        entry.SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, false);
        entry.SetReceived(CacheFileEntry::kCountUnknown);
        entry.SetExpected(0);
        return;
    }
    entry.SetFlag(CacheFileEntry::kFlagNoHeader | CacheFileEntry::kFlagComplete |
                      CacheFileEntry::kFlagTransferEnded,
                  true);
    entry.SetLocalPath(path);
    entry.SetReceived(1);
    entry.SetExpected(1);
    // Temporary content lives in the entry's buffers, where SendFile reads it, so the file is
    // loaded now. The first buffer is emptied before reuse, under the entry's lock.
    if (entry.GetKind() == CacheFileEntry::kKindTemporary) {
        entry.Lock();
        Buffer *first = entry.GetFirstBuffer();
        if (first == nullptr)
            first = entry.AddDataBuffer(0);
        if (first != nullptr) {
            first->Empty(false);
            first->LoadFromFile(path.GetBuffer(), 0, 0);
        }
        entry.Unlock();
    }
    if (!entry.HasFlag(CacheFileEntry::kFlagFinished))
        entry.SetFlag(CacheFileEntry::kFlagFinished, entry.Finish());
}

// Resets the entry to a fresh download, then hands it to the HTTP manager with its callbacks. The
// transfer runs on after this returns.
void ClientFileCache::RequestRemote(CacheFileEntry &entry, String const &url, String const &body, bool stream,
                                    bool packReceive)
{
    // Otherwise the file manager could still serve the bytes of the older copy.
    if (Kernel::GetInstance()->GetFileManager() != nullptr)
        Kernel::GetInstance()->GetFileManager()->RemovePreloadedFile(entry.GetLocalPath());
    entry.SetFlag(CacheFileEntry::kFlagFinished | CacheFileEntry::kFlagPreloadRequested |
                      CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete |
                      CacheFileEntry::kFlagHeaderChecked | CacheFileEntry::kFlagNoHeader,
                  false);
    // A new download rewrites the local copy from its header on; its bytes
    // are never appended to an older copy.
    entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, true);
    // Zero received marks a requested file, in contrast to kCountUnknown for one not yet asked
    // for.
    entry.SetReceived(0);
    entry.SetExpected(0);
    if (stream)
        entry.SetKind(CacheFileEntry::kKindStream);
    HTTPConnectionManager *manager = GetHTTPManager();
    if (manager == nullptr)
        return;
    HTTPCallbacks callbacks;
    callbacks.pReceive = packReceive ? &OnReceivePackData : &OnReceiveData;
    // The manager keeps the bare addresses of the entry and this cache, so requests must be
    // cancelled before either goes away.
    callbacks.pReceiveUser1 = &entry;
    callbacks.pReceiveUser2 = this;
    callbacks.pHold = &IsReceivePaused;
    callbacks.pHoldUser1 = &entry;
    callbacks.pHoldUser2 = this;
    callbacks.pCancelCheck = &IsEntryDeleted;
    callbacks.pCancelUser1 = &entry;
    callbacks.pCancelUser2 = this;
    if (!body.IsEmpty()) {
        // The body is given to the manager first and goes out with the POST request that follows;
        // an empty body makes it a GET.
        manager->AppendPostText(body);
        manager->SendPostRequest(callbacks, url, String());
    } else {
        manager->SendGetRequest(callbacks, url, String());
    }
}

// Completes a relative address from the base or, if that is empty, from the link's source page.
// With a page at /dir/page on some host, x.png becomes /dir/x.png and /x.png becomes /x.png on the
// same host. Without an absolute base the address comes back unchanged.
String ClientFileCache::ResolveURL(String const &url, ClientNetLink *link, String const &base)
{
    if (url.Contains(String("://")))
        return url;
    String root = !base.IsEmpty() ? base : (link != nullptr ? link->GetSourcePage() : String());
    if (root.IsEmpty() || !root.Contains(String("://")))
        return url;
    // Skips the three characters of "://", so the next slash found starts the path and is not part
    // of the scheme. No such slash means the base is a bare host.
    int const hostStart = root.FindFirst("://") + 3;
    int const pathStart = root.FindFirst("/", uint32_t(hostStart));
    String resolved;
    if (url.BeginsBy("/")) {
        resolved = pathStart < 0 ? root : root.Left(uint32_t(pathStart));
    } else {
        int const lastSlash = root.FindLast('/');
        // A bare host is used whole, because its last slash belongs to "://" and cutting there
        // would lose the host.
        resolved = pathStart < 0 ? root : root.Left(uint32_t(lastSlash));
        resolved += '/';
    }
    resolved += url;
    return resolved;
}

// ---------------------------------------------------------------------------
// Deleting and clearing

void ClientFileCache::RemoveFromFileManager(String const &path)
{
    // Takes the path off the preload, validation, write and rejection lists alike, so that none
    // still refers to a file that is being dropped.
    EngineCore::FileManager *fileManager = Kernel::GetInstance()->GetFileManager();
    if (fileManager == nullptr || path.IsEmpty())
        return;
    fileManager->RemovePreloadedFile(path);
    fileManager->RemovePreloadingFile(path);
    fileManager->RemoveValidatedFile(path);
    fileManager->RemoveValidatingFile(path);
    fileManager->RemoveWriteFile(path);
    fileManager->RemoveRejectedFile(path);
}

// Does nothing for an entry without a pack or of another kind. Either way the entry's own pointer
// is cleared at the end, so it cannot refer to a deleted pack.
void ClientFileCache::UnmountPack(CacheFileEntry &entry)
{
    PakFile *pack = entry.GetPakFile();
    EngineCore::FileManager *fileManager = Kernel::GetInstance()->GetFileManager();
    if (pack == nullptr || !IsPackKind(entry.GetKind()))
        return;
    // The file manager's list owns the pack; one it no longer lists is gone.
    for (uint32_t i = 0; fileManager != nullptr && i < fileManager->GetPakFileCount(); ++i) {
        // Only the address is compared, so a pack that is already gone is never touched. The loop
        // ends at the deletion and does not walk the list further.
        if (fileManager->GetPakFileAt(i) == pack) {
            delete pack;
            break;
        }
    }
    entry.SetPakFile(nullptr);
}

// Returns the entry to an unrequested, deleted state but leaves it in the table, where RequestFile
// can revive it. Callers cancel its transfers first and hold the entry's lock.
void ClientFileCache::ForgetEntry(CacheFileEntry &entry)
{
    entry.SetFlag(CacheFileEntry::kFlagFinished | CacheFileEntry::kFlagPreloadRequested, false);
    entry.SetFlag(CacheFileEntry::kFlagDeleted | CacheFileEntry::kFlagNeedsHeader, true);
    String const &path = entry.GetLocalPath();
    RemoveFromFileManager(path);
    entry.SetReceived(CacheFileEntry::kCountUnknown);
    entry.SetSent(CacheFileEntry::kCountUnknown);
    entry.SetExpected(0);
    entry.SetToSend(0);
    entry.DestroyDataBuffers();
    // Only copies the cache made, in its own folder, are deleted.
    if (entry.GetKind() != CacheFileEntry::kKindStream && !entry.HasFlag(CacheFileEntry::kFlagNoHeader) &&
        !path.IsEmpty() && IsInCacheFolder(path))
        FileUtils::DeleteFileA(path);
}

// True means that the entry was known, not that a file was removed: plain local files stay on
// disk.
bool ClientFileCache::DeleteFile(String const &name)
{
    oLock.Lock();
    CacheFileEntry *entry =
        pCurrentTable != nullptr ? pCurrentTable->GetEntry(WithoutWorkPath(name)) : nullptr;
    if (entry == nullptr) {
        oLock.Unlock();
        return false;
    }
    entry->Lock();
    if (HTTPConnectionManager *manager = GetHTTPManager())
        manager->CancelRequestsForEntry(entry);
    entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, false);
    ForgetEntry(*entry);
    entry->Unlock();
    oLock.Unlock();
    return true;
}

// Works in two passes: first the entries with their packs, buffers and files, then files in the
// folder that have no entry, such as those left by an earlier run.
void ClientFileCache::ClearCache()
{
    oLock.Lock();
    HTTPConnectionManager *manager = GetHTTPManager();
    if (pCurrentTable != nullptr) {
        for (uint32_t i = 0; i < pCurrentTable->GetEntryCount(); ++i) {
            CacheFileEntry *entry = pCurrentTable->GetEntryAt(i);
            // Entries are destroyed below: no transfer may still call them.
            if (manager != nullptr)
                manager->CancelRequestsForEntry(entry);
            entry->Lock();
            UnmountPack(*entry);
            ForgetEntry(*entry);
            entry->Unlock();
        }
        // Comes after the loop because entries are reached by index, and each must be cancelled,
        // unmounted and unlocked before it is destroyed.
        pCurrentTable->DestroyAllEntries();
    }
    // Whatever else lies in the folder: only files named as cache files.
    String const folder = WithoutTrailingSlash(sCacheFolder);
    Array<String> names;
    // Requires an absolute folder other than "/", so that a relative or root path never starts a
    // bulk deletion.
    if (folder.BeginsBy("/") && folder.GetLength() > 1 && FileUtils::FindFiles(folder + "/*", names)) {
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            if (IsCacheFileName(names[i]))
                FileUtils::DeleteFileA(sCacheFolder + names[i]);
    }
    oLock.Unlock();
}

// Works on the disk alone: entries and the lock are not touched. Unlike ClearCache it also removes
// the folder belonging to each cache file.
void ClientFileCache::DeleteCacheFiles()
{
    String const folder = WithoutTrailingSlash(sCacheFolder);
    Array<String> names;
    if (!folder.BeginsBy("/") || folder.GetLength() < 2 || !FileUtils::FindFiles(folder + "/*", names))
        return;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        if (!IsCacheFileName(names[i]))
            continue;
        String const path = sCacheFolder + names[i];
        FileUtils::DeleteFileA(path);
        // The folder has the file's name with a "0" added, so a file ending in 1 has a folder
        // ending in 10.
        String const subfolder = path + "0";
        if (FileUtils::DirectoryExists(subfolder))
            FileUtils::DeleteDirectory(subfolder, true);
    }
}

// ---------------------------------------------------------------------------
// Files made from buffers

bool ClientFileCache::CreateFileFromBuffer(String const &name, Buffer const &buffer)
{
    oLock.Lock();
    if (pCurrentTable == nullptr) {
        oLock.Unlock();
        return false;
    }
    CacheFileEntry::Kind const kind = CacheFileEntry::GetKindFromName(name);
    String local = GetLocalFileName(name);
    FileUtils::ConvertToValidFileName(local);
    // A file address can name a path anywhere, so the target is confined to the cache folder.
    // Temporary entries are exempt because they stay in memory and are not written.
    if (kind != CacheFileEntry::kKindTemporary && !IsInCacheFolder(local)) {
        Log::WarningF(EngineCore::LogCategory::kNone,
                      "Cache : '%s' would be written outside the cache folder, refused", name.GetBuffer());
        oLock.Unlock();
        return false;
    }
    CacheFileEntry *entry = pCurrentTable->GetEntry(name);
    if (entry == nullptr) {
        // The entry is made directly, without CreateEntry, because the new content replaces
        // whatever a look at the disk would find.
        if (Memory::New(entry) == nullptr || !pCurrentTable->AddEntry(name, entry)) {
            Memory::Delete(entry);
            oLock.Unlock();
            return false;
        }
        entry->SetDayStamp(iDayStamp);
    }
    entry->SetKind(kind);
    entry->SetLocalPath(local);
    entry->SetFlag(CacheFileEntry::kFlagNeedsHeader | CacheFileEntry::kFlagDeleted, false);
    entry->SetFlag(CacheFileEntry::kFlagComplete, true);

    entry->Lock();
    bool done = true;
    Buffer *last = entry->GetLastBuffer();
    if (last == nullptr)
        last = entry->AddDataBuffer(0);
    uint32_t const size = buffer.GetDataSize();
    if (last == nullptr) {
        done = false;
    } else if (kind == CacheFileEntry::kKindTemporary) {
        entry->SetReceived(size);
        if (size != 0)
            done = last->AddData(size, buffer.GetData());
    } else {
        CreateFolderOnce();
        // The file is the secure marker followed by the content. Recording the marker's length as
        // the header length lets LoadEntryBytes skip it and lets SendFile recognise the file.
        entry->SetHeaderLength(CacheFileEntry::kMagicLength);
        entry->SetReceived(size);
        last->Empty(false);
        // Each step runs only if the one before succeeded, so a buffer that could not be filled is
        // not saved.
        done = last->AddData(CacheFileEntry::kMagicLength, CacheFileEntry::kSecureMarker) &&
               last->AddData(size, buffer.GetData()) &&
               FileUtils::SaveFileBuffer(FileUtils::Pool(1), local, *last);
        if (!done)
            Log::WarningF(EngineCore::LogCategory::kNone, "Cache : could not write '%s'", local.GetBuffer());
        // The preloaded bytes include the marker, just like the file, so the same offset fits
        // both. This must happen before the buffer is emptied below.
        if (done)
            if (EngineCore::FileManager *fileManager = Kernel::GetInstance()->GetFileManager())
                fileManager->AddPreloadedFile(local, last->GetDataSize(), last->GetData(), true);
        entry->SetFlag(CacheFileEntry::kFlagFinished, true);
        last->Empty(true);
    }
    entry->Unlock();
    oLock.Unlock();
    return done;
}

// ---------------------------------------------------------------------------
// Sending

bool ClientFileCache::LoadEntryBytes(CacheFileEntry &entry, Buffer &bytes)
{
    // Skips the cache header or marker, so that the receiver gets the content alone. Plain local
    // files have a length of 0 here.
    uint32_t const offset = entry.GetHeaderLength();
    String path(entry.GetLocalPath());
    EngineCore::FileManager *fileManager = Kernel::GetInstance()->GetFileManager();
    if (fileManager != nullptr && fileManager->IsFilePreloaded(path) &&
        fileManager->OpenPreloadedFile(path, &bytes, offset, 0))
        return true;
    // Clears whatever a failed preload read left behind before the file is read from disk.
    bytes.Empty(false);
    // A load that yields no bytes counts as an empty file, not as a failure.
    return bytes.LoadFromFile(entry.GetLocalPath().GetBuffer(), offset, 0) || bytes.IsEmpty();
}

// The destination must start with the file scheme, which is cut off without a test here; SendFile
// has checked it.
bool ClientFileCache::CopyToFile(CacheFileEntry &entry, String const &destination, Buffer const &bytes)
{
    String path = destination.Mid(uint32_t(strlen(kFileScheme)), String::kDefaultEnd);
    FileUtils::ConvertToValidFileName(path);
    if (!IsWritablePath(path)) {
        Log::WarningF(EngineCore::LogCategory::kNone,
                      "Cache : '%s' is outside the folders a game may write, refused",
                      destination.GetBuffer());
        entry.SetSent(CacheFileEntry::kCountFailed);
        entry.SetToSend(CacheFileEntry::kCountFailed);
        return false;
    }
    int const slash = path.FindLast('/');
    if (slash > 0) {
        String const folder = path.Left(uint32_t(slash));
        // The path check accepts folders that do not exist yet, so the target's folder may have to
        // be created.
        if (!FileUtils::DirectoryExists(folder))
            FileUtils::CreateDirectoryA(folder);
    }
    if (!FileUtils::SaveFileBuffer(FileUtils::Pool(1), path, bytes)) {
        entry.SetSent(CacheFileEntry::kCountFailed);
        entry.SetToSend(CacheFileEntry::kCountFailed);
        return false;
    }
    // Equal counts mean all sent, for example 500 of 500. An empty file gives 0 of 0, just as at
    // the start of an upload, and the done flag tells the two apart.
    entry.SetSent(bytes.GetDataSize());
    entry.SetToSend(bytes.GetDataSize());
    entry.SetFlag(CacheFileEntry::kFlagUploadDone, true);
    return true;
}

// True means that the request was handed to the HTTP manager, not that the data has arrived;
// progress comes later through OnSendProgress.
bool ClientFileCache::Upload(CacheFileEntry &entry, String const &destination, String const &key,
                             Buffer const &bytes, bool asForm)
{
    HTTPConnectionManager *manager = GetHTTPManager();
    if (manager == nullptr)
        return false;
    // Reset before the request is made, so that progress reports start from clean counts.
    entry.SetSent(0);
    entry.SetToSend(bytes.GetDataSize());
    entry.SetFlag(CacheFileEntry::kFlagUploadDone, false);
    // No hold callback is set, so PauseReceive has no effect on uploads.
    HTTPCallbacks callbacks;
    callbacks.pReceive = &OnSendProgress;
    callbacks.pReceiveUser1 = &entry;
    callbacks.pReceiveUser2 = this;
    callbacks.pCancelCheck = &IsEntryDeleted;
    callbacks.pCancelUser1 = &entry;
    callbacks.pCancelUser2 = this;
    // Temporary content goes out as a form field. Cached files go as a file post named after the
    // last part of the key, so save/slot1.dat is sent as slot1.dat.
    if (asForm) {
        manager->AddPostValue(String(kContentFieldName), bytes.GetDataSize(), bytes);
        manager->SendPostRequest(callbacks, destination, String());
        return true;
    }
    int const slash = key.FindLast('/');
    String const fileName = slash >= 0 ? key.Mid(uint32_t(slash + 1), String::kDefaultEnd) : key;
    manager->SendFilePostRequest(&bytes, fileName, callbacks, destination, String());
    return true;
}

bool ClientFileCache::SendFile(String const &destination, String const &key)
{
    oLock.Lock();
    CacheFileEntry *entry =
        pCurrentTable != nullptr ? pCurrentTable->GetEntry(WithoutWorkPath(key)) : nullptr;
    // The failed count is tested separately because a refused entry also carries the complete
    // flag.
    if (entry == nullptr || !entry->HasFlag(CacheFileEntry::kFlagComplete) ||
        entry->HasFlag(CacheFileEntry::kFlagDeleted) ||
        entry->GetReceived() == CacheFileEntry::kCountFailed) {
        oLock.Unlock();
        return false;
    }
    bool const toFile = destination.BeginsBy(kFileScheme);
    bool sent = false;
    if (entry->GetKind() == CacheFileEntry::kKindTemporary) {
        Buffer bytes;
        entry->Lock();
        // The content may be spread over several buffers; it is joined in order under the entry's
        // lock.
        for (uint32_t i = 0; i < entry->GetDataBuffers().GetCount(); ++i)
            bytes.AddData(entry->GetDataBuffers()[i]->GetDataSize(), entry->GetDataBuffers()[i]->GetData());
        entry->Unlock();
        sent =
            toFile ? CopyToFile(*entry, destination, bytes) : Upload(*entry, destination, key, bytes, true);
    } else if (toFile && entry->GetHeaderLength() != CacheFileEntry::kMagicLength &&
               (pNetLink == nullptr || !pNetLink->IsFileCopyOfCachedFilesAllowed())) {
        // Only files the engine handed over may be copied to a file, unless
        // the network link allows a copy of any cached file.
        entry->SetSent(CacheFileEntry::kCountFailed);
        entry->SetToSend(CacheFileEntry::kCountFailed);
    } else if (!toFile && entry->HasFlag(CacheFileEntry::kFlagNoHeader)) {
        // A local file the cache does not own never leaves the machine.
        Log::WarningF(EngineCore::LogCategory::kNone, "Cache : '%s' is not a cache file and is not sent",
                      key.GetBuffer());
        entry->SetSent(CacheFileEntry::kCountFailed);
        entry->SetToSend(CacheFileEntry::kCountFailed);
    } else {
        Buffer bytes;
        if (!LoadEntryBytes(*entry, bytes)) {
            entry->SetSent(CacheFileEntry::kCountFailed);
            entry->SetToSend(CacheFileEntry::kCountFailed);
        } else {
            sent = toFile ? CopyToFile(*entry, destination, bytes)
                          : Upload(*entry, destination, key, bytes, false);
        }
    }
    oLock.Unlock();
    return sent;
}

} // namespace Tovarin::ClientCore
