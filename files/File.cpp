#include "files/File.h"

#include "files/Compressor.h"
#include "files/FileManager.h"
#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "graphics/device/Wave.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::EngineCore {

static_assert(std::endian::native == std::endian::little, "the file encoding is the machine's byte order");

namespace {

// Load and save problems go to the "Load/Save" category.
// Room for the text of any number that a text-mode read parses.
constexpr uint32_t kNumberTextSize = 64;
constexpr uint32_t kSizeHintAttempts = 8;
constexpr uint8_t kTextEndByte = 255;

// ---------------------------------------------------------------------------
// The file manager's side of loading, saving and streaming. Every call goes
// through the kernel's file manager and does nothing while there is none.

FileManager *GetFileManager() { return Kernel::GetInstance()->GetFileManager(); }

uint32_t GetStreamChunkSize()
{
    FileManager *fileManager = GetFileManager();
    return fileManager != nullptr ? fileManager->GetMaxStreamSize() : File::kDefaultStreamChunkSize;
}

bool OpenPreloadedFile(String &path, Buffer &buffer, uint32_t offset, uint32_t maxBytes)
{
    FileManager *fileManager = GetFileManager();
    return fileManager != nullptr && fileManager->OpenPreloadedFile(path, &buffer, offset, maxBytes);
}

bool OpenFileInPackFile(String &path, Buffer &buffer, uint32_t &size, char **reserved, uint32_t offset,
                        uint32_t maxBytes)
{
    FileManager *fileManager = GetFileManager();
    return fileManager != nullptr &&
           fileManager->OpenFileInPackFile(path, &buffer, size, reserved, offset, maxBytes);
}

void AddStreamFile(File *file)
{
    if (FileManager *fileManager = GetFileManager())
        fileManager->AddStreamFile(file);
}

void RemoveStreamFile(File *file)
{
    if (FileManager *fileManager = GetFileManager())
        fileManager->RemoveStreamFile(file);
}

void RemovePreloadedFile(String const &path)
{
    if (FileManager *fileManager = GetFileManager())
        fileManager->RemovePreloadedFile(path);
}

// Keeps a copy of a file loaded from disk among the preloaded files, within
// the file manager's keep budget; only the player keeps copies.
void AddPreloadedFile(String const &path, Buffer const &buffer)
{
    FileManager *fileManager = GetFileManager();
    if (fileManager == nullptr || fileManager->GetMaxKeepSize() == 0 ||
        Kernel::GetInstance()->GetMode() != Kernel::kModeRuntime)
        return;
    fileManager->AddPreloadedFile(path, buffer.GetDataSize(), buffer.GetData(), true);
}

uint32_t GetCRCInPackFile(String const &path)
{
    FileManager *fileManager = GetFileManager();
    return fileManager != nullptr ? fileManager->GetCRCInPackFile(path) : 0;
}

// ---------------------------------------------------------------------------
// Disk names. A game made on a case-insensitive file system may name a file
// with other letter cases than the disk has: the exact name is tried first,
// then, folder by folder, a name that differs only in case.

// Looks at the disk made for a name, on this thread: an inspection count,
// read by tests of what a lookup costs.
thread_local uint64_t tDiskProbes = 0;
// Paths looked for on disk, and bases asked about, on this thread.
thread_local uint64_t tDiskSearches = 0;
thread_local uint64_t tLoadOpens = 0;

bool IsRegularFile(String const &path)
{
    ++tDiskProbes;
    uint32_t size;
    return FileUtils::GetFileSize(path, size);
}

bool PathExists(String const &path)
{
    ++tDiskProbes;
    return FileUtils::FileExists(path);
}

String Concatenate(String const &a, String const &b)
{
    String joined(a);
    joined += b;
    return joined;
}

String JoinName(String const &folder, String const &name)
{
    if (folder.IsEmpty())
        return name;
    String joined(folder);
    if (!joined.EndsBy("/"))
        joined += '/';
    joined += name;
    return joined;
}

// Folder listings for the case-insensitive step. Without them, every name
// that is missing (a model naming many absent models, a texture tried under
// each of its extensions) read its whole folder again. A listing is reused
// while the folder's stamp is unchanged, and only once the folder's last
// change lies the settle time before the listing was read: a file system that
// keeps coarse times could leave the stamp as it was for a change made within
// the same tick. Loader threads and the file thread look names up at once,
// so the listings are shared under one lock.
constexpr uint32_t kMaxKeptFolderListings = 32;
// Folder times that are not whole multiples of this step come from a file
// system that keeps times finer than it.
constexpr int64_t kFineFolderTimeStep = 10000000;
// Folders found missing from their parent's listing, kept for the names
// asked for under them (a texture's kind folder under a work path that has
// none, tried for every texture and extension).
constexpr uint32_t kMaxKeptMissingFolders = 32;

struct FoldedName
{
    String sFolded;
    uint32_t iPosition;
};

struct FolderListing
{
    String sFolder;
    FileUtils::FolderStamp oStamp;
    // The names as listed, and their index by upper-cased name, then by
    // position, so that of names differing only in case the first listed wins.
    Array<String> aNames;
    Array<FoldedName> aIndex;
    // Whether the folder's last change came the settle time before the read.
    bool bSettled = false;
    uint64_t iLastUse = 0;
};

// A folder a path named that its parent's listing did not hold: the path
// as far as that folder, the parent and the folder's name.
struct MissingFolder
{
    String sPath;
    String sParent;
    String sName;
    uint64_t iLastUse = 0;
};

struct FolderListings
{
    Thread::Mutex oLock;
    FolderListing aKept[kMaxKeptFolderListings];
    uint32_t iKept = 0;
    MissingFolder aMissing[kMaxKeptMissingFolders];
    uint32_t iMissing = 0;
    uint64_t iUseClock = 0;
    int64_t iSettleTime = File::kFolderSettleTime;
    int64_t iFineSettleTime = File::kFineFolderSettleTime;
    std::atomic<uint32_t> iReads{0};
};

// A slot of a kept table that is full at `Max` entries: the next free one,
// or else the one least recently used.
template <class Entry, uint32_t Max> Entry *TakeSlot(Entry (&slots)[Max], uint32_t &used)
{
    if (used < Max)
        return &slots[used++];
    Entry *oldest = &slots[0];
    for (uint32_t i = 1; i < Max; ++i) {
        if (slots[i].iLastUse < oldest->iLastUse)
            oldest = &slots[i];
    }
    return oldest;
}

FolderListings &GetFolderListings()
{
    static FolderListings listings;
    return listings;
}

bool FoldedBefore(FoldedName const &a, FoldedName const &b)
{
    int order = strcmp(a.sFolded.GetBuffer(), b.sFolded.GetBuffer());
    return order != 0 ? order < 0 : a.iPosition < b.iPosition;
}

void ReadFolderListing(FolderListing &listing, String const &folder, FolderListings &listings)
{
    listings.iReads.fetch_add(1, std::memory_order_relaxed);
    Array<String> paths;
    FileUtils::FindFilesInDirectory(0, folder.IsEmpty() ? String(".") : folder, "*", false, paths);
    listing.aNames.RemoveAll();
    listing.aIndex.RemoveAll();
    listing.aNames.Reserve(paths.GetCount());
    listing.aIndex.Reserve(paths.GetCount());
    for (uint32_t i = 0; i < paths.GetCount(); ++i) {
        listing.aNames.Add(paths[i].TrimBeforeLastSlash(false, false));
        String folded(listing.aNames[i]);
        listing.aIndex.Add(FoldedName{folded.ToUpper(), i});
    }
    std::sort(listing.aIndex.GetData(), listing.aIndex.GetData() + listing.aIndex.GetCount(), FoldedBefore);
}

// The listing kept for the folder of that name (`length` bytes of `folder`)
// as it was last read, without a look at the disk; null when none is kept.
FolderListing *FindKeptListing(char const *folder, uint32_t length, FolderListings &listings)
{
    for (uint32_t i = 0; i < listings.iKept; ++i) {
        String const &kept = listings.aKept[i].sFolder;
        if (kept.GetLength() == length && memcmp(kept.GetBuffer(), folder, length) == 0)
            return &listings.aKept[i];
    }
    return nullptr;
}

// The scope whose opens look at each folder once on this thread, if any.
thread_local File::SingleLookPerFolder *tFoldersLooked = nullptr;

// The listing of a folder that is one now, read again when the folder
// changed since; null when it is no folder. The folder's stamp is one look
// at the disk, once an open.
FolderListing *GetFolderListing(String const &folder, FolderListings &listings)
{
    FolderListing *listing = FindKeptListing(folder.GetBuffer(), folder.GetLength(), listings);
    // A slot that this open looked at holds that folder as looked at, or
    // one read since the look.
    if (listing != nullptr && tFoldersLooked != nullptr && tFoldersLooked->Holds(listing)) {
        listing->iLastUse = ++listings.iUseClock;
        return listing;
    }
    ++tDiskProbes;
    FileUtils::FolderStamp stamp;
    if (!FileUtils::GetFolderStamp(folder, stamp))
        return nullptr;
    if (listing == nullptr) {
        listing = TakeSlot(listings.aKept, listings.iKept);
        // The stamp kept from the folder it held tells this one apart.
        listing->sFolder = folder;
    }
    listing->iLastUse = ++listings.iUseClock;
    if (!listing->bSettled || !listing->oStamp.SameFolderState(stamp)) {
        ReadFolderListing(*listing, folder, listings);
        listing->oStamp = stamp;
        // A change made after this read is stamped with the read's time or
        // later, less the file system's step, so it differs from a stamp
        // that lies that step before the read. A stamp off the grid of
        // 10 ms comes from a file system that keeps finer times.
        bool const fine = stamp.iChanged % kFineFolderTimeStep != 0;
        int64_t const settle = fine ? listings.iFineSettleTime : listings.iSettleTime;
        listing->bSettled = stamp.iChanged < stamp.iReadAt - settle;
    }
    if (tFoldersLooked != nullptr)
        tFoldersLooked->Add(listing);
    return listing;
}

// A name upper-cased as the listings index it, without an allocation for
// the usual lengths.
class FoldedKey
{
public:
    FoldedKey(char const *name, uint32_t length)
    {
        if (length < sizeof(aShort)) {
            for (uint32_t i = 0; i < length; ++i)
                aShort[i] = char(toupper(static_cast<unsigned char>(name[i])));
            aShort[length] = '\0';
            pText = aShort;
        } else {
            sLong.AddData(length, name);
            pText = sLong.ToUpper().GetBuffer();
        }
    }
    explicit FoldedKey(String const &name) : FoldedKey(name.GetBuffer(), name.GetLength()) {}
    FoldedKey(FoldedKey const &) = delete;
    FoldedKey &operator=(FoldedKey const &) = delete;

