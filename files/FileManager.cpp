/*
 * Preloads, validates, writes and streams files on one background thread, and looks names up in
 * the open packs. A request queues an entry and wakes the thread; Update moves one entry per kind
 * of work into a current slot, the thread works on that slot and marks it finished, and a later
 * Update retires it. A preload takes one round more: the thread finds the size, Update allocates
 * the buffer, then the thread fills it. The tables of preloaded and validated files have no lock,
 * so requests, lookups and Update belong on one thread; ranked locks guard what that thread shares
 * with the file thread.
 */
#include "files/FileManager.h"

#include "files/File.h"
#include "files/PakFile.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr char const *kThreadName = "FileManagerThread";
// The file thread reads files in pieces of this size.
constexpr uint32_t kReadPieceSize = 0x40000;
// Used between two passes of Run and between two looks of StopThread, so the end of the thread is
// noticed about a millisecond after it happens.
constexpr auto kPassSleep = std::chrono::milliseconds(1);
constexpr char const *kDumpRule = "========================================";

// Counted over all threads, so a release build, which logs a wrong lock order and goes on, can
// still be asked afterwards whether one happened.
std::atomic<uint32_t> iLockOrderViolations{0};
// Per thread: how often each lock of the file manager is held.
thread_local uint8_t aHeldLocks[16] = {};

void Sleep1ms() { std::this_thread::sleep_for(kPassSleep); }

// True when at least one bit of `flag` is set: with kFlagCancelled | kFlagFailed as the mask,
// either of the two is enough.
bool IsFlagSet(uint32_t flags, uint32_t flag) { return (flags & flag) != 0; }

// The name a pack with friendly name `friendly` is asked for, when it serves
// `asked` at all: a pack with a friendly name serves only the names under
// the folder of that name, and is asked for what follows the folder.
bool RouteToPack(String const &friendly, String const &asked, String &current)
{
    // An empty friendly name matches without touching `current`, so the caller must have put the
    // name to ask for there beforehand.
    if (friendly.IsEmpty())
        return true;
    String folder(friendly);
    folder += '/';
    // The folder is looked for as text within the whole name, not just at its start. With friendly
    // name "maps" and "data/maps/town.bin" asked, "maps/" is found at 5 and the pack is asked for
    // what follows position 5 + 5 = 10, "town.bin".
    int const at = asked.FindFirst(folder.GetBuffer());
    if (at < 0)
        return false;
    current = asked.Mid(uint32_t(at) + folder.GetLength(), String::kDefaultEnd);
    return true;
}

String JoinPathText(String const &a, String const &b)
{
    // Plain concatenation: no slash is put between the parts, so a work path has to bring its own
    // at the end.
    String joined(a);
    joined += b;
    return joined;
}

} // namespace

// ---------------------------------------------------------------------------
// Locks

void FileManager::OrderedLock::Lock()
{
    // Locks must be taken in rising rank. Waiting for rank 2 while this thread holds rank 4 is
    // reported, because another thread that holds 2 and waits for 4 would leave both stuck. The
    // lock's own rank is not looked at. kRankCount may not exceed the 16 slots of aHeldLocks.
    for (uint8_t later = iRank + 1; later < kRankCount; ++later) {
        if (aHeldLocks[later] != 0) {
            iLockOrderViolations.fetch_add(1);
            Log::ErrorF(LogCategory::kNone, "File manager lock %u waited for while holding lock %u",
                        unsigned(iRank), unsigned(later));
#ifndef NDEBUG
            abort();
#endif
            // One report is enough for one wait; the lock is then waited for all the same.
            break;
        }
    }
    oMutex.Lock();
    ++aHeldLocks[iRank];
}

// A try-lock never waits, so it cannot take part in a deadlock.
bool FileManager::OrderedLock::TryLock()
{
    if (!oMutex.TryLock())
        return false;
    // Still counted as held, since a later Lock on this thread must be checked against it.
    ++aHeldLocks[iRank];
    return true;
}

void FileManager::OrderedLock::Unlock()
{
    // The count is this thread's own, so a lock must be released on the thread that took it.
    --aHeldLocks[iRank];
    oMutex.Unlock();
}

uint32_t FileManager::GetLockOrderViolationCount() { return iLockOrderViolations.load(); }

// ---------------------------------------------------------------------------
// Entries

FileManager::FileEntry::~FileEntry()
{
    // A size lookup leaves the file open for the load that follows; an entry dropped before its
    // load closes it here.
    if (pFile != nullptr)
        fclose(pFile);
}

FileManager::FileEntry *FileManager::NewEntry(String const &name)
{
    FileEntry *entry = nullptr;
    if (Memory::New(entry) == nullptr)
        return nullptr;
    entry->sName = name;
    return entry;
}

void FileManager::DestroyEntry(FileEntry *entry)
{
    if (entry != nullptr)
        Memory::Delete(entry);
}

void FileManager::ReleasePreloadData(FileEntry &entry)
{
    // The budget counts capacity, not bytes in use, and the subtraction stops at zero: with 100
    // counted and a capacity of 150, only 100 is taken off, so the unsigned counter cannot wrap.
    // oRaw is outside the budget.
    uint32_t const capacity = entry.oData.GetCapacity();
    iKeptSize -= capacity < iKeptSize ? capacity : iKeptSize;
    entry.oData.Empty(true);
}

// Ends a preload that did not get into the table. It first gives back the entry's place among the
// iMaxPreloadingEntry allocated ones, also for a shared entry, whose memory then stays with its
// owner.
void FileManager::DestroyQueuedPreload(FileEntry *entry)
{
    if (entry->bInFlight && iInFlightCount > 0)
        --iInFlightCount;
    entry->bInFlight = false;
    if (entry->HasFlag(FileEntry::kFlagShared))
        return;
    ReleasePreloadData(*entry);
    DestroyEntry(entry);
}

// `onlyUnshared` spares the entries that belong to somebody else (kFlagShared); with false those
// are destroyed as well. The budget and the in-flight count are not touched, so Reset sets them to
// zero itself.
void FileManager::DestroyQueue(EntryQueue &queue, bool onlyUnshared)
{
    for (uint32_t i = 0; i < queue.GetCount(); ++i) {
        FileEntry *entry = *queue.GetAt(i);
        // Slots can be null: RemoveWriteFile empties a slot in the middle of the queue instead of
        // closing the gap.
        if (entry != nullptr && !(onlyUnshared && entry->HasFlag(FileEntry::kFlagShared)))
            DestroyEntry(entry);
    }
    queue.Empty();
}

// A current slot that points into the table must be cleared before this, under its lock, or the
// file thread could still be using an entry destroyed here.
void FileManager::DestroyTable(EntryTable &table, bool onlyUnshared)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        FileEntry *entry = *table.GetAt(i);
        if (entry != nullptr && !(onlyUnshared && entry->HasFlag(FileEntry::kFlagShared)))
            DestroyEntry(entry);
    }
    table.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Construction

FileManager::FileManager()
{
    // The queues get their room here; requests test IsFull and give false when it is used up. The
    // thread is not started here but by the first request.
    oPreloadingQueue.Create(kQueueSize);
    oValidatingQueue.Create(kQueueSize);
    oWritingQueue.Create(kQueueSize);
    SetPriority(kThreadPriority);
    SetName(kThreadName);
}

// Polls until Run has returned. The thread's loops test GetWantStop between steps, so a long read
// ends after its current piece and the unfinished entry is marked failed.
void FileManager::StopThread()
{
    SetWantStop();
    while (IsRunning())
        Sleep1ms();
}

FileManager::~FileManager()
{
    // The thread must be gone first: the rest destroys entries, packs and lists that it would
    // otherwise still use.
    StopThread();
    RemoveAllPakFile();
    {
        Guard guard(oCurrentValidateLock);
        // The current validation also sits in hValidatedFiles, which owns it, so the slot is only
        // cleared. The current write is different: it has left its queue and is in no table, so it
        // is destroyed on its own below.
        pCurrentValidate = nullptr;
    }
    DestroyTable(hValidatedFiles, false);
    DestroyQueue(oValidatingQueue, false);
    {
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
    }
    {
        Guard guard(oPreloadQueueLock);
        DestroyTable(hPreloadedFiles, true);
        DestroyQueue(oPreloadingQueue, true);
        hRejectedFiles.RemoveAll(true);
    }
    {
        Guard guard(oCurrentWriteLock);
        if (pCurrentWrite != nullptr && !pCurrentWrite->HasFlag(FileEntry::kFlagShared))
            DestroyEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        DestroyQueue(oWritingQueue, true);
    }
    RemoveAllStreamFile(true);
}

