/*
 * Opens pack files, turns their scrambled index into a table keyed by the CRC-32 of entry names,
 * and reads entries from the open file or from a copy of the data area in memory. Both loaders
 * start with Close, parse the header, hand the index to LoadIndex and then, if asked, verify and
 * extract native plug-ins through OpenFile. A read finds the entry, fetches its stored bytes under
 * a shared lock, unscrambles them and, for a whole entry, checks and if needed decompresses them.
 * IsValid repeats the checks on a file without filling a table.
 */
#include "files/PakFile.h"

#include "files/CodeSigning.h"
#include "files/Compressor.h"
#include "files/FileManager.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Sha1.h"
#include "foundation/Thread.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace Tovarin::EngineCore {

uint32_t const PakFile::iHeaderSize = PakFormat::kHeaderSize;
// Plug-in files are written when this is on and bEnableExternalPlugins is off. In any other
// combination the manifests are still verified, but ExtractPluginFiles lists the expected files in
// the log instead.
bool PakFile::bEnablePluginsExtraction = true;
bool PakFile::bEnableExternalPlugins = false;
bool PakFile::bEnableUnsignedPlugins = false;

namespace {

constexpr char const *kPluginsPrefix = "Plugins";
constexpr char const *kManifestSuffix = "Manifest.xml";
constexpr char const *kManifestEndMarker = "</manifest>";
constexpr char const *kCertificateOpen = "<certificate>";
constexpr char const *kCertificateOpenWithAttributes = "<certificate";
constexpr char const *kCertificateClose = "</certificate>";
// The digest covers the manifest through its end marker and one byte more.
constexpr uint32_t kDigestExtraBytes = 1;
// A manifest with no more than this after its digested part has no trailer.
constexpr uint32_t kNoTrailerSlack = 2;
// Signed file lists of packs signed the old way carry SHA-1 digests, which
// forged collisions defeat; they still verify, with a warning. Signers now
// write lists of SHA-256 digests under a type of their own.
constexpr uint32_t kSignedListType = 1;
constexpr uint32_t kSignedList256Type = 2;
// A SHA-256 digest of 32 bytes takes 64 hexadecimal digits, a SHA-1 digest of 20 bytes takes 40,
// so the length of a stored digest tells which of the two it is.
constexpr uint32_t kSha256TextLength = 64;
constexpr uint32_t kPlainSignatureSize = 128;

constexpr uint8_t kLastVersionWithoutGameIdentifier = 15;
constexpr uint32_t kMaximumMagicLength = 4;

// Plug-in libraries are kept per platform under "Contents/<platform>/";
// this build is "Linux" and leaves the other platforms' files in the pack.
constexpr char const *kOtherPlatforms[] = {
    "Windows", "WinRT", "WinCE", "Mac",    "XB360", "Symbian",   "iOS", "Wii",  "Angstrom", "Android",
    "PSP",     "Palm",  "PS3",   "PSVita", "NaCl",  "Marmalade", "3DS", "Bada", "Brew"};

// The file manager's pack-read lock: the main thread and the file thread
// read the same open pack, and each read moves the shared file position.
// Without a file manager (tools, tests of the reader alone) a lock of this
// file stands in for it.
std::mutex &PackReadMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

class PackReadLock
{
public:
    PackReadLock() : pFileManager(Kernel::GetInstance()->GetFileManager())
    {
        if (pFileManager != nullptr)
            pFileManager->LockPakRead();
        else
            PackReadMutex().lock();
    }
    ~PackReadLock()
    {
        if (pFileManager != nullptr)
            pFileManager->UnlockPakRead();
        else
            PackReadMutex().unlock();
    }
    PackReadLock(PackReadLock const &) = delete;
    PackReadLock &operator=(PackReadLock const &) = delete;

private:
    // Fetched once in the constructor: the destructor must release the very lock that was taken,
    // even if the kernel has a different file manager by then.
    FileManager *pFileManager;
};

// The kernel's work path, which callers may put in front of entry names.
String const &GetWorkPath() { return Kernel::GetInstance()->GetWorkPath(); }

uint32_t ComputeCRC(uint32_t size, void const *data, uint32_t seed = 0)
{
    return size == 0 ? seed : Crc32::Compute(size, data, seed);
}

// Unscrambles n stored bytes whose first byte has the given phase and folds
// them into the CRC begun with seed, one block at a time: each block is
// still in the cache when its CRC is taken, where two passes over a large
// entry would read it from memory twice.
uint32_t PakFileUnscrambleAndCRC(unsigned char *bytes, uint32_t n, uint32_t checkWord, uint64_t phase,
                                 uint32_t seed)
{
    // 65536 bytes, so 150000 bytes go in blocks of 65536, 65536 and 18928. The phase moves on with
    // the bytes done, which makes the blocks equal to one long call.
    constexpr uint32_t kBlock = 64 << 10;
    uint32_t crc = seed;
    for (uint32_t done = 0; done < n;) {
        uint32_t const count = std::min(kBlock, n - done);
        PakFormat::Scramble(bytes + done, count, checkWord, phase + done);
        crc = ComputeCRC(count, bytes + done, crc);
        done += count;
    }
    return crc;
}

uint64_t GetFileSize(FILE *file)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    off_t const size = ftello(file);
    return size > 0 ? uint64_t(size) : 0;
}

bool ReadAt(FILE *file, uint64_t offset, uint32_t count, unsigned char *destination)
{
    if (count == 0)
        return true;
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && fread(destination, 1, count, file) == count;
}

bool BeginsWith(char const *text, uint32_t length, String const &prefix)
{
    uint32_t const n = prefix.GetLength();
    return n > 0 && length >= n && memcmp(text, prefix.GetBuffer(), n) == 0;
}

bool EndsWith(String const &text, char const *suffix)
{
    size_t const n = strlen(suffix);
    return text.GetLength() >= n && memcmp(text.GetBuffer() + text.GetLength() - n, suffix, n) == 0;
}

// Whether a plausible decompressed size goes with a stored size: the
// reader reserves the whole size before unpacking.
bool IsPlausibleSize(uint32_t storedSize, uint32_t size)
{
    // The product is taken in 64 bits because a large stored size times the expansion limit can
    // pass 32. A stored size of 0 counts as 1, which keeps the bound above zero.
    uint64_t const bound = std::max<uint64_t>(storedSize, 1) * PakFile::kMaximumExpansion;
    return size <= PakFile::kMaximumEntrySize && size <= bound;
}

// Names of plug-in files become paths on disk: nothing may lead out of the
// plug-ins folder.
bool IsSafeEntryName(String const &name)
{
    char const *text = name.GetBuffer();
    uint32_t const length = name.GetLength();
    if (length == 0 || text[0] == '/' || memchr(text, '\\', length) != nullptr)
        return false;
    // The name is cut at its slashes, and i runs up to length itself so that the last part is
    // tested too. In "Plugins/../x" the part from 8 to 10 is two dots and the name is refused;
    // "a..b" passes, as its dots are not a whole part.
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '/')
            continue;
        if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return false;
        start = i + 1;
    }
    return true;
}

bool IsOtherPlatformFile(String const &destination)
{
    for (char const *platform : kOtherPlatforms) {
        String folder("Contents/");
        folder += platform;
        folder += '/';
        if (destination.Contains(folder))
            return true;
    }
    return false;
}

String PluginFileDigest(Buffer const &bytes, bool sha256)
{
    return sha256 ? CodeSigning::ComputeSha256(bytes.GetDataSize(), bytes.GetData())
                  : Sha1::Compute(bytes.GetDataSize(), bytes.GetData());
}

int FindText(Buffer const &buffer, char const *text, uint32_t start)
{
    return buffer.FindData(uint32_t(strlen(text)), reinterpret_cast<unsigned char const *>(text), start);
}

} // namespace

