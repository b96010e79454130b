/*
 * Gathers named byte buffers and turns them into one pack: a header, an index with one record per
 * entry, then the entries' stored bytes. Build first has StoreEntry compress and checksum each
 * entry, which settles the data offsets, then lays out the index, and derives from the index's CRC
 * the check word that both index and data are scrambled with. That order matters, as each step
 * needs the result of the one before. The settings and the entry list must be in place before
 * Build or WriteFile is called; neither changes them.
 */
#include "tools/kpx/PakWriter.h"

#include "files/PakFormat.h"
#include "foundation/Crc32.h"

#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

namespace Tovarin::Kpx {

using EngineCore::Crc32;
using EngineCore::PakFormat;

namespace {

constexpr int kZLIBLevel = 9;
constexpr uint32_t kLZMAPreset = 6;
// 16 MiB, the most CompressLZMA gives the dictionary however large the entry is.
constexpr uint32_t kLZMAMaximumDictionary = 1u << 24;
constexpr int kNRV2BLevel = 10;

// Callers may pass a null error when they need no text.
void SetError(std::string *error, std::string const &text)
{
    if (error != nullptr)
        *error = text;
}

bool CompressZLIB(Bytes const &data, Bytes &out)
{
    // compressBound is zlib's worst case, so incompressible data still fits; compress2 then
    // replaces size with the length really written.
    uLongf size = compressBound(uLong(data.size()));
    out.resize(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), kZLIBLevel) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// The 5 property bytes, then the raw LZMA1 stream with its end marker; the
// size lives in the pack record.
bool CompressLZMA(Bytes const &data, Bytes &out)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, kLZMAPreset))
        return false;
    // A dictionary larger than the data gains nothing, so it follows the entry's size within the
    // limits: 100,000 bytes get a dictionary of 100,000, 50 MB get 16 MiB.
    options.dict_size =
        std::clamp(uint32_t(data.size()), uint32_t(LZMA_DICT_SIZE_MIN), kLZMAMaximumDictionary);
    // liblzma finds the end of the filter chain by the LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    size_t const properties = 5;
    // Leaves room for data that grows when encoded: 1000 bytes of input get 5 + 1000 + 500 + 1024
    // = 2529.
    out.resize(properties + data.size() + data.size() / 2 + 1024);
    if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK)
        return false;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return false;
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data() + properties;
    stream.avail_out = out.size() - properties;
    // A single call has to consume all the input and finish the stream. Should the output space
    // run out, the result is not LZMA_STREAM_END and the compression counts as failed.
    lzma_ret const result = lzma_code(&stream, LZMA_FINISH);
    out.resize(properties + stream.total_out);
    lzma_end(&stream);
    return result == LZMA_STREAM_END;
}

bool CompressNRV2B(Bytes const &data, Bytes &out)
{
    // ucl_init runs once, on the first call; a failure is remembered and makes later calls fail
    // too.
    static bool const initialised = ucl_init() == UCL_E_OK;
    if (!initialised)
        return false;
    // NRV2B can expand incompressible data, hence the margin: 800 bytes of input get 800 + 100 +
    // 256 = 1156.
    out.resize(data.size() + data.size() / 8 + 256);
    ucl_uint size = ucl_uint(out.size());
    if (ucl_nrv2b_99_compress(data.data(), ucl_uint(data.size()), out.data(), &size, nullptr, kNRV2BLevel,
                              nullptr, nullptr) != UCL_E_OK)
        return false;
    out.resize(size);
    return true;
}

uint32_t ComputeCRC(Bytes const &bytes) { return Crc32::Compute(uint32_t(bytes.size()), bytes.data(), 0); }

} // namespace

char const *GetCompressionName(Compression compression)
{
    switch (compression) {
    case Compression::ZLIB:
        return "zlib";
    case Compression::LZMA:
        return "lzma";
    case Compression::NRV2B:
        return "nrv2b";
    case Compression::Raw:
        return "raw";
    }
    return "";
}

