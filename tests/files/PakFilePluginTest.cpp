/*
 * Checks which native plug-in files PakFile writes to disk when it loads a pack, and which it
 * holds back. BuildPluginPack signs a manifest over three plug-in files, lets a Tweak alter files
 * or manifest after signing, and turns the result into pack bytes; the fixture's Load writes those
 * to a temporary folder and loads them with out/ as target. The tests then compare the files on
 * disk, the captured log and the pack's own table. The trusted roots path and PakFile's plug-in
 * switches are static state, so TearDown has to reset them before the next test.
 */
#include "files/PakFile.h"

#include "PackTestSupport.h"
#include "TestCertificates.h"
#include "files/CodeSigning.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "tools/kpx/PakWriter.h"
#include "tools/kpx/PluginSigner.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using Tovarin::EngineCore::CodeSigning;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::PakFormat;
using Tovarin::EngineCore::String;
using Tovarin::Kpx::PakWriter;
using Tovarin::Kpx::PluginSigner;
using namespace PackTestSupport;
using namespace TestCertificates;

namespace {

// The trailing slash lets tests append a file name directly. The four paths below have to begin
// with this prefix, since they describe files of one plug-in.
constexpr char const *kFolder = "Plugins/com.tovarin.demo/";
constexpr char const *kManifest = "Plugins/com.tovarin.demo/Manifest.xml";
constexpr char const *kLibrary = "Plugins/com.tovarin.demo/Contents/Linux/libdemo.so";
constexpr char const *kData = "Plugins/com.tovarin.demo/Resources/data.bin";
constexpr char const *kOtherPlatform = "Plugins/com.tovarin.demo/Contents/Windows/demo.dll";
// The newline after the end marker matters: the trailer of a plain-form manifest begins 12 bytes
// after the marker's start, 11 for "</manifest>" and 1 for the newline.
constexpr char const *kManifestText =
    "<?xml version=\"1.0\"?>\n<manifest name=\"demo\">\n<library>libdemo</library>\n</manifest>\n";

// Selects the certificate and key in BuildPluginPack. None leaves the manifest without certificate
// and trailer.
enum class Signer
{
    None,
    Leaf,
    Expired,
    SelfSigned,
    Foreign
};

// What a Tweak may change. When it runs, the writer already holds the plug-in files and the game
// entry, but the manifest is still a separate byte array, so manifest changes have to go through
// that field and not through ReplaceEntry.
struct PluginPack
{
    PakWriter writer;
    Bytes manifest;
};

using Tweak = std::function<void(PluginPack &)>;

// The length of the name is the seed, so a test can rebuild the expected bytes at any time without
// keeping them. Names of equal length get equal bytes: kLibrary and kOtherPlatform are both 50
// characters long, kData is 43.
Bytes FileData(char const *name) { return MakeData(6000, uint32_t(strlen(name)), false); }

// remove_if only moves the kept entries to the front; the erase call then cuts the leftover tail.
// A name that is not in the writer changes nothing.
void RemoveEntry(PakWriter &writer, std::string const &name)
{
    auto &entries = writer.GetEntries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](PakWriter::Entry const &entry) { return entry.sName == name; }),
                  entries.end());
}

// Keeps the entry's name and place and swaps its bytes, so a signature made earlier no longer
// matches them. A name that is not in the writer is passed over silently.
void ReplaceEntry(PakWriter &writer, std::string const &name, Bytes data)
{
    for (PakWriter::Entry &entry : writer.GetEntries())
        if (entry.sName == name)
            entry.aData = std::move(data);
}

