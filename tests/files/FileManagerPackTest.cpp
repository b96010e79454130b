/*
 * Checks how the file manager answers for names held by pack files, whether they are loaded,
 * preloaded, streamed, mounted under a friendly name or validated. A test writes its packs into
 * the fixture's folder, then either lists them with the manager through AddPack or hands their
 * paths over for validation. Loads go through File, as a game's own would, so they show which
 * source answered. Preloads and validations are only requested by the call that starts them: the
 * outcome has to be waited for with Settle or RunFramesUntil before it is checked.
 */
#include "FileManagerTestSupport.h"
#include "PackTestSupport.h"
#include "files/PakFile.h"
#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace FileManagerTestSupport;
using FileTestSupport::ReadAll;
using Tovarin::EngineCore::PakFile;
using Tovarin::Kpx::Bytes;
using Tovarin::Kpx::PakWriter;
using Tovarin::Kpx::Storage;

namespace {

// Copies the characters without a closing zero, so an entry is exactly as long as its text:
// "newer!" makes 6 bytes.
Bytes ToBytes(std::string const &text) { return Bytes(text.begin(), text.end()); }

class FileManagerPack : public FileManagerFixture
{
protected:
    // Loads a pack file and hands it to the file manager, which owns it.
    PakFile *AddPack(std::string const &path, char const *friendlyName = "")
    {
        // Until AddPakFile is called the manager does not know the pack, so the failure path has
        // to delete it here.
        auto *pack = new PakFile;
        if (!pack->LoadPakFile(path.c_str(), false, nullptr, "", 0, nullptr, false)) {
            delete pack;
            ADD_FAILURE() << "pack " << path << " does not load";
            return nullptr;
        }
        // Named and switched on before the file thread can see the pack.
        pack->SetFriendlyName(friendlyName);
        pack->SetUsePakSystem(true);
        Manager().AddPakFile(pack);
        return pack;
    }

    // Returns the full path even when writing fails; the failure is recorded, and the test goes on
    // to its next check.
    std::string WritePack(std::string const &fileName, PakWriter const &writer)
    {
        std::string const path = oFolder / fileName;
        std::string error;
        EXPECT_TRUE(writer.WriteFile(path, &error)) << error;
        return path;
    }