// Counts the queue only; the write that is current has left it and is not included.
uint32_t FileManager::GetPendingWriteFileCount()
{
    Guard guard(oCurrentWriteLock);
    return oWritingQueue.GetCount();
}

// ---------------------------------------------------------------------------
// Names and lookups

// Preload and validate names are kept relative to the work path.
String FileManager::ShortenName(String const &name) const
{
    // The alternative path is tried first, and at most one of the two is cut off. With work path
    // "/game/", "/game/data/a.bin" becomes "data/a.bin". A name under neither path comes back
    // unchanged, so callers may pass a name that is already short.
    Kernel const *kernel = Kernel::GetInstance();
    String const &alternative = kernel->GetAlternativeWorkPath();
    if (!alternative.IsEmpty() && name.BeginsBy(alternative))
        return name.Mid(alternative.GetLength(), String::kDefaultEnd);
    String const &workPath = kernel->GetWorkPath();
    if (!workPath.IsEmpty() && name.BeginsBy(workPath))
        return name.Mid(workPath.GetLength(), String::kDefaultEnd);
    return name;
}

// The newest queued entry of the name that has not been cancelled.
FileManager::FileEntry *FileManager::FindQueued(EntryQueue &queue, String const &name) const
{
    // Walks from the back and skips cancelled entries, so that a name cancelled and then asked for
    // again finds its new entry and not the one waiting to be dropped.
    for (uint32_t i = queue.GetCount(); i-- > 0;) {
        FileEntry *entry = *queue.GetAt(i);
        if (entry != nullptr && !entry->HasFlag(FileEntry::kFlagCancelled) && entry->sName == name)
            return entry;
    }
    return nullptr;
}

bool FileManager::IsQueued(EntryQueue const &queue, String const &name) const
{
    return FindQueued(const_cast<EntryQueue &>(queue), name) != nullptr;
}

FileManager::FileEntry *FileManager::FindInTable(EntryTable const &table, String const &name) const
{
    FileEntry *const *entry = table.Get(name);
    return entry != nullptr ? *entry : nullptr;
}

FileManager::FileEntry *FileManager::GetPreloadingFile(String const &name)
{
    return FindQueued(oPreloadingQueue, ShortenName(name));
}

// Gives a completed entry even if it failed or Update has not retired it yet; OpenPreloadedFile
// therefore tests kFlagFailed itself.
FileManager::FileEntry *FileManager::GetPreloadedFile(String const &name)
{
    FileEntry *entry = FindInTable(hPreloadedFiles, ShortenName(name));
    return entry != nullptr && entry->HasFlag(FileEntry::kFlagComplete) ? entry : nullptr;
}

FileManager::FileEntry *FileManager::GetValidatingFile(String const &name)
{
    return FindQueued(oValidatingQueue, ShortenName(name));
}

FileManager::FileEntry *FileManager::GetValidatedFile(String const &name)
{
    FileEntry *entry = FindInTable(hValidatedFiles, ShortenName(name));
    return entry != nullptr && entry->HasFlag(FileEntry::kFlagComplete) ? entry : nullptr;
}

// Write names are compared as given, not shortened, because the entry's name is the path that
// WriteEntry writes to. The write in progress is not found here; IsFileWriting covers it.
FileManager::FileEntry *FileManager::GetPendingWrite(String const &name) const
{
    Guard guard(const_cast<OrderedLock &>(oCurrentWriteLock));
    return FindQueued(const_cast<EntryQueue &>(oWritingQueue), name);
}

// A file is in flight while it is queued, unfinished, or the thread's
// current entry; it is done once complete and no longer current.
bool FileManager::IsInFlight(EntryQueue const &queue, EntryTable const &table, FileEntry const *current,
                             String const &name) const
{
    String const shortName = ShortenName(name);
    if (IsQueued(queue, shortName))
        return true;
    // A complete entry that is still current counts as in flight: between the thread's
    // kFlagComplete and the next Update, IsInFlight is true and IsDone false. A failed load is
    // thus not taken for a finished one before RetireLoadedEntry removes it.
    FileEntry const *entry = FindInTable(table, shortName);
    return entry != nullptr && (!entry->HasFlag(FileEntry::kFlagComplete) || entry == current);
}

bool FileManager::IsDone(EntryTable const &table, FileEntry const *current, String const &name) const
{
    FileEntry const *entry = FindInTable(table, ShortenName(name));
    return entry != nullptr && entry->HasFlag(FileEntry::kFlagComplete) && entry != current;
}

bool FileManager::IsFilePreloading(String const &name) const
{
    return IsInFlight(oPreloadingQueue, hPreloadedFiles, pCurrentPreload, name);
}

bool FileManager::IsFilePreloaded(String const &name) const
{
    return IsDone(hPreloadedFiles, pCurrentPreload, name);
}

bool FileManager::IsFileValidating(String const &name) const
{
    return IsInFlight(oValidatingQueue, hValidatedFiles, pCurrentValidate, name);
}

bool FileManager::IsFileValidated(String const &name) const
{
    return IsDone(hValidatedFiles, pCurrentValidate, name);
}

bool FileManager::IsFileRejected(String const &name) const
{
    return hRejectedFiles.Contains(ShortenName(name));
}

// Also asked by the file thread, which leaves a file being written alone.
bool FileManager::IsFileWriting(String const &name) const
{
    Guard guard(const_cast<OrderedLock &>(oCurrentWriteLock));
    // The current slot and the queue are looked at under one lock, so an entry that StartNextWrite
    // moves from one to the other cannot slip through between the two looks.
    if (pCurrentWrite != nullptr && pCurrentWrite->sName == name)
        return true;
    return IsQueued(oWritingQueue, name);
}

// ---------------------------------------------------------------------------
// Requests

bool FileManager::StartThreadIfNeeded() { return IsRunning() || CreateThread(); }

// The flag goes up before the wake. In the other order the thread could be resumed, then ask to
// pause, find no flag and fall asleep with the request still waiting.
void FileManager::Wake()
{
    bRestartIdleTimer.store(true);
    Resume();
}

bool FileManager::PreloadFile(String const &name)
{
    // A copy that is already there is dropped and read again, so a second request refreshes the
    // file. One still on its way gets no second entry; the call only wakes the thread. A full
    // queue or lack of memory gives false.
    String const shortName = ShortenName(name);
    if (IsFilePreloaded(shortName)) {
        RemovePreloadedFile(shortName);
        RemoveRejectedFile(shortName);
    }
    if (!IsFilePreloading(shortName)) {
        if (oPreloadingQueue.IsFull())
            return false;
        FileEntry *entry = NewEntry(shortName);
        if (entry == nullptr)
            return false;
        // The file thread walks this queue in LookUpSizes, so the push needs the lock. The thread
        // itself adds and removes nothing, which is why the IsFull test above can do without it.
        Guard guard(oPreloadQueueLock);
        oPreloadingQueue.PushBack(entry);
    }
    StartThreadIfNeeded();
    Wake();
    return true;
}

// Follows PreloadFile: a finished result is thrown away and the check runs anew, and one under way
// is left alone. The offset travels in iArgument to PakFile::IsValid.
bool FileManager::ValidateFile(String const &name, uint32_t offset)
{
    String const shortName = ShortenName(name);
    if (IsFileValidated(shortName)) {
        RemoveValidatedFile(shortName);
        RemoveRejectedFile(shortName);
    }
    if (!IsFileValidating(shortName)) {
        if (oValidatingQueue.IsFull())
            return false;
        FileEntry *entry = NewEntry(shortName);
        if (entry == nullptr)
            return false;
        entry->iArgument = offset;
        // No lock here: the file thread looks at pCurrentValidate and not at this queue.
        oValidatingQueue.PushBack(entry);
    }
    StartThreadIfNeeded();
    Wake();
    return true;
}

// Keeps a place in the write order for data that is filled in later. Until kFlagReadyToWrite is
// set the entry is not started. A name already waiting gets no second entry.
bool FileManager::WriteFile(String const &name)
{
    if (GetPendingWrite(name) == nullptr) {
        Guard guard(oCurrentWriteLock);
        if (oWritingQueue.IsFull())
            return false;
        FileEntry *entry = NewEntry(name);
        if (entry != nullptr)
            oWritingQueue.PushBack(entry);
    }
    StartThreadIfNeeded();
    Wake();
    return true;
}

