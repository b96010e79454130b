#pragma once

#include "files/PakFormat.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/ProgressData.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstdio>

namespace Tovarin::EngineCore {

// The reader of one pack file (".kpx", layout in files/PakFormat.h): a
// header, a scrambled index of named entries and the entries' scrambled,
// usually compressed data, each entry guarded by a CRC-32. Loading checks
// the header and index and builds a table of entries keyed by the CRC-32 of
// their names; entries are then read whole or in stream chunks. Native
// plug-ins carried by a pack are verified against their signature and
// extracted to disk during the load.
//
// Entry names are case-sensitive: they are found by the CRC-32 of their text.
class PakFile : public ProgressData
{
public:
    struct PakFileEntry
    {
        PakFileEntry() = default;
        PakFileEntry(PakFileEntry const &other) { *this = other; }
        PakFileEntry &operator=(PakFileEntry const &other) = default;

        String sName;
        // Left empty by the reader.
        String sText;
        Buffer oBuffer;
        uint32_t iDataOffset = 0;
        uint32_t iStoredSize = 0;
        uint32_t iSize = 0;
        uint32_t iCRC = 0;
        uint16_t iFlags = 0;
    };

    static uint32_t const iHeaderSize;
    // Where a pack keeps its game descriptions, and their extension; a
    // game name that is still the folder after loading means no game.
    static constexpr char const *kGameFolder = "Games/";
    static constexpr char const *kGameExtension = "gam";
    static constexpr uint32_t kNameBufferSize = 1024;
    // Largest piece of a pack read at once by validation.
    static constexpr uint32_t kChunkSize = 524288;
    // Entries never unpack to more than this, nor to more than
    // kMaximumExpansion times their stored size: damaged or hostile records
    // cannot make the reader reserve gigabytes.
    static constexpr uint64_t kMaximumEntrySize = 1ull << 30;
    static constexpr uint64_t kMaximumExpansion = 16384;

    PakFile();
    PakFile(PakFile const &) = delete;
    PakFile &operator=(PakFile const &) = delete;
    ~PakFile() override;

    bool LoadPakFile(String const &path, bool variant, String *gameName, String suffix, uint32_t startOffset,
                     String *pluginsDirectory, bool loadIntoMemory);
    bool LoadPakFile(Buffer const &block, bool variant, String *gameName, String suffix, uint32_t startOffset,
                     String *pluginsDirectory);
    void Close();

    static bool IsValid(String const &path, bool variant, uint32_t startOffset, bool checkEntries);
    static bool IsValid(FILE *file, bool variant, uint32_t startOffset, bool checkEntries);

    // Whole entry (offset and maxBytes 0, or a pack below version 5), first
    // stream chunk (offset 0) or later chunk (appended to out).
    bool OpenFile(String const &name, Buffer *out, uint32_t &size, uint32_t offset, uint32_t maxBytes);
    // The file thread's form: allocates nothing and logs nothing. The stored
    // bytes go through `scratch`, which must hold the stored size; `out`
    // must hold the entry's size.
    bool StaticOpenFile(StaticString<kNameBufferSize> const &name, Buffer *scratch, Buffer *out,
                        uint32_t offset, uint32_t maxBytes);
    bool GetLengthFile(String const &name, uint32_t &storedSize, uint32_t &size);
    // The entry's CRC when it identifies the contents, else 0.
    uint32_t GetCRCFile(String const &name);

    uint32_t GetFileCount() const { return hEntries.GetCount(); }
    String const &GetFileNameAt(uint32_t i) const { return hEntries.GetAt(i)->sName; }
    PakFileEntry *GetPakFileEntry(uint32_t crc) { return hEntries.Get(crc); }
    PakFileEntry *GetPakFileEntryAt(uint32_t i) { return hEntries.GetAt(i); }
    bool CompareCRC(uint32_t value) const { return value == iCheckWord; }
    bool HasPlugins() const { return bHasPlugins; }
    uint8_t GetVersion() const { return iVersion; }

    void SetPakFileName(String const &name) { sPakFileName = name; }
    String const &GetPakFileName() const { return sPakFileName; }
    void SetFriendlyName(String const &name) { sFriendlyName = name; }
    String const &GetFriendlyName() const { return sFriendlyName; }
    void SetUsePakSystem(bool use) { bUsePakSystem = use; }
    bool IsUsingPakSystem() const { return bUsePakSystem; }

