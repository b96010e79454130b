#include "files/PakFile.h"

#include "PackTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;
using namespace PackTestSupport;

// Packs written byte by byte here from the format, without the pack writer:
// a pack made by our own writer shares the reader's layout code and cannot
// show a mistake made on both sides.
namespace {

using ByteList = std::vector<uint8_t>;

void PutU16(ByteList &out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(ByteList &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t Crc(ByteList const &bytes) { return uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))); }

ByteList Text(std::string const &text) { return ByteList(text.begin(), text.end()); }

// An NRV2B stream (8-bit bit buffer, most significant bit first) of
// literals only, then the end marker: a control byte is placed in the
// stream at the moment the decoder needs its first bit.
class LiteralNRV2B
{
public:
    ByteList Encode(ByteList const &data)
    {
        for (uint8_t byte : data) {
            PutBit(1);
            aOut.push_back(byte);
        }
        // A match whose offset code is 0x1000002 and offset byte 0xFF.
        PutBit(0);
        uint32_t const code = 0x1000002;
        for (int bit = 23; bit >= 0; --bit) {
            PutBit((code >> bit) & 1);
            PutBit(bit == 0 ? 1 : 0);
        }
        aOut.push_back(0xFF);
        return aOut;
    }

private:
    void PutBit(int bit)
    {
        if (iBitsLeft == 0) {
            aOut.push_back(0);
            iControl = aOut.size() - 1;
            iBitsLeft = 8;
        }
        --iBitsLeft;
        aOut[iControl] |= uint8_t(bit << iBitsLeft);
    }

    ByteList aOut;
    size_t iControl = 0;
    int iBitsLeft = 0;
};

ByteList Zlib(ByteList const &data)
{
    uLongf size = compressBound(uLong(data.size()));
    ByteList out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

struct LayoutEntry
{
    std::string sName;
    ByteList aData;      // what the reader must give back
    ByteList aStored;    // the bytes in the pack, before scrambling
    uint32_t iScrambled; // how many of them are scrambled
};

// Header, scrambled index and scrambled entry data, as the format lays
// them out. Versions below 4 scramble an entry with the phase of its
// position counted from the first index byte, later ones from its own
// first byte; from version 2 on the check word is the CRC-32 of the index.
// A `key` other than 0 is used as the check word whatever the version.
ByteList WritePack(uint8_t version, uint32_t key, std::vector<LayoutEntry> const &entries)
{
    ByteList index;
    uint32_t offset = 0;
    for (LayoutEntry const &entry : entries) {
        PutU32(index, uint32_t(entry.sName.size()));
        index.insert(index.end(), entry.sName.begin(), entry.sName.end());
        PutU32(index, offset);
        PutU32(index, uint32_t(entry.aStored.size()));
        PutU32(index, uint32_t(entry.aData.size()));
        PutU32(index, Crc(entry.aStored));
        PutU16(index, 0);
        offset += uint32_t(entry.aStored.size());
    }
    if (version >= 2 && key == 0)
        key = Crc(index);
    uint8_t const keyBytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};

    ByteList pack;
    pack.push_back(version);
    PutU32(pack, 8);
    for (int i = 0; i < 8; ++i)
        pack.push_back(uint8_t(0xC0 + i));
    PutU32(pack, key);
    PutU32(pack, uint32_t(entries.size()));
    uint32_t const indexEnd = 25 + uint32_t(index.size());
    PutU32(pack, indexEnd);
    for (size_t p = 0; p < index.size(); ++p)
        pack.push_back(index[p] ^ keyBytes[p % 4]);

    offset = 0;
    for (LayoutEntry const &entry : entries) {
        for (size_t j = 0; j < entry.aStored.size(); ++j) {
            size_t const phase = version < 4 ? indexEnd - 25 + offset + j : j;
            uint8_t const byte = entry.aStored[j];
            pack.push_back(j < entry.iScrambled ? byte ^ keyBytes[phase % 4] : byte);
        }
        offset += uint32_t(entry.aStored.size());
    }
    return pack;
}

using PakFileLayoutTest = PackFixture;

TEST_F(PakFileLayoutTest, ReadsPacksWrittenFromTheFormat)
{
    ByteList const script = Text("print('hello from a pack of version one')\n");
    ByteList const text =
        Text(std::string(300, 'a') + " and some more text to compress " + std::string(200, 'b'));
    ByteList const names = Text("Textures/\nMeshes/\nScripts/\n");
    ByteList raw(5000);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7 + i / 251);
    auto whole = [](std::string name, ByteList const &data, ByteList const &stored) {
        return LayoutEntry{std::move(name), data, stored, uint32_t(stored.size())};
    };
    struct Case
    {
        char const *sName;
        uint8_t iVersion;
        std::vector<LayoutEntry> aEntries;
    } const cases[] = {
        {"version 1, NRV2B, any check word",
         1,
         {whole("Scripts/main.lua", script, LiteralNRV2B().Encode(script))}},
        {"version 3, zlib",
         3,
         {whole("Resources/notes.txt", text, Zlib(text)),
          whole("Resources/folders.txt", names, Zlib(names))}},
        // A raw entry is stored as it is, scrambled in its first 4096 bytes.
        {"version 4, raw entry past 4096 bytes",
         4,
         {whole("Resources/notes.txt", text, Zlib(text)), LayoutEntry{"Textures/noise.raw", raw, raw, 4096}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        ByteList const pack = WritePack(c.iVersion, c.iVersion < 2 ? 0xA1B2C3D4 : 0, c.aEntries);
        std::string const path = folder / "layout.kpx";
        WriteBytes(path, Bytes(pack.begin(), pack.end()));
        EXPECT_TRUE(PakFile::IsValid(String(path.c_str()), false, 0, true));

        PakFile pak;
        ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
        pak.SetUsePakSystem(true);
        EXPECT_EQ(pak.GetFileCount(), c.aEntries.size());
        for (LayoutEntry const &entry : c.aEntries) {
            Buffer out;
            uint32_t size = 0;
            ASSERT_TRUE(pak.OpenFile(String(entry.sName.c_str()), &out, size, 0, 0)) << entry.sName;
            EXPECT_EQ(size, entry.aData.size()) << entry.sName;
            ByteList const read(out.GetData(), out.GetData() + out.GetDataSize());
            EXPECT_EQ(read, entry.aData) << entry.sName;
            uint32_t stored = 0;
            uint32_t length = 0;
            EXPECT_TRUE(pak.GetLengthFile(String(entry.sName.c_str()), stored, length));
            EXPECT_EQ(stored, entry.aStored.size()) << entry.sName;
            EXPECT_EQ(length, entry.aData.size()) << entry.sName;
        }
        pak.Close();
    }
    EXPECT_TRUE(log.GetWarnings().empty());
}

// From version 2 on, a check word that is not the CRC-32 of the index
// refuses the pack, though the index is scrambled with it consistently.
TEST_F(PakFileLayoutTest, ACheckWordOtherThanTheIndexCRCRefusesAVersionThreePack)
{
    ByteList const data = Text("checked");
    ByteList const stored = Zlib(data);
    ByteList const pack =
        WritePack(3, 0x01020304, {LayoutEntry{"a.txt", data, stored, uint32_t(stored.size())}});
    std::string const path = folder / "check.kpx";
    WriteBytes(path, Bytes(pack.begin(), pack.end()));
    PakFile pak;
    EXPECT_FALSE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
    EXPECT_FALSE(PakFile::IsValid(String(path.c_str()), false, 0, false));
}

} // namespace
