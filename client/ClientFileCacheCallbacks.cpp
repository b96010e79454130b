// The hooks of the client's download cache: the kernel's ten cache
// callbacks, File's open and close hooks, and the HTTP transfer callbacks
// that fill cache entries.
#include "client/ClientFileCache.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <cstring>

namespace Tovarin::ClientCore {

using EngineCore::File;
using EngineCore::FileUtils;
using EngineCore::Kernel;

namespace {

// These answers go back to the HTTP layer, so they must stay equal to the values the header lists
// for the receive callbacks.
constexpr int32_t kResultStop = 0;
constexpr int32_t kResultFailure = -2;
constexpr int32_t kResultNoMemory = -16;
constexpr int32_t kResultPause = -256;
// Same number as kResultFailure but the opposite direction: this one arrives as a byte count.
// Entries record a failure with their own CacheFileEntry::kCountFailed.
constexpr int32_t kCountFailed = -2;
// A continuing transfer answers the bytes received so far plus this.
constexpr int32_t kContinueOffset = 3;

// The piece size shared by both ends of a stream: AppendReceived fills pieces up to it and
// MoveStreamedBytes reserves the reader's buffer to it. File's default stands in when there is no
// file manager or its maximum is 0.
uint32_t GetStreamChunkSize()
{
    EngineCore::FileManager *fileManager = Kernel::GetInstance()->GetFileManager();
    uint32_t const size = fileManager != nullptr ? fileManager->GetMaxStreamSize() : 0;
    return size != 0 ? size : File::kDefaultStreamChunkSize;
}

} // namespace

// ---------------------------------------------------------------------------
// Kernel hooks

void ClientFileCache::OnAddFile(String const &name, String const &url, String const &body, bool stream,
                                void *owner)
{
    // An empty name is allowed here, unlike in the status hooks: it is passed on as noName, and
    // the entry then goes by its URL.
    if (owner == nullptr || url.IsEmpty())
        return;
    ClientFileCache *cache = FromOwner(owner);
    String const absolute = ResolveURL(url, cache->pNetLink, String());
    cache->RequestFile(name, absolute, body, stream, name.IsEmpty());
}

float ClientFileCache::OnGetFileStatus(String const &name, void *owner)
{
    // Without a cache or a name the status hooks answer -1 instead of a progress value.
    if (owner == nullptr || name.IsEmpty())
        return -1.0f;
    return FromOwner(owner)->GetFileStatus(name, true);
}

void ClientFileCache::OnPauseFileReceive(String const &name, void *owner)
{
    if (owner != nullptr && !name.IsEmpty())
        FromOwner(owner)->PauseReceive(name);
}

void ClientFileCache::OnResumeFileReceive(String const &name, void *owner)
{
    if (owner != nullptr && !name.IsEmpty())
        FromOwner(owner)->ResumeReceive(name);
}

float ClientFileCache::OnGetFileSendStatus(String const &name, void *owner)
{
    if (owner == nullptr || name.IsEmpty())
        return -1.0f;
    return FromOwner(owner)->GetSendStatus(name);
}

String ClientFileCache::OnGetFileHeader(String const &name, void *owner)
{
    if (owner == nullptr || name.IsEmpty())
        return String();
    return FromOwner(owner)->GetFileHeader(name);
}

bool ClientFileCache::OnCreateFile(String const &name, Buffer const &data, void *owner)
{
    return owner != nullptr && FromOwner(owner)->CreateFileFromBuffer(name, data);
}

bool ClientFileCache::OnDeleteFile(String const &name, void *owner)
{
    return owner != nullptr && FromOwner(owner)->DeleteFile(name);
}

bool ClientFileCache::OnSendFile(String const &name, String const &destination, void *owner)
{
    // The hook gets the name first, while SendFile takes the destination first, so the two
    // arguments swap places here.
    return owner != nullptr && FromOwner(owner)->SendFile(destination, name);
}

void ClientFileCache::OnClear(void *owner)
{
    if (owner != nullptr)
        FromOwner(owner)->ClearCache();
}

// ---------------------------------------------------------------------------
// File hooks

CacheFileEntry *ClientFileCache::FindEntryForPath(String const &path)
{
    // Both callers hold the cache lock, which keeps the table and the found entry in place during
    // the search.
    if (pCurrentTable == nullptr || pCurrentTable->GetEntryCount() == 0)
        return nullptr;
    // The longest key wins: "a/b/c.dds" is looked up as "a/b/c.dds", then "b/c.dds", then "c.dds".
    // A key with no slash left ends the search with null.
    String key = WithoutWorkPath(path);
    for (;;) {
        if (CacheFileEntry *entry = pCurrentTable->GetEntry(key))
            return entry;
        int const slash = key.FindFirst('/');
        if (slash < 0)
            return nullptr;
        key = key.Mid(uint32_t(slash + 1), String::kDefaultEnd);
    }
}

bool ClientFileCache::OnOpenCacheFile(String &path, Buffer *buffer, float *progress, uint32_t &offset,
                                      uint32_t &size, void *owner)
{
    // OpenCacheFile reads and writes *progress without a test, so it must not be null. The buffer
    // may be null, and then no bytes are handed over.
    if (owner == nullptr || progress == nullptr)
        return false;
    return FromOwner(owner)->OpenCacheFile(path, buffer, progress, offset, size);
}

bool ClientFileCache::OnCloseCacheFile(String const &path, void *owner)
{
    return owner != nullptr && FromOwner(owner)->CloseCacheFile(path);
}

// Answers a File open from the cache. On entry *progress is the status the caller asks for; on
// success it becomes the current one. Streamed and temporary entries deliver bytes through the
// buffer, others a path and offset on disk. Each refusal returns false and leaves the caller's
// arguments unchanged.
bool ClientFileCache::OpenCacheFile(String &path, Buffer *buffer, float *progress, uint32_t &offset,
                                    uint32_t &size)
{
    oLock.Lock();
    CacheFileEntry *entry = FindEntryForPath(path);
    // A failed transfer also carries the complete flag (see Receive), so the failed count has to
    // be tested here, before the flag is looked at.
    if (entry == nullptr || entry->HasFlag(CacheFileEntry::kFlagDeleted) ||
        entry->GetReceived() == CacheFileEntry::kCountFailed) {
        oLock.Unlock();
        return false;
    }
    // Undoes the mark that CloseCacheFile sets.
    entry->SetFlag(CacheFileEntry::kFlagClosed, false);
    // Only the window thread makes entries usable (it owns the file
    // manager's requests); the file thread only reads.
    bool const finish = Thread::GetCallingThreadID() == iWindowThreadID;
    float const status = entry->GetReceiveStatus(finish);
    CacheFileEntry::Kind const kind = entry->GetKind();
    bool const inMemory = kind == CacheFileEntry::kKindStream || kind == CacheFileEntry::kKindTemporary;
    // A copy on disk is read only once all its bytes are written.
    bool const written = entry->HasFlag(CacheFileEntry::kFlagComplete) &&
                         (inMemory || !entry->HasFlag(CacheFileEntry::kFlagWritePending));
    // The comparison is negated on purpose of its effect with NaN: a status or request that is not
    // a number refuses the open instead of passing.
    if (!written && !(status >= *progress)) {
        oLock.Unlock();
        return false;
    }
    *progress = status;
    if (kind == CacheFileEntry::kKindStream) {
        // Reading a stream uses it up: bytes moved to the reader leave the entry. The offset stays
        // as the caller gave it.
        if (buffer != nullptr)
            MoveStreamedBytes(*entry, *buffer);
        size = entry->GetExpected();
    } else if (kind == CacheFileEntry::kKindTemporary) {
        if (buffer != nullptr) {
            // The pieces are copied, not moved, so a temporary file can be opened again. Emptying
            // the buffer first makes the result the whole file rather than an addition to older
            // content.
            buffer->Empty(false);
            // The cache lock is not enough here: the receive callbacks add pieces on the HTTP
            // thread under the entry lock alone.
            entry->Lock();
            for (uint32_t i = 0; i < entry->GetDataBuffers().GetCount(); ++i) {
                Buffer const *piece = entry->GetDataBuffers()[i];
                buffer->AddData(piece->GetDataSize(), piece->GetData());
            }
            entry->Unlock();
        }
        offset = entry->GetHeaderLength();
        size = entry->GetExpected();
    } else {
        size = entry->GetExpected();
        // Only an open at offset 0 is redirected to the local copy, starting just past the cache
        // header: with a 64-byte header, offset 0 becomes 64. A caller that already has a nonzero
        // offset keeps both its path and its offset.
        if (offset == 0) {
            offset = entry->GetHeaderLength();
            path = entry->GetLocalPath();
        }
    }
    oLock.Unlock();
    return true;
}

// Moves bytes from the front of the entry's pieces into the reader's buffer, in order of arrival,
// until room or bytes run out. Returns whether anything was moved.
bool ClientFileCache::MoveStreamedBytes(CacheFileEntry &entry, Buffer &buffer)
{
    entry.Lock();
    if (entry.GetDataBuffers().IsEmpty()) {
        entry.Unlock();
        return false;
    }
    uint32_t const chunk = GetStreamChunkSize();
    if (buffer.GetCapacity() < chunk)
        buffer.Reserve(chunk);
    bool moved = false;
    Array<Buffer *> &pieces = entry.GetDataBuffers();
    // Room of exactly kStreamRoomThreshold (32768) already stops the loop, so a nearly full reader
    // is not fed in tiny portions.
    while (!pieces.IsEmpty() && buffer.GetCapacity() - buffer.GetDataSize() > kStreamRoomThreshold) {
        Buffer *first = pieces[0];
        if (first->IsEmpty())
            break;
        uint32_t const room = buffer.GetCapacity() - buffer.GetDataSize();
        // A piece may be taken in part: with a capacity of 262144 and 200000 bytes held, a piece
        // of 100000 gives 62144 and keeps 37856 for the next call.
        uint32_t const n = first->GetDataSize() < room ? first->GetDataSize() : room;
        buffer.AddData(n, first->GetData());
        first->RemoveLeft(n);
        moved = true;
        if (!first->IsEmpty())
            break;
        // An exhausted piece goes once another one follows it; the last
        // one stays for the bytes still to come.
        if (pieces.GetCount() < 2)
            break;
        // The array holds plain pointers, so the piece is deleted and its slot removed under the
        // same entry lock; otherwise the HTTP thread could meet a dangling pointer.
        EngineCore::Memory::Delete(pieces[0]);
        pieces.RemoveAt(0, 1);
    }
    entry.Unlock();
    return moved;
}

// Closing only marks the entry; its bytes and table place stay. The result tells whether the path
// belonged to an entry.
bool ClientFileCache::CloseCacheFile(String const &path)
{
    oLock.Lock();
    CacheFileEntry *entry = FindEntryForPath(path);
    if (entry != nullptr)
        entry->SetFlag(CacheFileEntry::kFlagClosed, true);
    oLock.Unlock();
    return entry != nullptr;
}

// ---------------------------------------------------------------------------
// HTTP callbacks

int32_t ClientFileCache::IsReceivePaused(void *entry, void *)
{
    return entry != nullptr && static_cast<CacheFileEntry *>(entry)->HasFlag(CacheFileEntry::kFlagPaused) ? 1
                                                                                                          : 0;
}

int32_t ClientFileCache::IsEntryDeleted(void *entry, void *)
{
    // A null entry counts as deleted, whereas IsReceivePaused takes it as not paused.
    return entry == nullptr || static_cast<CacheFileEntry *>(entry)->HasFlag(CacheFileEntry::kFlagDeleted)
               ? 1
               : 0;
}

int32_t ClientFileCache::OnReceiveData(char const *data, int32_t count, int32_t expected, uint8_t ended,
                                       char const *header, void *entry, void *cache)
{
    return Receive(false, data, count, expected, ended, header, static_cast<CacheFileEntry *>(entry),
                   static_cast<ClientFileCache *>(cache));
}

int32_t ClientFileCache::OnReceivePackData(char const *data, int32_t count, int32_t expected, uint8_t ended,
                                           char const *header, void *entry, void *cache)
{
    return Receive(true, data, count, expected, ended, header, static_cast<CacheFileEntry *>(entry),
                   static_cast<ClientFileCache *>(cache));
}

// Shared body of both receive callbacks, run once per block of bytes. The order matters: failure
// and deletion first, then the response header, then keeping the bytes, writing them out, and last
// the progress and the answer. A pack receive differs in that it checks the header for in-memory
// kinds too, tests the cached pack, and also writes streamed entries to disk.
int32_t ClientFileCache::Receive(bool packReceive, char const *data, int32_t count, int32_t expected,
                                 uint8_t ended, char const *header, CacheFileEntry *entry,
                                 ClientFileCache *cache)
{
    if (entry == nullptr || cache == nullptr)
        return kResultStop;
    if (count == kCountFailed) {
        entry->SetResponseHeader(String(header != nullptr ? header : ""));
        // Ended and complete mean here that nothing more will come; the failed counts below tell
        // this state from a success.
        entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, true);
        entry->SetReceived(CacheFileEntry::kCountFailed);
        entry->SetExpected(CacheFileEntry::kCountFailed);
        return kResultFailure;
    }
    if (entry->HasFlag(CacheFileEntry::kFlagDeleted)) {
        entry->Lock();
        if (Buffer *first = entry->GetFirstBuffer())
            first->Empty(true);
        entry->Unlock();
        entry->SetFlag(CacheFileEntry::kFlagTransferEnded | CacheFileEntry::kFlagComplete, false);
        entry->SetReceived(0);
        entry->SetExpected(0);
        return kResultStop;
    }
    CacheFileEntry::Kind const kind = entry->GetKind();
    bool const inMemory = kind == CacheFileEntry::kKindTemporary || kind == CacheFileEntry::kKindStream;
    // The check runs once per transfer, at the first call that brings a header, since
    // CheckResponse sets the flag. In-memory entries skip it unless a pack is received.
    if (!entry->HasFlag(CacheFileEntry::kFlagHeaderChecked) && header != nullptr && header[0] != '\0' &&
        (packReceive || !inMemory)) {
        int32_t result = 0;
        if (cache->CheckResponse(*entry, String(header), packReceive, result))
            return result;
    }