// A pack with the demo plug-in: its library, a data file and another
// platform's library, all in one signed list, and a game entry.
Bytes BuildPluginPack(Signer signer, PluginSigner::Form form, Tweak const &tweak, bool splitLists = false)
{
    Authority &a = Authority::Get();
    PluginPack pack;
    pack.writer.SetVersion(6);
    for (char const *name : {kLibrary, kData, kOtherPlatform})
        pack.writer.AddEntry(name, FileData(name));
    // This entry is in no signed list. The tests use it to show that ordinary entries stay
    // readable whatever happens to the plug-in.
    pack.writer.AddEntry("Games/Vornak.gam", MakeData(100, 1, true));

    // Stays null for Signer::None, and that is what selects the unsigned branch below.
    X509 *certificate = nullptr;
    // The leaf, expired and foreign certificates are all used with this key; they differ in what
    // the loader makes of the certificate, not in who signs.
    EVP_PKEY *key = a.leafKey.get();
    switch (signer) {
    case Signer::None:
        break;
    case Signer::Leaf:
        certificate = a.leaf.get();
        break;
    case Signer::Expired:
        certificate = a.expired.get();
        break;
    case Signer::SelfSigned:
        certificate = a.selfSigned.get();
        // The self-signed certificate goes with a key of its own, so the key has to be switched
        // together with it.
        key = a.strangerKey.get();
        break;
    case Signer::Foreign:
        certificate = a.foreignLeaf.get();
        break;
    }
    if (certificate == nullptr) {
        pack.manifest.assign(kManifestText, kManifestText + strlen(kManifestText));
    } else {
        // Split lists: the library in one, the other files in a second.
        std::vector<PluginSigner::Block> blocks(splitLists ? 2 : 1);
        // With split lists the library goes to block 0 and the other two files to block 1;
        // otherwise the three share block 0. The comparison with kLibrary is one of pointers,
        // which works because the loop runs over the same constants.
        for (char const *name : {kLibrary, kData, kOtherPlatform})
            blocks[splitLists && name != kLibrary ? 1 : 0].push_back({name, FileData(name)});
        std::string error;
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
        // function has to return bytes.
        EXPECT_TRUE(PluginSigner::Sign(kManifestText, ToPEM(certificate), key, blocks, form, false,
                                       pack.manifest, &error))
            << error;
    }
    // Runs after signing and before packing, so a change made here reaches the pack but not the
    // signature. A null tweak makes an empty std::function, which tests as false.
    if (tweak)
        tweak(pack);
    // The manifest goes in last because the signer and the tweak both have to be done with it.
    // Entries added by a tweak therefore come before it.
    pack.writer.AddEntry(kManifest, pack.manifest);
    return BuildPack(pack.writer);
}

// Gives lower-case hex, two characters for a byte: 40 for SHA-1 and 64 for SHA-256. Signed lists
// are signed over this text and not over the raw digest bytes, so a change of letter case would
// break the signatures made by Resign.
std::string HexDigest(EVP_MD const *md, void const *data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data, size, digest, &length, md, nullptr), 1);
    std::string text;
    // Two hex digits and the terminating null that snprintf writes.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// Replaces the one signed list of a plain-form manifest by a list of the
// given type whose data holds `fileDigest` digests of the manifest and of
// the three signed files, signed by the leaf key over `outer`: type 1 with
// SHA-1 digests is how packs were signed before SHA-256 digests.
Tweak Resign(uint32_t type, EVP_MD const *fileDigest, EVP_MD const *outer)
{
    // Captures by copy, since the tweak runs after Resign has returned and its parameters are
    // gone.
    return [=](PluginPack &p) {
        // Offset of the first byte behind the manifest text, newline included. From here the plain
        // form holds a 32-bit count of lists, and then for a list its type, its file count, one
        // 32-bit word for a file, and the signature.
        size_t const trailer = std::string(p.manifest.begin(), p.manifest.end()).find("</manifest>") + 12;
        // The fixed offsets used below hold only for one list of three files, so a pack built with
        // split lists stops here.
        ASSERT_EQ(PakFormat::ReadU32(p.manifest.data() + trailer), 1u);
        ASSERT_EQ(PakFormat::ReadU32(p.manifest.data() + trailer + 8), 3u);
        // Keeps the list count, type and file count (12 bytes) and the three words of the files
        // (12 bytes), and drops the old signature behind them.
        p.manifest.resize(trailer + 12 + 3 * 4);
        PakFormat::WriteU32(p.manifest.data() + trailer + 4, type);
        // Covers the text up to the trailer and no more, so rewriting the type word above does not
        // alter this digest.
        std::string const manifestDigest = HexDigest(fileDigest, p.manifest.data(), trailer);
        std::string data = manifestDigest;
        // The digests have to follow in the order in which BuildPluginPack listed the files,
        // because their concatenation is what gets signed. They are taken from FileData, not from
        // the writer's entries.
        for (char const *name : {kLibrary, kData, kOtherPlatform}) {
            Bytes const bytes = FileData(name);
            data += HexDigest(fileDigest, bytes.data(), bytes.size());
        }
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        size_t length = 0;
        ASSERT_EQ(EVP_DigestSignInit(context, nullptr, outer, nullptr, Authority::Get().leafKey.get()), 1);
        // The call with a null buffer only asks for the signature length; the second call, after
        // the buffer has been sized, does the signing.
        ASSERT_EQ(EVP_DigestSign(context, nullptr, &length,
                                 reinterpret_cast<unsigned char const *>(data.data()), data.size()),
                  1);
        Bytes signature(length);
        ASSERT_EQ(EVP_DigestSign(context, signature.data(), &length,
                                 reinterpret_cast<unsigned char const *>(data.data()), data.size()),
                  1);
        EVP_MD_CTX_free(context);
        // The scrambling key comes from the hex text of the manifest digest, so it differs between
        // SHA-1 and SHA-256 digests even for the same manifest.
        uint32_t const key =
            PakFormat::GetSignatureKey(manifestDigest.data(), uint32_t(manifestDigest.size()));
        // Has to follow the signing, as it changes the finished signature in place. The first
        // kSignatureClearBytes bytes stay as they are.
        PakFormat::Scramble(signature.data() + PakFormat::kSignatureClearBytes,
                            signature.size() - PakFormat::kSignatureClearBytes, key, 0);
        p.manifest.insert(p.manifest.end(), signature.begin(), signature.end());
    };
}