bool FileManager::WriteFile(String const &name, Buffer const &data)
{
    if (GetPendingWrite(name) == nullptr) {
        Guard guard(oCurrentWriteLock);
        if (oWritingQueue.IsFull())
            return false;
        FileEntry *entry = NewEntry(name);
        if (entry != nullptr) {
            entry->oData = data;
            // Ready at once, as the data comes with the request; the WriteFile that takes only a
            // name leaves this flag to whoever fills the entry.
            entry->SetFlag(FileEntry::kFlagReadyToWrite, true);
            oWritingQueue.PushBack(entry);
        }
    }
    StartThreadIfNeeded();
    Wake();
    return true;
}

// Queues an entry that its caller owns and must keep alive until kFlagComplete is set or
// RemoveWriteFile has taken it out. It is not compared with the names waiting, so two entries of
// one name are written one after the other. A full queue gives false and leaves the flags as they
// were.
bool FileManager::WriteFile(FileEntry *entry)
{
    if (entry == nullptr)
        return false;
    {
        Guard guard(oCurrentWriteLock);
        if (oWritingQueue.IsFull())
            return false;
        // A new write: an earlier failure no longer holds.
        entry->SetFlag(FileEntry::kFlagComplete | FileEntry::kFlagFailed, false);
        entry->SetFlag(FileEntry::kFlagShared | FileEntry::kFlagReadyToWrite, true);
        oWritingQueue.PushBack(entry);
    }
    StartThreadIfNeeded();
    Wake();
    return true;
}

bool FileManager::IsStreamFile(File const *file)
{
    Guard guard(oStreamListLock);
    return aStreamFiles.Contains(const_cast<File *>(file));
}

void FileManager::AddStreamFile(File *file)
{
    if (file == nullptr)
        return;
    {
        Guard guard(oStreamListLock);
        // Room is reserved before the file joins the list, because StreamFile reads only as much
        // as capacity minus data size allows: a capacity of 4 MB holding 1 MB leaves 3 MB to fill.
        // An iMaxStreamSize of 0 leaves the buffer as it is, and a file already listed is not
        // added twice.
        if (!aStreamFiles.Contains(file)) {
            // The file thread fills the buffer up to its capacity.
            if (iMaxStreamSize != 0 && file->GetCapacity() < iMaxStreamSize)
                file->Reserve(iMaxStreamSize);
            aStreamFiles.Add(file);
        }
    }
    StartThreadIfNeeded();
    Wake();
}

// ---------------------------------------------------------------------------
// Reading

