/*
 * Carries one download from arrival to use: received bytes queue in memory, move to the local copy
 * behind a small header, and the finished file is then loaded as a pack or preloaded. Work
 * advances by polling: once the transfer is complete, GetReceiveStatus calls FlushWrite, which
 * hands over at most one buffer per call, and Finish gets past its first check only when nothing
 * is left to write. WriteCacheHeader and LoadCacheHeader share one byte layout, and
 * CheckCacheHeader compares the stored texts with a server response. FlushWrite calls other
 * locking methods while it holds the entry lock, so that lock must be re-entrant.
 */
#include "client/CacheFileEntry.h"

#include "files/PakFile.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace Tovarin::ClientCore {

using EngineCore::FileUtils;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::Memory;

namespace {

constexpr uint32_t kPackExtensionLength = 4;
// A literal dot, a "k" and exactly two digits at the end of the name: "map.k01" matches, "map.k1"
// and "map.k01.txt" do not.
char const *const kPackPartPattern = "(%.k%d%d)$";
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint32_t kPartialContentStatus = 206;

// Both callers return early when the total is zero, so the division has a real divisor. 50 of 200
// gives 0.25, and 200 of 200 gives 0.99 because 1.0 is kept for entries whose completion flag is
// set.
float CappedProgress(uint32_t done, uint32_t total)
{
    float const progress = float(double(done) / double(total));
    return progress < 0.99f ? progress : 0.99f;
}

// The value of the first header line whose field name is `name` (compared
// ignoring case, at the start of a line): everything after the colon up to
// the end of the line, leading blank included, as the cache stores it.
bool FindHeaderField(String const &text, char const *name, String &value)
{
    char const *const begin = text.GetBuffer();
    char const *const end = begin + text.GetLength();
    size_t const nameLength = strlen(name);
    for (char const *line = begin; line < end;) {
        char const *lineEnd = static_cast<char const *>(memchr(line, '\n', size_t(end - line)));
        // The last line may lack a line feed; it then runs to the end of the text.
        if (lineEnd == nullptr)
            lineEnd = end;
        char const *valueEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        // The colon must follow the name directly, so a longer field name that starts the same way
        // is passed over. "Content-Length: 1000" gives " 1000", and a later comparison of two such
        // values includes that blank.
        if (size_t(valueEnd - line) > nameLength && line[nameLength] == ':' &&
            strncasecmp(line, name, nameLength) == 0) {
            value.Empty();
            value.AddData(uint32_t(valueEnd - line - nameLength - 1), line + nameLength + 1);
            return true;
        }
        line = lineEnd + 1;
    }
    return false;
}

// A header value as a decimal number, blanks in front skipped; false when
// there is no number.
bool ParseDecimal(char const *text, uint64_t &number)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // Requiring a digit here refuses signs, which strtoull would accept: "-1" would otherwise come
    // back as a huge number. On refusal `number` keeps the caller's value.
    if (*text < '0' || *text > '9')
        return false;
    // Parsing stops at the first character that is not a digit, so "12 bytes" gives 12. A value
    // too large for 64 bits becomes the largest one.
    number = strtoull(text, nullptr, 10);
    return true;
}

bool ParseDecimal(String const &text, uint64_t &number) { return ParseDecimal(text.GetBuffer(), number); }

// Takes the number after the first blank of the status line: "HTTP/1.1 206 Partial Content" gives
// 206. Text that does not start with "HTTP/" or has no blank gives -1, which matches no real
// status.
int StatusCode(String const &header)
{
    char const *text = header.GetBuffer();
    if (strncmp(text, "HTTP/", 5) != 0)
        return -1;
    char const *space = strchr(text, ' ');
    return space != nullptr ? atoi(space + 1) : -1;
}

// Writes one length byte, then that many characters. The length is the low 8 bits of the real one,
// so a text of 300 characters is stored as its first 44. BuildCacheHeader counts with the same
// mask and StoredForm cuts addresses the same way; the three must stay in step, or the header
// length and the address comparison no longer fit the bytes written.
void AddLengthAndText(Buffer &out, String const &text)
{
    uint8_t const length = uint8_t(text.GetLength() & 0xFF);
    out.AddData(1, &length);
    out.AddData(length, text.GetBuffer());
}

} // namespace

