#pragma once

#include "files/PakFormat.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tovarin::Kpx {

using Bytes = std::vector<unsigned char>;

// How an entry's bytes are stored. Packs below version 3 hold NRV2B streams
// only; from version 3 the pack's compressor (zlib or LZMA) applies to every
// compressed entry, and from version 4 entries larger than 4096 bytes may be
// stored raw (uncompressed, only their first 4096 bytes scrambled), which
// lets the engine stream them.
enum class Compression
{
    ZLIB,
    LZMA,
    NRV2B,
    Raw
};

// Whether an entry is compressed or stored raw. Raw storage needs version 4
// and more than 4096 bytes; entries that cannot be raw are compressed.
enum class Storage
{
    Compressed,
    Raw,
    // Raw when compression would not make the entry smaller.
    Smallest
};

char const *GetCompressionName(Compression compression);
std::optional<Compression> ParseCompression(std::string const &name);

// Writes pack files (".kpx") of versions 0 to 6 in the layout the engine's
// reader takes (files/PakFormat.h): header, scrambled index with its check
// word, scrambled and compressed entries with their CRC-32.
class PakWriter
{
public:
    struct Entry
    {
        std::string sName;
        Bytes aData;
        Storage eStorage = Storage::Compressed;
        // Flags stored in the record besides the CRC flag the writer works out.
        uint16_t iExtraFlags = 0;
    };

    PakWriter() = default;

    // 0 to 6; false for other versions.
    bool SetVersion(uint8_t version);
    uint8_t GetVersion() const { return iVersion; }
    // The compressor of compressed entries from version 3 on: ZLIB or LZMA.
    bool SetCompressor(Compression compression);
    Compression GetCompressor() const { return eCompressor; }
    // Checks the index with the engine's variant constant added.
    void SetVariant(bool variant) { bVariant = variant; }
    // Entries with the same stored bytes share one copy of them.
    void SetShareIdenticalData(bool share) { bShareIdenticalData = share; }
    // Forces the check word (and so the scrambling key), whatever the
    // index; for packs of versions 0 and 1, or for damaged test packs.
    void SetCheckWordOverride(std::optional<uint32_t> checkWord) { oCheckWord = checkWord; }
    // Changes records just before the index is encoded and checked
    // (damaged or unusual test packs).
    using RecordEditor = std::function<void(size_t entry, EngineCore::PakFormat::Record &record)>;
    void SetRecordEditor(RecordEditor editor) { fRecordEditor = std::move(editor); }
    // Replaces the compressor bits of the header byte (damaged test packs).
    void SetHeaderFlagsOverride(std::optional<uint8_t> flags) { oHeaderFlags = flags; }

    void AddEntry(std::string name, Bytes data, Storage storage = Storage::Compressed,
                  uint16_t extraFlags = 0);
    // Every file under `folder`, named by its path relative to it with "/"
    // separators, in name order; the file `leaveOut` names (the pack being
    // written, when it lies in the folder) is not added.
    bool AddFolder(std::string const &folder, Storage storage, std::string *error,
                   std::string const &leaveOut = std::string());
    std::vector<Entry> const &GetEntries() const { return aEntries; }
    std::vector<Entry> &GetEntries() { return aEntries; }

    // Appends the pack to `out`, so that it may follow other bytes.
    bool Build(Bytes &out, std::string *error) const;
    // Writes `prefix` and then the pack to a file.
    bool WriteFile(std::string const &path, std::string *error, Bytes const &prefix = Bytes()) const;

    static bool Compress(Compression compression, Bytes const &data, Bytes &out);
    // Writes the bytes to an open file and closes it; false with the
    // system's error number in `reason`.
    static bool WriteAndClose(FILE *file, unsigned char const *data, size_t size, int &reason);

private:
    struct Stored
    {
        Bytes aBytes;
        uint32_t iCRC = 0;
        bool bRaw = false;
    };

    bool CanStoreRaw(Entry const &entry) const;
    bool StoreEntry(Entry const &entry, Stored &stored, std::string *error) const;

    uint8_t iVersion = 6;
    Compression eCompressor = Compression::ZLIB;
    bool bVariant = false;
    bool bShareIdenticalData = true;
    std::optional<uint32_t> oCheckWord;
    std::optional<uint8_t> oHeaderFlags;
    RecordEditor fRecordEditor;
    std::vector<Entry> aEntries;
};

} // namespace Tovarin::Kpx