bool FileManager::OpenPreloadedFile(String &name, Buffer *out, uint32_t offset, uint32_t length)
{
    if (out == nullptr)
        return false;
    String const shortName = ShortenName(name);
    FileEntry *entry = GetPreloadedFile(shortName);
    if (entry == nullptr || entry->HasFlag(FileEntry::kFlagFailed))
        return false;
    uint32_t const size = entry->oData.GetDataSize();
    // A `length` of 0 means all that follows `offset`. For 100 bytes and offset 40, lengths 0 and
    // 80 both give 60 bytes, and 20 gives 20. Offset 100 succeeds with an empty buffer, 101 is
    // refused.
    if (offset > size)
        return false;
    uint32_t const available = size - offset;
    uint32_t const n = length == 0 || length > available ? available : length;
    out->Empty(false);
    if (n > 0 && !out->AddData(n, entry->oData.GetData() + offset))
        return false;
    // With a keep budget the copy stays and its use is counted, which makes it a candidate for
    // EvictOne. Without one a preloaded file serves a single open and is then dropped.
    if (iMaxKeepSize != 0) {
        // The count stops at its maximum: going round to 0 would make a much used file look
        // unopened, and EvictOne would pass it over.
        if (entry->iUseCount < FileEntry::kMaxUseCount)
            ++entry->iUseCount;
    } else {
        RemovePreloadedFile(shortName);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Removal

bool FileManager::RemovePreloadedFile(String const &name)
{
    // An empty name asks for the least used copy to be evicted.
    if (name.IsEmpty())
        return EvictOne();
    String const shortName = ShortenName(name);
    if (pCurrentPreload != nullptr && pCurrentPreload->sName == shortName) {
        // The file thread holds this lock during a load, so taking it waits until the entry is no
        // longer in use. Only then may it be destroyed below.
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
    }
    FileEntry *entry = FindInTable(hPreloadedFiles, shortName);
    if (entry == nullptr)
        return false;
    hPreloadedFiles.Remove(shortName);
    // A shared entry only leaves the table; its owner keeps the memory.
    if (!entry->HasFlag(FileEntry::kFlagShared)) {
        ReleasePreloadData(*entry);
        DestroyEntry(entry);
    }
    return true;
}

// Among the preloaded files that were opened at least once, the least used
// one goes; the first found with one use is taken at once.
bool FileManager::EvictOne()
{
    if (iMaxKeepSize == 0)
        return false;
    uint32_t chosen = 0;
    uint32_t chosenCount = 0;
    bool found = false;
    for (uint32_t i = 0; i < hPreloadedFiles.GetCount(); ++i) {
        FileEntry const *entry = *hPreloadedFiles.GetAt(i);
        if (!entry->HasFlag(FileEntry::kFlagComplete) || entry->HasFlag(FileEntry::kFlagShared) ||
            entry->iUseCount < 1)
            continue;
        // `<=` lets a later entry win a tie: uses of 3, 2 and 2 choose the third entry. Uses of 3,
        // 1 and 2 stop at the second, as counts below 1 were passed over and nothing can beat it.
        if (!found || entry->iUseCount <= chosenCount) {
            chosen = i;
            chosenCount = entry->iUseCount;
            found = true;
        }
        if (chosenCount == 1)
            break;
    }
    if (!found)
        return false;
    String const name(*hPreloadedFiles.GetKeyAt(chosen));
    return RemovePreloadedFile(name);
}

// Cancels a queued preload. The entry stays where it is in the queue, marked, and StartNextPreload
// drops it when it comes to the front. Its in-flight place and, unless it is shared, its memory
// are given back at once.
bool FileManager::RemovePreloadingFile(String const &name)
{
    if (name.IsEmpty())
        return false;
    String const shortName = ShortenName(name);
    if (pCurrentPreload != nullptr && pCurrentPreload->sName == shortName) {
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
        // The entry has already left the queue, so there is nothing to cancel in it.
        return false;
    }
    Guard guard(oPreloadQueueLock);
    FileEntry *entry = nullptr;
    for (uint32_t i = 0; i < oPreloadingQueue.GetCount() && entry == nullptr; ++i) {
        FileEntry *queued = *oPreloadingQueue.GetAt(i);
        if (queued != nullptr && !queued->HasFlag(FileEntry::kFlagCancelled) && queued->sName == shortName)
            entry = queued;
    }
    if (entry == nullptr)
        return false;
    if (!entry->HasFlag(FileEntry::kFlagShared))
        ReleasePreloadData(*entry);
    if (entry->bInFlight && iInFlightCount > 0)
        --iInFlightCount;
    // Cleared together with the count, or DestroyQueuedPreload would lower the count a second time
    // for the same entry.
    entry->bInFlight = false;
    entry->SetFlag(FileEntry::kFlagCancelled, true);
    return true;
}

bool FileManager::RemoveValidatedFile(String const &name)
{
    if (name.IsEmpty())
        return false;
    String const shortName = ShortenName(name);
    if (pCurrentValidate != nullptr && pCurrentValidate->sName == shortName) {
        // The thread validates with this lock held, so taking it waits for a check in progress
        // before the entry is destroyed below.
        Guard guard(oCurrentValidateLock);
        pCurrentValidate = nullptr;
    }
    FileEntry *entry = FindInTable(hValidatedFiles, shortName);
    if (entry == nullptr)
        return false;
    hValidatedFiles.Remove(shortName);
    DestroyEntry(entry);
    return true;
}

bool FileManager::RemoveValidatingFile(String const &name)
{
    if (name.IsEmpty())
        return false;
    String const shortName = ShortenName(name);
    if (pCurrentValidate != nullptr && pCurrentValidate->sName == shortName) {
        Guard guard(oCurrentValidateLock);
        pCurrentValidate = nullptr;
        return false;
    }
    FileEntry *entry = FindQueued(oValidatingQueue, shortName);
    if (entry == nullptr)
        return false;
    // Marked only: StartNextValidation destroys the entry when its turn comes.
    entry->SetFlag(FileEntry::kFlagCancelled, true);
    return true;
}

bool FileManager::RemoveWriteFile(String const &name)
{
    Guard guard(oCurrentWriteLock);
    bool removed = false;
    if (pCurrentWrite != nullptr && pCurrentWrite->sName == name) {
        // The file thread holds this lock while it writes, so the entry is
        // not in use; its finished mark must not retire the next entry.
        if (!pCurrentWrite->HasFlag(FileEntry::kFlagShared))
            DestroyEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false);
        removed = true;
    }
    // The search goes on even when the current write matched, because the same name may have been
    // queued again behind it. The first queued match ends it.
    for (uint32_t i = 0; i < oWritingQueue.GetCount(); ++i) {
        FileEntry **slot = oWritingQueue.GetAt(i);
        if (*slot != nullptr && (*slot)->sName == name) {
            // The slot is emptied rather than closed up; StartNextWrite passes over null slots
            // when they reach the front.
            if (!(*slot)->HasFlag(FileEntry::kFlagShared))
                DestroyEntry(*slot);
            *slot = nullptr;
            return true;
        }
    }
    return removed;
}

// Names get into this set when a preload or a validation fails, so the failure can still be asked
// for after its entry is gone.
bool FileManager::RemoveRejectedFile(String const &name) { return hRejectedFiles.Remove(ShortenName(name)); }

// ---------------------------------------------------------------------------
// Keep budget

bool FileManager::AddPreloadedFile(String const &name, uint32_t length, void const *data, bool keep)
{
    // Used in two ways: AllocatePreloadBuffers passes no data and gets an empty buffer for the
    // thread to fill, while a call with data finishes the entry here. Either way an entry of that
    // name must already be queued or complete. `keep` needs a budget to be kept in.
    if (keep && iMaxKeepSize == 0)
        return false;
    String const shortName = ShortenName(name);
    FileEntry *entry = FindQueued(oPreloadingQueue, shortName);
    if (entry == nullptr)
        entry = GetPreloadedFile(shortName);
    if (entry == nullptr)
        return false;
    // The limit itself is already too large: with iMaxPreloadSize 1000, 999 bytes pass and 1000
    // fail. A queued entry with kFlagFailed is then rejected by StartNextPreload.
    if (length == 0 || length >= iMaxPreloadSize) {
        entry->SetFlag(FileEntry::kFlagFailed, true);
        return false;
    }
    // An entry not yet used is never evicted, so this one stays.
    entry->iUseCount = 0;
    // With a budget of 100, 80 kept and 30 to add, dropping a copy of 20 gives 60 + 30 = 90 and
    // ends the loop. The sum is 64-bit, as two large sizes could wrap in 32 bits and seem to fit.
    // With budget 0, EvictOne gives false at once and the next test does not apply.
    while (uint64_t(iKeptSize) + length > iMaxKeepSize) {
        if (!EvictOne())
            break;
    }
    if (iMaxKeepSize != 0 && uint64_t(iKeptSize) + length > iMaxKeepSize) {
        // Cleared, not set: lack of budget may pass, and AllocatePreloadBuffers skips failed
        // entries but comes back to this one.
        entry->SetFlag(FileEntry::kFlagFailed, false);
        return false;
    }
    // The file thread may be loading into the current entry.
    Guard guard(oCurrentPreloadLock);
    // The lock is taken only after the evictions, because RemovePreloadedFile takes it itself.
    uint32_t const capacity = entry->oData.GetCapacity();
    // Capacity equal to size is the sign of a ready buffer that StartNextPreload and
    // ProcessAsyncLoad look for. A buffer of another capacity is therefore replaced, its old share
    // of the budget given back and the new one counted. One that already fits is emptied and used
    // again, and the budget stays the same.
    if (capacity != length) {
        iKeptSize -= capacity < iKeptSize ? capacity : iKeptSize;
        entry->oData.Empty(true);
        if (!entry->oData.Reserve(length)) {
            entry->SetFlag(FileEntry::kFlagFailed, false);
            return false;
        }
        iKeptSize += length;
    } else {
        entry->oData.Empty(false);
    }
    if (data != nullptr) {
        entry->oData.AddData(length, data);
        entry->iSize.store(length);
    }
    // A copy to be kept starts with one use, which opens it to eviction at once; otherwise it must
    // be opened first.
    entry->iUseCount = keep ? 1 : 0;
    // Without data the entry stays incomplete, which is what lets the thread load into it later.
    entry->SetFlag(FileEntry::kFlagComplete, data != nullptr);
    entry->SetFlag(FileEntry::kFlagFailed, false);
    return true;
}

// ---------------------------------------------------------------------------
// Streams

void FileManager::RemoveStreamFile(File *file)
{
    // StreamFile runs with this lock held, except during a cache call, after which it looks again
    // whether the file is still listed.
    Guard guard(oStreamListLock);
    aStreamFiles.Remove(file);
}

void FileManager::RemoveStreamFileAt(uint32_t index)
{
    Guard guard(oStreamListLock);
    if (index < aStreamFiles.GetCount())
        aStreamFiles.RemoveAt(index, 1);
}

void FileManager::RemoveAllStreamFile(bool freeMemory)
{
    Guard guard(oStreamListLock);
    aStreamFiles.RemoveAll(freeMemory, true);
}

// ---------------------------------------------------------------------------
// Update

void FileManager::Update()
{
    // Allocation comes first so that an entry whose size has become known can start in the same
    // call, and each retire step comes before its start step so that a slot freed now is filled
    // again now.
    AllocatePreloadBuffers();
    RetireLoadedEntry();
    StartNextPreload();
    RetireValidatedEntry();
    StartNextValidation();
    // A write still running keeps the one write slot; starting another would overwrite
    // pCurrentWrite and lose its entry.
    if (RetireWrittenEntry())
        return;
    StartNextWrite();
}

// Buffers are allocated ahead of the loader, at most a few at a time and
// within the keep budget; an entry refused for lack of budget is tried again
// next frame.
void FileManager::AllocatePreloadBuffers()
{
    if (oPreloadingQueue.IsEmpty())
        return;
    Guard guard(oPreloadQueueLock);
    // iMaxPreloadingEntry bounds how many queued entries hold a buffer before their load starts;
    // StartNextPreload lowers the count again as it takes one.
    for (uint32_t i = 0; i < oPreloadingQueue.GetCount() && iInFlightCount < iMaxPreloadingEntry; ++i) {
        FileEntry *entry = *oPreloadingQueue.GetAt(i);
        if (entry == nullptr)
            continue;
        uint32_t const size = entry->iSize.load();
        uint32_t const flags = entry->GetFlags();
        // Size 0 means that the thread has not looked the file up yet; a capacity equal to the
        // size means that the buffer is already there.
        if (size == 0 || IsFlagSet(flags, FileEntry::kFlagCancelled | FileEntry::kFlagFailed) ||
            entry->oData.GetCapacity() == size)
            continue;
        // Not found, or empty: LookUpSize gives both this marker. The failed mark lets
        // StartNextPreload reject the name.
        if (size == FileEntry::kSizeNotFound) {
            entry->SetFlag(FileEntry::kFlagFailed, true);
            continue;
        }
        if (AddPreloadedFile(entry->sName, size, nullptr, false)) {
            // A nonzero stored length means that the bytes come from a pack, whose stored form
            // gets a buffer of its own beside the final one.
            uint32_t const stored = entry->iStoredLength.load();
            if (stored != 0)
                entry->oRaw.Reserve(stored);
            entry->bInFlight = true;
            ++iInFlightCount;
        } else if (!entry->HasFlag(FileEntry::kFlagFailed) && size >= iMaxPreloadSize) {
            entry->SetFlag(FileEntry::kFlagFailed, true);
        }
    }
}

void FileManager::RetireLoadedEntry()
{
    // Read without the lock: the file thread only reads this slot, and changes to it are made on
    // this side.
    FileEntry *entry = pCurrentPreload;
    if (entry == nullptr || !entry->HasFlag(FileEntry::kFlagComplete))
        return;
    {
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
    }
    entry->oRaw.Empty(true);
    // A file that could not be read is not served empty or cut short.
    if (entry->HasFlag(FileEntry::kFlagFailed)) {
        // Copied out because the removal may destroy the entry that holds the name.
        String const name(entry->sName);
        hRejectedFiles.Add(name, true);
        RemovePreloadedFile(name);
    }
}

void FileManager::StartNextPreload()
{
    if (pCurrentPreload != nullptr || oPreloadingQueue.IsEmpty())
        return;
    Guard guard(oPreloadQueueLock);
    while (!oPreloadingQueue.IsEmpty()) {
        // Works strictly from the front: null, cancelled and failed entries are dropped on the
        // way, and the first one left without a buffer ends the search, so later files do not
        // overtake it.
        FileEntry *entry = *oPreloadingQueue.GetFirst();
        if (entry == nullptr) {
            oPreloadingQueue.PopFirst();
            continue;
        }
        uint32_t const flags = entry->GetFlags();
        if (IsFlagSet(flags, FileEntry::kFlagCancelled)) {
            oPreloadingQueue.PopFirst();
            DestroyQueuedPreload(entry);
            continue;
        }
        if (IsFlagSet(flags, FileEntry::kFlagFailed)) {
            oPreloadingQueue.PopFirst();
            hRejectedFiles.Add(entry->sName, true);
            DestroyQueuedPreload(entry);
            continue;
        }
        uint32_t const size = entry->iSize.load();
        if (size == 0 || entry->oData.GetCapacity() != size)
            return;
        oPreloadingQueue.PopFirst();
        // The entry no longer waits with a buffer, which lets AllocatePreloadBuffers serve another
        // one.
        if (entry->bInFlight && iInFlightCount > 0)
            --iInFlightCount;
        entry->bInFlight = false;
        if (hPreloadedFiles.Contains(entry->sName))
            RemovePreloadedFile(entry->sName);
        // From here the table owns the entry. If the table cannot take it, it is destroyed, as it
        // has already left the queue.
        if (!hPreloadedFiles.Add(entry->sName, entry)) {
            DestroyQueuedPreload(entry);
            continue;
        }
        // The slot is set last, once the table holds the entry: the thread may begin loading as
        // soon as this lock is left.
        Guard current(oCurrentPreloadLock);
        pCurrentPreload = entry;
        return;
    }
}

void FileManager::RetireValidatedEntry()
{
    // A file that passed stays in hValidatedFiles, where IsFileValidated finds it, and only the
    // slot is cleared. A failed one becomes a rejected name; RemoveValidatedFile clears the slot
    // itself, hence the early return.
    FileEntry *entry = pCurrentValidate;
    if (entry == nullptr || !entry->HasFlag(FileEntry::kFlagComplete))
        return;
    if (entry->HasFlag(FileEntry::kFlagFailed)) {
        String const name(entry->sName);
        hRejectedFiles.Add(name, true);
        RemoveValidatedFile(name);
        return;
    }
    Guard guard(oCurrentValidateLock);
    pCurrentValidate = nullptr;
}

void FileManager::StartNextValidation()
{
    // Ends when one entry has become current or the queue is empty, so cancelled and failed
    // entries do not cost a call of Update each.
    while (pCurrentValidate == nullptr && !oValidatingQueue.IsEmpty()) {
        FileEntry *entry = *oValidatingQueue.GetFirst();
        oValidatingQueue.PopFirst();
        if (entry == nullptr)
            continue;
        uint32_t const flags = entry->GetFlags();
        if (IsFlagSet(flags, FileEntry::kFlagCancelled)) {
            DestroyEntry(entry);
            continue;
        }
        if (IsFlagSet(flags, FileEntry::kFlagFailed)) {
            hRejectedFiles.Add(entry->sName, true);
            DestroyEntry(entry);
            continue;
        }
        if (hValidatedFiles.Contains(entry->sName))
            RemoveValidatedFile(entry->sName);
        if (!hValidatedFiles.Add(entry->sName, entry)) {
            DestroyEntry(entry);
            continue;
        }
        Guard guard(oCurrentValidateLock);
        pCurrentValidate = entry;
    }
}

// True while the current write is not finished.
bool FileManager::RetireWrittenEntry()
{
    // The thread sets bWriteFinished under this same lock, so clearing it below cannot wipe out a
    // finish that was not seen here.
    Guard guard(oCurrentWriteLock);
    if (pCurrentWrite != nullptr && bWriteFinished.load()) {
        FileEntry *entry = pCurrentWrite;
        bool const failed = entry->HasFlag(FileEntry::kFlagFailed);
        if (failed)
            Log::WarningF(LogCategory::kLoadSave, "Could not write file '%s'", entry->sName.GetBuffer());
        if (entry->HasFlag(FileEntry::kFlagShared)) {
            // The owner of a shared entry learns from kFlagComplete that the write is over, so
            // that flag is set last. kFlagFailed, where the thread set it, stays beside it and
            // tells the outcome.
            entry->SetFlag(FileEntry::kFlagReadyToWrite, false);
            entry->SetFlag(FileEntry::kFlagComplete, true);
        } else {
            DestroyEntry(entry);
        }
        pCurrentWrite = nullptr;
    }
    bWriteFinished.store(false);
    return pCurrentWrite != nullptr;
}

// Writes go one at a time in queue order: an entry that its owner has not
// filled yet holds back the ones behind it.
void FileManager::StartNextWrite()
{
    Guard guard(oCurrentWriteLock);
    while (!oWritingQueue.IsEmpty() && *oWritingQueue.GetFirst() == nullptr)
        oWritingQueue.PopFirst();
    if (oWritingQueue.IsEmpty())
        return;
    FileEntry *entry = *oWritingQueue.GetFirst();
    if (!entry->HasFlag(FileEntry::kFlagReadyToWrite))
        return;
    // From here the entry is in no queue, and this slot is the manager's only hold on it.
    pCurrentWrite = entry;
    oWritingQueue.PopFirst();
}

// ---------------------------------------------------------------------------
// Reset and dump

void FileManager::Reset()
{
    {
        // Clearing a slot under its lock waits until the thread is done with the entry, so that
        // the tables can be destroyed further down. The thread is not stopped, and the packs and
        // the rejected names stay.
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
    }
    {
        Guard guard(oCurrentValidateLock);
        pCurrentValidate = nullptr;
    }
    {
        Guard guard(oCurrentWriteLock);
        if (pCurrentWrite != nullptr && !pCurrentWrite->HasFlag(FileEntry::kFlagShared))
            DestroyEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false);
        DestroyQueue(oWritingQueue, true);
    }
    RemoveAllStreamFile(true);
    DestroyTable(hPreloadedFiles, true);
    {
        Guard guard(oPreloadQueueLock);
        DestroyQueue(oPreloadingQueue, true);
    }
    DestroyTable(hValidatedFiles, true);
    DestroyQueue(oValidatingQueue, true);
    // DestroyTable and DestroyQueue do not keep these counters, so they are set here to match the
    // emptied containers.
    iKeptSize = 0;
    iInFlightCount = 0;
}