    // The bytes are always kept, even while no reader has the file open:
    // a copy on disk must not come out short.
    uint32_t const received = entry->GetReceived();
    // The unknown and failed marks are not real counts; adding n to them would give a false total.
    uint32_t const before =
        received == CacheFileEntry::kCountUnknown || received == CacheFileEntry::kCountFailed ? 0 : received;
    uint32_t const n = count > 0 ? uint32_t(count) : 0;
    // Leaves before the progress is updated, so the entry never reports bytes it could not keep.
    if (n > 0 && AppendReceived(*entry, data, n) == nullptr)
        return kResultNoMemory;
    bool const writes = packReceive ? kind != CacheFileEntry::kKindTemporary : !inMemory;
    // Runs before SetReceiveProgress, so the received count that WriteReceived reads does not yet
    // include this block.
    if (writes)
        cache->WriteReceived(*entry, ended != 0);

    uint32_t const total = before + n;
    uint32_t const announced = expected > 0 ? uint32_t(expected) : 0;
    entry->SetReceiveProgress(announced, total, ended != 0);
    // An ended transfer that came up short is not complete: 800 bytes of 1000 announced leave the
    // flag off. With no announced length, announced is 0 and the end alone decides.
    bool const complete = ended != 0 && total >= announced;
    entry->SetFlag(CacheFileEntry::kFlagComplete, complete);
    if (complete)
        return kResultStop;
    // Tested after the bytes are stored, so pausing loses nothing of the current block.
    if (entry->HasFlag(CacheFileEntry::kFlagPaused))
        return kResultPause;
    // The offset keeps a transfer without bytes so far from answering 0, which would stop it: a
    // total of 0 answers 3, and 4096 answers 4099.
    return int32_t(total) + kContinueOffset;
}