    char const *GetText() const { return pText; }

private:
    String sLong;
    char const *pText = nullptr;
    // Last, so that a write past its end leaves the key, where the address
    // checks of the sanitized build see it.
    char aShort[256];
};

// How a name is matched against a listing: the whole name, or its
// beginning (the names that go on past it).
enum class NameMatch
{
    kWhole,
    kBeginning
};

// The listed name that equals the key but for letter case (the first
// listed of several), or with kBeginning the first listed of those that
// begin with it; null when there is none.
String const *FindListedIgnoringCase(FolderListing const &listing, FoldedKey const &key,
                                     NameMatch match = NameMatch::kWhole)
{
    FoldedName const *begin = listing.aIndex.GetData();
    FoldedName const *end = begin + listing.aIndex.GetCount();
    FoldedName const *first =
        std::lower_bound(begin, end, key.GetText(), [](FoldedName const &a, char const *b) {
            return strcmp(a.sFolded.GetBuffer(), b) < 0;
        });
    if (first == end)
        return nullptr;
    char const *folded = first->sFolded.GetBuffer();
    bool const found = match == NameMatch::kWhole
                           ? strcmp(folded, key.GetText()) == 0
                           : strncmp(folded, key.GetText(), strlen(key.GetText())) == 0;
    return found ? &listing.aNames[first->iPosition] : nullptr;
}

// Keeps a folder found missing from its parent's listing, in place of the
// one least recently used when all are taken.
void KeepMissingFolder(String const &parent, String const &name, FolderListings &listings)
{
    MissingFolder *kept = TakeSlot(listings.aMissing, listings.iMissing);
    kept->sPath = JoinName(parent, name);
    kept->sParent = parent;
    kept->sName = name;
    kept->iLastUse = ++listings.iUseClock;
}

// The kept missing folder that the path lies under, or null.
MissingFolder *FindMissingFolderOf(String const &path, FolderListings &listings)
{
    for (uint32_t i = 0; i < listings.iMissing; ++i) {
        String const &under = listings.aMissing[i].sPath;
        if (path.GetLength() > under.GetLength() && path.GetAt(under.GetLength()) == '/' &&
            path.BeginsBy(under))
            return &listings.aMissing[i];
    }
    return nullptr;
}

void ForgetMissingFolder(MissingFolder *missing, FolderListings &listings)
{
    MissingFolder &last = listings.aMissing[--listings.iMissing];
    if (missing != &last)
        *missing = last;
    last = MissingFolder();
}

// The entry of the folder named `name` but for letter case. A folder that is
// not there at all, and that a longer path goes on under, is kept as missing.
bool FindEntryIgnoringCase(String const &folder, String const &name, String &found, bool pathGoesOn)
{
    FolderListings &listings = GetFolderListings();
    listings.oLock.Lock();
    FolderListing const *listing = GetFolderListing(folder, listings);
    String const *listed = listing != nullptr ? FindListedIgnoringCase(*listing, FoldedKey(name)) : nullptr;
    if (listed != nullptr)
        found = JoinName(folder, *listed);
    else if (listing != nullptr && pathGoesOn)
        KeepMissingFolder(folder, name, listings);
    listings.oLock.Unlock();
    return listed != nullptr;
}

// Whether the kept listings tell that nothing is at the path, for one look
// at the disk (the stamp of the folder whose listing tells it): the name is
// not in its own folder's listing, or a folder on its way was found missing
// from its parent's listing and still is. Either listing is read again when
// its folder changed. Any other path is left to the search, which finds
// the same: neither the name as written nor one in another letter case.
// With kBeginning, the path's last component is the beginning of names, and
// what is told is that none of them is there.
bool IsKnownMissing(String const &path, NameMatch match = NameMatch::kWhole)
{
    char const *text = path.GetBuffer();
    int const slash = path.FindLast('/');
    uint32_t const folderLength = slash < 0 ? 0 : (slash == 0 ? 1 : uint32_t(slash));
    char const *name = text + slash + 1;
    uint32_t const nameLength = path.GetLength() - uint32_t(slash + 1);
    bool const plainName = nameLength > 0 && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
    FolderListings &listings = GetFolderListings();
    listings.oLock.Lock();
    bool known = false;
    FolderListing *kept = plainName ? FindKeptListing(text, folderLength, listings) : nullptr;
    // A name that the kept listing holds is most likely there: it is looked
    // for at once, with no look at the stamp first.
    FoldedKey const key(name, kept != nullptr ? nameLength : 0);
    if (kept != nullptr && FindListedIgnoringCase(*kept, key, match) == nullptr) {
        FolderListing const *listing = GetFolderListing(kept->sFolder, listings);
        known = listing != nullptr && FindListedIgnoringCase(*listing, key, match) == nullptr;
    } else if (MissingFolder *missing = kept == nullptr ? FindMissingFolderOf(path, listings) : nullptr) {
        missing->iLastUse = ++listings.iUseClock;
        FolderListing const *listing = GetFolderListing(missing->sParent, listings);
        known = listing != nullptr && FindListedIgnoringCase(*listing, FoldedKey(missing->sName)) == nullptr;
        if (!known)
            ForgetMissingFolder(missing, listings);
    }
    listings.oLock.Unlock();
    return known;
}

bool FindOnDisk(String const &path, String &found)
{
    ++tDiskSearches;
    if (IsKnownMissing(path))
        return false;
    if (IsRegularFile(path)) {
        found = path;
        return true;
    }
    // The path as it is written, one prefix a component: the names asked
    // for are mostly missing from a folder that is there, or lie under a
    // folder or two that are missing, so the longest prefix that is on the
    // disk as written is looked for from the end, which costs a look or two
    // however deep the path lies. Every shorter prefix is there as well (the
    // system resolves each one on the way), so a walk from the root that
    // takes the written name wherever it is there would come to the same
    // prefix.
    Array<String> components;
    Array<String> prefixes;
    uint32_t const length = path.GetLength();
    uint32_t position = 0;
    String current;
    if (path.GetAt(0) == '/') {
        current = "/";
        position = 1;
    }
    String const root(current);
    while (position < length) {
        int slash = path.FindFirst("/", position);
        uint32_t end = slash < 0 ? length : uint32_t(slash);
        String component = path.Mid(position, end - position);
        position = end + 1;
        if (component.IsEmpty())
            continue;
        current = JoinName(current, component);
        if (components.Add(component) == Array<String>::kInvalidIndex ||
            prefixes.Add(current) == Array<String>::kInvalidIndex)
            return false;
    }
    uint32_t const count = prefixes.GetCount();
    // The whole path is no file; whether it is there at all is looked at
    // below, as for any other component.
    uint32_t written = count > 0 ? count - 1 : 0;
    while (written > 0 && !PathExists(prefixes[written - 1]))
        --written;
    bool const nextMissing = written + 1 < count;
    // Below the written prefix, a name that is there as written is taken as
    // it is, and any other is looked for in another letter case.
    current = written > 0 ? prefixes[written - 1] : root;
    for (uint32_t i = written; i < count; ++i) {
        String exact = JoinName(current, components[i]);
        if (!(i == written && nextMissing) && PathExists(exact)) {
            current = exact;
            continue;
        }
        if (components[i] == "." || components[i] == ".." ||
            !FindEntryIgnoringCase(current, components[i], current, i + 1 < count))
            return false;
    }
    if (!IsRegularFile(current))
        return false;
    found = current;
    return true;
}

// The paths under the work path that an open looks for after the path
// itself, until `look` finds one: a path that does not lie under the work
// path is looked for under it; one that does, by its shorter tails under
// it (work path + a/b/c.ext gives work path + b/c.ext, then c.ext).
// Without a work path the path was looked for as it is; its tails are not
// looked for in the current folder.
template <class Look> bool LookUnderWorkPath(String const &path, Look const &look)
{
    String const &workPath = Kernel::GetInstance()->GetWorkPath();
    if (workPath.IsEmpty())
        return false;
    int const at = path.FindFirst(workPath.GetBuffer());
    if (at < 0)
        return look(Concatenate(workPath, path));
    // Each tail is read in place and joined to the work path once.
    char const *part = path.GetBuffer() + uint32_t(at) + workPath.GetLength();
    for (char const *slash = strchr(part, '/'); slash != nullptr; slash = strchr(slash + 1, '/')) {
        if (slash[1] == '\0')
            continue;
        String under(workPath);
        under.AddData(uint32_t(strlen(slash + 1)), slash + 1);
        if (look(under))
            return true;
    }
    return false;
}

} // namespace

