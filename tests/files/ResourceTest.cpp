/*
 * Checks how a resource turns its name into pack, short name and file paths, and how it reads and
 * writes the signed header at the start of its file. Most tests set a name on a small test
 * resource, put files under the work folder and compare the resulting paths, header fields or
 * saved bytes. Refusals are checked through the return value together with the warnings caught by
 * a log recorder, which has to exist before the call it observes.
 */
#include "files/File.h"
#include "files/ResourceRef.h"
#include "graphics/resources/GFXTexture.h"

#include "ResourceTestSupport.h"

#include <filesystem>

using namespace Tovarin::EngineCore;
using namespace ResourceTestSupport;
using FileTestSupport::ReadAll;

namespace {

// Owns the reference that Create hands out and gives it back in the destructor, so a test that
// stops early at a failed ASSERT still releases the resource. The constructor only sets the name;
// nothing is loaded from disk.
struct TestResourceHolder
{
    TestResourceHolder(char const *name)
    {
        TestResource::Create(&pResource);
        pResource->SetName(String(name));
    }
    ~TestResourceHolder() { pResource->Release(); }
    TestResource *operator->() const { return pResource; }
    TestResource *pResource = nullptr;
};

// A kind number outside the table.
class StrayResource : public ResourceKind<StrayResource, Resource::Type(30)>
{
public:
    static constexpr char const *kClassName = "StrayResource";
    using Resource::SetName;
};

using ResourceNames = ResourceTest;
using ResourcePaths = ResourceTest;
using ResourceHeader = ResourceTest;

TEST_F(ResourceNames, PackNameAndShortNameComeFromTheLastSlash)
{
    struct Case
    {
        char const *sName;
        char const *sPack;
        char const *sPackNoSlash;
        char const *sShort;
    };
    // The split is at the last slash, so A/B/C gives pack A/B/ and short name C. A name without a
    // slash has an empty pack, and one that ends in a slash has an empty short name. The name used
    // for saving stays whole in each case.
    Case const cases[] = {
        {"Hero", "", "", "Hero"},
        {"A/B/C", "A/B/", "A/B", "C"},
        {"MyPack/Hero", "MyPack/", "MyPack", "Hero"},
        {"Pack/", "Pack/", "Pack", ""},
    };
    for (Case const &c : cases) {
        TestResourceHolder resource(c.sName);
        EXPECT_STREQ(resource->ExtractPackName(false).GetBuffer(), c.sPack) << c.sName;
        EXPECT_STREQ(resource->ExtractPackName(true).GetBuffer(), c.sPackNoSlash) << c.sName;
        EXPECT_STREQ(resource->ExtractRealName().GetBuffer(), c.sShort) << c.sName;
        EXPECT_STREQ(resource->GetNameForSave().GetBuffer(), c.sName);
    }
}

TEST_F(ResourceNames, ReferencesCompareTypeAndExactName)
{
    ResourceRef mesh(2, String("Hero"));
    EXPECT_EQ(mesh.GetType(), Resource::kTypeMesh);
    EXPECT_EQ(mesh, ResourceRef(2, String("Hero")));
    // Names are compared with case, so Hero and hero are different references.
    EXPECT_NE(mesh, ResourceRef(2, String("hero")));
    EXPECT_NE(mesh, ResourceRef(3, String("Hero")));
    ResourceRef none;
    EXPECT_EQ(none.GetType(), Resource::kTypeNone);
    none = mesh;
    EXPECT_EQ(none, mesh);
}

TEST_F(ResourcePaths, LoadPathPutsThePackFirstAndSavePathPutsItAfterTheFolder)
{
    GFXTexture *texture = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&texture));
    static_cast<Resource *>(texture)->Release();

    TestResourceHolder sound("MyPack/Hero");
    // For loading, the name is split: MyPack/ goes before Resources/Sounds/ and Hero after it. A
    // null extension selects the one of the type, snd here, while a given extension is passed
    // without its dot.
    EXPECT_EQ(std::string(sound->GetFilePathForLoad(nullptr, false).GetBuffer()),
              sWork + "MyPack/Resources/Sounds/Hero.snd");
    EXPECT_EQ(std::string(sound->GetFilePathForLoad("wav", false).GetBuffer()),
              sWork + "MyPack/Resources/Sounds/Hero.wav");
    // For saving, the name is not split, so MyPack/Hero follows the type folder as a whole.
    EXPECT_EQ(std::string(sound->GetFilePathForSave().GetBuffer()),
              sWork + "Resources/Sounds/MyPack/Hero.snd");

    // With an empty short name the load path falls back to the whole name after the folder, which
    // is why Pack/ appears twice.
    TestResourceHolder folderOnly("Pack/");
    EXPECT_EQ(std::string(folderOnly->GetFilePathForLoad(nullptr, false).GetBuffer()),
              sWork + "Pack/Resources/Sounds/Pack/.snd");
}