// Tries the names GetCompressionName gives, so the two stay in step. The match is exact: "lzma" is
// found, "LZMA" gives nullopt.
std::optional<Compression> ParseCompression(std::string const &name)
{
    for (Compression c : {Compression::ZLIB, Compression::LZMA, Compression::NRV2B, Compression::Raw})
        if (name == GetCompressionName(c))
            return c;
    return std::nullopt;
}

// A version beyond the latest known one is refused and the current one kept.
bool PakWriter::SetVersion(uint8_t version)
{
    if (version > PakFormat::kLatestVersion)
        return false;
    iVersion = version;
    return true;
}

// Accepts the two compressors a pack's header can tell apart. NRV2B is not chosen here but follows
// from the version, and raw storage is decided per entry, both in StoreEntry.
bool PakWriter::SetCompressor(Compression compression)
{
    if (compression != Compression::ZLIB && compression != Compression::LZMA)
        return false;
    eCompressor = compression;
    return true;
}

// Nothing is checked here; Build rejects an empty name or oversized data.
void PakWriter::AddEntry(std::string name, Bytes data, Storage storage, uint16_t extraFlags)
{
    aEntries.push_back(Entry{std::move(name), std::move(data), storage, extraFlags});
}

bool PakWriter::AddFolder(std::string const &folder, Storage storage, std::string *error,
                          std::string const &leaveOut)
{
    namespace fs = std::filesystem;
    std::error_code code;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::error_code same;
        // fs::equivalent compares the files themselves, so leaveOut matches however its path is
        // spelt. If it does not exist, the comparison yields false and the file is kept.
        if (it->is_regular_file() && !(!leaveOut.empty() && fs::equivalent(it->path(), leaveOut, same)))
            files.push_back(it->path());
    }
    if (code) {
        SetError(error, "cannot read folder '" + folder + "': " + code.message());
        return false;
    }
    std::vector<std::pair<std::string, fs::path>> named;
    for (fs::path const &file : files)
        named.emplace_back(fs::relative(file, folder).generic_string(), file);
    // Directory iteration has no fixed order; sorting by relative name gives the same entry order,
    // and so the same layout, for the same files.
    std::sort(named.begin(), named.end());
    for (auto const &[name, path] : named) {
        std::ifstream stream(path, std::ios::binary);
        if (!stream.is_open()) {
            SetError(error, "cannot read '" + path.string() + "': " + std::strerror(errno));
            return false;
        }
        Bytes data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (!stream.good() && !stream.eof()) {
            SetError(error, "cannot read '" + path.string() + "': " + std::strerror(errno));
            return false;
        }
        // Files are added as they are read, so a failure further on leaves the earlier ones in the
        // entry list.
        AddEntry(name, std::move(data), storage);
    }
    return true;
}

bool PakWriter::Compress(Compression compression, Bytes const &data, Bytes &out)
{
    switch (compression) {
    case Compression::ZLIB:
        return CompressZLIB(data, out);
    case Compression::LZMA:
        return CompressLZMA(data, out);
    case Compression::NRV2B:
        return CompressNRV2B(data, out);
    case Compression::Raw:
        out = data;
        return true;
    }
    return false;
}

bool PakWriter::CanStoreRaw(Entry const &entry) const
{
    // A raw entry of 4096 bytes or less would be scrambled whole and read
    // back as a compressed one.
    return iVersion >= PakFormat::kFirstRawEntryVersion && entry.aData.size() > PakFormat::kRawScrambledSize;
}

// Storage::Raw is a wish: where CanStoreRaw refuses, the entry is compressed instead.
bool PakWriter::StoreEntry(Entry const &entry, Stored &stored, std::string *error) const
{
    bool const raw = CanStoreRaw(entry);
    if (entry.eStorage == Storage::Raw && raw) {
        stored.aBytes = entry.aData;
        stored.bRaw = true;
    } else {
        // Versions before the selectable compressor always use NRV2B, whatever SetCompressor was
        // given.
        Compression const compression =
            iVersion < PakFormat::kFirstSelectableCompressorVersion ? Compression::NRV2B : eCompressor;
        if (!Compress(compression, entry.aData, stored.aBytes)) {
            SetError(error, std::string(GetCompressionName(compression)) + " compression of '" + entry.sName +
                                "' failed");
            return false;
        }
        // Raw wins a tie, as it saves the reader the unpacking. An entry of 5000 bytes that
        // compresses to 5000 or more is stored raw; one of 4000 stays compressed even if it grew.
        if (entry.eStorage == Storage::Smallest && raw && stored.aBytes.size() >= entry.aData.size()) {
            stored.aBytes = entry.aData;
            stored.bRaw = true;
        }
    }
    // The CRC covers the stored bytes before scrambling, not the original data.
    stored.iCRC = ComputeCRC(stored.aBytes);
    return true;
}