bool File::FindOnDiskIgnoringCase(String const &path, String &found) { return FindOnDisk(path, found); }

uint64_t File::GetDiskProbeCount() { return tDiskProbes; }

uint64_t File::GetDiskSearchCount() { return tDiskSearches; }

uint64_t File::GetLoadOpenCount() { return tLoadOpens; }

bool File::FindsNothingToOpen(String const &path)
{
    if (tFoldersLooked == nullptr || !tFoldersLooked->KnowsAbsent(path))
        return false;
    FileManager *fileManager = GetFileManager();
    if (fileManager != nullptr && fileManager->MayOpenFromMemory(path))
        return false;
    if (pOpenCacheFileCallback == nullptr || pOpenCacheFileCallbackOwner == nullptr)
        return true;
    // The cache is asked as a whole open asks it, with no buffer to fill:
    // an answer that it holds the file leaves the open to take it.
    String asked(path);
    float progress = 1.0f;
    uint32_t offset = 0;
    uint32_t size = 0;
    return !pOpenCacheFileCallback(asked, nullptr, &progress, offset, size, pOpenCacheFileCallbackOwner);
}

bool File::ExistsOnDisk(String const &path) { return !IsKnownMissing(path) && PathExists(path); }

File::SingleLookPerFolder::SingleLookPerFolder()
{
    if (tFoldersLooked == nullptr)
        tFoldersLooked = this;
}