// True when the transfer stops here (the cached copy is current).
bool ClientFileCache::CheckResponse(CacheFileEntry &entry, String const &header, bool packReceive,
                                    int32_t &result)
{
    // Read once, because the setting is atomic and may change meanwhile. When it is off the header
    // is still handed to the entry and marked as checked, but the outcome of the comparison is
    // ignored and the transfer goes on.
    bool const revalidate = bRevalidate.load();
    bool const holds = entry.CheckCacheHeader(header);
    entry.SetFlag(CacheFileEntry::kFlagHeaderChecked, true);
    if (!revalidate)
        return false;
    if (!holds) {
        // The copy is out of date or absent: the flag makes WriteReceived start with a fresh cache
        // header.
        entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, true);
        return false;
    }
    // A matching header does not prove that the pack behind it is intact, so the pack is tested
    // from just past the cache header. If it fails, it is fetched again as if nothing had matched;
    // the file itself is deleted only inside the cache folder.
    if (packReceive &&
        !EngineCore::PakFile::IsValid(entry.GetLocalPath(), false, entry.GetHeaderLength(), false)) {
        if (IsInCacheFolder(entry.GetLocalPath()))
            FileUtils::DeleteFileA(entry.GetLocalPath());
        entry.SetFlag(CacheFileEntry::kFlagComplete, false);
        entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, true);
        return false;
    }
    entry.SetFlag(CacheFileEntry::kFlagNeedsHeader, false);
    entry.SetFlag(CacheFileEntry::kFlagComplete, true);
    // Receive returns at once on true, so the block that came with this header is neither stored
    // nor written over the good copy.
    result = kResultStop;
    return true;
}