    static void EnablePluginsExtraction(bool enable) { bEnablePluginsExtraction = enable; }
    static bool PluginsExtractionEnabled() { return bEnablePluginsExtraction; }
    static void EnableExternalPlugins(bool enable) { bEnableExternalPlugins = enable; }
    static bool ExternalPluginsEnabled() { return bEnableExternalPlugins; }
    // Plug-ins without a verified signature from a trusted root (unsigned,
    // or signed with a self-signed certificate) are refused unless the
    // player's configuration allows them; each one let through is logged.
    static void EnableUnsignedPlugins(bool enable) { bEnableUnsignedPlugins = enable; }
    static bool UnsignedPluginsEnabled() { return bEnableUnsignedPlugins; }

    // Every "\\" becomes "/", then one trailing "/" is dropped.
    static void ConvertToValidFileName(String &name);

    // Entries of any pack whose bytes failed their checksum or did not
    // decompress, counted since the process started (the file thread's
    // reads included); the last one's pack, name and reason are kept so
    // that the player can say which entry is damaged.
    static uint32_t GetDamagedEntryCount();
    static void GetLastDamagedEntry(String &pack, String &entry, String &reason);

private:
    struct ManifestCheck;
    enum class StoredKind
    {
        Compressed,
        Raw,
        Corrupt
    };

    bool LoadIndex(PakFormat::Header const &header, unsigned char *index, uint32_t indexSize, bool variant,
                   bool inMemory, String *gameName, String const &suffix, Array<String> &manifests);
    bool ReadRecords(uint32_t count, unsigned char const *index, uint32_t indexSize,
                     Array<PakFormat::Record> &records) const;
    bool BuildEntryTable(uint32_t count, unsigned char const *index, uint32_t indexSize, bool inMemory,
                         String *gameName, String const &suffix, Array<String> &manifests);
    static void ComputeUniqueCRCFlags(Array<PakFormat::Record> &records, Array<uint8_t> const &kept);
    void NoteSpecialName(String const &name, String *gameName, uint32_t gameFolderLength,
                         String const &suffix, bool &gameFound, Array<String> &manifests);

    void RunPluginSteps(Array<String> const &manifests, bool variant, String *gameName,
                        String &pluginsDirectory);
    void AddGameFolder(String const &gameName, String &pluginsDirectory);
    bool VerifyManifest(Buffer const &manifest, bool variant, ManifestCheck &check);
    static bool FindCertificate(Buffer const &manifest, ManifestCheck &check);
    bool VerifySignedList(Buffer const &manifest, uint64_t &position, uint32_t count, bool lastBlock,
                          bool variant, bool sha256, ManifestCheck &check);
    // True when the plug-in is refused for lack of a signature; logs either way.
    static bool RefuseUnsigned(ManifestCheck const &check, char const *reason);
    static bool RejectMalformed(ManifestCheck const &check);
    void ExtractPluginFiles(String const &folder, ManifestCheck const &check, String const &pluginsDirectory);

    PakFileEntry *FindEntry(char const *name, uint32_t length);
    // Reads stored bytes at `offset` of the data area under the pack-read
    // lock; false when they lie outside the pack.
    bool ReadData(uint64_t offset, uint32_t count, unsigned char *destination);
    // Unscrambles an entry's stored bytes in place by the version's rule and
    // tells, by their CRC, how they hold the file. A raw entry is left with
    // only its first bytes unscrambled, which makes it the file itself.
    StoredKind CheckStored(PakFileEntry const &entry, unsigned char *stored, uint32_t &computedCRC) const;
    // Counts the entry as damaged and keeps its names; allocates nothing.
    void RecordDamagedEntry(PakFileEntry const &entry, char const *reason) const;
    // The reader's warning, naming the entry and the pack.
    void LogDecompressionFailure(PakFileEntry const &entry) const;
    // Unpacks checked stored bytes into exactly the entry's size.
    bool Decompress(PakFileEntry const &entry, unsigned char const *stored, unsigned char *destination,
                    bool logFailures) const;
    void UnscrambleChunk(unsigned char *bytes, uint32_t offset, uint32_t n) const;

    FILE *pFile = nullptr;
    uint8_t iVersion = PakFormat::kLatestVersion;
    uint8_t iHeaderFlags = 0;
    uint32_t iCheckWord = 0;
    uint32_t iStartOffset = 0;
    uint32_t iIndexEnd = PakFormat::kHeaderSize;
    uint64_t iDataStart = 0;
    uint64_t iSize = 0;
    bool bUsePakSystem = false;
    bool bHasPlugins = false;
    IntegerHashTable<PakFileEntry> hEntries;
    String sPakFileName;
    String sFriendlyName;
    Buffer oData;

    static bool bEnablePluginsExtraction;
    static bool bEnableExternalPlugins;
    static bool bEnableUnsignedPlugins;
};

} // namespace Tovarin::EngineCore
