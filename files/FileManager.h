#pragma once

#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/Queue.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace Tovarin::EngineCore {

class File;
class PakFile;

// The engine's file thread and the registry of open packs. It preloads files
// in the background so that a later File::OpenForLoad finds their bytes in
// memory, validates packs on disk, writes files in the background, feeds
// streamed files chunk by chunk, and answers which open pack holds a name,
// newest pack first.
//
// Work crosses between the window thread and the file thread as FileEntry
// records that move through fixed stages: a request queue filled by the
// window thread, one current entry that the file thread fills in, and a
// table of finished entries. Only the window thread (in Update) moves an
// entry from one stage to the next.
//
// Lock order. Every lock below is only ever waited for in this order; a
// thread holding one never waits for one listed before it:
//
//   a streamed File's own lock
//     -> the client cache's locks (through File's cache callbacks)
//       -> stream list -> preload queue -> current write -> current preload
//         -> current validate -> pack list -> pack load -> pack read
//
// The file thread takes a File's lock while holding the stream list lock,
// but only with a try-lock, which never waits. It never calls the client's
// cache while holding any lock of the file manager. A broken order is logged
// as an error (and stops a debug build), see GetLockOrderViolationCount.
class FileManager : public Thread
{
public:
    // One file in flight or finished. Created and destroyed by the file
    // manager, except shared entries, which belong to someone else (a client
    // cache entry) and are only lent for writing.
    class FileEntry
    {
    public:
        static constexpr uint32_t kFlagFailed = 1u << 0;
        // Loaded, validated, or (shared entry) written.
        static constexpr uint32_t kFlagComplete = 1u << 1;
        static constexpr uint32_t kFlagShared = 1u << 2;
        static constexpr uint32_t kFlagReadyToWrite = 1u << 3;
        static constexpr uint32_t kFlagCancelled = 1u << 4;
        // The size of a file found neither in a pack nor on disk.
        static constexpr uint32_t kSizeNotFound = 0xFFFFFFFF;
        static constexpr uint32_t kMaxUseCount = 255;

        FileEntry() = default;
        // Closes the file handle if open and frees both buffers.
        ~FileEntry();
        FileEntry(FileEntry const &) = delete;
        FileEntry &operator=(FileEntry const &) = delete;

        bool HasFlag(uint32_t flag) const { return (iFlags.load() & flag) != 0; }
        void SetFlag(uint32_t flag, bool on)
        {
            if (on)
                iFlags.fetch_or(flag);
            else
                iFlags.fetch_and(~flag);
        }
        uint32_t GetFlags() const { return iFlags.load(); }

        String sName;
        // Read by both threads: changed with single atomic operations.
        std::atomic<uint32_t> iFlags{0};
        // The file's bytes; for a write, the bytes to write.
        Buffer oData;
        // The bytes as stored in a pack while a pack entry is being loaded.
        Buffer oRaw;
        // Validation: the offset of the pack inside the file. Write: 0
        // writes the file anew, anything else appends to it.
        uint32_t iArgument = 0;
        // Open while the file thread looks up the size and reads the bytes.
        FILE *pFile = nullptr;
        // 0 while unknown, kSizeNotFound when found nowhere.
        std::atomic<uint32_t> iSize{0};
        // The entry's length inside the pack that holds it; 0 on disk.
        std::atomic<uint32_t> iStoredLength{0};
        // Eviction rank of a preloaded entry, 0 to kMaxUseCount.
        uint32_t iUseCount = 0;

    private:
        friend class FileManager;
        // Window thread only: the data buffer was allocated ahead of the
        // loader and the entry is counted among those in flight.
        bool bInFlight = false;
    };

    static constexpr uint32_t kQueueSize = 128;
    static constexpr uint32_t kDefaultMaxKeepSize = 0x2000000;
    static constexpr uint32_t kDefaultMaxPreloadSize = 0x1800000;
    static constexpr uint32_t kDefaultMaxStreamSize = 0x400000;
    static constexpr uint32_t kDefaultMaxPreloadingEntry = 8;
    // The file thread parks after this many seconds without work.
    static constexpr float kIdleSeconds = 10.0f;
    static constexpr float kThreadPriority = -0.5f;

    FileManager();
    // Stops the thread, destroys every pack in the list and every entry the
    // file manager owns.
    ~FileManager() override;
    FileManager(FileManager const &) = delete;
    FileManager &operator=(FileManager const &) = delete;