// Logs the preloads, the validations and the rejected names, each list under its own heading.
// Writes and streams are not listed.
void FileManager::DumpFileManager()
{
    auto heading = [](char const *title) {
        Log::Message(LogCategory::kNone, kDumpRule);
        Log::Message(LogCategory::kNone, title);
        Log::Message(LogCategory::kNone, kDumpRule);
    };
    // The size shown is the memory held, final and stored buffers together, not the length of the
    // file.
    auto entryLine = [](FileEntry const *entry) {
        Log::MessageF(LogCategory::kNone, "%s\t\t\tAlloc size : %d", entry->sName.GetBuffer(),
                      int(entry->oData.GetCapacity() + entry->oRaw.GetCapacity()));
    };
    heading("Waiting for Preload :");
    {
        Guard guard(oPreloadQueueLock);
        for (uint32_t i = 0; i < oPreloadingQueue.GetCount(); ++i) {
            if (FileEntry const *entry = *oPreloadingQueue.GetAt(i))
                entryLine(entry);
        }
    }
    if (pCurrentPreload != nullptr) {
        heading("Current :");
        Guard guard(oCurrentPreloadLock);
        // Tested again now that the lock is held; the first test only decided on the heading.
        if (pCurrentPreload != nullptr)
            entryLine(pCurrentPreload);
    }
    heading("Preloaded file :");
    for (uint32_t i = 0; i < hPreloadedFiles.GetCount(); ++i)
        entryLine(*hPreloadedFiles.GetAt(i));
    heading("Waiting for Validate :");
    for (uint32_t i = 0; i < oValidatingQueue.GetCount(); ++i) {
        if (FileEntry const *entry = *oValidatingQueue.GetAt(i))
            Log::Message(LogCategory::kNone, entry->sName.GetBuffer());
    }
    if (pCurrentValidate != nullptr) {
        heading("Current :");
        Guard guard(oCurrentValidateLock);
        if (pCurrentValidate != nullptr)
            Log::Message(LogCategory::kNone, pCurrentValidate->sName.GetBuffer());
    }
    heading("Validated file :");
    for (uint32_t i = 0; i < hValidatedFiles.GetCount(); ++i)
        Log::Message(LogCategory::kNone, (*hValidatedFiles.GetAt(i))->sName.GetBuffer());
    heading("Rejected file :");
    for (uint32_t i = 0; i < hRejectedFiles.GetCount(); ++i)
        Log::MessageF(LogCategory::kNone, "%s", hRejectedFiles.GetKeyAt(i)->GetBuffer());
}