File::SingleLookPerFolder::~SingleLookPerFolder()
{
    if (tFoldersLooked == this)
        tFoldersLooked = nullptr;
}

bool File::SingleLookPerFolder::Holds(void const *listing) const
{
    for (uint32_t i = 0; i < iCount; ++i)
        if (aListings[i] == listing)
            return true;
    return false;
}

void File::SingleLookPerFolder::Add(void const *listing)
{
    if (iCount < kMaxFolders && !Holds(listing))
        aListings[iCount++] = listing;
}

bool File::SingleLookPerFolder::FindsNoneOnDisk(String const &base)
{
    SingleLookPerFolder *scope = tFoldersLooked;
    if (scope == nullptr)
        return false;
    ++tDiskSearches;
    // The names that go on past the base share its tails under the work
    // path only when no work path ends inside those names, and the listings
    // tell of them only when the base's last component begins a plain name.
    String const &workPath = Kernel::GetInstance()->GetWorkPath();
    char const *last = base.GetBuffer() + base.FindLast('/') + 1;
    if (last[0] == '\0' || strcmp(last, ".") == 0 || strcmp(last, "..") == 0 ||
        (!workPath.IsEmpty() && !workPath.EndsBy("/")))
        return false;
    if (!IsKnownMissing(base, NameMatch::kBeginning) || LookUnderWorkPath(base, [](String const &tail) {
            ++tDiskSearches;
            return !IsKnownMissing(tail, NameMatch::kBeginning);
        }))
        return false;
    // Once full, the newest base takes the place of the oldest.
    if (scope->iAbsentBases < kMaxAbsentBases) {
        scope->aAbsentBases[scope->iAbsentBases++] = base;
    } else {
        scope->aAbsentBases[scope->iOldestAbsentBase] = base;
        scope->iOldestAbsentBase = (scope->iOldestAbsentBase + 1) % kMaxAbsentBases;
    }
    return true;
}

bool File::SingleLookPerFolder::KnowsAbsent(String const &path) const
{
    for (uint32_t i = 0; i < iAbsentBases; ++i) {
        String const &base = aAbsentBases[i];
        if (path.GetLength() > base.GetLength() && path.BeginsBy(base) &&
            path.FindFirst("/", base.GetLength()) < 0)
            return true;
    }
    return false;
}

uint32_t File::GetFolderListingReadCount()
{
    return GetFolderListings().iReads.load(std::memory_order_relaxed);
}

void File::SetFolderListingSettleTime(int64_t nanoseconds, int64_t fineNanoseconds)
{
    FolderListings &listings = GetFolderListings();
    listings.oLock.Lock();
    listings.iSettleTime = nanoseconds;
    listings.iFineSettleTime = fineNanoseconds;
    listings.oLock.Unlock();
}

// ---------------------------------------------------------------------------
// Opening and closing

File::File() = default;

File::~File() { Close(); }

void File::SetOpenCacheFileCallback(OpenCacheFileCallback callback, void *owner)
{
    pOpenCacheFileCallback = callback;
    pOpenCacheFileCallbackOwner = owner;
}

void File::SetCloseCacheFileCallback(CloseCacheFileCallback callback, void *owner)
{
    pCloseCacheFileCallback = callback;
    pCloseCacheFileCallbackOwner = owner;
}

uint32_t File::GetCRC(String const &name) { return GetCRCInPackFile(name); }

bool File::LockStream(bool lock)
{
    if (lock)
        oLock.Lock();
    else
        oLock.Unlock();
    return true;
}

void File::ResetForOpen(char const *path, bool binary)
{
    bBinary = binary;
    bOpenedThroughCache = false;
    iLastByteRead = 0;
    iCursor = 0;
    iStreamOffset = 0;
    iFileSize = 0;
    sPath = path;
    oFlags.SetBits(0);
    aSections.RemoveAll(false, true);
    iUnlistedSections = 0;
    Empty(false);
}