// What a verified manifest allows to be written: the files its signed
// lists cover, by name key, with the digest (SHA-256, or SHA-1 in lists
// signed the old way) the signature vouches for.
struct PakFile::ManifestCheck
{
    String sName;
    String sDigest;    // SHA-1 of the manifest, for lists signed the old way
    String sDigest256; // SHA-256 of the same bytes
    String sCertificate;
    // The certificate tag had attributes. In that form a signature is preceded by its length in 4
    // bytes.
    bool bAttributeForm = false;
    // Set once a signed list has been verified. While it is false, ExtractPluginFiles has no
    // digests to compare.
    bool bSigned = false;
    IntegerHashTable<String> hCovered;
};

PakFile::PakFile() = default;

PakFile::~PakFile() { Close(); }

void PakFile::ConvertToValidFileName(String &name)
{
    name.Replace('\\', '/');
    if (name.EndsBy(String("/")))
        name.RemoveData(name.GetLength() - 1, 1);
}

// ---------------------------------------------------------------------------
// Loading

bool PakFile::LoadPakFile(String const &path, bool variant, String *gameName, String suffix,
                          uint32_t startOffset, String *pluginsDirectory, bool loadIntoMemory)
{
    // Drops whatever an earlier load left, complete or not, before the members are set again.
    Close();
    if (path.IsEmpty())
        return false;
    sPakFileName = path;
    pFile = fopen(path.GetBuffer(), "rb");
    if (pFile == nullptr)
        return false;
    iStartOffset = startOffset;
    iSize = GetFileSize(pFile);
    unsigned char headerBytes[PakFormat::kHeaderSize];
    if (iSize < uint64_t(startOffset) + PakFormat::kHeaderSize ||
        !ReadAt(pFile, startOffset, PakFormat::kHeaderSize, headerBytes))
        return false;
    PakFormat::Header header;
    if (!PakFormat::ReadHeader(headerBytes, header) || header.iIndexEnd < PakFormat::kHeaderSize)
        return false;
    // iIndexEnd counts from the start of the pack and includes the header, so the data area begins
    // right there and the index is shorter by the header size. A pack that starts 100 bytes into
    // the file with an index end of 500 has its data at 600.
    iDataStart = uint64_t(startOffset) + header.iIndexEnd;
    if (iDataStart > iSize)
        return false;

    uint32_t const indexSize = header.iIndexEnd - PakFormat::kHeaderSize;
    Buffer index;
    if (!index.Reserve(indexSize) ||
        !ReadAt(pFile, uint64_t(startOffset) + PakFormat::kHeaderSize, indexSize, index.GetData()))
        return false;
    index.SetDataSize(indexSize);

    Array<String> manifests;
    if (!LoadIndex(header, index.GetData(), indexSize, variant, loadIntoMemory, gameName, suffix, manifests))
        return false;
    // Runs while the file is still open, when entries are read from behind iDataStart. Further
    // down the data area alone moves into oData and pFile becomes null, which is what switches
    // ReadData over to the buffer.
    if (pluginsDirectory != nullptr)
        RunPluginSteps(manifests, variant, gameName, *pluginsDirectory);
    if (loadIntoMemory) {
        oData.Empty(false);
        if (iSize > iDataStart &&
            !oData.LoadFromFile(pFile, uint32_t(iDataStart), uint32_t(iSize - iDataStart)))
            return false;
        fclose(pFile);
        pFile = nullptr;
    }
    return true;
}

bool PakFile::LoadPakFile(Buffer const &block, bool variant, String *gameName, String suffix,
                          uint32_t startOffset, String *pluginsDirectory)
{
    Close();
    if (startOffset >= block.GetDataSize())
        return false;
    iStartOffset = startOffset;
    // Here iSize and iDataStart count from the start of the pack, not of the block, because the
    // copy in oData begins there. ReadRecords compares the two, so they must share that origin.
    iSize = block.GetDataSize() - startOffset;
    if (iSize < PakFormat::kHeaderSize)
        return false;
    oData.Empty(false);
    if (!oData.AddData(uint32_t(iSize), block.GetData(startOffset)))
        return false;
    PakFormat::Header header;
    if (!PakFormat::ReadHeader(oData.GetData(), header) || header.iIndexEnd < PakFormat::kHeaderSize ||
        header.iIndexEnd > iSize)
        return false;
    iDataStart = header.iIndexEnd;

    Array<String> manifests;
    if (!LoadIndex(header, oData.GetData() + PakFormat::kHeaderSize,
                   header.iIndexEnd - PakFormat::kHeaderSize, variant, true, gameName, suffix, manifests))
        return false;
    // From here on the buffer holds the data area only.
    oData.RemoveLeft(header.iIndexEnd);
    // Must follow RemoveLeft: OpenFile counts entry offsets from the start of oData, which has to
    // be the data area by then.
    if (pluginsDirectory != nullptr)
        RunPluginSteps(manifests, variant, gameName, *pluginsDirectory);
    return true;
}

// Both loaders must have set iSize and iDataStart before this, since ReadRecords tests every
// record against them. Version, flags, check word and index end are stored first because
// unscrambling and later reads depend on them.
bool PakFile::LoadIndex(PakFormat::Header const &header, unsigned char *index, uint32_t indexSize,
                        bool variant, bool inMemory, String *gameName, String const &suffix,
                        Array<String> &manifests)
{
    Crc32::Init();
    iVersion = header.GetVersion();
    iHeaderFlags = header.GetFlags();
    iCheckWord = header.iCheckWord;
    iIndexEnd = header.iIndexEnd;
    // Scrambling a second time restores the bytes, so the same call unscrambles. The CRC is taken
    // over the plain index afterwards and, from the version tested here on, must lead back,
    // together with variant, to the check word in the header.
    PakFormat::Scramble(index, indexSize, iCheckWord, 0);
    if (iVersion >= PakFormat::kFirstCheckedIndexVersion &&
        PakFormat::ExpectedCheckWord(ComputeCRC(indexSize, index), variant) != iCheckWord)
        return false;
    return BuildEntryTable(header.iEntryCount, index, indexSize, inMemory, gameName, suffix, manifests);
}

bool PakFile::ReadRecords(uint32_t count, unsigned char const *index, uint32_t indexSize,
                          Array<PakFormat::Record> &records) const
{
    // Every record takes at least its fixed part, so a count the index
    // cannot hold is refused before anything is reserved for it.
    if (count > indexSize / PakFormat::kRecordFixedSize || !records.Reserve(count))
        return false;
    uint32_t position = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PakFormat::Record record;
        if (!PakFormat::ReadRecord(index, indexSize, position, record))
            return false;
        // iDataStart is 64 bits wide and comes first, so the whole sum is too and cannot wrap.
        if (iDataStart + record.iDataOffset + record.iStoredSize > iSize)
            return false;
        if (!PakFormat::CanProduceSize(record.iStoredSize, record.iSize)) {
            Log::WarningF(LogCategory::kNone,
                          "Pack '%s': entry '%.*s' stores no bytes for its %u bytes of data",
                          sPakFileName.GetBuffer(), int(record.iNameLength),
                          reinterpret_cast<char const *>(index + record.iNameOffset), record.iSize);
            return false;
        }
        records.Add(record);
    }
    return true;
}