// ---------------------------------------------------------------------------
// The file thread

unsigned int FileManager::Run()
{
    oIdleTimer.Reset();
    while (!GetWantStop()) {
        bool work = false;
        // The call stands before `|| work` so that it is made even when an earlier step found
        // something to do; the other way round, one busy step would keep the later ones from
        // running.
        if (!GetWantStop())
            work = ProcessAsyncLoad() || work;
        if (!GetWantStop())
            work = ProcessAsyncValidate() || work;
        if (!GetWantStop())
            work = ProcessAsyncWrite() || work;
        if (!GetWantStop())
            work = ProcessAsyncStream() || work;
        Sleep1ms();
        // exchange takes the mark and clears it in one step, so a Wake that comes just after it
        // counts for the next pass.
        if (bRestartIdleTimer.exchange(false) || work) {
            oIdleTimer.Reset();
        } else {
            oIdleTimer.Update();
            // The thread sleeps in CheckWantPause after kIdleSeconds without work or requests, and
            // goes on when Wake resumes it.
            if (oIdleTimer.GetElapsed() > kIdleSeconds) {
                SetWantPause();
                // A request that came in meanwhile must not be slept through:
                // requests raise the flag before they wake the thread.
                if (bRestartIdleTimer.exchange(false)) {
                    Resume();
                    oIdleTimer.Reset();
                }
            }
        }
        CheckWantPause();
    }
    return 0;
}

bool FileManager::ProcessAsyncLoad()
{
    bool work = LookUpSizes();
    // Counts as work although nothing was loaded: the other side is busy with the current entry,
    // and the thread should not drift into its idle pause meanwhile.
    if (!oCurrentPreloadLock.TryLock())
        return true;
    FileEntry *entry = pCurrentPreload;
    // The buffer must have its full size before the load, because ReadFromDisk writes straight
    // into it without growing it.
    if (entry != nullptr && !entry->HasFlag(FileEntry::kFlagComplete) &&
        entry->oData.GetCapacity() == entry->iSize.load()) {
        bool const loaded = LoadCurrentPreload(*entry);
        // Both flags go up in one atomic step: RetireLoadedEntry tests kFlagComplete without the
        // lock and must not see it without the kFlagFailed that belongs to it.
        entry->iFlags.fetch_or(FileEntry::kFlagComplete | (loaded ? 0 : FileEntry::kFlagFailed));
        work = true;
    }
    oCurrentPreloadLock.Unlock();
    return work;
}

// Sizes of all queued entries in one pass, so that Update can allocate
// buffers ahead of the loader.
bool FileManager::LookUpSizes()
{
    // Held for the whole pass, disk lookups included, so a request or an Update that needs the
    // queue waits that long.
    Guard guard(oPreloadQueueLock);
    bool work = false;
    for (uint32_t i = 0; i < oPreloadingQueue.GetCount() && !GetWantStop(); ++i) {
        FileEntry *entry = *oPreloadingQueue.GetAt(i);
        // A file being written is passed over with its size still 0, so the next pass tries it
        // again.
        if (entry == nullptr || entry->iSize.load() != 0 || entry->HasFlag(FileEntry::kFlagCancelled) ||
            IsFileWriting(entry->sName))
            continue;
        LookUpSize(*entry);
        work = true;
    }
    return work;
}

// Packs first, then the disk: the order in which File::OpenForLoad finds
// the same name, so that a preloaded copy holds the bytes a load would get.
void FileManager::LookUpSize(FileEntry &entry)
{
    uint32_t size = 0;
    uint32_t stored = 0;
    {
        Guard guard(oPakLoadLock);
        String current(entry.sName);
        // From the back, so that the pack added last answers first, as in the other searches of
        // aPakFiles.
        for (uint32_t i = aPakFiles.GetCount(); i-- > 0 && !GetWantStop();) {
            String const asked(current);
            if (!RouteToPack(aPakFiles[i]->GetFriendlyName(), asked, current))
                continue;
            if (aPakFiles[i]->GetLengthFile(current, stored, size))
                break;
            stored = size = 0;
        }
    }
    // The file stays open in entry.pFile for ReadFromDisk, which so reads the very file measured
    // here. A stored length of 0 tells LoadCurrentPreload to read from there and not from a pack.
    if (size == 0 && OpenOnDisk(entry)) {
        stored = 0;
        if (fseeko(entry.pFile, 0, SEEK_END) == 0) {
            off_t const length = ftello(entry.pFile);
            // A length that would reach the marker kSizeNotFound is lowered to one less, so that a
            // huge file is not taken for one that was not found.
            size = length < 0 ? 0
                              : (uint64_t(length) >= FileEntry::kSizeNotFound ? FileEntry::kSizeNotFound - 1
                                                                              : uint32_t(length));
        }
    }
    // Stored before the size, as a nonzero size is what tells the other side that the lookup is
    // done.
    entry.iStoredLength.store(stored);
    uint32_t expected = 0;
    // Set only while it is still 0, so that a size which AddPreloadedFile stored with its data
    // meanwhile is kept.
    entry.iSize.compare_exchange_strong(expected, size == 0 ? FileEntry::kSizeNotFound : size);
}

// The work path (and in authoring mode the alternative one) in front of the
// name, then of its tail after the first folder.
bool FileManager::OpenOnDisk(FileEntry &entry)
{
    if (entry.pFile != nullptr) {
        fclose(entry.pFile);
        entry.pFile = nullptr;
    }
    Kernel const *kernel = Kernel::GetInstance();
    String const &workPath = kernel->GetWorkPath();
    String const &alternative = kernel->GetAlternativeWorkPath();
    bool const useAlternative = kernel->GetMode() == Kernel::kModeAuthoring && !alternative.IsEmpty();
    String const &name = entry.sName;
    // Names from games made on case-insensitive systems may differ from the
    // disk in letter case.
    auto tryOpen = [&entry](String const &path) {
        String found;
        if (File::FindOnDiskIgnoringCase(path, found))
            entry.pFile = fopen(found.GetBuffer(), "rb");
        return entry.pFile != nullptr;
    };
    // For "data/tex/a.png" with work path "/game/" and, in authoring mode, the alternative
    // "/alt/", the order is "/alt/data/tex/a.png", "/game/data/tex/a.png", "/alt/tex/a.png",
    // "/game/tex/a.png". The first one that opens is taken.
    if (useAlternative && tryOpen(JoinPathText(alternative, name)))
        return true;
    if (tryOpen(JoinPathText(workPath, name)))
        return true;
    int const slash = name.FindFirst("/");
    if (slash < 0)
        return false;
    String const tail = name.Mid(uint32_t(slash) + 1, String::kDefaultEnd);
    if (useAlternative && tryOpen(JoinPathText(alternative, tail)))
        return true;
    return tryOpen(JoinPathText(workPath, tail));
}

// True when the entry now holds all its bytes.
bool FileManager::LoadCurrentPreload(FileEntry &entry)
{
    bool const loaded = entry.iStoredLength.load() != 0 ? LoadFromPacks(entry) : ReadFromDisk(entry);
    if (entry.pFile != nullptr) {
        fclose(entry.pFile);
        entry.pFile = nullptr;
    }
    return loaded;
}