CacheFileEntry::CacheFileEntry() = default;

CacheFileEntry::~CacheFileEntry()
{
    // The file manager may still hold the lent write entry, so the write is withdrawn before the
    // entry is deleted. It is looked up by the name stored in the entry, since the local path can
    // have been changed after the write was queued.
    if (pWriteEntry != nullptr) {
        if (FileManager *fileManager = GetFileManager())
            fileManager->RemoveWriteFile(pWriteEntry->sName);
        Memory::Delete(pWriteEntry);
    }
    DestroyDataBuffers();
}

FileManager *CacheFileEntry::GetFileManager() { return Kernel::GetInstance()->GetFileManager(); }

// The tests run in order, so a name with the temporary prefix that ends in ".kpx" is still a pack.
CacheFileEntry::Kind CacheFileEntry::GetKindFromName(String const &name)
{
    if (name.EndsBy(".kpx"))
        return kKindPack;
    int start = 0;
    int end = 0;
    if (name.FindFirstMatching(kPackPartPattern, start, end, 0, name.GetLength()))
        return kKindPackPart;
    if (name.BeginsBy(kTemporaryNamePrefix))
        return kKindTemporary;
    return kKindFile;
}

// ---------------------------------------------------------------------------
// Status

float CacheFileEntry::GetReceiveStatus(bool finish)
{
    if (HasFlag(kFlagDeleted))
        return -1.0f;
    // This sample is taken before FlushWrite and Finish, which can both set the failed count. That
    // is why the count is loaded again further down.
    uint32_t const received = iReceived.load();
    if (HasFlag(kFlagComplete) && !FlushWrite()) {
        if (received == kCountFailed)
            return -2.0f;
        // Finish runs again on each poll until it succeeds; after that the flag keeps the pack or
        // file from being set up twice.
        if (finish && !HasFlag(kFlagFinished))
            SetFlag(kFlagFinished, Finish());
        Kind const kind = GetKind();
        // An ordinary file that received no bytes counts as finished without waiting for its
        // preload. Packs are left out because they must really load to be usable.
        if (kind != kKindPack && kind != kKindPackPart && iReceived.load() == 0)
            SetFlag(kFlagFinished, true);
        if (iReceived.load() == kCountFailed)
            return -2.0f;
        // A caller that asked for a usable file sees 0.99 while validation or preloading goes on.
        // A caller that passed false gets 1.0 as soon as the bytes are written.
        return finish && !HasFlag(kFlagFinished) ? 0.99f : 1.0f;
    }
    if (received == kCountUnknown)
        return -1.0f;
    uint32_t const expected = iExpected.load();
    if (expected == 0)
        return 0.0f;
    return CappedProgress(received, expected);
}

float CacheFileEntry::GetSendStatus() const
{
    if (HasFlag(kFlagUploadDone))
        return 1.0f;
    uint32_t const sent = iSent.load();
    if (sent == kCountFailed)
        return -2.0f;
    if (sent == kCountUnknown)
        return -1.0f;
    uint32_t const toSend = iToSend.load();
    if (toSend == 0)
        return 0.0f;
    return CappedProgress(sent, toSend);
}

// The three values are stored one after the other, not as a unit: a reader on another thread can
// see the new expected size together with the old received count.
void CacheFileEntry::SetReceiveProgress(uint32_t expected, uint32_t received, bool ended)
{
    iExpected.store(expected);
    iReceived.store(received);
    SetFlag(kFlagTransferEnded, ended);
}

// ---------------------------------------------------------------------------
// Buffers and writes

Buffer *CacheFileEntry::AddDataBuffer(uint32_t reserve)
{
    Buffer *buffer = nullptr;
    if (Memory::New(buffer) == nullptr)
        return nullptr;
    if ((reserve != 0 && !buffer->Reserve(reserve)) ||
        aDataBuffers.Add(buffer) == Array<Buffer *>::kInvalidIndex) {
        Memory::Delete(buffer);
        return nullptr;
    }
    return buffer;
}