bool File::OpenForLoad(char const *path, bool binary, char const *separators, bool skipLeadingSeparators,
                       char **reserved, bool stream)
{
    return OpenForLoadFrom(path, binary, separators, skipLeadingSeparators, reserved, stream, true);
}

bool File::OpenForLoadFromPacksAndCache(char const *path, bool binary)
{
    return OpenForLoadFrom(path, binary, " ", true, nullptr, false, false);
}

bool File::OpenForLoadFrom(char const *path, bool binary, char const *separators, bool skipLeadingSeparators,
                           char **reserved, bool stream, bool fromDisk)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    ++tLoadOpens;
    if (bOpen) {
        // The file thread may end the stream meanwhile.
        oLock.Lock();
        bool const streaming = IsStreaming();
        oLock.Unlock();
        if (streaming)
            return true;
        Close();
    }
    // The path and the tails tried after it see each folder as it was at
    // the first look at it.
    SingleLookPerFolder const looks;
    ResetForOpen(path, binary);
    sRequestedPath = path;
    sSeparators = separators != nullptr ? separators : "";
    bSkipLeadingSeparators = skipLeadingSeparators;
    bOpenedForLoad = true;

    uint32_t const chunkSize = GetStreamChunkSize();
    bool const fromFileManager = OpenFromFileManager(reserved, stream, chunkSize);
    if (!bOpen)
        OpenFromCache(stream, chunkSize);
    // A path that the scope found nothing on disk for is not looked for.
    fromDisk = fromDisk && (tFoldersLooked == nullptr || !tFoldersLooked->KnowsAbsent(sPath));
    if (!bOpen && fromDisk && !OpenFromDisk(sPath, iStreamOffset, stream, chunkSize))
        OpenUnderWorkPath();

    // A streamed file holds only its first chunk, which the file thread
    // grows meanwhile: it is no copy of the whole file to keep.
    if (bOpen && !fromFileManager && !bOpenedThroughCache && !stream)
        OfferCopyToFileManager();
    if (!bOpen) {
        Empty(true);
        oFlags.SetBits(0);
        iFileSize = 0;
        sPath = sRequestedPath;
    }
    return bOpen;
}

bool File::OpenFromFileManager(char **reserved, bool stream, uint32_t chunkSize)
{
    uint32_t const limit = stream ? chunkSize : 0;
    uint32_t const offset = stream ? iStreamOffset : 0;
    // A preloaded copy is whole in memory: a streamed open takes all of it
    // at once, since nothing would bring the rest later.
    if (OpenPreloadedFile(sPath, *this, offset, 0)) {
        iFileSize = GetDataSize();
        bOpen = true;
        return true;
    }
    if (!OpenFileInPackFile(sPath, *this, iFileSize, reserved, offset, limit))
        return false;
    // Open before the file thread can see the file.
    bOpen = true;
    if (stream) {
        oFlags.SetBits(0);
        oFlags.Set(kFlagStreaming, true);
        oFlags.Set(kFlagSourcePack, true);
        iStreamOffset += GetDataSize();
        AddStreamFile(this);
    }
    return true;
}

// The client's download cache either hands over the bytes (from memory, the
// path unchanged) or names its local copy, which is then loaded here.
bool File::OpenFromCache(bool stream, uint32_t chunkSize)
{
    if (pOpenCacheFileCallback == nullptr || pOpenCacheFileCallbackOwner == nullptr)
        return false;
    String const asked(sPath);
    float progress = stream ? 0.0f : 1.0f;
    oLock.Lock();
    bOpen =
        pOpenCacheFileCallback(sPath, this, &progress, iStreamOffset, iFileSize, pOpenCacheFileCallbackOwner);
    if (bOpen) {
        oFlags.Set(kFlagStreaming, stream);
        if (progress > 0.0f && sPath == asked) {
            oFlags.Set(kFlagSourceCache, true);
            oFlags.Set(kFlagSourceDisk, false);
        } else if (progress > 0.0f) {
            uint32_t const limit = stream ? chunkSize : 0;
            String local;
            uint32_t size = 0;
            bool const preloaded = OpenPreloadedFile(sPath, *this, iStreamOffset, limit);
            bool const loaded = preloaded || LoadFromDisk(sPath, iStreamOffset, limit, local, size);
            if (loaded && stream && (!preloaded || FileUtils::GetFileSize(sPath, size)))
                iFileSize = size > iStreamOffset ? size - iStreamOffset : 0;
            else if (loaded)
                iFileSize = GetDataSize();
            oFlags.Set(kFlagSourceDisk, loaded);
            oFlags.Set(kFlagSourceCache, loaded);
            bOpen = loaded || stream;
        }
        if (bOpen && stream) {
            iStreamOffset += GetDataSize();
            AddStreamFile(this);
        }
    }
    oLock.Unlock();
    bOpenedThroughCache = bOpen;
    if (!bOpen) {
        // Nothing usable came from the cache: the disk is searched for the
        // name that was asked for.
        sPath = asked;
        oFlags.SetBits(0);
        Empty(false);
    }
    return bOpen;
}

// Loads count bytes (0: all) from offset of a file found on disk. An empty
// file, or one whose bytes were all taken already, loads as no bytes.
bool File::LoadFromDisk(String const &path, uint32_t offset, uint32_t count, String &found, uint32_t &size)
{
    if (!FindOnDisk(path, found) || !FileUtils::GetFileSize(found, size) || offset > size)
        return false;
    Empty(false);
    if (offset < size && !LoadFromFile(found.GetBuffer(), offset, count)) {
        Empty(true);
        return false;
    }
    return true;
}

bool File::OpenFromDisk(String const &path, uint32_t offset, bool stream, uint32_t chunkSize)
{
    String found;
    uint32_t size = 0;
    if (!LoadFromDisk(path, offset, stream ? chunkSize : 0, found, size))
        return false;
    sPath = found;
    bOpen = true;
    if (stream) {
        iFileSize = size;
        oFlags.SetBits(0);
        oFlags.Set(kFlagStreaming, true);
        oFlags.Set(kFlagSourceDisk, true);
        iStreamOffset += GetDataSize();
        AddStreamFile(this);
    } else {
        iFileSize = GetDataSize();
    }
    return true;
}