// Appends the pack to out and keeps what is already there. Each failure returns before out is
// resized, so out is then unchanged.
bool PakWriter::Build(Bytes &out, std::string *error) const
{
    Crc32::Init();
    for (Entry const &entry : aEntries) {
        if (entry.sName.empty() || entry.aData.size() > UINT32_MAX) {
            SetError(error, "entry '" + entry.sName + "' has no name or is too large");
            return false;
        }
    }

    // Stored bytes, in entry order; identical ones share a data offset.
    std::vector<Stored> stored(aEntries.size());
    // Counted from the end of the index, whose size is not known yet.
    std::vector<uint32_t> offsets(aEntries.size());
    std::vector<size_t> dataOrder;                             // entries whose bytes are written
    std::unordered_map<uint32_t, std::vector<size_t>> written; // by CRC
    uint64_t dataSize = 0;
    for (size_t i = 0; i < aEntries.size(); ++i) {
        if (!StoreEntry(aEntries[i], stored[i], error))
            return false;
        size_t shared = i;
        if (bShareIdenticalData) {
            // The CRC merely narrows the search; the bytes decide. bRaw must agree too, because
            // raw and compressed bytes are scrambled over different lengths.
            for (size_t j : written[stored[i].iCRC]) {
                if (stored[j].iCRC == stored[i].iCRC && stored[j].bRaw == stored[i].bRaw &&
                    stored[j].aBytes == stored[i].aBytes) {
                    shared = j;
                    break;
                }
            }
        }
        // A sharing entry adds no data and stays out of dataOrder, so the bytes are copied and
        // scrambled once. Stored sizes 100 and 50, then a copy of the first, give offsets 0, 100,
        // 0 and 150 bytes of data.
        if (shared != i) {
            offsets[i] = offsets[shared];
            continue;
        }
        if (dataSize + stored[i].aBytes.size() > UINT32_MAX) {
            SetError(error, "pack data larger than 4 GiB");
            return false;
        }
        offsets[i] = uint32_t(dataSize);
        dataSize += stored[i].aBytes.size();
        dataOrder.push_back(i);
        written[stored[i].iCRC].push_back(i);
    }

    // The index, with the flags the engine's loader would work out itself.
    Bytes index;
    std::unordered_map<uint32_t, std::vector<uint32_t>> offsetsByCRC;
    for (size_t i = 0; i < aEntries.size(); ++i) {
        PakFormat::Record record;
        record.iDataOffset = offsets[i];
        record.iStoredSize = uint32_t(stored[i].aBytes.size());
        record.iSize = uint32_t(aEntries[i].aData.size());
        record.iCRC = stored[i].iCRC;
        // The unique flag is worked out below, so a caller's extra flags cannot set it.
        record.iFlags = uint16_t(aEntries[i].iExtraFlags & ~PakFormat::kFlagUniqueCRC);
        std::vector<uint32_t> &seen = offsetsByCRC[record.iCRC];
        // True when no earlier entry has this CRC at another offset; the first of its CRC passes,
        // as the list is empty. If different data at 0 and 100 had the same CRC, the first would
        // get the flag and the second not.
        bool const unique = std::all_of(seen.begin(), seen.end(),
                                        [&](uint32_t offset) { return offset == record.iDataOffset; });
        seen.push_back(record.iDataOffset);
        if (unique)
            record.iFlags |= PakFormat::kFlagUniqueCRC;
        // Comes after the flags and before the record is written. The data is placed from offsets
        // and stored, so a change made here reaches the index alone.
        if (fRecordEditor)
            fRecordEditor(i, record);
        size_t const at = index.size();
        index.resize(at + PakFormat::kRecordFixedSize + aEntries[i].sName.size());
        PakFormat::WriteRecord(index.data() + at, aEntries[i].sName.data(),
                               uint32_t(aEntries[i].sName.size()), record);
    }
    if (PakFormat::kHeaderSize + index.size() + dataSize > UINT32_MAX) {
        SetError(error, "pack larger than 4 GiB");
        return false;
    }

    PakFormat::Header header;
    uint8_t flags = 0;
    if (iVersion >= PakFormat::kFirstSelectableCompressorVersion && eCompressor == Compression::LZMA)
        flags = PakFormat::kCompressorLZMA;
    // Replaces the flags worked out above; the mask keeps the given value out of the version's
    // bits in the shared byte.
    if (oHeaderFlags)
        flags = *oHeaderFlags & PakFormat::kHeaderFlagsMask;
    header.iVersionAndFlags = uint8_t(flags | iVersion);
    header.iEntryCount = uint32_t(aEntries.size());
    header.iIndexEnd = uint32_t(PakFormat::kHeaderSize + index.size());
    // Needs the CRC of the plain index, so it must come before the index is scrambled.
    header.iCheckWord = PakFormat::ExpectedCheckWord(ComputeCRC(index), bVariant);
    // A given check word also drives the scrambling of the index and data below, not just the
    // header field.
    if (oCheckWord)
        header.iCheckWord = *oCheckWord;
    PakFormat::Scramble(index.data(), index.size(), header.iCheckWord, 0);

    size_t const start = out.size();
    out.resize(start + header.iIndexEnd + dataSize);
    unsigned char *pack = out.data() + start;
    PakFormat::WriteHeader(header, pack);
    std::copy(index.begin(), index.end(), pack + PakFormat::kHeaderSize);
    for (size_t i : dataOrder) {
        unsigned char *bytes = pack + header.iIndexEnd + offsets[i];
        Bytes const &data = stored[i].aBytes;
        std::copy(data.begin(), data.end(), bytes);
        uint64_t const scrambled =
            stored[i].bRaw ? PakFormat::GetRawScrambledSize(uint32_t(data.size())) : data.size();
        // The phase depends on the entry's place within the pack, so bytes already in out do not
        // affect it.
        PakFormat::Scramble(bytes, scrambled, header.iCheckWord,
                            PakFormat::GetEntryPhase(iVersion, header.iIndexEnd, offsets[i]));
    }
    return true;
}