void CacheFileEntry::DestroyDataBuffers()
{
    Lock();
    for (uint32_t i = 0; i < aDataBuffers.GetCount(); ++i)
        Memory::Delete(aDataBuffers[i]);
    aDataBuffers.RemoveAll(true, true);
    Unlock();
}

void CacheFileEntry::ResetDataBuffers()
{
    Lock();
    // Removal goes from the back, so the first buffer keeps its address and its place.
    while (aDataBuffers.GetCount() > 1) {
        Memory::Delete(aDataBuffers.GetLast());
        aDataBuffers.RemoveLast();
    }
    if (!aDataBuffers.IsEmpty())
        aDataBuffers[0]->Empty(false);
    Unlock();
}

void CacheFileEntry::DropEmptyFrontBuffers(Buffer const *keep)
{
    Lock();
    // Stops at the first buffer that holds data or equals `keep`; empty buffers behind it stay in
    // the queue. Since the front is oldest, the write order of the remaining bytes does not
    // change.
    while (!aDataBuffers.IsEmpty() && aDataBuffers[0] != keep && aDataBuffers[0]->IsEmpty()) {
        Memory::Delete(aDataBuffers[0]);
        aDataBuffers.RemoveAt(0, 1);
    }
    Unlock();
}

uint32_t CacheFileEntry::GetBufferedSize()
{
    Lock();
    uint32_t size = 0;
    for (uint32_t i = 0; i < aDataBuffers.GetCount(); ++i)
        size += aDataBuffers[i]->GetDataSize();
    Unlock();
    return size;
}

bool CacheFileEntry::QueueWrite(Buffer const &data, uint32_t argument)
{
    FileManager *fileManager = GetFileManager();
    if (fileManager == nullptr)
        return false;
    if (pWriteEntry == nullptr) {
        if (Memory::New(pWriteEntry) == nullptr)
            return false;
        pWriteEntry->sName = sLocalPath;
        // A new entry starts out marked complete, meaning no write is in progress, so the check
        // below lets the first write through.
        pWriteEntry->SetFlag(FileManager::FileEntry::kFlagShared | FileManager::FileEntry::kFlagComplete,
                             true);
    }
    // The file thread owns the entry until its previous write is retired.
    if (!pWriteEntry->HasFlag(FileManager::FileEntry::kFlagComplete))
        return false;
    // The path is set again for each write because it can differ from the one the entry was
    // created with.
    pWriteEntry->sName = sLocalPath;
    pWriteEntry->oData = data;
    pWriteEntry->iArgument = argument;
    if (!fileManager->WriteFile(pWriteEntry))
        return false;
    SetFlag(kFlagWritePending, true);
    return true;
}

// Retires a finished write, records a failed one, then starts the next. Each call hands over the
// first buffer only, so three filled buffers take three rounds; the emptied one is dropped on a
// later call.
bool CacheFileEntry::FlushWrite()
{
    FileManager *fileManager = GetFileManager();
    if (HasFlag(kFlagWritePending) && (fileManager == nullptr || !fileManager->IsFileWriting(sLocalPath)))
        SetFlag(kFlagWritePending, false);
    Kind const kind = GetKind();
    // These kinds live in memory, so their buffers are left alone for the reader and are not
    // queued for disk.
    if (kind == kKindTemporary || kind == kKindStream)
        return HasFlag(kFlagWritePending);
    Lock();
    // A piece that could not be written leaves the copy short: the file
    // counts as failed rather than complete.
    if (pWriteEntry != nullptr && pWriteEntry->HasFlag(FileManager::FileEntry::kFlagComplete) &&
        pWriteEntry->HasFlag(FileManager::FileEntry::kFlagFailed)) {
        // Clearing the flag makes each failed write count and be logged once.
        pWriteEntry->SetFlag(FileManager::FileEntry::kFlagFailed, false);
        iReceived.store(kCountFailed);
        Log::WarningF(EngineCore::LogCategory::kNone, "Cache : could not write '%s'", sLocalPath.GetBuffer());
    }
    DropEmptyFrontBuffers(nullptr);
    bool pending = HasFlag(kFlagWritePending);
    Buffer *first = GetFirstBuffer();
    if (!pending && first != nullptr && !first->IsEmpty()) {
        // The header goes first when the copy has none yet.
        if (HasFlag(kFlagNeedsHeader)) {
            WriteCacheHeader(iDayStamp.load(), false);
        } else if (QueueWrite(*first, iReceived.load())) {
            // The buffer is emptied only after the file manager accepted the write. If it refused,
            // the bytes stay at the front for the next call.
            first->Empty(true);
        }
        // Set even when queueing was refused: bytes are still waiting, and returning false would
        // let the entry be finished with a short copy.
        pending = true;
    }
    Unlock();
    return pending;
}