// Flips one bit of one byte of the library after it was signed.
void ChangeOneLibraryByte(PluginPack &p)
{
    // Starts from the bytes FileData gives and flips bit 0x10 of byte 3000 of 6000. Length and
    // name stay the same, so nothing but the digest can reveal the change.
    Bytes bytes = FileData(kLibrary);
    bytes[bytes.size() / 2] ^= 0x10;
    ReplaceEntry(p.writer, kLibrary, bytes);
}

// Gives each test a temporary folder, a captured log and a trusted roots file that holds the test
// root alone.
class PakFilePluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The roots file has to exist and be set before a pack is loaded, because certificates are
        // checked during the load. The foreign certificate's root is left out of it.
        rootsPath = folder / "roots.pem";
        WriteFile(rootsPath, ToPEM(Authority::Get().root.get()));
        CodeSigning::SetTrustedRootsPath(rootsPath.c_str());
    }
    void TearDown() override
    {
        // These settings belong to the classes and not to one PakFile object, so a value left
        // behind would change the outcome of tests that run later.
        CodeSigning::SetTrustedRootsPath("");
        PakFile::EnableUnsignedPlugins(false);
        PakFile::EnablePluginsExtraction(true);
        PakFile::EnableExternalPlugins(false);
    }

    // Loads the pack with "<folder>/out/" as plug-ins directory.
    bool Load(PakFile &pak, Bytes const &pack, String &pluginsDirectory, String *gameName = nullptr)
    {
        std::string const path = folder / "plugin.kpx";
        WriteBytes(path, pack);
        // Goes in as the base directory and comes back rewritten by the loader: out/ becomes
        // out/Plugins/, or out/beef/Plugins/ when the game has the identifier 0xBEEF.
        pluginsDirectory = String((folder / "out/").c_str());
        return pak.LoadPakFile(String(path.c_str()), false, gameName, String("gam"), 0, &pluginsDirectory,
                               false);
    }

    // Joins directory and name without adding a slash, so the directory has to end in one.
    bool Extracted(char const *name, std::string const &directory = "out/") const
    {
        return std::filesystem::exists(folder / (directory + name));
    }

    TempFolder folder;
    LogCapture log;
    // A member and not a local, so the characters handed to SetTrustedRootsPath outlive SetUp.
    std::string rootsPath;
};