// Closes the file in either case. The reason is taken before fclose can overwrite errno, and a
// failing fclose counts as a failed write, since buffered bytes may reach the disk only then. The
// first error is the one reported; reason means something only when the result is false.
bool PakWriter::WriteAndClose(FILE *file, unsigned char const *data, size_t size, int &reason)
{
    bool written = fwrite(data, 1, size, file) == size;
    reason = errno;
    if (fclose(file) != 0 && written) {
        written = false;
        reason = errno;
    }
    return written;
}

bool PakWriter::WriteFile(std::string const &path, std::string *error, Bytes const &prefix) const
{
    // Build appends, so the pack follows the prefix directly.
    Bytes bytes = prefix;
    if (!Build(bytes, error))
        return false;
    // Written beside the target and renamed over it, so a failed write never
    // leaves a half pack in its place.
    std::string const temporary = path + ".tmp";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        SetError(error, "cannot create '" + temporary + "': " + std::strerror(errno));
        return false;
    }
    int reason = 0;
    bool written = WriteAndClose(file, bytes.data(), bytes.size(), reason);
    // Renames only once the file is closed without error.
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        reason = errno;
    }
    if (!written) {
        // reason was saved earlier, so removing the temporary file cannot change the error
        // reported.
        std::remove(temporary.c_str());
        SetError(error, "cannot write '" + path + "': " + std::strerror(reason));
        return false;
    }
    return true;
}

} // namespace Tovarin::Kpx