    // Gives a marker text for a name that does not open, so that a missing file and an empty one
    // compare differently.
    static std::string Load(char const *name, bool stream = false)
    {
        File file;
        if (!file.OpenForLoad(name, true, " ", true, nullptr, stream))
            return "<not found>";
        return ToString(file);
    }
};

// Preloads 25 names from a pack, 25 from the disk and 25 that exist nowhere, then takes both
// sources away. Whatever still loads can only come from the preloaded copies.
TEST_F(FileManagerPack, PreloadsFromPacksAndDiskServeLoadsFromMemory)
{
    PakWriter writer;
    std::vector<std::string> inPack;
    std::vector<std::string> onDisk;
    std::vector<std::string> contents;
    for (uint32_t i = 0; i < 25; ++i) {
        inPack.push_back("Resources/Meshes/p" + std::to_string(i) + ".msh");
        // The second argument runs from 100 to 124 here and from 200 to 224 for the disk files, so
        // no two files ask for the same contents and a mix-up would show.
        writer.AddEntry(inPack.back(), ToBytes(MakeContents(200 + i * 91, 100 + i)));
        onDisk.push_back("Resources/Textures/d" + std::to_string(i) + ".tex");
        oFolder.Put(onDisk.back(), MakeContents(300 + i * 53, 200 + i));
    }
    std::string const packPath = WritePack("game.kpx", writer);
    PakFile *pack = AddPack(packPath);
    ASSERT_NE(pack, nullptr);

    std::vector<std::string> all;
    for (uint32_t i = 0; i < 25; ++i) {
        all.push_back(inPack[i]);
        all.push_back(onDisk[i]);
        all.push_back("Resources/Nowhere/n" + std::to_string(i));
    }
    // The call succeeds for the names that exist nowhere too: it only accepts the request, and the
    // rejection shows after Settle.
    for (std::string const &name : all)
        ASSERT_TRUE(Manager().PreloadFile(name.c_str())) << name;
    ASSERT_TRUE(Settle(all));

    std::vector<std::string> expected;
    // Two entries per round, the pack's at 2 * i and the disk's at 2 * i + 1: round 3 fills 6 and
    // 7. The disk files must be read here, before their folder is removed.
    for (uint32_t i = 0; i < 25; ++i) {
        expected.push_back(MakeContents(200 + i * 91, 100 + i));
        expected.push_back(ReadAll(oFolder / onDisk[i]));
    }
    // Neither the pack nor the disk is asked again.
    Manager().RemovePakFile(pack);
    std::filesystem::remove_all(oFolder / "Resources");
    for (uint32_t i = 0; i < 25; ++i) {
        EXPECT_TRUE(Manager().IsFilePreloaded(inPack[i].c_str())) << inPack[i];
        // Preloaded under the relative name but asked for with the work path in front: both
        // spellings have to lead to the same copy.
        EXPECT_TRUE(Load((sWorkPath + inPack[i]).c_str()) == expected[2 * i]) << inPack[i];
        EXPECT_EQ(Load(onDisk[i].c_str()), expected[2 * i + 1]) << onDisk[i];
        std::string const missing = "Resources/Nowhere/n" + std::to_string(i);
        EXPECT_TRUE(Manager().IsFileRejected(missing.c_str()));
        EXPECT_EQ(Load(missing.c_str()), "<not found>");
    }
    // RemovePakFile took the pack off the manager's list without deleting it, so from then on it
    // belongs to the test.
    delete pack;
}

// Both packs hold same.txt, with 6 bytes in the newer and 5 in the older, so the size alone tells
// which one answered. A name the newer pack lacks falls through to the older.
TEST_F(FileManagerPack, NewestPackAnswersFirstAndAClosingPackUnlistsItself)
{
    PakWriter older;
    older.AddEntry("same.txt", ToBytes("older"));
    older.AddEntry("only-old.txt", ToBytes("old only"));
    PakWriter newer;
    newer.AddEntry("same.txt", ToBytes("newer!"));
    ASSERT_NE(AddPack(WritePack("older.kpx", older)), nullptr);
    PakFile *newest = AddPack(WritePack("newer.kpx", newer));
    ASSERT_NE(newest, nullptr);
    ASSERT_EQ(Manager().GetPakFileCount(), 2u);

    EXPECT_EQ(Load("same.txt"), "newer!");
    EXPECT_EQ(Load("only-old.txt"), "old only");
    EXPECT_EQ(Manager().GetSizeInPackFile("same.txt"), 6u);
    // The pack finds an entry by the CRC of its name. The iCRC compared below is another value,
    // stored in the entry's record.
    PakFile::PakFileEntry const *newEntry =
        newest->GetPakFileEntry(Tovarin::EngineCore::Crc32::Compute("same.txt", 0));
    ASSERT_NE(newEntry, nullptr);
    EXPECT_EQ(Manager().GetCRCInPackFile("same.txt"), newEntry->iCRC);
    // Preloaded while the newer pack is listed. Were this copy to outlive the AddPack below, the
    // last load would give "newer!" instead of "older".
    ASSERT_TRUE(Manager().PreloadFile("same.txt"));
    ASSERT_TRUE(Settle({"same.txt"}));
    EXPECT_TRUE(Manager().IsFilePreloaded("same.txt"));

    // Deleted without a RemovePakFile first: the count must still fall from 2 to 1, or the manager
    // would keep a pointer to a dead pack.
    delete newest;
    EXPECT_EQ(Manager().GetPakFileCount(), 1u);
    EXPECT_EQ(Manager().GetSizeInPackFile("same.txt"), 5u);
    // Adding a pack drops every preloaded copy; the older one answers now.
    ASSERT_NE(AddPack(WritePack("newer2.kpx", older)), nullptr);
    EXPECT_FALSE(Manager().IsFilePreloaded("same.txt"));
    // newer2.kpx is written from the older writer, so both listed packs hold "older" under this
    // name.
    EXPECT_EQ(Load("same.txt"), "older");
}

// With a friendly name, entries answer only to that name, a slash and their own path. The bare
// path finds nothing, even though the pack holds an entry spelled just so.
TEST_F(FileManagerPack, FriendlyNameMountsAPackUnderItsFolder)
{
    PakWriter music;
    music.AddEntry("b.ogg", ToBytes("music"));
    music.AddEntry("Textures/a.jpg", ToBytes("not here"));
    ASSERT_NE(AddPack(WritePack("music.kpx", music), "Music"), nullptr);

    struct Case
    {
        char const *sName;
        char const *sExpected;
    };
    Case const cases[] = {
        {"Music/b.ogg", "music"},
        {"b.ogg", "<not found>"},
        {"Textures/a.jpg", "<not found>"},
        {"Music/Textures/a.jpg", "not here"},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Load(c.sName), c.sExpected) << c.sName;
        EXPECT_EQ(Manager().IsFileInPackFile(c.sName), std::string(c.sExpected) != "<not found>") << c.sName;
    }
    // An unknown name gives 0 for both values, so a result of 0 does not prove that the entry
    // exists.
    EXPECT_EQ(Manager().GetCRCInPackFile("unknown.txt"), 0u);
    EXPECT_EQ(Manager().GetSizeInPackFile("unknown.txt"), 0u);
}