// Takes one name at a time, in stored order: it collects plug-in manifests and takes the game name
// from the first entry that ends in the suffix. gameName is both input and output. It comes in
// holding the game folder, whose length is passed separately because the name found then replaces
// it.
void PakFile::NoteSpecialName(String const &name, String *gameName, uint32_t gameFolderLength,
                              String const &suffix, bool &gameFound, Array<String> &manifests)
{
    if (name.BeginsBy(String(kPluginsPrefix)) && EndsWith(name, kManifestSuffix)) {
        manifests.Add(name);
        bHasPlugins = true;
    }
    if (gameName == nullptr || gameFound || suffix.IsEmpty() || !name.EndsBy(suffix))
        return;
    // With the folder "Games/" and the suffix "abc", the name "Games/Hero.abc" has 14 characters,
    // and 14 - 6 - 3 - 1 leaves the 4 of "Hero".
    uint32_t const length = name.GetLength();
    // The game folder in front, the dot and the suffix behind.
    if (length <= gameFolderLength + suffix.GetLength())
        return;
    *gameName = name.Mid(gameFolderLength, length - gameFolderLength - suffix.GetLength() - 1);
    gameFound = true;
    Log::MessageF(LogCategory::kDebug, "Found entry for : %s", gameName->GetBuffer());
}

// Works in four steps: read the records, decide which of them stay, copy those into hEntries, then
// scan the names for manifests and the game. Names are copied, so the index buffer may go once
// this returns.
bool PakFile::BuildEntryTable(uint32_t count, unsigned char const *index, uint32_t indexSize, bool inMemory,
                              String *gameName, String const &suffix, Array<String> &manifests)
{
    Array<PakFormat::Record> records;
    if (!ReadRecords(count, index, indexSize, records))
        return false;

    // The table refuses a key already present, so of several records whose
    // names share a CRC the first one stays. Sorting (key, record number)
    // pairs once and appending in key order builds the table without
    // shifting it on every insertion.
    Array<uint64_t> order;
    if (!order.Reserve(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        char const *name = reinterpret_cast<char const *>(index + records[i].iNameOffset);
        // The key fills the high half and the record number the low half, so records with one key
        // sort next to each other in stored order. If records 0 and 3 share a key, 0 comes first
        // and is kept, and 3 is dropped.
        order.Add(uint64_t(ComputeCRC(records[i].iNameLength, name)) << 32 | i);
    }
    std::sort(order.GetData(), order.GetData() + count);
    Array<uint8_t> kept;
    if (count > 0 && kept.AddEmpty(count, true) == Array<uint8_t>::kInvalidIndex)
        return false;
    for (uint32_t k = 0; k < count; ++k)
        kept[uint32_t(order[k])] = k == 0 || order[k] >> 32 != order[k - 1] >> 32;

    // Must run before the copy below, which takes the flags from the records.
    if (iVersion < PakFormat::kFirstStoredFlagsVersion)
        ComputeUniqueCRCFlags(records, kept);

    if (!hEntries.Reserve(count))
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t const i = uint32_t(order[k]);
        if (!kept[i])
            continue;
        uint32_t const key = uint32_t(order[k] >> 32);
        if (!hEntries.AddEmpty(key))
            return false;
        // Keys arrive in rising order, so the entry just added is the last one.
        PakFileEntry &entry = *hEntries.GetAt(hEntries.GetCount() - 1);
        PakFormat::Record const &record = records[i];
        entry.sName.AddData(record.iNameLength, reinterpret_cast<char const *>(index + record.iNameOffset));
        entry.iDataOffset = record.iDataOffset;
        entry.iStoredSize = record.iStoredSize;
        entry.iSize = record.iSize;
        entry.iCRC = record.iCRC;
        entry.iFlags = uint16_t(record.iFlags | (inMemory ? PakFormat::kFlagInMemory : 0));
    }

    bool gameFound = false;
    // Taken before the scan, as NoteSpecialName overwrites the folder in gameName with the name it
    // finds.
    uint32_t const gameFolderLength = gameName != nullptr ? gameName->GetLength() : 0;
    // Goes over the records in stored order, dropped ones included, so which game is found first
    // does not depend on how the names hash.
    for (uint32_t i = 0; i < count; ++i) {
        String name;
        name.AddData(records[i].iNameLength, reinterpret_cast<char const *>(index + records[i].iNameOffset));
        NoteSpecialName(name, gameName, gameFolderLength, suffix, gameFound, manifests);
    }
    return true;
}

// Before the flags were stored, the loader worked out flag 0x04 itself: an
// entry's CRC identifies its contents unless an entry before it in the
// table has the same CRC at another data offset.
void PakFile::ComputeUniqueCRCFlags(Array<PakFormat::Record> &records, Array<uint8_t> const &kept)
{
    uint32_t const count = records.GetCount();
    Array<uint64_t> byCRC;
    if (!byCRC.Reserve(count))
        return;
    // Sorting by CRC and then by record number groups the entries to compare. For one CRC at the
    // offsets 100, 100, 500, 100 the first two get the flag; 500 makes the group mixed, so neither
    // it nor the last 100 gets it.
    for (uint32_t i = 0; i < count; ++i)
        if (kept[i])
            byCRC.Add(uint64_t(records[i].iCRC) << 32 | i);
    std::sort(byCRC.GetData(), byCRC.GetData() + byCRC.GetCount());
    uint32_t groupOffset = 0;
    bool groupMixed = false;
    for (uint32_t k = 0; k < byCRC.GetCount(); ++k) {
        PakFormat::Record &record = records[uint32_t(byCRC[k])];
        bool const first = k == 0 || byCRC[k] >> 32 != byCRC[k - 1] >> 32;
        if (first) {
            groupOffset = record.iDataOffset;
            groupMixed = false;
        }
        bool const unique = first || (!groupMixed && record.iDataOffset == groupOffset);
        if (!first && record.iDataOffset != groupOffset)
            groupMixed = true;
        record.iFlags = uint16_t(unique ? record.iFlags | PakFormat::kFlagUniqueCRC
                                        : record.iFlags & ~PakFormat::kFlagUniqueCRC);
    }
}

void PakFile::Close()
{
    // Unlisted under the file manager's two pack-list locks, so that no
    // lookup meets the pack while it closes.
    if (FileManager *fileManager = Kernel::GetInstance()->GetFileManager())
        fileManager->RemovePakFile(this);
    hEntries.RemoveAll(true);
    oData.Empty(true);
    if (pFile != nullptr) {
        fclose(pFile);
        pFile = nullptr;
        Log::MessageF(LogCategory::kNone, "Closed PAK '%s'", sPakFileName.GetBuffer());
    }
}

// ---------------------------------------------------------------------------
// Reading entries

PakFile::PakFileEntry *PakFile::FindEntry(char const *name, uint32_t length)
{
    // With the pack system off every lookup misses, so reads and queries act as if the pack held
    // nothing. RunPluginSteps switches it on for its own reads.
    if (!bUsePakSystem || name == nullptr)
        return nullptr;
    String const &workPath = GetWorkPath();
    // Entry names are hashed as stored, so a work path put in front by the caller is cut off
    // first. The CRC-32 alone decides the match; the names themselves are not compared.
    auto lookup = [&](char const *text, uint32_t n) -> PakFileEntry * {
        if (BeginsWith(text, n, workPath)) {
            text += workPath.GetLength();
            n -= workPath.GetLength();
        }
        return hEntries.Get(ComputeCRC(n, text));
    };
    PakFileEntry *entry = lookup(name, length);
    if (entry != nullptr)
        return entry;
    // Names written with "\\" or a trailing "/" are found in their usual
    // form; the copy stays on the stack so the file thread allocates nothing.
    StaticString<kNameBufferSize> converted;
    converted.AddData(length, name);
    // The fixed buffer did not take the whole name, and a cut name could hash to another entry.
    if (converted.GetLength() != length)
        return nullptr;
    char *text = const_cast<char *>(converted.GetBuffer());
    bool changed = false;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '\\') {
            text[i] = '/';
            changed = true;
        }
    }
    uint32_t n = length;
    if (n > 0 && text[n - 1] == '/') {
        --n;
        changed = true;
    }
    return changed ? lookup(text, n) : nullptr;
}