// Runs one table of packs through the loader. A case states whether the plug-in must reach the
// disk and which warning must go with it, and a refusal must not spoil the rest of the pack.
TEST_F(PakFilePluginTest, SignedPluginsAreExtractedAndUnverifiableOnesRefused)
{
    using Form = PluginSigner::Form;
    struct Case
    {
        char const *what;
        Signer signer;
        Form form;
        // Passed to EnableUnsignedPlugins. It lets unsigned and self-signed plug-ins through, but
        // not one signed under a root that is not trusted.
        bool allowUnsigned;
        Tweak tweak;
        bool extracted;
        // Null demands that no warning was logged at all; otherwise the text has to be found among
        // the warnings. An accepted plug-in can still have one, as with the expired certificate.
        char const *warning;
        // Defaults to false so that most rows can leave it out.
        bool splitLists = false;
    } const cases[] = {
        {"two signed lists, plain form", Signer::Leaf, Form::Plain, false, nullptr, true, nullptr, true},
        {"two signed lists, attribute form", Signer::Leaf, Form::Attribute, false, nullptr, true, nullptr,
         true},
        {"two signed lists, the second one's file changed", Signer::Leaf, Form::Plain, false,
         [](PluginPack &p) { ReplaceEntry(p.writer, kData, MakeData(6000, 98, false)); }, false,
         "Failed to open plugin : cannot validate signature.", true},
        {"signed by a trusted maker", Signer::Leaf, Form::Plain, false, nullptr, true, nullptr},
        {"signed, attribute form", Signer::Leaf, Form::Attribute, false, nullptr, true, nullptr},
        {"signed with an expired certificate", Signer::Expired, Form::Plain, false, nullptr, true,
         "accepting an expired certificate"},
        {"a file changed after signing", Signer::Leaf, Form::Plain, false,
         [](PluginPack &p) { ReplaceEntry(p.writer, kLibrary, MakeData(6000, 99, false)); }, false,
         "Failed to open plugin : cannot validate signature."},
        {"a manifest changed after signing", Signer::Leaf, Form::Attribute, false,
         [](PluginPack &p) { p.manifest[30] ^= 0x01; }, false,
         "Failed to open plugin : cannot validate signature."},
        {"a signed file missing from the pack", Signer::Leaf, Form::Plain, false,
         [](PluginPack &p) { RemoveEntry(p.writer, kData); }, false,
         "Failed to open plugin : a signed file is missing"},
        {"not signed", Signer::None, Form::Plain, false, nullptr, false, "is not signed"},
        {"not signed, allowed by the settings", Signer::None, Form::Plain, true, nullptr, true,
         "accepted because unsigned plug-ins are allowed"},
        {"self-signed", Signer::SelfSigned, Form::Plain, false, nullptr, false,
         "Failed to open plugin : cannot validate certificate."},
        {"self-signed, allowed by the settings", Signer::SelfSigned, Form::Plain, true, nullptr, true,
         "accepting a self-signed certificate"},
        {"signed under an untrusted root, even when allowed", Signer::Foreign, Form::Plain, true, nullptr,
         false, "Failed to open plugin : cannot validate certificate."},
        {"a signed list running past the manifest", Signer::Leaf, Form::Plain, false,
         [](PluginPack &p) {
             // The word at offset 8 of the trailer is the list's file count. With 0x10000000 files
             // at four bytes each the list would need 1 GiB, far more than the manifest holds.
             size_t const trailer =
                 std::string(p.manifest.begin(), p.manifest.end()).find("</manifest>") + 12;
             PakFormat::WriteU32(p.manifest.data() + trailer + 8, 0x10000000);
         },
         false, "runs past its manifest"},
        {"a signature cut short", Signer::Leaf, Form::Attribute, false,
         [](PluginPack &p) { p.manifest.erase(p.manifest.end() - 10, p.manifest.end()); }, false,
         "runs past its manifest"},
        {"a manifest that ends at its end marker", Signer::None, Form::Plain, false,
         [](PluginPack &p) {
             // Cuts off the newline too, so the marker's last character is the last byte of the
             // manifest. The loader has to report an unsigned plug-in here and not look for a
             // trailer behind the end.
             std::string text(p.manifest.begin(), p.manifest.end());
             p.manifest.erase(p.manifest.begin() + long(text.find("</manifest>") + strlen("</manifest>")),
                              p.manifest.end());
         },
         false, "is not signed"},
        {"a manifest without end marker", Signer::None, Form::Plain, true,
         [](PluginPack &p) { p.manifest.erase(p.manifest.begin() + 20, p.manifest.end()); }, false,
         "Native plug-in is invalid: cannot find manifest end marker"},
        {"a trailer but no certificate", Signer::Leaf, Form::Plain, false,
         [](PluginPack &p) {
             // Turns the opening tag into <xertificate> without changing any length, so the
             // trailer is still found at its place while the certificate is not.
             std::string text(p.manifest.begin(), p.manifest.end());
             size_t const at = text.find("<certificate>");
             p.manifest[at + 1] = 'x';
         },
         false, "has a signature but no certificate"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // Files extracted by the previous case would otherwise make Extracted return true for a
        // plug-in that was refused.
        std::filesystem::remove_all(folder / "out");
        PakFile::EnableUnsignedPlugins(c.allowUnsigned);
        log.Clear();
        PakFile pak;
        String pluginsDirectory;
        // Loading succeeds even when the plug-in is refused: a bad signature holds back the
        // plug-in's files, not the pack.
        ASSERT_TRUE(Load(pak, BuildPluginPack(c.signer, c.form, c.tweak, c.splitLists), pluginsDirectory));
        EXPECT_TRUE(pak.HasPlugins());
        // The directory is rewritten for refused plug-ins as well, so it says nothing about
        // whether files were written.
        EXPECT_EQ(std::string(pluginsDirectory.GetBuffer()), folder / "out/Plugins/");
        EXPECT_EQ(Extracted(kLibrary), c.extracted);
        EXPECT_EQ(Extracted(kManifest), c.extracted);
        // This library is signed like the others, yet it is not written, because it belongs to
        // another platform. The expectations here suppose a Linux build.
        EXPECT_FALSE(Extracted(kOtherPlatform));
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.HasWarning(c.warning));
        } else {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(log.GetWarnings().empty()) << log.GetWarnings().front();
        }
        // Extracted plug-ins leave the pack's table; refused ones stay in it.
        pak.SetUsePakSystem(true);
        // Lookups find nothing until the pack system is switched on, which is why the switch
        // precedes these checks.
        uint32_t stored = 0, size = 0;
        EXPECT_EQ(pak.GetLengthFile(String(kLibrary), stored, size), !c.extracted);
        EXPECT_TRUE(pak.GetLengthFile(String("Games/Vornak.gam"), stored, size));
    }
}