    // 0 keeps nothing: preloads are not limited, nothing is evicted, and a
    // preloaded file is dropped after its first open.
    void SetMaxKeepSize(uint32_t size) { iMaxKeepSize = size; }
    void SetMaxPreloadSize(uint32_t size) { iMaxPreloadSize = size; }
    void SetMaxStreamSize(uint32_t size) { iMaxStreamSize = size; }
    void SetMaxPreloadingEntry(uint32_t count) { iMaxPreloadingEntry = count; }
    uint32_t GetMaxKeepSize() const { return iMaxKeepSize; }
    uint32_t GetMaxPreloadSize() const { return iMaxPreloadSize; }
    uint32_t GetMaxStreamSize() const { return iMaxStreamSize; }
    uint32_t GetMaxPreloadingEntry() const { return iMaxPreloadingEntry; }
    // Bytes held by preloaded entries, as counted against the keep budget.
    uint32_t GetKeptSize() const { return iKeptSize; }

    uint32_t GetPendingPreloadFileCount() const { return oPreloadingQueue.GetCount(); }
    uint32_t GetPendingWriteFileCount();

    // Requests; each starts and wakes the file thread.
    bool PreloadFile(String const &name);
    bool ValidateFile(String const &name, uint32_t offset);
    // Queues a write that its owner fills later (GetPendingWrite, then
    // kFlagReadyToWrite).
    bool WriteFile(String const &name);
    bool WriteFile(String const &name, Buffer const &data);
    // Lends a shared entry for writing. When the write is over the entry is
    // complete again; a write that could not be made also sets kFlagFailed.
    bool WriteFile(FileEntry *entry);
    void AddStreamFile(File *file);
    // Whether the file is in the list of files the file thread streams.
    bool IsStreamFile(File const *file);

    FileEntry *GetPreloadingFile(String const &name);
    FileEntry *GetPreloadedFile(String const &name);
    FileEntry *GetValidatingFile(String const &name);
    FileEntry *GetValidatedFile(String const &name);
    FileEntry *GetPendingWrite(String const &name) const;
    bool IsFilePreloading(String const &name) const;
    bool IsFilePreloaded(String const &name) const;
    bool IsFileValidating(String const &name) const;
    bool IsFileValidated(String const &name) const;
    bool IsFileRejected(String const &name) const;
    bool IsFileWriting(String const &name) const;

    // Copies `length` bytes (0: all) of a preloaded file from `offset` into
    // `out`. Without a keep budget the file is dropped after this open.
    bool OpenPreloadedFile(String &name, Buffer *out, uint32_t offset, uint32_t length);
    // Asks the packs newest first; on success `name` is the name inside the
    // pack that held it. The char ** argument is not used.
    bool OpenFileInPackFile(String &name, Buffer *out, uint32_t &size, char **reserved, uint32_t offset,
                            uint32_t length);
    // Whether an open of the name could take it from a preloaded copy or a
    // pack, asked as those opens ask, without copying any of its bytes: a
    // false answer means both would find nothing.
    bool MayOpenFromMemory(String const &name);
    uint32_t GetCRCInPackFile(String const &name);
    bool IsFileInPackFile(String const &name) { return GetCRCInPackFile(name) != 0; }
    uint32_t GetSizeInPackFile(String const &name);

    // An empty name evicts one entry under the keep budget.
    bool RemovePreloadedFile(String const &name);
    bool RemovePreloadingFile(String const &name);
    bool RemoveValidatedFile(String const &name);
    bool RemoveValidatingFile(String const &name);
    bool RemoveWriteFile(String const &name);
    bool RemoveRejectedFile(String const &name);
    // Gives the preload entry of the name `length` bytes (a copy of `data`
    // when given) within the keep budget; `keep` marks it as used once.
    bool AddPreloadedFile(String const &name, uint32_t length, void const *data, bool keep);

    void RemoveStreamFile(File *file);
    void RemoveStreamFileAt(uint32_t index);
    void RemoveAllStreamFile(bool freeMemory);

    // The pack becomes the newest; every preloaded copy is dropped, since a
    // name may now resolve to other bytes.
    void AddPakFile(PakFile *pack);
    void RemovePakFile(PakFile *pack);
    void RemovePakFileAt(uint32_t index);
    // Destroys every pack; each leaves the list as it closes.
    void RemoveAllPakFile();
    PakFile *GetPakFileAt(uint32_t index) const { return aPakFiles[index]; }
    uint32_t GetPakFileCount() const { return aPakFiles.GetCount(); }
    // Taken by PakFile around every read of pack bytes.
    void LockPakRead() { oPakReadLock.Lock(); }
    void UnlockPakRead() { oPakReadLock.Unlock(); }

    // Once a frame on the window thread: moves entries between stages.
    void Update();
    // A game reset: drops every entry and stream; keeps packs and rejections.
    void Reset();
    void DumpFileManager();

    // Times a lock was waited for against the lock order (see above).
    static uint32_t GetLockOrderViolationCount();

protected:
    unsigned int Run() override;

private:
    // A lock of the file manager with its place in the lock order.
    class OrderedLock
    {
    public:
        explicit OrderedLock(uint8_t rank) : iRank(rank) {}
        void Lock();
        bool TryLock();
        void Unlock();