TEST_F(FileManagerPack, StreamedPackEntryEqualsItsSource)
{
    Bytes const source = PackTestSupport::MakeData(20 * 1024 * 1024, 5, false);
    PakWriter writer;
    writer.AddEntry("Movies/intro.ogv", source, Storage::Raw);
    ASSERT_NE(AddPack(WritePack("movies.kpx", writer)), nullptr);

    File file;
    ASSERT_TRUE(file.OpenForLoad("Movies/intro.ogv", true, " ", true, nullptr, true));
    EXPECT_TRUE(file.IsStreaming());
    // The full size is known from the start, while the data is still arriving.
    EXPECT_EQ(file.GetFileSize(), source.size());
    Bytes received;
    // Each round takes what has arrived and empties the buffer under one lock, so no bytes can
    // slip in between the copy and the Empty and be lost. Without the Empty, the next round would
    // append the same bytes again.
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] {
        file.LockStream(true);
        received.insert(received.end(), file.GetData(), file.GetData() + file.GetLength());
        file.Empty(false);
        bool const streaming = file.IsStreaming();
        file.LockStream(false);
        return !streaming;
    }));
    // Takes whatever was added after the last Empty; if nothing was, the range is empty and the
    // insert changes nothing.
    file.LockStream(true);
    received.insert(received.end(), file.GetData(), file.GetData() + file.GetLength());
    file.LockStream(false);
    EXPECT_TRUE(received == source) << received.size() << " of " << source.size() << " bytes";
}

TEST_F(FileManagerPack, PreloadThatNoPackCanReadIsRejectedNotServedEmpty)
{
    PakWriter writer;
    writer.AddEntry("broken.bin", ToBytes(MakeContents(5000, 1)));
    // Flips the lowest bit of each record's CRC, so it no longer matches the contents. The pack
    // itself still loads, and the error comes up only when the entry is read.
    writer.SetRecordEditor([](size_t, Tovarin::EngineCore::PakFormat::Record &record) { record.iCRC ^= 1; });
    ASSERT_NE(AddPack(WritePack("broken.kpx", writer)), nullptr);
    ASSERT_TRUE(Manager().PreloadFile("broken.bin"));
    ASSERT_TRUE(Settle({"broken.bin"}));
    EXPECT_TRUE(Manager().IsFileRejected("broken.bin"));
    EXPECT_FALSE(Manager().IsFilePreloaded("broken.bin"));
    EXPECT_EQ(Manager().GetPreloadedFile("broken.bin"), nullptr);
}

TEST_F(FileManagerPack, ValidationKeepsGoodPacksAndRejectsDamagedOnes)
{
    PakWriter writer;
    writer.AddEntry("a.txt", ToBytes(MakeContents(3000, 2)));
    std::string const good = WritePack("good.kpx", writer);
    std::string error;
    // Puts 100 bytes of value 7 in front of the pack; the same 100 is passed to ValidateFile below
    // as the place where the pack begins.
    ASSERT_TRUE(writer.WriteFile(oFolder / "prefixed.kpx", &error, Bytes(100, 7))) << error;
    std::string damaged = ReadAll(good);
    // XOR with a value other than zero is sure to change the byte, whatever it was.
    damaged[damaged.size() - 10] ^= 0x55;
    oFolder.Put("damaged.kpx", damaged);

    ASSERT_TRUE(Manager().ValidateFile((oFolder / "good.kpx").c_str(), 0));
    ASSERT_TRUE(Manager().ValidateFile((oFolder / "prefixed.kpx").c_str(), 100));
    // True means only that the check was accepted; the damaged pack is turned down later, when it
    // has been read.
    ASSERT_TRUE(Manager().ValidateFile((oFolder / "damaged.kpx").c_str(), 0));
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] {
        for (char const *name : {"good.kpx", "prefixed.kpx", "damaged.kpx"}) {
            if (Manager().IsFileValidating((oFolder / name).c_str()))
                return false;
        }
        return true;
    }));
    // The results are asked for by file name alone, although the packs were handed over with their
    // full paths.
    EXPECT_TRUE(Manager().IsFileValidated("good.kpx"));
    EXPECT_TRUE(Manager().IsFileValidated("prefixed.kpx"));
    EXPECT_FALSE(Manager().IsFileValidated("damaged.kpx"));
    EXPECT_TRUE(Manager().IsFileRejected("damaged.kpx"));

    // A validated pack can be forgotten, once.
    EXPECT_TRUE(Manager().RemoveValidatedFile((oFolder / "good.kpx").c_str()));
    EXPECT_FALSE(Manager().IsFileValidated("good.kpx"));
    EXPECT_FALSE(Manager().RemoveValidatedFile((oFolder / "good.kpx").c_str()));
    EXPECT_FALSE(Manager().RemoveValidatedFile(String()));
    EXPECT_TRUE(Manager().IsFileValidated("prefixed.kpx"));
}