// Signers write lists of SHA-256 digests. Lists of SHA-1 digests, as packs
// were signed before, still verify with a warning, whether their signature
// is over SHA-1 or SHA-256; a SHA-256 list signed over SHA-1 does not. One
// byte changed in a signed file fails either way.
TEST_F(PakFilePluginTest, SignedListsCarrySha256DigestsAndOldListsStillVerify)
{
    Bytes signedManifest;
    // Builds a pack just to get at the manifest: the tweak runs after signing and copies it out,
    // and the pack itself is dropped.
    BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain,
                    [&](PluginPack &p) { signedManifest = p.manifest; });
    size_t const trailer = std::string(signedManifest.begin(), signedManifest.end()).find("</manifest>") + 12;
    // The word behind the list count is the list's type: 2 stands for SHA-256 digests, 1 for
    // SHA-1.
    EXPECT_EQ(PakFormat::ReadU32(signedManifest.data() + trailer + 4), 2u);

    struct Case
    {
        char const *what;
        Tweak tweak;
        bool extracted;
        char const *warning;
    } const cases[] = {
        {"SHA-256 list, one byte of the library changed", ChangeOneLibraryByte, false,
         "Failed to open plugin : cannot validate signature."},
        {"SHA-256 list signed again by hand", Resign(2, EVP_sha256(), EVP_sha256()), true, nullptr},
        {"SHA-256 list signed over SHA-1", Resign(2, EVP_sha256(), EVP_sha1()), false,
         "Failed to open plugin : cannot validate signature."},
        {"SHA-1 list signed over SHA-1", Resign(1, EVP_sha1(), EVP_sha1()), true,
         "is signed over SHA-1 digests"},
        {"SHA-1 list signed over SHA-256", Resign(1, EVP_sha1(), EVP_sha256()), true,
         "is signed over SHA-1 digests"},
        {"SHA-1 list, one byte of the library changed",
         [](PluginPack &p) {
             // Resign takes its digests from FileData and not from the writer, so the new
             // signature covers the unchanged library and the byte flipped next has to be noticed.
             Resign(1, EVP_sha1(), EVP_sha256())(p);
             ChangeOneLibraryByte(p);
         },
         false, "Failed to open plugin : cannot validate signature."},
        {"SHA-1 list read as a SHA-256 one", Resign(2, EVP_sha1(), EVP_sha256()), false,
         "Failed to open plugin : cannot validate signature."},
        // A block of another type, with one name and a 128-byte signature,
        // is passed over before the list.
        {"an unknown block before the SHA-256 list",
         [](PluginPack &p) {
             size_t const trailer =
                 std::string(p.manifest.begin(), p.manifest.end()).find("</manifest>") + 12;
             // Raises the list count from 1 to 2 to make room for the block inserted below.
             PakFormat::WriteU32(p.manifest.data() + trailer, 2);
             // 12 bytes for type, name count and one name word, then 128 for the signature. The
             // filler 0xA5 remains in the name word and the signature.
             Bytes unknown(12 + 128, 0xA5);
             PakFormat::WriteU32(unknown.data(), 7);
             PakFormat::WriteU32(unknown.data() + 4, 1);
             // Goes in right behind the list count, which moves the real list 140 bytes back. Its
             // signature still holds, since it covers the manifest text and the files but not the
             // trailer.
             p.manifest.insert(p.manifest.begin() + long(trailer + 4), unknown.begin(), unknown.end());
         },
         true, nullptr},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "out");
        log.Clear();
        PakFile pak;
        String pluginsDirectory;
        ASSERT_TRUE(
            Load(pak, BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain, c.tweak), pluginsDirectory));
        EXPECT_EQ(Extracted(kLibrary), c.extracted);
        // The data file shares the library's fate even though its own bytes are intact: a list is
        // accepted or refused as a whole.
        EXPECT_EQ(Extracted(kData), c.extracted);
        if (c.warning != nullptr)
            EXPECT_TRUE(log.HasWarning(c.warning));
        else
            EXPECT_TRUE(log.GetWarnings().empty()) << log.GetWarnings().front();
    }
}