// ---------------------------------------------------------------------------
// Finishing

bool CacheFileEntry::Finish()
{
    // The file must be whole on disk first, because the steps below open it by path.
    if (!HasFlag(kFlagComplete) || FlushWrite())
        return false;
    switch (GetKind()) {
    case kKindPack:
    case kKindPackPart:
        return FinishPack();
    case kKindFile:
        return FinishFile();
    default:
        return true;
    }
}

bool CacheFileEntry::FinishFile()
{
    FileManager *fileManager = GetFileManager();
    if (fileManager == nullptr)
        return true;
    // The request is made once. If PreloadFile returns false the flag stays clear, and the next
    // poll that gets here asks again.
    if (!HasFlag(kFlagPreloadRequested))
        SetFlag(kFlagPreloadRequested, fileManager->PreloadFile(sLocalPath));
    return !fileManager->IsFilePreloading(sLocalPath);
}

bool CacheFileEntry::FinishPack()
{
    FileManager *fileManager = GetFileManager();
    // The file manager's pack list owns its packs and deletes them.
    PakFile *pack = fileManager != nullptr ? new (std::nothrow) PakFile : nullptr;
    if (pack == nullptr)
        return true;
    uint32_t const headerLength = iHeaderLength.load();
    // Only a file with no verdict yet waits here: validation is started unless it is already
    // running, and false makes the caller poll again. A rejected file goes on to the load step,
    // which is then skipped and ends as a failure.
    if (bValidateDownloadedPacks.load() && !fileManager->IsFileValidated(sLocalPath) &&
        !fileManager->IsFileRejected(sLocalPath)) {
        if (!fileManager->IsFileValidating(sLocalPath))
            fileManager->ValidateFile(sLocalPath, headerLength);
        delete pack;
        return false;
    }
    // Passed by address so that loading can change it. If it still equals the game folder
    // afterwards, the pack is taken to hold no game.
    String gameName(PakFile::kGameFolder);
    bool const loaded = !fileManager->IsFileRejected(sLocalPath) &&
                        pack->LoadPakFile(sLocalPath, false, &gameName, String(PakFile::kGameExtension),
                                          headerLength, nullptr, false);
    if (!loaded) {
        iReceived.store(kCountFailed);
        Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Packfile : %s failed to load from cache",
                      sURL.GetBuffer());
        delete pack;
        return false;
    }
    bool const holdsGame = !(gameName == PakFile::kGameFolder);
    // A game is refused in a plain ".kpx" pack but accepted in a pack part.
    if (holdsGame && GetKind() == kKindPack) {
        iReceived.store(kCountFailed);
        Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Packfile failed : %s contains a Game.",
                      sURL.GetBuffer());
        delete pack;
        return false;
    }
    Log::MessageF(EngineCore::LogCategory::kClientTraffic, "Packfile : %s loaded from cache",
                  sURL.GetBuffer());
    pack->SetUsePakSystem(true);
    // Names under the URL without ".kpx" are served by this pack.
    uint32_t const urlLength = sURL.GetLength();
    // Cuts four characters whatever they are, so "maps/a.kpx" and "maps/a.k01" both become
    // "maps/a". An address of four characters or fewer gives an empty name. The name is set before
    // AddPakFile so that the pack joins the list already named.
    pack->SetFriendlyName(sURL.Left(urlLength > kPackExtensionLength ? urlLength - kPackExtensionLength : 0));
    fileManager->AddPakFile(pack);
    pPakFile = pack;
    return true;
}