bool PakFile::ReadData(uint64_t offset, uint32_t count, unsigned char *destination)
{
    if (count == 0)
        return true;
    PackReadLock lock;
    if (pFile != nullptr) {
        // Entry offsets count from the data area, which starts at iDataStart in the file but at 0
        // in oData. Either way the range is tested against the real size first, so an entry that
        // reaches past the end is a failed read.
        uint64_t const at = iDataStart + offset;
        return at + count <= iSize && ReadAt(pFile, at, count, destination);
    }
    if (offset + count > oData.GetDataSize())
        return false;
    memcpy(destination, oData.GetData() + offset, count);
    return true;
}

// Works in place and leaves the buffer ready to use: after Compressed the whole range is
// unscrambled, after Raw the head is and the tail is back as stored. After Corrupt the bytes must
// not be used, and computedCRC holds the last value tried, which OpenFile puts in its log line.
PakFile::StoredKind PakFile::CheckStored(PakFileEntry const &entry, unsigned char *stored,
                                         uint32_t &computedCRC) const
{
    uint32_t const n = entry.iStoredSize;
    // Packs below this version have no raw entries, so one check settles it. Their phase comes
    // from the version, the index end and the data offset instead of starting at 0.
    if (iVersion < PakFormat::kFirstRawEntryVersion) {
        computedCRC = PakFileUnscrambleAndCRC(
            stored, n, iCheckWord, PakFormat::GetEntryPhase(iVersion, iIndexEnd, entry.iDataOffset), 0);
        return computedCRC == entry.iCRC ? StoredKind::Compressed : StoredKind::Corrupt;
    }
    // The whole range is unscrambled and checked first, as compressed
    // entries (the common kind) need; only on a mismatch is the tail
    // scrambled back and the raw rule (first bytes only) checked.
    uint32_t const head = PakFormat::GetRawScrambledSize(n);
    uint32_t const tail = n - head;
    // The CRC of the head is kept apart because both rules unscramble the head; the second check
    // resumes from it instead of starting over.
    uint32_t const headCRC = PakFileUnscrambleAndCRC(stored, head, iCheckWord, 0, 0);
    computedCRC = PakFileUnscrambleAndCRC(stored + head, tail, iCheckWord, head, headCRC);
    if (computedCRC == entry.iCRC)
        return StoredKind::Compressed;
    // Whole range and raw rule give the same bytes here.
    if (tail == 0 || iCheckWord == 0)
        return StoredKind::Corrupt;
    // Scrambling the tail a second time undoes the first, so this call puts the stored bytes back
    // and takes their CRC. It starts from headCRC again, not from the result that failed.
    computedCRC = PakFileUnscrambleAndCRC(stored + head, tail, iCheckWord, head, headCRC);
    return computedCRC == entry.iCRC ? StoredKind::Raw : StoredKind::Corrupt;
}

namespace {

constexpr char const *kPakDamageChecksum = "it fails its checksum";
constexpr char const *kPakDamageDecompression = "it does not decompress";

// The last damaged entry, in fixed buffers so that the file thread records
// it without allocating.
struct PakDamageRecord
{
    // Guards the two names and the reason, which have to describe the same entry. The count is
    // atomic, so GetDamagedEntryCount can read it without the lock.
    Thread::Mutex oLock;
    std::atomic<uint32_t> iCount{0};
    char aPack[PakFile::kNameBufferSize] = {};
    char aEntry[PakFile::kNameBufferSize] = {};
    char const *pReason = "";
};

PakDamageRecord &PakDamage()
{
    static PakDamageRecord record;
    return record;
}

void CopyPakDamageName(char (&to)[PakFile::kNameBufferSize], char const *from)
{
    // strncpy writes no terminator when the source fills the space, hence the explicit one below.
    // A longer name is cut, and null becomes an empty name.
    std::strncpy(to, from != nullptr ? from : "", sizeof(to) - 1);
    to[sizeof(to) - 1] = '\0';
}

} // namespace

// Expects stored bytes that CheckStored has unscrambled and found Compressed, and room for
// entry.iSize bytes at the destination. Old packs have one decoder, newer ones name theirs in the
// header flags; a compressor not listed here leaves decoded false and counts as damage.
bool PakFile::Decompress(PakFileEntry const &entry, unsigned char const *stored, unsigned char *destination,
                         bool logFailures) const
{
    uint32_t produced = entry.iSize;
    bool decoded = false;
    if (entry.iSize == 0) {
        decoded = true;
    } else if (iVersion < PakFormat::kFirstSelectableCompressorVersion) {
        decoded = Compressor::DecompressUCL(stored, entry.iStoredSize, destination, &produced);
    } else if ((iHeaderFlags & PakFormat::kCompressorMask) == PakFormat::kCompressorZLIB) {
        decoded = Compressor::DecompressZLIB(stored, entry.iStoredSize, destination, &produced);
    } else if ((iHeaderFlags & PakFormat::kCompressorMask) == PakFormat::kCompressorLZMA) {
        decoded = Compressor::DecompressLZMA(stored, entry.iStoredSize, destination, &produced);
    }
    if (!decoded)
        RecordDamagedEntry(entry, kPakDamageDecompression);
    // StaticOpenFile asks for no log line; the damage record is written either way.
    if (!decoded && logFailures)
        LogDecompressionFailure(entry);
    return decoded;
}

uint32_t PakFile::GetDamagedEntryCount() { return PakDamage().iCount.load(); }

void PakFile::GetLastDamagedEntry(String &pack, String &entry, String &reason)
{
    PakDamageRecord &record = PakDamage();
    record.oLock.Lock();
    pack = record.aPack;
    entry = record.aEntry;
    reason = record.pReason;
    record.oLock.Unlock();
}

void PakFile::RecordDamagedEntry(PakFileEntry const &entry, char const *reason) const
{
    PakDamageRecord &record = PakDamage();
    record.oLock.Lock();
    CopyPakDamageName(record.aPack, sPakFileName.GetBuffer());
    CopyPakDamageName(record.aEntry, entry.sName.GetBuffer());
    record.pReason = reason;
    record.iCount.fetch_add(1);
    record.oLock.Unlock();
}

void PakFile::LogDecompressionFailure(PakFileEntry const &entry) const
{
    Log::WarningF(
        LogCategory::kNone,
        "PakFile::OpenFile : decompression failed, file has been corrupted: entry '%s' of pack '%s'",
        entry.sName.GetBuffer(), sPakFileName.GetBuffer());
}