    private:
        Thread::Mutex oMutex;
        uint8_t iRank;
    };

    // Holds a lock for a scope.
    class Guard
    {
    public:
        explicit Guard(OrderedLock &lock) : rLock(lock) { rLock.Lock(); }
        ~Guard() { rLock.Unlock(); }
        Guard(Guard const &) = delete;
        Guard &operator=(Guard const &) = delete;

    private:
        OrderedLock &rLock;
    };

    // Places in the lock order, first taken first.
    enum LockRank : uint8_t
    {
        kRankStreamList,
        kRankPreloadQueue,
        kRankCurrentWrite,
        kRankCurrentPreload,
        kRankCurrentValidate,
        kRankPakList,
        kRankPakLoad,
        kRankPakRead,
        kRankCount
    };

    using EntryTable = StringHashTable<FileEntry *>;
    using EntryQueue = Queue<FileEntry *>;

    bool ProcessAsyncLoad();
    bool ProcessAsyncValidate();
    bool ProcessAsyncWrite();
    bool ProcessAsyncStream();

    // File thread steps.
    bool LookUpSizes();
    void LookUpSize(FileEntry &entry);
    bool OpenOnDisk(FileEntry &entry);
    bool LoadCurrentPreload(FileEntry &entry);
    bool ReadFromDisk(FileEntry &entry);
    bool LoadFromPacks(FileEntry &entry);
    bool StreamFile(uint32_t &index, File *file);
    bool StreamFromPack(File *file, uint32_t room);
    bool StreamFromDisk(File *file, uint32_t room, bool growSize);
    bool ReadStreamChunk(File *file, uint32_t room, bool growSize, bool &reachedEnd);
    bool StreamFromCache(File *file, uint32_t room, bool copyOnDisk);
    bool WriteEntry(FileEntry &entry);

    // Update steps.
    void AllocatePreloadBuffers();
    void RetireLoadedEntry();
    void StartNextPreload();
    void RetireValidatedEntry();
    void StartNextValidation();
    bool RetireWrittenEntry();
    void StartNextWrite();

    void Wake();
    bool StartThreadIfNeeded();
    String ShortenName(String const &name) const;
    FileEntry *FindQueued(EntryQueue &queue, String const &name) const;
    FileEntry *FindInTable(EntryTable const &table, String const &name) const;
    bool IsQueued(EntryQueue const &queue, String const &name) const;
    bool IsInFlight(EntryQueue const &queue, EntryTable const &table, FileEntry const *current,
                    String const &name) const;
    bool IsDone(EntryTable const &table, FileEntry const *current, String const &name) const;
    FileEntry *NewEntry(String const &name);
    void DestroyEntry(FileEntry *entry);
    // Frees a preload entry's data and takes it out of the kept bytes.
    void ReleasePreloadData(FileEntry &entry);
    void DestroyQueuedPreload(FileEntry *entry);
    bool EvictOne();
    void DropPreloadedFiles();
    void DestroyQueue(EntryQueue &queue, bool onlyUnshared);
    void DestroyTable(EntryTable &table, bool onlyUnshared);
    void StopThread();

    EntryTable hPreloadedFiles;
    EntryQueue oPreloadingQueue;
    EntryTable hValidatedFiles;
    EntryQueue oValidatingQueue;
    EntryQueue oWritingQueue;
    Array<File *> aStreamFiles;
    StringHashTable<bool> hRejectedFiles;
    Array<PakFile *> aPakFiles;

    FileEntry *pCurrentPreload = nullptr;
    FileEntry *pCurrentValidate = nullptr;
    FileEntry *pCurrentWrite = nullptr;
    std::atomic<bool> bWriteFinished{false};

    uint32_t iKeptSize = 0;
    uint32_t iInFlightCount = 0;
    uint32_t iMaxKeepSize = kDefaultMaxKeepSize;
    uint32_t iMaxPreloadSize = kDefaultMaxPreloadSize;
    uint32_t iMaxStreamSize = kDefaultMaxStreamSize;
    uint32_t iMaxPreloadingEntry = kDefaultMaxPreloadingEntry;

    // Read and restarted by the file thread only; a request asks for the
    // restart through bRestartIdleTimer.
    Timer oIdleTimer;
    std::atomic<bool> bRestartIdleTimer{false};

    OrderedLock oPakListLock{kRankPakList};
    OrderedLock oPakLoadLock{kRankPakLoad};
    OrderedLock oPakReadLock{kRankPakRead};
    OrderedLock oPreloadQueueLock{kRankPreloadQueue};
    OrderedLock oCurrentPreloadLock{kRankCurrentPreload};
    OrderedLock oCurrentValidateLock{kRankCurrentValidate};
    OrderedLock oCurrentWriteLock{kRankCurrentWrite};
    OrderedLock oStreamListLock{kRankStreamList};
};

} // namespace Tovarin::EngineCore