// ---------------------------------------------------------------------------
// The "QMC2" header

bool CacheFileEntry::BuildCacheHeader(String const &url, String const &lastModified, String const &eTag,
                                      String const &contentLength, uint32_t stamp, Buffer &out)
{
    uint32_t const length = (url.GetLength() & 0xFF) + (lastModified.GetLength() & 0xFF) +
                            (eTag.GetLength() & 0xFF) + (contentLength.GetLength() & 0xFF) +
                            kHeaderFixedLength;
    out.Empty(false);
    if (!out.Reserve(length))
        return false;
    uint16_t const headerLength = uint16_t(length);
    unsigned char const stampBytes[4] = {uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16),
                                         uint8_t(stamp >> 24)};
    unsigned char const lengthBytes[2] = {uint8_t(headerLength), uint8_t(headerLength >> 8)};
    out.AddData(kMagicLength, kCacheMagic);
    out.AddData(4, stampBytes);
    out.AddData(2, lengthBytes);
    AddLengthAndText(out, url);
    AddLengthAndText(out, lastModified);
    AddLengthAndText(out, eTag);
    AddLengthAndText(out, contentLength);
    out.AddData(1, &kLineFeed);
    return true;
}

bool CacheFileEntry::WriteCacheHeader(uint32_t stamp, bool keepBody)
{
    if (GetKind() == kKindTemporary || HasFlag(kFlagNoHeader))
        return true;
    FileManager *fileManager = GetFileManager();
    if (fileManager == nullptr)
        return false;
    Buffer header;
    Lock();
    bool built = BuildCacheHeader(sURL, sLastModified, sETag, sContentLength, stamp, header);
    Unlock();
    if (!built)
        return false;
    // The copy starts over: writes left from an earlier transfer are void.
    fileManager->RemoveWriteFile(sLocalPath);
    // The withdrawn write will not be reported done by the file thread, so the entry is released
    // here; otherwise QueueWrite would keep refusing it.
    if (pWriteEntry != nullptr)
        pWriteEntry->SetFlag(FileManager::FileEntry::kFlagComplete, true);
    // This write uses an entry that the file manager makes for the path, not the entry lent by
    // QueueWrite. It is fetched and filled below.
    if (!fileManager->WriteFile(sLocalPath))
        return false;
    FileManager::FileEntry *write = fileManager->GetPendingWrite(sLocalPath);
    if (write == nullptr)
        return false;
    SetFlag(kFlagNeedsHeader, false);
    // The old length is kept because the body on disk starts right after the old header, and the
    // new header can have a different size. With 78 bytes before and 90 now, the body is still
    // read from offset 78.
    uint16_t const previousLength = iHeaderLength.exchange(uint16_t(header.GetDataSize()));
    SetFlag(kFlagWritePending, true);

    Lock();
    Buffer *first = GetFirstBuffer();
    write->oData = header;
    if (first != nullptr && !first->IsEmpty()) {
        // Header and first bytes go out in one write, so the next piece can simply be appended.
        // Buffered bytes take precedence over the body on disk.
        write->oData.AddData(first->GetDataSize(), first->GetData());
    } else if (keepBody) {
        Buffer body;
        // Must happen before the write is released, since that write replaces the very file being
        // read. If the read fails, only the header is written.
        if (body.LoadFromFile(sLocalPath.GetBuffer(), previousLength, 0))
            write->oData.AddData(body.GetDataSize(), body.GetData());
    }
    if (first != nullptr)
        first->Empty(true);
    Unlock();
    // Zero makes this a rewrite of the whole file. The ready flag comes last, once data and
    // argument are in place, so that the file thread does not pick up a half-filled entry.
    write->iArgument = 0;
    write->SetFlag(FileManager::FileEntry::kFlagReadyToWrite, true);
    return true;
}