// There are two ways through. With offset and maxBytes both 0, or in a pack too old to stream, the
// whole entry is checked and decoded into out, and size is the number of bytes there. Otherwise
// one piece of the stored bytes is added to out, and size is the full size from the table, not
// that of the piece.
bool PakFile::OpenFile(String const &name, Buffer *out, uint32_t &size, uint32_t offset, uint32_t maxBytes)
{
    if (out == nullptr)
        return false;
    PakFileEntry const *entry = FindEntry(name.GetBuffer(), name.GetLength());
    if (entry == nullptr)
        return false;
    uint32_t const stored = entry->iStoredSize;

    if ((offset == 0 && maxBytes == 0) || iVersion < PakFormat::kFirstStreamingVersion) {
        // The stored bytes are read and checked in a buffer of their own and
        // decoded from there straight into out.
        Buffer packed;
        if (!packed.Reserve(stored))
            return false;
        if (!ReadData(entry->iDataOffset, stored, packed.GetData())) {
            Log::WarningF(LogCategory::kNone, "PakFile::OpenFile : cannot read '%s' from '%s'",
                          name.GetBuffer(), sPakFileName.GetBuffer());
            return false;
        }
        packed.SetDataSize(stored);
        uint32_t computedCRC = 0;
        switch (CheckStored(*entry, packed.GetData(), computedCRC)) {
        case StoredKind::Raw:
            // out is emptied after the check, so a corrupt entry leaves its earlier contents in
            // place.
            out->Empty(false);
            if (!out->AddData(stored, packed.GetData()))
                return false;
            size = stored;
            return true;
        case StoredKind::Corrupt:
            RecordDamagedEntry(*entry, kPakDamageChecksum);
            // The reader's text, then which entry of which pack is damaged.
            Log::WarningF(
                LogCategory::kNone,
                "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x): entry '%s' of pack '%s'",
                computedCRC, entry->iCRC, entry->sName.GetBuffer(), sPakFileName.GetBuffer());
            return false;
        case StoredKind::Compressed:
            break;
        }
        // Sizes come from the pack: the one extra byte of room is computed
        // in 64 bits and the size bounded before anything is reserved.
        if (!IsPlausibleSize(stored, entry->iSize)) {
            RecordDamagedEntry(*entry, kPakDamageDecompression);
            LogDecompressionFailure(*entry);
            return false;
        }
        out->Empty(false);
        if (!out->Reserve(uint32_t(uint64_t(entry->iSize) + 1)))
            return false;
        if (!Decompress(*entry, packed.GetData(), out->GetData(), true))
            return false;
        out->SetDataSize(entry->iSize);
        size = entry->iSize;
        return true;
    }

    // With 100000 stored bytes and a maxBytes of 65536, offset 0 gives 65536 bytes and offset
    // 65536 the remaining 34464. Offset 100000 is refused here, so a caller that goes on by offset
    // gets false at the end.
    if (maxBytes == 0 || offset >= stored)
        return false;
    uint32_t const n = std::min(stored - offset, maxBytes);
    // Offset 0 starts out afresh. A later piece goes behind whatever out already holds, so pieces
    // must be asked for in order and with the same buffer.
    uint32_t const before = offset == 0 ? 0 : out->GetDataSize();
    if (offset == 0)
        out->Empty(false);
    if (uint64_t(before) + n > UINT32_MAX)
        return false;
    if (out->GetCapacity() < before + n) {
        // Stream chunks arrive one after another: grow by doubling.
        uint64_t const doubled = std::min<uint64_t>(uint64_t(out->GetCapacity()) * 2, UINT32_MAX);
        // If the doubled size cannot be had, the exact need is tried. With a capacity of 100, 90
        // bytes held and 20 to add, 200 is asked for first and then 110.
        if (!out->Reserve(uint32_t(std::max<uint64_t>(before + n, doubled))) && !out->Reserve(before + n))
            return false;
    }
    unsigned char *destination = out->GetData() + before;
    if (!ReadData(uint64_t(entry->iDataOffset) + offset, n, destination)) {
        Log::WarningF(LogCategory::kNone, "PakFile::OpenFile : cannot read '%s' from '%s'", name.GetBuffer(),
                      sPakFileName.GetBuffer());
        return false;
    }
    // The CRC of an entry covers all of it, so a piece is unscrambled but not compared.
    UnscrambleChunk(destination, offset, n);
    out->SetDataSize(before + n);
    size = entry->iSize;
    return true;
}

// A streamed entry is scrambled in its first bytes only; a chunk that
// reaches into them (any chunk, not only the first) is unscrambled there.
void PakFile::UnscrambleChunk(unsigned char *bytes, uint32_t offset, uint32_t n) const
{
    if (offset >= PakFormat::kRawScrambledSize)
        return;
    // The offset in the entry is also the phase. If the scrambled part ends 10 bytes into a piece
    // of 50, the first 10 are unscrambled and the other 40 stay as stored.
    PakFormat::Scramble(bytes, std::min(n, PakFormat::kRawScrambledSize - offset), iCheckWord, offset);
}

// Follows the same two ways as OpenFile without growing a buffer or writing to the log. The caller
// must have reserved scratch for the stored size and out for the decompressed size, even when it
// asks for a single piece.
bool PakFile::StaticOpenFile(StaticString<kNameBufferSize> const &name, Buffer *scratch, Buffer *out,
                             uint32_t offset, uint32_t maxBytes)
{
    if (scratch == nullptr || out == nullptr)
        return false;
    PakFileEntry const *entry = FindEntry(name.GetBuffer(), name.GetLength());
    if (entry == nullptr)
        return false;
    uint32_t const stored = entry->iStoredSize;
    // An offset at or past the end is refused for both ways of reading, and that includes offset 0
    // of an entry with no stored bytes.
    if (scratch->GetCapacity() < stored || offset >= stored || out->GetCapacity() < entry->iSize)
        return false;

    if ((offset == 0 && maxBytes == 0) || iVersion < PakFormat::kFirstStreamingVersion) {
        if (!ReadData(entry->iDataOffset, stored, scratch->GetData()))
            return false;
        scratch->SetDataSize(stored);
        uint32_t computedCRC = 0;
        switch (CheckStored(*entry, scratch->GetData(), computedCRC)) {
        case StoredKind::Raw:
            // The test above was against iSize, but a raw entry is copied at its stored size.
            if (out->GetCapacity() < stored)
                return false;
            memcpy(out->GetData(), scratch->GetData(), stored);
            out->SetDataSize(stored);
            return true;
        case StoredKind::Corrupt:
            RecordDamagedEntry(*entry, kPakDamageChecksum);
            return false;
        case StoredKind::Compressed:
            break;
        }
        // The same bound as the main thread's reader, so both agree.
        if (!IsPlausibleSize(stored, entry->iSize))
            return false;
        if (!Decompress(*entry, scratch->GetData(), out->GetData(), false))
            return false;
        out->SetDataSize(entry->iSize);
        return true;
    }

    if (maxBytes == 0)
        return false;
    uint32_t const n = std::min(stored - offset, maxBytes);
    uint32_t const before = offset == 0 ? 0 : out->GetDataSize();
    if (uint64_t(before) + n > out->GetCapacity())
        return false;
    unsigned char *destination = out->GetData() + before;
    if (!ReadData(uint64_t(entry->iDataOffset) + offset, n, destination))
        return false;
    UnscrambleChunk(destination, offset, n);
    out->SetDataSize(before + n);
    return true;
}

bool PakFile::GetLengthFile(String const &name, uint32_t &storedSize, uint32_t &size)
{
    PakFileEntry const *entry = FindEntry(name.GetBuffer(), name.GetLength());
    if (entry == nullptr)
        return false;
    storedSize = entry->iStoredSize;
    size = entry->iSize;
    return true;
}

uint32_t PakFile::GetCRCFile(String const &name)
{
    PakFileEntry const *entry = FindEntry(name.GetBuffer(), name.GetLength());
    // 0 stands for no usable CRC: the entry is missing, or its flag is off because the same CRC
    // may belong to other contents.
    return entry != nullptr && (entry->iFlags & PakFormat::kFlagUniqueCRC) != 0 ? entry->iCRC : 0;
}

// ---------------------------------------------------------------------------
// Native plug-ins

void PakFile::RunPluginSteps(Array<String> const &manifests, bool variant, String *gameName,
                             String &pluginsDirectory)
{
    if (manifests.IsEmpty()) {
        pluginsDirectory.Empty();
        return;
    }
    // The steps read entries of this pack before the client switches it on.
    bool const wasUsing = bUsePakSystem;
    bUsePakSystem = true;
    // The game's own folder is added when files will really be written, and it has to be in the
    // path before the first of them is.
    if (bEnablePluginsExtraction && !bEnableExternalPlugins && !variant && gameName != nullptr &&
        !gameName->IsEmpty())
        AddGameFolder(*gameName, pluginsDirectory);
    for (uint32_t i = 0; i < manifests.GetCount(); ++i) {
        String const &name = manifests[i];
        int const slash = name.FindLast('/');
        Buffer manifest;
        uint32_t size = 0;
        // The folder in front of the slash selects the files of the plug-in, so a manifest without
        // one is passed over. A manifest that fails does not stop the others.
        if (slash <= 0 || !OpenFile(name, &manifest, size, 0, 0)) {
            Log::WarningF(LogCategory::kNone, "Failed to open native plug-in file: %s", name.GetBuffer());
            continue;
        }
        ManifestCheck check;
        check.sName = name;
        if (VerifyManifest(manifest, variant, check))
            ExtractPluginFiles(name.Left(uint32_t(slash) + 1), check, pluginsDirectory);
    }
    bUsePakSystem = wasUsing;
    // Entry names already begin with this prefix, so it is appended after the loop; any earlier
    // and files would land in Plugins/Plugins/. With "Data/" the entry "Plugins/A/x" goes to
    // "Data/Plugins/A/x", and the caller gets "Data/Plugins/".
    pluginsDirectory += kPluginsPrefix;
    pluginsDirectory += '/';
}