bool FileManager::ReadFromDisk(FileEntry &entry)
{
    uint32_t const size = entry.iSize.load();
    Buffer &data = entry.oData;
    if (entry.pFile == nullptr || fseeko(entry.pFile, data.GetDataSize(), SEEK_SET) != 0)
        return false;
    // Read in pieces so that a stop request is noticed in between: a size of 0x90000 comes as
    // 0x40000, 0x40000 and 0x10000. A file that has become shorter gives 0 bytes early, and the
    // unequal sizes then make the load fail.
    while (data.GetDataSize() < size && !GetWantStop()) {
        uint32_t const room = size - data.GetDataSize();
        uint32_t const piece = room < kReadPieceSize ? room : kReadPieceSize;
        size_t const n = fread(data.GetData() + data.GetDataSize(), 1, piece, entry.pFile);
        if (n == 0)
            break;
        data.SetDataSize(data.GetDataSize() + uint32_t(n));
    }
    return data.GetDataSize() == size;
}

bool FileManager::LoadFromPacks(FileEntry &entry)
{
    // Adding or removing a pack needs this lock too, so the pack being read stays listed until the
    // load is over.
    Guard guard(oPakLoadLock);
    String current(entry.sName);
    for (uint32_t i = aPakFiles.GetCount(); i-- > 0 && !GetWantStop();) {
        String const asked(current);
        if (!RouteToPack(aPakFiles[i]->GetFriendlyName(), asked, current))
            continue;
        StaticString<PakFile::kNameBufferSize> const nameInPack(current.GetBuffer());
        // Emptied for each pack asked, so that bytes of a try that failed do not end up in front
        // of the next one's.
        entry.oData.Empty(false);
        // The first pack that opens the name decides: if its length differs from the one looked
        // up, the load fails and older packs are not asked.
        if (aPakFiles[i]->StaticOpenFile(nameInPack, &entry.oRaw, &entry.oData, 0, 0))
            return entry.oData.GetDataSize() == entry.iSize.load();
    }
    return false;
}

bool FileManager::ProcessAsyncValidate()
{
    // If the slot is in use, the thread goes on with its other work and comes back in the next
    // pass.
    if (!oCurrentValidateLock.TryLock())
        return false;
    bool work = false;
    FileEntry *entry = pCurrentValidate;
    if (entry != nullptr && !entry->HasFlag(FileEntry::kFlagComplete)) {
        bool const valid = PakFile::IsValid(entry->sName, false, entry->iArgument, true);
        // Result and completion in one step, as in ProcessAsyncLoad, since RetireValidatedEntry
        // looks without the lock.
        entry->iFlags.fetch_or(FileEntry::kFlagComplete | (valid ? 0 : FileEntry::kFlagFailed));
        work = true;
    }
    oCurrentValidateLock.Unlock();
    return work;
}

bool FileManager::ProcessAsyncWrite()
{
    // Held for the whole write, so RemoveWriteFile and new write requests wait meanwhile and the
    // entry cannot be destroyed under the thread.
    Guard guard(oCurrentWriteLock);
    FileEntry *entry = pCurrentWrite;
    // A finished entry stays current until Update retires it; bWriteFinished keeps it from being
    // written a second time.
    if (entry == nullptr || bWriteFinished.load())
        return false;
    bool written = false;
    if (entry->HasFlag(FileEntry::kFlagReadyToWrite) && !entry->sName.IsEmpty()) {
        entry->SetFlag(FileEntry::kFlagReadyToWrite, false);
        written = WriteEntry(*entry);
    }
    // The owner learns of a write that could not be made.
    if (!written)
        entry->SetFlag(FileEntry::kFlagFailed, true);
    bWriteFinished.store(true);
    return true;
}

// A new file replaces the old one only once it is wholly written.
bool FileManager::WriteEntry(FileEntry &entry)
{
    // For a write, iArgument chooses the mode: 0 replaces the file, another value appends the data
    // to it. For a validation the same field is an offset.
    if (entry.iArgument == 0)
        return FileUtils::SaveFileBuffer(FileUtils::Pool(0), entry.sName, entry.oData);
    return entry.oData.AppendToFile(entry.sName.GetBuffer());
}

bool FileManager::ProcessAsyncStream()
{
    bool work = false;
    oStreamListLock.Lock();
    uint32_t i = 0;
    // There is no step of its own here, because StreamFile either moves `i` on or leaves it where
    // another file has taken the place.
    while (i < aStreamFiles.GetCount() && !GetWantStop())
        work = StreamFile(i, aStreamFiles[i]) || work;
    oStreamListLock.Unlock();
    return work;
}

// Called with the stream list lock held; moves `index` past the file unless
// the file left the list.
bool FileManager::StreamFile(uint32_t &index, File *file)
{
    if (file == nullptr) {
        aStreamFiles.RemoveAt(index, 1);
        return true;
    }
    // A file that its reader holds is left for the next pass.
    if (!file->oLock.TryLock()) {
        // Trying instead of waiting also avoids a deadlock with a thread that holds the file's
        // lock and waits for the list in RemoveStreamFile.
        ++index;
        return false;
    }
    bool work = false;
    // A file closed while listed just loses its streaming flag; the common end of the method then
    // takes it off the list.
    if (!file->bOpen) {
        file->oFlags.Set(File::kFlagStreaming, false);
        work = true;
    } else {
        uint32_t const room = file->GetCapacity() - file->GetDataSize();
        bool const pack = file->oFlags.Get(File::kFlagSourcePack);
        bool const disk = file->oFlags.Get(File::kFlagSourceDisk);
        bool const cache = file->oFlags.Get(File::kFlagSourceCache);
        if (pack) {
            work = room > 0 && StreamFromPack(file, room);
        } else if (disk && !cache) {
            work = room > 0 && StreamFromDisk(file, room, false);
        } else {
            // The cache is never called with a lock of the file manager
            // held: the file's own lock keeps the file alive meanwhile.
            oStreamListLock.Unlock();
            // The last argument is true with both flags set, when a copy on disk is there to read,
            // and with no source known yet. It is false for a file whose bytes come from the cache
            // alone.
            work = StreamFromCache(file, room, disk || !cache);
            oStreamListLock.Lock();
            // Others could change the list during the call, so the index may now stand for a
            // different file. It is left as it is, and the loop goes on with whatever is there.
            if (index >= aStreamFiles.GetCount() || aStreamFiles[index] != file) {
                file->oLock.Unlock();
                return work;
            }
        }
    }
    // Read while the file's lock is held; after the unlock its reader may change or close it.
    bool const ended = !file->oFlags.Get(File::kFlagStreaming);
    file->oLock.Unlock();
    if (ended) {
        aStreamFiles.RemoveAt(index, 1);
        return true;
    }
    ++index;
    return work;
}

// Later chunks are asked for under the name the file was opened with, which
// routes to the same pack.
bool FileManager::StreamFromPack(File *file, uint32_t room)
{
    if (file->iStreamOffset >= file->iFileSize) {
        file->oFlags.Set(File::kFlagStreaming, false);
        return true;
    }
    // A copy, because OpenFileInPackFile replaces the name with the one inside the pack, and the
    // next chunk has to start from the requested name again.
    String name(file->sRequestedPath);
    uint32_t size = file->iFileSize;
    uint32_t const before = file->GetDataSize();
    // A read that adds nothing ends the stream; otherwise it would be repeated on each pass.
    if (!OpenFileInPackFile(name, file, size, nullptr, file->iStreamOffset, room) ||
        file->GetDataSize() <= before) {
        file->oFlags.Set(File::kFlagStreaming, false);
        return true;
    }
    // Moved by what really arrived: a buffer that grew from 300 to 500 bytes moves the offset by
    // 200.
    file->iStreamOffset += file->GetDataSize() - before;
    return true;
}

// Appends what follows the stream offset until the buffer is full. Gives
// whether bytes came; `reachedEnd` tells that the file has no more.
bool FileManager::StreamFromDisk(File *file, uint32_t room, bool growSize)
{
    bool reachedEnd = false;
    bool const work = ReadStreamChunk(file, room, growSize, reachedEnd);
    if (reachedEnd)
        file->oFlags.Set(File::kFlagStreaming, false);
    return work;
}