// Reads up to 255 bytes, one more than the longest accepted header. A shorter file gives what it
// has; a missing or empty one gives false.
bool CacheFileEntry::ReadHeaderProbe(String const &path, Buffer &probe) const
{
    FILE *file = fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    unsigned char bytes[kHeaderProbeSize];
    size_t const n = fread(bytes, 1, sizeof(bytes), file);
    fclose(file);
    return n > 0 && probe.AddData(uint32_t(n), bytes);
}

bool CacheFileEntry::LoadCacheHeader(String const &path)
{
    if (GetKind() == kKindTemporary || HasFlag(kFlagNoHeader))
        return true;
    Log::MessageF(EngineCore::LogCategory::kNone, "Load cache header from file : %s", path.GetBuffer());
    Buffer probe;
    if (!ReadHeaderProbe(path, probe))
        return false;
    unsigned char const *bytes = probe.GetData();
    uint32_t const size = probe.GetDataSize();
    // Eleven bytes reach as far as the first text's length byte at offset 10.
    if (size < 11 || memcmp(bytes, kCacheMagic, kMagicLength) != 0)
        return false;
    uint32_t const length = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8;
    iHeaderLength.store(uint16_t(length));
    // The header must fit in the bytes actually read and end with its line feed, which catches a
    // cut file or a wrong length field.
    if (length > kMaxHeaderLength || length < kHeaderFixedLength || length > size ||
        bytes[length - 1] != kLineFeed)
        return false;

    // Each text: a length byte that must leave room for what follows.
    uint32_t position = 10;
    // With the 78-byte header above, the address length sits at 10, the next length bytes at 31,
    // 61 and 72, and the line feed at 77. Each text must be shorter than the space from its length
    // byte to the end of the header.
    uint32_t const urlLength = bytes[position];
    if (urlLength >= length - 10)
        return false;
    String storedURL;
    storedURL.AddData(urlLength, reinterpret_cast<char const *>(bytes + position + 1));
    // Two addresses whose halves share their checksums share a file name:
    // the copy belongs to an entry of known address only when it was stored
    // for that address (entries made by name are checked when requested).
    if (sURL.Contains(String("://")) && !(storedURL == StoredForm(sURL)))
        return false;
    position += 1 + urlLength;
    uint32_t const modifiedLength = bytes[position];
    if (modifiedLength >= length - urlLength - 11)
        return false;
    String lastModified;
    lastModified.AddData(modifiedLength, reinterpret_cast<char const *>(bytes + position + 1));
    position += 1 + modifiedLength;
    uint32_t const tagLength = bytes[position];
    if (position >= length || tagLength >= length - position)
        return false;
    String eTag;
    eTag.AddData(tagLength, reinterpret_cast<char const *>(bytes + position + 1));
    position += 1 + tagLength;
    if (position >= length)
        return false;
    uint32_t const contentLengthLength = bytes[position];
    String contentLength;
    // A copy stored without a content length is accepted with no size check, and its stamp is not
    // taken over.
    if (contentLengthLength != 0) {
        if (contentLengthLength >= length - position)
            return false;
        contentLength.AddData(contentLengthLength, reinterpret_cast<char const *>(bytes + position + 1));
        uint32_t fileSize = 0;
        uint64_t number = 0;
        // The stored number must equal the body on disk: a file of 1078 bytes with a 78-byte
        // header needs 1000. A download that was broken off is therefore not reused.
        if (!FileUtils::GetFileSize(path, fileSize) || !ParseDecimal(contentLength, number) ||
            number != uint64_t(fileSize) - length)
            return false;
    }
    Lock();
    sStoredURL = storedURL;
    sLastModified += lastModified;
    sETag += eTag;
    sContentLength += contentLength;
    Unlock();
    if (contentLengthLength != 0)
        iStamp.store(uint16_t(bytes[4] | bytes[5] << 8));
    return true;
}

bool CacheFileEntry::HasSecureMarker(String const &path)
{
    if (GetKind() == kKindTemporary || HasFlag(kFlagNoHeader))
        return true;
    // The header length becomes 4 whether or not the marker is found.
    iHeaderLength.store(kMagicLength);
    Buffer probe;
    return ReadHeaderProbe(path, probe) && probe.GetDataSize() >= kMagicLength &&
           memcmp(probe.GetData(), kSecureMarker, kMagicLength) == 0;
}