// Compares content and not mere existence, so a file written short or still packed would be
// noticed.
TEST_F(PakFilePluginTest, ExtractedFilesHoldTheSignedBytes)
{
    PakFile pak;
    String pluginsDirectory;
    ASSERT_TRUE(
        Load(pak, BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain, nullptr), pluginsDirectory));
    for (char const *name : {kLibrary, kData}) {
        // Binary mode, as the content is arbitrary bytes that must not go through newline
        // translation.
        std::ifstream stream(folder / (std::string("out/") + name), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        Bytes data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(data == FileData(name)) << name;
        EXPECT_TRUE(
            log.HasMessage("Extracted native plug-in file: " + folder / (std::string("out/") + name)));
    }
}

TEST_F(PakFilePluginTest, OnlySafeSignedFilesOfThePluginFolderAreWritten)
{
    // The four entries are added after signing, so none of them is in the signed list. The
    // plug-in's own files must still come out.
    Tweak const tweak = [](PluginPack &p) {
        // Below out/ this name would resolve to out/escape.so, two levels above the plug-in's
        // folder.
        p.writer.AddEntry(std::string(kFolder) + "../../escape.so", MakeData(100, 1, false));
        p.writer.AddEntry(std::string(kFolder) + "Contents\\Linux\\back.so", MakeData(100, 2, false));
        p.writer.AddEntry(std::string(kFolder) + "Contents/Linux/unsigned.so", MakeData(100, 3, false));
        p.writer.AddEntry("Plugins/com.tovarin.demo2/neighbour.so", MakeData(100, 4, false));
    };
    PakFile pak;
    String pluginsDirectory;
    ASSERT_TRUE(Load(pak, BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain, tweak), pluginsDirectory));
    EXPECT_TRUE(Extracted(kLibrary));
    EXPECT_TRUE(Extracted(kData));
    EXPECT_FALSE(std::filesystem::exists(folder / "out/escape.so"));
    EXPECT_FALSE(std::filesystem::exists(folder / "escape.so"));
    // The warning quotes the name as the pack stores it, not a resolved path.
    EXPECT_TRUE(log.HasWarning("unsafe name: Plugins/com.tovarin.demo/../../escape.so"));
    EXPECT_TRUE(log.HasWarning("unsafe name: Plugins/com.tovarin.demo/Contents\\Linux\\back.so"));
    EXPECT_FALSE(Extracted("Plugins/com.tovarin.demo/Contents/Linux/unsigned.so"));
    EXPECT_TRUE(
        log.HasWarning("not covered by its signature: Plugins/com.tovarin.demo/Contents/Linux/unsigned.so"));
    // A folder whose name merely starts like the plug-in's is not its own.
    EXPECT_FALSE(Extracted("Plugins/com.tovarin.demo2/neighbour.so"));
    pak.SetUsePakSystem(true);
    uint32_t stored = 0, size = 0;
    // The neighbour was not taken for a plug-in file, so it stays readable as an ordinary entry.
    EXPECT_TRUE(pak.GetLengthFile(String("Plugins/com.tovarin.demo2/neighbour.so"), stored, size));
}