// Plug-ins of a game are kept apart by the game's identifier, read from the
// resource header of its game file.
void PakFile::AddGameFolder(String const &gameName, String &pluginsDirectory)
{
    String path(kGameFolder);
    path += gameName;
    path += '.';
    path += kGameExtension;
    Buffer file;
    uint32_t size = 0;
    if (!OpenFile(path, &file, size, 0, 0))
        return;
    unsigned char const *bytes = file.GetData();
    uint32_t const length = file.GetDataSize();
    if (length < 4)
        return;
    uint32_t const magicLength = PakFormat::ReadU32(bytes);
    // The file starts with 4 bytes of magic length, the magic, a version byte and 4 bytes of
    // identifier. A magic of 3 needs 4 + 3 + 1 + 4 = 12 bytes, with the version at 7 and the
    // identifier at 8. The length is bounded before it enters the sum. Anything unexpected leaves
    // the directory unchanged.
    if (magicLength < 1 || magicLength > kMaximumMagicLength || 4 + magicLength + 1 + 4 > length)
        return;
    char const *magic = reinterpret_cast<char const *>(bytes + 4);
    bool const known = magicLength == 3 && (memcmp(magic, "NcX", 3) == 0 || memcmp(magic, "NcI", 3) == 0 ||
                                            memcmp(magic, "NcP", 3) == 0);
    if (!known || bytes[4 + magicLength] <= kLastVersionWithoutGameIdentifier)
        return;
    uint32_t const identifier = PakFormat::ReadU32(bytes + 4 + magicLength + 1);
    if (identifier == 0)
        return;
    pluginsDirectory += String(identifier, 16);
    pluginsDirectory += '/';
}

// True means stop, so VerifyManifest returns the negation. When unsigned plug-ins are allowed the
// answer is false and bSigned stays false too, so extraction goes ahead without comparing digests.
bool PakFile::RefuseUnsigned(ManifestCheck const &check, char const *reason)
{
    if (bEnableUnsignedPlugins) {
        Log::WarningF(LogCategory::kNone,
                      "Native plug-in %s is not signed (%s); it is accepted because unsigned "
                      "plug-ins are allowed",
                      check.sName.GetBuffer(), reason);
        return false;
    }
    Log::WarningF(LogCategory::kNone, "Failed to open plugin : %s is not signed (%s).",
                  check.sName.GetBuffer(), reason);
    return true;
}

// Reads the digested part first, then a trailer: a block count and that many blocks, each with a
// type, a count, that many file keys and, when the count is above 0, a signature. Positions are
// kept in 64 bits and tested against the length before a read. True lets the files go on to
// ExtractPluginFiles.
bool PakFile::VerifyManifest(Buffer const &manifest, bool variant, ManifestCheck &check)
{
    uint32_t const length = manifest.GetDataSize();
    int const end = FindText(manifest, kManifestEndMarker, 0);
    if (end <= 0) {
        Log::Warning(LogCategory::kNone, "Native plug-in is invalid: cannot find manifest end marker");
        return false;
    }
    // If the marker starts at 1000, its 11 characters and the extra byte end the digested part at
    // 1012. A manifest of up to 1014 bytes counts as having no trailer; in a longer one the block
    // count is read at 1012.
    uint64_t const digested = uint64_t(end) + strlen(kManifestEndMarker) + kDigestExtraBytes;
    uint32_t const digestedLength = uint32_t(std::min<uint64_t>(digested, length));
    // Both digests are made now because the type of a list, known later, decides which of them its
    // signature covers.
    check.sDigest = Sha1::Compute(digestedLength, manifest.GetData());
    check.sDigest256 = CodeSigning::ComputeSha256(digestedLength, manifest.GetData());
    if (uint64_t(length) <= digested + kNoTrailerSlack)
        return !RefuseUnsigned(check, "no signature");

    if (!FindCertificate(manifest, check)) {
        Log::WarningF(LogCategory::kNone, "Failed to open plugin : %s has a signature but no certificate.",
                      check.sName.GetBuffer());
        return false;
    }

    uint64_t position = digested;
    if (position + 4 > length)
        return RejectMalformed(check);
    uint32_t const blockCount = PakFormat::ReadU32(manifest.GetData() + position);
    position += 4;
    // Each block takes at least 8 bytes, so the loop ends within the data.
    for (uint32_t b = 0; b < blockCount; ++b) {
        if (position + 8 > length)
            return RejectMalformed(check);
        unsigned char const *block = manifest.GetData() + position;
        uint32_t const type = PakFormat::ReadU32(block);
        uint32_t const count = PakFormat::ReadU32(block + 4);
        // A block at 1016 with 3 keys has 8 + 12 bytes in front of its signature, which starts at
        // 1036. The cast keeps a huge count from wrapping the product.
        uint64_t const signatureStart = position + 8 + 4 * uint64_t(count);
        if (signatureStart > length)
            return RejectMalformed(check);
        if ((type == kSignedListType || type == kSignedList256Type) && count > 0) {
            // Moves position past the block itself. A list that fails refuses the whole plug-in,
            // even when earlier lists passed.
            if (!VerifySignedList(manifest, position, count, b + 1 == blockCount, variant,
                                  type == kSignedList256Type, check))
                return false;
            continue;
        }
        // Blocks of other types, and lists without files, are stepped over unverified. A count of
        // 0 means that no signature follows.
        position = signatureStart;
        if (count > 0) {
            uint64_t signatureLength = kPlainSignatureSize;
            if (check.bAttributeForm) {
                if (position + 4 > length)
                    return RejectMalformed(check);
                signatureLength = PakFormat::ReadU32(manifest.GetData() + position);
                position += 4;
            }
            position += signatureLength;
            if (position > length)
                return RejectMalformed(check);
        }
    }
    if (!check.bSigned)
        return !RefuseUnsigned(check, "no signed file list");
    return true;
}

bool PakFile::RejectMalformed(ManifestCheck const &check)
{
    Log::WarningF(LogCategory::kNone,
                  "Native plug-in is invalid: the signature data of %s runs past its manifest",
                  check.sName.GetBuffer());
    return false;
}

// The certificate between "<certificate>" (or "<certificate ...>", the
// attribute form) and "</certificate>", spaces removed, as PEM text.
bool PakFile::FindCertificate(Buffer const &manifest, ManifestCheck &check)
{
    // The plain tag ends in ">", so a tag with attributes does not match it and is left to the
    // second search, where the content starts behind the next ">".
    int start = FindText(manifest, kCertificateOpen, 0);
    if (start >= 0) {
        start += int(strlen(kCertificateOpen));
    } else {
        int const open = FindText(manifest, kCertificateOpenWithAttributes, 0);
        if (open < 0)
            return false;
        int const close = manifest.FindData(1, reinterpret_cast<unsigned char const *>(">"), uint32_t(open));
        if (close < 0)
            return false;
        start = close + 1;
        check.bAttributeForm = true;
    }
    int const end = FindText(manifest, kCertificateClose, uint32_t(start));
    if (end < 0)
        return false;
    check.sCertificate = CodeSigning::kPEMBeginLine;
    check.sCertificate += '\n';
    char const *text = reinterpret_cast<char const *>(manifest.GetData());
    for (int i = start; i < end; ++i)
        if (text[i] != ' ')
            check.sCertificate += text[i];
    check.sCertificate += CodeSigning::kPEMEndLine;
    return true;
}