TEST_F(ResourcePaths, AnUnknownKindUsesTheFallbackFolderWithAWarningPerLookup)
{
    StrayResource *stray = nullptr;
    ASSERT_TRUE(StrayResource::Create(&stray));
    stray->SetName(String("Odd"));
    LogRecorder log;
    EXPECT_EQ(std::string(stray->GetFilePathForLoad(nullptr, false).GetBuffer()),
              sWork + "Resources/Unknown/Odd.xxx");
    EXPECT_EQ(std::string(stray->GetFilePathForSave().GetBuffer()), sWork + "Resources/Unknown/Odd.xxx");
    // Two path requests give four warnings, two for each path, since both the folder Unknown and
    // the extension xxx are fallbacks.
    EXPECT_EQ(LogRecorder::Warnings().size(), 4u);
    EXPECT_TRUE(LogRecorder::Warned("Unknown resource type"));
    stray->Release();
}

TEST_F(ResourcePaths, AFileUnderTheAlternativeWorkPathWins)
{
    // The path ends in a slash because file paths are appended to it directly.
    std::string alternative = oFolder.Path() + "/alt/";
    Kernel::GetInstance()->SetAlternativeWorkPath(String(alternative.c_str()));
    TestResourceHolder onlyInWork("OnlyInWork");
    TestResourceHolder inBoth("InBoth");
    Put("Resources/Sounds/OnlyInWork.snd", "x");
    Put("Resources/Sounds/InBoth.snd", "x");
    oFolder.Put("alt/Resources/Sounds/InBoth.snd", "x");

    // The alternative path is used only when the file exists there; this one exists just under the
    // work path, so the load falls back to it.
    EXPECT_EQ(std::string(onlyInWork->GetFilePathForLoad(nullptr, false).GetBuffer()),
              sWork + "Resources/Sounds/OnlyInWork.snd");
    EXPECT_EQ(std::string(inBoth->GetFilePathForLoad(nullptr, false).GetBuffer()),
              alternative + "Resources/Sounds/InBoth.snd");
    // Passing true skips the alternative path, even though the file exists there too.
    EXPECT_EQ(std::string(inBoth->GetFilePathForLoad(nullptr, true).GetBuffer()),
              sWork + "Resources/Sounds/InBoth.snd");
}