TEST_F(PakFilePluginTest, WithoutExtractionTheFilesAreOnlyExpected)
{
    // One flag drives both switches: first extraction off and external plug-ins off, then both on.
    // In either pass the loader names the files it expects and writes nothing.
    for (bool external : {false, true}) {
        PakFile::EnablePluginsExtraction(external);
        PakFile::EnableExternalPlugins(external);
        log.Clear();
        PakFile pak;
        String pluginsDirectory;
        ASSERT_TRUE(
            Load(pak, BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain, nullptr), pluginsDirectory));
        EXPECT_FALSE(Extracted(kLibrary));
        EXPECT_TRUE(
            log.HasMessage("Expecting native plug-in file: " + folder / (std::string("out/") + kLibrary)));
    }
}

// Keeps the plug-ins of different games apart by a folder between out/ and Plugins/.
TEST_F(PakFilePluginTest, PluginsOfAGameGoUnderItsIdentifier)
{
    Tweak const tweak = [](PluginPack &p) {
        // A resource header "NcX", version 16, then the game's identifier.
        Bytes game = {3, 0, 0, 0, 'N', 'c', 'X', 16, 0xEF, 0xBE, 0, 0, 1, 2, 3};
        // The identifier's bytes EF BE 00 00 are read with the lowest first as 0xBEEF, and its
        // folder is named in lower-case hex without leading zeros: beef.
        ReplaceEntry(p.writer, "Games/Vornak.gam", game);
    };
    PakFile pak;
    String pluginsDirectory;
    // Goes in as the folder to search and comes back as the game's bare name, without folder and
    // suffix.
    String gameName("Games/");
    ASSERT_TRUE(Load(pak, BuildPluginPack(Signer::Leaf, PluginSigner::Form::Plain, tweak), pluginsDirectory,
                     &gameName));
    EXPECT_STREQ(gameName.GetBuffer(), "Vornak");
    EXPECT_TRUE(Extracted(kLibrary, "out/beef/"));
    EXPECT_EQ(std::string(pluginsDirectory.GetBuffer()), folder / "out/beef/Plugins/");
}

// The loader of extracted plug-ins reads the certificate from the
// manifest's plug-in element: the signer puts it there (before the end
// marker when there is no such element), keeps the rest of the text as it
// was, and the pack still verifies.
TEST_F(PakFilePluginTest, TheCertificateGoesIntoThePluginElement)
{
    // Also serves as an identity below, where its pointer is compared to tell the cases apart.
    static constexpr char const *kPluginManifest =
        "<?xml version=\"1.0\"?>\n<manifest>\n  <plugin name=\"demo\">\n    <files/>\n  </plugin>\n</manifest>\n";
    struct Case
    {
        char const *manifest;
        PluginSigner::Form form;
        char const *before; // the text before the certificate
        char const *after;  // the text after it, through the end marker
    } const cases[] = {
        {kPluginManifest, PluginSigner::Form::Plain,
         "<?xml version=\"1.0\"?>\n<manifest>\n  <plugin name=\"demo\">\n    <files/>\n  ",
         "</plugin>\n</manifest>\n"},
        {kPluginManifest, PluginSigner::Form::Attribute,
         "<?xml version=\"1.0\"?>\n<manifest>\n  <plugin name=\"demo\">\n    <files/>\n  ",
         "</plugin>\n</manifest>\n"},
        {kManifestText, PluginSigner::Form::Plain,
         "<?xml version=\"1.0\"?>\n<manifest name=\"demo\">\n<library>libdemo</library>\n", "</manifest>\n"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.manifest == kPluginManifest ? "plug-in element, " : "no plug-in element, ") +
                     (c.form == PluginSigner::Form::Plain ? "plain" : "attribute"));
        std::filesystem::remove_all(folder / "out");
        log.Clear();
        Bytes signedManifest;
        // Throws away the manifest made by BuildPluginPack and signs the case's own text instead,
        // over the same three files. The copy kept in signedManifest is what the text checks below
        // examine.
        Tweak const resign = [&](PluginPack &p) {
            Authority &a = Authority::Get();
            std::vector<PluginSigner::Block> blocks(1);
            for (char const *name : {kLibrary, kData, kOtherPlatform})
                blocks[0].push_back({name, FileData(name)});
            std::string error;
            p.manifest.clear();
            EXPECT_TRUE(PluginSigner::Sign(c.manifest, ToPEM(a.leaf.get()), a.leafKey.get(), blocks, c.form,
                                           false, p.manifest, &error))
                << error;
            signedManifest = p.manifest;
        };
        PakFile pak;
        String pluginsDirectory;
        ASSERT_TRUE(Load(pak, BuildPluginPack(Signer::Leaf, c.form, resign), pluginsDirectory));
        std::string const text(signedManifest.begin(), signedManifest.end());
        // Searched without the closing bracket, so an opening tag with attributes is found as
        // well.
        size_t const certificate = text.find("<certificate");
        size_t const certificateEnd = text.find("</certificate>\n");
        // Fatal, because the positions are used in arithmetic and substr calls that make no sense
        // with npos.
        ASSERT_NE(certificate, std::string::npos);
        ASSERT_NE(certificateEnd, std::string::npos);
        EXPECT_EQ(text.substr(0, certificate), c.before);
        size_t const rest = certificateEnd + strlen("</certificate>\n");
        EXPECT_EQ(text.substr(rest, strlen(c.after)), c.after);
        // The first end marker has to sit exactly at the end of the expected text. For "</plugin>"
        // and "</manifest>" with their newlines that is 22 characters less 12, so 10 behind the
        // certificate.
        EXPECT_EQ(text.find("</manifest>"), rest + strlen(c.after) - strlen("</manifest>\n"));
        EXPECT_TRUE(Extracted(kLibrary));
        EXPECT_TRUE(log.GetWarnings().empty()) << log.GetWarnings().front();
    }
    Authority &a = Authority::Get();
    // A manifest that already holds a certificate is not signed again.
    Bytes refused;
    std::string error;
    EXPECT_FALSE(
        PluginSigner::Sign("<manifest><plugin name=\"P\"><certificate>x</certificate></plugin></manifest>\n",
                           ToPEM(a.leaf.get()), a.leafKey.get(), {{{kLibrary, {1, 2}}}},
                           PluginSigner::Form::Plain, false, refused, &error));
    EXPECT_EQ(error, "the manifest already holds a certificate");
    // This text is never closed by an end marker, so the signer has no place for a trailer and has
    // to refuse.
    EXPECT_FALSE(PluginSigner::Sign("<manifest><plugin name=\"P\"/>", ToPEM(a.leaf.get()), a.leafKey.get(),
                                    {{{kLibrary, {1, 2}}}}, PluginSigner::Form::Plain, false, refused,
                                    &error));
    EXPECT_EQ(error, "the manifest has no end marker");
}