bool File::OpenUnderWorkPath()
{
    return LookUnderWorkPath(sPath, [this](String const &under) { return OpenFromDisk(under, 0, false, 0); });
}

void File::OfferCopyToFileManager() { AddPreloadedFile(sPath, *this); }

bool File::OpenForSave(char const *path, bool binary, uint32_t sizeHint)
{
    if (bOpen)
        Close();
    ResetForOpen(path != nullptr ? path : "", binary);
    bOpenedForLoad = false;
    if (path == nullptr || path[0] == '\0')
        return false;
    for (uint32_t attempt = 0; attempt < kSizeHintAttempts && sizeHint != 0; ++attempt, sizeHint /= 2) {
        if (Reserve(sizeHint))
            break;
    }
    // Later loads must see the new contents, not a preloaded copy.
    RemovePreloadedFile(sPath);
    bOpen = FileUtils::FileWritable(0, sPath);
    return bOpen;
}

bool File::Close()
{
    if (!bOpen)
        return true;
    // Out of the stream list first: from then on only this thread touches
    // the file, once the file thread has left its lock.
    RemoveStreamFile(this);
    oLock.Lock();
    oFlags.Set(kFlagStreaming, false);
    bool written = true;
    if (!bOpenedForLoad) {
        written = !oFlags.Get(kFlagWriteError) && FileUtils::SaveFileBuffer(0, sPath, *this);
        if (!written)
            Log::WarningF(LogCategory::kLoadSave, "Could not write file '%s'", sPath.GetBuffer());
    }
    Empty(true);
    if (bOpenedThroughCache && pCloseCacheFileCallback != nullptr && pCloseCacheFileCallbackOwner != nullptr)
        pCloseCacheFileCallback(sPath, pCloseCacheFileCallbackOwner);
    bOpen = false;
    aSections.RemoveAll(false, true);
    iUnlistedSections = 0;
    oLock.Unlock();
    return written;
}

// ---------------------------------------------------------------------------
// Cursor

File &File::Goto(uint32_t offset)
{
    iCursor = offset;
    return *this;
}

File &File::Forward(uint32_t n)
{
    uint32_t const length = GetDataSize();
    iCursor = n > length || iCursor > length - n ? length : iCursor + n;
    return *this;
}

File &File::Backward(uint32_t n)
{
    iCursor = n >= iCursor ? 0 : iCursor - n;
    return *this;
}

void File::Advance(uint32_t n) { iCursor = n > UINT32_MAX - iCursor ? UINT32_MAX : iCursor + n; }

uint32_t File::GetBytesLeft() const { return iCursor < GetDataSize() ? GetDataSize() - iCursor : 0; }

// ---------------------------------------------------------------------------
// Raw bytes

void File::MarkReadError(char const *problem)
{
    if (!oFlags.Get(kFlagReadError))
        Log::WarningF(LogCategory::kLoadSave, "File '%s' is damaged: %s at offset %u", sPath.GetBuffer(),
                      problem, iCursor);
    oFlags.Set(kFlagReadError, true);
}

void File::MarkWriteError(char const *problem)
{
    if (!oFlags.Get(kFlagWriteError))
        Log::WarningF(LogCategory::kLoadSave, "File '%s' lost data: %s at offset %u", sPath.GetBuffer(),
                      problem, iCursor);
    oFlags.Set(kFlagWriteError, true);
}

// Capacity grows to powers of two, so that many small writes do not copy the
// whole buffer each time. A cursor past the end leaves a gap of zeros.
bool File::MakeRoom(uint32_t end)
{
    uint32_t const size = GetDataSize();
    if (end <= size && iCursor <= size)
        return true;
    uint32_t const rounded = end <= (1u << 31) ? std::bit_ceil(end) : end;
    if (!Reserve(rounded) && (rounded == end || !Reserve(end)))
        return false;
    if (iCursor > size) {
        AddData(iCursor - size, nullptr);
        memset(GetData() + size, 0, iCursor - size);
    }
    return true;
}

void File::WriteBytes(void const *data, uint32_t n)
{
    if (n == 0)
        return;
    uint64_t const end = uint64_t(iCursor) + n;
    bool const kept = end <= UINT32_MAX && MakeRoom(uint32_t(end)) && WriteDataAt(n, data, iCursor);
    if (!kept)
        MarkWriteError("no room for the data");
    Advance(n);
}

void File::WriteText(char const *format, ...)
{
    char text[kNumberTextSize];
    va_list arguments;
    va_start(arguments, format);
    int const n = vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (n > 0)
        WriteBytes(text, uint32_t(n) < sizeof(text) ? uint32_t(n) : uint32_t(sizeof(text) - 1));
}

bool File::ReadBytes(void *data, uint32_t n)
{
    if (n == 0)
        return true;
    bool const available = n <= GetBytesLeft();
    if (available) {
        memcpy(data, GetData() + iCursor, n);
    } else {
        memset(data, 0, n);
        MarkReadError("read past the end");
    }
    Advance(n);
    return available;
}

// ---------------------------------------------------------------------------
// Text form

bool File::IsSeparator(unsigned char c) const { return sSeparators.Contains(char(c)) && c != '\0'; }

bool File::ReadTextNumber(long &value)
{
    char text[kNumberTextSize];
    uint32_t const n = GetBytesLeft() < kNumberTextSize - 1 ? GetBytesLeft() : kNumberTextSize - 1;
    if (n > 0)
        memcpy(text, GetData() + iCursor, n);
    text[n] = '\0';
    char *end = text;
    value = strtol(text, &end, 10);
    if (end == text) {
        MarkReadError("no number");
        return false;
    }
    Advance(uint32_t(end - text));
    return true;
}

bool File::ReadTextFloat(float &value)
{
    char text[kNumberTextSize];
    uint32_t const n = GetBytesLeft() < kNumberTextSize - 1 ? GetBytesLeft() : kNumberTextSize - 1;
    if (n > 0)
        memcpy(text, GetData() + iCursor, n);
    text[n] = '\0';
    char *end = text;
    value = strtof(text, &end);
    if (end == text) {
        value = 0.0f;
        MarkReadError("no number");
        return false;
    }
    Advance(uint32_t(end - text));
    return true;
}

