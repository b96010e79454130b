#pragma once

#include "files/FileManager.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {
class PakFile;
}

namespace Tovarin::ClientCore {

using EngineCore::Array;
using EngineCore::Buffer;
using EngineCore::FileManager;
using EngineCore::PakFile;
using EngineCore::String;
using EngineCore::Thread;

// One file fetched into the client's download cache. A download is kept in
// the cache folder behind a "QMC2" header that lets a later run reuse the
// copy; a file handed over by the engine is kept behind the 4-byte "SEC2"
// marker. The entry is used on the window thread and, through the receive
// callbacks of the cache, on the HTTP thread: flags and counts are atomic,
// the data buffers and the header texts change under the entry lock.
//
// Lock order: the cache lock, then an entry lock, then the file manager's
// locks. An entry lock is never held while the cache lock is taken.
class CacheFileEntry
{
public:
    enum Flag : uint32_t
    {
        // The completed file has been made usable (pack loaded, file preloaded).
        kFlagFinished = 1u << 0,
        kFlagPreloadRequested = 1u << 1,
        kFlagWritePending = 1u << 2,
        // The last reader closed the file.
        kFlagClosed = 1u << 3,
        kFlagPaused = 1u << 4,
        kFlagDeleted = 1u << 5,
        kFlagTransferEnded = 1u << 6,
        kFlagUploadDone = 1u << 7,
        kFlagComplete = 1u << 8,
        kFlagHeaderChecked = 1u << 9,
        // The local copy needs a new cache header.
        kFlagNeedsHeader = 1u << 10,
        // A plain local file without cache header, not owned by the cache.
        kFlagNoHeader = 1u << 11
    };

    enum Kind : uint16_t
    {
        kKindFile = 0,
        kKindPack = 1,
        // Kept in memory only.
        kKindTemporary = 2,
        // A streamed download kept in memory for one reader.
        kKindStream = 3,
        // A pack part ("name.k01"), or a pack requested without a name.
        kKindPackPart = 4
    };

    static constexpr uint32_t kCountUnknown = 0xFFFFFFFF;
    static constexpr uint32_t kCountFailed = 0xFFFFFFFE;
    static constexpr uint32_t kInitialFlags = kFlagNeedsHeader;
    static constexpr char const kCacheMagic[] = "QMC2";
    static constexpr char const kSecureMarker[] = "SEC2";
    static constexpr uint32_t kMagicLength = 4;
    // Bytes of a local copy read to check its header.
    static constexpr uint32_t kHeaderProbeSize = 255;
    static constexpr uint32_t kMaxHeaderLength = 254;
    // The fixed bytes of a cache header: magic, stamp, length, four length
    // bytes and the closing line feed.
    static constexpr uint32_t kHeaderFixedLength = 15;
    static constexpr char const kTemporaryNamePrefix[] = "Tovarin@@Cache@@Temp";

    CacheFileEntry();
    // Cancels the pending write, frees the buffers. The pack stays with the
    // file manager's pack list, which owns it.
    ~CacheFileEntry();
    CacheFileEntry(CacheFileEntry const &) = delete;
    CacheFileEntry &operator=(CacheFileEntry const &) = delete;

    // ".kpx" gives a pack, "name.kNN" a pack part, the temporary prefix a
    // temporary file; anything else an ordinary file.
    static Kind GetKindFromName(String const &name);

    // -1 deleted or unknown, -2 failed, 0 to 0.99 in progress, 1.0 complete
    // and usable. With `finish`, a complete entry is made usable first.
    float GetReceiveStatus(bool finish);
    float GetSendStatus() const;
    void SetReceiveProgress(uint32_t expected, uint32_t received, bool ended);
    // Queues what the first data buffer holds; true while a write is pending.
    bool FlushWrite();
    // Opens and registers a pack, or preloads a file; false while that is
    // not done (ask again later) or when it failed.
    bool Finish();

    bool LoadCacheHeader(String const &path);
    // Rewrites the local copy as a new header followed by the first data
    // buffer's bytes; without bytes, by the copy's present body when
    // `keepBody` is set, else by nothing (a new download starts).
    bool WriteCacheHeader(uint32_t stamp, bool keepBody = true);
    // Compares an HTTP response header with the values of the cached copy
    // and records the new ones; true when the copy is still current.
    bool CheckCacheHeader(String const &text);
    bool HasSecureMarker(String const &path);
    // The "QMC2" header of a copy of `url` with these values.
    static bool BuildCacheHeader(String const &url, String const &lastModified, String const &eTag,
                                 String const &contentLength, uint32_t stamp, Buffer &out);