// The caller has made sure that the type, the count and the keys lie inside the manifest. On
// success position stands behind the signature, where the next block starts, and the files read
// from the list have joined check.hCovered.
bool PakFile::VerifySignedList(Buffer const &manifest, uint64_t &position, uint32_t count, bool lastBlock,
                               bool variant, bool sha256, ManifestCheck &check)
{
    uint32_t const length = manifest.GetDataSize();
    unsigned char const *crcs = manifest.GetData() + position + 8;
    uint64_t signatureStart = position + 8 + 4 * uint64_t(count);

    // The signed data: the manifest digest, then the digest of every listed
    // file in list order, all SHA-256 (or all SHA-1 in the old lists).
    String const &manifestDigest = sha256 ? check.sDigest256 : check.sDigest;
    // Digests are joined as text with nothing between them. Their order is part of what is signed,
    // so the keys must be taken as listed.
    String data = manifestDigest;
    IntegerHashTable<String> covered;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const key = PakFormat::ReadU32(crcs + 4 * i);
        PakFileEntry const *entry = hEntries.Get(key);
        if (entry == nullptr) {
            Log::Warning(LogCategory::kNone, "Failed to open plugin : a signed file is missing");
            return false;
        }
        Buffer bytes;
        uint32_t size = 0;
        String const entryName = entry->sName;
        if (!OpenFile(entryName, &bytes, size, 0, 0))
            continue;
        String const digest = PluginFileDigest(bytes, sha256);
        data += digest;
        covered.Add(key, digest);
    }

    uint64_t signatureLength = 0;
    // The length comes from its field in the attribute form, from the rest of the manifest for a
    // last block, or else is the fixed size. In a manifest of 2000 bytes, a last plain signature
    // that starts at 1700 is 300 bytes long.
    if (check.bAttributeForm) {
        if (signatureStart + 4 > length)
            return RejectMalformed(check);
        signatureLength = PakFormat::ReadU32(manifest.GetData() + signatureStart);
        signatureStart += 4;
    } else {
        signatureLength = lastBlock ? length - signatureStart : kPlainSignatureSize;
    }
    if (signatureStart + signatureLength > length)
        return RejectMalformed(check);
    position = signatureStart + signatureLength;
    // The subtraction further down needs at least the clear bytes, or it would wrap.
    if (signatureLength < PakFormat::kSignatureClearBytes) {
        Log::WarningF(LogCategory::kNone, "Native plug-in is invalid: the signature of %s is too short",
                      check.sName.GetBuffer());
        return false;
    }

    Buffer signature;
    if (!signature.AddData(uint32_t(signatureLength), manifest.GetData() + signatureStart))
        return false;
    // Unless variant is set, the signature is stored scrambled behind its clear bytes, with a key
    // made from the manifest digest of the list's own kind. This is undone on a copy, as the
    // manifest is const, and before the signature is validated.
    if (!variant) {
        uint32_t const key = PakFormat::GetSignatureKey(manifestDigest.GetBuffer(), manifestDigest.GetLength());
        PakFormat::Scramble(signature.GetData() + PakFormat::kSignatureClearBytes,
                            signatureLength - PakFormat::kSignatureClearBytes, key, 0);
    }
    if (!CodeSigning::ValidateCertificate(check.sCertificate, true, bEnableUnsignedPlugins)) {
        Log::Warning(LogCategory::kNone, "Failed to open plugin : cannot validate certificate.");
        return false;
    }
    Buffer signedData;
    if (!signedData.AddData(data.GetLength(), data.GetBuffer()))
        return false;
    if (!CodeSigning::ValidateSignature(check.sCertificate, signature, signedData, !sha256)) {
        Log::Warning(LogCategory::kNone, "Failed to open plugin : cannot validate signature.");
        return false;
    }
    if (!sha256)
        Log::WarningF(LogCategory::kNone,
                      "Native plug-in %s is signed over SHA-1 digests; it should be signed again",
                      check.sName.GetBuffer());
    // Merged after the signature has held, so files of a failed list do not get in. A file in
    // several lists keeps the digest from the first.
    for (uint32_t i = 0; i < covered.GetCount(); ++i)
        if (!check.hCovered.Contains(*covered.GetKeyAt(i)))
            check.hCovered.Add(*covered.GetKeyAt(i), *covered.GetAt(i));
    check.bSigned = true;
    return true;
}

void PakFile::ExtractPluginFiles(String const &folder, ManifestCheck const &check,
                                 String const &pluginsDirectory)
{
    // When false, files are still read, compared and taken out of the table, but their paths are
    // logged instead of written.
    bool const extract = bEnablePluginsExtraction && !bEnableExternalPlugins;
    // Entries are removed after the loop, since removing them inside it would shift the positions
    // that i runs over. The list gets each file of the folder that could be read, including those
    // then skipped or refused, so later lookups in this pack no longer find them.
    Array<uint32_t> readKeys;
    for (uint32_t i = 0; i < hEntries.GetCount(); ++i) {
        String const name = hEntries.GetAt(i)->sName;
        // The folder ends in a slash, so "Plugins/A/" does not take in the files of "Plugins/AB/".
        if (!name.BeginsBy(folder))
            continue;
        Buffer bytes;
        uint32_t size = 0;
        if (!OpenFile(name, &bytes, size, 0, 0))
            continue;
        uint32_t const key = *hEntries.GetKeyAt(i);
        readKeys.Add(key);

        String destination = pluginsDirectory;
        destination += name;
        if (EndsWith(destination, ".a") || EndsWith(destination, ".jar") || IsOtherPlatformFile(destination))
            continue;
        if (!IsSafeEntryName(name)) {
            Log::WarningF(LogCategory::kNone, "Refused native plug-in file with an unsafe name: %s",
                          name.GetBuffer());
            continue;
        }
        // A signed plug-in writes only what its signature vouches for: the
        // manifest (through its digest) and the files of its signed lists,
        // with the very bytes that were hashed.
        if (check.bSigned && name != check.sName) {
            String const *digest = check.hCovered.Get(key);
            if (digest == nullptr ||
                *digest != PluginFileDigest(bytes, digest->GetLength() == kSha256TextLength)) {
                Log::WarningF(LogCategory::kNone,
                              "Refused native plug-in file not covered by its signature: %s",
                              name.GetBuffer());
                continue;
            }
        }
        if (!extract) {
            Log::MessageF(LogCategory::kNone, "Expecting native plug-in file: %s", destination.GetBuffer());
            continue;
        }
        FileUtils::CreateDirectoryA(destination.TrimAfterLastSlash(true, true));
        if (bytes.DumpToFile(destination.GetBuffer()))
            Log::MessageF(LogCategory::kNone, "Extracted native plug-in file: %s", destination.GetBuffer());
        else
            Log::WarningF(LogCategory::kNone, "Failed to extract native plug-in file: %s",
                          destination.GetBuffer());
    }
    for (uint32_t i = 0; i < readKeys.GetCount(); ++i)
        hEntries.Remove(readKeys[i]);
}

// ---------------------------------------------------------------------------
// Validation without loading