TEST_F(ResourceHeader, SignaturesAndVersionsAreReadAndChecked)
{
    struct Case
    {
        std::string sContents;
        bool bLoads;
        // The kind expected after the load attempt. In the refused cases it is kHeaderNcX, even
        // where the file's bytes contain NcP.
        unsigned char iKind;
        unsigned char iVersion;
        char const *sWarning;
    };
    // A signature is stored as a four-byte length and its letters, followed by the version. The
    // corrupted cases cover an unknown signature, a length of 5 instead of 3, and a file of three
    // bytes that ends inside the length. An empty file also fails to load, but without a warning.
    Case const cases[] = {
        {Header("NcP", 1), true, Resource::kHeaderNcP, 1, nullptr},
        {Header("NcI", 2), true, Resource::kHeaderNcI, 2, nullptr},
        {Header("NcX", 3), true, Resource::kHeaderNcX, 3, nullptr},
        // A newer format is refused rather than read with older rules.
        {Header("NcX", 9), false, Resource::kHeaderNcX, 9, "saved in a more recent format"},
        {Header("NcQ", 1), false, Resource::kHeaderNcX, 0, "Trying to load corrupted resource file 'Hero'"},
        {std::string("\5\0\0\0NcPxx\1", 10), false, Resource::kHeaderNcX, 0, "corrupted resource file"},
        {std::string("\3\0\0", 3), false, Resource::kHeaderNcX, 0, "corrupted resource file"},
        {"", false, Resource::kHeaderNcX, 0, nullptr},
    };
    for (Case const &c : cases) {
        Put("Resources/Sounds/Hero.snd", c.sContents);
        // A new resource for each case keeps the header kind read in one case from showing up in
        // the next.
        TestResourceHolder resource("Hero");
        LogRecorder log;
        File file;
        unsigned char version = 0;
        // The last argument is the newest version the caller can read: version 3 still loads,
        // while version 9 is refused.
        EXPECT_EQ(resource->OpenForLoadAndCheckHeader(file, version, 3), c.bLoads) << c.sContents;
        EXPECT_EQ(resource->GetHeaderKind(), c.iKind) << c.sContents;
        // The version is compared only after a successful load; the table's value for refused
        // cases is not checked against it.
        if (c.bLoads) {
            EXPECT_EQ(version, c.iVersion);
        }
        if (c.sWarning != nullptr)
            EXPECT_TRUE(LogRecorder::Warned(c.sWarning)) << c.sContents;
        else
            EXPECT_TRUE(LogRecorder::Warnings().empty()) << c.sContents;
    }
}

TEST_F(ResourceHeader, AMissingFileNamesItsPathAndAnEmptyNameIsRefused)
{
    TestResourceHolder missing("Missing");
    TestResourceHolder unnamed("");
    LogRecorder log;
    File file;
    EXPECT_FALSE(missing->OpenForLoad(file, true, nullptr, false));
    // The warning carries the full path that was tried, not just the resource name.
    EXPECT_TRUE(LogRecorder::Warned("Cannot open resource file '" + sWork +
                                    "Resources/Sounds/Missing.snd' for load"));
    EXPECT_FALSE(unnamed->OpenForLoad(file, true, nullptr, false));
    EXPECT_TRUE(LogRecorder::Warned("Trying to load a resource file with an empty name"));
}

TEST_F(ResourceHeader, SavesKeepTheSignatureTheResourceWasLoadedWith)
{
    // No file has been put in this folder yet, so it is created first to give Save a place to
    // write.
    std::filesystem::create_directories(sWork + "Resources/Sounds");
    TestResourceHolder made("Made");
    made->SetFlag(Resource::kFlagCanBeSaved, true);
    ASSERT_TRUE(made->Save(String()));
    // A resource that was never loaded is saved with the signature NcX and version 0.
    EXPECT_EQ(ReadAll(sWork + "Resources/Sounds/Made.snd"), Header("NcX", 0));

    Put("Resources/Sounds/Old.snd", Header("NcP", 4));
    TestResourceHolder old("Old");
    // Saving is refused without this flag, so it is set before the load and save round trip.
    old->SetFlag(Resource::kFlagCanBeSaved, true);
    ASSERT_TRUE(old->Load());
    ASSERT_TRUE(old->Save(String()));
    // The file comes back byte for byte: both the older signature NcP and version 4 survive,
    // rather than being replaced by NcX and 0.
    EXPECT_EQ(ReadAll(sWork + "Resources/Sounds/Old.snd"), Header("NcP", 4));
}

TEST_F(ResourceHeader, SavesNeedANameAndASavableKind)
{
    TestResourceHolder unnamed("");
    TestResourceHolder locked("Locked");
    LogRecorder log;
    File file;
    // Each resource breaks just one rule: this one may be saved but has no name, while locked has
    // a name but never gets the flag. That ties each warning to its own cause.
    unnamed->SetFlag(Resource::kFlagCanBeSaved, true);
    EXPECT_FALSE(unnamed->OpenForSaveAndSaveHeader(file, 1, String()));
    EXPECT_TRUE(LogRecorder::Warned("Trying to save a resource with no file name"));
    EXPECT_FALSE(locked->OpenForSaveAndSaveHeader(file, 1, String()));
    EXPECT_TRUE(LogRecorder::Warned("Trying to save a resource that cannot be saved"));
}

} // namespace