// Follows the whole way from a folder on disk to extracted files: AddFolder, then SignPlugins,
// then WriteFile, then the load. Signing has to come between the other two writer calls, since it
// works on the collected entries and their manifests.
TEST_F(PakFilePluginTest, PacksMadeFromAFolderSignEveryPlugin)
{
    Authority &a = Authority::Get();
    std::filesystem::path const source = folder.GetPath() / "source";
    std::filesystem::create_directories(source / "Plugins/com.tovarin.demo/Contents/Linux");
    std::filesystem::create_directories(source / "Resources");
    WriteFile((source / kManifest).string(), kManifestText);
    Bytes const library = FileData(kLibrary);
    WriteBytes((source / kLibrary).string(), library);
    WriteFile((source / "Resources/readme.txt").string(), "not a plug-in file");
    std::string const certificatePath = folder / "maker.pem";
    std::string const keyPath = folder / "maker.key";
    WriteFile(certificatePath, ToPEM(a.leaf.get()));
    FILE *keyFile = fopen(keyPath.c_str(), "wb");
    ASSERT_NE(keyFile, nullptr);
    // Without a cipher and passphrase the key is written unencrypted, so it can be read back
    // without a prompt.
    PEM_write_PrivateKey(keyFile, a.leafKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    // Closing flushes the key to disk, which has to happen before SignPlugins opens the file by
    // its path.
    fclose(keyFile);

    PakWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddFolder(source.string(), Tovarin::Kpx::Storage::Smallest, &error)) << error;
    ASSERT_TRUE(PluginSigner::SignPlugins(writer, certificatePath, keyPath, &error)) << error;
    std::string const path = folder / "signed.kpx";
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;

    PakFile pak;
    String pluginsDirectory((folder / "out/").c_str());
    ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, &pluginsDirectory, false));
    EXPECT_TRUE(Extracted(kLibrary));
    EXPECT_TRUE(Extracted(kManifest));
    // A file outside the Plugins folder is packed but not extracted.
    EXPECT_FALSE(std::filesystem::exists(folder / "out/Resources/readme.txt"));
    EXPECT_TRUE(log.GetWarnings().empty()) << log.GetWarnings().front();
    EXPECT_FALSE(PluginSigner::SignPlugins(writer, folder / "missing.pem", keyPath, &error));
}

} // namespace