// A validation still waiting in the queue is cancelled: the pack ends
// neither validated nor rejected. The one being checked is not.
TEST_F(FileManagerPack, RemovingAQueuedValidationCancelsIt)
{
    PakWriter big;
    big.AddEntry("big.bin", ToBytes(MakeContents(8 << 20, 5)));
    WritePack("big.kpx", big);
    PakWriter small;
    small.AddEntry("a.txt", ToBytes(MakeContents(100, 6)));
    WritePack("small.kpx", small);

    // The big pack has to go first, so that the small one waits behind it. In the other order the
    // small one could already be under check, when it can no longer be cancelled.
    ASSERT_TRUE(Manager().ValidateFile((oFolder / "big.kpx").c_str(), 0));
    ASSERT_TRUE(Manager().ValidateFile((oFolder / "small.kpx").c_str(), 0));
    // The file thread is busy with the big pack for a while.
    EXPECT_TRUE(Manager().RemoveValidatingFile((oFolder / "small.kpx").c_str()));
    EXPECT_FALSE(Manager().RemoveValidatingFile((oFolder / "other.kpx").c_str()));
    // Waits for both names: the cancelled one must also stop counting as validating.
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] {
        return !Manager().IsFileValidating((oFolder / "big.kpx").c_str()) &&
               !Manager().IsFileValidating((oFolder / "small.kpx").c_str());
    }));
    EXPECT_TRUE(Manager().IsFileValidated("big.kpx"));
    EXPECT_FALSE(Manager().IsFileValidated("small.kpx"));
    EXPECT_FALSE(Manager().IsFileRejected("small.kpx"));
}

// A texture that only a pack or a preloaded copy holds is still read when
// the kept folder listings lack the name: the reader finds a single byte, too short for
// an image, and says so naming the candidate. A pack with a friendly name
// holds the file under the name that follows it. A name that none of them
// holds opens no file (its four candidates were each opened before).
TEST_F(FileManagerPack, ATextureOnlyInMemoryIsReadWhenTheDiskLacksIt)
{
    using Tovarin::EngineCore::GFXTexture;
    using Tovarin::EngineCore::Resource;
    PakWriter plain;
    plain.AddEntry("Resources/Textures/Packed.tga", ToBytes("x"));
    PakWriter named;
    named.AddEntry("Resources/Textures/Named.tga", ToBytes("x"));
    ASSERT_NE(AddPack(WritePack("plain.kpx", plain)), nullptr);
    ASSERT_NE(AddPack(WritePack("named.kpx", named), "Extra"), nullptr);
    oFolder.Put("Resources/Textures/Kept.tga", "x");
    // Preloaded after both packs are added, since adding a pack drops the preloaded copies.
    ASSERT_TRUE(Manager().PreloadFile("Resources/Textures/Kept.tga"));
    ASSERT_TRUE(Settle({"Resources/Textures/Kept.tga"}));
    // Only after Settle, as the preload reads the file from here; from now on Kept.tga exists only
    // in memory.
    std::filesystem::remove_all(oFolder / "Resources");
    // A first miss lists the work folder and keeps the folders it lacks.
    auto *resources = Kernel::GetInstance()->GetResourceFactory();
    Resource *first = resources->GetResource(Resource::kTypeTexture, String("First"), String(), true);
    ASSERT_NE(first, nullptr);
    first->Release();
    for (char const *name : {"Packed", "Extra/Named", "Kept"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so a warning logged for an earlier one cannot satisfy the
        // check.
        PackTestSupport::LogCapture log;
        Resource *texture = resources->GetResource(Resource::kTypeTexture, String(name));
        ASSERT_NE(texture, nullptr);
        // The texture counts as missing even though its file was opened, so only the warning shows
        // that the byte was read.
        EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
        texture->Release();
        // The friendly name goes in front of the resource folders: "Extra/Named" is tried as
        // Extra/Resources/Textures/Named.tga, and what follows "Extra/" is the entry's name in the
        // pack.
        std::string const candidate = sWorkPath + (std::string(name) == "Extra/Named"
                                                       ? "Extra/Resources/Textures/Named.tga"
                                                       : "Resources/Textures/" + std::string(name) + ".tga");
        EXPECT_TRUE(log.HasWarning("image file : '" + candidate + "'"));
    }
    // A name none of them holds opens no file for its four candidates.
    uint64_t const opens = File::GetLoadOpenCount();
    // A resource comes back even for a name found nowhere, and it has to be released like any
    // other.
    Resource *nowhere = resources->GetResource(Resource::kTypeTexture, String("Nowhere"), String(), true);
    ASSERT_NE(nowhere, nullptr);
    nowhere->Release();
    EXPECT_EQ(File::GetLoadOpenCount() - opens, 0u);
}

} // namespace