namespace {

// Runs the stored bytes of one entry through CRC-32 in chunks, both as a
// compressed entry (whole range unscrambled) and, from version 4, as a raw
// one (first bytes only), and tells whether either matches.
bool CheckEntryInChunks(FILE *file, uint64_t at, PakFormat::Record const &record, uint8_t version,
                        uint32_t checkWord, uint32_t indexEnd, Buffer &chunk)
{
    uint32_t const phase = PakFormat::GetEntryPhase(version, indexEnd, record.iDataOffset);
    bool const rawAllowed = version >= PakFormat::kFirstRawEntryVersion;
    // 0 where raw entries are not allowed, so the whole range then counts as tail.
    uint32_t const head = rawAllowed ? PakFormat::GetRawScrambledSize(record.iStoredSize) : 0;
    uint32_t wholeCRC = 0;
    uint32_t rawCRC = 0;
    for (uint32_t done = 0; done < record.iStoredSize;) {
        uint32_t const n = std::min(record.iStoredSize - done, PakFile::kChunkSize);
        unsigned char *bytes = chunk.GetData();
        if (!ReadAt(file, at + done, n, bytes))
            return false;
        // Bytes below `head` are unscrambled either way.
        uint32_t const shared = done < head ? std::min(n, head - done) : 0;
        if (shared > 0) {
            PakFormat::Scramble(bytes, shared, checkWord, uint64_t(phase) + done);
            wholeCRC = ComputeCRC(shared, bytes, wholeCRC);
            rawCRC = ComputeCRC(shared, bytes, rawCRC);
        }
        if (n > shared) {
            // The raw CRC needs the bytes as stored, so it is taken before they are unscrambled in
            // place for the other one.
            if (rawAllowed)
                rawCRC = ComputeCRC(n - shared, bytes + shared, rawCRC);
            PakFormat::Scramble(bytes + shared, n - shared, checkWord, uint64_t(phase) + done + shared);
            wholeCRC = ComputeCRC(n - shared, bytes + shared, wholeCRC);
        }
        done += n;
    }
    return wholeCRC == record.iCRC || (rawAllowed && rawCRC == record.iCRC);
}

} // namespace

// Tries the path as given, then with the work path in front unless it is there already. The file
// opened here is closed here, while the overload that takes a FILE leaves its file open for the
// caller.
bool PakFile::IsValid(String const &path, bool variant, uint32_t startOffset, bool checkEntries)
{
    FILE *file = path.IsEmpty() ? nullptr : fopen(path.GetBuffer(), "rb");
    String const &workPath = GetWorkPath();
    if (file == nullptr && !workPath.IsEmpty() && !path.BeginsBy(workPath)) {
        String full = workPath;
        full += path;
        file = fopen(full.GetBuffer(), "rb");
    }
    if (file == nullptr)
        return false;
    bool const valid = IsValid(file, variant, startOffset, checkEntries);
    fclose(file);
    return valid;
}

// Applies the loaders' tests of header, index and records to a file piece by piece, and with
// checkEntries also runs the stored bytes of each record through its CRC. Nothing is decompressed.
bool PakFile::IsValid(FILE *file, bool variant, uint32_t startOffset, bool checkEntries)
{
    if (file == nullptr)
        return false;
    Crc32::Init();
    uint64_t const fileSize = GetFileSize(file);
    unsigned char headerBytes[PakFormat::kHeaderSize];
    PakFormat::Header header;
    if (fileSize < uint64_t(startOffset) + PakFormat::kHeaderSize ||
        !ReadAt(file, startOffset, PakFormat::kHeaderSize, headerBytes) ||
        !PakFormat::ReadHeader(headerBytes, header) || header.iIndexEnd < PakFormat::kHeaderSize ||
        uint64_t(startOffset) + header.iIndexEnd > fileSize)
        return false;
    uint8_t const version = header.GetVersion();
    uint32_t const indexSize = header.iIndexEnd - PakFormat::kHeaderSize;
    uint64_t const indexStart = uint64_t(startOffset) + PakFormat::kHeaderSize;
    uint64_t const dataStart = uint64_t(startOffset) + header.iIndexEnd;
    if (header.iEntryCount > indexSize / PakFormat::kRecordFixedSize)
        return false;

    Buffer indexChunk;
    Buffer dataChunk;
    // dataChunk needs its full size because CheckEntryInChunks reads up to kChunkSize at once; a
    // small index gets by with a smaller buffer.
    if (!indexChunk.Reserve(std::min(indexSize, kChunkSize)) ||
        (checkEntries && !dataChunk.Reserve(kChunkSize)))
        return false;

    // The index is read in chunks; a record cut by a chunk's end is read
    // again at the start of the next one, while every byte enters the CRC
    // once.
    uint32_t indexCRC = 0;
    // Counts the index bytes already in the CRC, while recordStart is where the first unread
    // record begins. The two drift apart when a chunk cuts a record.
    uint32_t crcDone = 0;
    uint32_t recordStart = 0;
    uint32_t recordsLeft = header.iEntryCount;
    while (crcDone < indexSize) {
        // After the last record the loop goes on for the CRC alone, from where that stopped.
        uint32_t const chunkStart = recordsLeft > 0 ? recordStart : crcDone;
        uint32_t chunkLength = std::min(indexSize - chunkStart, kChunkSize);
        // A record longer than a chunk gets a chunk of its own size.
        if (recordsLeft > 0 && chunkStart + 4 <= indexSize) {
            unsigned char lengthBytes[4];
            if (!ReadAt(file, indexStart + chunkStart, 4, lengthBytes))
                return false;
            // A record begins with the length of its name, so these 4 bytes are unscrambled on
            // their own to learn its size. The phase is the position in the index.
            PakFormat::Scramble(lengthBytes, 4, header.iCheckWord, chunkStart);
            uint64_t const recordSize =
                uint64_t(PakFormat::ReadU32(lengthBytes)) + PakFormat::kRecordFixedSize;
            if (recordSize > indexSize - chunkStart)
                return false; // the record does not fit in the index
            if (recordSize > chunkLength) {
                chunkLength = uint32_t(recordSize);
                if (!indexChunk.Reserve(chunkLength))
                    return false;
            }
        }
        unsigned char *bytes = indexChunk.GetData();
        if (!ReadAt(file, indexStart + chunkStart, chunkLength, bytes))
            return false;
        PakFormat::Scramble(bytes, chunkLength, header.iCheckWord, chunkStart);
        uint32_t const chunkEnd = chunkStart + chunkLength;
        // If chunks were 1000 bytes and a record began at 960, the next chunk would start at 960
        // as well. Its first 40 bytes are in the CRC already, so the CRC goes on from byte 40.
        if (chunkEnd > crcDone) {
            indexCRC = ComputeCRC(chunkEnd - crcDone, bytes + (crcDone - chunkStart), indexCRC);
            crcDone = chunkEnd;
        }
        // This is 0 whenever records are left, since the chunk then starts at recordStart;
        // otherwise the value is not used.
        uint32_t position = recordStart - chunkStart;
        while (recordsLeft > 0) {
            PakFormat::Record record;
            // A failure before the end of the index means that the chunk stops inside this record,
            // and the next chunk starts with it. The size test above has made the chunk long
            // enough for its first record, so a pass does not end where it began.
            if (!PakFormat::ReadRecord(bytes, chunkLength, position, record)) {
                if (chunkEnd == indexSize)
                    return false; // the record does not fit in the index
                break;
            }
            if (dataStart + record.iDataOffset + record.iStoredSize > fileSize ||
                !PakFormat::CanProduceSize(record.iStoredSize, record.iSize))
                return false;
            if (checkEntries && !CheckEntryInChunks(file, dataStart + record.iDataOffset, record, version,
                                                    header.iCheckWord, header.iIndexEnd, dataChunk))
                return false;
            // Moved on after a record is complete and checked, so a cut record is read again from
            // its first byte.
            recordStart = chunkStart + position;
            --recordsLeft;
        }
    }
    if (recordsLeft > 0)
        return false;
    // The check word can be compared once the CRC has taken in the whole index. Packs below this
    // version pass on the earlier tests alone.
    return version < PakFormat::kFirstCheckedIndexVersion ||
           PakFormat::ExpectedCheckWord(indexCRC, variant) == header.iCheckWord;
}

} // namespace Tovarin::EngineCore