// Stores one received block whole in the last piece or in a new one. Returns null when memory runs
// out; the caller only tests the pointer, as the lock is released by then.
Buffer *ClientFileCache::AppendReceived(CacheFileEntry &entry, char const *data, uint32_t count)
{
    uint32_t const chunk = GetStreamChunkSize();
    entry.Lock();
    Buffer *target = entry.GetLastBuffer();
    // The sum is made in 64 bits so that it cannot wrap. With a chunk of 65536, a last piece of
    // 60000 and a block of 10000, 70000 is too much and a new piece of 65536 is added; a block of
    // 100000 gets a piece of its own size.
    if (target == nullptr || uint64_t(target->GetDataSize()) + count > chunk) {
        target = entry.AddDataBuffer(chunk > count ? chunk : count);
    } else if (target->GetCapacity() - target->GetDataSize() < count) {
        // A buffer whose bytes went to the disk gave its storage back: it
        // takes a whole chunk again rather than growing piece by piece.
        target->Reserve(chunk);
    }
    if (target != nullptr && !target->AddData(count, data))
        target = nullptr;
    // MoveStreamedBytes stops at an empty first piece, so one already used up must not stay in
    // front of newer bytes.
    if (target != nullptr)
        entry.DropEmptyFrontBuffers(target);
    entry.Unlock();
    return target;
}