    // Downloaded packs are checked whole by the file manager before they
    // are opened.
    static void SetValidateDownloadedPacks(bool validate) { bValidateDownloadedPacks.store(validate); }
    static bool GetValidateDownloadedPacks() { return bValidateDownloadedPacks.load(); }

    // The stamp that headers written by later writes carry (the cache's
    // day stamp).
    void SetDayStamp(uint32_t stamp) { iDayStamp.store(stamp); }

    bool HasFlag(uint32_t flag) const { return (iFlags.load() & flag) != 0; }
    void SetFlag(uint32_t flag, bool on)
    {
        if (on)
            iFlags.fetch_or(flag);
        else
            iFlags.fetch_and(~flag);
    }
    uint32_t GetFlags() const { return iFlags.load(); }

    Kind GetKind() const { return Kind(iKind.load()); }
    void SetKind(Kind kind) { iKind.store(kind); }
    String const &GetLocalPath() const { return sLocalPath; }
    void SetLocalPath(String const &path) { sLocalPath = path; }
    String const &GetURL() const { return sURL; }
    void SetURL(String const &url) { sURL = url; }
    uint16_t GetStamp() const { return iStamp.load(); }
    uint16_t GetHeaderLength() const { return iHeaderLength.load(); }
    void SetHeaderLength(uint16_t length) { iHeaderLength.store(length); }
    uint32_t GetReceived() const { return iReceived.load(); }
    uint32_t GetExpected() const { return iExpected.load(); }
    void SetReceived(uint32_t count) { iReceived.store(count); }
    void SetExpected(uint32_t count) { iExpected.store(count); }
    uint32_t GetSent() const { return iSent.load(); }
    uint32_t GetToSend() const { return iToSend.load(); }
    void SetSent(uint32_t count) { iSent.store(count); }
    void SetToSend(uint32_t count) { iToSend.store(count); }
    PakFile *GetPakFile() const { return pPakFile; }
    void SetPakFile(PakFile *pack) { pPakFile = pack; }

    // The address a valid cached copy was stored for ("" when none was
    // read), and how an address is stored (cut to 255 characters).
    String GetStoredURL();
    static String StoredForm(String const &url);

    // Copies taken under the entry lock (the HTTP thread writes them).
    String GetResponseHeader();
    String GetLastModified();
    String GetETag();
    String GetContentLength();
    void SetResponseHeader(String const &text);

    // The received bytes not yet written, oldest first. Changed only under
    // the entry lock.
    void Lock() { oLock.Lock(); }
    void Unlock() { oLock.Unlock(); }
    Array<Buffer *> &GetDataBuffers() { return aDataBuffers; }
    Buffer *GetFirstBuffer() const { return aDataBuffers.IsEmpty() ? nullptr : aDataBuffers[0]; }
    Buffer *GetLastBuffer() const { return aDataBuffers.IsEmpty() ? nullptr : aDataBuffers.GetLast(); }
    // A new empty buffer at the end of the queue, reserved to `reserve`.
    Buffer *AddDataBuffer(uint32_t reserve);
    void DestroyDataBuffers();
    // Keeps the first buffer (emptied) and destroys the others.
    void ResetDataBuffers();
    // Destroys empty buffers at the front of the queue, except `keep`.
    void DropEmptyFrontBuffers(Buffer const *keep);
    uint32_t GetBufferedSize();

    // Lends the write entry to the file manager with `data` to write at
    // `argument` (0 rewrites the file, anything else appends). False while
    // the previous write is not done or when the file manager cannot queue
    // it.
    bool QueueWrite(Buffer const &data, uint32_t argument);

private:
    static FileManager *GetFileManager();
    bool FinishPack();
    bool FinishFile();
    bool ReadHeaderProbe(String const &path, Buffer &probe) const;

    String sLocalPath;
    String sURL;
    std::atomic<uint32_t> iFlags{kInitialFlags};
    std::atomic<uint16_t> iKind{kKindFile};
    std::atomic<uint16_t> iStamp{0};
    std::atomic<uint16_t> iHeaderLength{0};
    String sStoredURL;
    String sLastModified;
    String sETag;
    String sContentLength;
    String sResponseHeader;
    Array<Buffer *> aDataBuffers;
    FileManager::FileEntry *pWriteEntry = nullptr;
    Thread::Mutex oLock;
    std::atomic<uint32_t> iReceived{0};
    std::atomic<uint32_t> iExpected{0};
    std::atomic<uint32_t> iSent{0};
    std::atomic<uint32_t> iToSend{0};
    PakFile *pPakFile = nullptr;
    std::atomic<uint32_t> iDayStamp{0};

    static inline std::atomic<bool> bValidateDownloadedPacks{false};
};

} // namespace Tovarin::ClientCore