// One token: leading separators skipped (when asked), then the bytes up to
// and including the separator that ends the token, or up to the end.
void File::ReadTextToken(String &out)
{
    uint32_t const length = GetDataSize();
    unsigned char const *data = GetData();
    if (bSkipLeadingSeparators) {
        while (iCursor < length && IsSeparator(data[iCursor]))
            ++iCursor;
    }
    if (iCursor >= length)
        return;
    uint32_t const start = iCursor;
    if (sSeparators.IsEmpty()) {
        iCursor = length;
    } else {
        while (iCursor < length && !IsSeparator(data[iCursor]))
            ++iCursor;
        if (iCursor < length)
            ++iCursor;
    }
    out.AddData(iCursor - start, reinterpret_cast<char const *>(data + start));
}

// ---------------------------------------------------------------------------
// Typed writes

File &File::operator<<(signed char value) { return *this << static_cast<unsigned char>(value); }

File &File::operator<<(unsigned char value)
{
    WriteBytes(&value, 1);
    return *this;
}

File &File::operator<<(short value)
{
    if (bBinary)
        WriteBytes(&value, sizeof(value));
    else
        WriteText("%d", int(value));
    return *this;
}

File &File::operator<<(unsigned short value)
{
    if (bBinary)
        WriteBytes(&value, sizeof(value));
    else
        WriteText("%d", int(value));
    return *this;
}

File &File::operator<<(int value)
{
    if (bBinary)
        WriteBytes(&value, sizeof(value));
    else
        WriteText("%d", value);
    return *this;
}

File &File::operator<<(unsigned int value)
{
    if (bBinary)
        WriteBytes(&value, sizeof(value));
    else
        WriteText("%d", int(value));
    return *this;
}

File &File::operator<<(float value)
{
    if (bBinary)
        WriteBytes(&value, sizeof(value));
    else
        WriteText("%.3f", double(value));
    return *this;
}

File &File::operator<<(String const &value)
{
    uint32_t const length = value.GetLength();
    if (bBinary)
        WriteBytes(&length, sizeof(length));
    WriteBytes(value.GetBuffer(), length);
    return *this;
}

File &File::operator<<(Vector2 const &value)
{
    if (bBinary)
        return *this << value.x << value.y;
    *this << value.x;
    WriteBytes(" ", 1);
    return *this << value.y;
}

File &File::operator<<(Vector3 const &value)
{
    if (bBinary)
        return *this << value.x << value.y << value.z;
    *this << Vector2(value.x, value.y);
    WriteBytes(" ", 1);
    return *this << value.z;
}

File &File::operator<<(Vector4 const &value)
{
    if (bBinary)
        return *this << value.x << value.y << value.z << value.w;
    *this << Vector3(value.x, value.y, value.z);
    WriteBytes(" ", 1);
    return *this << value.w;
}

File &File::operator<<(Quaternion const &value)
{
    return *this << Vector4(value.x, value.y, value.z, value.w);
}

// Binary: the packed 0xRRGGBBAA little-endian, so alpha comes first.
File &File::operator<<(GFXColor const &value) { return *this << value.GetR8G8B8A8(); }

File &File::operator<<(Wave const &value)
{
    unsigned char const reservedByte = 0;
    unsigned short const reservedWord = 0;
    return *this << static_cast<unsigned char>(value.eShapeType) << reservedByte << reservedWord
                 << value.fBase << value.fAmplitude << value.fPhase << value.fFrequency;
}

File &File::operator<<(FileUtils::FileTime const &value)
{
    return *this << value.iYear << value.iMonth << value.iDayOfWeek << value.iDay << value.iHour
                 << value.iMinute << value.iSecond << value.iMillisecond;
}

// ---------------------------------------------------------------------------
// Typed reads

File &File::operator>>(signed char &value)
{
    unsigned char byte;
    *this >> byte;
    value = static_cast<signed char>(byte);
    return *this;
}

// In text mode the end of the file reads as 255 and the cursor stays.
File &File::operator>>(unsigned char &value)
{
    if (!bBinary && iCursor >= GetDataSize())
        value = kTextEndByte;
    else
        ReadBytes(&value, 1);
    iLastByteRead = value;
    return *this;
}

File &File::operator>>(short &value)
{
    long number = 0;
    if (bBinary)
        ReadBytes(&value, sizeof(value));
    else
        value = ReadTextNumber(number) ? short(number) : 0;
    return *this;
}

File &File::operator>>(unsigned short &value)
{
    long number = 0;
    if (bBinary)
        ReadBytes(&value, sizeof(value));
    else
        value = ReadTextNumber(number) ? static_cast<unsigned short>(number) : 0;
    return *this;
}

File &File::operator>>(int &value)
{
    long number = 0;
    if (bBinary)
        ReadBytes(&value, sizeof(value));
    else
        value = ReadTextNumber(number) ? int(number) : 0;
    return *this;
}

File &File::operator>>(unsigned int &value)
{
    long number = 0;
    if (bBinary)
        ReadBytes(&value, sizeof(value));
    else
        value = ReadTextNumber(number) ? static_cast<unsigned int>(number) : 0;
    return *this;
}

File &File::operator>>(float &value)
{
    if (bBinary)
        ReadBytes(&value, sizeof(value));
    else
        ReadTextFloat(value);
    return *this;
}

File &File::operator>>(String &value) { return GetSecureString(value, UINT32_MAX); }

File &File::operator>>(Vector2 &value) { return *this >> value.x >> value.y; }

File &File::operator>>(Vector3 &value) { return *this >> value.x >> value.y >> value.z; }

File &File::operator>>(Vector4 &value) { return *this >> value.x >> value.y >> value.z >> value.w; }

File &File::operator>>(Quaternion &value) { return *this >> value.x >> value.y >> value.z >> value.w; }

File &File::operator>>(GFXColor &value)
{
    unsigned int rgba = 0;
    *this >> rgba;
    value.SetR8G8B8A8(rgba);
    return *this;
}

File &File::operator>>(Wave &value)
{
    unsigned char shape = 0;
    unsigned short reservedWord = 0;
    *this >> shape >> value.aSpare[0] >> reservedWord;
    value.eShapeType = static_cast<Wave::ShapeType>(shape);
    memcpy(&value.aSpare[1], &reservedWord, sizeof(reservedWord));
    return *this >> value.fBase >> value.fAmplitude >> value.fPhase >> value.fFrequency;
}