bool FileManager::ReadStreamChunk(File *file, uint32_t room, bool growSize, bool &reachedEnd)
{
    FILE *disk = fopen(file->sPath.GetBuffer(), "rb");
    if (disk == nullptr) {
        // A plain file that cannot be opened ends the stream. A growing one may not have been
        // created yet, so it is tried again.
        reachedEnd = !growSize;
        return false;
    }
    uint32_t length = 0;
    if (fseeko(disk, 0, SEEK_END) == 0) {
        off_t const end = ftello(disk);
        length = end < 0 ? 0 : (uint64_t(end) > UINT32_MAX ? UINT32_MAX : uint32_t(end));
    }
    // While a copy grows, the larger figure stands: a known size of 900 stays with 300 bytes on
    // disk so far. Otherwise the length on disk is taken, even if it is smaller than before.
    file->iFileSize = growSize && file->iFileSize > length ? file->iFileSize : length;
    bool work = false;
    size_t n = 0;
    do {
        if (fseeko(disk, file->iStreamOffset, SEEK_SET) != 0)
            break;
        uint32_t const piece = room < kReadPieceSize ? room : kReadPieceSize;
        // With 700 KB left and 1 MB of room, the reads give 256, 256, 188 and 0 KB, and the 0
        // shows the end.
        n = fread(file->GetData() + file->GetDataSize(), 1, piece, disk);
        file->SetDataSize(file->GetDataSize() + uint32_t(n));
        file->iStreamOffset += uint32_t(n);
        room -= uint32_t(n);
        work = work || n > 0;
    } while (n > 0 && room > 0 && !GetWantStop());
    fclose(disk);
    // A full buffer says nothing about the end, even if the file stops exactly there; the end then
    // shows in a later pass that has room.
    reachedEnd = n == 0 && room > 0;
    return work;
}

// Called with only the file's lock held.
bool FileManager::StreamFromCache(File *file, uint32_t room, bool copyOnDisk)
{
    File::OpenCacheFileCallback const callback = File::pOpenCacheFileCallback;
    void *owner = File::pOpenCacheFileCallbackOwner;
    if (callback == nullptr || owner == nullptr)
        return false;
    if (!copyOnDisk) {
        // Here the cache puts the bytes into the buffer itself, so it is not asked while the
        // buffer is full.
        if (room == 0)
            return false;
        String path(file->sPath);
        float progress = 0.0f;
        callback(path, file, &progress, file->iStreamOffset, file->iFileSize, owner);
        return true;
    }
    String requested(file->sRequestedPath);
    // On entry 0.0 accepts whatever part has been downloaded so far; on return it tells how far
    // the download is.
    float progress = 0.0f;
    if (!callback(requested, file, &progress, file->iStreamOffset, file->iFileSize, owner) ||
        progress <= 0.0f)
        return true;
    file->oFlags.Set(File::kFlagSourceDisk, true);
    if (room == 0)
        return true;
    bool reachedEnd = false;
    {
        // The copy is not read while the writer changes it.
        Guard guard(oCurrentWriteLock);
        ReadStreamChunk(file, room, true, reachedEnd);
    }
    // The end of the copy is the end of the file only when the download is complete; at a progress
    // of 0.6 it means that more is still to come.
    if (reachedEnd && progress >= 1.0f)
        file->oFlags.Set(File::kFlagStreaming, false);
    return true;
}

// ---------------------------------------------------------------------------
// Packs

bool FileManager::OpenFileInPackFile(String &name, Buffer *out, uint32_t &size, char **, uint32_t offset,
                                     uint32_t length)
{
    Guard guard(oPakListLock);
    String current(name);
    for (uint32_t i = aPakFiles.GetCount(); i-- > 0;) {
        if (!RouteToPack(aPakFiles[i]->GetFriendlyName(), name, current))
            continue;
        if (aPakFiles[i]->OpenFile(current, out, size, offset, length)) {
            // Changed only on success, so a caller whose name no pack opens still has the name it
            // asked for.
            name = current;
            return true;
        }
    }
    return false;
}

bool FileManager::MayOpenFromMemory(String const &name)
{
    // Looks at the preloaded copy first and then at the packs, but asks for lengths only and fills
    // no buffer.
    FileEntry const *entry = GetPreloadedFile(ShortenName(name));
    if (entry != nullptr && !entry->HasFlag(FileEntry::kFlagFailed))
        return true;
    Guard guard(oPakListLock);
    // A pack without a friendly name is asked the name itself: no copy.
    String current;
    for (uint32_t i = aPakFiles.GetCount(); i-- > 0;) {
        String const &friendly = aPakFiles[i]->GetFriendlyName();
        if (!friendly.IsEmpty() && !RouteToPack(friendly, name, current))
            continue;
        uint32_t stored = 0;
        uint32_t size = 0;
        if (aPakFiles[i]->GetLengthFile(friendly.IsEmpty() ? name : current, stored, size))
            return true;
    }
    return false;
}

uint32_t FileManager::GetCRCInPackFile(String const &name)
{
    Guard guard(oPakListLock);
    String current(name);
    for (uint32_t i = aPakFiles.GetCount(); i-- > 0;) {
        if (!RouteToPack(aPakFiles[i]->GetFriendlyName(), name, current))
            continue;
        uint32_t const crc = aPakFiles[i]->GetCRCFile(current);
        // 0 stands for no checksum, so the search goes on to the packs added earlier.
        if (crc != 0)
            return crc;
    }
    return 0;
}

uint32_t FileManager::GetSizeInPackFile(String const &name)
{
    // The pack added last that has the name gives its uncompressed size, and 0 is the answer when
    // none has it.
    Guard guard(oPakListLock);
    String current(name);
    for (uint32_t i = aPakFiles.GetCount(); i-- > 0;) {
        if (!RouteToPack(aPakFiles[i]->GetFriendlyName(), name, current))
            continue;
        uint32_t stored = 0;
        uint32_t size = 0;
        if (aPakFiles[i]->GetLengthFile(current, stored, size))
            return size;
    }
    return 0;
}

void FileManager::RemoveAllPakFile()
{
    // Takes the first pack each time, because a pack may unlist itself while it is deleted, and a
    // running index would then skip one. Listed packs are deleted here, so nobody else may delete
    // them afterwards.
    while (GetPakFileCount() > 0) {
        PakFile *pack = aPakFiles[0];
        delete pack;
        // A pack that did not unlist itself as it closed leaves here.
        if (GetPakFileCount() > 0 && aPakFiles[0] == pack)
            RemovePakFileAt(0);
    }
}

void FileManager::AddPakFile(PakFile *pack)
{
    if (pack == nullptr)
        return;
    {
        // Changing the list takes both locks, list before load, so a reader needs only one of
        // them: the load lock in LookUpSize and LoadFromPacks, the list lock in the other
        // searches.
        Guard list(oPakListLock);
        Guard load(oPakLoadLock);
        aPakFiles.Add(pack);
    }
    DropPreloadedFiles();
}

// A new pack may change what a name resolves to. Taken after the pack locks
// are left: the file thread waits for them while holding the current-preload
// lock.
void FileManager::DropPreloadedFiles()
{
    {
        // Waits for a load in progress, so that the current entry can be destroyed with the others
        // below.
        Guard guard(oCurrentPreloadLock);
        pCurrentPreload = nullptr;
    }
    for (uint32_t i = 0; i < hPreloadedFiles.GetCount(); ++i) {
        FileEntry *entry = *hPreloadedFiles.GetAt(i);
        if (!entry->HasFlag(FileEntry::kFlagShared)) {
            ReleasePreloadData(*entry);
            DestroyEntry(entry);
        }
    }
    hPreloadedFiles.RemoveAll(true);
}

void FileManager::RemovePakFile(PakFile *pack)
{
    // With both locks taken, no search or load of this class is still using the pack, and once it
    // is unlisted none will find it again.
    Guard list(oPakListLock);
    Guard load(oPakLoadLock);
    aPakFiles.Remove(pack);
}

void FileManager::RemovePakFileAt(uint32_t index)
{
    Guard list(oPakListLock);
    Guard load(oPakLoadLock);
    // An index past the end does nothing; the list may have become shorter since the caller
    // counted it.
    if (index < aPakFiles.GetCount())
        aPakFiles.RemoveAt(index, 1);
}

} // namespace Tovarin::EngineCore