void ClientFileCache::WriteReceived(CacheFileEntry &entry, bool ended)
{
    // Held from finding the first piece to emptying it, so that no reader changes it while it is
    // being queued.
    entry.Lock();
    Buffer *first = entry.GetFirstBuffer();
    bool const hasBytes = first != nullptr && !first->IsEmpty();
    if (entry.HasFlag(CacheFileEntry::kFlagNeedsHeader)) {
        // The header goes out with the first bytes (alone for an empty body).
        if (hasBytes || ended)
            entry.WriteCacheHeader(iDayStamp, false);
    } else if (hasBytes && (ended || first->GetDataSize() > kWriteThreshold)) {
        // A count of 0 is passed as 1, so QueueWrite never gets 0 here.
        uint32_t const received = entry.GetReceived();
        // The piece is emptied only when the write was accepted; otherwise its bytes stay for a
        // later call.
        if (entry.QueueWrite(*first, received == 0 ? 1 : received))
            first->Empty(true);
    }
    entry.Unlock();
}

// ---------------------------------------------------------------------------
// Upload progress

int32_t ClientFileCache::OnSendProgress(char const *, int32_t count, int32_t, uint8_t ended, char const *,
                                        void *entryPointer, void *)
{
    auto *entry = static_cast<CacheFileEntry *>(entryPointer);
    if (entry == nullptr)
        return kResultStop;
    // A failed upload is reported through the sent count and answers stop, not kResultFailure as a
    // failed download does.
    if (count == kCountFailed) {
        entry->SetFlag(CacheFileEntry::kFlagUploadDone, false);
        entry->SetSent(CacheFileEntry::kCountFailed);
        return kResultStop;
    }
    uint32_t const n = count > 0 ? uint32_t(count) : 0;
    // Here count is the running total, not the size of a block as in Receive, so it is stored
    // without adding. With 500 to send, 300 answers 303 and 500 is done. The ended mark finishes
    // the upload whatever the count.
    bool const done = ended != 0 || n >= entry->GetToSend();
    entry->SetFlag(CacheFileEntry::kFlagUploadDone, done);
    entry->SetSent(n);
    return done ? kResultStop : int32_t(n) + kContinueOffset;
}

} // namespace Tovarin::ClientCore