File &File::operator>>(FileUtils::FileTime &value)
{
    return *this >> value.iYear >> value.iMonth >> value.iDayOfWeek >> value.iDay >> value.iHour >>
           value.iMinute >> value.iSecond >> value.iMillisecond;
}

File &File::GetSecureString(String &out, uint32_t maxLength)
{
    out.Empty();
    if (!bBinary) {
        ReadTextToken(out);
        return *this;
    }
    uint32_t length = 0;
    if (!ReadBytes(&length, sizeof(length)) || length == 0 || length > maxLength)
        return *this;
    if (length > GetBytesLeft()) {
        MarkReadError("a string runs past the end");
        return *this;
    }
    out.AddData(length, reinterpret_cast<char const *>(GetData() + iCursor));
    Advance(length);
    return *this;
}

// ---------------------------------------------------------------------------
// Blocks

File &File::WriteBuffer(void const *data, uint32_t elementSize, uint32_t count)
{
    if (data == nullptr || elementSize == 0 || count == 0)
        return *this;
    uint64_t const n = uint64_t(elementSize) * count;
    if (n > UINT32_MAX)
        MarkWriteError("a block too large for a file");
    else
        WriteBytes(data, uint32_t(n));
    return *this;
}

File &File::ReadBuffer(void *data, uint32_t elementSize, uint32_t count)
{
    uint64_t const n = uint64_t(elementSize) * count;
    if (n == 0 || data == nullptr)
        return *this;
    if (n > UINT32_MAX) {
        MarkReadError("a block too large for a file");
        return *this;
    }
    uint32_t const available = GetBytesLeft() < n ? GetBytesLeft() : uint32_t(n);
    if (available > 0)
        memcpy(data, GetData() + iCursor, available);
    if (available < n) {
        memset(static_cast<unsigned char *>(data) + available, 0, size_t(n - available));
        MarkReadError("a block runs past the end");
    }
    Advance(available);
    return *this;
}

File &File::WriteCompressedBuffer(void const *data, uint32_t elementSize, uint32_t count)
{
    if (data == nullptr || elementSize == 0 || count == 0)
        return *this;
    uint64_t const n = uint64_t(elementSize) * count;
    uint64_t const room = n + n / 1000 + 32;
    unsigned char *compressed = nullptr;
    uint32_t compressedLength = uint32_t(room);
    bool const done = room <= UINT32_MAX && Memory::AllocArray(uint32_t(room), compressed) &&
                      Compressor::CompressZLIB(static_cast<unsigned char const *>(data), uint32_t(n),
                                               compressed, &compressedLength);
    if (done) {
        WriteBytes(&compressedLength, sizeof(compressedLength));
        WriteBytes(compressed, compressedLength);
    } else {
        uint32_t const zero = 0;
        WriteBytes(&zero, sizeof(zero));
        MarkWriteError("a block could not be compressed");
    }
    if (compressed != nullptr)
        Memory::FreeArray(compressed);
    return *this;
}

File &File::ReadCompressedBuffer(void *data, uint32_t elementSize, uint32_t count)
{
    uint32_t compressedLength = 0;
    if (!ReadBytes(&compressedLength, sizeof(compressedLength)))
        return *this;
    uint64_t const n = uint64_t(elementSize) * count;
    if (compressedLength > GetBytesLeft()) {
        MarkReadError("a compressed block runs past the end");
        iCursor = GetDataSize();
        return *this;
    }
    if (compressedLength == 0) {
        // A block that could not be made when the file was saved.
        if (n != 0)
            MarkReadError("an empty compressed block");
        return *this;
    }
    uint32_t produced = uint32_t(n);
    if (data != nullptr && n != 0 &&
        (n > UINT32_MAX || !Compressor::DecompressZLIB(GetData() + iCursor, compressedLength,
                                                       static_cast<unsigned char *>(data), &produced)))
        MarkReadError("a compressed block does not unpack to its size");
    Advance(compressedLength);
    return *this;
}

// ---------------------------------------------------------------------------
// Sections

bool File::ListSection(Section const &section)
{
    if (iUnlistedSections == 0 && aSections.AddDoubling(section) != Array<Section>::kInvalidIndex)
        return true;
    ++iUnlistedSections;
    return false;
}

bool File::UnlistedSectionEnds()
{
    if (iUnlistedSections == 0)
        return false;
    --iUnlistedSections;
    return true;
}

bool File::BeginWriteSection()
{
    Section section;
    section.iStart = iCursor;
    if (!ListSection(section))
        MarkWriteError("no memory to list a section");
    uint32_t const placeholder = 0;
    WriteBytes(&placeholder, sizeof(placeholder));
    return true;
}

bool File::EndWriteSection()
{
    if (UnlistedSectionEnds() || aSections.IsEmpty())
        return true;
    Section const section = aSections.GetLast();
    uint64_t const body = uint64_t(section.iStart) + sizeof(uint32_t);
    uint32_t const size = iCursor >= body ? uint32_t(iCursor - body) : 0;
    iCursor = section.iStart;
    WriteBytes(&size, sizeof(size));
    uint64_t const end = body + size;
    iCursor = end < GetDataSize() ? uint32_t(end) : GetDataSize();
    aSections.RemoveLast();
    return true;
}

bool File::BeginReadSection()
{
    Section section;
    section.iStart = iCursor;
    ReadBytes(&section.iSize, sizeof(section.iSize));
    if (section.iSize > GetBytesLeft()) {
        MarkReadError("a section runs past the end");
        section.iSize = GetBytesLeft();
    }
    if (!ListSection(section))
        MarkReadError("no memory to list a section");
    return true;
}

bool File::EndReadSection()
{
    if (UnlistedSectionEnds() || aSections.IsEmpty())
        return true;
    Section const section = aSections.GetLast();
    uint64_t const end = uint64_t(section.iStart) + sizeof(uint32_t) + section.iSize;
    iCursor = end < UINT32_MAX ? uint32_t(end) : UINT32_MAX;
    aSections.RemoveLast();
    return true;
}

} // namespace Tovarin::EngineCore