// ---------------------------------------------------------------------------
// The response check

bool CacheFileEntry::CheckCacheHeader(String const &text)
{
    if (GetKind() == kKindTemporary || HasFlag(kFlagNoHeader))
        return true;
    SetFlag(kFlagHeaderChecked, true);
    if (text.IsEmpty())
        return false;
    // A 206 answer carries the length of one piece, not of the file, so Content-Length is neither
    // compared nor stored for it.
    bool const partial = StatusCode(text) == int(kPartialContentStatus);
    bool failed = false;
    String value;

    Lock();
    sResponseHeader = text;
    if (FindHeaderField(text, "Last-Modified", value)) {
        // Compared even when nothing was stored, so a first Last-Modified counts as a change. An
        // ETag counts only against a stored one. If the response lacks either field, the old value
        // stays and the check does not fail for it.
        if (!(value == sLastModified)) {
            Log::MessageF(EngineCore::LogCategory::kNone,
                          "CheckCacheHeader failed due to LastModified field : %s - %s",
                          sLastModified.GetBuffer(), value.GetBuffer());
            failed = true;
        }
        // New values are recorded even after a mismatch, so that the next header written describes
        // the new response.
        sLastModified = value;
    }
    if (FindHeaderField(text, "ETag", value)) {
        if (!failed && !sETag.IsEmpty() && !(value == sETag)) {
            Log::MessageF(EngineCore::LogCategory::kNone,
                          "CheckCacheHeader failed due to ETag field : %s - %s", sETag.GetBuffer(),
                          value.GetBuffer());
            failed = true;
        }
        sETag = value;
    }
    if (!partial) {
        if (!FindHeaderField(text, "Content-Length", value)) {
            // Without a length, a full answer cannot confirm the copy.
            failed = true;
        } else {
            // Equal texts are not enough: the local file, less its header, must also have that
            // size. A file that cannot be measured gives -1, which no parsed length up to the
            // signed maximum equals.
            if (value == sContentLength && !failed) {
                uint32_t fileSize = 0;
                uint64_t number = 0;
                int64_t const bodySize = FileUtils::GetFileSize(sLocalPath, fileSize)
                                             ? int64_t(fileSize) - iHeaderLength.load()
                                             : -1;
                if (!ParseDecimal(value, number) || int64_t(number) != bodySize) {
                    Log::MessageF(EngineCore::LogCategory::kNone,
                                  "CheckCacheHeader failed due to ContentLength field : %i - %i", int(number),
                                  int(bodySize));
                    failed = true;
                }
            } else if (!(value == sContentLength)) {
                failed = true;
            }
            sContentLength = value;
        }
    }
    // At least one value must be known by now, whether from the response or from the stored copy.
    // A partial answer with nothing to compare does not confirm the copy.
    bool const identified = !sLastModified.IsEmpty() || !sETag.IsEmpty() || !sContentLength.IsEmpty();
    Unlock();
    return !failed && identified;
}

// ---------------------------------------------------------------------------
// Header texts

String CacheFileEntry::StoredForm(String const &url) { return url.Left(url.GetLength() & 0xFF); }

// Returns a copy made inside the lock; a reference could change under the caller while another
// thread stores new text.
String CacheFileEntry::GetStoredURL()
{
    Lock();
    String copy(sStoredURL);
    Unlock();
    return copy;
}

String CacheFileEntry::GetResponseHeader()
{
    Lock();
    String copy(sResponseHeader);
    Unlock();
    return copy;
}

String CacheFileEntry::GetLastModified()
{
    Lock();
    String copy(sLastModified);
    Unlock();
    return copy;
}

String CacheFileEntry::GetETag()
{
    Lock();
    String copy(sETag);
    Unlock();
    return copy;
}

String CacheFileEntry::GetContentLength()
{
    Lock();
    String copy(sContentLength);
    Unlock();
    return copy;
}

void CacheFileEntry::SetResponseHeader(String const &text)
{
    Lock();
    sResponseHeader = text;
    Unlock();
}

} // namespace Tovarin::ClientCore
